/*
 * Tests how an instrument's macros drive device parameters through mappings that store a target as
 * chain type, chain index, device index and parameter index. The fixture builds sets and chains at
 * known places, and its helpers append mappings either from a live parameter or from bare indices.
 * The cases then check value transfer and its inverse, names, linked marks and change notices, and
 * that edits to sets, chains and devices renumber or remove mappings within one undo step. Further
 * cases cover saving and loading, the light metadata reader and the tempo taken from a song.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/undo/UndoChain.h"
#include "document/xml/NodeRegistry.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleChainTestSupport.h"
#include "model/instrument/VelmoraInstrumentMetaData.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using VelmoraTest::FromBytes;
using VelmoraTest::Utf8;
using TTargetChain = TInstrumentTypes::TTargetChain;

}  // namespace

// An instrument with three modulation sets and three FX chains; the second
// chain holds a test device behind its mixer. The sets and chains made
// after the test devices were listed take them, the first ones don't.
class InstrumentMacroTest : public InstrumentModelTest {
 protected:
  InstrumentMacroTest() {
    RegisterDocumentNodeClass(u"TModulationTestDevice",
                              &CreateDocumentNodeOfClass<TModulationTestDevice>);
    VelmoraTest::ListDevices({{u"AHDSR", u"TModulationTestDevice"}}, u"Modulation");
    VelmoraTest::ListDevices({{u"Delay", u"TDelayTestDevice"}, {u"Reverb", u"TReverbTestDevice"}},
                             u"Audio/Effects");
    Generator().InsertModulationSet(1);
    Generator().InsertModulationSet(2);
    Generator().InsertDeviceChain(1);
    Generator().InsertDeviceChain(2);
    // Position 0 is the mixer, so the delay sits at chain index 1, device index 1. Many expected
    // indices below depend on this place.
    Generator().SampleDeviceChain(1)->InsertDevice(mpDelay.Get(), 1);
    mpDelay->SetCustomName(TString(u"Echo"));
  }

  TInstrumentGlobalProperties& Properties() { return mInstrument.GlobalProperties(); }
  // Dereferences the lookup, so the index must lie in -3 .. 7; outside that Properties().Macro()
  // gives null.
  TInstrumentMacroParameter& Macro(int index) { return *Properties().Macro(index); }
  // Looks at the first device of the set, so it stops naming the same parameter once a device is
  // inserted in front or the sets are reordered. Tests that edit the structure take the reference
  // beforehand.
  TFilterDeviceParameter& SetParameter(int set, int parameter) {
    return *Generator().ModulationSet(set)->Device(0)->Parameter(parameter);
  }
  TFilterDeviceParameter& DelayParameter(int parameter) { return *mpDelay->Parameter(parameter); }
  TFilterDeviceParameter& ChainMixerParameter(int chain, int parameter) {
    return *Generator().SampleDeviceChain(chain)->Device(0)->Parameter(parameter);
  }
  // Saved and loaded into a new instrument.
  TPtr<TInstrumentDocument> SavedAndLoaded() {
    TMemoryStream bytes;
    mInstrument.SaveToMemory(bytes);
    mSavedXml = FromBytes(bytes);
    TPtr<TInstrumentDocument> pDocument(new TInstrumentDocument());
    pDocument->mpInstrument->LoadFromMemory(bytes);
    return pDocument;
  }

  // A new mapping onto the parameter, appended to the macro (one step).
  TInstrumentParameterMapping& Map(
      int macro, const TFilterDeviceParameter& parameter, float min = 0.0f, float max = 1.0f,
      TAudioTypes::TSignalScaling scaling = TAudioTypes::kSignalScalingLinear) {
    TPtr<TInstrumentParameterMapping> pMapping(new TInstrumentParameterMapping());
    pMapping->AttachToParameter(&parameter);
    pMapping->mMin = min;
    pMapping->mMax = max;
    pMapping->mScaling.SetEnumValue(scaling);
    Gesture([&] { Macro(macro).AppendMapping(pMapping.Get()); });
    return *pMapping;
  }
  // A mapping that names a target by its indices alone.
  TInstrumentParameterMapping& MapIndices(int macro, TTargetChain type, int chain, int device,
                                          int parameter) {
    auto* pMapping = new TInstrumentParameterMapping();
    pMapping->mDestChainType.SetEnumValue(type);
    pMapping->mDestChainIndex = chain;
    pMapping->mDestDeviceIndex = device;
    pMapping->mDestParameterIndex = parameter;
    Macro(macro).AppendMappingNode(pMapping);
    return *pMapping;
  }

  // Held by the fixture as well as by the chain, so a test can still read the delay's parameters
  // after the chain has dropped it.
  TPtr<TDelayTestDevice> mpDelay{new TDelayTestDevice()};
  std::string mSavedXml;
};

TEST_F(InstrumentMacroTest, AFreshInstrumentHoldsElevenMacrosAndTheDefaults) {
  TInstrumentGlobalProperties& properties = Properties();
  struct TCase {
    int mIndex;
    const char* mName;
    float mValue;
    float mDefault;
  };
  // Eight numbered macros at 0 .. 7 and three controllers at -1 .. -3 make the eleven. Pitch bend
  // rests in the middle of 0 .. 100, while the wheel and pressure rest at 0.
  const std::vector<TCase> cases = {
      {0, "Macro 1", 50.0f, 50.0f},         {7, "Macro 8", 50.0f, 50.0f},
      {-1, "Pitchbend", 50.0f, 50.0f},      {-2, "Modulation", 0.0f, 0.0f},
      {-3, "Channel Pressure", 0.0f, 0.0f},
  };
  for (const TCase& c : cases) {
    TInstrumentMacroParameter* pMacro = properties.Macro(c.mIndex);
    ASSERT_NE(pMacro, nullptr) << c.mIndex;
    EXPECT_EQ(Utf8(pMacro->Name()), c.mName);
    EXPECT_EQ(pMacro->TargetIndex(), c.mIndex);
    EXPECT_FLOAT_EQ(pMacro->Value(), c.mValue) << c.mName;
    EXPECT_FLOAT_EQ(pMacro->DefaultValue(), c.mDefault) << c.mName;
    EXPECT_FALSE(pMacro->HasMappings());
  }
  // The table covers 0 and 7; this fills in 1 .. 6. Names count from one, so index 1 is "Macro 2".
  for (int i = 1; i < 7; ++i) {
    EXPECT_EQ(Utf8(properties.Macro(i)->Name()), "Macro " + std::to_string(i + 1));
  }
  // -4 and 8 lie just past the two ends. An index out of range must give null and not the nearest
  // macro.
  for (int index : {-66, -4, 8, 100}) {
    EXPECT_EQ(properties.Macro(index), nullptr) << index;
  }
  // Only the host's macros are automated and mapped; the controllers drive
  // their own.
  EXPECT_EQ(properties.Macro(-1)->Flags(), 0);
  EXPECT_EQ(properties.Macro(0)->Flags(), TFilterDeviceParameter::kDefaultFlags);

  EXPECT_FLOAT_EQ(properties.Volume().Value(), 1.0f);
  EXPECT_EQ(properties.Transpose().Value(), 0);
  EXPECT_EQ(Utf8(properties.Scale().ToString()), "None");
  EXPECT_EQ(Utf8(properties.ScaleKey().ToString()), "C");
  EXPECT_EQ(Utf8(properties.Quantize().ToString()), "None");
  EXPECT_FALSE(properties.Monophonic().Value());
  EXPECT_EQ(properties.MonophonicGlide().Value(), 0);
  EXPECT_EQ(properties.CurrentlyMappedMacro().Value(), TInstrumentGlobalProperties::kNoMappedMacro);

  // The quantisation takes its four names; the macros are stored under
  // their own elements.
  for (const char* name : {"None", "Line", "Beat", "Bar"}) {
    properties.Quantize().FromString(TString(name));
    EXPECT_EQ(Utf8(properties.Quantize().ToString()), name);
  }
  TMemoryStream bytes;
  properties.SaveToMemory(bytes);
  const std::string xml = FromBytes(bytes);
  for (const char* element : {"<Macro0>", "<Macro7>", "<PitchbendMacro>", "<ModulationWheelMacro>",
                              "<ChannelPressureMacro>", "<Quantize>Bar</Quantize>"}) {
    EXPECT_NE(xml.find(element), std::string::npos) << element;
  }
  // Positions in the text are compared to pin the order in which the elements are written.
  EXPECT_LT(xml.find("<ChannelPressureMacro>"), xml.find("<MacrosVisible>"));
  EXPECT_LT(xml.find("<ScaleKey>"), xml.find("<Quantize>"));
  EXPECT_LT(xml.find("<Quantize>"), xml.find("<Monophonic>"));
}

TEST_F(InstrumentMacroTest, LoadingCentresPitchBendAndClearsPressureButKeepsTheWheel) {
  // Each macro gets a value away from its default, so a reset on loading can be told from a value
  // that was kept.
  Macro(-1).SetValue(90.0f);
  Macro(-2).SetValue(30.0f);
  Macro(-3).SetValue(40.0f);
  Macro(0).SetValue(70.0f);
  const TPtr<TInstrumentDocument> pDocument = SavedAndLoaded();
  // The 90 stands between the pitch bend and the wheel elements, so saving still writes the moved
  // value. The return to 50 seen below therefore happens while loading.
  EXPECT_LT(mSavedXml.find("<Value>90"), mSavedXml.find("<ModulationWheelMacro>"));
  EXPECT_GT(mSavedXml.find("<Value>90"), mSavedXml.find("<PitchbendMacro>"));
  const TInstrumentGlobalProperties& loaded = pDocument->mpInstrument->GlobalProperties();
  EXPECT_FLOAT_EQ(loaded.Macro(-1)->Value(), 50.0f);
  EXPECT_FLOAT_EQ(loaded.Macro(-2)->Value(), 30.0f);
  EXPECT_FLOAT_EQ(loaded.Macro(-3)->Value(), 0.0f);
  EXPECT_FLOAT_EQ(loaded.Macro(0)->Value(), 70.0f);
}

TEST_F(InstrumentMacroTest, TheTransferFollowsRangeAndCurveAndClampsStoredRanges) {
  TFilterDeviceParameter& volume = SetParameter(0, 1);  // the mixer's Volume, 0 .. 1
  // With a range of 0 .. 1 the position equals the curve itself, so this is the fast exponential
  // curve's height at the middle of the macro. The slow one reaches 0.2 there, and a straight line
  // would give 0.5.
  const float expFastAtHalf = 1.0f / 15.0f;
  struct TCase {
    float mMin;
    float mMax;
    TAudioTypes::TSignalScaling mScaling;
    float mMacro;
    float mPosition;
  };
  // The position is Min + curve * (Max - Min). At 50 the first range gives 0.2 + 0.5 * 0.6 = 0.5,
  // and the falling one at 25 gives 0.8 - 0.25 * 0.6 = 0.65. For -0.5 .. 1.5 the raw results are
  // -0.3 at 10 and 1.3 at 90, which end up as 0 and 1.
  const std::vector<TCase> cases = {
      {0.2f, 0.8f, TAudioTypes::kSignalScalingLinear, 0.0f, 0.2f},
      {0.2f, 0.8f, TAudioTypes::kSignalScalingLinear, 50.0f, 0.5f},
      {0.2f, 0.8f, TAudioTypes::kSignalScalingLinear, 100.0f, 0.8f},
      {0.0f, 1.0f, TAudioTypes::kSignalScalingExpFast, 50.0f, expFastAtHalf},
      {0.0f, 1.0f, TAudioTypes::kSignalScalingExpSlow, 50.0f, 0.2f},
      // Max below Min runs downwards.
      {0.8f, 0.2f, TAudioTypes::kSignalScalingLinear, 25.0f, 0.65f},
      // Stored ranges beyond 0 .. 1 are clamped in the result.
      {-0.5f, 1.5f, TAudioTypes::kSignalScalingLinear, 10.0f, 0.0f},
      {-0.5f, 1.5f, TAudioTypes::kSignalScalingLinear, 90.0f, 1.0f},
  };
  // One mapping is reused and rewritten for each case. The target runs 0 .. 1, so its value can be
  // compared with the position directly.
  TInstrumentParameterMapping& mapping = Map(0, volume);
  for (const TCase& c : cases) {
    mapping.mMin = c.mMin;
    mapping.mMax = c.mMax;
    mapping.mScaling.SetEnumValue(c.mScaling);
    Macro(0).SetValue(c.mMacro);
    Macro(0).TransferValue();
    EXPECT_NEAR(volume.Value(), c.mPosition, 1e-5f)
        << c.mMin << ".." << c.mMax << " at " << c.mMacro;
  }
}

// TargetPosition() and MacroValueOf() must stay exact inverses for each curve, so a change to one
// needs the matching change in the other. The range 0.9 .. 0.1 covers a negative span: on the
// linear curve 10 maps to 0.82, and (0.9 - 0.82) / 0.8 leads back to 10.
TEST_F(InstrumentMacroTest, EveryCurveAndItsInverseRoundTrip) {
  TInstrumentParameterMapping mapping;
  for (int scaling = 0; scaling < TAudioTypes::kNumSignalScalings; ++scaling) {
    mapping.mScaling.SetEnumValue(TAudioTypes::TSignalScaling(scaling));
    for (const auto& [min, max] :
         std::vector<std::pair<float, float>>{{0.0f, 1.0f}, {0.2f, 0.8f}, {0.9f, 0.1f}}) {
      mapping.mMin = min;
      mapping.mMax = max;
      EXPECT_NEAR(mapping.TargetPosition(0.0f), min, 1e-5f);
      EXPECT_NEAR(mapping.TargetPosition(100.0f), max, 1e-5f);
      for (float value : {0.0f, 10.0f, 50.0f, 90.0f, 100.0f}) {
        // Starts outside 0 .. 100, so a call that returns true without writing the result fails
        // the comparison.
        float back = -1.0f;
        ASSERT_TRUE(mapping.MacroValueOf(mapping.TargetPosition(value), back));
        // The tolerance is in macro units, 0.05 of 100, and so is wider than the one for
        // positions.
        EXPECT_NEAR(back, value, 0.05f) << "curve " << scaling << " range " << min << ".." << max;
      }
    }
  }
  // With Max equal to Min no macro value can be told apart.
  mapping.mMin = 0.4f;
  mapping.mMax = 0.4f;
  // On failure the result argument must keep what the caller had in it.
  float untouched = 33.0f;
  EXPECT_FALSE(mapping.MacroValueOf(0.4f, untouched));
  EXPECT_FLOAT_EQ(untouched, 33.0f);
}

TEST_F(InstrumentMacroTest, AttachingFindsChainDeviceAndParameterAndNamesThem) {
  // AttachToParameter() works backwards from the parameter: it finds the device and chain that
  // hold it and stores their indices. The mapping resolves those indices again when asked for its
  // Parameter().
  TInstrumentParameterMapping& toSet = Map(0, SetParameter(2, 3));
  EXPECT_EQ(toSet.mDestChainType.EnumValue(), TTargetChain::kModulationSet);
  EXPECT_EQ(toSet.mDestChainIndex.Value(), 2);
  EXPECT_EQ(toSet.mDestDeviceIndex.Value(), 0);
  EXPECT_EQ(toSet.mDestParameterIndex.Value(), 3);
  EXPECT_EQ(toSet.Parameter(), &SetParameter(2, 3));
  EXPECT_EQ(toSet.Macro(), &Macro(0));
  EXPECT_EQ(toSet.Instrument(), &mInstrument);

  TInstrumentParameterMapping& toChain = Map(1, DelayParameter(4));
  EXPECT_EQ(toChain.mDestChainType.EnumValue(), TTargetChain::kSampleDsp);
  EXPECT_EQ(toChain.mDestChainIndex.Value(), 1);
  EXPECT_EQ(toChain.mDestDeviceIndex.Value(), 1);
  EXPECT_EQ(toChain.mDestParameterIndex.Value(), 4);
  EXPECT_EQ(toChain.TargetDevice(), mpDelay.Get());

  // Names count chains from one with two digits, so chain index 2 reads "03". A custom device name
  // is used in both the long and the short form.
  Generator().ModulationSet(2)->Device(0)->SetCustomName(TString(u"Pitch LFO"));
  EXPECT_EQ(Utf8(toSet.DisplayName()),
            "Modulation Set 03: Pitch LFO: " + Utf8(SetParameter(2, 3).Name()));
  EXPECT_EQ(Utf8(toSet.ShortDisplayName()),
            "Mod. Set 03: Pitch LFO: " + Utf8(SetParameter(2, 3).Name()));
  EXPECT_EQ(Utf8(toChain.DisplayName()), "Sample FX Chain 02: Echo: Steps");
  EXPECT_EQ(Utf8(toChain.ShortDisplayName()), "Smpl. FX Chain 02: Echo: Steps");
  // Without a custom name the two forms differ in the device part as well: the long one takes the
  // device's DisplayName(), the short one its ShortDisplayName().
  mpDelay->SetCustomName(TString());
  EXPECT_EQ(Utf8(toChain.DisplayName()),
            "Sample FX Chain 02: " + Utf8(mpDelay->DisplayName()) + ": Steps");
  EXPECT_EQ(Utf8(toChain.ShortDisplayName()),
            "Smpl. FX Chain 02: " + Utf8(mpDelay->ShortDisplayName()) + ": Steps");

  // A parameter outside the instrument's sets and chains leaves it
  // unresolved.
  TPtr<TTrackFilterDeviceChain> pTrackChain(new TTrackFilterDeviceChain());
  TPtr<TDelayTestDevice> pOutside(new TDelayTestDevice());
  pTrackChain->InsertDevice(pOutside.Get(), 0);
  // This mapping belongs to no macro, and its target sits in a track chain. The parameter index
  // stays at -1, which resolves to null.
  TInstrumentParameterMapping outside;
  outside.AttachToParameter(pOutside->Parameter(1));
  EXPECT_EQ(outside.mDestParameterIndex.Value(), -1);
  EXPECT_EQ(outside.Parameter(), nullptr);
}

TEST_F(InstrumentMacroTest, UnresolvedMappingsHaveNoNameNoMarkAndNoTransfer) {
  // The columns are chain type, chain, device and parameter. Each row breaks the lookup at a
  // different stage or with a different kind of bad index, and each must end in null and not in an
  // access out of range.
  const std::vector<std::vector<int>> indices = {
      {0, 3, 0, 1},   // no set 3
      {0, -1, 0, 1},  // no set at all
      {0, 0, 1, 1},   // no second device in set 0
      {1, 1, 1, 99},  // no such parameter on the delay
      {1, 0, -1, 1},  // no device
  };
  for (const std::vector<int>& i : indices) {
    TInstrumentParameterMapping& mapping = MapIndices(0, TTargetChain(i[0]), i[1], i[2], i[3]);
    EXPECT_EQ(mapping.Parameter(), nullptr);
    EXPECT_TRUE(mapping.DisplayName().IsEmpty());
    EXPECT_TRUE(mapping.ShortDisplayName().IsEmpty());
  }
  // A full macro value goes through five mappings without a target; the transfer has to pass over
  // them and leave the parameters alone.
  Macro(0).SetValue(100.0f);
  Macro(0).TransferValue();
  for (int p = 0; p < mpDelay->ParameterCount(); ++p) {
    EXPECT_FALSE(mpDelay->Parameter(p)->IsLinked());
  }
  EXPECT_FLOAT_EQ(SetParameter(0, 1).Value(), 1.0f);
  // Mappings that resolve to nothing stay in the macro, so their stored indices aren't lost.
  EXPECT_EQ(Macro(0).MappingCount(), 5);
}

TEST_F(InstrumentMacroTest, LinkedMarksFollowTheLastMappingAndComeBackWithALoad) {
  TFilterDeviceParameter& level = DelayParameter(1);
  TInstrumentParameterMapping& first = Map(0, level);
  EXPECT_TRUE(level.IsLinked());
  // A second macro maps the same parameter. The mark must then last until both mappings are gone,
  // so removing one mapping can't simply clear it.
  TInstrumentParameterMapping& second = Map(-2, level);
  EXPECT_EQ(Properties().MappingCountTo(&level), 2);
  // The order follows the macros and not the time of mapping: the wheel at -2 comes before macro
  // 0, although macro 0 was mapped first.
  EXPECT_EQ(Utf8(Properties().MacroNamesMappedTo(&level)), "Modulation, Macro 1");
  const TList<TInstrumentMacroParameter*> mapped = Properties().MacrosMappedTo(&level);
  ASSERT_EQ(mapped.Count(), 2);
  EXPECT_EQ(mapped[0], &Macro(-2));
  EXPECT_EQ(mapped[1], &Macro(0));

  // The list of names is built from the current display names, so a renamed macro shows up at
  // once.
  Macro(0).DisplayNameObservable().SetValue(TString(u"Drive"));
  EXPECT_EQ(Utf8(Properties().MacroNamesMappedTo(&level)), "Modulation, Drive");

  Gesture([&] { Macro(0).RemoveMappingsTo(&level); });
  EXPECT_TRUE(level.IsLinked());  // the wheel's mapping holds it
  EXPECT_FALSE(Macro(0).IsMappedTo(&level));
  (void)first;
  Gesture([&] { Macro(-2).RemoveMappingsTo(&level); });
  EXPECT_FALSE(level.IsLinked());
  EXPECT_TRUE(Properties().MacroNamesMappedTo(&level).IsEmpty());
  (void)second;
  // Takes back just the latest gesture. The wheel's mapping returns while macro 0's stays removed,
  // hence the count of 1 and not 2.
  mSong.Undo();
  EXPECT_TRUE(level.IsLinked());
  EXPECT_EQ(Properties().MappingCountTo(&level), 1);

  // A loaded instrument marks what its mappings resolve to.
  Map(3, SetParameter(1, 2));
  const TPtr<TInstrumentDocument> pDocument = SavedAndLoaded();
  const TVelmoraInstrument& loaded = *pDocument->mpInstrument;
  // The loaded instrument has its own devices, so the counterparts are fetched by the same
  // indices: the delay's parameter 1 and set 1's parameter 2.
  TFilterDeviceParameter* pLoadedLevel =
      loaded.SampleGenerator().SampleDeviceChain(1)->Device(1)->Parameter(1);
  TFilterDeviceParameter* pLoadedPitch =
      loaded.SampleGenerator().ModulationSet(1)->Device(0)->Parameter(2);
  EXPECT_TRUE(pLoadedLevel->IsLinked());
  EXPECT_TRUE(pLoadedPitch->IsLinked());
  // A neighbour on the same device stays unmarked: the mark belongs to the parameter, not to its
  // device.
  EXPECT_FALSE(loaded.SampleGenerator().ModulationSet(1)->Device(0)->Parameter(1)->IsLinked());
  EXPECT_EQ(loaded.GlobalProperties().MappingCountTo(pLoadedPitch), 1);
}

TEST_F(InstrumentMacroTest, TheMacroChangedBangFiresForMappingsAndTheirRanges) {
  VelmoraTest::TBangCounter changes;
  // Direct delivery matters here, as the counts are read straight after each change.
  Macro(2).ChangedObservable().AddObserver(&changes, &VelmoraTest::TBangCounter::Heard,
                                           kDeliverDirect);
  // Appending counts once, although Map() also sets a range and a curve, because it does so before
  // the macro holds the mapping.
  TInstrumentParameterMapping& mapping = Map(2, DelayParameter(1));
  EXPECT_EQ(changes.mCount, 1);
  // Minimum, maximum and curve each notify by themselves: 1 + 3 = 4.
  mapping.mMin = 0.3f;
  mapping.mMax = 0.6f;
  mapping.mScaling.SetEnumValue(TAudioTypes::kSignalScalingLogFast);
  EXPECT_EQ(changes.mCount, 4);
  // The mapping now points at the delay's parameter 2, so the removal below has to name that one
  // to find it.
  mapping.mDestParameterIndex = 2;  // not a range member
  EXPECT_EQ(changes.mCount, 4);
  Gesture([&] { Macro(2).RemoveMappingsTo(&DelayParameter(2)); });
  EXPECT_EQ(changes.mCount, 5);
  EXPECT_FALSE(Macro(2).HasMappings());
  // The counter is a local while the macro lives in the fixture, so it must be unhooked before the
  // test ends.
  Macro(2).ChangedObservable().RemoveObserver(&changes, &VelmoraTest::TBangCounter::Heard);
}

// One mapping goes by itself, as one undoable step, also when another maps
// the same parameter; another macro's mapping is left alone.
TEST_F(InstrumentMacroTest, RemovingOneMappingLeavesItsTwinAndOtherMacros) {
  TFilterDeviceParameter& level = DelayParameter(1);
  TInstrumentParameterMapping& first = Map(0, level);
  TInstrumentParameterMapping& twin = Map(0, level);
  TInstrumentParameterMapping& other = Map(1, level);
  // This mapping belongs to macro 1, so asking macro 0 to remove it must change nothing, even
  // though the target is the same.
  Gesture([&] { Macro(0).RemoveMapping(&other); });
  EXPECT_EQ(Macro(0).MappingCount(), 2);
  Gesture([&] { Macro(0).RemoveMapping(&first); });
  ASSERT_EQ(Macro(0).MappingCount(), 1);
  // Compared by address, since the twins have equal indices and nothing else would show which one
  // was removed.
  EXPECT_EQ(Macro(0).Mapping(0), &twin);
  EXPECT_TRUE(level.IsLinked());
  EXPECT_EQ(Macro(1).Mapping(0), &other);
  // After the undo the mapping is checked by what it resolves to, not by the address of the
  // removed node.
  mSong.Undo();
  ASSERT_EQ(Macro(0).MappingCount(), 2);
  EXPECT_EQ(Macro(0).Mapping(0)->Parameter(), &level);
}

TEST_F(InstrumentMacroTest, ChainMaintenanceTouchesOnlyItsChainType) {
  struct TOperation {
    const char* mName;
    std::function<void(TInstrumentGlobalProperties&)> mRun;
    // The chain index of the mappings into set 1, set 2, set 3 and chain 2;
    // -9 where the mapping is gone.
    std::vector<int> mAfter;
  };
  // In the first row set 1 lies outside [2, 5] and stays, 2 and 3 become 3 and 4, and the chain
  // mapping keeps its 2. Removing set 2 drops its mapping but leaves the one into set 3 at 3:
  // closing the gap is a separate shift.
  const std::vector<TOperation> operations = {
      {"shift sets [2, 5] +1",
       [](auto& p) {
         p.ShiftMacroTargetsOfModulationSets(TRange<int>{2, 5}, 1);
       },
       {1, 3, 4, 2}},
      {"remove set 2", [](auto& p) { p.RemoveMacroTargetsOfModulationSet(2); }, {1, -9, 3, 2}},
      {"swap sets 1 and 3",
       [](auto& p) { p.SwapMacroTargetsOfModulationSets(1, 3); },
       {3, 2, 1, 2}},
      {"shift chains [2, 5] -1",
       [](auto& p) {
         p.ShiftMacroTargetsOfSampleFxChains(TRange<int>{2, 5}, -1);
       },
       {1, 2, 3, 1}},
      {"remove chain 2", [](auto& p) { p.RemoveMacroTargetsOfSampleFxChain(2); }, {1, 2, 3, -9}},
      {"swap chains 2 and 0",
       [](auto& p) { p.SwapMacroTargetsOfSampleFxChains(2, 0); },
       {1, 2, 3, 0}},
  };
  for (const TOperation& operation : operations) {
    for (int index : {-3, -1, 0, 7}) {
      // Mappings from the previous operation would distort the next one, so the four macros used
      // here are emptied first.
      while (Macro(index).HasMappings()) {
        Macro(index).Mappings().Erase(0);
      }
    }
    // Spread over the controller macros and the host's.
    std::vector<TInstrumentParameterMapping*> mappings = {
        &MapIndices(-3, TTargetChain::kModulationSet, 1, 0, 0),
        &MapIndices(0, TTargetChain::kModulationSet, 2, 0, 0),
        &MapIndices(7, TTargetChain::kModulationSet, 3, 0, 0),
        &MapIndices(-1, TTargetChain::kSampleDsp, 2, 0, 0),
    };
    operation.mRun(Properties());
    // Same order as the mappings above. Each macro holds one mapping, so HasMappings() tells
    // whether it survived, and its index is read only in that case.
    const std::vector<int> macros = {-3, 0, 7, -1};
    for (size_t i = 0; i < mappings.size(); ++i) {
      const bool kept = Macro(macros[i]).HasMappings();
      EXPECT_EQ(kept ? mappings[i]->mDestChainIndex.Value() : -9, operation.mAfter[i])
          << operation.mName << ", mapping " << i;
    }
  }
}

TEST_F(InstrumentMacroTest, SetChainAndDeviceEditsKeepEveryMappingOnItsParameterInOneUndoStep) {
  // The references are taken before the edits and serve as identities: whatever the indices
  // become, the mappings must still resolve to these very objects.
  TFilterDeviceParameter& pitch = SetParameter(1, 2);
  TFilterDeviceParameter& steps = DelayParameter(4);
  TFilterDeviceParameter& chainVolume = *Generator().SampleDeviceChain(2)->Device(0)->Parameter(2);
  TInstrumentParameterMapping& toPitch = Map(0, pitch);
  TInstrumentParameterMapping& toSteps = Map(-1, steps);
  TInstrumentParameterMapping& toVolume = Map(5, chainVolume);
  // The edits work on this chain object and not on an index, because inserting, swapping and
  // deleting chains moves it.
  TSampleFilterDeviceChain& chain = *Generator().SampleDeviceChain(1);
  // Undo and redo bring removed devices back as new ones: the edits find
  // them by place.
  const auto reverb = [&] {
    for (int i = 0; i < chain.DeviceCount(); ++i) {
      if (dynamic_cast<TReverbTestDevice*>(chain.Device(i))) return chain.Device(i);
    }
    return static_cast<TFilterDevice*>(nullptr);
  };

  struct TEdit {
    const char* mName;
    std::function<void()> mRun;
  };
  // The order of this list matters, as each edit builds on the result of the one before. The
  // pitch's set index goes 1, 2, 1, 0, then the delay's chain index goes 1, 2, 1, 0, and its
  // device index goes 1, 2, 1 and ends at 1 after the removal.
  const std::vector<TEdit> edits = {
      {"insert set before", [&] { Generator().InsertModulationSet(0); }},
      {"swap sets", [&] { Generator().SwapModulationSets(1, 2); }},
      {"delete set before", [&] { Generator().DeleteModulationSet(0); }},
      {"insert chain before", [&] { Generator().InsertDeviceChain(0); }},
      {"swap chains", [&] { Generator().SwapDeviceChains(1, 2); }},
      {"delete chain before", [&] { Generator().DeleteDeviceChain(0); }},
      {"insert device before", [&] { chain.InsertDevice(new TReverbTestDevice(), 1); }},
      {"swap devices", [&] { chain.SwapDevices(reverb(), mpDelay.Get()); }},
      {"remove device before",
       [&] {
         // The edit before left the reverb behind the delay. Swapping it to the front first makes
         // its removal shift the delay, and both actions belong to one gesture.
         chain.SwapDevices(reverb(), mpDelay.Get());
         chain.RemoveDevice(reverb());
       }},
      {"insert a set device",
       [&] {
         // Earlier edits have moved the set, so its index is read from the mapping. The new device
         // at 0 pushes the pitch's device to 1.
         Generator()
             .ModulationSet(toPitch.mDestChainIndex.Value())
             ->InsertDevice(new TModulationTestDevice(u"LFO"), 0);
       }},
  };
  const auto expectOnTargets = [&](const char* when) {
    EXPECT_EQ(toPitch.Parameter(), &pitch) << when;
    EXPECT_EQ(toSteps.Parameter(), &steps) << when;
    EXPECT_EQ(toVolume.Parameter(), &chainVolume) << when;
  };
  for (const TEdit& edit : edits) {
    // Captured before the edit, as undo must restore these numbers exactly. The integer named
    // chain is local to the loop; the edits still use the chain object they captured.
    const int stepsBefore = mSong.UndoChain()->Position();
    const int set = toPitch.mDestChainIndex.Value();
    const int chain = toSteps.mDestChainIndex.Value();
    const int device = toSteps.mDestDeviceIndex.Value();
    Gesture(edit.mRun);
    // The structural edit and the renumbered mappings must share one step. Otherwise a single undo
    // would leave mappings pointing at the wrong device.
    EXPECT_EQ(mSong.UndoChain()->Position(), stepsBefore + 1) << edit.mName;
    expectOnTargets(edit.mName);
    mSong.Undo();
    EXPECT_EQ(toPitch.mDestChainIndex.Value(), set) << edit.mName;
    EXPECT_EQ(toSteps.mDestChainIndex.Value(), chain) << edit.mName;
    EXPECT_EQ(toSteps.mDestDeviceIndex.Value(), device) << edit.mName;
    // The redo leaves the edit in place for the next one to start from.
    mSong.Redo();
    expectOnTargets(edit.mName);
  }

  // Deleting a target's device or chain takes its mappings along, and the
  // undo brings them back.
  const int delayIndex = chain.IndexOfDevice(mpDelay.Get());
  Gesture([&] { chain.RemoveDevice(mpDelay.Get()); });
  EXPECT_FALSE(Macro(-1).HasMappings());
  EXPECT_FALSE(steps.IsLinked());
  mSong.Undo();
  ASSERT_TRUE(Macro(-1).HasMappings());
  EXPECT_EQ(Macro(-1).Mapping(0)->Parameter(), chain.Device(delayIndex)->Parameter(4));
  EXPECT_TRUE(chain.Device(delayIndex)->Parameter(4)->IsLinked());
  // Read while the mapping still exists, since the deletion takes it away.
  const int set = toPitch.mDestChainIndex.Value();
  Gesture([&] { Generator().DeleteModulationSet(set); });
  EXPECT_FALSE(Macro(0).HasMappings());
  // Macro 5 maps into a sample chain, so deleting a modulation set must leave it alone.
  EXPECT_TRUE(Macro(5).HasMappings());
  mSong.Undo();
  EXPECT_TRUE(Macro(0).HasMappings());
}

TEST_F(InstrumentMacroTest, MacrosMapOnlyIntoTheirOwnInstrumentsSetsAndChains) {
  EXPECT_TRUE(Properties().CanMapMacroTo(&SetParameter(2, 1)));
  EXPECT_TRUE(Properties().CanMapMacroTo(&DelayParameter(1)));
  EXPECT_FALSE(Properties().CanMapMacroTo(nullptr));

  TPtr<TTrackFilterDeviceChain> pTrackChain(new TTrackFilterDeviceChain());
  TPtr<TDelayTestDevice> pTrackDevice(new TDelayTestDevice());
  pTrackChain->InsertDevice(pTrackDevice.Get(), 0);
  EXPECT_FALSE(Properties().CanMapMacroTo(pTrackDevice->Parameter(1)));

  // A second instrument in the same song: sharing a song isn't enough, the target must belong to
  // the instrument that owns the macro. The checks run in both directions.
  mSong.mpInstruments->Append(new TVelmoraInstrument());
  TVelmoraInstrument& other = mSong.Instrument(1);
  EXPECT_FALSE(Properties().CanMapMacroTo(
      other.SampleGenerator().ModulationSet(0)->Device(0)->Parameter(1)));
  EXPECT_TRUE(other.GlobalProperties().CanMapMacroTo(
      other.SampleGenerator().ModulationSet(0)->Device(0)->Parameter(1)));
  EXPECT_FALSE(other.GlobalProperties().CanMapMacroTo(&SetParameter(0, 1)));
}

TEST_F(InstrumentMacroTest, HasMappedMacroLooksAtTheHostsMacrosOnly) {
  EXPECT_FALSE(Properties().HasMappedMacro());
  // The wheel has a negative index and doesn't count; the mapping on macro 6 below does.
  Map(-2, DelayParameter(1));
  EXPECT_FALSE(Properties().HasMappedMacro());
  Map(6, DelayParameter(2));
  EXPECT_TRUE(Properties().HasMappedMacro());
}

TEST_F(InstrumentMacroTest, OneMappingOntoASwitchOrStepsShowsAndReadsTheTargetsText) {
  TFilterDeviceParameter& steps = DelayParameter(4);  // stepped 0 .. 10
  TFilterDeviceParameter& onOff = DelayParameter(3);  // a switch
  TInstrumentMacroParameter& macro = Macro(0);
  // Without a mapping the macro shows its own value with one decimal.
  EXPECT_EQ(Utf8(macro.ValueText()), "50.0");

  TInstrumentParameterMapping& mapping = Map(0, steps);
  struct TShown {
    float mMin;
    float mMax;
    float mMacro;
    float mTarget;
  };
  // The macro value passes through the range and then onto the target's 0 .. 10 steps: 50 in 0 ..
  // 1 gives 5, 100 in 0.2 .. 0.8 gives 8, and 30 in the falling range 1 .. 0 gives 0.7 and so 7.
  for (const TShown& c : {TShown{0.0f, 1.0f, 50.0f, 5.0f}, TShown{0.2f, 0.8f, 100.0f, 8.0f},
                          TShown{1.0f, 0.0f, 30.0f, 7.0f}}) {
    mapping.mMin = c.mMin;
    mapping.mMax = c.mMax;
    EXPECT_EQ(Utf8(macro.FormatValue(c.mMacro)), Utf8(steps.FormatValue(c.mTarget)))
        << c.mMin << ".." << c.mMax;
  }

  // Read back through the same range, also where it runs downwards.
  struct TRead {
    float mMin;
    float mMax;
    float mTarget;
    float mMacro;
  };
  // The way back: step 5 is position 0.5, and (0.5 - 0.2) / 0.6 gives 50. In 1 .. 0 step 3 is 0.3
  // and gives 70; in 0.8 .. 0.2 step 2 is the far end and gives 100.
  for (const TRead& c : {TRead{0.0f, 1.0f, 3.0f, 30.0f}, TRead{0.2f, 0.8f, 5.0f, 50.0f},
                         TRead{1.0f, 0.0f, 3.0f, 70.0f}, TRead{0.8f, 0.2f, 2.0f, 100.0f}}) {
    mapping.mMin = c.mMin;
    mapping.mMax = c.mMax;
    float value = -1.0f;
    ASSERT_TRUE(macro.ParseValue(steps.FormatValue(c.mTarget), value)) << c.mMin << ".." << c.mMax;
    EXPECT_NEAR(value, c.mMacro, 1e-3f) << c.mMin << ".." << c.mMax;
  }
  // A range of one point names no macro value; a text the target rejects
  // names none either.
  mapping.mMin = 0.5f;
  mapping.mMax = 0.5f;
  float value = 42.0f;
  EXPECT_FALSE(macro.ParseValue(steps.FormatValue(5.0f), value));
  EXPECT_FLOAT_EQ(value, 42.0f);
  // Widened to 0.5 .. 1, so the range can be inverted again and the failure below comes from the
  // text alone.
  mapping.mMax = 1.0f;
  EXPECT_FALSE(macro.ParseValue(TString(u"loud"), value));
  EXPECT_FLOAT_EQ(value, 42.0f);
  macro.SetValue(20.0f);
  EXPECT_FALSE(macro.SetValueFromText(TString(u"loud")));
  EXPECT_FLOAT_EQ(macro.Value(), 20.0f);

  // A switch shows its own words.
  mapping.AttachToParameter(&onOff);
  mapping.mMin = 0.0f;
  EXPECT_EQ(Utf8(macro.FormatValue(100.0f)), Utf8(onOff.FormatValue(1.0f)));
  EXPECT_EQ(Utf8(macro.FormatValue(0.0f)), Utf8(onOff.FormatValue(0.0f)));
}

TEST_F(InstrumentMacroTest, OtherwiseTheMacroShowsItsOwnNumber) {
  TInstrumentMacroParameter& macro = Macro(1);
  // A continuous target keeps the macro's number.
  TInstrumentParameterMapping& level = Map(1, DelayParameter(1));
  EXPECT_EQ(Utf8(macro.FormatValue(25.0f)), "25.0");
  float value = 0.0f;
  ASSERT_TRUE(macro.ParseValue(TString(u"12.5"), value));
  EXPECT_FLOAT_EQ(value, 12.5f);
  // Two mappings, even onto steps.
  level.AttachToParameter(&DelayParameter(4));
  EXPECT_NE(Utf8(macro.FormatValue(25.0f)), "25.0");
  Map(1, DelayParameter(3));
  EXPECT_EQ(Utf8(macro.FormatValue(25.0f)), "25.0");
  // One mapping that resolves to nothing.
  TInstrumentMacroParameter& other = Macro(2);
  // Chain 1 has no device 7. The macro must fall back to its own number and not format through a
  // missing target.
  MapIndices(2, TTargetChain::kSampleDsp, 1, 7, 4);
  EXPECT_EQ(Utf8(other.FormatValue(66.0f)), "66.0");
}

// The light reader of instrument files takes the name and the global
// properties, whatever else the file holds.
TEST_F(InstrumentMacroTest, TheMetaDataReadsNameAndCommentsAndSkipsTheRest) {
  mInstrument.Name() = TString(u"Strings");
  Properties().Comments().Append(TString(u"Bowed, legato."));
  // An empty line between two others must survive as an entry of its own, giving three comments
  // and not two.
  Properties().Comments().Append(TString());
  Properties().Comments().Append(TString(u"Second line"));
  Properties().Quantize().FromString(TString(u"Beat"));
  Macro(-2).SetValue(30.0f);
  Map(-2, SetParameter(1, 1));
  Map(4, DelayParameter(1));
  TMemoryStream bytes;
  mInstrument.SaveToMemory(bytes);
  std::string xml = FromBytes(bytes);
  // The last closing tag is the root's, so the insertion becomes the root's final child. It holds
  // a nested name "x", which a reader that takes any name element would confuse with "Strings".
  const size_t end = xml.rfind("</VelmoraInstrument>");
  ASSERT_NE(end, std::string::npos) << xml;
  xml.insert(end, "<Unknown><Samples><Sample><Name>x</Name></Sample></Samples></Unknown>");
  const std::string path = mFolder + "Instrument.xml";
  VelmoraTest::WriteFileBytes(path, std::vector<uint8_t>(xml.begin(), xml.end()));

  TPtr<TVelmoraInstrumentMetaData> pMeta(new TVelmoraInstrumentMetaData(VelmoraTest::Text(path)));
  pMeta->LoadFromFile(VelmoraTest::Text(path));
  EXPECT_EQ(Utf8(pMeta->Name()), "Strings");
  const TStringList comments = pMeta->Comments();
  ASSERT_EQ(comments.Count(), 3);
  EXPECT_EQ(Utf8(comments[0]), "Bowed, legato.");
  EXPECT_EQ(Utf8(comments[1]), "");
  EXPECT_EQ(Utf8(comments[2]), "Second line");
  TInstrumentGlobalProperties& properties = pMeta->GlobalProperties();
  EXPECT_EQ(Utf8(properties.Quantize().ToString()), "Beat");
  EXPECT_FLOAT_EQ(properties.Macro(-2)->Value(), 30.0f);
  // The mapping itself is read and kept although the metadata has no sets or chains, so its name
  // stays empty.
  EXPECT_EQ(properties.Macro(4)->MappingCount(), 1);
  // Nothing for the mappings to resolve to.
  EXPECT_TRUE(properties.Macro(4)->Mapping(0)->DisplayName().IsEmpty());

  // Without comments the list is empty.
  TPtr<TVelmoraInstrumentMetaData> pPlain(new TVelmoraInstrumentMetaData(VelmoraTest::Text(path)));
  std::string plain = xml;
  const size_t from = plain.find("<Comments>");
  const size_t to = plain.find("</Comments>");
  ASSERT_NE(from, std::string::npos);
  // Cuts from the opening tag through the end of the closing one, so the element is missing
  // altogether and not merely empty.
  plain.erase(from, to + std::string("</Comments>").size() - from);
  VelmoraTest::WriteFileBytes(path, std::vector<uint8_t>(plain.begin(), plain.end()));
  pPlain->LoadFromFile(VelmoraTest::Text(path));
  EXPECT_EQ(pPlain->Comments().Count(), 0);
  EXPECT_EQ(Utf8(pPlain->Name()), "Strings");
}

// The song writes its tempo with each of its instruments.
class InstrumentMacroSongTest : public SongInstrumentModelTest {};

TEST_F(InstrumentMacroSongTest, SavingInsideASongWritesTheSongTempo) {
  TPtr<TVelmoraSong> pSong(new TVelmoraSong());
  pSong->SetNumberOfInstruments(1);
  auto& instrument = static_cast<TVelmoraInstrument&>(*pSong->Instrument(0));
  // Set on the song and not on the instrument, whose own tempo must match after saving, in the
  // text as well as in the property.
  pSong->GlobalSongData()->BeatsPerMin() = 133.0f;
  TMemoryStream bytes;
  instrument.SaveToMemory(bytes);
  EXPECT_NE(FromBytes(bytes).find("<BeatsPerMin>133"), std::string::npos);
  EXPECT_FLOAT_EQ(instrument.GlobalProperties().BeatsPerMin().Value(), 133.0f);

  // Alone it keeps the tempo it had.
  TInstrumentDocument document;
  document.mpInstrument->GlobalProperties().BeatsPerMin() = 90.0f;
  TMemoryStream alone;
  document.mpInstrument->SaveToMemory(alone);
  EXPECT_NE(FromBytes(alone).find("<BeatsPerMin>90"), std::string::npos);
}

// The song's registry makes the plain macro by its class name.
TEST_F(InstrumentMacroSongTest, TheSongsRegistryMakesPlainMacros) {
  EXPECT_TRUE(SongModelClassNames().Contains(TString(u"TMacroParameter")));
  TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(TString(u"TMacroParameter")));
  // The factory returns the general node type; the cast shows that the name led to the right
  // class, and 50 is the value a new macro starts with.
  const auto* pMacro = dynamic_cast<TMacroParameter*>(pNode.Get());
  ASSERT_NE(pMacro, nullptr);
  EXPECT_FLOAT_EQ(pMacro->Value(), 50.0f);
}

}  // namespace velmora
