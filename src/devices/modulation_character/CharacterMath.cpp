#include "devices/modulation_character/CharacterMath.h"

#include <mutex>

namespace velmora {

namespace MagnitudeLogs {
double gTable[kCount];
}  // namespace MagnitudeLogs

namespace {

std::once_flag gMagnitudeLogsOnce;

}  // namespace

void InitMagnitudeLogs() {
  std::call_once(gMagnitudeLogsOnce, [] {
    // Relative to full scale, so the power is one exp.
    const double top = std::log(32767.0);
    for (int64_t m = 1; m < MagnitudeLogs::kCount; ++m) {
      MagnitudeLogs::gTable[m] = std::log(double(m)) - top;
    }
  });
}

}  // namespace velmora
