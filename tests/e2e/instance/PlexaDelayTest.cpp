// A Delay in the sine instrument's sample effects, as a user sets it up:
// 100 ms, dry muted, no feedback; the host's chunk brings the device back
// and the note comes out once, 4409 frames (a delay of 4410) late.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/time_dynamics/DelayDevice.h"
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

// Renders the same note from two instances, one without effects and one restored from the chunk of
// a third that holds the delay, and checks that the second render is the first one shifted. The
// chunk is the sole link between the configured instance and the restored one. Rendering also
// closes the instance, so device lookups and chunk reads have to come before it.
TIntPtr DelayDispatch(TEffect* effect, int32_t opcode, int32_t index = 0, TIntPtr value = 0,
                      void* ptr = nullptr, float opt = 0.0f) {
  return effect->mDispatcher(effect, opcode, index, value, ptr, opt);
}

// Opens no instance context itself; both callers hold one around the call. It dereferences the
// attached instrument unchecked, so an instrument must already be loaded or restored.
TVelmoraInstrument& DelayInstrument(TEffect* effect) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  return *static_cast<TPlexaPluginDocument*>(shell->Document())->AttachedInstrument();
}

// The Delay in the instrument's first sample chain, or null.
TDelayDevice* ChainDelay(TEffect* effect) {
  TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
  TSampleFilterDeviceChain* pChain = DelayInstrument(effect).SampleGenerator().SampleDeviceChain(0);
  // A null chain ends the loop at once, and devices of other types in the chain are passed over.
  for (int i = 0; pChain && i < pChain->DeviceCount(); ++i) {
    if (auto* pDelay = dynamic_cast<TDelayDevice*>(pChain->Device(i))) return pDelay;
  }
  return nullptr;
}

// Note 69 for a second at 44.1 kHz, both channels; then the instance
// closes.
std::vector<std::vector<float>> RenderDelayedNoteAndClose(TEffect* effect) {
  DelayDispatch(effect, kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
  DelayDispatch(effect, kEffSetBlockSize, 0, 512);
  DelayDispatch(effect, kEffMainsChanged, 0, 1);
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  DelayDispatch(effect, kEffProcessEvents, 0, 0, note.List());
  std::vector<std::vector<float>> channels(2);
  // Stops at the first whole block past one second: 87 blocks, 44544 samples for each channel.
  while (channels[0].size() < 44100) {
    PluginHost::TBlock block(512);
    block.Process(effect, 512);
    for (int c = 0; c < 2; ++c) {
      channels[c].insert(channels[c].end(), block.mOutputs[c].begin(), block.mOutputs[c].end());
    }
  }
  // Pointers into the instance, such as the one from ChainDelay, are dead from here on.
  DelayDispatch(effect, kEffClose);
  return channels;
}

}  // namespace

TEST(PlexaDelayTest, ADelayRestoredFromTheChunkPlaysTheNoteOneDelayLessAFrameLater) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const std::filesystem::path folder = VelmoraTest::MakeTempFolder("delay-chunk");
  const std::string sine = (folder / "Sine440.wav").string();
  ASSERT_TRUE(PlexaSine::WriteSineWav(sine));

  TEffect* plain = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, plain);
  PlexaSine::LoadSineInstrument(plain, sine);
  // The reference render: no device chain is added here, so it gives the undelayed samples that
  // the restored instance has to reproduce.
  const std::vector<std::vector<float>> dry = RenderDelayedNoteAndClose(plain);

  TEffect* original = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, original);
  PlexaSine::LoadSineInstrument(original, sine);
  {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(original)->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    TInstrumentSampleGenerator& generator = DelayInstrument(original).SampleGenerator();
    generator.InsertDeviceChain(0);
    // Sends the first sample into the new chain; otherwise the delay would sit there unused.
    generator.Sample(0)->DeviceChainIndex().SetValue(0);
    TPtr<TDelayDevice> pDelay(new TDelayDevice());
    ASSERT_TRUE(pDelay->mpLDelay->SetValueFromText(TString(u"100 ms")));
    // Entered without a unit, and it has to mean milliseconds too: the right channel is held to
    // the same lateness as the left below.
    ASSERT_TRUE(pDelay->mpRDelay->SetValueFromText(TString(u"100")));
    // Feedback would add repeats further on, and the output would no longer be a single shifted
    // copy of the note.
    ASSERT_TRUE(pDelay->mpLFeedback->SetValueFromText(TString(u"0")));
    ASSERT_TRUE(pDelay->mpRFeedback->SetValueFromText(TString(u"0")));
    // With the dry signal let through, the note would already sound in the stretch that must be
    // silent.
    ASSERT_TRUE(pDelay->mpMuteDrySignal->SetValueFromText(TString(u"On")));
    generator.SampleDeviceChain(0)->AppendDevice(pDelay.Get());
  }
  void* data = nullptr;
  const TIntPtr size = DelayDispatch(original, kEffGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  // The bytes are copied out before the instance that owns the buffer closes.
  std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
  DelayDispatch(original, kEffClose);

  TEffect* restored = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, restored);
  // No sine instrument is loaded into this instance first; the chunk has to bring back the
  // instrument and its sample along with the delay.
  DelayDispatch(restored, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data());
  const TDelayDevice* pRestored = ChainDelay(restored);
  ASSERT_NE(nullptr, pRestored);
  EXPECT_EQ("100 ms", VelmoraTest::Utf8(pRestored->mpLDelay->ValueText()));
  const std::vector<std::vector<float>> wet = RenderDelayedNoteAndClose(restored);

  // 100 ms at 44.1 kHz is 4410 frames, less the one frame by which the device's output comes
  // early.
  constexpr size_t kLate = 4409;
  double power = 0.0;
  for (int c = 0; c < 2; ++c) {
    // Compared exactly, not within a tolerance: any trace of the dry note in these frames fails.
    for (size_t n = 0; n < kLate; ++n) ASSERT_EQ(wet[c][n], 0.0f) << c << " " << n;
    // Stops where the shifted index would leave the buffer: with 44544 samples, 40135 pairs are
    // compared for each channel.
    for (size_t n = 0; n + kLate < wet[c].size(); ++n) {
      // The absolute part covers samples near zero, the relative part grows with level: a dry
      // sample of 0.5 may differ by 1.5e-5.
      ASSERT_NEAR(wet[c][n + kLate], dry[c][n], 1e-5f + 1e-5f * std::fabs(dry[c][n]))
          << c << " " << n;
      power += double(dry[c][n]) * dry[c][n];
    }
  }
  // Guards against matching silence. Over the 80270 samples summed, 100 is an RMS level of about
  // 0.035.
  EXPECT_GT(power, 100.0);
}

}  // namespace velmora
