#pragma once

#include <cstdint>

#include "audio_io/AudioObject.h"
#include "audio_io/AudioTimeInfo.h"
#include "foundation/threads/AudioThreadLocal.h"
#include "foundation/threads/Command.h"

namespace velmora {

// The channels of one block: pair i has its left channel at index i of the
// left list and its right channel at index i of the right list. Samples are
// floats of the 16-bit range (full scale +-32768). A nonzero generation
// promises that a later list of the same generation holds the same
// pointers, so the engine may keep what it made of them; 0 promises nothing.
struct TAudioInputChannels {
  const float* const* mpChannels = nullptr;
  int32_t mCount = 0;
  uint64_t mGeneration = 0;
};

struct TAudioOutputChannels {
  float* const* mpChannels = nullptr;
  int32_t mCount = 0;
  uint64_t mGeneration = 0;
};

// The floating-point mode every block renders in: flush-to-zero (MXCSR bit
// 15) and, where the processor has it, denormals-are-zero (bit 6).
uint32_t AudioFloatingPointModeMask();

// Enters the audio floating-point mode; the result, the caller's MXCSR,
// goes back to the leave. Inside an entered scope of the same thread both
// leave the register alone. These fill the DSP library's flush-to-zero
// seam.
uint32_t EnterAudioFloatingPointMode();
void LeaveAudioFloatingPointMode(uint32_t saved);

// Set while a scope of this thread holds the mode; read inline, so that a
// player asked inside a held scope goes straight to its block.
extern constinit VELMORA_AUDIO_THREAD_LOCAL bool tAudioFloatingPointModeHeld;

// Holds the audio floating-point mode for a scope; the caller's MXCSR is
// back on every way out.
class TScopedAudioFloatingPointMode {
 public:
  TScopedAudioFloatingPointMode() : mSaved(EnterAudioFloatingPointMode()) {}
  ~TScopedAudioFloatingPointMode() { LeaveAudioFloatingPointMode(mSaved); }
  TScopedAudioFloatingPointMode(const TScopedAudioFloatingPointMode&) = delete;
  TScopedAudioFloatingPointMode& operator=(const TScopedAudioFloatingPointMode&) = delete;

 private:
  const uint32_t mSaved;
};

// What every engine offers the audio drivers: it is told its stereo pair
// counts, rate and largest block, and renders one block per Process call.
class TAudioPlayer : public TAudioObject {
 public:
  TAudioPlayer(int32_t sampleRate, int32_t blockSize);

  int32_t NumOutputs() const { return mNumOutputs; }
  int32_t NumInputs() const { return mNumInputs; }
  int32_t SampleRate() const { return mSampleRate; }
  int32_t BlockSize() const { return mBlockSize; }

  // Each does nothing when the value is unchanged, so drivers may call them
  // every block.
  void SetNumInputs(int32_t pairs);
  void SetNumOutputs(int32_t pairs);
  // Also sets the program-wide DSP rate factor.
  void SetSampleRate(int32_t rate);
  void SetBlockSize(int32_t frames);

  // The only way drivers render: one block in the audio floating-point mode;
  // the caller's mode is back afterwards, also when the block throws. The
  // lists may hold other counts than the player's own pairs; `info` may be
  // null (no transport given). Allocates and locks nothing.
  void Process(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
               const TAudioOutputChannels& outputsLeft, const TAudioOutputChannels& outputsRight,
               int32_t frames, TAudioTimeInfo* info) {
    if (tAudioFloatingPointModeHeld) [[likely]] {
      ProcessBlock(inputsLeft, inputsRight, outputsLeft, outputsRight, frames, info);
    } else {
      ProcessEnteringMode(inputsLeft, inputsRight, outputsLeft, outputsRight, frames, info);
    }
  }

  // Whether the player produces anything on the pair; drivers that move
  // pairs elsewhere transfer only active ones.
  virtual bool IsOutputPairActive(int32_t pair) = 0;
  // The pairs the last block left as the silence it cleared them to, bit n
  // for pair n (pairs from 64 on never count): nothing was rendered into
  // them, so drivers need not touch them again.
  virtual uint64_t SilentOutputPairs() { return 0; }

 protected:
  virtual void OnNumInputsChanged(int32_t pairs) = 0;
  virtual void OnNumOutputsChanged(int32_t pairs) = 0;
  virtual void OnSampleRateChanged(int32_t rate) = 0;
  virtual void OnBlockSizeChanged(int32_t frames) = 0;
  virtual void ProcessBlock(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                            const TAudioOutputChannels& outputsLeft, const TAudioOutputChannels& outputsRight,
                            int32_t frames, TAudioTimeInfo* info) = 0;

 private:
  void ProcessEnteringMode(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                           const TAudioOutputChannels& outputsLeft, const TAudioOutputChannels& outputsRight,
                           int32_t frames, TAudioTimeInfo* info);

  int32_t mNumOutputs = 0;
  int32_t mNumInputs = 0;
  int32_t mSampleRate;
  int32_t mBlockSize;
};

// Silence: stands in while no engine is installed.
class TVoidAudioPlayer : public TAudioPlayer {
 public:
  TVoidAudioPlayer() : TAudioPlayer(44100, 256) {}

  bool IsOutputPairActive(int32_t pair) override { return false; }
  uint64_t SilentOutputPairs() override { return ~uint64_t(0); }

 protected:
  void OnNumInputsChanged(int32_t pairs) override {}
  void OnNumOutputsChanged(int32_t pairs) override {}
  void OnSampleRateChanged(int32_t rate) override {}
  void OnBlockSizeChanged(int32_t frames) override {}
  void ProcessBlock(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                    const TAudioOutputChannels& outputsLeft, const TAudioOutputChannels& outputsRight,
                    int32_t frames, TAudioTimeInfo* info) override;
};

// Installs a player as the audio I/O's current one, run in the Audio role
// between two blocks. A stand-in void player is made by the sender, so that
// the audio thread allocates nothing, and is not told the driver's values.
class TSetAudioPlayerCommand : public TCommand {
 public:
  TSetAudioPlayerCommand(TAudioPlayer* player, bool isStandIn) : mpPlayer(player), mIsStandIn(isStandIn) {}
  void Execute() override;

 private:
  TPtr<TAudioPlayer> mpPlayer;
  bool mIsStandIn;
};

}  // namespace velmora
