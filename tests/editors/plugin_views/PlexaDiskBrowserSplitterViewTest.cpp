/*
 * Checks how the splitter shares the window between the editor and the disk browser, and how the
 * tab bar beside the browser follows it. Both work on the host's observable browser width and
 * visibility, which the tests write as a user's action would and read back after bounds were
 * applied. Rectangles are compared after a draw, while drags and visibility changes show in the
 * stored values at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/browser/BrowserToolbars.h"
#include "editors/plugin_views/PlexaDiskBrowserSplitterView.h"
#include "editors/plugin_views/PlexaDiskBrowserView.h"
#include "editors/plugin_views/PlexaViewsTestSupport.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/views/ResizeSeparator.h"
#include "gui/widgets/SwitchButton.h"
#include "support/TestText.h"

namespace velmora {
namespace {

using VelmoraTest::Utf8;

// The splitter over two plain sides in the window, 1000 pixels reserved
// for the editor on the left.
class PlexaDiskBrowserSplitterTest : public PlexaViewsTest {
 protected:
  static constexpr int kReserved = 1000;

  PlexaDiskBrowserSplitterTest()
      : mpLeft(new TView()),
        mpRight(new TView()),
        mpSplitter(new TPlexaDiskBrowserSplitterView(mpLeft, mpRight, kReserved)) {
    mpSplitter->SetPosition(kX, kY);
    mpWindowFrame->AddChild(mpSplitter);
  }
  // Runs before the members and the base fixture are destroyed, so the splitter leaves the frame
  // while both still exist.
  ~PlexaDiskBrowserSplitterTest() override { mpWindowFrame->RemoveChild(mpSplitter.Get()); }

  TObservableBaseType<int>& Width() { return mHost.mBrowserWidth; }
  TObservableBaseType<bool>& Visible() { return mHost.mBrowserIsVisible; }
  void Size(int width) {
    mpSplitter->SetSize(width, 600);
    Draw();
  }
  // Left, right and separator rectangles, a hidden one as "-".
  std::string Layout() const {
    std::string text;
    // The cast gives the braced list a single element type, which the loop needs to deduce it.
    // Positions are relative to the splitter: "1072+228" is a view starting at 1072 and 228 wide.
    for (const TView* view : {mpLeft.Get(), mpRight.Get(), static_cast<TView*>(&mpSplitter->Separator())}) {
      if (!text.empty()) text += " ";
      text += view->IsVisible() ? std::to_string(view->Position().mX) + "+" + std::to_string(view->Width()) : "-";
    }
    return text;
  }

  TPtr<TView> mpLeft;
  TPtr<TView> mpRight;
  TPtr<TPlexaDiskBrowserSplitterView> mpSplitter;
};

// The browser gets at most the splitter's width less the reserve and the 6-pixel separator: 1100 -
// 1000 - 6 = 94. At 1020 only 14 would be left, so the minimum of 40 wins and the editor falls
// below its reserve. In the layout the browser ends at the right edge, 1300 - 228 = 1072, the left
// side stops 2 pixels before it, and the separator overlaps both sides by 2.
TEST_F(PlexaDiskBrowserSplitterTest, TheWindowsWidthBoundsTheBrowser) {
  const struct {
    int mSplitter;
    int mStored;
    int mWidth;
    const char* mLayout;
  } cases[] = {
      {1300, 228, 228, "0+1070 1072+228 1068+6"},
      // Never wider than 520, whatever was stored.
      {1800, 600, 520, "0+1278 1280+520 1276+6"},
      // The editor keeps its reserve, down to a browser of 40.
      {1100, 228, 94, "0+1004 1006+94 1002+6"},
      {1020, 228, 40, "0+978 980+40 976+6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mSplitter);
    Size(c.mSplitter);
    // Stored after the resize, since the case before left its own bounded width behind. The draw
    // then writes the bounded value back to the observable.
    Width() = c.mStored;
    Draw();
    EXPECT_EQ(Width().Value(), c.mWidth);
    EXPECT_EQ(Layout(), c.mLayout);
  }
}

TEST_F(PlexaDiskBrowserSplitterTest, DragsCollapseTheBrowserAndTheToggleReopensIt) {
  // Leaves room for 1700 - 1000 - 6 = 694, so the fixed maximum of 520 is the bound that the drags
  // meet.
  Size(1700);
  const struct {
    int mDelta;
    int mWidth;
    bool mVisible;
  } steps[] = {
      {-100, 328, true},
      {-400, 520, true},
      {470, 50, true},
      // Right to the least width or past it: stored 0 and hidden.
      {10, 0, false},
  };
  // The steps build on each other from the initial 228. A negative delta moves the separator left
  // and widens the browser: 228 + 100 = 328, then 728 cut to 520, then 520 - 470 = 50. The last 10
  // pixels reach the minimum of 40, which collapses the browser.
  for (const auto& step : steps) {
    mpSplitter->OnSeparatorDragged(step.mDelta);
    EXPECT_EQ(Width().Value(), step.mWidth) << step.mDelta;
    EXPECT_EQ(Visible().Value(), step.mVisible) << step.mDelta;
  }
  Draw();
  // Collapsed, the separator stays at the edge to pull the browser out.
  EXPECT_EQ(Layout(), "0+1700 - 1696+6");
  // With a stored width of 0 there is nothing to return to, so showing the browser gives it 280.
  Visible() = true;
  EXPECT_EQ(Width().Value(), 280);
  // Hidden at a usable width, it keeps it.
  Visible() = false;
  EXPECT_EQ(Width().Value(), 280);
  Visible() = true;
  EXPECT_EQ(Width().Value(), 280);
}

TEST_F(PlexaDiskBrowserSplitterTest, ADragOutOfTheCollapsedStateStartsAtTheLeastWidth) {
  Size(1300);
  // Storing a width of 0 hides the browser as well; the two values change together.
  Width() = 0;
  ASSERT_FALSE(Visible().Value());
  const TRect bar = mpSplitter->Separator().AbsoluteRect();
  // The middle of the 6-pixel separator.
  const int32_t x = bar.mX + 3;
  const int32_t y = bar.mY + 100;
  ASSERT_TRUE(mpWindowFrame->HandleMouseEvent(x, y, kMouseLeftDown, 0));
  ASSERT_TRUE(HoldsMouseCapture(&mpSplitter->Separator()));
  mpWindowFrame->HandleMouseEvent(x - 10, y, kMouseMove, kMouseFlagLeftHeld);
  // Out of the collapsed state the browser grows from 40, not 280.
  EXPECT_TRUE(Visible().Value());
  EXPECT_EQ(Width().Value(), 40);
  // Another 100 pixels left of the first move, so 40 + 100 = 140. The 10 pixels that opened the
  // browser are not added, and the bound of 294 at this window width is not reached.
  mpWindowFrame->HandleMouseEvent(x - 110, y, kMouseMove, kMouseFlagLeftHeld);
  mpWindowFrame->HandleMouseEvent(x - 110, y, kMouseLeftUp, 0);
  EXPECT_EQ(Width().Value(), 140);
}

TEST_F(PlexaDiskBrowserSplitterTest, TheCompactWindowShowsNeitherBrowserNorSeparator) {
  Size(1300);
  mHost.mEditorIsVisible = false;
  Draw();
  EXPECT_EQ(Layout(), "0+1300 - -");
  // Hiding the editor leaves the stored width alone, which is why the same layout returns below.
  EXPECT_EQ(Width().Value(), 228);
  mHost.mEditorIsVisible = true;
  Draw();
  EXPECT_EQ(Layout(), "0+1070 1072+228 1068+6");
}

// The tab bar beside a browser of the window.
class PlexaDiskBrowserTabBarTest : public PlexaViewsTest {
 protected:
  PlexaDiskBrowserTabBarTest()
      : mpBrowser(new TPlexaDiskBrowserView()), mpTabBar(new TPlexaDiskBrowserTabBar(mpBrowser.Get())) {
    mpTabBar->SetPosition(kX, kY);
    // Keeps the width the bar chose for itself; only the height is set.
    mpTabBar->SetSize(mpTabBar->Width(), 400);
    mpWindowFrame->AddChild(mpTabBar);
    Draw();
  }
  ~PlexaDiskBrowserTabBarTest() override { mpWindowFrame->RemoveChild(mpTabBar.Get()); }

  // Declared before the tab bar, which is constructed from it: members are initialised in the
  // order of declaration.
  TPtr<TPlexaDiskBrowserView> mpBrowser;
  TPtr<TPlexaDiskBrowserTabBar> mpTabBar;
};

TEST_F(PlexaDiskBrowserTabBarTest, TheToggleStaysWhilePresetsAndDrivesFollowTheBrowser) {
  EXPECT_EQ(mpTabBar->Width(), 26);
  EXPECT_EQ(Utf8(mpTabBar->Toggle().OnButton().ToolTipText()), "Toggle disk browser visibility.");
  EXPECT_TRUE(mpTabBar->PresetColumn().IsVisible());
  ClickCentre(mpTabBar->Toggle());
  EXPECT_FALSE(mHost.mBrowserIsVisible.Value());
  // The toggle has to outlast the browser, as the next click on it brings the browser back.
  EXPECT_TRUE(mpTabBar->Toggle().IsVisible());
  EXPECT_FALSE(mpTabBar->PresetColumn().IsVisible());
  ClickCentre(mpTabBar->Toggle());
  EXPECT_TRUE(mHost.mBrowserIsVisible.Value());
  EXPECT_TRUE(mpTabBar->PresetColumn().IsVisible());
}

TEST_F(PlexaDiskBrowserTabBarTest, ACategorySwitchRebindsThePresetButtons) {
  // Only the samples' first preset holds a folder.
  TNodeListPreset* preset = mHost.mBrowserPrefs.mpDirectoryPresets->At(1)->At(0);
  preset->SetTree(new TNodeListViewNode(TDirectory::UserHome().Path()));
  preset->SetSelectedNodeName(TDirectory::UserHome().Path());
  // The preset was edited directly, so the buttons are updated before the first icon is read. The
  // category switches below need no such call.
  mpTabBar->FolderPresets().UpdateButtons();
  const std::string before = Utf8(mpTabBar->FolderPresets().BitmapPaths()[0]);
  mpBrowser->SetCategory(1);
  const std::string after = Utf8(mpTabBar->FolderPresets().BitmapPaths()[0]);
  EXPECT_NE(before, after);
  EXPECT_EQ(after, "Icons/Preset1.bmp");
  mpBrowser->SetCategory(0);
  EXPECT_EQ(Utf8(mpTabBar->FolderPresets().BitmapPaths()[0]), before);
}

TEST_F(PlexaDiskBrowserTabBarTest, TheDrivesTakeEighteenPixelsEach) {
  mpTabBar->RefreshDrives();
  Draw();
  const TDrivesToolbarView& drives = mpTabBar->Drives();
  EXPECT_EQ(drives.Width(), 18);
  // The number of drives depends on the machine, so the height is only checked against limits: two
  // drives need 36 pixels and get exactly 44, five may take 44 to 90.
  const int buttons = drives.Locations().Count();
  ASSERT_GT(buttons, 0);
  EXPECT_GE(drives.Height(), 44);
  EXPECT_LE(drives.Height(), std::max(44, 18 * buttons));
}

}  // namespace
}  // namespace velmora
