/*
 * Drives the Repeater's pad with simulated mouse events and checks the cell it selects against the
 * device's Mode and Divisor. The pad has 8 columns and 4 rows: a cell's row plus 1 is the mode,
 * its column over 8 the divisor, and mode 0 means off. Row 0 is one continuous strip without
 * columns. The link runs both ways, as presses and drags write the parameters and parameter
 * changes move the selection. Hold decides whether a release switches the Repeater off or leaves
 * the choice standing.
 */
#include "editors/device_chain/RepeaterDevicePadView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/modulation_character/RepeaterDevice.h"
#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/widgets/XYPadView.h"

namespace velmora {

namespace {

using Cell = TRepeaterDevicePadView::TCell;
using VelmoraTest::Gesture;

// A Repeater's pad of 161 x 81 (cells of 20 x 20) at (10, 10), hold off.
class RepeaterDevicePadViewTest : public DeviceViewTest::DeviceControlsFixture {
 protected:
  RepeaterDevicePadViewTest() {
    mpRepeater = mScene.Add(TPtr<TRepeaterDevice>(new TRepeaterDevice()));
    mpPad = Place(TPtr<TRepeaterDevicePadView>(new TRepeaterDevicePadView(mpRepeater)),
                  TRect{10, 10, 161, 81});
    // A new Repeater holds; most cases play while the mouse is held.
    EXPECT_TRUE(mpPad->IsHold());
    mpRepeater->mHold.SetValue(false);
  }

  float Mode() const { return mpRepeater->mpMode->GuiValueObservable().Value(); }
  float Divisor() const { return mpRepeater->mpDivisor->GuiValueObservable().Value(); }
  // Pad coordinates.
  void Press(int32_t x, int32_t y, int32_t flags = 0) {
    // The pad sits at (10, 10) in the window, so its own coordinates are shifted by that much here
    // and in the two helpers below.
    Pointer(10 + x, 10 + y, kMouseLeftDown, kMouseFlagLeftHeld | flags);
  }
  void DragTo(int32_t x, int32_t y, int32_t flags = 0) {
    Pointer(10 + x, 10 + y, kMouseMove, kMouseFlagLeftHeld | flags);
  }
  void Release(int32_t x, int32_t y) { Pointer(10 + x, 10 + y, kMouseLeftUp, 0); }

  TRepeaterDevice* mpRepeater = nullptr;
  TPtr<TRepeaterDevicePadView> mpPad;
};

TEST_F(RepeaterDevicePadViewTest, CellsAndTriggerPadsFollowTheSize) {
  EXPECT_EQ(mpPad->CellWidth(), 20);
  EXPECT_EQ(mpPad->CellHeight(), 20);
  // The strip ignores the column: its width is 8 * 20 - 1 = 159. In the other rows a cell starts
  // one pixel past its grid line, so column 2 of row 3 starts at (2 * 20 + 1, 3 * 20 + 1) = (41,
  // 61).
  EXPECT_EQ(mpPad->CellRect(Cell{5, 0}), (TRect{1, 1, 159, 19}));
  EXPECT_EQ(mpPad->CellRect(Cell{2, 3}), (TRect{41, 61, 19, 19}));
  ASSERT_EQ(mpPad->PadControls().Count(), 24);
  for (int32_t i = 0; i < 24; ++i) {
    const TControl& pad = *mpPad->PadControls()[i];
    EXPECT_FALSE(pad.IsEnabled());
    ASSERT_NE(pad.OverlayView().Get(), nullptr);
    // The strip has no triggers, so the 24 fill rows 1 to 3 from left to right. Trigger 10 is
    // column 10 % 8 = 2, row 1 + 10 / 8 = 2, at (41, 41).
    EXPECT_EQ(pad.Position(), (TPoint{(i % 8) * 20 + 1, (1 + i / 8) * 20 + 1})) << i;
  }
  // Points to cells: row 0 is one strip, the far edges stay inside.
  struct TCase {
    float mX, mY;
    Cell mCell;
  };
  // (45, 50) is 45 / 20 = 2 and 50 / 20 = 2. (160, 80) would give column 8 and row 4, one too many
  // each, and is kept at 7 and 3; -4 is kept at column 0.
  for (const TCase& c : {TCase{150, 5, {0, 0}}, TCase{45, 50, {2, 2}}, TCase{160, 80, {7, 3}},
                         TCase{-4, 30, {0, 1}}}) {
    EXPECT_EQ(mpPad->CellAt(c.mX, c.mY), c.mCell) << c.mX << "," << c.mY;
  }
  // One pixel goes to the closing line: (321 - 1) / 8 = 40 wide and (161 - 1) / 4 = 40 high.
  mpPad->SetSize(321, 161);
  EXPECT_EQ(mpPad->CellWidth(), 40);
  EXPECT_EQ(mpPad->PadControls()[9]->Position(), (TPoint{41, 81}));
}

TEST_F(RepeaterDevicePadViewTest, APressPlaysWhileHeldAsOneStepWithThePointerHidden) {
  const float divisorBefore = Divisor();
  const std::string step = Gesture(mScene.Document(), [&] {
    // Column 2 gives 2 / 8 = 0.25, row 2 gives mode 3.
    Press(45, 50);
    EXPECT_EQ(Mode(), 3.0f);
    EXPECT_EQ(Divisor(), 0.25f);
    EXPECT_EQ(mpPad->SelectedCell(), (Cell{2, 2}));
    EXPECT_TRUE(mpPad->IsCaptured());
    EXPECT_EQ(ShownCursor(), TCursor::kEmptyCursor);
    Release(45, 50);
  });
  EXPECT_FALSE(step.empty());
  // Without hold the release switches the Repeater off.
  EXPECT_EQ(Mode(), 0.0f);
  EXPECT_EQ(mpPad->SelectedCell(), Cell());
  EXPECT_FALSE(mpPad->IsCaptured());
  EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
  EXPECT_EQ(mGestures.mHeard.front(), "Mode,Divisor 0");
  // One undo takes the whole gesture back.
  mScene.Document().Undo();
  // The mode was already 0 after the release, so of the two values only the divisor can show that
  // the undo went back past the press.
  EXPECT_EQ(Mode(), 0.0f);
  EXPECT_EQ(Divisor(), divisorBefore);
  EXPECT_FALSE(mScene.Document().CanUndo());
}

TEST_F(RepeaterDevicePadViewTest, TheFreeStripIsContinuousAndEndsAtSevenEighths) {
  struct TCase {
    int32_t mX;
    float mDivisor;
  };
  // The cases fit (x - 10) / 160 kept within 0 and 0.875: 90 gives 80 / 160 = 0.5, 0 would fall
  // below zero, and 160 would give 0.9375.
  for (const TCase& c : {TCase{10, 0.0f}, TCase{0, 0.0f}, TCase{90, 0.5f}, TCase{160, 0.875f}}) {
    SCOPED_TRACE(c.mX);
    Press(c.mX, 5);
    EXPECT_EQ(Mode(), 1.0f);
    EXPECT_NEAR(Divisor(), c.mDivisor, 1e-6f);
    EXPECT_EQ(mpPad->SelectedCell().mRow, 0);
    Release(c.mX, 5);
  }
}

TEST_F(RepeaterDevicePadViewTest, DragsMoveTheVirtualPointerFinerWithControlAndShiftKeepsTheRow) {
  Press(45, 50);
  // The mouse jumps 30 right: the pointer takes at most 10.
  DragTo(75, 50);
  EXPECT_FLOAT_EQ(mpPad->PointerX(), 55.0f);
  // 55 / 20 is still column 2, so the selection stays although the mouse itself is over column 3.
  EXPECT_EQ(mpPad->SelectedCell(), (Cell{2, 2}));
  // With Control a tenth.
  DragTo(85, 50, kMouseFlagControl);
  // The mouse went 10 further, of which a tenth counts: 55 + 1 = 56.
  EXPECT_FLOAT_EQ(mpPad->PointerX(), 56.0f);
  // With Shift only sideways.
  const float row = mpPad->PointerY();
  DragTo(95, 40, kMouseFlagShift);
  EXPECT_FLOAT_EQ(mpPad->PointerY(), row);
  // 56 + 10 = 66 lies in column 3, hence the divisor 3 / 8 = 0.375. The 10 upwards are dropped.
  EXPECT_FLOAT_EQ(mpPad->PointerX(), 66.0f);
  EXPECT_EQ(mpPad->SelectedCell(), (Cell{3, 2}));
  EXPECT_EQ(Divisor(), 0.375f);
  Release(95, 40);
}

TEST_F(RepeaterDevicePadViewTest, WithHoldTheChoiceStaysAndAPressOnItSwitchesOff) {
  mpRepeater->mHold.SetValue(true);
  EXPECT_TRUE(mpPad->IsHold());
  // Column 125 / 20 = 6 and row 70 / 20 = 3 give divisor 0.75 and mode 4.
  Press(125, 70);
  Release(125, 70);
  EXPECT_EQ(Mode(), 4.0f);
  EXPECT_EQ(Divisor(), 0.75f);
  EXPECT_EQ(mpPad->SelectedCell(), (Cell{6, 3}));
  // Cleared so that the comparison below sees the second press alone.
  mGestures.mHeard.clear();
  Press(125, 70, kMouseFlagRightHeld);
  // Checked before the release: the press itself switches off, and its gesture names Mode without
  // Divisor.
  EXPECT_EQ(Mode(), 0.0f);
  EXPECT_EQ(mpPad->SelectedCell(), Cell());
  EXPECT_EQ(mGestures.mHeard, (std::vector<std::string>{"Mode 1"}));
  Release(125, 70);
  // Hold going off clears the selection.
  Press(25, 30);
  Release(25, 30);
  EXPECT_EQ(mpPad->SelectedCell(), (Cell{1, 1}));
  mpRepeater->mHold.SetValue(false);
  EXPECT_EQ(mpPad->SelectedCell(), Cell());
}

TEST_F(RepeaterDevicePadViewTest, ParameterChangesFromElsewhereMoveTheSelection) {
  TObservableBaseType<float>& mode = mpRepeater->mpMode->GuiValueObservable();
  TObservableBaseType<float>& divisor = mpRepeater->mpDivisor->GuiValueObservable();
  divisor.SetValue(0.5f);
  mode.SetValue(2.0f);
  // Column 0.5 * 8 = 4, row 2 - 1 = 1. While the mode was still 0, the divisor alone selected
  // nothing.
  EXPECT_EQ(mpPad->SelectedCell(), (Cell{4, 1}));
  divisor.SetValue(0.125f);
  EXPECT_EQ(mpPad->SelectedCell(), (Cell{1, 1}));
  // Halves round away from zero; modes outside 0 .. 4 show nothing.
  mode.SetValue(3.5f);
  // 3.5 rounds to mode 4, which is row 3.
  EXPECT_EQ(mpPad->SelectedCell(), (Cell{1, 3}));
  for (const float outside : {7.0f, -3.0f}) {
    mode.SetValue(outside);
    EXPECT_EQ(mpPad->SelectedCell().mRow, -1) << outside;
  }
  mode.SetValue(0.0f);
  EXPECT_EQ(mpPad->SelectedCell(), Cell());
  // With the mode at 0 a new divisor must not bring a selection back.
  divisor.SetValue(0.875f);
  EXPECT_EQ(mpPad->SelectedCell(), Cell());
}

TEST_F(RepeaterDevicePadViewTest, InMappingModeThePadTakesNoPress) {
  // This setting lives in the prefs singleton, not in the pad, so the last line puts it back. The
  // checks between are EXPECTs, which let a failing test still get there.
  TBaseViewsPrefs::Instance()->mMappingFrameMode.SetValue(TBaseViewsPrefs::kMidiMapping);
  EXPECT_FALSE(mpPad->WantsMouseCapture(45, 50, kMouseFlagLeftHeld));
  Press(45, 50);
  EXPECT_FALSE(mpPad->IsCaptured());
  EXPECT_EQ(Mode(), 0.0f);
  Release(45, 50);
  // The press went to the trigger frame of the cell (2, 2): trigger 10.
  const TView* frame = mpPad->PadControls()[10]->OverlayView().Get();
  EXPECT_EQ(TMidiMappingFrameStatics::Instance()->CurrentFrame(), frame);
  TBaseViewsPrefs::Instance()->mMappingFrameMode.SetValue(TBaseViewsPrefs::kNoMapping);
}

TEST_F(RepeaterDevicePadViewTest, DrawsTheGridOnceAndTheHeldCellWithThePointer) {
  mpPad->SetSize(321, 121);
  TMemorySurface* idle = mRig.Draw(mpWindow.Get());
  ASSERT_NE(idle, nullptr);
  ViewTest::WriteScreenshot(*idle, "device-chain-screenshots", "repeater-pad");
  // Kept to compare after the press: the same pointer then means that the grid was not rebuilt for
  // the held cell.
  const TSurface* cache = mpPad->BackgroundCache();
  ASSERT_NE(cache, nullptr);
  const TColor grid = ResponseGraphGridColors();
  // The cell outlines in the grid colour (pad at (10, 10), cells 40 x 30).
  EXPECT_EQ(idle->Pixel(TPoint{10 + 41, 10 + 31}), grid);
  EXPECT_EQ(idle->Pixel(TPoint{10 + 81, 10 + 100}), grid);

  // 85 / 40 = 2 and 65 / 30 = 2, so the held cell starts at (81, 61).
  Press(85, 65);
  TMemorySurface* held = mRig.Draw(mpWindow.Get());
  ViewTest::WriteScreenshot(*held, "device-chain-screenshots", "repeater-pad-held");
  EXPECT_EQ(mpPad->BackgroundCache(), cache);
  const TColor selection = MainThemeColor(TSkinColors::kSelectionBack);
  // The first pixel is on the cell's outline, the second just inside it; the selection colour
  // covers both.
  EXPECT_EQ(held->Pixel(TPoint{10 + 81, 10 + 70}), selection);
  EXPECT_EQ(held->Pixel(TPoint{10 + 82, 10 + 70}), selection);
  // The pointer's ring goes with the release.
  const TPoint ring{10 + 85 + 3, 10 + 65};
  const TColor withRing = held->Pixel(ring);
  Release(85, 65);
  EXPECT_NE(mRig.Draw(mpWindow.Get())->Pixel(ring), withRing);
}

}  // namespace

}  // namespace velmora
