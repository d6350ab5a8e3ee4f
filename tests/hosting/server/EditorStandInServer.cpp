// The plug-in server with an editor window that is only bookkeeping: the
// editor tests of the server run it in place of the real program, without
// a display. Its window's id is the sum of the parent's two halves plus 1,
// so the test sees the parent cross whole; a window placing itself stands
// at (100, 100) of a 1920 x 1080 screen.

#include <cstdint>

#include "hosting/editors/PluginEditorGuiServices.h"
#include "hosting/server/PluginServer.h"
#include "hosting/vst/VstPlug.h"

namespace velmora {
namespace {

class TBookkeepingEditor final : public TAudioPluginEditor {
 public:
  explicit TBookkeepingEditor(TVstPlug& plug) : TAudioPluginEditor(&plug) {}

  void* WindowHandle() const override { return reinterpret_cast<void*>(mWindow); }
  bool OpenWindow(TPluginWindowPositionObservable* position, void* parentWindow) override {
    const auto parent = uint64_t(reinterpret_cast<uintptr_t>(parentWindow));
    mWindow = uintptr_t(uint32_t(parent) + uint32_t(parent >> 32) + 1);
    const bool stored = position && position->Value() != TPluginWindowPosition();
    mPosition = stored ? position->Value() : TPluginWindowPosition{100, 100};
    return true;
  }
  void CloseWindow() override { mWindow = 0; }
  TPluginEditorSize WindowSize() const override { return {}; }
  void ResizeWindow(const TPluginEditorSize& /*size*/) override {}
  TPluginWindowPosition WindowPosition() const override { return mPosition; }
  void SetWindowPosition(const TPluginWindowPosition& position) override { mPosition = position; }

 private:
  uintptr_t mWindow = 0;
  TPluginWindowPosition mPosition;
};

TObservableBaseType<bool>* KeyboardAccess() {
  static TObservableBaseType<bool>* access = new TObservableBaseType<bool>(false);
  return access;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  TVstPlug::SetEditorCreator(
      [](TVstPlug& plug) { return TPtr<TAudioPluginEditor>(new TBookkeepingEditor(plug)); });
  TPluginEditorGuiServices services;
  services.mpKeyboardAccess = [] { return KeyboardAccess()->Value(); };
  services.mpSetKeyboardAccess = [](bool on) { KeyboardAccess()->SetValue(on); };
  services.mpKeyboardAccessObservable = []() -> TObservable* { return KeyboardAccess(); };
  services.mpDesktopWorkArea = [] { return X11::TScreenRect{0, 0, 1920, 1080}; };
  services.mpMonitorWorkAreaAt = [](int, int) { return X11::TScreenRect{0, 0, 1920, 1080}; };
  SetPluginEditorGuiServices(services);
  return RunPluginServer(argc, argv);
}
