/*
 * Checks how key codes, key names, characters and text forms are turned into one another by the
 * shared translator. The fixture makes a translator before each of its tests and destroys it
 * afterwards, and keys reach it through the instance when they write or parse text. A TFakeLayout
 * changes what the key positions type while it lives, but the translator works from tables, so a
 * test that puts a layout in place must have them built again, by hand or by a language change
 * event. The last test runs without a translator.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "gui/keybindings/KeyboardTestSupport.h"
#include "gui/keybindings/KeyboardTranslator.h"

namespace velmora {
namespace {

using VelmoraTest::TFakeLayout;
using VelmoraTest::Utf8;

// The instance's translator for one test.
class KeyboardTranslatorTest : public ::testing::Test {
 protected:
  // A translator per test keeps tables built for a fake layout out of the next test.
  void SetUp() override { TKeyboardTranslator::Create(false); }
  void TearDown() override { TKeyboardTranslator::Destroy(); }

  // Looked up on each call, since one test destroys the translator and makes another; a kept
  // reference would dangle there.
  static TKeyboardTranslator& Translator() { return *TKeyboardTranslator::Instance(); }
  static std::string Text(const TKeyboardKey& key) { return Utf8(key.ToString()); }
  static std::string Shown(const TKeyboardKey& key, bool withModifiers = true) {
    return Utf8(key.DisplayText(withModifiers));
  }
  static TKeyboardKey Parsed(const char16_t* text) {
    // Starts from Alt + A so that a parse which leaves the key untouched shows: an empty text must
    // give code -1 and modifiers 0, not 11 and 4.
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
      {1, "0"},        {10, "9"},        {11, "A"},
      {36, "Z"},       {37, "Space"},    {43, "PeakedBracket"},
      {53, "Equals"},  {54, "Numpad0"},  {71, "NumpadEnter"},
      {72, "F1"},      {90, "F19"},      {91, "Escape"},
      {101, "Insert"}, {105, "LShift"},  {107, "LAlt"},
      {111, "RAlt"},   {114, "Capital"}, {136, "WebBack"},
      {0, ""},         {137, ""},        {-1, ""},
  };
  // The last three cases, 0, 137 and -1, lie outside the named codes and must give an empty name.
  for (const TCase& c : cases) {
    EXPECT_EQ(Utf8(Translator().KeyName(c.mCode)), c.mName) << c.mCode;
  }
}

TEST_F(KeyboardTranslatorTest, EveryNamedKeyRoundTripsUnderEveryModifierMask) {
  for (int32_t code = 1; code <= kKeyCodeLast; ++code) {
    // The masks 0 to 15 are the combinations of four bits: Shift 1, Control 2, Alt 4 and WinKey 8.
    for (int32_t modifiers = 0; modifiers < 16; ++modifiers) {
      const TKeyboardKey key(code, modifiers);
      const TKeyboardKey back = Parsed(key.ToString().Chars());
      // The left modifier keys are written without prefixes, so their mask is lost on the way:
      // code 105 with mask 6 writes "LShift" and comes back as 105 with 0. The right ones keep
      // theirs, as "Control + RShift" below shows.
      const bool bareModifier = code >= kKeyCodeLShift && code <= kKeyCodeLMeta;
      EXPECT_EQ(back, TKeyboardKey(code, bareModifier ? 0 : modifiers))
          << code << " " << modifiers << " " << Text(key);
      EXPECT_EQ(back.Character(), 0);
    }
  }
}

TEST_F(KeyboardTranslatorTest, TextFormsAndTheirParses) {
  // Prefixes come in a fixed order whatever the mask, and a key without a name still writes them:
  // code -1 with mask 1 gives "Shift + ", with nothing behind it.
  struct TWritten {
    TKeyboardKey mKey;
    const char* mText;
  } const written[] = {
      {TKeyboardKey(24, kKeyModifierShift | kKeyModifierControl), "Shift + Control + N"},
      {TKeyboardKey(104, kKeyModifierAlt), "Alt + Return"},
      {TKeyboardKey(92, 15), "Shift + Alt + Control + WinKey + Tab"},
      {TKeyboardKey(105, 1), "LShift"},
      {TKeyboardKey(105, 6), "LShift"},
      {TKeyboardKey(109, 2), "Control + RShift"},
      {TKeyboardKey(-1, 1), "Shift + "},
      {TKeyboardKey::ForCharacter(u'#', kKeyModifierAlt), "Alt + #"},
      {TKeyboardKey::ForCharacter(u'+', kKeyModifierAlt), "Alt + +"},
      {TKeyboardKey(-1, 0), ""},
  };
  for (const TWritten& w : written) {
    EXPECT_EQ(Text(w.mKey), w.mText);
  }

  // Prefixes count only as written, anywhere in the text; names ignore case.
  struct TCase {
    // A prefix is matched with its capitals and the " + " behind it. "control + n" therefore finds
    // N (24) but no modifier, "LShift + A" contains "Shift + " and gets 1, and "Control+Alt+B" has
    // neither a prefix nor a known name, so it gives -1 and 0.
    const char16_t* mText;
    int32_t mCode;
    int32_t mModifiers;
  } const cases[] = {
      {u"Shift + Control + N", 24, 3},
      {u"control + n", 24, 0},
      {u"Control + n", 24, 2},
      {u"LShift + A", 11, 1},
      {u"LControl + LAlt + F2", 73, 6},
      {u"Command + A", 11, 0},
      {u"Option + Meta + A", 11, 0},
      {u"Alt + Return", 104, 4},
      {u"Shift + Foo", -1, 1},
      {u"Alt + +", -1, 4},
      {u"Alt + A", 11, 4},
      {u"HelpKey(Insert)", 101, 0},
      {u"Alt + LMenu", 107, 4},
      {u"RMenu", 111, 0},
      {u"Control + Shift + numpadplus", 65, 3},
      {u"WinKey + F12", 83, 8},
      {u"Control+Alt+B", -1, 0},
      {u"Shift +", -1, 0},
      {u"Shift", -1, 0},
      {u"", -1, 0},
  };
  for (const TCase& c : cases) {
    const TKeyboardKey key = Parsed(c.mText);
    EXPECT_EQ(key.KeyCode(), c.mCode) << Utf8(TString(c.mText));
    EXPECT_EQ(key.Modifiers(), c.mModifiers) << Utf8(TString(c.mText));
  }
  EXPECT_EQ(Text(Parsed(u"Shift + Foo")), "Shift + ");
  // An unknown name matches no real key.
  const TKeyboardKey unknown = Parsed(u"Hyper");
  // Starts at 0 so that the empty code is covered too; an unknown name must not equal it.
  for (int32_t code = 0; code <= kKeyCodeLast; ++code) {
    EXPECT_NE(unknown, TKeyboardKey(code, 0));
  }
}

TEST_F(KeyboardTranslatorTest, LetterNamesFollowTheLayoutFromTheNextLanguageChange) {
  // The queue has to exist before the translator that listens to it, so the one from SetUp is
  // replaced.
  TApplicationEventQueue::CreateInstance(false);
  TKeyboardTranslator::Destroy();
  TKeyboardTranslator::Create(false);  // listens to this instance's queue
  {
    const TFakeLayout german = TFakeLayout::German();
    // Keys made before the change keep their names until it arrives.
    EXPECT_EQ(Text(TKeyboardKey(36, kKeyModifierControl)), "Control + Z");
    // The names are expected to be new as soon as this call returns; no event loop runs in
    // between.
    TApplicationEventQueue::Instance()->SendEvent(new TKeyboardLanguageChangedEvent());
    EXPECT_EQ(Text(TKeyboardKey(36, kKeyModifierControl)), "Control + Y");
    EXPECT_EQ(Text(TKeyboardKey(35, 0)), "Z");
    EXPECT_EQ(Parsed(u"Control + Z"), TKeyboardKey(35, kKeyModifierControl));
    // Characters are found in either case, while the way back gives the capital.
    EXPECT_EQ(Translator().KeyCodeForCharacter(u'z'), 35);
    EXPECT_EQ(Translator().KeyCodeForCharacter(u'Y'), 36);
    EXPECT_EQ(Translator().CharacterForKeyCode(35), u'Z');
  }
  // The German layout ended with the block above. This second event has the tables read from the
  // US layout again, so position 35 is Y once more.
  TApplicationEventQueue::Instance()->SendEvent(new TKeyboardLanguageChangedEvent());
  EXPECT_EQ(Text(TKeyboardKey(35, 0)), "Y");
  // The translator goes before the queue it listens to, and a new one is left for TearDown to
  // destroy.
  TKeyboardTranslator::Destroy();
  TApplicationEventQueue::DestroyInstance();
  TKeyboardTranslator::Create(false);
}

TEST_F(KeyboardTranslatorTest, ARepeatedLetterNamesThePositionEnteredLast) {
  // Q (27) comes first in the rows, M (23) last.
  const TFakeLayout layout({{27, u'x'}, {23, u'x'}});
  // Both positions get the name X, but the name can lead back to one of them. The rows are entered
  // in keyboard order, so M (23) overwrites Q (27); in order of codes 27 would have won.
  Translator().BuildKeyNameTables();
  EXPECT_EQ(Translator().KeyCodeFromName(TString(u"X")), 23);
  EXPECT_EQ(Text(TKeyboardKey(27, 0)), "X");
}

TEST_F(KeyboardTranslatorTest, CharactersAndKeyCodesOnLatinAndCyrillicLayouts) {
  struct TCase {
    char16_t mCharacter;
    int32_t mCode;
  };
  // Digits start at code 1, so '5' is 1 + 5 = 6. Punctuation and the null character have no code
  // here and give -1.
  const TCase latin[] = {{u'z', 36}, {u'Z', 36}, {u'a', 11}, {u'5', 6},
                         {u'0', 1},  {u'{', -1}, {u',', -1}, {0, -1}};
  for (const TCase& c : latin) {
    EXPECT_EQ(Translator().KeyCodeForCharacter(c.mCharacter), c.mCode) << int(c.mCharacter);
  }
  EXPECT_EQ(Translator().CharacterForKeyCode(36), u'Z');
  EXPECT_EQ(Translator().CharacterForKeyCode(1), u'0');
  // 91 is Escape: the character is the E its name starts with.
  EXPECT_EQ(Translator().CharacterForKeyCode(91), u'E');
  EXPECT_EQ(Translator().CharacterForKeyCode(-1), 0);

  const TFakeLayout cyrillic = TFakeLayout::Cyrillic();
  Translator().BuildKeyNameTables();
  EXPECT_FALSE(Translator().IsLatinLayout());
  // Without Latin letters the US positions stand in, so 'z' still finds 36, while 'я', which that
  // position types now, finds nothing.
  const TCase nonLatin[] = {{u'z', 36}, {u'Z', 36}, {u'a', 11}, {u'5', 6},
                            {u'{', -1}, {u',', -1}, {u'я', -1}};
  for (const TCase& c : nonLatin) {
    EXPECT_EQ(Translator().KeyCodeForCharacter(c.mCharacter), c.mCode) << int(c.mCharacter);
  }
  EXPECT_EQ(Translator().CharacterForKeyCode(36), u'Z');
  // Letters keep their US names in the text form, so files keep them ...
  EXPECT_EQ(Text(TKeyboardKey(36, kKeyModifierControl)), "Control + Z");
  EXPECT_EQ(Parsed(u"Control + Z"), TKeyboardKey(36, kKeyModifierControl));
  // ... while the readable form shows what the key types.
  EXPECT_EQ(Shown(TKeyboardKey(36, kKeyModifierControl)), "Control + Я");
}

TEST_F(KeyboardTranslatorTest, DisplayTexts) {
  // The readable form has its own short names ("Esc", "Del", "Numpad -") and is not meant to be
  // parsed back. A key made from a character shows its capital: 'q' with Alt reads "Alt + Q".
  struct TCase {
    TKeyboardKey mKey;
    bool mWithModifiers;
    const char* mText;
  } const cases[] = {
      {TKeyboardKey(91, 0), true, "Esc"},
      {TKeyboardKey(64, 0), true, "Numpad -"},
      {TKeyboardKey(65, 0), true, "Numpad +"},
      {TKeyboardKey(71, 0), true, "Numpad Enter"},
      {TKeyboardKey(55, 0), true, "Numpad 1"},
      {TKeyboardKey(102, 0), true, "Del"},
      {TKeyboardKey(101, 0), true, "Ins"},
      {TKeyboardKey(51, 0), true, "-"},
      {TKeyboardKey(41, kKeyModifierControl), true, "Control + Comma"},
      {TKeyboardKey(41, kKeyModifierControl), false, "Comma"},
      {TKeyboardKey(37, 0), true, "Space"},
      {TKeyboardKey(42, kKeyModifierAlt), true, "Alt + Period"},
      {TKeyboardKey(36, kKeyModifierShift), true, "Shift + Z"},
      {TKeyboardKey(43, 0), true, "<"},
      {TKeyboardKey(104, 0), true, "Return"},
      {TKeyboardKey(72, 0), true, "F1"},
      {TKeyboardKey::ForCharacter(u'q', kKeyModifierAlt), true, "Alt + Q"},
      {TKeyboardKey(-1, 0), true, ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Shown(c.mKey, c.mWithModifiers), c.mText) << c.mKey.KeyCode();
  }
}

TEST(KeyboardTranslatorAbsentTest, WithoutATranslatorKeysHaveNoTextAndTextsChangeNothing) {
  // Parsing "F1" would change both parts, to code 72 and no modifiers, so an unchanged Alt + B
  // proves that neither was written.
  TKeyboardKey key(12, kKeyModifierAlt);
  EXPECT_TRUE(key.ToString().IsEmpty());
  EXPECT_TRUE(key.DisplayText(true).IsEmpty());
  key.FromString(TString(u"F1"));
  EXPECT_EQ(key, TKeyboardKey(12, kKeyModifierAlt));
}

}  // namespace
}  // namespace velmora
