#include <gtest/gtest.h>
#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "../FakePluginParts.h"
#include "../VstEditorFixture.h"
#include "document/undo/UndoChain.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Colour.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ViewWindow.h"
#include "platform/x11/X11Display.h"
#include "support/TestEnvironment.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace velmora {

namespace {

using namespace vst;
using EditorTest::TEditorFixture;
using ViewTest::TRgbImage;
using ViewTest::WritePng;

// The test GUI's one view: green while the document's switch is on, red
// while it is off; a press flips it.
class TSwitchView : public TView {
 public:
  static constexpr TRect kRect{20, 30, 120, 80};
  explicit TSwitchView(TFakeDocument& document) : mDocument(document) {}

  void Draw(TSurface& surface) override {
    surface.FillRect(AbsoluteRect(),
                     mDocument.mFlag.Value() ? TColor(40, 200, 60) : TColor(210, 40, 30), 1.0f);
  }
  bool OnMouseDown(int32_t, int32_t, int32_t) override {
    mDocument.mFlag = !mDocument.mFlag.Value();
    Invalidate();
    return true;
  }

 private:
  TFakeDocument& mDocument;
};

// Not the host's grey, so the frame's extent shows.
const TColor kFrameColor(60, 70, 90);

class TSlateFrame : public TMainFrameView {
 public:
  void Draw(TSurface& surface) override { surface.FillRect(AbsoluteRect(), kFrameColor, 1.0f); }
};

void InstallSwitchView(TFakeGui& gui, TWindow& window) {
  auto* viewWindow = dynamic_cast<TViewWindow*>(&window);
  if (!viewWindow) return;
  TPtr<TMainFrameView> frame(new TSlateFrame());
  viewWindow->SetMainFrameView(frame);
  TPtr<TView> view(new TSwitchView(*static_cast<TFakeDocument*>(gui.Document())));
  view->SetPosition(TSwitchView::kRect.mX, TSwitchView::kRect.mY);
  view->SetSize(TSwitchView::kRect.mWidth, TSwitchView::kRect.mHeight);
  frame->AddChild(view);
}

struct TGeometry {
  int mX = 0;
  int mY = 0;
  unsigned int mWidth = 0;
  unsigned int mHeight = 0;
  bool operator==(const TGeometry&) const = default;
};

// The host: a top-level window of its own connection, which the editor is
// opened in.
class VstEditorXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !(mpDisplay = XOpenDisplay(nullptr))) {
      GTEST_SKIP() << "no X display";
    }
    TX11WindowImpl::Install();
    mpEditor = std::make_unique<TEditorFixture>();
    mHost = XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), 50, 50, 500, 400, 0, 0,
                                0x808080);
    XStoreName(mpDisplay, mHost, "Host Application");
    XMapWindow(mpDisplay, mHost);
    ASSERT_TRUE(WaitUntil([&] { return IsMappedAndViewable(mHost); }));
  }
  void TearDown() override {
    mpEditor.reset();
    SetWindowImplCreator(nullptr);
    if (mpDisplay) {
      if (mHost) XDestroyWindow(mpDisplay, mHost);
      XCloseDisplay(mpDisplay);
    }
  }

  void* HostHandle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(mHost)); }
  Window EditorWindow() const {
    return Window(
        reinterpret_cast<uintptr_t>(mpEditor->Editor()->Window()->Impl()->NativeHandle()));
  }
  // Both connections' requests reach the server, and ours are handled.
  void Settle() {
    if (auto* ours = static_cast<Display*>(X11::NativeDisplay())) XSync(ours, False);
    XSync(mpDisplay, False);
    if (!mpEditor) return;
    TScopedInstanceContext context(mpEditor->mIndex);
    TScopedGuiRole role;
    TX11WindowImpl::ProcessEvents();
  }
  // At most about two seconds of waiting for the server.
  bool WaitUntil(const std::function<bool()>& condition) {
    for (int round = 0; round < 200; ++round) {
      Settle();
      if (condition()) return true;
      pollfd waiting{ConnectionNumber(mpDisplay), POLLIN, 0};
      poll(&waiting, 1, 10);
    }
    return false;
  }
  bool IsMappedAndViewable(Window window) const {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(mpDisplay, window, &attributes) &&
           attributes.map_state == IsViewable;
  }
  std::vector<Window> Children(Window window) const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(mpDisplay, window, &root, &parent, &children, &count)) {
      result.assign(children, children + count);
      if (children) XFree(children);
    }
    return result;
  }
  TGeometry GeometryOf(Window window) const {
    Window root = 0;
    TGeometry geometry;
    unsigned int border = 0;
    unsigned int depth = 0;
    XGetGeometry(mpDisplay, window, &root, &geometry.mX, &geometry.mY, &geometry.mWidth,
                 &geometry.mHeight, &border, &depth);
    return geometry;
  }
  // The host window's pixels as the server shows them.
  TRgbImage HostImage() const {
    const TGeometry size = GeometryOf(mHost);
    TRgbImage image;
    XImage* pixels =
        XGetImage(mpDisplay, mHost, 0, 0, size.mWidth, size.mHeight, AllPlanes, ZPixmap);
    if (!pixels) return image;
    image.mWidth = int(size.mWidth);
    image.mHeight = int(size.mHeight);
    for (int y = 0; y < image.mHeight; ++y) {
      for (int x = 0; x < image.mWidth; ++x) {
        const unsigned long pixel = XGetPixel(pixels, x, y);
        image.mRgb.push_back(uint8_t(pixel >> 16));
        image.mRgb.push_back(uint8_t(pixel >> 8));
        image.mRgb.push_back(uint8_t(pixel));
      }
    }
    XDestroyImage(pixels);
    return image;
  }
  static TColor ColorAt(const TRgbImage& image, int x, int y) {
    const size_t at = (size_t(y) * size_t(image.mWidth) + size_t(x)) * 3;
    return TColor(image.mRgb[at], image.mRgb[at + 1], image.mRgb[at + 2]);
  }
  // Host idle calls that run the GUI's frames.
  void Frames(int count) {
    for (int call = 0; call < count; ++call) {
      Settle();
      mpEditor->Dispatch(kEffEditIdle);
      mpEditor->mClock.mNow += 20;
    }
    Settle();
  }
  void ClickAt(int x, int y) {
    XTestFakeMotionEvent(mpDisplay, DefaultScreen(mpDisplay), x, y, CurrentTime);
    XTestFakeButtonEvent(mpDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(mpDisplay, 1, False, CurrentTime);
    XSync(mpDisplay, False);
  }
  // Into the test's own folder, made empty by the first one.
  void Screenshot(const std::string& name) {
    if (mShotFolder.empty()) mShotFolder = VelmoraTest::CurrentTestFolder();
    WritePng(mShotFolder + "/" + name + ".png", HostImage());
  }

  void* MainHandleOfInstance() const {
    TScopedInstanceContext context(mpEditor->mIndex);
    return MainWindowHandle();
  }

  Display* mpDisplay = nullptr;
  std::unique_ptr<TEditorFixture> mpEditor;
  Window mHost = 0;
  std::string mShotFolder;
};

TEST_F(VstEditorXvfbTest, TheGuiWindowLivesInTheHostsWindowWhileTheEditorIsOpen) {
  ASSERT_EQ(mpEditor->Dispatch(kEffEditOpen, 0, 0, HostHandle()), 1);
  const Window editor = EditorWindow();
  ASSERT_TRUE(WaitUntil([&] { return IsMappedAndViewable(editor); }));
  EXPECT_EQ(Children(mHost), std::vector<Window>{editor});
  EXPECT_EQ(GeometryOf(editor), (TGeometry{0, 0, 320, 200}));
  EXPECT_EQ(MainHandleOfInstance(), reinterpret_cast<void*>(static_cast<uintptr_t>(editor)));

  // Frames from the host's idle calls.
  EditorTest::TEditorFixture::SetFrameRate(50);
  mpEditor->mClock.mNow += 1000;
  for (int call = 0; call < 12; ++call) {
    mpEditor->Dispatch(kEffEditIdle);
    mpEditor->mClock.mNow += 20;
  }
  EXPECT_EQ(mpEditor->mpFrames->mBegins, 12);
  EXPECT_EQ(mpEditor->mpFrames->mIdles, 1);

  // The host's window grows with the GUI.
  {
    TScopedInstanceContext context(mpEditor->mIndex);
    TScopedGuiRole role;
    EXPECT_TRUE(mpEditor->Editor()->ResizeGluedWindow(400, 260));
  }
  ASSERT_TRUE(WaitUntil([&] { return GeometryOf(mHost).mWidth == 580; }));
  EXPECT_EQ(GeometryOf(mHost), (TGeometry{50, 50, 580, 460}));
  EXPECT_EQ(GeometryOf(editor), (TGeometry{0, 0, 400, 260}));

  mpEditor->Dispatch(kEffEditClose);
  Settle();
  EXPECT_TRUE(Children(mHost).empty());
  EXPECT_EQ(MainHandleOfInstance(), nullptr);
  {
    TScopedInstanceContext context(mpEditor->mIndex);
    TScopedGuiRole role;
    EXPECT_FALSE(mpEditor->Editor()->ResizeGluedWindow(400, 260));
  }
}

TEST_F(VstEditorXvfbTest, OpeningAgainReplacesTheWindowInTheHost) {
  ASSERT_EQ(mpEditor->Dispatch(kEffEditOpen, 0, 0, HostHandle()), 1);
  ASSERT_EQ(mpEditor->Dispatch(kEffEditOpen, 0, 0, HostHandle()), 1);
  EXPECT_EQ(mpEditor->mpGui->mWindowsShownIn, 2);
  const Window second = EditorWindow();
  ASSERT_TRUE(WaitUntil([&] { return IsMappedAndViewable(second); }));
  EXPECT_EQ(Children(mHost), std::vector<Window>{second});
  // The shell's end closes the open editor.
  mpEditor.reset();
  Settle();
  EXPECT_TRUE(Children(mHost).empty());
}

// Hosts may destroy their window before they close the editor; ours goes
// with it, and the instance must not keep its handle as the main window.
TEST_F(VstEditorXvfbTest, AHostThatDestroysItsWindowFirstLeavesNoMainWindowBehind) {
  ASSERT_EQ(mpEditor->Dispatch(kEffEditOpen, 0, 0, HostHandle()), 1);
  const Window editor = EditorWindow();
  ASSERT_TRUE(WaitUntil([&] { return IsMappedAndViewable(editor); }));
  XDestroyWindow(mpDisplay, mHost);
  mHost = 0;
  ASSERT_TRUE(
      WaitUntil([&] { return mpEditor->Editor()->Window()->Impl()->NativeHandle() == nullptr; }));
  mpEditor->Dispatch(kEffEditClose);
  EXPECT_FALSE(mpEditor->Editor()->IsOpen());
  EXPECT_EQ(MainHandleOfInstance(), nullptr);
}

// The main road: a view of the test GUI in the host's window; a real click
// flips the document's switch in one undo step and the view's new colour
// reaches the host's window; the host's window growing resizes the frame.
TEST_F(VstEditorXvfbTest, AClickOnAViewInTheHostsWindowIsOneUndoStepAndShowsAtOnce) {
  mpEditor->mpGui->mpInstallViews = &InstallSwitchView;
  // The real graph port draws and presents, as the GUI module's does.
  const auto inEditor = [this](void (*function)()) {
    TScopedInstanceContext context(mpEditor->mIndex);
    TScopedGuiRole role;
    function();
  };
  inEditor(&TGraphPortImpl::CreateInstance);
  const TScopeExit endGraphPort([&] {
    mpEditor->Dispatch(kEffEditClose);
    inEditor(&TGraphPortImpl::DestroyInstance);
  });
  EditorTest::TEditorFixture::SetFrameRate(50);
  mpEditor->mClock.mNow += 1000;
  ASSERT_EQ(mpEditor->Dispatch(kEffEditOpen, 0, 0, HostHandle()), 1);
  const Window editor = EditorWindow();
  ASSERT_TRUE(WaitUntil([&] { return IsMappedAndViewable(editor); }));
  auto* window = dynamic_cast<TViewWindow*>(mpEditor->Editor()->Window());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->WindowKind(), kFrameWindowKind);
  EXPECT_EQ(window->DocumentRoot(), mpEditor->mpGui->Document());
  TMainFrameView* frame = window->MainFrameView();
  ASSERT_NE(frame, nullptr);
  Frames(3);
  EXPECT_EQ(frame->Size(), (TSurfaceSize{320, 200}));
  const TColor red(210, 40, 30);
  const TColor green(40, 200, 60);
  ASSERT_TRUE(WaitUntil([&] { return ColorAt(HostImage(), 60, 60) == red; }));
  EXPECT_EQ(ColorAt(HostImage(), 5, 5), kFrameColor);
  Screenshot("switch-off");

  // A mark drawn behind the GUI's back outside the view: only the dirty
  // rectangle is presented again, so it stays.
  GC mark = XCreateGC(mpDisplay, editor, 0, nullptr);
  XSetForeground(mpDisplay, mark, 0xffffff);
  XFillRectangle(mpDisplay, editor, mark, 250, 20, 10, 10);
  XFreeGC(mpDisplay, mark);
  XSync(mpDisplay, False);
  const TColor white(255, 255, 255);
  ASSERT_EQ(ColorAt(HostImage(), 255, 25), white);

  auto& document = *static_cast<TFakeDocument*>(mpEditor->mpGui->Document());
  TUndoChain& undo = *document.UndoChain();
  const int steps = undo.Count();
  ClickAt(50 + 60, 50 + 60);  // the host window lies at 50, 50 of the screen
  Frames(3);
  ASSERT_TRUE(WaitUntil([&] {
    Frames(1);
    return document.mFlag.Value();
  }));
  EXPECT_FALSE(document.IsManeuverOpen());
  EXPECT_EQ(undo.Count(), steps + 1);
  ASSERT_TRUE(WaitUntil([&] { return ColorAt(HostImage(), 60, 60) == green; }));
  EXPECT_EQ(ColorAt(HostImage(), 5, 5), kFrameColor);
  EXPECT_EQ(ColorAt(HostImage(), 255, 25), white);
  Screenshot("switch-on");

  ClickAt(50 + 200, 50 + 150);  // beside the view: the frame takes it, nothing flips
  Frames(3);
  EXPECT_TRUE(document.mFlag.Value());

  {
    TScopedInstanceContext context(mpEditor->mIndex);
    TScopedGuiRole role;
    EXPECT_TRUE(mpEditor->Editor()->ResizeGluedWindow(400, 260));
  }
  ASSERT_TRUE(WaitUntil([&] { return frame->Size() == TSurfaceSize{400, 260}; }));
  Frames(3);
  ASSERT_TRUE(WaitUntil([&] { return ColorAt(HostImage(), 395, 255) == kFrameColor; }));
  Screenshot("resized");
}

}  // namespace

}  // namespace velmora
