/*
 * Copies lines out of pattern tracks, phrases and plain test containers into the clipboard's
 * track, column and block buffers, pastes them elsewhere and compares the resulting fields as
 * text. The fixture sets up the clipboard instance and a small song for each test, and hands out
 * that song's tracks, its first pattern clipboard and phrases of its instruments. The tests cover
 * how buffers are saved and passed between songs, where pastes land and how they mix, when aliases
 * and automation come along, and that a paste can be undone to the same saved document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/application/Clipboard.h"
#include "foundation/system/Messages.h"
#include "model/devices/ClipboardDocuments.h"
#include "model/song/LineTestSupport.h"
#include "model/song/PatternClipboard.h"
#include "model/song/SongModelClasses.h"
#include "model/song/SongTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;
using TMask = TPatternClipboard::TMask;
using TBuffer = TPatternClipboard;

// A phrase as the clipboard meets it: a line container held by an
// instrument of the song.
class TClipboardPhrase : public TTestLineContainer {
 public:
  // The parent link made here is what ties the phrase to an instrument: notes copied from a phrase
  // of instrument 3 come out as 03 in a pattern track.
  explicit TClipboardPhrase(TSongInstrument* instrument) {
    instrument->AddChildNode(this, TString(u"Phrase"), 0);
  }
};

// The note column's seven fields: "C-4 03 40 .. 00 0000 ".
std::string NoteText(const TPatternLineNoteColumn& column) {
  // Effect number and value are joined without a blank, so an empty column reads "--- .. .. .. ..
  // 0000".
  return Utf8(NoteToText(column.mNote) + u" " + InstrumentToText(column.mInstrument) + u" " +
              VolPanToText(column.mVolume) + u" " + VolPanToText(column.mPanning) + u" " +
              DelayToText(column.mDelay) + u" " + EffectNumberToText(column.mEffectNumber) +
              EffectValueToText(column.mEffectValue));
}

// Number and value run together, so Effect('B', 0x11) reads "0B11" and an empty column "0000".
std::string EffectText(const TPatternLineEffectColumn& column) {
  return Utf8(EffectNumberToText(column.mNumber) + EffectValueToText(column.mValue));
}

// A negative argument leaves that field empty. Note 48 reads C-4 and 50 reads D-4; a volume is
// given as the number its two hex digits show, 0x30 for "30". The effect argument is only the
// amount, as the number is fixed to 0A: 4 reads "0A04".
TPatternLineNoteColumn Note(int note, int instrument = -1, int volume = -1, int effect = -1) {
  TPatternLineNoteColumn column;
  column.mNote = TPatternLineNote(uint8_t(note));
  if (instrument >= 0) {
    column.mInstrument = TPatternLineInstr(uint8_t(instrument));
  }
  if (volume >= 0) {
    column.mVolume = TPatternLineVolPan(SetHexPair(volume));
  }
  if (effect >= 0) {
    column.mEffectNumber = TPatternLineEffectNumber(MakeCharPair('0', 'A'));
    column.mEffectValue = TPatternLineEffectValue(uint8_t(effect));
  }
  return column;
}

// The letter follows a fixed '0' in the effect number, so 'C' with 0x12 makes "0C12".
TPatternLineEffectColumn Effect(char16_t letter, int amount) {
  TPatternLineEffectColumn column;
  column.mNumber = TPatternLineEffectNumber(MakeCharPair('0', letter));
  column.mValue = TPatternLineEffectValue(uint8_t(amount));
  return column;
}

// Edits a copy, because a line that holds nothing is read through a shared empty line. Starting
// from the line as it stands keeps the columns put there earlier, so two calls can fill two note
// columns of one line. The closing false keeps line-set listeners quiet.
void PutNote(TPatternLineContainer& container, int line, int column,
             const TPatternLineNoteColumn& note) {
  TPatternLine copy(container.Line(line));
  copy.PutNoteColumn(column, note, false);
  container.SetLine(line, copy, false);
}

// The same copy and write-back for effect columns, so that effects can join notes already on the
// line.
void PutEffect(TPatternLineContainer& container, int line, int column,
               const TPatternLineEffectColumn& effect) {
  TPatternLine copy(container.Line(line));
  copy.PutEffectColumn(column, effect, false);
  container.SetLine(line, copy, false);
}

// Starts from a mask with all eight bits set and clears the ones given. The tests below show bit 0
// as the note, 1 the instrument, 2 the volume, 5 and 6 the effect number and amount, and 7 the
// automation. Each bit has to be from 0 to 7, as nothing checks it here.
TMask MaskWithout(std::initializer_list<int> bits) {
  TMask mask = TPatternClipboard::FullMask();
  for (const int bit : bits) {
    mask[size_t(bit)] = false;
  }
  return mask;
}

// Gives every test a clipboard instance and a song of its own, so that no slot content or undo
// step carries over from one test to the next. The phrases a test asks for are held in mPhrases
// beyond TearDown, until the fixture object itself goes.
class PatternClipboardTest : public TSongModelSuite {
 protected:
  void SetUp() override {
    TClipboard::CreateInstance();
    mpSong = MakeSong();
  }
  // Takes down in the reverse order of SetUp: the song is let go while the clipboard instance
  // still exists.
  void TearDown() override {
    mpSong = nullptr;
    // The slot names go with the instance; the start hook lists them again.
    TClipboard::DestroyInstance();
    RegisterSongModelClasses();
  }

  // Two sequencer tracks, four instruments and three patterns.
  static TPtr<TVelmoraSong> MakeSong() {
    // Static and without use of mpSong, so that a test can build further songs as the source and
    // the target of a paste.
    TPtr<TVelmoraSong> pSong(new TVelmoraSong());
    pSong->SetNumberOfTracks(2, 1);
    pSong->SetNumberOfInstruments(4);
    pSong->PatternPool()->SetNumberOfPatterns(3);
    return pSong;
  }
  // The pattern comes first, then the track: Track(1, 0) is track 0 of pattern 1. Patterns run
  // from 0 to 2 and sequencer tracks are 0 and 1; the calls are chained without a check.
  TPatternTrack& Track(int pattern, int track) const {
    return *mpSong->PatternPool()->Pattern(pattern)->Track(track);
  }
  TPatternClipboard& Clipboard() const { return *mpSong->PatternPool()->Clipboard(0); }
  // A phrase of the instrument, showing `noteColumns` note columns.
  TClipboardPhrase& Phrase(int instrument, int noteColumns = 1) {
    // Each call makes another phrase. The vector holds pointers, so a reference returned earlier
    // stays good when a later call makes the vector grow.
    mPhrases.push_back(new TClipboardPhrase(mpSong->Instrument(instrument)));
    mPhrases.back()->mNoteColumns = noteColumns;
    return *mPhrases.back();
  }

  TPtr<TVelmoraSong> mpSong;
  std::vector<TPtr<TClipboardPhrase>> mPhrases;
};

// ---- documents and mirroring

TEST_F(PatternClipboardTest, TheClipboardWritesItsSixBuffersInOrderAndTheMaskAsWords) {
  // This clipboard stands alone, outside the fixture's song, so that the saved text holds its
  // buffers and nothing of a song.
  TPatternClipboard clipboard;
  TPatternClipboard::TColumnBuffer& column = clipboard.ColumnBuffer();
  TTestLineContainer source;
  PutNote(source, 0, 0, Note(48, 1));
  column.Copy(source, {0, 1}, TPatternClipboard::kNoteColumn, 0, MaskWithout({2, 7}),
              TPatternClipboard::FullMask());
  TPatternClipboard::TSelection selection;
  // Selections include both ends as well, so {0, 0} takes one column and one line.
  selection.mColumns = {0, 0};
  selection.mLines = {0, 0};
  clipboard.BlockBuffer().Copy(source, selection, TPatternClipboard::FullMask());
  // No operation fills the matrix and sequence buffers; as documents they
  // hold their slots.
  clipboard.PatternMatrixBuffer().PatternTrackSlots().Append({1, 2});
  // A slot appended without values is written as "-1,-1", which tells it from the "1,2" in the
  // matrix buffer.
  clipboard.PatternSequenceBuffer().MatrixBuffer().PatternTrackSlots().Append({});
  const std::string xml = VelmoraTest::SavedXml(clipboard);
  // Each element has to start after the one before it. The opening bracket in the search text
  // keeps closing tags from matching.
  size_t last = 0;
  for (const char* element : {"<BlockBuffer", "<ColumnBuffer", "<TrackBuffer", "<PatternBuffer",
                              "<PatternMatrixBuffer", "<PatternSequenceBuffer"}) {
    const size_t at = xml.find(element);
    ASSERT_NE(at, std::string::npos) << element;
    EXPECT_GT(at, last) << element;
    last = at;
  }
  EXPECT_NE(xml.find("<SubColumnMask>true true false true true true true false</SubColumnMask>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<ColumnType>NoteColumn</ColumnType>"), std::string::npos);
  EXPECT_NE(xml.find(">1,2</"), std::string::npos);
  EXPECT_NE(xml.find(">-1,-1</"), std::string::npos);

  // Read back into a new buffer: lines, type and mask.
  TPtr<TDocumentNode> pRead(CreateDocumentNodeByName(u"TPatternClipboard::TColumnBuffer"));
  // The registry hands back the base node type, so the cast also checks that the name makes a
  // column buffer. The assertion after it has to stop the test, as the pointer is used from there
  // on.
  auto* pColumn = dynamic_cast<TPatternClipboard::TColumnBuffer*>(pRead.Get());
  ASSERT_NE(pColumn, nullptr);
  // A new buffer has neither lines nor mask, so what is found after loading can only come from the
  // bytes.
  EXPECT_EQ(pColumn->Lines().Count(), 0);
  EXPECT_EQ(pColumn->SubColumnMask().Count(), 0);
  TByteArray bytes;
  column.SaveToMemory(bytes);
  pColumn->LoadFromMemory(bytes);
  // The empty second line is counted too: the buffer keeps the length of the copied range and not
  // just its filled lines.
  EXPECT_EQ(pColumn->Lines().Count(), 2);
  EXPECT_EQ(pColumn->SubColumnMask().ToString(),
            TString(u"true true false true true true true false"));
  EXPECT_EQ(NoteText(pColumn->Lines()[0].NoteColumn(0)), "C-4 01 .. .. .. 0000");
}

// Items are separated by one blank, so a blank that belongs to an item gets a backslash in front.
// The items " x " and "y" become an escaped blank, x, another escaped blank, the plain separator
// and y. Every text is read back as well and has to give the same items; an empty list and an
// empty text stand for each other.
TEST_F(PatternClipboardTest, ListTextsEscapeTheBlanksInsideItems) {
  struct TCase {
    std::vector<const char16_t*> mItems;
    const char16_t* mText;
  };
  const TCase cases[] = {
      {{u"a b", u"c"}, u"a\\ b c"},
      {{u"one"}, u"one"},
      {{}, u""},
      {{u" x ", u"y"}, u"\\ x\\  y"},
  };
  for (const TCase& c : cases) {
    TSerializableList<TObservableBaseType<TString>> list;
    std::vector<TString> items(c.mItems.begin(), c.mItems.end());
    list.Assign(items.data(), int(items.size()));
    EXPECT_EQ(list.ToString(), TString(c.mText));
    TSerializableList<TObservableBaseType<TString>> read;
    read.FromString(TString(c.mText));
    // Stops the test on a wrong count, since the loop would otherwise index past the end of items.
    ASSERT_EQ(read.Count(), int(items.size())) << Utf8(TString(c.mText));
    for (int i = 0; i < read.Count(); ++i) {
      EXPECT_EQ(read[i].Value(), items[size_t(i)]);
    }
  }
}

// Copies in one song and pastes in another, with nothing but the clipboard slot to carry the lines
// between their two pattern clipboards.
TEST_F(PatternClipboardTest, TheThreeBuffersPassThroughTheirSlotsIntoAnotherSong) {
  struct TCase {
    const char16_t* mSlot;
    // Plain function pointers are enough, as the lambdas capture nothing; all they work on comes
    // in as arguments.
    void (*mCopy)(TPatternClipboard& clipboard, TPatternTrack& source);
    void (*mPaste)(TPatternClipboard& clipboard, TPatternTrack& target);
  };
  const TCase cases[] = {
      {u"PatternClipboard.TrackBuffer",
       [](TPatternClipboard& clipboard, TPatternTrack& source) {
         clipboard.TrackBuffer().Copy(source, TPatternClipboard::FullMask());
       },
       [](TPatternClipboard& clipboard, TPatternTrack& target) {
         clipboard.TrackBuffer().Paste(target, TPatternClipboard::FullMask(), false, false);
       }},
      {u"PatternClipboard.ColumnBuffer",
       [](TPatternClipboard& clipboard, TPatternTrack& source) {
         clipboard.ColumnBuffer().Copy(source, {0, 7}, TPatternClipboard::kNoteColumn, 0,
                                       TPatternClipboard::FullMask(),
                                       TPatternClipboard::FullMask());
       },
       [](TPatternClipboard& clipboard, TPatternTrack& target) {
         clipboard.ColumnBuffer().Paste(target, 0, TPatternClipboard::kNoteColumn, 0,
                                        TPatternClipboard::FullMask(), false);
       }},
      {u"PatternClipboard.BlockBuffer",
       [](TPatternClipboard& clipboard, TPatternTrack& source) {
         TPatternClipboard::TSelection selection;
         selection.mColumns = {0, 0};
         selection.mLines = {0, 7};
         clipboard.BlockBuffer().Copy(source, selection, TPatternClipboard::FullMask());
       },
       [](TPatternClipboard& clipboard, TPatternTrack& target) {
         clipboard.BlockBuffer().Paste(target, 0, 0, TPatternClipboard::FullMask(), false);
       }},
  };
  // Nothing copied yet: an empty block.
  EXPECT_EQ(Clipboard().BlockBuffer().LineCount(), 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(TString(c.mSlot)));
    // Each case gets a new clipboard instance, with the slot names listed again before it is
    // created. Content found in the slot afterwards must come from this case's copy and not from
    // an earlier one.
    TClipboard::DestroyInstance();
    RegisterSongModelClasses();
    TClipboard::CreateInstance();
    TPtr<TVelmoraSong> pSource = MakeSong();
    TPatternTrack& source = *pSource->PatternPool()->Pattern(0)->Track(0);
    PutNote(source, 4, 0, Note(50, 2, 0x30));
    c.mCopy(*pSource->PatternPool()->Clipboard(0), source);
    EXPECT_TRUE(TClipboard::HasContent(TClipboard::Find(TString(c.mSlot))));
    // Copies live in the slot, never in the song.
    EXPECT_EQ(VelmoraTest::SavedXml(*pSource).find("Buffer"), std::string::npos);

    TPtr<TVelmoraSong> pTarget = MakeSong();
    // The target is another pattern and another track than the source, so the lines cannot arrive
    // by being looked up at the place they were copied from.
    TPatternTrack& target = *pTarget->PatternPool()->Pattern(1)->Track(1);
    c.mPaste(*pTarget->PatternPool()->Clipboard(0), target);
    EXPECT_EQ(NoteText(target.Line(4).NoteColumn(0)), "D-4 02 30 .. .. 0000");
  }
}

// Copies a good note, replaces the slot's bytes with the content of the case and pastes. Content
// that cannot be parsed leaves the buffer with the copied C-4 and raises a message; content that
// parses replaces it, even if no usable line is left.
TEST_F(PatternClipboardTest, ASlotThatDoesNotReadShowsTheErrorAndKeepsTheBuffer) {
  struct TCase {
    const char* mContent;
    const char* mPasted;
    // Whether the first message shown during the paste has kind 2.
    bool mError;
  };
  const TCase cases[] = {
      // Not XML at all: the buffer keeps the copied note.
      {"<PatternClipboard.ColumnBuffer><Lines", "C-4 .. .. .. .. 0000", true},
      // Missing fields read as empty; a line past 511 is skipped.
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PatternClipboard.ColumnBuffer "
       "doc_version=\"0\"><Lines><Line index=\"600\"><NoteColumns><NoteColumn><Note>E-4</Note>"
       "</NoteColumn></NoteColumns></Line></Lines></PatternClipboard.ColumnBuffer>",
       "--- .. .. .. .. 0000", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mContent);
    TTestLineContainer source;
    PutNote(source, 0, 0, Note(48));
    Clipboard().ColumnBuffer().Copy(source, {0, 0}, TPatternClipboard::kNoteColumn, 0,
                                    TPatternClipboard::FullMask(), TPatternClipboard::FullMask());
    // Has to follow the copy, which fills this same slot and would replace the content set here.
    TClipboard::SetContent(TClipboard::Find(u"PatternClipboard.ColumnBuffer"),
                           VelmoraTest::ToBytes(c.mContent));
    std::vector<std::string> shown;
    // The lambda captures nothing and gets its vector through the owner pointer. Kind and text are
    // kept in one string, which the check below reads by its start.
    const TMessagePresenter present = [](void* owner, const TString& text, TMessageKind kind) {
      static_cast<std::vector<std::string>*>(owner)->push_back(std::to_string(kind) + ": " +
                                                               Utf8(text));
    };
    SetStatusViewMessagePresenter(&shown, present);
    // Suppression is lifted for this one paste only, so that its message reaches the presenter,
    // and is set again right after.
    EndSuppressDialogs();
    Clipboard().ColumnBuffer().Paste(Track(0, 0), 0, TPatternClipboard::kNoteColumn, 0,
                                     TPatternClipboard::FullMask(), false);
    BeginSuppressDialogs();
    // Must name the same owner and function as when it was set, and must run before the vector
    // goes at the end of the pass, since the presenter holds its address.
    ClearStatusViewMessagePresenter(&shown, present);
    EXPECT_EQ(NoteText(Track(0, 0).Line(0).NoteColumn(0)), c.mPasted);
    // The test for an empty list comes first and guards shown[0].
    EXPECT_EQ(!shown.empty() && shown[0].rfind("2: ", 0) == 0, c.mError);
    // The cases share this track, so a note left here could be taken for the next case's result.
    Track(0, 0).Clear();
  }
}

// ---- pastes

TEST_F(PatternClipboardTest, AColumnPastedAtLine500StopsAtTheLastLine) {
  for (const bool phrase : {false, true}) {
    SCOPED_TRACE(phrase ? "phrase" : "pattern track");
    // The two operands have different types, and neither converts to the other; the cast to the
    // shared base gives the expression one reference type.
    TPatternLineContainer& target =
        phrase ? static_cast<TPatternLineContainer&>(Phrase(1)) : Track(0, 1);
    TTestLineContainer source;
    // The note value is the source line's number, so i - 500 below tells which source line arrived
    // and not merely that one did.
    for (int i = 0; i < 20; ++i) {
      PutNote(source, i, 0, Note(i));
    }
    Clipboard().ColumnBuffer().Copy(source, {0, 19}, TPatternClipboard::kNoteColumn, 0,
                                    TPatternClipboard::FullMask(), TPatternClipboard::FullMask());
    Clipboard().ColumnBuffer().Paste(target, 500, TPatternClipboard::kNoteColumn, 0,
                                     TPatternClipboard::FullMask(), false);
    EXPECT_TRUE(target.LineIsEmpty(499));
    for (int i = 500; i < 512; ++i) {
      EXPECT_EQ(target.Line(i).NoteColumn(0).mNote.mValue, i - 500) << i;
    }
  }
}

TEST_F(PatternClipboardTest, ColumnPastesMixOrOverwriteAndGiveNotesTheirInstrument) {
  struct TCase {
    const char* mWhat;
    // True copies from a phrase of instrument 3, false from track 0 of pattern 1.
    bool mFromPhrase;
    // True pastes into a phrase of instrument 1, false into track 1 of pattern 0.
    bool mIntoPhrase;
    bool mMix;
    // Used for the paste only; the copy takes every field.
    TMask mMask;
    const char* mPasted;
  };
  // Without bit 1 the target's instrument is not overwritten from the source field. Between
  // phrases 07 therefore stays, while a track still gets 03 from the source phrase. The last case
  // shows that this 03 also replaces a filled instrument in a mix, whereas volume 40 is kept
  // because the source has none.
  const TCase cases[] = {
      // The source's volume is empty: a mix keeps the target's.
      {"mix", false, false, true, TPatternClipboard::FullMask(), "D-4 07 40 .. .. 0000"},
      {"overwrite", false, false, false, TPatternClipboard::FullMask(), "D-4 .. .. .. .. 0000"},
      {"mix into phrase", false, true, true, TPatternClipboard::FullMask(), "D-4 07 40 .. .. 0000"},
      // A phrase's notes go to its instrument; in a pattern they name it.
      {"phrase into track", true, false, false, MaskWithout({1}), "D-4 03 .. .. .. 0000"},
      {"phrase into phrase", true, true, false, MaskWithout({1}), "D-4 07 .. .. .. 0000"},
      {"phrase, mixed", true, false, true, TPatternClipboard::FullMask(), "D-4 03 40 .. .. 0000"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    TPatternLineContainer& source =
        c.mFromPhrase ? static_cast<TPatternLineContainer&>(Phrase(3)) : Track(1, 0);
    TPatternLineContainer& target =
        c.mIntoPhrase ? static_cast<TPatternLineContainer&>(Phrase(1)) : Track(0, 1);
    // The two tracks are used again by later cases, while a phrase is new each time.
    source.Clear();
    target.Clear();
    PutNote(source, 2, 0, Note(50));
    PutNote(target, 2, 0, Note(40, 7, 0x40));
    Clipboard().ColumnBuffer().Copy(source, {0, 3}, TPatternClipboard::kNoteColumn, 0,
                                    TPatternClipboard::FullMask(), TPatternClipboard::FullMask());
    Clipboard().ColumnBuffer().Paste(target, 0, TPatternClipboard::kNoteColumn, 0, c.mMask, c.mMix);
    EXPECT_EQ(NoteText(target.Line(2).NoteColumn(0)), c.mPasted);
  }
}

// The source's columns count as 0 and 1 for notes, 2 and 3 for effects. The target shows three of
// each, so its cursor columns are 0 to 2 for notes and 3 to 5 for effects. Each case runs into a
// phrase and into a track and must give the same texts.
TEST_F(PatternClipboardTest, BlocksFillTheColumnsTheCursorStartsAt) {
  struct TCase {
    const char* mWhat;
    // The copied columns of the source (two note, two effect columns).
    TRange<int> mColumns;
    // Counted over the target's shown columns, notes first: 4 is effect column 1.
    int mCursorColumn;
    const char* mNotes;
    const char* mEffects;
  };
  // In the mixed case the cursor stands on effect 1, so the note column is dropped and 0B11 goes
  // to the cursor's own column, not one further on. Notes placed on effect columns leave just
  // their sample effects, 0A04 and 0A05. With everything on note 1, the notes fill note columns 1
  // and 2 and the effects start at effect column 0.
  const TCase cases[] = {
      // Effect columns on note columns fill the sample effects.
      {"effects on notes",
       {2, 3},
       0,
       "--- .. .. .. .. 0B11|--- .. .. .. .. 0C12|--- .. .. .. .. 0000",
       "0000|0000|0000"},
      // The note columns of a mixed block need a note column under the
      // cursor.
      {"mixed on effect 1",
       {1, 2},
       4,
       "--- .. .. .. .. 0000|--- .. .. .. .. 0000|--- .. .. .. .. 0000",
       "0000|0B11|0000"},
      {"notes on effect 0",
       {0, 1},
       3,
       "--- .. .. .. .. 0000|--- .. .. .. .. 0000|--- .. .. .. .. 0000",
       "0A04|0A05|0000"},
      {"all on note 1",
       {0, 3},
       1,
       "--- .. .. .. .. 0000|C-4 .. .. .. .. 0A04|C-5 .. .. .. .. 0A05",
       "0B11|0C12|0000"},
  };
  // Three note and three effect columns shown in the track's pattern.
  mpSong->SequencerTrack(1)->SetNumberOfVisibleNoteColumns(3);
  // The track has to show the same columns as the phrases made below, because both are held to the
  // same expected texts.
  mpSong->SequencerTrack(1)->SetNumberOfVisibleEffectColumns(3);
  Track(0, 1).SetSampleEffectsColumnVisible(true);
  for (const bool intoPhrase : {true, false}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.mWhat) + (intoPhrase ? " into a phrase" : " into a track"));
      // A new source phrase with two note columns, and two effect columns from the next line, so
      // that selection columns 0 to 3 exist.
      TClipboardPhrase& source = Phrase(1, 2);
      source.mEffectColumns = 2;
      PutNote(source, 0, 0, Note(48, -1, -1, 4));
      PutNote(source, 0, 1, Note(60, -1, -1, 5));
      PutEffect(source, 0, 0, Effect('B', 0x11));
      PutEffect(source, 0, 1, Effect('C', 0x12));
      // A pointer, as the target is chosen only below. The phrase it may point to is kept by
      // mPhrases, so it outlives the inner block.
      TPatternLineContainer* pTarget = &Track(0, 1);
      if (intoPhrase) {
        TClipboardPhrase& phrase = Phrase(2, 3);
        phrase.mEffectColumns = 3;
        pTarget = &phrase;
      }
      TPatternLineContainer& target = *pTarget;
      // Needed for the track, which all four cases share; a new phrase is empty anyway.
      target.Clear();
      TPatternClipboard::TSelection selection;
      selection.mColumns = c.mColumns;
      selection.mLines = {0, 0};
      Clipboard().BlockBuffer().Copy(source, selection, TPatternClipboard::FullMask());
      EXPECT_EQ(Clipboard().BlockBuffer().LineCount(), 1);
      Clipboard().BlockBuffer().Paste(target, c.mCursorColumn, 0, TPatternClipboard::FullMask(),
                                      false);
      std::string notes;
      std::string effects;
      for (int i = 0; i < 3; ++i) {
        notes += (i ? "|" : "") + NoteText(target.Line(0).NoteColumn(i));
        effects += (i ? "|" : "") + EffectText(target.Line(0).EffectColumn(i));
      }
      // Unlike the column paste above, a block copied from a phrase leaves the instrument empty,
      // even in a track: the notes read "C-4 .." and not "C-4 01".
      EXPECT_EQ(notes, c.mNotes);
      EXPECT_EQ(effects, c.mEffects);
    }
  }
}

TEST_F(PatternClipboardTest, ATrackIntoANarrowerPhraseMovesItsMidiCommandsAndShowsItsColumns) {
  TPatternTrack& source = Track(0, 0);
  // The buffer takes this count along with the lines, and the paste compares it with what the
  // target shows.
  mpSong->SequencerTrack(0)->SetNumberOfVisibleNoteColumns(4);
  TPatternLineNoteColumn midi = Note(48, 2);
  // A MIDI command is an M and a digit in the panning or volume field; here it sits in the last of
  // the four note columns.
  midi.mPanning = TPatternLineVolPan(MakeCharPair('M', '0'));
  PutNote(source, 1, 3, midi);
  PutNote(source, 1, 0, Note(36, 2));
  Clipboard().TrackBuffer().Copy(source, TPatternClipboard::FullMask());
  EXPECT_EQ(Clipboard().TrackBuffer().NumberOfVisibleNoteColumns(), 4);

  // The phrase shows two note columns and no panning. The command and its instrument 02 move to
  // column 1, the last one that was shown, while the note C-4 stays in column 3. The paste then
  // makes the phrase show four note columns and the panning, so that nothing it wrote is hidden.
  TClipboardPhrase& narrow = Phrase(1, 2);
  narrow.mPanning = false;
  Clipboard().TrackBuffer().Paste(narrow, TPatternClipboard::FullMask(), false, false);
  EXPECT_EQ(NoteText(narrow.Line(1).NoteColumn(1)), "--- 02 .. M0 .. 0000");
  EXPECT_EQ(NoteText(narrow.Line(1).NoteColumn(3)), "C-4 02 .. .. .. 0000");
  EXPECT_EQ(narrow.NumberOfVisibleNoteColumns(), 4);
  EXPECT_TRUE(narrow.mPanning);
  // The buffer is left as it was copied: a paste into as many columns
  // finds the command where it was.
  TClipboardPhrase& wide = Phrase(2, 4);
  Clipboard().TrackBuffer().Paste(wide, TPatternClipboard::FullMask(), false, false);
  EXPECT_EQ(NoteText(wide.Line(1).NoteColumn(3)), "C-4 02 .. M0 .. 0000");
  EXPECT_EQ(NoteText(wide.Line(1).NoteColumn(1)), "--- .. .. .. .. 0000");
}

// The alias is made again only if four things hold: the paste is whole, it is not a mix, its mask
// lacks nothing but automation, and the target is the same track of its pattern as the source.
// Otherwise the lines themselves are copied and the target's alias index stays at -1.
TEST_F(PatternClipboardTest, AWholeUnmixedTrackOfAnAliasMakesTheAliasAgain) {
  struct TCase {
    const char* mWhat;
    bool mWhole;
    bool mMix;
    TMask mMask;
    int mTargetTrack;
    // The pattern whose track the target should refer to, or -1 for a track with lines of its own.
    int mAlias;
  };
  const TCase cases[] = {
      {"whole", true, false, TPatternClipboard::FullMask(), 0, 0},
      {"automation left out", true, false, MaskWithout({7}), 0, 0},
      {"not whole", false, false, TPatternClipboard::FullMask(), 0, -1},
      {"mixed", true, true, TPatternClipboard::FullMask(), 0, -1},
      {"part of the mask", true, false, MaskWithout({3}), 0, -1},
      {"another track", true, false, TPatternClipboard::FullMask(), 1, -1},
  };
  PutNote(Track(0, 0), 3, 0, Note(55));
  // Track 0 of pattern 1 now stands for the one in pattern 0, so copying it yields the note 55 put
  // there.
  Track(1, 0).SetAlias(0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    Clipboard().TrackBuffer().Copy(Track(1, 0), TPatternClipboard::FullMask());
    TPatternTrack& target = Track(2, c.mTargetTrack);
    target.Clear();
    {
      // The inner block ends the undo step before the checks, which read the name of that step.
      TUndoManeuverScope scope(mpSong.Get());
      Clipboard().TrackBuffer().Paste(target, c.mMask, c.mMix, c.mWhole);
    }
    EXPECT_EQ(target.AliasPatternIndex(), c.mAlias);
    if (c.mAlias == 0) {
      EXPECT_EQ(Utf8(mpSong->UndoChain()->UndoName()), "Create Pattern Slot Alias");
    }
    // Holds in all six cases: the note is seen through the alias or was copied.
    EXPECT_EQ(target.Line(3).NoteColumn(0).mNote.mValue, 55);
  }
}

// Copies a track with one envelope and one note, pastes it and undoes the paste. Bit 7 of the mask
// decides whether the envelope comes along; the note does in both rounds.
TEST_F(PatternClipboardTest, AutomationTravelsWithTracksAndPasteUndoesByteForByte) {
  TEnvelopePointList points;
  points.Append({0, 0.25f});
  Track(0, 0).Automation().CreateEnvelope(0, 1, TEnvelope::kUnipolar, 0.0f, 1, points);
  PutNote(Track(0, 0), 0, 0, Note(48));
  for (const bool automation : {true, false}) {
    SCOPED_TRACE(automation ? "with automation" : "without");
    // One mask serves both copy and paste, so the second round leaves the automation out at both
    // ends.
    const TMask mask = automation ? TPatternClipboard::FullMask() : MaskWithout({7});
    Clipboard().TrackBuffer().Copy(Track(0, 0), mask);
    const std::string before = VelmoraTest::SavedXml(*mpSong);
    {
      TUndoManeuverScope scope(mpSong.Get());
      Clipboard().TrackBuffer().Paste(Track(1, 0), mask, false, false);
    }
    EXPECT_EQ(Track(1, 0).Automation().EnvelopeCount(), automation ? 1 : 0);
    EXPECT_EQ(Track(1, 0).Line(0).NoteColumn(0).mNote.mValue, 48);
    // The second round depends on this undo as well: an envelope left by the first would spoil its
    // count of 0.
    mpSong->Undo();
    // Compares inside EXPECT_TRUE, so that a failure does not print two whole documents.
    EXPECT_TRUE(VelmoraTest::SavedXml(*mpSong) == before);
  }
}

// Lines that take nothing in note column 0: each such write fails with a
// readable error.
class TRefusingLineContainer : public TTestLineContainer {
 public:
  // Throws before the base class stores anything, so a refused line stays as it was. A line is
  // judged by its note in column 0 alone; notes in column 1 and effects pass as long as column 0
  // is empty.
  void SetLine(int index, const TPatternLine& line, bool notify) override {
    if (line.NoteColumn(0).mNote.mValue != TPatternLineNoteColumn().mNote.mValue) {
      throw TReadableException(TString(u"The line is locked."));
    }
    TTestLineContainer::SetLine(index, line, notify);
  }
};

// The block's three columns are written one at a time, each with a SetLine of its own. The C-4 for
// column 0 is refused, and the C-5 and 0B11 still arrive. In a single write of the whole line, the
// refused note would have taken the others with it. The exception does not leave Paste.
TEST_F(PatternClipboardTest, ABlockPlacementThatFailsIsSkippedAndTheNextFollows) {
  TTestLineContainer source;
  source.mNoteColumns = 2;
  PutNote(source, 0, 0, Note(48));
  PutNote(source, 0, 1, Note(60));
  PutEffect(source, 0, 0, Effect('B', 0x11));
  TPatternClipboard::TSelection selection;
  selection.mColumns = {0, 2};
  selection.mLines = {0, 0};
  Clipboard().BlockBuffer().Copy(source, selection, TPatternClipboard::FullMask());

  TRefusingLineContainer target;
  target.mNoteColumns = 2;
  Clipboard().BlockBuffer().Paste(target, 0, 0, TPatternClipboard::FullMask(), false);
  EXPECT_EQ(NoteText(target.Line(0).NoteColumn(0)), "--- .. .. .. .. 0000");
  EXPECT_EQ(NoteText(target.Line(0).NoteColumn(1)), "C-5 .. .. .. .. 0000");
  EXPECT_EQ(EffectText(target.Line(0).EffectColumn(0)), "0B11");
}

// Each case copies and pastes inside one undo step opened by the caller. The paste must add its
// changes to that step and open none of its own, so the chain holds exactly one step, and undoing
// it restores the saved document.
TEST_F(PatternClipboardTest, EveryPasteUndoesInTheCallersStepByteForByte) {
  struct TCase {
    const char* mWhat;
    void (*mPaste)(TPatternClipboard& clipboard, TPatternTrack& source, TPatternTrack& target);
  };
  const TCase cases[] = {
      {"column",
       [](TPatternClipboard& clipboard, TPatternTrack& source, TPatternTrack& target) {
         clipboard.ColumnBuffer().Copy(source, {0, 9}, TPatternClipboard::kNoteColumn, 0,
                                       TPatternClipboard::FullMask(),
                                       TPatternClipboard::FullMask());
         clipboard.ColumnBuffer().Paste(target, 30, TPatternClipboard::kNoteColumn, 0,
                                        TPatternClipboard::FullMask(), false);
       }},
      {"block",
       [](TPatternClipboard& clipboard, TPatternTrack& source, TPatternTrack& target) {
         TPatternClipboard::TSelection selection;
         selection.mColumns = {0, 1};
         selection.mLines = {0, 9};
         clipboard.BlockBuffer().Copy(source, selection, TPatternClipboard::FullMask());
         clipboard.BlockBuffer().Paste(target, 0, 4, TPatternClipboard::FullMask(), true);
       }},
      {"whole track",
       [](TPatternClipboard& clipboard, TPatternTrack& source, TPatternTrack& target) {
         clipboard.TrackBuffer().Copy(source, TPatternClipboard::FullMask());
         clipboard.TrackBuffer().Paste(target, TPatternClipboard::FullMask(), false, true);
       }},
  };
  PutNote(Track(0, 0), 0, 0, Note(48, 1, 0x20));
  PutNote(Track(0, 0), 9, 0, Note(50, 2, -1, 7));
  PutEffect(Track(0, 0), 3, 0, Effect('C', 0x40));
  PutNote(Track(1, 1), 5, 0, Note(40, 3, 0x10));
  // The edits above left steps of their own; without this the count of 1 would be wrong.
  mpSong->ClearUndoHistory();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    const std::string before = VelmoraTest::SavedXml(*mpSong);
    {
      TUndoManeuverScope scope(mpSong.Get());
      c.mPaste(Clipboard(), Track(0, 0), Track(1, 1));
    }
    // Without this check a paste that does nothing would pass the undo test too.
    EXPECT_FALSE(VelmoraTest::SavedXml(*mpSong) == before);
    EXPECT_EQ(mpSong->UndoChain()->Count(), 1);
    mpSong->Undo();
    EXPECT_TRUE(VelmoraTest::SavedXml(*mpSong) == before);
    // Gives the next case an empty history, on which its count of 1 rests.
    mpSong->ClearUndoHistory();
  }
}

// A field is taken when its first cursor position lies within the selected range, both ends
// included, and when its column is shown.
TEST_F(PatternClipboardTest, SubColumnMasksFollowTheSelectedCursorPositions) {
  TTestLineContainer container;
  // Both positions are read while every sub-column is shown, volume at 3 and amount at 11, before
  // a case below hides the volume and shifts the ones behind it.
  const int volume = container.NoteColumnFieldPosition(TPatternLineContainer::kVolumeField);
  const int amount =
      container.NoteColumnFieldPosition(TPatternLineContainer::kSampleEffectAmountField);
  struct TCase {
    TRange<int> mCursor;
    bool mHideVolume;
    std::vector<bool> mNote;
  };
  // From 0 to the volume's position the mask takes note, instrument and volume. The last range
  // ends far beyond the column and takes all that is shown, leaving out the hidden volume. Bit 7
  // stays off in every case, as no cursor position stands for it.
  const TCase cases[] = {
      {{0, 0}, false, {true, false, false, false, false, false, false, false}},
      {{0, volume}, false, {true, true, true, false, false, false, false, false}},
      {{volume, amount}, false, {false, false, true, true, true, true, true, false}},
      {{0, 1 << 10}, true, {true, true, false, true, true, true, true, false}},
  };
  for (const TCase& c : cases) {
    container.mVolume = !c.mHideVolume;
    const TMask mask = TPatternClipboard::TColumnBuffer::NoteSubColumnMask(container, c.mCursor);
    EXPECT_EQ(std::vector<bool>(mask.begin(), mask.end()), c.mNote)
        << c.mCursor.mMin << ".." << c.mCursor.mMax;
  }
  // Positions 0 and 1 belong to the number, 2 and 3 to the amount. The range 1 to 3 misses the
  // number's first position and so selects the amount alone.
  const auto effect = [](int from, int to) {
    const TMask mask = TPatternClipboard::TColumnBuffer::EffectSubColumnMask({from, to});
    return std::string(mask[5] ? "n" : "-") + (mask[6] ? "a" : "-");
  };
  EXPECT_EQ(effect(0, 0), "n-");
  EXPECT_EQ(effect(1, 3), "-a");
  EXPECT_EQ(effect(0, 3), "na");
}

}  // namespace

}  // namespace velmora
