// A convolver in the sine instrument's sample effects, as a user sets it
// up: its impulse file goes, the host's chunk brings it back.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ConvolverDspDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestEnvironment.h"

namespace velmora {

using namespace vst;

namespace {

// Builds one plugin instance whose sample runs through a convolver, keeps its state as a chunk,
// renders a note and closes it, then fills a second instance from that chunk and renders the same
// note for comparison. Host calls go through the dispatcher, while edits and lookups reach into
// the shell's document under an instance context. The clock is shared state: it has to be
// installed before the first instance exists, because RenderNote moves it on to get the engines
// loaded.
TIntPtr ConvolverDispatch(TEffect* effect, int32_t opcode, int32_t index = 0, TIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f) {
  return effect->mDispatcher(effect, opcode, index, value, ptr, opt);
}

// The convolvers' clock: each block moves it on by 300 ms.
std::atomic<uint64_t> gConvolverChunkNow{1000};
// The load is atomic, so a read from another thread while RenderNote moves the clock on is no data
// race.
uint64_t ConvolverChunkClock() { return gConvolverChunkNow.load(); }

// The convolver in the instrument's first sample chain (after its mixer).
TConvolverDevice* ChainConvolver(TEffect* effect) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  // Stays in force for the whole lookup below and ends on return; the pointer handed back is not
  // owned and must not be used once the instance is closed.
  TScopedInstanceContext context(shell->InstanceIndex());
  TVelmoraInstrument* pInstrument =
      static_cast<TPlexaPluginDocument*>(shell->Document())->AttachedInstrument();
  TSampleFilterDeviceChain* pChain = pInstrument->SampleGenerator().SampleDeviceChain(0);
  // A missing chain skips the loop and gives null, as does a chain without a convolver; the cast
  // passes over devices of other types.
  for (int i = 0; pChain && i < pChain->DeviceCount(); ++i) {
    if (auto* pConvolver = dynamic_cast<TConvolverDevice*>(pChain->Device(i))) return pConvolver;
  }
  return nullptr;
}

// Blocks until the convolver's engines are in (every block ticks, and the
// tick of a device older than 200 ms posts its preparation), then note 69
// for a second, the left channel.
std::vector<float> RenderNote(TEffect* effect, TConvolverDevice& convolver) {
  // Rate and block size are set before the instance is switched on, so it starts processing with
  // the values the blocks below use.
  ConvolverDispatch(effect, kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
  ConvolverDispatch(effect, kEffSetBlockSize, 0, 512);
  ConvolverDispatch(effect, kEffMainsChanged, 0, 1);
  for (int block = 0; block < 6; ++block) {
    // Moved on before the block, so that block's tick already sees the new time: a device made at
    // 1000 meets 1300 in its first block, past the 200 ms threshold.
    gConvolverChunkNow += 300;
    PluginHost::TBlock silence(512);
    silence.Process(effect, 512);
    while (convolver.IsImpulseLoading()) std::this_thread::yield();
  }
  // Sent after the wait, so the note starts with the impulse in place; a note begun during loading
  // would make the two renders depend on thread timing.
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  ConvolverDispatch(effect, kEffProcessEvents, 0, 0, note.List());
  std::vector<float> left;
  // Whole blocks are appended, so the result overshoots the second: 87 blocks of 512 give 44544
  // samples, the same length for both instances.
  while (left.size() < 44100) {
    PluginHost::TBlock block(512);
    block.Process(effect, 512);
    left.insert(left.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
  }
  return left;
}

}  // namespace

TEST(PlexaConvolverTest, AConvolverRestoredFromTheChunkSoundsAsBeforeWithoutItsFile) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  TConvolverDspDevice::SetDefaultClock(&ConvolverChunkClock);
  const std::filesystem::path folder = VelmoraTest::MakeTempFolder("convolver-chunk");
  const std::string sine = (folder / "Sine440.wav").string();
  const std::string impulse = (folder / "Room.wav").string();
  ASSERT_TRUE(PlexaSine::WriteSineWav(sine));
  // Two channels of noise, 0.05 s or 2205 frames at 44.1 kHz, faded out over the last 0.045 s. -R
  // repeats the same random numbers on each run and -D leaves out dither.
  ASSERT_EQ(0, std::system(("sox -R -D -n -r 44100 -c 2 -b 16 '" + impulse +
                            "' synth 0.05 pinknoise fade 0 0.05 0.045 gain -6")
                               .c_str()));

  TEffect* original = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, original);
  PlexaSine::LoadSineInstrument(original, sine);
  {
    TVstPluginShell* shell = TVstPluginShell::FromEffect(original);
    TScopedInstanceContext context(shell->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    TVelmoraInstrument& instrument =
        *static_cast<TPlexaPluginDocument*>(shell->Document())->AttachedInstrument();
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    generator.InsertDeviceChain(0);
    // Routes the first sample through the chain just inserted; without this the note would bypass
    // the convolver.
    generator.Sample(0)->DeviceChainIndex().SetValue(0);
    TPtr<TConvolverDevice> pConvolver(new TConvolverDevice());
    ASSERT_TRUE(pConvolver->LoadImpulseFromFile(TString().FromMultiByte(impulse.c_str())));
    pConvolver->mpDry->SetValue(0.0f);
    pConvolver->mpWet->SetValue(1.0f);
    // The chain keeps the device after the local pointer goes at the end of this scope, which is
    // why ChainConvolver can find it below.
    generator.SampleDeviceChain(0)->AppendDevice(pConvolver.Get());
  }
  TConvolverDevice* pOriginalConvolver = ChainConvolver(original);
  ASSERT_NE(nullptr, pOriginalConvolver);
  void* data = nullptr;
  const TIntPtr size = ConvolverDispatch(original, kEffGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  // Copied because the buffer belongs to the instance, which is closed before the chunk is
  // restored.
  std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
  const std::vector<float> before = RenderNote(original, *pOriginalConvolver);
  ConvolverDispatch(original, kEffClose);
  // Removed before the second instance exists, so its impulse has to come out of the chunk.
  std::filesystem::remove(impulse);

  TEffect* restored = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, restored);
  ConvolverDispatch(restored, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data());
  TConvolverDevice* pRestoredConvolver = ChainConvolver(restored);
  ASSERT_NE(nullptr, pRestoredConvolver);
  // Two channels, as the sox command wrote them.
  EXPECT_EQ(2, pRestoredConvolver->Impulse()->ChannelCount());
  const std::vector<float> after = RenderNote(restored, *pRestoredConvolver);
  ConvolverDispatch(restored, kEffClose);
  // Done after both instances are closed; convolvers made later in this process no longer get the
  // test's clock.
  TConvolverDspDevice::SetDefaultClock(nullptr);

  // Wet only: the sine reaches the output through the impulse alone.
  double power = 0.0, difference = 0.0;
  // Samples are compared index by index without alignment, which works because both instances ran
  // the same six silent blocks before the note.
  for (size_t i = 0; i < before.size(); ++i) {
    power += double(before[i]) * before[i];
    difference += double(after[i] - before[i]) * (after[i] - before[i]);
  }
  // Two silent renders would also match, so the first one must carry some energy.
  EXPECT_GT(power, 0.0);
  // The limit is relative to the first render's energy: a ratio of 1e-8 puts the difference 80 dB
  // below the note.
  EXPECT_LT(difference, power * 1e-8);
  EXPECT_GT(PlexaSine::TonePower(after, PlexaSine::kFrequency, 44100.0), 0.0);
}

}  // namespace velmora
