/*
 * Plays a fake plug-in instrument through the tracks' plug-in players and checks which MIDI events
 * reach it and on which tracks its output buses sound. The fixture binds one device to instrument
 * 0 and leaves instrument 1 without a plug-in, for the alias tests. Tests edit the model's
 * generators and routings, drain the Audio role where the player side has to be told, and then
 * send notes or render blocks in that role. The plug-in's output is constant, so a track's level
 * tells how many buses were mixed into it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/threads/ThreadManager.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/engine/devices/AudioPluginDspDevice.h"
#include "player/instrument/PlayerSongListTestSupport.h"
#include "support/RealtimeExpectations.h"

namespace velmora {

namespace {

using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakeMidiEvent;
using VelmoraTest::TFakePluginHost;
using VelmoraTest::TFakePluginSetup;

// Blocks are short against a line, so delayed events land in later blocks; the tests split a frame
// into frame / 512 blocks and frame % 512 as the offset.
constexpr int32_t kPlayerBlock = 512;
// The fake instrument writes 1.0 into every output; the device scales it.
constexpr float kFull = 32767.0f;

// Two instruments of the model, 0 and 1, as the player song's; instrument
// 0 plays a fake plug-in instrument of two stereo buses, bound to its
// generator, with a second routing on its generator. Tracks 0 .. 2 are
// sequencer tracks.
class PluginDevicePlayerTest : public PlayerSongListTest {
 protected:
  void SetUp() override {
    PlayerSongListTest::SetUp();
    // Inserted first and then pushed to index 1 by the next insertion, which is what Document()
    // relies on when it maps 0 to mpInstrument.
    mpOther = InsertModelInstrument();
    mpInstrument = InsertModelInstrument();
    TFakePluginSetup setup;
    setup.mName = "Synth";
    setup.mIsSynth = true;
    setup.mInputs = 0;
    setup.mOutputs = 2;
    // The setup has to be known to the host before the device below is made under the same
    // identifier, as mpLast is read right after as the plug-in that was created.
    mHost.mSetups["synth"] = setup;
    mpModel = new TAudioPluginDevice(kPluginArchitectureVst, TString(u"synth"), TString(u"Synth"),
                                     TString(u"S"), true);
    mpPlugin = mHost.mpLast.Get();
    // Room is reserved up front so that the fake's own recording doesn't allocate while the
    // realtime test is counting.
    mpPlugin->mPendingMidi.reserve(256);
    mpPlugin->mSentMidi.reserve(256);
    mpPlugin->mCalls.reserve(64);
    mpDevice = new TAudioPluginInstrumentDspDevice(mpModel.Get());
    mpDevice->SetBlockSize(kPlayerBlock);
    // The second bus is switched on here to match the second routing appended below.
    mpDevice->SetOutputEnabled(1, true);
    // Becomes routing 1. The drain lets the player's generator follow the list before the device
    // is bound to it.
    Document(0).OutputRoutings().Append(new TInstrumentPluginRouting());
    DrainAudioRole();
    TScopedThreadRole role(kThreadRoleAudio);
    Generator(0).SetInstrumentDevice(mpDevice.Get());
  }
  // The generator lets go of the device before the fixture drops its reference, and both happen
  // before the base class destroys the engine.
  void TearDown() override {
    {
      TScopedThreadRole role(kThreadRoleAudio);
      Generator(0).SetInstrumentDevice(nullptr);
    }
    mpDevice.Reset();
    PlayerSongListTest::TearDown();
  }
  TInstrumentPluginGenerator& Document(int32_t instrument) {
    return (instrument == 0 ? mpInstrument : mpOther)->PluginGenerator();
  }
  TPlayerInstrumentPluginGenerator& Generator(int32_t instrument) {
    return Song().Instrument(instrument)->PluginGenerator();
  }
  // For sequencer tracks and the master; a send has no player, and its null would be dereferenced
  // here.
  TPlayerTrackPluginDevicePlayer& Player(int32_t track) {
    return *Song().Track(track)->PluginDevicePlayer();
  }
  // One block of every track's plug-in player in track order, as the
  // mixer renders them; each track's last frame, left and right (send
  // tracks have no player and stay silent).
  struct TMix {
    std::vector<float> mLeft;
    std::vector<float> mRight;
  };
  TMix RenderTracks() {
    TScopedThreadRole role(kThreadRoleAudio);
    TMix mix;
    // All outputs are cleared before the first track renders, because a bus rendered in track 0
    // may be mixed only when track 2 has its turn.
    for (int32_t t = 0; t < Song().TrackCount(); ++t) {
      if (TPlayerTrackPluginDevicePlayer* pPlayer = Song().Track(t)->PluginDevicePlayer()) {
        pPlayer->ClearAllOutputs();
      }
    }
    for (int32_t t = 0; t < Song().TrackCount(); ++t) {
      // New silent buffers for each track, so an inactive track reports 0 and no level carries
      // over from the track before.
      std::vector<float> left(kPlayerBlock, 0.0f);
      std::vector<float> right(kPlayerBlock, 0.0f);
      TPlayerTrackPluginDevicePlayer* pPlayer = Song().Track(t)->PluginDevicePlayer();
      if (pPlayer && pPlayer->IsActive()) {
        pPlayer->Render(left.data(), right.data(), kPlayerBlock);
      }
      mix.mLeft.push_back(left[kPlayerBlock - 1]);
      mix.mRight.push_back(right[kPlayerBlock - 1]);
    }
    return mix;
  }
  // Sets all the fields a routing test depends on, so nothing of an earlier case remains. A track
  // of -1 means none. The generator's answers follow these edits without a drain, as the tests
  // that ask right after a call show.
  void Route(int32_t routing, bool enabled, bool autoAssign, int track,
             TAudioTypes::TChannelMixMode mode = TAudioTypes::kChannelLeftAndRight) {
    TInstrumentPluginRouting& document = *Document(0).OutputRoutingAt(routing);
    document.Enabled() = enabled;
    document.AutoAssign() = autoAssign;
    document.AssignedTrack() = track;
    document.MixMode().SetEnumValue(mode);
  }
  int32_t Master() { return Song().MasterTrack()->Index(); }

  // Declared before the model and the device, and so destroyed after them.
  TFakePluginHost mHost;
  TPtr<TVelmoraInstrument> mpInstrument;
  TPtr<TVelmoraInstrument> mpOther;
  TPtr<TAudioPluginDevice> mpModel;
  TFakeAudioPlugin* mpPlugin = nullptr;
  TPtr<TAudioPluginInstrumentDspDevice> mpDevice;
};

// The plug-in renders once per block, in the lowest track its enabled routings name, or in the
// master (-1) if they name none. Two buses on track 1 add up to 2 * 32767 = 65534 there. With no
// routing on, the plug-in still runs but is heard nowhere, while an auto-assigned routing without
// a track sounds in the master, whatever its assigned track says.
TEST_F(PluginDevicePlayerTest, RoutingsDecideWhereThePluginRendersAndWhereItsBusesMix) {
  struct TCase {
    const char* mName;
    // Enabled, auto-assigned and assigned track of routings 0 and 1.
    bool mEnabled[2];
    bool mAuto[2];
    int mTrack[2];
    int32_t mLowest;
    // Full scale per track (0 .. 2, then the master), both sides.
    std::vector<int> mLevels;
  };
  const TCase cases[] = {
      {"to tracks 0 and 2: renders in 0, 2 mixes",
       {true, true},
       {false, false},
       {0, 2},
       0,
       {1, 0, 1, 0}},
      {"both to track 1", {true, true}, {false, false}, {1, 1}, 1, {0, 2, 0, 0}},
      {"one off", {true, false}, {false, false}, {2, 0}, 2, {0, 0, 1, 0}},
      {"none on: the master", {false, false}, {false, false}, {0, 1}, -1, {0, 0, 0, 0}},
      {"auto without track: the master", {true, false}, {true, false}, {0, 1}, -1, {0, 0, 0, 1}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    for (int32_t r = 0; r < 2; ++r) {
      Route(r, test.mEnabled[r], test.mAuto[r], test.mTrack[r]);
    }
    EXPECT_EQ(test.mLowest, Generator(0).LowestOutputTrack());
    // The cases share one plug-in, so the difference counts, not the total.
    const int processedBefore = mpPlugin->mProcessedBlocks;
    const TMix mix = RenderTracks();
    // Rendered once, wherever its buses go.
    EXPECT_EQ(processedBefore + 1, mpPlugin->mProcessedBlocks);
    for (int32_t t = 0; t < 3; ++t) {
      EXPECT_FLOAT_EQ(float(test.mLevels[size_t(t)]) * kFull, mix.mLeft[size_t(t)]) << t;
      EXPECT_FLOAT_EQ(float(test.mLevels[size_t(t)]) * kFull, mix.mRight[size_t(t)]) << t;
    }
    EXPECT_FLOAT_EQ(float(test.mLevels[3]) * kFull, mix.mLeft[size_t(Master())]);
  }
}

TEST_F(PluginDevicePlayerTest, ADocumentsPluginBringsItsDeviceAndTakesItAlong) {
  EXPECT_EQ(nullptr, Generator(1).InstrumentDevice());
  EXPECT_FALSE(Song().Instrument(1)->HasPluginOutput());
  const TPtr<TAudioPluginDevice> pModel(new TAudioPluginDevice(
      kPluginArchitectureVst, TString(u"synth"), TString(u"Synth"), TString(u"S"), true));
  // The player's generator gets its device through a command, so it shows up after the drain;
  // releasing the plug-in takes the same way back to null.
  Document(1).AssignPlugin(pModel.Get());
  DrainAudioRole();
  TAudioPluginInstrumentDspDevice* pDevice = Generator(1).InstrumentDevice();
  ASSERT_NE(nullptr, pDevice);
  EXPECT_EQ(pModel->Plugin(), pDevice->Plugin());
  EXPECT_TRUE(Song().Instrument(1)->HasPluginOutput());
  Document(1).ReleasePlugin();
  DrainAudioRole();
  EXPECT_EQ(nullptr, Generator(1).InstrumentDevice());
}

// Prepare settles the plan, so each case starts with no request open and a request seen afterwards
// comes from its own change. The order of the cases matters: "on" is a change because "off" ran
// before it.
TEST_F(PluginDevicePlayerTest, SwitchingARoutingReplansTheMixer) {
  struct TCase {
    const char* mName;
    void (*mChange)(TInstrumentPluginRouting& routing);
  };
  const TCase cases[] = {
      {"off", [](TInstrumentPluginRouting& routing) { routing.Enabled() = false; }},
      {"on", [](TInstrumentPluginRouting& routing) { routing.Enabled() = true; }},
      {"assigned", [](TInstrumentPluginRouting& routing) { routing.AutoAssign() = false; }},
      {"track", [](TInstrumentPluginRouting& routing) { routing.AssignedTrack() = 1; }},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->Mixer().Prepare(kPlayerBlock);
    }
    ASSERT_FALSE(mpEngine->Mixer().IsReplanRequested());
    test.mChange(*Document(0).OutputRoutingAt(0));
    DrainAudioRole();
    EXPECT_TRUE(mpEngine->Mixer().IsReplanRequested());
  }
}

TEST_F(PluginDevicePlayerTest, MixModesTakeTheirSides) {
  struct TCase {
    TAudioTypes::TChannelMixMode mMode;
    float mLeft;
    float mRight;
  };
  const TCase cases[] = {{TAudioTypes::kChannelLeft, kFull, 0.0f},
                         {TAudioTypes::kChannelRight, 0.0f, kFull},
                         {TAudioTypes::kChannelLeftAndRight, kFull, kFull}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(TAudioTypes::kChannelMixModeNames[test.mMode]);
    Route(0, true, false, 1, test.mMode);
    // The second bus is off, so what track 1 holds comes from the first bus alone: kChannelLeft
    // gives 32767 on the left and 0 on the right.
    Route(1, false, false, -1);
    const TMix mix = RenderTracks();
    EXPECT_FLOAT_EQ(test.mLeft, mix.mLeft[1]);
    EXPECT_FLOAT_EQ(test.mRight, mix.mRight[1]);
  }
}

// Instrument 1 has no device of its own; as an alias it answers with instrument 0's device,
// routings and lowest track. A note played through it can therefore change instrument 0's
// routings.
TEST_F(PluginDevicePlayerTest, AnAliasPlaysTheOtherInstrumentsDeviceAndRoutings) {
  Route(0, true, false, 2);
  Document(1).AliasInstrumentIndex() = 0;
  DrainAudioRole();
  EXPECT_TRUE(Generator(1).IsAlias());
  EXPECT_EQ(mpDevice.Get(), Generator(1).ResolvePluginDevice());
  EXPECT_EQ(2, Generator(1).LowestOutputTrack());
  EXPECT_TRUE(Song().Instrument(1)->HasPluginOutput());
  {
    TScopedThreadRole role(kThreadRoleAudio);
    // The arguments are instrument, column, sub-column (-1 for none), note, velocity, delay in
    // 256ths of a line, and a flag that is 1 for sequenced events.
    Player(1).NoteOn(1, 0, -1, 60, 100, 0, 0);
  }
  EXPECT_EQ((std::vector<TFakeMidiEvent>{{0x90, 60, 100, 0, false}}), mpPlugin->mPendingMidi);
  // The alias's note filled the other instrument's empty routing only;
  // the plug-in renders once, in the lowest of the two tracks.
  EXPECT_EQ(2, Generator(0).Routing(0)->Track());
  EXPECT_EQ(1, Generator(0).Routing(1)->Track());
  const int processedBefore = mpPlugin->mProcessedBlocks;
  // Track 1 is now the lowest, so the plug-in renders there, and its first bus reaches track 2 in
  // the same block.
  const TMix mix = RenderTracks();
  EXPECT_EQ(processedBefore + 1, mpPlugin->mProcessedBlocks);
  EXPECT_FLOAT_EQ(kFull, mix.mLeft[1]);
  EXPECT_FLOAT_EQ(kFull, mix.mLeft[2]);
  EXPECT_FLOAT_EQ(0.0f, mix.mLeft[0]);
  // An alias of an instrument without a plug-in resolves to nothing.
  Document(0).AliasInstrumentIndex() = 1;
  // The two instruments are now aliases of each other; the lookup still has to end, and yields
  // null.
  Document(1).AliasInstrumentIndex() = 0;
  DrainAudioRole();
  EXPECT_EQ(nullptr, Generator(1).ResolvePluginDevice());
  EXPECT_FALSE(Song().Instrument(1)->HasPluginOutput());
}

// Transposing changes the note that is sent, not the one the player remembers: 117 + 4 = 121 goes
// out as 119, while NoteOf still gives 117. The volume of 0.5 leaves velocities alone. Channel 3
// shows in the low half of the status byte, 0x93 for note-ons and 0x83 for note-offs.
TEST_F(PluginDevicePlayerTest, NotesAreTransposedClampedAndTimedInTheirBlock) {
  Document(0).Transpose() = 4;
  Document(0).Volume() = 0.5f;
  Document(0).Channel() = 3;
  DrainAudioRole();
  struct TCase {
    const char* mName;
    int32_t mNote;
    int32_t mVelocity;
    int32_t mDelay;
    int32_t mSentNote;
    int32_t mSentVelocity;
  };
  const double linesFrames = mpEngine->FramesPerLine();
  const int32_t late = int32_t(128.0 * linesFrames / 256.0);
  // Without this the delayed case would fall into the first block and would not test that an event
  // is held back for a later one.
  ASSERT_GT(late, kPlayerBlock);
  const TCase cases[] = {
      {"117 + 4 is 119", 117, 100, 0, 119, 100},
      {"above 119 stays 119", 119, 100, 0, 119, 100},
      {"velocity 140 is 127, not scaled by the volume", 60, 140, 0, 64, 127},
      {"half a line later, in the block holding it", 60, 90, 128, 64, 90},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mpPlugin->mSentMidi.clear();
    {
      TScopedThreadRole role(kThreadRoleAudio);
      Player(0).NoteOn(0, 2, -1, test.mNote, test.mVelocity, test.mDelay, 0);
    }
    EXPECT_TRUE(Player(0).IsNoteActive(2, -1));
    EXPECT_EQ(test.mNote, Player(0).NoteOf(0, 2));
    const int32_t frame = test.mDelay > 0 ? late : 0;
    // Renders up to and including the block that holds the event. For a frame of 2756 that is
    // blocks 0 to 5, with the event at 2756 - 5 * 512 = 196.
    for (int32_t block = 0; block <= frame / kPlayerBlock; ++block) {
      RenderTracks();
    }
    const TFakeMidiEvent sent{0x93, test.mSentNote, test.mSentVelocity, frame % kPlayerBlock,
                              false};
    EXPECT_EQ(std::vector<TFakeMidiEvent>{sent}, mpPlugin->mSentMidi);
    mpPlugin->mSentMidi.clear();
    {
      TScopedThreadRole role(kThreadRoleAudio);
      Player(0).NoteOff(2, -1, 0, 0);
    }
    // The note counts as ended at once, though its note-off is sent with the next block rendered.
    EXPECT_FALSE(Player(0).IsNoteActive(2, -1));
    RenderTracks();
    EXPECT_EQ((std::vector<TFakeMidiEvent>{{0x83, test.mSentNote, 0, 0, false}}),
              mpPlugin->mSentMidi);
  }
}

// A column whose phrase runs at its own line length, its current line
// starting into the block.
class TPhraseClockColumn : public TPlayerTrackColumnPlayer {
 public:
  TPhraseClockColumn() : TPlayerTrackColumnPlayer(0) {}
  int32_t PhraseFrameOffset() const override { return 100; }
  // A delay of 64 is a quarter line, so in this phrase it lasts 1024 * 64 / 256 = 256 frames,
  // whatever the song's own line length.
  double PhraseFramesPerLine() const override { return 1024.0; }
};

// Live events leave out both block offsets, and sequenced ones add the track's compensation of 30.
// A sequenced event with a sub-column also adds the phrase's offset of 100 and takes its delay
// from the phrase's line: 100 + 30 + 256 = 386.
TEST_F(PluginDevicePlayerTest, SequencedEventsTakeTheBlockOffsetsAndPhraseTime) {
  Route(0, true, false, 1);
  Route(1, false, false, -1);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    // Set for column 0, the column the notes below are played in.
    Song().Track(1)->SetNoteColumnPlayer(0, new TPhraseClockColumn());
    Song().Track(1)->SetCompensationOffset(30);
  }
  struct TCase {
    const char* mName;
    int32_t mSub;
    int32_t mDelay;
    int32_t mFlag;
    // Frames from the block's start.
    int32_t mFrame;
  };
  const int32_t line = int32_t(mpEngine->FramesPerLine());
  const TCase cases[] = {
      {"live: now", -1, 0, 0, 0},
      {"live, a quarter line later", -1, 64, 0, line / 4},
      {"sequenced: the track's compensation", -1, 0, 1, 30},
      {"phrase: its line offset and compensation", 2, 0, 1, 130},
      {"phrase: a quarter of its own line", 2, 64, 1, 130 + 256},
      {"phrase, live: its own line only", 2, 64, 0, 256},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mpPlugin->mSentMidi.clear();
    {
      TScopedThreadRole role(kThreadRoleAudio);
      Player(1).NoteOn(0, 0, test.mSub, 60, 100, test.mDelay, test.mFlag);
    }
    for (int32_t block = 0; block <= test.mFrame / kPlayerBlock; ++block) {
      RenderTracks();
    }
    // Fatal, because the next line reads the first event.
    ASSERT_EQ(1u, mpPlugin->mSentMidi.size());
    EXPECT_EQ(test.mFrame % kPlayerBlock, mpPlugin->mSentMidi[0].mFrameOffset);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      Player(1).ColumnOff(0, test.mSub);
    }
    // The note-off waits as long as its note did; none is left for the
    // next case.
    for (int32_t block = 0; block <= test.mFrame / kPlayerBlock + 1; ++block) {
      RenderTracks();
    }
    ASSERT_EQ(0, mpDevice->PendingEventCount());
    ASSERT_FALSE(mpPlugin->HasPendingMidi());
  }
}

// An auto-assigned routing keeps the track that last claimed it, and -1 stands for none as well as
// for the master. Through the steps below it goes from -1 to 2, then to 1, stays there, and
// returns to -1.
TEST_F(PluginDevicePlayerTest, NoteOnsPullAutoAssignedRoutingsOtherEventsFillOnlyEmptyOnes) {
  Route(0, true, true, -1);
  Route(1, false, false, -1);
  const auto output = [this] { return Generator(0).Routing(0)->Track(); };
  // Held for the whole test, since events are sent directly and nothing has to be drained.
  TScopedThreadRole role(kThreadRoleAudio);
  Player(2).Controller(0, 7, 100);
  EXPECT_EQ(2, output()) << "an empty routing is filled";
  Player(1).NoteOn(0, 0, -1, 60, 100, 0, 0);
  EXPECT_EQ(1, output()) << "a note-on pulls it";
  Player(0).Controller(0, 7, 100);
  Player(0).PitchBend(0, 0, 64);
  EXPECT_EQ(1, output()) << "other events leave it";
  Song().MasterTrack()->PluginDevicePlayer()->NoteOn(0, 1, -1, 62, 100, 0, 0);
  EXPECT_EQ(-1, output()) << "the master is no track of its own";
  // An assigned routing stays where the document put it.
  Route(0, true, false, 2);
  // Track 1 plays, yet the routing stays at 2, because pulling applies to auto-assigned routings.
  Player(1).NoteOn(0, 3, -1, 64, 100, 0, 0);
  EXPECT_EQ(2, output());
}

TEST_F(PluginDevicePlayerTest, AClosedGateDropsTheAutoAssignedTracks) {
  Route(0, true, true, -1);
  Route(1, false, false, -1);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    Player(1).NoteOn(0, 0, -1, 60, 100, 0, 0);
  }
  ASSERT_EQ(1, Generator(0).Routing(0)->Track());
  // With the gate open, a rendered block leaves the claimed track in place; the later block with
  // the gate shut resets it to -1.
  RenderTracks();
  EXPECT_EQ(1, Generator(0).Routing(0)->Track());
  // Asleep and without events its gate stays shut.
  mpDevice->SetAutoSuspend(true);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    mpDevice->StopProcessing();
  }
  RenderTracks();
  EXPECT_EQ(-1, Generator(0).Routing(0)->Track());
}

// Sub-column 3 of column 0 is apart from the column itself, so ending it sends a note-off for 62
// alone. The notes 60 and 64 remain, which makes two events for AllNotesOff.
TEST_F(PluginDevicePlayerTest, ColumnsEndTheirNotesAndPanicSilencesEveryChannel) {
  Route(0, true, false, 1);
  TScopedThreadRole role(kThreadRoleAudio);
  Player(1).NoteOn(0, 0, -1, 60, 100, 0, 0);
  Player(1).NoteOn(0, 0, 3, 62, 100, 0, 0);
  Player(1).NoteOn(0, 5, -1, 64, 100, 0, 0);
  // Drops the note-ons, so that the comparison sees what ColumnOff adds.
  mpPlugin->mPendingMidi.clear();
  Player(1).ColumnOff(0, 3);
  EXPECT_EQ((std::vector<TFakeMidiEvent>{{0x80, 62, 0, 0, false}}), mpPlugin->mPendingMidi);
  mpPlugin->mPendingMidi.clear();
  Player(1).AllNotesOff();
  EXPECT_EQ(2u, mpPlugin->mPendingMidi.size());
  EXPECT_FALSE(Player(1).IsInstrumentPlaying(0));
  mpPlugin->mPendingMidi.clear();
  Player(1).NoteOn(0, 0, -1, 60, 100, 0, 0);
  mpPlugin->mPendingMidi.clear();
  Player(1).Panic();
  // Two controllers on 16 channels make 32 events: 120 (all sound off) on channel 0 comes first
  // and 123 (all notes off) on channel 15 last. The sounding note gets no note-off of its own.
  ASSERT_EQ(32u, mpPlugin->mPendingMidi.size());
  EXPECT_EQ((TFakeMidiEvent{0xB0, 120, 0, 0, true}), mpPlugin->mPendingMidi[0]);
  EXPECT_EQ((TFakeMidiEvent{0xBF, 123, 0, 0, true}), mpPlugin->mPendingMidi[31]);
  EXPECT_FALSE(Player(1).IsNoteActive(0, -1));
}

// Track 0 is the lowest and renders the plug-in, so its one target is track 2. Track 2 merely
// mixes a bus and names no targets.
TEST_F(PluginDevicePlayerTest, RoutingTargetsNameTheOtherTracksOfARunningPlugin) {
  Route(0, true, false, 0);
  Route(1, true, false, 2);
  RenderTracks();
  int32_t targets[8];
  EXPECT_EQ(1, Player(0).RoutingTargets(targets, 8));
  EXPECT_EQ(2, targets[0]);
  EXPECT_EQ(0, Player(2).RoutingTargets(targets, 8));
  EXPECT_TRUE(Player(0).AreAllInstrumentsIdle());
  // A plug-in that can't process while it would run keeps its track busy.
  mpPlugin->SetActive(false);
  EXPECT_FALSE(Player(0).AreAllInstrumentsIdle());
  // Switched back on, so the fixture is torn down with the plug-in in the state it was set up in.
  mpPlugin->SetActive(true);
}

// Without any plug-in instrument the players skip their walks; the first
// one made after such blocks renders in the next block.
TEST_F(PluginDevicePlayerTest, APluginMadeAfterBlocksWithoutAnyRendersAtOnce) {
  Route(0, true, false, 1);
  Route(1, false, false, -1);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    Generator(0).SetInstrumentDevice(nullptr);
  }
  // The model still holds the plug-in, so mpPlugin stays valid and its block count goes on under
  // the next device.
  mpDevice.Reset();
  const int processedBefore = mpPlugin->mProcessedBlocks;
  EXPECT_EQ(RenderTracks().mLeft[1], 0.0f);
  EXPECT_EQ(RenderTracks().mLeft[1], 0.0f);
  mpDevice = new TAudioPluginInstrumentDspDevice(mpModel.Get());
  // The new device needs the same block size and second output as the one made in SetUp.
  mpDevice->SetBlockSize(kPlayerBlock);
  mpDevice->SetOutputEnabled(1, true);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    Generator(0).SetInstrumentDevice(mpDevice.Get());
  }
  const TMix mix = RenderTracks();
  // One more block across all three renders, so the two without a device did not reach the
  // plug-in.
  EXPECT_EQ(processedBefore + 1, mpPlugin->mProcessedBlocks);
  EXPECT_FLOAT_EQ(kFull, mix.mLeft[1]);
  EXPECT_FLOAT_EQ(kFull, mix.mRight[1]);
}

// Runs a whole engine block in place of RenderTracks, so the mixer itself decides what is rendered
// where. The plug-in is processed once in both cases, also when no routing is on and the output
// stays silent.
TEST_F(PluginDevicePlayerTest, TheEnginesMixerRendersTheRoutedBusesIntoItsOutput) {
  struct TCase {
    const char* mName;
    bool mEnabled;
    bool mSounds;
  };
  const TCase cases[] = {{"routed to track 1", true, true}, {"no routing on", false, false}};
  mpEngine->SetNumOutputs(1);
  mpEngine->SetBlockSize(kPlayerBlock);
  DrainAudioRole();
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    Route(0, test.mEnabled, false, 1);
    Route(1, false, false, -1);
    std::vector<float> left(kPlayerBlock, 0.0f);
    std::vector<float> right(kPlayerBlock, 0.0f);
    float* lefts[] = {left.data()};
    float* rights[] = {right.data()};
    const int processedBefore = mpPlugin->mProcessedBlocks;
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->Process({}, {}, {lefts, 1}, {rights, 1}, kPlayerBlock, nullptr);
    }
    EXPECT_EQ(processedBefore + 1, mpPlugin->mProcessedBlocks);
    // Compares with a rough threshold and not with kFull, because what matters is whether the bus
    // is heard, not its exact level after the mixer.
    EXPECT_EQ(test.mSounds, std::fabs(left[kPlayerBlock - 1]) > 1000.0f) << left[kPlayerBlock - 1];
    EXPECT_EQ(test.mSounds, std::fabs(right[kPlayerBlock - 1]) > 1000.0f);
  }
}

TEST_F(PluginDevicePlayerTest, TheSongsBroadcastsReachTheInstrumentsOwnDevice) {
  // Instrument 1 plays instrument 0's plug-in: the device hears each event
  // once, through its owner.
  Document(1).AliasInstrumentIndex() = 0;
  DrainAudioRole();
  mpDevice->SetAutoSuspend(false);
  TScopedThreadRole role(kThreadRoleAudio);
  // Stopped first, so the broadcast has something to start, and the calls recorded until then are
  // cleared. A second "StartProcess" would mean that the alias had passed the event on too.
  mpDevice->StopProcessing();
  mpPlugin->mCalls.clear();
  Song().BroadcastStartPlaying(0.0);
  EXPECT_EQ(std::vector<std::string>{"StartProcess"}, mpPlugin->mCalls);
}

TEST_F(PluginDevicePlayerTest, EventsAndRenderingRunWithoutAllocationLockOrSystemCall) {
  Route(0, true, true, -1);
  Route(1, true, false, 2);
  // A block before the measurement, so that work done just once at the start isn't counted.
  // RenderTracks can't be used inside the probe, as its vectors allocate.
  RenderTracks();
  std::vector<float> left(kPlayerBlock, 0.0f);
  std::vector<float> right(kPlayerBlock, 0.0f);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    // Taken inside the callback, so it holds on the thread that runs it, and before Begin, so it
    // isn't measured.
    TScopedThreadRole role(kThreadRoleAudio);
    int32_t targets[16];
    probe.Begin();
    for (int block = 0; block < 4; ++block) {
      // The delays and the sequenced flag send the events through the timed path, while the notes
      // of track 1 and the controller of track 2 exercise the auto-assigned routing.
      Player(1).NoteOn(0, block, -1, 60, 100, 200, 1);
      Player(2).Controller(0, 1, 64);
      Player(1).NoteOff(block, -1, 10, 1);
      for (int32_t t = 0; t < 3; ++t) {
        Player(t).ClearAllOutputs();
        Player(t).RoutingTargets(targets, 16);
        Player(t).AreAllInstrumentsIdle();
        if (Player(t).IsActive()) {
          Player(t).Render(left.data(), right.data(), kPlayerBlock);
        }
      }
    }
    probe.End();
  });
  ExpectCleanOnNewThread(counts);
}

}  // namespace

}  // namespace velmora
