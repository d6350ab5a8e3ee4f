/*
 * Edits an instrument's phrases in the document and checks what the player's mirror of them does.
 * The tests change the document's generator in the GUI role, let DrainAudioRole carry the changes
 * over, and then read the mirror or ask PhraseOf which phrase a note would get. The drain has to
 * stand between an edit and its check, because the player's side takes the change in the Audio
 * role. The last test also triggers a note and advances the phrase it starts block by block, then
 * edits the phrase list under that running phrase.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/instrument/PlayerSongListTestSupport.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

// One instrument with four phrases, the player song's instrument 0; the
// test thread edits in the GUI role.
class PlayerInstrumentPhraseTest : public PlayerSongListTest {
 protected:
  void SetUp() override {
    PlayerSongListTest::SetUp();
    mpInstrument = InsertModelInstrument();
    // Phrases get the indexes 0 to 3, so the tests can use 4 or 9 as an index past the end.
    for (int i = 0; i < 4; ++i) {
      Generator().InsertPhrase(i);
    }
    DrainAudioRole();
  }
  TInstrumentPhraseGenerator& Generator() { return mpInstrument->PhraseGenerator(); }
  TPlayerInstrumentPhraseGenerator& Mirror() { return PlayerInstrument(0).PhraseGenerator(); }
  // The phrase index the instrument plays for the note, -1 for none.
  int32_t PhraseOf(int32_t note) {
    // Each lookup also checks that the return value, the phrase pointer and HasPhraseForNote
    // agree, so every use of this helper tests all three.
    TPlayerPhraseChoice choice;
    const bool found = PlayerInstrument(0).PhraseFor(note, choice);
    EXPECT_EQ(found, choice.mpPhrase != nullptr);
    EXPECT_EQ(found, PlayerInstrument(0).HasPhraseForNote(note));
    return found ? choice.mIndex : -1;
  }
  void AddMapping(int phrase, int start, int end) {
    TInstrumentPhraseMap& map = Generator().PhraseMap();
    TPtr<TInstrumentPhraseMapping> mapping(new TInstrumentPhraseMapping());
    // The mapping joins the list before its fields are set, so the phrase and the range follow as
    // changes to a mapping already in the document. The bounds are passed on unsorted.
    map.Mappings().Append(mapping.Get());
    mapping->PhraseIndex() = phrase;
    mapping->NoteRangeStart() = start;
    mapping->NoteRangeEnd() = end;
  }
  TPlayerTrackNoteColumnPlayer& ColumnPlayer(int32_t track, int32_t column) {
    return *dynamic_cast<TPlayerTrackNoteColumnPlayer*>(
        Song().Track(track)->NoteColumnPlayer(column));
  }

  TPtr<TVelmoraInstrument> mpInstrument;
};

// Goes through the playback modes in turn. Selective takes the selected phrase whatever the note,
// keymap searches the mappings, and off gives no phrase.
TEST_F(PlayerInstrumentPhraseTest, MirrorsThePhrasesAndChoosesOneForEachNote) {
  ASSERT_EQ(4, Mirror().PhraseCount());
  EXPECT_TRUE(PlayerInstrument(0).HasPhrases());
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Generator().PhraseAt(i), Mirror().Phrase(i)->Document());
    EXPECT_EQ(i, Mirror().Phrase(i)->Index());
  }

  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  Generator().SetSelectedPhraseIndex(-1);
  DrainAudioRole();
  EXPECT_EQ(-1, PhraseOf(60));
  Generator().SetSelectedPhraseIndex(2);
  DrainAudioRole();
  EXPECT_EQ(2, PhraseOf(60));
  // A selection past the list plays nothing.
  Mirror().mSelectedPhrase.mValue = 4;
  // The index was written straight into the mirror, past the document, so no drain is needed
  // before this lookup.
  EXPECT_EQ(-1, PhraseOf(60));

  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  AddMapping(0, 36, 47);
  // Overlaps the mapping before it on notes 40 to 47. The earlier mapping wins there: note 42
  // gives phrase 0, while 48 gives phrase 1.
  AddMapping(1, 40, 59);
  // A range given backwards covers the same notes as 60 to 72, and the choice reports its bounds
  // in rising order.
  AddMapping(2, 72, 60);
  // There is no phrase 9. The mapping is still mirrored and counted, but note 105 inside its range
  // gets no phrase.
  AddMapping(9, 100, 110);
  DrainAudioRole();
  ASSERT_EQ(4, Mirror().MappingCount());
  const struct {
    int32_t mNote;
    int32_t mPhrase;
  } notes[] = {{42, 0}, {36, 0}, {48, 1},  {59, 1},   {60, 2},
               {66, 2}, {72, 2}, {73, -1}, {105, -1}, {20, -1}};
  for (const auto& row : notes) {
    EXPECT_EQ(row.mPhrase, PhraseOf(row.mNote)) << "note " << row.mNote;
  }
  TPlayerPhraseChoice choice;
  ASSERT_TRUE(PlayerInstrument(0).PhraseFor(66, choice));
  EXPECT_TRUE(choice.mFromMapping);
  EXPECT_EQ(60, choice.mNoteRangeStart);
  EXPECT_EQ(72, choice.mNoteRangeEnd);

  // The mappings stay in place, so note 42 would still find phrase 0 if the mode were ignored.
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kOff);
  DrainAudioRole();
  EXPECT_EQ(-1, PhraseOf(42));
}

// The host's programs: 0 no phrase, 127 the keymap, n the phrase n - 1.
TEST_F(PlayerInstrumentPhraseTest, ProgramsChooseTheModeAndThePhrase) {
  // Phrase 3 covers note 60, so program 127 finds it through the keymap, while program 4 reaches
  // the same phrase by its number. Programs 5 and 50 mean the indexes 4 and 49, past the list.
  AddMapping(3, 0, 119);
  const struct {
    int mProgram;
    int32_t mPhrase;
  } programs[] = {{5, -1}, {2, 1}, {0, -1}, {127, 3}, {4, 3}, {50, -1}};
  for (const auto& row : programs) {
    Generator().SetActivePhraseProgram(row.mProgram);
    // Pending commands run before the drain, so that what they change in the document reaches the
    // player too.
    VelmoraTest::ProcessCommands();
    DrainAudioRole();
    EXPECT_EQ(row.mPhrase, PhraseOf(60)) << "program " << row.mProgram;
  }
}

TEST_F(PlayerInstrumentPhraseTest, EditedLinesReachThePhraseLineByLine) {
  // The fixed seed repeats the same edits on each run.
  std::mt19937 random(8111);
  TInstrumentPhrase& document = *Generator().PhraseAt(1);
  for (int step = 0; step < 200; ++step) {
    TPatternLine line;
    // About one line in four stays empty, so edits also clear lines written earlier; 200 edits on
    // 64 lines must hit some lines again.
    if (random() % 4 != 0) {
      TPatternLineNoteColumn column;
      column.mNote = TPatternLineNote(uint8_t(random() % 122));
      column.mVolume = TPatternLineVolPan(SetHexPair(int(random() % 256)));
      line.PutNoteColumn(int(random() % 12), column, false);
    }
    document.SetLine(int(random() % 64), line, true);
  }
  DrainAudioRole();
  const TPlayerInstrumentPhrase& mirror = *Mirror().Phrase(1);
  // Compares the whole phrase, including lines never edited, so a change that landed on the wrong
  // line shows up.
  for (int l = 0; l < TPatternLineContainer::kNumberOfLines; ++l) {
    ASSERT_TRUE(TPlayerPatternLine(document.Line(l)).Equals(mirror.LineAtDirect(l))) << l;
  }
}

// A running phrase keeps playing when a phrase is inserted before it,
// follows a muted column and stops when it is removed. Its lines play on
// twelve sub-columns without allocating, locking or calling the system.
TEST_F(PlayerInstrumentPhraseTest, RunningPhrasesFollowTheList) {
  // A new song draws its tempo at random: fix it so the lines come on
  // known frames.
  mpDocument->GlobalSongData()->BeatsPerMin() = 120.0f;
  DrainAudioRole();
  // At 120 beats a minute and 4 lines a beat, a line lasts 44100 * 60 / 480 = 5512.5 frames.
  mpEngine->ApplySampleRate(44100);
  TInstrumentPhrase& phrase = *Generator().PhraseAt(1);
  phrase.SetNumberOfVisibleNoteColumns(12);
  for (int l = 0; l < 16; ++l) {
    TPatternLine line;
    for (int c = 0; c < 12; ++c) {
      TPatternLineNoteColumn column;
      // Even lines start a note on each of the twelve columns and odd lines end them, so the
      // counted blocks meet both kinds.
      column.mNote = TPatternLineNote(uint8_t(l % 2 ? kPatternLineNoteOff : 36 + c));
      column.mVolume = TPatternLineVolPan(MakeCharPair('R', '2'));
      line.PutNoteColumn(c, column, false);
    }
    phrase.SetLine(l, line, true);
  }
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  Generator().SetSelectedPhraseIndex(1);
  DrainAudioRole();
  {
    TScopedThreadRole role(kThreadRoleAudio);
    Song().TriggerNote(0, 0, 48, 0, -1, 1.0f, false, false);
  }
  TPlayerTrackNoteColumnPlayer& player = ColumnPlayer(0, 0);
  ASSERT_TRUE(player.IsPhraseActive());
  EXPECT_EQ(1, player.PhraseIndex());
  EXPECT_DOUBLE_EQ(44100.0 * 60.0 / (120.0 * 4.0), player.PhraseFramesPerLine());
  constexpr int kBlocks = 40;
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    for (int block = 0; block < kBlocks; ++block) {
      // The first blocks warm up what runs once per thread.
      if (block == 4) {
        probe.Begin();
      }
      player.AdvancePhrase(512);
    }
    probe.End();
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
  // 20480 frames of 5512.5 a line: lines 0 to 3 have started.
  EXPECT_EQ(3, player.PhraseLine());
  EXPECT_TRUE(player.IsPhraseActive());

  phrase.NoteColumnState(3).SetEnumValue(TSequencerTrackTypes::kMute);
  DrainAudioRole();
  EXPECT_TRUE(player.IsNoteColumnMuted(3));
  EXPECT_FALSE(player.IsNoteColumnMuted(2));
  // Twice the lines per beat, half the line.
  const double framesPerLine = player.PhraseFramesPerLine();
  phrase.LinesPerBeat() = 2 * phrase.LinesPerBeat().Value();
  DrainAudioRole();
  // From 5512.5 to 2756.25 frames, changed while the phrase runs and without a new trigger.
  EXPECT_NEAR(framesPerLine / 2.0, player.PhraseFramesPerLine(), 1e-6);
  Generator().InsertPhrase(0);
  DrainAudioRole();
  // The inserted phrase pushes the running one from index 1 to 2, so the deletion that follows
  // must name 2 to remove it.
  EXPECT_EQ(2, player.PhraseIndex());
  EXPECT_TRUE(player.IsPhraseActive());
  Generator().DeletePhrase(2);
  DrainAudioRole();
  EXPECT_FALSE(player.IsPhraseActive());
}

}  // namespace

}  // namespace velmora
