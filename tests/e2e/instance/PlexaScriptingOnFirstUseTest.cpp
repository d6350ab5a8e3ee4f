// A host that only plays an instrument never maps the Lua library: the
// song's mappers make their interpreters at the first use of a script.
// Nor does it map the image library, opened at the first image file.
// Lua loads once per process, so each check runs in a process of its own
// (this program again, this test alone): once with the system's Lua, once
// on a library path whose Lua library holds no Lua.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/mapping/MidiMapper.h"
#include "model/mapping/OscMapper.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using namespace vst;

namespace {

constexpr const char* kFirstUseChild = "VELMORA_FIRST_USE_CHILD";

// Asked of the process's own map, so that asking loads nothing.
bool LibraryIsMapped(const char* name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

constexpr const char* kLua = "libluajit-5.1.so";
constexpr const char* kFreeImage = "libfreeimage.so";

// The peak of the left channel over half a second of a held note.
float PlayNotePeak(TEffect* effect) {
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
  float peak = 0.0f;
  for (int i = 0; i < 44; ++i) {
    PluginHost::TBlock block(512);
    block.Process(effect, 512);
    for (const float value : block.mOutputs[0]) peak = std::max(peak, std::fabs(value));
  }
  return peak;
}

// The child's part: an instance made and played, then the first scripts.
void RunFirstUseChild(const std::string& folder, bool withLua) {
  ASSERT_FALSE(LibraryIsMapped(kLua));
  ASSERT_FALSE(LibraryIsMapped(kFreeImage));
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PluginHost::SwitchOn(effect, 44100.0f, 512);
  const std::string sine = folder + "/Sine440.wav";
  ASSERT_TRUE(PlexaSine::WriteSineWav(sine));
  PlexaSine::LoadSineInstrument(effect, sine);
  EXPECT_GT(PlayNotePeak(effect), 0.1f);
  EXPECT_FALSE(LibraryIsMapped(kLua));
  EXPECT_FALSE(LibraryIsMapped(kFreeImage));

  const size_t logMark = VelmoraTest::LogSize();
  PlexaSine::EditDocument(effect, [withLua](TPlexaPluginDocument& document) {
    TMidiMapper& midi = *document.Song()->MidiMapper();
    TOscMapper& osc = *document.Song()->OscMapper();
    // The shipped scripts of the resource folder, read now.
    midi.ActionNames();
    EXPECT_EQ(withLua, midi.ScriptingEngine() != nullptr);
    EXPECT_EQ(withLua, osc.ScriptingEngine() != nullptr);
  });
  EXPECT_TRUE(LibraryIsMapped(kLua));
  // The stand-in library lacks Lua's functions.
  const std::string message =
      "Scripting is not available: it needs lua_newstate from libluajit-5.1.so.2, which the installed "
      "libluajit-5.1.so.2 lacks";
  int midiSaid = 0;
  int oscSaid = 0;
  for (const std::string& line : VelmoraTest::LogLinesSince(logMark)) {
    midiSaid += line.find("MIDI: " + message) != std::string::npos;
    oscSaid += line.find("Osc: " + message) != std::string::npos;
  }
  // Each mapper says it once, when its script is first wanted.
  EXPECT_EQ(midiSaid, withLua ? 0 : 1);
  EXPECT_EQ(oscSaid, withLua ? 0 : 1);
  // The instance plays on either way.
  EXPECT_GT(PlayNotePeak(effect), 0.1f);
  PluginHost::Dispatch(effect, kEffClose);
}

}  // namespace

TEST(PlexaScriptingOnFirstUseTest, PlayingMapsNoLuaNorImagesAndTheFirstScriptLoadsLua) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  if (const char* child = std::getenv(kFirstUseChild)) {
    const std::string mode(child);
    const size_t colon = mode.find(':');
    ASSERT_NE(colon, std::string::npos);
    RunFirstUseChild(mode.substr(colon + 1), mode.substr(0, colon) == "lua");
    return;
  }
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const bool withLua : {true, false}) {
    const std::string folder =
        VelmoraTest::MakeTempFolder(withLua ? "first-use-lua" : "first-use-no-lua");
    const std::string log = folder + "/child.log";
    const std::string libraryPath =
        withLua ? std::string() : std::string("LD_LIBRARY_PATH='") + VELMORA_NO_LUA_PATH + "' ";
    const std::string command =
        std::string(kFirstUseChild) + "='" + (withLua ? "lua:" : "none:") + folder + "' " +
        libraryPath + "VELMORA_TEST_ROOT= VELMORA_TEST_TMP='" + folder + "/root' '" + program +
        "' --gtest_filter=PlexaScriptingOnFirstUseTest.* > '" + log + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0)
        << (withLua ? "with Lua:\n" : "without Lua:\n") << VelmoraTest::ReadFileText(log);
  }
}

}  // namespace velmora
