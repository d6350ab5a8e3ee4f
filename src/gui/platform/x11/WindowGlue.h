#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

class TWindow;
class TWindowGlueImpl;

// Glues the plug-in's GUI window (kind 4) into the native window the host
// gives its editor: the GUI window becomes the host window's child at
// (0, 0), the host's top-level window (or the host's "TPluginForm") tells
// the GUI of its focus changes, and the GUI or the host keeps the keyboard.
// X has no subclassing: the glue selects the top-level's focus and
// structure events on our connection instead, once per top-level. GUI role.
class TWindowGlue : public TReferenceCountable {
 public:
  // Flag bit 0 asks for a keyboard message hook, which X does not have.
  enum : uint32_t { kKeyboardHookFlag = 1 };

  TWindowGlue(TWindow* window, unsigned long hostWindow, bool guiOwnsFocus, uint32_t flags);
  ~TWindowGlue() override;
  TWindowGlue(const TWindowGlue&) = delete;
  TWindowGlue& operator=(const TWindowGlue&) = delete;

  bool GuiOwnsFocus() const;
  // A new value switches the keyboard window and focuses it; the same
  // value does nothing.
  void SetGuiOwnsFocus(bool guiOwnsFocus);
  // Grows the GUI window to the size and every window above it up to the
  // host's top-level by as much; 1 when resized, 0 without a native window.
  int ResizeHost(const TSurfaceSize& size);

  // The host's top-level window whose events the glue follows (also when
  // another glue follows them).
  unsigned long SubclassedWindow() const;
  // Whether this glue routes the top-level's focus changes.
  bool RoutesFocus() const;

 private:
  TPtr<TWindowGlueImpl> mpImpl;
};

}  // namespace velmora
