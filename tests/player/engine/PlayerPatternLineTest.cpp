/*
 * Exercises pattern lines on the player's side at three levels: the line as a value, the container
 * that stores lines sparsely, and the pool whose patterns and tracks mirror the document's. Empty
 * lines are read as one shared object, which is why several checks compare addresses instead of
 * contents. The pool tests edit the document, drain the Audio role so that the queued commands
 * run, and then compare both sides line by line. Without that drain the player would still hold
 * the older state.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/song/PatternPool.h"
#include "model/song/SongTestSupport.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/engine/LineTestSupport.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineSong.h"
#include "player/engine/PlayerPatternPool.h"
#include "player/engine/PlayerSong.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

// Fills just the note, instrument, volume and panning; delay and effect keep their defaults.
// Volume and panning are read as two characters each, so the strings must hold at least two. Note
// and instrument are narrowed to uint8_t and have to fit in 0 to 255.
TPatternLineNoteColumn NoteColumn(int note, int instrument, const char* volume = "FF",
                                  const char* panning = "FF") {
  TPatternLineNoteColumn column;
  column.mNote = TPatternLineNote(uint8_t(note));
  column.mInstrument = TPatternLineInstr(uint8_t(instrument));
  column.mVolume = TPatternLineVolPan(MakeCharPair(volume[0], volume[1]));
  column.mPanning = TPatternLineVolPan(MakeCharPair(panning[0], panning[1]));
  return column;
}

TPlayerPatternLine NoteLine(int note, int column = 0) {
  TPlayerPatternLine line;
  line.SetNoteColumn(column, NoteColumn(note, 0));
  return line;
}

using LineTest::TTestContainer;

TEST(PlayerPatternLineTest, CopiesTheDocumentsColumnRecordsByteForByte) {
  TPatternLine document;
  TPatternLineNoteColumn column = NoteColumn(60, 3, "40", "J2");
  column.mDelay = TPatternLineDelay(0x80);
  column.mEffectNumber = TPatternLineEffectNumber(MakeCharPair('0', 'S'));
  column.mEffectValue = TPatternLineEffectValue(0x40);
  document.PutNoteColumn(2, column, false);
  TPatternLineEffectColumn effect;
  effect.mNumber = TPatternLineEffectNumber(MakeCharPair('0', 'R'));
  effect.mValue = TPatternLineEffectValue(0x93);
  document.PutEffectColumn(7, effect, false);

  const TPlayerPatternLine line(document);
  EXPECT_EQ(document.NoteColumn(2), line.NoteColumn(2));
  EXPECT_EQ(document.EffectColumn(7), line.EffectColumn(7));
  for (int c : {0, 1, 3, 11}) {
    EXPECT_TRUE(line.NoteColumn(c).IsEmpty()) << c;
  }
  EXPECT_FALSE(line.IsEmpty());
  EXPECT_TRUE(TPlayerPatternLine().IsEmpty());
  EXPECT_TRUE(TPlayerPatternLine::SharedEmpty().IsEmpty());

  // Equality and assignment cover the twelve note and eight effect
  // columns; a column of each side alone tells them apart.
  TPlayerPatternLine copy;
  copy.Assign(line);
  EXPECT_TRUE(copy.Equals(line));
  copy.Assign(copy);
  EXPECT_TRUE(copy.Equals(line));
  copy.SetEffectColumn(7, TPatternLineEffectColumn());
  EXPECT_TRUE(copy.Differs(line));
  copy.Assign(line);
  copy.SetNoteColumnDelay(11, 1);
  EXPECT_TRUE(copy.Differs(line));
}

TEST(PlayerPatternLineTest, LiveLinesAreCountedAndTheSharedEmptyLineStays) {
  // The shared line is fetched before the count is read, so that if this first use creates it, it
  // is already part of the baseline.
  const TPlayerPatternLine* shared = &TPlayerPatternLine::SharedEmpty();
  const int32_t before = TPlayerPatternLine::LiveCount();
  {
    TPtr<TTestContainer> container(new TTestContainer());
    container->SetLineDirect(3, NoteLine(48), false);
    const TPlayerPatternLine local(NoteLine(50));
    EXPECT_EQ(before + 2, TPlayerPatternLine::LiveCount());
  }
  EXPECT_EQ(before, TPlayerPatternLine::LiveCount());
  EXPECT_EQ(shared, &TPlayerPatternLine::SharedEmpty());
  EXPECT_EQ(shared, &TPtr<TTestContainer>(new TTestContainer())->LineAtDirect(0));
}

TEST(PlayerPatternLineTest, TransposeMovesNotesButNotOffsOrEmptyColumns) {
  TPlayerPatternLine line = NoteLine(60);
  line.SetNoteColumn(1, NoteColumn(kPatternLineNoteOff, 0));
  line.SetNoteColumn(2, NoteColumn(118, 0));
  // Column 0 goes from 60 to 63. Column 2 would go from 118 to 121 but is held at 119. The
  // note-off and the empty column keep their values, because those are markers and not pitches.
  line.TransposeNotes(3, 0, 0);
  EXPECT_EQ(63, line.NoteColumn(0).mNote.mValue);
  EXPECT_EQ(kPatternLineNoteOff, line.NoteColumn(1).mNote.mValue);
  EXPECT_EQ(119, line.NoteColumn(2).mNote.mValue);
  EXPECT_EQ(kPatternLineNoteEmpty, line.NoteColumn(3).mNote.mValue);
}

// Each row writes into a container that holds line 5 (note 60), and tells
// what the storage and the notifications look like after.
TEST(PlayerPatternLineTest, SetLineDirectStoresSparselyAndNotifiesRealChanges) {
  struct TCase {
    const char* mName;
    int32_t mIndex;
    int mNote;  // -1 writes the empty line
    bool mNotify;
    int32_t mCount;
    std::vector<std::string> mChanges;
  };
  const TCase cases[] = {
      {"empty into nothing", 9, -1, true, 6, {}},
      {"empty past the end", 40, -1, true, 6, {}},
      {"equal line", 5, 60, true, 6, {}},
      {"clearing", 5, -1, true, 6, {"5 60>shared"}},
      {"changed line", 5, 62, true, 6, {"5 60>62"}},
      {"changed without notify", 5, 62, false, 6, {}},
      {"new line", 2, 64, true, 6, {"2 shared>64"}},
      {"line 700", 700, 64, true, 701, {"700 shared>64"}},
  };
  for (const TCase& row : cases) {
    TPtr<TTestContainer> container(new TTestContainer());
    container->SetLineDirect(5, NoteLine(60), false);
    EXPECT_EQ(512, container->StoredEntryRoom()) << row.mName;
    const TPlayerPatternLine* stored = &container->LineAtDirect(5);
    container->SetLineDirect(row.mIndex, row.mNote < 0 ? TPlayerPatternLine() : NoteLine(row.mNote),
                             row.mNotify);
    EXPECT_EQ(row.mChanges, container->mChanges) << row.mName;
    EXPECT_EQ(row.mCount, container->StoredEntryCount()) << row.mName;
    if (row.mIndex == 5 && row.mNote >= 0) {
      // A changed line keeps its object.
      EXPECT_EQ(stored, &container->LineAtDirect(5)) << row.mName;
    }
    // The invariant of the storage: an entry reads as the shared empty line exactly when it is
    // empty. A cleared line that kept an object of its own would break a test for emptiness by
    // address.
    for (int32_t i = 0; i < container->StoredEntryCount(); ++i) {
      const TPlayerPatternLine& line = container->LineAtDirect(i);
      EXPECT_EQ(&line == &TPlayerPatternLine::SharedEmpty(), line.IsEmpty())
          << row.mName << " line " << i;
    }
  }
}

TEST(PlayerPatternLineTest, TrimmingDropsOnlyTrailingNullEntries) {
  TPtr<TTestContainer> container(new TTestContainer());
  container->SetLineDirect(3, NoteLine(48), false);
  container->SetLineDirect(10, NoteLine(50), false);
  container->SetLineDirect(20, NoteLine(52), false);
  container->SetLineDirect(20, TPlayerPatternLine(), false);
  container->TrimTrailingEmpty();
  EXPECT_EQ(11, container->StoredEntryCount());
  EXPECT_EQ(50, container->LineAtDirect(10).NoteColumn(0).mNote.mValue);
  EXPECT_EQ(48, container->LineAtDirect(3).NoteColumn(0).mNote.mValue);
}

TEST(PlayerPatternLineTest, MidiInTheLastShownPanningNeedsItsInstrumentAndAShownColumn) {
  struct TCase {
    const char* mPanning;
    int mInstrument;
    int32_t mColumn;  // of the MIDI command; 3 is the last shown one
    bool mPanningVisible;
    int32_t mEffectColumn;
    bool mMidi;
  };
  // The first row meets every condition, and each later row changes one field of it: hidden
  // panning, the second effect column, instrument 255, a column before the last shown one, or
  // another command. M0 and M2 count as MIDI here, M4 does not.
  const TCase cases[] = {
      {"M2", 1, 3, true, 0, true},    {"M2", 1, 3, false, 0, false}, {"M2", 1, 3, true, 1, false},
      {"M2", 255, 3, true, 0, false}, {"M2", 1, 2, true, 0, false},  {"M4", 1, 3, true, 0, false},
      {"M0", 1, 3, true, 0, true},
  };
  for (const TCase& row : cases) {
    TPtr<TTestContainer> container(new TTestContainer());
    container->mPanningVisible = row.mPanningVisible;
    TPlayerPatternLine line;
    line.SetNoteColumn(row.mColumn,
                       NoteColumn(kPatternLineNoteEmpty, row.mInstrument, "FF", row.mPanning));
    EXPECT_EQ(row.mMidi, container->EffectColumnUsedByMidi(line, row.mEffectColumn))
        << row.mPanning << " column " << row.mColumn;
  }
}

// The engine's player song following the document's patterns, two of
// them, with a note on line 4 of the first track.
class PlayerPatternPoolTest : public TDocumentEngineFixture {
 protected:
  void PrepareDocument() override {
    mpDocument->PatternPool()->SetNumberOfPatterns(2);
    WriteLine(0, 0, 4, NoteLine(48));
  }
  TPatternPool& Document() { return *mpDocument->PatternPool(); }
  TPlayerPatternPool& Pool() { return *mpEngine->PlayerSong().PatternPool(); }
  // Takes a line in the player's type but puts it into the document, column by column. The
  // player's copy is not written here, so a caller has to drain the Audio role before it reads the
  // pool.
  void WriteLine(int pattern, int track, int index, const TPlayerPatternLine& line) {
    TPatternLine document;
    for (int c = 0; c < TPlayerPatternLine::kNoteColumns; ++c) {
      document.PutNoteColumn(c, line.NoteColumn(c), false);
    }
    for (int c = 0; c < TPlayerPatternLine::kEffectColumns; ++c) {
      document.PutEffectColumn(c, line.EffectColumn(c), false);
    }
    Document().PatternTrack(pattern, track)->SetLine(index, document, true);
  }
  // Every player track mirrors its document track line by line.
  void ExpectPoolFollowsTheDocument() {
    ASSERT_EQ(Document().PatternCount(), Pool().PatternCount());
    for (int p = 0; p < Document().PatternCount(); ++p) {
      TPattern* pattern = Document().Pattern(p);
      const TPlayerPattern& mirror = *Pool().Pattern(p);
      EXPECT_EQ(pattern, mirror.Document());
      EXPECT_EQ(p, mirror.Index());
      EXPECT_EQ(pattern->NumberOfLines(), mirror.NumberOfLines());
      ASSERT_EQ(pattern->TrackCount(), mirror.TrackCount());
      for (int t = 0; t < pattern->TrackCount(); ++t) {
        const TPlayerPatternTrack& track = *mirror.Track(t);
        EXPECT_EQ(pattern->Track(t), track.Document());
        EXPECT_EQ(t, track.TrackIndex());
        EXPECT_EQ(p, track.PatternIndex());
        // Goes through the full storage range and not just the pattern's own number of lines, so
        // lines beyond a shortened pattern are compared too.
        for (int l = 0; l < TPatternLineContainer::kNumberOfLines; ++l) {
          const TPlayerPatternLine expected(pattern->Track(t)->Line(l));
          ASSERT_TRUE(expected.Equals(track.LineAtDirect(l)))
              << "pattern " << p << " track " << t << " line " << l;
        }
      }
    }
  }
};

TEST_F(PlayerPatternPoolTest, BuildsFromTheDocumentAndAnswers64PastTheLastPattern) {
  ExpectPoolFollowsTheDocument();
  EXPECT_EQ(48, Pool().Pattern(0)->Track(0)->LineAt(4).NoteColumn(0).mNote.mValue);
  EXPECT_EQ(Document().NumberOfLines(1), Pool().NumberOfLines(1));
  EXPECT_EQ(64, Pool().NumberOfLines(2));
  EXPECT_EQ(64, Pool().NumberOfLines(-1));
  EXPECT_EQ(nullptr, Pool().Pattern(2));
}

TEST_F(PlayerPatternPoolTest, RandomEditsReachEveryPlayerLine) {
  std::mt19937 random(72);
  for (int step = 0; step < 400; ++step) {
    const int pattern = int(random() % 2);
    const int track = int(random() % 4);
    const int index = int(random() % 80);
    TPlayerPatternLine line;
    if (random() % 4 != 0) {
      const int column = int(random() % 12);
      line.SetNoteColumn(column, NoteColumn(int(random() % 122), int(random() % 4)));
      TPatternLineEffectColumn effect;
      effect.mNumber = TPatternLineEffectNumber(MakeCharPair('0', char('A' + random() % 26)));
      effect.mValue = TPatternLineEffectValue(uint8_t(random()));
      line.SetEffectColumn(int(random() % 8), effect);
    }
    WriteLine(pattern, track, index, line);
    // Drains at steps 0, 37, 74 and so on up to 370, so up to 37 edits are applied in one go. The
    // 29 edits after step 370 are left to the drain behind the loop.
    if (step % 37 == 0) {
      DrainAudioRole();
    }
  }
  DrainAudioRole();
  ExpectPoolFollowsTheDocument();
}

TEST_F(PlayerPatternPoolTest, PatternAndTrackChangesAreMirroredWithTheirLines) {
  Document().SetNumberOfPatterns(4);
  // Written before the new patterns have reached the player: one drain gets both the added
  // patterns and this line, and has to apply them in that order.
  WriteLine(3, 1, 7, NoteLine(70));
  DrainAudioRole();
  ExpectPoolFollowsTheDocument();
  Document().Patterns().Swap(0, 3);
  DrainAudioRole();
  ExpectPoolFollowsTheDocument();
  EXPECT_EQ(70, Pool().Pattern(0)->Track(1)->LineAt(7).NoteColumn(0).mNote.mValue);
  mpDocument->SetNumberOfTracks(3, 2);
  WriteLine(1, 2, 3, NoteLine(30));
  DrainAudioRole();
  ExpectPoolFollowsTheDocument();
  Document().SetNumberOfLines(0, 16);
  Document().SetNumberOfPatterns(1);
  DrainAudioRole();
  ExpectPoolFollowsTheDocument();
  // Lines beyond a shortened pattern stay stored.
  EXPECT_EQ(70, Pool().Pattern(0)->Track(1)->LineAtDirect(7).NoteColumn(0).mNote.mValue);
  EXPECT_EQ(16, Pool().Pattern(0)->Track(1)->NumberOfLines());
}

TEST_F(PlayerPatternPoolTest, AnAliasPlaysItsTargetAndABrokenOneReadsEmpty) {
  Document().SetNumberOfPatterns(3);
  WriteLine(1, 0, 2, NoteLine(55));
  // An alias names a pattern and the track stays the same, so track 0 of pattern 0 now reads track
  // 0 of pattern 1.
  Document().PatternTrack(0, 0)->SetAlias(1);
  DrainAudioRole();
  TPlayerPatternTrack& alias = *Pool().Pattern(0)->Track(0);
  EXPECT_EQ(Pool().Pattern(1)->Track(0), alias.AliasTarget());
  EXPECT_EQ(55, alias.LineAt(2).NoteColumn(0).mNote.mValue);
  EXPECT_TRUE(alias.HasLines());
  EXPECT_TRUE(alias.SameContent(*Pool().Pattern(1)->Track(0)));
  EXPECT_FALSE(alias.SameContent(*Pool().Pattern(2)->Track(0)));
  alias.SetLine(9, NoteLine(57), false);
  EXPECT_EQ(57, Pool().Pattern(1)->Track(0)->LineAtDirect(9).NoteColumn(0).mNote.mValue);

  // The document never makes an alias of an alias: forced here, it reads
  // the empty line and stores nothing, as does an alias of nothing.
  {
    TScopedThreadRole role(kThreadRoleAudio);
    // Pattern 1 becomes an alias itself, so target 1 forms the chain 0 to 1 to 2, while target 7
    // names a pattern that does not exist among the three.
    Pool().Pattern(1)->Track(0)->SetAlias(2);
    for (int target : {1, 7}) {
      alias.SetAlias(target);
      EXPECT_EQ(nullptr, alias.AliasTarget());
      EXPECT_EQ(&TPlayerPatternLine::SharedEmpty(), &alias.LineAt(2));
      alias.SetLine(11, NoteLine(59), true);
      EXPECT_FALSE(alias.HasLines());
    }
  }
  EXPECT_EQ(&TPlayerPatternLine::SharedEmpty(), &Pool().Pattern(1)->Track(0)->LineAtDirect(11));
}

// Lines written in the GUI role are stored by the Audio role without
// allocating or calling the system, also when a track's storage is first
// made; what they replace is freed after the command returned. The one
// lock per drain is the receiver's own.
TEST_F(PlayerPatternPoolTest, NewLineCommandsStayRealtime) {
  const int32_t instance = CurrentInstanceIndex();
  // Rounds 1 to 4 give the tracks of pattern 1 their first lines, round 5
  // clears most of them again.
  constexpr int kRounds = 5;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TThreadManager& threads = *TThreadManager::Instance();
    for (int round = 0; round <= kRounds; ++round) {
      // One thread plays both roles in turn: the GUI role writes the document, then the Audio role
      // drains. Counting covers the drain alone, so what the document writes allocate does not
      // show up in it.
      threads.SetCurrentThreadInfo({kThreadRoleGui, -1});
      for (int i = 0; i < 64; ++i) {
        const int pattern = round == 0 ? 0 : 1;
        const int track = round == 0 ? 1 : round < kRounds ? round - 1 : i % 4;
        const bool clear = round == kRounds && i % 3 != 0;
        WriteLine(pattern, track, i, clear ? TPlayerPatternLine() : NoteLine(20 + i));
      }
      threads.SetCurrentThreadInfo({kThreadRoleAudio, -1});
      // The first round warms up what runs once per thread.
      if (round > 0) probe.Begin();
      TThreadCommunicator::Instance()->ProcessCommands();
      if (round > 0) probe.End();
    }
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(uint64_t(kRounds), counts.mLocks);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
  VelmoraTest::ProcessCommands();
  // Zero allocations would also be seen if the commands had stored nothing, so the contents are
  // compared as well.
  ExpectPoolFollowsTheDocument();
}

}  // namespace

}  // namespace velmora
