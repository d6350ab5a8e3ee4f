#include "dsp/library/SimpleResampler.h"

#include <libresample.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {

TSimpleResampler::TSimpleResampler(float ratio) : mRatio(ratio) { Open(); }

TSimpleResampler::~TSimpleResampler() { Close(); }

void TSimpleResampler::Open() {
  if (!(mRatio > 0.0f) || !std::isfinite(mRatio)) return;
  mpHandle = resample_open(1, mRatio, mRatio);
  mUsed = false;
}

void TSimpleResampler::Close() {
  if (mpHandle) resample_close(mpHandle);
  mpHandle = nullptr;
}

void TSimpleResampler::Process(const float* input, int32_t frames) {
  if (!input || frames <= 0 || !mpHandle) {
    mOutput.SetSize(0);
    return;
  }
  // The converter keeps the end of the last block; a new block starts from
  // a fresh one.
  if (mUsed) {
    Close();
    Open();
    if (!mpHandle) {
      mOutput.SetSize(0);
      return;
    }
  }
  mUsed = true;
  const float wanted = std::ceil(float(frames) * mRatio);
  const int32_t length = wanted < 2147483647.0f ? int32_t(wanted) : 0;
  mOutput.SetSize(length);
  // The library reads through a non-const pointer.
  std::vector<float> source(input, input + frames);
  int32_t consumed = 0, produced = 0;
  // One call may stop short of the end; calls go on while they make
  // progress.
  while (produced < length) {
    int used = 0;
    const int made = resample_process(mpHandle, mRatio, source.data() + consumed, frames - consumed,
                                      1, &used, mOutput.Data() + produced, length - produced);
    if (made < 0) break;
    consumed += used;
    produced += made;
    if (made == 0 && used == 0) break;
  }
  std::fill(mOutput.Data() + produced, mOutput.Data() + length, 0.0f);
}

}  // namespace velmora
