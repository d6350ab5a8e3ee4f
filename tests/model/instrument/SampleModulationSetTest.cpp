/*
 * Checks a modulation set: a chain of devices with a fixed mixer in front, in which each further
 * device works on one target, such as volume or cutoff. The fixture owns a test song and works on
 * that song's set. Edits whose undo step matters run inside Gesture, so that the test can read the
 * step's name or undo it afterwards. Add builds and inserts a device, Layout reads the chain back
 * as text, and Refusal asks for the set's verdict without inserting. Tests that need a second set
 * build another test song beside the fixture's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/undo/UndoChain.h"
#include "model/instrument/SampleChainTestSupport.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::DeviceNames;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

using TStrings = std::vector<std::string>;
using TTypes = TInstrumentTypes;

class SampleModulationSet : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  // Gestures are recorded in the undo chain of the document given here, so it must be the song
  // that owns mSet; otherwise LastStepName and Undo would look at another chain.
  TDocumentRoot& GestureDocument() override { return mSong; }

  // A new device of the kind for the target, as the editor inserts it.
  template <typename TDevice = TModulationTestDevice>
  TDevice* Add(int target) {
    // The TPtr holds the device until the set has taken it. It ends with this call, so the
    // returned pointer is good only while the set keeps the device.
    TPtr<TDevice> device(new TDevice());
    Gesture([&] { mSet.InsertDeviceForTarget(device.Get(), target); });
    return device.Get();
  }
  // "target:name" of each device after the mixer.
  TStrings Layout() const {
    // The loop starts at 1 because place 0 belongs to the mixer. The cast counts on the devices
    // behind it being modulation devices.
    TStrings layout;
    for (int i = 1; i < mSet.DeviceCount(); ++i) {
      auto* pDevice = dynamic_cast<TSampleModulationDevice*>(mSet.Device(i));
      layout.push_back(std::to_string(pDevice->Target()) + ":" + Utf8(pDevice->DisplayName()));
    }
    return layout;
  }
  std::string Refusal(const TFilterDevice& device, int target) const {
    // The text starts filled, so an accepted insertion has to clear it. The check below ties the
    // two answers together: allowed goes with an empty text, refused with a message. A refusal
    // that left the text alone would show up as "stale" in the caller's comparison.
    TString error(u"stale");
    const bool allowed = mSet.CanInsertDevice(&device, target, &error);
    EXPECT_EQ(allowed, error.IsEmpty());
    return Utf8(error);
  }

  // Members are built in this order and destroyed in reverse. The model scope has to be there
  // before the song and outlive it, and the song has to exist before the two references into its
  // set are bound.
  TSampleChainTestScope mModel;
  TSampleChainTestSong mSong;
  TSampleModulationSet& mSet = *mSong.mpSet;
  TSampleMixerModulationDevice& mMixer = *mSet.MixerDevice();
};

TEST_F(SampleModulationSet, TheMixerHoldsTheBaseOfEachTargetAndNoTarget) {
  struct TRow {
    const char* mName;
    float mMin;
    float mMax;
    float mDefault;
    int mBipolar;
    float mDisplayMax;
  };
  // Row i describes target i, whose base is parameter i + 1 of the mixer. Cutoff, for instance, is
  // row 3, Parameter(4) and DomainParameter(3). The seventh parameter, at index 0, is counted but
  // has no row. The default of 63.5 is the middle of 0 to 127.
  const TRow rows[] = {{"Volume", 0, 1, 1, 0, 1},          {"Panning", -1, 1, 0, 1, 1},
                       {"Pitch", -1, 1, 0, 1, 1},          {"Cutoff", 0, 127, 63.5f, 0, 1},
                       {"Resonance", 0, 127, 63.5f, 0, 1}, {"Drive", 0, 127, 0, 0, 1}};
  ASSERT_EQ(7, mMixer.ParameterCount());
  for (int i = 0; i < 6; ++i) {
    const TRow& row = rows[i];
    TFilterDeviceParameter& parameter = *mMixer.Parameter(i + 1);
    EXPECT_EQ(row.mName, Utf8(parameter.Name()));
    EXPECT_EQ(row.mMin, parameter.Range().mMin) << row.mName;
    EXPECT_EQ(row.mMax, parameter.Range().mMax) << row.mName;
    EXPECT_EQ(row.mDefault, parameter.Value()) << row.mName;
    EXPECT_EQ(row.mBipolar, parameter.Bipolar()) << row.mName;
    EXPECT_EQ(TFilterDeviceParameter::kDeviceOnly, parameter.VisualizationObservable().EnumValue())
        << row.mName;
    EXPECT_EQ(row.mDisplayMax, parameter.ValueConverter()->DisplayRange().mMax) << row.mName;
    // Every target's base, Volume for none.
    EXPECT_EQ(&parameter, mMixer.DomainParameter(i)) << row.mName;
  }
  // -1 and 6 lie just outside the targets 0 to 5 on either side, and both fall back to volume
  // instead of giving null.
  EXPECT_EQ(mMixer.mpVolume.Get(), mMixer.DomainParameter(-1));
  EXPECT_EQ(mMixer.mpVolume.Get(), mMixer.DomainParameter(6));
  EXPECT_EQ("Mixer", Utf8(mMixer.DisplayName()));
  EXPECT_EQ(-1, mMixer.Target());
  EXPECT_EQ(12.0f, mMixer.mPitchModulationRange.Value());

  // It saves none of the base members, and a reset restores the range.
  const std::string xml = VelmoraTest::SavedXml(mMixer);
  EXPECT_EQ(std::string::npos, xml.find("<Target>")) << xml;
  EXPECT_EQ(std::string::npos, xml.find("<Operator>")) << xml;
  // "<Pitch>" is written with its closing bracket because a bare "<Pitch" would also match
  // "<PitchModulationRange>", and the order of the two could then not be told apart.
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<Volume", "<Panning", "<Pitch>", "<PitchModulationRange>", "<Cutoff", "<Resonance",
            "<Drive"});
  // Both values are moved off their defaults first, so that the reset has something to bring back.
  mMixer.mPitchModulationRange = 24.0f;
  mMixer.mpVolume->SetValue(0.5f);
  mMixer.InitParameters();
  EXPECT_EQ(12.0f, mMixer.mPitchModulationRange.Value());
  EXPECT_EQ(1.0f, mMixer.mpVolume->Value());
}

TEST_F(SampleModulationSet, DevicesAreNamedAfterTheirTargetAndReset) {
  TModulationTestDevice* pDevice = Add(TTypes::kPitch);
  EXPECT_EQ("Pitch AHDSR", Utf8(pDevice->DisplayName()));
  // The list has exactly one entry: an insertion assigns the target once.
  EXPECT_EQ(std::vector<int>{TTypes::kPitch}, pDevice->mAssigned);
  EXPECT_EQ("Insert Device", LastStepName());
  EXPECT_TRUE(pDevice->IsSelected());
  // The editor's target is kept.
  EXPECT_EQ(-1, mSet.SelectedTarget());
  pDevice->SetTarget(TTypes::kCutoff);
  EXPECT_EQ("Cutoff AHDSR", Utf8(pDevice->DisplayName()));
  // -1 names no target, so there is nothing to build a new name from and the last one stays.
  pDevice->SetTarget(-1);
  EXPECT_EQ("Cutoff AHDSR", Utf8(pDevice->DisplayName()));

  // Each of the three is set to something other than its default, so the reset has to act on each
  // for the checks to hold.
  pDevice->Operator().SetEnumValue(TTypes::TModulationOperator::kAdd);
  pDevice->Bipolar() = true;
  pDevice->SetTempoSynced(true);
  pDevice->InitParameters();
  EXPECT_EQ(TTypes::TModulationOperator::kMultiply, pDevice->Operator().EnumValue());
  EXPECT_FALSE(pDevice->Bipolar().Value());
  EXPECT_FALSE(pDevice->TempoSynced().Value());

  // A loaded device takes its target's name.
  TPtr<TModulationTestDevice> pLoaded(new TModulationTestDevice());
  TMemoryStream bytes;
  // The device still has target -1 from the step above, and the loaded copy reads the same back.
  // Only the second save, made with the drive target, gives the copy a target to be named after.
  mSet.Device(1)->SaveToMemory(bytes, true);
  pLoaded->LoadFromMemory(bytes);
  EXPECT_EQ(-1, pLoaded->Target());
  pDevice->SetTarget(TTypes::kDrive);
  // A fresh stream, so that the second load reads the second save and not the bytes of the first.
  bytes = TMemoryStream();
  pDevice->SaveToMemory(bytes, true);
  pLoaded->LoadFromMemory(bytes);
  EXPECT_EQ("Drive AHDSR", Utf8(pLoaded->DisplayName()));
}

TEST_F(SampleModulationSet, SyncedTimesFollowTheSongTempo) {
  TModulationTestDevice device;
  // Without a song there is no tempo to convert by.
  EXPECT_EQ(256.0f, device.SyncedToMilliseconds(256.0f));
  // The device is not handed the song. That one exists is enough for the conversion to find a
  // tempo.
  TPtr<TVelmoraSong> pSong(new TVelmoraSong());
  pSong->GlobalSongData()->BeatsPerMin() = 120.0f;
  // 256 synced units last one beat: 60000 / 120 = 500 ms at 120 beats per minute, and 1000 ms at
  // 60.
  EXPECT_FLOAT_EQ(500.0f, device.SyncedToMilliseconds(256.0f));
  EXPECT_FLOAT_EQ(256.0f, device.MillisecondsToSynced(500.0f));
  pSong->GlobalSongData()->BeatsPerMin() = 60.0f;
  EXPECT_FLOAT_EQ(1000.0f, device.SyncedToMilliseconds(256.0f));
}

TEST_F(SampleModulationSet, InsertionRules) {
  // The messages are compared word for word, so a change of wording in the set has to be made here
  // as well.
  const std::string kMix = "Can not mix old compatibility devices with new ones.";
  const std::string kOnlyCutoff =
      "Follower devices can only be assigned to filter cutoff or resonance.";
  const std::string kOneFollower =
      "Can only have one follower device per filter cutoff or resonance.";
  // These three are only asked about and stay out of the set. The devices that fill it come from
  // Add.
  TFollowerTestDevice follower;
  TModulationTestDevice ahdsr;
  TCompatibilityTestDevice compatibility;
  for (int target : {TTypes::kVolume, TTypes::kPanning, TTypes::kPitch, TTypes::kDrive}) {
    EXPECT_EQ(kOnlyCutoff, Refusal(follower, target)) << target;
  }
  EXPECT_EQ("", Refusal(follower, -1));
  // A set with just its mixer already counts as a new one, so a compatibility device is refused
  // before any other device is in.
  EXPECT_EQ(kMix, Refusal(compatibility, TTypes::kVolume));

  // One follower for cutoff and one for resonance; renamed by its target,
  // it is still known as a follower.
  Add<TFollowerTestDevice>(TTypes::kCutoff);
  EXPECT_EQ("Cutoff Follower", Utf8(mSet.Device(1)->DisplayName()));
  EXPECT_EQ(kOneFollower, Refusal(follower, TTypes::kCutoff));
  EXPECT_EQ("", Refusal(follower, TTypes::kResonance));
  Add<TFollowerTestDevice>(TTypes::kResonance);
  EXPECT_EQ(kOneFollower, Refusal(follower, TTypes::kResonance));

  // Twelve per target, the thirteenth refused; other targets still take.
  for (int i = 0; i < 12; ++i) {
    // The question comes before the insertion, so it is asked with 0 to 11 volume devices present.
    // The twelfth is still accepted, and the refusal below is for the thirteenth.
    EXPECT_EQ("", Refusal(ahdsr, TTypes::kVolume)) << i;
    Add(TTypes::kVolume);
  }
  EXPECT_EQ(12, mSet.DeviceCountOfTarget(TTypes::kVolume));
  EXPECT_EQ("Can only have 12 devices per target.", Refusal(ahdsr, TTypes::kVolume));
  EXPECT_EQ("", Refusal(ahdsr, TTypes::kPitch));
  // AcceptsDevice takes no target and goes by the selected one. With the full volume target
  // selected it has to say no to a device that pitch would still take.
  mSet.SetSelectedTarget(TTypes::kVolume);
  EXPECT_FALSE(mSet.AcceptsDevice(&ahdsr));
  // A device already in the set is always accepted; other kinds never.
  EXPECT_TRUE(mSet.AcceptsDevice(mSet.Device(3)));
  TDelayTestDevice delay;
  EXPECT_FALSE(mSet.AcceptsDevice(&delay));
}

TEST_F(SampleModulationSet, CompatibilityDevicesAndNewOnesDoNotMix) {
  EXPECT_FALSE(mSet.HasCompatibilityDevices());
  // InsertDeviceForTarget puts the device in although CanInsertDevice refuses one for a set with
  // just its mixer, as InsertionRules shows. The chain under test can therefore be built this way,
  // and from then on the rule works the other way round.
  Add<TCompatibilityTestDevice>(TTypes::kVolume);
  EXPECT_TRUE(mSet.HasCompatibilityDevices());
  TModulationTestDevice ahdsr;
  TCompatibilityTestDevice compatibility;
  EXPECT_EQ("Can not mix old compatibility devices with new ones.", Refusal(ahdsr, TTypes::kPitch));
  EXPECT_EQ("", Refusal(compatibility, TTypes::kPitch));
}

TEST_F(SampleModulationSet, TheMixerIsKnownByItsClassNotItsName) {
  TPtr<TModulationTestDevice> pNamedMixer(new TModulationTestDevice(u"Mixer"));
  EXPECT_FALSE(mSet.IsFixedDeviceKind(pNamedMixer.Get()));
  // Inserted straight into the list at place 0, in front of the real mixer. A lookup by place or
  // by name would now find this device, so MixerDevice has to go by the class.
  mSet.Devices().Insert(pNamedMixer.Get(), 0);
  EXPECT_EQ(&mMixer, mSet.MixerDevice());
  mMixer.SetCustomName(Text("Base"));
  EXPECT_TRUE(mSet.IsFixedDeviceKind(&mMixer));
}

// The chain grows as P, then P V, P P2 V, P P2 V C and last P P2 V V2 C. A device goes behind the
// last one of its target, or to the end if there is none, and a repeated name gets a number.
TEST_F(SampleModulationSet, DevicesJoinTheRunOfTheirTarget) {
  Add(TTypes::kPitch);
  Add(TTypes::kVolume);  // no volume device yet: at the end
  Add(TTypes::kPitch);   // behind the pitch run
  Add(TTypes::kCutoff);
  Add(TTypes::kVolume);
  EXPECT_EQ((TStrings{"2:Pitch AHDSR", "2:Pitch AHDSR (2)", "0:Volume AHDSR", "0:Volume AHDSR (2)",
                      "3:Cutoff AHDSR"}),
            Layout());
  // The index counts from 0 among the devices of the target, so 1 is the second volume device,
  // which stands at place 4 of the whole chain.
  EXPECT_EQ(mSet.Device(4), mSet.DeviceOfTarget(1, TTypes::kVolume));
  EXPECT_EQ(nullptr, mSet.DeviceOfTarget(2, TTypes::kVolume));
  EXPECT_EQ(mSet.Device(2), mSet.FindDevice(Text("Pitch AHDSR (2)"), TTypes::kPitch));
  // Name and target both have to match: the name exists, but on a pitch device.
  EXPECT_EQ(nullptr, mSet.FindDevice(Text("Pitch AHDSR"), TTypes::kVolume));

  mSong.Undo();
  EXPECT_EQ(4, mSet.DeviceCount() - 1);
}

TEST_F(SampleModulationSet, DevicesMoveOnlyAmongTheirTarget) {
  TModulationTestDevice* pPitch1 = Add(TTypes::kPitch);
  TModulationTestDevice* pVolume1 = Add(TTypes::kVolume);
  mSet.SetSelectedTarget(TTypes::kPitch);
  TModulationTestDevice* pPitch2 = Add(TTypes::kPitch);
  TModulationTestDevice* pVolume2 = Add(TTypes::kVolume);
  // Chain: mixer, P1, P2, V1, V2. Move V1 around by hand to interleave.
  Gesture([&] { mSet.SwapDevices(pPitch2, pVolume1); });
  ASSERT_EQ((std::vector<TFilterDevice*>{&mMixer, pPitch1, pVolume1, pPitch2, pVolume2}),
            (std::vector<TFilterDevice*>{mSet.Device(0), mSet.Device(1), mSet.Device(2),
                                         mSet.Device(3), mSet.Device(4)}));
  // What counts is the next device of the same target, not the neighbour. V1 has P1 on its left
  // but no volume device there, so it can't move left. V2 is the last of its target, and the mixer
  // does not move at all.
  EXPECT_FALSE(mSet.CanMoveDeviceLeft(pPitch1));
  EXPECT_FALSE(mSet.CanMoveDeviceLeft(pVolume1));
  EXPECT_FALSE(mSet.CanMoveDeviceRight(&mMixer));
  EXPECT_FALSE(mSet.CanMoveDeviceRight(pVolume2));
  ASSERT_TRUE(mSet.CanMoveDeviceLeft(pPitch2));
  // P2 takes P1's place; the devices in between move right.
  Gesture([&] { mSet.MoveDeviceLeftIfAllowed(pPitch2); });
  EXPECT_EQ((std::vector<TFilterDevice*>{&mMixer, pPitch2, pPitch1, pVolume1, pVolume2}),
            (std::vector<TFilterDevice*>{mSet.Device(0), mSet.Device(1), mSet.Device(2),
                                         mSet.Device(3), mSet.Device(4)}));
  EXPECT_EQ("Swap Devices", LastStepName());
  // The next pitch device is P1 at place 2, so P2 goes there and P1 drops back to place 1. The
  // volume devices behind them keep their places.
  Gesture([&] { mSet.MoveDeviceRightIfAllowed(pPitch2); });
  EXPECT_EQ((std::vector<TFilterDevice*>{&mMixer, pPitch1, pPitch2, pVolume1, pVolume2}),
            (std::vector<TFilterDevice*>{mSet.Device(0), mSet.Device(1), mSet.Device(2),
                                         mSet.Device(3), mSet.Device(4)}));
  // Moving the first device left changes nothing: nothing enters place 0.
  Gesture([&] { mSet.MoveDeviceLeftIfAllowed(pPitch1); });
  EXPECT_EQ(&mMixer, mSet.Device(0));
  EXPECT_EQ(pPitch1, mSet.Device(1));
}

TEST_F(SampleModulationSet, SelectionStaysInTheSelectedTargetAndNeverPicksTheMixer) {
  TModulationTestDevice* pPitch1 = Add(TTypes::kPitch);
  TModulationTestDevice* pVolume = Add(TTypes::kVolume);
  TModulationTestDevice* pPitch2 = Add(TTypes::kPitch);
  mSet.SetSelectedTarget(TTypes::kPitch);
  mSet.SelectDevice(pPitch1);
  // P1 is the first of its target, so the selection stays where it is and does not wrap round to
  // P2. The second step forward below ends at P2 in the same way.
  mSet.SelectPreviousDevice();
  EXPECT_TRUE(pPitch1->IsSelected());
  mSet.SelectNextDevice();
  EXPECT_TRUE(pPitch2->IsSelected());
  mSet.SelectNextDevice();
  EXPECT_TRUE(pPitch2->IsSelected());
  // A device of another target selected, or none: the first or the last.
  mSet.SelectDevice(pVolume);
  mSet.SelectPreviousDevice();
  EXPECT_TRUE(pPitch2->IsSelected());
  mSet.SelectDevice(nullptr);
  mSet.SelectNextDevice();
  EXPECT_TRUE(pPitch1->IsSelected());
  // The mixer's own "target" -1 selects nothing new.
  mSet.SetSelectedTarget(-1);
  mSet.SelectDevice(nullptr);
  mSet.SelectNextDevice();
  mSet.SelectPreviousDevice();
  EXPECT_EQ(-1, mSet.SelectedDeviceIndex());
  // No device has the drive target, so there is no first one, and the selection stays empty.
  mSet.SetSelectedTarget(TTypes::kDrive);
  mSet.SelectFirstDevice();
  EXPECT_EQ(-1, mSet.SelectedDeviceIndex());
}

TEST_F(SampleModulationSet, OlderFilterNumberingsAreUpgraded) {
  struct TRow {
    int mVersion;
    int mType;
    int mUpgraded;
  };
  // A type number has a meaning only together with its version: 9 becomes 12 when it comes from
  // version 2 but stays 9 in version 3. Versions below 3 are raised to 3, while 3 and 4 are left
  // as they are, type included.
  const TRow rows[] = {{2, 9, 12}, {1, 25, 0}, {1, 20, 18}, {2, 3, 1},
                       {0, 4, 3},  {3, 9, 9},  {4, 30, 30}};
  for (const TRow& row : rows) {
    mSet.FilterBankVersionObservable() = row.mVersion;
    mSet.FilterTypeObservable() = row.mType;
    Gesture([&] { mSet.UpgradeModulationFilters(); });
    EXPECT_EQ(row.mUpgraded, mSet.FilterType()) << row.mVersion << " " << row.mType;
    EXPECT_EQ(std::max(row.mVersion, 3), mSet.FilterBankVersion())
        << row.mVersion << " " << row.mType;
  }
  // The last rows needed no upgrade, so one that changes something is run again. Its single step
  // has to give back both type and version, as one without the other would be read wrongly.
  mSet.FilterBankVersionObservable() = 2;
  mSet.FilterTypeObservable() = 9;
  Gesture([&] { mSet.UpgradeModulationFilters(); });
  EXPECT_EQ("Upgrade modulation filters", LastStepName());
  mSong.Undo();
  EXPECT_EQ(9, mSet.FilterType());
  EXPECT_EQ(2, mSet.FilterBankVersion());
}

TEST_F(SampleModulationSet, NeutralWithOnlyItsMixerAtRest) {
  EXPECT_TRUE(mSet.IsNeutral());
  // Cutoff, resonance and drive are not looked at.
  mMixer.mpCutoff->SetValue(10.0f);
  mMixer.mpDrive->SetValue(100.0f);
  EXPECT_TRUE(mSet.IsNeutral());
  struct TRow {
    const char* mWhat;
    void (*mChange)(TSampleModulationSet& set);
  };
  // Each row makes one change to a set at rest. A volume of 0.99 against the default of 1 shows
  // that even a small difference counts.
  const TRow rows[] = {
      {"volume", [](TSampleModulationSet& set) { set.MixerDevice()->mpVolume->SetValue(0.99f); }},
      {"panning", [](TSampleModulationSet& set) { set.MixerDevice()->mpPanning->SetValue(0.1f); }},
      {"pitch", [](TSampleModulationSet& set) { set.MixerDevice()->mpPitch->SetValue(-0.1f); }},
      {"filter", [](TSampleModulationSet& set) { set.FilterTypeObservable() = 1; }},
      {"device",
       [](TSampleModulationSet& set) {
         set.InsertDeviceForTarget(new TModulationTestDevice(), 0);
       }},
  };
  for (const TRow& row : rows) {
    // A new song for each row, so that a change made by an earlier row can't be what ends the
    // neutral state.
    TSampleChainTestSong song;
    row.mChange(*song.mpSet);
    EXPECT_FALSE(song.mpSet->IsNeutral()) << row.mWhat;
  }
}

TEST_F(SampleModulationSet, InitializeLeavesTheResetMixerAlone) {
  Add(TTypes::kPitch);
  Add(TTypes::kVolume);
  mMixer.mpPanning->SetValue(0.5f);
  mSet.FilterTypeObservable() = 4;
  // An older version with a type other than 0, so that the return to type 0 and version 3 can be
  // seen.
  mSet.FilterBankVersionObservable() = 2;
  Gesture([&] { mSet.ResetToInitPreset(); });
  EXPECT_EQ(1, mSet.DeviceCount());
  EXPECT_EQ(0.0f, mMixer.mpPanning->Value());
  EXPECT_EQ(0, mSet.FilterType());
  EXPECT_EQ(3, mSet.FilterBankVersion());
  EXPECT_EQ("Initialize modulation devices", LastStepName());
  // One undo brings back the two devices and the filter type together: the mixer and two more make
  // three.
  mSong.Undo();
  EXPECT_EQ(3, mSet.DeviceCount());
  EXPECT_EQ(4, mSet.FilterType());
}

TEST_F(SampleModulationSet, DevicesAreCreatedByTheFactoryForATarget) {
  TSampleModulationDevice* pCreated = nullptr;
  Gesture([&] {
    pCreated = TSampleModulationSet::CreateSampleModulationDevice(&mSet, Text("AHDSR"),
                                                                  TTypes::kResonance);
  });
  ASSERT_NE(nullptr, pCreated);
  EXPECT_EQ(TTypes::kResonance, pCreated->Target());
  EXPECT_EQ(pCreated, mSet.Device(1));
  // An unknown type name gives null and leaves the chain as it was, with the mixer and the one
  // device made above.
  EXPECT_EQ(nullptr, TSampleModulationSet::CreateSampleModulationDevice(&mSet, Text("Nothing"), 0));
  EXPECT_EQ(2, mSet.DeviceCount());
}

TEST_F(SampleModulationSet, ReplacingTakesTheDevicesTargetsFilterAndMixer) {
  Add(TTypes::kDrive);
  TSampleChainTestSong source;
  // The source is filled outside a gesture, since its own undo chain plays no part here.
  source.mpSet->InsertDeviceForTarget(new TModulationTestDevice(), TTypes::kPitch);
  source.mpSet->InsertDeviceForTarget(new TFollowerTestDevice(), TTypes::kCutoff);
  source.mpSet->FilterTypeObservable() = 7;
  source.mpSet->MixerDevice()->mpVolume->SetValue(0.25f);
  source.mpSet->MixerDevice()->mPitchModulationRange = 2.0f;
  Gesture([&] { mSet.ReplaceAllDevicesWith(source.mpSet.Get()); });
  EXPECT_EQ((TStrings{"2:Pitch AHDSR", "3:Cutoff Follower"}), Layout());
  EXPECT_EQ(7, mSet.FilterType());
  // The mixer object stays and takes over the source mixer's values, so references such as mMixer
  // remain good after a replacement.
  EXPECT_EQ(&mMixer, mSet.MixerDevice());
  EXPECT_EQ(0.25f, mMixer.mpVolume->Value());
  EXPECT_EQ(2.0f, mMixer.mPitchModulationRange.Value());
  mSong.Undo();
  EXPECT_EQ((TStrings{"5:Drive AHDSR"}), Layout());
  EXPECT_EQ(1.0f, mMixer.mpVolume->Value());
}

TEST_F(SampleModulationSet, ALoadedSetWithoutItsMixerGetsOneInFront) {
  Add(TTypes::kPitch);
  mMixer.mpVolume->SetValue(0.5f);
  const std::string xml = VelmoraTest::SavedXml(mSet);
  const TMixerlessXml broken =
      MixerlessXml(xml, "SampleMixerModulationDevice", "ModulationTestDevice");
  ASSERT_FALSE(broken.mWithout.empty());

  // The first text lacks the mixer and the second has it behind the other device. Both have to
  // load as two devices with the mixer in front.
  for (const std::string& text : {broken.mWithout, broken.mBehind}) {
    TSampleChainTestSong song;
    song.mpSet->LoadFromMemory(VelmoraTest::ToBytes(text));
    ASSERT_EQ(2, song.mpSet->DeviceCount());
    EXPECT_TRUE(song.mpSet->IsFixedDeviceKind(song.mpSet->Device(0)));
    // The saved volume was 0.5. A mixer made anew starts at its default of 1, while one that was
    // merely out of place is moved to the front and keeps its 0.5.
    EXPECT_EQ(text == broken.mWithout ? 1.0f : 0.5f, song.mpSet->MixerDevice()->mpVolume->Value());
    EXPECT_EQ("Pitch AHDSR", Utf8(song.mpSet->Device(1)->DisplayName()));
  }
}

}  // namespace

}  // namespace velmora
