#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "document/DocumentTestSupport.h"
#include "files/audio/WaveFile.h"
#include "foundation/threads/ThreadManager.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/instrument/MixerTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

using MixerTest::kBlock;
using MixerTest::kGroup;
using MixerTest::kMaster;
using MixerTest::kSend;
using MixerTest::kTrack;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kSineFrames = 441;  // ten periods of 1 kHz
constexpr float kSineAmplitude = 0.5f;
// Twenty whole periods of the first note.
constexpr int32_t kMeasured = 2 * kSineFrames;

std::string Shell(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof(line), pipe)) {
      text += line;
    }
    pclose(pipe);
  }
  return text;
}

// A value of sox's "stat" report, NAN when it has none.
float SoxStat(const std::string& path, int channel, const std::string& name) {
  const std::string report =
      Shell("sox '" + path + "' -n remix " + std::to_string(channel) + " stat 2>&1");
  const size_t at = report.find(name);
  if (at == std::string::npos) {
    return NAN;
  }
  return std::stof(report.substr(report.find(':', at) + 1));
}

// The instrument live notes play: one sample, nothing else.
class TOneSampleInstrument : public TPlayerSongInstrument {
 public:
  TOneSampleInstrument(TPlayerSong* song) : TPlayerSongInstrument(song, nullptr, 0) {}
  int32_t SampleCount() const override { return 1; }
  bool HasSampleData() const override { return true; }
};

// Plays the looped stereo sample from the engine's frame of its note-on
// until its note-off, at the note's volume: the voices' part, which the
// sample channels take over.
class TLoopColumnPlayer : public TPlayerTrackColumnPlayer {
 public:
  TLoopColumnPlayer(const std::vector<float>& left, const std::vector<float>& right,
                    TPlayerTrack* track, int32_t column)
      : TPlayerTrackColumnPlayer(column), mLeft(left), mRight(right), mpTrack(track) {}
  bool HasActiveVoices() const override { return mPlaying || mStopAt >= 0; }
  void DirectNoteOn(int32_t note, int32_t instrument, float volume, int32_t volumeValue,
                    int32_t panningValue, bool glide, bool autoseek) override {
    mPlaying = true;
    mVolume = volume;
    mStartAt = TPlayerEngine::Instance()->SubChunkOffset();
    mPosition = 0;
    mpTrack->UpdateActiveNoteColumns(this);
  }
  void DirectNoteOff() override { mStopAt = TPlayerEngine::Instance()->SubChunkOffset(); }
  bool RenderInto(const TResampler& resampler, float* outLeft, float* outRight, int32_t frames,
                  float* scratchLeft, float* scratchRight) override {
    const int32_t end = mStopAt >= 0 ? std::min(mStopAt, frames) : frames;
    for (int32_t i = std::max(mStartAt, 0); i < end; ++i) {
      outLeft[i] += mVolume * mLeft[size_t(mPosition)];
      outRight[i] += mVolume * mRight[size_t(mPosition)];
      mPosition = (mPosition + 1) % int32_t(mLeft.size());
    }
    mStartAt = 0;
    if (mStopAt >= 0) {
      mPlaying = false;
      mStopAt = -1;
    }
    return true;
  }

 private:
  const std::vector<float>& mLeft;
  const std::vector<float>& mRight;
  TPlayerTrack* mpTrack;
  bool mPlaying = false;
  float mVolume = 1.0f;
  int32_t mStartAt = 0;
  int32_t mStopAt = -1;
  int32_t mPosition = 0;
};

class MixerEndToEndTest : public MixerTest::TMixerFixture {
 protected:
  void SetUp() override {
    InitializeMidiIO();
    TMidiIO::Instance()->Start();
    TMixerFixture::SetUp();
    mFolder = VelmoraTest::CurrentTestFolder("mixer-");
  }
  void TearDown() override {
    TMixerFixture::TearDown();
    ShutdownMidiIO();
  }

  // The sine sox makes, read back through the project's reader.
  bool LoadSine() {
    const std::string path = mFolder + "sine.wav";
    const std::string command = "sox -D -r " + std::to_string(kRate) + " -c 2 -n -b 16 '" + path +
                                "' synth " + std::to_string(kSineFrames) + "s sine 1000 vol " +
                                std::to_string(kSineAmplitude) + " 2>&1";
    Shell(command);
    TString error;
    const TPtr<TAudioFile> pFile = OpenAudioFile(VelmoraTest::Text(path), error);
    if (!pFile || pFile->NumFrames() != kSineFrames || pFile->NumChannels() != 2) {
      return false;
    }
    mSineLeft.assign(size_t(kSineFrames), 0.0f);
    mSineRight.assign(size_t(kSineFrames), 0.0f);
    TAudioChannels channels(2);
    channels[0] = mSineLeft.data();
    channels[1] = mSineRight.data();
    return pFile->Stream()->ReadFramesConverted(channels, kSineFrames) == kSineFrames;
  }

  std::string mFolder;
  std::vector<float> mSineLeft;
  std::vector<float> mSineRight;
};

}  // namespace

// As a user would: live notes at frame offsets into a track inside a group
// with a send; the blocks, written as a WAV file, start each note at its
// frame, and sox measures the level the gains give and the sine's pitch.
TEST_F(MixerEndToEndTest, LiveNotesPlayThroughGroupSendAndMasterIntoTheWavFile) {
  if (Shell("command -v sox").empty()) {
    GTEST_SKIP() << "sox missing";
  }
  ASSERT_TRUE(LoadSine());
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
    Track(kTrack).SetNoteColumnPlayer(
        column, new TLoopColumnPlayer(mSineLeft, mSineRight, &Track(kTrack), column));
  }
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    TPtr<TPlayerSongInstrument> pInstrument(new TOneSampleInstrument(&mpEngine->PlayerSong()));
    mpEngine->PlayerSong().InsertInstrument(pInstrument.Get(), 0);
  }
  const float trackVolume = 0.5f;
  const float trackPanning = 0.3f;
  const float groupVolume = 0.8f;
  const float sendAmount = 0.5f;
  const float sendVolume = 0.6f;
  SetMixer(kTrack, trackVolume, trackPanning);
  SetMixer(kGroup, groupVolume, 0.5f);
  SetMixer(kSend, sendVolume, 0.5f);
  SetMixer(kMaster, 1.0f, 0.5f);
  SetSendAmount(sendAmount);
  DrainAudioRole();

  // Posted before a block, a note runs at its frame of that block: on at
  // frame 100 of block 1, off at frame 40 of block 6, on again at frame 200
  // of block 8.
  const int32_t blocks = 12;
  const int32_t onset = kBlock + 100;
  const int32_t release = 6 * kBlock + 40;
  const int32_t again = 8 * kBlock + 200;
  std::vector<float> left;
  std::vector<float> right;
  for (int32_t block = 0; block < blocks; ++block) {
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      TNoteOnOffInputHandler& input = *TNoteOnOffInputHandler::Instance();
      if (block == onset / kBlock) {
        input.PostNoteOn(-1, 60, 127, false, true, onset % kBlock);
      } else if (block == release / kBlock) {
        input.PostNoteOff(60, true, release % kBlock);
      } else if (block == again / kBlock) {
        input.PostNoteOn(-1, 60, 127, false, true, again % kBlock);
      }
    }
    RenderOneBlock();
    left.insert(left.end(), Left(0), Left(0) + kBlock);
    right.insert(right.end(), Right(0), Right(0) + kBlock);
  }

  // Onsets and the release where they were posted (the sine starts at 0).
  const auto firstSound = [&](int32_t from) {
    for (int32_t i = from; i < int32_t(left.size()); ++i) {
      if (left[size_t(i)] != 0.0f) {
        return i;
      }
    }
    return -1;
  };
  EXPECT_EQ(onset + 1, firstSound(0));
  EXPECT_NE(0.0f, left[size_t(release - 1)]);
  EXPECT_EQ(again + 1, firstSound(release));
  for (int32_t i = release; i < again; ++i) {
    ASSERT_EQ(0.0f, left[size_t(i)]) << i;
  }

  // The written file, measured by sox over the first note's whole periods.
  const std::string path = mFolder + "out.wav";
  {
    TPtr<TAudioFile> pFile(new TWaveFile());
    pFile->OpenForWriting(VelmoraTest::Text(path), kRate, kFloat32, 2);
    TAudioChannels channels(2);
    channels[0] = &left[size_t(onset)];
    channels[1] = &right[size_t(onset)];
    pFile->Stream()->WriteFramesConverted(channels, kMeasured, false);
    pFile->Close();
  }
  const float headroom = mpEngine->PlayerSong().GlobalTrackHeadroom();
  for (const bool isLeft : {true, false}) {
    const float pan = std::sqrt(2.0f) * std::sqrt(isLeft ? 1.0f - trackPanning : trackPanning);
    const float gain = trackVolume * pan * headroom * (groupVolume + sendAmount * sendVolume);
    const float rms = kSineAmplitude * gain / std::sqrt(2.0f);
    // The level from the samples themselves and from sox.
    double sum = 0.0;
    const std::vector<float>& side = isLeft ? left : right;
    for (int32_t i = onset; i < onset + kMeasured; ++i) {
      sum += double(side[size_t(i)]) * side[size_t(i)];
    }
    EXPECT_NEAR(rms, std::sqrt(sum / (kMeasured)) / 32768.0, 0.002) << isLeft;
    EXPECT_NEAR(rms, SoxStat(path, isLeft ? 1 : 2, "RMS     amplitude"), 0.002) << isLeft;
    EXPECT_NEAR(kSineAmplitude * gain, SoxStat(path, isLeft ? 1 : 2, "Maximum amplitude"), 0.003)
        << isLeft;
    EXPECT_NEAR(1000.0f, SoxStat(path, isLeft ? 1 : 2, "Rough   frequency"), 20.0f) << isLeft;
  }
}

}  // namespace velmora
