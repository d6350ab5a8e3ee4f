#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/Button.h"
#include "gui/views/ListView.h"
#include "gui/views/TextField.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using VelmoraTest::Utf8;
using ViewsXvfbTest::TThemedWindowFixture;

// A list that keeps what was activated.
class TActivatedList : public TListView {
 public:
  explicit TActivatedList(const TList<TString>& items) : TListView(items) {}
  void OnRowActivated(int32_t index, int32_t) override { mActivated.push_back(index); }
  std::vector<int> mActivated;
};

// A window of 260 x 220 in the theme with a list of 30 fruits and numbers
// under its search field, 200 x 180 at (20, 20), and a second focus root
// beside it.
class ListViewXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mShotPrefix = "list-";
    // The theme's colours without texture bitmaps: panels are drawn flat.
    OpenThemedWindow(TSurfaceSize{260, 220}, nullptr, false, ViewsTest::TSkinTextures::kNone);
    const char* fruits[] = {"Apple", "Apricot", "Banana", "Blackberry", "Cherry", "Date"};
    TList<TString> items;
    for (int i = 0; i < 30; ++i) {
      items.Append(VelmoraTest::Text(std::string(fruits[i % 6]) + " " + std::to_string(i)));
    }
    mpList = new TActivatedList(items);
    mpList->SetPosition(20, 20);
    mpList->SetSize(200, 180);
    mpList->SetMultiSelection(true);
    mpList->ShowSearchField();
    mpFrame->AddChild(mpList);
    mpOther = new TFocusRootView();
    mpOther->SetPosition(230, 20);
    mpOther->SetSize(20, 180);
    mpFrame->AddChild(mpOther);
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
  }
  void TearDown() override {
    mpList.Reset();
    mpOther.Reset();
    CloseThemedWindow();
  }

  // The middle of a shown row, in client coordinates.
  TPoint RowPoint(int index) const {
    const TRect row = mpList->RowRect(index);
    return TPoint{row.mX + 60, row.mY + row.mHeight / 2};
  }
  bool SelectionIs(const std::vector<int>& indexes) {
    return WaitUntil([&] {
      Pump();
      const TList<int32_t> selection = mpList->SelectedIndexes();
      return std::vector<int>(selection.begin(), selection.end()) == indexes;
    });
  }
  TColor PixelAt(TMemorySurface* surface, const TPoint& point) const {
    return surface ? surface->Pixel(point) : TColor();
  }

  TPtr<TActivatedList> mpList;
  TPtr<TFocusRootView> mpOther;
};

TEST_F(ListViewXvfbTest, ClicksKeysAndTypingFilterAndSelect) {
  Screenshot("idle");
  // A click selects a row and gives the list the keyboard.
  Click(RowPoint(2));
  ASSERT_TRUE(SelectionIs({2}));
  EXPECT_TRUE(HasKeyboardFocus(mpList.Get()));
  Stroke(XK_Down);
  ASSERT_TRUE(SelectionIs({3}));
  Stroke(XK_Down, XK_Shift_L);
  Stroke(XK_Down, XK_Shift_L);
  ASSERT_TRUE(SelectionIs({3, 4, 5}));
  TMemorySurface* surface = Screenshot("selection");
  ASSERT_NE(surface, nullptr);
  const TColor focused = TSkinColors::Instance()->MainColor(TSkinColors::kSelectionBack).Value();
  const TColor back = TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value();
  EXPECT_EQ(PixelAt(surface, RowPoint(4)), focused);
  EXPECT_EQ(PixelAt(surface, RowPoint(7)), back);

  // Another focus root takes the keyboard: the selection stands by.
  Click(TPoint{240, 100});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || HasKeyboardFocus(mpOther.Get()); }));
  surface = Screenshot("standby");
  const TColor standby =
      TSkinColors::Instance()->MainColor(TSkinColors::kStandBySelectionBack).Value();
  EXPECT_EQ(PixelAt(surface, RowPoint(4)), standby);

  // The click that brings the keyboard back keeps the multiple selection;
  // the next one, far enough away not to make a double click, selects its
  // row.
  Click(TPoint{RowPoint(3).mX + 60, RowPoint(3).mY});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || HasKeyboardFocus(mpList.Get()); }));
  EXPECT_TRUE(SelectionIs({3, 4, 5}));
  Click(RowPoint(4));
  ASSERT_TRUE(SelectionIs({4}));  // "Cherry 4"

  // Typing into the search field filters; Return gives the keyboard back
  // to the list, whose selection followed the kept item.
  Stroke(XK_Tab);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpList->SearchField()->IsEditing(); }));
  Stroke(XK_e);
  Stroke(XK_r);
  Stroke(XK_r);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Utf8(mpList->SearchText()) == "err"; }));
  std::vector<std::string> shown;
  for (const TString& item : mpList->ShownItems()) shown.push_back(Utf8(item));
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Blackberry 3", "Cherry 4", "Blackberry 9", "Cherry 10", "Blackberry 15",
                       "Cherry 16", "Blackberry 21", "Cherry 22", "Blackberry 27", "Cherry 28"}));
  EXPECT_TRUE(SelectionIs({1}));
  surface = Screenshot("search");
  Stroke(XK_Return);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || HasKeyboardFocus(mpList.Get()); }));
  EXPECT_FALSE(mpList->SearchField()->IsEditing());
  Stroke(XK_Down);
  ASSERT_TRUE(SelectionIs({2}));
  Stroke(XK_Return);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpList->mActivated.empty(); }));
  EXPECT_EQ(mpList->mActivated, std::vector<int>{2});
  EXPECT_EQ(mpList->UnfilteredIndex(2), 9);

  // The clear button shows every item again, with the selection kept.
  const TPoint clear = mpList->ClearButton()->AbsoluteOrigin();
  Click(TPoint{clear.mX + 8, clear.mY + 8});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpList->ItemCount() == 30; }));
  EXPECT_TRUE(SelectionIs({9}));
  Screenshot("cleared");
}

}  // namespace

}  // namespace velmora
