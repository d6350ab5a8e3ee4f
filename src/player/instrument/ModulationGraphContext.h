#pragma once

#include <cstdint>

#include "player/instrument/PlayerSampleModulationProcessor.h"

namespace velmora {

// The curve one domain of a modulation set draws over time, for the
// instrument editor: a stage of its own runs the set's processors for one
// note without audio, held and then released, chunk by chunk in the
// Audio role.
class TCalcSampleModulationGraphContextImpl : public TReferenceCountable {
 public:
  TCalcSampleModulationGraphContextImpl() = default;
  bool DeleteInGuiThread() const override { return true; }

  // Renders the next chunk; true once the whole length is rendered.
  bool Calculate(float* buffer);

  int32_t TotalLength() const { return mTotalLength; }
  int32_t Chunk() const { return mChunk; }
  int32_t ReleasePoint() const { return mReleasePoint; }
  int32_t Position() const { return mPosition; }
  int32_t Note() const { return mNote; }
  int32_t Velocity() const { return mVelocity; }

 private:
  friend bool StartModulationGraphContext(TCalcSampleModulationGraphContextImpl& context,
                                          TPlayerSong* song, int32_t instrument, int32_t set,
                                          float* buffer, int32_t length, bool& compatibility,
                                          int32_t target);

  int32_t mTarget = 0;
  // The note and velocity of a voice sounding the instrument, else those of
  // the previous graph.
  int32_t mNote = 48;
  int32_t mVelocity = 127;
  int32_t mTotalLength = 0;
  int32_t mChunk = 1;
  int32_t mReleasePoint = 0;
  int32_t mPosition = 0;
  TPlayerSampleModulationProcessor mStage;
};

// A context for a modulation set of an instrument, with the buffer filled
// with the domain's base value; null, with the buffer zeroed, for indices
// outside their lists. `compatibility` answers whether the set runs in
// the older timing.
TPtr<TCalcSampleModulationGraphContextImpl> CreateModulationGraphContext(
    TPlayerSong* song, int32_t instrument, int32_t set, float* buffer, int32_t length,
    bool& compatibility, int32_t target);
// The same on a context made beforehand (in the GUI role), so that the
// Audio role allocates nothing: false, with the buffer zeroed, where
// CreateModulationGraphContext gives none.
bool StartModulationGraphContext(TCalcSampleModulationGraphContextImpl& context, TPlayerSong* song,
                                 int32_t instrument, int32_t set, float* buffer, int32_t length,
                                 bool& compatibility, int32_t target);

}  // namespace velmora
