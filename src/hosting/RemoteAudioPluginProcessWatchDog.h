#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// Ends plug-in servers that don't quit when told to, and reaps those that
// do. One per plug-in instance, made and dropped by the hosting module's
// start and end; the bridged plug-ins of any role register their servers,
// the GUI role's idle ticks check them.
class TRemoteAudioPluginProcessWatchDog : public TSingleton<TRemoteAudioPluginProcessWatchDog>,
                                          public TApplicationEventListener {
 public:
  // How long a server may take to end after it was told to.
  static constexpr uint64_t kStopTimeoutMs = 5000;

  TRemoteAudioPluginProcessWatchDog() = default;
  // Ends every server that was told to stop and still runs.
  ~TRemoteAudioPluginProcessWatchDog() override;

  static void CreateInstance();
  static void ReleaseInstance();

  // Forgets any entry of the process and watches it anew.
  void Watch(pid_t processId);
  // The process was told to end: from now it has kStopTimeoutMs.
  void ExpectStop(pid_t processId);
  // Removes the entries of ended servers and kills the late ones.
  void CheckServers();
  int32_t EntryCount() const;

  bool HandleApplicationEvent(const TApplicationEvent& event) override;

  // Milliseconds the watchdog measures with; null restores the monotonic clock.
  using TClock = uint64_t (*)();
  static void SetClock(TClock clock);

 private:
  struct TEntry {
    pid_t mProcessId;
    bool mStopRequested;
    uint64_t mSince;
  };

  void RemoveEntry(pid_t processId);
  void EndStoppingServers();

  mutable TCriticalSection mLock;
  std::vector<TEntry> mEntries;
};

}  // namespace velmora
