/*
 * Runs the toolkit's windows on X11. A TX11WindowImpl owns one native window and enters it in a
 * handle map, through which incoming X events find their object again. ProcessNextEvent takes an
 * event off the connection, DispatchEvent offers it to the shared filters and then to HandleEvent
 * of the window it names, which turns it into toolkit mouse, key, focus, size and paint calls.
 * Fields hold logical pixels, converted to device pixels where X is called. Whether the
 * application is active is process-wide state shared by all instances, so this code belongs on the
 * one GUI thread.
 */
#include "gui/platform/x11/WindowImplX11.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <strings.h>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/Product.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/Utf8.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/platform/x11/CursorImpl.h"
#include "gui/platform/x11/DragSource.h"
#include "gui/platform/x11/DropTarget.h"
#include "gui/platform/x11/KeyTables.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/MessageLoop.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace velmora {

namespace {

// In milliseconds, the unit of X event timestamps. The comparison is strict: a press exactly 500
// after the last one starts a new click.
constexpr unsigned long kDoubleClickTime = 500;
// In logical pixels, measured on each axis separately and inclusive: 4 to the side and 4 down
// still counts as the same spot.
constexpr int kDoubleClickDistance = 4;

// Null once the connection is lost: callers then leave the server alone.
Display* TheDisplay() { return static_cast<Display*>(X11::NativeDisplay()); }

// The connection for calls on the native window; null without either.
Display* DisplayFor(unsigned long window) { return window ? TheDisplay() : nullptr; }

using X11::AtomNamed;

// Shared by every instance: all run their GUI on the host's GUI thread.
std::map<unsigned long, TX11WindowImpl*>& HandleMap() {
  // The pointers don't own. The constructor adds an entry once the native window exists, and each
  // way of losing that window erases it, so a lookup can't return an object whose window is gone.
  static std::map<unsigned long, TX11WindowImpl*> sMap;
  return sMap;
}

// Set when the application loses the focus and read by PassFocusOn as its last choice. The
// reference is weak, so remembering a window doesn't keep it alive.
TWeakPtr<TWindow>& RememberedFocusWindow() {
  static TWeakPtr<TWindow> sWindow;
  return sWindow;
}

// Zero while no host window is waiting for an editor.
unsigned long gNextHostWindow = 0;
// What the instances were last told. OnFocusIn and LeaveApplicationIfFocusLeft compare against it,
// so moving the focus among our own windows announces nothing.
bool gApplicationActive = false;
// Above zero while LeaveApplicationIfFocusLeft runs. PassFocusOn then does nothing, so popups
// closed by the deactivation can't pull the focus back from the other application.
int gDeactivationDepth = 0;

TWindowImpl* MakeWindowImpl(TWindow& window) { return new TX11WindowImpl(window); }

// The process's input method, opened on first need; null when there is
// none (characters then come from the key map alone).
XIM InputMethod() {
  static XIM sMethod = nullptr;
  // One try per connection: a closed connection took its method along.
  static int sConnection = 0;
  if (!TheDisplay()) return nullptr;
  if (sConnection != X11::ConnectionGeneration()) {
    // Stored before the attempt, so a failed one isn't repeated at every call; the next connection
    // has another generation and tries again.
    sConnection = X11::ConnectionGeneration();
    // The modifiers take part in choosing the input method, so they have to be set before XOpenIM.
    XSetLocaleModifiers("");
    sMethod = XOpenIM(TheDisplay(), nullptr, nullptr, nullptr);
  }
  return sMethod;
}

// Translates the mask bits of an X event: ShiftMask with Mod1Mask gives Shift and Alt. Other bits,
// such as Caps Lock or the pressed mouse buttons, are dropped.
int32_t ModifiersOfState(unsigned int state) {
  int32_t modifiers = 0;
  if (state & ShiftMask) modifiers |= kKeyModifierShift;
  if (state & ControlMask) modifiers |= kKeyModifierControl;
  if (state & Mod1Mask) modifiers |= kKeyModifierAlt;
  return modifiers;
}

// Xlib takes items of format 32 as an array of long, even where a long has 64 bits; an array of
// int32_t would be read wrongly. Without a window or a connection nothing happens.
void SetCardinals(unsigned long window, const char* name, const long* values, int count) {
  if (Display* display = DisplayFor(window)) {
    XChangeProperty(display, window, AtomNamed(name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
  }
}

// A count of zero leaves the property in place but empty; it isn't deleted.
void SetAtoms(unsigned long window, const char* name, const Atom* values, int count) {
  if (Display* display = DisplayFor(window)) {
    XChangeProperty(display, window, AtomNamed(name), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
  }
}

// A client message to the root, as EWMH asks of state changes of mapped
// windows.
void SendToRoot(unsigned long window, const char* type, long a0, long a1, long a2) {
  // The unused data items stay zero, as the event is zero-initialized below.
  Display* display = DisplayFor(window);
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = AtomNamed(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = a0;
  event.xclient.data.l[1] = a1;
  event.xclient.data.l[2] = a2;
  // A window manager selects these two masks on the root, and that is how an event sent to the
  // root reaches it.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

using X11::FocusedWindow;

// The 32-bit items of a window's property of the type; empty when missing.
std::vector<long> ReadLongs(unsigned long window, const char* name, unsigned long type) {
  // The window may belong to another client and vanish at any moment; the trap keeps the resulting
  // X error from ending the process.
  X11::BeginErrorTrap();
  const X11::TWindowProperty property =
      X11::ReadWindowProperty(window, AtomNamed(name), type, 64, false);
  X11::EndErrorTrap();
  std::vector<long> items;
  if (property.mFormat != 32) return items;
  // Format-32 items arrive as longs, so with 8-byte longs a property of 16 bytes yields two items.
  // A remainder smaller than a long is cut off.
  items.resize(property.mBytes.size() / sizeof(long));
  std::copy_n(property.mBytes.data(), items.size() * sizeof(long),
              reinterpret_cast<char*>(items.data()));
  return items;
}

// An EWMH window manager names its check window on the root.
bool HasWindowManager() {
  // Asked of the server at each call and not cached, so a window manager started later is noticed.
  Display* display = TheDisplay();
  return display &&
         !ReadLongs(DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
}

unsigned long ParentOf(unsigned long window) { return X11::ParentWindow(window); }

// Our window that holds the native window, or null.
TX11WindowImpl* OwnWindowAtOrAbove(unsigned long window) {
  // Starts with the window itself, so a foreign window embedded in one of ours counts as ours too.
  // The depth limit bounds the number of server queries; a zero window gives null at once.
  for (int depth = 0; window && depth < 64; ++depth) {
    if (TX11WindowImpl* impl = TX11WindowImpl::ImplOfHandle(window)) return impl;
    window = ParentOf(window);
  }
  return nullptr;
}

// The screen's device pixels in logical ones.
TRect LogicalScreenRect(const X11::TScreenRect& rect) {
  return TRect{LogicalPixels(rect.mX), LogicalPixels(rect.mY), LogicalPixels(rect.mWidth),
               LogicalPixels(rect.mHeight)};
}

// With atPoint, picks the monitor holding the point; without it, the first monitor listed. When no
// monitor matches, the whole desktop's work area is returned.
TRect WorkAreaAt(const TPoint& point, bool atPoint) {
  const TRect work = LogicalScreenRect(X11::DesktopWorkArea());
  const std::vector<X11::TScreenRect> monitors = X11::MonitorRects();
  for (const X11::TScreenRect& screenMonitor : monitors) {
    const TRect monitor = LogicalScreenRect(screenMonitor);
    if (RectContains(monitor, point) || !atPoint) {
      // Cuts panels off the monitor: a monitor of 1920 by 1080 at 0,0 and a work area of 1920 by
      // 1050 at 0,30 give the latter. Monitors outside the work area fall back to the work area
      // itself.
      const TRect area = IntersectRects(monitor, work);
      return area.IsEmpty() ? work : area;
    }
  }
  return work;
}

// Every instance with windows hears it: the application's activation is
// the process's, whichever instance's window the focus moves through.
void SendToInstanceQueues(TApplicationEvent* (*make)(), bool post = false) {
  // The instances are gathered before anything is sent: handlers may open or close windows, which
  // would change the map under the loop. The set also makes an instance with several windows hear
  // the event once. The factory runs once per queue, as each takes an event of its own.
  std::set<int32_t> instances;
  for (const auto& [handle, impl] : HandleMap()) {
    if (TWindow* window = TX11WindowImpl::WindowOfHandle(handle)) {
      instances.insert(window->InstanceIndex());
    }
  }
  for (const int32_t instance : instances) {
    // Selects the instance whose queue the Instance call below returns. Instances without a queue
    // are skipped.
    TScopedInstanceContext context(instance);
    if (TApplicationEventQueue* queue = TApplicationEventQueue::Instance()) {
      if (post) {
        queue->PostEvent(make());
      } else {
        queue->SendEvent(make());
      }
    }
  }
}

// The deepest of our windows under the pointer: the pointer's chain of
// windows from the root down. X grabs the pointer for the pressed window
// only implicitly, so the chain answers during a drag too.
TWindow* ToolkitWindowUnderPointer() {
  // Windows can disappear between two steps of the descent, so all of it runs inside one error
  // trap.
  Display* display = TheDisplay();
  if (!display) return nullptr;
  TWindow* found = nullptr;
  Window window = DefaultRootWindow(display);
  X11::BeginErrorTrap();
  for (int depth = 0; window && depth < 64; ++depth) {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    // Fails when the pointer is on another screen; what has been found so far is then the answer.
    if (!XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask)) break;
    if (child) {
      // The descent goes on after a match, so a nested window of ours replaces its parent, while a
      // foreign child leaves the last of ours as the result.
      if (TWindow* ours = TX11WindowImpl::WindowOfHandle(child)) found = ours;
    }
    window = child;
  }
  X11::EndErrorTrap();
  return found;
}

}  // namespace

// ---- making

void TX11WindowImpl::Install() {
  SetWindowImplCreator(&MakeWindowImpl);
  SetWindowUnderMouseFinder(&ToolkitWindowUnderPointer);
  InstallMessagePump();
  InstallOutsideFileDrags();
}

// Call this immediately before creating the editor's frame window. The next window constructed
// uses the handle up, whatever its kind, though only a frame window takes it as parent.
void TX11WindowImpl::SetNextHostWindow(unsigned long hostWindow) { gNextHostWindow = hostWindow; }

// Creates the native window with 1 by 1 pixel and leaves it unmapped: size and position come from
// the SetClient methods, mapping from Show. Throws TReadableException when there is no connection
// or X refuses the window. A throwing constructor gets no destructor call, so each failing path
// releases the display itself.
TX11WindowImpl::TX11WindowImpl(TWindow& window)
    : mWindow(window), mInstanceIndex(CurrentInstanceIndex()) {
  std::string error;
  mHoldsDisplay = X11::AcquireDisplay(error);
  Display* display = TheDisplay();
  if (!display) {
    if (mHoldsDisplay) X11::ReleaseDisplay();
    throw TReadableException(TString::Format("CreateWindow failed (Error: %s)!",
                                             TString().FromMultiByte(error.c_str())));
  }
  const TWindowKind kind = window.WindowKind();
  const bool lists = kind == kPopupWindowKind || kind == kTooltipWindowKind;
  unsigned long parent = DefaultRootWindow(display);
  if (kind == kFrameWindowKind && gNextHostWindow) {
    parent = gNextHostWindow;
    mIsAttached = true;
  }
  gNextHostWindow = 0;
  XSetWindowAttributes attributes{};
  // Override-redirect windows bypass the window manager: popups and tooltips appear exactly where
  // they are put, with no frame and without being given the focus.
  attributes.override_redirect = lists ? True : False;
  attributes.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | ButtonPressMask |
                          ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                          PropertyChangeMask;
  // Without a background the server doesn't clear exposed areas before we paint them, which would
  // flicker.
  attributes.background_pixmap = None;
  // On a resize the server keeps the old content at the top left instead of discarding it, until
  // the new surface is presented.
  attributes.bit_gravity = NorthWestGravity;
  X11::BeginErrorTrap();
  mHandle =
      XCreateWindow(display, parent, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWEventMask | CWBackPixmap | CWBitGravity, &attributes);
  const int code = X11::EndErrorTrap();
  // The error code decides here: Xlib allots window ids on the client side, so XCreateWindow
  // returns an id even when the server refuses the window.
  if (code || !mHandle) {
    if (mHandle && !code) XDestroyWindow(display, mHandle);
    mHandle = 0;
    if (mHoldsDisplay) X11::ReleaseDisplay();
    throw TReadableException(
        TString::Format("CreateWindow failed (Error: %s)!", IntToString(code)));
  }
  // The class names the windows to the window manager.
  std::string className = ProductString().CString();
  // Gives popups and tooltips a class of their own, so rules for the product's class don't apply
  // to them.
  if (lists) className += "_Lists";
  XClassHint hint{};
  hint.res_name = className.data();
  hint.res_class = className.data();
  XSetClassHint(display, mHandle, &hint);
  // What follows speaks to the window manager, which handles neither override-redirect windows nor
  // those inside a host.
  if (!lists && !mIsAttached) {
    // With this protocol the window manager asks for closing by a client message, which
    // HandleEvent passes to OnCloseRequest. Without it, closing the window would cut the whole
    // client off.
    Atom deleteWindow = AtomNamed("WM_DELETE_WINDOW");
    XSetWMProtocols(display, mHandle, &deleteWindow, 1);
    const Atom type = AtomNamed(kind == kMainWindowKind || kind == kFrameWindowKind
                                    ? "_NET_WM_WINDOW_TYPE_NORMAL"
                                    : "_NET_WM_WINDOW_TYPE_DIALOG");
    SetAtoms(mHandle, "_NET_WM_WINDOW_TYPE", &type, 1);
    TWindow* owner = window.ParentWindow();
    if (owner && owner->HasHandle() && owner->Impl()->NativeHandle()) {
      const auto* ownerImpl = dynamic_cast<const TX11WindowImpl*>(owner->Impl());
      // An owner of this class that hasn't been shown yet isn't named as one; an owner of another
      // class can't be asked and is named regardless.
      if (!ownerImpl || ownerImpl->HasBeenShown()) {
        XSetTransientForHint(display, mHandle,
                             reinterpret_cast<unsigned long>(owner->Impl()->NativeHandle()));
      }
    }
  }
  // From here on events that name the handle reach this object.
  HandleMap()[mHandle] = this;
  const TWindowApplicationHooks& hooks = WindowApplicationHooks();
  // A main window is known either by its native handle or through the application's hook. The drop
  // target goes only to a main or frame window created while neither names one.
  const bool hasMainWindow =
      MainWindowHandle() || (hooks.mpMainWindow && hooks.mpMainWindow() != nullptr);
  if ((kind == kMainWindowKind || kind == kFrameWindowKind) && !hasMainWindow) {
    mpDropTarget = std::make_unique<TDragAndDropTarget>(*this);
  }
  // The keyboard window: a popup's keys belong to the window it pops from,
  // tooltips take none.
  if (kind == kPopupWindowKind) {
    TWindow* ancestor = window.FirstNonPopupAncestor();
    if (ancestor != &window && ancestor->HasHandle()) {
      mKeyboardWindow = reinterpret_cast<unsigned long>(ancestor->Impl()->NativeHandle());
    }
  } else if (kind != kTooltipWindowKind) {
    mKeyboardWindow = mHandle;
  }
  if (mKeyboardWindow) {
    if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) {
      keyboard->AddWindow(&window, mKeyboardWindow, false);
    }
  }
  ApplyHints();
  if (kind == kPopupWindowKind) SetAlpha(0.98f);
  if (kind == kTooltipWindowKind) SetAlpha(0.9f);
  if (auto* cursor = dynamic_cast<TCursorImpl*>(TCursor::Instance())) cursor->DefineOn(mHandle);
  XFlush(display);
}

// After DestroyNativeWindow or OnDestroyedOutside the handle is already zero, and little more than
// giving back the display is left to do.
TX11WindowImpl::~TX11WindowImpl() {
  mpDropTarget.reset();
  // An input context refers to the native window, so it goes before the window does.
  ReleaseInputContext();
  if (mHandle) {
    const unsigned long handle = mHandle;
    HandleMap().erase(handle);
    mHandle = 0;
    if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) {
      keyboard->RemoveAllOfWindow(&mWindow);
    }
    if (Display* display = TheDisplay()) {
      X11::BeginErrorTrap();
      XDestroyWindow(display, handle);
      X11::EndErrorTrap();
    }
  }
  // Must stay last: the calls above still use the connection.
  if (mHoldsDisplay) X11::ReleaseDisplay();
}

TWindow* TX11WindowImpl::WindowOfHandle(unsigned long handle) {
  TX11WindowImpl* impl = ImplOfHandle(handle);
  return impl ? &impl->mWindow : nullptr;
}

TX11WindowImpl* TX11WindowImpl::ImplOfHandle(unsigned long handle) {
  const auto found = HandleMap().find(handle);
  return found == HandleMap().end() ? nullptr : found->second;
}

bool TX11WindowImpl::IsMainWindow() const {
  const TWindowApplicationHooks& hooks = WindowApplicationHooks();
  return MainWindowHandle() == reinterpret_cast<void*>(mHandle) ||
         (hooks.mpMainWindow && hooks.mpMainWindow() == &mWindow);
}

// Writes both hint properties anew from the fields, so the setters just store their value and call
// this. Properties can be written before the first map, and the window manager then reads them
// when it maps the window.
void TX11WindowImpl::ApplyHints() {
  Display* display = TheDisplay();
  if (!display || !mHandle) return;
  XSizeHints* hints = XAllocSizeHints();
  // Positions are those of the client area, whatever the frame.
  hints->flags = PWinGravity;
  hints->win_gravity = StaticGravity;
  // A transient editor window (a text field's) lies exactly where it was
  // put: a window manager must not place it.
  if (mWindow.WindowKind() == kFrameWindowKind && mWindow.IsTransient()) {
    hints->flags |= USPosition | PPosition;
  }
  // A dimension left at zero is sent as at least 1, since one that is set brings the other along.
  if (mMinimumClientSize.mWidth > 0 || mMinimumClientSize.mHeight > 0) {
    hints->flags |= PMinSize;
    hints->min_width = DevicePixels(std::max(1, mMinimumClientSize.mWidth));
    hints->min_height = DevicePixels(std::max(1, mMinimumClientSize.mHeight));
    // Equal minimum and maximum fix the size: with a minimum of 300 by 200 the window manager
    // allows no other. Without a minimum in both dimensions there is no size to fix, and the
    // window stays resizable.
    if (!mIsResizable && mMinimumClientSize.mWidth > 0 && mMinimumClientSize.mHeight > 0) {
      hints->flags |= PMaxSize;
      hints->max_width = DevicePixels(mMinimumClientSize.mWidth);
      hints->max_height = DevicePixels(mMinimumClientSize.mHeight);
    }
  }
  XSetWMNormalHints(display, mHandle, hints);
  XFree(hints);
  // Motif's hints: no decorations without a system frame.
  const long motif[5] = {2, 0, (mHasSystemFrame && !mIsFullscreenStyle) ? 1 : 0, 0, 0};
  // Fullscreen style drops the decorations without touching mHasSystemFrame, so the frame comes
  // back by itself once that style ends.
  XChangeProperty(display, mHandle, AtomNamed("_MOTIF_WM_HINTS"), AtomNamed("_MOTIF_WM_HINTS"), 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
  XFlush(display);
}

// ---- geometry

bool TX11WindowImpl::IsVisible() const {
  // mIsBeingShown counts as visible so that a surface can be built before the window is mapped, or
  // while it is being resized.
  return mHandle && ((mHasBeenShown && mHasClientArea && !mIsMinimized) || mIsBeingShown);
}

// The result isn't a real rectangle: mX is the left border, mY the top, mWidth the right and
// mHeight the bottom. The property lists left, right, top, bottom, so 4, 4, 28, 4 becomes {4, 28,
// 4, 4} at scale 1. All are zero when no window manager has set it.
TRect TX11WindowImpl::FrameExtents() const {
  TRect extents;
  Display* display = TheDisplay();
  if (!display || !mHandle) return extents;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, mHandle, AtomNamed("_NET_FRAME_EXTENTS"), 0, 4, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 4) {
    // Xlib stores format-32 items as longs, hence not a cast to int32_t.
    const long* values = reinterpret_cast<const long*>(data);
    extents = TRect{
        LogicalPixels(static_cast<int>(values[0])), LogicalPixels(static_cast<int>(values[2])),
        LogicalPixels(static_cast<int>(values[1])), LogicalPixels(static_cast<int>(values[3]))};
  }
  // Xlib can return data of another format or length too, and it has to be freed all the same.
  if (data) XFree(data);
  return extents;
}

// The server is asked only for a window on screen. While one is being shown or resized, the stored
// size is the one that counts, since the server may hold another.
TSurfaceSize TX11WindowImpl::ClientSize() const {
  Display* display = DisplayFor(mHandle);
  if (display && IsVisible() && !mIsBeingShown) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, mHandle, &attributes)) {
      return TSurfaceSize{LogicalPixels(attributes.width), LogicalPixels(attributes.height)};
    }
  }
  return mClientSize;
}

// Translated to the root, because the window's own coordinates are relative to the window
// manager's frame or to the host. For a window not on screen the stored position is returned.
TPoint TX11WindowImpl::ClientPosition() const {
  Display* display = DisplayFor(mHandle);
  if (display && IsVisible() && !mIsBeingShown) {
    Window child = 0;
    int x = 0;
    int y = 0;
    if (XTranslateCoordinates(display, mHandle, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
      return LogicalPoint(TPoint{x, y});
    }
  }
  return mClientPosition;
}

// The size is stored even without a native window or connection, so later queries still return it.
void TX11WindowImpl::SetClientSize(const TSurfaceSize& size) {
  mClientSize = size;
  Display* display = DisplayFor(mHandle);
  if (!display) return;
  // X rejects a width or height of zero, so at least one logical pixel is sent; mClientSize keeps
  // the value as given.
  XResizeWindow(display, mHandle, DevicePixels(std::max(1, size.mWidth)),
                DevicePixels(std::max(1, size.mHeight)));
  XFlush(display);
}

void TX11WindowImpl::SetClientPosition(const TPoint& position) {
  mClientPosition = position;
  Display* display = DisplayFor(mHandle);
  if (!display) return;
  // X reads these coordinates relative to the parent, which for an attached window is the host.
  XMoveWindow(display, mHandle, DevicePixels(position.mX), DevicePixels(position.mY));
  XFlush(display);
}

// Moves and resizes in a single request, so the window is never seen at its new place with its old
// size.
void TX11WindowImpl::SetClientRect(const TRect& screenRect) {
  mClientPosition = TPoint{screenRect.mX, screenRect.mY};
  mClientSize = TSurfaceSize{screenRect.mWidth, screenRect.mHeight};
  Display* display = DisplayFor(mHandle);
  if (!display) return;
  XMoveResizeWindow(display, mHandle, DevicePixels(screenRect.mX), DevicePixels(screenRect.mY),
                    DevicePixels(std::max(1, screenRect.mWidth)),
                    DevicePixels(std::max(1, screenRect.mHeight)));
  XFlush(display);
}

TPoint TX11WindowImpl::FramePosition() const {
  const TRect extents = FrameExtents();
  const TPoint client = ClientPosition();
  return TPoint{client.mX - extents.mX, client.mY - extents.mY};
}

// A client area of 800 by 600 with borders of 4 left, 28 top, 4 right and 4 bottom gives 808 by
// 632.
TSurfaceSize TX11WindowImpl::FrameSize() const {
  const TRect extents = FrameExtents();
  const TSurfaceSize client = ClientSize();
  return TSurfaceSize{client.mWidth + extents.mX + extents.mWidth,
                      client.mHeight + extents.mY + extents.mHeight};
}

// The inverse of FramePosition. As long as the window manager has set no extents they read as
// zero, and the client area itself goes to the position.
void TX11WindowImpl::MoveFrameTo(const TPoint& position) {
  const TRect extents = FrameExtents();
  SetClientPosition(TPoint{position.mX + extents.mX, position.mY + extents.mY});
}

// Centres horizontally but sits above the middle vertically, with three eighths of the free height
// on top. A frame of 800 by 600 in an area of 1920 by 1080 at 0,0 goes to x 560 and y (810 - 450)
// / 2 = 180, where the true centre would be 240. A frame larger than the area starts at the area's
// edge, so its title stays reachable.
TPoint TX11WindowImpl::CenteredFramePosition(const TRect& area, const TSurfaceSize& frameSize) {
  return TPoint{
      std::max(area.mX, area.mX + (area.mWidth - frameSize.mWidth) / 2),
      std::max(area.mY, area.mY + (area.mHeight * 3 / 4 - frameSize.mHeight * 3 / 4) / 2)};
}

// Uses the monitor under the parent's client corner. Without a parent that has a native window, it
// is the first monitor listed.
void TX11WindowImpl::CenterOnScreen() {
  TWindow* parent = mWindow.ParentWindow();
  TRect area;
  if (parent && parent->HasHandle()) {
    const auto* parentImpl = dynamic_cast<const TX11WindowImpl*>(parent->Impl());
    area = WorkAreaAt(parentImpl ? parentImpl->ClientPosition() : TPoint{}, true);
  } else {
    area = WorkAreaAt(TPoint{}, false);
  }
  MoveFrameTo(CenteredFramePosition(area, FrameSize()));
}

// Needs a visible parent of this class with a native window, and otherwise centres on the screen.
void TX11WindowImpl::CenterOnParent() {
  TWindow* parent = mWindow.ParentWindow();
  const auto* parentImpl = parent ? dynamic_cast<const TX11WindowImpl*>(parent->Impl()) : nullptr;
  if (!parentImpl || !parent->HasHandle() || !parent->IsVisible()) {
    CenterOnScreen();
    return;
  }
  const TPoint origin = parentImpl->ClientPosition();
  const TSurfaceSize parentSize = parentImpl->ClientSize();
  const TSurfaceSize size = ClientSize();
  // A parent at 100,100 of 800 by 600 and a window of 400 by 300 give 300,250. A window larger
  // than its parent starts at the parent's corner instead of left of or above it.
  SetClientPosition(TPoint{origin.mX + std::max(0, (parentSize.mWidth - size.mWidth) / 2),
                           origin.mY + std::max(0, (parentSize.mHeight - size.mHeight) / 2)});
  const TRect desktop = LogicalScreenRect(X11::DesktopWorkArea());
  const TPoint frame = FramePosition();
  const TSurfaceSize frameSize = FrameSize();
  // With the middle of the frame beyond the right or bottom edge of the work area, more than half
  // of it would be out of reach, so it goes to the screen's centre instead.
  if (frame.mX + frameSize.mWidth / 2 > desktop.mX + desktop.mWidth ||
      frame.mY + frameSize.mHeight / 2 > desktop.mY + desktop.mHeight) {
    CenterOnScreen();
  }
}

void TX11WindowImpl::SetMinimumClientSize(const TSurfaceSize& size) {
  mMinimumClientSize = size;
  ApplyHints();
}

// Turning resizing off takes effect only together with a minimum size in both dimensions, which
// then becomes the fixed size.
void TX11WindowImpl::SetResizable(bool resizable) {
  mIsResizable = resizable;
  ApplyHints();
}

void TX11WindowImpl::SetHasSystemFrame(bool hasFrame) {
  mHasSystemFrame = hasFrame;
  ApplyHints();
}

void TX11WindowImpl::EnterFullscreenStyle(const TRect& screenRect) {
  mIsFullscreenStyle = true;
  // The decorations are taken off before the resize, so the rectangle is applied to a window that
  // has already asked for no frame.
  ApplyHints();
  SetClientRect(screenRect);
}

// Restores the frame and the size but not the position: a caller that wants the old place must set
// it.
void TX11WindowImpl::LeaveFullscreenStyle(const TSurfaceSize& clientSize) {
  mIsFullscreenStyle = false;
  ApplyHints();
  SetClientSize(clientSize);
}

// ---- title and opacity

TString TX11WindowImpl::TitleText(const TString& title, const TString& subTitle) {
  // Of a path only the file name is shown: a title "Demo" with the subtitle "Mixer" gives "Demo -
  // Mixer". With either one empty there is no separator.
  TString text = ExtractFileName(title);
  if (!title.IsEmpty() && !subTitle.IsEmpty()) text += u" - ";
  text += subTitle;
  return text;
}

// The byte count comes from the encoded text and not from its length in characters, as characters
// outside ASCII take several bytes. The property carries no terminating zero.
void TX11WindowImpl::WriteUtf8Name(unsigned long window, unsigned long property,
                                   const TString& text) {
  const int length = text.Length();
  std::string bytes(Utf8EncodedSize(text.Chars(), length), '\0');
  EncodeUtf8(text.Chars(), length, bytes.data());
  Display* display = DisplayFor(window);
  if (!display) return;
  XChangeProperty(display, window, property, AtomNamed("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
}

void TX11WindowImpl::UpdateTitleText() {
  Display* display = DisplayFor(mHandle);
  if (!display) return;
  WriteUtf8Name(mHandle, AtomNamed("_NET_WM_NAME"), TitleText(mWindow.Title(), mWindow.SubTitle()));
  XFlush(display);
}

void TX11WindowImpl::SetAlpha(float alpha) {
  if (alpha == mAlpha) return;
  mAlpha = alpha;
  const TGuiPreferenceValues* prefs = TGuiPreferenceValues::Instance();
  // Without preferences the effects count as on. When they are off the value is only remembered.
  if (!mHandle || (prefs && !prefs->VisualEffects())) return;
  // The property is a 32-bit fraction with 0xFFFFFFFF as opaque: 0.5 gives 2147483647. The product
  // is formed in double because a float has too few digits for 32 bits.
  const long opacity =
      static_cast<long>(static_cast<double>(std::clamp(alpha, 0.0f, 1.0f)) * 0xFFFFFFFFu);
  SetCardinals(mHandle, "_NET_WM_WINDOW_OPACITY", &opacity, 1);
}

// ---- showing

void TX11WindowImpl::Show(bool maximized, bool activate) {
  // The order matters: the state goes out before the map, the first surface is built before the
  // window appears, and the focus is set only after the server has handled the map.
  Display* display = DisplayFor(mHandle);
  if (!display) return;
  const bool wasShown = mHasBeenShown;
  // Before the first map the state is a property the window manager reads.
  if (maximized) Maximize();
  // Set after Maximize, because ChangeState uses this flag to choose between writing the property
  // and sending a message.
  mHasBeenShown = true;
  mIsMinimized = false;
  if (!wasShown && mClientSize.mWidth > 0 && mClientSize.mHeight > 0) {
    // The first paint already has content.
    mIsBeingShown = true;
    mWindow.RecreateSurface();
    mIsBeingShown = false;
  }
  XMapRaised(display, mHandle);
  // Waits until the server has processed the map, so that FocusKeyboardWindow below sees the
  // window's new state.
  XSync(display, False);
  // Doesn't wait for the ConfigureNotify: the toolkit counts the window as visible from here, and
  // the later event then finds nothing to change.
  GainClientArea();
  if (activate && mWindow.CanBeActivated()) {
    FocusKeyboardWindow();
    UpdateFocusFlag();
  }
  UpdateImeState();
}

// X answers XSetInputFocus on a window that isn't viewable with an error, hence the check. The
// trap covers a window that vanishes or is unmapped between the check and the call.
void TX11WindowImpl::FocusKeyboardWindow() {
  Display* display = DisplayFor(mKeyboardWindow);
  if (!display) return;
  XWindowAttributes attributes{};
  X11::BeginErrorTrap();
  if (XGetWindowAttributes(display, mKeyboardWindow, &attributes) &&
      attributes.map_state == IsViewable) {
    XSetInputFocus(display, mKeyboardWindow, RevertToParent, CurrentTime);
  } else {
    // A window manager maps it later: ask it.
    SendToRoot(mKeyboardWindow, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
  }
  X11::EndErrorTrap();
}

void TX11WindowImpl::SetKeyboardWindow(unsigned long handle) {
  if (handle == mKeyboardWindow) return;
  if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) {
    if (mKeyboardWindow) keyboard->RemoveWindow(&mWindow, mKeyboardWindow);
    if (handle) keyboard->AddWindow(&mWindow, handle, false);
  }
  // An input context is bound to the focus window it was created with, so the old one can't be
  // kept. UpdateImeState makes another once the new handle is stored.
  ReleaseInputContext();
  mKeyboardWindow = handle;
  UpdateImeState();
}

void TX11WindowImpl::OnHostFocusChanged(bool focusIn) {
  if (focusIn) {
    OnFocusIn();
  } else {
    OnFocusOut();
  }
}

void TX11WindowImpl::Hide() {
  if (!mHandle) return;
  // Withdrawn, so a window manager forgets it too. Without a connection it
  // still counts as hidden: what waits for that must not wait forever.
  if (Display* display = TheDisplay()) {
    XWithdrawWindow(display, mHandle, DefaultScreen(display));
    XSync(display, False);
  }
  // Comes after the XSync, so the query already sees where the server moved the focus when the
  // window went away.
  UpdateFocusFlag();
  LoseClientArea();
  // The next Show is then treated as a first one: it builds the surface before mapping and writes
  // the state as a property again.
  mHasBeenShown = false;
}

// Show, OnConfigure and ReadState can each report the same change; the flag lets the toolkit hear
// it once. LoseClientArea is its counterpart.
void TX11WindowImpl::GainClientArea() {
  if (mHasClientArea) return;
  mHasClientArea = true;
  mWindow.OnVisibilityChanged();
}

void TX11WindowImpl::LoseClientArea() {
  if (!mHasClientArea) return;
  mHasClientArea = false;
  mWindow.OnVisibilityChanged();
}

// Asks the server instead of relying on the event that led here, so it can be called at any time
// and reports only real changes. On a loss the toolkit also learns which of our windows has the
// focus now, or null when it is a foreign one.
void TX11WindowImpl::UpdateFocusFlag() {
  const bool focus = HasSystemFocus();
  if (focus == mHasFocus) return;
  mHasFocus = focus;
  mWindow.FocusChanged(focus, focus ? nullptr : WindowOfHandle(FocusedWindow()));
}

// Goes from cheap to costly: the window itself or its keyboard window, then an ancestor holding
// the focus, and last a plug-in window that names this one as owner.
bool TX11WindowImpl::HasSystemFocus() const {
  Display* display = TheDisplay();
  if (!mHandle || !display) return false;
  const unsigned long focus = FocusedWindow();
  if (!focus) return false;
  if (focus == mHandle || (mKeyboardWindow && focus == mKeyboardWindow)) return true;
  // An ancestor of the keyboard window holding the focus: a glued editor
  // whose host keeps it.
  for (unsigned long window = ParentOf(mKeyboardWindow ? mKeyboardWindow : mHandle); window;
       window = ParentOf(window)) {
    if (window == focus) return true;
  }
  // A hosted plug-in's editor owned by this window keeps the owner focused.
  const TGuiPreferenceValues* prefs = TGuiPreferenceValues::Instance();
  if (prefs && prefs->EnableExternEditorKeyboardAccess()) return false;
  X11::BeginErrorTrap();
  XClassHint hint{};
  bool owned = false;
  // The focused window may belong to another process, so its properties are read inside the trap.
  // Xlib allocates both strings of the hint, which are freed below whether they match or not.
  if (XGetClassHint(display, focus, &hint)) {
    const std::string product = ProductString().CString();
    const std::string className = hint.res_class ? hint.res_class : "";
    Window owner = 0;
    // Both conditions are needed: the class marks a plug-in window of this product, and the
    // transient hint says it belongs to this window and not to another.
    owned = (className == product + " PlugWindow" ||
             className == product + " Plugin Server PlugWindow") &&
            XGetTransientForHint(display, focus, &owner) && owner == mHandle;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  X11::EndErrorTrap();
  return owned;
}

void TX11WindowImpl::Maximize() {
  Display* display = DisplayFor(mHandle);
  if (!display) return;
  // Told before the flag and the state change, while the window still has its normal size, and
  // only when it comes from the normal state.
  if (!mIsMaximized && !mIsMinimized) mWindow.OnMaximize();
  mIsMaximized = true;
  ChangeState(true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  XFlush(display);
}

// Once a window is shown, its state belongs to the window manager and is changed by request.
// Before that, or with no window manager running, the property is edited directly. The second name
// may be null.
void TX11WindowImpl::ChangeState(bool add, const char* first, const char* second) {
  // Before the first map the state is a property the window manager reads.
  if (mHasBeenShown && HasWindowManager()) {
    // In this message 1 adds a state and 0 removes it.
    SendToRoot(mHandle, "_NET_WM_STATE", add ? 1 : 0, static_cast<long>(AtomNamed(first)),
               second ? static_cast<long>(AtomNamed(second)) : 0);
    return;
  }
  // Reads, edits and writes back the list, so states set by others stay. An atom already present
  // isn't added twice, and removing an absent one changes nothing.
  std::vector<long> atoms = ReadLongs(mHandle, "_NET_WM_STATE", XA_ATOM);
  for (const char* name : {first, second}) {
    if (!name) continue;
    const long atom = static_cast<long>(AtomNamed(name));
    const auto found = std::find(atoms.begin(), atoms.end(), atom);
    if (add && found == atoms.end()) atoms.push_back(atom);
    if (!add && found != atoms.end()) atoms.erase(found);
  }
  std::vector<Atom> values(atoms.begin(), atoms.end());
  SetAtoms(mHandle, "_NET_WM_STATE", values.data(), static_cast<int>(values.size()));
}

// Takes over what the window manager has decided, for instance when the user minimizes the window
// through the frame. Runs whenever one of the two state properties changes.
void TX11WindowImpl::ReadState() {
  const std::vector<long> atoms = ReadLongs(mHandle, "_NET_WM_STATE", XA_ATOM);
  const auto has = [&atoms](const char* name) {
    return std::find(atoms.begin(), atoms.end(), static_cast<long>(AtomNamed(name))) != atoms.end();
  };
  const std::vector<long> wmState = ReadLongs(mHandle, "WM_STATE", AtomNamed("WM_STATE"));
  // Both directions are required: a window stretched along one axis only doesn't count as
  // maximized.
  mIsMaximized = has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
  // ICCCM's iconic state.
  const bool minimized = has("_NET_WM_STATE_HIDDEN") || (!wmState.empty() && wmState[0] == 3);
  // Minimize and Restore set the flag themselves, so the property change they cause usually ends
  // here.
  if (minimized == mIsMinimized) return;
  mIsMinimized = minimized;
  if (minimized) {
    LoseClientArea();
  } else if (mHasBeenShown) {
    GainClientArea();
  }
}

// Undoes both states in one call: a window that was minimized while maximized comes back at its
// normal size.
void TX11WindowImpl::Restore() {
  Display* display = DisplayFor(mHandle);
  if (!display) return;
  if (mIsMinimized) {
    mIsMinimized = false;
    // A window manager takes the hidden state away itself on the map.
    if (!HasWindowManager()) ChangeState(false, "_NET_WM_STATE_HIDDEN", nullptr);
    XMapRaised(display, mHandle);
  }
  if (mIsMaximized) {
    mIsMaximized = false;
    ChangeState(false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  }
  XFlush(display);
}

void TX11WindowImpl::Minimize() {
  Display* display = DisplayFor(mHandle);
  if (!display) return;
  // The hook and the stored metrics are for the normal state only; taken from a maximized window,
  // the metrics would replace the size to return to.
  if (!mIsMaximized && !mIsMinimized) {
    mWindow.OnMinimize();
    TGraphPort* graphPort = TGraphPort::Instance();
    if (graphPort && graphPort->MainWindow() == &mWindow) graphPort->StoreWindowMetrics();
  }
  // Windows other than the main one are hidden, not iconified, and mIsMinimized stays false for
  // them. Show brings them back.
  if (!IsMainWindow()) {
    Hide();
    return;
  }
  mIsMinimized = true;
  XIconifyWindow(display, mHandle, DefaultScreen(display));
  // A window manager marks the window hidden itself; without one the property is written here, and
  // Restore removes it again.
  if (!HasWindowManager()) ChangeState(true, "_NET_WM_STATE_HIDDEN", nullptr);
  XFlush(display);
}

// Climbs until a window carries WM_STATE, which a window manager puts on the client windows it
// manages, so the result is the application's top level and not the frame around it. With
// orPluginForm a window of the class TPluginForm ends the climb as well. If nothing matches, the
// last window reached is returned.
unsigned long TX11WindowImpl::TopLevelOf(unsigned long window, bool orPluginForm) {
  Display* display = TheDisplay();
  if (!display) return window;
  const Atom wmState = AtomNamed("WM_STATE");
  for (int depth = 0; window && depth < 64; ++depth) {
    X11::BeginErrorTrap();
    bool stop = false;
    if (orPluginForm) {
      XClassHint hint{};
      if (XGetClassHint(display, window, &hint)) {
        stop = (hint.res_class && strcasecmp(hint.res_class, "TPluginForm") == 0) ||
               (hint.res_name && strcasecmp(hint.res_name, "TPluginForm") == 0);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
      }
    }
    int count = 0;
    // When the class has already matched, the list stays null and the count zero, so the loop and
    // the XFree are skipped.
    Atom* properties = stop ? nullptr : XListProperties(display, window, &count);
    for (int index = 0; index < count; ++index) stop |= properties[index] == wmState;
    if (properties) XFree(properties);
    X11::EndErrorTrap();
    if (stop) return window;
    const unsigned long parent = ParentOf(window);
    if (!parent) return window;
    window = parent;
  }
  return window;
}

// For a dialog whose owner sits inside another application's window: the dialog is tied to that
// application's top level, which our own modal handling doesn't reach.
void TX11WindowImpl::MarkModalForForeignOwner() {
  TWindow* owner = mWindow.ParentWindow();
  Display* display = DisplayFor(mHandle);
  if (!display || !owner || !owner->HasHandle()) return;
  const unsigned long top =
      TopLevelOf(reinterpret_cast<unsigned long>(owner->Impl()->NativeHandle()), false);
  // If the top level is one of ours, the toolkit blocks it itself and no hint is needed.
  if (!top || ImplOfHandle(top)) return;
  XSetTransientForHint(display, mHandle, top);
  const Atom modal = AtomNamed("_NET_WM_STATE_MODAL");
  if (mHasBeenShown) SendToRoot(mHandle, "_NET_WM_STATE", 1, static_cast<long>(modal), 0);
  // Read by a window manager that maps it later, and by the tests.
  XChangeProperty(display, mHandle, AtomNamed("_NET_WM_STATE"), XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(&modal), 1);
  XFlush(display);
}

void TX11WindowImpl::AttachToHostWindow(unsigned long hostWindow) {
  Display* display = DisplayFor(mHandle);
  if (!display) return;
  // Read before the reparenting; the window then keeps its size and moves to the host's top left
  // corner.
  const TSurfaceSize size = ClientSize();
  mIsAttached = true;
  XReparentWindow(display, mHandle, hostWindow, 0, 0);
  SetClientRect(TRect{0, 0, size.mWidth, size.mHeight});
}

// ---- destruction

void TX11WindowImpl::DestroyNativeWindow() {
  // Makes a second call harmless, including one after the host has destroyed the window.
  if (!mHandle) return;
  mpDropTarget.reset();
  ReleaseInputContext();
  const unsigned long handle = mHandle;
  if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) {
    keyboard->RemoveAllOfWindow(&mWindow);
  }
  mKeyboardWindow = 0;
  // Must be asked while the handle is still set: without one HasSystemFocus returns false and the
  // focus would never be passed on.
  const bool hadFocus = HasSystemFocus();
  // Erased before XDestroyWindow, so the DestroyNotify that follows finds no object and isn't
  // taken for a destruction by the host.
  HandleMap().erase(handle);
  mHandle = 0;
  mHasClientArea = false;
  if (Display* display = TheDisplay()) {
    X11::BeginErrorTrap();
    XDestroyWindow(display, handle);
    X11::EndErrorTrap();
  }
  // Not while the window is being deleted: its tree is going too.
  if (hadFocus && mWindow.ReferenceCount() > 0) {
    PassFocusOn();
    // The server sends a destroyed window no focus-out.
    LeaveApplicationIfFocusLeft();
  }
}

// Tries a visible modal child of the parent first, then the parent, then the window remembered at
// the last deactivation. If none can take the focus, it stays where the server put it.
void TX11WindowImpl::PassFocusOn() {
  if (gDeactivationDepth) return;
  TWindow* parent = mWindow.ParentWindow();
  const auto activate = [](TWindow* window) {
    if (auto* impl = dynamic_cast<TX11WindowImpl*>(window->Impl())) {
      impl->FocusKeyboardWindow();
      impl->UpdateFocusFlag();
    }
  };
  if (parent && parent->HasHandle()) {
    // The dialog comes before the parent, since a parent blocked by it couldn't use the focus.
    TWindow* modal = parent->InnermostModalChild();
    if (modal && modal != &mWindow && modal->IsVisible()) {
      activate(modal);
      return;
    }
    if (parent->IsVisible() && parent->CanBeActivated()) {
      activate(parent);
      return;
    }
  }
  TWindow* remembered = RememberedFocusWindow().Get();
  if (remembered && remembered != &mWindow && remembered->IsVisible() &&
      remembered->CanBeActivated()) {
    activate(remembered);
  }
}

void TX11WindowImpl::OnDestroyedOutside() {
  // The host destroyed its window and ours with it.
  const TPtr<TWindow> keep(&mWindow);
  mpDropTarget.reset();
  ReleaseInputContext();
  // No XDestroyWindow here: the server's window is already gone, and just our own records of it
  // have to go.
  HandleMap().erase(mHandle);
  if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) {
    keyboard->RemoveAllOfWindow(&mWindow);
  }
  mKeyboardWindow = 0;
  mHandle = 0;
  mHasClientArea = false;
  PassFocusOn();
  LeaveApplicationIfFocusLeft();
  // Called once the handle is cleared, so the toolkit can't reach the dead window from its
  // handler.
  mWindow.NativeWindowDestroyed();
  // The window goes after the event, never inside it.
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (communicator) {
    // This reference belongs to the posted command, which drops it on the GUI thread. Until then
    // the window outlives the event, whatever the handlers above have released.
    mWindow.AddReference();
    const TPtr<TCommand> release(new TDecRefCommand(&mWindow));
    communicator->PostCommand(kThreadRoleGui, release.Get());
  }
}

// ---- events

void TX11WindowImpl::ProcessEvents() {
  // Also takes up events that arrive while earlier ones are being handled, and returns when none
  // is pending.
  while (ProcessNextEvent()) {
  }
}

// Handles one event at most and doesn't block: XPending is asked first, since XNextEvent would
// wait. The result tells whether an event was taken.
bool TX11WindowImpl::ProcessNextEvent() {
  Display* display = TheDisplay();
  if (!display) return false;
  // Screen and keyboard changes are asked for once per connection.
  static int sConnection = 0;
  static int sRandrEvents = -1;
  static int sXkbEvents = -1;
  // A new connection may number its extension events differently, so the bases are looked up again
  // after a reconnect.
  if (sConnection != X11::ConnectionGeneration()) {
    sConnection = X11::ConnectionGeneration();
    int errors = 0;
    if (XRRQueryExtension(display, &sRandrEvents, &errors)) {
      XRRSelectInput(display, DefaultRootWindow(display), RRScreenChangeNotifyMask);
    } else {
      // A base of -1 marks the extension as missing; DispatchEvent tests for it, as the calculated
      // event type could otherwise match an ordinary event.
      sRandrEvents = -1;
    }
    int opcode = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &sXkbEvents, &errors, &major, &minor)) {
      sXkbEvents = -1;
    }
  }
  if (!XPending(display)) return false;
  XEvent event;
  XNextEvent(display, &event);
  DispatchEvent(&event, sXkbEvents, sRandrEvents);
  return true;
}

void TX11WindowImpl::DispatchEvent(void* data, int xkbEvents, int randrEvents) {
  // Filters come first, then the connection-wide events, and at the end those that belong to one
  // window. An event taken at one stage doesn't reach the next.
  XEvent& event = *static_cast<XEvent*>(data);
  // An input method's transport talks through windows of its own; keys
  // go through it in OnTextKey, after the key states saw them.
  if (event.type != KeyPress && event.type != KeyRelease && XFilterEvent(&event, None)) return;
  // The clipboard's, drag and drop's and the glue's own.
  if (X11::FilterEvent(&event)) return;
  // All Xkb events share this one type; xkb_type tells them apart.
  if (xkbEvents >= 0 && event.type == xkbEvents) {
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) {
      // Done before the instances are told, so that listeners asking for key names already get
      // those of the new map.
      if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) {
        keyboard->OnKeymapChanged();
      }
      // A new key map (setxkbmap, a new keyboard) changes the layout as a
      // group change does: the key names follow both.
      SendToInstanceQueues(
          []() -> TApplicationEvent* { return new TKeyboardLanguageChangedEvent(); });
    } else if (xkb.any.xkb_type == XkbStateNotify && (xkb.state.changed & XkbGroupStateMask)) {
      // Reached only when the group, that is the active layout, has changed; notifications about
      // modifiers alone are ignored.
      SendToInstanceQueues(
          []() -> TApplicationEvent* { return new TKeyboardLanguageChangedEvent(); });
    }
    return;
  }
  if (randrEvents >= 0 && event.type == randrEvents + RRScreenChangeNotify) {
    // Updates the screen size Xlib keeps for itself, which would otherwise stay the old one while
    // the devices are recreated.
    XRRUpdateConfiguration(&event);
    std::set<int32_t> instances;
    // Collected first, because recreating a device may change the map. Each instance's device is
    // renewed once, before the event tells of the new resolution.
    for (const auto& [handle, impl] : HandleMap()) instances.insert(impl->mInstanceIndex);
    for (const int32_t instance : instances) {
      TScopedInstanceContext context(instance);
      if (TGraphPort* graphPort = TGraphPort::Instance()) graphPort->RecreateDevice();
    }
    SendToInstanceQueues(
        []() -> TApplicationEvent* { return new TScreenResolutionChangedEvent(); });
    return;
  }
  if (event.type == MappingNotify) {
    // Xlib caches the key table; without this OnTextKey would go on looking up keys in the old
    // one.
    XRefreshKeyboardMapping(&event.xmapping);
    return;
  }
  // Events for windows that aren't ours, or no longer are, end here.
  TX11WindowImpl* impl = ImplOfHandle(event.xany.window);
  if (!impl) return;
  // A handler may close and release the window while it is still at work; this holds it until
  // HandleEvent has returned.
  const TPtr<TWindow> keep(&impl->mWindow);
  // The singletons used further down, such as the event queue, are looked up for the window's own
  // instance.
  TScopedInstanceContext context(impl->mInstanceIndex);
  impl->HandleEvent(&event);
}

void TX11WindowImpl::HandleEvent(const void* data) {
  const XEvent& event = *static_cast<const XEvent*>(data);
  switch (event.type) {
    case ButtonPress: {
      const XButtonEvent& button = event.xbutton;
      const TPoint position = LogicalPoint(TPoint{button.x, button.y});
      // Buttons 4 to 7 are wheel notches, so button 5 picks entry 1, kMouseWheelTowards. They
      // never get as far as the double-click check.
      if (button.button >= 4 && button.button <= 7) {
        // One event per notch: X sends every notch as a button.
        static constexpr TMouseAction kWheel[4] = {kMouseWheelAway, kMouseWheelTowards,
                                                   kMouseWheelLeft, kMouseWheelRight};
        DispatchMouse(kWheel[button.button - 4], position);
        return;
      }
      if (button.button < 1 || button.button > 3) return;
      // Inside a host, a click gives the editor the focus while it owns it.
      if (mIsAttached && mKeyboardWindow == mHandle && FocusedWindow() != mHandle) {
        FocusKeyboardWindow();
      }
      // X numbers the buttons left 1, middle 2, right 3, while the actions run left, right,
      // middle: button 3 gives index 1 and button 2 gives 2. The down, double-click and up actions
      // must each keep that order, as the index is added to the first of them.
      const int index = button.button == 1 ? 0 : button.button == 3 ? 1 : 2;
      // Presses of one button at times 1000 and 1300 on the same spot make a double click. It sets
      // the remembered button to 0, so a third at 1500 matches nothing and is a plain press again.
      const bool twice = mLastPressButton == button.button &&
                         button.time - mLastPressTime < kDoubleClickTime &&
                         std::abs(position.mX - mLastPressPosition.mX) <= kDoubleClickDistance &&
                         std::abs(position.mY - mLastPressPosition.mY) <= kDoubleClickDistance;
      // A third press starts a new click.
      mLastPressButton = twice ? 0 : button.button;
      mLastPressTime = button.time;
      mLastPressPosition = position;
      DispatchMouse(
          static_cast<TMouseAction>((twice ? kMouseLeftDoubleClick : kMouseLeftDown) + index),
          position);
      return;
    }
    case ButtonRelease: {
      const XButtonEvent& button = event.xbutton;
      // The wheel's releases are dropped: the press has already reported the notch.
      if (button.button < 1 || button.button > 3) return;
      const int index = button.button == 1 ? 0 : button.button == 3 ? 1 : 2;
      DispatchMouse(static_cast<TMouseAction>(kMouseLeftUp + index),
                    LogicalPoint(TPoint{button.x, button.y}));
      return;
    }
    case MotionNotify:
      DispatchMouse(kMouseMove, LogicalPoint(TPoint{event.xmotion.x, event.xmotion.y}));
      return;
    case KeyPress:
    case KeyRelease:
      if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) {
        // The key state is recorded for every key, before any input method can swallow the event
        // as part of a composition.
        keyboard->AddKeyEvent(static_cast<int>(event.xkey.keycode), event.type == KeyPress,
                              static_cast<uint32_t>(event.xkey.time));
        // A popup's keys arrive at the window it pops from; its text is
        // the popup's while it holds the keyboard.
        TX11WindowImpl* text = this;
        if (TWindow* target = keyboard->TargetWindow(); target && target != &mWindow) {
          auto* impl = dynamic_cast<TX11WindowImpl*>(target->Impl());
          if (impl && impl->mKeyboardWindow == mHandle) text = impl;
        }
        // Windows without text input get only the key state above, no key or text events.
        if (keyboard->IsImeEnabled(&text->mWindow)) text->OnTextKey(&event);
      }
      return;
    case ConfigureNotify: {
      const XConfigureEvent& configure = event.xconfigure;
      int x = configure.x;
      int y = configure.y;
      // A ConfigureNotify sent by a window manager already carries root coordinates; one from the
      // server itself is relative to the parent and has to be translated.
      if (!configure.send_event) {
        // Relative to a parent: the window manager's frame, or the host.
        Window child = 0;
        Display* display = TheDisplay();
        XTranslateCoordinates(display, mHandle, DefaultRootWindow(display), 0, 0, &x, &y, &child);
      }
      OnConfigure(LogicalPixels(x), LogicalPixels(y), LogicalPixels(configure.width),
                  LogicalPixels(configure.height));
      return;
    }
    case Expose:
      OnExpose(LogicalRectCovering(
          TRect{event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height}));
      return;
    case SelectionNotify:
      if (mpDropTarget) mpDropTarget->HandleEvent(&event);
      return;
    case ClientMessage:
      // Drag and drop speaks through client messages too and is asked first; true means the
      // message was its own.
      if (mpDropTarget && mpDropTarget->HandleEvent(&event)) return;
      if (event.xclient.format == 32 && event.xclient.message_type == AtomNamed("WM_PROTOCOLS") &&
          static_cast<Atom>(event.xclient.data.l[0]) == AtomNamed("WM_DELETE_WINDOW")) {
        OnCloseRequest();
      }
      return;
    case FocusIn:
      // NotifyPointer marks events sent merely because the pointer is inside the window; the
      // window doesn't hold the focus then.
      if (event.xfocus.detail != NotifyPointer) OnFocusIn();
      return;
    case FocusOut:
      if (event.xfocus.detail != NotifyPointer) OnFocusOut();
      return;
    case MapNotify: mIsMinimized = false; return;
    case PropertyNotify:
      if (event.xproperty.atom == AtomNamed("_NET_WM_STATE") ||
          event.xproperty.atom == AtomNamed("WM_STATE")) {
        ReadState();
      }
      return;
    case UnmapNotify: return;
    case DestroyNotify:
      // The window field names the destroyed window, which needn't be the one the event was
      // reported to.
      if (event.xdestroywindow.window == mHandle) OnDestroyedOutside();
      return;
    default: return;
  }
}

void TX11WindowImpl::OnTextKey(const void* data) {
  // A copy, since the Xlib calls below take the event as non-const.
  XEvent event = *static_cast<const XEvent*>(data);
  // Keys that compose are the input method's.
  if (XFilterEvent(&event, None)) return;
  TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance();
  XKeyEvent& key = event.xkey;
  const bool pressed = event.type == KeyPress;
  // X keycodes lie between 8 and 255, so the mask loses nothing and keeps the index inside the
  // table.
  bool& down = mTextKeysDown[key.keycode & 0xFF];
  // A press of a key already marked as down is a repeat. It has to be worked out before the next
  // line overwrites the mark.
  const bool repeat = pressed && down;
  down = pressed;
  // Index 0 is the key's unshifted symbol, so A gives the same key code with Shift held or not;
  // Shift travels in the modifiers.
  const int32_t keyCode =
      VirtualKeyToKeyCode(KeyTables::KeysymToVirtualKey(XLookupKeysym(&key, 0)));
  if (keyCode != kKeyCodeNone) {
    // The state is the one before the event; a modifier key counts itself.
    int32_t modifiers = ModifiersOfState(key.state);
    const int32_t own = keyCode == kKeyCodeLShift || keyCode == kKeyCodeRShift ? kKeyModifierShift
                        : keyCode == kKeyCodeLControl || keyCode == kKeyCodeRControl
                            ? kKeyModifierControl
                        : keyCode == kKeyCodeLAlt || keyCode == kKeyCodeRAlt ? kKeyModifierAlt
                                                                             : 0;
    // Pressing left Shift alone arrives with an empty state and is sent with Shift set; its
    // release arrives with ShiftMask and is sent without it.
    modifiers = pressed ? modifiers | own : modifiers & ~own;
    keyboard->SendKeyEventFromMessage(
        new TKeyboardEvent(TKeyboardKey(keyCode, modifiers), pressed ? 0 : 1, repeat, &mWindow));
  }
  // Releases type nothing.
  if (!pressed) return;
  char bytes[64] = {};
  KeySym keysym = 0;
  int count = 0;
  if (mpInputContext) {
    Status status = 0;
    count = Xutf8LookupString(static_cast<XIC>(mpInputContext), &key, bytes, sizeof(bytes) - 1,
                              &keysym, &status);
    // When the buffer is too small the count is the size needed, not the bytes written, so it must
    // not be used. The other statuses left out here carry no text.
    if (status != XLookupChars && status != XLookupBoth) count = 0;
  } else {
    count = XLookupString(&key, bytes, sizeof(bytes) - 1, &keysym, nullptr);
  }
  // A key's own text has no line feeds: Return types nothing here.
  const TString text = DecodeUtf8(bytes, static_cast<size_t>(std::max(0, count)));
  std::u16string units(text.Chars(), static_cast<size_t>(text.Length()));
  std::erase(units, u'\n');
  keyboard->DispatchComposedText(&mWindow, units, repeat);
}

// Brings the input context and the handler's flag in line with whether the window wants text
// input. It needs the native window, a keyboard window and a handler, and is repeated after each
// change of the keyboard window.
void TX11WindowImpl::UpdateImeState() {
  TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance();
  if (!mHandle || !mKeyboardWindow || !keyboard) return;
  const bool wanted = !mWindow.WantsImeDisabled();
  if (wanted && !mpInputContext) {
    if (XIM method = InputMethod()) {
      // If this fails the context stays null and OnTextKey falls back to the plain key lookup.
      mpInputContext = XCreateIC(method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                 XNClientWindow, mHandle, XNFocusWindow, mKeyboardWindow, nullptr);
    }
  } else if (!wanted) {
    ReleaseInputContext();
  }
  // What follows belongs to an actual switch only, not to every call.
  if (keyboard->IsImeEnabled(&mWindow) == wanted) return;
  keyboard->SetImeEnabled(&mWindow, wanted);
  // While text input is off OnTextKey sees no releases, so a key held during the switch would stay
  // marked and its next press would pass for a repeat.
  mTextKeysDown.fill(false);
  // Note input from the computer keyboard would type capitals.
  if (wanted && IsCapsLockOn() && mWindow.KeyBindings() &&
      mWindow.KeyBindings()->IsNoteInputEnabled()) {
    TurnCapsLockOff();
  }
}

// Clears the pointer as well, so calling it twice does no harm.
void TX11WindowImpl::ReleaseInputContext() {
  if (mpInputContext) XDestroyIC(static_cast<XIC>(mpInputContext));
  mpInputContext = nullptr;
}

void TX11WindowImpl::DispatchMouse(TMouseAction action, const TPoint& position) {
  if (TApplicationEventQueue* queue = TApplicationEventQueue::Instance()) {
    queue->SendEvent(new TMouseEvent(action, position, false, &mWindow));
  }
}

void TX11WindowImpl::OnConfigure(int x, int y, int width, int height) {
  // Changes made before the first Show are already in the fields, and there is no client area to
  // update yet.
  if (!mHasBeenShown) return;
  const TPoint position{x, y};
  if (mHasClientArea && position != mClientPosition) {
    // Stored before OnMoved, so handlers and a following event compare against the new position.
    mClientPosition = position;
    mWindow.OnMoved();
  }
  const bool area = width > 0 && height > 0 && !mIsMinimized;
  if (area) {
    GainClientArea();
  } else {
    LoseClientArea();
  }
  if (!mHasClientArea) return;
  mClientSize = TSurfaceSize{width, height};
  TSurface* surface = mWindow.Surface();
  // A mere move keeps the surface; a new one is built only when the size differs or none exists.
  if (!surface || surface->Size() != mClientSize) {
    // Makes ClientSize return the size just stored. Asked in the middle of a drag, the server
    // might already report a later one, and the surface wouldn't match this event.
    mIsBeingShown = true;
    mWindow.RecreateSurface();
    mIsBeingShown = false;
  }
}

void TX11WindowImpl::OnExpose(const TRect& rect) {
  TSurface* surface = mWindow.Surface();
  TGraphPort* graphPort = TGraphPort::Instance();
  if (!IsVisible() || !surface || !graphPort) return;
  const TSurfaceSize size = surface->Size();
  // During a resize the window can be larger than its surface; only the part the surface covers
  // can be presented.
  const TRect area = IntersectRects(rect, TRect{0, 0, size.mWidth, size.mHeight});
  if (area.IsEmpty()) return;
  // An expose can arrive while the surface is locked. It is unlocked for presenting and locked
  // again, so whoever holds the lock finds it as before.
  const bool locked = surface->IsLocked();
  if (locked) surface->Unlock();
  TList<TRect> rects;
  rects.Append(area);
  graphPort->PresentDirtyRects(mWindow, rects);
  if (locked) surface->Lock();
}

void TX11WindowImpl::OnCloseRequest() {
  // The depth drops further requests that come in while RequestClose is still running.
  if (!mIsCloseEnabled || mCloseRequestDepth > 0) return;
  ++mCloseRequestDepth;
  // RequestClose may give up the last other reference; the count below is still written
  // afterwards.
  const TPtr<TWindow> keep(&mWindow);
  mWindow.RequestClose();
  --mCloseRequestDepth;
}

void TX11WindowImpl::OnFocusIn() {
  if (!mWindow.CanBeActivated()) {
    // A blocking dialog keeps the activation of its tree.
    TWindow* modal = mWindow.TopLevelWindow()->InnermostModalChild();
    if (modal && modal != &mWindow && modal->IsVisible()) {
      // The focus is sent on to the dialog, whose own FocusIn then does the activation.
      if (auto* impl = dynamic_cast<TX11WindowImpl*>(modal->Impl())) impl->FocusKeyboardWindow();
    }
    return;
  }
  UpdateFocusFlag();
  if (!gApplicationActive) {
    gApplicationActive = true;
    // Posted and not sent, unlike the deactivation.
    SendToInstanceQueues([]() -> TApplicationEvent* { return new TAppActivatedEvent(); }, true);
  }
}

void TX11WindowImpl::OnFocusOut() {
  UpdateFocusFlag();
  LeaveApplicationIfFocusLeft();
}

void TX11WindowImpl::LeaveApplicationIfFocusLeft() {
  // The server is asked where the focus is now: in another window of ours, or in a foreign one
  // embedded there, the application stays active.
  if (!gApplicationActive || OwnWindowAtOrAbove(FocusedWindow())) return;
  gApplicationActive = false;
  ++gDeactivationDepth;
  // Lowers the depth on every way out, an exception included; otherwise PassFocusOn would stay
  // switched off for good.
  TScopeExit leave([] { --gDeactivationDepth; });
  SendToInstanceQueues([]() -> TApplicationEvent* { return new TAppDeactivatedEvent(); });
  // Popups and tooltips close with the activation.
  std::vector<TPtr<TWindow>> closing;
  // Collected first, since Destroy erases entries from the map being walked. The references also
  // keep a popup valid when closing another one destroys it along the way.
  for (const auto& [handle, impl] : HandleMap()) {
    const TWindowKind kind = impl->mWindow.WindowKind();
    if (kind == kPopupWindowKind || kind == kTooltipWindowKind)
      closing.emplace_back(&impl->mWindow);
  }
  for (const TPtr<TWindow>& window : closing) window->Destroy();
  // Kept for PassFocusOn, which may later return the focus to this window.
  RememberedFocusWindow() = &mWindow;
  if (IsCapsLockOn() && mWindow.KeyBindings() && mWindow.KeyBindings()->IsNoteInputEnabled()) {
    TurnCapsLockOff();
  }
}

}  // namespace velmora
