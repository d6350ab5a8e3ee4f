#include "hosting/RemoteAudioPluginProcessWatchDog.h"

#include <algorithm>
#include <atomic>

#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "foundation/threads/Timers.h"

namespace velmora {

namespace {

std::atomic<TRemoteAudioPluginProcessWatchDog::TClock> sClock{nullptr};

uint64_t Now() {
  const TRemoteAudioPluginProcessWatchDog::TClock clock = sClock.load();
  return clock ? clock() : MillisecondClock();
}

}  // namespace

void TRemoteAudioPluginProcessWatchDog::SetClock(TClock clock) { sClock.store(clock); }

void TRemoteAudioPluginProcessWatchDog::CreateInstance() {
  if (!Instance()) {
    Create();
  }
}

void TRemoteAudioPluginProcessWatchDog::ReleaseInstance() { Destroy(); }

TRemoteAudioPluginProcessWatchDog::~TRemoteAudioPluginProcessWatchDog() { EndStoppingServers(); }

void TRemoteAudioPluginProcessWatchDog::RemoveEntry(pid_t processId) {
  mEntries.erase(
      std::remove_if(mEntries.begin(), mEntries.end(),
                     [processId](const TEntry& entry) { return entry.mProcessId == processId; }),
      mEntries.end());
}

void TRemoteAudioPluginProcessWatchDog::Watch(pid_t processId) {
  TScopedLock lock(mLock);
  RemoveEntry(processId);
  mEntries.push_back(TEntry{processId, false, Now()});
}

void TRemoteAudioPluginProcessWatchDog::ExpectStop(pid_t processId) {
  TScopedLock lock(mLock);
  const auto found =
      std::find_if(mEntries.begin(), mEntries.end(),
                   [processId](const TEntry& entry) { return entry.mProcessId == processId; });
  if (found == mEntries.end()) {
    mEntries.push_back(TEntry{processId, true, Now()});
  } else {
    found->mStopRequested = true;
    found->mSince = Now();
  }
}

void TRemoteAudioPluginProcessWatchDog::CheckServers() {
  TScopedLock lock(mLock);
  const uint64_t now = Now();
  mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(),
                                [now](const TEntry& entry) {
                                  if (!entry.mStopRequested) {
                                    return false;
                                  }
                                  // Asking also reaps a server that ended.
                                  if (!IsProcessRunning(entry.mProcessId)) {
                                    return true;
                                  }
                                  if (now - entry.mSince <= kStopTimeoutMs) {
                                    return false;
                                  }
                                  TLog::Log("RemoteAudioPlugin",
                                            "Timeout while waiting for server process %d to stop. "
                                            "Killing by force.",
                                            int(entry.mProcessId));
                                  KillProcess(entry.mProcessId);
                                  return true;
                                }),
                 mEntries.end());
}

void TRemoteAudioPluginProcessWatchDog::EndStoppingServers() {
  TScopedLock lock(mLock);
  // Told to end and answered: nothing of theirs is left to wait for.
  for (const TEntry& entry : mEntries) {
    if (entry.mStopRequested && IsProcessRunning(entry.mProcessId)) {
      KillProcess(entry.mProcessId);
    }
  }
  mEntries.clear();
}

int32_t TRemoteAudioPluginProcessWatchDog::EntryCount() const {
  TScopedLock lock(mLock);
  return int32_t(mEntries.size());
}

bool TRemoteAudioPluginProcessWatchDog::HandleApplicationEvent(const TApplicationEvent& event) {
  if (IsEventOf<TGuiIdleEvent>(event)) {
    CheckServers();
  }
  return true;
}

}  // namespace velmora
