// A full-HD main frame filled by one scroller with both bars over a content
// of 8,000 x 4,000 pixels drawn in cells of 40 x 20 (only those in view).
// BM_ScrollerFullRedraw paints it all; BM_ScrollerWheelStep scrolls by one
// wheel step and paints what moved; BM_ScrollerIdleFrame paints frames in
// which nothing changed: its counters "draws" and "allocations" over 1,000
// of them must stay 0 (the bars poll their links in each of them).

#include <benchmark/benchmark.h>

#include "ViewsBenchSupport.h"
#include "foundation/system/Colour.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/views/ScrollerView.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

int64_t gContentDraws = 0;

class TCellsContent : public TScrollableContentView {
 public:
  void Draw(TSurface& surface) override {
    ++gContentDraws;
    const TRect rect = AbsoluteRect();
    const TRect visible = VisibleRect();
    const int32_t firstColumn = (visible.mX - rect.mX) / 40;
    const int32_t firstRow = (visible.mY - rect.mY) / 20;
    for (int32_t row = firstRow; row * 20 < visible.mY - rect.mY + visible.mHeight; ++row) {
      for (int32_t column = firstColumn; column * 40 < visible.mX - rect.mX + visible.mWidth;
           ++column) {
        const TColor color(60 + column % 100, 90 + row % 100, 130);
        surface.FillRect(TRect{rect.mX + column * 40, rect.mY + row * 20, 39, 19}, color, 1.0f);
      }
    }
  }
};

struct TScrollerBench : ViewsBench::TFullHdFrame {
  TScrollerBench() {
    // Without resources: the theme's colours, no texture bitmaps.
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    mpScroller = new TScrollerView(kZoomableScrollBar, kScrollBarWhenNeeded, kPlainScrollBar,
                                   kScrollBarWhenNeeded);
    mpContent = new TCellsContent();
    mpContent->SetSize(8000, 4000);
    mpScroller->SetContentView(mpContent);
    mpFrame->AddChild(mpScroller);
    mpScroller->SetSize(1920, 1080);
    Paint();
  }
  ~TScrollerBench() {
    mpFrame.Reset();
    mpScroller.Reset();
    mpContent.Reset();
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
  }

  TPtr<TScrollerView> mpScroller;
  TPtr<TCellsContent> mpContent;
};

void BM_ScrollerFullRedraw(benchmark::State& state) {
  TScrollerBench bench;
  gContentDraws = 0;
  for (auto _ : state) {
    bench.mpFrame->Invalidate();
    bench.Paint();
    benchmark::ClobberMemory();
  }
  state.counters["draws"] = benchmark::Counter(double(gContentDraws), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollerFullRedraw)->Unit(benchmark::kMillisecond);

void BM_ScrollerWheelStep(benchmark::State& state) {
  TScrollerBench bench;
  int32_t direction = 1;
  for (auto _ : state) {
    TScrollableContentView& content = *bench.mpContent;
    if (!content.CanScrollVertically(direction)) direction = -direction;
    content.ScrollVertically(direction * content.ScrollStep().mY);
    bench.Paint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScrollerWheelStep)->Unit(benchmark::kMillisecond);

void BM_ScrollerIdleFrame(benchmark::State& state) {
  TScrollerBench bench;
  gContentDraws = 0;
  bench.IdleFrames(state, [&] {
    state.counters["draws"] = double(gContentDraws);
  });
}
BENCHMARK(BM_ScrollerIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
