// A full-HD node list over a tree of 10,000 unfolded nodes (100 folders of
// 99 files each below one root) with its search field shown.
// BM_NodeListSearchRebuild types a search text, one of two in turn, so that
// each round expands and filters the whole tree and gives the list new
// rows; the aim is under 8 ms. BM_NodeListFullRedraw paints the 1080 pixels
// of rows; BM_NodeListIdleFrame paints frames in which nothing changed: its
// counters "draws" and "allocations" over 1,000 of them must stay 0.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ViewsBenchSupport.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/NodeListView.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

int64_t gNodeListDraws = 0;

class TCountingNodeList : public TNodeListView {
 public:
  void Draw(TSurface& surface) override {
    ++gNodeListDraws;
    TNodeListView::Draw(surface);
  }
};

TString NodeName(const std::string& text) { return TString(text.c_str()); }

struct TNodeListBench : ViewsBench::TFullHdFrame {
  TNodeListBench() {
    // Without resources: the theme's colours, no texture bitmaps or icons;
    // the text drawn in the bench port's font.
    InitFontLibrary();
    mpPort = std::make_unique<ViewsBench::TFontBenchGraphPort>();
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    mpRoot = new TNodeListViewNode(NodeName("Library"));
    for (int folder = 0; folder < 100; ++folder) {
      auto* pFolder = new TNodeListViewNode(NodeName("Folder " + std::to_string(folder)));
      for (int file = 0; file < 99; ++file) {
        pFolder->AddChild(new TNodeListViewNode(
            NodeName("Sample " + std::to_string(folder * 99 + file) + ".wav")));
      }
      mpRoot->AddChild(pFolder);
    }
    mpList = new TCountingNodeList();
    mpFrame->AddChild(mpList);
    mpList->SetSize(1920, 1080);
    mpList->SetRootNode(mpRoot.Get());
    mpList->ExpandAll();
    mpList->ShowSearchField();
    Paint();
  }
  ~TNodeListBench() {
    mpFrame.Reset();
    mpList.Reset();
    mpRoot.Reset();
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
    mpPort.reset();
    ExitFontLibrary();
  }

  std::unique_ptr<ViewsBench::TFontBenchGraphPort> mpPort;
  TPtr<TNodeListViewNode> mpRoot;
  TPtr<TCountingNodeList> mpList;
};

void BM_NodeListSearchRebuild(benchmark::State& state) {
  TNodeListBench bench;
  const TString texts[2] = {TString(u"7"), TString(u"8")};
  int turn = 0;
  for (auto _ : state) {
    bench.mpList->SetSearchText(texts[turn]);
    turn = 1 - turn;
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = double(bench.mpList->ItemCount());
}
BENCHMARK(BM_NodeListSearchRebuild)->Unit(benchmark::kMillisecond);

void BM_NodeListFullRedraw(benchmark::State& state) {
  TNodeListBench bench;
  bench.mpList->SetSearchText(TString());
  for (auto _ : state) {
    bench.mpFrame->Invalidate();
    bench.Paint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NodeListFullRedraw)->Unit(benchmark::kMillisecond);

void BM_NodeListIdleFrame(benchmark::State& state) {
  TNodeListBench bench;
  gNodeListDraws = 0;
  bench.IdleFrames(state, [&] {
    state.counters["draws"] = double(gNodeListDraws);
  });
}
BENCHMARK(BM_NodeListIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
