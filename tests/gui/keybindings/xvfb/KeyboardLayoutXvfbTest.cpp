/*
 * Checks that key names, and the lookups from names and characters back to key codes, follow the X
 * server's layout while one translator instance lives through a switch from us to de and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"

namespace velmora {
namespace {

using X11Test::TX11Fixture;

// The instance's translator over the server's layout, which each test sets.
class KeyboardLayoutXvfbTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    RunTool("setxkbmap us");
    // The server's news reach the instances that have a window.
    ShowAndWait(Make("main", nullptr, kMainWindowKind));
    Settle();
    TKeyboardTranslator::Create(false);
  }
  void TearDown() override {
    TKeyboardTranslator::Destroy();
    // The layout belongs to the server and would outlast this test. TearDown also runs after a
    // skip in SetUp, hence the second display check.
    if (HasDisplay()) RunTool("setxkbmap us");
  }
  static std::string Text(int32_t code) {
    TString text;
    TKeyboardKey(code, kKeyModifierNone).ToString(text);
    std::string bytes;
    // Keeps the low byte of each character, so only ASCII names compare as expected.
    for (int i = 0; i < text.Length(); ++i) bytes += static_cast<char>(text.CharAt(i));
    return bytes;
  }
  static int32_t CodeOf(const char16_t* name) {
    return TKeyboardTranslator::Instance()->KeyCodeFromName(TString(name));
  }
};

TEST_F(KeyboardLayoutXvfbTest, LetterNamesFollowANewLayoutAndBack) {
  EXPECT_EQ(Text(35), "Y");
  EXPECT_EQ(CodeOf(u"Z"), 36);
  ASSERT_TRUE(RunTool("setxkbmap de"));
  // Codes 35 and 36 swap Y and Z under de. The lookups below rely on this wait for the new layout.
  EXPECT_TRUE(WaitUntil([] { return Text(35) == "Z"; })) << Text(35);
  EXPECT_EQ(CodeOf(u"Z"), 35);
  EXPECT_EQ(CodeOf(u"Y"), 36);
  EXPECT_EQ(TKeyboardTranslator::Instance()->KeyCodeForCharacter(u'z'), 35);
  ASSERT_TRUE(RunTool("setxkbmap us"));
  EXPECT_TRUE(WaitUntil([] { return Text(35) == "Y"; })) << Text(35);
  EXPECT_EQ(CodeOf(u"Z"), 36);
}

}  // namespace
}  // namespace velmora
