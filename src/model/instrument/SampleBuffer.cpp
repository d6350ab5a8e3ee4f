/*
 * Allocates and frees a sample's float channels, and lets a slice read a stretch of them without a
 * copy. A master buffer owns one block per channel; an alias buffer only holds references to a
 * master and two markers, fixes its frame range once in its constructor and offsets the master's
 * pointers by the start frame. The two event types carry a buffer or a frame range together with
 * the sample.
 */
#include "model/instrument/SampleBuffer.h"

#include <algorithm>

#include "foundation/memory/Memory.h"
#include "foundation/memory/TouchPages.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

// One guard value before the first frame and two behind the last.
constexpr int kGuardBefore = 1;
// The total of both sides: 100 frames take 103 floats per channel.
constexpr int kGuardFrames = 3;

}  // namespace

TSample::TBuffer::~TBuffer() = default;

// ---- master buffer

TSample::TMasterBuffer::TMasterBuffer(int frames, int channels, int bitDepth, int sampleRate, TContent content)
    : mFrames(frames), mChannels(channels), mSampleRate(sampleRate), mBitDepth(bitDepth) {
  if (frames <= 0 || channels <= 0) {
    return;
  }
  // Widened to size_t before the product, since kMaxFrames floats need more bytes than an int can
  // count.
  const size_t bytes = (size_t(frames) + kGuardFrames) * sizeof(float);
  try {
    for (int channel = 0; channel < std::min(channels, 2); ++channel) {
      auto* pBlock = static_cast<float*>(MemAlloc("#SampleBuffer", bytes));
      // The stored pointer is the first frame, not the block's start, so FreeChannels has to step
      // back before freeing.
      mpChannels[channel] = pBlock + kGuardBefore;
      // Mapped in here with few faults, not one per page while written.
      AdviseHugePages(pBlock, bytes);
      PopulatePages(pBlock, bytes);
      if (content == TContent::kZeroed) {
        ZeroBytes(pBlock, bytes);
      } else {
        ZeroBytes(pBlock, kGuardBefore * sizeof(float));
        ZeroBytes(mpChannels[channel] + frames, (kGuardFrames - kGuardBefore) * sizeof(float));
      }
    }
  } catch (const TOutOfMemoryException&) {
    // If the second channel fails, the first goes too, so HasChannels covers both.
    FreeChannels();
  }
}

TSample::TMasterBuffer::~TMasterBuffer() { FreeChannels(); }

void TSample::TMasterBuffer::FreeChannels() {
  for (float*& pChannel : mpChannels) {
    if (pChannel) {
      MemFree(pChannel - kGuardBefore);
      pChannel = nullptr;
    }
  }
}

void TSample::TMasterBuffer::SetFormatModified(int bitDepth, int sampleRate) {
  mBitDepth.store(bitDepth, std::memory_order_relaxed);
  mSampleRate.store(sampleRate, std::memory_order_relaxed);
  mModified = true;
}

// ---- alias buffer

TSample::TAliasBuffer::TAliasBuffer(TBuffer* master, TSampleSliceMarker* startMarker, TSampleSliceMarker* endMarker)
    : mpMaster(master), mpStartMarker(startMarker), mpEndMarker(endMarker) {
  // Markers beyond the master's end (from a document, or left behind by a
  // shorter master) would point the slice outside the data.
  const unsigned int frames = unsigned(std::max(mpMaster->FrameCount(), 0));
  mStartFrame = int(std::min(mpStartMarker->Position(), frames));
  // An end marker before the start gives an empty slice: 500 and 300 become frames 500 to 500.
  mEndFrame = std::max(int(std::min(mpEndMarker->Position(), frames)), mStartFrame);
}

TSample::TAliasBuffer::~TAliasBuffer() = default;

int TSample::TAliasBuffer::FrameCount() const { return mEndFrame - mStartFrame; }

const float* TSample::TAliasBuffer::ChannelData(int channel) const {
  const float* pData = static_cast<const TBuffer&>(*mpMaster).ChannelData(channel);
  // A missing channel must stay null; adding the offset would make it look present.
  return pData ? pData + StartFrame() : nullptr;
}

float* TSample::TAliasBuffer::ChannelData(int channel) {
  float* pData = mpMaster->ChannelData(channel);
  return pData ? pData + StartFrame() : nullptr;
}

// ---- events

TSampleBufferChangedObservable::TSampleBufferChangedObservable(TSample::TBuffer* buffer, TSample* sample)
    : mpBuffer(buffer), mSample(sample) {}

TOverviewBufferChangedObservable::TOverviewBufferChangedObservable(const TRange<int>& frames, TSample* sample)
    : mFrames(frames), mSample(sample) {}

}  // namespace velmora
