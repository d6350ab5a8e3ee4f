/*
 * Checks how the player mapper mirrors MIDI mappings into two tables, one for controllers and one
 * for notes, with cells addressed by channel and number. Most tests edit mappings through the
 * fixture, call RunAudioCommands so that the mirror takes the queued notifications, and then
 * compare the letters found in a cell. The others hand events to OnMappingEvent directly, which
 * lets them choose the notification phase, hold a table lock meanwhile or count allocations and
 * locks.
 */
#include "model/mapping/PlayerMidiMapperTestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using TMirror = TPlayerMidiMapper;
using TEvent = TMidiMappingAddedRemovedOrChangedObservable;

class PlayerMidiMapper : public TPlayerMidiMapperTest {};

TEST_F(PlayerMidiMapper, AMappingIsFiledOnceInTheCellOfItsChannelAndNumber) {
  TMidiMapping* pMapping = Bind(TMidiMapping::kControllers, 2, 7);
  RunAudioCommands();
  EXPECT_EQ(Cell(TMirror::kControllerTable, 2, 7), "A");
  // The count covers both tables, so 1 rules out a second copy in another cell.
  EXPECT_EQ(FiledCount(), 1);
  // None of these start values is a valid place, so the checks below prove that the lookup wrote
  // all three.
  int table = -1;
  int channel = -1;
  int number = -1;
  ASSERT_TRUE(mpMirror->FindRecordOfMapping(pMapping, table, channel, number));
  EXPECT_EQ(table, TMirror::kControllerTable);
  EXPECT_EQ(channel, 2);
  EXPECT_EQ(number, 7);
  mpMirror->VisitCell(TMirror::kControllerTable, 2, 7,
                      [&](const TMirror::TPlayerMidiMapping& record) {
                        EXPECT_EQ(record.mBindingKind, TMidiMappingAction::kBoundToScriptAction);
                        EXPECT_EQ(record.mpInvoker.Get(), pMapping->Action().mpInvoker);
                        EXPECT_TRUE(record.mNoteOnHandler == pMapping->Action().mNoteOnHandler);
                      });
}

TEST_F(PlayerMidiMapper, ChangesRewriteInPlaceOrMoveTheRecord) {
  TMidiMapping* pA = Bind(TMidiMapping::kControllers, 2, 7);
  TMidiMapping* pB = Bind(TMidiMapping::kControllers, 2, 7);
  Bind(TMidiMapping::kControllers, 2, 7);
  RunAudioCommands();
  ASSERT_EQ(Cell(TMirror::kControllerTable, 2, 7), "ABC");

  // A changed limit does not change the cell. The order "ABC" must survive, which a removal
  // followed by an append would turn into "BCA".
  pA->MaxObservable() = 0.25f;
  RunAudioCommands();
  EXPECT_EQ(Cell(TMirror::kControllerTable, 2, 7), "ABC");
  EXPECT_FLOAT_EQ(RecordOf(pA).mMax, 0.25f);

  // Another channel: the rest of the old cell keeps its order.
  pB->ChannelObservable() = 5;
  RunAudioCommands();
  EXPECT_EQ(Cell(TMirror::kControllerTable, 2, 7), "AC");
  EXPECT_EQ(Cell(TMirror::kControllerTable, 5, 7), "B");

  // Controllers to notes: the same cell of the note table.
  pA->MappingModeObservable().SetEnumValue(TMidiMapping::kNotes);
  RunAudioCommands();
  EXPECT_EQ(Cell(TMirror::kControllerTable, 2, 7), "C");
  EXPECT_EQ(Cell(TMirror::kNoteTable, 2, 7), "A");
  // The limit set before the move travels with the record into the note table.
  EXPECT_FLOAT_EQ(RecordOf(pA).mMax, 0.25f);
  EXPECT_EQ(FiledCount(), 3);
}

TEST_F(PlayerMidiMapper, RemovingOneOfTwoKeepsTheOther) {
  Bind(TMidiMapping::kNotes, 0, 60);
  Bind(TMidiMapping::kNotes, 0, 60);
  RunAudioCommands();
  Unbind(0);
  RunAudioCommands();
  // The fixture keeps the unbound mapping in its own list, so the survivor is still called "B".
  EXPECT_EQ(Cell(TMirror::kNoteTable, 0, 60), "B");
  EXPECT_EQ(FiledCount(), 1);
}

TEST_F(PlayerMidiMapper, OnlyChannelsAndNumbersOfTheTablesAreFiled) {
  // Each pair has one coordinate just outside channels 0 to 15 or numbers 0 to 127, and one valid
  // coordinate, so a single bound is tested at a time.
  const int cases[][2] = {{-1, 5}, {16, 5}, {3, -1}, {3, 128}};
  for (const auto& place : cases) {
    Bind(TMidiMapping::kControllers, place[0], place[1]);
  }
  RunAudioCommands();
  EXPECT_EQ(FiledCount(), 0);
  // Brought into the table by a change, a mapping is filed then.
  Mapping(0)->ChannelObservable() = 4;
  // Mapping 0 was bound with channel -1 and number 5, so the new channel puts it in cell 4, 5.
  RunAudioCommands();
  EXPECT_EQ(Cell(TMirror::kControllerTable, 4, 5), "A");
  // And leaves it again when moved out.
  Mapping(0)->CCNumberOrNoteObservable() = 200;
  RunAudioCommands();
  EXPECT_EQ(FiledCount(), 0);
}

TEST_F(PlayerMidiMapper, BeforeNotificationsChangeNothing) {
  TMidiMapping* pMapping = Bind(TMidiMapping::kControllers, 1, 1);
  RunAudioCommands();
  for (int kind : {TEvent::kAdded, TEvent::kRemoved, TEvent::kChanged}) {
    TPtr<TEvent> pEvent(new TEvent(kind, pMapping));
    // The event names another channel than the filed one. Acting on it would move, double or
    // remove the record, and the two checks after the loop would notice each of these.
    pEvent->mChannel = 9;
    mpMirror->OnMappingEvent(pEvent.Get(), kNotifyBeforeChange);
  }
  EXPECT_EQ(Cell(TMirror::kControllerTable, 1, 1), "A");
  EXPECT_EQ(FiledCount(), 1);
}

TEST_F(PlayerMidiMapper, ANewMirrorCopiesTheMappingsPresent) {
  Bind(TMidiMapping::kControllers, 3, 3);
  Bind(TMidiMapping::kNotes, 4, 4);
  RunAudioCommands();
  // No commands run after this construction, so the second mirror must have filled its tables in
  // the constructor.
  TPtr<TMirror> pSecond(new TMirror(nullptr, mpMapper.Get()));
  EXPECT_EQ(CellOf(*pSecond, TMirror::kControllerTable, 3, 3), "A");
  EXPECT_EQ(CellOf(*pSecond, TMirror::kNoteTable, 4, 4), "B");
}

TEST_F(PlayerMidiMapper, AHeldTableDefersTheEventToTheNextBlock) {
  TMidiMapping* pMapping = Bind(TMidiMapping::kControllers, 8, 8);
  RunAudioCommands();
  TPtr<TEvent> pChanged(new TEvent(TEvent::kChanged, pMapping));
  // The limit is set on the event alone and the mapping is not edited; the record has to take it
  // from the event.
  pChanged->mMax = 0.75f;

  // Two promises fix the order of the threads: the first reports that the reader owns the lock,
  // the second keeps it there until both attempts below are over.
  std::promise<void> held;
  std::promise<void> release;
  std::thread reader([&] {
    TScopedLock lock(mpMirror->TableLock(TMirror::kControllerTable));
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  // Waiting for the lock here would hang the test, because the reader lets go only after the
  // release further down.
  mpMirror->OnMappingEvent(pChanged.Get(), kNotifyAfterChange);
  EXPECT_EQ(mpMirror->PendingEventCount(), 1);
  // A retry while the table is still held must keep the event queued, neither losing it nor adding
  // it twice.
  mpMirror->ApplyPendingEvents();
  EXPECT_EQ(mpMirror->PendingEventCount(), 1);
  release.set_value();
  reader.join();

  // The join above guarantees that the lock is free, so this call can empty the queue.
  mpMirror->ApplyPendingEvents();
  EXPECT_EQ(mpMirror->PendingEventCount(), 0);
  EXPECT_FLOAT_EQ(RecordOf(pMapping).mMax, 0.75f);
}

TEST_F(PlayerMidiMapper, TheAudioSideAllocatesNothingAndOnlyTriesLocks) {
  TMidiMapping* pMoved = Bind(TMidiMapping::kControllers, 0, 1);
  TMidiMapping* pRemoved = Bind(TMidiMapping::kControllers, 0, 2);
  RunAudioCommands();
  // Never bound, so it has no letter and reaches the mirror only through the event built below.
  TPtr<TMidiMapping> pFresh(new TMidiMapping());
  pFresh->ChannelObservable() = 6;
  pFresh->CCNumberOrNoteObservable() = 6;
  // The events are created before the probe begins, which keeps their own allocations out of the
  // counts.
  TPtr<TEvent> events[] = {
      TPtr<TEvent>(new TEvent(TEvent::kAdded, pFresh.Get())),
      TPtr<TEvent>(new TEvent(TEvent::kChanged, pMoved)),
      TPtr<TEvent>(new TEvent(TEvent::kRemoved, pRemoved)),
  };
  events[1]->mMappingMode = TMidiMapping::kNotes;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    probe.Begin();
    for (const TPtr<TEvent>& pEvent : events) {
      mpMirror->OnMappingEvent(pEvent.Get(), kNotifyAfterChange);
    }
    // Nothing was deferred, so this call must not try a lock either; the four expected tries are
    // used up by the events.
    mpMirror->ApplyPendingEvents();
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  // One try per table touched: the added, the move (two tables), the removal.
  EXPECT_EQ(counts.mLocks, 4u);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  // The cells prove that all three events took effect, so the counts were taken over real work.
  EXPECT_EQ(Cell(TMirror::kControllerTable, 6, 6), "fresh");
  EXPECT_EQ(Cell(TMirror::kNoteTable, 0, 1), "A");
  EXPECT_EQ(Cell(TMirror::kControllerTable, 0, 2), "");
}

}  // namespace

}  // namespace velmora
