/*
 * Delays audio through ring buffers whose sizes are powers of two, so that a position wraps with a
 * bit mask instead of a division. The compensation line holds a fixed delay, fades when it changes
 * and keeps count of silence to skip work on an empty ring; the stereo pair drives two of them and
 * tracks how much delayed tail is left. The crossfading and modulated lines share ResizeRing for
 * their memory. Sizing a ring allocates and clears it, while the block functions work within the
 * memory that is there.
 */
#include "dsp/library/DelayLines.h"

#include <algorithm>

#include "foundation/memory/Memory.h"
#include "foundation/memory/ScopeExit.h"

namespace velmora {

namespace {

// The smallest power of two not below n (n >= 1).
int64_t PowerOfTwoAtLeast(int64_t n) {
  // Doubles from 1, so 32 stays 32 and 33 becomes 64.
  int64_t size = 1;
  while (size < n) size <<= 1;
  return size;
}

}  // namespace

// ---- TDelayCompensationLine

void TDelayCompensationLine::FreeRing() {
  // Leaves mCapacity and mMask untouched; each caller sets them itself afterwards.
  if (mpBuffer) MemFreeAligned(mpBuffer);
  mpBuffer = nullptr;
}

int64_t TDelayCompensationLine::RingSize(int32_t n) const {
  // All three candidates are powers of two or 0, so the largest is a power of two as well, which
  // mMask = size - 1 depends on. Without a reserve, n = 10 gives 32 and n = 100 gives 128.
  return std::max({PowerOfTwoAtLeast(n), int64_t(kFadeLength), mReservedCapacity});
}

void TDelayCompensationLine::SetDelay(int32_t n) {
  if (n < 0) n = 0;
  // A reserved ring stays.
  if (n == 0 && mReservedCapacity > 0) n = 1;
  // Setting the same delay again keeps the audio in the ring; a different one clears it below.
  if (n == mDelay) return;
  // The held sample has to be read before mDelay changes and the ring is freed, since ReadPosition
  // works from both the old delay and the old mask.
  mFadeCounter = kFadeLength;
  // Hold the next sample the old setting would have given, and fade it out.
  const float held = mpBuffer ? mpBuffer[ReadPosition()] : 0.0f;
  std::fill(mFadeOut, mFadeOut + kFadeLength, held);
  mDelay = n;
  if (n == 0) {
    mMask = 0;
    mWritePos = 0;
    mSilentSamples = 0;
    mFadeCounter = 0;
    FreeRing();
    mCapacity = 0;
    return;
  }
  const int64_t size = RingSize(n);
  // Settings that round to the same size reuse the memory: going from 40 to 60 stays at 64 floats
  // and allocates nothing.
  if (size != mCapacity) {
    FreeRing();
    try {
      mpBuffer = static_cast<float*>(
          MemAllocAligned(size_t(size) * sizeof(float), 32, "TDelayCompensationLine"));
    } catch (...) {
      // mDelay already carries the new setting here. Left that way, the test against mDelay at the
      // top would turn a second attempt away.
      mDelay = 0;
      mMask = 0;
      mCapacity = 0;
      mWritePos = 0;
      mSilentSamples = 0;
      mFadeCounter = 0;
      throw;
    }
    mCapacity = size;
    mMask = size - 1;
    mWritePos = 0;
  }
  // Marks the ring as holding only zeros, which the fill below makes true, so ProcessSilence can
  // skip it until audio arrives.
  mSilentSamples = int32_t(mCapacity);
  std::fill(mpBuffer, mpBuffer + mCapacity, 0.0f);
}

void TDelayCompensationLine::Reserve(int32_t n) {
  mReservedCapacity = n > 0 ? std::max(PowerOfTwoAtLeast(n), int64_t(kFadeLength)) : 0;
  // At least 1 is passed because a reserve alone also needs a ring. With neither a delay nor a
  // reserve the wanted size is 0.
  const int64_t wanted = mDelay > 0 || mReservedCapacity > 0 ? RingSize(std::max(mDelay, 1)) : 0;
  if (mCapacity == wanted) return;
  // Made again at the new size; the setting stays.
  const int32_t delay = mDelay;
  // With mDelay at 0, SetDelay sees the old setting as a change and builds the ring again. The
  // audio in the old ring is dropped.
  mDelay = 0;
  FreeRing();
  mCapacity = 0;
  mMask = 0;
  SetDelay(delay);
}

void TDelayCompensationLine::Free() {
  // Must come before Release: with a reserve still set, SetDelay would turn 0 into setting 1 and
  // keep the ring, and the destructor would leak it.
  mReservedCapacity = 0;
  if (mpBuffer) Release();
}

void TDelayCompensationLine::Clear() {
  if (!mpBuffer) return;
  mWritePos = 0;
  mSilentSamples = int32_t(mCapacity);
  std::fill(mpBuffer, mpBuffer + mCapacity, 0.0f);
}

void TDelayCompensationLine::Process(const float* input, float* output, int32_t frames) {
  if (!mpBuffer) {
    if (output != input) std::copy(input, input + frames, output);
    return;
  }
  mSilentSamples = 0;
  int64_t r = ReadPosition();
  int64_t w = mWritePos;
  int32_t i = 0;
  // While the fade runs, the output is the held sample alone, and the input enters the ring with
  // the opposite weight. At counter 32 the weights are 1 and 0, at counter 8 they are 0.25 and
  // 0.75. With a lag of 32 or more, the delayed signal later starts with that whole ramp.
  for (; mFadeCounter > 0 && i < frames; ++i) {
    const float fade = float(mFadeCounter) / float(kFadeLength);
    const float in = input[i];
    output[i] = fade * mFadeOut[kFadeLength - mFadeCounter];
    mpBuffer[w] = (1.0f - fade) * in;
    --mFadeCounter;
    r = (r + 1) & mMask;
    w = (w + 1) & mMask;
  }
  for (; i < frames; ++i) {
    // The input sample is stored in the ring before output[i] is written, because both may be the
    // same buffer.
    const float delayed = mpBuffer[r];
    mpBuffer[w] = input[i];
    output[i] = delayed;
    r = (r + 1) & mMask;
    w = (w + 1) & mMask;
  }
  mWritePos = int32_t(w);
}

void TDelayCompensationLine::ProcessSilence(float* buffer, int32_t frames) {
  // A ring of zeros can only give zeros, so neither loop has to run.
  if (!mpBuffer || mSilentSamples == mCapacity) {
    if (mpBuffer) mWritePos = int32_t((mWritePos + int64_t(frames)) & mMask);
    std::fill(buffer, buffer + frames, 0.0f);
    mFadeCounter = std::max(mFadeCounter - frames, 0);
    return;
  }
  // Raised after the test above, so the block that reaches the capacity still plays its tail. With
  // a capacity of 64 and blocks of 48 the count goes 48, then 64, and the third silent block takes
  // the short way.
  mSilentSamples = int32_t(std::min<int64_t>(int64_t(mSilentSamples) + frames, mCapacity));
  int64_t r = ReadPosition();
  int64_t w = mWritePos;
  int32_t i = 0;
  for (; mFadeCounter > 0 && i < frames; ++i) {
    const float fade = float(mFadeCounter) / float(kFadeLength);
    mpBuffer[w] = 0.0f;
    buffer[i] = fade * mFadeOut[kFadeLength - mFadeCounter];
    --mFadeCounter;
    r = (r + 1) & mMask;
    w = (w + 1) & mMask;
  }
  for (; i < frames; ++i) {
    buffer[i] = mpBuffer[r];
    mpBuffer[w] = 0.0f;
    r = (r + 1) & mMask;
    w = (w + 1) & mMask;
  }
  mWritePos = int32_t(w);
}

// ---- TStereoDelayCompensation

void TStereoDelayCompensation::SetDelay(int32_t samples) {
  mDelay = samples;
  if (samples <= 0) {
    mLeft.Release();
    mRight.Release();
    return;
  }
  // Covers both lines, so a failure on the right also releases a left line that was already set;
  // the two never stay at different delays.
  TScopeExit releaseOnFailure([&] {
    mDelay = 0;
    mLeft.Release();
    mRight.Release();
  });
  mLeft.SetDelay(samples + 1);
  mRight.SetDelay(samples + 1);
  releaseOnFailure.Dismiss();
}

bool TStereoDelayCompensation::ProcessDelayed(bool hasAudio, float* left, float* right,
                                              int32_t frames) {
  if (hasAudio) {
    mTailRemaining = mDelay;
    mLeft.Process(left, left, frames);
    mRight.Process(right, right, frames);
    return true;
  }
  // The answer is about this block, so it uses the count from before the subtraction. With a delay
  // of 100 and blocks of 64, the first two silent blocks return true (100 and 36 left) and the
  // third returns false.
  const int32_t remaining = mTailRemaining;
  mTailRemaining = std::max(remaining - frames, 0);
  mLeft.ProcessSilence(left, frames);
  mRight.ProcessSilence(right, frames);
  return remaining > 0;
}

void TStereoDelayCompensation::Clear() {
  mTailRemaining = 0;
  mLeft.Clear();
  mRight.Clear();
}

// ---- TCrossfadeDelayLine and TModulatedDelayLine

namespace {

// Sizes a ring to the smallest power of two not below the request (0 frees
// it); false when the request repeats the last one. A failed allocation
// leaves no ring before the exception goes on.
bool ResizeRing(TAlignedFloatArray& ring, int32_t& mask, int32_t& capacity, int32_t samples) {
  if (samples < 0) samples = 0;
  if (samples == capacity) return false;
  capacity = samples;
  const int32_t size = samples == 0 ? 0 : int32_t(PowerOfTwoAtLeast(samples));
  // Compares rounded sizes: a request of 120 after 100 keeps the 128 floats, yet still returns
  // true, so the callers clear the ring.
  if (size != ring.Size()) {
    TScopeExit forgetOnFailure([&] {
      capacity = 0;
      mask = 0;
    });
    ring.SetSize(size);
    forgetOnFailure.Dismiss();
  }
  mask = size > 0 ? size - 1 : 0;
  return true;
}

}  // namespace

void TCrossfadeDelayLine::SetCapacity(int32_t samples) {
  if (!ResizeRing(mBuffer, mMask, mCapacity, samples)) return;
  // A smaller ring may leave the old positions past its end. Masked for 64 floats, 200 becomes 8.
  mWritePos &= mMask;
  mFadeReadPos &= mMask;
  Clear();
}

void TCrossfadeDelayLine::Clear() {
  mBuffer.Fill(0.0f);
  mFadeCounter = 0;
  // -1 stands for no delay yet, so the next Read takes its delay over without fading from an old
  // one.
  mDelay = -1;
}

void TCrossfadeDelayLine::Process(const float* input, float* output, int32_t frames,
                                  int32_t delay) {
  if (mBuffer.IsEmpty()) {
    if (output != input) std::copy(input, input + frames, output);
    return;
  }
  float* ring = mBuffer.Data();
  int32_t i = 0;
  // Read takes the new delay on its first frame, and from then on only the fade counter keeps this
  // loop going. A change at the start of a 512-frame block spends 255 frames here and 257 in the
  // plain loop below.
  for (; (delay != mDelay || mFadeCounter > 0) && i < frames; ++i) {
    const float y = Read(delay);
    Write(input[i]);
    output[i] = y;
  }
  for (; i < frames; ++i) {
    // The mask also wraps negative positions: write position 3 with delay 10 gives -6, which
    // becomes 58 in a ring of 64.
    const float y = ring[(mWritePos - delay + 1) & mMask];
    ring[mWritePos] = input[i];
    mWritePos = (mWritePos + 1) & mMask;
    output[i] = y;
  }
}

// Clear also returns the write position to 0, so one left over from a larger ring can't point past
// a smaller one.
void TModulatedDelayLine::SetCapacity(int32_t samples) {
  if (ResizeRing(mBuffer, mMask, mCapacity, samples)) Clear();
}

void TModulatedDelayLine::Clear() {
  mBuffer.Fill(0.0f);
  mWritePos = 0;
}

}  // namespace velmora
