/*
 * Checks the functions that shorten texts and paths to a pixel width. The fixture loads a real
 * font into the port, and the fitting functions measure through that port, so the tests take their
 * widths from the same font instead of fixed pixel numbers. The font can count its measurements or
 * answer zero for each text, which shows when measuring is skipped and what happens without usable
 * widths.
 */
#include <gtest/gtest.h>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/fonts/FreetypeFont.h"
#include "gui/platform/graphport/GraphPortTestSupport.h"
#include "gui/platform/graphport/TextFitting.h"

namespace velmora {

namespace {

using GraphPortTest::TGraphPortFixture;
using GraphPortTest::Utf8;

// DejaVu Sans that counts its measurements.
class TCountingFont : public TFreetypeFont {
 public:
  // Counts first, so a measurement that answers zero is still seen.
  int TextWidth(const TString& text) override {
    ++mMeasures;
    return mZeroWidths ? 0 : TFreetypeFont::TextWidth(text);
  }
  int mMeasures = 0;
  bool mZeroWidths = false;
};

class TextFittingTest : public TGraphPortFixture {
 protected:
  void SetUp() override {
    TGraphPortFixture::SetUp();
    // The font library has to be up before a font file is loaded, and the base fixture provides
    // the port that receives the font.
    InitFontLibrary();
    mpFont = new TCountingFont();
    mpFont->LoadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, 0.0f, 12.0f, 0.0f,
                         0.0f, 0, true, false, false);
    Port().mpFont = mpFont;
  }
  void TearDown() override {
    // The port and the fixture both let go of the font before the library that it was loaded with
    // shuts down.
    Port().mpFont = nullptr;
    mpFont = nullptr;
    ExitFontLibrary();
    TGraphPortFixture::TearDown();
  }
  // The qualified call goes past the override, so the tests' own measuring is neither counted nor
  // turned to zero.
  int Width(const char* text) { return mpFont->TFreetypeFont::TextWidth(text); }

  TPtr<TCountingFont> mpFont;
};

TEST_F(TextFittingTest, ShortTextsReturnUnmeasured) {
  EXPECT_EQ(Utf8(FitTextToWidth("abcdefghij", 200, TFontRole::kStandard)), "abcdefghij");
  EXPECT_EQ(Utf8(FitTextToWidth("", 0, TFontRole::kStandard)), "");
  // Both texts came back before a single measurement, even the empty one at width 0.
  EXPECT_EQ(mpFont->mMeasures, 0);
}

TEST_F(TextFittingTest, CutsEndWithDots) {
  struct TCutCase {
    const char* mText;
    int mKept;  // characters that fit before the cut is marked
    const char* mResult;
  };
  // The dots replace characters that would have fitted. With room for four, "abcd" gives up one
  // and becomes "abc."; with room for six, "abcdef" gives up two; with room for two there are no
  // dots at all.
  const TCutCase cases[] = {
      {"abcdefghijklmnopqrstuvwxyz", 4, "abc."},
      {"abcdefghijklmnopqrstuvwxyz", 6, "abcd.."},
      {"abcdefghijklmnopqrstuvwxyz", 2, "ab"},
  };
  for (const TCutCase& c : cases) {
    const std::string text = c.mText;
    // Room for exactly mKept characters.
    const int width = Width(text.substr(0, c.mKept).c_str()) + 1;
    // One more character must measure at least the full width, or the case would keep more than
    // mKept.
    ASSERT_GT(Width(text.substr(0, c.mKept + 1).c_str()), width - 1);
    EXPECT_EQ(Utf8(FitTextToWidth(c.mText, width, TFontRole::kStandard)), c.mResult) << c.mKept;
  }
}

TEST_F(TextFittingTest, LinesAreFittedOneByOneAndJoinedWithLineFeeds) {
  const int width = Width("abcd") + 1;
  // The input breaks lines with CR LF and the result with LF alone. The short middle line stays
  // whole although its neighbours are cut.
  EXPECT_EQ(Utf8(FitTextToWidth("abcdefghijkl\r\nab\r\nabcdefghijkl", width, TFontRole::kStandard)),
            "abc.\nab\nabc.");
}

TEST_F(TextFittingTest, MiddleFitKeepsHeadAndTail) {
  // Short texts come back whole when they fit, and never grow dots.
  EXPECT_EQ(Utf8(FitTextMiddleToWidth("/", 500, TFontRole::kStandard)), "/");
  // Unlike FitTextToWidth, the middle fit accepts a text exactly as wide as the room.
  EXPECT_EQ(Utf8(FitTextMiddleToWidth("ab", Width("ab"), TFontRole::kStandard)), "ab");
  EXPECT_EQ(Utf8(FitTextMiddleToWidth("ab", Width("ab") - 1, TFontRole::kStandard)), "a");
  const std::string text = "VeryLongSampleName_Final.wav";
  EXPECT_EQ(Utf8(FitTextMiddleToWidth(text.c_str(), Width(text.c_str()), TFontRole::kStandard)),
            text);
  const std::string fitted =
      Utf8(FitTextMiddleToWidth(text.c_str(), Width("VerySampleName"), TFontRole::kStandard));
  EXPECT_EQ(fitted.substr(0, 6), "Ver...");
  // The head and the ending are fixed, but how much of the tail is kept depends on the font, so
  // only the upper limit is checked.
  EXPECT_LE(Width(fitted.c_str()), Width("VerySampleName"));
  EXPECT_EQ(fitted.substr(fitted.size() - 4), ".wav");
}

TEST_F(TextFittingTest, PathsDropLeadingFoldersFirst) {
  struct TPathCase {
    const char* mRoomFor;
    const char* mResult;
  };
  // The room is given as a sample text and measured. In the last case even the bare name is too
  // long, so ".../nam" gives up two characters for dots.
  const TPathCase cases[] = {
      {"/mmmm/bbbb/name.wav", "/mmmm/bbbb/name.wav"},
      {".../bbbb/name.wav", ".../bbbb/name.wav"},
      {".../name.wav", ".../name.wav"},
      {".../nam", ".../n.."},
  };
  for (const TPathCase& c : cases) {
    EXPECT_EQ(Utf8(FitPathToWidth("/mmmm/bbbb/name.wav", Width(c.mRoomFor) + 1)), c.mResult)
        << c.mRoomFor;
  }
}

TEST_F(TextFittingTest, TailFitShowsTheScrolledPart) {
  const int width = Width("cdef") + 1;
  // The offset 2 skips "ab", and the rest is cut without dots. An offset equal to the length
  // leaves an empty text.
  EXPECT_EQ(Utf8(FitTextTailToWidth("abcdefghij", 2, width, TFontRole::kStandard)), "cdef");
  EXPECT_EQ(Utf8(FitTextTailToWidth("abc", 3, width, TFontRole::kStandard)), "");
}

TEST_F(TextFittingTest, ZeroWidthsDivideByNothing) {
  mpFont->mZeroWidths = true;
  // Nothing is ever too wide at width 1 when every text measures 0.
  EXPECT_EQ(Utf8(FitTextToWidth("abcdefghijkl", 1, TFontRole::kStandard)), "abcdefghijkl");
  // Zero is not above zero, so the whole text fits here, while FitTextToWidth below needs to be
  // strictly narrower and returns nothing.
  EXPECT_EQ(Utf8(FitTextMiddleToWidth("abcdefghijkl", 0, TFontRole::kStandard)), "abcdefghijkl");
  // At width 0 nothing fits.
  EXPECT_EQ(Utf8(FitTextToWidth("abcdefghijkl", 0, TFontRole::kStandard)), "");
  EXPECT_EQ(Utf8(FitTextTailToWidth("abcdefghijkl", 0, 0, TFontRole::kStandard)), "");
}

TEST_F(TextFittingTest, WithoutAFontTextsMeasureZero) {
  Port().mpFont = nullptr;
  // Twelve characters at width 1 come back whole because a missing font measures 0, which is below
  // 1.
  EXPECT_EQ(Utf8(FitTextToWidth("abcdefghijkl", 1, TFontRole::kStandard)), "abcdefghijkl");
}

}  // namespace

}  // namespace velmora
