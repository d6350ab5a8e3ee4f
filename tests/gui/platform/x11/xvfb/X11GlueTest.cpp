/*
 * Glues editor windows into a host's window tree on a live X server and checks the result from the
 * host's side. A test builds that tree with plain Xlib calls on XDisplay(), maps it, waits until
 * it is viewable and then makes a TWindowGlue for an editor and a child window of the tree.
 * Parents, geometry, pixels and focus are read back from the server, besides the log and the
 * application's events. Top-levels go into mHostWindows, from which TearDown() destroys them.
 */
#include <gtest/gtest.h>

#include <string>

#include "X11TestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/system/Log.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/x11/WindowGlue.h"
#include "platform/x11/X11Display.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {
namespace {

using WindowTest::TTestWindow;
using WindowTest::TWindowLog;
using X11Test::TX11Fixture;

// Place and size as XGetGeometry tells them: mX and mY count from the parent's corner, and the
// size leaves the border out.
struct TGeometry {
  int mX = 0;
  int mY = 0;
  int mWidth = 0;
  int mHeight = 0;
  bool operator==(const TGeometry&) const = default;
};

// One frame of the editor: fills and an anti-aliased circle.
class TDrawnWindow : public TWindow {
 public:
  TDrawnWindow() : TWindow(nullptr, kFrameWindowKind) {}
  TList<TRect> Paint() override {
    TSurface* surface = Surface();
    const TSurfaceSize size = surface->Size();
    surface->Fill(TColor{20, 40, 160});
    surface->FillRect(TRect{10, 10, 120, 60}, TColor{240, 200, 10}, 1.0f);
    // Overlaps the rectangle before it at 0.5, so blended colours are compared as well as plain
    // ones.
    surface->FillRect(TRect{60, 30, 120, 60}, TColor{250, 250, 250}, 0.5f);
    surface->FillCircle(TPointF{260.5f, 170.25f}, 70.3f, TColor{200, 30, 60}, 1.0f);
    TList<TRect> rects;
    rects.Append(TRect{0, 0, size.mWidth, size.mHeight});
    return rects;
  }
};

// The keys the queue carries, by their window.
class TKeyWindows : public TApplicationEventListener {
 public:
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (event.Kind() == kKeyboardEventKind) {
      mWindows.push_back(static_cast<const TKeyboardEvent&>(event).Window());
    }
    return true;
  }
  std::vector<TWindow*> mWindows;
};

class X11GlueTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
  }
  void TearDown() override {
    // Destroying a top-level takes its whole subtree along. A skip in SetUp() leaves out the test
    // body but not this method; without a display the list is empty, while XSync needs its own
    // check.
    for (const Window window : mHostWindows) XDestroyWindow(XDisplay(), window);
    if (HasDisplay()) XSync(XDisplay(), False);
  }
  // A host's top-level window (named and classed) at (100, 50).
  Window MakeTopLevel(int width, int height, const char* className = "HostApp") {
    // Stays unmapped until MapAndWait(), so children can be added first. Click() coordinates are
    // worked out from (100, 50), and the grey 0x808080 is read back as a pixel.
    const Window top =
        XCreateSimpleWindow(XDisplay(), Root(), 100, 50, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0x808080);
    XStoreName(XDisplay(), top, "Host Application");
    SetClass(top, className);
    mHostWindows.push_back(top);
    return top;
  }
  // Mapped at once, yet not viewable until its ancestors are mapped too. It goes with its parent,
  // so it isn't listed.
  Window MakeChild(Window parent, int x, int y, int width, int height) {
    const Window child = XCreateSimpleWindow(XDisplay(), parent, x, y, static_cast<unsigned>(width),
                                             static_cast<unsigned>(height), 0, 0, 0x404040);
    XMapWindow(XDisplay(), child);
    return child;
  }
  void SetClass(Window window, const char* className) {
    XClassHint hint{};
    std::string name = className;
    hint.res_name = name.data();
    hint.res_class = name.data();
    XSetClassHint(XDisplay(), window, &hint);
  }
  // What a window manager leaves on its clients.
  void MarkManaged(Window window) {
    // Xlib takes 32-bit property items as an array of long, even where long has 64 bits, so an int
    // array would be misread. The two items are the state, 1 for normal, and the icon window, 0
    // for none.
    const long state[2] = {1, 0};
    const Atom wmState = AtomNamed("WM_STATE");
    XChangeProperty(XDisplay(), window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
  }
  // The innermost window is viewable only when its ancestors are mapped too, so waiting for it
  // covers them. A failed ASSERT_TRUE leaves just this helper; the calling test runs on.
  void MapAndWait(Window top, Window innermost) {
    XMapWindow(XDisplay(), top);
    ASSERT_TRUE(WaitViewable(innermost));
  }
  TGeometry GeometryOf(Window window) const {
    Window root = 0;
    TGeometry geometry;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    XGetGeometry(XDisplay(), window, &root, &geometry.mX, &geometry.mY, &width, &height, &border,
                 &depth);
    geometry.mWidth = static_cast<int>(width);
    geometry.mHeight = static_cast<int>(height);
    return geometry;
  }
  TTestWindow* MakeEditor(const std::string& name, int width = 400, int height = 300) {
    TTestWindow* editor = Make(name, nullptr, kFrameWindowKind);
    Impl(editor).SetClientSize(TSurfaceSize{width, height});
    return editor;
  }

  std::vector<Window> mHostWindows;
};

TEST_F(X11GlueTest, TheEditorBecomesTheHostsChildAndItsFrameShowsThere) {
  mpPlatform.reset();  // the real graph port draws
  TX11WindowImpl::Install();
  TGraphPortPrefs prefs(TPoint{800, 600});
  TGraphPortImpl::CreateInstance();
  const Window top = MakeTopLevel(640, 480);
  const Window child = MakeChild(top, 20, 40, 400, 300);
  MapAndWait(top, child);
  TPtr<TDrawnWindow> editor(new TDrawnWindow());
  Impl(editor.Get()).SetClientSize(TSurfaceSize{400, 300});
  const Window handle = HandleOf(editor.Get());
  {
    // The block ends the glue's life before the editor is released, and the editor goes before the
    // graph port.
    const TPtr<TWindowGlue> glue(new TWindowGlue(editor.Get(), child, true, 0));
    ASSERT_TRUE(WaitViewable(handle));
    EXPECT_EQ(ParentOf(handle), child);
    EXPECT_EQ(GeometryOf(handle), (TGeometry{0, 0, 400, 300}));
    EXPECT_EQ(X11Test::Occurrences(X11Test::LogText(),
                                   "Attaching to window 'Host Application' (class 'HostApp')..."),
              1u);
    editor->Redraw();
    // The frame was sent over the gui's connection and is read over the test's. The server keeps
    // no order between the two, so without this round trip the image could show the window before
    // the drawing.
    XSync(static_cast<Display*>(X11::NativeDisplay()), False);
    // Taken from the top-level, as XGetImage includes the visible parts of inferior windows: one
    // image holds both the host's pixels and the editor's.
    XImage* image = XGetImage(XDisplay(), top, 0, 0, 640, 480, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    TSurface* surface = editor->Surface();
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(surface->Lock());
    int wrong = 0;
    for (int y = 0; y < 300; ++y) {
      for (int x = 0; x < 400; ++x) {
        const TColor color = surface->Pixel(TPoint{x, y});
        // The child sits at (20, 40) in the top-level and the editor at (0, 0) in the child, so
        // surface pixel (0, 0) is image pixel (20, 40) and (399, 299) is (419, 339).
        const unsigned long pixel = XGetPixel(image, x + 20, y + 40);
        // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: the fill {20, 40,
        // 160} arrives as 0x1428A0.
        const TColor shown{static_cast<int>((pixel >> 16) & 0xFF),
                           static_cast<int>((pixel >> 8) & 0xFF), static_cast<int>(pixel & 0xFF)};
        wrong +=
            shown.mRed != color.mRed || shown.mGreen != color.mGreen || shown.mBlue != color.mBlue;
      }
    }
    // Around the child the host's own pixels stay.
    EXPECT_EQ(XGetPixel(image, 5, 5), 0x808080u);
    XDestroyImage(image);
    EXPECT_EQ(wrong, 0);
    // The frame as an artefact, and the whole screen beside it.
    const std::string folder = VelmoraTest::MakeTempFolder("glued_editor");
    surface->SaveToFile(VelmoraTest::Text(folder + "/editor_frame.png"), TImageFileFormat::kPng);
    surface->Unlock();
    const std::string display = std::getenv("DISPLAY");
    EXPECT_TRUE(RunTool("xwd -root -silent -display " + display + " -out " + folder +
                        "/screen.xwd && convert " + folder + "/screen.xwd " + folder +
                        "/screen.png"));
    EXPECT_FALSE(VelmoraTest::ReadFileBytes(folder + "/editor_frame.png").empty());
    EXPECT_FALSE(VelmoraTest::ReadFileBytes(folder + "/screen.png").empty());
  }
  editor = nullptr;
  TGraphPortImpl::DestroyInstance();
}

// The walk goes up from the child through form and top. A plain tree ends it at the root's own
// child, a managed one at the window with WM_STATE, one below the frame, and a form of class
// tPluginForm ends it before it gets to the top-level.
TEST_F(X11GlueTest, TheWalkStopsAtTheHostsTopLevelOrItsPluginForm) {
  struct TCase {
    const char* mName;
    bool mManagedTop;
    const char* mFormClass;
  };
  for (const TCase& entry :
       {TCase{"plain top-level", false, nullptr}, TCase{"managed top-level", true, nullptr},
        TCase{"plugin form", false, "tPluginForm"}}) {
    SCOPED_TRACE(entry.mName);
    // A window manager's frame above the top-level when it is managed.
    const Window frame = MakeTopLevel(700, 560, "Frame");
    const Window top = entry.mManagedTop ? MakeChild(frame, 5, 20, 640, 480) : frame;
    if (entry.mManagedTop) {
      MarkManaged(top);
      SetClass(top, "HostApp");
    }
    const Window form = MakeChild(top, 10, 10, 500, 400);
    if (entry.mFormClass) SetClass(form, entry.mFormClass);
    const Window child = MakeChild(form, 20, 40, 400, 300);
    MapAndWait(frame, child);
    TTestWindow* editor = MakeEditor("editor");
    const TPtr<TWindowGlue> glue(new TWindowGlue(editor, child, true, 0));
    EXPECT_EQ(glue->SubclassedWindow(), entry.mFormClass ? form : top);
    EXPECT_TRUE(glue->RoutesFocus());
    // The editor goes first here: the glue lives until the end of the round and has to bear its
    // window's loss.
    editor->Destroy();
  }
}

TEST_F(X11GlueTest, OnlyTheFirstGlueOnATopLevelFollowsItsFocus) {
  const Window top = MakeTopLevel(640, 480);
  const Window left = MakeChild(top, 0, 0, 300, 300);
  const Window right = MakeChild(top, 320, 0, 300, 300);
  MapAndWait(top, right);
  TTestWindow* first = MakeEditor("first", 300, 300);
  TTestWindow* second = MakeEditor("second", 300, 300);
  const size_t failuresBefore = X11Test::Occurrences(
      X11Test::LogText(), "FAILED to install a window subproc. Proc already installed?");
  const TPtr<TWindowGlue> firstGlue(new TWindowGlue(first, left, false, 0));
  // Both children share one top-level, already taken by firstGlue. The second glue is still made,
  // but logs the failure and leaves the focus to the first.
  const TPtr<TWindowGlue> secondGlue(new TWindowGlue(second, right, false, 0));
  EXPECT_TRUE(firstGlue->RoutesFocus());
  EXPECT_FALSE(secondGlue->RoutesFocus());
  EXPECT_EQ(X11Test::Occurrences(X11Test::LogText(),
                                 "FAILED to install a window subproc. Proc already installed?"),
            failuresBefore + 1);
  // The host's top-level takes the focus: the application becomes active.
  TakeLog();
  XSetInputFocus(XDisplay(), top, RevertToParent, CurrentTime);
  ASSERT_TRUE(WaitUntil([&] { return first->HasSystemFocus(); }));
  TApplicationEventQueue::Instance()->ProcessPostedEvents();
  const TWindowLog log = TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "first activated"), log.end());
  // Away from the host: deactivated.
  const Window other = MakeTopLevel(50, 50, "Other");
  // XSetInputFocus fails with BadMatch on a window that isn't viewable, hence the wait.
  MapAndWait(other, other);
  XSetInputFocus(XDisplay(), other, RevertToParent, CurrentTime);
  ASSERT_TRUE(WaitUntil([&] { return !first->HasSystemFocus(); }));
  TApplicationEventQueue::Instance()->ProcessPostedEvents();
  const TWindowLog after = TakeLog();
  EXPECT_NE(std::find(after.begin(), after.end(), "first deactivated"), after.end());
  first->Destroy();
  second->Destroy();
}

TEST_F(X11GlueTest, TheGuiOrTheHostKeepsTheKeyboard) {
  TKeyWindows keys;  // before the windows, which take the keys they own
  const Window top = MakeTopLevel(640, 480);
  const Window child = MakeChild(top, 20, 40, 400, 300);
  MapAndWait(top, child);
  TTestWindow* editor = MakeEditor("editor");
  const TPtr<TWindowGlue> glue(new TWindowGlue(editor, child, true, 0));
  const Window handle = HandleOf(editor);
  ASSERT_TRUE(WaitViewable(handle));
  EXPECT_EQ(Impl(editor).KeyboardWindow(), handle);
  // A click into the editor takes the focus, and keys come as its own.
  XSetInputFocus(XDisplay(), top, RevertToParent, CurrentTime);
  // Root coordinates: the top-level at (100, 50), the child at (20, 40) in it and 50 pixels into
  // the editor give (170, 140).
  Click(100 + 20 + 50, 50 + 40 + 50);
  ASSERT_TRUE(WaitUntil([&] { return Focus() == handle; }));
  TWinKeyboardHandler::Instance()->Poll();  // the activation: older keys are dropped
  constexpr int kKeyA = 38;
  EXPECT_EQ(TWinKeyboardHandler::Instance()->TargetWindow(), editor);
  Key(kKeyA, true);
  Settle();
  TWinKeyboardHandler::Instance()->Poll();
  Key(kKeyA, false);
  Settle();
  TWinKeyboardHandler::Instance()->Poll();
  EXPECT_FALSE(TWinKeyboardHandler::Instance()->IsBackgroundMode());
  EXPECT_EQ(keys.mWindows, (std::vector<TWindow*>{editor, editor}));
  // The host keeps it: its window is the keyboard window and has the focus.
  glue->SetGuiOwnsFocus(false);
  EXPECT_FALSE(glue->GuiOwnsFocus());
  EXPECT_EQ(Impl(editor).KeyboardWindow(), child);
  EXPECT_TRUE(WaitUntil([&] { return Focus() == child; }));
  // The same value again changes nothing, not even the focus.
  XSetInputFocus(XDisplay(), top, RevertToParent, CurrentTime);
  // The focus now lies on neither the child nor the editor, so a repeated call that acted again
  // would show by pulling it to the child.
  ASSERT_TRUE(WaitUntil([&] { return Focus() == top; }));
  glue->SetGuiOwnsFocus(false);
  Settle();
  EXPECT_EQ(Focus(), top);
  glue->SetGuiOwnsFocus(true);
  EXPECT_EQ(Impl(editor).KeyboardWindow(), handle);
  EXPECT_TRUE(WaitUntil([&] { return Focus() == handle; }));
  editor->Destroy();
}

TEST_F(X11GlueTest, ResizingTheHostGrowsEveryWindowUpToItsTopLevel) {
  // Managed: the window manager's frame stays as it is.
  const Window frame = MakeTopLevel(660, 510, "Frame");
  const Window top = MakeChild(frame, 10, 20, 640, 480);
  MarkManaged(top);
  const Window child = MakeChild(top, 20, 40, 400, 300);
  MapAndWait(frame, child);
  TTestWindow* editor = MakeEditor("editor");
  const TPtr<TWindowGlue> glue(new TWindowGlue(editor, child, false, 0));
  ASSERT_TRUE(WaitViewable(HandleOf(editor)));
  // Going from 400x300 to 500x360 adds 100 and 60 to each window on the way: the child becomes
  // 500x360 and the top-level 740x540. The walk ends there, so frame and root keep their sizes.
  EXPECT_EQ(glue->ResizeHost(TSurfaceSize{500, 360}), 1);
  XSync(static_cast<Display*>(X11::NativeDisplay()), False);
  EXPECT_EQ(GeometryOf(HandleOf(editor)), (TGeometry{0, 0, 500, 360}));
  EXPECT_EQ(GeometryOf(child), (TGeometry{20, 40, 500, 360}));
  EXPECT_EQ(GeometryOf(top), (TGeometry{10, 20, 740, 540}));
  EXPECT_EQ(GeometryOf(frame), (TGeometry{100, 50, 660, 510}));
  EXPECT_EQ(GeometryOf(Root()).mWidth, 1024);
  // The host destroys its windows under the glue: X errors, logged.
  XDestroyWindow(XDisplay(), frame);
  // The frame took the whole subtree with it, the editor's window too. Left in the list, it would
  // be destroyed a second time in TearDown().
  mHostWindows.clear();
  XSync(XDisplay(), False);
  Settle();
  EXPECT_FALSE(editor->HasHandle());
  // The glue outlives the X windows, so the call has to cope and answers 0, where the resize that
  // worked gave 1.
  EXPECT_EQ(glue->ResizeHost(TSurfaceSize{300, 200}), 0);
}

}  // namespace
}  // namespace velmora
