#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ViewsBenchSupport.h"
#include "editors/browser/FileListView.h"
#include "foundation/files/Directory.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"

namespace velmora {

constexpr int kBenchFileCount = 10000;

// A fresh folder below the system's temporary one, removed at the end:
// "empty/", and "full/" with 10,000 files of the extension.
struct TBenchFolders {
  explicit TBenchFolders(const std::string& extension) {
    char pattern[] = "/tmp/velmora-browser-bench-XXXXXX";
    mRoot = mkdtemp(pattern);
    std::filesystem::create_directories(mRoot + "/empty");
    std::filesystem::create_directories(mRoot + "/full");
    for (int i = 0; i < kBenchFileCount; ++i) {
      const std::string path = mRoot + "/full/Sample " + std::to_string(i) + "." + extension;
      const int file = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
      if (file >= 0) {
        // Sizes of a few KB to a few MB.
        (void)ftruncate(file, off_t(i % 97) * 37000 + 44);
        close(file);
      }
    }
  }
  ~TBenchFolders() { std::filesystem::remove_all(mRoot); }
  TBenchFolders(const TBenchFolders&) = delete;
  TBenchFolders& operator=(const TBenchFolders&) = delete;
  TDirectory Folder(const char* name) const {
    return TDirectory(TString((mRoot + "/" + name + "/").c_str()));
  }

  std::string mRoot;
};

// A file list that counts its draws.
class TCountingFileList : public TFileListView {
 public:
  using TFileListView::TFileListView;
  void Draw(TSurface& surface) override {
    ++mDraws;
    TFileListView::Draw(surface);
  }
  int64_t mDraws = 0;
};

// A file list of the browser over the full folder at 1920 x 1080, listing
// the filters; without resources: the theme's colours, no texture bitmaps
// or icons, the text drawn in the bench port's font.
struct TFileListBenchFrame : ViewsBench::TFullHdFrame {
  TFileListBenchFrame(TFileListBrowser* browser, const std::string& extension,
                      const TStringList& filters, int32_t rowHeight,
                      TFileListRootNode::TListingMode mode)
      : mFolders(extension) {
    InitFontLibrary();
    mpPort = std::make_unique<ViewsBench::TFontBenchGraphPort>();
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    mpList = new TCountingFileList(browser);
    if (rowHeight > 0) mpList->SetRowHeight(rowHeight);
    mpList->SetListingMode(mode);
    mpFrame->AddChild(mpList);
    mpList->SetSize(1920, 1080);
    mpList->SetListing(filters, TStringList(), false, kSortAlphabetic, false);
    mpList->SetDirectory(mFolders.Folder("full"));
    Paint();
  }
  ~TFileListBenchFrame() {
    mpFrame.Reset();
    mpList.Reset();
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
    mpPort.reset();
    ExitFontLibrary();
  }
  TFileListBenchFrame(const TFileListBenchFrame&) = delete;
  TFileListBenchFrame& operator=(const TFileListBenchFrame&) = delete;

  // The full folder listed afresh each round, from the empty one.
  void FirstListings(benchmark::State& state) {
    for (auto _ : state) {
      state.PauseTiming();
      mpList->SetDirectory(mFolders.Folder("empty"));
      state.ResumeTiming();
      mpList->SetDirectory(mFolders.Folder("full"));
      benchmark::ClobberMemory();
    }
    state.counters["rows"] = double(mpList->ItemCount());
  }

  TBenchFolders mFolders;
  std::unique_ptr<ViewsBench::TFontBenchGraphPort> mpPort;
  TPtr<TCountingFileList> mpList;
};

}  // namespace velmora
