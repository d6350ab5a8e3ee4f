/*
 * Tests which keys the disk browser binds by default and what those keys do. Each test registers
 * the bindings for the test browser's type in its own TKeyboardBindings, and Press hands keys to
 * HandleKey under that same type. The handlers act on the browser that is current at the time, so
 * a test changes the fixture's browser and reads the outcome from its rows, its focus or the
 * messages shown. ExpectedRows is the common reference for order, names, keys and repeats, and the
 * last test also uses it to press every bound key.
 */
#include "editors/browser/DiskBrowserKeyBindings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "editors/browser/BrowserFixture.h"
#include "foundation/system/SystemServices.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "plugin_shell/plugin/PlexaKeyBindings.h"

namespace velmora {

namespace {

using BrowserTest::BrowserFixture;
using BrowserTest::MakeFolders;
using BrowserTest::TBrowserMessages;
using BrowserTest::TTestDiskBrowser;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

struct TExpectedRow {
  const char* mTopic;
  std::string mName;
  // Written as KeyText builds it, modifiers first and then the key name, for example "Shift +
  // Control + 1".
  const char* mKey;
  // True for four rows only: one row up or down, and one page up or down.
  bool mRepeats;
};

// The order counts, because row i is compared with binding i of the category. The table is built
// on the first call and then kept, so the returned reference stays valid.
const std::vector<TExpectedRow>& ExpectedRows() {
  static const std::vector<TExpectedRow> rows = {
      {"Selection", "Select Previous File", "Up", true},
      {"Selection", "Select Next File", "Down", true},
      {"Selection", "Collapse Folder", "Left", false},
      {"Selection", "Expand Folder", "Right", false},
      {"Selection", "Select First Entry", "Home", false},
      {"Selection", "Select Last Entry", "End", false},
      {"Selection", "Select on Previous Page", "Prior", true},
      {"Selection", "Select on Next Page", "Next", true},
      {"Selection", "Select All Files", "Control + A", false},
      {"Selection", "Toggle Dir/File List", "Tab", false},
      {"Selection", "Toggle Dir/File List (2nd)", "Shift + Tab", false},
      {"Loading", "Load Selected Files", "Return", false},
      {"Loading", "Load Selected Files with Options", "Shift + Return", false},
      {"Navigation", "Select CurrentDir as Root", "Control + Right", false},
      {"Navigation", "Switch to Parent Root Directory", "Control + Left", false},
      {"Edit", "Rescan Contents", "Control + U", false},
      {"Edit", "Rename Selected File or Dir", "Control + R", false},
      {"Edit", "Create a New Directory", "Control + D", false},
      {"Edit", "Delete the Selected File or Dir", "Control + Delete", false},
      {"Edit", "Show Selected File or Dir in File Manager", "Control + F", false},
      {"Favorites", "Recall Favorite 1", "Control + 1", false},
      {"Favorites", "Recall Favorite 2", "Control + 2", false},
      {"Favorites", "Recall Favorite 3", "Control + 3", false},
      {"Favorites", "Recall Favorite 4", "Control + 4", false},
      {"Favorites", "Store Favorite 1", "Shift + Control + 1", false},
      {"Favorites", "Store Favorite 2", "Shift + Control + 2", false},
      {"Favorites", "Store Favorite 3", "Shift + Control + 3", false},
      {"Favorites", "Store Favorite 4", "Shift + Control + 4", false},
  };
  return rows;
}

class DiskBrowserKeyBindingsTest : public BrowserFixture {
 protected:
  // KeyText reads the key names from this shared translator, so it has to exist before a test body
  // runs and is destroyed with the fixture.
  DiskBrowserKeyBindingsTest() { TKeyboardTranslator::Create(false); }
  ~DiskBrowserKeyBindingsTest() override { TKeyboardTranslator::Destroy(); }

  // Turns a key into the text form of the table by joining the prefix for its modifiers and the
  // name of its key code.
  static std::string KeyText(const TKeyboardKey& key) {
    const TKeyboardTranslator* names = TKeyboardTranslator::Instance();
    return Utf8(names->ModifierPrefix(key.Modifiers()) + names->KeyName(key.KeyCode()));
  }
  // Sends one key event, by default a first press. The type must be the one given at registration,
  // as the bindings belong to that view class. The result tells whether a binding took the key.
  bool Press(int32_t keyCode, int32_t modifiers, bool released = false, bool repeat = false) {
    return mBindings.HandleKey(&typeid(TTestDiskBrowser), TKeyboardKey(keyCode, modifiers),
                               released, repeat);
  }

  // Empty at the start of each test, since the test framework builds a new fixture object every
  // time; a test therefore has to register what it needs.
  TKeyboardBindings mBindings;
};

TEST_F(DiskBrowserKeyBindingsTest, TheTwentyEightRowsInOrderWithKeysAndRepeats) {
  // One expected row name ends in "File Manager", so the table fits only where the platform's file
  // manager goes by that name.
  ASSERT_EQ(Utf8(FileManagerName()), "File Manager");
  RegisterDiskBrowserKeyBindings(mBindings, &typeid(TTestDiskBrowser));
  const TKeyboardCategory* category = mBindings.CategoryByName(u"Disk Browser");
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(category->mViewClass, &typeid(TTestDiskBrowser));
  // With equal counts the loop can use its index in both lists without running past the end of the
  // table.
  ASSERT_EQ(category->mKeyBindings.NodeCount(), int32_t(ExpectedRows().size()));
  for (int32_t i = 0; i < category->mKeyBindings.NodeCount(); ++i) {
    const TKeyBinding& binding = *category->mKeyBindings.At(i);
    const TExpectedRow& row = ExpectedRows()[size_t(i)];
    // Failures print i + 1, so the number shown counts the rows from one.
    EXPECT_EQ(Utf8(binding.mTopic.Value()), row.mTopic) << i + 1;
    EXPECT_EQ(Utf8(binding.mBinding.Value()), row.mName) << i + 1;
    EXPECT_EQ(KeyText(binding.mKey), row.mKey) << i + 1;
    EXPECT_EQ(binding.mAutoRepeat, row.mRepeats) << i + 1;
    EXPECT_TRUE(binding.mHandler.IsSet()) << i + 1;
  }
}

TEST_F(DiskBrowserKeyBindingsTest, AllDefaultsSurviveBesideThePluginsGlobalKeys) {
  // The plugin's and the global keys go in before the browser's, so its defaults meet bindings
  // that are already there when the invalid ones are removed.
  RegisterPlexaKeyBindings(mBindings, &typeid(TView));
  RegisterGlobalKeyBindings(mBindings);
  const TKeyboardCategory* global = mBindings.CategoryByName(u"Global");
  ASSERT_NE(global, nullptr);
  // A lower bound, so that added global keys do not break the test, while a nearly empty category
  // would, as it could not clash with much.
  EXPECT_GE(global->mKeyBindings.NodeCount(), 48);
  RegisterDiskBrowserKeyBindings(mBindings, &typeid(TTestDiskBrowser));
  mBindings.RemoveInvalidBindings();
  for (const TExpectedRow& row : ExpectedRows()) {
    // Looked up by category, topic and name after the removal, so a default that was dropped or
    // changed shows up as a different key text.
    const TKeyboardKey key =
        mBindings.KeyOfBinding(u"Disk Browser", Text(row.mTopic), Text(row.mName));
    EXPECT_EQ(KeyText(key), row.mKey) << row.mName;
  }
}

TEST_F(DiskBrowserKeyBindingsTest, KeysActOnTheCurrentBrowserOnPressAndOnlyFourRepeat) {
  MakeFolders(mBase, {"a", "b", "c", "d"});
  RegisterDiskBrowserKeyBindings(mBindings, &typeid(TTestDiskBrowser));
  ASSERT_TRUE(RootAt(""));
  // One-row and page moves reach the tree only while it has the focus; without this the presses
  // below would leave the selection where it is.
  GrabKeyboardFocus(&Tree());
  EXPECT_TRUE(Press(kKeyCodeDown, 0));
  EXPECT_EQ(Rows(), "root a* b c d");
  Press(kKeyCodeDown, 0, true);
  EXPECT_EQ(Rows(), "root a* b c d") << "a release never acts";
  // The table has no row for Shift + Down, yet the key moves the selection from "a" to "b" and,
  // sent as a repeat here, keeps the repeat right of Down.
  Press(kKeyCodeDown, kKeyModifierShift, false, true);
  EXPECT_EQ(Rows(), "root a b* c d") << "Shift + Down only moves in the tree";
  EXPECT_FALSE(Press(kKeyCodeEnd, 0, false, true)) << "End does not repeat";
  EXPECT_EQ(Rows(), "root a b* c d");
  // The page is larger than the rows that remain, so the move from "b" stops at the last row, "d".
  Press(kKeyCodeNext, 0, false, true);
  EXPECT_EQ(Rows(), "root a b c d*");
}

TEST_F(DiskBrowserKeyBindingsTest, TabMovesTheFocusToTheShownTreeOnly) {
  RegisterDiskBrowserKeyBindings(mBindings, &typeid(TTestDiskBrowser));
  MakeFolders(mBase, {"a"});
  ASSERT_TRUE(RootAt(""));
  // Shift + Tab is the second binding of the same action, so both keys are covered: this one with
  // the tree shown, plain Tab with it hidden.
  Press(kKeyCodeTab, kKeyModifierShift);
  EXPECT_TRUE(HasKeyboardFocus(&Tree()));
  ReleaseKeyboardFocus(&Tree());
  Tree().SetVisible(false);
  Press(kKeyCodeTab, 0);
  EXPECT_FALSE(HasKeyboardFocus(&Tree()));
}

TEST_F(DiskBrowserKeyBindingsTest, ControlThreeOnARemovedPresetFolderWarnsWithThreeAndItsPath) {
  RegisterDiskBrowserKeyBindings(mBindings, &typeid(TTestDiskBrowser));
  MakeFolders(mBase, {"fav/sub"});
  // Made before the first key press, so that it collects the message about storing as well as the
  // later warning.
  TBrowserMessages messages;
  ASSERT_TRUE(RootAt("fav/"));
  // Key code 4 belongs to the digit 3, as the messages below show. With Shift the key stores the
  // preset, without it the key recalls it.
  Press(4, kKeyModifierShift | kKeyModifierControl);
  // The folder goes after the preset is stored, so the recall finds a filled preset whose path no
  // longer exists, not an empty one.
  std::filesystem::remove_all(mBase + "fav");
  Press(4, kKeyModifierControl);
  const std::vector<std::string> expected = {
      "info: Preset '3' was set from the current directory.",
      "warning: Cannot restore preset '3': The folder '" + mBase +
          "fav/' no longer exists, or is currently not accessible.",
  };
  EXPECT_EQ(messages.mMessages, expected);
}

TEST_F(DiskBrowserKeyBindingsTest, WithoutABrowserEveryKeyDoesNothing) {
  RegisterDiskBrowserKeyBindings(mBindings, &typeid(TTestDiskBrowser));
  // Both the frame's child entry and the fixture's pointer have to go before the browser ends; the
  // assertion below makes sure that none is current.
  mpFrame->RemoveChild(mpBrowser.Get());
  mpBrowser = nullptr;
  ASSERT_EQ(TDiskBrowserView::Current(), nullptr);
  TBrowserMessages messages;
  for (const TExpectedRow& row : ExpectedRows()) {
    const TKeyboardKey key =
        mBindings.KeyOfBinding(u"Disk Browser", Text(row.mTopic), Text(row.mName));
    // The return value is not looked at: the test asks only that each handler copes with a missing
    // browser and shows no message.
    Press(key.KeyCode(), key.Modifiers());
  }
  EXPECT_TRUE(messages.mMessages.empty());
}

}  // namespace

}  // namespace velmora
