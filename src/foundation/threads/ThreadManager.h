#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/threads/Lock.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The seven thread roles; -1 means no role.
enum : int32_t {
  kThreadRoleNone = -1,
  kThreadRoleMidi = 0,
  kThreadRoleMidiServer = 1,
  kThreadRoleAudio = 2,
  kThreadRoleGui = 3,
  kThreadRoleGuiIdle = 4,
  kThreadRoleFile = 5,
  kThreadRoleFilePreload = 6,
  kThreadRoleCount = 7
};

// "MIDI", "MIDI Server", "Audio", "GUI", "GUI Idle", "FILE", "FILE Preload";
// null for anything else.
const char* ThreadRoleName(int32_t role);

inline bool IsAudioThreadRole(int32_t role) { return role == kThreadRoleAudio; }

// One thread-local storage index. Allocation failure throws
// TReadableException.
class TThreadLocalSlot {
 public:
  TThreadLocalSlot();
  ~TThreadLocalSlot();
  TThreadLocalSlot(const TThreadLocalSlot&) = delete;
  TThreadLocalSlot& operator=(const TThreadLocalSlot&) = delete;

  void* Get() const { return pthread_getspecific(mKey); }
  void Set(void* value) { pthread_setspecific(mKey, value); }

 private:
  pthread_key_t mKey;
  bool mAllocated = false;
};

// Knows, per instance, whether a thread holds each role and which role the
// calling thread holds. Each manager has a thread-local index of its own, so
// one thread can hold different roles in different instances.
class TThreadManager : public TSingleton<TThreadManager> {
 public:
  struct TLocalThreadInfo {
    int32_t mRole;
    int32_t mWorkerIndex;
  };

  // Registers the constructing thread as the GUI role's thread.
  TThreadManager();
  ~TThreadManager() override;

  // Null while the thread system is not running.
  static TThreadManager* Instance();

  void RegisterCurrentThread(int32_t role);
  void UnregisterCurrentThread(int32_t role);

  // Audio worker threads hold role 2 with the lowest worker index that no
  // live worker holds; role 2's active flag is not touched.
  void RegisterAudioSlaveThread();
  void UnregisterAudioSlaveThread();
  // The number of registered audio workers.
  int64_t AudioSlaveThreadCount() const;

  bool IsRoleActive(int32_t role) const;

  // The role for queues and pools: -1 for audio workers and role-less threads.
  int32_t CurrentRole();
  bool IsCurrentThread(int32_t role) { return CurrentRole() == role; }
  int32_t CurrentSlaveRole();
  int32_t CurrentSlaveIndex();
  bool IsAudioSlaveThread();
  // The role's name, "AUDIO Slaves" for audio workers, "???" otherwise.
  const char* CurrentRoleName();

  TCriticalSection& RoleLock(int32_t role) { return mRoleLocks[role]; }

  // Used by TScopedThreadRole.
  TLocalThreadInfo CurrentThreadInfo() { return *LocalInfo(); }
  void SetCurrentThreadInfo(TLocalThreadInfo info) { *LocalInfo() = info; }
  void SetRoleActive(int32_t role, bool active);

 private:
  TLocalThreadInfo* LocalInfo();

  TCriticalSection mRoleLocks[kThreadRoleCount];
  std::atomic<int64_t> mRoleActive[kThreadRoleCount];
  std::atomic<int64_t> mAudioSlaveCount{0};
  std::vector<bool> mLiveWorkerIndices;  // under role 2's lock

  TCriticalSection mInfoLock;
  std::vector<TLocalThreadInfo*> mInfos;
  TThreadLocalSlot mInfoSlot;
};

// Makes the calling thread act in `role` (-1: in no role) until the scope
// ends, then restores its previous role.
class TScopedThreadRole {
 public:
  explicit TScopedThreadRole(int32_t role);
  ~TScopedThreadRole();
  TScopedThreadRole(const TScopedThreadRole&) = delete;
  TScopedThreadRole& operator=(const TScopedThreadRole&) = delete;

 private:
  TThreadManager* mpManager;
  TThreadManager::TLocalThreadInfo mPrevious;
  int32_t mRole;
  bool mChanged = false;
};

// Starts the thread system: the calling thread becomes the GUI role's.
void InitThreadSystem();
void ShutdownThreadSystem();
bool IsThreadSystemRunning();

}  // namespace velmora
