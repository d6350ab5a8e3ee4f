#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "foundation/text/Exceptions.h"
#include "foundation/threads/Command.h"
#include "model/song/GlobalSongData.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace EngineTest {

// A song of its own global data: 120 BPM, 4 lines per beat, 12 ticks per
// line. Its loop selection can be made to fail, as a broken song would.
class TTestSong : public TPlayerEngineSong {
 public:
  TTestSong();
  TGlobalSongData& GlobalSongData() override { return *mpData; }
  TSequenceRange LoopSelection() override;
  void FitOutputRoutings(int32_t pairs) override { mFittedTo.push_back(pairs); }

  TPtr<TGlobalSongData> mpData;
  TSequenceRange mLoop;
  bool mThrowOnLoop = false;
  std::vector<int32_t> mFittedTo;
};

// Writes what the sequencer and render loops do, and what test commands
// run, into one list: "line 0", "tick 460 1", "chunk 0+460",
// "render 0+512", or a command's own text.
class TEventLog : public TSequencerProbe {
 public:
  void LineStart(int32_t offset) override { Add("line " + std::to_string(offset)); }
  void TickStart(int32_t offset, int32_t tick) override {
    Add("tick " + std::to_string(offset) + " " + std::to_string(tick));
  }
  void SubChunk(int32_t offset, int32_t frames) override {
    Add("chunk " + std::to_string(offset) + "+" + std::to_string(frames));
  }
  void RenderChunk(int32_t offset, int32_t frames) override {
    Add("render " + std::to_string(offset) + "+" + std::to_string(frames));
  }
  void Add(const std::string& event) { mEvents.push_back(event); }
  // The events of one kind ("line", "tick", "chunk", "render", or a
  // command's prefix).
  std::vector<std::string> Only(const std::string& prefix) const;

  std::vector<std::string> mEvents;
};

// Adds its text to the log when it runs, with the engine's sub-chunk
// offset.
class TLogCommand : public TCommand {
 public:
  TLogCommand(TEventLog& log, std::string text) : mLog(log), mText(std::move(text)) {}
  void Execute() override;

 private:
  TEventLog& mLog;
  std::string mText;
};

// Counts its runs.
class TCountingCommand : public TCommand {
 public:
  explicit TCountingCommand(std::atomic<int>& runs) : mRuns(runs) {}
  void Execute() override { ++mRuns; }

 private:
  std::atomic<int>& mRuns;
};

// The player's hooks, a song and its engine (plug-in mode) for each test;
// the engine's sequencer writes into mLog. Blocks run on the calling
// thread acting in the Audio role.
class TEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One block of silence into `pairs` output pairs (no inputs).
  void RenderBlock(int32_t frames, int32_t pairs = 1);
  // Runs what other roles posted to the Audio role, in that role.
  void DrainAudioRole();

  TPtr<TTestSong> mpSong;
  TPlayerEngine* mpEngine = nullptr;
  TEventLog mLog;
  std::vector<float> mOutput;
};

// The same with the audio I/O's plug-in host driver running at 44.1 kHz,
// 512 frames and two output pairs, the engine its player.
class TDriverFixture : public TEngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The text of the instance's log so far.
std::string LogText();

}  // namespace EngineTest

}  // namespace velmora
