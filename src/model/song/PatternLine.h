#pragma once

#include "document/nodes/SerializableProxy.h"
#include "foundation/memory/List.h"
#include "model/song/PatternLineFields.h"

namespace velmora {

class TPatternLineNode;

// One note column of a line.
struct TPatternLineNoteColumn {
  TPatternLineNote mNote;
  TPatternLineInstr mInstrument;
  TPatternLineVolPan mVolume;
  TPatternLineVolPan mPanning;
  TPatternLineDelay mDelay;
  TPatternLineEffectNumber mEffectNumber;
  TPatternLineEffectValue mEffectValue;

  bool IsEmpty() const { return *this == TPatternLineNoteColumn(); }
  bool Equals(const TPatternLineNoteColumn& other) const { return *this == other; }
  bool operator==(const TPatternLineNoteColumn&) const = default;
};

// One effect column of a line.
struct TPatternLineEffectColumn {
  TPatternLineEffectNumber mNumber;
  TPatternLineEffectValue mValue;

  bool IsEmpty() const { return *this == TPatternLineEffectColumn(); }
  bool Equals(const TPatternLineEffectColumn& other) const { return *this == other; }
  bool operator==(const TPatternLineEffectColumn&) const = default;
};

// The seven fields of a note column read one after the other from the start
// of the text (3 characters for the note, 2 for each other field), and the
// two of an effect column.
TPatternLineNoteColumn ParseNoteColumnText(const TString& text);
TPatternLineEffectColumn ParseEffectColumnText(const TString& text);

// One line of a pattern track or phrase: its note and effect columns and its
// line number in the container (-1 for none). Lines built by the setters
// never end with an empty column; a column beyond the end reads as empty.
// Column indices are the callers' to keep in range (0-11 and 0-7); a
// negative one reads as empty and is ignored by the setters.
//
// Setters announce their change before and after, so that the container that
// stores the line (and the undo recorder) follow; a copy nobody observes
// changes silently. The text of a line is its XML element (see
// TPatternLineNode); reading also takes the compact form
// "index:column,column,..." (9 characters a note column, 4 an effect column).
class TPatternLine : public TSerializableProxyBase {
 public:
  TPatternLine();
  // Columns and index; the observers stay with the original.
  TPatternLine(const TPatternLine& other);
  // Columns of the other line with the given index.
  TPatternLine(const TPatternLine& other, int index);
  // Columns and index without notification: for lines nobody observes yet.
  TPatternLine& operator=(const TPatternLine& other);

  int Index() const { return mIndex; }
  void SetIndex(int index) { mIndex = index; }

  int NoteColumnCount() const { return mNoteColumns.Count(); }
  int EffectColumnCount() const { return mEffectColumns.Count(); }
  const TPatternLineNoteColumn& NoteColumn(int index) const;
  const TPatternLineEffectColumn& EffectColumn(int index) const;

  bool IsEmpty() const;
  // Note columns 0-11 and effect columns 0-7, a missing column counting as
  // empty.
  bool Equals(const TPatternLine& other) const;
  bool DiffersFrom(const TPatternLine& other) const { return !Equals(other); }

  // Copies the columns (not the index).
  void Assign(const TPatternLine& other);
  // Removes every column (not the index).
  void Clear();

  // ---- whole columns. Put stores an empty column by removing it; with
  // `notify` the change is announced.
  void PutNoteColumn(int index, const TPatternLineNoteColumn& column, bool notify);
  void PutEffectColumn(int index, const TPatternLineEffectColumn& column, bool notify);
  // Empties the column, then drops the empty columns at the end.
  void RemoveNoteColumn(int index);
  void RemoveEffectColumn(int index);
  void SetNoteColumn(int index, const TPatternLineNoteColumn& column);
  void SetEffectColumn(int index, const TPatternLineEffectColumn& column);
  void ClearNoteColumn(int index);
  void ClearEffectColumn(int index);

  // ---- single fields; nothing when the column holds the value already
  void SetNote(int column, TPatternLineNote note);
  void SetInstrument(int column, TPatternLineInstr instrument);
  void SetVolume(int column, TPatternLineVolPan volume);
  void SetPanning(int column, TPatternLineVolPan panning);
  void SetDelay(int column, TPatternLineDelay delay);
  // Gives the column's note the second of the first pair whose first is that
  // note; a pair to the empty note empties the column's note, instrument,
  // volume, panning and delay. True when a pair matched.
  bool RemapNote(int column, const TList<TPair<int, int>>& notes);
  void SetSampleEffectNumber(int column, TPatternLineEffectNumber number);
  void SetSampleEffectAmount(int column, TPatternLineEffectValue amount);
  void SetEffectNumber(int column, TPatternLineEffectNumber number);
  void SetEffectAmount(int column, TPatternLineEffectValue amount);

  // ---- text. An empty text clears the line; "<?xml" starts the XML form;
  // '=' the undo form; a compact text without exactly one ':' leaves the
  // line as it is.
  void FromString(const TString& text) override;
  // Exact and cheap: '=', the index, ':', each stored note column as the
  // raw values of its fields in hexadecimal (20 digits), ';' and each
  // stored effect column (6 digits). A malformed one leaves the line as
  // it is.
  void ToUndoText(TString& text) const override;
  // The line through this thread's node, whose root element takes the
  // line's element name (the node's own name when the line has none).
  void ToString(TString& text) const override;
  using TSerializableProxyBase::ToString;

  // ---- the conversion through the line node
  void CopyFromNode(TDocumentNode* node) override;
  void CopyToNode(TDocumentNode* node) const override;
  void PrepareNode(TDocumentNode* node) const override;
  // Each thread converts through a node of its own, so that a file thread
  // and the GUI can write and read lines at once.
  TDocumentNode* ConversionNode() const override;

 private:
  void ReadCompactText(const TString& text);
  void ReadUndoText(const TString& text);
  // Names the node's root element after the line's element name (the
  // node's own name when the line has none).
  void NameConversionNode(TDocumentNode* node) const;

  template <typename TColumn>
  void PutColumn(TList<TColumn>& columns, int index, const TColumn& column, bool notify);
  template <typename TColumn, typename TField>
  void SetColumnField(TList<TColumn>& columns, int index, TField TColumn::*field, TField value);

  TList<TPatternLineNoteColumn> mNoteColumns;
  TList<TPatternLineEffectColumn> mEffectColumns;
  int mIndex = -1;
};

// Rewrites the slice commands' amounts on the line: the rewrite maps an
// amount to a new one, or to -1 to clear the column. Answers whether the
// line changed.
template <typename TRewrite>
bool RewriteLineSliceCommands(TPatternLine& line, TRewrite rewrite) {
  bool changed = false;
  for (int c = 0; c < line.EffectColumnCount(); ++c) {
    const TPatternLineEffectColumn column = line.EffectColumn(c);
    if (column.mNumber.mValue != kSliceCommand) {
      continue;
    }
    const int amount = rewrite(int(column.mValue.mValue));
    if (amount == int(column.mValue.mValue)) {
      continue;
    }
    if (amount < 0) {
      line.ClearEffectColumn(c);
    } else {
      line.SetEffectAmount(c, TPatternLineEffectValue(uint8_t(amount & 0xFF)));
    }
    changed = true;
  }
  return changed;
}

// The line every container answers for a line it does not store: no
// columns, index -1.
const TPatternLine& EmptyPatternLine();

// Start and end of the pattern lines (the song model's hooks): registers the
// column node classes that line lists are read with; the end releases the
// calling thread's conversion node.
void PatternLineModuleInit();
void PatternLineModuleExit();

}  // namespace velmora
