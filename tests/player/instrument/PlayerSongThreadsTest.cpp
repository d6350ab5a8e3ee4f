#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "player/instrument/PlayerSongListTestSupport.h"

namespace velmora {

// The GUI edits the track list while an audio thread applies the changes
// block by block and another thread asks what sounds under the song lock:
// the audio thread only tries the lock, changes that find it held come
// later, and in the end the player song holds the document's tracks.
TEST_F(PlayerSongListTest, TrackEditsWhileOtherThreadsQueryAndTheAudioThreadRetries) {
  const int32_t instance = CurrentInstanceIndex();
  std::atomic<bool> done{false};
  TPlayerSong& song = Song();

  std::thread audio([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    while (!done.load()) {
      TThreadCommunicator::Instance()->ProcessCommands();
      song.RetryPendingChanges();
    }
  });
  std::thread queries([&] {
    TScopedInstanceContext context(instance);
    while (!done.load()) {
      TScopedLock lock(song.SongLock());
      for (int32_t track = 0; track < song.TrackCount(); ++track) {
        (void)song.IsTrackSounding(track);
        (void)song.IsNoteColumnSounding(track, 0);
      }
    }
  });

  for (int step = 0; step < 60; ++step) {
    mpDocument->InsertTrack(1);
    mpDocument->Tracks().Swap(0, 1);
    mpDocument->DeleteTrack(2);
  }
  done = true;
  audio.join();
  queries.join();

  DrainAudioRole();
  RetryInAudioRole();
  EXPECT_EQ(0, song.PendingChangeCount());
  ExpectListsFollowTheDocument();
}

}  // namespace velmora
