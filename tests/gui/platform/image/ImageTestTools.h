#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text/String.h"
#include "support/TestEnvironment.h"

namespace velmora {

// Image fixtures and read-back for the tests: ImageMagick's convert runs as
// a separate process with an argument vector, and PNG chunks are read here.
namespace ImageTest {

bool HaveConvert();
// Runs convert with the arguments; its exit status, -1 when it can't run.
int Convert(const std::vector<std::string>& arguments);

// A picture as ImageMagick reads it back.
struct TDecoded {
  std::string mFormat;  // "BMP", "TIFF", "PNG", "JPEG"
  int mWidth = 0;
  int mHeight = 0;
  std::vector<uint8_t> mRgba;  // 8 bits a channel, rows top to bottom
};
// Empty format when convert can't read the file.
TDecoded Decode(const std::string& path);

// Writes RGBA bytes through convert with the extra options (placed before
// the output) as `coder`:path, a PNG by default; false on failure.
bool WriteRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                  const std::vector<std::string>& options = {}, const std::string& coder = "PNG32");

// The chunks of a PNG file by type (the first of each type), and the
// IHDR's bit depth, colour type and interlace method.
struct TPngChunks {
  std::map<std::string, std::vector<uint8_t>> mChunks;
  int mBitDepth = -1;
  int mColorType = -1;
  int mInterlace = -1;
  bool Has(const std::string& type) const { return mChunks.count(type) != 0; }
};
TPngChunks ReadPngChunks(const std::string& path);

TString ToPath(const std::string& path);

// Tests that need convert: skipped without it, each with a folder of its
// own (mFolder, ending in '/').
class TFixture : public testing::Test {
 protected:
  explicit TFixture(std::string prefix) : mPrefix(std::move(prefix)) {}
  void SetUp() override {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    mFolder = VelmoraTest::CurrentTestFolder(mPrefix);
  }
  std::string mPrefix;
  std::string mFolder;
};

}  // namespace ImageTest

}  // namespace velmora
