/*
 * Edits the mappings that assign ranges of keys to an instrument's phrases and compares what is
 * left. A typical test fills the map with SetRanges, runs one edit, and reads the result with
 * Ranges, whose list order makes one comparison cover both the bounds and the sorting. Edits whose
 * undo step is checked by name run inside Gesture. Mappings refer to phrases by index, so the
 * tests also look at the phrase list of the generator that owns the map.
 */
#include <string>
#include <utility>
#include <vector>

#include "model/instrument/InstrumentTestSupport.h"
#include "support/TestText.h"

namespace velmora {

// The phrase map: trigger options against the phrase's length, free key
// ranges, new phrases with their mappings, and moving blocks of mappings.
class PhraseMapTest : public InstrumentModelTest {
 protected:
  using TRanges = std::vector<std::pair<int, int>>;

  TInstrumentPhraseGenerator& Phrases() { return mInstrument.PhraseGenerator(); }
  TInstrumentPhraseMap& Map() { return Phrases().PhraseMap(); }
  // Mappings with these ranges (phrase 0 each), replacing any before.
  void SetRanges(const TRanges& ranges) {
    while (Map().MappingCount() > 0) Map().Mappings().Erase(0);
    for (const auto& range : ranges) {
      // Ranges are appended as given, with no sorting or overlap check, so the cases list them
      // from low keys to high ones.
      auto* pMapping = new TInstrumentPhraseMapping();
      pMapping->SetNoteRange({range.first, range.second});
      Map().Mappings().Append(pMapping);
    }
  }
  TRanges Ranges() {
    // Reads the raw bounds instead of NoteRange(), which would put a reversed pair in order and
    // hide it.
    TRanges ranges;
    for (int i = 0; i < Map().MappingCount(); ++i) {
      ranges.emplace_back(Map().MappingAt(i)->NoteRangeStart().Value(),
                          Map().MappingAt(i)->NoteRangeEnd().Value());
    }
    return ranges;
  }
};

TEST_F(PhraseMapTest, TriggerOptionsFollowThePhrasesLength) {
  TInstrumentPhraseTriggerOptions fresh;
  EXPECT_EQ(fresh.BaseNoteValue(), 48);
  EXPECT_EQ(fresh.KeyTrackingValue(), TInstrumentTypes::TPhraseKeyTrackingMode::kTranspose);
  EXPECT_TRUE(fresh.Loop().Value());
  EXPECT_EQ(fresh.LoopStartValue(), 0);
  EXPECT_EQ(fresh.LoopEndValue(), 32);

  // All cases shorten 64 lines to 16. An end beyond the new length becomes 16, even if the loop
  // did not run to the old end (12 .. 20). A start beyond it becomes 15, which leaves a loop of
  // one line (40 .. 64). A loop that fits, 2 .. 10, stays.
  const struct {
    int mStart, mEnd, mNewStart, mNewEnd;
  } kCases[] = {{8, 64, 8, 16}, {40, 64, 15, 16}, {2, 10, 2, 10}, {12, 20, 12, 16}};
  for (const auto& c : kCases) {
    TPtr<TInstrumentPhrase> pPhrase(new TInstrumentPhrase());
    // Lengthened first, so that a loop end of 64 lies within the phrase when it is set.
    pPhrase->SetNumberOfLines(64);
    TInstrumentPhraseTriggerOptions& options = pPhrase->TriggerOptions();
    options.LoopStart() = c.mStart;
    options.LoopEnd() = c.mEnd;
    pPhrase->SetNumberOfLines(16);
    EXPECT_EQ(options.LoopStartValue(), c.mNewStart) << c.mStart << " .. " << c.mEnd;
    EXPECT_EQ(options.LoopEndValue(), c.mNewEnd) << c.mStart << " .. " << c.mEnd;
  }
}

TEST_F(PhraseMapTest, FreeKeysBetweenNeighbours) {
  // One free key is enough for a new mapping: key 0 before 1 .. 119, or key 11 between 10 and 12.
  // With 0 .. 10 next to 11 .. 20 there is none between them.
  const struct {
    TRanges mRanges;
    int mIndex;
    bool mFree;
  } kCases[] = {
      {{}, 0, true},
      {{{1, 119}}, 0, true},
      {{{0, 119}}, 0, false},
      {{{0, 10}}, 1, true},
      {{{0, 119}}, 1, false},
      {{{0, 10}, {11, 20}}, 1, false},
      {{{0, 10}, {12, 20}}, 1, true},
  };
  for (const auto& c : kCases) {
    SetRanges(c.mRanges);
    EXPECT_EQ(Map().CanInsertMappingAt(c.mIndex), c.mFree)
        << c.mRanges.size() << " at " << c.mIndex;
  }
  SetRanges({{0, 10}, {20, 30}});
  EXPECT_EQ(Map().MappingIndexAtNote(25), 1);
  EXPECT_EQ(Map().MappingIndexAtNote(15), -1);
  EXPECT_EQ(Map().MappingIndexAtNote(120), -1);
  // Unlike MappingIndexAtNote, this answers for uncovered notes too, with the place a mapping for
  // the note would take: 1 between the two ranges, 2 past the last one.
  EXPECT_EQ(Map().MappingIndexForNote(15), 1);
  EXPECT_EQ(Map().MappingIndexForNote(31), 2);
  // A reversed range reads ordered.
  Map().MappingAt(0)->NoteRangeStart() = 10;
  Map().MappingAt(0)->NoteRangeEnd() = 0;
  EXPECT_EQ(Map().MappingAt(0)->NoteRange(), (TRange<int>{0, 10}));
  EXPECT_EQ(Map().MappingIndexAtNote(5), 0);
}

TEST_F(PhraseMapTest, NewPhrasesFillTheFreeKeys) {
  SetRanges({{0, 35}, {48, 119}});
  TInstrumentPhraseMapping* pMapping = nullptr;
  Gesture([&] { pMapping = Map().InsertNewPhrase(1, nullptr); });
  EXPECT_EQ(NameOfLastStep(), "Insert New Phrase");
  EXPECT_EQ(Ranges(), (TRanges{{0, 35}, {36, 47}, {48, 119}}));
  ASSERT_EQ(Phrases().PhraseCount(), 1);
  EXPECT_EQ(pMapping->PhraseIndexValue(), 0);
  EXPECT_EQ(pMapping->Phrase(), Phrases().PhraseAt(0));

  // Replaces the three mappings by a single one over all keys but keeps the phrase inserted
  // before, so the new phrase is the second, with index 1.
  Gesture([&] { Map().CreateInitialPhrase(); });
  EXPECT_EQ(NameOfLastStep(), "Create Initial Phrase");
  EXPECT_EQ(Ranges(), (TRanges{{0, 119}}));
  EXPECT_EQ(Map().SelectedMappingIndex(), 0);
  EXPECT_EQ(Phrases().PhraseCount(), 2);
  EXPECT_EQ(Map().MappingAt(0)->PhraseIndexValue(), 1);
  EXPECT_EQ(Phrases().SelectedPhraseIndex(), 1);

  // Removing the only (selected) mapping leaves no selection.
  Gesture([&] { Map().RemovePhrase(0); });
  EXPECT_EQ(NameOfLastStep(), "Remove Phrase");
  EXPECT_EQ(Map().SelectedMappingIndex(), -1);
  // RemovePhrase took only the mapping away; both phrases stay in the generator's list.
  EXPECT_EQ(Phrases().PhraseCount(), 2);

  // A mapping outside a generator plays nothing.
  TPtr<TInstrumentPhraseMapping> pLoose(new TInstrumentPhraseMapping());
  EXPECT_EQ(pLoose->Phrase(), nullptr);
}

TEST_F(PhraseMapTest, RemovingTheSelectedLastMappingSelectsTheOneBefore) {
  SetRanges({{0, 10}, {11, 20}, {21, 30}});
  Map().SetSelectedMappingIndex(2);
  Map().RemovePhrase(2);
  EXPECT_EQ(Map().SelectedMappingIndex(), 1);
  EXPECT_EQ(Map().SelectedMapping(), Map().MappingAt(1));
  // Indices outside the list change nothing.
  Map().RemovePhrase(5);
  Map().SetSelectedMappingIndex(7);
  EXPECT_EQ(Map().MappingCount(), 2);
  EXPECT_EQ(Map().SelectedMappingIndex(), 1);
}

TEST_F(PhraseMapTest, MovingBlocksKeepsOrderAndMakesRoom) {
  // mResult is how many places the block moves in the list: 1 when it passes one neighbour
  // upwards, -3 when the last of four becomes the first. Each mapping keeps its number of keys. In
  // the case with delta 15, 0 .. 10 would become 15 .. 25 but must end below 18, so it lands on 7
  // .. 17, and the three keys 12 .. 14 move down to 4 .. 6.
  const struct {
    TRanges mBefore;
    int mFirst, mLast, mDelta;
    TRanges mAfter;
    int mResult;
  } kCases[] = {
      // The whole list moves in place.
      {{{0, 10}, {11, 20}}, 0, 1, 5, {{5, 15}, {16, 25}}, 0},
      // Pulled back to end right below the next mapping.
      {{{0, 10}, {20, 30}}, 0, 0, 20, {{9, 19}, {20, 30}}, 0},
      {{{0, 10}, {12, 14}, {40, 50}}, 0, 0, 20, {{12, 14}, {20, 30}, {40, 50}}, 1},
      // Down onto the following mappings: each is pushed up in a chain.
      {{{0, 10}, {11, 20}, {21, 30}, {40, 50}},
       3,
       3,
       -35,
       {{5, 15}, {16, 26}, {27, 36}, {37, 46}},
       -3},
      // Up over a neighbour that then moves down out of the way.
      {{{0, 10}, {12, 14}, {18, 40}}, 0, 0, 15, {{4, 6}, {7, 17}, {18, 40}}, 1},
      {{{0, 10}, {20, 30}}, 0, 0, 0, {{0, 10}, {20, 30}}, 0},
  };
  for (const auto& c : kCases) {
    SetRanges(c.mBefore);
    int result = 99;
    Gesture([&] { result = Map().MoveMappings({c.mFirst, c.mLast}, c.mDelta); });
    EXPECT_EQ(Ranges(), c.mAfter) << c.mFirst << " by " << c.mDelta;
    EXPECT_EQ(result, c.mResult) << c.mFirst << " by " << c.mDelta;
  }
  EXPECT_EQ(NameOfLastStep(), "Move Phrase Mappings");

  // Base notes inside their range move along; others stay.
  SetRanges({{0, 10}, {11, 20}});
  // 7 lies inside 0 .. 10 and becomes 7 + 5 = 12, while 60 lies outside 11 .. 20 and is left
  // alone.
  Map().MappingAt(0)->TriggerOptions().BaseNote() = 7;
  Map().MappingAt(1)->TriggerOptions().BaseNote() = 60;
  Map().MoveMappings({0, 1}, 5);
  EXPECT_EQ(Map().MappingAt(0)->TriggerOptions().BaseNoteValue(), 12);
  EXPECT_EQ(Map().MappingAt(1)->TriggerOptions().BaseNoteValue(), 60);
}

}  // namespace velmora
