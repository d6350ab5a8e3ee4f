#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/threads/Singleton.h"
#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

class TVelmoraSong;
class TWindow;

// What the computer keyboard and the key commands play through: the live
// note input, its stop request and the question whether a track sounds.
// Notes reach the audio thread only as commands.
class TLiveNoteInput {
 public:
  virtual ~TLiveNoteInput() = default;
  // Not marked as MIDI, no delay.
  virtual void PostNoteOn(int32_t sample, int32_t note, int32_t velocity, bool octaveRelative) = 0;
  virtual void PostNoteOff(int32_t note) = 0;
  virtual void PostStopAllNotes() = 0;
  // Any of the track's note columns sounds.
  virtual bool IsTrackSounding(int32_t track) const = 0;
  // Gated, the input's conditions also ask whether the plug-in window has
  // the system focus; the window tells it as it changes.
  virtual void SetWindowFocusGating(bool /*gated*/) {}
  virtual void SetWindowFocused(bool /*focused*/) {}

  // The instance's override when one lives, else the player's.
  static TLiveNoteInput& Current();
};

// Takes the place of the player's live note input while it lives.
class TLiveNoteInputOverride : public TLiveNoteInput,
                               public TGloballyAccessible<TLiveNoteInputOverride> {};

// The phrase editor view as the keyboard reaches it; the phrase editor
// registers itself once it exists. Without one nothing is edited.
class TPhraseEditorCommands : public TGloballyAccessible<TPhraseEditorCommands> {
 public:
  virtual ~TPhraseEditorCommands() = default;
  // The view and every parent up to the root are shown.
  virtual bool IsShownWithParents() const = 0;
  virtual bool HasKeyboardFocus() const = 0;
  // The key with the modifiers held; true when the editor used it.
  virtual bool HandleEditKey(const TKeyboardKey& key, bool released) = 0;
  // Writes notes into the phrase in edit mode; true when used.
  virtual bool HandlePianoKey(const TKeyboardKey& key, bool released) = 0;
  virtual bool HandleSelectionKey(const TKeyboardKey& key) = 0;
  // The keyboard selection anchor and the chord entry start again.
  virtual void ResetKeyState() = 0;
  virtual void AddNoteOff() = 0;
  virtual void AddSmartNoteOff() = 0;
  virtual void AddNoteOffRow() = 0;
  virtual void AddSmartNoteOffRow() = 0;
  virtual void PlayStopPreview() = 0;
};

// The plug-in's editor frame as the key commands reach it; the frame view
// registers itself once it exists. Without one the commands do nothing.
class TPlexaEditorFrameCommands : public TGloballyAccessible<TPlexaEditorFrameCommands> {
 public:
  virtual ~TPlexaEditorFrameCommands() = default;
  // The plug-in document's song.
  virtual TVelmoraSong* Song() const = 0;
  virtual bool IsPhraseEditorShown() const = 0;
  virtual void ShowPhraseEditor() = 0;
  virtual void HidePhraseEditor() = 0;
  virtual void ShowAndFocusKeyzones() = 0;
  virtual void ShowAndFocusWaveform() = 0;
  virtual void ShowAndFocusModulation() = 0;
  virtual void ShowAndFocusEffects() = 0;
  virtual void FocusSampleNavigator() = 0;
  // The plug-in preference that shows the disk browser; null while the
  // preferences do not exist.
  virtual TObservableBaseType<bool>* DiskBrowserVisibility() = 0;
  // The current disk browser view, if any, takes the keyboard focus.
  virtual void FocusDiskBrowser() = 0;
  // The window's main frame view moves the focus to the next (or the
  // previous) focus root, wrapping at either end.
  virtual void CycleFocus(TWindow& window, bool forward) = 0;
};

// The views of the plug-in window that the keyboard handler asks. Every
// answer but the mapping frames', the recorder's and the colour picker's is
// "none" here; the GUI frame answers for its views.
class TPlexaKeyboardViews {
 public:
  virtual ~TPlexaKeyboardViews() = default;
  // The window's key bindings and the scope of its root view.
  virtual TKeyboardBindings* KeyBindings() { return nullptr; }
  virtual TKeyBindingScope WindowScope() { return nullptr; }
  // The compact window: the editor area is hidden.
  virtual bool IsEditorAreaHidden() { return false; }
  // The scope of the focused view when one other than the window has the
  // focus, else null.
  virtual TKeyBindingScope FocusedViewScope() { return nullptr; }
  virtual bool FocusedViewHandlesKey(const TKeyboardKey& /*key*/, bool /*released*/,
                                     bool /*repeated*/) {
    return false;
  }
  // A MIDI-mapping frame is selected and the mapping mode is on.
  virtual bool IsMappingFrameSelected();
  // Unmaps the selected frame's macro or parameter and deselects it.
  virtual void RemoveSelectedMapping();
  // The instance's sample recorder, while its window exists.
  virtual bool IsRecordingDialogOpen();
  // Stops a running or armed recording, else closes the dialog.
  virtual void CancelRecordingDialog();
  virtual void StartStopRecording();
  // The instance's current picker window is open.
  virtual bool IsColourPickerOpen();
  virtual void CloseColourPicker();
};

}  // namespace velmora
