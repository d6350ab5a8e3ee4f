/*
 * Exercises the LFO device's editor: its custom envelope panel, the playing line, the reset
 * button, the stored envelope presets and the link to the large external editor. The fixture
 * creates the global presets and the external editor before the view, since the view works with
 * both, and tears them down after it. Tests change the device or click its buttons, then read the
 * view, the shared preset slots or the external editor. The preset slots and the external editor
 * are shared between devices, so several tests add a second LFO to check that one view leaves the
 * other's envelope alone. A separate fixture with a song covers the frequency text.
 */
#include "editors/device_editors/LfoDeviceEditors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "devices/registry/meta/LfoDevice.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/device_editors/SongDeviceEditorTestSupport.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/song/GlobalSongData.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::DeviceEditorFixture;

// Filled by the hook function below. It lives outside the fixture and keeps its contents between
// tests, so it is cleared before use.
std::vector<int> gLfoResetGestures;
void RecordLfoResetGesture(void*, const TParameterList&, uint8_t flag) {
  gLfoResetGestures.push_back(flag);
}

// The control with the caption anywhere below the view.
TButton* LfoButtonCaptioned(const TView& view, const std::string& caption) {
  // Checks a child before going below it and returns the first match. A button that is hidden, or
  // sits under a hidden parent, is passed over and the search goes on; null means that no shown
  // button has the caption.
  for (const TPtr<TView>& child : view.Children()) {
    auto* button = dynamic_cast<TButton*>(child.Get());
    if (button && VelmoraTest::Utf8(button->Caption()) == caption && button->IsShownInTree())
      return button;
    if (TButton* found = LfoButtonCaptioned(*child, caption)) return found;
  }
  return nullptr;
}

// An LFO in the chain with its editor, the shared presets and the large
// editor's place.
class LfoDeviceViewTest : public DeviceEditorFixture {
 protected:
  LfoDeviceViewTest() {
    // The presets and the external editor have to exist before the view is shown, because the
    // preset buttons reflect the global slots.
    TVelmoraTrackDspsPrefs::Create(false);
    TExternalEnvelopeView::Create(false);
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    mpLfo = Add<TLfoDevice>();
    mpView = Show<TLfoDeviceView>(mpLfo);
    // Adding the device may leave undo steps behind; a test that expects nothing to undo needs a
    // clean start.
    Document().ClearUndoHistory();
  }
  ~LfoDeviceViewTest() override {
    // A detached editor may still be open with this LFO's envelope, so its dialog goes before the
    // views do.
    if (TEnvelopeEditorDialog* dialog = TEnvelopeEditorDialog::Instance()) dialog->Destroy();
    // Goes through the whole list, as some tests show a second LFO's view.
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
    mpView = nullptr;
    // The singletons go after the last view reference, in the reverse of the order in which they
    // were created.
    TExternalEnvelopeView::Destroy();
    TVelmoraTrackDspsPrefs::Destroy();
    mRig.mpPlatform->mpMainWindow = nullptr;
  }
  void SetType(int type) { mpLfo->mpType->GuiValueObservable().SetValue(float(type)); }
  TEnvelope& Envelope() { return *mpLfo->mpCustomEnvelope; }
  // These slots belong to the global preferences and not to one LFO, so storing a preset changes
  // what other LFO views offer.
  TDocumentList<TEnvelope>& Slots() {
    return TVelmoraTrackDspsPrefs::Instance()->LfoDeviceEnvelopePresets();
  }
  TButton& Slot(int32_t slot) {
    // Slots count from 1 and lie in two rows of three. Slot 5 gives row 1 and (5 - 1) % 3 = 1, the
    // middle button of the second row.
    return *mpView->PresetButtons(slot <= 3 ? 0 : 1).ButtonAt((slot - 1) % 3);
  }
  TExternalEnvelopeView& External() { return *TExternalEnvelopeView::Instance(); }

  TLfoDevice* mpLfo = nullptr;
  TPtr<TLfoDeviceView> mpView;
};

TEST_F(LfoDeviceViewTest, TheEnvelopePanelShowsWithCustomAndWidensTheFrame) {
  EXPECT_FALSE(mpView->EnvelopePanel().IsVisible());
  const int32_t narrow = mpView->Width();
  Screenshot("lfo-sine");
  SetType(TLfoDevice::kCustom);
  EXPECT_TRUE(mpView->EnvelopePanel().IsVisible());
  // The frame grows by exactly the panel's width, and returns to the narrow width once another
  // type is chosen.
  EXPECT_EQ(mpView->Width(), narrow + mpView->EnvelopePanel().Width());
  Screenshot("lfo-custom");
  SetType(TLfoDevice::kSaw);
  EXPECT_FALSE(mpView->EnvelopePanel().IsVisible());
  EXPECT_EQ(mpView->Width(), narrow);
  // the small editor's settings
  TEnvelopeView& view = mpView->EnvelopeView();
  EXPECT_EQ(VelmoraTest::Utf8(view.Title()), "LFO Device Automation");
  EXPECT_EQ(view.SelectedEnvelope(), &Envelope());
  float step = 0.0f;
  float factor = 0.0f;
  // Step and factor come back through the reference arguments; they start at 0 so that a call
  // which sets nothing would fail the checks.
  view.TimeGrid(step, factor);
  EXPECT_EQ(step, 1.0f);
  EXPECT_EQ(factor, 4.0f);
  EXPECT_EQ(view.LengthRange(), (TRange<int32_t>{1, 1024}));
  EXPECT_TRUE(view.ShowsFullLength());
  EXPECT_EQ(view.Size(), (TSurfaceSize{176, 112}));
}

TEST_F(LfoDeviceViewTest, ThePlayingLineFollowsThePhaseOverTheLength) {
  struct TCase {
    int mLength;
    TEnvelope::TPlayMode mMode;
    bool mAdjusted;
    float mPhase;
    float mPosition;
  };
  // The position is phase / 360 times the length. With the adjusted length on, and a mode other
  // than points, one is taken off the length: 180 degrees of 64 gives 0.5 * 63 = 31.5, while
  // points mode gives 32. A length of 1 is not reduced to 0, so half a cycle still gives 0.5.
  const TCase cases[] = {
      {64, TEnvelope::kLinear, true, 180.0f, 31.5f},
      {64, TEnvelope::kLinear, false, 180.0f, 32.0f},
      {64, TEnvelope::kPoints, true, 180.0f, 32.0f},
      {64, TEnvelope::kCurve, true, 90.0f, 15.75f},
      {16, TEnvelope::kLinear, false, 0.0f, 0.0f},
      {16, TEnvelope::kLinear, false, 359.0f, 359.0f / 22.5f},
      {1, TEnvelope::kLinear, true, 180.0f, 0.5f},
  };
  for (const TCase& test : cases) {
    Envelope().LengthObservable() = test.mLength;
    Envelope().PlayModeObservable().SetEnumValue(test.mMode);
    mpLfo->mUseAdjustedEnvelopeLength = test.mAdjusted;
    mpLfo->SetDisplayedPhase(test.mPhase);
    TEnvelopeGraphView& graph = *mpView->EnvelopeView().SelectedGraph();
    // Called by hand in place of a running frame, so the phase set just before is picked up at
    // once.
    graph.UpdatePlayingPositions();
    ASSERT_EQ(graph.PlayingPositionCount(), 1);
    EXPECT_FLOAT_EQ(graph.PlayingPositions()[0].mPosition, test.mPosition)
        << test.mLength << " " << test.mMode << " " << test.mAdjusted << " " << test.mPhase;
  }
}

TEST_F(LfoDeviceViewTest, ResetWritesZeroOnBothClicksWithItsGesture) {
  SetType(TLfoDevice::kSin);
  // The hook is global and gets no context, which is why the recording goes to a file-level
  // vector.
  SetParameterGestureHook(&RecordLfoResetGesture, nullptr);
  gLfoResetGestures.clear();
  Draw();
  TButton* reset = LfoButtonCaptioned(*mpView, "Reset");
  ASSERT_NE(reset, nullptr);
  // The parameter is moved off zero before each click, otherwise a click that wrote nothing would
  // pass as well.
  mpLfo->mpReset->SetValue(-1.0f);
  ClickCentre(*reset, false);
  EXPECT_EQ(mpLfo->mpReset->Value(), 0.0f);
  mpLfo->mpReset->SetValue(-1.0f);
  ClickCentre(*reset, true);
  EXPECT_EQ(mpLfo->mpReset->Value(), 0.0f);
  // The flag tells the buttons apart: 0 for the left click, then 1 for the right one, one gesture
  // each.
  EXPECT_EQ(gLfoResetGestures, (std::vector<int>{0, 1}));
  // Unhooked again so that later tests do not record into the vector.
  SetParameterGestureHook(nullptr, nullptr);
}

TEST_F(LfoDeviceViewTest, ARightClickStoresASlotAndALeftClickRecallsIt) {
  SetType(TLfoDevice::kCustom);
  Draw();
  // The paths count from 0, so entry 2 belongs to slot 3.
  EXPECT_EQ(VelmoraTest::Utf8(mpView->PresetBitmapPaths()[2]), "Icons/InactivePreset3.bmp");
  EXPECT_EQ(VelmoraTest::Utf8(Slot(3).ToolTipText()),
            "No preset stored.\nStore a preset with a right mouse button click.");
  // The point count is remembered here, before storing, to recognise the envelope after it has
  // been recalled.
  const std::string before = std::to_string(Envelope().PointCount());
  // a left click on an empty slot changes nothing
  ClickCentre(Slot(3));
  EXPECT_FALSE(Document().CanUndo());
  ClickCentre(Slot(3), true);
  EXPECT_TRUE(Slots().At(2)->HasPoints());
  EXPECT_EQ(VelmoraTest::Utf8(mpView->PresetBitmapPaths()[2]), "Icons/Preset3.bmp");
  EXPECT_EQ(VelmoraTest::Utf8(Slot(3).ToolTipText()),
            "Click to recall the stored envelope preset.");
  // Slot 5 lies in the second row, where the stored tooltip is worded differently from slot 3's.
  ClickCentre(Slot(5), true);
  EXPECT_EQ(VelmoraTest::Utf8(Slot(5).ToolTipText()), "Click to recall the stored preset.");
  // recalled over a changed envelope: one step
  Envelope().DeleteAllPoints();
  Envelope().AddPoint(3, 0.25f);
  Document().ClearUndoHistory();
  EXPECT_EQ(Gesture([&] { ClickCentre(Slot(3)); }), "Change Envelope");
  EXPECT_EQ(std::to_string(Envelope().PointCount()), before);
  // The stored envelope begins at time 0, whereas the replaced one had its only point at 3.
  EXPECT_EQ(Envelope().Point(0).mTime, 0);
  Screenshot("lfo-presets");
}

TEST_F(LfoDeviceViewTest, MissingSlotsOfADamagedFileStayEmpty) {
  // Index 5 is slot 6, so the list is left shorter than the number of buttons.
  Slots().RemoveAt(5);
  mpView->UpdatePresetButtons();
  SetType(TLfoDevice::kCustom);
  Draw();
  // Both a store and a recall are tried on the missing slot; neither may add an entry or read past
  // the end of the list.
  ClickCentre(Slot(6), true);
  ClickCentre(Slot(6));
  EXPECT_EQ(Slots().NodeCount(), 5);
  EXPECT_EQ(VelmoraTest::Utf8(mpView->PresetBitmapPaths()[5]), "Icons/InactivePreset6.bmp");
}

TEST_F(LfoDeviceViewTest, TheExternalEditorFollowsTheLfo) {
  // With this preference set the large editor opens in its own dialog instead of an embedded
  // panel.
  TBaseViewsPrefs::Instance()->mEnvelopeEditorIsDetached = true;
  SetType(TLfoDevice::kCustom);
  Draw();
  TButton* open = LfoButtonCaptioned(*mpView, "Ext. Editor");
  ASSERT_NE(open, nullptr);
  ClickCentre(*open);
  ASSERT_TRUE(External().IsShowing(&Envelope()));
  EXPECT_EQ(VelmoraTest::Utf8(External().Title()), VelmoraTest::Utf8(mpView->EnvelopeTitle()));
  EXPECT_EQ(VelmoraTest::Utf8(mpView->EnvelopeTitle()),
            VelmoraTest::Utf8(mpLfo->DisplayName()) + " > Custom LFO Envelope");
  // a rename follows
  mpLfo->SetCustomName(TString(u"Wobble"));
  // The title is checked right after the rename, so the view has to pass the new name on without a
  // redraw.
  EXPECT_EQ(VelmoraTest::Utf8(External().Title()), "Wobble > Custom LFO Envelope");
  // leaving Custom closes it
  SetType(TLfoDevice::kSin);
  EXPECT_FALSE(External().IsVisible());

  // another LFO's editor stays open when this one leaves Custom
  auto* other = Add<TLfoDevice>();
  const TPtr<TLfoDeviceView> otherView = Show<TLfoDeviceView>(other);
  otherView->SetPosition(10, 150);
  other->mpType->GuiValueObservable().SetValue(float(TLfoDevice::kCustom));
  // The editor is pointed at the other LFO's envelope, so each step below shows whether this view
  // takes it over or leaves it alone.
  External().Show(&otherView->EnvelopeView(), nullptr, otherView->EnvelopeTitle());
  SetType(TLfoDevice::kCustom);
  // switching to Custom with the editor open re-targets it
  EXPECT_TRUE(External().IsShowing(&Envelope()));
  External().Show(&otherView->EnvelopeView(), nullptr, otherView->EnvelopeTitle());
  // Leaving Custom may close the editor only when it shows this LFO's own envelope; here it shows
  // the other's, so it stays.
  SetType(TLfoDevice::kSaw);
  EXPECT_TRUE(External().IsShowing(other->mpCustomEnvelope.Get()));
  // renaming this LFO leaves the other's title alone
  mpLfo->SetCustomName(TString(u"Tremolo"));
  EXPECT_EQ(VelmoraTest::Utf8(External().Title()), VelmoraTest::Utf8(otherView->EnvelopeTitle()));
  // selecting the device while Custom re-targets the open editor
  SetType(TLfoDevice::kCustom);
  External().Show(&otherView->EnvelopeView(), nullptr, otherView->EnvelopeTitle());
  // Deselected first so that selecting is a real change the view gets to hear about.
  mpLfo->SetSelected(false);
  mpLfo->SetSelected(true);
  EXPECT_TRUE(External().IsShowing(&Envelope()));
}

TEST_F(LfoDeviceViewTest, HooksStopWhenTheViewDiesWhileTheDialogShowsItsEnvelope) {
  TBaseViewsPrefs::Instance()->mEnvelopeEditorIsDetached = true;
  SetType(TLfoDevice::kCustom);
  auto* other = Add<TLfoDevice>();
  const TPtr<TLfoDeviceView> otherView = Show<TLfoDeviceView>(other);
  External().Show(&otherView->EnvelopeView(), nullptr, otherView->EnvelopeTitle());
  TEnvelopeEditorDialog* dialog = TEnvelopeEditorDialog::Instance();
  ASSERT_NE(dialog, nullptr);
  // held as a frame still running would hold it
  const TPtr<TEnvelopeView> editor(&dialog->Content()->EnvelopeView());
  TEnvelopeGraphView& graph = *editor->SelectedGraph();
  graph.UpdatePlayingPositions();
  EXPECT_EQ(graph.PlayingPositionCount(), 1);
  // the other view goes, which asks its editor to close
  mpFrame->RemoveChild(otherView.Get());
  // The fixture's list also holds the second view, and only that entry is erased, as mpView has to
  // live on.
  for (auto it = mViews.begin(); it != mViews.end(); ++it) {
    if (it->Get() == otherView.Get()) {
      mViews.erase(it);
      break;
    }
  }
  // The local pointer is the remaining holder; the cast lets a const variable give up the view in
  // the middle of the test.
  const_cast<TPtr<TLfoDeviceView>&>(otherView) = nullptr;
  // The graph runs on past the LFO view that supplied its playing position. It has to end up with
  // no position instead of asking a view that no longer exists.
  for (int frame = 0; frame < 3; ++frame) graph.UpdatePlayingPositions();
  EXPECT_EQ(graph.PlayingPositionCount(), 0);
  EXPECT_EQ(TEnvelopeEditorDialog::Instance(), nullptr);
}

TEST_F(LfoDeviceViewTest, AnEditorLeftOnTheEnvelopeGoesWithTheViewWhenHidden) {
  // With the preference off the editor goes into the embedded panel that is set below.
  TBaseViewsPrefs::Instance()->mEnvelopeEditorIsDetached = false;
  const TPtr<EnvelopeViewTest::TTestEmbeddedPanel> panel(new EnvelopeViewTest::TTestEmbeddedPanel());
  panel->SetSize(600, 300);
  mpFrame->AddChild(panel);
  External().SetEmbeddedView(panel.Get());
  SetType(TLfoDevice::kCustom);
  External().Show(&mpView->EnvelopeView(), nullptr, mpView->EnvelopeTitle());
  ASSERT_NE(panel->Content(), nullptr);
  // another tab covers the panel: not shown, still holding the envelope
  panel->SetVisible(false);
  ASSERT_FALSE(External().IsVisible());
  for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
  mViews.clear();
  mpView = nullptr;
  // Destroying the LFO view has to empty the panel even though the panel was hidden.
  EXPECT_EQ(panel->Content(), nullptr);
  // The external editor is global and the panel is local to this test, so the link is cut before
  // the panel goes.
  External().SetEmbeddedView(nullptr);
  mpFrame->RemoveChild(panel.Get());
}

// Songs of the older timing count the LFO's lines per cycle in their ticks
// per line: the "Frequency" text follows a change of them at once.
class LfoDeviceInSongViewTest : public DeviceEditorTest::SongDeviceEditorFixture {};

TEST_F(LfoDeviceInSongViewTest, TheFrequencyTextFollowsTheTicksPerLine) {
  TGlobalSongData& data = *mpSong->GlobalSongData();
  // One below the version that brought the new timing selects the older way of counting.
  data.PlaybackEngineVersion().SetValue(kEngineVersionNewTiming - 1);
  data.TicksPerLine().SetValue(6);
  TPtr<TLfoDevice> lfo(new TLfoDevice());
  TrackChain(0).AppendDevice(lfo.Get());
  // At this value the text works out as 384 divided by the ticks per line: 384 / 6 = 64, 384 / 12
  // = 32 and 384 / 3 = 128.
  lfo->mpFrequency->SetValue(0.9375f);
  const TPtr<TLfoDeviceView> view = ShowIn<TLfoDeviceView>(lfo.Get(), 10);
  Draw();
  const TFilterDeviceSlider& slider = view->FrequencySlider();
  EXPECT_EQ(VelmoraTest::Utf8(slider.ValueTextView().Caption()), "64.00 LPC");
  const struct {
    int mTicks;
    const char* mText;
  } cases[] = {{12, "32.00 LPC"}, {3, "128.0 LPC"}, {6, "64.00 LPC"}};
  for (const auto& c : cases) {
    // No draw follows the change, so the caption has to be updated by the view's own observer.
    data.TicksPerLine().SetValue(c.mTicks);
    EXPECT_EQ(VelmoraTest::Utf8(slider.ValueTextView().Caption()), c.mText) << c.mTicks;
  }
  // The newer timing counts 6 ticks a line whatever the song's.
  data.PlaybackEngineVersion().SetValue(kEngineVersionNewTiming);
  // With 12 ticks the older timing would read 32; the fixed count of 6 keeps it at 64.
  data.TicksPerLine().SetValue(12);
  EXPECT_EQ(VelmoraTest::Utf8(slider.ValueTextView().Caption()), "64.00 LPC");
  // A view that is gone hears nothing more.
  for (const TPtr<TView>& shown : mViews) mpFrame->RemoveChild(shown.Get());
  mViews.clear();
  // The frame and the list have let go already, so this drops the last reference held here; the
  // song lives on, and the change after it must not reach the destroyed view.
  const_cast<TPtr<TLfoDeviceView>&>(view) = nullptr;
  data.TicksPerLine().SetValue(6);
}

}  // namespace

}  // namespace velmora
