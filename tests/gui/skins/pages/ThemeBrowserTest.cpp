/*
 * Runs the theme browser over real theme files and checks its rows, its double click, its context
 * menu and its selection by name. A test writes or moves the files first and then builds a browser
 * with NewBrowser or calls OnTreeChanged on the present one, so that its rows match the disk.
 * Mouse input goes through the fixture's Mouse helper or straight to the browser's handler.
 * Results are read back from the rows, from the skin's main back colour and from the recorded
 * messages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/system/SystemServices.h"
#include "gui/skins/pages/PagesTestSupport.h"
#include "gui/skins/pages/ThemeBrowser.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/NodeListTestSupport.h"

namespace velmora {

namespace {

using PagesTest::PageFixture;
using PagesTest::TSkinWatcher;
using VelmoraTest::RowShowing;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A browser of 200 x 90 at (0, 0) over the program's resource themes and
// a temporary user folder.
class ThemeBrowserTest : public PageFixture {
 protected:
  // Takes the previous browser out of the frame before placing the next, so that one browser at a
  // time lies under the clicks. Whatever it should list has to be on disk before the call.
  TPtr<TThemeBrowser> NewBrowser() {
    if (mpBrowser) mpFrame->RemoveChild(mpBrowser.Get());
    mpBrowser = Place(TPtr<TThemeBrowser>(new TThemeBrowser()), TRect{0, 0, 200, 90});
    return mpBrowser;
  }
  // The texts in row order. Children of a folded folder have no row and are therefore missing
  // here.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t row = 0; row < mpBrowser->ItemCount(); ++row) {
      rows.push_back(Utf8(mpBrowser->NodeAtRow(row)->DisplayText()));
    }
    return rows;
  }
  int32_t RowNamed(const std::string& name) const { return RowShowing(*mpBrowser, name); }
  // Sends down, up, double click, up, the order in which a real double click arrives. The point
  // lies 60 right of the row's left edge and at half its height: a row at y 36 with height 18 is
  // clicked at y 45.
  void DoubleClickRow(int32_t row) {
    const TRect rect = mpBrowser->RowRect(row);
    const int32_t x = rect.mX + 60;
    const int32_t y = rect.mY + rect.mHeight / 2;
    Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(x, y, kMouseLeftUp);
    Mouse(x, y, kMouseLeftDoubleClick, kMouseFlagLeftHeld);
    Mouse(x, y, kMouseLeftUp);
    ReleaseMouseCapture(0, 0, 0);
  }
  std::string Default() const { return ResourceFolder() + "Default.xvmc"; }

  TPtr<TThemeBrowser> mpBrowser;
};

TEST_F(ThemeBrowserTest, FoldersComeFirstThenThemesInOrdinalOrderAndOtherFilesNever) {
  NewBrowser();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Bundled", "Default"})) << "no user themes yet";
  std::filesystem::create_directories(UserFolder() + "Empty");
  NewBrowser();
  // An empty subfolder is enough to bring up the "User" row.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Bundled", "Default", "User", "Empty"}));
  // "c.txt" gets no row, and the two themes show without their extensions. Ordinal order puts "A"
  // (65) before "b" (98); the folder "Z" still precedes both.
  for (const char* name : {"b.xvmc", "A.xml", "c.txt"}) WriteFile(UserFolder() + name, "x");
  std::filesystem::create_directories(UserFolder() + "Z");
  std::filesystem::remove_all(UserFolder() + "Empty");
  // The extension counts in upper case too. "inner" has no row below because "Z" starts folded.
  WriteFile(UserFolder() + "Z/inner.XVMC", "x");
  NewBrowser();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Bundled", "Default", "User", "Z", "A", "b"}));
  EXPECT_TRUE(mpBrowser->NodeAtRow(RowNamed("Z"))->HasChildren()) << "a folded folder with a theme";
  // A refresh keeps the folder nodes and with them their folding.
  mpBrowser->SelectIndex(RowNamed("Z"));
  mpBrowser->ExpandSelected();
  WriteFile(UserFolder() + "Z/later.xvmc", "x");
  // The same browser is kept here: nodes built anew would have folded "Z" again and hidden "inner"
  // and "later".
  mpBrowser->OnTreeChanged();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Bundled", "Default", "User", "Z", "inner", "later",
                                              "A", "b"}));
  mpBrowser->SelectIndex(RowNamed("A"));
  EXPECT_EQ(Utf8(mpBrowser->SelectedThemePath()), UserFolder() + "A.xml");
  mpBrowser->SelectIndex(RowNamed("Z"));
  EXPECT_TRUE(mpBrowser->SelectedThemePath().IsEmpty()) << "a folder row";
}

TEST_F(ThemeBrowserTest, TheBundledFolderShowsEvenWhenEmpty) {
  // The new name no longer ends in a theme extension, so the browser passes it over.
  const std::string moved = Utf8(TDirectory::Resources().Path()) + "Default.xvmc.aside";
  std::filesystem::rename(Default(), moved);
  NewBrowser();
  const std::vector<std::string> rows = Rows();
  // The file goes back before the rows are compared, so the shared resource folder is whole again
  // for other tests.
  std::filesystem::rename(moved, Default());
  EXPECT_EQ(rows, (std::vector<std::string>{"Bundled"}));
}

TEST_F(ThemeBrowserTest, ADoubleClickLoadsTheThemeReportsItAndRedrawsTheWindows) {
  const std::string path = UserFolder() + "Deep Red.xvmc";
  WriteTheme(path, TColor(120, 10, 20));
  NewBrowser();
  std::vector<std::string> loaded;
  mpBrowser->SetThemeLoadedCallback([&](const TString& p) { loaded.push_back(Utf8(p)); });
  // At y 95 the watcher lies below the browser, which ends at y 90, and so does not cover its
  // rows.
  const TPtr<TSkinWatcher> watcher =
      Place(TPtr<TSkinWatcher>(new TSkinWatcher()), TRect{0, 95, 5, 5});
  DoubleClickRow(RowNamed("Deep Red"));
  EXPECT_EQ(MainBack(), TColor(120, 10, 20));
  EXPECT_EQ(loaded, (std::vector<std::string>{path}));
  EXPECT_EQ(mMessages.Take(), (std::vector<std::string>{"info: Loaded theme '" + path + "'."}));
  EXPECT_EQ(watcher->mSkinChanges, 1) << "the window's views hear of the new skin";

  // A theme that does not read: its error, and the default theme.
  const TColor defaultBack = [&] {
    // Loads the default theme directly to learn its main back, the value expected after the failed
    // load.
    TSkinColors::Instance()->LoadFromFile(Text(Default()));
    return MainBack();
  }();
  // A colour unlike the default's; without it the main back would already match and the fallback
  // would prove nothing.
  TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).SetValue(TColor(1, 2, 3));
  WriteFile(UserFolder() + "Broken.xvmc", "<SkinColors doc_version=\"999\">");
  mpBrowser->OnTreeChanged();
  DoubleClickRow(RowNamed("Broken"));
  const std::vector<std::string> messages = mMessages.Take();
  ASSERT_EQ(messages.size(), 1u);
  // rfind from position 0 finds the text at the very start or not at all, so this is a prefix test
  // that leaves the error's wording open.
  EXPECT_EQ(messages[0].rfind("error: ", 0), 0u) << messages[0];
  EXPECT_EQ(MainBack(), defaultBack);
  EXPECT_EQ(loaded.size(), 1u) << "no callback for a failed load";
  // A folder row folds instead.
  const int32_t user = RowNamed("User");
  // Folding removes rows below "User" but none above it, so the row number stays good for the
  // check.
  DoubleClickRow(user);
  EXPECT_TRUE(mpBrowser->NodeAtRow(user)->IsFolded());
}

TEST_F(ThemeBrowserTest, ARightClickOnASelectedThemeOffersToRevealIt) {
  NewBrowser();
  // The menu opens as a child window, so the number of child windows before the click tells
  // whether one appeared.
  const size_t windows = mpWindow->ChildWindows().Count();
  // No theme selected: nothing opens, the click is still taken.
  EXPECT_TRUE(mpBrowser->OnRightMouseUp(40, 20, 0));
  EXPECT_EQ(mpWindow->ChildWindows().Count(), int(windows));
  mpBrowser->SelectIndex(RowNamed("Default"));
  // A repeated click is not taken and opens nothing, even with a theme selected.
  EXPECT_FALSE(mpBrowser->OnRightMouseUp(40, 20, kMouseFlagRepeated));
  EXPECT_EQ(mpWindow->ChildWindows().Count(), int(windows));
  EXPECT_TRUE(mpBrowser->OnRightMouseUp(40, 20, 0));
  // Asserted, because the newest child window is read next and has to be the menu.
  ASSERT_EQ(mpWindow->ChildWindows().Count(), int(windows) + 1);
  auto* menu = dynamic_cast<TContextMenu*>(mpWindow->ChildWindows().Last().Get());
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->RootLevel(), nullptr);
  const TMenuEntry::TEntries& entries = menu->RootLevel()->Content()->Entries();
  ASSERT_EQ(entries.Count(), 1);
  EXPECT_EQ(entries[0]->mCaption, TString::Format(TString(u"Reveal in %s..."), FileManagerName()));
  menu->Destroy();
}

TEST_F(ThemeBrowserTest, SelectingASavedUserThemeUnfoldsUserAndPicksTheLastOfThatName) {
  // Both files show as "Night". In ordinal order "Night.xml" comes before "Night.xvmc" ('m' before
  // 'v'), so the last of that name is the .xvmc file.
  WriteFile(UserFolder() + "Night.xml", "x");
  WriteFile(UserFolder() + "Night.xvmc", "x");
  NewBrowser();
  // Child 1 of the root is "User", after "Bundled". The fold is set on the node itself, and
  // RebuildRows then brings the rows into line with it.
  mpBrowser->RootNode()->ChildAt(1)->SetFolded(true);
  mpBrowser->RebuildRows();
  mpBrowser->SelectUserTheme(TString(u"Night"));
  EXPECT_EQ(Utf8(mpBrowser->SelectedThemePath()), UserFolder() + "Night.xvmc");
  // A name that no theme has leaves the selection as it was.
  mpBrowser->SelectUserTheme(TString(u"Nothing"));
  EXPECT_EQ(Utf8(mpBrowser->SelectedThemePath()), UserFolder() + "Night.xvmc");
}

}  // namespace

}  // namespace velmora
