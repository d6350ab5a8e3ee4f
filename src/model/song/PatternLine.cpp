/*
 * Keeps a pattern line as two lists of columns and converts it to and from text. The field setters
 * work on a copy of a column and hand it to PutColumn, which stores it, drops empty columns at the
 * end and announces the change before and after when asked to. Reading chooses among XML, undo and
 * compact text by the first characters; the last two are parsed straight into columns. XML goes
 * through a line node that each thread keeps and reuses, so it has to be named and refilled for
 * every conversion.
 */
#include "model/song/PatternLine.h"

#include <string>

#include "document/observables/ElementNames.h"
#include "document/observables/FitListLength.h"
#include "document/xml/NodeRegistry.h"
#include "document/xml/XmlDocument.h"
#include "foundation/text/ValueText.h"
#include "model/song/PatternLineNode.h"

namespace velmora {

namespace {

// Handed out by reference for columns a line does not store, so these need static lifetime.
constexpr TPatternLineNoteColumn kEmptyNoteColumn{};
constexpr TPatternLineEffectColumn kEmptyEffectColumn{};

// The columns a line compares: containers show no more.
constexpr int kComparedNoteColumns = 12;
constexpr int kComparedEffectColumns = 8;

// One conversion node per thread, made on first use.
thread_local TPtr<TPatternLineNode> tpConversionNode;

// Empties the column, then drops the empty columns at the end.
template <typename TColumn>
void RemoveColumnAt(TList<TColumn>& columns, int index) {
  // An index outside the list skips only the emptying; the trimming below still runs. With columns
  // A, empty, B, removing index 2 empties B and then drops two columns, leaving a count of 1.
  if (index >= 0 && index < columns.Count()) {
    columns[index] = TColumn();
  }
  while (!columns.IsEmpty() && columns.Last().IsEmpty()) {
    columns.RemoveLast();
  }
}

// The result refers into the list or to the shared empty column, so it must not be used after the
// list changes.
template <typename TColumn>
const TColumn& ColumnAt(const TList<TColumn>& columns, int index, const TColumn& empty) {
  return (index >= 0 && index < columns.Count()) ? columns[index] : empty;
}

template <typename TColumnNode, typename TColumn>
void WriteColumns(TDocumentList<TColumnNode>& nodes, const TList<TColumn>& columns) {
  FitNodeCount(nodes, columns.Count(), [] { return new TColumnNode(); });
  for (int i = 0; i < columns.Count(); ++i) {
    nodes.At(i)->SetColumn(columns[i]);
  }
}

template <typename TColumnNode, typename TColumn>
void ReadColumns(const TDocumentList<TColumnNode>& nodes, TList<TColumn>& columns) {
  // Columns are taken over just as the nodes hold them. Nothing is trimmed here, so a line that
  // was read this way can end with empty columns.
  columns.ClearCount();
  columns.Reserve(nodes.NodeCount());
  for (int i = 0; i < nodes.NodeCount(); ++i) {
    columns.Append(nodes.At(i)->Column());
  }
}

// TColumn appears in no parameter and cannot be deduced, so callers name both template arguments.
// The nodes are emptied but stay in the list.
template <typename TColumnNode, typename TColumn>
void ResetColumns(const TDocumentList<TColumnNode>& nodes) {
  for (int i = 0; i < nodes.NodeCount(); ++i) {
    nodes.At(i)->SetColumn(TColumn());
  }
}

}  // namespace

// One position runs through all the parsers, so the order of the calls is the text format. A
// compact column of 9 characters covers note, instrument, volume and panning (3 + 2 + 2 + 2); the
// last three parsers then start at the end of the text.
TPatternLineNoteColumn ParseNoteColumnText(const TString& text) {
  int position = 0;
  TPatternLineNoteColumn column;
  column.mNote = ParseNoteText(text, position);
  column.mInstrument = ParseInstrumentText(text, position);
  column.mVolume = ParseVolPanText(text, position);
  column.mPanning = ParseVolPanText(text, position);
  column.mDelay = ParseDelayText(text, position);
  column.mEffectNumber = ParseEffectNumberText(text, position);
  column.mEffectValue = ParseEffectValueText(text, position);
  return column;
}

TPatternLineEffectColumn ParseEffectColumnText(const TString& text) {
  int position = 0;
  TPatternLineEffectColumn column;
  column.mNumber = ParseEffectNumberText(text, position);
  column.mValue = ParseEffectValueText(text, position);
  return column;
}

// ---- construction

TPatternLine::TPatternLine() = default;

// The base is default-constructed instead of copied, which is what leaves the observers behind.
TPatternLine::TPatternLine(const TPatternLine& other)
    : TSerializableProxyBase(),
      mNoteColumns(other.mNoteColumns),
      mEffectColumns(other.mEffectColumns),
      mIndex(other.mIndex) {}

TPatternLine::TPatternLine(const TPatternLine& other, int index)
    : TSerializableProxyBase(),
      mNoteColumns(other.mNoteColumns),
      mEffectColumns(other.mEffectColumns),
      mIndex(index) {}

// The base is not assigned, so this line keeps its own observers and they hear nothing. Assign is
// the announcing counterpart, and it leaves the index alone.
TPatternLine& TPatternLine::operator=(const TPatternLine& other) {
  mNoteColumns = other.mNoteColumns;
  mEffectColumns = other.mEffectColumns;
  mIndex = other.mIndex;
  return *this;
}

// ---- queries

const TPatternLineNoteColumn& TPatternLine::NoteColumn(int index) const {
  return ColumnAt(mNoteColumns, index, kEmptyNoteColumn);
}

const TPatternLineEffectColumn& TPatternLine::EffectColumn(int index) const {
  return ColumnAt(mEffectColumns, index, kEmptyEffectColumn);
}

bool TPatternLine::IsEmpty() const {
  // The shared empty line is recognised by its address, without looking at columns.
  if (this == &EmptyPatternLine()) {
    return true;
  }
  // A count above zero does not prove content: gaps before a later column are stored as empty
  // columns, and lines read from text may hold nothing else.
  for (const TPatternLineNoteColumn& column : mNoteColumns) {
    if (!column.IsEmpty()) {
      return false;
    }
  }
  for (const TPatternLineEffectColumn& column : mEffectColumns) {
    if (!column.IsEmpty()) {
      return false;
    }
  }
  return true;
}

bool TPatternLine::Equals(const TPatternLine& other) const {
  // Running to fixed limits instead of the stored counts makes lists of different length
  // comparable: one column equals the same column followed by an empty one. The index takes no
  // part.
  for (int i = 0; i < kComparedNoteColumns; ++i) {
    if (!NoteColumn(i).Equals(other.NoteColumn(i))) {
      return false;
    }
  }
  for (int i = 0; i < kComparedEffectColumns; ++i) {
    if (!EffectColumn(i).Equals(other.EffectColumn(i))) {
      return false;
    }
  }
  return true;
}

// ---- whole line

void TPatternLine::Assign(const TPatternLine& other) {
  if (&other == this) {
    return;
  }
  // Asked once, so that the two announcements stay paired even if an observer comes or goes in
  // between.
  const bool notify = HasObservers();
  if (notify) {
    NotifyBeforeChange();
  }
  mNoteColumns = other.mNoteColumns;
  mEffectColumns = other.mEffectColumns;
  if (notify) {
    NotifyAfterChange();
  }
}

void TPatternLine::Clear() {
  const bool notify = HasObservers();
  // Clearing an observed line without content announces nothing, which also means that any empty
  // columns it stores stay stored.
  if (notify && IsEmpty()) {
    return;
  }
  if (notify) {
    NotifyBeforeChange();
  }
  mNoteColumns.ClearCount();
  mEffectColumns.ClearCount();
  if (notify) {
    NotifyAfterChange();
  }
}

// ---- columns

template <typename TColumn>
void TPatternLine::PutColumn(TList<TColumn>& columns, int index, const TColumn& column,
                             bool notify) {
  if (index < 0) {
    return;
  }
  if (column.IsEmpty()) {
    // Emptying a column that holds something is announced like any change,
    // so that a stored line's container and the undo steps see it.
    const bool changes = notify && index < columns.Count() && !columns[index].IsEmpty();
    if (changes) {
      NotifyBeforeChange();
    }
    // Runs even when nothing is announced, because the trimming may still drop empty columns at
    // the end.
    RemoveColumnAt(columns, index);
    if (changes) {
      NotifyAfterChange();
    }
    return;
  }
  // There is no test for an equal column here, so storing the same one again is announced;
  // SetColumnField filters equal values before it calls.
  if (notify) {
    NotifyBeforeChange();
  }
  // Fills the gap up to the index: putting column 3 into a list of one appends empty columns 1 and
  // 2, then the new one. As the new column is not empty, the list still ends with a filled one.
  while (columns.Count() < index) {
    columns.Append(TColumn());
  }
  if (index < columns.Count()) {
    columns[index] = column;
  } else {
    columns.Append(column);
  }
  if (notify) {
    NotifyAfterChange();
  }
}

template <typename TColumn, typename TField>
void TPatternLine::SetColumnField(TList<TColumn>& columns, int index, TField TColumn::*field,
                                  TField value) {
  if (index < 0) {
    return;
  }
  // Works on a copy so that the stored column changes only inside PutColumn, after observers were
  // told. Clearing the only field a column holds makes the copy empty, and PutColumn then removes
  // the column.
  TColumn column = index < columns.Count() ? columns[index] : TColumn();
  // Also covers a missing column: giving it an empty value stores nothing.
  if (column.*field == value) {
    return;
  }
  column.*field = value;
  PutColumn(columns, index, column, true);
}

void TPatternLine::PutNoteColumn(int index, const TPatternLineNoteColumn& column, bool notify) {
  PutColumn(mNoteColumns, index, column, notify);
}

void TPatternLine::PutEffectColumn(int index, const TPatternLineEffectColumn& column,
                                   bool notify) {
  PutColumn(mEffectColumns, index, column, notify);
}

// Silent, unlike ClearNoteColumn, which announces the change through SetNoteColumn.
void TPatternLine::RemoveNoteColumn(int index) { RemoveColumnAt(mNoteColumns, index); }

void TPatternLine::RemoveEffectColumn(int index) { RemoveColumnAt(mEffectColumns, index); }

bool TPatternLine::RemapNote(int column, const TList<TPair<int, int>>& notes) {
  // A copy, since NoteColumn answers a reference into the list that the setters below change.
  const TPatternLineNoteColumn current = NoteColumn(column);
  for (const TPair<int, int>& pair : notes) {
    // The first match ends the search, so pairs never chain: with 48 to 50 and 50 to 48, a note 48
    // becomes 50 and stays there.
    if (pair.mFirst != current.mNote.mValue) {
      continue;
    }
    if (pair.mSecond == kPatternLineNoteEmpty) {
      // The effect number and value are kept, so a column with a sample effect survives the loss
      // of its note.
      TPatternLineNoteColumn emptied = current;
      emptied.mNote.Clear();
      emptied.mInstrument.Clear();
      emptied.mVolume.Clear();
      emptied.mPanning.Clear();
      emptied.mDelay.Clear();
      SetNoteColumn(column, emptied);
    } else {
      SetNote(column, TPatternLineNote(uint8_t(pair.mSecond)));
    }
    // Tells that a pair matched, not that the line changed: for a pair of 48 to 48, SetNote finds
    // the value already there and does nothing.
    return true;
  }
  return false;
}

void TPatternLine::SetNoteColumn(int index, const TPatternLineNoteColumn& column) {
  PutNoteColumn(index, column, true);
}

void TPatternLine::SetEffectColumn(int index, const TPatternLineEffectColumn& column) {
  PutEffectColumn(index, column, true);
}

void TPatternLine::ClearNoteColumn(int index) { SetNoteColumn(index, TPatternLineNoteColumn()); }

void TPatternLine::ClearEffectColumn(int index) {
  SetEffectColumn(index, TPatternLineEffectColumn());
}

void TPatternLine::SetNote(int column, TPatternLineNote note) {
  SetColumnField(mNoteColumns, column, &TPatternLineNoteColumn::mNote, note);
}

void TPatternLine::SetInstrument(int column, TPatternLineInstr instrument) {
  SetColumnField(mNoteColumns, column, &TPatternLineNoteColumn::mInstrument, instrument);
}

void TPatternLine::SetVolume(int column, TPatternLineVolPan volume) {
  SetColumnField(mNoteColumns, column, &TPatternLineNoteColumn::mVolume, volume);
}

void TPatternLine::SetPanning(int column, TPatternLineVolPan panning) {
  SetColumnField(mNoteColumns, column, &TPatternLineNoteColumn::mPanning, panning);
}

void TPatternLine::SetDelay(int column, TPatternLineDelay delay) {
  SetColumnField(mNoteColumns, column, &TPatternLineNoteColumn::mDelay, delay);
}

// The sample effect sits in the note column's own effect fields. SetEffectNumber and
// SetEffectAmount index the separate list of effect columns instead.
void TPatternLine::SetSampleEffectNumber(int column, TPatternLineEffectNumber number) {
  SetColumnField(mNoteColumns, column, &TPatternLineNoteColumn::mEffectNumber, number);
}

void TPatternLine::SetSampleEffectAmount(int column, TPatternLineEffectValue amount) {
  SetColumnField(mNoteColumns, column, &TPatternLineNoteColumn::mEffectValue, amount);
}

void TPatternLine::SetEffectNumber(int column, TPatternLineEffectNumber number) {
  SetColumnField(mEffectColumns, column, &TPatternLineEffectColumn::mNumber, number);
}

void TPatternLine::SetEffectAmount(int column, TPatternLineEffectValue amount) {
  SetColumnField(mEffectColumns, column, &TPatternLineEffectColumn::mValue, amount);
}

// ---- text

void TPatternLine::FromString(const TString& text) {
  if (text.IsEmpty()) {
    Clear();
    return;
  }
  if (text.StartsWithNoCase(u"<?xml")) {
    // A column list the text does not hold must not keep the columns the
    // node had from the line before.
    auto* pNode = static_cast<TPatternLineNode*>(ConversionNode());
    pNode->mNoteColumns.ClearAndReserve(0);
    pNode->mEffectColumns.ClearAndReserve(0);
    // Reading takes the line's name from the node's root: it must be the
    // line's own, not the one of the last line this thread wrote.
    NameConversionNode(pNode);
    TSerializableProxyBase::FromString(text);
    return;
  }
  if (text.CharAt(0) == u'=') {
    ReadUndoText(text);
    return;
  }
  ReadCompactText(text);
}

namespace {

// The sums of the field widths in ToUndoText: 2 + 2 + 4 + 4 + 2 + 4 + 2 for a note column, 4 + 2
// for an effect column. Writer, reader and these constants have to change together.
constexpr int kUndoNoteColumnDigits = 20;
constexpr int kUndoEffectColumnDigits = 6;

// Writes the highest digit first and pads with zeros: 0x3C in 4 digits gives "003C". Bits above
// the given digits are dropped.
void PutHexDigits(std::u16string& text, uint32_t value, int digits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    text.push_back(kDigits[(value >> shift) & 0xF]);
  }
}

// Reads `digits` hexadecimal digits at the position and moves it on; false
// for any other character.
template <typename TValue>
bool TakeHexDigits(const char16_t* text, int& position, int digits, TValue& value) {
  uint32_t result = 0;
  for (int i = 0; i < digits; ++i) {
    // Nothing checks the end of the text here; the caller must know that enough characters follow.
    // ReadUndoText ensures it by testing the length of both sections.
    const char16_t c = text[position++];
    uint32_t digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = uint32_t(c - u'0');
    } else if (c >= u'A' && c <= u'F') {
      // Only capitals are accepted, which is what PutHexDigits writes.
      digit = uint32_t(c - u'A' + 10);
    } else {
      return false;
    }
    result = result << 4 | digit;
  }
  value = TValue(result);
  return true;
}

}  // namespace

void TPatternLine::ToUndoText(TString& text) const {
  std::u16string undo = u"=";
  for (const char c : std::to_string(mIndex)) {
    undo.push_back(char16_t(c));
  }
  undo.push_back(u':');
  undo.reserve(undo.size() + size_t(mNoteColumns.Count() * kUndoNoteColumnDigits +
                                    mEffectColumns.Count() * kUndoEffectColumnDigits + 1));
  for (const TPatternLineNoteColumn& column : mNoteColumns) {
    PutHexDigits(undo, column.mNote.mValue, 2);
    PutHexDigits(undo, column.mInstrument.mValue, 2);
    PutHexDigits(undo, column.mVolume.mValue, 4);
    PutHexDigits(undo, column.mPanning.mValue, 4);
    PutHexDigits(undo, column.mDelay.mValue, 2);
    PutHexDigits(undo, column.mEffectNumber.mValue, 4);
    PutHexDigits(undo, column.mEffectValue.mValue, 2);
  }
  undo.push_back(u';');
  for (const TPatternLineEffectColumn& column : mEffectColumns) {
    PutHexDigits(undo, column.mNumber.mValue, 4);
    PutHexDigits(undo, column.mValue.mValue, 2);
  }
  text = TString(undo.c_str(), int(undo.size()));
}

void TPatternLine::ReadUndoText(const TString& text) {
  const int colon = text.FindChar(u':');
  const int semicolon = colon == -1 ? -1 : text.FindChar(u';', colon);
  int index = 0;
  // Each section must hold whole columns, which keeps the loops below inside the text. In
  // "=4:;01027F" the colon is at 2 and the semicolon at 3, leaving 0 note digits and 10 - 3 - 1 =
  // 6 effect digits, one column.
  if (semicolon == -1 || !StringToInt(index, text.SubString(1, colon)) ||
      (semicolon - colon - 1) % kUndoNoteColumnDigits != 0 ||
      (text.Length() - semicolon - 1) % kUndoEffectColumnDigits != 0) {
    return;
  }
  const char16_t* pChars = text.Chars();
  // Parsed into local lists first, so that a bad digit further on can return with the line
  // untouched and nothing announced.
  TList<TPatternLineNoteColumn> notes;
  TList<TPatternLineEffectColumn> effects;
  int position = colon + 1;
  while (position < semicolon) {
    TPatternLineNoteColumn column;
    // The fields must be taken in the order ToUndoText writes them; the first failure ends the
    // chain.
    if (!TakeHexDigits(pChars, position, 2, column.mNote.mValue) ||
        !TakeHexDigits(pChars, position, 2, column.mInstrument.mValue) ||
        !TakeHexDigits(pChars, position, 4, column.mVolume.mValue) ||
        !TakeHexDigits(pChars, position, 4, column.mPanning.mValue) ||
        !TakeHexDigits(pChars, position, 2, column.mDelay.mValue) ||
        !TakeHexDigits(pChars, position, 4, column.mEffectNumber.mValue) ||
        !TakeHexDigits(pChars, position, 2, column.mEffectValue.mValue)) {
      return;
    }
    notes.Append(column);
  }
  position = semicolon + 1;
  while (position < text.Length()) {
    TPatternLineEffectColumn column;
    if (!TakeHexDigits(pChars, position, 4, column.mNumber.mValue) ||
        !TakeHexDigits(pChars, position, 2, column.mValue.mValue)) {
      return;
    }
    effects.Append(column);
  }
  // Reached only when the whole text was readable. The index is restored along with the columns.
  NotifyBeforeChange();
  mIndex = index;
  mNoteColumns = notes;
  mEffectColumns = effects;
  NotifyAfterChange();
}

void TPatternLine::ToString(TString& text) const {
  // Unlike the shared conversion of other proxies, writing leaves the line
  // itself untouched, so that threads may write the same line at once.
  TDocumentNode* pNode = ConversionNode();
  // The node still carries the name and values of the last line this thread converted, so it is
  // renamed and reset before this line is copied in.
  NameConversionNode(pNode);
  PrepareNode(pNode);
  CopyToNode(pNode);
  pNode->XmlDocument()->WriteComponent(text);
}

void TPatternLine::NameConversionNode(TDocumentNode* node) const {
  // Set even when the line has no name, or the node would keep the name of an earlier line.
  node->SetRootElementName(ElementName().IsEmpty()
                               ? XmlElementNameFromClassName(node->ClassName())
                               : ElementName());
}

void TPatternLine::ReadCompactText(const TString& text) {
  // One pair of announcements encloses the whole reading, which is why the columns below are put
  // without notification.
  NotifyBeforeChange();
  const TStringList parts = text.Split(u':');
  if (parts.Count() == 2) {
    mIndex = StringToIntOrZero(parts[0]);
    mNoteColumns.ClearCount();
    mEffectColumns.ClearCount();
    int noteColumn = 0;
    int effectColumn = 0;
    for (const TString& part : parts[1].Split(u',')) {
      // The length alone tells the kind, and each kind counts for itself: parts of 9, 4 and 9
      // characters become note column 0, effect column 0 and note column 1. A part of any other
      // length is skipped and takes no number.
      if (part.Length() == 9) {
        // The number advances for a blank column too. PutColumn stores nothing for it and fills
        // the gap once a later column has content.
        PutNoteColumn(noteColumn++, ParseNoteColumnText(part), false);
      } else if (part.Length() == 4) {
        PutEffectColumn(effectColumn++, ParseEffectColumnText(part), false);
      }
    }
  }
  NotifyAfterChange();
}

// ---- conversion

void TPatternLine::CopyFromNode(TDocumentNode* node) {
  // The cast is unchecked, so the node must be of the class that ConversionNode makes. Nothing is
  // announced here.
  const auto* pNode = static_cast<const TPatternLineNode*>(node);
  mIndex = pNode->mIndex.Value();
  ReadColumns(pNode->mNoteColumns, mNoteColumns);
  ReadColumns(pNode->mEffectColumns, mEffectColumns);
}

void TPatternLine::CopyToNode(TDocumentNode* node) const {
  auto* pNode = static_cast<TPatternLineNode*>(node);
  pNode->mIndex.SetValue(mIndex);
  WriteColumns(pNode->mNoteColumns, mNoteColumns);
  WriteColumns(pNode->mEffectColumns, mEffectColumns);
}

void TPatternLine::PrepareNode(TDocumentNode* node) const {
  auto* pNode = static_cast<TPatternLineNode*>(node);
  // The index of a line that belongs to no container, as in a new line.
  pNode->mIndex.SetValue(-1);
  ResetColumns<TPatternLineNoteColumnNode, TPatternLineNoteColumn>(pNode->mNoteColumns);
  ResetColumns<TPatternLineEffectColumnNode, TPatternLineEffectColumn>(pNode->mEffectColumns);
}

TDocumentNode* TPatternLine::ConversionNode() const {
  // The thread's pointer keeps owning the node. Callers only borrow it, and the next conversion on
  // the same thread overwrites its content.
  if (!tpConversionNode) {
    tpConversionNode = new TPatternLineNode();
  }
  return tpConversionNode.Get();
}

// Every call answers the same object, which is what lets IsEmpty compare addresses.
const TPatternLine& EmptyPatternLine() {
  // Made once and kept for the life of the process.
  static const TPatternLine* const spEmptyLine = new TPatternLine();
  return *spEmptyLine;
}

void PatternLineModuleInit() {
  RegisterDocumentNodeClass(u"TPatternLineEffectColumnNode",
                            &CreateDocumentNodeOfClass<TPatternLineEffectColumnNode>);
  RegisterDocumentNodeClass(u"TPatternLineNoteColumnNode",
                            &CreateDocumentNodeOfClass<TPatternLineNoteColumnNode>);
}

// A later conversion on this thread would simply make a new node, as ConversionNode tests the
// pointer each time.
void PatternLineModuleExit() { tpConversionNode.Reset(); }

}  // namespace velmora
