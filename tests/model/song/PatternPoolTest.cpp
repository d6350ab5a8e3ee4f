/*
 * Exercises the pool that owns a song's patterns: growing and shrinking it, line counts, track
 * edits, aliases, listeners, undo, and saving and loading. The tests change the pool through its
 * own methods and compare the events it sends with short texts made by the Describe functions
 * below. An event log puts before or after in front of each text, and taking the texts empties the
 * log, so each comparison covers only what happened since the last one. Gesture wraps edits that
 * are checked for their undo step.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/text/Exceptions.h"
#include "model/song/PatternTestSupport.h"

namespace velmora {

namespace {

using TTexts = std::vector<std::string>;

// Turns one event into text such as 0: TPatternTrack(-1) TPatternMasterTrack(-1), that is the
// pattern's index, then each track's class with its alias index, where -1 means no alias. An event
// of another class gives a question mark, so a wrong event fails the comparison instead of
// crashing the test.
std::string DescribePatternAdded(TObservable* event) {
  const auto* pEvent = dynamic_cast<TPatternWasAddedObservable*>(event);
  if (!pEvent) {
    return "?";
  }
  std::string text = std::to_string(pEvent->Index()) + ":";
  // The tracks and the alias indices are two parallel lists, so one index serves both.
  for (int i = 0; i < pEvent->Tracks().Count(); ++i) {
    text += " " + VelmoraTest::Utf8(DocumentNodeClassName(pEvent->Tracks()[i].Get())) + "(" +
            std::to_string(pEvent->AliasIndices()[i]) + ")";
  }
  return text;
}

// Reads the line count from the pattern the event carries, which by then has left the pool but is
// still alive.
std::string DescribePatternRemoved(TObservable* event) {
  const auto* pEvent = dynamic_cast<TPatternWasRemovedObservable*>(event);
  return pEvent ? std::to_string(pEvent->Index()) + " lines " +
                      std::to_string(pEvent->Pattern()->NumberOfLines())
                : "?";
}

std::string DescribePatternsSwapped(TObservable* event) {
  const auto* pEvent = dynamic_cast<TPatternsSwappedObservable*>(event);
  return pEvent ? std::to_string(pEvent->First()) + "<>" + std::to_string(pEvent->Second()) : "?";
}

std::string DescribeLinesChanged(TObservable* event) {
  const auto* pEvent = dynamic_cast<TNumberOfLinesInPatternChangedObservable*>(event);
  return pEvent ? std::to_string(pEvent->PatternIndex()) + " lines " +
                      std::to_string(pEvent->NumberOfLines())
                : "?";
}

// Shared by the logs of all track events, so each text starts with a word that names its kind.
// Positions are written as pattern/track: alias 2/1 -1 says that track 1 of pattern 2 has no alias
// any more. An event of none of these classes, such as a plain bang, falls through to the last
// line.
std::string DescribeTrackEvent(TObservable* event) {
  if (const auto* pAdded = dynamic_cast<TPatternTrackWasAddedObservable*>(event)) {
    return "added " + std::to_string(pAdded->Pattern()->IndexInPool()) + "/" +
           std::to_string(pAdded->Index()) + " alias " + std::to_string(pAdded->AliasIndex());
  }
  if (const auto* pRemoved = dynamic_cast<TPatternTrackWasRemovedObservable*>(event)) {
    return "removed " + std::to_string(pRemoved->Pattern()->IndexInPool()) + "/" +
           std::to_string(pRemoved->Index());
  }
  if (const auto* pSwapped = dynamic_cast<TPatternTracksSwappedObservable*>(event)) {
    return "swapped " + std::to_string(pSwapped->Pattern()->IndexInPool()) + "/" +
           std::to_string(pSwapped->First()) + "<>" + std::to_string(pSwapped->Second());
  }
  if (const auto* pAlias = dynamic_cast<TPatternTrackAliasChangedObservable*>(event)) {
    return "alias " + std::to_string(pAlias->PatternIndex()) + "/" +
           std::to_string(pAlias->TrackIndex()) + " " + std::to_string(pAlias->AliasIndex());
  }
  return "bang";
}

// A line listener that writes down what it hears and may remove itself or
// another listener while it is called.
struct TListener {
  // The pool calls this with the object pointer that was registered along with it, and the cast
  // turns that pointer back into the listener. The line is noted before anything else happens, so
  // the order of the notes is the order of the calls, even when a call starts further ones. The
  // actions that follow each happen once, as each clears its own trigger.
  static void Heard(void* object, TPattern* pattern, TPatternTrack* track, int index,
                    const TPatternLine& oldLine, const TPatternLine& newLine) {
    auto* pListener = static_cast<TListener*>(object);
    pListener->mHeard.push_back(pListener->mName + " " + std::to_string(pattern->IndexInPool()) +
                                "/" + std::to_string(track->TrackIndex()) + "/" +
                                std::to_string(index) + " " + ColumnsText(oldLine) + ">" +
                                ColumnsText(newLine));
    // Removal comes before adding, so one call can do both, as listener c does when it takes out b
    // and brings in d.
    if (pListener->mpRemove) {
      pListener->mpPool->RemoveListener(pListener->mpRemove, &TListener::Heard);
      pListener->mpRemove = nullptr;
    }
    if (pListener->mpAdd) {
      pListener->mpPool->AddListener(pListener->mpAdd, &TListener::Heard);
      pListener->mpAdd = nullptr;
    }
    if (pListener->mThrow) {
      // Has to be cleared before the throw, since nothing after the throw runs; otherwise the
      // listener would throw again at the next line it hears.
      pListener->mThrow = false;
      throw TReadableException(u"Listener failed");
    }
    if (pListener->mpWrite) {
      TPatternTrack* pWrite = pListener->mpWrite;
      // Cleared before the write, because SetLine calls this function again for the same listener.
      // With the pointer still set, each call would start another without end.
      pListener->mpWrite = nullptr;
      pWrite->SetLine(9, LineFromText(u"0:D-4......"), false);
    }
  }

  // The first three members are filled by position in the braces where a listener is made, so
  // their order matters; the rest keep their defaults.
  std::string mName;
  // A reference, so that several listeners write into one list and their relative order can be
  // compared.
  std::vector<std::string>& mHeard;
  TPatternPool* mpPool = nullptr;
  TListener* mpRemove = nullptr;
  TListener* mpAdd = nullptr;
  // A track to write a line into, starting a notification inside this one.
  TPatternTrack* mpWrite = nullptr;
  bool mThrow = false;
};

}  // namespace

class PatternPoolTest : public PatternSongTest {
 protected:
  // Class names of a pattern's tracks in track order, read from the live pool. Comparing them
  // shows both which tracks there are and where they stand.
  std::vector<std::string> TrackClasses(int pattern) const {
    std::vector<std::string> classes;
    for (int t = 0; t < mPool.Pattern(pattern)->TrackCount(); ++t) {
      classes.push_back(VelmoraTest::Utf8(DocumentNodeClassName(mPool.PatternTrack(pattern, t))));
    }
    return classes;
  }
};

TEST_F(PatternPoolTest, ANewPoolHasNoPatternsAndFourClipboards) {
  EXPECT_EQ(mPool.PatternCount(), 0);
  EXPECT_EQ(mPool.DefaultPatternLength(), 64);
  EXPECT_EQ(mPool.HighliteStep(), 0);
  EXPECT_EQ(mPool.EditLine(), 0);
  // There is no pattern 0 yet, so the default length is the answer. Lookups that return a pointer
  // give null instead, as the clipboards past the fourth do below.
  EXPECT_EQ(mPool.NumberOfLines(0), 64);
  EXPECT_EQ(mPool.TrackCountOfFirstPattern(), 0);
  EXPECT_EQ(mPool.SequencerAndGroupTrackCount(), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(mPool.Clipboard(i), nullptr);
  }
  EXPECT_EQ(mPool.Clipboard(4), nullptr);
  EXPECT_EQ(mPool.Clipboard(-1), nullptr);
  EXPECT_EQ(mPool.Pattern(0), nullptr);
  EXPECT_EQ(mPool.PatternTrack(0, 0), nullptr);
  EXPECT_EQ(mPool.PatternNameObservable(0), nullptr);
  EXPECT_EQ(mPool.Song(), &mSong);
}

TEST_F(PatternPoolTest, GrowingMakesPatternsOfTheDefaultLengthWithTheSongsTracks) {
  // Only after events are expected in this log: a pattern is announced once it is in the pool with
  // its tracks, which is why the text can list them.
  TEventLog added(mPool.PatternWasAddedObservable(), &DescribePatternAdded);
  Gesture([&] { mPool.SetNumberOfPatterns(3); });
  EXPECT_EQ(LastStepName(), "Change Number of Patterns");
  ASSERT_EQ(mPool.PatternCount(), 3);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(mPool.Pattern(p)->NumberOfLines(), 64);
    EXPECT_EQ(mPool.Pattern(p)->IndexInPool(), p);
    EXPECT_EQ(TrackClasses(p), (std::vector<std::string>{"TPatternTrack", "TPatternMasterTrack"}));
    EXPECT_EQ(mPool.PatternTrack(p, 1)->PatternIndex(), p);
    EXPECT_EQ(mPool.PatternTrack(p, 1)->TrackIndex(), 1);
  }
  EXPECT_EQ(added.Take(), (TTexts{"after 0: TPatternTrack(-1) TPatternMasterTrack(-1)",
                                  "after 1: TPatternTrack(-1) TPatternMasterTrack(-1)",
                                  "after 2: TPatternTrack(-1) TPatternMasterTrack(-1)"}));
  EXPECT_EQ(mPool.TrackCountOfFirstPattern(), 2);
  EXPECT_EQ(mPool.SequencerAndGroupTrackCount(), 1);

  // Growing by three patterns is one step, so a single undo takes all of them out. Redo must also
  // restore what each track knows of its place, hence the index checks after it.
  mSong.Undo();
  EXPECT_EQ(mPool.PatternCount(), 0);
  mSong.Redo();
  EXPECT_EQ(mPool.PatternCount(), 3);
  EXPECT_EQ(TrackClasses(2), (std::vector<std::string>{"TPatternTrack", "TPatternMasterTrack"}));
  EXPECT_EQ(mPool.PatternTrack(2, 1)->PatternIndex(), 2);

  // The new default applies to the pattern made next, number 3. It is also the answer for number
  // 9, which does not exist.
  mPool.DefaultPatternLengthObservable() = 32;
  mPool.SetNumberOfPatterns(4);
  EXPECT_EQ(mPool.Pattern(3)->NumberOfLines(), 32);
  EXPECT_EQ(mPool.NumberOfLines(3), 32);
  EXPECT_EQ(mPool.NumberOfLines(9), 32);
}

TEST_F(PatternPoolTest, ShrinkingReleasesTheAliasesOfTheRemovedPatterns) {
  mPool.SetNumberOfPatterns(4);
  // Three aliases for three cases: one that points at a pattern about to go, one between patterns
  // that stay, and one that belongs to a removed pattern itself. Only the first has to be
  // released.
  mPool.PatternTrack(0, 1)->SetAlias(3);
  mPool.PatternTrack(0, 0)->SetAlias(1);
  mPool.PatternTrack(3, 0)->SetAlias(2);
  TEventLog removed(mPool.PatternWasRemovedObservable(), &DescribePatternRemoved);
  mPool.SetNumberOfPatterns(2);
  EXPECT_EQ(mPool.PatternCount(), 2);
  EXPECT_FALSE(mPool.PatternTrack(0, 1)->IsAlias());
  EXPECT_EQ(mPool.PatternTrack(0, 0)->AliasPatternIndex(), 1);
  // Patterns go from the end, 3 before 2, so the index in each event was still right for the
  // pattern it names.
  EXPECT_EQ(removed.Take(), (TTexts{"after 3 lines 64", "after 2 lines 64"}));
  // Nothing bounds the count: below 1 every pattern goes.
  mPool.SetNumberOfPatterns(-1);
  EXPECT_EQ(mPool.PatternCount(), 0);
}

TEST_F(PatternPoolTest, SettingTheLinesOfTheCurrentPatternKeepsTheEditLineInside) {
  mPool.SetNumberOfPatterns(2);
  TEventLog changed(mPool.NumberOfLinesInPatternChangedObservable(), &DescribeLinesChanged);
  mPool.SetEditLine(40);
  // The sequence plays pattern 0, so shortening pattern 1 to 16 lines leaves the edit line at 40.
  // The same change to pattern 0 pulls it to 15, the last line that is left.
  Gesture([&] { mPool.SetNumberOfLines(1, 16); });
  EXPECT_EQ(LastStepName(), "Set Number of Lines in Pattern");
  EXPECT_EQ(mPool.EditLine(), 40);
  EXPECT_EQ(mPool.NumberOfLines(1), 16);
  mPool.SetNumberOfLines(0, 16);
  EXPECT_EQ(mPool.EditLine(), 15);
  EXPECT_EQ(changed.Take(), (TTexts{"before 1 lines 64", "after 1 lines 16", "before 0 lines 64",
                                    "after 0 lines 16"}));
  // The pattern's limits hold; a pattern the pool lacks changes nothing.
  mPool.SetNumberOfLines(0, 1000);
  // The length is held between 1 and 512: 1000 becomes 512, and the 0 further down becomes 1,
  // which in turn forces the edit line to 0.
  EXPECT_EQ(mPool.NumberOfLines(0), 512);
  mPool.SetNumberOfLines(7, 8);
  mPool.SetNumberOfLines(0, 0);
  EXPECT_EQ(mPool.NumberOfLines(0), 1);
  EXPECT_EQ(mPool.EditLine(), 0);
}

TEST_F(PatternPoolTest, LineListenersHearEveryTrackOfEveryPattern) {
  mPool.SetNumberOfPatterns(2);
  std::vector<std::string> heard;
  TListener a{"a", heard, &mPool};
  mPool.AddListener(&a, &TListener::Heard);
  mPool.PatternTrack(1, 1)->SetLine(3, NoteLine(u"C-4"), false);
  mPool.PatternTrack(1, 1)->SetLine(3, EmptyPatternLine(), false);
  // Each text is listener, pattern/track/line, then the old and the new line around a > sign. An
  // empty line reads as a single dash, so setting the note gives ->C-4...... and clearing it gives
  // C-4......>-.
  EXPECT_EQ(heard, (TTexts{"a 1/1/3 ->C-4......", "a 1/1/3 C-4......>-"}));
  heard.clear();
  // Patterns that come later too, and none after the listener went.
  mPool.SetNumberOfPatterns(3);
  mPool.PatternTrack(2, 0)->SetLine(0, NoteLine(u"D-4"), false);
  mPool.RemoveListener(&a, &TListener::Heard);
  mPool.PatternTrack(2, 0)->SetLine(1, NoteLine(u"D-4"), false);
  EXPECT_EQ(heard, (TTexts{"a 2/0/0 ->D-4......"}));
}

// One pattern, and the listeners a, b and c registered in this order (d
// not).
class PatternPoolListenerTest : public PatternPoolTest {
 protected:
  // The members below are already set up when this body runs, so their addresses can be handed to
  // the pool. The order of the loop is the order in which they are called.
  PatternPoolListenerTest() {
    mPool.SetNumberOfPatterns(1);
    for (TListener* pListener : {&a, &b, &c}) {
      mPool.AddListener(pListener, &TListener::Heard);
    }
  }

  // Declared before the listeners because each of them binds a reference to it while it is being
  // built.
  std::vector<std::string> heard;
  TListener a{"a", heard, &mPool};
  TListener b{"b", heard, &mPool};
  TListener c{"c", heard, &mPool};
  TListener d{"d", heard, &mPool};
};

TEST_F(PatternPoolListenerTest, AListenerThatRemovesItselfOrAnotherMakesNoneBeSkipped) {
  // Taking a out while it is being called moves b into its place. A plain walk by index would then
  // go on with c and miss b, so the pool has to correct its position on removal.
  a.mpRemove = &a;
  const auto line = [&](int index) {
    mPool.PatternTrack(0, 0)->SetLine(index, NoteLine(u"C-4"), false);
  };
  line(1);
  EXPECT_EQ(heard, (TTexts{"a 0/0/1 ->C-4......", "b 0/0/1 ->C-4......", "c 0/0/1 ->C-4......"}));
  heard.clear();
  // One that removes the one before it, and one that adds another.
  c.mpRemove = &b;
  c.mpAdd = &d;
  line(2);
  EXPECT_EQ(heard, (TTexts{"b 0/0/2 ->C-4......", "c 0/0/2 ->C-4......", "d 0/0/2 ->C-4......"}));
  heard.clear();
  // One that removes the one after it: that one is not called.
  c.mpRemove = &d;
  line(3);
  EXPECT_EQ(heard, (TTexts{"c 0/0/3 ->C-4......"}));
}

TEST_F(PatternPoolListenerTest, ARemovalInsideANestedNotificationMakesNoneOfTheOuterBeSkipped) {
  // a writes a line while it hears one; in that inner notification b
  // removes a, which the outer one has called already.
  a.mpWrite = mPool.PatternTrack(0, 0);
  b.mpRemove = &a;
  mPool.PatternTrack(0, 0)->SetLine(1, NoteLine(u"C-4"), false);
  EXPECT_EQ(heard, (TTexts{"a 0/0/1 ->C-4......", "a 0/0/9 ->D-4......", "b 0/0/9 ->D-4......",
                           "c 0/0/9 ->D-4......", "b 0/0/1 ->C-4......", "c 0/0/1 ->C-4......"}));
  heard.clear();
  // A listener that throws ends the notification; the next one starts afresh.
  c.mThrow = true;
  EXPECT_THROW(mPool.PatternTrack(0, 0)->SetLine(2, NoteLine(u"C-4"), false), TReadableException);
  mPool.RemoveListener(&b, &TListener::Heard);
  mPool.PatternTrack(0, 0)->SetLine(3, NoteLine(u"C-4"), false);
  EXPECT_EQ(heard, (TTexts{"b 0/0/2 ->C-4......", "c 0/0/2 ->C-4......", "c 0/0/3 ->C-4......"}));
}

// Patterns are shared (events, mirrors, scripts hold them): one that
// outlives its pool must not call back into it.
TEST_F(PatternPoolTest, APatternThatOutlivesItsPoolNoLongerCallsIt) {
  std::vector<std::string> heard;
  // Holds the pattern beyond the block below, at whose end the song, its pool and the listener are
  // destroyed.
  TPtr<TPattern> pPattern;
  {
    TTestPatternSong song;
    song.Pool().SetNumberOfPatterns(1);
    // Gone before the song at the end of the block. The list it writes to lives outside, so a call
    // that still came through would be seen there, if it did not crash first.
    TListener listener{"a", heard, &song.Pool()};
    song.Pool().AddListener(&listener, &TListener::Heard);
    pPattern = song.Pool().Pattern(0);
  }
  pPattern->Track(0)->SetLine(1, NoteLine(u"C-4"), true);
  EXPECT_EQ(heard, TTexts{});
}

TEST_F(PatternPoolTest, TrackEditsReachEveryPatternAndNameTheirSteps) {
  mPool.SetNumberOfPatterns(3);
  // An alias in the first track of the last pattern, to follow through the insertion, the swap and
  // the deletion.
  mPool.PatternTrack(2, 0)->SetAlias(1);
  TEventLog tracks(mPool.PatternTrackWasAddedObservable(), &DescribeTrackEvent);
  TEventLog removed(mPool.PatternTrackWasRemovedObservable(), &DescribeTrackEvent);
  TEventLog swapped(mPool.PatternTracksSwappedObservable(), &DescribeTrackEvent);
  TEventLog aliases(mPool.PatternTrackAliasChangedObservable(), &DescribeTrackEvent);

  // The song's own track list is kept in step by hand, since the pool builds its patterns after
  // it. Kind 2 is the one that gives a TPatternSendTrack.
  mSong.mTracks.insert(mSong.mTracks.begin() + 1, TTestPatternSong::TTrack{2});
  Gesture([&] { mPool.InsertTrack(2, 1); });
  EXPECT_EQ(LastStepName(), "Insert Track");
  EXPECT_EQ(TrackClasses(0), (std::vector<std::string>{"TPatternTrack", "TPatternSendTrack",
                                                       "TPatternMasterTrack"}));
  EXPECT_EQ(mPool.PatternTrack(2, 2)->TrackIndex(), 2);
  EXPECT_EQ(tracks.Take(), (TTexts{"after added 0/1 alias -1", "after added 1/1 alias -1",
                                   "after added 2/1 alias -1"}));

  // The alias travels with its track: it was in 2/0 and is in 2/1 afterwards, still pointing at
  // pattern 1, where the same two tracks were swapped as well.
  Gesture([&] { mPool.SwapTracks(0, 1); });
  EXPECT_EQ(LastStepName(), "Swap Tracks");
  EXPECT_EQ(mPool.PatternTrack(2, 1)->AliasPatternIndex(), 1);
  EXPECT_EQ(mPool.PatternTrack(2, 1)->TrackIndex(), 1);
  EXPECT_EQ(swapped.Take(),
            (TTexts{"after swapped 0/0<>1", "after swapped 1/0<>1", "after swapped 2/0<>1"}));

  // Deleting releases the track's aliases first.
  Gesture([&] { mPool.DeleteTrack(1); });
  EXPECT_EQ(LastStepName(), "Delete Track");
  EXPECT_EQ(TrackClasses(2),
            (std::vector<std::string>{"TPatternSendTrack", "TPatternMasterTrack"}));
  EXPECT_EQ(aliases.Take(), (TTexts{"before alias 2/1 1", "after alias 2/1 -1"}));
  EXPECT_EQ(removed.Take(),
            (TTexts{"after removed 0/1", "after removed 1/1", "after removed 2/1"}));

  // One undo brings back the track in each pattern and also the alias that was released on the
  // way.
  mSong.Undo();
  EXPECT_EQ(mPool.PatternTrack(2, 1)->AliasPatternIndex(), 1);
  EXPECT_EQ(TrackClasses(1), (std::vector<std::string>{"TPatternSendTrack", "TPatternTrack",
                                                       "TPatternMasterTrack"}));
}

// A track that reads its alias from a file says nothing of it: the half
// before the change would have no half after it.
TEST_F(PatternPoolTest, ReadingAliasesAnnouncesNoHalfChanges) {
  mPool.SetNumberOfPatterns(3);
  // One alias points back to a pattern read earlier, the other forward from pattern 0 to pattern
  // 2, which does not exist yet at the moment the alias is read. Both must be in place once the
  // read is over.
  mPool.PatternTrack(2, 0)->SetAlias(1);
  mPool.PatternTrack(0, 1)->SetAlias(2);
  const std::string xml = mSong.Xml();
  TEventLog aliases(mPool.PatternTrackAliasChangedObservable(), &DescribeTrackEvent);
  mSong.ReadXml(xml);
  EXPECT_EQ(aliases.Take(), TTexts{});
  EXPECT_EQ(mPool.PatternTrack(2, 0)->AliasTarget(), mPool.PatternTrack(1, 0));
  EXPECT_EQ(mPool.PatternTrack(0, 1)->AliasPatternIndex(), 2);
  // Edits after reading are announced as before.
  mPool.PatternTrack(2, 0)->ReleaseAlias();
  EXPECT_EQ(aliases.Take(), (TTexts{"before alias 2/0 1", "after alias 2/0 -1"}));
}

TEST_F(PatternPoolTest, NameChangesAndPatternSwapsAreAnnounced) {
  mPool.SetNumberOfPatterns(2);
  // A name bang carries no data and is none of the track events, so this describer reports it as
  // bang.
  TEventLog names(mPool.PatternNameBang(), &DescribeTrackEvent);
  TEventLog swapped(mPool.PatternsSwappedObservable(), &DescribePatternsSwapped);
  *mPool.PatternNameObservable(1) = TString(u"Verse");
  EXPECT_EQ(names.Take(), (TTexts{"before bang", "after bang"}));
  TPattern* pFirst = mPool.Pattern(0);
  // Swaps the entries of the list directly, without a method of the pool. The pool has to notice,
  // send the event and renumber both patterns along with their tracks.
  mPool.Patterns().Swap(0, 1);
  EXPECT_EQ(swapped.Take(), (TTexts{"after 0<>1"}));
  EXPECT_EQ(pFirst->IndexInPool(), 1);
  EXPECT_EQ(pFirst->Track(0)->PatternIndex(), 1);
  EXPECT_EQ(VelmoraTest::Utf8(mPool.Pattern(0)->Name()), "Verse");
}

// Pattern 0 is given a length, a name, a line and an alias beforehand, so that each of them has to
// be gone afterwards and not just the extra patterns.
TEST_F(PatternPoolTest, ResetLeavesOneEmptyPatternOfTheDefaultLength) {
  mPool.SetNumberOfPatterns(3);
  mPool.SetNumberOfLines(0, 12);
  mPool.Pattern(0)->SetName(u"Intro");
  mPool.PatternTrack(0, 0)->SetLine(4, NoteLine(u"C-4"), false);
  mPool.PatternTrack(0, 1)->SetAlias(2);
  mPool.SetEditLine(9);
  mPool.Reset();
  EXPECT_EQ(mPool.PatternCount(), 1);
  EXPECT_EQ(mPool.NumberOfLines(0), 64);
  EXPECT_EQ(VelmoraTest::Utf8(mPool.Pattern(0)->Name()), "");
  EXPECT_FALSE(mPool.Pattern(0)->HasContent());
  EXPECT_FALSE(mPool.PatternTrack(0, 1)->IsAlias());
  EXPECT_EQ(mPool.EditLine(), 0);
}

TEST_F(PatternPoolTest, MovingTheEditLineMovesAStoppedEngineThatFollows) {
  // Optional, so the test can start with no engine at all and create one partway through.
  std::optional<TFakeEngine> engine;
  mPool.SetEditLine(3);
  mSong.mEditBlocked = true;
  mPool.SetEditLine(4);  // no engine
  engine.emplace();
  mPool.SetEditLine(5);
  engine->mPlaying = true;
  mPool.SetEditLine(6);
  engine->mPlaying = false;
  engine->mStateByte = true;
  mPool.SetEditLine(7);
  engine->mStateByte = false;
  mSong.mEditBlocked = false;
  mPool.SetEditLine(8);
  EXPECT_EQ(engine->mPlaybackLines, (TFakeEngine::TMoves{{5, false}}));
}

// Counts how often the pool recomputes its marks. Loading, undo and redo touch many patterns and
// positions, and recomputing for each would repeat the work on half-restored data.
TEST_F(PatternPoolTest, LoadingAndRestoringComputeTheMarksOnceAtTheirEnd) {
  mPool.SetNumberOfPatterns(3);
  mPool.mMarkUpdates = 0;
  // An edit of the used patterns outside both updates at once.
  mSequence.SetPatternAt(0, 2, false);
  EXPECT_EQ(mPool.mMarkUpdates, 1);

  const std::string xml = mSong.Xml();
  mPool.mMarkUpdates = 0;
  mSong.ReadXml(xml);
  EXPECT_EQ(mPool.mMarkUpdates, 1);
  EXPECT_EQ(mSong.Xml(), xml);

  // Pattern 4 lies past the three patterns of the pool, so this one step also grows the pool to
  // five. Undo has to take back both and still updates once.
  Gesture([&] { mSequence.SetPatternAt(0, 4, false); });
  mPool.mMarkUpdates = 0;
  mSong.Undo();
  EXPECT_EQ(mPool.PatternCount(), 3);
  EXPECT_EQ(mPool.mMarkUpdates, 1);
  mSong.Redo();
  EXPECT_EQ(mPool.PatternCount(), 5);
  // The counter was not reset after the undo, so 2 means one update for each of the two.
  EXPECT_EQ(mPool.mMarkUpdates, 2);
}

TEST_F(PatternPoolTest, ASongWrittenAndReadBackWritesTheSame) {
  // One track of each kind. As the class names show, 0 is a plain track, 3 a group, 1 the master
  // and 2 a send track, and the copy below is built with the same list.
  mSong.mTracks = {{0}, {3}, {1}, {2}};
  mPool.SetNumberOfPatterns(3);
  mPool.HighliteStepObservable() = 4;
  // The angle brackets have to be escaped in the file, which is looked for near the end of the
  // test.
  mPool.Pattern(1)->SetName(u"Chorus <1>");
  mPool.SetNumberOfLines(2, 48);
  mPool.PatternTrack(0, 0)->SetLine(7, NoteLine(u"C#5"), false);
  mPool.PatternTrack(2, 0)->SetAlias(0);
  mPool.PatternTrack(1, 2)->ColorEnabledObservable() = true;
  mPool.PatternTrack(1, 2)->ColorObservable() = TColor(10, 20, 30);
  mSequence.SetSongLength(3);
  mSequence.SetPatternAt(1, 2, false);
  mSequence.Entry(2)->SectionStartObservable() = true;
  mSequence.Entry(2)->MutedTracks().Append(1);
  mSequence.LoopSelection().SetRange(1, 2);
  mSequence.SequenceSelection().SetRange(0, 2);
  mSequence.SetCurrentPosition(2);
  const std::string xml = mSong.Xml();

  TTestPatternSong copy({0, 3, 1, 2});
  copy.ReadXml(xml);
  // Writing the copy again and comparing whole texts covers each saved value at once. The checks
  // after it look at what the text alone can't show, such as whether the alias resolves.
  EXPECT_EQ(copy.Xml(), xml);
  EXPECT_EQ(copy.Pool().PatternCount(), 3);
  EXPECT_EQ(VelmoraTest::Utf8(DocumentNodeClassName(copy.Pool().PatternTrack(1, 1))),
            "TPatternGroupTrack");
  EXPECT_EQ(Text(*copy.Pool().PatternTrack(2, 0), 7), "C#5......");
  EXPECT_EQ(copy.Pool().NumberOfLines(2), 48);
  EXPECT_EQ(copy.Sequence().MutedTracksOf(2), mSequence.MutedTracksOf(2));
  EXPECT_EQ(copy.Sequence().CurrentPosition(), 2);
  // Only position 1 was given pattern 2, so the current position 2 still stands for pattern 0.
  EXPECT_EQ(copy.Sequence().CurrentPattern(), copy.Pool().Pattern(0));
  for (const char* element : {"<PatternGroupTrack>", "<PatternSendTrack>", "<PatternMasterTrack>",
                              "<HighliteStep>4</HighliteStep>", "<Name>Chorus &lt;1&gt;</Name>"}) {
    EXPECT_NE(xml.find(element), std::string::npos) << element;
  }
  // Clipboards and the edit line are not saved.
  EXPECT_EQ(xml.find("ClipBoards"), std::string::npos);
  EXPECT_EQ(xml.find("TempClipboard"), std::string::npos);
}

TEST_F(PatternPoolTest, AnUnregisteredTrackClassFailsTheRead) {
  mPool.SetNumberOfPatterns(1);
  // Both the opening and the closing tag are renamed, so the text stays well-formed and the read
  // fails at creating the track, not in the parser.
  const std::string xml = VelmoraTest::Replaced(
      VelmoraTest::Replaced(mSong.Xml(), "<PatternMasterTrack>", "<PatternMysteryTrack>"),
      "</PatternMasterTrack>", "</PatternMysteryTrack>");
  try {
    mSong.ReadXml(xml);
    // Reached only when the read did not throw, and it makes the test fail in that case.
    FAIL() << "read";
  } catch (const TReadableException& exception) {
    EXPECT_NE(VelmoraTest::Utf8(exception.Message()).find("Failed to create an object of type"),
              std::string::npos);
  }
}

}  // namespace velmora
