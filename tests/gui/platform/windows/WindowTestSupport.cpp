/*
 * Stands in for the native window layer, so that window tests work on plain fields and memory
 * surfaces and compare lines of text. Constructing the platform installs the window creator and
 * the application hooks; destroying it takes both out again. The creator and the hooks are plain
 * functions without captures, so they reach the current platform, a requested failure and the next
 * modal body through the globals below.
 */
#include "WindowTestSupport.h"

#include "foundation/text/Exceptions.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/surface/ScaledSurface.h"
#include "gui/platform/surface/UiScale.h"

namespace velmora {

namespace WindowTest {

namespace {

bool gFailNextPlatformWindow = false;
TTestWindowPlatform* gPlatform = nullptr;
std::function<void(TWindow&)> gNextModalLoop;

TWindowImpl* MakeTestWindowImpl(TWindow& window) {
  if (gFailNextPlatformWindow) {
    // Cleared before the throw, so one request fails one creation and the next succeeds.
    gFailNextPlatformWindow = false;
    // As the X11 windows fail.
    throw TReadableException(TString(u"CreateWindow failed (Error: no native window)!"));
  }
  auto* impl = new TTestWindowImpl();
  impl->mpWindow = &window;
  return impl;
}

std::string NameOf(TWindow* window) {
  auto* named = dynamic_cast<TTestWindow*>(window);
  // A failed cast covers both a null window and one that is no TTestWindow.
  return named ? named->mName : std::string("?");
}

std::string KeyAction(int32_t released) { return released ? "key up" : "key down"; }

std::string MouseText(const TMouseEvent& event) {
  return std::to_string(event.Action()) + " at " + std::to_string(event.Position().mX) + "," +
         std::to_string(event.Position().mY);
}

}  // namespace

void RunNextModalLoop(const std::function<void(TWindow& window)>& body) { gNextModalLoop = body; }

void TTestWindowImpl::RunModalLoop() {
  // One run per body: a dialog the body opens runs without it.
  const std::function<void(TWindow&)> body = std::move(gNextModalLoop);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly; otherwise a
  // nested run might find a body.
  gNextModalLoop = nullptr;
  if (!body || !mpWindow) return;
  mModal = true;
  body(*mpWindow);
  mModal = false;
}

TTestWindow::TTestWindow(TWindowLog& log, std::string name, TWindow* parent, TWindowKind kind)
    : TWindow(parent, kind), mLog(log), mName(std::move(name)) {}

bool TTestWindow::QueryClose(bool quitting) {
  Note(std::string(quitting ? "asked on quit" : "asked"));
  return mAgreesToClose;
}

TList<TRect> TTestWindow::Paint() {
  Note("painted");
  // "painted" is logged even when there is no drawing function or no surface to draw on.
  if (mDraw && Surface()) mDraw(*Surface());
  TList<TRect> rects;
  rects.Append(TRect{1, 2, 3, 4});
  return rects;
}

void TTestWindow::OnKeyboardEvent(const TKeyboardEvent& event) {
  // The event's window may differ from the one notified, so the line carries both names, as in
  // "main key up of child".
  Note(KeyAction(event.IsReleased()) + " of " + NameOf(event.Window()));
}

void TTestWindow::OnMouseEvent(const TMouseEvent& event) { Note("mouse " + MouseText(event)); }

void TTestWindow::OnMouseEventOutside(const TMouseEvent& event) {
  Note("outside " + MouseText(event));
}

TTestWindowPlatform::TTestWindowPlatform(TWindowLog& log) : mLog(log) {
  gPlatform = this;
  SetWindowImplCreator(&MakeTestWindowImpl);
  // Read at each call, so a test can set mpMainWindow after constructing the platform.
  WindowApplicationHooks().mpMainWindow = [] {
    return gPlatform ? gPlatform->mpMainWindow : nullptr;
  };
  WindowApplicationHooks().mpQuit = [] {
    gPlatform->mLog.push_back("application asked to quit");
    return gPlatform->mQuits;
  };
}

TTestWindowPlatform::~TTestWindowPlatform() {
  // The hooks go before gPlatform is cleared, because the quit hook dereferences it without a
  // check.
  WindowApplicationHooks() = TWindowApplicationHooks();
  SetWindowImplCreator(nullptr);
  gPlatform = nullptr;
}

void TTestWindowPlatform::FailNextPlatformWindow() { gFailNextPlatformWindow = true; }

TPtr<TSurface> TTestWindowPlatform::CreateWindowSurface(TWindow&, const TSurfaceSize& size) {
  if (!mMakesSurfaces) {
    return nullptr;
  }
  // At 200 % the window's pixels are the device's, as on X.
  const int scale = UiScale();
  // With a scale of 2, a 40 by 30 window gets 80 by 60 pixels of memory.
  return ScaledSurfaceOver(
      TPtr<TSurface>(new TMemorySurface(TSurfaceSize{size.mWidth * scale, size.mHeight * scale},
                                        TPixelFormatId::kBgra32)),
      scale);
}

void TTestWindowPlatform::PresentDirtyRects(TWindow& window, const TList<TRect>& rects) {
  // One call makes one line however many rectangles it has: "a presented 1,2,3,4 5,6,7,8", or just
  // "a presented" for an empty list.
  std::string line = NameOf(&window) + " presented";
  for (const TRect& rect : rects) {
    line += " " + std::to_string(rect.mX) + "," + std::to_string(rect.mY) + "," +
            std::to_string(rect.mWidth) + "," + std::to_string(rect.mHeight);
  }
  mLog.push_back(line);
}

}  // namespace WindowTest

}  // namespace velmora
