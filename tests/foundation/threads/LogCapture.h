/*
 * Swaps in a sink that files each line as "topic: text" in one process-wide list, and puts the
 * previous sink back on destruction.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/threads/ThreadsLog.h"

namespace velmora {

// Collects the thread layer's log lines while it lives.
class TLogCapture {
 public:
  TLogCapture() { mPrevious = SetThreadsLogSink(&Sink); Lines().clear(); }
  ~TLogCapture() { SetThreadsLogSink(mPrevious); }

  static std::vector<std::string> Taken() {
    std::lock_guard<std::mutex> lock(Mutex());
    // Copied under the lock, so the caller can compare the lines while other threads go on
    // logging.
    return Lines();
  }

 private:
  static void Sink(const char* topic, const char* text) {
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().push_back(std::string(topic) + ": " + text);
  }
  static std::mutex& Mutex() { static std::mutex sMutex; return sMutex; }
  static std::vector<std::string>& Lines() { static std::vector<std::string> sLines; return sLines; }

  TThreadsLogSink mPrevious;
};

}  // namespace velmora
