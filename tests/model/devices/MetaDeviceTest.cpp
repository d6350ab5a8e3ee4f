#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "document/undo/UndoChain.h"
#include "model/devices/SongTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::Describe;
using VelmoraTest::Indices;
using VelmoraTest::SavedXml;
using VelmoraTest::SetIndices;
using VelmoraTest::Text;
using VelmoraTest::TIndexRecorder;
using VelmoraTest::Utf8;
using TStrings = std::vector<std::string>;

class MetaDevice : public SongDeviceTest {
 protected:
  MetaDevice() {
    Fill(mSong.Chain(0), "A", 4);
    Fill(mSong.Chain(1), "B", 2);
    mSong.Chain(1).AppendDevice(mpMeta.Get());
    Fill(mSong.Chain(1), "B", 5);
    Fill(mSong.Chain(2), "C", 3);
  }

  // Every track chain starts with its mixer. Track 0: A1 .. A3; track 1:
  // B1, the meta device, B3, B4; track 2: C1, C2.
  TPtr<TTestMetaDevice> mpMeta{new TTestMetaDevice()};
  TMetaDeviceLink& mLink = mpMeta->Link(0);
};

// The first link registers under "Dest..." names, or "Out1..." with
// several links.
TEST_F(MetaDevice, RegistersTheFirstLinksMembers) {
  const std::string xml = SavedXml(*mpMeta);
  for (const char* element : {"<DestTrack>", "<DestEffect>", "<DestParameter>", "<DestMin>",
                              "<DestMax>", "<DestScaling>Linear</DestScaling>"}) {
    EXPECT_NE(std::string::npos, xml.find(element)) << element;
  }
  TTestHydraDevice hydra;
  const std::string hydraXml = SavedXml(hydra);
  for (const char* element : {"<Out1Track>", "<Out1Effect>", "<Out1Parameter>", "<Out1Min>",
                              "<Out1Max>", "<Out1Scaling>", "<Out2Track>"}) {
    EXPECT_NE(std::string::npos, hydraXml.find(element)) << element;
  }
  EXPECT_EQ(std::string::npos, hydraXml.find("<DestTrack>"));

  EXPECT_EQ(2, hydra.LinkCount());
  EXPECT_EQ(&hydra.Link(1).TrackParameter(), &hydra.LinkTrackParameter(1));
  EXPECT_TRUE(hydra.OwnsParameter(&hydra.Link(1).EffectParameter(), false));
  EXPECT_FALSE(hydra.OwnsParameter(&hydra.Link(1).MinParameter(), false));
  EXPECT_TRUE(hydra.OwnsParameter(&hydra.Link(1).MaxParameter(), true));
  EXPECT_FALSE(hydra.OwnsParameter(hydra.IsActiveParameter(), true));
  SetIndices(hydra.Link(1), 2, 3, 4);
  hydra.ClearLinkEffect(1);
  EXPECT_EQ("2,-1,4", Indices(hydra.Link(1)));
  hydra.ClearLinkParameter(1);
  hydra.ClearLinkTrack(1);
  EXPECT_EQ("-1,-1,-1", Indices(hydra.Link(1)));
}

TEST_F(MetaDevice, KnowsItsPlace) {
  EXPECT_TRUE(mpMeta->IsInUsableChain());
  EXPECT_EQ(1, mpMeta->OwnChainIndex());
  EXPECT_EQ(&mSong.Chain(2), mpMeta->ChainAt(2));
  EXPECT_EQ(nullptr, mpMeta->ChainAt(6));
  EXPECT_EQ(nullptr, mpMeta->ChainAt(-1));
  TTestMetaDevice loose;
  EXPECT_FALSE(loose.IsInUsableChain());
  EXPECT_EQ(-1, loose.OwnChainIndex());
}

// Every notice moves or clears the indices of the links it concerns, each
// change inside the link's destination-changed bang, and the levels of a
// changed link fall to 0. The device sits on track 1.
TEST_F(MetaDevice, NoticesKeepTheLinksOnTheirDestinations) {
  struct TCase {
    const char* mName;
    float mTrack, mEffect, mParameter;
    std::function<void(TFilterDevice&)> mNotice;
    const char* mExpected;
  };
  const std::vector<TCase> cases = {
      {"tracks shifted up", 2, 1, 1, [](TFilterDevice& d) { d.BroadcastChainsShifted({2, 5}, 1); },
       "3,1,1"},
      {"tracks shifted down", 3, 1, 1,
       [](TFilterDevice& d) { d.BroadcastChainsShifted({3, 5}, -1); }, "2,1,1"},
      {"tracks shifted past", 0, 1, 1, [](TFilterDevice& d) { d.BroadcastChainsShifted({2, 5}, 1); },
       "0,1,1"},
      {"own chain by -1 stays", -1, 1, 1,
       [](TFilterDevice& d) { d.BroadcastChainsShifted({0, 5}, 1); }, "-1,1,1"},
      {"track removed", 2, 1, 1, [](TFilterDevice& d) { d.BroadcastChainRemoved(2); }, "-1,-1,-1"},
      {"other track removed", 0, 1, 1, [](TFilterDevice& d) { d.BroadcastChainRemoved(2); },
       "0,1,1"},
      {"tracks swapped a", 0, 1, 1, [](TFilterDevice& d) { d.BroadcastChainsSwapped(0, 2); },
       "2,1,1"},
      {"tracks swapped b", 2, 1, 1, [](TFilterDevice& d) { d.BroadcastChainsSwapped(0, 2); },
       "0,1,1"},
      {"own devices shifted", -1, 3, 1,
       [](TFilterDevice& d) { d.BroadcastDevicesShifted({3, 4}, 1); }, "-1,4,1"},
      {"own devices shifted, own track by index", 1, 3, 1,
       [](TFilterDevice& d) { d.BroadcastDevicesShifted({3, 4}, 1); }, "1,4,1"},
      {"own devices shifted, link elsewhere", 0, 3, 1,
       [](TFilterDevice& d) { d.BroadcastDevicesShifted({3, 4}, 1); }, "0,3,1"},
      {"own device removed", -1, 3, 1, [](TFilterDevice& d) { d.BroadcastDeviceRemoved(3); },
       "-1,-1,-1"},
      {"own device removed keeps the track", 1, 3, 1,
       [](TFilterDevice& d) { d.BroadcastDeviceRemoved(3); }, "1,-1,-1"},
      {"own devices swapped", -1, 3, 1, [](TFilterDevice& d) { d.BroadcastDevicesSwapped(4, 3); },
       "-1,4,1"},
      {"devices of another track shifted", 0, 2, 1,
       [](TFilterDevice& d) { d.BroadcastTrackDevicesShifted(0, {2, 3}, 1); }, "0,3,1"},
      {"devices of another track shifted below", 0, 1, 1,
       [](TFilterDevice& d) { d.BroadcastTrackDevicesShifted(0, {2, 3}, 1); }, "0,1,1"},
      {"devices of another track, own link", -1, 2, 1,
       [](TFilterDevice& d) { d.BroadcastTrackDevicesShifted(0, {2, 3}, 1); }, "-1,2,1"},
      {"device of another track removed", 0, 2, 1,
       [](TFilterDevice& d) { d.BroadcastTrackDeviceRemoved(0, 2); }, "0,-1,-1"},
      {"devices of another track swapped", 0, 1, 1,
       [](TFilterDevice& d) { d.BroadcastTrackDevicesSwapped(0, 1, 2); }, "0,2,1"},
      {"links into other tracks cleared", 0, 2, 1,
       [](TFilterDevice& d) { d.BroadcastClearDeviceLinks(); }, "-1,-1,-1"},
      {"links into the own chain kept", -1, 2, 1,
       [](TFilterDevice& d) { d.BroadcastClearDeviceLinks(); }, "-1,2,1"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    SetIndices(mLink, test.mTrack, test.mEffect, test.mParameter);
    const std::string before = Indices(mLink);
    mLink.SetInputLevel(0.5f);
    TIndexRecorder recorder(mLink);
    test.mNotice(*mpMeta);
    EXPECT_EQ(test.mExpected, Indices(mLink));
    if (before == test.mExpected) {
      EXPECT_TRUE(recorder.mHeard.empty());
      EXPECT_EQ(0.5f, mLink.InputLevel());
    } else {
      ASSERT_GE(recorder.mHeard.size(), 3u);
      EXPECT_EQ("[", recorder.mHeard.front());
      EXPECT_EQ("]", recorder.mHeard.back());
      EXPECT_EQ(0.0f, mLink.InputLevel());
    }
  }
  SetIndices(mLink, 2, 1, 1);
  TIndexRecorder recorder(mLink);
  mpMeta->BroadcastChainRemoved(2);
  EXPECT_EQ((TStrings{"[", "Parameter -1", "Effect -1", "Track -1", "]"}), recorder.mHeard);
}

// A swap resets the levels of links it did not move, too: of every link
// for tracks, of those in the chain whose devices were swapped otherwise.
TEST_F(MetaDevice, SwapsResetTheLevelsAround) {
  TTestHydraDevice& hydra = Put<TTestHydraDevice>(mSong.Chain(2));
  SetIndices(hydra.Link(0), 0, 1, 1);
  SetIndices(hydra.Link(1), -1, 0, 1);
  struct TCase {
    std::function<void()> mNotice;
    bool mResetsFirst, mResetsSecond;
  };
  const std::vector<TCase> cases = {
      {[&] { hydra.BroadcastChainsSwapped(3, 4); }, true, true},
      {[&] { hydra.BroadcastDevicesSwapped(1, 2); }, false, true},
      {[&] { hydra.BroadcastTrackDevicesSwapped(0, 2, 3); }, true, false},
  };
  for (const TCase& test : cases) {
    hydra.Link(0).SetOutputLevel(0.5f);
    hydra.Link(1).SetOutputLevel(0.5f);
    test.mNotice();
    EXPECT_EQ(test.mResetsFirst ? 0.0f : 0.5f, hydra.Link(0).OutputLevel());
    EXPECT_EQ(test.mResetsSecond ? 0.0f : 0.5f, hydra.Link(1).OutputLevel());
  }
  EXPECT_EQ("0,1,1", Indices(hydra.Link(0)));
  EXPECT_EQ("-1,0,1", Indices(hydra.Link(1)));
}

// The song's track edits reach the links.
TEST_F(MetaDevice, TrackEditsMoveOrClearTheLinksTrack) {
  SetIndices(mLink, 2, 1, 1);
  mSong.InsertSequencerTrack(0);
  EXPECT_EQ("3,1,1", Indices(mLink));
  EXPECT_EQ(2, mpMeta->OwnChainIndex());
  EXPECT_EQ("C1/Level", Describe(mLink.DestinationParameter()));
  mSong.InsertSendTrack(0);
  EXPECT_EQ("3,1,1", Indices(mLink));

  TTestHydraDevice& hydra = Put<TTestHydraDevice>(mSong.Chain(0));
  SetIndices(hydra.Link(0), 1, 0, 0);
  SetIndices(hydra.Link(1), 3, 0, 0);
  mSong.SwapTracks(1, 3);
  EXPECT_EQ("3,0,0", Indices(hydra.Link(0)));
  EXPECT_EQ("1,0,0", Indices(hydra.Link(1)));
  EXPECT_EQ("1,1,1", Indices(mLink));
  EXPECT_EQ("C1/Level", Describe(mLink.DestinationParameter()));

  mSong.DeleteTrack(1);
  EXPECT_EQ("-1,-1,-1", Indices(mLink));
  EXPECT_EQ("-1,-1,-1", Indices(hydra.Link(1)));
  EXPECT_EQ("2,0,0", Indices(hydra.Link(0)));
  EXPECT_EQ(1, mpMeta->OwnChainIndex());
}

// The chains' device edits reach the links: in the own chain and in
// another track's chain.
TEST_F(MetaDevice, DeviceEditsMoveOrClearTheLinksEffect) {
  SetIndices(mLink, -1, 4, 2);
  Put<TTestDevice>(mSong.Chain(1), 3);
  EXPECT_EQ("-1,5,2", Indices(mLink));
  EXPECT_EQ("B4/Pan", Describe(mLink.DestinationParameter()));
  mSong.Chain(1).RemoveDevice(mSong.Chain(1).Device(5));
  EXPECT_EQ("-1,-1,-1", Indices(mLink));

  TTestHydraDevice& hydra = Put<TTestHydraDevice>(mSong.Chain(1));
  SetIndices(hydra.Link(0), 0, 2, 1);
  SetIndices(hydra.Link(1), -1, 2, 1);
  Put<TTestDevice>(mSong.Chain(0), 2);
  EXPECT_EQ("0,3,1", Indices(hydra.Link(0)));
  EXPECT_EQ("-1,2,1", Indices(hydra.Link(1)));
  EXPECT_EQ("A2/Level", Describe(hydra.Link(0).DestinationParameter()));
  mSong.Chain(0).SwapDevices(mSong.Chain(0).Device(3), mSong.Chain(0).Device(4));
  EXPECT_EQ("0,4,1", Indices(hydra.Link(0)));
  mSong.Chain(0).RemoveDevice(mSong.Chain(0).Device(4));
  EXPECT_EQ("0,-1,-1", Indices(hydra.Link(0)));
}

// A copy drops its links into the source's own chain and keeps the others.
TEST_F(MetaDevice, CopiesKeepOnlyLinksIntoOtherChains) {
  TTestHydraDevice& hydra = Put<TTestHydraDevice>(mSong.Chain(1));
  SetIndices(hydra.Link(0), -1, 0, 1);
  SetIndices(hydra.Link(1), 0, 1, 1);
  const TPtr<TFilterDevice> pCopy = TFilterDevice::CloneDevice(&hydra);
  auto& copy = static_cast<TTestHydraDevice&>(*pCopy);
  EXPECT_EQ("-1,-1,-1", Indices(copy.Link(0)));
  EXPECT_EQ("0,1,1", Indices(copy.Link(1)));

  SetIndices(mLink, 1, 0, 1);
  const TPtr<TFilterDevice> pMetaCopy = TFilterDevice::CloneDevice(mpMeta.Get());
  EXPECT_EQ("-1,-1,-1", Indices(static_cast<TTestMetaDevice&>(*pMetaCopy).Link(0)));

  // Pasted into the song the copy points where the original did.
  mSong.Chain(2).AppendDevice(pCopy.Get());
  EXPECT_EQ("A1/Level", Describe(copy.Link(1).DestinationParameter()));
}

// A preset never changes the destinations; compare presets keep them.
TEST_F(MetaDevice, PresetsKeepTheDestinations) {
  const std::string path = VelmoraTest::CurrentTestFolder("meta-") + "Preset.xvdp";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  TTestMetaDevice& source = Put<TTestMetaDevice>(mSong.Chain(2));
  SetIndices(source.Link(0), 0, 1, 1);
  source.Link(0).MinParameter().SetValue(0.2f);
  source.Link(0).ScalingObservable().SetEnumValue(TAudioTypes::kSignalScalingExpFast);
  ASSERT_TRUE(source.SavePresetToFile(Text(path)));
  std::ifstream file(path);
  const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, xml.find("DestTrack"));
  EXPECT_EQ(std::string::npos, xml.find("DestEffect"));
  EXPECT_EQ(std::string::npos, xml.find("DestParameter"));
  EXPECT_NE(std::string::npos, xml.find("<DestMin>"));

  SetIndices(mLink, -1, 3, 2);
  ASSERT_TRUE(mpMeta->LoadPresetFile(Text(path)));
  EXPECT_EQ("-1,3,2", Indices(mLink));
  EXPECT_FLOAT_EQ(0.2f, mLink.MinParameter().Value());
  EXPECT_EQ(TAudioTypes::kSignalScalingExpFast, mLink.ScalingObservable().EnumValue());
  EXPECT_EQ("B3/Pan", Describe(mLink.DestinationParameter()));

  SetIndices(mLink, 0, 1, 1);
  mpMeta->StoreComparePresetA();
  SetIndices(mLink, 2, 2, 2);
  ASSERT_TRUE(mpMeta->RecallComparePresetA());
  EXPECT_EQ("0,1,1", Indices(mLink));
}

// A compare preset stands for the device itself: recalled, it gives back
// the links into the own chain too, where the devices have moved since,
// also after the device was saved and read twice.
TEST_F(MetaDevice, ComparePresetsKeepLinksIntoTheOwnChain) {
  TTestHydraDevice& hydra = Put<TTestHydraDevice>(mSong.Chain(1));
  SetIndices(hydra.Link(0), -1, 3, 2);
  SetIndices(hydra.Link(1), 1, 4, 1);
  hydra.StoreComparePresetA();
  Put<TTestDevice>(mSong.Chain(1), 1);
  SetIndices(hydra.Link(0), 0, 1, 1);
  SetIndices(hydra.Link(1), -1, 1, 1);
  ASSERT_TRUE(hydra.RecallComparePresetA());
  EXPECT_EQ("-1,4,2", Indices(hydra.Link(0)));
  EXPECT_EQ("1,5,1", Indices(hydra.Link(1)));
  EXPECT_EQ("B3/Pan", Describe(hydra.Link(0).DestinationParameter()));

  TTestHydraDevice* pRead = &hydra;
  for (int round = 0; round < 2; ++round) {
    TMemoryStream bytes;
    pRead->SaveToMemory(bytes);
    pRead = &Put<TTestHydraDevice>(mSong.Chain(1));
    pRead->LoadFromMemory(bytes);
  }
  SetIndices(pRead->Link(0), 0, 1, 1);
  ASSERT_TRUE(pRead->RecallComparePresetA());
  EXPECT_EQ("-1,4,2", Indices(pRead->Link(0)));
  EXPECT_EQ("1,5,1", Indices(pRead->Link(1)));
}

// "Init Parameters" (and so the "Init" preset) resets every parameter but
// IsActive, the destinations too, and the Scaling, which is no parameter.
TEST_F(MetaDevice, InitParametersResetsTheScaling) {
  TTestHydraDevice& hydra = Put<TTestHydraDevice>(mSong.Chain(2));
  hydra.Link(0).ScalingObservable().SetEnumValue(TAudioTypes::kSignalScalingLogFast);
  hydra.Link(1).ScalingObservable().SetEnumValue(TAudioTypes::kSignalScalingExpSlow);
  SetIndices(hydra.Link(0), 0, 1, 1);
  SetIndices(hydra.Link(1), -1, 1, 1);
  Gesture([&] { hydra.InitParameters(); });
  EXPECT_EQ("Init Parameters", Utf8(mSong.UndoChain()->UndoName()));
  EXPECT_EQ(TAudioTypes::kSignalScalingLinear, hydra.Link(0).ScalingObservable().EnumValue());
  EXPECT_EQ(TAudioTypes::kSignalScalingLinear, hydra.Link(1).ScalingObservable().EnumValue());
  EXPECT_EQ("-1,-1,-1", Indices(hydra.Link(0)));
  EXPECT_EQ("-1,-1,-1", Indices(hydra.Link(1)));
}

// The base names the device "*META"; an index change names it again and
// has the song mark the links of the selected device.
TEST_F(MetaDevice, IndexChangesRenameAndMarkTheLinks) {
  TTestMetaDevice loose;
  EXPECT_EQ("TestMeta", Utf8(loose.ShortDisplayName()));
  EXPECT_EQ("*META", Utf8(mpMeta->ShortDisplayName()));
  EXPECT_EQ("Hydra", Utf8(Put<TTestHydraDevice>(mSong.Chain(2)).ShortDisplayName()));
  mSong.mSelectedChainsOf.clear();
  mLink.EffectParameter().SetValue(3.0f);
  EXPECT_EQ((std::vector<TFilterDevice*>{mpMeta.Get()}), mSong.mSelectedChainsOf);
  loose.Link(0).EffectParameter().SetValue(3.0f);
  EXPECT_EQ(1u, mSong.mSelectedChainsOf.size());
}

// In a song the destinations are resolved again whenever the devices of
// the chains change; a device taken out of the song stops listening.
TEST_F(MetaDevice, ResolvesAgainWhenTheSongsDevicesChange) {
  SetIndices(mLink, 2, 3, 1);
  EXPECT_EQ(nullptr, mLink.WatchedDestination());
  TTestDevice& appended = Put<TTestDevice>(mSong.Chain(2));
  EXPECT_EQ(appended.mpLevel.Get(), mLink.WatchedDestination());
  EXPECT_EQ(1, mpMeta->ObservedCount(&mSong.TrackDevicesChangedBang()));

  mSong.Chain(1).RemoveDevice(mpMeta.Get());
  EXPECT_EQ(0, mpMeta->ObservedCount(&mSong.TrackDevicesChangedBang()));
  EXPECT_EQ(nullptr, mLink.WatchedDestination());

  // Inside a device the own chain's device list is watched.
  TTestContainerDevice& container = Put<TTestContainerDevice>(mSong.Chain(2));
  container.Chain().AppendDevice(mpMeta.Get());
  EXPECT_EQ(1, mpMeta->ObservedCount(&container.Chain().DevicesChangedObservable()));
  SetIndices(mLink, 5, 1, 0);
  EXPECT_EQ(nullptr, mLink.WatchedDestination());
  TTestDevice& inner = Put<TTestDevice>(container.Chain());
  EXPECT_EQ(inner.IsActiveParameter(), mLink.WatchedDestination());

  // In an effect chain the song's notice for effect chains.
  container.Chain().RemoveDevice(mpMeta.Get());
  mSong.Instrument().InsertChain(0, u"FX Chain 01");
  mSong.Instrument().InsertChain(1, u"FX Chain 02");
  mSong.Instrument().Chain(0).AppendDevice(mpMeta.Get());
  EXPECT_EQ(1, mpMeta->ObservedCount(&mSong.InstrumentChainDevicesChangedBang()));
  EXPECT_EQ(0, mpMeta->OwnChainIndex());
  SetIndices(mLink, 1, 0, 1);
  TTestDevice& fx = Put<TTestDevice>(mSong.Instrument().Chain(1));
  EXPECT_EQ(fx.mpLevel.Get(), mLink.WatchedDestination());
  mSong.Instrument().InsertChain(1, u"FX Chain 00");
  EXPECT_EQ("2,0,1", Indices(mLink));
  mSong.Instrument().DeleteChain(2);
  EXPECT_EQ("-1,-1,-1", Indices(mLink));
}

// What the device watches in the song follows from the kind of its chain,
// also when the track it joins (pasted, restored, read) has no index yet.
TEST_F(MetaDevice, WatchesTheSongFromATrackNotNumberedYet) {
  mSong.SongTrack(2).mIndex = -1;
  TTestMetaDevice& meta = Put<TTestMetaDevice>(mSong.Chain(2));
  mSong.SongTrack(2).mIndex = 2;
  SetIndices(meta.Link(0), 0, 4, 1);
  TTestDevice& appended = Put<TTestDevice>(mSong.Chain(0));
  EXPECT_EQ(appended.mpLevel.Get(), meta.Link(0).WatchedDestination());
}

// A device read from XML in a song resolves its links at once.
TEST_F(MetaDevice, LoadedDevicesResolveTheirLinks) {
  TTestMetaDevice& other = Put<TTestMetaDevice>(mSong.Chain(2));
  SetIndices(mLink, 0, 1, 1);
  TMemoryStream bytes;
  mpMeta->SaveToMemory(bytes);
  other.LoadFromMemory(bytes);
  EXPECT_EQ("0,1,1", Indices(other.Link(0)));
  EXPECT_EQ("A1/Level", Describe(other.Link(0).WatchedDestination()));
}

}  // namespace

}  // namespace velmora
