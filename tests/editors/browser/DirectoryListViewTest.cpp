/*
 * Checks the folder tree against real folders under mBase: listing, refreshing, moving the root,
 * searching, and the actions on the selected folder. A test makes folders, roots the fixture's
 * tree with RootAt(), changes the disk or the tree, and compares the shown rows as one string. In
 * that string "root" stands for row 0, "*" marks the selected row and a leading dot marks a row
 * one level below the root's own sub-folders. Changes on disk show only after RefreshTree() or a
 * new root.
 */
#include "editors/browser/DirectoryListView.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "editors/browser/BrowserFixture.h"
#include "editors/browser/DirOrFileDialogs.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/TextField.h"
#include "support/FilePermissions.h"

namespace velmora {

namespace {

using BrowserTest::BrowserFixture;
using BrowserTest::MakeFolders;
using BrowserTest::OpenDialogOf;
using DialogTest::CharKey;
using DialogTest::NamedKey;
using DialogTest::TDialogRig;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

using DirectoryListViewTest = BrowserFixture;

TEST_F(DirectoryListViewTest, ListsInNaturalOrderAndFoldedFoldersOnlyKnowTheyHaveSubFolders) {
  // ".hidden" is a dot folder and "\xff-bad" no UTF-8: neither is listed.
  MakeFolders(mBase, {"Folder10", "Folder2", "a/sub", ".hidden", "b", "\xff-bad"});
  ASSERT_TRUE(RootAt(""));
  // Digits compare as numbers, so Folder2 comes before Folder10, and upper case does not sort
  // ahead of lower case.
  EXPECT_EQ(Rows(), "root* a b Folder2 Folder10");
  const auto* a = dynamic_cast<const TDirectoryNode*>(Tree().NodeAtRow(1));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsFolded());
  EXPECT_TRUE(a->HasSubdirectories());
  // Sub-folders are loaded on unfolding. Until then the node knows only that there are some, so
  // the flag is true while the child count is 0.
  EXPECT_EQ(a->ChildCount(), 0);
  EXPECT_FALSE(dynamic_cast<const TDirectoryNode*>(Tree().NodeAtRow(2))->HasSubdirectories());
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), mBase);

  // A refresh only asks a folded folder again whether it has sub-folders.
  MakeFolders(mBase, {"b/new"});
  // "b" was listed without sub-folders. After the refresh its flag is true, yet it stays folded
  // and childless, so the rows do not change.
  Tree().RefreshTree();
  const auto* b = dynamic_cast<const TDirectoryNode*>(Tree().NodeAtRow(2));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->IsFolded());
  EXPECT_TRUE(b->HasSubdirectories());
  EXPECT_EQ(b->ChildCount(), 0);
  EXPECT_EQ(Rows(), "root* a b Folder2 Folder10");
}

// A folder that cannot be read shows no sub-folders and unfolds to
// nothing; its readable siblings list as before.
TEST_F(DirectoryListViewTest, AnUnreadableFolderListsNoSubFolders) {
  MakeFolders(mBase, {"locked/inner", "open/inner"});
  ASSERT_EQ(0, chmod((mBase + "locked").c_str(), 0));
  // Declared before asUser and therefore run after it is gone. Without the restored mode the
  // clean-up could not remove the folder's contents.
  const TScopeExit unlock([&] { chmod((mBase + "locked").c_str(), 0755); });
  // A superuser reads past permission bits, and a mode of 0 would then lock nothing. The assertion
  // below keeps the test from passing for that reason.
  const VelmoraTest::TFilePermissionsApply asUser;
  ASSERT_TRUE(asUser.Active());
  ASSERT_TRUE(RootAt(""));
  EXPECT_EQ(Rows(), "root* locked open");
  const auto* locked = dynamic_cast<const TDirectoryNode*>(Tree().NodeAtRow(1));
  ASSERT_NE(locked, nullptr);
  EXPECT_FALSE(locked->HasSubdirectories());
  // Unfolding and refreshing both try to read the folder, and neither may add a child or drop the
  // row.
  Unfold("locked");
  Tree().RefreshTree();
  EXPECT_EQ(locked->ChildCount(), 0);
  EXPECT_EQ(Rows(), "root* locked open");
  EXPECT_TRUE(dynamic_cast<const TDirectoryNode*>(Tree().NodeAtRow(2))->HasSubdirectories());
}

TEST_F(DirectoryListViewTest, TheRootRowShowsItsPathShortenedInTheMiddle) {
  const std::string below = "a folder with a rather long name/";
  std::vector<std::string> folders;
  // Thirty folders, f10 to f39, give enough rows to need the scroll bar once "sub" is unfolded.
  for (int i = 10; i < 40; ++i) folders.push_back(below + "sub/f" + std::to_string(i));
  MakeFolders(mBase, folders);
  ASSERT_TRUE(RootAt(below));
  const TNodeListViewNode* root = Tree().RootNode();
  const std::string path = mBase + below;
  ASSERT_EQ(Utf8(root->Name()), path);
  EXPECT_EQ(Utf8(root->DisplayText()), path) << "only the drawing shortens it";
  const TPtr<SkinRig::TTextSurface> texts = SkinRig::MakeTextSurface(320, 240);
  const auto drawn = [&] {
    // Emptied first, so entry 0 is the text of this draw. The part up to the first colon is cut
    // off; an entry without one stays whole, because npos + 1 is 0.
    texts->mTexts.clear();
    Tree().DrawRow(*texts, 0, 0, TColor(0, 0, 0), TColor(255, 255, 255));
    return texts->mTexts.empty() ? std::string()
                                 : texts->mTexts[0].substr(texts->mTexts[0].find(':') + 1);
  };
  // The head's three characters, "..." and as much of the end as fits.
  const auto expectCutInTheMiddle = [&](const std::string& shown) {
    // For a shown text of 26 characters, the first 6 are the path's head and dots, and the other
    // 20 must equal the path's last 20.
    ASSERT_GT(shown.size(), 6u) << shown;
    EXPECT_EQ(shown.substr(0, 6), path.substr(0, 3) + "...");
    EXPECT_EQ(path.substr(path.size() - (shown.size() - 6)), shown.substr(6)) << "the path's end";
  };
  const std::string narrow = drawn();
  expectCutInTheMiddle(narrow);
  EXPECT_EQ(narrow.substr(narrow.size() - 5), "name/");
  const int32_t narrowWidth = Tree().Width();

  // Unfolding rows enough to show the scroll bar narrows the row without a
  // resize: the path's end still shows. Sized while the bar shows, the bar
  // gone the text widens.
  const int32_t barless = Tree().RowRect(0).mWidth;
  Unfold("sub");
  ASSERT_LT(Tree().RowRect(0).mWidth, barless) << "the scroll bar shows";
  const std::string barredNarrow = drawn();
  expectCutInTheMiddle(barredNarrow);
  EXPECT_LT(barredNarrow.size(), narrow.size());
  // Resized while the bar shows, so the text has to follow the width twice: now, and again when
  // the bar goes.
  Tree().SetSize(220, Tree().Height());
  const std::string barred = drawn();
  expectCutInTheMiddle(barred);
  EXPECT_GT(barred.size(), barredNarrow.size()) << "a resize gives it more room";
  // Folding the node does not update the rows by itself; RebuildRows() does, and that also lets
  // the bar hide.
  Tree().NodeAtRow(1)->SetFolded(true);
  Tree().RebuildRows();
  // Wider than the first measurement because the view itself has grown to 220 since then.
  ASSERT_GT(Tree().RowRect(0).mWidth, barless) << "the bar hides";
  const std::string wide = drawn();
  expectCutInTheMiddle(wide);
  EXPECT_GT(wide.size(), barred.size());

  // The tooltip over the shortened root is its whole path; a path drawn
  // whole has none.
  const int32_t x = Tree().AbsoluteOrigin().mX + 40;
  const int32_t y = Tree().RowRect(0).mY + 5;
  // The frame has to know which view lies under the mouse before the move event can reach the
  // tree.
  mpFrame->UpdateMouseOver(x, y, 0);
  Mouse(x, y, kMouseMove);
  EXPECT_EQ(Utf8(Tree().ToolTip()), path);
  // At 2000 the whole path fits, so the row draws it uncut and the tooltip becomes empty.
  Tree().SetSize(2000, Tree().Height());
  EXPECT_EQ(drawn(), path);
  EXPECT_EQ(Tree().ToolTip(), TString());

  // A search sees the whole path, whatever the row shows of it.
  Tree().SetSize(narrowWidth, Tree().Height());
  // The same width gives the same cut as at the start, so the resizes in between leave nothing
  // behind.
  EXPECT_EQ(drawn(), narrow);
  Tree().ShowSearchField();
  Tree().SetSearchText(Text("with a rather"));
  EXPECT_EQ(Tree().NodeAtRow(0), root);
  EXPECT_GT(Tree().ItemCount(), 1) << "the rows below the matching root show";
  Tree().SetSearchText(Text("no such folder"));
  // The root gets no exception: if nothing matches, its row goes too.
  EXPECT_EQ(Tree().ItemCount(), 0);
}

TEST_F(DirectoryListViewTest, RefreshKeepsUnfoldedSiblingsAndShowsAFolderRenamedOutsideFolded) {
  MakeFolders(mBase, {"A/x", "B/y", "C/z"});
  ASSERT_TRUE(RootAt(""));
  Unfold("A");
  Unfold("B");
  // Kept to compare addresses after the refresh, which shows whether the node was reused or built
  // anew.
  const TNodeListViewNode* nodeA = Tree().NodeAtRow(1);
  ASSERT_EQ(Rows(), "root* A .x B .y C");

  // To the refresh this is one folder gone and another one new, so B2 starts folded although B was
  // unfolded. C gains a sub-folder but stays folded, so "w" does not show.
  std::filesystem::rename(mBase + "B", mBase + "B2");
  MakeFolders(mBase, {"C/w"});
  Tree().RefreshTree();
  EXPECT_EQ(Rows(), "root* A .x B2 C");
  EXPECT_EQ(Tree().NodeAtRow(1), nodeA) << "an unchanged folder keeps its node";
  // Row 3 is B2, after the root, A and x.
  EXPECT_TRUE(Tree().NodeAtRow(3)->IsFolded());
}

TEST_F(DirectoryListViewTest, RebuildOfAMissingFolderAnswersFalseAndChangesNothing) {
  MakeFolders(mBase, {"A"});
  ASSERT_TRUE(RootAt(""));
  const TNodeListViewNode* root = Tree().RootNode();
  const TString selected = Tree().CurrentPreset()->SelectedNodeName();
  // Three ways to lack a usable folder: a missing path without a root node, the same path with
  // one, and an empty preset. The old root and selection must survive all three.
  for (const TPtr<TNodeListPreset>& preset :
       {TPtr<TNodeListPreset>(new TNodeListPreset(nullptr, BaseFolder("gone").Path())),
        TPtr<TNodeListPreset>(new TNodeListPreset(new TNodeListViewNode(BaseFolder("gone").Path()),
                                                  BaseFolder("gone").Path())),
        TPtr<TNodeListPreset>(new TNodeListPreset())}) {
    EXPECT_FALSE(Tree().Rebuild(*preset));
    EXPECT_EQ(Tree().RootNode(), root);
    EXPECT_EQ(Tree().CurrentPreset()->SelectedNodeName(), selected);
  }
}

TEST_F(DirectoryListViewTest, GoToParentSelectsTheFormerRootAndStopsAtTheTop) {
  MakeFolders(mBase, {"a/b", "a/c"});
  ASSERT_TRUE(RootAt("a/b/"));
  std::vector<std::string> selected;
  Tree().AddDirectorySelectedCallback(
      [&selected](const TDirectory& folder) { selected.push_back(Utf8(folder.Path())); });
  ASSERT_TRUE(Tree().CanGoToParent());
  Tree().GoToParent();
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), mBase + "a/");
  EXPECT_EQ(Rows(), "root b* c");
  // The new root is the parent, but the selection reported is the folder just left.
  EXPECT_EQ(selected.back(), mBase + "a/b/");
  EXPECT_EQ(Utf8(Tree().CurrentPreset()->SelectedNodeName()), mBase + "a/b/");

  // A former root far down the parent's rows stands in the middle.
  std::vector<std::string> many;
  // Forty folders, f10 to f49, put f40 at row 33, behind the root, b, c and the thirty from f10 to
  // f39.
  for (int i = 10; i < 50; ++i) many.push_back("a/f" + std::to_string(i));
  MakeFolders(mBase, many);
  ASSERT_TRUE(RootAt("a/f40/"));
  Tree().GoToParent();
  const int32_t row = Tree().SelectedIndex();
  ASSERT_EQ(Utf8(Tree().NodeAtRow(row)->Name()), "f40");
  // Makes sure the row lies beyond the first page; otherwise no scrolling would be needed and the
  // next check would prove nothing.
  ASSERT_LT(Tree().VisibleRowCount(), row);
  // With 10 visible rows, row 33 would put row 28 at the top, half a page above it.
  EXPECT_EQ(Tree().FirstVisibleRow(), row - Tree().VisibleRowCount() / 2);

  const TPtr<TNodeListPreset> top(new TNodeListPreset(nullptr, u"/"));
  ASSERT_TRUE(Tree().Rebuild(*top));
  EXPECT_FALSE(Tree().CanGoToParent());
  // At "/" the call does nothing, so callers need not ask CanGoToParent() first.
  Tree().GoToParent();
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), "/");
}

TEST_F(DirectoryListViewTest, AVanishedRootReRootsAtTheNearestExistingParent) {
  MakeFolders(mBase, {"x/y/z", "w"});
  ASSERT_TRUE(RootAt("x/y/"));
  // Removes the root and its parent together, so the search has to climb two levels before it
  // finds a folder.
  std::filesystem::remove_all(mBase + "x");
  Tree().RefreshTree();
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), mBase);
  EXPECT_EQ(Rows(), "root* w");

  // The root alone deleted: its parent.
  MakeFolders(mBase, {"w/v/u"});
  ASSERT_TRUE(RootAt("w/v/"));
  std::filesystem::remove_all(mBase + "w/v");
  Tree().RefreshTree();
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), mBase + "w/");
  // "u" went with "v", so "w" has no sub-folders left and the root stands alone.
  EXPECT_EQ(Rows(), "root*");
}

TEST_F(DirectoryListViewTest, ATreeBuiltOnAPresetsFolderListsItAtOnce) {
  MakeFolders(mBase, {"a", "b"});
  const TPtr<TNodeListPreset> preset(new TNodeListPreset(nullptr, BaseFolder().Path()));
  const TPtr<TDirectoryListView> tree(new TDirectoryListView(nullptr, preset));
  EXPECT_EQ(Utf8(tree->RootDirectory().Path()), mBase);
  // The constructor lists the folder without a call to Rebuild(): the root, a and b, with the root
  // selected.
  EXPECT_EQ(tree->ItemCount(), 3);
  EXPECT_TRUE(tree->IsSelected(0));
}

TEST_F(DirectoryListViewTest, ATreeWithoutPresetOrRootRefreshesToNothing) {
  // RootAt() has not been called, so the fixture's tree is still empty.
  EXPECT_EQ(Tree().ItemCount(), 0);
  Tree().RefreshTree();
  EXPECT_EQ(Tree().ItemCount(), 0);
  EXPECT_FALSE(Tree().CanGoToParent());

  const TPtr<TDirectoryListView> bare(new TDirectoryListView(nullptr, TPtr<TNodeListPreset>()));
  bare->RefreshTree();
  // "/" exists, yet the answer is false: a tree made without a preset does not take a root.
  EXPECT_FALSE(bare->Rebuild(*TPtr<TNodeListPreset>(new TNodeListPreset(nullptr, u"/"))));
  EXPECT_EQ(bare->ItemCount(), 0);
}

TEST_F(DirectoryListViewTest, SelectedAsRootKeepsItsUnfoldedSubFolders) {
  MakeFolders(mBase, {"A/x/deep", "A/y", "B"});
  ASSERT_TRUE(RootAt(""));
  Unfold("A");
  Unfold("x");
  // Row 1 is A, which becomes the root with x still unfolded below it.
  Tree().SelectIndex(1);
  Tree().SetSelectedAsRoot();
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), mBase + "A/");
  EXPECT_EQ(Rows(), "root* x .deep y");
}

TEST_F(DirectoryListViewTest, SelectionReportsTheFolderAndActivationMovesTheRoot) {
  MakeFolders(mBase, {"a/b/c", "a/d"});
  ASSERT_TRUE(RootAt("a/"));
  std::vector<std::string> selected;
  Tree().AddDirectorySelectedCallback(
      [&selected](const TDirectory& folder) { selected.push_back(Utf8(folder.Path())); });
  // Adding the callback reports the current selection at once, before anything is selected anew.
  ASSERT_EQ(selected, std::vector<std::string>{mBase + "a/"});
  Tree().SelectIndex(1);
  EXPECT_EQ(selected.back(), mBase + "a/b/");
  EXPECT_TRUE(Tree().IsDirectoryExpanded(BaseFolder("a/")));
  EXPECT_FALSE(Tree().IsDirectoryExpanded(BaseFolder("a/b/")));

  Tree().OnRowActivated(1, 0);
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), mBase + "a/b/");
  // Activating the root's own row goes up to the parent, where another row would become the root
  // itself.
  Tree().OnRowActivated(0, 0);
  EXPECT_EQ(Utf8(Tree().RootDirectory().Path()), mBase + "a/");
}

TEST_F(DirectoryListViewTest, DeleteAsksAndSendsTheFolderToTheTrash) {
  MakeFolders(mBase, {"keep", "trash-me"});
  ASSERT_TRUE(RootAt(""));
  BrowserTest::TBrowserMessages messages;
  Tree().SelectIndex(2);
  // The answer is set beforehand because the question comes up inside DeleteSelected(). With "No"
  // the folder must stay on disk.
  messages.mAnswers = {"No"};
  Tree().DeleteSelected();
  EXPECT_TRUE(std::filesystem::exists(mBase + "trash-me"));
  ASSERT_EQ(messages.mMessages.size(), 1u);
  // The recorded form is kind, caption and text, and the path keeps its trailing slash.
  EXPECT_EQ(messages.mMessages[0],
            "info: Confirm File Delete: Are you sure that you want to send '" + mBase +
                "trash-me/' to the Recycle Bin?");
}

TEST_F(DirectoryListViewTest, NameDialogsOpenOnTheSelectedFolderTheRootByItsOwnName) {
  MakeFolders(mBase, {"Root/sub"});
  ASSERT_TRUE(RootAt("Root"));
  mRig.mpPlatform->mpMainWindow = mpWindow.Get();
  // Runs on leaving the test, also after a failed assertion, so no open dialog and no stale main
  // window remain for the fixture's teardown.
  const TScopeExit restore([this] {
    mpWindow->CloseChildWindowsOfKind(kModalDialogKind);
    mRig.mpPlatform->mpMainWindow = nullptr;
  });
  const struct {
    int32_t mRow;
    const char* mName;
  } cases[] = {{1, "sub"}, {0, "Root"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    Tree().SelectIndex(c.mRow);
    Tree().RenameSelected();
    const TPtr<TRenameDirOrFileDialog> rename = OpenDialogOf<TRenameDirOrFileDialog>(*mpWindow);
    ASSERT_NE(rename, nullptr);
    // The field holds the last name only, without path or trailing slash, and that goes for the
    // root as well.
    EXPECT_EQ(Utf8(rename->Field()->Text()), c.mName);
    // Closed before the next dialog opens, and without a rename, so the rows stay valid for the
    // second case.
    TDialogRig::Type(rename.Get(), NamedKey(kKeyCodeEscape));

    Tree().CreateNewDirectory();
    const TPtr<TNewDirectoryDialog> create = OpenDialogOf<TNewDirectoryDialog>(*mpWindow);
    ASSERT_NE(create, nullptr);
    // "n" is made inside the selected folder: first Root/sub/n, then Root/n.
    TDialogRig::Type(create.Get(), CharKey(u'n'));
    TDialogRig::Type(create.Get(), NamedKey(kKeyCodeReturn));
    EXPECT_TRUE(std::filesystem::is_directory(Utf8(Tree().SelectedDirectory().Path()) + "n"));
  }

  // The root's own name in its parent: the move can succeed.
  Tree().SelectIndex(0);
  Tree().RenameSelected();
  const TPtr<TRenameDirOrFileDialog> rename = OpenDialogOf<TRenameDirOrFileDialog>(*mpWindow);
  ASSERT_NE(rename, nullptr);
  // "Root" has no extension, so nothing is selected and the key appends, giving "Root2".
  TDialogRig::Type(rename.Get(), CharKey(u'2'));
  TDialogRig::Type(rename.Get(), NamedKey(kKeyCodeReturn));
  // Finding "sub/n" below the new name shows that the folder moved with its contents.
  EXPECT_TRUE(std::filesystem::is_directory(mBase + "Root2/sub/n"));
  EXPECT_FALSE(std::filesystem::exists(mBase + "Root"));

  // "/" has no name in a parent: nothing opens.
  ASSERT_TRUE(Tree().Rebuild(*TPtr<TNodeListPreset>(new TNodeListPreset(nullptr, u"/"))));
  Tree().SelectIndex(0);
  Tree().RenameSelected();
  EXPECT_FALSE(OpenDialogOf<TRenameDirOrFileDialog>(*mpWindow));
}

}  // namespace

}  // namespace velmora
