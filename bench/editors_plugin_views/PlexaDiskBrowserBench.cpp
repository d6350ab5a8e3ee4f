// The plug-in browser's file list in the "Samples" category over a folder
// of 10,000 ".wav" files at 1920 x 1080, every row made by the node choice
// of the plug-in's browser. BM_SamplesFirstListing lists the folder after
// an empty one (aim under 50 ms); BM_SamplesIdleFrame paints frames in
// which nothing changed: its counters "draws" and "allocations" over
// 1,000 of them must stay 0.

#include <benchmark/benchmark.h>

#include <memory>

#include "BenchFolders.h"
#include "ViewsBenchSupport.h"
#include "editors/browser/FileListView.h"
#include "editors/plugin_views/VelmoraFileListNodes.h"
#include "files/FileKinds.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"

namespace velmora {

namespace {

int64_t gSampleListDraws = 0;

class TCountingSampleList : public TFileListView {
 public:
  using TFileListView::TFileListView;
  void Draw(TSurface& surface) override {
    ++gSampleListDraws;
    TFileListView::Draw(surface);
  }
};

// Rows as the plug-in's browser makes them.
class TNodeChoiceBrowser : public TFileListBrowser {
 public:
  TPtr<TFileListViewNode> CreateFileNode(const TString& folder,
                                         const TPtr<TFileProperties>& entry) override {
    return mChooser.Make(folder, entry);
  }
  bool ShowSize() const override { return true; }
  bool ShowModificationDate() const override { return true; }

 private:
  TVelmoraFileNodeChooser mChooser;
};

struct TSamplesBench : ViewsBench::TFullHdFrame {
  TSamplesBench() {
    InitFontLibrary();
    mpPort = std::make_unique<ViewsBench::TFontBenchGraphPort>();
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    mpList = new TCountingSampleList(&mBrowser);
    mpList->SetRowHeight(14);
    mpList->SetListingMode(TFileListRootNode::kFilesAndFolders);
    mpFrame->AddChild(mpList);
    mpList->SetSize(1920, 1080);
    mpList->SetListing(FileKindLoadWildcards(kFileKindSample), TStringList(), false,
                       kSortAlphabetic, false);
    mpList->SetDirectory(mFolders.Folder("full"));
    Paint();
  }
  ~TSamplesBench() {
    mpFrame.Reset();
    mpList.Reset();
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
    mpPort.reset();
    ExitFontLibrary();
  }

  TBenchFolders mFolders{"wav"};
  TNodeChoiceBrowser mBrowser;
  std::unique_ptr<ViewsBench::TFontBenchGraphPort> mpPort;
  TPtr<TCountingSampleList> mpList;
};

void BM_SamplesFirstListing(benchmark::State& state) {
  TSamplesBench bench;
  for (auto _ : state) {
    state.PauseTiming();
    bench.mpList->SetDirectory(bench.mFolders.Folder("empty"));
    state.ResumeTiming();
    bench.mpList->SetDirectory(bench.mFolders.Folder("full"));
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = double(bench.mpList->ItemCount());
}
BENCHMARK(BM_SamplesFirstListing)->Unit(benchmark::kMillisecond);

void BM_SamplesIdleFrame(benchmark::State& state) {
  TSamplesBench bench;
  gSampleListDraws = 0;
  bench.IdleFrames(state, [&] { state.counters["draws"] = double(gSampleListDraws); });
}
BENCHMARK(BM_SamplesIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
