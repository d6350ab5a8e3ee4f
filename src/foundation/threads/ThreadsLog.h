#pragma once

namespace velmora {

// The thread layer writes a few lines (time-outs, failed thread starts,
// refused real-time priorities) from places that run before the log exists
// or must not depend on it. They all go through this one function, which
// hands them to the installed sink.
void LogThreadsText(const char* topic, const char* text);

// printf-style convenience around LogThreadsText.
void LogThreadsFormat(const char* topic, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The sink receives every line; the default writes "topic: text" to the
// standard error. Returns the previous sink. Null restores the default.
using TThreadsLogSink = void (*)(const char* topic, const char* text);
TThreadsLogSink SetThreadsLogSink(TThreadsLogSink sink);

}  // namespace velmora
