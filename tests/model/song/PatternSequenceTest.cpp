/*
 * Exercises the sequence, the ordered list of positions that each name a pattern of the pool.
 * Assigning a pattern can grow or shrink the pool, and changing the current position or its
 * pattern also affects the edit line, the current track and a coupled engine. The tests drive the
 * sequence and the pool together and read the resulting events as short texts. Other tests cover
 * selections, muted tracks, sections and the text form of a pair of positions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/song/PatternTestSupport.h"
#include "model/song/SongTestSupport.h"

namespace velmora {

namespace {

using TTexts = std::vector<std::string>;

// Writes a list as [0,2], and an empty one as []. The comma goes in front of each value but the
// first.
std::string Join(const TList<int>& values) {
  std::string text = "[";
  for (int i = 0; i < values.Count(); ++i) {
    text += (i ? "," : "") + std::to_string(values[i]);
  }
  return text + "]";
}

// One describer for all logs of this file. The typed events are tried in turn, and what is left
// over is taken for a bang without data.
std::string DescribeSequenceEvent(TObservable* event) {
  if (const auto* pAssigned = dynamic_cast<TPatternSequenceAssignmentChangedObservable*>(event)) {
    return "position " + std::to_string(pAssigned->Position()) + " pattern " +
           std::to_string(pAssigned->Pattern());
  }
  if (const auto* pUsed = dynamic_cast<TPatternSequenceUsedPatternsChangedObservable*>(event)) {
    return "used " + Join(pUsed->UsedPatterns());
  }
  if (const auto* pAdded = dynamic_cast<TPatternSequencePosAddedObservable*>(event)) {
    return "added " + std::to_string(pAdded->Index()) + " pattern " +
           std::to_string(pAdded->Pattern()) + " muted " + Join(pAdded->MutedTracks());
  }
  if (const auto* pMuted = dynamic_cast<TPatternSequenceMutedTracksChangedObservable*>(event)) {
    return "muted " + std::to_string(pMuted->Position()) + " " + Join(pMuted->MutedTracks());
  }
  return "bang";
}

}  // namespace

class PatternSequenceTest : public PatternSongTest {
 protected:
  // The pattern number of each position in order, as stored. The numbers need not exist in the
  // pool.
  std::vector<int> Patterns() const {
    std::vector<int> patterns;
    for (int i = 0; i < mSequence.PositionCount(); ++i) {
      patterns.push_back(mSequence.Entry(i)->Pattern());
    }
    return patterns;
  }
  // The cursor end comes first and the range end second, unsorted, so the text also shows the
  // direction. A text of -1..-1 means that nothing is selected.
  std::string Selection(const TPatternSequenceSelection& selection) const {
    return std::to_string(selection.CursorPos()) + ".." + std::to_string(selection.RangePos());
  }
};

TEST_F(PatternSequenceTest, ANewSequenceHasOnePositionOfPatternZero) {
  EXPECT_EQ(Patterns(), std::vector<int>{0});
  const TPatternSequenceEntry& entry = *mSequence.Entry(0);
  EXPECT_FALSE(entry.IsSectionStart());
  EXPECT_EQ(VelmoraTest::Utf8(entry.SectionName()), "Untitled Section");
  EXPECT_EQ(entry.MutedTrackList(), TList<int>());
  EXPECT_EQ(mSequence.CurrentPosition(), 0);
  EXPECT_EQ(Selection(mSequence.SequenceSelection()), "-1..-1");
  EXPECT_EQ(Selection(mSequence.LoopSelection()), "-1..-1");
  EXPECT_EQ(mSequence.PatternMatrixWidthObservable().Value(), 248);
  EXPECT_EQ(mSequence.PatternSlotWidthObservable().Value(), 24);
  EXPECT_EQ(mSequence.PatternSlotHeightObservable().Value(), 30);
  EXPECT_EQ(mSequence.PatternNameWidthObservable().Value(), 0);
  EXPECT_EQ(mSequence.HighliteStepObservable().Value(), 2);
  EXPECT_EQ(mSequence.HighliteOffsetObservable().Value(), 0);
  EXPECT_TRUE(mSequence.KeepSequenceSortedObservable().Value());
  EXPECT_EQ(mSequence.UsedPatterns(), Ints({0}));
  EXPECT_EQ(mSequence.UsedPatternList(), Ints({0}));
  EXPECT_EQ(mSequence.CurrentPatternIndex(), 0);
  // The pool holds no pattern yet.
  EXPECT_EQ(mSequence.CurrentPattern(), nullptr);
  EXPECT_EQ(mSequence.ScriptingHandle().Owner(), &mSequence);
}

TEST_F(PatternSequenceTest, AssigningAPatternPastThePoolGrowsThePool) {
  mPool.SetNumberOfPatterns(2);
  TEventLog assignments(mSequence.AssignmentChangedObservable(), &DescribeSequenceEvent);
  TEventLog used(mSequence.UsedPatternsChangedObservable(), &DescribeSequenceEvent);
  TEventLog current(mSequence.CurrentPatternChangedBang(), &DescribeSequenceEvent);
  // Pattern 5 needs a pool of six, so the pool grows from 2 to 6 within the same step.
  Gesture([&] { mSequence.SetPatternAt(0, 5, false); });
  // The pool's own command keeps the sequence's name.
  EXPECT_EQ(LastStepName(), "Change Pattern in Sequencer");
  EXPECT_EQ(mPool.PatternCount(), 6);
  EXPECT_EQ(assignments.Take(),
            (TTexts{"before position 0 pattern 0", "after position 0 pattern 5"}));
  // The used patterns are announced only after the change, while the assignment and the current
  // pattern each have a before and an after half.
  EXPECT_EQ(used.Take(), TTexts{"after used [5]"});
  EXPECT_EQ(current.Take(), (TTexts{"before bang", "after bang"}));
  EXPECT_EQ(mSequence.CurrentPattern(), mPool.Pattern(5));
  EXPECT_EQ(mSequence.CurrentPatternIndexObservable().Value(), 5);
  // Positions outside the sequence and negative patterns change nothing.
  mSequence.SetPatternAt(3, 1, false);
  mSequence.SetPatternAt(-1, 1, false);
  mSequence.SetPatternAt(0, -2, false);
  EXPECT_EQ(Patterns(), std::vector<int>{5});
  EXPECT_EQ(assignments.Take(), TTexts{});
}

// The importer's way of filling every slot: as one SetPatternAt a
// position, the pool grown once for all.
TEST_F(PatternSequenceTest, AssigningPatternsInOrderActsAsOneAssignmentAPosition) {
  mPool.SetNumberOfPatterns(2);
  mSequence.SetSongLength(3);
  TEventLog assignments(mSequence.AssignmentChangedObservable(), &DescribeSequenceEvent);
  TEventLog used(mSequence.UsedPatternsChangedObservable(), &DescribeSequenceEvent);
  TList<int> patterns;
  // Four values for three positions: 4 goes to position 0, -1 leaves position 1 at its pattern 0,
  // 1 goes to position 2, and 7 has no position. The highest pattern really assigned is 4, so the
  // pool ends with 5 patterns, not 8.
  for (const int pattern : {4, -1, 1, 7}) {
    patterns.Append(pattern);
  }
  Gesture([&] { mSequence.SetPatternsInOrder(patterns); });
  EXPECT_EQ(LastStepName(), "Change Pattern in Sequencer");
  // Patterns past the sequence's positions are not counted; negative ones
  // leave their position.
  EXPECT_EQ(Patterns(), (std::vector<int>{4, 0, 1}));
  EXPECT_EQ(mPool.PatternCount(), 5);
  EXPECT_EQ(assignments.Take(),
            (TTexts{"before position 0 pattern 0", "after position 0 pattern 4",
                    "before position 2 pattern 0", "after position 2 pattern 1"}));
  // The used patterns are compared once for the run, not once a position.
  EXPECT_EQ(used.Take(), TTexts{"after used [0,1,4]"});
  EXPECT_EQ(mSequence.UsedPatternList(), Ints({0, 1, 4}));
  // Undone, each position takes its pattern back as an assignment of its own.
  mSong.Undo();
  EXPECT_EQ(Patterns(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(used.Take(), (TTexts{"after used [0,4]", "after used [0]"}));
  EXPECT_EQ(mSequence.UsedPatternList(), Ints({0}));
  // Growing and shrinking the song compares once too.
  Gesture([&] { mSequence.SetSongLength(6); });
  // Puts pattern 1 at the last of six positions. Shrinking to two removes four positions but
  // changes the used patterns once, so a single event is due.
  mSequence.SetPatternAt(5, 1, false);
  // The results are thrown away to empty the logs, so that the next checks see just the shrinking.
  used.Take();
  assignments.Take();
  mSequence.SetSongLength(2);
  EXPECT_EQ(used.Take(), TTexts{"after used [0]"});
  EXPECT_EQ(mSequence.UsedPatternList(), Ints({0}));
  // Only negative patterns change nothing, not even a pool shorter than
  // the positions name.
  mPool.SetNumberOfPatterns(2);
  TList<int> negative;
  negative.Append(-1);
  mSequence.SetPatternsInOrder(negative);
  EXPECT_EQ(mPool.PatternCount(), 2);
  EXPECT_EQ(assignments.Take(), TTexts{});
}

// The third argument of SetPatternAt asks for the fit: after the assignment the pool is cut behind
// the last pattern that is still referenced or has content.
TEST_F(PatternSequenceTest, FittingShrinksThePoolToThePatternsInUse) {
  mPool.SetNumberOfPatterns(6);
  mSequence.SetPatternAt(0, 5, false);
  mPool.PatternTrack(1, 0)->SetLine(0, NoteLine(u"C-4"), false);
  // Position 0 leaves pattern 5 for pattern 1, so patterns 2 to 5 are neither used nor filled, and
  // two remain.
  mSequence.SetPatternAt(0, 1, true);
  EXPECT_EQ(mPool.PatternCount(), 2);
  // Content keeps a pattern that is not used.
  mPool.SetNumberOfPatterns(6);
  mPool.PatternTrack(3, 0)->SetLine(0, NoteLine(u"C-4"), false);
  // Only pattern 0 is in use now, but pattern 3 has a note, so the pool keeps 0 to 3. The empty
  // patterns between them stay, as only the end is cut.
  mSequence.SetPatternAt(0, 0, true);
  EXPECT_EQ(mPool.PatternCount(), 4);
}

TEST_F(PatternSequenceTest, AliasesCountAsReferencedPatterns) {
  mPool.SetNumberOfPatterns(8);
  mSequence.SetPatternAt(0, 3, false);
  // Pattern 7 is in no position and has no content; the alias from pattern 3 is all that refers to
  // it. That is enough to keep the pool at 8 when the fit runs.
  mPool.PatternTrack(3, 1)->SetAlias(7);
  EXPECT_EQ(mSequence.HighestReferencedPatternIndex(), 7);
  mSequence.SetPatternAt(0, 3, true);
  EXPECT_EQ(mPool.PatternCount(), 8);
  EXPECT_EQ(mSequence.LastNonEmptyPatternIndex(), 0);
}

TEST_F(PatternSequenceTest, RemovingTheLastPositionMovesTheCurrentPositionAndSelection) {
  mPool.SetNumberOfPatterns(4);
  mSequence.SetSongLength(4);
  mSequence.SetPatternAt(2, 3, false);
  mSequence.SetCurrentPosition(3);
  // The selection is made backwards, from 3 to 1. Cutting the song to three positions makes 2 the
  // last one, so the range comes out as 1..2, now in ascending order.
  mSequence.SequenceSelection().SetRange(3, 1);
  TEventLog positions(mSequence.PositionsChangedBang(), &DescribeSequenceEvent);
  Gesture([&] { mSequence.SetSongLength(3); });
  EXPECT_EQ(LastStepName(), "Set Song Length in Sequencer");
  EXPECT_EQ(mSequence.CurrentPosition(), 2);
  EXPECT_EQ(Selection(mSequence.SequenceSelection()), "1..2");
  EXPECT_EQ(mSequence.CurrentPattern(), mPool.Pattern(3));
  EXPECT_EQ(positions.Take(), (TTexts{"before bang", "after bang"}));
  // The sequence may become empty.
  mSequence.SetSongLength(-3);
  EXPECT_EQ(mSequence.PositionCount(), 0);
  EXPECT_EQ(mSequence.CurrentPosition(), 0);
  EXPECT_EQ(mSequence.CurrentPatternIndex(), 0);
  EXPECT_EQ(mSequence.HighestReferencedPatternIndex(), 0);
}

TEST_F(PatternSequenceTest, AddedPositionsAreAnnounced) {
  TEventLog added(mSequence.PosAddedObservable(), &DescribeSequenceEvent);
  TEventLog used(mSequence.UsedPatternsChangedObservable(), &DescribeSequenceEvent);
  mSequence.SetSongLength(2);
  EXPECT_EQ(added.Take(),
            (TTexts{"before added 1 pattern 0 muted []", "after added 1 pattern 0 muted []"}));
  // The new position starts with pattern 0, which position 0 uses already, so the set of used
  // patterns stays the same.
  EXPECT_EQ(used.Take(), TTexts{});
}

TEST_F(PatternSequenceTest, ChangingTheCurrentPatternKeepsTheEditLineInside) {
  mPool.SetNumberOfPatterns(3);
  mPool.SetNumberOfLines(2, 16);
  mSequence.SetSongLength(2);
  mPool.SetEditLine(40);
  // Position 1 isn't the current one, so its pattern of 16 lines has no effect on the edit line.
  // The same pattern at position 0 limits the edit line to 15.
  mSequence.SetPatternAt(1, 2, false);
  EXPECT_EQ(mPool.EditLine(), 40);
  mSequence.SetPatternAt(0, 2, false);
  EXPECT_EQ(mPool.EditLine(), 15);
  // Moving to another position does it too.
  mPool.SetEditLine(40);
  mSequence.SetPatternAt(0, 0, false);
  mPool.SetEditLine(40);
  mSequence.SetCurrentPosition(1);
  EXPECT_EQ(mPool.EditLine(), 15);
}

TEST_F(PatternSequenceTest, UsedPatternsAreAnnouncedWhenTheirSetChanges) {
  mPool.SetNumberOfPatterns(3);
  mSequence.SetSongLength(2);
  TEventLog used(mSequence.UsedPatternsChangedObservable(), &DescribeSequenceEvent);
  mSequence.SetPatternAt(1, 2, false);
  EXPECT_EQ(used.Take(), TTexts{"after used [0,2]"});
  mSequence.SetPatternAt(1, 0, false);
  EXPECT_EQ(used.Take(), TTexts{"after used [0]"});
  // Assigning the pattern that is there already, or adding a position with a pattern in use,
  // leaves the set as it is and sends nothing.
  mSequence.SetPatternAt(1, 0, false);
  mSequence.SetSongLength(3);
  EXPECT_EQ(used.Take(), TTexts{});
  mSequence.SetPatternAt(2, 1, false);
  mSequence.SetSongLength(2);
  EXPECT_EQ(used.Take(), (TTexts{"after used [0,1]", "after used [0]"}));
  mSequence.SetSongLength(4);
  for (const auto& [position, pattern] : {std::pair{0, 2}, {1, 1}, {2, 2}}) {
    mSequence.SetPatternAt(position, pattern, false);
  }
  // The positions hold 2, 1, 2, 0. The list comes out sorted and names pattern 2 once.
  EXPECT_EQ(mSequence.UsedPatterns(), Ints({0, 1, 2}));
}

TEST_F(PatternSequenceTest, PositionPairsReadOnlyAsTwoIntsWithOneComma) {
  struct TCase {
    const char16_t* mText;
    bool mReads;
    int mFirst, mSecond;
  };
  const TCase cases[] = {
      {u"3,17", true, 3, 17},   {u"-1,-1", true, -1, -1}, {u"317", false, 0, 0},
      {u"3,17,2", false, 0, 0}, {u"3,", false, 0, 0},     {u",17", false, 0, 0},
      {u"a,17", false, 0, 0},   {u"", false, 0, 0},
  };
  for (const TCase& c : cases) {
    // Filled with values that none of the cases contain, so a failed parse can be seen to leave
    // its target alone.
    TPatternSequencePos position{8, 9};
    EXPECT_EQ(ParseSequencePos(c.mText, position), c.mReads) << VelmoraTest::Utf8(c.mText);
    if (c.mReads) {
      EXPECT_EQ(position, (TPatternSequencePos{c.mFirst, c.mSecond}));
      EXPECT_EQ(VelmoraTest::Utf8(FormatSequencePos(position)), VelmoraTest::Utf8(c.mText));
    } else {
      EXPECT_EQ(position, (TPatternSequencePos{8, 9})) << VelmoraTest::Utf8(c.mText);
    }
  }
  TObservableBaseType<TPatternSequencePos> value;
  value.FromString(u"4,5");
  EXPECT_EQ(VelmoraTest::Utf8(value.ToString()), "4,5");
}

// A range that reaches past the last position is cut there, 2..9 with last 4 giving 2..4. One that
// lies wholly past it, such as 6..9, is dropped to -1..-1 and not squeezed onto the last position.
TEST_F(PatternSequenceTest, ClampingASelectionEndsItAtTheLastPosition) {
  struct TCase {
    int mA, mB, mLast;
    const char* mAfter;
  };
  const TCase cases[] = {
      {2, 9, 4, "2..4"}, {6, 9, 4, "-1..-1"}, {1, 3, 4, "1..3"},
      {4, 4, 4, "4..4"}, {0, 2, 0, "0..0"},   {-1, -1, 3, "-1..-1"},
  };
  TPatternSequenceSelection& selection = mSequence.SequenceSelection();
  for (const TCase& c : cases) {
    selection.SetRange(c.mA, c.mB);
    selection.ClampTo(c.mLast);
    EXPECT_EQ(Selection(selection), c.mAfter) << c.mA << ".." << c.mB << " to " << c.mLast;
  }
  TEventLog changed(selection.SelectionChangedBang(), &DescribeSequenceEvent);
  selection.SetRange(5, 1);
  int start = 0;
  int end = 0;
  selection.OrderedRange(start, end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 5);
  // Both ends change from -1, and each change sends a before and an after half. Asking for the
  // ordered range adds nothing.
  EXPECT_EQ(changed.Take().size(), 4u);
}

TEST_F(PatternSequenceTest, APositionNamingAMissingPatternHasNoCurrentPattern) {
  mPool.SetNumberOfPatterns(2);
  mSequence.SetSongLength(2);
  // Both positions hold pattern 0, and the replacement hits the second of them, as the patterns
  // after the repair show. The file is the way in here, because SetPatternAt would have grown the
  // pool to hold pattern 42.
  const std::string xml = VelmoraTest::Replaced(
      VelmoraTest::Replaced(mSong.Xml(), "<Pattern>0</Pattern>", "<Pattern>42</Pattern>", true),
      "<CurrentPosition>0</CurrentPosition>", "<CurrentPosition>-5</CurrentPosition>");
  mSong.ReadXml(xml);
  // A current position outside the sequence stands for the last one.
  EXPECT_EQ(mSequence.CurrentPatternIndex(), 42);
  EXPECT_EQ(mSequence.CurrentPattern(), nullptr);
  EXPECT_EQ(mSequence.CurrentPatternTrack(), nullptr);
  EXPECT_EQ(mSequence.HighestReferencedPatternIndex(), 42);
  // Repair after the pool shrank: the pool's last pattern.
  mSequence.ClampPatternIndices();
  EXPECT_EQ(Patterns(), (std::vector<int>{0, 1}));
  EXPECT_EQ(mPool.PatternCount(), 2);
}

TEST_F(PatternSequenceTest, MutedTracksFollowTheSongsTracks) {
  mSequence.SetSongLength(2);
  TEventLog muted(mSequence.MutedTracksChangedObservable(), &DescribeSequenceEvent);
  for (const int track : {1, 3, 4, 6}) {
    mSequence.Entry(1)->MutedTracks().Append(track);
  }
  mSequence.Entry(0)->MutedTracks().Append(3);
  // Five tracks were appended, each with a before and an after half.
  EXPECT_EQ(muted.Take().size(), 10u);
  // Track numbers 3 to 4, both included, move up by 2. So 3 and 4 turn into 5 and 6, while 1 and
  // the old 6 stay, and the 6 that now appears twice is not merged. Position 0 is shifted too,
  // from 3 to 5.
  mSequence.ShiftMutedTracks(3, 4, 2);
  EXPECT_EQ(mSequence.MutedTracksOf(1), Ints({1, 5, 6, 6}));
  mSequence.SwapMutedTracks(1, 6);
  EXPECT_EQ(mSequence.MutedTracksOf(1), Ints({6, 5, 1, 1}));
  // Each changed number is an event pair of its own: three from the shift, two at position 1 and
  // one at position 0, and three from the swap.
  EXPECT_EQ(muted.Take().size(), 12u);
  // Takes out both copies of 1 at position 1, one after the other, which gives two event pairs.
  // Position 0 doesn't have track 1 and stays silent.
  mSequence.RemoveMutedTrack(1);
  EXPECT_EQ(mSequence.MutedTracksOf(1), Ints({6, 5}));
  EXPECT_EQ(mSequence.MutedTracksOf(0), Ints({5}));
  EXPECT_EQ(muted.Take(), (TTexts{"before muted 1 [6,5,1,1]", "after muted 1 [6,5,1]",
                                  "before muted 1 [6,5,1]", "after muted 1 [6,5]"}));
  EXPECT_EQ(mSequence.MutedTracksOf(5), TList<int>());
}

TEST_F(PatternSequenceTest, MovingThePositionMovesACoupledEngine) {
  std::optional<TFakeEngine> engine;
  mSequence.SetSongLength(3);
  mSequence.SetCurrentPosition(1);  // no engine
  engine.emplace();
  // The only move the engine sees: the first call came before it existed, and the one to position
  // 0 comes after the coupling was switched off.
  mSequence.SetCurrentPosition(2);
  mSong.mCoupled = false;
  mSequence.SetCurrentPosition(0);
  EXPECT_EQ(engine->mSequencePositions, (TFakeEngine::TMoves{{2, false}}));
  // Saving stores the engine's loop range.
  mSong.Xml();
  EXPECT_EQ(Selection(mSequence.LoopSelection()), "1..2");
}

TEST_F(PatternSequenceTest, TheCurrentPatternTrackFollowsTheSelectedTrack) {
  mPool.SetNumberOfPatterns(1);
  TEventLog track(mSequence.CurrentPatternTrackChangedBang(), &DescribeSequenceEvent);
  // The position is 0 already, so this call and the track selection together ring just one pair.
  mSequence.SetCurrentPosition(0);
  mSong.SelectTrack(1);
  EXPECT_EQ(mSequence.CurrentPatternTrack(), mPool.PatternTrack(0, 1));
  EXPECT_EQ(track.Take(), (TTexts{"before bang", "after bang"}));
  // There is no track 7 in the pattern. The lookup gives null and no bang is sent for it.
  mSong.SelectTrack(7);
  EXPECT_EQ(mSequence.CurrentPatternTrack(), nullptr);
  EXPECT_EQ(track.Take(), TTexts{});
}

// Starts and names have separate bangs, and each log must have just its own pair after one change
// of each kind.
TEST_F(PatternSequenceTest, SectionChangesRingTheirBangs) {
  TEventLog starts(mSequence.SectionStartsChangedBang(), &DescribeSequenceEvent);
  TEventLog names(mSequence.SectionNamesChangedBang(), &DescribeSequenceEvent);
  *mSequence.SectionStartObservable(0) = true;
  mSequence.Entry(0)->SectionNameObservable() = TString(u"Bridge");
  EXPECT_EQ(starts.Take(), (TTexts{"before bang", "after bang"}));
  EXPECT_EQ(names.Take(), (TTexts{"before bang", "after bang"}));
  EXPECT_EQ(mSequence.SectionStartObservable(1), nullptr);
}

}  // namespace velmora
