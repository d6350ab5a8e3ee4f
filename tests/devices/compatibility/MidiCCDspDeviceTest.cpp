/*
 * Checks which MIDI controller messages a device with numbered value slots sends, when it sends
 * them and through which track. The fixture builds a small engine whose MIDI output and plug-in
 * record what reaches them. A test changes the model under the GUI role, lets the queues settle,
 * fires ticks or resends under the Audio role and compares the record. Reading the messages also
 * empties the record, track numbers included, so an expectation covers the steps since the last
 * read and track numbers must be read first. The last two tests cover a device without an engine
 * and the cost of sending on the audio thread.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/RecordingMidiOut.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "devices/compatibility/MidiCCDspDevice.h"
#include "devices/registry/meta/InstrumentControlRig.h"
#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "player/engine/devices/AudioPluginDspDevice.h"
#include "support/RealtimeExpectations.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using MidiTest::SetAdditionalOutputs;
using MidiTest::TRecordingMidiOut;

// The track players as the engine has them, writing down which track a
// controller went through before they pass it on.
template <typename TBase>
class TTrackNotingPlayer : public TBase {
 public:
  // Keeps a reference to the caller's vector, which must outlive the player. The track's index is
  // read once here, so the track needs its final index before its player is made.
  TTrackNotingPlayer(TPlayerSong* song, TPlayerTrack* track, std::vector<int32_t>& tracks)
      : TBase(song, track), mTracks(tracks), mIndex(track->Index()) {}
  // Notes the track only while reserved room is left, because a growing vector would allocate and
  // spoil the realtime counts. Once the vector is full the note is dropped, but the controller
  // still goes on to the base player.
  void Controller(int32_t instrument, int32_t number, int32_t value) override {
    if (mTracks.size() < mTracks.capacity()) {
      mTracks.push_back(mIndex);
    }
    TBase::Controller(instrument, number, value);
  }

 private:
  std::vector<int32_t>& mTracks;
  int32_t mIndex;
};

// Frames per block: both the block size given to the plug-in and the length of the buffers passed
// to ProcessBlock, so the two cannot drift apart.
constexpr int32_t kBlock = 256;

// An engine at 48 kHz with a sequencer track (0), the master (1) and a send
// track (2), each with the engine's MIDI and plug-in players; instruments 0
// and 1 play the MIDI output "Synth" on channel 3 (instrument 1 on 5), and
// instrument 0 also a fake plug-in. The device sits on track 0, linked to
// instrument 0. Runs in the Audio role.
class MidiCCSending : public EngineTest::TEngineFixture {
 protected:
  void SetUp() override {
    TEngineFixture::SetUp();
    mpEngine->SetSequencerProbe(nullptr);
    mpEngine->ApplySampleRate(48000);
    // The MIDI device mode outlives the fixture, so the old one is kept here and put back in
    // TearDown.
    mPreviousMode = MidiDeviceMode();
    SetMidiDeviceMode(kMidiDeviceModeAdditionalDevices);
    InitializeMidiIO();
    SetAdditionalOutputs({mpSynth});
    TMidiIO::Instance()->Initialize(nullptr);
    TMidiIO::Instance()->Start();
    mTracks.reserve(4096);

    // MIDI is started before the Audio role is taken, and TearDown mirrors this by dropping the
    // role before it shuts MIDI down. The role sits behind a pointer because Settle has to release
    // it and take it again.
    mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
    TPlayerSong& song = Song();
    const int32_t kinds[] = {TSequencerTrack::kSequencer, TSequencerTrack::kMaster,
                             TSequencerTrack::kSend};
    for (int32_t index = 0; index < 3; ++index) {
      TPtr<TPlayerTrack> pTrack(new TPlayerTrack(&song, nullptr, index, kinds[index]));
      pTrack->SetDeviceChain(new TPlayerDspDeviceChain(&song, index));
      song.InsertTrack(pTrack.Get(), index);
    }
    for (int32_t i = 0; i < 2; ++i) {
      mDocuments.push_back(new TVelmoraInstrument());
      mInstruments.push_back(new TPlayerInstrument(&song, mDocuments.back().Get(), i));
      song.InsertInstrument(mInstruments.back().Get(), i);
    }
    for (int32_t index = 0; index < 3; ++index) {
      TPlayerTrack* pTrack = song.Track(index);
      // Both players of a track write to the same vector, so one value that reaches the MIDI
      // output and the plug-in leaves its track's index twice.
      pTrack->SetMidiDevicePlayer(
          new TTrackNotingPlayer<TPlayerTrackMidiDevicePlayer>(&song, pTrack, mTracks));
      pTrack->SetPluginDevicePlayer(
          new TTrackNotingPlayer<TPlayerTrackPluginDevicePlayer>(&song, pTrack, mTracks));
    }
    FromGui([&] {
      for (int32_t i = 0; i < 2; ++i) {
        mDocuments[size_t(i)]->MidiGenerator().Channel() = char(i == 0 ? 3 : 5);
        mDocuments[size_t(i)]->MidiGenerator().SetDeviceName(TString(u"Synth"));
      }
    });
    song.RebuildMidiInstrumentLists();

    mHost.mSetups["synth"] = InstrumentControlTest::SynthSetup(0);
    mpPluginModel = new TAudioPluginDevice(kPluginArchitectureVst, TString(u"synth"),
                                           TString(u"Synth"), TString(u"S"), true);
    // A plain pointer to the plug-in the host made last, so it has to be read after the model
    // above has been created.
    mpPlugin = mHost.mpLast.Get();
    // Room for the realtime test, where a recording vector that had to grow would count as an
    // allocation of the code under test.
    mpPlugin->mPendingMidi.reserve(4096);
    mpPlugin->mSentMidi.reserve(4096);
    mpPlugin->mCalls.reserve(256);
    mpPluginDsp = new TAudioPluginInstrumentDspDevice(mpPluginModel.Get());
    mpPluginDsp->SetBlockSize(kBlock);
    mInstruments[0]->PluginGenerator().SetInstrumentDevice(mpPluginDsp.Get());

    mpModel->mLinkedInstrument = 0;
    mpDsp = new TMidiCCDspDevice(mpModel.Get());
    TrackChain(0).InsertDevice(mpDsp.Get(), 0);
    // Lets whatever the insertion posted run, then throws its output away, so that a test starts
    // with an empty record.
    Settle();
    Take();
  }
  void TearDown() override {
    // The device leaves its chain and the plug-in leaves its instrument before either is released,
    // so neither owner is left holding a device that is being taken down. All this still happens
    // under the Audio role.
    MoveInto(nullptr);
    mpDsp.Reset();
    mInstruments[0]->PluginGenerator().SetInstrumentDevice(nullptr);
    mpPluginDsp.Reset();
    mInstruments.clear();
    mpAudioRole.reset();
    ShutdownMidiIO();
    VelmoraTest::ProcessCommands();
    SetMidiDeviceMode(mPreviousMode);
    TEngineFixture::TearDown();
    // The engine's rate set the process-wide ramp factor; later suites
    // expect the default.
    SetDspSampleRateFactor(44100);
  }

  TPlayerSong& Song() { return mpEngine->PlayerSong(); }
  TPlayerDspDeviceChain& TrackChain(int32_t track) { return Song().Track(track)->DeviceChain(); }
  // Runs what the GUI role posted and then the Audio role's queue.
  void Settle() {
    // The role is given up while both queues run and taken again afterwards, so callers continue
    // in the Audio role they had before.
    mpAudioRole.reset();
    VelmoraTest::ProcessCommands();
    DrainAudioRole();
    mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  }
  template <typename TChange>
  void FromGui(TChange change) {
    {
      // The GUI role lasts for the change alone. It has to end before Settle runs, hence the inner
      // block.
      TScopedThreadRole gui(kThreadRoleGui);
      change();
    }
    Settle();
  }
  void SetSlot(int slot, int number, float value) {
    // Number and value change in one GUI step, so the queues settle once for the pair. A number of
    // -1 disables the slot.
    FromGui([&] {
      mpModel->ControllerNumber(slot) = number;
      mpModel->ControllerValue(slot).SetValue(value);
    });
  }
  void SetValue(int slot, float value) {
    FromGui([&] { mpModel->ControllerValue(slot).SetValue(value); });
  }
  // Out of its chain and to the end of another (null: none).
  void MoveInto(TPlayerDspDeviceChain* chain) {
    // A device in no chain has nothing to leave, so calling this twice with null does no harm.
    if (TPlayerDspDeviceChain* pChain = mpDsp->Chain()) {
      pChain->RemoveDevice(pChain->IndexOfDevice(mpDsp.Get()));
    }
    if (chain) {
      // The device count is the index just behind the last device, which makes this an append.
      chain->InsertDevice(mpDsp.Get(), chain->DeviceCount());
    }
  }
  // What reached the MIDI output and the plug-in, in that order; both are
  // empty afterwards.
  std::vector<std::string> Take() {
    std::vector<std::string> texts;
    // The messages are grouped by receiver, not by the time they were sent: expected lists name
    // the output's messages first, then the plug-in's.
    for (const std::string& text : mpSynth->Texts(false)) {
      texts.push_back("midi " + text);
    }
    for (const VelmoraTest::TFakeMidiEvent& event : mpPlugin->mPendingMidi) {
      char text[40];
      std::snprintf(text, sizeof text, "plugin %02x %02x %02x", event.mStatus, event.mData1,
                    event.mData2);
      texts.push_back(text);
    }
    mpSynth->mSent.clear();
    mpPlugin->mPendingMidi.clear();
    // Clearing keeps the reserved capacity, which the noting players rely on to go on recording.
    mTracks.clear();
    return texts;
  }
  // The tracks the controllers went through since the last Take.
  std::vector<int32_t> TracksTaken() const { return mTracks; }

  using TStrings = std::vector<std::string>;

  int32_t mPreviousMode = 0;
  TPtr<TRecordingMidiOut> mpSynth{new TRecordingMidiOut(u"Synth")};
  std::unique_ptr<TScopedThreadRole> mpAudioRole;
  // Filled by the noting players through their references and reserved once in SetUp. Its capacity
  // is also the limit on the notes they take.
  std::vector<int32_t> mTracks;
  std::vector<TPtr<TVelmoraInstrument>> mDocuments;
  std::vector<TPtr<TPlayerInstrument>> mInstruments;
  VelmoraTest::TFakePluginHost mHost;
  TPtr<TAudioPluginDevice> mpPluginModel;
  VelmoraTest::TFakeAudioPlugin* mpPlugin = nullptr;
  TPtr<TAudioPluginInstrumentDspDevice> mpPluginDsp;
  TPtr<TMidiCCDevice> mpModel{new TMidiCCDevice()};
  TPtr<TMidiCCDspDevice> mpDsp;
};

TEST_F(MidiCCSending, AValueMovedToAnotherWholeNumberGoesToTheOutputAndThePlugin) {
  // Slot 2 as number 1 at 0 is its factory row: the first tick sends
  // nothing.
  SetSlot(2, 1, 0.0f);
  Song().BroadcastTickStart();
  EXPECT_EQ(Take(), TStrings());
  SetValue(2, 64.0f);
  // Two entries for one value, one from the MIDI player and one from the plug-in player of track
  // 0. This must come before Take, which clears them.
  EXPECT_EQ(TracksTaken(), (std::vector<int32_t>{0, 0}));
  // The status byte is b0 plus the channel, so the output on channel 3 gets b3, while the plug-in
  // gets b0. Controller 1 follows as 01 and the value 64 as hex 40.
  EXPECT_EQ(Take(), (TStrings{"midi b3 01 40", "plugin b0 01 40"}));
  // The fraction is cut off, not rounded: 64.9 still counts as 64, which was already sent, while
  // 65.2 becomes 65 and goes out as hex 41.
  SetValue(2, 64.9f);
  EXPECT_EQ(Take(), TStrings());
  SetValue(2, 65.2f);
  EXPECT_EQ(Take(), (TStrings{"midi b3 01 41", "plugin b0 01 41"}));

  // After a start or a relocation the same whole number goes out again.
  const struct {
    const char* mName;
    std::function<void(TPlayerSong&)> mEvent;
  } events[] = {{"relocated", [](TPlayerSong& song) { song.BroadcastRelocate(0.0); }},
                {"started", [](TPlayerSong& song) { song.BroadcastStartPlaying(0.0); }}};
  for (const auto& event : events) {
    SCOPED_TRACE(event.mName);
    // 65.6 is still the 65 sent last, so nothing leaves. After the event 65.3, also a 65, is sent,
    // which shows that the event cleared the memory of the last number.
    SetValue(2, 65.6f);
    EXPECT_EQ(Take(), TStrings());
    event.mEvent(Song());
    SetValue(2, 65.3f);
    EXPECT_EQ(Take(), (TStrings{"midi b3 01 41", "plugin b0 01 41"}));
  }

  // A disabled slot sends nothing and forgets what it sent.
  SetSlot(2, -1, 30.0f);
  EXPECT_EQ(Take(), TStrings());
  // Numbers and values (a document may hold any) go out in seven bits.
  SetSlot(2, 129, 65.0f);
  // 129 keeps its low seven bits and becomes controller 1. The value 65 was also the last one sent
  // before the slot was disabled, so its going out shows that it was forgotten.
  EXPECT_EQ(Take(), (TStrings{"midi b3 01 41", "plugin b0 01 41"}));
  // 200 less 128 is 72, hex 48.
  SetValue(2, 200.0f);
  EXPECT_EQ(Take(), (TStrings{"midi b3 01 48", "plugin b0 01 48"}));
}

// In the table slot 0 has the factory row of controller 7 at 100, and slot 8 that of controller 9
// at 0. The value is compared with its fraction: 100.5 differs from 100 and is sent, although the
// message then carries 100, hex 64. A disabled slot stays silent even when automated.
TEST_F(MidiCCSending, TheFirstTickSendsWhatDiffersFromTheFactoryRowOrIsAutomated) {
  const struct {
    const char* mName;
    int mSlot;
    int mNumber;
    float mValue;
    bool mAutomated;
    bool mEnvelope;
    TStrings mSent;
  } cases[] = {
      {"volume at its default", 0, 7, 100.0f, false, false, {}},
      {"volume at 99", 0, 7, 99.0f, false, false, {"midi b3 07 63", "plugin b0 07 63"}},
      {"volume automated", 0, 7, 100.0f, true, false, {"midi b3 07 64", "plugin b0 07 64"}},
      {"volume with an envelope", 0, 7, 100.0f, false, true, {"midi b3 07 64", "plugin b0 07 64"}},
      {"volume at 100.5", 0, 7, 100.5f, false, false, {"midi b3 07 64", "plugin b0 07 64"}},
      {"another number", 0, 8, 100.0f, false, false, {"midi b3 08 64", "plugin b0 08 64"}},
      {"disabled", 0, -1, 99.0f, true, false, {}},
      {"an unnamed row", 8, 9, 0.0f, false, false, {}},
      {"an unnamed row at 1", 8, 9, 1.0f, false, false, {"midi b3 09 01", "plugin b0 09 01"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.mName);
    // A first tick happens once per device, so each case needs a new one. The old device is
    // unhooked and released before its model is replaced.
    MoveInto(nullptr);
    mpDsp.Reset();
    const TPtr<TMidiCCDevice> pModel(new TMidiCCDevice());
    mpModel = pModel;
    FromGui([&] {
      mpModel->mLinkedInstrument = 0;
      mpModel->ControllerNumber(test.mSlot) = test.mNumber;
      mpModel->ControllerValue(test.mSlot).SetValue(test.mValue);
      mpModel->ControllerValue(test.mSlot).SetIsAutomated(test.mAutomated);
      mpModel->ControllerValue(test.mSlot).SetHasAutomationEnvelope(test.mEnvelope);
    });
    mpDsp = new TMidiCCDspDevice(mpModel.Get());
    TrackChain(0).InsertDevice(mpDsp.Get(), 0);
    Settle();
    // The values were set before this device existed, so they did not reach it as changes and have
    // to wait for the tick.
    EXPECT_EQ(Take(), TStrings());
    Song().BroadcastTickStart();
    EXPECT_EQ(Take(), test.mSent);
    // Once.
    Song().BroadcastTickStart();
    EXPECT_EQ(Take(), TStrings());
  }
}

TEST_F(MidiCCSending, DeviceListAndLinkChangesResendAtTheNextTick) {
  // Uses up the first tick, so that the ticks below show resends alone.
  Song().BroadcastTickStart();
  // Controller 74 is hex 4a and 20 is hex 14. The other slots stay at their factory rows, so a
  // resend contains this slot only.
  SetSlot(3, 74, 20.0f);
  const TStrings all = {"midi b3 4a 14", "plugin b0 4a 14"};
  EXPECT_EQ(Take(), all);
  const TPtr<TRecordingMidiOut> pOther(new TRecordingMidiOut(u"Other"));
  const struct {
    const char* mName;
    std::function<void()> mChange;
    TStrings mAtOnce;
    TStrings mAtTheTick;
  } cases[] = {
      {"a device list change",
       [&] { FromGui([&] {
               SetAdditionalOutputs({mpSynth, pOther});
             }); },
       {},
       all},
      {"a new link",
       [&] { FromGui([&] { mpModel->mLinkedInstrument = 1; }); },
       {},
       // Instrument 1 plays no plug-in.
       {"midi b5 4a 14"}},
      {"back", [&] { FromGui([&] { mpModel->mLinkedInstrument = 0; }); }, {}, all},
      {"MIDI on again", [&] { mpDsp->MidiReenabled(); }, all, {}},
      {"switched on", [&] { mpDsp->ActiveChanged(); }, all, {}},
  };
  // The cases build on each other and must stay in order: "back" undoes the link made by "a new
  // link". Each one checks both moments, as a resend made at once must not be repeated by the
  // tick.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.mName);
    test.mChange();
    EXPECT_EQ(Take(), test.mAtOnce);
    Song().BroadcastTickStart();
    EXPECT_EQ(Take(), test.mAtTheTick);
  }
}

TEST_F(MidiCCSending, SendsThroughItsTrackElseTheMaster) {
  Song().BroadcastTickStart();
  SetSlot(1, 10, 1.0f);
  EXPECT_EQ(TracksTaken(), (std::vector<int32_t>{0, 0}));
  const struct {
    const char* mName;
    std::function<TPlayerDspDeviceChain&()> mChain;
  } places[] = {
      {"a send track", [&]() -> TPlayerDspDeviceChain& { return TrackChain(2); }},
      {"an instrument's chain",
       [&]() -> TPlayerDspDeviceChain& {
         // The chain is added to the document first. FromGui has settled the queues by the time
         // the player's chain is looked up.
         FromGui([&] { mDocuments[0]->SampleGenerator().InsertDeviceChain(0); });
         return *mInstruments[0]->SampleGenerator().DeviceChain(0);
       }},
  };
  // Each place gets a new whole number, since a repeated one might not be sent and would leave no
  // track to check.
  float value = 2.0f;
  for (const auto& place : places) {
    SCOPED_TRACE(place.mName);
    MoveInto(&place.mChain());
    // Drops anything the move itself caused, so the tracks below belong to the new value.
    Take();
    SetValue(1, value);
    value += 1.0f;
    EXPECT_EQ(TracksTaken(), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(Take().size(), 2u);
  }
}

TEST_F(MidiCCSending, SendsNothingSwitchedOffUnlinkedOrToAnUnlistedOutput) {
  SetSlot(4, 11, 1.0f);
  Song().BroadcastTickStart();
  Take();
  // While the device is off, a changed value, a tick and a resend are tried in turn. Switching it
  // on then sends the value 2, set in the meantime, without waiting for a tick.
  FromGui([&] { mpModel->SetIsActive(false); });
  SetValue(4, 2.0f);
  Song().BroadcastTickStart();
  mpDsp->MidiReenabled();
  EXPECT_EQ(Take(), TStrings());
  FromGui([&] { mpModel->SetIsActive(true); });
  EXPECT_EQ(Take(), (TStrings{"midi b3 0b 02", "plugin b0 0b 02"}));

  // -1 links to no instrument, and 2 is one past the two instruments that exist.
  for (const int linked : {-1, 2}) {
    SCOPED_TRACE(linked);
    FromGui([&] { mpModel->mLinkedInstrument = linked; });
    // Gives 9 and then 12, so the value really changes in both rounds and silence cannot come from
    // a repeated number.
    SetValue(4, float(linked + 10));
    Song().BroadcastTickStart();
    mpDsp->MidiReenabled();
    EXPECT_EQ(Take(), TStrings());
  }

  // An instrument whose MIDI device the layer does not list gets only the
  // plug-in's.
  FromGui([&] {
    mpModel->mLinkedInstrument = 0;
    mDocuments[0]->MidiGenerator().SetDeviceName(TString(u"Elsewhere"));
  });
  // Discards what the new link and name may have sent, so only the value 50, hex 32, is compared.
  Take();
  SetValue(4, 50.0f);
  EXPECT_EQ(Take(), (TStrings{"plugin b0 0b 32"}));
}

// Made where no engine runs (a chain being built, the registry's checks):
// no player song, so ticks, resends and changes send nothing.
TEST(MidiCCWithoutEngine, TicksResendsAndChangesDoNothing) {
  TDeviceModelScope model;
  const TPtr<TMidiCCDevice> pModel(new TMidiCCDevice());
  pModel->ControllerNumber(0) = 5;
  const TPtr<TMidiCCDspDevice> pDsp(new TMidiCCDspDevice(pModel.Get()));
  EXPECT_EQ(pDsp->TargetInstrument(), nullptr);
  TScopedThreadRole audio(kThreadRoleAudio);
  pDsp->TickStarted();
  pDsp->MidiReenabled();
  pDsp->ActiveChanged();
  // Parameter 1 is the value of slot 0. The model has to hold the 3 by the end of the block,
  // although there is nowhere to send it.
  pDsp->SetParameterValue(1, 3.0f);
  float left[kBlock] = {};
  float right[kBlock] = {};
  pDsp->ProcessBlock(left, right, kBlock);
  EXPECT_FLOAT_EQ(pModel->ControllerValue(0).Value(), 3.0f);
}

// Values moved through the device at their frame, ticks, relocations and
// resends of every slot: no allocation, lock or system call on the audio
// thread.
TEST_F(MidiCCSending, SendingStaysRealtime) {
  FromGui([&] {
    // Gives every slot a valid number, so that none is skipped as disabled and a resend has its
    // full length.
    for (int slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
      mpModel->ControllerNumber(slot) = 20 + slot;
    }
  });
  float left[kBlock] = {};
  float right[kBlock] = {};
  const TRealtimeCounts counts = CountWarmAudioRounds(mpAudioRole, [&] {
    for (int32_t block = 0; block < 64; ++block) {
      // Walks through the slots, one per block. The block number serves as the value, so a slot
      // gets a different whole number each time its turn comes.
      mpDsp->SetParameterValue(block % TMidiCCDevice::kSlotCount + 1, float(block));
      mpDsp->ProcessBlock(left, right, kBlock);
      Song().BroadcastTickStart();
      mpPluginDsp->ProcessBlock(left, right, kBlock);
    }
    Song().BroadcastRelocate(0.0);
    mpDsp->MidiReenabled();
    mpPluginDsp->ProcessBlock(left, right, kBlock);
  });
  ExpectNothingCounted(counts);
  // Guards against passing because nothing was sent: the 64 value moves of one pass alone could
  // not reach this number.
  EXPECT_GT(mpSynth->mSent.size(), 150u);
}

}  // namespace

}  // namespace velmora
