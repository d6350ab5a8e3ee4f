#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// The containers are declared here without their definitions so that this
// header stays light; include foundation/memory/List.h or Array.h where the
// results of the splitting or byte conversions are used.
template <typename T> class TDefaultArrayAllocator;
template <typename T, typename TAllocator> class TList;
template <typename T, typename TAllocator> class TArray;

class TString;
using TStringList = TList<TString, TDefaultArrayAllocator<TString>>;
using TByteArray = TArray<char, TDefaultArrayAllocator<char>>;

// 8-bit encodings of TString::CString, ToMultiByte, FromMultiByte and
// FromMultiByteArray. The system code page of this platform is UTF-8, so
// the two system values write UTF-8; reading them takes bytes that are no
// valid UTF-8 (text from files written on Windows) as Windows-1252.
enum TStringEncoding : int {
  kStringEncodingSystem = 0,
  kStringEncodingSystemToo = 1,
  kStringEncodingAscii = 2,
  kStringEncodingUtf8 = 3
};

// The one string type of the system: a copy-on-write handle on a
// reference-counted buffer of nul-terminated UTF-16 code units. Copies share
// the buffer; the first change through a handle that is not the only owner
// copies it. The empty string allocates nothing.
//
// Indices are code-unit positions; -1 means "not found". Surrogate pairs are
// two units and get no special treatment.
class TString {
 public:
  class TStringBuffer;

  // ---- construction and assignment

  TString() noexcept : mpBuffer(nullptr) {}
  // Each byte becomes one unit by sign extension (0xE9 gives 0xFFE9): meant
  // for ASCII literals. Use FromMultiByte for real 8-bit text.
  TString(const char* text);
  TString(const char16_t* text);
  // The first `length` units of the text (which need not be terminated).
  TString(const char16_t* text, int length);
  TString(const TString& other) noexcept;
  TString(TString&& other) noexcept : mpBuffer(other.mpBuffer) { other.mpBuffer = nullptr; }
  ~TString();

  TString& operator=(const TString& other) noexcept;
  TString& operator=(TString&& other) noexcept;
  TString& Assign(const char16_t* text);

  // Back to the shared empty string.
  void Clear();
  // A fresh empty buffer with room for `capacity` units (terminator
  // included, at least 1); later appends fill it in place.
  void ResetWithCapacity(int capacity);

  // "\r\n"
  static TString NewLine();

  // Expands the product macros of the pattern, then fills its first five
  // "%s" in order with the arguments (unused ones passed empty). Placeholders
  // that appear inside the arguments are left as they are.
  static TString Format(const TString& pattern, const TString& a1 = TString(),
                        const TString& a2 = TString(), const TString& a3 = TString(),
                        const TString& a4 = TString(), const TString& a5 = TString());

  // ---- access

  // Units before the first nul, counted on each call.
  int Length() const;
  bool IsEmpty() const { return Chars()[0] == 0; }
  // Units including the terminator; 0 for the shared empty string.
  int Capacity() const;
  // The nul-terminated units; valid until the string changes.
  const char16_t* Chars() const;

  // No index checks: index must lie in [0, Length()].
  char16_t CharAt(int index) const { return Chars()[index]; }
  // Copies a shared buffer only when the unit really changes.
  void SetCharAt(int index, char16_t c);

  // True when no unit is above 126.
  bool IsAscii() const;

  // Units [start, end); an end below 0 or above the length means the length.
  TString SubString(int start, int end = -1) const;

  // ---- comparison

  // Ordinal by unsigned unit: -1, 0 or 1.
  int Compare(const TString& other) const;
  bool operator==(const TString& other) const;
  bool operator!=(const TString& other) const { return !(*this == other); }
  bool operator==(const char16_t* text) const;
  bool operator!=(const char16_t* text) const { return !(*this == text); }
  bool operator<(const TString& other) const { return Compare(other) < 0; }
  bool EqualsViaCompare(const TString& other) const { return Compare(other) == 0; }
  bool EqualsWide(const char16_t* text) const { return *this == text; }

  // Case-insensitive (Unicode simple case folding of each unit).
  int CompareNoCase(const TString& other) const;
  bool EqualsNoCase(const TString& other) const;
  bool EqualsNoCase(const char16_t* text) const;

  // Natural order: digit runs by value, white space skipped, case folded,
  // punctuation before letters and digits.
  int CompareNatural(const TString& other) const;

  // ---- search; `backwards` searches from start towards index 0

  int Find(const TString& pattern, int start = 0, bool backwards = false) const;
  // Like Find with both sides folded; a start equal to the length finds
  // nothing.
  int FindNoCase(const TString& pattern, int start = 0, bool backwards = false) const;
  int FindChar(char16_t c, int start = 0, bool backwards = false) const;
  int FindColon() const { return FindChar(u':'); }

  bool Contains(const TString& pattern) const { return Find(pattern) != -1; }
  bool ContainsNoCase(const TString& pattern) const { return FindNoCase(pattern) != -1; }
  bool ContainsChar(char16_t c) const { return FindChar(c) != -1; }

  // False when either string is empty or the other one is longer.
  bool StartsWith(const TString& prefix) const;
  bool StartsWithNoCase(const TString& prefix) const;
  bool EndsWith(const TString& suffix) const;
  bool EndsWithNoCase(const TString& suffix) const;
  // "<?xml" after leading white space and line breaks.
  bool StartsWithXmlDeclaration() const;
  // False for the empty string.
  bool StartsWithChar(char16_t c) const;
  bool StartsWithCharNoCase(char16_t c) const;
  bool EndsWithChar(char16_t c) const;

  int CountChar(char16_t c) const;
  // Non-overlapping occurrences.
  int CountOccurrences(const TString& pattern) const;

  // "*", "?", sets "[a-c]" ("[!..]" or "[^..]" negated) and "\" escapes.
  bool MatchesWildcard(const TString& pattern) const;
  bool MatchesWildcardNoCase(const TString& pattern) const;

  // The position a word-wise cursor jump from `position` lands on.
  int FindWordBoundary(int position, bool backwards) const;

  // ---- splitting; the last segment is always added, so the empty text
  // gives one empty entry and a trailing separator a final empty entry

  // At CR, LF or CR LF.
  TStringList SplitLines() const;
  TStringList Split(char16_t separator) const;
  TStringList SplitAtAnyChar(const TString& separators) const;
  TStringList Split(const TString& separator) const;
  // At each position the separators are tried in list order.
  TStringList SplitAtAnyString(const TStringList& separators) const;
  // Line breaks (CR LF once) + 1.
  int CountLines() const;

  // ---- editing; each changes the string in place and returns it

  TString& InsertWide(int index, const char16_t* text);
  TString& Insert(int index, const TString& text);
  TString& InsertChar(int index, char16_t c);
  TString& Prepend(const TString& text);
  TString& PrependWide(const char16_t* text);
  TString& PrependUnderscore();
  TString& Append(const TString& text);
  TString& AppendWide(const char16_t* text);
  TString& AppendChar(char16_t c);
  TString& operator+=(const TString& text) { return Append(text); }
  TString& operator+=(const char16_t* text) { return AppendWide(text); }

  TString& RemoveCharAt(int index);
  // Units [from, to).
  TString& RemoveRange(int from, int to);
  TString& ReplaceChar(char16_t from, char16_t to);
  TString& ReplaceAll(const TString& from, const TString& to);
  TString& ReplaceFirst(const TString& from, const TString& to);
  TString& ReplaceAllNoCase(const TString& from, const TString& to);
  TString& ReplaceFirstNoCase(const TString& from, const TString& to);
  // Repeats until none is left, so occurrences formed by a removal go too.
  TString& RemoveAllNoCase(const TString& text);
  TString& RemoveFirstNoCase(const TString& text);
  TString& RemoveLastNoCase(const TString& text);

  TString& LineBreaksToSpaces();
  TString& TabsToSpaces(int spacesPerTab);
  TString& TrimLeft();
  TString& TrimRight();
  // Tabs (also inside the text) become two blanks, then both ends trimmed.
  TString& Trim();
  TString& ToLower();
  TString& ToUpper();

  // n copies of this string (empty for n <= 0).
  TString Repeat(int count) const;
  static TString Repeat(int count, const TString& text);

  // Makes this handle the only owner of its buffer.
  void MakeUnique();

  // ---- 8-bit conversions

  // A nul-terminated 8-bit copy in one of four rotating buffers of the
  // caller's thread role: use it at once, never store it. The empty string
  // or a failed conversion gives a static empty text.
  const char* CString(TStringEncoding encoding = kStringEncodingUtf8) const;
  // The 8-bit text without terminator; empty on failure.
  void ToMultiByte(TByteArray& bytes, TStringEncoding encoding = kStringEncodingUtf8) const;
  // From a nul-terminated 8-bit text; null or empty gives the empty string.
  TString& FromMultiByte(const char* text, TStringEncoding encoding = kStringEncodingUtf8);
  // From all bytes of the array; a failed conversion gives "???".
  TString& FromMultiByteArray(const TByteArray& bytes,
                              TStringEncoding encoding = kStringEncodingUtf8);

  // Any encoding the platform's iconv knows by name ("UTF-8", "ISO-8859-1",
  // "UTF-16LE", ...). An unknown name raises TReadableException.
  void ToEncodedBytes(TByteArray& bytes, const TString& encodingName) const;
  TString& FromEncodedBytes(const TByteArray& bytes, const TString& encodingName);

 private:
  explicit TString(TStringBuffer* buffer) noexcept : mpBuffer(buffer) {}

  TString& InsertUnits(int index, const char16_t* text, int length);
  void ReplaceBuffer(TStringBuffer* buffer);

  // Null for the shared empty string.
  TStringBuffer* mpBuffer;
};

bool operator==(const char16_t* text, const TString& string);
bool operator!=(const char16_t* text, const TString& string);

TString operator+(const TString& a, const TString& b);
TString operator+(const char16_t* a, const TString& b);
TString operator+(const TString& a, const char16_t* b);
TString operator+(TString&& a, const TString& b);
TString operator+(TString&& a, const char16_t* b);

// ---- the same rules on raw nul-terminated units

int CompareWide(const char16_t* a, const char16_t* b);
int CompareNoCaseWide(const char16_t* a, const char16_t* b);
bool EqualsNoCase(const char16_t* a, const char16_t* b);
int CompareNatural(const char16_t* a, const char16_t* b);
bool MatchWildcard(const char16_t* text, const char16_t* pattern, bool foldCase);
// Units before the first nul; 0 for null.
int WideLength(const char16_t* text);

// ---- character classes of one unit (Unicode-aware, independent of the
// process locale)

char16_t ToLowerChar(char16_t c);
char16_t ToUpperChar(char16_t c);
bool IsWhiteSpaceChar(char16_t c);
bool IsDigitChar(char16_t c);
bool IsAlphaNumericChar(char16_t c);
// Alphanumeric or the underscore.
bool IsWordChar(char16_t c);
// " ' ( ) [ ] { }
bool IsBracketOrQuoteChar(char16_t c);
// Punctuation except the underscore, brackets and quotes.
bool IsPunctuationChar(char16_t c);
// White space or one of " ' ( ) , . / : ; < > [ \ ] { | } @
bool IsWordSeparatorChar(char16_t c);
// Every printable unit that is neither alphanumeric nor blank: punctuation
// and symbols, the underscore, brackets and quotes included.
bool IsAnyPunctuationChar(char16_t c);
// 0-9, a-f, A-F.
bool IsHexDigitChar(char16_t c);
// A lower-case letter of any script.
bool IsLowerCaseChar(char16_t c);

// Each string followed by ";": the key of a wildcard list.
TString JoinWithSemicolons(const TStringList& strings);

}  // namespace velmora
