#include "plugin_shell/framework/PreferencesDialog.h"

#include <gtest/gtest.h>

#include <optional>

#include "gui/views/BaseViewsPrefs.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

class PreferencesDialogTest : public testing::Test {
 protected:
  void SetUp() override { TBaseViewsPrefs::Create(false); }
  void TearDown() override { TBaseViewsPrefs::Destroy(); }
  TBaseViewsPrefs& Prefs() { return *TBaseViewsPrefs::Instance(); }
};

TEST_F(PreferencesDialogTest, OpensOnTheStoredPageWhileItExists) {
  struct TCase {
    int mStored;
    int mShown;
  };
  for (const TCase c : {TCase{5, 0}, TCase{4, 0}, TCase{3, 3}, TCase{0, 0}}) {
    Prefs().mLastShownPreferencePane = c.mStored;
    TPreferencesDialog dialog(4);
    EXPECT_EQ(dialog.ShownPage(), c.mShown) << c.mStored;
    EXPECT_EQ(Prefs().mLastShownPreferencePane.Value(), c.mShown) << c.mStored;
  }
}

TEST_F(PreferencesDialogTest, TheNewestDialogIsCurrentAndTheEarlierOneReturns) {
  EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), nullptr);
  std::optional<TPreferencesDialog> first(4);
  EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), &*first);
  {
    TPreferencesDialog second(4);
    EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), &second);
    EXPECT_EQ(TPreferencesDialog::InstanceUnchecked(), &second);
  }
  EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), &*first);
  first.reset();
  EXPECT_FALSE(TPreferencesDialog::HasInstance());
}

TEST(JoinWithSemicolonsTest, FollowsEveryStringWithASemicolon) {
  TStringList two;
  two.Append(Text("*.xvmi"));
  two.Append(Text("*.sf2"));
  EXPECT_EQ(Utf8(JoinWithSemicolons(two)), "*.xvmi;*.sf2;");
  EXPECT_EQ(Utf8(JoinWithSemicolons(TStringList())), "");
}

}  // namespace

}  // namespace velmora
