#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/Timers.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/engine/LineTestSupport.h"
#include "support/RealtimeExpectations.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kSyncSlots = 4;

// A host record of a playing transport at the beat, 120 BPM in 4/4.
TAudioTimeInfo HostAt(double beats, bool playing = true) {
  TAudioTimeInfo info;
  info.mFlags = TAudioTimeInfo::kSampleRateValid | TAudioTimeInfo::kTransportValid |
                TAudioTimeInfo::kBeatPositionValid | TAudioTimeInfo::kTempoValid |
                TAudioTimeInfo::kTimeSignatureValid;
  info.mSampleRate = kRate;
  info.mPlaying = playing ? 1 : 0;
  info.mBeatPosition = beats;
  info.mTempo = 120.0f;
  info.mTimeSignatureNumerator = 4;
  info.mTimeSignatureDenominator = 4;
  return info;
}

// Four slots of 16 lines at 120 BPM, 4 lines per beat and 12 ticks per
// line: one bar per slot.
class TransportSyncTest : public TDocumentEngineFixture {
 protected:
  void PrepareDocument() override { MakeSongOfOneBarSlots(*mpDocument, kSyncSlots); }
  void SetUp() override {
    TDocumentEngineFixture::SetUp();
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->SetSampleRate(kRate);
    mpEngine->SetBlockSize(512);
  }
  template <typename TCall>
  void Audio(TCall call) {
    TScopedThreadRole role(kThreadRoleAudio);
    call(*mpEngine);
  }
  // One block with the record (none for null).
  void Block(int32_t frames, const TAudioTimeInfo* info) {
    TScopedThreadRole role(kThreadRoleAudio);
    RunBlock(frames, info);
  }
  // The same in the Audio role the caller holds.
  void RunBlock(int32_t frames, const TAudioTimeInfo* info) {
    float* left[] = {mSamples.data(), mSamples.data() + 512};
    float* right[] = {mSamples.data() + 1024, mSamples.data() + 1536};
    TAudioTimeInfo copy = info ? *info : TAudioTimeInfo();
    mpEngine->Process({}, {}, {left, 2}, {right, 2}, frames, info ? &copy : nullptr);
  }
  // Playing from the song's start, then at the beat.
  void PlayAt(double beats) {
    Audio([&](TPlayerEngine& engine) {
      engine.StartPlayingAt(0, 0, true, true);
      engine.SetBpm(120.0f, 120.0f, false);
      engine.SetPositionInBeats(beats);
    });
  }
  double Position() { return mpEngine->SongPositionInBeats(); }

  std::vector<float> mSamples = std::vector<float>(4 * 512);
};

// ---- the published records

TEST_F(TransportSyncTest, PublishedRecordsCarryEveryFieldOfTheEngine) {
  PlayAt(1.0);
  const int64_t before = int64_t(MillisecondClock()) * 1000000;
  Block(512, nullptr);
  const int64_t after = int64_t(MillisecondClock()) * 1000000;
  const TAudioTimeInfo& info = mpEngine->TimeInfo(0);
  EXPECT_EQ(info.mFlags, 0xFFFu);
  EXPECT_EQ(info.mSampleRate, kRate);
  EXPECT_EQ(info.mBlockSize, 512);
  // The block's own time, in whole milliseconds.
  EXPECT_GE(info.mSystemTime, before);
  EXPECT_LE(info.mSystemTime, after);
  EXPECT_EQ(info.mSystemTime % 1000000, 0);
  // 512 frames at 120 BPM are 512 / 22050 beats.
  EXPECT_NEAR(info.mBeatPosition, 1.0 + 512.0 / 22050.0, 1e-6);
  EXPECT_EQ(info.mPlaying, 1);
  EXPECT_EQ(info.mOffline, 0);
  EXPECT_FLOAT_EQ(info.mTempo, 120.0f);
  EXPECT_EQ(info.mLinesPerBeat, 4);
  EXPECT_EQ(info.mTicksPerLine, 12);
  EXPECT_DOUBLE_EQ(info.mLineFrames, 5512.5);
  EXPECT_EQ(info.mTimeSignatureNumerator, 4);
  EXPECT_EQ(info.mTimeSignatureDenominator, 4);
  EXPECT_EQ(info.mLoopActive, 1);
  EXPECT_DOUBLE_EQ(info.mLoopStart, mpEngine->LoopStartBeats());
  EXPECT_DOUBLE_EQ(info.mLoopEnd, mpEngine->LoopEndBeats());
  EXPECT_DOUBLE_EQ(info.mSamplePosition, double(mpEngine->TotalFrames()));
  EXPECT_EQ(std::memcmp(&info, &mpEngine->TimeInfo(1), sizeof(info)), 0);

  // A jump shows once, in the next record.
  Audio([](TPlayerEngine& engine) { engine.SetPositionInBeats(2.0); });
  Block(64, nullptr);
  Audio([](TPlayerEngine& engine) { engine.PublishTimeInfo(); });
  EXPECT_EQ(mpEngine->TimeInfo(0).mPositionJumped, 0);

  // Offline rendering loops over everything and says so.
  Audio([](TPlayerEngine& engine) {
    engine.BeginOfflineRender();
    engine.PublishTimeInfo();
  });
  EXPECT_EQ(mpEngine->TimeInfo(1).mOffline, 1);
  EXPECT_DOUBLE_EQ(mpEngine->TimeInfo(1).mLoopStart, 0.0);
  EXPECT_DOUBLE_EQ(mpEngine->TimeInfo(1).mLoopEnd, 100000000.0);
  Audio([](TPlayerEngine& engine) { engine.EndOfflineRender(); });

  // Stopped: the record stands at the position and does not play.
  Audio([](TPlayerEngine& engine) { engine.StopSong(); });
  Block(512, nullptr);
  EXPECT_EQ(mpEngine->TimeInfo(0).mPlaying, 0);
}

// Between two blocks the records show the last block's end, and an event
// run there changes only its own fields of them.
TEST_F(TransportSyncTest, RecordsBetweenBlocksShowTheBlocksEndWithEventsBetween) {
  struct TCase {
    const char* mName;
    void (*mBetween)(TPlayerEngine&);
    int32_t mPlaying;
    float mTempo;
    double mBeats;
    int32_t mJumped;
  };
  const double end = 1.0 + 512.0 / 22050.0;
  const TCase cases[] = {
      {"nothing", [](TPlayerEngine&) {}, 1, 120.0f, end, 0},
      {"stop event", [](TPlayerEngine& engine) { engine.StoreTimeInfoPlaying(false); }, 0,
       120.0f, end, 0},
      {"tempo event",
       [](TPlayerEngine& engine) { engine.StoreTimeInfoTempo(130.0f, 130.0f, 12, 5000.0); }, 1,
       130.0f, end, 0},
      {"position event",
       [](TPlayerEngine& engine) { engine.StoreTimeInfoPosition(4410.0, 0.5); }, 1, 120.0f, 0.5,
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    PlayAt(1.0);
    const int64_t before = int64_t(MillisecondClock()) * 1000000;
    Block(512, nullptr);
    const int64_t after = int64_t(MillisecondClock()) * 1000000;
    Audio(c.mBetween);
    for (int record = 0; record < 2; ++record) {
      const TAudioTimeInfo& info = mpEngine->TimeInfo(record);
      EXPECT_EQ(info.mPlaying, c.mPlaying);
      EXPECT_FLOAT_EQ(info.mTempo, c.mTempo);
      EXPECT_NEAR(info.mBeatPosition, c.mBeats, 1e-6);
      EXPECT_EQ(info.mPositionJumped, c.mJumped);
      EXPECT_GE(info.mSystemTime, before);
      EXPECT_LE(info.mSystemTime, after);
    }
    EXPECT_EQ(std::memcmp(&mpEngine->TimeInfo(0), &mpEngine->TimeInfo(1), sizeof(TAudioTimeInfo)),
              0);
  }
}

// With a latency to compensate as a transport slave, record 1 is record 0
// moved back by it in its two positions alone, at a block's end and after
// each event between blocks; with the compensation turned off, record 1
// stays as published until the next block makes the two the same.
TEST_F(TransportSyncTest, RecordOneIsRecordZeroMovedBackByACompensatedLatency) {
  TPlayerPrefs::Instance()->mCompensateLatenciesAsTransportSlave = true;
  // A track 10 ms early makes the others 441 frames late.
  static_cast<TSequencerTrack*>(mpDocument->Track(0))->TrackDelayObservable() = -10.0f;
  // The delay lines change in the GUI role.
  DrainAudioRole();
  Block(512, nullptr);
  VelmoraTest::ProcessCommands();
  PlayAt(1.0);
  Block(512, nullptr);
  const int32_t latency = mpEngine->PdcLatency();
  ASSERT_EQ(latency, 441);
  const auto expectMovedBack = [&](const char* step) {
    SCOPED_TRACE(step);
    const TAudioTimeInfo& first = mpEngine->TimeInfo(0);
    const TAudioTimeInfo& second = mpEngine->TimeInfo(1);
    EXPECT_DOUBLE_EQ(second.mSamplePosition, first.mSamplePosition - latency);
    EXPECT_NEAR(second.mBeatPosition, first.mBeatPosition - latency / 22050.0, 1e-9);
    TAudioTimeInfo rest = second;
    rest.mSamplePosition = first.mSamplePosition;
    rest.mBeatPosition = first.mBeatPosition;
    EXPECT_EQ(std::memcmp(&rest, &first, sizeof(rest)), 0);
  };
  struct TStep {
    const char* mName;
    void (*mRun)(TPlayerEngine&);
  };
  const TStep steps[] = {
      {"block", [](TPlayerEngine&) {}},
      {"stop event", [](TPlayerEngine& engine) { engine.StoreTimeInfoPlaying(false); }},
      {"tempo event",
       [](TPlayerEngine& engine) { engine.StoreTimeInfoTempo(130.0f, 130.0f, 12, 5000.0); }},
      {"timing event",
       [](TPlayerEngine& engine) { engine.StoreTimeInfoTiming(125.0f, 125.0f, 8, 6, 2000.0); }},
      {"position event", [](TPlayerEngine& engine) { engine.StoreTimeInfoPosition(4410.0, 0.5); }},
      {"publication", [](TPlayerEngine& engine) { engine.PublishTimeInfo(); }},
  };
  for (const TStep& step : steps) {
    Audio(step.mRun);
    expectMovedBack(step.mName);
  }

  // A render command splits the block; each chunk reads the records moved
  // back by the same latency.
  struct TRecordsAtChunk : TSequencerProbe {
    explicit TRecordsAtChunk(TPlayerEngine& engine) : mEngine(engine) {}
    void RenderChunk(int32_t offset, int32_t frames) override {
      mMovedBy.push_back(mEngine.TimeInfo(0).mSamplePosition -
                         mEngine.TimeInfo(1).mSamplePosition);
    }
    TPlayerEngine& mEngine;
    std::vector<double> mMovedBy;
  } probe(*mpEngine);
  probe.mMovedBy.reserve(8);
  bool delivered = false;
  TPtr<TCommand> pCommand(new VelmoraTest::TRecordingCommand(&delivered));
  Audio([&](TPlayerEngine& engine) {
    engine.ScheduleRenderCommand(pCommand.Get(), 100);
    engine.SetSequencerProbe(&probe);
    RunBlock(512, nullptr);
    engine.SetSequencerProbe(nullptr);
  });
  EXPECT_TRUE(delivered);
  EXPECT_GE(probe.mMovedBy.size(), 2u) << "the block did not split";
  for (double movedBy : probe.mMovedBy) {
    EXPECT_DOUBLE_EQ(movedBy, latency);
  }

  TPlayerPrefs::Instance()->mCompensateLatenciesAsTransportSlave = false;
  DrainAudioRole();
  expectMovedBack("compensation off, before the next block");
  Block(512, nullptr);
  EXPECT_EQ(std::memcmp(&mpEngine->TimeInfo(0), &mpEngine->TimeInfo(1), sizeof(TAudioTimeInfo)),
            0);
  TPlayerPrefs::Instance()->mCompensateLatenciesAsTransportSlave = true;
  DrainAudioRole();
  Block(512, nullptr);
  expectMovedBack("compensation on again");
}

TEST_F(TransportSyncTest, AdvancingARecordWrapsIntoItsLoopOrTheSong) {
  struct TCase {
    const char* mName;
    bool mPlaying;
    bool mOffline;
    double mBeats;
    double mLoopStart;
    double mLoopEnd;
    int32_t mFrames;
    double mBeatsAfter;
    double mSamplesAfter;
  };
  // 22050 frames are one beat at 120 BPM; the song is 16 beats long.
  const TCase cases[] = {
      {"plain", true, false, 1.0, 0.0, 0.0, 11025, 1.5, 1011025.0},
      {"into the loop", true, false, 3.5, 2.0, 4.0, 22050, 2.5, 1000000.0 + 22050 - 2 * 22050},
      {"past the song", true, false, 15.5, 2.0, 4.0, 22050, 0.5, 1000000.0 + 22050 - 16 * 22050},
      {"stopped", false, false, 3.5, 2.0, 4.0, 22050, 3.5, 1000000.0},
      {"offline", false, true, 3.5, 2.0, 4.0, 22050, 3.5, 1022050.0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    Audio([&](TPlayerEngine& engine) {
      engine.StopSong();
      if (test.mPlaying) {
        engine.StartPlayingAt(0, 0, true, true);
      }
      if (test.mOffline) {
        engine.BeginOfflineRender();
      }
      TAudioTimeInfo info = HostAt(test.mBeats);
      info.mFlags |= TAudioTimeInfo::kSamplePositionValid | TAudioTimeInfo::kPositionJumpedValid;
      info.mPositionJumped = 1;
      info.mSamplePosition = 1000000.0;
      info.mLoopStart = test.mLoopStart;
      info.mLoopEnd = test.mLoopEnd;
      engine.AdvanceTimeEvent(info, test.mFrames);
      EXPECT_NEAR(info.mBeatPosition, test.mBeatsAfter, 1e-9);
      EXPECT_NEAR(info.mSamplePosition, test.mSamplesAfter, 1e-6);
      EXPECT_EQ(info.mPositionJumped, 0);
      if (test.mOffline) {
        engine.EndOfflineRender();
      }
    });
  }
  // A record without a position stays as it is.
  TAudioTimeInfo bare;
  bare.mSamplePosition = 7.0;
  Audio([&](TPlayerEngine& engine) { engine.AdvanceTimeEvent(bare, 512); });
  EXPECT_EQ(bare.mSamplePosition, 7.0);
}

// ---- following the plug-in's host

TEST_F(TransportSyncTest, TheHostsPositionMovesTheEngineByJumpOrTempo) {
  struct TCase {
    const char* mName;
    double mEngine;
    double mHost;
    bool mJumps;
    float mTempo;  // the current tempo after the block
  };
  // 22050 frames: a beat's drift of 0.1 bends the tempo by 12 BPM.
  const TCase cases[] = {
      {"0.1 ahead", 1.0, 1.1, false, 132.0f},
      {"0.1 behind", 1.0, 0.9, false, 108.0f},
      {"0.2 off", 1.0, 1.2, true, 120.0f},
      {"same phase a bar later", 1.0, 5.0, false, 120.0f},
      {"within 1/512", 1.0, 1.001, false, 120.0f},
      {"negative, made whole by bars", 1.0, -3.0, false, 120.0f},
      {"past the song", 1.0, 17.1, false, 132.0f},
      {"across the bar's end", 3.95, 0.05, false, 132.0f},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    PlayAt(test.mEngine);
    Audio([&](TPlayerEngine& engine) { engine.FollowHostTransport(HostAt(test.mHost), 22050); });
    EXPECT_TRUE(mpEngine->IsPlaying());
    const double expected = test.mJumps ? std::fmod(test.mHost, 4.0) : test.mEngine;
    EXPECT_NEAR(Position(), expected, 1e-6);
    EXPECT_NEAR(mpEngine->CurrentBpm(), test.mTempo, 1e-3);
    EXPECT_FLOAT_EQ(mpEngine->SongBpm(), 120.0f);
  }

  // Large drifts in short blocks stay within twice the song's tempo.
  PlayAt(1.0);
  Audio([](TPlayerEngine& engine) { engine.FollowHostTransport(HostAt(1.1), 512); });
  EXPECT_FLOAT_EQ(mpEngine->CurrentBpm(), 240.0f);
  Audio([](TPlayerEngine& engine) { engine.FollowHostTransport(HostAt(0.9), 512); });
  EXPECT_FLOAT_EQ(mpEngine->CurrentBpm(), 60.0f);
  // Back in step, the song's tempo again.
  Audio([](TPlayerEngine& engine) { engine.FollowHostTransport(HostAt(1.0), 512); });
  EXPECT_FLOAT_EQ(mpEngine->CurrentBpm(), 120.0f);
}

TEST_F(TransportSyncTest, TheHostStartsAndStopsTheSongAndSetsItsTempoAndSignature) {
  // A playing host starts the engine at its place in the bar at once.
  TAudioTimeInfo host = HostAt(6.5);
  host.mTempo = 140.0f;
  host.mTimeSignatureNumerator = 3;
  Block(512, &host);
  EXPECT_TRUE(mpEngine->IsPlaying());
  // 6.5 beats in 3/4 stand 0.5 beats into the third bar.
  EXPECT_NEAR(Position(), 0.5 + 512.0 * 140.0 / 60.0 / kRate, 1e-6);
  EXPECT_FLOAT_EQ(mpEngine->SongBpm(), 140.0f);
  EXPECT_EQ(mpEngine->LastMasterTransport().mBeatPosition, 6.5);
  VelmoraTest::ProcessCommands();
  DrainAudioRole();
  EXPECT_FLOAT_EQ(mpDocument->GlobalSongData()->BeatsPerMin().Value(), 140.0f);
  EXPECT_EQ(mpDocument->GlobalSongData()->SignatureNumerator().Value(), 3);
  EXPECT_EQ(mpDocument->GlobalSongData()->SignatureDenominator().Value(), 4);

  // A record without the playing flag leaves the transport alone.
  TAudioTimeInfo silent = host;
  silent.mFlags &= ~uint32_t(TAudioTimeInfo::kTransportValid | TAudioTimeInfo::kTempoValid);
  silent.mPlaying = 0;
  Block(512, &silent);
  EXPECT_TRUE(mpEngine->IsPlaying());

  host.mPlaying = 0;
  Block(512, &host);
  EXPECT_FALSE(mpEngine->IsPlaying());
}

TEST_F(TransportSyncTest, AStoppedEngineTakesTheHostsPlaceInTheLine) {
  struct TCase {
    double mHost;
    double mProgress;  // beats into the line afterwards
  };
  // Lines are a quarter beat long.
  const TCase cases[] = {{1.1, 0.1}, {2.0, 0.0}, {0.2, 0.2 - 0.0}, {3.001, 0.0}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mHost);
    TAudioTimeInfo host = HostAt(test.mHost, false);
    Audio([&](TPlayerEngine& engine) {
      engine.TickTimeCounter().SetTickProgress(0.0);
      engine.FollowHostTransport(host, 512);
    });
    const double within = std::fmod(test.mProgress, 0.25);
    EXPECT_NEAR(mpEngine->TickTimeCounter().BeatProgress(), within, 1e-6);
    EXPECT_FALSE(mpEngine->IsPlaying());
  }
}

TEST_F(TransportSyncTest, AHostGivingOnlySamplesIsFollowedThroughTheSongTime) {
  PlayAt(1.0);
  TAudioTimeInfo host = HostAt(0.0);
  host.mFlags &= ~uint32_t(TAudioTimeInfo::kBeatPositionValid);
  host.mFlags |= TAudioTimeInfo::kSamplePositionValid;
  host.mSamplePosition = 22050.0 * 2.5;
  Audio([&](TPlayerEngine& engine) { engine.FollowHostTransport(host, 512); });
  EXPECT_NEAR(Position(), 2.5, 1e-6);
}

// A held sine under a host that runs a little fast: the engine bends its
// tempo, and the output has no jump.
TEST_F(TransportSyncTest, ASineUnderSmallDriftStaysContinuous) {
  PlayAt(0.0);
  double host = 0.0;
  float fastest = 0.0f;
  float peakStep = 0.0f;
  float last = 0.0f;
  bool first = true;
  for (int block = 0; block < 200; ++block) {
    host += 512.0 / 22050.0 * 1.002;
    Block(512, nullptr);
    TAudioTimeInfo info = HostAt(host);
    Audio([&](TPlayerEngine& engine) { engine.FollowHostTransport(info, 512); });
    // The sine's phase follows the engine's position.
    fastest = std::max(fastest, mpEngine->CurrentBpm());
    EXPECT_LT(std::fabs(std::remainder(Position() - host, 4.0)), 1.0 / 128.0);
    const double position = Position();
    const float value = float(std::sin(2.0 * M_PI * 0.5 * position));
    if (!first) {
      peakStep = std::max(peakStep, std::fabs(value - last));
    }
    first = false;
    last = value;
  }
  // Never more than the step of a block at twice the tempo.
  EXPECT_LT(peakStep, float(2.0 * M_PI * 0.5 * 2.0 * 512.0 / 22050.0));
  // The engine caught up by tempo, never by a jump.
  EXPECT_GT(fastest, 120.0f);
  EXPECT_LE(fastest, 240.0f);
}

// ---- following a transport master

class MasterSyncTest : public TransportSyncTest {
 protected:
  bool PluginMode() const override { return false; }
  void SetSlaveMode(TAudioTypes::TTransportSyncMode mode) {
    TPlayerPrefs::Instance()->mTransportSlaveMode.SetEnumValue(mode);
    DrainAudioRole();
  }
};

TEST_F(MasterSyncTest, SlaveModeZeroStartsStopsLoopsAndRelocates) {
  SetSlaveMode(TAudioTypes::kFullTransportSync);
  TAudioTimeInfo master = HostAt(4.5);
  master.mFlags |= TAudioTimeInfo::kLoopValid;
  master.mLoopActive = 1;
  master.mLoopStart = 4.0;
  master.mLoopEnd = 8.0;
  Audio([&](TPlayerEngine& engine) { engine.FollowTransportMaster(master, 512); });
  EXPECT_TRUE(mpEngine->IsPlaying());
  EXPECT_NEAR(Position(), 4.5, 1e-6);
  EXPECT_DOUBLE_EQ(mpEngine->LoopStartBeats(), 4.0);
  EXPECT_DOUBLE_EQ(mpEngine->LoopEndBeats(), 8.0);

  // Within 1/1024 beat after the tempo settled: nothing moves.
  master.mLoopActive = 1;
  master.mBeatPosition = 4.5 + 1.0 / 2048.0;
  Audio([&](TPlayerEngine& engine) { engine.FollowTransportMaster(master, 512); });
  EXPECT_NEAR(Position(), 4.5, 1e-6);
  // Beyond it the engine relocates.
  master.mBeatPosition = 6.0;
  master.mFlags |= TAudioTimeInfo::kPositionJumpedValid;
  master.mPositionJumped = 1;
  Audio([&](TPlayerEngine& engine) { engine.FollowTransportMaster(master, 512); });
  EXPECT_NEAR(Position(), 6.0, 1e-6);

  master.mPlaying = 0;
  Audio([&](TPlayerEngine& engine) { engine.FollowTransportMaster(master, 512); });
  EXPECT_FALSE(mpEngine->IsPlaying());
  EXPECT_FLOAT_EQ(mpEngine->CurrentBpm(), 120.0f);
}

// Timing commands typed into the song reach the engine's song time: 8
// lines per beat from the first line make each one-bar slot two beats
// long, and a tempo typed there is the one the engine publishes.
TEST_F(MasterSyncTest, TimingCommandsTypedIntoTheSongMoveItsTime) {
  SetSlaveMode(TAudioTypes::kFullTransportSync);
  // The master gives no tempo: the song's own holds.
  TAudioTimeInfo master = HostAt(0.0);
  master.mFlags &= ~uint32_t(TAudioTimeInfo::kTempoValid);
  const auto relocate = [&](double beats) {
    master.mBeatPosition = beats;
    Audio([&](TPlayerEngine& engine) { engine.FollowTransportMaster(master, 512); });
    Block(512, nullptr);
    return std::make_pair(mpEngine->PlayingSequenceIndex(), mpEngine->PlayingLineInPattern());
  };
  const auto type = [&](int track, const TPatternLine& line) {
    mpDocument->PatternPool()->PatternTrack(0, track)->SetLine(0, line, true);
    DrainAudioRole();
  };
  using TPlace = std::pair<int32_t, int32_t>;
  EXPECT_EQ(relocate(5.5), TPlace(1, 6));
  // Typed while the engine plays elsewhere: only the song time knows.
  type(0, LineTest::DocumentLineOf({{"ZL", 8}}));
  EXPECT_EQ(relocate(5.0), TPlace(2, 8));
  EXPECT_NEAR(Position(), 5.0 + 512.0 / 22050.0, 1e-6);
  // Cleared, the command leaves the song time; the engine keeps the lines
  // per beat it took.
  EXPECT_TRUE(mpEngine->PlayerSong().SongTime().HasLinesPerBeatCommands());
  type(0, TPatternLine());
  EXPECT_FALSE(mpEngine->PlayerSong().SongTime().HasLinesPerBeatCommands());

  type(1, LineTest::DocumentLineOf({{"ZT", 0xF0}}));
  relocate(0.5);
  // The place is chased at the next line's start.
  for (int block = 0; block < 12; ++block) {
    Block(512, nullptr);
  }
  EXPECT_FLOAT_EQ(mpEngine->TimeInfo(0).mTempo, 240.0f);
  EXPECT_FLOAT_EQ(mpEngine->CurrentBpm(), 240.0f);
}

TEST_F(MasterSyncTest, OtherSlaveModesKeepThePhaseWithinTheGrid) {
  SetSlaveMode(TAudioTypes::kBpmAndBarSync);
  Audio([](TPlayerEngine& engine) {
    engine.StartPlayingAt(1, 0, true, true);
    engine.SetPositionInBeats(5.0);
  });
  struct TCase {
    double mMaster;
    double mPosition;
  };
  // The slot is 4 beats long: a master at 9.3 is 0.3 ahead within it.
  const TCase cases[] = {{9.3, 5.3}, {2.0, 6.0}, {7.75, 7.75}};
  TAudioTimeInfo master = HostAt(0.0);
  master.mFlags |= TAudioTimeInfo::kPositionJumpedValid;
  master.mPositionJumped = 1;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mMaster);
    master.mBeatPosition = test.mMaster;
    Audio([&](TPlayerEngine& engine) { engine.FollowTransportMaster(master, 512); });
    EXPECT_NEAR(Position(), test.mPosition, 1e-6);
    EXPECT_TRUE(mpEngine->IsPlaying());
  }
  // The master's stop stops a slave.
  master.mPlaying = 0;
  Audio([&](TPlayerEngine& engine) { engine.FollowTransportMaster(master, 512); });
  EXPECT_FALSE(mpEngine->IsPlaying());
}

// ---- MIDI sync out

// Keeps what reaches it, without allocating while room lasts; sends with a
// clock of its own, so they arrive at once.
class TSyncRecordingDevice : public TMidiOutDevice {
 public:
  struct TSent {
    std::array<uint8_t, 8> mBytes{};
    int32_t mLength = 0;
    float mDelay = 0.0f;
  };
  TSyncRecordingDevice() : TMidiOutDevice(TString(u"Sync")) { mSent.reserve(8192); }
  TString TypeName() const override { return TString(u"Test"); }
  bool IsOpen() const override { return mOpen; }
  bool Open() override { return mOpen = true; }
  void Close() override { mOpen = false; }
  bool HasOwnClock() const override { return true; }
  bool AcceptsRestrictedSends() const override { return false; }
  void SendSysex(const TMidiSysexMessageRecord& record, float delayMs) override {
    TSent sent;
    sent.mLength = std::min<int32_t>(record.mLength, 8);
    std::copy(record.mpData, record.mpData + sent.mLength, sent.mBytes.begin());
    sent.mDelay = delayMs;
    Keep(sent);
  }
  void SendShort(const TMidiMessageRecord& record, float delayMs) override {
    TSent sent;
    sent.mBytes = {uint8_t(record.mStatus), uint8_t(record.mData1), uint8_t(record.mData2)};
    sent.mLength = record.mStatus == 0xF2 ? 3 : 1;
    sent.mDelay = delayMs;
    Keep(sent);
  }
  std::vector<TSent> mSent;

 private:
  void Keep(const TSent& sent) {
    if (mSent.size() < mSent.capacity()) {
      mSent.push_back(sent);
    }
  }
  bool mOpen = false;
};

std::vector<uint8_t> BytesOf(const TSyncRecordingDevice::TSent& sent) {
  return std::vector<uint8_t>(sent.mBytes.begin(), sent.mBytes.begin() + sent.mLength);
}

// The song of the sync tests with the MIDI layer sending to the device.
class MidiSyncOutTest : public TransportSyncTest {
 protected:
  void PrepareDocument() override {
    TransportSyncTest::PrepareDocument();
    // The sends' delays subtract the time spent in the block so far: freeze
    // it, so the spacing checked below does not depend on the machine's load.
    THighResolutionTimer::SetReadingSource([]() -> int64_t { return 0; });
    mPreviousMode = MidiDeviceMode();
    SetMidiDeviceMode(kMidiDeviceModeAdditionalDevices);
    InitializeMidiIO();
    TMidiIO& midi = *TMidiIO::Instance();
    midi.Initialize(nullptr);
    TMidiOutDeviceList outputs;
    outputs.Append(TPtr<TMidiOutDevice>(mpDevice.Get()));
    midi.SetAdditionalOutputDevices(outputs);
    midi.RescanDevices();
    midi.AcquireOutputDevice(TString(u"Sync"));
    midi.mSyncOutDeviceName = TString(u"Sync");
    midi.Start();
    midi.Idle();
    VelmoraTest::ProcessCommands();
  }
  void TearDown() override {
    TransportSyncTest::TearDown();
    ShutdownMidiIO();
    VelmoraTest::ProcessCommands();
    SetMidiDeviceMode(mPreviousMode);
    THighResolutionTimer::SetReadingSource(nullptr);
  }
  std::vector<std::vector<uint8_t>> Messages() const {
    std::vector<std::vector<uint8_t>> messages;
    for (const TSyncRecordingDevice::TSent& sent : mpDevice->mSent) {
      messages.push_back(BytesOf(sent));
    }
    return messages;
  }
  void SetSwitches(bool startStop, bool mmc, bool spp, bool clock) {
    TMidiIO& midi = *TMidiIO::Instance();
    midi.mSyncSendStartStop = startStop;
    midi.mSyncSendMMC = mmc;
    midi.mSyncSendSPP = spp;
    midi.mSyncSendClock = clock;
    DrainAudioRole();
  }

  int32_t mPreviousMode = 0;
  TPtr<TSyncRecordingDevice> mpDevice{new TSyncRecordingDevice()};
};

using TBytes = std::vector<uint8_t>;

TEST_F(MidiSyncOutTest, StartAndStopSendTheirMessagesUnderTheirSwitches) {
  ASSERT_EQ(mpEngine->MidiSyncOutputDevice(), 0);
  ASSERT_TRUE(mpDevice->IsOpen());
  ASSERT_TRUE(TMidiIO::Instance()->IsRunning());
  struct TCase {
    bool mStartStop;
    bool mMmc;
    std::vector<TBytes> mSent;
  };
  const TBytes start = {0xFA};
  const TBytes stop = {0xFC};
  const TBytes play = {0xF0, 0x7F, 0x0D, 0x06, 0x02, 0xF7};
  const TBytes halt = {0xF0, 0x7F, 0x0D, 0x06, 0x01, 0xF7};
  const TCase cases[] = {
      {true, true, {start, play, stop, halt}},
      {true, false, {start, stop}},
      {false, true, {play, halt}},
      {false, false, {}},
  };
  for (const TCase& test : cases) {
    SetSwitches(test.mStartStop, test.mMmc, false, false);
    mpDevice->mSent.clear();
    Audio([](TPlayerEngine& engine) {
      engine.StartPlayingAt(0, 0, true, true);
      engine.StopSong();
    });
    EXPECT_EQ(Messages(), test.mSent);
  }
  // While rendering offline the sends are restricted: this device takes none.
  SetSwitches(true, true, false, false);
  mpDevice->mSent.clear();
  Audio([](TPlayerEngine& engine) {
    engine.BeginOfflineRender();
    engine.SendMidiStart();
    engine.EndOfflineRender();
  });
  EXPECT_TRUE(mpDevice->mSent.empty());
}

TEST_F(MidiSyncOutTest, ASongPositionPointerFollowsARelocationAtTheNextLine) {
  SetSwitches(false, false, true, true);
  Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
  Block(64, nullptr);
  mpDevice->mSent.clear();
  Audio([](TPlayerEngine& engine) { engine.SetPositionInBeats(2.5); });
  Block(64, nullptr);
  ASSERT_GE(mpDevice->mSent.size(), 2u);
  // 2.5 beats are 10 sixteenths, then the clock of the line's first tick.
  EXPECT_EQ(BytesOf(mpDevice->mSent[0]), (TBytes{0xF2, 10, 0}));
  EXPECT_EQ(BytesOf(mpDevice->mSent[1]), TBytes{0xF8});
  EXPECT_NEAR(mpDevice->mSent[0].mDelay - mpDevice->mSent[1].mDelay, 1.0f, 0.25f);
  // Without its switch the pointer stays home.
  SetSwitches(false, false, false, true);
  mpDevice->mSent.clear();
  Audio([](TPlayerEngine& engine) { engine.SetPositionInBeats(1.0); });
  Block(64, nullptr);
  ASSERT_FALSE(mpDevice->mSent.empty());
  EXPECT_EQ(BytesOf(mpDevice->mSent[0]), TBytes{0xF8});
}

TEST_F(MidiSyncOutTest, ClocksAreSpreadOverTheTicksTwentyFourToTheBeat) {
  struct TCase {
    int32_t mTicksPerLine;
    int32_t mClocksPerTick;
  };
  const TCase cases[] = {{6, 1}, {3, 2}, {12, 0}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mTicksPerLine);
    SetSwitches(false, false, false, true);
    Audio([&](TPlayerEngine& engine) {
      engine.SetTicksPerLine(test.mTicksPerLine, false);
      engine.StartPlayingAt(0, 0, true, true);
    });
    mpDevice->mSent.clear();
    // One beat: four lines.
    for (int block = 0; block < 43; ++block) {
      Block(512, nullptr);
    }
    const size_t clocks = mpDevice->mSent.size();
    EXPECT_GE(clocks, 24u);
    EXPECT_LE(clocks, 26u);
    if (test.mClocksPerTick == 2) {
      // Two clocks of one tick: half a tick (of 1837.5 frames) apart.
      const float halfTick = 1837.5f / 2.0f / 44.1f;
      EXPECT_NEAR(mpDevice->mSent[1].mDelay - mpDevice->mSent[0].mDelay, halfTick, 0.3f);
    }
    Audio([](TPlayerEngine& engine) { engine.StopSong(); });
  }
  // The sync output's offset delays every message.
  TMidiIO::Instance()->mSyncOutOffset = 50.0f;
  SetSwitches(true, false, false, false);
  mpDevice->mSent.clear();
  Audio([](TPlayerEngine& engine) { engine.SendMidiStart(); });
  ASSERT_EQ(mpDevice->mSent.size(), 1u);
  EXPECT_GE(mpDevice->mSent[0].mDelay, 50.0f);
}

TEST_F(MidiSyncOutTest, NothingIsSentWithoutASyncDevice) {
  SetSwitches(true, true, true, true);
  TMidiIO::Instance()->mSyncOutDeviceName = TString(u"Gone");
  DrainAudioRole();
  EXPECT_EQ(mpEngine->MidiSyncOutputDevice(), -1);
  Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
  for (int block = 0; block < 20; ++block) {
    Block(512, nullptr);
  }
  Audio([](TPlayerEngine& engine) { engine.StopSong(); });
  EXPECT_TRUE(mpDevice->mSent.empty());
}

TEST_F(MidiSyncOutTest, ClocksAndPointersStayRealtime) {
  SetSwitches(true, true, true, true);
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    for (int block = 0; block < 300; ++block) {
      const bool counted = block >= 100;
      if (counted) {
        probe.Begin();
      }
      switch (block % 100) {
        case 0: mpEngine->StartPlayingAt(0, 0, true, true); break;
        case 30: mpEngine->SetPositionInBeats(2.5); break;
        case 90: mpEngine->StopSong(); break;
        default: break;
      }
      RunBlock(512, nullptr);
      if (counted) {
        probe.End();
      }
    }
  });
  ExpectNothingCounted(counts);
  EXPECT_GT(mpDevice->mSent.size(), 100u);
}

// ---- realtime

TEST_F(TransportSyncTest, FollowingTheHostStaysRealtime) {
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    double host = 0.0;
    for (int block = 0; block < 400; ++block) {
      const bool counted = block >= 100;
      // Drifting, then jumping, stopping and starting again.
      host += 512.0 / 22050.0 * (block % 7 == 0 ? 1.01 : 1.0);
      if (block % 100 == 50) {
        host += 1.5;
      }
      TAudioTimeInfo info = HostAt(host, block % 100 != 90);
      info.mTempo = block % 100 < 20 ? 120.0f : 121.0f;
      if (counted) {
        probe.Begin();
      }
      RunBlock(512, &info);
      if (counted) {
        probe.End();
      }
    }
  });
  ExpectNothingCounted(counts);
  EXPECT_TRUE(mpEngine->IsPlaying());
}

}  // namespace

}  // namespace velmora
