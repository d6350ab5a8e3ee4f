/*
 * Real pointer and keyboard events from an X server drive two colour pickers that share one
 * observable colour and one array of swatches. The tests open the popup of the dark picker through
 * OpenDark, then click, drag or type at places that InPicker works out from the popup's position
 * on the screen. An edit in the popup lands in mColor, and a value written to mColor from outside
 * comes back in the popup's pad and boxes after a redraw. InPicker and Type need the popup to be
 * open, because they go through mpDark's picker window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/TextField.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/ColorPicker.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/ValueBox.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using TFrame = TColorPickerMainFrameView;
using ViewsXvfbTest::WindowScreenshot;
using WidgetsXvfbTest::TWidgetsWindowFixture;

// A main window of 200 x 120 on the screen's real work areas with the real
// pointer and keyboard: a picker on a black panel at (20, 20) and one on a
// light panel at (120, 20), both on one colour.
class ColorPickerXvfbTest : public TWidgetsWindowFixture {
 protected:
  // The old screen geometry is kept because it is put back in TearDown for whatever runs next. The
  // preferences exist before the window starts and are destroyed after it stops. Cursor warping is
  // switched off, so that preference does not move the pointer away from where a test puts it.
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mPreviousScreen = ScreenGeometry();
    SetScreenGeometry(TScreenGeometry{&DesktopWorkArea, &MonitorWorkAreaAt});
    TBaseViewsPrefs::Create(false);
    TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = false;
    StartWindow(TSurfaceSize{200, 120}, nullptr, "color-picker-");
    AddPanel(TRect{0, 0, 100, 120}, TColor(0, 0, 0));
    AddPanel(TRect{100, 0, 100, 120}, TColor(220, 220, 220));
    mpDark = AddPicker(TPoint{20, 20});
    mpLight = AddPicker(TPoint{120, 20});
  }
  // GoogleTest calls TearDown even after SetUp skipped the test, hence the second check for a
  // display. A test that stopped at a failed assertion may leave the button pressed, and the X
  // server would carry that state into the next test, so capture and button are released first.
  void TearDown() override {
    if (!HasDisplay()) return;
    ReleaseMouseCapture(0, 0, 0);
    Button(1, false);
    mpDark.Reset();
    mpLight.Reset();
    StopWindow();
    TBaseViewsPrefs::Destroy();
    SetScreenGeometry(mPreviousScreen);
  }
  void AddPanel(const TRect& rect, const TColor& color) {
    const TPtr<ViewsTest::TProbeView> panel(new ViewsTest::TProbeView(mViewLog, "panel"));
    panel->mSetup.mHasColor = true;
    panel->mSetup.mColor = color;
    panel->SetPosition(rect.mX, rect.mY);
    panel->SetSize(rect.mWidth, rect.mHeight);
    mpFrame->AddChild(panel);
  }
  TPtr<TColorPicker> AddPicker(const TPoint& at) {
    const TPtr<TColorPicker> picker(new TColorPicker(&mColor, mSwatches.data()));
    picker->SetPosition(at.mX, at.mY);
    mpFrame->AddChild(picker);
    return picker;
  }
  // The middle of a view of the picker's window, in the main window's
  // coordinates.
  TPoint InPicker(const TView& view) {
    // Pointer positions are given relative to the main window, but the popup is a window of its
    // own, so the main window's origin is subtracted from the popup's. With the popup 21 right of
    // and 39 below that origin, a view at (10, 5) of 20 x 8 has its middle at (21 + 10 + 10, 39 +
    // 5 + 4) = (41, 48).
    TColorPickerWindow* window = mpDark->PickerWindow();
    const TPoint origin = ScreenOriginOf(window);
    const TRect rect = view.AbsoluteRect();
    return TPoint{origin.mX - mOrigin.mX + rect.mX + rect.mWidth / 2,
                  origin.mY - mOrigin.mY + rect.mY + rect.mHeight / 2};
  }
  TFrame& OpenDark() {
    Click(TPoint{29, 29});
    Frame(0);
    // The popup counts as open once it is visible and its frame has a width; before that, InPicker
    // would aim at views without a layout. EXPECT is used because ASSERT does not compile in a
    // function that returns a value.
    EXPECT_TRUE(WaitUntil([&] {
      TColorPickerWindow* window = mpDark->PickerWindow();
      return window && window->IsVisible() && window->PickerFrame()->Size().mWidth > 0;
    }));
    return *mpDark->PickerWindow()->PickerFrame();
  }
  void Type(TValueBox<float>& box, const std::string& text) {
    DoubleClick(InPicker(box.Dragger()));
    // The keys may only be sent once the double click has opened the editor, and Return then
    // commits the text.
    ASSERT_TRUE(WaitUntil([&] { return box.Dragger().IsEditingText(); }));
    TypeText(text);
    Stroke(XK_Return);
    Frame(0);
  }

  TScreenGeometry mPreviousScreen;
  std::array<TColorPickerSwatch, kColorPickerSwatchCount> mSwatches;
  // Both pickers get pointers to the swatches and to this colour. Members are destroyed in reverse
  // order, so the pickers declared below let go of them first.
  TObservableBaseType<TColor> mColor{TColor(255, 0, 0)};
  TPtr<TColorPicker> mpDark;
  TPtr<TColorPicker> mpLight;
};

TEST_F(ColorPickerXvfbTest, TheFrameStandsOutAndAClickOpensThePopupBelowTheControl) {
  ShowWithPointerAt(TPoint{190, 110});
  TMemorySurface* surface = Screenshot("controls");
  ASSERT_NE(surface, nullptr);
  // One pixel inside the left edge of each picker lies its frame, which is lighter than a black
  // panel and black on a light one; nine pixels in lies the colour itself.
  EXPECT_EQ(surface->Pixel(TPoint{21, 29}), TColor(50, 50, 50)) << "on black";
  EXPECT_EQ(surface->Pixel(TPoint{121, 29}), TColor(0, 0, 0)) << "on a light panel";
  EXPECT_EQ(surface->Pixel(TPoint{29, 29}), TColor(255, 0, 0));

  TFrame& frame = OpenDark();
  TColorPickerWindow* window = mpDark->PickerWindow();
  EXPECT_EQ(ScreenOriginOf(window), (TPoint{mOrigin.mX + 20 + 1, mOrigin.mY + 38 + 1}));
  EXPECT_EQ(window->ClientSize(), frame.Size());
  EXPECT_EQ(frame.Pad().Size(), (TSurfaceSize{102, 86}));
  ASSERT_NE(WindowScreenshot(*window, "color-picker-window"), nullptr);
  // A key typed while no box is edited reaches the main window's frame.
  mViewLog.clear();
  Stroke(XK_a);
  Frame(0);
  EXPECT_NE(std::find_if(mViewLog.begin(), mViewLog.end(),
                         [](const std::string& line) { return line.rfind("frame key", 0) == 0; }),
            mViewLog.end());
}

TEST_F(ColorPickerXvfbTest, TypedBoxesAndADraggedSaturationEditTheColour) {
  ShowWithPointerAt(TPoint{190, 110});
  TFrame& frame = OpenDark();
  TColorPickerWindow* window = mpDark->PickerWindow();
  EXPECT_TRUE(window->ForwardsKeysToParent());
  // The colour boxes read hexadecimal, so 80 is 128. The hue box reads decimal degrees: 180 of 360
  // is 0.5, which turns (128, 0, 0) into its opposite (0, 128, 128) at the same brightness.
  Type(frame.ValueBox(TFrame::kRed), "80");
  EXPECT_EQ(mColor.Value(), TColor(128, 0, 0));
  EXPECT_TRUE(window->ForwardsKeysToParent()) << "back to the parent once typed";
  Type(frame.ValueBox(TFrame::kHue), "180");
  EXPECT_FLOAT_EQ(frame.Hue(), 0.5f);
  EXPECT_EQ(mColor.Value(), TColor(0, 128, 128));

  // The S slider dragged to its left end: grey, the hue kept.
  TMiniSlider<float>& saturation = frame.Slider(TFrame::kSaturation);
  const TPoint start = InPicker(saturation);
  MoveTo(start);
  Frame(0);
  Button(1, true);
  Frame(0);
  MoveTo(start.mX - 80, start.mY);
  Frame(0);
  Button(1, false);
  Frame(0);
  ASSERT_TRUE(WaitUntil([&] { return mColor.Value() == TColor(128, 128, 128); }));
  window->Redraw();
  // Grey has no hue of its own, so the hue could not be worked out again from (128, 128, 128). The
  // frame has to hold on to 0.5 by itself.
  EXPECT_FLOAT_EQ(frame.Hue(), 0.5f);
  EXPECT_EQ(frame.ValueBox(TFrame::kHue).Text(), TString(u"180"));
  ASSERT_NE(WindowScreenshot(*window, "color-picker-grey"), nullptr);

  // A colour from outside moves the pad and the boxes.
  mColor.SetValue(TColor(0, 0, 255));
  window->Redraw();
  // Pure blue lies at 240 of 360 degrees, hence two thirds.
  EXPECT_FLOAT_EQ(frame.Pad().Hue(), 2.0f / 3.0f);
  EXPECT_EQ(frame.ValueBox(TFrame::kBlue).Text(), TString(u"FF"));

  // A right click stores into a user swatch, a plain click applies one.
  Click(InPicker(frame.Swatch(15)));
  Frame(0);
  EXPECT_EQ(mColor.Value(), mSwatches[15].Value());
  // A fresh colour between the two clicks shows that the right click stores the current colour,
  // not the one the plain click has just applied.
  mColor.SetValue(TColor(12, 34, 56));
  const TPoint user = InPicker(frame.UserSwatch(31));
  MoveTo(user);
  Frame(0);
  Button(3, true);
  Frame(0);
  Button(3, false);
  Frame(0);
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mColorPickerUserColors.Value(31), TColor(12, 34, 56));
}

TEST_F(ColorPickerXvfbTest, APickerAtTheScreensRightEdgeOpensFourPixelsInside) {
  const TRect area = MonitorWorkAreaAt(TPoint{0, 0});
  // Only the left 40 pixels of the window stay inside the work area. The pointer therefore starts
  // at (5, 5), and the click of OpenDark at (29, 29) still hits the picker. The popup would begin
  // some 20 pixels before the edge, too little for a pad that is 102 wide, so it has to shift
  // left.
  Impl(mpWindow.Get()).SetClientRect(TRect{area.mX + area.mWidth - 40, 100, 200, 120});
  ShowWithPointerAt(TPoint{5, 5});
  TFrame& frame = OpenDark();
  TColorPickerWindow* window = mpDark->PickerWindow();
  EXPECT_EQ(ScreenOriginOf(window).mX + frame.Width(), area.mX + area.mWidth - 4);
}

}  // namespace

}  // namespace velmora
