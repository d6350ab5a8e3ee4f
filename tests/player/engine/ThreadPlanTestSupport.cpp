/*
 * Fakes a song whose audio shows whether tracks were rendered once, in order and on the right
 * thread. Sequencer tracks make sines and add them to the inputs of their send targets and group,
 * or to the caller's sum; the other tracks add up their inputs and empty them. Phases and inputs
 * last between blocks, so a skipped, repeated or early render changes later output too.
 */
#include "ThreadPlanTestSupport.h"

#include <cmath>
#include <stdexcept>

#include "audio_io/AudioPlayer.h"
#include "foundation/threads/ThreadManager.h"
#include "player/engine/devices/TrackMixerDspDevice.h"

namespace velmora {

namespace ThreadPlanTest {

// The vectors are sized from mTracks, which is declared before them and so already holds the moved
// tracks. In mRenderedBy, -2 means not rendered yet, since -1 stands for the audio thread.
TFakePlanSong::TFakePlanSong(TPlayerEngineThreadPlanTracks tracks)
    : mTracks(std::move(tracks)),
      mRenderedBy(mTracks.size(), -2),
      mRenders(mTracks.size(), 0),
      mPhases(mTracks.size(), 0.0),
      mInputs(mTracks.size(), std::vector<std::vector<float>>(kSlots)) {
  // Each slot holds 4096 left samples, then 4096 right, so a block can have at most 4096 frames.
  // Allocating here keeps rendering off the heap.
  for (auto& slots : mInputs) {
    for (auto& slot : slots) {
      slot.assign(2 * 4096, 0.0f);
    }
  }
}

int32_t TFakePlanSong::MasterTrackIndex() {
  for (size_t i = 0; i < mTracks.size(); ++i) {
    if (mTracks[i].IsMaster()) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool TFakePlanSong::RenderTrack(int32_t track, float* workALeft, float* workARight, float*, float*,
                                float* sumLeft, float* sumRight, int32_t frames, bool onWorker,
                                bool& workACleared) {
  const int32_t worker = CurrentAudioWorker();
  // Throws before any count, phase or input changes; the audio thread can still render the same
  // track.
  if (onWorker && track == mThrowingTrack.load()) {
    throw std::runtime_error("a track that breaks");
  }
  mRenderedBy[track] = worker;
  ++mRenders[track];
  // Registered as an audio worker, each thread with its own input.
  if (onWorker != TThreadManager::Instance()->IsAudioSlaveThread() || onWorker != (worker >= 0)) {
    ++mWrongThreads;
  }
  if (onWorker && !tAudioFloatingPointModeHeld) {
    ++mWorkerRendersOutsideMode;
  }
  // The audio thread (-1) gets slot 0 and worker 2 slot 3, so threads feeding one group at once
  // never write the same buffer.
  const size_t slot = static_cast<size_t>(worker + 1);
  // A is written over whatever it held.
  workACleared = false;
  const TPlayerEngineThreadPlanTrack& description = mTracks[track];
  if (description.IsSequencer()) {
    const double step = 0.01 * (track + 1);
    for (int32_t i = 0; i < frames; ++i) {
      workALeft[i] = static_cast<float>(std::sin(mPhases[track]));
      workARight[i] = static_cast<float>(std::cos(mPhases[track])) * 0.5f;
      mPhases[track] += step;
    }
  } else {
    // Every thread's input, in slot order, then emptied.
    for (int32_t i = 0; i < frames; ++i) {
      workALeft[i] = 0.0f;
      workARight[i] = 0.0f;
    }
    for (std::vector<float>& input : mInputs[track]) {
      for (int32_t i = 0; i < frames; ++i) {
        workALeft[i] += input[i];
        workARight[i] += input[4096 + i];
        input[i] = 0.0f;
        input[4096 + i] = 0.0f;
      }
    }
    // tanh is not linear: a group rendered in two parts gives a different left channel from one
    // render of the full sum.
    for (int32_t i = 0; i < frames; ++i) {
      workALeft[i] = std::tanh(workALeft[i] * 0.7f);
    }
  }
  for (int32_t target : description.mSendTargets) {
    std::vector<float>& input = mInputs[target][slot];
    for (int32_t i = 0; i < frames; ++i) {
      input[i] += 0.5f * workALeft[i];
      input[4096 + i] += 0.5f * workARight[i];
    }
  }
  if (description.mGroup >= 0) {
    std::vector<float>& input = mInputs[description.mGroup][slot];
    for (int32_t i = 0; i < frames; ++i) {
      input[i] += workALeft[i];
      input[4096 + i] += workARight[i];
    }
  } else {
    for (int32_t i = 0; i < frames; ++i) {
      sumLeft[i] += workALeft[i];
      sumRight[i] += workARight[i];
    }
  }
  return true;
}

// Measuring refreshes only the load figures and leaves kinds and links alone; the two counters let
// tests tell a re-deal from a rebuild.
void TFakePlanSong::DescribeTracks(TPlayerEngineThreadPlanTracks& tracks, bool measureOnly) {
  if (measureOnly) {
    ++mMeasurements;
    for (size_t i = 0; i < tracks.size(); ++i) {
      tracks[i].mDevices = mTracks[i].mDevices;
      tracks[i].mWeight = mTracks[i].mWeight;
      tracks[i].mLoadPercent = mTracks[i].mLoadPercent;
    }
  } else {
    ++mDescriptions;
    tracks = mTracks;
  }
}

std::vector<float> RenderBlocks(TPlayerEngineThreads& threads, int32_t blocks, int32_t frames) {
  std::vector<float> out;
  std::vector<float> left(static_cast<size_t>(frames));
  std::vector<float> right(static_cast<size_t>(frames));
  for (int32_t b = 0; b < blocks; ++b) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    threads.RenderTracks(frames, left.data(), right.data());
    // With 64 frames, block 1 has its left at 128 and its right at 192.
    out.insert(out.end(), left.begin(), left.end());
    out.insert(out.end(), right.begin(), right.end());
  }
  return out;
}

TPlayerEngineThreadPlanTracks MixedSong() {
  TPlayerEngineThreadPlanTracks tracks(7);
  const int32_t kinds[] = {kSeq, kSeq, kGroup, kSeq, kSeq, kMaster, kSend};
  for (size_t i = 0; i < tracks.size(); ++i) {
    tracks[i].mKind = kinds[i];
    tracks[i].mDevices = 1;
  }
  tracks[0].mGroup = 2;
  tracks[1].mGroup = 2;
  tracks[0].mSendTargets = {6};
  tracks[3].mLinkedTracks = {4};
  return tracks;
}

}  // namespace ThreadPlanTest

}  // namespace velmora
