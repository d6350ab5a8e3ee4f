/*
 * Checks a round trip: EscapeNonXmlCharacters writes UTF-16 units that XML text cannot hold as
 * decimal references, and UnescapeNonXmlCharacters turns those references back while leaving the
 * rest as typed. One table drives both directions, and a separate one covers turning free names
 * into element names.
 */
#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/xml/XmlLayer.h"

namespace velmora {

namespace {

TString Units(std::initializer_list<char16_t> units) {
  TString text;
  for (char16_t unit : units) {
    text.AppendChar(unit);
  }
  return text;
}

struct TEscapeCase {
  TString mText;
  TString mEscaped;
};

TEST(XmlEscaping, EscapesEveryUnitXmlCannotHold) {
  // U+1F3B5 is stored as the pair 0xD83C 0xDFB5, hence the two numbers 55356 and 57269.
  const TEscapeCase cases[] = {
      {u"", u""},
      {u"plain <&> text", u"plain <&> text"},
      {Units({9, 10, 13}), Units({9, 10, 13})},
      {Units({1}), u"&#1;"},
      {Units({u'a', 0x1F, u'b'}), u"a&#31;b"},
      {Units({0xFFFF}), u"&#65535;"},
      {Units({0xFFFE}), u"&#65534;"},
      {Units({0xFFFD, 0xE000, 0xD7FF, 0x20}), Units({0xFFFD, 0xE000, 0xD7FF, 0x20})},
      // A character above 0xFFFF is written unit by unit.
      {TString(u"\U0001F3B5"), u"&#55356;&#57269;"},
  };
  for (const TEscapeCase& c : cases) {
    EXPECT_EQ(VelmoraTest::Utf8(EscapeNonXmlCharacters(c.mText)), VelmoraTest::Utf8(c.mEscaped));
    EXPECT_TRUE(UnescapeNonXmlCharacters(c.mEscaped) == c.mText)
        << VelmoraTest::Utf8(c.mEscaped);
  }
}

TEST(XmlEscaping, LeavesOtherReferencesAsTheyAre) {
  // Tab, line feed and carriage return are stored as themselves, so references to them stay text,
  // as do named, hexadecimal and unterminated forms.
  const char16_t* const unchanged[] = {
      u"&#65;",        // a letter is stored as itself, so this was typed by hand
      u"&#0;", u"&#9;", u"&#10;", u"&#13;",
      u"&amp;", u"&#x1;", u"&#abc;", u"&#1", u"& ;", u"a & b",
  };
  for (const char16_t* text : unchanged) {
    EXPECT_EQ(VelmoraTest::Utf8(UnescapeNonXmlCharacters(text)), VelmoraTest::Utf8(text));
  }
  // A stray "&" before a reference does not hide it.
  EXPECT_TRUE(UnescapeNonXmlCharacters(u"R&D &#1; &#2;") ==
              TString(u"R&D ") + Units({1, u' ', 2}));
  // The broken reference stays as text, and the scan goes on to the valid one.
  EXPECT_TRUE(UnescapeNonXmlCharacters(u"&#abc &#1;") == TString(u"&#abc ") + Units({1}));
}

TEST(XmlEscaping, SafeElementNames) {
  // Spaces become underscores, other punctuation is dropped, and a leading digit gets an
  // underscore in front.
  const TEscapeCase cases[] = {
      {u"2nd Osc.Level", u"_2nd_OscLevel"},
      {u"Base Note", u"Base_Note"},
      {u"a/b:c[d]", u"abcd"},
      {u"", u""},
  };
  for (const TEscapeCase& c : cases) {
    EXPECT_EQ(VelmoraTest::Utf8(XmlSafeElementName(c.mText)), VelmoraTest::Utf8(c.mEscaped));
  }
}

}  // namespace

}  // namespace velmora
