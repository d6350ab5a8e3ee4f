#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/mapping/PlayerMidiMapperTestSupport.h"

namespace velmora {

namespace {

using TMirror = TPlayerMidiMapper;

class PlayerMidiMapperConcurrency : public TPlayerMidiMapperTest {};

// A reader visits the cells under the table locks while mappings come, move
// between the tables and go; each visit sees whole records.
TEST_F(PlayerMidiMapperConcurrency, ReadersUnderTheTableLocksSeeWholeRecords) {
  std::atomic<bool> done{false};
  std::atomic<int> visits{0};
  std::thread reader([&] {
    while (!done.load()) {
      for (int table = 0; table < 2; ++table) {
        TScopedLock lock(mpMirror->TableLock(table));
        mpMirror->VisitCell(table, 1, 10, [&](const TMirror::TPlayerMidiMapping& record) {
          EXPECT_NE(record.mpMapping, nullptr);
          EXPECT_EQ(record.mBindingKind, TMidiMappingAction::kBoundToScriptAction);
        });
      }
      visits.fetch_add(1);
    }
  });
  // A loaded machine may start the reader late: the rounds must overlap it.
  while (visits.load() == 0) std::this_thread::yield();
  for (int round = 0; round < 40; ++round) {
    TMidiMapping* pMapping = Bind(TMidiMapping::kControllers, 1, 10);
    RunAudioCommands();
    pMapping->MappingModeObservable().SetEnumValue(TMidiMapping::kNotes);
    pMapping->MaxObservable() = 0.5f;
    RunAudioCommands();
    if (round % 2 == 0) {
      Unbind(int(mMappings.size()) - 1);
    }
    // Events a held table deferred are applied at the next block.
    TScopedThreadRole role(kThreadRoleAudio);
    mpMirror->ApplyPendingEvents();
  }
  while (mpMirror->PendingEventCount() > 0) {
    TScopedThreadRole role(kThreadRoleAudio);
    mpMirror->ApplyPendingEvents();
  }
  done.store(true);
  reader.join();
  EXPECT_GT(visits.load(), 0);
  EXPECT_EQ(Cell(TMirror::kNoteTable, 1, 10).size(), 20u);
  EXPECT_EQ(Cell(TMirror::kControllerTable, 1, 10), "");
}

}  // namespace

}  // namespace velmora
