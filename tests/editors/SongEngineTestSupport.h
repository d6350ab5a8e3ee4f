#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineSong.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerNoteColumnPool.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

// The instance's engine over a song, with the instrument players and the
// voice pool installed, one audio thread, at a rate and block size over
// one output pair (and the input pairs asked for); the player preferences
// must exist. Its end leaves nothing of the engine for the Audio and GUI
// roles.
class TScopedSongEngine {
 public:
  TScopedSongEngine(TVelmoraSong* song, int32_t rate, int32_t block, int32_t inputs = 0) {
    TPlayerTrackNoteColumnPlayer::Register();
    TPlayerInstrument::Register();
    TPlayerNoteColumnPool::Register();
    TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
    mpEngine = TPlayerEngine::Create(new TVelmoraEngineSong(song), false);
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->SetSampleRate(rate);
    mpEngine->ApplySampleRate(rate);
    mpEngine->SetBlockSize(block);
    mpEngine->SetNumOutputs(1);
    if (inputs > 0) mpEngine->SetNumInputs(inputs);
    mOutput.assign(size_t(2 * block), 0.0f);
  }
  ~TScopedSongEngine() {
    TPlayerEngine::Destroy();
    // A command one role runs may answer with one for the other (a voice
    // pool's block request and its delivery), so both roles drain twice.
    for (int round = 0; round < 2; ++round) {
      for (const TThreadRole owner : {kThreadRoleAudio, kThreadRoleGui}) {
        TScopedThreadRole role(owner);
        TThreadCommunicator::Instance()->ProcessCommands();
      }
    }
    TPlayerSongInstrument::SetMaker(nullptr);
    TPlayerTrack::SetColumnPlayerMaker(nullptr);
    TPlayerSong::SetNoteColumnPoolMaker(nullptr);
  }
  TScopedSongEngine(const TScopedSongEngine&) = delete;
  TScopedSongEngine& operator=(const TScopedSongEngine&) = delete;

  TPlayerEngine* Get() const { return mpEngine; }
  // The note column the phrase preview plays on.
  TPlayerTrackNoteColumnPlayer& PhrasePreviewColumn() const {
    TPlayerSong& song = mpEngine->PlayerSong();
    return dynamic_cast<TPlayerTrackNoteColumnPlayer&>(
        *song.Track(song.PreviewTrackIndex())->NoteColumnPlayer(TPlayerSong::kPhrasePreviewColumn));
  }
  // The last block's output channels.
  const float* Left() const { return mOutput.data(); }
  const float* Right() const { return mOutput.data() + mOutput.size() / 2; }
  // Blocks as a host runs them in the Audio role: the queued commands
  // first, then the block; allocates nothing itself.
  void Render(int count) {
    TScopedThreadRole role(kThreadRoleAudio);
    const int32_t frames = int32_t(mOutput.size() / 2);
    for (int i = 0; i < count; ++i) {
      TThreadCommunicator::Instance()->ProcessCommands();
      float* left[] = {mOutput.data()};
      float* right[] = {mOutput.data() + frames};
      mpEngine->Process({}, {}, {left, 1}, {right, 1}, frames, nullptr);
    }
  }

 private:
  TPlayerEngine* mpEngine = nullptr;
  std::vector<float> mOutput;
};

// The engine's blocks on an audio thread of its own, in the instance
// given, from its making to its stop, counted, so that a test in the GUI
// role can let blocks run between its turns however fast either side runs.
// A `lead` keeps the thread at most that many blocks past the count the
// last wait was due at: a GUI turn descheduled for long cannot see seconds
// of output pass, as the free-running thread would render them.
class TScopedAudioThread {
 public:
  static constexpr int64_t kNoLead = -1;

  TScopedAudioThread(TScopedSongEngine& engine, int32_t instance, int64_t lead = kNoLead)
      : mLead(lead), mLimit(lead), mThread([this, &engine, instance] {
          TScopedInstanceContext context(instance);
          while (!mStop.load()) {
            if (mLead != kNoLead && mBlocks.load() >= mLimit.load()) {
              std::this_thread::yield();
              continue;
            }
            engine.Render(1);
            mBlocks.fetch_add(1);
          }
        }) {}
  ~TScopedAudioThread() { Stop(); }
  TScopedAudioThread(const TScopedAudioThread&) = delete;
  TScopedAudioThread& operator=(const TScopedAudioThread&) = delete;

  // Returns once `count` more blocks ran.
  void WaitForBlocks(int64_t count) {
    const int64_t due = mBlocks.load() + count;
    if (mLead != kNoLead) mLimit.store(due + mLead);
    while (mBlocks.load() < due) std::this_thread::yield();
  }
  void Stop() {
    mStop.store(true);
    if (mThread.joinable()) mThread.join();
  }

 private:
  std::atomic<bool> mStop{false};
  std::atomic<int64_t> mBlocks{0};
  const int64_t mLead;
  std::atomic<int64_t> mLimit;
  // Last: it starts once the counters exist.
  std::thread mThread;
};

}  // namespace velmora
