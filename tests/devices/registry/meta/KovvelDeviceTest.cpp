/*
 * Tests a device that holds an inner device chain and eight macros, each of which can be mapped to
 * parameters of the inner devices. A mapping stores its destination as a device and a parameter
 * index, so every change of the inner chain has to keep those indices, the resolved destinations
 * and the parameters' linked flags in step. The tests put the Kovvel on a track of a test song and
 * drive it through inner edits, combining, loading and presets. Edits wrapped in Gesture are
 * checked against the song's undo chain, mostly by comparing the whole song's XML before and
 * after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "document/DocumentGestures.h"
#include "document/undo/UndoChain.h"
#include "document/xml/NodeRegistry.h"
#include "dsp/library/CurveTables.h"
#include "model/devices/ChainTestSupport.h"
#include "model/devices/DeviceChainUpgrades.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/SongTestSupport.h"

namespace velmora {

// Registers the Kovvel's classes before the track chains' test scope
// registers its stand-in under the same class name.
class TKovvelClasses {
 public:
  // The order holds because this is the first base of TKovvelTestScope: C++ constructs bases in
  // the order they are listed, so TSongTestScope registers its classes afterwards. Swapping the
  // two bases would reverse that.
  TKovvelClasses() {
    RegisterDocumentNodeClass(u"TKovvelDevice", &CreateDocumentNodeOfClass<TKovvelDevice>);
    RegisterNativeDeviceDocumentClasses();
    InitCurveLookupTables();
  }
};

// The test song's classes, with the Kovvel listed among the native effects.
class TKovvelTestScope : private TKovvelClasses, public TSongTestScope {
 public:
  TKovvelTestScope() {
    VelmoraTest::ListDevices({{u"Delay", u"TDelayTestDevice"},
                              {u"Reverb", u"TReverbTestDevice"},
                              {u"Test", u"TTestDevice"},
                              {u"Kovvel", u"TKovvelDevice"}},
                             u"Audio/Effects/Native");
  }
};

namespace {

using VelmoraTest::DeviceNames;
using VelmoraTest::Indices;
using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TStrings = std::vector<std::string>;

// A Kovvel on track 0 of the test song.
class KovvelDevice : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  // The members are already built when this body runs, so the song's chain and the Kovvel both
  // exist.
  KovvelDevice() { Chain().AppendDevice(mpKovvel.Get()); }

  TTrackFilterDeviceChain& Chain() const { return mSong.Chain(0); }
  TKovvelFilterDeviceChain& Inner() const { return mpKovvel->InnerChain(); }
  TKovvelMacroParameter& Macro(int index) const { return mpKovvel->Macro(index); }

  // Inner test devices named "A", "B" ...
  void FillInner(int count) {
    // Appends behind what the inner chain already holds; the letters start again at "A" with each
    // call and last for 26 devices.
    for (int i = 0; i < count; ++i) {
      Inner().AppendDevice(NewDevice(std::string(1, char('A' + i))).Get());
    }
  }
  static TPtr<TTestDevice> NewDevice(const std::string& name) {
    TPtr<TTestDevice> pDevice(new TTestDevice());
    pDevice->SetCustomName(Text(name));
    return pDevice;
  }
  // The cast is not checked, so `index` must hold a TTestDevice; a nested Kovvel or a meta device
  // at that place would give a null reference.
  TTestDevice& InnerAt(int index) const {
    return *dynamic_cast<TTestDevice*>(Inner().Device(index));
  }

  // "device/parameter" of each mapping of the macro, by indices.
  std::vector<std::string> MappingIndices(int macro) const {
    std::vector<std::string> indices;
    for (int i = 0; i < Macro(macro).MappingCount(); ++i) {
      const TKovvelParameterMapping& mapping = *Macro(macro).Mapping(i);
      // On a test device mpLevel is parameter 1 and mpSteps parameter 4, so "2/4" means the steps
      // parameter of the third inner device.
      indices.push_back(std::to_string(mapping.mDestDeviceIndex.Value()) + "/" +
                        std::to_string(mapping.mDestParameterIndex.Value()));
    }
    return indices;
  }
  // The display names of the devices each mapping of the macro reaches.
  std::vector<std::string> MappedDevices(int macro) const {
    std::vector<std::string> names;
    for (int i = 0; i < Macro(macro).MappingCount(); ++i) {
      // Goes by the resolved destination instead of the stored indices, so a mapping whose indices
      // look right but which reaches the wrong device still shows.
      const TFilterDevice* pDevice = Macro(macro).Mapping(i)->DestinationDevice();
      names.push_back(pDevice ? Utf8(pDevice->DisplayName()) : "none");
    }
    return names;
  }

  // Gestures work on the song, the document whose undo steps StepCount counts.
  TDocumentRoot& GestureDocument() override { return mSong; }
  int StepCount() const { return mSong.UndoChain()->Count(); }

  // Declared before the song and the Kovvel, so that the classes are registered when those two are
  // built; members are destroyed in reverse order, so the scope also outlives them.
  TKovvelTestScope mScope;
  TTestSong mSong{3, 1};
  TPtr<TKovvelDevice> mpKovvel{new TKovvelDevice()};
};

}  // namespace

TEST_F(KovvelDevice, HasEightMacrosAfterItsOnOffParameterAndFourActive) {
  // A separate Kovvel in no chain, so that the values seen are those its constructor set.
  TKovvelDevice kovvel;
  ASSERT_EQ(9, kovvel.ParameterCount());
  EXPECT_EQ(kovvel.IsActiveParameter(), kovvel.Parameter(0));
  // The on/off parameter takes position 0, so macro i is parameter i + 1 and macro 7 is parameter
  // 8, the last of the nine. Display names count from 1, target indices from 0.
  for (int i = 0; i < TKovvelDevice::kMacroCount; ++i) {
    TKovvelMacroParameter& macro = kovvel.Macro(i);
    EXPECT_EQ(&macro, kovvel.Parameter(i + 1));
    EXPECT_EQ("Macro " + std::to_string(i + 1), Utf8(macro.DisplayName()));
    EXPECT_EQ(i, macro.TargetIndex());
    EXPECT_EQ(0.0f, macro.Range().mMin);
    EXPECT_EQ(100.0f, macro.Range().mMax);
    EXPECT_EQ(50.0f, macro.Value());
    EXPECT_FALSE(macro.IsMapped());
  }
  EXPECT_EQ(4, kovvel.mNumActiveMacros.Value());
  EXPECT_TRUE(kovvel.mShowDevices.Value());
  EXPECT_EQ(-1, kovvel.mSelectedMacro.Value());
  EXPECT_EQ(0, kovvel.InnerChain().DeviceCount());
  EXPECT_EQ("Kovvel", Utf8(kovvel.DeviceTypeName()));
  VelmoraTest::ExpectElementsInOrder(
      SavedXml(kovvel),
      {"<Macro0>", "<Macro7>", "<NumActiveMacros>4", "<ShowDevices>true", "<DeviceChain"});
  EXPECT_EQ(std::string::npos, SavedXml(kovvel).find("SelectedMacro"));
}

// Each inner edit keeps the mappings on their devices; a removed device
// takes its mappings along.
TEST_F(KovvelDevice, MappingsFollowInnerInsertionsRemovalsAndSwaps) {
  struct TCase {
    const char* mEdit;
    std::vector<std::string> mDevices;
  };
  const std::vector<TCase> cases = {
      {"insert at 1", {"A", "B", "C"}},
      {"remove 1", {"A", "C"}},
      {"swap 0 and 2", {"A", "B", "C"}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mEdit);
    // With the mappings cleared at the end of each round, every case starts from A, B and C, macro
    // 0 mapped to "0/1", "1/1" and "2/1", and macro 1 to "2/4".
    Inner().RemoveAllDevices();
    FillInner(3);
    for (int d = 0; d < 3; ++d) {
      Macro(0).AddMapping(InnerAt(d).mpLevel.Get());
    }
    Macro(1).AddMapping(InnerAt(2).mpSteps.Get());
    const std::string edit = test.mEdit;
    if (edit == "insert at 1") {
      // The new device takes position 1 and pushes B and C to 2 and 3, and their mappings go with
      // them. A stays at 0, and the parameter half of each mapping does not change.
      Inner().InsertDevice(NewDevice("New").Get(), 1);
      EXPECT_EQ((TStrings{"0/1", "2/1", "3/1"}), MappingIndices(0));
      EXPECT_EQ((TStrings{"3/4"}), MappingIndices(1));
    } else if (edit == "remove 1") {
      // B's mapping leaves with B, and C moves from 2 to 1, which both macros must follow.
      Inner().RemoveDevice(Inner().Device(1));
      EXPECT_EQ((TStrings{"0/1", "1/1"}), MappingIndices(0));
      EXPECT_EQ((TStrings{"1/4"}), MappingIndices(1));
    } else {
      // Only the device indices trade places: A's mapping now says 2 and C's says 0. The mappings
      // keep their order within the macro, so the names below still read A, B, C.
      Inner().SwapDevices(Inner().Device(0), Inner().Device(2));
      EXPECT_EQ((TStrings{"2/1", "1/1", "0/1"}), MappingIndices(0));
      EXPECT_EQ((TStrings{"0/4"}), MappingIndices(1));
    }
    EXPECT_EQ(test.mDevices, MappedDevices(0));
    EXPECT_EQ((TStrings{"C"}), MappedDevices(1));
    Macro(0).ClearMappings();
    Macro(1).ClearMappings();
  }
}

// Older versions numbered parameters without "IsActive": shifting the
// chain that holds a Kovvel, or a preset of one, moves every macro
// mapping's parameter up by one and shifts the inner chain's links too.
TEST_F(KovvelDevice, ShiftsItsMappingsAndInnerLinksForOlderVersions) {
  FillInner(2);
  TPtr<TTestMetaDevice> pInnerMeta(new TTestMetaDevice());
  Inner().AppendDevice(pInnerMeta.Get());
  // The last of the three numbers is the parameter index; it alone is to change, from 2 to 3.
  VelmoraTest::SetIndices(pInnerMeta->Link(0), -1, 0, 2);
  Macro(0).AddMapping(InnerAt(0).mpLevel.Get());
  // Macro 7 lies past the four active macros and is shifted all the same: its "1/4" becomes "1/5",
  // as macro 0's "0/1" becomes "0/2".
  Macro(7).AddMapping(InnerAt(1).mpSteps.Get());

  ShiftChainParameterIndices(Chain());
  EXPECT_EQ((TStrings{"0/2"}), MappingIndices(0));
  EXPECT_EQ((TStrings{"1/5"}), MappingIndices(7));
  EXPECT_EQ("-1,0,3", Indices(pInnerMeta->Link(0)));

  TPtr<TFilterDevicePreset> pPreset(new TFilterDevicePreset());
  TPtr<TKovvelDevice> pPresetKovvel(new TKovvelDevice());
  pPreset->SetDevice(pPresetKovvel.Get());
  TPtr<TTestDevice> pInner = NewDevice("P");
  pPresetKovvel->InnerChain().AppendDevice(pInner.Get());
  pPresetKovvel->Macro(3).AddMapping(pInner->mpPan.Get());
  // Read from the mapping and not written as a number, so the check does not depend on where the
  // pan parameter stands in the device.
  const int before = pPresetKovvel->Macro(3).Mapping(0)->mDestParameterIndex.Value();
  UpgradeKovvelPresetParameterIndices(pPreset.Get());
  EXPECT_EQ(before + 1, pPresetKovvel->Macro(3).Mapping(0)->mDestParameterIndex.Value());
}

// The mappings a removal takes along come back with its undo, linked.
TEST_F(KovvelDevice, UndoingAnInnerRemovalBringsItsMappingsBack) {
  FillInner(3);
  Macro(0).AddMapping(InnerAt(1).mpLevel.Get());
  Macro(0).AddMapping(InnerAt(2).mpLevel.Get());
  Macro(3).AddMapping(InnerAt(1).mpSteps.Get());
  const std::string before = SavedXml(mSong);

  // B takes one of macro 0's two mappings and macro 3's only one. The mapping to C stays and goes
  // from "2/1" to "1/1".
  Gesture([&] { Inner().RemoveDevice(Inner().Device(1)); });
  EXPECT_EQ((TStrings{"1/1"}), MappingIndices(0));
  EXPECT_EQ(0, Macro(3).MappingCount());

  mSong.Undo();
  EXPECT_EQ(before, SavedXml(mSong));
  // Equal XML shows only that the saved state is back. That the mappings reach device objects
  // again, and that the parameters count as linked, has to be asked separately.
  EXPECT_EQ((TStrings{"B", "C"}), MappedDevices(0));
  EXPECT_EQ((TStrings{"B"}), MappedDevices(3));
  EXPECT_TRUE(InnerAt(1).mpLevel->IsLinked());
  EXPECT_TRUE(InnerAt(1).mpSteps->IsLinked());
}

TEST_F(KovvelDevice, RefusesItselfItsHoldersAndSendDevices) {
  TPtr<TKovvelDevice> pNested(new TKovvelDevice());
  Inner().AppendDevice(pNested.Get());
  TTestSendDevice send;
  TTestMultibandSendDevice multiband;
  TDelayTestDevice delay;
  // The Kovvel holds this chain, and the nested one's chain lies within it, so accepting it in
  // either would make it contain itself.
  EXPECT_FALSE(Inner().AcceptsDevice(mpKovvel.Get()));
  EXPECT_FALSE(pNested->InnerChain().AcceptsDevice(mpKovvel.Get()));
  EXPECT_FALSE(pNested->InnerChain().AcceptsDevice(pNested.Get()));
  EXPECT_FALSE(Inner().AcceptsDevice(&send));
  EXPECT_FALSE(Inner().AcceptsDevice(&multiband));
  // An ordinary effect is welcome at both depths, so the refusals above are due to the device and
  // not to the chain.
  EXPECT_TRUE(Inner().AcceptsDevice(&delay));
  EXPECT_TRUE(pNested->InnerChain().AcceptsDevice(&delay));
  TTrackFilterDeviceChain& other = mSong.Chain(1);
  other.AppendDevice(TPtr<TFilterDevice>(new TTestSendDevice()).Get());
  // The send sits at 1, behind the track's mixer; copying it provides what the paste further down
  // tries to put into the inner chain.
  other.CopyDevice(other.Device(1));

  // Put in anyway, the Kovvel is refused: nothing changes, no step.
  const std::string before = SavedXml(mSong);
  const int steps = StepCount();
  Gesture([&] { pNested->InnerChain().InsertDevice(mpKovvel.Get(), 0); });
  Gesture([&] { Inner().InsertDevice(mpKovvel.Get(), 1); });
  // So is a send pasted into it, the edit that asks the chain.
  Gesture([&] { Inner().PasteNewDevice(0); });
  EXPECT_EQ(before, SavedXml(mSong));
  EXPECT_EQ(steps, StepCount());
}

TEST_F(KovvelDevice, CombiningAChainIsOneStepThatUndoRestores) {
  TTrackFilterDeviceChain& chain = mSong.Chain(1);
  chain.AppendDevice(TPtr<TFilterDevice>(new TDelayTestDevice()).Get());
  chain.AppendDevice(TPtr<TFilterDevice>(new TTestSendDevice()).Get());
  chain.AppendDevice(TPtr<TFilterDevice>(new TReverbTestDevice()).Get());
  const std::string before = SavedXml(mSong);

  Gesture([&] { chain.CombineIntoKovvel(); });

  // The mixer stays in front and the send, which an inner chain refuses, stays on the track. Delay
  // and Reverb go in from either side of it, in their old order, and the Kovvel takes position 1,
  // where the Delay was.
  EXPECT_EQ((TStrings{"Mixer", "Kovvel", "TestSend"}), DeviceNames(chain));
  auto* pKovvel = dynamic_cast<TKovvelDevice*>(chain.Device(1));
  ASSERT_NE(nullptr, pKovvel);
  EXPECT_EQ((TStrings{"Delay", "Reverb"}), DeviceNames(pKovvel->InnerChain()));
  EXPECT_EQ(1, chain.SelectedDeviceIndex());
  EXPECT_EQ("Combine devicechain into Kovvel", LastStepName());

  mSong.Undo();
  // One Undo is enough to restore the song, so removing the devices and adding the Kovvel belong
  // to the same step.
  EXPECT_EQ(before, SavedXml(mSong));
  mSong.Redo();
  EXPECT_EQ((TStrings{"Mixer", "Kovvel", "TestSend"}), DeviceNames(chain));
}

// A meta device keeps a link whose destination came in with it; one whose
// destination stayed outside loses it.
TEST_F(KovvelDevice, CombiningKeepsLinksInsideAndClearsLinksOutside) {
  TTrackFilterDeviceChain& chain = mSong.Chain(1);
  TPtr<TDelayTestDevice> pDelay(new TDelayTestDevice());
  TPtr<TTestSendDevice> pSend(new TTestSendDevice());
  TPtr<TTestMetaDevice> pInside(new TTestMetaDevice());
  TPtr<TTestMetaDevice> pOutside(new TTestMetaDevice());
  chain.AppendDevice(pInside.Get());
  chain.AppendDevice(pDelay.Get());
  chain.AppendDevice(pSend.Get());
  chain.AppendDevice(pOutside.Get());
  // One link points at the Delay, which will move inside together with its meta device, the other
  // at the send, which will remain on the track.
  pInside->Link(0).SetDestination(pDelay->mpLevel.Get());
  pOutside->Link(0).SetDestination(pSend->Parameter(1));
  // Both links have to resolve before the combining; otherwise a null destination afterwards would
  // prove nothing about clearing.
  ASSERT_EQ(pDelay->mpLevel.Get(), pInside->Link(0).DestinationParameter());
  ASSERT_EQ(pSend->Parameter(1), pOutside->Link(0).DestinationParameter());

  Gesture([&] { chain.CombineIntoKovvel(); });

  auto* pKovvel = dynamic_cast<TKovvelDevice*>(chain.Device(1));
  ASSERT_NE(nullptr, pKovvel);
  EXPECT_EQ((TStrings{"TestMeta", "Delay", "TestMeta (2)"}), DeviceNames(pKovvel->InnerChain()));
  EXPECT_EQ(pDelay->mpLevel.Get(), pInside->Link(0).DestinationParameter());
  // The device index now counts within the inner chain: the Delay was at 2 on the track, behind
  // the mixer and the first meta device, and is at 1 inside.
  EXPECT_EQ("-1,1,1", Indices(pInside->Link(0)));
  EXPECT_EQ(nullptr, pOutside->Link(0).DestinationParameter());
  // Clearing resets all three numbers, so no old index is left that could later resolve to a wrong
  // device.
  EXPECT_EQ("-1,-1,-1", Indices(pOutside->Link(0)));
}

TEST_F(KovvelDevice, TheMacroShowsItsDestinationsTextWithOneMapping) {
  FillInner(2);
  TFilterDeviceParameter& level = *InnerAt(0).mpLevel;
  TKovvelParameterMapping& mapping = *Macro(0).AddMapping(&level);
  // A minimum above the maximum turns the mapping round: the macro at 0 gives 0.8 and at 100 gives
  // 0.2. MapValue takes the macro's position from 0 to 1, FormatValue its value from 0 to 100.
  mapping.mMin = 0.8f;
  mapping.mMax = 0.2f;
  EXPECT_FLOAT_EQ(0.8f, mapping.MapValue(0.0f));
  EXPECT_FLOAT_EQ(0.2f, mapping.MapValue(1.0f));
  EXPECT_EQ(Utf8(level.FormatValue(0.8f)), Utf8(Macro(0).FormatValue(0.0f)));
  EXPECT_EQ(Utf8(level.FormatValue(0.2f)), Utf8(Macro(0).FormatValue(100.0f)));

  // The text of the middle of the destination's range is the middle of
  // the mapping, so the macro's middle.
  Macro(0).SetValue(0.0f);
  // The destination's 0.5 lies at (0.8 - 0.5) / (0.8 - 0.2) = 0.5 of the mapping, which is 50 on
  // the macro. The macro was set to 0 first because 50 is also its default and would prove
  // nothing.
  EXPECT_TRUE(Macro(0).SetValueFromText(level.FormatValue(0.5f)));
  EXPECT_NEAR(50.0f, Macro(0).Value(), 0.01f);
  // Text that gives no value is reported with false.
  EXPECT_FALSE(Macro(0).SetValueFromText(Text("loud")));

  Macro(0).AddMapping(InnerAt(1).mpLevel.Get());
  // With two destinations there is no single text to show, so the macro falls back to its own
  // value with one decimal.
  EXPECT_EQ("25.0", Utf8(Macro(0).FormatValue(25.0f)));
  // Without a destination the macro shows its own value too.
  Macro(1).AddMapping(nullptr);
  EXPECT_EQ("25.0", Utf8(Macro(1).FormatValue(25.0f)));
}

TEST_F(KovvelDevice, LinkedFlagsFollowTheLastMapping) {
  FillInner(1);
  TFilterDeviceParameter& level = *InnerAt(0).mpLevel;
  VelmoraTest::TBangCounter changes;
  // Only macro 1 is observed, so mappings added to or removed from macro 0 do not count.
  Macro(1).MappingsChangedBang().AddObserver(&changes, &VelmoraTest::TBangCounter::Heard);
  TKovvelParameterMapping* pFirst = Macro(0).AddMapping(&level);
  TKovvelParameterMapping* pSecond = Macro(1).AddMapping(&level);
  EXPECT_TRUE(level.IsLinked());
  EXPECT_EQ(2, mpKovvel->CountMappingsTo(&level));
  EXPECT_EQ("Macro 1, Macro 2", Utf8(mpKovvel->MappedMacroNames(&level)));
  EXPECT_TRUE(mpKovvel->IsInnerParameter(&level));
  // Parameter 1 is the Kovvel's own first macro, which is not a parameter of a device in the inner
  // chain.
  EXPECT_FALSE(mpKovvel->IsInnerParameter(mpKovvel->Parameter(1)));
  pSecond->mScaling.SetValue(TAudioTypes::kSignalScalingExpFast);
  // One bang for adding the mapping to macro 1 and one for changing its scaling.
  EXPECT_EQ(2, changes.mCount);

  Macro(1).RemoveMapping(pSecond);
  // Macro 0 still maps the level, so the flag must outlast the removal of macro 1's mapping and
  // fall only with the last one.
  EXPECT_TRUE(level.IsLinked());
  EXPECT_EQ(3, changes.mCount);
  Macro(0).RemoveMapping(pFirst);
  EXPECT_FALSE(level.IsLinked());
  EXPECT_EQ("", Utf8(mpKovvel->MappedMacroNames(&level)));
}

// Loading marks only the active macros' destinations; what the file holds
// replaces what the Kovvel held.
TEST_F(KovvelDevice, LoadingResetsFirstAndMarksActiveDestinations) {
  FillInner(2);
  Macro(0).AddMapping(InnerAt(0).mpLevel.Get());
  Macro(5).AddMapping(InnerAt(1).mpLevel.Get());
  Macro(2).DisplayNameObservable() = Text("Drive");
  // The macro at index 5 is mapped, so a count of 6 includes it and a count of 4 leaves it out.
  for (const int active : {6, 4}) {
    SCOPED_TRACE(active);
    mpKovvel->mNumActiveMacros = active;
    TMemoryStream bytes;
    mpKovvel->SaveToMemory(bytes);

    TPtr<TKovvelDevice> pLoaded(new TKovvelDevice());
    // The target starts with a device and a macro count of its own, so anything that loading fails
    // to replace shows up in the checks below.
    pLoaded->InnerChain().AppendDevice(NewDevice("Old").Get());
    pLoaded->mNumActiveMacros = 2;
    pLoaded->LoadFromMemory(bytes);
    EXPECT_EQ((TStrings{"A", "B"}), DeviceNames(pLoaded->InnerChain()));
    EXPECT_EQ(active, pLoaded->mNumActiveMacros.Value());
    EXPECT_EQ("Drive", Utf8(pLoaded->Macro(2).DisplayName()));
    // Macro 6 keeps its mapping either way, marked only while active.
    EXPECT_EQ(1, pLoaded->Macro(5).MappingCount());
    auto& first = dynamic_cast<TTestDevice&>(*pLoaded->InnerChain().Device(0));
    auto& second = dynamic_cast<TTestDevice&>(*pLoaded->InnerChain().Device(1));
    EXPECT_TRUE(first.mpLevel->IsLinked());
    // The count has to exceed the macro's index: 6 > 5 marks B's level, 4 > 5 does not.
    EXPECT_EQ(active > 5, second.mpLevel->IsLinked());
  }
}

// Applying a stored Kovvel is one step; its undo and its redo leave the
// mapped parameters linked as the apply did, though a redo brings the
// mappings back before the devices they point at.
TEST_F(KovvelDevice, ApplyingAPresetKeepsItsDestinationsLinkedThroughUndoAndRedo) {
  FillInner(2);
  Macro(0).AddMapping(InnerAt(0).mpLevel.Get());
  // The preset captures A and B with one mapping, from macro 0 to A's level.
  ASSERT_TRUE(mpKovvel->StorePresetAs(Text("Warm Pad"), false));
  const int index = mpKovvel->IndexOfPreset(mpKovvel->SelectedPresetLibrary(), Text("Warm Pad"));
  // Entry 0 is the default preset, so the stored one has to be found behind it.
  ASSERT_GT(index, 0);
  // C and its mapping come after the storing, so that applying has something to remove and the
  // undo something to bring back.
  Inner().AppendDevice(NewDevice("C").Get());
  Macro(1).AddMapping(InnerAt(2).mpLevel.Get());
  const std::string before = SavedXml(mSong);
  const int steps = StepCount();

  // A failing ASSERT_TRUE leaves only the lambda, not the test; the step count and step name
  // checked next run in either case.
  Gesture([&] { ASSERT_TRUE(mpKovvel->ApplyPresetAt(index)); });
  EXPECT_EQ(steps + 1, StepCount());
  EXPECT_EQ("Apply Preset", LastStepName());
  const std::string applied = SavedXml(mSong);
  EXPECT_EQ((TStrings{"A", "B"}), DeviceNames(Inner()));
  EXPECT_TRUE(InnerAt(0).mpLevel->IsLinked());
  // The preset holds no mapping to B, so B's level must come out unlinked.
  EXPECT_FALSE(InnerAt(1).mpLevel->IsLinked());

  mSong.Undo();
  EXPECT_EQ(before, SavedXml(mSong));
  EXPECT_TRUE(InnerAt(0).mpLevel->IsLinked());
  // C is back at position 2 and its mapping from macro 1 marks its level again.
  EXPECT_TRUE(InnerAt(2).mpLevel->IsLinked());
  mSong.Redo();
  EXPECT_EQ(applied, SavedXml(mSong));
  EXPECT_TRUE(InnerAt(0).mpLevel->IsLinked());
  EXPECT_FALSE(InnerAt(1).mpLevel->IsLinked());
}

TEST_F(KovvelDevice, TheTitleNamesAnyPresetButTheDefault) {
  EXPECT_EQ("Kovvel", Utf8(mpKovvel->BaseShortName()));
  ASSERT_TRUE(mpKovvel->StorePresetAs(Text("Warm Pad"), false));
  // Storing also selects the new preset, so the title changes without an apply.
  EXPECT_EQ("K:Warm Pad", Utf8(mpKovvel->BaseShortName()));
  // Entry 0 is the default preset, whose name stays out of the title.
  ASSERT_TRUE(mpKovvel->ApplyPresetAt(0));
  EXPECT_EQ("Kovvel", Utf8(mpKovvel->BaseShortName()));
}

}  // namespace velmora
