/*
 * Tests an editor that shows the envelope of a small source view either in an embedded panel or in
 * a separate dialog, the detach preference choosing the place. The fixture creates the preferences
 * and editor singletons, a source view whose owner counts hook calls, and a panel that only some
 * tests register. A test calls Show() and then drives the editor through its views, preferences,
 * application events or the dialog's frame, checking the views, the stored settings or the
 * envelope. The singletons are global, so the fixture's destructor has to take them down before
 * the next test builds its own.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeTestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/windows/WindowTestSupport.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/NotificationWindow.h"
#include "gui/views/TextView.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using EnvelopeViewTest::EnvelopeFixture;
using EnvelopeViewTest::Given;
using EnvelopeViewTest::TEnvelopeHookOwner;
using EnvelopeViewTest::TTestEmbeddedPanel;

// The window that the main-window hook returns in the Escape and undo test. It sits at namespace
// scope so that the captureless lambda there can read it, and that test clears it together with
// the hook.
TViewWindow* gEditorTestMainWindow = nullptr;

// A small source view with its owner's hooks in the shown main window, the
// instance's editor singleton and preferences, and a panel the test may
// register.
class EnvelopeEditorTest : public EnvelopeFixture {
 protected:
  // The singletons exist before the views and before any Show(). The source gets a 64-position
  // envelope, so its last valid time is 63, which is the limit the snapping tests run into.
  EnvelopeEditorTest() {
    TBaseViewsPrefs::Create(false);
    TExternalEnvelopeView::Create(false);
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    mpSource = Place(TPtr<TEnvelopeView>(new TEnvelopeView(false)), TRect{10, 10, 176, 112});
    Given(mEnvelope, 64, {{0, 0.0f}, {63, 1.0f}});
    mpSource->SetEnvelope(&mEnvelope, TString());
    mpSource->SetTimeGrid(1.0f, 4.0f);
    mpSource->SetLengthRange(TRange<int32_t>{1, 1024});
    // The owner installs its hooks on the source here, ahead of any Show(), because the editor
    // copies them from the source when it opens.
    mpOwner = std::make_unique<TEnvelopeHookOwner>(*mpSource);
    mpPanel = Place(TPtr<TTestEmbeddedPanel>(new TTestEmbeddedPanel()), TRect{0, 0, 640, 260});
    // Hidden directly instead of through HidePanel(), so that mHidden still counts from 0.
    mpPanel->SetVisible(false);
  }
  // The dialog, the notification and the panel's content go first, while the editor singleton and
  // the preferences still exist. These two then go in the reverse of their creation order. The
  // fixture's members are released only after this body has run.
  ~EnvelopeEditorTest() override {
    if (TEnvelopeEditorDialog* dialog = TEnvelopeEditorDialog::Instance()) dialog->Destroy();
    if (TNotificationWindow* note = TNotificationWindow::Instance()) note->Destroy();
    mpPanel->RemoveContent();
    TExternalEnvelopeView::Destroy();
    TBaseViewsPrefs::Destroy();
    mRig.mpPlatform->mpMainWindow = nullptr;
  }
  TExternalEnvelopeView& External() { return *TExternalEnvelopeView::Instance(); }
  TBaseViewsPrefs& Prefs() { return *TBaseViewsPrefs::Instance(); }
  TEnvelopeEditorDialog* Dialog() { return TEnvelopeEditorDialog::Instance(); }
  // Sets the preference before Show(), because the place is chosen from it. ASSERT_NE needs a
  // function returning void, and a failure leaves only this helper, not the test that called it.
  void ShowInDialog() {
    Prefs().mEnvelopeEditorIsDetached = true;
    External().Show(mpSource.Get(), nullptr, TString(u"Custom LFO Envelope"));
    ASSERT_NE(Dialog(), nullptr);
  }
  TEnvelopeEditorView& DialogContent() { return *Dialog()->Content(); }
  // The editor's snap of a point: its time and value and the step.
  std::string Snapped(TEnvelopeView& view, int32_t time, float value) {
    TEnvelopePoint point{time, value};
    int32_t step = 1;
    view.Callbacks().Snap(view.SelectedEnvelope(), point, step);
    return std::to_string(point.mTime) + " " + std::to_string(point.mValue).substr(0, 5) +
           " step " + std::to_string(step);
  }

  // Declared ahead of the view pointers, so it is destroyed after them.
  ControlsTest::TScopedFonts mFonts;
  TPtr<TEnvelopeView> mpSource;
  std::unique_ptr<TEnvelopeHookOwner> mpOwner;
  TPtr<TTestEmbeddedPanel> mpPanel;
};

// ---- where it shows

TEST_F(EnvelopeEditorTest, ThePanelShowsFirstAndTheDetachButtonMovesItToTheDialog) {
  External().SetEmbeddedView(mpPanel.Get());
  EXPECT_EQ(VelmoraTest::Utf8(mpPanel->Caption().FullText()), "Schmu");
  EXPECT_FALSE(External().IsVisible());
  External().Show(mpSource.Get(), nullptr, TString(u"LFO > Custom LFO Envelope"));
  ASSERT_NE(mpPanel->Content(), nullptr);
  EXPECT_EQ(mpPanel->mShown, 1);
  EXPECT_TRUE(External().IsEmbedded());
  EXPECT_TRUE(External().IsVisible());
  EXPECT_TRUE(External().IsShowing(&mEnvelope));
  EXPECT_EQ(VelmoraTest::Utf8(mpPanel->Caption().FullText()), "LFO > Custom LFO Envelope");
  EXPECT_EQ(mpPanel->ContentEnvelopeView()->SelectedEnvelope(), &mEnvelope);
  EXPECT_EQ(VelmoraTest::Utf8(mpPanel->Content()->AttachButton().ToolTipText()),
            "Detach the envelope editor from the main window.");
  // the content fills the panel below the caption
  EXPECT_EQ(mpPanel->Content()->Position(), (TPoint{0, 23}));
  // The caption takes the top 23 of the panel's 260 pixels, which leaves 237 for the content.
  EXPECT_EQ(mpPanel->Content()->Height(), 260 - 23);
  Screenshot("embedded-panel");

  // a click beside the content stops at the panel
  EXPECT_TRUE(Mouse(400, 12, kMouseLeftDown, kMouseFlagLeftHeld));
  Mouse(400, 12, kMouseLeftUp, 0);
  // The click flips the detach preference, and that moves the editor: the panel loses its content
  // and is hidden once, and a dialog opens on the same envelope with the same title.
  ClickCentre(mpPanel->Content()->AttachButton());
  EXPECT_TRUE(Prefs().mEnvelopeEditorIsDetached.Value());
  EXPECT_EQ(mpPanel->Content(), nullptr);
  EXPECT_EQ(mpPanel->mHidden, 1);
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Dialog()->SelectedEnvelope(), &mEnvelope);
  EXPECT_EQ(VelmoraTest::Utf8(Dialog()->SubTitle()), "Envelope Editor - LFO > Custom LFO Envelope");
  EXPECT_TRUE(External().IsVisible());
  // The dialog is 800 wide unless the content needs more, so the expected width follows the
  // content's own minimum and not a fixed number.
  const int32_t width = std::max(800, DialogContent().MinimumWidth());
  EXPECT_EQ(Dialog()->ContentView()->Size(), (TSurfaceSize{width, 400}));
  EXPECT_EQ(Dialog()->MinimumClientSize(), Dialog()->ClientSize());
  EXPECT_EQ(DialogContent().Size(), (TSurfaceSize{width, 400}));
  EXPECT_EQ(VelmoraTest::Utf8(DialogContent().AttachButton().ToolTipText()),
            "Attach the envelope editor to the main window.");
  // the layout: toolbar under the graph, the button in the corner
  EXPECT_EQ(DialogContent().Toolbar().Position(), (TPoint{4, 400 - 22 - 12 + 8}));
  EXPECT_EQ(DialogContent().AttachButton().Position(), (TPoint{width - 18 - 5, 400 - 18 - 6}));
  EXPECT_GE(DialogContent().Toolbar().Width(), DialogContent().Toolbar().MinimumSize().mWidth);
}

TEST_F(EnvelopeEditorTest, ShowingAgainReplacesTheDialogsContentAndNotifiesTheTitle) {
  ShowInDialog();
  // Kept to tell reuse from replacement: the second Show() must keep this dialog but give it a new
  // content view.
  TEnvelopeEditorDialog* first = Dialog();
  const TEnvelopeEditorView* oldContent = first->Content();
  // Opening the dialog raises no notification. Only the later change of content in an already open
  // dialog does, with the new title as its text.
  EXPECT_EQ(TNotificationWindow::Instance(), nullptr);
  TEnvelope& other = *mpDocument->mEnvelopes[1];
  Given(other, 16, {{1, 0.5f}});
  TPtr<TEnvelopeView> second =
      Place(TPtr<TEnvelopeView>(new TEnvelopeView(false)), TRect{200, 10, 176, 112});
  second->SetEnvelope(&other, TString());
  External().Show(second.Get(), nullptr, TString(u"LFO 2 > Custom LFO Envelope"));
  EXPECT_EQ(Dialog(), first);
  EXPECT_NE(first->Content(), oldContent);
  EXPECT_EQ(first->SelectedEnvelope(), &other);
  EXPECT_EQ(VelmoraTest::Utf8(first->SubTitle()), "Envelope Editor - LFO 2 > Custom LFO Envelope");
  ASSERT_NE(TNotificationWindow::Instance(), nullptr);
  EXPECT_EQ(VelmoraTest::Utf8(TNotificationWindow::Instance()->Text()),
            "LFO 2 > Custom LFO Envelope");
  EXPECT_EQ(TNotificationWindow::Instance()->Duration(), 3000);
  // SetTitle follows while visible; Hide closes
  External().SetTitle(TString(u"Renamed > Custom LFO Envelope"));
  EXPECT_EQ(VelmoraTest::Utf8(first->SubTitle()),
            "Envelope Editor - Renamed > Custom LFO Envelope");
  External().Hide();
  EXPECT_FALSE(External().IsVisible());
  // With the editor hidden, a new title is dropped, so Title() still gives the last one set while
  // it was visible.
  External().SetTitle(TString(u"ignored"));
  EXPECT_EQ(VelmoraTest::Utf8(External().Title()), "Renamed > Custom LFO Envelope");
}

// ---- settings and snapping

TEST_F(EnvelopeEditorTest, TimeSnappingSetsTheGridAndSnapsToTheQuantum) {
  Prefs().mEnvelopeEditorViewSnapXQuantum = 8;
  ShowInDialog();
  TEnvelopeView& view = DialogContent().EnvelopeView();
  float step = 0.0f;
  float factor = 0.0f;
  // Time snapping is still off here, so the stored quantum of 8 has no effect and the step stays
  // 1.
  EXPECT_EQ(Snapped(view, 13, 0.3f), "13 0.300 step 1");
  DialogContent().SetTimeSnapEnabled(true);
  view.TimeGrid(step, factor);
  EXPECT_EQ(step, 1.0f);
  EXPECT_EQ(factor, 8.0f);
  // 13 / 8 = 1.625 rounds to 2, giving time 16. The step handed back is the quantum itself.
  EXPECT_EQ(Snapped(view, 13, 0.3f), "16 0.300 step 8");
  EXPECT_EQ(Snapped(view, 12, 0.3f), "16 0.300 step 8");  // halves away from zero
  // 70 / 8 = 8.75 rounds to 9, giving 72, which is beyond the envelope and is pulled back to its
  // last position, 63. The result therefore need not be a multiple of the quantum.
  EXPECT_EQ(Snapped(view, 70, 0.3f), "63 0.300 step 8");  // inside the envelope
  // value snapping by the divisions
  Prefs().mEnvelopeEditorViewSnapYQuantum = 4;
  DialogContent().SetValueSnapEnabled(true);
  EXPECT_FLOAT_EQ(view.GraphParameter(), 4.0f);
  // With 4 divisions 0.3 * 4 = 1.2 rounds to 1, giving 0.25. Time snapping is still on, hence the
  // step of 8.
  EXPECT_EQ(Snapped(view, 0, 0.3f), "0 0.250 step 8");
  // off: the source's grid again
  mpSource->SetTimeGrid(2.0f, 3.0f);
  DialogContent().SetTimeSnapEnabled(false);
  view.TimeGrid(step, factor);
  EXPECT_EQ(step, 2.0f);
  EXPECT_EQ(factor, 3.0f);
  EXPECT_FALSE(Prefs().mEnvelopeEditorViewSnapXEnabled.Value());
}

TEST_F(EnvelopeEditorTest, StoredQuantaReadClampedIntoOneTo128) {
  ShowInDialog();
  struct TCase {
    int mStored;
    int mRead;
  };
  // The raw number goes straight into the preferences, past the setters, so the getters have to
  // clamp it: 0 and -5 read as 1, 300 reads as 128, and 16 is kept.
  for (const TCase test : {TCase{0, 1}, TCase{300, 128}, TCase{-5, 1}, TCase{16, 16}}) {
    Prefs().mEnvelopeEditorViewSnapXQuantum = test.mStored;
    Prefs().mEnvelopeEditorViewSnapYQuantum = test.mStored;
    EXPECT_EQ(DialogContent().TimeSnapQuantum(), test.mRead) << test.mStored;
    EXPECT_EQ(DialogContent().ValueSnapDivisions(), test.mRead) << test.mStored;
  }
  // The setter clamps before it stores, so here the preference itself holds 128.
  DialogContent().SetTimeSnapQuantum(500);
  EXPECT_EQ(Prefs().mEnvelopeEditorViewSnapXQuantum.Value(), 128);
}

TEST_F(EnvelopeEditorTest, TheGridModeSnapsToTheSourcesStepBeforeItsOwnHook) {
  // the source's own hook moves every point up by 1 and asks step 3
  mpSource->SetSnapCallback(
      [](void*, TEnvelope*, TEnvelopePoint& point, int32_t& step) {
        point.mTime += 1;
        step = 3;
      },
      nullptr);
  mpSource->SetTimeGrid(4.0f, 4.0f);
  // The toolbar reads these two observables through pointers, so assigning to them later in the
  // test changes the mode the editor snaps by without another Show().
  TObservableBaseType<bool> on{true};
  TObservableBaseType<int> mode{int(kTimeSnapGrid)};
  TPtr<TEnvelopeToolbarView::TObservables> observables(new TEnvelopeToolbarView::TObservables());
  observables->mTimeSnapEnabled = &on;
  observables->mTimeSnap = &mode;
  observables->mTimeSnapModeNames = GridModeNames();
  TPtr<TEnvelopeToolbarView> toolbar = Place(TPtr<TEnvelopeToolbarView>(new TEnvelopeToolbarView(
                                                 mpSource.Get(), observables, 0x008, false)),
                                             TRect{0, 130, 200, 22});
  Prefs().mEnvelopeEditorIsDetached = true;
  External().Show(mpSource.Get(), toolbar.Get(), TString(u"Env"));
  ASSERT_NE(Dialog(), nullptr);
  TEnvelopeView& view = DialogContent().EnvelopeView();
  const int32_t grid = mpSource->TimeGridStep();
  // A step of 1 would leave time 10 where it is, and the test could not tell grid snapping from
  // none.
  ASSERT_GT(grid, 1);
  // "Grid": the source's grid step wins over the hook's move
  const int32_t expected = int32_t(std::lround(10.0 / grid)) * grid;
  // The time comes from the grid and the step from the hook. With a grid step of 4, for example,
  // 10 / 4 = 2.5 rounds to 3 and gives 12, where the hook alone gives 11.
  EXPECT_EQ(Snapped(view, 10, 0.5f), std::to_string(expected) + " 0.500 step 3");
  // another mode: the source's hook alone
  mode = int(kTimeSnapLines);
  EXPECT_EQ(Snapped(view, 10, 0.5f), "11 0.500 step 3");
  // The grid mode counts only while time snapping is enabled, so with it off the hook decides
  // alone again, although the mode is back to grid.
  on = false;
  mode = int(kTimeSnapGrid);
  EXPECT_EQ(Snapped(view, 10, 0.5f), "11 0.500 step 3");
}

TEST_F(EnvelopeEditorTest, ClosingStoresTheDrawToolAndTheNextEditorStartsWithIt) {
  ShowInDialog();
  EXPECT_FALSE(DialogContent().EnvelopeView().IsDrawToolEnabled());
  DialogContent().EnvelopeView().SetDrawToolEnabled(true);
  // Closing writes the draw tool to the preferences, and the second ShowInDialog() builds an
  // editor that reads it from there.
  Dialog()->RequestClose();
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_TRUE(Prefs().mEnvelopeEditorViewDrawModeEnabled.Value());
  EXPECT_NE(Prefs().mEnvelopeEditorDialogSize.Value(), (TPoint{-1, -1}));
  ShowInDialog();
  EXPECT_TRUE(DialogContent().EnvelopeView().IsDrawToolEnabled());
}

TEST_F(EnvelopeEditorTest, ReleasingTheDocumentDestroysAShownDialog) {
  ShowInDialog();
  // Between the "before" and "after" switching events a document release must not close the
  // dialog. The same release event, sent once the switch is over, does. The checks follow
  // directly, so the events have to be handled within SendEvent().
  TApplicationEventQueue::Instance()->SendEvent(new TBeforeSwitchingWindowedModeEvent());
  TApplicationEventQueue::Instance()->SendEvent(new TAppReleasesDocumentEvent());
  EXPECT_NE(Dialog(), nullptr);  // not while switching the windowed mode
  TApplicationEventQueue::Instance()->SendEvent(new TAfterSwitchingWindowedModeEvent());
  TApplicationEventQueue::Instance()->SendEvent(new TAppReleasesDocumentEvent());
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_FALSE(External().IsVisible());
}

TEST_F(EnvelopeEditorTest, ReleasingTheEnvelopeEndsEveryEditorOfItEvenARefusingDialog) {
  struct TCase {
    std::string mName;
    bool mEmbedded;
    bool mModal;  // a modal dialog only hides on a close request
  };
  for (const TCase& c : std::vector<TCase>{
           {"panel", true, false}, {"dialog", false, false}, {"modal dialog", false, true}}) {
    SCOPED_TRACE(c.mName);
    if (c.mEmbedded) {
      External().SetEmbeddedView(mpPanel.Get());
      External().Show(mpSource.Get(), nullptr, TString(u"LFO > Custom LFO Envelope"));
    } else {
      // Undoes the registration made by the panel case, since all cases share one fixture.
      External().SetEmbeddedView(nullptr);
      ShowInDialog();
      // Set once the dialog is open. Such a dialog would survive a mere close request, so
      // Release() has to end it by other means.
      dynamic_cast<WindowTest::TTestWindowImpl&>(*Dialog()->Impl()).mModal = c.mModal;
    }
    ASSERT_TRUE(External().IsShowing(&mEnvelope));
    // Another envelope's release leaves the editor be.
    External().Release(&*mpDocument->mEnvelopes[1]);
    EXPECT_TRUE(External().IsShowing(&mEnvelope));
    External().Release(&mEnvelope);
    EXPECT_FALSE(External().IsVisible());
    EXPECT_EQ(mpPanel->Content(), nullptr);
    EXPECT_EQ(Dialog(), nullptr);
    // ShowInDialog() turns this on and the panel case does not turn it off, so it is reset to keep
    // the cases independent of their order.
    Prefs().mEnvelopeEditorIsDetached = false;
  }
}

// ---- the dialog's input

TEST_F(EnvelopeEditorTest, ADraggedPointLandsOnTheQuantumInTheDialog) {
  // Set before the dialog opens, so the editor starts with snapping on and no setter is called.
  Prefs().mEnvelopeEditorViewSnapXEnabled = true;
  Prefs().mEnvelopeEditorViewSnapXQuantum = 8;
  Given(mEnvelope, 64, {{8, 0.5f}, {40, 1.0f}});
  ShowInDialog();
  TEnvelopeView& view = DialogContent().EnvelopeView();
  view.ZoomOutFully();
  TMainFrameView& frame = *Dialog()->MainFrameView();
  const TEnvelopeGraphView& graph = *view.SelectedGraph();
  const int32_t y = graph.PixelAtValue(0.5f);
  // With an empty history, CanUndo() at the end can only be true because of this gesture.
  mpDocument->ClearUndoHistory();
  VelmoraTest::Gesture(*mpDocument, [&] {
    frame.UpdateMouseOver(graph.PixelAtTime(8), y, 0);
    frame.HandleMouseEvent(graph.PixelAtTime(8), y, kMouseLeftDown, kMouseFlagLeftHeld);
    // The last move decides: 21 / 8 = 2.625 rounds to 3, so the point from 8 ends at 24. The
    // events go to the dialog's own frame, not to that of the main window.
    for (const int32_t time : {12, 17, 21}) {
      frame.UpdateMouseOver(graph.PixelAtTime(time), y, kMouseFlagLeftHeld);
      frame.HandleMouseEvent(graph.PixelAtTime(time), y, kMouseMove, kMouseFlagLeftHeld);
    }
    frame.HandleMouseEvent(graph.PixelAtTime(21), y, kMouseLeftUp, 0);
  });
  EXPECT_EQ(EnvelopeViewTest::TimesOf(mEnvelope), "24 40");
  EXPECT_TRUE(mpDocument->CanUndo());
}

TEST_F(EnvelopeEditorTest, EscapeClosesAndUndoGoesToTheMainWindowsBindings) {
  // Static so that the binding's lambda can count without a capture. It keeps its value between
  // runs in one process, hence the separate reset.
  static int undos = 0;
  undos = 0;
  // The creator is consulted when ResetKeyBindings() builds the window's bindings, so it is
  // installed just for that call and removed again to leave other windows alone.
  SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
  mpWindow->ResetKeyBindings();
  SetWindowKeyBindingsCreator(nullptr);
  auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  bindings->AddCategory(TString(u"Global"), mpFrame->KeyBindingScope());
  const TKeyboardKey undoKey(kKeyCodeA + 25, kKeyModifierControl);
  bindings->AddBindingVA(
      TString(u"Global"), TString(u"Document"), TString(u"Undo"),
      [](bool released, bool) { undos += released ? 0 : 1; }, undoKey, false);
  WindowApplicationHooks().mpMainWindow = [] {
    return static_cast<TWindow*>(gEditorTestMainWindow);
  };
  gEditorTestMainWindow = mpWindow.Get();
  ShowInDialog();
  TDialogMainFrameView& frame = *Dialog()->DialogFrame();
  // The dialog has no undo binding of its own in this test. The count of 1 shows that the key
  // reached the main window's bindings through the hook set above.
  EXPECT_TRUE(frame.OnKeyboardEvent(undoKey, 0, false));
  EXPECT_EQ(undos, 1);
  // a key bound to nothing there is not taken
  EXPECT_FALSE(frame.OnKeyboardEvent(TKeyboardKey(kKeyCodeA + 1, kKeyModifierControl), 0, false));
  // Escape: a repeat or a release does not close, the press does
  EXPECT_TRUE(frame.OnKeyboardEvent(TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), 0, true));
  EXPECT_NE(Dialog(), nullptr);
  EXPECT_TRUE(frame.OnKeyboardEvent(TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), 0, false));
  EXPECT_EQ(Dialog(), nullptr);
  // Both globals would otherwise outlive the fixture and lead later tests to a window that is
  // gone.
  WindowApplicationHooks().mpMainWindow = nullptr;
  gEditorTestMainWindow = nullptr;
}

// ---- hooks of a source that dies

TEST_F(EnvelopeEditorTest, HooksCopiedFromTheSourceStopWhenItDies) {
  ShowInDialog();
  TEnvelopeView& view = DialogContent().EnvelopeView();
  TEnvelopeGraphView* graph = view.SelectedGraph();
  // Asks the provider copied from the source, which reports one position, the owner's 4.0.
  graph->UpdatePlayingPositions();
  ASSERT_EQ(graph->PlayingPositionCount(), 1);
  EXPECT_FLOAT_EQ(graph->PlayingPositions()[0].mPosition, 4.0f);
  EXPECT_GT(mpOwner->mCalls, 0);
  // the owner and its view go while the dialog shows
  mpFrame->RemoveChild(mpSource.Get());
  mpSource = nullptr;
  mpOwner.reset();
  for (int frame = 0; frame < 3; ++frame) {
    graph->UpdatePlayingPositions();
    Dialog()->MainFrameView()->RefreshRecursive();
  }
  EXPECT_EQ(graph->PlayingPositionCount(), 0);
  // every hook copied from the source is dropped, not only silenced
  const TEnvelopeViewCallbacks& hooks = view.Callbacks();
  EXPECT_EQ(hooks.mPlayingPositions, nullptr);
  EXPECT_EQ(hooks.mCreateEnvelope, nullptr);
  EXPECT_EQ(hooks.mLine, nullptr);
  EXPECT_EQ(hooks.mEnvelopeEmptied, nullptr);
  // without the owner's hook the view empties the envelope itself
  view.EnvelopeEmptied(&mEnvelope);
  EXPECT_FALSE(mEnvelope.HasPoints());
  // the editor's own snap stays
  EXPECT_EQ(Snapped(view, 5, 0.5f), "5 0.500 step 1");
  // a place switch does not reopen it
  Prefs().mEnvelopeEditorIsDetached = false;
  External().SetEmbeddedView(mpPanel.Get());
  EXPECT_EQ(mpPanel->Content(), nullptr);
}

}  // namespace

}  // namespace velmora
