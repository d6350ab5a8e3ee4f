/*
 * Shows the theme files of two folders as a tree and loads the one the user activates into the
 * shared skin colours. The root node makes one folder node for each of the two places, and folder
 * nodes list their directory in BuildChildren, taking over the nodes of sub-folders that are still
 * there. Activating a theme row leads to LoadTheme, which loads the colours, runs the page's
 * callback and then redraws the windows. The tree is first read when the view gets a parent, and
 * rows have to be rebuilt after a folder is unfolded by code.
 */
#include "gui/skins/pages/ThemeBrowser.h"

#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

namespace {

constexpr int32_t kThemeBrowserRowHeight = 15;

struct TThemeFolderIcons {
  TPtr<TRecolorableBitmap> mpClosed;
  TPtr<TRecolorableBitmap> mpOpen;
};

TThemeFolderIcons LoadThemeFolderIcons() {
  return {LoadKeyedSkinIcon(TString(u"Icons/Folder_closed.bmp")),
          LoadKeyedSkinIcon(TString(u"Icons/Folder_open.bmp"))};
}

TPtr<TRecolorableBitmap> LoadThemeIcon() {
  return LoadKeyedSkinIcon(TString(u"Icons/ThemeIcon.png"));
}

TSharedSkinBitmaps<TThemeFolderIcons>& ThemeFolderIcons() {
  static TSharedSkinBitmaps<TThemeFolderIcons> sIcons(&LoadThemeFolderIcons);
  return sIcons;
}

TSharedSkinBitmaps<TPtr<TRecolorableBitmap>>& ThemeFileIcons() {
  static TSharedSkinBitmaps<TPtr<TRecolorableBitmap>> sIcons(&LoadThemeIcon);
  return sIcons;
}

// Takes the directory by value because Descend changes the object it is called on.
TDirectory ThemesFolderIn(TDirectory folder) { return folder.Descend(TString(u"Themes")); }

// The folder's sub-folders and theme files, each sorted by ordinal order.
void ListThemeFolder(const TDirectory& folder, TStringList& folders, TStringList& themes) {
  TStringList files;
  TStringList filters;
  // Everything is listed and then filtered by IsThemeFileName, which accepts two extensions in any
  // case.
  filters.Append(TString(u"*.*"));
  folder.SubDirectoryAndFileNames(folders, files, filters);
  folders.Sort();
  files.Sort();
  for (const TString& file : files) {
    if (IsThemeFileName(file)) themes.Append(file);
  }
}

// The old node refreshed, or a new one unfolded; null when the folder is
// gone.
TPtr<TThemeBrowser::TFolderNode> RefreshedFolderNode(const TPtr<TThemeBrowser::TFolderNode>& old,
                                                     const TDirectory& folder,
                                                     const TString& name) {
  if (!folder.Exists()) return {};
  // An existing node is rebuilt even while folded, so that the root's child count test sees the
  // present files. It keeps its own fold state; only a node made for the first time is unfolded
  // here.
  if (old) {
    old->BuildChildren();
    return old;
  }
  const TPtr<TThemeBrowser::TFolderNode> node(new TThemeBrowser::TFolderNode(folder, name));
  node->SetFolded(false);
  return node;
}

}  // namespace

TDirectory ResourceThemesFolder() { return ThemesFolderIn(TDirectory::Resources()); }

TDirectory UserThemesFolder() { return ThemesFolderIn(TDirectory::UserPreferences()); }

TString ThemeFileExtension() {
  TString extension = ThemeFileWildcard();
  extension.RemoveFirstNoCase(TString(u"*"));
  return extension;
}

bool IsThemeFileName(const TString& name) {
  const TString extension = ThemeFileExtension();
  // The empty test keeps a missing extension from matching names it shouldn't. "Night.XVMC" and
  // "Night.xml" both pass.
  return (!extension.IsEmpty() && name.EndsWithNoCase(extension)) ||
         name.EndsWithNoCase(TString(u".xml"));
}

TWindow* ApplicationMainWindow() {
  const TWindowApplicationHooks& hooks = WindowApplicationHooks();
  return hooks.mpMainWindow ? hooks.mpMainWindow() : nullptr;
}

void ApplySkinChangeToWindows() {
  // Textures are recoloured before the windows are told, so that the redraw finds them ready.
  // Either step is skipped when its object doesn't exist.
  if (TSkin* skin = TSkin::Instance()) skin->UpdateTextureColors();
  if (TWindow* window = ApplicationMainWindow()) SkinChangedWindowRecursive(window);
}

// ---- nodes

TThemeBrowser::TRootNode::TRootNode() : TNodeListViewNode(TString(u"Themes")) {}

// The two member pointers keep the folder nodes alive while the root has no children. An empty
// user folder keeps its node in mpUser although it gets no row, so UserNode() can return a node
// outside the tree.
void TThemeBrowser::TRootNode::BuildChildren() {
  RemoveAllChildren();
  mpBundled = RefreshedFolderNode(mpBundled, ResourceThemesFolder(), TString(u"Bundled"));
  if (mpBundled) AddChild(mpBundled.Get());
  mpUser = RefreshedFolderNode(mpUser, UserThemesFolder(), TString(u"User"));
  if (mpUser && mpUser->ChildCount() > 0) AddChild(mpUser.Get());
}

TThemeBrowser::TFolderNode::TFolderNode(const TDirectory& folder, const TString& name)
    : TNodeListViewNode(name), mFolder(folder) {
  ThemeFolderIcons().AddUser();
}

TThemeBrowser::TFolderNode::~TFolderNode() { ThemeFolderIcons().RemoveUser(); }

// While folded, this reads the disk on each call; unfolded, it answers from the children built
// last. A folder holding just "readme.txt" counts as empty, one holding an empty sub-folder
// doesn't.
bool TThemeBrowser::TFolderNode::HasChildren() const {
  if (!IsFolded()) return ChildCount() > 0;
  TStringList folders;
  TStringList themes;
  ListThemeFolder(mFolder, folders, themes);
  return !folders.IsEmpty() || !themes.IsEmpty();
}

void TThemeBrowser::TFolderNode::BuildChildren() {
  // These counted pointers keep the sub-folder nodes alive through RemoveAllChildren, so they can
  // be matched by directory and used again with their state.
  TList<TPtr<TFolderNode>> oldFolders;
  for (int i = 0; i < ChildCount(); ++i) {
    if (auto* folder = dynamic_cast<TFolderNode*>(ChildAt(i)))
      oldFolders.Append(TPtr<TFolderNode>(folder));
  }
  RemoveAllChildren();
  TStringList folders;
  TStringList themes;
  ListThemeFolder(mFolder, folders, themes);
  for (const TString& name : folders) {
    TDirectory path = mFolder;
    path.Descend(name);
    TPtr<TFolderNode> node;
    for (const TPtr<TFolderNode>& old : oldFolders) {
      if (IsSameDirectory(old->Folder(), path)) node = old;
    }
    if (node) {
      node->BuildChildren();
    } else {
      node = new TFolderNode(path, name);
    }
    AddChild(node.Get());
  }
  // Path() is joined to the name directly, so it must end in a separator. Theme nodes are made
  // anew on each build; a theme node pointer taken earlier must not be used afterwards.
  for (const TString& name : themes) AddChild(new TThemeNode(mFolder.Path() + name));
}

TBitmap* TThemeBrowser::TFolderNode::Icon() const {
  return ThemeFolderIcons().Bitmaps().mpClosed.Get();
}

TBitmap* TThemeBrowser::TFolderNode::SelectedIcon() const {
  return ThemeFolderIcons().Bitmaps().mpOpen.Get();
}

TThemeBrowser::TThemeNode::TThemeNode(const TString& path)
    : TNodeListViewNode(ExtractFileNameWithoutExtension(path)), mPath(path) {
  const TDirectory folder = ExtractDirectory(path);
  const TDirectory user = UserThemesFolder();
  mUserTheme = IsSameDirectory(folder, user) || IsInsideDirectory(folder, user);
  ThemeFileIcons().AddUser();
}

TThemeBrowser::TThemeNode::~TThemeNode() { ThemeFileIcons().RemoveUser(); }

TBitmap* TThemeBrowser::TThemeNode::Icon() const { return ThemeFileIcons().Bitmaps().Get(); }

// ---- the browser

TThemeBrowser::TThemeBrowser() {
  HideRootRow();
  SetRowHeight(kThemeBrowserRowHeight);
  SetFoldersBold(true);
}

void TThemeBrowser::OnAddedToParent() {
  TNodeListView::OnAddedToParent();
  // A browser that is moved to another parent keeps the tree it has.
  if (RootNode()) return;
  const TPtr<TRootNode> root(new TRootNode());
  SetRootNode(root.Get());
  OnTreeChanged();
}

const TThemeBrowser::TThemeNode* TThemeBrowser::SelectedThemeNode() const {
  // Selected rows are distinct: one when the first is the last.
  if (!HasSelection() || FirstSelectedIndex() != SelectedIndex()) return nullptr;
  // A selected folder row fails the cast and gives null, as no theme is chosen then.
  return dynamic_cast<const TThemeNode*>(SelectedNode());
}

TString TThemeBrowser::SelectedThemePath() const {
  const TThemeNode* theme = SelectedThemeNode();
  return theme ? theme->Path() : TString();
}

// Searches the direct children from the end, past the themes to the sub-folders. With "Night.xml"
// and "Night.xvmc" both named "Night", ordinal order puts the second one last, so the file
// SaveTheme writes is the one selected.
void TThemeBrowser::SelectUserTheme(const TString& name) {
  const auto* root = dynamic_cast<const TRootNode*>(RootNode());
  TFolderNode* user = root ? root->UserNode() : nullptr;
  if (!user) return;
  if (user->IsFolded()) {
    user->SetFolded(false);
    // The children of a folded folder have no rows, so the rows must exist before RowOfNode is
    // asked.
    RebuildRows();
  }
  for (int i = user->ChildCount() - 1; i >= 0; --i) {
    const auto* theme = dynamic_cast<const TThemeNode*>(user->ChildAt(i));
    if (!theme || theme->Name() != name) continue;
    const int32_t row = RowOfNode(theme);
    if (row < 0) return;
    SelectIndex(row);
    ScrollIntoView(row);
    return;
  }
}

void TThemeBrowser::LoadTheme(const TString& path) {
  try {
    if (TSkinColors* colors = TSkinColors::Instance()) colors->LoadFromFile(path);
    if (mThemeLoaded) mThemeLoaded(path);
    ShowMessage(TString::Format(TString(u"Loaded theme '%s'."), path), kInfoMessage);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
  // Outside the try, because a failed load can have changed the colours as well. The callback, in
  // contrast, runs only after a load that didn't throw.
  ApplySkinChangeToWindows();
}

void TThemeBrowser::OnRowActivated(int32_t index, int32_t flags) {
  const TString path = SelectedThemePath();
  if (path.IsEmpty()) {
    TNodeListView::OnRowActivated(index, flags);
    return;
  }
  // Holds the browser for the whole load, so that it still exists when the callback, the message
  // and the redraw return.
  const TPtr<TThemeBrowser> keep(this);
  LoadTheme(path);
}

bool TThemeBrowser::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (IsRepeatedClick(flags)) return false;
  const TString path = SelectedThemePath();
  if (path.IsEmpty()) return true;
  TMenuEntry::TEntries entries;
  // The entry captures its own copy of the path, so it doesn't depend on what is selected when it
  // runs.
  entries.Append(
      NewMenuEntry(TString::Format(TString(u"Reveal in %s..."), FileManagerName()),
                   [path] { RevealInFileManager(ExtractDirectory(path), ExtractFileName(path)); }));
  const TPtr<TContextMenu> menu(
      new TContextMenu(this, TString(u"Theme File Browser"), entries, TPoint{x, y}, false));
  return true;
}

}  // namespace velmora
