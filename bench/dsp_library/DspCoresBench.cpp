// Speed of the convolution, oversampling and reverb cores, each against a
// peer measured in alternating rounds on the same signal, so that the ratio
// (ours / peer, below 1 is faster) compares both under the same machine
// load:
// - TPartitionedConvolver (64, 64, 2048) against a uniformly partitioned
//   overlap-add convolver of block 64 on FFTW's real plans (aim: at most 1
//   from 2 s on);
// - TOversampler's round trip against libsamplerate's SRC_SINC_FASTEST up
//   and down by the same factor (aim: at most 0.5);
// - TOstrelVerb2 against libsox's reverb (aim: at most 1).

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <samplerate.h>
#include <sox.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SoxChains.h"
#include "audio_io/BufferOperations.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/Reverbs.h"
#include "dsp/library/fir/Oversamplers.h"
#include "dsp/library/fir/PartitionedConvolver.h"
#include "support/PeerRounds.h"
#include "support/SoxReverb.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr double kRate = 44100.0;

using PeerRounds::Signal;

// ---- convolution

// Uniform partitions of 64, overlap-add with a frequency-domain delay line.
class TUniformConvolver {
 public:
  // A real transform of 2 * kBlock = 128 samples has 128 / 2 + 1 = 65 distinct bins, which is
  // kBins. Each spectrum therefore takes 130 floats, stored as real and imaginary parts in turn.
  static constexpr int32_t kBlock = 64;
  static constexpr int32_t kBins = kBlock + 1;

  // Splits the impulse into ceil(size / 64) blocks and keeps the spectrum of each. At 500 ms,
  // 22050 samples give 345 partitions, the last one padded with zeros. The impulse must not be
  // empty, because Process needs at least one slot in the delay line.
  explicit TUniformConvolver(const std::vector<float>& impulse)
      : mPartitions(int32_t((impulse.size() + kBlock - 1) / kBlock)) {
    mTime = fftwf_alloc_real(2 * kBlock);
    mSpectrum = fftwf_alloc_complex(kBins);
    // Both plans are tied to mTime and mSpectrum, so all data passes through these two buffers.
    // FFTW_ESTIMATE plans without running trial transforms.
    mForward = fftwf_plan_dft_r2c_1d(2 * kBlock, mTime, mSpectrum, FFTW_ESTIMATE);
    mInverse = fftwf_plan_dft_c2r_1d(2 * kBlock, mSpectrum, mTime, FFTW_ESTIMATE);
    mImpulse.assign(size_t(mPartitions) * kBins * 2, 0.0f);
    mDelayLine.assign(mImpulse.size(), 0.0f);
    mSum.assign(kBins * 2, 0.0f);
    mOverlap.assign(kBlock, 0.0f);
    for (int32_t j = 0; j < mPartitions; ++j) {
      std::fill(mTime, mTime + 2 * kBlock, 0.0f);
      // FFTW does not normalise, so a forward and an inverse transform together multiply by 128.
      // Dividing the impulse by 2 * kBlock here cancels that once, and Process needs no scaling of
      // its own.
      for (int32_t i = 0; i < kBlock && size_t(j * kBlock + i) < impulse.size(); ++i)
        mTime[i] = impulse[size_t(j * kBlock + i)] / float(2 * kBlock);
      fftwf_execute(mForward);
      std::memcpy(&mImpulse[size_t(j) * kBins * 2], mSpectrum, sizeof(float) * kBins * 2);
    }
  }
  // The plans refer to the buffers and go first; memory from fftwf_alloc has to be returned with
  // fftwf_free.
  ~TUniformConvolver() {
    fftwf_destroy_plan(mForward);
    fftwf_destroy_plan(mInverse);
    fftwf_free(mTime);
    fftwf_free(mSpectrum);
  }

  // frames a multiple of the block.
  void Process(const float* input, float* output, int32_t frames) {
    // Each pass handles 64 samples, so a call with 256 frames makes four passes. The overlap and
    // the delay line carry over between passes and between calls.
    for (int32_t done = 0; done < frames; done += kBlock) {
      std::memcpy(mTime, input + done, sizeof(float) * kBlock);
      // Convolving 64 samples with a partition of 64 gives 127 samples. The zero half makes room
      // for them in 128, so the circular convolution does not wrap its tail onto the start.
      std::fill(mTime + kBlock, mTime + 2 * kBlock, 0.0f);
      fftwf_execute(mForward);
      std::memcpy(&mDelayLine[size_t(mSlot) * kBins * 2], mSpectrum, sizeof(float) * kBins * 2);
      std::fill(mSum.begin(), mSum.end(), 0.0f);
      // Pairs partition j with the input block from j blocks ago by walking the ring backwards
      // from the newest slot. With 4 partitions and mSlot at 1, partitions 0 to 3 meet slots 1, 0,
      // 3 and 2.
      for (int32_t j = 0, k = mSlot; j < mPartitions; ++j) {
        const float* x = &mDelayLine[size_t(k) * kBins * 2];
        const float* h = &mImpulse[size_t(j) * kBins * 2];
        for (int32_t b = 0; b < kBins; ++b) {
          // Complex multiply and add; the products are summed in the frequency domain so that one
          // inverse transform serves all partitions.
          mSum[2 * b] += x[2 * b] * h[2 * b] - x[2 * b + 1] * h[2 * b + 1];
          mSum[2 * b + 1] += x[2 * b] * h[2 * b + 1] + x[2 * b + 1] * h[2 * b];
        }
        if (--k < 0) k = mPartitions - 1;
      }
      // The inverse transform may overwrite its input, so it runs on a copy in mSpectrum, which
      // the next block refills anyway.
      std::memcpy(mSpectrum, mSum.data(), sizeof(float) * kBins * 2);
      fftwf_execute(mInverse);
      for (int32_t i = 0; i < kBlock; ++i) {
        // The first half is finished by adding the tail of the previous block; the second half is
        // kept as the tail for the next one.
        output[done + i] = mTime[i] + mOverlap[size_t(i)];
        mOverlap[size_t(i)] = mTime[kBlock + i];
      }
      mSlot = mSlot + 1 == mPartitions ? 0 : mSlot + 1;
    }
  }

 private:
  int32_t mPartitions;
  // Ring position that receives the next input spectrum.
  int32_t mSlot = 0;
  float* mTime;
  fftwf_complex* mSpectrum;
  fftwf_plan mForward, mInverse;
  // mImpulse and mDelayLine have the same layout, mPartitions spectra of 2 * kBins floats.
  std::vector<float> mImpulse, mDelayLine, mSum, mOverlap;
};

// arg: impulse length in ms
void BM_Convolver(benchmark::State& bench) {
  const std::vector<float> impulse = Signal(size_t(kRate * double(bench.range(0)) / 1000.0), 0.01);
  TPartitionedConvolver ours;
  ours.SetImpulse(64, 64, 2048, impulse.data(), int32_t(impulse.size()), 0, 1.0f);
  TUniformConvolver peer(impulse);
  const std::vector<float> input = Signal(kFrames, 1.0);
  std::vector<float> output(kFrames);
  // This comparison is mono, so a frame is one sample. kFrames is four blocks of 64, as the peer's
  // Process requires.
  PeerRounds::RunRounds(
      bench, kFrames, [&] { ours.Process(input.data(), output.data(), kFrames); },
      [&] { peer.Process(input.data(), output.data(), kFrames); });
}

// ---- oversampling

// arg: factor enumeration value (1..3)
void BM_Oversampler(benchmark::State& bench) {
  const auto factorEnum = TOversampler::TFactor(bench.range(0));
  const int32_t factor = TOversampler::FactorFromEnum(factorEnum);
  TOversampler ours;
  ours.SetFactor(factorEnum);
  ours.SetBlockSize(kFrames);
  std::vector<float> left = Signal(kFrames, 1.0), right = Signal(kFrames, 0.5);
  std::vector<float> outLeft(kFrames), outRight(kFrames);

  int error = 0;
  SRC_STATE* up = src_new(SRC_SINC_FASTEST, 2, &error);
  SRC_STATE* down = src_new(SRC_SINC_FASTEST, 2, &error);
  // The 64 extra floats are 32 spare stereo frames, since a streaming converter need not return
  // exactly kFrames * factor frames per call. At a factor of 4, high holds 2112 floats or 1056
  // frames.
  std::vector<float> interleaved(2 * kFrames), high(2 * kFrames * factor + 64),
      back(2 * kFrames + 64);
  for (int32_t i = 0; i < kFrames; ++i) {
    interleaved[size_t(2 * i)] = left[size_t(i)];
    interleaved[size_t(2 * i + 1)] = right[size_t(i)];
  }
  PeerRounds::RunRounds(
      bench, kFrames,
      [&] {
        float *highLeft = nullptr, *highRight = nullptr;
        int32_t highFrames = 0;
        // DownsampleStereo is given no high-rate input, so it depends on this call having come
        // just before it on the same object.
        ours.UpsampleStereo(left.data(), right.data(), kFrames, &highLeft, &highRight, &highFrames);
        ours.DownsampleStereo(outLeft.data(), outRight.data());
      },
      [&] {
        // libsamplerate counts lengths in frames, hence the size divided by 2 channels. The
        // end-of-input flag stays 0 so that the converter keeps its state and treats successive
        // rounds as one stream.
        SRC_DATA upData = {interleaved.data(), high.data(), kFrames, long(high.size() / 2), 0, 0, 0,
                           double(factor)};
        src_process(up, &upData);
        // Feeds back the number of frames the first converter really produced, which can differ
        // from kFrames * factor, above all in the first rounds.
        SRC_DATA downData = {
            high.data(), back.data(), upData.output_frames_gen, long(back.size() / 2), 0,
            0,           0,           1.0 / double(factor)};
        src_process(down, &downData);
      });
  src_delete(up);
  src_delete(down);
}

// ---- reverb

void BM_Reverb2(benchmark::State& bench) {
  TPtr<TOstrelVerb2> ours(new TOstrelVerb2(int32_t(kRate)));
  ours->SetDecay(19);
  ours->SetDamping(4000);
  ours->SetPreDelay(10);
  ours->SetLowGain(3.0f);
  ours->SetColor(0.3f);
  ours->SetWidth(0.8f);
  RunAgainstSoxReverb(bench, kRate, kFrames, [&](float* left, float* right) {
    // Process needs somewhere to put these values; the benchmark does not read them.
    float sums[2];
    ours->Process(left, right, kFrames, &sums[0], &sums[1]);
  });
}

void Register() {
  // The cases share one name; Google Benchmark appends the argument, as in
  // "Convolver/ImpulseMs/500".
  for (int64_t ms : {500, 2000, 5000})
    benchmark::RegisterBenchmark("Convolver/ImpulseMs", BM_Convolver)->Arg(ms)->UseManualTime();
  for (int64_t factor : {1, 2, 3})
    benchmark::RegisterBenchmark("Oversampler/RoundTrip", BM_Oversampler)
        ->Arg(factor)
        ->UseManualTime();
  benchmark::RegisterBenchmark("OstrelVerb2/Stereo", BM_Reverb2)->UseManualTime();
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  // The plug-in runs the library with the audio layer's vector routines.
  velmora::SetDspBufferRoutines(&velmora::VectorDspBufferRoutines());
  // Set before the benchmarks run, and equal to kRate, at which the reverb is built.
  velmora::SetDspSampleRateFactor(44100);
  return velmora::RunSoxBenchmarks(argc, argv, &velmora::Register);
}
