// An EQ 10 in the sine instrument's sample effects, as a user sets it up:
// one band moved onto the note's pitch and raised; the host's chunk brings
// the device back and the note sounds louder by the band's gain.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using namespace vst;

namespace {

// Measures how much a restored equalizer band lifts the note, by comparing the tone's power in a
// render without effects and in one from an instance filled by chunk. A third instance exists just
// to be configured and saved, and is closed before the restored one is made. Each render ends by
// closing its instance, so the restored device is looked up and checked first.
TIntPtr Eq10Dispatch(TEffect* effect, int32_t opcode, int32_t index = 0, TIntPtr value = 0,
                     void* ptr = nullptr, float opt = 0.0f) {
  return effect->mDispatcher(effect, opcode, index, value, ptr, opt);
}

// Callers open the instance context before calling this. The instrument is dereferenced without a
// check, so it must be attached already.
TVelmoraInstrument& Eq10Instrument(TEffect* effect) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  return *static_cast<TPlexaPluginDocument*>(shell->Document())->AttachedInstrument();
}

// The EQ 10 in the instrument's first sample chain, or null.
TEq10Device* ChainEq10(TEffect* effect) {
  TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
  TSampleFilterDeviceChain* pChain = Eq10Instrument(effect).SampleGenerator().SampleDeviceChain(0);
  // Finds the first EQ 10 by type, not by position, so other devices ahead of it in the chain do
  // not matter.
  for (int i = 0; pChain && i < pChain->DeviceCount(); ++i) {
    if (auto* pEq = dynamic_cast<TEq10Device*>(pChain->Device(i))) return pEq;
  }
  return nullptr;
}

// Note 69 for a second at 44.1 kHz, the left channel; then the instance
// closes.
std::vector<float> RenderNoteAndClose(TEffect* effect) {
  Eq10Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
  Eq10Dispatch(effect, kEffSetBlockSize, 0, 512);
  // Switched on after the rate and block size are known; the measurement at the end relies on the
  // same 44100.
  Eq10Dispatch(effect, kEffMainsChanged, 0, 1);
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  // Queued ahead of the first block, so the note is there from the start of the recording.
  Eq10Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
  std::vector<float> left;
  // Runs to the end of the block that passes 44100, giving 44544 samples in both renders and so
  // the same span to measure.
  while (left.size() < 44100) {
    PluginHost::TBlock block(512);
    block.Process(effect, 512);
    left.insert(left.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
  }
  Eq10Dispatch(effect, kEffClose);
  return left;
}

}  // namespace

TEST(PlexaEq10Test, AnEq10RestoredFromTheChunkRaisesTheNoteByItsBandGain) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const std::filesystem::path folder = VelmoraTest::MakeTempFolder("eq10-chunk");
  const std::string sine = (folder / "Sine440.wav").string();
  ASSERT_TRUE(PlexaSine::WriteSineWav(sine));

  TEffect* plain = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, plain);
  PlexaSine::LoadSineInstrument(plain, sine);
  // Baseline for the gain: the same note and sample with no device chain added.
  const std::vector<float> without = RenderNoteAndClose(plain);

  TEffect* original = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, original);
  PlexaSine::LoadSineInstrument(original, sine);
  {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(original)->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    TInstrumentSampleGenerator& generator = Eq10Instrument(original).SampleGenerator();
    generator.InsertDeviceChain(0);
    // Points the first sample at chain 0, which must exist by now; the equalizer is heard through
    // this routing.
    generator.Sample(0)->DeviceChainIndex().SetValue(0);
    TPtr<TEq10Device> pEq(new TEq10Device());
    // The fourth band's peak moved onto the note and raised by 6 dB.
    ASSERT_TRUE(pEq->Frequency(3)->SetValueFromText(TString(u"440 Hz")));
    // Bands count from 0 here and from 1 in the display name, so index 3 shows up as "Gain 4"
    // below.
    ASSERT_TRUE(pEq->Gain(3)->SetValueFromText(TString(u"6")));
    // The chain holds on to the device once the local pointer is gone, so it is still there when
    // the chunk is taken.
    generator.SampleDeviceChain(0)->AppendDevice(pEq.Get());
  }
  void* data = nullptr;
  const TIntPtr size = Eq10Dispatch(original, kEffGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  // A private copy, since the plugin's buffer cannot be relied on after the close that follows.
  std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
  Eq10Dispatch(original, kEffClose);

  TEffect* restored = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, restored);
  // This instance starts without the sine instrument, so both the sample and the equalizer
  // settings have to arrive with the chunk.
  Eq10Dispatch(restored, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data());
  const TEq10Device* pRestoredEq = ChainEq10(restored);
  ASSERT_NE(nullptr, pRestoredEq);
  // The gain's name carries its band's frequency, so this one check shows that the frequency was
  // restored too.
  EXPECT_EQ("Gain 4 (440 Hz)", VelmoraTest::Utf8(pRestoredEq->Gain(3)->DisplayName()));
  const std::vector<float> with = RenderNoteAndClose(restored);

  // Power is taken at the note's frequency alone, where the band's peak sits; the band's effect
  // elsewhere does not enter the result.
  const double before = PlexaSine::TonePower(without, PlexaSine::kFrequency, 44100.0);
  const double after = PlexaSine::TonePower(with, PlexaSine::kFrequency, 44100.0);
  // Stops here on a silent baseline, which would otherwise be the divisor below.
  ASSERT_GT(before, 0.0);
  // A power ratio turns into decibels with a factor of 10: 6 dB is a ratio of about 3.98, and the
  // 0.1 dB tolerance admits roughly 3.89 to 4.07. Dividing the two renders also cancels the note's
  // own level.
  EXPECT_NEAR(6.0, 10.0 * std::log10(after / before), 0.1);
}

}  // namespace velmora
