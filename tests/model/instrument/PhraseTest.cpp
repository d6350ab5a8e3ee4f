/*
 * Exercises an instrument's phrases together with everything that refers to them by index or is
 * referred to by them: key mappings, the selection, program numbers, samples and modulation or
 * effect devices. Tests build a small instrument with Insert, AddMapping, AddZone and Put, run an
 * edit, and check that each reference still names the same object or was cleared. Edits run inside
 * Gesture where undo or a step's name matters. The last two tests save an instrument to XML, alter
 * the text, and load it into a second instrument to see how values beyond the limits are held.
 */
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleChainTestSupport.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

// Phrases, the phrase generator's list and programs, and the references
// phrases keep to samples.
class PhraseTest : public SongInstrumentModelTest {
 protected:
  TInstrumentPhraseGenerator& Phrases() { return mInstrument.PhraseGenerator(); }
  TInstrumentPhrase& Insert(int index) {
    // InsertPhrase gives null for an index past the end of the list, and the result is
    // dereferenced here, so the index must lie in 0 .. PhraseCount().
    TInstrumentPhrase* pPhrase = nullptr;
    Gesture([&] { pPhrase = Phrases().InsertPhrase(index); });
    return *pPhrase;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < Phrases().PhraseCount(); ++i)
      names.push_back(Utf8(Phrases().PhraseAt(i)->NameValue()));
    return names;
  }
  TInstrumentPhraseMapping& AddMapping(int phrase, int low, int high) {
    // The phrase index is not checked, and some tests pass one that names no phrase on purpose.
    // The mapping goes to the end of the list, so callers add ranges from low keys to high ones.
    auto* pMapping = new TInstrumentPhraseMapping();
    pMapping->PhraseIndex() = phrase;
    pMapping->SetNoteRange({low, high});
    TInstrumentPhraseMap& map = Phrases().PhraseMap();
    map.Mappings().Append(pMapping);
    return *pMapping;
  }
  // A sample whose keyzone plays the notes with the base note.
  TSample& AddZone(int low, int high, int base) {
    TSample& sample = AddSample();
    Gesture([&] {
      sample.Mapping().SetNoteRange({low, high});
      sample.Mapping().BaseNote() = base;
    });
    return sample;
  }
  static TPatternLineNoteColumn Note(int note, int instrument = 255) {
    // An instrument of 255 is the empty field, and a note of 120 is the note-off.
    TPatternLineNoteColumn column;
    column.mNote = TPatternLineNote(uint8_t(note));
    column.mInstrument = TPatternLineInstr(uint8_t(instrument));
    return column;
  }
  static void Put(TInstrumentPhrase& phrase, int line, int column,
                  const TPatternLineNoteColumn& value) {
    // Changes a copy of the line and stores it whole, which keeps the other columns as they were.
    TPatternLine stored(phrase.Line(line));
    stored.SetNoteColumn(column, value);
    phrase.SetLine(line, stored, false);
  }
  static int NoteAt(TInstrumentPhrase& phrase, int line, int column) {
    return phrase.Line(line).NoteColumn(column).mNote.mValue;
  }
  static int InstrumentAt(TInstrumentPhrase& phrase, int line, int column) {
    return phrase.Line(line).NoteColumn(column).mInstrument.mValue;
  }
};

TEST_F(PhraseTest, ANewPhraseHasTheDefaultLayoutAndOneNote) {
  TInstrumentPhrase& phrase = Insert(0);
  EXPECT_EQ(phrase.NumberOfLines(), 32);
  EXPECT_EQ(phrase.LinesPerBeat().Value(), 4);
  EXPECT_EQ(phrase.NumberOfVisibleNoteColumns(), 4);
  EXPECT_EQ(phrase.NumberOfVisibleEffectColumns(), 1);
  EXPECT_TRUE(phrase.VolumeColumnIsVisible());
  EXPECT_TRUE(phrase.SampleEffectsColumnIsVisible());
  EXPECT_FALSE(phrase.InstrumentColumnIsVisible());
  EXPECT_FALSE(phrase.PanningColumnIsVisible());
  EXPECT_FALSE(phrase.DelayColumnIsVisible());
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(phrase.NoteColumnStateValue(i), TSequencerTrackTypes::kActive);
  EXPECT_EQ(phrase.TriggerOptions().BaseNoteValue(), 48);
  EXPECT_EQ(Utf8(phrase.SelectedPresetName()), "Init");
  // InitializePreset: exactly one stored line, C-4 in column 0 of line 0.
  ASSERT_EQ(phrase.Lines().Count(), 1);
  EXPECT_EQ(phrase.Lines()[0].Index(), 0);
  EXPECT_EQ(NoteAt(phrase, 0, 0), 48);
  EXPECT_EQ(Utf8(phrase.NameValue()), "Phrase 01");
  EXPECT_EQ(NameOfLastStep(), "Insert Phrase");

  EXPECT_EQ(Utf8(phrase.PresetTypeName()), "Phrase");
  EXPECT_EQ(Utf8(phrase.PresetFileWildcard()), Utf8(mHandler.SaveWildcardForKind(TInstrumentFileHandler::kPhraseFile)));
  // Only a part of the path is compared, as the rest depends on the user's folders.
  EXPECT_NE(Utf8(phrase.UserPresetFolder().Path()).find("Phrases"), std::string::npos);
  // Outside a song preset files neither load nor save.
  EXPECT_FALSE(phrase.LoadPresetFile(TString(u"/nowhere/a.xvmz")));
  EXPECT_FALSE(phrase.SavePresetFile(TString(u"/nowhere/a.xvmz")));
}

TEST_F(PhraseTest, ShorteningMovesTheCurrentLineAndTheLoopsThatRanToTheEnd) {
  TInstrumentPhrase& phrase = Insert(0);
  TInstrumentPhraseMapping& plays = AddMapping(0, 0, 59);
  TInstrumentPhraseMapping& other = AddMapping(1, 60, 119);
  plays.TriggerOptions().LoopEnd() = 32;
  other.TriggerOptions().LoopEnd() = 32;
  phrase.SetCurrentLine(20);
  Gesture([&] { phrase.SetNumberOfLines(16); });
  EXPECT_EQ(phrase.CurrentLine(), 15);
  EXPECT_EQ(phrase.TriggerOptions().LoopEndValue(), 16);
  EXPECT_EQ(plays.TriggerOptions().LoopEndValue(), 16);
  EXPECT_EQ(other.TriggerOptions().LoopEndValue(), 32);  // plays another phrase
  // Lengths outside 1 .. 512 are held to it.
  phrase.SetNumberOfLines(0);
  EXPECT_EQ(phrase.NumberOfLines(), 1);
  EXPECT_EQ(phrase.CurrentLine(), 0);
  phrase.SetNumberOfLines(4000);
  EXPECT_EQ(phrase.NumberOfLines(), 512);
}

TEST_F(PhraseTest, TheInstrumentColumnKeepsSamplesAndPitches) {
  AddZone(0, 11, 0);
  AddZone(12, 23, 12);
  AddZone(36, 59, 36);
  TInstrumentPhrase& phrase = Insert(0);
  Put(phrase, 4, 1, Note(100));  // no keyzone plays it
  // Note 48 falls into the third zone, 36 .. 59, and sounds 12 semitones above its base note 36.
  // With the sample named in the instrument column a note counts from 48 instead, so the same
  // pitch is written as 48 + 12 = 60 with instrument 2.
  Gesture([&] { phrase.SetInstrumentColumnVisibleAndConvert(true); });
  EXPECT_TRUE(phrase.InstrumentColumnIsVisible());
  EXPECT_EQ(InstrumentAt(phrase, 0, 0), 2);
  EXPECT_EQ(NoteAt(phrase, 0, 0), 60);
  EXPECT_EQ(InstrumentAt(phrase, 4, 1), 255);
  EXPECT_EQ(NoteAt(phrase, 4, 1), 100);
  // The way back undoes both parts: 60 - 48 + 36 gives 48 again, and the keyzones pick the sample
  // as before. Note 100 was never converted, so it comes through unchanged.
  Gesture([&] { phrase.SetInstrumentColumnVisibleAndConvert(false); });
  EXPECT_EQ(InstrumentAt(phrase, 0, 0), 255);
  EXPECT_EQ(NoteAt(phrase, 0, 0), 48);
  EXPECT_EQ(NoteAt(phrase, 4, 1), 100);
}

TEST_F(PhraseTest, SoloAndMuteOfNoteColumns) {
  TInstrumentPhrase& phrase = Insert(0);
  // Solo switches off all eleven other columns, including those beyond the four that a new phrase
  // shows. A second toggle on the same column switches them on again.
  phrase.ToggleNoteColumnSolo(3);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(phrase.NoteColumnStateValue(i),
              i == 3 ? TSequencerTrackTypes::kActive : TSequencerTrackTypes::kOff);
  }
  phrase.ToggleNoteColumnSolo(3);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(phrase.NoteColumnStateValue(i), TSequencerTrackTypes::kActive);
  phrase.ToggleNoteColumnMute(5);
  EXPECT_EQ(phrase.NoteColumnStateValue(5), TSequencerTrackTypes::kOff);
  phrase.ToggleNoteColumnMute(5);
  EXPECT_EQ(phrase.NoteColumnStateValue(5), TSequencerTrackTypes::kActive);
  // Columns outside the twelve change nothing.
  phrase.ToggleNoteColumnSolo(12);
  phrase.ToggleNoteColumnMute(-1);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(phrase.NoteColumnStateValue(i), TSequencerTrackTypes::kActive);
}

TEST_F(PhraseTest, DisplayNamesNumberThePhraseUnlessItHasADefaultName) {
  // Puts the phrase under test second, so that its number, 02, differs from the 07 in the first
  // name below.
  Insert(0);
  TInstrumentPhrase& phrase = Insert(1);
  // Only the word Phrase followed by nothing but digits counts as a default name. It is shown as
  // it stands, and its short form is the phrase's own number, 02, not the 07 of the text. Any
  // other name gets the number in front, and an empty name leaves the number alone.
  const struct {
    const char16_t* mName;
    const char* mDisplay;
    const char* mShort;
  } kCases[] = {
      {u"Phrase 07", "Phrase 07", "02"},
      {u"Drums", "02 - Drums", "02 - Drums"},
      {u"", "02", "02"},
      {u"Phrase", "02 - Phrase", "02 - Phrase"},
      {u"Phrase 1a", "02 - Phrase 1a", "02 - Phrase 1a"},
  };
  for (const auto& c : kCases) {
    phrase.Name() = TString(c.mName);
    EXPECT_EQ(Utf8(phrase.DisplayName()), c.mDisplay) << c.mDisplay;
    EXPECT_EQ(Utf8(phrase.ShortDisplayName()), c.mShort) << c.mDisplay;
  }
}

TEST_F(PhraseTest, TheCursorInTheFirstEffectColumnIsInNoNoteColumn) {
  TInstrumentPhrase& phrase = Insert(0);
  // Shows all twelve note columns, so that the cursor can be placed in column 11.
  phrase.SetNumberOfVisibleNoteColumns(12);
  const int p = phrase.PositionsPerNoteColumn();
  phrase.SetCursorInEffectColumn(0, 1);
  // The two kinds of column exclude each other: while the cursor is in an effect column the note
  // column index is -1, and the other way round.
  EXPECT_EQ(phrase.CursorNoteColumnIndex(), -1);
  EXPECT_FALSE(phrase.IsCursorInNoteColumns());
  EXPECT_EQ(phrase.CursorEffectColumnIndex(), 0);
  EXPECT_EQ(phrase.CursorSubColumnInEffectColumn(), 1);
  phrase.SetCursorInNoteColumn(11, 2);
  // Positions run on through the note columns, with p of them in each, so column 11 starts at 11 *
  // p.
  EXPECT_EQ(phrase.CursorPosition(), 11 * p + 2);
  EXPECT_EQ(phrase.CursorNoteColumnIndex(), 11);
  EXPECT_EQ(phrase.CursorSubColumnInNoteColumn(), 2);
  EXPECT_EQ(phrase.CursorEffectColumnIndex(), -1);
  // Hiding the volume keeps the cursor in its column, at the note.
  phrase.SetCursorInNoteColumn(2,
                               phrase.NoteColumnFieldPosition(TPatternLineContainer::kVolumeField));
  phrase.SetVolumeColumnVisible(false);
  EXPECT_EQ(phrase.CursorNoteColumnIndex(), 2);
  EXPECT_EQ(phrase.CursorSubColumnInNoteColumn(), 0);
}

TEST_F(PhraseTest, ProgramsFollowModeAndSelection) {
  for (int i = 0; i < 3; ++i) Insert(i);
  TInstrumentPhraseGenerator& phrases = Phrases();
  // Programs fold the playback mode and the selection into one number: 0 is off, 127 is the
  // keymap, and a number between them is the phrase index plus one, so the selected index 1 reads
  // as program 2. Setting a program writes both parts back.
  phrases.PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  phrases.SetSelectedPhraseIndex(1);
  EXPECT_EQ(phrases.ActivePhraseProgram(), 2);
  phrases.PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  EXPECT_EQ(phrases.ActivePhraseProgram(), 127);
  phrases.PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kOff);
  EXPECT_EQ(phrases.ActivePhraseProgram(), 0);

  phrases.SetActivePhraseProgram(3);
  EXPECT_EQ(phrases.PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  EXPECT_EQ(phrases.SelectedPhraseIndex(), 2);
  EXPECT_EQ(phrases.ActivePhraseProgram(), 3);
  // Programs outside 0 .. 127 change nothing.
  for (int program : {-1, 128, 1000}) {
    phrases.SetActivePhraseProgram(program);
    EXPECT_EQ(phrases.ActivePhraseProgram(), 3);
    EXPECT_EQ(phrases.SelectedPhraseIndex(), 2);
  }
  phrases.SetActivePhraseProgram(127);
  EXPECT_EQ(phrases.PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  phrases.SetActivePhraseProgram(0);
  EXPECT_EQ(phrases.PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kOff);

  // Renaming through a program; 0, 127 and empty programs keep theirs.
  phrases.SetProgramName(1, TString(u"Bass"));
  // Program 1 stands for the phrase at index 0, so that is the one renamed.
  EXPECT_EQ(Utf8(phrases.PhraseAt(0)->NameValue()), "Bass");
  phrases.SetProgramName(0, TString(u"X"));
  phrases.SetProgramName(9, TString(u"X"));
  EXPECT_EQ(Utf8(phrases.ProgramName(0)), "No Phrase");
  EXPECT_EQ(Utf8(phrases.ProgramName(9)), "09 - Empty");
}

TEST_F(PhraseTest, ProgramNamesAndAnEmptyProgramWithTwoPhrases) {
  Insert(0);
  Insert(1);
  Phrases().PhraseAt(1)->Name() = TString(u"Lead");
  TInstrumentPhraseGenerator& phrases = Phrases();
  EXPECT_EQ(Utf8(phrases.ProgramName(0)), "No Phrase");
  EXPECT_EQ(Utf8(phrases.ProgramName(1)), "Phrase 01");
  EXPECT_EQ(Utf8(phrases.ProgramName(2)), "02 - Lead");
  EXPECT_EQ(Utf8(phrases.ProgramName(3)), "03 - Empty");
  EXPECT_EQ(Utf8(phrases.ProgramName(127)), "Phrase Keymap");
  // Selects a phrase first, so that the -1 further down can only come from the program change.
  phrases.SetSelectedPhraseIndex(0);
  // Program 5 is within 0 .. 127 but names no phrase when there are two. Unlike a number outside
  // that range it is accepted: the mode stays selective and the selection is cleared.
  phrases.SetActivePhraseProgram(5);
  EXPECT_EQ(phrases.PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  EXPECT_EQ(phrases.SelectedPhraseIndex(), -1);
  EXPECT_EQ(phrases.SelectedPhrase(), nullptr);
}

TEST_F(PhraseTest, ListEditsRenumberDefaultNamesAndKeepMappingsOnTheirPhrases) {
  Insert(0);
  Insert(1);
  TInstrumentPhrase* pFirst = Phrases().PhraseAt(0);
  TInstrumentPhraseMapping& a = AddMapping(0, 0, 59);
  TInstrumentPhraseMapping& b = AddMapping(1, 60, 119);
  // Inserting in front pushes both phrases up by one. Their default names are renumbered to match
  // the new places, and the mappings count up with them, so each still plays the phrase it played
  // before.
  Insert(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Phrase 01", "Phrase 02", "Phrase 03"}));
  EXPECT_EQ(a.PhraseIndexValue(), 1);
  EXPECT_EQ(b.PhraseIndexValue(), 2);
  EXPECT_EQ(a.Phrase(), pFirst);

  // The copy goes right behind its original and gets a # in front of the name. That is no default
  // name any more, so it is not renumbered, while the phrases behind it become 03 and 04.
  Gesture([&] { Phrases().DuplicatePhrase(0); });
  EXPECT_EQ(NameOfLastStep(), "Duplicate Phrase");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Phrase 01", "#Phrase 01", "Phrase 03", "Phrase 04"}));
  EXPECT_EQ(a.PhraseIndexValue(), 2);

  // The mappings trade their indices along with the phrases, so a still plays the same object as
  // at the start.
  Gesture([&] { Phrases().SwapPhrases(2, 3); });
  EXPECT_EQ(NameOfLastStep(), "Swap Phrases");
  EXPECT_EQ(a.PhraseIndexValue(), 3);
  EXPECT_EQ(b.PhraseIndexValue(), 2);
  EXPECT_EQ(a.Phrase(), pFirst);

  // Index 3 is the phrase that a plays. Its mapping leaves the map together with it, so a must not
  // be read from here on.
  Gesture([&] { Phrases().DeletePhrase(3); });
  EXPECT_EQ(NameOfLastStep(), "Delete Phrase");
  EXPECT_EQ(Phrases().PhraseMap().MappingCount(), 1);  // a played the deleted phrase
  EXPECT_EQ(b.PhraseIndexValue(), 2);
  // Indices outside the list change nothing.
  Phrases().DeletePhrase(7);
  Phrases().SwapPhrases(0, 9);
  EXPECT_EQ(Phrases().DuplicatePhrase(-1), nullptr);
  EXPECT_EQ(Phrases().InsertPhrase(9), nullptr);
  EXPECT_EQ(Phrases().PhraseCount(), 3);

  mSong.Undo();
  // A single Undo brings back the phrase and its mapping, as one gesture removed both.
  EXPECT_EQ(Phrases().PhraseCount(), 4);
  EXPECT_EQ(Phrases().PhraseMap().MappingCount(), 2);
}

TEST_F(PhraseTest, DeletingPhrasesMovesTheSelection) {
  for (int i = 0; i < 3; ++i) Insert(i);
  // Deleting the selected phrase moves the selection to the one before: 2 becomes 1, and 0 becomes
  // -1, which is no selection. Deleting a phrase in front of the selection shifts it down with its
  // phrase, from 1 to 0.
  const struct {
    int mSelected;
    int mDeleted;
    int mExpected;
  } kCases[] = {{0, 0, -1}, {2, 2, 1}, {1, 0, 0}, {0, 2, 1}, {-1, 1, 1}};
  // Each deletion leaves two phrases, so the third is added again before the next case. The
  // selection is set after that, which makes the cases independent of each other.
  for (const auto& c : kCases) {
    while (Phrases().PhraseCount() < 3) Insert(Phrases().PhraseCount());
    Phrases().SetSelectedPhraseIndex(c.mSelected);
    Gesture([&] { Phrases().DeletePhrase(c.mDeleted); });
    EXPECT_EQ(Phrases().SelectedPhraseIndex(), c.mExpected) << c.mSelected << " " << c.mDeleted;
  }
}

TEST_F(PhraseTest, PhrasesFollowDeletedAndMovedSamples) {
  for (int i = 0; i < 4; ++i) AddSample();
  TInstrumentPhrase& shown = Insert(0);
  TInstrumentPhrase& hidden = Insert(1);
  Gesture([&] { shown.SetInstrumentColumnVisible(true); });
  // Both phrases get the same notes, so that any difference afterwards comes from the instrument
  // column, which only the first one shows.
  for (TInstrumentPhrase* pPhrase : {&shown, &hidden}) {
    Put(*pPhrase, 0, 0, Note(50, 2));
    Put(*pPhrase, 0, 1, Note(52, 3));
    Put(*pPhrase, 2, 0, Note(120));  // ends the instrument-2 note
    Put(*pPhrase, 3, 0, Note(120));  // a second note-off stays
    Put(*pPhrase, 2, 1, Note(120));
  }
  // The note that named sample 2 is emptied, and so is the first note-off below it in the same
  // column, which would have nothing left to end. The note-off in column 1 ends a note of another
  // sample and stays.
  Gesture([&] { Generator().DeleteSample(2, true, false); });
  EXPECT_TRUE(shown.Line(0).NoteColumn(0).IsEmpty());
  EXPECT_EQ(InstrumentAt(shown, 0, 1), 2);  // 3 moved down
  EXPECT_TRUE(shown.Line(2).NoteColumn(0).IsEmpty());
  EXPECT_EQ(NoteAt(shown, 3, 0), 120);
  EXPECT_EQ(NoteAt(shown, 2, 1), 120);
  // A phrase without the instrument column keeps its values.
  EXPECT_EQ(InstrumentAt(hidden, 0, 0), 2);
  EXPECT_EQ(InstrumentAt(hidden, 0, 1), 3);

  // Three samples are left and the note names the last, 2. The swap turns that into 0, and the
  // insertion in front then makes it 1.
  Gesture([&] { Generator().SwapSamples(0, 2, true); });
  EXPECT_EQ(InstrumentAt(shown, 0, 1), 0);
  Gesture([&] { Generator().InsertSample(0, true, false, 0); });
  EXPECT_EQ(InstrumentAt(shown, 0, 1), 1);
}

namespace {

// A device that names a sample by index, as a sampler device would.
class TSampleHoldingDevice : public TModulationTestDevice {
 public:
  void SamplesShifted(const TIndexRange& samples, int delta) override {
    // The range includes both ends; an index outside it keeps its value.
    if (mSample >= samples.mMin && mSample <= samples.mMax) mSample += delta;
  }
  // Only clears the index when its own sample goes. When an earlier sample is removed, the new
  // index has to arrive through SamplesShifted.
  void SampleRemoved(int sample) override { mSample = mSample == sample ? -1 : mSample; }
  void SamplesSwapped(int a, int b) override { mSample = mSample == a ? b : (mSample == b ? a : mSample); }
  // Starts at 2, so that an insertion at 0 has something to shift.
  int mSample = 2;
};

}  // namespace

TEST_F(PhraseTest, DevicesOfSetsAndChainsFollowSampleEdits) {
  for (int i = 0; i < 4; ++i) AddSample();
  // Held here as well, so that the devices can be read after each edit to the samples.
  TPtr<TSampleHoldingDevice> pInSet(new TSampleHoldingDevice());
  TPtr<TSampleHoldingDevice> pInChain(new TSampleHoldingDevice());
  Generator().ModulationSet(0)->InsertDeviceForTarget(pInSet.Get(), TInstrumentTypes::kVolume);
  Generator().SampleDeviceChain(0)->AppendDevice(pInChain.Get());
  // The steps build on each other, so their order matters: 2 is shifted to 3 by the first
  // insertion, stays 3 when references are not to follow, becomes 1 by the swap with 3, then 0
  // when the sample in front goes, and -1 when its own sample goes.
  const struct {
    const char* mEdit;
    std::function<void()> mRun;
    int mSample;
  } kSteps[] = {
      {"insert before", [&] { Generator().InsertSample(0, true, false, 0); }, 3},
      {"insert without references", [&] { Generator().InsertSample(0, false, false, 0); }, 3},
      {"swap", [&] { Generator().SwapSamples(3, 1, true); }, 1},
      {"delete before", [&] { Generator().DeleteSample(0, true, false); }, 0},
      {"delete it", [&] { Generator().DeleteSample(0, true, false); }, -1},
  };
  for (const auto& step : kSteps) {
    Gesture(step.mRun);
    EXPECT_EQ(pInSet->mSample, step.mSample) << step.mEdit;
    EXPECT_EQ(pInChain->mSample, step.mSample) << step.mEdit;
  }
}

TEST_F(PhraseTest, NotesAndTheMapDecideWhatPlays) {
  AddZone(60, 71, 60);
  TInstrumentPhraseGenerator& phrases = Phrases();
  const auto marked = [&] {
    // Left uninitialized: MarkPlayableNotes has to write all kNoteCount entries, including those
    // of keys that play nothing.
    bool flags[TSampleSplitMapping::kNoteCount];
    mInstrument.MarkPlayableNotes(flags);
    std::vector<int> notes;
    for (int n = 0; n < TSampleSplitMapping::kNoteCount; ++n) {
      if (flags[n]) notes.push_back(n);
    }
    return notes;
  };
  EXPECT_EQ(marked().size(), 12u);
  EXPECT_FALSE(mInstrument.PhrasePlaysOnPreviewNote());
  TInstrumentPhrase& phrase = Insert(0);
  phrases.SetSelectedPhraseIndex(0);
  EXPECT_TRUE(mInstrument.PhrasePlaysOnPreviewNote());
  // The phrase plays C-4 transposed by key - 48: keys 60 .. 71 sound.
  EXPECT_EQ(marked(), (std::vector<int>{60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71}));
  phrase.TriggerOptions().KeyTracking().SetEnumValue(
      TInstrumentTypes::TPhraseKeyTrackingMode::kNone);
  EXPECT_EQ(marked().size(), 120u);

  phrases.PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  // In keymap mode the selection does not count: the phrase is still selected, but without a
  // mapping no key plays it.
  EXPECT_FALSE(mInstrument.PhrasePlaysOnPreviewNote());
  AddMapping(0, 40, 50);
  EXPECT_TRUE(mInstrument.PhrasePlaysOnPreviewNote());
  // The 11 keys 40 .. 50 of the mapping and the 12 keys 60 .. 71 of the zone do not overlap: 11 +
  // 12 = 23.
  EXPECT_EQ(marked().size(), 23u);
  EXPECT_EQ(phrases.PhraseForNote(45), &phrase);
  EXPECT_EQ(phrases.PhraseForNote(55), nullptr);
  // A mapping whose index names no phrase plays nothing.
  AddMapping(-1, 51, 55);
  AddMapping(4, 56, 58);
  EXPECT_EQ(phrases.PhraseForNote(52), nullptr);
  EXPECT_EQ(phrases.PhraseForNote(57), nullptr);
  phrases.PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kOff);
  EXPECT_EQ(phrases.PhraseForNote(45), nullptr);
  EXPECT_FALSE(mInstrument.PhrasePlaysOnPreviewNote());
}

TEST_F(PhraseTest, TheSongFollowsTheSelectedInstrumentsPhrase) {
  TPtr<TVelmoraSong> pSong(new TVelmoraSong());
  pSong->SetNumberOfInstruments(2);
  int bangs = 0;
  class TCounter : public TObserver {
   public:
    explicit TCounter(int& count) : TObserver(kThreadRoleGui), mCount(count) {}
    // The counter is declared after the song and so is destroyed before it. Without detaching, the
    // song would be left with a pointer to an observer that is gone.
    ~TCounter() override { DetachAll(); }
    void Count(TObservable* /*sender*/, TNotificationKind kind) {
      // Other kinds of notification are ignored, so that bangs counts completed changes only.
      mCount += kind == kNotifyAfterChange ? 1 : 0;
    }
    int& mCount;
  } counter(bangs);
  // Delivered within the call that makes the change, so bangs can be compared right after it.
  pSong->SelectedPhraseBang().AddObserver(&counter, &TCounter::Count, kDeliverDirect);
  // The cast is not checked at run time; it relies on the song's instruments being of this type.
  auto& second = static_cast<TVelmoraInstrument&>(*pSong->Instrument(1));
  TInstrumentPhrase* pPhrase = second.PhraseGenerator().InsertPhrase(0);
  second.PhraseGenerator().SetSelectedPhraseIndex(0);
  EXPECT_EQ(pSong->SelectedPhrase(), nullptr);  // instrument 0 is selected
  // A new selection in an instrument that is not selected must not reach the song's observers.
  EXPECT_EQ(bangs, 0);
  pSong->SetSelectedInstrumentIndex(1);
  EXPECT_EQ(pSong->SelectedPhrase(), pPhrase);
  EXPECT_EQ(bangs, 1);
  // The selected instrument did not change this time, only its phrase, and that alone has to
  // notify once.
  second.PhraseGenerator().SetSelectedPhraseIndex(-1);
  EXPECT_EQ(pSong->SelectedPhrase(), nullptr);
  EXPECT_EQ(bangs, 2);
  // Phrase presets through the song: no file handler does them yet.
  EXPECT_FALSE(pPhrase->LoadPresetFile(TString(u"/nowhere/a.xvmz")));
  // A load that fails must leave both selections as they were.
  EXPECT_EQ(pSong->SelectedInstrumentIndex(), 1);
  EXPECT_EQ(second.PhraseGenerator().SelectedPhraseIndex(), -1);
}

TEST_F(PhraseTest, LoadedSelectionsPastTheirListsAreClamped) {
  for (int i = 0; i < 2; ++i) Insert(i);
  // With two phrases and one mapping the last valid indices are 1 and 0, which differ from each
  // other and from the numbers written below.
  AddMapping(0, 0, 10);
  TMemoryStream bytes;
  mInstrument.SaveToMemory(bytes, true);
  std::string xml = VelmoraTest::FromBytes(bytes);
  // Replaces the first match only. A failed ASSERT leaves just this lambda, not the test, so the
  // message with the text that was not found comes before the failures that follow from it.
  const auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = xml.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    xml.replace(at, from.size(), to);
  };
  replace("<SelectedPhraseIndex>-1</SelectedPhraseIndex>",
          "<SelectedPhraseIndex>9</SelectedPhraseIndex>");
  replace("<SelectedMappingIndex>-1</SelectedMappingIndex>",
          "<SelectedMappingIndex>5</SelectedMappingIndex>");
  TPtr<TVelmoraInstrument> pLoaded(new TVelmoraInstrument());
  pLoaded->LoadFromMemory(VelmoraTest::ToBytes(xml));
  EXPECT_EQ(pLoaded->PhraseGenerator().PhraseCount(), 2);
  // A selection past the end is held to the last entry, 9 to 1 and 5 to 0, and not reset to -1.
  EXPECT_EQ(pLoaded->PhraseGenerator().SelectedPhraseIndex(), 1);
  EXPECT_EQ(pLoaded->PhraseGenerator().PhraseMap().SelectedMappingIndex(), 0);
  EXPECT_EQ(Utf8(pLoaded->PhraseGenerator().PhraseAt(1)->NameValue()), "Phrase 02");
}

// A file lists as many column states, names and shuffle amounts as it
// likes: a loaded phrase holds twelve states and names and four amounts,
// the listed ones first, the missing ones at their defaults.
TEST_F(PhraseTest, ALoadedPhraseHoldsEveryColumnWhateverItsFileLists) {
  Insert(0);
  TMemoryStream bytes;
  mInstrument.SaveToMemory(bytes, true);
  const std::string saved = VelmoraTest::FromBytes(bytes);
  // Callers pass the whole opening tag with its closing bracket; without that, NoteColumnState
  // would also match the NoteColumnStates list around it.
  const auto count = [](const std::string& xml, const std::string& element) {
    int found = 0;
    for (size_t at = xml.find(element); at != std::string::npos; at = xml.find(element, at + 1))
      ++found;
    return found;
  };
  // Each list in the file with n entries: "Mute" states, named columns,
  // amounts of 7.
  const auto listed = [](int n, const char* item, const char* value) {
    std::string entries;
    for (int i = 0; i < n; ++i)
      entries += std::string("<") + item + ">" + value + "</" + item + ">";
    return entries;
  };
  // An empty list, a short one, exactly the four amounts, exactly the twelve columns, and more
  // than either can hold.
  for (const int n : {0, 1, 4, 12, 15}) {
    SCOPED_TRACE(n);
    std::string xml = saved;
    // The pattern takes both spellings of a list, filled and self-closing. [\s\S] also matches
    // line breaks, which a dot would not, and the lazy *? stops at the first closing tag instead
    // of running on to a later one.
    xml = std::regex_replace(
        xml, std::regex(R"(<NoteColumnStates>[\s\S]*?</NoteColumnStates>|<NoteColumnStates/>)"),
        "<NoteColumnStates>" + listed(n, "NoteColumnState", "Mute") + "</NoteColumnStates>");
    xml = std::regex_replace(
        xml, std::regex(R"(<NoteColumnNames>[\s\S]*?</NoteColumnNames>|<NoteColumnNames/>)"),
        "<NoteColumnNames>" + listed(n, "NoteColumnName", "Kick") + "</NoteColumnNames>");
    xml = std::regex_replace(
        xml, std::regex(R"(<ShuffleAmounts>[\s\S]*?</ShuffleAmounts>|<ShuffleAmounts/>)"),
        "<ShuffleAmounts>" + listed(n, "ShuffleAmount", "7") + "</ShuffleAmounts>");
    // Shows that the replacement took place; otherwise the test would only load the saved lists
    // again.
    ASSERT_EQ(count(xml, "<NoteColumnState>"), n);
    TPtr<TVelmoraInstrument> pLoaded(new TVelmoraInstrument());
    pLoaded->LoadFromMemory(VelmoraTest::ToBytes(xml));
    ASSERT_EQ(pLoaded->PhraseGenerator().PhraseCount(), 1);
    TInstrumentPhrase& phrase = *pLoaded->PhraseGenerator().PhraseAt(0);
    // With n = 4 columns 0 .. 3 are muted and named, and 4 .. 11 keep their defaults. With n = 15
    // all twelve are filled and the last three entries are dropped.
    for (int c = 0; c < TInstrumentPhrase::kMaxNoteColumns; ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(phrase.NoteColumnStateValue(c),
                c < n ? TSequencerTrackTypes::kMute : TSequencerTrackTypes::kActive);
      EXPECT_EQ(Utf8(phrase.NoteColumnName(c).Value()), c < n ? "Kick" : "");
    }
    for (int i = 0; i < TInstrumentPhrase::kShuffleAmountCount; ++i) {
      EXPECT_EQ(phrase.ShuffleAmounts().Value(i), i < n ? 7 : 0) << i;
    }
    TMemoryStream again;
    pLoaded->SaveToMemory(again, true);
    const std::string resaved = VelmoraTest::FromBytes(again);
    // Saving writes full lists whatever was loaded, so one load and save brings a file to twelve
    // states and four amounts.
    EXPECT_EQ(count(resaved, "<NoteColumnState>"), TInstrumentPhrase::kMaxNoteColumns);
    EXPECT_EQ(count(resaved, "<ShuffleAmount>"), TInstrumentPhrase::kShuffleAmountCount);
  }
}

}  // namespace velmora
