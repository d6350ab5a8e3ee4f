#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "support/TestEnvironment.h"

namespace velmora {

namespace {

bool IsDeathTestChild(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strstr(argv[i], "internal_run_death_test")) return true;
  return false;
}

}  // namespace

}  // namespace velmora

// Blocks the system libraries keep for the whole process, which the leak
// check is not to blame the programs for: fontconfig's parsed configuration
// (every program that starts the font engine) and glibc's LOCPATH search
// list of newlocale (the decimal-comma locale of the XML tests).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:__argz_add_sep\n";
}

int main(int argc, char** argv) {
  using namespace velmora;
  // Configuration, data and temporary files of the code under test go below
  // the build tree, never into the user's folders. A death test's child
  // inherits its parent's folders and must not empty them.
  const bool deathTestChild = IsDeathTestChild(argc, argv);
  if (!deathTestChild) {
    setenv("VELMORA_TEST_ROOT", VelmoraTest::TempRoot().c_str(), 1);
    const struct { const char* mVariable; const char* mFolder; } folders[] = {
        {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},   {"TMPDIR", "tmp"},
        {"HOME", "home"},
    };
    for (const auto& f : folders)
      setenv(f.mVariable, VelmoraTest::MakeTempFolder(f.mFolder).c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // A run outside ctest would otherwise leave its folder behind for good.
  if (!deathTestChild && VelmoraTest::TempRootIsOwnFallback()) {
    std::error_code ignored;
    std::filesystem::remove_all(VelmoraTest::TempRoot(), ignored);
  }
  return result;
}
