#pragma once

#include "gui/platform/surface/Geometry.h"
#include "plugin_shell/base/AudioPluginShell.h"

namespace velmora {

class TPlexaPluginGui;

// What a left click in the editor's window does, until views in the window
// take the clicks. Tests install theirs; null removes it.
using TPlexaEditorClickHook = void (*)(TPlexaPluginGui& gui, TWindow& window,
                                       const TPoint& position);
void SetPlexaEditorClickHook(TPlexaEditorClickHook hook);

// The plug-in's editor: for now one main frame of the editor's size that
// shows the skin's body panel, hands left clicks to the hook and keys to
// the editor's key bindings. It is also the focus class of the plug-in's own
// key commands.
class TPlexaPluginGui : public TAudioPluginShell::TGui {
 public:
  static constexpr int32_t kEditorWidth = 1320;
  static constexpr int32_t kEditorHeight = 720;

  explicit TPlexaPluginGui(TAudioPluginShell::TDocument* document);

  int32_t Width() override { return kEditorWidth; }
  int32_t Height() override { return kEditorHeight; }
  void SetEditorWindow(TWindow* window) override;
};

}  // namespace velmora
