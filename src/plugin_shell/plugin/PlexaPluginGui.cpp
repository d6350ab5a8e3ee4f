#include "plugin_shell/plugin/PlexaPluginGui.h"

#include "foundation/system/Seam.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/Window.h"
#include "gui/skins/Skin.h"
#include "gui/views/ViewWindow.h"
#include "plugin_shell/framework/Application.h"

namespace velmora {

namespace {

TSeam<TPlexaEditorClickHook> gPlexaEditorClickHook("editor click");

// The editor's main frame: the instance's skin's body panel over the whole window.
class TPlexaEditorFrame : public TMainFrameView {
 public:
  explicit TPlexaEditorFrame(TPlexaPluginGui& gui) : mGui(gui) {}

  void Draw(TSurface& surface) override {
    if (const TSkin* skin = TSkin::Instance()) {
      skin->DrawBodyPanel(surface, AbsoluteRect(), 0, TString(), 0, TFontRole::kStandard);
    }
  }
  bool IsOpaqueInRect(const TRect& /*rect*/) const override { return true; }

  // Only a left press reaches the hook.
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override {
    return TMainFrameView::OnMouseDown(x, y, flags);
  }
  bool OnMiddleMouseDown(int32_t x, int32_t y, int32_t flags) override {
    return TMainFrameView::OnMouseDown(x, y, flags);
  }
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override {
    return TMainFrameView::OnMouseDown(x, y, flags);
  }
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override {
    if (TMainFrameView::OnMouseDown(x, y, flags)) {
      return true;
    }
    const TPlexaEditorClickHook hook = gPlexaEditorClickHook.Get();
    TViewWindow* window = Window();
    if (!hook || !window) {
      return false;
    }
    hook(mGui, *window, TPoint{x, y});
    return true;
  }

  // Keys go to the bindings of the editor's focus class, the Global ones
  // among them, until views in the window take the keys.
  TKeyBindingScope KeyBindingScope() const override { return KeyBindingScopeOf<TPlexaPluginGui>(); }

 private:
  TPlexaPluginGui& mGui;
};

}  // namespace

void SetPlexaEditorClickHook(TPlexaEditorClickHook hook) { gPlexaEditorClickHook.Set(hook); }

TPlexaPluginGui::TPlexaPluginGui(TAudioPluginShell::TDocument* document) : TGui(document) {}

void TPlexaPluginGui::SetEditorWindow(TWindow* window) {
  // The open editor is the instance's main window: its key bindings are
  // built and loaded with it, and saved when it closes.
  if (auto* viewWindow = dynamic_cast<TViewWindow*>(window)) {
    viewWindow->SetMainFrameView(TPtr<TMainFrameView>(new TPlexaEditorFrame(*this)));
  }
  TApplication* application = TApplication::InitializedInstance();
  if (!application) {
    return;
  }
  if (window) {
    application->SetMainWindow(window);
  } else {
    application->ReleaseMainWindow();
  }
}

}  // namespace velmora
