/*
 * Checks a draggable box inside a container: the thickness of its edge handles, which handle a
 * point hits, what a drag reports, and how cursor, caption and fill follow its state. A left press
 * on a handle captures the mouse, moves past a small threshold are reported to the container, and
 * the release ends the drag. The container here only logs, so the box stays put and one case after
 * another can press the same points. It fills the window from (0, 0), so box positions are window
 * coordinates too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/widgets/DragBoxView.h"
#include "gui/widgets/PointingWidgetsTestSupport.h"

namespace velmora {

namespace {

using PointingWidgetsTest::PointingFixture;
using SkinRig::MakeTextSurface;
using SkinRig::TTextSurface;

// Notes each drag report as "begin <handle>", "move <handle> x,y", "end".
class TLoggingContainer : public TDragBoxParentContainerView {
 public:
  // The answer is the same for the whole container, whatever the point; the cursor test switches
  // it.
  bool OnlyCurrentBoxShowsHandleCursors(const TPoint&) override { return mOnlyCurrent; }
  void OnBoxDragBegins(TDragBoxView*, TDragBoxHandle handle) override {
    mLog.push_back("begin " + std::to_string(handle));
  }
  void OnBoxDragMoves(TDragBoxView*, TDragBoxHandle handle, int32_t x, int32_t y) override {
    mLog.push_back("move " + std::to_string(handle) + " " + std::to_string(x) + "," +
                   std::to_string(y));
  }
  void OnBoxDragEnds(TDragBoxView*) override { mLog.push_back("end"); }
  std::vector<std::string> Take() {
    std::vector<std::string> log;
    // The swap leaves the log empty, so the next case sees only its own reports.
    log.swap(mLog);
    return log;
  }

  bool mOnlyCurrent = false;
  std::vector<std::string> mLog;
};

// A container over the whole window with a box of 40 x 30 at (20, 20):
// its inner rectangle is (21, 21) 38 x 28 and its edge handles are 8
// thick.
class DragBoxViewTest : public PointingFixture {
 protected:
  DragBoxViewTest() {
    mpContainer = Place(TPtr<TLoggingContainer>(new TLoggingContainer()), TRect{0, 0, 240, 140});
    // The new box is given the container and becomes its child, so the container has to exist
    // first.
    mpBox = Box(TRect{20, 20, 40, 30});
  }
  TPtr<TDragBoxView> Box(const TRect& rect) {
    const TPtr<TDragBoxView> box(new TDragBoxView(mpContainer.Get()));
    box->SetPosition(rect.mX, rect.mY);
    box->SetSize(rect.mWidth, rect.mHeight);
    mpContainer->AddChild(box);
    return box;
  }

  TPtr<TLoggingContainer> mpContainer;
  TPtr<TDragBoxView> mpBox;
};

TEST_F(DragBoxViewTest, HandleSizesFollowTheInnerRectangle) {
  struct TCase {
    int32_t mWidth, mHeight;
    std::vector<TDragBoxHandle> mHandles;
    bool mPhraseMargins;
    TSurfaceSize mSizes;
  };
  const std::vector<TDragBoxHandle> every{kDragBoxBody, kDragBoxLeftEdge, kDragBoxRightEdge,
                                          kDragBoxTopEdge, kDragBoxBottomEdge};
  // The rows fit one rule: a thickness is a third of the inner side, rounded, but at most 8 and at
  // most the other inner side less 4. A box of 11 x 30 is 9 x 28 inside, so it gets 9 / 3 = 3
  // across and 9 - 4 = 5 down. A direction in which no edge is offered gives 0, so the body alone
  // gives 0 twice.
  const TCase cases[] = {
      {20, 30, every, false, {6, 8}},
      {11, 30, every, false, {3, 5}},
      {30, 8, every, false, {2, 2}},
      {40, 20, every, false, {8, 6}},
      {14, 14, every, false, {4, 4}},
      {9, 9, every, false, {2, 2}},
      {20, 30, {kDragBoxBody}, false, {0, 0}},
      {20, 30, {kDragBoxLeftEdge}, false, {6, 0}},
      {20, 30, {kDragBoxBottomEdge}, false, {0, 8}},
      // The phrase map's margins leave 11 of 12 pixels wide, 26 of 30 high.
      {12, 30, every, true, {4, 7}},
      {12, 30, every, false, {3, 6}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mWidth) + "x" + std::to_string(c.mHeight));
    const TPtr<TDragBoxView> box = Box(TRect{100, 20, c.mWidth, c.mHeight});
    TList<TDragBoxHandle> handles;
    for (const TDragBoxHandle handle : c.mHandles) handles.Append(handle);
    box->SetHandles(handles);
    // The other margins change the result: 12 x 30 is then 11 x 26 inside, where 11 / 3 rounds up
    // to 4 and 11 - 4 gives 7, against 3 and 6 with the usual margins.
    if (c.mPhraseMargins) box->UsePhraseMapMargins();
    EXPECT_EQ(box->HandleSizes(), c.mSizes);
    // The cases put their boxes at the same place, so each is taken out before the next comes.
    mpContainer->RemoveChild(box.Get());
  }
}

TEST_F(DragBoxViewTest, TheInnerRectangleIsInsetByTheMargins) {
  // A margin of 1 on each side turns 40 x 30 into 38 x 28. The phrase map has 0 at the left, 1 at
  // the right and 2 at top and bottom, which gives 39 x 26 from (20, 22).
  EXPECT_EQ(mpBox->InnerRect(), (TRect{21, 21, 38, 28}));
  mpBox->UsePhraseMapMargins();
  EXPECT_EQ(mpBox->InnerRect(), (TRect{20, 22, 39, 26}));
}

TEST_F(DragBoxViewTest, EdgesAreHitBeforeTheBodyAndOverlapsDependOnThePlaceInTheParent) {
  // Narrow boxes whose zones overlap, at the parent's edge and further in.
  const TPtr<TDragBoxView> narrowAtLeft = Box(TRect{0, 60, 5, 30});
  const TPtr<TDragBoxView> narrowFurther = Box(TRect{50, 60, 5, 30});
  const TPtr<TDragBoxView> flatAtTop = Box(TRect{100, 0, 30, 5});
  const TPtr<TDragBoxView> flatFurther = Box(TRect{100, 100, 30, 5});
  struct TCase {
    const char* mName;
    // The case's own box, under the same name as the fixture's, so the loop has to reach it
    // through c.
    TDragBoxView* mpBox;
    TPoint mAt;
    TDragBoxHandle mHandle;
  };
  // The inner rectangle covers x 21..58 and y 21..48. The left zone runs to 21 + 8 = 29, its end
  // included, and the right one is hit from 59 - 8 = 51. The sides come before top and bottom, so
  // the corner at (22, 22) is the left edge. At x 20 and x 59 the point is in the margin and hits
  // nothing.
  const TCase cases[] = {
      {"left edge", mpBox.Get(), {21, 35}, kDragBoxLeftEdge},
      {"left edge's end", mpBox.Get(), {29, 35}, kDragBoxLeftEdge},
      {"body", mpBox.Get(), {30, 35}, kDragBoxBody},
      {"right edge", mpBox.Get(), {51, 35}, kDragBoxRightEdge},
      {"right edge's end", mpBox.Get(), {58, 35}, kDragBoxRightEdge},
      {"top edge", mpBox.Get(), {40, 21}, kDragBoxTopEdge},
      {"top edge's end", mpBox.Get(), {40, 29}, kDragBoxTopEdge},
      {"bottom edge", mpBox.Get(), {40, 41}, kDragBoxBottomEdge},
      {"a corner is a side", mpBox.Get(), {22, 22}, kDragBoxLeftEdge},
      {"the margin", mpBox.Get(), {20, 35}, kDragBoxNoHandle},
      {"right of the inner rectangle", mpBox.Get(), {59, 35}, kDragBoxNoHandle},
      {"narrow at x 0", narrowAtLeft.Get(), {2, 75}, kDragBoxRightEdge},
      {"narrow at x 0, left only", narrowAtLeft.Get(), {1, 75}, kDragBoxLeftEdge},
      {"narrow further in", narrowFurther.Get(), {52, 75}, kDragBoxLeftEdge},
      {"flat at y 0", flatAtTop.Get(), {110, 2}, kDragBoxBottomEdge},
      {"flat further down", flatFurther.Get(), {110, 102}, kDragBoxTopEdge},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    EXPECT_EQ(c.mpBox->HitHandle(c.mAt.mX, c.mAt.mY), c.mHandle);
  }
  // Kinds not offered are not hit.
  TList<TDragBoxHandle> bodyOnly;
  bodyOnly.Append(kDragBoxBody);
  mpBox->SetHandles(bodyOnly);
  // Without edges their ground falls to the body. The reverse does not hold: with the left edge
  // alone, the middle hits nothing.
  EXPECT_EQ(mpBox->HitHandle(21, 35), kDragBoxBody);
  TList<TDragBoxHandle> leftOnly;
  leftOnly.Append(kDragBoxLeftEdge);
  mpBox->SetHandles(leftOnly);
  EXPECT_EQ(mpBox->HitHandle(40, 35), kDragBoxNoHandle);
  EXPECT_TRUE(mpBox->HitsHandle(21, 35));
  // An inert box is hit nowhere; a hidden one answers no handle.
  mpBox->SetEditable(false);
  EXPECT_FALSE(mpBox->HitsHandle(21, 35));
  EXPECT_FALSE(mpBox->WantsMouseCapture(21, 35, kMouseFlagLeftHeld));
  // Editable again, so that the missing handle below is due to hiding alone.
  mpBox->SetEditable(true);
  mpBox->SetVisible(false);
  EXPECT_EQ(mpBox->HitHandle(21, 35), kDragBoxNoHandle);
}

TEST_F(DragBoxViewTest, DragsAreReportedOncePastTheThresholdAndAlwaysEnd) {
  struct TCase {
    const char* mName;
    TPoint mPress;
    std::vector<TPoint> mMoves;
    std::vector<std::string> mLog;
  };
  // The threshold counts per axis: 4 pixels both ways, from (40, 35) to (36, 31), begin nothing,
  // while 5 pixels to (45, 35) do. The move that crosses it reports only the begin, and
  // coordinates come with the next move. The number is the handle: 0 for the body, 1 for the left
  // edge, 4 for the bottom one. A press without a drag still reports an end, so a container must
  // cope with an end that had no begin.
  const TCase cases[] = {
      {"a click", {40, 35}, {}, {"end"}},
      {"a wobble", {40, 35}, {{42, 37}, {36, 31}}, {"end"}},
      {"the body moved",
       {40, 35},
       {{42, 36}, {45, 35}, {50, 40}, {60, 44}},
       {"begin 0", "move 0 50,40", "move 0 60,44", "end"}},
      {"the left edge", {22, 35}, {{16, 35}, {5, 35}}, {"begin 1", "move 1 5,35", "end"}},
      {"the bottom edge", {40, 47}, {{40, 60}, {40, 70}}, {"begin 4", "move 4 40,70", "end"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    ASSERT_TRUE(Press(c.mPress.mX, c.mPress.mY));
    ASSERT_TRUE(HoldsMouseCapture(mpBox.Get()));
    EXPECT_TRUE(mpBox->IsHighlighted());
    // A click has no moves and is released where it was pressed.
    TPoint last = c.mPress;
    for (const TPoint& move : c.mMoves) {
      DragTo(move.mX, move.mY);
      last = move;
    }
    Release(last.mX, last.mY);
    EXPECT_EQ(mpContainer->Take(), c.mLog);
  }
}

TEST_F(DragBoxViewTest, TheRightButtonIsLeftToTheContainerAndADeadContainerHearsNothing) {
  EXPECT_FALSE(mpBox->WantsMouseCapture(40, 35, kMouseFlagRightHeld));
  Mouse(40, 35, kMouseRightDown, kMouseFlagRightHeld);
  EXPECT_FALSE(HasMouseCapture());
  Mouse(40, 35, kMouseRightUp, 0);
  // The right button brings no report at all, not even the end that a left click gives.
  EXPECT_TRUE(mpContainer->Take().empty());

  TPtr<TLoggingContainer> doomed(new TLoggingContainer());
  const TPtr<TDragBoxView> orphan(new TDragBoxView(doomed.Get()));
  // The box outlives its container from here on. Press, drag and release have to run through with
  // nobody to report to, and the capture must still be given up.
  doomed.Reset();
  Place(orphan, TRect{150, 60, 40, 30});
  ASSERT_TRUE(Press(170, 75));
  EXPECT_TRUE(orphan->IsHighlighted());
  DragTo(190, 90);
  Release(190, 90);
  EXPECT_FALSE(HasMouseCapture());
}

TEST_F(DragBoxViewTest, HandlesShowTheirCursors) {
  struct TCase {
    const char* mName;
    TPoint mAt;
    TDragBoxSelection mState;
    bool mOnlyCurrent;
    bool mEditable;
    int32_t mCursor;
  };
  // Cursor 15 belongs to the body, 19 to the left and right edges, 18 to top and bottom, and -1
  // means that the box sets none. With mOnlyCurrent a selected box shows none while the current
  // one shows 15; without it even an unselected box shows its cursors. An inert box shows none
  // although it is current.
  const TCase cases[] = {
      {"body", {40, 35}, kDragBoxUnselected, false, true, 15},
      {"left", {22, 35}, kDragBoxUnselected, false, true, 19},
      {"right", {55, 35}, kDragBoxSelected, false, true, 19},
      {"top", {40, 22}, kDragBoxCurrent, false, true, 18},
      {"bottom", {40, 46}, kDragBoxCurrent, false, true, 18},
      {"margin", {20, 35}, kDragBoxCurrent, false, true, -1},
      {"only the current box's", {40, 35}, kDragBoxSelected, true, true, -1},
      {"the current box's", {40, 35}, kDragBoxCurrent, true, true, 15},
      {"inert", {40, 35}, kDragBoxCurrent, false, false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mpBox->SetSelectionState(c.mState);
    mpBox->SetEditable(c.mEditable);
    mpContainer->mOnlyCurrent = c.mOnlyCurrent;
    Mouse(c.mAt.mX, c.mAt.mY, kMouseMove, 0);
    EXPECT_EQ(mpBox->Cursor(), c.mCursor);
  }
  // While the left edge is held, the body shows its cursor too.
  mpBox->SetEditable(true);
  mpContainer->mOnlyCurrent = false;
  ASSERT_TRUE(Press(22, 35));
  DragTo(40, 35);
  // The pointer is over the body by now, but the held edge decides until the release; after that
  // the place under the pointer does.
  EXPECT_EQ(mpBox->Cursor(), 19);
  Release(40, 35);
  EXPECT_EQ(mpBox->Cursor(), 15);
}

TEST_F(DragBoxViewTest, TheCaptionTurnsInTallBoxesAndHidesInBoxesTooSmall) {
  struct TCase {
    int32_t mWidth, mHeight;
    bool mShowHandles;
    const char* mDrawn;  // "turned", "flat" or "none"
  };
  // Being taller than wide is not enough for a turned caption: 8 x 20 stays flat while 12 x 40
  // turns. With handles, 6 pixels either way leave no caption; hiding the handles brings it back
  // for 6 x 30.
  const TCase cases[] = {
      {20, 40, true, "turned"}, {20, 20, true, "flat"}, {12, 40, true, "turned"},
      {8, 20, true, "flat"},    {6, 30, true, "none"},  {30, 6, true, "none"},
      {6, 30, false, "turned"}, {40, 23, true, "flat"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mWidth) + "x" + std::to_string(c.mHeight));
    const TPtr<TDragBoxView> box = Box(TRect{100, 20, c.mWidth, c.mHeight});
    box->SetCaption(TString(u"Pad"));
    if (!c.mShowHandles) box->HideHandles();
    // A fresh surface for each case, drawn on by the box alone, so the recorded texts are this
    // box's.
    const TPtr<TTextSurface> surface = MakeTextSurface(240, 140);
    box->Draw(*surface);
    std::string drawn = "none";
    if (!surface->mTexts.empty()) {
      // Searching backwards from position 0 tests for the prefix only. An empty list of texts
      // means that no caption was drawn.
      drawn = surface->mTexts.front().rfind("turned", 0) == 0 ? "turned" : "flat";
    }
    EXPECT_EQ(drawn, c.mDrawn);
    mpContainer->RemoveChild(box.Get());
  }
}

TEST_F(DragBoxViewTest, FillsFollowTheStateAndThePhraseMapIsMoreOpaque) {
  // The fill's brightness over black at the box's centre.
  const auto fillAt = [&](TDragBoxView& box) {
    const TPtr<TTextSurface> surface = MakeTextSurface(240, 140);
    surface->Fill(TColor(0, 0, 0));
    box.DrawFill(*surface);
    // The three channels are summed, so a grey of 200 at opacity p over black gives about 3 * 200
    // * p.
    const TColor c = surface->Pixel(TPoint{40, 35});
    return c.mRed + c.mGreen + c.mBlue;
  };
  mpBox->SetFillColor(TColor(200, 200, 200));
  mpBox->SetSelectionState(kDragBoxCurrent);
  const int current = fillAt(*mpBox);
  mpBox->SetSelectionState(kDragBoxSelected);
  const int selected = fillAt(*mpBox);
  mpBox->SetSelectionState(kDragBoxUnselected);
  const int unselected = fillAt(*mpBox);
  EXPECT_GT(current, selected);
  EXPECT_GT(selected, unselected);
  // The sums to expect are 510 for the current box and 210 for the unselected one. The tolerance
  // of 6 allows 2 per channel for rounding.
  EXPECT_NEAR(current, 3 * 200 * 0.85, 6);
  EXPECT_NEAR(unselected, 3 * 200 * 0.35, 6);
  // An inert box is filled like an unselected one whatever its state.
  mpBox->SetSelectionState(kDragBoxCurrent);
  mpBox->SetEditable(false);
  EXPECT_EQ(fillAt(*mpBox), unselected);
  mpBox->SetEditable(true);
  // Back to unselected, so the phrase map's 0.65 is set against the 0.35 from above: about 390
  // instead of 210.
  mpBox->SetSelectionState(kDragBoxUnselected);
  mpBox->UsePhraseMapOpacities();
  EXPECT_NEAR(fillAt(*mpBox), 3 * 200 * 0.65, 6);
}

TEST_F(DragBoxViewTest, BoxesDrawInTheirThreeStates) {
  mpBox->SetCaption(TString(u"C-4"));
  mpBox->SetSelectionState(kDragBoxCurrent);
  const TPtr<TDragBoxView> selected = Box(TRect{70, 20, 40, 30});
  selected->SetCaption(TString(u"D#3"));
  selected->SetSelectionState(kDragBoxSelected);
  const TPtr<TDragBoxView> unselected = Box(TRect{120, 20, 40, 30});
  unselected->SetCaption(TString(u"G-2"));
  const TPtr<TDragBoxView> tall = Box(TRect{170, 10, 24, 90});
  tall->SetCaption(TString(u"Kick 01"));
  tall->SetSelectionState(kDragBoxCurrent);
  const TPtr<TDragBoxView> inert = Box(TRect{20, 70, 90, 30});
  inert->SetCaption(TString(u"Inert"));
  inert->SetEditable(false);
  TMemorySurface* surface = Screenshot("drag-boxes");
  // The pixels below are read from this surface, so the test stops here if there is none.
  ASSERT_NE(surface, nullptr);
  // The current box shows its left handle square in the handle colour;
  // the selected one shows none.
  const TColor handle =
      TSkinColors::Instance()->AutomationColor(TSkinColors::kAutomationPoint).Value();
  // Both points lie 2 pixels from the left and 15 from the top of their box, so the two boxes are
  // compared at the same spot.
  EXPECT_EQ(surface->Pixel(TPoint{22, 35}), handle);
  EXPECT_NE(surface->Pixel(TPoint{72, 35}), handle);
}

}  // namespace

}  // namespace velmora
