/*
 * Builds synthetic samples with known contents and plays them through a note column, so that tests
 * can check rendered voices against the source frames. SetUp fixes the timing and makes the
 * resampler; a test then adds a sample, starts a note with Play and renders blocks into the left
 * and right buffers. Play also records which channel took the note, and Voice and RenderUntilFree
 * rely on that record. Each render replaces the previous block's output.
 */
#include "player/instrument/SampleChannelTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/DocumentTestSupport.h"
#include "model/instrument/SampleModulationDevices.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace SampleChannelTest {

TFakeChannelSample::TFakeChannelSample(int32_t frames, int32_t channels, int32_t rate,
                                       const std::function<float(int32_t, int32_t)>& value)
    : mpBuffer(new TSample::TMasterBuffer(frames, channels, 32, rate)) {
  for (int32_t c = 0; c < channels; ++c) {
    float* data = mpBuffer->ChannelData(c);
    for (int32_t i = 0; i < frames; ++i) data[i] = value(i, c);
  }
}

// Starting at 1 sets frame 0 apart from the zeros of a cleared output buffer.
TPtr<TFakeChannelSample> CountingSample(int32_t frames, int32_t channels, int32_t rate) {
  return new TFakeChannelSample(frames, channels, rate,
                                [](int32_t i, int32_t) { return float(i + 1); });
}

void SampleChannelFixture::SetUp() {
  NoteColumnFixture::SetUp();
  SetTiming(48000, 4, 120.0f);
  mpResampler = new TResampler();
}

void SampleChannelFixture::TearDown() {
  Direct().Reset();
  NoteColumnFixture::TearDown();
}

// mSamples is left alone, so a sample removed here stays alive for a voice that may still refer to
// it.
void SampleChannelFixture::ClearSamples() {
  mInstruments[0]->RemoveAllSamples();
  mInstruments[0]->mChannelSamples.clear();
}

// The sample must be on the heap, since mSamples takes a counted reference to it.
int32_t SampleChannelFixture::AddSample(TFakeChannelSample* sample) {
  NoteColumnTest::TTestInstrument& instrument = *mInstruments[0];
  NoteColumnTest::TTestSample setup;
  setup.mNewNoteAction = 2;
  const int32_t index = instrument.AddSample(setup);
  // Past the instrument's effect chain: the voices sound in the column's
  // outputs, with no chain to render after them.
  instrument.Samples().Sample(index)->DeviceChainIndex().SetValue(-1);
  // The two lists run in parallel: the instrument's sample at an index plays the data in the same
  // slot here.
  instrument.mChannelSamples.resize(size_t(index) + 1);
  instrument.mChannelSamples[size_t(index)] = sample;
  mSamples.push_back(sample);
  return index;
}

void SampleChannelFixture::UseFilteredTone(int32_t filterType, bool oversample,
                                           TAudioTypes::TSampleInterpolationMode interpolation) {
  ClearSamples();
  TPtr<TFakeChannelSample> sample = new TFakeChannelSample(24000, 1, 48000, [](int32_t i, int32_t) {
    // In the engine's +-32768 scale: its release and filter tail sound.
    return 20000.0f * (0.5f * float(std::sin(0.05 * i)) + float((i * 7919) % 2001 - 1000) / 4000.0f);
  });
  sample->mProperties.mLoopMode = 1;
  sample->mProperties.mLoopEnd = 24000;
  sample->mProperties.mModulationSetIndex = 0;
  sample->mProperties.mOversample = oversample;
  sample->mProperties.mInterpolationMode = int32_t(interpolation);
  AddSample(sample.Get());
  TSampleModulationSet& set = *mInstruments[0]->Samples().ModulationSet(0);
  set.FilterBankVersionObservable().SetValue(3);
  set.FilterTypeObservable().SetValue(filterType);
  set.MixerDevice()->mpCutoff->SetValue(100.0f);
  set.MixerDevice()->mpResonance->SetValue(100.0f);
  Settle();
}

void SampleChannelFixture::SetTiming(int32_t rate, int32_t linesPerBeat, float bpm) {
  mpEngine->SetSampleRate(rate);
  mpEngine->ApplySampleRate(rate);
  mpEngine->TickTimeCounter().Setup(true, 12, linesPerBeat, bpm, bpm, false, rate, nullptr,
                                    nullptr);
}

// Finds the voice by comparing each channel's start count before and after the note. If several
// channels started, the highest index wins; if none did, mpVoice keeps its earlier value.
void SampleChannelFixture::Play(int32_t note, int32_t offset, bool reverse) {
  int32_t starts[TPlayerNoteColumn::kChannels];
  for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) starts[i] = Direct().Channel(i).mStarts;
  Direct().NoteOn(note, 0, 1.0f, 255, 0.5f, 255, offset, false, reverse, -1, false);
  for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
    if (Direct().Channel(i).mStarts != starts[i]) mpVoice = &Direct().Channel(i);
  }
}

TPlayerSampleChannel& SampleChannelFixture::Voice() {
  return mpVoice ? *mpVoice : Direct().Channel(0);
}

void SampleChannelFixture::PlayReleasingLoop(int32_t loopMode) {
  // Matches the default rate of CountingSample, which the unit step depends on, and replaces the
  // rate from SetUp.
  SetTiming(44100, 4, 120.0f);
  TPtr<TFakeChannelSample> sample = CountingSample(4000);
  sample->mProperties.mLoopMode = loopMode;
  sample->mProperties.mLoopRelease = true;
  sample->mProperties.mLoopStart = kLoopStart;
  sample->mProperties.mLoopEnd = kLoopEnd;
  AddSample(sample.Get());
  Play(48);
  RenderVoices(2500);
}

bool SampleChannelFixture::RenderColumn(TPlayerNoteColumn& column, int32_t frames) {
  mLeft.assign(size_t(frames), 0.0f);
  mRight.assign(size_t(frames), 0.0f);
  mScratchLeft.assign(4 * size_t(frames), 0.0f);
  mScratchRight.assign(4 * size_t(frames), 0.0f);
  return column.Render(mpResampler.Get(), mLeft.data(), mRight.data(), frames, mScratchLeft.data(),
                       mScratchRight.data());
}

// The voice is checked only between blocks, so the result is a multiple of the block size or the
// limit itself. With limit 100 and block 64, two blocks (128 frames) are rendered, and a voice
// freed in the second gives 100. The block must be positive for the loop to advance.
int64_t SampleChannelFixture::RenderUntilFree(int64_t limit, int32_t block) {
  TPlayerSampleChannel& voice = Voice();
  for (int64_t done = 0; done < limit; done += block) {
    if (voice.IsFree()) return done;
    RenderVoices(block);
  }
  return voice.IsFree() ? limit : -1;
}

}  // namespace SampleChannelTest

}  // namespace velmora
