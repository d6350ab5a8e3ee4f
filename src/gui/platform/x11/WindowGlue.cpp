/*
 * Binds a GUI window to a host's native window and relays the host's focus changes to it.
 * Construction attaches the window, looks up the top-level above the host window and enters the
 * glue in a process-wide map under that top-level. One event filter finds the glue for an incoming
 * X event in this map, and the glue passes focus changes on to the window's X11 implementation.
 * The destructor takes the entry out again, so the map's plain pointers stay valid. Resizing runs
 * apart from this, from the GUI window up through its parents.
 */
#include "gui/platform/x11/WindowGlue.h"

#include <algorithm>
#include <map>
#include <string>

#include "foundation/system/Log.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {

namespace {

Display* TheDisplay() { return static_cast<Display*>(X11::NativeDisplay()); }

std::map<unsigned long, TWindowGlueImpl*>& FollowedWindows() {
  static std::map<unsigned long, TWindowGlueImpl*> sWindows;
  return sWindows;
}

bool FilterGlueEvent(void* event);

// Room for 1024 characters, as the log line allows.
std::string Clipped(const char* text) {
  // A null text becomes an empty string, since building a std::string from null is undefined.
  std::string result = text ? text : "";
  if (result.size() > 1023) result.resize(1023);
  return result;
}

}  // namespace

class TWindowGlueImpl : public TReferenceCountable {
 public:
  TWindowGlueImpl(TWindow* window, unsigned long hostWindow, bool guiOwnsFocus, uint32_t flags);
  ~TWindowGlueImpl() override;

  // Looked up anew on each call, as the glue holds the window only weakly. Null once the window is
  // gone or when its implementation is of another type, so callers check it.
  TX11WindowImpl* WindowImpl() const {
    TWindow* window = mWindow.Get();
    return window ? dynamic_cast<TX11WindowImpl*>(window->Impl()) : nullptr;
  }
  void ApplyFocusOwner(bool focus);
  void OnFollowedEvent(const XEvent& event);
  int ResizeHost(const TSurfaceSize& size);

  int32_t mInstanceIndex;
  unsigned long mHostWindow;
  unsigned long mFollowedWindow;
  // True only while the map entry for mFollowedWindow is this glue's own; the destructor relies on
  // it.
  bool mFollows = false;
  uint32_t mFlags;
  bool mGuiOwnsFocus;
  TWeakPtr<TWindow> mWindow;
};

namespace {

// Answers true for every event of a followed window, including the types that OnFollowedEvent
// ignores.
bool FilterGlueEvent(void* data) {
  const XEvent& event = *static_cast<const XEvent*>(data);
  const auto found = FollowedWindows().find(event.xany.window);
  if (found == FollowedWindows().end()) return false;
  found->second->OnFollowedEvent(event);
  return true;
}

}  // namespace

TWindowGlueImpl::TWindowGlueImpl(TWindow* window, unsigned long hostWindow, bool guiOwnsFocus,
                                 uint32_t flags)
    : mInstanceIndex(CurrentInstanceIndex()),
      mHostWindow(hostWindow),
      mFollowedWindow(hostWindow),
      mFlags(flags),
      mGuiOwnsFocus(guiOwnsFocus),
      mWindow(window) {
  Display* display = TheDisplay();
  TX11WindowImpl* impl = WindowImpl();
  // Leaving here keeps mFollows false and mFollowedWindow at the host window, so the destructor
  // has nothing to undo.
  if (!display || !impl || !impl->HasHandle()) return;
  impl->AttachToHostWindow(hostWindow);
  mFollowedWindow = TX11WindowImpl::TopLevelOf(hostWindow, true);
  std::string title;
  std::string className;
  // The top-level can belong to another client and vanish at any moment; without a trap, Xlib's
  // default handler would end the process on the error.
  X11::BeginErrorTrap();
  char* name = nullptr;
  if (XFetchName(display, mFollowedWindow, &name) && name) {
    title = Clipped(name);
    XFree(name);
  }
  XClassHint hint{};
  if (XGetClassHint(display, mFollowedWindow, &hint)) {
    className = Clipped(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  X11::EndErrorTrap();
  TLog::Log("GraphPort", "Attaching to window '%s' (class '%s')...", title.c_str(),
            className.c_str());
  // Two host windows under one top-level lead here: the first glue keeps the entry, the second is
  // attached but routes no focus.
  if (FollowedWindows().count(mFollowedWindow)) {
    TLog::Log("GraphPort", "FAILED to install a window subproc. Proc already installed?");
  } else {
    X11::BeginErrorTrap();
    XSelectInput(display, mFollowedWindow, FocusChangeMask | StructureNotifyMask);
    X11::EndErrorTrap();
    FollowedWindows()[mFollowedWindow] = this;
    X11::AddEventFilter(&FilterGlueEvent);
    mFollows = true;
  }
  ApplyFocusOwner(false);
  if (TWindow* gui = mWindow.Get()) gui->Show(false, mGuiOwnsFocus);
}

TWindowGlueImpl::~TWindowGlueImpl() {
  // A glue without its own entry must not erase the one another glue holds for the same top-level.
  if (!mFollows) return;
  FollowedWindows().erase(mFollowedWindow);
  // The filter serves all glues, so it goes only with the last entry.
  if (FollowedWindows().empty()) X11::RemoveEventFilter(&FilterGlueEvent);
  if (Display* display = TheDisplay()) {
    X11::BeginErrorTrap();
    XSelectInput(display, mFollowedWindow, NoEventMask);
    X11::EndErrorTrap();
  }
}

// Picks the window that gets the keyboard from mGuiOwnsFocus; the focus itself moves only when
// asked, which the constructor does not do.
void TWindowGlueImpl::ApplyFocusOwner(bool focus) {
  TX11WindowImpl* impl = WindowImpl();
  if (!impl || !impl->HasHandle()) return;
  impl->SetKeyboardWindow(mGuiOwnsFocus ? impl->Handle() : mHostWindow);
  if (focus) impl->FocusKeyboardWindow();
}

void TWindowGlueImpl::OnFollowedEvent(const XEvent& event) {
  if (event.type != FocusIn && event.type != FocusOut) return;
  // Such events only reflect the pointer's position during a focus change elsewhere, not the
  // top-level itself gaining or losing the focus.
  if (event.xfocus.detail == NotifyPointer) return;
  // Keeps the window alive until the handler returns, even if the focus change drops its other
  // references.
  const TPtr<TWindow> keep(mWindow.Get());
  TX11WindowImpl* impl = WindowImpl();
  if (!impl || !impl->HasHandle()) return;
  // The filter is process-wide, so another instance may be current when the event arrives.
  TScopedInstanceContext context(mInstanceIndex);
  impl->OnHostFocusChanged(event.type == FocusIn);
}

// Parents change by the difference, not to the size itself, so their margins stay. Growing from
// 800x600 to 1000x700 gives 200 and 100; with one device pixel per unit, an 820x640 parent becomes
// 1020x740.
int TWindowGlueImpl::ResizeHost(const TSurfaceSize& size) {
  TX11WindowImpl* impl = WindowImpl();
  Display* display = TheDisplay();
  if (!impl || !impl->HasHandle() || !display) return 0;
  // Must be read before SetClientSize, or the growth would come out as zero.
  const TSurfaceSize old = impl->ClientSize();
  const int growX = size.mWidth - old.mWidth;
  const int growY = size.mHeight - old.mHeight;
  impl->SetClientSize(size);
  int result = 1;
  // Up to the host's top-level, never its window manager's frame or the root.
  for (unsigned long window = impl->Handle();
       TX11WindowImpl::TopLevelOf(window, false) != window;) {
    const unsigned long parent = X11::ParentWindow(window);
    X11::BeginErrorTrap();
    Window geometryRoot = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    const bool measured = parent && XGetGeometry(display, parent, &geometryRoot, &x, &y, &width,
                                                 &height, &border, &depth);
    // The growth is negative when shrinking; the lower bound of 1 is there because X rejects a
    // zero width or height.
    if (measured) {
      XResizeWindow(display, parent,
                    static_cast<unsigned int>(std::max(1, int(width) + DevicePixels(growX))),
                    static_cast<unsigned int>(std::max(1, int(height) + DevicePixels(growY))));
    }
    result = X11::EndErrorTrap() == 0 && measured ? 1 : 0;
    // Without a measured parent there is nothing to climb to, so the walk ends with 0.
    if (!measured) break;
    window = parent;
  }
  XFlush(display);
  return result;
}

TWindowGlue::TWindowGlue(TWindow* window, unsigned long hostWindow, bool guiOwnsFocus,
                         uint32_t flags)
    : mpImpl(new TWindowGlueImpl(window, hostWindow, guiOwnsFocus, flags)) {}

TWindowGlue::~TWindowGlue() = default;

bool TWindowGlue::GuiOwnsFocus() const { return mpImpl->mGuiOwnsFocus; }

void TWindowGlue::SetGuiOwnsFocus(bool guiOwnsFocus) {
  if (guiOwnsFocus == mpImpl->mGuiOwnsFocus) return;
  // Stored first, because ApplyFocusOwner reads it to choose the keyboard window.
  mpImpl->mGuiOwnsFocus = guiOwnsFocus;
  mpImpl->ApplyFocusOwner(true);
}

int TWindowGlue::ResizeHost(const TSurfaceSize& size) { return mpImpl->ResizeHost(size); }

unsigned long TWindowGlue::SubclassedWindow() const { return mpImpl->mFollowedWindow; }

bool TWindowGlue::RoutesFocus() const { return mpImpl->mFollows; }

}  // namespace velmora
