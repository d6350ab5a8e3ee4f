#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

class TView;

// What the plug-in's frame views ask of the plug-in above them: the two
// view preferences of "Config.xml" they follow, the window they live in,
// the application's state and the frame loop's clock. The plug-in fills
// the seam at its start; without it the views keep their own values, as in
// tests that build them alone. GUI role.
class TPlexaViewsHost {
 public:
  virtual ~TPlexaViewsHost() = default;

  // Messages of other threads are dropped until it is.
  virtual bool IsApplicationInitialized() = 0;
  // Milliseconds on the frame loop's clock.
  virtual uint64_t NowMs() = 0;
  virtual TObservableBaseType<bool>& EditorIsVisible() = 0;
  virtual TObservableBaseType<int>& SampleNavigatorWidth() = 0;
  // Switches the window of `view` between full and compact; the host may
  // refuse the size, and the preference then keeps its value.
  virtual void SetEditorVisible(TView& view, bool visible) = 0;
  // The compact window follows a change of the views' heights.
  virtual void RefreshCompactWindowSize(TView& view) = 0;
  // The key command a tab's button shows in its tooltip; none by default.
  virtual TKeyBindingHandler TabKeyBinding(int32_t /*tab*/) { return TKeyBindingHandler(); }
};

// The filled host, or the views' own one when none is.
TPlexaViewsHost& PlexaViewsHost();
void SetPlexaViewsHost(TPlexaViewsHost* host);

}  // namespace velmora
