#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "model/song/PatternLine.h"

namespace velmora {

class TPlayerSong;

// The audio side's copy of one pattern or phrase line: twelve note columns
// and twelve effect slots laid out as the document's column records, so a
// line crosses threads as one fixed block. Only the first eight effect
// slots hold columns; the others stay empty.
class TPlayerPatternLine : public TReferenceCountable {
 public:
  static constexpr int32_t kNoteColumns = 12;
  static constexpr int32_t kEffectSlots = 12;
  static constexpr int32_t kEffectColumns = 8;

  TPlayerPatternLine();
  TPlayerPatternLine(const TPlayerPatternLine& other);
  // The document line's columns; those it lacks are empty.
  explicit TPlayerPatternLine(const TPatternLine& document);
  TPlayerPatternLine& operator=(const TPlayerPatternLine& other) {
    Assign(other);
    return *this;
  }
  ~TPlayerPatternLine() override;

  // The one empty line every absent line reads as: made once per process
  // and never released, so that instances on other threads can share it.
  static const TPlayerPatternLine& SharedEmpty();
  // Lines alive in the process.
  static int32_t LiveCount() { return sLiveCount.load(std::memory_order_relaxed); }

  // The note columns and the first eight effect columns.
  void Assign(const TPlayerPatternLine& other);
  void AssignDocument(const TPatternLine& document);

  const TPatternLineNoteColumn& NoteColumn(int32_t index) const { return mNoteColumns[index]; }
  const TPatternLineEffectColumn& EffectColumn(int32_t index) const {
    return mEffectColumns[index];
  }
  void SetNoteColumn(int32_t index, const TPatternLineNoteColumn& column) {
    mNoteColumns[index] = column;
  }
  void SetEffectColumn(int32_t index, const TPatternLineEffectColumn& column) {
    mEffectColumns[index] = column;
  }
  void SetNoteColumnNote(int32_t column, int32_t note) {
    mNoteColumns[column].mNote = TPatternLineNote(uint8_t(note));
  }
  void SetNoteColumnInstrument(int32_t column, int32_t instrument) {
    mNoteColumns[column].mInstrument = TPatternLineInstr(uint8_t(instrument));
  }
  void SetNoteColumnVolume(int32_t column, TPatternLineCharPair volume) {
    mNoteColumns[column].mVolume = TPatternLineVolPan(volume);
  }
  void SetNoteColumnDelay(int32_t column, int32_t delay) {
    mNoteColumns[column].mDelay = TPatternLineDelay(uint8_t(delay));
  }
  // Notes (not note-offs) move by the semitones through the scale.
  void TransposeNotes(int32_t semitones, int32_t scaleKey, int32_t scaleMode);

  bool IsEmpty() const;
  bool Equals(const TPlayerPatternLine& other) const;
  bool Differs(const TPlayerPatternLine& other) const { return !Equals(other); }

 private:
  static std::atomic<int32_t> sLiveCount;

  TPatternLineNoteColumn mNoteColumns[kNoteColumns];
  TPatternLineEffectColumn mEffectColumns[kEffectSlots];
};

static_assert(sizeof(TPatternLineNoteColumn) == 12 && sizeof(TPatternLineEffectColumn) == 4,
              "lines copy the document's column records byte for byte");

// What a line store in the Audio role needs that it must not allocate
// there: a copy of the new line and, for a growing list, larger storage,
// made in the writing thread. What the store lets go (the replaced line,
// the old storage) is left here to die in the GUI role.
struct TPlayerLineStoreRoom {
  TPtr<TPlayerPatternLine> mpLine;
  TList<TPtr<TPlayerPatternLine>> mLines;
  TPtr<TPlayerPatternLine> mpReleased;
};

// The sparse line storage of a pattern track or a phrase: one entry per
// line index up to the last stored line, null where no line is stored.
// Stored lines are never empty; absent ones read as the shared empty line.
class TPlayerPatternLineContainer : public TAudioObject {
 public:
  // The room the first stored line reserves.
  static constexpr int32_t kInitialRoom = 512;

  explicit TPlayerPatternLineContainer(TPlayerSong* song);
  ~TPlayerPatternLineContainer() override;

  TPlayerSong* Song() const { return mpSong; }

  virtual int32_t VisibleNoteColumns() const = 0;
  virtual int32_t VisibleEffectColumns() const = 0;
  virtual bool InstrumentColumnVisible() const = 0;
  virtual bool VolumeColumnVisible() const = 0;
  virtual bool PanningColumnVisible() const = 0;
  virtual bool DelayColumnVisible() const = 0;
  virtual bool SampleEffectColumnVisible() const = 0;
  virtual int32_t NumberOfLines() const = 0;
  // The effect column carries the value of a MIDI command of the line's
  // last shown note column, so it is no effect command.
  virtual bool EffectColumnUsedByMidi(const TPlayerPatternLine& line,
                                      int32_t effectColumn) const = 0;
  virtual const TPlayerPatternLine& LineAt(int32_t index) const { return LineAtDirect(index); }
  virtual void SetLine(int32_t index, const TPlayerPatternLine& line, bool notify) {
    SetLineDirect(index, line, notify);
  }
  // After a stored line changed.
  virtual void LineChanged(int32_t index, const TPlayerPatternLine& oldLine,
                           const TPlayerPatternLine& newLine) {}

  const TPlayerPatternLine& LineAtDirect(int32_t index) const;
  // Allocates what it stores (writing thread, construction).
  void SetLineDirect(int32_t index, const TPlayerPatternLine& line, bool notify);
  // The Audio role's store: takes the line copy and storage from the room
  // and leaves there what it lets go.
  void SetLineDirect(int32_t index, const TPlayerPatternLine& line, bool notify,
                     TPlayerLineStoreRoom& room);
  void TrimTrailingEmpty();
  int32_t StoredEntryCount() const { return mLines.Count(); }
  int32_t StoredEntryRoom() const { return mLines.Capacity(); }
  // Writing thread: fills the room a store of the line at the index will
  // need, counting on the stores already on their way.
  void PrepareStore(int32_t index, const TPlayerPatternLine& line, TPlayerLineStoreRoom& room);

 protected:
  // The last shown note column's panning holds a MIDI command.
  bool LastColumnCarriesMidi(const TPlayerPatternLine& line, bool needsInstrument) const;

 private:
  TList<TPtr<TPlayerPatternLine>> mLines;
  TPlayerSong* mpSong;
  // The room the stores on their way will have left (writing thread).
  std::atomic<int32_t> mPromisedRoom{0};
};

}  // namespace velmora
