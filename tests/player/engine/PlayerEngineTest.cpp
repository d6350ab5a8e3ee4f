/*
 * Renders blocks through the player engine on the test's own thread and checks the events, buffers
 * and state that come out. Probes attached with SetSequencerProbe record what a block does: lines,
 * ticks, sub-chunks, render chunks and the buffers seen in them. Settings and posted commands take
 * effect once DrainAudioRole has run, and calls that belong to the audio thread are wrapped in a
 * TScopedThreadRole. The engine is a singleton reached through a raw pointer, so a test that
 * creates a new one must store it in mpEngine again. TDriverFixture adds a running audio driver,
 * which changes when redirected commands run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include "audio_io/AudioIO.h"
#include "audio_io/Rewire.h"
#include "audio_io/midi/MidiSync.h"
#include "document/DocumentTestSupport.h"
#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternLine.h"
#include "model/song/SongTimeAlgorithm.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngineCommands.h"

namespace velmora {

namespace {

using EngineTest::TDriverFixture;
using EngineTest::TEngineFixture;
using EngineTest::TEventLog;
using EngineTest::TLogCommand;
using EngineTest::TTestSong;

// Returns a raw new command, so the caller has to put it into a TPtr at once, as the tests here
// do.
TCommand* Log(TEventLog& log, const std::string& text) { return new TLogCommand(log, text); }

// The events a block should give at 44.1 kHz, 120 BPM, 4 lines per beat
// and 12 ticks per line: tick k starts at frame ceil(k * 459.375) of the
// song, a line at every twelfth tick, and sub-chunks end at tick starts and
// at the block's end; the render loop follows in one piece.
std::vector<std::string> ExpectedBlock(int64_t start, int32_t frames) {
  // 459.375 is 44100 * 60 / 120 frames per beat, divided by 4 lines and 12 ticks. Rounding up
  // gives tick 1 at 460, tick 2 at 919 and the second line, tick 12, at 5513. Computing each start
  // from the tick number keeps rounding errors from adding up over blocks.
  auto tickStart = [](int64_t tick) { return int64_t(std::ceil(double(tick) * 459.375)); };
  std::vector<std::string> events;
  const int64_t end = start + frames;
  int64_t tick = 0;
  // Skips the ticks of earlier blocks. The comparison is strict, so a tick that starts exactly on
  // the block's first frame belongs to this block; in the block before, it fell on the excluded
  // end.
  while (tickStart(tick) < start) {
    ++tick;
  }
  for (int64_t cut = start; cut < end;) {
    // A block seldom begins on a tick, so its first sub-chunk can come without a tick event. The
    // block at 512, for example, opens with "chunk 0+407", because tick 2 starts at 919.
    if (tickStart(tick) == cut) {
      if (tick % 12 == 0) {
        events.push_back("line " + std::to_string(cut - start));
      }
      events.push_back("tick " + std::to_string(cut - start) + " " + std::to_string(tick % 12));
      ++tick;
    }
    // The tick was already advanced if it started here, so next lies beyond cut and the loop moves
    // forward. For the block at 0 this gives 460 and then 512: "chunk 0+460", "tick 460 1", "chunk
    // 460+52".
    const int64_t next = std::min(tickStart(tick), end);
    events.push_back("chunk " + std::to_string(cut - start) + "+" + std::to_string(next - cut));
    cut = next;
  }
  events.push_back("render 0+" + std::to_string(frames));
  return events;
}

TEST_F(TEngineFixture, BlocksAreCutAtTickBoundariesWithLineStartsAtTickZero) {
  mpEngine->SetNumOutputs(2);
  int64_t start = 0;
  // Twelve blocks reach frame 6144, past the second line at 5513, so a line start inside a block
  // is covered too: it falls at offset 393 of the block that starts at 5120.
  for (int block = 0; block < 12; ++block) {
    mLog.mEvents.clear();
    RenderBlock(512, 2);
    EXPECT_EQ(mLog.mEvents, ExpectedBlock(start, 512)) << "block " << block;
    start += 512;
    for (float sample : mOutput) {
      ASSERT_EQ(sample, 0.0f);
    }
  }
  EXPECT_EQ(mpEngine->SchedulerPosition(), start);
  // 0 frames render nothing.
  mLog.mEvents.clear();
  RenderBlock(0);
  EXPECT_TRUE(mLog.mEvents.empty());
}

TEST_F(TEngineFixture, AnInputSharedWithAnOutputIsCopiedBeforeTheOutputsAreCleared) {
  mpEngine->SetNumInputs(3);
  mpEngine->SetNumOutputs(2);
  // Each vector holds a left channel of 64 frames followed by the right one. The values differ so
  // that a sample tells which buffer it came from, and out starts at 5 so that clearing it is
  // visible.
  std::vector<float> shared(2 * 64, 100.0f), own(2 * 64, 7.0f), out(2 * 64, 5.0f);
  const float* inLeft[] = {shared.data(), own.data()};
  const float* inRight[] = {shared.data() + 64, own.data() + 64};
  float* outLeft[] = {shared.data(), out.data()};
  float* outRight[] = {shared.data() + 64, out.data() + 64};

  // What the mixer would see while it renders.
  struct TSeen : TEventLog {
    TPlayerEngine* mpEngine = nullptr;
    void RenderChunk(int32_t offset, int32_t frames) override {
      // Reads three pairs although the host gives two, to see what the engine puts in for the
      // third. The left sample is the last of the chunk and the right one the first, so both ends
      // of the buffers are looked at.
      for (int32_t pair = 0; pair < 3; ++pair) {
        mInputs.push_back(mpEngine->InputLeft(pair)[frames - 1]);
        mInputs.push_back(mpEngine->InputRight(pair)[0]);
      }
      mOutputs.push_back(mpEngine->OutputLeft(0)[0]);
      mOutputs.push_back(mpEngine->OutputRight(1)[frames - 1]);
    }
    std::vector<float> mInputs;
    std::vector<float> mOutputs;
  } seen;
  seen.mpEngine = mpEngine;
  mpEngine->SetSequencerProbe(&seen);
  {
    // Process belongs to the audio thread, so the test's thread takes that role for the length of
    // the call.
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->Process({inLeft, 2}, {inRight, 2}, {outLeft, 2}, {outRight, 2}, 64, nullptr);
  }
  // The shared pair keeps its input, the own pair is read in place, the
  // pair the host gives no input for is silent.
  EXPECT_EQ(seen.mInputs, (std::vector<float>{100.0f, 100.0f, 7.0f, 7.0f, 0.0f, 0.0f}));
  EXPECT_EQ(seen.mOutputs, (std::vector<float>{0.0f, 0.0f}));
  // The copy has to live outside the host's buffer, since that buffer is cleared as an output
  // before the render loop reads the input. An input that shares nothing needs no copy and is
  // handed on by pointer.
  EXPECT_NE(mpEngine->InputLeft(0), shared.data());
  EXPECT_EQ(mpEngine->InputLeft(1), own.data());
  for (float sample : shared) {
    ASSERT_EQ(sample, 0.0f);
  }
}

// The last sample each input pair in [mFirst, mEnd) reads in each chunk.
struct TInputProbe : TEventLog {
  TInputProbe(TPlayerEngine* engine, int32_t first, int32_t end)
      : mpEngine(engine), mFirst(first), mEnd(end) {}
  void RenderChunk(int32_t, int32_t frames) override {
    for (int32_t pair = mFirst; pair < mEnd; ++pair) {
      mInputs.push_back(mpEngine->InputLeft(pair)[frames - 1]);
      mInputs.push_back(mpEngine->InputRight(pair)[frames - 1]);
    }
  }
  TPlayerEngine* mpEngine;
  int32_t mFirst;
  int32_t mEnd;
  std::vector<float> mInputs;
};

// Host channels 0-3 hold 10, 20, 30, 40; channels 4-7 are outputs only.
TEST_F(TEngineFixture, AnInputGivenAnyOutputsBufferIsCopiedBeforeTheOutputsAreCleared) {
  // The numbers are host channels for output pairs 0 and 1. Input pair 0 reads channels 0 and 1,
  // input pair 1 reads 2 and 3. In "only the right input shares", output pair 1 writes its right
  // side to channel 1, which is the right input of pair 0, so sharing must be found across pairs
  // and for one side alone.
  struct TCase {
    const char* mName;
    int mOutLeft[2];
    int mOutRight[2];
  } const cases[] = {
      {"no output shares", {4, 5}, {6, 7}},
      {"the same pair's outputs", {0, 5}, {1, 7}},
      {"the other pair's outputs", {4, 2}, {6, 3}},
      {"only the right input shares", {4, 5}, {6, 1}},
      {"a left input is a right output", {4, 5}, {0, 7}},
  };
  mpEngine->SetNumInputs(2);
  mpEngine->SetNumOutputs(2);
  for (const TCase& c : cases) {
    // Built anew for each case, because the block before has cleared those input channels that
    // were also outputs.
    std::vector<std::vector<float>> channels(8, std::vector<float>(64, 0.0f));
    for (int i = 0; i < 4; ++i) {
      std::fill(channels[i].begin(), channels[i].end(), 10.0f * float(i + 1));
    }
    const float* inLeft[] = {channels[0].data(), channels[2].data()};
    const float* inRight[] = {channels[1].data(), channels[3].data()};
    float* outLeft[] = {channels[c.mOutLeft[0]].data(), channels[c.mOutLeft[1]].data()};
    float* outRight[] = {channels[c.mOutRight[0]].data(), channels[c.mOutRight[1]].data()};
    TInputProbe seen(mpEngine, 0, 2);
    mpEngine->SetSequencerProbe(&seen);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->Process({inLeft, 2}, {inRight, 2}, {outLeft, 2}, {outRight, 2}, 64, nullptr);
    }
    // The probe lives for one pass of the loop, so the engine must let go of it before it is
    // destroyed.
    mpEngine->SetSequencerProbe(nullptr);
    EXPECT_EQ(seen.mInputs, (std::vector<float>{10.0f, 20.0f, 30.0f, 40.0f})) << c.mName;
    for (float* output : {outLeft[0], outLeft[1], outRight[0], outRight[1]}) {
      EXPECT_EQ(output[0], 0.0f) << c.mName;
      EXPECT_EQ(output[63], 0.0f) << c.mName;
    }
  }
}

// Guards against old samples at the end of the engine's own input buffer. The first block leaves
// 128 copied samples of 100 for pair 1. If the 64-frame block silenced just the frames it needed,
// the 128-frame block with the same generation would still read 100 at index 127, which is the
// sample the probe takes.
TEST_F(TEngineFixture, AnInputLeftOutStaysSilentInLongerBlocksOfTheSameLists) {
  mpEngine->SetBlockSize(128);
  mpEngine->SetNumInputs(2);
  mpEngine->SetNumOutputs(2);
  std::vector<float> own(2 * 128, 7.0f), shared(2 * 128, 100.0f), out(2 * 128);
  const float* inLeft[] = {own.data(), shared.data()};
  const float* inRight[] = {own.data() + 128, shared.data() + 128};
  float* outLeft[] = {out.data(), shared.data()};
  float* outRight[] = {out.data() + 128, shared.data() + 128};

  TInputProbe seen(mpEngine, 1, 2);
  mpEngine->SetSequencerProbe(&seen);
  TScopedThreadRole role(kThreadRoleAudio);
  // Pair 1 is copied from an output's buffer; then the host leaves it out
  // in a short block and keeps those lists for a long one.
  mpEngine->Process({inLeft, 2, 5}, {inRight, 2, 5}, {outLeft, 2, 5}, {outRight, 2, 5}, 128,
                    nullptr);
  for (const int32_t frames : {64, 128}) {
    // The previous block cleared this buffer as an output. Refilling it makes a wrong read of the
    // host's buffer show up as 100 and not pass as silence.
    std::fill(shared.begin(), shared.end(), 100.0f);
    mpEngine->Process({inLeft, 1, 6}, {inRight, 1, 6}, {outLeft, 2, 6}, {outRight, 2, 6}, frames,
                      nullptr);
  }
  EXPECT_EQ(seen.mInputs, (std::vector<float>{100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
}

// The channels of one block's lists, as indices into the host's channels,
// and the generations the lists carry.
struct TListLayout {
  // Index 0 or 1 is the pair and the value is one of the host's 16 channels.
  int mInLeft[2];
  int mInRight[2];
  int mOutLeft[2];
  int mOutRight[2];
  // Left and right lists of one direction carry the same number. With 0 the lists have no
  // generation, and the cases expect changed contents to be noticed all the same.
  uint64_t mInputGeneration;
  uint64_t mOutputGeneration;
  // Equal to the block size set for each case, so a layout renders in one part unless it asks for
  // more frames.
  int32_t mFrames = 64;
};

// Renders two blocks per case and checks the buffers of the second one. Whatever the engine keeps
// from the first block may be used again only while generations, pair counts and block size stay
// the same and the first block left its pointers at the start of the buffers.
TEST_F(TEngineFixture, TheBuffersAreMadeAnewWheneverTheListsOrTheEngineMayHaveChanged) {
  constexpr int32_t kLength = 256;
  constexpr TListLayout kPlain{{0, 1}, {2, 3}, {4, 5}, {6, 7}, 9, 9};
  constexpr TListLayout kOthers{{8, 9}, {10, 11}, {12, 13}, {14, 15}, 10, 10};
  // Input pair 0 is output pair 0's buffers.
  constexpr TListLayout kShared{{4, 1}, {6, 3}, {4, 5}, {6, 7}, 11, 11};
  const std::function<void(TPlayerEngine&)> nothing = [](TPlayerEngine&) {};
  struct TCase {
    const char* mName;
    TListLayout mFirst;
    TListLayout mSecond;
    std::function<void(TPlayerEngine&)> mBetween;
    // The first block's render loop runs in chunks.
    bool mRenderInChunks = false;
  };
  // Each case changes one thing between the blocks. The 128-frame block runs in two parts of 64,
  // and the chunked render loop stops midway; in both, the pointers move on inside the first
  // block, and the second must start again at the host's first frame although its generation is
  // still 9.
  const std::vector<TCase> cases = {
      {"the same lists again", kShared, kShared, nothing},
      {"lists of a new generation", kPlain, kOthers, nothing},
      {"the host now shares an input", kPlain, kShared, nothing},
      {"lists of no generation",
       {{0, 1}, {2, 3}, {4, 5}, {6, 7}, 0, 0},
       {{8, 9}, {10, 11}, {12, 13}, {14, 15}, 0, 0},
       nothing},
      {"inputs of no generation",
       {{0, 1}, {2, 3}, {4, 5}, {6, 7}, 0, 9},
       {{8, 9}, {10, 11}, {4, 5}, {6, 7}, 0, 9},
       nothing},
      {"a block in parts before", {{0, 1}, {2, 3}, {4, 5}, {6, 7}, 9, 9, 128}, kPlain, nothing},
      {"a render loop in chunks before", kPlain, kPlain, nothing, true},
      {"fewer frames", kShared, {{4, 1}, {6, 3}, {4, 5}, {6, 7}, 11, 11, 32}, nothing},
      {"more output pairs", kPlain, kPlain, [](TPlayerEngine& engine) { engine.SetNumOutputs(3); }},
      {"more input pairs", kShared, kShared, [](TPlayerEngine& engine) { engine.SetNumInputs(3); }},
      {"a new block size", kShared, kShared,
       [](TPlayerEngine& engine) { engine.SetBlockSize(96); }},
  };

  // What the mixer sees in the first render chunk of the block: per pair,
  // the input and output pointers and the inputs' first and last samples.
  struct TSeen : TEventLog {
    TPlayerEngine* mpEngine = nullptr;
    void RenderChunk(int32_t offset, int32_t frames) override {
      // Later chunks of a part are ignored, and each chunk at offset 0 replaces the earlier
      // record. After the second block, which is at most 64 frames long, the vectors therefore
      // describe that block alone.
      if (offset != 0) {
        return;
      }
      mPointers.clear();
      mSamples.clear();
      for (int32_t pair = 0; pair < mpEngine->InputPairCount(); ++pair) {
        // All input pointers come first and the output pointers after them; the expected list
        // below is built in the same order.
        mPointers.push_back(mpEngine->InputLeft(pair));
        mPointers.push_back(mpEngine->InputRight(pair));
        mSamples.push_back(mpEngine->InputLeft(pair)[0]);
        mSamples.push_back(mpEngine->InputRight(pair)[frames - 1]);
      }
      for (int32_t pair = 0; pair < mpEngine->NumOutputs(); ++pair) {
        mPointers.push_back(mpEngine->OutputLeft(pair));
        mPointers.push_back(mpEngine->OutputRight(pair));
      }
    }
    std::vector<const float*> mPointers;
    std::vector<float> mSamples;
  } seen;
  seen.mpEngine = mpEngine;
  mpEngine->SetSequencerProbe(&seen);

  // One buffer holds 16 channels of 256 frames each, longer than the longest block used here, 128
  // frames.
  std::vector<float> host(16 * kLength);
  const auto channel = [&](int index) { return host.data() + index * kLength; };
  // Each channel holds a value of its own and of the block.
  const auto fill = [&](float block) {
    // Channel 4 holds 105 in the first block and 205 in the second, so a sample shows both the
    // channel and whether it was left over from the block before.
    for (int index = 0; index < 16; ++index) {
      std::fill(channel(index), channel(index) + kLength, block * 100.0f + float(index + 1));
    }
  };
  const auto render = [&](const TListLayout& layout, const float* inLeft[2],
                          const float* inRight[2], float* outLeft[2], float* outRight[2]) {
    // Writes into the caller's arrays, so both blocks pass lists at the same addresses with new
    // contents. The address of a list therefore can't tell the engine that something changed.
    for (int pair = 0; pair < 2; ++pair) {
      inLeft[pair] = channel(layout.mInLeft[pair]);
      inRight[pair] = channel(layout.mInRight[pair]);
      outLeft[pair] = channel(layout.mOutLeft[pair]);
      outRight[pair] = channel(layout.mOutRight[pair]);
    }
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->Process({inLeft, 2, layout.mInputGeneration}, {inRight, 2, layout.mInputGeneration},
                      {outLeft, 2, layout.mOutputGeneration},
                      {outRight, 2, layout.mOutputGeneration}, layout.mFrames, nullptr);
  };

  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // Sets the sizes back, as some cases change the block size or the number of pairs in between.
    mpEngine->SetBlockSize(64);
    mpEngine->SetNumInputs(2);
    mpEngine->SetNumOutputs(2);
    // The lists live where the host keeps them from block to block.
    const float* inLeft[2];
    const float* inRight[2];
    float* outLeft[2];
    float* outRight[2];
    fill(1.0f);
    if (test.mRenderInChunks) {
      TScopedThreadRole role(kThreadRoleAudio);
      TPtr<TCommand> command(new TLogCommand(seen, "render40"));
      // A command inside the 64 frames splits the render loop, so the first block ends in a chunk
      // that doesn't start at offset 0.
      mpEngine->ScheduleRenderCommand(command.Get(), 40);
    }
    render(test.mFirst, inLeft, inRight, outLeft, outRight);
    test.mBetween(*mpEngine);
    fill(2.0f);
    const TListLayout& second = test.mSecond;
    render(second, inLeft, inRight, outLeft, outRight);

    // Given inputs are read in place unless they are an output's; the
    // engine's other input pairs read silence, its other outputs are none.
    std::vector<const float*> pointers;
    std::vector<float> samples;
    for (int32_t pair = 0; pair < mpEngine->InputPairCount(); ++pair) {
      // The third input pair is the engine's own buffer. Its address is unknown to the test, so
      // the recorded pointers are taken as expected and just the silence is checked.
      if (pair >= 2) {
        pointers.insert(pointers.end(),
                        {seen.mPointers[size_t(2 * pair)], seen.mPointers[size_t(2 * pair + 1)]});
        samples.insert(samples.end(), {0.0f, 0.0f});
        continue;
      }
      // Comparing the left channels is enough, because in the layouts used here a pair shares both
      // of its sides with the output or neither.
      const bool shared = second.mInLeft[pair] == second.mOutLeft[pair];
      for (const int index : {second.mInLeft[pair], second.mInRight[pair]}) {
        // The size of the expected list is the index of the entry about to be added, so a shared
        // input takes the recorded pointer and passes here. That it isn't the host's buffer is
        // checked separately below.
        pointers.push_back(shared ? seen.mPointers[pointers.size()] : channel(index));
        samples.push_back(200.0f + float(index + 1));
      }
      if (shared) {
        EXPECT_NE(seen.mPointers[size_t(2 * pair)], channel(second.mInLeft[pair]));
      }
    }
    for (int32_t pair = 0; pair < mpEngine->NumOutputs(); ++pair) {
      // An output pair the engine has but the host gave no buffers for must be null, so a renderer
      // has to test the pointer before it writes.
      pointers.push_back(pair < 2 ? channel(second.mOutLeft[pair]) : nullptr);
      pointers.push_back(pair < 2 ? channel(second.mOutRight[pair]) : nullptr);
    }
    EXPECT_EQ(seen.mPointers, pointers);
    EXPECT_EQ(seen.mSamples, samples);
    for (int pair = 0; pair < 2; ++pair) {
      for (const int index : {second.mOutLeft[pair], second.mOutRight[pair]}) {
        // Checks just the frames of the second block; with "fewer frames" the channel still holds
        // its fill value behind frame 32.
        EXPECT_TRUE(std::all_of(channel(index), channel(index) + second.mFrames,
                                [](float sample) { return sample == 0.0f; }))
            << "output channel " << index;
      }
    }
  }
  mpEngine->SetSequencerProbe(nullptr);
}

TEST_F(TEngineFixture, ABlockLongerThanTheBlockSizeRendersInParts) {
  // 600 frames make two full parts of 256 and a rest of 88. Offsets start at 0 again in each part,
  // while the scheduler position counts the whole block.
  mpEngine->SetBlockSize(256);
  RenderBlock(600);
  EXPECT_EQ(mLog.Only("render"),
            (std::vector<std::string>{"render 0+256", "render 0+256", "render 0+88"}));
  EXPECT_EQ(mpEngine->SchedulerPosition(), 600);
}

// A command that, in the sub-chunk's command phase, sends the next one
// with offset 0: it runs at once, inside the first.
class TNestingCommand : public TCommand {
 public:
  // The log is held by reference and must outlive the command; the next command is kept alive by
  // its own TPtr until this one is gone.
  TNestingCommand(TEventLog& log, std::string text, TCommand* next)
      : mLog(log), mText(std::move(text)), mpNext(next) {}
  void Execute() override {
    TPlayerEngine* engine = TPlayerEngine::Instance();
    mLog.Add(mText + " @" + std::to_string(engine->SubChunkOffset()));
    if (mpNext) {
      // The next command logs before this call returns, so its entries lie between this command's
      // start and its "end".
      engine->SendCommand(mpNext.Get(), 0);
    }
    mLog.Add(mText + " end");
  }

 private:
  TEventLog& mLog;
  std::string mText;
  TPtr<TCommand> mpNext;
};

// Sends a command with offset 0 from the first sub-chunk's frame work,
// outside the command phase.
class TLateSender : public TEventLog {
 public:
  void SubChunk(int32_t offset, int32_t frames) override {
    TEventLog::SubChunk(offset, frames);
    // Sends once, in the first sub-chunk it sees; the sub-chunk after it would otherwise send
    // again.
    if (!mSent) {
      mSent = true;
      TPtr<TCommand> late(new TLogCommand(*this, "late"));
      TPlayerEngine::Instance()->SendCommand(late.Get(), 0);
    }
  }
  bool mSent = false;
};

// Covers the four routes in one block: sent with offset 0, sent with a later offset, queued for a
// line and scheduled on the render timeline.
TEST_F(TEngineFixture, CommandsRunWhereTheirRouteSays) {
  {
    // The local handles are gone before the block renders, so the engine has to keep the commands
    // alive until they have run.
    TScopedThreadRole role(kThreadRoleAudio);
    TPtr<TCommand> inner(Log(mLog, "inner"));
    TPtr<TCommand> middle(new TNestingCommand(mLog, "middle", inner.Get()));
    TPtr<TCommand> outer(new TNestingCommand(mLog, "outer", middle.Get()));
    TPtr<TCommand> at10(Log(mLog, "at10"));
    TPtr<TCommand> line(Log(mLog, "line-command"));
    TPtr<TCommand> render37(Log(mLog, "render37"));
    TPtr<TCommand> render15(Log(mLog, "render15"));
    mpEngine->SendCommand(outer.Get(), 0);
    mpEngine->SendCommand(at10.Get(), 10);
    mpEngine->QueueLineCommand(line.Get());
    mpEngine->ScheduleRenderCommand(render37.Get(), 37);
    mpEngine->ScheduleRenderCommand(render15.Get(), 15);
  }
  RenderBlock(512);
  // The render timeline runs on a coarser grid than the sequencer: frame 37 is served at 32, and
  // frame 15 at 0, ahead of the first line. The line command comes between the line and its tick,
  // the offset 0 command after the tick. The command at 10 cuts the sub-chunk of 460 frames into
  // 10 and 450. In the render loop there is no sub-chunk, hence the offset -1.
  EXPECT_EQ(mLog.mEvents,
            (std::vector<std::string>{
                "render15 @0", "line 0", "line-command @0", "tick 0 0", "outer @0", "middle @0",
                "inner @0", "middle end", "outer end", "chunk 0+10", "at10 @10", "chunk 10+450",
                "tick 460 1", "chunk 460+52", "render 0+32", "render37 @-1", "render 32+480"}));

  TLateSender late;
  mpEngine->SetSequencerProbe(&late);
  RenderBlock(512);
  // This block starts at frame 512, so tick 2 at 919 falls at 407. The command was sent after the
  // first sub-chunk's command phase and waits for the next one, where it runs behind the tick.
  EXPECT_EQ(late.mEvents, (std::vector<std::string>{"chunk 0+407", "tick 407 2", "late @407",
                                                    "chunk 407+105", "render 0+512"}));
}

TEST_F(TEngineFixture, RedirectorsRunAtOnceWithoutARunningDriver) {
  TPtr<TCommand> wrapped(Log(mLog, "wrapped"));
  TPtr<TCommand> redirector(
      new TPlayerEngineCommands::TTransportRedirector(mpEngine, wrapped.Get()));
  // No block is rendered in this test. Draining the role is all it takes, since without a driver
  // no block start might ever come to run the wrapped command.
  TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, redirector.Get());
  DrainAudioRole();
  EXPECT_EQ(mLog.mEvents, (std::vector<std::string>{"wrapped @0"}));
}

TEST_F(TEngineFixture, AnOverloadedAudioThreadPanicsOnceAndTellsTheUser) {
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  // Sixty entries far longer than the block itself fill the meter, so the average stays over the
  // CPU threshold when the next block adds its own short time.
  auto overload = [&] {
    for (int i = 0; i < 60; ++i) {
      mpEngine->LoadMeter().AddBlock(512, 44100, 1000.0f);
    }
  };
  // A block at or below the threshold starts the count again.
  prefs.mAutoPanicTimeThreshold = 30000;
  // The preference reaches the audio side through a notification, so the new threshold counts only
  // after the role is drained.
  DrainAudioRole();
  overload();
  RenderBlock(512);
  // One overloaded block adds 22579.2, which is below the 30000 just set, so no panic follows yet.
  EXPECT_FLOAT_EQ(mpEngine->AutoPanicAccumulator(), 22579.2f);
  EXPECT_EQ(mpEngine->PendingAutoPanics(), 0);
  // Emptying the meter lets the next block measure a low load, and that has to drop the sum to
  // zero instead of keeping it for a later overload.
  mpEngine->LoadMeter().Reset();
  RenderBlock(512);
  EXPECT_EQ(mpEngine->AutoPanicAccumulator(), 0.0f);

  // The default time threshold: one block is enough.
  prefs.mAutoPanicTimeThreshold = 500;
  DrainAudioRole();
  overload();
  // The count is static and not kept per engine, so it is compared with its value from before and
  // not with 1.
  const int64_t stopsBefore = TPlayerEngineCommands::TStopAllInstrumentsAndEffects::PendingCount();
  RenderBlock(512);
  EXPECT_EQ(mpEngine->PendingAutoPanics(), 1);
  // The panic uses up the sum; 22579.2 is well over 500, so a single block was enough to reach it.
  EXPECT_EQ(mpEngine->AutoPanicAccumulator(), 0.0f);
  EXPECT_EQ(TPlayerEngineCommands::TStopAllInstrumentsAndEffects::PendingCount(), stopsBefore + 1);

  // While the GUI has not handled it, overload panics no more.
  overload();
  RenderBlock(512);
  EXPECT_EQ(mpEngine->PendingAutoPanics(), 1);
  // With a panic pending the block also empties the meter, so the overload entered meanwhile can't
  // set off another panic once the GUI has caught up.
  EXPECT_EQ(mpEngine->LoadMeter().AveragePercent(), 0.0f);

  // The presenter gets no captures, so its lambda writes to a static vector. It is cleared first,
  // because a static keeps its contents when the test is repeated in one process.
  static std::vector<std::string> shown;
  shown.clear();
  const TMessagePresenter record = [](void*, const TString& text, TMessageKind) {
    shown.push_back(VelmoraTest::Utf8(text));
  };
  SetStatusViewMessagePresenter(&shown, record);
  // Runs the GUI's side of the panic: the pending count goes down and the message is shown, which
  // is why the presenter is attached just around this call.
  VelmoraTest::ProcessCommands();
  ClearStatusViewMessagePresenter(&shown, record);
  EXPECT_EQ(mpEngine->PendingAutoPanics(), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "The audio engine was stopped because it used too much CPU for a quite long time.\n\n"
            "Note: You can disable this behavior in the audio preferences pane...");
  // The devices' stop runs one block later.
  RenderBlock(512);
  RenderBlock(512);
  EXPECT_EQ(TPlayerEngineCommands::TStopAllInstrumentsAndEffects::PendingCount(), stopsBefore);
}

// Nothing but the auto panic reads the load: without it the blocks leave
// the meter alone, and turned on again it starts from an empty one.
TEST_F(TEngineFixture, TheLoadIsMeteredWhileTheAutoPanicIsOn) {
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  auto overload = [&] {
    for (int i = 0; i < 60; ++i) {
      mpEngine->LoadMeter().AddBlock(512, 44100, 1000.0f);
    }
  };
  prefs.mAutoPanicIsOn = false;
  DrainAudioRole();
  overload();
  // The average left by the overload serves as a marker: any block that fed the meter would change
  // it.
  const float stale = mpEngine->LoadMeter().AveragePercent();
  RenderBlock(512);
  RenderBlock(512);
  EXPECT_EQ(mpEngine->LoadMeter().AveragePercent(), stale);
  EXPECT_EQ(mpEngine->PendingAutoPanics(), 0);

  prefs.mAutoPanicIsOn = true;
  DrainAudioRole();
  RenderBlock(512);
  // If the old entries still counted, the average would stay over the threshold and this first
  // block would add to the sum. Both checks together show that the meter began empty.
  EXPECT_LT(mpEngine->LoadMeter().AveragePercent(), stale);
  EXPECT_EQ(mpEngine->AutoPanicAccumulator(), 0.0f);
  EXPECT_EQ(mpEngine->PendingAutoPanics(), 0);
  overload();
  RenderBlock(512);
  EXPECT_EQ(mpEngine->PendingAutoPanics(), 1);
  // Handles the panic in the GUI and gives the devices' stops the blocks they need, so that none
  // stays pending in the static count.
  VelmoraTest::ProcessCommands();
  RenderBlock(512);
  RenderBlock(512);
}
TEST_F(TEngineFixture, CommandsOfAReplacedEngineDoNothing) {
  // Takes a reference before the new engine is created, so the replaced one stays alive for the
  // command that points to it.
  TPtr<TPlayerEngine> old(mpEngine);
  mpEngine = TPlayerEngine::Create(mpSong.Get(), true);
  mpEngine->SetSequencerProbe(&mLog);
  EXPECT_NE(mpEngine, old.Get());

  TPtr<TCommand> panic(new TPlayerEngineCommands::TApplyAutoPanic(old.Get()));
  // The command compares its engine with the current one in effect: neither the replaced engine
  // nor its successor may count a panic.
  panic->Execute();
  EXPECT_EQ(old->PendingAutoPanics(), 0);
  EXPECT_EQ(mpEngine->PendingAutoPanics(), 0);
  // The replaced engine still has a pointer to the fixture's log, which is taken away before the
  // last reference goes.
  old->SetSequencerProbe(nullptr);
}

// The GUI reads a line's straight length and the rate without racing the
// audio thread: they follow tempo and rate as the tick counter does.
TEST_F(TEngineFixture, LineTimingIsPublishedAsTheCounterIsSetUp) {
  TPlayerEngine::TLineTiming timing = mpEngine->PublishedLineTiming();
  // 44100 * 60 / 120 / 4 gives 5512.5 frames per line. The fraction is kept, as rounding it would
  // make lines drift over a song.
  EXPECT_DOUBLE_EQ(timing.mStraightFramesPerLine, 5512.5);
  EXPECT_EQ(timing.mSampleRate, 44100);
  mpSong->GlobalSongData().BeatsPerMin() = 240.0f;
  DrainAudioRole();
  timing = mpEngine->PublishedLineTiming();
  EXPECT_DOUBLE_EQ(timing.mStraightFramesPerLine, 2756.25);
  mpEngine->SetSampleRate(48000);
  DrainAudioRole();
  timing = mpEngine->PublishedLineTiming();
  EXPECT_EQ(timing.mSampleRate, 48000);
  // At 240 BPM and 48 kHz a line is 48000 * 60 / 240 / 4 = 3000 frames, so tempo and rate are both
  // taken in.
  EXPECT_DOUBLE_EQ(timing.mStraightFramesPerLine, 3000.0);
  EXPECT_DOUBLE_EQ(timing.mStraightFramesPerLine, mpEngine->StraightLineLength());
}

TEST_F(TEngineFixture, TheSettingsReachTheAudioThreadWithItsNotifications) {
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  EXPECT_EQ(mpEngine->mAutoPanicCpuThreshold.Value(), 90);
  prefs.mAutoPanicCpuThreshold = 70;
  prefs.mMetronomeIsOn = true;
  // Between the change in the GUI and the drain the audio side still works with the old values;
  // the same holds for the tempo further down.
  EXPECT_EQ(mpEngine->mAutoPanicCpuThreshold.Value(), 90);
  EXPECT_FALSE(mpEngine->mMetronomeIsOn.Value());
  DrainAudioRole();
  EXPECT_EQ(mpEngine->mAutoPanicCpuThreshold.Value(), 70);
  EXPECT_TRUE(mpEngine->mMetronomeIsOn.Value());

  // The song's tempo re-times the counter in the Audio role.
  mpSong->GlobalSongData().BeatsPerMin() = 240.0f;
  EXPECT_DOUBLE_EQ(mpEngine->FramesPerLine(), 5512.5);
  DrainAudioRole();
  EXPECT_DOUBLE_EQ(mpEngine->FramesPerLine(), 2756.25);
  EXPECT_FLOAT_EQ(mpEngine->CurrentBpm(), 240.0f);
  // The argument counts 256ths of a line: 128 is half of 2756.25, 1378.125, cut to whole frames.
  EXPECT_EQ(mpEngine->LineFractionToFrames(128), 1378);
  EXPECT_EQ(mpEngine->LineFractionToFrames(0), 0);
}

namespace {

// The song-time rules over one pattern of 64 lines without commands, with
// the values in force taken from the engine, as the document's song time
// takes them.
class TEngineSongTime : public TSongTimeAlgorithm {
 public:
  explicit TEngineSongTime(TGlobalSongData& data)
      : TSongTimeAlgorithm(kThreadRoleGui), mData(data) {
    // The sequence has one position and it plays pattern 0, so the list of used patterns must hold
    // exactly that index to agree with PatternAt.
    mUsed.Append(0);
  }
  // Versions below 3 count as the older timing. This is read from the song, while tempo, lines and
  // ticks come from the engine, so the two agree only after the Audio role was drained.
  bool IsLegacyTiming() const override { return mData.PlaybackEngineVersion().Value() < 3; }
  double LinesPerBeatForSpeed(int speed) const override {
    return TGlobalSongData::TplFactor(speed, mData.AdjustVstTempoWithTPL().Value());
  }
  bool DefaultGrooveState() const override { return false; }
  double GrooveFactor(int, int) const override { return 1.0; }
  int SequenceLength() const override { return 1; }
  int HighestPatternIndex() const override { return 0; }
  const TList<int>& UsedPatterns() const override { return mUsed; }
  int PatternAt(int) const override { return 0; }
  int TrackCount(int) const override { return 0; }
  // No cache means no automation, and together with the "00" effects and the absent master device
  // nothing can change the tempo inside the pattern. The line length then depends on the values in
  // force alone.
  const TPatternTrackAutomationCache* CommandCache(int, int) const override { return nullptr; }
  int NumberOfLines(int) const override { return 64; }
  int VisibleEffectColumns(int) const override { return 0; }
  TPatternLineCharPair EffectCommand(int, int, int, int) const override {
    return MakeCharPair('0', '0');
  }
  int EffectValue(int, int, int, int) const override { return 0; }
  const TMasterTrackMixerDevice* MasterMixerDevice() const override { return nullptr; }
  int MasterTrackIndex() const override { return -1; }
  bool EngineIsPlaying() const override { return Engine().IsPlaying(); }
  bool EnginePlayingFlag() const override { return Engine().IsPlayingFlag(); }
  double CurrentTempo() const override { return Engine().CurrentBpm(); }
  int CurrentLinesPerBeat() const override { return Engine().LinesPerBeat(); }
  int CurrentTicksPerLine() const override { return Engine().TicksPerLine(); }
  double SampleRate() const override { return Engine().PlaybackSampleRate(); }

 private:
  // Looked up on each call and not stored, so the values come from whichever engine is current.
  static const TPlayerEngineAccess& Engine() { return *TPlayerEngineAccess::Instance(); }
  TGlobalSongData& mData;
  TList<int> mUsed;
};

}  // namespace

// Without timing commands, a line of song time lasts what a line of the
// engine's tick counter lasts, in the current timing and the older one.
TEST_F(TEngineFixture, SongTimeLinesLastWhatTheTickCounterLines) {
  struct TCase {
    int mVersion;
    float mTempo;
    int mLinesPerBeat;
    int mTicksPerLine;
  };
  // Mixes odd line and tick counts with extreme tempos, so that line lengths with fractions occur
  // in both timings.
  const TCase cases[] = {{3, 120.0f, 4, 12}, {3, 125.0f, 4, 6}, {3, 137.5f, 7, 5},
                         {3, 60.0f, 16, 3},  {3, 999.0f, 1, 1}, {2, 125.0f, 4, 6},
                         {2, 140.0f, 4, 3},  {2, 99.0f, 8, 12}, {2, 32.0f, 4, 1}};
  TGlobalSongData& data = mpSong->GlobalSongData();
  TPtr<TEngineSongTime> pTime(new TEngineSongTime(data));
  for (const TCase& test : cases) {
    SCOPED_TRACE("version " + std::to_string(test.mVersion) + ", " + std::to_string(test.mTempo) +
                 " BPM, " + std::to_string(test.mLinesPerBeat) + " LPB, " +
                 std::to_string(test.mTicksPerLine) + " TPL");
    data.PlaybackEngineVersion() = test.mVersion;
    data.BeatsPerMin() = test.mTempo;
    data.LinesPerBeat() = test.mLinesPerBeat;
    data.TicksPerLine() = test.mTicksPerLine;
    // The order matters: the engine must have the new values before the song time is invalidated,
    // since the algorithm asks the engine for them when it calculates afresh.
    DrainAudioRole();
    pTime->Invalidate();
    const double frames = mpEngine->FramesPerLine();
    // A length of zero on both sides would pass the comparisons below without proving anything.
    ASSERT_GT(frames, 0.0);
    // One frame of tolerance is allowed for a single line and also for all 64. At 120 BPM the
    // pattern is 64 * 5512.5 = 352800 frames, so a line that was rounded by half a frame would be
    // off by 32 at the end.
    EXPECT_NEAR(pTime->SamplesPerLineAt({0, 5, 0.0}), frames, 1.0);
    // And a whole pattern of lines.
    EXPECT_NEAR(double(pTime->SamplesBetween({0, 0, 0.0}, {0, 64, 0.0}, false)), 64.0 * frames,
                1.0);
  }
}

TEST_F(TEngineFixture, WhatTheSongModelAsks) {
  TPlayerEngineAccess* access = TPlayerEngineAccess::Instance();
  // The song model reaches the engine through this interface, and it has to be the same object as
  // the fixture's engine.
  ASSERT_EQ(access, mpEngine);
  EXPECT_FALSE(access->IsRunning());
  EXPECT_FALSE(access->IsPlaying());
  EXPECT_FALSE(access->IsPlayingFlag());
  EXPECT_FALSE(access->StateByte());
  EXPECT_FLOAT_EQ(access->CurrentBpm(), 120.0f);
  EXPECT_EQ(access->LinesPerBeat(), 4);
  EXPECT_EQ(access->TicksPerLine(), 12);
  EXPECT_EQ(access->PlaybackSampleRate(), 44100);
  EXPECT_EQ(access->LoopCoefficient(), 4);
  EXPECT_EQ(access->PlayingLineInPattern(), 0);
  EXPECT_EQ(access->NumOutputPairs(), 0);

  // The older timing with two ticks per line counts 12 lines per beat.
  TGlobalSongData& data = mpSong->GlobalSongData();
  data.PlaybackEngineVersion() = 2;
  data.TicksPerLine() = 2;
  DrainAudioRole();
  EXPECT_EQ(access->LinesPerBeat(), 12);
  EXPECT_EQ(access->TicksPerLine(), 2);
  // Changing the timing asks for a chase, and the next block clears that request again.
  EXPECT_TRUE(mpEngine->ChaseNeeded());

  access->PostUpdateAutomationState();
  RenderBlock(64);
  // The update posted before the block has not been applied yet, as rendering doesn't drain the
  // role. That is why the flag is clear here and set again after the drain.
  EXPECT_FALSE(mpEngine->ChaseNeeded());
  DrainAudioRole();
  EXPECT_TRUE(mpEngine->ChaseNeeded());
}

// The time-info events of the render timeline, and the tempo outside
// readers see.
TEST_F(TEngineFixture, TimeInfoEventsWriteBothRecords) {
  {
    TScopedThreadRole role(kThreadRoleAudio);
    TPtr<TCommand> playing(
        new TPlayerEngineCommands::TApplySongPlayingAudioTimeEvent(mpEngine, true));
    TPtr<TCommand> chase(
        new TPlayerEngineCommands::TApplySongChaseAudioTimeEvent(mpEngine, 4410.0, 0.5));
    TPtr<TCommand> timing(new TPlayerEngineCommands::TApplyTickTimeAutomationAudioTimeEvent(
        mpEngine, 130.0f, 130.0f, 8, 6, 2000.0));
    // The three events lie at different frames of a 512-frame block, so the render loop is split
    // and a last chunk follows after the event at 300.
    mpEngine->ScheduleRenderCommand(playing.Get(), 100);
    mpEngine->ScheduleRenderCommand(chase.Get(), 200);
    mpEngine->ScheduleRenderCommand(timing.Get(), 300);
  }
  // The block's end publishes the engine's own state again: the events'
  // values are read in the last render chunk, after all three ran.
  struct TRecordsAtChunk : TSequencerProbe {
    explicit TRecordsAtChunk(TPlayerEngine& engine) : mEngine(engine) {}
    void RenderChunk(int32_t offset, int32_t frames) override {
      // Each chunk overwrites the copies, so the ones from the last chunk remain when the block is
      // done.
      mRecords[0] = mEngine.TimeInfo(0);
      mRecords[1] = mEngine.TimeInfo(1);
    }
    TPlayerEngine& mEngine;
    TAudioTimeInfo mRecords[2];
  } probe(*mpEngine);
  mpEngine->SetSequencerProbe(&probe);
  RenderBlock(512);
  mpEngine->SetSequencerProbe(nullptr);
  for (int record = 0; record < 2; ++record) {
    const TAudioTimeInfo& info = probe.mRecords[record];
    EXPECT_EQ(info.mPlaying, 1);
    EXPECT_DOUBLE_EQ(info.mSamplePosition, 4410.0);
    EXPECT_DOUBLE_EQ(info.mBeatPosition, 0.5);
    EXPECT_FLOAT_EQ(info.mTempo, 130.0f);
    EXPECT_EQ(info.mLinesPerBeat, 8);
  }

  // The older timing scales the tempo by the ticks per line, unless the
  // adjustment keeps it.
  TGlobalSongData& data = mpSong->GlobalSongData();
  data.PlaybackEngineVersion() = 2;
  data.AdjustVstTempoWithTPL() = false;
  // The settings are read on the audio side, so each change needs a drain before the conversion
  // uses it.
  DrainAudioRole();
  EXPECT_FLOAT_EQ(mpEngine->ConvertTempo(125.0f, 6), 125.0f);
  // Six ticks per line are neutral here: 125 * 6 / 3 gives 250. A tempo of zero stays zero.
  EXPECT_FLOAT_EQ(mpEngine->ConvertTempo(125.0f, 3), 250.0f);
  EXPECT_FLOAT_EQ(mpEngine->ConvertTempo(0.0f, 3), 0.0f);
  data.AdjustVstTempoWithTPL() = true;
  DrainAudioRole();
  EXPECT_FLOAT_EQ(mpEngine->ConvertTempo(125.0f, 3), 125.0f);
  // With the adjustment on, three ticks leave the tempo at 125, while twelve still halve it to
  // 62.5.
  EXPECT_FLOAT_EQ(mpEngine->ConvertTempo(125.0f, 12), 62.5f);
}

TEST_F(TEngineFixture, TheLoopRangeIsTakenFromTheSongAndClampedToTheSequence) {
  // The song has no loop yet, and an empty range stays empty whatever the length.
  EXPECT_TRUE(mpEngine->ClampLoopToSequence(8).IsEmpty());
  // The ends are given in reverse on purpose. The loop is read when an engine is created, so a new
  // one is made, and it must put the ends in order as 2 to 5.
  mpSong->mLoop = {5, 2};
  mpEngine = TPlayerEngine::Create(mpSong.Get(), true);
  struct TCase {
    int32_t mLength;
    TSequenceRange mRange;
  };
  // Both ends are limited to the last position, length - 1: four positions leave 2 to 3, and two
  // positions pull start and end to 1. A sequence without positions, or a negative length, gives
  // an empty range.
  const TCase cases[] = {{10, {2, 5}}, {4, {2, 3}}, {2, {1, 1}}, {0, {}}, {-3, {}}};
  for (const TCase& c : cases) {
    EXPECT_EQ(mpEngine->ClampLoopToSequence(c.mLength), c.mRange) << c.mLength;
  }
}

TEST_F(TEngineFixture, LinesWithSongTimeCommandsMarkTheCaches) {
  // Builds a line with one effect in the given column; the value 8 is the same in each line, so
  // the command and the column alone decide.
  auto line = [](int column, char16_t first, char16_t second) {
    TPatternLine result;
    result.PutEffectColumn(
        column, {TPatternLineEffectNumber(MakeCharPair(first, second)), TPatternLineEffectValue(8)},
        false);
    return result;
  };
  const TPatternLine tempo = line(0, 'Z', 'T');
  const TPatternLine delay = line(7, 'Z', 'D');
  // Column 7 still counts and column 8 no longer does, so the same tempo command has no effect on
  // song time there.
  const TPatternLine beyond = line(8, 'Z', 'T');
  const TPatternLine other = line(0, '0', 'S');
  EXPECT_TRUE(TPlayerEngine::LineMovesSongTime(tempo));
  EXPECT_TRUE(TPlayerEngine::LineMovesSongTime(delay));
  EXPECT_FALSE(TPlayerEngine::LineMovesSongTime(beyond));
  EXPECT_FALSE(TPlayerEngine::LineMovesSongTime(other));

  // From the GUI the mark goes through the Audio role.
  mpEngine->OnPatternLineWritten(&other, &other);
  // One of the two lines is enough to set the mark. Here it is the first, further down the second,
  // where the first may also be null.
  mpEngine->OnPatternLineWritten(&tempo, &other);
  EXPECT_FALSE(mpEngine->SongTimeCachesDirty());
  DrainAudioRole();
  EXPECT_TRUE(mpEngine->SongTimeCachesDirty());
  // Rendering a block takes the mark away again.
  RenderBlock(64);
  EXPECT_FALSE(mpEngine->SongTimeCachesDirty());
  {
    TScopedThreadRole role(kThreadRoleAudio);
    // In the Audio role no detour is needed, so the mark is set before the call returns.
    mpEngine->OnPatternLineWritten(nullptr, &delay);
    EXPECT_TRUE(mpEngine->SongTimeCachesDirty());
  }
}

// ---- creation, destruction and the hooks

TEST_F(TEngineFixture, TheHooksMakeThePlayersSingletons) {
  EXPECT_NE(TPlayerPrefs::Instance(), nullptr);
  EXPECT_NE(TPlayerDspDeviceFactory::Instance(), nullptr);
  EXPECT_NE(TNoteOnOffInputHandler::Instance(), nullptr);
  EXPECT_NE(TMidiSyncAgent::Instance(), nullptr);
  EXPECT_NE(TRewireSlave::Instance(), nullptr);
  EXPECT_NE(TRewireMaster::Instance(), nullptr);
  EXPECT_NE(TJackTransport::Instance(), nullptr);
  EXPECT_FALSE(TJackTransport::Instance()->IsActive());
  EXPECT_FALSE(TRewireSlave::Instance()->IsConnected());
  EXPECT_EQ(TMidiSyncAgent::Instance()->PlayerEngine(), mpEngine);

  // The ReWire master hears the engine's settings while it is ready.
  int32_t rate = 0;
  int32_t block = 0;
  // Fills both arguments by reference, so they start at 0 to show that the values really were
  // written.
  CurrentAudioSettings(rate, block);
  EXPECT_EQ(rate, mpEngine->SampleRate());
  EXPECT_EQ(block, mpEngine->BlockSize());

  // A later plug-in instance gets singletons of its own, and no engine.
  TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  const int32_t other = CreateInstanceGlobals();
  {
    // Inside this scope the Instance() calls answer for the other plug-in instance. The scope has
    // to close before those globals are destroyed, so that the lookups are back with the first
    // instance by then.
    TScopedInstanceContext context(other);
    EXPECT_NE(TPlayerPrefs::Instance(), nullptr);
    EXPECT_NE(TPlayerPrefs::Instance(), prefs);
    EXPECT_NE(TPlayerDspDeviceFactory::Instance(), nullptr);
    EXPECT_NE(TNoteOnOffInputHandler::Instance(), nullptr);
    EXPECT_NE(TJackTransport::Instance(), nullptr);
    EXPECT_EQ(TPlayerEngine::Instance(), nullptr);
  }
  DestroyInstanceGlobals(other);
  EXPECT_EQ(TPlayerPrefs::Instance(), prefs);

  const std::string log = EngineTest::LogText();
  // The log may hold entries of earlier engines, so the search starts from the last construction
  // and the start message has to come after it.
  const size_t constructing = log.rfind("Player: Constructing...");
  ASSERT_NE(constructing, std::string::npos);
  EXPECT_NE(log.find("Player: Start running...", constructing), std::string::npos);
}

// The tables of a rate are built once; the 44.1 kHz ones stay as they are.
TEST_F(TEngineFixture, ARateChangeBuildsTheFilterTablesOfTheNewRateOnce) {
  mpEngine->SetSampleRate(48000);
  const TFilterBank1Tables* first = TFilterBank1Tables::ForRate(48000);
  const TFilterBank2Tables* second = TFilterBank2Tables::ForRate(48000);
  EXPECT_EQ(48000, first->Rate());
  EXPECT_FLOAT_EQ(44100.0f / 48000.0f, second->RateRatio());
  // Goes away from 48 kHz and back. Equal pointers afterwards show that the tables were kept and
  // not built again, so pointers taken earlier stay usable.
  mpEngine->SetSampleRate(44100);
  mpEngine->SetSampleRate(48000);
  EXPECT_EQ(first, TFilterBank1Tables::ForRate(48000));
  EXPECT_EQ(second, TFilterBank2Tables::ForRate(48000));
  EXPECT_EQ(44100, TFilterBank1Tables::Default().Rate());
  EXPECT_FLOAT_EQ(1.0f, TFilterBank2Tables::Default().RateRatio());
  // Puts the engine back to the 44.1 kHz it started with.
  mpEngine->SetSampleRate(44100);
}

TEST_F(TEngineFixture, AFailedCreationPutsThePreviousEngineBack) {
  // This song throws when its loop is asked for, which happens in the middle of creating an
  // engine, after the previous one was already set aside.
  TPtr<TTestSong> broken(new TTestSong());
  broken->mThrowOnLoop = true;
  EXPECT_THROW(TPlayerEngine::Create(broken.Get(), true), TReadableException);
  EXPECT_EQ(TPlayerEngine::Instance(), mpEngine);
  EXPECT_EQ(TMidiSyncAgent::Instance()->PlayerEngine(), mpEngine);
  // A flag left set by the exception would make the engine look as if it were still being
  // configured.
  EXPECT_FALSE(TPlayerEngine::IsBusyConfiguring());

  // Without the player preferences no engine can be built.
  TPlayerPrefs::Destroy();
  EXPECT_THROW(TPlayerEngine::Create(mpSong.Get(), true), TReadableException);
  EXPECT_EQ(TPlayerEngine::Instance(), mpEngine);
  // Made again before anything else runs, because creating an engine further down depends on the
  // preferences.
  TPlayerPrefs::Create();

  TPlayerEngine::Destroy();
  EXPECT_EQ(TPlayerEngine::Instance(), nullptr);
  EXPECT_EQ(TPlayerEngineAccess::Instance(), nullptr);
  EXPECT_EQ(TMidiSyncAgent::Instance()->PlayerEngine(), nullptr);
  // A second call with no engine left must do nothing.
  TPlayerEngine::Destroy();
  // The old pointer in mpEngine refers to a destroyed engine by now, so a new engine takes its
  // place.
  mpEngine = TPlayerEngine::Create(mpSong.Get(), true);
}

// ---- with a running driver

TEST_F(TDriverFixture, TheRunningDriverTellsTheEngineItsSettings) {
  TAudioIO& audio = *TAudioIO::Instance();
  EXPECT_EQ(audio.CurrentPlayer(), mpEngine);
  EXPECT_TRUE(mpEngine->IsActiveDriverPlayer());
  EXPECT_TRUE(mpEngine->IsRunning());
  EXPECT_EQ(mpEngine->NumOutputPairs(), 2);
  EXPECT_EQ(mpEngine->BlockSize(), 512);

  // A failed creation attaches the previous engine again.
  TPtr<TTestSong> broken(new TTestSong());
  // Creation detaches the running engine from the driver first, so after the exception the driver
  // must have it back and not be left with the half-made one.
  broken->mThrowOnLoop = true;
  EXPECT_THROW(TPlayerEngine::Create(broken.Get(), true), TReadableException);
  EXPECT_EQ(audio.CurrentPlayer(), mpEngine);

  TPlayerEngine::Destroy();
  // The driver keeps some player even without an engine. The next check compares addresses only
  // and doesn't touch the destroyed engine.
  EXPECT_NE(audio.CurrentPlayer(), nullptr);
  EXPECT_NE(audio.CurrentPlayer(), mpEngine);
  mpEngine = TPlayerEngine::Create(mpSong.Get(), true);
  EXPECT_EQ(audio.CurrentPlayer(), mpEngine);
}

// A clock that moves only while the engine waits.
double gPanicClockNow = 0.0;

TEST_F(TDriverFixture, APanicWaitsForTheDevicesAtMostTwoSecondsThenRestartsPlugins) {
  VelmoraTest::TFakePluginHost host;
  // The first function gives the time in milliseconds, the second replaces sleeping by moving that
  // time on. The wait thus takes no real time and can be measured exactly.
  TPlayerEngine::SetWaitClock({[] { return gPanicClockNow; },
                               [](int32_t milliseconds) { gPanicClockNow += milliseconds; }});
  gPanicClockNow = 0.0;
  {
    TScopedThreadRole role(kThreadRoleGui);
    // Without the plug-in restart the call returns at once: the clock hasn't moved and the host
    // saw no restart.
    mpEngine->Panic(false);
  }
  EXPECT_EQ(0.0, gPanicClockNow);
  EXPECT_EQ(0, host.mRestarts);
  // No block runs: the devices' stop stays pending and the wait gives up.
  {
    TScopedThreadRole role(kThreadRoleGui);
    mpEngine->Panic(true);
  }
  // The wait gives up at the first look at the clock past 2000 ms, and the upper bound leaves room
  // for one short sleep beyond it. The restart still has to happen after the wait has failed.
  EXPECT_GE(gPanicClockNow, 2000.0);
  EXPECT_LT(gPanicClockNow, 2010.0);
  EXPECT_EQ(1, host.mRestarts);
  // Blocks run the stops that waited.
  RenderBlock(512, 2);
  RenderBlock(512, 2);
  EXPECT_EQ(0, TPlayerEngineCommands::TStopAllInstrumentsAndEffects::PendingCount());
  // Takes the test's clock out again, so other waits don't depend on it.
  TPlayerEngine::SetWaitClock({});
}

TEST_F(TDriverFixture, RedirectorsWaitForTheNextBlockStart) {
  TPtr<TCommand> wrapped(Log(mLog, "wrapped"));
  TPtr<TCommand> line(Log(mLog, "at-line"));
  TPtr<TCommand> transport(
      new TPlayerEngineCommands::TTransportRedirector(mpEngine, wrapped.Get()));
  TPtr<TCommand> lineRedirector(new TPlayerEngineCommands::TLineRedirector(mpEngine, line.Get()));
  TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, transport.Get());
  TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, lineRedirector.Get());
  // Runs the redirectors, which with a driver only hand their commands on to the engine; the log
  // stays empty until a block is rendered.
  DrainAudioRole();
  EXPECT_TRUE(mLog.mEvents.empty());
  RenderBlock(512, 2);
  // Stops the test here if events are lacking, since the lines below index the vector directly.
  ASSERT_GE(mLog.mEvents.size(), 3u);
  // The transport command runs before the sequencer's first event of the block, so a change of
  // transport already applies to the line that starts there. The line command follows that line's
  // event.
  EXPECT_EQ(mLog.mEvents[0], "wrapped @0");
  EXPECT_EQ(mLog.mEvents[1], "line 0");
  EXPECT_EQ(mLog.mEvents[2], "at-line @0");
}

}  // namespace

}  // namespace velmora
