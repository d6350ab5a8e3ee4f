/*
 * Drives an envelope view through its public calls, simulated mouse input and rendered pixels, and
 * checks the results as point lists, scroll numbers and colors. The fixture places a 600 by 200
 * view on an empty envelope of length 16. Most tests then swap in one or more rows, set the
 * selection on the envelope itself and call a command on the view. Points are compared as text, so
 * "3:1" is a point at time 3 with value 1. Rows count from 0, and a position such as 1.5 means
 * halfway through row 1.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"

#include <gtest/gtest.h>

#include "editors/envelopes_presets/envelopes/EnvelopeRackViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeViewMarker.h"

namespace velmora {

namespace {

using EnvelopeViewTest::EnvelopeFixture;
using EnvelopeViewTest::Given;
using EnvelopeViewTest::PointsOf;
using EnvelopeViewTest::TimesOf;

// What the owner's hooks saw.
struct THooks {
  // Counts calls, so a test can tell one removal of the last point from none or several.
  int mEmptied = 0;
  // Zero leaves the step the view passed in; a positive value replaces it.
  int32_t mSnapStep = 0;

  // The hooks are plain function pointers, so the object to record into travels in the context
  // argument and is cast back here. The context has to be the THooks registered along with the
  // function.
  static void Emptied(void* context, TEnvelope*, TEnvelopeView*) {
    ++static_cast<THooks*>(context)->mEmptied;
  }
  // The result goes back through the step reference; the envelope and the point are not used, so
  // the answer is the same at every position.
  static void Snap(void* context, TEnvelope*, TEnvelopePoint&, int32_t& step) {
    const auto* self = static_cast<THooks*>(context);
    if (self->mSnapStep > 0) step = self->mSnapStep;
  }
};

// Counts finished changes only, since a notification of any other kind adds nothing.
class TSettingsCounter : public TObserver {
 public:
  TSettingsCounter() : TObserver(kThreadRoleGui) {}
  // The comparison yields 0 or 1, which is added to the count.
  void Count(TObservable*, TNotificationKind kind) { mAfter += kind == kNotifyAfterChange; }
  int mAfter = 0;
};

// Supplies the view, the recording hooks and helpers that replace the single default row by
// several.
class EnvelopeViewTest : public EnvelopeFixture {
 protected:
  // The emptied hook is installed for all tests, so a test about the behavior without it has to
  // reset it to null. The envelope gets its length before the view shows it.
  EnvelopeViewTest() {
    mpView = Place(TPtr<TEnvelopeView>(new TEnvelopeView(true)), TRect{0, 0, 600, 200});
    mpView->Callbacks().mEnvelopeEmptied = &THooks::Emptied;
    mpView->Callbacks().mpEnvelopeEmptiedContext = &mHooks;
    Given(mEnvelope, 16, {});
    mpView->SetEnvelope(&mEnvelope, TString(u"Env"));
  }
  // Uses the first two envelopes of the document, so the default envelope is no longer shown
  // afterwards and Selection() does not refer to a shown row.
  void ShowTwo(int lengthA, int lengthB) {
    Given(*mpDocument->mEnvelopes[0], lengthA, {});
    Given(*mpDocument->mEnvelopes[1], lengthB, {});
    TList<TEnvelopeView::TEntry> entries;
    entries.Append(TEnvelopeView::TEntry{mpDocument->mEnvelopes[0].Get(), TString(u"A")});
    entries.Append(TEnvelopeView::TEntry{mpDocument->mEnvelopes[1].Get(), TString(u"B")});
    mpView->SetEnvelopes(entries);
  }
  // Rows of the given lengths, without points.
  void ShowRows(std::initializer_list<int> lengths) {
    TList<TEnvelopeView::TEntry> entries;
    for (const int length : lengths) {
      // An entry carries a raw pointer, so the list member keeps the envelopes alive after this
      // function returns. A further call appends to the list, which is why the newest one is
      // reached through Count() - 1.
      mpRowEnvelopes.Append(TPtr<TEnvelope>(new TEnvelope()));
      Given(*mpRowEnvelopes[mpRowEnvelopes.Count() - 1], length, {});
      entries.Append(TEnvelopeView::TEntry{mpRowEnvelopes[mpRowEnvelopes.Count() - 1].Get(),
                                           TString(u"Row")});
    }
    mpView->SetEnvelopes(entries);
  }
  // This is the default envelope's own selection; commands on the view read and change the same
  // object.
  TEnvelopeSelection& Selection() { return mEnvelope.Selection(); }

  THooks mHooks;
  TPtr<TEnvelopeView> mpView;
  TList<TPtr<TEnvelope>> mpRowEnvelopes;
};

// ---- zoom, rows and the scroller

TEST_F(EnvelopeViewTest, ZoomLevelsBeyondTheRowCountShowAll) {
  // With two rows a level for four has nothing more to show and becomes the full level. Zooming in
  // from there goes to the largest level that fits the row count, here two. An index outside the
  // level table gives a factor of 1.0.
  ShowTwo(64, 64);
  mpView->SetZoomLevel(TEnvelopeView::kZoom4);
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoomFull);
  mpView->ZoomIn();
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom2);
  mpView->ZoomOut();
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoomFull);
  EXPECT_DOUBLE_EQ(TEnvelopeView::ZoomFactor(99), 1.0);
  EXPECT_DOUBLE_EQ(TEnvelopeView::ZoomFactor(-1), 1.0);

  // Zooming to the current row has to lock the zoom again, as the levels apply to the locked
  // state.
  mpView->UnlockZoom();
  mpView->ZoomToCurrent();
  EXPECT_TRUE(mpView->IsZoomLocked());
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom1);
}

TEST_F(EnvelopeViewTest, RowsShareOneTimeScaleAndFillTheWidth) {
  // The visible lengths are 64 and 192 - 1 = 191, together 255. At 512 pixels the first row gets
  // 512 * 64 / 255 = 128.5, cut to 128, and the last takes the remaining 384.
  ShowTwo(64, 192);
  TMultipleEnvelopeScrollableContentView& content = *mpView->Content();
  ASSERT_EQ(content.RowCount(), 2);
  // the first row runs on to its end, the last does not
  EXPECT_EQ(content.Row(0)->VisibleLength(), 64);
  EXPECT_EQ(content.Row(1)->VisibleLength(), 191);
  content.SetSize(512, content.Height());
  content.LayOutRows(512);
  EXPECT_EQ(content.Row(0)->Width(), 128);
  EXPECT_EQ(content.Row(1)->Width(), 384);
  EXPECT_EQ(content.Row(1)->Position().mX, 128);
  // The whole part of a position is the row and the fraction is the place within it: pixel 64 of
  // 128 is 0.5, and 1.5 maps back to 128 + 384 / 2 = 320. The right edge gives 1.9999 instead of
  // 2.0, so that its whole part still names an existing row.
  EXPECT_DOUBLE_EQ(content.PositionAtPixel(64), 0.5);
  EXPECT_DOUBLE_EQ(content.PositionAtPixel(128), 1.0);
  EXPECT_DOUBLE_EQ(content.PositionAtPixel(512), 1.9999);
  EXPECT_DOUBLE_EQ(content.PositionAtPixel(127), 127.0 / 128.0);
  EXPECT_EQ(content.PixelAtPosition(1.5), 320);

  // a row is never narrower than 1 pixel
  ShowTwo(2, 100000);
  content.LayOutRows(100);
  EXPECT_EQ(content.Row(0)->Width(), 1);
  // a length of 0 still shows a row and a length of 1
  ShowTwo(0, 1);
  EXPECT_EQ(content.Row(0)->VisibleLength(), 1);
  EXPECT_EQ(content.Row(1)->VisibleLength(), 1);
}

// The selected index 1 no longer exists once a single row is shown, so it has to drop to 0 and the
// selected envelope has to follow it.
TEST_F(EnvelopeViewTest, RemovingTheSelectedLastRowSelectsTheOneBefore) {
  ShowTwo(16, 16);
  mpView->SelectRack(1);
  EXPECT_TRUE(mpView->Rack(0)->Graph()->IsInactive());
  mpView->SetEnvelope(&mEnvelope, TString(u"Env"));
  EXPECT_EQ(mpView->RackCount(), 1);
  EXPECT_EQ(mpView->SelectedRack(), 0);
  EXPECT_EQ(mpView->SelectedEnvelope(), &mEnvelope);
}

// One row is 1000000 units and level 8, and each doubling or halving moves one level: 2000000
// gives 9 and 128000000, which is 2^7 rows, gives 15. 7812 * 128 is 999936, slightly less than a
// row, yet gives level 1, so the logarithm is not simply cut off. Results are held within 0 to 15.
TEST_F(EnvelopeViewTest, TheZoomBarWidthSetsTheLevelByLog2) {
  struct TCase {
    int64_t mWidth;
    int mLevel;
  };
  for (const TCase& c : {TCase{1000000, 8}, TCase{3906, 0}, TCase{100, 0}, TCase{7812, 1},
                         TCase{128000000, 15}, TCase{2000000000, 15}, TCase{2000000, 9}}) {
    EXPECT_EQ(TMultipleEnvelopeScrollerView::ZoomLevelForBarWidth(c.mWidth), c.mLevel) << c.mWidth;
  }
  ShowTwo(16, 16);
  mpView->Scroller()->OnZoomBarResized(2000000);
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom2);
}

// Offsets are in units of a millionth of a row, so three rows are 3000000 wide. The bar keeps the
// offset it was given, limited to the range, while the content shows a snapped position; the table
// lists both.
TEST_F(EnvelopeViewTest, LockedTheScrollerCountsInWholeEnvelopes) {
  ShowRows({64, 64, 64});
  TMultipleEnvelopeScrollerView& scroller = *mpView->Scroller();
  TMultipleEnvelopeScrollableContentView& content = *mpView->Content();
  struct TCase {
    int mLevel;
    int32_t mOffset;
    int32_t mStored;
    double mPosition;
  };
  // At one row wide, 1400000 snaps to 1.0 and 1600000 to 2.0, and the largest offset is 3000000 -
  // 1000000. At half a row, 1300000 is 2.6 halves, which rounds to 3 halves or 1.5. At two rows,
  // the largest offset is 3000000 - 2000000 = 1000000.
  const TCase cases[] = {
      // one row wide: the offset snaps to whole rows, the last page ends it
      {TEnvelopeView::kZoom1, 1400000, 1400000, 1.0},
      {TEnvelopeView::kZoom1, 1600000, 1600000, 2.0},
      {TEnvelopeView::kZoom1, 9000000, 2000000, 2.0},
      {TEnvelopeView::kZoom1, -5, 0, 0.0},
      // half a row wide: halves of rows
      {TEnvelopeView::kZoom1of2, 1300000, 1300000, 1.5},
      // two rows wide
      {TEnvelopeView::kZoom2, 900000, 900000, 1.0},
      {TEnvelopeView::kZoom2, 3000000, 1000000, 1.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mLevel << " " << c.mOffset);
    mpView->SetZoomLevel(c.mLevel);
    const int32_t span = TMultipleEnvelopeScrollerView::ToUnits(TEnvelopeView::ZoomFactor(c.mLevel));
    EXPECT_EQ(scroller.ContentWidth(), 3000000);
    EXPECT_EQ(scroller.VisibleWidth(), span);
    EXPECT_EQ(scroller.HorizontalBar()->PageSize(), span);
    // A scroll step is what is visible, but at most one row, so that wide levels do not skip rows.
    EXPECT_EQ(scroller.ScrollStep().mX, std::min(span, 1000000));
    scroller.SetHorizontalOffset(c.mOffset, false);
    EXPECT_EQ(scroller.HorizontalOffset(), c.mStored);
    EXPECT_DOUBLE_EQ(content.Position(), c.mPosition);
    // the position's pixel lies at the visible left edge and the span fills it
    EXPECT_EQ(content.ScrollOffset().mX, content.PixelAtPosition(c.mPosition));
    // The last visible pixel lies one before the right edge, and row widths are whole pixels, so
    // the span is only met within a small tolerance.
    const int32_t right = content.ScrollOffset().mX + scroller.ClipperRect().mWidth - 1;
    EXPECT_NEAR(content.PositionAtPixel(right), c.mPosition + TEnvelopeView::ZoomFactor(c.mLevel),
                0.02);
  }
  // a new level puts the bar where the content is
  mpView->SetZoomLevel(TEnvelopeView::kZoom1);
  // Row 2 is at the left edge before the level changes, and has to remain there when only a
  // quarter of it is shown.
  scroller.SetHorizontalOffset(2000000, false);
  mpView->SetZoomLevel(TEnvelopeView::kZoom1of4);
  EXPECT_EQ(scroller.HorizontalOffset(), 2000000);
  // the content width is the rows' count, whatever the bar asks
  scroller.SetContentWidth(12345);
  EXPECT_EQ(scroller.ContentWidth(), 3000000);
}

// Setting the bar's page size is what resizing it by hand does, so it feeds back into the view's
// level. Five rows give log2(5) = 2.3, which rounds down to the level for four and would hide a
// row, hence the extra level. The smallest level is 1000000 / 256 = 3906.25, kept as 3906.
TEST_F(EnvelopeViewTest, TheZoomableBarsWidthPicksTheLevel) {
  ShowRows({32, 32, 32, 32, 32});
  TScrollBarBase& bar = *mpView->Scroller()->HorizontalBar();
  bar.SetPageSize(2000000);
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom2);
  // pulled over all five rows while "4" shows four: one level more, all
  bar.SetPageSize(5000000);
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoomFull);
  bar.SetPageSize(3906);
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom1of256);
  EXPECT_EQ(bar.PageSize(), 3906);
}

// The same call works in both directions and decides by what is visible now: when the selected row
// already fills the view it shows everything, otherwise it goes to the selected row.
TEST_F(EnvelopeViewTest, ResettingTheZoomTogglesTheSelectedRowAndAll) {
  ShowRows({256, 256, 256});
  TMultipleEnvelopeScrollerView& scroller = *mpView->Scroller();
  TMultipleEnvelopeScrollableContentView& content = *mpView->Content();
  // locked: the visible row at "1" gives all, else "1" at the row
  mpView->SetZoomLevel(TEnvelopeView::kZoom1);
  scroller.ResetHorizontalZoom();
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoomFull);
  // Row 2 is selected while all rows are visible, so the reset has to change the level and scroll,
  // to 2 * 1000000.
  mpView->SelectRack(2);
  scroller.ResetHorizontalZoom();
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom1);
  EXPECT_EQ(scroller.HorizontalOffset(), 2000000);
  EXPECT_DOUBLE_EQ(content.Position(), 2.0);

  // unlocked: the row fills the view, then everything fits again
  mpView->UnlockZoom();
  mpView->FitContent();
  mpView->SelectRack(1);
  const int32_t visible = scroller.ClipperRect().mWidth;
  scroller.ResetHorizontalZoom();
  // The row's width follows from a whole pixel content width shared out among three rows, so it
  // can miss the visible width by a pixel or two. The fitted content has no such rounding and is
  // compared exactly.
  EXPECT_NEAR(content.Row(1)->Width(), visible, 2);
  EXPECT_EQ(content.ScrollOffset().mX, content.Row(1)->Position().mX);
  scroller.ResetHorizontalZoom();
  EXPECT_EQ(content.Width(), visible);
  EXPECT_EQ(content.ScrollOffset().mX, 0);

  // "Zoom to Current" locks, shows one row and scrolls to the selected one
  mpView->SelectRack(2);
  mpView->ZoomToCurrent();
  EXPECT_TRUE(mpView->IsZoomLocked());
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom1);
  EXPECT_DOUBLE_EQ(content.Position(), 2.0);
  EXPECT_EQ(content.ScrollOffset().mX, content.Row(2)->Position().mX);
}

TEST_F(EnvelopeViewTest, LockedTheWheelZoomsALevelAroundThePointer) {
  ShowRows({64, 64, 64});
  mpView->SetZoomLevel(TEnvelopeView::kZoomFull);
  TMultipleEnvelopeScrollableContentView& content = *mpView->Content();
  // The pointer is placed at position 2.5, five sixths across the three rows. With two rows
  // visible from 1.0, the same pixel is at about 1 + 2 * 5 / 6 = 2.67. The exact position cannot
  // be kept because 1.0 is already the last scroll position, so only the row is compared.
  const int32_t x = content.FromContentX(content.PixelAtPosition(2.5));
  Mouse(x, 100, kMouseWheelAway);
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom2);
  // the row under the pointer stays under it
  EXPECT_EQ(int32_t(content.PositionAtPixel(content.ToContentX(x))), 2);
  EXPECT_DOUBLE_EQ(content.Position(), 1.0);
  Mouse(x, 100, kMouseWheelTowards);
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoomFull);
}

// Enabling either tool switches the other one off, whether by a setter or by the toggle.
TEST_F(EnvelopeViewTest, TheLineToolAndTheDrawToolExcludeEachOther) {
  mpView->SetDrawToolEnabled(true);
  mpView->SetLineToolEnabled(true);
  EXPECT_FALSE(mpView->IsDrawToolEnabled());
  EXPECT_TRUE(mpView->IsLineToolEnabled());
  mpView->ToggleDrawTool();
  EXPECT_TRUE(mpView->IsDrawToolEnabled());
  EXPECT_FALSE(mpView->IsLineToolEnabled());
  // an auto-repeated press or one outside the rows does nothing
  mpView->SetLineToolEnabled(true);
  // The flag 0x10 marks the repeated press, and 700 lies beyond the view's width of 600. A start
  // row of -1 means that no line has been begun.
  EXPECT_FALSE(mpView->LinePress(100, 100, 0x10));
  EXPECT_FALSE(mpView->LinePress(700, 100, 0));
  EXPECT_EQ(mpView->LineStart().mRack, -1);
}

// ---- commands

TEST_F(EnvelopeViewTest, MovesCollapseARangeOrStepAndShiftExtends) {
  Selection().SetRange(4, 9);
  mpView->MoveCursor(TEnvelopeView::kMoveNextLine);
  EXPECT_EQ(Selection().CursorPos(), 8);
  EXPECT_EQ(Selection().RangePos(), 8);
  Selection().SetRange(4, 9);
  mpView->MoveCursor(TEnvelopeView::kMovePreviousLine);
  EXPECT_EQ(Selection().CursorPos(), 4);
  EXPECT_EQ(Selection().RangePos(), 4);
  mpView->MoveCursor(TEnvelopeView::kMoveNextLine);
  EXPECT_EQ(Selection().CursorPos(), 5);
  mpView->MoveCursor(TEnvelopeView::kMoveEnd);
  EXPECT_EQ(Selection().CursorPos(), 15);
  mpView->MoveCursor(TEnvelopeView::kMoveNextLine);
  EXPECT_EQ(Selection().CursorPos(), 15);

  // with Shift the first move anchors, the next ones extend
  mpView->MoveCursor(TEnvelopeView::kMoveStart);
  mpView->MoveCursor(TEnvelopeView::kMoveNextLine);
  // The cursor is at 1 when the modifier goes down, so 1 becomes the anchor. It has to stay there
  // while further moves only push the end to 2 and 3.
  mpView->OnModifierKeysChanged(1);
  mpView->MoveCursor(TEnvelopeView::kMoveNextLine);
  EXPECT_EQ(Selection().Anchor(), 1);
  EXPECT_EQ(Selection().RangeStart(), 1);
  EXPECT_EQ(Selection().RangeEnd(), 2);
  mpView->MoveCursor(TEnvelopeView::kMoveNextLine);
  EXPECT_EQ(Selection().RangeStart(), 1);
  EXPECT_EQ(Selection().RangeEnd(), 3);
  mpView->OnModifierKeysChanged(0);

  // the snap hook's step
  mHooks.mSnapStep = 4;
  mpView->Callbacks().mSnap = &THooks::Snap;
  mpView->Callbacks().mpSnapContext = &mHooks;
  Selection().SetCursorAndRange(0);
  mpView->MoveCursor(TEnvelopeView::kMoveNextLine);
  EXPECT_EQ(Selection().CursorPos(), 4);
}

// A start at 0 leaves the anchor at -1, the value for none, while 3 is stored as it is. Ending the
// selection spans from that anchor to the cursor, giving 3 to 7.
TEST_F(EnvelopeViewTest, BeginSelectionAtZeroSetsNoAnchor) {
  Selection().SetCursorAndRange(0);
  mpView->BeginSelection();
  EXPECT_EQ(Selection().Anchor(), -1);
  Selection().SetCursorAndRange(3);
  mpView->BeginSelection();
  EXPECT_EQ(Selection().Anchor(), 3);
  Selection().SetCursorAndRange(7);
  mpView->EndSelection();
  EXPECT_EQ(Selection().RangeStart(), 3);
  EXPECT_EQ(Selection().RangeEnd(), 7);
  mpView->SelectAll();
  EXPECT_EQ(Selection().RangeEnd(), 15);
  mpView->Unselect();
  EXPECT_FALSE(Selection().HasCursor());
}

TEST_F(EnvelopeViewTest, CreateDeletePointTogglesAndFollowsThePlayMode) {
  // On an empty envelope the new point gets the value 1. The second toggle finds that point,
  // removes it and, as it was the last one, calls the hook once.
  Selection().SetCursorAndRange(3);
  mpView->TogglePointAtCursor();
  EXPECT_EQ(PointsOf(mEnvelope), "3:1");
  mpView->TogglePointAtCursor();
  EXPECT_EQ(PointsOf(mEnvelope), "");
  EXPECT_EQ(mHooks.mEmptied, 1);

  // In linear mode the new point takes the value the line already has at that time, 5 / 10 = 0.5,
  // so adding it does not bend the curve. It also becomes the current point.
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  Given(mEnvelope, 16, {{0, 0.0f}, {10, 1.0f}});
  Selection().SetCursorAndRange(5);
  mpView->TogglePointAtCursor();
  EXPECT_EQ(PointsOf(mEnvelope), "0:0 5:0.5 10:1");
  EXPECT_EQ(mpView->SelectedGraph()->CurrentPointTime(), 5);

  // without the hook the last point's removal clears the envelope
  mpView->Callbacks().mEnvelopeEmptied = nullptr;
  Given(mEnvelope, 16, {{2, 0.5f}});
  Selection().SetCursorAndRange(2);
  mpView->DeleteEnvelope();
  EXPECT_EQ(PointsOf(mEnvelope), "");
}

// The default quantum is 1 / 64, so 0.5 becomes 0.515625, and 0.99 would pass 1 and is held there.
// With only a cursor the other point keeps its value; with a range both points move.
TEST_F(EnvelopeViewTest, ShiftValuesMovesByTheQuantumNeverAboveOne) {
  Given(mEnvelope, 16, {{2, 0.5f}, {4, 0.99f}});
  Selection().SetCursorAndRange(2);
  mpView->ShiftValues(1);
  EXPECT_EQ(PointsOf(mEnvelope), "2:0.515625 4:0.99");
  Selection().SetCursorAndRange(4);
  mpView->ShiftValues(1);
  EXPECT_EQ(PointsOf(mEnvelope), "2:0.515625 4:1");
  // A quantum set on the envelope replaces the default: 0.5 - 0.25 = 0.25 and 0.25 - 0.25 = 0.
  mEnvelope.SetValueQuantum(0.25f);
  Given(mEnvelope, 16, {{2, 0.5f}, {4, 0.25f}});
  Selection().SetRange(0, 15);
  mpView->ShiftValues(-1);
  EXPECT_EQ(PointsOf(mEnvelope), "2:0.25 4:0");
}

// The copied range is 6 long. With a snap step of 4 the distance between copies is rounded up to
// 8, so they start at 0, 8, 16 and 24 and fill the length of 32.
TEST_F(EnvelopeViewTest, PasteContinuouslyRepeatsAtTheSnapMultiple) {
  TEnvelope& source = *mpDocument->mEnvelopes[1];
  Given(source, 16, {{0, 0.5f}, {2, 1.0f}});
  source.Selection().SetRange(0, 6);
  ASSERT_TRUE(source.CopySelectionToClipboard());
  Given(mEnvelope, 32, {});
  mHooks.mSnapStep = 4;
  mpView->Callbacks().mSnap = &THooks::Snap;
  mpView->Callbacks().mpSnapContext = &mHooks;
  Selection().SetCursorAndRange(0);
  mpView->PasteContinuously();
  EXPECT_EQ(PointsOf(mEnvelope), "0:0.5 2:1 8:0.5 10:1 16:0.5 18:1 24:0.5 26:1");
  EXPECT_EQ(Selection().RangeStart(), 0);
  EXPECT_EQ(Selection().RangeEnd(), 31);

  // With a step of 1 the distance stays 6, and copies start at 0, 6 and 12. The clipboard still
  // holds the content copied above, as only the target envelope was reset.
  mHooks.mSnapStep = 1;
  Given(mEnvelope, 16, {});
  Selection().SetCursorAndRange(0);
  mpView->PasteContinuously();
  EXPECT_EQ(PointsOf(mEnvelope), "0:0.5 2:1 6:0.5 8:1 12:0.5 14:1");
}

// The range 2 to 6 takes 4 out: the point at 3 goes, the one at 8 moves to 4 and the one at 1
// stays. The selection collapses to where the gap was. The cut point lay 1 after the range start,
// so pasting at 10 puts it at 11.
TEST_F(EnvelopeViewTest, CutTimeClosesTheGap) {
  Given(mEnvelope, 16, {{1, 0.5f}, {3, 0.5f}, {8, 0.5f}});
  Selection().SetRange(2, 6);
  mpView->CutTime();
  EXPECT_EQ(PointsOf(mEnvelope), "1:0.5 4:0.5");
  EXPECT_EQ(Selection().CursorPos(), 2);
  EXPECT_EQ(Selection().RangePos(), 2);
  // what was cut can be pasted
  Selection().SetCursorAndRange(10);
  mpView->Paste();
  EXPECT_EQ(PointsOf(mEnvelope), "1:0.5 4:0.5 11:0.5");
}

// The first three calls rely on a clipboard without envelope content, so nothing may be copied
// ahead of them.
TEST_F(EnvelopeViewTest, PasteNeedsClipboardContentAndStartsAtZero) {
  Given(mEnvelope, 16, {{1, 0.5f}});
  mpView->Paste();
  mpView->InsertPaste();
  mpView->PasteContinuously();
  EXPECT_EQ(PointsOf(mEnvelope), "1:0.5");

  TEnvelope& source = *mpDocument->mEnvelopes[1];
  Given(source, 16, {{1, 0.25f}});
  source.Selection().SetRange(0, 3);
  ASSERT_TRUE(source.CopySelectionToClipboard());
  Given(mEnvelope, 16, {{5, 0.5f}});
  // Without a cursor the content goes in at 0, and the point at 5 stays because a plain paste does
  // not move later points.
  mpView->Paste();
  EXPECT_EQ(PointsOf(mEnvelope), "1:0.25 5:0.5");
  // Inserting at 2 first shifts later points by the copied length of 3, so 5 becomes 8, and then
  // adds the copied point at 2 + 1 = 3.
  Selection().SetCursorAndRange(2);
  mpView->InsertPaste();
  EXPECT_EQ(PointsOf(mEnvelope), "1:0.25 3:0.25 8:0.5");
}

TEST_F(EnvelopeViewTest, ClipboardBytesThatAreNotEnvelopesChangeNothing) {
  Given(mEnvelope, 16, {{5, 0.5f}});
  Selection().SetCursorAndRange(2);
  const char garbage[] = "not an envelope at all";
  TByteArray bytes;
  // The size includes the terminating zero of the string. The bytes go into the clipboard slot
  // named for envelope content, so a paste has to reject them by what they contain, leaving points
  // and cursor as they were.
  bytes.SetSize(int(sizeof garbage));
  std::copy(garbage, garbage + sizeof garbage, bytes.Data());
  TClipboard::SetContent(TClipboard::Find(ClipboardSlotNameOf(TString(u"TEnvelopeSelectionContent"))),
                         bytes);
  mpView->Paste();
  mpView->InsertPaste();
  EXPECT_EQ(PointsOf(mEnvelope), "5:0.5");
  EXPECT_EQ(Selection().CursorPos(), 2);
}

// The view may show no envelope at all, and then each command has to return without touching one
// and without calling the emptied hook.
TEST_F(EnvelopeViewTest, CommandsWithoutAnEnvelopeDoNothing) {
  mpView->SetEnvelope(nullptr, TString());
  for (const TEnvelopeView::TCursorMove move :
       {TEnvelopeView::kMoveNextLine, TEnvelopeView::kMoveStart, TEnvelopeView::kMoveEnd}) {
    mpView->MoveCursor(move);
  }
  mpView->TogglePointAtCursor();
  mpView->ShiftValues(1);
  mpView->ShiftTimes(1);
  mpView->DeleteSelection();
  mpView->CutTime();
  mpView->Paste();
  mpView->Flip();
  mpView->Generate(TEnvelope::kSine);
  EXPECT_EQ(mpView->SelectedEnvelope(), nullptr);
  EXPECT_EQ(mHooks.mEmptied, 0);
}

// The two views lie one above the other, at heights 0 to 200 and 210 to 260, and x = 630 is right
// of both. Once a view has the keyboard focus it wins, even with the pointer over the other one.
TEST_F(EnvelopeViewTest, ACommandActsOnTheViewUnderThePointerWithoutFocus) {
  TPtr<TEnvelopeView> other = Place(TPtr<TEnvelopeView>(new TEnvelopeView(false)),
                                    TRect{0, 210, 600, 50});
  EXPECT_EQ(TEnvelopeView::CommandTarget(mpFrame.Get(), TPoint{100, 100}), mpView.Get());
  EXPECT_EQ(TEnvelopeView::CommandTarget(mpFrame.Get(), TPoint{100, 230}), other.Get());
  EXPECT_EQ(TEnvelopeView::CommandTarget(mpFrame.Get(), TPoint{630, 100}), nullptr);
  TView::SetKeyboardFocus(other.Get(), true);
  EXPECT_EQ(TEnvelopeView::CommandTarget(mpFrame.Get(), TPoint{100, 100}), other.Get());
}

// Until a generate resolution is set, generators step by the line resolution, here 4. Times 0 and
// 4 fit before the end at 8, and the ramp reaches 1 at time 7, so time 4 gets 4 / 7 = 0.571429.
// Afterwards the generate resolution of 2 takes precedence, although the line resolution is still
// 4.
TEST_F(EnvelopeViewTest, GeneratorsStepByTheGenerateResolution) {
  mpView->SetLineResolution(4);
  Selection().SetRange(0, 8);
  mpView->Generate(TEnvelope::kRamp);
  // the range ends before its last position
  EXPECT_EQ(PointsOf(mEnvelope), "0:0 4:0.571429");
  mpView->SetGenerateResolution(2);
  EXPECT_EQ(mpView->GenerateResolution(), 2);
  Given(mEnvelope, 16, {});
  Selection().SetRange(0, 8);
  mpView->Generate(TEnvelope::kRamp);
  EXPECT_EQ(TimesOf(mEnvelope), "0 2 4 6");
}

TEST_F(EnvelopeViewTest, ThreeRowsAndTheLineToolsRubberBand) {
  TList<TEnvelopeView::TEntry> entries;
  const char16_t* names[] = {u"Attack", u"Hold", u"Release"};
  for (int i = 0; i < 3; ++i) {
    TEnvelope& envelope = *mpDocument->mEnvelopes[i];
    envelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
    Given(envelope, 32, {{0, 0.2f * i}, {16, 0.9f - 0.2f * i}, {31, 0.5f}});
    entries.Append(TEnvelopeView::TEntry{&envelope, TString(names[i])});
  }
  mpView->SetEnvelopes(entries);
  mpView->SetZoomLevel(TEnvelopeView::kZoomFull);
  EXPECT_EQ(mpView->RackCount(), 3);
  Screenshot("three-rows");

  // the line tool: a press picks the start, the mouse draws a band
  mpView->SetLineToolEnabled(true);
  TEnvelopeGraphView* graph = mpView->Rack(0)->Graph();
  const TPoint start{graph->PixelAtTime(8), graph->PixelAtValue(0.5f)};
  const TPoint end{start.mX + 200, start.mY};
  // Taken before the band exists, since the expected color is a half and half blend of the point
  // color over what was there. The sample lies midway along a level band 200 pixels long.
  const TColor before = PixelAt(start.mX + 100, start.mY);
  ASSERT_TRUE(mpView->LinePress(start.mX, start.mY, 0));
  EXPECT_EQ(mpView->LineStart().mRack, 0);
  mpView->TrackRubberBand(end.mX, end.mY);
  EXPECT_TRUE(mpView->HasRubberBand());
  const TColor band = PixelAt(start.mX + 100, start.mY);
  EXPECT_TRUE(std::abs(band.mRed - BlendColors(AutomationThemeColor(TSkinColors::kAutomationPoint),
                                               before, 128).mRed) <= 2)
      << int(band.mRed) << " over " << int(before.mRed);
  Screenshot("rubber-band");

  // the end picked in the next row; the release completes the line
  struct TLineKinds {
    std::vector<int32_t> mKinds;
    static void Seen(void* context, int32_t kind, TView*, int32_t) {
      static_cast<TLineKinds*>(context)->mKinds.push_back(kind);
    }
  } kinds;
  mpView->Callbacks().mLine = &TLineKinds::Seen;
  mpView->Callbacks().mpLineContext = &kinds;
  TEnvelopeGraphView* next = mpView->Rack(1)->Graph();
  const TPoint finish{next->PixelAtTime(20), next->PixelAtValue(0.75f)};
  // The line may end in another row than it began. The press selects that row and stores the end,
  // while the start still refers to row 0 until the release resets it.
  ASSERT_TRUE(mpView->LinePress(finish.mX, finish.mY, 0));
  EXPECT_EQ(mpView->SelectedRack(), 1);
  EXPECT_EQ(mpView->LineStart().mRack, 0);
  EXPECT_EQ(mpView->LineEnd().mRack, 1);
  EXPECT_EQ(mpView->LineEnd().mTime, 20);
  EXPECT_TRUE(mpView->LineRelease(finish.mX, finish.mY, 0));
  EXPECT_EQ(kinds.mKinds, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(mpView->LineStart().mRack, -1);
  EXPECT_FALSE(mpView->HasRubberBand());
}

// The two wheel directions are not exact opposites: a content width of 600 grows to 600 / 0.75 =
// 800, and going back gives 800 / 1.25 = 640. The position under the pointer is held in both
// directions, within the rounding to whole pixels.
TEST_F(EnvelopeViewTest, UnlockedTheWheelZoomsTheContentAroundThePointer) {
  ShowTwo(64, 64);
  mpView->UnlockZoom();
  mpView->FitContent();
  TMultipleEnvelopeScrollableContentView& content = *mpView->Content();
  const int32_t width = content.Width();
  // the position under the pointer stays there
  const double under = content.PositionAtPixel(content.ToContentX(300));
  Mouse(300, 100, kMouseWheelAway);
  EXPECT_NEAR(content.Width(), width / 0.75, 2);
  EXPECT_NEAR(content.PositionAtPixel(content.ToContentX(300)), under, 0.01);
  const int32_t zoomed = content.Width();
  Mouse(300, 100, kMouseWheelTowards);
  EXPECT_NEAR(content.Width(), zoomed / 1.25, 2);
  EXPECT_NEAR(content.PositionAtPixel(content.ToContentX(300)), under, 0.01);
}

// Taking the focus and swallowing the click are decided separately. Adding 0x10 to 0x80, or 1 to
// 2, takes the focus away but the click is still swallowed. A view that consumes all keys takes
// the focus on a plain click and lets the click through.
TEST_F(EnvelopeViewTest, FocusFollowsTheClickFlags) {
  struct TCase {
    bool mConsumesAll;
    int32_t mFlags;
    bool mFocus;
    bool mSwallow;
  };
  for (const TCase& c : {TCase{true, 0, true, false}, TCase{false, 0, false, false},
                         TCase{false, 0x80, true, true}, TCase{false, 0x90, false, true},
                         TCase{false, 2, true, true}, TCase{false, 3, false, true},
                         TCase{false, 4, false, false}}) {
    mpView->SetConsumesAllKeys(c.mConsumesAll);
    EXPECT_EQ(mpView->WantsFocusOnClick(10, 10, c.mFlags), c.mFocus) << c.mFlags;
    EXPECT_EQ(mpView->SwallowsFocusClick(10, 10, c.mFlags), c.mSwallow) << c.mFlags;
  }
}

TEST_F(EnvelopeViewTest, TheSelectionBarDrawsMajorTicksAndLabels) {
  Given(mEnvelope, 16, {});
  Draw();
  TEnvelopeGraphSelectionBar* bar = mpView->Rack(0)->SelectionBar();
  const TRect rect = bar->AbsoluteRect();
  double major = 0.0;
  double minor = 0.0;
  // The major step depends on the current time scale, so it is asked for rather than assumed. A
  // step of 0 would place the sample at the start instead of at the first tick after it.
  mpView->Rack(0)->TimeConverter()->GridSteps(major, minor);
  ASSERT_GT(major, 0.0);
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  const TColor majorColor =
      BlendColors(AutomationThemeColor(TSkinColors::kAutomationGrid), mainBack, 166);
  const TColor back = BlendColors(MainThemeColor(TSkinColors::kBodyBack), mainBack, 64);
  // The bar's ticks line up with the graph below it, so the graph's own conversion gives the
  // pixel.
  const int32_t x = mpView->SelectedGraph()->PixelAtTime(major);
  // a major tick is half the bar high, at the bottom
  EXPECT_EQ(PixelAt(x, rect.mY + rect.mHeight - 1), majorColor);
  EXPECT_EQ(PixelAt(x, rect.mY + rect.mHeight / 2), majorColor);
  EXPECT_EQ(PixelAt(x, rect.mY + rect.mHeight / 2 - 1), back);
  // an inactive bar blends them towards the main back
  bar->SetInactive(true);
  EXPECT_EQ(PixelAt(x, rect.mY + rect.mHeight - 1), BlendColors(majorColor, mainBack, 153));
}

// ---- settings another view copies

TEST_F(EnvelopeViewTest, CopySettingsFromTakesDisplaySettingsHooksAndMarkers) {
  // One converter object serves for both values and times, which lets the checks below compare
  // pointers to see that it is shared and not duplicated.
  TPtr<TValueConverter<float>> texts(new TValueConverter<float>(
      TRange<float>{-50.0f, 50.0f}, TString(u"%"), TString(), TString(u"%.1f"), TString(u"%f")));
  mpView->SetValueConverters(texts, texts, TRange<float>{-50.0f, 50.0f},
                             TPtr<TReferenceCountable>(texts.Get()), TRange<float>{0.0f, 1.0f});
  mpView->SetGraphParameter(8.0f);
  mpView->SetLineResolution(4);
  mpView->SetTimeGrid(2.0f, 8.0f);
  mpView->SetGenerateResolution(3);
  mpView->SetHexTimeTexts(true);
  mpView->SetRowMargin(4);
  mpView->SetLengthRange(TRange<int32_t>{1, 1024});
  mpView->SetShowsFullLength(true);
  mHooks.mSnapStep = 5;
  mpView->SetSnapCallback(&THooks::Snap, &mHooks);
  TObservableBaseType<int> loop(3);
  mpView->AddMarker(
      TPtr<TEnvelopeViewMarker>(new TEnvelopeViewMarker(&loop, TEnvelopeViewMarker::kSingle)));

  TPtr<TEnvelopeView> copy =
      Place(TPtr<TEnvelopeView>(new TEnvelopeView(false)), TRect{0, 200, 600, 60});
  // The target has its own row before the settings arrive, so the row's time converter and graph
  // can be checked for them afterwards.
  copy->SetEnvelope(&mEnvelope, TString());
  TPtr<TSettingsCounter> counter(new TSettingsCounter());
  copy->SettingsChangedObservable().AddObserver(counter.Get(), &TSettingsCounter::Count);
  copy->CopySettingsFrom(*mpView);
  // The observer is removed while both objects exist, and the second copy below is therefore not
  // counted.
  copy->SettingsChangedObservable().RemoveObserver(counter.Get(), &TSettingsCounter::Count);

  EXPECT_GT(counter->mAfter, 0);
  EXPECT_EQ(copy->ShownValueRange(), (TRange<float>{-50.0f, 50.0f}));
  EXPECT_EQ(copy->ValueTextConverter().Get(), texts.Get());
  EXPECT_EQ(copy->TimeTextConverter().Get(), texts.Get());
  EXPECT_FLOAT_EQ(copy->GraphParameter(), 8.0f);
  EXPECT_EQ(copy->LineResolution(), 4);
  float step = 0.0f;
  float factor = 0.0f;
  copy->TimeGrid(step, factor);
  EXPECT_EQ(step, 2.0f);
  EXPECT_EQ(factor, 8.0f);
  EXPECT_EQ(copy->GenerateResolution(), 3);
  EXPECT_TRUE(copy->Rack(0)->TimeConverter()->HexLabels());
  EXPECT_EQ(copy->RowMargin(), 4);
  EXPECT_EQ(copy->LengthRange(), (TRange<int32_t>{1, 1024}));
  EXPECT_TRUE(copy->ShowsFullLength());
  EXPECT_EQ(copy->SnapCallback(), &THooks::Snap);
  EXPECT_EQ(copy->Callbacks().mEnvelopeEmptied, &THooks::Emptied);
  ASSERT_EQ(copy->SelectedGraph()->Markers().Count(), 1);
  // The marker objects have to differ, as each belongs to one graph, yet both follow the same
  // observable and so report position 3.
  EXPECT_NE(copy->SelectedGraph()->Markers()[0].Get(), mpView->SelectedGraph()->Markers()[0].Get());
  EXPECT_EQ(copy->SelectedGraph()->Markers()[0]->Position(), 3);
  // copied again, the markers are replaced, not added
  copy->CopySettingsFrom(*mpView);
  EXPECT_EQ(copy->SelectedGraph()->Markers().Count(), 1);
  // the time grid snaps 0 to its step
  EXPECT_GE(copy->TimeGridStep(), 2);
}

// The selected point is identified by the graph's current point. While there is none, its time
// reads as 0, so a caller has to ask HasSelectedPoint() to tell that from a point at time 0.
TEST_F(EnvelopeViewTest, TheSelectedPointReadsAndMovesThroughTheGraph) {
  Given(mEnvelope, 16, {{2, 0.25f}, {9, 1.0f}});
  EXPECT_TRUE(mpView->SelectedEnvelopeHasPoints());
  EXPECT_FALSE(mpView->HasSelectedPoint());
  EXPECT_EQ(mpView->SelectedPointTime(), 0);
  mpView->SelectedGraph()->SetCurrentPointTime(2);
  ASSERT_TRUE(mpView->HasSelectedPoint());
  EXPECT_FLOAT_EQ(mpView->SelectedPointValue(), 0.25f);
  // Moving from 2 to 15 passes the point at 9, so the order of the points changes. The selection
  // has to follow the moved point, which the next value change proves by altering 15 and not 9.
  mpView->SetSelectedPointTime(40);  // clamped to the last position
  EXPECT_EQ(PointsOf(mEnvelope), "9:1 15:0.25");
  mpView->SetSelectedPointValue(0.5f);
  EXPECT_EQ(PointsOf(mEnvelope), "9:1 15:0.5");
  mpView->SetEnvelope(nullptr, TString());
  EXPECT_FALSE(mpView->SelectedEnvelopeHasPoints());
  EXPECT_FALSE(mpView->HasSelectedPoint());
}

// ---- markers

TEST_F(EnvelopeViewTest, AStartMarkerStopsOnItsEndPartner) {
  TObservableBaseType<int> start(2);
  TObservableBaseType<int> end(6);
  TPtr<TEnvelopeViewMarker> startMarker(new TEnvelopeViewMarker(&start, TEnvelopeViewMarker::kPairStart));
  TPtr<TEnvelopeViewMarker> endMarker(new TEnvelopeViewMarker(&end, TEnvelopeViewMarker::kPairEnd));
  startMarker->SetPartner(endMarker.Get());
  endMarker->SetPartner(startMarker.Get());
  mpView->AddMarker(startMarker);
  mpView->AddMarker(endMarker);
  Draw();
  TEnvelopeGraphView* graph = mpView->SelectedGraph();
  EXPECT_EQ(startMarker->Width(), 8);
  // The end's handle is 8 wide and sits left of its line, so the line is at offset 8 - 1 = 7.
  EXPECT_EQ(endMarker->HandleOffset(), 7);
  // dragged far right: stops on the end
  startMarker->OnMouseDrag(graph->PixelAtTime(12), 0, 0);
  EXPECT_EQ(start.Value(), 6);
  // the end dragged far left stops on the start, and past the end on the last time
  endMarker->OnMouseDrag(graph->PixelAtTime(1), 0, 0);
  EXPECT_EQ(end.Value(), 6);
  endMarker->OnMouseDrag(graph->PixelAtTime(40), 0, 0);
  EXPECT_EQ(end.Value(), 15);
  // the start's handle lies right of its line, hovered it is drawn inverted
  const TRect rect = startMarker->AbsoluteRect();
  // Only the handle, 8 pixels high at the top, and the line itself can be hit: 3 pixels right of
  // the line is inside at height 3 and outside at height 12.
  EXPECT_TRUE(startMarker->ContainsPoint(rect.mX + 3, rect.mY + 3));
  EXPECT_FALSE(startMarker->ContainsPoint(rect.mX + 3, rect.mY + 12));
  const TColor pair = AutomationThemeColor(TSkinColors::kAutomationMarkerPair);
  TColor inverse = pair;
  inverse.Invert();
  EXPECT_EQ(PixelAt(rect.mX + 1, rect.mY + 1), inverse);  // hovered by the drag
  // the S: its second row has only its first two pixels
  EXPECT_EQ(PixelAt(rect.mX + 2, rect.mY + 3), pair);
  EXPECT_EQ(PixelAt(rect.mX + 5, rect.mY + 3), inverse);
  // the E in the end's handle, left of its line at the bottom: full first,
  // third and fifth rows, the others only their first two pixels, in the
  // inverse of the handle
  const TRect endRect = endMarker->AbsoluteRect();
  const int32_t size = endMarker->Width();
  // The handle's left edge is the line less 7, and the letter starts one column and some rows
  // inside the marker's rectangle, counted here from the line and from the bottom edge.
  const int32_t left = endRect.mX + endMarker->HandleOffset() - size + 2;
  const int32_t top = endRect.mY + endRect.mHeight - size + 2;
  const TColor glyph = PixelAt(left, top);
  const TColor handle = PixelAt(left + 5, top);
  // Whether the end marker still counts as hovered is left open, so either color may be the letter
  // as long as the handle has the other one.
  EXPECT_TRUE((glyph == pair && handle == inverse) || (glyph == inverse && handle == pair));
  for (const int32_t row : {0, 2, 4}) EXPECT_EQ(PixelAt(left + 4, top + row), glyph) << row;
  for (const int32_t row : {1, 3}) {
    EXPECT_EQ(PixelAt(left + 1, top + row), glyph) << row;
    EXPECT_EQ(PixelAt(left + 2, top + row), handle) << row;
  }
  Screenshot("markers");
}

}  // namespace

}  // namespace velmora
