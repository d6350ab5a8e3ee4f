#include "editors/envelopes_presets/envelopes/EnvelopeTimePixelConverter.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {

namespace {

// A fixed label width, and a count of how often the steps were computed.
class TFixedWidthConverter : public TEnvelopeTimePixelConverter {
 public:
  explicit TFixedWidthConverter(int32_t width) : mWidth(width) {}
  int32_t LabelWidth() override {
    ++mWidthCalls;
    return mWidth;
  }
  int32_t mWidth;
  int mWidthCalls = 0;
};

// A base converter without grid.
class TNoGridConverter : public TPixelTimeConverter {
 public:
  void GridSteps(double& major, double& minor) override { major = minor = 0.0; }
  int32_t LabelWidth() override { return 0; }
  TString LabelText(double) override { return TString(); }
};

struct TGridCase {
  int32_t mResolution;
  double mZoom;
  int32_t mLabelWidth;
  float mGridStep;
  float mGridFactor;
  double mMajor;
  double mMinor;
};

std::string Utf8(const TString& text) { return std::string(text.CString()); }

}  // namespace

TEST(EnvelopeTimePixelConverterTest, GridStepsOverZoomsAndResolutions) {
  const TGridCase cases[] = {
      // resolution 1, the grid-factor road: 20 pixels a unit, factor 4
      {1, 0.05, 12, 1.0f, 4.0f, 4.0, 2.0},
      {1, 1.0, 12, 1.0f, 4.0f, 64.0, 8.0},
      // factor 12 divides by 12 and stops at one unit
      {1, 0.1, 12, 1.0f, 12.0f, 12.0, 12.0},
      // a factor not above 1 takes the label room itself
      {1, 1.0, 12, 1.0f, 0.5f, 10.0, 10.0},
      // resolution 16: the power-of-two divisors
      {16, 0.1, 30, 1.0f, 4.0f, 4.0, 1.0},
      {16, 0.02, 30, 0.0f, 4.0f, 1.0, 0.125},
      {16, 0.02, 30, 1.0f, 4.0f, 1.0, 1.0},
      // resolution 12: the decimal divisors, the minor rounded up to the step
      {12, 0.1, 30, 1.0f, 4.0f, 6.0, 2.0},
      {12, 0.1, 30, 0.0f, 4.0f, 6.0, 1.2},
      // no room for a label in a line: grid levels from the line on
      {4, 1.0, 30, 1.0f, 4.0f, 64.0, 8.0},
      // a power-of-ten factor steps 1, 2, 5, 10 ... lines: room for a
      // label is 48 units a pixel x 38 = 1824, so 2 lines, minors of 1
      {1000, 48.0, 30, 1.0f, 100.0f, 2000.0, 1000.0},
      {1000, 500.0, 30, 1.0f, 100.0f, 20000.0, 5000.0},
      {1000, 100.0, 30, 1.0f, 10.0f, 5000.0, 1000.0},
  };
  for (const TGridCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "resolution " << c.mResolution << " zoom " << c.mZoom
                                    << " step " << c.mGridStep << " factor " << c.mGridFactor);
    TFixedWidthConverter converter(c.mLabelWidth);
    converter.SetZoom(c.mZoom);
    converter.SetLineResolution(c.mResolution);
    converter.SetTimeGrid(c.mGridStep, c.mGridFactor);
    double major = -1.0;
    double minor = -1.0;
    converter.GridSteps(major, minor);
    EXPECT_DOUBLE_EQ(major, c.mMajor);
    EXPECT_DOUBLE_EQ(minor, c.mMinor);
  }
}

TEST(EnvelopeTimePixelConverterTest, StepsAreCachedUntilZoomOrSettingsChange) {
  TFixedWidthConverter converter(12);
  converter.SetZoom(0.05);
  double major = 0.0;
  double minor = 0.0;
  converter.GridSteps(major, minor);
  converter.GridSteps(major, minor);
  EXPECT_EQ(converter.mWidthCalls, 1);
  // the same values change nothing
  converter.SetZoom(0.05);
  converter.SetLineResolution(1);
  converter.SetTimeGrid(1.0f, 4.0f);
  converter.GridSteps(major, minor);
  EXPECT_EQ(converter.mWidthCalls, 1);

  converter.SetZoom(1.0);
  converter.GridSteps(major, minor);
  EXPECT_EQ(converter.mWidthCalls, 2);
  EXPECT_DOUBLE_EQ(major, 64.0);
  converter.SetTimeGrid(1.0f, 2.0f);
  converter.GridSteps(major, minor);
  EXPECT_EQ(converter.mWidthCalls, 3);
  converter.SetLineResolution(4);
  converter.GridSteps(major, minor);
  EXPECT_EQ(converter.mWidthCalls, 4);
}

TEST(EnvelopeTimePixelConverterTest, LabelsReadAsLineAndRemainder) {
  struct TLabelCase {
    int32_t mResolution;
    bool mHex;
    double mTime;
    const char* mText;
  };
  const TLabelCase cases[] = {
      {4, false, 14.0, "3:2"}, {4, false, 12.0, "3"},   {4, false, 0.0, "0"},
      {1, false, 7.0, "7"},    {1, true, 255.0, "FF"},  {16, true, 26.0 * 16 + 10, "1A:A"},
      {12, false, 25.0, "2:1"},
  };
  for (const TLabelCase& c : cases) {
    TFixedWidthConverter converter(12);
    converter.SetLineResolution(c.mResolution);
    converter.SetHexLabels(c.mHex);
    EXPECT_EQ(Utf8(converter.LabelText(c.mTime)), c.mText) << c.mTime;
  }
  TFixedWidthConverter converter(12);
  converter.SetShowLabels(false);
  EXPECT_TRUE(converter.LabelText(3.0).IsEmpty());
  converter.SetShowLabels(true);
  converter.SetZoom(0.5);
  EXPECT_EQ(Utf8(converter.LabelTextAtPixel(10)), "5");
}

TEST(EnvelopeTimePixelConverterTest, SnapsToTheFinestStep) {
  TFixedWidthConverter converter(12);
  converter.SetZoom(0.05);  // major 4, minor 2
  double time = 2.9;
  EXPECT_DOUBLE_EQ(converter.SnapTime(time), 2.0);
  EXPECT_DOUBLE_EQ(time, 2.0);
  time = 3.0;
  converter.SnapTime(time);
  EXPECT_DOUBLE_EQ(time, 4.0);
  time = -3.0;
  converter.SnapTime(time);
  EXPECT_DOUBLE_EQ(time, -4.0);
  int32_t pixel = 60;  // time 3 -> 4 -> pixel 80
  EXPECT_EQ(converter.SnapPixel(pixel), 80);

  TNoGridConverter none;
  time = 3.7;
  EXPECT_DOUBLE_EQ(none.SnapTime(time), 0.0);
  EXPECT_DOUBLE_EQ(time, 3.7);
}

}  // namespace velmora
