/*
 * Offers each key event of the plug-in window to a chain of takers and reports whether one used
 * it. With the editor area shown, the chain stops at the first taker, but the phrase editor's
 * selection tracking and the ending of a held piano note run afterwards either way. The set of
 * pressed key codes ties a live note's start to its end: the press enters the code, and whichever
 * path sees the release first takes it out and posts the note-off, so it is sent once.
 */
#include "plugin_shell/plugin/PlexaKeyboardHandler.h"

#include "files/FileHandler.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/VelmoraSong.h"
#include "plugin_shell/plugin/PlexaKeyboardSeams.h"

namespace velmora {

namespace {

// The live note input puts the note into the song's octave.
constexpr int32_t kPianoBaseNote = 48;

bool Is(const TKeyboardKey& key, int32_t keyCode) {
  return key == TKeyboardKey(keyCode, kKeyModifierNone);
}

}  // namespace

TPlexaKeyboardHandler::TPlexaKeyboardHandler(TPlexaKeyboardViews& views) : mViews(views) {}

TPlexaKeyboardHandler::~TPlexaKeyboardHandler() = default;

bool TPlexaKeyboardHandler::HandleKeyEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  const bool isRelease = released != 0;
  if (mViews.IsEditorAreaHidden()) {
    // A key held while the editor went compact still ends its note.
    HandlePianoKeyRelease(key, isRelease, repeat);
    // The key counts as unused here even if a note has just ended.
    return false;
  }
  // The order is the priority: || stops at the first taker, so a key the phrase editor takes as a
  // value plays no note and reaches no binding, and the window's bindings win over the focused
  // view's.
  bool used = HandleGlobalKeys(key, isRelease, repeat) ||
              HandlePhraseEditorEditKey(key, isRelease) || HandlePianoKey(key, isRelease, repeat) ||
              HandleWindowKeyBindings(key, isRelease, repeat) ||
              HandleFocusedViewKeyBindings(key, isRelease, repeat);
  // The call stands left of ||, so it runs even when used is already true; swapped, the selection
  // would miss keys taken above.
  used = TrackPhraseEditorSelection(key) || used;
  // Catches a release that another taker used up, which would leave the note sounding. If
  // HandlePianoKey has already ended the note, its code is gone from the set and this does
  // nothing.
  HandlePianoKeyRelease(key, isRelease, repeat);
  return used;
}

bool TPlexaKeyboardHandler::HandleGlobalKeys(const TKeyboardKey& key, bool released, bool repeat) {
  // Views without a category of their own (text fields) see keys first.
  const TKeyBindingScope focused = mViews.FocusedViewScope();
  TKeyboardBindings* bindings = mViews.KeyBindings();
  // Without bindings no view has a category, so any focused view is asked first.
  if (focused && !(bindings && bindings->HasCategoryForViewType(focused)) &&
      mViews.FocusedViewHandlesKey(key, released, repeat)) {
    return true;
  }
  TFileHandler* files = TFileHandler::Instance();
  if (Is(key, kKeyCodeEscape) && files &&
      (files->IsPrehearingSample() || files->IsLoadingSample())) {
    // The press is used up without effect and the release acts, so the press does not reach a
    // later taker either.
    if (released) {
      // With both under way, this Escape ends the prehearing only.
      if (files->IsPrehearingSample()) {
        files->AbortSamplePrehearing();
      } else {
        files->AbortSampleLoading();
      }
    }
    return true;
  }
  // While a mapping frame is selected the recorder is not asked; keys other than these two go on
  // to the colour picker.
  if (mViews.IsMappingFrameSelected()) {
    if (Is(key, kKeyCodeDelete) || Is(key, kKeyCodeBack)) {
      if (released) {
        mViews.RemoveSelectedMapping();
      }
      return true;
    }
  } else if (mViews.IsRecordingDialogOpen()) {
    if (Is(key, kKeyCodeEscape)) {
      if (released) {
        mViews.CancelRecordingDialog();
      }
      return true;
    }
    if (Is(key, kKeyCodeReturn)) {
      // Return acts on the press, where the other keys here wait for the release.
      if (!released) {
        mViews.StartStopRecording();
      }
      return true;
    }
    return false;
  }
  if (mViews.IsColourPickerOpen() && Is(key, kKeyCodeEscape)) {
    if (released) {
      mViews.CloseColourPicker();
    }
    return true;
  }
  return false;
}

bool TPlexaKeyboardHandler::HandlePhraseEditorEditKey(const TKeyboardKey& key, bool released) {
  TPhraseEditorCommands* editor = TPhraseEditorCommands::Instance();
  return editor && editor->HasKeyboardFocus() &&
         editor->HandleEditKey(TKeyboardKey::WithCurrentModifiers(key), released);
}

bool TPlexaKeyboardHandler::HandlePianoKey(const TKeyboardKey& key, bool released, bool repeat) {
  TPhraseEditorCommands* editor = TPhraseEditorCommands::Instance();
  // Being shown is enough here, while the edit keys need the focus. A key the editor takes starts
  // no live note.
  if (editor && editor->IsShownWithParents() &&
      editor->HandlePianoKey(TKeyboardKey::WithCurrentModifiers(key), released)) {
    return true;
  }
  // A piano key has no modifiers.
  if (!key.IsPianoKey() || repeat) {
    // A repeat is passed on as unused, so the bindings still see it.
    return false;
  }
  if (released) {
    // A release whose press is not in the set posts no note-off, yet counts as used.
    if (mPressedPianoKeys.count(key.KeyCode()) > 0) {
      ReleasePianoKey(key.KeyCode());
    }
  } else if (mPressedPianoKeys.insert(key.KeyCode()).second) {
    // Reached only if insert added the code: a second press without a release starts no second
    // note.
    const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
    const int32_t velocity = prefs && prefs->mComputerKeyboardVelocityEnabled.Value()
                                 ? prefs->mComputerKeyboardVelocity.Value()
                                 : -1;
    TLiveNoteInput::Current().PostNoteOn(PianoSampleIndex(), key.PianoNoteIndex() + kPianoBaseNote,
                                         velocity, true);
  }
  return true;
}

int32_t TPlexaKeyboardHandler::PianoSampleIndex() const {
  const TPhraseEditorCommands* editor = TPhraseEditorCommands::Instance();
  const TPlexaEditorFrameCommands* frame = TPlexaEditorFrameCommands::Instance();
  const TVelmoraSong* song = frame ? frame->Song() : nullptr;
  if (!editor || !editor->IsShownWithParents() || !song) {
    return -1;
  }
  // The cast gives null both for no phrase and for one of another type. The generator is then null
  // too, so its test below also guards the uses of phrase.
  const auto* phrase = dynamic_cast<const TInstrumentPhrase*>(song->SelectedPhrase());
  const TInstrumentPhraseGenerator* generator = phrase ? phrase->PhraseGenerator() : nullptr;
  if (!generator || !phrase->InstrumentColumnIsVisible() ||
      generator->PlaybackModeValue() == TInstrumentTypes::TPhrasePlaybackMode::kOff) {
    return -1;
  }
  return song->SelectedSampleIndex();
}

bool TPlexaKeyboardHandler::HandleWindowKeyBindings(const TKeyboardKey& key, bool released,
                                                    bool repeat) {
  TKeyboardBindings* bindings = mViews.KeyBindings();
  return bindings && bindings->HandleKey(mViews.WindowScope(), key, released, repeat);
}

bool TPlexaKeyboardHandler::HandleFocusedViewKeyBindings(const TKeyboardKey& key, bool released,
                                                         bool repeat) {
  TKeyboardBindings* bindings = mViews.KeyBindings();
  const TKeyBindingScope focused = mViews.FocusedViewScope();
  // A null scope means that no view other than the window has the focus.
  return bindings && focused && bindings->HandleKey(focused, key, released, repeat);
}

bool TPlexaKeyboardHandler::TrackPhraseEditorSelection(const TKeyboardKey& key) {
  TPhraseEditorCommands* editor = TPhraseEditorCommands::Instance();
  return editor && editor->HasKeyboardFocus() &&
         editor->HandleSelectionKey(TKeyboardKey::WithCurrentModifiers(key));
}

void TPlexaKeyboardHandler::HandlePianoKeyRelease(const TKeyboardKey& key, bool released,
                                                  bool repeat) {
  // Found by its code: a key let go while a modifier is down ends too.
  if (released && !repeat && mPressedPianoKeys.count(key.KeyCode()) > 0) {
    ReleasePianoKey(key.KeyCode());
  }
}

// Computes the note from the code alone, with the same base as the note-on: piano index 4 gives 52
// in both. A change to one must be made to the other.
void TPlexaKeyboardHandler::ReleasePianoKey(int32_t keyCode) {
  mPressedPianoKeys.erase(keyCode);
  TLiveNoteInput::Current().PostNoteOff(TKeyboardKey(keyCode, kKeyModifierNone).PianoNoteIndex() +
                                        kPianoBaseNote);
}

void TPlexaKeyboardHandler::ReleaseAllPianoKeys() {
  while (!mPressedPianoKeys.empty()) {
    // Reads the last element afresh on each pass, as ReleasePianoKey erases it and would
    // invalidate a kept iterator. The code is passed by value and outlives the erase.
    ReleasePianoKey(*mPressedPianoKeys.rbegin());
  }
}

void TPlexaKeyboardHandler::ResetPhraseEditorKeyState() {
  if (TPhraseEditorCommands* editor = TPhraseEditorCommands::Instance()) {
    editor->ResetKeyState();
  }
}

}  // namespace velmora
