/*
 * Checks how instrument phrases are saved to and loaded from files, by running the handler on real
 * files in the fixture's folder and comparing the phrases, the messages and the folder afterwards.
 * The handler works on the selected instrument and phrase, so the tests set that selection first
 * and look at it again after the call. A riff with known notes, line rate and loop is the common
 * starting point, and flattening a phrase into a vector of note values lets two phrases be
 * compared in one step. The message recorder and dialog script have to exist before the calls they
 * observe.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "files/FileHandlerTestSupport.h"
#include "files/FileKinds.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

class PhraseFilesTest : public FileHandlerTest {
 protected:
  // The static_cast is unchecked, so this holds only as long as the song's instruments really are
  // TVelmoraInstrument. The reference leads into the live song, so changes made through it are
  // seen by the handler.
  TInstrumentPhraseGenerator& Phrases(int instrument = 0) const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(instrument)).PhraseGenerator();
  }
  TDirectory Folder() const { return TDirectory(Text(mFolder)); }
  // The name is appended without a separator, so the folder's path has to end in one.
  std::string Path(const std::string& name) const { return Utf8(Folder().Path()) + name; }

  // A selected phrase of 12 lines with notes on lines 0 and 5 and a loop
  // over lines 2 .. 8.
  TInstrumentPhrase& MakeRiff() {
    // Inserting at the current count appends. The new phrase then sits at count - 1, which the
    // next line selects because SavePhrase takes the selected phrase.
    TInstrumentPhrase& phrase = *Phrases().InsertPhrase(Phrases().PhraseCount());
    Phrases().SetSelectedPhraseIndex(Phrases().PhraseCount() - 1);
    phrase.SetNumberOfLines(12);
    phrase.LinesPerBeat().SetValue(8);
    for (const int line : {0, 5}) {
      TPatternLine stored(phrase.Line(line));
      TPatternLineNoteColumn column;
      column.mNote = TPatternLineNote(uint8_t(40 + line));
      stored.SetNoteColumn(0, column);
      phrase.SetLine(line, stored, false);
    }
    phrase.TriggerOptions().Loop().SetValue(true);
    phrase.TriggerOptions().LoopStart().SetValue(2);
    phrase.TriggerOptions().LoopEnd().SetValue(8);
    return phrase;
  }
  // Reads only the first note column, one value per line. The riff gives twelve values with 40 at
  // index 0 and 45 at index 5, so notes that moved or got lost show up in the comparison.
  static std::vector<int> Notes(const TInstrumentPhrase& phrase) {
    std::vector<int> notes;
    for (int i = 0; i < phrase.NumberOfLines(); ++i) notes.push_back(phrase.Line(i).NoteColumn(0).mNote.mValue);
    return notes;
  }
  // Phrase 0 is deleted until the count, read again each round, reaches zero, as the remaining
  // phrases move down after each deletion.
  void DeleteAllPhrases(int instrument = 0) {
    while (Phrases(instrument).PhraseCount() > 0) Phrases(instrument).DeletePhrase(0);
  }
};

TEST_F(PhraseFilesTest, SaveWritesThePlainDocumentOverAnExistingFile) {
  // Without a phrase there is no selection to save: the call has to return false, show exactly one
  // dialog and leave no file behind.
  DeleteAllPhrases();
  VelmoraTest::TDialogScript dialogs;
  VelmoraTest::TMessageRecorder messages;
  EXPECT_FALSE(Handler().SavePhrase(Folder(), Text("Riff")));
  EXPECT_EQ(dialogs.mShown,
            std::vector<std::string>{"Phrase export failed: No phrase selected. Don't know what to save."});
  EXPECT_FALSE(fs::exists(Path("Riff.xvmz")));

  MakeRiff();
  // The older content doesn't start with "<?xml", so the check on the text further down passes
  // only if the save replaced it.
  VelmoraTest::WriteFileText(Path("Riff.xvmz"), "an older file");
  // The name with and without its extension has to lead to the same file, not to "Riff.xvmz.xvmz".
  // The second round also overwrites a real phrase document instead of the plain text.
  for (const char* name : {"Riff", "Riff.xvmz"}) {
    messages.mMessages.clear();
    ASSERT_TRUE(Handler().SavePhrase(Folder(), Text(name))) << name;
    EXPECT_EQ(messages.mMessages,
              (std::vector<std::string>{"0: Saving Phrase '" + Path("Riff.xvmz") + "' ...",
                                        "0: Validating '" + Path("Riff.xvmz") + "' (checking the document)...",
                                        "0: Phrase was successfully saved."}));
  }
  const std::string text = VelmoraTest::ReadFileText(Path("Riff.xvmz"));
  // rfind with position 0 can match only at the very start, so a result of 0 means the file begins
  // with the XML declaration, uncompressed.
  EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text;
  EXPECT_NE(text.find("<InstrumentPhrase doc_version="), std::string::npos) << text;
  // The whole folder is compared, so a temporary or backup file left over from the saves would
  // make this fail.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(mFolder)) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"Riff.xvmz"});
}

TEST_F(PhraseFilesTest, LoadIntoAnInstrumentWithoutPhrasesMakesPhraseZero) {
  const TInstrumentPhrase& riff = MakeRiff();
  // Copied into a vector before the song gets its second instrument, so the later comparison
  // doesn't depend on the riff itself.
  const std::vector<int> notes = Notes(riff);
  ASSERT_TRUE(Handler().SavePhrase(Folder(), Text("Riff")));
  mpSong->SetNumberOfInstruments(2);
  mpSong->SetSelectedInstrumentIndex(1);
  // Instrument 1 is the selected one and now has no phrase to load into, so the load has to create
  // phrase 0 and select it.
  DeleteAllPhrases(1);

  VelmoraTest::TMessageRecorder messages;
  ASSERT_TRUE(Handler().LoadPhrase(Folder(), Text("Riff.xvmz")));
  EXPECT_EQ(messages.mMessages,
            (std::vector<std::string>{"0: Loading Phrase 'Riff.xvmz'...", "0: Phrase was successfully loaded."}));
  ASSERT_EQ(Phrases(1).PhraseCount(), 1);
  EXPECT_EQ(Phrases(1).SelectedPhraseIndex(), 0);
  TInstrumentPhrase& loaded = *Phrases(1).SelectedPhrase();
  // MakeRiff sets no name, so "Riff" stems from the file name without its extension, and the
  // preset name below follows the same form.
  EXPECT_EQ(Utf8(loaded.NameValue()), "Riff");
  EXPECT_EQ(loaded.LinesPerBeat().Value(), 8);
  EXPECT_EQ(Notes(loaded), notes);
  EXPECT_EQ(Utf8(loaded.SelectedPresetName()), "Riff");
}

TEST_F(PhraseFilesTest, ASelectedMappingTakesOnlyTheLoadedLoop) {
  MakeRiff();
  ASSERT_TRUE(Handler().SavePhrase(Folder(), Text("Riff")));
  TInstrumentPhraseMap& map = Phrases().PhraseMap();
  TInstrumentPhraseMapping* mapping = map.CreateInitialPhrase();
  ASSERT_TRUE(mapping);
  // Range and base note are set to values of their own, as both have to survive the load. The loop
  // starts out as off and 0 .. 1, against on and 2 .. 8 in the file, so each of the three loop
  // values has to change.
  mapping->SetNoteRange({10, 50});
  TInstrumentPhraseTriggerOptions& options = mapping->TriggerOptions();
  options.BaseNote().SetValue(30);
  options.Loop().SetValue(false);
  options.LoopStart().SetValue(0);
  options.LoopEnd().SetValue(1);

  ASSERT_TRUE(Handler().LoadPhrase(Folder(), Text("Riff.xvmz")));
  EXPECT_TRUE(options.Loop().Value());
  EXPECT_EQ(options.LoopStartValue(), 2);
  EXPECT_EQ(options.LoopEndValue(), 8);
  EXPECT_EQ(options.BaseNoteValue(), 30);
  EXPECT_EQ(VelmoraTest::RangeText(mapping->NoteRange()), "{10,50}");
}

TEST_F(PhraseFilesTest, BrokenFileChangesNothing) {
  TInstrumentPhrase& riff = MakeRiff();
  const std::vector<int> notes = Notes(riff);
  // The tag is cut off, so parsing fails, while Gone.xvmz doesn't exist at all. Both failures have
  // to take the same way out.
  VelmoraTest::WriteFileText(Path("Bad.xvmz"), "<InstrumentPhrase");
  VelmoraTest::TMessageRecorder messages;
  EXPECT_FALSE(Handler().LoadPhrase(Folder(), Text("Bad.xvmz")));
  EXPECT_FALSE(Handler().LoadPhrase(Folder(), Text("Gone.xvmz")));
  // Each attempt leaves two messages, the loading line and then the error, so the errors are at
  // indices 1 and 3. Only their beginning is compared, which keeps the detailed error text out of
  // the test.
  ASSERT_EQ(messages.mMessages.size(), 4u);
  EXPECT_EQ(messages.mMessages[1].rfind("2: Loading failed with the error:\n", 0), 0u) << messages.mMessages[1];
  EXPECT_EQ(messages.mMessages[3].rfind("2: Loading failed with the error:\n", 0), 0u) << messages.mMessages[3];
  EXPECT_EQ(Notes(riff), notes);
  EXPECT_EQ(Utf8(riff.NameValue()), Utf8(Phrases().SelectedPhrase()->NameValue()));
}

TEST_F(PhraseFilesTest, DispatcherAndPresetsLoadPhrases) {
  MakeRiff();
  ASSERT_TRUE(Handler().SavePhrase(Folder(), Text("Riff")));
  Phrases().InsertPhrase(Phrases().PhraseCount());
  TInstrumentPhrase& other = *Phrases().PhraseAt(Phrases().PhraseCount() - 1);

  // Detecting the kind from the file and naming it outright must give the same result. Name and
  // undo history are reset each round, so the second round can't pass on what the first one left.
  for (const TFileKind kind : {kFileKindDetect, kFileKindPhrase}) {
    Phrases().SetSelectedPhraseIndex(Phrases().PhraseCount() - 1);
    other.Name().SetValue(Text("Other"));
    mpSong->ClearUndoHistory();
    {
      // The block closes the undo scope before the name of the step is read from the undo chain.
      TUndoManeuverScope gesture(mpSong.Get());
      ASSERT_TRUE(Handler().Load(Folder(), Text("Riff.xvmz"), kind, {})) << kind;
    }
    EXPECT_EQ(Utf8(mpSong->UndoChain()->UndoName()), "Load Phrase 'Riff.xvmz'");
    EXPECT_EQ(Utf8(other.NameValue()), "Riff");
  }

  // The phrase's own presets select it for the time of the operation.
  Phrases().SetSelectedPhraseIndex(0);
  // There are at least two phrases here and this one is the last, so with index 0 selected it is
  // not the selected phrase. Loading and saving its preset must still act on it and then bring
  // index 0 back.
  other.Name().SetValue(Text("Other"));
  ASSERT_TRUE(other.LoadPresetFile(Text(Path("Riff.xvmz"))));
  EXPECT_EQ(Utf8(other.NameValue()), "Riff");
  EXPECT_EQ(Phrases().SelectedPhraseIndex(), 0);
  ASSERT_TRUE(other.SavePresetFile(Text(Path("Copy.xvmz"))));
  EXPECT_EQ(Phrases().SelectedPhraseIndex(), 0);
  // The document keeps the phrase's own name, "Riff", although the file is called Copy.
  EXPECT_EQ(VelmoraTest::ReadFileText(Path("Copy.xvmz")).find("<Name>Riff</Name>") != std::string::npos, true);
}

}  // namespace

}  // namespace velmora
