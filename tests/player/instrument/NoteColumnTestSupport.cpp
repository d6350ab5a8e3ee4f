/*
 * Builds a small engine around one phrase-playing note column and logs what that column does, so
 * tests can assert on lines and voices. SetUp puts the recording player on track 0 and lends it
 * the fixture's sub-columns; notes then enter through the player, which asks the test instrument
 * for a phrase. The passes that follow are written to a text log before they are optionally
 * played. Test bodies run in the Audio role, and document edits reach the player side only after
 * that role is handed over and drained.
 */
#include "player/instrument/NoteColumnTestSupport.h"

#include "document/DocumentTestSupport.h"
#include "dsp/library/Ramps.h"

namespace velmora {

namespace NoteColumnTest {

TTestInstrument::TTestInstrument(TPlayerSong* song, int32_t index)
    : TPlayerInstrument(song, TPtr<TVelmoraInstrument>(new TVelmoraInstrument()).Get(), index) {}

// The count before the insertion is the new sample's index, which is why it is read first and
// returned at the end.
int32_t TTestInstrument::AddSample(const TTestSample& setup, int32_t layer, int32_t noteStart,
                                   int32_t noteEnd) {
  TInstrumentSampleGenerator& samples = Samples();
  const int32_t index = samples.SampleCount();
  TSample& sample = *samples.InsertSample(index, false, false, 0);
  sample.NewNoteAction().SetValue(setup.mNewNoteAction);
  sample.MuteGroupIndex().SetValue(setup.mMuteGroup);
  sample.OneShotTrigger().SetValue(setup.mOneShot);
  sample.Mapping().Layer().SetValue(layer);
  sample.Mapping().NoteStart().SetValue(noteStart);
  sample.Mapping().NoteEnd().SetValue(noteEnd);
  if (setup.mHasData) {
    GiveTestData(sample);
  }
  TScopedThreadRole gui(kThreadRoleGui);
  VelmoraTest::ProcessCommands();
  return index;
}

// Long and looped, released by its note-off: the voices keep the states
// the tests give them instead of ending or fading.
void TTestInstrument::GiveTestData(TSample& sample) {
  // A failed expectation is recorded but does not return, so the loop settings below are still
  // applied.
  EXPECT_TRUE(sample.CreateSampleData(kTestSampleFrames, 1, 16, 44100));
  sample.LoopMode().SetValue(1);
  sample.LoopRelease().SetValue(true);
  sample.LoopStart().SetValue(0);
  sample.LoopEnd().SetValue(kTestSampleFrames);
}

void TTestInstrument::RemoveAllSamples() {
  while (Samples().SampleCount() > 0) {
    // Taking the last one and reading the count afresh each time keeps the index valid down to 0;
    // an empty list is left alone.
    Samples().Samples().RemoveAt(Samples().SampleCount() - 1);
  }
}

bool TTestInstrument::PhraseFor(int32_t note, TPlayerPhraseChoice& choice) const {
  // Both range ends are inclusive: with 48 to 59, note 59 gets the phrase and 60 does not. On
  // false the caller's choice is left untouched.
  if (!mpPhrase || note < mChoice.mNoteRangeStart || note > mChoice.mNoteRangeEnd) {
    return false;
  }
  choice = mChoice;
  // Overwrites the copied pointer, so a test sets mpPhrase and need not fill in the pointer inside
  // mChoice.
  choice.mpPhrase = mpPhrase.Get();
  return true;
}

TPlayerChannelSample* TTestInstrument::ChannelSample(int32_t sample) const {
  // A negative or too large index skips the list and goes on to the base class, as does a null
  // entry.
  TPlayerChannelSample* fake = sample >= 0 && sample < int32_t(mChannelSamples.size())
                                   ? mChannelSamples[size_t(sample)]
                                   : nullptr;
  return fake ? fake : TPlayerInstrument::ChannelSample(sample);
}

std::vector<int32_t> TRecordingPhrasePlayer::NoteLines() const {
  std::vector<int32_t> lines;
  for (const std::string& pass : mPasses) {
    // Matches only at position 0; "notes 12" then yields 12 from its seventh character on, while
    // effect and tick entries are skipped.
    if (pass.rfind("notes ", 0) == 0) {
      lines.push_back(std::stoi(pass.substr(6)));
    }
  }
  return lines;
}

void TRecordingPhrasePlayer::NoteColumnPass(int32_t line) {
  if (mRecord) {
    mPasses.push_back("notes " + std::to_string(line));
  }
  if (mPlaysLines) {
    TPlayerTrackNoteColumnPlayer::NoteColumnPass(line);
  }
  // Independent of mPlaysLines, so a test can sound a sub-column voice without writing any phrase
  // lines.
  if (mSubColumnNote >= 0) {
    if (TPlayerNoteColumn* column = PhraseColumn(0)) {
      column->NoteOn(mSubColumnNote, 1, 1.0f, 255, 0.5f, 255, -1, false, false, mSubColumnDelay,
                     false);
    }
  }
}

void TRecordingPhrasePlayer::EffectColumnPass(int32_t line) {
  if (mRecord) {
    mPasses.push_back("effects " + std::to_string(line));
  }
  if (mPlaysLines) {
    TPlayerTrackNoteColumnPlayer::EffectColumnPass(line);
  }
}

void TRecordingPhrasePlayer::TickPass(int32_t line, int32_t tick) {
  // Tick 0 is left out of the log but is still passed on below.
  if (mRecord && tick > 0) {
    mPasses.push_back("tick " + std::to_string(line) + " " + std::to_string(tick));
  }
  if (mPlaysLines) {
    TPlayerTrackNoteColumnPlayer::TickPass(line, tick);
  }
}

void NoteColumnFixture::SetUp() {
  TEngineFixture::SetUp();
  mpEngine->SetSequencerProbe(nullptr);
  // Announced as a host announces it: the engine re-times at that rate.
  mpEngine->SetSampleRate(48000);
  mpEngine->ApplySampleRate(48000);
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  TPlayerSong& song = Song();
  song.InsertTrack(PlayerSongTest::MakeRecordingTrack(song, mCalls, 0).Get(), 0);
  song.InsertTrack(
      PlayerSongTest::MakeRecordingTrack(song, mCalls, 1, TSequencerTrack::kMaster).Get(), 1);
  for (int32_t i = 0; i < 2; ++i) {
    mInstruments.push_back(new TTestInstrument(&song, i));
    song.InsertInstrument(mInstruments.back().Get(), i);
  }
  mpPlayer = new TRecordingPhrasePlayer(&song, song.Track(0), 0);
  song.Track(0)->SetNoteColumnPlayer(0, mpPlayer.Get());
  mpPlayer->BindPhraseColumns(mSubColumns);
  SetEngineVersion(6);
  // Last, so that calls logged during the setup don't show up in a test.
  mCalls.clear();
}

void NoteColumnFixture::Settle() {
  // The role is given up before the commands run and taken again only after the drain.
  mpAudioRole.reset();
  VelmoraTest::ProcessCommands();
  DrainAudioRole();
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
}

void NoteColumnFixture::TearDown() {
  // What the audio side posted for the documents lands while the song
  // lives.
  mpAudioRole.reset();
  VelmoraTest::ProcessCommands();
  DrainAudioRole();
  // The first call resets the player itself, the second drops the fixture's pointer to it;
  // swapped, the first would have no player to reach.
  mpPlayer->Reset();
  mpPlayer.Reset();
  for (TPlayerNoteColumn& column : mSubColumns) {
    column.Reset();
  }
  mpAudioRole.reset();
  TEngineFixture::TearDown();
  // The engine's rate set the process-wide ramp factor; later suites
  // expect the default.
  SetDspSampleRateFactor(44100);
}

void NoteColumnFixture::SetEngineVersion(int32_t version) {
  Song().GlobalSongData().mPlaybackEngineVersion.mValue = version;
}

void NoteColumnFixture::Note(int32_t note, int32_t instrument, float volume, int32_t delay,
                             bool glide) {
  // Volume and panning fields are passed as 255, empty, beside the actual values. A delay counts
  // in 256ths of a line: 0x80 of 6000 frames starts the voice after 3000.
  mpPlayer->NoteOn(note, instrument, volume, 255, 0.5f, 255, -1, glide, false, delay, false);
}

int32_t NoteColumnFixture::CountInState(const TPlayerNoteColumn& column, int32_t state) {
  int32_t count = 0;
  for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
    count += column.Channel(i).mState == state ? 1 : 0;
  }
  return count;
}

const TPlayerSampleChannel* NoteColumnFixture::ChannelOfNote(int32_t note) {
  for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
    // Released voices match too. If several hold the note, the lowest channel wins, not the latest
    // started.
    if (!Direct().Channel(i).IsFree() && Direct().Channel(i).mNote == note) {
      return &Direct().Channel(i);
    }
  }
  return nullptr;
}

}  // namespace NoteColumnTest

}  // namespace velmora
