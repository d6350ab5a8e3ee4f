/*
 * Gives the X11 window tests a running toolkit and, over a second X connection, a user, a window
 * manager and other clients to act on it. Both ends live in one process, so nothing moves until
 * the test pumps: input and messages leave through the test's connection, and Settle carries them
 * to the server, back into the toolkit's queue and through its handlers. WaitUntil repeats that
 * until a condition holds, and most waiting here is built on it. Property readers sync the
 * toolkit's connection first. The two XDND classes play the far side of a drag over the same
 * connection, so their fixture must outlive them.
 */
#include "X11TestSupport.h"

#include <poll.h>

#include <cstdlib>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/system/Log.h"
#include "gui/platform/surface/UiScale.h"
#include "platform/x11/X11Display.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace velmora {

namespace X11Test {

// Without DISPLAY the constructor stops early and leaves mpDisplay null, which HasDisplay reports;
// the queue and the platform exist even then. The same null results when XOpenDisplay cannot
// connect.
TX11Fixture::TX11Fixture() {
  TApplicationEventQueue::CreateInstance(false);
  mpPlatform = std::make_unique<WindowTest::TTestWindowPlatform>(mLog);
  if (!std::getenv("DISPLAY")) return;
  mpDisplay = XOpenDisplay(nullptr);
  TX11WindowImpl::Install();
  TWinKeyboardHandler::Create(false);
}

// The windows go first, while the keyboard handler, the platform and the event queue they were
// made with still exist. This also runs for a skipped test, where the keyboard handler was never
// created.
TX11Fixture::~TX11Fixture() {
  mRoots.clear();
  TWinKeyboardHandler::Destroy();
  mpPlatform.reset();
  TApplicationEventQueue::DestroyInstance();
  if (mpDisplay) XCloseDisplay(mpDisplay);
}

unsigned long TX11Fixture::Root() const { return DefaultRootWindow(mpDisplay); }

void TX11Fixture::Settle() {
  // False keeps the events already queued; True would throw them away. This first round trip makes
  // the server process our requests, so that the toolkit's round trip below brings in the events
  // they caused.
  XSync(mpDisplay, False);
  if (auto* display = static_cast<::Display*>(X11::NativeDisplay())) {
    XSync(display, False);
    // The server may flush our events after the product's reply: a second
    // round trip of ours puts everything its requests caused in our queue.
    XSync(mpDisplay, False);
  }
  // Runs the toolkit's handlers. What they send to the server in turn is not waited for here, so a
  // condition that depends on it needs another round.
  TX11WindowImpl::ProcessEvents();
}

bool TX11Fixture::WaitUntil(const std::function<bool()>& condition) {
  // 200 rounds of at most 10 ms give the two seconds. The condition is tested after a Settle and
  // before the first wait, so one that already holds costs no waiting.
  for (int round = 0; round < 200; ++round) {
    Settle();
    if (condition()) return true;
    const int descriptor = X11::ConnectionDescriptor();
    if (descriptor < 0) return false;
    pollfd waiting{descriptor, POLLIN, 0};
    // Returns early when the server sends the toolkit something; a timeout merely leads to the
    // next round, so the result is not needed.
    poll(&waiting, 1, 10);
  }
  return false;
}

WindowTest::TTestWindow* TX11Fixture::Make(const std::string& name, TWindow* parent,
                                           TWindowKind kind) {
  auto* window = new WindowTest::TTestWindow(mLog, name, parent, kind);
  // Only a window without a parent is kept alive by mRoots. A test that looks at a child after its
  // closing must hold a TPtr of its own.
  if (!parent) mRoots.emplace_back(window);
  return window;
}

void TX11Fixture::ShowAndWait(TWindow* window, bool activate) {
  // A window without a size gets 120x80 logical pixels; a size the test set earlier stays.
  if (window->ClientSize().mWidth <= 0) Impl(window).SetClientSize(TSurfaceSize{120, 80});
  window->Show(false, activate);
  WaitViewable(HandleOf(window));
}

bool TX11Fixture::WaitViewable(unsigned long handle) {
  return WaitUntil([&] {
    XWindowAttributes attributes{};
    // IsViewable asks for more than being mapped: all ancestors must be mapped too, which matters
    // once a window manager has put the window into a frame.
    return XGetWindowAttributes(mpDisplay, handle, &attributes) &&
           attributes.map_state == IsViewable;
  });
}

unsigned long TX11Fixture::HandleOf(const TWindow* window) {
  // The native handle is the X window's id carried in a pointer type, not an address to follow.
  return reinterpret_cast<unsigned long>(window->Impl()->NativeHandle());
}

TX11WindowImpl& TX11Fixture::Impl(const TWindow* window) {
  // The cast is unchecked, so the window's Impl must really be a TX11WindowImpl.
  return *static_cast<TX11WindowImpl*>(window->Impl());
}

void TX11Fixture::Key(int xKeyCode, bool press) {
  // The last argument of the XTest calls is a delay in milliseconds; CurrentTime is 0, so the
  // event happens at once. A pressed key stays down at the server until a call with press false.
  XTestFakeKeyEvent(mpDisplay, static_cast<unsigned int>(xKeyCode), press ? True : False,
                    CurrentTime);
  XSync(mpDisplay, False);
}

int TX11Fixture::KeyCodeOfSymbol(unsigned long keysym) const {
  // The result is 0 when no key of the current keyboard mapping types the symbol.
  return XKeysymToKeycode(mpDisplay, keysym);
}

void TX11Fixture::Button(int button, bool press) {
  XTestFakeButtonEvent(mpDisplay, static_cast<unsigned int>(button), press ? True : False,
                       CurrentTime);
  XSync(mpDisplay, False);
}

TPoint TX11Fixture::ScreenOriginOf(const TWindow* window) const {
  int x = 0;
  int y = 0;
  ::Window child = 0;
  // Translating (0, 0) to the root gives screen coordinates even inside a window manager's frame,
  // where the window's own x and y would be relative to that frame. The result is in device
  // pixels.
  XTranslateCoordinates(mpDisplay, HandleOf(window), Root(), 0, 0, &x, &y, &child);
  return TPoint{x, y};
}

void TX11Fixture::MovePointer(int x, int y) {
  XTestFakeMotionEvent(mpDisplay, DefaultScreen(mpDisplay), x, y, CurrentTime);
  XSync(mpDisplay, False);
}

void TX11Fixture::MovePointerInto(const TWindow* window, const TPoint& point) {
  const TPoint origin = ScreenOriginOf(window);
  // The origin is already in device pixels, so only the point is scaled: at scale 2, point (10, 5)
  // in a window at (100, 80) becomes (120, 90).
  MovePointer(origin.mX + DevicePixels(point.mX), origin.mY + DevicePixels(point.mY));
}

TPoint TX11Fixture::PointerOnScreen(unsigned int* mask) const {
  ::Window root = 0;
  ::Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int x = 0;
  int y = 0;
  unsigned int state = 0;
  XQueryPointer(mpDisplay, Root(), &root, &child, &rootX, &rootY, &x, &y, &state);
  if (mask) *mask = state;
  return TPoint{rootX, rootY};
}

bool TX11Fixture::RunTool(const std::string& arguments) {
  // The shell runs the command and the call blocks until it ends; only exit status 0 counts as
  // success.
  return std::system(arguments.c_str()) == 0;
}

WindowTest::TWindowLog TX11Fixture::TakeLog() {
  WindowTest::TWindowLog log;
  // Swapping empties mLog in place, so a later look at it finds only what was logged after this
  // call.
  log.swap(mLog);
  return log;
}

unsigned long TX11Fixture::AtomNamed(const char* name) const {
  return XInternAtom(XDisplay(), name, False);
}

// Unlike Settle this runs none of the toolkit's handlers, so reading a property does not change
// what the test is looking at.
void TX11Fixture::SyncProduct() const {
  // The product flushes without waiting: a read over our own connection could
  // otherwise reach the server before the product's last requests.
  if (auto* display = static_cast<::Display*>(X11::NativeDisplay())) XSync(display, False);
}

std::vector<long> TX11Fixture::Longs(unsigned long window, const char* name) const {
  SyncProduct();
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  // The length counts 32-bit units, so at most 64 items are read. A missing property also returns
  // Success, but with format 0, and so ends as an empty vector.
  if (XGetWindowProperty(XDisplay(), window, AtomNamed(name), 0, 64, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib delivers items of format 32 as an array of long, even where long has 64 bits.
    const long* items = reinterpret_cast<const long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

std::string TX11Fixture::Text(unsigned long window, const char* name) const {
  SyncProduct();
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // 1024 units of 32 bits are 4096 bytes; longer text is cut there.
  if (XGetWindowProperty(XDisplay(), window, AtomNamed(name), 0, 1024, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return text;
}

std::string TX11Fixture::ClassOf(unsigned long window) const {
  SyncProduct();
  XClassHint hint{};
  std::string name;
  if (XGetClassHint(XDisplay(), window, &hint)) {
    // WM_CLASS holds an instance name and a class name; only the class is returned, but Xlib
    // allocated both and both must be freed.
    name = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return name;
}

unsigned long TX11Fixture::ParentOf(unsigned long window) const {
  SyncProduct();
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  XQueryTree(XDisplay(), window, &root, &parent, &children, &count);
  if (children) XFree(children);
  return parent;
}

unsigned long TX11Fixture::Focus() const {
  SyncProduct();
  Window focus = 0;
  int revert = 0;
  // Besides a window id the answer can be None (0) or PointerRoot (1).
  XGetInputFocus(XDisplay(), &focus, &revert);
  return focus;
}

void TX11Fixture::SendMessage(unsigned long window, const char* type, const char* first) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = AtomNamed(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(AtomNamed(first));
  // With an empty event mask the server hands the event to the client that created the window,
  // whatever it selected. Nothing is flushed here: the message leaves with the next sync, so
  // Settle or WaitUntil has to follow.
  XSendEvent(XDisplay(), window, False, NoEventMask, &event);
}

// The server has handled each step on return, but the toolkit has not: it finds move, press and
// release together at its next Settle. ClickOnScreen lets it handle them one by one.
void TX11Fixture::Click(int x, int y, int button) {
  MovePointer(x, y);
  Button(button, true);
  Button(button, false);
}

void TX11Fixture::ClickOnScreen(const TPoint& screen, const std::function<void()>& pump,
                                int button) {
  const auto step = [&] { pump ? pump() : Settle(); };
  MovePointer(screen.mX, screen.mY);
  step();
  Button(button, true);
  step();
  Button(button, false);
  step();
}

bool TX11Fixture::FlashCover(const TRect& screen, unsigned long color) {
  const ::Window cover = XCreateSimpleWindow(mpDisplay, Root(), screen.mX, screen.mY,
                                             static_cast<unsigned>(screen.mWidth),
                                             static_cast<unsigned>(screen.mHeight), 0, 0, color);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  // Has to precede the mapping: a window manager leaves override-redirect windows alone, so the
  // cover appears exactly where it was asked for.
  XChangeWindowAttributes(mpDisplay, cover, CWOverrideRedirect, &attributes);
  XMapRaised(mpDisplay, cover);
  const bool shown = WaitViewable(cover);
  // Destroying the cover is what exposes the windows below. The toolkit handles that exposure only
  // at the caller's next Settle or WaitUntil.
  XDestroyWindow(mpDisplay, cover);
  XSync(mpDisplay, False);
  return shown;
}

unsigned long TX11Fixture::WindowPixel(const TWindow* window, int x, int y) const {
  // Coordinates are device pixels within the window. The window must be viewable and the point on
  // the screen, or the server answers with a BadMatch error.
  XImage* image = XGetImage(mpDisplay, HandleOf(window), x, y, 1, 1, AllPlanes, ZPixmap);
  const unsigned long pixel = image ? XGetPixel(image, 0, 0) : 0;
  if (image) XDestroyImage(image);
  return pixel;
}

std::string LogText() {
  TLog* log = TLog::Instance();
  return log ? VelmoraTest::ReadFileText(VelmoraTest::Utf8(log->FileName())) : std::string();
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character after each hit, so overlapping hits count: "aa" occurs twice
  // in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TXdndSource::TXdndSource(TX11Fixture& fixture) : mFixture(fixture) {
  ::Display* display = mFixture.XDisplay();
  // Never mapped: the window exists only to own the selection and to receive the requests for it.
  mWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XSetSelectionOwner(display, mFixture.AtomNamed("XdndSelection"), mWindow, CurrentTime);
  XSync(display, False);
}

// The server drops the selection's ownership together with its owner window.
TXdndSource::~TXdndSource() { XDestroyWindow(mFixture.XDisplay(), mWindow); }

void TXdndSource::Send(unsigned long target, const char* type, long l1, long l2, long l3,
                       long l4, unsigned long source) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = mFixture.AtomNamed(type);
  event.xclient.format = 32;
  // A source of 0 means this object's own window; another id lets a test speak in the name of a
  // different source.
  event.xclient.data.l[0] = static_cast<long>(source ? source : mWindow);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(mFixture.XDisplay(), target, False, NoEventMask, &event);
  XSync(mFixture.XDisplay(), False);
  mFixture.Settle();
}

TXdndTarget::TXdndTarget(TX11Fixture& fixture, int x, int y, int width, int height)
    : mFixture(fixture) {
  ::Display* display = mFixture.XDisplay();
  mWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y,
                                static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                0);
  // A long, because Xlib reads format 32 data as longs. The property is set before the mapping, so
  // the window is already XDND-aware when a source can first find it under the pointer.
  const long version = 5;
  XChangeProperty(display, mWindow, mFixture.AtomNamed("XdndAware"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
  XMapRaised(display, mWindow);
  mFixture.WaitViewable(mWindow);
}

TXdndTarget::~TXdndTarget() {
  XDestroyWindow(mFixture.XDisplay(), mWindow);
  XSync(mFixture.XDisplay(), False);
}

TXdndTarget::TMessage TXdndTarget::Next() {
  TMessage message;
  XEvent event{};
  for (int round = 0; round < 50; ++round) {
    mFixture.Settle();
    // Takes only client messages for this window off the queue and leaves other events there for
    // later readers.
    if (!XCheckTypedWindowEvent(mFixture.XDisplay(), mWindow, ClientMessage, &event)) continue;
    char* name = XGetAtomName(mFixture.XDisplay(), event.xclient.message_type);
    message.mType = name ? name : "?";
    if (name) XFree(name);
    for (int index = 0; index < 5; ++index) message.mItems[index] = event.xclient.data.l[index];
    return message;
  }
  return message;
}

void TXdndTarget::Answer(unsigned long source, const char* type, bool accepted) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = source;
  event.xclient.message_type = mFixture.AtomNamed(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(mWindow);
  // An accepted XdndStatus carries window, 1, 0, 0, copy; an accepted XdndFinished carries window,
  // 1, copy, 0, 0. Refused, both have zeros after the window.
  event.xclient.data.l[1] = accepted ? 1 : 0;
  // The status names the action last, the end of the drop in the middle.
  event.xclient.data.l[std::string(type) == "XdndStatus" ? 4 : 2] =
      accepted ? static_cast<long>(mFixture.AtomNamed("XdndActionCopy")) : 0;
  XSendEvent(mFixture.XDisplay(), source, False, NoEventMask, &event);
  XSync(mFixture.XDisplay(), False);
}

std::string TXdndTarget::ReadUriList() {
  XConvertSelection(mFixture.XDisplay(), mFixture.AtomNamed("XdndSelection"),
                    mFixture.AtomNamed("text/uri-list"), mFixture.AtomNamed("VELMORA_DROP"),
                    mWindow, CurrentTime);
  XEvent event{};
  for (int round = 0; round < 50; ++round) {
    // Settle sends the request and also runs the toolkit's handlers, which have to answer it: the
    // owner of the selection is in this same process.
    mFixture.Settle();
    if (!XCheckTypedWindowEvent(mFixture.XDisplay(), mWindow, SelectionNotify, &event)) continue;
    if (event.xselection.property == None) return "(refused)";
    return mFixture.Text(mWindow, "VELMORA_DROP");
  }
  return "(no answer)";
}

bool TXdndSource::ServeList(const std::string& uris) {
  ::Display* display = mFixture.XDisplay();
  XEvent event;
  for (int round = 0; round < 100; ++round) {
    mFixture.Settle();
    while (XPending(display)) {
      XNextEvent(display, &event);
      // Other events on the test's connection are dropped here, so read those you need before
      // calling this.
      if (event.type != SelectionRequest) continue;
      const XSelectionRequestEvent& request = event.xselectionrequest;
      // The data must be in the requestor's property before the notification below, since that
      // tells the requestor to read it.
      XChangeProperty(display, request.requestor, request.property, request.target, 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(uris.data()),
                      static_cast<int>(uris.size()));
      // A separate event, because request still refers into the one just received.
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.property = request.property;
      reply.xselection.time = request.time;
      XSendEvent(display, request.requestor, False, NoEventMask, &reply);
      XSync(display, False);
      mFixture.Settle();
      return true;
    }
    mFixture.WaitUntil([&] { return XPending(display) > 0; });
  }
  return false;
}

}  // namespace X11Test

}  // namespace velmora
