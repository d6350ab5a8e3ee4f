#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/PlayerEngineMixer.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerTrack.h"
#include "player/instrument/PlayerSongListTestSupport.h"

namespace velmora {

namespace MixerThreadsTest {

// A column that sounds its own sine for ever, once woken.
class TSineColumn : public TPlayerTrackColumnPlayer {
 public:
  TSineColumn(int32_t column, double step, bool awake)
      : TPlayerTrackColumnPlayer(column), mStep(step), mAwake(awake) {}
  bool HasActiveVoices() const override { return mAwake; }
  void Wake() { mAwake = true; }
  void Sleep() { mAwake = false; }
  bool RenderInto(const TResampler&, float* outLeft, float* outRight, int32_t frames, float*,
                  float*) override {
    for (int32_t i = 0; i < frames; ++i) {
      outLeft[i] += static_cast<float>(8000.0 * std::sin(mPhase));
      outRight[i] += static_cast<float>(6000.0 * std::cos(mPhase * 1.5));
      mPhase += mStep;
    }
    return true;
  }

 private:
  double mStep;
  bool mAwake;
  double mPhase = 0.0;
};

// Four sequencer tracks, two of them in a group and one routed straight to
// the output pair, every one sounding; built anew for a thread count. With
// late feeders the group sounds too and its members start after the plan
// was made: the plan then keeps them with their group (plan 0).
class MixerThreadsTest : public PlayerSongListTest {
 protected:
  static constexpr int32_t kFrames = 64;

  void Build(int32_t threads, bool lateFeeders = false, int32_t pairs = 1) {
    TPlayerEngine::Destroy();
    mpEngine = nullptr;
    DrainAudioRole();
    TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = threads;
    mpDocument = new TVelmoraSong();
    mpDocument->SetNumberOfTracks(4, 2);
    TSequencerTrack* pFirst = mpDocument->SequencerTrack(0);
    TSequencerTrack* pSecond = mpDocument->SequencerTrack(1);
    TSequencerTrack* pThird = mpDocument->SequencerTrack(2);
    mpDocument->InsertGroupTrack(4, false);
    TSequencerTrack* pGroup = mpDocument->SequencerTrack(4);
    mpDocument->AddTrackToGroup(pFirst, pGroup);
    mpDocument->AddTrackToGroup(pSecond, pGroup);
    // One plays into the last pair directly.
    pThird->SetTrackRouting(pairs);
    mpEngine = TPlayerEngine::Create(new TVelmoraEngineSong(mpDocument.Get()), true);
    {
      // The output pairs, as a host's driver would set them.
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->SetNumOutputs(pairs);
    }
    DrainAudioRole();
    mFeeders.clear();
    for (int32_t t = 0; t < Song().TrackCount(); ++t) {
      TPlayerTrack* pTrack = Song().Track(t);
      const bool feeder = pTrack->OutputRoutingKind() == TPlayerTrack::kRoutesToGroup;
      if (pTrack->Kind() == TSequencerTrack::kSequencer ||
          (lateFeeders && pTrack->Kind() == TSequencerTrack::kGroup)) {
        TPtr<TSineColumn> column(new TSineColumn(0, 0.01 * (t + 1), !(lateFeeders && feeder)));
        pTrack->SetNoteColumnPlayer(0, column.Get());
        pTrack->UpdateActiveNoteColumns(column.Get());
        if (lateFeeders && feeder) {
          mFeeders.push_back({pTrack, column.Get()});
        }
      }
    }
    mpEngine->Mixer().RequestReplan();
  }

  // The first block plans; then the feeders start.
  std::vector<float> RenderWaking(int32_t blocks) {
    std::vector<float> out = Render(1);
    for (auto& [pTrack, pColumn] : mFeeders) {
      pColumn->Wake();
      pTrack->UpdateActiveNoteColumns(pColumn);
    }
    std::vector<float> more = Render(blocks - 1);
    out.insert(out.end(), more.begin(), more.end());
    return out;
  }

  std::vector<std::pair<TPlayerTrack*, TSineColumn*>> mFeeders;

  // How many sequencer tracks route to a group, and to a pair.
  std::pair<int32_t, int32_t> Routes() {
    std::pair<int32_t, int32_t> routes{0, 0};
    for (int32_t t = 0; t < Song().TrackCount(); ++t) {
      const TPlayerTrack& track = *Song().Track(t);
      if (track.Kind() == TSequencerTrack::kSequencer) {
        routes.first += track.OutputRoutingKind() == TPlayerTrack::kRoutesToGroup ? 1 : 0;
        routes.second += track.OutputRoutingKind() == TPlayerTrack::kRoutesToPair ? 1 : 0;
      }
    }
    return routes;
  }

  std::vector<float> Render(int32_t blocks) {
    std::vector<float> out;
    std::vector<float> left(kFrames), right(kFrames);
    for (int32_t b = 0; b < blocks; ++b) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      float* pLeft = left.data();
      float* pRight = right.data();
      {
        TScopedThreadRole role(kThreadRoleAudio);
        mpEngine->Process({}, {}, {&pLeft, 1}, {&pRight, 1}, kFrames, nullptr);
      }
      out.insert(out.end(), left.begin(), left.end());
      out.insert(out.end(), right.begin(), right.end());
    }
    return out;
  }

  static void ExpectSameAudio(const std::vector<float>& actual,
                              const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    size_t differing = 0;
    float loudest = 0.0f;
    for (size_t i = 0; i < actual.size(); ++i) {
      loudest = std::max(loudest, std::fabs(expected[i]));
      if (std::fabs(actual[i] - expected[i]) > 1e-5f * std::max(1.0f, std::fabs(expected[i]))) {
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(loudest, 1000.0f);
  }

  void TearDown() override {
    TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
    PlayerSongListTest::TearDown();
  }
};

TEST_F(MixerThreadsTest, TwoToFourThreadsRenderWhatTheAudioThreadAloneRenders) {
  struct TCase {
    bool mLateFeeders;
    int32_t mPlan;
  };
  // Sounding feeders split in plan 1 with their group after the workers;
  // a sounding group with feeders that wake later stays with them.
  for (const TCase& c : {TCase{false, 1}, TCase{true, 0}}) {
    SCOPED_TRACE(c.mPlan);
    Build(1, c.mLateFeeders);
    ASSERT_EQ(mpEngine->Mixer().WorkerCount(), 0);
    EXPECT_EQ(Routes(), std::make_pair(2, 1));
    const std::vector<float> expected = RenderWaking(40);
    for (int32_t threads = 2; threads <= 4; ++threads) {
      SCOPED_TRACE(threads);
      Build(threads, c.mLateFeeders);
      EXPECT_EQ(mpEngine->Mixer().WorkerCount(), threads);
      ExpectSameAudio(RenderWaking(40), expected);
      EXPECT_FALSE(mpEngine->Mixer().IsSingleThreaded());
      EXPECT_EQ(mpEngine->Mixer().ChosenPlan(), c.mPlan);
    }
  }
}

TEST_F(MixerThreadsTest, RaisingTheThreadCountWhilePlayingRestartsTheWorkersBeforeTheNextBlock) {
  Build(1);
  const std::vector<float> expected = Render(30);
  Build(1);
  std::vector<float> rendered = Render(10);
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 2;
  DrainAudioRole();
  EXPECT_EQ(mpEngine->Mixer().WorkerCount(), 2);
  std::vector<float> more = Render(10);
  rendered.insert(rendered.end(), more.begin(), more.end());
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 4;
  DrainAudioRole();
  EXPECT_EQ(mpEngine->Mixer().WorkerCount(), 4);
  more = Render(10);
  rendered.insert(rendered.end(), more.begin(), more.end());
  ExpectSameAudio(rendered, expected);
}

// A pair reported silent holds the zeros the block cleared it to, so a
// driver may skip it; the pairs that sound are never reported, whichever
// thread rendered into them.
TEST_F(MixerThreadsTest, OnlyPairsLeftAtZeroAreReportedSilent) {
  constexpr int32_t kPairs = 3;
  for (const int32_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Build(threads, false, kPairs);
    std::vector<std::vector<float>> channels(2 * kPairs, std::vector<float>(kFrames));
    std::vector<float*> left, right;
    for (int32_t pair = 0; pair < kPairs; ++pair) {
      left.push_back(channels[size_t(2 * pair)].data());
      right.push_back(channels[size_t(2 * pair + 1)].data());
    }
    uint64_t silent = 0;
    for (int32_t block = 0; block < 4; ++block) {
      for (std::vector<float>& channel : channels) std::fill(channel.begin(), channel.end(), 7.0f);
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->Process({}, {}, {left.data(), kPairs}, {right.data(), kPairs}, kFrames, nullptr);
      silent = mpEngine->SilentOutputPairs();
      for (int32_t pair = 0; pair < kPairs; ++pair) {
        const auto isZero = [](float value) { return value == 0.0f; };
        const std::vector<float>& pairLeft = channels[size_t(2 * pair)];
        const std::vector<float>& pairRight = channels[size_t(2 * pair + 1)];
        const bool zeros = std::all_of(pairLeft.begin(), pairLeft.end(), isZero) &&
                           std::all_of(pairRight.begin(), pairRight.end(), isZero);
        EXPECT_TRUE(zeros || !(silent >> pair & 1)) << "pair " << pair;
      }
    }
    // The master's pair and the routed track's pair sound; the middle one
    // is silent, and nothing past the pairs counts.
    EXPECT_EQ(silent, uint64_t(1) << 1);
  }
}

// The master's output stage runs on its pair every block; once nothing
// sounds, the pair is reported silent in exactly the blocks the stage left
// it at the cleared zeros.
TEST_F(MixerThreadsTest, AnOutputStagesPairIsSilentOnlyAtTheClearedZeros) {
  Build(1);
  std::vector<float> left(kFrames), right(kFrames);
  float* pLeft = left.data();
  float* pRight = right.data();
  const auto block = [&] {
    std::fill(left.begin(), left.end(), 7.0f);
    std::fill(right.begin(), right.end(), 7.0f);
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->Process({}, {}, {&pLeft, 1}, {&pRight, 1}, kFrames, nullptr);
    const auto cleared = [](float value) { return std::bit_cast<uint32_t>(value) == 0; };
    const bool zeros = std::all_of(left.begin(), left.end(), cleared) &&
                       std::all_of(right.begin(), right.end(), cleared);
    const bool silent = (mpEngine->SilentOutputPairs() & 1) != 0;
    EXPECT_EQ(silent, zeros);
    return silent;
  };
  for (int32_t b = 0; b < 4; ++b) {
    EXPECT_FALSE(block());
  }
  for (int32_t t = 0; t < Song().TrackCount(); ++t) {
    TPlayerTrack* pTrack = Song().Track(t);
    if (auto* pColumn = dynamic_cast<TSineColumn*>(pTrack->NoteColumnPlayer(0))) {
      pColumn->Sleep();
      pTrack->UpdateActiveNoteColumns(pColumn);
    }
  }
  bool silent = false;
  for (int32_t b = 0; b < 1000 && !silent; ++b) {
    silent = block();
  }
  EXPECT_TRUE(silent);
  EXPECT_TRUE(block());
}

}  // namespace MixerThreadsTest

}  // namespace velmora
