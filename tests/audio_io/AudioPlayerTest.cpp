/*
 * Tests how audio players take settings and render blocks, and how the time record passed along
 * with a block is laid out and filled. The player tests drive a TRecordingPlayer or
 * TVoidAudioPlayer through setters and Process over channel lists from TBlock, then read back what
 * was recorded or written. Two pieces of state outlast such calls: the DSP sample-rate factor, set
 * back by the fixture's TearDown, and the thread's floating-point control register, which the
 * tests that change it save and restore. The AudioTimeInfoTest cases need no player.
 */
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstddef>
#include <vector>

#include "audio_io/AudioTestSupport.h"
#include "audio_io/AudioTimeInfo.h"
#include "audio_io/VectorLibrary.h"
#include "dsp/library/Ramps.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

using namespace AudioTest;

// Channel lists over vectors of samples.
struct TBlock {
  // Channels are stored by pair, so three pairs put the left ones at indices 0, 2 and 4 and the
  // right ones at 1, 3 and 5. The raw pointers stay valid because the sample vectors are not
  // resized afterwards; a copied block would still point into its source's samples.
  TBlock(int pairs, int frames, float fill)
      : mSamples(size_t(2 * pairs), std::vector<float>(size_t(frames), fill)) {
    for (int pair = 0; pair < pairs; ++pair) {
      mLeft.push_back(mSamples[size_t(2 * pair)].data());
      mRight.push_back(mSamples[size_t(2 * pair + 1)].data());
    }
  }
  TAudioOutputChannels Left() { return {mLeft.data(), int32_t(mLeft.size())}; }
  TAudioOutputChannels Right() { return {mRight.data(), int32_t(mRight.size())}; }
  TAudioInputChannels InLeft() { return {mLeft.data(), int32_t(mLeft.size())}; }
  TAudioInputChannels InRight() { return {mRight.data(), int32_t(mRight.size())}; }

  std::vector<std::vector<float>> mSamples;
  std::vector<float*> mLeft;
  std::vector<float*> mRight;
};

// Register bits a block should run with: 0x8000 flushes denormal results to zero, 0x40 treats
// denormal inputs as zero. The second is expected only where the processor offers it, as setting
// an unsupported bit in this register faults.
uint32_t ExpectedMode() {
  return 0x8000u | ((VectorProcessorFeatures() & kVectorFeatureDenormalsAreZero) ? 0x40u : 0u);
}

class AudioPlayerTest : public ::testing::Test {
 protected:
  // The factor is not held by the player, and the setters test leaves it at 0.5 for 88200, so it
  // must be put back for later tests.
  void TearDown() override { SetDspSampleRateFactor(44100); }
};

TEST_F(AudioPlayerTest, SettersTellThePlayerOnlyOfChanges) {
  TPtr<TRecordingPlayer> player(new TRecordingPlayer());
  EXPECT_EQ(player->NumInputs(), 0);
  EXPECT_EQ(player->NumOutputs(), 0);
  EXPECT_EQ(player->SampleRate(), 44100);
  EXPECT_EQ(player->BlockSize(), 256);

  // Plants the factor of another rate: if the setter recomputed it for the unchanged 44100, the
  // comparison below would see a different value.
  SetDspSampleRateFactor(48000);
  const float factor = DspSampleRateFactor();
  player->SetSampleRate(44100);  // the current rate: no factor change, no call
  EXPECT_EQ(DspSampleRateFactor(), factor);
  player->SetNumInputs(0);
  player->SetBlockSize(256);
  EXPECT_TRUE(player->Calls().empty());

  player->SetNumInputs(1);
  player->SetNumOutputs(12);
  player->SetSampleRate(88200);
  player->SetBlockSize(512);
  player->SetNumOutputs(12);
  EXPECT_EQ(player->Calls(), (std::vector<std::string>{"inputs 1", "outputs 12", "rate 88200", "block 512"}));
  EXPECT_FLOAT_EQ(DspSampleRateFactor(), 0.5f);
  EXPECT_EQ(player->SampleRate(), 88200);
}

TEST_F(AudioPlayerTest, BlocksRenderInFlushToZeroModeAndLeaveTheCallersModeAlone) {
  TPtr<TRecordingPlayer> player(new TRecordingPlayer());
  TBlock block(1, 8, 0.0f);
  const uint32_t callers = _mm_getcsr();
  // Both bits are cleared first, so finding them in the recorded mode proves that Process set
  // them. The checks on return compare the whole register, not just these two bits.
  const uint32_t plain = callers & ~0x8040u;
  _mm_setcsr(plain);
  player->Process(block.InLeft(), block.InRight(), block.Left(), block.Right(), 8, nullptr);
  EXPECT_EQ(_mm_getcsr(), plain);
  EXPECT_EQ(player->mLastMode.load() & 0x8040u, ExpectedMode());
  EXPECT_EQ(player->mpLastInfo.load(), nullptr);

  // A block that changes the mode and throws: the caller's mode is back.
  player->mThrowInBlock = true;
  // The block leaves this value in the register just before it throws, so a restore done only on
  // normal return would hand it to the caller.
  player->mModeToLeave = plain | 0x6000u;  // rounding toward zero
  EXPECT_THROW(
      player->Process(block.InLeft(), block.InRight(), block.Left(), block.Right(), 8, nullptr), int);
  EXPECT_EQ(_mm_getcsr(), plain);
  _mm_setcsr(callers);
}

// A driver that holds the mode for its whole block (the plug-in's) asks the
// player inside it: the block renders in the mode, and the caller's mode
// comes back when the holder's scope ends, also after a block that threw.
TEST_F(AudioPlayerTest, BlocksInsideAHeldModeRenderInItAndTheHolderGivesTheModeBack) {
  const uint32_t callers = _mm_getcsr();
  const uint32_t plain = callers & ~0x8040u;
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "block throws" : "block returns");
    TPtr<TRecordingPlayer> player(new TRecordingPlayer());
    TBlock block(1, 8, 0.0f);
    player->mThrowInBlock = throws;
    player->mModeToLeave = plain | 0x6000u;
    _mm_setcsr(plain);
    {
      TScopedAudioFloatingPointMode held;
      // The second pass starts from whatever the first block left. Both passes count even when
      // they throw, because the player raises mBlocks first.
      for (int i = 0; i < 2; ++i) {
        try {
          player->Process(block.InLeft(), block.InRight(), block.Left(), block.Right(), 8, nullptr);
        } catch (int) {
          EXPECT_TRUE(throws);
        }
      }
      EXPECT_EQ(player->mBlocks.load(), 2);
      // A throwing block overwrites the register with mModeToLeave, so the mode inside the scope
      // is checked only for blocks that return.
      if (!throws) {
        EXPECT_EQ(player->mLastMode.load() & 0x8040u, ExpectedMode());
        EXPECT_EQ(_mm_getcsr() & 0x8040u, ExpectedMode());
      }
    }
    EXPECT_EQ(_mm_getcsr(), plain);
  }
  _mm_setcsr(callers);
}

TEST_F(AudioPlayerTest, ZeroFramesStillRenderOneBlockWithTheRecord) {
  TPtr<TRecordingPlayer> player(new TRecordingPlayer());
  TBlock block(2, 4, 1.0f);
  TAudioTimeInfo info;
  player->Process(block.InLeft(), block.InRight(), block.Left(), block.Right(), 0, &info);
  EXPECT_EQ(player->mBlocks.load(), 1);
  // The field starts at -1, so 0 shows that a block really ran.
  EXPECT_EQ(player->mLastFrames.load(), 0);
  EXPECT_EQ(player->mpLastInfo.load(), &info);
  EXPECT_EQ(player->mLastOutputPairs.load(), 2);
}

TEST_F(AudioPlayerTest, VoidPlayerWritesSilenceToEveryOutputAndReadsNoInput) {
  TPtr<TVoidAudioPlayer> player(new TVoidAudioPlayer());
  EXPECT_EQ(player->SampleRate(), 44100);
  EXPECT_EQ(player->BlockSize(), 256);
  EXPECT_FALSE(player->IsOutputPairActive(0));
  // Holds one frame more than is rendered: the 101st sample of each channel keeps its 7 unless the
  // player writes too far.
  TBlock outputs(3, 101, 7.0f);
  // Inputs that may not be read: null channels would crash a reader.
  std::vector<const float*> nothing(2, nullptr);
  const TAudioInputChannels inputs{nothing.data(), 2};
  player->Process(inputs, inputs, outputs.Left(), outputs.Right(), 100, nullptr);
  int zeros = 0;
  for (const std::vector<float>& channel : outputs.mSamples) {
    for (int i = 0; i < 100; ++i) zeros += channel[size_t(i)] == 0.0f;
    EXPECT_EQ(channel[100], 7.0f);  // nothing beyond the block
  }
  // Three pairs of two channels with 100 frames each.
  EXPECT_EQ(zeros, 600);
}

// A copy that counts its publications and updates.
class TCountingValue : public TAudioValueBase {
 public:
  void Publish(TObservable* /*source*/) override { ++mPublished; }
  void Update() override { ++mUpdates; }
  int mPublished = 0;
  int mUpdates = 0;
};

TEST_F(AudioPlayerTest, AudioValuesFollowTheAfterChangeNotificationOfTheirSource) {
  TPtr<TRecordingPlayer> player(new TRecordingPlayer());
  TObservableBaseType<int> source(1);
  TObservableBaseType<int> other(1);
  TCountingValue first;
  TCountingValue second;
  TCountingValue unrelated;
  player->AddAudioValue(&first, &source);
  player->AddAudioValue(&second, &source);
  player->AddAudioValue(&unrelated, &other);
  EXPECT_EQ(player->AudioValueCount(), 3);

  // In the Audio role the notifications arrive directly.
  TScopedThreadRole audio(kThreadRoleAudio);
  // At this point the source still has its old value, so a copy refreshed now would be stale.
  source.NotifyBeforeChange();
  EXPECT_EQ(first.mPublished, 0);
  EXPECT_EQ(first.mUpdates, 0);
  source.NotifyAfterChange();
  EXPECT_EQ(first.mPublished, 1);
  EXPECT_EQ(first.mUpdates, 1);
  // Both copies of one source stay current, each once per change.
  EXPECT_EQ(second.mUpdates, 1);
  EXPECT_EQ(unrelated.mUpdates, 0);
  source = 5;
  EXPECT_EQ(first.mUpdates, 2);
  EXPECT_EQ(second.mUpdates, 2);
}

TEST(AudioTimeInfoTest, TheRecordHasItsFixedLayout) {
  EXPECT_EQ(sizeof(TAudioTimeInfo), 104u);
  const struct {
    size_t mOffset;
    size_t mExpected;
  } fields[] = {
      {offsetof(TAudioTimeInfo, mFlags), 0},           {offsetof(TAudioTimeInfo, mSampleRate), 4},
      {offsetof(TAudioTimeInfo, mBlockSize), 8},       {offsetof(TAudioTimeInfo, mBeatPosition), 24},
      {offsetof(TAudioTimeInfo, mSamplePosition), 32}, {offsetof(TAudioTimeInfo, mPlaying), 40},
      {offsetof(TAudioTimeInfo, mPositionJumped), 41}, {offsetof(TAudioTimeInfo, mOffline), 44},
      {offsetof(TAudioTimeInfo, mTempo), 48},          {offsetof(TAudioTimeInfo, mLinesPerBeat), 56},
      {offsetof(TAudioTimeInfo, mTimeSignatureNumerator), 72},
      {offsetof(TAudioTimeInfo, mTimeSignatureDenominator), 76},
      {offsetof(TAudioTimeInfo, mLoopActive), 80},     {offsetof(TAudioTimeInfo, mLoopStart), 88},
      {offsetof(TAudioTimeInfo, mLoopEnd), 96},
  };
  for (const auto& field : fields) {
    EXPECT_EQ(field.mOffset, field.mExpected);
  }
  // The comparison covers all 104 bytes, so padding between the fields must be zero in a
  // default-made record too.
  const TAudioTimeInfo empty;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&empty);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 104), std::vector<unsigned char>(104, 0));
}

TEST(AudioTimeInfoTest, TheHostsTransportFillsTheRecordByTheFlagRules) {
  // The fill fails without a host and, below, for a transport left at its defaults, so callers
  // must check the result before using the record.
  EXPECT_FALSE([] {
    TAudioTimeInfo info;
    return FillAudioTimeInfoFromHost(nullptr, 44100, 512, info);
  }());
  THostTransport noRate;
  TAudioTimeInfo info;
  EXPECT_FALSE(FillAudioTimeInfoFromHost(&noRate, 44100, 512, info));

  THostTransport host;
  host.mSampleRate = 48000.0;
  host.mSamplePosition = 1234.0;
  host.mPlayingOrRecording = true;
  host.mOffline = true;
  // With only these host fields set the flags add up to 0xB3; the tempo, beat, time signature and
  // loop bits stay clear.
  ASSERT_TRUE(FillAudioTimeInfoFromHost(&host, 44100, 512, info));
  // The adapter's own rate and block size, not the host's.
  EXPECT_EQ(info.mFlags, 0x1u | 0x2u | 0x10u | 0x20u | 0x80u);
  EXPECT_EQ(info.mSampleRate, 44100);
  EXPECT_EQ(info.mBlockSize, 512);
  EXPECT_EQ(info.mSamplePosition, 1234.0);
  EXPECT_EQ(info.mPlaying, 1);
  EXPECT_EQ(info.mOffline, 1);

  // The tempo bit needs a value above 0 and below 9999: 0.001 and 9998.9 get it, 0 and 9999 do
  // not.
  const struct {
    double mTempo;
    bool mTempoFlag;
  } tempos[] = {{0.0, false}, {0.001, true}, {120.0, true}, {9998.9, true}, {9999.0, false}, {-5.0, false}};
  // The same record is refilled each time, so the bit set for 9998.9 must be taken away again for
  // 9999.
  for (const auto& tempo : tempos) {
    host.mTempoValid = true;
    host.mTempo = tempo.mTempo;
    ASSERT_TRUE(FillAudioTimeInfoFromHost(&host, 44100, 512, info));
    EXPECT_EQ((info.mFlags & 0x100u) != 0, tempo.mTempoFlag) << tempo.mTempo;
  }
  // A usable number is not enough: with the host's valid mark off, 120 gives no tempo bit.
  host.mTempoValid = false;
  host.mTempo = 120.0;
  FillAudioTimeInfoFromHost(&host, 44100, 512, info);
  EXPECT_EQ(info.mFlags & 0x100u, 0u);

  // Both parts must lie between 1 and 998; a single part outside, as in 999/4 or 4/0, drops the
  // flag.
  const struct {
    int mNumerator;
    int mDenominator;
    bool mFlag;
  } signatures[] = {{4, 4, true}, {1, 1, true}, {998, 998, true}, {0, 4, false},
                    {4, 0, false}, {999, 4, false}, {4, 999, false}, {-3, 4, false}};
  for (const auto& signature : signatures) {
    host.mTimeSignatureValid = true;
    host.mTimeSignatureNumerator = signature.mNumerator;
    host.mTimeSignatureDenominator = signature.mDenominator;
    ASSERT_TRUE(FillAudioTimeInfoFromHost(&host, 44100, 512, info));
    EXPECT_EQ((info.mFlags & 0x400u) != 0, signature.mFlag) << signature.mNumerator << "/" << signature.mDenominator;
  }

  host.mBeatPositionValid = true;
  host.mBeatPosition = 16.5;
  host.mCycleValid = true;
  host.mCycleActive = true;
  host.mCycleStart = 4.0;
  host.mCycleEnd = 8.0;
  FillAudioTimeInfoFromHost(&host, 44100, 512, info);
  EXPECT_TRUE(info.mFlags & 0x8u);
  EXPECT_EQ(info.mBeatPosition, 16.5);
  EXPECT_TRUE(info.mFlags & 0x800u);
  EXPECT_EQ(info.mLoopActive, 1);
  EXPECT_EQ(info.mLoopStart, 4.0);
  EXPECT_EQ(info.mLoopEnd, 8.0);
  EXPECT_EQ(info.mFlags & 0x4u, 0u);
}

}  // namespace

}  // namespace velmora
