/*
 * Keeps copied pattern data in six buffers and writes it back into line containers under a mask of
 * sub-columns. A copy filters the source cells into lines of the buffer's own; a paste merges
 * these into copies of the target's lines through shared helpers for note and effect columns, so
 * column, block and track pastes mostly follow the same field rules. The buffers the clipboard
 * holds directly are also mirrored in the application clipboard: they store their serialized form
 * after a copy and look there for newer content before a paste. Buffers nested in others skip
 * this, because the outer buffer carries them. For patterns, the matrix and the sequence, only the
 * set-up of the node trees is done here.
 */
#include "model/song/PatternClipboard.h"

#include <algorithm>

#include "document/observables/ElementNames.h"
#include "foundation/application/Clipboard.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/ClipboardDocuments.h"
#include "model/song/SongInstrument.h"

namespace velmora {

namespace {

using TClipboardMask = TPatternClipboard::TMask;

// A mixed paste takes only the fields the clipboard holds.
template <typename TField>
bool ClipboardFieldTaken(const TField& source, bool mix) {
  // Without mix an empty source field is taken as well, and so clears the target's field.
  return !mix || !source.IsEmpty();
}

// The visible sub-columns a paste into a line container may write; a track
// paste writes every column up to the container's maximum.
struct TClipboardShownFields {
  // With these defaults nothing is filtered out, which the masking on copy relies on to keep
  // fields of hidden columns too.
  bool mInstrument = true;
  bool mVolume = true;
  bool mPanning = true;
  bool mDelay = true;
  bool mSampleEffects = true;

  static TClipboardShownFields Of(const TPatternLineContainer& container) {
    // The braces fill the members in the order of their declaration, so reordering them means
    // reordering this list.
    return {container.InstrumentColumnIsVisible(), container.VolumeColumnIsVisible(),
            container.PanningColumnIsVisible(), container.DelayColumnIsVisible(),
            container.SampleEffectsColumnIsVisible()};
  }
};

// Writes the source's fields of the bits into note column `column` of the
// line. Notes without a pasted instrument take `noteInstrument` (-1: none).
TPatternLineNoteColumn PasteNoteColumnFields(TPatternLine& line, int column,
                                             const TPatternLineNoteColumn& source,
                                             const TClipboardMask& bits, bool mix,
                                             int noteInstrument,
                                             const TClipboardShownFields& shown) {
  using TBit = TPatternClipboard::TMaskBit;
  // The column starts out with what the line holds now, so a field whose bit is off keeps its
  // value.
  TPatternLineNoteColumn target = line.NoteColumn(column);
  if (bits[TBit::kNoteBit] && ClipboardFieldTaken(source.mNote, mix)) {
    target.mNote = source.mNote;
  }
  if (bits[TBit::kInstrumentBit] && ClipboardFieldTaken(source.mInstrument, mix)) {
    if (shown.mInstrument) {
      target.mInstrument = source.mInstrument;
    }
  } else if (noteInstrument >= 0 && target.mNote.mValue < kPatternLineNoteOff) {
    // The note tested is the one in the column after the step for the note above, so a note that
    // was there before gets the instrument as well. Notes at kPatternLineNoteOff or above get
    // none.
    target.mInstrument = TPatternLineInstr(uint8_t(noteInstrument));
  }
  // `field` is a pointer to a member, and with auto one lambda serves fields of different types. A
  // field is written only if its bit is set, its column is shown and the mix rule accepts it.
  const auto paste = [&](auto field, TBit bit, bool visible) {
    if (bits[bit] && visible && ClipboardFieldTaken(source.*field, mix)) {
      target.*field = source.*field;
    }
  };
  paste(&TPatternLineNoteColumn::mVolume, TBit::kVolumeBit, shown.mVolume);
  paste(&TPatternLineNoteColumn::mPanning, TBit::kPanningBit, shown.mPanning);
  paste(&TPatternLineNoteColumn::mDelay, TBit::kDelayBit, shown.mDelay);
  // Number and amount share one visibility flag, but a mix tests them one by one: a source with an
  // empty number and a set amount changes just the amount.
  paste(&TPatternLineNoteColumn::mEffectNumber, TBit::kEffectNumberBit, shown.mSampleEffects);
  paste(&TPatternLineNoteColumn::mEffectValue, TBit::kEffectAmountBit, shown.mSampleEffects);
  line.PutNoteColumn(column, target, false);
  // The merged column is returned so that a track paste can note which fields ended up filled.
  return target;
}

// The source's fields of the bits, the others empty.
TPatternLineNoteColumn MaskedNoteColumn(const TPatternLineNoteColumn& source,
                                        const TClipboardMask& bits) {
  // Pasting unmixed into a blank line, with no fallback instrument, leaves the fields of cleared
  // bits at their defaults. Copy and paste thus read the mask through the same code.
  TPatternLine line;
  PasteNoteColumnFields(line, 0, source, bits, false, -1, TClipboardShownFields());
  return line.NoteColumn(0);
}

// Number and value are filtered apart: with only the number bit set, the result has the source's
// number and a default value.
TPatternLineEffectColumn MaskedEffectColumn(const TPatternLineEffectColumn& source,
                                            const TClipboardMask& bits) {
  TPatternLineEffectColumn column;
  if (bits[TPatternClipboard::kEffectNumberBit]) {
    column.mNumber = source.mNumber;
  }
  if (bits[TPatternClipboard::kEffectAmountBit]) {
    column.mValue = source.mValue;
  }
  return column;
}

// Number and amount of the bits, each from the source, into effect column
// `column` of the line.
void PasteEffectColumnFields(TPatternLine& line, int column, TPatternLineEffectNumber number,
                             TPatternLineEffectValue amount, const TClipboardMask& bits) {
  // A part whose bit is off stays as it is in the line. Mixing is not tested here: callers first
  // decide whether the source effect as a whole is to be pasted, and then an empty part overwrites
  // the target's part too.
  TPatternLineEffectColumn target = line.EffectColumn(column);
  if (bits[TPatternClipboard::kEffectNumberBit]) {
    target.mNumber = number;
  }
  if (bits[TPatternClipboard::kEffectAmountBit]) {
    target.mValue = amount;
  }
  line.PutEffectColumn(column, target, false);
}

// Both ends belong to the range: 2 to 5 holds 2 and 5 but not 6. A negative position is outside
// every range, even one that starts below zero.
bool CursorRangeHolds(const TRange<int>& range, int position) {
  return position >= 0 && position >= range.mMin && position <= range.mMax;
}

const char16_t* const kClipboardColumnTypeNames[] = {u"NoteColumn", u"EffectColumn"};

}  // namespace

// ---- the clipboard

void TPatternClipboard::TColumnTypeNames::Names(TList<TString>& names) {
  for (const char16_t* name : kClipboardColumnTypeNames) {
    names.Append(TString(name));
  }
}

TPatternClipboard::TMask TPatternClipboard::FullMask() {
  TMask mask;
  // This includes kAutomationBit, which the test for a full mask in the track paste leaves out.
  mask.fill(true);
  return mask;
}

TRange<int> TPatternClipboard::TSelection::CursorRange(int column) const {
  // If a column is listed more than once, its first entry counts.
  for (const TPair<int, TRange<int>>& entry : mCursorRanges) {
    if (entry.mFirst == column) {
      return entry.mSecond;
    }
  }
  // A column without an entry counts as selected in full; 0 to 65536 stands for all its cursor
  // positions.
  return TRange<int>{0, 1 << 16};
}

TPatternClipboard::TPatternClipboard()
    : mpBlockBuffer(new TBlockBuffer()),
      mpColumnBuffer(new TColumnBuffer()),
      mpTrackBuffer(new TTrackBuffer()),
      mpPatternBuffer(new TPatternBuffer()),
      mpPatternMatrixBuffer(new TPatternMatrixBuffer()),
      mpPatternSequenceBuffer(new TPatternSequenceBuffer()),
      mMixPaste(false) {
  for (TObservableBaseType<bool>& bit : mSubColumnMask) {
    bit.SetValue(true);
  }
  AddChildNode(mpBlockBuffer.Get(), MemberElementName(u"mpBlockBuffer"), kMemberWritten);
  AddChildNode(mpColumnBuffer.Get(), MemberElementName(u"mpColumnBuffer"), kMemberWritten);
  AddChildNode(mpTrackBuffer.Get(), MemberElementName(u"mpTrackBuffer"), kMemberWritten);
  AddChildNode(mpPatternBuffer.Get(), MemberElementName(u"mpPatternBuffer"), kMemberWritten);
  AddChildNode(mpPatternMatrixBuffer.Get(), MemberElementName(u"mpPatternMatrixBuffer"),
               kMemberWritten);
  AddChildNode(mpPatternSequenceBuffer.Get(), MemberElementName(u"mpPatternSequenceBuffer"),
               kMemberWritten);
  // The back pointer lets StoreIfOwned and LoadIfOwned ask the clipboard whether a buffer is one
  // of its own. A buffer without a clipboard is not mirrored.
  for (TPatternClipboardBuffer* pBuffer : std::initializer_list<TPatternClipboardBuffer*>{
           mpBlockBuffer.Get(), mpColumnBuffer.Get(), mpTrackBuffer.Get(), mpPatternBuffer.Get(),
           mpPatternMatrixBuffer.Get(), mpPatternSequenceBuffer.Get()}) {
    pBuffer->SetClipboard(this);
  }
  UpdateElementName();
}

// The body of a destructor runs before the members are destroyed, so DetachAll still finds the
// child nodes alive. The buffers' destructors depend on the same order.
TPatternClipboard::~TPatternClipboard() { DetachAll(); }

// Takes a snapshot of the observable bits; later changes to them do not reach a mask already
// handed out.
TPatternClipboard::TMask TPatternClipboard::SubColumnMask() const {
  TMask mask;
  for (size_t i = 0; i < mask.size(); ++i) {
    mask[i] = mSubColumnMask[i].Value();
  }
  return mask;
}

// Compares addresses, so only the six top-level buffers qualify. A column buffer inside a block or
// a track buffer inside a pattern gives false, as does null.
bool TPatternClipboard::OwnsBuffer(const TDocumentNode* buffer) const {
  return buffer &&
         (buffer == mpBlockBuffer.Get() || buffer == mpColumnBuffer.Get() ||
          buffer == mpTrackBuffer.Get() || buffer == mpPatternBuffer.Get() ||
          buffer == mpPatternMatrixBuffer.Get() || buffer == mpPatternSequenceBuffer.Get());
}

int TPatternClipboard::PhraseInstrumentIndex(const TPatternLineContainer& container) {
  if (dynamic_cast<const TPatternTrack*>(&container)) {
    return -1;
  }
  // Climbs the parents to the nearest instrument, which settles the result. A container with no
  // instrument above it gives -1, like a pattern track.
  for (const TDocumentNode* pNode = container.Parent(); pNode; pNode = pNode->Parent()) {
    if (const auto* pInstrument = dynamic_cast<const TSongInstrument*>(pNode)) {
      // Any negative index is turned into -1, because the pastes compare with exactly that value.
      return pInstrument->InstrumentIndex() >= 0 ? pInstrument->InstrumentIndex() : -1;
    }
  }
  return -1;
}

// ---- mirroring

void TPatternClipboardBuffer::StoreToClipboard() {
  // A readable exception is shown to the user and goes no further, so the copy still stands in
  // memory when mirroring fails.
  try {
    TByteArray bytes;
    SaveToMemory(bytes);
    TClipboard::SetContent(TClipboard::Find(ClipboardSlotNameOf(ClassName())), bytes);
    // Set last, so that after an exception in the calls above mStored does not claim content that
    // never reached the slot.
    mStored = bytes;
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

void TPatternClipboardBuffer::LoadFromClipboard() {
  const TClipboard* pSlot = TClipboard::Find(ClipboardSlotNameOf(ClassName()));
  // An empty slot leaves the buffer as it is, so what was copied in memory can still be pasted.
  if (!TClipboard::HasContent(pSlot)) {
    return;
  }
  try {
    TByteArray bytes;
    TClipboard::GetContent(pSlot, bytes);
    // What the buffer stored itself is there already, with what only
    // memory keeps (the remembered alias track).
    if (bytes.Size() == mStored.Size() &&
        std::equal(bytes.Data(), bytes.Data() + bytes.Size(), mStored.Data())) {
      return;
    }
    // Loaded content is not remembered, so it is read anew on each call while it stays in the
    // slot. Clearing before the load also keeps a load that fails halfway from being taken for the
    // buffer's own stored content next time.
    mStored = TByteArray();
    LoadFromMemory(bytes);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

// A block's Copy calls the Copy of each column buffer, which ends here too. For those nested
// buffers nothing happens, and the block is stored once, when all its columns are filled.
void TPatternClipboardBuffer::StoreIfOwned() {
  if (Clipboard() && Clipboard()->OwnsBuffer(this)) {
    StoreToClipboard();
  }
}

// Called before a buffer's contents are read, so that content another source put into the slot
// replaces the old. Nested buffers keep what their outer buffer loaded.
void TPatternClipboardBuffer::LoadIfOwned() {
  if (Clipboard() && Clipboard()->OwnsBuffer(this)) {
    LoadFromClipboard();
  }
}

// ---- the column buffer

TPatternClipboard::TColumnBuffer::TColumnBuffer() {
  VELMORA_ADD_LIST_MEMBER(mLines, kMemberWritten);
  VELMORA_ADD_MEMBER(mColumnType, kMemberWritten);
  VELMORA_ADD_MEMBER(mSubColumnMask, kMemberWritten);
  UpdateElementName();
}

TPatternClipboard::TColumnBuffer::~TColumnBuffer() { DetachAll(); }

TPatternClipboard::TMask TPatternClipboard::TColumnBuffer::NoteSubColumnMask(
    const TPatternLineContainer& container, const TRange<int>& cursor) {
  const TClipboardShownFields shown = TClipboardShownFields::Of(container);
  // Indexed by mask bit, so the order must run from kNoteBit to kEffectAmountBit. The note is
  // always shown, and the effect's number and amount share one flag.
  const bool visible[] = {true,         shown.mInstrument,    shown.mVolume,       shown.mPanning,
                          shown.mDelay, shown.mSampleEffects, shown.mSampleEffects};
  TMask mask{};
  for (int bit = kNoteBit; bit <= kEffectAmountBit; ++bit) {
    // A field of a hidden column stays out even if the cursor range spans its position. Bits the
    // loop does not visit stay false.
    mask[size_t(bit)] =
        visible[bit] && CursorRangeHolds(cursor, container.NoteColumnFieldPosition(bit));
  }
  return mask;
}

TPatternClipboard::TMask TPatternClipboard::TColumnBuffer::EffectSubColumnMask(
    const TRange<int>& cursor) {
  // An effect column has just these two fields, so the other bits stay false and a later paste
  // cannot write them.
  TMask mask{};
  mask[kEffectNumberBit] = CursorRangeHolds(
      cursor,
      TPatternLineContainer::EffectColumnFieldPosition(TPatternLineContainer::kEffectNumberField));
  mask[kEffectAmountBit] = CursorRangeHolds(
      cursor,
      TPatternLineContainer::EffectColumnFieldPosition(TPatternLineContainer::kEffectAmountField));
  return mask;
}

void TPatternClipboard::TColumnBuffer::Copy(const TPatternLineContainer& source,
                                            const TRange<int>& lines, TColumnType type, int column,
                                            const TMask& subMask, const TMask& mask) {
  mColumnType.SetEnumValue(type);
  // The sub-mask is only remembered here: the lines below are filtered by `mask` alone, and Paste
  // applies the stored bits. The buffer may therefore hold fields that were not selected.
  mSubColumnMask.Assign(subMask.data(), int(subMask.size()));
  mLines.RemoveAll();
  mSourceInstrument = PhraseInstrumentIndex(source);
  for (int i = lines.mMin; i <= lines.mMax; ++i) {
    TPatternLine line;
    line.SetIndex(i - lines.mMin);
    const TPatternLine& sourceLine = source.Line(i);
    if (type == kNoteColumn) {
      // The cell goes to column 0 whatever column it came from; PasteLine reads it from there.
      line.PutNoteColumn(0, MaskedNoteColumn(sourceLine.NoteColumn(column), mask), false);
    } else {
      line.PutEffectColumn(0, MaskedEffectColumn(sourceLine.EffectColumn(column), mask), false);
    }
    // Empty lines are appended too, so the number of lines is the height of the selection, which
    // the block's LineCount reports.
    mLines.Append(line);
  }
  StoreIfOwned();
}

void TPatternClipboard::TColumnBuffer::Paste(TPatternLineContainer& target, int firstLine,
                                             TColumnType targetType, int column, const TMask& mask,
                                             bool mix) {
  LoadIfOwned();
  TMask bits = mask;
  // A field must pass both the caller's mask and the one stored with the copy. If the caller
  // allows everything but only the volume was selected, only the volume is written. Caller bits
  // beyond the stored list stay unchanged.
  for (int i = 0; i < int(bits.size()) && i < mSubColumnMask.Count(); ++i) {
    bits[size_t(i)] = bits[size_t(i)] && mSubColumnMask[i].Value();
  }
  const bool phrase = !dynamic_cast<const TPatternTrack*>(&target);
  // The source's instrument matters only when lines from an instrument go into a pattern track;
  // any other target gets -1, meaning no fallback.
  const int noteInstrument = (mSourceInstrument != -1 && !phrase) ? mSourceInstrument : -1;
  for (int k = 0; k < mLines.Count(); ++k) {
    const TPatternLine& source = mLines[k];
    const int index = firstLine + source.Index();
    // Lines that fall outside are skipped one by one, so the part that fits is still pasted. The
    // limit is the container's maximum, not its present length.
    if (source.Index() < 0 || index < 0 || index >= TPatternLineContainer::kNumberOfLines) {
      continue;
    }
    // The merge works on a copy, and the target gets the finished line in a single SetLine.
    TPatternLine line(target.Line(index));
    PasteLine(line, target, source, targetType, column, bits, mix, noteInstrument);
    target.SetLine(index, line, false);
  }
}

void TPatternClipboard::TColumnBuffer::PasteLine(TPatternLine& line,
                                                 const TPatternLineContainer& container,
                                                 const TPatternLine& source, TColumnType targetType,
                                                 int column, const TClipboardMask& bits, bool mix,
                                                 int noteInstrument) const {
  const TClipboardShownFields shown = TClipboardShownFields::Of(container);
  const TPatternLineNoteColumn& note = source.NoteColumn(0);
  const TPatternLineEffectColumn& effect = source.EffectColumn(0);
  // Columns of the same type paste like to like. When the types differ, only the effect number and
  // amount cross over, as these are the fields both types have.
  if (targetType == ColumnType()) {
    if (targetType == kNoteColumn) {
      PasteNoteColumnFields(line, column, note, bits, mix, noteInstrument, shown);
    } else if (!mix || !effect.IsEmpty()) {
      PasteEffectColumnFields(line, column, effect.mNumber, effect.mValue, bits);
    }
  } else if (targetType == kEffectColumn) {
    // A mix leaves the target alone only if both parts are empty. If one is set, both are written
    // as far as the bits allow.
    if (!mix || !note.mEffectNumber.IsEmpty() || !note.mEffectValue.IsEmpty()) {
      PasteEffectColumnFields(line, column, note.mEffectNumber, note.mEffectValue, bits);
    }
  } else if (shown.mSampleEffects && (!mix || !effect.IsEmpty())) {
    // Begins with the target's note column, so its note, instrument, volume, panning and delay
    // survive; only the two effect fields can change.
    TPatternLineNoteColumn target = line.NoteColumn(column);
    if (bits[kEffectNumberBit]) {
      target.mEffectNumber = effect.mNumber;
    }
    if (bits[kEffectAmountBit]) {
      target.mEffectValue = effect.mValue;
    }
    line.PutNoteColumn(column, target, false);
  }
}

// ---- the block buffer

TPatternClipboard::TBlockBuffer::TBlockBuffer() : mpColumns(new TDocumentList<TColumnList>()) {
  AddChildNode(mpColumns.Get(), MemberElementName(u"mpColumns"), kMemberWritten);
  UpdateElementName();
}

TPatternClipboard::TBlockBuffer::~TBlockBuffer() { DetachAll(); }

void TPatternClipboard::TBlockBuffer::Copy(const TPatternLineContainer& source,
                                           const TSelection& selection, const TMask& mask) {
  // A negative bound means there are no columns to copy, and the buffer keeps its earlier content.
  if (selection.mColumns.mMin < 0 || selection.mColumns.mMax < 0) {
    return;
  }
  // Erases from the end, so no remaining entry has to move.
  while (mpColumns->NodeCount() > 0) {
    mpColumns->Erase(mpColumns->NodeCount() - 1);
  }
  const TPtr<TColumnList> pList(new TColumnList());
  mpColumns->Append(pList.Get());
  const int noteColumns = source.NumberOfVisibleNoteColumns();
  // Selected columns are numbered through, note columns first and then effect columns. With 2
  // visible note columns, column 3 is effect column 1.
  for (int i = selection.mColumns.mMin; i <= selection.mColumns.mMax; ++i) {
    const TPtr<TColumnBuffer> pColumn(new TColumnBuffer());
    pList->Append(pColumn.Get());
    const TRange<int> cursor = selection.CursorRange(i);
    if (i < noteColumns) {
      pColumn->Copy(source, selection.mLines, kNoteColumn, i,
                    TColumnBuffer::NoteSubColumnMask(source, cursor), mask);
    } else {
      pColumn->Copy(source, selection.mLines, kEffectColumn, i - noteColumns,
                    TColumnBuffer::EffectSubColumnMask(cursor), mask);
    }
  }
  StoreIfOwned();
}

// Looks for newer clipboard content first, so a call can replace what the buffer holds. The first
// column speaks for all, since Copy gives them the same range of lines.
int TPatternClipboard::TBlockBuffer::LineCount() {
  LoadIfOwned();
  if (mpColumns->NodeCount() == 0 || mpColumns->At(0)->NodeCount() == 0) {
    return 0;
  }
  return mpColumns->At(0)->At(0)->Lines().Count();
}

void TPatternClipboard::TBlockBuffer::Paste(TPatternLineContainer& target, int column, int line,
                                            const TMask& mask, bool mix) {
  LoadIfOwned();
  if (mpColumns->NodeCount() > 0) {
    PasteColumns(target, *mpColumns->At(0), column, line, mask, mix);
  }
}

void TPatternClipboard::TBlockBuffer::PasteColumns(TPatternLineContainer& target,
                                                   const TColumnList& columns, int column, int line,
                                                   const TMask& mask, bool mix) const {
  // Copy puts note columns ahead of effect columns, so buffers 0 to noteBuffers - 1 are notes and
  // the rest are effects. The placements below depend on that order.
  int noteBuffers = 0;
  for (int i = 0; i < columns.NodeCount(); ++i) {
    noteBuffers += columns.At(i)->ColumnType() == kNoteColumn ? 1 : 0;
  }
  const int effectBuffers = columns.NodeCount() - noteBuffers;
  const int shownNotes = target.NumberOfVisibleNoteColumns();
  const int shownEffects = target.NumberOfVisibleEffectColumns();
  const auto place = [&](int buffer, TColumnType type, int targetColumn) {
    try {
      columns.At(buffer)->Paste(target, line, type, targetColumn, mask, mix);
    } catch (const TReadableException&) {
      // The next placement follows.
    }
  };
  // A block of effects alone, pasted with the cursor on a note column, goes into the effect fields
  // of the note columns. With 3 buffers, column 1 and 3 shown note columns, the first two land in
  // columns 1 and 2 and the third is dropped.
  if (noteBuffers == 0 && effectBuffers > 0 && column < shownNotes) {
    for (int k = 0; k < effectBuffers && column + k < shownNotes; ++k) {
      place(k, kNoteColumn, column + k);
    }
    return;
  }
  // The reverse case: a block of notes alone, pasted on an effect column, hands over only its
  // effect fields. With 4 shown note columns, column 5 is effect column 1.
  if (effectBuffers == 0 && noteBuffers > 0 && column >= shownNotes) {
    for (int k = 0; k < noteBuffers && k + column - shownNotes < shownEffects; ++k) {
      place(k, kEffectColumn, k + column - shownNotes);
    }
    return;
  }
  if (target.MaxVisibleNoteColumns() == 0) {
    return;
  }
  // Note buffers that would land beyond the last shown note column are dropped; they do not spill
  // into the effect columns.
  for (int j = 0; j < noteBuffers && column + j < shownNotes; ++j) {
    place(j, kNoteColumn, column + j);
  }
  if (target.MaxVisibleEffectColumns() == 0) {
    return;
  }
  // Effects start at the first effect column unless the cursor is already further right: with 2
  // shown note columns, column 1 gives 0 and column 4 gives 2.
  const int firstEffect = std::max(0, column - shownNotes);
  for (int k = noteBuffers; k < noteBuffers + effectBuffers; ++k) {
    const int effectColumn = k - noteBuffers + firstEffect;
    if (effectColumn >= shownEffects) {
      break;
    }
    place(k, kEffectColumn, effectColumn);
  }
}

// ---- the track buffer

TPatternClipboard::TTrackBuffer::TTrackBuffer()
    : mpTrack(new TPatternTrack()),
      mNumberOfVisibleNoteColumns(1),
      mNumberOfVisibleEffectColumns(1) {
  // The buffer's track stands outside any pattern, so its pattern and track indexes are fixed at
  // -1.
  mpTrack->SetPatternIndexCache(-1, true);
  mpTrack->SetTrackIndexCache(-1, true);
  mpTrack->AutomationCache().Disable();
  AddChildNode(mpTrack.Get(), MemberElementName(u"mpTrack"), kMemberWritten);
  VELMORA_ADD_MEMBER(mNumberOfVisibleNoteColumns, kMemberWritten);
  VELMORA_ADD_MEMBER(mNumberOfVisibleEffectColumns, kMemberWritten);
  UpdateElementName();
}

TPatternClipboard::TTrackBuffer::~TTrackBuffer() { DetachAll(); }

// The remembered alias belongs to the content being replaced. If it stayed, a later paste could
// link the target to a track that has nothing to do with the loaded lines.
void TPatternClipboard::TTrackBuffer::LoadingBegins() {
  TPatternClipboardBuffer::LoadingBegins();
  mAliasTrack = nullptr;
}

void TPatternClipboard::TTrackBuffer::Copy(const TPatternLineContainer& source, const TMask& mask) {
  mpTrack->Clear();
  mAliasTrack = nullptr;
  const auto* pSourceTrack = dynamic_cast<const TPatternTrack*>(&source);
  if (pSourceTrack) {
    mpTrack->ColorEnabledObservable().SetValue(pSourceTrack->ColorEnabled());
    mpTrack->ColorObservable().SetValue(pSourceTrack->Color());
    if (pSourceTrack->IsAlias()) {
      // Only memory keeps this link; the lines are copied below as well, for pastes that cannot
      // become an alias.
      mAliasTrack = pSourceTrack->AliasTarget();
    }
  }
  mSourceInstrument = PhraseInstrumentIndex(source);
  for (int i = 0; i < source.NumberOfLines() && i < TPatternLineContainer::kNumberOfLines; ++i) {
    // The buffer's track was just cleared, so an empty source line needs no writing.
    if (source.LineIsEmpty(i)) {
      continue;
    }
    const TPatternLine& sourceLine = source.Line(i);
    TPatternLine line(mpTrack->Line(i));
    // Runs to the maximum rather than the visible number, so the data of hidden columns is copied
    // as well.
    for (int j = 0; j < source.MaxVisibleNoteColumns(); ++j) {
      line.PutNoteColumn(j, MaskedNoteColumn(sourceLine.NoteColumn(j), mask), false);
    }
    for (int j = 0; j < source.MaxVisibleEffectColumns(); ++j) {
      line.PutEffectColumn(j, MaskedEffectColumn(sourceLine.EffectColumn(j), mask), false);
    }
    mpTrack->SetLine(i, line, false);
  }
  if (mask[kAutomationBit]) {
    TPatternTrackAutomation& automation = mpTrack->Automation();
    if (pSourceTrack) {
      automation.SetTrackIndexCache(pSourceTrack->TrackIndex(), true);
      automation.DeleteAllEnvelopes();
      automation.CopyEnvelopesFrom(pSourceTrack->Automation());
    } else {
      automation.DeleteAllEnvelopes();
    }
  }
  // The counts are kept beside the lines because Paste needs the source's last shown column and
  // widens the target by them.
  mNumberOfVisibleNoteColumns = source.NumberOfVisibleNoteColumns();
  mNumberOfVisibleEffectColumns = source.NumberOfVisibleEffectColumns();
  StoreIfOwned();
}

void TPatternClipboard::TTrackBuffer::Paste(TPatternLineContainer& target, const TMask& mask,
                                            bool mix, bool whole) {
  LoadIfOwned();
  auto* pTargetTrack = dynamic_cast<TPatternTrack*>(&target);
  // Covers the bits before kAutomationBit; whether automation is pasted has no say in whether the
  // paste may become an alias.
  const bool fullMask =
      std::all_of(mask.begin(), mask.begin() + kAutomationBit, [](bool bit) { return bit; });
  const TPatternTrack* pAlias = mAliasTrack.Get();
  // The target becomes an alias only if nothing would be left out or merged: a whole, unmixed
  // paste with a full mask. SetAlias takes just a pattern index, so the remembered track must also
  // have the target's track index. In all other cases the lines are written.
  if (pTargetTrack && pAlias && pAlias->TrackIndex() == pTargetTrack->TrackIndex() && whole &&
      !mix && fullMask) {
    pTargetTrack->SetAlias(pAlias->PatternIndex());
  } else {
    // The MIDI commands of the last shown column move to the target's last
    // one; on a copy, so that the buffer pastes alike into every target.
    const TPatternTrack* pSource = mpTrack.Get();
    TPtr<TPatternTrack> pMoved;
    const int shownNotes = target.NumberOfVisibleNoteColumns();
    if (NumberOfVisibleNoteColumns() != shownNotes) {
      pMoved = new TPatternTrack();
      pMoved->SetPatternIndexCache(-1, true);
      pMoved->SetTrackIndexCache(-1, true);
      pMoved->AutomationCache().Disable();
      pMoved->CopyLinesFrom(*mpTrack);
      // Counts become indexes by subtracting 1: from a source showing 2 note columns to a target
      // showing 4, the commands move from column 1 to column 3.
      pMoved->MoveMidiCommands(NumberOfVisibleNoteColumns() - 1, shownNotes - 1);
      pSource = pMoved.Get();
    }
    const bool phrase = pTargetTrack == nullptr;
    const int noteInstrument = (mSourceInstrument != -1 && !phrase) ? mSourceInstrument : -1;
    // A whole paste also reaches lines beyond the target's present length; otherwise it stops at
    // that length.
    const int lineCount =
        whole ? TPatternLineContainer::kNumberOfLines
              : std::min(target.NumberOfLines(), TPatternLineContainer::kNumberOfLines);
    bool seen[kMaskBitCount] = {};
    for (int i = 0; i < lineCount; ++i) {
      // A line is skipped only if both sides are empty. An empty source line over a filled target
      // line must still be handled, because an unmixed paste clears it.
      if (pSource->LineIsEmpty(i) && target.LineIsEmpty(i)) {
        continue;
      }
      const TPatternLine& source = pSource->Line(i);
      TPatternLine line(target.Line(i));
      for (int j = 0; j < target.MaxVisibleNoteColumns(); ++j) {
        const TPatternLineNoteColumn pasted = PasteNoteColumnFields(
            line, j, source.NoteColumn(j), mask, mix, noteInstrument, TClipboardShownFields());
        // Looks at the merged column, so values the target held before count as well as pasted
        // ones. The effect number's entry stands for both the number and the amount.
        seen[kInstrumentBit] |= !pasted.mInstrument.IsEmpty();
        seen[kVolumeBit] |= !pasted.mVolume.IsEmpty();
        seen[kPanningBit] |= !pasted.mPanning.IsEmpty();
        seen[kDelayBit] |= !pasted.mDelay.IsEmpty();
        seen[kEffectNumberBit] |= !pasted.mEffectNumber.IsEmpty() || !pasted.mEffectValue.IsEmpty();
      }
      for (int j = 0; j < target.MaxVisibleEffectColumns(); ++j) {
        const TPatternLineEffectColumn& effect = source.EffectColumn(j);
        if (!mix || !effect.IsEmpty()) {
          PasteEffectColumnFields(line, j, effect.mNumber, effect.mValue, mask);
        }
      }
      target.SetLine(i, line, false);
    }
    // Columns are only ever switched on here, so that filled fields do not stay hidden; a paste
    // never hides a column.
    if (mask[kInstrumentBit] && seen[kInstrumentBit]) {
      target.SetInstrumentColumnVisible(true);
    }
    if (mask[kVolumeBit] && seen[kVolumeBit]) {
      target.SetVolumeColumnVisible(true);
    }
    if (mask[kPanningBit] && seen[kPanningBit]) {
      target.SetPanningColumnVisible(true);
    }
    if (mask[kDelayBit] && seen[kDelayBit]) {
      target.SetDelayColumnVisible(true);
    }
    const bool effectBits = mask[kEffectNumberBit] || mask[kEffectAmountBit];
    if (effectBits && seen[kEffectNumberBit]) {
      target.SetSampleEffectsColumnVisible(true);
    }
    if (mask[kInstrumentBit] || mask[kVolumeBit] || mask[kPanningBit] || mask[kDelayBit] ||
        seen[kEffectNumberBit]) {
      // Takes the larger of both counts, within the target's limits: a target showing 2 and a
      // buffer with 5 give 5 if the maximum allows it. A paste from a narrower track does not
      // narrow the target.
      target.SetNumberOfVisibleNoteColumns(
          std::clamp(std::max(shownNotes, NumberOfVisibleNoteColumns()),
                     target.MinVisibleNoteColumns(), target.MaxVisibleNoteColumns()));
    }
    if (effectBits) {
      target.SetNumberOfVisibleEffectColumns(std::clamp(
          std::max(target.NumberOfVisibleEffectColumns(), NumberOfVisibleEffectColumns()),
          target.MinVisibleEffectColumns(), target.MaxVisibleEffectColumns()));
    }
  }
  if (pTargetTrack) {
    if (mask[kAutomationBit]) {
      // Mixing does not apply to automation: the target's envelopes go first, and the buffer's
      // take their place.
      pTargetTrack->Automation().DeleteAllEnvelopes();
      pTargetTrack->Automation().CopyEnvelopesFrom(mpTrack->Automation());
    }
    pTargetTrack->ColorEnabledObservable().SetValue(mpTrack->ColorEnabled());
    pTargetTrack->ColorObservable().SetValue(mpTrack->Color());
  }
}

// ---- the pattern, matrix and sequence buffers

TPatternClipboard::TPatternBuffer::TPatternBuffer()
    : mpTracks(new TDocumentList<TTrackBuffer>()),
      mpSpecialTracks(new TDocumentList<TTrackBuffer>()) {
  // Both lists hold track buffers. The clipboard does not own these directly, so their Copy and
  // Paste work in memory only, and mirroring is left to the outermost buffer.
  AddChildNode(mpTracks.Get(), MemberElementName(u"mpTracks"), kMemberWritten);
  AddChildNode(mpSpecialTracks.Get(), MemberElementName(u"mpSpecialTracks"), kMemberWritten);
  VELMORA_ADD_MEMBER(mNumOfLines, kMemberWritten);
  VELMORA_ADD_MEMBER(mName, kMemberWritten);
  UpdateElementName();
}

TPatternClipboard::TPatternBuffer::~TPatternBuffer() { DetachAll(); }

TPatternClipboard::TPatternMatrixBuffer::TPatternMatrixBuffer()
    : mpPatterns(new TDocumentList<TPatternBuffer>()),
      mpPatternSequenceEntries(new TDocumentList<TPatternSequenceEntry>()) {
  AddChildNode(mpPatterns.Get(), MemberElementName(u"mpPatterns"), kMemberWritten);
  AddChildNode(mpPatternSequenceEntries.Get(), MemberElementName(u"mpPatternSequenceEntries"),
               kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mPatternTrackSlots, kMemberWritten);
  UpdateElementName();
}

TPatternClipboard::TPatternMatrixBuffer::~TPatternMatrixBuffer() { DetachAll(); }

TPatternClipboard::TPatternSequenceBuffer::TPatternSequenceBuffer()
    : mpMatrixBuffer(new TPatternMatrixBuffer()) {
  // This matrix buffer is a separate object from the clipboard's own mpPatternMatrixBuffer.
  // OwnsBuffer does not recognise it, so it travels only as part of the sequence buffer.
  AddChildNode(mpMatrixBuffer.Get(), MemberElementName(u"mpMatrixBuffer"), kMemberWritten);
  UpdateElementName();
}

TPatternClipboard::TPatternSequenceBuffer::~TPatternSequenceBuffer() { DetachAll(); }

}  // namespace velmora
