/*
 * Asks a replaceable callback for the latency.
 */
#include "audio_io/midi/AudioOutputLatency.h"

#include <atomic>

namespace velmora {

namespace {

std::atomic<TAudioOutputLatencyQuery> gQuery{nullptr};

}  // namespace

float AudioOutputBufferLatencyMs() {
  // Read once, so a null stored meanwhile cannot come between test and call.
  const TAudioOutputLatencyQuery query = gQuery.load();
  return query ? query() : 0.0f;
}

void SetAudioOutputLatencyQuery(TAudioOutputLatencyQuery query) { gQuery.store(query); }

}  // namespace velmora
