#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/threads/Lock.h"
#include "model/mapping/MidiMapper.h"

namespace velmora {

// The player's mirror of a song's MIDI mappings: one flat record per
// mapping, filed by channel and controller or note number in a controller
// table and a note table, each with its own lock for readers on other
// threads. It follows the MIDI mapper's events in the Audio role without
// allocating or waiting: record storage grows in the thread that fires the
// event, and an event that finds a table held by a reader waits for the
// next block (ApplyPendingEvents).
class TPlayerMidiMapper : public TAudioObject {
 public:
  struct TPlayerMidiMapping {
    int mControllerMode = 0;
    int mNoteMode = 0;
    float mMin = -1.0f;
    float mMax = -1.0f;
    bool mInverse = false;
    TMidiMappingAction::TNoteOnHandler mNoteOnHandler;
    TMidiMappingAction::TNoteOffHandler mNoteOffHandler;
    TMidiMappingAction::TControllerHandler mControllerHandler;
    int mBindingKind = TMidiMappingAction::kUnbound;
    // Kept alive while the record is filed.
    TPtr<TReferenceCountable> mpInvoker;
    // Identity only.
    const TMidiMapping* mpMapping = nullptr;

    bool operator==(const TPlayerMidiMapping& other) const {
      return mNoteOnHandler == other.mNoteOnHandler && mNoteOffHandler == other.mNoteOffHandler &&
             mControllerHandler == other.mControllerHandler &&
             mpInvoker.Get() == other.mpInvoker.Get() && mpMapping == other.mpMapping;
    }
  };

  enum TTable : int { kControllerTable = 0, kNoteTable = 1 };
  static constexpr int kChannels = 16;
  static constexpr int kNumbers = 128;
  static constexpr int kPendingEvents = 256;

  // Files every mapping the mapper tracks, then follows its events.
  TPlayerMidiMapper(TReferenceCountable* playerSong, TMidiMapper* mapper);
  ~TPlayerMidiMapper() override;

  TReferenceCountable* PlayerSong() const { return mpPlayerSong; }

  // Readers take the table's lock around their visits.
  TCriticalSection& TableLock(int table) const { return mTableLocks[table]; }
  // Calls visit(record) for each record of the cell in filing order; the
  // caller holds the table's lock.
  template <typename TVisit>
  void VisitCell(int table, int channel, int number, TVisit visit) const {
    for (int32_t slot = mCells[table][CellIndex(channel, number)]; slot != -1;
         slot = Slot(slot).mNext) {
      visit(Slot(slot).mRecord);
    }
  }
  // Where the mapping's record is filed; false when it has none.
  bool FindRecordOfMapping(const TMidiMapping* mapping, int& table, int& channel,
                           int& number) const;

  // The observer of the mapper's events (after the change, Audio role).
  void OnMappingEvent(TObservable* sender, TNotificationKind kind);
  // Audio role, once per block: applies the events held back by a busy
  // table, in order (nearly always none, seen inline).
  void ApplyPendingEvents() {
    if (mPendingCount > 0) {
      ApplyHeldEvents();
    }
  }
  int PendingEventCount() const { return mPendingCount; }

 private:
  using TEvent = TMidiMappingAddedRemovedOrChangedObservable;
  void ApplyHeldEvents();
  struct TSlot {
    TPlayerMidiMapping mRecord;
    int32_t mNext = -1;
  };
  static constexpr int kChunkSlots = 64;
  static constexpr int kMaxChunks = 1024;
  static constexpr int kSpareSlots = 32;
  static constexpr int kNoCell = -1;

  static int CellIndex(int channel, int number) { return channel * kNumbers + number; }
  static int CellOf(int channel, int number);
  static int TableOf(int mappingMode) {
    return mappingMode == TMidiMapping::kControllers ? kControllerTable : kNoteTable;
  }
  TSlot& Slot(int32_t index) const { return mpChunks[index / kChunkSlots][index % kChunkSlots]; }

  // In the firing thread, before the change: makes room for a record.
  void PrepareForEvent(TObservable* sender, TNotificationKind kind);
  void ReserveSlots(int records);
  int32_t TakeSlot();
  void ReleaseSlot(int32_t slot);
  void AppendSlot(int table, int cell, int32_t slot);
  void UnlinkSlot(int table, int cell, int32_t slot);
  int32_t FindSlot(int table, int cell, const TMidiMapping* mapping) const;
  static void Fill(TPlayerMidiMapping& record, const TEvent& event);

  // False when a table it needs is held.
  bool Apply(const TEvent& event);
  void FileNew(const TEvent& event);

  TReferenceCountable* mpPlayerSong;
  TPtr<TMidiMapper> mpMidiMapper;
  mutable TCriticalSection mTableLocks[2];
  int32_t mCells[2][kChannels * kNumbers];

  // Chunks are made in the firing thread and published by the count; the
  // Audio role links the published ones into its free list.
  TSlot* mpChunks[kMaxChunks] = {};
  std::atomic<int> mPublishedChunks{0};
  int mLinkedChunks = 0;
  int32_t mFreeSlot = -1;
  // Records the firing thread expects (added minus removed).
  int mExpectedRecords = 0;

  TPtr<TEvent> mPending[kPendingEvents];
  int mPendingFirst = 0;
  int mPendingCount = 0;
};

}  // namespace velmora
