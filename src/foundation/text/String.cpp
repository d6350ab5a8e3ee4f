/*
 * Implements a string of 16-bit units whose copies share a reference-counted, zero-terminated
 * buffer until one of them is changed. Reads go through Chars, which also serves strings without a
 * buffer; edits call MakeUnique or install a new buffer through ReplaceBuffer. Insertions end in
 * InsertUnits and removals in RemoveRange, so growth, sharing and the terminator are handled
 * there. The length is not stored but measured up to the terminator, so each call of Length walks
 * the text. FindUnits and HasAffix share MatchesAt, with case folding chosen by a template
 * argument.
 */
#include "foundation/text/String.h"

#include <atomic>
#include <limits>
#include <new>
#include <utility>

#include "foundation/memory/Memory.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/text/StringBuffer.h"

namespace velmora {

namespace {

// What Chars returns for a string without a buffer, so readers get a terminated text and not null.
constexpr char16_t kEmptyUnit = 0;

inline void CopyUnits(char16_t* dest, const char16_t* source, int count) {
  // A count of zero may come with a null source, as from Create; a negative count would become a
  // huge size_t.
  if (count > 0) CopyBytes(dest, source, size_t(count) * sizeof(char16_t));
}

inline void MoveUnits(char16_t* dest, const char16_t* source, int count) {
  if (count > 0) MoveBytes(dest, source, size_t(count) * sizeof(char16_t));
}

}  // namespace

// ---------------------------------------------------------------------------
// TStringBuffer

TString::TStringBuffer* TString::TStringBuffer::Create(const char16_t* text, int length,
                                                       int capacity) {
  // Capacity counts units, the terminator included. The buffer starts without a reference; the
  // constructors and ReplaceBuffer add the first one.
  if (capacity < length + 1) capacity = length + 1;
  auto* chars = static_cast<char16_t*>(MemAllocUntagged(size_t(capacity) * sizeof(char16_t)));
  TScopeExit freeOnFailure([&] { MemFree(chars); });
  auto* buffer = new TStringBuffer(chars, capacity);
  freeOnFailure.Dismiss();
  CopyUnits(chars, text, length);
  chars[length] = 0;
  return buffer;
}

TString::TStringBuffer::~TStringBuffer() { MemFree(mpChars); }

// ---------------------------------------------------------------------------
// Construction and assignment

TString::TString(const char* text) : mpBuffer(nullptr) {
  if (!text || !*text) return;
  int length = 0;
  while (text[length]) ++length;
  // Create is given no text because the 8-bit characters must be widened one by one. The buffer is
  // private until the constructor returns, so writing to it needs no MakeUnique.
  mpBuffer = TStringBuffer::Create(nullptr, 0, length + 1);
  char16_t* chars = mpBuffer->mpChars;
  // Sign extension on purpose: these are meant to be ASCII literals.
  for (int i = 0; i < length; ++i) chars[i] = char16_t(int16_t(int8_t(text[i])));
  chars[length] = 0;
  mpBuffer->AddReference();
}

TString::TString(const char16_t* text) : TString(text, WideLength(text)) {}

TString::TString(const char16_t* text, int length) : mpBuffer(nullptr) {
  if (!text || length <= 0) return;
  mpBuffer = TStringBuffer::Create(text, length, length + 1);
  mpBuffer->AddReference();
}

TString::TString(const TString& other) noexcept : mpBuffer(other.mpBuffer) {
  if (mpBuffer) mpBuffer->AddReference();
}

TString::~TString() {
  if (mpBuffer) mpBuffer->ReleaseReference();
}

TString& TString::operator=(const TString& other) noexcept {
  // Strings that already share a buffer need no change, which covers self-assignment.
  if (mpBuffer != other.mpBuffer) {
    if (other.mpBuffer) other.mpBuffer->AddReference();
    TStringBuffer* old = mpBuffer;
    mpBuffer = other.mpBuffer;
    if (old) old->ReleaseReference();
  }
  return *this;
}

TString& TString::operator=(TString&& other) noexcept {
  if (this != &other) {
    // The pointer changes hands without touching its count: two strings alone on one buffer start
    // at 2, and the release below leaves 1 for this string.
    TStringBuffer* old = mpBuffer;
    mpBuffer = other.mpBuffer;
    other.mpBuffer = nullptr;
    // The moved-in reference replaces ours even when both name one buffer.
    if (old) old->ReleaseReference();
  }
  return *this;
}

TString& TString::Assign(const char16_t* text) {
  *this = TString(text);
  return *this;
}

void TString::ReplaceBuffer(TStringBuffer* buffer) {
  // The new buffer arrives without a reference of its own.
  if (buffer) buffer->AddReference();
  TStringBuffer* old = mpBuffer;
  mpBuffer = buffer;
  if (old) old->ReleaseReference();
}

void TString::Clear() { ReplaceBuffer(nullptr); }

void TString::ResetWithCapacity(int capacity) {
  // Clearing first gives up the old buffer before the new one is allocated, and leaves the string
  // empty if that allocation fails. At least one unit is needed for the terminator.
  Clear();
  ReplaceBuffer(TStringBuffer::Create(nullptr, 0, capacity < 1 ? 1 : capacity));
}

TString TString::NewLine() { return TString(u"\r\n"); }

// Gives this string a buffer of its own before a write, or the change would show in the strings
// sharing it. The copy keeps the capacity, so room that InsertUnits checked beforehand is still
// there. The buffer may be a new one afterwards, so callers fetch mpChars again.
void TString::MakeUnique() {
  if (!mpBuffer || mpBuffer->ReferenceCount() == 1) return;
  ReplaceBuffer(TStringBuffer::Create(mpBuffer->mpChars, Length(), mpBuffer->mCapacity));
}

// ---------------------------------------------------------------------------
// Access

int TString::Length() const { return mpBuffer ? WideLength(mpBuffer->mpChars) : 0; }

int TString::Capacity() const { return mpBuffer ? mpBuffer->mCapacity : 0; }

const char16_t* TString::Chars() const { return mpBuffer ? mpBuffer->mpChars : &kEmptyUnit; }

void TString::SetCharAt(int index, char16_t c) {
  // A string without a buffer ignores the call, and writing the unit already there avoids a copy.
  // The index is not checked. Writing 0 ends the text at that index, as Length stops at the first
  // zero.
  if (!mpBuffer || mpBuffer->mpChars[index] == c) return;
  MakeUnique();
  mpBuffer->mpChars[index] = c;
}

bool TString::IsAscii() const {
  for (const char16_t* c = Chars(); *c; ++c)
    if (*c > 126) return false;
  return true;
}

// The end is exclusive, and a negative end means the end of the text: on "abcd", 1 and 3 give
// "bc". A range that covers everything shares the buffer; an empty or reversed one gives the empty
// string.
TString TString::SubString(int start, int end) const {
  const int length = Length();
  if (length < start || length == 0) return TString();
  if (end < 0 || end > length) end = length;
  if (start < 1 && end == length) return *this;
  if (start < 0) start = 0;
  if (start >= end) return TString();
  return TString(Chars() + start, end - start);
}

// ---------------------------------------------------------------------------
// Comparison

int TString::Compare(const TString& other) const {
  if (mpBuffer == other.mpBuffer) return 0;
  return CompareWide(Chars(), other.Chars());
}

bool TString::operator==(const TString& other) const { return Compare(other) == 0; }

bool TString::operator==(const char16_t* text) const {
  return CompareWide(Chars(), text ? text : &kEmptyUnit) == 0;
}

bool operator==(const char16_t* text, const TString& string) { return string == text; }
bool operator!=(const char16_t* text, const TString& string) { return !(string == text); }

int TString::CompareNoCase(const TString& other) const {
  return CompareNoCaseWide(Chars(), other.Chars());
}

bool TString::EqualsNoCase(const TString& other) const {
  return velmora::EqualsNoCase(Chars(), other.Chars());
}

bool TString::EqualsNoCase(const char16_t* text) const {
  return velmora::EqualsNoCase(Chars(), text ? text : &kEmptyUnit);
}

int TString::CompareNatural(const TString& other) const {
  return velmora::CompareNatural(Chars(), other.Chars());
}

bool TString::MatchesWildcard(const TString& pattern) const {
  return MatchWildcard(Chars(), pattern.Chars(), false);
}

bool TString::MatchesWildcardNoCase(const TString& pattern) const {
  return MatchWildcard(Chars(), pattern.Chars(), true);
}

// ---------------------------------------------------------------------------
// Search

namespace {

// Whether the pattern's units follow at `text`; the text's terminator ends
// the try.
template <bool kFold>
bool MatchesAt(const char16_t* text, const char16_t* pattern) {
  for (; *pattern; ++pattern, ++text) {
    if (!*text) return false;
    if (kFold ? ToLowerChar(*text) != ToLowerChar(*pattern) : *text != *pattern) return false;
  }
  return true;
}

}  // namespace

bool StartsWithUnits(const char16_t* text, const char16_t* prefix, bool foldCase) {
  return foldCase ? MatchesAt<true>(text, prefix) : MatchesAt<false>(text, prefix);
}

namespace {

template <bool kFold>
int FindUnits(const char16_t* text, int length, const char16_t* pattern, int start,
              bool backwards) {
  if (backwards) {
    // Starting at the terminator works: a non-empty pattern fails there and the search moves on to
    // the last unit.
    for (int i = start; i >= 0; --i)
      if (MatchesAt<kFold>(text + i, pattern)) return i;
  } else {
    for (int i = start; i < length; ++i)
      if (MatchesAt<kFold>(text + i, pattern)) return i;
  }
  return -1;
}

}  // namespace

int TString::Find(const TString& pattern, int start, bool backwards) const {
  const int length = Length();
  // An empty pattern is never found, which also ends CountOccurrences at once. A start equal to
  // the length is allowed, since ReplaceOccurrences and CountOccurrences continue there after a
  // match at the end.
  if (pattern.IsEmpty() || length == 0 || start < 0 || start > length) return -1;
  return FindUnits<false>(Chars(), length, pattern.Chars(), start, backwards);
}

int TString::FindNoCase(const TString& pattern, int start, bool backwards) const {
  const int length = Length();
  if (pattern.IsEmpty() || length == 0 || start < 0 || start >= length) return -1;
  return FindUnits<true>(Chars(), length, pattern.Chars(), start, backwards);
}

int TString::FindChar(char16_t c, int start, bool backwards) const {
  const int length = Length();
  if (start < 0 || start > length) return -1;
  const char16_t* chars = Chars();
  if (backwards) {
    for (int i = start; i >= 0; --i)
      if (chars[i] == c) return i;
  } else {
    for (int i = start; i < length; ++i)
      if (chars[i] == c) return i;
  }
  return -1;
}

namespace {

template <bool kFold>
bool HasAffix(const TString& string, const TString& affix, bool atEnd) {
  const int length = string.Length(), affixLength = affix.Length();
  if (length == 0 || affixLength == 0 || affixLength > length) return false;
  // For ".txt" at the end of "name.txt" the comparison starts at 8 - 4 = 4. The length check above
  // keeps this from going negative.
  const char16_t* text = string.Chars() + (atEnd ? length - affixLength : 0);
  return MatchesAt<kFold>(text, affix.Chars());
}

}  // namespace

bool TString::StartsWith(const TString& prefix) const { return HasAffix<false>(*this, prefix, false); }
bool TString::StartsWithNoCase(const TString& prefix) const { return HasAffix<true>(*this, prefix, false); }
bool TString::EndsWith(const TString& suffix) const { return HasAffix<false>(*this, suffix, true); }
bool TString::EndsWithNoCase(const TString& suffix) const { return HasAffix<true>(*this, suffix, true); }

bool TString::StartsWithXmlDeclaration() const {
  static constexpr char16_t kDeclaration[] = u"<?xml";
  const int length = Length();
  const char16_t* chars = Chars();
  int start = 0;
  while (start < length && (chars[start] == u' ' || chars[start] == u'\t' ||
                            chars[start] == u'\r' || chars[start] == u'\n')) {
    ++start;
  }
  if (length - start < 5) return false;
  for (int index = 0; index < 5; ++index) {
    if (chars[start + index] != kDeclaration[index]) return false;
  }
  return true;
}

bool TString::StartsWithChar(char16_t c) const { return !IsEmpty() && Chars()[0] == c; }

bool TString::StartsWithCharNoCase(char16_t c) const {
  return !IsEmpty() && ToLowerChar(Chars()[0]) == ToLowerChar(c);
}

bool TString::EndsWithChar(char16_t c) const {
  const int length = Length();
  return length > 0 && Chars()[length - 1] == c;
}

int TString::CountChar(char16_t c) const {
  int count = 0;
  for (const char16_t* unit = Chars(); *unit; ++unit)
    if (*unit == c) ++count;
  return count;
}

int TString::CountOccurrences(const TString& pattern) const {
  const int patternLength = pattern.Length();
  int count = 0;
  // The search resumes behind each match, so matches do not overlap: "aa" is counted twice in
  // "aaaa", at 0 and 2.
  for (int at = Find(pattern); at != -1; at = Find(pattern, at + patternLength)) ++count;
  return count;
}

// Forwards, the cursor passes one run of punctuation or word units and the white space behind it,
// or a single bracket or quote. In "foo bar", 0 goes to 4 forwards, while 7 goes to 4 and then to
// 0 backwards. The position is clamped into the text first, and the result moves at least one unit
// unless the cursor is already at that end.
int TString::FindWordBoundary(int position, bool backwards) const {
  const int length = Length();
  const char16_t* chars = Chars();
  if (position > length) position = length;
  if (position < 0) position = 0;
  int p = position;

  if (!backwards) {
    if (p >= length) return length;
    const char16_t c = chars[p];
    if (IsPunctuationChar(c)) {
      while (p < length && IsPunctuationChar(chars[p])) ++p;
    } else if (IsWordChar(c)) {
      while (p < length && IsWordChar(chars[p])) ++p;
    } else if (IsBracketOrQuoteChar(c)) {
      return p + 1;
    }
    while (p < length && IsWhiteSpaceChar(chars[p])) ++p;
    // A unit of no class (a control character) still moves the cursor.
    return p == position ? p + 1 : p;
  }

  if (p <= 1) return 0;
  const char16_t c = chars[p - 1];
  if (IsPunctuationChar(c)) {
    while (p > 0 && IsPunctuationChar(chars[p - 1])) --p;
    while (p > 0 && IsWhiteSpaceChar(chars[p - 1])) --p;
  } else if (IsWordChar(c)) {
    while (p > 0 && IsWordChar(chars[p - 1])) --p;
  } else if (IsBracketOrQuoteChar(c)) {
    return p - 1;
  } else {
    while (p > 0 && IsWhiteSpaceChar(chars[p - 1])) --p;
    // White space alone is no stop going backwards: a run of word or punctuation units before it
    // is passed as well, while any other unit there ends the jump.
    if (p > 0 && IsWordChar(chars[p - 1])) {
      while (p > 0 && IsWordChar(chars[p - 1])) --p;
    } else if (p > 0 && IsPunctuationChar(chars[p - 1])) {
      while (p > 0 && IsPunctuationChar(chars[p - 1])) --p;
    }
  }
  return p == position ? p - 1 : p;
}

// ---------------------------------------------------------------------------
// Editing

TString& TString::InsertUnits(int index, const char16_t* text, int count) {
  // The index must lie within 0..Length(); it is not checked. Inserting nothing leaves a shared
  // buffer shared.
  if (count <= 0) return *this;
  const int length = Length();
  // The 1 is for the terminator, which the tail copy takes along. A string without a buffer has
  // capacity 0, so it takes the branch that allocates.
  const int needed = length + count + 1;
  if (Capacity() < needed) {
    // Exactly what is needed: callers that append a lot reserve first.
    TStringBuffer* buffer = TStringBuffer::Create(nullptr, 0, needed);
    char16_t* chars = buffer->mpChars;
    // This string holds the old buffer until ReplaceBuffer, so text may point into it here without
    // a copy.
    const char16_t* old = Chars();
    CopyUnits(chars, old, index);
    CopyUnits(chars + index, text, count);
    CopyUnits(chars + index + count, old + index, length - index + 1);
    ReplaceBuffer(buffer);
    return *this;
  }
  // The text may live in this very buffer; keep it safe from the move.
  const char16_t* own = mpBuffer->mpChars;
  // The recursion ends after one step, because the copy has a buffer of its own that lies outside
  // this one.
  if (text >= own && text < own + mpBuffer->mCapacity) {
    const TString copy(text, count);
    return InsertUnits(index, copy.Chars(), count);
  }
  MakeUnique();
  char16_t* chars = mpBuffer->mpChars;
  // The tail moves right first, or the new units would overwrite it: inserting "XY" at 1 of "abc"
  // moves 3 units, terminator included, from 1 to 3 and gives "aXYbc".
  MoveUnits(chars + index + count, chars + index, length - index + 1);
  CopyUnits(chars + index, text, count);
  return *this;
}

TString& TString::InsertWide(int index, const char16_t* text) {
  return InsertUnits(index, text, WideLength(text));
}

TString& TString::Insert(int index, const TString& text) {
  // Text from this very buffer is taken care of by InsertUnits.
  return InsertUnits(index, text.Chars(), text.Length());
}

// A zero unit would end the text, so it is not inserted.
TString& TString::InsertChar(int index, char16_t c) { return InsertUnits(index, &c, c ? 1 : 0); }
TString& TString::Prepend(const TString& text) { return Insert(0, text); }
TString& TString::PrependWide(const char16_t* text) { return InsertWide(0, text); }
TString& TString::PrependUnderscore() { return InsertChar(0, u'_'); }

TString& TString::Append(const TString& text) {
  // Appending to the empty string shares the other buffer.
  if (!mpBuffer) return *this = text;
  return Insert(Length(), text);
}

TString& TString::AppendWide(const char16_t* text) { return InsertWide(Length(), text); }
TString& TString::AppendChar(char16_t c) { return InsertChar(Length(), c); }

TString& TString::RemoveCharAt(int index) { return RemoveRange(index, index + 1); }

// Closes the gap by moving the tail and terminator left: removing 1 to 3 from "abcde" moves 3
// units and leaves "ade". The capacity stays. An empty or reversed range changes nothing;
// otherwise from must be at least 0 and to at most the length, which is not checked.
TString& TString::RemoveRange(int from, int to) {
  if (from >= to || IsEmpty()) return *this;
  const int length = Length();
  MakeUnique();
  char16_t* chars = mpBuffer->mpChars;
  MoveUnits(chars + from, chars + to, length - to + 1);
  return *this;
}

TString& TString::ReplaceChar(char16_t from, char16_t to) {
  if (from == to || IsEmpty()) return *this;
  // Looking first avoids copying a shared buffer when the unit does not occur.
  const int first = FindChar(from);
  if (first == -1) return *this;
  MakeUnique();
  for (char16_t* c = mpBuffer->mpChars + first; *c; ++c)
    if (*c == from) *c = to;
  return *this;
}

namespace {

template <bool kFold>
void ReplaceOccurrences(TString& string, const TString& fromText, const TString& toText,
                        bool all) {
  if (fromText.IsEmpty() || fromText == toText) return;
  // Copies, in case either names this very string.
  const TString from(fromText), to(toText);
  const int fromLength = from.Length(), toLength = to.Length();
  int at = kFold ? string.FindNoCase(from) : string.Find(from);
  while (at != -1) {
    string.RemoveRange(at, at + fromLength);
    string.Insert(at, to);
    if (!all) break;
    // The search goes on behind the inserted text, so a replacement that contains the pattern,
    // such as "a" by "aa", is not replaced again and the loop ends.
    at = kFold ? string.FindNoCase(from, at + toLength) : string.Find(from, at + toLength);
  }
}

}  // namespace

TString& TString::ReplaceAll(const TString& from, const TString& to) {
  ReplaceOccurrences<false>(*this, from, to, true);
  return *this;
}

TString& TString::ReplaceFirst(const TString& from, const TString& to) {
  ReplaceOccurrences<false>(*this, from, to, false);
  return *this;
}

TString& TString::ReplaceAllNoCase(const TString& from, const TString& to) {
  ReplaceOccurrences<true>(*this, from, to, true);
  return *this;
}

TString& TString::ReplaceFirstNoCase(const TString& from, const TString& to) {
  ReplaceOccurrences<true>(*this, from, to, false);
  return *this;
}

TString& TString::RemoveAllNoCase(const TString& text) {
  const TString keep(text);
  const int length = keep.Length();
  // Each search starts over at the front, so a match formed by a removal goes too: taking "ab" out
  // of "aabb" leaves "ab" and then nothing. The text gets shorter each time, which ends the loop.
  for (int at = FindNoCase(keep); at != -1; at = FindNoCase(keep)) RemoveRange(at, at + length);
  return *this;
}

TString& TString::RemoveFirstNoCase(const TString& text) {
  const TString keep(text);
  const int at = FindNoCase(keep);
  if (at != -1) RemoveRange(at, at + keep.Length());
  return *this;
}

TString& TString::RemoveLastNoCase(const TString& text) {
  const TString keep(text);
  // On an empty string the start is -1, which FindNoCase answers with -1.
  const int at = FindNoCase(keep, Length() - 1, true);
  if (at != -1) RemoveRange(at, at + keep.Length());
  return *this;
}

namespace {

// Applies a unit mapping, copying a shared buffer only when a unit changes.
template <typename TMap>
void MapUnits(TString& string, TMap map) {
  const int length = string.Length();
  for (int i = 0; i < length; ++i) {
    // Read through the string on each step, as SetCharAt may have replaced the buffer.
    const char16_t c = string.CharAt(i);
    const char16_t mapped = map(c);
    if (mapped != c) string.SetCharAt(i, mapped);
  }
}

}  // namespace

TString& TString::LineBreaksToSpaces() {
  MapUnits(*this, [](char16_t c) { return (c == u'\r' || c == u'\n') ? u' ' : c; });
  return *this;
}

TString& TString::TabsToSpaces(int spacesPerTab) {
  if (ContainsChar(u'\t')) ReplaceAll(TString(u"\t"), Repeat(spacesPerTab, TString(u" ")));
  return *this;
}

TString& TString::TrimLeft() {
  const char16_t* chars = Chars();
  int start = 0;
  while (chars[start] && IsWhiteSpaceChar(chars[start])) ++start;
  return RemoveRange(0, start);
}

TString& TString::TrimRight() {
  const int length = Length();
  const char16_t* chars = Chars();
  int end = length;
  while (end > 0 && IsWhiteSpaceChar(chars[end - 1])) --end;
  return RemoveRange(end, length);
}

TString& TString::Trim() {
  // Tabs inside the text also become two blanks. Trimming the right end first leaves TrimLeft
  // fewer units to move.
  TabsToSpaces(2);
  TrimRight();
  return TrimLeft();
}

TString& TString::ToLower() {
  MapUnits(*this, ToLowerChar);
  return *this;
}

TString& TString::ToUpper() {
  MapUnits(*this, ToUpperChar);
  return *this;
}

TString TString::Repeat(int count) const { return Repeat(count, *this); }

TString TString::Repeat(int count, const TString& text) {
  const int length = text.Length();
  if (count <= 0 || length == 0) return TString();
  // No string is that long.
  if (count > (std::numeric_limits<int>::max() - 1) / length) ThrowOutOfMemoryException();
  // The check above leaves room for the terminator too: with length 2 the largest count is
  // 1073741823, so total + 1 is exactly INT_MAX.
  const int total = count * length;
  TString result;
  result.ResetWithCapacity(total + 1);
  // Copied straight into the new buffer: appending would measure the
  // growing result once per copy.
  char16_t* chars = result.mpBuffer->mpChars;
  for (int at = 0; at < total; at += length) CopyUnits(chars + at, text.Chars(), length);
  chars[total] = 0;
  return result;
}

// ---------------------------------------------------------------------------
// Concatenation

TString operator+(const TString& a, const TString& b) {
  if (a.IsEmpty()) return b;
  TString result;
  // Room for both parts and the terminator means a single allocation. It also gives result a
  // buffer, so Append copies a into it instead of sharing a's buffer, which would drop the
  // reserved room.
  result.ResetWithCapacity(a.Length() + b.Length() + 1);
  result.Append(a).Append(b);
  return result;
}

TString operator+(const char16_t* a, const TString& b) { return TString(a) + b; }
TString operator+(const TString& a, const char16_t* b) { return a + TString(b); }

// A temporary on the left is extended and moved out instead of building a third string.
// InsertUnits still replaces its buffer when it is full or shared, so other strings on that buffer
// keep their text.
TString operator+(TString&& a, const TString& b) {
  a.Append(b);
  return std::move(a);
}

TString operator+(TString&& a, const char16_t* b) {
  a.AppendWide(b);
  return std::move(a);
}

}  // namespace velmora
