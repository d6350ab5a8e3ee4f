#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "dsp/resampler/Resampler.h"

namespace velmora {

namespace FilterTablesThreadsTest {

constexpr int32_t kFrames = 256;
constexpr int32_t kBlocks = 8;
// A rate no other test of the process uses: its sets start here.
constexpr int32_t kRate = 46127;

// A rising ramp in the engine's sample scale.
std::vector<float> Input() {
  std::vector<float> input(size_t(kFrames * kBlocks));
  for (size_t i = 0; i < input.size(); ++i) input[i] = float(i % 97) * 300.0f - 14000.0f;
  return input;
}

// Every block of the input through a filter of the type at the rate.
template <typename TBank>
std::vector<float> Filtered(TBank& filter, int32_t type) {
  filter.SetSampleRate(kRate);
  filter.SetType(type);
  std::vector<float> output = Input();
  for (int32_t block = 0; block < kBlocks; ++block) {
    filter.ProcessMono(70.0f, 50.0f, output.data() + block * kFrames, kFrames);
  }
  return output;
}

// What a GUI thread hands the audio thread once it built what they read.
struct THandOver {
  std::unique_ptr<TFilterBank1> mpBank1 = std::make_unique<TFilterBank1>();
  std::unique_ptr<TFilterBank2> mpBank2 = std::make_unique<TFilterBank2>();
};

// The sets of a rate are shared. While an audio thread runs a filter that
// reads its rate's set, a GUI thread gives the sets their biquads and the
// shared resampler its sinc rows, then hands the audio thread filters of
// biquad types: they find their tables built and sound as on one thread,
// and the sinc rows hold what a resampler of its own builds.
TEST(FilterTablesThreads, TablesBuiltBesideAPlayingFilterReachTheFiltersHandedOver) {
  TFilterBank1Tables::ForRate(kRate);
  TFilterBank2Tables::ForRate(kRate);
  std::atomic<THandOver*> handed{nullptr};
  std::vector<float> bank1, bank2, sinc(size_t(TResampler::kSincTableSize));
  std::thread audio([&] {
    TFilterBank2 playing;
    playing.SetSampleRate(kRate);
    playing.SetType(TFilterBank2::kLowPass2x2Pole);
    std::vector<float> block = Input();
    THandOver* over = nullptr;
    while (!(over = handed.load(std::memory_order_acquire))) {
      playing.ProcessMono(60.0f, 20.0f, block.data(), kFrames);
    }
    bank1 = Filtered(*over->mpBank1, TFilterBank1::kBandPass);
    bank2 = Filtered(*over->mpBank2, TFilterBank2::kBandPass);
    std::memcpy(sinc.data(), TResampler::Shared().SincRow(0), sinc.size() * sizeof(float));
  });
  TFilterBank1::NeedBiquads();
  TFilterBank2::NeedBiquads();
  TResampler::NeedSinc();
  THandOver over;
  handed.store(&over, std::memory_order_release);
  audio.join();

  TFilterBank1 alone1;
  TFilterBank2 alone2;
  EXPECT_TRUE(bank1 == Filtered(alone1, TFilterBank1::kBandPass));
  EXPECT_TRUE(bank2 == Filtered(alone2, TFilterBank2::kBandPass));
  const auto fresh = std::make_unique<TResampler>();
  EXPECT_EQ(0, std::memcmp(sinc.data(), fresh->SincRow(0), sinc.size() * sizeof(float)));
}

}  // namespace FilterTablesThreadsTest

}  // namespace velmora
