/*
 * Runs a disk browser in a real window on an X display, with simulated clicks and key strokes, and
 * checks selection, focus, menus, dialogs and the files on disk. Input and its effects arrive some
 * time after they are sent, so the tests poll with WaitUntil and pump the window's events before
 * each look at the state. The fixture sets up skin, fonts, window, key bindings and browser in
 * that order and takes them down so that the views go before what they draw with.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editors/browser/BrowserTestSupport.h"
#include "editors/browser/DirOrFileDialogs.h"
#include "editors/browser/DiskBrowserKeyBindings.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/TextField.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/keysym.h>

namespace velmora {

namespace {

using BrowserTest::MakeFolders;
using BrowserTest::OpenDialogOf;
using BrowserTest::TBrowserMessages;
using BrowserTest::TTestDiskBrowser;
using VelmoraTest::Utf8;
using ViewsXvfbTest::TBodyWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

// The fixture's window, the dialogs' parent.
TWindow* gBrowserMainWindow = nullptr;

// A browser of 400 x 240 in a window of its size, with the Disk Browser
// keys in the window's registry, on a folder of the test's own.
class DiskBrowserXvfbTest : public TBodyWindowFixture {
 protected:
  // An assertion or a skip in here ends the set-up early and the test body does not run, but
  // TearDown still does, which is why it repeats the display check.
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mSkin.emplace();
    TFontEngine::CreateInstance();
    // The key names of the menus' key hints.
    TKeyboardTranslator::Create(false);
    mBase = VelmoraTest::CurrentTestFolder("browser-xvfb-");
    MakeFolders(mBase, {"fav/sub", "other"});
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
      ASSERT_TRUE(VelmoraTest::WriteFileText(mBase + name, ""));
    }
    OpenWindow(TSurfaceSize{400, 240});
    gBrowserMainWindow = mpWindow.Get();
    mSavedHooks = WindowApplicationHooks();
    // The lambda captures nothing, so it has to find the window through the global, which is set
    // just before and cleared in TearDown.
    WindowApplicationHooks().mpMainWindow = [] { return gBrowserMainWindow; };
    // The creator is in place only for the one ResetKeyBindings call, which gives this window a
    // TKeyboardBindings registry. Clearing it right after keeps it from applying to windows made
    // later; the cast below confirms the registry's type.
    SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
    mpWindow->ResetKeyBindings();
    SetWindowKeyBindingsCreator(nullptr);
    auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
    ASSERT_NE(bindings, nullptr);
    // Registered under the test browser's own type, the one that receives the strokes.
    RegisterDiskBrowserKeyBindings(*bindings, &typeid(TTestDiskBrowser));
    mpBrowser = new TTestDiskBrowser();
    // Folders stay out of the file list, so rows 0, 1 and 2 are a.wav, b.wav and c.wav, and the
    // tests can address files by row number.
    mpBrowser->mpList->SetListingMode(TFileListRootNode::kFilesOnly);
    mpBrowser->SetSize(400, 240);
    mpFrame->AddChild(mpBrowser);
    // The preset is a temporary that lives until the end of this statement, long enough for
    // Rebuild to read it.
    ASSERT_TRUE(mpBrowser->mpTree->Rebuild(
        *TPtr<TNodeListPreset>(new TNodeListPreset(nullptr, BrowserTest::Folder(mBase).Path()))));
    ASSERT_TRUE(ShowWindow());
    // Key strokes go to the window with the system focus, so sending one earlier could lose it.
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    // The hooks go back before the window is released, so that nothing can ask for a main window
    // that is gone.
    WindowApplicationHooks() = mSavedHooks;
    gBrowserMainWindow = nullptr;
    ReleaseMouseCapture(0, 0, 0);
    mpBrowser.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    TKeyboardTranslator::Destroy();
    TFontEngine::DestroyInstance();
    mSkin.reset();
  }

  // Each name is followed by a space, the last one too: two selected rows read "a.wav b.wav ".
  // Expected texts must end the same way.
  std::string Selected(const TNodeListView& list) const {
    std::string rows;
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      if (list.IsSelected(row)) rows += Utf8(list.NodeAtRow(row)->Name()) + " ";
    }
    return rows;
  }
  bool SelectedIs(const TNodeListView& list, const std::string& rows) {
    // Pump() comes first so that events are handled before each comparison. The wait relies on it
    // returning false, since true would end the wait at once.
    return WaitUntil([&] { return Pump() || Selected(list) == rows; });
  }
  // A point 30 pixels in from the row's left edge and halfway down: a row at 100, 40 that is 16
  // high gives 130, 48.
  TPoint ListRowPoint(int32_t row) const {
    const TRect rect = mpBrowser->mpList->RowRect(row);
    return TPoint{rect.mX + 30, rect.mY + rect.mHeight / 2};
  }

  // The first visible child window of that kind, or null if there is none. The waits use the null
  // to see that a menu has closed.
  TViewWindow* ChildOfKind(TWindowKind kind) const {
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (child->HasHandle() && child->IsVisible() && child->WindowKind() == kind) {
        return dynamic_cast<TViewWindow*>(child.Get());
      }
    }
    return nullptr;
  }

  // Presses and releases the right button at the point: whether a menu
  // opened.
  bool RightClickMenu(const TPoint& point) {
    // The pointer is moved and allowed to settle before the press, and the press before the
    // release, so that each step is handled on its own. The result says only that some popup is
    // visible, not which menu it is.
    MoveTo(point);
    Settle();
    Button(3, true);
    Settle();
    Button(3, false);
    return WaitUntil([&] { return Pump() || ChildOfKind(kPopupWindowKind); });
  }

  // Offscreen surfaces for the skin's textures (menus, dialogs).
  SkinRig::TImageFilePort mPort;
  std::string mBase;
  TPtr<TTestDiskBrowser> mpBrowser;
  // A copy of the whole set of hooks, so TearDown restores more than the one changed here.
  TWindowApplicationHooks mSavedHooks;
};

TEST_F(DiskBrowserXvfbTest, TheFileListsMainRoad) {
  TFileListView& list = *mpBrowser->mpList;
  for (const auto& [name, size] : {std::pair{"a.wav", 2000}, {"b.wav", 1500000}, {"notes.txt", 10}}) {
    ASSERT_TRUE(VelmoraTest::WriteFileText(mBase + name, std::string(size_t(size), 'x')));
  }
  ASSERT_TRUE(VelmoraTest::WriteFileText(
      mBase + "long sample with a name much too long for its row.wav", ""));
  mpBrowser->ChangeShowSize(true);
  mpBrowser->ChangeShowModificationDate(true);
  mpBrowser->ChangeShowAllFiles(true);
  list.RefreshList();
  Pump();
  // Three .wav files from the set-up, the long name and notes.txt; the folders fav and other are
  // not counted.
  ASSERT_EQ(list.ItemCount(), 5);

  // A click selects, a double click loads the row's file.
  Click(ListRowPoint(0));
  ASSERT_TRUE(SelectedIs(list, "a.wav "));
  ASSERT_TRUE(HasKeyboardFocus(&list));
  // Two clicks in a row on the same row make the double click. Row 1 is used because the single
  // click before it was on row 0.
  Click(ListRowPoint(1));
  Click(ListRowPoint(1));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpBrowser->mLoaded.empty(); }));
  EXPECT_EQ(mpBrowser->mLoaded[0], mBase + "b.wav c-");
  EXPECT_FALSE(list.IsFileSelectedPending()) << "the load cancels the report";
  WindowScreenshot(*mpWindow, "browser-file-list");

  // The right button opens "Disk Browser Files" on the row it selected.
  ASSERT_TRUE(RightClickMenu(ListRowPoint(2)));
  EXPECT_TRUE(SelectedIs(list, "c.wav "));
  WindowScreenshot(*ChildOfKind(kPopupWindowKind), "browser-file-list-menu");
  Stroke(XK_Escape);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !ChildOfKind(kPopupWindowKind); }));

  // Control + R renames the row: the name without its extension is typed
  // over.
  Stroke(XK_r, XK_Control_L);
  // Holding the pointer keeps the dialog object alive after its window closes, so HasHandle() can
  // still be asked below.
  TPtr<TRenameDirOrFileDialog> rename;
  // Waits for the focus too, not just for the dialog, or the typed letter would go to the main
  // window.
  ASSERT_TRUE(WaitUntil([&] {
    rename = OpenDialogOf<TRenameDirOrFileDialog>(*mpWindow);
    return Pump() || (rename && rename->HasSystemFocus());
  }));
  Stroke(XK_d);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Utf8(rename->Field()->Text()) == "d.wav"; }));
  WindowScreenshot(*rename, "browser-rename-dialog");
  Stroke(XK_Return);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || !rename->HasHandle(); }));
  EXPECT_TRUE(std::filesystem::exists(mBase + "d.wav"));
  EXPECT_FALSE(std::filesystem::exists(mBase + "c.wav"));
  // The list catches up some time after the file is renamed. d.wav takes over row 2, as it still
  // sorts between b.wav and the long name.
  EXPECT_TRUE(WaitUntil([&] {
    return Pump() || (list.ItemCount() == 5 && Utf8(list.NodeAtRow(2)->Name()) == "d.wav");
  }));
}

TEST_F(DiskBrowserXvfbTest, ShiftDownExtendsInTheListAndTabTogglesTheLists) {
  TFileListView& list = *mpBrowser->mpList;
  TDirectoryListView& tree = *mpBrowser->mpTree;
  Click(ListRowPoint(0));
  ASSERT_TRUE(SelectedIs(list, "a.wav "));
  ASSERT_TRUE(HasKeyboardFocus(&list));
  Stroke(XK_Down, XK_Shift_L);
  EXPECT_TRUE(SelectedIs(list, "a.wav b.wav ")) << Selected(list);
  Screenshot("browser-list-extended");

  Stroke(XK_Tab);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || HasKeyboardFocus(&tree); }));
  // The test does not depend on which row the tree starts from, only on the selection changing.
  const std::string before = Selected(tree);
  Stroke(XK_Down, XK_Shift_L);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || Selected(tree) != before; }));
  // Shift does not extend in the tree. With one row such as "fav " the first space is also the
  // last character, at 3; "fav other " would have it at 3 while the last character is at 9.
  EXPECT_EQ(Selected(tree).find(' '), Selected(tree).size() - 1) << "one row: " << Selected(tree);

  Stroke(XK_Tab, XK_Shift_L);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || HasKeyboardFocus(&list); }));

  // With the tree hidden Tab does nothing: the Down after it still moves
  // in the list, back on the root's files.
  tree.SelectIndex(0);
  list.SelectIndex(0);
  tree.SetVisible(false);
  // A Tab that does nothing leaves nothing to wait for. The Down sent after it serves as the
  // proof: had the focus moved, the list would not reach b.wav.
  Stroke(XK_Tab);
  Stroke(XK_Down);
  EXPECT_TRUE(SelectedIs(list, "b.wav ")) << Selected(list);
  EXPECT_TRUE(HasKeyboardFocus(&list));
}

TEST_F(DiskBrowserXvfbTest, TheTreesMenuOpensOnTheRowTheRightButtonSelected) {
  TDirectoryListView& tree = *mpBrowser->mpTree;
  // The root, fav and other; the test uses row 1, which is fav.
  ASSERT_GE(tree.ItemCount(), 3);
  const TRect row = tree.RowRect(1);
  ASSERT_TRUE(RightClickMenu(TPoint{row.mX + 30, row.mY + row.mHeight / 2}));
  EXPECT_TRUE(SelectedIs(tree, "fav "));
  WindowScreenshot(*ChildOfKind(kPopupWindowKind), "browser-directory-menu");
  Stroke(XK_Escape);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || !ChildOfKind(kPopupWindowKind); }));
}

TEST_F(DiskBrowserXvfbTest, ControlThreeOnARemovedPresetFolderWarns) {
  TBrowserMessages messages;
  ASSERT_TRUE(mpBrowser->mpTree->Rebuild(*TPtr<TNodeListPreset>(
      new TNodeListPreset(nullptr, BrowserTest::Folder(mBase + "fav/").Path()))));
  // Gives the browser the keyboard focus, without which Control + 3 would not reach its key
  // bindings.
  Click(TPoint{20, 8});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpBrowser->HoldsKeyboardFocus(); }));
  // Presets are counted from 0 here and from 1 on the keyboard and in the message, so 2 belongs to
  // Control + 3. The folder is removed only after storing, so the preset names a folder that once
  // existed.
  mpBrowser->StoreFolderPreset(2);
  std::filesystem::remove_all(mBase + "fav");
  Stroke(XK_3, XK_Control_L);
  const std::string warning = "warning: Cannot restore preset '3': The folder '" + mBase +
                              "fav/' no longer exists, or is currently not accessible.";
  EXPECT_TRUE(WaitUntil([&] {
    return Pump() || (!messages.mMessages.empty() && messages.mMessages.back() == warning);
  })) << (messages.mMessages.empty() ? std::string() : messages.mMessages.back());
}

}  // namespace

}  // namespace velmora
