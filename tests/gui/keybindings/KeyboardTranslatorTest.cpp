#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "gui/keybindings/KeyboardTranslator.h"

namespace velmora {
namespace {

using VelmoraTest::Utf8;

// The instance's translator for one test.
class KeyboardTranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override { TKeyboardTranslator::Create(false); }
  void TearDown() override { TKeyboardTranslator::Destroy(); }

  static std::string Text(const TKeyboardKey& key) { return Utf8(key.ToString()); }
  static TKeyboardKey Parsed(const char16_t* text) {
    TKeyboardKey key(kKeyCodeA, kKeyModifierAlt);
    key.FromString(TString(text));
    return key;
  }
};

TEST_F(KeyboardTranslatorTest, NamedKeysAndLettersByTheirUsPositions) {
  struct TCase {
    int32_t mCode;
    const char* mName;
  } const cases[] = {
      {1, "0"},         {10, "9"},       {11, "A"},
      {36, "Z"},        {37, "Space"},   {43, "PeakedBracket"},
      {53, "Equals"},   {54, "Numpad0"}, {71, "NumpadEnter"},
      {72, "F1"},       {90, "F19"},     {91, "Escape"},
      {101, "Insert"},  {105, "LShift"}, {114, "Capital"},
      {136, "WebBack"}, {0, ""},         {137, ""},
      {-1, ""},
  };
  TKeyboardTranslator& translator = *TKeyboardTranslator::Instance();
  for (const TCase& c : cases) {
    EXPECT_EQ(Utf8(translator.KeyName(c.mCode)), c.mName) << c.mCode;
  }
}

TEST_F(KeyboardTranslatorTest, EveryNamedKeyRoundTripsUnderEveryModifierMask) {
  for (int32_t code = 1; code <= kKeyCodeLast; ++code) {
    for (int32_t modifiers = 0; modifiers < 16; ++modifiers) {
      const TKeyboardKey key(code, modifiers);
      const TKeyboardKey back = Parsed(key.ToString().Chars());
      const bool bareModifier = code >= kKeyCodeLShift && code <= kKeyCodeLMeta;
      EXPECT_EQ(back, TKeyboardKey(code, bareModifier ? 0 : modifiers))
          << code << " " << modifiers << " " << Text(key);
    }
  }
}

TEST_F(KeyboardTranslatorTest, TextFormsAndTheirParses) {
  EXPECT_EQ(Text(TKeyboardKey(36, kKeyModifierShift | kKeyModifierControl)), "Shift + Control + Z");
  EXPECT_EQ(Text(TKeyboardKey(92, 15)), "Shift + Alt + Control + WinKey + Tab");
  EXPECT_EQ(Text(TKeyboardKey(105, 6)), "LShift");
  EXPECT_EQ(Text(TKeyboardKey(109, 2)), "Control + RShift");
  EXPECT_EQ(Text(TKeyboardKey::ForCharacter(u'#', kKeyModifierAlt)), "Alt + #");
  EXPECT_EQ(Text(TKeyboardKey(-1, 0)), "");

  struct TCase {
    const char16_t* mText;
    int32_t mCode;
    int32_t mModifiers;
  } const cases[] = {
      {u"HelpKey(Insert)", 101, 0},
      {u"Alt + LMenu", 107, 4},
      {u"RMenu", 111, 0},
      {u"control + shift + numpadplus", 65, 3},
      {u"  Control+Alt +  b ", 12, 6},
      {u"WinKey + F12", 83, 8},
      {u"Shift + Nothing", -1, 1},
      {u"Shift +", -1, 1},
      {u"Shift", -1, 0},
      {u"", -1, 0},
  };
  for (const TCase& c : cases) {
    const TKeyboardKey key = Parsed(c.mText);
    EXPECT_EQ(key.KeyCode(), c.mCode) << Utf8(TString(c.mText));
    EXPECT_EQ(key.Modifiers(), c.mModifiers) << Utf8(TString(c.mText));
  }
  // An unknown name matches no real key.
  const TKeyboardKey unknown = Parsed(u"Hyper");
  for (int32_t code = 0; code <= kKeyCodeLast; ++code) {
    EXPECT_NE(unknown, TKeyboardKey(code, 0));
  }
}

// A layout that types "y" on the Z position, as German keyboards do.
class TKeyTranslatorLayout : public TPlatformKeyboard {
 public:
  char16_t CharacterForKeyCode(int32_t keyCode) const override {
    if (keyCode == 36) return u'y';
    if (keyCode == 35) return u'z';
    return UsLayoutCharacter(keyCode);
  }
  int32_t KeyCodeForCharacter(char16_t) const override { return -1; }
  int32_t CurrentModifiers() const override { return 0; }
};

TEST_F(KeyboardTranslatorTest, LetterNamesFollowTheActiveLayout) {
  const TKeyTranslatorLayout layout;
  EXPECT_EQ(Text(TKeyboardKey(36, kKeyModifierControl)), "Control + Y");
  EXPECT_EQ(Parsed(u"Control + Z"), TKeyboardKey(35, kKeyModifierControl));
}

TEST(KeyboardTranslatorAbsentTest, WithoutATranslatorKeysHaveNoTextAndTextsChangeNothing) {
  TKeyboardKey key(12, kKeyModifierAlt);
  EXPECT_TRUE(key.ToString().IsEmpty());
  key.FromString(TString(u"F1"));
  EXPECT_EQ(key, TKeyboardKey(12, kKeyModifierAlt));
}

}  // namespace
}  // namespace velmora
