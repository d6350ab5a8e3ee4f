#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

namespace VelmoraTest {

// The folder this test executable may write to; created empty at start-up.
const std::string& TempRoot();
// True when TempRoot() is this process's own folder below the system's
// temporary folder (no folder came from outside), which nobody else clears.
bool TempRootIsOwnFallback();

// A new, empty sub-folder of TempRoot() with the given name.
std::string MakeTempFolder(const std::string& name);
// A new, empty sub-folder named `prefix` and the running test's name, with
// its trailing '/'.
std::string CurrentTestFolder(const std::string& prefix = "");

// The whole file, empty when it can't be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);

// Replaces the file with the bytes; false when it can't be written.
bool WriteFileBytes(const std::string& path, const void* bytes, size_t size);
inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFileBytes(path, bytes.data(), bytes.size());
}
inline bool WriteFileText(const std::string& path, const std::string& text) {
  return WriteFileBytes(path, text.data(), text.size());
}

}  // namespace VelmoraTest

}  // namespace velmora
