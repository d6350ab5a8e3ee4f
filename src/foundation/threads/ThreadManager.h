#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/threads/Lock.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/ThreadRole.h"

namespace velmora {

// "MIDI", "MIDI Server", "Audio", "GUI", "GUI Idle", "FILE", "FILE Preload";
// null for anything else.
const char* ThreadRoleName(TThreadRole role);

inline bool IsAudioThreadRole(TThreadRole role) { return role == kThreadRoleAudio; }

// One thread-local storage index. Allocation failure throws
// TReadableException. When a thread ends with a value in the slot,
// `onThreadEnd` (if any) gets the value.
class TThreadLocalSlot {
 public:
  explicit TThreadLocalSlot(void (*onThreadEnd)(void*) = nullptr);
  ~TThreadLocalSlot();
  TThreadLocalSlot(const TThreadLocalSlot&) = delete;
  TThreadLocalSlot& operator=(const TThreadLocalSlot&) = delete;

  void* Get() const { return pthread_getspecific(mKey); }
  void Set(void* value) { pthread_setspecific(mKey, value); }
  // Frees the index early: no thread's end reaches `onThreadEnd` after.
  void Delete();

 private:
  pthread_key_t mKey;
  bool mAllocated = false;
};

// A thread's record in one manager (ThreadManager.cpp).
struct TThreadRecord;

// Set while the thread system runs (InitThreadSystem).
extern constinit std::atomic<bool> gThreadSystemRunning;

// Knows, per instance, whether a thread holds each role and which role the
// calling thread holds. Each manager has a thread-local index of its own, so
// one thread can hold different roles in different instances.
class TThreadManager : public TSingleton<TThreadManager> {
 public:
  struct TLocalThreadInfo {
    TThreadRole mRole;
    int32_t mWorkerIndex;
  };

  // Registers the constructing thread as the GUI role's thread.
  TThreadManager();
  ~TThreadManager() override;

  // Null while the thread system is not running.
  static TThreadManager* Instance();

  void RegisterCurrentThread(TThreadRole role);
  void UnregisterCurrentThread(TThreadRole role);

  // Audio worker threads hold role 2 with the lowest worker index that no
  // live worker holds; role 2's active flag is not touched.
  void RegisterAudioSlaveThread();
  void UnregisterAudioSlaveThread();
  // The number of registered audio workers.
  int64_t AudioSlaveThreadCount() const;

  bool IsRoleActive(TThreadRole role) const;

  // The role for queues and pools: none for audio workers and role-less threads.
  TThreadRole CurrentRole();
  bool IsCurrentThread(TThreadRole role) { return CurrentRole() == role; }
  TThreadRole CurrentSlaveRole();
  int32_t CurrentSlaveIndex();
  bool IsAudioSlaveThread();
  // The role's name, "AUDIO Slaves" for audio workers, "???" otherwise.
  const char* CurrentRoleName();

  TCriticalSection& RoleLock(TThreadRole role) { return mRoleLocks[role]; }

  // Reads the calling thread's record without taking one: a thread without
  // one holds no role.
  TLocalThreadInfo CurrentThreadInfo() const;
  void SetCurrentThreadInfo(TLocalThreadInfo info);
  void SetRoleActive(TThreadRole role, bool active);
  // Raised while another thread runs the role's commands in its place or
  // holds the role's thread off; the role's own thread, which takes it
  // without a lock, waits for the end. Raises nest: each is lowered once.
  void SetRoleRunInPlace(TThreadRole role, bool running);
  bool IsRoleRunInPlace(TThreadRole role) const;

 private:
  friend class TScopedThreadRole;

  // Only giving a thread a role takes a record, which goes back when the
  // thread ends.
  TLocalThreadInfo* LocalInfo();
  // The calling thread's record, null while it has none.
  TThreadRecord* FindRecord() const;

  struct TRoleFlags {
    std::atomic<int64_t> mActive{0};
    std::atomic<int64_t> mRunInPlace{0};
  };

  // The id and the audio role's flags share one line: the host's audio
  // thread reads and writes them taking and giving back its role per block.
  // Never reused: a thread's cached record names the manager it is from.
  alignas(64) const uint64_t mId;
  TRoleFlags mRoleFlags[kThreadRoleCount];
  TCriticalSection mRoleLocks[kThreadRoleCount];
  std::atomic<int64_t> mAudioSlaveCount{0};
  std::vector<bool> mLiveWorkerIndices;  // under role 2's lock

  // The records made on the heap once the prepared ones ran out.
  TCriticalSection mInfoLock;
  std::vector<TThreadRecord*> mRecords;
  TThreadLocalSlot mInfoSlot;
};

inline TThreadManager* TThreadManager::Instance() {
  return gThreadSystemRunning.load(std::memory_order_acquire) ? TSingleton::Instance() : nullptr;
}

// Whether the calling thread holds `role`; false while the thread system
// is not running.
inline bool InThreadRole(TThreadRole role) {
  TThreadManager* threads = TThreadManager::Instance();
  return threads && threads->IsCurrentThread(role);
}

// For work the audio thread asks of the GUI role: the asking thread may run
// the GUI role's queue in its place (in that role), where such work must not
// run. Made by the asker; holds on another thread in the GUI role.
class TGuiRoleApartFromAsker {
 public:
  TGuiRoleApartFromAsker() : mAsker(std::this_thread::get_id()) {}
  bool Holds() const {
    return InThreadRole(kThreadRoleGui) && std::this_thread::get_id() != mAsker;
  }

 private:
  std::thread::id mAsker;
};

// Makes the calling thread act in `role` (or in none) until the scope
// ends, then restores its previous role.
class TScopedThreadRole {
 public:
  explicit TScopedThreadRole(TThreadRole role);
  ~TScopedThreadRole();
  TScopedThreadRole(const TScopedThreadRole&) = delete;
  TScopedThreadRole& operator=(const TScopedThreadRole&) = delete;

  // Whether the thread acts in Role() (false while the thread system is
  // not running).
  bool Holds() const { return mpManager != nullptr; }
  TThreadRole Role() const { return mRole; }

 private:
  TThreadManager* mpManager;
  // The thread's record while the scope changed it, else null.
  TThreadManager::TLocalThreadInfo* mpInfo = nullptr;
  TThreadManager::TLocalThreadInfo mPrevious;
  TThreadRole mRole;
};

// Holds the audio thread off for a scope, on any thread but the audio
// thread: waits until the block under way ends, and the audio thread's next
// taking of its role waits until the scope ends. What runs meanwhile may
// allocate and lock. Only for an audio thread that takes its role per
// block (the plug-in's host thread), never for one that keeps it.
class TScopedAudioRoleExclusion {
 public:
  TScopedAudioRoleExclusion();
  ~TScopedAudioRoleExclusion();
  TScopedAudioRoleExclusion(const TScopedAudioRoleExclusion&) = delete;
  TScopedAudioRoleExclusion& operator=(const TScopedAudioRoleExclusion&) = delete;

 private:
  TThreadManager* mpManager;
};

// Starts the thread system: the calling thread becomes the GUI role's.
void InitThreadSystem();
void ShutdownThreadSystem();
bool IsThreadSystemRunning();

}  // namespace velmora
