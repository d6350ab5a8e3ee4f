/*
 * Tests the disk browser as a whole: how its folder tree and its file list share selection, focus
 * and commands, and how it rescans, keeps presets and opens folders. A test makes files on disk,
 * roots the tree there and calls the browser's methods directly, then reads the rows of both views
 * as text in which a star marks a selected row and leading dots mark the depth in the tree.
 * Rescans come in two steps, a mark and a later Refresh that does the work if the browser is
 * visible, so tests of the mark first settle what is still waiting. Many commands go to whichever
 * view has the keyboard focus, which is why focus is set up before they are called.
 */
#include "editors/browser/DiskBrowserView.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "editors/browser/BrowserFixture.h"
#include "editors/browser/DirOrFileDialogs.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/TextField.h"
#include "foundation/system/SystemServices.h"
#include "gui/views/BaseViewsPrefs.h"

namespace velmora {

namespace {

using BrowserTest::BrowserFixture;
using BrowserTest::MakeFolders;
using BrowserTest::OpenDialogOf;
using BrowserTest::TBrowserMessages;
using BrowserTest::TTestDiskBrowser;
using VelmoraTest::Utf8;

class DiskBrowserViewTest : public BrowserFixture {
 protected:
  // Shown and refreshed once, so that nothing waits.
  void SettleRescan() {
    // Refresh carries out a waiting rescan, and the check makes sure none is left, so a mark seen
    // later comes from the test's own step.
    mpBrowser->Refresh();
    ASSERT_FALSE(mpBrowser->IsRescanPending());
  }
};

TEST_F(DiskBrowserViewTest, TheNewerOfTwoBrowsersIsCurrentAndTheOlderComesBack) {
  EXPECT_EQ(TDiskBrowserView::Current(), mpBrowser.Get());
  {
    // Constructing a browser makes it current at once, and the end of this block gives the place
    // back to the fixture's browser.
    TPtr<TTestDiskBrowser> newer(new TTestDiskBrowser());
    EXPECT_EQ(TDiskBrowserView::Current(), newer.Get());
  }
  EXPECT_EQ(TDiskBrowserView::Current(), mpBrowser.Get());

  // The older goes first: the newer stays, and its end leaves none.
  TPtr<TTestDiskBrowser> older(new TTestDiskBrowser());
  // Only the current browser and one previous browser are remembered. With this one current and
  // "older" previous, the fixture's browser has dropped out, so once both are gone the result is
  // null although the fixture's browser still lives.
  TPtr<TTestDiskBrowser> newer(new TTestDiskBrowser());
  older = nullptr;
  EXPECT_EQ(TDiskBrowserView::Current(), newer.Get());
  newer = nullptr;
  EXPECT_EQ(TDiskBrowserView::Current(), nullptr) << "the older's end cleared the previous slot";
}

TEST_F(DiskBrowserViewTest, AHiddenBrowserOnlyMarksItsRescanUntilShown) {
  MakeFolders(mBase, {"A"});
  ASSERT_TRUE(RootAt(""));
  SettleRescan();
  // Kept as a baseline, since setting up has already caused rescans; the test then counts from
  // here.
  const int rescans = mpBrowser->mContentsRescans;

  mpBrowser->SetVisible(false);
  MakeFolders(mBase, {"B"});
  mpBrowser->Rescan();
  EXPECT_TRUE(mpBrowser->IsRescanPending());
  // A refresh while hidden neither lists the folders nor clears the mark, so the rescan is put off
  // and not lost.
  mpBrowser->Refresh();
  EXPECT_EQ(mpBrowser->mContentsRescans, rescans);
  EXPECT_EQ(Rows(), "root* A") << "the tree is not listed again while hidden";

  mpBrowser->SetVisible(true);
  mpBrowser->Refresh();
  EXPECT_FALSE(mpBrowser->IsRescanPending());
  // Exactly one more than the baseline: the work put off while hidden is done once.
  EXPECT_EQ(mpBrowser->mContentsRescans, rescans + 1);
  EXPECT_EQ(Rows(), "root* A B");
}

TEST_F(DiskBrowserViewTest, ChangesMarkARescanOnlyInAnUnfoldedFolder) {
  MakeFolders(mBase, {"A/x", "B"});
  ASSERT_TRUE(RootAt(""));
  SettleRescan();
  // "B" is folded, and the file list shows the selected root, so neither view lists the contents
  // of "B".
  mpBrowser->OnFileSystemChanged(BaseFolder("B/"));
  EXPECT_FALSE(mpBrowser->IsRescanPending()) << "a folded folder is not shown listed";
  mpBrowser->OnFileSystemChanged(BaseFolder("elsewhere/"));
  EXPECT_FALSE(mpBrowser->IsRescanPending());

  // The program itself changes the listed root while hidden.
  mpBrowser->SetVisible(false);
  MakeFolders(mBase, {"C"});
  // The notice is not addressed to the browser, so this also proves that the browser listens for
  // changes made by the program. Being hidden keeps the mark in place until it has been checked.
  NotifyDirectoryChanged(BaseFolder());
  EXPECT_TRUE(mpBrowser->IsRescanPending());
  mpBrowser->SetVisible(true);
  mpBrowser->Refresh();
  EXPECT_EQ(Rows(), "root* A B C");
}

TEST_F(DiskBrowserViewTest, PresetsReportWhatTheyDidNumberedFromOne) {
  MakeFolders(mBase, {"kept/sub", "removed/sub"});
  TBrowserMessages messages;
  ASSERT_TRUE(RootAt("removed/"));
  // Presets count from zero in the code and from one in the messages, so index 2 is reported as
  // '3'.
  mpBrowser->StoreFolderPreset(2);
  // A deep folder is shown under its parent, so preset 0 holds the root "kept/" with "sub"
  // selected, which is the state expected at the end.
  mpBrowser->BrowseTo(BaseFolder("kept/sub/"));
  mpBrowser->StoreFolderPreset(0);
  mpBrowser->RecallFolderPreset(1);  // never stored: silent
  std::filesystem::remove_all(mBase + "removed");
  mpBrowser->RecallFolderPreset(2);
  // Moves the tree elsewhere first, so that the last recall has a visible effect.
  ASSERT_TRUE(RootAt(""));
  mpBrowser->RecallFolderPreset(0);

  // Five preset calls follow the first store or are it, yet only four messages are expected, as
  // the recall of the empty preset adds none.
  const std::vector<std::string> expected = {
      "info: Preset '3' was set from the current directory.",
      "info: Preset '1' was set from the current directory.",
      "warning: Cannot restore preset '3': The folder '" + mBase +
          "removed/' no longer exists, or is currently not accessible.",
      "info: Successfully restored preset '1'.",
  };
  EXPECT_EQ(messages.mMessages, expected);
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), mBase + "kept/");
  EXPECT_EQ(Rows(), "root sub*");
}

TEST_F(DiskBrowserViewTest, AStoredPresetIsASnapshotOfTheTree) {
  MakeFolders(mBase, {"A/x", "B"});
  TBrowserMessages messages;
  ASSERT_TRUE(RootAt(""));
  mpBrowser->StoreFolderPreset(0);
  // Unfolding "A" after the store must not reach into the preset; if the preset shared the live
  // tree, the recall would show "A" unfolded.
  Unfold("A");
  mpBrowser->RecallFolderPreset(0);
  EXPECT_EQ(Rows(), "root* A B");
}

TEST_F(DiskBrowserViewTest, BrowseToRootsShallowFoldersAtThemselvesAndDeepOnesAtTheirParent) {
  MakeFolders(mBase, {"c/d"});
  struct TCase {
    std::string mFolder;
    std::string mRoot;
    std::string mSelected;
  };
  const std::string home = Utf8(TDirectory::UserHome().Path());
  std::vector<TCase> cases = {
      {"/", "/", "/"},
      {"/tmp/", "/tmp/", "/tmp/"},
      {mBase + "c/", mBase, mBase + "c/"},
  };
  // The home folder is expected to become the root itself and not to appear under its parent,
  // unlike the deep folder above. It joins the cases only where it exists and is deep enough.
  if (TDirectory::UserHome().Exists() && TDirectory::UserHome().Depth() >= 2) {
    cases.push_back({home, home, home});
  }
  for (const TCase& c : cases) {
    // The same browser runs through the cases in turn, so each call also has to replace the root
    // and selection left by the one before.
    mpBrowser->BrowseTo(BrowserTest::Folder(c.mFolder));
    EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), c.mRoot) << c.mFolder;
    EXPECT_EQ(Utf8(Tree().SelectedDirectory().Path()), c.mSelected) << c.mFolder;
    // The root is unfolded in each case, so its sub-folders are visible right after browsing.
    EXPECT_FALSE(Tree().RootNode()->IsFolded()) << c.mFolder;
  }
}

TEST_F(DiskBrowserViewTest, SelectionMovesReachTheTreeOnlyWithItsFocusSaveFirstAndLast) {
  MakeFolders(mBase, {"a", "b", "c/x"});
  ASSERT_TRUE(RootAt(""));
  // Without the focus only "first" and "last" act: "c" is neither unfolded
  // nor collapsed to the root row.
  struct TStep {
    // As the steps show, 0 and 1 go one row up and down, 2 and 3 collapse and expand, 4 and 5 go a
    // page up and down, and 6 and 7 go to the first and last row. The value 9 is no move and
    // changes nothing.
    int32_t mCommand;
    std::string mRows;
  };
  // Each step starts from the rows the step before left. The early 7 puts the selection on "c",
  // where the commands 3, 2, 4 and 0 would all show if they acted.
  const TStep unfocused[] = {{1, "root* a b c"}, {5, "root* a b c"}, {7, "root a b c*"},
                             {3, "root a b c*"}, {2, "root a b c*"}, {4, "root a b c*"},
                             {0, "root a b c*"}, {6, "root* a b c"}};
  for (const TStep& step : unfocused) {
    mpBrowser->NavigateSelection(step.mCommand);
    EXPECT_EQ(Rows(), step.mRows) << step.mCommand;
  }
  GrabKeyboardFocus(&Tree());
  // The selection starts on the root again, where the last step above left it. A page is larger
  // than this tree, so 4 and 5 end at the first and the last row.
  const TStep focused[] = {{1, "root a* b c"}, {1, "root a b* c"}, {0, "root a* b c"},
                           {7, "root a b c*"}, {4, "root* a b c"}, {5, "root a b c*"},
                           {6, "root* a b c"}, {9, "root* a b c"}};
  for (const TStep& step : focused) {
    mpBrowser->NavigateSelection(step.mCommand);
    EXPECT_EQ(Rows(), step.mRows) << step.mCommand;
  }
}

TEST_F(DiskBrowserViewTest, CollapseAndExpandActOnTheFocusedTree) {
  MakeFolders(mBase, {"a/x", "b"});
  ASSERT_TRUE(RootAt(""));
  GrabKeyboardFocus(&Tree());
  mpBrowser->NavigateSelection(1);
  // Expanding unfolds "a" but leaves the selection on it; it takes another move down to reach "x".
  mpBrowser->NavigateSelection(3);
  EXPECT_EQ(Rows(), "root a* .x b");
  mpBrowser->NavigateSelection(1);
  mpBrowser->NavigateSelection(2);
  EXPECT_EQ(Rows(), "root a* b") << "collapse on a leaf folds and selects its parent";
  // "a" is already folded, so the command passes to its parent: the root is folded and selected,
  // and its rows disappear.
  mpBrowser->NavigateSelection(2);
  EXPECT_EQ(Rows(), "root*") << "a folded folder's parent is the shown root row";
}

TEST_F(DiskBrowserViewTest, FocusGoesToTheShownTreeWithARowSelected) {
  MakeFolders(mBase, {"a"});
  ASSERT_TRUE(RootAt(""));
  // With nothing selected, the star on the root row below can only come from the focus call.
  Tree().ClearSelection();
  mpBrowser->ToggleListFocus();
  EXPECT_TRUE(HasKeyboardFocus(&Tree()));
  EXPECT_TRUE(mpBrowser->HoldsKeyboardFocus());
  EXPECT_EQ(Rows(), "root* a");

  ReleaseKeyboardFocus(&Tree());
  Tree().SetVisible(false);
  // Both ways of giving focus are tried in a row, as each has to respect the hidden tree.
  mpBrowser->ToggleListFocus();
  mpBrowser->FocusBrowser();
  EXPECT_FALSE(HasKeyboardFocus(&Tree())) << "a hidden tree gets no focus";
}

TEST_F(DiskBrowserViewTest, FocusBrowserPrefersAListWithRowsElseTheShownTree) {
  MakeFolders(mBase, {"a"});
  TFileListView& list = *mpBrowser->mpList;
  // With files only, the folder "a" gives no row, so the list is truly empty until wave files are
  // made.
  list.SetListingMode(TFileListRootNode::kFilesOnly);
  ASSERT_TRUE(RootAt(""));
  Tree().ClearSelection();
  ASSERT_EQ(list.ItemCount(), 0);
  // An empty list: the shown tree, its first row selected.
  mpBrowser->FocusBrowser();
  EXPECT_TRUE(HasKeyboardFocus(&Tree()));
  EXPECT_EQ(Rows(), "root* a");

  // A list that holds the focus keeps it, rows or not.
  MakeFiles({"x.wav", "y.wav"});
  // The files were made behind the browser's back, so the list is refreshed by hand to have rows
  // while the tree still holds the focus.
  list.RefreshList();
  mpBrowser->FocusBrowser();
  EXPECT_TRUE(HasKeyboardFocus(&Tree()));

  // Else a list with rows, its first row selected without pre-listening.
  ReleaseKeyboardFocus(&Tree());
  // Now no view has the focus and the list has rows, so the list wins over the tree.
  mpBrowser->FocusBrowser();
  EXPECT_TRUE(HasKeyboardFocus(&list));
  EXPECT_EQ(ListRows(), "x.wav* y.wav");
  // No pending file selection means that giving the list the focus does not start playing its
  // first file.
  EXPECT_FALSE(list.IsFileSelectedPending());
  // Selects the second row, because a selection wrongly reset to the first row would then be
  // noticed.
  list.SelectIndex(1);
  ReleaseKeyboardFocus(&list);
  mpBrowser->FocusBrowser();
  EXPECT_EQ(ListRows(), "x.wav y.wav*") << "a selection stays";

  // A hidden tree leaves the focus to the list, even an empty one.
  ReleaseKeyboardFocus(&list);
  Tree().SetVisible(false);
  // "a/" holds no files, so the list is empty again, and with the tree hidden it is the one view
  // left to take the focus.
  list.SetDirectory(BaseFolder("a/"));
  ASSERT_EQ(list.ItemCount(), 0);
  mpBrowser->FocusBrowser();
  EXPECT_TRUE(HasKeyboardFocus(&list));
}

TEST_F(DiskBrowserViewTest, TheFocusLockLetsOnlyMiddleClicksAndAltClicksIntoTheLists) {
  // The click check reads these shared preferences, so they are created for this test and
  // destroyed at its end.
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Create(false);
  ASSERT_NE(prefs, nullptr);
  struct TCase {
    bool mLocked;
    int32_t mX;
    int32_t mFlags;
    bool mTakes;
  };
  // The first two cases are the same click, refused only because of the lock. Under the lock the
  // whole set of flags counts: 0x80 passes but 0xA0 does not, and 0x22 passes but 0x26 does not.
  // The last case is refused without the lock, because of where x = 300 lies.
  const TCase cases[] = {
      {false, 20, 0x20, true},   {true, 20, 0x20, false}, {true, 20, 0x80, true},
      {true, 20, 0x22, true},    {true, 20, 0xA0, false}, {true, 20, 0x26, false},
      {false, 300, 0x80, false},
  };
  // The value is put back after the loop and before the preferences are destroyed, so the cases
  // leave no changed setting.
  const bool before = prefs->mLockFocusToMiddleFrame.Value();
  for (const TCase& c : cases) {
    prefs->mLockFocusToMiddleFrame = c.mLocked;
    EXPECT_EQ(mpBrowser->WantsFocusOnClick(c.mX, 20, c.mFlags), c.mTakes)
        << c.mLocked << " " << c.mX << " " << c.mFlags;
  }
  prefs->mLockFocusToMiddleFrame = before;
  TBaseViewsPrefs::Destroy();
}

TEST_F(DiskBrowserViewTest, TheTreeListsItsSelectedFolderInTheFileList) {
  MakeFolders(mBase, {"sub/deeper"});
  MakeFiles({"a.wav", "sub/b.wav", "sub/c.txt"});
  // "sub/" is deep, so it becomes a selected row under its parent, and that selection fills the
  // file list.
  mpBrowser->BrowseTo(BaseFolder("sub/"));
  EXPECT_EQ(Utf8(mpBrowser->CurrentDirectory().Path()), mBase + "sub/");
  // "c.txt" is left out because it fits none of the file patterns; showing all files below brings
  // it in without a new selection.
  EXPECT_EQ(ListRows(), ".. deeper b.wav");
  mpBrowser->ChangeShowAllFiles(true);
  EXPECT_EQ(ListRows(), ".. deeper b.wav c.txt");
  // The first row is the root, so moving there makes the file list follow to the base folder.
  Tree().MoveSelection(kListMoveFirst, false);
  EXPECT_EQ(Utf8(mpBrowser->CurrentDirectory().Path()), mBase);
}

TEST_F(DiskBrowserViewTest, SelectionMovesInTheFocusedFileListExtendWithShift) {
  MakeFiles({"a.wav", "b.wav", "c.wav", "d.wav"});
  mpBrowser->mpList->SetListingMode(TFileListRootNode::kFilesOnly);
  ASSERT_TRUE(RootAt(""));
  mpBrowser->ToggleListFocus();  // the tree
  mpBrowser->ToggleListFocus();  // the list, its first row selected
  ASSERT_TRUE(HasKeyboardFocus(mpBrowser->mpList.Get()));
  EXPECT_FALSE(mpBrowser->mpList->IsFileSelectedPending()) << "selected without pre-listening";
  // Recorded now and compared after the steps, to show that moves in the list leave the tree's
  // selection alone.
  const std::string treeRows = Rows();
  struct TStep {
    int32_t mCommand;
    int32_t mModifiers;
    std::string mRows;
  };
  // The steps build on each other. Shift keeps the starting row: from "b" it first reaches "c",
  // then "d". The plain 6 drops that range, and after 5 has chosen "d", Shift with 0 extends
  // upwards to "c".
  const TStep steps[] = {
      {1, 0, "a.wav b.wav* c.wav d.wav"},
      {1, kKeyModifierShift, "a.wav b.wav* c.wav* d.wav"},
      {7, kKeyModifierShift, "a.wav b.wav* c.wav* d.wav*"},
      {6, 0, "a.wav* b.wav c.wav d.wav"},
      {5, 0, "a.wav b.wav c.wav d.wav*"},
      {0, kKeyModifierShift, "a.wav b.wav c.wav* d.wav*"},
      {4, 0, "a.wav* b.wav c.wav d.wav"},
      {2, 0, "a.wav* b.wav c.wav d.wav"},  // a file row has nothing to collapse
  };
  for (const TStep& step : steps) {
    // Holds the modifiers down for one step only, as the object ends with each pass of the loop.
    // NavigateSelection takes no modifiers as arguments.
    BrowserTest::THeldModifiers held(step.mModifiers);
    mpBrowser->NavigateSelection(step.mCommand);
    EXPECT_EQ(ListRows(), step.mRows) << step.mCommand << " " << step.mModifiers;
  }
  EXPECT_EQ(Rows(), treeRows) << "first and last stay in the focused list";
  // The selection is on the file "a.wav", which cannot unfold, so the command marks a file
  // selection as pending instead.
  mpBrowser->NavigateSelection(3);
  EXPECT_TRUE(mpBrowser->mpList->IsFileSelectedPending()) << "Expand pre-listens a file";
}

TEST_F(DiskBrowserViewTest, EditActionsGoToTheFocusedListOrNowhere) {
  MakeFolders(mBase, {"folder"});
  MakeFiles({"a.wav"});
  ASSERT_TRUE(RootAt(""));
  TBrowserMessages messages;
  // Nothing has the focus here, so the command has no target, although the tree has its root row
  // selected.
  mpBrowser->DeleteSelected();
  EXPECT_TRUE(messages.mMessages.empty()) << "no list has the focus";

  GrabKeyboardFocus(&Tree());
  mpBrowser->DeleteSelected();
  // Moves the focus to the list, so the same call now concerns the file and not the folder
  // selected in the tree.
  GrabKeyboardFocus(mpBrowser->mpList.Get());
  mpBrowser->mpList->SelectFileByName(u"a.wav");
  mpBrowser->DeleteSelected();
  // Two messages for three calls, in the order of the focus: the first names the base folder in
  // quotes, the second the file.
  ASSERT_EQ(messages.mMessages.size(), 2u);
  EXPECT_NE(messages.mMessages[0].find("'" + mBase + "'"), std::string::npos)
      << messages.mMessages[0];
  EXPECT_NE(messages.mMessages[1].find("a.wav"), std::string::npos) << messages.mMessages[1];
}

TEST_F(DiskBrowserViewTest, TheFileListOpensTheNameDialogsButNeverRenamesDotDot) {
  MakeFolders(mBase, {"sub"});
  MakeFiles({"sub/kick.wav"});
  ASSERT_TRUE(RootAt(""));
  Tree().SelectIndex(1);
  TFileListView& list = *mpBrowser->mpList;
  ASSERT_EQ(ListRows(), ".. kick.wav");
  // The dialogs open as children of the platform's main window, so the test window takes that
  // role, and OpenDialogOf can find them there.
  mRig.mpPlatform->mpMainWindow = mpWindow.Get();
  // Runs on leaving the test, even through a failed assertion. Open dialogs are closed before the
  // main window is taken away again.
  const TScopeExit restore([this] {
    mpWindow->CloseChildWindowsOfKind(kModalDialogKind);
    mRig.mpPlatform->mpMainWindow = nullptr;
  });
  // Row 0 is "..", which stands for the parent folder and not for an entry of this one, so no
  // dialog may open.
  list.SelectIndex(0);
  list.RenameSelected();
  EXPECT_FALSE(OpenDialogOf<TRenameDirOrFileDialog>(*mpWindow));
  list.SelectIndex(1);
  list.RenameSelected();
  const TPtr<TRenameDirOrFileDialog> rename = OpenDialogOf<TRenameDirOrFileDialog>(*mpWindow);
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(Utf8(rename->Field()->Text()), "kick.wav");
  // Closes the rename dialog without a change, so "kick.wav" keeps its name and the next dialog
  // opens alone.
  DialogTest::TDialogRig::Type(rename.Get(), DialogTest::NamedKey(kKeyCodeEscape));
  // A new folder goes into the listed folder, whatever is selected.
  list.CreateNewDirectory();
  const TPtr<TNewDirectoryDialog> create = OpenDialogOf<TNewDirectoryDialog>(*mpWindow);
  ASSERT_NE(create, nullptr);
  DialogTest::TDialogRig::Type(create.Get(), DialogTest::CharKey(u'n'));
  DialogTest::TDialogRig::Type(create.Get(), DialogTest::NamedKey(kKeyCodeReturn));
  // "kick.wav" is still the selected row, yet the folder "n" appears in "sub/", the folder being
  // listed.
  EXPECT_TRUE(std::filesystem::is_directory(mBase + "sub/n"));
}

TEST_F(DiskBrowserViewTest, RevealOpensTheFileManagerOnTheFolder) {
  MakeFolders(mBase, {"tools", "sub"});
  MakeFiles({"sub/kick.wav"});
  ASSERT_TRUE(RootAt(""));
  BrowserTest::TStandInOpener opener(mBase + "tools/");
  // The rows are sorted, so index 1 is "sub" although "tools" was made first.
  Tree().SelectIndex(1);
  GrabKeyboardFocus(&Tree());
  mpBrowser->RevealSelected();
  EXPECT_EQ(opener.NextArguments(), mBase + "sub/|");
  // The list opens its folder, a file of it selected.
  TFileListView& list = *mpBrowser->mpList;
  list.SelectFileByName(u"kick.wav");
  GrabKeyboardFocus(&list);
  mpBrowser->RevealSelected();
  // The same text as for the tree: the selected "kick.wav" is not passed on, only its folder.
  EXPECT_EQ(opener.NextArguments(), mBase + "sub/|");
}

TEST_F(DiskBrowserViewTest, LoadingTakesTheSelectedFilesInOrder) {
  MakeFiles({"a.wav", "b.wav", "c.wav"});
  mpBrowser->mpList->SetListingMode(TFileListRootNode::kFilesOnly);
  ASSERT_TRUE(RootAt(""));
  // Nothing is selected yet, so no load may happen at all, not even one with an empty list of
  // files.
  mpBrowser->LoadSelectedFiles(false);
  EXPECT_TRUE(mpBrowser->mLoaded.empty());
  mpBrowser->SelectAllFiles();
  mpBrowser->LoadSelectedFiles(true);
  // The three files arrive in a single call, in the order of the rows, and the flag given as true
  // shows as "-o" at the end.
  ASSERT_EQ(mpBrowser->mLoaded.size(), 1u);
  EXPECT_EQ(mpBrowser->mLoaded[0], mBase + "a.wav " + mBase + "b.wav " + mBase + "c.wav -o");
}

TEST_F(DiskBrowserViewTest, AChangeInTheListedFolderMarksARescan) {
  MakeFolders(mBase, {"listed"});
  ASSERT_TRUE(RootAt(""));
  Tree().SelectIndex(1);  // folded, and listed in the file list
  SettleRescan();
  ASSERT_EQ(Utf8(mpBrowser->CurrentDirectory().Path()), mBase + "listed/");
  // "listed" is folded in the tree, like "B" in the earlier test, but the file list shows its
  // contents, and that is enough to mark a rescan.
  mpBrowser->OnFileSystemChanged(BaseFolder("listed/"));
  EXPECT_TRUE(mpBrowser->IsRescanPending());
}

}  // namespace

}  // namespace velmora
