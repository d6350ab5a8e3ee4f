/*
 * Keeps pattern lines in a sparse, ordered list with a lookup from line number to stored line, and
 * builds cursor arithmetic, digit entry and line and column edits on top of it. Those edits end in
 * SetLine, which inserts, overwrites or removes a stored line. The list and its lines then report
 * back through direct observers, and these handlers, not SetLine, refresh the lookup, tell the
 * line listeners and update the content flag. Changes made directly on the list therefore take the
 * same path.
 */
#include "model/song/PatternLineContainer.h"

#include <string_view>

#include "document/observables/ElementNames.h"
#include "foundation/product/ProductMacros.h"

namespace velmora {

namespace {

bool IsLineNumber(int index) {
  return index >= 0 && index < TPatternLineContainer::kNumberOfLines;
}

// The value of a two-digit field of the base after typing a digit at its
// first or second digit (-1 clears it). The first digit takes every digit of
// the base, the second those below `secondDigits`; other digits keep the
// value as it is.
int EnterDigit(int current, int empty, int base, int secondDigits, bool first, int digit) {
  if (digit == -1) {
    return empty;
  }
  // An empty field counts as 0, so typing 4 at the first digit of an empty hexadecimal field gives
  // 0x40, without digits left over from the empty value.
  const int m = current == empty ? 0 : current;
  if (first) {
    // The remainder keeps the second digit: 7 typed first into 0x3A gives 7 * 16 + 10, which is
    // 0x7A. A refused digit returns `current`, not `m`, so an empty field stays empty.
    return (digit >= 0 && digit < base) ? digit * base + m % base : current;
  }
  // Taking the remainder off keeps the first digit: 7 typed second into 0x3A gives 58 - 10 + 7,
  // which is 0x37.
  return (digit >= 0 && digit < secondDigits) ? m - m % base + digit : current;
}

// A two-character field typed into as two base-36 digits.
TPatternLineCharPair EnterBase36Digit(TPatternLineCharPair pair, TPatternLineCharPair empty,
                                      int secondDigits, bool first, int digit) {
  // The pair is worked on as one number: "1A" is 1 * 36 + 10 = 46, and typing Z (35) at its first
  // digit gives 35 * 36 + 10 = 1270, which turns back into "ZA".
  return SetBase36Pair(EnterDigit(ParseBase36Pair(pair), ParseBase36Pair(empty), 36,
                                  secondDigits, first, digit));
}

// A byte field typed into as two hexadecimal digits.
uint8_t EnterHexDigit(uint8_t value, uint8_t empty, bool first, int digit) {
  return uint8_t(EnterDigit(value, empty, 16, 16, first, digit));
}

}  // namespace

TPatternLineContainer::TPatternLineContainer() : mHasContent(false) {
  VELMORA_ADD_LIST_MEMBER(mLines, kMemberWritten | kMemberUndoable);
  // The lookup follows the list at once, in whatever thread changes it.
  mLines.AddedObservable().AddObserver(this, &TPatternLineContainer::LineAdded, kDeliverDirect);
  mLines.RemovedObservable().AddObserver(this, &TPatternLineContainer::LineRemoved,
                                         kDeliverDirect);
  UpdateElementName();
}

TPatternLineContainer::~TPatternLineContainer() {
  // The lines die with the list below: they must not call back into a
  // container that is half gone.
  DetachAll();
}

void TPatternLineContainer::LoadingEnds(bool success) {
  TPresetDocumentNode::LoadingEnds(success);
  // ListChanged leaves the flag alone during loading, so it is worked out once here, after a
  // failed load as well.
  mHasContent.SetValue(HasNonEmptyLines());
}

bool TPatternLineContainer::IsSampleEffectCommandAllowed(TPatternLineCharPair number) const {
  // The first test relies on the order of the command class enumerators. The class is not enough
  // by itself: 0L is a volume command but is turned down by its letter.
  return EffectCommandCategory(number) <= kCommandClassDelay && FirstChar(number) == u'0' &&
         std::u16string_view(u"JLPWX").find(SecondChar(number)) == std::u16string_view::npos;
}

// ---- lines

bool TPatternLineContainer::HasNonEmptyLines() const {
  // Counting is not enough: a stored line edited in place can become empty and still sit in the
  // list.
  for (int i = 0; i < mLines.Count(); ++i) {
    if (!mLines[i].IsEmpty()) {
      return true;
    }
  }
  return false;
}

TPatternLine* TPatternLineContainer::StoredLine(int index) const {
  return (index >= 0 && index < mLineLookup.Count()) ? mLineLookup[index] : nullptr;
}

bool TPatternLineContainer::LineIsEmpty(int index) const {
  const TPatternLine* pLine = StoredLine(index);
  return !pLine || pLine->IsEmpty();
}

// The reference leads to the stored line itself or to the shared empty line, so it must not be
// kept across a change that removes the line.
const TPatternLine& TPatternLineContainer::Line(int index) const {
  const TPatternLine* pLine = StoredLine(index);
  return pLine ? *pLine : EmptyPatternLine();
}

void TPatternLineContainer::SetLine(int index, const TPatternLine& line, bool notify) {
  // A number no lookup can hold would otherwise be stored out of reach.
  if (!IsLineNumber(index)) {
    return;
  }
  TPatternLine* pStored = StoredLine(index);
  SetUndoActionName(ExpandProductMacros(u"Change Patternline"));
  if (line.IsEmpty()) {
    if (pStored) {
      RemoveStoredLine(pStored);
    }
  } else if (pStored) {
    pStored->Assign(line);
  } else {
    InsertStoredLine(index, line);
  }
  if (notify) {
    for (int i = 0; i < mLineSetListeners.Count(); ++i) {
      mLineSetListeners[i]->LineWasSet(this, index);
    }
  }
}

void TPatternLineContainer::InsertStoredLine(int index, const TPatternLine& line) {
  // The search runs from the end, so lines stored in rising order are appended at once. With 0, 4
  // and 9 stored, number 6 steps back past 9 and goes in at place 2.
  int at = mLines.Count();
  while (at > 0 && mLines[at - 1].Index() > index) {
    --at;
  }
  // The new element is built before Insert runs, so `line` may itself belong to this list, as when
  // InsertLine passes Line(i).
  mLines.Insert(TPatternLine(line, index), at);
}

void TPatternLineContainer::RemoveStoredLine(const TPatternLine* line) {
  // Compares addresses, not numbers: a line renumbered by a text can share its number with
  // another, and just the given one has to go.
  for (int i = 0; i < mLines.Count(); ++i) {
    if (&mLines[i] == line) {
      mLines.RemoveAt(i);
      return;
    }
  }
}

void TPatternLineContainer::ClearAllLines() { mLines.RemoveAll(); }

void TPatternLineContainer::CopyLinesFrom(const TPatternLineContainer& other) {
  // Runs over the full range, not just the stored lines of `other`, so numbers that are empty
  // there are emptied here too.
  for (int i = 0; i < kNumberOfLines; ++i) {
    SetLine(i, other.Line(i), false);
  }
}

void TPatternLineContainer::PasteLinesAt(const TPatternLineContainer& other, int firstLine) {
  const int count = other.NumberOfLines();
  for (int i = 0; i < count; ++i) {
    // Counted wide: a first line near the ends of int must not wrap.
    const int64_t line = int64_t(firstLine) + i;
    if (line >= kNumberOfLines) {
      break;
    }
    if (line >= 0) {
      SetLine(int(line), other.Line(i), false);
    }
  }
}

TList<int> TPatternLineContainer::StoredLineIndices() const {
  // The numbers are gathered up front because callers store lines while they loop, and a line that
  // becomes empty leaves the list and shifts those behind it.
  TList<int> indices;
  indices.Reserve(mLines.Count());
  for (int i = 0; i < mLines.Count(); ++i) {
    indices.Append(mLines[i].Index());
  }
  return indices;
}

template <typename TColumn>
void TPatternLineContainer::SwapColumns(int a, int b,
                                        const TColumn& (TPatternLine::*column)(int) const,
                                        void (TPatternLine::*put)(int, const TColumn&, bool)) {
  if (a < 0 || b < 0) {
    return;
  }
  for (const int index : StoredLineIndices()) {
    TPatternLine copy(Line(index));
    // Both columns are taken by value. As references into `copy`, the first put would overwrite
    // what `second` refers to, and both columns would end up the same.
    const TColumn first = (copy.*column)(a);
    const TColumn second = (copy.*column)(b);
    (copy.*put)(b, first, false);
    (copy.*put)(a, second, false);
    SetLine(index, copy, false);
  }
}

void TPatternLineContainer::SwapNoteColumns(int a, int b) {
  SwapColumns(a, b, &TPatternLine::NoteColumn, &TPatternLine::PutNoteColumn);
}

void TPatternLineContainer::SwapEffectColumns(int a, int b) {
  SwapColumns(a, b, &TPatternLine::EffectColumn, &TPatternLine::PutEffectColumn);
}

// ---- lookup and notifications

void TPatternLineContainer::RebuildLineLookup() {
  int size = 0;
  for (int i = 0; i < mLines.Count(); ++i) {
    const int index = mLines[i].Index();
    if (IsLineNumber(index) && index >= size) {
      size = index + 1;
    }
  }
  mLineLookup.ClearCount();
  mLineLookup.Reserve(size);
  for (int i = 0; i < size; ++i) {
    mLineLookup.Append(nullptr);
  }
  for (int i = 0; i < mLines.Count(); ++i) {
    const int index = mLines[i].Index();
    if (IsLineNumber(index)) {
      // When two lines carry the same number, the later one in the list wins.
      mLineLookup[index] = &mLines[i];
    }
  }
}

void TPatternLineContainer::ListChanged() {
  if (!IsLoading()) {
    mHasContent.SetValue(HasNonEmptyLines());
  }
}

void TPatternLineContainer::LineAdded(TObservable* sender, TNotificationKind kind) {
  auto* pEvent = dynamic_cast<TObservableWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  auto* pLine = static_cast<TPatternLine*>(pEvent->Element());
  pLine->AddObserver(this, &TPatternLineContainer::StoredLineChanged, kDeliverDirect);
  // The lookup comes before the listeners, which may read the container by line number during the
  // call.
  RebuildLineLookup();
  LineChanged(pLine->Index(), EmptyPatternLine(), *pLine);
  ListChanged();
}

void TPatternLineContainer::LineRemoved(TObservable* sender, TNotificationKind kind) {
  auto* pEvent = dynamic_cast<TObservableWasRemovedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  auto* pLine = static_cast<TPatternLine*>(pEvent->Element());
  // The line has left the list but can still be read here; its number and columns serve as the old
  // state for the listeners.
  pLine->RemoveObserver(this, &TPatternLineContainer::StoredLineChanged);
  RebuildLineLookup();
  LineChanged(pLine->Index(), *pLine, EmptyPatternLine());
  ListChanged();
}

void TPatternLineContainer::StoredLineChanged(TObservable* sender, TNotificationKind kind) {
  auto* pLine = static_cast<TPatternLine*>(sender);
  // There is one snapshot for the whole container, so the before and after notifications of a line
  // must follow each other without another line's change in between.
  if (kind == kNotifyBeforeChange) {
    mSnapshotLine.Assign(*pLine);
    mSnapshotIndex = pLine->Index();
  } else if (kind == kNotifyAfterChange) {
    // Reading a text may give the line another number; a line that kept
    // its number and place spares the walk over all lines.
    if (pLine->Index() != mSnapshotIndex || StoredLine(pLine->Index()) != pLine) {
      RebuildLineLookup();
    }
    LineChanged(pLine->Index(), mSnapshotLine, *pLine);
    ListChanged();
  }
}

void TPatternLineContainer::LineChanged(int index, const TPatternLine& oldLine,
                                        const TPatternLine& newLine) {
  if (!IsLineNumber(index)) {
    return;
  }
  // Held through the calls, so RemoveLineListener in another thread waits until running
  // notifications are done, and the context may go once it returns.
  TScopedLock lock(mListenerLock);
  for (int i = 0; i < mLineListeners.Count(); ++i) {
    const TLineNotifier notifier = mLineListeners[i];
    notifier.mpFunction(notifier.mpContext, this, index, oldLine, newLine);
  }
}

void TPatternLineContainer::AddLineListener(void* context, TLineChangedFunction function) {
  TScopedLock lock(mListenerLock);
  mLineListeners.Append(TLineNotifier{context, function});
}

void TPatternLineContainer::RemoveLineListener(void* context, TLineChangedFunction function) {
  TScopedLock lock(mListenerLock);
  // Entries match by context and function together, so the same pair must be passed as when
  // adding.
  mLineListeners.Remove(TLineNotifier{context, function});
}

void TPatternLineContainer::AddLineSetListener(TLineSetListener* listener) {
  mLineSetListeners.Append(listener);
}

void TPatternLineContainer::RemoveLineSetListener(TLineSetListener* listener) {
  mLineSetListeners.Remove(listener);
}

// ---- cursor positions

int TPatternLineContainer::PositionsPerNoteColumn() const {
  const int twoCharacterFields = int(InstrumentColumnIsVisible()) + int(VolumeColumnIsVisible()) +
                                 int(PanningColumnIsVisible()) + int(DelayColumnIsVisible());
  // With instrument and volume shown this is 1 + 2 * 2 = 5; sample effects add two positions for
  // the number and two for the amount, giving 9.
  return 1 + 2 * twoCharacterFields + (SampleEffectsColumnIsVisible() ? 4 : 0);
}

int TPatternLineContainer::NumberOfSubColumns() const {
  return PositionsPerNoteColumn() * NumberOfVisibleNoteColumns() +
         4 * NumberOfVisibleEffectColumns();
}

int TPatternLineContainer::NoteColumnFieldPosition(int field) const {
  if (field == kNoteField) {
    return 0;
  }
  if (field < kInstrumentField || field > kSampleEffectAmountField) {
    return -1;
  }
  // Each shown field before this one takes two positions.
  const bool shown[] = {InstrumentColumnIsVisible(), VolumeColumnIsVisible(),
                        PanningColumnIsVisible(), DelayColumnIsVisible()};
  int position = 1;
  // The bound at the delay field keeps the index inside `shown`; the sample effect number is added
  // at the end instead. With the four fields shown, the amount starts at 1 + 8 + 2 = 11.
  for (int before = kInstrumentField; before < field && before <= kDelayField; ++before) {
    position += shown[before - kInstrumentField] ? 2 : 0;
  }
  return field == kSampleEffectAmountField ? position + 2 : position;
}

int TPatternLineContainer::NoteColumnFieldAt(int position) const {
  if (position == 0) {
    return kNoteField;
  }
  const bool effects = SampleEffectsColumnIsVisible();
  const bool shown[] = {InstrumentColumnIsVisible(), VolumeColumnIsVisible(),
                        PanningColumnIsVisible(), DelayColumnIsVisible(), effects, effects};
  int first = 1;
  for (int field = kInstrumentField; field <= kSampleEffectAmountField; ++field) {
    if (!shown[field - kInstrumentField]) {
      continue;
    }
    // With just volume and delay shown, volume takes 1 and 2, `first` moves on to 3, panning is
    // passed over and position 3 is in the delay.
    if (position == first || position == first + 1) {
      return field;
    }
    first += 2;
  }
  return -1;
}

int TPatternLineContainer::EffectColumnFieldPosition(int field) {
  return field == kEffectNumberField ? 0 : (field == kEffectAmountField ? 2 : -1);
}

int TPatternLineContainer::EffectColumnFieldAt(int position) {
  return (position == 0 || position == 1)
             ? kEffectNumberField
             : ((position == 2 || position == 3) ? kEffectAmountField : -1);
}

// ---- digit entry

void TPatternLineContainer::SetNoteColumnFields(int line, int column, int position, int digit) {
  TPatternLine copy(Line(line));
  TPatternLineNoteColumn fields = copy.NoteColumn(column);
  const int field = NoteColumnFieldAt(position);
  const bool first = position == NoteColumnFieldPosition(field);
  switch (field) {
    case kInstrumentField:
      fields.mInstrument.mValue =
          EnterHexDigit(fields.mInstrument.mValue, TPatternLineInstr::kEmpty, first, digit);
      break;
    case kVolumeField:
      // The second digit stops at F, while the first takes letters up to Z: C then 8 gives "C8",
      // but G as second is refused.
      fields.mVolume.mValue =
          EnterBase36Digit(fields.mVolume.mValue, TPatternLineVolPan::kEmpty, 16, first, digit);
      break;
    case kPanningField:
      fields.mPanning.mValue =
          EnterBase36Digit(fields.mPanning.mValue, TPatternLineVolPan::kEmpty, 16, first, digit);
      break;
    case kDelayField:
      fields.mDelay.mValue =
          EnterHexDigit(fields.mDelay.mValue, TPatternLineDelay::kEmpty, first, digit);
      break;
    case kSampleEffectNumberField:
      fields.mEffectNumber.mValue = EnterBase36Digit(
          fields.mEffectNumber.mValue, TPatternLineEffectNumber::kEmpty, 36, first, digit);
      // Clearing the number takes the amount with it; clearing the amount leaves the number.
      if (digit == -1) {
        fields.mEffectValue.Clear();
      }
      break;
    case kSampleEffectAmountField:
      fields.mEffectValue.mValue =
          EnterHexDigit(fields.mEffectValue.mValue, TPatternLineEffectValue::kEmpty, first, digit);
      break;
    // The note position and positions under no field accept no digit, yet the unchanged line still
    // goes through SetLine with notification.
    default:
      break;
  }
  copy.PutNoteColumn(column, fields, false);
  SetLine(line, copy, true);
}

void TPatternLineContainer::SetEffectColumnFields(int line, int column, int position,
                                                  int digit) {
  TPatternLine copy(Line(line));
  TPatternLineEffectColumn fields = copy.EffectColumn(column);
  const int field = EffectColumnFieldAt(position);
  const bool first = position == EffectColumnFieldPosition(field);
  if (field == kEffectNumberField) {
    fields.mNumber.mValue =
        EnterBase36Digit(fields.mNumber.mValue, TPatternLineEffectNumber::kEmpty, 36, first, digit);
    if (digit == -1) {
      fields.mValue.Clear();
    }
  } else if (field == kEffectAmountField) {
    fields.mValue.mValue =
        EnterHexDigit(fields.mValue.mValue, TPatternLineEffectValue::kEmpty, first, digit);
  }
  copy.PutEffectColumn(column, fields, false);
  SetLine(line, copy, true);
}

// ---- line and column edits

void TPatternLineContainer::InsertLine(int index) {
  if (!IsLineNumber(index)) {
    return;
  }
  for (int i = kNumberOfLines - 2; i >= index; --i) {
    SetLine(i + 1, Line(i), false);
  }
  SetLine(index, EmptyPatternLine(), false);
}

void TPatternLineContainer::DeleteLine(int index) {
  if (!IsLineNumber(index)) {
    return;
  }
  // Runs from the top down, so line i + 1 still holds its old columns when it is read.
  for (int i = index; i + 1 < kNumberOfLines; ++i) {
    SetLine(i, Line(i + 1), false);
  }
  SetLine(kNumberOfLines - 1, EmptyPatternLine(), false);
}

void TPatternLineContainer::MoveMidiCommands(int fromColumn, int toColumn) {
  if (fromColumn == toColumn || fromColumn < 0 || toColumn < 0) {
    return;
  }
  for (const int index : StoredLineIndices()) {
    const TPatternLine& line = Line(index);
    TPatternLineNoteColumn from = line.NoteColumn(fromColumn);
    if (!IsMidiCommand(from.mPanning.mValue)) {
      continue;
    }
    TPatternLine copy(line);
    TPatternLineNoteColumn to = copy.NoteColumn(toColumn);
    // The target's instrument, panning and delay are overwritten, while its note and volume stay.
    to.mInstrument = from.mInstrument;
    to.mPanning = from.mPanning;
    to.mDelay = from.mDelay;
    from.mPanning.Clear();
    // True for a note-off and for no note; a real note keeps its instrument and delay, which then
    // stand in both columns.
    if (from.mNote.mValue >= kPatternLineNoteOff) {
      from.mInstrument.Clear();
      from.mDelay.Clear();
    }
    copy.PutNoteColumn(toColumn, to, false);
    copy.PutNoteColumn(fromColumn, from, false);
    SetLine(index, copy, false);
  }
}

bool TPatternLineContainer::EffectColumnHoldsMidiValue(const TPatternLine& line,
                                                       int effectColumn) const {
  const int noteColumns = NumberOfVisibleNoteColumns();
  if (effectColumn != 0 || noteColumns < 1 || !PanningColumnIsVisible()) {
    return false;
  }
  const TPatternLineNoteColumn& last = line.NoteColumn(noteColumns - 1);
  // A shown instrument column must be filled for the command to count; a hidden one is not asked.
  return IsMidiCommand(last.mPanning.mValue) &&
         (!InstrumentColumnIsVisible() || !last.mInstrument.IsEmpty());
}

int TPatternLineContainer::ScanColumn(int column, int startLine, int& position,
                                      bool backwards) const {
  const int step = backwards ? -1 : 1;
  const int end = backwards ? -1 : NumberOfLines();
  const auto isPastEnd = [&](int line) { return backwards ? line <= end : line >= end; };
  for (position = startLine; !isPastEnd(position); position += step) {
    const TPatternLineNoteColumn& fields = Line(position).NoteColumn(column);
    const bool isNote = !fields.mNote.IsEmpty();
    // Forwards, a note hides the cuts on its own line; backwards, the cuts are met first. For a
    // note with C0 in the volume the answer is 0 forwards and 2 backwards.
    if (isNote && !backwards) {
      return fields.mNote.mValue == kPatternLineNoteOff ? 1 : 0;
    }
    if (FirstChar(fields.mPanning.mValue) == u'C') {
      return 3;
    }
    if (FirstChar(fields.mVolume.mValue) == u'C') {
      return 2;
    }
    if (isNote) {
      return fields.mNote.mValue == kPatternLineNoteOff ? 1 : 0;
    }
  }
  return -1;
}

int TPatternLineContainer::ScanColumnAndClear(int column, int line, bool backwards) {
  const int start = backwards ? line - 1 : line + 1;
  for (;;) {
    int position = 0;
    // Starts over from the same line on each pass and gets further because the pass before has
    // cleared what it found. Without a note ahead, the clearing runs on to the end of the lines.
    const int found = ScanColumn(column, start, position, backwards);
    if (found <= 0) {
      return found;
    }
    TPatternLine copy(Line(position));
    TPatternLineNoteColumn fields = copy.NoteColumn(column);
    const bool cutsVolume = FirstChar(fields.mVolume.mValue) == u'C';
    const bool cutsPanning = FirstChar(fields.mPanning.mValue) == u'C';
    // A note-off takes the cuts on its line with it. Otherwise one field goes per pass: with cuts
    // in panning and volume, the first pass finds 3, the next 2.
    if (found == 1) {
      fields.mNote.Clear();
    }
    if (found == 2 || (found == 1 && cutsVolume)) {
      fields.mVolume.Clear();
    }
    if (found == 3 || (found == 1 && cutsPanning)) {
      fields.mPanning.Clear();
    }
    copy.PutNoteColumn(column, fields, false);
    SetLine(position, copy, false);
  }
}

int TPatternLineContainer::ScanColumnForward(int column, int line) {
  return ScanColumnAndClear(column, line, false);
}

int TPatternLineContainer::ScanColumnBackward(int column, int line) {
  return ScanColumnAndClear(column, line, true);
}

}  // namespace velmora
