#pragma once

#include <gtest/gtest.h>

#include "gui/platform/events/InputEvents.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/Dialog.h"
#include "support/TestText.h"

namespace velmora {

namespace DialogTest {

using ViewsTest::CentreOf;

// One monitor whose work area is 1000 x 700 at the origin.
inline TRect TestMonitorAt(const TPoint&) { return TRect{0, 0, 1000, 700}; }

// The basic views rig with a main window that dialogs take as their
// parent, one monitor, and dialogs in their own frame unless a test asks
// for the system's.
class TDialogRig : public BasicViewsTest::TBasicViewsRig {
 public:
  TDialogRig() {
    mpMain = Window(kMainWindowKind);
    Platform().mpMainWindow = mpMain.Get();
    TScreenGeometry geometry;
    geometry.mpDesktopWorkArea = [] { return TRect{0, 0, 1000, 700}; };
    geometry.mpMonitorWorkAreaAt = &TestMonitorAt;
    SetScreenGeometry(geometry);
    TWindow::DisableSystemDialogFrames();
  }
  ~TDialogRig() override {
    TWindow::EnableSystemDialogFrames();
    SetScreenGeometry(TScreenGeometry());
    Platform().mpMainWindow = nullptr;
  }

  // A key as the platform sends it to the window.
  static void Stroke(TWindow* window, const TKeyboardKey& key, int32_t released = 0,
                     bool repeat = false) {
    Send(new TKeyboardEvent(key, released, repeat, window));
  }
  // Press and release.
  static void Type(TWindow* window, const TKeyboardKey& key) {
    Stroke(window, key);
    Stroke(window, key, 1);
  }
  // A left click at the window point.
  static void Click(TWindow* window, const TPoint& point) {
    Mouse(kMouseLeftDown, window, false, point);
    Mouse(kMouseLeftUp, window, false, point);
  }

  TPtr<TViewWindow> mpMain;
};

inline TKeyboardKey NamedKey(int32_t code, int32_t modifiers = kKeyModifierNone) {
  return TKeyboardKey(code, modifiers);
}
inline TKeyboardKey CharKey(char16_t character, int32_t modifiers = kKeyModifierNone) {
  return TKeyboardKey::ForCharacter(character, modifiers);
}
// The first button with the caption in the view's tree, null when none.
inline TButton* FindButton(TView* view, const char* caption) {
  auto* button = dynamic_cast<TButton*>(view);
  if (button && VelmoraTest::Utf8(button->Caption()) == caption) return button;
  for (const TPtr<TView>& child : view->Children()) {
    if (TButton* found = FindButton(child.Get(), caption)) return found;
  }
  return nullptr;
}
// The centre of a view in window coordinates.

}  // namespace DialogTest

}  // namespace velmora
