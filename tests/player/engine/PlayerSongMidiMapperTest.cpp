/*
 * Checks that a MIDI mapping appended to the document can be found in the player song's mapper
 * under its channel and number once the Audio role is drained, and that erasing it takes it out
 * again.
 */
#include <gtest/gtest.h>

#include "model/mapping/MidiMapper.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

class PlayerSongMidiMapperTest : public TDocumentEngineFixture {};

// The player song mirrors the document's mappings from its start on.
TEST_F(PlayerSongMidiMapperTest, ThePlayerSongMirrorsTheSongsMappings) {
  TPlayerMidiMapper* pMirror = mpEngine->PlayerSong().MidiMapper();
  ASSERT_NE(pMirror, nullptr);
  EXPECT_EQ(pMirror->PlayerSong(), &mpEngine->PlayerSong());

  TPtr<TMidiActionMappings> pBinding(new TMidiActionMappings());
  mpDocument->MidiMapper()->ActionMappings().Append(pBinding.Get());
  TPtr<TMidiMapping> pMapping(new TMidiMapping());
  pMapping->ChannelObservable() = 3;
  pMapping->CCNumberOrNoteObservable() = 4;
  pBinding->MidiMappings().Append(pMapping.Get());
  DrainAudioRole();

  // A channel or number of -1 is not a result expected below, so the lookup itself has to fill in
  // the 3 and the 4.
  int table = -1;
  int channel = -1;
  int number = -1;
  ASSERT_TRUE(pMirror->FindRecordOfMapping(pMapping.Get(), table, channel, number));
  EXPECT_EQ(table, TPlayerMidiMapper::kControllerTable);
  EXPECT_EQ(channel, 3);
  EXPECT_EQ(number, 4);

  pBinding->MidiMappings().Erase(0);
  DrainAudioRole();
  EXPECT_FALSE(pMirror->FindRecordOfMapping(pMapping.Get(), table, channel, number));
}

}  // namespace

}  // namespace velmora
