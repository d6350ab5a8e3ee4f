/*
 * Runs a body on a thread whose calls to Wait also poll an eventfd, so that stopping ends a wait
 * at once. Starting first stops an earlier thread; stopping sets the flag, signals the descriptor,
 * joins, and only then closes it.
 */
#include "platform/PollingThread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

bool TPollingThread::Start(std::function<void()> body) {
  Stop();
  mStopping = false;
  mStopFd = eventfd(0, EFD_CLOEXEC);
  if (mStopFd < 0) {
    return false;
  }
  try {
    mThread = std::thread(std::move(body));
  } catch (...) {
    close(mStopFd);
    mStopFd = -1;
    return false;
  }
  return true;
}

void TPollingThread::Stop() {
  if (mThread.joinable()) {
    mStopping = true;
    const uint64_t one = 1;
    // A failed write still ends the thread at its next time-out.
    [[maybe_unused]] const ssize_t written = write(mStopFd, &one, sizeof(one));
    mThread.join();
  }
  if (mStopFd >= 0) {
    close(mStopFd);
    mStopFd = -1;
  }
}

bool TPollingThread::Wait(const pollfd* descriptors, int count, int timeoutMs) {
  if (mStopping) {
    return false;
  }
  mWaited.assign(descriptors, descriptors + count);
  mWaited.push_back({mStopFd, POLLIN, 0});
  // An interrupted poll counts as a wake-up without events, so the body goes on.
  if (poll(mWaited.data(), mWaited.size(), timeoutMs) < 0 && errno != EINTR) {
    return false;
  }
  return !mStopping && !(mWaited.back().revents & POLLIN);
}

}  // namespace velmora
