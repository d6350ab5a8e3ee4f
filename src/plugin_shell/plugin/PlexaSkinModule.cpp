#include "plugin_shell/plugin/PlexaSkinModule.h"

#include "files/ThemeFiles.h"
#include "gui/platform/windows/Window.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"

namespace velmora {

namespace {

// Theme files load into the calling instance's colours; its skin then
// takes the new colours and every window draws again.
class TPlexaThemeColors : public TThemeColors {
 public:
  TDocumentNode& ColorsDocument() override { return *TSkinColors::Instance(); }
  void ColorsChanged() override {
    if (TSkin* skin = TSkin::Instance()) {
      skin->UpdateTextureColors();
    }
    for (TWindow* window : TWindow::Windows()) {
      window->InvalidateAll();
      if (!window->ParentWindow()) {
        window->Redraw();
      }
    }
  }
};

TPlexaThemeColors gPlexaThemeColors;

}  // namespace

void PlexaSkinModuleInit() { SetThemeColors(&gPlexaThemeColors); }

void PlexaSkinModuleExit() { SetThemeColors(nullptr); }

}  // namespace velmora
