/*
 * Offers the effect commands a phrase can hold as lists and menus, writes a chosen command into
 * the cursor line, and explains the command under the cursor in a message. Constant tables of
 * letters and texts feed all three, so a row changed there changes the lists, the menus and the
 * help together. A menu entry calls one of the insert methods, which change a copy of the current
 * line, store it, show the column concerned and move the cursor onto the new command. The help
 * comes last, because it reads the stored line and the cursor position back from the phrase.
 */
#include "editors/phrase/PatternEditorFxMenu.h"

#include <algorithm>
#include <span>

#include "editors/phrase/PatternLineEditor.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// One command as the lists, menus and help present it. The letter is the key: it is the first
// character of a volume or panning value ("G8"), but the second character of an effect number
// ("0G").
struct TCommandRow {
  char16_t mLetter;
  const char16_t* mShortName;
  const char16_t* mDescription;
};

// The rows from here to the cut row are shared by the volume and panning tables, so both columns
// show the same text for the same letter.
constexpr TCommandRow kGlideRow{u'G', u"Glide", u"Gx: Glide towards given note by x semitones"};
constexpr TCommandRow kPitchUpRow{u'U', u"Pitch Up", u"Ux: Slide pitch up by x semitones"};
constexpr TCommandRow kPitchDownRow{u'D', u"Pitch Down", u"Dx: Slide pitch down by x semitones"};
constexpr TCommandRow kFadeInRow{u'I', u"Fade In", u"Ix: Fade volume in by x volume units"};
constexpr TCommandRow kFadeOutRow{u'O', u"Fade Out", u"Ox: Fade volume out by x volume units"};
constexpr TCommandRow kBackwardsRow{u'B', u"Backwards",
                                    u"Bx: Play sample backwards (x = 0) or forwards (x = 1)"};
constexpr TCommandRow kDelayRow{u'Q', u"Delay", u"Qx: Delay note by x ticks (0 - TPL)"};
constexpr TCommandRow kRetriggerRow{u'R', u"Retrigger", u"Rx: Retrigger note every x ticks"};
constexpr TCommandRow kMaybeRow{u'Y', u"MaYbe", u"Yx: MaYbe trigger note with probability x"};
constexpr TCommandRow kCutRow{u'C', u"Cut", u"Cx: Cut note after x ticks (0 - TPL)"};

// The order of the rows is the order of the menu entries. Letters must stay unique within a table,
// since FindRow stops at the first match.
constexpr TCommandRow kVolumeRows[] = {kGlideRow,   kPitchUpRow,   kPitchDownRow, kFadeInRow,
                                       kFadeOutRow, kBackwardsRow, kDelayRow,     kRetriggerRow,
                                       kMaybeRow,   kCutRow};

// The volume rows plus J and K, which slide the panning. M is accepted in this column too, but has
// no row: PanningHelp handles it before it looks here.
constexpr TCommandRow kPanningRows[] = {
    kGlideRow,
    kPitchUpRow,
    kPitchDownRow,
    kFadeInRow,
    kFadeOutRow,
    {u'J', u"Pan Left", u"Jx: Slide panning left with step x"},
    {u'K', u"Pan Right", u"Kx: Slide panning right with step x"},
    kBackwardsRow,
    kDelayRow,
    kRetriggerRow,
    kMaybeRow,
    kCutRow};

// The letters that follow a leading 0. They share no letter with kTrackRows, which lets an effect
// column search both tables for the same prefix.
constexpr TCommandRow kSampleRows[] = {
    {u'A', u"Arpeggio", u"0Axy: Set arpeggio, x/y = first/second note offset in semitones"},
    {u'U', u"Pitch Up", u"0Uxx: Slide pitch up by xx 1/16ths of a semitone"},
    {u'D', u"Pitch Down", u"0Dxx: Slide pitch down by xx 1/16ths of a semitone"},
    {u'G', u"Glide", u"0Gxx: Glide towards given note by xx 1/16ths of a semitone"},
    {u'I', u"Fade In", u"0Ixx: Fade volume in by xx volume units"},
    {u'O', u"Fade Out", u"0Oxx: Fade volume out by xx volume units"},
    {u'C', u"Cut", u"0Cxy: Cut volume to x after y ticks"},
    {u'Q', u"Delay", u"0Qxx: Delay note by xx ticks"},
    {u'M', u"Volume", u"0Mxx: Set note volume to xx"},
    {u'S', u"Slice", u"0Sxx: Trigger sample slice number xx or offset xx"},
    {u'B', u"Backwards", u"0Bxx: Play sample backwards (xx = 00) or forwards (xx = 01)"},
    {u'R', u"Retrigger", u"0Rxy: Retrigger line every y ticks with volume factor x (see manual)"},
    {u'Y', u"MaYbe",
     u"0Yxx: MaYbe trigger line with probability xx, 00 = mutually exclusive note columns"},
    {u'V', u"Vibrato", u"0Vxy: Set vibrato, x = speed, y = depth"},
    {u'T', u"Tremolo", u"0Txy: Set tremolo, x = speed, y = depth"},
    {u'N', u"Autopan", u"0Nxy: Set auto pan, x = speed, y = depth"},
    {u'E', u"Envelope", u"0Exx: Set active envelopes' position to offset xx"}};

// Also written with a leading 0, but offered by the effect column menu only, not by the one for a
// note column's sample effect.
constexpr TCommandRow kTrackRows[] = {
    {u'L', u"Volume", u"0Lxx: Set track volume level, 00 = -INF, FF = +3db"},
    {u'P', u"Panning", u"0Pxx: Set track pan, 00 = full left, 80 = center, FF = full right"},
    {u'W', u"Surround", u"0Wxx: Set track surround width, 00 = min, FF = max"},
    {u'J', u"Routing",
     u"0Jxx: Set track routing, 01 upwards = hardware channels, FF downwards = parent groups"},
    {u'X', u"Kill", u"0Xxx: Stop all notes and FX (xx = 00), or only effect xx (xx > 00)"}};

// Written with a leading Z instead of 0. Letters such as T, L and D return here with another
// meaning, so the first character must be checked before a table is chosen.
constexpr TCommandRow kGlobalRows[] = {
    {u'T', u"Tempo", u"ZTxx: Set tempo to xx BPM (20-FF, 00 = stop song)"},
    {u'L', u"LPB", u"ZLxx: Set Lines Per Beat to xx lines"},
    {u'K', u"Ticks", u"ZKxx: Set Ticks Per Line to xx ticks (01-10)"},
    {u'G', u"Groove", u"ZGxx: Enable (xx = 01) or disable (xx = 00) groove"},
    {u'B', u"Break", u"ZBxx: Break pattern and jump to line xx in next"},
    {u'D', u"Delay", u"ZDxx: Delay (pause) pattern for xx lines"}};

// Default volume digit, panning digit and amount by letter, A to Y; Z and
// anything else take 0 and 00.
struct TDefaults {
  // Digits are kept as numbers and added to the character '0' on insertion, so they must stay
  // within 0 to 9.
  int8_t mVolumeDigit;
  int8_t mPanningDigit;
  // Applies to commands with a leading 0; DefaultAmount ignores it for other prefixes.
  uint8_t mAmount;
};
// Indexed by letter minus 'A', so the 25 entries must stay in alphabetical order, and a letter
// without a command, such as F or H, still needs its entry. C is index 2: digit 6 in both columns
// and amount 0xA3.
constexpr TDefaults kDefaults[] = {
    {0, 0, 0x5C} /*A*/, {0, 0, 0x00} /*B*/, {6, 6, 0xA3} /*C*/, {8, 8, 0x10} /*D*/,
    {0, 0, 0x80} /*E*/, {0, 0, 0x00} /*F*/, {8, 8, 0xA0} /*G*/, {0, 0, 0x00} /*H*/,
    {8, 8, 0x10} /*I*/, {0, 8, 0x00} /*J*/, {0, 8, 0x00} /*K*/, {0, 0, 0xC0} /*L*/,
    {0, 0, 0x20} /*M*/, {0, 0, 0xFA} /*N*/, {8, 8, 0x10} /*O*/, {0, 0, 0x80} /*P*/,
    {6, 6, 0x06} /*Q*/, {3, 3, 0x03} /*R*/, {0, 0, 0x00} /*S*/, {0, 0, 0xFA} /*T*/,
    {8, 8, 0x10} /*U*/, {0, 0, 0xFA} /*V*/, {0, 0, 0x00} /*W*/, {0, 0, 0x01} /*X*/,
    {8, 8, 0x80} /*Y*/};

// The range check matches the 25 entries of kDefaults. Z, digits and lower-case letters give null,
// which both callers turn into 0. G gives index 6, the entry {8, 8, 0xA0}.
const TDefaults* DefaultsOf(char16_t letter) {
  return (letter >= u'A' && letter <= u'Y') ? &kDefaults[letter - u'A'] : nullptr;
}

TPatternEditorFxMenu::TCommands CommandList(std::span<const TCommandRow> rows) {
  TPatternEditorFxMenu::TCommands commands;
  for (const TCommandRow& row : rows) {
    commands.Append({int64_t(row.mLetter), TString(row.mShortName), TString(row.mDescription)});
  }
  return commands;
}

// Null when no row has the letter. The result points into the table passed in, so it stays valid
// after the call only because callers pass the constant tables above.
const TCommandRow* FindRow(std::span<const TCommandRow> rows, char16_t letter) {
  for (const TCommandRow& row : rows) {
    if (row.mLetter == letter) {
      return &row;
    }
  }
  return nullptr;
}

// The description of the letter's row, or the given text when the table has no such row.
TString DescriptionOr(std::span<const TCommandRow> rows, char16_t letter, const char16_t* other) {
  const TCommandRow* row = FindRow(rows, letter);
  return TString(row ? row->mDescription : other);
}

// Only the second character is looked at, so the caller must already know that the panning field
// holds an M command: "M1" gives the pitch bend text.
const char16_t* MidiCommandText(TPatternLineCharPair panning) {
  switch (SecondChar(panning)) {
    case u'0': return u"Send MIDI or VSTi CC, xxyy: xx = CCNumber 00-7F, yy = CCValue 00-7F";
    case u'1':
      return u"Send MIDI or VSTi Pitchbend, xxyy: xx = PitchValue 00-7F, yy = Fine PitchValue "
             u"00-7F";
    case u'2': return u"Send MIDI or VSTi ProgramChange, 00xx: xx = Program 00-7F";
    case u'3':
      return u"Send MIDI or VSTi Channel Pressure (Channel Aftertouch), 00xx: xx = Pressure "
             u"00-7F";
    default: return u"";
  }
}

constexpr const char16_t* kUnknownEffect = u"Unknown effect number.";

// Tells a plain level from a command by its first character, as levels run from 00 to 80. A 9 is
// neither a level nor a letter of the tables, so it ends in the "unknown command" texts.
bool IsLevelChar(char16_t c) { return c >= u'0' && c <= u'8'; }

// Null when the phrase's document root is not a song; the callers below check for it.
TVelmoraSong* SongOf(const TInstrumentPhrase& phrase) {
  return dynamic_cast<TVelmoraSong*>(phrase.DocumentRoot());
}

// One of the two kinds of instrument being enabled is enough. Without a song the answer is no, and
// the help then leaves out the MIDI commands.
bool MidiIsAllowed(const TInstrumentPhrase& phrase) {
  const TVelmoraSong* song = SongOf(phrase);
  return song && (song->MidiInstrumentsEnabled() || song->PluginInstrumentsEnabled());
}

// Falls back to 0 without a song or its global data, which VolumeHelp treats like any version
// below 4.
int PlaybackEngineVersion(const TInstrumentPhrase& phrase) {
  const TVelmoraSong* song = SongOf(phrase);
  TGlobalSongData* data = song ? song->GlobalSongData() : nullptr;
  return data ? data->PlaybackEngineVersion().Value() : 0;
}

TString VolumeHelp(const TInstrumentPhrase& phrase, TPatternLineVolPan volume) {
  if (volume.IsEmpty()) {
    return TString();
  }
  // Commands are told from levels by the first character: "G8" finds the glide row, "40" goes on
  // to the level text, and "95" gets the list of available commands.
  if (!IsLevelChar(FirstChar(volume.mValue))) {
    return DescriptionOr(kVolumeRows, FirstChar(volume.mValue),
                         u"Unknown volume command. Available commands are: 0-80: SetVolume, "
                         u"G|U|D|I|O|B|Q|R|Y|C: Volume and sample commands.");
  }
  // Polyphonic aftertouch is mentioned only from playback engine version 4 on.
  return TString(PlaybackEngineVersion(phrase) < 4
                     ? u"Set volume/velocity (00 - 7F, 80)"
                     : u"Set volume/velocity (00 - 7F, 80) or polyphonic aftertouch for "
                       u"MIDI/VST instruments");
}

TString PanningHelp(const TInstrumentPhrase& phrase, int column, TPatternLineVolPan panning) {
  if (panning.IsEmpty()) {
    return TString();
  }
  const char16_t first = FirstChar(panning.mValue);
  const bool midi = MidiIsAllowed(phrase);
  if (IsLevelChar(first)) {
    return TString(u"Set pan, 00 = full left, 40 = center, 80 = full right");
  }
  // Must come before the table lookup, because kPanningRows has no M row and would report the
  // command as unknown even where MIDI is allowed.
  if (first == u'M') {
    if (!midi) {
      return TString(
          u"Unknown panning command. Available commands are: 0 - 80: SetPanning, "
          u"J|K|B|Q|R|C: Panning and sample commands");
    }
    const TPatternLine& line = phrase.Line(phrase.CurrentLine());
    // An M command is explained only in the last visible note column, and only if effect column 0
    // of the line serves as its value. In other places the user is told what to enter instead.
    if (column == phrase.NumberOfVisibleNoteColumns() - 1 && IsMidiValueColumn(phrase, line, 0)) {
      return TString(MidiCommandText(panning.mValue));
    }
    return TString(
        u"Unknown Send MIDI or VSTi Effect Number. Specify an instrument and try M0 (CC), M1 "
        u"(PB), M2 (PC) or M3 (CP).");
  }
  // The two fallback texts differ only in the M commands, which are named only where MIDI is
  // allowed.
  return DescriptionOr(kPanningRows, first,
                       midi ? u"Unknown panning command. Available commands are: 0 - 80: "
                              u"SetPanning, G|U|D|J|K|B|Q|R|Y|C: Panning and sample commands, "
                              u"M: MIDI commands."
                            : u"Unknown panning command. Available commands are: 0 - 80: "
                              u"SetPanning, G|U|D|J|K|B|Q|R|Y|C: Panning and sample commands.");
}

TString SampleEffectHelp(const TInstrumentPhrase& phrase, TPatternLineCharPair pair) {
  // The prefix check keeps a global command such as "ZT" from being explained as the sample
  // command T, since the lookup below sees only the second letter.
  if (!phrase.IsEffectCommandValid(pair) || FirstChar(pair) != u'0') {
    return TString(kUnknownEffect);
  }
  return DescriptionOr(kSampleRows, SecondChar(pair), u"Unknown sample effect number.");
}

TString EffectColumnHelp(const TInstrumentPhrase& phrase, int column, TPatternLineCharPair pair) {
  const TPatternLine& line = phrase.Line(phrase.CurrentLine());
  // This comes before the validity check, because here effect column 0 holds the data of the M
  // command in the last visible note column, not a command of its own. The text is therefore
  // chosen by that panning field.
  if (MidiIsAllowed(phrase) && column == 0 && IsMidiValueColumn(phrase, line, 0)) {
    const int last = phrase.NumberOfVisibleNoteColumns() - 1;
    return TString(MidiCommandText(line.NoteColumn(last).mPanning.mValue));
  }
  if (!phrase.IsEffectCommandValid(pair)) {
    return TString(kUnknownEffect);
  }
  const char16_t letter = SecondChar(pair);
  // Stays null for a prefix other than 0 or Z and for a letter without a row; both end in the
  // general hint below.
  const TCommandRow* row = nullptr;
  if (FirstChar(pair) == u'0') {
    row = FindRow(kTrackRows, letter);
    // The order of the two lookups doesn't matter as long as the tables share no letter.
    row = row ? row : FindRow(kSampleRows, letter);
  } else if (FirstChar(pair) == u'Z') {
    row = FindRow(kGlobalRows, letter);
  }
  // A phrase takes no device command, so the device texts never apply here.
  return TString(row ? row->mDescription
                     : u"Unknown effect number. Try 'xyzz' with x = effect to automate, y = "
                       u"parameter to automate, zz = value.");
}

}  // namespace

// Methods that work on the phrase fetch it again through Get() on each call and return early, or
// fall back to a neutral result, when it is null.
TPatternEditorFxMenu::TPatternEditorFxMenu(TInstrumentPhrase* phrase) : mPhrase(phrase) {}

TPatternEditorFxMenu::~TPatternEditorFxMenu() = default;

TPatternEditorFxMenu::TCommands TPatternEditorFxMenu::VolumeCommands() {
  return CommandList(kVolumeRows);
}

TPatternEditorFxMenu::TCommands TPatternEditorFxMenu::PanningCommands() {
  return CommandList(kPanningRows);
}

// The full table, whatever the phrase accepts; only the menus leave out commands the phrase
// rejects.
TPatternEditorFxMenu::TCommands TPatternEditorFxMenu::SampleCommands() {
  return CommandList(kSampleRows);
}

TPatternEditorFxMenu::TCommands TPatternEditorFxMenu::TrackCommands() {
  return CommandList(kTrackRows);
}

TPatternEditorFxMenu::TCommands TPatternEditorFxMenu::GlobalCommands() {
  return CommandList(kGlobalRows);
}

// Returns a number, not a character. For G it is 8 in both columns; for J it is 8 in the panning
// column and 0 in the volume column.
int TPatternEditorFxMenu::DefaultDigit(char16_t letter, bool panning) {
  const TDefaults* defaults = DefaultsOf(letter);
  if (!defaults || letter < u'B') {
    return 0;
  }
  return panning ? defaults->mPanningDigit : defaults->mVolumeDigit;
}

// "0C" gives 0xA3, while "ZT" gives 0 although the T entry holds 0xFA, because the amounts belong
// to commands with a leading 0.
int TPatternEditorFxMenu::DefaultAmount(TPatternLineCharPair pair) {
  const TDefaults* defaults = DefaultsOf(SecondChar(pair));
  return (FirstChar(pair) == u'0' && defaults) ? defaults->mAmount : 0;
}

// ---- menus

TPtr<TMenuEntry> TPatternEditorFxMenu::BuildVolumeMenu() { return BuildLevelMenu(false); }

TPtr<TMenuEntry> TPatternEditorFxMenu::BuildPanningMenu() { return BuildLevelMenu(true); }

TPtr<TMenuEntry> TPatternEditorFxMenu::BuildLevelMenu(bool panning) {
  TMenuEntry::TEntries entries;
  // Each entry's callback holds a copy of this pointer, as it runs long after this method has
  // returned.
  TPtr<TPatternEditorFxMenu> self(this);
  // The tables differ in length and so in type; the explicit spans give both branches of the
  // choice one common type.
  for (const TCommandRow& row : panning ? std::span<const TCommandRow>(kPanningRows)
                                        : std::span<const TCommandRow>(kVolumeRows)) {
    // The '0' is only a filler: InsertLevelCommand reads the letter and sets the default digit
    // itself.
    const TPatternLineCharPair pair = MakeCharPair(row.mLetter, u'0');
    TPtr<TMenuEntry> entry(new TMenuEntry([self, pair, panning] {
      if (panning) {
        self->InsertPanningCommand(pair);
      } else {
        self->InsertVolumeCommand(pair);
      }
    }));
    entry->SetCaption(TString(row.mDescription));
    // The payload here is the bare letter, unlike the sample menus, which store the parsed pair.
    entry->SetPayload(uint64_t(row.mLetter));
    entries.Append(entry);
  }
  TPtr<TMenuEntry> menu = TMenuEntry::ConstructSubMenu(entries);
  menu->SetCaption(TString(panning ? u"Panning Commands" : u"Volume Commands"));
  return menu;
}

TPtr<TMenuEntry> TPatternEditorFxMenu::BuildSampleEffectMenu() { return BuildSampleMenu(false); }

TPtr<TMenuEntry> TPatternEditorFxMenu::BuildEffectColumnMenu() { return BuildSampleMenu(true); }

// Serves a note column's sample effect and the effect columns. The flag decides both which method
// an entry calls and whether the track commands are added.
TPtr<TMenuEntry> TPatternEditorFxMenu::BuildSampleMenu(bool effectColumn) {
  TMenuEntry::TEntries entries;
  TPtr<TPatternEditorFxMenu> self(this);
  const TInstrumentPhrase* phrase = mPhrase.Get();
  auto add = [&](std::span<const TCommandRow> rows) {
    for (const TCommandRow& row : rows) {
      const TPatternLineCharPair pair = MakeCharPair(u'0', row.mLetter);
      // Commands the phrase rejects get no entry. With no phrase all are skipped, so the result is
      // an empty sub-menu rather than null.
      if (!phrase || !phrase->IsEffectCommandValid(pair)) {
        continue;
      }
      // Captured by value, since pair is gone once the loop moves on, while the enclosing add
      // lambda may use references because it runs only within this method.
      TPtr<TMenuEntry> entry(new TMenuEntry([self, pair, effectColumn] {
        if (effectColumn) {
          self->InsertEffectCommand(pair);
        } else {
          self->InsertSampleEffect(pair);
        }
      }));
      entry->SetCaption(TString(row.mDescription));
      entry->SetPayload(uint64_t(ParseBase36Pair(pair)));
      entries.Append(entry);
    }
  };
  add(kSampleRows);
  if (effectColumn) {
    add(kTrackRows);
  }
  TPtr<TMenuEntry> menu = TMenuEntry::ConstructSubMenu(entries);
  menu->SetCaption(TString(u"Sample Commands"));
  return menu;
}

// ---- inserting

int TPatternEditorFxMenu::TargetNoteColumn() const {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  // With the cursor in the effect columns the command goes to note column 0. The lower bound
  // guards against a negative index, which CommandHelp checks for as well.
  return (phrase && phrase->IsCursorInNoteColumns()) ? std::max(0, phrase->CursorNoteColumnIndex())
                                                     : 0;
}

void TPatternEditorFxMenu::InsertVolumeCommand(TPatternLineCharPair pair) {
  InsertLevelCommand(pair, false);
}

void TPatternEditorFxMenu::InsertPanningCommand(TPatternLineCharPair pair) {
  InsertLevelCommand(pair, true);
}

// Shared by volume and panning. Only the letter of the pair counts; its second character is
// replaced by the default digit.
void TPatternEditorFxMenu::InsertLevelCommand(TPatternLineCharPair pair, bool panning) {
  TInstrumentPhrase* phrase = mPhrase.Get();
  if (!phrase) {
    return;
  }
  const int column = TargetNoteColumn();
  const int index = phrase->CurrentLine();
  const char16_t letter = FirstChar(pair);
  // G has the default 8, so the field becomes "G8"; R becomes "R3".
  const TPatternLineVolPan value(
      MakeCharPair(letter, char16_t(u'0' + DefaultDigit(letter, panning))));
  // The edit is made on a copy and handed back through SetLine, so the other fields of the line
  // keep their values.
  TPatternLine line(phrase->Line(index), index);
  if (panning) {
    line.SetPanning(column, value);
  } else {
    line.SetVolume(column, value);
  }
  phrase->SetLine(index, line, true);
  if (panning) {
    // The column is shown before its field position is asked for, so that the cursor is placed in
    // a field the user can see.
    phrase->SetPanningColumnVisible(true);
  } else {
    phrase->SetVolumeColumnVisible(true);
  }
  phrase->SetCursorInNoteColumn(
      column, phrase->NoteColumnFieldPosition(panning ? TPatternLineContainer::kPanningField
                                                      : TPatternLineContainer::kVolumeField));
  // Must stay last: the help is found from the stored line and the new cursor position, not from
  // the pair.
  ShowCommandHelp();
}

// Works like InsertLevelCommand, but fills two fields: the effect number and its default amount.
// "0D" is stored with amount 0x10.
void TPatternEditorFxMenu::InsertSampleEffect(TPatternLineCharPair pair) {
  TInstrumentPhrase* phrase = mPhrase.Get();
  if (!phrase) {
    return;
  }
  const int column = TargetNoteColumn();
  const int index = phrase->CurrentLine();
  TPatternLine line(phrase->Line(index), index);
  line.SetSampleEffectNumber(column, TPatternLineEffectNumber(pair));
  line.SetSampleEffectAmount(column, TPatternLineEffectValue(uint8_t(DefaultAmount(pair))));
  phrase->SetLine(index, line, true);
  phrase->SetSampleEffectsColumnVisible(true);
  // One position past the start of the number field, matching the position 1 that
  // InsertEffectCommand uses.
  phrase->SetCursorInNoteColumn(
      column, phrase->NoteColumnFieldPosition(TPatternLineContainer::kSampleEffectNumberField) + 1);
  ShowCommandHelp();
}

void TPatternEditorFxMenu::InsertEffectCommand(TPatternLineCharPair pair) {
  TInstrumentPhrase* phrase = mPhrase.Get();
  if (!phrase) {
    return;
  }
  // With the cursor in the note columns the command goes to effect column 0.
  const int column =
      phrase->IsCursorInEffectColumns() ? std::max(0, phrase->CursorEffectColumnIndex()) : 0;
  const int index = phrase->CurrentLine();
  TPatternLine line(phrase->Line(index), index);
  line.SetEffectNumber(column, TPatternLineEffectNumber(pair));
  line.SetEffectAmount(column, TPatternLineEffectValue(uint8_t(DefaultAmount(pair))));
  // This is -1 when no note column is visible, hence the check before it is used as an index.
  const int last = phrase->NumberOfVisibleNoteColumns() - 1;
  // Effect column 0 no longer carries a MIDI command's value.
  if (column == 0 && last >= 0 && IsMidiCommand(line.NoteColumn(last).mPanning.mValue)) {
    // If the M command stayed, the number just written could be taken for its value, as
    // EffectColumnHelp does before it looks at the command itself.
    line.SetPanning(last, TPatternLineVolPan());
  }
  phrase->SetLine(index, line, true);
  // Shows just enough columns to include the one written, up to the maximum, and hides none within
  // that limit: writing to column 0 turns 0 visible columns into 1 but leaves 3 at 3.
  phrase->SetNumberOfVisibleEffectColumns(
      std::min(std::max(phrase->NumberOfVisibleEffectColumns(), column + 1),
               TPatternLineContainer::kMaxEffectColumns));
  phrase->SetCursorInEffectColumn(column, 1);
  ShowCommandHelp();
}

// ---- help

TString TPatternEditorFxMenu::CommandHelp() const {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  if (!phrase) {
    return TString();
  }
  const TPatternLine& line = phrase->Line(phrase->CurrentLine());
  // Effect columns are handled first, as the rest of the method needs a valid note column index.
  if (phrase->IsCursorInEffectColumns()) {
    const int column = phrase->CursorEffectColumnIndex();
    return EffectColumnHelp(*phrase, column, line.EffectColumn(column).mNumber.mValue);
  }
  const int column = phrase->CursorNoteColumnIndex();
  // A negative index means there is no note column to read, so it must be caught before NoteColumn
  // is called.
  if (column < 0) {
    return TString();
  }
  const TPatternLineNoteColumn& fields = line.NoteColumn(column);
  using C = TPatternLineContainer;
  // The phrase maps the cursor's sub-column to a field, so the help needs no fixed positions here.
  // Fields not listed, such as the note itself, give no text.
  switch (phrase->NoteColumnFieldAt(phrase->CursorSubColumnInNoteColumn())) {
    case C::kInstrumentField: return TString(u"Set instrument (00 - FE)");
    case C::kVolumeField: return VolumeHelp(*phrase, fields.mVolume);
    case C::kPanningField: return PanningHelp(*phrase, column, fields.mPanning);
    case C::kDelayField: return TString(u"Set note delay in steps of 1/256ths of a line (00 - FF)");
    case C::kSampleEffectNumberField: return SampleEffectHelp(*phrase, fields.mEffectNumber.mValue);
    default: return TString();
  }
}

// Where CommandHelp has nothing to say, no message is sent.
void TPatternEditorFxMenu::ShowCommandHelp() const {
  const TString text = CommandHelp();
  if (!text.IsEmpty()) {
    ShowMessage(ExpandProductMacros(text), kInfoMessage);
  }
}

}  // namespace velmora
