#pragma once

#include "plugin_shell/plugin/PlexaKeyboardSeams.h"

namespace velmora {

// The keyboard's way into the newest phrase editor view of the instance;
// made with the plug-in's GUI. Without a view every key passes on.
class TPlexaPhraseEditorCommands : public TPhraseEditorCommands {
 public:
  bool IsShownWithParents() const override;
  bool HasKeyboardFocus() const override;
  bool HandleEditKey(const TKeyboardKey& key, bool released) override;
  bool HandlePianoKey(const TKeyboardKey& key, bool released) override;
  bool HandleSelectionKey(const TKeyboardKey& key) override;
  void ResetKeyState() override;
  void AddNoteOff() override;
  void AddSmartNoteOff() override;
  void AddNoteOffRow() override;
  void AddSmartNoteOffRow() override;
  void PlayStopPreview() override;
};

}  // namespace velmora
