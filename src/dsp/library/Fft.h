#pragma once

#include <cstdint>

namespace velmora {

// The planner of the FFT library is not thread-safe: every plan is made and
// destroyed under one process-wide lock, off the audio thread. Executing a
// plan needs no lock.

// A 16384-point complex FFT on split real and imaginary buffers, unscaled.
class TFftAnalyzer {
 public:
  static constexpr int32_t kSize = 16384;

  TFftAnalyzer() = default;
  ~TFftAnalyzer();
  TFftAnalyzer(const TFftAnalyzer&) = delete;
  TFftAnalyzer& operator=(const TFftAnalyzer&) = delete;

  // Releases what it holds, then plans the transform and allocates both
  // buffers. Throws TOutOfMemoryException when the buffers can't be had;
  // the analyser then holds nothing.
  void Init();
  void Release();
  bool IsReady() const { return mpPlan != nullptr; }

  // Forward transform of the two buffers in place, under flush-to-zero.
  // Does nothing before Init.
  void Forward();

  float* Real() { return mpReal; }
  float* Imaginary() { return mpImaginary; }

 private:
  void* mpPlan = nullptr;
  float* mpReal = nullptr;
  float* mpImaginary = nullptr;
};

// Scaling of the real transforms.
enum TFftScaling : int32_t {
  kFftNoScaling = 0,
  kFftScaleForwardByN = 1,
  kFftScaleInverseByN = 2,
  kFftScaleBySqrtN = 3
};

// A real FFT of a power-of-two length n with its data buffer. Buffers hold
// n + 2 floats: n samples, or the n / 2 + 1 bins of the spectrum with the
// real and imaginary parts of bin k at 2k and 2k + 1 (bins 0 and n / 2 have
// an imaginary part of 0).
class TFftWorkspace {
 public:
  TFftWorkspace() = default;
  ~TFftWorkspace();
  TFftWorkspace(const TFftWorkspace&) = delete;
  TFftWorkspace& operator=(const TFftWorkspace&) = delete;

  // Releases what it holds, then plans both directions. False, holding
  // nothing, for a length that is not a power of two of at least 2; throws
  // TOutOfMemoryException when the buffers can't be had.
  bool Init(int32_t length, TFftScaling scaling);
  void Release();
  bool IsReady() const { return mpForwardPlan != nullptr; }

  int32_t Length() const { return mLength; }
  float* Data() { return mpData; }

  // In-place transforms under flush-to-zero; nothing before Init. Buffers
  // aligned to 32 bytes run directly, others through the data buffer.
  void ForwardInPlace();
  void Forward(float* buffer);
  void Inverse(float* buffer);

 private:
  void Run(void* plan, float* buffer, float scale, int32_t scaledCount);

  void* mpForwardPlan = nullptr;
  void* mpInversePlan = nullptr;
  float* mpData = nullptr;
  // The inverse writes here: in place, the library would take scratch
  // memory from the heap on every call.
  float* mpInverseOutput = nullptr;
  int32_t mLength = 0;
  float mForwardScale = 1.0f;
  float mInverseScale = 1.0f;
};

// The points of a response curve: point j of count stands for the frequency
// 10^(log10 20 + j (log10 20000 - log10 20) / (count - 1)).
double ResponseCurveFrequency(int32_t point, int32_t count);
// Where that frequency falls in the magnitude array of a 16384-point
// transform at the sample rate: f / (fs / 16384), kept within [1, 8189] so
// that the interpolation window stays inside the array.
float ResponseCurvePosition(double frequency, double sampleRate);

// Turns an impulse response of 16384 samples (overwritten) into a response
// curve of count linear magnitudes.
void ResponseFromImpulseResponse(float* impulseResponse, float* response, int32_t count,
                                 double sampleRate);

// Runs a filter's own per-sample processing (tick: float -> float, on the
// filter's state) over a unit impulse and fills the response curve from
// it. For views: never on the audio thread.
template <typename TTick>
void ResponseFromImpulse(TTick&& tick, float* response, int32_t count, double sampleRate) {
  if (count <= 0) return;
  float impulse[TFftAnalyzer::kSize];
  impulse[0] = tick(1.0f);
  for (int32_t i = 1; i < TFftAnalyzer::kSize; ++i) impulse[i] = tick(0.0f);
  ResponseFromImpulseResponse(impulse, response, count, sampleRate);
}

}  // namespace velmora
