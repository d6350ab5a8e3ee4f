// Character classes, case folding, ordinal, case-insensitive and natural
// comparison, and wildcard matching on raw UTF-16 units.

#include <locale.h>
#include <wctype.h>

#include "foundation/text/NaturalSortKey.h"
#include "foundation/text/String.h"

namespace velmora {

namespace {

// The process locale stays untouched (and is "C"); character classes and
// case mappings come from a private UTF-8 locale so that they cover all of
// Unicode, not only ASCII.
locale_t UnicodeLocale() {
  static const locale_t sLocale = [] {
    locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    if (!locale) locale = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", (locale_t)0);
    return locale;
  }();
  return sLocale;
}

inline bool IsAsciiUnit(char16_t c) { return c < 0x80; }

}  // namespace

char16_t ToLowerChar(char16_t c) {
  if (IsAsciiUnit(c)) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  const locale_t locale = UnicodeLocale();
  if (!locale) return c;
  const wint_t folded = towlower_l(c, locale);
  // A mapping that leaves the 16-bit range (none exist today) keeps the unit.
  return folded <= 0xFFFF ? char16_t(folded) : c;
}

char16_t ToUpperChar(char16_t c) {
  if (IsAsciiUnit(c)) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  const locale_t locale = UnicodeLocale();
  if (!locale) return c;
  const wint_t folded = towupper_l(c, locale);
  return folded <= 0xFFFF ? char16_t(folded) : c;
}

bool IsWhiteSpaceChar(char16_t c) {
  if (IsAsciiUnit(c)) return c == u' ' || (c >= u'\t' && c <= u'\r');
  const locale_t locale = UnicodeLocale();
  return locale && iswspace_l(c, locale);
}

bool IsDigitChar(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsAlphaNumericChar(char16_t c) {
  if (IsAsciiUnit(c))
    return IsDigitChar(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  const locale_t locale = UnicodeLocale();
  return locale && iswalnum_l(c, locale);
}

bool IsWordChar(char16_t c) { return c == u'_' || IsAlphaNumericChar(c); }

bool IsBracketOrQuoteChar(char16_t c) {
  switch (c) {
    case u'"': case u'\'': case u'(': case u')':
    case u'[': case u']': case u'{': case u'}':
      return true;
    default:
      return false;
  }
}

bool IsPunctuationChar(char16_t c) {
  if (c == u'_' || IsBracketOrQuoteChar(c)) return false;
  if (IsAsciiUnit(c)) return c > u' ' && c < 0x7F && !IsAlphaNumericChar(c);
  const locale_t locale = UnicodeLocale();
  return locale && iswpunct_l(c, locale);
}

bool IsAnyPunctuationChar(char16_t c) {
  if (IsAsciiUnit(c)) return c > u' ' && c < 0x7F && !IsAlphaNumericChar(c);
  const locale_t locale = UnicodeLocale();
  return locale && iswpunct_l(c, locale);
}

bool IsHexDigitChar(char16_t c) {
  return IsDigitChar(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsLowerCaseChar(char16_t c) {
  if (IsAsciiUnit(c)) return c >= u'a' && c <= u'z';
  const locale_t locale = UnicodeLocale();
  return locale && iswlower_l(c, locale);
}

bool IsWordSeparatorChar(char16_t c) {
  switch (c) {
    case u'"': case u'\'': case u'(': case u')': case u',': case u'.':
    case u'/': case u':': case u';': case u'<': case u'>': case u'[':
    case u'\\': case u']': case u'{': case u'|': case u'}': case u'@':
      return true;
    default:
      return IsWhiteSpaceChar(c);
  }
}

int WideLength(const char16_t* text) {
  if (!text) return 0;
  const char16_t* end = text;
  while (*end) ++end;
  return int(end - text);
}

int CompareWide(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

int CompareNoCaseWide(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    // Equal units fold alike; most of a sorted listing's names share a start.
    if (*a == *b) {
      if (!*a) return 0;
      continue;
    }
    const char16_t x = ToLowerChar(*a), y = ToLowerChar(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

bool EqualsNoCase(const char16_t* a, const char16_t* b) { return CompareNoCaseWide(a, b) == 0; }

namespace {

// Digit runs that start with a zero compare like fractions: digit by digit.
int CompareDigitRunsLeft(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const bool digitA = IsDigitChar(*a), digitB = IsDigitChar(*b);
    if (!digitA && !digitB) return 0;
    if (!digitA) return -1;
    if (!digitB) return 1;
    if (*a != *b) return *a < *b ? -1 : 1;
  }
}

// Other digit runs compare by value: the longer run is larger, otherwise
// the first differing digit decides.
int CompareDigitRunsByValue(const char16_t* a, const char16_t* b) {
  int bias = 0;
  for (;; ++a, ++b) {
    const bool digitA = IsDigitChar(*a), digitB = IsDigitChar(*b);
    if (!digitA && !digitB) return bias;
    if (!digitA) return -1;
    if (!digitB) return 1;
    if (bias == 0 && *a != *b) bias = *a < *b ? -1 : 1;
  }
}

}  // namespace

int CompareNatural(const char16_t* a, const char16_t* b) {
  int i = 0, j = 0;
  for (;;) {
    // Equal printable ASCII units other than digits decide nothing: the
    // common start of two names is passed without classifying each unit.
    while (a[i] == b[j] && a[i] > u' ' && a[i] < 0x7F && !IsDigitChar(a[i])) {
      ++i;
      ++j;
    }
    char16_t x = a[i], y = b[j];
    // Tested before skipping blanks, so "abc " sorts after "abc".
    if (!x && y) return -1;
    if (!y && x) return 1;
    while (IsWhiteSpaceChar(x)) x = a[++i];
    while (IsWhiteSpaceChar(y)) y = b[++j];

    if (IsDigitChar(x) && IsDigitChar(y)) {
      const int result = (x == u'0' || y == u'0') ? CompareDigitRunsLeft(a + i, b + j)
                                                   : CompareDigitRunsByValue(a + i, b + j);
      if (result != 0) return result;
    }
    if (!x && !y) return 0;

    x = ToUpperChar(x);
    y = ToUpperChar(y);
    const bool punctuationX = IsPunctuationChar(x), punctuationY = IsPunctuationChar(y);
    if (punctuationX && !punctuationY) return -1;
    if (punctuationY && !punctuationX) return 1;
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
}

// The key's units: a punctuation unit ranks before every other one, digit
// runs sit where their digits would, a run of blanks at the end counts as
// the unit 0 (so "abc " sorts after "abc" but before "abcd"), other blanks
// are passed over. Each unit is written as three bytes, high byte first,
// so that keys compare byte by byte.
namespace {

constexpr char32_t kPunctuationKey = 0x10000;
constexpr char32_t kOtherKey = 0x20000;
// Runs that start with a zero compare digit by digit and sort before the
// others, which compare by length, then digit by digit.
constexpr char32_t kDigitRunKey = kOtherKey + u'0';
constexpr char32_t kZeroRun = 0;
constexpr char32_t kValueRun = 1;
constexpr char32_t kZeroRunEnd = 0;
constexpr char32_t kZeroRunDigit = 1;

char32_t CharKey(char16_t unit) {
  const char16_t upper = ToUpperChar(unit);
  return (IsPunctuationChar(upper) ? kPunctuationKey : kOtherKey) + upper;
}

// The keys of the ASCII units, worked out once: names are mostly ASCII.
struct TAsciiKeys {
  TAsciiKeys() {
    for (char16_t unit = 0; unit < 0x80; ++unit) mKeys[unit] = CharKey(unit);
  }
  char32_t mKeys[0x80];
};

void PushKeyUnit(char32_t unit, std::string& key) {
  const char bytes[3] = {char(unit >> 16), char((unit >> 8) & 0xFF), char(unit & 0xFF)};
  key.append(bytes, 3);
}

}  // namespace

void AppendNaturalSortKey(const char16_t* text, std::string& key) {
  for (int i = 0; text[i];) {
    const char16_t c = text[i];
    if (IsWhiteSpaceChar(c)) {
      while (IsWhiteSpaceChar(text[i])) ++i;
      if (!text[i]) PushKeyUnit(kOtherKey, key);
      continue;
    }
    if (IsDigitChar(c)) {
      int end = i;
      while (IsDigitChar(text[end])) ++end;
      PushKeyUnit(kDigitRunKey, key);
      if (c == u'0') {
        PushKeyUnit(kZeroRun, key);
        for (; i < end; ++i) PushKeyUnit(kZeroRunDigit + char32_t(text[i] - u'0'), key);
        PushKeyUnit(kZeroRunEnd, key);
      } else {
        PushKeyUnit(kValueRun, key);
        PushKeyUnit(char32_t(end - i), key);
        for (; i < end; ++i) PushKeyUnit(char32_t(text[i] - u'0'), key);
      }
      continue;
    }
    static const TAsciiKeys sAsciiKeys;
    PushKeyUnit(IsAsciiUnit(c) ? sAsciiKeys.mKeys[c] : CharKey(c), key);
    ++i;
  }
}

namespace {

// Matches the one-unit token ("?", a set, an escaped or a plain unit) at the
// pattern against the text unit: the token's length in pattern units, 0 for
// no match, -1 for a malformed token (a set without "]", a lone trailing
// "\"), which never matches.
int MatchToken(const char16_t* t, const char16_t* p, bool foldCase) {
  auto fold = [foldCase](char16_t c) { return foldCase ? ToLowerChar(c) : c; };
  switch (*p) {
    case u'?':
      return *t ? 1 : 0;

    case u'[': {
      // A set never matches the end of the text, not even a negated one.
      if (*t == 0) return 0;
      const char16_t* q = p + 1;
      bool negate = false;
      if (*q == u'^' || *q == u'!') {
        negate = true;
        ++q;
      }
      const char16_t unit = fold(*t);
      char16_t lowerBound = 256;
      bool matched = false;
      while (*q != u']') {
        if (*q == 0) return -1;
        if (*q == u'-') {
          ++q;
          if (*q == 0) return -1;
          if (unit <= fold(*q) && unit >= lowerBound) matched = true;
        } else if (unit == fold(*q)) {
          matched = true;
        }
        lowerBound = fold(*q);
        ++q;
      }
      return matched != negate ? int(q + 1 - p) : 0;
    }

    case u'\\':
      if (p[1] == 0) return -1;
      return (*t && fold(*t) == fold(p[1])) ? 2 : 0;

    default:
      return (*t && fold(*t) == fold(*p)) ? 1 : 0;
  }
}

}  // namespace

// Every token but "*" matches exactly one unit, so only the latest "*" ever
// needs to take more text: an earlier one taking more could only give the
// later one less to choose from. A "*" that is not the pattern's last unit
// needs text left at its position ("a**" does not match "a").
bool MatchWildcard(const char16_t* text, const char16_t* pattern, bool foldCase) {
  const char16_t* t = text;
  const char16_t* p = pattern;
  const char16_t* starPattern = nullptr;
  const char16_t* starText = nullptr;
  for (;;) {
    if (*p == u'*') {
      if (p[1] == 0) return true;
      if (*t) {
        starPattern = ++p;
        starText = t;
        continue;
      }
    } else if (*p == 0) {
      if (*t == 0) return true;
    } else {
      const int consumed = MatchToken(t, p, foldCase);
      if (consumed < 0) return false;
      if (consumed > 0) {
        p += consumed;
        ++t;
        continue;
      }
    }
    // No match here: the latest "*" takes one more unit, as long as text is
    // left behind it.
    if (!starPattern || *++starText == 0) return false;
    t = starText;
    p = starPattern;
  }
}

}  // namespace velmora
