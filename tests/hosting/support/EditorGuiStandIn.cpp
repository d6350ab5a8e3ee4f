#include "hosting/support/EditorGuiStandIn.h"

#include <algorithm>

#include "hosting/editors/PluginEditorGuiServices.h"

namespace velmora::VelmoraTest {

namespace {

TEditorGuiStandIn* spCurrent = nullptr;

}  // namespace

TEditorGuiStandIn::TEditorGuiStandIn() {
  spCurrent = this;
  TPluginEditorGuiServices services;
  services.mpKeyboardAccess = [] { return spCurrent->mKeyboardAccess.Value(); };
  services.mpSetKeyboardAccess = [](bool on) { spCurrent->mKeyboardAccess.SetValue(on); };
  services.mpKeyboardAccessObservable = []() -> TObservable* {
    return &spCurrent->mKeyboardAccess;
  };
  services.mpAddKeyboardWindow = [](unsigned long handle) {
    spCurrent->mKeyboardWindows.push_back(handle);
  };
  services.mpRemoveKeyboardWindow = [](unsigned long handle) {
    std::erase(spCurrent->mKeyboardWindows, handle);
  };
  services.mpDesktopWorkArea = [] { return X11::TScreenRect{0, 0, 1920, 1080}; };
  services.mpMonitorWorkAreaAt = [](int, int) { return X11::TScreenRect{0, 0, 1920, 1080}; };
  SetPluginEditorGuiServices(services);
}

TEditorGuiStandIn::~TEditorGuiStandIn() {
  // The services go first, so no installed callback can meet the null pointer.
  SetPluginEditorGuiServices({});
  spCurrent = nullptr;
}

}  // namespace velmora::VelmoraTest
