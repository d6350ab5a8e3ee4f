#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/PlayerSongTestSupport.h"
#include "player/instrument/PlayerChannelSample.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

namespace NoteColumnTest {

// What a test sample differs in.
struct TTestSample {
  int32_t mNewNoteAction = 1;
  int32_t mMuteGroup = -1;
  bool mOneShot = false;
  bool mHasData = true;
};

// A player instrument over an instrument document of its own and, when
// set, one phrase for the notes of a range.
class TTestInstrument : public TPlayerInstrument {
 public:
  TTestInstrument(TPlayerSong* song, int32_t index);
  bool PhraseFor(int32_t note, TPlayerPhraseChoice& choice) const override;
  bool HasPhrases() const override { return mpPhrase.Get() != nullptr; }

  // Appends a sample to the document, with a keyzone over the notes of
  // the layer (kTestSampleFrames of silence, looped, unless told
  // otherwise); its index. The GUI role then runs what the edit posted
  // to it, as its idle time would: edits made while the test holds the
  // Audio role post their deletions and notifications from the Audio
  // role's pool, which does not grow on the spot.
  static constexpr int32_t kTestSampleFrames = 1 << 18;
  static void GiveTestData(TSample& sample);
  int32_t AddSample(const TTestSample& setup, int32_t layer = TPlayerSampleSplitMap::kNoteOnLayer,
                    int32_t noteStart = 0, int32_t noteEnd = 119);
  void RemoveAllSamples();
  TInstrumentSampleGenerator& Samples() const { return Document()->SampleGenerator(); }

  TPlayerChannelSample* ChannelSample(int32_t sample) const override;
  // What the channels play of each sample, by sample index (owned by the
  // test), instead of the player sample; null (or missing) plays that.
  std::vector<TPlayerChannelSample*> mChannelSamples;
  TPtr<TPlayerInstrumentPhrase> mpPhrase;
  TPlayerPhraseChoice mChoice;
};

// The column player with the line processor's passes recorded:
// "notes 3", "effects 3", "tick 3 1".
class TRecordingPhrasePlayer : public TPlayerTrackNoteColumnPlayer {
 public:
  using TPlayerTrackNoteColumnPlayer::TPlayerTrackNoteColumnPlayer;
  std::vector<int32_t> NoteLines() const;

  std::vector<std::string> mPasses;
  // Off where recording would allocate.
  bool mRecord = true;
  // Played on sub-column 0 with instrument 1 at each line start when set.
  int32_t mSubColumnNote = -1;
  int32_t mSubColumnDelay = 0;
  // The phrase's own lines play through the line processor too.
  bool mPlaysLines = false;

 protected:
  void NoteColumnPass(int32_t line) override;
  void EffectColumnPass(int32_t line) override;
  void TickPass(int32_t line, int32_t tick) override;
};

// An engine at 48 kHz (120 BPM, 4 lines per beat: lines of 6000 frames, 12
// ticks) with one sequencer track, a master, two test instruments, the
// column player on column 0 of the track, and twelve lent sub-columns.
class NoteColumnFixture : public EngineTest::TEngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Brings the document's changes to the player mirrors through the GUI
  // and Audio roles; the test goes on in the Audio role.
  void Settle();
  TPlayerSong& Song() { return mpEngine->PlayerSong(); }
  TPlayerNoteColumn& Direct() { return mpPlayer->DirectColumn(); }
  void SetEngineVersion(int32_t version);
  // A note on the player as a pattern line gives it.
  void Note(int32_t note, int32_t instrument, float volume = 1.0f, int32_t delay = 0,
            bool glide = false);
  // The channels of a column in a state.
  static int32_t CountInState(const TPlayerNoteColumn& column, int32_t state);
  // The first voice of the column not free with that note, or null.
  const TPlayerSampleChannel* ChannelOfNote(int32_t note);
  // Runs the column over frames as its block does, without outputs.
  void RenderDirect(int32_t frames) { Direct().Render(frames); }

  std::unique_ptr<TScopedThreadRole> mpAudioRole;
  PlayerSongTest::TCallLog mCalls;
  std::vector<TPtr<TTestInstrument>> mInstruments;
  TPtr<TRecordingPhrasePlayer> mpPlayer;
  TPlayerNoteColumn mSubColumns[TPlayerTrackNoteColumnPlayer::kPhraseColumns];
};

}  // namespace NoteColumnTest

}  // namespace velmora
