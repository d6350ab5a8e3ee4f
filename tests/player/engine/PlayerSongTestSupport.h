#pragma once

#include <string>
#include <vector>

#include "player/engine/PlayerSong.h"

namespace velmora {

namespace PlayerSongTest {

// What the fakes below were asked, in order: "device 0 note 60 v 64",
// "midi 0 note ...", "plugin ...", "direct ...", "phrase ...".
using TCallLog = std::vector<std::string>;

// A track's chain that writes its broadcasts and notes into the log under
// its name.
class TRecordingChain : public TPlayerDspDeviceChain {
 public:
  TRecordingChain(TCallLog& log, std::string name) : mLog(log), mName(std::move(name)) {}
  void Broadcast(const TDeviceBroadcast& event) override;
  void NoteOn(int32_t instrument, int32_t note, int32_t velocity, int32_t offset) override;

 private:
  TCallLog& mLog;
  std::string mName;
};

class TRecordingColumnPlayer : public TPlayerTrackColumnPlayer {
 public:
  TRecordingColumnPlayer(TCallLog& log, int32_t column)
      : TPlayerTrackColumnPlayer(column), mLog(log) {}
  bool IsPhraseBusy() const override { return mPhraseBusy; }
  bool RunsPhrase() const override { return mRunsPhrase; }
  bool HasActiveVoices() const override { return mActiveVoices; }
  void PhraseNoteOn(const TPhraseNoteOn& note) override;
  void PhraseNoteOff() override { mLog.push_back("phrase off"); }
  void DirectNoteOn(int32_t note, int32_t instrument, float volume, int32_t volumeValue,
                    int32_t panningValue, bool glide, bool autoseek) override;
  void DirectSampleNoteOn(int32_t sample, int32_t note, int32_t instrument, float volume,
                          int32_t volumeValue, int32_t panningValue, bool glide,
                          bool autoseek) override;
  void DirectNoteOff() override { mLog.push_back("direct off"); }
  void RenumberInstrument(int32_t from, int32_t to) override;
  void DropInstrument(int32_t instrument) override;

  bool mPhraseBusy = false;
  bool mRunsPhrase = false;
  bool mActiveVoices = false;
  // When set, renumbering also writes the player song's instrument count.
  const TPlayerSong* mpSong = nullptr;

 private:
  TCallLog& mLog;
};

// The MIDI and plug-in device players, writing under "midi" or "plugin".
template <typename TBase>
class TRecordingInstrumentPlayer : public TBase {
 public:
  TRecordingInstrumentPlayer(TCallLog& log, std::string name) : mLog(log), mName(std::move(name)) {}
  void NoteOn(int32_t instrument, int32_t column, int32_t sub, int32_t note, int32_t velocity,
              int32_t delay, int32_t flag) override {
    mLog.push_back(mName + " " + std::to_string(instrument) + " note " + std::to_string(note) +
                   " v " + std::to_string(velocity));
  }
  void Controller(int32_t instrument, int32_t number, int32_t value) override {
    mLog.push_back(mName + " controller " + std::to_string(number) + " " + std::to_string(value));
  }

 private:
  TCallLog& mLog;
  std::string mName;
};
using TRecordingMidiPlayer = TRecordingInstrumentPlayer<TPlayerTrackMidiDevicePlayer>;
using TRecordingPluginPlayer = TRecordingInstrumentPlayer<TPlayerTrackPluginDevicePlayer>;

// An instrument whose phrases, plug-in and bound track the test decides;
// it writes its broadcasts as "instrument <index> <event>".
class TRecordingInstrument : public TPlayerSongInstrument {
 public:
  TRecordingInstrument(TPlayerSong* song, int32_t index, TCallLog* log)
      : TPlayerSongInstrument(song, nullptr, index), mpLog(log) {}
  bool HasPhraseForNote(int32_t note) const override { return note == mPhraseNote; }
  bool HasPluginOutput() const override { return mPluginOutput; }
  int32_t SampleGeneratorTrack() const override { return mTrack; }
  void SetSampleGeneratorTrack(int32_t track) override { mTrack = track; }
  void ApplyChangedMappings() override;
  void Broadcast(const TDeviceBroadcast& event) override;

  int32_t mPhraseNote = -1;
  bool mPluginOutput = true;
  int32_t mTrack = -1;
  // Null writes nothing.
  TCallLog* mpLog;
};

// A player track of the kind with recording players and chain.
TPtr<TPlayerTrack> MakeRecordingTrack(TPlayerSong& song, TCallLog& log, int32_t index,
                                      int32_t kind = TSequencerTrack::kSequencer);

// The event's name as the fakes write it.
std::string EventName(const TDeviceBroadcast& event);

}  // namespace PlayerSongTest

}  // namespace velmora
