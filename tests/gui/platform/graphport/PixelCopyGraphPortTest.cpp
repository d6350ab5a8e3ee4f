/*
 * Checks how the port loads picture files into surfaces: the cache for small images, alpha masks,
 * pixel formats, error texts and the images for a doubled interface scale. Pictures are generated
 * so that each pixel's colour, and on request its alpha, follows from its position, which lets a
 * test compute what it should read back. Load goes through the port, whose read counts tell a
 * decoded file from a cached one. The helpers at the end build a PNG byte by byte for a size that
 * could not be written as a real picture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/system/SharedLibraries.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/graphport/GraphPortTestSupport.h"
#include "gui/platform/image/FreeImageLibrary.h"
#include "gui/platform/image/ImageTestTools.h"
#include "gui/platform/surface/AlphaMask.h"
#include "gui/platform/surface/UiScale.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using GraphPortTest::TGraphPortFixture;
using GraphPortTest::Utf8;

class PixelCopyGraphPortTest : public TGraphPortFixture {
 protected:
  // Picture and Load need the folder and the port that the base creates.
  void SetUp() override {
    TGraphPortFixture::SetUp();
    if (!ImageTest::HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  // An RGBA picture whose pixel (x, y) is (x * 10, y * 10, 100, alpha).
  std::string Picture(const std::string& name, int width, int height, int alpha = 255) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // A negative alpha asks for a value of its own per pixel, x * 16 + y, so pixel (3, 5) gets
        // 53. The values stay distinct up to 16 x 16 pixels. Colours wrap past 255, from x 26 on.
        rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 10), 100,
                                 static_cast<uint8_t>(alpha < 0 ? x * 16 + y : alpha)});
      }
    }
    const std::string path = mFolder + name;
    EXPECT_TRUE(ImageTest::WriteRgbaPng(path, width, height, rgba));
    return path;
  }
  std::string Converted(const std::string& from, const std::string& to, bool dropAlpha = false) {
    std::vector<std::string> arguments = {from};
    if (dropAlpha) arguments.insert(arguments.end(), {"-alpha", "off"});
    arguments.push_back(to);
    EXPECT_EQ(ImageTest::Convert(arguments), 0);
    // The target may carry a format prefix such as PNG24: for convert. It is not part of the file
    // name, so only the text after the first colon is returned.
    const size_t colon = to.find(':');
    return colon == std::string::npos ? to : to.substr(colon + 1);
  }
  TPtr<TSurface> Load(const std::string& path, bool ignoreAlpha = false) {
    return Port().LoadBitmapFile(ImageTest::ToPath(path), {}, ignoreAlpha);
  }
  std::string LoadError(const std::string& path) {
    return VelmoraTest::ThrownText([&] { Load(path); });
  }
  static std::vector<uint8_t> Rows(const TSurface& surface) {
    const TSurfaceSize size = surface.Size();
    std::vector<uint8_t> rows;
    for (int y = 0; y < size.mHeight; ++y) {
      // Rows lie a pitch apart, which may be more than their pixels need. Only the pixel bytes are
      // copied, so padding cannot upset a comparison.
      const uint8_t* row = surface.Pixels() + y * surface.Pitch();
      rows.insert(rows.end(), row, row + size.mWidth * surface.BitsPerPixel() / 8);
    }
    return rows;
  }
  static std::vector<uint8_t> MaskBytes(const TSurface& surface) {
    // The cast relies on the port under test making masks of this type. A surface without a mask
    // gives an empty vector.
    const auto* mask = static_cast<const TPixelCopyAlphaMask*>(surface.AlphaMask());
    if (!mask) return {};
    return std::vector<uint8_t>(mask->Bytes().Data(), mask->Bytes().Data() + mask->Bytes().Size());
  }
};

TEST_F(PixelCopyGraphPortTest, ASmallImageIsDecodedOnceAndCopiedAfterwards) {
  // 16 x 16 is 256 pixels, few enough for the cache.
  const std::string path = Picture("icon.PNG", 16, 16, -1);
  const TPtr<TSurface> first = Load(path);
  const TPtr<TSurface> second = Load(path);
  EXPECT_EQ(Port().mReads[path], 1);
  EXPECT_EQ(Rows(*first), Rows(*second));
  EXPECT_EQ(MaskBytes(*first), MaskBytes(*second));
  EXPECT_EQ(second->Pixel(TPoint{3, 5}), (TColor{30, 50, 100}));
  // The mask holds one byte per pixel, row by row, so (3, 5) sits at 5 * 16 + 3 = 83 and holds 53.
  EXPECT_EQ(MaskBytes(*second)[5 * 16 + 3], 3 * 16 + 5);
  EXPECT_TRUE(second->IsLocked());

  // Another letter case of the same path shares the entry.
  std::string upper = path;
  // The file name has 8 characters, and the first four of them are replaced.
  upper.replace(upper.size() - 8, 4, "ICON");
  EXPECT_NE(Load(upper), nullptr);
  // No read under the new spelling, so the surface came from the cache. The count of one entry
  // below confirms that no second one was made.
  EXPECT_EQ(Port().mReads[upper], 0);
  EXPECT_EQ(Port().CachedBitmapCount(), 1);
}

TEST_F(PixelCopyGraphPortTest, OnlyImagesBelowAThousandPixelsAreCached) {
  struct TCacheCase {
    int mWidth;
    int mHeight;
    int mReads;
  };
  // 40 x 24 is 960 pixels, so the second load is served from the cache. 40 x 25 is exactly 1000
  // and is read twice: the limit itself is already too large.
  for (const TCacheCase& c : {TCacheCase{40, 24, 1}, TCacheCase{40, 25, 2}}) {
    const std::string path =
        Picture("size" + std::to_string(c.mWidth) + "x" + std::to_string(c.mHeight) + ".png",
                c.mWidth, c.mHeight);
    Load(path);
    Load(path);
    EXPECT_EQ(Port().mReads[path], c.mReads) << c.mWidth << " x " << c.mHeight;
  }
}

TEST_F(PixelCopyGraphPortTest, OnlyImagesWithAnAlphaChannelGetAMask) {
  const std::string rgba = Picture("alpha.png", 5, 3, -1);
  const TPtr<TSurface> masked = Load(rgba);
  std::vector<uint8_t> expected;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) expected.push_back(static_cast<uint8_t>(x * 16 + y));
  }
  EXPECT_EQ(MaskBytes(*masked), expected);

  struct TNoMaskCase {
    std::string mPath;
    bool mIgnoreAlpha;
  };
  // Two files without an alpha channel, and one that has alpha while the caller asks to ignore it.
  const TNoMaskCase cases[] = {
      {Converted(rgba, "PNG24:" + mFolder + "rgb.png", true), false},
      {Converted(rgba, "BMP3:" + mFolder + "rgb.bmp", true), false},
      {Picture("ignored.png", 5, 3, 7), true},
  };
  for (const TNoMaskCase& c : cases) {
    const TPtr<TSurface> surface = Load(c.mPath, c.mIgnoreAlpha);
    EXPECT_EQ(surface->AlphaMask(), nullptr) << c.mPath;
    EXPECT_EQ(surface->Pixel(TPoint{4, 2}), (TColor{40, 20, 100})) << c.mPath;
  }
}

TEST_F(PixelCopyGraphPortTest, ConvertsIntoTheSurfacesFormat) {
  UsePort(TPixelFormatId::kRgb565);
  const std::string path = Picture("deep.png", 6, 2);
  const TPtr<TSurface> surface = Load(path);
  EXPECT_EQ(surface->BitsPerPixel(), 16);
  // The pixel was (50, 10, 100). Red and blue keep 5 bits and green 6, with the lost low bits read
  // back as zero: 50 becomes 48, 10 becomes 8 and 100 becomes 96.
  EXPECT_EQ(surface->Pixel(TPoint{5, 1}), (TColor{48, 8, 96}));
}

TEST_F(PixelCopyGraphPortTest, BadFilesThrowTheirTexts) {
  const std::string gif = mFolder + "picture.gif";
  ASSERT_TRUE(VelmoraTest::WriteFileText(gif, "GIF89a"));
  EXPECT_EQ(LoadError(gif), "Failed to load bitmap '" + gif + "' (unsupported file format).");
  // The format is refused before the file is read.
  EXPECT_EQ(Port().mReads[gif], 0);

  const std::string missing = mFolder + "missing.png";
  const std::string damaged = mFolder + "damaged.png";
  // The signature is right but what follows is not a picture, so decoding fails. The text is the
  // same as for a missing file.
  ASSERT_TRUE(VelmoraTest::WriteFileText(damaged, "\x89PNG\r\n\x1a\n broken"));
  for (const std::string& path : {missing, damaged}) {
    EXPECT_EQ(LoadError(path), "Failed to load bitmap '" + path +
                                   "' (file failed to open or maybe no longer exists).");
  }

  // An alpha channel is accepted only in 32 bit pictures. This one has 16 bits per channel, so it
  // is refused.
  const std::string deep =
      Converted(Picture("rgba16.png", 2, 2, 128), "PNG64:" + mFolder + "deep16.png");
  EXPECT_EQ(LoadError(deep), "Failed to load bitmap '" + deep +
                                 "' (only 32bit RGBA images or any other format without alpha "
                                 "mask are supported).");
  // None of the failures above left an entry behind.
  EXPECT_EQ(Port().CachedBitmapCount(), 0);
}

// Without FreeImage a picture is refused with the library's name and the
// loader's reason, caching nothing; with it back the same file loads.
TEST_F(PixelCopyGraphPortTest, AMissingFreeImageIsNamedWhenAPictureLoads) {
  const std::string path = Picture("refused.png", 3, 2);
  {
    // The refusal ends with the block, so the load after it can use the library again.
    const TScopedLibraryRefusal refusal(kFreeImageLibrary);
    EXPECT_EQ(LoadError(path), "Failed to load bitmap '" + path +
                                   "' (This image file needs libfreeimage.so.3, which could not be "
                                   "loaded: libfreeimage.so.3: cannot open shared object file).");
    EXPECT_EQ(Port().CachedBitmapCount(), 0);
  }
  EXPECT_EQ(Load(path)->Pixel(TPoint{2, 1}), (TColor{20, 10, 100}));
}

// A PNG whose header claims a size its data does not have.
std::vector<uint8_t> GiantPngHeader(uint32_t width, uint32_t height);

TEST_F(PixelCopyGraphPortTest, AGiantHeaderFailsSurfaceCreation) {
  const std::string path = mFolder + "giant.png";
  // At 4 bytes a pixel this size would need 6.4 billion bytes. The expected text comes from
  // creating the surface, so the size is refused there and not reported as a damaged file.
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(path, GiantPngHeader(40000, 40000)));
  EXPECT_EQ(LoadError(path),
            "Internal Error: Failed to create an offscreen surface with size 40000,40000");
}

TEST_F(PixelCopyGraphPortTest, AtTwoTheImageOfTheScaleIsLoadedBehindTheLogicalSize) {
  Port().mScale = 2;
  const std::string path = mFolder + "knob.png";
  // The 1x file has alpha 200 everywhere, while the 2x file's alpha varies by pixel, so the mask
  // shows which of them was loaded.
  Picture("knob.png", 3, 2, 200);
  const std::string scaledPath = Picture("knob@2x.png", 6, 4, -1);
  const TPtr<TSurface> image = Load(path);
  EXPECT_EQ(image->Size(), (TSurfaceSize{3, 2}));
  EXPECT_EQ(image->DeviceScale(), 2);
  const TSurface& device = *image->DeviceSurface();
  ASSERT_EQ(device.Size(), (TSurfaceSize{6, 4}));
  // The device pixels and alpha are the 2x file's own, not the 1x one's.
  EXPECT_EQ(device.Pixel(TPoint{5, 3}), (TColor{50, 30, 100}));
  // Index 3 * 6 + 5 = 23 is the last pixel of the 6 x 4 mask, and its value is 83.
  EXPECT_EQ(MaskBytes(device)[3 * 6 + 5], 5 * 16 + 3);
  // Logical pixel (2, 1) reads device pixel (4, 2), which is (40, 20, 100) in the 2x file.
  EXPECT_EQ(image->Pixel(TPoint{2, 1}), (TColor{40, 20, 100}));
  EXPECT_EQ(Port().mReads[scaledPath], 1);
  // The 1x file is not even opened when the other one fits.
  EXPECT_EQ(Port().mReads[path], 0);
  EXPECT_EQ(LogCount("stretching"), 0);
}

TEST_F(PixelCopyGraphPortTest, WithoutAnImageOfTheScaleTheImageIsStretchedAndLoggedOnce) {
  Port().mScale = 2;
  const std::string plain = Picture("plain.png", 3, 2, -1);
  // A 2x file of odd size cannot be halved: the 1x file stands in.
  Picture("odd.png", 2, 2, -1);
  Picture("odd@2x.png", 5, 4, -1);
  // The plain picture is loaded twice on purpose, to show that its message is logged only once.
  for (const std::string& path : {plain, plain, mFolder + "odd.png"}) {
    const TPtr<TSurface> image = Load(path);
    const TSurface& device = *image->DeviceSurface();
    const TSurfaceSize size = image->Size();
    ASSERT_EQ(device.Size(), (TSurfaceSize{2 * size.mWidth, 2 * size.mHeight})) << path;
    for (int y = 0; y < 2 * size.mHeight; ++y) {
      for (int x = 0; x < 2 * size.mWidth; ++x) {
        // Each source pixel becomes a 2 x 2 block without blending: device columns 4 and 5 both
        // show source column 2, so red is 20. The mask is doubled in the same way.
        EXPECT_EQ(device.Pixel(TPoint{x, y}), (TColor{x / 2 * 10, y / 2 * 10, 100})) << x << y;
        EXPECT_EQ(MaskBytes(device)[y * 2 * size.mWidth + x], x / 2 * 16 + y / 2) << x << y;
      }
    }
  }
  EXPECT_EQ(LogCount("No image at 2 x for '" + plain + "': stretching it."), 1);
  EXPECT_EQ(LogCount("its size does not divide by 2"), 1);
}

TEST(ScaledImagePathTest, TheScaleGoesBeforeTheExtension) {
  // Only a dot after the last separator starts an extension, so a dot in a folder name is passed
  // over, with a slash or a backslash. The extension keeps its letter case, and an empty path gets
  // just the suffix.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"Skin/Icons/Play.png", u"Skin/Icons/Play@2x.png"},
      {u"a.b/Knob", u"a.b/Knob@2x"},
      {u"Knob.PNG", u"Knob@2x.PNG"},
      {u"C:\\x.y\\Knob", u"C:\\x.y\\Knob@2x"},
      {u"", u"@2x"},
  };
  for (const auto& [path, scaled] : cases) {
    EXPECT_EQ(Utf8(ScaledImagePath(TString(path), 2)), Utf8(TString(scaled)));
  }
}

// The CRC-32 that PNG chunks carry, computed bit by bit without a table. The register starts with
// all bits set and is inverted at the end.
uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t index = 0; index < count; ++index) {
    crc ^= bytes[index];
    // The mask 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
    // polynomial is applied only for a set bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void AppendBigEndian(std::vector<uint8_t>& bytes, uint32_t value) {
  // PNG stores numbers with the highest byte first: 40000 becomes 00 00 9C 40.
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// Writes length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, so these two are joined first. The type must have four characters.
void AppendChunk(std::vector<uint8_t>& bytes, const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk(type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  AppendBigEndian(bytes, static_cast<uint32_t>(data.size()));
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  AppendBigEndian(bytes, Crc32(chunk.data(), chunk.size()));
}

std::vector<uint8_t> GiantPngHeader(uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  AppendBigEndian(header, width);
  AppendBigEndian(header, height);
  // 8 bits per channel and colour type 6, which is RGBA, then the default compression, filter and
  // no interlacing. With width and height this makes the 13 bytes the header chunk must have.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  AppendChunk(bytes, "IHDR", header);
  // Four bytes of data stand against the size the header claims, so the file stays tiny whatever
  // width and height are passed.
  AppendChunk(bytes, "IDAT", {0x78, 0x9C, 0x03, 0x00});
  AppendChunk(bytes, "IEND", {});
  return bytes;
}

}  // namespace

}  // namespace velmora
