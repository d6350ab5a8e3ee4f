// An instrument file as a user of the older versions kept it, its
// "Instrument.xml" written by hand: in the sample's effect chain a formula
// device drives a Gainer, and a MIDI-CC device controls the instrument's
// external synth. The host's chunk loads it into the plug-in; the notes
// played come out at the formula's gains. The plug-in plays no MIDI
// instruments: the synth, though listed, hears nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_io/midi/RecordingMidiOut.h"
#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "scripting/engine/LuaJitLibrary.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using namespace vst;

namespace {

// The sample's chain: its mixer, the formula (twice A, through a function
// of its own), the Gainer it drives (device 2, parameter 1: "Volume") and
// the MIDI-CC device with slot 2 on controller 1 at 64.
const char kFormulaInstrument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<VelmoraInstrument doc_version="31">
  <Name>Formula Gain</Name>
  <SampleGenerator>
    <Samples>
      <Sample>
        <Name>Tone</Name>
        <Volume>1.0</Volume>
        <LoopMode>Off</LoopMode>
        <DeviceChainIndex>0</DeviceChainIndex>
        <Mapping>
          <BaseNote>69</BaseNote>
          <NoteStart>0</NoteStart>
          <NoteEnd>119</NoteEnd>
        </Mapping>
      </Sample>
    </Samples>
    <DeviceChains>
      <DeviceChain>
        <Devices>
          <SampleMixerDevice type="SampleMixerDevice">
            <IsActive><Value>1.0</Value></IsActive>
          </SampleMixerDevice>
          <FormulaMetaDevice type="TFormulaMetaDevice">
            <IsActive><Value>1.0</Value></IsActive>
            <FormulaParagraphs>
              <FormulaParagraph>twice(A)</FormulaParagraph>
            </FormulaParagraphs>
            <FunctionsParagraphs>
              <FunctionsParagraph>function twice(x)</FunctionsParagraph>
              <FunctionsParagraph>  return 2 * x</FunctionsParagraph>
              <FunctionsParagraph>end</FunctionsParagraph>
            </FunctionsParagraphs>
            <InputNameA>Level</InputNameA>
            <InputA><Value>0.25</Value></InputA>
            <DestTrack><Value>-1</Value></DestTrack>
            <DestEffect><Value>2</Value></DestEffect>
            <DestParameter><Value>1</Value></DestParameter>
          </FormulaMetaDevice>
          <GainerDevice type="TGainerDevice">
            <IsActive><Value>1.0</Value></IsActive>
            <Volume><Value>1.0</Value></Volume>
          </GainerDevice>
          <MidiCCDevice type="TMidiCCDevice">
            <IsActive><Value>1.0</Value></IsActive>
            <ControllerValue2><Value>64</Value></ControllerValue2>
            <ControllerNumber2>1</ControllerNumber2>
            <ControllerName2>Mod Wheel</ControllerName2>
            <LinkedInstrument>0</LinkedInstrument>
          </MidiCCDevice>
        </Devices>
        <Name>FX Chain 01</Name>
      </DeviceChain>
    </DeviceChains>
  </SampleGenerator>
  <MidiGenerator>
    <Channel>0</Channel>
    <DeviceName>Synth</DeviceName>
  </MidiGenerator>
</VelmoraInstrument>
)";

TVelmoraInstrument& PluginInstrument(TEffect* effect) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  return *static_cast<TPlexaPluginDocument*>(shell->Document())->AttachedInstrument();
}

TSampleFilterDeviceChain* FirstChain(TEffect* effect) {
  return PluginInstrument(effect).SampleGenerator().SampleDeviceChain(0);
}

template <typename TDevice>
TDevice* InFirstChain(TEffect* effect) {
  TSampleFilterDeviceChain* pChain = FirstChain(effect);
  for (int i = 0; pChain && i < pChain->DeviceCount(); ++i) {
    if (auto* pDevice = dynamic_cast<TDevice*>(pChain->Device(i))) return pDevice;
  }
  return nullptr;
}

// The three devices of the formula instrument's chain (null where missing).
struct TFormulaChain {
  TFormulaMetaDevice* mpFormula = nullptr;
  TGainerDevice* mpGainer = nullptr;
  TMidiCCDevice* mpMidiCC = nullptr;
};
TFormulaChain FormulaChainOf(TEffect* effect) {
  TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
  return {InFirstChain<TFormulaMetaDevice>(effect), InFirstChain<TGainerDevice>(effect),
          InFirstChain<TMidiCCDevice>(effect)};
}

// The plug-in lists the additional MIDI devices while it lives.
class TMidiDeviceModeScope {
 public:
  TMidiDeviceModeScope() : mPrevious(MidiDeviceMode()) {
    SetMidiDeviceMode(kMidiDeviceModeAdditionalDevices);
  }
  ~TMidiDeviceModeScope() { SetMidiDeviceMode(mPrevious); }
  TMidiDeviceModeScope(const TMidiDeviceModeScope&) = delete;
  TMidiDeviceModeScope& operator=(const TMidiDeviceModeScope&) = delete;

 private:
  int32_t mPrevious;
};

// The RMS of the left channel over the note's steady part (0.2 to 0.5 s).
double RenderNoteLevel(TEffect* effect) {
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
  std::vector<float> left;
  while (left.size() < 22050) {
    PluginHost::TBlock block(512);
    block.Process(effect, 512);
    left.insert(left.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
  }
  PluginHost::TEventList off({PluginHost::Midi(0x80, PlexaSine::kNote, 0, 0)});
  PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, off.List());
  for (int block = 0; block < 100; ++block) {
    PluginHost::TBlock silence(512);
    silence.Process(effect, 512);
  }
  double sum = 0.0;
  for (size_t i = 8820; i < 22050; ++i) sum += double(left[i]) * left[i];
  return std::sqrt(sum / double(22050 - 8820));
}

constexpr const char* kNoLuaChild = "VELMORA_NO_LUA_CHILD";

// The formula device's element in the chunk's "Instrument.xml".
std::string FormulaElementOfChunk(TEffect* effect) {
  void* data = nullptr;
  const TIntPtr size = PluginHost::Dispatch(effect, kEffGetChunk, 0, 0, &data);
  if (size <= 0) return {};
  TByteArray chunk{int(size)};
  std::memcpy(chunk.Data(), data, size_t(size));
  const std::string xml = PlexaSine::EntryOfChunk(chunk, u"Instrument.xml");
  const size_t begin = xml.find("<FormulaMetaDevice");
  const std::string end = "</FormulaMetaDevice>";
  const size_t last = xml.find(end, begin);
  return begin == std::string::npos || last == std::string::npos
             ? std::string()
             : xml.substr(begin, last + end.size() - begin);
}

}  // namespace

// A host without the Lua library (or one whose Lua the plug-in cannot use):
// the formula device cannot run, yet the instrument loads whole. The device
// stays as a stand-in that keeps what it stores, saved back as a host with
// scripting saves it, and the chain's audio passes. The check runs in a
// process of its own (this program again, this test alone) whose library
// path finds a Lua library without Lua first, as Lua loads once per
// process.
TEST(PlexaFormulaInstrumentTest, WithoutScriptingTheFormulaStandsInAndTheRestLoads) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const char* child = std::getenv(kNoLuaChild);
  const std::string folder =
      child ? std::string(child) : VelmoraTest::MakeTempFolder("formula-no-lua");
  if (!child) {
    const std::string sine = folder + "/Sine440.wav";
    ASSERT_TRUE(PlexaSine::WriteSineWav(sine));
    std::vector<char> file = PlexaSine::ZippedInstrument(folder, kFormulaInstrument, sine,
                                                         {u"SampleData\\Sample00 (Tone).wav"});
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(
        VelmoraTest::WriteFileText(folder + "/chunk.xvmi", std::string(file.begin(), file.end())));
    // The device as a host with scripting saves it.
    TEffect* effect = CreatePluginInstance(FakeHostCallback);
    ASSERT_NE(nullptr, effect);
    PluginHost::SwitchOn(effect, 44100.0f, 512);
    PluginHost::Dispatch(effect, kEffSetChunk, 0, TIntPtr(file.size()), file.data());
    const std::string element = FormulaElementOfChunk(effect);
    ASSERT_NE(element.find("twice(A)"), std::string::npos) << element;
    ASSERT_TRUE(VelmoraTest::WriteFileText(folder + "/with-lua.xml", element));
    PluginHost::Dispatch(effect, kEffClose);

    const std::string log = folder + "/child.log";
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command =
        std::string(kNoLuaChild) + "='" + folder + "' LD_LIBRARY_PATH='" + VELMORA_NO_LUA_PATH +
        "' VELMORA_TEST_ROOT= VELMORA_TEST_TMP='" + folder + "/root' '" + program +
        "' --gtest_filter=PlexaFormulaInstrumentTest.WithoutScripting* > '" + log + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << VelmoraTest::ReadFileText(log);
    return;
  }
  ASSERT_FALSE(LuaJitIsLoaded());
  const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(folder + "/chunk.xvmi");
  std::vector<char> file(bytes.begin(), bytes.end());
  ASSERT_FALSE(file.empty());
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PluginHost::SwitchOn(effect, 44100.0f, 512);
  const int32_t instance = TVstPluginShell::FromEffect(effect)->InstanceIndex();
  PluginHost::Dispatch(effect, kEffSetChunk, 0, TIntPtr(file.size()), file.data());
  {
    TScopedInstanceContext context(instance);
    EXPECT_EQ("Formula Gain", VelmoraTest::Utf8(PluginInstrument(effect).Name().Value()));
  }
  const TFormulaChain chain = FormulaChainOf(effect);
  TFormulaMetaDevice* pFormula = chain.mpFormula;
  TGainerDevice* pGainer = chain.mpGainer;
  TMidiCCDevice* pMidiCC = chain.mpMidiCC;
  ASSERT_NE(nullptr, pFormula);
  ASSERT_NE(nullptr, pGainer);
  ASSERT_NE(nullptr, pMidiCC);
  EXPECT_EQ(VelmoraTest::Utf8(pFormula->ErrorText().Value()).find("Scripting is not available"), 0u)
      << VelmoraTest::Utf8(pFormula->ErrorText().Value());
  EXPECT_EQ("Level", VelmoraTest::Utf8(pFormula->mpInputA->DisplayName()));
  EXPECT_FLOAT_EQ(64.0f, pMidiCC->ControllerValue(2).Value());

  // The formula drives nothing: the Gainer stays at its own 1.0, and the
  // sample sounds through the chain.
  const double level = RenderNoteLevel(effect);
  EXPECT_FLOAT_EQ(1.0f, pGainer->mpVolume->Value());
  EXPECT_GT(level, 0.01);
  EXPECT_EQ(FormulaElementOfChunk(effect), VelmoraTest::ReadFileText(folder + "/with-lua.xml"));
  PluginHost::Dispatch(effect, kEffClose);
}

TEST(PlexaFormulaInstrumentTest,
     AHandWrittenInstrumentPlaysAtTheFormulasGainsAndKeepsItsController) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const std::filesystem::path folder = VelmoraTest::MakeTempFolder("formula-instrument");
  const std::string sine = (folder / "Sine440.wav").string();
  ASSERT_TRUE(PlexaSine::WriteSineWav(sine));
  std::vector<char> file = PlexaSine::ZippedInstrument(folder.string(), kFormulaInstrument, sine,
                                                       {u"SampleData\\Sample00 (Tone).wav"});
  ASSERT_FALSE(file.empty());

  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PluginHost::SwitchOn(effect, 44100.0f, 512);
  const int32_t instance = TVstPluginShell::FromEffect(effect)->InstanceIndex();
  // The synth stands in the plug-in's MIDI device list.
  const TMidiDeviceModeScope additional;
  const TPtr<MidiTest::TRecordingMidiOut> pSynth(new MidiTest::TRecordingMidiOut(u"Synth"));
  {
    TScopedInstanceContext context(instance);
    TScopedThreadRole gui(kThreadRoleGui);
    MidiTest::SetAdditionalOutputs({pSynth});
  }
  PluginHost::Dispatch(effect, kEffSetChunk, 0, TIntPtr(file.size()), file.data());
  const TFormulaChain chain = FormulaChainOf(effect);
  TFormulaMetaDevice* pFormula = chain.mpFormula;
  TGainerDevice* pGainer = chain.mpGainer;
  TMidiCCDevice* pMidiCC = chain.mpMidiCC;
  ASSERT_NE(nullptr, pFormula);
  ASSERT_NE(nullptr, pGainer);
  ASSERT_NE(nullptr, pMidiCC);
  EXPECT_EQ("", VelmoraTest::Utf8(pFormula->ErrorText().Value()));
  EXPECT_EQ("Level", VelmoraTest::Utf8(pFormula->mpInputA->DisplayName()));

  // 2 x 0.25 on a Gainer of 0 .. 4: twice the sample's level.
  const double doubled = RenderNoteLevel(effect);
  EXPECT_FLOAT_EQ(2.0f, pGainer->mpVolume->Value());
  EXPECT_FLOAT_EQ(0.5f, pFormula->Link(0).OutputLevel());
  EXPECT_FLOAT_EQ(64.0f, pMidiCC->ControllerValue(2).Value());
  EXPECT_EQ(1, pMidiCC->ControllerNumber(2).Value());
  EXPECT_EQ("Mod Wheel", VelmoraTest::Utf8(pMidiCC->ControllerName(2).Value()));
  // Names the file leaves out stay empty.
  EXPECT_EQ("", VelmoraTest::Utf8(pMidiCC->ControllerName(0).Value()));
  {
    // The plug-in's song takes the MIDI output away.
    TScopedInstanceContext context(instance);
    EXPECT_EQ("", VelmoraTest::Utf8(PluginInstrument(effect).MidiGenerator().DeviceName()));
  }
  {
    TScopedInstanceContext context(instance);
    TScopedThreadRole gui(kThreadRoleGui);
    pFormula->mpInputA->SetValue(0.0625f);
    pMidiCC->ControllerValue(2).SetValue(100.0f);
  }
  // 2 x 0.0625: half the sample's level.
  const double halved = RenderNoteLevel(effect);
  EXPECT_FLOAT_EQ(0.5f, pGainer->mpVolume->Value());
  ASSERT_GT(halved, 0.01);
  EXPECT_NEAR(4.0, doubled / halved, 1e-3);
  EXPECT_EQ(std::vector<std::string>(), pSynth->Texts(false));
  {
    TScopedInstanceContext context(instance);
    TScopedThreadRole gui(kThreadRoleGui);
    MidiTest::SetAdditionalOutputs<MidiTest::TRecordingMidiOut>({});
  }
  PluginHost::Dispatch(effect, kEffClose);
}

}  // namespace velmora
