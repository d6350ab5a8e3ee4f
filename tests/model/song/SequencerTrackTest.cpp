/*
 * Exercises the four kinds of track, partly as loose objects and partly inside a fake song that
 * supplies neighbours, patterns, selection and cursor. The base fixture holds that song, and the
 * two fixtures derived from it fill it with nested groups or with a single track, a master and
 * three patterns. The tests set one property and check what follows from it: the effective state
 * from solo, parents from order and levels, moved commands and cursor from hidden columns. Solo
 * also depends on the global player preferences, which a scope object creates and destroys around
 * a test. The last tests save, load and clone tracks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/LineTestSupport.h"
#include "model/song/SongTestSupport.h"

namespace velmora {

// A device of any name, to ask the tracks about.
class TNamedTestDevice : public TEffectDevice {
 public:
  explicit TNamedTestDevice(const char16_t* name)
      : TEffectDevice(TString(name), TString(name), TString()) {
    UpdateElementName();
  }
};

namespace {

using TState = TSequencerTrackTypes::TTrackState;
constexpr TState kActive = TSequencerTrackTypes::kActive;
constexpr TState kOff = TSequencerTrackTypes::kOff;
constexpr TState kMute = TSequencerTrackTypes::kMute;

// The instance's player preferences for the test's time, real solo as asked.
class TPrefsScope {
 public:
  // The solo tests declare the scope ahead of their local tracks, so the preferences exist before
  // those tracks and are destroyed after them.
  explicit TPrefsScope(bool realSolo) {
    TPlayerPrefs::Create(false)->mRealSoloEnabled = realSolo;
  }
  ~TPrefsScope() { TPlayerPrefs::Destroy(); }
};

// Keeps the list's order, so comparing with an expected vector checks the order of the tracks as
// well as which ones are there.
std::vector<std::string> Names(const TList<TSequencerTrack*>& tracks) {
  std::vector<std::string> names;
  for (const TSequencerTrack* pTrack : tracks) {
    names.push_back(VelmoraTest::Utf8(pTrack->Name()));
  }
  return names;
}

std::vector<std::string> Texts(const TList<TString>& texts) {
  std::vector<std::string> result;
  for (const TString& text : texts) {
    result.push_back(VelmoraTest::Utf8(text));
  }
  return result;
}

// Google Test builds a new fixture object for each test, so tracks and patterns added to the song
// never carry over from one test to the next.
class SequencerTrack : public TSongModelSuite {
 protected:
  TPtr<TFakeSong> mpSong{new TFakeSong()};
};

// ---- defaults and devices

TEST_F(SequencerTrack, EachKindStartsWithItsColumnsAndPlainState) {
  struct TCase {
    TPtr<TSequencerTrack> mpTrack;
    TSequencerTrack::TType mType;
    int mNoteColumns;
    bool mVolume;
    // A sequencer track starts at 5 with the volume sub-column shown, which accounts for 2 of
    // them. Kinds without note columns report 0.
    int mPositions;
  };
  const TCase cases[] = {
      {TPtr<TSequencerTrack>(new TSequencerTrack()), TSequencerTrack::kSequencer, 1, true, 5},
      {TPtr<TSequencerTrack>(new TSequencerMasterTrack()), TSequencerTrack::kMaster, 0, false, 0},
      {TPtr<TSequencerTrack>(new TSequencerSendTrack()), TSequencerTrack::kSend, 0, false, 0},
      {TPtr<TSequencerTrack>(new TSequencerGroupTrack()), TSequencerTrack::kGroup, 0, false, 0},
  };
  for (const TCase& c : cases) {
    const TSequencerTrack& track = *c.mpTrack;
    SCOPED_TRACE(int(c.mType));
    EXPECT_EQ(track.Type(), c.mType);
    EXPECT_EQ(track.NumberOfVisibleNoteColumns(), c.mNoteColumns);
    EXPECT_EQ(track.NumberOfVisibleEffectColumns(), 1);
    EXPECT_EQ(track.VolumeColumnIsVisible(), c.mVolume);
    EXPECT_FALSE(track.PanningColumnIsVisible());
    EXPECT_FALSE(track.DelayColumnIsVisible());
    EXPECT_FALSE(track.SampleEffectColumnIsVisible());
    EXPECT_EQ(track.PositionsPerNoteColumn(), c.mPositions);
    EXPECT_EQ(track.State(), kActive);
    EXPECT_EQ(track.EffectiveState(), kActive);
    EXPECT_FALSE(track.IsSoloed());
    EXPECT_EQ(track.TrackRouting(), 0);
    EXPECT_EQ(track.GroupNestingLevel(), 0);
    EXPECT_TRUE(track.IsVisible());
    EXPECT_FALSE(track.IsCollapsed());
    EXPECT_FALSE(track.IsCollapsedOrHidden());
    // These tracks were never added to a song, and -1 stands for having no place in one.
    EXPECT_EQ(track.TrackIndex(), -1);
    // The four kinds share this name, so it cannot tell them apart; Type() does.
    EXPECT_EQ(track.TrackKindName(), TString(u"Track"));
    ASSERT_NE(track.TrackDeviceChain(), nullptr);
    EXPECT_EQ(track.TrackDeviceChain()->DeviceCount(), 0);
    EXPECT_EQ(TTrackFilterDeviceChain::FindOwnerSequencerTrack(track.TrackDeviceChain()), &track);
    // Comparing addresses shows that repeated calls hand out one and the same handle object rather
    // than two equal ones.
    EXPECT_EQ(&c.mpTrack->ScriptingHandle(), &c.mpTrack->ScriptingHandle());
    EXPECT_EQ(c.mpTrack->ScriptingHandle().Owner(), c.mpTrack.Get());
  }
}

TEST_F(SequencerTrack, EachKindRefusesTheDevicesItCannotRun) {
  const char16_t* const devices[] = {u"Delay", u"#Send", u"#Multiband Send",
                                     u"*Velocity Tracker", u"*Key Tracker", u"*LFO"};
  struct TCase {
    TPtr<TSequencerTrack> mpTrack;
    std::vector<bool> mAccepts;  // in the order of `devices`
  };
  // Read together: the delay and the LFO are taken by all four kinds, the two sends by all but the
  // master, and the two trackers by the sequencer track alone.
  const TCase cases[] = {
      {TPtr<TSequencerTrack>(new TSequencerTrack()), {true, true, true, true, true, true}},
      {TPtr<TSequencerTrack>(new TSequencerMasterTrack()),
       {true, false, false, false, false, true}},
      {TPtr<TSequencerTrack>(new TSequencerSendTrack()), {true, true, true, false, false, true}},
      {TPtr<TSequencerTrack>(new TSequencerGroupTrack()), {true, true, true, false, false, true}},
  };
  for (const TCase& c : cases) {
    for (size_t i = 0; i < std::size(devices); ++i) {
      TPtr<TNamedTestDevice> pDevice(new TNamedTestDevice(devices[i]));
      EXPECT_EQ(c.mpTrack->AcceptsTrackDevice(pDevice.Get()), c.mAccepts[i])
          << int(c.mpTrack->Type()) << " " << VelmoraTest::Utf8(TString(devices[i]));
      // A custom name does not smuggle a refused device in.
      pDevice->SetCustomName(TString(u"Renamed"));
      EXPECT_EQ(c.mpTrack->AcceptsTrackDevice(pDevice.Get()), c.mAccepts[i]);
    }
  }
}

TEST_F(SequencerTrack, TheStateSetterOfTheBaseTakesOnlyKnownStates) {
  TSequencerTrack track;
  // 2 is the number of kMute. The refused numbers 3 and -1 return false and leave the state at
  // kMute instead of falling back to a default.
  EXPECT_TRUE(track.SetTrackState(2));
  EXPECT_EQ(track.State(), kMute);
  EXPECT_FALSE(track.SetTrackState(3));
  EXPECT_FALSE(track.SetTrackState(-1));
  EXPECT_EQ(track.State(), kMute);
}

// ---- solo

TEST_F(SequencerTrack, RealSoloPlaysASoloedTrackWhateverItsOwnState) {
  TPrefsScope prefs(true);
  TSequencerTrack track;
  // With real solo, the track's own state and the effective one are kept apart. Soloing lifts only
  // the effective state, so State() still holds kOff for the unsoloing to fall back to.
  track.SetState(kOff);
  track.SetSoloed(true);
  EXPECT_EQ(track.State(), kOff);
  EXPECT_EQ(track.EffectiveState(), kActive);
  track.SetSoloed(false);
  EXPECT_EQ(track.EffectiveState(), kOff);

  // The song's solo silences another track; its own state stays.
  TSequencerTrack other;
  other.ApplySoloState(kMute);
  EXPECT_EQ(other.State(), kActive);
  EXPECT_EQ(other.EffectiveState(), kMute);
  // Recomputing must not forget the song's silencing: worked out from the track's own state alone,
  // the result here would be kActive.
  other.UpdateEffectiveState();
  EXPECT_EQ(other.EffectiveState(), kMute);
  // Unsoloing gives it back its own state.
  other.ApplySoloState(kActive);
  EXPECT_EQ(other.EffectiveState(), kActive);
}

TEST_F(SequencerTrack, PlainSoloWritesTheStateItself) {
  TPrefsScope prefs(false);
  TSequencerTrack track;
  track.SetState(kMute);
  EXPECT_EQ(track.EffectiveState(), kMute);
  // Without real solo there is no separate layer: soloing overwrites kMute with kActive in State()
  // itself, and the effective state equals it after each step.
  track.SetSoloed(true);
  EXPECT_EQ(track.State(), kActive);
  EXPECT_EQ(track.EffectiveState(), kActive);

  // The state the song applies also lands in State() and clears the soloed flag, so a track
  // silenced by another one's solo no longer counts as soloed.
  track.ApplySoloState(kOff);
  EXPECT_FALSE(track.IsSoloed());
  EXPECT_EQ(track.State(), kOff);
  EXPECT_EQ(track.EffectiveState(), kOff);
}

TEST_F(SequencerTrack, WithoutPreferencesSoloIsPlain) {
  // No preferences scope is made in this test. The result tells the two modes apart: real solo
  // would have left State() at kOff.
  TSequencerTrack track;
  track.SetState(kOff);
  track.SetSoloed(true);
  EXPECT_EQ(track.State(), kActive);
}

// ---- groups and routing

// [A(1), B(2), G2(group, 1), G1(group, 0), Master]
class SequencerTrackGroups : public SequencerTrack {
 protected:
  // The order of these calls is part of the layout, because members stand before their group. B at
  // level 2 belongs to G2 at level 1; A at level 1 passes over G2, which is on its own level, and
  // belongs to G1 at level 0.
  void SetUp() override {
    mpA = mpSong->AddTrack<TSequencerTrack>(u"A", 1);
    mpB = mpSong->AddTrack<TSequencerTrack>(u"B", 2);
    mpG2 = mpSong->AddTrack<TSequencerGroupTrack>(u"G2", 1);
    mpG1 = mpSong->AddTrack<TSequencerGroupTrack>(u"G1", 0);
    mpMaster = mpSong->AddTrack<TSequencerMasterTrack>(u"Master");
  }
  // Raw pointers that hold no reference, so they are good only as long as the song keeps its
  // tracks.
  TSequencerTrack* mpA = nullptr;
  TSequencerTrack* mpB = nullptr;
  TSequencerGroupTrack* mpG2 = nullptr;
  TSequencerGroupTrack* mpG1 = nullptr;
  TSequencerTrack* mpMaster = nullptr;
};

TEST_F(SequencerTrackGroups, MembersAndParentsFollowFromOrderAndLevels) {
  TList<TSequencerTrack*> members;
  // Members come back in reverse list order: going backwards from G1 gives G2, B, A. Without
  // recursion B is left out, because it is a member of G2 and not directly of G1.
  mpG1->MemberTracks(members, false);
  EXPECT_EQ(Names(members), (std::vector<std::string>{"G2", "A"}));
  members.ReleaseAll();
  mpG1->MemberTracks(members, true);
  EXPECT_EQ(Names(members), (std::vector<std::string>{"G2", "B", "A"}));
  members.ReleaseAll();
  mpG2->MemberTracks(members, true);
  EXPECT_EQ(Names(members), (std::vector<std::string>{"B"}));

  EXPECT_EQ(mpB->ParentGroup(), mpG2);
  EXPECT_EQ(mpA->ParentGroup(), mpG1);
  EXPECT_EQ(mpG2->ParentGroup(), mpG1);
  EXPECT_EQ(mpG1->ParentGroup(), nullptr);
  EXPECT_TRUE(mpB->IsInsideGroup(mpG1));
  EXPECT_TRUE(mpB->IsInsideGroup(mpG2));
  // A stands before G2 in the list but shares its level 1, which makes the two siblings. Order
  // alone does not make a member.
  EXPECT_FALSE(mpA->IsInsideGroup(mpG2));
  EXPECT_FALSE(mpMaster->IsInsideGroup(mpG1));

  // Outside a song there are no groups.
  TSequencerTrack loose;
  loose.SetGroupNestingLevel(1);
  EXPECT_EQ(loose.ParentGroup(), nullptr);
}

TEST_F(SequencerTrackGroups, ARoutingNeverReachesOutOfMoreGroupsThanEncloseTheTrack) {
  struct TCase {
    int mRouting;
    int mLevel;
    int mExpected;
  };
  // A routing of -n means the nth enclosing group, counted outwards, so it can go no lower than
  // minus the nesting level: -3 at level 1 becomes -1, and -2 at level 0 becomes 0, the master.
  // Positive routings have no such limit, so 2 at level 0 stays.
  for (const TCase& c : {TCase{-3, 1, -1}, TCase{-1, 1, -1}, TCase{-2, 0, 0}, TCase{-1, 0, 0},
                         TCase{2, 0, 2}, TCase{-2, 3, -2}}) {
    TSequencerTrack track;
    // The order matters: the track is still at level 0 when it gets its routing. That -2 reads
    // back as -2 once the level is 3 means the setter stores the value uncut and the limit follows
    // the level set later.
    track.SetTrackRouting(c.mRouting);
    track.SetGroupNestingLevel(c.mLevel);
    EXPECT_EQ(track.TrackRouting(), c.mExpected) << c.mRouting << " at " << c.mLevel;
  }

  // Moving B out of its groups brings its routing back to the master.
  mpB->SetTrackRouting(-2);
  // A null group stands for the top level, so B drops from level 2 to 0.
  mpB->SetGroupParent(nullptr, false);
  EXPECT_EQ(mpB->GroupNestingLevel(), 0);
  EXPECT_EQ(mpB->TrackRouting(), 0);
}

TEST_F(SequencerTrackGroups, AGroupTakesItsMembersAlongWhenItMoves) {
  // G2 becomes a member of a group at level 2: B follows one level deeper.
  TSequencerGroupTrack outer;
  outer.SetGroupNestingLevel(2);
  mpB->SetTrackRouting(-2);
  // The new level comes from the group passed in, even though it is not in the song: 2 + 1 = 3 for
  // G2. B keeps its distance of one and goes from 2 to 4, where a routing of -2 is still within
  // reach.
  mpG2->SetGroupParent(&outer, true);
  EXPECT_EQ(mpG2->GroupNestingLevel(), 3);
  EXPECT_EQ(mpB->GroupNestingLevel(), 4);
  EXPECT_EQ(mpB->TrackRouting(), -2);
  // Without recursion the members stay.
  mpG2->SetGroupParent(mpG1, false);
  // G2 takes level 0 + 1 = 1 while B is left at 4, so a call without recursion can leave a gap
  // between the levels of neighbouring tracks.
  EXPECT_EQ(mpG2->GroupNestingLevel(), 1);
  EXPECT_EQ(mpB->GroupNestingLevel(), 4);
}

TEST_F(SequencerTrackGroups, RoutingTargetsAndTheTracksARoutingPassesThrough) {
  EXPECT_EQ(mpA->RoutingTargetTrack(), mpMaster);
  mpA->SetTrackRouting(-1);
  EXPECT_EQ(mpA->RoutingTargetTrack(), mpG1);
  // Two groups out from B: -1 would be G2, and -2 is G1.
  mpB->SetTrackRouting(-2);
  EXPECT_EQ(mpB->RoutingTargetTrack(), mpG1);
  // A positive routing leads to no track, so callers have to expect null here.
  mpB->SetTrackRouting(1);
  EXPECT_EQ(mpB->RoutingTargetTrack(), nullptr);

  mpB->SetTrackRouting(-1);
  mpG2->SetTrackRouting(-1);
  // RoutesInto follows the routings from track to track: B goes to G2, and G2 goes on to G1. The
  // master at the end of that path does not count. Once G2 goes straight to the master, B no
  // longer passes through G1, although G1 still encloses it.
  EXPECT_TRUE(mpB->RoutesInto(mpG2));
  EXPECT_TRUE(mpB->RoutesInto(mpG1));
  EXPECT_FALSE(mpB->RoutesInto(mpMaster));
  mpG2->SetTrackRouting(0);
  EXPECT_FALSE(mpB->RoutesInto(mpG1));
}

TEST_F(SequencerTrackGroups, RoutingNamesListGroupsOutermostFirstThenMasterThenOutputs) {
  // No engine has been made yet, so the list stops at the master. The groups run from the outside
  // in, the reverse of negative routings, where -1 is the innermost group.
  EXPECT_EQ(Texts([&] {
              TList<TString> names;
              mpB->OutputRoutingNames(names);
              return names;
            }()),
            (std::vector<std::string>{"G1", "G2", "Master"}));

  TFakeEngine engine;
  // Two pairs give two names, with channels counted from 1: the first pair is 1 + 2, the second 3
  // + 4.
  engine.mOutputPairs = 2;
  TList<TString> names;
  mpG1->OutputRoutingNames(names);
  EXPECT_EQ(Texts(names), (std::vector<std::string>{"Master", "Output 1 + 2", "Output 3 + 4"}));
  // The list is passed in again without being emptied, and the "Master" from the call before is
  // gone: the method replaces the contents instead of appending. The master does not offer itself
  // as a target.
  mpMaster->OutputRoutingNames(names);
  EXPECT_EQ(Texts(names), (std::vector<std::string>{"Output 1 + 2", "Output 3 + 4"}));
  // A running engine that is no audio device's player names none.
  engine.mRunning = true;
  mpMaster->OutputRoutingNames(names);
  EXPECT_TRUE(names.IsEmpty());
}

TEST_F(SequencerTrackGroups, FoldingHidesEveryMemberAndCollapsesTheGroup) {
  EXPECT_FALSE(mpG1->IsFolded());
  mpG2->SetCollapsed(false);
  // Folding reaches through nested groups: B is a member of G2, yet folding G1 hides it too.
  mpG1->Fold();
  EXPECT_FALSE(mpA->IsVisible());
  EXPECT_FALSE(mpB->IsVisible());
  EXPECT_FALSE(mpG2->IsVisible());
  EXPECT_TRUE(mpG1->IsCollapsed());
  EXPECT_TRUE(mpG1->IsFolded());
  // IsFolded is worked out from the members, so showing A alone ends it without a call on G1.
  mpA->SetVisible(true);
  EXPECT_FALSE(mpG1->IsFolded());

  // A group without members is folded while collapsed.
  TSequencerGroupTrack empty;
  EXPECT_FALSE(empty.IsFolded());
  empty.SetCollapsed(true);
  EXPECT_TRUE(empty.IsFolded());
}

TEST_F(SequencerTrackGroups, HidingTheSelectedTrackSelectsAVisibleGroupOrTheTrackBefore) {
  // The indices follow the order of SetUp: A 0, B 1, G2 2, G1 3, Master 4. B is selected again
  // after G2 is hidden, so the next step starts from B whatever that hiding did to the selection.
  mpSong->SetSelectedTrackIndex(1);  // B
  mpG2->SetVisible(false);
  mpSong->SetSelectedTrackIndex(1);
  mpB->SetVisible(false);
  // G2 is hidden: the next enclosing group, G1.
  EXPECT_EQ(mpSong->SelectedTrackIndex(), 3);

  // A top-level track goes to the visible track before it.
  mpSong->SetSelectedTrackIndex(4);
  mpMaster->SetVisible(false);
  EXPECT_EQ(mpSong->SelectedTrackIndex(), 3);

  // Before G1 only A is still visible.
  mpG1->SetVisible(false);
  // From G1 at 3 the search goes back past G2 at 2 and B at 1, both hidden above, and ends at A.
  EXPECT_EQ(mpSong->SelectedTrackIndex(), 0);
  // Hiding or showing a track that is not selected changes no selection.
  mpB->SetVisible(true);
  EXPECT_EQ(mpSong->SelectedTrackIndex(), 0);
}

TEST_F(SequencerTrackGroups, CollapsingTheSelectedTrackPutsTheCursorAtItsStart) {
  mpSong->AddPatterns(1);
  mpSong->SetSelectedTrackIndex(0);
  mpSong->SelectEffectColumn(0, 1);
  // B is not the selected track, so collapsing it must leave the cursor in A's effect column. Only
  // collapsing A itself moves the cursor, to place 0.
  mpB->SetCollapsed(true);
  EXPECT_EQ(mpSong->mCursor, TFakeSong::TCursor::kEffectColumn);
  mpA->SetCollapsed(true);
  EXPECT_EQ(mpSong->mCursor, TFakeSong::TCursor::kPosition);
  EXPECT_EQ(mpSong->mCursorPlace, 0);
  EXPECT_TRUE(mpA->IsCollapsedOrHidden());
}

// ---- columns

class SequencerTrackColumns : public SequencerTrack {
 protected:
  void SetUp() override {
    mpTrack = mpSong->AddTrack<TSequencerTrack>(u"Track");
    mpSong->AddTrack<TSequencerMasterTrack>(u"Master");
    mpSong->AddPatterns(3);
    mpSong->SetSelectedTrackIndex(0);
  }
  TSequencerTrack* mpTrack = nullptr;
};

TEST_F(SequencerTrackColumns, FewerNoteColumnsMoveTheMidiCommandsIntoTheLastShownOne) {
  mpTrack->SetNumberOfVisibleNoteColumns(3);
  const TPatternLine midiLine = LineFromText(u"5:---......,---......,---00..M1");
  mpSong->Lines(0, 0).SetLine(5, midiLine, false);
  mpSong->Lines(1, 0).SetLine(5, midiLine, false);
  // Pattern 2 plays pattern 0's lines: they move once, with pattern 0's.
  mpSong->MakeAlias(2, 0, 0);
  // Going from three shown columns to two hides the one with the command, which therefore moves
  // one column to the left, along with its instrument.
  mpTrack->SetNumberOfVisibleNoteColumns(2);
  for (int pattern = 0; pattern < 3; ++pattern) {
    const TPatternLine& line = mpSong->Lines(pattern, 0).Line(5);
    EXPECT_EQ(ColumnsText(line), "---......,---00..M1") << pattern;
  }

  // Unchanged and from none: nothing moves.
  mpTrack->SetNumberOfVisibleNoteColumns(2);
  // At 0 there is no shown column left to take the command, and going from 0 to 1 there is no last
  // shown column to take it from. It stays in the second column both times.
  mpTrack->SetNumberOfVisibleNoteColumns(0);
  mpTrack->SetNumberOfVisibleNoteColumns(1);
  EXPECT_EQ(ColumnsText(mpSong->Lines(0, 0).Line(5)), "---......,---00..M1");
  // Through the patterns' interface, as a pattern track sets it.
  mpSong->SetNumberOfVisibleNoteColumns(0, 2);
  // Going from two shown columns to one makes the same move as the track's own setter: the command
  // arrives in the only column left.
  mpSong->SetNumberOfVisibleNoteColumns(0, 1);
  EXPECT_EQ(ColumnsText(mpSong->Lines(1, 0).Line(5)), "---00..M1");
}

TEST_F(SequencerTrackColumns, HidingTheSubColumnUnderTheCursorMovesItLeft) {
  // With the volume shown from the start, the sub-columns now run instrument, volume, panning,
  // delay. Hiding the one under the cursor sends it to the nearest shown one on its left.
  mpTrack->SetPanningColumnVisible(true);
  mpTrack->SetDelayColumnVisible(true);
  const TPatternLineContainer& lines = mpSong->Lines(0, 0);
  using TField = TPatternLineContainer::TNoteColumnField;
  TSequencerTrack* pTrack = mpTrack;
  const std::function<void(bool)> showPanning = [=](bool on) { pTrack->SetPanningColumnVisible(on); };
  const std::function<void(bool)> showDelay = [=](bool on) { pTrack->SetDelayColumnVisible(on); };
  const std::function<void(bool)> showVolume = [=](bool on) { pTrack->SetVolumeColumnVisible(on); };
  struct TCase {
    std::function<void(bool)> mShow;
    TField mCursorField;
    TField mExpected;
  };
  // Each case hides one sub-column with the cursor in note column 1, then
  // shows it again.
  const TCase cases[] = {
      {showPanning, TField::kPanningField, TField::kVolumeField},
      {showDelay, TField::kDelayField, TField::kPanningField},
      {showVolume, TField::kVolumeField, TField::kInstrumentField},
      // The cursor elsewhere keeps its field, at its new place.
      {showVolume, TField::kDelayField, TField::kDelayField},
  };
  for (const TCase& c : cases) {
    // The + 1 puts the cursor on the second position of the field, so a cursor inside a field must
    // be recognised too. It always ends on the first position of the expected field, and that
    // place is asked for after the hiding, because hiding the volume shifts the fields behind it
    // by 2.
    mpSong->SelectNoteColumn(1, lines.NoteColumnFieldPosition(c.mCursorField) + 1);
    c.mShow(false);
    EXPECT_EQ(mpSong->SelectedNoteColumnIndex(), 1);
    EXPECT_EQ(mpSong->SelectedNoteColumn(), int(c.mExpected)) << int(c.mCursorField);
    EXPECT_EQ(mpSong->mCursorPlace, lines.NoteColumnFieldPosition(c.mExpected));
    // Shows the sub-column again so that each case starts from the same layout.
    c.mShow(true);
  }

  // Panning and volume both hidden: the instrument.
  mpTrack->SetVolumeColumnVisible(false);
  mpSong->SelectNoteColumn(0, lines.NoteColumnFieldPosition(TField::kPanningField));
  mpTrack->SetPanningColumnVisible(false);
  EXPECT_EQ(mpSong->SelectedNoteColumn(), int(TField::kInstrumentField));

  // An effect column keeps its field.
  mpSong->SelectEffectColumn(0, 3);
  mpTrack->SetDelayColumnVisible(false);
  EXPECT_EQ(mpSong->SelectedEffectColumnIndex(), 0);
  // Place 3 lies inside the field that starts at 2. The field is kept, and the cursor goes to its
  // first position, as it does in a note column.
  EXPECT_EQ(mpSong->mCursorPlace, 2);

  // On a track that is not selected the cursor is not touched.
  mpSong->SetSelectedTrackIndex(1);
  mpSong->SelectNoteColumn(0, 7);
  mpTrack->SetSampleEffectColumnVisible(true);
  EXPECT_EQ(mpSong->mCursorPlace, 7);
}

TEST_F(SequencerTrackColumns, PositionsPerNoteColumnCountTheShownSubColumns) {
  EXPECT_EQ(mpTrack->PositionsPerNoteColumn(), 5);
  mpTrack->SetPanningColumnVisible(true);
  mpTrack->SetDelayColumnVisible(true);
  mpTrack->SetSampleEffectColumnVisible(true);
  // Panning, delay and sample effects together add 8 to the 5 from the start. The volume takes 2,
  // so hiding it below leaves 13 - 2 = 11.
  EXPECT_EQ(mpTrack->PositionsPerNoteColumn(), 13);
  // Track and pattern lines have to agree on this count, or a cursor place worked out from one
  // would fall into a different field of the other.
  EXPECT_EQ(mpTrack->PositionsPerNoteColumn(), mpSong->Lines(0, 0).PositionsPerNoteColumn());
  mpTrack->SetVolumeColumnVisible(false);
  EXPECT_EQ(mpTrack->PositionsPerNoteColumn(), 11);
}

TEST_F(SequencerTrackColumns, UsedSubColumnsAreShownThroughAliasesAndUnusedOnesHidden) {
  mpTrack->SetNumberOfVisibleNoteColumns(2);
  mpTrack->SetDelayColumnVisible(true);
  // Pattern 2 plays pattern 1's lines, not its own; pattern 0 uses a column
  // that is not shown, which does not count.
  mpSong->Lines(2, 0).SetLine(9, LineFromText(u"9:C-400....,C-40010.."), false);
  mpSong->MakeAlias(2, 0, 1);
  // "C-400..40" has an empty volume and a panning of 40, in the second of two shown columns, so
  // panning counts as used. The volume 10 in pattern 2's own lines is covered by the alias, and
  // the volume 20 in pattern 0 sits in the third column, so neither keeps the volume column shown.
  mpSong->Lines(1, 0).SetLine(9, LineFromText(u"9:---......,C-400..40"), false);
  mpSong->Lines(0, 0).SetLine(9, LineFromText(u"9:---......,---......,C-40020.."), false);
  // Works in both directions: it hides volume and delay, which were shown before, and shows
  // panning, which was not.
  mpTrack->ShowUsedSubColumns();
  EXPECT_FALSE(mpTrack->VolumeColumnIsVisible());
  EXPECT_TRUE(mpTrack->PanningColumnIsVisible());
  EXPECT_FALSE(mpTrack->DelayColumnIsVisible());
  EXPECT_FALSE(mpTrack->SampleEffectColumnIsVisible());

  TPatternLine line = LineFromText(u"9:C-400......");
  // This is a copy, so the values reach the line only through PutNoteColumn. The effect value is
  // set here without an effect number, and that is enough for the sample effect column to count as
  // used.
  TPatternLineNoteColumn column = line.NoteColumn(0);
  column.mDelay = TPatternLineDelay(0x40);
  column.mEffectValue = TPatternLineEffectValue(3);
  line.PutNoteColumn(0, column, false);
  mpSong->Lines(1, 0).SetLine(20, line, false);
  mpTrack->ShowUsedSubColumns();
  EXPECT_TRUE(mpTrack->DelayColumnIsVisible());
  EXPECT_TRUE(mpTrack->SampleEffectColumnIsVisible());
}

// ---- index, meter, XML

TEST_F(SequencerTrack, ANewIndexIsAnnouncedBeforeAndAfter) {
  TSequencerTrack track;
  std::vector<int> heard;
  struct TListener : TGuiObject {
    TSequencerTrack* mpTrack;
    std::vector<int>* mpHeard;
    // Packs the kind and the index the track reports at that moment into one number. The
    // notification before the change must still see the old index -1, and the one after it the new
    // index 3.
    void Heard(TObservable*, TNotificationKind kind) {
      if (IsChangeKind(kind)) {
        mpHeard->push_back(kind * 100 + mpTrack->TrackIndex());
      }
    }
  } listener;
  listener.mpTrack = &track;
  listener.mpHeard = &heard;
  track.IndexChangedBang().AddObserver(&listener, &TListener::Heard);
  track.SetTrackIndex(3);
  // Setting the same index again must stay silent, so one pair of notifications is expected and
  // not two.
  track.SetTrackIndex(3);
  EXPECT_EQ(heard, (std::vector<int>{kNotifyBeforeChange * 100 - 1, kNotifyAfterChange * 100 + 3}));
  // The listener is declared after the track and so destroyed before it; it is taken off the
  // observers first.
  track.IndexChangedBang().RemoveObserver(&listener, &TListener::Heard);
}

TEST_F(SequencerTrack, TheMeterRecordLatchesAndResetsItsPeaks) {
  TSequencerTrack track;
  // The uses are counted, so views can overlap: two begins and one end leave 1.
  track.BeginMeterUpdate();
  track.BeginMeterUpdate();
  track.EndMeterUpdate();
  EXPECT_EQ(track.MeterUseCount(), 1);
  // Before the first latch the hold is -1. Latching then takes over the peaks, 0.5 on the left and
  // 0.25 on the right.
  EXPECT_EQ(track.MeterLevels().mHoldLeft, -1.0f);
  track.WriteMeterLevels({0.5f, 0.25f, -1.0f, -1.0f, 1});
  track.LatchMeterPeaks();
  TSequencerTrack::TMeterLevels levels = track.MeterLevels();
  EXPECT_EQ(levels.mHoldLeft, 0.5f);
  EXPECT_EQ(levels.mHoldRight, 0.25f);
  EXPECT_EQ(levels.mFlag, 1);
  // A reset sets peak and hold to 0, not back to the -1 the hold started from.
  track.ResetMeterPeaks();
  levels = track.MeterLevels();
  EXPECT_EQ(levels.mPeakLeft, 0.0f);
  EXPECT_EQ(levels.mHoldRight, 0.0f);
}

TEST_F(SequencerTrack, TracksRoundTripWithTheirKindAndEndLoadingWithTheirEffectiveState) {
  // Real solo lets Off and soloed stand side by side. With plain solo, SetSoloed would overwrite
  // the state, and the "<State>Off" expected below would not be saved.
  TPrefsScope prefs(true);
  TSequencerTrack* pTrack = mpSong->AddTrack<TSequencerTrack>(u"Lead");
  pTrack->SetState(kOff);
  pTrack->SetSoloed(true);
  pTrack->NoteColumnState(2).SetEnumValue(kMute);
  pTrack->SetPanningColumnVisible(true);
  pTrack->SetTrackRouting(2);
  mpSong->AddTrack<TSequencerGroupTrack>(u"Group")->SetCollapsed(true);
  TSequencerTrack* pMaster = mpSong->AddTrack<TSequencerMasterTrack>(u"Mst");
  TPtr<TMasterTrackMixerDevice> pMixer(new TMasterTrackMixerDevice());
  pMaster->TrackDeviceChain()->AppendDevice(pMixer.Get());
  mpSong->AddTrack<TSequencerSendTrack>(u"S01");

  TByteArray bytes;
  mpSong->SaveToMemory(bytes);
  const std::string xml = VelmoraTest::FromBytes(bytes);
  // The tracks' elements in the order of their members; no clip list.
  // The list holds tracks of four classes: each element names its own.
  const std::string expected =
      "  <Tracks>\n"
      "    <SequencerTrack type=\"SequencerTrack\">\n"
      "      <Name>Lead</Name>\n"
      "      <Color>";
  EXPECT_NE(xml.find(expected), std::string::npos) << xml;
  EXPECT_EQ(xml.find("ClipList"), std::string::npos);
  const std::vector<std::string> order = {
      "<Name>",           "<Color>",          "<ColorBlend>",
      "<State>Off",       "<Soloed>true",     "<NoteColumnStates>",
      "<NumberOfVisibleNoteColumns>",           "<NumberOfVisibleEffectColumns>",
      "<VolumeColumnIsVisible>",                "<PanningColumnIsVisible>true",
      "<DelayColumnIsVisible>",                 "<SampleEffectColumnIsVisible>",
      "<TrackRouting>2",  "<GroupNestingLevel>", "<TrackDelay>",
      "<Collapsed>",      "<Visible>",        "<FilterDevices>"};
  // Each search starts where the previous element was found, so an element that is present but out
  // of order fails as well as a missing one.
  size_t at = 0;
  for (const std::string& element : order) {
    const size_t found = xml.find(element, at);
    ASSERT_NE(found, std::string::npos) << element;
    at = found;
  }
  for (const char* kind : {"<SequencerGroupTrack ", "<SequencerMasterTrack ",
                           "<SequencerSendTrack "}) {
    EXPECT_NE(xml.find(kind), std::string::npos) << kind;
  }

  TPtr<TFakeSong> pRead(new TFakeSong());
  pRead->LoadFromMemory(bytes);
  ASSERT_EQ(pRead->TrackCount(), 4);
  const TSequencerTrack* pLead = pRead->SequencerTrack(0);
  EXPECT_EQ(pLead->Type(), TSequencerTrack::kSequencer);
  EXPECT_EQ(pLead->State(), kOff);
  // The effective state has to be in place once the load is over, without a further call: Off and
  // soloed give kActive under real solo.
  EXPECT_EQ(pLead->EffectiveState(), kActive);
  EXPECT_EQ(pRead->SequencerTrack(1)->Type(), TSequencerTrack::kGroup);
  EXPECT_TRUE(pRead->SequencerTrack(1)->IsCollapsed());
  EXPECT_EQ(pRead->SequencerTrack(2)->Type(), TSequencerTrack::kMaster);
  EXPECT_EQ(pRead->SequencerTrack(2)->TrackDeviceChain()->DeviceCount(), 1);
  EXPECT_EQ(pRead->SequencerTrack(3)->Type(), TSequencerTrack::kSend);
  // Saving the loaded song has to give the same text again, which also catches settings that have
  // no expectation of their own, such as the routing.
  TByteArray again;
  pRead->SaveToMemory(again);
  EXPECT_EQ(VelmoraTest::FromBytes(again), xml);
}

TEST_F(SequencerTrack, ACopyIsOfTheSameKindWithTheSameSettingsAndLeavesTheSourceAlone) {
  TPtr<TSequencerGroupTrack> pGroup(new TSequencerGroupTrack());
  pGroup->SetName(TString(u"Drums"));
  pGroup->SetTrackRouting(3);
  // Counted before cloning, to show that the source neither loses children to its copy nor gains
  // any.
  const int children = pGroup->ChildNodeCount();
  const TPtr<TDocumentNode> pCopy = pGroup->Clone();
  // Clone returns the general node type, so the cast is what proves the copy's real class. Any
  // other class gives null, and the test stops there.
  auto* pCopiedGroup = dynamic_cast<TSequencerGroupTrack*>(pCopy.Get());
  ASSERT_NE(pCopiedGroup, nullptr);
  EXPECT_EQ(pCopiedGroup->Name(), TString(u"Drums"));
  EXPECT_EQ(pCopiedGroup->TrackRouting(), 3);
  EXPECT_EQ(pGroup->ChildNodeCount(), children);
  EXPECT_EQ(pCopiedGroup->ChildNodeCount(), children);
}

TEST_F(SequencerTrack, ALoadedLayoutIsKeptWithinTheLimitsOfItsKind) {
  struct TCase {
    const char* mElement;
    int mNoteColumns;
    int mEffectColumns;
    int mStates;
    int mExpectedNotes;
    int mExpectedEffects;
  };
  // Loading keeps a sequencer track within 1 to 12 note columns and 0 to 8 effect columns: 40 and
  // 9 become 12 and 8, 0 and -2 become 1 and 0. The send track drops its 2 note columns and is
  // raised from 0 effect columns to 1.
  const TCase cases[] = {
      {"SequencerTrack", 40, 9, 3, 12, 8},
      {"SequencerTrack", 0, -2, 15, 1, 0},
      {"SequencerTrack", 4, 2, 12, 4, 2},
      {"SequencerSendTrack", 2, 0, 0, 0, 1},
  };
  for (const TCase& c : cases) {
    std::string states;
    for (int i = 0; i < c.mStates; ++i) {
      // Only the second state differs from the others, so a list read with a shift would show.
      states += i == 1 ? "<NoteColumnState>Mute</NoteColumnState>"
                       : "<NoteColumnState>Off</NoteColumnState>";
    }
    const std::string xml =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FakeSong doc_version=\"0\">"
                    "<Tracks><") +
        c.mElement + " type=\"" + c.mElement + "\"><NoteColumnStates>" + states +
        "</NoteColumnStates><NumberOfVisibleNoteColumns>" + std::to_string(c.mNoteColumns) +
        "</NumberOfVisibleNoteColumns><NumberOfVisibleEffectColumns>" +
        std::to_string(c.mEffectColumns) + "</NumberOfVisibleEffectColumns></" + c.mElement +
        "></Tracks></FakeSong>\n";
    TPtr<TFakeSong> pSong(new TFakeSong());
    pSong->LoadFromMemory(VelmoraTest::ToBytes(xml));
    ASSERT_EQ(pSong->TrackCount(), 1);
    TSequencerTrack* pTrack = pSong->SequencerTrack(0);
    EXPECT_EQ(pTrack->NumberOfVisibleNoteColumns(), c.mExpectedNotes) << c.mNoteColumns;
    EXPECT_EQ(pTrack->NumberOfVisibleEffectColumns(), c.mExpectedEffects) << c.mEffectColumns;
    // Index 11 is the last of the 12 states. With 12 or 15 stored states it reads as Off; with 3
    // or none it was not in the document and keeps its default, kActive.
    EXPECT_EQ(pTrack->NoteColumnState(11).EnumValue(),
              c.mStates >= 12 ? kOff : kActive) << c.mStates;
    if (c.mStates > 1) {
      EXPECT_EQ(pTrack->NoteColumnState(1).EnumValue(), kMute);
    }
    TByteArray bytes;
    pSong->SaveToMemory(bytes);
    const std::string saved = VelmoraTest::FromBytes(bytes);
    size_t count = 0;
    for (size_t at = saved.find("<NoteColumnState>"); at != std::string::npos;
         at = saved.find("<NoteColumnState>", at + 1)) {
      ++count;
    }
    // The saved list has 12 states whatever was loaded: 0 and 3 are filled up, 15 is cut. This
    // holds for the send track too, although it shows no note columns.
    EXPECT_EQ(count, 12u) << c.mStates;
  }
}

}  // namespace

}  // namespace velmora
