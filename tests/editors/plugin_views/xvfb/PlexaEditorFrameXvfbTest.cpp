#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../PlexaViewsTestSupport.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/instrument/SampleDeviceChainChooserView.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "editors/instrument/modulation/SampleModulationPane.h"
#include "editors/instrument/modulation/SampleModulationPreviewView.h"
#include "editors/instrument/modulation/SampleModulationView.h"
#include "editors/instrument/samples/xvfb/SamplePaneXvfbTestSupport.h"
#include "editors/envelopes_presets/presets/PresetChooserDialog.h"
#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "editors/plugin_views/CommentsDialogs.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "editors/plugin_views/PlexaGlobalPropertiesView.h"
#include "editors/plugin_views/PlexaInstrumentChooser.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "model/devices/DeviceTestSupport.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

// The plug-in's editor frame filling a real X window, the test's views
// host behind it; the instrument's four samples use set "A", which holds a
// volume LFO, beside an empty set "B".
class PlexaEditorFrameXvfbTest : public SamplePaneXvfbTest {
 protected:
  PlexaEditorFrameXvfbTest() { SetPlexaViewsHost(&mHost); }
  ~PlexaEditorFrameXvfbTest() override { SetPlexaViewsHost(nullptr); }

  void TearDown() override {
    SamplePaneXvfbTest::TearDown();
    mViewFactory.reset();
  }

  void AddToSong() override {
    // The chains show their devices in the default device view.
    mViewFactory.emplace();
    RegisterInstrumentModelClasses();
    RegisterSampleModulationDeviceTypes();
    TInstrumentSampleGenerator& samples = Samples();
    while (samples.ModulationSetCount() > 0) samples.DeleteModulationSet(0);
    for (int i = 0; i < 2; ++i) {
      samples.InsertModulationSet(i);
      samples.ModulationSet(i)->SetName(TString(i == 0 ? u"A" : u"B"));
    }
    const TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
    samples.ModulationSet(0)->InsertDeviceForTarget(lfo.Get(), TInstrumentTypes::kVolume);
    for (int i = 0; i < samples.SampleCount(); ++i) samples.Sample(i)->ModulationSetIndex().SetValue(0);
    samples.SetSelectedModulationSetIndex(0);
  }
  // The frame's own sample pane stands in for the fixture's.
  TPtr<TView> LeftView() override {
    mpEditorFrame = new TPlexaEditorFrameView(mpSong.Get());
    for (const TPtr<TView>& child : mpEditorFrame->NavigatorPanel().Children()) {
      if (auto* pane = dynamic_cast<TSampleNavigatorView*>(child.Get())) mpPane = pane;
    }
    return mpEditorFrame;
  }
  bool ShowsSamplePane() const override { return false; }
  TSurfaceSize WindowSize() const override { return TSurfaceSize{1320, 720}; }
  void ReleaseViews() override { mpEditorFrame.Reset(); }
  std::string ShotPrefix() const override { return "plexa-frame-x11-"; }

  static TPoint CentreOf(const TView& view) {
    const TRect rect = view.AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  }
  TSampleGeneratorView& Body() const { return mpEditorFrame->SampleGeneratorPlace(); }

  PlexaViewsRig::TTestViewsHost mHost;
  TPtr<TPlexaEditorFrameView> mpEditorFrame;
  std::optional<DeviceViewTest::TScopedViewFactory> mViewFactory;
};

// A click on the "Modulation" tab shows the matrix and the preview over
// the set editor; a click on the editor's "Pitch" button moves the target
// the preview draws, and the preview's range panel appears.
TEST_F(PlexaEditorFrameXvfbTest, TheModulationTabShowsItsThreeViews) {
  TSampleModulationMatrixView* matrix = SampleModulationMatrixOf(Body());
  ASSERT_NE(matrix, nullptr);
  auto* preview = dynamic_cast<TSampleModulationPreviewView*>(Body().ModulationPreviewView());
  TSampleModulationView* editor = matrix->ModulationEditor();
  ASSERT_NE(preview, nullptr);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(matrix->IsShownInTree());
  ClickAt(CentreOf(*mpEditorFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabModulation)));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return mpEditorFrame->CurrentTab() == TPlexaEditorFrameView::kTabModulation;
  }));
  mpFrame->RefreshRecursive();
  EXPECT_EQ(Body().ActivePaneIndex(), TSampleGeneratorView::kModulationPane);
  EXPECT_TRUE(matrix->IsShownInTree());
  EXPECT_TRUE(preview->IsShownInTree());
  EXPECT_TRUE(editor->IsShownInTree());
  EXPECT_EQ(matrix->CurrentPage()->SetRow(0)->AbsoluteRect().mHeight > 0, true);
  Shot("modulation-tab");

  ClickAt(CentreOf(editor->TargetButton(TInstrumentTypes::kPitch)));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return editor->CurrentTargetIndex() == TInstrumentTypes::kPitch;
  }));
  mpFrame->RefreshRecursive();
  EXPECT_NE(preview->PitchPanel(), nullptr);
  Shot("modulation-tab-pitch");
}

// Set B's lamp assigns the samples selected in the frame's sample list:
// Snare and Hat move to B, Kick and Clap stay with A, in one step.
TEST_F(PlexaEditorFrameXvfbTest, TheMatrixLampAssignsTheListsSelectedSamples) {
  ASSERT_EQ(&mpEditorFrame->NavigatorPanel(), mpPane->Parent());
  ClickAt(CentreOf(*mpEditorFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabModulation)));
  ClickAt(RowPoint(1));
  ShiftClickAt(RowPoint(2));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return mpPane->SelectedSamples().Count() == 2;
  }));
  TSampleModulationMatrixView* matrix = SampleModulationMatrixOf(Body());
  ASSERT_NE(matrix, nullptr);
  const int steps = Steps();
  ClickAt(CentreOf(matrix->CurrentPage()->SetRow(1)->Chooser()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return Samples().Sample(1)->ModulationSetIndex().Value() == 1;
  }));
  const int expected[] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Samples().Sample(i)->ModulationSetIndex().Value(), expected[i]) << i;
  EXPECT_EQ(Steps(), steps + 1);
  Shot("modulation-tab-assigned");
}

// The bar's instrument chooser by real clicks: a click beside the preset
// name opens the preset browser; the load icon asks for an instrument
// file (cancelled: nothing changes); the info icon twice shows one
// "Instrument Info" window.
TEST_F(PlexaEditorFrameXvfbTest, TheInstrumentChooserAnswersRealClicks) {
  TBaseViewsPrefs::Create(false);
  mpPlatform->mpMainWindow = mpWindow.Get();
  TPlexaInstrumentChooser& chooser = mpEditorFrame->GlobalProperties().InstrumentChooser();
  const TRect rect = chooser.AbsoluteRect();
  ClickAt(TPoint{rect.mX + 12, rect.mY + rect.mHeight - 6});
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return TPresetChooserDialog::Instance() != nullptr;
  }));
  Shot("instrument-chooser-browser");
  TPresetChooserDialog::Instance()->Destroy();

  {
    VelmoraTest::TDialogScript script;
    ClickAt(CentreOf(chooser.LoadIcon()));
    ASSERT_TRUE(WaitUntil([&] {
      Frame(10);
      return script.mShown.size() == 1;
    }));
    EXPECT_EQ(script.mShown[0], "open: Load Instrument Preset");
    EXPECT_EQ(TPresetChooserDialog::Instance(), nullptr);
    EXPECT_EQ(Steps(), 0);
  }

  ClickAt(CentreOf(chooser.InfoIcon()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return TInstrumentCommentsDialog::Instance() != nullptr;
  }));
  TInstrumentCommentsDialog* dialog = TInstrumentCommentsDialog::Instance();
  ClickAt(CentreOf(chooser.InfoIcon()));
  for (int i = 0; i < 5; ++i) Frame(10);
  EXPECT_EQ(TInstrumentCommentsDialog::Instance(), dialog);
  EXPECT_TRUE(dialog->IsVisible());
  Shot("instrument-chooser-info");
  dialog->Destroy();
  mpPlatform->mpMainWindow = nullptr;
  TBaseViewsPrefs::Destroy();
}

}  // namespace velmora
