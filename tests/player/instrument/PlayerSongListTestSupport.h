#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/song/SongTestSupport.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSongTestSupport.h"
#include "player/instrument/PlayerInstrument.h"

namespace velmora {

// Holds the song lock on a thread of its own, as a query of another thread
// would, from construction until Release.
class TSongLockHolder {
 public:
  explicit TSongLockHolder(TCriticalSection& lock);
  ~TSongLockHolder();
  void Release();

 private:
  TCriticalSection& mLock;
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mHeld = false;
  bool mReleased = false;
  std::thread mThread;
};

// A song document of three tracks, the master and a send, with test
// instruments, an engine playing it, and the engine's player song
// following its lists. The test thread edits the document in the GUI
// role; DrainAudioRole applies what the Audio role was sent.
class PlayerSongListTest : public TSongModelSuite {
 protected:
  void SetUp() override;
  void TearDown() override;

  void DrainAudioRole();
  // A model instrument, made the player song's instrument 0 in the Audio
  // role.
  TPtr<TVelmoraInstrument> InsertModelInstrument();
  // In the Audio role, as the engine does at a block start.
  void RetryInAudioRole();
  TPlayerSong& Song() { return mpEngine->PlayerSong(); }
  TPlayerInstrument& PlayerInstrument(int32_t index) {
    return static_cast<TPlayerInstrument&>(*Song().Instrument(index));
  }
  // The player tracks' and instruments' documents are the document's, in
  // its order, and each knows its index.
  void ExpectListsFollowTheDocument();
  // Gives every player track recording column players that write the
  // player song's instrument count with each renumbering.
  void RecordColumns();

  TPtr<TVelmoraSong> mpDocument;
  TPlayerEngine* mpEngine = nullptr;
  PlayerSongTest::TCallLog mCalls;
};

}  // namespace velmora
