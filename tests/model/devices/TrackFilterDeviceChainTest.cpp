/*
 * Exercises the device chain of a track inside a small song filled with test devices. A case edits
 * a chain and then compares the device names in order, the notices that test devices and the song
 * wrote down, and sometimes the undo step. Preset files go through a handler that a test installs
 * for its own lifetime and that records the selection and preference it was called under. Undoable
 * edits of the fixture's song run inside Gesture, while a test with its own song opens the undo
 * scope itself. Notices pile up until cleared, so setup must not leave any behind.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/undo/UndoChain.h"
#include "model/devices/ChainTestSupport.h"
#include "model/devices/DeviceChainFiles.h"
#include "model/devices/TrackTestSupport.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

namespace {

using VelmoraTest::DeviceNames;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

using TStrings = std::vector<std::string>;

// The returned pointer is often a temporary, as in New<TTestDevice>().Get(). It lets go of the
// object at the end of the statement, so the callee has to take its own hold on the device if it
// is to live on.
template <typename T>
TPtr<T> New() {
  return TPtr<T>(new T());
}

// Gesture comes from TGestures and works on whatever GestureDocument returns, here mSong. Edits of
// any other song are not covered by it.
class TrackFilterDeviceChain : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  TDocumentRoot& GestureDocument() override { return mSong; }

  // Appends a new device of the kind to the track's chain.
  template <typename TDevice>
  TDevice* Add(int track) {
    // The local pointer ends with this function. The returned raw pointer stays usable because the
    // chain holds the device by then, and only as long as something still holds it.
    TPtr<TDevice> device = New<TDevice>();
    mSong.ChainAt(track).AppendDevice(device.Get());
    return device.Get();
  }
  // What the devices of every track and the song heard so far, then
  // forgotten: "track.device: notice".
  TStrings Heard() {
    // Collects by track, then by device, and puts the song last. The result therefore shows the
    // order of notices within one listener, but not which of two listeners was told first.
    TStrings heard;
    for (int t = 0; t < mSong.TrackCount(); ++t) {
      const TTrackFilterDeviceChain& chain = mSong.ChainAt(t);
      // Starts at 1 because slot 0 is the mixer. The cast below skips devices that keep no
      // notices.
      for (int d = 1; d < chain.DeviceCount(); ++d) {
        if (auto* pDevice = dynamic_cast<TTestDevice*>(chain.Device(d))) {
          for (const std::string& notice : pDevice->mHeard) {
            heard.push_back(std::to_string(t) + "." + std::to_string(d) + ": " + notice);
          }
          pDevice->mHeard.clear();
        }
      }
    }
    for (const std::string& notice : mSong.mHeard) {
      heard.push_back("song: " + notice);
    }
    mSong.mHeard.clear();
    return heard;
  }

  TTrackChainTestScope mModel;
  TChainTestSong mSong;
};

TEST_F(TrackFilterDeviceChain, IsAnEffectChainPresetWithItsMixerFixedFirst) {
  TTrackFilterDeviceChain& chain = mSong.ChainAt(0);
  EXPECT_EQ("Effect Chain", Utf8(chain.PresetTypeName()));
  EXPECT_EQ("*.xvmt", Utf8(chain.PresetFileWildcard()));
  // Presets list and load the older chain files too.
  TStrings wildcards;
  for (const TString& wildcard : chain.PresetFileWildcards()) {
    wildcards.push_back(Utf8(wildcard));
  }
  // The comparison includes the order: the first pattern is the same one that PresetFileWildcard
  // gives alone.
  EXPECT_EQ((TStrings{"*.xvmt", "*.vmt"}), wildcards);
  EXPECT_EQ(mModel.mUserFolder + "Effect Chains/", Utf8(chain.UserPresetFolder().Path()));
  const TList<TPresetLibrary> libraries = chain.PresetLibraries();
  ASSERT_FALSE(libraries.IsEmpty());
  EXPECT_EQ(mModel.mFactoryFolder + "Effect Chains/", Utf8(libraries[0].mFirst.Path()));
  EXPECT_EQ("Bundled Content", Utf8(libraries[0].mSecond));
  EXPECT_EQ("TrackFilterDeviceChain", Utf8(chain.RootElementName()));
  EXPECT_TRUE(chain.HasFixedFirstDevice());
  EXPECT_TRUE(chain.CanCombineIntoKovvel());
  // The owner is found from the chain alone. A null chain and a chain that belongs to no track
  // both give null instead of failing, as the next checks show.
  EXPECT_EQ(&mSong.TrackAt(2), TTrackFilterDeviceChain::FindOwnerSequencerTrack(&mSong.ChainAt(2)));
  EXPECT_EQ(nullptr, TTrackFilterDeviceChain::FindOwnerSequencerTrack(nullptr));
  TPtr<TTrackFilterDeviceChain> loose = New<TTrackFilterDeviceChain>();
  EXPECT_EQ(nullptr, TTrackFilterDeviceChain::FindOwnerSequencerTrack(loose.Get()));

  // The accepted classes: the factory's effects, the four mixers and
  // plug-in devices, listed or not.
  const TList<TString>& accepted = chain.Devices().AcceptedDeviceClasses();
  TStrings names;
  for (const TString& name : accepted) {
    names.push_back(Utf8(name));
  }
  // An exact list in alphabetical order, so registering another test effect in the factory means
  // adding it here. TMixerTestDevice is absent, which the acceptance test below relies on for its
  // "not listed" case.
  EXPECT_EQ(
      (TStrings{"TAudioPluginDevice", "TDelayTestDevice", "TGroupTrackMixerDevice",
                "TKovvelTestDevice", "TLinkTestDevice", "TMasterTrackMixerDevice",
                "TReverbTestDevice", "TSendTrackMixerDevice", "TTestDevice", "TTrackMixerDevice"}),
      names);

  // Every mixer kind is the fixed one; removing all keeps it.
  const TPtr<TTrackMixerDevice> mixers[] = {New<TTrackMixerDevice>(), New<TSendTrackMixerDevice>(),
                                            New<TGroupTrackMixerDevice>(),
                                            New<TMasterTrackMixerDevice>()};
  for (const TPtr<TTrackMixerDevice>& mixer : mixers) {
    EXPECT_TRUE(chain.IsFixedDeviceKind(mixer.Get()));
  }
  EXPECT_FALSE(chain.IsFixedDeviceKind(New<TDelayTestDevice>().Get()));
  Add<TDelayTestDevice>(0);
  Add<TReverbTestDevice>(0);
  // The chain holds mixer, Delay and Reverb at this point. Only slot 0 survives, so a track is
  // never left without its mixer by this call.
  Gesture([&] { chain.RemoveAllDevices(); });
  EXPECT_EQ((TStrings{"Mixer"}), DeviceNames(chain));
}

// One question to AcceptsDevice: mTrackAccepts is what the track is set to answer, mExpected what
// the chain must make of it.
struct TAcceptCase {
  const char* mName;
  TPtr<TFilterDevice> mDevice;
  bool mTrackAccepts;
  bool mExpected;
};

TEST_F(TrackFilterDeviceChain, AcceptsTheFactorysEffectsThatItsTrackTakes) {
  // Both the class list and the track have to agree. The last row is the exception:
  // TTrackMixerDevice is among the accepted classes, yet a chain that has its fixed mixer refuses
  // another one.
  const std::vector<TAcceptCase> cases = {
      {"listed effect", New<TDelayTestDevice>(), true, true},
      {"refused by the track", New<TDelayTestDevice>(), false, false},
      {"not listed", New<TMixerTestDevice>(), true, false},
      {"mixer", New<TTrackMixerDevice>(), true, false},
  };
  for (const TAcceptCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mSong.TrackAt(1).mAcceptsDevices = test.mTrackAccepts;
    EXPECT_EQ(test.mExpected, mSong.ChainAt(1).AcceptsDevice(test.mDevice.Get()));
  }
  // Outside a song, nothing.
  TPtr<TChainTestTrack> loose(new TChainTestTrack(new TTrackMixerDevice()));
  // The same kind of device passes in the first row above, so the refusal comes from the missing
  // song and not from the device.
  EXPECT_FALSE(loose->mpChain->AcceptsDevice(New<TDelayTestDevice>().Get()));
}

// One edit with what it must cause. mEdit is a plain function pointer, so the lambdas in the table
// can capture nothing and work only on the chain they are handed.
struct TEditCase {
  const char* mName;
  void (*mEdit)(TTrackFilterDeviceChain& chain);
  TStrings mHeard;
  TStrings mNames;
};

// Track 1 holds mixer, Delay, Reverb; tracks 0, 2 and 3 hold a test device
// each that writes down what it hears.
TEST_F(TrackFilterDeviceChain, EditsAreAnnouncedToTheOtherTracksAndTheSong) {
  // The first number in a notice is the track of the edited chain, and the last number of a shift
  // is the distance moved. Inserting at 2 pushes Reverb from 2 to 3, hence 1; removing Delay at 1
  // pulls Reverb from 2 to 1, hence -1. Appending and removing the last device move nobody, so no
  // shift is expected. When a removal does shift devices, each listener hears of the removal
  // first, so positions are corrected only after the removed one is dealt with.
  const std::vector<TEditCase> cases = {
      {"append",
       [](TTrackFilterDeviceChain& chain) { chain.AppendDevice(New<TTestDevice>().Get()); },
       {},
       {"Mixer", "Delay", "Reverb", "Test"}},
      {"insert before the last",
       [](TTrackFilterDeviceChain& chain) { chain.InsertDevice(New<TTestDevice>().Get(), 2); },
       {"0.1: DevicesShiftedInChain 1 {2,3} 1", "2.1: DevicesShiftedInChain 1 {2,3} 1",
        "3.1: DevicesShiftedInChain 1 {2,3} 1", "song: aliases shifted 1 {2,3} 1",
        "song: effects inserted 1 2"},
       {"Mixer", "Delay", "Test", "Reverb"}},
      {"remove the last",
       [](TTrackFilterDeviceChain& chain) { chain.RemoveDevice(chain.Device(2)); },
       {"0.1: DeviceRemovedInChain 1 2", "2.1: DeviceRemovedInChain 1 2",
        "3.1: DeviceRemovedInChain 1 2", "song: alias removed 1 2", "song: effects removed 1 2"},
       {"Mixer", "Delay"}},
      {"remove one before the last",
       [](TTrackFilterDeviceChain& chain) { chain.RemoveDevice(chain.Device(1)); },
       {"0.1: DeviceRemovedInChain 1 1", "0.1: DevicesShiftedInChain 1 {1,2} -1",
        "2.1: DeviceRemovedInChain 1 1", "2.1: DevicesShiftedInChain 1 {1,2} -1",
        "3.1: DeviceRemovedInChain 1 1", "3.1: DevicesShiftedInChain 1 {1,2} -1",
        "song: alias removed 1 1", "song: effects removed 1 1", "song: aliases shifted 1 {1,2} -1"},
       {"Mixer", "Reverb"}},
      {"swap",
       [](TTrackFilterDeviceChain& chain) { chain.SwapDevices(chain.Device(1), chain.Device(2)); },
       {"0.1: DevicesSwappedInChain 1 1 2", "2.1: DevicesSwappedInChain 1 1 2",
        "3.1: DevicesSwappedInChain 1 1 2", "song: aliases swapped 1 1 2",
        "song: effects swapped 1 1 2"},
       {"Mixer", "Reverb", "Delay"}},
  };
  for (const TEditCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // A new song for each case, since every row assumes the starting order mixer, Delay, Reverb.
    TChainTestSong song;
    for (int track : {0, 2, 3}) {
      song.ChainAt(track).AppendDevice(New<TTestDevice>().Get());
    }
    TTrackFilterDeviceChain& chain = song.ChainAt(1);
    chain.AppendDevice(New<TDelayTestDevice>().Get());
    chain.AppendDevice(New<TReverbTestDevice>().Get());
    for (int track : {0, 2, 3}) {
      // Drops whatever building the chains caused, so that only the edit itself is compared.
      dynamic_cast<TTestDevice*>(song.ChainAt(track).Device(1))->mHeard.clear();
    }
    song.mHeard.clear();
    {
      // Gesture would open its step on mSong, not on this local song. The scope closes before the
      // notices are read, so anything announced at the end of the step counts too.
      TUndoManeuverScope scope(&song);
      test.mEdit(chain);
    }
    TStrings heard;
    // Track 1 is left out on purpose: in the append and insert cases it holds a test device as
    // well, but these rows are about what the other tracks hear.
    for (int track : {0, 2, 3}) {
      for (const std::string& notice :
           dynamic_cast<TTestDevice*>(song.ChainAt(track).Device(1))->mHeard) {
        heard.push_back(std::to_string(track) + ".1: " + notice);
      }
    }
    for (const std::string& notice : song.mHeard) {
      heard.push_back("song: " + notice);
    }
    EXPECT_EQ(test.mHeard, heard);
    EXPECT_EQ(test.mNames, DeviceNames(chain));
  }
}

TEST_F(TrackFilterDeviceChain, ChainsOutsideASongAnnounceNothing) {
  TPtr<TChainTestTrack> loose(new TChainTestTrack(new TTrackMixerDevice()));
  TTrackFilterDeviceChain& chain = *loose->mpChain;
  // Keeps the device alive after the chain has dropped it, because its notices are read at the
  // end.
  TPtr<TTestDevice> first = New<TTestDevice>();
  chain.AppendDevice(first.Get());
  chain.InsertDevice(New<TDelayTestDevice>().Get(), 1);
  // The order goes from mixer, Delay, Test to mixer, Test, Delay. The removal of slot 1 below thus
  // takes out the test device, which still hears of its own removal.
  chain.SwapDevices(chain.Device(1), chain.Device(2));
  chain.RemoveDevice(chain.Device(1));
  EXPECT_EQ((TStrings{"Mixer", "Delay"}), DeviceNames(chain));
  EXPECT_EQ((TStrings{"DevicesShifted {1,1} 1", "DevicesSwapped 1 2", "DeviceRemoved 1"}),
            first->mHeard);
  // The fixture's song was never touched, so this shows that a loose chain does not reach a song
  // it does not belong to.
  EXPECT_TRUE(Heard().empty());
}

TEST_F(TrackFilterDeviceChain, AppendingAChainMovesTheLinksBetweenItsCopies) {
  // (mixer, A, B) appended to (mixer, C): B's link to A follows A to 2.
  TTrackFilterDeviceChain& source = mSong.ChainAt(0);
  Add<TDelayTestDevice>(0);
  TLinkTestDevice* pLink = Add<TLinkTestDevice>(0);
  // Position 1 in the source is the Delay. The link is a position and not a pointer, which is why
  // it has to be recomputed when the copies land elsewhere.
  pLink->SetLinkedDevice(1);
  TTrackFilterDeviceChain& target = mSong.ChainAt(1);
  Add<TReverbTestDevice>(1);
  Heard();
  Gesture([&] { target.AppendDevicesFrom(&source); });
  EXPECT_EQ((TStrings{"Mixer", "Reverb", "Delay", "Link"}), DeviceNames(target));
  auto* pCopy = dynamic_cast<TLinkTestDevice*>(target.Device(3));
  ASSERT_NE(nullptr, pCopy);
  // The target had two devices and the source's mixer is not copied, so copies move by 2 - 1 = 1
  // and the link goes from 1 to 2. The source's own link must stay at 1, since only the copy is
  // adjusted.
  EXPECT_EQ(2, pCopy->LinkedDevice());
  EXPECT_EQ(1, pLink->LinkedDevice());
  EXPECT_EQ((TStrings{"ClearDeviceLinks", "ClearExternalLinks", "DevicesShifted {0,3} 1"}),
            pCopy->mHeard);
  // Appending at the end moves nothing elsewhere.
  EXPECT_EQ(TStrings{}, mSong.mHeard);
  EXPECT_EQ("Insert Device", LastStepName());

  // A device this chain does not take is left out, and the links of those
  // behind it move one place less.
  TTrackFilterDeviceChain& mixed = mSong.ChainAt(2);
  // The source is now mixer, the refused device at 1 and the link device at 2. Appending directly
  // does not ask AcceptsDevice, which is how the unlisted device gets in.
  mixed.AppendDevice(New<TMixerTestDevice>().Get());
  TLinkTestDevice* pSecond = Add<TLinkTestDevice>(2);
  pSecond->SetLinkedDevice(0);
  Gesture([&] { target.AppendDevicesFrom(&mixed); });
  EXPECT_EQ((TStrings{"Mixer", "Reverb", "Delay", "Link", "Link (2)"}), DeviceNames(target));
  // With four devices in the target the move would be 4 - 1 = 3, but one device in front was left
  // out, so it is 2 and the link goes from 0 to 2. The copy itself lands at 2 + 2 = 4.
  EXPECT_EQ(2, dynamic_cast<TLinkTestDevice*>(target.Device(4))->LinkedDevice());
}

TEST_F(TrackFilterDeviceChain, PastingAChainReplacesAllButTheMixerWhichIsReset) {
  Add<TDelayTestDevice>(0);
  Add<TReverbTestDevice>(0);
  TTrackFilterDeviceChain& target = mSong.ChainAt(2);
  Add<TTestDevice>(2);
  // A value other than the default of 1, so that the reset by the paste and its return by undo can
  // both be seen.
  mSong.TrackAt(2).Mixer().mpVolume->SetValue(0.5f);
  mSong.ChainAt(0).CopyDeviceChain();
  Gesture([&] { target.PasteDeviceChain(); });
  EXPECT_EQ((TStrings{"Mixer", "Delay", "Reverb"}), DeviceNames(target));
  EXPECT_FLOAT_EQ(1.0f, mSong.TrackAt(2).Mixer().mpVolume->Value());
  // Removing the last device announces no shift; the copies forget their
  // links elsewhere, and being appended moves nothing.
  EXPECT_EQ(
      (TStrings{"0.1: DeviceRemovedInChain 2 1", "0.2: DeviceRemovedInChain 2 1",
                "2.1: ClearDeviceLinks", "2.1: ClearExternalLinks", "2.2: ClearDeviceLinks",
                "2.2: ClearExternalLinks", "song: alias removed 2 1", "song: effects removed 2 1"}),
      Heard());

  // One undo brings back both the removed device and the old volume, so the paste, the removal and
  // the mixer reset have to share a single step.
  mSong.Undo();
  EXPECT_EQ((TStrings{"Mixer", "Test"}), DeviceNames(target));
  EXPECT_FLOAT_EQ(0.5f, mSong.TrackAt(2).Mixer().mpVolume->Value());
}

// Loads and saves like the file handler: the loaded chain's devices
// replace or follow the selected track's devices as the import preference
// says; it writes down the selection and the preference it saw.
class TTestChainFileHandler : public TDeviceChainFileHandler {
 public:
  // Installing replaces the current handler for the whole process, so two of these must not
  // overlap. The destructor has to take it out again, or later tests would call a dead object.
  explicit TTestChainFileHandler(TChainTestSong& song) : mSong(song) { Install(this); }
  ~TTestChainFileHandler() override { Install(nullptr); }

  bool ReplacesExistingDevices() const override { return mReplace; }
  void SetReplacesExistingDevices(bool replace) override { mReplace = replace; }
  bool LoadDeviceChain(const TDirectory& folder, const TString& fileName, int target) override {
    // Written before anything can throw, so a failing load also leaves a record of the state it
    // ran under.
    mCalls.push_back("load " + std::to_string(target) + " " + Utf8(folder.Path() + fileName) +
                     " track " + std::to_string(mSong.SelectedTrackIndex()) +
                     (mReplace ? " replacing" : " appending"));
    if (mThrows) {
      throw std::runtime_error("broken");
    }
    // Edits the selected track's chain and uses target only for the record. The calling chain
    // therefore has to select its own track before the call, or the devices would end up in
    // another one.
    TTrackFilterDeviceChain& chain = mSong.ChainAt(mSong.SelectedTrackIndex());
    TPtr<TTrackFilterDeviceChain> loaded = New<TTrackFilterDeviceChain>();
    // A chain begins with its fixed mixer, so the loaded one gets one too. Both branches below
    // skip it and keep the mixer of the receiving track.
    loaded->AppendDevice(New<TTrackMixerDevice>().Get());
    loaded->AppendDevice(New<TReverbTestDevice>().Get());
    if (mReplace) {
      chain.ReplaceAllDevicesWith(loaded.Get());
    } else {
      chain.AppendDevicesFrom(loaded.Get());
    }
    return true;
  }
  bool SaveTrackDeviceChain(const TDirectory& folder, const TString& fileName) override {
    mCalls.push_back("save " + Utf8(folder.Path() + fileName) + " track " +
                     std::to_string(mSong.SelectedTrackIndex()));
    return true;
  }

  TChainTestSong& mSong;
  bool mReplace = false;
  bool mThrows = false;
  TStrings mCalls;
};

TEST_F(TrackFilterDeviceChain, APresetReplacesTheDevicesWhateverTheImportPreferenceSays) {
  TTestChainFileHandler files(mSong);
  TTrackFilterDeviceChain& chain = mSong.ChainAt(2);
  Add<TDelayTestDevice>(2);
  // Selects a track other than the chain's own, to show that the selection is changed for the load
  // and put back afterwards.
  mSong.mSelectedTrack = 0;
  EXPECT_TRUE(chain.LoadPresetFile(Text("/presets/Wide.xvmt")));
  // The handler saw track 2 and "replacing" although the song had track 0 selected and the
  // preference was off. Both are back to their old values in the checks below.
  EXPECT_EQ((TStrings{"load 1 /presets/Wide.xvmt track 2 replacing"}), files.mCalls);
  EXPECT_EQ((TStrings{"Mixer", "Reverb"}), DeviceNames(chain));
  EXPECT_FALSE(files.ReplacesExistingDevices());
  EXPECT_EQ(0, mSong.SelectedTrackIndex());

  // Restored also when the load throws.
  files.mThrows = true;
  files.mReplace = false;
  // Neither the chain's track 2 nor the 0 used before, so a leftover from either load would be
  // noticed.
  mSong.mSelectedTrack = 1;
  EXPECT_THROW(chain.LoadPresetFile(Text("/presets/Broken.xvmt")), std::runtime_error);
  EXPECT_FALSE(files.ReplacesExistingDevices());
  EXPECT_EQ(1, mSong.SelectedTrackIndex());

  EXPECT_TRUE(chain.SavePresetFile(Text("/presets/Mine.xvmt")));
  // Only the last record is compared, because the failed load has left one as well. mThrows is
  // still set but affects loading only.
  EXPECT_EQ("save /presets/Mine.xvmt track 2", files.mCalls.back());
  EXPECT_EQ(1, mSong.SelectedTrackIndex());

  // Outside a song nothing is asked.
  files.mCalls.clear();
  TPtr<TChainTestTrack> loose(new TChainTestTrack(new TTrackMixerDevice()));
  // False without a call to the handler: there is no track that could be selected for it.
  EXPECT_FALSE(loose->mpChain->LoadPresetFile(Text("/presets/Wide.xvmt")));
  EXPECT_FALSE(loose->mpChain->SavePresetFile(Text("/presets/Wide.xvmt")));
  EXPECT_TRUE(files.mCalls.empty());
}

TEST_F(TrackFilterDeviceChain, UntilTheFileHandlerComesPresetFilesLoadAndSaveNothing) {
  TDeviceChainFileStandIn& standIn = TDeviceChainFileStandIn::Instance();
  standIn.Forget();
  // Holds only while no handler is installed, which depends on the destructor of
  // TTestChainFileHandler. The test stops here otherwise, since the rest would be asking the wrong
  // object.
  ASSERT_EQ(&standIn, &TDeviceChainFileHandler::Current());
  TTrackFilterDeviceChain& chain = mSong.ChainAt(1);
  EXPECT_FALSE(chain.LoadPresetFile(Text("/presets/Wide.xvmt")));
  EXPECT_FALSE(chain.SavePresetFile(Text("/presets/Mine.xvmt")));
  std::vector<std::string> calls;
  for (const TString& call : standIn.Calls()) {
    calls.push_back(Utf8(call));
  }
  EXPECT_EQ((TStrings{"load 1 /presets/Wide.xvmt", "save /presets/Mine.xvmt"}), calls);
  EXPECT_FALSE(standIn.ReplacesExistingDevices());
  EXPECT_EQ((TStrings{"Mixer"}), DeviceNames(chain));
  standIn.Forget();
}

// A device with a controller mapping on its level, channel 0.
TPtr<TDelayTestDevice> MappedDelay(int controller) {
  TPtr<TDelayTestDevice> device = New<TDelayTestDevice>();
  device->mpLevel->AddDefaultMidiMapping(TMidiMapping::kControllers, 0, controller);
  // The counterpart: controller 7 again, but on channel 1. It must survive in each case, which
  // shows that channel and number are compared together.
  device->mpPan->AddDefaultMidiMapping(TMidiMapping::kControllers, 1, 7);
  return device;
}

struct TMappingCase {
  const char* mName;
  int mController;
  bool mKept;
};

TEST_F(TrackFilterDeviceChain, ADeviceLosesMappingsOfControllersTheSongMapsAlready) {
  mSong.MapController(0, 7);
  const std::vector<TMappingCase> cases = {{"mapped by the song", 7, false},
                                           {"free controller", 8, true}};
  for (const TMappingCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // Inserted.
    TPtr<TDelayTestDevice> inserted = MappedDelay(test.mController);
    // The song's mappings win. The clash is removed from the inserted device itself, which is why
    // the pointer held here can be checked afterwards.
    mSong.ChainAt(1).AppendDevice(inserted.Get());
    EXPECT_EQ(test.mKept, inserted->mpLevel->FirstMidiMapping() != nullptr);
    // Another channel is another controller.
    EXPECT_NE(nullptr, inserted->mpPan->FirstMidiMapping());

    // Pasted as a new device, and as the settings of a device.
    mSong.ChainAt(0).CopyDevice(MappedDelay(test.mController).Get());
    mSong.ChainAt(2).PasteNewDevice(1);
    auto* pPasted = dynamic_cast<TDelayTestDevice*>(mSong.ChainAt(2).Device(1));
    ASSERT_NE(nullptr, pPasted);
    EXPECT_EQ(test.mKept, pPasted->mpLevel->FirstMidiMapping() != nullptr);
    TDelayTestDevice* pTarget = Add<TDelayTestDevice>(3);
    // The target starts without mappings, so in the "free controller" case the mapping must have
    // come with the settings, and in the other case it must have been dropped on the way.
    mSong.ChainAt(3).PasteDeviceSettings(pTarget);
    EXPECT_EQ(test.mKept, pTarget->mpLevel->FirstMidiMapping() != nullptr);
    EXPECT_NE(nullptr, pTarget->mpPan->FirstMidiMapping());
    for (int track = 1; track <= 3; ++track) {
      // Back to the mixers alone, so that the second case finds the same tracks as the first.
      // Track 0 only served as the place to copy from and was not filled.
      mSong.ChainAt(track).RemoveAllDevices();
    }
  }
}

TEST_F(TrackFilterDeviceChain, CombiningIntoAKovvelIsOneStep) {
  TTrackFilterDeviceChain& chain = mSong.ChainAt(1);
  Add<TDelayTestDevice>(1);
  Add<TReverbTestDevice>(1);
  Gesture([&] { chain.CombineIntoKovvel(); });
  EXPECT_EQ((TStrings{"Mixer", "Kovvel"}), DeviceNames(chain));
  auto* pKovvel = dynamic_cast<TKovvelTestDevice*>(chain.Device(1));
  ASSERT_NE(nullptr, pKovvel);
  // The effects were taken in by the new device in their old order, and the mixer stayed outside.
  EXPECT_EQ((TStrings{"Delay", "Reverb"}), pKovvel->mTakenIn);
  EXPECT_EQ(1, chain.SelectedDeviceIndex());
  EXPECT_EQ("Combine devicechain into Kovvel", LastStepName());

  // A single undo is enough to take the new device out and return both effects.
  mSong.Undo();
  EXPECT_EQ((TStrings{"Mixer", "Delay", "Reverb"}), DeviceNames(chain));
}

TEST_F(TrackFilterDeviceChain, EveryMixerKindReadsBackUnderItsOwnClass) {
  const std::vector<std::pair<TPtr<TTrackMixerDevice>, const char*>> cases = {
      {New<TTrackMixerDevice>(), "TTrackMixerDevice"},
      {New<TSendTrackMixerDevice>(), "TSendTrackMixerDevice"},
      {New<TGroupTrackMixerDevice>(), "TGroupTrackMixerDevice"},
      {New<TMasterTrackMixerDevice>(), "TMasterTrackMixerDevice"}};
  for (const auto& [mixer, className] : cases) {
    SCOPED_TRACE(className);
    TPtr<TTrackFilterDeviceChain> chain = New<TTrackFilterDeviceChain>();
    chain->AppendDevice(mixer.Get());
    // Away from the default of 0.5, so a mixer that was merely created anew on loading would not
    // pass.
    mixer->mpPanning->SetValue(0.25f);
    TMemoryStream bytes;
    chain->SaveToMemory(bytes);
    TPtr<TTrackFilterDeviceChain> loaded = New<TTrackFilterDeviceChain>();
    loaded->LoadFromMemory(bytes);
    // Stops the case here when nothing was read, since the lines below use slot 0 without a check.
    ASSERT_EQ(1, loaded->DeviceCount());
    // The class is what matters: the plain and the send mixer share one root element name, so that
    // name could not tell them apart after loading.
    EXPECT_EQ(className, Utf8(TFilterDevice::ClassNameOf(loaded->Device(0))));
    EXPECT_FLOAT_EQ(0.25f, dynamic_cast<TTrackMixerDevice*>(loaded->Device(0))->mpPanning->Value());
  }
}

}  // namespace

}  // namespace velmora
