// Splitting of TString into lists, and line counting.

#include "foundation/memory/List.h"
#include "foundation/text/StringBuffer.h"

namespace velmora {

namespace {

// Cuts the text at each separator that `match` finds: match(chars, at)
// gives the separator's length at that position, 0 for none. The last
// segment is always added. Segments are copied from the units directly: a
// cut that measured the whole text would make splitting quadratic.
template <typename TMatch>
TStringList SplitWith(const TString& text, TMatch match) {
  TStringList parts;
  const char16_t* chars = text.Chars();
  const int length = text.Length();
  int segmentStart = 0;
  for (int at = 0; at < length;) {
    const int separator = match(chars, at);
    if (separator > 0) {
      parts.Append(TString(chars + segmentStart, at - segmentStart));
      at += separator;
      segmentStart = at;
    } else {
      ++at;
    }
  }
  parts.Append(TString(chars + segmentStart, length - segmentStart));
  return parts;
}

int LineBreakLength(const char16_t* chars, int at) {
  if (chars[at] == u'\r') return chars[at + 1] == u'\n' ? 2 : 1;
  return chars[at] == u'\n' ? 1 : 0;
}

}  // namespace

TStringList TString::SplitLines() const { return SplitWith(*this, LineBreakLength); }

TStringList TString::Split(char16_t separator) const {
  return SplitWith(*this, [separator](const char16_t* chars, int at) {
    return chars[at] == separator ? 1 : 0;
  });
}

TStringList TString::SplitAtAnyChar(const TString& separators) const {
  return SplitWith(*this, [&separators](const char16_t* chars, int at) {
    return separators.ContainsChar(chars[at]) ? 1 : 0;
  });
}

TStringList TString::Split(const TString& separator) const {
  const int length = separator.Length();
  return SplitWith(*this, [&separator, length](const char16_t* chars, int at) {
    return length > 0 && StartsWithUnits(chars + at, separator.Chars(), false) ? length : 0;
  });
}

TStringList TString::SplitAtAnyString(const TStringList& separators) const {
  return SplitWith(*this, [&separators](const char16_t* chars, int at) {
    for (const TString& separator : separators) {
      const int length = separator.Length();
      if (length > 0 && StartsWithUnits(chars + at, separator.Chars(), false)) return length;
    }
    return 0;
  });
}

int TString::CountLines() const {
  const char16_t* chars = Chars();
  int lines = 1;
  for (int at = 0; chars[at];) {
    const int lineBreak = LineBreakLength(chars, at);
    lines += lineBreak > 0 ? 1 : 0;
    at += lineBreak > 0 ? lineBreak : 1;
  }
  return lines;
}

TString JoinWithSemicolons(const TStringList& strings) {
  TString joined;
  for (const TString& text : strings) {
    joined += text;
    joined += u";";
  }
  return joined;
}

}  // namespace velmora
