#include "support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace VelmoraTest {

const std::string& TempRoot() {
  static const std::string sRoot = [] {
    // Set by the main of this executable once the root is made; children
    // started by the tests reuse it as it is.
    if (const char* ready = std::getenv("VELMORA_TEST_ROOT"); ready && *ready)
      return std::string(ready);
    const char* base = std::getenv("VELMORA_TEST_TMP");
    fs::path root = base && *base ? fs::path(base)
                                  : fs::temp_directory_path() / ("velmora-test-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    return root.string();
  }();
  return sRoot;
}

std::string MakeTempFolder(const std::string& name) {
  fs::path p = fs::path(TempRoot()) / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

}  // namespace VelmoraTest
