#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class TSurface;

namespace ViewTest {

// Pixels as 8-bit RGB, rows top to bottom.
struct TRgbImage {
  int mWidth = 0;
  int mHeight = 0;
  std::vector<uint8_t> mRgb;
};

TRgbImage ImageOf(const TSurface& surface);
// Empty when the file is missing or no PNG.
TRgbImage ReadPng(const std::string& path);
bool WritePng(const std::string& path, const TRgbImage& image);
// Writes the surface as `folder`/`name`.png below the test's folder in
// test-tmp; the path, or empty when it could not be written.
std::string WriteScreenshot(const TSurface& surface, const std::string& folder,
                            const std::string& name);

// True when VELMORA_REGENERATE_GOLDEN=1 asks for the stored images to be
// written anew after an intended change of drawing.
bool RegenerateGoldens();

struct TGoldenCheck {
  // The largest difference of one channel that still matches: filters and
  // anti-aliasing may round differently between builds.
  int mTolerance = 2;
  bool mRegenerate = RegenerateGoldens();
};

// Compares the surface with the stored PNG. When they differ (or the PNG is
// missing or of another size) the drawn image and a diff image (differing
// pixels red over a dimmed copy of the drawing) are written to the test's
// folder below test-tmp, and the message names them. Regenerating writes
// the PNG and matches.
testing::AssertionResult MatchesGolden(const TSurface& surface, const std::string& goldenPath,
                                       const TGoldenCheck& check = TGoldenCheck());

}  // namespace ViewTest

}  // namespace velmora
