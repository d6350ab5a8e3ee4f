/*
 * Turns drawn surfaces into plain RGB images and checks them against PNG files through libpng's
 * simplified API. A comparison copies the surface into an image, reads the stored file, and builds
 * a diff that also counts the differing pixels; that count alone decides between match and
 * failure. A missing, unreadable or differently sized file needs no branch of its own before the
 * verdict, because such an image makes the whole drawing count as differing. The causes are told
 * apart afterwards, for the message.
 */
#include "gui/support/GoldenImage.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gui/platform/surface/Surface.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace ViewTest {

TRgbImage ImageOf(const TSurface& surface) {
  TRgbImage image;
  image.mWidth = surface.Size().mWidth;
  image.mHeight = surface.Size().mHeight;
  // Widened to size_t before multiplying, so the product isn't computed in int. The three pushes
  // per pixel then fill exactly this room, row after row.
  image.mRgb.reserve(size_t(image.mWidth) * size_t(image.mHeight) * 3);
  for (int y = 0; y < image.mHeight; ++y) {
    for (int x = 0; x < image.mWidth; ++x) {
      const TColor color = surface.Pixel(TPoint{x, y});
      image.mRgb.push_back(uint8_t(color.mRed));
      image.mRgb.push_back(uint8_t(color.mGreen));
      image.mRgb.push_back(uint8_t(color.mBlue));
    }
  }
  return image;
}

TRgbImage ReadPng(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  TRgbImage image;
  // The image is still 0x0 with no bytes here, and its fields are filled in after the last step
  // that can fail, so callers never get a size without its pixels.
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  // Has to come before PNG_IMAGE_SIZE, which works from the format. Reading the header leaves the
  // file's own format there, and a PNG with alpha would otherwise be sized and delivered with four
  // bytes per pixel.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return image;
  }
  image.mWidth = int(png.width);
  image.mHeight = int(png.height);
  image.mRgb = std::move(rgb);
  return image;
}

bool WritePng(const std::string& path, const TRgbImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.mWidth);
  png.height = png_uint_32(image.mHeight);
  png.format = PNG_FORMAT_RGB;
  // The row stride of 0 means tightly packed rows, which is how ImageOf and ReadPng lay them out.
  return png_image_write_to_file(&png, path.c_str(), 0, image.mRgb.data(), 0, nullptr) != 0;
}

bool RegenerateGoldens() {
  const char* regenerate = std::getenv("VELMORA_REGENERATE_GOLDEN");
  return regenerate && std::strcmp(regenerate, "1") == 0;
}

namespace {

// Red where a channel differs beyond the tolerance, elsewhere the drawing
// at a third of its brightness; sized like the drawing.
TRgbImage DiffImage(const TRgbImage& drawn, const TRgbImage& golden, int tolerance,
                    int& differing) {
  TRgbImage diff = drawn;
  const bool sameSize = drawn.mWidth == golden.mWidth && drawn.mHeight == golden.mHeight;
  differing = 0;
  for (size_t pixel = 0; pixel < drawn.mRgb.size(); pixel += 3) {
    // With unequal sizes the inner loop is never entered, so golden.mRgb, which may be shorter or
    // empty, isn't indexed.
    bool differs = !sameSize;
    for (size_t c = 0; c < 3 && !differs; ++c) {
      // With a tolerance of 2, a stored 198 against a drawn 200 matches and 197 differs. The casts
      // to int keep the difference signed.
      differs = std::abs(int(drawn.mRgb[pixel + c]) - int(golden.mRgb[pixel + c])) > tolerance;
    }
    differing += differs ? 1 : 0;
    for (size_t c = 0; c < 3; ++c) {
      diff.mRgb[pixel + c] = differs ? (c == 0 ? 255 : 0) : uint8_t(drawn.mRgb[pixel + c] / 3);
    }
  }
  return diff;
}

}  // namespace

testing::AssertionResult MatchesGolden(const TSurface& surface, const std::string& goldenPath,
                                       const TGoldenCheck& check) {
  const TRgbImage drawn = ImageOf(surface);
  // Regenerating returns before any comparison, so it succeeds whatever the old file held.
  if (check.mRegenerate) {
    std::filesystem::create_directories(std::filesystem::path(goldenPath).parent_path());
    if (!WritePng(goldenPath, drawn)) {
      return testing::AssertionFailure() << "can't write " << goldenPath;
    }
    return testing::AssertionSuccess() << "wrote " << goldenPath;
  }
  const TRgbImage golden = ReadPng(goldenPath);
  int differing = 0;
  const TRgbImage diff = DiffImage(drawn, golden, check.mTolerance, differing);
  if (differing == 0) return testing::AssertionSuccess();

  const std::string stem = std::filesystem::path(goldenPath).stem().string();
  const std::string folder = VelmoraTest::CurrentTestFolder("golden-");
  const std::string drawnPath = folder + stem + ".drawn.png";
  const std::string diffPath = folder + stem + ".diff.png";
  WritePng(drawnPath, drawn);
  WritePng(diffPath, diff);
  testing::AssertionResult failure = testing::AssertionFailure();
  if (golden.mRgb.empty()) {
    failure << "no stored image " << goldenPath;
  } else if (golden.mWidth != drawn.mWidth || golden.mHeight != drawn.mHeight) {
    failure << "the stored image " << goldenPath << " is " << golden.mWidth << "x" << golden.mHeight
            << ", the drawing " << drawn.mWidth << "x" << drawn.mHeight;
  } else {
    failure << differing << " pixels differ by more than " << check.mTolerance << " from "
            << goldenPath;
  }
  return failure << "; drawn: " << drawnPath << ", diff: " << diffPath
                 << " (VELMORA_REGENERATE_GOLDEN=1 stores the drawing)";
}

std::string WriteScreenshot(const TSurface& surface, const std::string& folder,
                            const std::string& name) {
  const std::string path = VelmoraTest::TempRoot() + "/" + folder + "/" + name + ".png";
  // Taken from the full path, so a name that itself contains a slash gets its folders too.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return WritePng(path, ImageOf(surface)) ? path : std::string();
}

}  // namespace ViewTest

}  // namespace velmora
