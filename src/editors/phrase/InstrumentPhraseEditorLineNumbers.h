#pragma once

#include <array>

#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TInstrumentPhrase;
class TInstrumentPhraseEditorView;
class TInstrumentPhraseTriggerOptions;
class TPatternFont;
class TPatternMasterFont;
class TVelmoraSong;

// The three digit cells of a line number, left to right: hexadecimal
// digits of bits 8-11, 4-7 and 0-3, or decimal hundreds, tens and units of
// the value modulo 1000. A negative value gives zeros.
std::array<int, 3> SplitLineNumberDigits(int value, bool hex);

// The line numbers beside the phrase grid, row for row with it: the cursor
// line in the taller centre bar, beat lines highlighted, the loop's lines
// tinted. It takes no input. GUI role.
class TInstrumentPhraseEditorLineNumbers : public TView {
 public:
  TInstrumentPhraseEditorLineNumbers(TInstrumentPhraseEditorView* editor,
                                     TPatternMasterFont* masterFont, TVelmoraSong* song);
  ~TInstrumentPhraseEditorLineNumbers() override;

  TInstrumentPhrase* Phrase() const;
  void AttachToPhrase();
  void UpdateWidth();
  // The loop of the trigger options in effect: the selected mapping's in
  // keymap mode, else the phrase's. Not shown when it spans the phrase.
  bool IsLoopShown() const;
  int LoopStart() const;
  int LoopEnd() const;
  // An atlas row kind: beat lines highlighted, loop lines tinted.
  int RowKind(int line) const;
  TPatternFont& Font() const { return *mpFont; }

  void Draw(TSurface& surface) override;
  void OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining, bool focused) override;

 private:
  TInstrumentPhraseTriggerOptions* TriggerOptions() const;
  void DetachFromPhrase();
  void DrawNumberRow(TSurface& surface, const TPoint& point, int line, int kind, bool centre);
  void OnRedraw(TObservable* sender, TNotificationKind kind);
  void OnWidthChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedPhraseChanged(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TInstrumentPhrase> mPhrase;
  TWeakPtr<TInstrumentPhraseEditorView> mEditor;
  TPtr<TPatternFont> mpFont;
  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
