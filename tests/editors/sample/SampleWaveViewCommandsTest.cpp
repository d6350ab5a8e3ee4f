/*
 * Drives the sample editor's waveform view through its public commands and checks what they leave
 * behind in the sample: selection, channel, displayed range, loop and vertical zoom. Each test
 * builds a view and a sample, sets a starting selection or snap preference, calls commands and
 * compares the result. A selection with equal ends is a cursor, and {-1, -1} stands for neither
 * cursor nor selection. Cursor repeat speed depends on time, so the tests run on a clock they
 * advance by hand. Expected frames mostly follow from the scale of two frames a pixel.
 */
#include <gtest/gtest.h>

#include "SampleWaveViewTestSupport.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/GlobalSongData.h"

namespace velmora {

namespace {

using TChannel = TAudioTypes::TChannelMixMode;
constexpr TChannel kLeft = TAudioTypes::kChannelLeft;
constexpr TChannel kRight = TAudioTypes::kChannelRight;
constexpr TChannel kBoth = TAudioTypes::kChannelLeftAndRight;
using TMove = TSampleWaveView::TCursorMove;

// Two frames a column in the 600-pixel view.
constexpr int kWaveFrames = 1176;

// Kept at namespace scope because the clock is handed over as a plain function, which cannot reach
// into a fixture object.
uint64_t gCommandClock = 0;
uint64_t CommandClock() { return gCommandClock; }

}  // namespace

class SampleWaveViewCommandsTest : public SampleWaveViewTest {
 protected:
  SampleWaveViewCommandsTest() {
    // GoogleTest builds a new fixture for each test, but the global outlives it. The reset gives
    // every test the same starting time, whatever the one before added.
    gCommandClock = 1000;
    TGuiEventTarget::SetClock(&CommandClock);
  }
  TSample& Stereo(int frames = kWaveFrames) {
    MakeView();
    return AddSample(frames, 2);
  }
  TRange<int> Selection() const { return View().SelectionRange(); }
  // Both preferences are needed: with snapping disabled the mode has no effect, as the last check
  // of the zero crossing test shows.
  void Snap(TSampleEditorPrefs::TSampleSnapMode mode) {
    Prefs().mSnappingEnabled = true;
    Prefs().mSnapMode.SetEnumValue(mode);
  }
};

// At two frames a pixel, one pixel moves 100 to 102. A repeat 5000 clock units later moves twenty
// pixels, or 40 frames, to 142. The next call passes false and so counts as a new press: although
// the clock has moved on again, the step is back to two frames and the cursor lands on 140.
TEST_F(SampleWaveViewCommandsTest, CursorStepsAPixelOnAFreshPressAndTwentyAfterFiveSeconds) {
  Stereo();
  Selected().SetSelectionRange(TRange<int>{100, 100});
  View().MoveCursor(TSampleWaveView::kMoveRight, false);
  EXPECT_EQ(Selection(), (TRange<int>{102, 102}));
  gCommandClock += 5000;
  View().MoveCursor(TSampleWaveView::kMoveRight, true);
  EXPECT_EQ(Selection(), (TRange<int>{142, 142}));
  gCommandClock += 5000;
  View().MoveCursor(TSampleWaveView::kMoveLeft, false);
  EXPECT_EQ(Selection(), (TRange<int>{140, 140}));
  // A step never falls below one frame.
  Selected().SetDisplayRange(TRange<int>{0, 100});
  // With only 100 frames displayed across the view a pixel is worth a fraction of a frame, so an
  // unbounded step would round to nothing and the cursor would stick at 50.
  Selected().SetSelectionRange(TRange<int>{50, 50});
  View().MoveCursor(TSampleWaveView::kMoveRight, false);
  EXPECT_EQ(Selection(), (TRange<int>{51, 51}));
}

TEST_F(SampleWaveViewCommandsTest, CursorStartsAndCollapsesAsTheKeysSay) {
  struct TCase {
    const char* mName;
    // {-1, -1} means no cursor. A move then starts from a visible end and still takes its step:
    // left gives 1176 - 2 = 1174, right gives 0 + 2. Over a range the move only collapses, without
    // a step on top.
    TRange<int> mSelection;
    TMove mMove;
    TRange<int> mResult;
  };
  for (const TCase& c : {
           TCase{"left without cursor starts at the visible end",
                 {-1, -1},
                 TSampleWaveView::kMoveLeft,
                 {kWaveFrames - 2, kWaveFrames - 2}},
           TCase{"right without cursor starts at the visible start",
                 {-1, -1},
                 TSampleWaveView::kMoveRight,
                 {2, 2}},
           TCase{"left over a range collapses onto its start",
                 {200, 400},
                 TSampleWaveView::kMoveLeft,
                 {200, 200}},
           TCase{"right over a range collapses onto its end",
                 {200, 400},
                 TSampleWaveView::kMoveRight,
                 {400, 400}},
           TCase{"sample start", {300, 300}, TSampleWaveView::kMoveSampleStart, {0, 0}},
           TCase{"sample end",
                 {300, 300},
                 TSampleWaveView::kMoveSampleEnd,
                 {kWaveFrames, kWaveFrames}},
           TCase{"visible start", {300, 300}, TSampleWaveView::kMoveVisibleStart, {0, 0}},
       }) {
    SCOPED_TRACE(c.mName);
    Stereo();
    Selected().SetSelectionRange(c.mSelection);
    View().MoveCursor(c.mMove, false);
    EXPECT_EQ(Selection(), c.mResult);
    // Stereo() calls MakeView() on every pass, so the view of this pass has to leave the frame
    // first.
    mpFrame->RemoveChild(mpView.Get());
  }
}

TEST_F(SampleWaveViewCommandsTest, ShiftExtendsFromTheAnchorAndSwapsWhenCrossingIt) {
  Stereo();
  Selected().SetSelectionRange(TRange<int>{100, 100});
  // MoveCursor() takes no modifier flags. The view has to learn of the held key through this call
  // before the first move, or the moves would shift the cursor instead of extending the range.
  View().OnModifierKeysChanged(1);
  const std::vector<std::pair<TMove, TRange<int>>> steps = {
      {TSampleWaveView::kMoveRight, {100, 102}}, {TSampleWaveView::kMoveRight, {100, 104}},
      {TSampleWaveView::kMoveLeft, {100, 102}},  {TSampleWaveView::kMoveLeft, {100, 100}},
      {TSampleWaveView::kMoveLeft, {98, 100}},   {TSampleWaveView::kMoveLeft, {96, 100}},
      {TSampleWaveView::kMoveRight, {98, 100}}};
  for (size_t i = 0; i < steps.size(); ++i) {
    // The moves count as repeats, but the clock stands still, so each one stays at a single pixel
    // or two frames. The anchor is 100: the moving edge goes out to 104, returns to 100, and
    // beyond it becomes the lower end, as in {98, 100}.
    View().MoveCursor(steps[i].first, true);
    EXPECT_EQ(Selection(), steps[i].second) << i;
  }
}

// The channels act as a ladder of left, both, right from top to bottom. A move climbs or descends
// one rung and stops at the outer ones, so from right it takes two moves up to reach left.
TEST_F(SampleWaveViewCommandsTest, UpAndDownFollowTheChannelRule) {
  struct TCase {
    TChannel mFrom;
    TMove mMove;
    TChannel mTo;
  };
  Stereo();
  for (const TCase& c : {TCase{kBoth, TSampleWaveView::kMoveUp, kLeft},
                         TCase{kLeft, TSampleWaveView::kMoveUp, kLeft},
                         TCase{kRight, TSampleWaveView::kMoveUp, kBoth},
                         TCase{kBoth, TSampleWaveView::kMoveDown, kRight},
                         TCase{kRight, TSampleWaveView::kMoveDown, kRight},
                         TCase{kLeft, TSampleWaveView::kMoveDown, kBoth}}) {
    // Set again on each pass, because a move without Shift collapses the range.
    Selected().SetSelectionRange(TRange<int>{100, 300});
    Selected().SetSelectedChannel(c.mFrom);
    View().MoveCursor(c.mMove, false);
    EXPECT_EQ(Selected().SelectedChannel().EnumValue(), c.mTo)
        << int(c.mFrom) << " " << int(c.mMove);
  }
  // Without Shift the selection collapses onto the cursor.
  EXPECT_TRUE(View().IsSelectionCollapsed());
  // Mono keeps "L+R".
  AddSample(kWaveFrames, 1);
  Selected().SetSelectionRange(TRange<int>{100, 300});
  View().MoveCursor(TSampleWaveView::kMoveUp, false);
  EXPECT_EQ(Selected().SelectedChannel().EnumValue(), kBoth);
}

TEST_F(SampleWaveViewCommandsTest, ZeroCrossingSnapsWithinReachOnly) {
  MakeView();
  const int crossing = 60000;
  // A constant level with a single zero sample gives the search exactly one crossing to find.
  AddSample(200000, 1, 16, 44100, [&](int, int i) { return i == crossing ? 0.0f : 1000.0f; });
  Snap(TSampleEditorPrefs::kSnapZeroCrossing);
  // The target is 20010 and the crossing lies 39990 frames on, within reach. The next check
  // mirrors it from 99990 downwards.
  EXPECT_EQ(View().SnapMove(20000, 10), crossing);
  EXPECT_EQ(View().SnapMove(100000, -10), crossing);
  // No crossing within 50000 frames: the target stays.
  EXPECT_EQ(View().SnapMove(5000, 10), 5010);
  // From 149990 the crossing is 89990 frames away, so the plain target stands.
  EXPECT_EQ(View().SnapMove(150000, -10), 149990);
  Prefs().mSnappingEnabled = false;
  EXPECT_EQ(View().SnapMove(20000, 10), 20010);
}

TEST_F(SampleWaveViewCommandsTest, OffsetEffectGridFollowsTheCompatibilityMode) {
  MakeView();
  AddSample(25600, 1);
  Snap(TSampleEditorPrefs::kSnapOffsetEffect);
  // The grid is 1/256 of the sample's length: 25600 / 256 = 100 frames.
  EXPECT_DOUBLE_EQ(View().SnapGrid(), 100.0);
  // A move goes to the next grid line in its direction, not to the nearest one. Rounding 1010 to
  // the nearest line would give 1000 again, and the cursor could never leave it.
  EXPECT_EQ(View().SnapMove(1000, 10), 1100);
  EXPECT_EQ(View().SnapMove(1000, -10), 900);
  // A single frame does round to the nearest line, and the halfway point 1050 goes up.
  EXPECT_EQ(View().SnapFrame(1049), 1000);
  EXPECT_EQ(View().SnapFrame(1050), 1100);
  mpSong->GlobalSongData()->SampleOffsetCompatibilityMode() = true;
  // In compatibility mode the grid is a fixed 256 frames whatever the length, so the next line
  // after 1000 is 4 x 256 = 1024.
  EXPECT_DOUBLE_EQ(View().SnapGrid(), 256.0);
  EXPECT_EQ(View().SnapMove(1000, 10), 1024);
}

TEST_F(SampleWaveViewCommandsTest, MarkerSnappingIgnoresMarkersTenPixelsAway) {
  MakeView();
  TSample& sample = AddSample(kWaveFrames, 1);
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(500), false);
  Snap(TSampleEditorPrefs::kSnapMarkers);
  // Two frames a pixel: ten pixels are 20 frames.
  EXPECT_EQ(View().SnapFrame(481), 500);
  EXPECT_EQ(View().SnapFrame(519), 500);
  EXPECT_EQ(View().SnapFrame(520), 520);
  EXPECT_EQ(View().SnapFrame(480), 480);
  // A loop point strictly nearer wins.
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
  // The loop start at 510 is close enough to the marker at 500 for both to be in reach. 507 is 3
  // frames from the loop start and 7 from the marker, and 503 is the other way round.
  sample.SetLoopStart(510);
  sample.SetLoopEnd(900);
  EXPECT_EQ(View().SnapFrame(507), 510);
  EXPECT_EQ(View().SnapFrame(503), 500);
  EXPECT_EQ(View().SnapFrame(895), 900);
  // Markers have no even spacing, so the grid reads as one frame.
  EXPECT_DOUBLE_EQ(View().SnapGrid(), 1.0);
}

TEST_F(SampleWaveViewCommandsTest, BeatGridsWithAndWithoutBeatSync) {
  // The expected grids assume a fixed tempo, so the test stops here if a player engine exists.
  ASSERT_EQ(TPlayerEngineAccess::Instance(), nullptr);
  MakeView();
  TSample& sample = AddSample(441000, 1, 16, 44100);
  struct TCase {
    TSampleEditorPrefs::TSampleSnapMode mMode;
    // At 44100 Hz and 120 BPM a beat is 44100 x 60 / 120 = 22050 frames, and each finer mode
    // halves the one before. The fractions matter, so the grid is a double.
    double mGrid;
    // 16 lines at 4 lines a beat are 4 beats, so a beat is 441000 / 4 = 110250 frames, independent
    // of the tempo.
    double mSyncedGrid;
  };
  // 120 BPM, 4 lines a beat: a beat is 22050 frames; with beat sync over
  // 16 lines, a beat is a quarter of the sample.
  for (const TCase& c : {TCase{TSampleEditorPrefs::kSnapBeats, 22050.0, 110250.0},
                         TCase{TSampleEditorPrefs::kSnap8th, 11025.0, 55125.0},
                         TCase{TSampleEditorPrefs::kSnap16th, 5512.5, 27562.5},
                         TCase{TSampleEditorPrefs::kSnap32nd, 2756.25, 13781.25},
                         TCase{TSampleEditorPrefs::kSnap64th, 1378.125, 6890.625},
                         TCase{TSampleEditorPrefs::kSnap128th, 689.0625, 3445.3125}}) {
    SCOPED_TRACE(int(c.mMode));
    Snap(c.mMode);
    sample.BeatSyncIsActive() = false;
    EXPECT_DOUBLE_EQ(View().SnapGrid(), c.mGrid);
    // 3.4 grid steps round to 3. Only the finished product is rounded to a frame: for 16ths, 3 x
    // 5512.5 = 16537.5 becomes 16538, where a grid rounded beforehand would drift.
    EXPECT_EQ(View().SnapFrame(int(c.mGrid * 3.4)), RoundHalfAway(std::trunc(3.4 + 0.5) * c.mGrid));
    // Starting 3 frames past the truncated first line puts the start beyond the true line even
    // when the grid has a fraction, so the next line up is the second.
    EXPECT_EQ(View().SnapMove(int(c.mGrid) + 3, 1), RoundHalfAway(2 * c.mGrid));
    sample.BeatSyncIsActive() = true;
    EXPECT_DOUBLE_EQ(View().SnapGrid(), c.mSyncedGrid);
  }
  // A sample an octave up spans a beat in twice the frames.
  sample.BeatSyncIsActive() = false;
  sample.Transpose() = 12;
  Snap(TSampleEditorPrefs::kSnapBeats);
  EXPECT_DOUBLE_EQ(View().SnapGrid(), 44100.0);
}

TEST_F(SampleWaveViewCommandsTest, SelectionCommands) {
  TSample& sample = Stereo();
  sample.SetDisplayRange(TRange<int>{100, 500});
  View().SelectAll(kLeft);
  // The command takes the displayed range, not the whole sample.
  EXPECT_EQ(Selection(), (TRange<int>{100, 500}));
  EXPECT_EQ(sample.SelectedChannel().EnumValue(), kLeft);
  EXPECT_EQ(View().CursorFrame(), 100);
  View().ZoomOutFull();

  // Slices: markers of a sliced sample and the loop bound them.
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(600), false);
  ASSERT_TRUE(sample.IsSliced());
  sample.SetSelectionRange(TRange<int>{300, 300});
  View().SelectCurrentSlice();
  // The cursor at 300 lies between the sample's start and the marker at 600.
  EXPECT_EQ(Selection(), (TRange<int>{0, 600}));
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
  sample.SetLoopStart(800);
  sample.SetLoopEnd(1000);
  sample.SetSelectionRange(TRange<int>{900, 900});
  View().SelectCurrentSlice();
  // Around 900 the loop points lie closer than the marker at 600 and the sample's end at 1176, so
  // they bound the slice.
  EXPECT_EQ(Selection(), (TRange<int>{800, 1000}));
  View().SelectLoop();
  EXPECT_EQ(Selection(), (TRange<int>{800, 1000}));
  EXPECT_EQ(sample.SelectedChannel().EnumValue(), kBoth);
  // A cursor at the frame count selects nothing.
  sample.SetSelectionRange(TRange<int>{kWaveFrames, kWaveFrames});
  View().SelectCurrentSlice();
  EXPECT_FALSE(View().HasSelection());
  EXPECT_EQ(View().CursorFrame(), -1);

  // Begin and end a selection from cursor marks.
  sample.SetSelectionRange(TRange<int>{700, 700});
  // The mark at 700 has to survive the selection change that follows. The end mark at 300 lies
  // before it, and the range still comes out in ascending order.
  View().BeginSelection();
  sample.SetSelectionRange(TRange<int>{300, 300});
  View().EndSelection();
  EXPECT_EQ(Selection(), (TRange<int>{300, 700}));
  View().UnselectAll();
  EXPECT_FALSE(View().HasSelection());
  EXPECT_EQ(View().CursorFrame(), -1);
}

TEST_F(SampleWaveViewCommandsTest, ZoomKeepsItsBounds) {
  TSample& sample = Stereo();
  View().ZoomInHalf();
  // Half of 1176 is 588 frames, centred on the middle frame 588: 588 - 294 to 588 + 294.
  EXPECT_EQ(View().DisplayRange(), (TRange<int>{294, 882}));
  View().ZoomOutDouble();
  EXPECT_EQ(View().DisplayRange(), (TRange<int>{0, kWaveFrames}));
  sample.SetSelectionRange(TRange<int>{400, 600});
  View().ZoomSelection();
  EXPECT_EQ(View().DisplayRange(), (TRange<int>{400, 600}));
  // Far more steps than needed, so the length runs into its lower bound of 4 frames.
  for (int i = 0; i < 40; ++i) View().ZoomInAtCursor();
  EXPECT_EQ(sample.DisplayLength().Value(), 4);
  View().ZoomOutAtCursor();
  EXPECT_EQ(sample.DisplayLength().Value(), 5);
  for (int i = 0; i < 20; ++i) View().ZoomInVertical();
  // The two checks pin a window rather than a value: the last step may pass 0.1, but by less than
  // a factor of 0.75.
  EXPECT_LE(sample.VZoomFactor().Value(), 0.1f);
  EXPECT_GT(sample.VZoomFactor().Value(), 0.1f * 0.75f);
  const float floor = sample.VZoomFactor().Value();
  View().ZoomInVertical();
  // Exact equality on purpose: at the bound a further step must leave the factor untouched.
  EXPECT_EQ(sample.VZoomFactor().Value(), floor);
  for (int i = 0; i < 20; ++i) View().ZoomOutVertical();
  EXPECT_EQ(sample.VZoomFactor().Value(), 1.0f);
  // The vertical zoom is back at 1, but the displayed range is still short, and that alone counts
  // as zoomed in.
  EXPECT_TRUE(View().IsZoomedIn());
  View().ZoomOutFull();
  EXPECT_EQ(View().DisplayRange(), (TRange<int>{0, kWaveFrames}));
  EXPECT_FALSE(View().IsZoomed());
}

TEST_F(SampleWaveViewCommandsTest, LoopCommandsSetTheLoopFromSelectionOrDisplay) {
  TSample& sample = Stereo();
  sample.SetDisplayRange(TRange<int>{100, 700});
  View().SetLoopEndOrRange();
  EXPECT_EQ(sample.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kForward);
  // With no range selected the display supplies the loop, and its end of 700 gives 699 here. The
  // command also turns the loop on.
  EXPECT_EQ(sample.LoopEnd().Value(), 699u);
  sample.SetSelectionRange(TRange<int>{200, 400});
  View().SetLoopStartOrRange();
  // With a range selected, the start command sets both loop points.
  EXPECT_EQ(sample.LoopStart().Value(), 200u);
  EXPECT_EQ(sample.LoopEnd().Value(), 400u);
  sample.SetSelectionRange(TRange<int>{300, 300});
  View().SetLoopStartOrRange();
  // With only a cursor, the start moves and the end at 400 stays, since it still lies behind 300.
  EXPECT_EQ(sample.LoopStart().Value(), 300u);
  EXPECT_EQ(sample.LoopEnd().Value(), 400u);
  // A start past the end takes the display's end.
  sample.SetSelectionRange(TRange<int>{500, 500});
  View().SetLoopStartOrRange();
  EXPECT_EQ(sample.LoopStart().Value(), 500u);
  EXPECT_EQ(sample.LoopEnd().Value(), 700u);
  // An end before the start takes the display's start.
  sample.SetSelectionRange(TRange<int>{150, 150});
  View().SetLoopEndOrRange();
  EXPECT_EQ(sample.LoopStart().Value(), 100u);
  EXPECT_EQ(sample.LoopEnd().Value(), 150u);
}

TEST_F(SampleWaveViewCommandsTest, WithoutDataNothingHappens) {
  MakeView();
  TSample& sample = AddSample(0, 1);
  // Beat snapping is on, yet without frames there is no beat to measure: the grid reads as 1 and
  // SnapMove() returns the plain sum 77 + 3.
  Snap(TSampleEditorPrefs::kSnapBeats);
  for (const TMove move :
       {TSampleWaveView::kMoveLeft, TSampleWaveView::kMoveRight, TSampleWaveView::kMoveUp,
        TSampleWaveView::kMoveSampleEnd, TSampleWaveView::kMoveVisibleEnd}) {
    View().MoveCursor(move, false);
    View().MoveCursorBigStep(move, false);
  }
  View().SelectAll(kBoth);
  View().SelectLoop();
  View().SelectCurrentSlice();
  View().SelectSliceAt(100, kBoth);
  View().BeginSelection();
  View().EndSelection();
  View().UnselectAll();
  View().ZoomInAtCursor();
  View().ZoomOutAtCursor();
  View().ZoomInHalf();
  View().ZoomOutDouble();
  View().ZoomSelection();
  View().ZoomOutFull();
  View().ZoomInVertical();
  View().ZoomOutVertical();
  View().SetLoopStartOrRange();
  View().SetLoopEndOrRange();
  // The commands run in one sequence and the state is compared once at the end, with the
  // selection, loop mode and vertical zoom all at their initial values.
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{-1, -1}));
  EXPECT_EQ(sample.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kOff);
  EXPECT_EQ(sample.VZoomFactor().Value(), 1.0f);
  EXPECT_EQ(View().SnapFrame(77), 77);
  EXPECT_EQ(View().SnapMove(77, 3), 80);
  EXPECT_DOUBLE_EQ(View().SnapGrid(), 1.0);
  EXPECT_EQ(View().CursorFrame(), -1);
}

}  // namespace velmora
