#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "editors/envelopes_presets/envelopes/EnvelopeDocumentSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using EnvelopeViewTest::Given;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

TWindow* gEditorMainWindow = nullptr;

// A device view's small envelope view in the main window; the large editor
// opens as a dialog beside it.
class EnvelopeEditorXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    TBaseViewsPrefs::Create(false);
    TExternalEnvelopeView::Create(false);
    OpenThemedWindow(TSurfaceSize{400, 200}, mpDocument.Get(), true);
    gEditorMainWindow = mpWindow.Get();
    mpPlatform->mpMainWindow = mpWindow.Get();
    mSavedHooks = WindowApplicationHooks();
    WindowApplicationHooks().mpMainWindow = [] { return gEditorMainWindow; };

    Given(mEnvelope, 64, {{8, 0.5f}, {40, 1.0f}});
    mpSource = new TEnvelopeView(false);
    mpSource->SetSize(176, 112);
    mpFrame->AddChild(mpSource);
    mpSource->SetEnvelope(&mEnvelope, TString());
    mShotPrefix = "envelope-editor-x11-";
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    if (TEnvelopeEditorDialog* dialog = TEnvelopeEditorDialog::Instance()) dialog->Destroy();
    Pump();
    WindowApplicationHooks() = mSavedHooks;
    gEditorMainWindow = nullptr;
    mpPlatform->mpMainWindow = nullptr;
    mpSource.Reset();
    CloseThemedWindow();
    TExternalEnvelopeView::Destroy();
    TBaseViewsPrefs::Destroy();
  }
  TBaseViewsPrefs& Prefs() { return *TBaseViewsPrefs::Instance(); }
  TEnvelopeEditorDialog* Dialog() { return TEnvelopeEditorDialog::Instance(); }
  // Opens the dialog and waits until it has the focus.
  TEnvelopeEditorDialog& OpenDialog() {
    Prefs().mEnvelopeEditorIsDetached = true;
    TExternalEnvelopeView::Instance()->Show(mpSource.Get(), nullptr,
                                            TString(u"LFO > Custom LFO Envelope"));
    TEnvelopeEditorDialog* dialog = Dialog();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(WaitViewable(HandleOf(dialog)));
    EXPECT_TRUE(WaitUntil([&] {
      return Pump() ||
             (dialog->HasSystemFocus() && dialog->MainFrameView()->Size() == dialog->ClientSize());
    }));
    Pump();
    return *dialog;
  }
  SkinRig::TImageFilePort mPort;
  TPtr<EnvelopeViewTest::TEnvelopesDocument> mpDocument{
      new EnvelopeViewTest::TEnvelopesDocument(1)};
  TEnvelope& mEnvelope = *mpDocument->mEnvelopes[0];
  TPtr<TEnvelopeView> mpSource;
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
  EXPECT_EQ(dialog.MinimumClientSize(), dialog.ClientSize());
  TEnvelopeView& view = dialog.Content()->EnvelopeView();
  view.ZoomOutFully();
  Pump();
  float step = 0.0f;
  float factor = 0.0f;
  view.TimeGrid(step, factor);
  EXPECT_EQ(factor, 8.0f);
  WindowScreenshot(dialog, "envelope-editor-dialog");
  dialog.RequestClose();
  EXPECT_TRUE(WaitUntil([&] { return Pump() || Dialog() == nullptr; }));
  EXPECT_EQ(Prefs().mEnvelopeEditorDialogPosition.Value(), (TPoint{20, 330}));
}

TEST_F(EnvelopeEditorXvfbTest, AStoredPositionOffEveryMonitorIsDropped) {
  Prefs().mEnvelopeEditorDialogPosition = TPoint{-20000, -20000};
  TEnvelopeEditorDialog& dialog = OpenDialog();
  EXPECT_GE(dialog.ClientPosition().mX, 0);
  EXPECT_GE(dialog.ClientPosition().mY, 0);
}

}  // namespace

}  // namespace velmora
