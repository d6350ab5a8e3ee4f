/*
 * Hosts a VST plug-in's editor in an X11 window with a status bar below the plug-in's area.
 * OpenWindow creates and registers the window, has the plug-in open its editor inside it, then
 * sizes and maps it; CloseWindow has the plug-in close its editor before the window is destroyed.
 * One event filter serves the open editors and passes an event to the editor owning the window.
 * With keyboard access off, keys and focus go back to the owner or main window. The display
 * connection can be lost meanwhile, so methods fetch it anew and check for null.
 */
#include "gui/platform/plugin_editors/ThirdPartyVstEditor.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/Product.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/graphport/NativeSurface.h"
#include "gui/platform/graphport/SurfaceImpl.h"
#include "gui/platform/plugin_editors/PluginEditorsModule.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "hosting/editors/PluginEditorGuiServices.h"
#include "hosting/vst/VstPlug.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {

namespace {

const TColor kBarColor{212, 208, 200};
const TColor kBarShadow{128, 128, 128};
const TColor kBarText{0, 0, 0};
const TColor kBoxColor{255, 255, 255};

// Null once the connection is lost: callers then leave the server alone.
Display* TheDisplay() { return static_cast<Display*>(X11::NativeDisplay()); }

using X11::AtomNamed;

void LogVstLine(const char* line) { TLog::Log("VstPlugs", "%s", line); }

// The open editors by their window; every instance's, all on the GUI
// thread.
std::map<unsigned long, TThirdPartyVstEditor*>& Editors() {
  static std::map<unsigned long, TThirdPartyVstEditor*> sEditors;
  return sEditors;
}

bool FilterEditorEvent(void* event) { return TThirdPartyVstEditor::FilterEvent(event); }

// Where a window is on the root, and its size; false for a window gone.
bool RootGeometry(unsigned long window, TRect& rect) {
  Display* display = TheDisplay();
  if (!display) {
    return false;
  }
  // The window may belong to another client and vanish at any moment. The trap turns the resulting
  // X error into a code; the default handler would end the process.
  X11::BeginErrorTrap();
  XWindowAttributes attributes{};
  const bool read = XGetWindowAttributes(display, window, &attributes) != 0;
  Window child = 0;
  int x = 0;
  int y = 0;
  if (read) {
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the origin is translated to the root.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  }
  const int error = X11::EndErrorTrap();
  if (!read || error) {
    return false;
  }
  rect = TRect{x, y, attributes.width, attributes.height};
  return true;
}

bool IsShown(unsigned long window) {
  Display* display = TheDisplay();
  if (!display) {
    return false;
  }
  X11::BeginErrorTrap();
  XWindowAttributes attributes{};
  const bool read = XGetWindowAttributes(display, window, &attributes) != 0;
  X11::EndErrorTrap();
  // IsViewable also requires the ancestors to be mapped, which is what X demands of a window that
  // is to take the focus.
  return read && attributes.map_state == IsViewable;
}

using X11::FocusedWindow;

void Focus(unsigned long window) {
  Display* display = TheDisplay();
  if (!display) {
    return;
  }
  // X reports an error when the window is gone or not viewable; the trap lets the attempt fail
  // quietly.
  X11::BeginErrorTrap();
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  X11::EndErrorTrap();
}

void Flush() {
  if (Display* display = TheDisplay()) {
    XFlush(display);
  }
}

void SetInputHint(unsigned long window, bool takesFocus) {
  Display* display = TheDisplay();
  if (!display) {
    return;
  }
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = takesFocus ? True : False;
  XSetWMHints(display, window, &hints);
}

void WriteTitle(unsigned long window, const TString& title) {
  TX11WindowImpl::WriteUtf8Name(window, AtomNamed("_NET_WM_NAME"), title);
  TX11WindowImpl::WriteUtf8Name(window, XA_WM_NAME, title);
}

// Left and top of the window manager's frame around the window; 0
// without one.
TPoint FrameOffset(unsigned long window) {
  X11::BeginErrorTrap();
  const X11::TWindowProperty extents =
      X11::ReadWindowProperty(window, AtomNamed("_NET_FRAME_EXTENTS"), XA_CARDINAL, 4, false);
  X11::EndErrorTrap();
  // Xlib delivers 32-bit property items as longs, which take eight bytes each on 64-bit systems,
  // hence the size check in longs. The order is left, right, top, bottom, so items 0 and 2 are the
  // ones wanted.
  if (extents.mFormat != 32 || extents.mBytes.size() < 4 * sizeof(long)) {
    return {};
  }
  const auto* longs = reinterpret_cast<const long*>(extents.mBytes.data());
  return {int(longs[0]), int(longs[2])};
}

}  // namespace

TThirdPartyVstEditor::TThirdPartyVstEditor(TVstPlug& plug) : TAudioPluginEditor(&plug) {}

TThirdPartyVstEditor::~TThirdPartyVstEditor() {
  if (mEditorWindow) {
    CloseWindow();
  }
}

void* TThirdPartyVstEditor::WindowHandle() const { return reinterpret_cast<void*>(mEditorWindow); }

// Answers false when there is no plug-in, a window is already open, the window cannot be created
// or the plug-in gives no size. The last two cases undo what was done up to then, including the
// hold on the display.
bool TThirdPartyVstEditor::OpenWindow(TPluginWindowPositionObservable* position,
                                      void* parentWindow) {
  TVstPlug* pPlug = Plug();
  if (!pPlug || mEditorWindow) {
    return false;
  }
  // Keeps OnGuiIdle from idling the plug-in while it is still opening; the scope exit clears the
  // flag on each return.
  mOpening = true;
  const TScopeExit endOpening([this] { mOpening = false; });
  std::string error;
  // Remembered so that one successful acquire is matched by exactly one release, here on failure
  // or in CloseWindow.
  mHoldsDisplay = X11::AcquireDisplay(error);
  Display* display = TheDisplay();
  if (display) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.event_mask =
        ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask;
    X11::BeginErrorTrap();
    // Size and position are provisional and the window is not mapped yet; PlaceWindow does both
    // once the plug-in's size is known.
    mEditorWindow =
        XCreateWindow(display, DefaultRootWindow(display), 20, 20, 200, 200, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    // XCreateWindow returns an id even when the server refuses the request, so only the trap shows
    // a failure.
    if (X11::EndErrorTrap() != 0) {
      mEditorWindow = 0;
    }
  }
  if (!mEditorWindow) {
    LogVstLine("Plugin window already is open. FAILED to open the editor...");
    if (mHoldsDisplay) {
      X11::ReleaseDisplay();
      mHoldsDisplay = false;
    }
    return false;
  }
  std::string className = ProductString().CString();
  className += PluginEditorWindowClassSuffix();
  XClassHint hint{};
  hint.res_name = className.data();
  hint.res_class = className.data();
  XSetClassHint(display, mEditorWindow, &hint);
  const Atom utility = AtomNamed("_NET_WM_WINDOW_TYPE_UTILITY");
  XChangeProperty(display, mEditorWindow, AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&utility), 1);
  // With this protocol the window manager's close button arrives as a ClientMessage, which
  // HandleEvent answers. Without it the window manager may cut the whole connection instead.
  Atom deleteWindow = AtomNamed("WM_DELETE_WINDOW");
  XSetWMProtocols(display, mEditorWindow, &deleteWindow, 1);
  mKeyboardChecked = EditorKeyboardAccess();
  // With keyboard access off, the hint asks the window manager not to give this window the focus.
  SetInputHint(mEditorWindow, mKeyboardChecked);
  WriteTitle(mEditorWindow, EditorWindowTitle(*pPlug));
  mParentWindow = reinterpret_cast<unsigned long>(parentWindow);
  TRect parentRect;
  if (mParentWindow && !RootGeometry(mParentWindow, parentRect)) {
    TLog::Log("VstPlugs", "The editor's owner window %lu is gone: the editor opens without one",
              mParentWindow);
    mParentWindow = 0;
  }
  if (mParentWindow) {
    XSetTransientForHint(display, mEditorWindow, TX11WindowImpl::TopLevelOf(mParentWindow, false));
  }
  // Registered before the plug-in opens its editor, so events that arrive meanwhile find their
  // editor. The filter is shared: the first editor adds it and the last one to go removes it.
  Editors()[mEditorWindow] = this;
  if (Editors().size() == 1) {
    X11::AddEventFilter(&FilterEditorEvent);
  }

  vst::TEditorRect* pRect = nullptr;
  pPlug->EditGetRect(&pRect);
  pPlug->EditOpen(reinterpret_cast<void*>(mEditorWindow));
  // Only the size reported after opening counts. The pointer is reset so that a plug-in which
  // leaves it untouched is caught by the check below.
  pRect = nullptr;
  pPlug->EditGetRect(&pRect);
  if (!pRect) {
    LogVstLine("Plugin passed invalid or empty rect. FAILED to open the editor...");
    // Its editor opened into our window: it lets go of it before the
    // window goes.
    pPlug->EditClose();
    mParentWindow = 0;
    DestroyEditorWindow();
    if (mHoldsDisplay) {
      mHoldsDisplay = false;
      X11::ReleaseDisplay();
    }
    return false;
  }
  // Right and bottom are taken as width and height. The status bar is added after the minimum is
  // applied, so it does not cut into the plug-in's area.
  mClientSize = {std::max<int>(pRect->mRight, kEditorMinimumSide),
                 std::max<int>(pRect->mBottom, kEditorMinimumSide) + kStatusBarHeight};
  PlaceWindow(position);
  if (pPlug->VersionClass() < 5) {
    pPlug->EditTop();
  }
  // Every press inside the window reaches us first and is replayed.
  XGrabButton(display, AnyButton, AnyModifier, mEditorWindow, False, ButtonPressMask, GrabModeSync,
              GrabModeAsync, None, None);
  mRandomButtonX = mClientSize.mWidth - kRandomButtonWidth - 4;
  DrawStatusBar();
  // A false answer is treated as a crash of the plug-in's editor: the user is told, but the window
  // stays open.
  if (!pPlug->EditIdle()) {
    ShowWindowCrash();
  }
  // Zero width and height mean the whole window, and the last argument asks for an Expose event,
  // which draws the bar again.
  XClearArea(display, mEditorWindow, 0, 0, 0, 0, True);
  // Registers the window so that keys typed in it count as the main window's.
  if (!mKeyboardChecked) {
    AddEditorKeyboardWindow(mEditorWindow);
  }
  // The preference is shared, so a change made elsewhere must also reach this editor's check box
  // and input hint.
  if (TObservable* pAccess = EditorKeyboardAccessObservable()) {
    pAccess->AddObserver(this, &TThirdPartyVstEditor::OnKeyboardAccessChanged);
    mObservesKeyboardAccess = true;
  }
  XFlush(display);
  return true;
}

// Uses the remembered position if there is one. A default value means none, and the window is
// centred in the work area of the monitor where the owner's centre, or else the screen's, lies:
// 800 pixels in an area of 1920 starting at 0 begin at 560.
void TThirdPartyVstEditor::PlaceWindow(TPluginWindowPositionObservable* position) {
  if (!position || position->Value() == TPluginWindowPosition{}) {
    TRect parentRect;
    TPoint centre;
    if (mParentWindow && RootGeometry(mParentWindow, parentRect)) {
      centre = {parentRect.mX + parentRect.mWidth / 2, parentRect.mY + parentRect.mHeight / 2};
    } else {
      const X11::TScreenRect screen = X11::ScreenRect();
      centre = {screen.mX + screen.mWidth / 2, screen.mY + screen.mHeight / 2};
    }
    const TRect area = MonitorWorkAreaAt(centre);
    mPosition = {area.mX + (area.mWidth - mClientSize.mWidth) / 2,
                 area.mY + (area.mHeight - mClientSize.mHeight) / 2};
  } else {
    mPosition = {position->Value().mX, position->Value().mY};
  }
  // The connection may have gone while the plug-in opened its editor.
  Display* display = TheDisplay();
  if (!display) {
    return;
  }
  XSizeHints hints{};
  // Marks the position as chosen by the user, so that window managers keep it instead of placing
  // the window themselves. The hints must be set before the window is mapped.
  hints.flags = USPosition | PPosition | PSize | PWinGravity;
  hints.x = mPosition.mX;
  hints.y = mPosition.mY;
  hints.width = mClientSize.mWidth;
  hints.height = mClientSize.mHeight;
  // The position then refers to the corner of the frame, which matches WindowPosition taking the
  // frame off again.
  hints.win_gravity = NorthWestGravity;
  XSetWMNormalHints(display, mEditorWindow, &hints);
  XMoveResizeWindow(display, mEditorWindow, mPosition.mX, mPosition.mY,
                    unsigned(mClientSize.mWidth), unsigned(mClientSize.mHeight));
  XMapWindow(display, mEditorWindow);
}

// The order matters: notifications and key forwarding stop first, the plug-in closes its editor
// while its parent window still exists, then the window goes and the focus is handed on. The
// display is released last because the steps before it use it.
void TThirdPartyVstEditor::CloseWindow() {
  if (!mEditorWindow) {
    return;
  }
  if (mObservesKeyboardAccess) {
    mObservesKeyboardAccess = false;
    if (TObservable* pAccess = EditorKeyboardAccessObservable()) {
      pAccess->RemoveObserver(this, &TThirdPartyVstEditor::OnKeyboardAccessChanged);
    }
  }
  RemoveEditorKeyboardWindow(mEditorWindow);
  Display* display = TheDisplay();
  if (display) {
    XUngrabButton(display, AnyButton, AnyModifier, mEditorWindow);
  }
  if (TVstPlug* pPlug = Plug()) {
    pPlug->EditClose();
  }
  mpStatusBar = nullptr;
  // Asked before the window is destroyed, as the server then moves the focus away. Values 0 and 1
  // are X's codes for no focus and focus following the pointer, not windows.
  const bool hadFocus = [&] {
    const unsigned long focus = FocusedWindow();
    return focus == mEditorWindow || (focus > 1 && focus == PluginWindow());
  }();
  DestroyEditorWindow();
  // The owner, else the main window, takes the focus back.
  const unsigned long owner = display ? FocusOwner() : 0;
  if (owner && (hadFocus || FocusedWindow() != owner)) {
    X11::BeginErrorTrap();
    XRaiseWindow(display, TX11WindowImpl::TopLevelOf(owner, false));
    X11::EndErrorTrap();
    Focus(owner);
  }
  // Cleared only now, since FocusOwner above still needed it.
  mParentWindow = 0;
  if (TCursor* pCursor = TCursor::Instance()) {
    pCursor->SetCursor(TCursor::kDefaultCursor);
  }
  Flush();
  if (mHoldsDisplay) {
    mHoldsDisplay = false;
    X11::ReleaseDisplay();
  }
}

void TThirdPartyVstEditor::DestroyEditorWindow() {
  if (Display* display = TheDisplay()) {
    X11::BeginErrorTrap();
    // Windows the plug-in still has in ours (it lets go of them later, or
    // on a connection not yet flushed) move out hidden first: destroyed
    // with ours, its own destroy would be an X error on its connection,
    // fatal under the default handler.
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, mEditorWindow, &root, &parent, &children, &count) != 0) {
      for (unsigned int index = 0; index < count; ++index) {
        XUnmapWindow(display, children[index]);
        XReparentWindow(display, children[index], root, 0, 0);
      }
    }
    if (children) {
      XFree(children);
    }
    XDestroyWindow(display, mEditorWindow);
    X11::EndErrorTrap();
    XFlush(display);
  }
  // Done without a connection as well, or the map would keep a pointer to an editor that may be
  // deleted.
  Editors().erase(mEditorWindow);
  if (Editors().empty()) {
    X11::RemoveEventFilter(&FilterEditorEvent);
  }
  mEditorWindow = 0;
}

// Includes the status bar, whereas ResizeWindow takes the plug-in's area alone and adds the bar
// itself.
TPluginEditorSize TThirdPartyVstEditor::WindowSize() const {
  return {mClientSize.mWidth, mClientSize.mHeight};
}

void TThirdPartyVstEditor::ResizeWindow(const TPluginEditorSize& size) {
  if (!mEditorWindow) {
    return;
  }
  // The plug-in's numbers, kept within what an X window can be: the bar
  // is drawn as wide as the window.
  mClientSize = {
      std::clamp(size.mWidth, 1, kLargestWindowSide),
      std::clamp(size.mHeight, 0, kLargestWindowSide - kStatusBarHeight) + kStatusBarHeight};
  // The new size is kept even when there is no connection to resize the window with.
  Display* display = TheDisplay();
  if (!display) {
    return;
  }
  XResizeWindow(display, mEditorWindow, unsigned(mClientSize.mWidth),
                unsigned(mClientSize.mHeight));
  LayOutStatusBar();
}

// The frame is taken off so that the result can be passed back to SetWindowPosition: contents at
// (105, 130) in a frame of 5 and 30 give (100, 100). Otherwise the window would creep by the
// frame's size each time. Without a readable window the last position set is returned.
TPluginWindowPosition TThirdPartyVstEditor::WindowPosition() const {
  TRect rect;
  if (mEditorWindow && RootGeometry(mEditorWindow, rect)) {
    const TPoint frame = FrameOffset(mEditorWindow);
    return {rect.mX - frame.mX, rect.mY - frame.mY};
  }
  return {mPosition.mX, mPosition.mY};
}

void TThirdPartyVstEditor::SetWindowPosition(const TPluginWindowPosition& position) {
  mPosition = {position.mX, position.mY};
  Display* display = TheDisplay();
  if (mEditorWindow && display) {
    XMoveWindow(display, mEditorWindow, position.mX, position.mY);
    XFlush(display);
  }
}

bool TThirdPartyVstEditor::HandleApplicationEvent(const TApplicationEvent& event) {
  if (IsEventOf<TGuiIdleEvent>(event)) {
    OnGuiIdle();
  }
  return TAudioPluginEditor::HandleApplicationEvent(event);
}

void TThirdPartyVstEditor::OnGuiIdle() {
  TVstPlug* pPlug = Plug();
  // Skipped while OpenWindow is running, when the plug-in may not be ready for idle calls.
  if (IsOpen() && !mOpening && pPlug && !pPlug->EditIdle()) {
    ShowWindowCrash();
  }
}

// In coordinates of the status bar and not of the window; OnButtonPress converts a press before it
// is tested against this.
TRect TThirdPartyVstEditor::RandomButtonRect() const {
  return {mRandomButtonX, 2, kRandomButtonWidth, kRandomButtonHeight};
}

// ---- the status bar

void TThirdPartyVstEditor::LayOutStatusBar() {
  if (!IsOpen()) {
    return;
  }
  mRandomButtonX = mClientSize.mWidth - kRandomButtonWidth - 2;
  DrawStatusBar();
}

// Draws the bar into a surface in memory and copies it to the bottom rows of the window. It runs
// again after an exposure, a size change or a change of the check box, since the server does not
// keep the contents.
void TThirdPartyVstEditor::DrawStatusBar() {
  if (!mEditorWindow || mClientSize.mWidth <= 0) {
    return;
  }
  const TSurfaceSize size{mClientSize.mWidth, kStatusBarHeight};
  TPtr<TSurfaceImpl> pSurface(new TSurfaceImpl(
      std::make_unique<THeapNativeSurface>(size, StandardPixelFormat(TPixelFormatId::kBgra32)),
      size));
  if (!pSurface->Activate() || !pSurface->Lock()) {
    return;
  }
  pSurface->Fill(kBarColor);
  pSurface->DrawHorizontalLine({0, 0}, size.mWidth, kBarShadow, 1.0f);
  const TRect& box = kKeyboardCheckBox;
  const TRect tick{box.mX, box.mY + 2, 12, 12};
  pSurface->FillRect(tick, kBoxColor, 1.0f);
  pSurface->DrawRect(tick, kBarShadow, 1.0f);
  if (mKeyboardChecked) {
    pSurface->DrawLine({tick.mX + 2, tick.mY + 6}, {tick.mX + 5, tick.mY + 9}, kBarText, 1.0f);
    pSurface->DrawLine({tick.mX + 5, tick.mY + 9}, {tick.mX + 10, tick.mY + 3}, kBarText, 1.0f);
  }
  pSurface->DrawText({box.mX + 16, box.mY + 2}, TString(u"Enable Keyboard"), kBarText,
                     TFontRole::kStandard);
  const TRect button = RandomButtonRect();
  pSurface->DrawRect(button, kBarShadow, 1.0f);
  const TString random(u"Random");
  const int textWidth = pSurface->TextWidth(random, TFontRole::kStandard);
  pSurface->DrawText({button.mX + (button.mWidth - textWidth) / 2, button.mY + 2}, random, kBarText,
                     TFontRole::kStandard);
  mpStatusBar = pSurface;
  // Into the window's bottom rows, pixel by pixel in the display's format.
  std::unique_ptr<X11::TImage> pImage(X11::TImage::CreateForDisplay(size.mWidth, size.mHeight));
  if (!pImage) {
    return;
  }
  for (int y = 0; y < size.mHeight; ++y) {
    for (int x = 0; x < size.mWidth; ++x) {
      const TColor color = pSurface->Pixel({x, y});
      pImage->SetPixel(x, y, uint8_t(color.mRed), uint8_t(color.mGreen), uint8_t(color.mBlue));
    }
  }
  const X11::TScreenRect rect{0, 0, size.mWidth, size.mHeight};
  pImage->Put(mEditorWindow, &rect, 1, false, 0, mClientSize.mHeight - kStatusBarHeight);
}

// ---- events

bool TThirdPartyVstEditor::FilterEvent(void* event) {
  const XEvent& xEvent = *static_cast<const XEvent*>(event);
  // Only events reported for an editor window itself are taken; others, such as those of different
  // windows in the program, go on to the remaining handling.
  const auto found = Editors().find(xEvent.xany.window);
  if (found == Editors().end()) {
    return false;
  }
  // The editor may close itself while it handles the event.
  const TPtr<TThirdPartyVstEditor> keep(found->second);
  found->second->HandleEvent(event);
  return true;
}

void TThirdPartyVstEditor::HandleEvent(const void* data) {
  const XEvent& event = *static_cast<const XEvent*>(data);
  switch (event.type) {
    case ButtonPress: OnButtonPress(data); return;
    case Expose:
      // The count tells how many exposures are still to follow, so the bar is drawn once, at the
      // last of a series.
      if (event.xexpose.count == 0) {
        DrawStatusBar();
      }
      return;
    case ConfigureNotify:
      // ConfigureNotify also comes for moves and for our own resizes, whose size is already
      // stored; only a new size lays out the bar.
      if (event.xconfigure.width != mClientSize.mWidth ||
          event.xconfigure.height != mClientSize.mHeight) {
        mClientSize = {event.xconfigure.width, event.xconfigure.height};
        LayOutStatusBar();
      }
      return;
    case ClientMessage:
      if (event.xclient.format == 32 &&
          Atom(event.xclient.data.l[0]) == AtomNamed("WM_DELETE_WINDOW") && IsOpen()) {
        CloseEditor();
      }
      return;
    case FocusIn: OnFocusIn(); return;
    case KeyPress:
    case KeyRelease:
      // With access off, a key that still lands here is passed to the keyboard handler, where the
      // window is registered with the main window.
      if (!mKeyboardChecked) {
        if (TWinKeyboardHandler* pKeyboard = TWinKeyboardHandler::Instance()) {
          pKeyboard->AddKeyEvent(int(event.xkey.keycode), event.type == KeyPress,
                                 uint32_t(event.xkey.time));
        }
      }
      return;
    default: return;
  }
}

// Receives each press through the synchronous grab set in OpenWindow. A press counts as on the bar
// only if no child window lies under the pointer, since a plug-in's window may reach down over it.
void TThirdPartyVstEditor::OnButtonPress(const void* data) {
  const XButtonEvent& button = static_cast<const XEvent*>(data)->xbutton;
  Display* display = TheDisplay();
  const int barTop = mClientSize.mHeight - kStatusBarHeight;
  const bool onBar = button.subwindow == None && button.y >= barTop;
  // The press goes on to the plug-in's window (or nowhere, on the bar)
  // before we act on it.
  XAllowEvents(display, onBar ? AsyncPointer : ReplayPointer, button.time);
  // Sent at once, because the grab keeps the pointer frozen until the server has seen the request.
  XFlush(display);
  if (onBar) {
    if (button.button == Button1) {
      OnStatusBarPress(button.x, button.y - barTop);
    }
    return;
  }
  TVstPlug* pPlug = Plug();
  if (!pPlug) {
    return;
  }
  // X reports the wheel as buttons 4 (up) and 5 (down), which become steps of +1 and -1.
  if (button.button == Button4 || button.button == Button5) {
    pPlug->EditMouseWheel(button.button == Button4 ? 1.0f : -1.0f);
  } else if (button.button >= Button1 && button.button <= Button3) {
    pPlug->EditorClickedObservable().NotifyChange();
  }
}

void TThirdPartyVstEditor::OnStatusBarPress(int x, int y) {
  if (RectContains(kKeyboardCheckBox, {x, y})) {
    const bool on = !mKeyboardChecked;
    SetEditorKeyboardAccess(on);
    // If the preference's notification has already applied the new state, this call only moves the
    // focus. Without preferences there is no notification, and it makes the whole change.
    ApplyKeyboardAccess(on, true);
  } else if (RectContains(RandomButtonRect(), {x, y})) {
    if (TVstPlug* pPlug = Plug()) {
      pPlug->RandomizeParameters();
    }
  }
}

void TThirdPartyVstEditor::OnKeyboardAccessChanged(TObservable* /*sender*/,
                                                   TNotificationKind kind) {
  if (kind == kNotifyAfterChange && mEditorWindow) {
    // Passes false so that a change made elsewhere does not pull the focus into this editor.
    ApplyKeyboardAccess(EditorKeyboardAccess(), false);
  }
}

void TThirdPartyVstEditor::ApplyKeyboardAccess(bool on, bool focusPlugin) {
  if (!mEditorWindow) {
    return;
  }
  // The state is compared first, so registering and removing the keyboard window stay paired and a
  // repeated call is harmless.
  if (on != mKeyboardChecked) {
    mKeyboardChecked = on;
    SetInputHint(mEditorWindow, on);
    if (on) {
      RemoveEditorKeyboardWindow(mEditorWindow);
    } else {
      AddEditorKeyboardWindow(mEditorWindow);
    }
    DrawStatusBar();
  }
  if (!focusPlugin) {
    return;
  }
  if (on) {
    const unsigned long plugin = PluginWindow();
    // The plug-in's own window gets the focus if it has one, as it reads the keys itself; ours is
    // the fallback.
    Focus(plugin ? plugin : mEditorWindow);
  } else if (const unsigned long owner = FocusOwner()) {
    Focus(owner);
  }
  Flush();
}

void TThirdPartyVstEditor::OnFocusIn() {
  const unsigned long owner = FocusOwner();
  if (mKeyboardChecked || !owner) {
    return;
  }
  // Without keyboard access the owner keeps the focus.
  // The plug-in may focus a window deep inside its own.
  for (unsigned long focus = FocusedWindow(); focus > 1; focus = X11::ParentWindow(focus)) {
    if (focus == mEditorWindow) {
      Focus(owner);
      Flush();
      return;
    }
  }
}

// Prefers the owner given at opening to the main window, and skips a window that is not shown,
// because X refuses to focus it. The result is 0 when neither qualifies.
unsigned long TThirdPartyVstEditor::FocusOwner() const {
  const auto mainWindow = reinterpret_cast<unsigned long>(MainWindowHandle());
  return mParentWindow && IsShown(mParentWindow) ? mParentWindow
         : mainWindow && IsShown(mainWindow)     ? mainWindow
                                                 : 0;
}

// Takes the first child of our window as the plug-in's; X lists children from the bottom of the
// stack upwards. The result is 0 if the plug-in has no window here.
unsigned long TThirdPartyVstEditor::PluginWindow() const {
  if (!mEditorWindow) {
    return 0;
  }
  Display* display = TheDisplay();
  if (!display) {
    return 0;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  X11::BeginErrorTrap();
  const bool read = XQueryTree(display, mEditorWindow, &root, &parent, &children, &count) != 0;
  X11::EndErrorTrap();
  const unsigned long first = read && count > 0 ? children[0] : 0;
  if (children) {
    XFree(children);
  }
  return first;
}

// The cast holds because the constructor accepts only a TVstPlug. Callers check the result for
// null.
TVstPlug* TThirdPartyVstEditor::Plug() const { return static_cast<TVstPlug*>(Plugin()); }

void TThirdPartyVstEditor::ShowWindowCrash() const {
  const TVstPlug* pPlug = Plug();
  const TString unknown(u"Unknown");
  ShowMessage(
      TString::Format(
          TString(u"Ouch. The VST plugin '%s (from %s)' crashed in its VST editor window.\n\n"
                  u"IMPORTANT: This is a fatal error. Please save the current document under a "
                  u"!new! name to prevent losing important data.\n\n"
                  u"It's most likely that this is a bug in the VST plugin, so please report this "
                  u"problem to the authors of this plugin in order to get the problem fixed!"),
          pPlug ? pPlug->DisplayName() : unknown, pPlug ? pPlug->Vendor() : unknown),
      kErrorMessage);
}

}  // namespace velmora
