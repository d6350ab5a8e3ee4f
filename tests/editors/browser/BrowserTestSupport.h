#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "editors/browser/DirectoryListView.h"
#include "editors/browser/DiskBrowserView.h"
#include "foundation/system/Messages.h"
#include "gui/views/ControlTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace BrowserTest {

// A browser with a directory tree filling it and four presets of its own.
class TTestDiskBrowser : public TDiskBrowserView {
 public:
  TTestDiskBrowser() : mpLive(new TNodeListPreset()) {
    for (TPtr<TNodeListPreset>& preset : mPresets) preset = new TNodeListPreset();
    mpTree = new TDirectoryListView(this, mpLive);
    AddChild(mpTree);
  }
  TDirectoryListView* DirectoryListView() const override { return mpTree.Get(); }
  TPtr<TNodeListPreset> FolderPreset(int32_t index) override { return mPresets[index]; }
  void ContentsRescanned() override { ++mContentsRescans; }
  void OnResized() override { mpTree->SetSize(Width(), Height()); }

  TPtr<TNodeListPreset> mpLive;
  TPtr<TNodeListPreset> mPresets[kFolderPresetCount];
  TPtr<TDirectoryListView> mpTree;
  int mContentsRescans = 0;
};

// Shows the messages of its lifetime to itself ("info: text",
// "warning: text", "error: text") and answers questions from a script.
class TBrowserMessages {
 public:
  TBrowserMessages() {
    sCurrent = this;
    SetStatusViewMessagePresenter(this, &Present);
    SetMessageBoxHook(&Box);
  }
  ~TBrowserMessages() {
    SetMessageBoxHook(nullptr);
    ClearStatusViewMessagePresenter(this, &Present);
    sCurrent = nullptr;
  }
  TBrowserMessages(const TBrowserMessages&) = delete;
  TBrowserMessages& operator=(const TBrowserMessages&) = delete;

  std::vector<std::string> mMessages;
  // Answers in order; none left: "No".
  std::vector<std::string> mAnswers;

 private:
  static constexpr const char* kKinds[] = {"info", "warning", "error"};
  static void Present(void* owner, const TString& text, TMessageKind kind) {
    static_cast<TBrowserMessages*>(owner)->mMessages.push_back(std::string(kKinds[kind]) + ": " +
                                                               VelmoraTest::Utf8(text));
  }
  static TString Box(TMessageKind kind, const TString& text, const TString& caption,
                     const TStringList& /*buttons*/, const TString& /*icon*/) {
    sCurrent->mMessages.push_back(std::string(kKinds[kind]) + ": " + VelmoraTest::Utf8(caption) +
                                  ": " + VelmoraTest::Utf8(text));
    if (sCurrent->mAnswers.empty()) return TString(u"No");
    const std::string answer = sCurrent->mAnswers.front();
    sCurrent->mAnswers.erase(sCurrent->mAnswers.begin());
    return VelmoraTest::Text(answer);
  }
  static inline TBrowserMessages* sCurrent = nullptr;
};

// Makes the folders (relative, "/"-separated) below the base.
inline void MakeFolders(const std::string& base, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) std::filesystem::create_directories(base + folder);
}

inline TDirectory Folder(const std::string& path) { return TDirectory(VelmoraTest::Text(path)); }

}  // namespace BrowserTest

}  // namespace velmora
