#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

namespace DspTest {

// A mono signal made by sox (repeatably: "sox -R -n"), with the given synth
// and effect arguments at the rate, written as a 32-bit float WAV file
// below the test's folder and read back with the project's WAV reader,
// scaled to -1..1. Empty when sox is missing or fails.
std::vector<float> SoxSignal(const std::string& name, int32_t rate,
                             const std::vector<std::string>& effects);

}  // namespace DspTest

}  // namespace velmora
