/*
 * Tests a pattern line as a container of note and effect columns: how it grows and shrinks, how it
 * compares and copies, which texts it reads, and what it tells its observers. Lines are built from
 * compact texts or by setters, then checked by column counts, by single fields or against another
 * line. A small observer records the change notifications, so that a test can tell one announced
 * change from none or several. Two text forms go through the same reading method: the compact one,
 * and an undo form that starts with an equals sign.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/song/LineTestSupport.h"
#include "model/song/PatternLine.h"

namespace velmora {

namespace {

// The other fields keep their defaults, so a column made with note 121 would count as empty only
// if those defaults are empty too.
TPatternLineNoteColumn NoteColumnOf(int note) {
  TPatternLineNoteColumn column;
  column.mNote = TPatternLineNote(uint8_t(note));
  return column;
}

// The text must hold at least two characters, since both are read without a length check.
TPatternLineEffectColumn EffectColumnOf(const char* number, int value) {
  TPatternLineEffectColumn column;
  column.mNumber = TPatternLineEffectNumber(MakeCharPair(number[0], number[1]));
  column.mValue = TPatternLineEffectValue(uint8_t(value));
  return column;
}

// Counts the before and after notifications of one line.
class TLineWatcher : public TGuiObject {
 public:
  explicit TLineWatcher(TPatternLine& line) : mLine(line) {
    line.AddObserver(this, &TLineWatcher::Heard);
  }
  // The line is held by reference and used here, so it must outlive the watcher. The tests declare
  // the line first for that reason.
  ~TLineWatcher() override { mLine.RemoveObserver(this, &TLineWatcher::Heard); }
  void Heard(TObservable*, TNotificationKind kind) {
    // Other kinds of notification are dropped, so they cannot upset the exact comparisons in the
    // tests.
    if (IsChangeKind(kind)) mKinds.push_back(kind);
  }
  // Swapping empties the record, so each call returns only what was heard since the call before.
  std::vector<int> Take() {
    std::vector<int> kinds;
    kinds.swap(mKinds);
    return kinds;
  }

  TPatternLine& mLine;
  std::vector<int> mKinds;
};

// One change is exactly one before and one after, in that order. A setter that announced itself
// twice would give four entries and fail the comparison.
const std::vector<int> kFramed = {kNotifyBeforeChange, kNotifyAfterChange};
const std::vector<int> kSilent = {};

TEST(PatternLine, SettersNeverLeaveEmptyColumnsAtTheEnd) {
  TPatternLine line;
  // Writing column 3 of an empty line makes four columns, with 0 to 2 empty. Emptying it again
  // must remove all four, not only the last.
  line.SetNote(3, TPatternLineNote(48));
  EXPECT_EQ(line.NoteColumnCount(), 4);
  EXPECT_TRUE(line.NoteColumn(0).IsEmpty());
  line.SetNote(3, TPatternLineNote());
  EXPECT_EQ(line.NoteColumnCount(), 0);
  EXPECT_TRUE(line.IsEmpty());

  TPatternLine two;
  two.SetNoteColumn(0, NoteColumnOf(48));
  two.SetNoteColumn(1, NoteColumnOf(50));
  TPatternLine first(two);
  first.ClearNoteColumn(1);
  EXPECT_EQ(first.NoteColumnCount(), 1);
  EXPECT_EQ(first.NoteColumn(0).mNote.mValue, 48);
  TPatternLine second(two);
  // An emptied column in front of a filled one has to stay, or the note 50 would slide from column
  // 1 to column 0.
  second.SetNote(0, TPatternLineNote());
  EXPECT_EQ(second.NoteColumnCount(), 2);
  EXPECT_TRUE(second.NoteColumn(0).IsEmpty());

  line.SetEffectAmount(2, TPatternLineEffectValue(0x20));
  line.SetEffectNumber(2, TPatternLineEffectNumber(MakeCharPair('0', 'A')));
  EXPECT_EQ(line.EffectColumnCount(), 3);
  EXPECT_EQ(line.EffectColumn(2), EffectColumnOf("0A", 0x20));
  // The number 0A still fills the column after this call. Once the number is emptied too, the
  // column and the empty ones before it go.
  line.SetEffectAmount(2, TPatternLineEffectValue());
  line.SetEffectNumber(2, TPatternLineEffectNumber());
  EXPECT_EQ(line.EffectColumnCount(), 0);

  // Columns beyond the end and before the start read as empty; writing
  // before the start changes nothing.
  EXPECT_TRUE(line.NoteColumn(40).IsEmpty());
  EXPECT_TRUE(line.EffectColumn(-1).IsEmpty());
  line.SetNote(-1, TPatternLineNote(48));
  EXPECT_EQ(line.NoteColumnCount(), 0);
}

TEST(PatternLine, FieldSettersReplaceOneFieldOfTheColumn) {
  TPatternLine line;
  line.SetNote(0, TPatternLineNote(60));
  line.SetInstrument(0, TPatternLineInstr(3));
  line.SetVolume(0, TPatternLineVolPan(MakeCharPair('4', '0')));
  line.SetPanning(0, TPatternLineVolPan(MakeCharPair('M', '1')));
  line.SetDelay(0, TPatternLineDelay(0x10));
  line.SetSampleEffectNumber(0, TPatternLineEffectNumber(MakeCharPair('0', 'S')));
  line.SetSampleEffectAmount(0, TPatternLineEffectValue(0x7F));
  // The fifteen characters are note C-5 (5 * 12 = 60), instrument 03, volume 40, panning M1, delay
  // 10, effect number 0S and effect value 7F.
  EXPECT_EQ(line.NoteColumn(0), ParseNoteColumnText(u"C-50340M1100S7F"));
  EXPECT_EQ(line.NoteColumnCount(), 1);
}

TEST(PatternLine, EqualsComparesTwelveNoteAndEightEffectColumns) {
  const TPatternLine plain = LineFromText(u"2:C-4......");
  EXPECT_TRUE(LineFromText(u"1:C-4......").Equals(plain));  // the index is no part of it

  TPatternLine far(plain);
  // Counted from 0, note column 12 is the thirteenth and effect column 8 the ninth, so both lie
  // just outside the comparison. Columns 11 and 7 below are the last ones that count.
  far.SetNote(12, TPatternLineNote(50));
  far.SetEffectNumber(8, TPatternLineEffectNumber(MakeCharPair('0', 'A')));
  EXPECT_TRUE(far.Equals(plain));
  far.SetNote(11, TPatternLineNote(50));
  EXPECT_TRUE(far.DiffersFrom(plain));
  TPatternLine effect(plain);
  effect.SetEffectNumber(7, TPatternLineEffectNumber(MakeCharPair('0', 'A')));
  EXPECT_FALSE(effect.Equals(plain));

  EXPECT_TRUE(EmptyPatternLine().IsEmpty());
  EXPECT_EQ(EmptyPatternLine().Index(), -1);
}

// Here a note column takes nine characters, note, instrument, volume and panning, and so the delay
// stays empty. An effect column takes four, number and value.
TEST(PatternLine, CompactTextGivesIndexAndColumns) {
  const TPatternLine line = LineFromText(u"12:C-40140..,0A20");
  EXPECT_EQ(line.Index(), 12);
  ASSERT_EQ(line.NoteColumnCount(), 1);
  const TPatternLineNoteColumn& column = line.NoteColumn(0);
  EXPECT_EQ(column.mNote.mValue, 48);
  EXPECT_EQ(column.mInstrument.mValue, 1);
  EXPECT_EQ(column.mVolume.mValue, MakeCharPair('4', '0'));
  EXPECT_TRUE(column.mPanning.IsEmpty());
  EXPECT_TRUE(column.mDelay.IsEmpty());
  ASSERT_EQ(line.EffectColumnCount(), 1);
  EXPECT_EQ(line.EffectColumn(0), EffectColumnOf("0A", 0x20));

  // The length of each part between commas decides what it is. An empty column of the right
  // length, such as the one with dashes, still takes a place, whereas a part of another length
  // takes none: in the last row C-4...... becomes note column 0.
  const struct {
    const char16_t* mText;
    int mIndex;
    int mNoteColumns;
    int mEffectColumns;
  } cases[] = {
      {u"12", 7, 1, 1},                        // no colon: unchanged
      {u"1:2:C-4......", 7, 1, 1},             // two colons: unchanged
      {u"5:", 5, 0, 0},                        // no columns
      {u"x:C-4......", 0, 1, 0},               // an index that is no number
      {u"3:---......,D-4......,0000,0B01", 3, 2, 2},  // positions kept
      {u"3:C-4,0B0,,0B01xx,C-4......", 3, 1, 0},      // other lengths skipped
  };
  for (const auto& c : cases) {
    // Each row starts from index 7 with one note and one effect column, so 7, 1, 1 means that the
    // text was refused.
    TPatternLine target = LineFromText(u"7:E-4......,0A20");
    target.FromString(c.mText);
    EXPECT_EQ(target.Index(), c.mIndex) << VelmoraTest::Utf8(TString(c.mText));
    EXPECT_EQ(target.NoteColumnCount(), c.mNoteColumns) << VelmoraTest::Utf8(TString(c.mText));
    EXPECT_EQ(target.EffectColumnCount(), c.mEffectColumns)
        << VelmoraTest::Utf8(TString(c.mText));
  }
  const TPatternLine kept = LineFromText(u"3:---......,D-4......,0000,0B01");
  EXPECT_TRUE(kept.NoteColumn(0).IsEmpty());
  EXPECT_EQ(kept.NoteColumn(1).mNote.mValue, 50);
  EXPECT_EQ(kept.EffectColumn(1), EffectColumnOf("0B", 1));

  TPatternLine cleared = LineFromText(u"7:E-4......");
  // An empty text clears the columns and keeps the index, unlike a text without a colon, which
  // leaves the columns alone as well.
  cleared.FromString(TString());
  EXPECT_TRUE(cleared.IsEmpty());
  EXPECT_EQ(cleared.Index(), 7);
}

// The undo text gives back every stored column exactly, values no editor
// shows and inner empty columns included; a damaged one changes nothing.
TEST(PatternLine, UndoTextReadsBackExactly) {
  TPatternLine line = LineFromText(u"17:---......,C-40140..,0A20");
  // These values would not survive the ordinary field texts: note 200 prints as dashes, and a
  // small z would be read back as a capital.
  TPatternLineNoteColumn odd;
  odd.mNote = TPatternLineNote(200);
  odd.mInstrument = TPatternLineInstr(254);
  odd.mVolume = TPatternLineVolPan(MakeCharPair('z', '\x7F'));
  odd.mPanning = TPatternLineVolPan(MakeCharPair('M', '1'));
  odd.mDelay = TPatternLineDelay(0xFF);
  odd.mEffectNumber = TPatternLineEffectNumber(MakeCharPair('0', 'S'));
  odd.mEffectValue = TPatternLineEffectValue(0x80);
  // Column 2 is skipped and stays empty inside the line, and effect columns 1 to 4 likewise, so
  // the text must keep such gaps.
  line.PutNoteColumn(3, odd, false);
  line.PutEffectColumn(5, EffectColumnOf("ZT", 0xFE), false);
  TString text;
  line.ToUndoText(text);
  EXPECT_EQ(text.CharAt(0), u'=');

  TPatternLine read = LineFromText(u"2:E-4......");
  TPtr<TLineWatcher> watcher(new TLineWatcher(read));
  read.FromString(text);
  // Index and several columns are replaced, yet observers hear a single change.
  EXPECT_EQ(watcher->Take(), kFramed);
  EXPECT_EQ(read.Index(), 17);
  EXPECT_EQ(read.NoteColumnCount(), line.NoteColumnCount());
  EXPECT_EQ(read.EffectColumnCount(), line.EffectColumnCount());
  EXPECT_TRUE(read.Equals(line));
  EXPECT_EQ(read.ToString(), line.ToString());

  const TString damaged[] = {
      TString(u"=17"),                                     // no colon
      TString(u"=17:0102"),                                // no semicolon
      TString(u"=x:;"),                                    // no index
      text.SubString(0, text.Length() - 1),                // a digit short
      TString(u"=3:79FF0046004600003030G0;"),              // not a digit
  };
  // Silence shows that a damaged text is refused before the first notification, and the comparison
  // that no column read before the damage was kept.
  for (const TString& bad : damaged) {
    read.FromString(bad);
    EXPECT_EQ(watcher->Take(), kSilent) << VelmoraTest::Utf8(bad);
    EXPECT_TRUE(read.Equals(line)) << VelmoraTest::Utf8(bad);
  }
  TPatternLine empty;
  empty.SetIndex(4);
  empty.ToUndoText(text);
  // The text still held the longer one from above, so it is replaced and not appended to. A line
  // without columns leaves nothing between colon and semicolon.
  EXPECT_EQ(text, TString(u"=4:;"));
  read.FromString(text);
  EXPECT_TRUE(read.IsEmpty());
  EXPECT_EQ(read.Index(), 4);
}

TEST(PatternLine, CopiesTakeColumnsAndIndexButNoObservers) {
  TPatternLine line = LineFromText(u"9:C-4......,0A20");
  TPtr<TLineWatcher> watcher(new TLineWatcher(line));
  TPatternLine copy(line);
  EXPECT_EQ(copy.Index(), 9);
  EXPECT_TRUE(copy.Equals(line));
  // The watcher registered with the original only; a copy that took it over would report changes
  // to an observer that never asked for them.
  EXPECT_FALSE(copy.HasObservers());
  TPatternLine moved(line, 30);
  EXPECT_EQ(moved.Index(), 30);
  EXPECT_TRUE(moved.Equals(line));

  TPatternLine other = LineFromText(u"2:D-4......");
  // Unlike the copy constructor, this takes the columns only, so the index stays 9 and does not
  // become 2.
  line.Assign(other);
  EXPECT_EQ(watcher->Take(), kFramed);
  EXPECT_EQ(line.Index(), 9);
  EXPECT_TRUE(line.Equals(other));
  // Assigning a line to itself changes nothing and must stay silent.
  line.Assign(line);
  EXPECT_EQ(watcher->Take(), kSilent);
}

TEST(PatternLine, SettersAnnounceEachChangeOnce) {
  TPatternLine line = LineFromText(u"4:C-4......");
  TPtr<TLineWatcher> watcher(new TLineWatcher(line));

  // C-4 is already 48, so the setter finds nothing to change and announces nothing.
  line.SetNote(0, TPatternLineNote(48));
  EXPECT_EQ(watcher->Take(), kSilent);
  line.SetInstrument(0, TPatternLineInstr(2));
  EXPECT_EQ(watcher->Take(), kFramed);
  // The line grows from no effect columns to four, but that is still one change.
  line.SetEffectNumber(3, TPatternLineEffectNumber(MakeCharPair('0', 'A')));
  EXPECT_EQ(watcher->Take(), kFramed);
  // With false as the last argument the column is stored without a notification. That it was
  // stored shows below, where emptying its note is announced as a change.
  line.PutNoteColumn(1, NoteColumnOf(50), false);
  EXPECT_EQ(watcher->Take(), kSilent);

  // Emptying a column that holds something is a change too.
  line.ClearEffectColumn(3);
  EXPECT_EQ(watcher->Take(), kFramed);
  EXPECT_EQ(line.EffectColumnCount(), 0);
  line.ClearEffectColumn(3);
  EXPECT_EQ(watcher->Take(), kSilent);
  line.SetNote(1, TPatternLineNote());
  EXPECT_EQ(watcher->Take(), kFramed);
  EXPECT_EQ(line.NoteColumnCount(), 1);

  line.Clear();
  EXPECT_EQ(watcher->Take(), kFramed);
  // The line is already empty, so a second clear is silent.
  line.Clear();
  EXPECT_EQ(watcher->Take(), kSilent);
  line.FromString(u"4");
  EXPECT_EQ(watcher->Take(), kFramed);  // read, though nothing was taken
}

}  // namespace

}  // namespace velmora
