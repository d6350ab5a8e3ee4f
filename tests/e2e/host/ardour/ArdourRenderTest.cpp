// Ardour 7 as the real host: a headless session plays the project's sine
// instrument, handed over as the chunk Ardour restores, and exports a WAV.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "files/audio/AudioFile.h"
#include "foundation/product/Product.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/String.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using namespace vst;

namespace {

bool HaveArdour() {
  return std::filesystem::exists("/usr/lib/ardour7/ardour-vst-scanner") &&
         std::system("command -v ardour7-lua >/dev/null") == 0;
}

// The instance's state as the host stores it.
std::vector<char> SineInstrumentChunk(const std::string& wav) {
  gHost.Reset();
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  if (!effect) return {};
  PlexaSine::LoadSineInstrument(effect, wav);
  void* data = nullptr;
  const TIntPtr size = effect->mDispatcher(effect, kEffGetChunk, 0, 0, &data, 0.0f);
  std::vector<char> chunk;
  if (size > 0) chunk.assign(static_cast<char*>(data), static_cast<char*>(data) + size);
  effect->mDispatcher(effect, kEffClose, 0, 0, nullptr, 0.0f);
  return chunk;
}

// The left channel of a WAV file, full scale +-32768.
std::vector<float> LeftChannel(const std::string& path, int32_t& sampleRate) {
  TString error;
  TPtr<TAudioFile> file = OpenAudioFile(TString().FromMultiByte(path.c_str()), error);
  if (!file) return {};
  sampleRate = file->SampleRate();
  std::vector<float> left(size_t(file->NumFrames())), right(left.size());
  TAudioChannels channels(2);
  channels[0] = left.data();
  channels[1] = right.data();
  left.resize(size_t(std::max(0, file->Stream()->ReadFramesConverted(channels, int(left.size())))));
  return left;
}

// The frames where the render turns loud after at least `quiet` silent
// frames (a render that starts loud has its first note cut: not counted).
std::vector<size_t> Onsets(const std::vector<float>& samples, size_t quiet) {
  std::vector<size_t> onsets;
  size_t silent = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const bool loud = std::abs(samples[i]) > 300.0f;
    if (loud && silent >= quiet) onsets.push_back(i);
    silent = loud ? 0 : silent + 1;
  }
  return onsets;
}

// Two samples of the sine, both at its pitch on note 69: "Low" plays notes
// up to 63 through a chain of its own mixer alone, "High" the notes above
// through a formula (a function of its own, twice A) that sets a Gainer
// (device 2, parameter 1: "Volume", 0 .. 4) to 4 x 2 x 0.03125 = 0.25.
const char kFormulaSplitInstrument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<VelmoraInstrument doc_version="31">
  <Name>Formula Split</Name>
  <SampleGenerator>
    <Samples>
      <Sample>
        <Name>Low</Name>
        <Volume>1.0</Volume>
        <LoopMode>Off</LoopMode>
        <DeviceChainIndex>0</DeviceChainIndex>
        <Mapping>
          <BaseNote>69</BaseNote>
          <NoteStart>0</NoteStart>
          <NoteEnd>63</NoteEnd>
        </Mapping>
      </Sample>
      <Sample>
        <Name>High</Name>
        <Volume>1.0</Volume>
        <LoopMode>Off</LoopMode>
        <DeviceChainIndex>1</DeviceChainIndex>
        <Mapping>
          <BaseNote>69</BaseNote>
          <NoteStart>64</NoteStart>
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
        </Devices>
        <Name>Plain</Name>
      </DeviceChain>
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
            <InputA><Value>0.03125</Value></InputA>
            <DestTrack><Value>-1</Value></DestTrack>
            <DestEffect><Value>2</Value></DestEffect>
            <DestParameter><Value>1</Value></DestParameter>
          </FormulaMetaDevice>
          <GainerDevice type="TGainerDevice">
            <IsActive><Value>1.0</Value></IsActive>
            <Volume><Value>1.0</Value></Volume>
          </GainerDevice>
        </Devices>
        <Name>Formula</Name>
      </DeviceChain>
    </DeviceChains>
  </SampleGenerator>
</VelmoraInstrument>
)";

// The user's MIDI actions, which the song's MIDI mapper runs when the
// instance opens: listing its actions, it writes the version of the Lua
// that runs it (LuaJIT's "Lua 5.1"; Ardour's own would be 5.3) to MARKER.
const char kMarkingMidiActions[] = R"(MAX_SEQUENCE_MAPPINGS = 128
MAX_TRACK_MAPPINGS = 64
MAX_SEND_TRACK_MAPPINGS = 32
function available_actions()
  local marker = io.open("MARKER", "w")
  marker:write(_VERSION)
  marker:close()
  return { "Render:Mark" }
end
function invoke_action(name, message)
end
)";

// Renders three seconds of NOTES each second, held half a second, through
// the chunk Ardour restores from a preset before the export; the module
// with its resource folder alone in the host's VST folder. `environment`
// goes before the command. Returns the log; the render is out/render.wav.
std::string RenderChunk(const std::filesystem::path& folder, const std::vector<char>& chunk,
                        const std::string& notes, const std::string& environment = "") {
  namespace fs = std::filesystem;
  const fs::path chunkFile = folder / "Chunk.xvmi";
  EXPECT_TRUE(VelmoraTest::WriteFileBytes(chunkFile, chunk.data(), chunk.size()));
  const fs::path vst = folder / "vst";
  fs::create_directories(vst);
  const fs::path module = VELMORA_PLUGIN_PATH;
  fs::copy_file(module, vst / module.filename());
  // Dated ahead as a copy made in the very second of its scan looks to the
  // host: the render must not depend on when the second turns.
  fs::last_write_time(vst / module.filename(), fs::file_time_type::clock::now() + std::chrono::seconds(10));
  fs::copy(module.parent_path() / "VelmoraPlexa.res", vst / "VelmoraPlexa.res", fs::copy_options::recursive);
  const fs::path home = folder / "home";
  fs::create_directories(home);

  // Ardour's settings, caches, home and temporary files are the test's,
  // never the user's nor the system's.
  const fs::path temp = folder / "tmp";
  fs::create_directories(temp);
  const std::string command = "cd '" + folder.string() + "' && HOME='" + home.string() +
                              "' TMPDIR='" + temp.string() + "' XDG_CONFIG_HOME='" +
                              (folder / "config").string() + "' CHUNK='" + chunkFile.string() +
                              "' NOTES=" + notes + " " + environment + " '" +
                              VELMORA_RENDER_SCRIPT + "' 'Velmora Plexa' '" + vst.string() + "' '" +
                              (folder / "out").string() + "' 3 > render.log 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << VelmoraTest::ReadFileText(folder / "render.log");
  const std::string log = VelmoraTest::ReadFileText(folder / "render.log");
  EXPECT_NE(log.find("preset true"), std::string::npos) << log;
  return log;
}

}  // namespace

TEST(ArdourRenderTest, TheRestoredInstrumentSoundsAtItsFundamental) {
  if (!HaveArdour()) GTEST_SKIP() << "Ardour 7 (Debian package ardour) is needed";
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  namespace fs = std::filesystem;
  const fs::path folder = VelmoraTest::MakeTempFolder("ardour-render");
  const fs::path wav = folder / "Sine440.wav";
  ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
  const std::vector<char> chunk = SineInstrumentChunk(wav);
  ASSERT_GT(chunk.size(), 4u);
  const std::string log = RenderChunk(folder, chunk, std::to_string(PlexaSine::kNote));

  int32_t rate = 0;
  const std::vector<float> left = LeftChannel(folder / "out" / "render.wav", rate);
  ASSERT_FALSE(left.empty()) << log;
  // Where Ardour's export starts within the note pattern varies (it may
  // start inside a note): the notes are found where the render turns loud
  // after silence, and the first two are a second apart.
  const std::vector<size_t> onsets = Onsets(left, size_t(rate) / 10);
  ASSERT_GE(onsets.size(), 2u) << log;
  EXPECT_NEAR(double(onsets[1] - onsets[0]), double(rate), rate / 100.0);
  ASSERT_GE(left.size() - onsets[0], size_t(rate) / 4) << log;
  const std::vector<float> note(left.begin() + long(onsets[0]),
                                left.begin() + long(onsets[0]) + rate / 4);
  const double pitch = PlexaSine::ZeroCrossingPitch(note, double(rate));
  std::cout << "note onset at frame " << onsets[0] << ", next " << onsets[1] - onsets[0]
            << " frames later, " << pitch << " Hz" << std::endl;
  EXPECT_NEAR(pitch, PlexaSine::kFrequency, 1.0);
  const auto power = [&](double frequency) { return PlexaSine::TonePower(note, frequency, double(rate)); };
  EXPECT_GT(power(PlexaSine::kFrequency), 100.0 * power(PlexaSine::kFrequency * 1.5));
  EXPECT_GT(power(PlexaSine::kFrequency), 100.0 * power(PlexaSine::kFrequency / 2.0));
}

// Scripting inside a host that exports its own Lua: the module's Lua is
// LuaJIT opened by the module, which Ardour's Lua never shadows. A formula
// device in the restored chunk sets its Gainer: the two notes of a chord,
// one through each sample's chain, come out at the formula's ratio.
// Without scripting the Gainer stays at 1 and both sound alike. The song's
// MIDI mapper loads the user's actions script only at its first use, which
// a render of notes never makes.
TEST(ArdourRenderTest, AFormulaDeviceRunsInTheHostAndMidiActionsWaitForTheirFirstUse) {
  if (!HaveArdour()) GTEST_SKIP() << "Ardour 7 (Debian package ardour) is needed";
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  namespace fs = std::filesystem;
  const fs::path folder = VelmoraTest::MakeTempFolder("ardour-scripting");
  const fs::path wav = folder / "Sine440.wav";
  ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
  const std::vector<char> chunk = PlexaSine::ZippedInstrument(
      folder.string(), kFormulaSplitInstrument, wav.string(),
      {u"SampleData\\Sample00 (Low).wav", u"SampleData\\Sample01 (High).wav"});
  ASSERT_FALSE(chunk.empty());
  // The plug-in's preferences folder below the session's settings.
  const fs::path config = folder / "plugin-config";
  const fs::path scripts = config / VelmoraTest::Utf8(ProductString()) /
                           VelmoraTest::Utf8(ProductVersionText()) / "Scripts";
  fs::create_directories(scripts);
  const fs::path marker = folder / "actions-ran";
  std::string actions = kMarkingMidiActions;
  actions.replace(actions.find("MARKER"), 6, marker.string());
  ASSERT_TRUE(VelmoraTest::WriteFileText(scripts / "GlobalMidiActions.lua", actions));

  // 69 through the formula's chain, 57 an octave lower through the plain one.
  const std::string log =
      RenderChunk(folder, chunk, "57,69", "PLUGIN_CONFIG='" + config.string() + "'");
  EXPECT_FALSE(fs::exists(marker)) << log;

  int32_t rate = 0;
  const std::vector<float> left = LeftChannel(folder / "out" / "render.wav", rate);
  ASSERT_FALSE(left.empty()) << log;
  const std::vector<size_t> onsets = Onsets(left, size_t(rate) / 10);
  ASSERT_GE(onsets.size(), 1u) << log;
  ASSERT_GE(left.size() - onsets[0], size_t(rate) / 4) << log;
  // From 50 ms into the chord, past both notes' starts, for 200 ms.
  const auto from = left.begin() + long(onsets[0]) + rate / 20;
  const std::vector<float> chord(from, from + rate / 5);
  const double low = PlexaSine::TonePower(chord, PlexaSine::kFrequency / 2.0, double(rate));
  const double high = PlexaSine::TonePower(chord, PlexaSine::kFrequency, double(rate));
  ASSERT_GT(high, 0.0) << log;
  const double ratio = std::sqrt(low / high);
  std::cout << "chord at frame " << onsets[0] << ", amplitude of 220 Hz over 440 Hz " << ratio
            << std::endl;
  EXPECT_NEAR(ratio, 4.0, 0.4);
}

}  // namespace velmora
