/*
 * Implements a phrase: a container of pattern lines with its own length, column layout, shuffle,
 * trigger options and cursor. Changes of the length and layout members clamp the current line and
 * the cursor through observers. The cursor is one number that counts across the visible note
 * columns and then the effect columns, so code that alters the layout or swaps columns must work
 * out its place anew. Generator, instrument and song are looked up through the parents when needed
 * and may be null. Preset files go through the instrument's file handler while this phrase is
 * selected.
 */
#include "model/instrument/InstrumentPhrase.h"

#include <algorithm>
#include <optional>

#include "foundation/text/ValueText.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int kPhraseStored = kMemberWritten | kMemberUndoable;
// Names the subfolder for the preset libraries and for the user's own presets alike, so both must
// be looked up by this constant.
const char16_t kPhrasesFolder[] = u"Phrases";
const char16_t kDefaultPhraseNamePrefix[] = u"Phrase";

bool IsBlankOrDigit(char16_t c) { return c == u' ' || (c >= u'0' && c <= u'9'); }

// "Phrase" and at least one more character, all blanks or digits.
bool IsDefaultPhraseName(const TString& name) {
  const TString prefix(kDefaultPhraseNamePrefix);
  // The length test rejects a bare "Phrase". "Phrase 01" and "Phrase12" pass, while "Phrase 1b"
  // fails in the loop below.
  if (name.Length() <= prefix.Length() || name.SubString(0, prefix.Length()) != prefix) {
    return false;
  }
  for (int i = prefix.Length(); i < name.Length(); ++i) {
    if (!IsBlankOrDigit(name.CharAt(i))) {
      return false;
    }
  }
  return true;
}

// Null when the node's document root is not a song, so callers need a fallback.
TVelmoraSong* SongOf(const TDocumentNode& node) {
  return dynamic_cast<TVelmoraSong*>(node.DocumentRoot());
}

}  // namespace

TInstrumentPhrase::TInstrumentPhrase() : mpTriggerOptions(new TInstrumentPhraseTriggerOptions()) {
  // The lists are filled to full length up front, because the mute, solo and swap methods index
  // the column lists up to kMaxNoteColumns without asking for their count.
  for (int i = 0; i < kShuffleAmountCount; ++i) {
    mShuffleAmounts.Append(0);
  }
  for (int i = 0; i < kMaxNoteColumns; ++i) {
    mNoteColumnNames.Append(TString());
    mNoteColumnStates.Append(TSequencerTrackTypes::kActive);
  }
  VELMORA_ADD_MEMBER(mName, kPhraseStored);
  VELMORA_ADD_MEMBER(mLinesPerBeat, kPhraseStored);
  VELMORA_ADD_MEMBER(mShuffleIsActive, kPhraseStored);
  VELMORA_ADD_LIST_MEMBER(mShuffleAmounts, kPhraseStored);
  VELMORA_ADD_MEMBER(mNumberOfLines, kPhraseStored);
  VELMORA_ADD_MEMBER(mVisibleNoteColumns, kPhraseStored);
  VELMORA_ADD_MEMBER(mVisibleEffectColumns, kPhraseStored);
  VELMORA_ADD_LIST_MEMBER(mNoteColumnNames, kPhraseStored);
  VELMORA_ADD_LIST_MEMBER(mNoteColumnStates, kPhraseStored);
  VELMORA_ADD_MEMBER(mInstrumentColumnIsVisible, kPhraseStored);
  VELMORA_ADD_MEMBER(mVolumeColumnIsVisible, kPhraseStored);
  VELMORA_ADD_MEMBER(mPanningColumnIsVisible, kPhraseStored);
  VELMORA_ADD_MEMBER(mDelayColumnIsVisible, kPhraseStored);
  VELMORA_ADD_MEMBER(mSampleEffectsColumnIsVisible, kPhraseStored);
  AddChildNode(mpTriggerOptions.Get(), MemberElementName(u"mpTriggerOptions"), kPhraseStored);
  // Registered without flags: the current line and the cursor are editing state, neither written
  // to files nor undone.
  VELMORA_ADD_MEMBER(mCurrentLine, 0);
  VELMORA_ADD_MEMBER(mCursorPosition, 0);
  UpdateElementName();
  mNumberOfLines.AddObserver(this, &TInstrumentPhrase::ClampCurrentLine, kDeliverDirect);
  // Each of these members affects how many cursor positions a line has, so a change of one can
  // leave the cursor past the end.
  for (TObservable* pLayout : {static_cast<TObservable*>(&mVisibleNoteColumns),
                               static_cast<TObservable*>(&mVisibleEffectColumns),
                               static_cast<TObservable*>(&mInstrumentColumnIsVisible),
                               static_cast<TObservable*>(&mVolumeColumnIsVisible),
                               static_cast<TObservable*>(&mPanningColumnIsVisible),
                               static_cast<TObservable*>(&mDelayColumnIsVisible),
                               static_cast<TObservable*>(&mSampleEffectsColumnIsVisible)}) {
    pLayout->AddObserver(this, &TInstrumentPhrase::ClampCursor, kDeliverDirect);
  }
}

TInstrumentPhrase::~TInstrumentPhrase() { DetachAll(); }

// Looks past the list that holds the phrase. The result is null while the phrase has no generator
// as its parent, which the callers check.
TInstrumentPhraseGenerator* TInstrumentPhrase::PhraseGenerator() const {
  return dynamic_cast<TInstrumentPhraseGenerator*>(ParentSkippingLists());
}

TVelmoraInstrument* TInstrumentPhrase::Instrument() const {
  const TInstrumentPhraseGenerator* pGenerator = PhraseGenerator();
  return pGenerator ? pGenerator->Instrument() : nullptr;
}

int TInstrumentPhrase::PhraseIndex() const {
  const TInstrumentPhraseGenerator* pGenerator = PhraseGenerator();
  return pGenerator ? pGenerator->IndexOfPhrase(this) : -1;
}

// ---- names

TString TInstrumentPhrase::DisplayName() const {
  // Numbers count from 1 with two digits: index 0 gives 01, and a phrase in no generator, with
  // index -1, gives 00.
  const TString number = IntToString(PhraseIndex() + 1, TString(u"%.2d"));
  const TString name = mName.Value();
  if (name.Length() == 0) {
    return number;
  }
  // A default name carries its own number and stands alone, while "Bass" at index 2 becomes "03 -
  // Bass".
  if (IsDefaultPhraseName(name)) {
    return name;
  }
  return number + u" - " + name;
}

TString TInstrumentPhrase::ShortDisplayName() const {
  const TString name = mName.Value();
  // Shows the current position, which may differ from the number in a default name: "Phrase 12" at
  // index 0 gives 01.
  if (name.Length() == 0 || IsDefaultPhraseName(name)) {
    return IntToString(PhraseIndex() + 1, TString(u"%.2d"));
  }
  return DisplayName();
}

// ---- columns

void TInstrumentPhrase::ToggleNoteColumnMute(int index) {
  if (index < 0 || index >= kMaxNoteColumns) {
    return;
  }
  TObservableTrackState& state = mNoteColumnStates[index];
  // Any state other than active counts as muted and turns active; an active column turns off.
  state.SetValue(state.Value() != TSequencerTrackTypes::kActive ? TSequencerTrackTypes::kActive
                                                                : TSequencerTrackTypes::kOff);
  // A mute by hand ends the solo, so the next solo of that column solos it afresh instead of
  // activating all columns.
  mSoloNoteColumn = -1;
}

void TInstrumentPhrase::ToggleNoteColumnSolo(int index) {
  if (index < 0 || index >= kMaxNoteColumns) {
    return;
  }
  // Soloing the same column again activates all columns. Mutes set before the solo are overwritten
  // and do not come back.
  const bool unsolo = index == mSoloNoteColumn;
  for (int i = 0; i < kMaxNoteColumns; ++i) {
    mNoteColumnStates[i].SetValue(unsolo || i == index ? TSequencerTrackTypes::kActive
                                                       : TSequencerTrackTypes::kOff);
  }
  mSoloNoteColumn = unsolo ? -1 : index;
}

void TInstrumentPhrase::SetNumberOfLines(int count) {
  count = std::clamp(count, 1, int(kNumberOfLines));
  const int previous = mNumberOfLines.Value();
  if (count == previous) {
    return;
  }
  mNumberOfLines = count;
  // The phrase already has its new length here, so the previous one is passed along for the
  // options to compare.
  mpTriggerOptions->PhraseLengthChanged(*this, previous);
  TInstrumentPhraseGenerator* pGenerator = PhraseGenerator();
  const int index = PhraseIndex();
  // A phrase outside a generator has no mappings to update, and its own options are already done.
  if (!pGenerator || index < 0) {
    return;
  }
  TInstrumentPhraseMap& map = pGenerator->PhraseMap();
  for (int i = 0; i < map.MappingCount(); ++i) {
    // Mappings refer to a phrase by index and hold trigger options of their own, so each one that
    // points here needs the same update.
    if (map.MappingAt(i)->PhraseIndexValue() == index) {
      map.MappingAt(i)->TriggerOptions().PhraseLengthChanged(*this, previous);
    }
  }
}

void TInstrumentPhrase::SetNumberOfVisibleNoteColumns(int count) {
  const int previous = mVisibleNoteColumns.Value();
  count = std::clamp(count, 1, int(kMaxNoteColumns));
  if (count == previous) {
    return;
  }
  mVisibleNoteColumns = count;
  // Passes the index of the last visible column before and after the change: going from 4 to 6
  // columns gives 3 and 5.
  MoveMidiCommands(previous - 1, count - 1);
}

void TInstrumentPhrase::SetNumberOfVisibleEffectColumns(int count) {
  mVisibleEffectColumns = std::clamp(count, 0, int(kMaxEffectColumns));
}

// Keeps the cursor on the same field while a sub-column appears or disappears. Its position is a
// plain count, so the same number would mean another field in the new layout. The method notes
// column and field, sets the flag and then computes the position again.
void TInstrumentPhrase::SetSubColumnFlag(TObservableBaseType<bool>& flag, bool visible) {
  if (flag.Value() == visible) {
    return;
  }
  // Must be read before the flag changes, since the new column width and the clamping in
  // ClampCursor would both lead to another field.
  const int noteColumn = CursorNoteColumnIndex();
  const int noteField = noteColumn >= 0 ? NoteColumnFieldAt(CursorSubColumnInNoteColumn()) : -1;
  const int effectColumn = noteColumn < 0 ? CursorEffectColumnIndex() : -1;
  const int effectField =
      effectColumn >= 0 ? EffectColumnFieldAt(CursorSubColumnInEffectColumn()) : -1;
  flag = visible;
  // The fields of an effect column stay as they are, but the column starts elsewhere once the note
  // columns change width.
  if (effectColumn >= 0) {
    SetCursorInEffectColumn(effectColumn, EffectColumnFieldPosition(std::max(effectField, 0)));
  } else if (noteColumn >= 0) {
    // The remembered field, or the nearest shown one before it.
    int field = std::max(noteField, 0);
    while (field > kNoteField && NoteColumnFieldPosition(field) < 0) {
      --field;
    }
    // Both sample effect fields depend on one flag, and a field without a flag, such as the note,
    // counts as shown.
    const auto shown = [this](int f) {
      switch (f) {
        case kInstrumentField: return InstrumentColumnIsVisible();
        case kVolumeField: return VolumeColumnIsVisible();
        case kPanningField: return PanningColumnIsVisible();
        case kDelayField: return DelayColumnIsVisible();
        case kSampleEffectNumberField:
        case kSampleEffectAmountField: return SampleEffectsColumnIsVisible();
        default: return true;
      }
    };
    // Steps back past hidden fields. The note field ends the search, as it is shown in every
    // layout.
    while (field > kNoteField && !shown(field)) {
      --field;
    }
    SetCursorInNoteColumn(noteColumn, std::max(NoteColumnFieldPosition(field), 0));
  }
}

void TInstrumentPhrase::SetInstrumentColumnVisible(bool visible) {
  SetSubColumnFlag(mInstrumentColumnIsVisible, visible);
}
void TInstrumentPhrase::SetVolumeColumnVisible(bool visible) {
  SetSubColumnFlag(mVolumeColumnIsVisible, visible);
}
void TInstrumentPhrase::SetPanningColumnVisible(bool visible) {
  SetSubColumnFlag(mPanningColumnIsVisible, visible);
}
void TInstrumentPhrase::SetDelayColumnVisible(bool visible) {
  SetSubColumnFlag(mDelayColumnIsVisible, visible);
}
void TInstrumentPhrase::SetSampleEffectsColumnVisible(bool visible) {
  SetSubColumnFlag(mSampleEffectsColumnIsVisible, visible);
}

void TInstrumentPhrase::SetInstrumentColumnVisibleAndConvert(bool visible) {
  // The conversion must run only on a real change, or notes already converted would be shifted
  // again.
  if (InstrumentColumnIsVisible() == visible) {
    return;
  }
  SetInstrumentColumnVisible(visible);
  ConvertInstrumentColumn(visible);
}

// Showing the column splits a note into a sample number and a note relative to that sample's base
// note; hiding it turns the pair back into a key. 48 stands for the base note: with a base of 60,
// key 64 becomes note 52 when shown, and 52 becomes 64 again when hidden, provided the sample's
// range holds it.
void TInstrumentPhrase::ConvertInstrumentColumn(bool visible) {
  const TVelmoraInstrument* pInstrument = Instrument();
  if (!pInstrument) {
    return;
  }
  const TInstrumentSampleGenerator& samples = pInstrument->SampleGenerator();
  int table[TSampleSplitMapping::kNoteCount];
  samples.SplitMap().NoteToSampleTable(table);
  // The callback returns whether it altered the line, so lines with nothing to convert report
  // false.
  EditStoredLines([&](int /*index*/, TPatternLine& line) {
    bool changed = false;
    for (int c = 0; c < line.NoteColumnCount(); ++c) {
      TPatternLineNoteColumn column = line.NoteColumn(c);
      const int note = column.mNote.mValue;
      // Values from kNoteCount up have no entry in the table, so this test also keeps the lookup
      // below in bounds.
      if (note >= TSampleSplitMapping::kNoteCount) {
        continue;
      }
      if (visible) {
        const int sample = table[note];
        if (sample == -1) {
          continue;
        }
        column.mInstrument = TPatternLineInstr(uint8_t(sample));
        if (sample < samples.SampleCount()) {
          // A result outside 0 to 119 loses its distance from the base note: key 100 with a base
          // of 10 gives 138, which is stored as 119.
          const int base = samples.Sample(sample)->Mapping().BaseNote();
          column.mNote = TPatternLineNote(uint8_t(std::clamp(note + 48 - base, 0, 119)));
        }
      } else {
        // A note without a sample number stays as it is, since nothing tells which base note
        // applies.
        if (column.mInstrument.IsEmpty()) {
          continue;
        }
        const int sample = column.mInstrument.mValue;
        // Cleared even when the number names no existing sample; the note itself then stays
        // unchanged.
        column.mInstrument.Clear();
        if (sample < samples.SampleCount()) {
          TSampleSplitMapping& zone = samples.Sample(sample)->Mapping();
          // Limiting the key to the sample's own range keeps it on a key that this sample covers
          // once the number is gone.
          const TRange<int> notes = zone.NoteRange();
          column.mNote = TPatternLineNote(
              uint8_t(std::clamp(zone.BaseNote() + note - 48, notes.mMin, notes.mMax)));
        }
      }
      line.SetNoteColumn(c, column);
      changed = true;
    }
    return changed;
  });
}

void TInstrumentPhrase::Clear() {
  const TVelmoraSong* pSong = SongOf(*this);
  mLinesPerBeat = pSong ? pSong->GlobalSongData()->LinesPerBeat().Value() : kDefaultLinesPerBeat;
  // Uses the setter rather than the member, so that mappings playing this phrase learn of the new
  // length too.
  SetNumberOfLines(kDefaultNumberOfLines);
  mVisibleNoteColumns = 4;
  mVisibleEffectColumns = 1;
  mInstrumentColumnIsVisible = false;
  mVolumeColumnIsVisible = true;
  mPanningColumnIsVisible = false;
  mDelayColumnIsVisible = false;
  mSampleEffectsColumnIsVisible = true;
  for (int i = 0; i < kMaxNoteColumns; ++i) {
    mNoteColumnStates[i].SetValue(TSequencerTrackTypes::kActive);
    mNoteColumnNames[i] = TString();
  }
  mShuffleIsActive = false;
  for (int i = 0; i < mShuffleAmounts.Count(); ++i) {
    mShuffleAmounts[i] = 0;
  }
  // Comes after the length and lines per beat are set, because the options are reset against the
  // phrase passed in.
  mpTriggerOptions->ResetForPhrase(*this);
  ResetLines();
}

void TInstrumentPhrase::CopyFrom(const TPatternLineContainer& other) {
  const auto* pOther = dynamic_cast<const TInstrumentPhrase*>(&other);
  // Another kind of line container has only its lines to give, so name, layout and options keep
  // their values.
  if (!pOther) {
    CopyLinesFrom(other);
    return;
  }
  mName = pOther->mName.Value();
  mLinesPerBeat = pOther->mLinesPerBeat.Value();
  mNumberOfLines = pOther->mNumberOfLines.Value();
  mVisibleNoteColumns = std::min(pOther->mVisibleNoteColumns.Value(), int(kMaxNoteColumns));
  mVisibleEffectColumns = std::min(pOther->mVisibleEffectColumns.Value(), int(kMaxEffectColumns));
  mInstrumentColumnIsVisible = pOther->mInstrumentColumnIsVisible.Value();
  mVolumeColumnIsVisible = pOther->mVolumeColumnIsVisible.Value();
  mPanningColumnIsVisible = pOther->mPanningColumnIsVisible.Value();
  mDelayColumnIsVisible = pOther->mDelayColumnIsVisible.Value();
  mSampleEffectsColumnIsVisible = pOther->mSampleEffectsColumnIsVisible.Value();
  // The shorter list sets the bound for states, names and shuffle amounts; entries beyond it keep
  // their values.
  for (int i = 0; i < std::min(mNoteColumnStates.Count(), pOther->mNoteColumnStates.Count()); ++i) {
    mNoteColumnStates[i].SetValue(pOther->mNoteColumnStates[i].Value());
  }
  for (int i = 0; i < std::min(mNoteColumnNames.Count(), pOther->mNoteColumnNames.Count()); ++i) {
    mNoteColumnNames[i] = pOther->mNoteColumnNames[i].Value();
  }
  mShuffleIsActive = pOther->mShuffleIsActive.Value();
  for (int i = 0; i < std::min(mShuffleAmounts.Count(), pOther->mShuffleAmounts.Count()); ++i) {
    mShuffleAmounts[i] = pOther->mShuffleAmounts[i].Value();
  }
  mpTriggerOptions->CopyFrom(*pOther->mpTriggerOptions);
  CopyLinesFrom(other);
}

void TInstrumentPhrase::SwapNoteColumns(int a, int b) {
  if (a < 0 || b < 0 || a >= kMaxNoteColumns || b >= kMaxNoteColumns || a == b) {
    return;
  }
  TPatternLineContainer::SwapNoteColumns(a, b);
  const int column = CursorNoteColumnIndex();
  // The cursor travels with its column and stays on the same sub-column: from a it goes to b, and
  // from b to a.
  if (column == a || column == b) {
    SetCursorInNoteColumn(column == a ? b : a, CursorSubColumnInNoteColumn());
  }
  const int state = mNoteColumnStates[a].Value();
  mNoteColumnStates[a].SetValue(mNoteColumnStates[b].Value());
  mNoteColumnStates[b].SetValue(state);
  const TString name = mNoteColumnNames[a].Value();
  mNoteColumnNames[a] = mNoteColumnNames[b].Value();
  mNoteColumnNames[b] = name;
  // The solo mark must follow its column, or the next solo toggle there would not be taken as an
  // unsolo.
  if (mSoloNoteColumn == a) {
    mSoloNoteColumn = b;
  } else if (mSoloNoteColumn == b) {
    mSoloNoteColumn = a;
  }
}

void TInstrumentPhrase::SwapEffectColumns(int a, int b) {
  if (a < 0 || b < 0 || a >= kMaxEffectColumns || b >= kMaxEffectColumns || a == b) {
    return;
  }
  TPatternLineContainer::SwapEffectColumns(a, b);
  // Effect columns have no names, states or solo mark to swap here, so only the cursor has to
  // follow.
  const int column = CursorEffectColumnIndex();
  if (column == a || column == b) {
    SetCursorInEffectColumn(column == a ? b : a, CursorSubColumnInEffectColumn());
  }
}

void TInstrumentPhrase::LoadingBegins() {
  TPatternLineContainer::LoadingBegins();
  // Blanks the names so that a load does not start with those of the phrase's earlier content.
  for (int i = 0; i < mNoteColumnNames.Count(); ++i) {
    mNoteColumnNames[i] = TString();
  }
}

// A file holds as many column names, states and shuffle amounts as it
// lists: the player and the editors read all twelve columns and four
// amounts.
void TInstrumentPhrase::LoadingEnds(bool success) {
  TPatternLineContainer::LoadingEnds(success);
  // With three names read, for example, the remaining columns get empty ones; missing states
  // become active and missing amounts 0.
  mNoteColumnNames.Resize(kMaxNoteColumns, TString());
  mNoteColumnStates.Resize(kMaxNoteColumns, TSequencerTrackTypes::kActive);
  mShuffleAmounts.Resize(kShuffleAmountCount, 0);
}

void TInstrumentPhrase::ClampCurrentLine(TObservable* /*sender*/, TNotificationKind kind) {
  // Acts only after the change, when the new length can be read. Going from 64 to 16 lines moves a
  // current line of 40 to 15.
  if (kind == kNotifyAfterChange && mCurrentLine.Value() > NumberOfLines() - 1) {
    mCurrentLine = std::max(NumberOfLines() - 1, 0);
  }
}

void TInstrumentPhrase::ClampCursor(TObservable* /*sender*/, TNotificationKind kind) {
  // The same rule for the cursor: only after the change does NumberOfSubColumns count the new
  // layout.
  if (kind == kNotifyAfterChange && mCursorPosition.Value() > NumberOfSubColumns() - 1) {
    mCursorPosition = std::max(NumberOfSubColumns() - 1, 0);
  }
}

// ---- cursor

bool TInstrumentPhrase::IsCursorInNoteColumns() const {
  const int p = PositionsPerNoteColumn();
  // The test for 0 guards the division. Positions past the last visible note column belong to the
  // effect columns.
  return p != 0 && CursorPosition() >= 0 && CursorPosition() / p < NumberOfVisibleNoteColumns();
}

bool TInstrumentPhrase::IsCursorAtNoteColumnStart() const {
  return IsCursorInNoteColumns() && CursorPosition() % PositionsPerNoteColumn() == 0;
}

// Gives -1 for a cursor outside the note columns, which callers use to tell the two areas apart.
// With 6 positions per note column and 2 visible columns, cursor 9 is in column 1 and cursor 12 in
// none.
int TInstrumentPhrase::CursorNoteColumnIndex() const {
  const int p = PositionsPerNoteColumn();
  if (p == 0 || CursorPosition() < 0) {
    return -1;
  }
  // A cursor in the effect columns is in no note column.
  const int column = CursorPosition() / p;
  return column >= NumberOfVisibleNoteColumns() ? -1 : column;
}

int TInstrumentPhrase::CursorSubColumnInNoteColumn() const {
  // Takes off the positions of the columns before it: in that layout, cursor 9 gives 9 - 6 * 1 =
  // 3.
  return IsCursorInNoteColumns()
             ? CursorPosition() - PositionsPerNoteColumn() * CursorNoteColumnIndex()
             : -1;
}

// The reverse of the two readers above. It does not check the column, so the caller must pass a
// visible one.
void TInstrumentPhrase::SetCursorInNoteColumn(int column, int sub) {
  SetCursorPosition(sub + column * PositionsPerNoteColumn());
}

bool TInstrumentPhrase::IsCursorInEffectColumns() const {
  return CursorPosition() - PositionsPerNoteColumn() * NumberOfVisibleNoteColumns() >= 0;
}

int TInstrumentPhrase::CursorEffectColumnIndex() const {
  // Each effect column takes 4 positions, counted from the end of the note columns. With 2 note
  // columns of 6 positions, cursor 17 has an offset of 5 and so lies in effect column 1.
  const int offset = CursorPosition() - PositionsPerNoteColumn() * NumberOfVisibleNoteColumns();
  return offset >= 0 ? offset / 4 : -1;
}

int TInstrumentPhrase::CursorSubColumnInEffectColumn() const {
  const int column = CursorEffectColumnIndex();
  // Leaves the place within the column: 17 - 12 - 4 = 1 for the same cursor.
  return column >= 0 ? CursorPosition() - PositionsPerNoteColumn() * NumberOfVisibleNoteColumns() -
                           4 * column
                     : -1;
}

void TInstrumentPhrase::SetCursorInEffectColumn(int column, int sub) {
  // Depends on the current note column layout, so layout changes must come first. Sub-column 1 of
  // effect column 1 gives 1 + 12 + 4 = 17.
  SetCursorPosition(sub + PositionsPerNoteColumn() * NumberOfVisibleNoteColumns() + 4 * column);
}

// ---- presets

TList<TPresetDocumentNode::TPresetLibrary> TInstrumentPhrase::PresetLibraries() const {
  return PresetLibrariesFor(TString(kPhrasesFolder));
}

TDirectory TInstrumentPhrase::UserPresetFolder() const {
  TDirectory folder = UserPresetLibraryPath();
  folder.Descend(TString(kPhrasesFolder));
  return folder;
}

TString TInstrumentPhrase::PresetFileWildcard() const {
  return SaveWildcardForKind(TInstrumentFileHandler::kPhraseFile);
}

TStringList TInstrumentPhrase::PresetFileWildcards() const {
  return LoadWildcardsForKind(TInstrumentFileHandler::kPhraseFile);
}

void TInstrumentPhrase::ResetToInitPreset() {
  // Clear must come first, since it resets the lines and would wipe the note set below.
  Clear();
  TPatternLine line;
  TPatternLineNoteColumn column;
  column.mNote = TPatternLineNote(48);
  line.SetNoteColumn(0, column);
  SetLine(0, line, false);
}

// The file handler's load and save calls take only a folder and a file name, so the phrase they
// work on is chosen by selecting it. The earlier selection is put back afterwards, whether or not
// the call succeeded.
bool TInstrumentPhrase::WithPhraseSelected(const TString& path, bool load) {
  TVelmoraInstrument* pInstrument = Instrument();
  TInstrumentPhraseGenerator* pGenerator = PhraseGenerator();
  if (!pInstrument || !pGenerator) {
    return false;
  }
  const std::optional<bool> done = pInstrument->WithFileHandler([&](TInstrumentFileHandler& files) {
    const int previous = pGenerator->SelectedPhraseIndex();
    pGenerator->SetSelectedPhraseIndex(PhraseIndex());
    const TDirectory folder = ExtractDirectory(path);
    const TString fileName = ExtractFileName(path);
    const bool result =
        load ? files.LoadPhraseFile(folder, fileName) : files.SavePhraseFile(folder, fileName);
    // A load may have changed the list.
    if (previous < pGenerator->PhraseCount()) {
      pGenerator->SetSelectedPhraseIndex(previous);
    }
    return result;
  });
  // No value means that the work was not run with a file handler, which counts as a failure.
  return done.value_or(false);
}

bool TInstrumentPhrase::LoadPresetFile(const TString& path) {
  return WithPhraseSelected(path, true);
}

bool TInstrumentPhrase::SavePresetFile(const TString& path) {
  return WithPhraseSelected(path, false);
}

}  // namespace velmora
