/*
 * Provides the fixture that the mapper tests share. Bind and Unbind edit the binding's list,
 * RunAudioCommands delivers the resulting notifications to the mirror, and the remaining helpers
 * read the mirror back as short strings, counts or record copies. An edit must be followed by
 * RunAudioCommands before its effect can be expected in the tables.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/mapping/MappingTestClasses.h"
#include "model/mapping/PlayerMidiMapper.h"

namespace velmora {

// A MIDI mapper whose mappings sit in one action binding, mirrored by a
// player mapper. Mappings are named "A", "B", ... in the order they were
// bound; any other is "fresh".
class TPlayerMidiMapperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterMappingTestClasses(); }
  void SetUp() override {
    mpMapper = new TMidiMapper();
    mpBinding = new TMidiActionMappings();
    mpMapper->ActionMappings().Append(mpBinding.Get());
    // Built last, over a mapper that already contains the still empty binding; mappings bound
    // later arrive as notifications.
    mpMirror = new TPlayerMidiMapper(nullptr, mpMapper.Get());
  }
  void TearDown() override {
    // Commands still queued are run while the mirror exists, and only then is it released.
    RunAudioCommands();
    mpMirror.Reset();
  }

  TMidiMapping* Bind(int mode, int channel, int number) {
    TPtr<TMidiMapping> pMapping(new TMidiMapping());
    // The place is set before the append, so the mapping enters the list with its final table,
    // channel and number.
    pMapping->MappingModeObservable().SetEnumValue(TMidiMapping::TMappingMode(mode));
    pMapping->ChannelObservable() = channel;
    pMapping->CCNumberOrNoteObservable() = number;
    mpBinding->MidiMappings().Append(pMapping.Get());
    mMappings.push_back(pMapping);
    return pMapping.Get();
  }
  // The index counts bindings made, not list positions: once "A" is unbound, "B" is still index 1
  // here but sits at 0 in the list. Hence the search by pointer. The entry in mMappings stays, so
  // no later name shifts.
  void Unbind(int index) {
    TDocumentList<TMidiMapping>& list = mpBinding->MidiMappings();
    for (int i = 0; i < list.NodeCount(); ++i) {
      if (list.At(i) == mMappings[index].Get()) {
        list.Erase(i);
        return;
      }
    }
  }
  TMidiMapping* Mapping(int index) const { return mMappings[index].Get(); }

  // The Audio role takes the notifications queued for it.
  static void RunAudioCommands() {
    TScopedThreadRole role(kThreadRoleAudio);
    TThreadCommunicator::Instance()->ProcessCommands();
  }

  std::string Name(const TMidiMapping* mapping) const {
    for (size_t i = 0; i < mMappings.size(); ++i) {
      if (mMappings[i].Get() == mapping) {
        // One character per mapping, whatever the index: 0 gives "A", 2 gives "C", and past 25 the
        // character codes simply run on.
        return std::string(1, char('A' + i));
      }
    }
    return "fresh";
  }
  std::string CellOf(const TPlayerMidiMapper& mirror, int table, int channel, int number) const {
    std::string names;
    // The table's lock is held for the whole visit, as the cell may be changed from another role's
    // thread.
    TScopedLock lock(mirror.TableLock(table));
    mirror.VisitCell(table, channel, number,
                     [&](const TPlayerMidiMapper::TPlayerMidiMapping& record) {
                       names += Name(record.mpMapping);
                     });
    return names;
  }
  std::string Cell(int table, int channel, int number) const {
    return CellOf(*mpMirror, table, channel, number);
  }
  int FiledCount() const {
    int count = 0;
    for (int table = 0; table < 2; ++table) {
      for (int channel = 0; channel < TPlayerMidiMapper::kChannels; ++channel) {
        for (int number = 0; number < TPlayerMidiMapper::kNumbers; ++number) {
          // Adds up name lengths, which equals the number of records as long as each has a
          // one-character name; a "fresh" one would count as five.
          count += int(Cell(table, channel, number).size());
        }
      }
    }
    return count;
  }
  TPlayerMidiMapper::TPlayerMidiMapping RecordOf(const TMidiMapping* mapping) const {
    int table = 0;
    int channel = 0;
    int number = 0;
    TPlayerMidiMapper::TPlayerMidiMapping found;
    // A fatal assertion cannot be used in a function that returns a value. After a failure the
    // visit goes on with the coordinates as they are.
    EXPECT_TRUE(mpMirror->FindRecordOfMapping(mapping, table, channel, number));
    mpMirror->VisitCell(table, channel, number,
                        [&](const TPlayerMidiMapper::TPlayerMidiMapping& record) {
                          // A cell can hold several records, so the right one is picked by its
                          // mapping.
                          if (record.mpMapping == mapping) {
                            found = record;
                          }
                        });
    return found;
  }

  TPtr<TMidiMapper> mpMapper;
  TPtr<TMidiActionMappings> mpBinding;
  TPtr<TPlayerMidiMapper> mpMirror;
  std::vector<TPtr<TMidiMapping>> mMappings;
};

}  // namespace velmora
