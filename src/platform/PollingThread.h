#pragma once

#include <poll.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace velmora {

// A thread of no role that waits on descriptors of a system interface and
// can be told to end while it waits: Stop wakes it through a descriptor of
// its own and waits for its end.
class TPollingThread {
 public:
  TPollingThread() = default;
  ~TPollingThread() { Stop(); }
  TPollingThread(const TPollingThread&) = delete;
  TPollingThread& operator=(const TPollingThread&) = delete;

  // Runs `body` on a new thread; false when none could be made.
  bool Start(std::function<void()> body);
  // Ends a running thread and waits for it.
  void Stop();
  // On the thread: waits up to `timeoutMs` for any of the descriptors.
  // False once the thread is to end (or waiting fails).
  bool Wait(const pollfd* descriptors, int count, int timeoutMs);

 private:
  int mStopFd = -1;
  std::atomic<bool> mStopping{false};
  std::vector<pollfd> mWaited;
  std::thread mThread;
};

}  // namespace velmora
