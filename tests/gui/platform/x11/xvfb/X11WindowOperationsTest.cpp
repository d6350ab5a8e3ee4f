/*
 * Calls the window operations on real X11 windows and checks each from two sides: what the window
 * answers, and what the server holds when read over the test's own connection. Changes also run
 * the other way, with the test writing properties or moving the focus as a window manager would
 * and waiting for the window to notice. The toolkit handles events only inside Settle or
 * WaitUntil, so one of them stands between an outside change and the check of its effect.
 * Observers are attached with direct delivery and their counts add up over a whole test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "document/observables/Observable.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// What the window chrome and the dialogs call on a TWindow, answered by the
// X server. Xvfb runs no window manager: a maximised or minimised window is
// what the window itself writes to _NET_WM_STATE and reads back from the
// server, and a "window manager" is the test's own connection writing it.
namespace velmora {
namespace {

using WindowTest::TTestWindow;
using X11Test::TX11Fixture;

// Counts completed changes: other notification kinds are heard too but add nothing, so a change
// counts once even if it is announced beforehand.
class TNotificationCount : public TGuiObject {
 public:
  void Heard(TObservable* /*sender*/, TNotificationKind kind) {
    mAfter += kind == kNotifyAfterChange ? 1 : 0;
  }
  int mAfter = 0;
};

class X11WindowOperationsTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    // Without a display the fixture's connection is null and the X calls of the test bodies could
    // not run.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
  }
  // The client area's place and size as the server has them.
  TRect ServerClientRect(const TWindow* window) {
    // Lets the server carry out the window's requests first, and lets the window handle the events
    // they cause.
    Settle();
    XWindowAttributes attributes{};
    XGetWindowAttributes(XDisplay(), HandleOf(window), &attributes);
    const TPoint origin = ScreenOriginOf(window);
    return TRect{origin.mX, origin.mY, attributes.width, attributes.height};
  }
  // Keeps the order of the atoms in the property, so comparisons against it depend on that order.
  // A missing property gives an empty list.
  std::vector<std::string> StateNames(const TWindow* window) {
    std::vector<std::string> names;
    for (const long atom : Longs(HandleOf(window), "_NET_WM_STATE")) {
      char* name = XGetAtomName(XDisplay(), static_cast<Atom>(atom));
      names.emplace_back(name);
      XFree(name);
    }
    return names;
  }
};

TEST_F(X11WindowOperationsTest, GeometryGoesToTheServerAndIsReadBack) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  // Stored while hidden, applied to the hidden window.
  main->SetClientRect(TRect{50, 40, 300, 200});
  EXPECT_EQ(main->ClientPosition(), (TPoint{50, 40}));
  EXPECT_EQ(main->ClientSize(), (TSurfaceSize{300, 200}));
  ShowAndWait(main);
  // Each change as the server has it, and as the window answers.
  const auto expectAt = [&](const TRect& expected) {
    // Comes first on purpose: it settles, so the window has seen the server's events before it is
    // asked below.
    EXPECT_EQ(ServerClientRect(main), expected);
    EXPECT_EQ(main->ClientPosition(), (TPoint{expected.mX, expected.mY}));
    EXPECT_EQ(main->ClientSize(), (TSurfaceSize{expected.mWidth, expected.mHeight}));
    EXPECT_EQ(main->FramePosition(), main->ClientPosition());
    EXPECT_EQ(main->FrameSize(), main->ClientSize());
  };
  main->SetClientPosition(TPoint{120, 90});
  expectAt(TRect{120, 90, 300, 200});
  main->SetClientSize(TSurfaceSize{360, 240});
  expectAt(TRect{120, 90, 360, 240});
  main->SetClientRect(TRect{10, 20, 200, 150});
  expectAt(TRect{10, 20, 200, 150});
  // Without a frame the frame is the client area.
  main->SetFramePosition(TPoint{33, 44});
  expectAt(TRect{33, 44, 200, 150});
  // A window manager's frame around it: the frame moves, the client area
  // sits inside it.
  const long extents[4] = {4, 6, 22, 5};  // left, right, top, bottom
  // The four extents are longs because Xlib reads format 32 data that way. The property must be in
  // place before the SetFramePosition below, which has to take it into account.
  XChangeProperty(XDisplay(), HandleOf(main), AtomNamed("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
  Settle();
  main->SetFramePosition(TPoint{100, 100});
  // The client area starts at 100 + 4 and 100 + 22. The frame around it measures 200 + 4 + 6 by
  // 150 + 22 + 5, which is 210 by 177.
  EXPECT_EQ(ServerClientRect(main), (TRect{104, 122, 200, 150}));
  EXPECT_EQ(main->FramePosition(), (TPoint{100, 100}));
  EXPECT_EQ(main->FrameSize(), (TSurfaceSize{210, 177}));
  // A dialog centred over it.
  TTestWindow* dialog = Make("dialog", main, kModalDialogKind);
  dialog->SetClientSize(TSurfaceSize{100, 50});
  dialog->CenterOnParent();
  // Centred over the client area, not the frame: 104 + (200 - 100) / 2 = 154 and 122 + (150 - 50)
  // / 2 = 172. The frame would have given 155 and 163.
  EXPECT_EQ(dialog->ClientPosition(), (TPoint{154, 172}));
}

TEST_F(X11WindowOperationsTest, FrameStyleAndOpacityAreTheWindowsHints) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  const unsigned long handle = HandleOf(main);
  // The state of a fresh window: fixed size, no system frame, closable and without a minimum size.
  EXPECT_FALSE(main->IsResizable());
  EXPECT_FALSE(main->HasSystemFrame());
  EXPECT_TRUE(main->IsCloseEnabled());
  EXPECT_EQ(main->MinimumClientSize(), TSurfaceSize{});
  main->SetMinimumClientSize(TSurfaceSize{200, 120});
  main->SetResizable(true);
  main->SetHasSystemFrame(true);
  Settle();
  EXPECT_EQ(main->MinimumClientSize(), (TSurfaceSize{200, 120}));
  EXPECT_TRUE(main->IsResizable());
  EXPECT_TRUE(main->HasSystemFrame());
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(XDisplay(), handle, &hints, &supplied));
  // A resizable window names a minimum but no maximum; a maximum hint would limit how far the
  // window manager lets it grow.
  EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize);
  EXPECT_EQ(hints.min_width, 200);
  EXPECT_EQ(hints.min_height, 120);
  // The items are flags, functions, decorations, input mode and status. Flag 2 says that the
  // decorations item is valid, and that item switches between 1 and 0 with the system frame.
  EXPECT_EQ(Longs(handle, "_MOTIF_WM_HINTS"), (std::vector<long>{2, 0, 1, 0, 0}));
  main->SetHasSystemFrame(false);
  Settle();
  EXPECT_EQ(Longs(handle, "_MOTIF_WM_HINTS"), (std::vector<long>{2, 0, 0, 0, 0}));
  // Opacity as a fraction of 0xFFFFFFFF; none with visual effects off.
  main->SetAlpha(0.5f);
  EXPECT_FLOAT_EQ(main->Alpha(), 0.5f);
  const std::vector<long> opacity = Longs(handle, "_NET_WM_WINDOW_OPACITY");
  ASSERT_EQ(opacity.size(), 1u);
  // Xlib may sign-extend a 32-bit item into a 64-bit long; the cast keeps just the low 32 bits.
  // The tolerance leaves room for rounding the fraction to an integer.
  EXPECT_NEAR(static_cast<uint32_t>(opacity[0]) / 4294967295.0, 0.5, 1e-6);
  mpPlatform->mVisualEffects = false;
  main->SetAlpha(0.25f);
  EXPECT_FLOAT_EQ(main->Alpha(), 0.25f);
  // The window remembers the new alpha of 0.25, but the property still holds what was written for
  // 0.5.
  EXPECT_EQ(Longs(handle, "_NET_WM_WINDOW_OPACITY"), opacity);
  // With the close disabled the window manager's close does nothing.
  ShowAndWait(main);
  TTestWindow* tool = Make("tool", main, kModelessDialogKind);
  const TPtr<TWindow> keepTool(tool);  // its parent lets go when it closes
  ShowAndWait(tool);
  tool->SetCloseEnabled(false);
  EXPECT_FALSE(tool->IsCloseEnabled());
  SendMessage(HandleOf(tool), "WM_PROTOCOLS", "WM_DELETE_WINDOW");
  // The message must have been handled by now, or the check below would pass merely because it had
  // not arrived yet.
  Settle();
  EXPECT_TRUE(tool->HasHandle());
  tool->SetCloseEnabled(true);
  SendMessage(HandleOf(tool), "WM_PROTOCOLS", "WM_DELETE_WINDOW");
  // Sending did not flush, so the wait both delivers the message and lets the close happen.
  // keepTool makes it possible to ask the window after that.
  EXPECT_TRUE(WaitUntil([&] { return !tool->HasHandle(); }));
}

TEST_F(X11WindowOperationsTest, TitleAndSubtitleNotifyOncePerChangeAndNameTheWindow) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TPtr<TNotificationCount> titles(new TNotificationCount());
  TPtr<TNotificationCount> subTitles(new TNotificationCount());
  main->TitleObservable().AddObserver(titles.Get(), &TNotificationCount::Heard, kDeliverDirect);
  main->SubTitleObservable().AddObserver(subTitles.Get(), &TNotificationCount::Heard,
                                         kDeliverDirect);
  // The two numbers are running totals, not counts per row. The third row repeats the second and
  // adds nothing; the fourth changes only the title, giving 2 and 1; the last changes both, giving
  // 3 and 2. The name uses the last part of a path, and an empty title or subtitle leaves no
  // separator behind.
  struct TCase {
    const char16_t* mTitle;
    const char16_t* mSubTitle;
    const char* mName;
    int mTitles;
    int mSubTitles;
  } const cases[] = {
      {u"/songs/Lead.xvmi", u"", "Lead.xvmi", 1, 0},
      {u"/songs/Lead.xvmi", u"Sample Editor", "Lead.xvmi - Sample Editor", 1, 1},
      {u"/songs/Lead.xvmi", u"Sample Editor", "Lead.xvmi - Sample Editor", 1, 1},
      {u"", u"Sample Editor", "Sample Editor", 2, 1},
      {u"Bass", u"", "Bass", 3, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    main->SetTitle(TString(c.mTitle));
    main->SetSubTitle(TString(c.mSubTitle));
    EXPECT_EQ(main->Title(), TString(c.mTitle));
    EXPECT_EQ(main->SubTitle(), TString(c.mSubTitle));
    EXPECT_EQ(Text(HandleOf(main), "_NET_WM_NAME"), c.mName);
    EXPECT_EQ(titles->mAfter, c.mTitles);
    EXPECT_EQ(subTitles->mAfter, c.mSubTitles);
  }
  // The window lives on in mRoots until the fixture is destroyed, longer than the counters'
  // pointers in this body, so the observers are removed first.
  main->TitleObservable().RemoveObserver(titles.Get(), &TNotificationCount::Heard);
  main->SubTitleObservable().RemoveObserver(subTitles.Get(), &TNotificationCount::Heard);
}

TEST_F(X11WindowOperationsTest, MaximiseRestoreAndMinimiseAreTheServersState) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  mpPlatform->mpMainWindow = main;
  ShowAndWait(main);
  using TNames = std::vector<std::string>;
  main->Maximize();
  Settle();
  EXPECT_TRUE(main->IsMaximized());
  EXPECT_EQ(StateNames(main),
            (TNames{"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}));
  main->Restore();
  Settle();
  EXPECT_FALSE(main->IsMaximized());
  EXPECT_EQ(StateNames(main), TNames{});
  main->Minimize();
  Settle();
  EXPECT_TRUE(main->IsMinimized());
  // A minimised window counts as not visible, and restoring it below brings both answers back.
  EXPECT_FALSE(main->IsVisible());
  EXPECT_EQ(StateNames(main), (TNames{"_NET_WM_STATE_HIDDEN"}));
  main->Restore();
  Settle();
  EXPECT_FALSE(main->IsMinimized());
  EXPECT_TRUE(main->IsVisible());
  EXPECT_EQ(StateNames(main), TNames{});
  // What a window manager writes is the window's state.
  const Atom maximized[2] = {static_cast<Atom>(AtomNamed("_NET_WM_STATE_MAXIMIZED_VERT")),
                             static_cast<Atom>(AtomNamed("_NET_WM_STATE_MAXIMIZED_HORZ"))};
  XChangeProperty(XDisplay(), HandleOf(main), AtomNamed("_NET_WM_STATE"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(maximized), 2);
  // Nobody called Maximize this time: the window has to learn of its state from the property
  // change alone.
  EXPECT_TRUE(WaitUntil([&] { return main->IsMaximized(); }));
  // One direction alone is no maximised window.
  XChangeProperty(XDisplay(), HandleOf(main), AtomNamed("_NET_WM_STATE"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(maximized), 1);
  // The count of 1 wrote only the vertical atom, and both directions are required.
  EXPECT_TRUE(WaitUntil([&] { return !main->IsMaximized(); }));
  // WM_STATE holds the state and an icon window: 3 is iconic, 1 is normal, and 0 means no icon
  // window. _NET_WM_STATE is left as it was, so WM_STATE alone must be enough to minimise the
  // window.
  const long iconic[2] = {3, 0};
  XChangeProperty(XDisplay(), HandleOf(main), AtomNamed("WM_STATE"), AtomNamed("WM_STATE"), 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(iconic), 2);
  EXPECT_TRUE(WaitUntil([&] { return main->IsMinimized() && !main->IsVisible(); }));
  const long normal[2] = {1, 0};
  XChangeProperty(XDisplay(), HandleOf(main), AtomNamed("WM_STATE"), AtomNamed("WM_STATE"), 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(normal), 2);
  EXPECT_TRUE(WaitUntil([&] { return !main->IsMinimized() && main->IsVisible(); }));
}

TEST_F(X11WindowOperationsTest, TheFocusObservableFiresAfterEachFocusNotification) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* other = Make("other", nullptr, kMainWindowKind);
  TPtr<TNotificationCount> focus(new TNotificationCount());
  main->FocusObservable().AddObserver(focus.Get(), &TNotificationCount::Heard, kDeliverDirect);
  // Shown without activation, so that main's activation below is the first focus change main hears
  // of. The wait matters as well: the server refuses the focus to a window that is not viewable.
  ShowAndWait(other, false);
  ShowAndWait(main);
  ASSERT_TRUE(WaitUntil([&] { return main->HasSystemFocus(); }));
  EXPECT_EQ(focus->mAfter, 1);
  XSetInputFocus(XDisplay(), HandleOf(other), RevertToParent, CurrentTime);
  // Losing the focus counts like gaining it: 1 after the activation, 2 after the loss, 3 once it
  // returns.
  EXPECT_TRUE(WaitUntil([&] { return focus->mAfter == 2; }));
  // Checked without another wait: when the observable has fired, the window's own answer must
  // already have changed.
  EXPECT_FALSE(main->HasSystemFocus());
  XSetInputFocus(XDisplay(), HandleOf(main), RevertToParent, CurrentTime);
  EXPECT_TRUE(WaitUntil([&] { return focus->mAfter == 3; }));
  EXPECT_TRUE(main->HasSystemFocus());
  main->FocusObservable().RemoveObserver(focus.Get(), &TNotificationCount::Heard);
}

}  // namespace
}  // namespace velmora
