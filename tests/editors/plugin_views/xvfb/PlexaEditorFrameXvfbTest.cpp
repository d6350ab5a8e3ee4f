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
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

using ViewsTest::CentreOf;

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

}  // namespace velmora
