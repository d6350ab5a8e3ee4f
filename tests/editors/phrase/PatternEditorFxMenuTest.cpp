/*
 * Checks the command tables for volume, panning, sample, track and global effects, and the phrase
 * menu object that builds menus from such tables, writes chosen commands at the cursor and
 * explains the field under it. An inserted command takes a default digit or amount by its letter,
 * shows its column if hidden, moves the cursor there and puts its help on the status line. The
 * test class registers itself as status message presenter for its lifetime, so help from any menu
 * object ends up in one list. Most tests place the cursor first, because it decides which column a
 * command goes to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/phrase/PatternEditorFxMenu.h"
#include "editors/phrase/PatternLineEditorTestSupport.h"
#include "foundation/system/Messages.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "support/TestText.h"

namespace velmora {

using LineEditTest::LineEditFixture;
using VelmoraTest::Utf8;

namespace {

using C = TPatternLineContainer;

// Joining the letters in row order lets one string comparison check the order and the number of
// rows together.
std::string Letters(const TPatternEditorFxMenu::TCommands& commands) {
  std::string letters;
  for (int i = 0; i < commands.Count(); ++i) {
    letters += char(commands[i].mLetter);
  }
  return letters;
}

// Reads the first two characters without checking, so the text must have at least two.
TPatternLineCharPair Pair(const char* text) { return MakeCharPair(text[0], text[1]); }

// The braces build a string of exactly two characters, the reverse of Pair for the ASCII commands
// used here.
std::string PairText(TPatternLineCharPair pair) {
  return {char(FirstChar(pair)), char(SecondChar(pair))};
}

}  // namespace

class PatternEditorFxMenuTest : public LineEditFixture {
 protected:
  // The menu is tied to one phrase when it is built. Tests that need another phrase build their
  // own menu.
  PatternEditorFxMenuTest() : mpMenu(new TPatternEditorFxMenu(mpPhrase)) {
    SetStatusViewMessagePresenter(this, &PatternEditorFxMenuTest::Present);
  }
  // Removes the registration by the same owner and function, since the presenter would otherwise
  // keep a pointer to a destroyed test.
  ~PatternEditorFxMenuTest() override {
    ClearStatusViewMessagePresenter(this, &PatternEditorFxMenuTest::Present);
  }

  // The kind is stored as its number in front of the text, so an information message reads "0: "
  // followed by the help.
  static void Present(void* owner, const TString& text, TMessageKind kind) {
    static_cast<PatternEditorFxMenuTest*>(owner)->mMessages.push_back(std::to_string(int(kind)) +
                                                                      ": " + Utf8(text));
  }

  std::string SampleEffectAt(int line, int column) const {
    return PairText(Phrase().Line(line).NoteColumn(column).mEffectNumber.mValue);
  }
  int SampleAmountAt(int line, int column) const {
    return Phrase().Line(line).NoteColumn(column).mEffectValue.mValue;
  }
  std::string EffectAt(int line, int column) const {
    return PairText(Phrase().Line(line).EffectColumn(column).mNumber.mValue);
  }
  int EffectAmountAt(int line, int column) const {
    return Phrase().Line(line).EffectColumn(column).mValue.mValue;
  }

  TPtr<TPatternEditorFxMenu> mpMenu;
  std::vector<std::string> mMessages;
};

TEST_F(PatternEditorFxMenuTest, TablesKeepTheirRowOrderAndTexts) {
  using M = TPatternEditorFxMenu;
  // Letters repeat between tables with meanings and rows of their own: C is row 9 for volume and
  // row 11 for panning. A row index is therefore usable just with the table it was taken from.
  EXPECT_EQ(Letters(M::VolumeCommands()), "GUDIOBQRYC");
  EXPECT_EQ(Letters(M::PanningCommands()), "GUDIOJKBQRYC");
  EXPECT_EQ(Letters(M::SampleCommands()), "AUDGIOCQMSBRYVTNE");
  EXPECT_EQ(Letters(M::TrackCommands()), "LPWJX");
  EXPECT_EQ(Letters(M::GlobalCommands()), "TLKGBD");

  struct TRowCase {
    M::TCommands commands;
    int row;
    const char* shortName;
    const char* description;
  };
  // Rows count from zero in the letter order checked above, so panning row 5 is J, the sixth
  // letter. Rows are picked from all five tables, with both short name and description compared.
  const TRowCase cases[] = {
      {M::VolumeCommands(), 0, "Glide", "Gx: Glide towards given note by x semitones"},
      {M::VolumeCommands(), 8, "MaYbe", "Yx: MaYbe trigger note with probability x"},
      {M::PanningCommands(), 5, "Pan Left", "Jx: Slide panning left with step x"},
      {M::PanningCommands(), 6, "Pan Right", "Kx: Slide panning right with step x"},
      {M::PanningCommands(), 11, "Cut", "Cx: Cut note after x ticks (0 - TPL)"},
      {M::SampleCommands(), 0, "Arpeggio",
       "0Axy: Set arpeggio, x/y = first/second note offset in semitones"},
      {M::SampleCommands(), 12, "MaYbe",
       "0Yxx: MaYbe trigger line with probability xx, 00 = mutually exclusive note columns"},
      {M::SampleCommands(), 16, "Envelope", "0Exx: Set active envelopes' position to offset xx"},
      {M::TrackCommands(), 3, "Routing",
       "0Jxx: Set track routing, 01 upwards = hardware channels, FF downwards = parent groups"},
      {M::GlobalCommands(), 0, "Tempo", "ZTxx: Set tempo to xx BPM (20-FF, 00 = stop song)"},
      {M::GlobalCommands(), 5, "Delay", "ZDxx: Delay (pause) pattern for xx lines"},
  };
  for (const TRowCase& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(Utf8(c.commands[c.row].mShortName), c.shortName);
    EXPECT_EQ(Utf8(c.commands[c.row].mDescription), c.description);
  }
}

TEST_F(PatternEditorFxMenuTest, MenusListTheirRowsWithValues) {
  const TPtr<TMenuEntry> volume = mpMenu->BuildVolumeMenu();
  EXPECT_EQ(Utf8(volume->mCaption), "Volume Commands");
  ASSERT_EQ(volume->Children().Count(), 10);
  // Volume rows carry the plain character code as payload, 67 for C. Sample rows carry the
  // two-character number instead, where "0A" is 0 * 36 + 10 = 10, so the two kinds of payload
  // can't be exchanged.
  EXPECT_EQ(volume->Children()[9]->GetMenuCommandPayload(), uint64_t('C'));

  const TPtr<TMenuEntry> panning = mpMenu->BuildPanningMenu();
  EXPECT_EQ(Utf8(panning->mCaption), "Panning Commands");
  ASSERT_EQ(panning->Children().Count(), 12);
  EXPECT_EQ(Utf8(panning->Children()[5]->mCaption), "Jx: Slide panning left with step x");

  // A phrase takes no track command: both sample menus show the 17 rows.
  const TPatternEditorFxMenu::TCommands samples = TPatternEditorFxMenu::SampleCommands();
  // The menus are compared row by row with the sample table, which also shows that no track row is
  // mixed in when the menu is built for an effect column.
  for (const TPtr<TMenuEntry>& menu :
       {mpMenu->BuildSampleEffectMenu(), mpMenu->BuildEffectColumnMenu()}) {
    EXPECT_EQ(Utf8(menu->mCaption), "Sample Commands");
    ASSERT_EQ(menu->Children().Count(), 17);
    for (int i = 0; i < 17; ++i) {
      EXPECT_EQ(Utf8(menu->Children()[i]->mCaption), Utf8(samples[i].mDescription));
    }
    // "0A" as two base-36 digits.
    EXPECT_EQ(menu->Children()[0]->GetMenuCommandPayload(), uint64_t(10));
  }
}

TEST_F(PatternEditorFxMenuTest, DefaultValuesByLetter) {
  struct TCase {
    char letter;
    int volumeDigit;
    int panningDigit;
    int amount;
  };
  // J and K get digit 8 as panning commands and 0 as volume commands, where those letters have no
  // row. H, Z and 7 stand for characters without a default and give zero in all three lookups.
  const TCase cases[] = {{'A', 0, 0, 0x5C}, {'C', 6, 6, 0xA3}, {'G', 8, 8, 0xA0}, {'J', 0, 8, 0x00},
                         {'K', 0, 8, 0x00}, {'L', 0, 0, 0xC0}, {'N', 0, 0, 0xFA}, {'Q', 6, 6, 0x06},
                         {'R', 3, 3, 0x03}, {'X', 0, 0, 0x01}, {'Y', 8, 8, 0x80}, {'H', 0, 0, 0x00},
                         {'Z', 0, 0, 0x00}, {'7', 0, 0, 0x00}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    EXPECT_EQ(TPatternEditorFxMenu::DefaultDigit(char16_t(c.letter), false), c.volumeDigit);
    EXPECT_EQ(TPatternEditorFxMenu::DefaultDigit(char16_t(c.letter), true), c.panningDigit);
    // The amount is looked up by the pair's second character, so the letter is put behind a 0.
    EXPECT_EQ(TPatternEditorFxMenu::DefaultAmount(MakeCharPair(u'0', char16_t(c.letter))),
              c.amount);
  }
  // Only pairs beginning with 0 take an amount.
  EXPECT_EQ(TPatternEditorFxMenu::DefaultAmount(Pair("ZA")), 0);
}

TEST_F(PatternEditorFxMenuTest, ChoosingGlideWritesG8AndShowsTheVolumeColumn) {
  // Hidden beforehand, so that the insertion has to bring the column back for the result to be
  // visible.
  Phrase().SetVolumeColumnVisible(false);
  Phrase().SetCurrentLine(5);
  // In an effect column: the command goes to note column 0.
  Phrase().SetCursorInEffectColumn(1, 2);
  const TPtr<TMenuEntry> menu = mpMenu->BuildVolumeMenu();
  ASSERT_EQ(Utf8(menu->Children()[0]->mCaption), "Gx: Glide towards given note by x semitones");
  // Invoking the entry runs the whole path from its payload: the letter G gets its default volume
  // digit 8 and is written to the cursor's line as "G8".
  Gesture([&] { menu->Children()[0]->Invoke(); });

  EXPECT_EQ(VolumeAt(5, 0), "G8");
  EXPECT_TRUE(Phrase().VolumeColumnIsVisible());
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 0);
  // The cursor is checked by the field under it, as the sub-column number of a field depends on
  // which fields are shown.
  EXPECT_EQ(Phrase().NoteColumnFieldAt(Phrase().CursorSubColumnInNoteColumn()), C::kVolumeField);
  EXPECT_EQ(mLineChanges[5], 1);
  // The help reaches the status line as information.
  ASSERT_EQ(mMessages.size(), 1u);
  EXPECT_EQ(mMessages[0], "0: Gx: Glide towards given note by x semitones");
}

TEST_F(PatternEditorFxMenuTest, PanningCommandGoesToTheCursorsNoteColumn) {
  Phrase().SetPanningColumnVisible(false);
  Phrase().SetCursorInNoteColumn(1, 0);
  // The digit in the pair is not kept: "J0" becomes "J8" through the panning default.
  mpMenu->InsertPanningCommand(Pair("J0"));
  EXPECT_EQ(PanningAt(0, 1), "J8");
  EXPECT_TRUE(Phrase().PanningColumnIsVisible());
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 1);
  EXPECT_EQ(Phrase().NoteColumnFieldAt(Phrase().CursorSubColumnInNoteColumn()), C::kPanningField);
  // Must stop the test when no message came, because back() on an empty vector is undefined.
  ASSERT_FALSE(mMessages.empty());
  EXPECT_EQ(mMessages.back(), "0: Jx: Slide panning left with step x");
}

TEST_F(PatternEditorFxMenuTest, TypedLettersLandWithTheirDefaultAmounts) {
  Phrase().SetSampleEffectsColumnVisible(false);
  Phrase().SetCurrentLine(3);
  Phrase().SetCursorInNoteColumn(1, 0);
  mpMenu->InsertSampleEffect(Pair("0A"));
  EXPECT_EQ(SampleEffectAt(3, 1), "0A");
  EXPECT_EQ(SampleAmountAt(3, 1), 0x5C);
  EXPECT_TRUE(Phrase().SampleEffectsColumnIsVisible());
  // On the number's second character.
  EXPECT_EQ(Phrase().CursorSubColumnInNoteColumn(),
            Phrase().NoteColumnFieldPosition(C::kSampleEffectNumberField) + 1);

  // From an effect column the same kind of pair goes to that effect column, on the line set
  // earlier, and the sample effect in note column 1 is left behind.
  Phrase().SetCursorInEffectColumn(1, 0);
  mpMenu->InsertEffectCommand(Pair("0X"));
  EXPECT_EQ(EffectAt(3, 1), "0X");
  EXPECT_EQ(EffectAmountAt(3, 1), 0x01);
  EXPECT_EQ(Phrase().CursorEffectColumnIndex(), 1);
  // Sub-columns 0 and 1 are the two characters of the number, so the cursor rests on the second
  // one, as it does in the note column.
  EXPECT_EQ(Phrase().CursorSubColumnInEffectColumn(), 1);

  // Unknown letters: digit 0, amount 00.
  mpMenu->InsertVolumeCommand(Pair("Z0"));
  EXPECT_EQ(VolumeAt(3, 0), "Z0");
  // The volume command moved the cursor into the note column, so it has to be put back. The column
  // still holds amount 01 from 0X, which makes the zero below a written value and not a leftover.
  Phrase().SetCursorInEffectColumn(1, 0);
  mpMenu->InsertEffectCommand(Pair("0H"));
  EXPECT_EQ(EffectAmountAt(3, 1), 0);
}

TEST_F(PatternEditorFxMenuTest, EffectColumnZeroEmptiesTheMidiPanning) {
  // Note column 1 is the last shown one.
  Put(2, 1, 48, 0, "40", "M1");
  PutFx(2, 0, "20", 0x10);
  Settle();
  Phrase().SetCurrentLine(2);
  Phrase().SetCursorInEffectColumn(0, 0);
  // While the last shown note column has a MIDI command in its panning, effect column 0 holds that
  // command's value, here 20 and 10. A sample effect written there takes the value's place, so the
  // M1 that refers to it is emptied along with it.
  Gesture([&] { mpMenu->InsertEffectCommand(Pair("0V")); });
  EXPECT_EQ(PanningAt(2, 1), "..");
  EXPECT_EQ(EffectAt(2, 0), "0V");
  EXPECT_EQ(EffectAmountAt(2, 0), 0xFA);
  // Emptying the panning and writing the effect count as one change of the line.
  EXPECT_EQ(mLineChanges[2], 1);
}

TEST_F(PatternEditorFxMenuTest, InsertingBeyondTheShownEffectColumnsShowsMore) {
  ASSERT_EQ(Phrase().NumberOfVisibleEffectColumns(), 2);
  // The cursor is set on a column that is not shown yet. Showing it takes index + 1 = 6 columns,
  // and the ones between become visible as well.
  Phrase().SetCursorInEffectColumn(5, 0);
  mpMenu->InsertEffectCommand(Pair("0S"));
  EXPECT_EQ(Phrase().NumberOfVisibleEffectColumns(), 6);
  EXPECT_EQ(EffectAt(0, 5), "0S");
  EXPECT_EQ(Phrase().CursorEffectColumnIndex(), 5);
}

TEST_F(PatternEditorFxMenuTest, HelpTextsByField) {
  // Marks the effect column cases. It is compared before a field position is looked up, so it is
  // not passed on as a note column field.
  constexpr int kEffect = -1;
  struct TCase {
    const char* what;
    bool midi;
    int engineVersion;
    const char* volume;
    const char* panning;
    const char* sampleEffect;
    const char* effect;
    int field;  // kEffect for effect column 0
    int column;
    const char* expected;
  };
  // The table stores pointers into this string, so it must outlive the cases and stay unchanged
  // while they run.
  const std::string midiCc = "Send MIDI or VSTi CC, xxyy: xx = CCNumber 00-7F, yy = CCValue 00-7F";
  // Volume and panning values are hexadecimal pairs up to 80: "90" is neither a level nor a
  // command and gets the list of available ones, while "FF" is the empty field and gets no help.
  // An M command counts in the last shown note column of a song with MIDI instruments, which is
  // why most rows use column 1 and one uses column 0 to see it refused.
  const TCase cases[] = {
      {"instrument", false, 4, "40", "40", "00", "00", C::kInstrumentField, 1,
       "Set instrument (00 - FE)"},
      {"note", false, 4, "40", "40", "00", "00", C::kNoteField, 1, ""},
      {"volume v3", false, 3, "40", "40", "00", "00", C::kVolumeField, 1,
       "Set volume/velocity (00 - 7F, 80)"},
      {"volume v4", false, 4, "40", "40", "00", "00", C::kVolumeField, 1,
       "Set volume/velocity (00 - 7F, 80) or polyphonic aftertouch for MIDI/VST instruments"},
      {"volume command", false, 4, "R2", "40", "00", "00", C::kVolumeField, 1,
       "Rx: Retrigger note every x ticks"},
      {"volume above 80", false, 4, "90", "40", "00", "00", C::kVolumeField, 1,
       "Unknown volume command. Available commands are: 0-80: SetVolume, G|U|D|I|O|B|Q|R|Y|C: "
       "Volume and sample commands."},
      {"volume empty", false, 4, "FF", "40", "00", "00", C::kVolumeField, 1, ""},
      {"panning level", false, 4, "40", "80", "00", "00", C::kPanningField, 1,
       "Set pan, 00 = full left, 40 = center, 80 = full right"},
      {"panning command", false, 4, "40", "K4", "00", "00", C::kPanningField, 1,
       "Kx: Slide panning right with step x"},
      {"panning unknown", false, 4, "40", "X1", "00", "00", C::kPanningField, 1,
       "Unknown panning command. Available commands are: 0 - 80: SetPanning, "
       "G|U|D|J|K|B|Q|R|Y|C: Panning and sample commands."},
      {"panning unknown midi", true, 4, "40", "X1", "00", "00", C::kPanningField, 1,
       "Unknown panning command. Available commands are: 0 - 80: SetPanning, "
       "G|U|D|J|K|B|Q|R|Y|C: Panning and sample commands, M: MIDI commands."},
      {"panning M without midi", false, 4, "40", "M1", "00", "00", C::kPanningField, 1,
       "Unknown panning command. Available commands are: 0 - 80: SetPanning, J|K|B|Q|R|C: "
       "Panning and sample commands"},
      {"M0", true, 4, "40", "M0", "00", "00", C::kPanningField, 1, midiCc.c_str()},
      {"M1", true, 4, "40", "M1", "00", "00", C::kPanningField, 1,
       "Send MIDI or VSTi Pitchbend, xxyy: xx = PitchValue 00-7F, yy = Fine PitchValue 00-7F"},
      {"M2", true, 4, "40", "M2", "00", "00", C::kPanningField, 1,
       "Send MIDI or VSTi ProgramChange, 00xx: xx = Program 00-7F"},
      {"M3", true, 4, "40", "M3", "00", "00", C::kPanningField, 1,
       "Send MIDI or VSTi Channel Pressure (Channel Aftertouch), 00xx: xx = Pressure 00-7F"},
      {"M1 not in the last column", true, 4, "40", "M1", "00", "00", C::kPanningField, 0,
       "Unknown Send MIDI or VSTi Effect Number. Specify an instrument and try M0 (CC), M1 (PB), "
       "M2 (PC) or M3 (CP)."},
      {"delay", false, 4, "40", "40", "00", "00", C::kDelayField, 1,
       "Set note delay in steps of 1/256ths of a line (00 - FF)"},
      {"sample effect", false, 4, "40", "40", "0N", "00", C::kSampleEffectNumberField, 1,
       "0Nxy: Set auto pan, x = speed, y = depth"},
      {"sample effect empty", false, 4, "40", "40", "00", "00", C::kSampleEffectNumberField, 1,
       "Unknown effect number."},
      {"sample effect track command", false, 4, "40", "40", "0L", "00", C::kSampleEffectNumberField,
       1, "Unknown effect number."},
      {"sample effect amount", false, 4, "40", "40", "0N", "00", C::kSampleEffectAmountField, 1,
       ""},
      {"effect column", false, 4, "40", "40", "00", "0T", kEffect, 0,
       "0Txy: Set tremolo, x = speed, y = depth"},
      {"effect column global", false, 4, "40", "40", "00", "ZT", kEffect, 0,
       "Unknown effect number."},
      {"effect column MIDI value", true, 4, "40", "M0", "00", "20", kEffect, 0, midiCc.c_str()},
      {"effect column MIDI without midi", false, 4, "40", "M0", "00", "20", kEffect, 0,
       "Unknown effect number."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // MIDI support is chosen when the song is constructed, so a case can't reuse the fixture's
    // song.
    TPtr<TVelmoraSong> song(new TVelmoraSong(c.midi ? TVelmoraSong::kMidiInstruments : 0));
    TInstrumentPhrase* phrase = LineEditTest::AddFixturePhrase(*song);
    // The accessor returns a reference, which makes it assignable. The version decides the volume
    // text: 3 gives the plain range and 4 adds aftertouch.
    song->GlobalSongData()->PlaybackEngineVersion() = c.engineVersion;
    TPatternLineNoteColumn fields;
    fields.mNote = TPatternLineNote(48);
    fields.mInstrument = TPatternLineInstr(0);
    fields.mVolume = TPatternLineVolPan(Pair(c.volume));
    fields.mPanning = TPatternLineVolPan(Pair(c.panning));
    fields.mEffectNumber = TPatternLineEffectNumber(Pair(c.sampleEffect));
    TPatternLineEffectColumn effect;
    effect.mNumber = TPatternLineEffectNumber(Pair(c.effect));
    TPatternLine line;
    // The MIDI command sits in the last shown note column.
    line.PutNoteColumn(1, fields, false);
    // Both note columns get the same fields, so that the case with the cursor in column 0 also
    // finds M1 under it.
    line.PutNoteColumn(0, fields, false);
    line.PutEffectColumn(0, effect, false);
    phrase->SetLine(7, line, true);
    phrase->SetCurrentLine(7);
    if (c.field == kEffect) {
      // Sub-column 2 is the first one past the number, on the amount. Help in an effect column
      // still explains the number from there, whereas the amount field of a note column's sample
      // effect gives none.
      phrase->SetCursorInEffectColumn(c.column, 2);
    } else {
      phrase->SetCursorInNoteColumn(c.column, phrase->NoteColumnFieldPosition(c.field));
    }
    const TPtr<TPatternEditorFxMenu> menu(new TPatternEditorFxMenu(phrase));
    EXPECT_EQ(Utf8(menu->CommandHelp()), c.expected);
    // Drops what earlier cases left, so that the size check counts messages of this call alone.
    mMessages.clear();
    menu->ShowCommandHelp();
    // Without help text nothing is sent at all, not even an empty message.
    if (*c.expected) {
      ASSERT_EQ(mMessages.size(), 1u);
      EXPECT_EQ(mMessages[0], std::string("0: ") + c.expected);
    } else {
      EXPECT_TRUE(mMessages.empty());
    }
  }
}

TEST_F(PatternEditorFxMenuTest, AVanishedPhraseTakesNoCommand) {
  // Taken from the fixture's phrase, to show at the end that commands for a removed phrase did not
  // land in the one that remains.
  const std::string before = PhraseXml();
  TPtr<TPatternEditorFxMenu> menu(new TPatternEditorFxMenu(mpPhrase));
  {
    // The fixture's phrase stays; a second one goes away.
    auto& generator = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
    TInstrumentPhrase* doomed = generator.InsertPhrase(1);
    menu = new TPatternEditorFxMenu(doomed);
    // The menu was built while the phrase existed and is used after its removal, so it has to
    // notice by itself that its phrase is gone.
    generator.DeletePhrase(1);
  }
  menu->InsertVolumeCommand(Pair("G0"));
  menu->InsertPanningCommand(Pair("G0"));
  menu->InsertSampleEffect(Pair("0A"));
  menu->InsertEffectCommand(Pair("0A"));
  menu->ShowCommandHelp();
  EXPECT_TRUE(menu->CommandHelp().IsEmpty());
  // The menu is still built and can be dereferenced; it just has no rows.
  EXPECT_EQ(menu->BuildSampleEffectMenu()->Children().Count(), 0);
  EXPECT_TRUE(mMessages.empty());
  EXPECT_EQ(PhraseXml(), before);
}

}  // namespace velmora
