/*
 * Computes a stereo reverb from one mono feed: each sample runs through parallel combs and then
 * serial all-passes, once per channel, and the two results are cross-mixed with the dry input. The
 * setters store scaled values, and Update copies them into the combs and wet gains that Process
 * reads.
 */
#include "devices/time_dynamics/ReverbImpl.h"

#include <algorithm>
#include <iterator>

namespace velmora {

namespace {

// The networks' fixed input gain.
constexpr float kReverbInputGain = 0.01f;

}  // namespace

// Hands out consecutive slices of mMemory, each exactly as long as its line. The left channel
// takes 12587 floats and the right, with 12 x 23 more, 12863. The array holds twice the larger
// figure, so all slices fit.
TReverbImpl::TReverbImpl() {
  float* pNext = mMemory;
  for (int32_t channel = 0; channel < 2; ++channel) {
    const int32_t spread = channel * kReverbStereoSpread;
    for (int32_t i = 0; i < kCombs; ++i) {
      mCombs[channel][i].mpBuffer = pNext;
      mCombs[channel][i].mLength = kReverbCombLengths[i] + spread;
      pNext += kReverbCombLengths[i] + spread;
    }
    for (int32_t i = 0; i < kAllpasses; ++i) {
      mAllpasses[channel][i].mpBuffer = pNext;
      mAllpasses[channel][i].mLength = kReverbAllpassLengths[i] + spread;
      pNext += kReverbAllpassLengths[i] + spread;
    }
  }
}

// The default 0.4 gives a feedback of 0.812. The damping filter passes a steady level unchanged,
// so this is the loop gain, which must stay below 1 for the tail to die away.
void TReverbImpl::SetRoomSize(float x) {
  mRoomSize = 0.28f * x + 0.7f;
  Update();
}

void TReverbImpl::SetDamp(float x) {
  mDamping = 0.4f * x;
  Update();
}

void TReverbImpl::SetWidth(float x) {
  mWidth = x;
  Update();
}

// The two wet gains add up to 1 at any width: 0.7 gives 0.85 for the own side and 0.15 for the
// other.
void TReverbImpl::Update() {
  mWet1 = (1.0f + mWidth) * 0.5f;
  mWet2 = (1.0f - mWidth) * 0.5f;
  for (auto& channel : mCombs) {
    for (TComb& comb : channel) {
      comb.mFeedback = mRoomSize;
      comb.mDamp1 = mDamping;
      comb.mDamp2 = 1.0f - mDamping;
    }
  }
}

void TReverbImpl::Mute() {
  std::fill(std::begin(mMemory), std::end(mMemory), 0.0f);
  for (auto& channel : mCombs) {
    for (TComb& comb : channel) comb.mFilterStore = 0.0f;
  }
}

void TReverbImpl::Process(float* left, float* right, int32_t frames, float& sumLeft,
                          float& sumRight) {
  for (int32_t i = 0; i < frames; ++i) {
    const float inLeft = left[i];
    const float inRight = right[i];
    const float x = (inLeft + inRight) * kReverbInputGain * mWet;
    float out[2];
    for (int32_t channel = 0; channel < 2; ++channel) {
      float sum = 0.0f;
      for (TComb& comb : mCombs[channel]) {
        // The oldest sample is read before its slot is overwritten, which makes the delay exactly
        // mLength samples. The low-passed copy is what feeds back, so highs fade faster, while the
        // undamped one goes to the output.
        const float y = comb.mpBuffer[comb.mPosition];
        comb.mFilterStore = y * comb.mDamp2 + comb.mFilterStore * comb.mDamp1;
        comb.mpBuffer[comb.mPosition] = x + comb.mFilterStore * comb.mFeedback;
        if (++comb.mPosition >= comb.mLength) comb.mPosition = 0;
        sum += y;
      }
      for (TAllpass& allpass : mAllpasses[channel]) {
        const float b = allpass.mpBuffer[allpass.mPosition];
        // The store needs the incoming sum, so it has to come before the next line replaces it.
        allpass.mpBuffer[allpass.mPosition] = b * 0.5f + sum;
        sum = b - sum;
        if (++allpass.mPosition >= allpass.mLength) allpass.mPosition = 0;
      }
      out[channel] = sum;
    }
    // Mixing waits until both channels are done, as each side takes a share of the other's output.
    const float outLeft = mDry * inLeft + mWet1 * out[0] + mWet2 * out[1];
    const float outRight = mDry * inRight + mWet1 * out[1] + mWet2 * out[0];
    left[i] = outLeft;
    right[i] = outRight;
    sumLeft += outLeft;
    sumRight += outRight;
  }
}

}  // namespace velmora
