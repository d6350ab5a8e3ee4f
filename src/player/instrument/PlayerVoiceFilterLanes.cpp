/*
 * Batches voices' rendered blocks so that their filters run together, then hands the results on in
 * the order they came in. Add copies a block into one or two lanes and runs the batch once the
 * lanes are full; AddFinished queues a block that needs no lane. Both record an entry through
 * Hold, and Run filters the waiting entries in place, resets the counters and delivers. A swept
 * voice's sweep must be in mPendingSweep before Add is called.
 */
#include "player/instrument/PlayerVoiceFilterLanes.h"

#include <algorithm>

#include "player/instrument/PlayerSampleChannel.h"

namespace velmora {

bool TPlayerVoiceFilterLanes::Available() { return TVA2PoleFilter::RunsSideBySide(); }

bool TPlayerVoiceFilterLanes::Add(TPlayerSampleChannel* channel,
                                  const TPlayerSampleModulationProcessor::TSettledFilter& settled,
                                  const float* left, const float* right, int32_t frames,
                                  int32_t lastPiece, float* outLeft, float* outRight,
                                  int32_t frameOffset) {
  if (frames <= 0 || frames > kFrames) return false;
  const int32_t channels = settled.mMono ? 1 : 2;
  // A stereo voice may find a single lane left: running now frees them all, and that one goes
  // unused in this batch. The lane pointers must be taken after this, since Run sets mChannelsHeld
  // back to 0.
  if (mChannelsHeld + channels > kChannels) Run();
  float* lanesLeft = mSamples[mChannelsHeld];
  float* lanesRight = settled.mMono ? nullptr : mSamples[mChannelsHeld + 1];
  TVA2PoleSweep* sweep = nullptr;
  if (settled.mSwept) {
    // By the voice's first lane: finished blocks take voices but no lane.
    sweep = &mSweeps[mChannelsHeld];
    // Copied by value, as the next swept voice writes over mPendingSweep while this one still
    // waits.
    sweep->mCount = mPendingSweep.mCount;
    std::copy(mPendingSweep.mAt, mPendingSweep.mAt + mPendingSweep.mCount, sweep->mAt);
    std::copy(mPendingSweep.mGains, mPendingSweep.mGains + mPendingSweep.mCount, sweep->mGains);
  }
  mChannelsHeld += channels;
  Hold(channel, frames, lastPiece, outLeft, outRight, frameOffset, lanesLeft, lanesRight, sweep,
       false)
      .mSettled = settled;
  std::copy(left, left + frames, lanesLeft);
  if (lanesRight) std::copy(right, right + frames, lanesRight);
  if (mChannelsHeld == kChannels) Run();
  return true;
}

bool TPlayerVoiceFilterLanes::AddFinished(TPlayerSampleChannel* channel, const float* left,
                                          const float* right, int32_t frames, float* outLeft,
                                          float* outRight, int32_t frameOffset) {
  // The limit on finished blocks, with at most one waiting voice per lane, also keeps mCount
  // within mVoices.
  if (frames <= 0 || frames > kFrames || mChannelsHeld == 0 || mFinishedHeld == kFinishedBlocks) {
    return false;
  }
  float* heldLeft = mFinishedSamples[mFinishedHeld][0];
  float* heldRight = mFinishedSamples[mFinishedHeld][1];
  ++mFinishedHeld;
  std::copy(left, left + frames, heldLeft);
  // Read without a null check: unlike in Add, a block here needs both sides.
  std::copy(right, right + frames, heldRight);
  Hold(channel, frames, 0, outLeft, outRight, frameOffset, heldLeft, heldRight, nullptr, true);
  return true;
}

TPlayerVoiceFilterLanes::TVoice& TPlayerVoiceFilterLanes::Hold(
    TPlayerSampleChannel* channel, int32_t frames, int32_t lastPiece, float* outLeft,
    float* outRight, int32_t frameOffset, float* left, float* right, const TVA2PoleSweep* sweep,
    bool finished) {
  // Field by field: a voice built whole on the stack and copied in is
  // read back in wider loads than its fields were written with, which
  // wait for the writes.
  TVoice& voice = mVoices[mCount++];
  voice.mpChannel = channel;
  voice.mFrames = frames;
  voice.mLastPiece = lastPiece;
  voice.mpOutLeft = outLeft;
  voice.mpOutRight = outRight;
  voice.mFrameOffset = frameOffset;
  voice.mpLeft = left;
  voice.mpRight = right;
  voice.mpSweep = sweep;
  // mSettled is not written here: Add fills it through the returned reference, and for a finished
  // block it may still hold an earlier voice's, which Run does not read.
  voice.mFinished = finished;
  return voice;
}

void TPlayerVoiceFilterLanes::Run() {
  TVA2PoleFilter* filters[kChannels] = {};
  float* lefts[kChannels] = {};
  float* rights[kChannels] = {};
  const TVA2PoleSweep* sweeps[kChannels] = {};
  int32_t frames[kChannels] = {};
  int32_t count = 0;
  for (int32_t lane = 0; lane < mCount; ++lane) {
    const TVoice& voice = mVoices[lane];
    if (voice.mFinished) continue;
    TVA2PoleFilter* filter = voice.mpChannel->SetUpSettledFilter(voice.mSettled);
    // A voice without a filter gets no slot but is still delivered below. The arrays are packed,
    // so count can lag behind lane.
    if (!filter) continue;
    filters[count] = filter;
    lefts[count] = voice.mpLeft;
    rights[count] = voice.mpRight;
    sweeps[count] = voice.mpSweep;
    frames[count] = voice.mFrames;
    ++count;
  }
  // False is taken to mean that no samples were touched, as the same buffers are then filtered
  // voice by voice. The sweep is tested first because a swept voice may be mono or stereo.
  if (!TVA2PoleFilter::ProcessSideBySide(filters, lefts, rights, frames, count, sweeps)) {
    for (int32_t i = 0; i < count; ++i) {
      if (sweeps[i]) {
        filters[i]->ProcessSwept(*sweeps[i], lefts[i], rights[i], frames[i]);
      } else if (rights[i]) {
        filters[i]->ProcessStereo(lefts[i], rights[i], frames[i]);
      } else {
        filters[i]->ProcessMono(lefts[i], frames[i]);
      }
    }
  }
  // Cleared first: a voice's delivery may reach code that runs the lanes.
  // None may add to them: that would overwrite voices not yet delivered.
  const int32_t waiting = mCount;
  mCount = 0;
  mChannelsHeld = 0;
  mFinishedHeld = 0;
  // Resetting the counters leaves mVoices and the sample buffers as they were, and this loop still
  // reads them. A nested Run sees mCount at 0 and delivers nothing twice.
  for (int32_t lane = 0; lane < waiting; ++lane) {
    const TVoice& voice = mVoices[lane];
    if (voice.mFinished) {
      voice.mpChannel->AddBlock(voice.mpLeft, voice.mpRight, voice.mFrames, voice.mpOutLeft,
                                voice.mpOutRight, voice.mFrameOffset);
      continue;
    }
    // A mono voice sounds its left samples on both sides.
    float* right = voice.mpRight ? voice.mpRight : voice.mpLeft;
    voice.mpChannel->AddFilteredBlock(voice.mpLeft, right, voice.mFrames, voice.mLastPiece,
                                      voice.mpOutLeft, voice.mpOutRight, voice.mFrameOffset);
  }
}

}  // namespace velmora
