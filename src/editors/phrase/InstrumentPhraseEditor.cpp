/*
 * Turns a scope and a selection into ranges of lines, note columns and effect columns, over which
 * the base line editor's operations then run. Most edits pass through RunScoped, which finds the
 * phrase, names the step and builds the iterator; copying and pasting use the clipboard's block,
 * column and track buffers instead. The phrase and the clipboard are looked up again for each
 * command, so neither is remembered between calls. A block scope clamps the caller's selection in
 * place, and Shrink and Expand also resize it to match the lines they moved.
 */
#include "editors/phrase/InstrumentPhraseEditor.h"

#include <algorithm>

#include "document/undo/ActionRecord.h"
#include "foundation/application/Clipboard.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PatternPool.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Both ends are inclusive. The separate test for negative positions matters when the range itself
// is negative: -1 lies within {-1, -1} but is still refused.
bool RangeHolds(const TRange<int>& range, int position) {
  return position >= 0 && position >= range.mMin && position <= range.mMax;
}

void ShowClipboardWarning(const TReadableException& exception) {
  ShowMessage(exception.Message(), kWarningMessage);
}

}  // namespace

// ---- the iterator

TInstrumentPhraseEditor::TPhraseEditorLineIterator::TPhraseEditorLineIterator(
    TInstrumentPhrase* phrase, TScope scope, TPatternSelection& selection)
    : mScope(scope), mpPhrase(phrase) {
  const int lines = phrase->NumberOfLines();
  const int visibleNotes = phrase->NumberOfVisibleNoteColumns();
  // The iterator's ranges end one past the last item, while the selection's ends are inclusive,
  // hence each + 1 below. A range that a case leaves alone stays {-1, -1} and visits nothing.
  switch (scope) {
    case kBlockScope:
      // Clamping comes first, so the copy in mSelection, which later picks the fields, agrees with
      // the line and column ranges.
      selection.ClampToContainer(*phrase);
      mSelection = selection;
      if (selection.IsValid()) {
        // Selection columns count the visible note columns first and the effect columns after
        // them. With 2 visible note columns, columns 1 to 3 become the note range {1, 2} and the
        // effect range {0, 2}.
        const TRange<int> columns = selection.mColumns;
        mLines = {selection.mLines.mMin, selection.mLines.mMax + 1};
        if (columns.mMin < visibleNotes) {
          mNoteColumns = {columns.mMin, std::min(columns.mMax, visibleNotes - 1) + 1};
        }
        if (columns.mMax >= visibleNotes) {
          mEffectColumns = {std::max(columns.mMin - visibleNotes, 0),
                            columns.mMax - visibleNotes + 1};
        }
      }
      break;
    case kColumnScope:
      mLines = {0, lines};
      if (phrase->IsCursorInEffectColumns()) {
        const int column = phrase->CursorEffectColumnIndex();
        mEffectColumns = {column, column + 1};
      } else {
        // A negative note column index falls back to the first column.
        const int column = std::max(0, phrase->CursorNoteColumnIndex());
        mNoteColumns = {column, column + 1};
      }
      break;
    case kPhraseScope:
      mLines = {0, lines};
      mNoteColumns = {0, visibleNotes};
      mEffectColumns = {0, phrase->NumberOfVisibleEffectColumns()};
      break;
  }
}

// Outside the block scope each field takes part. In a block, a field takes part when its column is
// visible and its position lies inside the selection's sub-column range. The mask is not applied
// here.
void TInstrumentPhraseEditor::TPhraseEditorLineIterator::SelectNoteColumnFields(
    const TPatternLineContainer& container, int column, const TMask& /*mask*/,
    TFieldFlags& flags) const {
  flags.fill(true);
  if (mScope != kBlockScope) {
    return;
  }
  using C = TPatternLineContainer;
  const TRange<int> range = mSelection.SubColumnRange(container, 0, column);
  // Indexed by the field constants, so the entries must stay in the order of those constants.
  const bool shown[] = {true,
                        container.InstrumentColumnIsVisible(),
                        container.VolumeColumnIsVisible(),
                        container.PanningColumnIsVisible(),
                        container.DelayColumnIsVisible(),
                        container.SampleEffectsColumnIsVisible(),
                        container.SampleEffectsColumnIsVisible()};
  for (int field = C::kNoteField; field <= C::kSampleEffectAmountField; ++field) {
    flags[size_t(field)] =
        shown[field] && RangeHolds(range, container.NoteColumnFieldPosition(field));
  }
  // Number and amount of the sample effect go together.
  const bool effect = flags[C::kSampleEffectNumberField] && flags[C::kSampleEffectAmountField];
  // A selection that ends on the number without reaching the amount therefore takes neither of
  // them.
  flags[C::kSampleEffectNumberField] = flags[C::kSampleEffectAmountField] = effect;
  // The loop does not reach this entry, which would otherwise keep the true of the fill above.
  flags[7] = false;
}

void TInstrumentPhraseEditor::TPhraseEditorLineIterator::SelectEffectColumnFields(
    const TPatternLineContainer& container, int column, const TMask& /*mask*/,
    TFieldFlags& flags) const {
  flags.fill(true);
  if (mScope != kBlockScope) {
    return;
  }
  // The selection numbers effect columns after the visible note columns, so the column is shifted
  // before asking for its sub-columns.
  const TRange<int> range =
      mSelection.SubColumnRange(container, 0, container.NumberOfVisibleNoteColumns() + column);
  flags.fill(false);
  // Position 0 decides for the number and position 2 for the amount: the range {0, 1} takes the
  // number alone, {1, 3} the amount alone, and {1, 1} neither.
  flags[kNumberFlag] = RangeHolds(range, 0);
  flags[kAmountFlag] = RangeHolds(range, 2);
}

TPatternLineContainer* TInstrumentPhraseEditor::TPhraseEditorLineIterator::LineContainer(
    int, int) const {
  return mpPhrase.Get();
}

// ---- the editor

TInstrumentPhraseEditor::TInstrumentPhraseEditor(TVelmoraSong* song)
    : TPatternLineEditor(song), mpSong(song) {}

TInstrumentPhraseEditor::~TInstrumentPhraseEditor() = default;

// Answers null when the selected instrument is not a TVelmoraInstrument or its generator has no
// selected phrase, so callers test the result before they use it.
TInstrumentPhrase* TInstrumentPhraseEditor::SelectedPhrase() const {
  auto* pInstrument =
      dynamic_cast<TVelmoraInstrument*>(mpSong->Instrument(mpSong->SelectedInstrumentIndex()));
  return pInstrument ? pInstrument->PhraseGenerator().SelectedPhrase() : nullptr;
}

TPatternClipboard* TInstrumentPhraseEditor::Clipboard() const {
  return mpSong->PatternPool()->Clipboard(TClipboard::CurrentClipboard());
}

template <typename TOperation>
void TInstrumentPhraseEditor::RunScoped(const char16_t* name, TScope scope,
                                        TPatternSelection& selection, TOperation operation) {
  TInstrumentPhrase* pPhrase = SelectedPhrase();
  if (!pPhrase) {
    return;
  }
  NameStep(name);
  // Building the iterator clamps a block selection, so an operation that changes the selection
  // afterwards starts from lines that fit the phrase.
  TPhraseEditorLineIterator iterator(pPhrase, scope, selection);
  operation(iterator);
}

void TInstrumentPhraseEditor::Cut(TScope scope, TPatternSelection& selection, const TMask& mask) {
  if (!SelectedPhrase()) {
    return;
  }
  // Has to come before Clear, which names a step too: the name given first is the one that stays.
  NameStep(u"Cut in Phrase");
  // Lines whose copy failed are not cleared: they would be lost.
  if (Copy(scope, selection, mask)) {
    Clear(scope, selection, mask);
  }
}

// Answers false without a phrase or a clipboard as well, and Cut then leaves the lines alone. No
// step is named, since the phrase itself is not edited.
bool TInstrumentPhraseEditor::Copy(TScope scope, TPatternSelection& selection, const TMask& mask) {
  TInstrumentPhrase* pPhrase = SelectedPhrase();
  TPatternClipboard* pClipboard = Clipboard();
  if (!pPhrase || !pClipboard) {
    return false;
  }
  try {
    CopyInto(*pClipboard, *pPhrase, scope, selection, mask);
  } catch (const TReadableException& exception) {
    ShowClipboardWarning(exception);
    return false;
  }
  return true;
}

void TInstrumentPhraseEditor::CopyInto(TPatternClipboard& clipboard, TInstrumentPhrase& phrase,
                                       TScope scope, TPatternSelection& selection,
                                       const TMask& mask) {
  switch (scope) {
    case kBlockScope: {
      // Built just for the side effect of its constructor, which clamps the selection. Without it
      // ClipboardSelection could be asked about lines or columns the phrase no longer has.
      const TPhraseEditorLineIterator clamp(&phrase, scope, selection);
      (void)clamp;
      clipboard.BlockBuffer().Copy(phrase, selection.ClipboardSelection(phrase), mask);
      break;
    }
    case kColumnScope: {
      // Inclusive, unlike the iterator's line range: a phrase of 64 lines gives {0, 63} here and
      // {0, 64} there.
      const TRange<int> lines{0, phrase.NumberOfLines() - 1};
      if (phrase.IsCursorInEffectColumns()) {
        clipboard.ColumnBuffer().Copy(
            phrase, lines, TPatternClipboard::kEffectColumn, phrase.CursorEffectColumnIndex(),
            TPatternClipboard::TColumnBuffer::EffectSubColumnMask({0, 3}), mask);
      } else {
        // Takes the full width of the column, from its first position to PositionsPerNoteColumn()
        // - 1.
        clipboard.ColumnBuffer().Copy(phrase, lines, TPatternClipboard::kNoteColumn,
                                        std::max(0, phrase.CursorNoteColumnIndex()),
                                        TPatternClipboard::TColumnBuffer::NoteSubColumnMask(
                                            phrase, {0, phrase.PositionsPerNoteColumn() - 1}),
                                        mask);
      }
      break;
    }
    case kPhraseScope: clipboard.TrackBuffer().Copy(phrase, mask); break;
  }
}

// The column is counted across note and effect columns: with 3 visible note columns and the cursor
// in the second effect column it is 3 + 1 = 4. The clipboard is used without a test, so callers
// must have checked it, and exceptions of the buffer pass through to them.
void TInstrumentPhraseEditor::PasteBlockAt(TInstrumentPhrase& phrase, int line, const TMask& mask,
                                           bool mix) {
  const int column = phrase.IsCursorInEffectColumns()
                         ? phrase.NumberOfVisibleNoteColumns() + phrase.CursorEffectColumnIndex()
                         : std::max(0, phrase.CursorNoteColumnIndex());
  Clipboard()->BlockBuffer().Paste(phrase, column, line, mask, mix);
}

void TInstrumentPhraseEditor::Paste(TScope scope, const TMask& mask, bool mix) {
  TInstrumentPhrase* pPhrase = SelectedPhrase();
  TPatternClipboard* pClipboard = Clipboard();
  if (!pPhrase || !pClipboard) {
    return;
  }
  NameStep(u"Paste in Phrase");
  TInstrumentPhrase& phrase = *pPhrase;
  // Opened outside the try block, so the batch spans the whole paste and is still open while a
  // warning is shown.
  const TUndoListBatchScope batch(phrase.Lines());
  try {
    switch (scope) {
      case kBlockScope: PasteBlockAt(phrase, phrase.CurrentLine(), mask, mix); break;
      case kColumnScope:
        if (phrase.IsCursorInEffectColumns()) {
          pClipboard->ColumnBuffer().Paste(phrase, 0, TPatternClipboard::kEffectColumn,
                                           phrase.CursorEffectColumnIndex(), mask, mix);
        } else {
          pClipboard->ColumnBuffer().Paste(phrase, 0, TPatternClipboard::kNoteColumn,
                                           std::max(0, phrase.CursorNoteColumnIndex()), mask, mix);
        }
        break;
      case kPhraseScope: pClipboard->TrackBuffer().Paste(phrase, mask, mix, false); break;
    }
  } catch (const TReadableException& exception) {
    ShowClipboardWarning(exception);
  }
}

// Repeats the block buffer from the cursor line downwards, as many whole times as it fits before
// the phrase ends.
void TInstrumentPhraseEditor::PasteContinuously(const TMask& mask, bool mix) {
  TInstrumentPhrase* pPhrase = SelectedPhrase();
  TPatternClipboard* pClipboard = Clipboard();
  if (!pPhrase || !pClipboard) {
    return;
  }
  const int block = pClipboard->BlockBuffer().LineCount();
  // Also keeps the division by the block length below from dividing by zero.
  if (block <= 0) {
    return;
  }
  NameStep(u"Paste Continuously in Phrase");
  TInstrumentPhrase& phrase = *pPhrase;
  const TUndoListBatchScope batch(phrase.Lines());
  const int first = phrase.CurrentLine();
  const int copies = std::max(0, (phrase.NumberOfLines() - first) / block);
  try {
    for (int copy = 0; copy < copies; ++copy) {
      PasteBlockAt(phrase, first + copy * block, mask, mix);
    }
  } catch (const TReadableException& exception) {
    ShowClipboardWarning(exception);
  }
}

// The base class is named in the call because this class's Clear hides the one that takes an
// iterator. The same goes for the other commands that share a name with their operation.
void TInstrumentPhraseEditor::Clear(TScope scope, TPatternSelection& selection, const TMask& mask) {
  RunScoped(u"Clear in Phrase", scope, selection,
            [&](TLineIterator& i) { TPatternLineEditor::Clear(i, mask); });
}

void TInstrumentPhraseEditor::Randomize(TScope scope, TPatternSelection& selection,
                                        const TMask& mask) {
  RunScoped(u"Randomize in Phrase", scope, selection,
            [&](TLineIterator& i) { TPatternLineEditor::Randomize(i, mask); });
}

void TInstrumentPhraseEditor::Flip(TScope scope, TPatternSelection& selection, const TMask& mask) {
  RunScoped(u"Flip in Phrase", scope, selection,
            [&](TLineIterator& i) { TPatternLineEditor::Flip(i, mask); });
}

void TInstrumentPhraseEditor::Shrink(TScope scope, TPatternSelection& selection,
                                     const TMask& mask) {
  RunScoped(u"Shrink in Phrase", scope, selection, [&](TLineIterator& i) {
    TPatternLineEditor::Shrink(i, mask);
    if (scope == kBlockScope && selection.IsValid()) {
      const int length = selection.mLines.mMax - selection.mLines.mMin + 1;
      selection.mLines.mMax -= length / 2;
    }
  });
}

void TInstrumentPhraseEditor::Expand(TScope scope, TPatternSelection& selection,
                                     const TMask& mask) {
  RunScoped(u"Expand in Phrase", scope, selection, [&](TLineIterator& i) {
    TPatternLineEditor::Expand(i, mask);
    if (scope == kBlockScope && selection.IsValid()) {
      selection.mLines.mMax += selection.mLines.mMax - selection.mLines.mMin + 1;
    }
  });
}

void TInstrumentPhraseEditor::InterpolateLinear(TScope scope, TPatternSelection& selection,
                                                const TMask& mask) {
  // The three curves share one step name. Interpolate needs no class name in front, as this class
  // declares no method called that.
  RunScoped(u"Interpolate in Phrase", scope, selection,
            [&](TLineIterator& i) { Interpolate(i, mask, kLinearCurve); });
}

void TInstrumentPhraseEditor::InterpolateLogarithmic(TScope scope, TPatternSelection& selection,
                                                     const TMask& mask) {
  RunScoped(u"Interpolate in Phrase", scope, selection,
            [&](TLineIterator& i) { Interpolate(i, mask, kLogarithmicCurve); });
}

void TInstrumentPhraseEditor::InterpolateExponential(TScope scope, TPatternSelection& selection,
                                                     const TMask& mask) {
  RunScoped(u"Interpolate in Phrase", scope, selection,
            [&](TLineIterator& i) { Interpolate(i, mask, kExponentialCurve); });
}

void TInstrumentPhraseEditor::Humanize(int32_t numerator, int32_t denominator, TScope scope,
                                       TPatternSelection& selection, const TMask& mask) {
  RunScoped(u"Humanize in Phrase", scope, selection, [&](TLineIterator& i) {
    TPatternLineEditor::Humanize(i, mask, numerator, denominator);
  });
}

void TInstrumentPhraseEditor::HumanizeDefault(TScope scope, TPatternSelection& selection,
                                              const TMask& mask) {
  Humanize(8, 1, scope, selection, mask);
}

// The base operation's last two arguments are fixed here, so callers of this class choose just the
// grid, the scope and whether lengths are preserved.
void TInstrumentPhraseEditor::QuantizeNotes(int grid, TScope scope, TPatternSelection& selection,
                                            bool preserveLengths) {
  RunScoped(u"Quantize Notes in Phrase", scope, selection, [&](TLineIterator& i) {
    TPatternLineEditor::QuantizeNotes(grid, i, preserveLengths, false, -1);
  });
}

void TInstrumentPhraseEditor::TransposeNotes(int semitones, TScope scope,
                                             TPatternSelection& selection, bool onlyIfAllFit) {
  RunScoped(u"Transpose Notes in Phrase", scope, selection, [&](TLineIterator& i) {
    TPatternLineEditor::TransposeNotes(i, semitones, false, -1, onlyIfAllFit);
  });
}

// ---- phrase selection

void TInstrumentPhraseEditor::SelectPhraseBy(int (*choose)(int selected, int count)) {
  // The chooser receives the current index, with -1 for no selection, and a count of at least 1.
  // It is a plain function pointer, so the lambdas passed in cannot capture anything.
  auto* pInstrument =
      dynamic_cast<TVelmoraInstrument*>(mpSong->Instrument(mpSong->SelectedInstrumentIndex()));
  if (!pInstrument) {
    return;
  }
  TInstrumentPhraseGenerator& phrases = pInstrument->PhraseGenerator();
  const int count = phrases.PhraseCount();
  // Without phrases there is no index to choose: the last phrase would come out as -1 and the
  // first as 0, which does not exist either.
  if (count == 0) {
    return;
  }
  phrases.SetSelectedPhraseIndex(choose(phrases.SelectedPhraseIndex(), count));
}

// Stops at the first phrase instead of wrapping, and starts at the last when none is selected.
// With 4 phrases, -1 gives 3, 2 gives 1 and 0 stays 0.
void TInstrumentPhraseEditor::SelectPreviousPhrase() {
  SelectPhraseBy([](int s, int c) { return s == -1 ? c - 1 : std::max(s - 1, 0); });
}

// The mirror case: with 4 phrases, -1 gives 0, 1 gives 2 and 3 stays 3.
void TInstrumentPhraseEditor::SelectNextPhrase() {
  SelectPhraseBy([](int s, int c) { return s == -1 ? 0 : std::min(s + 1, c - 1); });
}

void TInstrumentPhraseEditor::SelectFirstPhrase() {
  SelectPhraseBy([](int, int) { return 0; });
}

void TInstrumentPhraseEditor::SelectLastPhrase() {
  SelectPhraseBy([](int, int c) { return c - 1; });
}

}  // namespace velmora
