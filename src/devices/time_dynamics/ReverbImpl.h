#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// The delays of the left network in samples; the right adds the spread.
inline constexpr int32_t kReverbCombLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
inline constexpr int32_t kReverbAllpassLengths[4] = {556, 441, 341, 225};
inline constexpr int32_t kReverbStereoSpread = 23;

constexpr int32_t ReverbChannelMemory() {
  int32_t total = 0;
  for (int32_t length : kReverbCombLengths) total += length + kReverbStereoSpread;
  for (int32_t length : kReverbAllpassLengths) total += length + kReverbStereoSpread;
  return total;
}

// The core of "Reverb": per channel eight damped combs in parallel and four
// all-passes in series, fed by the sum of both inputs. The delays are fixed
// sample counts (the right channel's 23 longer); all their memory lives in
// the object. Everything starts at 0.
class TReverbImpl : public TReferenceCountable {
 public:
  static constexpr int32_t kCombs = 8;
  static constexpr int32_t kAllpasses = 4;

  TReverbImpl();
  TReverbImpl(const TReverbImpl&) = delete;
  TReverbImpl& operator=(const TReverbImpl&) = delete;

  // 0 .. 1: comb feedback 0.7 .. 0.98.
  void SetRoomSize(float x);
  // 0 .. 1: damping 0 .. 0.4.
  void SetDamp(float x);
  // 0 .. 1: from the same wet signal on both sides to no cross-mix.
  void SetWidth(float x);
  void SetDry(float gain) { mDry = gain; }
  // Scales what enters the networks, so the tail keeps its level.
  void SetWet(float gain) { mWet = gain; }
  // Silences every line and filter; the positions stay.
  void Mute();

  // In place; adds each output sample to its channel's sum.
  void Process(float* left, float* right, int32_t frames, float& sumLeft, float& sumRight);

  float RoomSize() const { return mRoomSize; }
  float Damping() const { return mDamping; }
  float Wet1() const { return mWet1; }
  float Wet2() const { return mWet2; }

 private:
  struct TComb {
    float mFeedback = 0.0f;
    float mFilterStore = 0.0f;
    float mDamp1 = 0.0f;
    float mDamp2 = 0.0f;
    float* mpBuffer = nullptr;
    int32_t mLength = 0;
    int32_t mPosition = 0;
  };
  struct TAllpass {
    float* mpBuffer = nullptr;
    int32_t mLength = 0;
    int32_t mPosition = 0;
  };

  void Update();

  float mRoomSize = 0.0f;
  float mDamping = 0.0f;
  float mWidth = 0.0f;
  float mWet1 = 0.0f;
  float mWet2 = 0.0f;
  float mDry = 0.0f;
  float mWet = 0.0f;
  TComb mCombs[2][kCombs];
  TAllpass mAllpasses[2][kAllpasses];
  float mMemory[2 * ReverbChannelMemory()] = {};
};

}  // namespace velmora
