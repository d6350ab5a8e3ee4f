/*
 * Drives the plug-in device view and the editor windows it leads to on a real X display, with
 * pointer input sent to them. The fixture builds a scene, a fake host and two devices of one fake
 * plug-in, shows the first device and gives both a generic editor. Tests act through the view, a
 * dialog or the device, wait while pumping events until the awaited state appears, then check the
 * model, the undo history, window positions or focus. Teardown runs from the outermost windows
 * inward, since views and editors refer to devices that the scene and host keep up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editors/device_chain/DeviceViewTestSupport.h"
#include "document/DocumentGestures.h"
#include "editors/plugin_views/AudioPluginDeviceView.h"
#include "editors/plugin_views/GenericAudioPluginEditorDialog.h"
#include "hosting/editors/PluginEditorGuiServices.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "hosting/support/FakeAudioPluginEditor.h"
#include "model/devices/AudioPluginDevice.h"
#include "support/TestText.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace {

using DeviceViewTest::TDeviceScene;
using VelmoraTest::LastStepName;
using VelmoraTest::PlainPluginSetup;
using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakePluginHost;
using VelmoraTest::TFakePluginSetup;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

// An editor of a plug-in's own that runs the test's step when its window
// opens.
class TWindowedEditor : public VelmoraTest::TFakeEditor {
 public:
  using TFakeEditor::TFakeEditor;
  // The base class opens first and its result is passed on unchanged. The step runs inside this
  // call, so whatever it does to the focus has happened before the caller gets control back.
  bool OpenWindow(TPluginWindowPositionObservable* position, void* parent) override {
    const bool open = TFakeEditor::OpenWindow(position, parent);
    if (open && mOnOpen) mOnOpen();
    return open;
  }
  // May stay empty, in which case opening does nothing extra. A step that captures a test's locals
  // by reference must not run after that test body ends.
  std::function<void()> mOnOpen;
};

// Two devices of the cached fake plug-in "fx" in a chain, the first shown
// in a 700 x 200 main window that dialogs open over.
class PluginViewsXvfbTest : public TThemedWindowFixture {
 protected:
  static void SetUpTestSuite() {
    // The dialog's slot exists before the instances size their tables.
    TAudioPluginOptionsDialog::OpenedInstance();
    // This static function hides the base's one, so the base set-up has to be called by hand.
    TThemedWindowFixture::SetUpTestSuite();
  }
  void SetUp() override {
    // The skip leaves SetUp here, but gtest still runs TearDown, which therefore has to cope with
    // a null window and platform and with empty optionals.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mScene.emplace();
    mHost.emplace();
    mHost->mSetups["fx"] = PlainPluginSetup(7, 0);
    TAudioPluginCacheEntry entry;
    entry.mDocumentIdentifier = VelmoraTest::Text("fx");
    entry.mOptions.mDisplayName = VelmoraTest::Text("Fake fx");
    entry.mOptions.mShortDisplayName = VelmoraTest::Text("fx");
    // The key joins the device path and the identifier with a bar. The identifier has to be the
    // same "fx" that names the setup above and the devices below.
    mHost->mCache[VelmoraTest::Utf8(PluginEffectDevicePath(kPluginArchitectureVst)) + "|fx"] =
        entry;
    OpenThemedWindow(TSurfaceSize{700, 200}, &mScene->Document(), true);
    mpPlatform->mpMainWindow = mpWindow.Get();
    // The loop variable is a reference to the pointer, so assigning to it fills mpDevices.
    for (TAudioPluginDevice*& device : mpDevices) {
      TPtr<TAudioPluginDevice> made(new TAudioPluginDevice());
      made->PluginType().SetValue(kPluginArchitectureVst);
      made->PluginIdentifier() = VelmoraTest::Text("fx");
      made->SetPluginDisplayName(VelmoraTest::Text("VST: Fake"));
      device = mScene->Add(made);
      // Without a window of its own: the generic editor.
      TPtr<TGenericAudioPluginEditor> editor(new TGenericAudioPluginEditor(device->Plugin()));
      static_cast<TFakeAudioPlugin*>(device->Plugin())->mpEditorObject = editor.Get();
      mEditors.push_back(editor);
    }
    InstallGenericAudioPluginEditor();
    mpView = new TAudioPluginDeviceView(mpDevices[0]);
    mpView->SetPosition(8, 8);
    mpFrame->AddChild(mpView);
    mShotPrefix = "plugin-views-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    // Dialogs go first, then the view, then the editors while their devices still exist. The
    // window was opened on the scene's document, so it closes before the scene is released.
    if (mpWindow) mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    DropView();
    for (const TPtr<TGenericAudioPluginEditor>& editor : mEditors) editor->CloseEditor();
    mEditors.clear();
    SetPluginEditorGuiServices({});
    if (mpPlatform) mpPlatform->mpMainWindow = nullptr;
    CloseThemedWindow();
    mHost.reset();
    mScene.reset();
  }
  void DropView() {
    // Harmless when repeated: tests drop the view themselves and TearDown calls this again.
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView = nullptr;
  }
  // The pointer at a point of another window of the test.
  void MoveIn(TWindow& window, const TPoint& point) {
    // MoveTo counts from the main window's origin, so the other window's offset is added. With the
    // main window at (100, 50), a dialog at (130, 90) and the point (5, 5), the pointer goes to
    // (35, 45).
    const TPoint origin = ScreenOriginOf(&window);
    MoveTo(TPoint{origin.mX - mOrigin.mX + point.mX, origin.mY - mOrigin.mY + point.mY});
    Pump();
  }
  // The device's generic editor opened, shown and holding the focus.
  TGenericAudioPluginEditorDialog* OpenGeneric(TAudioPluginDevice* device) {
    // Gives null when the window is of another kind, does not become viewable or does not get the
    // focus, so callers assert on the result before using it.
    device->ShowEditor(true);
    auto* editor = static_cast<TGenericAudioPluginEditor*>(device->Plugin()->Editor());
    auto* dialog = dynamic_cast<TGenericAudioPluginEditorDialog*>(editor->Window());
    if (!dialog || !WaitViewable(HandleOf(dialog))) return nullptr;
    if (!WaitUntil([&] { return Pump() || dialog->HasSystemFocus(); })) return nullptr;
    return dialog;
  }

  SkinRig::TImageFilePort mPort;
  std::optional<TDeviceScene> mScene;
  std::optional<TFakePluginHost> mHost;
  TAudioPluginDevice* mpDevices[2] = {};
  TPtr<TAudioPluginDeviceView> mpView;
  // The plug-ins hold theirs by plain pointer.
  std::vector<TPtr<TGenericAudioPluginEditor>> mEditors;
};

TEST_F(PluginViewsXvfbTest, TheQuestionMarkOpensTheOptionsWhichGoWithTheView) {
  ASSERT_NE(mpView->OptionsButton(), nullptr);
  Screenshot("device");
  Click(CentreOf(*mpView->OptionsButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || TAudioPluginOptionsDialog::OpenedInstance(); }));
  TAudioPluginOptionsDialog* dialog = TAudioPluginOptionsDialog::OpenedInstance();
  ASSERT_TRUE(WaitUntil([&] { return Pump() || dialog->HasSystemFocus(); }));
  EXPECT_EQ(dialog->DeviceView(), mpView.Get());
  EXPECT_EQ(dialog->ParentWindow(), mpWindow.Get());
  dialog->MainFrameView()->RefreshRecursive();
  WindowScreenshot(*dialog, "plugin-views-x11-options");

  // Static buffers for both devices of the plug-in, by the mouse.
  ClickIn(*dialog, dialog->OptionsView().OptionSwitch(1).Switch());
  // The wait is on the second device, which has no view here: its change shows that the option
  // reaches the other instance of the plug-in too.
  ASSERT_TRUE(WaitUntil(
      [&] { return Pump() || mpDevices[1]->Plugin()->NeedsStaticProcessingBuffer(); }));
  EXPECT_TRUE(mpDevices[0]->Plugin()->NeedsStaticProcessingBuffer());

  // A second click finds the dialog open and opens no other.
  Click(CentreOf(*mpView->OptionsButton()));
  // Nothing is expected to change, so there is no state to wait for; the click just has to be
  // handled before the check.
  Pump();
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), dialog);

  // The view goes, its dialog with it.
  const TWeakPtr<TAudioPluginOptionsDialog> closing(dialog);
  DropView();
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), nullptr);
  // The window may go later than the instance pointer. The weak pointer is tested first, so a
  // dialog already freed is not asked for its handle.
  EXPECT_TRUE(WaitUntil([&] { return Pump() || !closing.Get() || !closing->HasHandle(); }));
}

TEST_F(PluginViewsXvfbTest, TheGenericEditorsDragIsOneStepAndItReopensWhereItWasLeft) {
  TAudioPluginDevice* device = mpDevices[0];
  TGenericAudioPluginEditorDialog* dialog = OpenGeneric(device);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ParentWindow(), mpWindow.Get());
  dialog->MainFrameView()->RefreshRecursive();
  WindowScreenshot(*dialog, "plugin-views-x11-generic-editor");

  // The third row's knob dragged 40 pixels to the right.
  mScene->Document().ClearUndoHistory();
  // Slider 2 and the plug-in's value 2 belong to the device's parameter 3: the device counts one
  // higher.
  TAudioPluginEditorSlider& slider = *dialog->MainRack().Sliders()[2];
  const TRect track = slider.Slider().KnobTrackRect();
  const int32_t y = track.mY + track.mHeight / 2;
  // The parameter starts at 0.3, so the knob is sought at that share of the track: x 10 and width
  // 100 give 40.
  const int32_t knob = track.mX + int32_t(0.3f * float(track.mWidth));
  MoveIn(*dialog, TPoint{knob, y});
  Button(1, true);
  Pump();
  MoveIn(*dialog, TPoint{knob + 20, y});
  MoveIn(*dialog, TPoint{knob + 40, y});
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !HasMouseCapture(); }));
  const float dragged = device->Parameter(3)->Value();
  // From 0.3 the drag must add more than 0.15.
  EXPECT_GT(dragged, 0.45f);
  EXPECT_FLOAT_EQ(device->Plugin()->CachedParameterValue(2), dragged);
  EXPECT_FALSE(LastStepName(mScene->Document()).empty());
  mScene->Document().Undo();
  EXPECT_FLOAT_EQ(device->Parameter(3)->Value(), 0.3f);
  // The history was cleared before the drag, so nothing left to undo after one Undo means that
  // both moves made a single step.
  EXPECT_FALSE(mScene->Document().CanUndo());

  // Closed by its own button after a move: reopened at the same place.
  dialog->SetClientPosition(TPoint{300, 240});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || dialog->ClientPosition() == TPoint{300, 240}; }));
  const TWeakPtr<TWindow> closing(dialog);
  dialog->RequestClose();
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !closing.Get() || !closing->HasHandle(); }));
  EXPECT_FALSE(device->IsEditorOpen());
  // The position is kept by the device, which outlives the dialog, and the next opening has to
  // take it from there.
  EXPECT_EQ(device->EditorWindowPositionObservable().Value(), (TPluginWindowPosition{300, 240}));
  // The old pointer may dangle once the window has closed, so it is replaced before further use.
  dialog = OpenGeneric(device);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ClientPosition(), (TPoint{300, 240}));
}

TEST_F(PluginViewsXvfbTest, ThePluginsOwnWindowOpensAndTheFocusComesBack) {
  TFakePluginSetup setup = PlainPluginSetup(2, 0);
  setup.mHasEditor = true;
  mHost->mSetups["own"] = setup;
  TPtr<TAudioPluginDevice> made(new TAudioPluginDevice());
  made->PluginType().SetValue(kPluginArchitectureVst);
  made->PluginIdentifier() = VelmoraTest::Text("own");
  TAudioPluginDevice* device = mScene->Add(made);
  const TPtr<TWindowedEditor> editor(new TWindowedEditor(device->Plugin()));
  // mpLast has to be the plug-in of the device just added, so no other plug-in may be made in
  // between.
  mHost->mpLast->mpEditorObject = editor.Get();
  // The plug-in's window takes the focus as it opens.
  TWindow* pluginWindow = Make("plug-in window", nullptr, kFrameWindowKind);
  // Runs within SetEditorOpen(true) below. It waits until the plug-in's window really has the
  // focus, as otherwise the later check could pass without the focus ever having left the main
  // window.
  editor->mOnOpen = [&] {
    ShowAndWait(pluginWindow, true);
    WaitUntil([&] { return Pump() || pluginWindow->HasSystemFocus(); });
  };
  DropView();
  mpView = new TAudioPluginDeviceView(device);
  mpView->SetPosition(8, 8);
  mpFrame->AddChild(mpView);
  Pump();
  // Sets the starting point: the main window has the focus before the editor opens.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpWindow->HasSystemFocus(); }));
  ASSERT_NE(mpView->EditorToggle(), nullptr);
  mpView->SetEditorOpen(true);
  EXPECT_TRUE(device->IsEditorOpen());
  EXPECT_TRUE(WaitUntil([&] { return Pump() || mpWindow->HasSystemFocus(); }));
  mpView->SetEditorOpen(false);
  EXPECT_FALSE(device->IsEditorOpen());
  DropView();
  // The editor is a local and dies with this body, while the host lives on until TearDown, so its
  // plain pointer is cleared.
  mHost->mpLast->mpEditorObject = nullptr;
}

}  // namespace

}  // namespace velmora
