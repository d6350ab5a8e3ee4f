/*
 * Builds the song and phrase that the line editor tests work on, and turns short texts and numbers
 * into stored line values and back. The classes are registered once per suite, before the first
 * fixture object is made. The constructor then creates the song, its editor and a phrase with a
 * listener that counts line changes, and clears the history of that set-up. The helpers work on
 * the phrase held in mpPhrase, which UsePhrase can exchange.
 */
#include "editors/phrase/PatternLineEditorTestSupport.h"

#include "document/nodes/DocumentNode.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SongModelClasses.h"
#include "support/TestText.h"

namespace velmora {

namespace LineEditTest {

// The braces start the mask with each flag off. The flags are used as indices without a check, so
// they must lie within the mask.
TPatternLineEditor::TMask MaskOf(std::initializer_list<int> flags) {
  TPatternLineEditor::TMask mask{};
  for (const int flag : flags) {
    mask[size_t(flag)] = true;
  }
  return mask;
}

TPatternLineEditor::TMask FullFieldMask() { return MaskOf({0, 1, 2, 3, 4, 5, 6}); }

TInstrumentPhrase* AddFixturePhrase(TVelmoraSong& song) {
  song.SetNumberOfInstruments(1);
  // The cast is unchecked and relies on the song's instruments being of this class.
  auto& instrument = static_cast<TVelmoraInstrument&>(*song.Instrument(0));
  TInstrumentPhrase* phrase = instrument.PhraseGenerator().InsertPhrase(0);
  instrument.PhraseGenerator().SetSelectedPhraseIndex(0);
  ShapeFixturePhrase(*phrase);
  return phrase;
}

void ShapeFixturePhrase(TInstrumentPhrase& phrase) {
  phrase.SetNumberOfLines(64);
  phrase.SetNumberOfVisibleNoteColumns(2);
  phrase.SetNumberOfVisibleEffectColumns(2);
  phrase.SetInstrumentColumnVisible(true);
  phrase.SetVolumeColumnVisible(true);
  phrase.SetPanningColumnVisible(true);
  phrase.SetDelayColumnVisible(true);
  phrase.SetSampleEffectsColumnVisible(true);
}

void LineEditFixture::SetUpTestSuite() {
  RegisterDocumentCoreClasses();
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
}

void LineEditFixture::TearDownTestSuite() {
  // The song model's globals are released while the core classes are still registered.
  ReleaseSongModelGlobals();
  UnregisterDocumentCoreClasses();
}

LineEditFixture::LineEditFixture() : mpSong(new TVelmoraSong()) {
  mpEditor = new TPatternLineEditor(mpSong.Get());
  mpPhrase = AddFixturePhrase(*mpSong);
  // The listener is added after the phrase has its shape, and Settle then drops the undo steps and
  // counts of the set-up.
  mpPhrase->AddLineListener(this, &LineEditFixture::CountChange);
  Settle();
}

LineEditFixture::~LineEditFixture() {
  // The listener goes first, while the song still keeps the phrase alive. The editor was made from
  // a plain pointer to the song, so it is let go before the song.
  mpPhrase->RemoveLineListener(this, &LineEditFixture::CountChange);
  mpEditor = nullptr;
  mpSong = nullptr;
}

void LineEditFixture::CountChange(void* context, TPatternLineContainer*, int index,
                                  const TPatternLine&, const TPatternLine&) {
  // The context is the fixture passed when the listener was added. A line's count starts at 0 on
  // its first report.
  ++static_cast<LineEditFixture*>(context)->mLineChanges[index];
}

std::string LineEditFixture::PhraseXml() const {
  TMemoryStream bytes;
  mpPhrase->SaveToMemory(bytes, true);
  // The size is passed along, so the text does not end at a zero byte.
  return std::string(bytes.Data(), size_t(bytes.Size()));
}

std::string LineEditFixture::LastStepName() const {
  return mpSong->CanUndo() ? VelmoraTest::Utf8(mpSong->UndoChain()->UndoName()) : std::string();
}

int LineEditFixture::StepCount() const { return mpSong->UndoChain()->Count(); }

void LineEditFixture::UsePhrase(TInstrumentPhrase* phrase) {
  // Counts made so far stay in the map; call Settle to start from nothing. The new phrase has to
  // outlive the fixture or the next call, as the listener is taken off it then.
  mpPhrase->RemoveLineListener(this, &LineEditFixture::CountChange);
  mpPhrase = phrase;
  mpPhrase->AddLineListener(this, &LineEditFixture::CountChange);
}

void LineEditFixture::Settle() {
  mpSong->ClearUndoHistory();
  mLineChanges.clear();
}

void LineEditFixture::Put(int line, int column, int note, int instrument, const char* volume,
                          const char* panning, int delay, const char* effect, int amount) {
  // The note column is replaced whole, so arguments left out reset its delay and effect. The texts
  // need two characters, and numbers are cut to eight bits.
  TPatternLineNoteColumn value;
  value.mNote = TPatternLineNote(uint8_t(note));
  value.mInstrument = TPatternLineInstr(uint8_t(instrument));
  value.mVolume = TPatternLineVolPan(MakeCharPair(volume[0], volume[1]));
  value.mPanning = TPatternLineVolPan(MakeCharPair(panning[0], panning[1]));
  value.mDelay = TPatternLineDelay(uint8_t(delay));
  value.mEffectNumber = TPatternLineEffectNumber(MakeCharPair(effect[0], effect[1]));
  value.mEffectValue = TPatternLineEffectValue(uint8_t(amount));
  // Starting from a copy of the stored line keeps its other columns, so Put and PutFx can fill the
  // same line in either order.
  TPatternLine stored(mpPhrase->Line(line), line);
  stored.PutNoteColumn(column, value, false);
  mpPhrase->SetLine(line, stored, true);
}

void LineEditFixture::PutFx(int line, int column, const char* number, int amount) {
  TPatternLineEffectColumn value;
  value.mNumber = TPatternLineEffectNumber(MakeCharPair(number[0], number[1]));
  value.mValue = TPatternLineEffectValue(uint8_t(amount));
  TPatternLine stored(mpPhrase->Line(line), line);
  stored.PutEffectColumn(column, value, false);
  mpPhrase->SetLine(line, stored, true);
}

int LineEditFixture::NoteAt(int line, int column) const {
  return mpPhrase->Line(line).NoteColumn(column).mNote.mValue;
}

std::vector<int> LineEditFixture::NotesOf(int column, int lines) const {
  std::vector<int> notes;
  for (int line = 0; line < lines; ++line) {
    const int note = NoteAt(line, column);
    // An empty note becomes 0, so it can't be told from a real note 0; a note-off keeps its own
    // value.
    notes.push_back(note == kPatternLineNoteEmpty ? 0 : note);
  }
  return notes;
}

void LineEditFixture::SelectBlock(TPatternSelection& selection, int firstColumn, int lastColumn,
                                  int firstLine, int lastLine) const {
  // The calls take the line before the column, the other way round from this method's arguments.
  selection.Begin(*mpPhrase, 0, firstLine, firstColumn, -1);
  selection.ExtendTo(*mpPhrase, 0, lastLine, lastColumn, -1);
}

std::string LineEditFixture::VolumeAt(int line, int column) const {
  return VelmoraTest::Utf8(VolPanToText(mpPhrase->Line(line).NoteColumn(column).mVolume));
}

std::string LineEditFixture::PanningAt(int line, int column) const {
  return VelmoraTest::Utf8(VolPanToText(mpPhrase->Line(line).NoteColumn(column).mPanning));
}

int LineEditFixture::DelayAt(int line, int column) const {
  return mpPhrase->Line(line).NoteColumn(column).mDelay.mValue;
}

}  // namespace LineEditTest

}  // namespace velmora
