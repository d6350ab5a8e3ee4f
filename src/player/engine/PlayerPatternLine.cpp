/*
 * Holds the player's copy of a pattern line and a list of such lines in which a null entry stands
 * for an empty line. LineAtDirect answers with one shared empty line for those, so readers need no
 * null test. A store has two steps that share a TPlayerLineStoreRoom: PrepareStore allocates the
 * line and, if needed, larger list storage, then SetLineDirect moves them in and leaves what it
 * replaced in the room. With notify set, LineChanged gets the old and new contents once the list
 * is up to date.
 */
#include "player/engine/PlayerPatternLine.h"

#include <algorithm>

#include "model/instrument/NoteScale.h"

namespace velmora {

std::atomic<int32_t> TPlayerPatternLine::sLiveCount{0};

TPlayerPatternLine::TPlayerPatternLine() { sLiveCount.fetch_add(1, std::memory_order_relaxed); }

// Delegating to the default constructor counts the new line once and gives it its own reference
// count instead of a copied one.
TPlayerPatternLine::TPlayerPatternLine(const TPlayerPatternLine& other) : TPlayerPatternLine() {
  Assign(other);
}

TPlayerPatternLine::TPlayerPatternLine(const TPatternLine& document) : TPlayerPatternLine() {
  AssignDocument(document);
}

TPlayerPatternLine::~TPlayerPatternLine() { sLiveCount.fetch_sub(1, std::memory_order_relaxed); }

const TPlayerPatternLine& TPlayerPatternLine::SharedEmpty() {
  // Deliberately never released: instances come and go on several threads.
  static const TPlayerPatternLine* const sEmpty = [] {
    auto* line = new TPlayerPatternLine();
    // This extra reference is never given back, so smart pointers to the shared line can come and
    // go without deleting it.
    line->AddReference();
    return line;
  }();
  return *sEmpty;
}

void TPlayerPatternLine::Assign(const TPlayerPatternLine& other) {
  if (&other == this) {
    return;
  }
  std::copy(std::begin(other.mNoteColumns), std::end(other.mNoteColumns), mNoteColumns);
  std::copy(other.mEffectColumns, other.mEffectColumns + kEffectColumns, mEffectColumns);
}

void TPlayerPatternLine::AssignDocument(const TPatternLine& document) {
  for (int32_t c = 0; c < kNoteColumns; ++c) {
    mNoteColumns[c] = document.NoteColumn(c);
  }
  for (int32_t c = 0; c < kEffectColumns; ++c) {
    mEffectColumns[c] = document.EffectColumn(c);
  }
}

void TPlayerPatternLine::TransposeNotes(int32_t semitones, int32_t scaleKey, int32_t scaleMode) {
  TNoteScale scale;
  scale.mType = scaleMode;
  scale.mKey = scaleKey;
  for (TPatternLineNoteColumn& column : mNoteColumns) {
    const int32_t note = column.mNote.mValue;
    // Values from note-off upwards are not pitches and stay as they are.
    if (note < kPatternLineNoteOff) {
      const int32_t moved = scale.TransposeNote(note, semitones);
      if (moved != note) {
        column.mNote = TPatternLineNote(uint8_t(moved));
      }
    }
  }
}

bool TPlayerPatternLine::IsEmpty() const {
  // A shortcut for the line that LineAtDirect returns most readily; other lines are compared
  // column by column.
  if (this == &SharedEmpty()) {
    return true;
  }
  return std::all_of(std::begin(mNoteColumns), std::end(mNoteColumns),
                     [](const TPatternLineNoteColumn& c) { return c.IsEmpty(); }) &&
         std::all_of(std::begin(mEffectColumns), std::end(mEffectColumns),
                     [](const TPatternLineEffectColumn& c) { return c.IsEmpty(); });
}

bool TPlayerPatternLine::Equals(const TPlayerPatternLine& other) const {
  return std::equal(std::begin(mNoteColumns), std::end(mNoteColumns), other.mNoteColumns) &&
         std::equal(mEffectColumns, mEffectColumns + kEffectColumns, other.mEffectColumns);
}

TPlayerPatternLineContainer::TPlayerPatternLineContainer(TPlayerSong* song) : mpSong(song) {
  // Makes the shared line now, so that a later read doesn't have to allocate it.
  TPlayerPatternLine::SharedEmpty();
}

TPlayerPatternLineContainer::~TPlayerPatternLineContainer() = default;

const TPlayerPatternLine& TPlayerPatternLineContainer::LineAtDirect(int32_t index) const {
  if (index < 0 || index >= mLines.Count() || !mLines[index]) {
    return TPlayerPatternLine::SharedEmpty();
  }
  return *mLines[index];
}

void TPlayerPatternLineContainer::SetLineDirect(int32_t index, const TPlayerPatternLine& line,
                                                bool notify) {
  TPlayerLineStoreRoom room;
  // The room lives until the end of this call, so a removed line or an old storage block is freed
  // here.
  PrepareStore(index, line, room);
  SetLineDirect(index, line, notify, room);
}

void TPlayerPatternLineContainer::PrepareStore(int32_t index, const TPlayerPatternLine& line,
                                               TPlayerLineStoreRoom& room) {
  if (index < 0 || line.IsEmpty()) {
    return;
  }
  room.mpLine = new TPlayerPatternLine(line);
  int32_t promised = mPromisedRoom.load(std::memory_order_relaxed);
  if (index >= promised) {
    // mPromisedRoom counts storage already handed out to rooms, which may be ahead of the list's
    // real capacity. Doubling keeps growth rare: with 64 promised, index 64 asks for at least 128,
    // and index 200 for at least 201.
    const int32_t grown = std::max({index + 1, 2 * promised, kInitialRoom});
    mPromisedRoom.store(grown, std::memory_order_relaxed);
    room.mLines.Reserve(grown);
  }
}

void TPlayerPatternLineContainer::SetLineDirect(int32_t index, const TPlayerPatternLine& line,
                                                bool notify, TPlayerLineStoreRoom& room) {
  if (index < 0) {
    return;
  }
  if (line.IsEmpty()) {
    if (index < mLines.Count() && mLines[index]) {
      // The room takes a reference, which keeps the line alive for LineChanged and leaves its
      // release to the room's owner.
      room.mpReleased = mLines[index];
      mLines[index] = nullptr;
      if (notify) {
        LineChanged(index, *room.mpReleased, TPlayerPatternLine::SharedEmpty());
      }
    }
    return;
  }
  // The second test keeps a room prepared earlier, with less storage, from replacing a larger
  // block.
  if (mLines.Capacity() < index + 1 && room.mLines.Capacity() > mLines.Capacity()) {
    // The larger storage takes the entries; the old block goes back.
    room.mLines.ClearCount();
    for (const TPtr<TPlayerPatternLine>& entry : mLines) {
      room.mLines.Append(entry);
    }
    std::swap(mLines, room.mLines);
  } else if (mLines.IsEmpty()) {
    mLines.Reserve(kInitialRoom);
  }
  while (mLines.Count() <= index) {
    mLines.Append(nullptr);
  }
  TPtr<TPlayerPatternLine>& entry = mLines[index];
  if (!entry) {
    // The prepared line is taken without a comparison, so the room must have been prepared for
    // this same line.
    entry = room.mpLine ? room.mpLine : TPtr<TPlayerPatternLine>(new TPlayerPatternLine(line));
    room.mpLine = nullptr;
    if (notify) {
      LineChanged(index, TPlayerPatternLine::SharedEmpty(), line);
    }
    return;
  }
  // Storing equal contents changes nothing and so sends no notification.
  if (entry->Equals(line)) {
    return;
  }
  // The old contents go to the listener from the spare copy; the stored
  // line keeps its identity.
  if (notify) {
    const TPlayerPatternLine old(*entry);
    entry->Assign(line);
    LineChanged(index, old, line);
  } else {
    entry->Assign(line);
  }
}

void TPlayerPatternLineContainer::TrimTrailingEmpty() {
  // Only the end is cut, so the remaining lines keep their indexes: line, null, line, null becomes
  // line, null, line.
  while (!mLines.IsEmpty() && !mLines.Last()) {
    mLines.RemoveLast();
  }
}

bool TPlayerPatternLineContainer::LastColumnCarriesMidi(const TPlayerPatternLine& line,
                                                        bool needsInstrument) const {
  // The count is capped to the columns a line has; with 3 visible, the column at index 2 is read.
  const int32_t columns = std::min(VisibleNoteColumns(), TPlayerPatternLine::kNoteColumns);
  if (columns <= 0 || !PanningColumnVisible()) {
    return false;
  }
  const TPatternLineNoteColumn& last = line.NoteColumn(columns - 1);
  if (needsInstrument && last.mInstrument.IsEmpty()) {
    return false;
  }
  return IsMidiCommand(last.mPanning.mValue);
}

}  // namespace velmora
