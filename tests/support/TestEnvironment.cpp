/*
 * Gives tests a scratch directory and whole-file read and write helpers. The root is settled once,
 * on first use, and the folder helpers build beneath it, emptying a folder that is asked for
 * again. A file that can't be opened shows as an empty result or false.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace velmora {

namespace fs = std::filesystem;

namespace VelmoraTest {

namespace {

struct TRoot {
  std::string mPath;
  // True only for the process-numbered path made up here; a root taken from either variable leaves
  // it false.
  bool mIsOwnFallback = false;
};

const TRoot& Root() {
  static const TRoot sRoot = [] {
    // Set by the main of this executable once the root is made; children
    // started by the tests reuse it as it is.
    if (const char* ready = std::getenv("VELMORA_TEST_ROOT"); ready && *ready) return TRoot{ready};
    const char* base = std::getenv("VELMORA_TEST_TMP");
    const bool given = base && *base;
    const fs::path root =
        given ? fs::path(base)
              : fs::temp_directory_path() / ("velmora-test-" + std::to_string(getpid()));
    // A given base is itself emptied, not a subfolder of it.
    fs::remove_all(root);
    fs::create_directories(root);
    return TRoot{root.string(), !given};
  }();
  return sRoot;
}

}  // namespace

const std::string& TempRoot() { return Root().mPath; }

bool TempRootIsOwnFallback() { return Root().mIsOwnFallback; }

std::string MakeTempFolder(const std::string& name) {
  fs::path p = fs::path(TempRoot()) / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

std::string CurrentTestFolder(const std::string& prefix) {
  // Needs a running test. Prefix "log-" in test Opens ends in "log-Opens/", so a file name can be
  // appended directly.
  return MakeTempFolder(prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  uint8_t block[65536];
  for (size_t n; (n = std::fread(block, 1, sizeof(block), file)) > 0;) bytes.insert(bytes.end(), block, block + n);
  std::fclose(file);
  return bytes;
}

std::string ReadFileText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool WriteFileBytes(const std::string& path, const void* bytes, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(bytes, 1, size, file) == size;
  // Closing comes first so that it also happens after a failed write; buffered data may fail only
  // here.
  return std::fclose(file) == 0 && written;
}

}  // namespace VelmoraTest

}  // namespace velmora
