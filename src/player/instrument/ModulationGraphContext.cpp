/*
 * Renders the curve of one modulation domain into a caller's buffer, a chunk per call.
 * StartModulationGraphContext looks up the set, chooses the note and velocity, starts the
 * context's own stage and fills the buffer with the base value. After that, Calculate is called
 * with the same buffer until it returns true; mPosition carries the progress between the calls.
 */
#include "player/instrument/ModulationGraphContext.h"

#include <algorithm>

#include "player/engine/PlayerSong.h"
#include "player/engine/devices/DspDevice.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

namespace {

// The first note column of the selected track (no send track) that sounds
// the instrument gives the graph its note and velocity; the song keeps
// them for the graphs that follow.
void TakeGraphNoteFromVoices(TPlayerSong& song, int32_t instrument) {
  const TPlayerTrack* track = song.SelectedTrack();
  if (!track || track->IsSendTrack()) {
    return;
  }
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
    const auto* player =
        dynamic_cast<const TPlayerTrackNoteColumnPlayer*>(track->NoteColumnPlayer(column));
    // PlayingNoteOf is compared with zero because note 0 is a valid note. A column with another
    // kind of player yields -1, which also keeps the null player from being used below.
    const int32_t note = player ? player->PlayingNoteOf(instrument, true) : -1;
    if (note >= 0) {
      song.SetLastGraphNote(note, player->PlayingVelocityOf(instrument, true));
      return;
    }
  }
}

}  // namespace

TPtr<TCalcSampleModulationGraphContextImpl> CreateModulationGraphContext(
    TPlayerSong* song, int32_t instrument, int32_t set, float* buffer, int32_t length,
    bool& compatibility, int32_t target) {
  TPtr<TCalcSampleModulationGraphContextImpl> context(new TCalcSampleModulationGraphContextImpl());
  if (!StartModulationGraphContext(*context, song, instrument, set, buffer, length, compatibility,
                                   target)) {
    return nullptr;
  }
  return context;
}

bool StartModulationGraphContext(TCalcSampleModulationGraphContextImpl& context, TPlayerSong* song,
                                 int32_t instrument, int32_t set, float* buffer, int32_t length,
                                 bool& compatibility, int32_t target) {
  compatibility = false;
  const auto* player = song && instrument >= 0 && instrument < song->InstrumentCount()
                           ? dynamic_cast<TPlayerInstrument*>(song->Instrument(instrument))
                           : nullptr;
  TPlayerSampleModulationSet* modulation =
      player ? player->SampleGenerator().ModulationSet(set) : nullptr;
  if (!modulation || target < 0 || target >= kDomainCount) {
    std::fill(buffer, buffer + std::max(0, length), 0.0f);
    return false;
  }
  context.mTarget = target;
  TakeGraphNoteFromVoices(*song, instrument);
  context.mNote = song->LastGraphNote();
  context.mVelocity = song->LastGraphVelocity();
  TPlayerSampleModulationProcessor& stage = context.mStage;
  stage.Bind(song, true);
  stage.Start(modulation, context.mNote, context.mVelocity, false, true, nullptr);
  compatibility = stage.UsesCompatibilityTiming();
  // Compatibility timing draws a tenth as many values, with the release point scaled to match. A
  // length of 5000 gives 500 values, released at 460, so 40 values show the release.
  context.mTotalLength = std::max(0, compatibility ? length / 10 : length);
  context.mReleasePoint = compatibility ? 460 : 4608;
  const int32_t weight = std::max(2, modulation->GraphWeightOfDomain(target));
  // A heavier domain gets a smaller chunk: with a block size of 512, weight 2 gives 5120 values
  // and weight 40 gives 256. The minimum of 1 matters, as Calculate would never finish with an
  // empty chunk.
  context.mChunk = std::max(1, CurrentBlockSize() * 20 / weight);
  const TPlayerSampleMixerModulationDevice* mixer = modulation->MixerDevice();
  const float base = mixer ? mixer->BaseValue(target) : 0.0f;
  std::fill(buffer, buffer + context.mTotalLength, base);
  return true;
}

bool TCalcSampleModulationGraphContextImpl::Calculate(float* buffer) {
  const double step = mStage.UsesCompatibilityTiming() ? mStage.TicksForSongTicks(1.0) : 4.0;
  const int32_t from = mPosition;
  // A buffer shorter than the release point is filled to its length only.
  const int32_t held = std::min({mChunk, mReleasePoint - mPosition, mTotalLength - mPosition});
  if (held >= 1) {
    mStage.RenderDomainCurve(0, mNote, mVelocity, step, buffer, mPosition, held, mTarget);
    mPosition += held;
  }
  // The release takes what the held part left of the chunk. With chunk 5120, release point 4608
  // and total 10000, the first call renders 4608 held and 512 released values. In the second, held
  // is -512, counted as 0, and the last 4880 are released.
  const int32_t released = std::min(mChunk - std::max(0, held), mTotalLength - mPosition);
  if (released >= 1) {
    mStage.RenderDomainCurve(3, mNote, mVelocity, step, buffer, mPosition, released, mTarget);
    mPosition += released;
  }
  const float range = mStage.PitchRange();
  // Scaling starts at this call's first value, since earlier ones were already converted and must
  // not be scaled twice. With a pitch range of 12, -12 becomes 0, 0 becomes 0.5 and 12 becomes 1;
  // a range of zero would divide by zero, so it gives the middle.
  for (int32_t i = from; i < mPosition; ++i) {
    float& v = buffer[i];
    switch (mTarget) {
      case kDomainPanning: v = (v + 1.0f) * 0.5f; break;
      case kDomainPitch: v = range > 0.0f ? (range + v) / (2.0f * range) : 0.5f; break;
      case kDomainVolume: break;
      default: v /= 127.0f; break;
    }
  }
  return mPosition >= mTotalLength;
}

}  // namespace velmora
