#include "gui/widgets/ScriptMultiLineTextField.h"

#include <algorithm>

#include "foundation/text/Exceptions.h"
#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"

namespace velmora {

namespace {

// Only the starting list: SetKeywords replaces it as a whole and merges nothing back in.
constexpr const char16_t* kLuaKeywords[] = {
    u"and",      u"break",  u"do",   u"else",  u"elseif", u"end",   u"for",  u"false",
    u"function", u"if",     u"in",   u"local", u"global", u"nil",   u"not",  u"or",
    u"repeat",   u"return", u"then", u"true",  u"until",  u"while", u"class"};
// White space separates too, through IsSeparator. The underscore is left out, so my_var stays one
// token, while the dot splits 3.14 into two number tokens with an operator between them.
constexpr char16_t kScriptSeparators[] = u".,:;+-*%^[]<>(){}=~'\"/\\#";

// Red, green, blue of each palette colour: dark, then light.
constexpr int kPalettes[2][TScriptMultiLineTextField::kScriptColorCount][3] = {{{224, 224, 224},
                                                                                {0, 160, 255},
                                                                                {0, 32, 96},
                                                                                {128, 128, 128},
                                                                                {64, 64, 64},
                                                                                {154, 154, 154},
                                                                                {0, 160, 0},
                                                                                {255, 128, 64},
                                                                                {0, 128, 255},
                                                                                {255, 0, 255},
                                                                                {154, 154, 154}},
                                                                               {{0, 0, 0},
                                                                                {175, 175, 175},
                                                                                {0, 32, 128},
                                                                                {175, 175, 175},
                                                                                {32, 32, 32},
                                                                                {32, 32, 32},
                                                                                {0, 100, 0},
                                                                                {143, 79, 31},
                                                                                {0, 32, 160},
                                                                                {128, 0, 128},
                                                                                {32, 32, 32}}};

// Black stands in without skin colours, which makes ChoosePalette take the dark palette.
TColor ThemeColor(int index) {
  TSkinColors* colors = TSkinColors::Instance();
  return colors ? colors->MainColor(index).Value() : TColor(0, 0, 0);
}

// (a * wa + b * wb) / 4 per channel, limited to 0-255.
TColor MixQuarters(const TColor& a, int wa, const TColor& b, int wb) {
  // The weights must add up to 4 to keep the brightness: 40 and 80 with weights 3 and 1 give 200 /
  // 4 = 50.
  auto channel = [&](int x, int y) { return std::clamp((x * wa + y * wb) / 4, 0, 255); };
  return TColor(channel(a.mRed, b.mRed), channel(a.mGreen, b.mGreen), channel(a.mBlue, b.mBlue));
}

// Accepts 0x1F and 42, but not 1e5, whose letter is neither a digit nor a dot.
bool IsNumberToken(const TString& token) {
  const int length = token.Length();
  if (length == 0) return false;
  if (token.StartsWith(TString(u"0x"))) {
    for (int i = 2; i < length; ++i)
      if (!IsHexDigitChar(token.CharAt(i))) return false;
    return true;
  }
  for (int i = 0; i < length; ++i) {
    const char16_t c = token.CharAt(i);
    if (!IsDigitChar(c) && c != u'.') return false;
  }
  return true;
}

// Takes names such as MAX_SIZE; one lower-case letter is enough to refuse. Digits alone pass as
// well, which is why TokenColor asks for numbers first.
bool IsConstantToken(const TString& token) {
  const int length = token.Length();
  if (length == 0) return false;
  for (int i = 0; i < length; ++i) {
    const char16_t c = token.CharAt(i);
    if (IsLowerCaseChar(c) || !(IsAlphaNumericChar(c) || c == u'_')) return false;
  }
  return true;
}

// Every mark the scan looks for holds a square bracket.
bool HasSquareBracket(const TString& text) {
  for (const char16_t* c = text.Chars(); *c; ++c)
    if (*c == u'[' || *c == u']') return true;
  return false;
}

// Tells an escaped quote from a closing one: after an odd count the quote is escaped, after an
// even count the backslashes escape each other.
int TrailingBackslashes(const TString& text) {
  int count = 0;
  for (int i = text.Length() - 1; i >= 0 && text.CharAt(i) == u'\\'; --i) ++count;
  return count;
}

}  // namespace

TScriptMultiLineTextField::TScriptMultiLineTextField(TParagraphStrings& strings)
    : TMultilineTextField(strings) {
  for (const char16_t* keyword : kLuaKeywords) mKeywords.Append(TString(keyword));
  for (const char16_t* c = kScriptSeparators; *c; ++c) mSeparators.Append(*c);
  EnableFindAndReplace();
  try {
    TGraphPort* port = TGraphPort::Instance();
    TFont* font =
        port ? port->CreateFontFromFile(TString(u"Fonts/DejaVuSansMono.ttf"), TPoint{0, 11}, true)
             : nullptr;
    // A missing port or font takes the same way to the fallback as an exception from loading the
    // file.
    if (!font) throw TReadableException(TString(u"No graph port."));
    SetFontObject(TPtr<TFont>(font));
  } catch (const TReadableException&) {
    // Without the file the monospaced role stands in, silently.
    SetFont(static_cast<int32_t>(TFontRole::kMonospaced));
  }
  // Drawing reads mColors without a check, so the palette has to be filled before the first line
  // is drawn.
  ChoosePalette();
}

TScriptMultiLineTextField::~TScriptMultiLineTextField() = default;

void TScriptMultiLineTextField::ChoosePalette() {
  const TColor back = ThemeColor(TSkinColors::kMainBack);
  // The mean of the three channels decides: a background of 60, 60, 66 gives 62 and takes the dark
  // palette, one of 200 each takes the light one.
  const int palette = (back.mRed + back.mGreen + back.mBlue) / 3 < 128 ? 0 : 1;
  for (int i = 0; i < kScriptColorCount; ++i) {
    mColors[i] =
        TColor(kPalettes[palette][i][0], kPalettes[palette][i][1], kPalettes[palette][i][2]);
  }
}

void TScriptMultiLineTextField::OnSkinChanged() {
  // The colours are copies made from the old skin, so they are chosen anew before the repaint.
  ChoosePalette();
  Invalidate();
}

void TScriptMultiLineTextField::SetKeywords(const TStringList& keywords) {
  // The order counts as well: the same words in another order replace the list and repaint. The
  // comparison of the counts comes first and keeps the index inside both lists.
  bool same = keywords.Count() == mKeywords.Count();
  for (int i = 0; same && i < keywords.Count(); ++i) same = keywords[i] == mKeywords[i];
  if (same) return;
  mKeywords = keywords;
  Invalidate();
}

void TScriptMultiLineTextField::HideLineNumbers() {
  if (!mShowLineNumbers) return;
  mShowLineNumbers = false;
  Invalidate();
}

// Room for at least three digits keeps the text from shifting until the 1000th paragraph. With an
// advance of 7, 45 paragraphs give 3 * 7 + 12 = 33 and 1250 give 4 * 7 + 12 = 40. DrawLine uses
// the same width to right-align the numbers.
int32_t TScriptMultiLineTextField::GutterWidth() const {
  if (!mShowLineNumbers) return 0;
  const int32_t count = ParagraphCount();
  int32_t digits = 1;
  for (int32_t n = count; n >= 10; n /= 10) ++digits;
  const TFont* font = Font().Get();
  const int32_t advance = font ? static_cast<int32_t>(font->MaxAdvance()) : 0;
  return advance * std::max(3, digits) + 12;
}

bool TScriptMultiLineTextField::IsSeparator(char16_t c) const {
  return IsWhiteSpaceChar(c) || mSeparators.Contains(c);
}

TScriptMultiLineTextField::TScriptColor TScriptMultiLineTextField::TokenColor(
    const TString& token) const {
  if (mKeywords.Contains(token)) return kScriptKeyword;
  if (IsNumberToken(token)) return kScriptNumber;
  if (IsConstantToken(token)) return kScriptConstant;
  return kScriptPlain;
}

// Expects either a token or a single separator, the other one empty, with the text of the line
// before and after it. It works in three steps: opening marks change the state, the piece is drawn
// in the state's colour, then closing marks change the state. In "--[[ x ]]" the first dash opens
// the comment and the last bracket closes it after being drawn, so the whole text has the comment
// colour.
void TScriptMultiLineTextField::HighlightPiece(const TString& token, const TString& separator,
                                               const TString& before, const TString& after,
                                               THighlightState& state,
                                               const TPieceSink& sink) const {
  // Opening marks take the colour of what they open.
  if (state.mLineCommentDepth == 0 && state.mStringDepth == 0) {
    // Decided at the first dash by looking ahead, so that both dashes get the comment colour. It
    // comes before the test for a long string, which the raised depth then stops from taking the
    // same brackets.
    if (state.mLongStringDepth == 0 && separator == u"-" && after.StartsWith(TString(u"-[["))) {
      ++state.mBlockCommentDepth;
    }
    if (state.mBlockCommentDepth == 0 && separator == u"[" && after.StartsWith(TString(u"["))) {
      ++state.mLongStringDepth;
    }
  }
  bool opened = false;
  if (state.mStringDepth == 0 && state.mLongStringDepth == 0 &&
      (separator == u"\"" || separator == u"'")) {
    // The kind of quote is kept so that an apostrophe inside double quotes does not end the
    // string.
    state.mQuote = separator;
    ++state.mStringDepth;
    // Without this flag the opening quote would pass the closing test below and end its own string
    // at once.
    opened = true;
  }
  // Two dashes inside a string or a block comment are plain text and start no line comment.
  if (state.mStringDepth == 0 && state.mLongStringDepth == 0 && state.mBlockCommentDepth == 0 &&
      separator == u"-" && after.StartsWith(TString(u"-"))) {
    ++state.mLineCommentDepth;
  }
  TScriptColor tokenColor = kScriptPlain;
  TScriptColor separatorColor = kScriptOperator;
  // Comments go before strings: the apostrophe in "-- don't" raises the string depth too, yet the
  // rest of the line must stay a comment.
  if (state.mLineCommentDepth > 0 || state.mBlockCommentDepth > 0) {
    tokenColor = separatorColor = kScriptComment;
  } else if (state.mStringDepth > 0 || state.mLongStringDepth > 0) {
    tokenColor = separatorColor = kScriptString;
  } else {
    tokenColor = TokenColor(token);
  }
  if (!token.IsEmpty()) sink(token, tokenColor);
  if (!separator.IsEmpty()) sink(separator, separatorColor);
  // Closing marks too: the state changes after they are drawn.
  if (!opened && state.mStringDepth > 0 && separator == state.mQuote &&
      TrailingBackslashes(before) % 2 == 0) {
    --state.mStringDepth;
  }
  // A closing mark counts at its second bracket, seen by looking back, so both brackets still have
  // the colour of what they close.
  if (separator == u"]" && before.EndsWithChar(u']')) {
    if (state.mLongStringDepth == 0 && state.mBlockCommentDepth > 0) {
      --state.mBlockCommentDepth;
    } else if (state.mBlockCommentDepth == 0 && state.mLongStringDepth > 0) {
      --state.mLongStringDepth;
    }
  }
}

// The pieces put together give the whole line again, which the drawing sink needs for its pen: "x
// = 10" becomes "x", " ", "=", " " and "10". The state comes in from the line before and goes out
// changed.
void TScriptMultiLineTextField::HighlightLine(const TString& text, THighlightState& state,
                                              const TPieceSink& sink) const {
  const int32_t length = text.Length();
  int32_t start = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (!IsSeparator(text.CharAt(i))) continue;
    const TString after = text.SubString(i + 1);
    if (start < i) {
      HighlightPiece(text.SubString(start, i), TString(), text.SubString(0, start), after, state,
                     sink);
    }
    // Separators go one at a time, even in a row, because HighlightPiece recognises longer marks
    // from a single character and its surroundings.
    HighlightPiece(TString(), text.SubString(i, i + 1), text.SubString(0, i), after, state, sink);
    start = i + 1;
  }
  if (start < length) {
    // The surroundings may be empty here, since only separators open or close anything.
    HighlightPiece(text.SubString(start), TString(), TString(), TString(), state, sink);
  }
}

// Rebuilds only what can span paragraphs, the depths of block comments and long strings, by
// scanning from the first paragraph. Quoted strings and line comments end with their paragraph and
// are left at zero.
TScriptMultiLineTextField::THighlightState TScriptMultiLineTextField::StateBeforeParagraph(
    int32_t paragraph) const {
  THighlightState state;
  // A stray closing mark changes nothing: the brackets at the end of t[a[1]] leave both depths at
  // 0.
  auto close = [&state] {
    if (state.mBlockCommentDepth > 0) {
      --state.mBlockCommentDepth;
    } else if (state.mLongStringDepth > 0) {
      --state.mLongStringDepth;
    }
  };
  const TString blockOpen(u"--[[");
  const TString longOpen(u"[[");
  const TString longClose(u"]]");
  for (int32_t i = 0; i < std::min(paragraph, ParagraphCount()); ++i) {
    const TString text = Paragraphs().Paragraph(i)->Text();
    // Saves three searches for each paragraph that cannot hold a mark.
    if (!HasSquareBracket(text)) continue;
    int32_t at = 0;
    while (at < text.Length()) {
      // Finds the next mark of each kind and handles one per round. In "a --[[ b ]] c [[" the scan
      // opens a comment at 2, goes on at 6, closes it at 9 and opens a long string at 14, so the
      // result is one long string.
      const int32_t b = text.Find(blockOpen, at);
      const int32_t c = text.Find(longOpen, at);
      const int32_t d = text.Find(longClose, at);
      if (b >= 0 && (d < 0 || d >= b)) {
        ++state.mBlockCommentDepth;
        // Skips all four characters, or the brackets inside the mark would be found again as the
        // start of a long string.
        at = b + 4;
      } else if (b >= 0 || (c >= 0 && d >= 0 && d < c) || (c < 0 && d >= 0)) {
        close();
        // d is a valid position in each case that leads here: a block mark gets this far only with
        // a closing mark ahead of it.
        at = d + 2;
      } else if (c >= 0) {
        ++state.mLongStringDepth;
        at = c + 2;
      } else {
        break;
      }
    }
  }
  return state;
}

void TScriptMultiLineTextField::DrawLine(TSurface& surface, int32_t visibleLine, int32_t paragraph,
                                         const TString& lineText, int32_t selectionStart,
                                         int32_t selectionEnd, int32_t caretColumn,
                                         bool caretPhase) {
  const bool firstOfPass = visibleLine == 0;
  // The remembered paragraph may stem from the pass before, so the first visible line counts as
  // new even if the numbers match.
  const bool newParagraph = firstOfPass || paragraph != mLastDrawnParagraph;
  if (firstOfPass) {
    mState = StateBeforeParagraph(paragraph);
  }
  if (newParagraph) {
    // Wrapped lines of one paragraph keep these states; only a new paragraph ends them. The block
    // comment and long string depths stay as they are.
    mState.mLineCommentDepth = 0;
    mState.mStringDepth = 0;
    mState.mQuote = TString();
  }
  mLastDrawnParagraph = paragraph;
  const TPoint fieldOrigin = AbsoluteOrigin();
  const int32_t y = fieldOrigin.mY + visibleLine * kLineHeight + 2;
  const int32_t gutter = GutterWidth();
  if (mShowLineNumbers) {
    const TColor gutterColor =
        MixQuarters(ThemeColor(TSkinColors::kMainBack), 3, ThemeColor(TSkinColors::kBodyBack), 1);
    surface.FillRect(TRect{fieldOrigin.mX + 4, y, gutter - 4, kLineHeight}, gutterColor, 1.0f);
    // Wrapped lines further down get the gutter's colour but no number. A pass that starts inside
    // a wrapped paragraph shows the number on its first visible line.
    if (newParagraph) {
      TString number;
      number.FromMultiByte(std::to_string(paragraph + 1).c_str());
      // Right-aligned to two pixels before the gutter's end; paragraphs count from 0, the numbers
      // shown from 1.
      DrawTextRun(surface, TPoint{fieldOrigin.mX + gutter - MeasureText(number) - 2, y}, number,
                  MixQuarters(gutterColor, 1, mColors[kScriptPlain], 3));
    }
  }
  const TPoint origin = LineOrigin(visibleLine);
  int32_t pen = origin.mX;
  HighlightLine(lineText, mState, [&](const TString& piece, TScriptColor color) {
    pen += DrawTextRun(surface, TPoint{pen, y}, piece, mColors[color]);
  });
  // Typing in the find and replace panel counts as focus, so a match selected from there keeps the
  // active colours.
  const bool focused = HasKeyboardFocus() || IsFindAndReplacePanelEditing();
  const TColor selectionBack = mColors[focused ? kScriptSelection : kScriptStandbySelection];
  if (selectionStart < selectionEnd) {
    // The selection is painted over the coloured text and its part of the line drawn again in one
    // colour. Its x comes from measuring the text before it.
    const TString selected = lineText.SubString(selectionStart, selectionEnd);
    const int32_t x = origin.mX + MeasureText(lineText.SubString(0, selectionStart));
    surface.FillRect(TRect{x, y + 1, MeasureText(selected), kLineHeight}, selectionBack, 1.0f);
    DrawTextRun(surface, TPoint{x, y}, selected,
                mColors[focused ? kScriptSelectedText : kScriptStandbySelectedText]);
  }
  // The pair -2, -2 is a marker and no text range: it gives a bar four pixels wide at the line's
  // start. As both are equal, the branch above does not run for it.
  if (selectionStart == -2 && selectionEnd == -2) {
    surface.FillRect(TRect{origin.mX, y + 1, 4, kLineHeight}, selectionBack, 1.0f);
  }
  // A negative column means no caret on this line; column 0 measures an empty text and puts it at
  // the line's origin.
  if (caretColumn >= 0 && caretPhase) {
    if (const TSkin* skin = TSkin::Instance()) {
      skin->DrawCaret(surface,
                      TPoint{origin.mX + MeasureText(lineText.SubString(0, caretColumn)), y},
                      kLineHeight);
    }
  }
}

}  // namespace velmora
