// An envelope view filling a full-HD frame over an envelope of 6,144
// points in "Curve" mode. BM_EnvelopeViewFullRedraw paints it whole (the
// aim: under 8 ms). BM_EnvelopeViewIdleFrame runs the graph's timer with
// unchanged playing positions: its counters "invalidated" and
// "allocations" over 1,000 ticks must stay 0.

#include <benchmark/benchmark.h>

#include <cmath>

#include "ViewsBenchSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "model/devices/EnvelopeSelection.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

constexpr int kPoints = 6144;

int32_t TwoPositions(void*, TEnvelope*, TEnvelopePlayingPos* positions, int32_t capacity) {
  if (capacity < 2) return 0;
  positions[0] = TEnvelopePlayingPos{0, 1000.0f};
  positions[1] = TEnvelopePlayingPos{1, 3000.0f};
  return 2;
}

struct TEnvelopeFrame : ViewsBench::TFullHdFrame {
  TEnvelopeFrame() : mpEnvelope(new TEnvelope()) {
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    mpEnvelope->LengthObservable() = kPoints;
    mpEnvelope->PlayModeObservable().SetEnumValue(TEnvelope::kCurve);
    TEnvelopePointList points;
    for (int i = 0; i < kPoints; ++i) {
      // A drawn shape with detail: a slow swing and a ripple of about 40
      // pixels. (Noise of one swing a pixel costs some 4 times as much.)
      points.Append(TEnvelopePoint{i, float(0.5 + 0.4 * std::sin(i * 0.004) + 0.05 * std::sin(i * 0.05))});
    }
    mpEnvelope->AddPoints(points);
    mpEnvelope->Selection().SetRange(2000, 2500);
    mpView = TPtr<TEnvelopeView>(new TEnvelopeView(true));
    mpView->SetSize(1920, 1080);
    mpView->Callbacks().mPlayingPositions = &TwoPositions;
    mpFrame->AddChild(mpView);
    mpView->SetEnvelope(mpEnvelope.Get(), TString(u"Custom"));
    mpView->SelectedGraph()->UpdatePlayingPositions();
    Paint();
  }
  ~TEnvelopeFrame() {
    mpView = nullptr;
    mpFrame = nullptr;
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
  }
  TPtr<TEnvelope> mpEnvelope;
  TPtr<TEnvelopeView> mpView;
};

void BM_EnvelopeViewFullRedraw(benchmark::State& state) {
  TEnvelopeFrame bench;
  bench.FullRedraw(state);
  state.counters["points"] = kPoints;
}
BENCHMARK(BM_EnvelopeViewFullRedraw)->Unit(benchmark::kMillisecond);

void BM_EnvelopeViewIdleFrame(benchmark::State& state) {
  TEnvelopeFrame bench;
  TEnvelopeGraphView* graph = bench.mpView->SelectedGraph();
  const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
  for (int tick = 0; tick < 1000; ++tick) graph->OnTimer();
  state.counters["allocations"] = double(AllocationCounter::ThreadCount() - allocationsBefore);
  state.counters["invalidated"] = double(bench.mpFrame->DirtyRects().Count());
  for (auto _ : state) {
    graph->OnTimer();
    bench.Paint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EnvelopeViewIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
