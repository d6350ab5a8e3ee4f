/*
 * Tests how mouse gestures on an envelope's graph change its points, selection, drawing and
 * context menu. The fixture shows a 100-position envelope in a 600 x 200 view and turns times and
 * values into pixels through the graph itself, so the tests send mouse events where the points
 * really lie. Most tests fill the envelope with Given(), which also clears the selection, run a
 * press, drag and release, and compare the points as text. Settings such as quanta, polarity and
 * tools persist within a test, so they are put back before a case that must not depend on them.
 */
#include <gtest/gtest.h>

#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeRackViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeTimePixelConverter.h"
#include "editors/envelopes_presets/envelopes/EnvelopeTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "foundation/text/AudioValueConverters.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/MenuEntry.h"

namespace velmora {

namespace {

using EnvelopeViewTest::EnvelopeFixture;
using EnvelopeViewTest::Given;
using EnvelopeViewTest::Near;
using EnvelopeViewTest::PointsOf;
using EnvelopeViewTest::TimesOf;

// Modifier masks for Keys(), which hands them to the main frame as the keys being held.
constexpr int32_t kShiftKey = 1;
constexpr int32_t kControlKey = 2;

// Counts how often the view reports an envelope as emptied. The hook is static so that it fits a
// plain function pointer, and it finds its counter through the context.
struct TEmptied {
  int mCount = 0;
  static void Hook(void* context, TEnvelope*, TEnvelopeView*) { ++static_cast<TEmptied*>(context)->mCount; }
};

// An envelope view of 600 x 200 showing one envelope of 100 positions;
// gestures go through the main frame as the window sends them.
class EnvelopeGraphEditingTest : public EnvelopeFixture {
 protected:
  EnvelopeGraphEditingTest() {
    mpView = Place(TPtr<TEnvelopeView>(new TEnvelopeView(true)), TRect{0, 0, 600, 200});
    mpView->Callbacks().mEnvelopeEmptied = &TEmptied::Hook;
    mpView->Callbacks().mpEnvelopeEmptiedContext = &mEmptied;
    Given(mEnvelope, 100, {});
    mpView->SetEnvelope(&mEnvelope, TString(u"Env"));
    // Taken only after SetEnvelope(), since it is the graph of the envelope that is then selected.
    mpGraph = mpView->SelectedGraph();
    Draw();
  }
  // Uses the graph's present scale, so a position has to be worked out again after the length or
  // the zoom changes.
  TPoint At(int32_t time, float value) const {
    return TPoint{mpGraph->PixelAtTime(time), mpGraph->PixelAtValue(value)};
  }
  void Press(const TPoint& at, int32_t flags = 0) { Mouse(at.mX, at.mY, kMouseLeftDown, flags); }
  void DragTo(const TPoint& at, int32_t flags = 0x20) { Mouse(at.mX, at.mY, kMouseMove, flags); }
  void Release(const TPoint& at) { Mouse(at.mX, at.mY, kMouseLeftUp, 0); }
  void Keys(int32_t mask) { mpFrame->SetModifierKeys(mask); }
  // A press on the point, a drag to `to` and the release.
  void Drag(const TPoint& from, const TPoint& to, int32_t keys = 0) {
    Press(from);
    if (keys) Keys(keys);
    DragTo(to);
    Release(to);
    if (keys) Keys(0);
  }

  // Declared before mpView, so the counter is still there when the fixture lets go of the view
  // that points to it.
  TEmptied mEmptied;
  TPtr<TEnvelopeView> mpView;
  TEnvelopeGraphView* mpGraph = nullptr;
};

TEST_F(EnvelopeGraphEditingTest, ADraggedPointStopsAfterItsLeftNeighbourShiftSweeps) {
  Given(mEnvelope, 100, {{20, 0.5f}, {40, 0.5f}});
  // Dragging 40 to 10 would pass the neighbour at 20, so the point stops one position after it, at
  // 21. With a time quantum of 4 the same limit of 21 is rounded up to 24, since rounding down
  // would land on the neighbour.
  Drag(At(40, 0.5f), At(10, 0.5f));
  EXPECT_EQ(TimesOf(mEnvelope), "20 21");
  EXPECT_FALSE(mpGraph->IsDragging());

  // rounded up to the time quantum
  mEnvelope.SetTimeQuantum(4);
  Given(mEnvelope, 100, {{20, 0.5f}, {40, 0.5f}});
  Drag(At(40, 0.5f), At(10, 0.5f));
  EXPECT_EQ(TimesOf(mEnvelope), "20 24");
  mEnvelope.SetTimeQuantum(1);

  Given(mEnvelope, 100, {{20, 0.5f}, {40, 0.5f}});
  Press(At(40, 0.5f));
  Keys(kShiftKey);
  // With Shift the neighbour is no barrier: the point at 20 is removed as the drag passes over it,
  // and only the dragged one remains, at 10.
  DragTo(At(10, 0.5f));
  Release(At(10, 0.5f));
  Keys(0);
  EXPECT_EQ(TimesOf(mEnvelope), "10");
}

TEST_F(EnvelopeGraphEditingTest, ControlMovesOnlyTheValueByAStepPerPixel) {
  Given(mEnvelope, 100, {{20, 0.5f}, {40, 0.5f}});
  const TPoint from = At(40, 0.5f);
  // The 30 pixels sideways are ignored. The 10 pixels up add 10 / 1024 = 0.009766, so a pixel is
  // worth 1/1024 of the value range.
  Drag(from, TPoint{from.mX + 30, from.mY - 10}, kControlKey);
  EXPECT_EQ(PointsOf(mEnvelope), "20:0.5 40:0.509766");
}

TEST_F(EnvelopeGraphEditingTest, ValueQuantaAndSnapping) {
  // a coarse quantum takes the plain value, the envelope quantises it
  mEnvelope.SetValueQuantum(0.25f);
  Given(mEnvelope, 100, {{40, 0.5f}});
  // 0.7 / 0.25 = 2.8 rounds to 3, giving 0.75.
  Drag(At(40, 0.5f), At(40, 0.7f));
  EXPECT_EQ(PointsOf(mEnvelope), "40:0.75");
  // a fine one moves half a step a pixel
  mEnvelope.SetValueQuantum(0.01f);
  Given(mEnvelope, 100, {{40, 0.5f}});
  const TPoint from = At(40, 0.5f);
  // Half of 0.01 a pixel: 10 pixels add 0.05 to 0.5.
  Drag(from, TPoint{from.mX, from.mY - 10});
  EXPECT_EQ(PointsOf(mEnvelope), "40:0.55");
  mEnvelope.SetValueQuantum(0.0f);

  // bipolar: within a pixel of the centre it snaps there
  mEnvelope.PolarityObservable().SetEnumValue(TEnvelope::kBipolar);
  Given(mEnvelope, 100, {{40, 0.8f}});
  Drag(At(40, 0.8f), At(40, 0.5f));
  EXPECT_EQ(PointsOf(mEnvelope), "40:0.5");
  Given(mEnvelope, 100, {{40, 0.8f}});
  const TPoint centre = At(40, 0.5f);
  // Three pixels off the centre, a dragged point is no longer caught. The line tool below still
  // catches at this distance.
  Drag(At(40, 0.8f), TPoint{centre.mX, centre.mY - 3});
  EXPECT_NE(PointsOf(mEnvelope), "40:0.5");
  // the line tool's points snap within 4 pixels, and not beyond
  mpView->SetLineToolEnabled(true);
  for (const int32_t off : {3, 6}) {
    Given(mEnvelope, 100, {});
    const TPoint press{centre.mX, centre.mY - off};
    Press(press);
    Release(press);
    ASSERT_EQ(mEnvelope.PointCount(), 1) << off;
    // One check for both distances: the value must be exactly 0.5 at 3 pixels and must differ from
    // it at 6.
    EXPECT_EQ(mEnvelope.Point(0).mValue == 0.5f, off == 3) << off;
    // Forgets the point just set, so that the next press starts a new line and does not continue
    // this one.
    mpView->ClearLineState();
  }
  // until the release the picked point follows the mouse
  Given(mEnvelope, 100, {});
  Press(At(40, 0.3f));
  DragTo(At(50, 0.3f));
  Release(At(50, 0.3f));
  EXPECT_EQ(TimesOf(mEnvelope), "50");
  // The start of the next line moves along with the dragged point, so it is 50 and not the 40
  // where the press was.
  EXPECT_EQ(mpView->LineStart().mTime, 50);
  mpView->SetLineToolEnabled(false);
  mEnvelope.PolarityObservable().SetEnumValue(TEnvelope::kUnipolar);

  // a volume converter attracts 0 dB (gain 1 of 0 .. 2: the value 0.5)
  Given(mEnvelope, 100, {{40, 0.8f}});
  Drag(At(40, 0.8f), At(40, 0.5f));
  // The comparison case: without bipolar polarity or a converter, the pixel nearest to 0.5 does
  // not give exactly 0.5. The exact hit further down is therefore the converter's doing.
  EXPECT_NE(PointsOf(mEnvelope), "40:0.5");
  mpView->SetValueConverters(nullptr, TPtr<TValueConverter<float>>(new TVolumeValueConverter(0.0f, 2.0f)),
                             TRange<float>{0.0f, 1.0f}, nullptr, TRange<float>{0.0f, 1.0f});
  Given(mEnvelope, 100, {{40, 0.8f}});
  Drag(At(40, 0.8f), At(40, 0.5f));
  EXPECT_EQ(PointsOf(mEnvelope), "40:0.5");
}

TEST_F(EnvelopeGraphEditingTest, ASelectedBlockStopsAtOutsidePointsAndTheEnds) {
  Given(mEnvelope, 100, {{10, 0.5f}, {30, 0.5f}, {32, 0.5f}, {50, 0.5f}});
  mEnvelope.Selection().SetRange(28, 36);
  // The selected points 30 and 32 move as a block. The point at 50 stops the second one at 49, a
  // shift of 17, so they end at 47 and 49 and the selection's start goes from 28 to 45.
  Drag(At(30, 0.5f), At(70, 0.5f));
  EXPECT_EQ(TimesOf(mEnvelope), "10 47 49 50");
  EXPECT_EQ(mEnvelope.Selection().RangeStart(), 45);
  mEnvelope.Selection().SetRange(46, 49);
  // To the left the point at 10 is the barrier: 47 stops at 11, a shift of -36, which takes 49 to
  // 13.
  Drag(At(47, 0.5f), At(0, 0.5f));
  EXPECT_EQ(TimesOf(mEnvelope), "10 11 13 50");

  Given(mEnvelope, 100, {{90, 0.5f}, {95, 0.5f}});
  mEnvelope.Selection().SetRange(85, 99);
  // The last position is 99, so 95 can move by 4 only and 90 follows to 94. The points set the
  // limit and not the selection, whose end was at 99 already.
  Drag(At(95, 0.5f), At(120, 0.5f));
  EXPECT_EQ(TimesOf(mEnvelope), "94 99");
}

TEST_F(EnvelopeGraphEditingTest, DoubleClicksDeleteAndShiftSelectsAll) {
  Given(mEnvelope, 100, {{40, 0.5f}, {60, 0.5f}});
  const TPoint at = At(40, 0.5f);
  Press(at);
  Release(at);
  // The double click follows a full click, in the order a window delivers them. It deletes the
  // point, but the hook stays silent because 60 is still there; it is called once when the last
  // point goes.
  Mouse(at.mX, at.mY, kMouseLeftDoubleClick, 0);
  Release(at);
  EXPECT_EQ(TimesOf(mEnvelope), "60");
  EXPECT_EQ(mEmptied.mCount, 0);
  const TPoint last = At(60, 0.5f);
  Press(last);
  Release(last);
  Mouse(last.mX, last.mY, kMouseLeftDoubleClick, 0);
  Release(last);
  EXPECT_EQ(TimesOf(mEnvelope), "");
  EXPECT_EQ(mEmptied.mCount, 1);

  Keys(kShiftKey);
  Mouse(last.mX, last.mY, kMouseLeftDoubleClick, 0);
  Release(last);
  Keys(0);
  EXPECT_EQ(mEnvelope.Selection().RangeStart(), 0);
  EXPECT_EQ(mEnvelope.Selection().RangeEnd(), 99);
}

TEST_F(EnvelopeGraphEditingTest, APressOnEmptySpaceStartsARange) {
  Given(mEnvelope, 100, {{40, 0.5f}});
  Press(At(60, 0.3f));
  DragTo(At(70, 0.3f));
  Release(At(70, 0.3f));
  EXPECT_EQ(TimesOf(mEnvelope), "40");
  EXPECT_EQ(mEnvelope.Selection().RangeStart(), 60);
  EXPECT_EQ(mEnvelope.Selection().RangeEnd(), 70);

  // the draw tool creates instead, a point per grid step of the stroke
  mpView->SetDrawToolEnabled(true);
  Press(At(60, 0.2f));
  DragTo(At(64, 0.6f));
  Release(At(64, 0.6f));
  double time = 60.0;
  // The step depends on the zoom, so it is asked from the converter and not written down. With a
  // step of 1 the stroke from 60 to 64 would give five points.
  const int32_t step = int32_t(mpView->Rack(0)->TimeConverter()->SnapTime(time));
  // Also keeps the loop below from running forever on a step of 0.
  ASSERT_GT(step, 0);
  std::string expected = "40";
  for (int32_t t = 60; t <= 64; t += step) expected += " " + std::to_string(t);
  EXPECT_EQ(TimesOf(mEnvelope), expected);
}

TEST_F(EnvelopeGraphEditingTest, AnOutsideChangeDuringADragEndsTheGesture) {
  Given(mEnvelope, 100, {{40, 0.5f}});
  Press(At(40, 0.5f));
  DragTo(At(45, 0.5f));
  EXPECT_TRUE(mpGraph->IsDragging());
  // A change from outside the gesture. The drag has already put the point at 45, and the later
  // move to 50 must not touch it.
  mEnvelope.AddPoint(80, 0.1f);
  EXPECT_FALSE(mpGraph->IsDragging());
  DragTo(At(50, 0.5f));
  Release(At(50, 0.5f));
  EXPECT_EQ(TimesOf(mEnvelope), "45 80");
}

TEST_F(EnvelopeGraphEditingTest, TinyEnvelopesTakeNoPointOutsideTheirPositions) {
  mpView->SetDrawToolEnabled(true);
  // With length 1 the one valid time is 0. With length 0 there is no valid time, so the stroke
  // must leave no point at all.
  for (const int length : {0, 1}) {
    Given(mEnvelope, length, {});
    Draw();
    // Fixed pixels, so that the same stroke is made whatever the length.
    const TPoint at{300, 100};
    Press(at);
    DragTo(TPoint{400, 60});
    Release(TPoint{400, 60});
    for (int i = 0; i < mEnvelope.PointCount(); ++i) {
      EXPECT_GE(mEnvelope.Point(i).mTime, 0);
      EXPECT_LT(mEnvelope.Point(i).mTime, std::max(length, 1));
    }
    if (length == 0) EXPECT_EQ(mEnvelope.PointCount(), 0);
    // Even a length of 0 must not shrink the rack to no width.
    EXPECT_GE(mpView->Rack(0)->Width(), 1);
  }
}

TEST_F(EnvelopeGraphEditingTest, AHoveredPointGrowsAndASelectedCurveInverts) {
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  Given(mEnvelope, 100, {{20, 0.5f}, {60, 0.5f}});
  const TPoint centre = At(60, 0.5f);
  const TColor point = AutomationThemeColor(TSkinColors::kAutomationPoint);
  // Three pixels above the centre lies outside the point's normal disc. Hovering enlarges the disc
  // so that it covers this pixel, which is what the second reading checks.
  EXPECT_FALSE(Near(PixelAt(centre.mX, centre.mY - 3), point, 8));
  Mouse(centre.mX + 2, centre.mY + 2, kMouseMove);
  EXPECT_EQ(mpGraph->HoveredPoint(), 1);
  EXPECT_TRUE(Near(PixelAt(centre.mX, centre.mY - 3), point, 8));
  Mouse(centre.mX + 200, centre.mY + 60, kMouseMove);
  EXPECT_EQ(mpGraph->HoveredPoint(), -1);

  // inside the selected range the fill is the inverse of the normal one,
  // at three quarters over what lies under it
  const TPoint inside{mpGraph->PixelAtTime(40) + 1, mpGraph->PixelAtValue(0.3f)};
  // Without points there is no fill, so the pixel read next is the background under the selection.
  // That is the colour the fill is blended over later.
  Given(mEnvelope, 100, {});
  mEnvelope.Selection().SetRange(30, 50);
  const TColor under = PixelAt(inside.mX, inside.mY);
  Given(mEnvelope, 100, {{20, 0.5f}, {60, 0.5f}});
  // Given() clears the selection, so the range has to be set again for the second reading to
  // differ from the first by the curve alone.
  mEnvelope.Selection().SetRange(30, 50);
  TColor inverse = AutomationThemeColor(TSkinColors::kAutomationLineFill);
  inverse.Invert();
  const TColor expected = BlendColors(inverse, under, 192);
  const TColor selected = PixelAt(inside.mX, inside.mY);
  // The blend may be off by one from rounding.
  EXPECT_LE(std::abs(selected.mRed - expected.mRed), 1);
  EXPECT_LE(std::abs(selected.mBlue - expected.mBlue), 1);
}

TEST_F(EnvelopeGraphEditingTest, TheCurrentPointIsARingAndADragShowsItsValueLabel) {
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  Given(mEnvelope, 100, {{20, 0.5f}, {60, 0.5f}});
  const TColor point = AutomationThemeColor(TSkinColors::kAutomationPoint);
  // the current point: a ring of radius 4 round a disc of 2.5; a plain
  // point a disc of 3 (read above the line through both; the point colour
  // has no blue, the back has much)
  mpGraph->SetCurrentPointTime(20);
  const TPoint current = At(20, 0.5f);
  const TPoint plain = At(60, 0.5f);
  // Four pixels up, the ring covers the pixel and keeps its blue low, while the plain disc of
  // radius 3 does not reach that far and the bright back shows.
  EXPECT_LT(PixelAt(current.mX, current.mY - 4).mBlue, 110);
  EXPECT_GT(PixelAt(plain.mX, plain.mY - 4).mBlue, 150);
  EXPECT_TRUE(Near(PixelAt(current.mX, current.mY - 1), point, 8));
  EXPECT_TRUE(Near(PixelAt(plain.mX, plain.mY - 2), point, 8));

  // dragged, the point's value shows in a box 17 pixels above it, or 5
  // below when the box would leave the value axis
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  struct TCase {
    float mTo;
    int32_t mBoxTop;  // from the point's pixel
  };
  // 0.3 leaves room above the point, so the box starts 17 pixels up. At 0.98 it would pass the top
  // of the value axis and goes below the point instead.
  for (const TCase& c : {TCase{0.3f, -17}, TCase{0.98f, 5}}) {
    Given(mEnvelope, 100, {{20, 0.5f}, {60, 0.5f}});
    const TPoint to = At(60, c.mTo);
    const TPoint inBox{to.mX, to.mY + c.mBoxTop + 1};
    // the row beside the box's edge shows what lies under it
    const TPoint outside{to.mX, c.mBoxTop < 0 ? inBox.mY - 2 : inBox.mY + 12};
    Press(plain);
    DragTo(to);
    EXPECT_TRUE(mpGraph->IsDragging());
    const TColor box = PixelAt(inBox.mX, inBox.mY);
    const TColor under = PixelAt(outside.mX, outside.mY);
    EXPECT_TRUE(Near(box, BlendColors(mainBack, under, 192), 3))
        << c.mTo << ": " << int(box.mRed) << " over " << int(under.mRed);
    Release(to);
    // The box belongs to the drag, so after the release the same pixel must have changed.
    EXPECT_FALSE(Near(PixelAt(inBox.mX, inBox.mY), box, 0)) << c.mTo;
  }
}

TEST_F(EnvelopeGraphEditingTest, TheContextMenuOffersTheEntriesThatApply) {
  Given(mEnvelope, 100, {{40, 0.5f}});
  const TPoint at = At(60, 0.5f);
  // a right drag opens nothing, whether the release says so or not
  Mouse(at.mX, at.mY, kMouseRightDown, 0);
  Mouse(at.mX, at.mY, kMouseRightUp, 0x10);
  Mouse(at.mX, at.mY, kMouseRightDown, 0);
  Mouse(at.mX + 30, at.mY, kMouseMove, kMouseFlagRightHeld);
  Mouse(at.mX + 30, at.mY, kMouseRightUp, 0);
  EXPECT_TRUE(MeterTest::OpenMenusOf(*mpWindow).empty());
  Mouse(at.mX, at.mY, kMouseRightDown, 0);
  Mouse(at.mX, at.mY, kMouseRightUp, 0);
  const std::vector<TContextMenu*> menus = MeterTest::OpenMenusOf(*mpWindow);
  ASSERT_EQ(menus.size(), 1u);
  std::string captions;
  for (const TPtr<TMenuEntry>& entry : menus[0]->RootLevel()->Content()->Entries()) {
    // Writes the menu as text: "| " stands for a separator above the entry and "-" after a caption
    // for a disabled one. "Cut- " is thus a disabled Cut, as nothing is selected here.
    captions += (entry->mSeparatorAbove ? "| " : "") + std::string(entry->mCaption.CString()) +
                (entry->IsEnabled() ? "" : "-") + " ";
  }
  EXPECT_EQ(captions,
            "Cut- Copy- Paste- Paste Continuously- Insert Paste- | Cut Selected Time- "
            "Delete Envelope | Process | Lock Zoom Zoom Out Fully Zoom To Current | Draw Tool ");
  Screenshot("context-menu");
  // Closes this menu so that the list read further down is not mixed up with it.
  mpWindow->CloseOpenChildWindows();

  // without scroll bars no zoom entries; the line tool where allowed
  mpView->Callbacks().mLineToolAllowed = true;
  TPtr<TEnvelopeView> plain = Place(TPtr<TEnvelopeView>(new TEnvelopeView(false)),
                                    TRect{0, 205, 600, 50});
  plain->SetEnvelope(&mEnvelope, TString(u"Env"));
  plain->Callbacks().mLineToolAllowed = true;
  Draw();
  // The second view covers the rows 205 to 254, so 230 lies inside it.
  plain->SelectedGraph()->ShowContextMenu(100, 230);
  std::vector<TContextMenu*> open = MeterTest::OpenMenusOf(*mpWindow);
  ASSERT_FALSE(open.empty());
  std::string tools;
  for (const TPtr<TMenuEntry>& entry : open.back()->RootLevel()->Content()->Entries()) {
    tools += std::string(entry->mCaption.CString()) + ",";
  }
  EXPECT_EQ(tools.find("Zoom"), std::string::npos) << tools;
  EXPECT_NE(tools.find("Draw Tool,Line Tool,"), std::string::npos) << tools;
}

}  // namespace

}  // namespace velmora
