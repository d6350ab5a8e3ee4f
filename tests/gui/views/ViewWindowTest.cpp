/*
 * Tests how a window cuts mouse, key and focus input into the undo steps of its document, and how
 * it keeps its main frame's size, painting and event handlers up to date. The fixture ties one
 * window to one main frame and to a document that counts the steps begun and ended. Input goes in
 * through the rig or by direct calls on the window, which then begins or ends a step on the
 * document. The window does not keep that document alive, so the fixture's pointer must hold it
 * for as long as a test needs it.
 */
#include <gtest/gtest.h>

#include "document/nodes/DocumentRoot.h"
#include "document/observables/Observable.h"
#include "gui/views/ViewTestSupport.h"

namespace velmora {

namespace {

using ViewsTest::TLog;
using ViewsTest::TProbeView;
using ViewsTest::TTestMainFrame;
using ViewsTest::TViewsRig;
using ViewTest::TViewRig;

// A document that counts the steps opened and ended.
class TStepDocument : public TDocumentRoot {
 public:
  // Counts the call before the base acts on it, so a needless second begin on an open step would
  // show in the total.
  void BeginManeuver() override {
    ++mBegun;
    TDocumentRoot::BeginManeuver();
  }
  void EndManeuver() override {
    ++mEnded;
    TDocumentRoot::EndManeuver();
  }
  int mBegun = 0;
  int mEnded = 0;
};

class ViewWindowTest : public testing::Test {
 protected:
  ViewWindowTest() {
    mpWindow = mRig.Window(kFrameWindowKind);
    mpFrame = mRig.FrameIn(*mpWindow);
    mpDocument = new TStepDocument();
    mpWindow->SetDocumentRoot(mpDocument.Get());
  }

  TViewsRig mRig;
  TPtr<TViewWindow> mpWindow;
  TPtr<TTestMainFrame> mpFrame;
  // Releasing this pointer makes the window's DocumentRoot null, which one test does in the middle
  // of a gesture.
  TPtr<TStepDocument> mpDocument;
};

// One input, as the platform sends it.
struct TInput {
  // kStepByCode goes straight to the document and bypasses the window, so the window has no
  // gesture to match that step.
  enum TKind { kMouse, kKeyDown, kKeyUp, kFocusLost, kDeactivated, kStepByCode };
  TKind mKind;
  TMouseAction mAction = kMouseMove;
  // Read for mouse input alone. A release marked this way leaves the step open.
  bool mSynthesised = false;
};

TEST_F(ViewWindowTest, GesturesCutTheInputIntoUndoSteps) {
  using TIn = TInput;
  const TIn press{TIn::kMouse, kMouseLeftDown};
  const TIn move{TIn::kMouse, kMouseMove};
  const TIn release{TIn::kMouse, kMouseLeftUp};
  struct TCase {
    const char* mWhat;
    std::vector<TInput> mInputs;
    int mBegun;
    int mEnded;
    // Whether a step is open after the last input and before the loop's own cleanup.
    bool mOpenAfter;
  };
  // The kind of input that begins a gesture is the one that ends it. Key down, press, release
  // gives one begin and no end: the press finds a step open and the mouse release does not close
  // the key's step. A step begun by code has no such owner, so the release of a later press ends
  // it, still with one begin in total.
  const TCase cases[] = {
      {"press, drags, release: one step", {press, move, move, release}, 1, 1, false},
      {"a move alone opens none", {move}, 0, 0, false},
      {"a synthesised release never ends it",
       {press, {TIn::kMouse, kMouseLeftUp, true}},
       1,
       0,
       true},
      {"a real release ends it while another button is held",
       {press, {TIn::kMouse, kMouseRightDown}, release},
       1,
       1,
       false},
      {"a wheel turn is one step", {{TIn::kMouse, kMouseWheelAway}}, 1, 1, false},
      {"a key press to its release is one step", {{TIn::kKeyDown}, {TIn::kKeyUp}}, 1, 1, false},
      {"a key step outlives mouse gestures", {{TIn::kKeyDown}, press, release}, 1, 0, true},
      {"a mouse step outlives key releases", {press, {TIn::kKeyDown}, {TIn::kKeyUp}}, 1, 0, true},
      {"focus loss ends the window's own step", {press, {TIn::kFocusLost}}, 1, 1, false},
      {"focus loss leaves a step opened by code",
       {{TIn::kStepByCode}, {TIn::kFocusLost}},
       1,
       0,
       true},
      {"deactivation ends any step", {{TIn::kStepByCode}, {TIn::kDeactivated}}, 1, 1, false},
      {"a code step ends with the next gesture that ends",
       {{TIn::kStepByCode}, press, release},
       1,
       1,
       false},
  };
  for (const TCase& c : cases) {
    // A fresh document starts its counts at zero, and has to be handed to the window again.
    mpDocument = new TStepDocument();
    mpWindow->SetDocumentRoot(mpDocument.Get());
    for (const TInput& input : c.mInputs) {
      switch (input.mKind) {
        case TIn::kMouse: TViewRig::Mouse(input.mAction, mpWindow.Get(), input.mSynthesised); break;
        // The last argument tells a press, 0, from a release, 1.
        case TIn::kKeyDown: TViewRig::Key(mpWindow.Get(), 0); break;
        case TIn::kKeyUp: TViewRig::Key(mpWindow.Get(), 1); break;
        case TIn::kFocusLost: mpWindow->OnFocusLost(nullptr); break;
        case TIn::kDeactivated: mpWindow->OnAppDeactivated(); break;
        case TIn::kStepByCode: mpDocument->BeginManeuver(); break;
      }
    }
    // Checked before the cleanup below, which can end a step itself and so raise the count.
    EXPECT_EQ(mpDocument->mBegun, c.mBegun) << c.mWhat;
    EXPECT_EQ(mpDocument->mEnded, c.mEnded) << c.mWhat;
    EXPECT_EQ(mpDocument->IsManeuverOpen(), c.mOpenAfter) << c.mWhat;
    // Leave no button or step behind for the next case.
    mpWindow->OnFocusLost(nullptr);
    // Needed after the focus loss as well, since a step begun by code survives that but not a
    // deactivation.
    mpWindow->OnAppDeactivated();
  }
}

TEST_F(ViewWindowTest, AModalLoopKeepsTheGesturesStepGoing) {
  TViewRig::Mouse(kMouseLeftDown, mpWindow.Get());
  ASSERT_EQ(mpWindow->Gesture(), TViewWindow::kMouseGesture);
  mpDocument->EndManeuver();  // what the modal window's own input does
  // The gesture is still under way but its step is closed, so the call has to begin a new one for
  // the rest of the drag.
  mpWindow->RunModalKeepingUndoState();
  EXPECT_TRUE(mpDocument->IsManeuverOpen());
  EXPECT_EQ(mpWindow->Gesture(), TViewWindow::kMouseGesture);
  TViewRig::Mouse(kMouseLeftUp, mpWindow.Get());
  EXPECT_FALSE(mpDocument->IsManeuverOpen());
  // One begin came from the press, the other from the modal call.
  EXPECT_EQ(mpDocument->mBegun, 2);
}

TEST_F(ViewWindowTest, AChildWindowUsesItsAncestorsDocumentAndAGoneOneOpensNothing) {
  TPtr<TViewWindow> child(new TViewWindow(mpWindow.Get(), kModelessDialogKind));
  // No document was set on the child, so it answers with its parent window's.
  EXPECT_EQ(child->DocumentRoot(), mpDocument.Get());

  TViewRig::Mouse(kMouseLeftDown, mpWindow.Get());
  mpDocument.Reset();  // released mid-gesture
  TViewRig::Mouse(kMouseLeftUp, mpWindow.Get());
  TViewRig::Mouse(kMouseWheelAway, mpWindow.Get());
  EXPECT_EQ(mpWindow->DocumentRoot(), nullptr);
  // The release clears the gesture even though there is no document left on which to end a step,
  // and the wheel turn after it leaves no gesture either.
  EXPECT_EQ(mpWindow->Gesture(), TViewWindow::kNoGesture);
  child->Destroy();
}

// A view that takes itself out of the tree, or closes its window, while it
// handles a press.
class TSelfRemovingView : public TView {
 public:
  explicit TSelfRemovingView(bool closesWindow) : mClosesWindow(closesWindow) {}
  // The flag is read before the view or its window goes; after that the method touches no member
  // and returns a constant.
  bool OnMouseDown(int32_t, int32_t, int32_t) override {
    if (mClosesWindow) {
      MainFrame()->Window()->Destroy();
    } else {
      Parent()->RemoveChild(this);
    }
    return true;
  }
  // Asking for the capture makes the press try to give it to a view that has just left the tree,
  // which must not leave a capture behind.
  bool WantsMouseCapture(int32_t, int32_t, int32_t) override { return true; }
  bool mClosesWindow;
};

TEST_F(ViewWindowTest, AHandlerRemovingItsViewOrClosingItsWindowTouchesNothingFreed) {
  for (const bool closes : {false, true}) {
    TPtr<TViewWindow> window = mRig.Window(kFrameWindowKind);
    TPtr<TTestMainFrame> frame = mRig.FrameIn(*window);
    TPtr<TView> view(new TSelfRemovingView(closes));
    // As large as the main frame, so that the press lands on it.
    view->SetSize(40, 30);
    frame->AddChild(view);
    view.Reset();  // only the tree holds it
    TViewRig::Mouse(kMouseLeftDown, window.Get());
    // The move and the release still go to the window, which in the second round was already
    // closed by the press.
    TViewRig::Mouse(kMouseMove, window.Get());
    TViewRig::Mouse(kMouseLeftUp, window.Get());
    EXPECT_FALSE(HasMouseCapture()) << closes;
    // The children are checked in the first round alone, where the view took itself out.
    EXPECT_TRUE(frame->Children().IsEmpty() || closes) << closes;
  }
}

TEST_F(ViewWindowTest, TheMainFrameFollowsTheClientAreaAndPaintsOnlyWhatChanged) {
  EXPECT_EQ(mpFrame->Size(), (TSurfaceSize{40, 30}));
  mpWindow->Impl()->SetClientSize(TSurfaceSize{70, 50});
  // The platform size is set first, as this call is what makes the window pass it on to the main
  // frame.
  mpWindow->OnClientResized();
  EXPECT_EQ(mpFrame->Size(), (TSurfaceSize{70, 50}));

  TPtr<TProbeView> view = mRig.Add(mpFrame.Get(), "view", TRect{10, 10, 20, 20});
  mRig.Draw(mpWindow.Get());
  mRig.TakeLog();
  mRig.TakeViewLog();
  view->InvalidateRect(TRect{2, 3, 4, 5});
  mRig.Draw(mpWindow.Get());
  // A change inside the view draws the frame first and then the view on top.
  EXPECT_EQ(mRig.TakeViewLog(), (TLog{"frame draw", "view draw"}));
  mRig.Draw(mpWindow.Get());  // an idle frame draws nothing
  EXPECT_EQ(mRig.TakeViewLog(), TLog{});

  // A new main frame replaces the old and gets handlers of its own. The old
  // handler is held so that the new one cannot reuse its address.
  TPtr<TBasicMouseEventHandler> oldHandler(mpWindow->MouseEventHandler());
  TPtr<TTestMainFrame> next = mRig.FrameIn(*mpWindow);
  // The fixture still holds the old frame, so its lost link to the window can be checked.
  EXPECT_EQ(mpFrame->Window(), nullptr);
  EXPECT_EQ(next->Window(), mpWindow.Get());
  // The new frame gets the present client size without another resize call.
  EXPECT_EQ(next->Size(), (TSurfaceSize{70, 50}));
  EXPECT_NE(mpWindow->MouseEventHandler(), oldHandler.Get());
}

TEST_F(ViewWindowTest, AMinimumClientSizeBoundsTheMainFrameAndHeldNotificationsPaintNothing) {
  auto& platform = static_cast<WindowTest::TTestWindowImpl&>(*mpWindow->Impl());
  platform.mMinimumClientSize = TSurfaceSize{400, 300};
  platform.mClientSize = TSurfaceSize{300, 500};
  mpWindow->OnClientResized();
  // Each axis takes the larger value by itself: 400 over 300 across, 500 over 300 down.
  EXPECT_EQ(mpFrame->Size(), (TSurfaceSize{400, 500}));

  // Empties the dirty list, so that the one rectangle counted below comes from the Invalidate that
  // follows.
  mRig.Draw(mpWindow.Get());
  mpFrame->Invalidate();
  {
    const THoldCommandQueues hold(mpDocument.Get());
    ASSERT_TRUE(mpDocument->AreNotificationsHeld());
    EXPECT_TRUE(mpWindow->Paint().IsEmpty());
    EXPECT_EQ(mpFrame->DirtyRects().Count(), 1);  // kept for later
  }
  // The hold ended with the block, and the rectangle kept meanwhile is painted now.
  EXPECT_EQ(mpWindow->Paint().Count(), 1);
}

// The widgets' handlers come through the makers; clearing them brings the
// toolkit's back.
class TCountingMouseHandler : public TBasicMouseEventHandler {
 public:
  using TBasicMouseEventHandler::TBasicMouseEventHandler;
  // Passes the event on after counting it, so the window behaves as it does with the toolkit's
  // handler.
  void HandleMouseEvent(const TMouseEvent& event) override {
    ++sEvents;
    TBasicMouseEventHandler::HandleMouseEvent(event);
  }
  // Static, so a test can reset and read it without reaching the instance that the window made.
  static inline int sEvents = 0;
};

TPtr<TBasicMouseEventHandler> MakeCountingMouseHandler(TMainFrameView* mainFrame) {
  return TPtr<TBasicMouseEventHandler>(new TCountingMouseHandler(mainFrame));
}

TEST_F(ViewWindowTest, TheWindowMakesItsHandlersThroughTheInstalledMakers) {
  SetEventHandlerMakers(&MakeCountingMouseHandler, nullptr);
  TPtr<TTestMainFrame> frame = mRig.FrameIn(*mpWindow);
  // The makers are global, so they are cleared at once for the sake of other tests. The handler
  // was made with the frame above and stays in use, as the two counted events show.
  SetEventHandlerMakers(nullptr, nullptr);
  TCountingMouseHandler::sEvents = 0;
  TViewRig::Mouse(kMouseLeftDown, mpWindow.Get());
  TViewRig::Mouse(kMouseLeftUp, mpWindow.Get());
  EXPECT_EQ(TCountingMouseHandler::sEvents, 2);
  EXPECT_NE(dynamic_cast<TCountingMouseHandler*>(mpWindow->MouseEventHandler()), nullptr);
  // With the makers cleared, a new main frame brings a handler of the toolkit's own class.
  mRig.FrameIn(*mpWindow);
  EXPECT_EQ(dynamic_cast<TCountingMouseHandler*>(mpWindow->MouseEventHandler()), nullptr);
}

}  // namespace

}  // namespace velmora
