#pragma once

namespace velmora {

// The edits that change the length, the type conversion against
// libsamplerate and the onset detection, on the processor bench's sample.
void RegisterStructuralBenchmarks();

}  // namespace velmora
