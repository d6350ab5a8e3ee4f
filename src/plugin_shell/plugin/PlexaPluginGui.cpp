#include "plugin_shell/plugin/PlexaPluginGui.h"

#include "foundation/system/Seam.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/Window.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

TSeam<TPlexaEditorClickHook> gPlexaEditorClickHook("editor click");

// The editor's window: the skin's body panel over the whole client area.
class TPlexaEditorWindow : public TWindow {
 public:
  explicit TPlexaEditorWindow(TPlexaPluginGui& gui)
      : TWindow(nullptr, kFrameWindowKind), mGui(gui) {}

  TList<TRect> Paint() override {
    TList<TRect> painted;
    TSurface* surface = Surface();
    if (!surface) {
      return painted;
    }
    const TSurfaceSize size = surface->Size();
    const TRect all{0, 0, size.mWidth, size.mHeight};
    DrawTexturedPanel(*surface, all, kSkinPanelBody, 0, TString(), TColor(), 0,
                      TFontRole::kStandard);
    painted.Append(all);
    return painted;
  }

  void OnMouseEvent(const TMouseEvent& event) override {
    if (event.Action() != kMouseLeftDown) {
      return;
    }
    if (const TPlexaEditorClickHook hook = gPlexaEditorClickHook.Get()) {
      hook(mGui, *this, event.Position());
    }
  }

 private:
  TPlexaPluginGui& mGui;
};

}  // namespace

void SetPlexaEditorClickHook(TPlexaEditorClickHook hook) { gPlexaEditorClickHook.Set(hook); }

TPlexaPluginGui::TPlexaPluginGui(TAudioPluginShell::TDocument* document) : TGui(document) {}

TPtr<TWindow> TPlexaPluginGui::NewEditorWindow() {
  return TPtr<TWindow>(new TPlexaEditorWindow(*this));
}

}  // namespace velmora
