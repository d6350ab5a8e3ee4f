#pragma once

#include <cstdint>
#include <functional>

#include "foundation/memory/List.h"
#include "gui/widgets/MultilineTextField.h"

namespace velmora {

// The multi-line text field for code (Lua scripts, the formula language):
// a monospaced font, paragraph numbers in a gutter, keywords, numbers,
// names in capitals, operators, strings and comments coloured in a dark or
// a light palette after the theme, and find and replace. GUI role.
class TScriptMultiLineTextField : public TMultilineTextField {
 public:
  enum TScriptColor : int32_t {
    kScriptPlain = 0,
    kScriptSelectedText = 1,
    kScriptSelection = 2,
    kScriptStandbySelectedText = 3,
    kScriptStandbySelection = 4,
    kScriptOperator = 5,
    kScriptComment = 6,
    kScriptString = 7,
    kScriptKeyword = 8,
    kScriptNumber = 9,
    kScriptConstant = 10,
    kScriptColorCount = 11
  };

  // Where the highlighting stands between the pieces of a drawing pass.
  struct THighlightState {
    int32_t mLineCommentDepth = 0;
    int32_t mStringDepth = 0;
    TString mQuote;
    int32_t mBlockCommentDepth = 0;
    int32_t mLongStringDepth = 0;
  };
  // One drawn piece of a line and the palette index it takes.
  using TPieceSink = std::function<void(const TString& piece, TScriptColor color)>;

  explicit TScriptMultiLineTextField(TParagraphStrings& strings);
  ~TScriptMultiLineTextField() override;

  void SetKeywords(const TStringList& keywords);
  const TStringList& Keywords() const { return mKeywords; }
  void HideLineNumbers();
  bool ShowsLineNumbers() const { return mShowLineNumbers; }
  TColor PaletteColor(TScriptColor color) const { return mColors[color]; }

  // Cuts the line into tokens and separators, carrying the state, and
  // hands each piece with its colour to the sink.
  void HighlightLine(const TString& text, THighlightState& state, const TPieceSink& sink) const;
  // The block-comment and long-string depths after the paragraphs before
  // `paragraph` (quotes and line comments play no part).
  THighlightState StateBeforeParagraph(int32_t paragraph) const;

  int32_t GutterWidth() const override;
  void DrawLine(TSurface& surface, int32_t visibleLine, int32_t paragraph, const TString& lineText,
                int32_t selectionStart, int32_t selectionEnd, int32_t caretColumn,
                bool caretPhase) override;
  void OnSkinChanged() override;

 private:
  void ChoosePalette();
  void HighlightPiece(const TString& token, const TString& separator, const TString& before,
                      const TString& after, THighlightState& state, const TPieceSink& sink) const;
  bool IsSeparator(char16_t c) const;
  TScriptColor TokenColor(const TString& token) const;

  TColor mColors[kScriptColorCount];
  TStringList mKeywords;
  TList<char16_t> mSeparators;
  bool mShowLineNumbers = true;
  // The state of the running drawing pass and the paragraph drawn last.
  THighlightState mState;
  int32_t mLastDrawnParagraph = -1;
};

}  // namespace velmora
