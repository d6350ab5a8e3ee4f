/*
 * Checks which page the preferences dialog shows, how that follows the stored page index, and
 * which dialog counts as the current one. Open builds a dialog over lettered pages and keeps it in
 * mDialogs; Shown reads back the letters of the visible pages. The stored index lives in the
 * shared preferences, so it carries over from one dialog to the next within a test and is created
 * anew for each test.
 */
#include "plugin_shell/framework/PreferencesDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/SwitchableView.h"
#include "gui/widgets/PreferencePaneView.h"
#include "gui/widgets/SidebarChooser.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A page named by a letter, without an icon file.
class TNamedPage : public TPreferencePaneView {
 public:
  explicit TNamedPage(const char* name) : mName(Text(name)) { SetSize(300, 400); }
  TString Title() const override { return mName + u" Preferences"; }
  TString SidebarName() const override { return mName; }
  TPtr<TRecolorableBitmap> Icon() const override { return TPtr<TRecolorableBitmap>(); }

 private:
  TString mName;
};

// Dialogs over pages named by letters, without a main window: the test
// holds them and closes them.
class PreferencesDialogTest : public testing::Test {
 protected:
  void SetUp() override { TBaseViewsPrefs::Create(false); }
  // The dialogs are closed and released while the preferences they use still exist.
  void TearDown() override {
    for (const TPtr<TPreferencesDialog>& dialog : mDialogs) CloseDialogWindow(*dialog);
    mDialogs.clear();
    TBaseViewsPrefs::Destroy();
  }
  TBaseViewsPrefs& Prefs() { return *TBaseViewsPrefs::Instance(); }
  // Takes at most 5, the number of names; a count of 3 gives pages A, B and C. The returned
  // reference survives later calls, because the vector holds pointers and not the dialogs
  // themselves.
  TPreferencesDialog& Open(int count) {
    TList<TPtr<TPreferencePaneView>> pages;
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < count; ++i)
      pages.Append(TPtr<TPreferencePaneView>(new TNamedPage(names[i])));
    mDialogs.emplace_back(new TPreferencesDialog(pages));
    return *mDialogs.back();
  }
  // The window is closed while mDialogs still holds the dialog. Afterwards the caller's reference
  // may dangle and must not be used.
  void Close(TPreferencesDialog& dialog) {
    CloseDialogWindow(dialog);
    std::erase_if(mDialogs,
                  [&](const TPtr<TPreferencesDialog>& held) { return held.Get() == &dialog; });
  }
  // Joins the letters of all visible pages, so two pages shown at once would read "AB" and fail a
  // comparison with one letter.
  static std::string Shown(const TPreferencesDialog& dialog) {
    std::string shown;
    for (int i = 0; i < dialog.PageCount(); ++i) {
      if (dialog.Page(i).IsVisible()) shown += Utf8(dialog.Page(i).SidebarName());
    }
    return shown;
  }

  std::vector<TPtr<TPreferencesDialog>> mDialogs;
};

TEST_F(PreferencesDialogTest, OpensOnTheStoredPageWhileItExists) {
  struct TCase {
    int mStored;
    int mShown;
    const char* mPage;
  };
  // Four pages have the indices 0 to 3. The stored 4 is just past the end and falls back to 0, as
  // 5 does, while 3 is the last that is kept. The fallback is also written back to the preference.
  for (const TCase c : {TCase{5, 0, "A"}, TCase{4, 0, "A"}, TCase{3, 3, "D"}, TCase{0, 0, "A"}}) {
    Prefs().mLastShownPreferencePane = c.mStored;
    TPreferencesDialog& dialog = Open(4);
    EXPECT_EQ(dialog.ShownPage(), c.mShown) << c.mStored;
    EXPECT_EQ(Prefs().mLastShownPreferencePane.Value(), c.mShown) << c.mStored;
    EXPECT_EQ(Shown(dialog), c.mPage) << c.mStored;
    Close(dialog);
  }
}

TEST_F(PreferencesDialogTest, TheWindowIsCaptionedAndTheSidebarListsThePagesInOrder) {
  TPreferencesDialog& dialog = Open(3);
  EXPECT_EQ(Utf8(dialog.SubTitle()), "Preferences");
  ASSERT_EQ(dialog.Sidebar().IconCount(), 3);
  // Without icons the items keep the default icon's room.
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(dialog.Sidebar().Icon(i)->Index(), i);
    EXPECT_EQ(dialog.Sidebar().Icon(i)->Width(), 32 + 7);
    EXPECT_EQ(dialog.Sidebar().Icon(i)->Height(), 32 + 21);
  }
  // The pages measure 300 by 400, so the switcher adds 38 to the width and 70 to the height.
  EXPECT_EQ(dialog.PageSwitcher().Width(), 338);
  EXPECT_EQ(dialog.PageSwitcher().Height(), 470);
}

TEST_F(PreferencesDialogTest, ASidebarClickShowsThePageAndItComesBackNextTime) {
  TPreferencesDialog& dialog = Open(3);
  EXPECT_EQ(Shown(dialog), "A");
  dialog.Sidebar().Icon(2)->OnMouseDown(5, 5, 0);
  EXPECT_EQ(Prefs().mLastShownPreferencePane.Value(), 2);
  EXPECT_EQ(Shown(dialog), "C");
  // The link works both ways: the click stored its index, and storing an index switches the page
  // of the open dialog.
  Prefs().mLastShownPreferencePane = 1;
  EXPECT_EQ(Shown(dialog), "B");
  Close(dialog);
  // The new dialog starts on the stored 1, page B, and not on the page that was clicked.
  EXPECT_EQ(Shown(Open(3)), "B");
}

// Opening a second dialog takes over the current instance without closing the first, and closing
// it hands the role back. Only after the last one closes is there no instance.
TEST_F(PreferencesDialogTest, TheNewestDialogIsCurrentAndTheEarlierOneReturns) {
  EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), nullptr);
  TPreferencesDialog& first = Open(4);
  EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), &first);
  TPreferencesDialog& second = Open(4);
  EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), &second);
  EXPECT_EQ(TPreferencesDialog::InstanceUnchecked(), &second);
  Close(second);
  EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), &first);
  Close(first);
  EXPECT_FALSE(TPreferencesDialog::HasInstance());
}

// The last string gets its semicolon too, so the result is not a plain join; an empty list gives
// an empty string.
TEST(JoinWithSemicolonsTest, FollowsEveryStringWithASemicolon) {
  TStringList two;
  two.Append(Text("*.xvmi"));
  two.Append(Text("*.sf2"));
  EXPECT_EQ(Utf8(JoinWithSemicolons(two)), "*.xvmi;*.sf2;");
  EXPECT_EQ(Utf8(JoinWithSemicolons(TStringList())), "");
}

}  // namespace

}  // namespace velmora
