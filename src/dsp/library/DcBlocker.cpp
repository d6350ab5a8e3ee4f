#include "dsp/library/DcBlocker.h"

#include <numbers>

namespace velmora {

namespace {

inline void Block(float* buffer, int32_t frames, double pole, double& y1, double& x1) {
  for (int32_t i = 0; i < frames; ++i) {
    const double x = buffer[i];
    const double y = x - x1 + pole * y1;
    x1 = x;
    y1 = y;
    buffer[i] = float(y);
  }
}

}  // namespace

TDcBlocker::TDcBlocker() { SetSampleRate(44100.0); }

void TDcBlocker::SetSampleRate(double rate) {
  // At or below pi the pole would reach -1 or beyond and the output grow
  // without bound; NaN fails the test too.
  if (rate > std::numbers::pi) {
    mPole = 1.0 - 2.0 * std::numbers::pi / rate;
  }
}

void TDcBlocker::ProcessMono(float* buffer, int32_t frames) {
  Block(buffer, frames, mPole, mY1Left, mX1Left);
}

void TDcBlocker::ProcessStereo(float* left, float* right, int32_t frames) {
  Block(left, frames, mPole, mY1Left, mX1Left);
  Block(right, frames, mPole, mY1Right, mX1Right);
}

void TDcBlocker::Reset() {
  mY1Left = 0.0;
  mX1Left = 0.0;
  mY1Right = 0.0;
  mX1Right = 0.0;
}

}  // namespace velmora
