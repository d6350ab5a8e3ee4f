#include "player/instrument/PlayerVoiceFilterLanes.h"

#include <algorithm>

#include "player/instrument/PlayerSampleChannel.h"

namespace velmora {

bool TPlayerVoiceFilterLanes::Available() { return TVA2PoleFilter::RunsSideBySide(); }

bool TPlayerVoiceFilterLanes::Holds(const TPlayerSampleChannel* channel) const {
  return std::any_of(mVoices, mVoices + mCount,
                     [channel](const TVoice& voice) { return voice.mpChannel == channel; });
}

bool TPlayerVoiceFilterLanes::Add(TPlayerSampleChannel* channel,
                                  const TPlayerSampleModulationProcessor::TSettledFilter& settled,
                                  const float* left, const float* right, int32_t frames,
                                  int32_t lastPiece, float* outLeft, float* outRight,
                                  int32_t frameOffset) {
  if (frames <= 0 || frames > kFrames) return false;
  const int32_t lane = mCount++;
  mVoices[lane] = {channel, settled, frames, lastPiece, outLeft, outRight, frameOffset};
  std::copy(left, left + frames, mLeft[lane]);
  // A mono voice runs its left samples through both states.
  const float* second = settled.mMono ? left : right;
  std::copy(second, second + frames, mRight[lane]);
  if (mCount == kVoices) Run();
  return true;
}

void TPlayerVoiceFilterLanes::Run() {
  TVA2PoleFilter* filters[kVoices] = {};
  float* lefts[kVoices] = {};
  float* rights[kVoices] = {};
  int32_t frames[kVoices] = {};
  int32_t count = 0;
  for (int32_t lane = 0; lane < mCount; ++lane) {
    const TVoice& voice = mVoices[lane];
    TVA2PoleFilter* filter = voice.mpChannel->SetUpSettledFilter(voice.mSettled);
    if (!filter) continue;
    filters[count] = filter;
    lefts[count] = mLeft[lane];
    rights[count] = mRight[lane];
    frames[count] = voice.mFrames;
    ++count;
  }
  if (!TVA2PoleFilter::ProcessStereoSideBySide(filters, lefts, rights, frames, count)) {
    for (int32_t i = 0; i < count; ++i) filters[i]->ProcessStereo(lefts[i], rights[i], frames[i]);
  }
  // Cleared first: a voice's delivery may reach code that runs the lanes.
  const int32_t waiting = mCount;
  mCount = 0;
  for (int32_t lane = 0; lane < waiting; ++lane) {
    const TVoice& voice = mVoices[lane];
    voice.mpChannel->AddFilteredBlock(mLeft[lane], mRight[lane], voice.mFrames, voice.mLastPiece,
                                      voice.mpOutLeft, voice.mpOutRight, voice.mFrameOffset);
  }
}

}  // namespace velmora
