// The plug-in browser's file list in the "Samples" category over a folder
// of 10,000 ".wav" files at 1920 x 1080, every row made by the node choice
// of the plug-in's browser. BM_SamplesFirstListing lists the folder after
// an empty one (aim under 50 ms); BM_SamplesIdleFrame paints frames in
// which nothing changed: its counters "draws" and "allocations" over
// 1,000 of them must stay 0.

#include <benchmark/benchmark.h>

#include "FileListBenchSupport.h"
#include "editors/plugin_views/VelmoraFileListNodes.h"
#include "files/FileKinds.h"

namespace velmora {

namespace {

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

struct TSamplesBench {
  TNodeChoiceBrowser mBrowser;
  TFileListBenchFrame mFrame{&mBrowser, "wav", FileKindLoadWildcards(kFileKindSample), 14,
                             TFileListRootNode::kFilesAndFolders};
  TBenchFolders& mFolders = mFrame.mFolders;
  TPtr<TCountingFileList>& mpList = mFrame.mpList;
};

void BM_SamplesFirstListing(benchmark::State& state) {
  TSamplesBench bench;
  bench.mFrame.FirstListings(state);
}
BENCHMARK(BM_SamplesFirstListing)->Unit(benchmark::kMillisecond);

void BM_SamplesIdleFrame(benchmark::State& state) {
  TSamplesBench bench;
  bench.mpList->mDraws = 0;
  bench.mFrame.IdleFrames(state, [&] { state.counters["draws"] = double(bench.mpList->mDraws); });
}
BENCHMARK(BM_SamplesIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
