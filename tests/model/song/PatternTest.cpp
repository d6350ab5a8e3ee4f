/*
 * Checks how the tracks of a pattern share state: column layout with the song's track, line count
 * with their pattern, and lines with another pattern's track through aliases. The fixture builds a
 * small song on which tests set up tracks by pattern and track index, act on them, and then
 * compare line texts, alias indices or undo step names. Operations whose undo step matters run
 * inside Gesture, so that LastStepName or one Undo covers the whole operation. Tests of damaged
 * documents either edit the saved XML and read it back or write the alias index directly, past the
 * checks in SetAlias.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/song/PatternTestSupport.h"

namespace velmora {

namespace {

// Gives pattern/track and the alias index that the event reports at the moment of the call, such
// as "0/2 alias -1". TEventLog puts "before " or "after " in front. An event of another type gives
// "?", so a wrong event shows up as a mismatch instead of a null dereference.
std::string DescribeAliasEvent(TObservable* event) {
  const auto* pEvent = dynamic_cast<TPatternTrackAliasChangedObservable*>(event);
  return pEvent
             ? std::to_string(pEvent->PatternIndex()) + "/" + std::to_string(pEvent->TrackIndex()) +
                   " alias " + std::to_string(pEvent->AliasIndex())
             : "?";
}

}  // namespace

// A song of three sequencer tracks and the master, with eight patterns.
class PatternTest : public PatternSongTest {
 protected:
  PatternTest() {
    // The default song has track types {0, 1}. Two copies of the sequencer track in front make {0,
    // 0, 0, 1}, so index 3 is the master.
    mSong.mTracks.insert(mSong.mTracks.begin(), 2, mSong.mTracks.front());
    mPool.SetNumberOfPatterns(8);
  }

  TPatternTrack& Track(int pattern, int track) const { return *mPool.PatternTrack(pattern, track); }
  // One entry per pattern, in pool order, for the given track index; -1 stands for a track that is
  // no alias.
  std::vector<int> Aliases(int track) const {
    std::vector<int> aliases;
    for (int i = 0; i < mPool.PatternCount(); ++i) {
      aliases.push_back(Track(i, track).AliasPatternIndex());
    }
    return aliases;
  }
};

TEST_F(PatternTest, ANewPatternHas64LinesNoNameAndNoTracksOfItsOwn) {
  const TPtr<TPattern> pPattern(new TPattern());
  EXPECT_EQ(pPattern->NumberOfLines(), 64);
  EXPECT_EQ(VelmoraTest::Utf8(pPattern->Name()), "");
  EXPECT_EQ(pPattern->TrackCount(), 0);
  EXPECT_EQ(pPattern->IndexInPool(), -1);
  EXPECT_EQ(pPattern->ScriptingHandle().Owner(), pPattern.Get());
}

// The pattern here belongs to no song, so the limits come from the track class and the visible
// columns from defaults rather than from a song's layout.
TEST_F(PatternTest, EachSongTrackTypeGetsItsTrackClassAndColumnLimits) {
  struct TCase {
    int mType;
    const char* mClass;
    int mMinNotes, mMaxNotes, mMinEffects, mMaxEffects;
  };
  const TCase cases[] = {
      {0, "TPatternTrack", 1, 12, 0, 8},
      {1, "TPatternMasterTrack", 0, 0, 1, 8},
      {2, "TPatternSendTrack", 0, 0, 1, 8},
      {3, "TPatternGroupTrack", 0, 0, 1, 8},
  };
  TPtr<TPattern> pPattern(new TPattern());
  for (const TCase& c : cases) {
    // Inserting at TrackCount() appends, so the track just made is the last one.
    pPattern->InsertTrack(c.mType, pPattern->TrackCount());
    const TPatternTrack& track = *pPattern->Track(pPattern->TrackCount() - 1);
    EXPECT_EQ(VelmoraTest::Utf8(DocumentNodeClassName(&track)), c.mClass);
    EXPECT_EQ(track.TrackType(), c.mType) << c.mClass;
    EXPECT_EQ(track.MinVisibleNoteColumns(), c.mMinNotes) << c.mClass;
    EXPECT_EQ(track.MaxVisibleNoteColumns(), c.mMaxNotes) << c.mClass;
    EXPECT_EQ(track.MinVisibleEffectColumns(), c.mMinEffects) << c.mClass;
    EXPECT_EQ(track.MaxVisibleEffectColumns(), c.mMaxEffects) << c.mClass;
    // Outside a song a track shows what a new track of its kind shows.
    EXPECT_EQ(track.NumberOfVisibleNoteColumns(), c.mType == 0 ? 1 : 0) << c.mClass;
    EXPECT_EQ(track.VolumeColumnIsVisible(), c.mType == 0) << c.mClass;
    EXPECT_EQ(track.NumberOfVisibleEffectColumns(), 1) << c.mClass;
  }
  // Types 1 and 2 count here, types 0 and 3 in the next check, which splits the four tracks two
  // and two.
  EXPECT_EQ(pPattern->NumberOfMasterAndSendTracks(), 2);
  EXPECT_EQ(pPattern->NumberOfSequencerAndGroupTracks(), 2);
  // Indices outside the list change nothing.
  pPattern->InsertTrack(0, 9);
  pPattern->SwapTracks(0, 7);
  EXPECT_FALSE(pPattern->RemoveTrack(-1));
  EXPECT_EQ(pPattern->TrackCount(), 4);
}

TEST_F(PatternTest, TheColumnLayoutIsTheSongTracks) {
  TPatternTrack& track = Track(5, 1);
  track.SetNumberOfVisibleNoteColumns(3);
  track.SetNumberOfVisibleEffectColumns(2);
  track.SetPanningColumnVisible(true);
  track.SetDelayColumnVisible(true);
  track.SetSampleEffectsColumnVisible(true);
  track.SetVolumeColumnVisible(false);
  // The one setter without effect: the instrument column is still visible in the checks below.
  track.SetInstrumentColumnVisible(false);
  // Reads the song's own record, which shows that the setters wrote through the pattern track into
  // the song.
  const TTestPatternSong::TTrack& layout = mSong.mTracks[1];
  EXPECT_EQ(layout.mNoteColumns, 3);
  EXPECT_EQ(layout.mEffectColumns, 2);
  EXPECT_TRUE(layout.mPanning && layout.mDelay && layout.mSampleEffects && !layout.mVolume);
  // Every pattern's track at that index shows it.
  const TPatternTrack& other = Track(0, 1);
  EXPECT_EQ(other.NumberOfVisibleNoteColumns(), 3);
  EXPECT_EQ(other.NumberOfVisibleEffectColumns(), 2);
  EXPECT_TRUE(other.PanningColumnIsVisible());
  EXPECT_TRUE(other.DelayColumnIsVisible());
  EXPECT_TRUE(other.SampleEffectsColumnIsVisible());
  EXPECT_FALSE(other.VolumeColumnIsVisible());
  EXPECT_TRUE(other.InstrumentColumnIsVisible());
  EXPECT_TRUE(other.IsEffectCommandValid(MakeCharPair('Z', 'Z')));
  // The neighbouring track keeps its default of one note column, so the change is tied to the
  // track index.
  EXPECT_EQ(Track(0, 0).NumberOfVisibleNoteColumns(), 1);
  EXPECT_EQ(Track(0, 3).TrackType(), 1);
}

TEST_F(PatternTest, TheNumberOfLinesIsThePatternsForEveryTrackAndItsAutomation) {
  TPattern& pattern = *mPool.Pattern(2);
  pattern.SetNumberOfLines(16);
  for (int t = 0; t < pattern.TrackCount(); ++t) {
    EXPECT_EQ(pattern.Track(t)->NumberOfLines(), 16);
    EXPECT_EQ(pattern.Track(t)->Automation().NumberOfLines(), 16);
  }
  // A track's number is the pattern's.
  pattern.Track(1)->SetNumberOfLines(32);
  EXPECT_EQ(pattern.NumberOfLines(), 32);
  EXPECT_EQ(pattern.Track(3)->NumberOfLines(), 32);
  // The next pattern keeps its 64 lines; the count is shared within a pattern, not across the
  // pool.
  EXPECT_EQ(mPool.Pattern(3)->NumberOfLines(), 64);
  // Within 1 to 512.
  pattern.SetNumberOfLines(0);
  EXPECT_EQ(pattern.Track(0)->NumberOfLines(), 1);
  // The limit also holds when the count is set through a track: 600 becomes 512 for the pattern
  // and its other tracks.
  pattern.Track(0)->SetNumberOfLines(600);
  EXPECT_EQ(pattern.NumberOfLines(), 512);
  EXPECT_EQ(pattern.Track(2)->NumberOfLines(), 512);
}

TEST_F(PatternTest, AnAliasOfAnAliasStoresItsRoot) {
  Track(3, 2).SetAlias(1);
  // Pattern 3 already aliases 1, so asking for 3 stores 1. Aliases made this way stay one step
  // deep, and AliasTarget needs no chain.
  Gesture([&] { Track(5, 2).SetAlias(3); });
  EXPECT_EQ(Track(5, 2).AliasPatternIndex(), 1);
  EXPECT_EQ(Track(5, 2).AliasTarget(), &Track(1, 2));
  EXPECT_EQ(LastStepName(), "Create Pattern Slot Alias");
  // Nothing points at pattern 3, although 5 was aliased to it by name; both 3 and 5 are listed at
  // the root, in ascending order.
  EXPECT_EQ(Track(3, 2).AliasingPatterns(), TList<int>());
  TList<int> aliasing;
  aliasing.Append(3);
  aliasing.Append(5);
  EXPECT_EQ(Track(1, 2).AliasingPatterns(), aliasing);
}

TEST_F(PatternTest, ATrackCannotAliasItsOwnPattern) {
  TPatternTrack& track = Track(2, 0);
  track.SetLine(1, NoteLine(u"C-4"), false);
  track.SetAlias(2);
  EXPECT_FALSE(track.IsAlias());
  // Nor through a target that aliases it.
  Track(4, 0).SetAlias(2);
  // Pattern 4 resolves to its root 2, which is the track's own pattern, so the request is refused
  // and the lines stay.
  track.SetAlias(4);
  EXPECT_FALSE(track.IsAlias());
  EXPECT_EQ(Text(track, 1), "C-4......");
  // Nor a negative pattern other than "none".
  track.SetAlias(-7);
  EXPECT_FALSE(track.IsAlias());
}

TEST_F(PatternTest, AliasesOfATrackFollowItToItsNewTarget) {
  Track(4, 2).SetAlias(0);
  Track(6, 2).SetAlias(0);
  TEventLog events(Track(0, 2).AliasChangedObservable(), &DescribeAliasEvent);
  // Patterns 4 and 6 alias 0. When 0 itself becomes an alias of 3, they are moved to 3 as well;
  // otherwise they would point at an alias.
  Gesture([&] { Track(0, 2).SetAlias(3); });
  EXPECT_EQ(Aliases(2), (std::vector<int>{3, -1, -1, -1, 3, -1, 3, -1}));
  // The text is made while the event is delivered, so the first entry still shows the old index -1
  // and the second the new 3. A description made later would lose that difference.
  EXPECT_EQ(events.Take(), (std::vector<std::string>{"before 0/2 alias -1", "after 0/2 alias 3"}));
  // One step.
  mSong.Undo();
  EXPECT_EQ(Aliases(2), (std::vector<int>{-1, -1, -1, -1, 0, -1, 0, -1}));
}

TEST_F(PatternTest, AnAliasServesItsTargetsLines) {
  TPatternTrack& target = Track(1, 0);
  TPatternTrack& alias = Track(6, 0);
  target.SetLine(2, NoteLine(u"C-4"), false);
  // A line of the track's own, set before it becomes an alias, to show that SetAlias drops it.
  alias.SetLine(9, NoteLine(u"D-4"), false);
  alias.SetAlias(1);
  // The qualified call reaches the base class's Lines(), which gives the track's own storage; the
  // plain Lines() gives the target's.
  EXPECT_EQ(alias.TPatternLineContainer::Lines().Count(), 0);
  EXPECT_EQ(Text(alias, 2), "C-4......");
  EXPECT_TRUE(alias.LineIsEmpty(9));
  EXPECT_TRUE(alias.HasNonEmptyLines());
  EXPECT_TRUE(alias.HasContentObservable().Value());
  EXPECT_EQ(&alias.Lines(), &target.Lines());
  EXPECT_EQ(&std::as_const(alias).Lines(), &target.Lines());
  EXPECT_TRUE(mPool.Pattern(6)->HasContent());
  // Writing through the alias writes the target.
  alias.SetLine(5, NoteLine(u"E-4"), false);
  EXPECT_EQ(Text(target, 5), "E-4......");
  // The note moves from column 0 to column 1, so column 0 now reads as empty in the target's text.
  alias.SwapNoteColumns(0, 1);
  EXPECT_EQ(Text(target, 5), "---......,E-4......");

  // Resetting the lines of an alias resets the target's.
  alias.ResetLines();
  EXPECT_FALSE(target.HasNonEmptyLines());

  // Clearing an alias only releases it and resets its colour.
  target.SetLine(2, NoteLine(u"C-4"), false);
  alias.ColorEnabledObservable() = true;
  alias.ColorObservable() = TColor(9, 8, 7);
  alias.Clear();
  EXPECT_FALSE(alias.IsAlias());
  EXPECT_FALSE(alias.ColorEnabled());
  EXPECT_EQ(alias.Color(), TColor(0, 0, 0));
  // The released track is empty: its own lines went when the alias was set, and Clear does not
  // copy the target's.
  EXPECT_TRUE(alias.LineIsEmpty(2));
  EXPECT_EQ(Text(target, 2), "C-4......");
}

TEST_F(PatternTest, PastingIntoAnAliasFirstMakesItACopyOfItsTarget) {
  Track(1, 0).SetLine(0, NoteLine(u"C-4"), false);
  Track(1, 0).SetLine(6, NoteLine(u"D-4"), false);
  TPatternTrack& alias = Track(3, 0);
  alias.SetAlias(1);
  TPtr<TPatternTrack> pSource(new TPatternTrack());
  pSource->SetNumberOfLines(2);
  pSource->SetLine(1, NoteLine(u"G-5"), false);
  Gesture([&] { alias.PasteLinesAt(*pSource, 5); });
  EXPECT_EQ(LastStepName(), "Unique Pattern Slot Copy");
  EXPECT_FALSE(alias.IsAlias());
  EXPECT_EQ(Text(alias, 0), "C-4......");
  EXPECT_EQ(Text(alias, 5), "-");
  EXPECT_EQ(Text(alias, 6), "G-5......");
  EXPECT_EQ(Text(Track(1, 0), 6), "D-4......");
  EXPECT_TRUE(Track(1, 0).LineIsEmpty(5));
}

TEST_F(PatternTest, AliasOperationsNameTheirUndoSteps) {
  struct TCase {
    void (*mOperation)(TPatternTrack& track);
    const char* mName;
  };
  const TCase cases[] = {
      {[](TPatternTrack& track) { track.SetAlias(2); }, "Create Pattern Slot Alias"},
      {[](TPatternTrack& track) { track.SetAlias(-1); }, "Release Pattern Slot Alias"},
      {[](TPatternTrack& track) { track.ReleaseAlias(); }, "Release Pattern Slot Alias"},
      {[](TPatternTrack& track) { track.MakeUnique(); }, "Unique Pattern Slot Copy"},
  };
  for (const TCase& c : cases) {
    // Restores an alias to pattern 1 outside the gesture, since the previous case may have
    // released it. The last step is then the one made by the operation.
    Track(0, 0).SetAlias(1);
    Gesture([&] { c.mOperation(Track(0, 0)); });
    EXPECT_EQ(LastStepName(), c.mName);
  }
}

TEST_F(PatternTest, CopyingATrackCopiesAnAliasOrTheLinesAndColour) {
  TPatternTrack& source = Track(2, 1);
  source.SetLine(3, NoteLine(u"A-3"), false);
  source.ColorEnabledObservable() = true;
  source.ColorObservable() = TColor(1, 2, 3);
  TPatternTrack& copy = Track(5, 1);
  // Starts as an alias so that CopyFrom has to release it before the copied lines can be the
  // track's own.
  copy.SetAlias(4);
  copy.CopyFrom(source);
  EXPECT_FALSE(copy.IsAlias());
  EXPECT_EQ(Text(copy, 3), "A-3......");
  EXPECT_EQ(copy.Color(), TColor(1, 2, 3));
  EXPECT_TRUE(copy.ColorEnabled());

  Track(6, 1).SetAlias(2);
  // Copying an alias takes over its index 2, not the lines it serves.
  Track(7, 1).CopyFrom(Track(6, 1));
  EXPECT_EQ(Track(7, 1).AliasPatternIndex(), 2);
}

TEST_F(PatternTest, AnAliasNamingNoPatternServesEmptyLines) {
  Track(1, 0).SetLine(4, NoteLine(u"C-4"), false);
  Track(2, 0).SetAlias(1);
  // Index 42 lies beyond the eight patterns, so the loaded track still counts as an alias but has
  // no target.
  mSong.ReadXml(VelmoraTest::Replaced(mSong.Xml(), "<AliasPatternIndex>1</AliasPatternIndex>",
                                      "<AliasPatternIndex>42</AliasPatternIndex>"));
  TPatternTrack& alias = Track(2, 0);
  EXPECT_TRUE(alias.IsAlias());
  EXPECT_EQ(alias.AliasTarget(), nullptr);
  EXPECT_TRUE(alias.LineIsEmpty(4));
  EXPECT_FALSE(alias.HasNonEmptyLines());
  EXPECT_EQ(alias.Lines().Count(), 0);
  EXPECT_FALSE(mPool.Pattern(2)->HasContent());
  // Writing into it is dropped, and making it unique gives an empty track.
  alias.SetLine(4, NoteLine(u"D-4"), true);
  alias.ResetLines();
  alias.MakeUnique();
  EXPECT_FALSE(alias.IsAlias());
  EXPECT_FALSE(alias.HasNonEmptyLines());
  EXPECT_EQ(Text(Track(1, 0), 4), "C-4......");
}

TEST_F(PatternTest, AliasesThatGoRoundInCirclesServeEmptyLines) {
  Track(0, 0).SetLine(1, NoteLine(u"C-4"), false);
  Track(1, 0).SetLine(1, NoteLine(u"D-4"), false);
  // As a broken file may say: pattern 0 aliases 1, which aliases 0; pattern
  // 3 aliases itself.
  Track(0, 0).AliasPatternIndexObservable() = 1;
  // Assigning the observable skips the self-alias check of SetAlias, which would refuse this
  // circle.
  Track(1, 0).AliasPatternIndexObservable() = 0;
  Track(3, 0).AliasPatternIndexObservable() = 3;
  for (const int pattern : {0, 1, 3}) {
    EXPECT_EQ(Track(pattern, 0).AliasTarget(), nullptr);
    EXPECT_TRUE(Track(pattern, 0).LineIsEmpty(1));
    EXPECT_FALSE(Track(pattern, 0).HasNonEmptyLines());
  }
  // Following the aliases ends.
  Track(0, 0).SetAlias(5);
  // Pattern 1 aliased 0 and so follows it to 5. Pattern 3 is not part of that circle and still
  // names itself.
  EXPECT_EQ(Aliases(0), (std::vector<int>{5, 5, -1, 3, -1, -1, -1, -1}));
}

// Tracks are shared (events, mirrors, scripts hold them): one that outlives
// its pattern must not call back into it.
TEST_F(PatternTest, ATrackThatOutlivesItsPatternNoLongerCallsIt) {
  TPtr<TPatternTrack> pTrack;
  {
    // The pattern's handle ends with this block, while pTrack keeps the track alive beyond it.
    const TPtr<TPattern> pPattern(new TPattern());
    pPattern->InsertTrack(0, 0);
    pTrack = pPattern->Track(0);
  }
  // Filling and then emptying the line changes whether the track has content in both directions,
  // with the pattern already gone.
  pTrack->SetLine(1, NoteLine(u"C-4"), true);
  pTrack->SetLine(1, EmptyPatternLine(), true);
  EXPECT_FALSE(pTrack->HasNonEmptyLines());
}

TEST_F(PatternTest, ANumberOfLinesFromAFileIsKeptWithin1And512) {
  // The inner call turns the first 64 into 0. The outer one then finds the next 64, which belongs
  // to pattern 1, so patterns 0 and 1 get the two bad values and pattern 2 keeps its own.
  mSong.ReadXml(VelmoraTest::Replaced(
      VelmoraTest::Replaced(mSong.Xml(), "<NumberOfLines>64</NumberOfLines>",
                            "<NumberOfLines>0</NumberOfLines>"),
      "<NumberOfLines>64</NumberOfLines>", "<NumberOfLines>99999</NumberOfLines>"));
  EXPECT_EQ(mPool.Pattern(0)->NumberOfLines(), 1);
  EXPECT_EQ(Track(0, 2).NumberOfLines(), 1);
  EXPECT_EQ(mPool.Pattern(1)->NumberOfLines(), 512);
  EXPECT_EQ(Track(1, 3).NumberOfLines(), 512);
  EXPECT_EQ(mPool.Pattern(2)->NumberOfLines(), 64);
}

}  // namespace velmora
