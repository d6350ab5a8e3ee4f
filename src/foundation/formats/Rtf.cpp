/*
 * Extracts the plain text lines of an RTF document. ReadPlainText checks the signature, then runs
 * a TRtfParser over the bytes. The parser keeps a stack of group states, looks control words up in
 * kKeywords and hands body characters to ReceiveChar with the code page they need, or null. The
 * reader gathers units of one code page into a run, which FlushRun converts and adds to the last
 * line; unit 10 ends a line. Parse errors come back as TRtfError, and ReadPlainText turns them
 * into one exception.
 */
#include "foundation/formats/Rtf.h"

#include <cstring>
#include <new>
#include <vector>

#include "foundation/files/File.h"
#include "foundation/memory/Array.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

// Longer control words and parameters are read to their end but only this
// much is kept, so a hostile file can't overrun anything.
constexpr int kMaxControlWordLetters = 39;
constexpr int kMaxParameterDigits = 23;

enum TRtfError { kRtfOk, kRtfStackUnderflow, kRtfStackOverflow, kRtfUnmatchedBrace,
                 kRtfInvalidHex, kRtfEndOfFile };

// Only body text reaches the reader; the font table is evaluated and the skipped destinations are
// dropped.
enum TRtfDestination : int32_t { kDestinationBody = 0, kDestinationSkip = 1, kDestinationFontTable = 2 };

// Hex lasts for two digits, Unicode for one following character and binary for mBinaryBytesLeft
// bytes.
enum TRtfReadingState : int32_t { kReadNormal = 0, kReadBinary = 3, kReadHex = 4, kReadUnicode = 5 };

// The group state's properties, by index into TRtfGroupState::mProperties.
enum TRtfProperty {
  // Each value indexes mProperties, so a new property goes before kPropertyCount, which sizes the
  // array.
  kPropBold, kPropUnderline, kPropItalic, kPropFont, kPropCharSet,
  kPropLeftIndent, kPropRightIndent, kPropFirstIndent, kPropJustification,
  kPropColumns, kPropPageNumberX, kPropPageNumberY, kPropSectionBreak, kPropPageNumberFormat,
  kPropPaperWidth, kPropPaperHeight, kPropMarginLeft, kPropMarginRight, kPropMarginTop,
  kPropMarginBottom, kPropPageNumberStart, kPropFacingPages, kPropLandscape,
  kPropertyCount
};

}  // namespace

// Copied whole when a group opens and restored when it closes. Only the
// font, the character set, the destination and the reading state decide the
// output; the rest is kept so that the keyword table applies to it.
// Outside the unnamed namespace: the parser, declared in the header, holds it.
struct TRtfGroupState {
  int32_t mProperties[kPropertyCount] = {};
  int32_t mDestination = kDestinationBody;
  int32_t mReadingState = kReadNormal;
  // A hexadecimal character in progress belongs to its group: one opened
  // between the digits must not leave its own count behind.
  int32_t mHexValue = 0;
  int32_t mHexDigits = 0;
};

namespace {

enum TRtfKeywordKind { kKindChar, kKindDestination, kKindProperty, kKindSpecial };

enum TRtfSpecial { kSpecialBinary, kSpecialHex, kSpecialUnicode, kSpecialSkipUnknown };

// A property takes mDefault when the word has no parameter, or regardless of one when
// mAlwaysDefault is set: "\b" sets bold to 1 and "\b0" to 0, while "\qc" sets the justification to
// 2 whatever number follows.
struct TRtfKeyword {
  const char* mWord;
  int32_t mDefault;
  bool mAlwaysDefault;
  TRtfKeywordKind mKind;
  int32_t mIndex;  // the character, property, special or destination (1 font table)
};

// The first entry with an equal word wins, case included. The "fonttbl" entry with index 1 must
// therefore stay ahead of the one with index 0, or no fonts are collected and 8-bit text falls
// back to CP1252.
const TRtfKeyword kKeywords[] = {
    // characters
    {"line", 0, false, kKindChar, 10}, {"par", 0, false, kKindChar, 10},
    {"\r", 0, false, kKindChar, 10}, {"\n", 0, false, kKindChar, 10},
    {"tab", 0, false, kKindChar, 9}, {"rquote", 0, false, kKindChar, '\''},
    {"ldblquote", 0, false, kKindChar, '"'}, {"rdblquote", 0, false, kKindChar, '"'},
    {"{", 0, false, kKindChar, '{'}, {"}", 0, false, kKindChar, '}'},
    {"\\", 0, false, kKindChar, '\\'},
    // specials
    {"bin", 0, false, kKindSpecial, kSpecialBinary}, {"'", 0, false, kKindSpecial, kSpecialHex},
    {"u", 0, false, kKindSpecial, kSpecialUnicode}, {"*", 0, false, kKindSpecial, kSpecialSkipUnknown},
    // destinations
    {"fonttbl", 0, false, kKindDestination, 1},
    {"author", 0, false, kKindDestination, 0}, {"buptim", 0, false, kKindDestination, 0},
    {"colortbl", 0, false, kKindDestination, 0}, {"comment", 0, false, kKindDestination, 0},
    {"creatim", 0, false, kKindDestination, 0}, {"doccomm", 0, false, kKindDestination, 0},
    {"fonttbl", 0, false, kKindDestination, 0}, {"footer", 0, false, kKindDestination, 0},
    {"footerf", 0, false, kKindDestination, 0}, {"footerl", 0, false, kKindDestination, 0},
    {"footerr", 0, false, kKindDestination, 0}, {"footnote", 0, false, kKindDestination, 0},
    {"ftncn", 0, false, kKindDestination, 0}, {"ftnsep", 0, false, kKindDestination, 0},
    {"ftnsepc", 0, false, kKindDestination, 0}, {"header", 0, false, kKindDestination, 0},
    {"headerf", 0, false, kKindDestination, 0}, {"headerl", 0, false, kKindDestination, 0},
    {"headerr", 0, false, kKindDestination, 0}, {"info", 0, false, kKindDestination, 0},
    {"keywords", 0, false, kKindDestination, 0}, {"operator", 0, false, kKindDestination, 0},
    {"pict", 0, false, kKindDestination, 0}, {"printim", 0, false, kKindDestination, 0},
    {"private1", 0, false, kKindDestination, 0}, {"revtim", 0, false, kKindDestination, 0},
    {"rxe", 0, false, kKindDestination, 0}, {"stylesheet", 0, false, kKindDestination, 0},
    {"subject", 0, false, kKindDestination, 0}, {"tc", 0, false, kKindDestination, 0},
    {"title", 0, false, kKindDestination, 0}, {"txe", 0, false, kKindDestination, 0},
    {"xe", 0, false, kKindDestination, 0},
    // properties that decide the output
    {"f", 0, false, kKindProperty, kPropFont}, {"fcharset", 0, false, kKindProperty, kPropCharSet},
    // properties that are only kept
    {"b", 1, false, kKindProperty, kPropBold}, {"ul", 1, false, kKindProperty, kPropUnderline},
    {"i", 1, false, kKindProperty, kPropItalic}, {"li", 0, false, kKindProperty, kPropLeftIndent},
    {"ri", 0, false, kKindProperty, kPropRightIndent}, {"fi", 0, false, kKindProperty, kPropFirstIndent},
    {"cols", 1, false, kKindProperty, kPropColumns},
    {"sbknone", 0, true, kKindProperty, kPropSectionBreak},
    {"sbkcol", 1, true, kKindProperty, kPropSectionBreak},
    {"sbkeven", 2, true, kKindProperty, kPropSectionBreak},
    {"sbkodd", 3, true, kKindProperty, kPropSectionBreak},
    {"sbkpage", 4, true, kKindProperty, kPropSectionBreak},
    {"pgnx", 0, false, kKindProperty, kPropPageNumberX},
    {"pgny", 0, false, kKindProperty, kPropPageNumberY},
    {"pgndec", 0, true, kKindProperty, kPropPageNumberFormat},
    {"pgnucrm", 1, true, kKindProperty, kPropPageNumberFormat},
    {"pgnlcrm", 2, true, kKindProperty, kPropPageNumberFormat},
    {"pgnucltr", 3, true, kKindProperty, kPropPageNumberFormat},
    {"pgnlcltr", 4, true, kKindProperty, kPropPageNumberFormat},
    {"qc", 2, true, kKindProperty, kPropJustification},
    {"ql", 0, true, kKindProperty, kPropJustification},
    {"qr", 1, true, kKindProperty, kPropJustification},
    {"qj", 3, true, kKindProperty, kPropJustification},
    {"paperw", 12240, false, kKindProperty, kPropPaperWidth},
    {"paperh", 15480, false, kKindProperty, kPropPaperHeight},
    {"margl", 1800, false, kKindProperty, kPropMarginLeft},
    {"margr", 1800, false, kKindProperty, kPropMarginRight},
    {"margt", 1440, false, kKindProperty, kPropMarginTop},
    {"margb", 1440, false, kKindProperty, kPropMarginBottom},
    {"pgnstart", 1, true, kKindProperty, kPropPageNumberStart},
    {"facingp", 1, true, kKindProperty, kPropFacingPages},
    {"landscape", 1, true, kKindProperty, kPropLandscape},
};
// Adding or removing a keyword stops the build until this count is changed too.
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 83);

// The code page of 8-bit characters in a font of this character set.
const char* CodePageOfCharSet(int32_t charSet) {
  // The names are string literals, so the reader can keep the pointer in mpCodePage between calls.
  // Unlisted character sets, such as 0, use CP1252.
  switch (charSet) {
    case 77: return "MACINTOSH";
    case 78: return "SJIS";
    case 128: return "CP932";
    case 129: return "CP949";
    case 130: return "CP1361";
    case 134: return "CP936";
    case 136: return "CP950";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: case 181: return "CP1255";
    case 178: case 179: case 180: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    case 254: return "CP437";
    case 255: return "CP850";
    default: return "CP1252";
  }
}

// ASCII only, so that the locale can't change where a control word ends.
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15, or -1 for another byte, which ends the parse with kRtfInvalidHex.
int HexValue(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

struct TRtfFont {
  int32_t mNumber;
  int32_t mCharSet;
};

// The reader design published with the format: a keyword table, a stack of
// group states, a destination and a reading state.
class TRtfParser {
 public:
  explicit TRtfParser(TRtfReader& receiver) : mReceiver(receiver) {}

  TRtfError Parse(TFile& file);

 private:
  TRtfError ParseControlWord();
  TRtfError TranslateKeyword(const char* word, bool hasParameter, int32_t parameter);
  TRtfError PushState();
  TRtfError PopState();
  void ParseChar(int unit);
  const char* CurrentCodePage() const;

  TRtfReader& mReceiver;
  TFile* mpFile = nullptr;
  std::vector<TRtfFont> mFonts;
  // The state of the innermost open group; mSavedStates holds those of the groups around it.
  TRtfGroupState mState;
  std::vector<TRtfGroupState> mSavedStates;
  int32_t mGroupDepth = 0;
  int32_t mBinaryBytesLeft = 0;
  int32_t mLastParameter = 0;
  // Set by "\*" and used up by the very next keyword, known or not.
  bool mSkipIfUnknown = false;
};

TRtfError TRtfParser::Parse(TFile& file) {
  mpFile = &file;
  uint8_t byte;
  while (ReadOneByte(file, byte)) {
    if (mGroupDepth < 0) return kRtfStackUnderflow;
    // Tested before the switch, because braces and backslashes in binary data are plain bytes;
    // read as syntax they would upset the group stack.
    if (mState.mReadingState == kReadBinary) {
      ParseChar(byte);
      continue;
    }
    TRtfError error = kRtfOk;
    switch (byte) {
      case '{': error = PushState(); break;
      case '}': error = PopState(); break;
      case '\\': error = ParseControlWord(); break;
      // Line breaks in the source are not text; "\par", "\line" or a backslash before the break
      // end a line.
      case '\r': case '\n': break;
      default:
        if (mState.mReadingState == kReadHex) {
          const int digit = HexValue(byte);
          if (digit < 0) return kRtfInvalidHex;
          // "\'e9" gives 14 * 16 + 9 = 233.
          mState.mHexValue = mState.mHexValue * 16 + digit;
          if (++mState.mHexDigits >= 2) {
            // The state must still be kReadHex here: ParseChar sees from it that the value needs
            // the font's code page.
            ParseChar(mState.mHexValue);
            mState.mReadingState = kReadNormal;
          }
        } else if (mState.mReadingState == kReadUnicode) {
          // The byte stands in for the Unicode character just given.
          mState.mReadingState = kReadNormal;
          // Values above 32767 are written as negative numbers, and the cast restores them: -10179
          // becomes 55357.
          ParseChar((uint16_t)mLastParameter);
        } else {
          ParseChar(byte);
        }
        break;
    }
    if (error != kRtfOk) return error;
  }
  if (mGroupDepth < 0) return kRtfStackUnderflow;
  // Text of an unclosed group has already been delivered by now; ReadPlainText discards it on this
  // error.
  if (mGroupDepth > 0) return kRtfUnmatchedBrace;
  return kRtfOk;
}

TRtfError TRtfParser::PushState() {
  try {
    // The new group starts with a copy, so it inherits the font and also the skipping of its
    // parent. Memory is the only limit on the depth.
    mSavedStates.push_back(mState);
  } catch (const std::bad_alloc&) {
    return kRtfStackOverflow;
  }
  // An escape left unfinished outside must not swallow the group's first byte; PopState brings it
  // back.
  mState.mReadingState = kReadNormal;
  ++mGroupDepth;
  return kRtfOk;
}

TRtfError TRtfParser::PopState() {
  if (mSavedStates.empty()) return kRtfStackUnderflow;
  // Undoes what the group changed: text behind a skipped group counts again, in the font used
  // before it.
  mState = mSavedStates.back();
  mSavedStates.pop_back();
  --mGroupDepth;
  return kRtfOk;
}

TRtfError TRtfParser::ParseControlWord() {
  uint8_t byte;
  if (!ReadOneByte(*mpFile, byte)) return kRtfEndOfFile;
  // One byte longer than the letters kept and filled with zeros, so the word is terminated at any
  // length.
  char word[kMaxControlWordLetters + 1] = {};
  // A control symbol such as "\'", "\{" or "\*" is one character and takes no parameter.
  if (!IsLetter(byte)) {
    word[0] = (char)byte;
    return TranslateKeyword(word, false, 0);
  }

  int letters = 0;
  while (IsLetter(byte)) {
    if (letters < kMaxControlWordLetters) word[letters++] = (char)byte;
    if (!ReadOneByte(*mpFile, byte)) return kRtfEndOfFile;
  }
  bool negative = false;
  if (byte == '-') {
    negative = true;
    if (!ReadOneByte(*mpFile, byte)) return kRtfEndOfFile;
  }
  bool hasParameter = false;
  int64_t value = 0;
  int digits = 0;
  while (IsDigit(byte)) {
    hasParameter = true;
    // Stops adding digits once the limit is reached, so the 64-bit value can't overflow:
    // 99999999999 stops at 9999999999 and is cut to 2147483647 below. The remaining digits are
    // still read, or they would show up as text.
    if (digits < kMaxParameterDigits && value < 0x7FFFFFFF) value = value * 10 + (byte - '0');
    ++digits;
    if (!ReadOneByte(*mpFile, byte)) return kRtfEndOfFile;
  }
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  int32_t parameter = 0;
  if (hasParameter) {
    parameter = (int32_t)(negative ? -value : value);
    mLastParameter = parameter;
  }
  // The ending byte is read again, except a blank, which belongs to the
  // word; after "u" the blank is the character the Unicode value replaces.
  if (byte != ' ' || std::strcmp(word, "u") == 0) UngetOneByte(*mpFile, byte);
  return TranslateKeyword(word, hasParameter, parameter);
}

TRtfError TRtfParser::TranslateKeyword(const char* word, bool hasParameter, int32_t parameter) {
  const TRtfKeyword* keyword = nullptr;
  for (const TRtfKeyword& candidate : kKeywords) {
    if (std::strcmp(candidate.mWord, word) == 0) {
      keyword = &candidate;
      break;
    }
  }
  if (!keyword) {
    // "{\*\xyz text}" loses its text up to the closing brace. Without the "\*" an unknown word is
    // passed over and the text stays.
    if (mSkipIfUnknown) mState.mDestination = kDestinationSkip;
    mSkipIfUnknown = false;
    return kRtfOk;
  }
  mSkipIfUnknown = false;

  // Nothing inside a skipped group can end the skipping, only its closing brace. Character
  // keywords need no test, as ParseChar drops them.
  const bool skipping = mState.mDestination == kDestinationSkip;
  switch (keyword->mKind) {
    case kKindChar:
      ParseChar(keyword->mIndex);
      break;
    case kKindDestination:
      if (!skipping) {
        mState.mDestination = keyword->mIndex == 1 ? kDestinationFontTable : kDestinationSkip;
      }
      break;
    case kKindProperty:
      if (!skipping) {
        mState.mProperties[keyword->mIndex] =
            (keyword->mAlwaysDefault || !hasParameter) ? keyword->mDefault : parameter;
      }
      break;
    case kKindSpecial:
      if (keyword->mIndex == kSpecialBinary) {
        // Obeyed in skipped groups too, since a picture's raw bytes may contain braces.
        mState.mReadingState = kReadBinary;
        mBinaryBytesLeft = parameter > 1 ? parameter : 1;
      } else if (!skipping) {
        if (keyword->mIndex == kSpecialHex) {
          mState.mReadingState = kReadHex;
          mState.mHexValue = 0;
          mState.mHexDigits = 0;
        } else if (keyword->mIndex == kSpecialUnicode) {
          mState.mReadingState = kReadUnicode;
        } else {
          mSkipIfUnknown = true;
        }
      }
      break;
  }
  return kRtfOk;
}

const char* TRtfParser::CurrentCodePage() const {
  // A font number missing from the table falls back to CP1252.
  for (const TRtfFont& font : mFonts) {
    if (font.mNumber == mState.mProperties[kPropFont]) return CodePageOfCharSet(font.mCharSet);
  }
  return "CP1252";
}

void TRtfParser::ParseChar(int unit) {
  // Counted before the destination is looked at, so that binary data in a skipped group is used up
  // as well.
  if (mState.mReadingState == kReadBinary && --mBinaryBytesLeft <= 0) {
    mState.mReadingState = kReadNormal;
  }
  switch (mState.mDestination) {
    case kDestinationBody: {
      const bool eightBit =
          mState.mReadingState == kReadBinary || mState.mReadingState == kReadHex;
      // A null code page marks a unit that is already a character code: an ordinary byte, a
      // keyword's character or a Unicode value.
      mReceiver.ReceiveChar((uint16_t)unit, eightBit ? CurrentCodePage() : nullptr);
      break;
    }
    case kDestinationFontTable:
      // A semicolon ends an entry: "{\f1\fcharset204 Name;}" records font 1 with character set
      // 204, which later selects CP1251. The name itself is ignored.
      if (unit == ';') {
        const TRtfFont entry{mState.mProperties[kPropFont], mState.mProperties[kPropCharSet]};
        for (TRtfFont& font : mFonts) {
          // A redefined number replaces its entry, so each number is listed once and
          // CurrentCodePage finds the latest definition.
          if (font.mNumber == entry.mNumber) {
            font = entry;
            return;
          }
        }
        mFonts.push_back(entry);
      }
      break;
    default:
      break;
  }
}

// ---- TRtfReader

bool IsRtfFile(const TString& path) {
  TFile file(path);
  if (!file.Open(TFile::kRead)) return false;
  uint8_t start[5];
  int64_t count = 5;
  // The bytes are compared only after all five were read, as the buffer is not initialised. A file
  // that can't be opened also gives false.
  return file.Read(start, count) && count == 5 && std::memcmp(start, "{\\rtf", 5) == 0;
}

// The parser only stores the reference here; the reader is still under construction and must not
// be called yet.
TRtfReader::TRtfReader(const TString& path)
    : mpParser(std::make_unique<TRtfParser>(*this)), mPath(path) {}

// Defined here because destroying the parser needs its complete type.
TRtfReader::~TRtfReader() = default;

void TRtfReader::ReadPlainText(TStringList& lines) {
  if (!IsRtfFile(mPath)) throw TReadableException(TString(u"The given file is not an RTF file!"));
  TFile file(mPath);
  if (!file.Open(TFile::kRead)) {
    throw TReadableException(TString(u"Failed to open the file for reading!"));
  }
  // A fresh parser for every reading, so a second call starts clean.
  mpParser = std::make_unique<TRtfParser>(*this);
  mLines.ReleaseAll();
  mRun.ReleaseAll();
  mpCodePage = nullptr;
  // On failure the caller's list keeps its old contents, as it is assigned only after a full
  // parse.
  if (mpParser->Parse(file) != kRtfOk) {
    mLines.ReleaseAll();
    mRun.ReleaseAll();
    throw TReadableException(TString(u"Failed to parse the RTF file!"));
  }
  // Text in the last line always has a pending run, so this closes it. Each line end opens an
  // empty line, and the last one is removed: "a\par b" leaves "a", "b", "" and then "a", "b".
  if (!mRun.IsEmpty()) ReceiveChar(10, nullptr);
  if (!mLines.IsEmpty()) mLines.RemoveLast();
  lines = std::move(mLines);
  mLines.ReleaseAll();
}

void TRtfReader::ReceiveChar(uint16_t unit, const char* codePage) {
  if (unit == 10) {
    // A document that starts with a line end still gets its empty first line.
    if (mLines.IsEmpty()) mLines.Append(TString());
    FlushRun();
    mLines.Append(TString());
    return;
  }
  const char* current = mpCodePage ? mpCodePage : "";
  // The old run must be flushed before mpCodePage changes, because FlushRun converts with that
  // member.
  if (std::strcmp(current, codePage ? codePage : "") != 0) FlushRun();
  mpCodePage = codePage;
  mRun.Append((char16_t)unit);
}

void TRtfReader::FlushRun() {
  if (mRun.IsEmpty()) return;
  mRun.Append(0);
  // Leaves out the zero just appended.
  const int count = mRun.Count() - 1;
  TString text;
  bool converted = false;
  if (mpCodePage) {
    TByteArray bytes(count);
    // Converting the run as a whole keeps multi-byte characters together: in CP932, "\'82\'a0" is
    // one character made of two units.
    for (int i = 0; i < count; ++i) bytes[i] = (char)(mRun[i] & 0xFF);
    try {
      text.FromEncodedBytes(bytes, TString().FromMultiByte(mpCodePage));
      converted = true;
    } catch (const TReadableException&) {
      // A code page the conversion library doesn't know: the bytes are
      // taken as character codes.
    }
  }
  if (!converted) text = TString(mRun.Data(), count);
  if (mLines.IsEmpty()) {
    mLines.Append(text);
  } else {
    mLines.Last().Append(text);
  }
  // Without this the same units would be added again by the next flush.
  mRun.ClearCount();
}

}  // namespace velmora
