#pragma once

#include <cstdint>
#include <set>

#include "foundation/memory/ReferenceCountable.h"
#include "gui/platform/events/KeyboardKey.h"

namespace velmora {

class TPlexaKeyboardViews;

// The plug-in window's key dispatcher: a key event is, in this order, a
// global key (Escape, Delete, Return in special situations), a value typed
// into the phrase editor, a note of the computer-keyboard piano or a key
// binding. Piano notes go to the live note input; every note it started
// ends when its key is released or the window loses the focus. GUI role.
class TPlexaKeyboardHandler : public TReferenceCountable {
 public:
  // The views belong to the GUI frame, which outlives the handler.
  explicit TPlexaKeyboardHandler(TPlexaKeyboardViews& views);
  ~TPlexaKeyboardHandler() override;

  // released: 1 for a key release, 0 for a press. True when the key was
  // used.
  bool HandleKeyEvent(const TKeyboardKey& key, int32_t released, bool repeat);
  // The window lost the focus: every held piano key ends, highest first.
  void ReleaseAllPianoKeys();
  // The window has the focus again.
  void ResetPhraseEditorKeyState();

  int32_t PressedPianoKeyCount() const { return static_cast<int32_t>(mPressedPianoKeys.size()); }

 private:
  bool HandleGlobalKeys(const TKeyboardKey& key, bool released, bool repeat);
  bool HandlePhraseEditorEditKey(const TKeyboardKey& key, bool released);
  bool HandlePianoKey(const TKeyboardKey& key, bool released, bool repeat);
  bool HandleWindowKeyBindings(const TKeyboardKey& key, bool released, bool repeat);
  bool HandleFocusedViewKeyBindings(const TKeyboardKey& key, bool released, bool repeat);
  bool TrackPhraseEditorSelection(const TKeyboardKey& key);
  void HandlePianoKeyRelease(const TKeyboardKey& key, bool released, bool repeat);
  // The sample a piano note plays: the selected one while the shown
  // phrase editor's phrase plays its instrument column, else -1.
  int32_t PianoSampleIndex() const;
  void ReleasePianoKey(int32_t keyCode);

  TPlexaKeyboardViews& mViews;
  // The piano keys whose note-off is due, by key code: a key counts as
  // held whatever modifiers are down at its release.
  std::set<int32_t> mPressedPianoKeys;
};

}  // namespace velmora
