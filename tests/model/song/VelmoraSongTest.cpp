/*
 * Checks the song root as one piece: how its tracks, instruments, patterns, selections and files
 * stay in step while it is edited, saved, loaded and ended. The fixture makes a fresh song for
 * each test and hands it to the gesture helpers, so a block run through Gesture() becomes one undo
 * step. Saving tests pass XML text from SavedXml() to LoadFromMemory() and then look at the
 * objects as well as the text. Notifications are read through a TEventLog, which must be attached
 * before the change and is emptied by Take(). Track indices run over one list: the sequencer
 * tracks, then the master, then the sends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/DocumentTestSupport.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "foundation/files/Directory.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternTestSupport.h"
#include "model/song/PlexaSong.h"
#include "model/song/RecordManager.h"
#include "model/song/SongTestSupport.h"
#include "model/song/SongTime.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;
using TTexts = std::vector<std::string>;
using TField = TPatternLineContainer::TNoteColumnField;
namespace fs = std::filesystem;

// The names of the root element's children, in order.
TTexts RootChildren(const std::string& xml) {
  TTexts names;
  std::istringstream lines(xml);
  // Exactly two spaces of indent: a deeper element has a third space where the name's first letter
  // must stand, and a closing tag has a slash there. The name may end at a slash, so an empty
  // element such as <OscMapper/> counts too. A name with a digit in it would be passed over.
  const std::regex child("^  <([A-Za-z]+)[ />].*");
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    // regex_match has to cover the whole line, which is why the pattern ends in ".*".
    if (std::regex_match(line, match, child)) {
      names.push_back(match[1]);
    }
  }
  return names;
}

// The event log puts "before" or "after" in front of this text, so one bang heard on both sides of
// a change gives two entries.
std::string DescribeBang(TObservable* /*event*/) { return "bang"; }

// A failed ASSERT returns from this function only; the calling test goes on and fails at its own
// checks too.
void Touch(const TString& path) { ASSERT_TRUE(VelmoraTest::WriteFileText(Utf8(path), "data")); }

bool Exists(const TString& path) { return fs::exists(Utf8(path)); }

class SongRoot : public TSongModelSuite, protected VelmoraTest::TGestures {
 protected:
  // The cast checks nothing and the pointer is dereferenced at once, so index must name an
  // instrument the song has, and that must be a TTestSongInstrument.
  TTestSongInstrument& TestInstrument(int index) const {
    return static_cast<TTestSongInstrument&>(*mpSong->Instrument(index));
  }
  // Looks at mpSong on each call, so gestures follow a song that a test puts in its place; there
  // must be one when a gesture starts.
  TDocumentRoot& GestureDocument() override { return *mpSong; }

  // As a member it is made after both base classes are set up and let go before they are torn
  // down.
  TPtr<TVelmoraSong> mpSong{new TVelmoraSong()};
};

// ---- a new song

TEST_F(SongRoot, ANewSongHoldsTheMasterTrackWithItsMixerAndTheDefaultSelections) {
  const TVelmoraSong& song = *mpSong;
  ASSERT_EQ(TrackNames(song), TTexts{"Mst"});
  TSequencerTrack* pMaster = song.MasterTrack();
  ASSERT_EQ(pMaster, song.SequencerTrack(0));
  EXPECT_TRUE(song.IsMasterTrack(0));
  EXPECT_EQ(pMaster->TrackIndex(), 0);
  // SequencerTrack() takes an index over all tracks, so it returns the master at 0, while this
  // count covers only the tracks before the master.
  EXPECT_EQ(song.SequencerTrackCount(), 0);
  EXPECT_EQ(song.MasterAndSendTrackCount(), 1);
  const TTrackFilterDeviceChain* pChain = pMaster->TrackDeviceChain();
  ASSERT_EQ(pChain->DeviceCount(), 1);
  EXPECT_NE(dynamic_cast<TMasterTrackMixerDevice*>(pChain->Device(0)), nullptr);
  EXPECT_EQ(song.SelectedTrackDevice(), pChain->Device(0));
  EXPECT_EQ(song.SelectedTrack(), pMaster);
  EXPECT_EQ(song.SelectedTrackIndex(), 0);

  EXPECT_EQ(song.InstrumentCount(), 0);
  // An empty list still gives index 0, so the index alone does not show that an instrument is
  // selected; the pointer does.
  EXPECT_EQ(song.SelectedInstrumentIndex(), 0);
  EXPECT_EQ(song.SelectedInstrument(), nullptr);
  // The hidden instruments answer without a list.
  ASSERT_NE(song.Instrument(-1), nullptr);
  ASSERT_NE(song.Instrument(-2), nullptr);
  EXPECT_EQ(song.Instrument(-1), song.PrehearInstrument());
  EXPECT_EQ(song.Instrument(-1)->InstrumentIndex(), -1);
  EXPECT_EQ(song.Instrument(-2)->InstrumentIndex(), -2);

  EXPECT_EQ(mpSong->SpectrumTrackDisplayAObservable().Value(), -2);
  EXPECT_EQ(mpSong->SpectrumTrackDisplayBObservable().Value(), -1);
  EXPECT_EQ(mpSong->LastSoloedOutMode().Value(), int(TSequencerTrackTypes::kActive));
  EXPECT_EQ(mpSong->RecordManager()->LinkedTrackIndex().Value(), -1);
  EXPECT_FLOAT_EQ(song.GlobalSongData()->GlobalTrackHeadroom().Value(), 0.5011872f);
  EXPECT_FALSE(song.SampleRecordingEnabled() || song.PluginInstrumentsEnabled() ||
               song.MidiInstrumentsEnabled() || song.TrackRoutingEnabled());
  // Its parts find it.
  EXPECT_EQ(TSongAccess::Of(pMaster), &song);
  EXPECT_EQ(song.PatternPool()->Song(), &song);
  EXPECT_EQ(song.PatternSequence()->Song(), &song);
  EXPECT_EQ(song.SongTime()->Song(), &song);
  EXPECT_EQ(TSongSampleFiles::Of(song.PatternPool()), &song);
}

TEST_F(SongRoot, CreationOptionsAreItsBits) {
  // Two of the four options are set and two left out, so both a lost bit and a bit shared by two
  // options would show.
  TPtr<TVelmoraSong> pSong(new TVelmoraSong(TVelmoraSong::kPluginInstruments | TVelmoraSong::kTrackRouting));
  EXPECT_FALSE(pSong->SampleRecordingEnabled());
  EXPECT_TRUE(pSong->PluginInstrumentsEnabled());
  EXPECT_FALSE(pSong->MidiInstrumentsEnabled());
  EXPECT_TRUE(pSong->TrackRoutingEnabled());
}

// ---- Song.xml

TEST_F(SongRoot, SongXmlListsItsFourteenChildrenInOrderAlsoWhenTheyAreEmpty) {
  const std::string xml = VelmoraTest::SavedXml(*mpSong);
  EXPECT_NE(xml.find("<VelmoraSong doc_version="), std::string::npos) << xml;
  // The whole list is compared, so a child that is added, dropped or moved fails here. An added
  // one also changes the count of 14 that the next test expects.
  EXPECT_EQ(RootChildren(xml),
            (TTexts{"GlobalSongData", "RecordManager", "MidiMapper", "OscMapper", "Instruments",
                    "SelectedInstrumentIndex", "MidiInputRouting", "Tracks", "SelectedTrackIndex",
                    "SpectrumTrackDisplayA", "SpectrumTrackDisplayB", "PatternPool", "PatternSequence",
                    "LastSoloedOutMode"}))
      << xml;
  // Containers with nothing in them are still written, as self-closing tags, and the mode is
  // written by its name, not its number.
  for (const char* element : {"<OscMapper/>", "<Instruments/>", "<MidiInputRouting/>",
                              "<SpectrumTrackDisplayA>-2</SpectrumTrackDisplayA>",
                              "<LastSoloedOutMode>Active</LastSoloedOutMode>"}) {
    EXPECT_NE(xml.find(element), std::string::npos) << element;
  }
}

TEST_F(SongRoot, ThePlugInsSongIsRootedInPlexaSongAtFullHeadroom) {
  TPtr<TPlexaSong> pSong(new TPlexaSong());
  EXPECT_EQ(pSong->GlobalSongData()->GlobalTrackHeadroom().Value(), 1.0f);
  const std::string xml = VelmoraTest::SavedXml(*pSong);
  EXPECT_NE(xml.find("<PlexaSong doc_version="), std::string::npos) << xml;
  // The search text stops after the digit, so both 1 and 1.0 would match.
  EXPECT_NE(xml.find("<GlobalTrackHeadroom>1"), std::string::npos) << xml;
  EXPECT_EQ(RootChildren(xml).size(), 14u);
  // The fixture's song is still alive here, but the song made last is the current one, whichever
  // of the two classes it has.
  EXPECT_EQ(CurrentSong(), pSong.Get());
}

TEST_F(SongRoot, ASongWrittenReadAndWrittenAgainGivesTheSameXml) {
  // Output pairs enough for the routings below.
  TFakeEngine engine;
  // Loading clamps routings to the outputs at hand. With four pairs a track's routing may go up to
  // 4, so the 3 below survives; with no engine and no running device it would come back as 0.
  engine.mOutputPairs = 4;
  TPtr<TPlexaSong> pSong(new TPlexaSong());
  // The second number counts the master as well as the sends: 2 and 2 give Track 01, Track 02, Mst
  // and S01.
  pSong->SetNumberOfTracks(2, 2);
  pSong->SetNumberOfInstruments(2);
  pSong->PatternPool()->SetNumberOfPatterns(2);
  pSong->Instrument(1)->Name() = TString(u"Bass");
  pSong->SequencerTrack(0)->SetTrackRouting(3);
  pSong->SequencerTrack(1)->SetNumberOfVisibleNoteColumns(3);
  pSong->SpectrumTrackDisplayAObservable() = 1;
  pSong->RecordManager()->LinkedTrackIndex() = 1;
  pSong->SetSelectedTrackIndex(1);
  pSong->SetSelectedInstrumentIndex(1);
  // The pattern comes first, then the track: this is the second pattern's line on the first track,
  // so the patterns must have been made before.
  pSong->PatternPool()->PatternTrack(1, 0)->SetLine(3, LineFromText(u"3:C-401...."), false);
  const std::string xml = VelmoraTest::SavedXml(*pSong);

  TPtr<TPlexaSong> pRead(new TPlexaSong());
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  // Equal text proves only that what is written is read back the same; the indices and selected
  // objects are checked on the song itself below.
  EXPECT_EQ(VelmoraTest::SavedXml(*pRead), xml);
  EXPECT_EQ(TrackNames(*pRead), (TTexts{"Track 01", "Track 02", "Mst", "S01"}));
  for (int i = 0; i < pRead->TrackCount(); ++i) {
    EXPECT_EQ(pRead->SequencerTrack(i)->TrackIndex(), i);
  }
  EXPECT_EQ(pRead->SequencerTrack(0)->TrackRouting(), 3);
  EXPECT_EQ(pRead->SelectedTrack(), pRead->SequencerTrack(1));
  ASSERT_EQ(pRead->InstrumentCount(), 2);
  EXPECT_EQ(pRead->Instrument(1)->InstrumentIndex(), 1);
  EXPECT_EQ(pRead->SelectedInstrument(), pRead->Instrument(1));
  EXPECT_EQ(Utf8(pRead->SelectedInstrument()->Name().Value()), "Bass");
  EXPECT_EQ(pRead->PatternPool()->PatternTrack(1, 1)->TrackIndex(), 1);
}

// Files may hold any selected index; the song keeps them in their lists.
TEST_F(SongRoot, SelectedIndicesReadFromAFileAreClampedIntoTheirLists) {
  // One track and the master, and two instruments below, make 1 the last valid index in both
  // lists.
  mpSong->SetNumberOfTracks(1, 1);
  mpSong->SetNumberOfInstruments(2);
  const std::string xml = VelmoraTest::SavedXml(*mpSong);
  struct TCase {
    const char* mInstrument;
    const char* mTrack;
    int mExpectedInstrument;
    int mExpectedTrack;
  };
  // Past the end, 7 and 9 become 1; below the start, -1 and -4 become 0. Instrument -2 exists as a
  // hidden one, yet a selection read from a file may not name it and becomes 0 too. The last case
  // lies inside both lists and is kept.
  const TCase cases[] = {{"7", "9", 1, 1}, {"-1", "-4", 0, 0}, {"-2", "1", 0, 1}, {"1", "0", 1, 0}};
  for (const TCase& c : cases) {
    // The text replaced must be what a song with untouched selections writes; the closing "<"
    // makes sure the whole value is 0 and not just its first digit.
    std::string file = VelmoraTest::Replaced(xml, "<SelectedInstrumentIndex>0<",
                                             std::string("<SelectedInstrumentIndex>") + c.mInstrument + "<");
    file = VelmoraTest::Replaced(file, "<SelectedTrackIndex>0<",
                                 std::string("<SelectedTrackIndex>") + c.mTrack + "<");
    // A new song for each case, so a selection left by the case before cannot pass for the clamped
    // one.
    TPtr<TVelmoraSong> pRead(new TVelmoraSong());
    pRead->LoadFromMemory(VelmoraTest::ToBytes(file));
    EXPECT_EQ(pRead->SelectedInstrumentIndex(), c.mExpectedInstrument) << c.mInstrument;
    EXPECT_EQ(pRead->SelectedInstrument(), pRead->Instrument(c.mExpectedInstrument));
    EXPECT_EQ(pRead->SelectedTrackIndex(), c.mExpectedTrack) << c.mTrack;
    EXPECT_EQ(pRead->SelectedTrack(), pRead->SequencerTrack(c.mExpectedTrack));
  }
}

TEST_F(SongRoot, LoadingEndsWithTheSoloStateTheStepsAndClampedRoutings) {
  // Held in an optional so that the test can end the engine halfway, before the song that used it.
  std::optional<TFakeEngine> engine(std::in_place);
  engine->mOutputPairs = 4;
  mpSong->SetNumberOfTracks(3, 1);
  mpSong->SequencerTrack(0)->SetSoloed(true);
  mpSong->SequencerTrack(1)->SetTrackRouting(4);
  mpSong->MasterTrack()->SetTrackRouting(3);
  // Differs from the kActive that unsilenced tracks have, so a silenced track can be told from the
  // others after the load.
  mpSong->LastSoloedOutMode().SetEnumValue(TSequencerTrackTypes::kMute);
  const std::string xml = VelmoraTest::SavedXml(*mpSong);

  // Two output pairs now: the master takes the last one, a track the
  // last it may name.
  engine->mOutputPairs = 2;
  TPtr<TVelmoraSong> pRead(new TVelmoraSong());
  int runs = 0;
  bool undoSuspended = false;
  pRead->AddPostLoadStep([&](TVelmoraSong& song) {
    ++runs;
    undoSuspended = song.IsUndoSuspended();
  });
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  EXPECT_EQ(runs, 1);
  // A step runs while undo is suspended, so it must not count on its changes being undoable.
  EXPECT_TRUE(undoSuspended);
  // With two pairs the master's highest routing is 1 and a track's is 2, so the saved 3 and 4
  // become 1 and 2.
  EXPECT_EQ(pRead->MasterTrack()->TrackRouting(), 1);
  EXPECT_EQ(pRead->SequencerTrack(1)->TrackRouting(), 2);
  // The tracks the solo silenced, and not the master.
  EXPECT_EQ(pRead->SequencerTrack(0)->State(), TSequencerTrackTypes::kActive);
  EXPECT_EQ(pRead->SequencerTrack(2)->State(), TSequencerTrackTypes::kMute);
  EXPECT_EQ(pRead->MasterTrack()->State(), TSequencerTrackTypes::kActive);
  // The steps run once.
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  // The second load leaves the count at 1; whoever needs a step for another load has to add it
  // again.
  EXPECT_EQ(runs, 1);

  // Without an engine and a running device there are no outputs.
  engine.reset();
  // The clamp can also be called without a load. With no outputs the result is 0 for both, never a
  // negative index.
  pRead->ClampOutputRoutings();
  EXPECT_EQ(pRead->MasterTrack()->TrackRouting(), 0);
  EXPECT_EQ(pRead->SequencerTrack(1)->TrackRouting(), 0);
}

// A step that ran is let go with everything it holds.
TEST_F(SongRoot, PostLoadStepsAreReleasedOnceTheyRan) {
  const std::string xml = VelmoraTest::SavedXml(*mpSong);
  auto pHeld = std::make_shared<int>(0);
  mpSong->AddPostLoadStep([pHeld](TVelmoraSong&) { ++*pHeld; });
  mpSong->LoadFromMemory(VelmoraTest::ToBytes(xml));
  EXPECT_EQ(*pHeld, 1);
  // While the step waits there are at least two owners, this variable and the closure. A count of
  // 1 shows that the song dropped the closure and not merely skipped it.
  EXPECT_EQ(pHeld.use_count(), 1);
}

// ---- the current song

TEST_F(SongRoot, ASecondSongBecomesCurrentAndItsEndRestoresTheFirst) {
  EXPECT_EQ(CurrentSong(), mpSong.Get());
  {
    TPtr<TVelmoraSong> pSecond(new TVelmoraSong());
    EXPECT_EQ(CurrentSong(), pSecond.Get());
  }
  EXPECT_EQ(CurrentSong(), mpSong.Get());

  // The first ending first is forgotten: the second's end leaves none.
  TPtr<TVelmoraSong> pSecond(new TVelmoraSong());
  // This song is not the current one now, so its end must leave the current song alone. The second
  // song must also forget it, or its own end would bring back a pointer to a dead song.
  mpSong = nullptr;
  EXPECT_EQ(CurrentSong(), pSecond.Get());
  pSecond = nullptr;
  EXPECT_EQ(CurrentSong(), nullptr);

  mpSong = new TVelmoraSong();
  // Starts out non-null, so the null seen afterwards can only have come from the thread's call.
  TVelmoraSong* pSeen = mpSong.Get();
  // A thread that made no song sees none, though this one has a current song. The join comes
  // before pSeen is read, so the two threads never use it at once.
  std::thread([&] { pSeen = CurrentSong(); }).join();
  EXPECT_EQ(pSeen, nullptr);
}

TEST_F(SongRoot, APoolASequenceAndATimeThatOutliveTheirSongNoLongerReachIt) {
  mpSong->SetNumberOfTracks(1, 1);
  mpSong->PatternPool()->SetNumberOfPatterns(1);
  TPtr<TPatternPool> pPool(mpSong->PatternPool());
  TPtr<TPatternSequence> pSequence(mpSong->PatternSequence());
  TPtr<TSongTime> pTime(mpSong->SongTime());
  // The three pointers above hold references of their own, so this ends the song but not its
  // parts.
  mpSong = nullptr;
  EXPECT_EQ(pPool->Song(), nullptr);
  EXPECT_EQ(pSequence->Song(), nullptr);
  EXPECT_EQ(pTime->Song(), nullptr);
  // New patterns get no tracks; the sequence has no pool any more.
  pPool->SetNumberOfPatterns(2);
  // With a song, a new pattern gets one track for each of the song's tracks; here there is no song
  // left to ask.
  EXPECT_EQ(pPool->Pattern(1)->TrackCount(), 0);
  pPool->SetNumberOfLines(0, 16);
  pPool->SetEditLine(3);
  // pPool still keeps the pool alive, so null here means that the sequence lost its way to it, not
  // that the pool is gone.
  EXPECT_EQ(pSequence->Pool(), nullptr);
  EXPECT_EQ(pSequence->CurrentPatternTrack(), nullptr);
  pSequence->SetCurrentPosition(0);
  pSequence->SetSongLength(2);
  EXPECT_EQ(pSequence->PositionCount(), 2);
}

// ---- tracks and instruments

TEST_F(SongRoot, SettingTheNumberOfTracksInsertsNamedTracksWithTheirMixersInOneStep) {
  TVelmoraSong& song = *mpSong;
  song.PatternPool()->SetNumberOfPatterns(2);
  Gesture([&] { song.SetNumberOfTracks(1, 1); });
  EXPECT_EQ(LastStepName(), "Change Number of Tracks");
  EXPECT_EQ(TrackNames(song), (TTexts{"Track 01", "Mst"}));
  const TTrackFilterDeviceChain* pChain = song.SequencerTrack(0)->TrackDeviceChain();
  ASSERT_EQ(pChain->DeviceCount(), 1);
  EXPECT_EQ(DocumentNodeClassName(pChain->Device(0)), TString(u"TTrackMixerDevice"));
  EXPECT_EQ(pChain->SelectedDevice(), pChain->Device(0));
  // The patterns were there before the track, and get it too: Track 01 and the master make two.
  EXPECT_EQ(song.PatternPool()->Pattern(1)->TrackCount(), 2);

  Gesture([&] { song.SetNumberOfTracks(2, 3); });
  EXPECT_EQ(TrackNames(song), (TTexts{"Track 01", "Track 02", "Mst", "S01", "S02"}));
  EXPECT_EQ(song.SequencerTrackCount(), 2);
  EXPECT_EQ(song.MasterAndSendTrackCount(), 3);
  EXPECT_EQ(song.SequencerTrack(3)->Type(), TSequencerTrack::kSend);
  EXPECT_EQ(DocumentNodeClassName(song.SequencerTrack(3)->TrackDeviceChain()->Device(0)),
            TString(u"TSendTrackMixerDevice"));
  for (int i = 0; i < song.TrackCount(); ++i) {
    EXPECT_EQ(song.SequencerTrack(i)->TrackIndex(), i);
    // Every pattern holds its tracks in the song's order and with the same types. A change to one
    // list has to reach the other, or notes end up under the wrong track.
    EXPECT_EQ(song.PatternPool()->PatternTrack(0, i)->TrackType(), song.SequencerTrack(i)->Type());
  }

  Gesture([&] { song.SetNumberOfTracks(1, 1); });
  EXPECT_EQ(TrackNames(song), (TTexts{"Track 01", "Mst"}));
  EXPECT_EQ(song.PatternPool()->Pattern(0)->TrackCount(), 2);

  // Each of the three gestures takes one undo. The first brings back the removed tracks together
  // with their pattern tracks, 2 + 3 = 5 in each pattern.
  song.Undo();
  EXPECT_EQ(TrackNames(song), (TTexts{"Track 01", "Track 02", "Mst", "S01", "S02"}));
  EXPECT_EQ(song.PatternPool()->Pattern(1)->TrackCount(), 5);
  song.Undo();
  song.Undo();
  EXPECT_EQ(TrackNames(song), TTexts{"Mst"});
  EXPECT_EQ(song.MasterTrack()->TrackIndex(), 0);
}

TEST_F(SongRoot, InsertedAndDeletedTracksMoveTheSpectrumDisplaysAndMutedTracks) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(3, 1);
  TPatternSequence& sequence = *song.PatternSequence();
  sequence.Entry(0)->MutedTracks().Append(1);
  sequence.Entry(0)->MutedTracks().Append(2);
  song.SpectrumTrackDisplayAObservable() = 1;
  song.SpectrumTrackDisplayBObservable() = 2;
  // The new track takes index 1 and pushes the old 1 and 2 to 2 and 3; the muted list and both
  // displays hold indices, so they have to move along.
  song.InsertTrack(1);
  // InsertTrack() renumbers default names by position: the new track reads Track 02, and the one
  // that had that name is now Track 03.
  EXPECT_EQ(TrackNames(song), (TTexts{"Track 01", "Track 02", "Track 03", "Track 04", "Mst"}));
  EXPECT_EQ(sequence.MutedTracksOf(0), Ints({2, 3}));
  EXPECT_EQ(song.SpectrumTrackDisplayAObservable().Value(), 2);
  EXPECT_EQ(song.SpectrumTrackDisplayBObservable().Value(), 3);

  song.DeleteTrack(2);
  EXPECT_EQ(TrackNames(song), (TTexts{"Track 01", "Track 02", "Track 03", "Mst"}));
  // Of the muted 2 and 3, the deleted 2 is dropped and 3 moves down to 2.
  EXPECT_EQ(sequence.MutedTracksOf(0), Ints({2}));
  // A display whose track was deleted gets -3, a value apart from the -2 and -1 of a new song.
  EXPECT_EQ(song.SpectrumTrackDisplayAObservable().Value(), -3);
  EXPECT_EQ(song.SpectrumTrackDisplayBObservable().Value(), 2);
}

TEST_F(SongRoot, DeletingATrackSelectsTheOneBeforeTheSelectedOrTheSamePlace) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(4, 1);
  song.SequencerTrack(2)->SetName(TString(u"Bass"));
  song.SetSelectedTrackIndex(3);
  // The master slides into index 3, but the selection steps back to 2 instead of staying in that
  // place and landing on the master.
  song.DeleteTrack(3);
  EXPECT_EQ(song.SelectedTrackIndex(), 2);
  // A track before the selected one goes, so Bass moves from 2 to 1 and the selection with it; its
  // own name, which is not renumbered, proves it is the same track.
  song.DeleteTrack(1);
  EXPECT_EQ(song.SelectedTrackIndex(), 1);
  EXPECT_EQ(Utf8(song.SelectedTrack()->Name()), "Bass");
}

TEST_F(SongRoot, RemovingATrackWhileAHiddenOneIsSelectedSelectsTheNextVisibleOneWrapping) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(3, 2);
  song.SequencerTrack(4)->SetVisible(false);
  // Index 4 is S01, the last track: selecting by index works on a hidden track too.
  song.SetSelectedTrackIndex(4);
  // After this S01 is last at index 3 and still hidden, so the search for a visible track runs
  // past the end and starts again at 0.
  song.Tracks().Erase(0);
  EXPECT_EQ(song.SelectedTrackIndex(), 0);
  // Erasing from the list directly does not renumber default names as DeleteTrack() does, so the
  // first track still carries its old one.
  EXPECT_EQ(Utf8(song.SelectedTrack()->Name()), "Track 02");
}

TEST_F(SongRoot, SelectingATrackRingsItsBangsAndPutsTheCursorAtItsStart) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(2, 1);
  // Any place but 0 will do; it makes the cursor's return to the start visible.
  song.SetSelectedColumn(3);
  TEventLog track(song.SelectedTrackBang(), &DescribeBang);
  TEventLog device(song.SelectedTrackDeviceBang(), &DescribeBang);
  song.SetSelectedTrackIndex(1);
  EXPECT_EQ(track.Take(), (TTexts{"before bang", "after bang"}));
  // Unlike the track bang, this one is heard only after the change, so a listener cannot use it to
  // catch the old device.
  EXPECT_EQ(device.Take(), TTexts{"after bang"});
  EXPECT_EQ(song.SelectedColumn(), 0);
  EXPECT_EQ(song.SelectedTrackDevice(), song.SequencerTrack(1)->TrackDeviceChain()->Device(0));
  // Selecting the track that is already selected rings nothing.
  song.SetSelectedTrackIndex(1);
  EXPECT_EQ(track.Take(), TTexts{});

  // With instrument capture on, a selection rings song event 0.
  TPlayerPrefs::Create(false)->mAutoCaptureInstrument = true;
  TEventLog capture(song.SongEventBang(TVelmoraSong::kTrackSelectedForCapture), &DescribeBang);
  song.SetSelectedTrackIndex(0);
  // The prefs are reached through static calls, so they are taken down here instead of being left
  // for the next test.
  TPlayerPrefs::Destroy();
  EXPECT_EQ(capture.Take(), (TTexts{"before bang", "after bang"}));
}

TEST_F(SongRoot, TrackAndInstrumentChangesRingTheSongEvents) {
  TVelmoraSong& song = *mpSong;
  song.SetNumberOfTracks(2, 1);
  song.SetNumberOfInstruments(1);
  struct TCase {
    int mEvent;
    std::function<void()> mChange;
  };
  TSequencerTrack& track = *song.SequencerTrack(1);
  const TCase cases[] = {
      {TVelmoraSong::kTrackDevicesChanged,
       [&] { track.TrackDeviceChain()->RemoveDevice(track.TrackDeviceChain()->Device(0)); }},
      {TVelmoraSong::kTrackNameChanged, [&] { track.SetName(TString(u"Lead")); }},
      {TVelmoraSong::kTrackVisibilityChanged, [&] { track.SetVisible(false); }},
      {TVelmoraSong::kTrackGroupLevelChanged, [&] { track.SetGroupNestingLevel(1); }},
      {TVelmoraSong::kInstrumentNameChanged, [&] { song.Instrument(0)->Name() = TString(u"Keys"); }},
  };
  // The cases share one track and run in order, so each starts from what the earlier ones left.
  // The log is attached first and sees only its own change; a change that rang twice would fail.
  for (const TCase& c : cases) {
    TEventLog event(song.SongEventBang(c.mEvent), &DescribeBang);
    c.mChange();
    EXPECT_EQ(event.Take(), (TTexts{"before bang", "after bang"})) << c.mEvent;
  }
  // A removed track rings nothing any more.
  TPtr<TSequencerTrack> pRemoved(song.SequencerTrack(0));
  // pRemoved keeps the track alive, so it can still be renamed below. A song that had not stopped
  // listening to it would ring.
  song.Tracks().Erase(0);
  TEventLog name(song.SongEventBang(TVelmoraSong::kTrackNameChanged), &DescribeBang);
  pRemoved->SetName(TString(u"Gone"));
  EXPECT_EQ(name.Take(), TTexts{});
}

TEST_F(SongRoot, InstrumentsAreNumberedAndTheSelectionStaysInTheirList) {
  TVelmoraSong& song = *mpSong;
  Gesture([&] { song.SetNumberOfInstruments(3); });
  EXPECT_EQ(LastStepName(), "Change Number of Instruments");
  ASSERT_EQ(song.InstrumentCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(song.Instrument(i)->InstrumentIndex(), i);
  }
  // Index 0 was selected while the list was empty, so the first instrument becomes the selected
  // one without a call to select it.
  EXPECT_EQ(song.SelectedInstrument(), song.Instrument(0));
  TEventLog selected(song.SelectedInstrumentBang(), &DescribeBang);
  song.SetSelectedInstrumentIndex(2);
  EXPECT_EQ(selected.Take(), TTexts{"after bang"});

  // Removing the selected last instrument selects the new last one.
  song.SetNumberOfInstruments(2);
  EXPECT_EQ(song.SelectedInstrumentIndex(), 1);
  EXPECT_EQ(song.SelectedInstrument(), song.Instrument(1));
  // The removal and the new selection together ring once.
  EXPECT_EQ(selected.Take(), TTexts{"after bang"});
  Gesture([&] { song.SetNumberOfInstruments(0); });
  EXPECT_EQ(LastStepName(), "Change Number of Instruments");
  EXPECT_EQ(song.SelectedInstrumentIndex(), 0);
  EXPECT_EQ(song.SelectedInstrument(), nullptr);
  EXPECT_NE(song.Instrument(-1), nullptr);
  song.Undo();
  ASSERT_EQ(song.InstrumentCount(), 2);
  EXPECT_EQ(song.Instrument(1)->InstrumentIndex(), 1);
  // Undo brings the instruments back but not the selection: it was at 1 before the gesture and
  // stays at the 0 it fell to.
  EXPECT_EQ(song.SelectedInstrument(), song.Instrument(0));
}

// ---- the column cursor

// A song whose selected track shows two note columns, in a pattern.
class SongRootCursor : public SongRoot {
 protected:
  SongRootCursor() {
    song.SetNumberOfTracks(1, 1);
    song.PatternPool()->SetNumberOfPatterns(1);
    song.SequencerTrack(0)->SetNumberOfVisibleNoteColumns(2);
  }
  // Bound once, to the song the base fixture made, and ready before the constructor's body uses
  // it. A test here that replaced mpSong would be left with a dangling reference.
  TVelmoraSong& song = *mpSong;
};

TEST_F(SongRootCursor, TheColumnCursorCountsNoteColumnsThenEffectColumnsOfTheSelectedTrack) {
  TSequencerTrack& track = *song.SequencerTrack(0);
  track.SetNumberOfVisibleEffectColumns(2);
  // Note, instrument (2) and volume (2): five places a note column.
  struct TCase {
    int mPosition;
    int mNoteColumn;
    int mNotePlace;
    int mEffectColumn;
    int mEffectPlace;
  };
  // Two note columns fill places 0 to 9, then each effect column takes four. So 7 is 7 - 5 = place
  // 2 of note column 1, and 15 is 15 - 10 - 4 = place 1 of effect column 1. The kind of column the
  // cursor is not in reads -1.
  const TCase cases[] = {{0, 0, 0, -1, -1}, {4, 0, 4, -1, -1}, {7, 1, 2, -1, -1},
                         {10, -1, -1, 0, 0}, {15, -1, -1, 1, 1}};
  for (const TCase& c : cases) {
    song.SetSelectedColumn(c.mPosition);
    EXPECT_EQ(song.SelectedNoteColumnIndex(), c.mNoteColumn) << c.mPosition;
    EXPECT_EQ(song.SelectedNoteColumnPosition(), c.mNotePlace) << c.mPosition;
    EXPECT_EQ(song.IsNoteColumnSelected(), c.mNoteColumn >= 0);
    EXPECT_EQ(song.SelectedEffectColumnIndex(), c.mEffectColumn) << c.mPosition;
    EXPECT_EQ(song.SelectedEffectColumnPosition(), c.mEffectPlace) << c.mPosition;
    EXPECT_EQ(song.IsEffectColumnSelected(), c.mEffectColumn >= 0);
  }
  song.SelectNoteColumn(1, song.NoteColumnFieldPosition(TField::kVolumeField));
  // One whole note column, then volume's first place after one for the note and two for the
  // instrument.
  EXPECT_EQ(song.SelectedColumn(), 5 + 3);
  EXPECT_EQ(song.SelectedNoteColumn(), int(TField::kVolumeField));
  song.SelectEffectColumn(1, 2);
  EXPECT_EQ(song.SelectedColumn(), 10 + 4 + 2);

  // Fewer columns pull the cursor back inside.
  track.SetNumberOfVisibleEffectColumns(1);
  // Now there are 10 + 4 = 14 places, so the cursor at 16 stops at the last one, 13.
  EXPECT_EQ(song.SelectedColumn(), 13);
  track.SetVolumeColumnVisible(false);
  track.SetNumberOfVisibleNoteColumns(1);
  // Without volume a note column has three places; one of them and one effect column make 3 + 4 =
  // 7, so the last place is 6.
  EXPECT_EQ(song.SelectedColumn(), 6);
}

TEST_F(SongRootCursor, HidingTheSubColumnUnderTheCursorMovesItLeft) {
  TSequencerTrack& track = *song.SequencerTrack(0);
  track.SetPanningColumnVisible(true);
  // The extra 1 puts the cursor on the field's second place, to show below that this offset is not
  // carried over to the next field.
  song.SelectNoteColumn(1, song.NoteColumnFieldPosition(TField::kPanningField) + 1);
  track.SetPanningColumnVisible(false);
  EXPECT_EQ(song.SelectedNoteColumnIndex(), 1);
  EXPECT_EQ(song.SelectedNoteColumn(), int(TField::kVolumeField));
  // The cursor goes to the start of the nearest visible field on the left and stays in its note
  // column.
  EXPECT_EQ(song.SelectedNoteColumnPosition(), song.NoteColumnFieldPosition(TField::kVolumeField));
  track.SetVolumeColumnVisible(false);
  EXPECT_EQ(song.SelectedNoteColumn(), int(TField::kInstrumentField));
}

// ---- temporary sample files

TEST_F(SongRoot, TemporarySampleFilesLiveInAFolderOfTheirOwnAndGoWithTheSong) {
  const TString first = mpSong->NewTempSampleFileName(TString(u".flac"));
  const TString second = mpSong->NewTempSampleFileName(TString(u".wav"));
  const fs::path folder = fs::path(Utf8(first)).parent_path();
  EXPECT_EQ(folder.parent_path().string() + "/", Utf8(TDirectory::Temp().Path()));
  EXPECT_EQ(fs::path(Utf8(first)).filename(), "TempSampleRef1.flac");
  // The number runs on whatever the extension, so no two names in a folder differ by extension
  // alone.
  EXPECT_EQ(fs::path(Utf8(second)), folder / "TempSampleRef2.wav");
  const TString third = mpSong->NewTempSampleFileName(TString(u".flac"));
  for (const TString& path : {first, second, third}) {
    Touch(path);
  }
  mpSong->KeepTempSampleFile(second);
  // The third path is on the list since its name was handed out. Adding it again deletes the file
  // and leaves one entry fewer, two instead of three; keeping the second does not change the
  // count.
  mpSong->AddTempSampleFile(third);
  EXPECT_FALSE(Exists(third));
  EXPECT_EQ(mpSong->TempSampleFiles().Count(), 2);

  mpSong = nullptr;
  EXPECT_FALSE(Exists(first));
  EXPECT_TRUE(Exists(second));
  // The song leaves a kept file on disk for good, so the test has to remove it.
  fs::remove(Utf8(second));

  // Once the list is empty a new name comes in a new folder.
  TPtr<TVelmoraSong> pSong(new TVelmoraSong());
  const TString name = pSong->NewTempSampleFileName(TString(u".flac"));
  EXPECT_NE(fs::path(Utf8(name)).parent_path(), folder);
  // Numbering starts again at 1, so only the new folder keeps this name apart from the first
  // song's.
  EXPECT_EQ(fs::path(Utf8(name)).filename(), "TempSampleRef1.flac");
}

TEST_F(SongRoot, SavingSetsTheTemporaryReferencesAsideAndTheSongsEndTakesTheFiles) {
  mpSong->SetNumberOfInstruments(2);
  const TString referenced = mpSong->NewTempSampleFileName(TString(u".flac"));
  const TString kept = mpSong->NewTempSampleFileName(TString(u".flac"));
  const TString unreferenced = mpSong->NewTempSampleFileName(TString(u".flac"));
  for (const TString& path : {referenced, kept, unreferenced}) {
    Touch(path);
  }
  mpSong->KeepTempSampleFile(kept);
  TestInstrument(0).mTempFiles.Append(referenced);
  TestInstrument(1).mTempFiles.Append(kept);
  // A path the song never handed out; the save must give it back to the instrument like the
  // others.
  TestInstrument(1).mTempFiles.Append(TString(u"/nonexistent/elsewhere.flac"));
  // Saved only for its effect on the references; the text is not needed.
  VelmoraTest::SavedXml(*mpSong);
  // The references are back after the save, unchanged, and the song does
  // not look modified; undo and redo may still need every file.
  EXPECT_EQ(TestInstrument(0).mTempFiles.Count(), 1);
  EXPECT_EQ(TestInstrument(1).mTempFiles.Count(), 2);
  EXPECT_TRUE(TestInstrument(0).mSetAside.IsEmpty());
  EXPECT_FALSE(mpSong->IsModified());
  for (const TString& path : {referenced, kept, unreferenced}) {
    EXPECT_TRUE(Exists(path)) << Utf8(path);
  }
  EXPECT_EQ(mpSong->TempSampleFiles().Count(), 3);
  mpSong = nullptr;
  // An instrument's reference does not spare a file when the song ends; only KeepTempSampleFile()
  // does.
  EXPECT_FALSE(Exists(referenced));
  EXPECT_TRUE(Exists(kept));
  EXPECT_FALSE(Exists(unreferenced));
  fs::remove(Utf8(kept));
}

}  // namespace

}  // namespace velmora
