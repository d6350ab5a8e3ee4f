/*
 * Tests the editors of devices that act on a song's instruments (macros, plug-in automation and
 * MIDI control), the page layout two of them share in form, and idle passes over these and several
 * more editors. The fixtures build on one another: the first replaces the timer's clock, later
 * ones add fake plug-ins or a fake MIDI output with a ReWire master. A typical test puts a device
 * into a track or sample chain, links it to an instrument by index and shows its view, then
 * changes the device, the instrument or the clock. Views observe these objects, so the destructors
 * remove the views first and only then take down what they watch.
 */
#include "editors/device_editors/InstrumentControlDeviceEditors.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "audio_io/Rewire.h"
#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/RecordingMidiOut.h"
#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/MetaMixerDevice.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "devices/registry/meta/SignalFollowerDevice.h"
#include "devices/registry/meta/XYPadDevice.h"
#include "editors/device_editors/MetaDeviceEditors.h"
#include "devices/registry/meta/NoteTrackerDevices.h"
#include "editors/device_editors/TrackerDeviceEditors.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/SongDeviceEditorTestSupport.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/support/ViewRig.h"
#include "gui/views/PopUpMenu.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/TextField.h"
#include "gui/views/ViewPair.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueField.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::SongDeviceEditorFixture;
using VelmoraTest::Utf8;

// The clock the timers see. It is a global because SetClock is given the address of a plain
// function, which cannot carry state. It runs on from one test to the next and is never set back,
// so only differences in time matter.
uint64_t gMacroClock = 1000;
uint64_t MacroClock() { return gMacroClock; }

// Base of the fixtures in this file. It supplies a hand-driven clock, devices in the first track's
// chain and the teardown of the shown views.
class InstrumentMacroViewTest : public SongDeviceEditorFixture {
 protected:
  // The dispatcher and its clock have to be in place before a test shows a view, since the views'
  // regular refresh depends on them. Afterwards time moves only through Tick.
  InstrumentMacroViewTest() {
    TTimerDispatcher::Create(false);
    TTimerDispatcher::Instance()->SetClock(&MacroClock);
  }
  // The views leave the frame and are released while the dispatcher still exists, and only then is
  // it destroyed. Derived fixtures may already have emptied mViews, in which case the loop does
  // nothing.
  ~InstrumentMacroViewTest() override {
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
    TTimerDispatcher::Destroy();
  }
  // The link is set before the device joins the chain; -1 means no instrument. The plain pointer
  // returned stays good because the chain holds the device after the local TPtr is gone.
  TInstrumentMacroDevice* NewDevice(int linked) {
    TPtr<TInstrumentMacroDevice> device(new TInstrumentMacroDevice());
    device->mLinkedInstrument = linked;
    TrackChain(0).AppendDevice(device.Get());
    return device.Get();
  }
  // One appended mapping is enough for the macro to count as mapped. The view is not told, so a
  // test has to refresh it or let time pass.
  void Map(int instrument, int macro) {
    InstrumentAt(instrument).GlobalProperties().Macro(macro)->AppendMappingNode(
        new TInstrumentParameterMapping());
  }
  // The clock moves first and the frame event follows, so timers that have become due are run
  // within this call.
  static void Tick(uint64_t milliseconds) {
    gMacroClock += milliseconds;
    ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
  }
  // The texts the linked row shows: the box, then the name.
  static std::string LinkedTexts(TInstrumentMacroDeviceView& view) {
    // Refreshes first, so the texts belong to the device's present link. The row's children are
    // taken by position: label, number box, name. A changed order makes the reference casts throw.
    view.RefreshRecursive();
    const TView& row = *view.LinkedInstrumentRow();
    const auto& box = dynamic_cast<const TValueBox<int>&>(*row.Children()[1]);
    const auto& name = dynamic_cast<const TTextView&>(*row.Children()[2]);
    return Utf8(box.Text()) + " " + Utf8(name.FullText());
  }
};

TEST_F(InstrumentMacroViewTest, TheLinkedRowNamesTheInstrumentAndLeavesSampleChains) {
  TInstrumentMacroDevice* device = NewDevice(-1);
  const TPtr<TInstrumentMacroDeviceView> view = ShowIn<TInstrumentMacroDeviceView>(device, 10);
  ASSERT_NE(view->LinkedInstrumentRow(), nullptr);
  const TView& row = *view->LinkedInstrumentRow();
  EXPECT_EQ(Utf8(dynamic_cast<const TTextView&>(*row.Children()[0]).FullText()), "Linked Instr.");
  // The row ends 4 pixels short of the right edge of the body's first child.
  EXPECT_EQ(row.Position().mX + row.Width() + 4, view->BodyView()->Children()[0]->Width());
  // The box shows the index as two hexadecimal digits, so 10 reads "0A" and 255 reads "FF", and
  // "NA" for -1. An index with no instrument behind it keeps its number and reads "None", whereas
  // an instrument without a name reads "Untitled".
  const struct {
    int mLink;
    const char* mTexts;
  } cases[] = {{-1, "NA None"}, {0, "00 Bass"}, {2, "02 Untitled"}, {7, "07 None"},
               {10, "0A None"}, {255, "FF None"}};
  for (const auto& c : cases) {
    device->mLinkedInstrument = c.mLink;
    EXPECT_EQ(LinkedTexts(*view), c.mTexts);
  }
  Screenshot("instrument-macros");

  // Inside a sample FX chain the owning instrument is linked: no row.
  TPtr<TInstrumentMacroDevice> inner(new TInstrumentMacroDevice());
  SampleChain(0).AppendDevice(inner.Get());
  const TPtr<TInstrumentMacroDeviceView> innerView =
      ShowIn<TInstrumentMacroDeviceView>(inner.Get(), 140);
  EXPECT_EQ(innerView->LinkedInstrumentRow(), nullptr);
  // "Unmapped" and not "(N/A)": the device has found its instrument through the chain, although no
  // link was set on it.
  EXPECT_EQ(Utf8(inner->ControlParameter(0)->DisplayName()), "Unmapped");
}

TEST_F(InstrumentMacroViewTest, OnlyMappedMacrosWorkWhileAnyIsMappedAndUnlinkingFreesAll) {
  // Mapped before the view is built, so the first refresh already finds macro 3 as the single
  // mapped one.
  Map(0, 3);
  TInstrumentMacroDevice* device = NewDevice(0);
  const TPtr<TInstrumentMacroDeviceView> view = ShowIn<TInstrumentMacroDeviceView>(device, 10);
  Screenshot("instrument-macros-mapped");
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // As soon as one macro is mapped, the unmapped ones are disabled. Their value fields stay
    // visible but are disabled too.
    EXPECT_EQ(view->Knob(i).IsEnabled(), i == 3);
    EXPECT_TRUE(view->ValueField(i).IsVisible());
    EXPECT_EQ(view->ValueField(i).IsEnabled(), i == 3);
    EXPECT_EQ(view->NameText(i).ColorMode(), i == 3 ? kTextColorStrongBody : kTextColorBody);
  }
  EXPECT_EQ(Utf8(device->ControlParameter(4)->DisplayName()), "Unmapped");
  // Unlinked: every knob, no value field.
  device->mLinkedInstrument = -1;
  view->RefreshRecursive();
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(view->Knob(i).IsEnabled());
    EXPECT_FALSE(view->ValueField(i).IsVisible());
    EXPECT_EQ(view->NameText(i).ColorMode(), kTextColorBody);
  }
  // Parameter 3 was mapped a moment ago. Its name must change to the text for no instrument and
  // not stay at the macro's name.
  EXPECT_EQ(Utf8(device->ControlParameter(3)->DisplayName()), "(N/A)");
}

TEST_F(InstrumentMacroViewTest, AMappingMadeElsewhereShowsAtTheNextSecond) {
  TInstrumentMacroDevice* device = NewDevice(0);
  const TPtr<TInstrumentMacroDeviceView> view = ShowIn<TInstrumentMacroDeviceView>(device, 10);
  // With no macro mapped at all, the knobs are enabled. This is the state the new mapping has to
  // end.
  EXPECT_TRUE(view->Knob(0).IsEnabled());
  Map(0, 5);
  // One millisecond short of the refresh period, so the view must still show the old state. The
  // next Tick completes 1000.
  Tick(999);
  EXPECT_TRUE(view->Knob(0).IsEnabled());
  Tick(1);
  // The mapping of macro 5 is visible in two ways: its own knob stays enabled and the others, such
  // as knob 0, no longer are.
  EXPECT_FALSE(view->Knob(0).IsEnabled());
  EXPECT_TRUE(view->Knob(5).IsEnabled());
}

// The control parameters' names are no document members: following a
// rename records nothing, and undo takes back the user's rename.
TEST_F(InstrumentMacroViewTest, NamesFollowARenameWithoutStepsOfTheirOwn) {
  Map(0, 2);
  TInstrumentMacroDevice* device = NewDevice(0);
  const TPtr<TInstrumentMacroDeviceView> view = ShowIn<TInstrumentMacroDeviceView>(device, 10);
  TInstrumentMacroParameter& macro = *InstrumentAt(0).GlobalProperties().Macro(2);
  // Kept as text, because the macro's name changes below and the undo must bring back exactly
  // this.
  const std::string before = Utf8(macro.ShownName());
  ASSERT_EQ(Utf8(device->ControlParameter(2)->DisplayName()), before);
  // Empties the history, so that the rename is the one step CanUndo can report from here on.
  mpSong->ClearUndoHistory();
  // The user's rename, recorded as a step of its own.
  VelmoraTest::Gesture(*mpSong, [&] { macro.DisplayNameObservable() = TString(u"Cutoff"); });
  ASSERT_TRUE(mpSong->CanUndo());
  // The view's refresh as the frame loop runs it, within a gesture.
  const auto refresh = [&] {
    VelmoraTest::Gesture(*mpSong, [] { Tick(TInstrumentMacroDeviceView::kRefreshMs); });
  };
  refresh();
  EXPECT_EQ(Utf8(device->ControlParameter(2)->DisplayName()), "Cutoff");
  mpSong->Undo();
  EXPECT_EQ(Utf8(macro.ShownName()), before);
  // One undo has emptied the history, which proves that the refresh in between added no step.
  EXPECT_FALSE(mpSong->CanUndo());
  // This refresh has to carry the old name back to the device's parameter. A recorded step here
  // would drop the redo list, which is why CanRedo is checked next.
  refresh();
  EXPECT_EQ(Utf8(device->ControlParameter(2)->DisplayName()), before);
  // No step of the refresh wiped the redo of the rename.
  EXPECT_TRUE(mpSong->CanRedo());
  EXPECT_FALSE(mpSong->CanUndo());
}

TEST_F(InstrumentMacroViewTest, BendAndPressureReturnToRestOnReleaseTheWheelStays) {
  TInstrumentMacroDevice* device = NewDevice(0);
  const TPtr<TInstrumentMacroDeviceView> view = ShowIn<TInstrumentMacroDeviceView>(device, 10);
  Draw();
  struct TCase {
    TView* mpControl;
    TFilterDeviceParameter* mpParameter;
    float mRest;
    bool mReturns;
  };
  // The device numbers its extra control parameters downwards from -1: pitch bend, modulation,
  // channel pressure. Pitch bend rests in the middle at 0.5, the other two at 0.
  const TCase cases[] = {
      {&view->PitchbendSlider(), device->ControlParameter(-1), 0.5f, true},
      {&view->ChannelPressureLed(), device->ControlParameter(-3), 0.0f, true},
      {&view->ModulationSlider(), device->ControlParameter(-2), 0.0f, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(c.mpParameter->Name()));
    EXPECT_FLOAT_EQ(c.mpParameter->GuiValueObservable().Value(), c.mRest);
    // Read after the Draw above, so the rectangle is the one on screen.
    const TRect rect = c.mpControl->AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    Mouse(x, rect.mY + rect.mHeight / 2, kMouseLeftDown, kMouseFlagLeftHeld);
    // Drags from the centre to 30 pixels above the control's top edge while the button is held,
    // which must raise the value by more than 0.1. For pitch bend that means above 0.6.
    Mouse(x, rect.mY - 30, kMouseMove, kMouseFlagLeftHeld);
    EXPECT_GT(c.mpParameter->GuiValueObservable().Value(), c.mRest + 0.1f);
    // Released at the same point, so a change seen afterwards comes from the release and not from
    // further movement.
    Mouse(x, rect.mY - 30, kMouseLeftUp, 0);
    if (c.mReturns) {
      EXPECT_FLOAT_EQ(c.mpParameter->GuiValueObservable().Value(), c.mRest);
    } else {
      // The modulation slider keeps what the drag gave it, as a real wheel does.
      EXPECT_GT(c.mpParameter->GuiValueObservable().Value(), c.mRest + 0.1f);
    }
  }
}

}  // namespace

}  // namespace velmora

namespace velmora {

namespace {

using VelmoraTest::TFakePluginHost;
using VelmoraTest::TFakePluginSetup;

// Fake instrument plug-ins: "synth" names its parameters "Cutoff",
// "Reso", "Drive" (Hz, %, dB); "other" names as many with as many letters
// each, so only the texts differ.
TFakePluginSetup PluginSetup(const std::vector<std::string>& names) {
  TFakePluginSetup setup;
  setup.mName = "Synth";
  setup.mIsSynth = true;
  setup.mInputs = 0;
  // Units repeat every three parameters: index 0 gets "Hz", 1 "%", 2 "dB", and 3 "Hz" again. Tests
  // with more names than units rely on this wrap.
  const char* const units[] = {"Hz", "%", "dB"};
  for (size_t i = 0; i < names.size(); ++i) {
    VelmoraTest::TFakeParameter parameter;
    parameter.mName = names[i];
    // All parameters start at 0.25, so a test can set another value and expect the shown text to
    // change.
    parameter.mValue = 0.25f;
    parameter.mUnit = units[i % 3];
    setup.mParameters.push_back(parameter);
  }
  return setup;
}

// Adds a fake plug-in host to the macro fixture, so instruments can hold plug-ins whose parameters
// and names the tests choose.
class InstrumentAutomationViewTest : public InstrumentMacroViewTest {
 protected:
  // The keys are the identifiers that HostPlugin passes on. A setup has to be stored before a
  // plug-in with its identifier is hosted.
  InstrumentAutomationViewTest() {
    mHost.mSetups["synth"] = PluginSetup({"Cutoff", "Reso", "Drive"});
    mHost.mSetups["other"] = PluginSetup({"Filter", "Tone", "Level"});
  }
  // mHost is a member of this class and is destroyed before the base destructor runs. The views
  // watch plug-ins, so they have to go here, while the host still exists; the base then finds
  // mViews empty.
  ~InstrumentAutomationViewTest() override {
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
  }
  // Hosts a plug-in in the instrument in place of any it had. Both identifiers use the same
  // plug-in name, so a swap differs in the parameters alone.
  void HostPlugin(int instrument, const char* identifier) {
    TPtr<TAudioPluginDevice> plugin(new TAudioPluginDevice(
        kPluginArchitectureVst, TString(identifier), TString(u"Synth"), TString(u"S"), true));
    InstrumentAt(instrument).PluginGenerator().AssignPlugin(plugin.Get());
  }
  // In a sample chain the owning instrument counts and the view has no row for the link, which
  // changes how many sliders fit a page.
  TInstrumentAutomationDevice* NewAutomation(int linked, bool inSampleChain = false) {
    TPtr<TInstrumentAutomationDevice> device(new TInstrumentAutomationDevice());
    device->mLinkedInstrument = linked;
    if (inSampleChain) {
      SampleChain(0).AppendDevice(device.Get());
    } else {
      TrackChain(0).AppendDevice(device.Get());
    }
    return device.Get();
  }
  // Linked to instrument 0 hosting a plug-in of 512 parameters named
  // `prefix` and their number.
  TInstrumentAutomationDevice* NewAutomationOf512(const std::string& prefix) {
    std::vector<std::string> names;
    for (int i = 0; i < 512; ++i) names.push_back(prefix + std::to_string(i));
    // Replaces the usual setup for this test. It has to happen before HostPlugin, which makes the
    // plug-in from it.
    mHost.mSetups["synth"] = PluginSetup(names);
    HostPlugin(0, "synth");
    return NewAutomation(0);
  }
  // Copies the pop-up's entries as plain text, so they can be compared with a list and are
  // unaffected by a later refill.
  static std::vector<std::string> EntriesOf(TInstrumentAutomationSlider& slider) {
    std::vector<std::string> entries;
    for (const TString& entry : slider.ParameterPopUp().Names()) {
      entries.push_back(Utf8(entry));
    }
    return entries;
  }

  TFakePluginHost mHost;
};

TEST_F(InstrumentAutomationViewTest, PagesShowSlidersArrowsAndWidthsWithAndWithoutTheRow) {
  // mStored is the page count written to the device, mPages the count the view should use after
  // limiting it to its range.
  struct TCase {
    bool mInSampleChain;
    int mStored;
    int mPages;
    int mSlidersShown;
  };
  // A page is a column of five places. In a track chain the linked row takes the first, so n pages
  // show 5n - 1 sliders: 4, then 9. Seven pages would show 34 of the 35 sliders, hence an eighth.
  // In a sample chain five fit each page and seven are enough. Stored values below 1 count as 1,
  // those beyond the maximum as the maximum.
  const TCase cases[] = {
      {false, 1, 1, 4},  {false, 2, 2, 9},  {false, 8, 8, 35}, {false, 0, 1, 4},
      {false, 20, 8, 35}, {false, -2, 1, 4}, {true, 1, 1, 5},  {true, 7, 7, 35},
      {true, 8, 7, 35},   {true, -1, 1, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mStored) + (c.mInSampleChain ? " in a sample chain" : ""));
    TInstrumentAutomationDevice* device = NewAutomation(-1, c.mInSampleChain);
    device->VisiblePages() = c.mStored;
    const TPtr<TInstrumentAutomationDeviceView> view =
        ShowIn<TInstrumentAutomationDeviceView>(device, 10);
    EXPECT_EQ(view->LinkedPluginRow() != nullptr, !c.mInSampleChain);
    EXPECT_EQ(view->MaxPages(), c.mInSampleChain ? 7 : 8);
    int shown = 0;
    for (int32_t i = 0; i < 35; ++i) shown += view->Slider(i).IsVisible() ? 1 : 0;
    EXPECT_EQ(shown, c.mSlidersShown);
    const int32_t width = view->BodyRack().Width();
    // Each page adds a slider's width and a gap of 4, and one more 4 closes the rack: two pages
    // give two widths plus 12.
    EXPECT_EQ(width, c.mPages * view->Slider(0).Width() + c.mPages * 4 + 4);
    const int32_t y = view->BodyRack().Height() + 8;
    // The left arrow takes a page away and so needs more than one; the right arrow adds one and so
    // needs room below the maximum.
    const bool left = c.mPages > 1;
    const bool right = c.mPages < view->MaxPages();
    EXPECT_EQ(view->LeftArrow().IsVisible(), left);
    EXPECT_EQ(view->RightArrow().IsVisible(), right);
    if (left) {
      EXPECT_EQ(view->LeftArrow().Position(), (TPoint{width + 2, y}));
    }
    if (right) {
      // The right arrow takes the left one's place when that is hidden. With both shown it stands
      // 14 pixels further right, and the frame ends at the rack's width plus 34; with one arrow it
      // ends at plus 20.
      EXPECT_EQ(view->RightArrow().Position(), (TPoint{left ? width + 16 : width + 2, y}));
      EXPECT_EQ(view->Width(), (left ? width + 16 : width + 2) + 18);
    } else {
      EXPECT_EQ(view->Width(), width + 20);
    }
    // The limit applies to what is shown. The device keeps the number it was given, be it 20 or
    // -2, so merely opening the editor does not change the song.
    EXPECT_EQ(device->VisiblePages().Value(), c.mStored);
    if (c.mStored == 1 && !c.mInSampleChain) Screenshot("instrument-automation-one-page");
    if (c.mStored == 2) Screenshot("instrument-automation-two-pages");
    // Takes this case's view out of the frame, because the next one is shown at the same place.
    mpFrame->RemoveChild(view.Get());
  }
}

TEST_F(InstrumentAutomationViewTest, PopUpsListThePluginsParametersWithItsNamesAndValues) {
  HostPlugin(0, "synth");
  TInstrumentAutomationDevice* device = NewAutomation(0);
  // Slots hold parameter indices counted from 0: slot 0 gets "Cutoff", slot 1 "Drive", slot 2
  // none, and slot 3 the first index past the three parameters.
  device->ParameterNumber(0) = 0;
  device->ParameterNumber(1) = 2;
  device->ParameterNumber(2) = -1;
  device->ParameterNumber(3) = 3;
  const TPtr<TInstrumentAutomationDeviceView> view =
      ShowIn<TInstrumentAutomationDeviceView>(device, 10);
  view->RefreshRecursive();
  EXPECT_EQ(EntriesOf(view->Slider(0)), (std::vector<std::string>{"Cutoff", "Reso", "Drive"}));
  EXPECT_TRUE(view->Slider(0).ParameterPopUp().HasPopupSearch());
  EXPECT_EQ(Utf8(view->Slider(2).ParameterPopUp().NoEntryText()), "No Parameter");
  EXPECT_EQ(Utf8(view->Slider(0).Label()), "Cutoff");
  // Only the unit is looked for, so the test does not depend on how the number is written. Slot 1
  // shows parameter 2 and therefore "dB".
  EXPECT_NE(Utf8(view->Slider(0).ValueText()).find("Hz"), std::string::npos);
  EXPECT_NE(Utf8(view->Slider(1).ValueText()).find("dB"), std::string::npos);
  // No parameter, or one beyond the plug-in's count.
  for (int32_t slot : {2, 3}) {
    EXPECT_EQ(Utf8(view->Slider(slot).Label()), "No Parameter");
    EXPECT_EQ(Utf8(view->Slider(slot).ValueText()), "No value");
  }
  const TView& row = *view->LinkedPluginRow();
  EXPECT_EQ(Utf8(dynamic_cast<const TTextView&>(*row.Children()[2]).FullText()), "Bass");
  Screenshot("instrument-automation-plugin");
  // An instrument without a plug-in.
  device->mLinkedInstrument = 1;
  view->RefreshRecursive();
  EXPECT_EQ(Utf8(dynamic_cast<const TTextView&>(*row.Children()[2]).FullText()),
            "No plugin instrument is selected");
  EXPECT_EQ(Utf8(view->Slider(0).ValueText()), "No value");
  EXPECT_FALSE(view->Slider(0).ParameterPopUp().HasEntries());
}

// The plug-in is watched weakly: once unloaded the sliders and the row
// show the texts of no plug-in, as they do for a link beyond the song's
// instruments, and a plug-in hosted again is watched again.
TEST_F(InstrumentAutomationViewTest, AnUnloadedPluginOrALinkBeyondTheSongShowsNoPlugin) {
  HostPlugin(0, "synth");
  TInstrumentAutomationDevice* device = NewAutomation(0);
  device->ParameterNumber(0) = 1;
  const TPtr<TInstrumentAutomationDeviceView> view =
      ShowIn<TInstrumentAutomationDeviceView>(device, 10);
  const TView& row = *view->LinkedPluginRow();
  // Each call refreshes the whole view before it reads the name, the row's third child. That is
  // why the slider checks after the unload come before its first use.
  const auto rowText = [&] {
    view->RefreshRecursive();
    return Utf8(dynamic_cast<const TTextView&>(*row.Children()[2]).FullText());
  };
  TInstrumentAutomationSlider& slider = view->Slider(0);
  ASSERT_EQ(Utf8(slider.Label()), "Reso");
  // A weak pointer does not keep the plug-in alive, so it tells whether anything else still does.
  const TWeakPtr<TAudioPlugin> plugin(InstrumentAt(0).ResolvedPluginDevice()->Plugin());
  InstrumentAt(0).PluginGenerator().ReleasePlugin();
  // The fake host remembers the plug-in it made last and would keep it alive. Once this reference
  // is gone, the assertion below proves that the view holds none of its own.
  mHost.mpLast.Reset();
  ASSERT_EQ(plugin.Get(), nullptr);
  // Polled before the linked value has seen the plug-in go.
  view->RefreshParameters();
  EXPECT_EQ(Utf8(slider.Label()), "No Parameter");
  EXPECT_EQ(Utf8(slider.ValueText()), "No value");
  EXPECT_FALSE(slider.ParameterPopUp().HasEntries());
  EXPECT_EQ(rowText(), "No plugin instrument is selected");
  // Index 9 lies beyond the song's instruments and must read like an instrument without a plug-in.
  device->mLinkedInstrument = 9;
  EXPECT_EQ(rowText(), "No plugin instrument is selected");
  EXPECT_EQ(Utf8(slider.ValueText()), "No value");

  HostPlugin(0, "synth");
  // The new name shows that the row reads the instrument afresh and does not repeat the earlier
  // text.
  InstrumentAt(0).Name() = TString(u"Lead");
  device->mLinkedInstrument = 0;
  EXPECT_EQ(rowText(), "Lead");
  // The slot still holds index 1, so the newly hosted plug-in gives it "Reso" again.
  EXPECT_EQ(Utf8(slider.Label()), "Reso");
  const std::string before = Utf8(slider.ValueText());
  InstrumentAt(0).ResolvedPluginDevice()->Plugin()->SetParameterAndNotify(1, 0.875f);
  // Runs the queued commands on this thread, so the plug-in's notice has reached the slider before
  // its text is read.
  TThreadCommunicator::Instance()->ProcessCommands();
  EXPECT_NE(Utf8(slider.ValueText()), before);
}

TEST_F(InstrumentAutomationViewTest, LabelsAreCutTo58Pixels) {
  mHost.mSetups["synth"] = PluginSetup({"A parameter name far too long for the slider"});
  HostPlugin(0, "synth");
  TInstrumentAutomationDevice* device = NewAutomation(0);
  device->ParameterNumber(0) = 0;
  const TPtr<TInstrumentAutomationDeviceView> view =
      ShowIn<TInstrumentAutomationDeviceView>(device, 10);
  const std::string label = Utf8(view->Slider(0).Label());
  // The two dots mark a cut label. With fewer than two characters the subtraction would wrap
  // around and substr would throw.
  EXPECT_EQ(label.substr(label.size() - 2), "..");
  // Measured in pixels with the font role given here, since the number of letters that fit depends
  // on which letters they are.
  EXPECT_LE(TextWidthInRole(view->Slider(0).Label(), TFontRole::kStandard), 58);
}

// A plug-in swapped for one whose names have the same lengths gives every
// pop-up the new names (lengths alone would keep the stale ones).
TEST_F(InstrumentAutomationViewTest, ASwapToNamesOfEqualLengthRefreshesEveryPopUp) {
  HostPlugin(0, "synth");
  TInstrumentAutomationDevice* device = NewAutomation(0);
  const TPtr<TInstrumentAutomationDeviceView> view =
      ShowIn<TInstrumentAutomationDeviceView>(device, 10);
  // The last slot is not on the one page a new device shows. Its pop-up must be filled all the
  // same, so it is ready when more pages open.
  ASSERT_EQ(EntriesOf(view->Slider(34)), (std::vector<std::string>{"Cutoff", "Reso", "Drive"}));
  // The names match in length one by one: 6, 4 and 5 letters in both setups. The comparison
  // therefore has to look at the letters.
  HostPlugin(0, "other");
  view->RefreshParameters();
  for (int32_t i = 0; i < 35; ++i) {
    EXPECT_EQ(EntriesOf(view->Slider(i)), (std::vector<std::string>{"Filter", "Tone", "Level"}))
        << i;
  }
  // Unchanged names rebuild no pop-up.
  const int before = view->Slider(0).EntriesSetCount();
  view->RefreshParameters();
  EXPECT_EQ(view->Slider(0).EntriesSetCount(), before);
}

TEST_F(InstrumentAutomationViewTest, ARefreshOf512UnchangedNamesRebuildsNoPopUp) {
  TInstrumentAutomationDevice* device = NewAutomationOf512("Parameter ");
  const TPtr<TInstrumentAutomationDeviceView> view =
      ShowIn<TInstrumentAutomationDeviceView>(device, 10);
  ASSERT_EQ(view->Slider(0).ParameterPopUp().EntryCount(), 512);
  std::vector<int> before;
  for (int32_t i = 0; i < 35; ++i) before.push_back(view->Slider(i).EntriesSetCount());
  // Several rounds, so that a rebuild which happens only on a later refresh is caught as well.
  for (int round = 0; round < 3; ++round) view->RefreshParameters();
  for (int32_t i = 0; i < 35; ++i) EXPECT_EQ(view->Slider(i).EntriesSetCount(), before[size_t(i)]);
  // One renamed parameter, the same length: every pop-up again.
  InstrumentAt(0).ResolvedPluginDevice()->Parameter(512)->DisplayNameObservable() =
      TString(u"Parameter 5xx");
  // The renamed text has 13 characters like "Parameter 511" before it. One difference at the very
  // end of the list must be enough to refill the pop-ups, and once only.
  view->RefreshParameters();
  EXPECT_EQ(view->Slider(0).EntriesSetCount(), before[0] + 1);
  // The device's parameter 512 is the pop-up's entry 511: the device's numbering here is one
  // higher than the plug-in's.
  EXPECT_EQ(Utf8(view->Slider(0).ParameterPopUp().Names()[511]), "Parameter 5xx");
}

// The poll over a 512-parameter plug-in allocates and redraws nothing
// while nothing changed, yet still shows each change it finds: a value set
// without a notice, a renamed parameter, another parameter for the slot.
TEST_F(InstrumentAutomationViewTest, AnUnchangedPollAllocatesNothingAndChangesStillShow) {
  TInstrumentAutomationDevice* device = NewAutomationOf512("P");
  const TPtr<TInstrumentAutomationDeviceView> view =
      ShowIn<TInstrumentAutomationDeviceView>(device, 10);
  TAudioPlugin& plugin = *InstrumentAt(0).ResolvedPluginDevice()->Plugin();
  // A case below renames a parameter through mpLast, so it has to be the very plug-in the view
  // shows.
  ASSERT_EQ(mHost.mpLast.Get(), &plugin);
  TInstrumentAutomationSlider& slider = view->Slider(0);
  // Runs one poll and expects no allocation and no dirty area. The counter is read inside the
  // inner function, directly around the poll, so allocations made by the surrounding helper do not
  // count.
  const auto expectIdle = [&] {
    const std::vector<TRect> dirty = DirtyAfter([&] {
      const uint64_t before = AllocationCounter::ThreadCount();
      view->RefreshParameters();
      EXPECT_EQ(AllocationCounter::ThreadCount(), before);
    });
    EXPECT_TRUE(dirty.empty());
  };
  // The baseline: the view is already at rest once it has been built and shown.
  expectIdle();
  struct TCase {
    const char* mWhat;
    std::function<void()> mChange;
    const char* mLabel;
  };
  // The cases run in order on one view. The first changes a value and leaves the label alone, the
  // second renames parameter 0, and the third points the slot at parameter 7, so its label no
  // longer depends on the rename.
  const TCase cases[] = {
      {"a value without a notice", [&] { plugin.SetParameterValue(0, 0.75f); }, "P0"},
      {"a renamed parameter",
       [&] {
         mHost.mpLast->mSetup.mParameters[0].mName = "Reso";
         plugin.ParametersChangedObservable().NotifyAfterChange();
       },
       "Reso"},
      {"another parameter", [&] { device->ParameterNumber(0) = 7; }, "P7"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    c.mChange();
    view->RefreshParameters();
    EXPECT_EQ(Utf8(slider.Label()), c.mLabel);
    // The caption held by the text view must equal the text worked out from the plug-in; otherwise
    // the screen would show an old value.
    EXPECT_EQ(Utf8(slider.ValueTextView().Caption()), Utf8(slider.ValueText()));
    // One refresh has to take in the whole change. If the next poll still allocated or redrew, the
    // view would never come to rest.
    expectIdle();
  }
}

TEST_F(InstrumentAutomationViewTest, APluginParameterNoticeRedrawsOnlyItsSliders) {
  HostPlugin(0, "synth");
  TInstrumentAutomationDevice* device = NewAutomation(0);
  device->VisiblePages() = 2;
  // Every slot starts on parameter 0, then slots 1 and 5 move to parameter 2. Two pages show slots
  // 0 to 8, so both are on screen among sliders that must not be redrawn.
  for (int32_t slot = 0; slot < 35; ++slot) device->ParameterNumber(slot) = 0;
  device->ParameterNumber(1) = 2;
  device->ParameterNumber(5) = 2;
  const TPtr<TInstrumentAutomationDeviceView> view =
      ShowIn<TInstrumentAutomationDeviceView>(device, 10);
  TAudioPlugin* plugin = InstrumentAt(0).ResolvedPluginDevice()->Plugin();
  ASSERT_NE(plugin, nullptr);
  const std::string before = Utf8(view->Slider(1).ValueText());
  // Collects the areas made invalid by the notice. The queued commands have to run inside this
  // function, or the redraw would fall outside what is measured.
  const std::vector<TRect> dirty = DirtyAfter([&] {
    plugin->SetParameterAndNotify(2, 0.875f);
    TThreadCommunicator::Instance()->ProcessCommands();
  });
  EXPECT_NE(Utf8(view->Slider(1).ValueText()), before);
  // With no dirty area the loop below would pass without checking anything.
  ASSERT_FALSE(dirty.empty());
  const TRect first = view->Slider(1).AbsoluteRect();
  const TRect second = view->Slider(5).AbsoluteRect();
  for (const TRect& rect : dirty) {
    SCOPED_TRACE(std::to_string(rect.mX) + "," + std::to_string(rect.mY));
    // Each area must lie wholly within one of the two sliders. One area spanning both would also
    // cover sliders between them and fails.
    EXPECT_TRUE(RectContainsRect(first, rect) || RectContainsRect(second, rect));
  }
}

TEST_F(InstrumentAutomationViewTest, NamesArePolledAtMostOnceASecondWhileShown) {
  HostPlugin(0, "synth");
  TInstrumentAutomationDevice* device = NewAutomation(0);
  const TPtr<TInstrumentAutomationDeviceView> view =
      ShowIn<TInstrumentAutomationDeviceView>(device, 10);
  HostPlugin(0, "other");
  // One millisecond before the poll is due the old names must still show; the next Tick brings
  // them up to date.
  Tick(TInstrumentAutomationDeviceView::kPollMs - 1);
  EXPECT_EQ(EntriesOf(view->Slider(0))[0], "Cutoff");
  Tick(1);
  EXPECT_EQ(EntriesOf(view->Slider(0))[0], "Filter");
  // Hidden: no polling; shown again: at once.
  view->SetVisible(false);
  HostPlugin(0, "synth");
  Tick(TInstrumentAutomationDeviceView::kPollMs);
  // A whole poll period has passed since the swap, so the old names prove that a hidden view does
  // not poll.
  EXPECT_EQ(EntriesOf(view->Slider(0))[0], "Filter");
  view->SetVisible(true);
  // No Tick comes before this check: becoming visible refreshes the names by itself.
  EXPECT_EQ(EntriesOf(view->Slider(0))[0], "Cutoff");
}

TEST_F(InstrumentAutomationViewTest, ArrowsStepThePages) {
  TInstrumentAutomationDevice* device = NewAutomation(-1);
  const TPtr<TInstrumentAutomationDeviceView> view =
      ShowIn<TInstrumentAutomationDeviceView>(device, 10);
  ASSERT_EQ(device->VisiblePages().Value(), 1);
  Draw();
  // The click must leave a step to undo, since the page count is part of the device's state.
  EXPECT_FALSE(
      VelmoraTest::Gesture(*mpSong, [&] { ClickCentre(view->RightArrow()); }).empty());
  EXPECT_EQ(device->VisiblePages().Value(), 2);
  // Two pages show 4 + 5 = 9 sliders, so index 8 is the last one to appear.
  EXPECT_TRUE(view->Slider(8).IsVisible());
  // The second page has moved the arrows, so the view is drawn again before the next click takes
  // its position.
  Draw();
  ClickCentre(view->LeftArrow());
  EXPECT_EQ(device->VisiblePages().Value(), 1);
  EXPECT_FALSE(view->LeftArrow().IsVisible());
}

// The frame ends past the arrows that show, and at the pages' right edge
// when none does.
TEST(SlotPagesLayoutTest, TheFrameEndsPastTheShownArrowsOrAtThePages) {
  struct TCase {
    int32_t mPages;
    int32_t mMaxPages;
    bool mLeft;
    bool mRight;
    // What the frame adds to the rack's width: nothing without arrows, 20 with one, 34 with both.
    int32_t mExtra;
  };
  const TCase cases[] = {
      {1, 1, false, false, 0},
      {1, 3, false, true, 20},
      {2, 3, true, true, 34},
      {3, 3, true, false, 20},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mPages) + " of " + std::to_string(c.mMaxPages));
    // Plain views of a fixed size are enough here, because the layout function works on views
    // alone and needs no device or window.
    std::array<TPtr<TView>, 3> slots;
    for (TPtr<TView>& slot : slots) {
      slot = new TView();
      slot->SetSize(60, 16);
    }
    const TPtr<TView> rack(new TView());
    // A width no case expects, so the check below shows that the function sets it.
    rack->SetSize(10, 100);
    const TPtr<TView> left(new TView());
    const TPtr<TView> right(new TView());
    const int32_t frame =
        LayOutSlotPages(slots, false, c.mPages, c.mMaxPages, *rack, *left, *right);
    // Three slots fit one column, so the pages beyond it are empty yet still take their width: 60
    // for the slot and 4 for the gap each, plus 4 at the end. Two pages give 132, and with both
    // arrows the frame ends at 166.
    const int32_t width = c.mPages * 64 + 4;
    EXPECT_EQ(rack->Width(), width);
    EXPECT_EQ(left->IsVisible(), c.mLeft);
    EXPECT_EQ(right->IsVisible(), c.mRight);
    EXPECT_EQ(frame, width + c.mExtra);
  }
}

}  // namespace

}  // namespace velmora

namespace velmora {

namespace {

// Uses the macro fixture's clock and teardown; no plug-in host is needed, as these tests link
// instruments through their MIDI output.
class MidiControlViewTest : public InstrumentMacroViewTest {
 protected:
  // Like the helpers for the other devices: the link is set first, then the chain takes the device
  // and keeps it alive for the returned pointer.
  TMidiControlDevice* NewControl(int linked, bool inSampleChain = false) {
    TPtr<TMidiControlDevice> device(new TMidiControlDevice());
    device->mLinkedInstrument = linked;
    if (inSampleChain) {
      SampleChain(0).AppendDevice(device.Get());
    } else {
      TrackChain(0).AppendDevice(device.Get());
    }
    return device.Get();
  }
  static std::string LinkedText(TMidiControlDeviceView& view) {
    // Brings the row up to date first, so a link or output changed just before is taken into
    // account.
    view.RefreshRecursive();
    return Utf8(
        dynamic_cast<const TTextView&>(*view.LinkedInstrumentRow()->Children()[2]).FullText());
  }
};

TEST_F(MidiControlViewTest, PagesShowRowsArrowsAndWidthsWithAndWithoutTheRow) {
  struct TCase {
    bool mInSampleChain;
    int mStored;
    int mPages;
    int mRowsShown;
  };
  // The counts follow from five places to a column: 4 and 9 rows where the linked row takes the
  // first place, 5 and 35 in a sample chain without it. A stored 9 is limited to 7 there, and 0
  // and -1 count as 1.
  const TCase cases[] = {{false, 1, 1, 4}, {false, 2, 2, 9},  {false, 8, 8, 35}, {false, 0, 1, 4},
                         {false, -1, 1, 4}, {true, 1, 1, 5}, {true, 7, 7, 35},  {true, 9, 7, 35}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mStored) + (c.mInSampleChain ? " in a sample chain" : ""));
    TMidiControlDevice* device = NewControl(-1, c.mInSampleChain);
    device->VisiblePages() = c.mStored;
    const TPtr<TMidiControlDeviceView> view = ShowIn<TMidiControlDeviceView>(device, 10);
    EXPECT_EQ(view->MaxVisiblePages(), c.mInSampleChain ? 7 : 8);
    int shown = 0;
    for (int32_t i = 0; i < 35; ++i) shown += view->Row(i).IsVisible() ? 1 : 0;
    EXPECT_EQ(shown, c.mRowsShown);
    const int32_t width = view->BodyColumn().Width();
    EXPECT_EQ(width, c.mPages * view->Row(0).Width() + c.mPages * 4 + 4);
    const int32_t y = view->BodyColumn().Height() + 8;
    const bool left = c.mPages > 1;
    const bool right = c.mPages < view->MaxVisiblePages();
    EXPECT_EQ(view->LeftArrow().IsVisible(), left);
    EXPECT_EQ(view->RightArrow().IsVisible(), right);
    if (left) {
      EXPECT_EQ(view->LeftArrow().Position(), (TPoint{width + 2, y}));
    }
    if (right) {
      EXPECT_EQ(view->RightArrow().Position(), (TPoint{left ? width + 16 : width + 2, y}));
      EXPECT_EQ(view->Width(), (left ? width + 16 : width + 2) + 18);
    } else {
      EXPECT_EQ(view->Width(), width + 20);
    }
    EXPECT_EQ(device->VisiblePages().Value(), c.mStored);
    // Columns of five places, the linked row taking the first.
    const int32_t extra = c.mInSampleChain ? 0 : 1;
    // Numbers the places and not the rows, so one loop serves both layouts. With the linked row
    // present, place 0 is that row and place 5 is Row(4); without it, place 5 is Row(5). The cast
    // gives both branches one type.
    const auto place = [&](int32_t k) -> const TView& {
      return k < extra ? static_cast<const TView&>(*view->LinkedInstrumentRow())
                       : view->Row(k - extra);
    };
    // Stops at the first hidden place, so rows on pages that are not shown are left out.
    for (int32_t k = 1; k < 35 + extra && place(k).IsVisible(); ++k) {
      SCOPED_TRACE(k);
      // The top of the column is the place rounded down to a multiple of five. Place 7 belongs to
      // place 5: it shares its x and lies 2 * 18 = 36 pixels below the first row.
      const TView& top = place(k - k % 5);
      EXPECT_EQ(place(k).Position().mY, place(0).Position().mY + (k % 5) * 18);
      EXPECT_EQ(place(k).Position().mX, top.Position().mX);
      // Each column must start further right than the one before it.
      if (k >= 5) EXPECT_GT(top.Position().mX, place(k - 5).Position().mX);
    }
    if (c.mStored == 1 && !c.mInSampleChain) Screenshot("midi-control-one-page");
    if (c.mStored == 2) Screenshot("midi-control-two-pages");
    mpFrame->RemoveChild(view.Get());
  }
}

TEST_F(MidiControlViewTest, TheLinkedRowNamesAnInstrumentWithMidiOrAPlugin) {
  TMidiControlDevice* device = NewControl(-1);
  const TPtr<TMidiControlDeviceView> view = ShowIn<TMidiControlDeviceView>(device, 10);
  const TView& row = *view->LinkedInstrumentRow();
  EXPECT_EQ(Utf8(dynamic_cast<const TTextView&>(*row.Children()[0]).FullText()),
            "Linked Instrument:");
  EXPECT_EQ(row.Children()[1]->Width(), 50);
  EXPECT_EQ(Utf8(dynamic_cast<const TValueBox<int>&>(*row.Children()[1]).Text()), "NA");
  EXPECT_EQ(LinkedText(*view), "No plugin or MIDI instr. selected");
  // An instrument that plays nowhere, one beyond the song's, one with MIDI.
  device->mLinkedInstrument = 0;
  EXPECT_EQ(LinkedText(*view), "No plugin or MIDI instr. selected");
  device->mLinkedInstrument = 9;
  EXPECT_EQ(LinkedText(*view), "No plugin or MIDI instr. selected");
  // Naming an output is enough for the instrument to count, even though no such MIDI device has
  // been set up here.
  InstrumentAt(0).MidiGenerator().DeviceNameObservable() = TString(u"Out A");
  device->mLinkedInstrument = 0;
  EXPECT_EQ(LinkedText(*view), "Bass");
}

TEST_F(MidiControlViewTest, RowsShowTheirTypesWidgetsAndTheSwitchWritesZeroOrOff) {
  TMidiControlDevice* device = NewControl(-1);
  const int types[] = {TMidiControlDevice::kPitchBend, TMidiControlDevice::kChannelPressure,
                       TMidiControlDevice::kProgramChange, TMidiControlDevice::kController};
  // Only the first four slots get a type of their own; the others keep the type a new device gives
  // them.
  for (int32_t i = 0; i < 4; ++i) device->ControllerType(i).SetValue(types[i]);
  // -1 is the number that means off, for controllers as well as for the types with a switch.
  device->ControllerNumber(3) = -1;
  const TPtr<TMidiControlDeviceView> view = ShowIn<TMidiControlDeviceView>(device, 10);
  Screenshot("midi-control-types");
  // Every row chose its widgets when built: never the name pop-up over
  // the number pair here (no ReWire names), never the switch with the box.
  for (int32_t i = 0; i < 35; ++i) {
    SCOPED_TRACE(i);
    TMidiControlDeviceChartView& chart = view->Chart(i);
    EXPECT_FALSE(chart.NamePopUp().IsVisible());
    EXPECT_TRUE(chart.NumberPair().IsVisible());
    // Unequal truths mean that exactly one of the two is visible in each row.
    EXPECT_NE(chart.EnableSwitch().IsVisible(), chart.NumberBox().IsVisible());
    EXPECT_EQ(chart.Size(), (TSurfaceSize{50 + 60 + 74, 18}));
  }
  struct TCase {
    int32_t mSlot;
    const char* mOn;
    const char* mOff;
  };
  // The text in parentheses is the one for a row that is switched off.
  for (const TCase& c : {TCase{0, "Pitchbend", "(Pitchbend)"}, TCase{1, "Pressure", "(Pressure)"},
                         TCase{2, "Prg-Change", "(Prg-Change)"}}) {
    SCOPED_TRACE(c.mSlot);
    TMidiControlDeviceChartView& chart = view->Chart(c.mSlot);
    EXPECT_TRUE(chart.EnableSwitch().IsVisible());
    // The switch stands in the number box's place, its halves overlapping
    // by two pixels.
    const TSwitchButton<int>& sw = chart.EnableSwitch();
    EXPECT_EQ(sw.Size(), chart.NumberBox().Size());
    EXPECT_EQ(sw.Position(), chart.NumberBox().Position());
    // The first half reaches one pixel past the middle and the second starts one before it, which
    // gives the overlap of two. The second ends exactly at the switch's width, odd ones included:
    // for 51 it starts at 24 and is 27 wide.
    const int32_t half = sw.Width() / 2;
    EXPECT_EQ(sw.OnButton().Position(), (TPoint{0, 0}));
    EXPECT_EQ(sw.OnButton().Width(), half + 1);
    EXPECT_EQ(sw.OffButton().Position(), (TPoint{half - 1, 0}));
    EXPECT_EQ(sw.OffButton().Width(), sw.Width() - half + 1);
    EXPECT_EQ(Utf8(sw.OnButton().Caption()), "On");
    EXPECT_EQ(Utf8(sw.OffButton().Caption()), "Off");
    EXPECT_FALSE(chart.NameField().IsVisible());
    // For these types any number from 0 up means on, so 12 shows the plain name.
    device->ControllerNumber(c.mSlot) = 12;
    EXPECT_EQ(Utf8(chart.Label().FullText()), c.mOn);
    Draw();
    ClickCentre(chart.EnableSwitch().OffButton());
    EXPECT_EQ(device->ControllerNumber(c.mSlot).Value(), -1);
    EXPECT_EQ(Utf8(chart.Label().FullText()), c.mOff);
    Draw();
    ClickCentre(chart.EnableSwitch().OnButton());
    // Switching on writes 0 and does not bring back the 12 from before.
    EXPECT_EQ(device->ControllerNumber(c.mSlot).Value(), 0);
  }
  // A controller: the name field and the number box, "Off" for -1.
  TMidiControlDeviceChartView& cc = view->Chart(3);
  EXPECT_TRUE(cc.NameField().IsVisible());
  EXPECT_TRUE(cc.NumberBox().IsVisible());
  EXPECT_FALSE(cc.EnableSwitch().IsVisible());
  EXPECT_EQ(Utf8(cc.NumberBox().Text()), "Off");
  EXPECT_EQ(Utf8(cc.Label().FullText()), "");
  EXPECT_EQ(Utf8(device->ControllerValue(3).DisplayName()), "Disabled");
  device->ControllerNumber(3) = 7;
  EXPECT_EQ(Utf8(cc.NumberBox().Text()), "7");
  // Only the start is compared, because more text may follow the number.
  EXPECT_EQ(Utf8(device->ControllerValue(3).DisplayName()).substr(0, 4), "CC 7");
  // A type change swaps the widgets at once.
  device->ControllerType(3).SetValue(TMidiControlDevice::kPitchBend);
  EXPECT_TRUE(cc.EnableSwitch().IsVisible());
  EXPECT_EQ(Utf8(cc.Label().FullText()), "Pitchbend");
}

TEST_F(MidiControlViewTest, ValueSlidersTakeNewConvertersOnTheBang) {
  TMidiControlDevice* device = NewControl(-1);
  device->ControllerType(5).SetValue(TMidiControlDevice::kController);
  const TPtr<TMidiControlDeviceView> view = ShowIn<TMidiControlDeviceView>(device, 10);
  // The row has its own label, so the slider keeps no room for a name.
  EXPECT_EQ(view->ValueSlider(5).NameWidth(), 0);
  device->ControllerType(5).SetValue(TMidiControlDevice::kPitchBend);
  // Changing the type gives the value another converter. This call announces it, and the slider
  // must then hold the very same converter object as the parameter, which is why the pointers are
  // compared.
  device->UpdateParameterConverters();
  EXPECT_EQ(view->ValueSlider(5).ValueConverter().Get(),
            device->ControllerValue(5).EffectiveValueConverter().Get());
}

// A master with an open device that names the controllers of the MIDI
// channel "Out A": "Cutoff", none, "Reso".
class TOpenRewireMaster : public TRewireMaster {
 public:
  bool IsOpen() const override { return true; }
  TStringList ControllerNamesOfChannel(const TString& channelName) const override {
    // The position in the list is the controller's number. The empty name therefore has to stay in
    // as a placeholder: without it "Reso" would move from 2 to 1. Any other channel gets an empty
    // list.
    TStringList names;
    if (channelName != TString(u"Out A")) return names;
    for (const char16_t* name : {u"Cutoff", u"", u"Reso"}) names.Append(TString(name));
    return names;
  }
};

// The MIDI layer lists the output "Out A"; the master stands in for one
// with an open device.
class MidiControlRewireTest : public MidiControlViewTest {
 protected:
  // The former mode is saved in the initialiser, before the body changes it. The order then
  // matters: the mode and the extra output have to be set before the MIDI layer is initialised and
  // started.
  MidiControlRewireTest() : mPreviousMode(MidiDeviceMode()) {
    SetMidiDeviceMode(kMidiDeviceModeAdditionalDevices);
    InitializeMidiIO();
    MidiTest::SetAdditionalOutputs({mpOut});
    TMidiIO::Instance()->Initialize(nullptr);
    TMidiIO::Instance()->Start();
    // The slot holds one reference, as the master's own creation leaves it.
    (new TOpenRewireMaster())->AddReference();
  }
  // Takes everything down in reverse: views, master, MIDI layer, then commands still waiting in
  // the queue. The former mode is restored last, when nothing is left that runs under the test's
  // mode.
  ~MidiControlRewireTest() override {
    // The rows observe the layer's device list.
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
    TRewireMaster::Destroy();
    ShutdownMidiIO();
    TThreadCommunicator::Instance()->ProcessCommands();
    SetMidiDeviceMode(mPreviousMode);
  }

  // Created before the constructor's body runs, which hands it to the MIDI layer. Its name has to
  // match the channel that TOpenRewireMaster has names for.
  TPtr<MidiTest::TRecordingMidiOut> mpOut{new MidiTest::TRecordingMidiOut(u"Out A")};
  int32_t mPreviousMode;
};

TEST_F(MidiControlRewireTest, AChannelsControllerNamesFillTheChooserOfControllerRows) {
  TMidiControlDevice* device = NewControl(-1);
  const TPtr<TMidiControlDeviceView> view = ShowIn<TMidiControlDeviceView>(device, 10);
  // An open ReWire master changes the text for a missing link, since such an instrument could be
  // linked too.
  EXPECT_EQ(LinkedText(*view), "No plugin, MIDI or ReWire instr. selected");
  TMidiControlDeviceChartView& cc = view->Chart(2);
  EXPECT_FALSE(cc.NamePopUp().IsVisible());

  // The instrument's output now has the name the master knows, so its controller names become
  // available to the rows.
  InstrumentAt(0).MidiGenerator().DeviceNameObservable() = TString(u"Out A");
  device->mLinkedInstrument = 0;
  EXPECT_EQ(LinkedText(*view), "Bass");
  Screenshot("midi-control-rewire-names");
  EXPECT_TRUE(cc.NamePopUp().IsVisible());
  EXPECT_FALSE(cc.NumberPair().IsVisible());
  std::vector<std::string> entries;
  for (const TString& entry : cc.NamePopUp().Names()) entries.push_back(Utf8(entry));
  // "Off" comes first, so an entry stands one above its controller's number. Controller 1 has no
  // name and is listed by its number.
  EXPECT_EQ(entries, (std::vector<std::string>{"Off", "Cutoff", "CC 1", "Reso"}));
  // "Off" stands for -1, each name for its number.
  EXPECT_EQ(cc.NamePopUp().SelectedIndex(), 0);
  EXPECT_EQ(Utf8(device->ControllerValue(2).DisplayName()), "Disabled");
  // Entry 3 is "Reso" and stores controller 2; entry 2 then stores controller 1.
  cc.NamePopUp().SelectIndex(3);
  EXPECT_EQ(device->ControllerNumber(2).Value(), 2);
  EXPECT_EQ(Utf8(device->ControllerValue(2).DisplayName()), "Reso");
  cc.NamePopUp().SelectIndex(2);
  EXPECT_EQ(Utf8(device->ControllerValue(2).DisplayName()), "CC 1");
  // Rows of other types keep their switch.
  EXPECT_FALSE(view->Chart(0).NamePopUp().IsVisible());
  EXPECT_TRUE(view->Chart(0).EnableSwitch().IsVisible());
  // Another output: the number pair again.
  InstrumentAt(0).MidiGenerator().DeviceNameObservable() = TString(u"Out B");
  EXPECT_FALSE(cc.NamePopUp().IsVisible());
  EXPECT_TRUE(cc.NumberPair().IsVisible());
  EXPECT_EQ(Utf8(cc.NumberBox().Text()), "1");
}

}  // namespace

}  // namespace velmora

namespace velmora {

namespace {

// Takes the automation fixture for its plug-in host, as one of the editors needs a plug-in to be
// linked to.
class IdleEditorsTest : public InstrumentAutomationViewTest {};

// A paint pass with nothing changed polls every linked text and allocates
// and invalidates nothing, in each editor of a linked and an unlinked
// device.
TEST_F(IdleEditorsTest, NoEditorAllocatesOrRedrawsOnAnIdlePass) {
  HostPlugin(0, "synth");
  TPtr<TKeyTrackingDevice> keys(new TKeyTrackingDevice());
  TrackChain(0).AppendDevice(keys.Get());
  TPtr<TVelocityDevice> velocities(new TVelocityDevice());
  // Linked to an instrument here, while the macro and MIDI control devices below are left
  // unlinked, so both ways of filling the row are covered.
  velocities->mSrcInstrument = 1;
  TrackChain(0).AppendDevice(velocities.Get());
  TPtr<TInstrumentMacroDevice> macros(new TInstrumentMacroDevice());
  macros->mLinkedInstrument = -1;
  TrackChain(0).AppendDevice(macros.Get());
  TInstrumentAutomationDevice* automation = NewAutomation(0);
  TPtr<TMidiControlDevice> control(new TMidiControlDevice());
  control->mLinkedInstrument = -1;
  TrackChain(0).AppendDevice(control.Get());
  // Window and frame both grow, so the five editors stacked 130 pixels apart fit and are painted.
  // One that lies outside would not be part of the pass.
  mpWindow->Impl()->SetClientSize(TSurfaceSize{1200, 700});
  mpFrame->SetSize(1200, 700);
  ShowIn<TKeyTrackingDeviceView>(keys.Get(), 0);
  ShowIn<TVelocityDeviceView>(velocities.Get(), 130);
  ShowIn<TInstrumentMacroDeviceView>(macros.Get(), 260);
  ShowIn<TInstrumentAutomationDeviceView>(automation, 390);
  ShowIn<TMidiControlDeviceView>(control.Get(), 520);
  ExpectIdleRefreshPass();
  // The meta devices' editors likewise.
  for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
  mViews.clear();
  TPtr<THydraDevice> hydra(new THydraDevice());
  TPtr<TMetaMixerDevice> mixer(new TMetaMixerDevice());
  TPtr<TXYPadDevice> pad(new TXYPadDevice());
  TPtr<TSignalFollowerDevice> follower(new TSignalFollowerDevice());
  // The casts give the list one element type, without which the loop could not deduce it from four
  // different pointers.
  for (TFilterDevice* device :
       {static_cast<TFilterDevice*>(hydra.Get()), static_cast<TFilterDevice*>(mixer.Get()),
        static_cast<TFilterDevice*>(pad.Get()), static_cast<TFilterDevice*>(follower.Get())}) {
    TrackChain(0).AppendDevice(device);
  }
  ShowIn<THydraDeviceView>(hydra.Get(), 0);
  ShowIn<TMetaMixerDeviceView>(mixer.Get(), 130);
  ShowIn<TXYPadDeviceView>(pad.Get(), 260);
  ShowIn<TSignalFollowerDeviceView>(follower.Get(), 390);
  // Same rule as for the first set: nothing has changed since these editors were shown, so nothing
  // may be allocated or redrawn.
  ExpectIdleRefreshPass();
}

}  // namespace

}  // namespace velmora
