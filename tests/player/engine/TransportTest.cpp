/*
 * Drives a player engine without an audio device and checks where playback goes. Edits are made on
 * the document or requests posted from the GUI role, DrainAudioRole() brings them to the engine,
 * and rendering in the Audio role then moves the song on. A probe logs slot and line at each line
 * start, and most checks compare that log with positions worked out by hand. Other tests put
 * recording column players into tracks to see stops and metronome clicks, and two count
 * allocations while blocks are processed. The plug-in fixture at the end repeats the setup with
 * the one-bar loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "foundation/system/Messages.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/LineTestSupport.h"
#include "player/engine/PlayerEngineCommands.h"
#include "player/engine/PlayerSongTestSupport.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using TPosition = std::pair<int32_t, int32_t>;

// 44.1 kHz, 120 BPM and 4 lines per beat: a line lasts 5512.5 frames.
constexpr double kFramesPerLine = 5512.5;

// Writes the engine's slot and line at every line's first tick.
class TPositionLog : public TSequencerProbe {
 public:
  explicit TPositionLog(TPlayerEngine& engine) : mEngine(engine) {}
  // Logging tick 0 alone gives one entry per line start. A line held by a pattern delay is logged
  // again each time, and a stopped engine goes on adding entries for the line it rests on.
  void TickStart(int32_t offset, int32_t tick) override {
    if (tick == 0) {
      mPositions.emplace_back(mEngine.PlayingSequenceIndex(), mEngine.PlayingLineInPattern());
    }
  }
  TPlayerEngine& mEngine;
  std::vector<TPosition> mPositions;
};

// A column player that writes its stops: "stop <track>".
class TStopRecorder : public TPlayerTrackColumnPlayer {
 public:
  // The log belongs to the test and is shared by the recorders of several tracks, so its order is
  // the order of the stops across tracks.
  TStopRecorder(std::vector<std::string>& log, int32_t track)
      : TPlayerTrackColumnPlayer(0), mLog(log), mTrack(track) {}
  void DirectStop(int32_t delay, int32_t flag) override {
    mLog.push_back("stop " + std::to_string(mTrack));
  }

 private:
  std::vector<std::string>& mLog;
  int32_t mTrack;
};

// Writes the notes it is given with the engine's line: "12: 48 -2 v 64".
class TClickRecorder : public TPlayerTrackColumnPlayer {
 public:
  // The 9 given to the base is the column this player is put into on the master track.
  TClickRecorder(std::vector<std::string>& log, const TPlayerEngine& engine)
      : TPlayerTrackColumnPlayer(9), mLog(log), mEngine(engine) {}
  // The line is read from the engine during the call, so an entry shows where playback stood when
  // the note came, not when the log is compared.
  void DirectNoteOn(int32_t note, int32_t instrument, float volume, int32_t volumeValue,
                    int32_t panningValue, bool glide, bool autoseek) override {
    mLog.push_back(std::to_string(mEngine.PlayingLineInPattern()) + ": " + std::to_string(note) +
                   " " + std::to_string(instrument) + " v " + std::to_string(volumeValue));
  }

 private:
  std::vector<std::string>& mLog;
  const TPlayerEngine& mEngine;
};

// The last box shown.
struct TShownBox {
  TString mText;
  TString mCaption;
  int mCount = 0;
};
// The hook is a plain function without a context argument, so what it sees has to go into a
// global. The test resets it before use.
TShownBox gShownBox;

TString RecordBox(TMessageKind kind, const TString& text, const TString& caption,
                  const TStringList& buttons, const TString& icon) {
  gShownBox.mText = text;
  gShownBox.mCaption = caption;
  ++gShownBox.mCount;
  return TString();
}

}  // namespace

// A song of four slots playing patterns 0 to 3 of 16 lines at 120 BPM, 4
// lines per beat and 12 ticks per line, played by an engine on its own
// (not the plug-in's one-bar loop).
class TransportTest : public TDocumentEngineFixture {
 protected:
  void PrepareDocument() override { MakeSongOfOneBarSlots(*mpDocument, kSlots); }
  bool PluginMode() const override { return false; }
  // The base comes first because it provides mpEngine. The log needs that engine, so it is made
  // after it and installed last.
  void SetUp() override {
    TDocumentEngineFixture::SetUp();
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->SetSampleRate(44100);
    mpEngine->SetBlockSize(512);
    mpLog.reset(new TPositionLog(*mpEngine));
    mpEngine->SetSequencerProbe(mpLog.get());
  }
  // One test destroys the engine and sets mpEngine to null, hence the check. Otherwise the probe
  // is taken out first, so that nothing the base does while tearing down reaches the log.
  void TearDown() override {
    if (mpEngine) {
      mpEngine->SetSequencerProbe(nullptr);
    }
    TDocumentEngineFixture::TearDown();
  }

  // Runs in the Audio role, as the transport's requests do.
  template <typename TCall>
  void Audio(TCall call) {
    TScopedThreadRole role(kThreadRoleAudio);
    call(*mpEngine);
  }
  // Splits the frames into blocks of at most 512, the block size given in SetUp: 16536 frames
  // become 32 full blocks and one of 152. The single buffer holds four channels of 512 samples,
  // and what is rendered into them is not looked at.
  void Render(int64_t frames) {
    std::vector<float> samples(4 * 512);
    float* left[] = {&samples[0], &samples[512]};
    float* right[] = {&samples[1024], &samples[1536]};
    TScopedThreadRole role(kThreadRoleAudio);
    while (frames > 0) {
      const int32_t block = int32_t(std::min<int64_t>(frames, 512));
      mpEngine->Process({}, {}, {left, 2}, {right, 2}, block, nullptr);
      frames -= block;
    }
  }
  // Renders until `lines` more lines have started.
  void RenderLines(int32_t lines) {
    // The target counts from the entries already logged. Blocks of 64 frames are far shorter than
    // a line, so rendering stops just after the wanted line has started and does not run into the
    // next. The guard ends the loop if no more lines come, and the test then fails on its
    // positions instead of hanging.
    const size_t target = mpLog->mPositions.size() + size_t(lines);
    for (int guard = 0; mpLog->mPositions.size() < target && guard < 100000; ++guard) {
      Render(64);
    }
  }
  // Starts at the slot's first line and plays `lines` lines.
  std::vector<TPosition> Play(int32_t slot, int32_t lines) {
    Audio([&](TPlayerEngine& engine) { engine.StartPlayingAt(slot, 0, true, true); });
    mpLog->mPositions.clear();
    RenderLines(lines);
    return mpLog->mPositions;
  }
  TPatternSequence& Sequence() { return *mpDocument->PatternSequence(); }
  // The engine's own copy of the sequence. It follows an edit of Sequence() once DrainAudioRole()
  // has run, so tests drain between an edit and a look at the mirror.
  const TPlayerPatternSequence& Mirror() { return mpEngine->PlayerSong().Sequence(); }

  static constexpr int kSlots = 4;
  std::unique_ptr<TPositionLog> mpLog;
};

// ---- the sequence's mirror

TEST_F(TransportTest, TheSequenceMirrorFollowsEveryEditOfTheDocument) {
  // Drains, then compares slot by slot. The ASSERT leaves only this lambda, so a wrong slot count
  // skips the comparison of that step while the later steps still run.
  const auto expectMirror = [&](const char* step) {
    DrainAudioRole();
    ASSERT_EQ(Sequence().PositionCount(), Mirror().SlotCount()) << step;
    int32_t highest = 0;
    for (int slot = 0; slot < Sequence().PositionCount(); ++slot) {
      EXPECT_EQ(Sequence().Entry(slot)->Pattern(), Mirror().PatternAt(slot)) << step;
      // The mirror is expected to give the muted tracks in ascending order while the document
      // keeps the order of adding, so a copy is sorted before the comparison.
      TList<int> muted = Sequence().MutedTracksOf(slot);
      muted.Sort();
      EXPECT_EQ(muted, Mirror().MutedTracksAt(slot)) << step << " slot " << slot;
      highest = std::max(highest, Sequence().Entry(slot)->Pattern());
    }
    EXPECT_EQ(Sequence().UsedPatterns(), Mirror().UsedPatterns()) << step;
    EXPECT_EQ(highest, Mirror().MaxPatternIndex()) << step;
  };
  expectMirror("built");
  Sequence().SetSongLength(6);
  // Pattern 7 in the last slot lifts the highest pattern above the slot count, so a mirror that
  // took one for the other would show here.
  Sequence().SetPatternAt(5, 7, false);
  expectMirror("grown");
  // Track 3 goes in before track 0 to make the document's order differ from the sorted one.
  Sequence().Entry(1)->MutedTracks().Append(3);
  Sequence().Entry(1)->MutedTracks().Append(0);
  expectMirror("muted");
  // The swap has to carry pattern and muted tracks together. Pattern 7 is then in slot 1, so the
  // cut to two slots below leaves the highest pattern at 7, while the muted tracks go with slot 5.
  Sequence().Entries().Swap(1, 5);
  expectMirror("swapped");
  Sequence().SetSongLength(2);
  expectMirror("shrunk");
  // Slots outside the sequence answer with -1 and an empty list, on either side of it.
  EXPECT_EQ(-1, Mirror().PatternAt(2));
  EXPECT_TRUE(Mirror().MutedTracksAt(-1).IsEmpty());
}

TEST_F(TransportTest, NextSequenceIndexLoopsWithinTheRangeOnlyWhenItReachesThatFar) {
  Sequence().SetSongLength(8);
  DrainAudioRole();
  struct TCase {
    int32_t mCurrent;
    TSequenceRange mLoop;
    int32_t mNext;
  };
  // With 8 slots and the range (2, 4), slot 4 goes back to 2, but slot 5 is already past the range
  // and goes on to 6, and slot 7 wraps to 0. An empty range loops nothing, which is different from
  // (0, 0), where slot 0 repeats itself.
  const TCase cases[] = {
      {4, {2, 4}, 2}, {2, {2, 4}, 3}, {5, {2, 4}, 6}, {7, {2, 4}, 0},
      {3, {}, 4},     {7, {}, 0},     {0, {0, 0}, 0}, {1, {0, 0}, 2},
  };
  for (const TCase& row : cases) {
    EXPECT_EQ(row.mNext, Mirror().NextSequenceIndex(row.mCurrent, row.mLoop))
        << row.mCurrent << " in (" << row.mLoop.mFirst << ", " << row.mLoop.mLast << ")";
  }
}

TEST_F(TransportTest, ASlotMutesATrackDirectlyOrThroughItsGroups) {
  mpDocument->AddTrackToGroup(mpDocument->Tracks().At(0), mpDocument->Tracks().At(1));
  DrainAudioRole();
  const TPlayerSong& song = mpEngine->PlayerSong();
  int32_t member = -1;
  int32_t group = -1;
  // The indices are taken from the engine's song after the grouping instead of being assumed from
  // the document's order.
  for (int32_t t = 0; t < song.TrackCount(); ++t) {
    if (const TPlayerTrack* parent = song.Track(t)->ParentGroup()) {
      member = t;
      group = parent->Index();
    }
  }
  ASSERT_GE(member, 0);
  // Muting works downwards only: the group muted in slot 2 silences its member too, while the
  // member muted in slot 3 leaves the group sounding. Slot 9 is past the four slots and mutes
  // nothing.
  Sequence().Entry(2)->MutedTracks().Append(group);
  Sequence().Entry(3)->MutedTracks().Append(member);
  DrainAudioRole();
  EXPECT_TRUE(Mirror().IsTrackMutedAt(member, 2));
  EXPECT_TRUE(Mirror().IsTrackMutedAt(group, 2));
  EXPECT_TRUE(Mirror().IsTrackMutedAt(member, 3));
  EXPECT_FALSE(Mirror().IsTrackMutedAt(group, 3));
  EXPECT_FALSE(Mirror().IsTrackMutedAt(member, 1));
  EXPECT_FALSE(Mirror().IsTrackMutedAt(member, 9));
}

TEST_F(TransportTest, MutingTracksOfThePlayingSlotStopsTheirNotesOnly) {
  std::vector<std::string> log;
  TPlayerSong& song = mpEngine->PlayerSong();
  Audio([&](TPlayerEngine&) {
    for (int32_t t = 0; t < 2; ++t) {
      song.Track(t)->SetNoteColumnPlayer(0, new TStopRecorder(log, t));
    }
  });
  Play(1, 1);
  // Starting may send stops of its own, so the log is emptied before the edits under test.
  log.clear();
  Sequence().Entry(1)->MutedTracks().Append(1);
  // Slot 2 is not playing yet, so this mute must stay silent now. It takes effect when playback
  // enters that slot below.
  Sequence().Entry(2)->MutedTracks().Append(0);
  DrainAudioRole();
  // Nothing is rendered between the edit and this check, so the stop comes from the drain itself
  // and does not wait for the next line.
  EXPECT_EQ((std::vector<std::string>{"stop 1"}), log);
  log.clear();
  Sequence().Entry(1)->MutedTracks().RemoveAt(0);
  DrainAudioRole();
  EXPECT_TRUE(log.empty());
  // Into slot 2, where track 0 is muted and track 1 no longer is.
  Audio([](TPlayerEngine& engine) { engine.SetCurrentLine(15); });
  RenderLines(2);
  EXPECT_EQ((std::vector<std::string>{"stop 0"}), log);
  // What plays asks the playing slot too.
  EXPECT_TRUE(song.IsTrackMuted(0));
  // Without a slot argument the song answers for the playing slot, now 2. IsMutedAt() takes the
  // slot and still tells slot 1 apart.
  EXPECT_FALSE(song.IsTrackMuted(1));
  EXPECT_TRUE(song.Track(0)->IsMutedAt(2));
  EXPECT_FALSE(song.Track(0)->IsMutedAt(1));
}

// ---- loops

TEST_F(TransportTest, ABeatLoopBecomesTheBestFittingLoop) {
  struct TCase {
    double mStart;
    double mEnd;
    int32_t mPlayMode;
    bool mBlock;
    int32_t mBlockStart;
    int32_t mBlockLength;
    int32_t mCoefficient;
    TPlayerEngine::TLoopKind mKind;
  };
  const TCase cases[] = {
      {0.0, 4.0, 1, false, 0, 0, 0, TPlayerEngine::kPatternLoop},
      {1.0, 2.0, 0, true, 4, 4, 4, TPlayerEngine::kBlockLoop},
      {0.5, 1.0, 0, true, 2, 2, 8, TPlayerEngine::kBlockLoop},
      {0.5, 1.5, 0, true, 2, 4, 4, TPlayerEngine::kBlockLoop},
      {0.0, 0.01, 0, false, 0, 0, 0, TPlayerEngine::kNoLoop},
      {4.0, 12.0, 0, false, 0, 0, 0, TPlayerEngine::kSequenceRangeLoop},
  };
  for (const TCase& row : cases) {
    Audio([&](TPlayerEngine& engine) {
      // Switches off what the row before has set, so each row is judged from a state without a
      // beat loop.
      engine.SetLoopModeFromBeatLoop(false, 0.0, 0.0);
      engine.SetLoopModeFromBeatLoop(true, row.mStart, row.mEnd);
      const std::string name = std::to_string(row.mStart) + ".." + std::to_string(row.mEnd);
      EXPECT_EQ(row.mPlayMode, engine.PlayMode()) << name;
      EXPECT_EQ(row.mBlock, engine.IsBlockLoopOn()) << name;
      EXPECT_FALSE(engine.IsFreeBeatLoopOn()) << name;
      EXPECT_EQ(row.mKind, engine.LoopKind()) << name;
      // The block's values are compared only in rows that expect a block loop; the zeros in the
      // other rows are not checked.
      if (row.mBlock) {
        EXPECT_EQ(row.mBlockStart, engine.BlockLoopStart()) << name;
        EXPECT_EQ(row.mBlockLength, engine.BlockLoopLength()) << name;
        EXPECT_EQ(row.mCoefficient, engine.LoopCoefficient()) << name;
      }
      EXPECT_NEAR(row.mKind == TPlayerEngine::kNoLoop ? 0.0 : row.mStart, engine.LoopStartBeats(),
                  1e-9)
          << name;
    });
  }
  Audio([](TPlayerEngine& engine) {
    // Slot 1 covers beats 4 to 8 and slot 2 beats 8 to 12. The end is exclusive, so a loop ending
    // at 12 does not take in slot 3.
    engine.SetLoopModeFromBeatLoop(true, 4.0, 12.0);
    EXPECT_EQ(1, engine.SequenceLoopRange().mFirst);
    EXPECT_EQ(2, engine.SequenceLoopRange().mLast);
  });
}

TEST_F(TransportTest, LoopRangesPastTheSequenceAreClearedOrClamped) {
  Audio([](TPlayerEngine& engine) {
    // Reversed ends are put in order, a last slot past the sequence is pulled back to slot 3, and
    // a range that lies wholly past the sequence becomes empty.
    engine.SetSequenceLoopRange(3, 1);
    EXPECT_EQ(1, engine.SequenceLoopRange().mFirst);
    EXPECT_EQ(3, engine.SequenceLoopRange().mLast);
    engine.SetSequenceLoopRange(2, 40);
    EXPECT_EQ(3, engine.SequenceLoopRange().mLast);
    engine.SetSequenceLoopRange(9, 12);
    EXPECT_TRUE(engine.SequenceLoopRange().IsEmpty());
  });
}

TEST_F(TransportTest, LinesAdvanceThroughTheSequenceAndItsLoops) {
  struct TCase {
    const char* mName;
    int32_t mStartSlot;
    TSequenceRange mRange;
    int32_t mPlayMode;
    TPosition mAfter16;
    int32_t mLoops;
  };
  // A loop is counted when playback goes back: from slot 3 to 0, from a range's end to its start,
  // or to the same pattern again. Moving from slot 1 up into the range (2, 3) is no loop.
  const TCase cases[] = {
      {"next slot", 0, {}, 0, {1, 0}, 0},     {"past the end", 3, {}, 0, {0, 0}, 1},
      {"range end", 3, {2, 3}, 0, {2, 0}, 1}, {"range before", 1, {2, 3}, 0, {2, 0}, 0},
      {"pattern loop", 2, {}, 1, {2, 0}, 1},
  };
  for (const TCase& row : cases) {
    Audio([&](TPlayerEngine& engine) {
      // Range and play mode are both set for every row, before the start, so that nothing of the
      // row before decides where this one goes.
      engine.SetSequenceLoopRange(row.mRange.mFirst, row.mRange.mLast);
      engine.ApplyPlayMode(row.mPlayMode);
      engine.StartPlayingAt(row.mStartSlot, row.mPlayMode, true, true);
    });
    mpLog->mPositions.clear();
    // 16 lines play the start slot through, and the 17th shows where playback goes from there.
    RenderLines(17);
    ASSERT_EQ(17u, mpLog->mPositions.size()) << row.mName;
    EXPECT_EQ(TPosition(row.mStartSlot, 0), mpLog->mPositions[0]) << row.mName;
    EXPECT_EQ(TPosition(row.mStartSlot, 15), mpLog->mPositions[15]) << row.mName;
    EXPECT_EQ(row.mAfter16, mpLog->mPositions[16]) << row.mName;
    // The rows expect 0, 1, 1, 0, 1 and not a growing sum, so each start has to begin the count
    // anew.
    EXPECT_EQ(row.mLoops, mpEngine->LoopCount()) << row.mName;
  }
}

TEST_F(TransportTest, BlockLoopJumpAndQueuedSlotMoveTheLineAtTheLineStart) {
  // A block of 4 lines around line 5.
  Play(0, 6);
  Audio([](TPlayerEngine& engine) { engine.SetBlockLoop(true, 4); });
  mpLog->mPositions.clear();
  RenderLines(4);
  EXPECT_EQ((std::vector<TPosition>{{0, 6}, {0, 7}, {0, 4}, {0, 5}}), mpLog->mPositions);
  EXPECT_EQ(1, mpEngine->LoopCount());
  Audio([](TPlayerEngine& engine) { engine.SetBlockLoop(false, 4); });

  // A jump ends the pattern and the next starts at the jump's line.
  Play(1, 3);
  Audio([](TPlayerEngine& engine) { EXPECT_FALSE(engine.SetJump(6)); });
  mpLog->mPositions.clear();
  RenderLines(2);
  EXPECT_EQ((std::vector<TPosition>{{2, 6}, {2, 7}}), mpLog->mPositions);
  // On to the next slot: no loop.
  EXPECT_EQ(0, mpEngine->LoopCount());

  // A jump line past the next pattern starts it at 0; a queued slot comes
  // next instead of the following one.
  Play(0, 15);
  Audio([](TPlayerEngine& engine) {
    engine.QueueSequencePosition(3);
    engine.SetJump(99);
  });
  mpLog->mPositions.clear();
  RenderLines(2);
  EXPECT_EQ((std::vector<TPosition>{{3, 0}, {3, 1}}), mpLog->mPositions);
}

TEST_F(TransportTest, APatternDelayHoldsTheLineWhileTheSongPositionAdvances) {
  Play(0, 4);
  double before = 0.0;
  Audio([&](TPlayerEngine& engine) {
    engine.SetPatternDelay(2);
    before = engine.StraightSongPositionInBeats();
    EXPECT_TRUE(engine.IsPatternDelayRunning());
  });
  mpLog->mPositions.clear();
  RenderLines(2);
  EXPECT_EQ((std::vector<TPosition>{{0, 3}, {0, 3}}), mpLog->mPositions);
  EXPECT_NEAR(before + 0.5, mpEngine->StraightSongPositionInBeats(), 1e-9);
  EXPECT_FALSE(mpEngine->IsPatternDelayRunning());
  RenderLines(1);
  EXPECT_EQ(TPosition(0, 4), mpLog->mPositions.back());
}

TEST_F(TransportTest, AFreeBeatLoopJumpsBackBeforeItsEnd) {
  Audio([](TPlayerEngine& engine) { engine.SetFreeBeatLoop(true, 1.0, 2.0); });
  const std::vector<TPosition> positions = Play(0, 10);
  EXPECT_EQ((std::vector<TPosition>{
                {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 4}, {0, 5}}),
            positions);
  EXPECT_EQ(TPlayerEngine::kFreeBeatLoop, mpEngine->LoopKind());
}

TEST_F(TransportTest, PositionsInBeatsFollowTheSongTime) {
  const std::vector<TPosition> played = Play(1, 3);
  ASSERT_EQ(3u, played.size());
  Audio([](TPlayerEngine& engine) {
    EXPECT_DOUBLE_EQ(4.0, engine.SlotStartBeats());
    // Slot 1 starts at beat 4 and two lines past its start add 2 / 4 of a beat.
    EXPECT_DOUBLE_EQ(4.5, engine.StraightSongPositionInBeats());
    EXPECT_DOUBLE_EQ(16.0, engine.SongLengthBeats());
    engine.SetPositionInBeats(9.25);
    EXPECT_EQ(2, engine.PlayingSequenceIndex());
    EXPECT_EQ(5, engine.PlayingLineInPattern());
    // Past the end the last slot repeats; before the start the song wraps.
    engine.SetPositionInBeats(21.0);
    EXPECT_EQ(3, engine.PlayingSequenceIndex());
    EXPECT_EQ(4, engine.PlayingLineInPattern());
    engine.SetPositionInBeats(-2.0);
    EXPECT_EQ(3, engine.PlayingSequenceIndex());
    EXPECT_EQ(8, engine.PlayingLineInPattern());
    // Slot and line are clamped to the last valid one here, not wrapped. A slot past the sequence
    // reports 64 lines.
    engine.SetCurrentPosInSequencer(40);
    EXPECT_EQ(3, engine.PlayingSequenceIndex());
    engine.SetCurrentLine(99);
    EXPECT_EQ(15, engine.PlayingLineInPattern());
    EXPECT_EQ(64, engine.LinesOfSequenceSlot(7));
  });
}

TEST_F(TransportTest, StartingTheRunningSlotAgainKeepsItsPlace) {
  Play(1, 2);
  // Moves into the line by more than two ticks of about 459 frames, so the tick index is no longer
  // 0 and a restart of the line would be noticed.
  Render(1000);
  int64_t frames = 0;
  int32_t tick = 0;
  Audio([&](TPlayerEngine& engine) {
    frames = engine.TotalFrames();
    tick = engine.TickIndex();
    EXPECT_FALSE(engine.ChaseNeeded());
    engine.QueueSequencePosition(3);
    engine.StartPlayingAt(1, 0, false, false);
    EXPECT_EQ(frames, engine.TotalFrames());
    EXPECT_EQ(tick, engine.TickIndex());
    EXPECT_EQ(1, engine.PlayingLineInPattern());
    EXPECT_FALSE(engine.ChaseNeeded());
    // The queued slot was dropped: the pattern ends into the next one.
    engine.SetCurrentLine(15);
  });
  mpLog->mPositions.clear();
  RenderLines(2);
  ASSERT_EQ(2u, mpLog->mPositions.size());
  EXPECT_EQ(TPosition(2, 0), mpLog->mPositions[0]);
}

TEST_F(TransportTest, StopSongEndsPlaybackAndItsPendingMoves) {
  Play(2, 5);
  Audio([](TPlayerEngine& engine) {
    engine.QueueSequencePosition(0);
    engine.SetPatternDelay(3);
    // Stopping keeps the slot and the line but sets the tick back to 0 and ends the delay. The
    // queued slot 0 must not be entered afterwards either.
    engine.StopSong();
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(engine.IsPatternDelayRunning());
    EXPECT_EQ(2, engine.PlayingSequenceIndex());
    EXPECT_EQ(0, engine.TickIndex());
  });
  mpLog->mPositions.clear();
  // With the tick back at 0, lines start at frames 0, 5512.5 and 11025. The fourth would come at
  // 16537.5, just past the 16536 frames rendered, so exactly three are logged.
  Render(3 * 5512);
  // Stopped, the line stays and idle lines are counted.
  ASSERT_EQ(3u, mpLog->mPositions.size());
  EXPECT_EQ(TPosition(2, 4), mpLog->mPositions.back());
  EXPECT_EQ(3, mpEngine->IdleLines());
}

// ---- boundaries

TEST_F(TransportTest, FramesUntilBoundaryCountsToTheNextLineBeatOrBar) {
  Play(0, 1);
  Render(1000);
  Audio([](TPlayerEngine& engine) {
    const double left = kFramesPerLine - engine.FramePositionInLine();
    EXPECT_EQ(0, engine.FramesUntilBoundary(0));
    EXPECT_NEAR(left, engine.FramesUntilBoundary(1), 1.0);
    EXPECT_NEAR(left + 3 * kFramesPerLine, engine.FramesUntilBoundary(2), 2.0);
    EXPECT_NEAR(left + 15 * kFramesPerLine, engine.FramesUntilBoundary(3), 8.0);
  });

  // At a line start inside the command phase a beat's first line is the
  // boundary itself.
  struct TAsk : TCommand {
    explicit TAsk(TPlayerEngine& engine) : mEngine(engine) {}
    // Runs from inside Process(), where the command phase can be observed. The answers are kept in
    // fields to be compared after rendering.
    void Execute() override {
      mInPhase = mEngine.IsInCommandPhase();
      mBeat = mEngine.FramesUntilBoundary(2);
    }
    TPlayerEngine& mEngine;
    bool mInPhase = false;
    // Starts at -1 so that the expected 0 can only come from a command that has run.
    int32_t mBeat = -1;
  };
  TPtr<TAsk> ask(new TAsk(*mpEngine));
  Audio([&](TPlayerEngine& engine) {
    engine.StartPlayingAt(0, 0, true, true);
    engine.SendCommand(ask.Get(), 0);
  });
  Render(64);
  EXPECT_TRUE(ask->mInPhase);
  EXPECT_EQ(0, ask->mBeat);
}

// ---- metronome

TEST_F(TransportTest, TheMetronomeClicksEveryBeatAndLouderOnTheBar) {
  struct TCase {
    int32_t mLinesPerBeat;
    int32_t mBeatsPerBar;
    std::vector<std::string> mClicks;
  };
  const TCase cases[] = {
      // 0 takes the song's 4 lines per beat.
      {0,
       4,
       {"0: 60 -2 v 127", "4: 48 -2 v 64", "8: 48 -2 v 64", "12: 48 -2 v 64", "16: 60 -2 v 127"}},
      {2,
       3,
       {"0: 60 -2 v 127", "2: 48 -2 v 64", "4: 48 -2 v 64", "6: 60 -2 v 127", "8: 48 -2 v 64",
        "10: 48 -2 v 64", "12: 60 -2 v 127", "14: 48 -2 v 64", "16: 48 -2 v 64"}},
      // Without beats per bar no beat starts a bar.
      {8, 0, {"0: 48 -2 v 64", "8: 48 -2 v 64", "16: 48 -2 v 64"}},
  };
  mpDocument->PatternPool()->SetNumberOfLines(0, 64);
  std::vector<std::string> log;
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  prefs.mMetronomeIsOn = true;
  prefs.mMetronomeVolume = 1.0f;
  Audio([&](TPlayerEngine& engine) {
    TPlayerTrack& master = *engine.PlayerSong().MasterTrack();
    master.SetNoteColumnPlayer(9, new TClickRecorder(log, engine));
  });
  for (const TCase& row : cases) {
    prefs.mMetronomeLinesPerBeat = row.mLinesPerBeat;
    prefs.mMetronomeBeatsPerBar = row.mBeatsPerBar;
    // The changed preferences have to reach the engine before playback starts, and the log is
    // emptied after that so it holds this row's clicks alone.
    DrainAudioRole();
    log.clear();
    Play(0, 17);
    EXPECT_EQ(row.mClicks, log) << row.mLinesPerBeat << " lines, " << row.mBeatsPerBar;
  }
  prefs.mMetronomeIsOn = false;
  DrainAudioRole();
  log.clear();
  Play(0, 17);
  EXPECT_TRUE(log.empty());
}

// ---- the GUI's side

TEST_F(TransportTest, RequestsFromTheGuiRunInTheAudioRole) {
  // The test program suppresses boxes; this test reads them.
  EndSuppressDialogs();
  SetMessageBoxHook(&RecordBox);
  gShownBox = TShownBox();
  {
    TScopedThreadRole role(kThreadRoleGui);
    // The GUI call only posts a request. Until the drain below, the engine reports a requested
    // start but does not play.
    mpEngine->StartPlaying(2, 0, true);
    EXPECT_TRUE(mpEngine->IsStartRequested());
  }
  // No driver runs: the request is posted all the same, and a box tells.
  EXPECT_EQ(1, gShownBox.mCount);
  EXPECT_EQ(TString(u"Audio IO disabled"), gShownBox.mCaption);
  EXPECT_TRUE(gShownBox.mText.StartsWith(
      TString(u"Can not start playing because Audio IO is disabled.\n\nSet up an audio device")));
  // The text's placeholder must have been replaced before the box is shown.
  EXPECT_EQ(-1, gShownBox.mText.Find(TString(u"$MProductString")));
  // Hook and suppression are put back before the remaining steps, so later boxes, in this test or
  // others, are handled as usual again.
  SetMessageBoxHook(nullptr);
  BeginSuppressDialogs();
  EXPECT_FALSE(mpEngine->IsPlaying());
  DrainAudioRole();
  EXPECT_TRUE(mpEngine->IsPlaying());
  EXPECT_FALSE(mpEngine->IsStartRequested());
  EXPECT_EQ(2, mpEngine->PlayingSequenceIndex());

  {
    TScopedThreadRole role(kThreadRoleGui);
    mpEngine->SetPlaybackSequencePosition(3, true);
    mpEngine->SetPlaybackLine(7, false);
    // Beats 12 to 16 are exactly slot 3, so the beat loop arrives as a pattern loop, play mode 1.
    mpEngine->SetBeatLoop(true, 12.0, 16.0);
  }
  DrainAudioRole();
  EXPECT_EQ(3, mpEngine->PlayingSequenceIndex());
  EXPECT_EQ(7, mpEngine->PlayingLineInPattern());
  EXPECT_EQ(1, mpEngine->PlayMode());
  {
    TScopedThreadRole role(kThreadRoleGui);
    mpEngine->SetPlayMode(0);
    mpEngine->SetPlaybackTime(5.0);
    mpEngine->StopPlaying();
  }
  DrainAudioRole();
  EXPECT_EQ(0, mpEngine->PlayMode());
  EXPECT_EQ(1, mpEngine->PlayingSequenceIndex());
  EXPECT_EQ(4, mpEngine->PlayingLineInPattern());
  EXPECT_FALSE(mpEngine->IsPlaying());

  // A request that runs after the engine went does nothing.
  TPlayerEngine::Destroy();
  // Tells TearDown that there is no engine left to take the probe from.
  mpEngine = nullptr;
  TPtr<TCommand> late(new TPlaySongRequest(0, 0, true));
  // The request was built without an engine pointer, so it has to look for one when it runs. It
  // must neither fail without one nor create a new one.
  late->Execute();
  EXPECT_EQ(nullptr, TPlayerEngine::Instance());
}

TEST_F(TransportTest, AStopDropsTheStartsWaitingForTheNextLine) {
  Play(0, 2);
  std::atomic<int> others{0};
  Audio([&](TPlayerEngine& engine) {
    TPtr<TCommand> start(new TPlaySongRequest(3, 0, true));
    // The same start is queued bare and inside a redirector, since the stop has to find it in both
    // forms. The unrelated command between them must survive.
    TPtr<TCommand> wrapped(new TPlayerEngineCommands::TTransportRedirector(&engine, start.Get()));
    TPtr<TCommand> other(new EngineTest::TCountingCommand(others));
    engine.QueueLineCommand(start.Get());
    engine.QueueLineCommand(other.Get());
    engine.QueueLineCommand(wrapped.Get());
    engine.StopSong();
  });
  // The next line start runs what is left in the queue, by which time the pointers of the block
  // above are gone. Only the counter may run: playback stays stopped in slot 0.
  RenderLines(1);
  EXPECT_FALSE(mpEngine->IsPlaying());
  EXPECT_EQ(0, mpEngine->PlayingSequenceIndex());
  EXPECT_EQ(1, others.load());
}

// ---- the audio thread

// Hundreds of blocks of playback with loops, jumps, queued slots and moves
// of the position, and as many stopped: no block allocates, locks or calls
// the system.
TEST_F(TransportTest, PlaybackWithLoopsAndJumpsStaysRealtime) {
  // Tempo, timing and groove commands on the way.
  TPatternPool& pool = *mpDocument->PatternPool();
  pool.PatternTrack(1, 0)->SetLine(2, LineTest::DocumentLineOf({{"ZT", 0x90}}), true);
  pool.PatternTrack(2, 0)->SetLine(10, LineTest::DocumentLineOf({{"ZT", 0x70}}), true);
  pool.PatternTrack(3, 1)->SetLine(5, LineTest::DocumentLineOf({{"ZL", 8}}), true);
  pool.PatternTrack(0, 1)->SetLine(7, LineTest::DocumentLineOf({{"ZL", 4}}), true);
  pool.PatternTrack(2, 1)->SetLine(3, LineTest::DocumentLineOf({{"ZG", 1}}), true);
  DrainAudioRole();
  // The position log grows a vector at each line start, which would count as an allocation in the
  // measured blocks.
  mpEngine->SetSequencerProbe(nullptr);
  Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
  const int32_t instance = CurrentInstanceIndex();
  std::vector<float> samples(4 * 512);
  float* left[] = {&samples[0], &samples[512]};
  float* right[] = {&samples[1024], &samples[1536]};
  int32_t loops = 0;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    // Instance and role are set inside the measured body, with the index taken outside, so the
    // engine calls find their context wherever the probe runs them.
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    TPlayerEngine& engine = *mpEngine;
    // Blocks 50 to 599 are counted while playing and 600 to 1099 while stopped. Each round of 50
    // makes the requests of the switch at fixed places, with arguments that vary with the block
    // number.
    for (int block = 0; block < 1100; ++block) {
      // The first round of 50 runs every request once uncounted: the
      // sanitizers' first check of a type makes system calls of their own.
      const bool counted = block >= 50;
      if (counted) {
        probe.Begin();
      }
      // The same requests while stopped, where the song time answers
      // from the song's commands rather than the engine's values.
      if (block == 600) {
        engine.StopSong();
      }
      switch (block % 50) {
        case 3: engine.SetJump(block % 16); break;
        case 11: engine.QueueSequencePosition(block % 4); break;
        case 17: engine.SetBlockLoop(true, 4); break;
        case 23: engine.SetBlockLoop(false, 4); break;
        case 29: engine.SetFreeBeatLoop(true, 2.0, 3.0); break;
        case 31: engine.SetFreeBeatLoop(false, 2.0, 3.0); break;
        case 37: engine.SetPositionInBeats(double(block % 20)); break;
        case 41: engine.SetSequenceLoopRange(1, 2); break;
        case 43: engine.SetPatternDelay(1); break;
        case 47:
          // No start after the stop at block 600, or the second half would no longer measure a
          // stopped engine.
          if (block < 600) {
            engine.StartPlayingAt(block % 4, 0, true, true);
          }
          break;
        default: break;
      }
      // Block sizes go through 64, 128, 256 and 512 and so stay within the 512 samples of each
      // channel.
      engine.Process({}, {}, {left, 2}, {right, 2}, 64 << (block % 4), nullptr);
      if (counted) {
        probe.End();
      }
      // A new start resets the count, so the highest value seen is kept, to prove at the end that
      // loops really took place.
      loops = std::max(loops, engine.LoopCount());
    }
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  // The count of system calls means something only where the probe was able to watch them.
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  EXPECT_FALSE(mpEngine->IsPlaying());
  EXPECT_GT(loops, 0);
}

// The song grows on the GUI's side while it plays: more slots, new and
// longer patterns, line delays. The song time's storage is made there, so
// neither the drains that bring the changes nor the blocks that ask the
// song time allocate.
TEST_F(TransportTest, AGrowingSongKeepsTheSongTimeRealtime) {
  TPatternPool& pool = *mpDocument->PatternPool();
  pool.PatternTrack(0, 0)->SetLine(1, LineTest::DocumentLineOf({{"ZG", 1}}), true);
  DrainAudioRole();
  mpEngine->SetSequencerProbe(nullptr);
  Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
  // Taken before any growth, for the comparison at the end.
  const TSongTimeAlgorithm::TRoomSize before = mpEngine->PlayerSong().SongTime().Reserved();
  const int32_t instance = CurrentInstanceIndex();
  std::vector<float> samples(4 * 512);
  float* left[] = {&samples[0], &samples[512]};
  float* right[] = {&samples[1024], &samples[1536]};
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TThreadManager& threads = *TThreadManager::Instance();
    TThreadCommunicator& communicator = *TThreadCommunicator::Instance();
    for (int step = 0; step < 60; ++step) {
      {
        // The GUI's side, not counted.
        threads.SetCurrentThreadInfo({kThreadRoleGui, -1});
        const int slot = Sequence().PositionCount();
        Sequence().SetSongLength(slot + 1);
        // Each step adds one slot with a pattern of its own number: step 0 puts pattern 4 into
        // slot 4. That pattern gets 16 + step lines, so the song time has both more and longer
        // patterns to cover.
        Sequence().SetPatternAt(slot, slot, false);
        pool.SetNumberOfLines(slot, 16 + step);
        pool.PatternTrack(slot, step % 2)
            ->SetLine(step % 16, LineTest::DocumentLineOf({{"ZD", 1}}), true);
        threads.SetCurrentThreadInfo({kThreadRoleAudio, -1});
      }
      // The first steps warm up what runs once only.
      const bool counted = step >= 3;
      if (counted) {
        probe.Begin();
      }
      // The drain lies inside the counted part on purpose: taking over the edits must not allocate
      // in the Audio role either.
      communicator.ProcessCommands();
      for (int block = 0; block < 4; ++block) {
        if (block == 2) {
          // Setting a position in beats makes the engine ask the song time in the middle of the
          // blocks, right after the song has grown.
          mpEngine->SetPositionInBeats(double(step));
        }
        mpEngine->Process({}, {}, {left, 2}, {right, 2}, 512, nullptr);
      }
      if (counted) {
        probe.End();
      }
    }
  });
  // (The drain holds the receiving role's lock, as every drain does.)
  EXPECT_EQ(counts.mAllocations, 0u);
  // The room grew with the song, and the song time saw every slot.
  EXPECT_GT(mpEngine->PlayerSong().SongTime().Reserved().mEntries, before.mEntries);
  EXPECT_EQ(mpEngine->PlayerSong().Sequence().SlotCount(), kSlots + 60);
  Audio([](TPlayerEngine& engine) {
    // The first four slots take 16 beats, so beat 17 lies in slot 4, the first one added.
    engine.SetPositionInBeats(double(kSlots * 4 + 1));
    EXPECT_EQ(engine.PlayingSequenceIndex(), kSlots);
  });
}

// ---- the plug-in's one-bar loop

class PluginTransportTest : public TransportTest {
 protected:
  // The base class reads this while setting up, so the inherited fixture runs unchanged with an
  // engine in plug-in mode.
  bool PluginMode() const override { return true; }
};

TEST_F(PluginTransportTest, TheLineWrapsAfterOneBarAndCountsALoop) {
  const std::vector<TPosition> positions = Play(2, 17);
  ASSERT_EQ(17u, positions.size());
  EXPECT_EQ(TPosition(2, 15), positions[15]);
  EXPECT_EQ(TPosition(2, 0), positions[16]);
  EXPECT_EQ(1, mpEngine->LoopCount());
  EXPECT_EQ(1, mpEngine->PlayMode());
}

}  // namespace velmora
