#pragma once

#include <sched.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editors/browser/DirectoryListView.h"
#include "editors/browser/DiskBrowserView.h"
#include "editors/browser/FileListView.h"
#include "foundation/system/Messages.h"
#include "gui/support/ScriptedMessages.h"
#include "gui/views/ControlTestSupport.h"
#include "support/StandInOpener.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace BrowserTest {

// A browser with its directory tree on the left, the file list of "*.wav"
// on the right (folders too), and four presets of its own. It notes what
// it was asked to load.
class TTestDiskBrowser : public TDiskBrowserView {
 public:
  static constexpr int32_t kTreeWidth = 110;

  TTestDiskBrowser() : mpLive(new TNodeListPreset()) {
    for (TPtr<TNodeListPreset>& preset : mPresets) preset = new TNodeListPreset();
    mpTree = new TDirectoryListView(this, mpLive);
    AddChild(mpTree);
    mpList = new TFileListView(this);
    mpList->SetListingMode(TFileListRootNode::kFilesAndFolders);
    AddChild(mpList);
    mpTree->AddDirectorySelectedCallback([this](const TDirectory& folder) {
      if (!folder.IsEmpty()) mpList->SetDirectory(folder);
    });
    RefreshFileList(true);
  }
  TFileListView* FileListView() const override { return mpList.Get(); }
  TDirectoryListView* DirectoryListView() const override { return mpTree.Get(); }
  TStringList FileFilters() const override {
    TStringList filters;
    filters.Append(u"*.wav");
    return filters;
  }
  // Wave files get the audio-file row with its icon.
  TPtr<TFileListViewNode> CreateFileNode(const TString& folder,
                                         const TPtr<TFileProperties>& entry) override {
    if (ExtractFileExtension(entry->mName).EqualsNoCase(u"wav")) {
      return TPtr<TFileListViewNode>(new TAudioFileNode(folder, entry));
    }
    return TDiskBrowserView::CreateFileNode(folder, entry);
  }
  void LoadFiles(const TStringList& paths, bool optionsFromControl, bool withOptions) override {
    std::string line;
    for (int i = 0; i < paths.Count(); ++i) line += VelmoraTest::Utf8(paths[i]) + " ";
    mLoaded.push_back(line + (optionsFromControl ? "c" : "-") + (withOptions ? "o" : "-"));
  }
  TPtr<TNodeListPreset> FolderPreset(int32_t index) override { return mPresets[index]; }
  void ContentsRescanned() override { ++mContentsRescans; }
  void OnResized() override {
    mpTree->SetSize(kTreeWidth, Height());
    mpList->SetPosition(kTreeWidth, 0);
    mpList->SetSize(Width() - kTreeWidth, Height());
  }

  TPtr<TNodeListPreset> mpLive;
  TPtr<TNodeListPreset> mPresets[kFolderPresetCount];
  TPtr<TDirectoryListView> mpTree;
  TPtr<TFileListView> mpList;
  std::vector<std::string> mLoaded;
  int mContentsRescans = 0;
};

using TBrowserMessages = ViewTest::TScriptedMessages;

// Holds the modifiers it is given, as the polled keyboard.
class THeldModifiers : public TPlatformKeyboard {
 public:
  explicit THeldModifiers(int32_t modifiers) : mModifiers(modifiers) {}
  char16_t CharacterForKeyCode(int32_t /*keyCode*/) const override { return 0; }
  int32_t KeyCodeForCharacter(char16_t /*character*/) const override { return -1; }
  int32_t CurrentModifiers() const override { return mModifiers; }

 private:
  int32_t mModifiers;
};

// Makes the folders (relative, "/"-separated) below the base.
inline void MakeFolders(const std::string& base, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) std::filesystem::create_directories(base + folder);
}

inline TDirectory Folder(const std::string& path) { return TDirectory(VelmoraTest::Text(path)); }

using VelmoraTest::TStandInOpener;

// The open dialog of the kind among the window's children, else null;
// held, so that the key that closes it can be released on it.
template <typename T>
TPtr<T> OpenDialogOf(const TWindow& window) {
  for (const TPtr<TWindow>& child : window.ChildWindows()) {
    if (auto* dialog = dynamic_cast<T*>(child.Get()); dialog && dialog->HasHandle()) {
      return TPtr<T>(dialog);
    }
  }
  return TPtr<T>();
}

}  // namespace BrowserTest

}  // namespace velmora
