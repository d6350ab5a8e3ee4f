/*
 * Checks how row and column layouts divide their length among children, place them, and lay out
 * again when something changes. Children carry a length policy for each axis, fixed or between two
 * limits, and a layout pass turns these into positions and sizes that the tests compare as short
 * strings. Passes start when the layout gets a size, when children are added, shown or hidden, and
 * when alignment or spacing changes. Layouts that fit their content pass a change on to the
 * layouts around them. The last tests cover the background a layout draws and the drags it
 * accepts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/skins/Skin.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/DragContent.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/ViewTestSupport.h"

namespace velmora {

namespace {

using ViewsTest::TLog;
using ViewsTest::TViewsRig;

// A maximum of -1 means no upper limit, so such a child can take all the space that is left.
TPtr<TLengthPolicy> Dynamic(int32_t minimum, int32_t maximum) {
  return TPtr<TLengthPolicy>(new TDynamicLength(minimum, maximum));
}
TPtr<TLengthPolicy> Fixed(int32_t length) { return TPtr<TLengthPolicy>(new TFixedLength(length)); }

// A child of the layout with the two lengths.
TPtr<TView> AddChild(TView& layout, const TPtr<TLengthPolicy>& horizontal,
                     const TPtr<TLengthPolicy>& vertical) {
  // The lengths are set before the child joins, so a layout that already has a size places it
  // correctly straight away.
  TPtr<TView> child(new TView());
  child->SetLengths(horizontal, vertical);
  layout.AddChild(child);
  return child;
}

// Positions along and lengths along of a layout's children, as "x:width".
std::vector<std::string> AlongOf(const TDynamicLayoutView& layout) {
  // Along means x and width in a row, y and height in a column. Hidden children are listed too, so
  // an index here matches the order of adding.
  std::vector<std::string> placed;
  for (const TPtr<TView>& child : layout.Children()) {
    const bool row = layout.Orientation() == kLayoutRow;
    const int32_t position = row ? child->Position().mX : child->Position().mY;
    const int32_t length = row ? child->Width() : child->Height();
    placed.push_back(std::to_string(position) + ":" + std::to_string(length));
  }
  return placed;
}

class DynamicLayoutViewTest : public testing::Test {
 protected:
  TViewsRig mRig;
};

TEST_F(DynamicLayoutViewTest, FreeSpaceGoesToTheChildrenThatCanGrow) {
  struct TCase {
    const char* mWhat;
    TLayoutOrientation mOrientation;
    int32_t mLength;
    std::vector<std::pair<int32_t, int32_t>> mLimits;  // along
    std::vector<std::string> mExpected;
  };
  // Shares are rounded down and the fraction is carried on: 100 / 3 gives 33, 33 and then 34,
  // while 101 / 3 = 33.67 gives 33, 34, 34. In the column, the minima 30 + 10 leave 10 of the 50;
  // the second child can take only 2 of them, so the first gets 8 and ends at 38. Where the minima
  // don't fit, the children run past the end.
  const TCase cases[] = {
      {"the carried fraction lands on the last",
       kLayoutRow,
       100,
       {{0, -1}, {0, -1}, {0, -1}},
       {"0:33", "33:33", "66:34"}},
      {"two carried pixels",
       kLayoutRow,
       101,
       {{0, -1}, {0, -1}, {0, -1}},
       {"0:33", "33:34", "67:34"}},
      {"a bounded child stops at its maximum",
       kLayoutRow,
       100,
       {{10, 20}, {0, -1}},
       {"0:20", "20:80"}},
      {"minima first", kLayoutColumn, 50, {{30, -1}, {10, 12}}, {"0:38", "38:12"}},
      {"too little room keeps the minima", kLayoutRow, 20, {{15, -1}, {15, -1}}, {"0:15", "15:15"}},
      {"a maximum below the minimum keeps the minimum",
       kLayoutRow,
       100,
       {{30, 10}, {0, 5}},
       {"0:30", "30:5"}},
  };
  for (const TCase& c : cases) {
    TPtr<TDynamicLayoutView> layout(new TDynamicLayoutView(c.mOrientation));
    for (const auto& [minimum, maximum] : c.mLimits) {
      // The limits under test go along the axis. The other axis is open, so it can't influence the
      // result.
      if (c.mOrientation == kLayoutRow) {
        AddChild(*layout, Dynamic(minimum, maximum), Dynamic(0, -1));
      } else {
        AddChild(*layout, Dynamic(0, -1), Dynamic(minimum, maximum));
      }
    }
    if (c.mOrientation == kLayoutRow) {
      layout->SetSize(c.mLength, 30);
    } else {
      layout->SetSize(30, c.mLength);
    }
    EXPECT_EQ(AlongOf(*layout), c.mExpected) << c.mWhat;
  }
}

TEST_F(DynamicLayoutViewTest, AlignmentsPlaceTheChildrenAlongTheAxis) {
  struct TCase {
    // A plain number rather than the enumeration, so that a value it doesn't know, such as 9, can
    // be tried as well.
    int32_t mAlignment;
    int32_t mLength;
    int32_t mSpacing;
    std::vector<int32_t> mWidths;  // fixed
    std::vector<std::string> mExpected;
  };
  // End alignment: 100 - (10 + 5 + 20) = 65 is where the group starts. Alignment 2 runs backwards:
  // the first child sits at 90, the second at 90 - 5 - 20 = 65. Spreading three children of 10
  // leaves 70, two gaps of 35, so the middle one is at 45. With 5, the second child is at 33.3 +
  // 50 + 33.3 = 116.7, rounded to 117. With 6, the 90 is cut in thirds and each child is centred
  // on a cut.
  const TCase cases[] = {
      {0, 100, 5, {10, 20}, {"0:10", "15:20"}},
      {1, 100, 5, {10, 20}, {"65:10", "80:20"}},  // the last ends at the end
      {2, 100, 5, {10, 20}, {"90:10", "65:20"}},  // the first ends at the end
      {3, 100, 0, {10, 10}, {"0:10", "90:10"}},
      {3, 100, 0, {10}, {"45:10"}},  // one child: centred
      {3, 100, 0, {10, 10, 10}, {"0:10", "45:10", "90:10"}},
      {4, 100, 0, {10, 10}, {"40:10", "50:10"}},   // all at their maxima: centred group
      {5, 200, 0, {50, 50}, {"33:50", "117:50"}},  // gaps of 33.3 around
      {6, 90, 0, {10, 10}, {"25:10", "55:10"}},    // centres at 30 and 60
      {6, 90, 0, {10}, {"40:10"}},
      {9, 100, 5, {10, 20}, {"0:10", "15:20"}},  // unknown values pack at the start
  };
  for (const TCase& c : cases) {
    TPtr<TDynamicRowLayoutView> layout(new TDynamicRowLayoutView());
    layout->SetSpacing(c.mSpacing);
    layout->SetHorizontalAlignment(static_cast<TLayoutAlignment>(c.mAlignment));
    for (const int32_t width : c.mWidths) AddChild(*layout, Fixed(width), Fixed(10));
    layout->SetSize(c.mLength, 10);
    EXPECT_EQ(AlongOf(*layout), c.mExpected) << "alignment " << c.mAlignment;
  }
}

TEST_F(DynamicLayoutViewTest, MarginsSpacingAndCrossAlignmentShapeAColumn) {
  TPtr<TDynamicColumnLayoutView> layout(new TDynamicColumnLayoutView());
  // The order is left, right, top, bottom: children start at x 4 and y 3 and end at 94 and 93.
  layout->SetMargins(4, 6, 3, 7);  // inner: 90 by 90
  layout->SetSpacing(2);
  TPtr<TView> stretched = AddChild(*layout, Dynamic(0, -1), Fixed(10));
  TPtr<TView> bounded = AddChild(*layout, Dynamic(0, 40), Fixed(10));
  TPtr<TView> wide = AddChild(*layout, Dynamic(120, -1), Dynamic(0, -1));
  layout->SetSize(100, 100);

  // The last child takes what the fixed ones leave of the height: 90 - 10 - 10 - 2 * 2 = 66.
  // Across, each child fills the inner 90 as far as its limits allow.
  EXPECT_EQ(stretched->Size(), (TSurfaceSize{90, 10}));
  EXPECT_EQ(bounded->Size(), (TSurfaceSize{40, 10}));
  EXPECT_EQ(wide->Size(), (TSurfaceSize{120, 66}));  // raised to its minimum across
  EXPECT_EQ(AlongOf(*layout), (std::vector<std::string>{"3:10", "15:10", "27:66"}));

  struct TCase {
    TLayoutAlignment mCross;
    int32_t mBoundedX;
  };
  // For the 40 wide child, the end is 94 - 40 = 54 and the centre 4 + (90 - 40) / 2 = 29. Spread
  // acts like start across the axis.
  for (const TCase& c : {TCase{kLayoutAlignStart, 4}, TCase{kLayoutAlignEnd, 54},
                         TCase{kLayoutAlignCenter, 29}, TCase{kLayoutAlignSpread, 4}}) {
    layout->SetHorizontalAlignment(c.mCross);  // across in a column
    EXPECT_EQ(bounded->Position().mX, c.mBoundedX) << c.mCross;
  }
  layout->SetVerticalAlignment(kLayoutAlignEnd);
  EXPECT_EQ(AlongOf(*layout), (std::vector<std::string>{"3:10", "15:10", "27:66"}));  // full
  // Without the growing child there is free space for the end alignment to use: the second child
  // sits at 93 - 10 = 83. The hidden child's spacing is gone too.
  wide->SetVisible(false);
  EXPECT_EQ(AlongOf(*layout)[1], "83:10");  // ends at 100 - 7
}

TEST_F(DynamicLayoutViewTest, SpringsPushTheirNeighboursApart) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  AddChild(*row, Fixed(20), Fixed(10));
  TPtr<TView> spring(new TDynamicLayoutView::THorizontalSpring());
  row->AddChild(spring);
  AddChild(*row, Fixed(20), Fixed(10));
  row->SetSize(100, 10);
  // The spring takes all that the fixed children leave: 100 - 20 - 20 = 60.
  EXPECT_EQ(AlongOf(*row), (std::vector<std::string>{"0:20", "20:60", "80:20"}));
  EXPECT_EQ(spring->Height(), 0);  // fixed 0 across

  TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
  TPtr<TView> vertical(new TDynamicLayoutView::TVerticalSpring());
  TPtr<TView> both(new TDynamicLayoutView::TSpring());
  column->AddChild(vertical);
  column->AddChild(both);
  column->SetSize(30, 50);
  // Two springs share the height of 50 equally. The vertical one has no width, while the one that
  // grows both ways also fills the 30 across.
  EXPECT_EQ(vertical->Size(), (TSurfaceSize{0, 25}));
  EXPECT_EQ(both->Size(), (TSurfaceSize{30, 25}));
}

TEST_F(DynamicLayoutViewTest, HiddenChildrenTakeNoSpaceAndShowingLaysOutAgain) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  TPtr<TView> first = AddChild(*row, Dynamic(0, -1), Fixed(10));
  TPtr<TView> hidden = AddChild(*row, Dynamic(0, -1), Fixed(10));
  TPtr<TView> last = AddChild(*row, Dynamic(0, -1), Fixed(10));
  // Hidden before the layout has a size, so no pass has touched it and it still has its initial
  // size.
  hidden->SetVisible(false);
  row->SetSize(100, 10);
  EXPECT_EQ(first->Width(), 50);
  EXPECT_EQ(last->Position().mX, 50);
  EXPECT_EQ(hidden->Size(), (TSurfaceSize{0, 0}));  // neither sized nor placed
  // The minimum along is 0, as the children may shrink to nothing; across, it is the height of 10
  // that the visible ones need.
  EXPECT_EQ(row->MinimumSize(), (TSurfaceSize{0, 10}));

  // Showing the child is enough to start a new pass; no one calls Relayout.
  hidden->SetVisible(true);
  EXPECT_EQ(AlongOf(*row), (std::vector<std::string>{"0:33", "33:33", "66:34"}));
}

TEST_F(DynamicLayoutViewTest, OnlyChildrenSizedByHandMakeTheLayoutLayOutAgain) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  TPtr<TView> manual(new TView());
  // No lengths are set, only a size, which the layout takes as it is and leaves alone.
  manual->SetSize(20, 10);
  row->AddChild(manual);
  TPtr<TView> dynamic = AddChild(*row, Dynamic(0, -1), Fixed(10));
  row->SetSize(100, 10);
  EXPECT_EQ(dynamic->Position().mX, 20);
  EXPECT_EQ(dynamic->Width(), 80);

  manual->SetSize(30, 10);  // by hand: the layout follows
  EXPECT_EQ(dynamic->Position().mX, 30);
  EXPECT_EQ(dynamic->Width(), 70);

  // A size set on such a child starts no pass, so it stands only until the next one, which gives
  // back 100 - 30 = 70.
  dynamic->SetSize(50, 10);  // a dynamic child is the layout's to size
  EXPECT_EQ(dynamic->Width(), 50);
  row->Relayout();
  EXPECT_EQ(dynamic->Width(), 70);
}

TEST_F(DynamicLayoutViewTest, NestedFittingLayoutsRelayOutEveryFittingAncestor) {
  // window (sized by hand) > column (fits) > row (fits, added without a
  // size or policy) > fixed children.
  TPtr<TDynamicColumnLayoutView> window(new TDynamicColumnLayoutView());
  TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
  column->SetMargin(5);
  // Giving a layout its own content size as its policy is what makes it fit its content from then
  // on.
  column->SetSizePolicy(column->ContentSizePolicy());
  EXPECT_TRUE(column->FitsContent());
  window->AddChild(column);
  TPtr<TView> below = AddChild(*window, Fixed(10), Fixed(10));
  window->SetSize(200, 200);

  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  // Neither sized nor given a policy before it joins; either would decide its size in place of its
  // content.
  column->AddChild(row);
  EXPECT_TRUE(row->FitsContent());  // a new nested layout fits its content
  AddChild(*row, Fixed(30), Fixed(20));
  // The row's 30 x 20 plus the margin of 5 on each side. The new size reaches the outer column as
  // well, which moves the view below to y 30.
  EXPECT_EQ(column->MinimumSize(), (TSurfaceSize{40, 30}));
  EXPECT_EQ(column->Size(), (TSurfaceSize{40, 30}));
  EXPECT_EQ(below->Position().mY, 30);

  // The row grows to 30 + 40 = 70 by the taller child's 25, the column to 80 x 35, and the view
  // below moves to 35, all from one AddChild two levels down.
  AddChild(*row, Fixed(40), Fixed(25));  // deep change: every fitting ancestor follows
  EXPECT_EQ(row->Size(), (TSurfaceSize{70, 25}));
  EXPECT_EQ(row->Position(), (TPoint{5, 5}));
  EXPECT_EQ(column->Size(), (TSurfaceSize{80, 35}));
  EXPECT_EQ(below->Position().mY, 35);

  column->SetSpacing(3);  // one child: no spacing, the same content size
  EXPECT_TRUE(column->FitsContent());
  column->SetLengths(Fixed(60), Fixed(60));  // any other policy ends fitting
  EXPECT_FALSE(column->FitsContent());
  // The row still grows, but the column is now fixed at 60 x 60 and stops the change, so the view
  // below stays at 60.
  AddChild(*row, Fixed(10), Fixed(10));
  EXPECT_EQ(column->Size(), (TSurfaceSize{60, 60}));
  EXPECT_EQ(below->Position().mY, 60);
}

TEST_F(DynamicLayoutViewTest, ContentLimitsAddMarginsAndSpacing) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  EXPECT_EQ(row->MinimumSize(), (TSurfaceSize{0, 0}));
  row->SetMargins(1, 2, 3, 4);
  row->SetSpacing(5);
  AddChild(*row, Dynamic(10, 20), Dynamic(7, 9));
  AddChild(*row, Fixed(30), Dynamic(2, 12));
  // Along, lengths add up with margins and spacing: 1 + 2 + 10 + 5 + 30 = 48. Across, the largest
  // minimum counts: 3 + 4 + 7 = 14.
  EXPECT_EQ(row->MinimumSize(), (TSurfaceSize{48, 14}));
  // 1 + 2 + 20 + 5 + 30 = 58 along, and 3 + 4 + 12 = 19 across, from the larger of the maxima 9
  // and 12.
  EXPECT_EQ(row->MaximumSize(), (TSurfaceSize{58, 19}));
  // One child without a limit makes the whole length unlimited. It also adds a second spacing, so
  // the minimum rises from 48 to 53, although its own minimum is 0.
  AddChild(*row, Dynamic(0, -1), Fixed(1));
  EXPECT_EQ(row->MaximumSize(), (TSurfaceSize{-1, 19}));
  const TPtr<TSizePolicy> content = row->ContentSizePolicy();
  const TDynamicLength horizontal(53, -1);
  EXPECT_TRUE(LengthsEqual(content->Horizontal().Get(), &horizontal));
}

TEST_F(DynamicLayoutViewTest, ALayoutWithoutSizeDoesNothingUntilSized) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  TPtr<TView> child = AddChild(*row, Dynamic(0, -1), Dynamic(0, -1));
  // A place that no pass would choose, so it shows whether one has run.
  child->SetPosition(7, 7);
  row->SetHorizontalAlignment(kLayoutAlignAround);
  row->SetSize(0, 0);
  // One side of 0 is enough to hold the layout back, even though the row has a length to give out.
  row->SetSize(100, 0);
  EXPECT_EQ(child->Size(), (TSurfaceSize{0, 0}));
  EXPECT_EQ(child->Position(), (TPoint{7, 7}));
  row->SetSize(100, 10);
  EXPECT_EQ(child->Size(), (TSurfaceSize{100, 10}));
  EXPECT_EQ(child->Position(), (TPoint{0, 0}));

  TPtr<TDynamicRowLayoutView> empty(new TDynamicRowLayoutView());
  for (int alignment = 0; alignment <= 7; ++alignment) {
    empty->SetHorizontalAlignment(static_cast<TLayoutAlignment>(alignment));
    // The width differs on each turn, so every SetSize is a real change. Alignments that divide by
    // the number of children or gaps must cope with none.
    empty->SetSize(10 + alignment, 10);  // no children: nothing to divide
  }
  EXPECT_TRUE(empty->Children().IsEmpty());
}

// A panel that sizes itself while it is being made, before anyone holds it.
class TSelfSizingRow : public TDynamicRowLayoutView {
 public:
  // No counted pointer holds the object yet. A layout pass that took a reference to the row and
  // dropped it again would bring the count back to zero and destroy the row inside its own
  // constructor.
  TSelfSizingRow() { SetSize(100, 20); }
};

TEST_F(DynamicLayoutViewTest, ALayoutSizedWhileBeingMadeOutlivesItsLayout) {
  const TPtr<TSelfSizingRow> row(new TSelfSizingRow());
  ASSERT_EQ(row->Size(), (TSurfaceSize{100, 20}));
  TPtr<TView> child = AddChild(*row, Dynamic(0, -1), Dynamic(0, -1));
  EXPECT_EQ(child->Size(), (TSurfaceSize{100, 20}));
}

// With the test theme and a skin to draw the backgrounds.
class DynamicLayoutBackgroundTest : public testing::Test {
 protected:
  BasicViewsTest::TBasicViewsRig mRig;
};

TEST_F(DynamicLayoutBackgroundTest, AnOpaqueBackgroundSparesTheParentsDrawing) {
  TPtr<ViewsTest::TTestMainFrame> frame = mRig.MainFrame(100, 60);
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetPosition(10, 10);
  frame->AddChild(row);
  row->SetSize(80, 40);
  // The background is a view of its own and has to follow each size the layout gets.
  EXPECT_EQ(row->Background().Size(), (TSurfaceSize{80, 40}));
  TMemorySurface surface(TSurfaceSize{100, 60}, TPixelFormatId::kBgra32);
  struct TCase {
    int32_t mStyle;
    bool mFrameDraws;
  };
  // Only an opaque style lets the frame skip its drawing. The style count itself, one past the
  // last style, is treated like a style that isn't opaque.
  for (const TCase& c :
       {TCase{kBackgroundNone, true}, TCase{kBackgroundBodyPanel, false},
        TCase{kBackgroundSeparatorLine, true}, TCase{kBackgroundStyleCount, true}}) {
    row->SetBackgroundStyle(c.mStyle);
    // Paints away what the style change invalidated. The log is then emptied, so only the second,
    // partial paint is counted.
    ViewsTest::PaintInto(*frame, surface);
    mRig.TakeViewLog();
    // In the row's own coordinates and wholly inside its 80 x 40, so an opaque background covers
    // all of it.
    row->InvalidateRect(TRect{20, 10, 30, 20});
    ViewsTest::PaintInto(*frame, surface);
    const TLog log = mRig.TakeViewLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "frame draw"), c.mFrameDraws ? 1 : 0)
        << "style " << c.mStyle;
  }
  // Style 23 fills the layout's rectangle in the body shade.
  row->SetBackgroundStyle(kBackgroundBodyShade);
  frame->Invalidate();
  ViewsTest::PaintInto(*frame, surface);
  // The row's first and last pixel: it starts at (10, 10) and is 80 x 40, so it ends at (89, 49).
  EXPECT_EQ(surface.Pixel(TPoint{10, 10}), TSkin::Instance()->BodyShadeColor());
  EXPECT_EQ(surface.Pixel(TPoint{89, 49}), TSkin::Instance()->BodyShadeColor());
}

// Answers each of the three drop questions as told, so a test can switch on one kind of drop at a
// time.
class TLayoutDrag : public TDragContent {
 public:
  TLayoutDrag(bool view, bool list, bool layout)
      : TDragContent(nullptr), mView(view), mList(list), mLayout(layout) {}
  bool CanBeDroppedIntoView() const override { return mView; }
  bool CanBeDroppedOntoList() const override { return mList; }
  bool CanBeDroppedIntoLayout() const override { return mLayout; }

 private:
  bool mView;
  bool mList;
  bool mLayout;
};

TEST_F(DynamicLayoutViewTest, DropsIntoViewsAndLayoutsAreAcceptedNotListDrops) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  // The temporary pointer lives until the end of the full expression, so the raw pointer stays
  // valid during the call.
  EXPECT_TRUE(
      row->AcceptsDragContent(TPtr<TLayoutDrag>(new TLayoutDrag(true, false, false)).Get()));
  EXPECT_TRUE(
      row->AcceptsDragContent(TPtr<TLayoutDrag>(new TLayoutDrag(false, false, true)).Get()));
  EXPECT_FALSE(
      row->AcceptsDragContent(TPtr<TLayoutDrag>(new TLayoutDrag(false, true, false)).Get()));
  // No content at all is refused rather than looked into.
  EXPECT_FALSE(row->AcceptsDragContent(nullptr));
}

}  // namespace

}  // namespace velmora
