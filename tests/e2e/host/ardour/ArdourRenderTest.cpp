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

#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/shell/FakeHost.h"
#include "files/audio/AudioFile.h"
#include "foundation/text/String.h"
#include "plugin_shell/PluginEntry.h"
#include "support/TestEnvironment.h"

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

}  // namespace

// One short session: note 69 each second, held half a second, through the chunk Ardour
// restores from a preset before the export.
TEST(ArdourRenderTest, TheRestoredInstrumentSoundsAtItsFundamental) {
  if (!HaveArdour()) GTEST_SKIP() << "Ardour 7 (Debian package ardour) is needed";
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  namespace fs = std::filesystem;
  const fs::path folder = VelmoraTest::MakeTempFolder("ardour-render");
  const fs::path wav = folder / "Sine440.wav";
  ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
  const std::vector<char> chunk = SineInstrumentChunk(wav);
  ASSERT_GT(chunk.size(), 4u);
  const fs::path chunkFile = folder / "Sine.xvmi";
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(chunkFile, chunk.data(), chunk.size()));
  // The built module with its resource folder, alone in the host's VST folder.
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
  const std::string command = "cd '" + folder.string() + "' && HOME='" + home.string() + "' TMPDIR='" +
                              temp.string() + "' XDG_CONFIG_HOME='" +
                              (folder / "config").string() + "' CHUNK='" + chunkFile.string() + "' NOTES=" +
                              std::to_string(PlexaSine::kNote) + " '" + VELMORA_RENDER_SCRIPT +
                              "' 'Velmora Plexa' '" + vst.string() + "' '" + (folder / "out").string() +
                              "' 3 > render.log 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << VelmoraTest::ReadFileText(folder / "render.log");
  const std::string log = VelmoraTest::ReadFileText(folder / "render.log");
  EXPECT_NE(log.find("preset true"), std::string::npos) << log;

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

}  // namespace velmora
