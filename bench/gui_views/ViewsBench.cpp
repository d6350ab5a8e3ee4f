// A 1920 x 1080 main frame holding 2,000 views in 50 panels of 40 cells,
// each cell filling its rectangle. BM_FullRedraw invalidates the whole frame
// and paints it (the aim: under 8 ms); BM_IdleFrame paints frames in which
// nothing changed: the counters "draws" and "allocations" of 1,000 of them
// must stay 0.

#include <benchmark/benchmark.h>

#include "ViewsBenchSupport.h"
#include "foundation/system/Colour.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

int64_t gDraws = 0;

class TCellView : public TView {
 public:
  explicit TCellView(const TColor& color) : mColor(color) {}
  void Draw(TSurface& surface) override {
    ++gDraws;
    surface.FillRect(AbsoluteRect(), mColor, 1.0f);
  }

 private:
  TColor mColor;
};

// A panel of 384 x 108 pixels at (x, y) with 8 x 5 cells of 44 x 18.
TPtr<TView> MakePanel(int x, int y, int index) {
  TPtr<TView> panel(new TCellView(TColor(40, 40 + index % 50, 60)));
  panel->SetPosition(x, y);
  panel->SetSize(384, 108);
  for (int cell = 0; cell < 40; ++cell) {
    TPtr<TView> view(new TCellView(TColor(80 + cell * 4, 120, 200 - cell * 3)));
    view->SetPosition((cell % 8) * 48 + 2, (cell / 8) * 21 + 2);
    view->SetSize(44, 18);
    panel->AddChild(view);
  }
  return panel;
}

struct TBenchFrame : ViewsBench::TFullHdFrame {
  TBenchFrame() {
    for (int index = 0; index < 50; ++index) {
      mpFrame->AddChild(MakePanel((index % 5) * 384, (index / 5) * 108, index));
    }
    mpFrame->Invalidate();
    mpFrame->DrawDirtyRects(mPainted, *mpSurface);
  }
};

void BM_FullRedraw(benchmark::State& state) {
  TBenchFrame bench;
  bench.FullRedraw(state);
  state.counters["views"] = 2000;
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_IdleFrame(benchmark::State& state) {
  TBenchFrame bench;
  // Counted over frames of their own, outside the library's timing.
  gDraws = 0;
  bench.IdleFrames(state, [&] {
    state.counters["draws"] = double(gDraws);
  });
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
