/*
 * Builds the phrase editor's context menu and carries out the block operations its entries name. A
 * right mouse release goes through OnRightMouseUp to ShowContextMenu, which has ContextMenuEntries
 * make a fresh tree, so enabled states and captions match the moment of opening. One table of
 * operations fills the sub-menus for the block, column and phrase scopes. Choosing an operation
 * entry calls RunBlockOperation with the operation and scope stored in it, and that method checks
 * phrase, selection and clipboard again, since they can have changed while the menu was open.
 */
#include <algorithm>

#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "gui/views/ContextMenu.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternClipboard.h"

namespace velmora {

namespace {

using TOperation = TInstrumentPhraseEditorView::TBlockOperation;
using TScope = TInstrumentPhraseEditor::TScope;

// The pastes and quantizations work without a selection.
bool NeedsSelection(TOperation operation) {
  switch (operation) {
    case TInstrumentPhraseEditorView::kPasteOperation:
    case TInstrumentPhraseEditorView::kPasteContinuouslyOperation:
    case TInstrumentPhraseEditorView::kQuantizeOperation:
    case TInstrumentPhraseEditorView::kQuantizePreservingLengthsOperation:
      return false;
    // An operation added to the enumeration lands here and is refused in the block scope without a
    // valid selection, unless it gets a case above.
    default:
      return true;
  }
}

// 256 units a line, at least one line.
int QuantizeGrid() {
  const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  // An amount of 4 lines gives 1024. Zero, a negative amount or absent preferences give 256, so
  // the grid passed to QuantizeNotes is never zero.
  return 256 * std::max(1, prefs ? prefs->mRecordQuantizationAmount.Value() : 1);
}

// A disabled entry still takes its place in the menu, so the layout stays the same whatever the
// state of the editor.
TPtr<TMenuEntry> OperationEntry(const TString& caption, bool groupStart, bool enabled,
                                const TMenuEntry::TAction& action) {
  TPtr<TMenuEntry> entry = NewMenuEntry(caption, action, groupStart);
  entry->SetEnabled(enabled);
  return entry;
}

// Takes the literal captions of the table and the fixed entries; the TString form above serves
// captions put together at run time.
TPtr<TMenuEntry> OperationEntry(const char16_t* caption, bool groupStart, bool enabled,
                                const TMenuEntry::TAction& action) {
  return OperationEntry(TString(caption), groupStart, enabled, action);
}

TPtr<TMenuEntry> SubMenu(const char16_t* caption, bool groupStart, bool enabled,
                         const TMenuEntry::TEntries& children) {
  TPtr<TMenuEntry> menu = TMenuEntry::ConstructSubMenu(children);
  menu->SetCaption(TString(caption));
  menu->SetEnabled(enabled);
  // ConstructSubMenu gets nothing but the children, so the start of a group is set afterwards,
  // with an empty secondary text.
  if (groupStart) menu->SetSecondaryText(true, TString());
  return menu;
}

// The operations every sub-menu offers on its scope, in groups, with the
// key binding whose key they show (the block scope's cut has its own name).
struct TOperationRow {
  // The caption is only what the user reads. The key is looked up by mBinding, which can differ,
  // as with "Quantize" and "Quantize Notes".
  const char16_t* mCaption;
  bool mGroupStart;
  TOperation mOperation;
  const char16_t* mBinding;
};
// The order here is the order in the menus, and a true mGroupStart opens a new group: three
// clipboard rows, five edits, two quantizations, three interpolations and four transpositions, 17
// in all. Paste Continuously is not among them, as it is offered once at the top level.
constexpr TOperationRow kOperationRows[] = {
    {u"Cut", false, TInstrumentPhraseEditorView::kCutOperation, u"Clear and Copy"},
    {u"Copy", false, TInstrumentPhraseEditorView::kCopyOperation, u"Copy"},
    {u"Paste", false, TInstrumentPhraseEditorView::kPasteOperation, u"Paste"},
    {u"Flip", true, TInstrumentPhraseEditorView::kFlipOperation, u"Flip"},
    {u"Randomize", false, TInstrumentPhraseEditorView::kRandomizeOperation, u"Randomize"},
    {u"Shrink", false, TInstrumentPhraseEditorView::kShrinkOperation, u"Shrink"},
    {u"Expand", false, TInstrumentPhraseEditorView::kExpandOperation, u"Expand"},
    {u"Humanize", false, TInstrumentPhraseEditorView::kHumanizeOperation, u"Humanize"},
    {u"Quantize", true, TInstrumentPhraseEditorView::kQuantizeOperation, u"Quantize Notes"},
    {u"Quantize (Preserve Lengths)", false,
     TInstrumentPhraseEditorView::kQuantizePreservingLengthsOperation,
     u"Quantize Notes (Preserve Lengths)"},
    {u"Interpolate Linear", true, TInstrumentPhraseEditorView::kInterpolateLinearOperation,
     u"Interpolate Linear"},
    {u"Interpolate Logarithmic", false,
     TInstrumentPhraseEditorView::kInterpolateLogarithmicOperation, u"Interpolate Logarithmic"},
    {u"Interpolate Exponential", false,
     TInstrumentPhraseEditorView::kInterpolateExponentialOperation, u"Interpolate Exponential"},
    {u"Transpose Notes Up 1", true, TInstrumentPhraseEditorView::kTransposeNoteUpOperation,
     u"Transpose One Note Up"},
    {u"Transpose Notes Down 1", false, TInstrumentPhraseEditorView::kTransposeNoteDownOperation,
     u"Transpose One Note Down"},
    {u"Transpose Notes Up 12", false, TInstrumentPhraseEditorView::kTransposeOctaveUpOperation,
     u"Transpose One Octave Up"},
    {u"Transpose Notes Down 12", false,
     TInstrumentPhraseEditorView::kTransposeOctaveDownOperation, u"Transpose One Octave Down"},
};

// The topic is half of the key lookup: "Copy" is a binding under each of these three topics, and
// the scope decides which one's key is shown.
const char16_t* OperationsTopic(TScope scope) {
  switch (scope) {
    case TInstrumentPhraseEditor::kBlockScope: return u"Block Operations";
    case TInstrumentPhraseEditor::kColumnScope: return u"Column Operations";
    default: return u"Phrase Operations";
  }
}

// The entry shows the key the user bound to the binding now.
void ShowKeyOf(TMenuEntry& entry, const char16_t* topic, const char16_t* binding) {
  entry.SetFunctionHandler(PhraseEditorKeyHandler(TString(topic), TString(binding)));
}

bool IsTransposition(TOperation operation) {
  // Rests on the order of the enumeration: everything from kTransposeNoteUpOperation on counts as
  // a transposition. A new operation of another sort has to be declared before it, or the column
  // menu would disable it whenever the cursor is outside the note columns.
  return operation >= TInstrumentPhraseEditorView::kTransposeNoteUpOperation;
}

}  // namespace

void TInstrumentPhraseEditorView::RunBlockOperation(TBlockOperation operation, TScope scope) {
  TPatternSelection* selection = Selection();
  TPatternClipboard* clipboard = mpBlockEditor->Clipboard();
  // The selection object is needed in every scope, even if it marks nothing, because most calls
  // below dereference it.
  if (!Phrase() || !selection || !clipboard) {
    return;
  }
  // Only the block scope depends on what is marked. The column and phrase scopes go on with an
  // invalid selection, and so do the pastes and quantizations.
  if (scope == TInstrumentPhraseEditor::kBlockScope && NeedsSelection(operation) &&
      !selection->IsValid()) {
    return;
  }
  // Read when the operation runs, not when the menu opened, so the sub-columns chosen last apply.
  // The quantizations and transpositions do not take the mask.
  const TPatternClipboard::TMask mask = clipboard->SubColumnMask();
  TInstrumentPhraseEditor& editor = *mpBlockEditor;
  switch (operation) {
    case kCutOperation: editor.Cut(scope, *selection, mask); break;
    case kCopyOperation: editor.Copy(scope, *selection, mask); break;
    case kPasteOperation: editor.Paste(scope, mask, clipboard->MixPaste()); break;
    // Takes no scope, so the block scope stored in its menu entry has no effect on the paste
    // itself.
    case kPasteContinuouslyOperation: editor.PasteContinuously(mask, clipboard->MixPaste()); break;
    case kClearOperation: editor.Clear(scope, *selection, mask); break;
    case kFlipOperation: editor.Flip(scope, *selection, mask); break;
    case kRandomizeOperation: editor.Randomize(scope, *selection, mask); break;
    case kShrinkOperation: editor.Shrink(scope, *selection, mask); break;
    case kExpandOperation: editor.Expand(scope, *selection, mask); break;
    case kHumanizeOperation: editor.HumanizeDefault(scope, *selection, mask); break;
    // The last argument is what separates the two quantizations: false here, true for the one that
    // preserves lengths.
    case kQuantizeOperation: editor.QuantizeNotes(QuantizeGrid(), scope, *selection, false); break;
    case kQuantizePreservingLengthsOperation:
      editor.QuantizeNotes(QuantizeGrid(), scope, *selection, true);
      break;
    case kInterpolateLinearOperation: editor.InterpolateLinear(scope, *selection, mask); break;
    case kInterpolateLogarithmicOperation:
      editor.InterpolateLogarithmic(scope, *selection, mask);
      break;
    case kInterpolateExponentialOperation:
      editor.InterpolateExponential(scope, *selection, mask);
      break;
    // The first argument is the signed distance in notes, so an octave is 12 or -12.
    case kTransposeNoteUpOperation: editor.TransposeNotes(1, scope, *selection, false); break;
    case kTransposeNoteDownOperation: editor.TransposeNotes(-1, scope, *selection, false); break;
    case kTransposeOctaveUpOperation: editor.TransposeNotes(12, scope, *selection, false); break;
    case kTransposeOctaveDownOperation: editor.TransposeNotes(-12, scope, *selection, false); break;
  }
  // Redraws after whichever operation ran, without asking whether it changed anything.
  mpContentView->Invalidate();
}

TMenuEntry::TEntries TInstrumentPhraseEditorView::ContextMenuEntries() {
  // The closures below copy this pointer, so the view stays alive as long as an entry that could
  // still call it.
  const TPtr<TInstrumentPhraseEditorView> self(this);
  TInstrumentPhrase* phrase = Phrase();
  const TPatternSelection* selection = Selection();
  const bool selected = selection && selection->IsValid();
  TPatternClipboard* clipboard = mpBlockEditor->Clipboard();
  // Enables the two top-level paste entries. An empty block buffer has no lines and leaves them
  // disabled.
  const bool canPaste = clipboard && clipboard->BlockBuffer().LineCount() > 0;
  // Works in two steps: calling run only binds an operation and a scope, and the closure it
  // returns does the work when the entry is chosen. It captures by value because that happens
  // apart from this function's locals.
  const auto run = [self](TBlockOperation operation, TScope scope) {
    return [self, operation, scope] { self->RunBlockOperation(operation, scope); };
  };
  // The scope's operations after a sub-menu's own head entries; the
  // transpositions only where `transpose` allows them.
  const auto operations = [&](TScope scope, TMenuEntry::TEntries head, bool transpose) {
    for (const TOperationRow& row : kOperationRows) {
      // With `transpose` false just the last four rows of the table are disabled; the others stay
      // enabled in either case.
      const bool enabled = transpose || !IsTransposition(row.mOperation);
      TPtr<TMenuEntry> entry =
          OperationEntry(row.mCaption, row.mGroupStart, enabled, run(row.mOperation, scope));
      const bool blockCut = scope == TInstrumentPhraseEditor::kBlockScope &&
                            row.mOperation == kCutOperation;
      ShowKeyOf(*entry, OperationsTopic(scope), blockCut ? u"Copy and Clear" : row.mBinding);
      head.Append(entry);
    }
    // `head` came in by value, so the caller's own list is not extended.
    return head;
  };

  TMenuEntry::TEntries columnHead;
  columnHead.Append(OperationEntry(u"Select", false, true, [self] {
    self->MarkColumn(kWholeRange);
  }));
  // Last() is the entry appended just before, so this call has to follow its Append directly. The
  // same pairing is used for the other entries below.
  ShowKeyOf(*columnHead.Last(), u"Selection", u"Mark Whole Column");
  // Transposing a column makes sense only on notes, so the cursor has to be in a note column when
  // the menu opens.
  const bool inNoteColumn = phrase && !phrase->IsCursorInEffectColumns() && NoteColumnCount() > 0;
  TMenuEntry::TEntries column =
      operations(TInstrumentPhraseEditor::kColumnScope, columnHead, inNoteColumn);
  // The sub-column switches, captioned by what they would do.
  const bool noteColumns = NoteColumnCount() > 0;
  // Pairs a query on the phrase with a toggle on the view, both as member pointers, so that one
  // loop can build the four switches.
  const struct {
    const char16_t* mName;
    bool (TPatternLineContainer::*mIsVisible)() const;
    void (TInstrumentPhraseEditorView::*mToggle)();
    const char16_t* mBinding;
  } switches[] = {
      {u"Volume", &TPatternLineContainer::VolumeColumnIsVisible,
       &TInstrumentPhraseEditorView::ToggleVolumeColumn, u"View/Hide Volume Column"},
      {u"Panning", &TPatternLineContainer::PanningColumnIsVisible,
       &TInstrumentPhraseEditorView::TogglePanningColumn, u"View/Hide Panning Column"},
      {u"Delay", &TPatternLineContainer::DelayColumnIsVisible,
       &TInstrumentPhraseEditorView::ToggleDelayColumn, u"View/Hide Delay Column"},
      {u"Sample FX", &TPatternLineContainer::SampleEffectsColumnIsVisible,
       &TInstrumentPhraseEditorView::ToggleSampleEffectsColumn, u"View/Hide Sample FX Column"},
  };
  // Only the Volume switch opens a group, which sets the switches apart from the transpositions
  // above them.
  bool firstSwitch = true;
  for (const auto& sub : switches) {
    // A visible delay column gives "Hide Delay Column" and a hidden one "View Delay Column".
    // Without note columns the visibility is not asked at all, and the entry reads "View/Hide
    // Delay Column" and is disabled.
    const TString verb = !noteColumns                  ? TString(u"View/Hide ")
                         : (phrase->*sub.mIsVisible)() ? TString(u"Hide ")
                                                       : TString(u"View ");
    // Copied out because `sub` refers into the local array, which is gone once this function
    // returns, while the closure may run later.
    const auto toggle = sub.mToggle;
    column.Append(OperationEntry(verb + sub.mName + u" Column", firstSwitch, noteColumns,
                                 [self, toggle] { (self.Get()->*toggle)(); }));
    ShowKeyOf(*column.Last(), u"Columns", sub.mBinding);
    firstSwitch = false;
  }

  TMenuEntry::TEntries phraseHead;
  phraseHead.Append(OperationEntry(u"Select", false, true, [self] {
    self->MarkPhrase(kWholeRange);
  }));
  ShowKeyOf(*phraseHead.Last(), u"Selection", u"Mark Whole Phrase");

  // The clipboard entries show the second keys of the block operations.
  TMenuEntry::TEntries entries;
  // The top-level Cut and Copy need a marked block, and they run the same block scope operations
  // as the Selection sub-menu.
  entries.Append(OperationEntry(u"Cut", false, selected,
                                run(kCutOperation, TInstrumentPhraseEditor::kBlockScope)));
  ShowKeyOf(*entries.Last(), u"Block Operations", u"Copy and Clear (2nd)");
  entries.Append(OperationEntry(u"Copy", false, selected,
                                run(kCopyOperation, TInstrumentPhraseEditor::kBlockScope)));
  ShowKeyOf(*entries.Last(), u"Block Operations", u"Copy (2nd)");
  entries.Append(OperationEntry(u"Paste", false, canPaste,
                                run(kPasteOperation, TInstrumentPhraseEditor::kBlockScope)));
  ShowKeyOf(*entries.Last(), u"Block Operations", u"Paste (2nd)");
  entries.Append(OperationEntry(
      u"Paste Continuously", false, canPaste,
      run(kPasteContinuouslyOperation, TInstrumentPhraseEditor::kBlockScope)));
  ShowKeyOf(*entries.Last(), u"Block Operations", u"Paste Continuously");
  // Disabled as a whole without a marked block, so its rows need no check of their own and the
  // transpositions are passed as allowed.
  entries.Append(SubMenu(u"Selection", true, selected,
                         operations(TInstrumentPhraseEditor::kBlockScope, {}, true)));
  // Holds Select, the 17 table rows and the four column switches, 22 entries in all. It stays open
  // to use without a selection, as the Phrase sub-menu does.
  entries.Append(SubMenu(u"Column", false, true, column));
  entries.Append(
      SubMenu(u"Phrase", false, true,
              operations(TInstrumentPhraseEditor::kPhraseScope, phraseHead, true)));
  return entries;
}

void TInstrumentPhraseEditorView::ShowContextMenu(int32_t x, int32_t y) {
  // Without a main frame no menu is made, and the entries are not built either.
  if (!MainFrame()) return;
  TPtr<TContextMenu> menu(
      new TContextMenu(this, TString(u"Phrase Editor"), ContextMenuEntries(), TPoint{x, y}, false));
}

bool TInstrumentPhraseEditorView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  // Outside the content area a release counts only while a gesture is under way. The view must
  // also hold the mouse capture, and the repeated click of a double click is passed over, so that
  // it does not open a second menu.
  if (!Phrase() || (mMouseMode == kNoGesture && !IsInContentArea(x, y)) ||
      !HoldsMouseCapture(this) || IsRepeatedClick(flags)) {
    return false;
  }
  ShowContextMenu(x, y);
  return true;
}

}  // namespace velmora
