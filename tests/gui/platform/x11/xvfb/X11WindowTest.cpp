/*
 * Exercises real windows on an X server and compares two views of each step: what the server holds
 * (properties, attributes, focus, pixels) and what the window objects report or write to the
 * shared log. A test makes windows, shows them, then acts as another client through XDisplay() by
 * sending requests, clicks or messages. X answers asynchronously, so a check comes after Settle()
 * or polls with WaitUntil(). TakeLog() empties the log, and tests call it before the step under
 * test so that setup lines stay out of the comparison. Root-window properties and installed
 * globals outlive a window, so tests that change them also undo them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/product/Product.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/surface/Surface.h"
#include "platform/x11/X11Display.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

// Xlib's own, for the input-method transport; no public header has them.
using XEventFilter = Bool (*)(Display*, Window, XEvent*, XPointer);
// Declared by hand, so the signature must match Xlib's own. The filter sees events whose type lies
// from startType to endType inclusive, and a True result means the event has been consumed.
extern "C" void _XRegisterFilterByType(Display* display, Window window, int startType, int endType,
                                       XEventFilter filter, XPointer data);
// Removal looks for the same window, filter and data that were registered; a different data
// pointer would leave the filter in place.
extern "C" void _XUnregisterFilter(Display* display, Window window, XEventFilter filter,
                                   XPointer data);

namespace velmora {
namespace {

using WindowTest::TTestWindow;
using WindowTest::TWindowLog;
using X11Test::TX11Fixture;

class X11WindowTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    // Skipping here keeps the test body from running, so the bodies use XDisplay() without
    // checking for a connection.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
  }
  // The mouse lines of the log, without the moves.
  TWindowLog MouseLines() {
    TWindowLog lines;
    // Taking the log empties it, so the lines that are dropped here are gone as well. A test that
    // also needs the other lines must take the log itself.
    for (const std::string& line : TakeLog()) {
      // The blanks around the number matter: "main mouse 10 at 40,50" contains " mouse " but not "
      // mouse 0 ", so it is kept, while "main mouse 0 at 5,5" is a move and is dropped.
      if (line.find(" mouse ") != std::string::npos &&
          line.find(" mouse 0 ") == std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  }
};

// The main window is made and shown first because the table's windows are its children and the
// owned ones must name its handle. Each row then makes one child and reads its properties back
// from the server.
TEST_F(X11WindowTest, EachKindGetsItsClassTypeOwnerAndOpacity) {
  const std::string product = ProductString().CString();
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  ShowAndWait(main);
  // In a row, a null mType leaves the window type unchecked, and a negative mOpacity means that
  // the opacity property must be absent.
  struct TCase {
    TWindowKind mKind;
    std::string mClass;
    const char* mType;
    bool mOverride;
    bool mOwned;
    double mOpacity;
  } const cases[] = {
      {kTopLevelWindowKind, product, "_NET_WM_WINDOW_TYPE_DIALOG", false, true, -1},
      {kModalDialogKind, product, "_NET_WM_WINDOW_TYPE_DIALOG", false, true, -1},
      {kModelessDialogKind, product, "_NET_WM_WINDOW_TYPE_DIALOG", false, true, -1},
      {kFrameWindowKind, product, "_NET_WM_WINDOW_TYPE_NORMAL", false, true, -1},
      {kPopupWindowKind, product + "_Lists", nullptr, true, false, 0.98},
      {kTooltipWindowKind, product + "_Lists", nullptr, true, false, 0.9},
  };
  const unsigned long mainHandle = HandleOf(main);
  EXPECT_EQ(ClassOf(mainHandle), product);
  // Xlib hands out 32-bit property items as longs, whatever the size of a long, so atoms are cast
  // to long for the comparison.
  EXPECT_EQ(Longs(mainHandle, "_NET_WM_WINDOW_TYPE"),
            (std::vector<long>{static_cast<long>(AtomNamed("_NET_WM_WINDOW_TYPE_NORMAL"))}));
  // Listing WM_DELETE_WINDOW makes a window manager send a message when the user closes the
  // window, instead of cutting the client off. The close tests below depend on that message.
  EXPECT_EQ(Longs(mainHandle, "WM_PROTOCOLS"),
            (std::vector<long>{static_cast<long>(AtomNamed("WM_DELETE_WINDOW"))}));
  // No system frame: no decorations.
  EXPECT_EQ(Longs(mainHandle, "_MOTIF_WM_HINTS"), (std::vector<long>{2, 0, 0, 0, 0}));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mKind);
    TTestWindow* window = Make("child", main, c.mKind);
    const unsigned long handle = HandleOf(window);
    EXPECT_EQ(TX11WindowImpl::WindowOfHandle(handle), window);
    EXPECT_EQ(ClassOf(handle), c.mClass);
    // A child in the window tree is still a top-level window for the server. The tree's parent
    // shows up there only as the transient-for owner, checked below for the kinds that have one.
    EXPECT_EQ(ParentOf(handle), Root());
    XWindowAttributes attributes{};
    XGetWindowAttributes(XDisplay(), handle, &attributes);
    // Windows with override-redirect are placed and mapped without the window manager, which is
    // why the popup and tooltip rows expect it together with no owner.
    EXPECT_EQ(attributes.override_redirect != 0, c.mOverride);
    Window owner = 0;
    EXPECT_EQ(XGetTransientForHint(XDisplay(), handle, &owner) != 0, c.mOwned);
    if (c.mOwned) EXPECT_EQ(owner, mainHandle);
    const std::vector<long> type = Longs(handle, "_NET_WM_WINDOW_TYPE");
    if (c.mType) {
      EXPECT_EQ(type, (std::vector<long>{static_cast<long>(AtomNamed(c.mType))}));
    }
    const std::vector<long> opacity = Longs(handle, "_NET_WM_WINDOW_OPACITY");
    if (c.mOpacity < 0) {
      EXPECT_TRUE(opacity.empty());
    } else {
      ASSERT_EQ(opacity.size(), 1u);
      // The property is a fraction of the largest 32-bit value. 0.98 gives about 4209067949, which
      // is above the signed 32-bit range, so the item goes through uint32_t to drop a possible
      // sign extension before the division.
      EXPECT_NEAR(static_cast<uint32_t>(opacity[0]) / 4294967295.0, c.mOpacity, 1e-6);
    }
  }
  // Size hints: a minimum, fixed while not resizable.
  TX11WindowImpl& impl = Impl(main);
  // The window is not resizable at this point, so the minimum also serves as the maximum: both
  // flags are set and max_width is 300. After SetResizable(true) only the minimum flag may remain.
  impl.SetMinimumClientSize(TSurfaceSize{300, 200});
  Settle();
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(XDisplay(), mainHandle, &hints, &supplied));
  EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ(hints.max_width, 300);
  impl.SetResizable(true);
  Settle();
  ASSERT_TRUE(XGetWMNormalHints(XDisplay(), mainHandle, &hints, &supplied));
  EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize);
}

TEST_F(X11WindowTest, AWindowInADeadHostFailsWithTheXError) {
  const Window host = XCreateSimpleWindow(XDisplay(), Root(), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(XDisplay(), host);
  // Requests on two connections have no order between them. The sync makes sure that the host is
  // already gone on the server before the window code uses its id.
  XSync(XDisplay(), False);
  const size_t windows = TWindow::Windows().Count();
  // The host is set beforehand and applies to the window that the following Make() creates.
  TX11WindowImpl::SetNextHostWindow(host);
  try {
    Make("editor", nullptr, kFrameWindowKind);
    FAIL() << "no exception";
  } catch (const TReadableException& exception) {
    // X error 3 is BadWindow, the server's answer to a parent id that no longer exists.
    EXPECT_EQ(VelmoraTest::Utf8(exception.Message()), "CreateWindow failed (Error: 3)!");
  }
  // The failed creation must take its entry out of the window list again, or the list would keep a
  // window that was never finished.
  EXPECT_EQ(static_cast<size_t>(TWindow::Windows().Count()), windows);
}

TEST_F(X11WindowTest, AttachingToAHostThatIsGoneIsLoggedNotFatal) {
  const Window host = XCreateSimpleWindow(XDisplay(), Root(), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(XDisplay(), host);
  XSync(XDisplay(), False);
  TTestWindow* editor = Make("editor", nullptr, kFrameWindowKind);
  // Earlier steps may have logged X errors already, so the test compares the count before and
  // after instead of looking for a first occurrence.
  const size_t before = X11Test::Occurrences(X11Test::LogText(), "X11 error:");
  // Unlike creation in a dead host, this window already exists when the request fails. The error
  // arrives later as an event-like reply, hence Settle() before the count, and the window must
  // keep its handle.
  Impl(editor).AttachToHostWindow(host);
  Settle();
  EXPECT_GT(X11Test::Occurrences(X11Test::LogText(), "X11 error:"), before);
  EXPECT_TRUE(editor->HasHandle());
  // Events for a window that is gone are passed over.
  editor->Destroy();
  Settle();
}

TEST_F(X11WindowTest, GeometryIsStoredWhileHiddenAndCentredInTheWorkArea) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TX11WindowImpl& impl = Impl(main);
  impl.SetClientSize(TSurfaceSize{400, 300});
  EXPECT_EQ(main->ClientSize(), (TSurfaceSize{400, 300}));
  EXPECT_EQ(impl.FrameExtents(), TRect{});  // no window manager
  // Xlib reads format 32 data as an array of longs, so the arrays passed here must be long and not
  // a 32-bit type.
  const long workArea[4] = {0, 0, 1024, 738};
  XChangeProperty(XDisplay(), Root(), AtomNamed("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(workArea), 4);
  XSync(XDisplay(), False);
  impl.CenterOnScreen();
  // Across, the free width is halved: (1024 - 400) / 2 = 312. Down, 164 is less than half of the
  // free height, (738 - 300) / 2 = 219, so the window sits above the exact middle.
  EXPECT_EQ(impl.FramePosition(), (TPoint{312, 164}));
  ShowAndWait(main);
  EXPECT_EQ(impl.ClientPosition(), (TPoint{312, 164}));
  EXPECT_EQ(main->ClientSize(), (TSurfaceSize{400, 300}));
  impl.SetClientSize(TSurfaceSize{1500, 900});
  impl.CenterOnScreen();
  // A window of 1500 by 900 is larger than the work area of 1024 by 738. The free space is
  // negative, and the position is held at the area's origin instead of going off the screen.
  EXPECT_EQ(impl.FramePosition(), (TPoint{0, 0}));
  // A dialog over its parent.
  TTestWindow* dialog = Make("dialog", main, kModalDialogKind);
  Impl(dialog).SetClientSize(TSurfaceSize{100, 50});
  impl.SetClientRect(TRect{100, 100, 400, 300});
  Settle();
  Impl(dialog).CenterOnParent();
  // The parent's rectangle is x, y, width, height, so the result is 100 + (400 - 100) / 2 = 250
  // and 100 + (300 - 50) / 2 = 225.
  EXPECT_EQ(Impl(dialog).FramePosition(), (TPoint{250, 225}));
  // The property belongs to the root window and would otherwise stay on the server for the tests
  // that follow.
  XDeleteProperty(XDisplay(), Root(), AtomNamed("_NET_WORKAREA"));
  // A window manager's frame: the client area stays where it is asked.
  const long extents[4] = {4, 6, 22, 5};  // left, right, top, bottom
  XChangeProperty(XDisplay(), HandleOf(main), AtomNamed("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
  Settle();
  impl.SetClientRect(TRect{100, 100, 400, 300});
  Settle();
  EXPECT_EQ(impl.ClientPosition(), (TPoint{100, 100}));
  // The frame starts one left and one top extent before the client area: 100 - 4 = 96 and 100 - 22
  // = 78. Its size adds both sides, 400 + 4 + 6 = 410 and 300 + 22 + 5 = 327.
  EXPECT_EQ(impl.FramePosition(), (TPoint{96, 78}));
  EXPECT_EQ(impl.FrameSize(), (TSurfaceSize{410, 327}));
  // The opposite direction: the frame's corner is given, and the client area follows at the left
  // and top extents, 4 and 22.
  impl.MoveFrameTo(TPoint{0, 0});
  Settle();
  EXPECT_EQ(impl.ClientPosition(), (TPoint{4, 22}));
}

TEST_F(X11WindowTest, StateChangesAreAskedOfTheWindowManager) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  ShowAndWait(main);
  // Minimizing depends on this pointer. A window that is not the main window is hidden and sends
  // no request to the window manager.
  mpPlatform->mpMainWindow = main;
  // The test plays the window manager from here on, and says so as an
  // EWMH window manager does.
  const long check = static_cast<long>(Root());
  XChangeProperty(XDisplay(), Root(), AtomNamed("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&check), 1);
  // State requests are sent to the root window for the client that redirects its substructure.
  // Selecting this mask makes the test that client, and only one client may hold it at a time.
  XSelectInput(XDisplay(), Root(), SubstructureRedirectMask);
  XSync(XDisplay(), False);
  TX11WindowImpl& impl = Impl(main);
  impl.Maximize();
  impl.Restore();
  impl.Minimize();
  Settle();
  std::vector<std::string> requests;
  XEvent event;
  while (XCheckTypedEvent(XDisplay(), ClientMessage, &event)) {
    const XClientMessageEvent& message = event.xclient;
    // The message is delivered through the root window, but its window field names the window
    // whose state is to change.
    EXPECT_EQ(message.window, HandleOf(main));
    char* name = XGetAtomName(XDisplay(), message.message_type);
    // The first item is the action, 1 to add and 0 to remove a state, or for WM_CHANGE_STATE the
    // wanted state, where 3 is iconic. The second item names the first state atom and is zero for
    // WM_CHANGE_STATE, so it is looked up only when set.
    std::string request = std::string(name) + " " + std::to_string(message.data.l[0]);
    XFree(name);
    if (message.data.l[1]) {
      name = XGetAtomName(XDisplay(), static_cast<Atom>(message.data.l[1]));
      request += std::string(" ") + name;
      XFree(name);
    }
    requests.push_back(request);
  }
  EXPECT_EQ(requests, (std::vector<std::string>{"_NET_WM_STATE 1 _NET_WM_STATE_MAXIMIZED_VERT",
                                                "_NET_WM_STATE 0 _NET_WM_STATE_MAXIMIZED_VERT",
                                                "WM_CHANGE_STATE 3"}));
  // No one has carried out the requests, so these answers come from the state that the window code
  // keeps for itself.
  EXPECT_TRUE(impl.IsMinimized());
  EXPECT_FALSE(impl.IsMaximized());
  // While the redirect is held, mapping a managed window from another connection would only
  // produce a request to this client. Giving it back, and deleting the check property, lets the
  // dialog below be mapped as usual.
  XSelectInput(XDisplay(), Root(), NoEventMask);
  XDeleteProperty(XDisplay(), Root(), AtomNamed("_NET_SUPPORTING_WM_CHECK"));
  XSync(XDisplay(), False);
  // A first show maximised says so before the window is mapped.
  TTestWindow* dialog = Make("dialog", main, kModelessDialogKind);
  dialog->Show(true, false);  // of no size yet: no surface either
  EXPECT_EQ(dialog->Surface(), nullptr);
  EXPECT_EQ(Longs(HandleOf(dialog), "_NET_WM_STATE"),
            (std::vector<long>{static_cast<long>(AtomNamed("_NET_WM_STATE_MAXIMIZED_VERT")),
                               static_cast<long>(AtomNamed("_NET_WM_STATE_MAXIMIZED_HORZ"))}));
}

TEST_F(X11WindowTest, TitlesAreWrittenOnlyWhenTheyChange) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  const unsigned long handle = HandleOf(main);
  main->SetTitle(TString(u"/music/Lead.xvms"));
  main->SetSubTitle(TString(u"Edit"));
  // The title shows only the last part of the path, joined with the subtitle.
  EXPECT_EQ(Text(handle, "_NET_WM_NAME"), "Lead.xvms - Edit");
  // Selecting the events only now leaves the first title out of the count. The sync puts the
  // selection in force before the titles are set again.
  XSelectInput(XDisplay(), handle, PropertyChangeMask);
  XSync(XDisplay(), False);
  main->SetTitle(TString(u"/music/Lead.xvms"));
  main->SetSubTitle(TString(u"Edit"));
  // A lone surrogate has no UTF-8 form. It becomes U+FFFD, the bytes EF BF BD in the check below.
  main->SetTitle(TString(u"Bad \xD800 title"));
  XSync(static_cast<::Display*>(XDisplay()), False);
  Settle();
  int changes = 0;
  XEvent event;
  while (XCheckTypedWindowEvent(XDisplay(), handle, PropertyNotify, &event)) {
    // Adds one for each change of this property and nothing for others, such as changes to a
    // different title property of the same window.
    changes += event.xproperty.atom == AtomNamed("_NET_WM_NAME");
  }
  EXPECT_EQ(changes, 1);  // the last title only
  EXPECT_EQ(Text(handle, "_NET_WM_NAME"), "Bad \xEF\xBF\xBD title - Edit");
}

TEST_F(X11WindowTest, FocusFollowsTheServerAndTooltipsNeverTakeIt) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  ShowAndWait(main);
  // The focus reaches the window as an event some time after the request, so the test polls for
  // it.
  EXPECT_TRUE(WaitUntil([&] { return main->HasSystemFocus(); }));
  EXPECT_EQ(Focus(), HandleOf(main));
  TTestWindow* tip = Make("tip", main, kTooltipWindowKind);
  ShowAndWait(tip);
  EXPECT_EQ(Impl(tip).KeyboardWindow(), 0u);
  EXPECT_FALSE(tip->HasSystemFocus());
  EXPECT_EQ(Focus(), HandleOf(main));
  // A popup's keys belong to the window it pops from.
  TTestWindow* popup = Make("popup", main, kPopupWindowKind);
  EXPECT_EQ(Impl(popup).KeyboardWindow(), HandleOf(main));
  // The popup has not even been shown. It counts as focused because its keyboard window is the
  // main window, which holds the focus.
  EXPECT_TRUE(popup->HasSystemFocus());
  // A hosted plug-in's editor owned by the window keeps it focused.
  const std::string editorClass = std::string(ProductString().CString()) + " PlugWindow";
  const Window editor = XCreateSimpleWindow(XDisplay(), Root(), 0, 0, 50, 50, 0, 0, 0);
  XClassHint hint{};
  // The hint's fields are not const, but XSetClassHint only reads them to write the property.
  hint.res_name = const_cast<char*>(editorClass.c_str());
  hint.res_class = const_cast<char*>(editorClass.c_str());
  XSetClassHint(XDisplay(), editor, &hint);
  // The test gives the foreign window both marks: a class of the product's name plus "
  // PlugWindow", and the main window as its owner.
  XSetTransientForHint(XDisplay(), editor, HandleOf(main));
  XMapWindow(XDisplay(), editor);
  XSync(XDisplay(), False);
  // Setting the focus to a window that is not viewable is a BadMatch error, so mapping it is not
  // enough.
  ASSERT_TRUE(WaitViewable(editor));
  XSetInputFocus(XDisplay(), editor, RevertToParent, CurrentTime);
  Settle();
  EXPECT_TRUE(main->HasSystemFocus());
  // With this preference on, the plug-in's editor keeps its keys, and the same focus no longer
  // counts as the main window's.
  class TEditorKeys : public WindowTest::TTestWindowPlatform {
   public:
    using TTestWindowPlatform::TTestWindowPlatform;
    bool EnableExternEditorKeyboardAccess() const override { return true; }
  };
  {
    TWindowLog log;
    TEditorKeys prefs(log);
    TX11WindowImpl::Install();
    EXPECT_FALSE(main->HasSystemFocus());
  }
  // Install() is called again after the temporary platform has gone, just as it was after that
  // platform had been made.
  TX11WindowImpl::Install();
  XDestroyWindow(XDisplay(), editor);
  // An editor glued into a host counts as focused while the host holds it.
  const Window host = XCreateSimpleWindow(XDisplay(), Root(), 300, 300, 200, 150, 0, 0, 0);
  XMapWindow(XDisplay(), host);
  ASSERT_TRUE(WaitViewable(host));
  TX11WindowImpl::SetNextHostWindow(host);
  TTestWindow* glued = Make("glued", nullptr, kFrameWindowKind);
  ShowAndWait(glued, false);
  EXPECT_FALSE(glued->HasSystemFocus());
  // The focus goes to the host and not to the editor inside it. The editor counts as focused all
  // the same, while the main window loses its claim.
  XSetInputFocus(XDisplay(), host, RevertToParent, CurrentTime);
  Settle();
  EXPECT_TRUE(glued->HasSystemFocus());
  EXPECT_FALSE(main->HasSystemFocus());
  // X destroys subwindows together with their parent, so the editor goes first, by its own
  // Destroy().
  glued->Destroy();
  XDestroyWindow(XDisplay(), host);
}

TEST_F(X11WindowTest, MinimizingAWindowThatIsNotTheMainWindowHidesIt) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModelessDialogKind);
  ShowAndWait(main);
  ShowAndWait(dialog);
  dialog->Minimize();
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_FALSE(Impl(dialog).HasBeenShown());
  XWindowAttributes attributes{};
  XGetWindowAttributes(XDisplay(), HandleOf(dialog), &attributes);
  EXPECT_EQ(attributes.map_state, IsUnmapped);
  // From here on the main window is known as such, and minimizing it keeps it as a minimized
  // window instead of hiding it.
  mpPlatform->mpMainWindow = main;
  Impl(main).Minimize();
  EXPECT_TRUE(main->Impl()->IsMinimized());
  EXPECT_TRUE(main->HasHandle());
}

TEST_F(X11WindowTest, ClicksAndWheelsBecomeMouseActionsInClientCoordinates) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  // The client area starts at 200,100 on the screen, so the click at 210,120 is logged as 10,20.
  Impl(main).SetClientRect(TRect{200, 100, 300, 200});
  ShowAndWait(main);
  TakeLog();
  Click(210, 120);
  // The second click is 2 and 1 pixels from the first, so its press is logged as 7 instead of 1.
  // The fourth click is 18 pixels from the third and starts over with 1.
  Click(212, 121);  // within 500 ms and 4 pixels: a double click
  Click(212, 121);  // a third press starts anew
  Click(230, 121);  // too far
  Click(240, 150, 3);
  // X reports wheel steps as presses and releases of buttons 4 to 7. Each pair must give a single
  // action, 10 to 13, so the releases add no line.
  for (int button = 4; button <= 7; ++button) Click(240, 150, button);
  // Five clicks give a press and a release line each and the four wheel steps one line each, which
  // makes 14. The log is read directly because TakeLog() would empty it while polling.
  ASSERT_TRUE(WaitUntil([&] { return mLog.size() >= 14; }));
  EXPECT_EQ(MouseLines(),
            (TWindowLog{"main mouse 1 at 10,20", "main mouse 4 at 10,20", "main mouse 7 at 12,21",
                        "main mouse 4 at 12,21", "main mouse 1 at 12,21", "main mouse 4 at 12,21",
                        "main mouse 1 at 30,21", "main mouse 4 at 30,21", "main mouse 2 at 40,50",
                        "main mouse 5 at 40,50", "main mouse 10 at 40,50", "main mouse 11 at 40,50",
                        "main mouse 12 at 40,50", "main mouse 13 at 40,50"}));
}

TEST_F(X11WindowTest, ConfigureStoresTheGeometryAndExposePresents) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  Impl(main).SetClientRect(TRect{50, 60, 120, 80});
  ShowAndWait(main);
  TakeLog();
  // Another client (a window manager) moves and resizes it twice to one size.
  XMoveResizeWindow(XDisplay(), HandleOf(main), 70, 90, 160, 100);
  XMoveResizeWindow(XDisplay(), HandleOf(main), 75, 90, 160, 100);
  // The test waits for the second position, since the first, 70,90, may be seen on the way.
  ASSERT_TRUE(WaitUntil([&] { return Impl(main).ClientPosition() == TPoint{75, 90}; }));
  Settle();
  EXPECT_EQ(main->ClientSize(), (TSurfaceSize{160, 100}));
  ASSERT_NE(main->Surface(), nullptr);
  EXPECT_EQ(main->Surface()->Size(), (TSurfaceSize{160, 100}));
  TWindowLog log = TakeLog();
  // The first request changes the size from 120 by 80 to 160 by 100 and the second only moves the
  // window, so one resize is reported for two configure requests.
  EXPECT_EQ(std::count(log.begin(), log.end(), "main resized"), 1);
  // A window over it goes away: the uncovered part is presented again.
  ASSERT_TRUE(FlashCover(TRect{80, 95, 20, 10}));
  // The cover is at 80,95 on the screen and the client area at 75,90, so the uncovered part is 5,5
  // in client coordinates with the cover's own size.
  ASSERT_TRUE(WaitUntil([&] {
    return std::find(mLog.begin(), mLog.end(), "main presented 5,5,20,10") != mLog.end();
  }));
}

TEST_F(X11WindowTest, AnExposedPartShowsTheSurfaceAgain) {
  // The real graph port instead of the tests' memory surfaces.
  mpPlatform.reset();
  TX11WindowImpl::Install();
  TGraphPortImpl::CreateInstance();
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  Impl(main).SetClientRect(TRect{40, 40, 120, 90});
  ShowAndWait(main);
  TSurface* surface = main->Surface();
  ASSERT_NE(surface, nullptr);
  // The surface is filled only between Lock() and Unlock().
  ASSERT_TRUE(surface->Lock());
  surface->Fill(TColor{255, 255, 255});
  surface->Unlock();
  const unsigned long white = WhitePixel(XDisplay(), DefaultScreen(XDisplay()));
  const unsigned long marker = 0x123456;
  // A window in the marker colour covers part of it, then goes away.
  ASSERT_TRUE(FlashCover(TRect{60, 60, 30, 20}, marker));
  // The client area starts at 40,40, so the cover lies over x 20 to 50 and y 20 to 40. The pixel
  // at 30,25 is inside it and differs in colour from the marker.
  EXPECT_TRUE(WaitUntil([&] { return WindowPixel(main, 30, 25) == white; }));
  // The windows are let go while the graph port still exists, because their surfaces were made
  // with it.
  mRoots.clear();
  TGraphPortImpl::DestroyInstance();
}

TEST_F(X11WindowTest, AScreenChangeRecreatesTheDeviceAndTellsTheApplication) {
  class TCountingPlatform : public WindowTest::TTestWindowPlatform {
   public:
    using TTestWindowPlatform::TTestWindowPlatform;
    // Counts the calls and leaves the device alone, so the test can tell one recreation from
    // several.
    void RecreateDevice() override { ++mRecreations; }
    int mRecreations = 0;
  };
  class TScreenListener : public TApplicationEventListener {
   public:
    bool HandleApplicationEvent(const TApplicationEvent& event) override {
      // The check yields a bool, which adds one for a screen resolution event and zero for other
      // events.
      mChanges += IsEventOf<TScreenResolutionChangedEvent>(event);
      return true;
    }
    int mChanges = 0;
  } listener;
  mpPlatform.reset();
  // mpPlatform takes ownership; the raw pointer is kept only to read the counter and is valid as
  // long as the fixture holds the platform.
  auto* platform = new TCountingPlatform(mLog);
  mpPlatform.reset(platform);
  TX11WindowImpl::Install();
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  ShowAndWait(main);
  Settle();
  // Xvfb keeps its one size: the server's notice comes as another client
  // would send it.
  int events = 0;
  int errors = 0;
  // An extension's event numbers are assigned by the server, so the type has to be computed from
  // the base returned here.
  ASSERT_TRUE(XRRQueryExtension(XDisplay(), &events, &errors));
  XEvent event{};
  // The RandR event is written into a zeroed XEvent, because XSendEvent takes that type and fields
  // not set here should be zero.
  auto& change = reinterpret_cast<XRRScreenChangeNotifyEvent&>(event);
  change.type = events + RRScreenChangeNotify;
  change.window = Root();
  change.root = Root();
  change.width = 1280;
  change.height = 1024;
  // With an empty event mask the server delivers the event to the client that created the window,
  // which is the connection under test.
  XSendEvent(XDisplay(), HandleOf(main), False, NoEventMask, &event);
  EXPECT_TRUE(WaitUntil([&] { return listener.mChanges > 0; }));
  EXPECT_EQ(listener.mChanges, 1);
  EXPECT_EQ(platform->mRecreations, 1);
  Settle();
}

TEST_F(X11WindowTest, TheCloseButtonAsksTheWindowOnce) {
  class TPumpingWindow : public TTestWindow {
   public:
    using TTestWindow::TTestWindow;
    // The question runs its own loop, where a second close arrives.
    bool QueryClose(bool quitting) override {
      // Handling events inside the question is what lets the second close message arrive while the
      // first is still being answered. Without a guard against re-entry, the window would ask
      // again.
      TX11WindowImpl::ProcessEvents();
      return TTestWindow::QueryClose(quitting);
    }
  };
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  auto* dialog = new TPumpingWindow(mLog, "dialog", main, kModelessDialogKind);
  ShowAndWait(main);
  ShowAndWait(dialog);
  // The dialog is destroyed by the close, so its handle is saved now and the pointer is not used
  // after the loop.
  const unsigned long handle = HandleOf(dialog);
  TakeLog();
  for (int twice = 0; twice < 2; ++twice) {
    SendMessage(handle, "WM_PROTOCOLS", "WM_DELETE_WINDOW");
  }
  XSync(XDisplay(), False);
  // The main window has no children left once the dialog has been closed and removed from the
  // tree.
  ASSERT_TRUE(WaitUntil([&] { return !main->ChildWindows().Count(); }));
  const TWindowLog log = TakeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "dialog asked"), 1);
  EXPECT_EQ(TX11WindowImpl::WindowOfHandle(handle), nullptr);
}

TEST_F(X11WindowTest, OnlyTheWindowManagersProtocolAsksToClose) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModelessDialogKind);
  ShowAndWait(main);
  ShowAndWait(dialog);
  const unsigned long handle = HandleOf(dialog);
  TakeLog();
  // A host's embedding message whose first item (its time) reads like the
  // protocol's atom.
  SendMessage(handle, "_XEMBED", "WM_DELETE_WINDOW");
  XSync(XDisplay(), False);
  // The test expects nothing to happen, so there is no condition to poll for. The pending events
  // must be handled before the empty result means anything.
  Settle();
  const TWindowLog log = TakeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "dialog asked"), 0);
  EXPECT_TRUE(dialog->HasHandle());
}

TEST_F(X11WindowTest, AnInputMethodsTransportGetsItsMessages) {
  Make("main", nullptr, kMainWindowKind);
  // Xlib keeps its filters per connection, so both the window and the filter must belong to the
  // connection whose events the application reads.
  auto* own = static_cast<Display*>(X11::NativeDisplay());
  ASSERT_NE(own, nullptr);
  // Xlib's side of an input-method server: a window of our connection whose
  // messages only its filter reads.
  const Window transport = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 1, 1, 0, 0, 0);
  int received = 0;
  // A lambda without captures converts to the plain function pointer Xlib wants, so the counter
  // travels through the data pointer. It rises only if the event loop offers events to Xlib's
  // filters, even for a window that is not one of the application's own.
  const XEventFilter filter = [](Display*, Window, XEvent*, XPointer data) -> Bool {
    ++*reinterpret_cast<int*>(data);
    return True;
  };
  _XRegisterFilterByType(own, transport, ClientMessage, ClientMessage, filter,
                         reinterpret_cast<XPointer>(&received));
  // The window must exist on the server before the message is sent to it over the other
  // connection.
  XSync(own, False);
  SendMessage(transport, "_XIM_PROTOCOL", "_XIM_PROTOCOL");
  XSync(XDisplay(), False);
  EXPECT_TRUE(WaitUntil([&] { return received == 1; }));
  // The filter holds a pointer to a local counter, so it is removed before that variable goes out
  // of scope.
  _XUnregisterFilter(own, transport, filter, reinterpret_cast<XPointer>(&received));
  XDestroyWindow(own, transport);
}

TEST_F(X11WindowTest, AWindowDestroyedOutsideHandsTheFocusToTheBlockingDialog) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* blocking = Make("blocking", main, kModalDialogKind);
  TTestWindow* info = Make("info", main, kModelessDialogKind);
  ShowAndWait(main);
  ShowAndWait(blocking);
  ShowAndWait(info, false);
  // The focus is put on the modeless dialog, so that its destruction leaves the focus to be handed
  // on while the modal dialog is still open.
  XSetInputFocus(XDisplay(), HandleOf(info), RevertToParent, CurrentTime);
  Settle();
  ASSERT_NE(TThreadCommunicator::Instance(), nullptr);
  // A weak pointer shows whether the object still exists without keeping it alive, which the raw
  // pointer cannot tell.
  const TWeakPtr<TWindow> watched(info);
  XDestroyWindow(XDisplay(), HandleOf(info));
  // The main window starts with two children; one is left when the destroyed window has been taken
  // out of the tree.
  ASSERT_TRUE(WaitUntil([&] { return main->ChildWindows().Count() == 1; }));
  EXPECT_EQ(Focus(), HandleOf(blocking));
  // The last reference goes with the GUI role's next commands, not inside
  // the event.
  ASSERT_NE(watched.Get(), nullptr);
  EXPECT_FALSE(watched.Get()->HasHandle());
  TThreadCommunicator::Instance()->ProcessCommands();
  EXPECT_EQ(watched.Get(), nullptr);
}

TEST_F(X11WindowTest, LeavingTheApplicationTurnsCapsLockOffForNoteInput) {
  class TNoteBindings : public TWindowKeyBindings {
   public:
    bool IsNoteInputEnabled() const override { return true; }
    void SetNoteInputEnabled(bool) override {}
  };
  // The creator is global. It is set only around the Make() call, so this window gets the note
  // bindings and later ones do not.
  SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TNoteBindings()); });
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  SetWindowKeyBindingsCreator(nullptr);
  ShowAndWait(main);
  ASSERT_TRUE(WaitUntil([&] { return main->HasSystemFocus(); }));
  Key(66, true);  // Caps Lock
  Key(66, false);
  // Without seeing the lock on first, the final wait would succeed at once and prove nothing.
  ASSERT_TRUE(WaitUntil([] { return IsCapsLockOn(); }));
  // Moves the focus away from the application's window without needing another client's window.
  XSetInputFocus(XDisplay(), PointerRoot, RevertToPointerRoot, CurrentTime);
  EXPECT_TRUE(WaitUntil([] { return !IsCapsLockOn(); }));
}

TEST_F(X11WindowTest, TheApplicationIsActiveWhileOneOfItsWindowsHasTheFocus) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  ShowAndWait(main);
  ASSERT_TRUE(WaitUntil([&] { return main->HasSystemFocus(); }));
  // Delivers the activation posted by the first focus now, so that it cannot show up in the later
  // log checks.
  TApplicationEventQueue::Instance()->ProcessPostedEvents();
  // The pointers keep both objects alive after their windows have been destroyed, so that
  // HasHandle() can still be asked.
  TPtr<TWindow> popup(Make("popup", main, kPopupWindowKind));
  TPtr<TWindow> tip(Make("tip", main, kTooltipWindowKind));
  ShowAndWait(popup.Get(), false);
  ShowAndWait(tip.Get(), false);
  TakeLog();
  // Another client takes the focus.
  const Window other = XCreateSimpleWindow(XDisplay(), Root(), 600, 600, 50, 50, 0, 0, 0);
  XMapWindow(XDisplay(), other);
  XSync(XDisplay(), False);
  ASSERT_TRUE(WaitViewable(other));
  XSetInputFocus(XDisplay(), other, RevertToParent, CurrentTime);
  ASSERT_TRUE(WaitUntil([&] { return !popup->HasHandle(); }));
  EXPECT_FALSE(tip->HasHandle());
  EXPECT_FALSE(main->HasSystemFocus());
  TWindowLog log = TakeLog();
  // The deactivation is already logged although no posted events have been processed: it is
  // reported at once, while the activation below waits in the queue.
  EXPECT_NE(std::find(log.begin(), log.end(), "main deactivated"), log.end());
  popup = nullptr;
  tip = nullptr;
  // Back: the activation is posted for the next frame.
  XSetInputFocus(XDisplay(), HandleOf(main), RevertToParent, CurrentTime);
  ASSERT_TRUE(WaitUntil([&] { return main->HasSystemFocus(); }));
  // The focus is back but the queue has not run, so nothing may be logged yet.
  EXPECT_TRUE(TakeLog().empty());
  TApplicationEventQueue::Instance()->ProcessPostedEvents();
  EXPECT_EQ(TakeLog(), (TWindowLog{"main activated"}));
  XDestroyWindow(XDisplay(), other);
}

TEST_F(X11WindowTest, EveryInstanceIsActivatedAndDeactivatedWithTheProcess) {
  TTestWindow* first = Make("first", nullptr, kMainWindowKind);
  ShowAndWait(first);
  ASSERT_TRUE(WaitUntil([&] { return first->HasSystemFocus(); }));
  TApplicationEventQueue::Instance()->ProcessPostedEvents();
  const Window other = XCreateSimpleWindow(XDisplay(), Root(), 600, 600, 50, 50, 0, 0, 0);
  XMapWindow(XDisplay(), other);
  XSync(XDisplay(), False);
  ASSERT_TRUE(WaitViewable(other));
  // The activation lines of the log, sorted.
  const auto activations = [this] {
    // Sorted because the order in which the instances are told is not part of what is checked.
    TWindowLog lines;
    for (const std::string& line : TakeLog()) {
      // "deactivated" ends with "activated" too, so this one test picks up both kinds of line.
      if (line.ends_with("activated")) lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  {
    // A second plug-in instance of the same host, its window focused next.
    TTestPluginInstance secondInstance;
    // Each instance has its own event queue, and the one created here belongs to the second
    // instance.
    TApplicationEventQueue::CreateInstance(false);
    // The window is held locally and not made with Make(), so it can be released before its
    // instance ends.
    TPtr<TWindow> second(new TTestWindow(mLog, "second", nullptr, kMainWindowKind));
    ShowAndWait(second.Get());
    ASSERT_TRUE(WaitUntil([&] { return second->HasSystemFocus(); }));
    TakeLog();
    XSetInputFocus(XDisplay(), other, RevertToParent, CurrentTime);
    ASSERT_TRUE(WaitUntil([&] { return !second->HasSystemFocus(); }));
    // Only the second window had the focus, yet both instances are told, because leaving concerns
    // the whole process.
    EXPECT_EQ(activations(), (TWindowLog{"first deactivated", "second deactivated"}));
    XSetInputFocus(XDisplay(), HandleOf(first), RevertToParent, CurrentTime);
    ASSERT_TRUE(WaitUntil([&] { return first->HasSystemFocus(); }));
    TApplicationEventQueue::Instance()->ProcessPostedEvents();
    {
      // The call above ran the second instance's queue. Switching the context makes Instance()
      // return the first one's, where its own activation is waiting.
      TScopedInstanceContext firstContext(mInstance.Index());
      TApplicationEventQueue::Instance()->ProcessPostedEvents();
    }
    EXPECT_EQ(activations(), (TWindowLog{"first activated", "second activated"}));
    // Order matters here: the window goes first, then the queue, and the instance itself at the
    // end of the block.
    second = nullptr;
    TApplicationEventQueue::DestroyInstance();
  }
  XDestroyWindow(XDisplay(), other);
}

TEST_F(X11WindowTest, ClosingTheFocusedWindowWithNoHeirLeavesTheApplication) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  ShowAndWait(main, false);
  TTestWindow* tool = Make("tool", nullptr, kTopLevelWindowKind);
  ShowAndWait(tool);
  ASSERT_TRUE(WaitUntil([&] { return tool->HasSystemFocus(); }));
  TApplicationEventQueue::Instance()->ProcessPostedEvents();
  TakeLog();
  // No parent and no remembered window take the focus over.
  tool->Destroy();
  // Once the focused window is gone and nothing takes its place, the application must count as
  // left, although no other client's window was focused.
  Settle();
  TWindowLog log = TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "main deactivated"), log.end());
  XSetInputFocus(XDisplay(), HandleOf(main), RevertToParent, CurrentTime);
  ASSERT_TRUE(WaitUntil([&] { return main->HasSystemFocus(); }));
  TApplicationEventQueue::Instance()->ProcessPostedEvents();
  log = TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "main activated"), log.end());
}

TEST_F(X11WindowTest, AWindowBehindABlockingDialogPassesTheFocusOn) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* blocking = Make("blocking", main, kModalDialogKind);
  ShowAndWait(main);
  ShowAndWait(blocking);
  XSetInputFocus(XDisplay(), HandleOf(main), RevertToParent, CurrentTime);
  // The focus first really goes to the main window and is passed on when that event is handled, so
  // the result has to be polled for.
  EXPECT_TRUE(WaitUntil([&] { return Focus() == HandleOf(blocking); }));
}

// The window tree's rules on real windows: searches, input ownership,
// closing and dimming.
TEST_F(X11WindowTest, TheTreeRulesHoldOnRealWindows) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModalDialogKind);
  TTestWindow* menu = Make("menu", dialog, kPopupWindowKind);
  TTestWindow* tip = Make("tip", main, kTooltipWindowKind);
  for (TWindow* window : {static_cast<TWindow*>(main), static_cast<TWindow*>(dialog),
                          static_cast<TWindow*>(menu), static_cast<TWindow*>(tip)}) {
    ShowAndWait(window, false);
  }
  EXPECT_EQ(main->InnermostModalChild(), dialog);
  // The menu is a child of the dialog and not of the main window, so the search must go down more
  // than one level.
  EXPECT_EQ(main->InnermostPopupChild(), menu);
  struct TCase {
    TTestWindow* mWindow;
    bool mAcceptsInput;
    bool mCanBeActivated;
  } const cases[] = {
      {main, false, false}, {dialog, true, true}, {menu, false, false}, {tip, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWindow->mName);
    EXPECT_EQ(c.mWindow->AcceptsInput(), c.mAcceptsInput);
    EXPECT_EQ(c.mWindow->CanBeActivated(), c.mCanBeActivated);
  }
  EXPECT_FLOAT_EQ(main->DimFactor(), 0.6f);
  EXPECT_FLOAT_EQ(dialog->DimFactor(), 1.0f);
  // A click into the main window under the dialog is not the main window's.
  Impl(main).SetClientRect(TRect{0, 0, 200, 200});
  // The two windows are moved apart so that each click can hit only one of them.
  Impl(dialog).SetClientRect(TRect{400, 400, 100, 100});
  Settle();
  TakeLog();
  Click(20, 20);
  Click(420, 420);
  // Events are handled in order, so once the release in the dialog is logged, the earlier click
  // into the main window has been dealt with too and would be in the log.
  ASSERT_TRUE(WaitUntil([&] {
    return std::find(mLog.begin(), mLog.end(), "dialog mouse 4 at 20,20") != mLog.end();
  }));
  EXPECT_EQ(MouseLines(), (TWindowLog{"dialog mouse 1 at 20,20", "dialog mouse 4 at 20,20"}));
  // A hidden dialog no longer blocks; closing asks and destroys.
  dialog->Hide();
  // Blocking depends on the dialog being visible, while dimming depends on its being in the tree.
  // That is why hiding ends only the first, and the factor returns to 1 after the close.
  EXPECT_TRUE(main->CanBeActivated());
  EXPECT_FLOAT_EQ(main->DimFactor(), 0.6f);  // still in the tree
  // The close destroys the dialog, so the handle for the lookup below is read beforehand.
  const unsigned long handle = HandleOf(dialog);
  EXPECT_TRUE(dialog->RequestClose());
  EXPECT_EQ(TX11WindowImpl::WindowOfHandle(handle), nullptr);
  EXPECT_FLOAT_EQ(main->DimFactor(), 1.0f);
}

}  // namespace
}  // namespace velmora
