/*
 * Drives the window's mouse handler with mouse events, physical button states and a hand-moved
 * clock, and checks what the views log, who holds the capture and which cursor shows.
 * PhysicalButtons sets what the platform reports as down, while Mouse sends the event; a test sets
 * the first before the second, or leaves the event out to imitate a release that the window
 * missed. Frame advances the clock and lets a held button repeat. Most checks read TakeViewLog,
 * which empties the log, so a call whose result is ignored clears away the lines of the setup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/views/FocusRootView.h"
#include "gui/widgets/HandlersTestSupport.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using HandlersTest::HandlersFixture;
using HandlersTest::TestNow;
using HandlersTest::TSwallowingRoot;
using HandlersTest::TValueDocument;
using ViewsTest::TLog;
using ViewsTest::TProbe;
using ViewsTest::TProbeView;

class MouseEventHandlerTest : public HandlersFixture {
 protected:
  // A view under (5, 6) that takes the capture on a press.
  TPtr<TProbeView> Holder() {
    // Handling the press and wanting the capture are both switched on, so that a left press at (5,
    // 6) leaves this view holding the capture.
    TPtr<TProbeView> view = Add("v", TRect{0, 0, 100, 50});
    view->mSetup.mWantsCapture = true;
    view->mSetup.mHandles = true;
    return view;
  }
  // The log without the main frame's own lines and the views' adding.
  TLog TakeViewLog() {
    TLog log;
    for (const std::string& line : TakeLog()) {
      // The suffix " added" is 6 characters long, so "v added" is dropped while "v move 5,6"
      // stays. The filtered lines are lost too, since TakeLog has already emptied the log.
      const bool added = line.size() > 6 && line.compare(line.size() - 6, 6, " added") == 0;
      if (line.rfind("frame ", 0) != 0 && !added) log.push_back(line);
    }
    return log;
  }
};

TEST_F(MouseEventHandlerTest, AMoveToThePreviousPointIsDropped) {
  const TPtr<TProbeView> view = Add("v", TRect{0, 0, 100, 50});
  view->SetCursor(12);
  Mouse(kMouseMove, {5, 6});
  EXPECT_EQ(TakeViewLog(), TLog{"v move 5,6"});
  EXPECT_EQ(ShownCursorId(), 12);
  // Sets a cursor that differs from the view's 12, so that an update by the dropped move would
  // show.
  ShowCursorId(0);
  TestNow() += 100;
  Mouse(kMouseMove, {5, 6});
  EXPECT_TRUE(TakeViewLog().empty());
  EXPECT_EQ(ShownCursorId(), 0);  // no cursor update either
  // The dropped move does not restart the time since the last event; the move to a new point below
  // sets it back to 0.
  EXPECT_EQ(MouseHandler().MsSinceLastEvent(), 100u);
  Mouse(kMouseMove, {6, 6});
  EXPECT_EQ(TakeViewLog(), TLog{"v move 6,6"});
  EXPECT_EQ(MouseHandler().MsSinceLastEvent(), 0u);
}

TEST_F(MouseEventHandlerTest, AHeldButtonRepeatsItsClickAfter600MsAtItsRateWhileTheCaptureStays) {
  struct TCase {
    const char* mWhat;
    TMouseAction mPress;
    TMouseAction mRelease;
    int mPhysical;
    std::string mRepeatLine;
    std::vector<uint64_t> mRepeatsAt;
  };
  // A repeat arrives as a button-up with flags: 48 is 32 for the held left button plus 16 for the
  // repeat, 80 is 64 for the right one plus 16. At 60 ms the right button fits 600 and 660 into
  // the 700 ms; its next would be at 720.
  const TCase cases[] = {
      {"left every 20 ms",
       kMouseLeftDown,
       kMouseLeftUp,
       1 << kMouseButtonLeft,
       "v up 5,6 flags 48",
       {600, 620, 640, 660, 680, 700}},
      {"right every 60 ms",
       kMouseRightDown,
       kMouseRightUp,
       1 << kMouseButtonRight,
       "v up 5,6 flags 80",
       {600, 660}},
      {"middle never", kMouseMiddleDown, kMouseMiddleUp, 1 << kMouseButtonMiddle, "", {}},
  };
  const TPtr<TProbeView> view = Holder();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    const uint64_t start = TestNow();
    PhysicalButtons(c.mPhysical);
    Mouse(c.mPress, {5, 6});
    ASSERT_TRUE(HoldsMouseCapture(view.Get()));
    TakeViewLog();
    std::vector<uint64_t> repeats;
    while (TestNow() - start < 700) {
      Frame(10);
      const TLog log = TakeViewLog();
      for (const std::string& line : log) {
        EXPECT_EQ(line, c.mRepeatLine);
        repeats.push_back(TestNow() - start);
      }
    }
    EXPECT_EQ(repeats, c.mRepeatsAt);
    // The repeats look like releases to the view, yet they must leave the capture in place.
    EXPECT_TRUE(HoldsMouseCapture(view.Get()));
    // The real release carries no repeat flag and ends the capture.
    PhysicalButtons(0);
    Mouse(c.mRelease, {5, 6});
    EXPECT_EQ(TakeViewLog(), (TLog{"v up 5,6", "v capture ended 5,6"}));
    EXPECT_FALSE(HasMouseCapture());
    EXPECT_FALSE(MouseHandler().IsAnyButtonDown());
  }
}

// On the press 37 is 32 for the left button plus 5 for Control and Shift together. Alt alone gives
// 2.
TEST_F(MouseEventHandlerTest, FlagsComeFromThePolledKeysAndTheButtonsHeld) {
  const TPtr<TProbeView> view = Holder();
  mKeyboard.mModifiers = kKeyModifierControl | kKeyModifierShift;
  PhysicalButtons(1 << kMouseButtonLeft);
  Mouse(kMouseLeftDown, {5, 6});
  PhysicalButtons(0);
  Mouse(kMouseLeftUp, {5, 6});
  // The release finds the button up already: Control and Shift alone.
  EXPECT_EQ(TakeViewLog(),
            (TLog{"v down 5,6 flags 37", "v up 5,6 flags 5", "v capture ended 5,6"}));
  mKeyboard.mModifiers = kKeyModifierAlt;
  EXPECT_EQ(MouseHandler().MouseFlags(kMouseMove), 0x02);
}

TEST_F(MouseEventHandlerTest, AReleaseTheWindowNeverSawIsRepaired) {
  const TPtr<TProbeView> view = Holder();
  // The auto-repeat finds the button up: marked up; the next move ends the
  // stale capture.
  PhysicalButtons(1 << kMouseButtonLeft);
  Mouse(kMouseLeftDown, {5, 6});
  PhysicalButtons(1 << kMouseButtonRight);
  // A single jump of 600 ms makes the repeat due, and it is then that the handler compares its
  // buttons with the physical ones.
  Frame(600);
  EXPECT_EQ(MouseHandler().MouseFlags(kMouseMove), 0x40);  // the right one is held now
  PhysicalButtons(0);
  Frame(600);
  EXPECT_FALSE(MouseHandler().IsAnyButtonDown());
  // Marking the button up does not end the capture; that waits for the next mouse event.
  EXPECT_TRUE(HoldsMouseCapture(view.Get()));
  TakeViewLog();
  Mouse(kMouseMove, {7, 6});
  EXPECT_FALSE(HasMouseCapture());
  // The order matters: the stale capture ends first, then the same move is delivered as an
  // ordinary one.
  EXPECT_EQ(TakeViewLog(), (TLog{"v capture ended 7,6", "v move 7,6"}));

  // A release outside the window (a popup's) ends the capture and the drag.
  PhysicalButtons(1 << kMouseButtonLeft);
  Mouse(kMouseLeftDown, {5, 6});
  SetDragContent(new TDragContent(view.Get()));
  const TPtr<TWindow> other = mRig.Window(kMainWindowKind);
  // The event belongs to the other window and comes in by the outside path, with the left button
  // still physically down. The handler must take the event's word for the release.
  mpWindow->OnMouseEventOutside(TMouseEvent(kMouseLeftUp, TPoint{9, 9}, false, other.Get()));
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_FALSE(IsDragging());
  EXPECT_FALSE(MouseHandler().IsAnyButtonDown());
}

TEST_F(MouseEventHandlerTest, TheClickThatActivatesTheWindowSkipsARootThatSwallowsIt) {
  const TPtr<TSwallowingRoot> root = Add<TSwallowingRoot>("root", TRect{0, 0, 100, 50});
  root->mSetup.mHandles = true;
  for (const bool swallows : {true, false}) {
    SCOPED_TRACE(swallows ? "swallowed" : "delivered");
    root->mSwallows = swallows;
    PhysicalButtons(1 << kMouseButtonLeft);
    // The button is down before the focus arrives, as with a click that activates a window. If the
    // root swallows it, the main frame takes the capture, so the press and release below bypass
    // the root.
    mpWindow->OnFocusGained();
    EXPECT_EQ(HoldsMouseCapture(mpFrame.Get()), swallows);
    TakeViewLog();
    Mouse(kMouseLeftDown, {5, 6});
    PhysicalButtons(0);
    Mouse(kMouseLeftUp, {5, 6});
    bool rootGotAny = false;
    for (const std::string& line : TakeViewLog()) rootGotAny |= line.rfind("root ", 0) == 0;
    EXPECT_EQ(rootGotAny, !swallows);
    EXPECT_FALSE(HasMouseCapture());
    // Gives the focus up again so that the next pass starts with a fresh activation.
    mpWindow->OnFocusLost(nullptr);
  }
}

TEST_F(MouseEventHandlerTest, TheCursorIsTheViewsOwnButNeverReplacesBusyEmptyOrDragCursors) {
  const TPtr<TProbeView> view = Add("v", TRect{0, 0, 100, 50});
  view->SetCursor(12);
  struct TCase {
    int32_t mShown;
    TPoint mAt;
    int32_t mExpected;
  };
  // Each row is the cursor shown before, the point moved to and the cursor expected after. Only 0
  // and 12 give way: to 12 over the view, to 0 at (150, 80) outside it. Every point is new,
  // because a move to the previous point is dropped without a cursor update.
  const TCase cases[] = {
      {0, {5, 6}, 12}, {12, {150, 80}, 0}, {8, {6, 6}, 8},   {9, {7, 6}, 9},
      {3, {8, 6}, 3},  {7, {9, 6}, 7},     {0, {10, 6}, 12},
  };
  for (const TCase& c : cases) {
    ShowCursorId(c.mShown);
    Mouse(kMouseMove, c.mAt);
    EXPECT_EQ(ShownCursorId(), c.mExpected) << "shown " << c.mShown;
  }
  // A hidden window shows the plain arrow.
  Platform().mShown = false;
  ShowCursorId(12);
  // Calls the handler directly with a new point over the view, whose own cursor is 12; the hidden
  // window alone makes the result 0.
  MouseHandler().HandleMouseEvent(TMouseEvent(kMouseMove, TPoint{11, 6}, false, mpWindow.Get()));
  EXPECT_EQ(ShownCursorId(), 0);
  Platform().mShown = true;
}

// Writes the document's value at every drag step.
class TValueWriter : public TProbeView {
 public:
  TValueWriter(TLog& log, std::string name) : TProbeView(log, std::move(name)) {
    mSetup.mWantsCapture = true;
  }
  bool OnMouseDrag(int32_t x, int32_t, int32_t) override {
    mpDocument->mValue = x;
    return true;
  }
  // The repeats of a held button arrive here as well as the real release. The added 1000 tells
  // these writes from those of a drag step: 1060 against 60.
  bool OnMouseUp(int32_t x, int32_t, int32_t) override {
    mpDocument->mValue = x + 1000;
    return true;
  }
  // Not owned, and dereferenced without a check, so it must be set before the first drag or
  // release reaches the view.
  TValueDocument* mpDocument = nullptr;
};

TEST_F(MouseEventHandlerTest, ADragThatWritesManyTimesIsOneUndoStep) {
  const TPtr<TValueDocument> document(new TValueDocument());
  document->mValue = 7;
  // Without this the write of 7 could stand as an undo step of its own and the last check would
  // fail.
  document->ClearUndoHistory();
  mpWindow->SetDocumentRoot(document.Get());
  const TPtr<TValueWriter> writer = Add<TValueWriter>("writer", TRect{0, 0, 200, 100});
  writer->mpDocument = document.Get();
  PhysicalButtons(1 << kMouseButtonLeft);
  Mouse(kMouseLeftDown, {5, 6});
  // Six moves write 10 to 60. From the second frame on the 600 ms delay has passed, so repeats
  // write x + 1000 in between.
  for (int x = 10; x <= 60; x += 10) {
    Mouse(kMouseMove, {x, 6});
    Frame(300);  // the repeats of the held button join the same step
  }
  PhysicalButtons(0);
  Mouse(kMouseLeftUp, {60, 6});
  EXPECT_EQ(document->mValue.Value(), 1060);
  ASSERT_TRUE(document->CanUndo());
  document->Undo();
  // One undo goes back past the drag steps, the repeats and the release to the value before the
  // press.
  EXPECT_EQ(document->mValue.Value(), 7);
  EXPECT_FALSE(document->CanUndo());
  // The document is local to the test while the window lives on in the fixture, so the window lets
  // go of it first.
  mpWindow->SetDocumentRoot(nullptr);
}

TEST_F(MouseEventHandlerTest, AnIdleFrameAllocatesNothing) {
  Add("v", TRect{0, 0, 100, 50});
  Mouse(kMouseMove, {5, 6});
  // Two frames run before counting, so that first-time allocations are not charged to the idle
  // frames.
  Frame();
  Frame();
  // One event is made in advance and handed straight to the handlers, because Frame creates a new
  // event on each call and would itself be counted.
  const TPtr<TApplicationEvent> frame(new TBeginOfNewFrameEvent());
  TMouseEventHandler& mouse = MouseHandler();
  TKeyboardEventHandler& keys = KeyHandler();
  const uint64_t before = AllocationCounter::ThreadCount();
  for (int i = 0; i < 10; ++i) {
    TestNow() += 16;
    mouse.HandleApplicationEvent(*frame);
    keys.HandleApplicationEvent(*frame);
  }
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);
}

TEST_F(MouseEventHandlerTest, FocusLossEndsTheDragAndTheCapture) {
  const TPtr<TProbeView> view = Holder();
  PhysicalButtons(1 << kMouseButtonLeft);
  Mouse(kMouseLeftDown, {5, 6});
  SetDragContent(new TDragContent(view.Get()));
  mpWindow->OnFocusLost(nullptr);
  EXPECT_FALSE(IsDragging());
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_FALSE(MouseHandler().IsAnyButtonDown());
  // The position goes back to (-1, -1), so after the loss no earlier point is remembered.
  EXPECT_EQ(MouseHandler().MousePosition(), (TPoint{-1, -1}));
}

TEST_F(MouseEventHandlerTest, HandlersWhoseMainFrameDiedDoNothing) {
  // These references keep the handlers alive after their window has dropped its main frame.
  const TPtr<TBasicMouseEventHandler> mouse(mpWindow->MouseEventHandler());
  const TPtr<TBasicKeyboardEventHandler> keys(mpWindow->KeyboardEventHandler());
  mpWindow->SetMainFrameView(nullptr);
  // Releases the fixture's own reference as well; the handlers are then called with no main frame
  // behind them.
  mpFrame.Reset();
  PhysicalButtons(1 << kMouseButtonLeft);
  const TPtr<TMouseEvent> press(
      new TMouseEvent(kMouseLeftDown, TPoint{5, 6}, false, mpWindow.Get()));
  mouse->HandleMouseEvent(*press);
  mouse->HandleMouseEventOutside(*press);
  mouse->OnWindowFocusGained();
  keys->OnKeyboardEvent(TKeyboardEvent(TKeyboardKey(kKeyCodeA, 0), 0, false, mpWindow.Get()));
  // 700 ms exceeds both the 250 ms key delay and the 600 ms button delay, so a repeat armed by the
  // calls above would fire here.
  Frame(700);
  Frame(700);
  mouse->OnWindowFocusLost();
  keys->OnWindowFocusLost();
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_TRUE(TakeViewLog().empty());
}

// What the tooltip layer is asked: "event" or "frame" updates and closes.
std::vector<std::string>& ToolTipCalls() {
  // Static, because the hooks capture nothing and reach the list through this function. It
  // outlives a test, so the test clears it first.
  static std::vector<std::string> calls;
  return calls;
}

TEST_F(MouseEventHandlerTest, TheTooltipLayerIsAskedPerEventAndFrameAndClosedByFocusLoss) {
  ToolTipCalls().clear();
  TMouseEventHandler::TToolTipHooks hooks;
  hooks.mpUpdate = [](TMouseEventHandler&, bool eventDriven) {
    ToolTipCalls().push_back(eventDriven ? "event" : "frame");
  };
  hooks.mpClose = [] { ToolTipCalls().push_back("close"); };
  TMouseEventHandler::SetToolTipHooks(hooks);
  Mouse(kMouseMove, {5, 6});
  Mouse(kMouseMove, {5, 6});  // dropped: no update
  Frame();
  mpWindow->OnFocusLost(nullptr);
  // The hooks are set for the whole class, not for one handler, so they are removed before other
  // tests run.
  TMouseEventHandler::SetToolTipHooks(TMouseEventHandler::TToolTipHooks{});
  EXPECT_EQ(ToolTipCalls(), (std::vector<std::string>{"event", "frame", "close"}));
}

TEST_F(MouseEventHandlerTest, ASynthesisedEventThatCannotBeMadeIsNotSent) {
  const TPtr<TProbeView> view = Holder();
  PhysicalButtons(1 << kMouseButtonLeft);
  Mouse(kMouseLeftDown, {5, 6});
  TakeViewLog();
  // The maker throws before there is an event. The exception must not get out of the call, and the
  // view must see nothing.
  SendSynthesisedEvent([]() -> TApplicationEvent* { throw TOutOfMemoryException(); });
  SendSynthesisedEvent([&] {
    return new TMouseEvent(kMouseLeftUp, TPoint{5, 6}, true, mpWindow.Get());
  });
  // The single line is the second event's: 32 for the held left button plus 16 for the repeat.
  EXPECT_EQ(TakeViewLog(), TLog{"v up 5,6 flags 48"});
}

}  // namespace

}  // namespace velmora
