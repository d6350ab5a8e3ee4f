/*
 * Supplies the commands behind the sample editor's keyboard shortcuts and the table that binds
 * them. Each handler receives a released and a repeated flag, does nothing on release, looks up
 * the current editor and passes the work to its waveform view, processor or dialogs, or to the
 * sample, instrument or preferences directly. Much of the table is filled by template
 * instantiations that share one body. The table is read in two ways: registration walks it in
 * order to create the bindings, and SampleEditorKeyHandler indexes it by command, so its row order
 * must equal the order of TSampleEditorCommand.
 */
#include "editors/sample/SampleEditorKeyBindings.h"

#include "editors/sample/CreateOrAdjustSampleTypeDialog.h"
#include "editors/sample/SampleEditorDialogs.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleProcessor.h"
#include "editors/sample/SampleRecordDialog.h"
#include "editors/sample/SampleSliceMarkerView.h"
#include "editors/sample/SampleWaveView.h"
#include "files/FileHandler.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/views/Dialog.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using TWave = TSampleWaveView;

// Null while there is no editor instance, so a handler has to test the result before it uses it.
TSampleEditorView* Editor() { return TSampleEditorView::Instance(); }

// A non-null sample also proves that Editor() is non-null. Handlers such as Trim and MixPaste rely
// on this when they dereference Editor() without a second test.
TSample* EditedSample() {
  TSampleEditorView* editor = Editor();
  return editor ? editor->SelectedSample() : nullptr;
}

// Accepts null and answers false for it, so callers can pass EditedSample() straight in. An alias,
// which is a slice of another sample, has data but still counts as not editable.
bool IsEditable(const TSample* sample) { return sample && sample->HasSampleData() && !sample->IsAlias(); }

// ---- the waveform view's operations, on the key press only

template <void (TWave::*Operation)()>
void OnWave(bool released, bool /*repeated*/) {
  // The operation is a template argument rather than a parameter, so each instantiation is an
  // ordinary function with the handler's signature and its address can stand in a table row.
  if (TSampleEditorView* editor = Editor(); editor && !released) {
    (editor->WaveView().*Operation)();
  }
}

// Unlike OnWave, this passes the repeated flag on, so the waveform view can tell a held key from a
// fresh press.
template <TWave::TCursorMove Move>
void MoveCursor(bool released, bool repeated) {
  if (TSampleEditorView* editor = Editor(); editor && !released) {
    editor->WaveView().MoveCursor(Move, repeated);
  }
}

// Takes the same move values as MoveCursor and differs in the view method it calls. The table uses
// it for left and right, without a default key.
template <TWave::TCursorMove Move>
void MoveCursorBigStep(bool released, bool repeated) {
  if (TSampleEditorView* editor = Editor(); editor && !released) {
    editor->WaveView().MoveCursorBigStep(Move, repeated);
  }
}

// The waveform view sees Shift held and extends the selection.
void MoveToVisibleStartAndSelect(bool released, bool repeated) {
  // Runs the same move as the plain visible start command. The two rows differ in their modifiers,
  // Control against Shift with Control.
  MoveCursor<TWave::kMoveVisibleStart>(released, repeated);
}

// The counterpart for the right edge, again the same MoveCursor instantiation as the row without
// Shift.
void MoveToVisibleEndAndSelect(bool released, bool repeated) {
  MoveCursor<TWave::kMoveVisibleEnd>(released, repeated);
}

// In picks the direction at compile time, so the Zoom In and Zoom Out rows share the choice
// between the two zoom styles below.
template <bool In>
void Zoom(bool released, bool /*repeated*/) {
  TSampleEditorView* editor = Editor();
  if (!editor || released) {
    return;
  }
  TWave& wave = editor->WaveView();
  // With a selection the zoom works at the cursor. Without one the view is halved for zooming in
  // or doubled for zooming out.
  if (wave.HasSelection()) {
    In ? wave.ZoomInAtCursor() : wave.ZoomOutAtCursor();
  } else {
    In ? wave.ZoomInHalf() : wave.ZoomOutDouble();
  }
}

// Step is -1 for the previous sample and 1 for the next. The selection stops at both ends of the
// list and does not wrap around.
template <int Step>
void SelectNeighbourSample(bool released, bool /*repeated*/) {
  TSampleEditorView* editor = Editor();
  TVelmoraSong* song = editor ? editor->Song() : nullptr;
  // The cast gives null for a null instrument as well as for one of another type, so the single
  // test below covers a missing editor, song and instrument.
  auto* instrument = song ? dynamic_cast<TVelmoraInstrument*>(song->SelectedInstrument()) : nullptr;
  if (!instrument || released) {
    return;
  }
  const int index = instrument->SelectedSampleIndex();
  // With 3 samples and index 2, a step of 1 fails because 2 < 2 is false. At index 0 a step of -1
  // fails because 0 > 0 is false. An instrument without samples passes neither test.
  if ((Step < 0 && index > 0) || (Step > 0 && index < instrument->SampleGenerator().SampleCount() - 1)) {
    instrument->SetSelectedSampleIndex(index + Step);
  }
}

// Has its own handler because SelectAll takes a channel argument, which the OnWave template cannot
// pass.
void SelectAll(bool released, bool /*repeated*/) {
  if (TSampleEditorView* editor = Editor(); editor && !released) {
    editor->WaveView().SelectAll(TAudioTypes::kChannelLeftAndRight);
  }
}

// Goes through the marker list, so it selects markers and leaves the sample range to SelectAll.
void SelectAllSliceMarkers(bool released, bool /*repeated*/) {
  if (TSampleEditorView* editor = Editor(); editor && !released) {
    editor->WaveView().SliceMarkerViews().SelectAll();
  }
}

// ---- preferences

template <TObservableBaseType<bool> TSampleEditorPrefs::*Flag>
void TogglePreference(bool released, bool /*repeated*/) {
  // Flag is a pointer to a member, so one body serves the snapping, draw tool and undo rows. The
  // preferences exist apart from the editor, so no editor is needed here.
  TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  if (prefs && !released) {
    (prefs->*Flag) = !(prefs->*Flag).Value();
  }
}

// Mode counts from 0 while the command names and digit keys count from 1: "Set Snap Mode3" is
// bound to Control with digit 3 and passes 2.
template <int Mode>
void SetSnapMode(bool released, bool /*repeated*/) {
  TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  if (prefs && !released) {
    // Choosing a mode also switches snapping on, so the choice takes effect even if snapping was
    // off before.
    prefs->mSnappingEnabled = true;
    prefs->mSnapMode.SetEnumValue(TSampleEditorPrefs::TSampleSnapMode(Mode));
  }
}

// ---- playback

void PlaySample(bool released, bool repeated) { OnWave<&TWave::PlaySample>(released, repeated); }

// ---- edits

template <TSampleOperation Operation>
void Process(bool released, bool /*repeated*/) {
  // The sample is not examined here, so an operation reaches the processor whatever is selected.
  // Operations that need a precondition or a dialog first have handlers of their own below.
  if (TSampleEditorView* editor = Editor(); editor && !released) {
    editor->Processor().Process(Operation);
  }
}

// The song's selected sample emptied; a slice empties the sliced source.
// The instrument editor stays on its tab.
void ClearSample(bool released, bool /*repeated*/) {
  // On release the sample becomes null, and the generator and instrument follow, so one test
  // further down ends every case that has nothing to clear.
  TSample* sample = released ? nullptr : EditedSample();
  TInstrumentSampleGenerator* generator = sample ? sample->SampleGenerator() : nullptr;
  TVelmoraInstrument* instrument = sample ? sample->Instrument() : nullptr;
  if (!generator || !instrument) {
    return;
  }
  // A load still in progress is aborted before the sample is replaced, so that clearing does not
  // run alongside it.
  if (TFileHandler* handler = TFileHandler::Instance(); handler && handler->IsLoadingSample()) {
    handler->AbortSampleLoading();
  }
  // The tab is read before the replacement and written back at the end, because replacing a sample
  // may switch it.
  const TVelmoraInstrument::TActiveGenerator tab = instrument->ActiveGeneratorTab().EnumValue();
  const TPtr<TSample> empty(new TSample());
  // For a slice the replacement goes to index 0, where the sliced source sits, and the selection
  // is not set again. Otherwise the selected slot is emptied.
  if (sample->IsAlias()) {
    generator->ReplaceSample(empty.Get(), 0);
  } else {
    // The index is remembered first, so the emptied slot can be selected again whatever the
    // replacement does to the selection. From the replacement on, the old sample pointer is no
    // longer used.
    const int index = generator->SelectedSampleIndex();
    generator->ReplaceSample(empty.Get(), index);
    generator->SetSelectedSampleIndex(index);
  }
  instrument->ActiveGeneratorTab().SetEnumValue(tab);
}

// Selected slice markers go first; else a selected range.
void Delete(bool released, bool /*repeated*/) {
  // A null editor stands for both a key release and a missing editor, so a single test covers
  // them.
  TSampleEditorView* editor = released ? nullptr : Editor();
  if (!editor) {
    return;
  }
  TSampleSliceMarkerViewList& markers = editor->WaveView().SliceMarkerViews();
  // Only one of the two is deleted per key press: with markers and a range both selected, the
  // range stays until a second press. With neither selected nothing happens.
  if (markers.HasSelectedMarkers()) {
    markers.DeleteSelectedMarkers();
  } else if (editor->WaveView().HasRangeSelection()) {
    editor->Processor().Process(kSampleDeleteSelection);
  }
}

// Needs no IsEditable test for its own work: it checks that there is a range and leaves the rest
// to the processor.
void Trim(bool released, bool /*repeated*/) {
  const TSample* sample = released ? nullptr : EditedSample();
  // A collapsed range, say from 500 to 500, is only a cursor position and leaves nothing to trim
  // to, so it is ignored.
  if (sample && sample->SelectionRange().mMin < sample->SelectionRange().mMax) {
    Editor()->Processor().Process(kSampleTrim);
  }
}

void MixPaste(bool released, bool /*repeated*/) {
  TSample* sample = released ? nullptr : EditedSample();
  // The Instance() test keeps a second press from opening another dialog on top of the first. An
  // empty clipboard opens none, as there would be nothing to mix.
  if (IsEditable(sample) && SampleClipboardHasContent() && !TMixPasteDialog::Instance()) {
    new TMixPasteDialog(Editor());
  }
}

void InsertSilence(bool released, bool /*repeated*/) {
  TSample* sample = released ? nullptr : EditedSample();
  if (!IsEditable(sample)) {
    return;
  }
  // A selected range already gives the length, so silence goes in at once. With only a cursor the
  // length is unknown and the dialog is opened, unless it is already up.
  if (sample->SelectionRange().mMax > sample->SelectionRange().mMin) {
    Editor()->Processor().Process(kSampleInsertSilence);
  } else if (!TInsertSilenceDialog::Instance()) {
    new TInsertSilenceDialog(Editor());
  }
}

// Unlike the other dialog handlers this one works without a sample or with an empty one, since it
// can also create a sample. A slice is refused.
void CreateOrAdjustType(bool released, bool /*repeated*/) {
  TSampleEditorView* editor = released ? nullptr : Editor();
  const TSample* sample = editor ? editor->SelectedSample() : nullptr;
  if (!editor || (sample && sample->IsAlias()) || TCreateOrAdjustSampleTypeDialog::Instance()) {
    return;
  }
  // The first argument chooses the dialog's mode: true adjusts existing data, false creates a new
  // sample. The editor menu picks its caption by the same distinction.
  new TCreateOrAdjustSampleTypeDialog(sample && sample->HasSampleData(), editor);
}

// Opens a dialog instead of processing directly, so the row needs this handler rather than
// Process.
void AdjustVolume(bool released, bool /*repeated*/) {
  TSample* sample = released ? nullptr : EditedSample();
  if (IsEditable(sample) && !TAdjustVolumeDialog::Instance()) {
    new TAdjustVolumeDialog(Editor());
  }
}

// ---- slices

void ToggleSliceTool(bool released, bool /*repeated*/) {
  const TSample* sample = released ? nullptr : EditedSample();
  // Sample data is not required, but a slice is refused, because markers belong to the sliced
  // source.
  if (sample && !sample->IsAlias()) {
    TObservableBaseType<bool>& tool = Editor()->SliceToolEnabled();
    // Bound by reference so that the assignment changes the editor's own flag and not a copy.
    tool = !tool.Value();
  }
}

void ToggleSingleSliceTrigger(bool released, bool /*repeated*/) {
  TSample* sample = released ? nullptr : EditedSample();
  // The flag concerns how slices are triggered, so a sample without slices is left alone.
  if (sample && sample->IsSliced()) {
    sample->SingleSliceTriggerEnabled() = !sample->SingleSliceTriggerEnabled().Value();
  }
}

void DetectBeats(bool released, bool /*repeated*/) {
  if (TSampleEditorView* editor = Editor(); editor && !released) {
    editor->WaveView().SliceMarkerViews().DetectBeats();
  }
}

// The marker goes to the cursor's position, which the waveform view knows, so no position is
// passed.
void AddSliceMarker(bool released, bool /*repeated*/) {
  const TSample* sample = released ? nullptr : EditedSample();
  if (sample && !sample->IsAlias()) {
    Editor()->WaveView().AddSliceMarkerAtCursor();
  }
}

// Deletes markers and nothing else. The Delete command shares this step but falls back to the
// selected range when no marker is selected.
void DeleteSliceMarker(bool released, bool /*repeated*/) {
  if (TSampleEditorView* editor = Editor(); editor && !released) {
    editor->WaveView().SliceMarkerViews().DeleteSelectedMarkers();
  }
}

void DeleteAllSliceMarkers(bool released, bool /*repeated*/) {
  // Works on the sample's own marker list rather than on the views, so the markers need not be
  // selected first.
  if (TSample* sample = released ? nullptr : EditedSample()) {
    sample->SliceMarkers().DeleteAllMarkers(true);
  }
}

void DestructivelyRenderSlices(bool released, bool /*repeated*/) {
  TSampleEditorView* editor = released ? nullptr : Editor();
  TVelmoraSong* song = editor ? editor->Song() : nullptr;
  auto* instrument = song ? dynamic_cast<TVelmoraInstrument*>(song->SelectedInstrument()) : nullptr;
  // Asks the generator and not the selected sample, so the command also works while one of the
  // slices is selected.
  if (instrument && instrument->SampleGenerator().IsSliced()) {
    instrument->SampleGenerator().RenderSlicedInstrument();
  }
}

// The counterpart of OnWave for methods of the editor itself, used for loading, saving and
// rendering slices to a phrase.
template <void (TSampleEditorView::*Operation)()>
void OnEditor(bool released, bool /*repeated*/) {
  if (TSampleEditorView* editor = Editor(); editor && !released) {
    (editor->*Operation)();
  }
}

// ---- the recorder

// Opens the recorder, or closes the one that is open; never where the
// host's driver gives no input of our own.
void OpenSampleRecordDialog(bool released, bool /*repeated*/) {
  if (released || !IsSampleRecordingAvailable()) {
    return;
  }
  // Closing is tried before the editor and song are looked up, so an open recorder can be closed
  // even when neither is available. An instance without a window handle does not count as open.
  if (TSampleRecordDialog* open = TSampleRecordDialog::Instance(); open && open->HasHandle()) {
    open->RequestClose();
    return;
  }
  TSampleEditorView* editor = Editor();
  TVelmoraSong* song = editor ? editor->Song() : nullptr;
  // The dialog is built around the song's record manager, so without one there is nothing to open.
  if (!song || !song->RecordManager()) {
    return;
  }
  new TSampleRecordDialog(song->RecordManager(), editor ? DialogParentOfView(editor) : DefaultDialogParent());
}

// The modifier flags as plain int32_t values, so a row can combine them with | and store the
// result in its modifier field.
constexpr int32_t kShift = kKeyModifierShift;
constexpr int32_t kControl = kKeyModifierControl;
constexpr int32_t kAlt = kKeyModifierAlt;
constexpr int32_t kNone = kKeyCodeNone;
constexpr int32_t kF10 = 81;
constexpr int32_t kF11 = 82;

// Columns are topic, name, handler, key code, modifiers and auto-repeat; kNone leaves a command
// without a default key. A row's position is its command's number: row 14 is "Zoom In", which
// equals kSampleZoomIn. A new command therefore needs its row and its enum value at the same
// place. Two rows may share a handler, as the "2nd" rows do to give one command a second key.
const TKeyBindingRow kSampleEditorKeys[] = {
    {u"View", u"Open Sample Record Dialog...", &OpenSampleRecordDialog, LetterKeyCode(u'R'), kShift | kAlt, false},
    {u"Playback", u"Play Selected Sample", &PlaySample, kNone, 0, false},
    {u"Navigation", u"Move Cursor Left", &MoveCursor<TWave::kMoveLeft>, kKeyCodeLeft, 0, true},
    {u"Navigation", u"Move Cursor Right", &MoveCursor<TWave::kMoveRight>, kKeyCodeRight, 0, true},
    {u"Navigation", u"Move Cursor Up", &MoveCursor<TWave::kMoveUp>, kKeyCodeUp, 0, true},
    {u"Navigation", u"Move Cursor Down", &MoveCursor<TWave::kMoveDown>, kKeyCodeDown, 0, true},
    {u"Navigation", u"Move Cursor Left Big Step", &MoveCursorBigStep<TWave::kMoveLeft>, kNone, 0, true},
    {u"Navigation", u"Move Cursor Right Big Step", &MoveCursorBigStep<TWave::kMoveRight>, kNone, 0, true},
    {u"Navigation", u"Move Cursor to Visible Start", &MoveCursor<TWave::kMoveVisibleStart>, kKeyCodeLeft,
     kControl, false},
    {u"Navigation", u"Move Cursor to Sample Start", &MoveCursor<TWave::kMoveSampleStart>, kKeyCodeHome, 0,
     false},
    {u"Navigation", u"Move Cursor to Visible End", &MoveCursor<TWave::kMoveVisibleEnd>, kKeyCodeRight, kControl,
     false},
    {u"Navigation", u"Move Cursor to Sample End", &MoveCursor<TWave::kMoveSampleEnd>, kKeyCodeEnd, 0, false},
    {u"Navigation", u"Move Cursor to Visible Start and Select", &MoveToVisibleStartAndSelect, kKeyCodeLeft,
     kShift | kControl, false},
    {u"Navigation", u"Move Cursor to Visible End and Select", &MoveToVisibleEndAndSelect, kKeyCodeRight,
     kShift | kControl, false},
    {u"Navigation", u"Zoom In", &Zoom<true>, kKeyCodeUp, kControl, true},
    {u"Navigation", u"Zoom Out", &Zoom<false>, kKeyCodeDown, kControl, true},
    {u"Navigation", u"Zoom In Vertical", &OnWave<&TWave::ZoomInVertical>, kKeyCodeNext, 0, true},
    {u"Navigation", u"Zoom Out Vertical", &OnWave<&TWave::ZoomOutVertical>, kKeyCodePrior, 0, true},
    {u"Navigation", u"Zoom Selection", &OnWave<&TWave::ZoomSelection>, LetterKeyCode(u'S'), kAlt | kControl, true},
    {u"Navigation", u"Zoom Out Full", &OnWave<&TWave::ZoomOutFull>, LetterKeyCode(u'A'), kAlt | kControl, true},
    {u"Navigation", u"Select Previous Sample", &SelectNeighbourSample<-1>, kNone, 0, true},
    {u"Navigation", u"Select Next Sample", &SelectNeighbourSample<1>, kNone, 0, true},
    {u"Selection", u"Select All", &SelectAll, LetterKeyCode(u'A'), kControl, false},
    {u"Selection", u"Unselect All", &OnWave<&TWave::UnselectAll>, kNone, 0, false},
    {u"Selection", u"Select Loop", &OnWave<&TWave::SelectLoop>, LetterKeyCode(u'L'), kControl, false},
    {u"Selection", u"Select Current Slice", &OnWave<&TWave::SelectCurrentSlice>, kNone, 0, false},
    {u"Selection", u"Begin Selection", &OnWave<&TWave::BeginSelection>, LetterKeyCode(u'B'), kControl, false},
    {u"Selection", u"End Selection", &OnWave<&TWave::EndSelection>, LetterKeyCode(u'E'), kControl, false},
    {u"Selection", u"Select All Slice Markers", &SelectAllSliceMarkers, LetterKeyCode(u'A'), kShift | kControl, false},
    {u"Snapping", u"Toggle Snapping", &TogglePreference<&TSampleEditorPrefs::mSnappingEnabled>, kKeyCodeDigit0,
     kControl, false},
    {u"Snapping", u"Set Snap Mode1", &SetSnapMode<0>, kKeyCodeDigit0 + 1, kControl, false},
    {u"Snapping", u"Set Snap Mode2", &SetSnapMode<1>, kKeyCodeDigit0 + 2, kControl, false},
    {u"Snapping", u"Set Snap Mode3", &SetSnapMode<2>, kKeyCodeDigit0 + 3, kControl, false},
    {u"Snapping", u"Set Snap Mode4", &SetSnapMode<3>, kKeyCodeDigit0 + 4, kControl, false},
    {u"Snapping", u"Set Snap Mode5", &SetSnapMode<4>, kKeyCodeDigit0 + 5, kControl, false},
    {u"Snapping", u"Set Snap Mode6", &SetSnapMode<5>, kKeyCodeDigit0 + 6, kControl, false},
    {u"Snapping", u"Set Snap Mode7", &SetSnapMode<6>, kKeyCodeDigit0 + 7, kControl, false},
    {u"Snapping", u"Set Snap Mode8", &SetSnapMode<7>, kKeyCodeDigit0 + 8, kControl, false},
    {u"Snapping", u"Set Snap Mode9", &SetSnapMode<8>, kKeyCodeDigit0 + 9, kControl, false},
    {u"View", u"Toggle Draw Mode", &TogglePreference<&TSampleEditorPrefs::mDrawToolEnabled>, LetterKeyCode(u'D'),
     kAlt | kControl, false},
    {u"Playback", u"Play Sample", &PlaySample, kNone, 0, false},
    {u"Playback", u"Play Selection", &OnWave<&TWave::PlaySelection>, kKeyCodeReturn, 0, false},
    {u"Playback", u"Stop Playing Selection", &OnWave<&TWave::StopPlaying>, kKeyCodeEscape, 0, false},
    {u"Playback", u"Play/Stop Selection", &OnWave<&TWave::PlayStopSelection>, kNone, 0, false},
    {u"Edit", u"Clear Sample", &ClearSample, kKeyCodeDelete, kControl, false},
    {u"Edit", u"2nd Clear Sample", &ClearSample, kKeyCodeBack, kControl, false},
    {u"Edit", u"Delete", &Delete, kKeyCodeDelete, 0, false},
    {u"Edit", u"2nd Delete", &Delete, kKeyCodeBack, 0, false},
    {u"Edit", u"Cut", &Process<kSampleCut>, LetterKeyCode(u'X'), kControl, false},
    {u"Edit", u"Trim", &Trim, LetterKeyCode(u'T'), kControl, false},
    {u"Edit", u"Copy", &Process<kSampleCopy>, LetterKeyCode(u'C'), kControl, false},
    {u"Edit", u"Copy Into New Sample", &Process<kSampleCopyIntoNewSample>, LetterKeyCode(u'C'), kShift | kControl,
     false},
    {u"Edit", u"Copy Into New Instrument", &Process<kSampleCopyIntoNewInstrument>, LetterKeyCode(u'C'),
     kShift | kAlt | kControl, false},
    {u"Edit", u"Paste", &Process<kSamplePaste>, LetterKeyCode(u'V'), kControl, false},
    {u"Edit", u"Mix Paste", &MixPaste, LetterKeyCode(u'V'), kShift | kControl, false},
    {u"Edit", u"Insert Silence", &InsertSilence, LetterKeyCode(u'I'), kControl, false},
    {u"Edit", u"Load Sample", &OnEditor<&TSampleEditorView::LoadSample>, LetterKeyCode(u'R'), kShift | kControl,
     false},
    {u"Edit", u"Save Sample As", &OnEditor<&TSampleEditorView::SaveSampleAs>, kNone, 0, false},
    {u"Fade", u"Fade In", &Process<kSampleFadeIn>, LetterKeyCode(u'I'), kShift | kControl, false},
    {u"Fade", u"Fade In Log", &Process<kSampleFadeInLogarithmic>, LetterKeyCode(u'I'), kShift | kAlt | kControl,
     false},
    {u"Fade", u"Fade Out", &Process<kSampleFadeOut>, LetterKeyCode(u'O'), kShift | kControl, false},
    {u"Fade", u"Fade Out Log", &Process<kSampleFadeOutLogarithmic>, LetterKeyCode(u'O'), kShift | kAlt | kControl,
     false},
    {u"Fade", u"Cross Fade", &Process<kSampleCrossFade>, kNone, 0, false},
    {u"Fade", u"Cross Fade Loop", &Process<kSampleCrossFadeLoop>, LetterKeyCode(u'F'), kControl, false},
    {u"Process", u"Toggle Undo Enabled", &TogglePreference<&TSampleEditorPrefs::mUndoInSampleEditor>, kNone, 0,
     false},
    {u"Process", u"Create or Adjust Type", &CreateOrAdjustType, kF11, 0, false},
    {u"Process", u"Adjust Volume", &AdjustVolume, kF10, 0, false},
    {u"Process", u"DC Adjust", &Process<kSampleDcAdjust>, LetterKeyCode(u'D'), kControl, false},
    {u"Process", u"Normalize Volume", &Process<kSampleNormalize>, LetterKeyCode(u'P'), kControl, false},
    {u"Process", u"Mute", &Process<kSampleMute>, kNone, 0, false},
    {u"Process", u"Invert Phase", &Process<kSampleInvert>, LetterKeyCode(u'P'), kShift | kControl, false},
    {u"Process", u"Swap Stereo Channels", &Process<kSampleSwapChannels>, LetterKeyCode(u'W'), kControl, false},
    {u"Process", u"Reverse", &Process<kSampleReverse>, LetterKeyCode(u'R'), kControl, false},
    {u"Process", u"XReverse", &Process<kSampleCrossReverse>, kNone, 0, false},
    {u"Process", u"Smooth", &Process<kSampleSmooth>, kNone, 0, false},
    {u"Process", u"Process DSP FX", &Process<kSampleProcessFxChain>, kNone, 0, false},
    {u"Loop", u"Set Loop Start/Range", &OnWave<&TWave::SetLoopStartOrRange>, LetterKeyCode(u'L'), kShift | kControl,
     false},
    {u"Loop", u"Set Loop End/Range", &OnWave<&TWave::SetLoopEndOrRange>, LetterKeyCode(u'E'), kShift | kControl,
     false},
    {u"Slices", u"Toggle Slice Tool", &ToggleSliceTool, LetterKeyCode(u'G'), kControl, false},
    {u"Slices", u"Toggle Single Slice Trigger", &ToggleSingleSliceTrigger, LetterKeyCode(u'H'), kShift | kControl,
     false},
    {u"Slices", u"Detect Beats", &DetectBeats, LetterKeyCode(u'J'), kControl, false},
    {u"Slices", u"Add Slice Marker", &AddSliceMarker, LetterKeyCode(u'K'), kControl, false},
    {u"Slices", u"Delete Slice Marker", &DeleteSliceMarker, kNone, 0, false},
    {u"Slices", u"Delete All Slice Markers", &DeleteAllSliceMarkers, kNone, 0, false},
    {u"Slices", u"Destructively Render Slices", &DestructivelyRenderSlices, kNone, 0, false},
    {u"Slices", u"Render Slices to Phrase", &OnEditor<&TSampleEditorView::RenderSlicesToPhrase>, kNone, 0,
     false},
};
// Catches a row or enum value added on one side only. It compares counts, not order, so two
// swapped rows would still compile and run each other's handlers.
static_assert(sizeof(kSampleEditorKeys) / sizeof(kSampleEditorKeys[0]) == kSampleEditorCommandCount);

// The first rows belong to "Global".
constexpr int32_t kGlobalRows = 2;

}  // namespace

// The command indexes the table directly, so it must be a real command and not
// kSampleEditorCommandCount.
TKeyBindingHandler::TFunction SampleEditorKeyHandler(TSampleEditorCommand command) {
  return kSampleEditorKeys[command].mHandler;
}

void RegisterSampleEditorKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope waveViewClass) {
  const TString category(u"Sample Editor");
  const TString global(u"Global");
  // Adds the category before the bindings that name it, and ties it to the waveform view's class.
  // "Global" is only named here, not added.
  bindings.AddCategory(category, waveViewClass);
  int32_t index = 0;
  for (const TKeyBindingRow& row : kSampleEditorKeys) {
    // The comparison uses the index before it is incremented: rows 0 and 1 go to "Global", and row
    // 2, "Move Cursor Left", is the first in "Sample Editor".
    bindings.AddBindingVA(index++ < kGlobalRows ? global : category, TString(row.mTopic), TString(row.mName),
                          row.mHandler, TKeyboardKey(row.mKeyCode, row.mModifiers), row.mAutoRepeat);
  }
}

}  // namespace velmora
