#pragma once

#include <atomic>

#include "model/instrument/Sample.h"
#include "model/instrument/SampleSliceMarker.h"

namespace velmora {

// The data of a sample: float channels of the engine's range, shared by
// counting with the player and the events that announce it. The last
// reference dropped outside the GUI role hands the buffer to the GUI role
// to die there.
class TSample::TBuffer : public TReferenceCountable {
 public:
  ~TBuffer() override;

  virtual bool IsAlias() const = 0;
  virtual const float* ChannelData(int channel) const = 0;
  virtual float* ChannelData(int channel) = 0;
  const float* LeftData() const { return ChannelData(0); }
  float* LeftData() { return ChannelData(0); }
  const float* RightData() const { return ChannelData(1); }
  float* RightData() { return ChannelData(1); }
  virtual int FrameCount() const = 0;
  virtual int ChannelCount() const = 0;
  // Bits per sample of the data's origin.
  virtual int BitDepth() const = 0;
  // The sample rate relative to 44100 Hz.
  float RateFactor() const { return float(SampleRate()) * (1.0f / 44100.0f); }
  virtual int SampleRate() const = 0;
  // The data differs from the file it was last loaded from or written to.
  virtual bool IsModified() const = 0;
  virtual void SetFormatModified(int bitDepth, int sampleRate) = 0;
  virtual void ClearModified() = 0;
};

// Up to two channels of frames, each block with one guard value before its
// first frame and two behind its last.
class TSample::TMasterBuffer : public TSample::TBuffer {
 public:
  // What the frames of new channels hold. Unwritten leaves them as the
  // memory had them, for a writer that fills or clears every frame; the
  // guard values are zero either way.
  enum class TContent { kZeroed, kUnwritten };

  TMasterBuffer() = default;
  // Channels when frames and channels are above 0; a failed allocation
  // leaves no channel (HasChannels answers false).
  TMasterBuffer(int frames, int channels, int bitDepth, int sampleRate,
                TContent content = TContent::kZeroed);
  ~TMasterBuffer() override;

  bool HasChannels() const { return mpChannels[0] != nullptr; }

  bool IsAlias() const override { return false; }
  const float* ChannelData(int channel) const override { return mpChannels[channel]; }
  float* ChannelData(int channel) override { return mpChannels[channel]; }
  int FrameCount() const override { return mFrames; }
  int ChannelCount() const override { return mChannels; }
  int BitDepth() const override { return mBitDepth.load(std::memory_order_relaxed); }
  int SampleRate() const override { return mSampleRate.load(std::memory_order_relaxed); }
  bool IsModified() const override { return mModified; }
  void SetFormatModified(int bitDepth, int sampleRate) override;
  void ClearModified() override { mModified = false; }

 private:
  void FreeChannels();

  float* mpChannels[2] = {nullptr, nullptr};
  int mFrames = 0;
  int mChannels = 0;
  // Edits set the format while the audio thread reads the rate of a
  // starting note.
  std::atomic<int> mSampleRate{0};
  std::atomic<int> mBitDepth{0};
  bool mModified = false;
};

// The frames of a master buffer between two slice markers, clamped into
// the master's frames. Master, markers and the markers' positions stay
// those it was made with: a slice that follows another master, end marker
// or a moved marker gets a new buffer, so that the player's buffer never
// changes under it (the GUI moves markers while the audio thread reads).
class TSample::TAliasBuffer : public TSample::TBuffer {
 public:
  TAliasBuffer(TBuffer* master, TSampleSliceMarker* startMarker, TSampleSliceMarker* endMarker);
  ~TAliasBuffer() override;

  TBuffer* Master() const { return mpMaster.Get(); }
  TSampleSliceMarker* StartMarker() const { return mpStartMarker.Get(); }
  TSampleSliceMarker* EndMarker() const { return mpEndMarker.Get(); }

  bool IsAlias() const override { return true; }
  const float* ChannelData(int channel) const override;
  float* ChannelData(int channel) override;
  int FrameCount() const override;
  int ChannelCount() const override { return mpMaster->ChannelCount(); }
  int BitDepth() const override { return mpMaster->BitDepth(); }
  int SampleRate() const override { return mpMaster->SampleRate(); }
  bool IsModified() const override { return false; }
  void SetFormatModified(int, int) override {}
  void ClearModified() override {}

  // The first frame of the slice in the master, at most its frame count.
  int StartFrame() const { return mStartFrame; }

 private:
  TPtr<TBuffer> mpMaster;
  TPtr<TSampleSliceMarker> mpStartMarker;
  TPtr<TSampleSliceMarker> mpEndMarker;
  int mStartFrame = 0;
  int mEndFrame = 0;
};

// The one-shot event of a new buffer: the buffer and its sample.
class TSampleBufferChangedObservable : public TObservableOneShotBang {
 public:
  TSampleBufferChangedObservable(TSample::TBuffer* buffer, TSample* sample);
  TSample::TBuffer* Buffer() const { return mpBuffer.Get(); }
  TSample* Sample() const { return mSample.Get(); }

 private:
  TPtr<TSample::TBuffer> mpBuffer;
  TWeakPtr<TSample> mSample;
};

// The one-shot event of a changed overview: the frames {first, last} and
// the sample.
class TOverviewBufferChangedObservable : public TObservableOneShotBang {
 public:
  TOverviewBufferChangedObservable(const TRange<int>& frames, TSample* sample);
  const TRange<int>& Frames() const { return mFrames; }
  TSample* Sample() const { return mSample.Get(); }

 private:
  TRange<int> mFrames;
  TWeakPtr<TSample> mSample;
};

}  // namespace velmora
