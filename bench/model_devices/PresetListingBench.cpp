// Listing 2000 generated preset files in nested folders (10 groups of 10
// folders of 20 files, with a few files of other kinds beside them) with
// ListPresetFilesRecursively, next to std::filesystem's recursive directory
// iterator collecting the same files on the same tree. Each benchmark
// iteration is one round of each, alternating, so that both see the same
// machine state; "ratio" is the listing's time over the iterator's (aim: 2
// or less). The listing also sorts each level in natural order, which the
// iterator does not.
//
// A second benchmark times IndexOfPreset of the last user preset of a
// preset document once its listings are cached.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/devices/presets/PresetFileCache.h"
#include "support/BenchInstance.h"
#include "support/PeerRounds.h"

namespace velmora {
namespace {

using TClock = std::chrono::steady_clock;

std::string Root() {
  const char* tmp = std::getenv("TMPDIR");
  static const std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-preset-bench-" +
                                  std::to_string(getpid()) + "/";
  return root;
}

std::string Library() { return Root() + "Library/"; }
std::string User() { return Root() + "User/"; }

void WriteFile(const std::string& path) {
  std::ofstream file(path);
  file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BenchKind/>\n";
}

// The tree, made once.
void Prepare() {
  static const bool prepared = [] {
    for (int group = 0; group < 10; ++group) {
      for (int folder = 0; folder < 10; ++folder) {
        const std::string path =
            Library() + "Group " + std::to_string(group) + "/Folder " + std::to_string(folder) + "/";
        std::filesystem::create_directories(path);
        for (int file = 0; file < 20; ++file) {
          WriteFile(path + "Preset " + std::to_string(file) + ".xvmo");
        }
        WriteFile(path + "readme.txt");
      }
    }
    std::filesystem::create_directories(User());
    for (int file = 0; file < 200; ++file) {
      WriteFile(User() + "User " + std::to_string(file) + ".xvmo");
    }
    return true;
  }();
  (void)prepared;
}

TString ToText(const std::string& text) {
  TString result;
  result.FromMultiByte(text.c_str());
  return result;
}

TStringList Wildcards() {
  TStringList wildcards;
  wildcards.Append(ToText("*.xvmo"));
  return wildcards;
}

size_t IteratorListing(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".xvmo") {
      paths.push_back(entry.path().string());
    }
  }
  return paths.size();
}

void BM_ListPresetFiles(benchmark::State& state) {
  Prepare();
  const TDirectory library(ToText(Library()));
  const TStringList wildcards = Wildcards();
  double listingSeconds = 0.0;
  double iteratorSeconds = 0.0;
  PeerRounds::TTurns turns;
  for (auto _ : state) {
    int listed = 0;
    size_t iterated = 0;
    turns.Run(
        [&] {
          listingSeconds += PeerRounds::TimeOf(
              [&] { listed = ListPresetFilesRecursively(library, wildcards).Count(); });
        },
        [&] {
          iteratorSeconds += PeerRounds::TimeOf([&] { iterated = IteratorListing(Library()); });
        });
    if (listed != 2000 || iterated != 2000) {
      state.SkipWithError("the tree does not hold 2000 presets");
      break;
    }
  }
  state.counters["listing_ms"] = 1000.0 * listingSeconds / double(state.iterations());
  state.counters["iterator_ms"] = 1000.0 * iteratorSeconds / double(state.iterations());
  state.counters["ratio"] = iteratorSeconds > 0.0 ? listingSeconds / iteratorSeconds : 0.0;
}
BENCHMARK(BM_ListPresetFiles)->Unit(benchmark::kMillisecond);

// A preset kind on the bench tree.
class TBenchKind : public TPresetDocumentNode {
 public:
  TBenchKind() { UpdateElementName(); }
  TList<TPresetLibrary> PresetLibraries() const override {
    TList<TPresetLibrary> libraries;
    libraries.Append({TDirectory(ToText(Library())), DefaultLibraryName()});
    return libraries;
  }
  TDirectory UserPresetFolder() const override { return TDirectory(ToText(User())); }
  TString PresetFileWildcard() const override { return ToText("*.xvmo"); }
  TStringList PresetFileWildcards() const override { return Wildcards(); }
};

// The foundation, document core and the instance's preset cache.
class TRunningCache {
 public:
  TRunningCache() {
    InitPresetLibraries();
    TPresetFileCache::Create();
  }
  ~TRunningCache() {
    TPresetFileCache::Destroy();
    FinalizePresetLibraries();
  }

 private:
  BenchConfig::TBenchInstance mInstance;
};

void BM_CachedIndexOfPreset(benchmark::State& state) {
  Prepare();
  TRunningCache running;
  TPtr<TBenchKind> kind(new TBenchKind());
  const TString name = ToText("User 199");
  const TString library = UserLibraryName();
  if (kind->IndexOfPreset(name, library) != 2200) {
    state.SkipWithError("the listings do not hold the bench tree");
    return;
  }
  const int64_t readBefore = ListedPresetFolderCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(kind->IndexOfPreset(name, library));
  }
  state.counters["folders_read"] = double(ListedPresetFolderCount() - readBefore);
}
BENCHMARK(BM_CachedIndexOfPreset)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(velmora::Root());
  return 0;
}
