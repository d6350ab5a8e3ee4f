// A host recalls presets while it plays: its GUI thread restores the state
// chunk (with the chunk, program and parameter calls around it) while its
// audio thread renders blocks full of controllers, notes and pitch bend,
// the normal threading of a VST 2.4 host. Every audio-side object a
// restore replaces (the instrument, its global properties, phrases,
// modulation sets, effect chains and hosted plug-in devices) must die once,
// in its own way, never under the audio thread's feet. Built for the
// ThreadSanitizer tree as well (label "tsan").

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestEnvironment.h"

namespace velmora {

using namespace vst;

namespace {

constexpr int32_t kRestoreBlock = 128;
constexpr int kToneFrames = 630;
// As many recalls as fit in the time, within these bounds: the sanitizer
// trees are slower, the fault shows within tens of recalls.
constexpr int kMostRestores = 80;
constexpr int kLeastRestores = 4;
constexpr auto kRestoreTime = std::chrono::seconds(3);

// A phrase of a few notes on its first column.
void AddRestorePhrase(TInstrumentPhraseGenerator& generator, int index, int note) {
  TInstrumentPhrase& phrase = *generator.InsertPhrase(index);
  for (int line = 0; line < 16; line += 2) {
    TPatternLine patternLine;
    TPatternLineNoteColumn column;
    column.mNote = TPatternLineNote(uint8_t(note + line % 5));
    patternLine.PutNoteColumn(0, column, false);
    phrase.SetLine(line, patternLine, true);
  }
}

// A mapping of the macro onto the first parameter of a device.
void MapMacro(TVelmoraInstrument& instrument, int macro, TInstrumentTypes::TTargetChain chain,
              int device, int parameter) {
  TPtr<TInstrumentParameterMapping> mapping(new TInstrumentParameterMapping());
  mapping->mDestChainType.SetValue(int(chain));
  mapping->mDestChainIndex.SetValue(0);
  mapping->mDestDeviceIndex.SetValue(device);
  mapping->mDestParameterIndex.SetValue(parameter);
  instrument.GlobalProperties().Macro(macro)->AppendMapping(mapping.Get());
}

// The whole family on the sine: two phrases with a key map, an LFO and an
// envelope in the modulation set, a chain of a Gainer, a Delay and a
// hosted plug-in device, the instrument's own plug-in device, and macros
// mapped into the set and the chain.
void BuildFamily(TVelmoraInstrument& instrument) {
  TInstrumentSampleGenerator& samples = instrument.SampleGenerator();
  // A short looped tone keeps each recall's sample work small.
  TSample& sample = *samples.InsertSample(0, false, false, 0);
  sample.CreateSampleData(kToneFrames, 1, 16, 44100);
  float* data = sample.Buffer()->ChannelData(0);
  for (int f = 0; f < kToneFrames; ++f) data[f] = float(std::round(8000.0 * std::sin(0.1 * f)));
  sample.LoopMode().SetValue(int(TAudioTypes::TLoopMode::kForward));
  sample.SetLoopEnd(kToneFrames);
  TInstrumentPhraseGenerator& phrases = instrument.PhraseGenerator();
  AddRestorePhrase(phrases, 0, 60);
  AddRestorePhrase(phrases, 1, 67);
  TPtr<TInstrumentPhraseMapping> keys(new TInstrumentPhraseMapping());
  phrases.PhraseMap().Mappings().Append(keys.Get());
  keys->PhraseIndex() = 1;
  keys->NoteRangeStart() = 72;
  keys->NoteRangeEnd() = 84;

  TSampleModulationSet& set = *samples.ModulationSet(0);
  const TPtr<TSampleModulationDevice> lfo(new TSampleLfoModulationDevice());
  const TPtr<TSampleModulationDevice> ahdsr(new TSampleAhdsrModulationDevice());
  set.InsertDeviceForTarget(lfo.Get(), TInstrumentTypes::kVolume);
  set.InsertDeviceForTarget(ahdsr.Get(), TInstrumentTypes::kCutoff);

  samples.InsertDeviceChain(0);
  samples.Sample(0)->DeviceChainIndex().SetValue(0);
  TSampleFilterDeviceChain& chain = *samples.SampleDeviceChain(0);
  const TPtr<TFilterDevice> devices[] = {
      new TGainerDevice(), new TDelayDevice(),
      new TAudioPluginDevice(kPluginArchitectureVst, TString(u"Fx"), TString(u"Fx"), TString(u"Fx"))};
  for (const TPtr<TFilterDevice>& device : devices) chain.AppendDevice(device.Get());
  const TPtr<TAudioPluginDevice> synth(new TAudioPluginDevice(
      kPluginArchitectureVst, TString(u"Synth"), TString(u"Synth"), TString(u"Syn")));
  instrument.PluginGenerator().AssignPlugin(synth.Get());

  MapMacro(instrument, 0, TInstrumentTypes::TTargetChain::kModulationSet, 1, 1);
  MapMacro(instrument, 1, TInstrumentTypes::TTargetChain::kSampleDsp, 1, 1);
  MapMacro(instrument, 2, TInstrumentTypes::TTargetChain::kSampleDsp, 2, 1);
}

// What a restored instrument holds of the family, counted in the GUI role.
struct TFamily {
  int mPhrases = 0;
  int mSetDevices = 0;
  int mChainDevices = 0;
  bool mPluginDevice = false;
  int mMappings = 0;
  bool operator==(const TFamily&) const = default;
};

TFamily FamilyOf(TEffect* effect) {
  TFamily family;
  PlexaSine::EditInstrument(effect, [&family](TVelmoraInstrument& instrument) {
    TInstrumentSampleGenerator& samples = instrument.SampleGenerator();
    family.mPhrases = instrument.PhraseGenerator().PhraseCount();
    family.mSetDevices = samples.ModulationSetCount() > 0 ? samples.ModulationSet(0)->DeviceCount() : 0;
    family.mChainDevices =
        samples.DeviceChainCount() > 0 ? samples.SampleDeviceChain(0)->DeviceCount() : 0;
    family.mPluginDevice = instrument.PluginGenerator().PluginDevice() != nullptr;
    for (int m = 0; m < 3; ++m) family.mMappings += instrument.GlobalProperties().Macro(m)->MappingCount();
  });
  return family;
}

// A block's events: controllers the global properties act on (wheel,
// volume, glide, scale), a note on and off, pitch bend and pressure.
std::vector<TMidiEvent> BlockEvents(int block) {
  const int step = block % 16;
  std::vector<TMidiEvent> events = {
      PluginHost::Midi(0xB0, 1, (block * 7) % 128, 0),
      PluginHost::Midi(0xB0, 7, 64 + block % 64, 3),
      PluginHost::Midi(0xB0, 5, block % 128, 5),
      PluginHost::Midi(0xB0, 15, block % 4, 7),
      PluginHost::Midi(0xE0, block % 128, (block / 3) % 128, 11),
      PluginHost::Midi(0xD0, block % 128, 0, 13),
  };
  if (step == 0) events.push_back(PluginHost::Midi(0x90, 60 + block % 25, 100, 17));
  if (step == 8) events.push_back(PluginHost::Midi(0x80, 60 + (block - 8) % 25, 0, 19));
  return events;
}

}  // namespace

TEST(PlexaRestoreThreadsTest, PresetRecallsWhilePlayingReplaceTheWholeFamilySafely) {
  gHost.Reset();
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(effect, nullptr);
  PlexaSine::EditInstrument(effect, BuildFamily);
  const std::vector<char> chunk = PluginHost::Chunk(effect);
  ASSERT_FALSE(chunk.empty());
  const TFamily built = FamilyOf(effect);
  EXPECT_EQ(built.mPhrases, 2);
  EXPECT_EQ(built.mChainDevices, 4);  // the sample mixer, Gainer, Delay, plug-in
  EXPECT_TRUE(built.mPluginDevice);
  EXPECT_EQ(built.mMappings, 3);

  PluginHost::Dispatch(effect, kEffOpen);
  PluginHost::SwitchOn(effect, 44100.0f, kRestoreBlock);

  std::atomic<bool> restoring{true};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    PluginHost::TBlock block(kRestoreBlock);
    for (int b = 0; restoring.load() || b < 64; ++b) {
      PluginHost::TEventList events(BlockEvents(b));
      PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, events.List());
      block.Process(effect, kRestoreBlock);
      blocks.store(b + 1);
    }
  });
  // The host's GUI thread: each recall among the calls hosts make around
  // it, with idle calls that run what the audio side handed back.
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < kMostRestores &&
                  (r < kLeastRestores || std::chrono::steady_clock::now() - start < kRestoreTime);
       ++r) {
    effect->mSetParameter(effect, r % 8, float(r % 10) / 10.0f);
    std::vector<char> state = r % 4 == 3 ? PluginHost::Chunk(effect) : chunk;
    PluginHost::Dispatch(effect, kEffSetChunk, 0, TIntPtr(state.size()), state.data());
    PluginHost::Dispatch(effect, kEffSetProgram, 0, r % 3);
    effect->mSetParameter(effect, (r + 3) % 8, float(r % 7) / 7.0f);
    PluginHost::Dispatch(effect, kEffIdle);
    PluginHost::Dispatch(effect, kEffEditIdle);
  }
  restoring.store(false);
  audio.join();
  EXPECT_GE(blocks.load(), 64);
  PluginHost::Dispatch(effect, kEffIdle);

  // The last recall left the whole family in place; recalled once more,
  // with the first program, it plays.
  EXPECT_EQ(FamilyOf(effect), built);
  std::vector<char> state = chunk;
  PluginHost::Dispatch(effect, kEffSetChunk, 0, TIntPtr(state.size()), state.data());
  PluginHost::Dispatch(effect, kEffSetProgram, 0, 0);
  PluginHost::Dispatch(effect, kEffIdle);
  PluginHost::TEventList note({PluginHost::Midi(0x90, 60, 127, 0)});
  PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
  float peak = 0.0f;
  PluginHost::TBlock block(kRestoreBlock);
  for (int b = 0; b < 16; ++b) {
    block.Process(effect, kRestoreBlock);
    for (float sample : block.mOutputs[0]) peak = std::max(peak, std::abs(sample));
  }
  EXPECT_GT(peak, 0.0f);
  PluginHost::Dispatch(effect, kEffClose);
  EXPECT_EQ(LivePluginInstanceCount(), 0);
}

}  // namespace velmora
