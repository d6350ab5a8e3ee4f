#pragma once

#include "gui/platform/graphport/PixelCopyGraphPort.h"

namespace velmora {

class TSurfaceImpl;

// The graph port on the X11 display: surfaces in the display's format over
// shared memory, presented by rectangles. It places the main window
// windowed or covering a monitor; without one (the plug-in's windows live
// in the host's) it stays without a mode. GUI role.
class TGraphPortImpl : public TPixelCopyGraphPort {
 public:
  // Throws TReadableException when no display can be opened. The first
  // one of the process chooses the interface's scale, unless it was set.
  TGraphPortImpl();
  ~TGraphPortImpl() override;

  // Makes the calling instance's graph port; the start-up text passes on.
  static void CreateInstance();
  static void DestroyInstance();

  bool IsInitialized() const override { return mSwitched && mMode != TGraphPortMode::kNone; }
  TGraphPortMode Mode() const override { return mMode; }
  void SetMode(TGraphPortMode mode) override;
  TWindow* MainWindow() const override { return mpMainWindow.Get(); }
  void SetMainWindow(TWindow* window) { mpMainWindow = window; }
  // Both restore every surface of the process; the display stays.
  void RecreateDevice() override { RestoreSurfaces(); }
  void RestoreSurfaces() override;
  TPtr<TSurface> CreateOffscreenSurface(const TSurfaceSize& size) override;
  TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                              const TRestoreCallback& restoreCallback) override;
  TPtr<TSurface> CreateWindowSurface(TWindow& window, const TSurfaceSize& size) override;
  // A failed presentation is skipped, never thrown.
  void PresentDirtyRects(TWindow& window, const TList<TRect>& rects) override;
  void BlitSurfaceToWindow(TWindow& window, const TPoint& destination, TSurface& surface,
                           const TRect& source) override;
  void ReleaseDevice() override;
  // The interface's scale: every surface holds that many device pixels
  // per logical one, and presentations are in device pixels.
  int DeviceScale() const override;

 protected:
  TPtr<TSurface> CreateLockedDeviceSurface(const TSurfaceSize& size,
                                           const TRestoreCallback& restoreCallback) override;

 private:
  TPtr<TSurfaceImpl> NewSurface(const TSurfaceSize& size, bool forWindow);
  // Null, with a log line, where the size cannot be had.
  TPtr<TSurface> NewSurfaceOrNull(const TSurfaceSize& size, bool forWindow);
  // Copies the rectangles of the surface into the window, moved by the
  // offset; skipped without a display or a native window.
  void PutRects(TWindow& window, TSurface& surface, const TList<TRect>& rects,
                const TPoint& offset);

  void PlaceWindowed(TWindow& window);
  void PlaceFullscreen(TWindow& window);

  TPtr<TWindow> mpMainWindow;
  TGraphPortMode mMode = TGraphPortMode::kNone;
  bool mSwitched = false;
  bool mHasDevice = false;
};

// Chooses the interface's scale from VELMORA_UI_SCALE and the server's
// Xft.dpi (the override alone without a display), once per process; a
// scale already set stays.
void ChooseProcessUiScale();

// Screen geometry in logical pixels: empty rectangles without a display.
TRect DesktopWorkArea();
// The monitor holding the point, else the nearest one; the screen without
// monitor information.
TRect MonitorRectAt(const TPoint& point);
// The full-screen rectangle while running full screen over the point, else
// the desktop's work area on the monitor at the point.
TRect MonitorWorkAreaAt(const TPoint& point);
// Nineteen twentieths of the work area at (0, 0).
TPoint DefaultWindowClientSize();
// X11 has no system colour dialog: the initial colour comes back.
TColor ChooseSystemColor(const TColor& initial);

}  // namespace velmora
