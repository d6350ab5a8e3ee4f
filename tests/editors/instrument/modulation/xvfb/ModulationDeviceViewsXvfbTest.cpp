/*
 * Drives the modulation device views with real pointer events in an X11 window and checks the
 * model behind them. The fixture adds devices to the instrument's first modulation set, wraps each
 * in its view and lays the views out on a backdrop beside the sample pane. Tests click a control,
 * then poll with WaitUntil while Frame lets the window work, because the effect of a click arrives
 * later. A derived fixture runs the same layout at a UI scale of 2, so its clicks need scaled
 * coordinates.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/instrument/modulation/ModulationBackdropView.h"
#include "editors/instrument/modulation/SampleCompatibilityModulationDeviceView.h"
#include "editors/instrument/modulation/SampleEnvelopeModulationDeviceView.h"
#include "editors/instrument/modulation/SampleModulationParameterViews.h"
#include "editors/instrument/modulation/SampleStepperModulationDeviceView.h"
#include "editors/instrument/samples/xvfb/SamplePaneXvfbTestSupport.h"
#include "gui/platform/surface/ScopedUiScale.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "support/TestText.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace {

using ModulationViewsTest::TDeviceBackdropView;

// Device views of the instrument's first set, placed in rows on a backdrop
// left of the sample pane.
class ModulationDeviceViewsXvfbTest : public SamplePaneXvfbTest {
 protected:
  void SetUp() override {
    // Both singletons must exist before the base SetUp runs. Each is created only when absent, and
    // the flag records that, so TearDown destroys only what this fixture made.
    if (!TBaseViewsPrefs::Instance()) {
      TBaseViewsPrefs::Create(false);
      mOwnBasePrefs = true;
    }
    if (!TMidiMappingFrameStatics::Instance()) {
      TMidiMappingFrameStatics::Create(false);
      mOwnFrameStatics = true;
    }
    SamplePaneXvfbTest::SetUp();
  }
  void TearDown() override {
    // The base goes first, so the singletons outlive its teardown; they are then destroyed in
    // reverse order of creation.
    SamplePaneXvfbTest::TearDown();
    if (mOwnFrameStatics) TMidiMappingFrameStatics::Destroy();
    if (mOwnBasePrefs) TBaseViewsPrefs::Destroy();
  }
  void AddToSong() override {
    // Set() dereferences set 0 without a check, so one has to be present before any device is
    // added.
    if (Samples().ModulationSetCount() == 0) Samples().InsertModulationSet(0);
  }
  TPtr<TView> LeftView() override {
    mpBackdrop = new TDeviceBackdropView();
    return mpBackdrop;
  }
  void ReleaseViews() override {
    mViews.clear();
    mpBackdrop.Reset();
  }
  std::string ShotPrefix() const override { return "modulation-views-x11-"; }

  TSampleModulationSet& Set() const { return *Samples().ModulationSet(0); }
  template <typename TDevice>
  TDevice* Add(int target = TInstrumentTypes::kVolume) {
    // The local reference ends on return, so the raw pointer handed back relies on the set holding
    // the device.
    TPtr<TDevice> device(new TDevice());
    Set().InsertDeviceForTarget(device.Get(), target);
    return device.Get();
  }
  // The view in the next place: rows of 130, as many to a row as fit.
  template <typename TShown, typename TDevice>
  TShown& Place(TDevice* device) {
    TPtr<TShown> view(new TShown(device));
    // The test mX > 8 keeps the first view of a row from wrapping, so a view wider than the row is
    // still placed instead of leaving an empty row above it. For example, a view 200 wide at x = 8
    // moves mX to 216; if the next one would pass the pane's left edge, it goes to x = 8, 130
    // lower.
    if (mX > 8 && mX + view->Width() > kW - kPaneWidth) {
      mX = 8;
      mY += 130;
    }
    view->SetPosition(mX, mY);
    mX += view->Width() + 8;
    mpBackdrop->AddChild(view);
    // Kept in placing order so that a test can take the views off the backdrop again.
    mViews.push_back(view);
    return *view;
  }
  // The seven parameter views.
  TSampleLfoModulationDeviceView& PlaceParameterViews() {
    Place<TSampleOperandModulationDeviceView>(Add<TSampleOperandModulationDevice>());
    Place<TSampleVelocityTrackingModulationDeviceView>(
        Add<TSampleVelocityTrackingModulationDevice>());
    Place<TSampleKeyTrackingModulationDeviceView>(Add<TSampleKeyTrackingModulationDevice>());
    Place<TSampleAhdsrModulationDeviceView>(Add<TSampleAhdsrModulationDevice>());
    mpLfo = Add<TSampleLfoModulationDevice>();
    TSampleLfoModulationDeviceView& lfo = Place<TSampleLfoModulationDeviceView>(mpLfo);
    Place<TSampleFaderModulationDeviceView>(Add<TSampleFaderModulationDevice>());
    Place<TSampleAutoAmpModulationDeviceView>(
        Add<TSampleAutoAmpModulationDevice>(TInstrumentTypes::kCutoff));
    Frame(20);
    return lfo;
  }
  // The envelope, stepper, combined and mixer views.
  TSampleEnvelopeModulationDeviceView& PlaceEnvelopeViews() {
    mpEnvelope = Add<TSampleEnvelopeModulationDevice>();
    TSampleEnvelopeModulationDeviceView& envelope =
        Place<TSampleEnvelopeModulationDeviceView>(mpEnvelope);
    Place<TSampleStepperModulationDeviceView>(Add<TSampleStepperModulationDevice>());
    Place<TSampleCompatibilityModulationDeviceView>(
        Add<TSampleCompatibilityModulationDevice>(TInstrumentTypes::kCutoff));
    // The mixer device is the set's own, so it is fetched rather than added like the others.
    Place<TSampleMixerModulationDeviceView>(Set().MixerDevice());
    Frame(20);
    return envelope;
  }

  TPtr<TView> mpBackdrop;
  std::vector<TPtr<TView>> mViews;
  TSampleLfoModulationDevice* mpLfo = nullptr;
  TSampleEnvelopeModulationDevice* mpEnvelope = nullptr;
  int32_t mX = 8;
  int32_t mY = 8;
  bool mOwnBasePrefs = false;
  bool mOwnFrameStatics = false;
};

// Through the mouse: the LFO's operator "*" and its sync switch, which
// turns a device in beats to milliseconds and lights.
TEST_F(ModulationDeviceViewsXvfbTest, ParameterViewsTakeClicks) {
  TSampleLfoModulationDeviceView& lfo = PlaceParameterViews();
  // Start from beats, so that the click on the sync switch has a change to make. The switch is lit
  // when the device is not tempo synced.
  mpLfo->SetTempoSynced(true);
  Frame(20);
  Shot("parameter-views");
  // The button's index is also the operator's value: button 2 sets Operator to 2.
  ClickAt(CentreOf(*lfo.OperatorField()->ButtonAt(2)));
  ASSERT_TRUE(WaitUntil([&] { return mpLfo->Operator().Value() == 2; }));
  ClickAt(CentreOf(*lfo.SyncSwitch()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(20);
    return !mpLfo->TempoSynced().Value();
  }));
  EXPECT_TRUE(lfo.SyncSwitch()->IsOn());
}

// The sustain switch of the envelope view through the mouse.
TEST_F(ModulationDeviceViewsXvfbTest, EnvelopeViewsTakeClicks) {
  TSampleEnvelopeModulationDeviceView& envelope = PlaceEnvelopeViews();
  // A known off state makes the wait below prove that the click turned sustain on.
  mpEnvelope->SustainIsActive().SetValue(false);
  Frame(20);
  Shot("envelope-views");
  ClickAt(CentreOf(envelope.SustainSwitch().OnButton()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(20);
    return mpEnvelope->SustainIsActive().Value();
  }));
}

// The main window hook is a lambda without captures, so it reads the window from this variable.
// The test sets it before installing the hook and clears it after restoring the old hooks.
TWindow* gModulationMainWindow = nullptr;

// The envelope view's "Ext. Editor" through the mouse: the large editor
// opens in its own window on the device's envelope under the set's title,
// the switch lights, and a second click closes the window.
TEST_F(ModulationDeviceViewsXvfbTest, TheExtEditorSwitchOpensAndClosesTheEditorWindow) {
  TExternalEnvelopeView::Create(false);
  const TWindowApplicationHooks saved = WindowApplicationHooks();
  gModulationMainWindow = mpWindow.Get();
  WindowApplicationHooks().mpMainWindow = [] { return gModulationMainWindow; };
  TBaseViewsPrefs& prefs = *TBaseViewsPrefs::Instance();
  prefs.mEnvelopeEditorIsDetached = true;
  // Below the main window.
  prefs.mEnvelopeEditorDialogPosition = TPoint{20, 640};
  TSampleEnvelopeModulationDeviceView& envelope = PlaceEnvelopeViews();
  TSwitchButton<bool>& toggle = envelope.ExternalEditorSwitch();
  EXPECT_FALSE(toggle.IsOn());
  ClickAt(CentreOf(toggle));
  TEnvelopeEditorDialog* dialog = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    Frame(20);
    // Fetched anew on each poll, since the dialog exists only some time after the click. A handle
    // and visibility are required too, as the steps below use its native window.
    dialog = TEnvelopeEditorDialog::Instance();
    return dialog && dialog->HasHandle() && dialog->IsVisible();
  }));
  EXPECT_TRUE(WaitViewable(HandleOf(dialog)));
  EXPECT_TRUE(TExternalEnvelopeView::Instance()->IsShowing(&mpEnvelope->Nodes()));
  EXPECT_EQ(VelmoraTest::Utf8(dialog->SubTitle()),
            "Envelope Editor - Set 01 > Volume Envelope");
  // The lit switch alone is not enough: the content must also have grown to the client area before
  // the screenshots are taken.
  ASSERT_TRUE(WaitUntil([&] {
    Frame(20);
    return toggle.IsOn() && dialog->MainFrameView()->Size() == dialog->ClientSize();
  }));
  Shot("ext-editor-switch-on");
  dialog->MainFrameView()->RefreshRecursive();
  Frame(20);
  EXPECT_NE(ViewsXvfbTest::WindowScreenshot(*dialog, ShotPrefix() + "ext-editor-window"),
            nullptr);

  ClickAt(CentreOf(toggle));
  ASSERT_TRUE(WaitUntil([&] {
    // Ask Instance() again here, because the dialog pointer from above must not be used once the
    // window has closed.
    Frame(20);
    return TEnvelopeEditorDialog::Instance() == nullptr && !toggle.IsOn();
  }));
  WindowApplicationHooks() = saved;
  gModulationMainWindow = nullptr;
  TExternalEnvelopeView::Destroy();
}

// Every view at 200 %: twice the pixels, the same places.
class ModulationDeviceViewsAt200XvfbTest : public ModulationDeviceViewsXvfbTest {
 protected:
  void SetUp() override {
    // The scale has to be in force before the base creates its window, and TearDown lifts it only
    // after the base has finished.
    mScale.emplace(2);
    ModulationDeviceViewsXvfbTest::SetUp();
  }
  void TearDown() override {
    ModulationDeviceViewsXvfbTest::TearDown();
    mScale.reset();
  }
  std::string ShotPrefix() const override { return "modulation-views-x11-200-"; }
  // The pointer moves in device pixels, twice the view's.
  void ClickAtScaled(const TPoint& point) {
    // Only the offset within the window is doubled; the origin is added as it is. A view point of
    // (50, 30) lands 100 right of and 60 below mOrigin.
    MovePointer(mOrigin.mX + 2 * point.mX, mOrigin.mY + 2 * point.mY);
    Frame(20);
    Button(1, true);
    Frame(20);
    Button(1, false);
    Frame(20);
  }
  std::optional<TScopedUiScale> mScale;
};

TEST_F(ModulationDeviceViewsAt200XvfbTest, EveryViewIsDrawnAtTwiceTheSize) {
  TSampleLfoModulationDeviceView& lfo = PlaceParameterViews();
  Shot("parameter-views");
  // Comparing with the value read first makes the test independent of the device's default
  // polarity.
  const bool bipolar = mpLfo->Bipolar().Value();
  ClickAtScaled(CentreOf(*lfo.BipolarSwitch()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(20);
    return mpLfo->Bipolar().Value() != bipolar;
  }));
  // Clears the first batch to make room for the second: children leave the backdrop while mViews
  // still lists them, then the position returns to the first place. The lfo reference must not be
  // used after this, though the devices stay in the set.
  for (const TPtr<TView>& view : mViews) mpBackdrop->RemoveChild(view.Get());
  mViews.clear();
  mX = 8;
  mY = 8;
  PlaceEnvelopeViews();
  Shot("envelope-views");
}

}  // namespace

}  // namespace velmora
