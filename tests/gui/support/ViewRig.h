#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/system/TestPluginInstance.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/platform/windows/WindowTestSupport.h"

namespace velmora {

class TMemorySurface;

namespace ViewTest {

using WindowTest::TTestWindow;
using WindowTest::TTestWindowPlatform;
using WindowTest::TWindowLog;

// A GUI without X for view tests: one plug-in instance in the GUI role with
// its event queue and the tests' platform (memory surfaces, a log of what
// the windows did). A test gets a window, input and a drawn surface:
//
//   TTestWindow* window = rig.Make("view");
//   rig.Mouse(kMouseLeftDown, window);
//   TMemorySurface* surface = rig.Draw(window);
class TViewRig {
 public:
  TViewRig();
  virtual ~TViewRig();
  TViewRig(const TViewRig&) = delete;
  TViewRig& operator=(const TViewRig&) = delete;

  // A window of the tree; roots are held by the rig, children by their
  // parents. What making it wrote is forgotten.
  TTestWindow* Make(const std::string& name, TWindow* parent = nullptr,
                    TWindowKind kind = kMainWindowKind);

  // Input, sent through the instance's queue as the platform sends it.
  static void Send(TApplicationEvent* event);
  static void Mouse(TMouseAction action, TWindow* window, bool autoRepeat = false,
                    const TPoint& position = TPoint{5, 6});
  static void Key(TWindow* window, int32_t released = 0);

  // Redraws the window with its children and answers its surface (null
  // when it has none: hidden, or the platform made none).
  TMemorySurface* Draw(TWindow* window);

  TWindowLog TakeLog();

  TTestPluginInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  const int32_t mIndex;
  TWindowLog mLog;
  std::unique_ptr<TTestWindowPlatform> mpPlatform;
  std::vector<TPtr<TWindow>> mRoots;
};

}  // namespace ViewTest

}  // namespace velmora
