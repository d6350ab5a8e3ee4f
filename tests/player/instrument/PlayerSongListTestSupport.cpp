/*
 * Builds a song document of three sequencer tracks with a player engine that follows it, and
 * compares the two. The test thread makes the edits and then applies them itself: DrainAudioRole
 * takes the Audio role for one round of commands, so no audio thread is needed. A helper keeps the
 * song lock taken on a second thread, so that changes can be tried against a held lock.
 */
#include "player/instrument/PlayerSongListTestSupport.h"

#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

TSongLockHolder::TSongLockHolder(TCriticalSection& lock) : mLock(lock) {
  // The constructor returns once the new thread owns the lock. That thread's wait gives mMutex
  // back, so the constructor can see mHeld and Release can set mReleased.
  mThread = std::thread([this] {
    mLock.Enter();
    std::unique_lock<std::mutex> guard(mMutex);
    mHeld = true;
    mChanged.notify_all();
    mChanged.wait(guard, [this] { return mReleased; });
    mLock.Leave();
  });
  std::unique_lock<std::mutex> guard(mMutex);
  mChanged.wait(guard, [this] { return mHeld; });
}

TSongLockHolder::~TSongLockHolder() { Release(); }

// A second call, such as the destructor's after an explicit one, finds the thread no longer
// joinable. The join stays outside the guard, because the waiting thread needs mMutex to wake up
// and leave the lock.
void TSongLockHolder::Release() {
  {
    std::lock_guard<std::mutex> guard(mMutex);
    mReleased = true;
    mChanged.notify_all();
  }
  if (mThread.joinable()) {
    mThread.join();
  }
}

void PlayerSongListTest::SetUp() {
  // Nothing waits for an Audio-role thread that the tests don't start.
  TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
  InitPlayerSubsystems();
  // The audio thread alone, as the plug-in sets it before it builds an engine.
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
  TPlayerInstrument::Register();
  TPlayerTrackNoteColumnPlayer::Register();
  mpDocument = new TVelmoraSong();
  mpDocument->SetNumberOfTracks(3, 2);
  mpEngine = TPlayerEngine::Create(new TVelmoraEngineSong(mpDocument.Get()), true);
  DrainAudioRole();
}

void PlayerSongListTest::TearDown() {
  // The engine goes while the document it plays still exists; what is still queued then runs
  // before the subsystems shut down.
  TPlayerEngine::Destroy();
  mpEngine = nullptr;
  DrainAudioRole();
  VelmoraTest::ProcessCommands();
  ShutdownPlayerSubsystems();
  mpDocument.Reset();
  TPlayerSongInstrument::SetMaker(nullptr);
  TPlayerTrack::SetColumnPlayerMaker(nullptr);
}

TPtr<TVelmoraInstrument> PlayerSongListTest::InsertModelInstrument() {
  TPtr<TVelmoraInstrument> pInstrument(new TVelmoraInstrument());
  const TPtr<TPlayerInstrument> pPlayer(new TPlayerInstrument(&Song(), pInstrument.Get(), 0));
  TScopedThreadRole role(kThreadRoleAudio);
  // Inserting at 0 moves the instruments already there up by one, so the last one inserted is
  // instrument 0.
  Song().InsertInstrument(pPlayer.Get(), 0);
  return pInstrument;
}

void PlayerSongListTest::DrainAudioRole() {
  TScopedThreadRole role(kThreadRoleAudio);
  TThreadCommunicator::Instance()->ProcessCommands();
}

void PlayerSongListTest::RetryInAudioRole() {
  TScopedThreadRole role(kThreadRoleAudio);
  Song().RetryPendingChanges();
}

void PlayerSongListTest::ExpectListsFollowTheDocument() {
  TPlayerSong& song = Song();
  // Fatal on a mismatch, since the loop indexes the document with the player song's count.
  ASSERT_EQ(mpDocument->TrackCount(), song.TrackCount());
  for (int32_t i = 0; i < song.TrackCount(); ++i) {
    EXPECT_EQ(mpDocument->Tracks().At(i), song.Track(i)->Document()) << "track " << i;
    EXPECT_EQ(i, song.Track(i)->Index());
  }
  EXPECT_EQ(song.Track(song.SequencerTrackCount()), song.MasterTrack());
  ASSERT_EQ(mpDocument->InstrumentCount(), song.InstrumentCount());
  for (int32_t i = 0; i < song.InstrumentCount(); ++i) {
    EXPECT_EQ(static_cast<TDocumentNode*>(mpDocument->Instrument(i)),
              static_cast<TDocumentNode*>(song.Instrument(i)->DocumentNode()))
        << "instrument " << i;
    EXPECT_EQ(i, song.Instrument(i)->Index());
  }
}

void PlayerSongListTest::RecordColumns() {
  for (int32_t track = 0; track < Song().TrackCount(); ++track) {
    auto* pColumn = new PlayerSongTest::TRecordingColumnPlayer(mCalls, 0);
    pColumn->mpSong = &Song();
    Song().Track(track)->SetNoteColumnPlayer(0, pColumn);
  }
}

}  // namespace velmora
