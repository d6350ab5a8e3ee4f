/*
 * Exercises the waveform's mouse gestures: cursor clicks, range and Shift drags, double clicks,
 * the wheel, the middle button and clicks on the two tool bars. The fixture sets a scale of ten
 * frames to a pixel, and XOf turns a frame into a window position by that scale, so expected
 * selections can be written as exact frame numbers. A test that changes the display range must
 * restore it before using XOf for a frame again. Modifier keys are pressed and released separately
 * around the mouse input.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "SampleXvfbTestSupport.h"
#include "editors/sample/SampleEditorControlBarView.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorToolsView.h"
#include "editors/sample/SampleWaveView.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/views/Button.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/SampleSliceMarker.h"

namespace velmora {

// The waveform's mouse gestures with real input: XTest buttons, wheel and
// held modifier keys. Ten frames to each pixel of the waveform.
class SampleWaveMouseXvfbTest : public SampleEditorXvfbTest {
 protected:
  void SetUp() override {
    SampleEditorXvfbTest::SetUp();
    if (!HasDisplay()) return;
    TSampleEditorPrefs& prefs = *TSampleEditorPrefs::Instance();
    prefs.mDrawToolEnabled = false;
    prefs.mSnappingEnabled = false;
    // The view keeps a 6-pixel border on both sides, so 12 pixels show no frames. A view 612
    // pixels wide would display 6000 frames.
    mpSample->SetDisplayRange(TRange<int>{0, (Area().mWidth - 12) * 10});
    Settle();
  }
  void TearDown() override {
    if (HasDisplay()) {
      TSampleEditorPrefs::Instance()->mSnappingEnabled = false;
      mpWindow->CloseOpenChildWindows();
      Settle();
    }
    SampleEditorXvfbTest::TearDown();
  }
  TSampleWaveView& Wave() const { return mpEditor->WaveView(); }
  TRect Area() const { return Wave().AbsoluteRect(); }
  // Holds only while the display starts at 0 with ten frames to a pixel. Frame 1000 then lies 6 +
  // 100 = 106 pixels from the view's left edge. The division drops any remainder, so tests use
  // multiples of ten.
  int XOf(int frame) const { return Area().mX + 6 + frame / 10; }
  int Mid() const { return Area().mY + Area().mHeight / 2; }
  // The key stays down until a second call with press false, so each use needs its matching
  // release.
  void Hold(unsigned long keysym, bool press) {
    Key(KeyCodeOfSymbol(keysym), press);
    Pump();
  }
  void Press(int button, bool press) {
    Button(button, press);
    Pump();
  }
  void ClickAt(int x, int y, int button = 1) {
    MoveTo(x, y);
    Press(button, true);
    Press(button, false);
  }
  // The pointer moves only once and both clicks follow directly, so they share a position and
  // count as a double click.
  void DoubleClickAt(int x, int y) {
    MoveTo(x, y);
    for (int i = 0; i < 2; ++i) {
      Press(1, true);
      Press(1, false);
    }
  }
  TRange<int> Selection() const { return mpSample->SelectionRange(); }
};

TEST_F(SampleWaveMouseXvfbTest, ClicksPickTheChannelAndSmallDragsChangeNothing) {
  const struct {
    int mY;
    TAudioTypes::TChannelMixMode mChannel;
  } cases[] = {{Area().mY + 10, TAudioTypes::kChannelLeft},
               {Mid(), TAudioTypes::kChannelLeftAndRight},
               {Area().mY + Area().mHeight - 10, TAudioTypes::kChannelRight}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mY);
    // Each case clicks 200 pixels, or 2000 frames, further right than the last: frames 1000, 3000
    // and 5000. The row alone decides the channel: near the top is left, near the bottom right,
    // the middle both.
    ClickAt(XOf(1000) + 200 * (&c - cases), c.mY);
    const int frame = 1000 + 2000 * int(&c - cases);
    EXPECT_EQ(Selection(), (TRange<int>{frame, frame}));
    EXPECT_EQ(mpSample->SelectedChannel().EnumValue(), c.mChannel);
  }
  EXPECT_FALSE(Wave().IsMouseSelecting());

  // Two pixels keep the cursor; thirty make a range.
  MoveTo(XOf(1000), Mid());
  Press(1, true);
  MoveTo(XOf(1000) + 2, Mid());
  EXPECT_EQ(Selection(), (TRange<int>{1000, 1000}));
  MoveTo(XOf(1000) + 30, Mid());
  EXPECT_EQ(Selection(), (TRange<int>{1000, 1300}));
  Press(1, false);
  EXPECT_EQ(Selection(), (TRange<int>{1000, 1300}));
}

// The 6-pixel borders give the displayed range's ends, never snapped.
TEST_F(SampleWaveMouseXvfbTest, ABorderPressSelectsTheDisplayEndUnsnapped) {
  // Ends such as 1003 and 4003 would shift if snapping touched them, so exact results show that it
  // did not. Both clicks land inside a border, 2 and 3 pixels from the view's edges.
  mpSample->SetDisplayRange(TRange<int>{1003, 4003});
  TSampleEditorPrefs::Instance()->mSnappingEnabled = true;
  TSampleEditorPrefs::Instance()->mSnapMode.SetEnumValue(TSampleEditorPrefs::kSnap8th);
  Settle();
  ClickAt(Area().mX + 2, Mid());
  EXPECT_EQ(Selection(), (TRange<int>{1003, 1003}));
  ClickAt(Area().mX + Area().mWidth - 3, Mid());
  EXPECT_EQ(Selection(), (TRange<int>{4003, 4003}));
}

TEST_F(SampleWaveMouseXvfbTest, AShiftDragMovesTheNearerEdgeAndSwapsWhenCrossing) {
  // A click first gives the window the keyboard, which tells the held keys.
  ClickAt(XOf(5000), Mid());
  mpSample->SetSelectionRange(TRange<int>{1000, 3000});
  Settle();
  Hold(XK_Shift_L, true);
  // Frame 1200 is 200 from the start but 1800 from the end, so the start moves and 3000 stays
  // fixed. Once the pointer passes 3000, that fixed edge becomes the start: 3500 gives 3000 to
  // 3500, and going back to 3300 only shortens it.
  MoveTo(XOf(1200), Mid());
  Press(1, true);
  EXPECT_EQ(Selection(), (TRange<int>{1200, 3000}));
  MoveTo(XOf(3500), Mid());
  EXPECT_EQ(Selection(), (TRange<int>{3000, 3500}));
  MoveTo(XOf(3300), Mid());
  Press(1, false);
  Hold(XK_Shift_L, false);
  EXPECT_EQ(Selection(), (TRange<int>{3000, 3300}));
}

TEST_F(SampleWaveMouseXvfbTest, DoubleClicksSelectTheViewOrWithControlTheSlice) {
  // Showing only part of the sample separates the displayed range from the whole sample as the
  // double click's result.
  mpSample->SetDisplayRange(TRange<int>{1000, 4000});
  Settle();
  DoubleClickAt(Area().mX + 150, Area().mY + 10);
  EXPECT_EQ(Selection(), (TRange<int>{1000, 4000}));
  EXPECT_EQ(mpSample->SelectedChannel().EnumValue(), TAudioTypes::kChannelLeft);

  // XOf needs this scale again for the slice click below.
  mpSample->SetDisplayRange(TRange<int>{0, (Area().mWidth - 12) * 10});
  for (const unsigned frame : {0u, 2000u, 4000u}) {
    mpSample->SliceMarkers().AddMarker(new TSampleSliceMarker(frame), false);
  }
  Settle();
  Hold(XK_Control_L, true);
  DoubleClickAt(XOf(3000), Mid());
  Hold(XK_Control_L, false);
  EXPECT_EQ(Selection(), (TRange<int>{2000, 4000}));
}

// A notch zooms around the frame under the pointer; with Alt held, one
// beside the view scrolls 4 x 8 pixels' worth.
TEST_F(SampleWaveMouseXvfbTest, TheWheelZoomsAroundThePointerAndScrollsWithAlt) {
  const int frames = (Area().mWidth - 12) * 10;
  MoveTo(XOf(2000), Mid());
  // X reports wheel notches as buttons: 4 is up, 5 is down. One notch up leaves 0.8 of the
  // displayed length, so 10000 frames would become 8000.
  Press(4, true);
  Press(4, false);
  EXPECT_EQ(mpSample->DisplayLength().Value(), int(frames * 0.8));
  EXPECT_NEAR(Wave().FrameAtPixel(XOf(2000)), 2000, 10);

  // Five frames a pixel.
  const int half = frames / 2;
  mpSample->SetDisplayRange(TRange<int>{1000, 1000 + half});
  Settle();
  // XOf serves here only to find a spot inside the view, since its scale no longer applies. The
  // expected scroll is 32 pixels at five frames each, 160 frames, so the display starts at 1160.
  MoveTo(XOf(1000), Mid());
  Hold(XK_Alt_L, true);
  Press(5, true);
  Press(5, false);
  Hold(XK_Alt_L, false);
  EXPECT_EQ(mpSample->DisplayRange(), (TRange<int>{1000 + 4 * 40, 1000 + half + 4 * 40}));
}

// The middle button bypasses the draw tool and places the cursor.
TEST_F(SampleWaveMouseXvfbTest, AMiddleClickPlacesTheCursorWithTheDrawToolOn) {
  TSampleEditorPrefs::Instance()->mDrawToolEnabled = true;
  const std::vector<uint8_t> before = Bytes();
  ClickAt(XOf(3000), Mid(), 2);
  EXPECT_EQ(Selection(), (TRange<int>{3000, 3000}));
  // Unchanged bytes show that the press did not draw.
  EXPECT_EQ(Bytes(), before);
  // Its release posted the preview; no engine runs here to play it.
  TThreadCommunicator::Instance()->ExecuteForInactiveRole(kThreadRoleAudio);
  EXPECT_FALSE(Wave().IsPreviewPlaying());
  // TearDown restores only the snapping preference, so the draw tool is switched off here.
  TSampleEditorPrefs::Instance()->mDrawToolEnabled = false;
}

// The two bars take real clicks: the tools panel's reverse button edits
// in one step, the control bar's draw switch turns the tool on and off.
TEST_F(SampleWaveMouseXvfbTest, TheBarsButtonsTakeRealClicks) {
  const auto clickCentre = [&](const TView& view) {
    const TRect rect = view.AbsoluteRect();
    ClickAt(rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2);
  };
  mpSong->ClearUndoHistory();
  const std::vector<float> left = Channel(0);
  TButton* reverse = mpEditor->ToolsView().ButtonWithToolTip(u"Reverse");
  ASSERT_NE(reverse, nullptr);
  clickCentre(*reverse);
  const std::vector<float> reversed = Channel(0);
  ASSERT_EQ(reversed.size(), left.size());
  EXPECT_EQ(reversed.front(), left.back());
  EXPECT_EQ(reversed.back(), left.front());
  EXPECT_EQ(LastStepName(), "Reverse Sample");

  TSampleEditorPrefs& prefs = *TSampleEditorPrefs::Instance();
  // The switch toggles, so the first click proves something only if the tool starts off.
  ASSERT_FALSE(prefs.mDrawToolEnabled.Value());
  clickCentre(mpEditor->ControlBar().DrawToolSwitch());
  EXPECT_TRUE(prefs.mDrawToolEnabled.Value());
  Shot("draw-tool-on");
  clickCentre(mpEditor->ControlBar().DrawToolSwitch());
  EXPECT_FALSE(prefs.mDrawToolEnabled.Value());
}

}  // namespace velmora
