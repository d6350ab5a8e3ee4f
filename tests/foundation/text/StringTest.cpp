/*
 * Pins down the string class and its free helpers: shared buffers, comparison, searching, editing,
 * splitting, character classes and wildcards. Many tests hold a table of inputs and expected
 * results and loop over it, so a new case is usually one more row. Sharing is observed from
 * outside through the pointers that Chars() returns: equal pointers mean one buffer. The sort key
 * test takes CompareNatural as its reference, and that order is itself fixed by the table in the
 * test before it, so a change to the order has to be made in the comparison, the keys and the
 * table together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StringPrinting.h"
#include "foundation/memory/List.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/NaturalSortKey.h"
#include "foundation/text/String.h"

namespace velmora {

namespace {

std::string Shown(const TString& s) { return PrintableText(s); }

}  // namespace

TEST(StringTest, ConstructionFromNarrowTextSignExtends) {
  // Where char is signed, the byte 0xE9 is -23, and widening it to 16 bits gives 0xFFE9, not the
  // letter U+00E9. Narrow text is therefore only kept faithfully for ASCII.
  const TString s("a\xE9");
  ASSERT_EQ(s.Length(), 2);
  EXPECT_EQ(s.CharAt(0), u'a');
  EXPECT_EQ(s.CharAt(1), char16_t(0xFFE9));
  // A null pointer counts as empty text; the cast is needed to pick the narrow constructor. Empty
  // text has capacity 0, while "abc" has 4, its three units and the terminator.
  EXPECT_EQ(TString(static_cast<const char*>(nullptr)).Length(), 0);
  EXPECT_EQ(TString("").Capacity(), 0);
  EXPECT_EQ(TString(u"abc").Capacity(), 4);
}

TEST(StringTest, CopiesShareUntilChanged) {
  TString a(u"hello");
  TString b = a;
  // This compares the two pointers, not the text, so it holds only while both handles use one
  // buffer. The write to b below has to give b a buffer of its own first, or a would change with
  // it.
  EXPECT_EQ(a.Chars(), b.Chars());
  b.SetCharAt(0, u'j');
  EXPECT_EQ(a, u"hello");
  EXPECT_EQ(b, u"jello");
  EXPECT_NE(a.Chars(), b.Chars());

  // Setting the same unit copies nothing.
  TString c = a;
  c.SetCharAt(0, u'h');
  EXPECT_EQ(a.Chars(), c.Chars());

  // Edits through a shared handle leave the other alone.
  TString d = a;
  // d still shares a's buffer here, so the first edit must part them. Edits return the string and
  // can be chained, so ReplaceAll already sees the appended text and also changes the l of
  // "world".
  d.Append(u" world").ReplaceAll(u"l", u"L");
  EXPECT_EQ(a, u"hello");
  EXPECT_EQ(d, u"heLLo worLd");

  TString moved = std::move(d);
  EXPECT_EQ(moved, u"heLLo worLd");

  // Moving a handle onto another of the same buffer drops one reference
  // (a leak under the sanitizer otherwise).
  TString e = a;
  TString f = a;
  e = std::move(f);
  EXPECT_EQ(e.Chars(), a.Chars());
}

TEST(StringTest, ReservedCapacityIsFilledInPlace) {
  TString s;
  s.ResetWithCapacity(16);
  // The pointer is kept to prove that later appends write into the reserved buffer. Up to the
  // self-append the text needs at most 14 units and a terminator, 15 of the 16 reserved.
  const char16_t* chars = s.Chars();
  s.Append(u"abc").AppendChar(u'd').Append(TString(u"efg"));
  EXPECT_EQ(s.Chars(), chars);
  EXPECT_EQ(s, u"abcdefg");
  // Source and target are the same buffer, so the length to copy has to be the 7 units from before
  // the append; reading on to a terminator that moves along would not end.
  s.Append(s);  // appending itself
  EXPECT_EQ(s, u"abcdefgabcdefg");
  EXPECT_EQ(s.Chars(), chars);
  // Inserting the string into itself needs 3 + 14 + 11 = 28 units, more than the 16 reserved. The
  // source must stay readable while the buffer is replaced, and must not be taken from text that
  // has already been shifted.
  s.Insert(3, s);
  EXPECT_EQ(s, u"abcabcdefgabcdefgdefgabcdefg");
}

TEST(StringTest, SubString) {
  const TString s(u"abcdef");
  struct Case { int start, end; const char16_t* expected; };
  // The end is exclusive, and -1 means up to the end of the string. A negative start counts as 0
  // and an end past the length as the length, so (-3, 2) gives "ab" and (4, 100) gives "ef". A
  // start at or behind the end gives an empty string, not an error.
  const Case cases[] = {
      {0, -1, u"abcdef"}, {2, 4, u"cd"}, {-3, 2, u"ab"}, {4, 100, u"ef"},
      {6, -1, u""},       {7, -1, u""},  {3, 3, u""},    {4, 2, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(s.SubString(c.start, c.end), c.expected) << c.start << "," << c.end;
  EXPECT_EQ(s.SubString(0).Chars(), s.Chars());  // the whole string is shared
}

TEST(StringTest, OrdinalComparison) {
  EXPECT_EQ(TString(u"abc").Compare(u"abd"), -1);
  EXPECT_EQ(TString(u"ab").Compare(u"abc"), -1);
  EXPECT_EQ(TString(u"abc").Compare(u"ab"), 1);
  EXPECT_EQ(TString(u"\xE9").Compare(u"z"), 1);  // unsigned units
  // The order is that of the unit values, not of the alphabet: 'B' is 0x42 and 'a' is 0x61, so
  // capitals come before small letters.
  EXPECT_TRUE(TString(u"B") < TString(u"a"));
  EXPECT_TRUE(u"x" == TString(u"x"));
  EXPECT_TRUE(TString() == u"");
  // The delete character 0x7F doesn't count as ASCII here; '~', 0x7E, is the last unit that does.
  EXPECT_FALSE(TString(u"a\x7F").IsAscii());
  EXPECT_TRUE(TString(u"a~").IsAscii());
}

TEST(StringTest, CaseFoldingCoversNonAscii) {
  struct Case { const char16_t* a; const char16_t* b; };
  // The first column must hold the upper-case form and the second the lower-case form, because the
  // loop converts in both directions and compares exactly.
  const Case equal[] = {
      {u"ABC", u"abc"},
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9"},       // ÉTÉ / été
      {u"\u0391\u0392\u0393", u"\u03B1\u03B2\u03B3"},  // Greek
      {u"\u0416\u0418\u0417\u041D\u042C", u"\u0436\u0438\u0437\u043D\u044C"},  // Cyrillic
  };
  for (const Case& c : equal) {
    EXPECT_TRUE(TString(c.a).EqualsNoCase(c.b)) << Shown(c.a);
    EXPECT_EQ(TString(c.a).ToLower(), TString(c.b));
    EXPECT_EQ(TString(c.b).ToUpper(), TString(c.a));
    EXPECT_EQ(TString(c.a).CompareNatural(c.b), 0);
  }
  EXPECT_EQ(TString(u"x\u00C9y").FindNoCase(u"\u00E9"), 1);
  EXPECT_TRUE(TString(u"\u00C9cole").StartsWithNoCase(u"\u00E9CO"));
  // Folding has to reach the units inside a set too, not only the literal units of a pattern.
  EXPECT_TRUE(TString(u"\u00C9").MatchesWildcardNoCase(u"[\u00E9]"));
  EXPECT_EQ(TString(u"1a").ToUpper(), u"1A");
}

TEST(StringTest, CharacterClasses) {
  struct Case { char16_t c; bool space, word, punctuation, bracket, separator; };
  // In this table a unit is exactly one of space, word, punctuation or bracket, and the separator
  // column cuts across them: blanks and brackets separate, '.' and '@' do, but '-' and the dashes
  // don't. The underscore is a word character, so foo_bar stays one word.
  const Case cases[] = {
      {u' ', true, false, false, false, true},
      {u'\t', true, false, false, false, true},
      {u'\u3000', true, false, false, false, true},   // ideographic space
      {u'\u2003', true, false, false, false, true},   // em space
      {u'a', false, true, false, false, false},
      {u'\u00E9', false, true, false, false, false},  // é
      {u'\u0436', false, true, false, false, false},  // Cyrillic zhe
      {u'7', false, true, false, false, false},
      {u'_', false, true, false, false, false},
      {u'-', false, false, true, false, false},
      {u'.', false, false, true, false, true},
      {u'@', false, false, true, false, true},
      {u'\u00BF', false, false, true, false, false},  // ¿
      {u'\u2014', false, false, true, false, false},  // em dash
      {u'(', false, false, false, true, true},
      {u'"', false, false, false, true, true},
      {u'}', false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.c));
    EXPECT_EQ(IsWhiteSpaceChar(c.c), c.space);
    EXPECT_EQ(IsWordChar(c.c), c.word);
    EXPECT_EQ(IsPunctuationChar(c.c), c.punctuation);
    EXPECT_EQ(IsBracketOrQuoteChar(c.c), c.bracket);
    EXPECT_EQ(IsWordSeparatorChar(c.c), c.separator);
  }
}

// The classes code highlighting and whole-word search ask, the same
// whatever locale the host process runs in.
TEST(StringTest, ClassesOfTheCLibraryWithoutTheLocale) {
  struct Case {
    char16_t c;
    bool punct, hex, lower;
  };
  // The punctuation meant here is wider than that of IsPunctuationChar: it also takes the
  // underscore, brackets and quotes, which the table above puts into other classes. Swapping one
  // function for the other changes what counts as a symbol.
  const Case cases[] = {
      {u'_', true, false, false},       {u'(', true, false, false},
      {u'"', true, false, false},       {u'+', true, false, false},
      {u'~', true, false, false},       {u'\u00BF', true, false, false},  // inverted question mark
      {u'\u2014', true, false, false},                                    // em dash
      {u'7', false, true, false},       {u'f', false, true, true},
      {u'F', false, true, false},       {u'g', false, false, true},
      {u'G', false, false, false},      {u'\u00E9', false, false, true},  // e acute
      {u'\u00C9', false, false, false}, {u'\u0436', false, false, true},  // Cyrillic zhe
      {u'\uFF21', false, false, false},  // full-width A: a letter, no hex digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.c));
    EXPECT_EQ(IsAnyPunctuationChar(c.c), c.punct);
    EXPECT_EQ(IsHexDigitChar(c.c), c.hex);
    EXPECT_EQ(IsLowerCaseChar(c.c), c.lower);
  }
  EXPECT_EQ(ToLowerChar(u'\u0416'), u'\u0436');
}

TEST(StringTest, NaturalOrder) {
  struct Case { const char16_t* a; const char16_t* b; int expected; };
  // Runs of digits compare as numbers, so 12 comes before 102. A leading zero switches to digit by
  // digit: in "010" against "09" the zeros are equal, then 1 is less than 9, so "file010" comes
  // first. Blanks before or inside the text are skipped, but one at the end decides a tie: "abc "
  // follows "abc".
  const Case cases[] = {
      {u"file9", u"file10", -1},
      {u"file10", u"file9", 1},
      {u"file010", u"file09", -1},  // leading zero: digit by digit
      {u"file10", u"file10", 0},
      {u"a-b", u"ab", -1},          // punctuation first
      {u"ab", u"a-b", 1},
      {u"ABC", u"abc", 0},
      {u" x", u"x", 0},
      {u"abc ", u"abc", 1},
      {u"abc", u"abc ", -1},
      {u"", u"", 0},
      {u"", u"a", -1},
      {u"a", u"", 1},
      {u"x2y", u"x2z", -1},
      {u"x 12", u"x12", 0},
      {u"v1.10", u"v1.9", 1},
      {u"img12.png", u"img102.png", -1},
      {u"a100b", u"a99b", 1},
      // A long common start, then what decides.
      {u"Kick 2.wav", u"Kick 10.wav", -1},
      {u"Sample-a.wav", u"Sample-A.wav", 0},
      {u"Sample_b", u"Sample-b", 1},
      {u"Sample\u00E9", u"Sample\u00E9", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNatural(c.a, c.b), c.expected) << Shown(c.a) << " vs " << Shown(c.b);
  }
}

// Keys order every pair of names as CompareNatural does, ties included:
// the names of the order's own cases, and names of up to six units drawn
// from the units its rules treat apart (digits and zeros, blanks inside
// and at the end, punctuation, brackets, case, non-ASCII).
TEST(StringTest, NaturalSortKeysOrderLikeNaturalComparison) {
  std::vector<std::u16string> names = {
      u"", u" ", u"\t", u"  ", u"a", u"a ", u"a\t", u"a b", u"ab", u"A b ", u"abc", u"abc ",
      u"abc!", u"abc(", u"abc_", u"abc0", u"abcd", u"file9", u"file10", u"file010", u"file09",
      u"file0", u"file00", u"file1 2", u"file12", u"x 12", u"x12", u"v1.10", u"v1.9",
      u"a100b", u"a99b", u"a-b", u"a_b", u"Sample 1.wav", u"Sample 10.wav", u"Sample 2.WAV",
      u"sample 2.wav", u"Kick (1).wav", u"Kick 1.wav", u"\u00C9t\u00E9", u"\u00E9T\u00C9",
      u"x\u3000y", u"xy\u3000", u"\u00BFa", u"9", u"09", u"10", u"0", u"007", u"7",
      u"12345678901234567890", u"12345678901234567891", u"0123456789012345678"};
  const char16_t units[] = {u'a', u'A', u'b', u'0', u'1', u'9', u' ', u'\t', u'-',
                            u'_', u'(', u'.', u'\u00E9', u'\u00C9', u'\u3000', u'!'};
  // A fixed seed makes each run draw the same names, so a failure can be repeated.
  uint32_t state = 12345;
  const auto next = [&state](uint32_t range) {
    state = state * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after very few
    // steps.
    return (state >> 16) % range;
  };
  for (int n = 0; n < 500; ++n) {
    std::u16string name;
    // The length is 0 to 6 units, so empty names are drawn too. Short names from few units also
    // make ties and equal names likely, which the keys have to reproduce.
    for (uint32_t length = next(7); length > 0; --length) {
      name.push_back(units[next(sizeof units / sizeof units[0])]);
    }
    names.push_back(name);
  }
  std::vector<std::string> keys;
  for (const std::u16string& name : names) {
    keys.emplace_back();
    // The key is appended to the new empty string, so keys[i] belongs to names[i]; the loops below
    // rely on the equal indices.
    AppendNaturalSortKey(name.c_str(), keys.back());
  }
  int wrong = 0;
  for (size_t a = 0; a < names.size(); ++a) {
    // The inner loop starts at 0, not at a + 1, so each pair is checked in both directions and
    // each name against itself.
    for (size_t b = 0; b < names.size(); ++b) {
      const int expected = CompareNatural(names[a].c_str(), names[b].c_str());
      // The string comparison takes bytes as unsigned and may return any positive or negative
      // number, so the next line cuts it down to -1, 0 or 1 before it is compared with the natural
      // order.
      const int byKey = keys[a].compare(keys[b]);
      // The counter goes up for each mismatch, but only the first ten are reported, so one broken
      // rule doesn't flood the log with a large part of the pairs.
      if ((byKey > 0) - (byKey < 0) != expected && ++wrong <= 10) {
        ADD_FAILURE() << Shown(names[a].c_str()) << " vs " << Shown(names[b].c_str())
                      << ": natural " << expected << ", by key " << byKey;
      }
    }
  }
  EXPECT_EQ(wrong, 0);

  // Appending keeps what the key held.
  std::string both;
  AppendNaturalSortKey(u"a1", both);
  const size_t first = both.size();
  AppendNaturalSortKey(u"b", both);
  std::string alone;
  AppendNaturalSortKey(u"b", alone);
  // What follows the first key must equal a key built alone: a key may not depend on the text that
  // stands before it in the buffer.
  EXPECT_EQ(both.substr(first), alone);
}

TEST(StringTest, Wildcards) {
  struct Case { const char16_t* text; const char16_t* pattern; bool matches; };
  // A pattern has to cover the whole text. One star at the end may stand for nothing, but two in a
  // row are not the same as one: "a**" refuses "a" and takes "abc". Sets mix single units and
  // ranges, so 'c' is in "[ab-dz]" through b-d; '!' or '^' turns a set round, and a backslash
  // makes the next unit literal.
  const Case cases[] = {
      {u"a", u"a*", true},
      {u"a", u"a**", false},
      {u"abc", u"a**", true},
      {u"abc", u"*", true},
      {u"", u"*", true},
      {u"", u"", true},
      {u"a", u"", false},
      {u"abc", u"a?c", true},
      {u"ac", u"a?c", false},
      {u"dx", u"[!a-c]x", true},
      {u"bx", u"[!a-c]x", false},
      {u"dx", u"[^a-c]x", true},
      {u"b", u"[a-c]", true},
      {u"d", u"[a-c]", false},
      {u"c", u"[ab-dz]", true},
      {u"-", u"[-x]", false},  // a leading range below 256 matches nothing
      {u"*", u"\\*", true},
      {u"a", u"\\*", false},
      {u"song.xvms", u"*.xvms", true},
      {u"song.xvmi", u"*.xvms", false},
      {u"a.b.c", u"*.*.c", true},
      {u"ABC", u"abc", false},
      // Malformed patterns stop at the pattern's end.
      {u"a", u"[a", false},
      {u"a", u"[!b", false},
      {u"a", u"[a-", false},
      {u"a", u"a\\", false},
      {u"", u"[!a]", false},  // a set never matches past the text
      {u"", u"?", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchWildcard(c.text, c.pattern, false), c.matches)
        << Shown(c.text) << " ~ " << Shown(c.pattern);
  }
  EXPECT_TRUE(TString(u"ABC").MatchesWildcardNoCase(u"a[b]?"));
  EXPECT_TRUE(TString(u"b").MatchesWildcardNoCase(u"[A-C]"));
  EXPECT_FALSE(TString(u"ABC").MatchesWildcard(u"a*"));

  // Many stars against a long text that almost matches: must not take
  // exponential time.
  const TString many = TString::Repeat(200, u"a");
  // The text has no b, so a matcher that retries each star would go through the ways to spread
  // twelve matches over 200 units before giving up. The next line adds the b to show that the same
  // pattern can match.
  EXPECT_FALSE(many.MatchesWildcard(TString::Repeat(12, u"*a") + u"*b"));
  EXPECT_TRUE((many + u"b").MatchesWildcard(TString::Repeat(12, u"*a") + u"*b"));
}

TEST(StringTest, MalformedWildcardPatternsDoNotReadPastTheirEnd) {
  // Exact-size heap copies so that the address sanitizer sees any overrun.
  const char16_t* patterns[] = {u"[", u"[!", u"[a-", u"\\", u"*[", u"*\\", u"[a-z"};
  for (const char16_t* pattern : patterns) {
    // The length leaves out the terminator, so one is added for it. The terminator is then the
    // last unit of the allocation, and reading one unit further is already an overrun.
    const int length = WideLength(pattern) + 1;
    auto* exact = new char16_t[length];
    std::copy(pattern, pattern + length, exact);
    EXPECT_FALSE(MatchWildcard(u"abc", exact, false)) << Shown(pattern);
    EXPECT_FALSE(MatchWildcard(u"abc", exact, true)) << Shown(pattern);
    delete[] exact;
  }
}

TEST(StringTest, Find) {
  const TString s(u"abcabc");
  struct Case { const char16_t* pattern; int start; bool backwards; int expected; };
  // A backward search takes the last match that begins at or before the start: from 3 it finds 1,
  // from 5 it finds 4. A start equal to the length finds nothing forwards but is accepted
  // backwards. An empty pattern is not found, and a start outside the string gives -1.
  const Case cases[] = {
      {u"bc", 0, false, 1},  {u"bc", 2, false, 4}, {u"bc", 5, false, -1},
      {u"bc", 5, true, 4},   {u"bc", 3, true, 1},  {u"bc", 6, true, 4},
      {u"bc", 6, false, -1}, {u"bc", 7, false, -1}, {u"bc", -1, false, -1},
      {u"", 0, false, -1},   {u"abcabcx", 0, false, -1}, {u"c", 0, true, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.Find(c.pattern, c.start, c.backwards), c.expected)
        << Shown(c.pattern) << " from " << c.start << (c.backwards ? " back" : "");
  EXPECT_EQ(TString().Find(u"a"), -1);

  // Unlike Find, which returns 4 for the same backward search, the search without case refuses a
  // start equal to the length. Code that moves from one to the other must start at length - 1.
  EXPECT_EQ(s.FindNoCase(u"BC", 6, true), -1);   // start equal to the length
  EXPECT_EQ(s.FindNoCase(u"BC", 6, false), -1);
  EXPECT_EQ(s.FindNoCase(u"BC", 5, true), 4);
  EXPECT_EQ(s.FindChar(u'c', 3), 5);
  EXPECT_EQ(s.FindChar(u'a', 2, true), 0);
  EXPECT_EQ(s.FindChar(u'a', 7), -1);
  EXPECT_EQ(TString(u"C:x").FindColon(), 1);
  // Occurrences don't overlap: "aa" begins at three places in "aaaa", but the count goes on behind
  // each match and gives 2.
  EXPECT_EQ(TString(u"aaaa").CountOccurrences(u"aa"), 2);
  EXPECT_EQ(s.CountChar(u'b'), 2);
}

TEST(StringTest, AnXmlDeclarationMayFollowWhiteSpaceAndLineBreaks) {
  struct TCase {
    const char16_t* mText;
    // The declaration is matched with case and in full up to "<?xml". The blanks that may stand
    // before it don't include the no-break space U+00A0.
    bool mExpected;
  } const cases[] = {
      {u"<?xml version=\"1.0\"?><A/>", true},
      {u" \t\r\n  <?xml", true},
      {u"<?xm", false},
      {u"  <?xm", false},
      {u"<?XML version", false},
      {u"x<?xml", false},
      {u"\u00A0<?xml", false},
      {u"", false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TString(c.mText).StartsWithXmlDeclaration(), c.mExpected)
        << TString(c.mText).CString();
  }
}

TEST(StringTest, PrefixesAndSuffixes) {
  const TString s(u"Hello");
  EXPECT_TRUE(s.StartsWith(u"He"));
  // An empty prefix is refused, unlike in the standard library, where any string starts with an
  // empty one.
  EXPECT_FALSE(s.StartsWith(u""));
  EXPECT_FALSE(TString().StartsWith(u"a"));
  EXPECT_FALSE(s.StartsWith(u"Hello!"));
  EXPECT_TRUE(s.StartsWith(u"Hello"));
  EXPECT_FALSE(s.StartsWith(u"he"));
  EXPECT_TRUE(s.StartsWithNoCase(u"he"));
  EXPECT_TRUE(s.EndsWith(u"llo"));
  EXPECT_TRUE(s.EndsWithNoCase(u"LLO"));
  EXPECT_FALSE(s.EndsWith(u"xllo"));
  EXPECT_TRUE(s.StartsWithChar(u'H'));
  EXPECT_TRUE(s.StartsWithCharNoCase(u'h'));
  EXPECT_TRUE(s.EndsWithChar(u'o'));
  // An empty string has no last unit, so its terminator must not be taken for one when the unit
  // asked for is 0.
  EXPECT_FALSE(TString().EndsWithChar(0));
}

TEST(StringTest, Editing) {
  using Edit = void (*)(TString&);
  struct Case { const char16_t* before; Edit edit; const char16_t* after; };
  // ReplaceAll goes on behind the inserted text, so three a's give six and the loop ends.
  // RemoveAllNoCase does look again at what a removal has joined: "aabb" becomes "ab" and then
  // empty. A carriage return and line feed become two spaces, and Trim also turns the tab inside
  // the text into two.
  const Case cases[] = {
      {u"aaa", [](TString& s) { s.ReplaceAll(u"a", u"aa"); }, u"aaaaaa"},
      {u"abcabc", [](TString& s) { s.ReplaceFirst(u"bc", u"X"); }, u"aXabc"},
      {u"aBcAbC", [](TString& s) { s.ReplaceAllNoCase(u"bc", u"-"); }, u"a-A-"},
      {u"aBcAbC", [](TString& s) { s.ReplaceFirstNoCase(u"BC", u"-"); }, u"a-AbC"},
      {u"abc", [](TString& s) { s.ReplaceAll(u"", u"x"); }, u"abc"},
      {u"aabb", [](TString& s) { s.RemoveAllNoCase(u"AB"); }, u""},
      {u"xAbyab", [](TString& s) { s.RemoveFirstNoCase(u"ab"); }, u"xyab"},
      {u"xAbyab", [](TString& s) { s.RemoveLastNoCase(u"AB"); }, u"xAby"},
      {u"abcd", [](TString& s) { s.RemoveRange(1, 3); }, u"ad"},
      {u"abcd", [](TString& s) { s.RemoveRange(2, 2); }, u"abcd"},
      {u"abcd", [](TString& s) { s.RemoveCharAt(3); }, u"abc"},
      {u"abcd", [](TString& s) { s.InsertWide(2, u"XY"); }, u"abXYcd"},
      {u"bc", [](TString& s) { s.PrependUnderscore(); }, u"_bc"},
      {u"bc", [](TString& s) { s.Prepend(u"a"); }, u"abc"},
      {u"", [](TString& s) { s.InsertChar(0, u'z'); }, u"z"},
      {u"a.b.c", [](TString& s) { s.ReplaceChar(u'.', u'/'); }, u"a/b/c"},
      {u"a\r\nb\rc", [](TString& s) { s.LineBreaksToSpaces(); }, u"a  b c"},
      {u"a\tb", [](TString& s) { s.TabsToSpaces(3); }, u"a   b"},
      {u" a\tb ", [](TString& s) { s.Trim(); }, u"a  b"},
      {u"\u3000 x \n", [](TString& s) { s.TrimLeft(); }, u"x \n"},
      {u" x \n", [](TString& s) { s.TrimRight(); }, u" x"},
      {u"   ", [](TString& s) { s.Trim(); }, u""},
  };
  for (const Case& c : cases) {
    TString s(c.before);
    // The second handle makes each edit start from a shared buffer, so one that writes without
    // copying first changes this string and fails the last check.
    const TString shared = s;
    c.edit(s);
    EXPECT_EQ(s, c.after) << Shown(c.before);
    EXPECT_EQ(shared, c.before);
  }
  EXPECT_EQ(TString(u"ab").Repeat(3), u"ababab");
  EXPECT_EQ(TString::Repeat(0, u"ab"), u"");
  EXPECT_EQ(TString::Repeat(-2, u"ab"), u"");
  EXPECT_EQ(TString::Repeat(5, TString()), u"");
  // 2^30 copies of two units are 2^31 units, one more than a 32-bit int can hold. The size must be
  // refused before it wraps to a negative number.
  EXPECT_THROW(TString::Repeat(1 << 30, u"ab"), TOutOfMemoryException);
}

// Long repeats: every copy in its place, the terminator right after.
TEST(StringTest, RepeatLong) {
  for (const char16_t* text : {u"a", u"xyz", u"\u00e9\u4e2d."}) {
    const TString unit(text);
    for (int count : {1, 2, 1000, 65536, 300001}) {
      SCOPED_TRACE(count);
      const TString repeated = TString::Repeat(count, unit);
      const int length = count * unit.Length();
      ASSERT_EQ(repeated.Length(), length);
      const std::u16string chars(repeated.Chars(), size_t(length));
      const std::u16string copy(unit.Chars(), size_t(unit.Length()));
      int wrong = 0;
      // Unit i must equal unit i modulo the length of the repeated text. Mismatches are summed and
      // checked once, since up to 900,003 units are compared per round.
      for (int i = 0; i < length; ++i) wrong += chars[size_t(i)] != copy[size_t(i) % copy.size()];
      EXPECT_EQ(wrong, 0);
    }
  }
  EXPECT_EQ(TString::NewLine(), u"\r\n");
}

TEST(StringTest, Concatenation) {
  const TString a(u"ab"), b(u"cd");
  EXPECT_EQ(a + b, u"abcd");
  EXPECT_EQ(u"x" + a, u"xab");
  EXPECT_EQ(a + u"y", u"aby");
  // The chain starts from a temporary, which may be reused for the result; the check after it
  // shows that a, a named operand, is left as it was.
  EXPECT_EQ(TString(u"1") + a + u"2" + b, u"1ab2cd");
  EXPECT_EQ(a, u"ab");
}

TEST(StringTest, WordBoundaries) {
  //                 0123456789012345678
  const TString s(u"foo_bar  ... (x) end");
  struct Case { int position; bool backwards; int expected; };
  // Forwards, a run of one class is skipped and then the blanks behind it; backwards, the blanks
  // come first and then the run. That is why 0 leads to 9 and 9 back to 0. A bracket is a step of
  // its own. Position 20 is the length: valid as a start, with nowhere to go forwards.
  const Case cases[] = {
      {0, false, 9},    // word, then the blanks
      {7, false, 9},    // blanks only
      {9, false, 13},   // punctuation run and its blank
      {13, false, 14},  // bracket
      {20, false, 20},  // at the end
      {9, true, 0},     // back over blanks into the word
      {13, true, 9},    // blanks, then the punctuation run
      {12, true, 7},    // punctuation run and the blanks before it
      {14, true, 13},   // bracket
      {1, true, 0},
      {20, true, 17},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.FindWordBoundary(c.position, c.backwards), c.expected)
        << c.position << (c.backwards ? " back" : "");
}

namespace {

// Turns the list into plain strings, so one comparison covers the number, order and text of the
// parts and a failure prints them readably.
std::vector<std::string> Parts(const TStringList& list) {
  std::vector<std::string> parts;
  for (const TString& s : list) parts.push_back(Shown(s));
  return parts;
}

using Parts_ = std::vector<std::string>;

}  // namespace

TEST(StringTest, Splitting) {
  // Each separator makes one more part, so a trailing one leaves an empty part and empty text
  // still gives one.
  EXPECT_EQ(Parts(TString(u"a,b,").Split(u',')), (Parts_{"a", "b", ""}));
  EXPECT_EQ(Parts(TString().Split(u',')), (Parts_{""}));
  EXPECT_EQ(Parts(TString(u",").Split(u',')), (Parts_{"", ""}));
  // A carriage return followed by a line feed is one break, but the reverse order is two, which
  // leaves the empty part between "d" and "e". CountLines follows the same rule below: "\n\r" has
  // 3 lines.
  EXPECT_EQ(Parts(TString(u"a\r\nb\rc\nd\n\re").SplitLines()), (Parts_{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(Parts(TString(u"a;b c").SplitAtAnyChar(u"; ")), (Parts_{"a", "b", "c"}));
  EXPECT_EQ(Parts(TString(u"a::b:c").Split(TString(u"::"))), (Parts_{"a", "b:c"}));
  // An empty separator splits nothing and gives the whole text back.
  EXPECT_EQ(Parts(TString(u"abc").Split(TString())), (Parts_{"abc"}));

  TStringList separators;
  separators.Append(u"-");
  separators.Append(u"--");
  separators.Append(u"+");
  // In list order: "-" wins over "--" at the same position.
  EXPECT_EQ(Parts(TString(u"a--b+c").SplitAtAnyString(separators)), (Parts_{"a", "", "b", "c"}));

  struct Case { const char16_t* text; int lines; };
  const Case cases[] = {{u"", 1}, {u"a", 1}, {u"a\r\n", 2}, {u"\r\n\r\n", 3}, {u"a\rb\nc", 3}, {u"\n\r", 3}};
  for (const Case& c : cases) EXPECT_EQ(TString(c.text).CountLines(), c.lines) << Shown(c.text);
}

}  // namespace velmora
