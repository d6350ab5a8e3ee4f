/*
 * Drives the toolbars beside a disk browser with simulated input: the location buttons, the file
 * list's switches, the folder presets and the address bar. The tests put toolbars over a browser
 * into the fixture's window and send them clicks, wheel steps or text edits. The effect is read
 * back from the browser, its tree or its file list, and from the toolbar, which has to follow the
 * state of what it controls. Stored, recalled and refused folders are also checked by the message
 * they leave.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editors/browser/BrowserFixture.h"
#include "editors/browser/BrowserToolbars.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/RackView.h"
#include "gui/views/TextField.h"
#include "gui/widgets/SwitchButton.h"

namespace velmora {

namespace {

using BrowserTest::BrowserFixture;
using BrowserTest::TBrowserMessages;
using BrowserTest::TTestDiskBrowser;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A browser that names both library folders and notes where it was sent.
class TLibraryBrowser : public TTestDiskBrowser {
 public:
  // Naming the two library folders is what adds two locations to the bar: four here, against two
  // for the plain test browser. The paths differ from each other and from "/", so a recorded visit
  // tells which button caused it.
  TDirectory UserLibraryDirectory() const override { return TDirectory(Text("/tmp/")); }
  TDirectory LibraryDirectory() const override { return TDirectory(Text("/usr/")); }
  // Records the folder instead of going there, so one test can click through all locations and
  // compare the whole order at its end.
  void BrowseTo(const TDirectory& folder) override { mBrowsed.push_back(Utf8(folder.Path())); }
  std::vector<std::string> mBrowsed;
};

// The browser covers 240 x 200 of the 320 x 240 window, so the toolbars are placed in the free
// strips at its right and below it, where clicks at their centers cannot land on the browser.
class BrowserToolbarsTest : public BrowserFixture {
 protected:
  void Click(const TView& view, TMouseAction down = kMouseLeftDown,
             TMouseAction up = kMouseLeftUp) {
    // The center is taken once, before the first event: a press that rebuilds or moves the view
    // does not shift where the release lands.
    const TRect rect = view.AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    const int32_t y = rect.mY + rect.mHeight / 2;
    Mouse(x, y, kMouseMove);
    Mouse(x, y, down);
    Mouse(x, y, up);
  }
  // Writes the window's current look as a PNG below the temp root for someone to look at; no
  // reference picture is compared. A failed assertion in here leaves only this helper, and the
  // calling test goes on.
  void Shot(const std::string& name) {
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    ASSERT_NE(surface, nullptr);
    const std::string folder = VelmoraTest::TempRoot() + "/browser-screenshots/";
    std::filesystem::create_directories(folder);
    ViewTest::WritePng(folder + name + ".png", ViewTest::ImageOf(*surface));
  }
  // Joins the tips with "|" in button order, so one comparison covers the number of buttons, their
  // order and their texts.
  static std::string ToolTips(const TButtonField& field) {
    std::string tips;
    for (int32_t i = 0; i < field.ButtonCount(); ++i) {
      tips += (tips.empty() ? "" : "|") + Utf8(field.ButtonAt(i)->ToolTipText());
    }
    return tips;
  }
};

TEST_F(BrowserToolbarsTest, TheLocationsFitTheColumnOrScrollBetweenArrows) {
  const TPtr<TLibraryBrowser> browser(new TLibraryBrowser());
  const TPtr<TDrivesToolbarView> bar(new TDrivesToolbarView(browser.Get()));
  Place(bar, TRect{250, 0, 18, 72});
  ASSERT_EQ(bar->Locations().Count(), 4);
  EXPECT_EQ(bar->PreferredLength(), 72);
  EXPECT_EQ(ToolTips(*bar->ButtonField()),
            "Switch to your home directory.|Switch to your user library directory.|"
            "Switch to Velmora Plexa's bundled content directory.|Switch to drive '/'.");
  EXPECT_EQ(Utf8(bar->ButtonField()->ButtonAt(3)->Caption()), "/");
  EXPECT_FALSE(bar->IsScrolling());
  EXPECT_FALSE(bar->UpButton().IsVisible());

  struct TCase {
    int32_t mHeight;
    int32_t mButtons;
    bool mScrolling;
  };
  // Four buttons of 18 pixels need 72. With less height the bar gives 13 pixels to each arrow and
  // fills the rest with whole buttons: 60 - 26 = 34 and 44 - 26 = 18 both hold one, 26 and 20 hold
  // none. Spare height, as at 100, adds nothing.
  for (const TCase& c : {TCase{72, 4, false}, TCase{60, 1, true}, TCase{44, 1, true},
                         TCase{26, 0, true}, TCase{20, 0, true}, TCase{100, 4, false}}) {
    bar->SetSize(18, c.mHeight);
    EXPECT_EQ(bar->ButtonField()->ButtonCount(), c.mButtons) << c.mHeight;
    EXPECT_EQ(bar->IsScrolling(), c.mScrolling) << c.mHeight;
    EXPECT_EQ(bar->DownButton().IsVisible(), c.mScrolling) << c.mHeight;
  }

  // At 60 pixels one button between the arrows; the down button and the
  // wheel step to the last location and no further.
  bar->SetSize(18, 60);
  // The upper arrow ends at 13 and the single button at 13 + 18 = 31, where the lower arrow
  // begins.
  EXPECT_EQ(bar->ButtonField()->Position(), (TPoint{0, 13}));
  EXPECT_EQ(bar->DownButton().Position(), (TPoint{0, 31}));
  // Two clicks bring the first shown location from 0 to 2. Of the two wheel steps after them the
  // first reaches 3, the last index, and the second has no effect.
  for (int step = 0; step < 2; ++step) Click(bar->DownButton());
  EXPECT_EQ(bar->FirstShown(), 2);
  bar->OnMouseWheelDown(0, 0, 0);
  bar->OnMouseWheelDown(0, 0, 0);
  EXPECT_EQ(bar->FirstShown(), 3);
  EXPECT_EQ(ToolTips(*bar->ButtonField()), "Switch to drive '/'.");
  // Button indexes count from the first shown location, so button 0 is "/" here, and the library
  // folder "/usr/" after one wheel step up.
  Click(*bar->ButtonField()->ButtonAt(0));
  bar->OnMouseWheelUp(0, 0, 0);
  EXPECT_EQ(bar->FirstShown(), 2);
  Click(*bar->ButtonField()->ButtonAt(0));
  // At full height the bar starts at the first location again although it was scrolled to 2, so
  // buttons 0 and 1 are home and the user library.
  bar->SetSize(18, 72);
  Click(*bar->ButtonField()->ButtonAt(0));
  Click(*bar->ButtonField()->ButtonAt(1));
  EXPECT_EQ(browser->mBrowsed,
            (std::vector<std::string>{"/", "/usr/", Utf8(TDirectory::UserHome().Path()), "/tmp/"}));

  // Without size nothing is built.
  bar->SetSize(0, 0);
  EXPECT_EQ(bar->Locations().Count(), 0);
}

TEST_F(BrowserToolbarsTest, WithoutLibrariesTheRootFollowsHome) {
  const TPtr<TDrivesToolbarView> bar(new TDrivesToolbarView(mpBrowser.Get()));
  Place(bar, TRect{250, 0, 18, 60});
  // Two buttons would need only 36 pixels; 44 is the length of one button between both arrows, 13
  // + 18 + 13.
  EXPECT_EQ(bar->PreferredLength(), 44);
  ASSERT_EQ(bar->Locations().Count(), 2);
  EXPECT_EQ(Utf8(bar->Locations()[1]), "/");
  EXPECT_FALSE(bar->IsScrolling());
  // This browser does not override the browsing call, so the click really moves it and its current
  // directory can be checked.
  Click(*bar->ButtonField()->ButtonAt(1));
  EXPECT_EQ(Utf8(mpBrowser->CurrentDirectory().Path()), "/");
}

TEST_F(BrowserToolbarsTest, TheFileListSwitchesOpenTheSearchAndShowAllFiles) {
  // The files are written before the tree is rooted, so the listing that follows finds them.
  MakeFiles({"a.wav", "b.txt"});
  ASSERT_TRUE(RootAt(""));
  const TPtr<TFileListToolbarView> bar(new TFileListToolbarView(mpBrowser.Get()));
  Place(bar, TRect{240, 210, 54, 18});
  EXPECT_EQ(bar->ToolbarWidth(), 54);
  ASSERT_EQ(bar->Rack().Children().Count(), 3);
  std::vector<TSwitchButton<bool>*> switches;
  std::string tips;
  for (const TPtr<TView>& child : bar->Rack().Children()) {
    // The rack hands out plain views. The cast gives null for another kind of child, and the
    // assertion stops the test before such a pointer is used. The order collected here is the one
    // the indexes below rely on.
    switches.push_back(dynamic_cast<TSwitchButton<bool>*>(child.Get()));
    ASSERT_NE(switches.back(), nullptr);
    EXPECT_EQ(child->Size(), (TSurfaceSize{18, 18}));
    EXPECT_NE(switches.back()->OnButton().Bitmap(), nullptr);
    tips += Utf8(child->ToolTipText()) + "|";
  }
  EXPECT_EQ(tips,
            "Show/hide the search field.|Enable this option to preview samples when selecting "
            "them.|Shows all files when enabled.|");

  TFileListView& list = *mpBrowser->mpList;
  Click(*switches[0]);
  EXPECT_TRUE(list.IsSearchFieldShown());
  EXPECT_TRUE(HasKeyboardFocus(list.SearchField()));
  EXPECT_TRUE(switches[0]->IsOn());
  Click(*switches[0]);
  EXPECT_FALSE(list.IsSearchFieldShown());

  // This browser does not pre-listen: the switch stays off.
  Click(*switches[1]);
  EXPECT_FALSE(switches[1]->IsOn());

  // The browser's only filter is "*.wav", which hides b.txt until the third switch lifts it; the
  // ".." row is there because the list shows folders too.
  EXPECT_EQ(ListRows(), ".. a.wav");
  Click(*switches[2]);
  EXPECT_TRUE(mpBrowser->ShowAllFiles());
  EXPECT_EQ(ListRows(), ".. a.wav b.txt");
}

TEST_F(BrowserToolbarsTest, PresetButtonsRecallStoreAndShowTheirState) {
  TBrowserMessages messages;
  BrowserTest::MakeFolders(mBase, {"sub"});
  const TPtr<TFolderPresetsToolbarView::TPresetList> presets(
      new TFolderPresetsToolbarView::TPresetList());
  for (int i = 0; i < 4; ++i) presets->Append(new TNodeListPreset());
  // The browser's presets are the list's.
  for (int i = 0; i < 4; ++i) mpBrowser->mPresets[i] = presets->At(i);
  const TPtr<TFolderPresetsToolbarView> bar(new TFolderPresetsToolbarView(
      mpBrowser.Get(), presets.Get(), Text("Icons/Preset"), Text("Icons/InactivePreset")));
  Place(bar, TRect{250, 0, 18, 72});
  // File names count from one: index 2 gives the base path, then "3" and ".bmp".
  EXPECT_EQ(Utf8(bar->BitmapPaths()[2]), "Icons/InactivePreset3.bmp");
  EXPECT_EQ(Utf8(bar->ButtonAt(2)->ToolTipText()),
            "No preset stored.\nStore a preset with a right mouse button click.");
  TBitmap* const inactive = bar->ButtonAt(2)->Bitmap();
  ASSERT_NE(inactive, nullptr);

  ASSERT_TRUE(RootAt("sub"));
  // A right click stores the tree's current folder in the preset, a left click recalls it.
  Click(*bar->ButtonAt(2), kMouseRightDown, kMouseRightUp);
  EXPECT_EQ(Utf8(bar->BitmapPaths()[2]), "Icons/Preset3.bmp");
  EXPECT_EQ(Utf8(bar->ButtonAt(2)->ToolTipText()), mBase + "sub/");
  EXPECT_NE(bar->ButtonAt(2)->Bitmap(), inactive);
  EXPECT_EQ(messages.mMessages.back(), "info: Preset '3' was set from the current directory.");

  // An update with no change keeps the loaded bitmaps.
  TBitmap* const active = bar->ButtonAt(2)->Bitmap();
  TBitmap* const first = bar->ButtonAt(0)->Bitmap();
  bar->UpdateButtons();
  EXPECT_EQ(bar->ButtonAt(2)->Bitmap(), active);
  EXPECT_EQ(bar->ButtonAt(0)->Bitmap(), first);

  // Roots the tree elsewhere first; otherwise the recall would leave the root as it was and prove
  // nothing.
  ASSERT_TRUE(RootAt(""));
  Click(*bar->ButtonAt(2));
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), mBase + "sub/");
  EXPECT_EQ(messages.mMessages.back(), "info: Successfully restored preset '3'.");

  // Another list: its empty presets show inactive again.
  const TPtr<TFolderPresetsToolbarView::TPresetList> empty(
      new TFolderPresetsToolbarView::TPresetList());
  for (int i = 0; i < 4; ++i) empty->Append(new TNodeListPreset());
  bar->SetPresets(empty.Get());
  EXPECT_EQ(Utf8(bar->BitmapPaths()[2]), "Icons/InactivePreset3.bmp");
}

TEST_F(BrowserToolbarsTest, TheAddressBarFollowsTheTreeAndRootsItAtATypedFolder) {
  TBrowserMessages messages;
  BrowserTest::MakeFolders(mBase, {"sub"});
  ASSERT_TRUE(RootAt(""));
  const TPtr<TDirectoryListAddressBarView> bar(new TDirectoryListAddressBarView(&Tree()));
  Place(bar, TRect{0, 210, 200, 18});
  EXPECT_EQ(bar->Field().Size(), (TSurfaceSize{200, 18}));
  EXPECT_EQ(Utf8(bar->ShownPath()), mBase);
  // The bar shows the selected folder, not the root, which is still the base here.
  Tree().SelectDirectory(BaseFolder("sub/"));
  EXPECT_EQ(Utf8(bar->ShownPath()), mBase + "sub/");

  bar->Field().BeginEditing();
  bar->Field().SetText(Text("/usr"));
  bar->Field().EndEditing();
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), "/usr/");
  EXPECT_EQ(Utf8(Tree().SelectedDirectory().Path()), "/usr/");
  EXPECT_EQ(Utf8(bar->ShownPath()), "/usr/");

  // The typed path is resolved before it is checked: "missing/.." cancels out and the message
  // names "gone/". Root, shown path and field text all stay at or return to "/usr/".
  const std::string missing = mBase + "missing/../gone";
  bar->Field().BeginEditing();
  bar->Field().SetText(Text(missing));
  bar->Field().EndEditing();
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), "/usr/");
  EXPECT_EQ(Utf8(bar->ShownPath()), "/usr/");
  EXPECT_EQ(Utf8(bar->Field().Text()), "/usr/");
  ASSERT_FALSE(messages.mMessages.empty());
  EXPECT_EQ(messages.mMessages.back(),
            "error: : The directory '" + mBase + "gone/' is not accessible or does not exist");
}

TEST_F(BrowserToolbarsTest, TheToolbarsBesideTheBrowserInScreenshots) {
  MakeFiles({"a.wav", "b.txt"});
  BrowserTest::MakeFolders(mBase, {"sub"});
  ASSERT_TRUE(RootAt(""));
  const TPtr<TLibraryBrowser> libraries(new TLibraryBrowser());
  Place(TPtr<TDrivesToolbarView>(new TDrivesToolbarView(libraries.Get())),
        TRect{244, 4, 18, 72});
  const TPtr<TDrivesToolbarView> scrolling(new TDrivesToolbarView(libraries.Get()));
  Place(scrolling, TRect{244, 100, 18, 60});
  const TPtr<TFileListToolbarView> switches(new TFileListToolbarView(mpBrowser.Get()));
  Place(switches, TRect{4, 206, 54, 18});
  const TPtr<TFolderPresetsToolbarView::TPresetList> presets(
      new TFolderPresetsToolbarView::TPresetList());
  for (int i = 0; i < 4; ++i) presets->Append(new TNodeListPreset());
  for (int i = 0; i < 4; ++i) mpBrowser->mPresets[i] = presets->At(i);
  const TPtr<TFolderPresetsToolbarView> bar(new TFolderPresetsToolbarView(
      mpBrowser.Get(), presets.Get(), Text("Icons/Preset"), Text("Icons/InactivePreset")));
  Place(bar, TRect{270, 4, 18, 72});
  Place(TPtr<TDirectoryListAddressBarView>(new TDirectoryListAddressBarView(&Tree())),
        TRect{64, 206, 176, 18});
  Shot("browser-toolbars-off-empty");

  TBrowserMessages messages;
  // Changes the state through the browser rather than by clicking, so the switches have to pick it
  // up from there.
  mpBrowser->OpenSearchField();
  mpBrowser->ChangeShowAllFiles(true);
  Click(*bar->ButtonAt(2), kMouseRightDown, kMouseRightUp);
  Click(*bar->ButtonAt(0), kMouseRightDown, kMouseRightUp);
  EXPECT_EQ(Utf8(bar->BitmapPaths()[0]), "Icons/Preset1.bmp");
  Shot("browser-toolbars-on-stored");
  for (const TPtr<TView>& child : switches->Rack().Children()) {
    auto* button = dynamic_cast<TSwitchButton<bool>*>(child.Get());
    ASSERT_NE(button, nullptr);
    // Index 1 is the pre-listen switch, which nothing turned on; the other two must be on.
    EXPECT_EQ(button->IsOn(), child != switches->Rack().Children()[1]);
  }
}

}  // namespace

}  // namespace velmora
