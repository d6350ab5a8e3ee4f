/*
 * Stands in for the column players and a note listener so that live-input tests can read back what
 * the note handler asked for. The fixture builds a song document, a player song and an engine,
 * then puts fake instruments and fake columns into the player song. Calls from the handler reach
 * the fakes as log lines and counters, while listener calls end up in TNotifications. The test
 * thread borrows the Audio or GUI role for a scope to render blocks or run the commands queued for
 * that role.
 */
#include "player/engine/LiveInputTestSupport.h"

#include <cmath>
#include <cstdio>

#include "audio_io/midi/MidiIO.h"
#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

namespace LiveInputTest {

void TFakeColumnPlayer::Write(const std::string& text) {
  // A caller's text is built before this check runs, so callers that compose a string test mpLog
  // themselves to keep the log-free mode off the heap.
  if (mpLog) {
    mpLog->push_back(std::to_string(mTrack) + ":" + std::to_string(Column()) + " " + text);
  }
}

void TFakeColumnPlayer::DirectNoteOn(int32_t note, int32_t instrument, float volume,
                                     int32_t volumeValue, int32_t panningValue, bool glide,
                                     bool autoseek) {
  ++mNoteOns;
  mSounding = !mStaysSilent;
  // Read during the call, so a note posted at frame 100 of a block shows the block's start plus
  // 100.
  mLastNoteOnTime = TPlayerEngine::Instance()->SchedulerPosition();
  if (mpLog) {
    // The volume as a velocity, unclamped, so that 128 shows.
    Write(std::string(glide ? "glide-on " : "on ") + std::to_string(note) + " v" +
          std::to_string(std::lround(volume * 127.0f)) + " i" + std::to_string(instrument));
  }
}

void TFakeColumnPlayer::DirectSampleNoteOn(int32_t sample, int32_t note, int32_t instrument,
                                           float volume, int32_t volumeValue, int32_t panningValue,
                                           bool glide, bool autoseek) {
  ++mNoteOns;
  mSounding = !mStaysSilent;
  if (mpLog) {
    Write("sample " + std::to_string(sample) + " on " + std::to_string(note));
  }
}

// Leaves mNoteOns and mSounding alone, so a phrase note by itself doesn't make HasActiveVoices
// true.
void TFakeColumnPlayer::PhraseNoteOn(const TPhraseNoteOn& note) {
  if (mpLog) {
    Write("phrase-on " + std::to_string(note.mNote));
  }
}

void TFakeColumnPlayer::DirectNoteOff() {
  ++mNoteOffs;
  mSounding = false;
  Write("off");
}

void TFakeColumnPlayer::PitchGlide(int32_t value, int32_t tick, int32_t delay) {
  ++mGlides;
  if (mpLog) {
    Write("pitch-glide " + std::to_string(value));
  }
}

void TFakeColumnPlayer::SetColumnVolume(float volume, int32_t delay) {
  if (mpLog) {
    char text[32];
    // Two decimals hide float rounding: full aftertouch reads "volume 1.00". An overlong number is
    // cut to the buffer.
    std::snprintf(text, sizeof text, "volume %.2f", double(volume));
    Write(text);
  }
}

void TNotifications::Record(void* context, int32_t instrument, int32_t note, int32_t velocity,
                            bool noteOn) {
  TNotifications& self = *static_cast<TNotifications*>(context);
  self.mEvents.push_back(std::string(noteOn ? "on " : "off ") + std::to_string(note) + " v" +
                         std::to_string(velocity) + " i" + std::to_string(instrument));
  // Pushed together with the event, so mRoles[i] belongs to mEvents[i].
  self.mRoles.push_back(TThreadManager::Instance()->CurrentRole());
}

void TLiveInputFixture::SetUp() {
  TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
  InitializeMidiIO();
  TMidiIO::Instance()->Start();
  InitPlayerSubsystems();
  // The audio thread alone, as the plug-in sets it before it builds an engine.
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
  mpDocument = new TVelmoraSong();
  mpDocument->SetNumberOfTracks(kSequencerTracks, 1);
  mpEngineSong = new TVelmoraEngineSong(mpDocument.Get());
  mpEngine = TPlayerEngine::Create(mpEngineSong.Get(), true);
  mpEngine->SetBlockSize(512);
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    for (int32_t index = 0; index < kInstruments; ++index) {
      TPtr<TFakeInstrument> instrument(new TFakeInstrument(&Song(), index));
      Song().InsertInstrument(instrument.Get(), index);
      // A bare pointer for the tests' access; it doesn't keep the instrument alive.
      mInstruments.push_back(instrument.Get());
    }
  }
  InstallColumnPlayers(&mLog);
  Handler().AddNoteListener(&TNotifications::Record, &mNotifications);
}

void TLiveInputFixture::InstallColumnPlayers(TColumnLog* log) {
  mColumns.clear();
  // The bound is inclusive because the master track follows the sequencer tracks. Column() relies
  // on this track-by-track order: track 1, column 2 sits at kNoteColumns + 2.
  for (int32_t track = 0; track <= kSequencerTracks; ++track) {
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      TPtr<TFakeColumnPlayer> player(new TFakeColumnPlayer(log, track, column));
      Song().Track(track)->SetNoteColumnPlayer(column, player.Get());
      mColumns.push_back(player.Get());
    }
  }
}

void TLiveInputFixture::TearDown() {
  // Needs the same function and context pair as the registration, and comes before the engine is
  // destroyed.
  Handler().RemoveNoteListener(&TNotifications::Record, &mNotifications);
  TPlayerEngine::Destroy();
  mpEngine = nullptr;
  // Runs what is still queued for the Audio role while the player song and document exist; the
  // song is then released before the document it was made from.
  DrainAudioRole();
  VelmoraTest::ProcessCommands();
  ShutdownPlayerSubsystems();
  mpEngineSong.Reset();
  mpDocument.Reset();
  ShutdownMidiIO();
}

void TLiveInputFixture::RenderBlock(int32_t frames) {
  // One buffer holds both channels, the right one starting at index frames, so frames must be at
  // least 1.
  std::vector<float> output(size_t(2 * frames));
  float* left[] = {&output[0]};
  float* right[] = {&output[size_t(frames)]};
  TScopedThreadRole role(kThreadRoleAudio);
  mpEngine->Process({}, {}, {left, 1}, {right, 1}, frames, nullptr);
}

void TLiveInputFixture::DrainAudioRole() {
  TScopedThreadRole role(kThreadRoleAudio);
  TThreadCommunicator::Instance()->ProcessCommands();
}

// Notes posted from another thread need DrainAudioRole first, since running them there is what
// queues their notifications.
void TLiveInputFixture::DrainGuiRole() {
  TScopedThreadRole role(kThreadRoleGui);
  TThreadCommunicator::Instance()->ProcessCommands();
}

}  // namespace LiveInputTest

}  // namespace velmora
