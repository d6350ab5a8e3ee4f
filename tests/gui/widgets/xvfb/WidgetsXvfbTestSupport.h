#pragma once

#include <memory>
#include <string>

#include "document/nodes/DocumentNode.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/CursorImpl.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/HandlersTestSupport.h"
#include "gui/widgets/Widgets.h"

namespace velmora {

namespace WidgetsXvfbTest {

// The X cursor stands in for the test platform's while it lives, so that
// the widgets read the real pointer and buttons that XTest moves.
class TScopedRealCursor {
 public:
  TScopedRealCursor() : mpSaved(GetGlobalSlot(TCursor::Slot())), mpCursor(new TCursorImpl()) {
    SetGlobalSlot(TCursor::Slot(), static_cast<TSingletonBase*>(mpCursor.get()));
  }
  ~TScopedRealCursor() { SetGlobalSlot(TCursor::Slot(), mpSaved); }
  TScopedRealCursor(const TScopedRealCursor&) = delete;
  TScopedRealCursor& operator=(const TScopedRealCursor&) = delete;

 private:
  void* mpSaved;
  std::unique_ptr<TCursorImpl> mpCursor;
};

// A main window on the widgets' handlers with the real pointer and
// keyboard, the test's clock, the skin and its fonts, on a document.
class TWidgetsWindowFixture : public ViewsXvfbTest::TBodyWindowFixture {
 protected:
  static void SetUpTestSuite() {
    RegisterDocumentCoreClasses();
    RegisterSkinColorsUpgrades();
  }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  // Screenshots are named "<prefix><name>.png".
  void StartWindow(const TSurfaceSize& size, TDocumentRoot* document, const std::string& prefix) {
    RunTool("setxkbmap us");
    HandlersTest::TestNow() = 1000;
    TGuiEventTarget::SetClock(&HandlersTest::TestClock);
    mSkin.emplace();
    TFontEngine::CreateInstance();
    mpCursor = std::make_unique<TScopedRealCursor>();
    StartWidgets();
    OpenWindow(size, document);
    mShotPrefix = prefix;
  }
  // After the test let go of its buttons and keys.
  void StopWindow() {
    Settle();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    StopWidgets();
    TGuiEventTarget::SetClock(nullptr);
    mpCursor.reset();
    TFontEngine::DestroyInstance();
    mSkin.reset();
  }
  // Shows the window with the focus, the pointer at the point.
  void ShowWithPointerAt(const TPoint& point) {
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    MoveTo(point);
    Frame(10);
  }
  // A frame: the keyboard reads its keys, the handlers repeat.
  void Frame(uint64_t afterMs) {
    HandlersTest::TestNow() += afterMs;
    Settle();
    TApplicationEventQueue::Instance()->SendEvent(new TBeginOfNewFrameEvent());
  }

  // Two clicks in a row there.
  void DoubleClick(const TPoint& at) {
    MoveTo(at);
    Frame(0);
    for (int i = 0; i < 2; ++i) {
      Button(1, true);
      Settle();
      Button(1, false);
      Settle();
    }
    Frame(0);
  }
  // One stroke a character, keysyms of Latin 1.
  void TypeText(const std::string& text) {
    for (const char c : text) Stroke(static_cast<unsigned long>(c));
    Frame(0);
  }
  // The pointer as the server has it (XQueryPointer), in window
  // coordinates.
  TPoint PointerInWindow() {
    Settle();
    const TPoint screen = TCursor::Instance()->MousePosition();
    return TPoint{screen.mX - mOrigin.mX, screen.mY - mOrigin.mY};
  }

  std::unique_ptr<TScopedRealCursor> mpCursor;
  SkinRig::TImageFilePort mPort;
};

}  // namespace WidgetsXvfbTest

}  // namespace velmora
