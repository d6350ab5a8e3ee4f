#include "foundation/threads/ThreadManager.h"

#include <thread>

#include "foundation/text/Exceptions.h"
#include "foundation/threads/AudioThreadLocal.h"
#include "foundation/threads/ThreadCommunicator.h"

namespace velmora {

// One thread's role in one manager, and that manager while it holds the
// record (null while the record is free).
struct TThreadRecord {
  TThreadManager::TLocalThreadInfo mInfo{kThreadRoleNone, -1};
  std::atomic<const TThreadManager*> mpOwner{nullptr};
};

constinit std::atomic<bool> gThreadSystemRunning{false};

namespace {

std::atomic<uint64_t> gNextManagerId{1};

// The record the calling thread found last, and the number of its manager:
// a block asks for its thread's role several times, and the slot is a
// library call each time.
struct TFoundRecord {
  uint64_t mManagerId;
  TThreadRecord* mpRecord;
};
constinit VELMORA_AUDIO_THREAD_LOCAL TFoundRecord tFoundRecord{0, nullptr};

const char* const kRoleNames[kThreadRoleCount] = {
    "MIDI", "MIDI Server", "Audio", "GUI", "GUI Idle", "FILE", "FILE Preload"};

static_assert(sizeof(uint64_t) + (kThreadRoleAudio + 1) * 2 * sizeof(std::atomic<int64_t>) <= 64,
              "the id and the audio role's flags fit one line");

constexpr TThreadManager::TLocalThreadInfo kNoRole = {kThreadRoleNone, -1};

bool IsRoleIndex(TThreadRole role) { return role >= 0 && role < kThreadRoleCount; }

// The records of threads a manager meets, made before they come: a host's
// audio thread first takes a role with its first block, where neither the
// heap (whose first use on a thread also maps the thread an arena) nor a
// lock may be touched. A record is a manager's until its thread or the
// manager ends.
constexpr int32_t kPreparedThreadRecordCount = 256;
constinit TThreadRecord sPreparedThreadRecords[kPreparedThreadRecordCount];

bool TakeThreadRecord(TThreadRecord& record, const TThreadManager* owner) {
  const TThreadManager* none = nullptr;
  return record.mpOwner.load(std::memory_order_relaxed) == nullptr &&
         record.mpOwner.compare_exchange_strong(none, owner, std::memory_order_acq_rel);
}

TThreadRecord* TakePreparedThreadRecord(const TThreadManager* owner) {
  for (TThreadRecord& prepared : sPreparedThreadRecords) {
    if (TakeThreadRecord(prepared, owner)) {
      return &prepared;
    }
  }
  return nullptr;
}

void ReturnPreparedThreadRecords(const TThreadManager* owner) {
  for (TThreadRecord& prepared : sPreparedThreadRecords) {
    if (prepared.mpOwner.load(std::memory_order_acquire) == owner) {
      prepared.mpOwner.store(nullptr, std::memory_order_release);
    }
  }
}

// A thread ends: its record is free for the next thread.
void GiveBackThreadRecord(void* record) {
  if (tFoundRecord.mpRecord == record) {
    tFoundRecord = {0, nullptr};
  }
  static_cast<TThreadRecord*>(record)->mpOwner.store(nullptr, std::memory_order_release);
}

}  // namespace

const char* ThreadRoleName(TThreadRole role) {
  return IsRoleIndex(role) ? kRoleNames[role] : nullptr;
}

// ---- TThreadLocalSlot

TThreadLocalSlot::TThreadLocalSlot(void (*onThreadEnd)(void*)) {
  if (pthread_key_create(&mKey, onThreadEnd) != 0) {
    throw TReadableException("Failed to allocate a thread local storage slot!");
  }
  mAllocated = true;
}

TThreadLocalSlot::~TThreadLocalSlot() { Delete(); }

void TThreadLocalSlot::Delete() {
  if (mAllocated) {
    mAllocated = false;
    pthread_key_delete(mKey);
  }
}

// ---- TThreadManager

TThreadManager::TThreadManager() : mId(gNextManagerId.fetch_add(1)), mInfoSlot(&GiveBackThreadRecord) {
  RegisterCurrentThread(kThreadRoleGui);
}

TThreadManager::~TThreadManager() {
  // First, so that no thread's end gives a record back from here on.
  mInfoSlot.Delete();
  for (TThreadRecord* record : mRecords) {
    delete record;
  }
  ReturnPreparedThreadRecords(this);
}

TThreadRecord* TThreadManager::FindRecord() const {
  if (tFoundRecord.mManagerId == mId) [[likely]] {
    return tFoundRecord.mpRecord;
  }
  auto* record = static_cast<TThreadRecord*>(mInfoSlot.Get());
  if (record) {
    tFoundRecord = {mId, record};
  }
  return record;
}

TThreadManager::TLocalThreadInfo TThreadManager::CurrentThreadInfo() const {
  const TThreadRecord* record = FindRecord();
  return record ? record->mInfo : kNoRole;
}

TThreadManager::TLocalThreadInfo* TThreadManager::LocalInfo() {
  TThreadRecord* record = FindRecord();
  if (!record) {
    record = TakePreparedThreadRecord(this);
    if (!record) {
      TScopedLock lock(mInfoLock);
      for (TThreadRecord* made : mRecords) {
        if (TakeThreadRecord(*made, this)) {
          record = made;
          break;
        }
      }
      if (!record) {
        record = new TThreadRecord();
        record->mpOwner.store(this, std::memory_order_relaxed);
        mRecords.push_back(record);
      }
    }
    record->mInfo = kNoRole;
    mInfoSlot.Set(record);
    tFoundRecord = {mId, record};
  }
  return &record->mInfo;
}

void TThreadManager::SetCurrentThreadInfo(TLocalThreadInfo info) {
  if (TThreadRecord* record = FindRecord()) {
    record->mInfo = info;
    return;
  }
  if (info.mRole == kThreadRoleNone) {
    return;  // no role without a record already
  }
  *LocalInfo() = info;
}

void TThreadManager::SetRoleActive(TThreadRole role, bool active) {
  if (!IsRoleIndex(role)) {
    return;
  }
  // Raising the flag must be seen before the raiser looks at the in-place
  // runner's flag (a full barrier); lowering it only hands over what the
  // holder did, which a release store does without the locked exchange.
  if (active) {
    mRoleFlags[role].mActive.exchange(1);
  } else {
    mRoleFlags[role].mActive.store(0, std::memory_order_release);
  }
}

void TThreadManager::SetRoleRunInPlace(TThreadRole role, bool running) {
  if (IsRoleIndex(role)) {
    mRoleFlags[role].mRunInPlace.fetch_add(running ? 1 : -1);
  }
}

bool TThreadManager::IsRoleRunInPlace(TThreadRole role) const {
  return IsRoleIndex(role) && mRoleFlags[role].mRunInPlace.load() != 0;
}

void TThreadManager::RegisterCurrentThread(TThreadRole role) {
  if (!IsRoleIndex(role)) {
    return;
  }
  TScopedLock lock(mRoleLocks[role]);
  SetRoleActive(role, true);
  *LocalInfo() = {role, -1};
}

void TThreadManager::UnregisterCurrentThread(TThreadRole role) {
  SetRoleActive(role, false);
  SetCurrentThreadInfo(kNoRole);
}

void TThreadManager::RegisterAudioSlaveThread() {
  size_t index = 0;
  {
    TScopedLock lock(mRoleLocks[kThreadRoleAudio]);
    // The lowest index no live worker holds: two workers sharing an index
    // would share one lock-free command pool.
    while (index < mLiveWorkerIndices.size() && mLiveWorkerIndices[index]) {
      ++index;
    }
    if (index == mLiveWorkerIndices.size()) {
      mLiveWorkerIndices.push_back(true);
    } else {
      mLiveWorkerIndices[index] = true;
    }
    mAudioSlaveCount.fetch_add(1);
    *LocalInfo() = {kThreadRoleAudio, static_cast<int32_t>(index)};
  }
  // Outside the role's lock: the audio thread may be waiting for it.
  if (TCommandPoolGlobals* pools = TCommandPoolGlobals::Instance()) {
    pools->PrepareWorkerPool(static_cast<int>(index));
  }
}

void TThreadManager::UnregisterAudioSlaveThread() {
  const TLocalThreadInfo info = CurrentThreadInfo();
  {
    TScopedLock lock(mRoleLocks[kThreadRoleAudio]);
    if (info.mRole == kThreadRoleAudio && info.mWorkerIndex >= 0 &&
        static_cast<size_t>(info.mWorkerIndex) < mLiveWorkerIndices.size()) {
      mLiveWorkerIndices[info.mWorkerIndex] = false;
      mAudioSlaveCount.fetch_sub(1);
    }
  }
  SetCurrentThreadInfo(kNoRole);
}

int64_t TThreadManager::AudioSlaveThreadCount() const { return mAudioSlaveCount.load(); }

bool TThreadManager::IsRoleActive(TThreadRole role) const {
  return IsRoleIndex(role) && mRoleFlags[role].mActive.load() != 0;
}

TThreadRole TThreadManager::CurrentRole() {
  const TLocalThreadInfo info = CurrentThreadInfo();
  return info.mWorkerIndex == -1 ? info.mRole : kThreadRoleNone;
}

TThreadRole TThreadManager::CurrentSlaveRole() {
  const TLocalThreadInfo info = CurrentThreadInfo();
  return info.mWorkerIndex != -1 ? info.mRole : kThreadRoleNone;
}

int32_t TThreadManager::CurrentSlaveIndex() { return CurrentThreadInfo().mWorkerIndex; }

bool TThreadManager::IsAudioSlaveThread() {
  const TLocalThreadInfo info = CurrentThreadInfo();
  return info.mRole == kThreadRoleAudio && info.mWorkerIndex != -1;
}

const char* TThreadManager::CurrentRoleName() {
  if (const char* name = ThreadRoleName(CurrentRole())) {
    return name;
  }
  return IsAudioSlaveThread() ? "AUDIO Slaves" : "???";
}

// ---- TScopedThreadRole

namespace {

// Without the lock, the audio thread meets an in-place run of its commands
// by the flags alone: its active flag goes up before it looks, the
// runner's before it looks, so one of the two sees the other. It waits,
// its flag down so that a runner waiting for the block to end sees none,
// then claims the role anew.
[[gnu::cold, gnu::noinline]] void WaitOutInPlaceRun(TThreadManager& manager) {
  while (manager.IsRoleRunInPlace(kThreadRoleAudio)) {
    manager.SetRoleActive(kThreadRoleAudio, false);
    while (manager.IsRoleRunInPlace(kThreadRoleAudio)) {
      std::this_thread::yield();
    }
    manager.SetRoleActive(kThreadRoleAudio, true);
  }
}

void ClaimAudioRole(TThreadManager& manager) {
  manager.SetRoleActive(kThreadRoleAudio, true);
  if (manager.IsRoleRunInPlace(kThreadRoleAudio)) [[unlikely]] {
    WaitOutInPlaceRun(manager);
  }
}

}  // namespace

[[gnu::hot]] TScopedThreadRole::TScopedThreadRole(TThreadRole role)
    : mpManager(TThreadManager::Instance()), mPrevious(kNoRole), mRole(role) {
  if (!mpManager) [[unlikely]] {
    return;
  }
  // One look for the record, which the end of the scope uses again; only a
  // role to take needs one.
  TThreadRecord* record = mpManager->FindRecord();
  if (record) [[likely]] {
    mPrevious = record->mInfo;
  }
  if (mPrevious.mRole == role && mPrevious.mWorkerIndex == -1) {
    return;
  }
  // The host's audio thread takes its role from none for each block: the
  // same steps as below, without the branches it never takes.
  if (role == kThreadRoleAudio && record && mPrevious.mRole == kThreadRoleNone) [[likely]] {
    ClaimAudioRole(*mpManager);
    record->mInfo = {role, -1};
    mpInfo = &record->mInfo;
    return;
  }
  TThreadManager::TLocalThreadInfo* info = record ? &record->mInfo : mpManager->LocalInfo();
  // The audio thread takes no lock: its role is only ever taken by the one
  // thread that renders, and the flag and the thread's own info are atomic
  // or its own.
  const bool lockRole = role != kThreadRoleNone && role != kThreadRoleAudio;
  if (lockRole) {
    mpManager->RoleLock(role).Enter();
  }
  if (mPrevious.mWorkerIndex == -1 && mPrevious.mRole != kThreadRoleNone) {
    mpManager->SetRoleActive(mPrevious.mRole, false);
  }
  if (role == kThreadRoleAudio) {
    ClaimAudioRole(*mpManager);
  } else if (role != kThreadRoleNone) {
    mpManager->SetRoleActive(role, true);
  }
  *info = {role, -1};
  mpInfo = info;
  if (lockRole) {
    mpManager->RoleLock(role).Leave();
  }
}

[[gnu::hot]] TScopedThreadRole::~TScopedThreadRole() {
  if (!mpInfo) {
    return;
  }
  // Back to no role (each block's end): only the taken role's flag falls,
  // and no lock guards the giving back of none.
  if (mPrevious.mRole == kThreadRoleNone) [[likely]] {
    mpManager->SetRoleActive(mRole, false);
    *mpInfo = mPrevious;
    return;
  }
  // Out of line: the lock's frame is not the block's.
  const auto giveBackUnderLock = [this]() __attribute__((noinline)) {
    mpManager->RoleLock(mPrevious.mRole).Enter();
    if (mRole != kThreadRoleNone) {
      mpManager->SetRoleActive(mRole, false);
    }
    if (mPrevious.mWorkerIndex == -1) {
      mpManager->SetRoleActive(mPrevious.mRole, true);
    }
    *mpInfo = mPrevious;
    mpManager->RoleLock(mPrevious.mRole).Leave();
  };
  giveBackUnderLock();
}

// ---- TScopedAudioRoleExclusion

TScopedAudioRoleExclusion::TScopedAudioRoleExclusion() : mpManager(TThreadManager::Instance()) {
  if (!mpManager || mpManager->IsCurrentThread(kThreadRoleAudio)) {
    mpManager = nullptr;
    return;
  }
  // One runner at a time, as for an in-place run of the role's commands.
  mpManager->RoleLock(kThreadRoleAudio).Enter();
  mpManager->SetRoleRunInPlace(kThreadRoleAudio, true);
  while (mpManager->IsRoleActive(kThreadRoleAudio)) {
    std::this_thread::yield();
  }
}

TScopedAudioRoleExclusion::~TScopedAudioRoleExclusion() {
  if (!mpManager) {
    return;
  }
  mpManager->SetRoleRunInPlace(kThreadRoleAudio, false);
  mpManager->RoleLock(kThreadRoleAudio).Leave();
}

// ---- thread system

void InitThreadSystem() {
  InstallMemoryThreadHooks();
  gThreadSystemRunning.store(true, std::memory_order_release);
  TThreadManager::Create();
}

void ShutdownThreadSystem() {
  gThreadSystemRunning.store(false, std::memory_order_release);
  TThreadManager::Destroy();
}

bool IsThreadSystemRunning() { return gThreadSystemRunning.load(std::memory_order_acquire); }

}  // namespace velmora
