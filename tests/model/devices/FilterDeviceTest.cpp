/*
 * Checks a filter device as a whole: its names, the numbering of its parameters, the modified mark
 * of its preset, its compare presets, cloning, saving and its notifications. Most tests change the
 * fixture's mDevice and then read its state, the calls it recorded in mHeard, or its saved XML.
 * Gesture wraps a user edit into an undo step, while RunInRole followed by ProcessCommands stands
 * for a change from another thread role. The helpers count notifications, list the child elements
 * of saved XML and fill a compare slot.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "document/undo/UndoChain.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDevicePreset.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using VelmoraTest::FromBytes;
using VelmoraTest::ProcessCommands;
using VelmoraTest::RunInRole;
using VelmoraTest::SavedXml;
using VelmoraTest::TMessageRecorder;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

// Counts after-change notifications of one observable.
class TScopedBangCounter : public TGuiObject {
 public:
  // Observes from construction to destruction, so a counter has to be declared after the owner of
  // its observable and sees nothing that happened earlier.
  explicit TScopedBangCounter(TObservable& observable) : mObservable(observable) {
    observable.AddObserver(this, &TScopedBangCounter::Heard);
  }
  ~TScopedBangCounter() override { mObservable.RemoveObserver(this, &TScopedBangCounter::Heard); }
  // Adds 1 for an after-change notification and 0 for other kinds, so one change counts once.
  void Heard(TObservable*, TNotificationKind kind) { mCount += kind == kNotifyAfterChange; }

  TObservable& mObservable;
  int mCount = 0;
};

// The names of the elements directly below the last element `parent` of
// the XML (a device's own members come after those of its compare presets).
std::vector<std::string> ChildElements(const std::string& xml, const std::string& parent) {
  std::vector<std::string> names;
  const size_t start = xml.rfind("<" + parent + ">");
  // Takes the first closing tag after the start, so the element must not contain another element
  // of its own name.
  const size_t end = xml.find("</" + parent + ">", start);
  // Counts the elements open below the parent, and a name is taken at depth 0. In
  // "<Level><Value>1</Value></Level><Pan/>" Level is taken and opens depth 1, Value is passed
  // over, the two closing tags lead back to 0, and Pan is taken.
  int depth = 0;
  // Starts behind the parent's own opening tag. When no further '<' is found, the position is the
  // largest size_t and the loop ends.
  for (size_t at = xml.find('<', xml.find('>', start) + 1); at < end; at = xml.find('<', at + 1)) {
    if (xml[at + 1] == '/') {
      --depth;
      continue;
    }
    // The name ends at the first space, slash or '>', whichever comes first, so attributes and the
    // slash of an empty element are left out.
    const size_t nameEnd = xml.find_first_of(" />", at + 1);
    const bool empty = xml[xml.find('>', at) - 1] == '/';
    if (depth == 0) {
      names.push_back(xml.substr(at + 1, nameEnd - at - 1));
    }
    // An empty element such as "<Pan/>" has no closing tag to lower the depth again, so it must
    // not raise it.
    if (!empty) {
      ++depth;
    }
  }
  return names;
}

class FilterDevice : public DeviceModelTest {
 protected:
  // Puts a copy of the device into its compare slot A or B.
  TTestDevice* StoreComparePreset(TDocumentSlot<TFilterDevicePreset>& slot) {
    // The device put into the slot is a new TTestDevice with its default values; nothing is taken
    // over from mDevice. Both TPtrs let go on return, so the returned pointer is good while the
    // slot keeps the preset.
    TPtr<TFilterDevicePreset> preset(new TFilterDevicePreset());
    TPtr<TTestDevice> copy(new TTestDevice());
    preset->SetDevice(copy.Get());
    slot.SetNode(preset.Get());
    return copy.Get();
  }
};

TEST_F(FilterDevice, NamesFollowTypeDisplayAndCustomName) {
  // With the second and third names empty, the type name stands in for the display name and the
  // short name. Where a second name is given, as "Echo" below, the short name uses it.
  TPtr<TEffectDevice> filter(new TEffectDevice(TString(u"Filter"), TString(), TString()));
  EXPECT_EQ("Filter", Utf8(filter->DisplayName()));
  EXPECT_EQ("Filter", Utf8(filter->ShortDisplayName()));
  EXPECT_EQ("Filter", Utf8(filter->DeviceTypeName()));
  TPtr<TEffectDevice> delay(new TEffectDevice(TString(u"Delay"), TString(u"Echo"), TString()));
  EXPECT_EQ("Echo", Utf8(delay->ShortDisplayName()));

  // Created before the first rename, so the count at the end covers each of the calls that follow.
  TScopedBangCounter title(filter->TitleChangedBang());
  filter->SetNumberedNames(TString(u"Filter (2)"), TString(u"Filter (2)"));
  EXPECT_EQ("Filter (2)", Utf8(filter->DisplayName()));
  filter->SetCustomName(TString(u"Low Cut"));
  EXPECT_EQ("Low Cut", Utf8(filter->DisplayName()));
  EXPECT_EQ("Low Cut", Utf8(filter->ShortDisplayName()));
  // DisplayNameCopy still gives the numbered name while a custom name covers it. Clearing the
  // custom name brings the same text back.
  EXPECT_EQ("Filter (2)", Utf8(filter->DisplayNameCopy()));
  filter->SetCustomName(TString());
  EXPECT_EQ("Filter (2)", Utf8(filter->DisplayName()));

  // The number belongs to the device and not to the text, so the new name "Band" also gets the "
  // (2)". The same holds for the short name, which falls back to the display name when it is
  // emptied.
  filter->SetDisplayName(TString(u"Band"));
  EXPECT_EQ("Band (2)", Utf8(filter->DisplayName()));
  filter->SetShortName(TString(u"BP"));
  EXPECT_EQ("BP (2)", Utf8(filter->ShortDisplayName()));
  filter->SetShortName(TString());
  EXPECT_EQ("Band (2)", Utf8(filter->ShortDisplayName()));
  // both numbered names, the custom name twice, the display name, the short
  // name twice
  EXPECT_EQ(7, title.mCount);
}

// The first 36 command-addressable parameters are numbered 0 to 35 in the
// order they come, "IsActive" first; the others and the rest get -1.
TEST_F(FilterDevice, CommandIndicesOfFortyAddressableParameters) {
  TPtr<TEffectDevice> device(new TEffectDevice(TString(u"Many"), TString(), TString()));
  TPtr<TFilterDeviceParameter> hidden(new TFilterDeviceParameter(
      TString(u"Hidden"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
  // These flags replace the ones from the constructor and leave the parameter mappable by MIDI but
  // not addressable by commands.
  hidden->SetFlags(TFilterDeviceParameter::kMidiMappable);
  for (int i = 1; i < 40; ++i) {
    TPtr<TFilterDeviceParameter> parameter(new TFilterDeviceParameter(
        TString(u"P") + IntToString(i), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
    device->AddParameter(parameter.Get());
    // Puts "Hidden" between P10 and P11, at index 11. From there on a parameter's index is one
    // higher than its command index.
    if (i == 10) {
      device->AddParameter(hidden.Get());
    }
  }
  // "IsActive", P1 to P39 and "Hidden" make 41, of which 40 are addressable.
  ASSERT_EQ(41, device->ParameterCount());
  std::vector<int> commandIndices;
  for (int i = 0; i < device->ParameterCount(); ++i) {
    EXPECT_EQ(i, device->Parameter(i)->ParameterIndex());
    commandIndices.push_back(device->Parameter(i)->CommandIndex());
  }
  std::vector<int> expected;
  // 0 to 10 are "IsActive" and P1 to P10. After the -1 of "Hidden", P11 to P35 take 11 to 35, and
  // the four left over, P36 to P39, get -1.
  for (int i = 0; i <= 10; ++i) expected.push_back(i);
  expected.push_back(-1);  // "Hidden"
  for (int i = 11; i <= 35; ++i) expected.push_back(i);
  for (int i = 0; i < 4; ++i) expected.push_back(-1);
  EXPECT_EQ(expected, commandIndices);

  // Index 12 is P11, which has command index 11 because "Hidden" was skipped. Below "Hidden" the
  // two numbers agree, as with 5.
  EXPECT_EQ(device->Parameter(12), device->ParameterByCommandIndex(11));
  EXPECT_EQ(device->Parameter(5), device->ParameterByCommandIndex(5));
  // 36 is the first number past the last one given out, so the lookup finds nothing.
  EXPECT_EQ(nullptr, device->ParameterByCommandIndex(36));
  EXPECT_EQ(hidden.Get(), device->ParameterByName(TString(u"Hidden")));
  // Names are compared with regard to case.
  EXPECT_EQ(nullptr, device->ParameterByName(TString(u"hidden")));
}

TEST_F(FilterDevice, InitParametersKeepsBypassAndSelectsInit) {
  // Moves the state away from the defaults first, so that the checks below can tell what the reset
  // touches from what it leaves alone.
  mDevice.SetIsActive(false);
  mDevice.mpLevel->SetValue(0.9f);
  mDevice.mpLevel->AddDefaultMidiMapping(TMidiMapping::kControllers, 0, 1);
  mDevice.mpTarget->SetValue(3.0f);
  // Listens from before the write to mpSteps, so the single notification expected below has to
  // cover that write and the whole reset.
  TScopedBangCounter presets(mDevice.PresetsChangedObservable());
  mDevice.mpSteps->SetValue(4.0f);
  Gesture([&] { mDevice.InitParameters(); });
  EXPECT_FALSE(mDevice.IsActive());
  EXPECT_FLOAT_EQ(0.25f, mDevice.mpLevel->Value());
  EXPECT_FLOAT_EQ(0.0f, mDevice.mpSteps->Value());
  // The target keeps its value through the reset, as does the bypass state, while the level, the
  // steps and the level's MIDI mapping go back.
  EXPECT_FLOAT_EQ(3.0f, mDevice.mpTarget->Value());
  EXPECT_EQ(nullptr, mDevice.mpLevel->FirstMidiMapping());
  EXPECT_EQ(std::vector<std::string>{"ResetOptions"}, mDevice.mHeard);
  EXPECT_EQ("Init", Utf8(mDevice.SelectedPresetName()));
  EXPECT_EQ("Bundled Content", Utf8(mDevice.SelectedPresetLibrary()));
  EXPECT_FALSE(mDevice.SelectedPresetIsModified());
  EXPECT_EQ(1, presets.mCount);
  ASSERT_TRUE(mDocument.CanUndo());
  // The undo step carries the name that belongs to InitParameters.
  EXPECT_EQ("Init Parameters", Utf8(mDocument.UndoChain()->UndoName()));
}

// Only user edits in the GUI role mark the preset modified.
TEST_F(FilterDevice, OnlyGuiEditsMarkThePresetModified) {
  TScopedBangCounter edits(mDevice.ParameterValueChangedBang());
  RunInRole(kThreadRoleMidi, [&] { mDevice.mpLevel->SetValue(0.7f); });
  // Lets the change reach the GUI value before the checks, since that is where it could wrongly be
  // taken for a user edit.
  ProcessCommands();
  RunInRole(kThreadRoleAudio, [&] { mDevice.mpPan->SetValue(0.1f); });
  ProcessCommands();
  // These two are written in the GUI role and still do not count: switching the bypass and
  // choosing a target leave the preset unmodified.
  mDevice.SetIsActive(false);
  mDevice.mpTarget->SetValue(4.0f);
  EXPECT_FALSE(mDevice.SelectedPresetIsModified());
  EXPECT_EQ(0, edits.mCount);

  Gesture([&] { mDevice.mpLevel->GuiValueObservable().SetValue(0.2f); });
  EXPECT_TRUE(mDevice.SelectedPresetIsModified());
  EXPECT_EQ(1, edits.mCount);

  // Clears the mark, so that the next check can be met only by the change of the extra value.
  mDevice.ClearPresetModified();
  TObservableBaseType<int> extra(0);
  // From here on a change of this value counts like an edit of a parameter: it sets the mark and
  // raises the edit count from 1 to 2.
  mDevice.ObserveParameterValue(extra);
  extra.SetValue(3);
  EXPECT_TRUE(mDevice.SelectedPresetIsModified());
  EXPECT_EQ(2, edits.mCount);
}

// Every structural notice reaches the device and the devices of both
// compare presets.
TEST_F(FilterDevice, FanOutsReachBothComparePresets) {
  TTestDevice* pA = StoreComparePreset(mDevice.RunTimePresetA());
  TTestDevice* pB = StoreComparePreset(mDevice.RunTimePresetB());
  ASSERT_EQ(pA, mDevice.ComparePresetDeviceA());
  ASSERT_EQ(pB, mDevice.ComparePresetDeviceB());
  // Each call below uses its own numbers, so that swapped arguments or a notice sent to the wrong
  // handler would show in the recorded text.
  mDevice.BroadcastClearDeviceLinks();
  mDevice.BroadcastClearExternalLinks();
  mDevice.BroadcastChainsShifted({0, 2}, 1);
  mDevice.BroadcastChainRemoved(3);
  mDevice.BroadcastChainsSwapped(1, 4);
  mDevice.BroadcastDevicesShifted({2, 5}, -1);
  mDevice.BroadcastDeviceRemoved(6);
  mDevice.BroadcastDevicesSwapped(2, 3);
  // The three track notices arrive under names ending in "InChain", with the track number 7 as
  // their first argument.
  mDevice.BroadcastTrackDevicesShifted(7, {1, 1}, 1);
  mDevice.BroadcastTrackDeviceRemoved(7, 2);
  mDevice.BroadcastTrackDevicesSwapped(7, 0, 1);
  mDevice.BroadcastSamplesShifted({4, 9}, -1);
  mDevice.BroadcastSampleRemoved(8);
  mDevice.BroadcastSamplesSwapped(0, 9);
  const std::vector<std::string> expected = {
      "ClearDeviceLinks",          "ClearExternalLinks",         "ChainsShifted {0,2} 1",
      "ChainRemoved 3",            "ChainsSwapped 1 4",          "DevicesShifted {2,5} -1",
      "DeviceRemoved 6",           "DevicesSwapped 2 3",         "DevicesShiftedInChain 7 {1,1} 1",
      "DeviceRemovedInChain 7 2",  "DevicesSwappedInChain 7 0 1", "SamplesShifted {4,9} -1",
      "SampleRemoved 8",           "SamplesSwapped 0 9"};
  // Comparing whole lists also fixes the order and shows that no device heard a notice twice.
  EXPECT_EQ(expected, mDevice.mHeard);
  EXPECT_EQ(expected, pA->mHeard);
  EXPECT_EQ(expected, pB->mHeard);
}

TEST_F(FilterDevice, CloneDeviceCopiesAndCallsCopiedFrom) {
  mDevice.mpLevel->SetValue(0.6f);
  mDevice.SetCustomName(TString(u"Mine"));
  mDevice.mpSteps->AddDefaultMidiMapping(TMidiMapping::kNotes, 9, 36);
  // The clone belongs to this TPtr, and pCopy is good as long as it lives.
  TPtr<TFilterDevice> copy = TFilterDevice::CloneDevice(&mDevice);
  auto* pCopy = dynamic_cast<TTestDevice*>(copy.Get());
  ASSERT_NE(nullptr, pCopy);
  EXPECT_NE(&mDevice, pCopy);
  // The copy was handed its source, which shows that the copied-from hook ran on the new device
  // and not on the old one.
  EXPECT_EQ(&mDevice, pCopy->mpCopiedFrom);
  EXPECT_FLOAT_EQ(0.6f, pCopy->mpLevel->Value());
  EXPECT_EQ("Mine", Utf8(pCopy->DisplayName()));
  ASSERT_NE(nullptr, pCopy->mpSteps->FirstMidiMapping());
  EXPECT_EQ(36, pCopy->mpSteps->FirstMidiMapping()->CCNumberOrNote());
  // Equal XML covers the saved members that the checks above do not name.
  EXPECT_EQ(SavedXml(mDevice), SavedXml(*pCopy));
}

// A copy that cannot be made is an error the user sees; the result is null.
TEST_F(FilterDevice, FailedCloneShowsErrorAndGivesNull) {
  // Has to exist before the first clone, as it collects the messages that the failures show.
  TMessageRecorder messages;
  TPtr<TUnreadableTestDevice> unreadable(new TUnreadableTestDevice());
  EXPECT_EQ(nullptr, TFilterDevice::CloneDevice(unreadable.Get()).Get());
  // This class is not registered under its name, so no new object can be made for it. The device
  // before it fails at a later point, when its data is read.
  TPtr<TEffectDevice> unregistered(new TEffectDevice(TString(u"Loose"), TString(), TString()));
  EXPECT_EQ(nullptr, TFilterDevice::CloneDevice(unregistered.Get()).Get());
  const std::vector<std::string> expected = {
      "2: The device could not be read.",
      "2: Failed to copy the device 'Loose': its class 'TEffectDevice' is not known."};
  EXPECT_EQ(expected, messages.mMessages);
}

TEST_F(FilterDevice, XmlKeepsMemberOrderAndRoundTrips) {
  mDevice.SetCustomName(TString(u"Mine"));
  mDevice.IsMaximizedObservable() = false;
  mDevice.SetSelected(true);
  // Differs from the 0.75 given to the device in compare slot A, so a mix-up of the two after
  // loading would be noticed.
  mDevice.mpLevel->SetValue(0.5f);
  mDevice.mpLevel->AddDefaultMidiMapping(TMidiMapping::kControllers, 2, 74);
  mDevice.mpTarget->AddDefaultMidiMapping(TMidiMapping::kNotes, 0, 60);
  mDevice.SetIsActive(false);
  StoreComparePreset(mDevice.RunTimePresetA())->mpLevel->SetValue(0.75f);
  const std::string first = SavedXml(mDocument);
  const std::vector<std::string> members = {
      "CustomDeviceName", "IsMaximized", "IsSelected", "SelectedPresetName",
      "SelectedPresetLibrary", "SelectedPresetIsModified", "RunTimePresetA", "IsActive",
      "Level", "Pan", "Switch", "Steps", "Target"};
  EXPECT_EQ(members, ChildElements(first, "Device")) << first;
  // The search takes the last "Level", which is the device's own. That one has a MIDI mapping, so
  // the mappings appear next to the value and the visualization.
  EXPECT_EQ((std::vector<std::string>{"Value", "Visualization", "MidiMappings"}),
            ChildElements(first, "Level"));
  EXPECT_EQ(std::vector<std::string>{"MidiMappings"}, ChildElements(first, "Target"));
  for (const char* visualization : {"Dont Show", "Device only", "Mixer and Device"}) {
    EXPECT_NE(std::string::npos,
              first.find(std::string("<Visualization>") + visualization + "</Visualization>"))
        << visualization;
  }

  // Loads into a fresh document, so what is checked below can come only from the XML.
  TTestDeviceDocument read;
  read.LoadFromMemory(ToBytes(first));
  TTestDevice& device = *read.mpDevice;
  EXPECT_EQ("Mine", Utf8(device.DisplayName()));
  EXPECT_FALSE(device.IsActive());
  EXPECT_TRUE(device.IsSelected());
  EXPECT_FLOAT_EQ(0.5f, device.mpLevel->Value());
  ASSERT_NE(nullptr, device.ComparePresetDeviceA());
  EXPECT_FLOAT_EQ(0.75f, dynamic_cast<TTestDevice*>(device.ComparePresetDeviceA())->mpLevel->Value());
  ASSERT_NE(nullptr, device.mpLevel->FirstMidiMapping());
  // The mapping has to be bound to its parameter again after loading, not just be present.
  EXPECT_EQ(TMidiMappingAction::kBoundToParameter,
            device.mpLevel->FirstMidiMapping()->MappingDescriptor()->mBindingKind);
  // Saving what was read gives the same text, so nothing was lost, added or reordered on the way.
  EXPECT_EQ(first, SavedXml(read));
}

// A stored value that is no number loads as the default; one out of range
// is clamped into it; an unknown visualisation keeps the default; nothing marks the
// preset modified.
TEST_F(FilterDevice, BadStoredValuesLoadSafely) {
  std::string xml = SavedXml(mDocument);
  // Finds the first element of that name after the parameter's opening tag and replaces everything
  // up to its closing tag, which stays. For "Level" and "NaN", "<Value>0.25</Value>" becomes
  // "<Value>NaN</Value>".
  const auto replaceValue = [&](const std::string& parameter, const std::string& element,
                                const std::string& text) {
    const size_t at = xml.find("<" + element + ">", xml.find("<" + parameter + ">"));
    const size_t end = xml.find("</" + element + ">", at);
    xml.replace(at, end - at, "<" + element + ">" + text);
  };
  replaceValue("Level", "Value", "NaN");
  replaceValue("Switch", "Value", "INF");
  replaceValue("Pan", "Value", "-1");
  replaceValue("Steps", "Value", "many");
  replaceValue("Level", "Visualization", "Sometimes");
  // Set after the XML was taken. The text "many" cannot be read as a value at all, so the 6 that
  // is already there stays, whereas "NaN" leads to the default.
  mDevice.mpSteps->SetValue(6.0f);
  mDocument.LoadFromMemory(ToBytes(xml));
  EXPECT_FLOAT_EQ(0.25f, mDevice.mpLevel->Value());
  // The GUI value is checked as well, because the replacement by the default has to reach both
  // sides of the parameter.
  EXPECT_FLOAT_EQ(0.25f, mDevice.mpLevel->GuiValueObservable().Value());
  EXPECT_FLOAT_EQ(0.0f, mDevice.mpSwitch->Value());
  EXPECT_FLOAT_EQ(0.0f, mDevice.mpPan->Value());
  EXPECT_FLOAT_EQ(6.0f, mDevice.mpSteps->Value());
  EXPECT_EQ(TFilterDeviceParameter::kDeviceOnly, mDevice.mpLevel->VisualizationObservable().Value());
  EXPECT_FALSE(mDevice.SelectedPresetIsModified());
}

TEST_F(FilterDevice, DevicesThatStoreLessLeaveMembersOut) {
  // Both calls have to come before saving. Slot A is filled afterwards to show that even a stored
  // compare preset is then left out of the XML.
  mDevice.UnregisterPresetMembers();
  mDevice.UnregisterViewMembers();
  StoreComparePreset(mDevice.RunTimePresetA());
  const std::string xml = SavedXml(mDocument);
  // "Target" saves nothing but its mappings, and it has none.
  EXPECT_EQ((std::vector<std::string>{"IsActive", "Level", "Pan", "Switch", "Steps"}),
            ChildElements(xml, "Device"))
      << xml;
}

class TParameterSetRecorder : public TGuiObject {
 public:
  // Writes down the kind as a number, the parameter count at that moment and whether a device was
  // given. Another type of sender makes the cast null and is ignored.
  void Heard(TObservable* sender, TNotificationKind kind) {
    auto* pEvent = dynamic_cast<TParameterSetChangedObservable*>(sender);
    if (pEvent && IsChangeKind(kind)) {
      mEvents.push_back(std::to_string(kind) + " " + std::to_string(pEvent->Parameters().Count()) +
                        (pEvent->Device() ? " device" : " none"));
    }
  }
  std::vector<std::string> mEvents;
};

TEST_F(FilterDevice, ParameterSetEventsOnlyWhenObserved) {
  // Nobody observes yet, so the two calls must not even allocate an event.
  const uint64_t before = AllocationCounter::ThreadCount();
  mDevice.NotifyParameterSetChanging();
  mDevice.NotifyParameterSetChanged();
  EXPECT_EQ(before, AllocationCounter::ThreadCount());

  TPtr<TParameterSetRecorder> recorder(new TParameterSetRecorder());
  mDevice.ParameterSetChangedObservable().AddObserver(recorder.Get(), &TParameterSetRecorder::Heard);
  mDevice.NotifyParameterSetChanging();
  TPtr<TFilterDeviceParameter> extra(new TFilterDeviceParameter(
      TString(u"Extra"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
  // The parameter is added between the two notices, so the first one sees 6 parameters and the
  // second one 7. The first text begins with the kind sent before a change, the second with the
  // one sent after it.
  mDevice.AddParameter(extra.Get());
  mDevice.NotifyParameterSetChanged();
  EXPECT_EQ((std::vector<std::string>{"2 6 device", "3 7 device"}), recorder->mEvents);
  // Taken off before the recorder is released. The parameter is then removed without notices,
  // which leaves the original 6.
  mDevice.ParameterSetChangedObservable().RemoveObserver(recorder.Get(), &TParameterSetRecorder::Heard);
  mDevice.RemoveParameter(extra.Get());
  EXPECT_EQ(6, mDevice.ParameterCount());
}

TEST_F(FilterDevice, ClassPresetsNotifierReachesDevicesOfTheClass) {
  TScopedBangCounter classPresets(mDevice.ClassPresetsChangedBang());
  ForceClassPresetsNotifier(TString(u"TTestDevice"));
  ForceClassPresetsNotifier(TString(u"TTestDevice"));
  ForceClassPresetsNotifier(TString(u"TOtherDevice"));
  ForceClassPresetsNotifier(TString());
  // The two calls with the device's own class name count, repeated or not. Another class and an
  // empty name do not reach it.
  EXPECT_EQ(2, classPresets.mCount);
}

TEST_F(FilterDevice, ComparePresetsAreNamedAfterTheirDevice) {
  // Without a device the preset goes by its own class name. Once it holds a TTestDevice, that name
  // plus "Preset" becomes the class name, and the root element drops the leading T. TypeName stays
  // the same in both cases.
  TPtr<TFilterDevicePreset> free(new TFilterDevicePreset());
  EXPECT_EQ("TFilterDevicePreset", Utf8(free->ClassName()));
  EXPECT_EQ("FilterDevicePreset", Utf8(free->RootElementName()));
  TTestDevice* pHeld = StoreComparePreset(mDevice.RunTimePresetB());
  TFilterDevicePreset* pPreset = mDevice.RunTimePresetB().Content();
  EXPECT_EQ("TTestDevicePreset", Utf8(pPreset->ClassName()));
  EXPECT_EQ("TestDevicePreset", Utf8(pPreset->RootElementName()));
  EXPECT_EQ("FilterDevicePreset", Utf8(pPreset->TypeName()));
  // After this call the slot accepts exactly one class, that of the device it holds.
  pPreset->NodeHookA();
  const TList<TString>& accepted = pPreset->DeviceSlot().OptionalNodes().ElementTypeNames();
  ASSERT_EQ(1, accepted.Count());
  EXPECT_EQ("TTestDevice", Utf8(accepted[0]));
  EXPECT_TRUE(pHeld->IsInDevicePreset());
  EXPECT_FALSE(mDevice.IsInDevicePreset());
}

// The undo steps are read back from disk, where the preset goes by its
// device's name.
TEST_F(FilterDevice, StoringAComparePresetIsUndoneAndRedone) {
  for (const bool a : {true, false}) {
    SCOPED_TRACE(a ? "A" : "B");
    const auto store = [&] {
      if (a) {
        mDevice.StoreComparePresetA();
      } else {
        mDevice.StoreComparePresetB();
      }
    };
    // Asks the device anew each time, since undo and redo can put a different preset into the slot
    // and an older pointer would no longer be valid.
    const auto stored = [&] {
      return a ? mDevice.ComparePresetDeviceA() : mDevice.ComparePresetDeviceB();
    };
    const std::string step = a ? "Store Compare Preset 'A'" : "Store Compare Preset 'B'";
    // The level changes between the two stores, so the stored presets differ: the first holds 0.75
    // and the second 0.5.
    mDevice.mpLevel->SetValue(0.75f);
    EXPECT_EQ(step, Gesture(store));
    mDevice.mpLevel->SetValue(0.5f);
    EXPECT_EQ(step, Gesture(store));
    // Two undos lead back to the empty slot, so the plain level writes in between made no steps of
    // their own.
    mDocument.Undo();
    mDocument.Undo();
    EXPECT_EQ(nullptr, stored());
    mDocument.Redo();
    ASSERT_NE(nullptr, stored());
    mDocument.Redo();
    ASSERT_NE(nullptr, stored());
    // After the second redo the slot must hold the later preset with 0.5 and not the first with
    // 0.75.
    EXPECT_FLOAT_EQ(0.5f, static_cast<TTestDevice*>(stored())->mpLevel->Value());
  }
}

struct TPresetAnswer {
  const char* mWhat;
  bool mAnswer;
  bool mExpected;
};

// A fresh device has only the "Init" preset, selected; banks are for
// devices that have them.
TEST_F(FilterDevice, PresetDefaultsOfAFreshDevice) {
  EXPECT_EQ("*.xvdp", Utf8(mDevice.PresetFileWildcard()));
  EXPECT_EQ(1, mDevice.LibraryPresets().Count());
  EXPECT_EQ(0, mDevice.UserPresets().Count());
  EXPECT_EQ(0, mDevice.SelectedPresetIndex());
  // The calls run while the table is built, from top to bottom, so preset 0 is applied before the
  // bank functions are asked.
  const std::vector<TPresetAnswer> answers = {
      {"HasPresets", mDevice.HasPresets(), true},
      {"HasPresetBanks", mDevice.HasPresetBanks(), false},
      {"ApplyPreset", mDevice.ApplyPreset(0), true},
      {"ImportPresetBank", mDevice.ImportPresetBank(), false},
      {"ExportPresetBank", mDevice.ExportPresetBank(), false},
  };
  for (const TPresetAnswer& answer : answers) {
    // Names the call in the failure text, as the loop alone would not tell which answer was wrong.
    EXPECT_EQ(answer.mExpected, answer.mAnswer) << answer.mWhat;
  }
}

TEST_F(FilterDevice, DspLinkAndLinkTypeAndPresetFolder) {
  // A device that was given no link still has a function to call, and it returns 0.
  EXPECT_EQ(0, mDevice.DspLink().mpFunction(mDevice.DspLink()));
  TFilterDevice::TDspLink link;
  // The function captures nothing and gets its data from the link passed to it. Reading 42 back
  // shows that function and context were stored together.
  link.mpFunction = [](const TFilterDevice::TDspLink& self) { return intptr_t(self.mContext[1]); };
  link.mContext[1] = 42;
  mDevice.SetDspLink(link);
  EXPECT_EQ(42, mDevice.DspLink().mpFunction(mDevice.DspLink()));

  mDevice.LinkTypeObservable().SetEnumValue(TFilterDevice::kLinkOutgoing);
  EXPECT_EQ("Outgoing", Utf8(mDevice.LinkTypeObservable().ToString()));

  TPtr<TEffectDevice> send(new TEffectDevice(TString(u"#Send: A/B?"), TString(), TString()));
  // '#', ':', '/' and '?' are dropped from the name, while letters and the space stay, so "A/B"
  // closes up to "AB".
  EXPECT_EQ("Send AB", Utf8(send->PresetFolderName()));
}

}  // namespace

}  // namespace velmora
