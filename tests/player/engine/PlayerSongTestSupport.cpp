/*
 * Turns calls on players, chains and instruments into text lines in a log, so that a test can
 * compare what the player song called and in which order. MakeRecordingTrack builds a track from
 * such recorders, all writing to the log passed in. Tests compare the texts literally, so a change
 * of wording or spacing here has to be made in their expectations as well.
 */
#include "player/engine/PlayerSongTestSupport.h"

namespace velmora {

namespace PlayerSongTest {

// Positions and tempo are cut to whole numbers: 4.0 becomes "start 4" and 140.0 becomes "tempo
// 140", so a test cannot tell 4.0 from 4.5 by this text.
std::string EventName(const TDeviceBroadcast& event) {
  switch (event.mEvent) {
    case TDeviceBroadcast::kLineStarted: return "line";
    case TDeviceBroadcast::kTickStarted: return "tick";
    case TDeviceBroadcast::kTransportStarted:
      return "start " + std::to_string(int(event.mPosition));
    case TDeviceBroadcast::kTransportStopped: return "stop";
    case TDeviceBroadcast::kPositionChanged:
      return "relocate " + std::to_string(int(event.mPosition));
    case TDeviceBroadcast::kTempoChanged: return "tempo " + std::to_string(int(event.mBpm));
    case TDeviceBroadcast::kTimingChanged:
      return "timing " + std::to_string(event.mLinesPerBeat) + " " +
             std::to_string(event.mTicksPerLine);
  }
  return "?";
}

void TRecordingChain::Broadcast(const TDeviceBroadcast& event) {
  mLog.push_back(mName + " " + EventName(event));
}

void TRecordingChain::NoteOn(int32_t instrument, int32_t note, int32_t velocity, int32_t offset) {
  mLog.push_back("device " + std::to_string(instrument) + " note " + std::to_string(note) + " v " +
                 std::to_string(velocity));
}

void TRecordingColumnPlayer::PhraseNoteOn(const TPhraseNoteOn& note) {
  mLog.push_back("phrase " + std::to_string(note.mInstrument) + " note " +
                 std::to_string(note.mNote) + " v " + std::to_string(note.mVolumeValue) + " pan " +
                 std::to_string(note.mPanningValue));
}

// The float volume, the panning and autoseek stay out of the text, so a log comparison says
// nothing about them; glide shows up when it is set.
void TRecordingColumnPlayer::DirectNoteOn(int32_t note, int32_t instrument, float volume,
                                          int32_t volumeValue, int32_t panningValue, bool glide,
                                          bool autoseek) {
  mLog.push_back("direct " + std::to_string(instrument) + " note " + std::to_string(note) + " v " +
                 std::to_string(volumeValue) + (glide ? " glide" : ""));
}

void TRecordingColumnPlayer::DirectSampleNoteOn(int32_t sample, int32_t note, int32_t instrument,
                                                float volume, int32_t volumeValue,
                                                int32_t panningValue, bool glide, bool autoseek) {
  mLog.push_back("direct sample " + std::to_string(sample) + " note " + std::to_string(note));
}

// A track has one recorder per note column; logging in column 0 alone gives one line per track.
// The instrument count is read at the time of the call, which shows whether the list had already
// changed by then.
void TRecordingColumnPlayer::RenumberInstrument(int32_t from, int32_t to) {
  if (Column() == 0) {
    mLog.push_back("renumber " + std::to_string(from) + ">" + std::to_string(to) +
                   (mpSong ? " of " + std::to_string(mpSong->InstrumentCount()) : ""));
  }
}

void TRecordingColumnPlayer::DropInstrument(int32_t instrument) {
  if (Column() == 0) {
    mLog.push_back("drop " + std::to_string(instrument));
  }
}

void TRecordingInstrument::ApplyChangedMappings() {
  // A null log silences the instrument, and the string is then not built either, so nothing is
  // allocated here.
  if (mpLog) {
    mpLog->push_back("instrument " + std::to_string(Index()) + " mappings");
  }
}

void TRecordingInstrument::Broadcast(const TDeviceBroadcast& event) {
  if (mpLog) {
    mpLog->push_back("instrument " + std::to_string(Index()) + " " + EventName(event));
  }
}

TPtr<TPlayerTrack> MakeRecordingTrack(TPlayerSong& song, TCallLog& log, int32_t index,
                                      int32_t kind) {
  TPtr<TPlayerTrack> pTrack(new TPlayerTrack(&song, nullptr, index, kind));
  pTrack->SetDeviceChain(new TRecordingChain(log, "track " + std::to_string(index)));
  // A send track gets no players, so its note column queries have to cope with null.
  if (kind != TSequencerTrack::kSend) {
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      pTrack->SetNoteColumnPlayer(column, new TRecordingColumnPlayer(log, column));
    }
    pTrack->SetMidiDevicePlayer(new TRecordingMidiPlayer(log, "midi"));
    pTrack->SetPluginDevicePlayer(new TRecordingPluginPlayer(log, "plugin"));
  }
  return pTrack;
}

}  // namespace PlayerSongTest

}  // namespace velmora
