/*
 * Checks how tempo, lines per beat and ticks per line travel between a song document and the
 * engine playing it. A setter called in the Audio role changes the engine at once, while the song
 * gets the value only when the GUI role's queue is drained, and its notification then returns
 * through the Audio role's queue. The fixture's helpers wrap these drains, so a test must settle
 * before it reads the song after an engine write. The later tests put effect commands into pattern
 * lines and let a chase or a direct run of one line apply them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/engine/LineTestSupport.h"
#include "player/engine/PlayerSongTestSupport.h"

namespace velmora {

using LineTest::DocumentLineOf;

// Three slots of 16-line patterns 0 to 2 at 120 BPM, 4 lines per beat and
// 12 ticks per line, played by an engine of its own; the first two tracks
// show two effect columns.
class TempoTest : public TDocumentEngineFixture {
 protected:
  void PrepareDocument() override {
    TGlobalSongData& data = Data();
    data.BeatsPerMin() = 120.0f;
    data.LinesPerBeat() = 4;
    data.TicksPerLine() = 12;
    TPatternSequence& sequence = *mpDocument->PatternSequence();
    sequence.SetSongLength(3);
    // Slot n plays pattern n, so a command written into a pattern occurs at just one place in the
    // song, which the chase test counts on.
    for (int slot = 0; slot < 3; ++slot) {
      sequence.SetPatternAt(slot, slot, false);
      mpDocument->PatternPool()->SetNumberOfLines(slot, 16);
    }
    for (int t = 0; t < 2; ++t) {
      mpDocument->Tracks().At(t)->SetNumberOfVisibleEffectColumns(2);
    }
  }
  bool PluginMode() const override { return false; }
  void SetUp() override {
    TDocumentEngineFixture::SetUp();
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->SetSampleRate(44100);
  }

  template <typename TCall>
  void Audio(TCall call) {
    // The role lasts until the call returns, so expectations inside the call see the engine before
    // any queue is drained.
    TScopedThreadRole role(kThreadRoleAudio);
    call(*mpEngine);
  }
  TGlobalSongData& Data() { return *mpDocument->GlobalSongData(); }
  // The engine's writes reach the song in the GUI role, and come back.
  void Settle() {
    {
      // The GUI role goes first because the song's notifications arise while it applies the
      // engine's writes. Draining in the other order would leave them waiting in the Audio role's
      // queue.
      TScopedThreadRole role(kThreadRoleGui);
      TThreadCommunicator::Instance()->ProcessCommands();
    }
    DrainAudioRole();
  }
  // A document change the Audio role takes.
  template <typename TChange>
  void Change(TChange change) {
    // Engine writes still under way are delivered first, or they could land after the change and
    // overwrite it.
    Settle();
    change();
    DrainAudioRole();
  }
  // Writes the document's pattern only. The player's own pattern has the line after the next
  // DrainAudioRole, so drain before chasing or running it.
  void WriteLine(int pattern, int track, int line, const TPatternLine& content) {
    mpDocument->PatternPool()->PatternTrack(pattern, track)->SetLine(line, content, true);
  }
  // Runs the track's song-wide commands of the line.
  void RunGlobalCommands(int pattern, int track, int line) {
    // Hands the player's copy of the line straight to the track, so no playback up to that line is
    // needed.
    Audio([&](TPlayerEngine& engine) {
      const TPlayerPatternTrack& lines =
          *engine.PlayerSong().PatternPool()->Pattern(pattern)->Track(track);
      engine.PlayerSong().Track(track)->ProcessLineEffects(lines, line, 8);
    });
  }
};

TEST_F(TempoTest, TempoRequestsAreKeptInRange) {
  struct TCase {
    float mIn;
    float mOut;
  };
  // NaN compares false with every number, so a careless clamp would let it through; here it has to
  // end at the lower limit.
  const TCase cases[] = {{1000.0f, 999.0f}, {10.0f, 32.0f},   {std::nanf(""), 32.0f},
                         {32.0f, 32.0f},    {999.0f, 999.0f}, {133.5f, 133.5f}};
  for (const TCase& row : cases) {
    EXPECT_EQ(row.mOut, TPlayerEngine::ClampTempo(row.mIn)) << row.mIn;
  }
  {
    TScopedThreadRole role(kThreadRoleGui);
    // The first value becomes the song's tempo and the second the current one, each clamped on its
    // own: 1000 gives 999 and 10 gives 32. Only the first reaches the document.
    mpEngine->SetBpmRange(1000.0f, 10.0f);
  }
  DrainAudioRole();
  Settle();
  EXPECT_EQ(999.0f, mpEngine->SongBpm());
  EXPECT_EQ(32.0f, mpEngine->CurrentBpm());
  EXPECT_EQ(999.0f, Data().BeatsPerMin().Value());
}

TEST_F(TempoTest, OutsideReadersSeeTheOldTimingsTempoScaledByTheTicks) {
  struct TCase {
    int mVersion;
    int mTicks;
    bool mAdjust;
    float mSeen;
  };
  // In version 2 the tempo is scaled by 6 / ticks: 125 * 6 / 3 = 250 and 125 * 6 / 12 = 62.5. With
  // the adjust flag the 3-tick row stays at 125, while 12 ticks still give 62.5. Version 3 ignores
  // the ticks.
  const TCase cases[] = {
      {2, 6, false, 125.0f}, {2, 3, false, 250.0f}, {2, 3, true, 125.0f},
      {2, 12, true, 62.5f},  {3, 3, false, 125.0f},
  };
  for (const TCase& row : cases) {
    Change([&] {
      Data().PlaybackEngineVersion() = row.mVersion;
      Data().AdjustVstTempoWithTPL() = row.mAdjust;
    });
    EXPECT_FLOAT_EQ(row.mSeen, mpEngine->ConvertTempo(125.0f, row.mTicks))
        << "version " << row.mVersion << ", " << row.mTicks << " ticks";
    // The way back divides by the same factor: where 125 is seen as 250, a host tempo of 125 means
    // a song tempo of 62.5.
    EXPECT_FLOAT_EQ(125.0f * 125.0f / row.mSeen,
                    mpEngine->HostTempoToSongTempo(125.0f, row.mTicks));
  }
}

TEST_F(TempoTest, ASetterWritesTheSongAndRetimesOnlyOnAChange) {
  PlayerSongTest::TCallLog log;
  Audio([&](TPlayerEngine& engine) {
    engine.PlayerSong().Track(0)->SetDeviceChain(new PlayerSongTest::TRecordingChain(log, "t0"));
  });
  // The log is never cleared, so the counts expected below are running totals.
  const auto tempoEvents = [&] {
    int count = 0;
    for (const std::string& entry : log) {
      count += entry.find("tempo") != std::string::npos ? 1 : 0;
    }
    return count;
  };
  const double line = mpEngine->FramesPerLine();
  Audio([](TPlayerEngine& engine) { engine.SetBpm(120.0f, 120.0f, false); });
  EXPECT_EQ(0, tempoEvents());
  EXPECT_EQ(line, mpEngine->FramesPerLine());

  // The song's own notification comes back to the engine: it must not
  // apply the tempo a second time.
  Audio([](TPlayerEngine& engine) { engine.SetBpm(140.0f, 140.0f, false); });
  Settle();
  EXPECT_EQ(1, tempoEvents());
  EXPECT_EQ(140.0f, Data().BeatsPerMin().Value());
  // 44100 * 60 / 140 / 4 = 4725 frames per line.
  EXPECT_NEAR(44100.0 * 60.0 / 140.0 / 4.0, mpEngine->FramesPerLine(), 1e-6);
  EXPECT_FLOAT_EQ(140.0f, mpEngine->TimeInfo(0).mTempo);

  // A change of the song elsewhere goes through the same setter.
  Change([&] { Data().BeatsPerMin() = 90.0f; });
  EXPECT_EQ(2, tempoEvents());
  EXPECT_EQ(90.0f, mpEngine->CurrentBpm());

  Audio([](TPlayerEngine& engine) {
    engine.SetLinesPerBeat(8, false);
    engine.SetTicksPerLine(6, false);
  });
  Settle();
  EXPECT_EQ(8, Data().LinesPerBeat().Value());
  EXPECT_EQ(6, Data().TicksPerLine().Value());
  EXPECT_EQ(8, mpEngine->LinesPerBeat());
  EXPECT_EQ(6, mpEngine->TicksPerLine());
  // Only tempo and lines per beat enter the length: 44100 * 60 / 90 / 8 = 3675. Halving the ticks
  // leaves it alone.
  EXPECT_NEAR(44100.0 * 60.0 / 90.0 / 8.0, mpEngine->FramesPerLine(), 1e-6);
}

TEST_F(TempoTest, TheMasterMixersTimingParametersReachTheSetters) {
  Audio([](TPlayerEngine& engine) {
    engine.OnMasterTimingParameter(TPlayerEngine::kBpmParameter, 150.0f);
    engine.OnMasterTimingParameter(TPlayerEngine::kLpbParameter, 8.0f);
    engine.OnMasterTimingParameter(TPlayerEngine::kTplParameter, 6.0f);
    // NaN is dropped here, not clamped to 32: the 150 set before it must survive.
    engine.OnMasterTimingParameter(TPlayerEngine::kBpmParameter, std::nanf(""));
  });
  Settle();
  EXPECT_EQ(150.0f, mpEngine->SongBpm());
  EXPECT_EQ(150.0f, Data().BeatsPerMin().Value());
  EXPECT_EQ(8, mpEngine->LinesPerBeat());
  EXPECT_EQ(6, mpEngine->TicksPerLine());
}

TEST_F(TempoTest, TheChaseTakesTheTimingInForceAtThePlace) {
  WriteLine(0, 0, 4, DocumentLineOf({{"ZT", 0x90}}));
  WriteLine(1, 1, 8, DocumentLineOf({{}, {"ZT", 0xA0}}));
  WriteLine(1, 0, 8, DocumentLineOf({{"ZT", 0x1F}}));  // below 32: none
  WriteLine(2, 0, 12, DocumentLineOf({{"ZL", 8}}));
  WriteLine(2, 1, 2, DocumentLineOf({{"ZG", 1}}));
  DrainAudioRole();
  struct TCase {
    int32_t mSlot;
    int32_t mLine;
    float mTempo;
  };
  // The line itself counts, as 0:4 shows. At 1:7 the 160 one line later in the same slot wins over
  // the 144 (0x90) of slot 0. Slot 2 has no tempo command, so 2:15 goes back to the nearest
  // earlier one, 160 (0xA0).
  const TCase cases[] = {
      // Nothing before: the first after, in the slot itself first.
      {0, 0, 144.0f}, {0, 4, 144.0f}, {1, 7, 160.0f}, {1, 8, 160.0f}, {2, 15, 160.0f},
  };
  for (const TCase& row : cases) {
    Audio([&](TPlayerEngine& engine) {
      engine.Chase(true, row.mSlot, row.mLine);
      EXPECT_FLOAT_EQ(row.mTempo, engine.SongBpm()) << row.mSlot << ":" << row.mLine;
      EXPECT_FLOAT_EQ(row.mTempo, engine.CurrentBpm()) << row.mSlot << ":" << row.mLine;
      // "ZL" and "ZG" come later in the song: searched forward.
      EXPECT_EQ(8, engine.LinesPerBeat()) << row.mSlot << ":" << row.mLine;
    });
    Settle();
    EXPECT_TRUE(Data().ShuffleIsActive().Value());
    // Switched off again so that the next row's chase has to turn it on by itself.
    Change([&] { Data().ShuffleIsActive() = false; });
  }
  // Without tempo commands the song's own tempo comes back.
  WriteLine(0, 0, 4, TPatternLine());
  // The 0x1F on track 0 stays, but 31 is below the range and counts as no tempo command.
  WriteLine(1, 1, 8, TPatternLine());
  DrainAudioRole();
  Audio([](TPlayerEngine& engine) {
    // Song and current tempo are set apart on purpose, so that the chase's return from 200 to 150
    // shows.
    engine.SetBpm(150.0f, 200.0f, false);
    EXPECT_FLOAT_EQ(200.0f, engine.CurrentBpm());
    engine.Chase(false, 1, 0);
    EXPECT_FLOAT_EQ(150.0f, engine.CurrentBpm());
    EXPECT_FLOAT_EQ(150.0f, engine.SongBpm());
  });
}

TEST_F(TempoTest, SongWideCommandsActOnTheEngine) {
  struct TCase {
    const char* mCommand;
    int mAmount;
    int mVersion;
    float mTempo;
    int32_t mLinesPerBeat;
    int32_t mTicksPerLine;
    bool mPlaying;
  };
  // Amounts out of range change nothing: 0x1F is 31, under the lowest tempo, and "ZK" takes 16
  // ticks but not 17. "ZL" sets lines per beat in version 3 but ticks in version 2, where 31
  // passes and 32 does not. An amount of 0 for "ZT" or "ZL" stops playback.
  const TCase cases[] = {
      {"ZT", 0x80, 3, 128.0f, 4, 12, true},  {"ZT", 0x1F, 3, 120.0f, 4, 12, true},
      {"ZT", 0x00, 3, 120.0f, 4, 12, false}, {"ZK", 0x10, 3, 120.0f, 4, 16, true},
      {"ZK", 0x11, 3, 120.0f, 4, 12, true},  {"ZK", 0x05, 2, 120.0f, 4, 12, true},
      {"ZL", 0x20, 3, 120.0f, 32, 12, true}, {"ZL", 0x1F, 2, 120.0f, 4, 31, true},
      {"ZL", 0x20, 2, 120.0f, 4, 12, true},  {"ZL", 0x00, 3, 120.0f, 4, 12, false},
  };
  for (const TCase& row : cases) {
    // Every row starts from the same timing, since what a command sets stays in force afterwards.
    Change([&] {
      Data().PlaybackEngineVersion() = row.mVersion;
      Data().BeatsPerMin() = 120.0f;
      Data().LinesPerBeat() = 4;
      Data().TicksPerLine() = 12;
    });
    WriteLine(0, 1, 3, DocumentLineOf({{}, {row.mCommand, row.mAmount}}));
    DrainAudioRole();
    // Playback is started anew for each row, as a row before it may have stopped it and mPlaying
    // tells a stop from a run.
    Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
    RunGlobalCommands(0, 1, 3);
    const std::string name =
        row.mCommand + std::to_string(row.mAmount) + " v" + std::to_string(row.mVersion);
    EXPECT_FLOAT_EQ(row.mTempo, mpEngine->CurrentBpm()) << name;
    EXPECT_EQ(row.mTicksPerLine, mpEngine->TicksPerLine()) << name;
    if (row.mVersion >= 3) {
      EXPECT_EQ(row.mLinesPerBeat, mpEngine->LinesPerBeat()) << name;
    }
    EXPECT_EQ(row.mPlaying, mpEngine->IsPlaying()) << name;
  }

  // "ZB" and "ZD" reach the transport.
  WriteLine(0, 0, 5, DocumentLineOf({{"ZB", 6}, {"ZD", 2}}));
  DrainAudioRole();
  Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
  RunGlobalCommands(0, 0, 5);
  EXPECT_TRUE(mpEngine->IsPatternDelayRunning());
}

}  // namespace velmora
