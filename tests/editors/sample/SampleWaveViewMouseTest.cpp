#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SampleWaveViewTestSupport.h"
#include "editors/sample/CreateOrAdjustSampleTypeDialog.h"
#include "editors/sample/SampleEditorTimeView.h"
#include "model/instrument/SampleBuffer.h"
#include "support/TestText.h"

namespace velmora {

namespace {

// The waveform view's gestures, through the rig's mouse where the flags
// need no modifier keys and through its slots with the flags otherwise.
// Ten frames to each pixel of the editor's waveform.
class SampleWaveViewMouseTest : public SampleEditorViewTest {
 protected:
  static constexpr int kShift = 0x4;
  static constexpr int kControl = 0x1;
  static constexpr int kAlt = 0x2;
  static constexpr int kRepeat = 0x10;
  static constexpr int kLeft = 0x20;

  SampleWaveViewMouseTest() {
    // The editor lays out its own waveform; the fixture's place is taken
    // by the editor's view.
    TSampleEditorView& editor = Editor(640, 240);
    editor.SetPosition(0, 0);
  }
  TSampleWaveView& Wave() { return Editor(640, 240).WaveView(); }
  TRect Area() { return Wave().AbsoluteRect(); }
  int Frames() { return (Area().mWidth - 12) * 10; }
  int XOf(int frame) { return Area().mX + 6 + frame / 10; }
  int Mid() { return Area().mY + Area().mHeight / 2; }
  TSample& Stereo() {
    TSample& sample = AddSample(Frames(), 2, 16, 44100, [](int, int) { return 0.0f; });
    Draw();
    return sample;
  }
  static void Mouse(TMouseAction action, TViewWindow* window, const TPoint& at, bool repeat = false) {
    ViewTest::TViewRig::Mouse(action, window, repeat, at);
  }
  void Click(const TPoint& at) {
    Mouse(kMouseMove, mpWindow.Get(), at);
    Mouse(kMouseLeftDown, mpWindow.Get(), at);
    Mouse(kMouseLeftUp, mpWindow.Get(), at);
  }
  // A press with the flags, as the toolkit gives it with the capture.
  void Press(const TPoint& at, int flags) {
    SetMouseCapture(&Wave(), at.mX, at.mY, flags);
    Wave().OnMouseDown(at.mX, at.mY, flags | kLeft);
  }
  void Release(const TPoint& at, int flags = 0) {
    Wave().OnMouseUp(at.mX, at.mY, flags);
    ReleaseMouseCapture(at.mX, at.mY, flags);
  }
};

TEST_F(SampleWaveViewMouseTest, AClickSetsACursorOnTheChannelItsHeightPicks) {
  TSample& sample = Stereo();
  struct TCase {
    int mY;
    TAudioTypes::TChannelMixMode mChannel;
  };
  const TCase cases[] = {{Area().mY + 10, TAudioTypes::kChannelLeft},
                         {Mid(), TAudioTypes::kChannelLeftAndRight},
                         {Area().mY + Area().mHeight - 10, TAudioTypes::kChannelRight}};
  for (const TCase& c : cases) {
    Click(TPoint{XOf(1000), c.mY});
    EXPECT_EQ(sample.SelectionRange(), (TRange<int>{1000, 1000})) << c.mY;
    EXPECT_EQ(sample.SelectedChannel().EnumValue(), c.mChannel) << c.mY;
    EXPECT_EQ(Wave().CursorFrame(), 1000);
  }
  EXPECT_FALSE(Wave().IsMouseSelecting()) << "the release ended the gesture";
}

TEST_F(SampleWaveViewMouseTest, ADragUnderThreePixelsChangesNothingMore) {
  TSample& sample = Stereo();
  const TPoint at{XOf(1000), Mid()};
  Mouse(kMouseMove, mpWindow.Get(), at);
  Mouse(kMouseLeftDown, mpWindow.Get(), at);
  Mouse(kMouseMove, mpWindow.Get(), TPoint{at.mX + 2, at.mY});
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{1000, 1000}));
  Mouse(kMouseMove, mpWindow.Get(), TPoint{at.mX + 30, at.mY});
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{1000, 1300}));
  Mouse(kMouseMove, mpWindow.Get(), TPoint{at.mX - 20, at.mY});
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{800, 1000}));
  Mouse(kMouseLeftUp, mpWindow.Get(), TPoint{at.mX - 20, at.mY});
}

// The 6-pixel borders give the displayed range's ends, never snapped.
TEST_F(SampleWaveViewMouseTest, APressOnTheBorderSelectsTheDisplayEndsUnsnapped) {
  TSample& sample = Stereo();
  sample.SetDisplayRange(TRange<int>{1003, 4003});
  Prefs().mSnappingEnabled = true;
  Prefs().mSnapMode.SetEnumValue(TSampleEditorPrefs::kSnap8th);
  Click(TPoint{Area().mX + 2, Mid()});
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{1003, 1003}));
  Click(TPoint{Area().mX + Area().mWidth - 3, Mid()});
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{4003, 4003}));
}

// Each auto-repeat tick past the right border widens the display by 8
// pixels' worth of frames (32 with Control) and extends the selection.
TEST_F(SampleWaveViewMouseTest, HoldingPastTheRightBorderWidensTheDisplay) {
  TSample& sample = Stereo();
  const int half = Frames() / 2;
  sample.SetDisplayRange(TRange<int>{0, half});
  const int perPixel = 5;
  const TPoint inside{Area().mX + 300, Mid()};
  const TPoint beyond{Area().mX + Area().mWidth - 2, Mid()};
  Press(inside, 0);
  Wave().OnMouseDrag(beyond.mX, beyond.mY, kLeft);
  Wave().OnMouseUp(beyond.mX, beyond.mY, kLeft | kRepeat);
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{0, half + 8 * perPixel}));
  EXPECT_EQ(sample.SelectionRange().mMax, half + 8 * perPixel);
  const int length = sample.DisplayLength().Value();
  const int step = int(float(length) / float(Area().mWidth - 12) * 8.0f) * 4;
  Wave().OnMouseUp(beyond.mX, beyond.mY, kLeft | kRepeat | kControl);
  EXPECT_EQ(sample.DisplayLength().Value(), length + step);
  EXPECT_EQ(sample.SelectionRange().mMax, length + step);
  Release(beyond);
  EXPECT_FALSE(Wave().IsMouseSelecting());
}

TEST_F(SampleWaveViewMouseTest, ShiftDragMovesTheNearerEdgeAndSwapsWhenItCrosses) {
  TSample& sample = Stereo();
  sample.SetSelectionRange(TRange<int>{1000, 3000});
  Press(TPoint{XOf(1200), Mid()}, kShift);
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{1200, 3000}));
  Wave().OnMouseDrag(XOf(3500), Mid(), kShift | kLeft);
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{3000, 3500}));
  Wave().OnMouseDrag(XOf(3300), Mid(), kShift | kLeft);
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{3000, 3300}));
  Release(TPoint{XOf(3300), Mid()});
}

TEST_F(SampleWaveViewMouseTest, DoubleClicksSelectTheViewOrWithControlTheSlice) {
  TSample& sample = Stereo();
  sample.SetDisplayRange(TRange<int>{1000, 4000});
  const TPoint at{XOf(1000) + 150, Area().mY + 10};
  SetMouseCapture(&Wave(), at.mX, at.mY, 0);
  Wave().OnMouseDoubleClick(at.mX, at.mY, kLeft);
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{1000, 4000}));
  EXPECT_EQ(sample.SelectedChannel().EnumValue(), TAudioTypes::kChannelLeft);
  // A press of the same capture selects nothing more.
  EXPECT_FALSE(Wave().OnMouseDown(at.mX, at.mY, kLeft));
  ReleaseMouseCapture(at.mX, at.mY, 0);

  sample.SetDisplayRange(TRange<int>{0, Frames()});
  for (const unsigned frame : {0u, 2000u, 4000u}) {
    sample.SliceMarkers().AddMarker(new TSampleSliceMarker(frame), false);
  }
  SetMouseCapture(&Wave(), XOf(3000), Mid(), 0);
  Wave().OnMouseDoubleClick(XOf(3000), Mid(), kLeft | kControl);
  ReleaseMouseCapture(0, 0, 0);
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{2000, 4000}));
}

// The wheel zooms around the frame under the pointer, down to 4 frames,
// also just beside the view; with Alt it scrolls 4 x 8 pixels' worth.
TEST_F(SampleWaveViewMouseTest, TheWheelZoomsAroundThePointerAndScrollsWithAlt) {
  TSample& sample = Stereo();
  const int x = XOf(2000);
  Wave().OnMouseWheelUp(x, Mid(), 0);
  EXPECT_EQ(sample.DisplayLength().Value(), int(Frames() * 0.8));
  EXPECT_NEAR(Wave().FrameAtPixel(x), 2000, 10);
  for (int i = 0; i < 60; ++i) Wave().OnMouseWheelUp(x, Mid(), 0);
  EXPECT_EQ(sample.DisplayLength().Value(), 4);
  EXPECT_NEAR(Wave().FrameAtPixel(x), 2000, 4);

  // 5 frames a pixel: 4 x 8 x 5 frames a notch.
  const int half = Frames() / 2;
  sample.SetDisplayRange(TRange<int>{1000, 1000 + half});
  EXPECT_TRUE(Wave().OnMouseWheelDown(Area().mX - 10, Mid(), kAlt));
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{1000 + 4 * 40, 1000 + half + 4 * 40}));
  EXPECT_FALSE(Wave().OnMouseWheelDown(Area().mX - 11, Mid(), kAlt));
  EXPECT_TRUE(Wave().OnMouseWheelLeft(Area().mX + Area().mWidth + 9, Mid(), 0));
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{1000, 1000 + half}));
}

// Each drag event draws one straight segment from the previous point, in
// the channel the stroke began in; the stroke is one undo step.
TEST_F(SampleWaveViewMouseTest, ADrawStrokeDrawsSegmentsInItsChannelAsOneStep) {
  Stereo();
  Prefs().mDrawToolEnabled = true;
  const std::vector<uint8_t> before = Bytes();
  const int top = Area().mY;
  const int band = Area().mHeight / 2 - 2;
  Mouse(kMouseMove, mpWindow.Get(), TPoint{XOf(1000), top + band / 4});
  Mouse(kMouseLeftDown, mpWindow.Get(), TPoint{XOf(1000), top + band / 4});
  Mouse(kMouseMove, mpWindow.Get(), TPoint{XOf(2000), top + band / 2});
  // Into the right channel's band: the stroke stays in the left one.
  Mouse(kMouseMove, mpWindow.Get(), TPoint{XOf(3000), top + band + 20});
  Mouse(kMouseLeftUp, mpWindow.Get(), TPoint{XOf(3000), top + band + 20});
  const std::vector<float> left = Channel(0);
  const std::vector<float> right = Channel(1);
  EXPECT_GT(left[1000], 10000.0f);
  const float middle = 32767.0f - float(band / 2) / float(band) * 65536.0f;
  EXPECT_NEAR(left[2000], middle, 2.0f);
  EXPECT_LT(left[2999], -10000.0f);
  // Straight between the points.
  EXPECT_NEAR(left[1500], (left[1000] + left[2000]) / 2, 200.0f);
  EXPECT_EQ(left[500], 0.0f);
  for (const float value : right) ASSERT_EQ(value, 0.0f);
  EXPECT_EQ(LastStepName(), "Draw in Sample");
  Undo();
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(mpSong->CanUndo());
}

TEST_F(SampleWaveViewMouseTest, TheDrawToolOnAnEmptySampleOpensTheCreateDialog) {
  AddSample(0, 1);
  Prefs().mDrawToolEnabled = true;
  Click(TPoint{XOf(100), Mid()});
  TCreateOrAdjustSampleTypeDialog* dialog = TCreateOrAdjustSampleTypeDialog::Instance();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(VelmoraTest::Utf8(dialog->SubTitle()), "Create a new Sample");
  mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
}

// Bands under 3 pixels leave no height: the tool draws nothing there.
TEST_F(SampleWaveViewMouseTest, TheDrawToolDoesNothingInBandsWithoutHeight) {
  Stereo();
  Prefs().mDrawToolEnabled = true;
  const std::vector<uint8_t> before = Bytes();
  Wave().SetSize(Wave().Width(), 5);
  EXPECT_FALSE(Wave().DrawAt(XOf(1000), Area().mY + 1));
  EXPECT_EQ(Bytes(), before);
}

// A press in the editor's margins left of the waveform, at its height,
// starts the waveform's drag there; one above the upper ruler does not.
TEST_F(SampleWaveViewMouseTest, APressBesideTheWaveformStartsItsDragButNotAboveTheRuler) {
  TSample& sample = Stereo();
  const int half = Frames() / 2;
  sample.SetDisplayRange(TRange<int>{1000, 1000 + half});
  const int rulerTop = Editor(640, 240).UpperRuler().AbsoluteRect().mY;
  for (const int x : {Area().mX - 3, Area().mX - 9}) {
    SCOPED_TRACE(x);
    sample.SetSelectionRange(TRange<int>{-1, -1});
    const TPoint beside{x, Mid()};
    Mouse(kMouseMove, mpWindow.Get(), beside);
    Mouse(kMouseLeftDown, mpWindow.Get(), beside);
    EXPECT_TRUE(Wave().IsMouseSelecting());
    EXPECT_EQ(sample.SelectionRange(), (TRange<int>{1000, 1000}));
    // 5 frames a pixel: the drag reaches 200 pixels into the waveform.
    Mouse(kMouseMove, mpWindow.Get(), TPoint{Area().mX + 6 + 200, Mid()});
    EXPECT_EQ(sample.SelectionRange(), (TRange<int>{1000, 2000}));
    Mouse(kMouseLeftUp, mpWindow.Get(), TPoint{Area().mX + 6 + 200, Mid()});
    EXPECT_FALSE(Wave().IsMouseSelecting());
  }
  for (const TPoint above : {TPoint{Area().mX - 3, rulerTop - 2}, TPoint{Area().mX + 100, rulerTop - 2}}) {
    SCOPED_TRACE(above.mX);
    sample.SetSelectionRange(TRange<int>{-1, -1});
    Mouse(kMouseMove, mpWindow.Get(), above);
    Mouse(kMouseLeftDown, mpWindow.Get(), above);
    EXPECT_FALSE(Wave().IsMouseSelecting());
    Mouse(kMouseMove, mpWindow.Get(), TPoint{Area().mX + 6 + 200, Mid()});
    Mouse(kMouseLeftUp, mpWindow.Get(), TPoint{Area().mX + 6 + 200, Mid()});
    EXPECT_EQ(sample.SelectionRange(), (TRange<int>{-1, -1}));
  }
}

}  // namespace

}  // namespace velmora
