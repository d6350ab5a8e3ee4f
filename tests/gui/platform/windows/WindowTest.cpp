/*
 * Checks the tree of windows: which window is in front, where keys, mouse and application events
 * go, how windows close, and when they paint and make surfaces. A test builds a tree with Make
 * from names, parents and kinds, then sends events or calls the windows directly. The windows
 * write what reaches them into one shared log, and TakeLog hands it over and empties it, so a
 * comparison covers what happened since the last one, in order. The native side is played by
 * platform objects whose flags the tests set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "foundation/application/TimerDispatcher.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/platform/surface/Surface.h"
#include "gui/support/ViewRig.h"

namespace velmora {
namespace {

using WindowTest::TTestWindow;
using WindowTest::TTestWindowImpl;
using WindowTest::TTestWindowPlatform;
using WindowTest::TWindowLog;

// Listens after the windows and writes what they let through.
class TLaterListener : public TApplicationEventListener {
 public:
  // Keeps a reference to the rig's log, so the log has to outlive the listener.
  explicit TLaterListener(TWindowLog& log) : mLog(log) {}
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    mLog.push_back("later " + std::to_string(event.Kind()));
    return true;
  }
  TWindowLog& mLog;
};

// The view rig, with a listener after the windows.
class WindowTreeTest : public testing::Test, public ViewTest::TViewRig {
 public:
  // Call it after making the windows that should hear events first, since listeners are served in
  // the order they joined. A window made later hears an event after this listener does.
  void ListenLater() { mpLater = std::make_unique<TLaterListener>(mLog); }

  // A member of the derived class, so it is destroyed before the rig and the log it refers to.
  std::unique_ptr<TLaterListener> mpLater;
};

TEST_F(WindowTreeTest, ModalAndPopupSearchesFollowTheFirstBranchThatHasOne) {
  // main: frame F (modal M1 (popup P2, modal M2)), modal M3, popup P1
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* frame = Make("F", main, kFrameWindowKind);
  TTestWindow* m1 = Make("M1", frame, kModalDialogKind);
  TTestWindow* p2 = Make("P2", m1, kPopupWindowKind);
  TTestWindow* m2 = Make("M2", m1, kModalDialogKind);
  TTestWindow* m3 = Make("M3", main, kModalDialogKind);
  TTestWindow* p1 = Make("P1", main, kPopupWindowKind);
  struct TCase {
    TWindow* mFrom;
    TWindow* mModal;
    TWindow* mPopup;
    // What the combined search finds. Where a branch holds both kinds, the modal dialog wins: from
    // M1 the result is M2, although the popup P2 was added first.
    TWindow* mEither;
  } const cases[] = {
      {main, m2, p2, m2},
      {frame, m2, p2, m2},
      {m1, m2, p2, m2},
      {m3, nullptr, nullptr, nullptr},
      {m2, nullptr, nullptr, nullptr},
      {p1, nullptr, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<TTestWindow*>(c.mFrom)->mName);
    // From main the search goes down through F and M1 to M2. M3 and P1 are nearer to main but sit
    // in later branches, so they are not found.
    EXPECT_EQ(c.mFrom->InnermostModalChild(), c.mModal);
    EXPECT_EQ(c.mFrom->InnermostPopupChild(), c.mPopup);
    EXPECT_EQ(c.mFrom->InnermostModalOrPopupChild(), c.mEither);
    // The yes-or-no forms have to agree with the searches, also for windows without children.
    EXPECT_EQ(c.mFrom->HasModalChild(), c.mModal != nullptr);
    EXPECT_EQ(c.mFrom->HasPopupChild(), c.mPopup != nullptr);
    EXPECT_EQ(c.mFrom->HasModalOrPopupChild(), c.mEither != nullptr);
  }
  // Without modal dialogs the popup is the front window.
  TTestWindow* other = Make("other", nullptr, kTopLevelWindowKind);
  TTestWindow* menu = Make("menu", Make("dialog", other, kModelessDialogKind), kPopupWindowKind);
  EXPECT_EQ(other->InnermostModalOrPopupChild(), menu);
  EXPECT_EQ(menu->TopLevelWindow(), other);
  // The tooltip and the menu above it are both passed over, which leaves the dialog. A window that
  // is no popup, as in the next check, is its own answer.
  EXPECT_EQ(Make("tip", menu, kTooltipWindowKind)->FirstNonPopupAncestor(), menu->ParentWindow());
  EXPECT_EQ(other->FirstNonPopupAncestor(), other);
}

TEST_F(WindowTreeTest, InputAndActivationGoToTheFrontWindowOfTheTree) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModalDialogKind);
  TTestWindow* menu = Make("menu", dialog, kPopupWindowKind);
  TTestWindow* tip = Make("tip", main, kTooltipWindowKind);
  struct TCase {
    TTestWindow* mWindow;
    // Whether input meant for the window is let through; the next field tells whether it may come
    // to the front. The two agree in this table but part further down.
    bool mAcceptsInput;
    bool mCanBeActivated;
  } const cases[] = {
      {main, false, false},
      {dialog, true, true},  // a modal dialog is in front of its own popups
      {menu, false, false},
      {tip, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWindow->mName);
    EXPECT_EQ(c.mWindow->AcceptsInput(), c.mAcceptsInput);
    EXPECT_EQ(c.mWindow->CanBeActivated(), c.mCanBeActivated);
  }
  // A hidden dialog no longer blocks its window.
  dialog->Platform().mShown = false;
  // Activation looks at what is shown, so hiding the dialog frees main. Input does not: the dialog
  // is still in the tree and main goes on refusing it.
  EXPECT_TRUE(main->CanBeActivated());
  EXPECT_FALSE(main->AcceptsInput());
  EXPECT_FALSE(tip->CanBeActivated());  // never
  // Without a native window there is nothing to activate, even though no dialog stands in the way.
  main->Platform().mHandle = false;
  EXPECT_FALSE(main->CanBeActivated());
  // Without a modal dialog the popup is the front window.
  TTestWindow* other = Make("other", nullptr, kTopLevelWindowKind);
  TTestWindow* popup = Make("popup", other, kPopupWindowKind);
  EXPECT_TRUE(popup->AcceptsInput());
  EXPECT_TRUE(popup->CanBeActivated());
  EXPECT_FALSE(other->AcceptsInput());
  EXPECT_FALSE(other->CanBeActivated());
}

TEST_F(WindowTreeTest, KeysGoToTheirWindowOrItsParentWhileItForwardsThem) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModelessDialogKind);
  ListenLater();
  struct TCase {
    bool mForwards;
    TWindowLog mExpected;
  } const cases[] = {
      {true, {"main key down of dialog"}},
      {false, {"dialog key down of dialog"}},
  };
  for (const TCase& c : cases) {
    dialog->SetForwardsKeysToParent(c.mForwards);
    Key(dialog);
    // No "later" entry is expected: a key that a window took does not go on to the next listener.
    EXPECT_EQ(TakeLog(), c.mExpected) << c.mForwards;
  }
  // Hidden windows and gone ones take no keys.
  main->Platform().mShown = false;
  // The key is now forwarded to the hidden main. It does not fall back to the dialog, which is
  // still shown, but goes on to the later listener.
  dialog->SetForwardsKeysToParent(true);
  Key(dialog, 1);
  Key(nullptr);
  EXPECT_EQ(TakeLog(), (TWindowLog{"later 1", "later 1"}));
}

TEST_F(WindowTreeTest, MouseActionsBelongToTheFrontWindowAndPopupsOfTheModalDialog) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModalDialogKind);
  TTestWindow* menu = Make("menu", dialog, kPopupWindowKind);
  ListenLater();
  mpPlatform->mButtonsDown = 1;   // no hovering
  Mouse(kMouseLeftDown, main);    // under the modal dialog: goes on
  Mouse(kMouseLeftDown, menu);    // the dialog's popup gets it
  Mouse(kMouseLeftDown, dialog);  // the innermost modal dialog
  // 2 is the kind number of a mouse event. Just the press on the covered main goes on; the other
  // two end with the window that took them.
  EXPECT_EQ(TakeLog(), (TWindowLog{"later 2", "menu mouse 1 at 5,6", "dialog mouse 1 at 5,6"}));
  // Popups of a window without modal dialogs come first; moves still reach
  // the window that has them.
  TTestWindow* other = Make("other", nullptr, kTopLevelWindowKind);
  // With no modal dialog in this tree the popup is in front and blocks the press on its parent,
  // but not the move.
  Make("list", other, kPopupWindowKind);
  Mouse(kMouseLeftDown, other);
  Mouse(kMouseMove, other);
  EXPECT_EQ(TakeLog(),
            (TWindowLog{"later 2", "later 2", "other mouse 0 at 5,6"}));  // listening before it
  // A window that is gone takes nothing.
  Mouse(kMouseLeftDown, nullptr);
  EXPECT_EQ(TakeLog(), (TWindowLog{"later 2"}));
}

TEST_F(WindowTreeTest, ReleasesElsewhereClosePopupsButRepeatedOnesNever) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* menu = Make("menu", main, kPopupWindowKind);
  // A popup on a popup, to tell closing one level from closing the whole chain.
  Make("submenu", menu, kPopupWindowKind);
  ListenLater();
  mpPlatform->mButtonsDown = 1;
  // The last argument marks the release as repeated, as the second half of a double click would
  // be; it must not close the menu.
  Mouse(kMouseLeftUp, main, true);
  EXPECT_EQ(TakeLog(), (TWindowLog{"later 2"}));  // repeated: menu stays, main is behind it
  // A release inside a popup closes that popup's own popups only.
  Mouse(kMouseLeftUp, menu);
  // The order counts: the submenu is destroyed, its parent is told of the loss, and then the
  // parent hears of the release outside. The menu itself stays.
  EXPECT_EQ(TakeLog(),
            (TWindowLog{"submenu destroyed", "menu child removed", "menu outside 4 at 5,6"}));
  Mouse(kMouseRightUp, main);
  EXPECT_EQ(TakeLog(),
            (TWindowLog{"menu destroyed", "main child removed", "main outside 5 at 5,6"}));
  EXPECT_TRUE(main->ChildWindows().IsEmpty());
  // With no popup left to close, the same release arrives as an ordinary mouse event and no longer
  // as one outside.
  Mouse(kMouseRightUp, main);  // nothing left to close
  EXPECT_EQ(TakeLog(), (TWindowLog{"main mouse 5 at 5,6"}));
}

TEST_F(WindowTreeTest, TheHoveredWindowHearsOfTheLeaveOnlyWithNoButtonHeld) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModelessDialogKind);
  Mouse(kMouseMove, main);
  EXPECT_EQ(TWindow::HoveredWindow(), main);
  // While a button is held the move still reaches the dialog, but main stays the hovered window
  // and hears of no leave.
  mpPlatform->mButtonsDown = 4;  // the middle button: dragging
  Mouse(kMouseMove, dialog);
  EXPECT_EQ(TWindow::HoveredWindow(), main);
  mpPlatform->mButtonsDown = 0;
  // With the button up the hovering changes hands: main hears the leave as a move to -1,-1 before
  // the dialog gets its own move.
  Mouse(kMouseMove, dialog);
  EXPECT_EQ(TWindow::HoveredWindow(), dialog);
  Mouse(kMouseMove, dialog);  // no second notice
  EXPECT_EQ(TakeLog(),
            (TWindowLog{"main mouse 0 at 5,6", "dialog mouse 0 at 5,6", "main mouse 0 at -1,-1",
                        "dialog mouse 0 at 5,6", "dialog mouse 0 at 5,6"}));
  // A hidden hovered window hears nothing.
  dialog->Platform().mShown = false;
  // The hovering goes from the dialog to main. The dialog would be due a leave at -1,-1, but it is
  // hidden, so just main's entry is expected.
  Mouse(kMouseMove, main);
  EXPECT_EQ(TakeLog(), (TWindowLog{"main mouse 0 at 5,6"}));
}

TEST_F(WindowTreeTest, ApplicationNewsReachEveryWindowAndGoOn) {
  Make("main", nullptr, kMainWindowKind);
  ListenLater();
  Send(new TClipboardContentChangedEvent());
  Send(new THardwareDevicesConnectedOrRemovedEvent());
  Send(new TAppActivatedEvent());
  Send(new TAppDeactivatedEvent());
  // The windows write nothing for the idle event, so the log ends with two "later 4" in a row; 4
  // is the kind number the five events share.
  Send(new TGuiIdleEvent());
  EXPECT_EQ(TakeLog(),
            (TWindowLog{"main clipboard", "later 4", "main hardware", "later 4", "main activated",
                        "later 4", "main deactivated", "later 4", "later 4"}));
}

TEST_F(WindowTreeTest, ClosingAsksTheWindowTheDialogAndTheApplication) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModalDialogKind);
  TTestWindow* info = Make("info", main, kModelessDialogKind);
  // Closing the main window asks the application to quit, and the answer in mQuits becomes the
  // result. The window itself is not destroyed here.
  mpPlatform->mpMainWindow = main;
  dialog->Platform().mModal = true;
  // False means that the dialog was not destroyed: a dialog running modally is hidden and keeps
  // its native window.
  EXPECT_FALSE(dialog->RequestClose());
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_TRUE(dialog->HasHandle());
  mpPlatform->mQuits = true;
  EXPECT_TRUE(main->RequestClose());
  info->mAgreesToClose = false;
  EXPECT_FALSE(info->RequestClose());
  info->mAgreesToClose = true;
  // The second way to refuse: the window is not even asked. That is why the log holds "info asked"
  // twice for the requests before it was gone, and not three times.
  info->mAllowsClosing = false;
  EXPECT_FALSE(info->RequestClose());
  info->mAllowsClosing = true;
  // Closing takes the window out of its parent's list. This reference keeps the object alive, so
  // that it can still be questioned afterwards.
  const TPtr<TWindow> held(info);
  const int32_t number = info->RegistrationNumber();
  EXPECT_GE(number, 0);
  EXPECT_TRUE(info->RequestClose());
  // A closed window gives up its number and answers -1.
  EXPECT_EQ(info->RegistrationNumber(), -1);
  EXPECT_FALSE(info->RequestClose());  // no native window any more
  EXPECT_EQ(TakeLog(), (TWindowLog{"application asked to quit", "info asked", "info asked",
                                   "info destroyed", "main child removed"}));
  // The modal dialog is left: it was hidden and never removed from main.
  EXPECT_EQ(main->ChildWindows().Count(), 1);
}

TEST_F(WindowTreeTest, QuitClosesChildrenUntilTheFirstRefusal) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModalDialogKind);
  Make("first", main, kModelessDialogKind);
  TTestWindow* refusing = Make("refusing", main, kModelessDialogKind);
  Make("last", main, kModelessDialogKind);
  dialog->Platform().mModal = true;
  refusing->mAgreesToClose = false;
  EXPECT_FALSE(main->CloseChildWindowsOnQuit());
  // The refusal ends the round, so "last" is neither asked nor closed, while "first" is already
  // gone and does not come back.
  EXPECT_EQ(TakeLog(), (TWindowLog{"first asked on quit", "first destroyed", "main child removed",
                                   "refusing asked on quit"}));
  // The modal dialog is hidden without being asked and without an entry in the log.
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_EQ(main->ChildWindows().Count(), 3);  // the hidden dialog, the refusing one and the last
  refusing->mAgreesToClose = true;
  dialog->Platform().mModal = true;
  // True means that no child refused, not that none is left.
  EXPECT_TRUE(main->CloseChildWindowsOnQuit());
  EXPECT_EQ(main->ChildWindows().Count(), 1);  // the dialog was hidden, not closed
}

TEST_F(WindowTreeTest, ClosingChildWindowsByKindAndAll) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  Make("menu", main, kPopupWindowKind);
  Make("tip", main, kTooltipWindowKind);
  TTestWindow* stubborn = Make("stubborn", main, kModelessDialogKind);
  stubborn->mAllowsClosing = false;
  Make("info", main, kModelessDialogKind);
  // Closes the tooltip alone; of the four children three stay.
  main->CloseChildWindowsOfKind(kTooltipWindowKind);
  EXPECT_EQ(main->ChildWindows().Count(), 3);
  // The stubborn window stands before "info" in the list and "info" is still closed: unlike
  // closing on quit, a refusal does not end the round here.
  main->CloseOpenChildWindows();
  ASSERT_EQ(main->ChildWindows().Count(), 1);
  EXPECT_EQ(main->ChildWindows()[0].Get(), stubborn);
}

TEST_F(WindowTreeTest, DimFactorDarkensWhatAModalDialogCovers) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModalDialogKind);
  TTestWindow* tip = Make("tip", dialog, kTooltipWindowKind);
  // The factor multiplies what is drawn: 0.6 under a modal dialog and 1 for a window nothing
  // covers. The tooltip belongs to the dialog and so is not covered by it.
  EXPECT_FLOAT_EQ(main->DimFactor(), 0.6f);
  EXPECT_FLOAT_EQ(dialog->DimFactor(), 1.0f);
  EXPECT_FLOAT_EQ(tip->DimFactor(), 1.0f);
  mpPlatform->mVisualEffects = false;
  // With visual effects switched off the covered window keeps its full brightness.
  EXPECT_FLOAT_EQ(main->DimFactor(), 1.0f);
}

TEST_F(WindowTreeTest, RedrawPaintsVisibleWindowsAndAlwaysGoesOnToTheChildren) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModelessDialogKind);
  main->Platform().mShown = false;
  // The hidden main paints nothing and makes no surface, but the call still has to reach its
  // visible child.
  main->Redraw();
  // The first redraw makes the surface, which paints and shows it whole.
  EXPECT_EQ(TakeLog(), (TWindowLog{"dialog resized", "dialog invalidated", "dialog painted",
                                   "dialog presented 0,0,40,30", "dialog painted",
                                   "dialog presented 1,2,3,4"}));
  ASSERT_NE(dialog->Surface(), nullptr);
  // Redraw activates and locks the surface for painting and has to undo both before it returns.
  EXPECT_FALSE(dialog->Surface()->IsLocked());
  EXPECT_FALSE(dialog->Surface()->IsActive());
  EXPECT_EQ(main->Surface(), nullptr);
  // Without surfaces nothing is drawn, not even the children.
  main->Platform().mShown = true;
  mpPlatform->mMakesSurfaces = false;
  // main is shown but gets no surface, and the redraw ends there. The dialog stays silent although
  // it has had a surface since the first redraw.
  main->Redraw();
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(WindowTreeTest, RecreatedSurfacesAreOfTheClientSizeAndKeepTheDrawingState) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  main->ShowCentered(TSurfaceSize{20, 10}, false, true);
  EXPECT_EQ(main->Platform().mCentredOn, "screen");
  main->RecreateSurface();
  // A new surface is painted at once and presented whole, in the client size of 20 x 10.
  EXPECT_EQ(TakeLog(), (TWindowLog{"main resized", "main invalidated", "main painted",
                                   "main presented 0,0,20,10"}));
  // Made while the old one was drawing and locked, the new one stays so.
  main->Surface()->Activate();
  // Brings the surface into the state it has in the middle of a redraw, when a change of size may
  // replace it.
  main->Surface()->Lock();
  main->ShowAt(TRect{7, 8, 12, 6}, false, true);
  main->RecreateSurface();
  EXPECT_EQ(main->Surface()->Size(), (TSurfaceSize{12, 6}));
  EXPECT_TRUE(main->Surface()->IsActive());
  EXPECT_TRUE(main->Surface()->IsLocked());
  // The surface is already active and locked, so the redraw adds a single paint and presents just
  // the part 1,2,3,4.
  main->Redraw();  // already drawing: just paints
  EXPECT_EQ(TakeLog(),
            (TWindowLog{"main resized", "main invalidated", "main painted",
                        "main presented 0,0,12,6", "main painted", "main presented 1,2,3,4"}));
  main->Surface()->Unlock();
  main->DropSurface();
  EXPECT_EQ(main->Surface(), nullptr);
  TTestWindow* child = Make("child", main, kModelessDialogKind);
  child->ShowCentered(TSurfaceSize{5, 5}, false, false);
  EXPECT_EQ(child->Platform().mCentredOn, "parent");
}

// A window whose painting fails.
class TFailingPaintWindow : public TTestWindow {
 public:
  using TTestWindow::TTestWindow;
  // Throws in the middle of a redraw, when the surface is already activated and locked.
  TList<TRect> Paint() override {
    if (mFail) throw TReadableException(TString(u"paint failed"));
    return TTestWindow::Paint();
  }
  bool mFail = false;
};

TEST_F(WindowTreeTest, AFailingPaintLeavesTheSurfaceUnlockedAndNotDrawing) {
  auto* window = new TFailingPaintWindow(mLog, "w", nullptr, kMainWindowKind);
  // The window is made by hand because Make builds another type; adding it to mRoots puts it among
  // the rig's windows.
  mRoots.emplace_back(window);
  // Making the surface paints as well, so it has to happen while mFail is still off.
  window->RecreateSurface();
  window->mFail = true;
  EXPECT_THROW(window->Redraw(), TReadableException);
  // The exception leaves Redraw, and the lock and the activation have to be undone on that way out
  // too, or the next redraw would start from a wrong state.
  EXPECT_FALSE(window->Surface()->IsLocked());
  EXPECT_FALSE(window->Surface()->IsActive());
}

TEST_F(WindowTreeTest, AWindowWhosePlatformWindowFailsLeavesItsParentAndTheList) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  const int before = TWindow::Windows().Count();
  // Affects the next platform window to be made, so it is called after main exists.
  TTestWindowPlatform::FailNextPlatformWindow();
  EXPECT_THROW(Make("broken", main, kModelessDialogKind), TReadableException);
  EXPECT_TRUE(main->ChildWindows().IsEmpty());
  EXPECT_EQ(TWindow::Windows().Count(), before);
  // The one listener left is main; the broken window must not stay registered for events after its
  // constructor failed.
  EXPECT_EQ(TApplicationEventQueue::Instance()->ListenerCount(), 1);
  // The window joins its parent before its platform window is made, so the failure has to take it
  // out again.
  EXPECT_EQ(TakeLog(), (TWindowLog{"main child added", "main child removed"}));
}

// A window of the tree whose own part fails once the base has joined the
// parent (a dialog building its content).
class TFailingSubclassWindow : public TTestWindow {
 public:
  TFailingSubclassWindow(TWindowLog& log, TWindow* parent)
      : TTestWindow(log, "failing", parent, kModalDialogKind) {
    // By now the base constructor is complete, so C++ runs the base destructors but not the one of
    // this class. Leaving the parent and the window list has to happen in the bases.
    throw TReadableException(TString(u"content failed"));
  }
};

TEST_F(WindowTreeTest, AWindowWhoseSubclassFailsLeavesItsParentAndTheList) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  const int before = TWindow::Windows().Count();
  TPtr<TWindow> made;
  // The constructor throws before the assignment, so the pointer stays null and no half-built
  // window is held.
  EXPECT_THROW(made = new TFailingSubclassWindow(mLog, main), TReadableException);
  EXPECT_EQ(made.Get(), nullptr);
  EXPECT_TRUE(main->ChildWindows().IsEmpty());
  // The dialog was a modal child of main for a moment; a pointer left behind would be followed by
  // this search.
  EXPECT_EQ(main->InnermostModalChild(), nullptr);
  EXPECT_EQ(TWindow::Windows().Count(), before);
  EXPECT_EQ(TApplicationEventQueue::Instance()->ListenerCount(), 1);
  EXPECT_EQ(TakeLog(), (TWindowLog{"main child added", "main child removed"}));
  // The tree is walked as before; a freed child would be reached here.
  Draw(main);
  main->CloseOpenChildWindows();
}

// Counts the changes an observable reports.
class TChangeCount : public TGuiObject {
 public:
  void Heard(TObservable* /*sender*/, TNotificationKind kind) {
    // Just the notice after a change counts, so a change announced before and after is still
    // counted once.
    mChanges += kind == kNotifyAfterChange ? 1 : 0;
  }
  int mChanges = 0;
};

TEST_F(WindowTreeTest, WindowOperationsForwardToThePlatformWindow) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindowImpl& platform = main->Platform();
  main->SetResizable(false);
  main->SetHasSystemFrame(false);
  main->SetMinimumClientSize(TSurfaceSize{50, 40});
  main->SetClientRect(TRect{7, 8, 90, 60});
  main->Maximize();
  EXPECT_FALSE(platform.mResizable);
  EXPECT_FALSE(main->IsResizable());
  EXPECT_FALSE(main->HasSystemFrame());
  EXPECT_EQ(main->MinimumClientSize(), (TSurfaceSize{50, 40}));
  EXPECT_EQ(main->ClientPosition(), (TPoint{7, 8}));
  EXPECT_EQ(main->ClientSize(), (TSurfaceSize{90, 60}));
  EXPECT_TRUE(main->IsMaximized());
  main->Restore();
  EXPECT_FALSE(main->IsMaximized());
  // Titles are the window's: set once, told once, the native text rebuilt
  // once.
  TPtr<TChangeCount> titles(new TChangeCount());
  // Direct delivery calls the observer within the setter, so the count can be read right after it.
  main->TitleObservable().AddObserver(titles.Get(), &TChangeCount::Heard, kDeliverDirect);
  main->SetTitle(TString(u"Song"));
  main->SetTitle(TString(u"Song"));
  main->SetSubTitle(TString(u"Edit"));
  EXPECT_EQ(titles->mChanges, 1);
  // One rebuild for the title and one for the subtitle. The repeated title adds none, and the
  // subtitle is not reported as a change of the title.
  EXPECT_EQ(platform.mTitleUpdates, 2);
  // The observer is given as a plain pointer and is removed while its object is still alive.
  main->TitleObservable().RemoveObserver(titles.Get(), &TChangeCount::Heard);
  // The focus observable follows the notifications.
  TPtr<TChangeCount> focus(new TChangeCount());
  main->FocusObservable().AddObserver(focus.Get(), &TChangeCount::Heard, kDeliverDirect);
  main->FocusChanged(true, nullptr);
  main->FocusChanged(false, nullptr);
  // One change for gaining the focus and one for losing it.
  EXPECT_EQ(focus->mChanges, 2);
  main->FocusObservable().RemoveObserver(focus.Get(), &TChangeCount::Heard);
  // A destroyed window is neither maximised nor minimised.
  main->Maximize();
  // The window is maximised first, so the answer below has to come from the missing native window
  // and not from a state that was false anyway.
  main->Destroy();
  EXPECT_FALSE(main->IsMaximized());
}

TEST_F(WindowTreeTest, AWindowWithoutPlatformWindowAnswersNothingButKeepsItsTitle) {
  const TWindowImplCreator creator = WindowImplCreator();
  // With no creator the next window gets no platform part. The old creator is put back right
  // after, so that it is missing for this window alone.
  SetWindowImplCreator(nullptr);
  TTestWindow* bare = Make("bare", nullptr, kMainWindowKind);
  SetWindowImplCreator(creator);
  bare->SetClientRect(TRect{1, 2, 3, 4});
  bare->SetResizable(true);
  bare->Maximize();
  // The rectangle set above is not remembered by the window: position and size live in the
  // platform part, titles in the window itself.
  EXPECT_EQ(bare->ClientPosition(), TPoint{});
  EXPECT_EQ(bare->ClientSize(), TSurfaceSize{});
  EXPECT_FALSE(bare->IsResizable());
  EXPECT_FALSE(bare->HasSystemFrame());
  EXPECT_FALSE(bare->IsMaximized());
  EXPECT_FALSE(bare->IsCloseEnabled());
  EXPECT_EQ(bare->NativeHandle(), nullptr);
  bare->SetSubTitle(TString(u"Prompt"));
  EXPECT_EQ(bare->SubTitle(), TString(u"Prompt"));
}

TEST_F(WindowTreeTest, KeyBindingsComeFromTheInstalledMakerAndKeepTheNoteInput) {
  // Static, so that the creator below can count without capturing anything.
  static int sMade = 0;
  class TBindings : public TWindowKeyBindings {
   public:
    bool IsNoteInputEnabled() const override { return mNoteInput; }
    void SetNoteInputEnabled(bool enabled) override { mNoteInput = enabled; }
    bool mNoteInput = false;
  };
  TTestWindow* bare = Make("bare", nullptr, kMainWindowKind);
  // As long as no creator is installed, a window simply has no key bindings.
  EXPECT_EQ(bare->KeyBindings(), nullptr);
  SetWindowKeyBindingsCreator([]() -> TPtr<TWindowKeyBindings> {
    ++sMade;
    return TPtr<TWindowKeyBindings>(new TBindings());
  });
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  ASSERT_NE(main->KeyBindings(), nullptr);
  main->KeyBindings()->SetNoteInputEnabled(true);
  TWindowKeyBindings* old = main->KeyBindings();
  main->ResetKeyBindings();
  // Kept for comparison only and not to be followed. The addresses are sure to differ just if the
  // new bindings are made while the old ones still exist.
  EXPECT_NE(main->KeyBindings(), old);
  EXPECT_TRUE(main->KeyBindings()->IsNoteInputEnabled());
  // One set of bindings for the new window and one for the reset.
  EXPECT_EQ(sMade, 2);
  // The creator is shared by all windows, so it is taken away again before the next test.
  SetWindowKeyBindingsCreator(nullptr);
}

TEST_F(WindowTreeTest, AddingAModalDialogResetsTheCursor) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  Make("info", main, kModelessDialogKind);
  // -1 is the value before anyone sets a cursor: a modeless dialog leaves the cursor alone, the
  // modal one resets it.
  EXPECT_EQ(mpPlatform->mCursor, -1);
  Make("dialog", main, kModalDialogKind);
  EXPECT_EQ(mpPlatform->mCursor, TCursor::kDefaultCursor);
}

TEST_F(WindowTreeTest, TheActiveWindowIsTheFirstWithTheFocusEachAskedInItsOwnInstance) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* dialog = Make("dialog", main, kModelessDialogKind);
  EXPECT_EQ(TWindow::ActiveWindow(), nullptr);  // the focus is in the host's window
  dialog->Platform().mFocus = true;
  EXPECT_EQ(TWindow::ActiveWindow(), dialog);
  main->Platform().mFocus = true;
  // Both windows now claim the focus; main was made first and comes first in the list.
  EXPECT_EQ(TWindow::ActiveWindow(), main);

  // A window of another instance is asked with that instance selected.
  class TInstanceWindowImpl : public WindowTest::TTestWindowImpl {
   public:
    bool HasSystemFocus() const override {
      // Notes which instance is selected during the question; answering false keeps the search
      // going.
      mAskedIn = CurrentInstanceIndex();
      return false;
    }
    // No question asked leaves -2, which fails the comparison below; mutable because the question
    // is a const method.
    mutable int32_t mAskedIn = -2;
  };
  // With the focus cleared the search cannot stop at the first two windows and has to reach the
  // foreign one.
  main->Platform().mFocus = false;
  dialog->Platform().mFocus = false;
  const int32_t other = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(other);
    SetWindowImplCreator([](TWindow&) -> TWindowImpl* { return new TInstanceWindowImpl(); });
    // Declared after the context, so it is destroyed first, while its own instance is still
    // selected.
    TPtr<TWindow> foreign(new TWindow(nullptr, kMainWindowKind));
    SetWindowImplCreator(nullptr);
    {
      // Selects the test's own instance again, so the right index can be noted only if
      // ActiveWindow switches to the window's instance by itself.
      TScopedInstanceContext back(mIndex);
      EXPECT_EQ(TWindow::ActiveWindow(), nullptr);
    }
    EXPECT_EQ(static_cast<TInstanceWindowImpl*>(foreign->Impl())->mAskedIn, other);
  }
  DestroyInstanceGlobals(other);
}

TEST_F(WindowTreeTest, InstancesShareTheWindowListHoveringAndNumbersButNotQueuesOrTimers) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTimerDispatcher::Create(false);
  Mouse(kMouseMove, main);
  const int32_t other = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(other);
    // Queue and timers belong to an instance: the ones made for the first are not seen here, and
    // this instance needs its own queue before it makes a window.
    EXPECT_EQ(TApplicationEventQueue::Instance(), nullptr);
    EXPECT_EQ(TTimerDispatcher::Instance(), nullptr);
    TApplicationEventQueue::CreateInstance(false);
    TTestWindowPlatform platform(mLog);
    TPtr<TTestWindow> foreign(new TTestWindow(mLog, "foreign", nullptr, kMainWindowKind));
    EXPECT_EQ(TWindow::Windows().Last(), foreign.Get());
    EXPECT_EQ(TWindow::Windows().Count(), 2);
    // The window list and the numbering run across the instances, so the foreign window continues
    // from main.
    EXPECT_EQ(foreign->RegistrationNumber(), main->RegistrationNumber() + 1);
    // Just the foreign window listens here; main is registered with the queue of the first
    // instance.
    EXPECT_EQ(TApplicationEventQueue::Instance()->ListenerCount(), 1);
    // The hovered window of the first instance hears the leave in its own.
    Mouse(kMouseMove, foreign.Get());
    EXPECT_EQ(TWindow::HoveredWindow(), foreign.Get());
    // The window goes before the queue it is registered with, and both go before the instance.
    foreign = nullptr;
    TApplicationEventQueue::DestroyInstance();
  }
  DestroyInstanceGlobals(other);
  // main hears the leave although the move was sent in the other instance, and before the foreign
  // window gets its own entry.
  EXPECT_EQ(TakeLog(),
            (TWindowLog{"main mouse 0 at 5,6", "main mouse 0 at -1,-1", "foreign mouse 0 at 5,6"}));
  EXPECT_EQ(TWindow::HoveredWindow(), nullptr);  // gone with its window
  EXPECT_EQ(TWindow::Windows().Count(), 1);
  TTimerDispatcher::Destroy();
}

}  // namespace
}  // namespace velmora
