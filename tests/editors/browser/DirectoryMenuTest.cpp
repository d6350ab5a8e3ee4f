/*
 * Tests the context menu of the folder tree, first as data and then as a real popup window.
 * Folders are made on disk before the tree is rooted there, since the rows come from that listing,
 * and a row is selected before the entries are asked for, since they depend on the selection.
 * Captions flattens a whole menu into one string, so order, separators, sub-menus and disabled
 * entries are compared at once. The last test sends a right click through the window, finds the
 * popup among the child windows and writes pictures of tree and menu as PNG files, which are not
 * compared with anything.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "editors/browser/BrowserFixture.h"
#include "editors/browser/DiskBrowserKeyBindings.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ContextMenu.h"

namespace velmora {

namespace {

using BrowserTest::BrowserFixture;
using BrowserTest::MakeFolders;
using VelmoraTest::Utf8;

// The count is used as a value outside the real commands, so that the key table below can mark
// entries that must have no key handler.
constexpr TDiskBrowserCommand kNoKey = kDiskBrowserCommandCount;

struct TMenuRow {
  std::string mCaption;
  bool mSeparatorAbove;
  TDiskBrowserCommand mKey;
};

// "caption|" for a separator above, then the caption; sub-menus in brackets.
std::string Captions(const TMenuEntry::TEntries& entries) {
  std::string text;
  for (int i = 0; i < entries.Count(); ++i) {
    // The blank goes between entries only, so a menu starts without one, and an empty menu gives
    // an empty string.
    if (!text.empty()) text += " ";
    if (entries[i]->mSeparatorAbove) text += "| ";
    text += Utf8(entries[i]->mCaption);
    // Recurses into the sub-menu, so nested captions follow the same rules: a parent "Store" with
    // two children reads "Store [Preset 1 Preset 2]". A disabled parent gets its "(off)" after the
    // closing bracket.
    if (entries[i]->HasChildren()) text += " [" + Captions(entries[i]->Children()) + "]";
    if (!entries[i]->IsEnabled()) text += " (off)";
  }
  return text;
}

// The names of the menus built, as the scripting tools' extender hears them.
std::vector<std::string> gFolderMenuNames;
// It is installed by address and has no state of its own, so the names go to the global list,
// which the test clears before it installs the function.
void RecordFolderMenuName(const TString& menuPath, TMenuEntry::TEntries& /*entries*/) {
  gFolderMenuNames.push_back(Utf8(menuPath));
}

class DirectoryMenuTest : public BrowserFixture {
 protected:
  // Creates the folder if needed and does nothing if it is there, so a caller can write into the
  // returned path at once.
  std::string ScreenshotFolder() const {
    const std::string folder = VelmoraTest::TempRoot() + "/browser-screenshots/";
    std::filesystem::create_directories(folder);
    return folder;
  }
  // Finds the open popup among the children of the test window, skipping children without a window
  // handle. It gives null when no menu is open, which the tests use as the sign that a click
  // opened nothing.
  TViewWindow* MenuWindow() const {
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (child->HasHandle() && child->WindowKind() == kPopupWindowKind) {
        return dynamic_cast<TViewWindow*>(child.Get());
      }
    }
    return nullptr;
  }
};

TEST_F(DirectoryMenuTest, TheMenuListsItsEntriesInOrderWithTheirKeys) {
  MakeFolders(mBase, {"Drums/Kicks", "Loops"});
  ASSERT_TRUE(RootAt(""));
  // Row 0 is the root and row 1 is "Drums", which has a sub-folder; that is why "Expand" appears
  // enabled in the text below.
  Tree().SelectIndex(1);
  const TMenuEntry::TEntries entries = Tree().ContextMenuEntries();
  EXPECT_EQ(Captions(entries),
            "Expand | Create New... Rename... Delete... | Set as Root Go to Parent Directory | "
            "Store Preset [Preset 1 Preset 2 Preset 3 Preset 4] Recall Preset [Preset 1 Preset 2 "
            "Preset 3 Preset 4] | Refresh | Reveal in File Manager...");
  // One key per top-level entry, in menu order. The two preset entries at index 6 and 7 only open
  // sub-menus and so have no key; their children are checked separately.
  const TDiskBrowserCommand keys[] = {kNoKey,
                                      kCreateANewDirectory,
                                      kRenameSelectedFileOrDir,
                                      kDeleteTheSelectedFileOrDir,
                                      kSelectCurrentDirAsRoot,
                                      kSwitchToParentRootDirectory,
                                      kNoKey,
                                      kNoKey,
                                      kRescanContents,
                                      kShowSelectedFileOrDirInFileManager};
  // Stops the test on a different count, because the loop below uses one index for both the menu
  // and the key table.
  ASSERT_EQ(entries.Count(), int(std::size(keys)));
  for (int i = 0; i < entries.Count(); ++i) {
    // A handler made from null equals that of an entry without a key, so both kinds of entry go
    // through the same comparison.
    const TKeyBindingHandler expected(keys[i] == kNoKey ? nullptr : DiskBrowserKeyHandler(keys[i]));
    EXPECT_TRUE(entries[i]->KeyBindingHandler() == expected) << i;
  }
  // The four preset commands follow each other in the enumeration, so child i belongs to the first
  // command plus i: i = 2 is "Preset 3".
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(
        entries[6]->Children()[i]->KeyBindingHandler() ==
        TKeyBindingHandler(DiskBrowserKeyHandler(TDiskBrowserCommand(kStoreFavorite1 + i))));
    EXPECT_TRUE(
        entries[7]->Children()[i]->KeyBindingHandler() ==
        TKeyBindingHandler(DiskBrowserKeyHandler(TDiskBrowserCommand(kRecallFavorite1 + i))));
  }

  // An unfolded folder collapses; a folder without sub-folders cannot.
  Tree().SelectIndex(2);
  EXPECT_EQ(Captions(Tree().ContextMenuEntries()).substr(0, 12), "Expand (off)");
  Tree().SelectIndex(1);
  // These entries were built while "Drums" was selected, and "Drums" is selected again before the
  // call, so the expansion lands on it.
  entries[0]->Invoke();
  EXPECT_EQ(Rows(), "root Drums* .Kicks Loops");
  // The entries are requested again, because the caption is chosen from the folder's state when
  // the menu is built.
  EXPECT_EQ(Utf8(Tree().ContextMenuEntries()[0]->mCaption), "Collapse");
}

TEST_F(DirectoryMenuTest, WithoutBrowserEntriesOnlyTheFolderEntriesStay) {
  MakeFolders(mBase, {"a"});
  ASSERT_TRUE(RootAt(""));
  Tree().DisableBrowserEntries();
  // Rooting leaves the unfolded root row selected, hence "Collapse". The entries for the root, the
  // parent directory and the presets are gone, and no separator is left in their place.
  EXPECT_EQ(Captions(Tree().ContextMenuEntries()),
            "Collapse | Create New... Rename... Delete... | Refresh | Reveal in File "
            "Manager...");
  // Without a selected folder there is nothing to act on, so the menu has no entries at all, not a
  // list of disabled ones.
  Tree().ClearSelection();
  EXPECT_EQ(Tree().ContextMenuEntries().Count(), 0);
}

TEST_F(DirectoryMenuTest, ARightClickOpensTheMenuAndScreenshots) {
  MakeFolders(mBase, {"Drums/Kicks/Acoustic", "Drums/Kicks/Electronic", "Drums/Snares", "Folder2",
                      "Folder10", "Loops/Breaks", "Vocals"});
  MakeFiles({"Drums/Kicks/Kick 1.wav", "Drums/Kicks/Kick 2.wav", "Drums/Kicks/notes.txt",
             "Drums/Kicks/Kick 10.wav"});
  mpBrowser->SetSize(320, 240);
  mpBrowser->ChangeShowSize(true);
  ASSERT_TRUE(RootAt(""));
  Unfold("Drums");
  // "Kicks" has a row only once "Drums" is unfolded, so the order of these two calls matters.
  Unfold("Kicks");
  Tree().SelectIndex(2);
  // The files made above do not appear, as the tree lists folders only, and "Folder2" stands
  // before "Folder10" because numbers in names sort by value.
  EXPECT_EQ(Rows(),
            "root Drums .Kicks* ..Acoustic ..Electronic .Snares Folder2 Folder10 Loops "
            "Vocals");
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  ViewTest::WritePng(ScreenshotFolder() + "directory-tree.png", ViewTest::ImageOf(*surface));

  const TRect row = Tree().RowRect(2);
  Mouse(row.mX + 60, row.mY + 4, kMouseRightDown, 0x40);
  // The tree is called directly here, so the refusal can be read from the return value as well as
  // from the absent popup.
  EXPECT_FALSE(Tree().OnRightMouseUp(row.mX + 60, row.mY + 4, 0x10)) << "no menu on a repeat";
  EXPECT_EQ(MenuWindow(), nullptr);
  gFolderMenuNames.clear();
  // The extender is installed for the release alone and taken out before the next check, so a
  // failing assertion that leaves the test cannot leave it set for later tests.
  SetMenuEntriesExtender(&RecordFolderMenuName);
  Mouse(row.mX + 60, row.mY + 4, kMouseRightUp, 0);
  SetMenuEntriesExtender(nullptr);
  EXPECT_EQ(gFolderMenuNames, std::vector<std::string>{"Disk Browser Directories"});
  TViewWindow* menu = MenuWindow();
  ASSERT_NE(menu, nullptr);
  TMemorySurface* menuSurface = mRig.Draw(menu);
  ASSERT_NE(menuSurface, nullptr);
  ViewTest::WritePng(ScreenshotFolder() + "directory-menu.png", ViewTest::ImageOf(*menuSurface));
  // Nothing else in the test closes the popup, so it is destroyed here by hand.
  menu->Destroy();
}

}  // namespace

}  // namespace velmora
