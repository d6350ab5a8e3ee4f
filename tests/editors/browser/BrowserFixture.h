#pragma once

#include <string>

#include "editors/browser/BrowserTestSupport.h"

namespace velmora {

namespace BrowserTest {

// A browser of 240 x 200 in a 320 x 240 window, and a folder of the test's
// own below test-tmp ("/" at its end).
class BrowserFixture : public ControlsTest::ControlsFixture {
 protected:
  BrowserFixture() : mBase(VelmoraTest::CurrentTestFolder("browser-")) {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{320, 240});
    mpFrame->SetSize(320, 240);
    mpBrowser = Place(TPtr<TTestDiskBrowser>(new TTestDiskBrowser()), TRect{0, 0, 240, 200});
  }
  ~BrowserFixture() override {
    mpBrowser = nullptr;
    mpFrame = nullptr;
    mpWindow = nullptr;
    mRig.mRoots.clear();
  }

  TDirectoryListView& Tree() const { return *mpBrowser->mpTree; }
  TDirectory BaseFolder(const std::string& below = std::string()) const {
    return Folder(mBase + below);
  }
  // The rows as "base/ Folder2 .sub*": a dot per indent step below the
  // root row, the selected rows marked, the root row as its last name.
  std::string Rows() const {
    std::string rows;
    for (int32_t row = 0; row < Tree().ItemCount(); ++row) {
      if (!rows.empty()) rows += " ";
      const TNodeListViewNode* node = Tree().NodeAtRow(row);
      if (row == 0) {
        rows += "root";
      } else {
        rows += std::string(size_t(node->Depth() - 1), '.') + VelmoraTest::Utf8(node->Name());
      }
      if (Tree().IsSelected(row)) rows += "*";
    }
    return rows;
  }
  // The file list's rows as "a.wav b.wav* ..": the selected ones marked.
  std::string ListRows() const {
    std::string rows;
    const TFileListView& list = *mpBrowser->mpList;
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      if (!rows.empty()) rows += " ";
      rows += VelmoraTest::Utf8(list.NodeAtRow(row)->Name());
      if (list.IsSelected(row)) rows += "*";
    }
    return rows;
  }
  // Makes empty files below the base.
  void MakeFiles(const std::vector<std::string>& names) const {
    for (const std::string& name : names) ASSERT_TRUE(VelmoraTest::WriteFileText(mBase + name, ""));
  }
  // Roots the tree at the folder below the test's base, as a typed path
  // does.
  bool RootAt(const std::string& below) {
    const TPtr<TNodeListPreset> preset(new TNodeListPreset(nullptr, BaseFolder(below).Path()));
    return Tree().Rebuild(*preset);
  }
  // Unfolds the row's node.
  void Unfold(const std::string& name) {
    for (int32_t row = 0; row < Tree().ItemCount(); ++row) {
      if (VelmoraTest::Utf8(Tree().NodeAtRow(row)->Name()) == name) {
        Tree().NodeAtRow(row)->SetFolded(false);
        Tree().RebuildRows();
        return;
      }
    }
    ADD_FAILURE() << "no row " << name;
  }

  ControlsTest::TScopedFonts mFonts;
  const std::string mBase;
  TPtr<TTestDiskBrowser> mpBrowser;
};

}  // namespace BrowserTest

}  // namespace velmora
