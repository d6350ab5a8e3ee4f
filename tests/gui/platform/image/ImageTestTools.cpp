/*
 * Makes pictures and reads them back by running convert as a child process, and walks PNG chunks
 * without it. Pixels pass between the two programs as headerless 8-bit RGBA in a file named after
 * the picture with ".rgba" added, so width and height have to travel separately: as -size when
 * writing, in a small text file when reading.
 */
#include "gui/platform/image/ImageTestTools.h"

#include <cstdio>
#include <sstream>

#include "foundation/system/ProcessLauncher.h"

namespace velmora {

namespace ImageTest {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

bool HaveConvert() {
  char path[4096];
  return ResolveProgramPath("convert", path, sizeof(path));
}

int Convert(const std::vector<std::string>& arguments) {
  // The pointers borrow from the caller's strings, which outlive the call; the closing null marks
  // the end of the vector.
  std::vector<const char*> argv{"convert"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return RunChildProcess(argv.data());
}

TDecoded Decode(const std::string& path) {
  TDecoded decoded;
  const std::string info = path + ".info.txt", raw = path + ".rgba";
  // "[0]" picks the first image, so a file with several still gives one size and one block of
  // pixels.
  if (Convert({path + "[0]", "-format", "%m %w %h", "info:" + info}) != 0) return decoded;
  if (Convert({path + "[0]", "-depth", "8", "rgba:" + raw}) != 0) return decoded;
  std::istringstream words(VelmoraTest::ReadFileText(info));
  words >> decoded.mFormat >> decoded.mWidth >> decoded.mHeight;
  decoded.mRgba = VelmoraTest::ReadFileBytes(raw);
  std::remove(info.c_str());
  std::remove(raw.c_str());
  return decoded;
}

bool WriteRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                  const std::vector<std::string>& options, const std::string& coder) {
  const std::string raw = path + ".rgba";
  if (!VelmoraTest::WriteFileBytes(raw, rgba)) return false;
  std::vector<std::string> arguments{"-size", std::to_string(width) + "x" + std::to_string(height),
                                     "-depth", "8", "rgba:" + raw};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(coder + ":" + path);
  const bool written = Convert(arguments) == 0;
  std::remove(raw.c_str());
  return written;
}

TPngChunks ReadPngChunks(const std::string& path) {
  TPngChunks result;
  const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(path);
  size_t at = 8;
  // Twelve bytes is the smallest chunk: length, type and checksum of four bytes each, with no
  // data.
  while (bytes.size() >= 8 && at + 12 <= bytes.size()) {
    const uint32_t length = BigEndian32(&bytes[at]);
    if (at + 12 + length > bytes.size()) break;
    const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
    const std::vector<uint8_t> data(bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
    // The IHDR data starts with width and height, four bytes each, so depth is byte 8, colour type
    // 9 and interlace 12.
    if (type == "IHDR" && length >= 13) {
      result.mBitDepth = data[8];
      result.mColorType = data[9];
      result.mInterlace = data[12];
    }
    result.mChunks.emplace(type, data);
    at += 12 + length;
  }
  return result;
}

TString ToPath(const std::string& path) {
  TString result;
  result.FromMultiByte(path.c_str());
  return result;
}

}  // namespace ImageTest

}  // namespace velmora
