#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "editors/SongEngineTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/instrument/modulation/ModulationDeviceViewsTestSupport.h"
#include "editors/instrument/modulation/SampleCompatibilityModulationDeviceView.h"
#include "editors/instrument/modulation/SampleEnvelopeModulationDeviceView.h"
#include "editors/instrument/modulation/SampleStepperModulationDeviceView.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/NotificationWindow.h"
#include "gui/views/PopUpMenu.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ModulationViewsTest::ModulationDeviceViewsFixture;
using VelmoraTest::Utf8;

// What each envelope device view shows the large editor.
struct TEnvelopeDeviceShown {
  TFilterDevice* mpDevice = nullptr;
  TFilterDeviceView* mpView = nullptr;
  TEnvelope* mpEnvelope = nullptr;
  TSwitchButton<bool>* mpSwitch = nullptr;
  std::string mTitle;
};

enum TEnvelopeDeviceKind { kEnvelopeDevice, kStepperDevice, kCombinedDevice };

// The instance's large editor in its dialog (detached) over the views.
class ModulationExternalEditorTest : public ModulationDeviceViewsFixture {
 protected:
  ModulationExternalEditorTest() {
    TExternalEnvelopeView::Create(false);
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    TBaseViewsPrefs::Instance()->mEnvelopeEditorIsDetached = true;
  }
  ~ModulationExternalEditorTest() override {
    if (TEnvelopeEditorDialog* dialog = Dialog()) dialog->Destroy();
    if (TNotificationWindow* note = TNotificationWindow::Instance()) note->Destroy();
    DropViews();
    TExternalEnvelopeView::Destroy();
    mRig.mpPlatform->mpMainWindow = nullptr;
  }
  static TExternalEnvelopeView& External() { return *TExternalEnvelopeView::Instance(); }
  static TEnvelopeEditorDialog* Dialog() { return TEnvelopeEditorDialog::Instance(); }
  // The views go as a chain view lets go of them.
  void DropViews() {
    for (const TPtr<TView>& view : mViews) mpWindowFrame->RemoveChild(view.Get());
    mViews.clear();
  }

  TEnvelopeDeviceShown Show(TEnvelopeDeviceKind kind, int target = TInstrumentTypes::kVolume) {
    TEnvelopeDeviceShown shown;
    if (kind == kEnvelopeDevice) {
      auto* device = Add<TSampleEnvelopeModulationDevice>(target);
      auto& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
      shown = {device, &view, &device->Nodes(), &view.ExternalEditorSwitch(),
               Utf8(view.ExternalEditorTitle())};
    } else if (kind == kStepperDevice) {
      auto* device = Add<TSampleStepperModulationDevice>(target);
      auto& view = ShowAs<TSampleStepperModulationDeviceView>(device);
      shown = {device, &view, &device->Nodes(), &view.ExternalEditorSwitch(),
               Utf8(view.ExternalEditorTitle())};
    } else {
      auto* device = Add<TSampleCompatibilityModulationDevice>(target);
      auto& view = ShowAs<TSampleCompatibilityModulationDeviceView>(device);
      shown = {device, &view, &device->EnvelopeNodes(), &view.ExternalEditorSwitch(),
               Utf8(view.ExternalEditorTitle())};
    }
    return shown;
  }
  void ClickSwitch(const TEnvelopeDeviceShown& shown) {
    Click(CentreOf(*shown.mpSwitch));
  }
  // The dialog's caption after "Envelope Editor - ".
  static std::string DialogTitle() { return Utf8(External().Title()); }
};

// Each view's switch opens the large editor on its envelope under its
// title, shows it open, follows the window closed by the user, and closes
// it again.
TEST_F(ModulationExternalEditorTest, TheSwitchOpensTheEditorAndFollowsItsWindow) {
  for (const TEnvelopeDeviceKind kind : {kEnvelopeDevice, kStepperDevice, kCombinedDevice}) {
    SCOPED_TRACE(int(kind));
    const TEnvelopeDeviceShown shown = Show(kind, TInstrumentTypes::kPanning);
    EXPECT_FALSE(shown.mpSwitch->IsOn());
    ClickSwitch(shown);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(External().IsShowing(shown.mpEnvelope));
    EXPECT_EQ(DialogTitle(), shown.mTitle);
    EXPECT_NE(shown.mTitle.find("Panning"), std::string::npos) << shown.mTitle;
    EXPECT_TRUE(shown.mpSwitch->IsOn());

    // The user closes the window: the switch goes off on the next paint.
    Dialog()->RequestClose();
    Draw();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(shown.mpSwitch->IsOn());

    ClickSwitch(shown);
    EXPECT_TRUE(External().IsShowing(shown.mpEnvelope));
    ClickSwitch(shown);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(shown.mpSwitch->IsOn());
    DropViews();
  }
}

// The open editor follows the device that becomes selected, with that
// device's title; a closed one stays closed.
TEST_F(ModulationExternalEditorTest, SelectingAnotherDeviceReShowsTheEditor) {
  const TEnvelopeDeviceShown first = Show(kEnvelopeDevice, TInstrumentTypes::kVolume);
  const TEnvelopeDeviceShown second = Show(kStepperDevice, TInstrumentTypes::kPitch);
  const TEnvelopeDeviceShown third = Show(kCombinedDevice, TInstrumentTypes::kCutoff);
  second.mpView->SetPosition(10, 160);
  third.mpView->SetPosition(10, 310);
  Draw();

  second.mpDevice->SetSelected(true);
  EXPECT_EQ(Dialog(), nullptr) << "closed stays closed";

  ClickSwitch(first);
  ASSERT_TRUE(External().IsShowing(first.mpEnvelope));
  for (const TEnvelopeDeviceShown* shown : {&second, &third, &first}) {
    shown->mpDevice->SetSelected(false);
    shown->mpDevice->SetSelected(true);
    EXPECT_TRUE(External().IsShowing(shown->mpEnvelope)) << shown->mTitle;
    EXPECT_EQ(DialogTitle(), shown->mTitle);
  }
  EXPECT_EQ(DialogTitle(), "Set 01 > Volume Envelope");
  // Deselecting leaves it.
  first.mpDevice->SetSelected(false);
  EXPECT_TRUE(External().IsShowing(first.mpEnvelope));
}

// Removing the device takes its view, which closes the editor on its
// envelope: a frame still holding the editor's envelope view reaches
// neither the view's snapping nor its play positions afterwards.
TEST_F(ModulationExternalEditorTest, RemovingTheDeviceClosesTheEditorOnItsEnvelope) {
  for (const TEnvelopeDeviceKind kind : {kEnvelopeDevice, kStepperDevice, kCombinedDevice}) {
    SCOPED_TRACE(int(kind));
    const TEnvelopeDeviceShown shown = Show(kind);
    ClickSwitch(shown);
    ASSERT_NE(Dialog(), nullptr);
    const TPtr<TEnvelopeView> held(&Dialog()->Content()->EnvelopeView());
    Set().RemoveDevice(shown.mpDevice);
    DropViews();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(External().IsVisible());
    TEnvelopePoint point{10, 0.5f};
    int32_t step = 1;
    held->Callbacks().Snap(held->SelectedEnvelope(), point, step);
    if (TEnvelopeGraphView* graph = held->SelectedGraph()) graph->UpdatePlayingPositions();
  }
  // Another device's editor stays open when a view goes.
  const TEnvelopeDeviceShown kept = Show(kEnvelopeDevice);
  ClickSwitch(kept);
  const TPtr<TSampleStepperModulationDevice> other(new TSampleStepperModulationDevice());
  Set().InsertDeviceForTarget(other.Get(), TInstrumentTypes::kVolume);
  {
    const TPtr<TSampleStepperModulationDeviceView> gone(
        new TSampleStepperModulationDeviceView(other.Get()));
  }
  EXPECT_TRUE(External().IsShowing(kept.mpEnvelope));
}

// A point dragged in the large editor is one undo step of the song and
// lands where the preferences snap it: the value to the divisions, the
// time to the embedded editor's grid. A division count of 0 or less snaps
// no value (its reciprocal once wrote NaN points).
TEST_F(ModulationExternalEditorTest, ADragInTheEditorIsOneStepSnappedByThePreferences) {
  TInstrumentEditorPrefs& prefs = *TInstrumentEditorPrefs::Instance();
  prefs.mModulationEnvelopeSnapYEnabled = true;
  prefs.mModulationEnvelopeSnapXEnabled = false;
  for (const int divisions : {4, 0, -2}) {
    SCOPED_TRACE(divisions);
    prefs.mModulationEnvelopeSnapYDivisions = divisions;
    auto* device = Add<TSampleEnvelopeModulationDevice>();
    TEnvelope& nodes = device->Nodes();
    nodes.DeleteAllPoints();
    nodes.LengthObservable().SetValue(1000);
    nodes.AddPoint(200, 0.5f);
    nodes.AddPoint(800, 1.0f);
    auto& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
    view.SetExternalEditorShown(true);
    ASSERT_NE(Dialog(), nullptr);
    TEnvelopeView& editor = Dialog()->Content()->EnvelopeView();
    editor.ZoomOutFully();
    mRig.Draw(Dialog());
    const TEnvelopeGraphView& graph = *editor.SelectedGraph();
    mpSong->ClearUndoHistory();
    const TPoint from{graph.PixelAtTime(200), graph.PixelAtValue(0.5f)};
    const TPoint to{graph.PixelAtTime(420), graph.PixelAtValue(0.7f)};
    // As the dialog's window runs a gesture.
    TMainFrameView& frame = *Dialog()->MainFrameView();
    Gesture([&] {
      frame.UpdateMouseOver(from.mX, from.mY, 0);
      frame.HandleMouseEvent(from.mX, from.mY, kMouseLeftDown, kMouseFlagLeftHeld);
      for (int i = 1; i <= 4; ++i) {
        const TPoint at{from.mX + (to.mX - from.mX) * i / 4, from.mY + (to.mY - from.mY) * i / 4};
        frame.UpdateMouseOver(at.mX, at.mY, kMouseFlagLeftHeld);
        frame.HandleMouseEvent(at.mX, at.mY, kMouseMove, kMouseFlagLeftHeld);
      }
      frame.HandleMouseEvent(to.mX, to.mY, kMouseLeftUp, 0);
    });
    EXPECT_EQ(Steps(), 1);
    ASSERT_EQ(nodes.PointCount(), 2);
    const float value = nodes.Point(0).mValue;
    ASSERT_TRUE(std::isfinite(value));
    if (divisions > 0) {
      EXPECT_FLOAT_EQ(value, 0.75f);
    } else {
      EXPECT_NEAR(value, 0.7f, 0.02f);
      EXPECT_NE(value, 0.75f);
    }
    EXPECT_NE(nodes.Point(0).mTime, 200);
    EXPECT_EQ(nodes.Point(0).mTime % 5, 0) << "the time snaps by the quantum at least";
    view.SetExternalEditorShown(false);
    DropViews();
  }
}

// The large editor's snap modes follow the device's tempo sync: "Grid",
// "Lines" and "Beats" in beats, "Grid" alone in milliseconds, where a
// chosen "Beats" falls back to "Grid".
TEST_F(ModulationExternalEditorTest, TheEditorsSnapModesFollowTheTempoSync) {
  TInstrumentEditorPrefs& prefs = *TInstrumentEditorPrefs::Instance();
  auto* device = Add<TSampleEnvelopeModulationDevice>();
  device->SetTempoSynced(true);
  auto& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
  ClickSwitch({device, &view, &device->Nodes(), &view.ExternalEditorSwitch(), ""});
  ASSERT_NE(Dialog(), nullptr);
  const auto modes = [] { return Dialog()->Content()->Toolbar().TimeSnapMenu()->EntryCount(); };
  ASSERT_NE(Dialog()->Content()->Toolbar().TimeSnapMenu(), nullptr);
  EXPECT_EQ(modes(), 3);
  prefs.mModulationEnvelopeSnapXMode.SetValue(kTimeSnapBeats);
  device->SetTempoSynced(false);
  EXPECT_EQ(modes(), 1);
  EXPECT_EQ(prefs.mModulationEnvelopeSnapXMode.Value(), int(kTimeSnapGrid));
  device->SetTempoSynced(true);
  EXPECT_EQ(modes(), 3);
}

// The large editor's ruler counts the same units as the device's, and
// follows the sync switch while it is open.
TEST_F(ModulationExternalEditorTest, TheEditorsRulerUnitFollowsTheDevice) {
  auto* device = Add<TSampleEnvelopeModulationDevice>();
  auto& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
  ClickSwitch({device, &view, &device->Nodes(), &view.ExternalEditorSwitch(), ""});
  ASSERT_NE(Dialog(), nullptr);
  const auto unit = [] { return Dialog()->Content()->EnvelopeView().LineResolution(); };
  EXPECT_EQ(unit(), 1000);
  device->SetTempoSynced(true);
  EXPECT_EQ(unit(), 256);
  device->SetTempoSynced(false);
  EXPECT_EQ(unit(), 1000);
}

// The toolbar's preset slots go through the view: a bipolar preset keeps
// a unipolar device unipolar, one undo step "Change Envelope"; an empty
// slot does nothing.
TEST_F(ModulationExternalEditorTest, ToolbarPresetsKeepThePolarity) {
  TInstrumentEditorPrefs& prefs = *TInstrumentEditorPrefs::Instance();
  TDocumentList<TEnvelope>& slots = *prefs.InstrumentEnvelopePresets().At(0);
  ASSERT_GE(slots.NodeCount(), 2);
  TEnvelope& stored = *slots.At(1);
  stored.DeleteAllPoints();
  stored.LengthObservable().SetValue(3000);
  stored.AddPoint(0, 1.0f);
  stored.AddPoint(2000, 0.0f);
  stored.PolarityObservable().SetEnumValue(TEnvelope::kBipolar);
  slots.At(0)->DeleteAllPoints();
  auto* device = Add<TSampleEnvelopeModulationDevice>();
  device->Nodes().PolarityObservable().SetEnumValue(TEnvelope::kUnipolar);
  auto& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
  TSampleEnvelopeModulationDeviceToolbarView& toolbar = view.Toolbar();
  ASSERT_NE(toolbar.PresetButtons(), nullptr);
  EXPECT_NE(toolbar.TimeBox(), nullptr);
  EXPECT_NE(toolbar.ValueBox(), nullptr);
  EXPECT_NE(toolbar.LengthBox(), nullptr);
  EXPECT_EQ(toolbar.TimeSnapMenu(), nullptr);
  mpSong->ClearUndoHistory();
  Gesture([&] { toolbar.RecallPreset(0); });
  EXPECT_EQ(Steps(), 0);
  Gesture([&] { toolbar.RecallPreset(1); });
  EXPECT_EQ(device->Nodes().Length(), 3000);
  EXPECT_EQ(device->Nodes().PointCount(), 2);
  EXPECT_EQ(device->Nodes().Polarity(), TEnvelope::kUnipolar);
  EXPECT_EQ(VelmoraTest::LastStepName(*mpSong), "Change Envelope");
}

// The views over the song's engine: a held note of a sample that runs the
// first set.
class ModulationDevicePlayPositionsTest : public ModulationDeviceViewsFixture {
 protected:
  ModulationDevicePlayPositionsTest() : mEngine(mpSong.Get(), 44100, 256) {
    TSample& sample = *Samples().InsertSample(0, false, false, 0);
    EXPECT_TRUE(sample.CreateSampleData(1 << 16, 1, 16, 44100));
    sample.ModulationSetIndex().SetValue(0);
    Samples().SetSelectedModulationSetIndex(0);
    mEngine.Render(1);
  }
  void PlayNote(int track, int column) {
    TScopedThreadRole role(kThreadRoleAudio);
    mEngine.Get()->PlayerSong().TriggerNote(track, column, 48, 0, 0, 1.0f, false, true);
  }
  // What the editor's graph marks on its next timer turn.
  static std::vector<float> Marks(TEnvelopeView& editor) {
    TEnvelopeGraphView& graph = *editor.SelectedGraph();
    graph.UpdatePlayingPositions();
    std::vector<float> marks;
    for (int32_t i = 0; i < graph.PlayingPositionCount(); ++i) {
      marks.push_back(graph.PlayingPositions()[i].mPosition);
    }
    return marks;
  }

  TScopedSongEngine mEngine;
};

// Each envelope editor marks where its device stands in the sounding
// voices of every track, moving on with the blocks, inside the envelope;
// none while another instrument or set is selected or the device is off.
// Reading the marks on the timer allocates nothing.
TEST_F(ModulationDevicePlayPositionsTest, EditorsMarkTheVoicesOfTheSelectedInstrumentAndSet) {
  auto* envelope = Add<TSampleEnvelopeModulationDevice>(TInstrumentTypes::kVolume);
  auto* stepper = Add<TSampleStepperModulationDevice>(TInstrumentTypes::kPitch);
  auto& envelopeView = ShowAs<TSampleEnvelopeModulationDeviceView>(envelope);
  auto& stepperView = ShowAs<TSampleStepperModulationDeviceView>(stepper);
  stepperView.SetPosition(10, 160);
  mEngine.Render(1);
  EXPECT_TRUE(Marks(envelopeView.Editor()).empty()) << "no note yet";
  PlayNote(0, 0);
  mEngine.Render(2);
  PlayNote(0, 1);
  mEngine.Render(2);
  const std::vector<float> first = Marks(envelopeView.Editor());
  ASSERT_EQ(first.size(), 2u) << "one voice on each column";
  EXPECT_GT(first[0], first[1]) << "the earlier note is further on";
  EXPECT_GT(first[0], 0.0f);
  EXPECT_LE(first[0], float(envelope->Nodes().Length() - 1));
  const std::vector<float> steps = Marks(stepperView.Editor());
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_GE(steps[0], 0.0f);
  EXPECT_LE(steps[0], float(stepper->Nodes().Length() - 1));
  mEngine.Render(4);
  EXPECT_GT(Marks(envelopeView.Editor())[0], first[0]) << "it moves on";
  Screenshot("envelope-play-positions");

  TEnvelopeGraphView& graph = *envelopeView.Editor().SelectedGraph();
  const uint64_t before = AllocationCounter::ThreadCount();
  graph.UpdatePlayingPositions();
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);

  // Another set selected: none; back: again.
  Samples().InsertModulationSet(1);
  Samples().SetSelectedModulationSetIndex(1);
  EXPECT_TRUE(Marks(envelopeView.Editor()).empty());
  Samples().SetSelectedModulationSetIndex(0);
  EXPECT_EQ(Marks(envelopeView.Editor()).size(), 2u);
  // Another instrument selected.
  mpSong->SetNumberOfInstruments(2);
  mpSong->SetSelectedInstrumentIndex(1);
  EXPECT_TRUE(Marks(envelopeView.Editor()).empty());
  mpSong->SetSelectedInstrumentIndex(0);
  EXPECT_EQ(Marks(envelopeView.Editor()).size(), 2u);
  // The device switched off.
  envelope->IsActiveParameter()->SetValue(0.0f);
  EXPECT_TRUE(Marks(envelopeView.Editor()).empty());
}

}  // namespace

}  // namespace velmora
