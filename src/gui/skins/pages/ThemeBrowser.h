#pragma once

#include <cstdint>
#include <functional>

#include "foundation/files/Directory.h"
#include "gui/views/NodeListView.h"

namespace velmora {

class TWindow;

// "Themes" of the resources: the themes that come with the program.
TDirectory ResourceThemesFolder();
// "Themes" of the per-user preferences: the themes the user saved.
TDirectory UserThemesFolder();
// The theme files' extension: ".xvmc" of "*.xvmc".
TString ThemeFileExtension();
// Ends with the theme files' extension or ".xml", whatever the case.
bool IsThemeFileName(const TString& name);
// The application's main window, or null.
TWindow* ApplicationMainWindow();
// The textures take the theme's colours and every view of the main window
// and its child windows redraws in them.
void ApplySkinChangeToWindows();

// The theme files of the bundled and the user's folder as a tree; a double
// click loads a theme into the instance's colours and redraws every window
// in them, a right click offers to reveal the file. GUI role.
class TThemeBrowser : public TNodeListView {
 public:
  using TThemeLoadedCallback = std::function<void(const TString& path)>;

  class TFolderNode;
  class TThemeNode;
  // "Bundled" when the resources have a themes folder, "User" when the
  // user's holds any folder or theme.
  class TRootNode : public TNodeListViewNode {
   public:
    TRootNode();
    void BuildChildren() override;
    TFolderNode* BundledNode() const { return mpBundled.Get(); }
    TFolderNode* UserNode() const { return mpUser.Get(); }

   private:
    TPtr<TFolderNode> mpBundled;
    TPtr<TFolderNode> mpUser;
  };
  // Sub-folders first, then theme files, each in ordinal order.
  class TFolderNode : public TNodeListViewNode {
   public:
    TFolderNode(const TDirectory& folder, const TString& name);
    ~TFolderNode() override;
    const TDirectory& Folder() const { return mFolder; }
    // A folded folder tells without building its rows.
    bool HasChildren() const override;
    void BuildChildren() override;
    TBitmap* Icon() const override;
    TBitmap* SelectedIcon() const override;

   private:
    TDirectory mFolder;
  };
  class TThemeNode : public TNodeListViewNode {
   public:
    explicit TThemeNode(const TString& path);
    ~TThemeNode() override;
    const TString& Path() const { return mPath; }
    // Its folder is the user themes folder or lies inside it: only such
    // themes can be deleted. Known from the start, as the pages ask on
    // every paint.
    bool IsUserTheme() const { return mUserTheme; }
    TBitmap* Icon() const override;
    TBitmap* SelectedIcon() const override { return Icon(); }

   private:
    TString mPath;
    bool mUserTheme;
  };

  // The tree is read once the browser has a parent (a view being made
  // cannot yet be held).
  TThemeBrowser();

  void SetThemeLoadedCallback(const TThemeLoadedCallback& callback) { mThemeLoaded = callback; }
  // The node of the one selected theme row, else null.
  const TThemeNode* SelectedThemeNode() const;
  // Its path, else empty.
  TString SelectedThemePath() const;
  // Unfolds "User" and selects its last theme of that name.
  void SelectUserTheme(const TString& name);
  // Loads the theme (the default one when it fails, with its error shown)
  // and redraws every window in it.
  void LoadTheme(const TString& path);

  void OnAddedToParent() override;
  void OnRowActivated(int32_t index, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;

 private:
  TThemeLoadedCallback mThemeLoaded;
};

}  // namespace velmora
