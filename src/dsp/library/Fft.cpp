/*
 * Wraps FFTW for two uses, a complex transform on split real and imaginary arrays and a real
 * transform with its inverse, and derives a frequency response from an impulse response. Init
 * allocates the buffers and makes the plans; until it succeeds the transforms do nothing. Plans
 * are made and destroyed under one process-wide lock, while transforms run without it.
 * ResponseFromImpulseResponse builds its own analyser, transforms the impulse and reads the
 * magnitudes at logarithmically spaced frequencies.
 */
#include "dsp/library/Fft.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>

#include "dsp/library/BufferRoutines.h"
#include "foundation/memory/Memory.h"
#include "foundation/memory/ScopeExit.h"

namespace velmora {

namespace {

// FFTW may run a plan on other arrays only if they are aligned like the ones it was planned on.
// IsAligned tests against this same value, which must stay a power of two for its mask.
constexpr size_t kBufferAlignment = 32;
// FFTW_ESTIMATE plans without running transforms on the buffers, so planning
// stays cheap for the response curves that make an analyser each time.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

// FFTW's planner and plan destruction share global state and are not thread-safe; only executing a
// plan is. The function-local static exists from the first call on, whichever thread makes it.
std::mutex& PlannerLock() {
  static std::mutex sLock;
  return sLock;
}

float* AllocateFloats(int32_t count, const char* tag) {
  return static_cast<float*>(MemAllocAligned(size_t(count) * sizeof(float), kBufferAlignment, tag));
}

void FreeFloats(float*& buffer) {
  if (buffer) MemFreeAligned(buffer);
  buffer = nullptr;
}

void DestroyPlan(void*& plan) {
  if (!plan) return;
  // The mutex is not recursive, so neither this function nor a Release that has a plan to destroy
  // may be called with the lock held.
  std::lock_guard<std::mutex> lock(PlannerLock());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
  plan = nullptr;
}

bool IsAligned(const float* buffer) {
  return (reinterpret_cast<uintptr_t>(buffer) & (kBufferAlignment - 1)) == 0;
}

}  // namespace

// ---- TFftAnalyzer

TFftAnalyzer::~TFftAnalyzer() { Release(); }

// The helpers skip null pointers and reset what they free, so a second call, such as the
// destructor after a failed Init, does nothing.
void TFftAnalyzer::Release() {
  DestroyPlan(mpPlan);
  FreeFloats(mpReal);
  FreeFloats(mpImaginary);
}

void TFftAnalyzer::Init() {
  Release();
  TScopeExit releaseOnFailure([&] { Release(); });
  mpReal = AllocateFloats(kSize, "TFftAnalyzer");
  mpImaginary = AllocateFloats(kSize, "TFftAnalyzer");
  // Only the allocations are guarded. If planning gives no plan the buffers stay, and Forward
  // returns at once.
  releaseOnFailure.Dismiss();
  fftw_iodim dimension = {kSize, 1, 1};
  std::lock_guard<std::mutex> lock(PlannerLock());
  // One transform of kSize points with stride 1, in place because input and output name the same
  // arrays. The split interface takes no direction: it computes the forward transform.
  mpPlan = fftwf_plan_guru_split_dft(1, &dimension, 0, nullptr, mpReal, mpImaginary, mpReal,
                                     mpImaginary, kPlanFlags);
}

void TFftAnalyzer::Forward() {
  if (!mpPlan) return;
  TFlushToZeroScope flushToZero;
  fftwf_execute_split_dft(static_cast<fftwf_plan>(mpPlan), mpReal, mpImaginary, mpReal,
                          mpImaginary);
}

// ---- TFftWorkspace

TFftWorkspace::~TFftWorkspace() { Release(); }

void TFftWorkspace::Release() {
  DestroyPlan(mpForwardPlan);
  DestroyPlan(mpInversePlan);
  FreeFloats(mpData);
  FreeFloats(mpInverseOutput);
  mLength = 0;
}

bool TFftWorkspace::Init(int32_t length, TFftScaling scaling) {
  Release();
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8 and is
  // refused. A refused length still leaves the workspace released, since Release has already run.
  if (length < 2 || (length & (length - 1)) != 0) return false;
  {
    TScopeExit releaseOnFailure([&] { Release(); });
    // A real transform of N samples gives N / 2 + 1 complex bins, two floats more than the
    // samples: 1024 samples need 1026 floats.
    mpData = AllocateFloats(length + 2, "TFftWorkspace");
    mpInverseOutput = AllocateFloats(length, "TFftWorkspace");
    releaseOnFailure.Dismiss();
  }
  for (int32_t i = 0; i < length + 2; ++i) mpData[i] = 0.0f;
  {
    std::lock_guard<std::mutex> lock(PlannerLock());
    fftwf_complex* spectrum = reinterpret_cast<fftwf_complex*>(mpData);
    // The forward plan works in place, the inverse plan writes to a separate array. Run has to
    // keep to that, as FFTW doesn't let a plan made one way be executed the other.
    mpForwardPlan = fftwf_plan_dft_r2c_1d(length, mpData, spectrum, kPlanFlags);
    mpInversePlan = fftwf_plan_dft_c2r_1d(length, spectrum, mpInverseOutput, kPlanFlags);
  }
  // The planner lock is released by now, which Release needs in order to destroy the plan that did
  // succeed.
  if (!mpForwardPlan || !mpInversePlan) {
    Release();
    return false;
  }
  mLength = length;
  const float n = float(length);
  // FFTW scales neither direction, so a forward and inverse pass multiply the signal by N. Each of
  // the three named scalings brings the product of both factors to 1 / N; for N = 1024 the
  // square-root one uses 1/32 each way.
  mForwardScale = scaling == kFftScaleForwardByN ? 1.0f / n
                  : scaling == kFftScaleBySqrtN  ? 1.0f / std::sqrt(n)
                                                 : 1.0f;
  mInverseScale = scaling == kFftScaleInverseByN ? 1.0f / n
                  : scaling == kFftScaleBySqrtN  ? 1.0f / std::sqrt(n)
                                                 : 1.0f;
  return true;
}

void TFftWorkspace::Run(void* plan, float* buffer, float scale, int32_t scaledCount) {
  if (!plan || !buffer) return;
  TFlushToZeroScope flushToZero;
  // The plans were made on the aligned data buffer; others go through it.
  float* work = IsAligned(buffer) ? buffer : mpData;
  // Copies the full mLength + 2 floats whichever way the transform goes, so the caller's buffer
  // must hold that many even for an inverse. What mpData held before is lost.
  if (work != buffer) CopyFloatBuffer(buffer, work, mLength + 2);
  fftwf_complex* spectrum = reinterpret_cast<fftwf_complex*>(work);
  if (plan == mpForwardPlan) {
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan), work, spectrum);
  } else {
    // This transform may overwrite the spectrum it reads. The samples are then copied over it, and
    // the last two floats of the buffer carry no meaningful value.
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(plan), spectrum, mpInverseOutput);
    CopyFloatBuffer(mpInverseOutput, work, mLength);
  }
  if (scale != 1.0f)
    for (int32_t i = 0; i < scaledCount; ++i) work[i] *= scale;
  if (work != buffer) CopyFloatBuffer(work, buffer, mLength + 2);
}

void TFftWorkspace::ForwardInPlace() { Forward(mpData); }

void TFftWorkspace::Forward(float* buffer) {
  Run(mpForwardPlan, buffer, mForwardScale, mLength + 2);
}

void TFftWorkspace::Inverse(float* buffer) { Run(mpInversePlan, buffer, mInverseScale, mLength); }

// ---- response curves

namespace {

constexpr int32_t kMagnitudes = TFftAnalyzer::kSize / 2;

}  // namespace

double ResponseCurveFrequency(int32_t point, int32_t count) {
  const double low = std::log10(20.0);
  // Equal steps in the logarithm from 20 Hz to 20 kHz: four points fall on 20, 200, 2000 and 20000
  // Hz. A single point gets step 0 and stays at 20 Hz, without dividing by zero.
  const double step = count > 1 ? (std::log10(20000.0) - low) / double(count - 1) : 0.0;
  return std::pow(10.0, low + point * step);
}

float ResponseCurvePosition(double frequency, double sampleRate) {
  const float binWidth = float(sampleRate * 0.5 / kMagnitudes);
  float position = (float(frequency) - binWidth) / binWidth + 1.0f;
  // The curve reads from one bin below the position to two above it, so it is kept within 1 and
  // kMagnitudes - 3. The negated test sends NaN to 1 as well.
  if (!(position >= 1.0f)) position = 1.0f;
  if (position > float(kMagnitudes - 3)) position = float(kMagnitudes - 3);
  return position;
}

void ResponseFromImpulseResponse(float* impulseResponse, float* response, int32_t count,
                                 double sampleRate) {
  if (count <= 0) return;
  TFftAnalyzer analyzer;
  analyzer.Init();
  // Without a plan the response keeps whatever the caller had in it.
  if (!analyzer.IsReady()) return;
  // The impulse response must hold kSize samples; a shorter one has to be padded by the caller.
  CopyFloatBuffer(impulseResponse, analyzer.Real(), TFftAnalyzer::kSize);
  for (int32_t i = 0; i < TFftAnalyzer::kSize; ++i) analyzer.Imaginary()[i] = 0.0f;
  analyzer.Forward();
  // Four spare entries past the end, which the clamped positions never read.
  float magnitudes[kMagnitudes + 4];
  ComplexMagnitude8192(analyzer.Real(), analyzer.Imaginary(), magnitudes);
  // Replaces the zero-frequency bin with its neighbour, so that an offset in the impulse response
  // doesn't bend the lowest points of the curve.
  magnitudes[0] = magnitudes[1];
  for (int32_t j = 0; j < count; ++j) {
    const float position = ResponseCurvePosition(ResponseCurveFrequency(j, count), sampleRate);
    const int32_t i = int32_t(position);
    const float t = position - float(i);
    // The curve smooths instead of meeting each bin. At t = 0 the weights are 1/6, 2/3 and 1/6, so
    // a lone peak of 1 between zeros reads 0.667; at t = 1 the same weights sit on b, c and d,
    // which joins the next segment without a step.
    const float a = magnitudes[i - 1], b = magnitudes[i], c = magnitudes[i + 1],
                d = magnitudes[i + 2];
    // The uniform cubic B-spline through the four magnitudes.
    response[j] = ((((d - a) / 6.0f + (b - c) / 2.0f) * t + ((a + c) / 2.0f - b)) * t +
                   (c - a) / 2.0f) * t +
                  (2.0f * b / 3.0f + (a + c) / 6.0f);
  }
}

}  // namespace velmora
