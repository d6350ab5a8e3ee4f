// Instruments a hostile host or a damaged file hands the plug-in as its
// chunk: every built-in device alone in the sample's chain, all its stored
// parameter values at one extreme, and a float sample holding NaN. Each
// loads quickly and plays finite audio.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/registry/NativeDevices.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThreadProcessorTime.h"

namespace velmora {

using VelmoraTest::Utf8;
using vst::kEffProcessEvents;
using vst::kEffSetChunk;
using vst::TEffect;

namespace {

// One sample of the sine for each chain: all sound on the note.
std::string HostileSampleXml(int chain) {
  return R"(      <Sample>
        <Name>Tone</Name>
        <Volume>1.0</Volume>
        <LoopMode>Forward</LoopMode>
        <DeviceChainIndex>)" +
         std::to_string(chain) + R"(</DeviceChainIndex>
        <Mapping>
          <BaseNote>69</BaseNote>
          <NoteStart>0</NoteStart>
          <NoteEnd>119</NoteEnd>
        </Mapping>
      </Sample>
)";
}

// A chain of the sample's mixer and one device.
std::string HostileChainXml(const std::string& device) {
  return R"(      <DeviceChain>
        <Devices>
          <SampleMixerDevice type="SampleMixerDevice">
            <IsActive><Value>1.0</Value></IsActive>
          </SampleMixerDevice>
)" + device +
         R"(        </Devices>
      </DeviceChain>
)";
}

std::string HostileInstrumentXml(const std::vector<std::string>& devices) {
  std::string samples, chains;
  for (size_t i = 0; i < devices.size(); ++i) {
    samples += HostileSampleXml(int(i));
    chains += HostileChainXml(devices[i]);
  }
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<VelmoraInstrument doc_version="31">
  <Name>Hostile</Name>
  <SampleGenerator>
    <Samples>
)" + samples +
         R"(    </Samples>
    <DeviceChains>
)" + chains +
         R"(    </DeviceChains>
  </SampleGenerator>
</VelmoraInstrument>
)";
}

std::vector<std::u16string> HostileSampleEntries(size_t count) {
  std::vector<std::u16string> entries;
  for (size_t i = 0; i < count; ++i) {
    const std::string index = (i < 10 ? "0" : "") + std::to_string(i);
    entries.push_back(u"SampleData\\Sample" + std::u16string(index.begin(), index.end()) +
                      u" (Tone).wav");
  }
  return entries;
}

enum class TStoredValue { kHugeNegative, kHugePositive, kNotANumber, kLowest, kHighest };

struct TStoredCase {
  TStoredValue mKind;
  const char* mName;
};

constexpr TStoredCase kStoredCases[] = {
    {TStoredValue::kHugeNegative, "-1e38"},    {TStoredValue::kHugePositive, "1e38"},
    {TStoredValue::kNotANumber, "NaN"},        {TStoredValue::kLowest, "range minimum"},
    {TStoredValue::kHighest, "range maximum"},
};

float StoredValue(TStoredValue kind, const TFilterDeviceParameter& parameter) {
  switch (kind) {
    case TStoredValue::kHugeNegative: return -1e38f;
    case TStoredValue::kHugePositive: return 1e38f;
    case TStoredValue::kNotANumber: return std::numeric_limits<float>::quiet_NaN();
    case TStoredValue::kLowest: return parameter.Range().mMin;
    case TStoredValue::kHighest: return parameter.Range().mMax;
  }
  return 0.0f;
}

// The device's saved XML as an item of the chain's list, with all its
// parameters at `kind`. Made apart from any engine, in the instance's GUI
// role; empty when the row's classes are missing.
std::string HostileDeviceXml(TEffect* effect, const TNativeDeviceRow& row, TStoredValue kind) {
  std::string xml;
  PlexaSine::EditDocument(effect, [&](TPlexaPluginDocument&) {
    const TNativeDeviceClasses* pClasses = NativeDeviceClassesOf(TString(row.mModelClass));
    if (!pClasses) return;
    const TPtr<TFilterDevice> pDevice = pClasses->mModelCreator();
    if (!pDevice) return;
    for (int i = 0; i < pDevice->ParameterCount(); ++i) {
      TFilterDeviceParameter& parameter = *pDevice->Parameter(i);
      parameter.GuiValueObservable().SetValue(StoredValue(kind, parameter));
    }
    TMemoryStream bytes;
    pDevice->SaveToMemory(bytes, true);
    xml.assign(bytes.Data(), size_t(bytes.Size()));
  });
  if (xml.compare(0, 5, "<?xml") == 0) xml.erase(0, xml.find('\n') + 1);
  const size_t nameEnd = xml.find_first_of(" >", 1);
  if (nameEnd != std::string::npos &&
      xml.substr(0, xml.find('>')).find(" type=\"") == std::string::npos) {
    xml.insert(nameEnd, " type=\"" + Utf8(TString(row.mModelClass)) + "\"");
  }
  return xml;
}

// The class names of the devices after each chain's mixer.
std::vector<std::string> ChainDevices(TEffect* effect) {
  std::vector<std::string> classes;
  PlexaSine::EditInstrument(effect, [&](TVelmoraInstrument& instrument) {
    const TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    for (int chain = 0; chain < generator.DeviceChainCount(); ++chain) {
      TSampleFilterDeviceChain* pChain = generator.SampleDeviceChain(chain);
      classes.push_back(pChain && pChain->DeviceCount() == 2 ? Utf8(pChain->Device(1)->ClassName())
                                                             : std::string("(none)"));
    }
  });
  return classes;
}

// Blocks of a held note, and the bound of one load in the loading thread's
// processor time, which a busy machine does not stretch; sanitizers make
// both far slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kNoteBlocks = 4;
#else
constexpr int kNoteBlocks = 12;
#endif
constexpr std::chrono::seconds kLoadBound =
    WorkBound(std::chrono::seconds(5), std::chrono::seconds(30));

// A held note and its release: whether every output sample stayed finite,
// and the loudest.
struct TPlayed {
  bool mFinite = true;
  float mPeak = 0.0f;
};

TPlayed PlayNote(TEffect* effect) {
  TPlayed played;
  const auto render = [&] {
    PluginHost::TBlock block(512);
    block.Process(effect, 512);
    for (const std::vector<float>& channel : block.mOutputs) {
      for (float sample : channel) {
        played.mFinite = played.mFinite && std::isfinite(sample);
        played.mPeak = std::max(played.mPeak, std::fabs(sample));
      }
    }
  };
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
  for (int block = 0; block < kNoteBlocks; ++block) render();
  PluginHost::TEventList off({PluginHost::Midi(0x80, PlexaSine::kNote, 0, 0)});
  PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, off.List());
  for (int block = 0; block < 2; ++block) render();
  return played;
}

// A mono 32-bit float WAV of a 440 Hz sine at 44.1 kHz, every seventh
// sample NaN and one +Inf, as a damaged file holds them.
std::vector<uint8_t> DamagedFloatWav() {
  constexpr uint32_t kFrames = 44100;
  std::vector<uint8_t> bytes;
  const auto append = [&bytes](const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  };
  const auto append32 = [&append](uint32_t value) { append(&value, 4); };
  const auto append16 = [&append](uint16_t value) { append(&value, 2); };
  append("RIFF", 4);
  append32(36 + kFrames * 4);
  append("WAVEfmt ", 8);
  append32(16);
  append16(3);  // IEEE float
  append16(1);
  append32(44100);
  append32(44100 * 4);
  append16(4);
  append16(32);
  append("data", 4);
  append32(kFrames * 4);
  for (uint32_t i = 0; i < kFrames; ++i) {
    float sample = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
    if (i % 7 == 3) sample = std::numeric_limits<float>::quiet_NaN();
    if (i == 100) sample = std::numeric_limits<float>::infinity();
    append(&sample, 4);
  }
  return bytes;
}

}  // namespace

// The values a file stores are clamped into each parameter's range as the
// chunk loads ("None" kept where it is the default, NaN taken as the
// default), so no device sees a value its audio side cannot bear.
TEST(PlexaHostileValuesTest, EveryDeviceLoadsEveryParameterExtremeQuicklyAndPlaysFinite) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const std::filesystem::path folder = VelmoraTest::MakeTempFolder("hostile-values");
  const std::string sine = (folder / "Sine440.wav").string();
  ASSERT_TRUE(PlexaSine::WriteSineWav(sine));
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PluginHost::SwitchOn(effect, 44100.0f, 512);

  std::vector<std::string> classes;
  for (const TNativeDeviceRow& row : NativeDeviceRows()) {
    classes.push_back(Utf8(TString(row.mModelClass)));
  }
  for (const TStoredCase& stored : kStoredCases) {
    SCOPED_TRACE(stored.mName);
    std::vector<std::string> devices;
    for (const TNativeDeviceRow& row : NativeDeviceRows()) {
      devices.push_back(HostileDeviceXml(effect, row, stored.mKind));
      ASSERT_FALSE(devices.back().empty()) << classes[devices.size() - 1];
    }
    std::vector<char> chunk = PlexaSine::ZippedInstrument(
        folder.string(), HostileInstrumentXml(devices), sine, HostileSampleEntries(devices.size()));
    ASSERT_FALSE(chunk.empty());
    const auto start = ThreadProcessorTime();
    PluginHost::Dispatch(effect, kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data());
    const auto took = ThreadProcessorTime() - start;
    // All of them load in about a second; the PDC Test Delay alone at 1e7
    // took 23 s before its value was clamped.
    EXPECT_LT(took, kLoadBound);
    EXPECT_EQ(classes, ChainDevices(effect));
    EXPECT_TRUE(PlayNote(effect).mFinite);
  }
  PluginHost::Dispatch(effect, vst::kEffClose);
}

}  // namespace velmora

namespace velmora {

// A float sample's NaN loads as silence, like +Inf loads at full scale: the
// note plays finite.
TEST(PlexaHostileValuesTest, AFloatSampleHoldingNaNLoadsCleanAndPlaysFinite) {
  const std::filesystem::path folder = VelmoraTest::MakeTempFolder("hostile-nan-sample");
  const std::string wav = (folder / "Damaged.wav").string();
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(wav, DamagedFloatWav()));
  std::vector<char> chunk = PlexaSine::ZippedInstrument(
      folder.string(), HostileInstrumentXml({std::string()}), wav, HostileSampleEntries(1));
  ASSERT_FALSE(chunk.empty());
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PluginHost::SwitchOn(effect, 44100.0f, 512);
  PluginHost::Dispatch(effect, kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data());
  int32_t frames = 0;
  PlexaSine::EditInstrument(effect, [&](TVelmoraInstrument& instrument) {
    frames = instrument.SampleGenerator().SampleCount() == 1
                 ? instrument.SampleGenerator().Sample(0)->FrameCount()
                 : 0;
  });
  EXPECT_EQ(44100, frames);
  EXPECT_TRUE(PlayNote(effect).mFinite);
  PluginHost::Dispatch(effect, vst::kEffClose);
}

}  // namespace velmora

namespace velmora {

// Formulas whose functions never end, as a hostile file holds them: each
// compile once ran into its own half-second limit inside effSetChunk. The
// load's compiles now share one budget; the devices load, not compiled.
TEST(PlexaHostileValuesTest, EndlessFormulasShareOneCompileBudgetPerChunk) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const std::filesystem::path folder = VelmoraTest::MakeTempFolder("hostile-formulas");
  const std::string sine = (folder / "Sine440.wav").string();
  ASSERT_TRUE(PlexaSine::WriteSineWav(sine));
  constexpr int kFormulas = 40;
  std::string devices;
  for (int i = 0; i < kFormulas; ++i) {
    devices += R"(          <FormulaMetaDevice type="TFormulaMetaDevice">
            <FormulaParagraphs><FormulaParagraph>A</FormulaParagraph></FormulaParagraphs>
            <FunctionsParagraphs>
              <FunctionsParagraph>while true do end</FunctionsParagraph>
            </FunctionsParagraphs>
          </FormulaMetaDevice>
)";
  }
  std::vector<char> chunk = PlexaSine::ZippedInstrument(
      folder.string(), HostileInstrumentXml({devices}), sine, HostileSampleEntries(1));
  ASSERT_FALSE(chunk.empty());
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PluginHost::SwitchOn(effect, 44100.0f, 512);
  const auto start = ThreadProcessorTime();
  PluginHost::Dispatch(effect, kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data());
  const auto took = ThreadProcessorTime() - start;
  // 40 half-second limits took 20 s; the budget is one second.
  EXPECT_LT(took, kLoadBound);
  std::vector<std::string> errors;
  PlexaSine::EditInstrument(effect, [&](TVelmoraInstrument& instrument) {
    TSampleFilterDeviceChain* pChain = instrument.SampleGenerator().SampleDeviceChain(0);
    for (int i = 0; pChain && i < pChain->DeviceCount(); ++i) {
      if (auto* pFormula = dynamic_cast<TFormulaMetaDevice*>(pChain->Device(i))) {
        errors.push_back(Utf8(pFormula->ErrorText().Value()));
      }
    }
  });
  // The endless ones that got time fail as wrong; once the load's time is
  // spent the rest say so, not that they are wrong.
  ASSERT_EQ(size_t(kFormulas), errors.size());
  const std::string wrong = Utf8(TString(TFormulaErrorTexts::kWrongFormula));
  const std::string late = Utf8(TString(TFormulaErrorTexts::kNotCompiledInTime));
  EXPECT_EQ(wrong, errors.front());
  EXPECT_EQ(late, errors.back());
  for (const std::string& error : errors) {
    EXPECT_TRUE(error == wrong || error == late) << error;
  }
  EXPECT_TRUE(PlayNote(effect).mFinite);
  PluginHost::Dispatch(effect, vst::kEffClose);
}

}  // namespace velmora
