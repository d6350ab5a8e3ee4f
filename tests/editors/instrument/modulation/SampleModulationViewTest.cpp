/*
 * Tests the modulation editor against a real song model: choosing targets, inserting devices,
 * following the set's filter version and laying out the device list. The fixture reduces the
 * instrument to one selected set, a test fills that set through Add or the set's observables, and
 * MakeEditor then builds the view over it. Changes go in through clicks, gestures or direct calls,
 * and a Draw usually comes before the view's state is read back. The model, the editor and the
 * upgrade hint flag are shared state; the flag is static, so the fixture resets it on both sides
 * of a test.
 */
#include "editors/instrument/modulation/SampleModulationView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/library/filters/FilterBank2Texts.h"
#include "dsp/library/filters/FilterBank3.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DevicePopUpMenus.h"
#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/ResizeSeparator.h"
#include "gui/widgets/SwitchButton.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "gui/support/ScriptedMessages.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace {

using VelmoraTest::Utf8;
using TTypes = TInstrumentTypes;

// The modulation editor filling the window over an instrument with one set
// (selected) and, when asked, a second one.
class SampleModulationViewTest : public KeyzonesTest {
 protected:
  // Leaves exactly one set, selected, whatever the base fixture's instrument came with. The hint
  // flag and the device type registration are not tied to this song, so they are set up here
  // instead of relying on an earlier test. Clearing the undo history comes last, so that the setup
  // itself cannot be undone by a test.
  SampleModulationViewTest() {
    while (Samples().ModulationSetCount() > 0) Samples().DeleteModulationSet(0);
    Samples().InsertModulationSet(0);
    Samples().SetSelectedModulationSetIndex(0);
    TSampleCompatibilityModulationDevice::SetModulationUpgradeHintShown(false);
    RegisterSampleModulationDeviceTypes();
    mpSong->ClearUndoHistory();
  }
  // The upgrade test leaves the hint flag set after its Ok, and a static flag outlives the
  // fixture; without the reset a later test in the same process would not be asked.
  ~SampleModulationViewTest() override {
    TSampleCompatibilityModulationDevice::SetModulationUpgradeHintShown(false);
    // An upgraded device lets go of itself in a later GUI turn.
    ProcessPendingCommands();
  }
  // Kept out of the constructor so that a test can first add sets, devices or filter settings and
  // have the editor built over them.
  TSampleModulationView& MakeEditor() {
    mpEditor = new TSampleModulationView(mpSong.Get());
    Show(mpEditor);
    return *mpEditor;
  }
  // The index must name an existing set, since the pointer is dereferenced unchecked; once the
  // last set is deleted this must not be called.
  TSampleModulationSet& Set(int index = 0) const { return *Samples().ModulationSet(index); }
  // Inserts a default device inside a gesture, the way an edit by the user arrives. The local TPtr
  // ends with the call, so the raw pointer returned holds no ownership and is good only while the
  // set keeps the device.
  template <typename TDevice>
  TDevice* Add(int target, int set = 0) {
    TPtr<TDevice> device(new TDevice());
    Gesture([&] { Set(set).InsertDeviceForTarget(device.Get(), target); });
    return device.Get();
  }
  std::string Caption(int target) const {
    return Utf8(mpEditor->TargetButton(target).OnButton().Caption());
  }
  // The shown devices of the current chain, by target.
  std::vector<int> ShownTargets() const {
    // Walks set 0 and asks the current chain view about its devices, so it fits only while set 0
    // is the selected one and an editor with a chain exists. Bypassed devices are listed too if
    // the chain shows them. The cast is used directly: a shown device has to be a
    // TSampleModulationDevice.
    std::vector<int> targets;
    const TSampleModulationChainView* chain = mpEditor->CurrentChainView();
    for (int i = 0; i < Set().DeviceCount(); ++i) {
      if (chain->ShowsDevice(Set().Device(i))) {
        targets.push_back(dynamic_cast<TSampleModulationDevice*>(Set().Device(i))->TargetKind());
      }
    }
    return targets;
  }

  // Empty until MakeEditor runs; Caption and ShownTargets go through it and need that call first.
  TPtr<TSampleModulationView> mpEditor;
};

// Six buttons 98 x 20 named after the targets; a click makes its target
// current, the chain then shows only that target's devices and the input
// slider of that target; only targets with an active device are lit.
TEST_F(SampleModulationViewTest, TargetButtonsChooseTheTargetAndShowActivity) {
  Add<TSampleLfoModulationDevice>(TTypes::kVolume);
  TSampleLfoModulationDevice* bypassed = Add<TSampleLfoModulationDevice>(TTypes::kPitch);
  bypassed->SetIsActive(false);
  // Pitch now holds one bypassed and one active device, so it must count as active until the
  // second one is removed further down.
  Add<TSampleLfoModulationDevice>(TTypes::kPitch);
  bypassed->SetIsActive(false);
  TSampleModulationView& editor = MakeEditor();
  const char* const names[] = {"Volume", "Panning", "Pitch", "Cutoff", "Resonance", "Drive"};
  for (int target = 0; target < 6; ++target) {
    EXPECT_EQ(editor.TargetButton(target).Width(), 98) << names[target];
    EXPECT_EQ(editor.TargetButton(target).Height(), 20) << names[target];
  }
  // Cutoff and Resonance are left out because their captions depend on the set's filter and its
  // bank version, which FilterControlsFollowTheSetsFilter covers.
  for (const int target : {TTypes::kVolume, TTypes::kPanning, TTypes::kPitch, TTypes::kDrive}) {
    EXPECT_EQ(Caption(target), names[target]);
  }
  EXPECT_EQ(editor.CurrentTargetIndex(), TTypes::kVolume);
  EXPECT_TRUE(editor.TargetButton(TTypes::kVolume).IsOn());
  EXPECT_EQ(ShownTargets(), (std::vector<int>{TTypes::kVolume}));
  EXPECT_TRUE(editor.IsTargetActive(TTypes::kVolume));
  EXPECT_TRUE(editor.IsTargetActive(TTypes::kPitch));
  EXPECT_TRUE(editor.TargetButton(TTypes::kVolume).OnButton().IsHighlighted());
  EXPECT_FALSE(editor.TargetButton(TTypes::kPanning).OnButton().IsHighlighted());

  Click(CentreOf(editor.TargetButton(TTypes::kPitch)));
  EXPECT_EQ(editor.CurrentTargetIndex(), TTypes::kPitch);
  EXPECT_TRUE(editor.TargetButton(TTypes::kPitch).IsOn());
  EXPECT_FALSE(editor.TargetButton(TTypes::kVolume).IsOn());
  // Two entries, one per Pitch device: bypassing a device darkens its target but does not hide it
  // from the chain.
  EXPECT_EQ(ShownTargets(), (std::vector<int>{TTypes::kPitch, TTypes::kPitch}));
  // The choice is also stored in the set, not just in the view.
  EXPECT_EQ(Set().SelectedTarget(), TTypes::kPitch);
  const TSampleModulationSetView* setView = editor.CurrentSetView();
  EXPECT_TRUE(setView->InputSlider(TTypes::kPitch)->IsVisible());
  EXPECT_FALSE(setView->InputSlider(TTypes::kVolume)->IsVisible());
  EXPECT_EQ(Utf8(setView->InputSlider(TTypes::kPitch)->ToolTipText()),
            "Set the initial value for the pitch modulation chain.");
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "modulation-screenshots", "editor-pitch").empty());

  // The bypassed device alone keeps its target dark.
  Gesture([&] { Set().RemoveDevice(Set().Device(Set().DeviceCount() - 1)); });
  Draw();
  EXPECT_FALSE(editor.IsTargetActive(TTypes::kPitch));
  EXPECT_FALSE(editor.TargetButton(TTypes::kPitch).OnButton().IsHighlighted());
}

// Each target shows only its own "Input" slider on the set's mixer, 34 x
// 136, with its tooltip; the editor's screenshots per target.
TEST_F(SampleModulationViewTest, EachTargetShowsItsOwnInputSlider) {
  Add<TSampleLfoModulationDevice>(TTypes::kVolume);
  Add<TSampleLfoModulationDevice>(TTypes::kResonance);
  // The filter targets' buttons are disabled while no filter is chosen, so without a filter type
  // the clicks on Cutoff, Resonance and Drive below would not change the target.
  Set().FilterTypeObservable().SetValue(2);
  TSampleModulationView& editor = MakeEditor();
  // The loop index serves as target number and as name index, so the order here must match the
  // target constants. The names are also part of the expected tooltips.
  const char* const names[] = {"volume", "panning", "pitch", "cutoff", "resonance", "drive"};
  for (int target = 0; target < 6; ++target) {
    SCOPED_TRACE(names[target]);
    Click(CentreOf(editor.TargetButton(target)));
    ASSERT_EQ(editor.CurrentTargetIndex(), target);
    const TSampleModulationSetView* setView = editor.CurrentSetView();
    // Checks all six sliders for the current target, 36 checks over the whole loop, so that a
    // slider left visible by the previous target is caught.
    for (int other = 0; other < 6; ++other) {
      EXPECT_EQ(setView->InputSlider(other)->IsVisible(), other == target) << other;
    }
    const TFilterDeviceSlider& slider = *setView->InputSlider(target);
    EXPECT_EQ(Utf8(slider.ToolTipText()),
              std::string("Set the initial value for the ") + names[target] + " modulation chain.");
    EXPECT_EQ(slider.Size(), (TSurfaceSize{34, 136}));
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "modulation-screenshots",
                                           std::string("editor-") + names[target])
                     .empty());
  }
}

// Choosing "None" while Resonance is current makes Volume current and
// disables the filter targets; the filter buttons read the bank's names of
// the set's version; Drive and "Upgrade Filters" follow the version.
TEST_F(SampleModulationViewTest, FilterControlsFollowTheSetsFilter) {
  TSampleModulationView& editor = MakeEditor();
  // A filter has to be chosen first, else Resonance would be disabled and there would be no filter
  // target to fall back from.
  editor.SetSelectedFilterType(2);
  editor.SetCurrentTarget(TTypes::kResonance);
  Draw();
  EXPECT_TRUE(editor.TargetButton(TTypes::kResonance).IsEnabled());
  editor.SetSelectedFilterType(0);
  Draw();
  EXPECT_EQ(editor.CurrentTargetIndex(), TTypes::kVolume);
  // Relies on Cutoff, Resonance and Drive having consecutive numbers.
  for (int target = TTypes::kCutoff; target <= TTypes::kDrive; ++target) {
    EXPECT_FALSE(editor.TargetButton(target).IsEnabled()) << target;
  }

  struct TRow {
    int mVersion;
    int mType;
    std::string mCutoff;
    std::string mResonance;
    bool mDrive;
  };
  // The filter type stays 12 in all rows, so a changed caption can come only from the version.
  // Version 1 uses the plain names, while versions 2 and 3 take theirs from the bank's own
  // functions.
  const TRow rows[] = {
      {1, 12, "Cutoff", "Resonance", false},
      {2, 12, Utf8(FilterBank2CutoffParameterName(12)), Utf8(FilterBank2ResonanceParameterName(12)),
       false},
      {3, 12, Utf8(FilterBank3CutoffParameterName(12)), Utf8(FilterBank3ResonanceParameterName(12)),
       true},
  };
  for (const TRow& row : rows) {
    // Version and type are written to the model, not through the editor, so the buttons and the
    // pop-up have to pick up the change by themselves.
    Set().FilterBankVersionObservable().SetValue(row.mVersion);
    Set().FilterTypeObservable().SetValue(row.mType);
    Draw();
    EXPECT_EQ(Caption(TTypes::kCutoff), row.mCutoff) << row.mVersion;
    EXPECT_EQ(Caption(TTypes::kResonance), row.mResonance) << row.mVersion;
    EXPECT_EQ(editor.TargetButton(TTypes::kDrive).IsVisible(), row.mDrive) << row.mVersion;
    // Drive and the upgrade button exclude each other: at version 3 there is Drive and nothing to
    // upgrade, below it the reverse.
    EXPECT_EQ(editor.UpgradeFiltersButton().IsVisible(), !row.mDrive) << row.mVersion;
    EXPECT_EQ(editor.FilterTypePopUp().FilterBank(), row.mVersion) << row.mVersion;
  }
  // Keeps the table meaningful: if bank 2 also called this parameter "Cutoff", the caption checks
  // could not tell version 1 from version 2.
  EXPECT_NE(rows[1].mCutoff, "Cutoff");
}

// "Upgrade Filters" brings every set of the instrument to version 3, one
// step each, and shows Drive.
TEST_F(SampleModulationViewTest, UpgradeFiltersUpgradesEverySet) {
  Samples().InsertModulationSet(1);
  // Different old versions, so that the undo at the end must give each set its own version back
  // instead of one common value.
  Set(0).FilterBankVersionObservable().SetValue(1);
  Set(1).FilterBankVersionObservable().SetValue(2);
  Samples().SetSelectedModulationSetIndex(0);
  TSampleModulationView& editor = MakeEditor();
  EXPECT_TRUE(editor.UpgradeFiltersButton().IsVisible());
  EXPECT_FALSE(editor.TargetButton(TTypes::kDrive).IsVisible());
  Click(CentreOf(editor.UpgradeFiltersButton()));
  EXPECT_EQ(Set(0).FilterBankVersion(), 3);
  // Set 1 is not the one shown, yet the click has to reach it.
  EXPECT_EQ(Set(1).FilterBankVersion(), 3);
  EXPECT_FALSE(editor.UpgradeFiltersButton().IsVisible());
  EXPECT_TRUE(editor.TargetButton(TTypes::kDrive).IsVisible());
  // A single Undo must restore both sets, from 3 to 1 and from 3 to 2.
  mpSong->Undo();
  Draw();
  EXPECT_EQ(Set(0).FilterBankVersion(), 1);
  EXPECT_EQ(Set(1).FilterBankVersion(), 2);
}

// Devices from the list join the current target; refusals and creation
// failures are warnings and insert nothing.
TEST_F(SampleModulationViewTest, InsertingFromTheListReportsRefusals) {
  // Take hands over the messages gathered since the previous Take, so each check below sees just
  // the warnings of the inserts after the last one.
  ViewTest::TScriptedMessages messages;
  TSampleModulationView& editor = MakeEditor();
  editor.SetCurrentTarget(TTypes::kPanning);
  Draw();
  // Fills in category and display name only, as these are what the list entry is identified by
  // here; an unknown name leads to the creation failure tested below.
  const auto insert = [&](const char16_t* name) {
    TFilterDeviceFactory::TDeviceInfo info;
    info.mCategory = TString(u"Modulation");
    info.mDisplayName = TString(name);
    Gesture([&] { editor.InsertDeviceFromList(info); });
  };
  insert(u"LFO");
  // A fresh set already counts one device, so the first insert makes 2 and the LFO sits at index
  // 1.
  ASSERT_EQ(Set().DeviceCount(), 2);
  const auto* lfo = dynamic_cast<TSampleModulationDevice*>(Set().Device(1));
  EXPECT_EQ(lfo->TargetKind(), TTypes::kPanning);
  EXPECT_EQ(Set().SelectedDevice(), lfo);
  EXPECT_TRUE(messages.Take().empty());

  insert(u"No Such Device");
  EXPECT_EQ(messages.Take(),
            (std::vector<std::string>{"warning: Inserting device failed: Failed to create device."}));
  // A follower belongs to the filter targets only.
  insert(u"Follower");
  const std::vector<std::string> refused = messages.Take();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0],
            "warning: Inserting device failed: Follower devices can only be assigned to filter "
            "cutoff or resonance.");
  // Both refused inserts, the unknown name and the follower on Panning, left the count where the
  // LFO had put it.
  EXPECT_EQ(Set().DeviceCount(), 2);
  // One follower per filter target.
  Set().FilterTypeObservable().SetValue(2);
  editor.SetCurrentTarget(TTypes::kCutoff);
  Draw();
  insert(u"Follower");
  EXPECT_TRUE(messages.Take().empty());
  insert(u"Follower");
  EXPECT_EQ(messages.Take(),
            (std::vector<std::string>{"warning: Inserting device failed: Can only have one follower "
                                      "device per filter cutoff or resonance."}));
  // The first follower on Cutoff was accepted and the second refused: 2 + 1 = 3.
  EXPECT_EQ(Set().DeviceCount(), 3);
}

// A set with compatibility devices asks once per process: Cancel inserts
// nothing and asks again next time; after Ok later inserts upgrade without
// asking.
TEST_F(SampleModulationViewTest, TheUpgradeQuestionComesOnceAfterOk) {
  ViewTest::TScriptedMessages messages;
  Add<TSampleCompatibilityModulationDevice>(TTypes::kVolume);
  Samples().InsertModulationSet(1);
  // The second set needs an old device of its own: after Ok the first set has none left, so a
  // further insert there would raise no question whatever the flag says.
  Add<TSampleCompatibilityModulationDevice>(TTypes::kVolume, 1);
  Samples().SetSelectedModulationSetIndex(0);
  TSampleModulationView& editor = MakeEditor();
  TFilterDeviceFactory::TDeviceInfo info;
  info.mCategory = TString(u"Modulation");
  info.mDisplayName = TString(u"LFO");
  const auto insert = [&] { Gesture([&] { editor.InsertDeviceFromList(info); }); };

  messages.mAnswers = {"Cancel"};
  // Taken before the insert, to show that Cancel leaves the step count unchanged as well as the
  // devices.
  const int steps = Steps();
  insert();
  std::vector<std::string> shown = messages.Take();
  ASSERT_EQ(shown.size(), 1u);
  // Compares the start of the message only, so the text after "Upgrading will convert" is not
  // pinned down.
  EXPECT_NE(shown[0].find("Modulation upgrade: This instrument contains deprecated modulation "
                          "devices. To add a new device, the old devices must first be upgraded. "
                          "Upgrading will convert"),
            std::string::npos)
      << shown[0];
  EXPECT_TRUE(Set(0).HasCompatibilityDevices());
  EXPECT_EQ(Set(0).DeviceCount(), 2);
  EXPECT_EQ(Steps(), steps);
  EXPECT_FALSE(TSampleCompatibilityModulationDevice::ModulationUpgradeHintShown());

  messages.mAnswers = {"Ok"};
  insert();
  EXPECT_EQ(messages.Take().size(), 1u);
  EXPECT_FALSE(Set(0).HasCompatibilityDevices());
  // The insert goes on after the upgrade within the same call, and the new device is found under a
  // name that carries its target, "Volume LFO" rather than "LFO".
  EXPECT_NE(Set(0).FindDevice(TString(u"Volume LFO"), TTypes::kVolume), nullptr);

  Samples().SetSelectedModulationSetIndex(1);
  Draw();
  // No question this time, because the flag belongs to the process and not to the set; set 1 is
  // upgraded all the same.
  insert();
  EXPECT_TRUE(messages.Take().empty());
  EXPECT_FALSE(Set(1).HasCompatibilityDevices());
}

// A device dropped from the browser adapts to the shown target: operator
// "+" and bipolar for Panning and Pitch.
TEST_F(SampleModulationViewTest, DroppedDevicesAdaptToTheTarget) {
  TSampleModulationView& editor = MakeEditor();
  const int targets[] = {TTypes::kVolume, TTypes::kPanning, TTypes::kPitch};
  for (const int target : targets) {
    editor.SetCurrentTarget(target);
    Draw();
    TPtr<TSampleFaderModulationDevice> fader(new TSampleFaderModulationDevice());
    // Dropping at the current device count appends the fader after the devices of the previous
    // rounds.
    Gesture([&] { editor.CurrentChainView()->DropNewDevice(fader.Get(), {}, Set().DeviceCount()); });
    ASSERT_EQ(fader->ParentContainer(), &Set()) << target;
    // The expected values follow from the target: true for Panning and Pitch, false for Volume.
    // For Volume the operator check below therefore demands that the operator is not kAdd.
    const bool bipolar = TTypes::IsBipolarModulationTarget(target);
    EXPECT_EQ(fader->Bipolar().Value(), bipolar) << target;
    EXPECT_EQ(fader->Operator().Value() == int(TTypes::TModulationOperator::kAdd), bipolar) << target;
    EXPECT_EQ(fader->TargetKind(), target);
  }
}

// The separator: 39 collapses the list, a collapsed list opens at 40, and
// the width never exceeds 320.
TEST_F(SampleModulationViewTest, TheSeparatorCollapsesAndOpensTheList) {
  TSampleModulationView& editor = MakeEditor();
  EXPECT_EQ(editor.ListWidth(), 150);
  struct TStep {
    int mDelta;
    int mWidth;
    bool mShown;
  };
  // Each delta applies to the width left by the step before, so the order matters: 150 - 111 = 39
  // collapses to 0; 0 + 1 opens at 40, not 1; 40 + 500 is capped at 320; 320 - 281 = 39 collapses
  // again; 0 + 5 opens at 40; 40 - 1 = 39 collapses.
  const TStep steps[] = {{-111, 0, false}, {1, 40, true}, {500, 320, true}, {-281, 0, false},
                         {5, 40, true},    {-1, 0, false}};
  for (const TStep& step : steps) {
    editor.OnListResized(step.mDelta);
    Draw();
    EXPECT_EQ(editor.ListWidth(), step.mWidth) << step.mDelta;
    EXPECT_EQ(editor.DeviceListRow().IsVisible(), step.mShown) << step.mDelta;
  }
}

// Showing a device makes its target current; the set's mixer (no target)
// leaves the target alone.
TEST_F(SampleModulationViewTest, ShowingADeviceMakesItsTargetCurrent) {
  TSampleLfoModulationDevice* lfo = Add<TSampleLfoModulationDevice>(TTypes::kResonance);
  TSampleModulationView& editor = MakeEditor();
  // The target index changes at once, while the devices shown are read after a Draw.
  editor.ShowDevice(lfo);
  EXPECT_EQ(editor.CurrentTargetIndex(), TTypes::kResonance);
  Draw();
  EXPECT_EQ(ShownTargets(), (std::vector<int>{TTypes::kResonance}));
  // Done while Resonance is current: from Volume, the target an editor starts with, a reset to the
  // default would go unnoticed.
  editor.ShowDevice(Set().MixerDevice());
  EXPECT_EQ(editor.CurrentTargetIndex(), TTypes::kResonance);
}

// An instrument without sets, or with none selected, shows an empty pane.
TEST_F(SampleModulationViewTest, WithoutASelectedSetThePaneIsEmpty) {
  TSampleModulationView& editor = MakeEditor();
  EXPECT_TRUE(editor.Root().IsVisible());
  // An index of -1 means that no set is selected, though the set itself still exists.
  Samples().SetSelectedModulationSetIndex(-1);
  Draw();
  EXPECT_FALSE(editor.Root().IsVisible());
  EXPECT_EQ(editor.CurrentChainView(), nullptr);
  EXPECT_TRUE(editor.FocusableViews().IsEmpty());
  Samples().SetSelectedModulationSetIndex(0);
  Draw();
  EXPECT_TRUE(editor.Root().IsVisible());
  EXPECT_NE(editor.CurrentChainView(), nullptr);
  EXPECT_EQ(editor.FocusableViews().Count(), 2);
  // The second way to an empty pane: the selected set goes away under a live editor, which must
  // drop its chain view instead of keeping one for a deleted set.
  Samples().DeleteModulationSet(0);
  Draw();
  EXPECT_EQ(Samples().ModulationSetCount(), 0);
  EXPECT_FALSE(editor.Root().IsVisible());
  EXPECT_EQ(editor.CurrentChainView(), nullptr);
}

}  // namespace

}  // namespace velmora
