/*
 * Checks the progress bar, the converters between pixels and values, and the rulers drawn from
 * them. A converter's zoom is the number of units per pixel; it supplies the grid steps and
 * labels, and the ruler turns them into ticks. The bar tests move a global clock by hand, call
 * Refresh and then read the offset or the painted pixels. Painting goes into a memory surface, so
 * that colours can be compared pixel by pixel. The gallery at the end only writes a picture to
 * look at.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/RackView.h"
#include "gui/widgets/PixelTimeConverter.h"
#include "gui/widgets/ProgressBar.h"
#include "gui/widgets/RulerView.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using BasicViewsTest::Canvas;
using BasicViewsTest::TBasicViewsRig;
using SkinRig::GeneratedSkinFixture;
using SkinRig::WriteScreenshot;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Global because the dispatcher takes a plain function as its clock; the fixture sets it back to
// 1000 for each test.
uint64_t gProgressClock = 0;
uint64_t ProgressTestClock() { return gProgressClock; }

// The rig with the GUI timers on a clock the test moves.
class ProgressBarTest : public testing::Test {
 protected:
  // The dispatcher must exist before it can be given the clock, and both come before any bar, so a
  // busy bar starts its movement at 1000.
  ProgressBarTest() {
    gProgressClock = 1000;
    TTimerDispatcher::Create(false);
    TTimerDispatcher::Instance()->SetClock(&ProgressTestClock);
    mpFrame = mRig.MainFrame(300, 60);
  }
  ~ProgressBarTest() override { TTimerDispatcher::Destroy(); }

  // The position and height are fixed because the pixel tests count from them: the bar starts at
  // 10, its inside at 12, and its rows are 10 to 27.
  TPtr<TProgressBar> Bar(int32_t width, float progress) {
    TPtr<TProgressBar> bar(new TProgressBar());
    bar->SetPosition(10, 10);
    bar->SetSize(width, 18);
    bar->SetProgress(progress);
    mpFrame->AddChild(bar);
    return bar;
  }
  // Invalidates the whole frame first, so that the new black canvas is filled completely and not
  // just where something changed. Afterwards the frame has no dirty rectangles left.
  TPtr<TMemorySurface> Paint() {
    TPtr<TMemorySurface> surface = Canvas(300, 60, TColor(0, 0, 0));
    mpFrame->Invalidate();
    ViewsTest::PaintInto(*mpFrame, *surface);
    return surface;
  }

  TBasicViewsRig mRig;
  TPtr<TMainFrameView> mpFrame;
};

TEST_F(ProgressBarTest, TheTextFollowsTheProgress) {
  // The percentage is cut, not rounded: 0.999 stays "99%", and "Done." needs a full 1. Below ten a
  // leading zero keeps two digits. Zero and all the negative values here give no text.
  const struct {
    float mProgress;
    const char* mText;
  } cases[] = {
      {1.0f, "Done."}, {1.5f, "Done."}, {0.999f, "99%"}, {0.5f, "50%"},
      {0.05f, "05%"},  {0.0f, ""},      {-1.0f, ""},     {-0.5f, ""},
  };
  TPtr<TProgressBar> bar = Bar(80, 0.0f);
  EXPECT_EQ(bar->Size(), (TSurfaceSize{80, 18}));
  for (const auto& c : cases) {
    bar->SetProgress(c.mProgress);
    EXPECT_EQ(Utf8(bar->Text()), c.mText) << c.mProgress;
  }
}

TEST_F(ProgressBarTest, AChangedProgressRedrawsTheBar) {
  TPtr<TProgressBar> bar = Bar(80, 0.0f);
  // Empties the dirty rectangles, so that those found later can come only from the new progress.
  Paint();
  EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
  // Assigned directly, without SetProgress: writing the member alone has to cause the redraw.
  bar->mProgress = 0.25f;
  EXPECT_FALSE(mpFrame->DirtyRects().IsEmpty());
}

// 84 pixels: 80 inside, a block of 20 moving 128 pixels a second.
TEST_F(ProgressBarTest, TheBusyBlockMovesAndWrapsAtTheRightEnd) {
  TPtr<TProgressBar> bar = Bar(84, TProgressBar::kBusy);
  EXPECT_EQ(bar->BusyBlockWidth(), 20);
  // The offset is the elapsed time times 128 / 1000, cut to whole pixels and wrapped at 80. So 600
  // ms give 76.8, thus 76; 625 ms give exactly 80, thus 0; 1000 ms give 128 - 80 = 48.
  const struct {
    uint64_t mElapsedMs;
    int32_t mOffset;
  } cases[] = {{0, 0}, {125, 16}, {500, 64}, {600, 76}, {625, 0}, {1000, 48}};
  for (const auto& c : cases) {
    gProgressClock = 1000 + c.mElapsedMs;
    bar->Refresh();
    EXPECT_EQ(bar->BusyOffset(), c.mOffset) << c.mElapsedMs;
  }
  // At 76 the block wraps: 4 pixels at the right end, 16 at the left.
  gProgressClock = 1600;
  // The clock has gone back from 2000 to 1600 and the offset follows, as it depends on the time
  // and not on the number of refreshes.
  bar->Refresh();
  TPtr<TMemorySurface> surface = Paint();
  const int top = 10 + 9;
  // Inner pixel 40 lies in the gap between the two pieces of the block, so it shows the plain
  // background.
  const TColor back = surface->Pixel(TPoint{12 + 40, top});
  // First and last pixel of each piece: 0 to 15 at the left, 76 to 79 at the right.
  for (const int inner : {0, 15, 76, 79}) {
    EXPECT_NE(surface->Pixel(TPoint{12 + inner, top}), back) << inner;
  }
  // Inner pixels 17 and 74 lie just outside the pieces, two from their nearest edge pixels.
  EXPECT_EQ(surface->Pixel(TPoint{12 + 17, top}), back);
  EXPECT_EQ(surface->Pixel(TPoint{12 + 74, top}), back);

  // A bar that is not busy does not move.
  bar->SetProgress(0.5f);
  gProgressClock = 1700;
  bar->Refresh();
  // Had the bar still been busy, 700 ms would have moved the block to 89 - 80 = 9.
  EXPECT_EQ(bar->BusyOffset(), 76);
}

TEST_F(ProgressBarTest, ABusyBarOfFourPixelsOrLessShowsNoBlock) {
  // Widths on both sides of the limit: 5 leaves one inner pixel and 8 leaves four, and the block
  // then fills the whole inside.
  for (const int32_t width : {0, 1, 4, 5, 8}) {
    TPtr<TProgressBar> bar = Bar(width, TProgressBar::kBusy);
    gProgressClock += 333;
    bar->Refresh();
    Paint();
    EXPECT_EQ(bar->BusyBlockWidth(), width > 4 ? width - 4 : 0) << width;
    // Equal to its own remainder means that the offset stays inside the bar. Widths up to 4 are
    // split off, as the remainder would otherwise divide by zero at 4.
    EXPECT_EQ(bar->BusyOffset(), width > 4 ? bar->BusyOffset() % (width - 4) : 0) << width;
    // Takes the bar out, so that the next width is painted alone.
    mpFrame->RemoveChild(bar.Get());
  }
}

// Over the filled part the text is in the value box's back colour, beside
// it in the strong body font.
TEST_F(ProgressBarTest, TheTextChangesColourWhereTheBarEnds) {
  // Of 200 pixels 196 are inside, and half of them, 98, are filled. The centre of the bar falls at
  // the end of the fill, so "50%" straddles it.
  Bar(200, 0.5f);
  TPtr<TMemorySurface> surface = Paint();
  const TColor inBar = TBasicViewsRig::Main(TSkinColors::kValueBoxBack);
  const TColor beside = TBasicViewsRig::Main(TSkinColors::kStrongBodyFont);
  // The fill covers 12 to 109; the rest's text starts at 10 + 98 + 1.
  int inBarLeft = 0, inBarRight = 0, besideLeft = 0, besideRight = 0;
  for (int y = 10; y < 28; ++y) {
    for (int x = 10; x < 210; ++x) {
      const TColor pixel = surface->Pixel(TPoint{x, y});
      // The limits differ by one pixel, 110 here and 109 below, because column 109 may hold either
      // colour.
      if (pixel == inBar) ++(x < 110 ? inBarLeft : inBarRight);
      if (pixel == beside) ++(x < 109 ? besideLeft : besideRight);
    }
  }
  EXPECT_GT(inBarLeft, 0);
  EXPECT_EQ(inBarRight, 0);
  EXPECT_EQ(besideLeft, 0);
  EXPECT_GT(besideRight, 0);

  // Nothing done: neither colour.
  mpFrame->RemoveChild(mpFrame->Children()[0].Get());
  Bar(200, 0.0f);
  // With no text and no fill, neither colour may appear anywhere on the canvas.
  surface = Paint();
  EXPECT_EQ(BasicViewsTest::CountPixels(*surface, inBar), 0);
  EXPECT_EQ(BasicViewsTest::CountPixels(*surface, beside), 0);
}

// ---- converters

TEST(PixelTimeConverterTest, VelocityStepsFollowTheRoomForLabels) {
  // A label needs its width plus 8 pixels and a tick needs 4, both multiplied by the zoom to give
  // units. At zoom 4 and width 8 that is 128 / (16 × 4) = 2 labels.
  const struct {
    double mZoom;
    int32_t mLabelWidth;
    double mMajor, mMinor;
  } cases[] = {
      // int(128 / (22 × 0.25)) = 23 labels: every 16, ticks every 2.
      {0.25, 14, 16, 2},
      // 5 labels: every 32; 128 / (4 × 1) = 32 ticks: every 4.
      {1.0, 14, 32, 4},
      // 2 labels: every 64; 8 ticks of 16.
      {4.0, 8, 64, 16},
      // One label: none, the whole range as the minor step.
      {8.0, 8, 0, 128},
  };
  for (const auto& c : cases) {
    // Starting at -1 shows that both values are written, since 0 is a valid result.
    double major = -1, minor = -1;
    TVelocityPixelTimeConverter::StepsFor(c.mZoom, c.mLabelWidth, major, minor);
    EXPECT_EQ(major, c.mMajor) << c.mZoom;
    EXPECT_EQ(minor, c.mMinor) << c.mZoom;
  }
}

TEST(PixelTimeConverterTest, NoteStepsFollowTheRoomForLabels) {
  // The last two cases sit on either side of the limit for octaves, which need ten labels. Width 1
  // gives 120 / (9 × 1.3) = 10.2, enough; width 2 gives 120 / (10 × 1.3) = 9.2, too few, and the
  // whole range becomes the minor step.
  const struct {
    double mZoom;
    int32_t mLabelWidth;
    double mMajor, mMinor;
  } cases[] = {
      // Wide enough for every note: each labelled, no minor ticks.
      {0.05, 12, 1, 1},
      // int(120 / (20 × 0.25)) = 24: octaves, 120 / (4 × 0.25) = 120 ticks.
      {0.25, 12, 12, 1},
      {0.5, 12, 12, 2},
      {0.6, 12, 12, 2.5},
      {1.0, 2, 12, 5},
      // Ten labels exactly, 23 ticks: every 10.
      {1.3, 1, 12, 10},
      // Nine labels: none.
      {1.3, 2, 0, 120},
  };
  for (const auto& c : cases) {
    double major = -1, minor = -1;
    TNotePixelTimeConverter::StepsFor(c.mZoom, c.mLabelWidth, major, minor);
    EXPECT_EQ(major, c.mMajor) << c.mZoom;
    EXPECT_EQ(minor, c.mMinor) << c.mZoom;
  }
}

TEST(PixelTimeConverterTest, LabelsReadAsTheAxesShowThem) {
  TPtr<TVelocityPixelTimeConverter> velocity(new TVelocityPixelTimeConverter());
  TPtr<TNotePixelTimeConverter> notes(new TNotePixelTimeConverter());
  EXPECT_EQ(velocity->Zoom(), 1.0);
  // Velocities run downwards in hexadecimal from 128: 112 leaves 16, shown as "10", and 1.9 counts
  // as 1 and leaves 127, "7f". Notes are split by twelve, so 49 is note 1 of octave 4, "C#4".
  // Notes outside 0 to 119 take the nearest end.
  const struct {
    TPixelTimeConverter* mConverter;
    double mValue;
    const char* mText;
  } cases[] = {
      {velocity.Get(), 0, "80"},   {velocity.Get(), 128, "0"}, {velocity.Get(), 112, "10"},
      {velocity.Get(), 1.9, "7f"}, {notes.Get(), 0, "C-0"},    {notes.Get(), 49, "C#4"},
      {notes.Get(), 119, "B-9"},   {notes.Get(), 500, "B-9"},  {notes.Get(), -3, "C-0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(c.mConverter->LabelText(c.mValue)), c.mText) << c.mValue;
  }
  velocity->SetZoom(2.0);
  // Pixel 8 at zoom 2 is value 16, and 128 - 16 = 112 is 70 in hexadecimal.
  EXPECT_EQ(Utf8(velocity->LabelTextAtPixel(8)), "70");
  EXPECT_EQ(velocity->UnitScale(), 1.0);
}

// Steps the test chooses, labels of the value.
class TFixedConverter : public TPixelTimeConverter {
 public:
  TFixedConverter(double major, double minor) : mMajor(major), mMinor(minor) {}
  // Ignores the zoom, so a test can change the scale without changing the steps.
  void GridSteps(double& major, double& minor) override {
    major = mMajor;
    minor = mMinor;
  }
  int32_t LabelWidth() override { return 12; }
  TString LabelText(double time) override { return TString(std::to_string(int(time)).c_str()); }
  double mMajor, mMinor;
};

TEST(PixelTimeConverterTest, SnappingRoundsHalfAwayFromZeroToTheStep) {
  // The minor step is used if there is one, otherwise the major one. With 4, the time 6 lies
  // halfway between 4 and 8 and goes to 8, and -6 goes to -8. With both steps 0 the time stays as
  // it is and the returned step is 0.
  const struct {
    double mMajor, mMinor, mTime, mSnapped, mStep;
  } cases[] = {
      {16, 4, 5.9, 4, 4},  {16, 4, 6, 8, 4},    {16, 4, -6, -8, 4},  {16, 4, -5.9, -4, 4},
      {16, 0, 23, 16, 16}, {16, 0, 24, 32, 16}, {0, 0, 7.3, 7.3, 0},
  };
  for (const auto& c : cases) {
    TPtr<TFixedConverter> converter(new TFixedConverter(c.mMajor, c.mMinor));
    double time = c.mTime;
    EXPECT_EQ(converter->SnapTime(time), c.mStep) << c.mTime;
    EXPECT_EQ(time, c.mSnapped) << c.mTime;
  }
  TPtr<TFixedConverter> converter(new TFixedConverter(16, 4));
  converter->SetZoom(0.5);
  int32_t pixel = 11;  // 5.5 units: 4, at pixel 8
  // Returns the snapped pixel and also writes it back, unlike SnapTime, which returns the step.
  EXPECT_EQ(converter->SnapPixel(pixel), 8);
  EXPECT_EQ(pixel, 8);
  // A zoom of 0 cannot turn units back into pixels, so the pixel stays unchanged.
  converter->SetZoom(0.0);
  pixel = 11;
  EXPECT_EQ(converter->SnapPixel(pixel), 11);
}

// ---- rulers

class RulerViewTest : public testing::Test {
 protected:
  TBasicViewsRig mRig;
};

// Ticks every 4 units at zoom 0.5 (8 pixels), long ones every 16 (32
// pixels), in the colours mixed from the grid and the back.
TEST_F(RulerViewTest, TicksGrowFromTheEdgeOfTheOrientation) {
  // The accessors give references, so these assignments change the shared colours and must come
  // before the painting. Three different values in the back colour make each channel of the mix
  // distinct.
  TSkinColors::Instance()->AutomationColor(TSkinColors::kAutomationGrid) = TColor(250, 250, 250);
  TSkinColors::Instance()->MainColor(TSkinColors::kMainBack) = TColor(10, 20, 30);
  // The weights add up to 256, so the shift divides by their sum: red is (35000 + 1160) >> 8 =
  // 141.
  const TColor majorColor((250 * 140 + 10 * 116) >> 8, (250 * 140 + 20 * 116) >> 8,
                          (250 * 140 + 30 * 116) >> 8);
  // The minor ticks take less of the grid colour, 76 parts of 256: red is (19000 + 1800) >> 8 =
  // 81.
  const TColor minorColor((250 * 76 + 10 * 180) >> 8, (250 * 76 + 20 * 180) >> 8,
                          (250 * 76 + 30 * 180) >> 8);
  const TColor back(10, 20, 30);
  struct TCase {
    TRulerOrientation mOrientation;
    // Where along the ruler (pixel) and across it a tick's pixels are.
    int32_t mMinorNear, mMinorFar;
  };
  // The rulers are 20 pixels thick, so 0 and 19 are their two outer rows or columns; which one is
  // near depends on the edge the ticks grow from.
  const TCase cases[] = {
      {kRulerTicksFromTop, 0, 19},
      {kRulerTicksFromBottom, 19, 0},
      {kRulerTicksFromLeft, 0, 19},
      {kRulerTicksFromRight, 19, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.mOrientation));
    // Relies on the order of the enumeration, with the two horizontal orientations before the
    // vertical ones.
    const bool horizontal = c.mOrientation <= kRulerTicksFromBottom;
    TPtr<TMainFrameView> frame = mRig.MainFrame(200, 200);
    TPtr<TFixedConverter> converter(new TFixedConverter(16, 4));
    converter->SetZoom(0.5);
    TPtr<TRulerView> ruler(new TRulerView(converter, c.mOrientation));
    ruler->SetSize(horizontal ? 200 : 20, horizontal ? 20 : 200);
    frame->AddChild(ruler);
    TPtr<TMemorySurface> surface = Canvas(200, 200, TColor(0, 0, 0));
    ViewsTest::PaintInto(*frame, *surface);
    // Swaps the coordinates for vertical rulers, so that the same checks serve all four
    // orientations.
    const auto at = [&](int32_t along, int32_t across) {
      return surface->Pixel(horizontal ? TPoint{along, across} : TPoint{across, along});
    };
    // A minor tick at 24, clear of the labels, covers the half at the
    // tick edge only.
    EXPECT_EQ(at(24, c.mMinorNear), minorColor);
    EXPECT_EQ(at(24, c.mMinorFar), back);
    // Pixel 28 is unit 14, between the ticks at 12 and 16.
    EXPECT_EQ(at(28, c.mMinorNear), back);
    // Major ticks at 0, 32, 64 run across.
    for (const int32_t along : {32, 64}) {
      EXPECT_EQ(at(along, c.mMinorNear), majorColor) << along;
    }
    // Pixel 40 is unit 20, the first minor tick after the major one at 16.
    EXPECT_EQ(at(40, c.mMinorNear), minorColor);
  }
}

// A converter without minor steps, or a zoom of 0, draws only the back.
TEST_F(RulerViewTest, StepsOrZoomOfZeroDrawOnlyTheBack) {
  for (const double zoom : {0.0, 1.0}) {
    TPtr<TMainFrameView> frame = mRig.MainFrame(100, 20);
    // Each pass breaks one condition only: zoom 0 comes with valid steps of 16 and 4, zoom 1 with
    // both steps 0.
    TPtr<TFixedConverter> converter(new TFixedConverter(zoom == 0.0 ? 16 : 0, zoom == 0.0 ? 4 : 0));
    converter->SetZoom(zoom);
    TPtr<TRulerView> ruler(new TRulerView(converter, kRulerTicksFromTop));
    ruler->SetSize(100, 20);
    frame->AddChild(ruler);
    TPtr<TMemorySurface> surface = Canvas(100, 20, TColor(0, 0, 0));
    ViewsTest::PaintInto(*frame, *surface);
    // The canvas started black, so a full count also shows that the ruler covers its whole area.
    EXPECT_EQ(BasicViewsTest::CountPixels(*surface, TBasicViewsRig::Main(TSkinColors::kMainBack)),
              100 * 20);
  }
}

// ---- how they look

class ProgressAndRulersGalleryTest : public GeneratedSkinFixture {
 protected:
  // The font folder is set before the engine is created, and the skin is loaded last, once both
  // are in place.
  ProgressAndRulersGalleryTest() {
    SetFontSkinFolder(TDirectory(Text(mFolder + "Skin/")));
    TFontEngine::CreateInstance();
    Skin("Default");
  }
  // Undoes the setup in reverse and resets the folder, so that later tests do not look for fonts
  // in this fixture's folder.
  ~ProgressAndRulersGalleryTest() override {
    TFontEngine::DestroyInstance();
    SetFontSkinFolder(TDirectory());
  }
};

// Has no expectations on the pixels; the result is the picture it writes.
TEST_F(ProgressAndRulersGalleryTest, DrawsBarsAndRulersInEveryOrientation) {
  TPtr<TMainFrameView> frame(new TMainFrameView());
  frame->SetSize(640, 300);
  AddBackgroundView(frame.Get(), TPoint{0, 0}, TSurfaceSize{640, 300}, kBackgroundBodyPanel);
  int32_t y = 10;
  for (const float progress : {0.0f, 0.05f, 0.5f, 0.999f, 1.0f, -1.0f}) {
    TPtr<TProgressBar> bar(new TProgressBar());
    bar->SetPosition(10, y);
    bar->SetSize(200, 18);
    bar->SetProgress(progress);
    frame->AddChild(bar);
    y += 24;
  }
  // Gets no size, so it shows the bar at its default one, below the six others.
  TPtr<TProgressBar> small(new TProgressBar());
  small->SetPosition(10, y);
  small->SetProgress(0.33f);
  frame->AddChild(small);

  TPtr<TVelocityPixelTimeConverter> velocity(new TVelocityPixelTimeConverter());
  // Fits the full range of 128 into the 380 pixels of the horizontal ruler; the notes below do the
  // same with 120.
  velocity->SetZoom(128.0 / 380.0);
  TPtr<TNotePixelTimeConverter> notes(new TNotePixelTimeConverter());
  notes->SetZoom(120.0 / 380.0);
  // The vertical rulers share these converters but are only 220 pixels long, so they show just the
  // first part of the range: about 74 of the 128 velocities and 69 of the 120 notes.
  const struct {
    TPixelTimeConverter* mConverter;
    TRulerOrientation mOrientation;
    TRect mRect;
  } rulers[] = {
      {notes.Get(), kRulerTicksFromTop, {240, 10, 380, 20}},
      {velocity.Get(), kRulerTicksFromBottom, {240, 40, 380, 20}},
      {velocity.Get(), kRulerTicksFromLeft, {240, 70, 20, 220}},
      {notes.Get(), kRulerTicksFromRight, {280, 70, 20, 220}},
  };
  for (const auto& r : rulers) {
    TPtr<TRulerView> ruler(new TRulerView(TPtr<TPixelTimeConverter>(r.mConverter), r.mOrientation));
    ruler->SetPosition(r.mRect.mX, r.mRect.mY);
    ruler->SetSize(r.mRect.mWidth, r.mRect.mHeight);
    frame->AddChild(ruler);
  }
  TPtr<TMemorySurface> surface = Canvas(640, 300, TColor(0, 0, 0));
  frame->Invalidate();
  ViewsTest::PaintInto(*frame, *surface);
  WriteScreenshot(*surface, "progress-bars-and-rulers");
}

}  // namespace

}  // namespace velmora
