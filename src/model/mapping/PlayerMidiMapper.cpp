/*
 * Mirrors the mapper's mappings into linked lists of slots, one list per table, channel and
 * number. The constructor files what exists and then observes each event twice: directly before
 * the change, to grow the storage, and after it, to update the lists. Slots are addressed by
 * index, and one mNext field links a slot either into a cell or into the free list. Updates only
 * try the table locks; an event that fails waits in a ring, and later events queue behind it so
 * that their order holds.
 */
#include "model/mapping/PlayerMidiMapper.h"

namespace velmora {

TPlayerMidiMapper::TPlayerMidiMapper(TReferenceCountable* playerSong, TMidiMapper* mapper)
    : mpPlayerSong(playerSong), mpMidiMapper(mapper) {
  for (auto& table : mCells) {
    for (int32_t& head : table) {
      head = -1;
    }
  }
  // Not shared yet: filed without locks.
  for (const TList<TWeakPtr<TMidiMapping>>* list :
       {&mapper->ParameterMappings(), &mapper->ActionBoundMappings()}) {
    ReserveSlots(mExpectedRecords + list->Count());
    for (const TWeakPtr<TMidiMapping>& entry : *list) {
      if (TMidiMapping* mapping = entry.Get()) {
        // Counts mappings without a cell too: a later change may give them one, and a slot must
        // then be ready.
        ++mExpectedRecords;
        const TPtr<TEvent> snapshot(new TEvent(TEvent::kAdded, mapping));
        FileNew(*snapshot);
      }
    }
  }
  TObservable& events = mapper->MappingEventObservable();
  events.AddObserver(this, &TPlayerMidiMapper::PrepareForEvent, kDeliverDirect);
  events.AddObserver(this, &TPlayerMidiMapper::OnMappingEvent);
}

TPlayerMidiMapper::~TPlayerMidiMapper() {
  // Observers go first, so that no event reaches the slots while they are deleted.
  DetachAll();
  for (TSlot*& chunk : mpChunks) {
    delete[] chunk;
    chunk = nullptr;
  }
}

int TPlayerMidiMapper::CellOf(int channel, int number) {
  if (channel < 0 || channel >= kChannels || number < 0 || number >= kNumbers) {
    return kNoCell;
  }
  // Channel 2, number 60 gives 2 * 128 + 60 = 316; the last cell is 2047.
  return CellIndex(channel, number);
}

// ---- record storage

void TPlayerMidiMapper::ReserveSlots(int records) {
  int chunks = mPublishedChunks.load(std::memory_order_relaxed);
  // Keeps 32 slots beyond the expected count, since a removed record occupies its slot until its
  // event is applied. With 32 records one chunk is enough (64 < 64 fails); the 33rd adds a second
  // (64 < 65).
  while (chunks * kChunkSlots < records + kSpareSlots && chunks < kMaxChunks) {
    mpChunks[chunks] = new TSlot[kChunkSlots];
    ++chunks;
    // The release store pairs with the acquire load in TakeSlot: whoever sees the new count also
    // sees the chunk pointer and its constructed slots.
    mPublishedChunks.store(chunks, std::memory_order_release);
  }
}

int32_t TPlayerMidiMapper::TakeSlot() {
  const int published = mPublishedChunks.load(std::memory_order_acquire);
  while (mFreeSlot == -1 && mLinkedChunks < published) {
    const int32_t first = mLinkedChunks * kChunkSlots;
    // Linked backwards so that the lowest index is handed out first: the second chunk leaves slot
    // 64 at the head.
    for (int32_t i = kChunkSlots - 1; i >= 0; --i) {
      Slot(first + i).mNext = mFreeSlot;
      mFreeSlot = first + i;
    }
    ++mLinkedChunks;
  }
  const int32_t slot = mFreeSlot;
  if (slot != -1) {
    mFreeSlot = Slot(slot).mNext;
    Slot(slot).mNext = -1;
  }
  return slot;
}

void TPlayerMidiMapper::ReleaseSlot(int32_t slot) {
  // Clearing the record drops its reference to the invoker. The slot must already be unlinked from
  // its cell, because mNext is reused for the free list.
  Slot(slot).mRecord = TPlayerMidiMapping();
  Slot(slot).mNext = mFreeSlot;
  mFreeSlot = slot;
}

void TPlayerMidiMapper::AppendSlot(int table, int cell, int32_t slot) {
  Slot(slot).mNext = -1;
  // Walks the links themselves, so an empty cell and the end of a chain are the same case.
  // Appending at the end keeps the filing order VisitCell promises.
  int32_t* link = &mCells[table][cell];
  while (*link != -1) {
    link = &Slot(*link).mNext;
  }
  *link = slot;
}

void TPlayerMidiMapper::UnlinkSlot(int table, int cell, int32_t slot) {
  for (int32_t* link = &mCells[table][cell]; *link != -1; link = &Slot(*link).mNext) {
    if (*link == slot) {
      *link = Slot(slot).mNext;
      Slot(slot).mNext = -1;
      return;
    }
  }
}

int32_t TPlayerMidiMapper::FindSlot(int table, int cell, const TMidiMapping* mapping) const {
  for (int32_t slot = mCells[table][cell]; slot != -1; slot = Slot(slot).mNext) {
    if (Slot(slot).mRecord.mpMapping == mapping) {
      return slot;
    }
  }
  return -1;
}

bool TPlayerMidiMapper::FindRecordOfMapping(const TMidiMapping* mapping, int& table, int& channel,
                                            int& number) const {
  // Searches all cells, because a change event carries the mapping's new place and not its old
  // one. Cell 316 is turned back into channel 2, number 60.
  for (int t = kControllerTable; t <= kNoteTable; ++t) {
    for (int cell = 0; cell < kChannels * kNumbers; ++cell) {
      if (FindSlot(t, cell, mapping) != -1) {
        table = t;
        channel = cell / kNumbers;
        number = cell % kNumbers;
        return true;
      }
    }
  }
  return false;
}

// Mode, channel and number are not copied: the table and cell holding the record express them.
void TPlayerMidiMapper::Fill(TPlayerMidiMapping& record, const TEvent& event) {
  record.mControllerMode = event.mControllerMode;
  record.mNoteMode = event.mNoteMode;
  record.mMin = event.mMin;
  record.mMax = event.mMax;
  record.mInverse = event.mInverse;
  record.mNoteOnHandler = event.mNoteOnHandler;
  record.mNoteOffHandler = event.mNoteOffHandler;
  record.mControllerHandler = event.mControllerHandler;
  record.mpInvoker = event.mpInvoker;
  record.mBindingKind = event.mBindingKind;
  record.mpMapping = event.mpMapping;
}

// Channels and numbers outside the tables (a new mapping's -1) have no
// cell: such mappings are not filed.
void TPlayerMidiMapper::FileNew(const TEvent& event) {
  // Except in the constructor, the caller holds the lock of the event's table.
  const int cell = CellOf(event.mChannel, event.mNumber);
  if (cell == kNoCell) {
    return;
  }
  const int32_t slot = TakeSlot();
  if (slot == -1) {
    return;  // out of slots: the storage stopped growing
  }
  Fill(Slot(slot).mRecord, event);
  AppendSlot(TableOf(event.mMappingMode), cell, slot);
}

// ---- events

void TPlayerMidiMapper::PrepareForEvent(TObservable* sender, TNotificationKind kind) {
  auto* event = dynamic_cast<TEvent*>(sender);
  if (!event || kind != kNotifyBeforeChange) {
    return;
  }
  if (event->mEventKind == TEvent::kAdded) {
    ++mExpectedRecords;
  } else if (event->mEventKind == TEvent::kRemoved && mExpectedRecords > 0) {
    --mExpectedRecords;
  }
  // Must happen before the change, so that the slot is published by the time the event is applied.
  ReserveSlots(mExpectedRecords);
}

void TPlayerMidiMapper::OnMappingEvent(TObservable* sender, TNotificationKind kind) {
  auto* event = dynamic_cast<TEvent*>(sender);
  if (!event || kind != kNotifyAfterChange) {
    return;
  }
  // With events waiting, a new one may not overtake them: a removal applied before its held
  // addition would find nothing, and the addition would then file a mapping already gone.
  if (mPendingCount == 0 && Apply(*event)) {
    return;
  }
  if (mPendingCount == kPendingEvents) {
    // Held back for too long: wait for the readers once rather than lose
    // the order.
    TScopedLock controllers(mTableLocks[kControllerTable]);
    TScopedLock notes(mTableLocks[kNoteTable]);
    // Apply tries these locks again, so this relies on TCriticalSection letting the thread that
    // holds it enter once more.
    ApplyPendingEvents();
  }
  // The ring wraps: with the first at 250 and 10 waiting, the event goes to (250 + 10) % 256 = 4.
  // The pointer keeps it alive until it is applied.
  mPending[(mPendingFirst + mPendingCount) % kPendingEvents] = event;
  ++mPendingCount;
  ApplyPendingEvents();
}

void TPlayerMidiMapper::ApplyHeldEvents() {
  // Stops at the first event whose table is busy, even if later ones could be applied.
  while (mPendingCount > 0 && Apply(*mPending[mPendingFirst])) {
    mPending[mPendingFirst].Reset();
    mPendingFirst = (mPendingFirst + 1) % kPendingEvents;
    --mPendingCount;
  }
}

namespace {

// Both table locks, tried in order (old table first); none held when one
// is busy.
class TTableLocks {
 public:
  TTableLocks(TCriticalSection& first, TCriticalSection* second) : mFirst(first), mpSecond(second) {
    mHeld = mFirst.TryEnter();
    if (mHeld && mpSecond && !mpSecond->TryEnter()) {
      // Gives the first lock back, so that a failed attempt keeps no reader out.
      mFirst.Leave();
      mHeld = false;
    }
  }
  ~TTableLocks() {
    if (mHeld) {
      if (mpSecond) {
        mpSecond->Leave();
      }
      mFirst.Leave();
    }
  }
  TTableLocks(const TTableLocks&) = delete;
  TTableLocks& operator=(const TTableLocks&) = delete;
  bool Held() const { return mHeld; }

 private:
  TCriticalSection& mFirst;
  TCriticalSection* mpSecond;
  bool mHeld;
};

}  // namespace

// True means the event is finished, including when there was nothing to do; false means nothing
// was changed and it must be tried again.
bool TPlayerMidiMapper::Apply(const TEvent& event) {
  const int table = TableOf(event.mMappingMode);
  const int cell = CellOf(event.mChannel, event.mNumber);
  switch (event.mEventKind) {
    case TEvent::kAdded: {
      if (cell == kNoCell) {
        return true;
      }
      TTableLocks locks(mTableLocks[table], nullptr);
      if (locks.Held()) {
        FileNew(event);
      }
      return locks.Held();
    }
    case TEvent::kRemoved: {
      const int32_t slot = cell == kNoCell ? -1 : FindSlot(table, cell, event.mpMapping);
      if (slot == -1) {
        return true;
      }
      TTableLocks locks(mTableLocks[table], nullptr);
      if (locks.Held()) {
        UnlinkSlot(table, cell, slot);
        ReleaseSlot(slot);
      }
      return locks.Held();
    }
    case TEvent::kChanged: {
      int oldTable = 0;
      int oldChannel = 0;
      int oldNumber = 0;
      // A mapping filed nowhere, such as one created with channel -1, gets its first record here
      // once it has a place: channel 0, number 7 is cell 7.
      if (!FindRecordOfMapping(event.mpMapping, oldTable, oldChannel, oldNumber)) {
        // Nothing to move: filed as a new record, as an addition would be.
        TTableLocks locks(mTableLocks[table], nullptr);
        if (locks.Held()) {
          FileNew(event);
        }
        return locks.Held();
      }
      const int oldCell = CellIndex(oldChannel, oldNumber);
      const int32_t slot = FindSlot(oldTable, oldCell, event.mpMapping);
      // A move between tables needs both locks before either chain is touched; within one table
      // the second is null.
      TTableLocks locks(mTableLocks[oldTable], oldTable == table ? nullptr : &mTableLocks[table]);
      if (!locks.Held()) {
        return false;
      }
      if (cell == kNoCell) {
        UnlinkSlot(oldTable, oldCell, slot);
        ReleaseSlot(slot);
      } else if (oldTable == table && oldCell == cell) {
        // Overwritten in place, so the record keeps its position among the others of the cell.
        Fill(Slot(slot).mRecord, event);
      } else {
        UnlinkSlot(oldTable, oldCell, slot);
        Fill(Slot(slot).mRecord, event);
        // The same slot moves to the end of the new cell, so a move needs no free slot.
        AppendSlot(table, cell, slot);
      }
      return true;
    }
    // Counts as finished, since an unknown kind would otherwise stay at the head of the ring and
    // block those behind it.
    default: return true;
  }
}

}  // namespace velmora
