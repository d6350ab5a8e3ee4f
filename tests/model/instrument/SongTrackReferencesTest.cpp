/*
 * Checks that track edits in a song keep the track numbers stored in its instruments pointing at
 * the right tracks. Two tests work on a lone MIDI input property object and a lone plug-in
 * generator. The third puts both kinds of number into one song, edits its tracks step by step, and
 * compares the numbers and the saved XML after the edit, its undo and its redo. The last builds a
 * minimal TPlexaSong and checks what it contains.
 */
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/song/PatternPool.h"
#include "model/song/PlexaSong.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

// The instruments' MIDI inputs and plug-in output routings as the song's
// track edits keep them.
class SongTrackReferencesTest : public InstrumentModelTest {
 protected:
  // This hides the base class's static function of the same name and the test framework calls just
  // this one, so the base setup has to be called by hand.
  static void SetUpTestSuite() {
    InstrumentModelTest::SetUpTestSuite();
    // A local static runs its initializer once per process, so the classes are not registered
    // again if the suite is set up a second time.
    static const bool registered = [] {
      RegisterSongModelClasses();
      return true;
    }();
    (void)registered;
  }
  // The cast is unchecked: the pointer must be non-null and the object really a
  // TVelmoraInstrument.
  static TVelmoraInstrument& Of(TSongInstrument* instrument) {
    return static_cast<TVelmoraInstrument&>(*instrument);
  }
};

namespace {

using VelmoraTest::Utf8;

std::string Xml(TDocumentNode& node) {
  TByteArray bytes;
  node.SaveToMemory(bytes);
  return VelmoraTest::FromBytes(bytes);
}

// The selected track is saved without undo.
std::string WithoutSelection(const std::string& xml) {
  // The optional minus sign lets the pattern match an index of -1 too.
  return std::regex_replace(xml, std::regex("<SelectedTrackIndex>-?[0-9]+</SelectedTrackIndex>"), "");
}

}  // namespace

TEST_F(SongTrackReferencesTest, AMidiInputsAssignedTrackIsShiftedSwappedAndCleared) {
  TInstrumentMidiInputProperties properties;
  struct TCase {
    int mTrack;
    int mShifted;  // by ({3, 10}, +1)
    int mSwapped;  // 3 with 5
    int mCleared;  // track 5 deleted
  };
  // The shifted range includes both ends: 3 becomes 4 and 10 becomes 11, while 2 and 11 stay.
  // Clearing track 5 unassigns an input on 5 but leaves 10 at 10, so closing the gap after a
  // deletion is a separate shift. An unassigned -1 passes through all three unchanged.
  const TCase cases[] = {{3, 4, 5, 3}, {-1, -1, -1, -1}, {2, 2, 2, 2}, {10, 11, 10, 10},
                         {11, 11, 11, 11}, {5, 6, 3, -1}};
  for (const TCase& test : cases) {
    // Each operation changes the value in place, so it is set again before the next one.
    properties.AssignedTrack() = test.mTrack;
    properties.ShiftAssignedTrack({3, 10}, 1);
    EXPECT_EQ(properties.AssignedTrack().Value(), test.mShifted) << test.mTrack;
    properties.AssignedTrack() = test.mTrack;
    properties.SwapAssignedTrack(3, 5);
    EXPECT_EQ(properties.AssignedTrack().Value(), test.mSwapped) << test.mTrack;
    properties.AssignedTrack() = test.mTrack;
    properties.ClearAssignedTrack(5);
    EXPECT_EQ(properties.AssignedTrack().Value(), test.mCleared) << test.mTrack;
  }
}

TEST_F(SongTrackReferencesTest, ANewPluginGeneratorHasOneRoutingThatSurvivesItsXml) {
  TPtr<TInstrumentPluginGenerator> pGenerator(new TInstrumentPluginGenerator());
  ASSERT_EQ(pGenerator->OutputRoutingCount(), 1);
  TInstrumentPluginRouting& routing = *pGenerator->OutputRoutingAt(0);
  EXPECT_TRUE(routing.Enabled().Value());
  EXPECT_EQ(Utf8(routing.Name().Value()), "Bus #01");
  EXPECT_EQ(routing.MixMode().Value(), int(TAudioTypes::kChannelLeftAndRight));
  EXPECT_TRUE(routing.AutoAssign().Value());
  EXPECT_EQ(routing.AssignedTrack().Value(), -1);

  routing.AssignedTrack() = 4;
  routing.AutoAssign() = false;
  const std::string xml = Xml(*pGenerator);
  // Pins the position of the routings in the saved text, directly after the volume.
  EXPECT_NE(xml.find("<Volume>1.0</Volume>\n  <OutputRoutings>"), std::string::npos) << xml;
  TPtr<TInstrumentPluginGenerator> pCopy(new TInstrumentPluginGenerator());
  TByteArray bytes;
  pGenerator->SaveToMemory(bytes);
  pCopy->LoadFromMemory(bytes);
  ASSERT_EQ(pCopy->OutputRoutingCount(), 1);
  EXPECT_EQ(pCopy->OutputRoutingAt(0)->AssignedTrack().Value(), 4);
  EXPECT_EQ(Xml(*pCopy), xml);
}

TEST_F(SongTrackReferencesTest, TrackEditsKeepTheInstrumentsInputAndOutputTracks) {
  TPtr<TVelmoraSong> pSong(new TVelmoraSong());
  TVelmoraSong& song = *pSong;
  song.SetNumberOfInstruments(3);
  song.SetNumberOfTracks(4, 3);  // Mst at 4, S01, S02
  song.InsertGroupTrack(2, false);  // 0 1 G 2 3 Mst S01 S02
  TInstrumentPluginGenerator& outputs = Of(song.Instrument(1)).PluginGenerator();
  // A new generator already has one routing, so this one gets index 1.
  outputs.OutputRoutings().Append(new TInstrumentPluginRouting());
  struct TRefs {
    int mInputs[3];
    int mOutputs[2];
  };
  // Reads the current values at each call, since it captures the song and the generator's routings
  // by reference.
  const auto read = [&] {
    TRefs refs{};
    for (int i = 0; i < 3; ++i) {
      refs.mInputs[i] = Of(song.Instrument(i)).MidiInputProperties().AssignedTrack().Value();
    }
    for (int i = 0; i < 2; ++i) {
      refs.mOutputs[i] = outputs.OutputRoutingAt(i)->AssignedTrack().Value();
    }
    return refs;
  };
  Of(song.Instrument(0)).MidiInputProperties().AssignedTrack() = 1;
  Of(song.Instrument(1)).MidiInputProperties().AssignedTrack() = 3;
  Of(song.Instrument(2)).MidiInputProperties().AssignedTrack() = 7;
  outputs.OutputRoutingAt(0)->AssignedTrack() = 3;
  outputs.OutputRoutingAt(0)->AutoAssign() = false;
  outputs.OutputRoutingAt(1)->AssignedTrack() = 4;

  struct TStep {
    std::function<void()> mEdit;
    TRefs mRefs;
    bool mAutoAssign;  // the first routing's
  };
  // The steps build on each other. Inserting at 2 lifts 3 to 4, 7 to 8 and the outputs 3 and 4 to
  // 4 and 5. The send inserted at 7 moves just the input on 8. The swap exchanges 1 and 4.
  // Deleting 1 unassigns what pointed there, lowers the higher numbers by one and turns the first
  // routing's auto-assign back on. The move takes 3 down to 2 and leaves 4 and 8 alone.
  const TStep steps[] = {
      {[&] { song.InsertTrack(2); }, {{1, 4, 8}, {4, 5}}, false},
      {[&] { song.InsertSendTrack(7); }, {{1, 4, 9}, {4, 5}}, false},
      {[&] { song.SwapTracks(1, 4); }, {{4, 1, 9}, {1, 5}}, false},
      {[&] { song.DeleteTrack(1); }, {{3, -1, 8}, {-1, 4}}, true},
      {[&] { song.MoveTrack(0, 4, 0); }, {{2, -1, 8}, {-1, 4}}, true},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const std::string before = Xml(song);
    {
      // The inner block closes the scope before anything is read, so the edit is complete when the
      // single Undo below has to revert it.
      TUndoManeuverScope scope(pSong.Get());
      steps[i].mEdit();
    }
    const std::string after = Xml(song);
    const TRefs refs = read();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(refs.mInputs[k], steps[i].mRefs.mInputs[k]) << "step " << i << " input " << k;
    }
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(refs.mOutputs[k], steps[i].mRefs.mOutputs[k]) << "step " << i << " output " << k;
    }
    EXPECT_EQ(outputs.OutputRoutingAt(0)->AutoAssign().Value(), steps[i].mAutoAssign) << "step " << i;
    song.Undo();
    EXPECT_EQ(WithoutSelection(Xml(song)), WithoutSelection(before)) << "step " << i;
    // Redo also puts the edit back for the next step, which starts from this state.
    song.Redo();
    EXPECT_EQ(WithoutSelection(Xml(song)), WithoutSelection(after)) << "step " << i;
  }
}

TEST_F(SongTrackReferencesTest, ThePluginsDocumentStartsWithOneTrackTheMasterOneInstrumentAndOnePattern) {
  TPtr<TPlexaSong> pSong(new TPlexaSong(0));
  // The second count includes the master, so 1 and 1 give two tracks and no send tracks.
  pSong->SetNumberOfTracks(1, 1);
  pSong->SetNumberOfInstruments(1);
  pSong->PatternPool()->SetNumberOfPatterns(1);
  ASSERT_EQ(pSong->TrackCount(), 2);
  EXPECT_EQ(Utf8(pSong->Track(0)->Name()), "Track 01");
  EXPECT_EQ(Utf8(pSong->Track(1)->Name()), "Mst");
  EXPECT_EQ(pSong->InstrumentCount(), 1);
  EXPECT_NE(dynamic_cast<TVelmoraInstrument*>(pSong->Instrument(0)), nullptr);
  EXPECT_EQ(pSong->PatternPool()->PatternCount(), 1);
  // A pattern has a track for each song track, the master included.
  EXPECT_EQ(pSong->PatternPool()->Pattern(0)->TrackCount(), 2);
}

}  // namespace velmora
