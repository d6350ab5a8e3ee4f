// A host of our own: loads the plug-in module as hosts do, drives its
// dispatcher, sends MIDI and pulls audio.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host/PluginHost.h"
#include "support/RealtimeExpectations.h"
#include "support/TestEnvironment.h"
#include "support/ThreadPageFaults.h"

namespace velmora {

using namespace vst;
using PluginHost::gHostVersion;
using PluginHost::HostCallback;
using PluginHost::TBlock;
using PluginHost::TModule;

namespace {

std::string RunCommand(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) {
      output += line;
    }
    pclose(pipe);
  }
  return output;
}

class PluginHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { spModule = new TModule(VELMORA_PLUGIN_PATH); }
  static void TearDownTestSuite() {
    delete spModule;
    spModule = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(spModule->mpHandle, nullptr) << dlerror();
    ASSERT_NE(spModule->mpMain, nullptr);
    gHostVersion = 2400;
  }

  static TEffect* Create() { return spModule->mpMain(HostCallback); }
  // Opened at 48 kHz and 64 frames and resumed on this thread; null if no
  // instance was made.
  static TEffect* CreateAndResume() {
    TEffect* effect = Create();
    if (effect) {
      Dispatch(effect, kEffOpen);
      Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
      Dispatch(effect, kEffSetBlockSize, 0, 64);
      Dispatch(effect, kEffMainsChanged, 0, 1);
    }
    return effect;
  }
  static TIntPtr Dispatch(TEffect* effect, int32_t opcode, int32_t index = 0, TIntPtr value = 0, void* ptr = nullptr,
                          float opt = 0.0f) {
    return effect->mDispatcher(effect, opcode, index, value, ptr, opt);
  }
  static std::string Text(TEffect* effect, int32_t opcode, int32_t index = 0) {
    char text[256] = {};
    Dispatch(effect, opcode, index, 0, text);
    return text;
  }

  static TModule* spModule;
};

TModule* PluginHostTest::spModule = nullptr;

// Runs one test of this suite in a process of its own, as a host that
// loads nothing but the module (the test sees VELMORA_FRESH_HOST).
void ExpectPassesInAFreshHost(const char* test) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string output = RunCommand("VELMORA_FRESH_HOST=1 '" + self +
                                        "' --gtest_filter=PluginHostTest." + test + " 2>&1");
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace

TEST_F(PluginHostTest, OnlyTheEntryIsExportedUnderItsTwoNames) {
  const std::string symbols = RunCommand(std::string("nm -D --defined-only '") + VELMORA_PLUGIN_PATH + "'");
  std::set<std::string> names;
  std::set<std::string> addresses;
  char address[64], type[8], name[256];
  for (const char* line = symbols.c_str(); *line;) {
    if (std::sscanf(line, "%63s %7s %255s", address, type, name) == 3) {
      names.insert(name);
      addresses.insert(address);
    }
    line = std::strchr(line, '\n');
    line = line ? line + 1 : "";
  }
  EXPECT_EQ(names, (std::set<std::string>{"VSTPluginMain", "main"})) << symbols;
  EXPECT_EQ(addresses.size(), 1u) << symbols;
  EXPECT_EQ(dlsym(spModule->mpHandle, "main"), reinterpret_cast<void*>(spModule->mpMain));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(VELMORA_PLUGIN_PATH).parent_path() /
                                            "VelmoraPlexa.res" / "Skin"));
}

// A host that exports a Lua of its own (Ardour does) would take every Lua
// call the module leaves to the dynamic linker: the module neither asks for
// nor offers a Lua symbol, and needs no Lua library.
TEST_F(PluginHostTest, TheModulesLuaIsItsOwn) {
  const std::string module = VELMORA_PLUGIN_PATH;
  const std::string symbols = RunCommand("nm -D '" + module + "'");
  ASSERT_NE(symbols.find("VSTPluginMain"), std::string::npos) << symbols;
  const char* const prefixes[] = {"lua_", "luaL_", "luaJIT_", "luaopen_", "lj_"};
  char first[256], second[256], third[256];
  for (const char* line = symbols.c_str(); *line;) {
    // "address type name" for defined symbols, "type name" for wanted ones.
    const int fields = std::sscanf(line, "%255s %255s %255s", first, second, third);
    const std::string name = fields == 3 ? third : fields == 2 ? second : "";
    for (const char* prefix : prefixes) {
      EXPECT_NE(name.rfind(prefix, 0), 0u) << name;
    }
    line = std::strchr(line, '\n');
    line = line ? line + 1 : "";
  }
  const std::string needed = RunCommand("objdump -p '" + module + "' | grep NEEDED");
  ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("lua"), std::string::npos) << needed;
}

// The module loads only what playing needs: FFmpeg, libcurl and FreeImage
// are opened when a file, the update check or an image file first needs
// them, so the module asks the dynamic linker for none, and a fresh host
// that loads it, creates an instance, opens and plays it maps none.
// (LuaJIT is opened at the first interpreter, which an instance makes at
// once for its MIDI and OSC actions.) A process of its own: the other
// tests here use them.
TEST_F(PluginHostTest, AHostThatOnlyPlaysMapsNoOptionalLibrary) {
  const char* const optional[] = {"libavformat", "libavcodec", "libavutil", "libcurl",
                                  "libfreeimage"};
  if (std::getenv("VELMORA_FRESH_HOST")) {
    TEffect* effect = CreateAndResume();
    ASSERT_NE(effect, nullptr);
    TBlock block(64, 0.0f);
    block.Process(effect, 64);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      for (const char* name : optional) {
        EXPECT_EQ(line.find(name), std::string::npos) << line;
      }
    }
    Dispatch(effect, kEffMainsChanged, 0, 0);
    EXPECT_EQ(Dispatch(effect, kEffClose), 1);
    return;
  }
  const std::string needed =
      RunCommand(std::string("objdump -p '") + VELMORA_PLUGIN_PATH + "' | grep NEEDED");
  ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;
  for (const char* name : optional) {
    EXPECT_EQ(needed.find(name), std::string::npos) << needed;
  }
  ExpectPassesInAFreshHost("AHostThatOnlyPlaysMapsNoOptionalLibrary");
}

// The code that starts and plays an instance, which the module's link lays
// between two marks, is mapped in at the host's resume: reading each of its
// pages afterwards faults none in. The marks hold real ranges, so the order
// took effect.
TEST_F(PluginHostTest, TheCodeAHostThatOnlyPlaysRunsIsMappedInAtTheResume) {
#if !defined(VELMORA_START_ORDER) || !VELMORA_START_ORDER
  GTEST_SKIP() << "the module is linked without its start order (lld, Release only)";
#endif
  if (!kPageFaultsCounted) GTEST_SKIP() << "faults are not counted under the sanitizers";
  if (!std::getenv("VELMORA_FRESH_HOST")) {
    ExpectPassesInAFreshHost("TheCodeAHostThatOnlyPlaysRunsIsMappedInAtTheResume");
    return;
  }
  struct TRange {
    const char* mpBegin;
    const char* mpEnd;
    uintptr_t mLeast;
    uintptr_t mBegin = 0;
    uintptr_t mEnd = 0;
  };
  // Measured: 1.4 MiB of start code and 16 KiB of hot code.
  TRange ranges[] = {{"VelmoraStartCodeBegin", "VelmoraStartCodeEnd", 256 * 1024},
                     {"VelmoraHotCodeBegin", "VelmoraHotCodeEnd", 8 * 1024}};
  std::istringstream symbols(RunCommand(std::string("nm '") + VELMORA_PLUGIN_PATH + "'"));
  for (std::string line; std::getline(symbols, line);) {
    const uintptr_t offset = std::strtoull(line.c_str(), nullptr, 16);
    for (TRange& range : ranges) {
      if (line.ends_with(std::string(" ") + range.mpBegin)) range.mBegin = offset;
      if (line.ends_with(std::string(" ") + range.mpEnd)) range.mEnd = offset;
    }
  }
  for (const TRange& range : ranges) {
    ASSERT_GE(range.mEnd, range.mBegin + range.mLeast)
        << range.mpBegin << " " << range.mBegin << ", " << range.mpEnd << " " << range.mEnd;
  }
  Dl_info module{};
  ASSERT_NE(0, dladdr(reinterpret_cast<void*>(spModule->mpMain), &module));
  TEffect* effect = CreateAndResume();
  ASSERT_NE(effect, nullptr);
  const auto* code = static_cast<const volatile unsigned char*>(module.dli_fbase);
  for (const TRange& range : ranges) {
    const uint64_t before = ThreadPageFaults();
    unsigned sum = 0;
    for (uintptr_t offset = range.mBegin; offset < range.mEnd; offset += 4096) sum += code[offset];
    EXPECT_EQ(0u, ThreadPageFaults() - before)
        << range.mpBegin << ": " << sum << ", " << (range.mEnd - range.mBegin) / 1024 << " KiB";
  }
  Dispatch(effect, kEffMainsChanged, 0, 0);
  EXPECT_EQ(Dispatch(effect, kEffClose), 1);
}

// The loaded module's code can be mapped with 2 MiB pages: its address and
// its file offset agree modulo 2 MiB (4 KiB apart without the module's
// alignment, which left a kernel's memory monitor stalling the audio
// thread).
TEST_F(PluginHostTest, TheModulesCodeLiesOnWholeHugePages) {
  const std::string module = std::filesystem::canonical(VELMORA_PLUGIN_PATH).string();
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int code = 0;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0, offset = 0;
    char permissions[5] = {};
    if (line.find(module) == std::string::npos ||
        std::sscanf(line.c_str(), "%lx-%lx %4s %lx", &start, &end, permissions, &offset) != 4 ||
        permissions[2] != 'x') {
      continue;
    }
    ++code;
    EXPECT_EQ((start - offset) % (2ul << 20), 0u) << line;
  }
  EXPECT_EQ(code, 1);
}

// Hosts on a glibc older than 2.36 load the module too: it asks for no
// version mark only newer ones define (packed relocations' one).
TEST_F(PluginHostTest, TheModuleNeedsNoGlibcMarkOfPackedRelocations) {
  const std::string versions = RunCommand(std::string("readelf -V '") + VELMORA_PLUGIN_PATH + "'");
  ASSERT_NE(versions.find("GLIBC_2."), std::string::npos) << versions;
  EXPECT_EQ(versions.find("GLIBC_ABI_DT_RELR"), std::string::npos) << versions;
}

TEST_F(PluginHostTest, TheHostSeesTheInstrumentsIdentity) {
  TEffect* effect = Create();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->mMagic, kEffectMagic);
  EXPECT_EQ(effect->mUniqueId, FourCharacters('V', 'M', 'P', 'X'));
  EXPECT_EQ(effect->mVersion, 100);
  EXPECT_EQ(effect->mNumPrograms, 128);
  EXPECT_EQ(effect->mNumParams, 8);
  EXPECT_EQ(effect->mNumInputs, 2);
  EXPECT_EQ(effect->mNumOutputs, 24);
  EXPECT_EQ(effect->mFlags & (kFlagIsSynth | kFlagCanReplacing | kFlagProgramChunks),
            kFlagIsSynth | kFlagCanReplacing | kFlagProgramChunks);
  EXPECT_EQ(Text(effect, kEffGetEffectName), "Velmora Plexa");
  EXPECT_EQ(Text(effect, kEffGetVendorString), "Velmora");
  EXPECT_EQ(Dispatch(effect, kEffGetVendorVersion), 100);
  EXPECT_EQ(Dispatch(effect, kEffCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 1);
  EXPECT_EQ(Dispatch(effect, kEffCanDo, 0, 0, const_cast<char*>("sendVstMidiEvent")), -1);
  EXPECT_EQ(Dispatch(effect, kEffCanDo, 0, 0, const_cast<char*>("somethingNew")), 0);
  TPinProperties pin = {};
  ASSERT_EQ(Dispatch(effect, kEffGetInputProperties, 1, 0, &pin), 1);
  EXPECT_STREQ(pin.mLabel, "In 01");
  ASSERT_EQ(Dispatch(effect, kEffGetOutputProperties, 23, 0, &pin), 1);
  EXPECT_STREQ(pin.mLabel, "Out 12");
  EXPECT_EQ(Dispatch(effect, kEffGetOutputProperties, 24, 0, &pin), 0);
  effect->mSetParameter(effect, 3, 1.5f);
  EXPECT_EQ(effect->mGetParameter(effect, 3), 1.0f);
  effect->mSetParameter(effect, 3, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(effect->mGetParameter(effect, 3), 0.0f);
  EXPECT_EQ(effect->mGetParameter(effect, 99), 0.0f);
  EXPECT_EQ(Dispatch(effect, kEffClose), 1);
}

TEST_F(PluginHostTest, AHostileHostGetsSaneAnswers) {
  TEffect* effect = Create();
  ASSERT_NE(effect, nullptr);
  Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, 0.0f);
  Dispatch(effect, kEffSetBlockSize, 0, 64);
  // MIDI and audio before any open or resume, more events than a block holds.
  std::vector<TMidiEvent> events;
  for (int32_t i = 0; i < 600; ++i) events.push_back(PluginHost::Midi(0x90, 69, 100, i % 64));
  PluginHost::TEventList list(std::move(events));
  EXPECT_EQ(Dispatch(effect, kEffProcessEvents, 0, 0, list.List()), 1);
  TBlock block(200, 9.0f);
  for (int32_t frames : {1, 7, 64}) {
    block.Process(effect, frames);
    EXPECT_NE(block.mOutputs[0][size_t(frames - 1)], 9.0f) << frames;
    EXPECT_TRUE(std::isfinite(block.mOutputs[23][0]));
  }
  block.Process(effect, 200);  // past the block size: the rest is silence
  EXPECT_EQ(block.mOutputs[5][199], 0.0f);
  block.Process(effect, -4);
  TSpeakerArrangement input = {}, output = {};
  input.mNumChannels = 2;
  output.mNumChannels = 5;
  EXPECT_EQ(Dispatch(effect, kEffSetSpeakerArrangement, 0, reinterpret_cast<TIntPtr>(&input), &output), 0);
  output.mNumChannels = 4;
  EXPECT_EQ(Dispatch(effect, kEffSetSpeakerArrangement, 0, reinterpret_cast<TIntPtr>(&input), &output), 0);
  EXPECT_EQ(Dispatch(effect, kEffGetProgramNameIndexed, 300, 0, nullptr), 0);
  EXPECT_EQ(Dispatch(effect, kEffGetChunk, 0, 0, nullptr), 0);
  EXPECT_EQ(Dispatch(effect, kEffSetChunk, 0, 16, nullptr), 0);
  EXPECT_EQ(Dispatch(effect, kEffEditOpen, 0, 0, nullptr), 0);
  EXPECT_EQ(Dispatch(effect, 4000), 0);
  EXPECT_EQ(Dispatch(effect, kEffClose), 1);  // never opened
}

TEST_F(PluginHostTest, TwoInstancesLiveSideBySideAndTheStateMovesInTheChunk) {
  TEffect* first = Create();
  TEffect* second = Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Dispatch(first, kEffOpen);
  Dispatch(second, kEffOpen);
  first->mSetParameter(first, 2, 0.75f);
  void* data = nullptr;
  const TIntPtr size = Dispatch(first, kEffGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  const std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
  EXPECT_EQ(Dispatch(second, kEffSetChunk, 0, size, const_cast<char*>(chunk.data())), 0);
  EXPECT_EQ(second->mGetParameter(second, 2), 0.75f);
  void* again = nullptr;
  const TIntPtr secondSize = Dispatch(second, kEffGetChunk, 0, 0, &again);
  ASSERT_GT(secondSize, 0);
  EXPECT_EQ(std::memcmp(again, "PK", 2), 0);
  // Back in the first instance it is the same instrument file again (its
  // entries carry the time of saving). Each instance's song has a tempo of
  // its own, which the instrument stores, so only the first gives the first
  // file back.
  const std::vector<char> back(static_cast<char*>(again), static_cast<char*>(again) + secondSize);
  EXPECT_EQ(Dispatch(first, kEffSetChunk, 0, secondSize, const_cast<char*>(back.data())), 0);
  EXPECT_EQ(first->mGetParameter(first, 2), 0.75f);
  ASSERT_EQ(Dispatch(first, kEffGetChunk, 0, 0, &data), size);
  EXPECT_EQ(Dispatch(first, kEffClose), 1);
  TBlock block(64, 9.0f);
  block.Process(second, 64);
  EXPECT_EQ(Dispatch(second, kEffClose), 1);

  TEffect* later = Create();  // both layers start again
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(Dispatch(later, kEffClose), 1);
}

TEST_F(PluginHostTest, NoInstanceForAHostWithoutVersionOrWithoutSkin) {
  gHostVersion = 0;
  EXPECT_EQ(Create(), nullptr);
  gHostVersion = 2400;
  // A copy without its resource folder: "Missing resource files".
  const std::filesystem::path folder = VelmoraTest::MakeTempFolder("moved-plugin");
  const std::filesystem::path copy = folder / "VelmoraPlexa.so";
  std::filesystem::copy_file(VELMORA_PLUGIN_PATH, copy, std::filesystem::copy_options::overwrite_existing);
  {
    TModule moved(copy.string());
    ASSERT_NE(moved.mpMain, nullptr) << dlerror();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(moved.mpMain(HostCallback), nullptr);
    const std::string told = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(told.find("Missing resource files"), std::string::npos) << told;
    EXPECT_NE(told.find("'VelmoraPlexa.res' folder"), std::string::npos) << told;
    EXPECT_EQ(moved.mpMain(HostCallback), nullptr);
  }
}

// The module as a host loads it: its first block after a resume, on a host
// audio thread it has never met, allocates nothing, takes no lock and makes
// no system call. Only here, through dlopen, does the C library make a
// thread's storage of the module lazily on its first use.
TEST_F(PluginHostTest, TheFirstBlockOnANewAudioThreadIsClean) {
  for (const int32_t frames : {64, 256}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    TEffect* effect = Create();
    ASSERT_NE(effect, nullptr);
    Dispatch(effect, kEffOpen);
    Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effect, kEffSetBlockSize, 0, frames);
    std::thread([effect] { Dispatch(effect, kEffMainsChanged, 0, 1); }).join();
    TBlock block(frames);
    std::vector<TMidiEvent> events{PluginHost::Midi(0x90, 60, 100, 0),
                                   PluginHost::Midi(0xB0, 1, 64, 3)};
    PluginHost::TEventList notes(std::move(events));
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      probe.Begin();
      Dispatch(effect, kEffProcessEvents, 0, 0, notes.List());
      block.Process(effect, frames);
      probe.End();
    });
    ExpectCleanOnNewThread(counts);
    std::thread([effect] { Dispatch(effect, kEffMainsChanged, 0, 0); }).join();
    EXPECT_EQ(Dispatch(effect, kEffClose), 1);
  }
}

}  // namespace velmora
