// A preset kind with 10,000 presets in 200 folders of one library.
// BM_PresetMenuEntries builds the chooser's menu (the aim: under 50 ms).
// BM_PresetBrowserLists builds the browser's folder tree and first preset
// list; its counter "folderRows" shows that only the library's first level
// of folders is made (201 rows). BM_PresetBrowserIdleFrame paints the open
// browser with nothing to do: "invalidated" and "allocations" over 1,000
// frames must stay 0.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ViewsBenchSupport.h"
#include "editors/envelopes_presets/presets/PresetChooserDialog.h"
#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "model/devices/presets/PresetFileCache.h"

namespace velmora {

// Presets below one library folder, named by the folder given.
class TBenchPresetKind : public TPresetDocumentNode {
 public:
  explicit TBenchPresetKind(const std::string& folder) : mFolder(TString(folder.c_str())) {
    UpdateElementName();
  }
  TString PresetTypeName() const override { return TString(u"Bench"); }
  TList<TPresetLibrary> PresetLibraries() const override {
    TList<TPresetLibrary> libraries;
    libraries.Append({mFolder, TString(u"Bench Library")});
    return libraries;
  }
  TStringList PresetFileWildcards() const override {
    TStringList wildcards;
    wildcards.Append(TString(u"*.xvdp"));
    return wildcards;
  }
  bool UsesPresetDialog() const override { return true; }

 private:
  TDirectory mFolder;
};

namespace {

constexpr int kFolders = 200;
constexpr int kPresetsPerFolder = 50;

struct TPresetBench : ViewsBench::TFullHdFrame {
  TPresetBench() {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "velmora-preset-bench";
    if (!fs::exists(root / "Folder 199")) {
      for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path path = root / ("Folder " + std::to_string(folder));
        fs::create_directories(path);
        for (int preset = 0; preset < kPresetsPerFolder; ++preset) {
          std::ofstream(path / ("Preset " + std::to_string(preset) + ".xvdp"));
        }
      }
    }
    TPresetFileCache::Create(false);
    mpKind = new TBenchPresetKind(root.string() + "/");
    mpChooser = new TPresetChooserView(mpKind.Get(), 0);
    mpFrame->AddChild(mpChooser);
  }
  ~TPresetBench() {
    mpChooser = nullptr;
    mpKind = nullptr;
    TPresetFileCache::Destroy();
  }

  TPtr<TBenchPresetKind> mpKind;
  TPtr<TPresetChooserView> mpChooser;
};

void BM_PresetMenuEntries(benchmark::State& state) {
  TPresetBench bench;
  state.counters["presets"] = double(bench.mpKind->PresetCount());
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.mpChooser->MenuEntries());
  }
}
BENCHMARK(BM_PresetMenuEntries)->Unit(benchmark::kMillisecond);

void BM_PresetBrowserLists(benchmark::State& state) {
  TPresetBench bench;
  int32_t folderRows = 0;
  for (auto _ : state) {
    const TPtr<TPresetChooserDialogMainFrameView> browser(
        new TPresetChooserDialogMainFrameView(nullptr, bench.mpChooser.Get()));
    folderRows = browser->FolderList().ItemCount();
  }
  state.counters["folderRows"] = double(folderRows);
}
BENCHMARK(BM_PresetBrowserLists)->Unit(benchmark::kMillisecond);

void BM_PresetBrowserIdleFrame(benchmark::State& state) {
  TPresetBench bench;
  const TPtr<TPresetChooserDialogMainFrameView> browser(
      new TPresetChooserDialogMainFrameView(nullptr, bench.mpChooser.Get()));
  browser->SetSize(browser->MinimumSize().mWidth, browser->MinimumSize().mHeight);
  bench.mpFrame->AddChild(browser);
  bench.mpFrame->Invalidate();
  bench.Paint();
  bench.IdleFrames(state, [&] {
    state.counters["invalidated"] = double(bench.mpFrame->DirtyRects().Count());
  });
}
BENCHMARK(BM_PresetBrowserIdleFrame);

}  // namespace

}  // namespace velmora
