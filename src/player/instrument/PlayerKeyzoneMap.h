#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// What a voice reads of one sample of an instrument.
struct TPlayerKeyzoneSample {
  bool mHasData = true;
  int32_t mMuteGroup = -1;
  // 0 cut, 1 note-off, 2 none.
  int32_t mNewNoteAction = 1;
  bool mOneShot = false;
  bool mAutoSeek = false;
};

// One keyzone as a note-on reads it.
struct TPlayerKeyzone {
  int32_t mSample = -1;
  int32_t mBaseNote = 48;
  bool mMapKeyToPitch = true;
  bool mMapVelocityToVolume = true;
};

// An instrument's keyzones and samples as the voices look them up. The
// instrument's own map of keyzones comes with the keyzone lookup; until
// then an instrument without a map plays nothing.
class TPlayerKeyzoneMap : public TReferenceCountable {
 public:
  enum TLayer : int32_t { kNoteOnLayer = 0, kNoteOffLayer = 1 };

  virtual int32_t SampleCount() const = 0;
  // Null outside the samples.
  virtual const TPlayerKeyzoneSample* Sample(int32_t sample) const = 0;
  // The range of the layer's keyzones to play for the note and velocity
  // (all, the next in turn, or a random one); false when none matches.
  virtual bool Range(int32_t layer, int32_t note, int32_t velocity, int32_t& first,
                     int32_t& last) = 0;
  // The keyzone at an index of that range, looked up again when a delayed
  // note starts; null when it is gone.
  virtual const TPlayerKeyzone* Keyzone(int32_t layer, int32_t index) const = 0;
};

}  // namespace velmora
