/*
 * Holds the floating-point mode a block renders in, passes changed driver settings on to a
 * player's hooks, and provides the silent player and the command that swaps players. The first
 * scope a thread enters saves MXCSR and sets a thread-local flag; scopes nested inside it get a
 * sentinel back and leave the register alone. Enter and leave must therefore pair up in stack
 * order on one thread.
 */
#include "audio_io/AudioPlayer.h"

#include <xmmintrin.h>

#include <atomic>
#include <cstring>

#include "audio_io/AudioIO.h"
#include "audio_io/VectorLibrary.h"
#include "dsp/library/Ramps.h"
#include "foundation/threads/AudioThreadLocal.h"

namespace velmora {

namespace {

constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x40;

// Zero means not worked out yet; a finished mask always contains flush-to-zero, so it cannot be
// mistaken for that.
std::atomic<uint32_t> gModeMask{0};

// No register value (its upper half is reserved): "nothing to give back".
constexpr uint32_t kModeHeldOutside = 0xFFFFFFFFu;

}  // namespace

// The buffer operations hold the mode for themselves too; inside a block,
// re-reading the register for each of them cost a third of an empty block.
constinit VELMORA_AUDIO_THREAD_LOCAL bool tAudioFloatingPointModeHeld = false;

// Writing the register costs far more than reading it: inside a block the
// mode is set already and stays untouched.
[[gnu::hot]] uint32_t EnterAudioFloatingPointMode() {
  if (tAudioFloatingPointModeHeld) {
    return kModeHeldOutside;
  }
  const uint32_t saved = _mm_getcsr();
  const uint32_t mode = saved | AudioFloatingPointModeMask();
  if (mode != saved) {
    _mm_setcsr(mode);
  }
  tAudioFloatingPointModeHeld = true;
  return saved;
}

[[gnu::hot]] void LeaveAudioFloatingPointMode(uint32_t saved) {
  if (saved == kModeHeldOutside) {
    return;
  }
  tAudioFloatingPointModeHeld = false;
  // The whole register is compared, so exception flags raised by the block's arithmetic also cause
  // a write and the caller gets its own flags back.
  if (_mm_getcsr() != saved) {
    _mm_setcsr(saved);
  }
}

uint32_t AudioFloatingPointModeMask() {
  // Relaxed order is enough: threads racing here compute and store the same mask, 0x8040 with both
  // bits.
  uint32_t mask = gModeMask.load(std::memory_order_relaxed);
  if (mask == 0) {
    mask = kFlushToZero;
    if (VectorProcessorFeatures() & kVectorFeatureDenormalsAreZero) {
      mask |= kDenormalsAreZero;
    }
    gModeMask.store(mask, std::memory_order_relaxed);
  }
  return mask;
}

TAudioPlayer::TAudioPlayer(int32_t sampleRate, int32_t blockSize)
    : mSampleRate(sampleRate), mBlockSize(blockSize) {}

void TAudioPlayer::SetNumInputs(int32_t pairs) {
  if (pairs != mNumInputs) {
    // Stored before the hook runs, so a hook that asks NumInputs() gets the new count; the other
    // setters keep this order too.
    mNumInputs = pairs;
    OnNumInputsChanged(pairs);
  }
}

void TAudioPlayer::SetNumOutputs(int32_t pairs) {
  if (pairs != mNumOutputs) {
    mNumOutputs = pairs;
    OnNumOutputsChanged(pairs);
  }
}

void TAudioPlayer::SetSampleRate(int32_t rate) {
  if (rate != mSampleRate) {
    mSampleRate = rate;
    // Set ahead of the hook, which may recompute values that depend on the factor.
    SetDspSampleRateFactor(rate);
    OnSampleRateChanged(rate);
  }
}

void TAudioPlayer::SetBlockSize(int32_t frames) {
  if (frames != mBlockSize) {
    mBlockSize = frames;
    OnBlockSizeChanged(frames);
  }
}

void TAudioPlayer::ProcessEnteringMode(const TAudioInputChannels& inputsLeft,
                                       const TAudioInputChannels& inputsRight,
                                       const TAudioOutputChannels& outputsLeft,
                                       const TAudioOutputChannels& outputsRight, int32_t frames,
                                       TAudioTimeInfo* info) {
  TScopedAudioFloatingPointMode mode;
  ProcessBlock(inputsLeft, inputsRight, outputsLeft, outputsRight, frames, info);
}

void TVoidAudioPlayer::ProcessBlock(const TAudioInputChannels&, const TAudioInputChannels&,
                                    const TAudioOutputChannels& outputsLeft,
                                    const TAudioOutputChannels& outputsRight, int32_t frames, TAudioTimeInfo*) {
  // A negative count would become a huge size_t in the memset.
  if (frames <= 0) {
    return;
  }
  for (const TAudioOutputChannels* list : {&outputsLeft, &outputsRight}) {
    for (int32_t i = 0; i < list->mCount; ++i) {
      std::memset(list->mpChannels[i], 0, sizeof(float) * size_t(frames));
    }
  }
}

void TSetAudioPlayerCommand::Execute() {
  // Without an audio layer the command does nothing.
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->InstallPlayer(mpPlayer.Get(), !mIsStandIn);
  }
}

}  // namespace velmora
