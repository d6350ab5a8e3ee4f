#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "foundation/files/Directory.h"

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

}  // namespace velmora
