/*
 * Drives real songs, instruments and generators through their public interface and checks what
 * comes out: the song's selections, the notes an instrument marks, and the track numbers it holds.
 * Instruments get their samples from a small fixture helper, and an observer that counts
 * notifications shows which selection changes reach the song. Much of the testing is table driven,
 * with fresh objects or freshly reset values for each row. The long track-edit test is the
 * exception: its steps build on each other, and each is undone and redone before the next runs.
 * Saved XML serves there as the snapshot that undo and redo must reproduce.
 */
#include <algorithm>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternPool.h"
#include "model/song/PlexaSong.h"
#include "model/song/VelmoraSong.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

// The real song with real instruments: the hidden instruments, the
// selections the song follows through its instruments, and the notes an
// instrument plays.
class SongInstrumentTest : public SongInstrumentModelTest {
 protected:
  // The cast is unchecked, so the caller must know that the song really holds TVelmoraInstrument
  // objects.
  static TVelmoraInstrument& Of(TSongInstrument* instrument) {
    return static_cast<TVelmoraInstrument&>(*instrument);
  }

  // Inserting at index SampleCount() appends, so samples keep the order in which a test adds them.
  // Without data the sample exists and has a mapping, but FillSample is never run on it.
  TSample& AddSampleTo(TVelmoraInstrument& instrument, bool withData) {
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    TSample* pSample = generator.InsertSample(generator.SampleCount(), false, false, 0);
    if (withData) {
      FillSample(*pSample, 16, 1, {0.5f});
    }
    return *pSample;
  }

  // The flags as the notes they mark.
  static std::vector<int> MarkedNotes(const TVelmoraInstrument& instrument) {
    // The flags start out true, so a note missing from the result was actively cleared by
    // MarkPlayableNotes. An implementation that merely set flags would fail the case without
    // samples, because all notes would come back.
    bool flags[TSampleSplitMapping::kNoteCount];
    std::fill(std::begin(flags), std::end(flags), true);
    instrument.MarkPlayableNotes(flags);
    std::vector<int> notes;
    for (int note = 0; note < TSampleSplitMapping::kNoteCount; ++note) {
      if (flags[note]) notes.push_back(note);
    }
    return notes;
  }
};

namespace {

// Both ends are included: 10 to 20 gives eleven notes, and equal ends give one. A low above high
// gives an empty list.
std::vector<int> NotesFrom(int low, int high) {
  std::vector<int> notes;
  for (int note = low; note <= high; ++note) notes.push_back(note);
  return notes;
}

// Counts the after-change notifications of a bang.
class TBangCounter : public TObserver {
 public:
  // The tests read mCount straight after a change, so the notification has to arrive before the
  // changing call returns; hence the direct delivery.
  explicit TBangCounter(TObservable& bang) : TObserver(kThreadRoleGui) {
    bang.AddObserver(this, &TBangCounter::Count, kDeliverDirect);
  }
  // Detaches before the counter is gone, so the bang keeps no pointer to it. Counters are declared
  // after their song and therefore end before it.
  ~TBangCounter() override { DetachAll(); }
  int mCount = 0;

 private:
  void Count(TObservable* /*sender*/, TNotificationKind kind) {
    if (kind == kNotifyAfterChange) ++mCount;
  }
};

}  // namespace

TEST_F(SongInstrumentTest, HiddenInstrumentsHoldOneSampleAndThePrehearVolumeFollowsWithoutUndo) {
  TPlayerPrefs* pPrefs = TPlayerPrefs::Create(false);
  pPrefs->mPrehearSampleVolume = 0.5f;
  {
    // The block drops the song before TPlayerPrefs::Destroy below, so the prefs outlive the song
    // that follows them.
    TPtr<TVelmoraSong> pSong(new TVelmoraSong());
    TVelmoraInstrument& prehear = Of(pSong->Instrument(TSongInstrument::kPrehearInstrument));
    TVelmoraInstrument& second = Of(pSong->Instrument(TSongInstrument::kSecondPrehearInstrument));
    EXPECT_EQ(prehear.InstrumentIndex(), -1);
    EXPECT_EQ(second.InstrumentIndex(), -2);
    ASSERT_EQ(prehear.SampleGenerator().SampleCount(), 1);
    ASSERT_EQ(second.SampleGenerator().SampleCount(), 1);
    EXPECT_FLOAT_EQ(prehear.SampleGenerator().Sample(0)->Volume().Value(), 0.5f);
    EXPECT_FLOAT_EQ(second.SampleGenerator().Sample(0)->Volume().Value(), 1.0f);

    // Changed while the song is alive: the existing sample must pick up 0.25 by itself, and the
    // second hidden instrument must stay at 1.0. The undo check then shows that following the
    // prefs leaves no undo step.
    pPrefs->mPrehearSampleVolume = 0.25f;
    EXPECT_FLOAT_EQ(prehear.SampleGenerator().Sample(0)->Volume().Value(), 0.25f);
    EXPECT_FLOAT_EQ(second.SampleGenerator().Sample(0)->Volume().Value(), 1.0f);
    EXPECT_FALSE(pSong->CanUndo());
  }
  TPlayerPrefs::Destroy();
}

TEST_F(SongInstrumentTest, TheSongFollowsTheSelectedInstrumentsSampleSetAndChain) {
  TPtr<TVelmoraSong> pSong(new TVelmoraSong());
  TVelmoraSong& song = *pSong;
  // With no visible instruments there is no selection at all, although the hidden ones each hold a
  // sample: the song does not fall back to them.
  EXPECT_EQ(song.SelectedSampleIndex(), -1);
  EXPECT_EQ(song.SelectedModulationSet(), nullptr);
  EXPECT_EQ(song.TakeFreeSampleSlot(), -1);

  song.SetNumberOfInstruments(2);
  TVelmoraInstrument& first = Of(song.Instrument(0));
  TVelmoraInstrument& second = Of(song.Instrument(1));
  // A new instrument selects its set and chain, and the chain its mixer.
  EXPECT_EQ(song.SelectedSample(), nullptr);
  EXPECT_EQ(song.SelectedModulationSet(), first.SampleGenerator().SelectedModulationSet());
  EXPECT_NE(song.SelectedModulationSet(), nullptr);
  EXPECT_EQ(song.SelectedSampleDeviceChain(), first.SampleGenerator().SelectedDeviceChain());
  EXPECT_EQ(song.SelectedSampleChainDevice(), first.SampleGenerator().SelectedDeviceChain()->SelectedDevice());

  // The counters attach after the instruments are made, so the counts below start with the first
  // switch of instrument.
  TBangCounter sampleBang(song.SelectedSampleBang());
  TBangCounter setBang(song.SelectedModulationSetBang());
  TBangCounter chainBang(song.SelectedSampleChainBang());
  TBangCounter deviceBang(song.SelectedSampleChainDeviceBang());

  song.SetSelectedInstrumentIndex(1);
  EXPECT_EQ(song.SelectedModulationSet(), second.SampleGenerator().SelectedModulationSet());
  EXPECT_EQ(song.SelectedSampleDeviceChain(), second.SampleGenerator().SelectedDeviceChain());
  // No sample before or after: its bang stays quiet.
  EXPECT_EQ((std::vector<int>{sampleBang.mCount, setBang.mCount, chainBang.mCount, deviceBang.mCount}),
            (std::vector<int>{0, 1, 1, 0}));
  // Selecting a device in the selected chain reaches the song.
  TSampleFilterDeviceChain& chain = *second.SampleGenerator().SelectedDeviceChain();
  ASSERT_GT(chain.DeviceCount(), 0);
  chain.SelectDevice(chain.Device(0));
  EXPECT_EQ(song.SelectedSampleChainDevice(), chain.Device(0));
  // The count was still 0 after the instrument switch, so this one comes from SelectDevice alone.
  EXPECT_EQ(deviceBang.mCount, 1);

  // Edits inside the selected instrument reach the song.
  TSample& sample = AddSampleTo(second, false);
  second.SampleGenerator().SetSelectedSampleIndex(0);
  EXPECT_EQ(song.SelectedSample(), &sample);
  EXPECT_EQ(song.SelectedSampleIndex(), 0);
  // Inserting the sample and selecting it give one bang together, not two.
  EXPECT_EQ(sampleBang.mCount, 1);
  AddSampleTo(second, false);
  // The other direction: the index set on the song must land in the selected instrument's
  // generator.
  song.SetSelectedSampleIndex(1);
  EXPECT_EQ(second.SampleGenerator().SelectedSampleIndex(), 1);
  EXPECT_EQ(song.SelectedSample(), second.SampleGenerator().Sample(1));
  EXPECT_EQ(sampleBang.mCount, 2);

  // An instrument no longer selected is no longer followed.
  song.SetSelectedInstrumentIndex(0);
  // Taken after the switch, since leaving an instrument with a selected sample may itself notify.
  // What counts is that the next edit in the second instrument adds nothing.
  const int before = sampleBang.mCount;
  second.SampleGenerator().SetSelectedSampleIndex(0);
  EXPECT_EQ(sampleBang.mCount, before);
  EXPECT_EQ(song.SelectedSample(), nullptr);
}

TEST_F(SongInstrumentTest, TakeFreeSampleSlotLooksFromTheSelectedSampleOrAppends) {
  struct TCase {
    // One entry per sample in index order; its size is the sample count before the call.
    std::vector<bool> mHoldsData;
    int mSelected;  // -1: none
    int mSlot;
    int mCountAfter;
  };
  const TCase cases[] = {
      {{}, -1, 0, 1},                        // no sample: one is made
      {{false}, 0, 0, 1},                    // the selected one is free
      {{true, false, true}, 0, 1, 3},        // the next free one
      {{false, true, true}, 1, 3, 4},        // free ones before the selection don't count
      {{true, true}, 1, 2, 3},               // all full: appended
      {{false, true}, -1, 0, 2},             // no selection: from the first
  };
  for (const TCase& c : cases) {
    TPtr<TVelmoraSong> pSong(new TVelmoraSong());
    pSong->SetNumberOfInstruments(1);
    TVelmoraInstrument& instrument = Of(pSong->Instrument(0));
    for (const bool data : c.mHoldsData) AddSampleTo(instrument, data);
    // Set after the samples exist, so that the index refers to a real one.
    instrument.SampleGenerator().SetSelectedSampleIndex(c.mSelected);
    SCOPED_TRACE(c.mSlot);
    EXPECT_EQ(pSong->TakeFreeSampleSlot(), c.mSlot);
    EXPECT_EQ(instrument.SampleGenerator().SampleCount(), c.mCountAfter);
    // The selection moves only when a sample was added. Two full samples with 1 selected grow to
    // three and select 2, while a free slot that is found, such as slot 1 with 0 selected, leaves
    // the selection at 0.
    EXPECT_EQ(pSong->SelectedSampleIndex(), c.mCountAfter > int(c.mHoldsData.size()) ? c.mSlot : c.mSelected);
  }
}

TEST_F(SongInstrumentTest, PlayableNotesComeFromTheNoteOnKeyzonesWithRangesClamped) {
  struct TCase {
    const char* mName;
    // Both ends belong to the zone, so 30 to 30 is a single note. Ends may be reversed or lie
    // outside 0 to 119.
    std::vector<std::pair<int, int>> mZones;  // note start, note end
    std::vector<int> mNotes;
  };
  const TCase cases[] = {
      {"no sample", {}, {}},
      {"one zone over all notes", {{0, 119}}, NotesFrom(0, 119)},
      {"two zones meeting at 60", {{0, 59}, {60, 119}}, NotesFrom(0, 119)},
      {"a gap", {{10, 20}, {30, 30}}, [] {
         std::vector<int> notes = NotesFrom(10, 20);
         notes.push_back(30);
         return notes;
       }()},
      {"reversed", {{20, 10}}, NotesFrom(10, 20)},
      {"past the table", {{100, 5000}}, NotesFrom(100, 119)},
      {"below the table", {{-50, 3}}, NotesFrom(0, 3)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TPtr<TVelmoraInstrument> pInstrument(new TVelmoraInstrument());
    for (const auto& [start, end] : c.mZones) {
      // Each zone gets a sample of its own, and the marked notes are the union of them all. The
      // out-of-range values go in as they are; the test does not care whether the parameter or the
      // marking brings 5000 down to 119.
      TSampleSplitMapping& zone = AddSampleTo(*pInstrument, false).Mapping();
      zone.NoteStart() = start;
      zone.NoteEnd() = end;
    }
    EXPECT_EQ(MarkedNotes(*pInstrument), c.mNotes);
  }
}

// A device name on the MIDI generator is enough to mark notes 0 to 119 with no sample present,
// where the same instrument without a device marks none.
TEST_F(SongInstrumentTest, APluginOrMidiDeviceMarksEveryNote) {
  TPtr<TVelmoraInstrument> pInstrument(new TVelmoraInstrument());
  pInstrument->MidiGenerator().SetDeviceName(TString(u"Out A"));
  EXPECT_EQ(MarkedNotes(*pInstrument), NotesFrom(0, 119));
}

// A looped sample counts only if it has data and its zone covers the preview note; the rows drop
// one condition at a time. The MIDI rows have no sample, so there the device and its note length
// decide.
TEST_F(SongInstrumentTest, ThePreviewNotePlaysUnloopedUnlessALoopedSampleOrEndlessMidiNoteAnswers) {
  struct TCase {
    const char* mName;
    bool mData;
    TAudioTypes::TLoopMode mLoop;
    // An end of 119 keeps the preview note inside the zone, while 47 leaves it outside, so the
    // loop no longer matters.
    int mZoneEnd;          // -1: no sample
    const char16_t* mMidiDevice;
    // 8000 is the length that counts as endless here; 100 is a note that ends by itself.
    int mMidiLength;
    bool mUnlooped;
  };
  using TLoop = TAudioTypes::TLoopMode;
  const TCase cases[] = {
      {"no sample", false, TLoop::kOff, -1, u"", 8000, true},
      {"unlooped sample", true, TLoop::kOff, 119, u"", 8000, true},
      {"looped sample", true, TLoop::kForward, 119, u"", 8000, false},
      {"looped sample without data", false, TLoop::kForward, 119, u"", 8000, true},
      {"looped sample off the preview note", true, TLoop::kForward, 47, u"", 8000, true},
      {"endless MIDI note", false, TLoop::kOff, -1, u"Out A", 8000, false},
      {"MIDI note with a length", false, TLoop::kOff, -1, u"Out A", 100, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TPtr<TVelmoraInstrument> pInstrument(new TVelmoraInstrument());
    if (c.mZoneEnd >= 0) {
      TSample& sample = AddSampleTo(*pInstrument, c.mData);
      sample.LoopMode().SetEnumValue(c.mLoop);
      sample.Mapping().NoteEnd() = c.mZoneEnd;
    }
    pInstrument->MidiGenerator().SetDeviceName(TString(c.mMidiDevice));
    pInstrument->MidiGenerator().Length() = c.mMidiLength;
    EXPECT_EQ(pInstrument->PreviewNotePlaysUnlooped(), c.mUnlooped);
    // No phrases yet: the preview note never starts one.
    EXPECT_FALSE(pInstrument->PhrasePlaysOnPreviewNote());
  }
}

// ---- the instruments' track references through the song's track edits

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Takes any document node, so it also serves for a lone plugin generator.
std::string SongXml(TDocumentNode& node) {
  TByteArray bytes;
  node.SaveToMemory(bytes);
  return VelmoraTest::FromBytes(bytes);
}

// The selected track is saved without undo.
std::string WithoutSelection(const std::string& xml) {
  // The pattern allows a minus sign, so a selection of -1 is removed too. Apply it to both sides
  // of a comparison.
  return std::regex_replace(xml, std::regex("<SelectedTrackIndex>-?[0-9]+</SelectedTrackIndex>"), "");
}

}  // namespace

TEST_F(SongInstrumentTest, AMidiInputsAssignedTrackIsShiftedSwappedAndCleared) {
  TInstrumentMidiInputProperties properties;
  struct TCase {
    int mTrack;
    // The range includes both ends: 3 becomes 4 and 10 becomes 11, while 2 and 11 stay.
    int mShifted;  // by ({3, 10}, +1)
    int mSwapped;  // 3 with 5
    // Clearing turns 5 into -1 but does not renumber: 10 stays 10 rather than closing the gap.
    int mCleared;  // track 5 deleted
  };
  const TCase cases[] = {{3, 4, 5, 3}, {-1, -1, -1, -1}, {2, 2, 2, 2}, {10, 11, 10, 10},
                         {11, 11, 11, 11}, {5, 6, 3, -1}};
  for (const TCase& test : cases) {
    // Reset before each of the three edits, so that every result starts from the same track and
    // not from the edit before.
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

TEST_F(SongInstrumentTest, TheFxAliasTrackIsShiftedSwappedAndReleasedWithItsTextInTheName) {
  struct TCase {
    int mTrack;
    std::string mShifted;  // by ({3, 10}, +1)
    std::string mSwapped;  // 3 with 5
    std::string mCleared;  // track 5 deleted
  };
  const TCase cases[] = {
      {3, "4,1", "5,1", "3,1"},
      {5, "6,1", "3,1", "-1,-1"},
      {2, "2,1", "2,1", "2,1"},
      {11, "11,1", "11,1", "11,1"},
  };
  TPtr<TVelmoraInstrument> pInstrument(new TVelmoraInstrument());
  TInstrumentPluginGenerator& plugin = pInstrument->PluginGenerator();
  // Gives the alias as "track,device" text, so a released one reads "-1,-1".
  const auto fx = [&] {
    TString text;
    ValueToText(plugin.AliasFxIndices().Value(), text);
    return Utf8(text);
  };
  // Track numbers are padded to two digits, so 3 gives "Track:03" and 11 gives "Track:11". The
  // device part matches the device index 1 that the cases set.
  const auto named = [&](int track) {
    return "VST FX alias: Delay (Track:" + std::string(track < 10 ? "0" : "") +
           std::to_string(track) + " Device:01)";
  };
  const std::vector<std::function<void()>> edits = {
      [&] {
        plugin.ShiftAssignedTracks({3, 10}, 1);
      },
      [&] { plugin.SwapAssignedTracks(3, 5); },
      [&] { plugin.ClearAssignedTrack(5); },
  };
  for (const TCase& test : cases) {
    // Must stay in the order of edits, as both are read with the same index.
    const std::string* expected[] = {&test.mShifted, &test.mSwapped, &test.mCleared};
    for (size_t e = 0; e < edits.size(); ++e) {
      // Index and name are set together before each edit, because the name is expected to follow
      // only while its text matches the alias.
      plugin.AliasFxIndices() = {test.mTrack, 1};
      pInstrument->Name() = Text(named(test.mTrack));
      edits[e]();
      EXPECT_EQ(fx(), *expected[e]) << test.mTrack << " edit " << e;
      // Released: the instrument plays nothing and loses the name.
      const int track = plugin.AliasFxIndices().Value().mTrackIndex;
      EXPECT_EQ(Utf8(pInstrument->Name()), track == -1 ? "" : named(track))
          << test.mTrack << " edit " << e;
    }
  }
  // A name the generator did not make keeps its text.
  plugin.AliasFxIndices() = {3, 1};
  pInstrument->Name() = Text("Pad (Track:03 Device:01)");
  // The shift covers track 3 and the name contains the matching "Track:03", yet a matching track
  // text alone must not cause a rename.
  plugin.ShiftAssignedTracks({3, 10}, 1);
  EXPECT_EQ(Utf8(pInstrument->Name()), "Pad (Track:03 Device:01)");
}

TEST_F(SongInstrumentTest, ANewPluginGeneratorHasOneRoutingThatSurvivesItsXml) {
  TPtr<TInstrumentPluginGenerator> pGenerator(new TInstrumentPluginGenerator());
  ASSERT_EQ(pGenerator->OutputRoutingCount(), 1);
  TInstrumentPluginRouting& routing = *pGenerator->OutputRoutingAt(0);
  EXPECT_TRUE(routing.Enabled().Value());
  EXPECT_EQ(Utf8(routing.Name().Value()), "Bus #01");
  EXPECT_EQ(routing.MixMode().Value(), int(TAudioTypes::kChannelLeftAndRight));
  EXPECT_TRUE(routing.AutoAssign().Value());
  EXPECT_EQ(routing.AssignedTrack().Value(), -1);

  // Both values differ from the defaults checked above, so the copy cannot get them right merely
  // by being constructed.
  routing.AssignedTrack() = 4;
  routing.AutoAssign() = false;
  const std::string xml = SongXml(*pGenerator);
  // Pins the place of the routings directly after the volume, including line break and
  // indentation.
  EXPECT_NE(xml.find("<Volume>1.0</Volume>\n  <OutputRoutings>"), std::string::npos) << xml;
  TPtr<TInstrumentPluginGenerator> pCopy(new TInstrumentPluginGenerator());
  TByteArray bytes;
  pGenerator->SaveToMemory(bytes);
  pCopy->LoadFromMemory(bytes);
  // The copy already had its own default routing, so loading must replace the list; appending
  // would give two.
  ASSERT_EQ(pCopy->OutputRoutingCount(), 1);
  EXPECT_EQ(pCopy->OutputRoutingAt(0)->AssignedTrack().Value(), 4);
  EXPECT_EQ(SongXml(*pCopy), xml);
}

TEST_F(SongInstrumentTest, TrackEditsKeepTheInstrumentsInputAndOutputTracks) {
  TPtr<TVelmoraSong> pSong(new TVelmoraSong());
  TVelmoraSong& song = *pSong;
  song.SetNumberOfInstruments(3);
  // The second number counts the master along with the sends, so 3 means the master and two sends.
  song.SetNumberOfTracks(4, 3);  // Mst at 4, S01, S02
  song.InsertGroupTrack(2, false);  // 0 1 G 2 3 Mst S01 S02
  TInstrumentPluginGenerator& outputs = Of(song.Instrument(1)).PluginGenerator();
  // A new generator has one routing; this makes the second, which read() reaches at index 1.
  outputs.OutputRoutings().Append(new TInstrumentPluginRouting());
  struct TRefs {
    int mInputs[3];
    int mOutputs[2];
  };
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
  // Index 7 is S02, the last track, so this reference reacts to edits among the sends as well.
  Of(song.Instrument(2)).MidiInputProperties().AssignedTrack() = 7;
  outputs.OutputRoutingAt(0)->AssignedTrack() = 3;
  // Turned off so that its return to true is visible once the assigned track is deleted.
  outputs.OutputRoutingAt(0)->AutoAssign() = false;
  outputs.OutputRoutingAt(1)->AssignedTrack() = 4;

  struct TStep {
    std::function<void()> mEdit;
    TRefs mRefs;
    bool mAutoAssign;  // the first routing's
  };
  // Each row starts from the result of the one before. Inserting at 2 moves 3 to 4 and 7 to 8 but
  // leaves 1. The send inserted at 7 moves only the 8. The swap exchanges 1 and 4. Deleting 1
  // releases the input and output that pointed there, turns auto assign back on, and lowers 4 to 3
  // and 9 to 8. The final move lowers 3 to 2, while 4 and 8 stay.
  const TStep steps[] = {
      {[&] { song.InsertTrack(2); }, {{1, 4, 8}, {4, 5}}, false},
      {[&] { song.InsertSendTrack(7); }, {{1, 4, 9}, {4, 5}}, false},
      {[&] { song.SwapTracks(1, 4); }, {{4, 1, 9}, {1, 5}}, false},
      {[&] { song.DeleteTrack(1); }, {{3, -1, 8}, {-1, 4}}, true},
      {[&] { song.MoveTrack(0, 4, kJoinGroupBefore); }, {{2, -1, 8}, {-1, 4}}, true},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const std::string before = SongXml(song);
    {
      // Closed before the state is read, so the whole edit forms one undo step that the single
      // Undo below takes back.
      TUndoManeuverScope scope(pSong.Get());
      steps[i].mEdit();
    }
    const std::string after = SongXml(song);
    const TRefs refs = read();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(refs.mInputs[k], steps[i].mRefs.mInputs[k]) << "step " << i << " input " << k;
    }
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(refs.mOutputs[k], steps[i].mRefs.mOutputs[k]) << "step " << i << " output " << k;
    }
    EXPECT_EQ(outputs.OutputRoutingAt(0)->AutoAssign().Value(), steps[i].mAutoAssign) << "step " << i;
    song.Undo();
    // Compares the whole document, so the undo must restore the tracks along with the references
    // to them.
    EXPECT_EQ(WithoutSelection(SongXml(song)), WithoutSelection(before)) << "step " << i;
    // Also puts the edit back for the next step, whose expected numbers build on it.
    song.Redo();
    EXPECT_EQ(WithoutSelection(SongXml(song)), WithoutSelection(after)) << "step " << i;
  }
}

TEST_F(SongInstrumentTest, ThePluginsDocumentStartsWithOneTrackTheMasterOneInstrumentAndOnePattern) {
  TPtr<TPlexaSong> pSong(new TPlexaSong(0));
  pSong->SetNumberOfTracks(1, 1);
  pSong->SetNumberOfInstruments(1);
  pSong->PatternPool()->SetNumberOfPatterns(1);
  // One track plus the master. The assertion stops the test before the two tracks are accessed by
  // index.
  ASSERT_EQ(pSong->TrackCount(), 2);
  EXPECT_EQ(Utf8(pSong->Track(0)->Name()), "Track 01");
  EXPECT_EQ(Utf8(pSong->Track(1)->Name()), "Mst");
  EXPECT_EQ(pSong->InstrumentCount(), 1);
  EXPECT_NE(dynamic_cast<TVelmoraInstrument*>(pSong->Instrument(0)), nullptr);
  EXPECT_EQ(pSong->PatternPool()->PatternCount(), 1);
  // The pattern has a track for the master as well, matching the song's count of 2.
  EXPECT_EQ(pSong->PatternPool()->Pattern(0)->TrackCount(), 2);
}

}  // namespace velmora
