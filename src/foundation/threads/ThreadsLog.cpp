/*
 * Passes the thread layer's log lines to one atomic sink pointer, replaceable while other threads
 * log.
 */
#include "foundation/threads/ThreadsLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace velmora {

namespace {

void DefaultSink(const char* topic, const char* text) {
  std::fprintf(stderr, "%s: %s\n", topic, text);
}

std::atomic<TThreadsLogSink> sSink{&DefaultSink};

}  // namespace

void LogThreadsText(const char* topic, const char* text) {
  sSink.load(std::memory_order_acquire)(topic, text);
}

void LogThreadsFormat(const char* topic, const char* format, ...) {
  // vsnprintf cuts text beyond 511 characters and still terminates it.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  LogThreadsText(topic, text);
}

TThreadsLogSink SetThreadsLogSink(TThreadsLogSink sink) {
  // Null never gets stored, so logging can call the sink unchecked.
  return sSink.exchange(sink ? sink : &DefaultSink, std::memory_order_acq_rel);
}

}  // namespace velmora
