/*
 * Checks the edits of a song's instrument list: insert, delete, replace, resize and the search for
 * a free instrument. Instruments refer to each other and to tracks by index, so an edit has to
 * renumber aliases, the numbers in generated names and the references kept by track devices, or
 * release what no longer fits. Most tests run the edit inside Gesture, which makes it one named
 * undo step, and then compare names, aliases or the saved XML. Sample data has to survive undo as
 * well, which works through temporary files. The last tests exercise the plug-in generator's alias
 * functions directly on the base fixture's instrument.
 */
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/undo/UndoChain.h"
#include "files/audio/AudioTestTools.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/song/PatternPool.h"
#include "model/song/PlexaSong.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using InstrumentTest::Interleaved;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TTexts = std::vector<std::string>;

// The full set of options, so that the instruments have the plug-in, MIDI and routing parts that
// the tests set.
constexpr int kAllOptions = TVelmoraSong::kSampleRecording | TVelmoraSong::kPluginInstruments |
                            TVelmoraSong::kMidiInstruments | TVelmoraSong::kTrackRouting;

// "Song.xml" without the members saved outside undo.
std::string UndoableXml(TDocumentNode& node) {
  TByteArray bytes;
  node.SaveToMemory(bytes);
  // Each match takes the line break in front and runs to the end of its line, so the whole element
  // line vanishes. Undo does not bring these values back, and a comparison of the XML before an
  // edit with that after its undo would fail on them.
  static const std::regex unrecorded(
      "\n *<(SelectedInstrumentIndex|SelectedTrackIndex|LastSoloedOutMode)>[^\n]*");
  return std::regex_replace(VelmoraTest::FromBytes(bytes), unrecorded, "");
}

// Counts the after-change notifications of a bang and the instrument
// selected at each.
class TSelectionRecorder : public TObserver {
 public:
  explicit TSelectionRecorder(TVelmoraSong& song) : TObserver(kThreadRoleGui), mSong(song) {
    // Direct delivery runs Heard inside the notification, so the recorder sees selections that
    // last only for a part of an edit, and not just the final one.
    song.SelectedInstrumentBang().AddObserver(this, &TSelectionRecorder::Heard, kDeliverDirect);
  }
  // Detached while mSelected still exists, so a song that outlives the recorder does not call into
  // a destroyed object.
  ~TSelectionRecorder() override { DetachAll(); }
  std::vector<TSongInstrument*> mSelected;

 private:
  void Heard(TObservable* /*sender*/, TNotificationKind kind) {
    // Only the notice after a change is recorded, which gives one entry for a change and reads the
    // selection that is already in force.
    if (kind == kNotifyAfterChange) mSelected.push_back(mSong.SelectedInstrument());
  }
  TVelmoraSong& mSong;
};

// Posts a command to the song's role while the song tells it of moved
// instruments, and sees that it waits for the edit's end.
class TPostingDevice : public TTestDevice {
 public:
  void SamplesShifted(const TIndexRange& samples, int delta) override {
    // The base call keeps the entry in mHeard that the test compares. The command is then posted
    // and processing is requested in the middle of the edit; a command that ran too early would
    // set mDelivered at once, and mDeliveredDuringEdit keeps that fact. The command holds a
    // pointer to mDelivered, so the device has to live until it has run.
    TTestDevice::SamplesShifted(samples, delta);
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleGui,
                                                 new VelmoraTest::TRecordingCommand(&mDelivered));
    VelmoraTest::ProcessCommands();
    mDeliveredDuringEdit = mDeliveredDuringEdit || mDelivered;
  }
  bool mDelivered = false;
  bool mDeliveredDuringEdit = false;
};

}  // namespace

// The song's instrument list edits with real instruments: aliases, sample
// data through temporary files, references the track devices keep.
class SongInstrumentEditsTest : public SongInstrumentModelTest {
 protected:
  void SetUp() override {
    mpSong->SetNumberOfTracks(2, 2);
    mpSong->SetNumberOfInstruments(3);
    for (int i = 0; i < 3; ++i) {
      // Numbered names show where each instrument ends up, and the history is cleared last so that
      // the first step of a test is its own edit.
      At(i).Name() = Text("Instrument " + std::to_string(i));
    }
    mpSong->ClearUndoHistory();
  }

  TVelmoraInstrument& At(int index) const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(index));
  }
  TInstrumentPluginGenerator& Plugin(int index) const { return At(index).PluginGenerator(); }
  TTexts Names() const {
    TTexts names;
    for (int i = 0; i < mpSong->InstrumentCount(); ++i) names.push_back(Utf8(At(i).Name()));
    return names;
  }
  // One entry for each instrument in list order, with -1 for an instrument that has no alias.
  std::vector<int> Aliases() const {
    std::vector<int> aliases;
    for (int i = 0; i < mpSong->InstrumentCount(); ++i)
      aliases.push_back(Plugin(i).AliasInstrumentIndex().Value());
    return aliases;
  }
  // Points Gesture at this fixture's own song. The tests that work on mInstrument pass mSong to
  // VelmoraTest::Gesture themselves.
  TDocumentRoot& GestureDocument() override { return *mpSong; }
  // Loads a sox file into a new sample of the instrument, as the file
  // handler does: not recorded.
  static void LoadSample(TVelmoraInstrument& instrument, const std::string& path) {
    // The sample goes behind those already there. The suspend scope opens after the insertion, so
    // it covers the loading and the source file name.
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    TSample* pSample = generator.InsertSample(generator.SampleCount(), false, false, 0);
    TSuspendUndoScope suspend(instrument.DocumentRoot());
    pSample->LoadFromFile(Text(path), true);
    pSample->SetSourceFile(Text(path), false);
  }
  // A test device in the first track's chain, with both compare presets.
  TTestDevice& ListeningDevice() {
    TPtr<TTestDevice> pDevice(new TTestDevice());
    // The presets A and B each get a test device of their own, so that HeardByAll can check that
    // calls reaching the device reach both compare copies too.
    for (TDocumentSlot<TFilterDevicePreset>* pSlot :
         {&pDevice->RunTimePresetA(), &pDevice->RunTimePresetB()}) {
      TPtr<TFilterDevicePreset> pPreset(new TFilterDevicePreset());
      pPreset->SetDevice(new TTestDevice());
      pSlot->SetNode(pPreset.Get());
    }
    mpSong->SequencerTrack(0)->TrackDeviceChain()->AppendDevice(pDevice.Get());
    return *pDevice;
  }
  static std::vector<std::string> HeardByAll(TTestDevice& device) {
    // Expects both compare copies to have heard the same as the device and returns that list. It
    // compares from the start of each list, so once a test clears mHeard of the device alone it
    // must read that list directly.
    std::vector<std::string> heard = device.mHeard;
    for (TFilterDevice* pCopy : {device.ComparePresetDeviceA(), device.ComparePresetDeviceB()}) {
      EXPECT_EQ(static_cast<TTestDevice*>(pCopy)->mHeard, device.mHeard);
    }
    return heard;
  }

  TPtr<TVelmoraSong> mpSong{new TVelmoraSong(kAllOptions)};
};

// ---- insert and delete

TEST_F(SongInstrumentEditsTest, InsertingWithShiftMovesAliasesTheirNamesAndTheDevicesReferences) {
  // With aliases 1, 2 and 0, an insertion at 1 raises those from 1 up, to 2 and 3, leaves 0 alone,
  // and the new instrument has -1, which reads {2, -1, 3, 0}. The number in the generated name
  // follows its alias.
  TTestDevice& device = ListeningDevice();
  Plugin(0).AliasInstrumentIndex() = 1;
  Plugin(1).AliasInstrumentIndex() = 2;
  Plugin(2).AliasInstrumentIndex() = 0;
  At(0).Name() = Text("VST alias: Synth (Instr. 01)");
  TVelmoraInstrument* const pOld1 = &At(1);

  Gesture([&] { mpSong->InsertInstrument(1, true); });
  EXPECT_EQ(LastStepName(), "Insert Instrument");
  EXPECT_EQ(&At(2), pOld1);
  EXPECT_EQ(Aliases(), (std::vector<int>{2, -1, 3, 0}));
  EXPECT_EQ(Utf8(At(0).Name()), "VST alias: Synth (Instr. 02)");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At(i).InstrumentIndex(), i);
  // The range starts at the place of insertion and ends at 3, the last index once the list has
  // four instruments.
  EXPECT_EQ(HeardByAll(device), TTexts{"SamplesShifted {1,3} 1"});

  // Without shift the devices hear nothing; aliases move all the same.
  device.mHeard.clear();
  // Now every set alias moves by one and -1 stays -1, so {2, -1, 3, 0} becomes {3, -1, 4, 1}
  // behind the new first entry.
  Gesture([&] { mpSong->InsertInstrument(0, false); });
  EXPECT_EQ(Aliases(), (std::vector<int>{-1, 3, -1, 4, 1}));
  EXPECT_TRUE(device.mHeard.empty());
  // Appending moves nothing.
  Gesture([&] { mpSong->InsertInstrument(5, true); });
  EXPECT_EQ(Aliases(), (std::vector<int>{-1, 3, -1, 4, 1, -1}));
  EXPECT_TRUE(device.mHeard.empty());
}

TEST_F(SongInstrumentEditsTest, DeletingReleasesAliasesOfTheInstrumentAndMovesTheOnesBehindIt) {
  TTestDevice& device = ListeningDevice();
  ASSERT_TRUE(InstrumentTest::HaveTools());
  // Instrument 0 needs a sample of its own, because its name falls back to the first sample's when
  // its alias is released.
  LoadSample(At(0), InstrumentTest::SoxFile(mFolder + "Pad.wav", AudioTest::MakeSignal(100, 1, 1),
                                            1, 44100, {"-e", "signed-integer", "-b", "16"}));
  At(0).SampleGenerator().Sample(0)->Name() = Text("Pad");
  At(0).Name() = Text("VST alias: Synth (Instr. 01)");
  Plugin(0).AliasInstrumentIndex() = 1;
  Plugin(2).AliasInstrumentIndex() = 2;
  At(2).Name() = Text("VST alias: Synth (Instr. 02)");

  Gesture([&] { mpSong->DeleteInstrument(1, true); });
  EXPECT_EQ(LastStepName(), "Delete Instrument");
  // The alias of the deleted one is released and its instrument named after
  // its first sample; the one behind moves down with its number.
  EXPECT_EQ(Aliases(), (std::vector<int>{-1, 1}));
  EXPECT_EQ(Names(), (TTexts{"Pad", "VST alias: Synth (Instr. 01)"}));
  // The devices hear of the removal first and of the shift second. Only old index 2 lay behind the
  // deleted instrument, so the range is {2,2}.
  EXPECT_EQ(HeardByAll(device), (TTexts{"SampleRemoved 1", "SamplesShifted {2,2} -1"}));
}

TEST_F(SongInstrumentEditsTest, DeletingWhileTheLastIsSelectedSelectsTheOneBeforeItFirst) {
  struct TCase {
    int mDeleted;
    // Old indices of the instruments selected, in order.
    std::vector<int> mSelections;
  };
  // The selection goes to index 1 before the deletion. Deleting 0 or 1 then moves old 2 to index
  // 1, which is a second change of the selected instrument; deleting 2 leaves old 1 there, so only
  // one change is heard.
  for (const TCase& test : {TCase{0, {1, 2}}, TCase{1, {1, 2}}, TCase{2, {1}}}) {
    SCOPED_TRACE(test.mDeleted);
    mpSong = TPtr<TVelmoraSong>(new TVelmoraSong(kAllOptions));
    mpSong->SetNumberOfInstruments(3);
    mpSong->SetSelectedInstrumentIndex(2);
    std::vector<TSongInstrument*> old;
    // The pointers are compared as addresses and never followed, so it does not matter if the
    // deleted instrument is gone by then.
    for (int i = 0; i < 3; ++i) old.push_back(mpSong->Instrument(i));
    // Built after the selection of 2 so that this one is not recorded, and destroyed before the
    // next case replaces the song.
    TSelectionRecorder recorder(*mpSong);
    mpSong->DeleteInstrument(test.mDeleted, false);
    std::vector<TSongInstrument*> expected;
    for (const int index : test.mSelections) expected.push_back(old[size_t(index)]);
    EXPECT_EQ(recorder.mSelected, expected);
    EXPECT_EQ(mpSong->SelectedInstrumentIndex(), 1);
  }
}

TEST_F(SongInstrumentEditsTest, DeleteInstrumentsKeepsUpToTheLastUsedAndClearsUnusedMidiNames) {
  // Instruments 3 and 4 lie behind the last used one and go. Instrument 2 holds a filled sample,
  // so it stays, and so do the unused 0 and 1 in front of it; of these, only 0 loses its name.
  mpSong->SetNumberOfInstruments(5);
  for (int i = 0; i < 5; ++i) At(i).Name() = TString();
  At(0).Name() = Text("Midi In 1");
  At(1).Name() = Text("MIDI Thru");
  At(2).Name() = Text("Midi Loop");
  FillSample(*At(2).SampleGenerator().InsertSample(0, false, false, 0), 16, 1, {0.5f});
  Gesture([&] { mpSong->DeleteInstruments(); });
  EXPECT_EQ(LastStepName(), "Delete Instruments");
  // Case counts: "MIDI" is no "Midi"; an instrument that plays keeps its name.
  EXPECT_EQ(Names(), (TTexts{"", "MIDI Thru", "Midi Loop"}));

  // With none used the first stays.
  for (int i = 0; i < 3; ++i) At(i).Name() = TString();
  // Without its sample instrument 2 is unused like the others, but the list never shrinks below
  // one.
  At(2).SampleGenerator().DeleteSample(0, false, false);
  mpSong->DeleteInstruments();
  EXPECT_EQ(mpSong->InstrumentCount(), 1);
}

// ---- replace

TEST_F(SongInstrumentEditsTest, ReplacingFitsTheNewInstrumentsReferencesToTheSong) {
  // mSet gives the new instrument a reference before it enters the song, and mGet reads back what
  // replacing made of it, as text to compare with mFitted.
  struct TCase {
    const char* mWhat;
    std::function<void(TVelmoraInstrument&)> mSet;
    std::function<std::string(TVelmoraInstrument&)> mGet;
    std::string mFitted;
  };
  auto alias = [](TVelmoraInstrument& i) {
    return std::to_string(i.PluginGenerator().AliasInstrumentIndex().Value());
  };
  auto fx = [](TVelmoraInstrument& i) {
    TString text;
    ValueToText(i.PluginGenerator().AliasFxIndices().Value(), text);
    return Utf8(text);
  };
  auto routing = [](TVelmoraInstrument& i) {
    // The text joins the track and the switch, since a routing whose track does not fit must be
    // unassigned and switched off together.
    TInstrumentPluginRouting& first = *i.PluginGenerator().OutputRoutingAt(0);
    return std::to_string(first.AssignedTrack().Value()) +
           (first.Enabled().Value() ? " on" : " off");
  };
  auto inputTrack = [](TVelmoraInstrument& i) {
    return std::to_string(i.MidiInputProperties().AssignedTrack().Value());
  };
  auto chainOutput = [](TVelmoraInstrument& i) {
    return std::to_string(i.SampleGenerator().SampleDeviceChain(0)->RoutingIndex());
  };
  const TCase cases[] = {
      {"alias past the instruments",
       [](TVelmoraInstrument& i) { i.PluginGenerator().AliasInstrumentIndex() = 7; }, alias, "-1"},
      {"alias to its own place",
       [](TVelmoraInstrument& i) { i.PluginGenerator().AliasInstrumentIndex() = 1; }, alias, "-1"},
      // No instrument hosts a plug-in yet, so no alias stays.
      {"alias to another",
       [](TVelmoraInstrument& i) { i.PluginGenerator().AliasInstrumentIndex() = 0; }, alias, "-1"},
      {"FX alias past the tracks",
       [](TVelmoraInstrument& i) {
         // Track 5 is the first index behind the song's tracks, while track 3 in the mixer case
         // below is still one of them.
         i.PluginGenerator().AliasFxIndices() = {5, 0};
       },
       fx, "-1,-1"},
      {"FX alias past the devices",
       [](TVelmoraInstrument& i) {
         // Track 1 exists, but its chain has no device at 4. One bad half unsets the pair, so both
         // numbers become -1.
         i.PluginGenerator().AliasFxIndices() = {1, 4};
       },
       fx, "-1,-1"},
      {"FX alias half unset",
       [](TVelmoraInstrument& i) {
         i.PluginGenerator().AliasFxIndices() = {-1, 0};
       },
       fx, "-1,-1"},
      {"FX alias on the mixer",
       [](TVelmoraInstrument& i) {
         // Device 0 is the mixer that every chain starts with, so this pair is valid and stays as
         // it is.
         i.PluginGenerator().AliasFxIndices() = {3, 0};
       },
       fx, "3,0"},
      // The song has 2 sequencer tracks.
      {"routing past the sequencer tracks",
       [](TVelmoraInstrument& i) { i.PluginGenerator().OutputRoutingAt(0)->AssignedTrack() = 6; },
       routing, "-1 off"},
      {"routing to the master",
       [](TVelmoraInstrument& i) { i.PluginGenerator().OutputRoutingAt(0)->AssignedTrack() = 2; },
       routing, "-1 off"},
      {"routing to a sequencer track",
       [](TVelmoraInstrument& i) { i.PluginGenerator().OutputRoutingAt(0)->AssignedTrack() = 1; },
       routing, "1 on"},
      {"MIDI input track past the tracks",
       [](TVelmoraInstrument& i) { i.MidiInputProperties().AssignedTrack() = 9; }, inputTrack,
       "-1"},
      {"MIDI input track of the song",
       [](TVelmoraInstrument& i) { i.MidiInputProperties().AssignedTrack() = 3; }, inputTrack, "3"},
      // No engine or audio device runs: no output pair exists.
      {"chain output past the pairs",
       [](TVelmoraInstrument& i) {
         i.SampleGenerator().SampleDeviceChain(0)->RoutingIndexObservable() = 2;
       },
       chainOutput, "-1"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mWhat);
    // A new instrument for each case keeps the settings of one case out of the next.
    TPtr<TVelmoraInstrument> pNew(new TVelmoraInstrument());
    test.mSet(*pNew);
    Gesture([&] { mpSong->ReplaceInstrument(pNew.Get(), 1); });
    EXPECT_EQ(LastStepName(), "Replace Instrument");
    ASSERT_EQ(&At(1), pNew.Get());
    EXPECT_EQ(test.mGet(*pNew), test.mFitted);
    // Brings the old Instrument 1 back, so the next case replaces the same one and the names at
    // the end are the first ones again.
    mpSong->Undo();
  }
  EXPECT_EQ(Names(), (TTexts{"Instrument 0", "Instrument 1", "Instrument 2"}));
}

TEST_F(SongInstrumentEditsTest, ReplacingInThePluginsSongDropsTheMidiDeviceAndTheAliases) {
  // Both kinds of song get the same input. The pair {0, 0} names a track and a device that exist,
  // so it stays valid in the general song, and its loss in the other is due to the kind of song
  // alone.
  for (const bool plexa : {true, false}) {
    SCOPED_TRACE(plexa);
    mpSong = TPtr<TVelmoraSong>(plexa ? new TPlexaSong() : new TVelmoraSong(kAllOptions));
    mpSong->SetNumberOfTracks(1, 1);
    mpSong->SetNumberOfInstruments(2);
    Plugin(0).AliasInstrumentIndex() = 1;
    TPtr<TVelmoraInstrument> pNew(new TVelmoraInstrument());
    pNew->MidiGenerator().SetDeviceName(Text("Out"));
    pNew->PluginGenerator().AliasFxIndices() = {0, 0};
    mpSong->ReplaceInstrument(pNew.Get(), 1);
    EXPECT_EQ(Utf8(pNew->MidiGenerator().DeviceName()), plexa ? "" : "Out");
    EXPECT_EQ(pNew->PluginGenerator().AliasFxIsValid(), !plexa);
    // An alias of the replaced instrument goes in any song.
    EXPECT_EQ(Plugin(0).AliasInstrumentIndex().Value(), -1);
    pNew->MidiGenerator().SetDeviceName(TString());
  }
}

// ---- undo and redo

TEST_F(SongInstrumentEditsTest, EachEditIsOneStepThatUndoAndRedoRestoreWithTheSampleData) {
  ASSERT_TRUE(InstrumentTest::HaveTools());
  const std::string wav =
      InstrumentTest::SoxFile(mFolder + "Beat.wav", AudioTest::MakeSignal(800, 2, 3), 2, 44100,
                              {"-e", "signed-integer", "-b", "16"});
  const std::vector<float> frames = InstrumentTest::SoxFrames(wav);
  struct TCase {
    const char* mStep;
    // Prepares a case before the history is cleared, so its work is in the XML taken as "before"
    // but is no step of its own.
    std::function<void(TVelmoraSong&)> mEdit;
    // Before the edit, not recorded.
    std::function<void(TVelmoraSong&)> mPrepare = [](TVelmoraSong&) {};
  };
  const TCase cases[] = {
      {"Change Number of Instruments", [](TVelmoraSong& song) { song.SetNumberOfInstruments(5); }},
      {"Change Number of Instruments", [](TVelmoraSong& song) { song.SetNumberOfInstruments(1); }},
      {"Insert Instrument", [](TVelmoraSong& song) { song.InsertInstrument(1, true); }},
      {"Delete Instrument", [](TVelmoraSong& song) { song.DeleteInstrument(1, true); }},
      {"Delete Instruments", [](TVelmoraSong& song) { song.DeleteInstruments(); }},
      {"Replace Instrument",
       [&](TVelmoraSong& song) {
         TPtr<TVelmoraInstrument> pNew(new TVelmoraInstrument());
         pNew->Name() = Text("New");
         LoadSample(*pNew, wav);
         song.ReplaceInstrument(pNew.Get(), 1);
       }},
      {"Insert Instrument", [](TVelmoraSong& song) { song.TakeFreeInstrumentIndex(); },
       [&](TVelmoraSong& song) {
         // Starting from the selected instrument 1, both 1 and 2 now hold data, so no free one is
         // found and taking one has to insert a new instrument.
         LoadSample(static_cast<TVelmoraInstrument&>(*song.Instrument(2)), wav);
         song.SetSelectedInstrumentIndex(1);
       }}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mStep);
    mpSong = TPtr<TVelmoraSong>(new TVelmoraSong(kAllOptions));
    TVelmoraSong& song = *mpSong;
    song.SetNumberOfTracks(1, 1);
    song.SetNumberOfInstruments(3);
    LoadSample(At(0), wav);
    LoadSample(At(2), wav);
    // The old instrument's data lives in a temporary file of the song only.
    TSample& data = *At(1).SampleGenerator().InsertSample(0, false, false, 0);
    ASSERT_TRUE(data.CreateSampleData(int(frames.size() / 2), 2, 16, 44100));
    // Splits the interleaved stereo values into channels: the value at 5 goes to channel 1, frame
    // 2.
    for (size_t i = 0; i < frames.size(); ++i)
      data.Buffer()->ChannelData(int(i % 2))[i / 2] = frames[i];
    // Makes the song write the samples to temporary files, and the next line checks for the prefix
    // by searching at position 0 only. Undo then has to restore the data from such a file, as no
    // source file was set for this sample.
    At(1).EnsureSampleTempFilesHoldingSong();
    ASSERT_EQ(InstrumentTest::FileNameOf(data).rfind("//Temp:", 0), 0u);
    At(1).Name() = Text("Old");
    // Emptied again, so that DeleteInstruments finds an unused instrument at the end to cut off.
    At(2).SampleGenerator().DeleteSample(0, false, false);
    // An alias to the instrument that most cases remove or replace, so undo has to restore this
    // reference along with the instrument.
    Plugin(2).AliasInstrumentIndex() = 1;
    test.mPrepare(song);
    song.ClearUndoHistory();

    const std::string before = UndoableXml(song);
    Gesture([&] { test.mEdit(song); });
    EXPECT_EQ(LastStepName(), test.mStep);
    const std::string after = UndoableXml(song);
    EXPECT_NE(after, before);
    song.Undo();
    // Nothing is left after a single undo, which shows that the edit with all its side effects was
    // one step.
    EXPECT_FALSE(song.CanUndo());
    EXPECT_EQ(UndoableXml(song), before);
    EXPECT_EQ(Utf8(At(1).Name()), "Old");
    ASSERT_EQ(At(1).SampleGenerator().SampleCount(), 1);
    EXPECT_EQ(Interleaved(*At(1).SampleGenerator().Sample(0)), frames);
    song.Redo();
    EXPECT_EQ(UndoableXml(song), after);
  }
}

// Data that no file holds yet is written to one when its instrument goes.
TEST_F(SongInstrumentEditsTest, DeleteAndReplaceWriteUnsavedSampleDataForUndo) {
  const std::function<void(TVelmoraSong&)> edits[] = {
      [](TVelmoraSong& song) { song.DeleteInstrument(1, false); },
      [](TVelmoraSong& song) { song.ReplaceInstrument(new TVelmoraInstrument(), 1); }};
  for (const auto& edit : edits) {
    TSample& sample = *At(1).SampleGenerator().InsertSample(0, false, false, 0);
    // Values the 16 bits of the file hold exactly.
    FillSample(sample, 300, 2, {1000.0f, -2000.0f, 3000.0f});
    const std::vector<float> data = Interleaved(sample);
    // Confirms the starting point: no file holds the data yet, so the edit itself has to write one
    // before the instrument goes.
    ASSERT_EQ(InstrumentTest::FileNameOf(sample), "");
    mpSong->ClearUndoHistory();
    Gesture([&] { edit(*mpSong); });
    mpSong->Undo();
    ASSERT_EQ(At(1).SampleGenerator().SampleCount(), 1);
    EXPECT_EQ(Interleaved(*At(1).SampleGenerator().Sample(0)), data);
    EXPECT_EQ(InstrumentTest::FileNameOf(*At(1).SampleGenerator().Sample(0)).rfind("//Temp:", 0),
              0u);
    // A second round checks that redo does not use up the file which undo needs.
    mpSong->Redo();
    mpSong->Undo();
    EXPECT_EQ(Interleaved(*At(1).SampleGenerator().Sample(0)), data);
    // Both edits run on the same song, so the sample is removed to let the next one start with an
    // empty instrument.
    At(1).SampleGenerator().DeleteSample(0, false, false);
  }
}

TEST_F(SongInstrumentEditsTest, ACommandPostedDuringAnInsertRunsAfterIt) {
  TPtr<TPostingDevice> pDevice(new TPostingDevice());
  mpSong->SequencerTrack(0)->TrackDeviceChain()->AppendDevice(pDevice.Get());
  Gesture([&] { mpSong->InsertInstrument(0, true); });
  EXPECT_EQ(pDevice->mHeard, TTexts{"SamplesShifted {0,3} 1"});
  // The command was processed neither when posted nor when the device asked for it within the
  // edit. The check after ProcessCommands below shows that it was held back and not lost.
  EXPECT_FALSE(pDevice->mDeliveredDuringEdit);
  VelmoraTest::ProcessCommands();
  EXPECT_TRUE(pDevice->mDelivered);
}

// ---- the limit and bad input

TEST_F(SongInstrumentEditsTest, ASongHoldsAtMost255Instruments) {
  // A request above the limit is cut to it, so 300 gives 255 instruments and the last index is
  // 254.
  Gesture([&] { mpSong->SetNumberOfInstruments(300); });
  ASSERT_EQ(mpSong->InstrumentCount(), TVelmoraSong::kMaxInstruments);
  mpSong->ClearUndoHistory();
  // The alias names the last instrument. An insertion that is refused but still shifts the
  // references would move it to 255 and show here.
  Plugin(0).AliasInstrumentIndex() = 254;
  mpSong->InsertInstrument(0, true);
  mpSong->InsertInstrument(255, true);
  EXPECT_EQ(mpSong->InstrumentCount(), 255);
  EXPECT_EQ(Plugin(0).AliasInstrumentIndex().Value(), 254);

  // Every instrument plays: none is free and none is added.
  {
    // The scope ends before the calls below, so the device names record nothing but an instrument
    // added by mistake would, and CanUndo would report it.
    TSuspendUndoScope suspend(mpSong.Get());
    for (int i = 0; i < 255; ++i) At(i).MidiGenerator().DeviceNameObservable() = Text("Out");
  }
  mpSong->SetSelectedInstrumentIndex(0);
  EXPECT_EQ(mpSong->TakeFreeInstrumentIndex(), -1);
  EXPECT_FALSE(mpSong->SelectFirstFreeInstrument());
  EXPECT_EQ(mpSong->InstrumentCount(), 255);
  EXPECT_FALSE(mpSong->CanUndo());
  TSuspendUndoScope suspend(mpSong.Get());
  for (int i = 0; i < 255; ++i) At(i).MidiGenerator().DeviceNameObservable() = TString();
}

TEST_F(SongInstrumentEditsTest, FirstFreeInstrumentLooksFromTheSelectedOneOrAppends) {
  FillSample(*At(1).SampleGenerator().InsertSample(0, false, false, 0), 16, 1, {0.5f});
  mpSong->SetSelectedInstrumentIndex(1);
  // Instrument 0 is free as well, but the search starts at the selected 1 and goes upwards, so it
  // finds 2.
  EXPECT_EQ(mpSong->TakeFreeInstrumentIndex(), 2);
  mpSong->SetSelectedInstrumentIndex(2);
  FillSample(*At(2).SampleGenerator().InsertSample(0, false, false, 0), 16, 1, {0.5f});
  mpSong->ClearUndoHistory();
  // From 2 on everything is in use, so a new instrument is added at 3 and selected. The search
  // does not start over at the front, where 0 is still free.
  Gesture([&] { EXPECT_TRUE(mpSong->SelectFirstFreeInstrument()); });
  EXPECT_EQ(mpSong->SelectedInstrumentIndex(), 3);
  EXPECT_EQ(mpSong->InstrumentCount(), 4);
  EXPECT_EQ(LastStepName(), "Insert Instrument");
}

TEST_F(SongInstrumentEditsTest, IndicesOutsideTheListChangeNothingAndRecordNothing) {
  TPtr<TVelmoraInstrument> pNew(new TVelmoraInstrument());
  const std::string before = UndoableXml(*mpSong);
  // With three instruments an insertion may go to 0 up to 3, where 3 appends, while deleting and
  // replacing end at 2. The last entry hands in an instrument that is already in the list, which
  // is refused as well.
  const std::function<void()> edits[] = {
      [&] { mpSong->InsertInstrument(-1, true); },
      [&] { mpSong->InsertInstrument(4, true); },
      [&] { mpSong->DeleteInstrument(-1, true); },
      [&] { mpSong->DeleteInstrument(3, true); },
      [&] { mpSong->ReplaceInstrument(nullptr, 0); },
      [&] { mpSong->ReplaceInstrument(pNew.Get(), -1); },
      [&] { mpSong->ReplaceInstrument(pNew.Get(), 3); },
      [&] { mpSong->ReplaceInstrument(&At(2), 0); },
  };
  for (const auto& edit : edits) {
    Gesture(edit);
    EXPECT_EQ(UndoableXml(*mpSong), before);
    EXPECT_FALSE(mpSong->CanUndo());
  }
}

// ---- the plug-in generator's aliases

TEST_F(SongInstrumentEditsTest, TheAliasNumberInTheNameFollowsOnlyInNamesTheGeneratorMade) {
  struct TCase {
    const char* mName;
    const char* mShifted;
  };
  // The number has two hexadecimal digits, so 9 raised by one reads "0A". It follows only in names
  // with the alias prefix, in upper or lower case, and then at each place where it occurs. Without
  // the prefix, without a valid number or without the closing bracket the name stays as it is.
  const TCase cases[] = {
      {"VST alias: Synth (Instr. 09)", "VST alias: Synth (Instr. 0A)"},
      {"vst ALIAS: Synth (Instr. 09)", "vst ALIAS: Synth (Instr. 0A)"},
      {"DSSI alias: Synth (Instr. 09) (Instr. 09)", "DSSI alias: Synth (Instr. 0A) (Instr. 0A)"},
      {"My Synth (Instr. 09)", "My Synth (Instr. 09)"},
      {"VST alias: Synth (Instr. zz)", "VST alias: Synth (Instr. zz)"},
      {"VST alias: Synth (Instr. 09", "VST alias: Synth (Instr. 09"},
  };
  TInstrumentPluginGenerator& plugin = mInstrument.PluginGenerator();
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // Set anew because the case before has moved it to 10.
    plugin.AliasInstrumentIndex() = 9;
    mInstrument.Name() = Text(test.mName);
    plugin.ShiftAliasInstrumentIndex({5, 20}, 1);
    EXPECT_EQ(plugin.AliasInstrumentIndex().Value(), 10);
    EXPECT_EQ(Utf8(mInstrument.Name()), test.mShifted);
  }
  // Outside the range nothing moves.
  plugin.ShiftAliasInstrumentIndex({0, 9}, 1);
  // Both ends of a range belong to it, so 10 lies just outside {0, 9} and just outside {11, 20}.
  plugin.ShiftAliasInstrumentIndex({11, 20}, 1);
  EXPECT_EQ(plugin.AliasInstrumentIndex().Value(), 10);
}

TEST_F(SongInstrumentEditsTest, ReleasingAnAliasNamesTheInstrumentAfterWhatItStillPlays) {
  TInstrumentPluginGenerator& plugin = mInstrument.PluginGenerator();
  // No instrument 4 is needed here, as the alias is only stored as an index and nothing looks it
  // up.
  VelmoraTest::Gesture(mSong, [&] { plugin.AssignAliasInstrument(4); });
  EXPECT_EQ(NameOfLastStep(), "Assign Plugin Instrument Alias");
  EXPECT_EQ(plugin.AliasInstrumentIndex().Value(), 4);
  mInstrument.Name() = Text("VST alias: Synth (Instr. 04)");
  VelmoraTest::Gesture(mSong, [&] { plugin.ReleaseAlias(); });
  EXPECT_EQ(NameOfLastStep(), "Release Plugin Instrument Alias");
  EXPECT_EQ(plugin.AliasInstrumentIndex().Value(), -1);
  // The instrument has no sample yet and plays nothing else, so no name is left to fall back to.
  EXPECT_EQ(Utf8(mInstrument.Name()), "");

  // With a filled sample the release has something to name the instrument after, so the name
  // becomes "Kick".
  TSample& sample = AddSample();
  FillSample(sample, 16, 1, {0.5f});
  sample.Name() = Text("Kick");
  plugin.AliasFxIndices() = {2, 3};
  EXPECT_TRUE(plugin.HasAnyAlias());
  VelmoraTest::Gesture(mSong, [&] { plugin.ReleaseFxAlias(); });
  EXPECT_EQ(NameOfLastStep(), "Release Plugin FX Alias");
  EXPECT_FALSE(plugin.AliasFxIsValid());
  EXPECT_FALSE(plugin.HasAnyAlias());
  EXPECT_EQ(Utf8(mInstrument.Name()), "Kick");

  // One that plays a MIDI device keeps its name.
  mInstrument.Name() = Text("Strings");
  mInstrument.MidiGenerator().DeviceNameObservable() = Text("Out");
  // The instrument also has the sample "Kick", so without the MIDI device this call could rename
  // it.
  plugin.ReleaseAlias();
  EXPECT_EQ(Utf8(mInstrument.Name()), "Strings");
  mInstrument.MidiGenerator().DeviceNameObservable() = TString();
  mSong.Undo();
  mSong.Undo();
  EXPECT_EQ(plugin.AliasFxIndices().Value(), (TInstrumentPluginFxAlias{2, 3}));
}

TEST_F(SongInstrumentEditsTest, TheFxAliasReadsOnlyTwoNumbersJoinedByAComma) {
  struct TCase {
    const char* mText;
    bool mRead;
    TInstrumentPluginFxAlias mValue;
  };
  const TCase cases[] = {{"3,1", true, {3, 1}},    {"-1,-1", true, {-1, -1}}, {"3", false, {7, 8}},
                         {"3,1,2", false, {7, 8}}, {"a,1", false, {7, 8}},    {"", false, {7, 8}}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mText);
    // Starts from a pair that no case contains, which shows that text that cannot be read leaves
    // the value untouched instead of half written.
    TInstrumentPluginFxAlias value{7, 8};
    EXPECT_EQ(TextToValue(Text(test.mText), value), test.mRead);
    EXPECT_EQ(value, test.mValue);
  }
  TString text;
  ValueToText(TInstrumentPluginFxAlias{12, 0}, text);
  EXPECT_EQ(Utf8(text), "12,0");
  // A pair is valid only when both numbers are set, and 0 counts as set, since it names the first
  // track or device.
  EXPECT_FALSE((TInstrumentPluginFxAlias{2, -1}).IsValid());
  EXPECT_TRUE((TInstrumentPluginFxAlias{0, 0}).IsValid());
}

}  // namespace velmora
