#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "player/instrument/SampleEditInfoTestSupport.h"

namespace velmora {

class ActiveNotesTest : public SampleEditInfoTest {
 protected:
  void PlayNote(int32_t track, int32_t column, int32_t note, float volume) {
    TScopedThreadRole role(kThreadRoleAudio);
    Song().TriggerNote(track, column, note, 0, kCentred, volume, false, true);
  }
  std::vector<std::pair<int32_t, int32_t>> Notes(int32_t instrument) {
    Song().ActiveNotes(instrument, mNotes);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const TPlayerSong::TActiveNote& note : mNotes) {
      pairs.emplace_back(note.mNote, note.mVelocity);
    }
    return pairs;
  }

  TList<TPlayerSong::TActiveNote> mNotes;
};

// Pairs come in track and column order whatever order the notes started
// in; velocities are the voices' volumes times 127.
TEST_F(ActiveNotesTest, SoundingColumnsGiveNoteAndVelocityInTrackAndColumnOrder) {
  PlayNote(1, 0, 48, 1.0f);
  PlayNote(0, 3, 60, 0.5f);
  PlayNote(0, 1, 72, 0.25f);
  Blocks(1);
  using TPairs = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ((TPairs{{72, 31}, {60, 63}, {48, 127}}), Notes(0));
  for (const int32_t other : {1, -1, -3, 200}) {
    EXPECT_TRUE(Notes(other).empty()) << other;
  }
}

// Silenced voices leave the list, and an earlier answer never lingers in
// the reused list.
TEST_F(ActiveNotesTest, SilencedVoicesLeaveTheReusedList) {
  PlayNote(0, 0, 50, 1.0f);
  Blocks(1);
  ASSERT_EQ(1u, Notes(0).size());
  {
    TScopedThreadRole role(kThreadRoleAudio);
    Song().StopSampleVoices(0, kCentred);
  }
  Blocks(2);
  EXPECT_TRUE(Notes(0).empty());
}

}  // namespace velmora
