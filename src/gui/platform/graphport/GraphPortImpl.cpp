/*
 * Runs the editor's drawing on X11: it holds the display connection, picks the interface scale,
 * places the main window, makes surfaces and copies their pixels to windows. Callers work in
 * logical pixels; sizes and rectangles are multiplied by the scale on the way to the device, and
 * screen geometry is converted back. Presenting and blitting both end in PutRects, which sends an
 * X image directly and converts other memory pixel by pixel. The constructor must get the display
 * before anything else here can work, and ReleaseDevice gives it back.
 */
#include "gui/platform/graphport/GraphPortImpl.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/graphport/DeviceErrors.h"
#include "gui/platform/graphport/DirtyRects.h"
#include "gui/platform/graphport/SurfaceImpl.h"
#include "gui/platform/surface/ScaledSurface.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "platform/x11/X11Display.h"

namespace velmora {

namespace {

// Pixel memory the display can read: an X image, shared where it can be.
class TX11NativeSurface : public TNativeSurface {
 public:
  // Takes ownership of the image.
  TX11NativeSurface(X11::TImage* image, const TSurfaceSize& size,
                    const TPixelFormatDescription& format)
      : mpImage(image), mSize(size), mFormat(format) {}

  TSurfaceSize Size() const override { return mSize; }
  TPixelFormatDescription PixelFormat() const override { return mFormat; }
  int32_t Lock(uint8_t*& pixels, int& pitch) override {
    // A lost connection is reported as a lost surface, and pixels and pitch are left unset, so a
    // caller must check the result before using them.
    if (X11::IsConnectionLost()) return kDeviceSurfaceLost;
    pixels = mpImage->Pixels();
    pitch = mpImage->Pitch();
    return kDeviceOk;
  }
  int32_t Unlock() override { return kDeviceOk; }
  int32_t Restore() override { return kDeviceOk; }
  X11::TImage& Image() const { return *mpImage; }

 private:
  std::unique_ptr<X11::TImage> mpImage;
  TSurfaceSize mSize;
  TPixelFormatDescription mFormat;
};

// The display's format; 5-5-5 where it has none of the two it can take.
TPixelFormatDescription DisplayPixelFormat() {
  const X11::TDisplayFormat display = X11::DisplayFormat();
  if (display.mBitsPerPixel == 0) {
    return StandardPixelFormat(TPixelFormatId::kRgb555);
  }
  return DescribePixelFormat(display.mBitsPerPixel, display.mRedMask, display.mGreenMask,
                             display.mBlueMask);
}

// The screen's device pixels in logical ones.
TRect ToRect(const X11::TScreenRect& rect) {
  return TRect{LogicalPixels(rect.mX), LogicalPixels(rect.mY), LogicalPixels(rect.mWidth),
               LogicalPixels(rect.mHeight)};
}

// Sides too large for any surface stay too large, without overflowing.
TSurfaceSize DeviceSize(const TSurfaceSize& size) {
  const auto side = [](int length) { return std::min(length, kMaxSurfaceSide + 1) * UiScale(); };
  return TSurfaceSize{side(size.mWidth), side(size.mHeight)};
}

}  // namespace

// Throws when no display opens. The destructor doesn't run then, and mHasDevice is set only after
// success, so each ReleaseDisplay in ReleaseDevice matches one successful acquire.
TGraphPortImpl::TGraphPortImpl() {
  TLog::Log("GraphPort", "Initializing X11...");
  std::string error;
  if (!X11::AcquireDisplay(error)) {
    throw TReadableException(TString::Format(
        "The X11 display failed to open (%s).\n\n$MProductString needs an X11 display to show its "
        "editor.",
        TString(error.c_str())));
  }
  mHasDevice = true;
  ChooseProcessUiScale();
}

TGraphPortImpl::~TGraphPortImpl() { ReleaseDevice(); }

// The first call settles the scale for the process and later ones return at once, so surfaces and
// windows can't end up with different scales.
void ChooseProcessUiScale() {
  if (IsUiScaleChosen()) {
    return;
  }
  // The host may ask for the editor's size before any window exists.
  std::string error;
  const bool held = X11::AcquireDisplay(error);
  // Read while the display is held, because the resource text comes from it. Without a display the
  // value is empty and the choice is left to ChooseUiScale and the environment variable.
  const std::string dpi = held ? ResourceValue(X11::ResourceManagerText(), "Xft.dpi") : "";
  if (held) {
    X11::ReleaseDisplay();
  }
  SetUiScale(ChooseUiScale(std::getenv("VELMORA_UI_SCALE"), dpi.c_str()));
  // The scale is a whole number, so the zeros are part of the format: 2 is logged as 200 %.
  TLog::Log("GraphPort", "Interface scale: %d00 %%", UiScale());
}

int TGraphPortImpl::DeviceScale() const { return UiScale(); }

void TGraphPortImpl::CreateInstance() {
  TGraphPort* graphPort = TSingleton<TGraphPort>::Instance();
  if (graphPort) {
    return;
  }
  // The constructor can throw. The guard then empties the global slot on the way out; it is
  // dismissed once the object exists.
  TScopeExit clearOnFailure([] { SetGlobalSlot(TGraphPort::Slot(), nullptr); });
  graphPort = new TGraphPortImpl();
  clearOnFailure.Dismiss();
  SetGlobalSlot(TGraphPort::Slot(), static_cast<TSingletonBase*>(graphPort));
  // The creator returns an untyped pointer and the destroyer casts it back to TSingletonBase, so
  // it must be converted to that base before it becomes void*. A pointer to another base could
  // have a different address.
  SetGlobalSlotCreator(TGraphPort::Slot(), [] {
    return static_cast<void*>(static_cast<TSingletonBase*>(new TGraphPortImpl()));
  });
  SetGlobalSlotDestroyer(TGraphPort::Slot(),
                         [](void* object) { delete static_cast<TSingletonBase*>(object); });
}

void TGraphPortImpl::DestroyInstance() {
  if (TGraphPort* graphPort = TGraphPort::Instance()) {
    delete graphPort;
  }
  RunAndClearPendingCallbacks();
}

void TGraphPortImpl::SetMode(TGraphPortMode mode) {
  TWindow* window = mpMainWindow.Get();
  if (!window || !window->Impl()) {
    TLog::Log("GraphPort", "No main window to place: the mode stays unset.");
    return;
  }
  // Done before the comparison with the current mode, so asking for fullscreen with a fixed-size
  // window that is already windowed changes nothing.
  if (mode == TGraphPortMode::kFullscreen && !window->Impl()->IsResizable()) {
    TLog::Log("GraphPort", "Enforce running windowed");
    mode = TGraphPortMode::kWindowed;
  }
  if (mode == mMode || mode == TGraphPortMode::kNone) {
    return;
  }
  TApplicationEventQueue* queue = TApplicationEventQueue::Instance();
  // Decided once, so that the event after the switch is sent exactly when the one before it was. A
  // listener can refuse the first event, and then the old mode stays untouched.
  const bool announce = ApplicationIsInitialized() && queue;
  if (announce) {
    const TPtr<TBeforeSwitchingWindowedModeEvent> before(new TBeforeSwitchingWindowedModeEvent());
    queue->SendEvent(before.Get());
    if (before->IsRefused()) {
      return;
    }
  }
  // No mode is in force while the window is being placed. If placing throws, the mode stays kNone,
  // and a later request for either mode isn't dismissed as already set.
  mMode = TGraphPortMode::kNone;
  mSwitched = false;
  if (mode == TGraphPortMode::kWindowed) {
    TLog::Log("GraphPort", "Initializing in WindowedMode");
    PlaceWindowed(*window);
  } else {
    TLog::Log("GraphPort", "Initializing in FullscreenMode");
    PlaceFullscreen(*window);
  }
  TLog::Log("GraphPort", "Successfully initialized");
  mMode = mode;
  mSwitched = true;
  if (announce) {
    const TPtr<TAfterSwitchingWindowedModeEvent> after(new TAfterSwitchingWindowedModeEvent());
    queue->SendEvent(after.Get());
  }
}

void TGraphPortImpl::PlaceWindowed(TWindow& window) {
  TWindowImpl& impl = *window.Impl();
  LogFullscreenState(false, TRect{});
  const TRect area = DesktopWorkArea();
  const TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
  const TSurfaceSize minimum = impl.MinimumClientSize();
  // The current client size holds only for a resizable window without preferences. With
  // preferences a resizable window takes the saved size, and a fixed one takes its minimum.
  TSurfaceSize wanted = impl.ClientSize();
  if (prefs && impl.IsResizable()) {
    wanted = TSurfaceSize{prefs->mWindowedModeSize.Value().mX, prefs->mWindowedModeSize.Value().mY};
  } else if (!impl.IsResizable()) {
    wanted = minimum;
  }
  // Within the work area, but never below the window's minimum.
  const auto fit = [](int size, int least, int most) {
    // std::clamp is undefined when the lower bound exceeds the upper, hence the first case. With a
    // minimum of 800 in an area of 600, a wish of 700 gives 800; with bounds 400 and 1000, a wish
    // of 1200 gives 1000.
    return least > most ? std::max(least, size) : std::clamp(size, least, most);
  };
  const TSurfaceSize size{fit(wanted.mWidth, minimum.mWidth, area.mWidth),
                          fit(wanted.mHeight, minimum.mHeight, area.mHeight)};
  const bool initialized = ApplicationIsInitialized();
  if (initialized) {
    impl.Hide();
  }
  const bool resizable = impl.IsResizable();
  // Resizing is allowed just for the size change below, and the window's own setting is put back
  // right after it.
  impl.SetResizable(true);
  if (impl.IsFullscreenStyle()) {
    impl.LeaveFullscreenStyle(size);
  } else {
    impl.SetClientSize(size);
  }
  impl.SetResizable(resizable);
  const TPoint position = prefs ? prefs->mWindowedModePosition.Value() : TPoint{-1, -1};
  // The pair -1,-1 stands for no saved position; a single -1 is an ordinary coordinate.
  if (position == TPoint{-1, -1}) {
    impl.CenterOnScreen();
  } else {
    impl.MoveFrameTo(TPoint{position.mX, position.mY});
  }
  if (initialized) {
    impl.Show(false, true);
  }
}

void TGraphPortImpl::PlaceFullscreen(TWindow& window) {
  TWindowImpl& impl = *window.Impl();
  const bool initialized = ApplicationIsInitialized();
  if (initialized) {
    impl.Hide();
  }
  const TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
  // This saved point selects the monitor to fill; without preferences it is the one at or nearest
  // to the origin.
  const TPoint match = prefs ? prefs->mFullScreenMonitorMatchPos.Value() : TPoint{0, 0};
  const TRect monitor = MonitorRectAt(TPoint{match.mX, match.mY});
  impl.EnterFullscreenStyle(monitor);
  LogFullscreenState(true, monitor);
  if (initialized) {
    impl.Show(true, true);
  }
  if (TCursor* cursor = TCursor::Instance()) {
    cursor->SetCursor(TCursor::kDefaultCursor);
  }
}

TPtr<TSurfaceImpl> TGraphPortImpl::NewSurface(const TSurfaceSize& size, bool forWindow) {
  CheckSurfaceSize(size);
  const TPixelFormatDescription format = DisplayPixelFormat();
  // Window surfaces are X images, shared where the server can, so that
  // either transfer can send them; offscreen ones only ever meet other
  // surfaces and stay plain memory.
  if (forWindow && format.mFormatId != TPixelFormatId::kRgb555) {
    // When no image can be made, the window gets plain memory below. PutRects then finds no X
    // image and converts the pixels instead.
    if (X11::TImage* image = X11::TImage::Create(size.mWidth, size.mHeight, format.mBitsPerPixel,
                                                 X11::HasSharedMemory())) {
      return TPtr<TSurfaceImpl>(
          new TSurfaceImpl(std::make_unique<TX11NativeSurface>(image, size, format), size));
    }
  }
  return TPtr<TSurfaceImpl>(
      new TSurfaceImpl(std::make_unique<THeapNativeSurface>(size, format), size));
}

void TGraphPortImpl::RestoreSurfaces() {
  ClearBitmapCache();
  TSurfaceImpl::RestoreAll();
}

TPtr<TSurface> TGraphPortImpl::CreateOffscreenSurface(const TSurfaceSize& size) {
  return ScaledSurfaceOver(NewSurfaceOrNull(DeviceSize(size), false), UiScale());
}

// Turns the exception for a refused size into a log line and a null pointer. The locked variants
// call NewSurface directly, so there the exception reaches the caller.
TPtr<TSurface> TGraphPortImpl::NewSurfaceOrNull(const TSurfaceSize& size, bool forWindow) {
  try {
    return NewSurface(size, forWindow);
  } catch (const TReadableException&) {
    TLog::Log("GraphPort", "Creating a surface of size %d,%d FAILED (%s)", size.mWidth,
              size.mHeight, DirectDrawErrorName(kDeviceTooBigSize));
    return {};
  }
}

TPtr<TSurface> TGraphPortImpl::CreateLockedOffscreenSurface(
    const TSurfaceSize& size, const TRestoreCallback& restoreCallback) {
  // Checks the size as the caller gave it; NewSurface checks again after scaling, since a side
  // within the limit can exceed it once multiplied.
  CheckSurfaceSize(size);
  return ScaledSurfaceOver(CreateLockedDeviceSurface(DeviceSize(size), restoreCallback), UiScale());
}

TPtr<TSurface> TGraphPortImpl::CreateLockedDeviceSurface(const TSurfaceSize& size,
                                                         const TRestoreCallback& restoreCallback) {
  return PrepareLockedSurface(NewSurface(size, false), restoreCallback);
}

TPtr<TSurface> TGraphPortImpl::CreateWindowSurface(TWindow& /*window*/, const TSurfaceSize& size) {
  return ScaledSurfaceOver(NewSurfaceOrNull(DeviceSize(size), true), UiScale());
}

void TGraphPortImpl::PresentDirtyRects(TWindow& window, const TList<TRect>& rects) {
  TSurface* surface = window.Surface();
  if (rects.Count() == 0 || !surface) {
    return;
  }
  const int scale = surface->DeviceScale();
  surface = surface->DeviceSurface();
  // Taken after the switch to the device surface, because the bands must span device pixels, like
  // the scaled rectangles added to them.
  const TSurfaceSize size = surface->Size();
  TDirtyScanlines dirty(TRect{0, 0, size.mWidth, size.mHeight});
  for (int index = 0; index < rects.Count(); ++index) {
    dirty.AddRect(ScaleRect(rects[index], scale));
  }
  TList<TRect> merged;
  // Enough for the result: each rectangle marks at most one unbroken run of bands, so merging
  // never yields more rectangles than went in.
  merged.Reserve(rects.Count());
  dirty.GetRects(merged);
  PutRects(window, *surface, merged, TPoint{0, 0});
}

void TGraphPortImpl::BlitSurfaceToWindow(TWindow& window, const TPoint& destination,
                                         TSurface& surface, const TRect& source) {
  // The window's pixels are the device's: its place at the interface's
  // scale, the source's at its own.
  const int windowScale = UiScale();
  const int sourceScale = surface.DeviceScale();
  TSurface& device = *surface.DeviceSurface();
  const TSurfaceSize size = device.Size();
  TList<TRect> rects;
  const TRect clipped =
      IntersectRects(ScaleRect(source, sourceScale), TRect{0, 0, size.mWidth, size.mHeight});
  if (clipped.IsEmpty()) {
    return;
  }
  rects.Append(clipped);
  // PutRects adds this offset to each source position. With window scale 2, destination 10, source
  // 3 and source scale 1 it is 20 - 3 = 17, so source column 3 lands on window column 20. It uses
  // the unclipped source, so pixels left after clipping keep their places.
  PutRects(window, device, rects,
           TPoint{destination.mX * windowScale - source.mX * sourceScale,
                  destination.mY * windowScale - source.mY * sourceScale});
}

void TGraphPortImpl::PutRects(TWindow& window, TSurface& surface, const TList<TRect>& rects,
                              const TPoint& offset) {
  const TWindowImpl* impl = window.Impl();
  if (rects.Count() == 0 || !impl || !impl->NativeHandle() || !X11::HasDisplay()) {
    return;
  }
  const auto windowId = reinterpret_cast<unsigned long>(impl->NativeHandle());
  // The cast gives null for surfaces in plain memory, which take the slower path below.
  if (auto* native =
          dynamic_cast<TX11NativeSurface*>(static_cast<TNativeSurface*>(surface.NativeSurface()))) {
    std::vector<X11::TScreenRect> screenRects;
    screenRects.reserve(static_cast<size_t>(rects.Count()));
    for (int index = 0; index < rects.Count(); ++index) {
      const TRect& r = rects[index];
      screenRects.push_back(X11::TScreenRect{r.mX, r.mY, r.mWidth, r.mHeight});
    }
    const TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
    // Without preferences the shared transfer stays off, as in compatibility mode.
    const bool sharedTransfer = prefs && !prefs->mCompatibilityBlitMode;
    native->Image().Put(windowId, screenRects.data(), static_cast<int>(screenRects.size()),
                        sharedTransfer, offset.mX, offset.mY);
    return;
  }
  // Another format than the display's: each rectangle is converted.
  const bool wasLocked = surface.IsLocked();
  // A caller may already hold the lock, so only a lock taken here is released at the end.
  if (!wasLocked && !surface.Lock()) {
    return;
  }
  for (int index = 0; index < rects.Count(); ++index) {
    const TRect& r = rects[index];
    const std::unique_ptr<X11::TImage> image(X11::TImage::CreateForDisplay(r.mWidth, r.mHeight));
    // Skips just this rectangle; the others are still sent.
    if (!image) {
      continue;
    }
    for (int y = 0; y < r.mHeight; ++y) {
      for (int x = 0; x < r.mWidth; ++x) {
        const TColor c = surface.Pixel(TPoint{r.mX + x, r.mY + y});
        image->SetPixel(x, y, static_cast<uint8_t>(c.mRed), static_cast<uint8_t>(c.mGreen),
                        static_cast<uint8_t>(c.mBlue));
      }
    }
    const X11::TScreenRect whole{0, 0, r.mWidth, r.mHeight};
    // The image holds only this rectangle and starts at 0,0, so its position joins the offset. The
    // direct path passes the offset alone, because its rectangles carry their positions.
    image->Put(windowId, &whole, 1, false, r.mX + offset.mX, r.mY + offset.mY);
  }
  if (!wasLocked) {
    surface.Unlock();
  }
}

void TGraphPortImpl::ReleaseDevice() {
  mpMainWindow = nullptr;
  // Makes a second call harmless: the display is given back once, while the main window reference
  // is dropped in either case.
  if (!mHasDevice) {
    return;
  }
  TLog::Log("GraphPort", "Releasing X11...");
  mSwitched = false;
  mMode = TGraphPortMode::kNone;
  mHasDevice = false;
  X11::ReleaseDisplay();
}

TRect DesktopWorkArea() { return ToRect(X11::DesktopWorkArea()); }

// Finds the monitor that holds the point, or else the nearest one, by squared distance. On equal
// distance the first listed wins. If no monitors are reported, the whole screen is used.
TRect MonitorRectAt(const TPoint& point) {
  const std::vector<X11::TScreenRect> monitors = X11::MonitorRects();
  if (monitors.empty()) {
    return ToRect(X11::ScreenRect());
  }
  long best = LONG_MAX;
  TRect nearest;
  for (const X11::TScreenRect& screenMonitor : monitors) {
    const TRect monitor = ToRect(screenMonitor);
    // Zero when the point lies within the monitor's columns, the last one included. For a monitor
    // from 0 with width 1920, x = 2000 gives 2000 - 1919 = 81.
    const long dx =
        std::max({monitor.mX - point.mX, 0, point.mX - (monitor.mX + monitor.mWidth - 1)});
    const long dy =
        std::max({monitor.mY - point.mY, 0, point.mY - (monitor.mY + monitor.mHeight - 1)});
    const long distance = dx * dx + dy * dy;
    if (distance < best) {
      best = distance;
      nearest = monitor;
    }
  }
  return nearest;
}

// On a monitor in fullscreen use the full rectangle counts, including parts outside the desktop's
// work area. Elsewhere the result is what the work area and the nearest monitor share.
TRect MonitorWorkAreaAt(const TPoint& point) {
  const TRect fullscreen = TGraphPort::FullscreenRect();
  if (TGraphPort::IsFullscreen() && point.mX >= fullscreen.mX && point.mY >= fullscreen.mY &&
      point.mX < fullscreen.mX + fullscreen.mWidth &&
      point.mY < fullscreen.mY + fullscreen.mHeight) {
    return fullscreen;
  }
  return IntersectRects(DesktopWorkArea(), MonitorRectAt(point));
}

TPoint DefaultWindowClientSize() {
  const TRect area = MonitorWorkAreaAt(TPoint{0, 0});
  // Nineteen twentieths of each side, as width and height in a point. The product comes first
  // because 19 / 20 is 0 in whole numbers: 1920 by 1040 gives 1824 by 988.
  return TPoint{area.mWidth * 19 / 20, area.mHeight * 19 / 20};
}

TColor ChooseSystemColor(const TColor& initial) { return initial; }

}  // namespace velmora
