#include <gtest/gtest.h>

#include <sstream>

#include "audio_io/midi/MidiIO.h"
#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "player/engine/LiveInputTestSupport.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace LiveInputTest {

// ---- the live-input table

// One case: the instrument's play modes, a script of events and what the
// column players and the listeners hear. Script steps, separated by ';':
// "on N [V]" a MIDI note-on (velocity 100 unless given), "key K" computer
// key K (note K + 48, octave-relative, velocity -1), "off N" a MIDI note-off, "pedal V"
// the sustain controller, "column-off C" and "row-off" the phrase editor's
// note-offs of column C and of the selected track's visible columns,
// "block" one block of 256 frames (one tick), "stop" the
// engine's reset of the held notes.
struct TLiveInputCase {
  const char* mName;
  int32_t mOctave = 4;
  bool mMonophonic = false;
  int32_t mGlide = 0;
  bool mNoteOffKeyzones = false;
  // Natural major in D when set.
  bool mScale = false;
  // The phrase editor has the focus; the instrument maps a phrase to note
  // 72.
  bool mPhraseEditor = false;
  bool mSilentColumns = false;
  const char* mScript = "";
  std::vector<std::string> mColumns = {};
  // Checked only when given.
  std::vector<std::string> mNotifications = {};
  int32_t mHeldAfterwards = 0;
};

class TLiveInputTableTest : public TLiveInputFixture,
                            public ::testing::WithParamInterface<TLiveInputCase> {
 protected:
  void Run(const std::string& script) {
    std::istringstream steps(script);
    std::string step;
    while (std::getline(steps, step, ';')) {
      std::istringstream words(step);
      std::string verb;
      int32_t a = -1, b = 100;
      words >> verb >> a >> b;
      TScopedThreadRole audio(kThreadRoleAudio);
      if (verb == "on") {
        Handler().NoteOn(-1, -1, -1, a, b, -1, false, true, true);
      } else if (verb == "key") {
        Handler().NoteOn(-1, -1, -1, a + 48, -1, -1, true, false, true);
      } else if (verb == "off") {
        Handler().NoteOff(-1, -1, a, -1, true, true);
      } else if (verb == "pedal") {
        Handler().Controller(-1, -1, 64, a);
      } else if (verb == "column-off") {
        Handler().ColumnNoteOff(-1, a);
      } else if (verb == "row-off") {
        Handler().ColumnNoteOffRow(-1);
      } else if (verb == "stop") {
        Handler().ResetAllNotes();
      } else if (verb == "block") {
        mpEngine->Process({}, {}, {}, {}, 256, nullptr);
      } else {
        FAIL() << "unknown step " << step;
      }
    }
  }
};

TEST_P(TLiveInputTableTest, ColumnPlayersHear) {
  const TLiveInputCase& c = GetParam();
  mpDocument->GlobalSongData()->Octave() = c.mOctave;
  for (TFakeColumnPlayer* column : mColumns) {
    column->mStaysSilent = c.mSilentColumns;
  }
  TFakeInstrument& instrument = Instrument(0);
  instrument.mMonophonic = c.mMonophonic;
  instrument.mGlide = c.mGlide;
  instrument.mNoteOffMapping = c.mNoteOffKeyzones;
  instrument.mScale = c.mScale ? 1 : 0;
  instrument.mScaleKey = 2;
  instrument.mPhraseNote = c.mPhraseEditor ? 72 : -1;
  Handler().SetPhraseEditorShown(c.mPhraseEditor);
  SettleMirrors();

  Run(c.mScript);
  DrainGuiRole();

  EXPECT_EQ(mLog, c.mColumns);
  if (!c.mNotifications.empty()) {
    EXPECT_EQ(mNotifications.mEvents, c.mNotifications);
  }
  EXPECT_EQ(Handler().HeldNoteCount(), c.mHeldAfterwards);
}

const TLiveInputCase kLiveInputCases[] = {
    {.mName = "OctaveThreePlaysKeyPlus36",
     .mOctave = 3,
     .mScript = "key 12; key 71",
     .mColumns = {"0:0 on 48 v127 i0", "0:1 on 107 v127 i0"},
     .mHeldAfterwards = 2},
    {.mName = "KeyAbove119IsDropped",
     .mOctave = 5,
     .mScript = "key 59; key 60",
     .mColumns = {"0:0 on 119 v127 i0"},
     .mHeldAfterwards = 1},
    {.mName = "VelocityMinusOnePlays127And128PlaysAbove",
     .mScript = "on 60 -1; on 62 128",
     .mColumns = {"0:0 on 60 v127 i0", "0:1 on 62 v128 i0"},
     .mHeldAfterwards = 2},
    {.mName = "ScaleSnapsDownButTheInputNoteReleases",
     .mScale = true,
     .mScript = "on 63; on 61; off 63",
     .mColumns = {"0:0 on 62 v100 i0", "0:1 on 61 v100 i0", "0:0 off"},
     .mNotifications = {"on 62 v100 i0", "on 61 v100 i0", "off 62 v100 i0"},
     .mHeldAfterwards = 1},
    {.mName = "TwoPressesOneNoteOffReleasesBoth",
     .mScript = "on 60; on 60; off 60",
     .mColumns = {"0:0 on 60 v100 i0", "0:1 on 60 v100 i0", "0:0 off", "0:1 off"},
     .mNotifications = {"on 60 v100 i0", "on 60 v100 i0", "off 60 v100 i0", "off 60 v100 i0"}},
    {.mName = "MonoWithoutGlideForgetsTheFirstKey",
     .mMonophonic = true,
     .mScript = "on 60; on 62; off 60; off 62",
     .mColumns = {"0:0 on 60 v100 i0", "0:0 on 62 v100 i0", "0:0 off"},
     .mNotifications = {"on 60 v100 i0", "off 60 v100 i0", "on 62 v100 i0", "off 62 v100 i0"}},
    {.mName = "MonoWithGlideGlidesBackToTheOlderKey",
     .mMonophonic = true,
     .mGlide = 16,
     .mScript = "on 60; block; on 62; off 62; off 60",
     .mColumns = {"0:0 on 60 v100 i0", "0:0 glide-on 62 v100 i0", "0:0 glide-on 60 v100 i0",
                  "0:0 off"}},
    {.mName = "GlidingColumnHearsPitchGlideEachTick",
     .mMonophonic = true,
     .mGlide = 16,
     .mScript = "on 60; on 62; block",
     .mColumns = {"0:0 on 60 v100 i0", "0:0 glide-on 62 v100 i0", "0:0 pitch-glide 16"},
     .mHeldAfterwards = 2},
    {.mName = "SustainHoldsNoteOffsUntilPedalUp",
     .mScript = "pedal 127; on 60; on 64; off 60; off 64; pedal 0",
     .mColumns = {"0:0 on 60 v100 i0", "0:1 on 64 v100 i0", "0:0 off", "0:1 off"}},
    {.mName = "SustainedRePressReusesItsColumn",
     .mScript = "pedal 127; on 60; on 64; off 60; on 60; pedal 0; off 60",
     .mColumns = {"0:0 on 60 v100 i0", "0:1 on 64 v100 i0", "0:0 on 60 v100 i0", "0:0 off"},
     .mHeldAfterwards = 1},
    {.mName = "NoteOffKeyzonesReleaseThoughNothingSounds",
     .mNoteOffKeyzones = true,
     .mSilentColumns = true,
     .mScript = "on 60; off 60",
     .mColumns = {"0:0 on 60 v100 i0", "0:0 off"}},
    {.mName = "NothingSoundingAndNoNoteOffKeyzonesReleasesNothing",
     .mSilentColumns = true,
     .mScript = "on 60; off 60",
     .mColumns = {"0:0 on 60 v100 i0"}},
    // Keys typed into the phrase editor skip the phrase and the mono mode;
    // MIDI notes don't.
    {.mName = "PhraseEditorKeysSoundSamplesDirectly",
     .mMonophonic = true,
     .mPhraseEditor = true,
     .mScript = "key 24; key 26; on 72",
     .mColumns = {"0:0 on 72 v127 i0", "0:1 on 74 v127 i0", "0:0 phrase-on 72", "0:0 off"},
     .mHeldAfterwards = 1},
    {.mName = "ColumnNoteOffsReleaseWithoutForgetting",
     .mScript = "on 60; on 62; column-off 1; row-off",
     .mColumns = {"0:0 on 60 v100 i0", "0:1 on 62 v100 i0", "0:1 off", "0:0 off"},
     .mHeldAfterwards = 2},
    {.mName = "StopNotifiesOneNoteOffPerHeldNote",
     .mScript = "on 60; on 60; on 64; stop; off 60",
     .mColumns = {"0:0 on 60 v100 i0", "0:1 on 60 v100 i0", "0:2 on 64 v100 i0"},
     .mNotifications = {"on 60 v100 i0", "on 60 v100 i0", "on 64 v100 i0", "off 60 v100 i0",
                        "off 60 v100 i0", "off 64 v100 i0"}},
};

INSTANTIATE_TEST_SUITE_P(LiveInput, TLiveInputTableTest, ::testing::ValuesIn(kLiveInputCases),
                         [](const auto& info) { return std::string(info.param.mName); });

// ---- column choice

// Twelve notes held on a track with a sounding instrument: the thirteenth
// takes the column whose newest note is the oldest, and the fourteenth the
// next one, since the first column now holds the newest note.
TEST_F(TLiveInputFixture, FullTrackTakesTheColumnWhoseNewestNoteIsOldest) {
  TScopedThreadRole audio(kThreadRoleAudio);
  for (int32_t note = 40; note < 52; ++note) {
    Handler().NoteOn(-1, -1, -1, note, 100, -1, false, true, true);
    mpEngine->Process({}, {}, {}, {}, 64, nullptr);
  }
  Handler().NoteOn(-1, -1, -1, 60, 100, -1, false, true, true);
  mpEngine->Process({}, {}, {}, {}, 64, nullptr);
  Handler().NoteOn(-1, -1, -1, 61, 100, -1, false, true, true);
  ASSERT_EQ(mLog.size(), 14u);
  EXPECT_EQ(mLog[11], "0:11 on 51 v100 i0");
  EXPECT_EQ(mLog[12], "0:0 on 60 v100 i0");
  EXPECT_EQ(mLog[13], "0:1 on 61 v100 i0");
}

// A chord arrives at one time: past the twelfth note the notes go round
// the columns instead of piling onto the base column.
TEST_F(TLiveInputFixture, AChordSpreadsOverTheColumns) {
  TScopedThreadRole audio(kThreadRoleAudio);
  for (int32_t note = 30; note < 60; ++note) {
    Handler().NoteOn(-1, -1, -1, note, 100, -1, false, true, true);
  }
  ASSERT_EQ(mLog.size(), 30u);
  for (int32_t i = 0; i < 30; ++i) {
    EXPECT_EQ(mLog[size_t(i)],
              "0:" + std::to_string(i % 12) + " on " + std::to_string(30 + i) + " v100 i0");
  }
}

// The base column follows the cursor of the selected track: 3 characters
// per note column plus 2 for each visible volume, panning and delay
// column; in an effect column the base is the last visible note column.
TEST_F(TLiveInputFixture, BaseColumnFollowsTheCursorAndTheColumnWidth) {
  TSequencerTrack& track = *mpDocument->Tracks().At(0);
  track.SetNumberOfVisibleNoteColumns(4);
  track.SetNumberOfVisibleEffectColumns(2);
  struct TCase {
    bool mVolume, mPanning, mDelay;
    int32_t mCursor;
    int32_t mColumn;
  } const cases[] = {
      {false, false, false, 6, 2},  {true, false, false, 6, 1},   {true, true, false, 7, 1},
      {true, true, true, 8, 0},     {true, true, true, 9, 1},     {false, false, false, 11, 3},
      {false, false, false, 12, 3}, {false, false, false, 19, 3}, {true, false, false, 19, 3},
      {false, false, false, 20, 6},
  };
  for (const TCase& c : cases) {
    track.SetVolumeColumnVisible(c.mVolume);
    track.SetPanningColumnVisible(c.mPanning);
    track.SetDelayColumnVisible(c.mDelay);
    mpDocument->SetSelectedColumn(c.mCursor);
    SettleMirrors();
    mLog.clear();
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      Handler().NoteOn(-1, -1, -1, 60, 100, -1, false, true, true);
      Handler().NoteOff(-1, -1, 60, -1, true, true);
    }
    ASSERT_FALSE(mLog.empty());
    EXPECT_EQ(mLog[0], "0:" + std::to_string(c.mColumn) + " on 60 v100 i0")
        << "cursor " << c.mCursor << " volume " << c.mVolume << " panning " << c.mPanning
        << " delay " << c.mDelay;
    EXPECT_EQ(Handler().SelectedNoteColumn(),
              c.mCursor / (3 + 2 * (c.mVolume + c.mPanning + c.mDelay)));
  }
}

// A monophonic note, and one of an instrument that makes no sound, takes
// the base column plus the number of notes held on the track.
TEST_F(TLiveInputFixture, SilentInstrumentCountsHeldNotesFromTheBase) {
  Instrument(1).mSampleCount = 0;
  TScopedThreadRole audio(kThreadRoleAudio);
  Handler().NoteOn(0, -1, -1, 60, 100, -1, false, true, true);
  Handler().NoteOn(1, -1, -1, 62, 100, -1, false, true, true);
  Handler().NoteOn(1, -1, -1, 64, 100, -1, false, true, true);
  EXPECT_EQ(mLog, (TColumnLog{"0:0 on 60 v100 i0", "0:1 on 62 v100 i1", "0:2 on 64 v100 i1"}));
  mLog.clear();
  Handler().NoteOn(1, 2, -1, 66, 100, -1, false, true, true);
  Handler().NoteOn(0, 2, -1, 67, 100, -1, false, true, true);
  EXPECT_EQ(mLog, (TColumnLog{"2:0 on 66 v100 i1", "2:1 on 67 v100 i0"}));
}

// ---- a full list and bad input

// Seventeen presses of one key: the list keeps its sixteen places and the
// oldest note is forgotten with its note-off notification, not released.
TEST_F(TLiveInputFixture, FullInputNoteForgetsItsOldestEntry) {
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    for (int32_t press = 0; press < 17; ++press) {
      Handler().NoteOn(-1, -1, -1, 60, 10 + press, -1, false, true, true);
    }
  }
  DrainGuiRole();
  const TNoteState& held = Handler().NoteState(60);
  ASSERT_EQ(held.Count(), TNoteOnOffInputHandler::kHeldNotesPerInputNote);
  EXPECT_EQ(held.Capacity(), TNoteOnOffInputHandler::kHeldNotesPerInputNote);
  EXPECT_EQ(held[0].mVelocity, 11);
  EXPECT_EQ(held.Last().mVelocity, 26);
  ASSERT_EQ(mNotifications.mEvents.size(), 18u);
  EXPECT_EQ(mNotifications.mEvents[16], "off 60 v10 i0");
  EXPECT_EQ(mNotifications.mEvents[17], "on 60 v26 i0");
  for (const std::string& event : mLog) {
    EXPECT_EQ(event.find("off"), std::string::npos) << event;
  }
}

TEST_F(TLiveInputFixture, BadEventsAreDroppedSilently) {
  struct TCase {
    const char* mName;
    int32_t mInstrument, mTrack, mSample, mNote, mVelocity;
  } const cases[] = {
      {"send or missing track", -1, 4, -1, 60, 100},
      {"negative track", -1, -2, -1, 60, 100},
      {"instrument past the list", 2, -1, -1, 60, 100},
      {"sample past the instrument's", -1, -1, 2, 60, 100},
      {"note 120", -1, -1, -1, 120, 100},
      {"negative note", -1, -1, -1, -1, 100},
      {"velocity 129", -1, -1, -1, 60, 129},
      {"velocity -2", -1, -1, -1, 60, -2},
  };
  TScopedThreadRole audio(kThreadRoleAudio);
  for (const TCase& c : cases) {
    Handler().NoteOn(c.mInstrument, c.mTrack, c.mSample, c.mNote, c.mVelocity, -1, false, true,
                     true);
    EXPECT_EQ(Handler().HeldNoteCount(), 0) << c.mName;
  }
  // The master track may be addressed.
  Handler().NoteOn(-1, 3, 1, 60, 100, -1, false, true, true);
  EXPECT_EQ(mLog, TColumnLog{"3:0 sample 1 on 60"});
  // Note-offs and aftertouch for notes not held.
  Handler().NoteOff(-1, -1, 61, -1, true, true);
  Handler().NoteOff(-1, -1, 130, -1, true, true);
  Handler().Aftertouch(-1, -1, 61, 90);
  EXPECT_EQ(mLog.size(), 1u);
  EXPECT_EQ(Handler().HeldNoteCount(), 1);
}

TEST_F(TLiveInputFixture, EventsWaitWhileMidiIsOff) {
  TMidiIO::Instance()->Stop();
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    Handler().NoteOn(-1, -1, -1, 60, 100, -1, false, true, true);
    Handler().Controller(-1, -1, 7, 100);
  }
  EXPECT_EQ(Handler().HeldNoteCount(), 0);
  EXPECT_EQ(Instrument(0).mControllers, 0);
  TMidiIO::Instance()->Start();
  TScopedThreadRole audio(kThreadRoleAudio);
  Handler().NoteOn(-1, -1, -1, 60, 100, -1, false, true, true);
  EXPECT_EQ(Handler().HeldNoteCount(), 1);
}

// A held note whose track went away is forgotten at its note-off, with its
// notification but without a release; so is one whose instrument went.
TEST_F(TLiveInputFixture, HeldNoteOfAVanishedTrackOrInstrumentIsForgotten) {
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    Handler().NoteOn(-1, 2, -1, 60, 100, -1, false, true, true);
    Handler().NoteOn(1, -1, -1, 62, 100, -1, false, true, true);
  }
  mpDocument->SetNumberOfTracks(1, 1);
  SettleMirrors();
  ASSERT_EQ(Song().SequencerTrackCount(), 1);
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    Song().RemoveInstrument(1);
    mLog.clear();
    Handler().NoteOff(-1, -1, 60, -1, true, true);
    Handler().NoteOff(-1, -1, 62, -1, true, true);
  }
  DrainGuiRole();
  EXPECT_TRUE(mLog.empty());
  EXPECT_EQ(Handler().HeldNoteCount(), 0);
  ASSERT_EQ(mNotifications.mEvents.size(), 4u);
  EXPECT_EQ(mNotifications.mEvents[2], "off 60 v100 i0");
  EXPECT_EQ(mNotifications.mEvents[3], "off 62 v100 i1");
}

// ---- controllers

TEST_F(TLiveInputFixture, IgnoredControllerDoesNothingEvenCalledDirectly) {
  TMidiIO::Instance()->mIgnoredControllers.Append(7);
  Handler().PostController(7, 100, 0);
  Handler().PostController(10, 100, 0);
  DrainAudioRole();
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    Handler().Controller(-1, -1, 7, 100);
  }
  EXPECT_EQ(Instrument(0).mControllers, 1);
  EXPECT_EQ(Instrument(0).mLastController, 10);
  TMidiIO::Instance()->mIgnoredControllers.RemoveAll();
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    Handler().Controller(-1, -1, 7, 100);
  }
  EXPECT_EQ(Instrument(0).mLastController, 7);
}

TEST_F(TLiveInputFixture, ChannelMessagesReachTheInstrumentAndTheHeldColumn) {
  TScopedThreadRole audio(kThreadRoleAudio);
  Handler().NoteOn(-1, -1, -1, 60, 100, -1, false, true, true);
  Handler().Aftertouch(-1, -1, 60, 127);
  Handler().ChannelPressure(-1, -1, 50);
  Handler().PitchBend(-1, -1, 3, 64);
  EXPECT_EQ(mLog, (TColumnLog{"0:0 on 60 v100 i0", "0:0 volume 1.00"}));
  EXPECT_EQ(Instrument(0).mPressures, 1);
  EXPECT_EQ(Instrument(0).mLastPitchBend, 3 + 128 * 64);
  // The pedal of a sample instrument stays with the live input.
  Handler().Controller(-1, -1, 64, 127);
  EXPECT_EQ(Instrument(0).mControllers, 0);
  // With a MIDI generator it is a controller like any other, and note-offs
  // are not held back.
  Instrument(0).mMidiGenerator = true;
  Handler().Controller(-1, -1, 64, 127);
  EXPECT_EQ(Instrument(0).mControllers, 1);
  Handler().NoteOff(-1, -1, 60, -1, true, true);
  EXPECT_EQ(mLog.back(), "0:0 off");
}

// Two pedals reach one instrument: lifting one leaves the notes the
// other still holds back, and lifting that one releases them.
TEST_F(TLiveInputFixture, PedalUpLeavesNotesAnotherPedalHolds) {
  TScopedThreadRole audio(kThreadRoleAudio);
  Handler().Controller(-1, -1, 64, 127);
  Handler().Controller(0, -1, 64, 127);
  Handler().NoteOn(-1, -1, -1, 60, 100, -1, false, true, true);
  Handler().NoteOff(-1, -1, 60, -1, true, true);
  Handler().Controller(0, -1, 64, 0);
  EXPECT_EQ(mLog, TColumnLog{"0:0 on 60 v100 i0"});
  EXPECT_EQ(Handler().HeldNoteCount(), 1);
  Handler().Controller(-1, -1, 64, 0);
  EXPECT_EQ(mLog, (TColumnLog{"0:0 on 60 v100 i0", "0:0 off"}));
  EXPECT_EQ(Handler().HeldNoteCount(), 0);
}

TEST_F(TLiveInputFixture, SwitchedOffPreferencesDropTheirMessages) {
  TMidiIO& midi = *TMidiIO::Instance();
  midi.mRecordAndPlayVelocity = false;
  midi.mRecordAndPlayControllers = false;
  midi.mRecordAndPlayChannelPressure = false;
  Handler().PostNoteOn(-1, 60, 20, false, true, 0);
  Handler().PostController(10, 1, 0);
  Handler().PostPitchBend(0, 64, 0);
  Handler().PostChannelPressure(5, 0);
  DrainAudioRole();
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    Handler().Controller(-1, -1, 10, 1);
  }
  EXPECT_EQ(mLog, TColumnLog{"0:0 on 60 v127 i0"});
  EXPECT_EQ(Instrument(0).mControllers, 0);
  EXPECT_EQ(Instrument(0).mPressures, 0);
  EXPECT_EQ(Instrument(0).mLastPitchBend, -1);
}

// ---- threads

// On the audio thread a positive offset runs the note at that frame of the
// block (the engine's scheduler time); from another thread it waits for
// the Audio role and runs at once there. Listeners hear it in the GUI role.
TEST_F(TLiveInputFixture, PostedNotesRunAtTheirFrameOrInTheAudioRole) {
  RenderBlock(512);
  const int64_t start = mpEngine->SchedulerPosition();
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    Handler().PostNoteOn(-1, 60, 100, false, true, 100);
    Handler().PostNoteOn(-1, 62, 100, false, true, 0);
  }
  EXPECT_EQ(Handler().HeldNoteCount(), 1);
  EXPECT_EQ(Column(0, 0).mLastNoteOnTime, start);
  RenderBlock(512);
  EXPECT_EQ(Handler().HeldNoteCount(), 2);
  EXPECT_EQ(Column(0, 1).mLastNoteOnTime, start + 100);

  VelmoraTest::RunInRole(kThreadRoleMidi, [&] {
    Handler().PostNoteOn(-1, 64, 100, false, true, 100);
    Handler().PostNoteOff(60, true, 0);
  });
  VelmoraTest::RunInRole(kThreadRoleNone, [&] {
    // The OSC server's thread calls the handler itself.
    Handler().NoteOn(-1, -1, -1, 65, 90, -1, false, true, true);
  });
  EXPECT_EQ(Handler().HeldNoteCount(), 2);
  DrainAudioRole();
  EXPECT_EQ(Handler().HeldNoteCount(), 3);
  EXPECT_EQ(Column(0, 2).mLastNoteOnTime, mpEngine->SchedulerPosition());
  EXPECT_EQ(Handler().NoteState(65)[0].mVelocity, 90);

  DrainGuiRole();
  EXPECT_EQ(mNotifications.mEvents.size(), 5u);
  for (TThreadRole role : mNotifications.mRoles) {
    EXPECT_EQ(role, kThreadRoleGui);
  }
}

// Notes, controllers, sustain and glide over blocks of 64 to 512 frames:
// nothing on the audio thread allocates, locks or calls the system.
TEST_F(TLiveInputFixture, LiveInputOverBlocksStaysRealtime) {
  InstallColumnPlayers(nullptr);
  Instrument(1).mMonophonic = true;
  Instrument(1).mGlide = 8;
  const int32_t instance = CurrentInstanceIndex();
  int32_t glides = 0;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    TThreadManager& threads = *TThreadManager::Instance();
    TThreadCommunicator& communicator = *TThreadCommunicator::Instance();
    for (int block = 0; block < 400; ++block) {
      const bool counted = block >= 8;
      if (counted) probe.Begin();
      const int32_t frames = 64 << (block % 4);
      TNoteOnOffInputHandler& handler = Handler();
      const int32_t note = 36 + block % 48;
      handler.PostNoteOn(-1, note, 1 + block % 127, false, true, block % frames);
      handler.PostNoteOff(note - 3, true, frames - 1);
      handler.PostController(64, block % 20 < 10 ? 127 : 0, 3);
      handler.PostController(1, block % 128, 5);
      handler.PostPitchBend(block % 128, 64, 7);
      handler.PostAftertouch(note, 64, 9);
      handler.NoteOn(1, 1, -1, 40 + block % 3, 100, -1, false, true, true);
      if (block % 3 == 2) {
        handler.NoteOff(1, 1, 40 + (block + 1) % 3, -1, true, true);
      }
      if (block % 50 == 49) {
        handler.ResetAllNotes();
      }
      mpEngine->Process({}, {}, {}, {}, frames, nullptr);
      if (counted) probe.End();
      // The GUI's side, not counted.
      threads.SetCurrentThreadInfo({kThreadRoleGui, -1});
      communicator.ProcessCommands();
      threads.SetCurrentThreadInfo({kThreadRoleAudio, -1});
    }
  });
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
    glides += Column(1, column).mGlides;
  }
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  EXPECT_GT(Column(0, 0).mNoteOns, 10);
  EXPECT_GT(glides, 10);
  EXPECT_GT(Instrument(0).mControllers, 100);
  for (int32_t note = 0; note < TNoteOnOffInputHandler::kInputNoteCount; ++note) {
    EXPECT_EQ(Handler().NoteState(note).Capacity(), TNoteOnOffInputHandler::kHeldNotesPerInputNote);
  }
  EXPECT_EQ(Handler().InstrumentStates().Capacity(), TNoteOnOffInputHandler::kInstrumentStateRoom);
}

}  // namespace LiveInputTest

}  // namespace velmora
