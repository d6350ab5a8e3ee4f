#pragma once

#include <cstdint>

#include "foundation/memory/Array.h"

namespace velmora {

// Power-of-two ring delay lines. A line with delay setting n reads, before
// it writes the current sample, at write position - n + 1: its output lags
// its input by n - 1 samples, so users that want a lag of L set L + 1.
// Settings beyond the ring size wrap modulo the ring size.

using TAlignedFloatArray = TArray<float, TAlignedAllocator<float, 32>>;

// A mono line for latency compensation: fades over 32 samples when its
// delay changes and spends nothing on long silent stretches.
class TDelayCompensationLine {
 public:
  static constexpr int32_t kFadeLength = 32;

  TDelayCompensationLine() = default;
  ~TDelayCompensationLine() { Free(); }
  TDelayCompensationLine(const TDelayCompensationLine&) = delete;
  TDelayCompensationLine& operator=(const TDelayCompensationLine&) = delete;

  // n = 0 (or below) releases the ring. A failed ring allocation leaves the
  // line without a ring and with setting 0 before TOutOfMemoryException
  // goes on, so that a retry allocates again.
  void SetDelay(int32_t n);
  void Release() { SetDelay(0); }
  // A lag of n samples (the setting n + 1); n <= 0 releases the ring.
  void SetLag(int32_t n) { SetDelay(n > 0 ? n + 1 : 0); }
  // 0 while released.
  int32_t Lag() const { return mDelay > 0 ? mDelay - 1 : 0; }
  // Keeps a ring for settings up to n from now on, so that later settings
  // within it change no memory; 0 then keeps the ring at setting 1.
  // Allocates; not for the audio thread.
  void Reserve(int32_t n);
  // Releases only when a ring exists (destructor path).
  void Free();
  // Zeroes the ring and restarts the write position; a running fade goes
  // on.
  void Clear();

  // Delays one block; input and output may be the same buffer. Without a
  // ring the block passes unchanged.
  void Process(const float* input, float* output, int32_t frames);
  // For a block whose input is silent: writes the delayed tail.
  void ProcessSilence(float* buffer, int32_t frames);

  bool HasRing() const { return mpBuffer != nullptr; }
  int32_t Delay() const { return mDelay; }
  int64_t Capacity() const { return mCapacity; }

 private:
  void FreeRing();
  // The ring a setting n >= 1 needs, the reserve included.
  int64_t RingSize(int32_t n) const;
  int64_t ReadPosition() const { return (mWritePos - int64_t(mDelay) + 1) & mMask; }

  int64_t mMask = 0;
  int32_t mDelay = 0;
  float* mpBuffer = nullptr;
  int64_t mCapacity = 0;
  int64_t mReservedCapacity = 0;
  int32_t mWritePos = 0;
  // Silent samples written since the last audio, capped at the capacity:
  // at the capacity the ring holds only zeros.
  int32_t mSilentSamples = 0;
  float mFadeOut[kFadeLength] = {};
  int32_t mFadeCounter = 0;
};

// Left and right compensation lines that also tell whether a block still
// carries delayed audio after the input fell silent.
class TStereoDelayCompensation {
 public:
  // samples > 0 sets both lines to samples + 1; otherwise releases them.
  // When a ring can't be had both lines are released and the delay is 0
  // before TOutOfMemoryException goes on.
  void SetDelay(int32_t samples);
  int32_t Delay() const { return mDelay; }

  // Processes both buffers in place. Returns whether the block carries
  // audio: the caller's flag without a delay, otherwise true for audio and
  // for silent blocks that still flush delayed audio. Inline for the lines
  // without a delay that every track and chain passes each block.
  bool Process(bool hasAudio, float* left, float* right, int32_t frames) {
    return mDelay < 1 ? hasAudio : ProcessDelayed(hasAudio, left, right, frames);
  }
  void Clear();

 private:
  bool ProcessDelayed(bool hasAudio, float* left, float* right, int32_t frames);

  // First: a line without delay is asked for nothing else.
  int32_t mDelay = 0;
  int32_t mTailRemaining = 0;

 public:
  TDelayCompensationLine mLeft;
  TDelayCompensationLine mRight;
};

// A mono line whose delay is given per block, or per frame by owners that
// read and write it themselves; a change crossfades from the old delay to
// the new one over 255 samples.
class TCrossfadeDelayLine {
 public:
  static constexpr int32_t kFadeLength = 255;

  // One frame, on a line with a ring: Read gives the sample written
  // delay - 1 frames before this frame's Write (a delay of 1 reads the slot
  // Write is about to fill).
  float Read(int32_t delay) {
    const float* ring = mBuffer.Data();
    if (delay != mDelay) {
      // After a clear the new delay starts at once.
      if (mDelay != -1) {
        mFadeCounter = kFadeLength;
        mFadeReadPos = (mWritePos - mDelay + 1) & mMask;
      }
      mDelay = delay;
    }
    float y = ring[(mWritePos - delay + 1) & mMask];
    if (const int32_t f = mFadeCounter; f > 0) {
      const float old = ring[mFadeReadPos];
      mFadeReadPos = (mFadeReadPos + 1) & mMask;
      mFadeCounter = f - 1;
      const float weight = float(f) / 256.0f;
      y = weight * old + (1.0f - weight) * y;
    }
    return y;
  }
  void Write(float sample) {
    mBuffer.Data()[mWritePos] = sample;
    mWritePos = (mWritePos + 1) & mMask;
  }

  // Sizes the ring to the smallest power of two not below the request and
  // clears it; the same request again does nothing. A failed allocation
  // leaves the line without a ring before TOutOfMemoryException goes on.
  void SetCapacity(int32_t samples);
  // Zeroes the ring; the next delay starts without a crossfade.
  void Clear();
  // Without a ring the block passes unchanged.
  void Process(const float* input, float* output, int32_t frames, int32_t delay);

  int32_t RingSize() const { return mBuffer.Size(); }
  // The capacity asked for last.
  int32_t Capacity() const { return mCapacity; }

 private:
  int32_t mMask = 0;
  int32_t mCapacity = 0;
  TAlignedFloatArray mBuffer;
  int32_t mWritePos = 0;
  int32_t mFadeReadPos = 0;
  int32_t mFadeCounter = 0;
  int32_t mDelay = -1;
};

// A plain ring that its owners write one sample per frame at mWritePos
// (advanced through mMask) and read behind at fractional positions with
// their own interpolation.
class TModulatedDelayLine {
 public:
  // As TCrossfadeDelayLine::SetCapacity; 0 frees the ring.
  void SetCapacity(int32_t samples);
  // Zeroes the ring and the write position.
  void Clear();

  // The 4-point Hermite (Catmull-Rom) read delay samples behind the write
  // position, in doubles.
  double ReadHermite(double delay) const { return Cursor().ReadHermite(delay); }
  void Write(float sample) {
    mBuffer.Data()[mWritePos] = sample;
    mWritePos = (mWritePos + 1) & mMask;
  }

  // The ring as a block's loop uses it: its place and size held locally,
  // the write position handed back with Store.
  struct TCursor {
    float* mpBuffer;
    int32_t mMask;
    double mSize;
    int32_t mWritePos;

    double ReadHermite(double delay) const {
      double position = double(mWritePos) - delay;
      if (position < 0.0) {
        position += mSize;
      }
      const int32_t whole = int32_t(position);
      const double t = position - double(whole);
      const int32_t i = whole & mMask;
      const double xm1 = mpBuffer[(i - 1) & mMask];
      const double x0 = mpBuffer[i];
      const double x1 = mpBuffer[(i + 1) & mMask];
      const double x2 = mpBuffer[(i + 2) & mMask];
      return ((((x0 - x1) * 1.5 + (x2 - xm1) * 0.5) * t + (xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2)) *
                  t +
              (x1 - xm1) * 0.5) *
                 t +
             x0;
    }
    void Write(float sample) {
      mpBuffer[mWritePos] = sample;
      mWritePos = (mWritePos + 1) & mMask;
    }
  };
  TCursor Cursor() const {
    return {const_cast<float*>(mBuffer.Data()), mMask, double(mBuffer.Size()), mWritePos};
  }
  void Store(const TCursor& cursor) { mWritePos = cursor.mWritePos; }

  int32_t mMask = 0;
  int32_t mCapacity = 0;
  TAlignedFloatArray mBuffer;
  int32_t mWritePos = 0;
};

}  // namespace velmora
