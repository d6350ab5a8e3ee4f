/*
 * Checks a container that shows at most one of its pages at a time and sizes that page to itself.
 * The fixture adds three pages of 5 by 5, and the tests then switch, resize, insert, swap and
 * remove pages. Visibility is counted on the children themselves rather than taken from
 * CurrentView(), so a page left showing by mistake is noticed. Views() and Children() are both
 * read after a change of order, since the two lists must agree.
 */
#include <gtest/gtest.h>

#include "gui/views/SwitchableView.h"
#include "gui/views/ViewTestSupport.h"

namespace velmora {

namespace {

using ViewsTest::TViewsRig;

class SwitchableViewTest : public testing::Test {
 protected:
  // Pages a, b, c in this order.
  SwitchableViewTest() {
    for (TPtr<TView>& page : mPages) {
      page = new TView();
      page->SetSize(5, 5);
      mpSwitchable->AddView(page);
    }
  }
  int32_t ShownPages() const {
    int32_t shown = 0;
    for (const TPtr<TView>& page : mpSwitchable->Children()) shown += page->IsVisible() ? 1 : 0;
    return shown;
  }

  // Declared first, so the rig is set up before the first view is made and outlives them all.
  TViewsRig mRig;
  TPtr<TSwitchableView> mpSwitchable{new TSwitchableView()};
  TPtr<TView> mPages[3];
};

TEST_F(SwitchableViewTest, OnlyTheCurrentPageShowsAtTheViewsSize) {
  EXPECT_EQ(ShownPages(), 0);  // pages come hidden
  EXPECT_EQ(mpSwitchable->CurrentView(), nullptr);
  mpSwitchable->SetCurrentView(mPages[1].Get());
  EXPECT_EQ(ShownPages(), 1);
  EXPECT_TRUE(mPages[1]->IsVisible());
  EXPECT_EQ(mPages[1]->Size(), (TSurfaceSize{5, 5}));  // no size of its own yet: kept

  mpSwitchable->SetSize(200, 100);
  EXPECT_EQ(mPages[1]->Size(), (TSurfaceSize{200, 100}));
  EXPECT_EQ(mPages[2]->Size(), (TSurfaceSize{5, 5}));  // hidden pages keep theirs
  // The page being shown takes the size the container got while the page was hidden.
  mpSwitchable->SetCurrentView(mPages[2].Get());
  EXPECT_EQ(mPages[2]->Size(), (TSurfaceSize{200, 100}));
  EXPECT_FALSE(mPages[1]->IsVisible());
  EXPECT_EQ(ShownPages(), 1);

  TPtr<TView> stranger(new TView());
  mpSwitchable->SetCurrentView(stranger.Get());  // no page: ignored
  EXPECT_EQ(mpSwitchable->CurrentView(), mPages[2].Get());

  TPtr<TView> late(new TView());
  // Index 0 puts the page in front. The container has a size by now, so even a hidden newcomer
  // gets it, unlike the pages of the constructor.
  mpSwitchable->AddView(late, 0);
  EXPECT_EQ(late->Size(), (TSurfaceSize{200, 100}));
  EXPECT_FALSE(late->IsVisible());
  EXPECT_EQ(mpSwitchable->Children()[0], late);
  EXPECT_EQ(mpSwitchable->Views()[0], late);
}

TEST_F(SwitchableViewTest, PagesSwapAndLeaveInStepWithTheChildren) {
  // The order a, b, c becomes c, b, a.
  mpSwitchable->SwapViews(mPages[0].Get(), mPages[2].Get());
  EXPECT_EQ(mpSwitchable->Views()[0], mPages[2]);
  EXPECT_EQ(mpSwitchable->Children()[0], mPages[2]);
  EXPECT_EQ(mpSwitchable->Children()[2], mPages[0]);

  mpSwitchable->SetCurrentView(mPages[1].Get());
  mpSwitchable->RemoveView(mPages[1].Get());
  // Removing the current page leaves none current; no neighbour takes its place.
  EXPECT_EQ(mpSwitchable->CurrentView(), nullptr);
  EXPECT_EQ(mPages[1]->Parent(), nullptr);
  EXPECT_EQ(mpSwitchable->Views().Count(), 2);
  EXPECT_EQ(mpSwitchable->Children().Count(), 2);
  mpSwitchable->SetSize(50, 40);  // no current page: nothing is sized
  for (const TPtr<TView>& page : mpSwitchable->Views()) {
    EXPECT_EQ(page->Size(), (TSurfaceSize{5, 5}));
  }
}

}  // namespace

}  // namespace velmora
