#pragma once

#include <cstdint>

#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

// A Standard MIDI File read into memory: the header's ticks per quarter
// note and, per track chunk, its events sorted into sixteen channel lists
// and one list of system and meta events, each stamped with its absolute
// time in ticks. It interprets nothing musically: note-ons with velocity 0
// stay note-ons and meta events keep their raw bytes.
class TMidiFile {
 public:
  static constexpr int kChannelCount = 16;

  class TMidiFileEvent : public TReferenceCountable {
   public:
    bool DeleteInGuiThread() const override { return false; }

    // Ticks from the start of the track; saturates instead of wrapping.
    int32_t mTime = 0;
    // With running status applied; 0 before the track showed any status.
    uint8_t mStatus = 0;
    // The first data byte; a meta event's type.
    uint8_t mData1 = 0;
    uint8_t mData2 = 0;
    // A meta event's bytes, as many as its chunk holds.
    TArray<uint8_t> mData;
  };
  using TEventList = TList<TPtr<TMidiFileEvent>>;

  class TMidiFileTrack : public TReferenceCountable {
   public:
    bool DeleteInGuiThread() const override { return false; }

    TEventList mChannelEvents[kChannelCount];
    // Status 0xF0 and above: meta, exclusive, system common and real-time.
    TEventList mSystemEvents;
  };

  TMidiFile() = default;
  virtual ~TMidiFile();
  TMidiFile(const TMidiFile&) = delete;
  TMidiFile& operator=(const TMidiFile&) = delete;

  // Reads the whole file; a refusal throws TReadableException and leaves
  // nothing usable behind.
  void Load(const TString& path);

  int TrackCount() const { return mTracks.Size(); }
  int TicksPerQuarter() const { return mTicksPerQuarter; }
  const TEventList& ChannelEvents(int track, int channel) const;
  const TEventList& SystemEvents(int track) const;

  // One track chunk's bytes. Events cut by the chunk's end are dropped; a
  // meta event keeps only the bytes the chunk holds.
  static TPtr<TMidiFileTrack> ParseTrack(const uint8_t* bytes, int64_t count);

 private:
  TArray<TPtr<TMidiFileTrack>> mTracks;
  int32_t mTicksPerQuarter = 0;
};

// Reads one variable-length quantity at `position` of the `count` bytes and
// moves the position past it. It stops after four bytes, so the value
// fits 32 bits. False, with the position at the end, when the bytes end
// inside the quantity.
bool ReadVariableLength(const uint8_t* bytes, int64_t count, int64_t& position, uint32_t& value);

}  // namespace velmora
