#include "editors/sample/SampleLoopMarkerView.h"

#include <gtest/gtest.h>

#include "SampleWaveViewTestSupport.h"
#include "document/undo/UndoChain.h"

namespace velmora {

// The loop handles over a 1176-frame sample (two frames a column) with a
// forward loop from 200 to 800, dragged through the window's mouse
// handler, each drag one undo step.
class SampleLoopMarkerViewTest : public SampleWaveViewTest {
 protected:
  static constexpr int kLoopFrames = 1176;

  SampleLoopMarkerViewTest() {
    mpWindow->SetDocumentRoot(mpSong.Get());
    MakeView();
    mpSample = &AddWave(kLoopFrames, 1, 8000.0f);
    mpSample->LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
    mpSample->SetLoopStart(200);
    mpSample->SetLoopEnd(800);
    mpSong->ClearUndoHistory();
    Draw();
  }
  // Window pixel of a frame.
  static int PixelOf(int frame) { return kX + 6 + frame / 2; }
  void Drag(const TPoint& from, const TPoint& to) {
    ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, from);
    ViewTest::TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, from);
    ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false,
                              TPoint{(from.mX + to.mX) / 2, (from.mY + to.mY) / 2});
    ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, to);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, to);
    Draw();
  }
  int Steps() const { return mpSong->UndoChain()->Count(); }
  TRange<int> Loop() const {
    return TRange<int>{int(mpSample->LoopStart().Value()), int(mpSample->LoopEnd().Value())};
  }
  TPoint StartTab(int frame) const { return TPoint{PixelOf(frame), kY + 5}; }
  TPoint EndTab(int frame) const { return TPoint{PixelOf(frame), kY + kH - 5}; }

  TSample* mpSample = nullptr;
};

TEST_F(SampleLoopMarkerViewTest, HandlesLieOnTheLoopPointsAndHitOnlyInTheirTabs) {
  TSampleLoopMarkerView& start = *View().LoopMarker(0);
  TSampleLoopMarkerView& end = *View().LoopMarker(1);
  ASSERT_TRUE(start.IsShown());
  ASSERT_TRUE(end.IsShown());
  EXPECT_EQ(start.AbsoluteOrigin().mX, PixelOf(200) - 1);
  EXPECT_EQ(end.AbsoluteOrigin().mX, PixelOf(800) - 12);
  EXPECT_EQ(start.Height(), kH);
  struct TCase {
    TSampleLoopMarkerView* mView;
    TPoint mPoint;
    bool mHit;
  };
  for (const TCase& c :
       {TCase{&start, {PixelOf(200), kY}, true}, TCase{&start, {PixelOf(200) + 12, kY + 13}, true},
        TCase{&start, {PixelOf(200), kY + 14}, false},
        TCase{&start, {PixelOf(200), kY + kH - 5}, false},
        TCase{&end, {PixelOf(800), kY + kH - 14}, true},
        TCase{&end, {PixelOf(800), kY + kH - 15}, false},
        TCase{&end, {PixelOf(800), kY + 5}, false}}) {
    EXPECT_EQ(c.mView->ContainsPoint(c.mPoint.mX, c.mPoint.mY), c.mHit)
        << c.mView->Marker() << " " << c.mPoint.mX << "," << c.mPoint.mY;
  }
  // The lines in the pair colour, over the full height.
  const TColor pair =
      TSkinColors::Instance()->AutomationColor(TSkinColors::kAutomationMarkerPair).Value();
  TMemorySurface* surface = Draw();
  EXPECT_EQ(surface->Pixel(TPoint{PixelOf(200), kY + 100}), pair);
  EXPECT_EQ(surface->Pixel(TPoint{PixelOf(800), kY + 100}), pair);
  // A loop turned off hides both.
  mpSample->LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff);
  Draw();
  EXPECT_FALSE(start.IsShown());
  EXPECT_FALSE(end.IsVisible());
}

namespace {

// A waveform view whose wheel up zooms in, as the editor's wheel does.
class TWheelZoomingWaveView : public TSampleWaveView {
 public:
  using TSampleWaveView::TSampleWaveView;
  bool OnMouseWheelUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) override {
    ++mWheels;
    ZoomInHalf();
    return true;
  }
  int mWheels = 0;
};

}  // namespace

// The wheel while a handle is dragged goes to the waveform view, and the
// handle follows the zoom so that its line stays under the mouse; over a
// handle that is not dragged the wheel is the view's alone.
TEST_F(SampleLoopMarkerViewTest, TheWheelWhileDraggingZoomsAndKeepsTheHandleUnderTheMouse) {
  auto* view = new TWheelZoomingWaveView(mpSong.Get());
  PlaceView(view, kW, kH, true);
  Draw();
  const int steps = Steps();
  ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, StartTab(200));
  ViewTest::TViewRig::Mouse(kMouseWheelAway, mpWindow.Get(), false, StartTab(200));
  // The view's own wheel, with no drag step of the handle.
  EXPECT_EQ(view->mWheels, 1);
  EXPECT_EQ(Loop(), (TRange<int>{200, 800}));
  View().ZoomOutFull();
  Draw();

  ViewTest::TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, StartTab(200));
  ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, StartTab(300));
  ASSERT_EQ(Loop(), (TRange<int>{300, 800}));
  const TPoint mouse = StartTab(300);
  ViewTest::TViewRig::Mouse(kMouseWheelAway, mpWindow.Get(), false, mouse);
  EXPECT_EQ(view->mWheels, 2);
  EXPECT_TRUE(View().IsZoomedIn());
  EXPECT_EQ(Loop().mMin, View().FrameAtPixel(mouse.mX));
  EXPECT_NE(Loop().mMin, 300);
  EXPECT_EQ(View().LoopStartPixel(), mouse.mX);
  ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, mouse);
  Draw();
  EXPECT_EQ(View().LoopMarker(0)->AbsoluteOrigin().mX, mouse.mX - 1);
  EXPECT_EQ(Steps(), steps + 1);
}

TEST_F(SampleLoopMarkerViewTest, DraggingMovesThePointInOneUndoStep) {
  const int steps = Steps();
  Drag(StartTab(200), StartTab(400));
  EXPECT_EQ(Loop(), (TRange<int>{400, 800}));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(View().LoopMarker(0)->AbsoluteOrigin().mX, PixelOf(400) - 1);
  Drag(EndTab(800), EndTab(1000));
  EXPECT_EQ(Loop(), (TRange<int>{400, 1000}));
  EXPECT_EQ(Steps(), steps + 2);
  Undo();
  EXPECT_EQ(Loop(), (TRange<int>{400, 800}));
  Undo();
  EXPECT_EQ(Loop(), (TRange<int>{200, 800}));
}

TEST_F(SampleLoopMarkerViewTest, PointsStopAtEachOtherAndAtTheSample) {
  Drag(StartTab(200), StartTab(1100));
  EXPECT_EQ(Loop(), (TRange<int>{799, 800}));
  Drag(EndTab(800), EndTab(100));
  EXPECT_EQ(Loop(), (TRange<int>{799, 800}));
  Drag(EndTab(800), TPoint{kX + kW + 40, kY + kH - 5});
  EXPECT_EQ(Loop(), (TRange<int>{799, kLoopFrames}));
  Drag(StartTab(799), TPoint{0, kY + 5});
  EXPECT_EQ(Loop(), (TRange<int>{0, kLoopFrames}));
}

TEST_F(SampleLoopMarkerViewTest, ShiftDragMovesTheWholeLoop) {
  mpFrame->SetModifierKeys(1);
  ASSERT_TRUE(View().IsShiftHeld());
  Drag(StartTab(200), StartTab(300));
  EXPECT_EQ(Loop(), (TRange<int>{300, 900}));
  Drag(EndTab(900), EndTab(800));
  EXPECT_EQ(Loop(), (TRange<int>{200, 800}));
}

TEST_F(SampleLoopMarkerViewTest, SnappingToMarkersLeavesHandlesUnsnapped) {
  Prefs().mSnappingEnabled = true;
  Prefs().mSnapMode.SetEnumValue(TSampleEditorPrefs::kSnapOffsetEffect);
  // The offset grid is 1176 / 256 = 4.59 frames.
  Drag(StartTab(200), StartTab(302));
  EXPECT_EQ(Loop().mMin, 303);
  Prefs().mSnapMode.SetEnumValue(TSampleEditorPrefs::kSnapMarkers);
  mpSample->SliceMarkers().AddMarker(new TSampleSliceMarker(320), false);
  // Within ten pixels of the marker, yet the handle stays where it is put.
  Drag(StartTab(303), StartTab(306));
  EXPECT_EQ(Loop().mMin, 306);
}

TEST_F(SampleLoopMarkerViewTest, TabsInvertWhileHovered) {
  const TColor pair =
      TSkinColors::Instance()->AutomationColor(TSkinColors::kAutomationMarkerPair).Value();
  TColor inverted = pair;
  inverted.Invert();
  // A corner of the tab, clear of its label.
  const TPoint tab{PixelOf(200) + 9, kY};
  EXPECT_EQ(Draw()->Pixel(tab), pair);
  ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, StartTab(200));
  EXPECT_TRUE(View().LoopMarker(0)->IsHoveredTab());
  EXPECT_EQ(Draw()->Pixel(tab), inverted);
  Screenshot("loop-handles-hovered");
  ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, TPoint{kX + 300, kY + 100});
  EXPECT_EQ(Draw()->Pixel(tab), pair);
}

}  // namespace velmora
