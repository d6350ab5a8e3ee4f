#include "editors/plugin_views/PlexaViewsHost.h"

#include <chrono>

#include "foundation/system/Seam.h"

namespace velmora {

namespace {

TSeam<TPlexaViewsHost*> gPlexaViewsHost("plug-in views host");

// Views built alone: their own preferences, a steady clock, and a window
// that keeps its size.
class TStandaloneViewsHost : public TPlexaViewsHost {
 public:
  bool IsApplicationInitialized() override { return false; }
  uint64_t NowMs() override {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  }
  TObservableBaseType<bool>& EditorIsVisible() override { return mEditorIsVisible; }
  TObservableBaseType<int>& SampleNavigatorWidth() override { return mSampleNavigatorWidth; }
  void SetEditorVisible(TView& /*view*/, bool visible) override { mEditorIsVisible = visible; }
  void RefreshCompactWindowSize(TView& /*view*/) override {}

 private:
  TObservableBaseType<bool> mEditorIsVisible{true};
  TObservableBaseType<int> mSampleNavigatorWidth{200};
};

}  // namespace

TPlexaViewsHost& PlexaViewsHost() {
  if (TPlexaViewsHost* host = gPlexaViewsHost.Get()) return *host;
  static TStandaloneViewsHost sStandalone;
  return sStandalone;
}

void SetPlexaViewsHost(TPlexaViewsHost* host) { gPlexaViewsHost.Set(host); }

}  // namespace velmora
