#pragma once

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

#include <gtest/gtest.h>

#include "editors/browser/FileListNodes.h"
#include "support/TestEnvironment.h"

namespace velmora {

// Folders and files the file list tests list, below test-tmp.
class TFileListFixtureFolder {
 public:
  TFileListFixtureFolder() : mPath(VelmoraTest::CurrentTestFolder("filelist-")) {}

  const std::string& Path() const { return mPath; }
  TDirectory Folder() const { return TDirectory(PathFromBytes(mPath.c_str())); }

  // A file of `size` bytes last written `time` seconds after 2020-01-01 (local
  // noon, so that days do not shift with the zone).
  void AddFile(const std::string& name, size_t size = 0, int64_t time = 0) const {
    ASSERT_TRUE(VelmoraTest::WriteFileText(mPath + name, std::string(size, 'x')));
    SetTime(name, time);
  }
  void SetTime(const std::string& name, int64_t time) const {
    struct tm noon = {};
    noon.tm_year = 120;
    noon.tm_mon = 0;
    noon.tm_mday = 1;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const timespec stamp = {mktime(&noon) + time, 0};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(0, utimensat(AT_FDCWD, (mPath + name).c_str(), times, 0));
  }
  void AddFolder(const std::string& name) const {
    ASSERT_EQ(0, mkdir((mPath + name).c_str(), 0755));
  }

 private:
  std::string mPath;
};

// Makes plain file rows, as a browser without its own kinds would.
inline TFileNodeMaker PlainFileRows() {
  return [](const TString& folder, const TPtr<TFileProperties>& entry) {
    return TPtr<TFileListViewNode>(new TFileListViewNode(folder, entry));
  };
}

inline std::vector<std::string> RowNames(const TNodeListViewNode& root) {
  std::vector<std::string> names;
  for (int i = 0; i < root.ChildCount(); ++i) {
    names.push_back(TPathBytes(root.ChildAt(i)->Name()).CStr());
  }
  return names;
}

inline TStringList Patterns(std::initializer_list<const char16_t*> patterns) {
  TStringList list;
  for (const char16_t* pattern : patterns) {
    list.Append(TString(pattern));
  }
  return list;
}

}  // namespace velmora
