/*
 * Defines the phrase editor's keyboard actions as table rows and adds them to a set of key
 * bindings. A row joins a topic, a name and a default key to a free function, which fetches the
 * current view when the key event arrives; the handlers here act on the press, except the rename,
 * which waits for the release. The row list is put together once, from two tables here and the
 * rows of PatternEditStepKeyBindings, and both the registration and the lookup by topic and name
 * read it. Registration tests for a "Pattern Editor" category to choose some default keys, so that
 * category has to be added first.
 */
#include "editors/phrase/PhraseEditorKeyBindings.h"

#include <vector>

#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "editors/phrase/InstrumentPhraseEditorPreview.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using TPhraseView = TInstrumentPhraseEditorView;
using TBlockEditor = TInstrumentPhraseEditor;
using TScope = TInstrumentPhraseEditor::TScope;

// Looked up on every run: a view made later takes the keys at once.
TPhraseView* PhraseView() { return TPhraseView::Current(); }

// The member function is a template argument, so an instance is a plain function with the handler
// signature and a table row can hold its address without any captured state. The repeated flag is
// ignored: a repeat of a held key acts like a new press.
template <void (TPhraseView::*Operation)()>
void OnView(bool released, bool /*repeated*/) {
  // The view is tested first because the key can arrive while no phrase editor exists; the event
  // then has no effect.
  if (TPhraseView* view = PhraseView(); view && !released) (view->*Operation)();
}

// The line edits and clears write only in edit mode.
template <void (TPhraseView::*Operation)()>
void InEditMode(bool released, bool /*repeated*/) {
  // Edit mode is asked for at the press, not at registration, so toggling it takes effect on the
  // next key without binding anything again.
  if (TPhraseView* view = PhraseView(); view && !released && view->IsEditMode()) {
    (view->*Operation)();
  }
}

// The same pattern for operations that belong to the view's block editor instead of the view; the
// block editor is reached through the view, so these too do nothing when there is none.
template <void (TBlockEditor::*Operation)()>
void OnBlockEditor(bool released, bool /*repeated*/) {
  if (TPhraseView* view = PhraseView(); view && !released) (view->BlockEditor().*Operation)();
}

// Range and marking function are separate arguments, so four ranges and three marking functions
// give the twelve mark rows without a handler written for any of them. The type of Marking fixes
// the signature a further marking function must have.
template <TPhraseView::TMarkRange Range, void (TPhraseView::*Marking)(TPhraseView::TMarkRange)>
void Mark(bool released, bool /*repeated*/) {
  if (TPhraseView* view = PhraseView(); view && !released) (view->*Marking)(Range);
}

// Operation and scope are fixed at compile time and handed to RunBlockOperation as they are.
// Unlike InEditMode, this makes no test of the edit mode itself.
template <TPhraseView::TBlockOperation Operation, TScope Scope>
void Block(bool released, bool /*repeated*/) {
  if (TPhraseView* view = PhraseView(); view && !released) view->RunBlockOperation(Operation, Scope);
}

// ---- navigation

template <int Lines>
void MoveRows(bool released, bool /*repeated*/) {
  // Passes 0 as the second argument, where the jumps below pass 1 to be clamped; exchanging the
  // two changes what happens at the ends of the phrase.
  if (TPhraseView* view = PhraseView(); view && !released) {
    view->SetCursorLine(view->CursorLine() + Lines, 0);
  }
}

// Direction is only a sign, -1 for up and 1 for down; the distance comes from the preferences at
// the time of the event, so a changed edit step applies to the next press.
template <int Direction>
void MoveByEditStep(bool released, bool /*repeated*/) {
  // The preferences may not exist; the key then does nothing, as it does without a view.
  const TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance();
  if (TPhraseView* view = PhraseView(); view && prefs && !released) {
    view->SetCursorLine(view->CursorLine() + Direction * prefs->mPatternEditStep.Value(), 0);
  }
}

// Clamped to the phrase, never wrapping.
template <int Lines>
void JumpRows(bool released, bool /*repeated*/) {
  if (TPhraseView* view = PhraseView(); view && !released) {
    view->SetCursorLine(view->CursorLine() + Lines, 1);
  }
}

// "Jump to First Row" and "Jump to Row 0" share it: its key is Home's.
void JumpToFirstRow(bool released, bool /*repeated*/) {
  if (TPhraseView* view = PhraseView(); view && !released) view->SetCursorLine(0, 1);
}

// Reads the length at the press, so the key follows a phrase that was lengthened or shortened
// since the last one.
void JumpToLastRow(bool released, bool /*repeated*/) {
  if (TPhraseView* view = PhraseView(); view && !released) {
    // Lines count from 0: in a phrase of 64 lines the last one is 63.
    view->SetCursorLine(view->PhraseLength() - 1, 1);
  }
}

// The named rows 16, 32 and 48 are the quarters of the phrase.
template <int Quarter>
void JumpToQuarter(bool released, bool /*repeated*/) {
  if (TPhraseView* view = PhraseView(); view && !released) {
    view->SetCursorLine(Quarter * (view->PhraseLength() / 4), 1);
  }
}

// ---- the second keys: the first key's handler, found on its own

#define VELMORA_SECOND_KEY(name, first) \
  void name(bool released, bool repeated) { first(released, repeated); }

// The wrapper is a function with an address of its own, so a second row does not share its
// handler's address with the first. Both flags are passed on unchanged, which leaves the tests for
// press, view and edit mode to the first key's handler.
VELMORA_SECOND_KEY(ClearNoteSecondKey, InEditMode<&TPhraseView::ClearCurrentNote>)
VELMORA_SECOND_KEY(InsertLineSecondKey, InEditMode<&TPhraseView::InsertLine>)

// ---- playback, record, phrase

void RenamePhrase(bool released, bool /*repeated*/) {
  // On the key's release, so that the key itself never types into the field.
  TPhraseView* view = PhraseView();
  // The test is the reverse of the other handlers': the press is dropped and the release goes on,
  // provided the view has a phrase to rename.
  if (!view || !released || !view->Phrase()) return;
  TInstrumentPhraseEditorHeaderView& header = view->HeaderView();
  // The name is edited in the header, so with the header hidden the key does nothing instead of
  // starting an edit that cannot be seen.
  if (header.IsShownInTree()) header.BeginPhraseRename();
}

// Short names for the modifier bits, to keep the tables readable. They are combined with a bitwise
// or, and 0 in a row means the key alone.
constexpr int32_t kShift = kKeyModifierShift;
constexpr int32_t kAlt = kKeyModifierAlt;
constexpr int32_t kControl = kKeyModifierControl;
constexpr int32_t kShiftControl = kShift | kControl;
constexpr int32_t kShiftAlt = kShift | kAlt;
constexpr int32_t kBackslashKey = 45;
// Counts from 1 as the key caps do: F(1) is kKeyCodeF1 itself and F(12) is kKeyCodeF1 + 11. This
// relies on the function keys having consecutive codes.
constexpr int32_t F(int number) { return kKeyCodeF1 + number - 1; }

using V = TPhraseView;
// The scopes serve as template arguments below, so they have to stay compile-time constants.
constexpr TScope kBlockScope = TInstrumentPhraseEditor::kBlockScope;
constexpr TScope kColumnScope = TInstrumentPhraseEditor::kColumnScope;
constexpr TScope kPhraseScope = TInstrumentPhraseEditor::kPhraseScope;

// The block, column and phrase operations: one handler each per scope.
template <TScope Scope>
struct TScoped {
  // Each member is the address of a Block instance for this struct's scope, so the tables name an
  // operation as TBlock::kCopy or TWhole::kCopy and the two differ only in scope. Clear and the
  // continuous paste are missing here because only the block topic has rows for them; those rows
  // name Block directly.
  static constexpr auto kNoteUp = &Block<V::kTransposeNoteUpOperation, Scope>;
  static constexpr auto kNoteDown = &Block<V::kTransposeNoteDownOperation, Scope>;
  static constexpr auto kOctaveUp = &Block<V::kTransposeOctaveUpOperation, Scope>;
  static constexpr auto kOctaveDown = &Block<V::kTransposeOctaveDownOperation, Scope>;
  static constexpr auto kCut = &Block<V::kCutOperation, Scope>;
  static constexpr auto kCopy = &Block<V::kCopyOperation, Scope>;
  static constexpr auto kPaste = &Block<V::kPasteOperation, Scope>;
  static constexpr auto kFlip = &Block<V::kFlipOperation, Scope>;
  static constexpr auto kShrink = &Block<V::kShrinkOperation, Scope>;
  static constexpr auto kExpand = &Block<V::kExpandOperation, Scope>;
  static constexpr auto kRandomize = &Block<V::kRandomizeOperation, Scope>;
  static constexpr auto kLinear = &Block<V::kInterpolateLinearOperation, Scope>;
  static constexpr auto kLogarithmic = &Block<V::kInterpolateLogarithmicOperation, Scope>;
  static constexpr auto kExponential = &Block<V::kInterpolateExponentialOperation, Scope>;
  static constexpr auto kHumanize = &Block<V::kHumanizeOperation, Scope>;
  static constexpr auto kQuantize = &Block<V::kQuantizeOperation, Scope>;
  static constexpr auto kQuantizeKeepLengths =
      &Block<V::kQuantizePreservingLengthsOperation, Scope>;
};
using TBlock = TScoped<kBlockScope>;
using TColumn = TScoped<kColumnScope>;
using TWhole = TScoped<kPhraseScope>;

// The TBlock and TWhole members also keep commas out of the macro's arguments: written out as
// Block<Operation, Scope>, the handler would be split at its comma and the macro would see three
// arguments. The column operations have no second keys.
VELMORA_SECOND_KEY(BlockCutSecondKey, TBlock::kCut)
VELMORA_SECOND_KEY(BlockCopySecondKey, TBlock::kCopy)
VELMORA_SECOND_KEY(BlockPasteSecondKey, TBlock::kPaste)
VELMORA_SECOND_KEY(BlockFlipSecondKey, TBlock::kFlip)
VELMORA_SECOND_KEY(BlockShrinkSecondKey, TBlock::kShrink)
VELMORA_SECOND_KEY(BlockExpandSecondKey, TBlock::kExpand)
VELMORA_SECOND_KEY(BlockRandomizeSecondKey, TBlock::kRandomize)
VELMORA_SECOND_KEY(PhraseNoteUpSecondKey, TWhole::kNoteUp)
VELMORA_SECOND_KEY(PhraseNoteDownSecondKey, TWhole::kNoteDown)
VELMORA_SECOND_KEY(PhraseOctaveUpSecondKey, TWhole::kOctaveUp)
VELMORA_SECOND_KEY(PhraseOctaveDownSecondKey, TWhole::kOctaveDown)
VELMORA_SECOND_KEY(PhraseCutSecondKey, TWhole::kCut)
VELMORA_SECOND_KEY(PhraseCopySecondKey, TWhole::kCopy)
VELMORA_SECOND_KEY(PhrasePasteSecondKey, TWhole::kPaste)
VELMORA_SECOND_KEY(PhraseFlipSecondKey, TWhole::kFlip)
VELMORA_SECOND_KEY(PhraseShrinkSecondKey, TWhole::kShrink)
VELMORA_SECOND_KEY(PhraseExpandSecondKey, TWhole::kExpand)
VELMORA_SECOND_KEY(PhraseRandomizeSecondKey, TWhole::kRandomize)

#undef VELMORA_SECOND_KEY

constexpr const char16_t* kNavigation = u"Navigation";
constexpr const char16_t* kInsertDelete = u"Insert/Delete";
constexpr const char16_t* kPlayback = u"Playback";
// Besides labelling the toggle's row, this text is compared with the topics of the edit step rows
// in PhraseEditorRows. It has to stay equal to the topic used there, or the toggle's row is never
// added.
constexpr const char16_t* kRecord = u"Record";
constexpr const char16_t* kColumns = u"Columns";
constexpr const char16_t* kSelection = u"Selection";
// The three operation topics share row names such as "Copy" and "Flip", so a name identifies an
// action only together with its topic.
constexpr const char16_t* kBlockTopic = u"Block Operations";
constexpr const char16_t* kColumnTopic = u"Column Operations";
constexpr const char16_t* kPhraseTopic = u"Phrase Operations";

// Navigation to Playback: the rows before the edit step's.
const TKeyBindingRow kLeadingRows[] = {
    {kNavigation, u"Select Previous Phrase", &OnBlockEditor<&TBlockEditor::SelectPreviousPhrase>,
     kKeyCodeLeft, kControl, true},
    {kNavigation, u"Select Next Phrase", &OnBlockEditor<&TBlockEditor::SelectNextPhrase>,
     kKeyCodeRight, kControl, true},
    {kNavigation, u"Select First Phrase", &OnBlockEditor<&TBlockEditor::SelectFirstPhrase>,
     kKeyCodeNone, 0, false},
    {kNavigation, u"Select Last Phrase", &OnBlockEditor<&TBlockEditor::SelectLastPhrase>,
     kKeyCodeNone, 0, false},
    {kNavigation, u"Move to Previous Column", &OnView<&V::MoveToPreviousColumn>, kKeyCodeLeft, 0,
     true},
    {kNavigation, u"Move to Next Column", &OnView<&V::MoveToNextColumn>, kKeyCodeRight, 0, true},
    {kNavigation, u"Move to Previous Row", &MoveRows<-1>, kKeyCodeUp, 0, true},
    {kNavigation, u"Move to Next Row", &MoveRows<1>, kKeyCodeDown, 0, true},
    {kNavigation, u"Move to Previous Row with EditStep", &MoveByEditStep<-1>, kKeyCodeUp,
     kShiftControl, true},
    {kNavigation, u"Move to Next Row with EditStep", &MoveByEditStep<1>, kKeyCodeDown,
     kShiftControl, true},
    {kNavigation, u"Move to Previous Row with Note", &OnView<&V::MoveToPreviousRowWithNote>,
     kKeyCodePrior, kShiftControl, true},
    {kNavigation, u"Move to Next Row with Note", &OnView<&V::MoveToNextRowWithNote>, kKeyCodeNext,
     kShiftControl, true},
    {kNavigation, u"Jump 16 Rows Up", &JumpRows<-16>, kKeyCodePrior, 0, true},
    {kNavigation, u"Jump 16 Rows Down", &JumpRows<16>, kKeyCodeNext, 0, true},
    {kNavigation, u"Jump to First Row", &JumpToFirstRow, kKeyCodeHome, 0, false},
    {kNavigation, u"Jump to Last Row", &JumpToLastRow, kKeyCodeEnd, 0, false},
    {kNavigation, u"Jump to Row 0", &JumpToFirstRow, F(9), 0, false},
    {kNavigation, u"Jump to Row 16", &JumpToQuarter<1>, F(10), 0, false},
    {kNavigation, u"Jump to Row 32", &JumpToQuarter<2>, F(11), 0, false},
    {kNavigation, u"Jump to Row 48", &JumpToQuarter<3>, F(12), 0, false},
    {kNavigation, u"Jump to Previous Column", &OnView<&V::JumpToPreviousColumn>, kKeyCodeTab,
     kShift, true},
    {kNavigation, u"Jump to Next Column", &OnView<&V::JumpToNextColumn>, kKeyCodeTab, 0, true},

    {kInsertDelete, u"Clear Current Note or Effect", &InEditMode<&V::ClearCurrentNote>,
     kKeyCodeDelete, 0, true},
    {kInsertDelete, u"Clear Current Note or Effect (2nd)", &ClearNoteSecondKey, kKeyCodeNone, 0,
     true},
    {kInsertDelete, u"Clear Whole Note or Effect", &InEditMode<&V::ClearWholeNoteOrEffect>,
     kKeyCodeNone, 0, true},
    {kInsertDelete, u"Clear Whole Row", &InEditMode<&V::ClearWholeRow>, kKeyCodeDelete, kAlt,
     true},
    {kInsertDelete, u"Insert New Row", &InEditMode<&V::InsertLine>, kKeyCodeInsert, 0, true},
    {kInsertDelete, u"Insert New Row (2nd)", &InsertLineSecondKey, kKeyCodeNone, 0, true},
    {kInsertDelete, u"Delete Current Row", &InEditMode<&V::DeleteLine>, kKeyCodeBack, 0, true},
    {kInsertDelete, u"Delete Previous Row", &InEditMode<&V::DeletePreviousLine>, kKeyCodeNone, 0,
     true},
    {kInsertDelete, u"Insert New Row in Column", &InEditMode<&V::InsertLineInColumn>,
     kKeyCodeInsert, kShiftControl, true},
    {kInsertDelete, u"Delete Current Row in Column", &InEditMode<&V::DeleteLineInColumn>,
     kKeyCodeDelete, kShiftControl, true},
    {kInsertDelete, u"Delete Previous Row in Column", &InEditMode<&V::DeletePreviousLineInColumn>,
     kKeyCodeNone, 0, true},
    {kInsertDelete, u"Increase Phrase Length", &OnView<&V::IncreasePhraseLength>, kKeyCodeNone, 0,
     true},
    {kInsertDelete, u"Decrease Phrase Length", &OnView<&V::DecreasePhraseLength>, kKeyCodeNone, 0,
     true},

    {kPlayback, u"Play/Stop Phrase", &OnView<&V::PlayStopPreview>, kKeyCodeReturn, 0, false},
    {kPlayback, u"Play/Stop Phrase from Cursor", &OnView<&V::PlayStopPreviewFromCursor>,
     kKeyCodeReturn, kShift, false},
    {kPlayback, u"Play Phrase", &PlayPhraseHandler, kKeyCodeNone, 0, false},
    {kPlayback, u"Stop Phrase", &StopPhraseHandler, kKeyCodeNone, 0, false},
};

// Record's first row; the quantization rows follow it.
const TKeyBindingRow kToggleEditModeRow = {kRecord, u"Toggle Edit Mode", &ToggleEditModeHandler,
                                           kKeyCodeEscape, 0, false};

// Columns to the end; the Mute, Solo and Rename keys are those without a
// "Pattern Editor" category.
const TKeyBindingRow kTrailingRows[] = {
    {kColumns, u"Decrease Number of Columns", &OnView<&V::DecreaseNumberOfColumns>, kKeyCodeLeft,
     kShiftControl, true},
    {kColumns, u"Increase Number of Columns", &OnView<&V::IncreaseNumberOfColumns>, kKeyCodeRight,
     kShiftControl, true},
    {kColumns, u"View/Hide Instrument Column", &OnView<&V::ToggleInstrumentColumn>,
     LetterKeyCode(u'K'), kShiftControl, false},
    {kColumns, u"View/Hide Volume Column", &OnView<&V::ToggleVolumeColumn>, LetterKeyCode(u'V'),
     kShiftControl, false},
    {kColumns, u"View/Hide Panning Column", &OnView<&V::TogglePanningColumn>, LetterKeyCode(u'P'),
     kShiftControl, false},
    {kColumns, u"View/Hide Delay Column", &OnView<&V::ToggleDelayColumn>, LetterKeyCode(u'D'),
     kShiftControl, false},
    {kColumns, u"View/Hide Sample FX Column", &OnView<&V::ToggleSampleEffectsColumn>,
     LetterKeyCode(u'E'), kShiftControl, false},
    {kColumns, u"Mute/Unmute Selected Column", &OnView<&V::ToggleColumnMute>, kBackslashKey, 0,
     false},
    {kColumns, u"Solo/Unsolo Selected Column", &OnView<&V::ToggleColumnSolo>, kBackslashKey,
     kControl, false},

    {kSelection, u"Begin Selection", &OnView<&V::BeginSelection>, LetterKeyCode(u'B'), kControl,
     false},
    {kSelection, u"End Selection", &OnView<&V::EndSelection>, LetterKeyCode(u'E'), kControl, false},
    {kSelection, u"Flexible Mark Whole Phrase", &Mark<V::kWholeRange, &V::FlexibleMark>,
     kKeyCodeNone, 0, false},
    {kSelection, u"Flexible Mark in Block Loop Range", &Mark<V::kBlockLoopRange, &V::FlexibleMark>,
     LetterKeyCode(u'Q'), kAlt, false},
    {kSelection, u"Flexible Mark Above Current Line", &Mark<V::kAboveRange, &V::FlexibleMark>,
     LetterKeyCode(u'A'), kAlt, false},
    {kSelection, u"Flexible Mark Below Current Line", &Mark<V::kBelowRange, &V::FlexibleMark>,
     LetterKeyCode(u'Z'), kAlt, false},
    {kSelection, u"Mark Whole Column", &Mark<V::kWholeRange, &V::MarkColumn>, kKeyCodeNone, 0,
     false},
    {kSelection, u"Mark Column in Block Loop Range", &Mark<V::kBlockLoopRange, &V::MarkColumn>,
     LetterKeyCode(u'W'), kShiftAlt, false},
    {kSelection, u"Mark Column Above Current Line", &Mark<V::kAboveRange, &V::MarkColumn>,
     LetterKeyCode(u'S'), kShiftAlt, false},
    {kSelection, u"Mark Column Below Current Line", &Mark<V::kBelowRange, &V::MarkColumn>,
     LetterKeyCode(u'X'), kShiftAlt, false},
    {kSelection, u"Mark Whole Phrase", &Mark<V::kWholeRange, &V::MarkPhrase>, LetterKeyCode(u'A'),
     kControl, false},
    {kSelection, u"Mark Phrase in Block Loop Range", &Mark<V::kBlockLoopRange, &V::MarkPhrase>,
     LetterKeyCode(u'W'), kAlt, false},
    {kSelection, u"Mark Phrase Above Current Line", &Mark<V::kAboveRange, &V::MarkPhrase>,
     LetterKeyCode(u'S'), kAlt, false},
    {kSelection, u"Mark Phrase Below Current Line", &Mark<V::kBelowRange, &V::MarkPhrase>,
     LetterKeyCode(u'X'), kAlt, false},

    {kBlockTopic, u"Transpose One Note Up", TBlock::kNoteUp, F(2), kAlt, true},
    {kBlockTopic, u"Transpose One Note Down", TBlock::kNoteDown, F(1), kAlt, true},
    {kBlockTopic, u"Transpose One Octave Up", TBlock::kOctaveUp, F(12), kAlt, false},
    {kBlockTopic, u"Transpose One Octave Down", TBlock::kOctaveDown, F(11), kAlt, false},
    {kBlockTopic, u"Clear", &Block<V::kClearOperation, kBlockScope>, kKeyCodeDelete, kShift, false},
    {kBlockTopic, u"Copy and Clear", TBlock::kCut, F(3), kAlt, false},
    {kBlockTopic, u"Copy and Clear (2nd)", &BlockCutSecondKey, LetterKeyCode(u'X'), kControl,
     false},
    {kBlockTopic, u"Copy", TBlock::kCopy, F(4), kAlt, false},
    {kBlockTopic, u"Copy (2nd)", &BlockCopySecondKey, LetterKeyCode(u'C'), kControl, false},
    {kBlockTopic, u"Paste", TBlock::kPaste, F(5), kAlt, false},
    {kBlockTopic, u"Paste (2nd)", &BlockPasteSecondKey, LetterKeyCode(u'V'), kControl, false},
    {kBlockTopic, u"Paste Continuously", &Block<V::kPasteContinuouslyOperation, kBlockScope>,
     LetterKeyCode(u'P'), kControl, false},
    {kBlockTopic, u"Flip", TBlock::kFlip, F(6), kAlt, false},
    {kBlockTopic, u"Flip (2nd)", &BlockFlipSecondKey, LetterKeyCode(u'F'), kControl, false},
    {kBlockTopic, u"Shrink", TBlock::kShrink, F(8), kAlt, false},
    {kBlockTopic, u"Shrink (2nd)", &BlockShrinkSecondKey, kKeyCodeNone, 0, false},
    {kBlockTopic, u"Expand", TBlock::kExpand, F(9), kAlt, false},
    {kBlockTopic, u"Expand (2nd)", &BlockExpandSecondKey, kKeyCodeNone, 0, false},
    {kBlockTopic, u"Randomize", TBlock::kRandomize, F(7), kAlt, false},
    {kBlockTopic, u"Randomize (2nd)", &BlockRandomizeSecondKey, kKeyCodeNone, 0, false},
    {kBlockTopic, u"Interpolate Linear", TBlock::kLinear, LetterKeyCode(u'I'), kControl, false},
    {kBlockTopic, u"Interpolate Logarithmic", TBlock::kLogarithmic, LetterKeyCode(u'L'), kControl,
     false},
    {kBlockTopic, u"Interpolate Exponential", TBlock::kExponential, kKeyCodeNone, 0, false},
    {kBlockTopic, u"Humanize", TBlock::kHumanize, LetterKeyCode(u'H'), kControl, false},
    {kBlockTopic, u"Quantize Notes", TBlock::kQuantize, LetterKeyCode(u'Q'), kControl, false},
    {kBlockTopic, u"Quantize Notes (Preserve Lengths)", TBlock::kQuantizeKeepLengths, kKeyCodeNone,
     0, false},

    {kColumnTopic, u"Transpose One Note Up", TColumn::kNoteUp, F(2), kShiftControl, true},
    {kColumnTopic, u"Transpose One Note Down", TColumn::kNoteDown, F(1), kShiftControl, true},
    {kColumnTopic, u"Transpose One Octave Up", TColumn::kOctaveUp, F(12), kShiftControl, false},
    {kColumnTopic, u"Transpose One Octave Down", TColumn::kOctaveDown, F(11), kShiftControl, false},
    {kColumnTopic, u"Clear and Copy", TColumn::kCut, F(3), kShiftControl, false},
    {kColumnTopic, u"Copy", TColumn::kCopy, F(4), kShiftControl, false},
    {kColumnTopic, u"Paste", TColumn::kPaste, F(5), kShiftControl, false},
    {kColumnTopic, u"Flip", TColumn::kFlip, F(6), kShiftControl, false},
    {kColumnTopic, u"Shrink", TColumn::kShrink, F(8), kShiftControl, false},
    {kColumnTopic, u"Expand", TColumn::kExpand, F(9), kShiftControl, false},
    {kColumnTopic, u"Randomize", TColumn::kRandomize, F(7), kShiftControl, false},
    {kColumnTopic, u"Interpolate Linear", TColumn::kLinear, LetterKeyCode(u'I'), kShiftControl,
     false},
    {kColumnTopic, u"Interpolate Logarithmic", TColumn::kLogarithmic, LetterKeyCode(u'L'),
     kShiftControl, false},
    {kColumnTopic, u"Interpolate Exponential", TColumn::kExponential, kKeyCodeNone, 0, false},
    {kColumnTopic, u"Humanize", TColumn::kHumanize, LetterKeyCode(u'H'), kShiftControl, false},
    {kColumnTopic, u"Quantize Notes", TColumn::kQuantize, LetterKeyCode(u'Q'), kShiftControl,
     false},
    {kColumnTopic, u"Quantize Notes (Preserve Lengths)", TColumn::kQuantizeKeepLengths,
     kKeyCodeNone, 0, false},

    {kPhraseTopic, u"Rename Phrase", &RenamePhrase, LetterKeyCode(u'R'), kControl, false},
    {kPhraseTopic, u"Transpose One Note Up", TWhole::kNoteUp, F(2), kControl, true},
    {kPhraseTopic, u"Transpose One Note Up (2nd)", &PhraseNoteUpSecondKey, F(2), kShift, true},
    {kPhraseTopic, u"Transpose One Note Down", TWhole::kNoteDown, F(1), kControl, true},
    {kPhraseTopic, u"Transpose One Note Down (2nd)", &PhraseNoteDownSecondKey, F(1), kShift, true},
    {kPhraseTopic, u"Transpose One Octave Up", TWhole::kOctaveUp, F(12), kControl, false},
    {kPhraseTopic, u"Transpose One Octave Up (2nd)", &PhraseOctaveUpSecondKey, F(12), kShift,
     false},
    {kPhraseTopic, u"Transpose One Octave Down", TWhole::kOctaveDown, F(11), kControl, false},
    {kPhraseTopic, u"Transpose One Octave Down (2nd)", &PhraseOctaveDownSecondKey, F(11), kShift,
     false},
    {kPhraseTopic, u"Clear and Copy", TWhole::kCut, F(3), kControl, false},
    {kPhraseTopic, u"Clear and Copy (2nd)", &PhraseCutSecondKey, F(3), kShift, false},
    {kPhraseTopic, u"Copy", TWhole::kCopy, F(4), kControl, false},
    {kPhraseTopic, u"Copy (2nd)", &PhraseCopySecondKey, F(4), kShift, false},
    {kPhraseTopic, u"Paste", TWhole::kPaste, F(5), kControl, false},
    {kPhraseTopic, u"Paste (2nd)", &PhrasePasteSecondKey, F(5), kShift, false},
    {kPhraseTopic, u"Flip", TWhole::kFlip, F(6), kControl, false},
    {kPhraseTopic, u"Flip (2nd)", &PhraseFlipSecondKey, F(6), kShift, false},
    {kPhraseTopic, u"Shrink", TWhole::kShrink, F(8), kControl, false},
    {kPhraseTopic, u"Shrink (2nd)", &PhraseShrinkSecondKey, F(8), kShift, false},
    {kPhraseTopic, u"Expand", TWhole::kExpand, F(9), kControl, false},
    {kPhraseTopic, u"Expand (2nd)", &PhraseExpandSecondKey, F(9), kShift, false},
    {kPhraseTopic, u"Randomize", TWhole::kRandomize, F(7), kControl, false},
    {kPhraseTopic, u"Randomize (2nd)", &PhraseRandomizeSecondKey, F(7), kShift, false},
    {kPhraseTopic, u"Interpolate Linear", TWhole::kLinear, kKeyCodeNone, 0, false},
    {kPhraseTopic, u"Interpolate Logarithmic", TWhole::kLogarithmic, kKeyCodeNone, 0, false},
    {kPhraseTopic, u"Interpolate Exponential", TWhole::kExponential, kKeyCodeNone, 0, false},
    {kPhraseTopic, u"Humanize", TWhole::kHumanize, kKeyCodeNone, 0, false},
    {kPhraseTopic, u"Quantize Notes", TWhole::kQuantize, kKeyCodeNone, 0, false},
    {kPhraseTopic, u"Quantize Notes (Preserve Lengths)", TWhole::kQuantizeKeepLengths, kKeyCodeNone,
     0, false},
};

// The sum of 39 leading rows, the one toggle row, 35 edit step and quantization rows and 95
// trailing rows. Adding or removing a row in either table means changing this number too, or the
// static_assert in RegisterPhraseEditorKeyBindings stops the build.
constexpr size_t kPhraseEditorRowCount = 170;

// Every row in registration order; the edit step's and quantization's
// rows are the preferences' own.
const std::vector<TKeyBindingRow>& PhraseEditorRows() {
  // Built on the first call and kept for the rest of the run, so references to its rows stay good.
  // Being local, it is also not built during static initialization, when the preferences' rows
  // might not be ready.
  static const std::vector<TKeyBindingRow> rows = [] {
    int stepRowCount = 0;
    const TKeyBindingRow* stepRows = PatternEditStepKeyBindings(stepRowCount);
    // Copies the rows, so the vector does not depend on the tables afterwards; the copied text
    // pointers still refer to the original strings.
    std::vector<TKeyBindingRow> all(std::begin(kLeadingRows), std::end(kLeadingRows));
    // Appends the edit step rows in their given order and slips the toggle in before the first one
    // of the Record topic. Topics are compared as TString, by text, since equal literals from
    // different source files need not have the same address.
    for (int i = 0; i < stepRowCount; ++i) {
      // The record rows start with the edit mode's toggle.
      if (TString(stepRows[i].mTopic) == kRecord && TString(all.back().mTopic) != kRecord) {
        // The last leading row belongs to Playback, so the first Record row meets a different
        // topic at the back and the toggle goes in. From then on the back is a Record row and the
        // test fails, so one unbroken run of Record rows gets one toggle; a second run after
        // another topic would get another.
        all.push_back(kToggleEditModeRow);
      }
      // Runs for the Record row that brought in the toggle as well, which puts the toggle directly
      // ahead of it.
      all.push_back(stepRows[i]);
    }
    // Comes after the loop because the order of this vector is the order of registration.
    all.insert(all.end(), std::begin(kTrailingRows), std::end(kTrailingRows));
    return all;
  }();
  return rows;
}

}  // namespace

// Plays the phrase shown in the editor, so without a view or a phrase there is nothing to start.
// PlayPhrase then finds the same phrase in the view and starts the view's own preview.
void PlayPhraseHandler(bool released, bool /*repeated*/) {
  const TPhraseView* view = PhraseView();
  if (const TInstrumentPhrase* phrase = view ? view->Phrase() : nullptr; phrase && !released) {
    PlayPhrase(*phrase);
  }
}

// Takes one of two paths. The phrase the editor shows, recognised by its address and not by its
// contents, is started through the view; another one is started by a posted request, once a
// trigger for it is found. If none is found, nothing is played.
void PlayPhrase(const TInstrumentPhrase& phrase) {
  if (TPhraseView* view = PhraseView(); view && view->Phrase() == &phrase) {
    view->StartPreview();
    return;
  }
  TPhrasePreviewTrigger trigger;
  // Fills the trigger on success, so it is used only inside this branch.
  if (FindPreviewTriggerOfPhrase(&phrase, trigger)) {
    PostPhrasePreviewStart(trigger, InstancePhrasePreviewState());
  }
}

// Stops through the editor, through a posted request, or both. With a phrase in the editor and no
// pending starts only the view is asked; with two pending starts the request is posted as well;
// with no editor phrase it is posted whatever the count.
void StopPhraseHandler(bool released, bool /*repeated*/) {
  if (released) return;
  TPhraseView* view = PhraseView();
  // A view without a phrase counts as no editor, so the stop is then posted instead.
  const bool editorStops = view && view->Phrase();
  if (editorStops) view->StopPreview();
  // Stops the preview also with no editor to ask, and cancels the starts
  // no editor showed.
  TInstrumentPhrasePreviewState* instance = InstancePhrasePreviewState();
  // The count is read after StopPreview, and the instance is tested first because there may be
  // none. The value is atomic, so it can be read here while another thread changes it.
  if (!editorStops || (instance && instance->mPendingStarts.load(std::memory_order_acquire) > 0)) {
    PostPhrasePreviewStop(instance);
  }
}

// Flips the edit mode in the song's global data, which is why it works with no phrase editor open.
// A view without a song does not fall back to the current song; the key then does nothing.
void ToggleEditModeHandler(bool released, bool /*repeated*/) {
  TPhraseView* view = PhraseView();
  // The editor's song is the instance's; without an editor the current one.
  TVelmoraSong* song = view ? view->Song() : CurrentSong();
  TGlobalSongData* data = song ? song->GlobalSongData() : nullptr;
  // The release has to be dropped here: acting on both events would switch the mode on the press
  // and back again on the release.
  if (released || !data) return;
  TObservableBaseType<bool>& editMode = data->EditModeObservable();
  editMode = !editMode.Value();
  // Has to follow the assignment, because it reads the new value: switching on moves the focus to
  // the editor, switching off leaves the focus where it is.
  FocusPhraseEditorInEditMode();
}

// Gives the editor the keyboard only while edit mode is on and the view is shown, so it can be
// called after any change without testing first.
void FocusPhraseEditorInEditMode() {
  TPhraseView* view = PhraseView();
  TVelmoraSong* song = view ? view->Song() : nullptr;
  // Without a view the song is null, so the test ends before the view is used.
  if (song && song->GlobalSongData()->EditModeObservable().Value() && view->IsShownInTree()) {
    GrabKeyboardFocus(view);
  }
}

// Finds a handler by the text of its topic and name, regardless of the key bound to it. A name
// with "(2nd)" leads to the second key's wrapper, the first match wins, and an unknown pair gives
// nullptr, which the caller has to expect.
TKeyBindingHandler::TFunction PhraseEditorKeyHandler(const TString& topic, const TString& name) {
  for (const TKeyBindingRow& row : PhraseEditorRows()) {
    if (topic == row.mTopic && name == row.mName) return row.mHandler;
  }
  return nullptr;
}

// Adds the category and then all rows in list order. The test for "Pattern Editor" is made once,
// up front, so a category of that name added later no longer changes the keys chosen here.
void RegisterPhraseEditorKeyBindings(TKeyboardBindings& bindings) {
  const TString category(u"Phrase Editor");
  // A "Pattern Editor" category takes the keys these rows would have.
  const bool patternEditor = bindings.CategoryNames().Contains(TString(u"Pattern Editor"));
  // Comes before the rows because they are added under this category, whose scope is that of the
  // phrase view.
  bindings.AddCategory(category, KeyBindingScopeOf<TPhraseView>());
  const std::vector<TKeyBindingRow>& rows = PhraseEditorRows();
  // Checked at compile time, so the 35 is written by hand: it stands for the rows
  // PatternEditStepKeyBindings supplies, whose count is known only at run time, and the 1 for the
  // toggle's row. A change in the number of those rows has to be carried over here.
  static_assert(std::size(kLeadingRows) + 1 + std::size(kTrailingRows) + 35 ==
                kPhraseEditorRowCount);
  for (const TKeyBindingRow& row : rows) {
    // Works on copies, because the rows are shared and constant; the defaults in the list stay as
    // they are for a later registration with other bindings.
    int32_t code = row.mKeyCode;
    int32_t modifiers = row.mModifiers;
    if (patternEditor) {
      const TString name(row.mName);
      // These rows are matched by name alone, so renaming one in the table means renaming it here
      // too. Mute moves from the bare key to the same key with Shift and Control.
      if (name == u"Mute/Unmute Selected Column") {
        modifiers = kShiftControl;
      } else if (name == u"Solo/Unsolo Selected Column" || name == u"Rename Phrase") {
        // Solo and the rename lose their default key but not their row: the action is still
        // registered, under the same topic and name.
        code = kKeyCodeNone;
        modifiers = 0;
      }
    }
    // Rows with kKeyCodeNone are added like the others. The last argument passes on whether the
    // key repeats while held, which is on for steps such as moving a row and off for toggles,
    // where a repeat would switch back and forth.
    bindings.AddBindingVA(category, TString(row.mTopic), TString(row.mName), row.mHandler,
                          TKeyboardKey(code, modifiers), row.mAutoRepeat);
  }
}

}  // namespace velmora
