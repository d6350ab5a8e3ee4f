/*
 * Sends mouse, focus and key events into a small tree of probe views and checks who receives them,
 * in which order and with what answer. The probes write their calls to one log owned by the rig,
 * and TakeViewLog empties it, so a check sees just what happened since the log was last taken.
 * Mouse capture and drag content are reached through free functions and not through the fixture's
 * views, so tests and table rows have to end them before the next one starts. The focus tests
 * extend the mouse fixture with three focus roots and follow the focus as it is grabbed, given
 * back, cycled with the tab order or used to pick a key's target.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/keybindings/KeyboardBindings.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/DragContent.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ViewTestSupport.h"

namespace velmora {

namespace {

using ViewsTest::TLog;
using ViewsTest::TProbeRoot;
using ViewsTest::TProbeView;
using ViewsTest::TScopedSkin;
using ViewsTest::TTestMainFrame;
using ViewsTest::TViewsRig;

// Time moves only when a test adds to it. It is not set back between tests, which does no harm
// because the gestures depend on the time since the press and not on the absolute value.
uint64_t gInputClock = 5000;
uint64_t InputClock() { return gInputClock; }

// A frame of 100 x 100 with a panel (10, 10, 40, 40) holding a child
// (20, 20, 10, 10), all probes, in a view window of the rig.
class ViewInputTest : public testing::Test {
 protected:
  // Builds window, frame, panel and child in that order. Rectangles are relative to the parent, so
  // the child's (10, 10) inside a panel at (10, 10) lands at (20, 20) in the frame. The notes
  // written while the tree is built are dropped at the end, so that tests start with an empty log.
  ViewInputTest() {
    TGuiEventTarget::SetClock(&InputClock);
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{100, 100});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpPanel = mRig.Add(mpFrame.Get(), "panel", TRect{10, 10, 40, 40});
    mpChild = mRig.Add(mpPanel.Get(), "child", TRect{10, 10, 10, 10});
    mRig.TakeViewLog();
  }
  // Runs before the members are destroyed, so a probe that still holds the capture is alive to
  // write its note. The clock is taken out last, since it points to this test's function.
  ~ViewInputTest() override {
    CancelDrag();
    ReleaseMouseCapture(0, 0, 0);
    TGuiEventTarget::SetClock(nullptr);
  }

  // Enters at the frame and skips the window, so x and y are frame coordinates and the result is
  // the frame's own answer.
  bool Mouse(int32_t x, int32_t y, TMouseAction kind, int32_t flags = 0) {
    return mpFrame->HandleMouseEvent(x, y, kind, flags);
  }

  // Declared first and therefore destroyed last: the probes keep a reference to the log inside the
  // rig.
  TViewsRig mRig;
  TPtr<TViewWindow> mpWindow;
  TPtr<TTestMainFrame> mpFrame;
  TPtr<TProbeView> mpPanel;
  TPtr<TProbeView> mpChild;
};

TEST_F(ViewInputTest, RoutingCaptureAndDragFollowTheirEdgeCases) {
  // One event with the answer and the complete log it must give; an extra note fails the step just
  // as a missing one does.
  struct TStep {
    int32_t mX, mY;
    TMouseAction mKind;
    int32_t mFlags;
    bool mHandled;
    TLog mLog;
  };
  struct TCase {
    const char* mWhat;
    bool mChildWantsCapture;
    bool mChildHandles;
    bool mDragging;
    std::vector<TStep> mSteps;
  };
  // The coordinates choose the receivers: (25, 25) is inside the child, (15, 15) only inside the
  // panel, and (90, 90) in the frame alone. Views along the path are asked from the outside in
  // until one handles the event. Under a capture the child gets everything directly, even at (90,
  // 90). The flag 0x10 appears in the log as 16, and a release carrying it does not end the
  // capture; the next one without it does.
  const TCase cases[] = {
      {"a press captures even when OnMouseDown answers false",
       true,
       false,
       false,
       {{25,
         25,
         kMouseLeftDown,
         0,
         true,
         {"frame down 25,25", "panel down 25,25", "child down 25,25"}},
        {90, 90, kMouseMove, 0, true, {"child drag 90,90"}},              // anywhere in the window
        {90, 90, kMouseLeftUp, 0x10, true, {"child up 90,90 flags 16"}},  // repeated: kept
        {95, 95, kMouseLeftUp, 0, true, {"child up 95,95", "child capture ended 95,95"}},
        {90, 90, kMouseMove, 0, false, {"frame move 90,90"}}}},
      {"without capture the topmost view under the point after its parents",
       false,
       true,
       false,
       {{25,
         25,
         kMouseLeftDown,
         0,
         true,
         {"frame down 25,25", "panel down 25,25", "child down 25,25"}},
        {15, 15, kMouseLeftDown, 0, false, {"frame down 15,15", "panel down 15,15"}}}},
      {"a right double click falls back to OnMouseDown",
       false,
       true,
       false,
       {{25,
         25,
         kMouseRightDoubleClick,
         0,
         true,
         {"frame down 25,25", "panel down 25,25", "child down 25,25"}}}},
      {"during a drag releases are consumed and wheels reach the view under the mouse",
       true,
       true,
       true,
       {{25, 25, kMouseLeftUp, 0, true, {}},
        {25,
         25,
         kMouseWheelAway,
         0,
         true,
         {"frame wheel 25,25", "panel wheel 25,25", "child wheel 25,25"}}}},
  };
  for (const TCase& c : cases) {
    // Only the child is configured. Frame and panel keep answering false, which is what lets an
    // event travel on to it.
    mpChild->mSetup.mWantsCapture = c.mChildWantsCapture;
    mpChild->mSetup.mHandles = c.mChildHandles;
    if (c.mDragging) SetDragContent(new TDragContent(mpChild.Get()));
    for (const TStep& step : c.mSteps) {
      EXPECT_EQ(Mouse(step.mX, step.mY, step.mKind, step.mFlags), step.mHandled) << c.mWhat;
      EXPECT_EQ(mRig.TakeViewLog(), step.mLog) << c.mWhat << " kind " << step.mKind;
    }
    // Ends whatever the row left running, so the next row starts without capture or drag. The log
    // is emptied afterwards because ending a capture writes a note of its own.
    CancelDrag();
    ReleaseMouseCapture(0, 0, 0);
    mRig.TakeViewLog();
  }
}

// With order 0 the panel is asked after its children. At (25, 25) the child handles the press, so
// the panel logs nothing; at (15, 15) no child is hit and the panel gets its turn. The frame keeps
// its own order and still comes first.
TEST_F(ViewInputTest, EventOrderZeroOffersTheClickToTheChildrenFirst) {
  mpChild->mSetup.mHandles = true;
  mpPanel->SetEventOrder(0);
  EXPECT_TRUE(Mouse(25, 25, kMouseLeftDown));
  EXPECT_EQ(mRig.TakeViewLog(), (TLog{"frame down 25,25", "child down 25,25"}));
  EXPECT_FALSE(Mouse(15, 15, kMouseLeftDown));
  EXPECT_EQ(mRig.TakeViewLog(), (TLog{"frame down 15,15", "panel down 15,15"}));
}

// The rows pin down both limits. The drag threshold is passed at 5 pixels along either axis, or
// after more than 250 ms without moving. Held still means at most 4 pixels away after more than
// 180 ms. Each axis counts by itself: (4, 4) stays below the threshold although its sum is 8.
TEST_F(ViewInputTest, GestureTestsCountPixelsAndMillisecondsFromTheCapture) {
  mpChild->mSetup.mWantsCapture = true;
  struct TCase {
    int32_t mDx, mDy;
    uint64_t mHeldMs;
    bool mThresholdPassed;
    bool mHeldStill;
  };
  const TCase cases[] = {
      {4, 4, 250, false, true}, {5, 0, 100, true, false},   {0, 5, 100, true, false},
      {0, 0, 251, true, true},  {4, 0, 181, false, true},   {4, 0, 180, false, false},
      {5, 0, 181, true, false}, {-4, -4, 10, false, false},
  };
  for (const TCase& c : cases) {
    Mouse(25, 25, kMouseLeftDown);
    // Without the capture DragThresholdPassed answers false anyway, and the rows that expect false
    // would prove nothing.
    ASSERT_TRUE(HoldsMouseCapture(mpChild.Get()));
    gInputClock += c.mHeldMs;
    EXPECT_EQ(mpChild->DragThresholdPassed(25 + c.mDx, 25 + c.mDy), c.mThresholdPassed)
        << c.mDx << "," << c.mDy << " after " << c.mHeldMs;
    EXPECT_EQ(mpChild->IsHeldStill(25 + c.mDx, 25 + c.mDy), c.mHeldStill)
        << c.mDx << "," << c.mDy << " after " << c.mHeldMs;
    // Gives up the capture, so the next row's press starts a new one with its own start point and
    // time.
    Mouse(25, 25, kMouseLeftUp);
  }
  EXPECT_FALSE(mpChild->DragThresholdPassed(90, 90));  // no capture
  // Pressed again so that the capture is held; the false answer below can then come only from the
  // running drag.
  Mouse(25, 25, kMouseLeftDown);
  SetDragContent(new TDragContent(mpChild.Get()));
  EXPECT_FALSE(mpChild->DragThresholdPassed(90, 90));  // a drag runs already
}

// With both accepting, the search stops at the outer view, so a container can take drops aimed at
// its children. At (80, 80) only the frame is hit, and it accepts nothing.
TEST_F(ViewInputTest, TheParentWinsTheDropTarget) {
  const TPtr<TDragContent> content(new TDragContent(nullptr));
  mpChild->mSetup.mAcceptsDrop = true;
  EXPECT_EQ(mpFrame->FindDropTargetAt(25, 25, content.Get(), 0), mpChild.Get());
  mpPanel->mSetup.mAcceptsDrop = true;
  EXPECT_EQ(mpFrame->FindDropTargetAt(25, 25, content.Get(), 0), mpPanel.Get());
  EXPECT_EQ(mpFrame->FindDropTargetAt(80, 80, content.Get(), 0), nullptr);
}

// Covers two ways to lose the holder. Taking it out of the tree ends the capture with a call at
// 0,0 ahead of the removal notes and resets the cursor. Destroying it just empties the capture,
// with no note.
TEST_F(ViewInputTest, LosingTheCaptureHolderResetsTheCursorOrEmptiesTheCaptureSilently) {
  mpChild->mSetup.mWantsCapture = true;
  mpChild->SetCursor(12);
  Mouse(25, 25, kMouseLeftDown);
  ShowCursorId(12);
  mRig.TakeViewLog();
  mpPanel->RemoveChild(mpChild.Get());
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_EQ(ShownCursorId(), 0);
  EXPECT_EQ(mRig.TakeViewLog(),
            (TLog{"child capture ended 0,0", "child removed", "panel child removed child"}));

  // Has no parent, so this pointer is what keeps the view alive and the Reset below destroys it.
  TPtr<TProbeView> lone = mRig.Add(nullptr, "lone", TRect{0, 0, 5, 5});
  SetMouseCapture(lone.Get(), 1, 1, 0);
  lone.Reset();  // dies holding the capture
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_EQ(mRig.TakeViewLog(), TLog{});
  // Events after it reach nobody freed.
  EXPECT_FALSE(Mouse(90, 90, kMouseLeftUp));
}

// ---- focus

class ViewFocusTest : public ViewInputTest {
 protected:
  // Adds three focus roots that do not overlap: the list at 60..89 by 10..39, the field at 60..89
  // by 60..89, and the inner one at 10..19 both ways, in the panel's corner and clear of the child
  // at 20.
  ViewFocusTest() {
    mpList = mRig.Add<TProbeRoot>(mpFrame.Get(), "list", TRect{60, 10, 30, 30});
    mpField = mRig.Add<TProbeRoot>(mpFrame.Get(), "field", TRect{60, 60, 30, 30});
    mpInner = mRig.Add<TProbeRoot>(mpPanel.Get(), "inner", TRect{0, 0, 10, 10});
    mRig.TakeViewLog();
  }
  TFocusRootView* Focused() const { return mpFrame->FocusedView(); }

  TPtr<TProbeRoot> mpList;
  TPtr<TProbeRoot> mpField;
  TPtr<TProbeRoot> mpInner;
};

// Only a plain press moves the focus, whichever button is used. The second click of a double
// click, a release and a move leave it alone, as does any press on a root set to
// kFocusNeverOnClick.
TEST_F(ViewFocusTest, ClicksMoveTheFocusByKindAndMode) {
  struct TCase {
    const char* mWhat;
    TMouseAction mKind;
    TFocusRootView::TFocusOnClick mMode;
    bool mFocuses;
  };
  const TCase cases[] = {
      {"left press", kMouseLeftDown, TFocusRootView::kFocusOnPress, true},
      {"right press", kMouseRightDown, TFocusRootView::kFocusOnPress, true},
      {"middle press", kMouseMiddleDown, TFocusRootView::kFocusOnPress, true},
      {"double click", kMouseLeftDoubleClick, TFocusRootView::kFocusOnPress, false},
      {"release", kMouseLeftUp, TFocusRootView::kFocusOnPress, false},
      {"move", kMouseMove, TFocusRootView::kFocusOnPress, false},
      {"mode 2 press", kMouseLeftDown, TFocusRootView::kFocusNeverOnClick, false},
  };
  for (const TCase& c : cases) {
    // Each row starts with the field focused, so a click that moves nothing shows as the field
    // still having the focus.
    GrabKeyboardFocus(mpField.Get());
    mpList->SetFocusOnClick(c.mMode);
    Mouse(70, 20, c.mKind);
    EXPECT_EQ(Focused(), c.mFocuses ? mpList.Get() : mpField.Get()) << c.mWhat;
    EXPECT_EQ(mpList->HasFocusFlag(), c.mFocuses) << c.mWhat;
    // A press may have left a capture behind, which would draw the next row's event away from the
    // view under the point.
    ReleaseMouseCapture(0, 0, 0);
  }
  GrabKeyboardFocus(mpList.Get());  // mode 2 still takes it by program
  EXPECT_EQ(Focused(), mpList.Get());
  // The last row did not move the focus, so the field still had it when the list grabbed it and is
  // now the previous root.
  EXPECT_EQ(mpFrame->PreviousFocusRoot(), mpField.Get());
  Mouse(15, 15, kMouseLeftDown);  // the deepest root under a press: inner, not its plain parent
  EXPECT_EQ(Focused(), mpInner.Get());
  EXPECT_TRUE(mpInner->HasFocusFlag());
  EXPECT_FALSE(mpList->HasFocusFlag());
}

// Focus given up goes back to the root that had it before. That is why each part focuses the list
// first and then the root that is going to lose it.
TEST_F(ViewFocusTest, AnOutsidePressGivesALosingRootsFocusBackAndHidingReleasesIt) {
  GrabKeyboardFocus(mpList.Get());
  mpField->SetLosesFocusOnOutsideClick(true);
  // Rules out the press itself as the reason why the field is focused after the click inside it.
  mpField->SetFocusOnClick(TFocusRootView::kFocusNeverOnClick);
  GrabKeyboardFocus(mpField.Get());
  Mouse(70, 70, kMouseLeftDown);  // inside the field: stays
  EXPECT_EQ(Focused(), mpField.Get());
  Mouse(5, 95, kMouseLeftDown);  // an empty area of the frame
  EXPECT_EQ(Focused(), mpList.Get());

  // The list had the focus until now and so becomes the root to return to once the panel is
  // hidden.
  GrabKeyboardFocus(mpInner.Get());
  mpPanel->SetVisible(false);  // hiding the focused root's parent
  EXPECT_EQ(Focused(), mpList.Get());
  mpField->SetVisible(false);  // hiding an unfocused root changes nothing
  EXPECT_EQ(Focused(), mpList.Get());
}

// A subtree taken out of the frame while its owner keeps it takes no keys
// with it and comes back unfocused.
TEST_F(ViewFocusTest, RemovingTheFocusedRootsSubtreeGivesTheFocusBack) {
  GrabKeyboardFocus(mpList.Get());
  GrabKeyboardFocus(mpInner.Get());
  // A reference of the test's own keeps the panel and its inner root alive while they are out of
  // the frame, so they can be added again.
  const TPtr<TView> panel(mpPanel.Get());
  mpFrame->RemoveChild(panel.Get());
  EXPECT_EQ(Focused(), mpList.Get());
  EXPECT_FALSE(mpInner->HasFocusFlag());
  GrabKeyboardFocus(mpField.Get());
  EXPECT_EQ(Focused(), mpField.Get());
  EXPECT_FALSE(mpInner->HasFocusFlag());
  // The previous root inside a removed subtree is forgotten too.
  mpFrame->AddChild(panel);
  // Focusing inner and then the field makes inner the previous root. With its panel removed,
  // releasing the field must not hand the focus to a root outside the tree.
  GrabKeyboardFocus(mpInner.Get());
  GrabKeyboardFocus(mpField.Get());
  mpFrame->RemoveChild(panel.Get());
  ReleaseKeyboardFocus(mpField.Get());
  EXPECT_NE(Focused(), mpInner.Get());
  EXPECT_FALSE(mpInner->HasFocusFlag());
}

// The popup has this window as its parent, so losing the focus to it leaves the view's focus
// untouched. An unrelated window takes it away, flag included, and the view gets it back when the
// window regains the focus.
TEST_F(ViewFocusTest, WindowFocusKeepsTheViewForOwnPopupsAndRestoresItAfterOthers) {
  GrabKeyboardFocus(mpList.Get());
  TPtr<TViewWindow> popup(new TViewWindow(mpWindow.Get(), kPopupWindowKind));
  mpWindow->OnFocusLost(popup.Get());
  EXPECT_EQ(Focused(), mpList.Get());
  EXPECT_TRUE(mpList->HasFocusFlag());

  TPtr<TViewWindow> other = mRig.Window();
  mpWindow->OnFocusLost(other.Get());
  EXPECT_EQ(Focused(), nullptr);
  EXPECT_FALSE(mpList->HasFocusFlag());
  mpWindow->OnFocusGained();
  EXPECT_EQ(Focused(), mpList.Get());
  EXPECT_TRUE(mpList->HasFocusFlag());
  // Created here and not through the rig's Window helper, so the test closes it itself while the
  // parent window still exists.
  popup->Destroy();
}

// Each step continues from the focus the last one left. With nothing focused, next starts at the
// list; from the field it wraps to the list, and previous wraps from there back to the field.
TEST_F(ViewFocusTest, TabOrderWrapsBothWaysAndAnEmptyOneChangesNothing) {
  mpFrame->FocusNextFocusRoot();
  EXPECT_EQ(Focused(), nullptr);
  mpFrame->mTabOrder.Append(mpList.Get());
  mpFrame->mTabOrder.Append(mpInner.Get());
  mpFrame->mTabOrder.Append(mpField.Get());
  const struct {
    bool mNext;
    TFocusRootView* mFocused;
  } steps[] = {{true, mpList.Get()}, {true, mpInner.Get()},  {true, mpField.Get()},
               {true, mpList.Get()}, {false, mpField.Get()}, {false, mpInner.Get()}};
  for (const auto& step : steps) {
    if (step.mNext) {
      mpFrame->FocusNextFocusRoot();
    } else {
      mpFrame->FocusPreviousFocusRoot();
    }
    EXPECT_EQ(Focused(), step.mFocused);
  }
}

// Cycling passes over hidden roots, a root inside a hidden parent too; a
// focus on none of the shown ones (the frame's own) starts at either end;
// with none shown the focus stays.
TEST_F(ViewFocusTest, TabOrderSkipsHiddenRootsBothWays) {
  mpFrame->mTabOrder.Append(mpList.Get());
  mpFrame->mTabOrder.Append(mpInner.Get());
  mpFrame->mTabOrder.Append(mpField.Get());
  TFocusRootView* const list = mpList.Get();
  TFocusRootView* const inner = mpInner.Get();
  TFocusRootView* const field = mpField.Get();
  TFocusRootView* const frame = mpFrame.Get();
  // One cycling step: the views to hide, the root that starts with the focus, the direction, and
  // the root that must have it afterwards.
  struct TCase {
    const char* mHidden;  // "l" the list, "p" the inner root's panel, "f" the field
    TFocusRootView* mStart;
    bool mNext;
    TFocusRootView* mFocused;
  };
  // Example: with "l" hidden, next from the field wraps to the list, passes over it and lands on
  // inner. With "lf" only inner is shown, so both directions come back to it.
  const TCase cases[] = {
      {"", list, true, inner},     {"", field, true, list},     {"", list, false, field},
      {"", frame, true, list},     {"", frame, false, field},   {"p", list, true, field},
      {"p", field, false, list},   {"l", field, true, inner},   {"l", inner, false, field},
      {"lf", inner, true, inner},  {"lf", inner, false, inner}, {"pf", frame, true, list},
      {"pf", frame, false, list},  {"lp", frame, false, field}, {"lpf", frame, true, frame},
  };
  for (const TCase& c : cases) {
    const std::string hidden = c.mHidden;
    mpList->SetVisible(hidden.find('l') == std::string::npos);
    mpPanel->SetVisible(hidden.find('p') == std::string::npos);
    mpField->SetVisible(hidden.find('f') == std::string::npos);
    // Grabbed after the hiding, since hiding a focused root or its parent gives its focus away and
    // would spoil the start.
    GrabKeyboardFocus(c.mStart);
    ASSERT_EQ(Focused(), c.mStart) << hidden;
    c.mNext ? mpFrame->FocusNextFocusRoot() : mpFrame->FocusPreviousFocusRoot();
    EXPECT_EQ(Focused(), c.mFocused)
        << "hidden \"" << hidden << "\" " << (c.mNext ? "next" : "previous");
    // Everything is shown again, so the next row's hiding does not depend on this one.
    for (TView* view : {static_cast<TView*>(mpList.Get()), static_cast<TView*>(mpPanel.Get()),
                        static_cast<TView*>(mpField.Get())}) {
      view->SetVisible(true);
    }
  }
}

TEST_F(ViewFocusTest, TheFocusedRootShowsTheSkinsCornersAndRepaintsOnlyTheirRects) {
  // Creates the theme and the skin for this test and removes both at its end. It must exist before
  // the first drawing, because the focus corners and the selection colour come from it.
  const TScopedSkin skin;
  mpFrame->mSetup.mHasColor = true;  // a background that erases the corners
  mpFrame->mSetup.mColor = TColor(90, 90, 90);
  mpFrame->Invalidate();
  // Leaves nothing dirty, so the rectangles found after the grab come from the focus change alone.
  mRig.Draw(mpWindow.Get());
  ASSERT_TRUE(mpFrame->DirtyRects().IsEmpty());
  GrabKeyboardFocus(mpList.Get());
  const TList<TRect> corners = TSkin::Instance()->FocusFrameRects(mpList->AbsoluteRect());
  EXPECT_EQ(mpFrame->DirtyRects(), corners);
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  const TColor selection = TSkinColors::Instance()->MainColor(TSkinColors::kSelectionBack).Value();
  EXPECT_EQ(surface->Pixel(TPoint{60, 10}), selection);  // the list's top-left corner
  // The last pixel inside the rectangle: 60 + 30 - 1 = 89 and 10 + 30 - 1 = 39.
  EXPECT_EQ(surface->Pixel(TPoint{89, 39}), selection);  // its bottom-right one
  EXPECT_NE(surface->Pixel(TPoint{75, 25}), selection);  // not its middle

  GrabKeyboardFocus(mpFrame.Get());           // the main frame shows no frame
  EXPECT_EQ(mpFrame->DirtyRects(), corners);  // the list's corners are erased
  surface = mRig.Draw(mpWindow.Get());
  EXPECT_EQ(surface->Pixel(TPoint{60, 10}), TColor(90, 90, 90));
  // A corner drawn for the frame itself would start here, so the plain background shows that it
  // gets none.
  EXPECT_EQ(surface->Pixel(TPoint{0, 0}), TColor(90, 90, 90));
}

bool gBindingRan = false;
// A plain function that reports through a global, so its address can be registered as the command.
// Releases are ignored; only a press counts as a run.
void RunProbeBinding(bool released, bool) {
  if (!released) gBindingRan = true;
}

TEST_F(ViewFocusTest, AKeyBoundInTheFocusedViewsScopeNeverReachesTheView) {
  auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  TPtr<TKeyboardBindings> own;
  if (!bindings) {
    // The creator is set just long enough for the reset to build bindings with it, then cleared so
    // that it does not stay behind for other windows.
    SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
    mpWindow->ResetKeyBindings();
    SetWindowKeyBindingsCreator(nullptr);
    bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  }
  ASSERT_NE(bindings, nullptr);
  // The scope is the class of the list and the other probe roots, so the binding applies while one
  // of them has the focus.
  bindings->AddCategory(TString(u"Probe"), KeyBindingScopeOf<TProbeRoot>());
  bindings->AddBindingVA(TString(u"Probe"), TString(u"Test"), TString(u"Run"), &RunProbeBinding,
                         TKeyboardKey(11, kKeyModifierNone), false);
  // The list would accept any key it is given, so its absence from the first log means that the
  // key was not offered to it.
  mpList->mSetup.mHandles = true;
  GrabKeyboardFocus(mpList.Get());
  mRig.TakeViewLog();

  gBindingRan = false;
  mpWindow->OnKeyboardEvent(
      TKeyboardEvent(TKeyboardKey(11, kKeyModifierNone), 0, false, mpWindow.Get()));
  EXPECT_TRUE(gBindingRan);
  // The frame sees the key before the binding runs; the list does not see it at all. Key 12 has no
  // binding and goes on to the list.
  EXPECT_EQ(mRig.TakeViewLog(), (TLog{"frame key 11 down"}));
  mpWindow->OnKeyboardEvent(
      TKeyboardEvent(TKeyboardKey(12, kKeyModifierNone), 0, false, mpWindow.Get()));
  EXPECT_EQ(mRig.TakeViewLog(), (TLog{"frame key 12 down", "list key 12 down"}));  // once
}

// The class a key command looks for; probes of other classes around it.
class TKeyTargetProbe : public TProbeRoot {
 public:
  using TProbeRoot::TProbeRoot;
};

// Looks up a key command's target by class, first from the last press and then from the focus. The
// press at (57, 57) hits the cover and, beneath it, outer, but not inner, which begins at 60; both
// forms therefore give outer.
TEST_F(ViewFocusTest, KeyTargetsAreFocusedOrUnderTheLastPressOutermostOrInnermost) {
  // outer (50, 50, 50, 50) holds inner (60, 60, 20, 20); a later plain
  // sibling covers (55, 55, 10, 10) and holds no target
  const TPtr<TKeyTargetProbe> outer =
      mRig.Add<TKeyTargetProbe>(mpFrame.Get(), "outer", TRect{50, 50, 50, 50});
  const TPtr<TKeyTargetProbe> inner =
      mRig.Add<TKeyTargetProbe>(outer.Get(), "inner", TRect{10, 10, 20, 20});
  mRig.Add(mpFrame.Get(), "cover", TRect{55, 55, 10, 10});
  // Keeps the presses below from focusing either target, so the first answers rest on the press
  // position and not on the focus.
  outer->SetFocusOnClick(TFocusRootView::kFocusNeverOnClick);
  inner->SetFocusOnClick(TFocusRootView::kFocusNeverOnClick);
  const auto target = [&](TViewUnderPoint form) {
    return KeyCommandTarget(mpFrame.Get(), form, &IsViewOf<TKeyTargetProbe>);
  };
  struct TCase {
    const char* mWhat;
    TPoint mPress;
    TView* mOutermost;
    TView* mInnermost;
  };
  const TCase cases[] = {
      {"both nested", TPoint{70, 70}, outer.Get(), inner.Get()},
      {"under the cover, outer only", TPoint{57, 57}, outer.Get(), outer.Get()},
      {"outside both", TPoint{20, 20}, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    // Drops the list's focus from the previous row, so that the row begins with the press as its
    // only input.
    ReleaseKeyboardFocus(Focused());
    Mouse(c.mPress.mX, c.mPress.mY, kMouseLeftDown);
    Mouse(c.mPress.mX, c.mPress.mY, kMouseLeftUp);
    ReleaseMouseCapture(0, 0, 0);
    EXPECT_EQ(target(TViewUnderPoint::kOutermost), c.mOutermost) << c.mWhat;
    EXPECT_EQ(target(TViewUnderPoint::kInnermost), c.mInnermost) << c.mWhat;
    // a focused root of another class changes nothing
    GrabKeyboardFocus(mpList.Get());
    EXPECT_EQ(target(TViewUnderPoint::kInnermost), c.mInnermost) << c.mWhat;
  }
  // focused, a target answers wherever the press was; not while a menu
  // entry runs
  GrabKeyboardFocus(outer.Get());
  // The last press was at (20, 20), outside both targets, so this answer can only come from the
  // focus.
  EXPECT_EQ(target(TViewUnderPoint::kInnermost), outer.Get());
  // Starts as outer, so finding null afterwards proves both that the entry ran and that the lookup
  // gave nothing meanwhile.
  TView* duringMenu = outer.Get();
  const TPtr<TMenuEntry> entry(
      new TMenuEntry([&] { duringMenu = target(TViewUnderPoint::kInnermost); }));
  entry->Invoke();
  EXPECT_EQ(duringMenu, nullptr);
  EXPECT_EQ(KeyCommandTarget(nullptr, TViewUnderPoint::kOutermost, &IsViewOf<TKeyTargetProbe>),
            nullptr);
}

// With no active window the lookup falls back to the platform's main window and returns the frame
// installed there, or null when there is no main window either.
TEST_F(ViewFocusTest, KeyCommandsActInTheMainWindowsFrameWithoutAnActiveWindow) {
  EXPECT_EQ(KeyCommandFrame(), nullptr);
  mRig.mpPlatform->mpMainWindow = mpWindow.Get();
  EXPECT_EQ(KeyCommandFrame(), mpFrame.Get());
  // Cleared while the window still exists: the rig and its platform outlive the fixture's window
  // and would otherwise go on pointing to it.
  mRig.mpPlatform->mpMainWindow = nullptr;
}

}  // namespace

}  // namespace velmora
