/*
 * Checks where column racks, row racks, aligners, view pairs and wrapped rows put their children,
 * and what size they take from them. The tests build boxes of known size, add them to a container
 * and read positions and sizes back. Adding a child already lays the container out, so a direct
 * call to Layout or Arrange appears only where nothing visible is inside. Unless a test sets them,
 * the racks have margins of 4 on each side and a spacing of 0, and the expected numbers are sums
 * on that basis. Tests that paint or measure text go through the rig held by the fixture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gui/views/AlignerRack.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"

namespace velmora {

namespace {

using BasicViewsTest::TBasicViewsRig;
using VelmoraTest::Text;

// A plain view of a size.
TPtr<TView> Box(int32_t width, int32_t height) {
  TPtr<TView> view(new TView());
  view->SetSize(width, height);
  return view;
}

// A uniformed column rack that counts its layouts.
class TCountingRack : public TUniformedColumnRack {
 public:
  // Counts first and then forwards to the base, because without the forwarded call no child would
  // be placed or widened and the size checks would fail.
  void Layout() override {
    ++mLayouts;
    TUniformedColumnRack::Layout();
  }
  int mLayouts = 0;
};

class RackViewTest : public testing::Test {
 protected:
  // A member of the fixture, which gtest constructs anew for each test, so a test gets its own
  // rig.
  TBasicViewsRig mRig;
};

// The rack is as wide as its widest child and as high as the sum: 4 + 100 + 4 = 108 by 4 + 20 + 10
// + 4 = 38. The plain column leaves the narrow child at 60, while the uniformed one stretches it
// to the 100 of the widest and keeps its height of 10.
TEST_F(RackViewTest, AColumnStacksItsChildrenAndTakesTheirSize) {
  TPtr<TColumnRack> rack(new TColumnRack());
  TPtr<TView> wide = Box(100, 20);
  TPtr<TView> narrow = Box(60, 10);
  rack->AddChild(wide);
  rack->AddChild(narrow);
  EXPECT_EQ(wide->Position(), (TPoint{4, 4}));
  EXPECT_EQ(narrow->Position(), (TPoint{4, 24}));
  EXPECT_EQ(rack->Size(), (TSurfaceSize{108, 38}));
  EXPECT_EQ(narrow->Width(), 60);

  TPtr<TUniformedColumnRack> uniformed(new TUniformedColumnRack());
  uniformed->AddChild(Box(100, 20));
  TPtr<TView> second = Box(60, 10);
  uniformed->AddChild(second);
  EXPECT_EQ(second->Size(), (TSurfaceSize{100, 10}));
  EXPECT_EQ(uniformed->Size(), (TSurfaceSize{108, 38}));
}

TEST_F(RackViewTest, RowsAndGapsMirrorTheColumn) {
  TPtr<TRowRack> row(new TRowRack());
  // The order is left, right, top, bottom. The second child starts at 2 + 10 + 6 = 18, the width
  // is 2 + 10 + 6 + 20 + 3 = 41 and the height 5 + 30 + 7 = 42.
  row->SetMargins(2, 3, 5, 7);
  // Only the horizontal spacing of 6 shows here, since a single row has no use for the vertical 1.
  row->SetSpacing(6, 1);
  TPtr<TView> first = Box(10, 30);
  TPtr<TView> second = Box(20, 12);
  row->AddChild(first);
  row->AddChild(second);
  EXPECT_EQ(first->Position(), (TPoint{2, 5}));
  EXPECT_EQ(second->Position(), (TPoint{18, 5}));
  EXPECT_EQ(row->Size(), (TSurfaceSize{41, 42}));

  TPtr<TUniformedRowRack> uniformed(new TUniformedRowRack());
  uniformed->AddChild(Box(10, 30));
  TPtr<TView> low = Box(20, 12);
  uniformed->AddChild(low);
  // In a row the shared measure is the height: the low child grows from 12 to 30 and keeps its
  // width of 20.
  EXPECT_EQ(low->Size(), (TSurfaceSize{20, 30}));
}

TEST_F(RackViewTest, AColumnWrapsPastItsLengthBesideEverythingPlaced) {
  // The second argument limits the length, margins included: two children need 4 + 20 + 20 + 4 =
  // 48 and fit into 50, while a third would need 68 and starts a new column.
  TPtr<TColumnRack> rack(new TColumnRack(1, 50));
  rack->SetSpacing(3, 0);
  std::vector<TPtr<TView>> children = {Box(100, 20), Box(40, 20), Box(30, 20)};
  for (const TPtr<TView>& child : children) rack->AddChild(child);
  EXPECT_EQ(children[0]->Position(), (TPoint{4, 4}));
  EXPECT_EQ(children[1]->Position(), (TPoint{4, 24}));
  // The new column clears the widest child placed so far, 100, and not the 40 of the child just
  // above the break. The rack then ends at 107 + 30 + 4 = 141.
  EXPECT_EQ(children[2]->Position(), (TPoint{4 + 100 + 3, 4}));
  EXPECT_EQ(rack->Size(), (TSurfaceSize{141, 48}));

  // The same rule turned round: 4 + 20 + 20 + 4 = 48 fits, the third cell wraps, and its row
  // starts below the tallest cell so far, 15, not below the first one.
  TPtr<TRowRack> row(new TRowRack(1, 50));
  std::vector<TPtr<TView>> cells = {Box(20, 10), Box(20, 15), Box(20, 10)};
  for (const TPtr<TView>& cell : cells) row->AddChild(cell);
  EXPECT_EQ(cells[2]->Position(), (TPoint{4, 4 + 15}));
}

TEST_F(RackViewTest, HiddenAndEmptyChildrenTakeNoPlace) {
  TPtr<TColumnRack> rack(new TColumnRack());
  TPtr<TView> first = Box(50, 10);
  // A child without height is skipped although it is visible and has a width; the last child
  // therefore follows the first directly at 4 + 10 = 14.
  TPtr<TView> flat = Box(50, 0);
  TPtr<TView> last = Box(50, 10);
  rack->AddChild(first);
  rack->AddChild(flat);
  rack->AddChild(last);
  EXPECT_EQ(last->Position(), (TPoint{4, 14}));
  // Hiding a child must lay the rack out again by itself, as the test makes no layout call: the
  // last child moves up to 4 and the height falls to 4 + 10 + 4 = 18.
  first->SetVisible(false);
  EXPECT_EQ(last->Position(), (TPoint{4, 4}));
  EXPECT_EQ(rack->Size(), (TSurfaceSize{58, 18}));
  last->SetVisible(false);  // nothing left: the rack keeps its size
  EXPECT_EQ(rack->Size(), (TSurfaceSize{58, 18}));
  TPtr<TColumnRack> empty(new TColumnRack());
  // With no children ever added there is no earlier size to keep, so a layout leaves the rack
  // without one, margins or not.
  empty->Layout();
  EXPECT_FALSE(empty->HasSize());
}

// Guards against re-entry: the rack resizes children during its layout, and those resizes must not
// start another layout, while a resize that comes from outside must.
TEST_F(RackViewTest, ChildrenFollowWithoutASecondLayoutFromTheirOwnResize) {
  TPtr<TCountingRack> rack(new TCountingRack());
  rack->AddChild(Box(100, 20));
  TPtr<TView> second = Box(60, 10);
  // Drops the count from adding the first child, so the next check sees only the layout caused by
  // the second.
  rack->mLayouts = 0;
  rack->AddChild(second);  // the rack widens it to 100 within its layout
  EXPECT_EQ(rack->mLayouts, 1);
  EXPECT_EQ(second->Width(), 100);

  second->SetSize(100, 30);  // a child resized from outside lays out again
  EXPECT_EQ(rack->mLayouts, 2);
  // The resize reached the rack: 4 + 20 + 30 + 4 = 58 high, with the width unchanged.
  EXPECT_EQ(rack->Size(), (TSurfaceSize{108, 58}));

  // Swapping and removing must also lay out again: the second child takes the top place, and once
  // it is gone the other one returns there.
  rack->SwapChildren(rack->Children()[0].Get(), second.Get());
  EXPECT_EQ(second->Position(), (TPoint{4, 4}));
  rack->RemoveChild(second.Get());
  EXPECT_EQ(rack->Children()[0]->Position(), (TPoint{4, 4}));
}

TEST_F(RackViewTest, NestedRacksGrowWithTheirContent) {
  TPtr<TColumnRack> outer(new TColumnRack());
  TPtr<TRowRack> inner(new TRowRack());
  // The inner rack goes in while it is empty and has no size, so the outer one can only learn its
  // size from later changes passed up by the child.
  outer->AddChild(inner);
  EXPECT_FALSE(inner->HasSize());
  inner->AddChild(Box(30, 10));
  // Each level adds its own margins: the inner rack becomes 30 + 8 = 38 by 10 + 8 = 18, and the
  // outer one adds 8 again for 46 by 26.
  EXPECT_EQ(outer->Size(), (TSurfaceSize{46, 26}));
  inner->AddChild(Box(30, 20));
  EXPECT_EQ(inner->Size(), (TSurfaceSize{68, 28}));
  EXPECT_EQ(outer->Size(), (TSurfaceSize{76, 36}));
}

// Neither setter is followed by a layout call, so the new positions show that each one lays out by
// itself. Without margins the second box sits at 10, and a spacing of 2 moves it to 12 and the
// height to 22. The spacing counts between children only, not after the last.
TEST_F(RackViewTest, MarginAndSpacingChangesLayOutAgain) {
  TPtr<TColumnRack> rack(new TColumnRack());
  TPtr<TView> first = Box(10, 10);
  TPtr<TView> second = Box(10, 10);
  rack->AddChild(first);
  rack->AddChild(second);
  rack->SetMargin(0);
  EXPECT_EQ(second->Position(), (TPoint{0, 10}));
  EXPECT_EQ(rack->Size(), (TSurfaceSize{10, 20}));
  rack->SetSpacing(2, 2);
  EXPECT_EQ(second->Position(), (TPoint{0, 12}));
  EXPECT_EQ(rack->Size(), (TSurfaceSize{10, 22}));
}

TEST_F(RackViewTest, TheBackgroundStylePaintsTheRackAndCoversItsParent) {
  TPtr<ViewsTest::TTestMainFrame> frame = mRig.MainFrame(100, 60);
  TPtr<TColumnRack> rack(new TColumnRack());
  rack->AddChild(Box(50, 30));
  frame->AddChild(rack);
  rack->SetBackgroundStyle(kBackgroundBodyShade);
  TMemorySurface surface(TSurfaceSize{100, 60}, TPixelFormatId::kBgra32);
  ViewsTest::PaintInto(*frame, surface);
  // The point (1, 1) lies in the margin, left of and above the box that starts at (4, 4), so the
  // colour there is the rack's own background.
  EXPECT_EQ(surface.Pixel(TPoint{1, 1}), TSkin::Instance()->BodyShadeColor());
  EXPECT_FALSE(rack->IsOpaqueInRect(TRect{2, 2, 10, 10}));  // style 23 has no panel test
  rack->SetBackgroundStyle(kBackgroundBodyPanel);
  EXPECT_FALSE(frame->DirtyRects().IsEmpty());
  EXPECT_TRUE(rack->IsOpaqueInRect(TRect{2, 2, 10, 10}));
  // Empties the log, so that the check below sees only what the next paint writes.
  mRig.TakeViewLog();
  rack->InvalidateRect(TRect{1, 1, 5, 5});
  ViewsTest::PaintInto(*frame, surface);
  EXPECT_TRUE(mRig.TakeViewLog().empty());  // the frame behind is not drawn
}

// Each case fills an aligner 200 wide with spacing 4. Right aligned, 50 + 4 + 30 = 84 starts at
// 116; reversed, the first child takes the edge at 150 and the next goes to 150 - 4 - 30 = 116.
// Justified ignores the spacing: widths of 50, 20 and 30 leave 100, shared as two gaps of 50, and
// a lone child is centred at (200 - 50) / 2 = 75.
TEST_F(RackViewTest, AlignersPlaceTheirChildrenByAlignment) {
  const struct {
    int32_t mAlignment;
    std::vector<int32_t> mWidths;
    // Distributed makes equal gaps at the ends too: 100 left over in three gaps gives 33, then 33
    // + 50 + 33 = 116. Evenly centred puts the middles on the thirds of the width, 66 and 133, so
    // the children start at 66 - 25 = 41 and 133 - 15 = 118.
    std::vector<int32_t> mX;
  } cases[] = {
      {kAlignerLeft, {50, 30}, {0, 54}},
      {kAlignerRight, {50, 30}, {116, 170}},
      {kAlignerRightReversed, {50, 30}, {150, 116}},
      {kAlignerJustified, {50}, {75}},
      {kAlignerJustified, {50, 20, 30}, {0, 100, 170}},
      {kAlignerCentred, {50, 30}, {58, 112}},
      {kAlignerDistributed, {50, 50}, {33, 116}},
      {kAlignerEvenlyCentred, {50, 30}, {41, 118}},
      {7, {50}, {0}},  // no such alignment: left where it was
  };
  for (const auto& c : cases) {
    TPtr<THorizontalAligner> aligner(new THorizontalAligner(c.mAlignment));
    aligner->SetSize(200, 18);
    aligner->SetSpacing(4);
    std::vector<TPtr<TView>> children;
    for (const int32_t width : c.mWidths) {
      children.push_back(Box(width, 18));
      aligner->AddChild(children.back());
    }
    for (size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(children[i]->Position(), (TPoint{c.mX[i], 0}))
          << "alignment " << c.mAlignment << " child " << i;
    }
  }
}

TEST_F(RackViewTest, AlignersGrowToTheirChildrenAndNeverShrink) {
  TPtr<THorizontalAligner> aligner(new THorizontalAligner(kAlignerLeft));
  aligner->SetMargins(2, 3, 1, 1);
  aligner->SetSpacing(5);
  // An aligner without children still needs its margins, 2 + 3 by 1 + 1.
  EXPECT_EQ(aligner->MinimumSize(), (TSurfaceSize{5, 2}));
  aligner->AddChild(Box(40, 10));
  EXPECT_EQ(aligner->Size(), (TSurfaceSize{45, 12}));  // without a size it takes the minimum
  TPtr<TView> second = Box(30, 16);
  aligner->AddChild(second);
  // The need is now 2 + 40 + 5 + 30 + 3 = 80 by 1 + 16 + 1 = 18, and the aligner grows to it.
  EXPECT_EQ(aligner->Size(), (TSurfaceSize{80, 18}));
  EXPECT_EQ(second->Position(), (TPoint{47, 1}));
  aligner->SetSize(300, 18);
  aligner->RemoveChild(second.Get());
  EXPECT_EQ(aligner->Size(), (TSurfaceSize{300, 18}));
  second->SetSize(30, 40);
  aligner->AddChild(second);
  // Width and height grow separately: the height rises to 1 + 40 + 1 = 42, while the 300 set from
  // outside stays, being more than the 80 needed.
  EXPECT_EQ(aligner->Size(), (TSurfaceSize{300, 42}));

  // A rack counts an aligner by what it needs.
  TPtr<TColumnRack> rack(new TColumnRack());
  rack->AddChild(aligner);
  EXPECT_EQ(rack->Size(), (TSurfaceSize{4 + 80 + 4, 4 + 42 + 4}));
}

TEST_F(RackViewTest, EmptyAlignersAndRacksDivideByNothing) {
  // Stops before 7, which the table of alignments above treats as unknown. With its only child
  // hidden there is nothing to count, so sharing out the free width must not divide by the number
  // of children.
  for (int32_t alignment = 0; alignment <= 6; ++alignment) {
    TPtr<THorizontalAligner> aligner(new THorizontalAligner(alignment));
    aligner->SetSize(100, 10);
    TPtr<TView> hidden = Box(10, 10);
    hidden->SetVisible(false);
    aligner->AddChild(hidden);
    aligner->Arrange();
    EXPECT_EQ(aligner->Size(), (TSurfaceSize{100, 10}));
  }
  TPtr<THorizontalAligner> zero(new THorizontalAligner(kAlignerDistributed));
  zero->AddChild(Box(0, 0));
  EXPECT_FALSE(zero->HasSize());
}

TEST_F(RackViewTest, AViewPairPutsTwoViewsSideBySide) {
  TPtr<TView> first = Box(30, 10);
  TPtr<TView> second = Box(20, 18);
  // The last argument is the gap: the second view starts at 30 + 5 = 35, and the pair is as high
  // as the taller view. Building the pair also makes it the parent of both.
  TPtr<TViewPair> pair(new TViewPair(first, second, 5));
  EXPECT_EQ(second->Position(), (TPoint{35, 0}));
  EXPECT_EQ(pair->Size(), (TSurfaceSize{55, 18}));
  EXPECT_EQ(first->Parent(), pair.Get());

  const TString text = Text("Cutoff");
  // A width of -1 lets the label measure its text and add 4; the trailing label further down is
  // given 70 and takes exactly that. The label is 18 high, so the box of 20 sets the height of the
  // pair.
  TPtr<TViewPair> labelled = TViewPair::WithLabel(text, Box(40, 20), -1);
  const int32_t labelWidth = mRig.TextWidth(text) + 4;
  EXPECT_EQ(labelled->First()->Size(), (TSurfaceSize{labelWidth, 18}));
  EXPECT_EQ(labelled->Second()->Position(), (TPoint{labelWidth, 0}));
  EXPECT_EQ(labelled->Size(), (TSurfaceSize{labelWidth + 40, 20}));
  auto* label = dynamic_cast<TTextView*>(labelled->First().Get());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->FullText(), text);
  EXPECT_EQ(label->ColorMode(), kTextColorBody);

  TPtr<TViewPair> trailing = TViewPair::WithTrailingLabel(Box(40, 20), text, 70);
  EXPECT_EQ(trailing->Second()->Position(), (TPoint{40, 0}));
  EXPECT_EQ(trailing->Second()->Size(), (TSurfaceSize{70, 18}));
  EXPECT_EQ(trailing->Size(), (TSurfaceSize{110, 20}));
}

TEST_F(RackViewTest, WrapInRowSizesTheRowToAFixedViewAndFitsADynamicOne) {
  TPtr<TView> box = Box(30, 10);
  // The four numbers are left, right, top and bottom: 2 + 30 + 3 = 35 by 4 + 10 + 5 = 19, with the
  // box at (2, 4).
  TPtr<TDynamicRowLayoutView> row = WrapInRow(box, 2, 3, 4, 5, kBackgroundBodyShade);
  EXPECT_EQ(box->Parent(), row.Get());
  EXPECT_EQ(row->Size(), (TSurfaceSize{35, 19}));
  EXPECT_EQ(box->Position(), (TPoint{2, 4}));
  EXPECT_EQ(row->Background().Style(), kBackgroundBodyShade);
  EXPECT_FALSE(row->HorizontalLength()->IsDynamic());

  TPtr<ViewsTest::TTestMainFrame> frame = mRig.MainFrame(100, 60);
  frame->AddChild(row);
  TMemorySurface surface(TSurfaceSize{100, 60}, TPixelFormatId::kBgra32);
  ViewsTest::PaintInto(*frame, surface);
  EXPECT_EQ(surface.Pixel(TPoint{0, 0}), TSkin::Instance()->BodyShadeColor());

  TPtr<TView> stretchy = Box(40, 18);
  stretchy->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(20, 80)),
                       TPtr<TLengthPolicy>(new TFixedLength(18)));
  // The margin counts on both sides at both limits, so a length of 20 to 80 becomes 28 to 88.
  TPtr<TDynamicRowLayoutView> fitting = WrapInMarginRow(stretchy, 4, kBackgroundNone);
  // Must stop the test on failure, since the static_cast below is valid only for a dynamic length.
  ASSERT_TRUE(fitting->HorizontalLength()->IsDynamic());
  const auto* along = static_cast<const TDynamicLength*>(fitting->HorizontalLength());
  EXPECT_EQ(along->Minimum(), 28);
  EXPECT_EQ(along->Maximum(), 88);
  EXPECT_TRUE(fitting->FitsContent());
}

}  // namespace

}  // namespace velmora
