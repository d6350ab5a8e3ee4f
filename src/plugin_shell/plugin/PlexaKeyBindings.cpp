/*
 * Defines the keyboard commands of the plug-in editor and the application-wide ones, and registers
 * them with the key bindings. Small actions without arguments are wrapped by templates into
 * handlers that take the key's released and repeated state; the editor's handlers stand in one
 * table, which RegisterPlexaKeyBindings hands over as a whole. The actions look up the frame,
 * song, phrase editor or application when the key is pressed, not when it is registered, and do
 * nothing, or show a message for undo and redo, when it is absent. The handlers for the disk
 * browser and the tabs are also given out singly, so other callers run the same commands.
 */
#include "plugin_shell/plugin/PlexaKeyBindings.h"

#include <algorithm>

#include "document/nodes/DocumentRoot.h"
#include "foundation/application/Clipboard.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/ValueText.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/windows/Window.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SongInstrument.h"
#include "model/song/VelmoraSong.h"
#include "plugin_shell/framework/Application.h"
#include "plugin_shell/plugin/PlexaKeyboardSeams.h"

namespace velmora {

namespace {

// The octaves run from 0 to this one, matching the nine "Set Octave" rows of the table.
constexpr int kHighestOctave = 8;

TPlexaEditorFrameCommands* Frame() { return TPlexaEditorFrameCommands::Instance(); }

// Null without a frame and also when the frame has no song, so callers need just one check.
TVelmoraSong* FrameSong() { return Frame() ? Frame()->Song() : nullptr; }

// Runs the frame's operation when there is a frame.
template <void (TPlexaEditorFrameCommands::*Operation)()>
void OnFrame() {
  // The operation is a template argument, which makes each instance a plain function without
  // arguments, as OnPress expects.
  if (TPlexaEditorFrameCommands* frame = Frame()) {
    (frame->*Operation)();
  }
}

// Runs the phrase editor's command when it is shown.
template <void (TPhraseEditorCommands::*Command)()>
void OnShownPhraseEditor() {
  // An editor that exists but is hidden, itself or through a parent, ignores the command, so no
  // note-off enters a phrase the user can't see.
  TPhraseEditorCommands* editor = TPhraseEditorCommands::Instance();
  if (editor && editor->IsShownWithParents()) {
    (editor->*Command)();
  }
}

// Commands act on the key press only.
template <void (*Action)()>
void OnPress(bool released, bool /*repeated*/) {
  // The repeated state is not looked at: a repeat that reaches the handler acts like a new press.
  if (!released) {
    Action();
  }
}

void ToggleDiskBrowser() {
  // The observable is null both without a frame and when the frame has none. Assigning through it,
  // rather than calling the browser, lets its observers follow the change.
  if (TObservableBaseType<bool>* visible = Frame() ? Frame()->DiskBrowserVisibility() : nullptr) {
    *visible = !visible->Value();
  }
}

void TogglePhraseEditor() {
  if (TPlexaEditorFrameCommands* frame = Frame()) {
    if (frame->IsPhraseEditorShown()) {
      frame->HidePhraseEditor();
    } else {
      frame->ShowPhraseEditor();
    }
  }
}

void ShowAndFocusDiskBrowser() {
  if (TPlexaEditorFrameCommands* frame = Frame()) {
    // The browser is made visible before it is asked to take the focus; the focus request goes out
    // even without a visibility value.
    if (TObservableBaseType<bool>* visible = frame->DiskBrowserVisibility()) {
      *visible = true;
    }
    frame->FocusDiskBrowser();
  }
}

// In the active window, else the main window brought up.
void CycleFocus(bool forward) {
  TWindow* window = TWindow::ActiveWindow();
  if (!window) {
    // The hook may be unset or answer null, and with no window at all there is nothing to cycle
    // in.
    const TWindowApplicationHooks& hooks = WindowApplicationHooks();
    window = hooks.mpMainWindow ? hooks.mpMainWindow() : nullptr;
    if (!window) {
      return;
    }
    window->Show(false, true);
  }
  if (TPlexaEditorFrameCommands* frame = Frame()) {
    frame->CycleFocus(*window, forward);
  }
}
void FocusNextView() { CycleFocus(true); }
void FocusPreviousView() { CycleFocus(false); }

// Stops everything when a sequencer track, or the one after them, sounds;
// else the phrase preview starts or stops.
void PlayStop() {
  TLiveNoteInput& input = TLiveNoteInput::Current();
  const TVelmoraSong* song = FrameSong();
  // Without a song the count is -1, so the loop below doesn't run at all; 0 would still test track
  // 0. With three sequencer tracks it tests 0 to 3.
  const int tracks = song ? song->SequencerTrackCount() : -1;
  for (int track = 0; track <= tracks; ++track) {
    if (input.IsTrackSounding(track)) {
      // Returns without touching the phrase preview: while a track sounds, the key only silences,
      // and a press after that reaches the preview.
      input.PostStopAllNotes();
      return;
    }
  }
  if (TPhraseEditorCommands* editor = TPhraseEditorCommands::Instance()) {
    editor->PlayStopPreview();
  }
}

void ChangeOctave(int step) {
  if (TVelmoraSong* song = FrameSong()) {
    TObservableBaseType<int>& octave = song->GlobalSongData()->Octave();
    // A step out of the range is dropped: at octave 8 an increase gives 9 and the value stays 8,
    // without a needless write to the observable.
    const int changed = octave.Value() + step;
    if (changed >= 0 && changed <= kHighestOctave) {
      octave = changed;
    }
  }
}
void IncreaseOctave() { ChangeOctave(1); }
void DecreaseOctave() { ChangeOctave(-1); }

// Writes the octave unchecked, so instances must stay within 0 to kHighestOctave, as those of the
// table do.
template <int Octave>
void SetOctave() {
  if (TVelmoraSong* song = FrameSong()) {
    song->GlobalSongData()->Octave() = Octave;
  }
}

// The selected instrument's sample count and the song's selection, when
// it has samples.
template <int (*Choose)(int selected, int count)>
void SelectSampleBy() {
  TVelmoraSong* song = FrameSong();
  const TSongInstrument* instrument = song ? song->SelectedInstrument() : nullptr;
  const int count = instrument ? instrument->SampleCount() : 0;
  // With no samples the choosers are not called, so they can rely on a count of at least 1;
  // LastSample would otherwise answer -1.
  if (count < 1) {
    return;
  }
  const int index = Choose(song->SelectedSampleIndex(), count);
  // Rejects a choice the instrument can't meet: the 5th sample has index 4, and with three samples
  // the selection stays as it is.
  if (index >= 0 && index < count) {
    song->SetSelectedSampleIndex(index);
  }
}
// Stops at the first sample instead of wrapping round; a selection of -1 also becomes 0.
int PreviousSample(int selected, int) { return std::max(selected - 1, 0); }
// Stops at the last sample: with four samples and index 3 selected, the smaller of 4 and 3 keeps
// 3.
int NextSample(int selected, int count) { return std::min(selected + 1, count - 1); }
int LastSample(int, int count) { return count - 1; }
// The n-th (from 0), which needs that many samples.
template <int Index>
int NthSample(int, int) {
  return Index;
}

// Key codes of the table by the key's name.
constexpr int32_t FunctionKey(int32_t number) { return kKeyCodeF1 + number - 1; }
// Like FunctionKey, this relies on the key codes of the digits following one another without a
// gap.
constexpr int32_t NumpadDigitKey(int32_t digit) { return kKeyCodeNumpad0 + digit; }

// Short names that keep the table's rows readable.
constexpr int32_t kShift = kKeyModifierShift;
constexpr int32_t kControl = kKeyModifierControl;
constexpr int32_t kAlt = kKeyModifierAlt;

// The tabs' commands, in tab order.
const TKeyBindingHandler::TFunction kTabCommands[] = {
    &OnPress<&OnFrame<&TPlexaEditorFrameCommands::ShowPhraseEditor>>,
    &OnPress<&OnFrame<&TPlexaEditorFrameCommands::ShowAndFocusKeyzones>>,
    &OnPress<&OnFrame<&TPlexaEditorFrameCommands::ShowAndFocusWaveform>>,
    &OnPress<&OnFrame<&TPlexaEditorFrameCommands::ShowAndFocusModulation>>,
    &OnPress<&OnFrame<&TPlexaEditorFrameCommands::ShowAndFocusEffects>>,
};

// Each row gives category, name, handler, key code and modifiers, then a flag. A "(2nd)" row
// repeats a command's handler under its own name, so that the command can have two keys at once.
// Rows with kKeyCodeNone are listed without a default key. The tab rows read kTabCommands while
// this table is initialised, so that array must stay defined above it.
const TKeyBindingRow kKeyCommands[] = {
    {u"View", u"Toggle DiskBrowser", &OnPress<&ToggleDiskBrowser>, LetterKeyCode(u'B'), kAlt,
     false},
    {u"View", u"Toggle Phrase Editor", &OnPress<&TogglePhraseEditor>, LetterKeyCode(u'P'), kAlt,
     false},
    {u"View", u"Show/Focus Phrase Editor", kTabCommands[0], FunctionKey(1), 0, false},
    {u"View", u"Show/Focus Sample Keyzones", kTabCommands[1], FunctionKey(2), 0, false},
    {u"View", u"Show/Focus Sample Editor", kTabCommands[2], FunctionKey(3), 0, false},
    {u"View", u"Show/Focus Sample Modulation", kTabCommands[3], FunctionKey(4), 0, false},
    {u"View", u"Show/Focus Sample Effects", kTabCommands[4], FunctionKey(5), 0, false},
    {u"View", u"Show/Focus Sample Navigator",
     &OnPress<&OnFrame<&TPlexaEditorFrameCommands::FocusSampleNavigator>>, FunctionKey(6), 0,
     false},
    {u"View", u"Show/Focus Disk Browser", &OnPress<&ShowAndFocusDiskBrowser>, FunctionKey(7), 0,
     false},
    {u"View", u"Focus Next View", &OnPress<&FocusNextView>, kKeyCodeTab, kControl, false},
    {u"View", u"Focus Previous View", &OnPress<&FocusPreviousView>, kKeyCodeTab, kShift | kControl,
     false},
    {u"Playback", u"Play/Stop", &OnPress<&PlayStop>, kKeyCodeSpace, 0, false},
    {u"Playback", u"Note Off", &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddNoteOff>>,
     kKeyCodeCapital, kShift, false},
    {u"Playback", u"Note Off (2nd)",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddNoteOff>>, LetterKeyCode(u'A'),
     kShift, false},
    {u"Playback", u"Smart Note Off",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddSmartNoteOff>>, kKeyCodeCapital, 0,
     true},
    {u"Playback", u"Smart Note Off (2nd)",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddSmartNoteOff>>, LetterKeyCode(u'A'),
     0, true},
    {u"Playback", u"Note Off Row",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddNoteOffRow>>, kKeyCodeCapital,
     kShift | kControl, false},
    {u"Playback", u"Note Off Row (2nd)",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddNoteOffRow>>, kKeyCodeNone, 0, false},
    {u"Playback", u"Smart Note Off Row",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddSmartNoteOffRow>>, kKeyCodeCapital,
     kControl, true},
    {u"Playback", u"Smart Note Off Row (2nd)",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddSmartNoteOffRow>>, kKeyCodeNone, 0,
     true},
    {u"Octave", u"Increase Octave", &OnPress<&IncreaseOctave>, kKeyCodeNumpadMultiply, 0, true},
    {u"Octave", u"Decrease Octave", &OnPress<&DecreaseOctave>, kKeyCodeNumpadDivide, 0, true},
    {u"Octave", u"Increase Octave (2nd)", &OnPress<&IncreaseOctave>, kKeyCodeRBracket, kControl,
     true},
    {u"Octave", u"Decrease Octave (2nd)", &OnPress<&DecreaseOctave>, kKeyCodeLBracket, kControl,
     true},
    {u"Octave", u"Set Octave to 0", &OnPress<&SetOctave<0>>, kKeyCodeNone, 0, false},
    {u"Octave", u"Set Octave to 1", &OnPress<&SetOctave<1>>, kKeyCodeNone, 0, false},
    {u"Octave", u"Set Octave to 2", &OnPress<&SetOctave<2>>, kKeyCodeNone, 0, false},
    {u"Octave", u"Set Octave to 3", &OnPress<&SetOctave<3>>, kKeyCodeNone, 0, false},
    {u"Octave", u"Set Octave to 4", &OnPress<&SetOctave<4>>, kKeyCodeNone, 0, false},
    {u"Octave", u"Set Octave to 5", &OnPress<&SetOctave<5>>, kKeyCodeNone, 0, false},
    {u"Octave", u"Set Octave to 6", &OnPress<&SetOctave<6>>, kKeyCodeNone, 0, false},
    {u"Octave", u"Set Octave to 7", &OnPress<&SetOctave<7>>, kKeyCodeNone, 0, false},
    {u"Octave", u"Set Octave to 8", &OnPress<&SetOctave<8>>, kKeyCodeNone, 0, false},
    {u"Samples", u"Select Previous Sample", &OnPress<&SelectSampleBy<&PreviousSample>>,
     kKeyCodeNumpadMinus, 0, true},
    {u"Samples", u"Select Previous Sample (2nd)", &OnPress<&SelectSampleBy<&PreviousSample>>,
     kKeyCodeUp, kAlt, true},
    {u"Samples", u"Select Next Sample", &OnPress<&SelectSampleBy<&NextSample>>, kKeyCodeNumpadPlus,
     0, true},
    {u"Samples", u"Select Next Sample (2nd)", &OnPress<&SelectSampleBy<&NextSample>>, kKeyCodeDown,
     kAlt, true},
    {u"Samples", u"Select First Sample", &OnPress<&SelectSampleBy<&NthSample<0>>>, kKeyCodeHome,
     kAlt, false},
    {u"Samples", u"Select Last Sample", &OnPress<&SelectSampleBy<&LastSample>>, kKeyCodeEnd, kAlt,
     false},
    {u"Samples", u"Select 1st Sample", &OnPress<&SelectSampleBy<&NthSample<0>>>, NumpadDigitKey(1),
     0, false},
    {u"Samples", u"Select 2nd Sample", &OnPress<&SelectSampleBy<&NthSample<1>>>, NumpadDigitKey(2),
     0, false},
    {u"Samples", u"Select 3rd Sample", &OnPress<&SelectSampleBy<&NthSample<2>>>, NumpadDigitKey(3),
     0, false},
    {u"Samples", u"Select 4th Sample", &OnPress<&SelectSampleBy<&NthSample<3>>>, NumpadDigitKey(4),
     0, false},
    {u"Samples", u"Select 5th Sample", &OnPress<&SelectSampleBy<&NthSample<4>>>, NumpadDigitKey(5),
     0, false},
    {u"Samples", u"Select 6th Sample", &OnPress<&SelectSampleBy<&NthSample<5>>>, NumpadDigitKey(6),
     0, false},
    {u"Samples", u"Select 7th Sample", &OnPress<&SelectSampleBy<&NthSample<6>>>, NumpadDigitKey(7),
     0, false},
    {u"Samples", u"Select 8th Sample", &OnPress<&SelectSampleBy<&NthSample<7>>>, NumpadDigitKey(8),
     0, false},
    {u"Samples", u"Select 9th Sample", &OnPress<&SelectSampleBy<&NthSample<8>>>, NumpadDigitKey(9),
     0, false},
};
// Catches a row lost or added by accident: 11 view, 9 playback, 13 octave and 15 sample rows make
// 48. Change the number together with the table.
static_assert(sizeof(kKeyCommands) / sizeof(kKeyCommands[0]) == 48);

// The application's document steps back or forth, or says why not.
template <bool (TDocumentRoot::*Can)() const, void (TDocumentRoot::*Step)()>
void StepDocument(bool released, bool /*repeated*/, const char16_t* nothing) {
  // The third parameter keeps this from being a handler itself; OnGlobalUndo and OnGlobalRedo
  // supply the text and have the handler's two parameters.
  if (released) {
    return;
  }
  TApplication* application = TApplication::InitializedInstance();
  TDocumentRoot* document = application ? application->Document() : nullptr;
  // Asks first whether a step is possible, so Undo and Redo are not called on an empty history. A
  // missing application or document ends in the same message as having nothing to step to.
  if (document && (document->*Can)()) {
    (document->*Step)();
  } else {
    ShowMessage(ExpandProductMacros(TString(nothing)), kInfoMessage);
  }
}

void OnGlobalUndo(bool released, bool repeated) {
  StepDocument<&TDocumentRoot::CanUndo, &TDocumentRoot::Undo>(released, repeated,
                                                              u"Nothing to undo.");
}

void OnGlobalRedo(bool released, bool repeated) {
  StepDocument<&TDocumentRoot::CanRedo, &TDocumentRoot::Redo>(released, repeated,
                                                              u"Nothing to redo.");
}

void OnGlobalPreferences(bool released, bool /*repeated*/) {
  // Before the application is initialised the pointer is null and the key does nothing.
  if (TApplication* application = TApplication::InitializedInstance(); application && !released) {
    application->ShowPreferences();
  }
}

// The index is a template argument because a handler is told only about the key's state, not which
// binding called it.
template <int Index>
void OnSelectClipboard(bool released, bool /*repeated*/) {
  if (!released) {
    TClipboard::SelectClipboard(Index);
  }
}

// The key that types the character on the layout, else its US position.
int32_t LayoutLetterKey(char16_t character, int32_t usCode) {
  // On a German layout Z and Y are swapped against the US one; asking for the character keeps undo
  // on the key that types Z. The US code serves when there is no translator or no key types the
  // character. The lookup happens at registration, so a later change of layout doesn't move the
  // binding.
  const TKeyboardTranslator* translator = TKeyboardTranslator::Instance();
  const int32_t code = translator ? translator->KeyCodeForCharacter(character) : kKeyCodeNone;
  return code != kKeyCodeNone ? code : usCode;
}

}  // namespace

void RegisterGlobalKeyBindings(TKeyboardBindings& bindings) {
  const TString global(u"Global");
  const TString document(u"Document");
  const TString clipboard(u"Clipboard");
  bindings.AddBindingVA(global, document, TString(u"Undo"), &OnGlobalUndo,
                        TKeyboardKey(LayoutLetterKey(u'Z', LetterKeyCode(u'Z')), kControl), true);
  bindings.AddBindingVA(global, document, TString(u"Redo"), &OnGlobalRedo,
                        TKeyboardKey(LayoutLetterKey(u'Y', LetterKeyCode(u'Y')), kControl), true);
  bindings.AddBindingVA(global, document, TString(u"Preferences..."), &OnGlobalPreferences,
                        TKeyboardKey(kKeyCodeComma, kControl), false);
  // The loop below runs to TClipboard::kFormatCount, so the array must hold at least that many
  // handlers; a higher count needs further instances here.
  const TKeyBindingHandler::TFunction selectClipboard[] = {
      &OnSelectClipboard<0>, &OnSelectClipboard<1>, &OnSelectClipboard<2>, &OnSelectClipboard<3>};
  for (int index = 0; index < TClipboard::kFormatCount; ++index) {
    // Names and keys count from 1, the handlers from 0: index 0 becomes "Select Clipboard 1" on
    // Alt+1, index 3 "Select Clipboard 4" on Alt+4.
    bindings.AddBindingVA(global, clipboard, TString(u"Select Clipboard ") + IntToString(index + 1),
                          selectClipboard[index], TKeyboardKey(kKeyCodeDigit0 + 1 + index, kAlt),
                          false);
  }
}

void RegisterPlexaKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope focusClass) {
  // The rows are bound to the caller's focus class, whereas RegisterGlobalKeyBindings passes none.
  RegisterKeyBindingRows(bindings, TString(u"Global"), focusClass, kKeyCommands);
}

TKeyBindingHandler PlexaToggleDiskBrowserKeyBinding() {
  // Wraps the same function as the table's "Toggle DiskBrowser" row, so both ways of calling it
  // toggle one and the same visibility value.
  return TKeyBindingHandler(&OnPress<&ToggleDiskBrowser>);
}

TKeyBindingHandler PlexaTabKeyBinding(int tab) {
  // Tabs count from 0, the phrase editor, to 4, the effects. For -1 or 5 the caller gets a
  // default-constructed handler instead of a read past the array.
  if (tab < 0 || tab >= int(std::size(kTabCommands))) return TKeyBindingHandler();
  return TKeyBindingHandler(kTabCommands[tab]);
}

}  // namespace velmora
