/*
 * Drives an envelope view in a real X window with pointer and key events, and checks the pixels
 * shown, the resulting points, the selection and the number of undo steps. The fixture puts an
 * envelope with points at 20 and 40 into a document, shows it in a themed window and clears the
 * undo history, so that a test counts its own edits. Tests turn times and values into pixels with
 * `At`, send events, pump the window, then read the envelope. Counting undo steps reverts the
 * edits, so the edited state has to be checked first. Several tests run tables of cases on one
 * shared view and set its state anew for each row.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "document/xml/NodeRegistry.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeDocumentSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeRackViews.h"
#include "editors/envelopes_presets/envelopes/AutomationKeyBindings.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "foundation/application/Clipboard.h"
#include "foundation/text/AudioValueConverters.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "model/devices/ClipboardDocuments.h"
#include "model/devices/EnvelopeSelection.h"

namespace velmora {

namespace {

using EnvelopeViewTest::Given;
using EnvelopeViewTest::MinorGridLineAfter;
using EnvelopeViewTest::Near;
using EnvelopeViewTest::PointsOf;
using EnvelopeViewTest::TimesOf;
using ViewsXvfbTest::TThemedWindowFixture;

// Looks the slot up under the name derived from the content class, the same name that `SetUp`
// registers. It can only find the slot after `SetUp` has created the clipboard and registered it.
TClipboard* EnvelopeSelectionSlot() {
  return TClipboard::Find(ClipboardSlotNameOf(TString(u"TEnvelopeSelectionContent")));
}

// An envelope view of 600 x 200 in a window whose document holds the
// envelope, so that gestures become undo steps, with the "Automation"
// keys in its registry.
class EnvelopeViewXvfbTest : public TThemedWindowFixture {
 protected:
  static void SetUpTestSuite() {
    TThemedWindowFixture::SetUpTestSuite();
    // Once for the suite is enough: the registration is made by class name and holds no state of a
    // single test.
    RegisterDocumentNodeClass(u"TEnvelopeSelectionContent",
                              &CreateDocumentNodeOfClass<TEnvelopeSelectionContent>);
  }
  void SetUp() override {
    // A skip returns from `SetUp` here, yet googletest still calls `TearDown`, so `TearDown` has
    // to cope with a view, a window and a clipboard that were never made.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    TClipboard::CreateInstance();
    TClipboard::RegisterSlot(ClipboardSlotNameOf(TString(u"TEnvelopeSelectionContent")));
    OpenThemedWindow(TSurfaceSize{600, 220}, mpDocument.Get());
    // The creator is a global setting, so it is in place only while this one window resets its
    // bindings and is taken away right after. Windows opened later, such as menus, then do not get
    // a `TKeyboardBindings` through it.
    SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
    mpWindow->ResetKeyBindings();
    SetWindowKeyBindingsCreator(nullptr);
    auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
    ASSERT_NE(bindings, nullptr);
    // The bindings go in before the view is made and shown, so every test body starts with the
    // keys in place.
    RegisterAutomationKeyBindings(*bindings);

    Given(mEnvelope, 100, {{20, 0.5f}, {40, 0.5f}});
    mpView = new TEnvelopeView(true);
    mpView->SetSize(600, 200);
    mpFrame->AddChild(mpView);
    mpView->SetEnvelope(&mEnvelope, TString(u"Custom"));
    // Can only be asked for once the view has an envelope. The pointer is kept for all the pixel
    // arithmetic of the tests.
    mpGraph = mpView->SelectedGraph();
    mShotPrefix = "envelope-x11-";
    ASSERT_TRUE(ShowWindow());
    // X sends key events to the window that has the focus, so a test that pressed keys before the
    // focus arrived would lose them.
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
    // Comes last, so that nothing recorded while the envelope was filled and the view was set up
    // counts as a step of the test.
    mpDocument->ClearUndoHistory();
  }
  // Releases in the reverse order of `SetUp`: first the fixture's hold on the view, then the
  // window, and the clipboard at the end.
  void TearDown() override {
    mpView.Reset();
    CloseThemedWindow();
    TClipboard::DestroyInstance();
  }
  // Gives the pixel of a time and a value in the graph. The tests use it as a window position with
  // no offset added, both for the pointer and for reading screenshots.
  TPoint At(int32_t time, float value) const {
    return TPoint{mpGraph->PixelAtTime(time), mpGraph->PixelAtValue(value)};
  }
  // Presses at `from`, moves to `to` in four steps and releases. The modifier goes down after the
  // button and comes up after it, so the press itself is a plain one while every move and the
  // release see the key held.
  void DragOnScreen(const TPoint& from, const TPoint& to, unsigned long heldKeysym = 0) {
    MoveTo(from);
    Pump();
    Button(1, true);
    Pump();
    const int held = heldKeysym ? KeyCodeOfSymbol(heldKeysym) : 0;
    if (held) {
      Key(held, true);
      Pump();
    }
    // Multiplying before dividing makes the last step land exactly on `to`. A way of 30 pixels
    // gives offsets of 7, 15, 22 and 30.
    for (int step = 1; step <= 4; ++step) {
      MoveTo(from.mX + (to.mX - from.mX) * step / 4, from.mY + (to.mY - from.mY) * step / 4);
      Pump();
    }
    Button(1, false);
    Pump();
    if (held) {
      Key(held, false);
      Pump();
    }
  }
  // Two clicks there, quick enough for a double click.
  void DoubleClick(const TPoint& at) {
    // The pointer moves only once, so both clicks hit the same pixel.
    MoveTo(at);
    Pump();
    for (int i = 0; i < 2; ++i) {
      Button(1, true);
      Pump();
      Button(1, false);
      Pump();
    }
  }
  // Counts by undoing, so the document is back at its state after the last `ClearUndoHistory` when
  // this returns. Check the edited points before the call; afterwards the points should be the
  // original ones. The limit of 10 ends the loop if undo never runs out.
  int UndoSteps() {
    int steps = 0;
    while (mpDocument->CanUndo() && steps < 10) {
      mpDocument->Undo();
      ++steps;
    }
    return steps;
  }

  SkinRig::TImageFilePort mPort;
  // Counted: the window holds it too.
  TPtr<EnvelopeViewTest::TEnvelopesDocument> mpDocument{new EnvelopeViewTest::TEnvelopesDocument(1)};
  // Bound to the document's only envelope when the fixture is constructed, so it must stay
  // declared after `mpDocument`.
  TEnvelope& mEnvelope = *mpDocument->mEnvelopes[0];
  TPtr<TEnvelopeView> mpView;
  // A plain pointer into the view's contents, good only as long as the view keeps that graph.
  TEnvelopeGraphView* mpGraph = nullptr;
};

// The graph's layers as the window shows them.
TEST_F(EnvelopeViewXvfbTest, TheWindowShowsTheGraphsLayers) {
  const TColor fill = AutomationThemeColor(TSkinColors::kAutomationLineFill);
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  // At 0.25 the pixel lies under a curve at 0.5. One pixel right of time 48 it also falls inside
  // the three pixel bar drawn there later, so the same row serves both play modes.
  const TPoint under{mpGraph->PixelAtTime(48) + 1, mpGraph->PixelAtValue(0.25f)};
  Given(mEnvelope, 100, {});
  // Read while the envelope has no points, since the expected blend needs the colour without any
  // curve over it.
  const TColor background = Screenshot("empty")->Pixel(under);
  // the curve's fill at three quarters over what lies under it
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  Given(mEnvelope, 100, {{0, 0.5f}, {99, 0.5f}});
  // A tolerance of 1 allows for rounding in the blend.
  EXPECT_TRUE(Near(Screenshot("linear")->Pixel(under), BlendColors(fill, background, 192), 1));
  // a bar three pixels wide, dimmed towards the main back when inactive
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
  Given(mEnvelope, 100, {{48, 0.5f}});
  const int32_t bar = mpGraph->PixelAtTime(48);
  TMemorySurface* shown = Screenshot("bar");
  // The bar is opaque, so its three columns must equal the fill exactly, and the next column to
  // the right must already differ.
  for (const int32_t x : {bar - 1, bar, bar + 1}) EXPECT_EQ(shown->Pixel(TPoint{x, under.mY}), fill);
  EXPECT_NE(shown->Pixel(TPoint{bar + 2, under.mY}), fill);
  mpGraph->SetInactive(true);
  // With 192 standing for three quarters, 102 leaves about two fifths of the fill over the main
  // back.
  EXPECT_EQ(Screenshot("bar-inactive")->Pixel(TPoint{bar, under.mY}),
            BlendColors(fill, mainBack, 102));
  mpGraph->SetInactive(false);
}

// Grid, cursor, points and the value label as the window shows them.
TEST_F(EnvelopeViewXvfbTest, TheWindowShowsGridCursorPointsAndTheValueLabel) {
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  const TColor grid = AutomationThemeColor(TSkinColors::kAutomationGrid);
  const TColor point = AutomationThemeColor(TSkinColors::kAutomationPoint);
  // The ground inside a selection: main back and selection colour in equal parts. Grid lines and
  // the cursor are blended over this, not over the plain main back.
  const TColor base = BlendColors(mainBack, mpGraph->SelectionBackColor(), 128);
  // above the curve and below the row's name
  const int32_t top = mpGraph->PixelAtValue(1.0f);
  const int32_t y = top + 10;

  // the grid blends with the main back outside the range, with the
  // selection's base inside
  mEnvelope.Selection().SetRange(30, 50);
  const int32_t outside = MinorGridLineAfter(*mpGraph, 60);
  const int32_t inside = MinorGridLineAfter(*mpGraph, 32);
  // Both lines have to lie where the comparison needs them. The first must be a real column, and
  // the second must come before the pixel of 50, or it would no longer stand on the selection's
  // ground.
  ASSERT_GE(outside, 0);
  ASSERT_LT(inside, mpGraph->PixelAtTime(50));
  TMemorySurface* shown = Screenshot("range");
  // A weight of 76 is about three tenths of the grid colour. The two checks differ only in the
  // ground below, which shows that the range is painted under the grid.
  EXPECT_EQ(shown->Pixel(TPoint{outside, y}), BlendColors(grid, mainBack, 76));
  EXPECT_EQ(shown->Pixel(TPoint{inside, y}), BlendColors(grid, base, 76));
  EXPECT_EQ(shown->Pixel(TPoint{inside + 1, y}), base);

  // a cursor alone: two pixels on, two off
  mEnvelope.Selection().SetCursorAndRange(70);
  const TColor cursor = BlendColors(point, base, 76);
  const int32_t x = mpGraph->PixelAtTime(70);
  shown = Screenshot("cursor");
  // The pattern repeats every four pixels, so `top + 4` and `top + 5` are a lit pair and `top + 6`
  // begins the gap.
  EXPECT_EQ(shown->Pixel(TPoint{x, top + 4}), cursor);
  EXPECT_EQ(shown->Pixel(TPoint{x, top + 5}), cursor);
  EXPECT_NE(shown->Pixel(TPoint{x, top + 6}), cursor);

  // the current point a ring round a smaller disc, a plain one a disc of
  // 3 that grows by one under the pointer (read above each centre; the
  // point colour has no blue, the back has much)
  mEnvelope.Selection().Clear();
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  Given(mEnvelope, 100, {{20, 0.5f}, {60, 0.5f}});
  mpGraph->SetCurrentPointTime(20);
  const TPoint current = At(20, 0.5f);
  const TPoint plain = At(60, 0.5f);
  shown = Screenshot("current-point");
  // Four pixels above the centre only the current point's ring shows little blue; the plain
  // point's disc has ended there, so the same row at 60 still shows the back.
  EXPECT_LT(shown->Pixel(TPoint{current.mX, current.mY - 4}).mBlue, 110);
  EXPECT_TRUE(Near(shown->Pixel(TPoint{current.mX, current.mY - 1}), point, 8));
  EXPECT_GT(shown->Pixel(TPoint{plain.mX, plain.mY - 4}).mBlue, 150);
  EXPECT_TRUE(Near(shown->Pixel(TPoint{plain.mX, plain.mY - 2}), point, 8));
  EXPECT_FALSE(Near(shown->Pixel(TPoint{plain.mX, plain.mY - 3}), point, 8));
  MoveTo(TPoint{plain.mX + 2, plain.mY + 2});
  // Points are counted from 0 in order of time, so 1 is the point at 60. The screenshot has to
  // wait for the hover, which is what makes the disc grow.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpGraph->HoveredPoint() == 1; }));
  // The row three pixels up was outside the disc a moment ago and is inside it now, which is the
  // growth by one pixel.
  EXPECT_TRUE(Near(Screenshot("hovered")->Pixel(TPoint{plain.mX, plain.mY - 3}), point, 8));

  // dragged, the value shows in a box 17 pixels above the point, or 5
  // below where the box would leave the value axis; at three quarters
  // over what lies under it; the points lie apart, so that the presses
  // make no double click
  struct TLabelCase {
    int32_t mTime;
    float mTo;
    int32_t mBoxTop;  // from the point's pixel
  };
  // At 0.3 there is room above, so the box starts 17 pixels up. At 0.98 the point is almost at the
  // top of the axis, so the box moves to 5 pixels below.
  for (const TLabelCase& c : {TLabelCase{60, 0.3f, -17}, TLabelCase{80, 0.98f, 5}}) {
    SCOPED_TRACE(c.mTo);
    Given(mEnvelope, 100, {{20, 0.5f}, {c.mTime, 0.5f}});
    Pump();
    const TPoint to = At(c.mTime, c.mTo);
    // One pixel inside the box's top edge: 16 above the point in the first case, 6 below it in the
    // second.
    const TPoint inBox{to.mX, to.mY + c.mBoxTop + 1};
    // A spot just outside the box, taken as the colour under it. For the box above it is 18 pixels
    // over the point, one past the top edge; for the box below it is 18 pixels under the point,
    // past the bottom edge.
    const TPoint beside{to.mX, c.mBoxTop < 0 ? inBox.mY - 2 : inBox.mY + 12};
    MoveTo(At(c.mTime, 0.5f));
    Pump();
    Button(1, true);
    Pump();
    MoveTo(to);
    ASSERT_TRUE(WaitUntil([&] { return Pump() || mEnvelope.PointAt(c.mTime).mValue != 0.5f; }));
    // The press and the move must have dragged the point, not deleted it or added another.
    ASSERT_EQ(mEnvelope.PointCount(), 2);
    shown = Screenshot(c.mBoxTop < 0 ? "label-above" : "label-below");
    const TColor box = shown->Pixel(inBox);
    const TColor under = shown->Pixel(beside);
    EXPECT_TRUE(Near(box, BlendColors(mainBack, under, 192), 3))
        << int(box.mRed) << " over " << int(under.mRed);
    Button(1, false);
    ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpGraph->IsDragging(); }));
    // With the button up the label must vanish, so the same pixel may no longer have the box's
    // exact colour.
    EXPECT_FALSE(Near(Screenshot("label-gone")->Pixel(inBox), box, 0));
  }
}

TEST_F(EnvelopeViewXvfbTest, ADragIsOneUndoStepAndStopsAfterTheNeighbour) {
  // The target time 10 lies beyond the neighbour at 20, so the point must stop at 21, the first
  // free position after it.
  DragOnScreen(At(40, 0.5f), At(10, 0.8f));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpGraph->IsDragging(); }));
  EXPECT_EQ(mEnvelope.PointCount(), 2);
  EXPECT_EQ(mEnvelope.Point(1).mTime, 21);
  Screenshot("dragged");
  // The drag is made of several pointer moves but must undo as a whole. The count also reverts it,
  // which the next check relies on.
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(PointsOf(mEnvelope), "20:0.5 40:0.5");
}

TEST_F(EnvelopeViewXvfbTest, MouseGesturesEditAsOneStepEach) {
  struct TEmptied {
    int mCount = 0;
    static void Hook(void* context, TEnvelope*, TEnvelopeView*) {
      ++static_cast<TEmptied*>(context)->mCount;
    }
  } emptied;
  mpView->Callbacks().mEnvelopeEmptied = &TEmptied::Hook;
  mpView->Callbacks().mpEnvelopeEmptiedContext = &emptied;
  // a line tool click presses and releases at `mTo`
  enum TGesture { kDrag, kShiftDrag, kRightDrag, kDoubleClick, kShiftDoubleClick, kLineToolClick };
  // One row gives the starting state, one gesture and what must be left. Fields with defaults
  // stand last so that most rows can omit them. Ranges end before their second number: 28 and 36
  // select the points at 30 and 32, which then move together by 17 until 32 reaches 49, just
  // before the outside point at 50.
  struct TCase {
    const char* mName;
    std::vector<TEnvelopePoint> mPoints;
    // With 0 the values are not snapped. A quantum of 0.25 turns a drag to 0.7 into 0.75, while
    // with 0.01 ten pixels up give ten half steps, from 0.5 to 0.55.
    float mQuantum;
    bool mBipolar;
    int mRangeFrom;  // -1: no range
    int mRangeTo;
    TGesture mGesture;
    TEnvelopePoint mFrom;
    TEnvelopePoint mTo;
    // "time:value" each, or the times alone where the pointer's pixel
    // leaves the value a rounding off
    const char* mPointsAfter;
    int mSteps;  // -1: not counted
    int mEmptied;
    int mRangeStart;  // -1: not checked
    int mRangeEnd;
    int mPixelsUp = 0;  // the pointer's way up past `mTo`
    // Positions are kept to multiples of this. With 4 and a neighbour at 20, the first free
    // position 21 rounds up to 24.
    int mTimeQuantum = 1;
    bool mVolume = false;  // values shown in dB
  };
  // The first presses lie apart, so that no two make a double click.
  const TCase cases[] = {
      {"shift sweeps past the neighbour", {{20, 0.5f}, {40, 0.5f}}, 0.0f, false, -1, -1,
       kShiftDrag, {40, 0.5f}, {10, 0.5f}, "10", 1, 0, -1, -1},
      {"a coarse quantum takes the plain value", {{45, 0.5f}}, 0.25f, false, -1, -1, kDrag,
       {45, 0.5f}, {45, 0.7f}, "45:0.75", 1, 0, -1, -1},
      {"a fine quantum moves half a step a pixel", {{55, 0.5f}}, 0.01f, false, -1, -1, kDrag,
       {55, 0.5f}, {55, 0.5f}, "55:0.55", 1, 0, -1, -1, 10},
      {"the stop after the neighbour rounds up to the time quantum", {{20, 0.5f}, {40, 0.5f}},
       0.0f, false, -1, -1, kDrag, {40, 0.5f}, {10, 0.5f}, "20 24", 1, 0, -1, -1, 0, 4},
      {"bipolar snaps to the centre", {{50, 0.8f}}, 0.0f, true, -1, -1, kDrag, {50, 0.8f},
       {50, 0.5f}, "50:0.5", 1, 0, -1, -1},
      {"a selected block stops at outside points", {{10, 0.5f}, {30, 0.5f}, {32, 0.5f}, {50, 0.5f}},
       0.0f, false, 28, 36, kDrag, {30, 0.5f}, {70, 0.5f}, "10 47 49 50", 1, 0, 45, 53},
      {"a selected block keeps to the time quantum", {{20, 0.5f}, {24, 0.5f}}, 0.0f, false, 18,
       26, kDrag, {20, 0.5f}, {40, 0.5f}, "40 44", 1, 0, -1, -1, 0, 4},
      {"a selected block stops at the end", {{90, 0.5f}, {95, 0.5f}}, 0.0f, false, 85, 99, kDrag,
       {95, 0.5f}, {120, 0.5f}, "94 99", 1, 0, -1, -1},
      {"a selected block stops at the start", {{5, 0.5f}, {8, 0.5f}}, 0.0f, false, 3, 10, kDrag,
       {5, 0.5f}, {-20, 0.5f}, "0 3", 1, 0, -1, -1},
      {"a volume converter snaps to 0 dB within a pixel", {{45, 0.8f}}, 0.0f, false, -1, -1,
       kDrag, {45, 0.8f}, {45, 0.5f}, "45:0.5", 1, 0, -1, -1, 1, 1, true},
      {"and not beyond", {{35, 0.8f}}, 0.0f, false, -1, -1, kDrag, {35, 0.8f}, {35, 0.5f},
       "35:0.514793", 1, 0, -1, -1, 3, 1, true},
      {"the line tool snaps to the centre within 4 pixels", {}, 0.0f, true, -1, -1,
       kLineToolClick, {50, 0.5f}, {50, 0.5f}, "50:0.5", -1, 0, -1, -1, 3},
      {"and not beyond", {}, 0.0f, true, -1, -1, kLineToolClick, {30, 0.5f}, {30, 0.5f},
       "30:0.532544", -1, 0, -1, -1, 6},
      {"a right drag opens no menu", {{40, 0.5f}}, 0.0f, false, -1, -1, kRightDrag, {60, 0.3f},
       {70, 0.3f}, "40:0.5", 0, 0, -1, -1},
      {"a press on empty space starts a range", {{40, 0.5f}}, 0.0f, false, -1, -1, kDrag,
       {65, 0.3f}, {75, 0.3f}, "40:0.5", -1, 0, 65, 75},
      {"a double click deletes", {{40, 0.5f}, {60, 0.5f}}, 0.0f, false, -1, -1, kDoubleClick,
       {40, 0.5f}, {40, 0.5f}, "60:0.5", 1, 0, -1, -1},
      {"the last point's double click empties", {{60, 0.5f}}, 0.0f, false, -1, -1, kDoubleClick,
       {60, 0.5f}, {60, 0.5f}, "", 1, 1, -1, -1},
      {"shift with a double click selects all", {{60, 0.5f}}, 0.0f, false, -1, -1,
       kShiftDoubleClick, {60, 0.5f}, {60, 0.5f}, "60:0.5", -1, 0, 0, 99},
  };
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  // All cases share one view and envelope, so each sets every property it depends on, including
  // those it leaves at their defaults. Otherwise a quantum, converter or polarity would carry over
  // from the row before.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mEnvelope.SetValueQuantum(c.mQuantum);
    mEnvelope.SetTimeQuantum(c.mTimeQuantum);
    mpView->SetValueConverters(
        nullptr,
        c.mVolume ? TPtr<TValueConverter<float>>(new TVolumeValueConverter(0.0f, 2.0f)) : nullptr,
        TRange<float>{0.0f, 1.0f}, nullptr, TRange<float>{0.0f, 1.0f});
    mEnvelope.PolarityObservable().SetEnumValue(c.mBipolar ? TEnvelope::kBipolar
                                                           : TEnvelope::kUnipolar);
    Given(mEnvelope, 100, c.mPoints);
    mEnvelope.Selection().Clear();
    if (c.mRangeFrom != -1) mEnvelope.Selection().SetRange(c.mRangeFrom, c.mRangeTo);
    Pump();
    // After the setup and before the gesture, so that `UndoSteps` sees only what the gesture did.
    mpDocument->ClearUndoHistory();
    emptied.mCount = 0;
    const TPoint from = At(c.mFrom.mTime, c.mFrom.mValue);
    TPoint to = At(c.mTo.mTime, c.mTo.mValue);
    // Pixels grow downwards, so taking some off moves the pointer up.
    to.mY -= c.mPixelsUp;
    const int shift = KeyCodeOfSymbol(XK_Shift_L);
    switch (c.mGesture) {
      case kDrag: DragOnScreen(from, to); break;
      case kShiftDrag: DragOnScreen(from, to, XK_Shift_L); break;
      case kRightDrag:
        MoveTo(from);
        Pump();
        Button(3, true);
        Pump();
        MoveTo(to);
        Pump();
        Button(3, false);
        Pump();
        // An absent menu cannot be waited for, so a second round gives one that opens late the
        // chance to show up before the check.
        Pump();
        EXPECT_TRUE(MeterTest::OpenMenusOf(*mpWindow).empty());
        break;
      case kDoubleClick:
      case kShiftDoubleClick:
        // Here Shift is down before the first press, unlike in `DragOnScreen`, because it has to
        // change what the clicks themselves mean.
        if (c.mGesture == kShiftDoubleClick) Key(shift, true);
        DoubleClick(from);
        if (c.mGesture == kShiftDoubleClick) Key(shift, false);
        Pump();
        break;
      case kLineToolClick:
        // This gesture uses only the target and leaves `mFrom` alone; the tool is switched off
        // again at the end of the case.
        mpView->SetLineToolEnabled(true);
        Click(to);
        Pump();
        break;
    }
    ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpGraph->IsDragging(); }));
    // An expectation without a colon, such as "20 24", is compared with the times alone. The empty
    // string has no colon either but means no points at all, so it goes through the full
    // comparison.
    const bool timesOnly = std::string(c.mPointsAfter).find(':') == std::string::npos &&
                           c.mPointsAfter[0] != 0;
    EXPECT_EQ(timesOnly ? TimesOf(mEnvelope) : PointsOf(mEnvelope), c.mPointsAfter);
    EXPECT_EQ(emptied.mCount, c.mEmptied);
    if (c.mRangeStart != -1) {
      EXPECT_EQ(mEnvelope.Selection().RangeStart(), c.mRangeStart);
      EXPECT_EQ(mEnvelope.Selection().RangeEnd(), c.mRangeEnd);
    }
    // Stands after the checks of points, callback and range, because counting the steps undoes the
    // edit.
    if (c.mSteps != -1) EXPECT_EQ(UndoSteps(), c.mSteps);
    // Drops what the line tool remembers of its last click, so that the next case does not
    // continue from it.
    mpView->ClearLineState();
    mpView->SetLineToolEnabled(false);
  }
  mEnvelope.SetValueQuantum(0.0f);
  mEnvelope.SetTimeQuantum(1);
  mEnvelope.PolarityObservable().SetEnumValue(TEnvelope::kUnipolar);
}

TEST_F(EnvelopeViewXvfbTest, ControlMovesTheValueFinelyAndPutsThePointerBack) {
  const TPoint from = At(40, 0.5f);
  MoveTo(from);
  Pump();
  Button(1, true);
  Pump();
  const int control = KeyCodeOfSymbol(XK_Control_L);
  // Control goes down during the drag, so the point is already held when the fine movement begins.
  Key(control, true);
  Pump();
  // The user moves the mouse from where the pointer was put back: 2
  // pixels up a step, and sideways, which must not move the time.
  for (int step = 1; step <= 5; ++step) {
    // Worked out anew each time, as the pointer returns to the point after every move and the next
    // move has to start from there.
    const TPoint point = At(40, mEnvelope.PointAt(40).mValue);
    MoveTo(point.mX + 8, point.mY - 2);
    Pump();
    // the pointer went back onto the point
    const TPoint pointer = TCursor::Instance()->MousePosition();
    const TPoint now = At(40, mEnvelope.PointAt(40).mValue);
    EXPECT_EQ(pointer, (TPoint{mOrigin.mX + now.mX, mOrigin.mY + now.mY})) << step;
  }
  // the dragged point's value in its label
  Screenshot("value-label");
  // The button comes up before Control, so the drag ends while fine movement is still on.
  Button(1, false);
  Pump();
  Key(control, false);
  Pump();
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpGraph->IsDragging(); }));
  ASSERT_EQ(mEnvelope.PointCount(), 2);
  EXPECT_EQ(mEnvelope.Point(1).mTime, 40);
  // Five moves of 2 pixels are 10 pixels, each worth 1/1024, which gives 0.509765625. The 8 pixels
  // sideways in each move leave the time at 40.
  EXPECT_FLOAT_EQ(mEnvelope.Point(1).mValue, 0.5f + 10.0f / 1024.0f);
  EXPECT_EQ(UndoSteps(), 1);
}

TEST_F(EnvelopeViewXvfbTest, KeysRunTheCommandsOfTheFocusedView) {
  // A key with a held modifier; kDown or kUp of a key alone holds it
  // across the next steps.
  enum TPress { kStroke, kDown, kUp };
  // One key event or stroke. `mHeld` is a modifier for that stroke alone, whereas a key sent with
  // `kDown` stays down over the following steps until a step with `kUp`.
  struct TStep {
    unsigned long mKeysym;
    unsigned long mHeld = 0;
    TPress mPress = kStroke;
  };
  // A range given here ends before its second number: 4 and 9 cover 4 to 8, so moving on collapses
  // to 8 and moving back to 4. Cutting 2 and 6 removes four positions, which brings the point at 8
  // to 4.
  struct TCase {
    const char* mName;
    int mLength;
    std::vector<TEnvelopePoint> mPoints;
    bool mLinear;
    int mCursor;  // -1: no selection
    int mRange;   // -1: the cursor alone
    // The slot holds the range 0 .. 3 of an envelope with a point at 1.
    bool mClipboard;
    std::vector<TStep> mSteps;
    const char* mPointsAfter;
    // The selection expected afterwards. A cursor alone has the same start and end, as in 6 and 6
    // after one step from 5.
    int mRangeStart;
    int mRangeEnd;
  };
  const TCase cases[] = {
      {"next line", 100, {{20, 0.5f}, {40, 0.5f}}, false, 5, -1, false, {{XK_Right}},
       "20:0.5 40:0.5", 6, 6},
      {"create", 100, {{20, 0.5f}, {40, 0.5f}}, false, 30, -1, false, {{XK_Return}},
       "20:0.5 30:1 40:0.5", 30, 30},
      {"create follows the play mode", 100, {{20, 0.2f}, {40, 0.6f}}, true, 30, -1, false,
       {{XK_Return}}, "20:0.2 30:0.4 40:0.6", 30, 30},
      {"delete", 100, {{20, 0.5f}, {40, 0.5f}}, false, 20, -1, false, {{XK_Return}}, "40:0.5",
       20, 20},
      {"shift up", 100, {{20, 0.5f}, {40, 0.5f}}, false, 40, -1, false, {{XK_Up}},
       "20:0.5 40:0.515625", 40, 40},
      {"shift up stops at 1", 100, {{40, 0.99f}}, false, 40, -1, false, {{XK_Up}},
       "40:1", 40, 40},
      {"next line collapses a range onto its last position", 100, {}, false, 4, 9, false,
       {{XK_Right}}, "", 8, 8},
      {"previous line collapses it onto its first", 100, {}, false, 4, 9, false, {{XK_Left}}, "",
       4, 4},
      {"shift anchors, then extends", 100, {}, false, 10, -1, false,
       {{XK_Shift_L, 0, kDown}, {XK_Right}, {XK_Right}, {XK_Shift_L, 0, kUp}}, "", 10, 12},
      {"Shift Control Right selects to the end", 100, {}, false, 10, -1, false,
       {{XK_Shift_L, 0, kDown}, {XK_Right, XK_Control_L}, {XK_Shift_L, 0, kUp}}, "", 10, 99},
      {"Shift Control Left selects to the start", 100, {}, false, 10, -1, false,
       {{XK_Shift_L, 0, kDown}, {XK_Left, XK_Control_L}, {XK_Shift_L, 0, kUp}}, "", 0, 10},
      {"begin and end selection", 100, {}, false, 3, -1, false,
       {{XK_b, XK_Control_L}, {XK_Right}, {XK_Right}, {XK_e, XK_Control_L}}, "", 3, 5},
      {"begin selection at 0 sets no anchor", 100, {}, false, 0, -1, false,
       {{XK_b, XK_Control_L}, {XK_Right}, {XK_Right}, {XK_e, XK_Control_L}}, "", 2, 2},
      {"cut time closes the gap", 16, {{1, 0.5f}, {3, 0.5f}, {8, 0.5f}}, false, 2, 6, false,
       {{XK_k, XK_Control_L}}, "1:0.5 4:0.5", 2, 2},
      {"paste continuously repeats the copy", 24, {{0, 0.5f}, {2, 1.0f}}, false, 0, 6, false,
       {{XK_c, XK_Control_L}, {XK_p, XK_Control_L}},
       "0:0.5 2:1 6:0.5 8:1 12:0.5 14:1 18:0.5 20:1", 0, 23},
      {"paste with an empty slot does nothing", 16, {{5, 0.5f}}, false, 2, -1, false,
       {{XK_v, XK_Control_L}}, "5:0.5", 2, 2},
      {"paste without a cursor pastes at 0", 16, {{5, 0.5f}}, false, -1, -1, true,
       {{XK_v, XK_Control_L}}, "1:0.25 5:0.5", 0, 3},
  };
  // a click gives the view the focus
  Click(At(70, 0.2f));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || HasKeyboardFocus(mpView.Get()); }));
  // Stands outside the document and the view, so that filling the clipboard from it does not touch
  // the envelope under test.
  TEnvelope source;
  source.PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
  Given(source, 16, {{1, 0.25f}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mEnvelope.PlayModeObservable().SetEnumValue(c.mLinear ? TEnvelope::kLinear
                                                          : TEnvelope::kPoints);
    Given(mEnvelope, c.mLength, c.mPoints);
    // no anchor left from the case before
    mEnvelope.Selection().SetAnchor(-1);
    if (c.mCursor == -1) {
      mEnvelope.Selection().Clear();
    } else if (c.mRange == -1) {
      mEnvelope.Selection().SetCursorAndRange(c.mCursor);
    } else {
      mEnvelope.Selection().SetRange(c.mCursor, c.mRange);
    }
    // Emptied for every case, because the case that copies and pastes leaves its content behind
    // and the one straight after it expects an empty slot.
    TClipboard::SetContent(EnvelopeSelectionSlot(), TByteArray());
    if (c.mClipboard) {
      // Three positions with a point at 1, so pasting at 0 must add a point at 1 and select 0 to
      // 3.
      source.Selection().SetRange(0, 3);
      ASSERT_TRUE(source.CopySelectionToClipboard());
    }
    for (const TStep& step : c.mSteps) {
      if (step.mPress == kStroke) {
        Stroke(step.mKeysym, step.mHeld);
      } else {
        // Nothing releases a held key at the end of a case, so a row with a `kDown` step needs a
        // matching `kUp`, or the modifier would act on the rows after it.
        Key(KeyCodeOfSymbol(step.mKeysym), step.mPress == kDown);
      }
      Pump();
    }
    EXPECT_EQ(PointsOf(mEnvelope), c.mPointsAfter);
    EXPECT_EQ(mEnvelope.Selection().RangeStart(), c.mRangeStart);
    EXPECT_EQ(mEnvelope.Selection().RangeEnd(), c.mRangeEnd);
  }
  Screenshot("keys");
}

TEST_F(EnvelopeViewXvfbTest, TheLockedBarScrollsByEnvelopesAndZooms) {
  // The entries hold plain pointers, so this list is what keeps the three envelopes alive during
  // the test.
  TList<TPtr<TEnvelope>> owned;
  TList<TEnvelopeView::TEntry> entries;
  const char16_t* names[] = {u"Attack", u"Hold", u"Release"};
  for (int i = 0; i < 3; ++i) {
    owned.Append(TPtr<TEnvelope>(new TEnvelope()));
    TEnvelope& envelope = *owned[i];
    envelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
    Given(envelope, 32, {{0, 0.2f + 0.3f * i}, {16, 0.9f - 0.3f * i}, {31, 0.5f}});
    entries.Append(TEnvelopeView::TEntry{&envelope, TString(names[i])});
  }
  mpView->SetEnvelopes(entries);
  mpView->SetZoomLevel(TEnvelopeView::kZoom1);
  Pump();
  TMultipleEnvelopeScrollableContentView& content = *mpView->Content();
  TScrollBarBase& bar = *mpView->Scroller()->HorizontalBar();
  // Read again at each use, since every drag and zoom changes where the thumb starts and how long
  // it is.
  const auto thumb = [&] { return bar.ThumbTrack()->Geometry(); };
  const int32_t barY = bar.AbsoluteRect().mY + TScrollerView::kBarThickness / 2;
  // The track stands for all three envelopes, so a third of it is the way the thumb takes for one
  // row.
  const int32_t envelopeWidth = thumb().mTrackLength / 3;

  // the thumb's middle dragged one envelope on shows the second row
  const TThumbGeometry before = thumb();
  // Pressing in the middle keeps clear of the end caps, which would change the zoom instead of
  // scrolling.
  const int32_t middle = before.mStart + before.mLength / 2;
  DragOnScreen(TPoint{middle, barY}, TPoint{middle + envelopeWidth, barY});
  // The position counts envelopes, and a locked bar stops on whole ones, hence exactly 1.0.
  EXPECT_DOUBLE_EQ(content.Position(), 1.0);
  EXPECT_EQ(content.ScrollOffset().mX, content.Row(1)->Position().mX);
  Screenshot("locked-second-row");

  // its end cap pulled one envelope wider: two rows
  const TThumbGeometry scrolled = thumb();
  // Three pixels inside the thumb's end lies on its cap.
  const int32_t end = scrolled.mStart + scrolled.mLength - 3;
  DragOnScreen(TPoint{end, barY}, TPoint{end + envelopeWidth, barY});
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom2);
  Screenshot("locked-two-rows");

  // a double click on the thumb goes to the selected row, then shows all;
  // pressed away from the cap's press, which would count as the first click
  const auto doubleClickThumb = [&] {
    const TThumbGeometry now = thumb();
    DoubleClick(TPoint{now.mStart + now.mLength / 3, barY});
  };
  doubleClickThumb();
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom1);
  // The bar had been scrolled to the second row, but the selected row is still the first, so the
  // view returns to position 0.
  EXPECT_DOUBLE_EQ(content.Position(), 0.0);
  doubleClickThumb();
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoomFull);
  Screenshot("locked-all");
}

TEST_F(EnvelopeViewXvfbTest, UnfocusedAKeyActsOnTheViewUnderThePointer) {
  // two views side by side, neither focused
  mpView->SetSize(300, 200);
  TPtr<TEnvelope> rightOwned(new TEnvelope());
  TEnvelope& rightEnvelope = *rightOwned;
  Given(rightEnvelope, 100, {});
  TPtr<TEnvelopeView> right(new TEnvelopeView(false));
  right->SetPosition(300, 0);
  right->SetSize(300, 200);
  mpFrame->AddChild(right);
  right->SetEnvelope(&rightEnvelope, TString(u"Right"));
  // Without a focused envelope view a key reaches the window's own
  // bindings, as the owner's table will bind the command there too.
  auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  const TString category(u"Window");
  // A category of the frame's scope rather than the view's, so that the key is found with no
  // envelope view focused.
  bindings->AddCategory(category, mpFrame->KeyBindingScope());
  bindings->AddBindingVA(category, TString(u"Cursor"), TString(u"Move to Next Line"),
                         AutomationKeyHandler(kMoveToNextLine),
                         TKeyboardKey(kKeyCodeDown, 0), true);
  Pump();
  // The cases below depend on this: a focused view would take the key itself wherever the pointer
  // was.
  ASSERT_FALSE(HasKeyboardFocus(mpView.Get()));
  ASSERT_FALSE(HasKeyboardFocus(right.Get()));
  mEnvelope.Selection().SetCursorAndRange(5);
  rightEnvelope.Selection().SetCursorAndRange(50);
  // The expected cursors add up from row to row, so the order matters: the right one goes from 50
  // to 51, then the left one from 5 to 6, and the last row changes neither. Its pointer at y 210
  // is below both views, which are 200 high, but still in the window.
  struct TCase {
    const char* mName;
    TPoint mPointer;
    int mLeftCursor;
    int mRightCursor;
  };
  const TCase cases[] = {
      {"over the right", TPoint{450, 100}, 5, 51},
      {"over the left", TPoint{150, 100}, 6, 51},
      {"over neither", TPoint{300, 210}, 6, 51},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    MoveTo(c.mPointer);
    Pump();
    Stroke(XK_Down);
    Pump();
    EXPECT_EQ(mEnvelope.Selection().CursorPos(), c.mLeftCursor);
    EXPECT_EQ(rightEnvelope.Selection().CursorPos(), c.mRightCursor);
  }
  // focused, the left view takes the key wherever the pointer is
  Click(TPoint{150, 150});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || HasKeyboardFocus(mpView.Get()); }));
  // Set back to 5, as the cases above and the click have moved the left cursor.
  mEnvelope.Selection().SetCursorAndRange(5);
  MoveTo(TPoint{450, 100});
  Pump();
  Stroke(XK_Right);
  Pump();
  EXPECT_EQ(mEnvelope.Selection().CursorPos(), 6);
  EXPECT_EQ(rightEnvelope.Selection().CursorPos(), 51);
  // Makes the frame let go of the view while the envelope it shows still exists; both are locals
  // of this test.
  mpFrame->RemoveChild(right.Get());
}

// An entry of a real menu running an "Automation" handler acts on the view
// the pointer was over, not on the focused one.
TEST_F(EnvelopeViewXvfbTest, AMenuEntryActsOnTheViewUnderThePointer) {
  mpView->SetSize(300, 200);
  TPtr<TEnvelope> rightOwned(new TEnvelope());
  TEnvelope& rightEnvelope = *rightOwned;
  Given(rightEnvelope, 100, {});
  TPtr<TEnvelopeView> right(new TEnvelopeView(false));
  right->SetPosition(300, 0);
  right->SetSize(300, 200);
  mpFrame->AddChild(right);
  right->SetEnvelope(&rightEnvelope, TString(u"Right"));
  Click(TPoint{150, 150});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || HasKeyboardFocus(mpView.Get()); }));
  mEnvelope.Selection().SetCursorAndRange(5);
  rightEnvelope.Selection().SetCursorAndRange(50);
  // The pointer is put over the right view before the menu opens, while the focus stays on the
  // left one. That sets apart the two views the handler could choose.
  MoveTo(TPoint{450, 100});
  Pump();
  const TPtr<TMenuEntry> entry =
      TMenuEntry::ConstructWithThirdHandler(AutomationKeyHandler(kMoveToNextLine));
  entry->SetCaption(TString(u"Next Line"));
  TMenuEntry::TEntries entries;
  entries.Append(entry);
  const TPtr<TContextMenu> menu(
      new TContextMenu(right.Get(), TString(), entries, TPoint{450, 100}, false));
  // The entry can only be clicked once the menu has a window and that window can be seen.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || (menu->HasHandle() && menu->IsVisible()); }));
  ASSERT_TRUE(WaitViewable(HandleOf(menu.Get())));
  ASSERT_TRUE(ClickMenuEntry(*menu->RootLevel(), u"Next Line"));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || rightEnvelope.Selection().CursorPos() == 51; }));
  // The focused view must not have moved, even though it would have taken the same command from a
  // key.
  EXPECT_EQ(mEnvelope.Selection().CursorPos(), 5);
  // The menu was opened for the right view, so it has to be gone before that view leaves the
  // frame.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !menu->HasHandle(); }));
  mpFrame->RemoveChild(right.Get());
}

TEST_F(EnvelopeViewXvfbTest, TheContextMenuTurnsOnTheDrawTool) {
  // Empty space, away from the points at 20 and 40.
  const TPoint at = At(70, 0.3f);
  MoveTo(at);
  Pump();
  Button(3, true);
  Pump();
  // Released where it was pressed; with a move in between, the right button opens no menu.
  Button(3, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || MeterTest::OpenMenusOf(*mpWindow).size() == 1; }));
  TContextMenu* menu = MeterTest::OpenMenusOf(*mpWindow)[0];
  ASSERT_TRUE(WaitViewable(HandleOf(menu)));
  ViewsXvfbTest::WindowScreenshot(*menu, "envelope-x11-context-menu");
  ASSERT_TRUE(ClickMenuEntry(*menu->RootLevel(), u"Draw Tool"));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpView->IsDrawToolEnabled(); }));
  // The menu must be closed before the stroke, so that the press reaches the graph and not the
  // menu.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || MeterTest::OpenMenusOf(*mpWindow).empty(); }));
  // a stroke of the draw tool is one undo step
  mpDocument->ClearUndoHistory();
  DragOnScreen(At(60, 0.2f), At(80, 0.9f));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpGraph->IsDragging(); }));
  // The two old points alone would not do: the stroke has to leave at least three more along its
  // way.
  EXPECT_GT(mEnvelope.PointCount(), 4);
  Screenshot("draw-stroke");
  // All the points drawn must go in a single undo, which leaves the two original ones for the last
  // check.
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(PointsOf(mEnvelope), "20:0.5 40:0.5");
}

}  // namespace

}  // namespace velmora
