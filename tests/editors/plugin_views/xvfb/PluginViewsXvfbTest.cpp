#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/plugin_views/AudioPluginDeviceView.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceViewTest::TDeviceScene;
using VelmoraTest::PlainPluginSetup;
using VelmoraTest::TFakePluginHost;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

// Two devices of the cached fake plug-in "fx" in a chain, the first shown
// in a 700 x 200 main window that dialogs open over.
class PluginViewsXvfbTest : public TThemedWindowFixture {
 protected:
  static void SetUpTestSuite() {
    // The dialog's slot exists before the instances size their tables.
    TAudioPluginOptionsDialog::OpenedInstance();
    TThemedWindowFixture::SetUpTestSuite();
  }
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mScene.emplace();
    mHost.emplace();
    mHost->mSetups["fx"] = PlainPluginSetup(7, 0);
    TAudioPluginCacheEntry entry;
    entry.mDocumentIdentifier = VelmoraTest::Text("fx");
    entry.mOptions.mDisplayName = VelmoraTest::Text("Fake fx");
    entry.mOptions.mShortDisplayName = VelmoraTest::Text("fx");
    mHost->mCache[VelmoraTest::Utf8(PluginEffectDevicePath(kPluginArchitectureVst)) + "|fx"] =
        entry;
    OpenThemedWindow(TSurfaceSize{700, 200}, &mScene->Document(), true);
    mpPlatform->mpMainWindow = mpWindow.Get();
    for (TAudioPluginDevice*& device : mpDevices) {
      TPtr<TAudioPluginDevice> made(new TAudioPluginDevice());
      made->PluginType().SetValue(kPluginArchitectureVst);
      made->PluginIdentifier() = VelmoraTest::Text("fx");
      made->SetPluginDisplayName(VelmoraTest::Text("VST: Fake"));
      device = mScene->Add(made);
    }
    mpView = new TAudioPluginDeviceView(mpDevices[0]);
    mpView->SetPosition(8, 8);
    mpFrame->AddChild(mpView);
    mShotPrefix = "plugin-views-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    if (mpWindow) mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    DropView();
    if (mpPlatform) mpPlatform->mpMainWindow = nullptr;
    CloseThemedWindow();
    mHost.reset();
    mScene.reset();
  }
  void DropView() {
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView = nullptr;
  }
  TPoint CentreOf(const TView& view) const { return DialogTest::CentreOf(view); }
  // A click on a view of another window of the test.
  void ClickIn(TWindow& window, const TView& view) {
    const TPtr<TWindow> keep(&window);
    const TPoint centre = CentreOf(view);
    const TPoint origin = ScreenOriginOf(&window);
    Click(TPoint{origin.mX - mOrigin.mX + centre.mX, origin.mY - mOrigin.mY + centre.mY});
  }

  SkinRig::TImageFilePort mPort;
  std::optional<TDeviceScene> mScene;
  std::optional<TFakePluginHost> mHost;
  TAudioPluginDevice* mpDevices[2] = {};
  TPtr<TAudioPluginDeviceView> mpView;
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
  ASSERT_TRUE(WaitUntil(
      [&] { return Pump() || mpDevices[1]->Plugin()->NeedsStaticProcessingBuffer(); }));
  EXPECT_TRUE(mpDevices[0]->Plugin()->NeedsStaticProcessingBuffer());

  // A second click finds the dialog open and opens no other.
  Click(CentreOf(*mpView->OptionsButton()));
  Pump();
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), dialog);

  // The view goes, its dialog with it.
  const TWeakPtr<TAudioPluginOptionsDialog> closing(dialog);
  DropView();
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || !closing.Get() || !closing->HasHandle(); }));
}

}  // namespace

}  // namespace velmora
