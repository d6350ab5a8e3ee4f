#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "model/song/PatternLine.h"

namespace velmora {

// One field of a column node: its text is the field's display text, and
// empty for the field's empty value; reading the empty text gives the empty
// value and any other text what the field's parser makes of it.
template <typename TField, TString (*kToText)(TField), TField (*kParse)(const TString&, int&)>
class TSerializableMnemonic : public TSerializable {
 public:
  TField Value() const { return mValue; }
  void SetValue(TField value) {
    if (value == mValue) {
      return;
    }
    NotifyBeforeChange();
    mValue = value;
    NotifyAfterChange();
  }

  bool IsPlainText() const override { return false; }
  void ToString(TString& text) const override {
    text = mValue.IsEmpty() ? TString() : kToText(mValue);
  }
  void FromString(const TString& text) override {
    int position = 0;
    SetValue(text.IsEmpty() ? TField() : kParse(text, position));
  }
  using TSerializable::ToString;

 private:
  TField mValue;
};

using TPatternLineNoteMnemonic =
    TSerializableMnemonic<TPatternLineNote, &NoteToText, &ParseNoteText>;
using TPatternLineInstrMnemonic =
    TSerializableMnemonic<TPatternLineInstr, &InstrumentToText, &ParseInstrumentText>;
using TPatternLineVolPanMnemonic =
    TSerializableMnemonic<TPatternLineVolPan, &VolPanToText, &ParseVolPanText>;
using TPatternLineDelayMnemonic =
    TSerializableMnemonic<TPatternLineDelay, &DelayToText, &ParseDelayText>;
using TPatternLineEffectNumberMnemonic =
    TSerializableMnemonic<TPatternLineEffectNumber, &EffectNumberToText, &ParseEffectNumberText>;
using TPatternLineEffectValueMnemonic =
    TSerializableMnemonic<TPatternLineEffectValue, &EffectValueToText, &ParseEffectValueText>;

// The XML of one note column: an element per field that is not empty.
class TPatternLineNoteColumnNode : public TDocumentNode {
 public:
  TPatternLineNoteColumnNode();

  TPatternLineNoteColumn Column() const;
  // Sets each field that differs.
  void SetColumn(const TPatternLineNoteColumn& column);

  TPatternLineNoteMnemonic mNote;
  TPatternLineInstrMnemonic mInstrument;
  TPatternLineVolPanMnemonic mVolume;
  TPatternLineVolPanMnemonic mPanning;
  TPatternLineDelayMnemonic mDelay;
  TPatternLineEffectNumberMnemonic mEffectNumber;
  TPatternLineEffectValueMnemonic mEffectValue;
};

// The XML of one effect column; the amount's element comes first.
class TPatternLineEffectColumnNode : public TDocumentNode {
 public:
  TPatternLineEffectColumnNode();

  TPatternLineEffectColumn Column() const;
  void SetColumn(const TPatternLineEffectColumn& column);

  TPatternLineEffectValueMnemonic mValue;
  TPatternLineEffectNumberMnemonic mNumber;
};

// The structured form a line is written and read through: the line number
// as the attribute "index", then the note columns and the effect columns.
// Lines fill it and read it back; its content between two lines means
// nothing.
class TPatternLineNode : public TDocumentNode {
 public:
  TPatternLineNode();

  // A thread's conversion node dies with its thread.
  bool DeleteInGuiThread() const override { return false; }

  TObservableBaseType<int> mIndex;
  TDocumentList<TPatternLineNoteColumnNode> mNoteColumns;
  TDocumentList<TPatternLineEffectColumnNode> mEffectColumns;
};

}  // namespace velmora
