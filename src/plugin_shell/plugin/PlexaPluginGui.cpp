#include "plugin_shell/plugin/PlexaPluginGui.h"

#include "foundation/system/Seam.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/Window.h"
#include "gui/skins/Skin.h"
#include "plugin_shell/framework/Application.h"

namespace velmora {

namespace {

TSeam<TPlexaEditorClickHook> gPlexaEditorClickHook("editor click");

// The editor's window: the instance's skin's body panel over the whole client area.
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
    if (const TSkin* skin = TSkin::Instance()) {
      skin->DrawBodyPanel(*surface, all, 0, TString(), 0, TFontRole::kStandard);
    }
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

  // Keys go to the bindings of the editor's focus class, the Global ones
  // among them, until views in the window take the keys.
  void OnKeyboardEvent(const TKeyboardEvent& event) override {
    if (auto* bindings = dynamic_cast<TKeyboardBindings*>(KeyBindings())) {
      bindings->HandleKey(KeyBindingScopeOf<TPlexaPluginGui>(), event.Key(),
                          event.IsReleased() != 0, event.IsRepeat());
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

void TPlexaPluginGui::SetEditorWindow(TWindow* window) {
  // The open editor is the instance's main window: its key bindings are
  // built and loaded with it, and saved when it closes.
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
