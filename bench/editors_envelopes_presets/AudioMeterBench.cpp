// 256 stereo meters of 180 x 18 on a full-HD frame, fed by steady levels.
// BM_AudioMeterRefreshPass runs the views' refresh pass: its counters
// "invalidated" and "allocations" over 1,000 passes must stay 0 (the aim:
// well under 1 ms a pass). BM_AudioMeterFullRedraw paints all of them.

#include <benchmark/benchmark.h>

#include <vector>

#include "ViewsBenchSupport.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

constexpr int kMeters = 256;

void SteadyLevels(void* /*owner*/, float* left, float* right, float* leftPeak, float* rightPeak,
                  bool* clipped) {
  *left = 12000.0f;
  *right = 9000.0f;
  *leftPeak = 20000.0f;
  *rightPeak = 15000.0f;
  *clipped = false;
}

struct TMeterFrame : ViewsBench::TFullHdFrame {
  TMeterFrame() {
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    for (int i = 0; i < kMeters; ++i) {
      TPtr<TAudioMeterView> meter(
          new TAudioMeterView(&SteadyLevels, nullptr, nullptr, nullptr, nullptr));
      meter->SetPosition((i % 8) * 240, (i / 8) * 33);
      meter->SetSize(180, 18);
      mpFrame->AddChild(meter);
    }
    mpFrame->RefreshRecursive();
    mpFrame->Invalidate();
    mpFrame->DrawDirtyRects(mPainted, *mpSurface);
  }
  ~TMeterFrame() {
    mpFrame = nullptr;
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
  }
};

void BM_AudioMeterRefreshPass(benchmark::State& state) {
  TMeterFrame bench;
  const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
  for (int pass = 0; pass < 1000; ++pass) bench.mpFrame->RefreshRecursive();
  state.counters["allocations"] = double(AllocationCounter::ThreadCount() - allocationsBefore);
  state.counters["invalidated"] = double(bench.mpFrame->DirtyRects().Count());
  for (auto _ : state) {
    bench.mpFrame->RefreshRecursive();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AudioMeterRefreshPass)->Unit(benchmark::kMicrosecond);

void BM_AudioMeterFullRedraw(benchmark::State& state) {
  TMeterFrame bench;
  bench.FullRedraw(state);
  state.counters["meters"] = kMeters;
}
BENCHMARK(BM_AudioMeterFullRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
