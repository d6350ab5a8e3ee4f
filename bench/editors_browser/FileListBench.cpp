// The file list over a folder of 10,000 ".wav" files, sizes and dates
// shown, at 1920 x 1080. BM_FileListFirstListing lists the folder after an
// empty one; BM_FileListRefreshUnchanged lists it again while nothing
// changed (its counter "rows_kept" must be 1: every row stays);
// BM_FileListFullRedraw paints all rows. The aims are under 8 ms each.
// BM_FileListIdleFrame paints frames in which nothing changed: its
// counters "draws" and "allocations" over 1,000 of them must stay 0.
// BM_FolderStatFloor reads the folder and asks each file for its dates as
// a bare loop: what a listing cannot go below, as each row needs them.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FileListBenchSupport.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

// Shows both columns and does nothing else.
class TColumnsBrowser : public TFileListBrowser {
 public:
  bool ShowSize() const override { return true; }
  bool ShowModificationDate() const override { return true; }
};

TStringList WavFilter() {
  TStringList filters;
  filters.Append(u"*.wav");
  return filters;
}

struct TFileListBench {
  TColumnsBrowser mBrowser;
  TFileListBenchFrame mFrame{&mBrowser, "wav", WavFilter(), 0, TFileListRootNode::kFilesOnly};
  TBenchFolders& mFolders = mFrame.mFolders;
  TPtr<TCountingFileList>& mpList = mFrame.mpList;
  void FullRedraw(benchmark::State& state) { mFrame.FullRedraw(state); }
};

void BM_FileListFirstListing(benchmark::State& state) {
  TFileListBench bench;
  bench.mFrame.FirstListings(state);
}
BENCHMARK(BM_FileListFirstListing)->Unit(benchmark::kMillisecond);

void BM_FileListRefreshUnchanged(benchmark::State& state) {
  TFileListBench bench;
  std::vector<const TNodeListViewNode*> before;
  for (int32_t row = 0; row < bench.mpList->ItemCount(); ++row) {
    before.push_back(bench.mpList->NodeAtRow(row));
  }
  for (auto _ : state) {
    bench.mpList->RefreshList();
    benchmark::ClobberMemory();
  }
  bool kept = bench.mpList->ItemCount() == kBenchFileCount;
  for (int32_t row = 0; kept && row < bench.mpList->ItemCount(); ++row) {
    kept = bench.mpList->NodeAtRow(row) == before[size_t(row)];
  }
  state.counters["rows"] = double(bench.mpList->ItemCount());
  state.counters["rows_kept"] = kept ? 1.0 : 0.0;
}
BENCHMARK(BM_FileListRefreshUnchanged)->Unit(benchmark::kMillisecond);

void BM_FileListFullRedraw(benchmark::State& state) {
  TFileListBench bench;
  bench.FullRedraw(state);
}
BENCHMARK(BM_FileListFullRedraw)->Unit(benchmark::kMillisecond);

void BM_FolderStatFloor(benchmark::State& state) {
  TBenchFolders folders{"wav"};
  const std::string path = folders.mRoot + "/full";
  for (auto _ : state) {
    DIR* dir = opendir(path.c_str());
    if (!dir) break;
    int64_t files = 0;
    struct stat info;
    while (const dirent* entry = readdir(dir)) {
      files += fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
    }
    closedir(dir);
    benchmark::DoNotOptimize(files);
  }
}
BENCHMARK(BM_FolderStatFloor)->Unit(benchmark::kMillisecond);

void BM_FileListIdleFrame(benchmark::State& state) {
  TFileListBench bench;
  bench.mpList->mDraws = 0;
  bench.mFrame.IdleFrames(state, [&] { state.counters["draws"] = double(bench.mpList->mDraws); });
}
BENCHMARK(BM_FileListIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
