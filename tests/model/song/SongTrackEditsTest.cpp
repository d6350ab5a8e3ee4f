/*
 * Edits a song's track list and checks what is left behind: the layout, the selection, solo and
 * mute states, references to track indices, and the undo history. Tests write a layout as short
 * words that BuildLayout turns into tracks, and read the result back through Layout, States or the
 * saved XML, so expectations are plain strings. Edits run inside Gesture can be checked as one
 * undo step. Recording devices, a pool listener and observers collect the notices sent while an
 * edit runs. Many tables of edits share one song, so a row starts from the list the row before
 * left; the move and solo tables make a new song per row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/DocumentTestSupport.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/TestSendDevices.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/RecordManager.h"
#include "model/song/SongTestSupport.h"
#include "model/song/TrackColorProvider.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

// A device that writes down the track notices it hears; its compare
// presets' copies write down theirs.
class TTrackNoticeDevice : public TEffectDevice {
 public:
  TTrackNoticeDevice() : TEffectDevice(TString(u"TrackNotice"), TString(), TString()) {
    UpdateElementName();
  }
  void ChainsShifted(const TIndexRange& chains, int delta) override {
    // "Shift 2..7 1" means that the tracks at 2 to 7, both ends included and counted before the
    // edit, go up by one.
    mHeard.push_back("Shift " + std::to_string(chains.mMin) + ".." + std::to_string(chains.mMax) +
                     " " + std::to_string(delta));
  }
  void ChainRemoved(int chain) override { mHeard.push_back("Remove " + std::to_string(chain)); }
  void ChainsSwapped(int a, int b) override {
    mHeard.push_back("Swap " + std::to_string(a) + " " + std::to_string(b));
  }
  std::vector<std::string> mHeard;
};

namespace {

using VelmoraTest::ProcessCommands;
using VelmoraTest::Utf8;
using TTexts = std::vector<std::string>;
using TTrackState = TSequencerTrackTypes::TTrackState;

// The song's XML without the members saved without undo.
std::string UndoneXml(TDocumentNode& node) {
  // The leading whitespace goes with the element, so a removed member leaves no blank line that
  // could make two documents differ. The expression is static, so it is built once for the many
  // comparisons.
  static const std::regex unsaved(
      "\\s*<(SelectedTrackIndex|SelectedInstrumentIndex|LastSoloedOutMode|LinkedTrackIndex)>[^<]*</"
      "[A-Za-z]+>");
  return std::regex_replace(VelmoraTest::SavedXml(node), unsaved, "");
}

// "Name:level:routing" of the tracks before the master.
std::string Layout(const TVelmoraSong& song) {
  std::string text;
  // The count ends before the master, so sends are left out as well.
  for (int i = 0; i < song.SequencerTrackCount(); ++i) {
    const TSequencerTrack* pTrack = song.SequencerTrack(i);
    text += (text.empty() ? "" : " ") + Utf8(pTrack->Name()) + ":" +
            std::to_string(pTrack->GroupNestingLevel()) + ":" +
            std::to_string(pTrack->TrackRouting());
  }
  return text;
}

// "A" plain, "A" with a trailing "g" a group; the digit its level;
// "B2r-2" with routing -2. Members route into their group.
void BuildLayout(TVelmoraSong& song, const std::string& layout) {
  std::istringstream words(layout);
  // "B2r-2" splits into name "B", level 2, no group and routing -2; "G0g" into "G", level 0 and a
  // group. The groups are read below as match 1 to 4.
  const std::regex word("([A-Za-z]+?)(\\d)(g?)(?:r(-?\\d))?");
  for (std::string item; words >> item;) {
    std::smatch match;
    // A failed assertion returns from this helper alone; the calling test goes on with the tracks
    // made so far.
    ASSERT_TRUE(std::regex_match(item, match, word)) << item;
    const bool group = match[3].length() > 0;
    TPtr<TSequencerTrack> pTrack(group ? new TSequencerGroupTrack() : new TSequencerTrack());
    const TPtr<TFilterDevice> pMixer(group
                                         ? static_cast<TFilterDevice*>(new TGroupTrackMixerDevice())
                                         : new TTrackMixerDevice());
    pTrack->TrackDeviceChain()->AppendDevice(pMixer.Get());
    pTrack->SetName(VelmoraTest::Text(match[1].str()));
    // The track count is also the master's index, so the new track lands just before the master
    // and the words keep their order. Members are written ahead of their group, as the song lists
    // them.
    const int index = song.SequencerTrackCount();
    song.InsertTrackAt(pTrack.Get(), index);
    const int level = std::stoi(match[2]);
    // Level and routing are set after the insert so that the values of the word are the ones that
    // stay.
    pTrack->SetGroupNestingLevel(level);
    // Without an "r" part a member gets -1, the group directly around it, and a track at level 0
    // gets 0.
    pTrack->SetTrackRouting(match[4].length() ? std::stoi(match[4]) : (level > 0 ? -1 : 0));
  }
}

using VelmoraTest::TRecordingCommand;

// Writes down the pool's track reference rewrites as the devices' notices
// read.
class TPoolReferenceCalls : public TPatternPool::TTrackReferenceListener {
 public:
  // The texts must match those of TTrackNoticeDevice letter for letter, because a test compares
  // the two lists directly.
  void TrackReferencesRemoved(int track) override {
    mCalls.push_back("Remove " + std::to_string(track));
  }
  void TrackReferencesShifted(const TRange<int>& tracks, int delta) override {
    mCalls.push_back("Shift " + std::to_string(tracks.mMin) + ".." + std::to_string(tracks.mMax) +
                     " " + std::to_string(delta));
  }
  void TrackReferencesSwapped(int a, int b) override {
    mCalls.push_back("Swap " + std::to_string(a) + " " + std::to_string(b));
  }
  std::vector<std::string> mCalls;
};

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    joined += (joined.empty() ? "" : "|") + text;
  }
  return joined;
}

TColor BlueTracks() { return TColor(0, 0, 200); }

}  // namespace

// Fixture that gives a test its own preferences and song, with helpers that read mpSong at the
// time of the call. A test may therefore put a new song into mpSong and go on using them.
class SongTrackEdits : public TSongModelSuite, protected VelmoraTest::TGestures {
 protected:
  static void SetUpTestSuite() {
    TSongModelSuite::SetUpTestSuite();
    // The static initializer runs once per process, so the classes are not registered again if the
    // suite is set up a second time.
    static const bool sRegistered = [] {
      // Compare presets hold copies of their device.
      RegisterDocumentNodeClass(u"TFilterDevicePreset",
                                &CreateDocumentNodeOfClass<TFilterDevicePreset>);
      RegisterDocumentNodeClass(u"TTrackNoticeDevice",
                                &CreateDocumentNodeOfClass<TTrackNoticeDevice>);
      RegisterDocumentNodeClass(u"TTestSendDevice", &CreateDocumentNodeOfClass<TTestSendDevice>);
      return true;
    }();
    (void)sRegistered;
  }
  // The solo and mute preferences, for the songs made after them.
  void SetUp() override {
    TPlayerPrefs::Create(false);
    // The member's initializer has already made a song, before the preferences existed. This one
    // replaces it.
    mpSong = new TVelmoraSong();
  }
  void TearDown() override {
    // The fixture lets go of its song before the preferences are destroyed, the reverse of the
    // order in SetUp.
    mpSong = nullptr;
    TPlayerPrefs::Destroy();
  }

  // Gestures ask for the document through this call, so they work on whichever song mpSong holds
  // now.
  TDocumentRoot& GestureDocument() override { return *mpSong; }
  int StepCount() const { return mpSong->UndoChain()->Count(); }
  TSequencerTrack& Track(int index) const { return *mpSong->SequencerTrack(index); }
  TTestSendDevice& AddSend(int track, float receiver) {
    TPtr<TTestSendDevice> pSend(new TTestSendDevice());
    Track(track).TrackDeviceChain()->AppendDevice(pSend.Get());
    // The value picks the send that is fed, not an amount: in the solo test 0.6 reaches the second
    // of two sends and 0.0 the first.
    pSend->ReceiverParameter(0).SetValue(receiver);
    return *pSend;
  }
  static TPlayerPrefs& Prefs() { return *TPlayerPrefs::Instance(); }
  // "A" active, "O" off, "M" muted, lower case when soloed; the master
  // left out.
  std::string States() const {
    // Because the master gives no letter, a send's letter stands one place before its track index:
    // with five tracks, S01 at index 6 is letter 5.
    std::string text;
    for (int i = 0; i < mpSong->TrackCount(); ++i) {
      if (mpSong->IsMasterTrack(i)) {
        continue;
      }
      const TSequencerTrack& track = Track(i);
      // With real solo on, the effective state is read in place of the track's own state.
      const bool realSolo = Prefs().mRealSoloEnabled.Value();
      const TTrackState state = realSolo ? track.EffectiveState() : track.State();
      // The state's value is the index into the letters, so the text depends on the order active,
      // off, mute in the enum.
      const char letter = "AOM"[int(state)];
      text += track.IsSoloed() ? char(std::tolower(letter)) : letter;
    }
    return text;
  }

  TPtr<TVelmoraSong> mpSong{new TVelmoraSong()};
};

// ---- numbers of tracks and inserts

TEST_F(SongTrackEdits, CountsBelowOneKeepTheMasterAndNewTracksTakeTheProvidersColour) {
  TVelmoraSong& song = *mpSong;
  // The second number counts the master together with the sends: 2 and 3 give two tracks, the
  // master at 2 and sends at 3 and 4. Zero or a negative number therefore still leaves the master.
  song.SetNumberOfTracks(2, 3);
  song.SetNumberOfTracks(0, 0);
  EXPECT_EQ(TrackNames(song), TTexts{"Mst"});
  song.SetNumberOfTracks(-3, -1);
  EXPECT_EQ(TrackNames(song), TTexts{"Mst"});

  SetTrackColorProvider(&BlueTracks);
  song.SetNumberOfTracks(1, 1);
  // The provider is set for the whole program, so it is taken back at once. That also lets the
  // next insert show the colour a track gets without a provider.
  SetTrackColorProvider(nullptr);
  song.InsertTrack(1);
  EXPECT_EQ(Track(0).Color(), BlueTracks());
  EXPECT_NE(Track(1).Color(), BlueTracks());
}

TEST_F(SongTrackEdits, InsertsOutsideTheirPlaceChangeNothingAndRecordNothing) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(2, 2);
  // The whole XML is compared here, not UndoneXml: a refused edit must leave even the members
  // saved without undo alone. The list is two tracks, the master at 2 and one send at 3.
  const std::string before = VelmoraTest::SavedXml(song);
  const int steps = StepCount();
  // These pointers hold the tracks through the test, since a refused insert gives them no other
  // owner.
  const TPtr<TSequencerTrack> pPlain(new TSequencerTrack());
  const TPtr<TSequencerSendTrack> pSend(new TSequencerSendTrack());
  const TPtr<TSequencerMasterTrack> pMaster(new TSequencerMasterTrack());
  const std::vector<std::function<void()>> edits = {
      [&] { song.InsertTrack(-1); },
      [&] { song.InsertTrack(3); },      // after the master
      [&] { song.InsertSendTrack(2); },  // before the master
      [&] { song.InsertSendTrack(5); },
      [&] { song.InsertGroupTrack(3, false); },
      [&] { song.InsertTrackAt(nullptr, 0); },
      [&] { song.InsertTrackAt(pPlain.Get(), 3); },   // after the master
      [&] { song.InsertTrackAt(pSend.Get(), 0); },    // before the master
      [&] { song.InsertTrackAt(pMaster.Get(), 1); },  // a second master
      [&] { song.InsertTrackAt(&Track(0), 1); },      // one already listed
      [&] { song.DeleteTrack(2); },  // the master
      [&] { song.DeleteTrack(4); },
      [&] { song.DeleteTrack(-1); },
      [&] { song.SwapTracks(0, 4); },
      [&] { song.SwapTracks(1, 1); },
      [&] { song.SwapTracks(0, 2); },  // the master
      [&] { song.SwapTracks(1, 3); },  // a track and a send
      [&] { song.AddTrackToGroup(&Track(0), &Track(0)); },
      [&] { song.AddTrackToGroup(&Track(2), &Track(0)); },  // the master
      [&] { song.SoloTrack(7); },
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    Gesture(edits[i]);
    EXPECT_TRUE(VelmoraTest::SavedXml(song) == before) << "edit " << i;
    EXPECT_EQ(StepCount(), steps) << "edit " << i;
  }
}

TEST_F(SongTrackEdits, AGroupTakesTheSelectedTrackAndATrackInsertedInAFoldedGroupStaysHidden) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(3, 1);
  song.SetSelectedTrackIndex(1);
  // The group goes in at 2, right after the selected track at 1, which becomes its member with
  // level 1 and routing -1. The old Track 03 moves to index 3 and is renamed Track 04, as default
  // names follow the position.
  Gesture([&] { song.InsertGroupTrack(2, true); });
  EXPECT_EQ(LastStepName(), "Insert Group");
  EXPECT_EQ(Layout(song), "Track 01:0:0 Track 02:1:-1 Group 03:0:0 Track 04:0:0");
  EXPECT_EQ(Utf8(Track(2).TrackDeviceChain()->Device(0)->ClassName()), "TGroupTrackMixerDevice");

  // The reference stays good across the next insert: the group object moves to index 3 but is not
  // replaced.
  auto& group = static_cast<TSequencerGroupTrack&>(Track(2));
  group.Fold();
  // Index 2 is the group's own place, so the new track lands between the member Track 02 and the
  // group and takes the member's level. The group is folded, so the track must be hidden like the
  // other members.
  Gesture([&] { song.InsertTrack(2); });
  EXPECT_EQ(Layout(song), "Track 01:0:0 Track 02:1:-1 Track 03:1:-1 Group 04:0:0 Track 05:0:0");
  EXPECT_FALSE(Track(2).IsVisible());
  EXPECT_TRUE(group.IsFolded());

  // A track joins the group of the track before it.
  song.InsertTrack(4);
  EXPECT_EQ(Track(4).GroupNestingLevel(), 0);
  EXPECT_TRUE(Track(4).IsVisible());
}

TEST_F(SongTrackEdits, AddingATrackToAPlainTrackMakesAGroupOfBoth) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(3, 1);
  // The track at 0 goes to the one at 2 and a new group follows the pair. The middle track, left
  // outside, is now first and takes the name Track 01, so the names alone don't show who moved.
  Gesture([&] { song.AddTrackToGroup(&Track(0), &Track(2)); });
  EXPECT_EQ(LastStepName(), "Add Track to Group");
  EXPECT_EQ(Layout(song), "Track 01:0:0 Track 02:1:-1 Track 03:1:-1 Group 04:0:0");
  EXPECT_EQ(Track(3).Type(), TSequencerTrack::kGroup);
  const std::string grouped = UndoneXml(song);
  song.Undo();
  EXPECT_EQ(Layout(song), "Track 01:0:0 Track 02:0:0 Track 03:0:0");
  song.Redo();
  EXPECT_TRUE(UndoneXml(song) == grouped);
}

// ---- deleting

TEST_F(SongTrackEdits, ADeletedGroupsMembersJoinItsParentAndShow) {
  TVelmoraSong& song = *mpSong;
  // H at 2 holds A and B, and G at 4 holds H and C. When H goes, A and B drop from level 2 to 1;
  // their routing of -1 stays as it is and now leads to G.
  BuildLayout(song, "A2 B2 H1g C1 G0g D0");
  static_cast<TSequencerGroupTrack&>(Track(2)).Fold();
  // Without this check the visibility tests at the end would also pass if folding had hidden
  // nothing.
  ASSERT_FALSE(Track(0).IsVisible());
  Gesture([&] { song.DeleteTrack(2); });
  EXPECT_EQ(LastStepName(), "Delete Track");
  EXPECT_EQ(Layout(song), "A:1:-1 B:1:-1 C:1:-1 G:0:0 D:0:0");
  EXPECT_TRUE(Track(0).IsVisible());
  EXPECT_TRUE(Track(1).IsVisible());
}

TEST_F(SongTrackEdits, DeletingPicksTheNearestVisibleTrackOfThoseThatStay) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(4, 1);
  song.SetSelectedTrackIndex(2);
  Track(1).SetVisible(false);
  song.DeleteTrack(2);  // 1 is chosen, hidden: the one before it
  EXPECT_EQ(song.SelectedTrackIndex(), 0);
  Track(0).SetVisible(false);
  // After the first delete the list is a track at 0, hidden Track 02 at 1, the former fourth track
  // at 2 and then the master. Deleting 0 moves the hidden track to 0 and the visible one to 1.
  song.SetSelectedTrackIndex(2);
  song.DeleteTrack(0);  // 0 then is hidden Track 02: the next visible
  EXPECT_EQ(song.SelectedTrackIndex(), 1);
}

TEST_F(SongTrackEdits, DeletingASoloedTrackUnsolosTheOthers) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(3, 1);
  song.SoloTrack(1);
  ASSERT_EQ(States(), "OaO");
  // Ending the solo is part of the delete: the last step is still "Delete Track", and the two
  // tracks that stay go from off to active.
  Gesture([&] { song.DeleteTrack(1); });
  EXPECT_EQ(LastStepName(), "Delete Track");
  EXPECT_EQ(States(), "AA");
}

// A track soloed by another's solo goes without taking the solo over.
TEST_F(SongTrackEdits, DeletingAMemberOfASoloedGroupKeepsTheGroupsSolo) {
  TVelmoraSong& song = *mpSong;
  BuildLayout(song, "A1 B1 G0g C0");
  song.SoloTrack(2);
  ASSERT_EQ(States(), "aaaO");
  // Track 0 carries the solo flag only through its group. Its removal moves the group from 2 to 1,
  // and the last soloed index must move along, or the click below would start a new solo.
  song.DeleteTrack(0);
  EXPECT_EQ(States(), "aaO");
  EXPECT_EQ(song.LastSoloedTrack(), 1);
  song.SoloTrack(1);  // the group's solo ends with one click
  EXPECT_EQ(States(), "AAA");
}

// The last soloed track follows the list's edits, so that one click on it
// unsolos.
TEST_F(SongTrackEdits, TheLastSoloedTrackFollowsInsertsDeletesAndMoves) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(4, 1);
  song.SoloTrack(1);
  // The number is where the track soloed at 1 stands after the edit: 1, 2, 1, 3, 0, 0. The last
  // delete removes a track behind it and so changes nothing.
  const std::vector<std::pair<std::function<void()>, int>> edits = {
      {[&] { song.InsertTrack(0); }, 2},   {[&] { song.DeleteTrack(0); }, 1},
      {[&] { song.SwapTracks(1, 3); }, 3}, {[&] { song.MoveTrack(3, 0, kJoinGroupBefore); }, 0},
      {[&] { song.DeleteTrack(1); }, 0},
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    edits[i].first();
    EXPECT_EQ(song.LastSoloedTrack(), edits[i].second) << "edit " << i;
  }
  song.SoloTrack(0);
  EXPECT_EQ(States(), "AAA");
}

// ---- references

TEST_F(SongTrackEdits, InsertsDeletesAndSwapsKeepEveryTrackReference) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfInstruments(3);
  BuildLayout(song, "A0 B1 G0g C0 D0");
  song.SetNumberOfTracks(5, 3);  // Mst at 5, S01, S02
  TPtr<TTrackNoticeDevice> pDevice(new TTrackNoticeDevice());
  // The device sits on C, which none of the steps deletes, so it is there to hear each of them. C
  // itself goes from 3 to 4, by the swap to 1, and by the last delete to 0.
  Track(3).TrackDeviceChain()->AppendDevice(pDevice.Get());
  // Storing a preset makes a copy of the device. Such copies are in no chain of their own, so
  // their notices have to come through the device that holds them.
  pDevice->StoreComparePresetA();
  pDevice->StoreComparePresetB();
  auto* pPresetA = static_cast<TTrackNoticeDevice*>(pDevice->ComparePresetDeviceA());
  auto* pPresetB = static_cast<TTrackNoticeDevice*>(pDevice->ComparePresetDeviceB());
  ASSERT_TRUE(pPresetA && pPresetB);
  TObservableBaseType<int>& linked = song.RecordManager()->LinkedTrackIndex();
  TPatternSequence& sequence = *song.PatternSequence();
  linked = 3;
  song.SpectrumTrackDisplayAObservable() = 4;
  song.SpectrumTrackDisplayBObservable() = 1;
  sequence.Entry(0)->MutedTracks().Append(1);
  sequence.Entry(0)->MutedTracks().Append(4);

  struct TStep {
    std::function<void()> mEdit;
    std::string mNotice;
    int mLinked, mSpectrumA, mSpectrumB;
    TList<int> mMuted;
  };
  // Each row gives the state after its edit. Display A follows its track from 4 to 5; when that
  // track is deleted it reads -3, and the next delete doesn't shift it. The muted list just drops
  // the deleted index: 4 and 5 become 4.
  const std::vector<TStep> steps = {
      {[&] { song.InsertTrack(2); }, "Shift 2..7 1", 4, 5, 1, Ints({1, 5})},
      {[&] { song.InsertSendTrack(7); }, "Shift 7..8 1", 4, 5, 1, Ints({1, 5})},
      {[&] { song.SwapTracks(1, 4); }, "Swap 1 4", 1, 5, 4, Ints({4, 5})},
      {[&] { song.DeleteTrack(5); }, "Remove 5|Shift 6..9 -1", 1, -3, 4, Ints({4})},
      {[&] { song.DeleteTrack(0); }, "Remove 0|Shift 1..8 -1", 0, -3, 3, Ints({3})},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const TStep& step = steps[i];
    // The lists are emptied before the edit so that they hold the notices of this step alone.
    pDevice->mHeard.clear();
    pPresetA->mHeard.clear();
    pPresetB->mHeard.clear();
    for (int k = 0; k < song.InstrumentCount(); ++k) {
      static_cast<TTestSongInstrument*>(song.Instrument(k))->mTrackNotices.clear();
    }
    step.mEdit();
    std::string heard;
    for (const std::string& notice : pDevice->mHeard) {
      heard += (heard.empty() ? "" : "|") + notice;
    }
    EXPECT_EQ(heard, step.mNotice) << "step " << i;
    EXPECT_EQ(pPresetA->mHeard, pDevice->mHeard) << "step " << i;
    EXPECT_EQ(pPresetB->mHeard, pDevice->mHeard) << "step " << i;
    // The instruments hear the same, a removal as a clearing.
    std::string instrumentHeard;
    for (const std::string& notice :
         static_cast<TTestSongInstrument*>(song.Instrument(2))->mTrackNotices) {
      instrumentHeard += (instrumentHeard.empty() ? "" : "|") + notice;
    }
    EXPECT_EQ(std::regex_replace(instrumentHeard, std::regex("Clear"), "Remove"), step.mNotice)
        << "step " << i;
    EXPECT_EQ(linked.Value(), step.mLinked) << "step " << i;
    EXPECT_EQ(song.SpectrumTrackDisplayAObservable().Value(), step.mSpectrumA) << "step " << i;
    EXPECT_EQ(song.SpectrumTrackDisplayBObservable().Value(), step.mSpectrumB) << "step " << i;
    EXPECT_EQ(sequence.MutedTracksOf(0), step.mMuted) << "step " << i;
  }
}

// Moves, a new group and changes of the track counts rewrite the
// patterns' track references with the ranges and deltas the devices hear,
// in the same order.
TEST_F(SongTrackEdits, ThePoolRewritesTrackReferencesAsTheDevicesHearOfThem) {
  TVelmoraSong& song = *mpSong;
  BuildLayout(song, "A0 B1 G0g C0 D0");
  song.SetNumberOfTracks(5, 3);  // Mst at 5, S01, S02
  TPtr<TTrackNoticeDevice> pDevice(new TTrackNoticeDevice());
  // The device sits on the master, which can be neither moved nor deleted, so it hears the steps
  // to the end.
  Track(5).TrackDeviceChain()->AppendDevice(pDevice.Get());
  TPoolReferenceCalls pool;
  song.PatternPool()->SetTrackReferenceListener(&pool);
  struct TStep {
    const char* mName;
    std::function<void()> mEdit;
    std::string mCalls;
  };
  // The rows build on each other. The group insert finds eight tracks, 0 to 7, and shifts 1 to 7.
  // Deleting the last send at 10 gives no shift, as nothing stands behind it, while deleting track
  // 7 also shifts the master and the send left at 8 and 9.
  const std::vector<TStep> steps = {
      // A lands before the group G, one swap at a time.
      {"move down", [&] { song.MoveTrack(0, 3, kJoinGroupBefore); }, "Swap 0 1|Swap 1 2"},
      {"move up", [&] { song.MoveTrack(4, 1, kJoinGroupAfter); }, "Swap 4 3|Swap 3 2|Swap 2 1"},
      {"group", [&] { song.InsertGroupTrack(1, false); }, "Shift 1..7 1"},
      // Tracks come before the master and go from the last.
      {"more tracks", [&] { song.SetNumberOfTracks(8, 3); }, "Shift 6..8 1|Shift 7..9 1"},
      {"fewer sends", [&] { song.SetNumberOfTracks(8, 2); }, "Remove 10"},
      {"fewer tracks", [&] { song.SetNumberOfTracks(6, 2); },
       "Remove 7|Shift 8..9 -1|Remove 6|Shift 7..8 -1"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.mName);
    pool.mCalls.clear();
    pDevice->mHeard.clear();
    Gesture(step.mEdit);
    EXPECT_EQ(Joined(pool.mCalls), step.mCalls);
    // Comparing the whole lists also checks the order and that neither side hears a notice more
    // than the other.
    EXPECT_EQ(pool.mCalls, pDevice->mHeard);
  }
  // The listener is a local of this test and the song would otherwise keep a pointer to it.
  song.PatternPool()->SetTrackReferenceListener(nullptr);
}

TEST_F(SongTrackEdits, SwappingExchangesReferencesAndRenamesDefaultNamesButNotWhileMoving) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(6, 1);
  song.RecordManager()->LinkedTrackIndex() = 2;
  song.SpectrumTrackDisplayAObservable() = 5;
  song.SpectrumTrackDisplayBObservable() = 2;
  Gesture([&] { song.SwapTracks(2, 5); });
  EXPECT_EQ(LastStepName(), "Swap Tracks");
  EXPECT_EQ(song.RecordManager()->LinkedTrackIndex().Value(), 5);
  EXPECT_EQ(song.SpectrumTrackDisplayAObservable().Value(), 2);
  EXPECT_EQ(song.SpectrumTrackDisplayBObservable().Value(), 5);

  // The pointer is taken before the swap and follows the track, not the index: it goes from 1 to 4
  // and its default name must become Track 05.
  TSequencerTrack* pSecond = &Track(1);
  song.SwapTracks(1, 4);
  EXPECT_EQ(Utf8(pSecond->Name()), "Track 05");

  // A move renames once at its end, not at each of its swaps.
  struct TCounter : public TGuiObject {
    // Other kinds of notice are left out, so one change of a name counts once.
    void Heard(TObservable*, TNotificationKind kind) { mCount += kind == kNotifyAfterChange; }
    int mCount = 0;
  } counter;
  song.SongEventBang(TVelmoraSong::kTrackNameChanged)
      .AddObserver(&counter, &TCounter::Heard, kDeliverDirect);
  // The target is a gap in the old list: moving 0 to the gap before 5 puts the track at index 4,
  // and the answer is 5 - 0. The tracks now at 0 to 4 have new numbers, which makes five notices;
  // renaming at each of the four swaps would make eight.
  EXPECT_EQ(song.MoveTrack(0, 5, kJoinGroupBefore), 5);
  EXPECT_EQ(counter.mCount, 5);
  EXPECT_FALSE(song.IsMovingTrack());
  song.SongEventBang(TVelmoraSong::kTrackNameChanged).RemoveObserver(&counter, &TCounter::Heard);
}

TEST_F(SongTrackEdits, OnlyNamesOfAPrefixAndDigitsAreRenumbered) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(6, 4);
  const TTexts given = {"Track 007", "Track 7b", "Track ", "track 04", "Group 9",
                        "Group 1x",  "Mst",      "S9",     "Sx",       "S"};
  for (size_t i = 0; i < given.size(); ++i) {
    Track(int(i)).SetName(VelmoraTest::Text(given[i]));
  }
  // A track takes its index plus one: "Track 007" at 0 becomes Track 01. The prefix in the name is
  // kept even if it doesn't fit the type, so "Group 9" on a plain track at 4 becomes Group 05.
  // Sends count from the master: "S9" at 7, with the master at 6, becomes S01.
  song.RenumberDefaultTrackNames();
  EXPECT_EQ(TrackNames(song), (TTexts{"Track 01", "Track 7b", "Track ", "track 04", "Group 05",
                                      "Group 1x", "Mst", "S01", "Sx", "S"}));
}

// ---- moving

TEST_F(SongTrackEdits, MovingIsDoneBySwapsInOneStepThatUndoesByteForByte) {
  struct TCase {
    const char* mLayout;
    int mFrom, mTo;
    // Picks the level at a gap between two nestings. In "A0 B1 C1 G0g D0", D moved to the gap
    // between A and B gets A's level 0 with kJoinGroupBefore and B's level 1 with kJoinGroupAfter.
    // The gap right before G lies inside G in either mode.
    TTrackMoveGroup mMode;
    // The target less the start, both after clamping, or 0 if the track keeps its place. -5 to 99
    // in a list of three is 0 to 3, so 3, though the track ends at index 2.
    int mDistance;
    const char* mResult;
  };
  // A group moves with its members: in "A0 B1 C1 G0g D0", G from 3 to 5 carries B and C past D. In
  // the row with "B2r-2", B falls from level 2 to 1, where a routing of -2 would lead out past the
  // top, so it becomes -1.
  const TCase cases[] = {
      // plain tracks down and up, into and out of a group
      {"A0 B1 C1 G0g D0", 0, 3, kJoinGroupBefore, 3, "B:1:-1 C:1:-1 A:1:-1 G:0:0 D:0:0"},
      {"A0 B1 C1 G0g D0", 4, 0, kJoinGroupBefore, -4, "D:0:0 A:0:0 B:1:-1 C:1:-1 G:0:0"},
      {"A0 B1 C1 G0g D0", 4, 3, kJoinGroupAfter, -1, "A:0:0 B:1:-1 C:1:-1 D:1:-1 G:0:0"},
      {"A0 B1 C1 G0g D0", 4, 1, kJoinGroupBefore, -3, "A:0:0 D:0:0 B:1:-1 C:1:-1 G:0:0"},
      {"A0 B1 C1 G0g D0", 4, 1, kJoinGroupAfter, -3, "A:0:0 D:1:-1 B:1:-1 C:1:-1 G:0:0"},
      // a track that stays joins the group of the track after when asked
      {"A0 B1 C1 G0g D0", 0, 1, kJoinGroupAfter, 0, "A:1:-1 B:1:-1 C:1:-1 G:0:0 D:0:0"},
      // an output pair routing is kept
      {"A0r2 B1 C1 G0g D0", 0, 3, kJoinGroupBefore, 3, "B:1:-1 C:1:-1 A:1:2 G:0:0 D:0:0"},
      // groups of two levels
      {"A0 B1 C1 G0g D0", 3, 5, kJoinGroupBefore, 2, "A:0:0 D:0:0 B:1:-1 C:1:-1 G:0:0"},
      {"A0 B2 H1g C1 G0g D0", 4, 0, kJoinGroupBefore, -4, "B:2:-1 H:1:-1 C:1:-1 G:0:0 A:0:0 D:0:0"},
      {"A0 B1 H0g C1 G0g D0", 2, 4, kJoinGroupBefore, 2, "A:0:0 C:1:-1 B:2:-1 H:1:-1 G:0:0 D:0:0"},
      // a routing past the new nesting is raised
      {"A0 B2r-2 H1g C1 G0g D0", 2, 0, kJoinGroupBefore, -2,
       "B:1:-1 H:0:0 A:0:0 C:1:-1 G:0:0 D:0:0"},
      // a from and a to outside the list are clamped, a track before the
      // master stays before it
      {"A0 B0 C0", -5, 99, kJoinGroupBefore, 3, "B:0:0 C:0:0 A:0:0"},
  };
  for (const TCase& test : cases) {
    mpSong = new TVelmoraSong();
    TVelmoraSong& song = *mpSong;
    BuildLayout(song, test.mLayout);
    const int to = test.mTo;
    // UndoneXml is used because undo does not bring back members saved without it, such as the
    // selected track, and they would make the texts differ.
    const std::string before = UndoneXml(song);
    int distance = 0;
    Gesture([&] { distance = song.MoveTrack(test.mFrom, to, test.mMode); });
    const std::string label = std::string(test.mLayout) + " " + std::to_string(test.mFrom) + ">" +
                              std::to_string(to) + " mode " + std::to_string(test.mMode);
    EXPECT_EQ(distance, test.mDistance) << label;
    EXPECT_EQ(Layout(song), test.mResult) << label;
    EXPECT_EQ(LastStepName(), "Move Track") << label;
    const std::string after = UndoneXml(song);
    song.Undo();
    EXPECT_TRUE(UndoneXml(song) == before) << label;
    song.Redo();
    EXPECT_TRUE(UndoneXml(song) == after) << label;
  }
}

TEST_F(SongTrackEdits, MovesThatChangeNothingAnswerZeroAndRecordNothing) {
  struct TCase {
    int mFrom, mTo;
    TTrackMoveGroup mMode;
  };
  // A plain track by 0 and 1, the group into its own block or by 1.
  const TCase cases[] = {
      {0, 0, kJoinGroupBefore}, {0, 1, kJoinGroupBefore}, {4, 4, kJoinGroupAfter},
      {4, 5, kJoinGroupBefore}, {3, 2, kJoinGroupBefore}, {3, 3, kJoinGroupBefore},
      {3, 1, kJoinGroupBefore}, {3, 4, kJoinGroupBefore}, {3, 4, kJoinGroupAfter}};
  BuildLayout(*mpSong, "A0 B1 C1 G0g D0");
  const std::string before = VelmoraTest::SavedXml(*mpSong);
  const int steps = StepCount();
  for (const TCase& test : cases) {
    // Starts at -1 so that the expected 0 can come only from the call.
    int distance = -1;
    Gesture([&] { distance = mpSong->MoveTrack(test.mFrom, test.mTo, test.mMode); });
    EXPECT_EQ(distance, 0) << test.mFrom << ">" << test.mTo;
    EXPECT_TRUE(VelmoraTest::SavedXml(*mpSong) == before) << test.mFrom << ">" << test.mTo << " " << Layout(*mpSong);
    EXPECT_EQ(StepCount(), steps) << test.mFrom << ">" << test.mTo;
  }
}

// ---- solo and mute

TEST_F(SongTrackEdits, SoloAndMuteFollowTheRoutingsGroupsAndSends) {
  // A, B in group G; C sends to S02 through a receiver of 0.6; D feeds
  // S01; the master and two sends.
  struct TCase {
    bool mRealSolo;
    // The state given to tracks silenced by a solo: off reads "O", mute reads "M".
    TTrackState mMuteMode;
    // Tracks soloed one after the other, numbered by their letter in mStates, where the master is
    // left out.
    std::vector<int> mSolos;
    const char* mStates;
  };
  constexpr TTrackState kOff = TSequencerTrackTypes::kOff;
  constexpr TTrackState kMute = TSequencerTrackTypes::kMute;
  // The letters stand for A, B, G, C, D, S01 and S02. Soloing C at 3 keeps S02 sounding, as C
  // feeds it, and soloing S02 at 6 keeps C for the same reason. Without real solo a second click
  // on the same track ends the solo, as in the row 3, 3.
  const TCase cases[] = {
      {false, kOff, {3}, "OOOaOOa"},
      {false, kMute, {3}, "MMMaMMa"},
      {false, kOff, {3, 3}, "AAAAAAA"},
      {false, kOff, {0}, "aOaOOOO"},  // the member and its group
      {false, kOff, {2}, "aaaOOOO"},  // the group with its members
      {false, kOff, {6}, "OOOaOOa"},  // the send with its feeder
      {false, kOff, {5}, "OOOOaaO"},
      {false, kOff, {0, 4}, "OOOOaaO"},  // a new solo replaces the old
      {true, kOff, {3}, "OOOaOOa"},
      {true, kOff, {3, 4}, "OOOaaaa"},      // real solo adds
      {true, kMute, {3, 4, 3}, "MMMMaaM"},  // and unsoloing one keeps the other
      {true, kOff, {3, 3}, "AAAAAAA"},
      {true, kOff, {2}, "aaaOOOO"},
  };
  for (const TCase& test : cases) {
    mpSong = new TVelmoraSong();
    TVelmoraSong& song = *mpSong;
    Prefs().mRealSoloEnabled = test.mRealSolo;
    Prefs().mDefaultTrackMuteMode.SetEnumValue(test.mMuteMode);
    BuildLayout(song, "A1 B1 G0g C0 D0");
    song.SetNumberOfTracks(5, 3);  // Mst 5, S01 6, S02 7
    AddSend(3, 0.6f);
    AddSend(4, 0.0f);
    std::string label = test.mRealSolo ? "real" : "plain";
    for (const int solo : test.mSolos) {
      label += " " + std::to_string(solo);
      // The numbers 5 and 6 are sends; one is added to step over the master at 5, so 6 solos the
      // track at 7.
      const int index = solo < 5 ? solo : solo + 1;
      song.SoloTrack(index);
    }
    EXPECT_EQ(States(), test.mStates) << label;
  }
}

TEST_F(SongTrackEdits, SoloWhenEveryOtherTrackIsSilentMakesAllActive) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(3, 1);
  Track(0).SetState(TSequencerTrackTypes::kOff);
  Track(2).SetState(TSequencerTrackTypes::kMute);
  // The track at 1 is the single active one. The call then wakes the others, both the one switched
  // off and the muted one, and leaves no solo behind, which the last soloed index shows as -1.
  song.SoloTrack(1);
  EXPECT_EQ(States(), "AAA");
  EXPECT_EQ(song.LastSoloedTrack(), -1);
}

// The states and solo flags are saved without undo: these edits record no
// step.
TEST_F(SongTrackEdits, AllTracksAreMutedUnmutedSoloedAndUnsoloed) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(3, 2);
  struct TCase {
    std::function<void()> mEdit;
    const char* mStates;
  };
  // The rows run on one song, so a row starts from the states above it. Muting all works as a
  // switch, but one muted track is enough to make it unmute everything. SetTrackSoloed with true
  // can be repeated without effect, where SoloTrack would end the solo.
  const std::vector<TCase> cases = {
      {[&] { song.MuteAllTracks(); }, "OOOO"},
      {[&] { song.MuteAllTracks(); }, "AAAA"},
      {[&] {
         Track(1).SetState(TSequencerTrackTypes::kMute);
         song.MuteAllTracks();
       },
       "AAAA"},
      {[&] { song.SoloTrack(3); }, "OOOO"},  // the master without real solo
      {[&] { song.UnmuteAllTracks(); }, "AAAA"},
      {[&] { song.SoloAllTracks(); }, "aaaa"},
      {[&] { song.SoloAllTracks(); }, "AAAA"},
      {[&] { song.SoloTrack(1); }, "OaOO"},
      {[&] { song.UnsoloAllTracks(); }, "AAAA"},
      {[&] { song.SetTrackSoloed(2, true); }, "OOaO"},
      {[&] { song.SetTrackSoloed(2, true); }, "OOaO"},
      {[&] {
         song.UnsoloAllTracks();
         // The old solo is ended before the preference changes, and the preference stays on for
         // the row after this one.
         Prefs().mRealSoloEnabled = true;
         song.SoloTrack(3);  // the master with real solo
       },
       "aaaa"},
      {[&] { song.SoloTrack(3); }, "AAAA"},
  };
  const int steps = StepCount();
  for (size_t i = 0; i < cases.size(); ++i) {
    Gesture(cases[i].mEdit);
    EXPECT_EQ(States(), cases[i].mStates) << "case " << i;
  }
  EXPECT_EQ(StepCount(), steps);
}

// ---- undo, held queues

TEST_F(SongTrackEdits, EachEditIsOneNamedStepThatUndoesAndRedoesByteForByte) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfInstruments(3);
  BuildLayout(song, "A0 B1 G0g C0");
  song.SetNumberOfTracks(4, 3);
  song.PatternPool()->SetNumberOfPatterns(2);
  // These references point at tracks 2 and 3, which the first edit below deletes. Its undo must
  // bring back the references as well as the tracks.
  song.RecordManager()->LinkedTrackIndex() = 3;
  song.SpectrumTrackDisplayAObservable() = 2;
  song.PatternSequence()->Entry(0)->MutedTracks().Append(3);
  struct TCase {
    std::function<void()> mEdit;
    const char* mName;
  };
  // The edits are functions so that counts and tracks are looked up when the row runs. For the
  // send insert there are then seven tracks with the master at 7, so the new send goes to 9,
  // between two others.
  const std::vector<TCase> cases = {
      {[&] { song.SetNumberOfTracks(2, 1); }, "Change Number of Tracks"},
      {[&] { song.SetNumberOfTracks(6, 4); }, "Change Number of Tracks"},
      {[&] { song.InsertTrack(1); }, "Insert Track"},
      {[&] { song.InsertSendTrack(song.SequencerTrackCount() + 2); }, "Insert Send"},
      {[&] { song.InsertGroupTrack(0, false); }, "Insert Group"},
      {[&] { song.AddTrackToGroup(&Track(3), &Track(2)); }, "Add Track to Group"},
      {[&] { song.DeleteTrack(2); }, "Delete Track"},
      {[&] { song.DeleteTrack(1); }, "Delete Track"},
      {[&] { song.MoveTrack(2, 0, kJoinGroupAfter); }, "Move Track"},
      {[&] { song.SwapTracks(0, 3); }, "Swap Tracks"},
  };
  for (const TCase& test : cases) {
    const std::string before = UndoneXml(song);
    Gesture(test.mEdit);
    EXPECT_EQ(LastStepName(), test.mName);
    const std::string after = UndoneXml(song);
    // A step that changed nothing would pass the undo and redo checks below, so a difference is
    // asked for first.
    EXPECT_NE(after, before) << test.mName;
    song.Undo();
    EXPECT_TRUE(UndoneXml(song) == before) << test.mName;
    // The redo also leaves the edited song for the next row.
    song.Redo();
    EXPECT_TRUE(UndoneXml(song) == after) << test.mName;
  }
}

TEST_F(SongTrackEdits, ACommandPostedDuringAnEditRunsAfterIt) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(3, 1);
  struct TPoster : public TGuiObject {
    void Heard(TObservable*, TNotificationKind kind) {
      // An edit may report more than one change; the flag makes the poster post a single command.
      if (kind == kNotifyAfterChange && !mPosted) {
        mPosted = true;
        TThreadCommunicator::Instance()->PostCommand(kThreadRoleGui,
                                                     new TRecordingCommand(&mDelivered));
        // Tries to run the queue in the middle of the edit. The command must stay queued even so,
        // since it could otherwise meet a half-changed track list.
        ProcessCommands();
        mDeliveredInside = mDeliveredInside || mDelivered;
      }
    }
    bool mPosted = false;
    bool mDelivered = false;
    bool mDeliveredInside = false;
  };
  const std::vector<std::function<void()>> edits = {
      [&] { song.InsertTrack(0); },
      [&] { song.DeleteTrack(0); },
      [&] { song.MoveTrack(0, 3, kJoinGroupBefore); },
      [&] { song.SwapTracks(0, 1); },
      [&] { song.SetNumberOfTracks(1, 2); },
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    TPoster poster;
    // Direct delivery calls the poster while the edit is still running, which is the moment this
    // test needs.
    song.TracksChangedObservable().AddObserver(&poster, &TPoster::Heard, kDeliverDirect);
    edits[i]();
    song.TracksChangedObservable().RemoveObserver(&poster, &TPoster::Heard);
    EXPECT_TRUE(poster.mPosted) << "edit " << i;
    EXPECT_FALSE(poster.mDeliveredInside) << "edit " << i;
    // The end of the edit does not run the command by itself; it waits for the next pass over the
    // queue.
    EXPECT_FALSE(poster.mDelivered) << "edit " << i;
    // Must run before the poster goes out of scope, because the queued command holds a pointer to
    // its flag.
    ProcessCommands();
    EXPECT_TRUE(poster.mDelivered) << "edit " << i;
  }
}

}  // namespace velmora
