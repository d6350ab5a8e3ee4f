/*
 * Connects the keyboard code to the player, the MIDI mapping frames, the sample recorder and the
 * colour picker. Each call looks its target up anew through Instance() and, when there is none,
 * does nothing or answers false. Notes take the way through TLiveNoteInput::Current(), which
 * chooses between an override and the player's input.
 */
#include "plugin_shell/plugin/PlexaKeyboardSeams.h"

#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/sample/SampleRecordDialog.h"
#include "gui/widgets/ColorPicker.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

// The player engine of the calling instance.
class TPlayerLiveNoteInput : public TLiveNoteInput {
 public:
  void PostNoteOn(int32_t sample, int32_t note, int32_t velocity, bool octaveRelative) override {
    if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
      input->PostNoteOn(sample, note, velocity, octaveRelative, false, 0);
    }
  }
  void PostNoteOff(int32_t note) override {
    if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
      input->PostNoteOff(note, false, 0);
    }
  }
  void PostStopAllNotes() override {
    if (TPlayerEngine* engine = TPlayerEngine::Instance()) {
      engine->PostStopAllNotes();
    }
  }
  bool IsTrackSounding(int32_t track) const override {
    TPlayerEngine* engine = TPlayerEngine::Instance();
    return engine && engine->PlayerSong().IsTrackSounding(track);
  }
  // Nothing is stored here: a call made while no input handler exists has no later effect.
  void SetWindowFocusGating(bool gated) override {
    if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
      input->SetWindowGating(gated);
    }
  }
  void SetWindowFocused(bool focused) override {
    if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
      input->SetWindowActive(focused);
    }
  }
};

}  // namespace

// The choice is made on each call, so fetch the input for each use: a kept reference would miss an
// override that appears later and could outlast one that ends.
TLiveNoteInput& TLiveNoteInput::Current() {
  // Holds no state, so one object can serve all callers; its methods find the engine or handler
  // themselves.
  static TPlayerLiveNoteInput sPlayer;
  if (TLiveNoteInputOverride* override = TLiveNoteInputOverride::Instance()) {
    return *override;
  }
  return sPlayer;
}

bool TPlexaKeyboardViews::IsMappingFrameSelected() {
  const TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
  return statics && statics->IsFrameSelectedWhileMapping();
}

void TPlexaKeyboardViews::RemoveSelectedMapping() {
  if (TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance()) {
    statics->RemoveSelectedMapping();
  }
}

namespace {

// A dialog object without a window handle counts as closed, and the three recorder methods below
// all go by this.
TSampleRecordDialog* OpenRecorder() {
  TSampleRecordDialog* dialog = TSampleRecordDialog::Instance();
  return dialog && dialog->HasHandle() ? dialog : nullptr;
}

}  // namespace

bool TPlexaKeyboardViews::IsRecordingDialogOpen() { return OpenRecorder() != nullptr; }

void TPlexaKeyboardViews::CancelRecordingDialog() {
  if (TSampleRecordDialog* dialog = OpenRecorder()) dialog->CancelOrClose();
}

void TPlexaKeyboardViews::StartStopRecording() {
  if (TSampleRecordDialog* dialog = OpenRecorder()) dialog->StartOrStop();
}

bool TPlexaKeyboardViews::IsColourPickerOpen() {
  const TColorPickerWindow* window = TColorPickerWindow::Instance();
  return window && window->HasHandle();
}

void TPlexaKeyboardViews::CloseColourPicker() {
  // The window is held in a TPtr across Destroy(), where the query above makes do with a plain
  // pointer. One without a handle is not destroyed again.
  if (const TPtr<TColorPickerWindow> window = TColorPickerWindow::Instance()) {
    if (window->HasHandle()) window->Destroy();
  }
}

}  // namespace velmora
