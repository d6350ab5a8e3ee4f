#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "gui/platform/events/KeyStateTable.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/widgets/KeyboardEventHandler.h"
#include "gui/widgets/MouseEventHandler.h"
#include "gui/widgets/Widgets.h"

namespace velmora {

namespace HandlersTest {

// The polled keyboard as the test holds it: the modifiers and keys down now.
class TTestKeyboard : public TPlatformKeyboard {
 public:
  char16_t CharacterForKeyCode(int32_t keyCode) const override {
    return UsLayoutCharacter(keyCode);
  }
  int32_t KeyCodeForCharacter(char16_t) const override { return kKeyCodeNone; }
  int32_t CurrentModifiers() const override { return mModifiers; }
  void FillKeyState(TKeyStateTable& table) const override {
    table.ClearKeyStateTable();
    for (const int32_t code : mHeld) table.SetKeyDownState(code, 0);
  }
  bool IsKeyDown(int32_t keyCode) const override { return mHeld.count(keyCode) != 0; }
  void ResyncKeyState() override { ++mResyncs; }

  int32_t mModifiers = kKeyModifierNone;
  std::set<int32_t> mHeld;
  int mResyncs = 0;
};

// The milliseconds the handlers see; the fixture moves them.
inline uint64_t& TestNow() {
  static uint64_t now = 0;
  return now;
}
inline uint64_t TestClock() { return TestNow(); }

// One undoable number the views write.
class TValueDocument : public TDocumentRoot {
 public:
  TValueDocument() {
    AddMember(&mValue, u"Value", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mValue;
};

// A drop target that notes what the drag does to it and accepts the
// operations it is told to.
class TDropTarget : public ViewsTest::TProbeView {
 public:
  using TProbe::TProbe;
  bool CanAcceptDrop(int32_t, int32_t, TDragContent*, int32_t flags) override {
    mAskedOperation = flags;
    return flags == kDragCopy ? mAcceptsCopy : mAcceptsMove;
  }
  void OnDragEnter(int32_t x, int32_t y, TDragContent*) override { Note("enter " + At(x, y)); }
  void OnDragLeave(int32_t x, int32_t y, TDragContent*) override { Note("leave " + At(x, y)); }
  void OnDragOver(int32_t x, int32_t y, TDragContent*) override { Note("over " + At(x, y)); }
  void OnDrop(int32_t x, int32_t y, TDragContent*, int32_t flags) override {
    Note("drop " + At(x, y) + " operation " + std::to_string(flags));
  }
  void OnDragDropped(TDragContent*, int32_t flags) override {
    Note("dropped operation " + std::to_string(flags));
  }
  void OnDragCancelled(TDragContent*) override { Note("cancelled"); }
  TString DropHint(TDragContent*, int32_t) override { return mHint; }

  bool mAcceptsMove = true;
  bool mAcceptsCopy = true;
  int32_t mAskedOperation = -1;
  TString mHint;
};

// A content that can be copied and stays in its source when told.
class TCopyableContent : public TDragContent {
 public:
  TCopyableContent(TView* source, const TDragImages& images, bool staysInSource = false)
      : TDragContent(source, TString(u"ExistingFilterDevice"), images),
        mStaysInSource(staysInSource) {}
  bool StaysInSourceView() const override { return mStaysInSource; }
  bool mStaysInSource;
};

// A main frame that notes each key as "<code> down|up [repeat] @<ms>",
// the milliseconds counted from the test's start.
// The B key: the letters run from A on.
constexpr int32_t kKeyB = kKeyCodeA + 1;

class TKeyFrame : public ViewsTest::TTestMainFrame {
 public:
  TKeyFrame(ViewsTest::TLog& log, uint64_t start)
      : ViewsTest::TTestMainFrame(log, "frame"), mStart(start) {}
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override {
    mKeys.push_back(std::to_string(key.KeyCode()) + "+" + std::to_string(key.Modifiers()) +
                    (released ? " up" : " down") + (repeat ? " repeat" : "") + " @" +
                    std::to_string(TestNow() - mStart));
    return true;
  }
  ViewsTest::TLog Take() {
    ViewsTest::TLog keys;
    keys.swap(mKeys);
    return keys;
  }

  const uint64_t mStart;
  ViewsTest::TLog mKeys;
};

// A focus root that swallows the click that activates its window.
class TSwallowingRoot : public ViewsTest::TProbe<TFocusRootView> {
 public:
  using TProbe::TProbe;
  bool SwallowsFocusClick(int32_t, int32_t, int32_t) const override { return mSwallows; }
  bool mSwallows = true;
};

// A focused main view window of 200 x 100 with a probe main frame, made
// while the widgets are started, so that it has the application's
// handlers; the clock is the test's, the buttons and keys the platform's.
class HandlersFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterDocumentCoreClasses(); }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  HandlersFixture() {
    TestNow() = 1000;
    TGuiEventTarget::SetClock(&TestClock);
    StartWidgets();
    mpWindow = mRig.Window(kMainWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{200, 100});
    Platform().mFocus = true;
    mpFrame = mRig.FrameIn(*mpWindow);
    mRig.TakeViewLog();
  }
  ~HandlersFixture() override {
    if (IsDragging()) CancelDrag();
    ReleaseMouseCapture(0, 0, 0);
    mpWindow->SetMainFrameView(nullptr);
    StopWidgets();
    TGuiEventTarget::SetClock(nullptr);
  }

  WindowTest::TTestWindowImpl& Platform() const {
    return *static_cast<WindowTest::TTestWindowImpl*>(mpWindow->Impl());
  }
  TMouseEventHandler& MouseHandler() const {
    return *dynamic_cast<TMouseEventHandler*>(mpWindow->MouseEventHandler());
  }
  TKeyboardEventHandler& KeyHandler() const {
    return *dynamic_cast<TKeyboardEventHandler*>(mpWindow->KeyboardEventHandler());
  }
  // Physical buttons, by TMouseButton bits.
  void PhysicalButtons(int bits) { mRig.mpPlatform->mButtonsDown = bits; }
  void Mouse(TMouseAction action, const TPoint& at, bool repeated = false) {
    ViewTest::TViewRig::Mouse(action, mpWindow.Get(), repeated, at);
  }
  void Key(int32_t code, int32_t released, int32_t modifiers = kKeyModifierNone) {
    ViewTest::TViewRig::Send(
        new TKeyboardEvent(TKeyboardKey(code, modifiers), released, false, mpWindow.Get()));
  }
  // One frame, the clock moved on first.
  void Frame(uint64_t afterMs = 10) {
    TestNow() += afterMs;
    ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
  }
  template <typename T = ViewsTest::TProbeView>
  TPtr<T> Add(const std::string& name, const TRect& rect, TView* parent = nullptr) {
    return mRig.Add<T>(parent ? parent : mpFrame.Get(), name, rect);
  }
  ViewsTest::TLog TakeLog() { return mRig.TakeViewLog(); }

  ViewsTest::TViewsRig mRig;
  TTestKeyboard mKeyboard;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
};

}  // namespace HandlersTest

}  // namespace velmora
