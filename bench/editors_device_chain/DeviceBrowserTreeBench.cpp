// The device browser's tree over 2,000 plug-in records in four categories,
// a fifth of them in groups and a tenth favourites.
// BM_DeviceBrowserTreeRebuild rebuilds a tree whose groups are unfolded,
// as a refresh does after a change (the list's whole refresh aims at under
// 20 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "editors/device_chain/FilterDeviceListView.h"

namespace velmora {

namespace {

constexpr int kRecords = 2000;

TList<TFilterDeviceListView::TDeviceInfo> PluginRecords() {
  static const char* const kKinds[] = {"VST", "VST3", "AU", "LADSPA"};
  TList<TFilterDeviceListView::TDeviceInfo> records;
  for (int i = 0; i < kRecords; ++i) {
    TFilterDeviceListView::TDeviceInfo record;
    const std::string name = "Plugin " + std::to_string(i);
    const std::string maker = "Maker " + std::to_string(i % 40);
    record.mCategory = TString((std::string("Audio/Effects/") + kKinds[i % 4]).c_str());
    record.mDisplayName = TString(name.c_str());
    record.mPath = TString((i % 5 == 0 ? maker + ": " + name : name).c_str());
    record.mFamily = record.mDisplayName;
    record.mAlias = record.mDisplayName;
    record.mIsFavourite = i % 10 == 0;
    records.Append(record);
  }
  return records;
}

void BM_DeviceBrowserTreeRebuild(benchmark::State& state) {
  TPtr<TFilterDeviceListView::TRootNode> root(
      new TFilterDeviceListView::TRootNode(TString(u"Audio/Effects"), PluginRecords(), {}, false, false));
  root->BuildChildren();
  for (auto _ : state) {
    root->BuildChildren();
    benchmark::DoNotOptimize(root->ChildCount());
  }
}
BENCHMARK(BM_DeviceBrowserTreeRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace velmora
