/*
 * Exercises the handles that stand for a sample's slice markers: where they are drawn, how clicks
 * select them, and how dragging, deleting and beat detection change the markers underneath. The
 * fixture puts the view in a window over one sample; tests add markers through the view at pixels,
 * then compare the marker positions in the model with the handles in the list. Gestures go through
 * the window's mouse handler, while selection rules are tested by calling a handle or the list
 * directly. Dialogs are answered from a script that must be filled before the call that opens
 * them.
 */
#include "editors/sample/SampleSliceMarkerView.h"

#include <gtest/gtest.h>

#include "SampleWaveViewTestSupport.h"
#include "document/undo/UndoChain.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleSliceMarker.h"
#include "support/TestText.h"

namespace velmora {

// Slice marker handles over a 1176-frame sample (two frames a column),
// the instrument's only sample, driven through the window's mouse
// handler where a gesture matters.
class SampleSliceMarkerViewTest : public SampleWaveViewTest {
 protected:
  static constexpr int kSliceFrames = 1176;

  // The history is cleared last, so the setup leaves no undo step for a test to trip over.
  SampleSliceMarkerViewTest() {
    mpWindow->SetDocumentRoot(mpSong.Get());
    MakeView();
    mpSample = &AddWave(kSliceFrames, 1, 8000.0f);
    mpSong->ClearUndoHistory();
  }
  // Frame 300 lands on kX + 156. Odd frames share the column of the even frame below them, so a
  // test that goes from frame to pixel and back needs even frames.
  static int PixelOf(int frame) { return kX + 6 + frame / 2; }
  TSampleSliceMarkerViewList& List() const { return View().SliceMarkerViews(); }
  // Read from the model, in its marker order, while Selected() reads the handles; comparing both
  // shows whether they still agree.
  std::vector<unsigned> Positions() const {
    std::vector<unsigned> positions;
    for (int i = 0; i < mpSample->SliceMarkers().MarkerCount(); ++i)
      positions.push_back(mpSample->SliceMarkers().Marker(i)->Position());
    return positions;
  }
  std::vector<bool> Selected() const {
    std::vector<bool> selected;
    for (int i = 0; i < List().Count(); ++i) selected.push_back(List().View(i)->IsSelected());
    return selected;
  }
  // Each frame is added as if clicked at its pixel, and the drawing afterwards brings the handles
  // to their places before a test looks at them.
  void AddAt(std::initializer_list<int> frames) {
    for (const int frame : frames) View().AddSliceMarkerAtPixel(PixelOf(frame));
    Draw();
  }
  // Plays a whole gesture: the pointer first comes to rest on `from`, is pressed there, passes a
  // point half way and only then reaches `to`. The half-way move makes the drag arrive in more
  // than one piece, so a test can tell whether it still ends up as one undo step.
  void Drag(const TPoint& from, const TPoint& to) {
    ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, from);
    ViewTest::TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, from);
    ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false,
                              TPoint{(from.mX + to.mX) / 2, from.mY});
    ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, to);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, to);
    Draw();
  }

  TSample* mpSample = nullptr;
  // Records the dialogs shown as "title: message" in mShown and replies to them from mAnswers.
  VelmoraTest::TDialogScript mDialogs;
};

TEST_F(SampleSliceMarkerViewTest, OneNumberedHandlePerMarkerOnItsPixel) {
  AddAt({300, 600, 900});
  ASSERT_EQ(Positions(), (std::vector<unsigned>{300, 600, 900}));
  ASSERT_EQ(List().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    TSampleSliceMarkerView& handle = *List().View(i);
    EXPECT_EQ(handle.Index(), i);
    EXPECT_TRUE(handle.IsVisible());
    // A handle begins 7 pixels left of its marker's column: the marker at frame 300 is on kX +
    // 156, its handle starts at kX + 149.
    EXPECT_EQ(handle.AbsoluteOrigin().mX + 7, PixelOf(300 * (i + 1)));
    EXPECT_EQ(handle.Height(), kH);
    // Only the tab takes hits.
    EXPECT_TRUE(handle.ContainsPoint(PixelOf(300 * (i + 1)), kY + 13));
    // The two rows tested here are the edge: kY + 13 is the last one to take a hit, although the
    // handle is as tall as the display.
    EXPECT_FALSE(handle.ContainsPoint(PixelOf(300 * (i + 1)), kY + 14));
    EXPECT_EQ(List().HitTest(PixelOf(300 * (i + 1)), kY + 2), &handle);
  }
  const TColor diamond =
      TSkinColors::Instance()->AutomationColor(TSkinColors::kAutomationMarkerDiamond).Value();
  // Far below the tab, on the second marker's column, the marker colour still has to show.
  EXPECT_EQ(Draw()->Pixel(TPoint{PixelOf(600), kY + 150}), diamond);
  Screenshot("slice-markers");
}

TEST_F(SampleSliceMarkerViewTest, ClicksSelectByTheirModifiers) {
  AddAt({100, 300, 500, 700, 900});
  struct TCase {
    const char* mName;
    int mIndex;
    int mFlags;
    std::vector<bool> mSelected;
  };
  const int control = kMouseFlagControl;
  const int shift = kMouseFlagShift;
  // The cases build on each other: every click meets the selection left by the one before, so
  // their order matters. After the control click on 2, marker 2 is off but is the current one; the
  // shift click on 0 then selects 0 and 1 and leaves 2 off and 3 on.
  for (const TCase& c : {
           TCase{"click selects one", 1, 0, {false, true, false, false, false}},
           TCase{"shift selects a run from it", 3, shift, {false, true, true, true, false}},
           TCase{"a pressed member keeps its group", 2, 0, {false, true, true, true, false}},
           TCase{"control toggles one", 2, control, {false, true, false, true, false}},
           TCase{"shift below the current one stops before it",
                 0,
                 shift,
                 {true, true, false, true, false}},
           TCase{"a click off the group selects one", 4, 0, {false, false, false, false, true}},
       }) {
    // The handle is picked by index and called directly, so the same pixel serves for all of them.
    List().View(c.mIndex)->OnMouseDown(PixelOf(100), kY + 2, c.mFlags);
    EXPECT_EQ(Selected(), c.mSelected) << c.mName;
  }
  List().SelectAll();
  // Selecting all leaves the last marker as the current one.
  EXPECT_EQ(List().CurrentIndex(), 4);
  List().DeselectAll();
  EXPECT_FALSE(List().HasSelectedMarkers());
}

TEST_F(SampleSliceMarkerViewTest, DoubleClickDeletesAndSelectedOnesGoTogether) {
  AddAt({100, 300, 500, 700});
  ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, TPoint{PixelOf(300), kY + 3});
  ViewTest::TViewRig::Mouse(kMouseLeftDoubleClick, mpWindow.Get(), false,
                            TPoint{PixelOf(300), kY + 3});
  ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{PixelOf(300), kY + 3});
  EXPECT_EQ(Positions(), (std::vector<unsigned>{100, 500, 700}));
  EXPECT_EQ(List().Count(), 3);
  // The indices count the markers left after the double click: 0 and 2 are now frames 100 and 700,
  // so 500 remains.
  List().SelectOnly(0);
  List().ToggleSelection(2);
  List().DeleteSelectedMarkers();
  EXPECT_EQ(Positions(), (std::vector<unsigned>{500}));
  // The surviving handle had number 1 and must move up to 0.
  EXPECT_EQ(List().View(0)->Index(), 0);
}

TEST_F(SampleSliceMarkerViewTest, DraggingPastANeighbourResortsInOneMoveMarkerStep) {
  AddAt({300, 600, 900});
  const int steps = mpSong->UndoChain()->Count();
  // The pointer passes frame 500 on the way and crosses the marker at 600 only in its last move,
  // so the order changes while the button is down.
  Drag(TPoint{PixelOf(300), kY + 4}, TPoint{PixelOf(700), kY + 4});
  EXPECT_EQ(Positions(), (std::vector<unsigned>{600, 700, 900}));
  // Neither the intermediate move nor the change of order may add a step of its own.
  EXPECT_EQ(mpSong->UndoChain()->Count(), steps + 1);
  EXPECT_EQ(LastStepName(), "Move Marker");
  // The handle kept its selection under its new number.
  EXPECT_EQ(Selected(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(List().View(1)->Index(), 1);
  EXPECT_EQ(List().View(1)->AbsoluteOrigin().mX + 7, PixelOf(700));
  // The current index follows the dragged marker from 0 to 1, so a later shift click would start
  // from the right one.
  EXPECT_EQ(List().CurrentIndex(), 1);
  Undo();
  EXPECT_EQ(Positions(), (std::vector<unsigned>{300, 600, 900}));
  // A drag within its neighbours keeps the order and names the step too.
  Drag(TPoint{PixelOf(600), kY + 4}, TPoint{PixelOf(640), kY + 4});
  EXPECT_EQ(Positions(), (std::vector<unsigned>{300, 640, 900}));
  EXPECT_EQ(LastStepName(), "Move Marker");
}

TEST_F(SampleSliceMarkerViewTest, TheTwoHundredFiftySixthMarkerIsRefused) {
  TList<unsigned> positions;
  // Filled in the model directly, at frames 0 to 1016. Frame 1100, tried next, is free and inside
  // the sample, so the count is the one reason left to refuse it.
  for (unsigned i = 0; i < 255; ++i) positions.Append(i * 4);
  mpSample->SliceMarkers().SetMarkers(positions);
  ASSERT_EQ(mpSample->SliceMarkers().MarkerCount(), 255);
  mDialogs.mShown.clear();
  View().AddSliceMarkerAtPixel(PixelOf(1100));
  EXPECT_EQ(mpSample->SliceMarkers().MarkerCount(), 255);
  EXPECT_EQ(
      mDialogs.mShown,
      (std::vector<std::string>{
          "Too Many Slice Markers: The maximum number of slice markers you can add is 255."}));
  // The list has taken up the markers set in the model, although the view added none of them.
  EXPECT_EQ(List().Count(), 255);
}

TEST_F(SampleSliceMarkerViewTest, SlicingAnInstrumentOfTwoSamplesAsksFirst) {
  AddWave(500, 1, 100.0f);
  // The view must show the first sample again, because adding the second one may have moved the
  // selection.
  Instrument().SampleGenerator().SetSelectedSampleIndex(0);
  ASSERT_EQ(View().Sample(), mpSample);
  mDialogs.mAnswers = {"Cancel"};
  View().AddSliceMarkerAtPixel(PixelOf(300));
  // Cancelling leaves the sample as it was; the same call with "Ok" below goes through.
  EXPECT_TRUE(Positions().empty());
  ASSERT_EQ(mDialogs.mShown.size(), 1u);
  EXPECT_EQ(
      mDialogs.mShown[0],
      "Clear Samples?: This will delete all sample slots apart from this one. Click OK if you "
      "want to go ahead and create a sliced sample.");
  mDialogs.mAnswers = {"Ok"};
  View().AddSliceMarkerAtPixel(PixelOf(300));
  EXPECT_EQ(Positions(), (std::vector<unsigned>{300}));
}

// Detect Beats slices the shown sample at its onsets in one step, one
// handle per marker, once the other samples may go; a sample without data
// or a refusal adds nothing.
TEST_F(SampleSliceMarkerViewTest, DetectBeatsPlacesAHandlePerOnsetAfterAsking) {
  constexpr int kFirst = 10037;
  // The clicks fall on frames 10037, 21062, 32087 and 43112, all within the 44100 frames.
  constexpr int kSpacing = 11025;
  // The fixture's own sample is still there, so this is the second one and the question has to
  // come up.
  TSample& clicks = AddSample(4 * kSpacing, 1, 16, 44100,
                              [](int, int i) { return ClickTrack(i, kFirst, kSpacing); });
  ASSERT_EQ(View().Sample(), &clicks);
  mpSong->ClearUndoHistory();
  mDialogs.mAnswers = {"Cancel"};
  List().DetectBeats();
  EXPECT_EQ(clicks.SliceMarkers().MarkerCount(), 0);
  ASSERT_EQ(mDialogs.mShown.size(), 1u);
  // Finding the text at position 0 makes this a test of the dialog's beginning alone.
  EXPECT_EQ(mDialogs.mShown[0].rfind("Clear Samples?", 0), 0u);

  mDialogs.mAnswers = {"Ok"};
  List().DetectBeats();
  // The sliced sample and a slice per marker; the other sample went.
  ASSERT_EQ(Instrument().SampleGenerator().SampleCount(), 5);
  // Fetched by slot, since the sliced sample has moved to the front now that the one before it is
  // gone.
  TSample& sliced = *Instrument().SampleGenerator().Sample(0);
  ASSERT_EQ(sliced.SliceMarkers().MarkerCount(), 4);
  for (int k = 0; k < 4; ++k) {
    // The tolerance is under a tenth of the spacing, so a marker cannot pass for its neighbour's
    // onset.
    EXPECT_NEAR(int(sliced.SliceMarkers().Marker(k)->Position()), kFirst + k * kSpacing, 1024)
        << k;
  }
  Draw();
  EXPECT_EQ(List().Count(), 4);
  EXPECT_EQ(LastStepName(), "Set Markers");

  // A sample without data: nothing asked, nothing added.
  Instrument().SampleGenerator().RemoveAllSamples();
  TSample& empty = AddSample(0, 1);
  mDialogs.mShown.clear();
  List().DetectBeats();
  EXPECT_EQ(empty.SliceMarkers().MarkerCount(), 0);
  EXPECT_TRUE(mDialogs.mShown.empty());
}

TEST_F(SampleSliceMarkerViewTest, HandlesHideWhenUnslicedOrOutsideTheDisplay) {
  AddAt({300, 900});
  // Half the frames over the same width make one frame a column, so PixelOf() no longer applies
  // and the marker at 900 falls outside.
  mpSample->SetDisplayRange(TRange<int>{0, 588});
  Draw();
  EXPECT_TRUE(List().View(0)->IsVisible());
  EXPECT_FALSE(List().View(1)->IsVisible());
  EXPECT_EQ(List().View(0)->AbsoluteOrigin().mX + 7, kX + 6 + 300);
  // The loop is set for the screenshot and switched off again before the handles are checked
  // further.
  mpSample->LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
  mpSample->SetLoopStart(100);
  mpSample->SetLoopEnd(500);
  Screenshot("zoomed-loop-and-slices");
  mpSample->LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff);
  mpSample->SetSliced(false);
  Draw();
  EXPECT_FALSE(List().View(0)->IsVisible());
  // Turning slicing off hides the handles but keeps the markers.
  EXPECT_EQ(mpSample->SliceMarkers().MarkerCount(), 2);
}

TEST_F(SampleSliceMarkerViewTest, AliasesTakeNoMarkerAndALostBufferEndsTheSliceTool) {
  AddAt({300});
  // Adding the marker created a second sample slot, an alias that plays a slice of the first.
  Instrument().SampleGenerator().SetSelectedSampleIndex(1);
  ASSERT_TRUE(View().Sample()->IsAlias());
  EXPECT_EQ(List().Count(), 0);
  View().AddSliceMarkerAtPixel(PixelOf(100));
  // The attempt on the alias must not reach the sample behind it either.
  EXPECT_EQ(mpSample->SliceMarkers().MarkerCount(), 1);
  EXPECT_EQ(View().Sample()->SliceMarkers().MarkerCount(), 0);

  Instrument().SampleGenerator().SetSelectedSampleIndex(0);
  View().SliceToolEnabled() = true;
  // Losing the data has to switch the tool off by itself; nothing here touches the setting again.
  mpSample->ClearSampleData();
  EXPECT_FALSE(View().SliceToolEnabled().Value());
  // Without data nothing is added.
  View().AddSliceMarkerAtPixel(PixelOf(100));
  // Zero shows two things: the marker at 300 went with the data, and the new one was refused.
  EXPECT_EQ(mpSample->SliceMarkers().MarkerCount(), 0);
}

}  // namespace velmora
