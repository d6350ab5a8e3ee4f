/*
 * Draws the column of line numbers beside a phrase grid, with the cursor line as a taller row at a
 * fixed height and the other lines above and below it. Row counts come from the grid's content
 * view, so both scroll together. Lines on a beat and lines inside the playback loop get their own
 * row colours. The view redraws when the phrase, its cursor, length or beat setting, the loop, the
 * number format, the font or the keyboard focus changes.
 */
#include "editors/phrase/InstrumentPhraseEditorLineNumbers.h"

#include <algorithm>

#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PatternFont.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/LinkedViewValue.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The tall centre row is this much higher than a line row.
constexpr int kCentreRowExtra = 6;

}  // namespace

// Gives three digits, highest first: 437 becomes 4, 3, 7 in decimal and 1, 11, 5 in hex. Larger
// values lose their upper digits, so 1234 in decimal gives 2, 3, 4. A negative value gives three
// zeros.
std::array<int, 3> SplitLineNumberDigits(int value, bool hex) {
  if (value < 0) return {0, 0, 0};
  if (hex) return {(value >> 8) & 0xF, (value >> 4) & 0xF, value & 0xF};
  value %= 1000;
  return {value / 100, value / 10 % 10, value % 10};
}

TInstrumentPhraseEditorLineNumbers::TInstrumentPhraseEditorLineNumbers(
    TInstrumentPhraseEditorView* editor, TPatternMasterFont* masterFont, TVelmoraSong* song)
    : mEditor(editor), mpFont(new TPatternFont(masterFont)), mpSong(song) {
  using V = TInstrumentPhraseEditorLineNumbers;
  if (TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance()) {
    prefs->mPatternNrFormatIsHex.AddObserver(this, &V::OnRedraw);
  }
  // The master font follows the font preferences; its change gives the
  // new cell width.
  masterFont->ChangedBang().AddObserver(this, &V::OnWidthChanged);
  mpSong->SelectedPhraseBang().AddObserver(this, &V::OnSelectedPhraseChanged);
  (new TConstLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &V::IsLoopShown)))
      ->AddObserver(this, &V::OnRedraw);
  (new TConstLinkedViewValue<int>(this, TLinkedGetter<int>(this, &V::LoopStart)))
      ->AddObserver(this, &V::OnRedraw);
  (new TConstLinkedViewValue<int>(this, TLinkedGetter<int>(this, &V::LoopEnd)))
      ->AddObserver(this, &V::OnRedraw);
  AttachToPhrase();
  UpdateWidth();
}

TInstrumentPhraseEditorLineNumbers::~TInstrumentPhraseEditorLineNumbers() { DetachFromPhrase(); }

TInstrumentPhrase* TInstrumentPhraseEditorLineNumbers::Phrase() const {
  const TInstrumentPhraseEditorView* editor = mEditor.Get();
  return editor ? editor->Phrase() : nullptr;
}

// Must remove just what AttachToPhrase adds. A phrase that has died leaves the weak pointer null,
// and nothing is left to remove.
void TInstrumentPhraseEditorLineNumbers::DetachFromPhrase() {
  TInstrumentPhrase* phrase = mPhrase.Get();
  if (!phrase) return;
  using V = TInstrumentPhraseEditorLineNumbers;
  phrase->LinesPerBeat().RemoveObserver(this, &V::OnRedraw);
  phrase->CurrentLineObservable().RemoveObserver(this, &V::OnRedraw);
  phrase->NumberOfLinesObservable().RemoveObserver(this, &V::OnRedraw);
  mPhrase = nullptr;
}

void TInstrumentPhraseEditorLineNumbers::AttachToPhrase() {
  TInstrumentPhrase* phrase = Phrase();
  // Leaves early for the phrase already observed, as a second pass would register the observers
  // twice.
  if (phrase == mPhrase.Get()) return;
  DetachFromPhrase();
  mPhrase = phrase;
  if (!phrase) return;
  using V = TInstrumentPhraseEditorLineNumbers;
  phrase->LinesPerBeat().AddObserver(this, &V::OnRedraw);
  phrase->CurrentLineObservable().AddObserver(this, &V::OnRedraw);
  phrase->NumberOfLinesObservable().AddObserver(this, &V::OnRedraw);
}

void TInstrumentPhraseEditorLineNumbers::UpdateWidth() {
  // Room for three digit cells and 6 pixels more, so a cell of 8 gives 30. The height is kept as
  // it is.
  SetSize(3 * mpFont->CellWidth() + 6, Height());
}

void TInstrumentPhraseEditorLineNumbers::OnRedraw(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

void TInstrumentPhraseEditorLineNumbers::OnWidthChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  UpdateWidth();
  Invalidate();
}

void TInstrumentPhraseEditorLineNumbers::OnSelectedPhraseChanged(TObservable*,
                                                                 TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  AttachToPhrase();
  UpdateWidth();
  Invalidate();
}

// The cursor row is coloured by whether the editor has the keyboard focus, so a change of focus
// needs a redraw.
void TInstrumentPhraseEditorLineNumbers::OnFocusChanged(TFocusRootView*, TFocusRootView*, bool) {
  Invalidate();
}

// ---- the loop

TInstrumentPhraseTriggerOptions* TInstrumentPhraseEditorLineNumbers::TriggerOptions() const {
  // Finds the options that hold the loop in force. In keymap mode they belong to the selected
  // mapping, and without a selected mapping the result is null; in other modes, or without a
  // generator, they are the phrase's own.
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase) return nullptr;
  const TInstrumentPhraseGenerator* generator = phrase->PhraseGenerator();
  if (generator &&
      generator->PlaybackModeValue() == TInstrumentTypes::TPhrasePlaybackMode::kKeymap) {
    const TInstrumentPhraseMapping* mapping = generator->PhraseMap().SelectedMapping();
    return mapping ? &mapping->TriggerOptions() : nullptr;
  }
  return &phrase->TriggerOptions();
}

bool TInstrumentPhraseEditorLineNumbers::IsLoopShown() const {
  TInstrumentPhraseTriggerOptions* options = TriggerOptions();
  if (!options || !options->Loop().Value()) return false;
  // A loop over the whole phrase is not marked: in 64 lines, a loop from 0 to 64 gives false and
  // one from 0 to 32 gives true. Phrase() needs no check here, because TriggerOptions returns null
  // without a phrase.
  return options->LoopStartValue() != 0 || options->LoopEndValue() < Phrase()->NumberOfLines();
}

// Gives -1 when there are no options, as LoopEnd does, so the linked values that poll them have
// something to compare.
int TInstrumentPhraseEditorLineNumbers::LoopStart() const {
  const TInstrumentPhraseTriggerOptions* options = TriggerOptions();
  return options ? options->LoopStartValue() : -1;
}

int TInstrumentPhraseEditorLineNumbers::LoopEnd() const {
  const TInstrumentPhraseTriggerOptions* options = TriggerOptions();
  return options ? options->LoopEndValue() : -1;
}

int TInstrumentPhraseEditorLineNumbers::RowKind(int line) const {
  TInstrumentPhrase* phrase = Phrase();
  // At least 1, because the value is used as a divisor below.
  const int linesPerBeat = phrase ? std::max(1, phrase->LinesPerBeat().Value()) : 4;
  const bool looped = IsLoopShown() && line >= LoopStart() && line < LoopEnd();
  if (line % linesPerBeat == 0) return looped ? kRowSelectedHighlighted : kRowHighlighted;
  return looped ? kRowSelected : kRowDefault;
}

// ---- drawing

void TInstrumentPhraseEditorLineNumbers::DrawNumberRow(TSurface& surface, const TPoint& point,
                                                       int line, int kind, bool centre) {
  const TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance();
  // Without preferences the numbers are decimal.
  const bool hex = prefs && prefs->mPatternNrFormatIsHex.Value();
  const std::array<int, 3> digits = SplitLineNumberDigits(line, hex);
  const int cell = mpFont->CellWidth();
  if (centre) {
    mpFont->FillCenterBarRow(surface, point, Width(), kind);
  } else {
    mpFont->FillRow(surface, point, Width(), kind);
  }
  for (int i = 0; i < 3; ++i) {
    // A leading zero stays blank.
    if (i == 0 && digits[0] == 0) continue;
    const TPoint at{point.mX + i * cell, point.mY};
    if (centre) {
      mpFont->DrawCenterBarGlyph(surface, at, digits[size_t(i)], kind);
    } else {
      mpFont->DrawGlyph(surface, at, digits[size_t(i)], kind);
    }
  }
}

void TInstrumentPhraseEditorLineNumbers::Draw(TSurface& surface) {
  TInstrumentPhrase* phrase = Phrase();
  const TInstrumentPhraseEditorView* editor = mEditor.Get();
  const TRect rect = AbsoluteRect();
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  if (!HasSize()) return;
  if (!phrase || !editor) {
    surface.FillRect(rect, back, 1.0f);
    return;
  }
  const TInstrumentPhraseEditorContentView& content = editor->ContentView();
  const int rowHeight = mpFont->CellHeight();
  const int c = phrase->CurrentLine();
  // The rows above and below are counted by the grid's content view, which keeps the numbers level
  // with its lines.
  const int above = content.LinesAboveCursor();
  const int fromCentre = content.LinesFromCursor();
  const int length = phrase->NumberOfLines();
  const int x = rect.mX;
  const int y = rect.mY;
  for (int n = c - 1; n >= c - above; --n) {
    const TPoint at{x, y + (above - (c - n)) * rowHeight};
    if (n < 0) {
      surface.FillRect(TRect{at.mX, at.mY, Width(), rowHeight}, back, 1.0f);
    } else {
      DrawNumberRow(surface, at, n, RowKind(n), false);
    }
  }
  const int centreTop = y + above * rowHeight;
  DrawNumberRow(surface, TPoint{x, centreTop}, c,
                HasKeyboardFocus(editor) ? kCenterBarFocused : kCenterBarUnfocused, true);
  // The rows below start lower by the extra height of the cursor row: a cell height of 12 puts the
  // first one 18 pixels under centreTop.
  int top = centreTop + rowHeight + kCentreRowExtra;
  // The count from the cursor includes the cursor's own row, so a value of 4 draws three rows
  // here. Rows past the phrase's end are filled with background.
  for (int n = c + 1; n < c + fromCentre; ++n, top += rowHeight) {
    if (n < length) {
      DrawNumberRow(surface, TPoint{x, top}, n, RowKind(n), false);
    } else {
      surface.FillRect(TRect{x, top, Width(), rowHeight}, back, 1.0f);
    }
  }
  // Fills what is left under the last row, so no old pixels remain when the height is not a whole
  // number of rows.
  if (top < rect.mY + rect.mHeight) {
    surface.FillRect(TRect{x, top, Width(), rect.mY + rect.mHeight - top}, back, 1.0f);
  }
}

}  // namespace velmora
