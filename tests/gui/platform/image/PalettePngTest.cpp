/*
 * Checks the conversion of PNG files to 256-entry palette PNGs, both by reading the chunks of the
 * result and by decoding its pixels with ImageMagick. The main test builds sources of several
 * kinds from two synthetic pictures, converts them, then runs the quantiser itself on the decoded
 * source and expects the same palette and a nearest entry for each pixel. Further tests cover the
 * sampling factor, the colour search, conversion onto the source file and the ways a conversion
 * can fail. The failure tests also compare the source's bytes before and after.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "foundation/text/Exceptions.h"
#include "gui/platform/image/ImageTestTools.h"
#include "gui/platform/image/NeuQuant.h"
#include "gui/platform/image/PalettePng.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using TBytes = std::vector<uint8_t>;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Opaque colours that vary in all three channels.
TBytes OpaqueGradient() {
  TBytes rgba;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Red reaches 252 and green 235 without wrapping, while blue wraps: at x 63, y 47 the
      // product 2961 becomes 145.
      rgba.insert(rgba.end(), {uint8_t(x * 4), uint8_t(y * 5), uint8_t((x * y) & 0xFF), 255});
    }
  }
  return rgba;
}

// The gradient with three translucent colours in blocks.
TBytes FewTranslucentColours() {
  TBytes rgba = OpaqueGradient();
  const uint8_t translucent[3][4] = {{0, 0, 255, 128}, {255, 255, 0, 64}, {0, 255, 255, 200}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The blocks are 16 pixels square and side by side in the top left, so x / 16 picks colour
      // 0, 1 or 2 and 768 of the 3072 pixels turn translucent.
      if (y < 16 && x < 48) {
        std::copy_n(translucent[x / 16], 4, rgba.begin() + (y * kWidth + x) * 4);
      }
    }
  }
  return rgba;
}

// Chunks ImageMagick writes unasked, dropped so each fixture has only
// what it is about.
const std::string kNoExtras = "cHRM,tIME,tEXt,zTXt,date,sRGB,iCCP";

// Joins PLTE and tRNS into RGBA entries. A tRNS chunk may be shorter than the palette, and entries
// past its end are opaque. PLTE has to be there, since at() throws without it; callers check
// first.
std::vector<TBytes> PaletteOf(const ImageTest::TPngChunks& png) {
  const TBytes& plte = png.mChunks.at("PLTE");
  const TBytes trns = png.Has("tRNS") ? png.mChunks.at("tRNS") : TBytes();
  std::vector<TBytes> palette;
  for (size_t i = 0; i * 3 + 2 < plte.size(); ++i) {
    palette.push_back(
        {plte[i * 3], plte[i * 3 + 1], plte[i * 3 + 2], uint8_t(i < trns.size() ? trns[i] : 255)});
  }
  return palette;
}

// The bytes widen to int before subtracting, so differences can be negative without wrapping. The
// largest result is 4 * 255 = 1020.
int Distance(const uint8_t* a, const uint8_t* b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) +
         std::abs(a[3] - b[3]);
}

}  // namespace

class PalettePngTest : public ImageTest::TFixture {
 protected:
  PalettePngTest() : TFixture("png-") {}
};

// Each row makes a source with convert, converts it to a second file and compares the two. The
// rows differ in transparency, gamma, background, interlacing, sample depth and colour type.
TEST_F(PalettePngTest, ConvertsEveryKindOfSourceToEightBitPalettes) {
  struct TCase {
    const char* mName;
    TBytes mRgba;
    std::vector<std::string> mOptions;
    std::string mCoder;
    bool mOpaque;
  };
  // Rows add gAMA and bKGD to this list unless that chunk is their subject, so its presence in the
  // source is known.
  const std::string drop = "png:exclude-chunk=" + kNoExtras;
  const TCase cases[] = {
      {"opaque", OpaqueGradient(), {"-define", drop + ",gAMA,bKGD"}, "PNG32", true},
      {"translucent", FewTranslucentColours(), {"-define", drop + ",gAMA,bKGD"}, "PNG32", false},
      {"gamma", OpaqueGradient(), {"-define", drop + ",bKGD"}, "PNG24", true},
      {"background",
       OpaqueGradient(),
       {"-define", drop + ",gAMA", "-background", "#102030"},
       "PNG24",
       true},
      {"interlaced",
       FewTranslucentColours(),
       {"-define", drop + ",gAMA,bKGD", "-interlace", "PNG"},
       "PNG32",
       false},
      {"sixteen bits", OpaqueGradient(), {"-define", drop + ",gAMA,bKGD"}, "PNG48", true},
      {"grey with alpha",
       FewTranslucentColours(),
       {"-define", drop + ",gAMA,bKGD", "-colorspace", "Gray", "-define", "png:color-type=4"},
       "PNG",
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::string source = mFolder + c.mName + ".png";
    const std::string target = mFolder + c.mName + "-palette.png";
    ASSERT_TRUE(ImageTest::WriteRgbaPng(source, kWidth, kHeight, c.mRgba, c.mOptions, c.mCoder));
    const ImageTest::TPngChunks before = ImageTest::ReadPngChunks(source);
    ConvertPngToPalettePng(ImageTest::ToPath(source), ImageTest::ToPath(target));

    const ImageTest::TPngChunks after = ImageTest::ReadPngChunks(target);
    EXPECT_EQ(after.mColorType, 3);
    EXPECT_EQ(after.mBitDepth, 8);
    EXPECT_EQ(after.mInterlace, before.mInterlace);
    ASSERT_TRUE(after.Has("PLTE"));
    // 256 entries of three bytes: the palette is written full even when the picture has fewer
    // colours.
    EXPECT_EQ(after.mChunks.at("PLTE").size(), 768u);
    // Translucent entries come first and the transparency chunk holds
    // exactly them.
    const std::vector<TBytes> palette = PaletteOf(after);
    const size_t translucent = after.Has("tRNS") ? after.mChunks.at("tRNS").size() : 0;
    for (size_t i = 0; i < palette.size(); ++i) EXPECT_EQ(palette[i][3] != 255, i < translucent);
    if (c.mOpaque) {
      EXPECT_FALSE(after.Has("tRNS"));
    } else {
      EXPECT_GT(translucent, 0u);
    }
    EXPECT_EQ(after.Has("gAMA"), before.Has("gAMA"));
    if (before.Has("gAMA")) {
      EXPECT_EQ(after.mChunks.at("gAMA"), before.mChunks.at("gAMA"));
    }
    // In a palette PNG the background is a one-byte palette index, not a colour, so the chunk
    // can't be compared with the source's; the index expected is 0.
    ASSERT_EQ(after.Has("bKGD"), before.Has("bKGD"));
    if (before.Has("bKGD")) {
      EXPECT_EQ(after.mChunks.at("bKGD"), TBytes{0});
    }

    // The palette is the quantiser's map, reordered: walking the map,
    // translucent entries take indices 0, 1, ... and opaque ones 255,
    // 254, ...
    const ImageTest::TDecoded original = ImageTest::Decode(source);
    // The quantiser gets the same pixels and sampling factor as the conversion should have used.
    // The steps depend on each other: learning works on the initialised network, and the map is
    // taken after unbiasing.
    TNeuQuant quant;
    NeuQuantInit(quant, original.mRgba.data(), int64_t(original.mRgba.size()),
                 PaletteSampleFactor(kWidth, kHeight));
    NeuQuantLearn(quant);
    NeuQuantUnbias(quant);
    uint8_t map[256][4];
    NeuQuantColorMap(quant, map);
    // Map entries with alphas 255, 128, 255 would go to indices 255, 0 and 254.
    int low = 0, high = 255;
    for (const auto& entry : map) {
      const int index = entry[3] != 255 ? low++ : high--;
      ASSERT_EQ(palette[index], TBytes(entry, entry + 4)) << index;
    }

    // Every pixel takes an entry nearest to its colour by the sum of the
    // four channel distances.
    const ImageTest::TDecoded converted = ImageTest::Decode(target);
    // Both sizes are asserted because the loop below indexes the two buffers together.
    ASSERT_EQ(converted.mRgba.size(), original.mRgba.size());
    ASSERT_EQ(converted.mRgba.size(), size_t(kWidth * kHeight * 4));
    for (size_t p = 0; p < original.mRgba.size(); p += 4) {
      int nearest = 1 << 30;
      for (const TBytes& entry : palette) {
        nearest = std::min(nearest, Distance(entry.data(), &original.mRgba[p]));
      }
      // Distances are compared rather than indices, since two entries can lie equally near. The
      // number printed on failure is the pixel's.
      ASSERT_EQ(Distance(&converted.mRgba[p], &original.mRgba[p]), nearest) << p / 4;
    }
  }
}

TEST(NeuQuantTest, EveryColourFindsAnEntry) {
  // All neurons black and opaque-less: white at full alpha lies 1020 away,
  // beyond any fixed starting distance below that.
  TNeuQuant quant;
  const uint8_t pixel[4] = {0, 0, 0, 0};
  NeuQuantInit(quant, pixel, 4, 1);
  // Overwrites the network after its set-up and skips learning, so the search meets the extreme
  // case whatever the initial values are.
  for (auto& neuron : quant.mNetwork) std::fill_n(neuron, 4, 0);
  NeuQuantUnbias(quant);
  NeuQuantBuildIndex(quant);
  const int index = NeuQuantSearch(quant, 255, 255, 255, 255);
  EXPECT_GE(index, 0);
  EXPECT_LT(index, 256);
}

// The values fit 1 + pixels / 262144, capped at 10: 512 by 511 is just under one step, 1536 by
// 1536 is nine steps. The last product, ten thousand million, doesn't fit in 32 bits.
TEST_F(PalettePngTest, SamplesLargeImagesSparsely) {
  EXPECT_EQ(PaletteSampleFactor(1000, 1), 1);
  EXPECT_EQ(PaletteSampleFactor(512, 511), 1);
  EXPECT_EQ(PaletteSampleFactor(512, 512), 2);
  EXPECT_EQ(PaletteSampleFactor(1536, 1536), 10);
  EXPECT_EQ(PaletteSampleFactor(100000, 100000), 10);
}

// Source and destination are one path, so the file has to be read before it is replaced; counting
// the folder's files shows that no helper file stays behind.
TEST_F(PalettePngTest, RewritesTheSameFileInPlace) {
  const std::string path = mFolder + "same.png";
  ASSERT_TRUE(ImageTest::WriteRgbaPng(path, kWidth, kHeight, FewTranslucentColours(),
                                      {"-define", "png:exclude-chunk=" + kNoExtras}));
  ConvertPngToPalettePng(ImageTest::ToPath(path), ImageTest::ToPath(path));
  EXPECT_EQ(ImageTest::ReadPngChunks(path).mColorType, 3);
  // Nothing is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(mFolder))
    files += !entry.is_directory();
  EXPECT_EQ(files, 1);
}

TEST_F(PalettePngTest, BadSourcesAndDestinationsFailWithTheirTexts) {
  const std::string good = mFolder + "good.png";
  ASSERT_TRUE(ImageTest::WriteRgbaPng(good, kWidth, kHeight, OpaqueGradient()));
  const TBytes png = VelmoraTest::ReadFileBytes(good);
  const std::string text = mFolder + "text.png", truncated = mFolder + "truncated.png";
  ASSERT_TRUE(VelmoraTest::WriteFileText(text, "not a picture at all"));
  // Half of a real PNG still starts with a valid signature, so reading fails later than it does
  // for the plain text file.
  ASSERT_TRUE(
      VelmoraTest::WriteFileBytes(truncated, TBytes(png.begin(), png.begin() + png.size() / 2)));
  struct TCase {
    std::string mSource;
    std::string mDestination;
    const char* mText;
  };
  const TCase cases[] = {
      {text, text, "Failed to read the source PNG image for conversion."},
      {truncated, truncated, "Failed to read the source PNG image for conversion."},
      {mFolder + "missing.png", mFolder + "out.png", "Cannot open file for reading"},
      {good, mFolder + "no-such-folder/out.png", "Can not open the PNG dest file for writing."},
  };
  for (const TCase& c : cases) {
    // For the first two rows the source is also the destination, so equal bytes show that a failed
    // read left the destination alone too.
    const TBytes before = VelmoraTest::ReadFileBytes(c.mSource);
    EXPECT_EQ(VelmoraTest::ThrownText([&] {
                ConvertPngToPalettePng(ImageTest::ToPath(c.mSource),
                                       ImageTest::ToPath(c.mDestination));
              }),
              c.mText)
        << c.mSource;
    EXPECT_EQ(VelmoraTest::ReadFileBytes(c.mSource), before) << c.mSource;
  }
}

TEST_F(PalettePngTest, AFailedWriteKeepsTheSavedImage) {
  // A file size limit makes the writes fail part way: the source, which is
  // also the destination, must come through whole.
  const std::string path = mFolder + "kept.png";
  TBytes noise(kWidth * kHeight * 4);
  uint32_t state = 7;
  // The top byte of a fixed-seed generator gives the same noise in each run. Noise hardly
  // compresses, so the files are well above the limit set below; the palette alone takes 768 of
  // its 1024 bytes.
  for (uint8_t& byte : noise) byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
  ASSERT_TRUE(ImageTest::WriteRgbaPng(path, kWidth, kHeight, noise));
  const TBytes before = VelmoraTest::ReadFileBytes(path);
  ASSERT_GT(before.size(), 4096u);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write return an error that the conversion can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Lowering just the soft limit keeps the hard one, so the old value can be put back without
  // privileges.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string thrown = VelmoraTest::ThrownText(
      [&] { ConvertPngToPalettePng(ImageTest::ToPath(path), ImageTest::ToPath(path)); });
  // Limit and handler are restored before the checks, so a failed expectation can't leave them in
  // force for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(thrown, "Failed to write the PNG image.");
  EXPECT_EQ(VelmoraTest::ReadFileBytes(path), before);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(mFolder))
    files += !entry.is_directory();
  EXPECT_EQ(files, 1);
}

}  // namespace velmora
