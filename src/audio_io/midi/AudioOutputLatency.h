#pragma once

namespace velmora {

// The output buffer latency of the audio layer's current driver, in
// milliseconds: what decides whether MIDI sent "with the latency" leaves at
// once or through the output server.
float AudioOutputBufferLatencyMs();

// Where the latency comes from until the audio layer answers it itself;
// null restores the default of no latency (the host-slave driver's).
using TAudioOutputLatencyQuery = float (*)();
void SetAudioOutputLatencyQuery(TAudioOutputLatencyQuery query);

}  // namespace velmora
