#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternPool.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

namespace {

constexpr int32_t kClickRate = 44100;
constexpr int32_t kClickBlock = 512;
// Ten periods of 1 kHz: the bar's note plays it an octave up, in half the
// frames.
constexpr int32_t kClickFrames = 441;
constexpr int32_t kClickBaseNote = 48;
// 120 BPM at 4 lines per beat.
constexpr double kClickLineFrames = 5512.5;

// The metronome's sound: the second preview instrument, one sample of a
// short sine.
TPtr<TVelmoraInstrument> gClickInstrument;

TPlayerSongInstrument* MakeWithClick(TPlayerSong* song, TSongInstrument* document, int32_t index) {
  return new TPlayerInstrument(
      song, index == TSongInstrument::kSecondPrehearInstrument ? gClickInstrument.Get() : document,
      index);
}

// Where the clicks start and how loud each is.
struct TClick {
  int64_t mFrame;
  float mPeak;
};

std::vector<TClick> ClicksIn(const std::vector<float>& rendered) {
  std::vector<TClick> clicks;
  constexpr float kAudible = 1e-3f;
  // A click is over after this much silence.
  constexpr int64_t kGap = 2000;
  int64_t silent = kGap;
  for (size_t i = 0; i < rendered.size(); ++i) {
    const float level = std::fabs(rendered[i]);
    if (level < kAudible) {
      ++silent;
      continue;
    }
    if (silent >= kGap) {
      clicks.push_back({int64_t(i), 0.0f});
    }
    silent = 0;
    clicks.back().mPeak = std::max(clicks.back().mPeak, level);
  }
  return clicks;
}

}  // namespace

// The song of four one-bar slots played by the engine on its own, the
// master's columns played by real note-column players.
class MetronomeSoundTest : public TDocumentEngineFixture {
 protected:
  void PrepareDocument() override {
    MakeSongOfOneBarSlots(*mpDocument, 4);
    mpDocument->PatternPool()->SetNumberOfLines(0, 64);
    TPlayerTrackNoteColumnPlayer::Register();
    gClickInstrument = new TVelmoraInstrument();
    TSample& sample = *gClickInstrument->SampleGenerator().InsertSample(0, false, false, 0);
    ASSERT_TRUE(sample.CreateSampleData(kClickFrames, 1, 16, kClickRate));
    float* data = sample.Buffer()->ChannelData(0);
    for (int32_t i = 0; i < kClickFrames; ++i) {
      data[i] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * i / kClickRate));
    }
    sample.Mapping().BaseNote().SetValue(kClickBaseNote);
    TPlayerSongInstrument::SetMaker(&MakeWithClick);
  }
  bool PluginMode() const override { return false; }
  void SetUp() override {
    TDocumentEngineFixture::SetUp();
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->SetSampleRate(kClickRate);
    mpEngine->SetBlockSize(kClickBlock);
    mpEngine->OnOutputRoutingChanged();
  }
  void TearDown() override {
    TDocumentEngineFixture::TearDown();
    TPlayerSongInstrument::SetMaker(nullptr);
    TPlayerTrack::SetColumnPlayerMaker(nullptr);
    gClickInstrument.Reset();
  }

  // Plays from the song's start, then stops and lets the last click end;
  // the left side of what the playing blocks made.
  std::vector<float> Play(int32_t blocks) {
    std::vector<float> rendered;
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->StartPlayingAt(0, 0, true, true);
    for (int32_t block = 0; block < blocks; ++block) {
      RenderBlock(rendered);
    }
    mpEngine->StopSong();
    std::vector<float> after;
    for (int32_t block = 0; block < 8; ++block) {
      RenderBlock(after);
    }
    return rendered;
  }
  void RenderBlock(std::vector<float>& into) {
    float* left[] = {mSamples.data()};
    float* right[] = {mSamples.data() + kClickBlock};
    mpEngine->Process({}, {}, {left, 1}, {right, 1}, kClickBlock, nullptr);
    into.insert(into.end(), mSamples.begin(), mSamples.begin() + kClickBlock);
  }

  std::vector<float> mSamples = std::vector<float>(2 * kClickBlock);
};

// Each beat's click starts on the frame its line starts, the bar's louder
// than the others; the beats follow the metronome's own lines per beat
// and beats per bar, and nothing sounds once it is off.
TEST_F(MetronomeSoundTest, ClicksSoundFromTheFramesOfTheirBeats) {
  struct TCase {
    const char* mName;
    int32_t mLinesPerBeat;
    int32_t mBeatsPerBar;
    // The lines whose clicks sound, and which of them start bars.
    std::vector<int32_t> mLines;
    std::vector<bool> mBars;
  };
  const TCase cases[] = {
      {"the song's 4 lines, 4 beats", 0, 4, {0, 4, 8, 12, 16}, {true, false, false, false, true}},
      {"8 lines, 2 beats", 8, 2, {0, 8, 16}, {true, false, true}},
      {"2 lines, no bars", 2, 0, {0, 2, 4, 6, 8, 10, 12, 14, 16}, std::vector<bool>(9, false)},
  };
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  prefs.mMetronomeIsOn = true;
  prefs.mMetronomeVolume = 1.0f;
  // Seventeen lines and a little more.
  const int32_t blocks = int32_t(17.5 * kClickLineFrames) / kClickBlock;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    prefs.mMetronomeLinesPerBeat = test.mLinesPerBeat;
    prefs.mMetronomeBeatsPerBar = test.mBeatsPerBar;
    DrainAudioRole();
    const std::vector<TClick> clicks = ClicksIn(Play(blocks));
    ASSERT_EQ(clicks.size(), test.mLines.size());
    float beatPeak = 0.0f;
    float barPeak = 0.0f;
    for (size_t i = 0; i < clicks.size(); ++i) {
      const int64_t expected = int64_t(std::floor(test.mLines[i] * kClickLineFrames));
      EXPECT_NEAR(double(clicks[i].mFrame), double(expected), 1.0) << "click " << i;
      (test.mBars[i] ? barPeak : beatPeak) = clicks[i].mPeak;
    }
    // The bar's click at the full volume, the others at half.
    if (barPeak > 0.0f && beatPeak > 0.0f) {
      EXPECT_NEAR(barPeak / beatPeak, 2.0f, 0.1f);
    } else {
      EXPECT_GT(barPeak + beatPeak, 0.1f);
    }
  }
  prefs.mMetronomeIsOn = false;
  DrainAudioRole();
  EXPECT_TRUE(ClicksIn(Play(blocks)).empty());
}

}  // namespace velmora
