#include "plugin_shell/plugin/PlexaKeyBindings.h"

#include <algorithm>

#include "gui/platform/windows/Window.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SongInstrument.h"
#include "model/song/VelmoraSong.h"
#include "plugin_shell/plugin/PlexaKeyboardSeams.h"

namespace velmora {

namespace {

constexpr int kHighestOctave = 8;

TPlexaEditorFrameCommands* Frame() { return TPlexaEditorFrameCommands::Instance(); }

TVelmoraSong* FrameSong() { return Frame() ? Frame()->Song() : nullptr; }

// Runs the frame's operation when there is a frame.
template <void (TPlexaEditorFrameCommands::*Operation)()>
void OnFrame() {
  if (TPlexaEditorFrameCommands* frame = Frame()) {
    (frame->*Operation)();
  }
}

// Runs the phrase editor's command when it is shown.
template <void (TPhraseEditorCommands::*Command)()>
void OnShownPhraseEditor() {
  TPhraseEditorCommands* editor = TPhraseEditorCommands::Instance();
  if (editor && editor->IsShownWithParents()) {
    (editor->*Command)();
  }
}

// Commands act on the key press only.
template <void (*Action)()>
void OnPress(bool released, bool /*repeated*/) {
  if (!released) {
    Action();
  }
}

void ToggleDiskBrowser() {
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
  const int tracks = song ? song->SequencerTrackCount() : -1;
  for (int track = 0; track <= tracks; ++track) {
    if (input.IsTrackSounding(track)) {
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
    const int changed = octave.Value() + step;
    if (changed >= 0 && changed <= kHighestOctave) {
      octave = changed;
    }
  }
}
void IncreaseOctave() { ChangeOctave(1); }
void DecreaseOctave() { ChangeOctave(-1); }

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
  if (count < 1) {
    return;
  }
  const int index = Choose(song->SelectedSampleIndex(), count);
  if (index >= 0 && index < count) {
    song->SetSelectedSampleIndex(index);
  }
}
int PreviousSample(int selected, int) { return std::max(selected - 1, 0); }
int NextSample(int selected, int count) { return std::min(selected + 1, count - 1); }
int LastSample(int, int count) { return count - 1; }
// The n-th (from 0), which needs that many samples.
template <int Index>
int NthSample(int, int) {
  return Index;
}

// One row of the table: its handler, default key and repeat flag.
struct TKeyCommandRow {
  const char16_t* mTopic;
  const char16_t* mName;
  TKeyBindingHandler::TFunction mHandler;
  int32_t mKeyCode;
  int32_t mModifiers;
  bool mAutoRepeat;
};

constexpr int32_t kShift = kKeyModifierShift;
constexpr int32_t kControl = kKeyModifierControl;
constexpr int32_t kAlt = kKeyModifierAlt;

const TKeyCommandRow kKeyCommands[] = {
    {u"View", u"Toggle DiskBrowser", &OnPress<&ToggleDiskBrowser>, 12, kAlt, false},
    {u"View", u"Toggle Phrase Editor", &OnPress<&TogglePhraseEditor>, 26, kAlt, false},
    {u"View", u"Show/Focus Phrase Editor",
     &OnPress<&OnFrame<&TPlexaEditorFrameCommands::ShowPhraseEditor>>, 72, 0, false},
    {u"View", u"Show/Focus Sample Keyzones",
     &OnPress<&OnFrame<&TPlexaEditorFrameCommands::ShowAndFocusKeyzones>>, 73, 0, false},
    {u"View", u"Show/Focus Sample Editor",
     &OnPress<&OnFrame<&TPlexaEditorFrameCommands::ShowAndFocusWaveform>>, 74, 0, false},
    {u"View", u"Show/Focus Sample Modulation",
     &OnPress<&OnFrame<&TPlexaEditorFrameCommands::ShowAndFocusModulation>>, 75, 0, false},
    {u"View", u"Show/Focus Sample Effects",
     &OnPress<&OnFrame<&TPlexaEditorFrameCommands::ShowAndFocusEffects>>, 76, 0, false},
    {u"View", u"Show/Focus Sample Navigator",
     &OnPress<&OnFrame<&TPlexaEditorFrameCommands::FocusSampleNavigator>>, 77, 0, false},
    {u"View", u"Show/Focus Disk Browser", &OnPress<&ShowAndFocusDiskBrowser>, 78, 0, false},
    {u"View", u"Focus Next View", &OnPress<&FocusNextView>, 92, kControl, false},
    {u"View", u"Focus Previous View", &OnPress<&FocusPreviousView>, 92, kShift | kControl, false},
    {u"Playback", u"Play/Stop", &OnPress<&PlayStop>, 37, 0, false},
    {u"Playback", u"Note Off", &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddNoteOff>>,
     114, kShift, false},
    {u"Playback", u"Note Off (2nd)",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddNoteOff>>, 11, kShift, false},
    {u"Playback", u"Smart Note Off",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddSmartNoteOff>>, 114, 0, true},
    {u"Playback", u"Smart Note Off (2nd)",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddSmartNoteOff>>, 11, 0, true},
    {u"Playback", u"Note Off Row",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddNoteOffRow>>, 114, kShift | kControl,
     false},
    {u"Playback", u"Note Off Row (2nd)",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddNoteOffRow>>, -1, 0, false},
    {u"Playback", u"Smart Note Off Row",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddSmartNoteOffRow>>, 114, kControl,
     true},
    {u"Playback", u"Smart Note Off Row (2nd)",
     &OnPress<&OnShownPhraseEditor<&TPhraseEditorCommands::AddSmartNoteOffRow>>, -1, 0, true},
    {u"Octave", u"Increase Octave", &OnPress<&IncreaseOctave>, 66, 0, true},
    {u"Octave", u"Decrease Octave", &OnPress<&DecreaseOctave>, 67, 0, true},
    {u"Octave", u"Increase Octave (2nd)", &OnPress<&IncreaseOctave>, 47, kControl, true},
    {u"Octave", u"Decrease Octave (2nd)", &OnPress<&DecreaseOctave>, 46, kControl, true},
    {u"Octave", u"Set Octave to 0", &OnPress<&SetOctave<0>>, -1, 0, false},
    {u"Octave", u"Set Octave to 1", &OnPress<&SetOctave<1>>, -1, 0, false},
    {u"Octave", u"Set Octave to 2", &OnPress<&SetOctave<2>>, -1, 0, false},
    {u"Octave", u"Set Octave to 3", &OnPress<&SetOctave<3>>, -1, 0, false},
    {u"Octave", u"Set Octave to 4", &OnPress<&SetOctave<4>>, -1, 0, false},
    {u"Octave", u"Set Octave to 5", &OnPress<&SetOctave<5>>, -1, 0, false},
    {u"Octave", u"Set Octave to 6", &OnPress<&SetOctave<6>>, -1, 0, false},
    {u"Octave", u"Set Octave to 7", &OnPress<&SetOctave<7>>, -1, 0, false},
    {u"Octave", u"Set Octave to 8", &OnPress<&SetOctave<8>>, -1, 0, false},
    {u"Samples", u"Select Previous Sample", &OnPress<&SelectSampleBy<&PreviousSample>>, 64, 0,
     true},
    {u"Samples", u"Select Previous Sample (2nd)", &OnPress<&SelectSampleBy<&PreviousSample>>, 93,
     kAlt, true},
    {u"Samples", u"Select Next Sample", &OnPress<&SelectSampleBy<&NextSample>>, 65, 0, true},
    {u"Samples", u"Select Next Sample (2nd)", &OnPress<&SelectSampleBy<&NextSample>>, 94, kAlt,
     true},
    {u"Samples", u"Select First Sample", &OnPress<&SelectSampleBy<&NthSample<0>>>, 99, kAlt, false},
    {u"Samples", u"Select Last Sample", &OnPress<&SelectSampleBy<&LastSample>>, 100, kAlt, false},
    {u"Samples", u"Select 1st Sample", &OnPress<&SelectSampleBy<&NthSample<0>>>, 55, 0, false},
    {u"Samples", u"Select 2nd Sample", &OnPress<&SelectSampleBy<&NthSample<1>>>, 56, 0, false},
    {u"Samples", u"Select 3rd Sample", &OnPress<&SelectSampleBy<&NthSample<2>>>, 57, 0, false},
    {u"Samples", u"Select 4th Sample", &OnPress<&SelectSampleBy<&NthSample<3>>>, 58, 0, false},
    {u"Samples", u"Select 5th Sample", &OnPress<&SelectSampleBy<&NthSample<4>>>, 59, 0, false},
    {u"Samples", u"Select 6th Sample", &OnPress<&SelectSampleBy<&NthSample<5>>>, 60, 0, false},
    {u"Samples", u"Select 7th Sample", &OnPress<&SelectSampleBy<&NthSample<6>>>, 61, 0, false},
    {u"Samples", u"Select 8th Sample", &OnPress<&SelectSampleBy<&NthSample<7>>>, 62, 0, false},
    {u"Samples", u"Select 9th Sample", &OnPress<&SelectSampleBy<&NthSample<8>>>, 63, 0, false},
};
static_assert(sizeof(kKeyCommands) / sizeof(kKeyCommands[0]) == 48);

}  // namespace

void RegisterPlexaKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope focusClass) {
  const TString category(u"Global");
  bindings.AddCategory(category, focusClass);
  for (const TKeyCommandRow& row : kKeyCommands) {
    bindings.AddBinding(category, TString(row.mTopic), TString(row.mName), row.mHandler,
                        TKeyboardKey(row.mKeyCode, row.mModifiers), row.mAutoRepeat);
  }
}

}  // namespace velmora
