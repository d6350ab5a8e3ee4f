/*
 * Checks the conversion of TString to and from bytes: through the built-in encodings chosen by a
 * constant, and through converters chosen by name. Malformed or unconvertible input becomes a
 * replacement character, U+FFFD or "?" depending on the encoding, while an unknown encoding name
 * raises an exception. The tests also fix how long the pointer returned by CString stays usable.
 */
#include <gtest/gtest.h>

#include "StringPrinting.h"

#include <cstring>
#include <string>

#include "foundation/memory/Array.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/TextEncoding.h"
#include "foundation/text/Utf8.h"

namespace velmora {

TEST(EncodingTest, Utf8BothWays) {
  // a, é, €, G clef (a surrogate pair)
  const TString text(u"a\u00E9\u20AC\U0001D11E");
  // The four characters take one, two, three and four bytes, so each length of a UTF-8 sequence
  // occurs.
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
  EXPECT_STREQ(text.CString(kStringEncodingUtf8), utf8.c_str());
  EXPECT_STREQ(text.CString(kStringEncodingSystem), utf8.c_str());
  TByteArray bytes;
  text.ToMultiByte(bytes, kStringEncodingUtf8);
  EXPECT_EQ(StringOf(bytes), utf8);
  EXPECT_EQ(TString().FromMultiByte(utf8.c_str(), kStringEncodingUtf8), text);
  EXPECT_EQ(TString().FromMultiByteArray(ByteArrayOf(utf8), kStringEncodingUtf8), text);
  // Starting from "x" shows that null and empty input clear the old text instead of leaving it.
  EXPECT_EQ(TString(u"x").FromMultiByte(nullptr), u"");
  EXPECT_EQ(TString(u"x").FromMultiByte(""), u"");
}

TEST(EncodingTest, SystemTextThatIsNoUtf8ReadsAsWindows1252) {
  struct Case { std::string bytes; const char16_t* text; };
  // In the last case 0x80, 0x93 and 0x94 become the euro sign and curly quotes, as Windows-1252
  // has them; 0x81 has no character there and keeps its value as U+0081.
  const Case cases[] = {
      {"caf\xC3\xA9", u"caf\u00E9"},           // valid UTF-8 stays UTF-8
      {"caf\xE9", u"caf\u00E9"},                // written on Windows
      {"\x80 \x93x\x94 \x81", u"\u20AC \u201Cx\u201D \u0081"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TString().FromMultiByte(c.bytes.c_str(), kStringEncodingSystem), TString(c.text));
    EXPECT_EQ(TString().FromMultiByteArray(ByteArrayOf(c.bytes), kStringEncodingSystemToo),
              TString(c.text));
  }
  // Asked for UTF-8, such bytes stay malformed.
  EXPECT_EQ(TString().FromMultiByte("caf\xE9", kStringEncodingUtf8), u"caf\uFFFD");
}

TEST(EncodingTest, SevenBitAscii) {
  // "?" replaces whatever is outside the accepted range, in both directions. 0x7F counts as
  // outside although it is a seven-bit code; "~", 0x7E, is kept.
  EXPECT_EQ(TString().FromMultiByte("a\xE9z", kStringEncodingAscii), u"a?z");
  EXPECT_EQ(TString().FromMultiByte("\x7F", kStringEncodingAscii), u"?");
  TByteArray bytes;
  TString(u"a\x7F\u00E9~").ToMultiByte(bytes, kStringEncodingAscii);
  EXPECT_EQ(StringOf(bytes), "a??~");
}

TEST(EncodingTest, MalformedUtf8) {
  struct Case { std::string bytes; bool valid; const char16_t* decoded; };
  // The number of U+FFFD matters as well. C0 can't begin a valid sequence, so the AF after it is
  // malformed on its own and there are two; the surrogate and the value above U+10FFFF give one
  // for the whole sequence, and so does a truncated one.
  const Case cases[] = {
      {"plain", true, u"plain"},
      {"\xC3\xA9", true, u"\u00E9"},
      {"\xF0\x9D\x84\x9E", true, u"\U0001D11E"},
      {"\xE9t\xE9", false, u"\uFFFDt\uFFFD"},     // Latin-1 bytes
      {"\xC0\xAF", false, u"\uFFFD\uFFFD"},        // overlong
      {"\xED\xA0\x80", false, u"\uFFFD"},          // an encoded surrogate
      {"\xF4\x90\x80\x80", false, u"\uFFFD"},      // above U+10FFFF
      {"ab\xE2\x82", false, u"ab\uFFFD"},          // truncated at the end
      {"\xE2\x82x", false, u"\uFFFDx"},
      {"\x80", false, u"\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
    EXPECT_EQ(DecodeUtf8(c.bytes.data(), c.bytes.size()), TString(c.decoded)) << c.bytes;
  }
  // A lone surrogate is written as U+FFFD.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  // The literal is split because "b" is a hex digit and would otherwise become part of the escape
  // \xBD.
  EXPECT_STREQ(TString(lone).CString(), "a\xEF\xBF\xBD" "b");
}

// The pointer outlives the temporary TString because the characters lie in one of four buffers
// used in turn. It holds its text through the next three calls: "two" is still intact after
// "three" and "four", but the fifth call overwrites "one".
TEST(EncodingTest, CStringRotatesFourBuffers) {
  const char* first = TString(u"one").CString();
  const char* second = TString(u"two").CString();
  TString(u"three").CString();
  TString(u"four").CString();
  EXPECT_STREQ(second, "two");
  // The fifth call reuses the first array; a text no longer than the first
  // keeps it in place.
  const char* fifth = TString(u"six").CString();
  EXPECT_EQ(fifth, first);
  EXPECT_STREQ(first, "six");
  EXPECT_STREQ(TString().CString(), "");
}

TEST(EncodingTest, NamedEncodings) {
  struct Case { const char16_t* name; const char16_t* text; std::string bytes; };
  // The bytes of the UTF-16 cases contain zeros and so need explicit lengths. "\x80" "5" is split
  // to keep the 5 out of the hex escape.
  const Case cases[] = {
      {u"UTF-8", u"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"},
      {u"ISO-8859-1", u"\u00E9t\u00E9", "\xE9t\xE9"},
      {u"WINDOWS-1252", u"\u20AC5", "\x80" "5"},
      {u"UTF-16LE", u"A\u00E9", std::string("A\0\xE9\0", 4)},
      {u"UTF-16BE", u"A", std::string("\0A", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TString(c.name).CString());
    TByteArray bytes;
    TString(c.text).ToEncodedBytes(bytes, c.name);
    EXPECT_EQ(StringOf(bytes), c.bytes);
    EXPECT_EQ(TString().FromEncodedBytes(ByteArrayOf(c.bytes), c.name), TString(c.text));
  }
}

TEST(EncodingTest, UnconvertibleCharactersBecomeQuestionMarks) {
  TByteArray bytes;
  TString(u"a\u20ACb").ToEncodedBytes(bytes, u"ISO-8859-1");
  EXPECT_EQ(StringOf(bytes), "a???b");  // one "?" per UTF-8 byte of the euro sign
  EXPECT_EQ(TString().FromEncodedBytes(ByteArrayOf("a\xFF"
                                                   "b"),
                                       u"UTF-8"),
            u"a\uFFFDb");
  // Here the bad byte becomes "?", whereas the same kind of error in UTF-8 input gives U+FFFD.
  EXPECT_EQ(TString().FromEncodedBytes(ByteArrayOf("x\x81y"), u"ASCII"), u"x?y");
  // The input ends at its first zero byte.
  EXPECT_EQ(TString().FromEncodedBytes(ByteArrayOf(std::string("ab\0cd", 5)), u"ISO-8859-1"),
            u"ab");
  EXPECT_EQ(TString(u"x").FromEncodedBytes(TByteArray(), u"ISO-8859-1"), u"");
}

TEST(EncodingTest, LongTextsConvertInPasses) {
  TString text;
  // Makes 1500 characters, or 2500 bytes as UTF-8, since two of each three characters take two
  // bytes. The result has one byte per character, so a character lost or doubled between passes
  // would change the size.
  for (int i = 0; i < 500; ++i) text.AppendWide(u"\u00E9a\u00FC");
  TByteArray bytes;
  text.ToEncodedBytes(bytes, u"ISO-8859-1");
  EXPECT_EQ(bytes.Size(), 1500);
  EXPECT_EQ(TString().FromEncodedBytes(bytes, u"ISO-8859-1"), text);
}

TEST(EncodingTest, UnknownEncodingRaisesReadableException) {
  TByteArray bytes;
  try {
    TString(u"x").ToEncodedBytes(bytes, u"NO-SUCH-ENCODING");
    // FAIL returns from the test and doesn't throw, so the handler below can't catch it.
    FAIL() << "no exception";
  } catch (const TReadableException& e) {
    // The source is named as UTF-8 because the text is converted from its UTF-8 form.
    EXPECT_EQ(e.Message(),
              u"Unable to convert a string from encoding 'UTF-8' to 'NO-SUCH-ENCODING'");
  }
  EXPECT_THROW(TString().FromEncodedBytes(ByteArrayOf("x"), u"NO-SUCH-ENCODING"),
               TReadableException);
  // The constructor itself throws, so a converter for an unknown encoding never comes into being.
  EXPECT_THROW(TTextEncodingConverter(u"UTF-8", u"BOGUS"), TReadableException);
}

}  // namespace velmora
