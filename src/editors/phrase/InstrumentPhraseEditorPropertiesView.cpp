#include "editors/phrase/InstrumentPhraseEditorPropertiesView.h"

#include <algorithm>

#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorFxMenu.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr TPatternLineCharPair kEmptyVolPan = TPatternLineVolPan::kEmpty;

// A level up to 128 as itself; above, the field holds a command letter and
// an amount digit, which the slider shows scaled from 0..15 to 0..128.
int VolPanSliderValue(TPatternLineVolPan field, int emptyValue) {
  if (field.mValue == kEmptyVolPan) {
    return emptyValue;
  }
  const int level = ParseHexPair(field.mValue);
  if (level <= 128) {
    return level;
  }
  return SecondCharValue(field.mValue) * 128 / 15;
}

// A command keeps its letter and only takes the new amount digit.
TPatternLineVolPan VolPanFieldOfSlider(TPatternLineVolPan field, int value, int emptyValue) {
  value = std::clamp(value, 0, 128);
  if (field.mValue == kEmptyVolPan || ParseHexPair(field.mValue) <= 128) {
    return value == emptyValue ? TPatternLineVolPan() : TPatternLineVolPan(SetHexPair(value));
  }
  const int digit = value * 15 / 128;
  return TPatternLineVolPan(
      MakeCharPair(FirstChar(field.mValue), SecondChar(SetBase36Pair(digit))));
}

// Popup entries: 0 is the empty value, entry n the stored value n - 1.
int PopupEntryOfValue(uint8_t value, uint8_t emptyValue) {
  return value == emptyValue ? 0 : int(value) + 1;
}

uint8_t ValueOfPopupEntry(int entry, uint8_t emptyValue) {
  entry = std::clamp(entry, 0, int(emptyValue));
  return entry == 0 ? emptyValue : uint8_t(entry - 1);
}

// The short name of the table's command with that letter; the fallback for
// a letter the table lacks.
TString CommandShortName(const TPatternEditorFxMenu::TCommands& commands, char16_t letter,
                         const char16_t* fallback) {
  for (const TPatternEditorFxMenu::TPatternCommand& command : commands) {
    if (command.mLetter == int64_t(letter)) return command.mShortName;
  }
  return TString(fallback);
}

// Above 128 a volume or panning field holds a command letter first.
TString VolPanLabelText(TPatternLineVolPan field, const TPatternEditorFxMenu::TCommands& commands,
                        const char16_t* plain) {
  if (field.mValue == kEmptyVolPan || ParseHexPair(field.mValue) <= 128) return TString(plain);
  return CommandShortName(commands, FirstChar(field.mValue), plain);
}

}  // namespace

TInstrumentPhraseEditorPropertiesView::TInstrumentPhraseEditorPropertiesView(
    TVelmoraSong* song, TInstrumentPhraseEditorView* editor)
    : mpSong(song), mEditor(editor) {}

TInstrumentPhraseEditorPropertiesView::~TInstrumentPhraseEditorPropertiesView() = default;

TInstrumentPhrase* TInstrumentPhraseEditorPropertiesView::Phrase() const {
  return mEditor ? mEditor->Phrase() : nullptr;
}

bool TInstrumentPhraseEditorPropertiesView::IsCursorInNoteColumns() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase && phrase->IsCursorInNoteColumns();
}

bool TInstrumentPhraseEditorPropertiesView::IsCursorInEffectColumns() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase && phrase->IsCursorInEffectColumns();
}

bool TInstrumentPhraseEditorPropertiesView::EditsSampleEffectAmount() const {
  return IsCursorInNoteColumns() && Phrase()->SampleEffectsColumnIsVisible();
}

// ---- the cursor's line and columns

TPatternLine TInstrumentPhraseEditorPropertiesView::CursorLine() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase ? TPatternLine(phrase->Line(mEditor->CursorLine())) : TPatternLine();
}

void TInstrumentPhraseEditorPropertiesView::StoreCursorLine(const TPatternLine& line) {
  if (TInstrumentPhrase* phrase = Phrase()) {
    phrase->SetLine(mEditor->CursorLine(), line, true);
  }
}

TPatternLineNoteColumn TInstrumentPhraseEditorPropertiesView::CursorNoteColumn() const {
  if (!IsCursorInNoteColumns()) {
    return TPatternLineNoteColumn();
  }
  return CursorLine().NoteColumn(Phrase()->CursorNoteColumnIndex());
}

void TInstrumentPhraseEditorPropertiesView::SetCursorNoteColumn(
    const TPatternLineNoteColumn& column) {
  if (!IsCursorInNoteColumns()) {
    return;
  }
  TPatternLine line = CursorLine();
  line.PutNoteColumn(Phrase()->CursorNoteColumnIndex(), column, false);
  StoreCursorLine(line);
}

TPatternLineEffectColumn TInstrumentPhraseEditorPropertiesView::CursorEffectColumn() const {
  if (!IsCursorInEffectColumns()) {
    return TPatternLineEffectColumn();
  }
  return CursorLine().EffectColumn(Phrase()->CursorEffectColumnIndex());
}

void TInstrumentPhraseEditorPropertiesView::SetCursorEffectColumn(
    const TPatternLineEffectColumn& column) {
  if (!IsCursorInEffectColumns()) {
    return;
  }
  TPatternLine line = CursorLine();
  line.PutEffectColumn(Phrase()->CursorEffectColumnIndex(), column, false);
  StoreCursorLine(line);
}

// ---- the value controls

template <typename TEdit>
void TInstrumentPhraseEditorPropertiesView::EditCursorNoteColumn(TEdit edit) {
  TPatternLineNoteColumn column = CursorNoteColumn();
  edit(column);
  SetCursorNoteColumn(column);
}

int TInstrumentPhraseEditorPropertiesView::NoteValue() const {
  return PopupEntryOfValue(CursorNoteColumn().mNote.mValue, kPatternLineNoteEmpty);
}

void TInstrumentPhraseEditorPropertiesView::SetNoteValue(int value) {
  EditCursorNoteColumn([&](TPatternLineNoteColumn& column) {
    column.mNote.mValue = ValueOfPopupEntry(value, kPatternLineNoteEmpty);
  });
}

int TInstrumentPhraseEditorPropertiesView::SampleValue() const {
  return PopupEntryOfValue(CursorNoteColumn().mInstrument.mValue, kPatternLineValueEmpty);
}

void TInstrumentPhraseEditorPropertiesView::SetSampleValue(int value) {
  EditCursorNoteColumn([&](TPatternLineNoteColumn& column) {
    column.mInstrument.mValue = ValueOfPopupEntry(value, kPatternLineValueEmpty);
  });
}

int TInstrumentPhraseEditorPropertiesView::VolumeValue() const {
  return VolPanSliderValue(CursorNoteColumn().mVolume, kEmptyVolume);
}

void TInstrumentPhraseEditorPropertiesView::SetVolumeValue(int value) {
  EditCursorNoteColumn([&](TPatternLineNoteColumn& column) {
    column.mVolume = VolPanFieldOfSlider(column.mVolume, value, kEmptyVolume);
  });
}

int TInstrumentPhraseEditorPropertiesView::PanningValue() const {
  return VolPanSliderValue(CursorNoteColumn().mPanning, kEmptyPanning);
}

void TInstrumentPhraseEditorPropertiesView::SetPanningValue(int value) {
  EditCursorNoteColumn([&](TPatternLineNoteColumn& column) {
    column.mPanning = VolPanFieldOfSlider(column.mPanning, value, kEmptyPanning);
  });
}

int TInstrumentPhraseEditorPropertiesView::DelayValue() const {
  return CursorNoteColumn().mDelay.mValue;
}

void TInstrumentPhraseEditorPropertiesView::SetDelayValue(int value) {
  EditCursorNoteColumn([&](TPatternLineNoteColumn& column) {
    column.mDelay.mValue = uint8_t(std::clamp(value, 0, 255));
  });
}

int TInstrumentPhraseEditorPropertiesView::EffectAmountValue() const {
  if (EditsSampleEffectAmount()) {
    return CursorNoteColumn().mEffectValue.mValue;
  }
  return CursorEffectColumn().mValue.mValue;
}

void TInstrumentPhraseEditorPropertiesView::SetEffectAmountValue(int value) {
  const uint8_t amount = uint8_t(std::clamp(value, 0, 255));
  if (EditsSampleEffectAmount()) {
    EditCursorNoteColumn(
        [&](TPatternLineNoteColumn& column) { column.mEffectValue.mValue = amount; });
  } else {
    TPatternLineEffectColumn column = CursorEffectColumn();
    column.mValue.mValue = amount;
    SetCursorEffectColumn(column);
  }
}

// ---- the command labels

TString TInstrumentPhraseEditorPropertiesView::VolumeLabelText() const {
  return VolPanLabelText(CursorNoteColumn().mVolume, TPatternEditorFxMenu::VolumeCommands(),
                         u"Volume");
}

TString TInstrumentPhraseEditorPropertiesView::PanningLabelText() const {
  return VolPanLabelText(CursorNoteColumn().mPanning, TPatternEditorFxMenu::PanningCommands(),
                         u"Panning");
}

TString TInstrumentPhraseEditorPropertiesView::EffectLabelText() const {
  const TPatternLineCharPair number = EditsSampleEffectAmount()
                                          ? CursorNoteColumn().mEffectNumber.mValue
                                          : CursorEffectColumn().mNumber.mValue;
  if (number == kEmptyCommand) return TString(u"No FX");
  return CommandShortName(TPatternEditorFxMenu::SampleCommands(), SecondChar(number), u"No FX");
}

}  // namespace velmora
