#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "devices/modulation_character/PdcTestDelayDevice.h"
#include "devices/modulation_character/PdcTestDelayDspDevice.h"
#include "document/DocumentTestSupport.h"
#include "files/audio/WaveFile.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/instrument/MixerTestSupport.h"
#include "player/instrument/PlayerInstrument.h"
#include "support/RealtimeProbe.h"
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
// Whole periods of the played note (forty at 2 kHz).
constexpr int32_t kMeasured = 2 * kSineFrames;
// The sample sounds at its recorded pitch on the base note; the test plays
// it an octave up.
constexpr int32_t kBaseNote = 48;
constexpr int32_t kPlayed = kBaseNote + 12;

struct TLiveNote {
  int32_t mFrame;
  int32_t mNote;
  bool mOn;
};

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

class MixerEndToEndTest : public MixerTest::TMixerFixture {
 protected:
  MixerEndToEndTest() { mRealVoices = true; }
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

  // The instrument live notes play: a new instrument whose one sample is
  // the looped stereo sine sox makes, read through the project's reader,
  // with the new-note action "None" so that notes overlap.
  bool LoadInstrument() {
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
    mpInstrument = new TVelmoraInstrument();
    TSample& sample = *mpInstrument->SampleGenerator().InsertSample(0, false, false, 0);
    if (!sample.CreateSampleData(kSineFrames, 2, 16, kRate)) {
      return false;
    }
    TAudioChannels channels(2);
    channels[0] = sample.Buffer()->ChannelData(0);
    channels[1] = sample.Buffer()->ChannelData(1);
    if (pFile->Stream()->ReadFramesConverted(channels, kSineFrames) != kSineFrames) {
      return false;
    }
    sample.LoopMode().SetValue(int(TAudioTypes::TLoopMode::kForward));
    sample.LoopStart().SetValue(0u);
    sample.LoopEnd().SetValue(uint32_t(kSineFrames));
    sample.NewNoteAction().SetValue(int(TInstrumentTypes::TSampleNewNoteAction::kNone));
    sample.Mapping().BaseNote().SetValue(kBaseNote);
    // The song model's tests make a stand-in for the instrument's class
    // name, so the player song takes this instrument as its first.
    TScopedThreadRole audio(kThreadRoleAudio);
    TPtr<TPlayerSongInstrument> pPlayer(
        new TPlayerInstrument(&mpEngine->PlayerSong(), mpInstrument.Get(), 0));
    mpEngine->PlayerSong().InsertInstrument(pPlayer.Get(), 0);
    return true;
  }

  // Note-ons and note-offs of the live input, posted before their block
  // and run at their frame of it.
  void PostInBlock(int32_t block, const std::vector<TLiveNote>& notes) {
    TScopedThreadRole audio(kThreadRoleAudio);
    TNoteOnOffInputHandler& input = *TNoteOnOffInputHandler::Instance();
    for (const TLiveNote& note : notes) {
      if (note.mFrame / kBlock != block) {
        continue;
      }
      if (note.mOn) {
        input.PostNoteOn(-1, note.mNote, 127, false, true, note.mFrame % kBlock);
      } else {
        input.PostNoteOff(note.mNote, true, note.mFrame % kBlock);
      }
    }
  }

  TPtr<TVelmoraInstrument> mpInstrument;
  std::string mFolder;
};

}  // namespace

// As a user would: live notes at frame offsets, played by the note-column
// player's voices from a one-sample instrument, into a track inside a group
// with a send; the blocks, written as a WAV file, start each note at its
// frame, and sox measures the level the gains give and the note's pitch.
TEST_F(MixerEndToEndTest, LiveNotesPlayThroughGroupSendAndMasterIntoTheWavFile) {
  if (Shell("command -v sox").empty()) {
    GTEST_SKIP() << "sox missing";
  }
  ASSERT_TRUE(LoadInstrument());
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
  const std::vector<TLiveNote> notes = {
      {onset, kPlayed, true}, {release, kPlayed, false}, {again, kPlayed, true}};
  std::vector<float> left;
  std::vector<float> right;
  for (int32_t block = 0; block < blocks; ++block) {
    PostInBlock(block, notes);
    RenderOneBlock();
    left.insert(left.end(), Left(0), Left(0) + kBlock);
    right.insert(right.end(), Right(0), Right(0) + kBlock);
  }
  // The second note still sounds.
  EXPECT_TRUE(Track(kTrack).HasActiveNoteColumns());

  // Onsets where they were posted (the sine starts at 0); the release
  // plays the voice up to its frame and fades it out before the next note.
  const auto firstSound = [&](int32_t from) {
    for (int32_t i = from; i < int32_t(left.size()); ++i) {
      if (left[size_t(i)] != 0.0f) {
        return i;
      }
    }
    return -1;
  };
  const auto levelAt = [&](int32_t from, int32_t frames) {
    double sum = 0.0;
    for (int32_t i = from; i < from + frames; ++i) sum += double(left[size_t(i)]) * left[size_t(i)];
    return std::sqrt(sum / frames);
  };
  int32_t lastSound = release;
  for (int32_t i = release; i < again; ++i) {
    if (left[size_t(i)] != 0.0f) lastSound = i;
  }
  EXPECT_EQ(onset + 1, firstSound(0));
  EXPECT_GT(levelAt(release - 64, 64), 1000.0);
  EXPECT_LT(levelAt(release + 256, 64), 0.5 * levelAt(release - 64, 64));
  EXPECT_LT(lastSound, release + kRate / 50);
  EXPECT_EQ(again + 1, firstSound(lastSound + 1));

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
  const float pitch = 1000.0f * std::pow(2.0f, float(kPlayed - kBaseNote) / 12.0f);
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
    EXPECT_NEAR(pitch, SoxStat(path, isLeft ? 1 : 2, "Rough   frequency"), 20.0f) << isLeft;
  }
}

// Held notes on several columns, releases, the send, the group and gains
// moving every block through the GUI, played by the real voices: the
// single-threaded path allocates nothing, takes no blocking lock and makes
// no system call.
TEST_F(MixerEndToEndTest, HeldAndReleasedVoicesThroughSendAndGroupStayRealtime) {
  if (Shell("command -v sox").empty()) {
    GTEST_SKIP() << "sox missing";
  }
  ASSERT_TRUE(LoadInstrument());
  SetMixer(kGroup, 0.8f, 0.5f);
  SetMixer(kSend, 0.6f, 0.4f);
  DrainAudioRole();
  // A short first note warms up the sanitizers' type checks, which make
  // system calls the first time they meet a type.
  std::vector<TLiveNote> notes{{kBlock + 31, kBaseNote, true}, {3 * kBlock + 67, kBaseNote, false}};
  // A note every four blocks, each held for 24 blocks: six at once.
  for (int32_t start = 4; start < 160; start += 4) {
    const int32_t note = kBaseNote + (start * 5) % 24;
    notes.push_back({start * kBlock + (start * 37) % kBlock, note, true});
    notes.push_back({(start + 24) * kBlock + (start * 53) % kBlock, note, false});
  }
  const int32_t instance = CurrentInstanceIndex();
  TMasterTrackMixerDevice& master = MasterMixer();
  int32_t mostColumns = 0;
  float loudest = 0.0f;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    for (int32_t block = 0; block < 220; ++block) {
      {
        // The GUI's side, not counted.
        TScopedThreadRole gui(kThreadRoleGui);
        SetMixer(kTrack, 0.3f + 0.002f * float(block), float(block % 10) / 10.0f);
        SetSendAmount(0.5f + 0.001f * float(block));
        master.mpVolume->SetValue(0.5f + 0.001f * float(block));
      }
      PostInBlock(block, notes);
      // The first notes warm up what runs once only.
      RenderCountedBlock(probe, block >= 12);
      int32_t columns = 0;
      for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
        columns += Track(kTrack).NoteColumnPlayer(column)->HasActiveVoices() ? 1 : 0;
      }
      mostColumns = std::max(mostColumns, columns);
      loudest = std::max(loudest, Left(0)[kBlock - 1]);
    }
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
  // Six notes held at once on columns of their own, sounding through the
  // master, and all released at the end.
  EXPECT_GE(mostColumns, 6);
  EXPECT_GT(loudest, 0.0f);
  EXPECT_FALSE(Track(kTrack).HasActiveNoteColumns());
}

// One note through two tracks, the group and the send track, each to an
// output pair of its own, with a PDC Test Delay of 10 ms on one of them:
// delay compensation holds the other path back until both pairs carry the
// same samples at the same frames. Without compensation they lie 441
// frames apart.
TEST_F(MixerEndToEndTest, ANoteThroughADelayedAndAPlainTrackComesOutAligned) {
  if (Shell("command -v sox").empty()) {
    GTEST_SKIP() << "sox missing";
  }
  ASSERT_TRUE(LoadInstrument());
  SetMixer(kTrack, 0.5f, 0.5f);
  SetMixer(kGroup, 0.8f, 0.5f);
  SetMixer(kSend, 0.8f, 0.5f);
  SetSendAmount(1.0f);
  Document(kGroup).SetTrackRouting(1);
  Document(kSend).SetTrackRouting(2);
  DrainAudioRole();
  struct TCase {
    int32_t mDelayedTrack;
    bool mCompensate;
  };
  const int32_t delay = 441;
  for (const TCase c : {TCase{kSend, true}, TCase{kGroup, true}, TCase{kSend, false}}) {
    SCOPED_TRACE(std::to_string(c.mDelayedTrack) + (c.mCompensate ? " compensated" : " plain"));
    TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn = c.mCompensate;
    TPtr<TPdcTestDelayDevice> model(new TPdcTestDelayDevice());
    model->mpDelayInMs->SetValue(10.0f);
    TPtr<TPdcTestDelayDspDevice> device(new TPdcTestDelayDspDevice(model.Get()));
    TPlayerDspDeviceChain& chain = Track(c.mDelayedTrack).DeviceChain();
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      device->SetSampleRate(kRate);
      chain.InsertDevice(device.Get(), chain.DeviceCount());
    }
    // A block asks for the lines, the GUI role makes them.
    DrainAudioRole();
    RenderOneBlock();
    VelmoraTest::ProcessCommands();
    EXPECT_EQ(c.mCompensate ? delay : 0, mpEngine->PdcLatency());

    const std::vector<TLiveNote> notes = {{kBlock + 100, kPlayed, true},
                                          {8 * kBlock, kPlayed, false}};
    std::vector<float> group;
    std::vector<float> send;
    for (int32_t block = 0; block < 16; ++block) {
      PostInBlock(block, notes);
      RenderOneBlock();
      group.insert(group.end(), Left(0), Left(0) + kBlock);
      send.insert(send.end(), Left(1), Left(1) + kBlock);
    }
    const auto onset = [](const std::vector<float>& side) {
      const auto it = std::find_if(side.begin(), side.end(), [](float v) { return v != 0.0f; });
      return it == side.end() ? -1 : int32_t(it - side.begin());
    };
    const int32_t groupOnset = onset(group);
    const int32_t sendOnset = onset(send);
    ASSERT_GT(groupOnset, kBlock);
    if (!c.mCompensate) {
      EXPECT_EQ(groupOnset + delay, sendOnset);
    } else {
      EXPECT_EQ(kBlock + 101 + delay, groupOnset);
      EXPECT_EQ(groupOnset, sendOnset);
      // The new delay lines fade in over their first 32 frames.
      for (size_t i = size_t(groupOnset) + 32; i < group.size(); ++i) {
        ASSERT_NEAR(group[i], send[i], 0.01f) << i;
      }
    }
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      chain.RemoveDevice(chain.DeviceCount() - 1);
    }
    for (int32_t block = 0; block < 8; ++block) {
      RenderOneBlock();
      VelmoraTest::ProcessCommands();
    }
  }
  TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn = true;
}

}  // namespace velmora
