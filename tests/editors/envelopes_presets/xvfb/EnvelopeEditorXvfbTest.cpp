/*
 * Runs the large envelope editor in real X11 windows, both laid over the main window as a panel
 * and detached as a dialog of its own. A small envelope view in the main window is the source:
 * showing it hands its envelope to the shared external view, and a preference decides between
 * panel and dialog. The tests then work on the dialog with real pointer and key events and check
 * the envelope, the undo history and the stored window position. The shared objects and
 * application hooks are set up before the window is shown and put back afterwards.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "editors/envelopes_presets/envelopes/EnvelopeDocumentSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/TextView.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using EnvelopeViewTest::Given;
using EnvelopeViewTest::TimesOf;
using EnvelopeViewTest::TTestEmbeddedPanel;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

// A global, because the application hook that returns it is a function without captures.
TWindow* gEditorMainWindow = nullptr;
// What the main window's "Undo" binding undoes; a binding is a plain function.
TDocumentRoot* gUndoDocument = nullptr;

// A device view's small envelope view in the main window; the large editor
// opens as a dialog beside it.
class EnvelopeEditorXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    // The preferences and the external view are single shared instances; they are created before
    // the window and its views and destroyed after them.
    TBaseViewsPrefs::Create(false);
    TExternalEnvelopeView::Create(false);
    OpenThemedWindow(TSurfaceSize{400, 200}, mpDocument.Get(), true);
    gEditorMainWindow = mpWindow.Get();
    mpPlatform->mpMainWindow = mpWindow.Get();
    // Saved before the main window hook is replaced, so that `TearDown` can restore what was
    // there.
    mSavedHooks = WindowApplicationHooks();
    WindowApplicationHooks().mpMainWindow = [] { return gEditorMainWindow; };

    // Gives the envelope points at the times 8 and 40, which `TimesOf` reports as "8 40". The drag
    // and Undo checks start from this state.
    Given(mEnvelope, 64, {{8, 0.5f}, {40, 1.0f}});
    mpSource = new TEnvelopeView(false);
    mpSource->SetSize(176, 112);
    mpFrame->AddChild(mpSource);
    mpSource->SetEnvelope(&mEnvelope, TString());
    mShotPrefix = "envelope-editor-x11-";
    ASSERT_TRUE(ShowWindow());
    // The window must have the focus before a dialog opens, so that a later wait for the dialog's
    // focus sees a real change.
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
  }
  void TearDown() override {
    // gtest calls this even after a skipped `SetUp`. Nothing was created then, and `mSavedHooks`
    // holds no saved hooks to restore.
    if (!HasDisplay()) return;
    // A failed test can leave the dialog open. It goes first, while the source view, the window
    // and the shared instances it works with still exist.
    if (TEnvelopeEditorDialog* dialog = TEnvelopeEditorDialog::Instance()) dialog->Destroy();
    Pump();
    WindowApplicationHooks() = mSavedHooks;
    gEditorMainWindow = nullptr;
    gUndoDocument = nullptr;
    mpPlatform->mpMainWindow = nullptr;
    if (mpPanel) mpPanel->RemoveContent();
    mpPanel.Reset();
    mpSource.Reset();
    CloseThemedWindow();
    TExternalEnvelopeView::Destroy();
    TBaseViewsPrefs::Destroy();
  }
  TBaseViewsPrefs& Prefs() { return *TBaseViewsPrefs::Instance(); }
  TEnvelopeEditorDialog* Dialog() { return TEnvelopeEditorDialog::Instance(); }
  // Opens the dialog and waits until it has the focus.
  TEnvelopeEditorDialog& OpenDialog() {
    // Selects the dialog; with false, `Show` would use the embedded panel.
    Prefs().mEnvelopeEditorIsDetached = true;
    TExternalEnvelopeView::Instance()->Show(mpSource.Get(), nullptr,
                                            TString(u"LFO > Custom LFO Envelope"));
    return ShownDialog();
  }
  // Waits until the open dialog shows and has the focus.
  TEnvelopeEditorDialog& ShownDialog() {
    TEnvelopeEditorDialog* dialog = Dialog();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(WaitViewable(HandleOf(dialog)));
    EXPECT_TRUE(WaitUntil([&] {
      // Focus alone is not enough: the main frame must also have taken over the window's size, or
      // pixel positions computed from the views would not match the screen.
      return Pump() ||
             (dialog->HasSystemFocus() && dialog->MainFrameView()->Size() == dialog->ClientSize());
    }));
    Pump();
    return *dialog;
  }
  // The dialog's envelope zoomed out fully, and its time grid as
  // "step factor".
  std::string ZoomedOutTimeGrid(TEnvelopeEditorDialog& dialog) {
    // Zooming out first makes the grid independent of the zoom the dialog opened with. "1 8" means
    // a step of 1 and a factor of 8.
    TEnvelopeView& view = dialog.Content()->EnvelopeView();
    view.ZoomOutFully();
    Pump();
    float step = 0.0f;
    float factor = 0.0f;
    view.TimeGrid(step, factor);
    std::ostringstream text;
    text << step << ' ' << factor;
    return text.str();
  }
  // The main window's keys with a "Global" "Undo" on Ctrl+Z that undoes
  // the document.
  void BindUndoInTheMainWindow() {
    // The creator is in place just for the one reset, which builds the main window's bindings from
    // it, and is removed again so that other windows are not affected.
    SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
    mpWindow->ResetKeyBindings();
    SetWindowKeyBindingsCreator(nullptr);
    auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
    ASSERT_NE(bindings, nullptr);
    bindings->AddCategory(TString(u"Global"), mpFrame->KeyBindingScope());
    gUndoDocument = mpDocument.Get();
    bindings->AddBindingVA(
        TString(u"Global"), TString(u"Document"), TString(u"Undo"),
        [](bool released, bool) {
          // The binding is called for press and release; without the test for `released` one
          // stroke could undo two steps.
          if (!released && gUndoDocument->CanUndo()) gUndoDocument->Undo();
        },
        TKeyboardKey(kKeyCodeA + 25, kKeyModifierControl), false);
  }
  // A left drag in the window through XTest along the points, each step
  // handled before the next.
  void DragIn(const TWindow& window, const std::vector<TPoint>& points) {
    // Goes to the first point before the button is pressed, so the press hits what lies there. The
    // loop visits that point once more, which moves nothing.
    MovePointerInto(&window, points.front());
    Pump();
    Button(1, true);
    Pump();
    for (const TPoint& point : points) {
      MovePointerInto(&window, point);
      Pump();
    }
    Button(1, false);
    Pump();
  }
  SkinRig::TImageFilePort mPort;
  TPtr<EnvelopeViewTest::TEnvelopesDocument> mpDocument{
      new EnvelopeViewTest::TEnvelopesDocument(1)};
  // Refers into the document, which is declared above it for that reason.
  TEnvelope& mEnvelope = *mpDocument->mEnvelopes[0];
  TPtr<TEnvelopeView> mpSource;
  TPtr<TTestEmbeddedPanel> mpPanel;
  TWindowApplicationHooks mSavedHooks;
};

TEST_F(EnvelopeEditorXvfbTest, TheDialogOpensAtItsPlaceWithTheTitleAndTheSnapGrid) {
  Prefs().mEnvelopeEditorViewSnapXEnabled = true;
  Prefs().mEnvelopeEditorViewSnapXQuantum = 8;
  // below the main window, where it opens again
  Prefs().mEnvelopeEditorDialogPosition = TPoint{20, 330};
  TEnvelopeEditorDialog& dialog = OpenDialog();
  EXPECT_EQ(dialog.ClientPosition(), (TPoint{20, 330}));
  EXPECT_EQ(VelmoraTest::Utf8(dialog.SubTitle()), "Envelope Editor - LFO > Custom LFO Envelope");
  EXPECT_GE(dialog.ClientSize().mWidth, 800);
  // The size it opens with is also the smallest it accepts.
  EXPECT_EQ(dialog.MinimumClientSize(), dialog.ClientSize());
  EXPECT_EQ(ZoomedOutTimeGrid(dialog), "1 8");
  WindowScreenshot(dialog, "envelope-editor-dialog");
  dialog.RequestClose();
  EXPECT_TRUE(WaitUntil([&] { return Pump() || Dialog() == nullptr; }));
  EXPECT_EQ(Prefs().mEnvelopeEditorDialogPosition.Value(), (TPoint{20, 330}));
}

// The main road: the panel laid over the main window, detached by its
// button into the dialog, a snapped drag there, Undo by key through the
// main window's bindings, Escape closing.
TEST_F(EnvelopeEditorXvfbTest, ThePanelDetachesIntoTheDialogWhereADragSnapsAndKeysWork) {
  BindUndoInTheMainWindow();
  // Starts embedded, so the button is what brings up the dialog.
  Prefs().mEnvelopeEditorIsDetached = false;
  Prefs().mEnvelopeEditorViewSnapXEnabled = true;
  Prefs().mEnvelopeEditorViewSnapXQuantum = 8;
  Prefs().mEnvelopeEditorDialogPosition = TPoint{20, 330};
  mpPanel = new TTestEmbeddedPanel();
  mpPanel->SetSize(400, 200);
  // Hidden at first; the external view has to show it, which the panel counts in `mShown`.
  mpPanel->SetVisible(false);
  mpFrame->AddChild(mpPanel);
  TExternalEnvelopeView& external = *TExternalEnvelopeView::Instance();
  external.SetEmbeddedView(mpPanel.Get());

  external.Show(mpSource.Get(), nullptr, TString(u"LFO > Custom LFO Envelope"));
  Pump();
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(mpPanel->mShown, 1);
  EXPECT_TRUE(external.IsEmbedded());
  EXPECT_EQ(VelmoraTest::Utf8(mpPanel->Caption().FullText()), "LFO > Custom LFO Envelope");
  ASSERT_NE(mpPanel->Content(), nullptr);
  EXPECT_EQ(mpPanel->ContentEnvelopeView()->SelectedEnvelope(), &mEnvelope);

  Click(ViewsTest::CentreOf(mpPanel->Content()->AttachButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Dialog() != nullptr; }));
  TEnvelopeEditorDialog& dialog = ShownDialog();
  EXPECT_TRUE(Prefs().mEnvelopeEditorIsDetached.Value());
  // The panel has given up its content and was hidden once, so the envelope is edited in one place
  // at a time.
  EXPECT_EQ(mpPanel->Content(), nullptr);
  EXPECT_EQ(mpPanel->mHidden, 1);
  EXPECT_EQ(dialog.SelectedEnvelope(), &mEnvelope);
  EXPECT_EQ(VelmoraTest::Utf8(dialog.SubTitle()), "Envelope Editor - LFO > Custom LFO Envelope");
  // The dialog is 800 wide unless its content needs more.
  const int32_t width = std::max(800, dialog.Content()->MinimumWidth());
  EXPECT_EQ(dialog.ClientSize(), (TSurfaceSize{width, 400}));
  EXPECT_EQ(dialog.MinimumClientSize(), dialog.ClientSize());
  EXPECT_EQ(dialog.ClientPosition(), (TPoint{20, 330}));

  EXPECT_EQ(ZoomedOutTimeGrid(dialog), "1 8");
  const TEnvelopeGraphView& graph = *dialog.Content()->EnvelopeView().SelectedGraph();
  // The height of value 0.5, that of the point at time 8, so the drag's first position lies
  // exactly on that point.
  const int32_t y = graph.PixelAtValue(0.5f);
  // Leaves the drag as the only thing that Undo can take back.
  mpDocument->ClearUndoHistory();
  std::vector<TPoint> path;
  // Ends at time 21, off the grid. With a quantum of 8 the neighbours are 16 and 24, at distances
  // 5 and 3, so the point snaps to 24 and the times become "24 40".
  for (const int32_t time : {8, 12, 17, 21}) path.push_back(TPoint{graph.PixelAtTime(time), y});
  DragIn(dialog, path);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !graph.IsDragging(); }));
  EXPECT_EQ(TimesOf(mEnvelope), "24 40");
  EXPECT_TRUE(mpDocument->CanUndo());
  WindowScreenshot(dialog, "envelope-editor-detached");

  // Ctrl+Z in the dialog is the main window's "Undo"
  Stroke(XK_z, XK_Control_L);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || TimesOf(mEnvelope) == "8 40"; }));
  // The key was handled by the main window's binding, and the dialog stays open.
  EXPECT_EQ(Dialog(), &dialog);

  Stroke(XK_Escape);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || Dialog() == nullptr; }));
  EXPECT_FALSE(external.IsVisible());
  // Escape closes the editor and leaves the envelope as Undo restored it.
  EXPECT_EQ(TimesOf(mEnvelope), "8 40");
}

TEST_F(EnvelopeEditorXvfbTest, AStoredPositionOffEveryMonitorIsDropped) {
  // Far left of and above any screen, as after a monitor was removed. The dialog must open at
  // coordinates that are not negative instead of using the stored ones.
  Prefs().mEnvelopeEditorDialogPosition = TPoint{-20000, -20000};
  TEnvelopeEditorDialog& dialog = OpenDialog();
  EXPECT_GE(dialog.ClientPosition().mX, 0);
  EXPECT_GE(dialog.ClientPosition().mY, 0);
}

}  // namespace

}  // namespace velmora
