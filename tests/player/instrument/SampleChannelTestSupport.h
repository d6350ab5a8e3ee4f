#pragma once

#include <functional>
#include <vector>

#include "dsp/resampler/Resampler.h"
#include "player/instrument/NoteColumnTestSupport.h"

namespace velmora {

namespace SampleChannelTest {

// A sample of the test's making: a master buffer, its properties and its
// slice markers, as a player sample answers them.
class TFakeChannelSample : public TReferenceCountable, public TPlayerChannelSample {
 public:
  // frames x channels at the rate; frame i of channel c holds value(i, c).
  TFakeChannelSample(int32_t frames, int32_t channels, int32_t rate,
                     const std::function<float(int32_t, int32_t)>& value);
  explicit TFakeChannelSample(TSample::TBuffer* buffer) : mpBuffer(buffer) {}
  void ReadProperties(TProperties& properties) const override { properties = mProperties; }
  TSample::TBuffer* Buffer() const override { return mpBuffer.Get(); }
  int32_t SliceCount() const override { return int32_t(mSlices.size()); }
  int64_t SliceFrame(int32_t slice) const override { return mSlices[size_t(slice)]; }

  TProperties mProperties;
  TPtr<TSample::TBuffer> mpBuffer;
  std::vector<int64_t> mSlices;
};

// Frame i holds i + 1 in every channel, so that positions show in values.
TPtr<TFakeChannelSample> CountingSample(int32_t frames, int32_t channels = 1,
                                        int32_t rate = 44100);

// The note-column fixture whose instrument 0 plays samples with data
// through the shared resampler into two output buffers.
class SampleChannelFixture : public NoteColumnTest::NoteColumnFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Instrument 0 without samples.
  void ClearSamples();
  // Adds the sample with a keyzone over every note; its index.
  int32_t AddSample(TFakeChannelSample* sample);
  // Instrument 0 with one looped mono tone with noise (24000 frames at
  // 48 kHz, so that every filter and history holds something) through
  // modulation set 0, whose bank-3 filter of the type runs at cutoff and
  // resonance 100; the change reaches the Audio role before it returns.
  void UseFilteredTone(int32_t filterType, bool oversample = false,
                       TAudioTypes::TSampleInterpolationMode interpolation =
                           TAudioTypes::TSampleInterpolationMode::kCubic);
  // Engine rate and timing: ticks per line 12, the lines per beat and tempo.
  void SetTiming(int32_t rate, int32_t linesPerBeat, float bpm);
  // Plays a note on the direct column (volume 1, centred).
  void Play(int32_t note, int32_t offset = -1, bool reverse = false);
  // The channel the last note started (channel 0 before any).
  TPlayerSampleChannel& Voice();
  // Plays a sample of 4000 frames whose loop (of the mode, over frames
  // kLoopStart..kLoopEnd) its note-off releases, at unit step, for 2500
  // frames: forwards into the loop and back from its end.
  static constexpr int32_t kLoopStart = 1000;
  static constexpr int32_t kLoopEnd = 2000;
  void PlayReleasingLoop(int32_t loopMode);
  // Renders the direct column over frames into mLeft and mRight (cleared
  // first); whether it produced audio.
  bool RenderVoices(int32_t frames) { return RenderColumn(Direct(), frames); }
  // The same for any column.
  bool RenderColumn(TPlayerNoteColumn& column, int32_t frames);
  // Renders in blocks until the voice is free; the frames rendered, or -1
  // after `limit` frames.
  int64_t RenderUntilFree(int64_t limit, int32_t block = 64);

  TPtr<TResampler> mpResampler;
  // Every sample added, alive until the fixture ends.
  std::vector<TPtr<TFakeChannelSample>> mSamples;
  TPlayerSampleChannel* mpVoice = nullptr;
  std::vector<float> mLeft, mRight, mScratchLeft, mScratchRight;
};

}  // namespace SampleChannelTest

}  // namespace velmora
