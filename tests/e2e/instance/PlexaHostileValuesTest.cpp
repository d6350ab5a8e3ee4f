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
#include <system_error>
#include <utility>
#include <vector>

#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/registry/NativeDevices.h"
#include "document/xml/DocumentByteBag.h"
#include "foundation/files/Directory.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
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

// A mono 32-bit float WAV of a 440 Hz sine at 44.1 kHz, each sample that
// `damaged` picks holding the value it gives instead, as a damaged file
// holds them.
template <typename TDamage>
std::vector<uint8_t> FloatSineWav(uint32_t frames, const TDamage& damaged) {
  std::vector<uint8_t> bytes;
  const auto append = [&bytes](const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  };
  const auto append32 = [&append](uint32_t value) { append(&value, 4); };
  const auto append16 = [&append](uint16_t value) { append(&value, 2); };
  append("RIFF", 4);
  append32(36 + frames * 4);
  append("WAVEfmt ", 8);
  append32(16);
  append16(3);  // IEEE float
  append16(1);
  append32(44100);
  append32(44100 * 4);
  append16(4);
  append16(32);
  append("data", 4);
  append32(frames * 4);
  for (uint32_t i = 0; i < frames; ++i) {
    float sample = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
    damaged(i, sample);
    append(&sample, 4);
  }
  return bytes;
}

// Every seventh sample NaN and one +Inf.
std::vector<uint8_t> DamagedFloatWav() {
  return FloatSineWav(44100, [](uint32_t i, float& sample) {
    if (i % 7 == 3) sample = std::numeric_limits<float>::quiet_NaN();
    if (i == 100) sample = std::numeric_limits<float>::infinity();
  });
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

// Each kind of value a float file holds that the engine must not see: it
// loads as its clean stand-in, every loaded sample is finite and normal (or
// zero), and the note plays finite.
TEST(PlexaHostileValuesTest, NonFiniteAndDenormalFloatSamplesLoadCleaned) {
  constexpr float kLargestDenormal =
      std::numeric_limits<float>::min() - std::numeric_limits<float>::denorm_min();
  struct TRow {
    const char* mName;
    float mStored;
    float mLoaded;
  };
  const TRow rows[] = {
      {"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {"+Inf", std::numeric_limits<float>::infinity(), 32767.0f},
      {"-Inf", -std::numeric_limits<float>::infinity(), -32768.0f},
      {"smallest denormal", std::numeric_limits<float>::denorm_min(), 0.0f},
      {"largest denormal", -kLargestDenormal, -kLargestDenormal * 32768.0f},
      {"1e30", 1e30f, 32767.0f},
  };
  constexpr uint32_t kFrames = 4410;
  const std::filesystem::path folder = VelmoraTest::MakeTempFolder("hostile-float-values");
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PluginHost::SwitchOn(effect, 44100.0f, 512);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mName);
    const std::string wav = (folder / "Damaged.wav").string();
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(
        wav, FloatSineWav(kFrames, [&row](uint32_t i, float& sample) {
          if (i % 5 == 2) sample = row.mStored;
        })));
    std::vector<char> chunk = PlexaSine::ZippedInstrument(
        folder.string(), HostileInstrumentXml({std::string()}), wav, HostileSampleEntries(1));
    ASSERT_FALSE(chunk.empty());
    PluginHost::Dispatch(effect, kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data());
    std::vector<float> loaded;
    PlexaSine::EditInstrument(effect, [&](TVelmoraInstrument& instrument) {
      const TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
      const TSample::TBuffer* pBuffer =
          generator.SampleCount() == 1 ? generator.Sample(0)->Buffer().Get() : nullptr;
      if (pBuffer && pBuffer->FrameCount() > 0) {
        loaded.assign(pBuffer->ChannelData(0), pBuffer->ChannelData(0) + pBuffer->FrameCount());
      }
    });
    ASSERT_EQ(size_t(kFrames), loaded.size());
    EXPECT_EQ(row.mLoaded, loaded[2]);
    EXPECT_EQ(row.mLoaded, loaded[kFrames - 3]);
    EXPECT_TRUE(std::all_of(loaded.begin(), loaded.end(), [](float sample) {
      return std::fpclassify(sample) == FP_NORMAL || sample == 0.0f;
    }));
    EXPECT_TRUE(PlayNote(effect).mFinite);
  }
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

namespace velmora {

namespace {

// The folder's place taken by a link to a folder where nobody (root
// neither) makes a file, while the object lives: the folder still is one,
// so the temporary folder is not made anew elsewhere.
class TFolderTakingNoFile {
 public:
  explicit TFolderTakingNoFile(std::string folder) : mFolder(std::move(folder)) {
    while (mFolder.size() > 1 && mFolder.back() == '/') mFolder.pop_back();
    std::filesystem::rename(mFolder, mFolder + ".away");
    std::filesystem::create_directory_symlink("/proc", mFolder);
  }
  ~TFolderTakingNoFile() {
    std::filesystem::remove(mFolder);
    std::filesystem::rename(mFolder + ".away", mFolder);
  }
  TFolderTakingNoFile(const TFolderTakingNoFile&) = delete;
  TFolderTakingNoFile& operator=(const TFolderTakingNoFile&) = delete;

  bool TakesAFile() const {
    const std::string probe = mFolder + "/probe";
    const bool made = VelmoraTest::WriteFileText(probe, "x");
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return made;
  }

 private:
  std::string mFolder;
};

}  // namespace

// The instance's temporary folder takes no file (a full or broken disk, as
// a user without privileges meets it): the host still gets the whole
// instrument, its last edit and its sample data, never an empty chunk.
TEST(PlexaHostileValuesTest, TheChunkIsWholeWhenTheTemporaryFolderTakesNoFile) {
  const std::filesystem::path folder = VelmoraTest::MakeTempFolder("chunk-without-temp");
  const std::string wav = (folder / "Sine.wav").string();
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(wav, FloatSineWav(44100, [](uint32_t, float&) {})));
  std::vector<char> stored = PlexaSine::ZippedInstrument(
      folder.string(), HostileInstrumentXml({std::string()}), wav, HostileSampleEntries(1));
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PluginHost::SwitchOn(effect, 44100.0f, 512);
  PluginHost::Dispatch(effect, kEffSetChunk, 0, vst::TIntPtr(stored.size()), stored.data());
  std::string temporary;
  PlexaSine::EditDocument(effect, [&](TPlexaPluginDocument&) {
    temporary = Utf8(TDirectory::Temp().Path());
  });
  ASSERT_FALSE(temporary.empty());
  PlexaSine::EditInstrument(effect, [](TVelmoraInstrument& instrument) {
    instrument.Name().SetValue(TString(u"Edited"));
  });
  std::vector<char> chunk;
  {
    const TFolderTakingNoFile taken(temporary);
    ASSERT_FALSE(taken.TakesAFile());
    chunk = PluginHost::Chunk(effect);
    // Still the instance's temporary folder, not one made anew.
    std::string asked;
    PlexaSine::EditDocument(effect, [&](TPlexaPluginDocument&) {
      asked = Utf8(TDirectory::Temp().Path());
    });
    EXPECT_EQ(temporary, asked);
  }
  // The sample's data travels in it.
  ASSERT_GT(int(chunk.size()), 44100 * 2);
  EXPECT_NE(std::string::npos,
            PlexaSine::EntryOfChunk(chunk, u"Instrument.xml").find("<Name>Edited</Name>"));

  TEffect* other = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, other);
  PluginHost::SwitchOn(other, 44100.0f, 512);
  PluginHost::Dispatch(other, kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data());
  std::string name;
  int32_t frames = 0;
  PlexaSine::EditInstrument(other, [&](TVelmoraInstrument& instrument) {
    name = Utf8(instrument.Name().Value());
    frames = instrument.SampleGenerator().SampleCount() == 1
                 ? instrument.SampleGenerator().Sample(0)->FrameCount()
                 : 0;
  });
  EXPECT_EQ("Edited", name);
  EXPECT_EQ(44100, frames);
  EXPECT_TRUE(PlayNote(other).mFinite);
  PluginHost::Dispatch(other, vst::kEffClose);
  PluginHost::Dispatch(effect, vst::kEffClose);
}

}  // namespace velmora

namespace velmora {

// A hosted plug-in's state of 8 MB (the XML's text then passes the 10 MB
// the reader takes by default) travels whole through the host's chunk,
// also when the plug-in is missing and only its bytes are held.
TEST(PlexaHostileValuesTest, APluginStateOfMegabytesTravelsThroughTheChunk) {
  std::vector<uint8_t> state(size_t(8) << 20);
  uint32_t noise = 2024;
  for (uint8_t& byte : state) {
    noise = noise * 1664525u + 1013904223u;
    byte = uint8_t(noise >> 24);
  }
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PluginHost::SwitchOn(effect, 44100.0f, 512);
  PlexaSine::EditInstrument(effect, [&state](TVelmoraInstrument& instrument) {
    const TPtr<TAudioPluginDevice> pSynth(new TAudioPluginDevice(
        kPluginArchitectureVst, TString(u"Synth"), TString(u"Synth"), TString(u"Syn")));
    pSynth->ParameterChunk().SetData(state.data(), int(state.size()));
    instrument.PluginGenerator().AssignPlugin(pSynth.Get());
  });
  std::vector<char> chunk = PluginHost::Chunk(effect);
  ASSERT_GT(chunk.size(), state.size() / 2);
  TEffect* other = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, other);
  PluginHost::SwitchOn(other, 44100.0f, 512);
  PluginHost::Dispatch(other, kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data());
  bool same = false;
  PlexaSine::EditInstrument(other, [&](TVelmoraInstrument& instrument) {
    const TAudioPluginDevice* pSynth = instrument.PluginGenerator().PluginDevice();
    const TDocumentByteBag* pBytes = pSynth ? &pSynth->ParameterChunk() : nullptr;
    same = pBytes && size_t(pBytes->Size()) == state.size() &&
           std::memcmp(pBytes->Data(), state.data(), state.size()) == 0;
  });
  EXPECT_TRUE(same);
  PluginHost::Dispatch(other, vst::kEffClose);
  PluginHost::Dispatch(effect, vst::kEffClose);
}

}  // namespace velmora
