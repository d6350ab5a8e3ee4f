/*
 * Checks how a meta device's link turns its Track, Effect and Parameter indices into a chain, a
 * device and a parameter, and how its range texts, change notices and levels react. The fixture
 * builds a small song with a meta device on track 0, and the tests point that device's link, or
 * links of devices they add themselves, at known places. Indices are written either directly or
 * through SetDestination and CopyDestinationFrom, then read back as a "track,effect,parameter"
 * string or as a described parameter. An index of -1 stands for no device or parameter, but as
 * Track it selects the link's own chain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/text/ValueText.h"
#include "model/devices/SongTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

namespace velmora {

namespace {

using VelmoraTest::Describe;
using VelmoraTest::Indices;
using VelmoraTest::TIndexRecorder;
using VelmoraTest::RunInRole;
using VelmoraTest::SetIndices;
using VelmoraTest::Utf8;

class MetaDeviceLink : public SongDeviceTest {
 protected:
  MetaDeviceLink() {
    // The number given to Fill is the chain length to reach, counting devices already there, and a
    // new device is named after its position. With the mixer at 0, a length of 3 adds A1 and A2.
    Fill(mSong.Chain(0), "A", 3);
    // Inserting at 1 moves A1 and A2 to the indices 2 and 3 while they keep their names. In this
    // chain a name's number is therefore one below the device's index.
    mSong.Chain(0).InsertDevice(mpMeta.Get(), 1);
    Fill(mSong.Chain(1), "B", 3);
    mSong.Instrument().InsertChain(0, u"FX Chain 01");
    mSong.Instrument().InsertChain(1, u"FX Chain 02");
    // Only the second effect chain gets devices. Effect chains have no mixer, so both devices come
    // from Fill and F1 sits at index 1.
    Fill(mSong.Instrument().Chain(1), "F", 2);
  }

  // Own chain: the mixer, the meta device, A1, A2; track 1: the mixer, B1,
  // B2; tracks 2 to 5 hold their mixers.
  TPtr<TTestMetaDevice> mpMeta{new TTestMetaDevice()};
  // Must stay declared after mpMeta: members are initialized in declaration order, and this
  // reference is taken from the device.
  TMetaDeviceLink& mLink = mpMeta->Link(0);
};

// A new link points nowhere and shows Min and Max in percent.
TEST_F(MetaDeviceLink, NewLinkIsUnsetWithPercentRangeAndLinearScaling) {
  TTestMetaDevice device;
  const TMetaDeviceLink& link = device.Link(0);
  EXPECT_EQ("-1,-1,-1", Indices(link));
  struct TCase {
    TFilterDeviceParameter& mParameter;
    const char* mName;
    float mMax;
    float mDefault;
    int mKind;
    const char* mText;
  };
  const std::vector<TCase> cases = {
      {link.TrackParameter(), "Dest. Track", 255.0f, -1.0f, 2, "None"},
      {link.EffectParameter(), "Dest. Effect", 255.0f, -1.0f, 2, "None"},
      {link.ParameterParameter(), "Dest. Parameter", 255.0f, -1.0f, 2, "None"},
      {link.MinParameter(), "Dest. Min", 1.0f, 0.0f, 3, "0.000 %"},
      {link.MaxParameter(), "Dest. Max", 1.0f, 1.0f, 3, "100.000 %"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    EXPECT_EQ(test.mName, Utf8(test.mParameter.Name()));
    // The range starts at 0 for the index parameters too, so their default of -1 lies below it.
    // Code that clamps to the range would turn "None" into index 0.
    EXPECT_EQ(0.0f, test.mParameter.Range().mMin);
    EXPECT_EQ(test.mMax, test.mParameter.Range().mMax);
    EXPECT_EQ(test.mDefault, test.mParameter.DefaultValue());
    EXPECT_EQ(test.mKind, test.mParameter.ValueKind());
    EXPECT_EQ(0, test.mParameter.Bipolar());
    EXPECT_EQ(TFilterDeviceParameter::kDeviceOnly, test.mParameter.VisualizationObservable().Value());
    EXPECT_EQ(test.mText, Utf8(test.mParameter.ValueText()));
  }
  EXPECT_EQ(0, link.MinParameter().AppliesImmediately());
  EXPECT_EQ(1, link.MaxParameter().AppliesImmediately());
  EXPECT_EQ("Linear", Utf8(device.Link(0).ScalingObservable().ToString()));
  // Effect and Parameter share one converter; Track counts from 1.
  EXPECT_EQ(link.EffectParameter().ValueConverter().Get(),
            link.ParameterParameter().ValueConverter().Get());
  EXPECT_NE(link.TrackParameter().ValueConverter().Get(),
            link.EffectParameter().ValueConverter().Get());
  EXPECT_EQ("None", Utf8(link.DestinationDescription()));
  EXPECT_EQ(0.0f, link.InputLevel());
  EXPECT_EQ(0.0f, link.OutputLevel());

  // A device with two links numbers them from 1 in its parameter names, so Link(0) is "Out1" and
  // Link(1) is "Out2", in place of the "Dest." prefix.
  TTestHydraDevice hydra;
  EXPECT_EQ("Out1 Track", Utf8(hydra.Link(0).TrackParameter().Name()));
  EXPECT_EQ("Out2 Parameter", Utf8(hydra.Link(1).ParameterParameter().Name()));
  EXPECT_EQ("Out2 Max", Utf8(hydra.Link(1).MaxParameter().Name()));
}

// "None" in any case is -1; Track shows and reads its indices from 1.
TEST_F(MetaDeviceLink, IndexFieldsShowNoneAndCountTracksFromOne) {
  struct TCase {
    TFilterDeviceParameter& mParameter;
    const char* mTyped;
    float mValue;
    const char* mShown;
  };
  // Text that merely begins with "none" is accepted as well. For Track the typed number is lowered
  // by one and then limited: "300" gives 299, is held at 255 and shows as "256".
  const std::vector<TCase> cases = {
      {mLink.EffectParameter(), "None", -1.0f, "None"},
      {mLink.EffectParameter(), "nOnE", -1.0f, "None"},
      {mLink.EffectParameter(), "3", 3.0f, "3"},
      {mLink.ParameterParameter(), "none at all", -1.0f, "None"},
      {mLink.ParameterParameter(), "0", 0.0f, "0"},
      {mLink.TrackParameter(), "3", 2.0f, "3"},
      {mLink.TrackParameter(), "1", 0.0f, "1"},
      {mLink.TrackParameter(), "NONE", -1.0f, "None"},
      {mLink.TrackParameter(), "300", 255.0f, "256"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mTyped);
    ASSERT_TRUE(test.mParameter.SetValueFromText(VelmoraTest::Text(test.mTyped)));
    EXPECT_EQ(test.mValue, test.mParameter.GuiValueObservable().Value());
    EXPECT_EQ(test.mShown, Utf8(test.mParameter.ValueText()));
  }
  // Starts from a known value to show that text which is neither "None" nor a number is refused
  // and leaves the old index in place.
  mLink.EffectParameter().SetValue(2.0f);
  EXPECT_FALSE(mLink.EffectParameter().SetValueFromText(TString(u"two")));
  EXPECT_EQ(2.0f, mLink.EffectParameter().Value());
}

// Negative values count as -1, others round half up; a huge value is an
// index past everything.
TEST_F(MetaDeviceLink, IndexParametersRoundHalfUp) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The sign decides before any rounding: -0.2 gives -1, not 0. NaN and 1e12 need their own
  // handling, because converting either straight to int is undefined in C++.
  const std::vector<std::pair<float, int>> cases = {
      {4.5f, 5}, {4.49f, 4}, {-0.2f, -1}, {-7.0f, -1}, {0.0f, 0}, {nan, -1}, {1e12f, 2147483647}};
  for (const auto& [value, index] : cases) {
    EXPECT_EQ(index, TFilterDeviceParameter::IndexOfValue(value)) << value;
  }
}

// The indices resolve to a chain, a device and a parameter; indices past
// what exists resolve to none.
TEST_F(MetaDeviceLink, IndicesResolveInTheOwnOrAnotherChain) {
  struct TCase {
    float mTrack, mEffect, mParameter;
    TFilterDeviceContainer* mChain;
    const char* mDestination;
  };
  TFilterDeviceContainer* own = &mSong.Chain(0);
  // The chain resolves on its own, whatever the other two indices are: track 5 holds just its
  // mixer, so Effect 1 finds nothing but the chain is still returned. Track 6 doesn't exist and
  // gives no chain. The fractions 1.4, 0.6 and 0.5 round to 1, 1 and 1, which is B1/Level.
  const std::vector<TCase> cases = {
      {-1, 2, 0, own, "A1/IsActive"},
      {-1, 3, 1, own, "A2/Level"},
      {0, 3, 2, own, "A2/Pan"},
      {1, 2, 1, &mSong.Chain(1), "B2/Level"},
      {1.4f, 0.6f, 0.5f, &mSong.Chain(1), "B1/Level"},
      {5, 1, 0, &mSong.Chain(5), "none"},
      {6, 0, 0, nullptr, "none"},
      {-1, 4, 0, own, "none"},
      {1, 3, 0, &mSong.Chain(1), "none"},
      {-1, -1, 0, own, "none"},
      {-1, 0, 6, own, "none"},
      {-1, 0, -1, own, "none"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mTrack) + " " + std::to_string(test.mEffect) + " " +
                 std::to_string(test.mParameter));
    SetIndices(mLink, test.mTrack, test.mEffect, test.mParameter);
    EXPECT_EQ(test.mChain, mLink.DestinationChain());
    EXPECT_EQ(test.mDestination, Describe(mLink.DestinationParameter()));
    // The parameter the link watches has to match the one its indices resolve to, also when that
    // is none.
    EXPECT_EQ(mLink.DestinationParameter(), mLink.WatchedDestination());
  }
}

// In an instrument's effect chain Track counts the effect chains.
TEST_F(MetaDeviceLink, InAnEffectChainTrackCountsTheEffectChains) {
  TTestMetaDevice& meta = Put<TTestMetaDevice>(mSong.Instrument().Chain(0));
  EXPECT_TRUE(meta.IsInUsableChain());
  EXPECT_EQ(0, meta.OwnChainIndex());
  SetIndices(meta.Link(0), 1, 1, 1);
  EXPECT_EQ("F1/Level", Describe(meta.Link(0).DestinationParameter()));
  // There are two effect chains, so Track 2 is already past the last one, although the song has a
  // track 2.
  SetIndices(meta.Link(0), 2, 0, 0);
  EXPECT_EQ("none", Describe(meta.Link(0).DestinationParameter()));
  SetIndices(meta.Link(0), -1, 0, 0);
  EXPECT_EQ(&mSong.Instrument().Chain(0), meta.Link(0).DestinationChain());
}

// Inside a device's chain the Track index is ignored; outside a song only
// the own chain resolves.
TEST_F(MetaDeviceLink, NestedOrSonglessMetaDevicesResolveInTheirOwnChain) {
  TTestContainerDevice& container = Put<TTestContainerDevice>(mSong.Chain(1));
  Fill(container.Chain(), "K", 2);
  TTestMetaDevice& nested = Put<TTestMetaDevice>(container.Chain());
  EXPECT_FALSE(nested.IsInUsableChain());
  EXPECT_EQ(-1, nested.OwnChainIndex());
  // If Track counted here, 1,1,1 would lead to track 1 and B1/Level. The expected K1 shows that
  // the index is passed over.
  SetIndices(nested.Link(0), 1, 1, 1);
  EXPECT_EQ(&container.Chain(), nested.Link(0).DestinationChain());
  EXPECT_EQ("K1/Level", Describe(nested.Link(0).DestinationParameter()));

  TFilterDeviceContainer loose;
  Fill(loose, "L", 2);
  TTestMetaDevice& songless = Put<TTestMetaDevice>(loose);
  // Being usable and having an index are separate: a chain outside a song is usable but has no
  // place in a list, so Track -1 works and Track 0 finds nothing.
  EXPECT_TRUE(songless.IsInUsableChain());
  EXPECT_EQ(-1, songless.OwnChainIndex());
  SetIndices(songless.Link(0), -1, 1, 2);
  EXPECT_EQ("L1/Pan", Describe(songless.Link(0).DestinationParameter()));
  SetIndices(songless.Link(0), 0, 1, 2);
  EXPECT_EQ(nullptr, songless.Link(0).DestinationChain());
  EXPECT_EQ(nullptr, songless.ChainAt(0));
}

// A device restricted downstream reaches only what is processed after it.
TEST_F(MetaDeviceLink, DownstreamDestinationsLieAfterTheDevice) {
  Fill(mSong.Chain(0), "A", 5);
  Fill(mSong.Chain(2), "C", 5);
  // Track 1: the mixer, B1, B2, the follower, B4.
  TTestFollowerDevice& follower = Put<TTestFollowerDevice>(mSong.Chain(1), 3);
  Fill(mSong.Chain(1), "B", 5);
  struct TCase {
    float mTrack, mEffect;
    const char* mDestination;
  };
  // The follower sits at index 3 of track 1 and may point at itself, so the reachable part of its
  // own track starts there, whether the track is given as -1 or 1. Track 0 is out of reach as a
  // whole, track 2 is open from its first device on.
  const std::vector<TCase> cases = {
      {-1, 1, "none"}, {-1, 2, "none"}, {-1, 3, "TestFollower/IsActive"}, {-1, 4, "B4/IsActive"},
      {1, 4, "B4/IsActive"}, {1, 2, "none"}, {0, 4, "none"},       {0, 0, "none"},
      {2, 1, "C1/IsActive"}, {2, 4, "C4/IsActive"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mTrack) + " " + std::to_string(test.mEffect));
    SetIndices(follower.Link(0), test.mTrack, test.mEffect, 0);
    EXPECT_EQ(test.mDestination, Describe(follower.Link(0).DestinationParameter()));
  }
  // For an earlier track the chain itself is withheld, although chain 0 exists and has a device at
  // index 1.
  SetIndices(follower.Link(0), 0, 1, 0);
  EXPECT_EQ(nullptr, follower.Link(0).DestinationChain());
}

// Min and Max show the destination's values; pointing at the link's own
// Min or Max leaves them in percent.
TEST_F(MetaDeviceLink, RangeConvertersFollowTheDestination) {
  VelmoraTest::TBangCounter changes;
  mLink.RangeConvertersChangedBang().AddObserver(&changes, &VelmoraTest::TBangCounter::Heard);
  TTestDevice& steps = static_cast<TTestDevice&>(*mSong.Chain(1).Device(2));
  mLink.SetDestination(steps.mpSteps.Get());
  EXPECT_EQ("B2/Steps", Describe(mLink.DestinationParameter()));
  // One refresh per index written: Track, Effect, Parameter.
  EXPECT_EQ(3, changes.mCount);
  // Min and Max hold fractions of the destination's range, here 0 to 10. So 0.25 reads as 2.5,
  // 0.75 is 7.5 and shows as "8", and typing "6" stores 0.6.
  mLink.MinParameter().SetValue(0.25f);
  mLink.MaxParameter().SetValue(0.75f);
  EXPECT_EQ(steps.mpSteps->FormatValue(2.5f), mLink.MinParameter().ValueText());
  EXPECT_EQ("8", Utf8(mLink.MaxParameter().ValueText()));
  ASSERT_TRUE(mLink.MaxParameter().SetValueFromText(TString(u"6")));
  EXPECT_FLOAT_EQ(0.6f, mLink.MaxParameter().Value());

  // The meta device is at index 1 of its own chain, hence Track -1 and Effect 1. Max still holds
  // 0.6 and now reads as 60 percent again.
  mLink.SetDestination(&mLink.MinParameter());
  EXPECT_EQ("-1,1,4", Indices(mLink));
  EXPECT_EQ("TestMeta/Dest. Min", Describe(mLink.DestinationParameter()));
  EXPECT_EQ("60.000 %", Utf8(mLink.MaxParameter().ValueText()));
  EXPECT_GE(changes.mCount, 2);

  // The destination's converter changes with its name: the link looks
  // again.
  mLink.SetDestination(steps.mpLevel.Get());
  // Counted after SetDestination, which raises the bang itself for the indices it changes.
  const int before = changes.mCount;
  steps.mpLevel->DisplayNameObservable().SetValue(TString(u"Loudness"));
  EXPECT_EQ(before + 1, changes.mCount);
  EXPECT_EQ("Loudness", Utf8(mLink.DestinationDescription()));
}

// SetDestination writes Parameter -1 first, then Track, Effect and
// Parameter; what the device can't reach clears all three.
TEST_F(MetaDeviceLink, SetDestinationWritesTheIndicesInOrder) {
  TTestDevice& b2 = static_cast<TTestDevice&>(*mSong.Chain(1).Device(2));
  {
    TIndexRecorder recorder(mLink);
    // The link is still unset, so writing Parameter -1 changes nothing and isn't heard.
    mLink.SetDestination(b2.mpPan.Get());
    EXPECT_EQ((std::vector<std::string>{"Track 1", "Effect 2", "Parameter 2"}), recorder.mHeard);
  }
  SetIndices(mLink, 1, 2, 2);
  {
    TIndexRecorder recorder(mLink);
    // Clearing Parameter first keeps half-written indices from resolving. Going from 1,2,2 to
    // -1,3,4, writing Track alone would give -1,2,2, which is A1/Pan, a parameter nobody chose. A
    // destination in the own chain is written as Track -1, not 0.
    mLink.SetDestination(static_cast<TTestDevice&>(*mSong.Chain(0).Device(3)).mpSteps.Get());
    EXPECT_EQ((std::vector<std::string>{"Parameter -1", "Track -1", "Effect 3", "Parameter 4"}),
              recorder.mHeard);
  }
  EXPECT_EQ("-1,3,4", Indices(mLink));

  // Effect chains of the instrument sit in a list: still reachable from a
  // meta device there.
  TTestMetaDevice& fxMeta = Put<TTestMetaDevice>(mSong.Instrument().Chain(0));
  TFilterDevice& f1 = *mSong.Instrument().Chain(1).Device(1);
  fxMeta.Link(0).SetDestination(f1.IsActiveParameter());
  EXPECT_EQ("1,1,0", Indices(fxMeta.Link(0)));

  // Not in a document, or out of reach of a nested meta device.
  TTestDevice loose;
  mLink.SetDestination(loose.mpLevel.Get());
  EXPECT_EQ("-1,-1,-1", Indices(mLink));
  TTestContainerDevice& container = Put<TTestContainerDevice>(mSong.Chain(2));
  TTestMetaDevice& nested = Put<TTestMetaDevice>(container.Chain());
  // Gives the nested link a real destination first, so that the clearing below is visible.
  SetIndices(nested.Link(0), -1, 0, 0);
  nested.Link(0).SetDestination(b2.mpPan.Get());
  EXPECT_EQ("-1,-1,-1", Indices(nested.Link(0)));
  SetIndices(mLink, 1, 1, 1);
  mLink.SetDestination(nullptr);
  EXPECT_EQ("-1,-1,-1", Indices(mLink));
}

// The source gets a Min and a Scaling that differ from the defaults, so copying them by mistake
// would show in the target link.
TEST_F(MetaDeviceLink, CopyDestinationTakesOnlyTheIndices) {
  TTestHydraDevice& hydra = Put<TTestHydraDevice>(mSong.Chain(2));
  SetIndices(hydra.Link(0), 1, 2, 3);
  hydra.Link(0).MinParameter().SetValue(0.5f);
  hydra.Link(0).ScalingObservable().SetEnumValue(TAudioTypes::kSignalScalingExpFast);
  TIndexRecorder recorder(hydra.Link(1));
  hydra.Link(1).CopyDestinationFrom(hydra.Link(0));
  EXPECT_EQ((std::vector<std::string>{"Track 1", "Effect 2", "Parameter 3"}), recorder.mHeard);
  EXPECT_EQ("1,2,3", Indices(hydra.Link(1)));
  EXPECT_EQ(0.0f, hydra.Link(1).MinParameter().Value());
  EXPECT_EQ(TAudioTypes::kSignalScalingLinear, hydra.Link(1).ScalingObservable().EnumValue());
  recorder.mHeard.clear();
  // Copying a link onto itself has to write nothing. Clearing Parameter first, as SetDestination
  // does, would lose the very index that is about to be read.
  hydra.Link(1).CopyDestinationFrom(hydra.Link(1));
  EXPECT_TRUE(recorder.mHeard.empty());
}

// The levels fall to 0 with every change of the destination. The Audio
// role writes them without allocating or locking.
TEST_F(MetaDeviceLink, LevelsAreWrittenByTheAudioRoleAndResetOnChanges) {
  // Both counts start at a value that can't pass, so the checks for 0 fail if the lambda doesn't
  // run.
  uint64_t allocations = ~0ull;
  uint64_t locks = ~0ull;
  RunInRole(kThreadRoleAudio, [&] {
    const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
    const uint64_t locksBefore = LockCounter::ThreadCount();
    mLink.SetInputLevel(0.5f);
    mLink.SetOutputLevel(0.25f);
    const float read = mLink.InputLevel() + mLink.OutputLevel();
    // Both counts are taken before the expectation in this lambda, so that the test macro's own
    // work can't add to them.
    locks = LockCounter::ThreadCount() - locksBefore;
    allocations = AllocationCounter::ThreadCount() - allocationsBefore;
    EXPECT_EQ(0.75f, read);
  });
  EXPECT_EQ(0u, allocations);
  EXPECT_EQ(0u, locks);
  EXPECT_EQ(0.5f, mLink.InputLevel());
  EXPECT_EQ(0.25f, mLink.OutputLevel());
  // Parameter is still -1, so the link resolves to none before and after this write. The levels
  // fall because an index changed, not because a different parameter was found.
  mLink.EffectParameter().SetValue(2.0f);
  EXPECT_EQ(0.0f, mLink.InputLevel());
  EXPECT_EQ(0.0f, mLink.OutputLevel());
}

}  // namespace

}  // namespace velmora
