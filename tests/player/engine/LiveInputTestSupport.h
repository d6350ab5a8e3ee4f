#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/song/VelmoraSong.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace LiveInputTest {

// What the column players were asked, as "<track>:<column> on 60 v100",
// "... glide-on ...", "... sample 1 on ...", "... phrase-on 60", "... off",
// "... pitch-glide 16",
// "... volume 0.50".
using TColumnLog = std::vector<std::string>;

// A note column that sounds from its note-on to its note-off (unless told
// to stay silent) and writes what it was asked into a log; without a log
// it only counts, so that the audio thread's tests stay free of the heap.
class TFakeColumnPlayer : public TPlayerTrackColumnPlayer {
 public:
  TFakeColumnPlayer(TColumnLog* log, int32_t track, int32_t column)
      : TPlayerTrackColumnPlayer(column), mpLog(log), mTrack(track) {}

  bool HasActiveVoices() const override { return mSounding; }
  void PhraseNoteOn(const TPhraseNoteOn& note) override;
  void DirectNoteOn(int32_t note, int32_t instrument, float volume, int32_t volumeValue,
                    int32_t panningValue, bool glide, bool autoseek) override;
  void DirectSampleNoteOn(int32_t sample, int32_t note, int32_t instrument, float volume,
                          int32_t volumeValue, int32_t panningValue, bool glide,
                          bool autoseek) override;
  void DirectNoteOff() override;
  void PitchGlide(int32_t value, int32_t tick, int32_t delay) override;
  void SetColumnVolume(float volume, int32_t delay) override;

  bool mStaysSilent = false;
  bool mSounding = false;
  int32_t mNoteOns = 0;
  int32_t mNoteOffs = 0;
  int32_t mGlides = 0;
  // The engine's scheduler time of the last note-on.
  int64_t mLastNoteOnTime = -1;

 private:
  void Write(const std::string& text);

  TColumnLog* mpLog;
  int32_t mTrack;
};

// An instrument whose play modes, keyzones and generators the test sets;
// it counts the controllers that reach it.
class TFakeInstrument : public TPlayerSongInstrument {
 public:
  TFakeInstrument(TPlayerSong* song, int32_t index) : TPlayerSongInstrument(song, nullptr, index) {}

  bool HasPhraseForNote(int32_t note) const override { return note == mPhraseNote; }
  int32_t SampleCount() const override { return mSampleCount; }
  bool HasSampleData() const override { return mSampleCount > 0; }
  bool HasNoteOffMapping(int32_t note, int32_t velocity) const override { return mNoteOffMapping; }
  bool HasPluginOutput() const override { return mPluginOutput; }
  bool HasMidiGenerator() const override { return mMidiGenerator; }
  int32_t Scale() const override { return mScale; }
  int32_t ScaleKey() const override { return mScaleKey; }
  int32_t Quantize() const override { return mQuantize; }
  bool IsMonophonic() const override { return mMonophonic; }
  int32_t MonophonicGlide() const override { return mGlide; }
  void ApplyController(int32_t track, int32_t column, int32_t subColumn, int32_t number,
                       int32_t value, int32_t delay, int32_t flag) override {
    ++mControllers;
    mLastController = number;
  }
  void ApplyChannelPressure(int32_t subColumn, int32_t value, int32_t delay) override {
    ++mPressures;
  }
  void ApplyPitchBend(int32_t subColumn, int32_t high, int32_t low, int32_t delay) override {
    mLastPitchBend = low + 128 * high;
  }

  int32_t mPhraseNote = -1;
  int32_t mSampleCount = 2;
  bool mNoteOffMapping = false;
  bool mPluginOutput = false;
  bool mMidiGenerator = false;
  int32_t mScale = 0;
  int32_t mScaleKey = 0;
  int32_t mQuantize = 0;
  bool mMonophonic = false;
  int32_t mGlide = 0;
  int32_t mControllers = 0;
  int32_t mLastController = -1;
  int32_t mPressures = 0;
  int32_t mLastPitchBend = -1;
};

// A listener's view of the notes: "on 60 v100 i0" and "off 60 v100 i0",
// with the role each call ran in.
struct TNotifications {
  std::vector<std::string> mEvents;
  std::vector<TThreadRole> mRoles;
  static void Record(void* context, int32_t instrument, int32_t note, int32_t velocity,
                     bool noteOn);
};

// A song document of three sequencer tracks and the master, played by an
// engine (plug-in mode) whose player song has two fake instruments and
// fake column players on every track; a running MIDI layer; the handler
// with a listener. The test thread acts in the GUI role; blocks and the
// handler's own operations run in the Audio role.
class TLiveInputFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kSequencerTracks = 3;
  static constexpr int32_t kInstruments = 2;

  void SetUp() override;
  void TearDown() override;

  TNoteOnOffInputHandler& Handler() { return *TNoteOnOffInputHandler::Instance(); }
  TPlayerSong& Song() { return mpEngine->PlayerSong(); }
  TFakeInstrument& Instrument(int32_t index) { return *mInstruments[size_t(index)]; }
  TFakeColumnPlayer& Column(int32_t track, int32_t column) {
    return *mColumns[size_t(track * TPlayerTrack::kNoteColumns + column)];
  }
  // Without a log the column players only count.
  void InstallColumnPlayers(TColumnLog* log);

  void RenderBlock(int32_t frames);
  void DrainAudioRole();
  // Runs what was posted to the GUI role: the listeners' notifications.
  void DrainGuiRole();
  // Applies what the document posted to the Audio role (mirrors).
  void SettleMirrors() { DrainAudioRole(); }

  TPtr<TVelmoraSong> mpDocument;
  TPtr<TPlayerEngineSong> mpEngineSong;
  TPlayerEngine* mpEngine = nullptr;
  std::vector<TFakeInstrument*> mInstruments;
  std::vector<TFakeColumnPlayer*> mColumns;
  TColumnLog mLog;
  TNotifications mNotifications;
};

}  // namespace LiveInputTest

}  // namespace velmora
