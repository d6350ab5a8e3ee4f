/*
 * Shows the presets of a chooser's document in two linked lists, folders on the left and the
 * presets of the selected folder on the right, with a description column for documents that use
 * one. Factory and user presets are numbered once while the folder tree is built, and that number
 * travels with a record through both lists until it is handed back to the document to apply,
 * rename or delete. Selecting a folder rebuilds the preset list, and selecting a preset refreshes
 * the description. When the chooser reports a changed preset list, both lists are built anew,
 * since the old numbers may no longer fit. The window around them places itself under the chooser
 * and keeps its last normal size in the preferences.
 */
#include "editors/envelopes_presets/presets/PresetChooserDialog.h"

#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/Dialog.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/MultilineTextView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/WindowChrome.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

namespace {

// The list sizes feed the columns' lengths and, through them, the frame's minimum size, which the
// window also takes as its smallest client size.
constexpr int32_t kRowHeight = 14;
constexpr int32_t kListHeight = 280;
constexpr int32_t kFolderWidth = 184;
constexpr int32_t kPresetWidth = 204;
constexpr int32_t kDescriptionWidth = 184;

// The kind picks a node's icon and decides whether it claims children without looking at its
// records.
enum TFolderKind : int32_t { kFactoryFolder = 0, kUserFolder = 1, kSubFolder = 2 };

// The four folder icons every folder node shares.
struct TFolderIcons {
  TPtr<TRecolorableBitmap> mClosed;
  TPtr<TRecolorableBitmap> mOpen;
  TPtr<TRecolorableBitmap> mLibrary;
  TPtr<TRecolorableBitmap> mUserLibrary;
};

TFolderIcons LoadFolderIcons() {
  return {LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/Folder_closed.bmp")),
          LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/Folder_open.bmp")),
          LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/Browser_Library.bmp")),
          LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/Browser_UserLibrary.bmp"))};
}

// Folder nodes register as users in their constructor and withdraw in their destructor, so the
// bitmaps are requested while at least the asking node counts as a user.
TSharedSkinBitmaps<TFolderIcons>& FolderIcons() {
  static TSharedSkinBitmaps<TFolderIcons> icons(&LoadFolderIcons);
  return icons;
}

TPtr<TDynamicColumnLayoutView> PanelColumn(int32_t margin, int32_t spacing, int32_t background) {
  TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
  column->SetMargin(margin);
  column->SetSpacing(spacing);
  column->SetBackgroundStyle(background);
  return column;
}

// An empty list of entries opens nothing, which is the case when the menu is asked for with no
// folder or preset selected.
void OpenBrowserMenu(TView* list, const TMenuEntry::TEntries& entries, int32_t x, int32_t y) {
  if (entries.IsEmpty()) return;
  const TPtr<TContextMenu> menu(
      new TContextMenu(list, TString(u"Preset Browser"), entries, TPoint{x, y}, true));
}

TPtr<TMenuEntry> BrowserMenuEntry(const TString& caption, const TMenuEntry::TAction& action) {
  const TPtr<TMenuEntry> entry(new TMenuEntry(action));
  entry->SetCaption(ExpandProductMacros(caption));
  return entry;
}

TString RevealCaption() {
  return TString::Format(TString(u"Reveal in %s..."), FileManagerName());
}

// A column as wide as its content needs, growing in height only.
void FixWidthOfColumn(TDynamicColumnLayoutView& column) {
  // The minimum is measured from the present content, so the children must be in the column before
  // this runs.
  const TSurfaceSize minimum = column.MinimumSize();
  column.SetLengths(NewFixedLength(minimum.mWidth), NewGrowingLength(minimum.mHeight));
}

// The path below the folder without its extension, split at separators.
TStringList RelativeParts(const TString& path, const TDirectory& folder,
                          const TStringList& wildcards) {
  // With the folder "/Lib/" and the path "/Lib/Bass/Sub" plus a known extension, the prefix of 5
  // characters and the extension go, and "Bass/Sub" yields "Bass" and "Sub". The prefix is
  // compared without case; a path outside the folder is split as a whole.
  TString relative = path;
  if (relative.StartsWithNoCase(folder.Path())) relative = relative.SubString(folder.Path().Length());
  relative = RemoveKnownFileExtension(relative, wildcards);
  TStringList parts;
  int start = 0;
  // For "Bass/Sub" the slash is found at 4, the part from 0 up to 4 is taken, and the next search
  // starts at 5.
  for (int slash; (slash = relative.Find(TString(u"/"), start)) >= 0; start = slash + 1) {
    parts.Append(relative.SubString(start, slash));
  }
  // What follows the last slash is the preset's name. It is appended even without a slash, so the
  // result has at least one part and its last one is the name.
  parts.Append(relative.SubString(start));
  return parts;
}

}  // namespace

// ---- the tree's nodes

// A library, the user library or a sub-folder with the records that lie in
// it or below it; sub-folders are made when it unfolds.
class TPresetChooserDialogMainFrameView::TFolderNode : public TNodeListViewNode {
 public:
  // Folder and records are kept as copies, so the node can build its children, and the preset list
  // its rows, without asking the document again. A library node gets the records of the whole
  // factory list, not just its own, and relies on the grouping against its folder.
  TFolderNode(const TDirectory& folder, const TPresetInfoAndIndexList& records,
              const TString& name, int32_t kind)
      : TNodeListViewNode(name), mFolder(folder), mRecords(records), mKind(kind) {
    FolderIcons().AddUser();
  }
  ~TFolderNode() override { FolderIcons().RemoveUser(); }

  const TDirectory& Folder() const { return mFolder; }
  const TPresetInfoAndIndexList& Records() const { return mRecords; }
  int32_t Kind() const { return mKind; }

  // The two library kinds answer true unchecked. A sub-folder looks for one record whose directory
  // lies inside its own and stops there, without building the groups.
  bool HasChildren() const override {
    if (mKind != kSubFolder) return true;
    return std::any_of(mRecords.begin(), mRecords.end(), [&](const TPresetInfoAndIndex& record) {
      const TDirectory folder = ExtractDirectory(record.mPath);
      return IsInsideDirectory(folder, mFolder);
    });
  }
  void BuildChildren() override {
    // Clearing first keeps a second build from doubling the children.
    RemoveAllChildren();
    // Just the sub-folder groups become nodes; presets lying directly in this folder show up in
    // the preset list instead.
    for (const auto& [name, group] : GroupPresetsByFolder(mFolder, mRecords).mSubFolders) {
      // Descend works on a fresh copy in each round, so mFolder stays the base for the next name.
      TDirectory folder = mFolder;
      AddChild(new TFolderNode(folder.Descend(name), group, name, kSubFolder));
    }
  }
  // Library icons ignore folding, while a sub-folder changes its icon with its fold state.
  TBitmap* Icon() const override {
    const TFolderIcons& icons = FolderIcons().Bitmaps();
    if (mKind == kFactoryFolder) return icons.mLibrary.Get();
    if (mKind == kUserFolder) return icons.mUserLibrary.Get();
    return IsFolded() ? icons.mClosed.Get() : icons.mOpen.Get();
  }
  TBitmap* SelectedIcon() const override { return Icon(); }

 private:
  TDirectory mFolder;
  TPresetInfoAndIndexList mRecords;
  int32_t mKind;
};

namespace {

// The hidden root of the folder list: the libraries with presets, then the
// user library when it holds any.
class TFolderRootNode : public TNodeListViewNode {
 public:
  explicit TFolderRootNode(TPresetChooserView* chooser)
      : TNodeListViewNode(TString(u"Preset Folders Root")), mpChooser(chooser) {}

  bool HasChildren() const override { return true; }
  void BuildChildren() override;

 private:
  TPtr<TPresetChooserView> mpChooser;
};

}  // namespace

// Factory presets are numbered from 0 and user presets continue after them: with 100 factory
// presets the first user preset gets 100. The document receives these numbers back, so this order
// has to match its own.
void TFolderRootNode::BuildChildren() {
  using TFolderNode = TPresetChooserDialogMainFrameView::TFolderNode;
  RemoveAllChildren();
  TPresetDocumentNode* document = mpChooser->PresetNode();
  if (!document) return;
  const TList<TPresetDocumentNode::TPresetInfo>& factory = document->FactoryPresets();
  const TPresetInfoAndIndexList factoryRecords = NumberedPresets(factory, 0);
  for (const TPresetLibrary& library : document->PresetLibraries()) {
    // A library is a pair of folder and name, and presets refer to it by name. One that no factory
    // preset names gets no node.
    const bool hasPresets = std::any_of(factory.begin(), factory.end(), [&](const auto& info) {
      return info.mLibrary == library.mSecond;
    });
    if (!hasPresets) continue;
    TFolderNode* node = new TFolderNode(library.mFirst, factoryRecords, library.mSecond, kFactoryFolder);
    AddChild(node);
    // Libraries start unfolded so that their first level of sub-folders is visible at once;
    // RestoreExpansion may change this afterwards when an earlier tree existed.
    node->SetFolded(false);
  }
  const TPresetInfoAndIndexList userRecords =
      NumberedPresets(document->UserPresets(), factory.Count());
  if (!userRecords.IsEmpty()) {
    TFolderNode* node = new TFolderNode(document->UserPresetFolder(), userRecords,
                                        ExpandProductMacros(UserLibraryName()), kUserFolder);
    AddChild(node);
    node->SetFolded(false);
  }
}

// Carries a copy of the record. Its index is valid for the preset list it was numbered from, so
// these nodes must be replaced when that list changes.
class TPresetChooserDialogMainFrameView::TPresetNode : public TNodeListViewNode {
 public:
  explicit TPresetNode(const TPresetInfoAndIndex& info) : TNodeListViewNode(info.mName), mInfo(info) {}
  const TPresetInfoAndIndex& Info() const { return mInfo; }

 private:
  TPresetInfoAndIndex mInfo;
};

namespace {

// The hidden root of the preset list: the presets of the selected folder,
// its sub-folders' flat.
class TPresetRootNode : public TNodeListViewNode {
 public:
  using TFolderNode = TPresetChooserDialogMainFrameView::TFolderNode;
  using TPresetNode = TPresetChooserDialogMainFrameView::TPresetNode;

  explicit TPresetRootNode(TFolderNode* folder)
      : TNodeListViewNode(TString(u"Presets Root")), mFolder(folder) {}

  // A missing folder, whether none was selected or its node has since been destroyed, counts as an
  // empty list.
  bool HasChildren() const override {
    const TFolderNode* folder = mFolder.Get();
    return folder && !folder->Records().IsEmpty();
  }
  void BuildChildren() override {
    RemoveAllChildren();
    TFolderNode* folder = mFolder.Get();
    if (!folder) return;
    const TPresetFolderContent content = GroupPresetsByFolder(folder->Folder(), folder->Records());
    // Records without a path belong to no directory, so they are shown under the default library,
    // ahead of the presets that come from files.
    if (folder->Name() == DefaultLibraryName()) {
      for (const TPresetInfoAndIndex& record : content.mPresets) {
        if (record.mPath.IsEmpty()) AddChild(new TPresetNode(record));
      }
    }
    // A group holds the records of its whole branch, because a sub-folder node groups the same
    // records again one level down. One pass over the groups therefore flattens every depth.
    for (const auto& group : content.mSubFolders) {
      for (const TPresetInfoAndIndex& record : group.second) AddChild(new TPresetNode(record));
    }
    // Files lying directly in the folder come last. Records without a path are skipped here, as
    // they were either added above or do not belong to this folder.
    for (const TPresetInfoAndIndex& record : content.mPresets) {
      if (!record.mPath.IsEmpty()) AddChild(new TPresetNode(record));
    }
  }
  TFolderNode* Folder() const { return mFolder.Get(); }

 private:
  // Weak, because rebuilding the folder tree can destroy the node while this root is still in the
  // preset list.
  TWeakPtr<TFolderNode> mFolder;
};

}  // namespace

// ---- the lists

class TPresetChooserDialogMainFrameView::TFolderNodeListView : public TNodeListView {
 public:
  explicit TFolderNodeListView(TPresetChooserDialogMainFrameView* frame) : mFrame(frame) {}
  // Null when there is no selection, as a cast of a null node stays null.
  TFolderNode* SelectedFolder() const { return dynamic_cast<TFolderNode*>(SelectedNode()); }

  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override {
    TPresetChooserDialogMainFrameView* frame = mFrame.Get();
    // Without the mouse capture, or for a repeated click, the event is reported as unhandled. The
    // entries depend on the selected folder; the coordinates just place the menu.
    if (!frame || !HasMouseCapture() || IsRepeatedClick(flags)) return false;
    OpenBrowserMenu(this, frame->FolderMenuEntries(), x, y);
    return true;
  }

 private:
  TWeakPtr<TPresetChooserDialogMainFrameView> mFrame;
};

// The preset list draws its own rows, to mark the document's current preset and to show the
// sub-folders a preset lies in.
class TPresetChooserDialogMainFrameView::TPresetNodeListView : public TNodeListView {
 public:
  explicit TPresetNodeListView(TPresetChooserDialogMainFrameView* frame)
      : mFrame(frame), mpMark(LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/SwitchOn.bmp"))) {}

  TPresetNode* PresetAtRow(int32_t row) const { return dynamic_cast<TPresetNode*>(NodeAtRow(row)); }

  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override {
    TPresetChooserDialogMainFrameView* frame = mFrame.Get();
    if (!frame || !HasMouseCapture() || IsRepeatedClick(flags)) return false;
    OpenBrowserMenu(this, frame->PresetMenuEntries(), x, y);
    return true;
  }

  // Activating a row loads its preset. The dialog then closes if the auto-close preference is on;
  // without preferences it stays open.
  void OnRowActivated(int32_t index, int32_t /*flags*/) override {
    TPresetChooserDialogMainFrameView* frame = mFrame.Get();
    const TPresetNode* node = PresetAtRow(index);
    if (!frame || !node) return;
    // The frame is used again after the preset is loaded, so a strong reference holds it through
    // whatever the loading sets off.
    const TPtr<TPresetChooserDialogMainFrameView> keep(frame);
    frame->LoadPreset(node->Info());
    if (TBaseViewsPrefs::Instance() && TBaseViewsPrefs::Instance()->mPresetChooserDialogAutoClose) {
      frame->CloseDialog();
    } else {
      // The mark is drawn from the document's selected index, so the list must be repainted for it
      // to move to the loaded preset.
      Invalidate();
    }
  }

  void DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
               const TColor& backColor) override {
    TPresetChooserDialogMainFrameView* frame = mFrame.Get();
    const TPresetNode* node = PresetAtRow(index);
    TPresetDocumentNode* document = frame ? frame->Chooser().PresetNode() : nullptr;
    TSkin* skin = TSkin::Instance();
    // Without a preset, a document or a skin there is nothing to mark or to draw with, so the base
    // class draws a plain row.
    if (!node || !document || !skin) {
      TNodeListView::DrawRow(surface, y, index, textColor, backColor);
      return;
    }
    const int32_t left = AbsoluteOrigin().mX + 2;
    int32_t x = left;
    const TSurfaceSize markSize = SafeBitmapSize(mpMark.Get());
    // The width test also covers a bitmap that failed to load, before mpMark is dereferenced. The
    // mark follows the document's loaded preset, which can differ from the row selected in the
    // list.
    if (node->Info().mIndex == document->SelectedPresetIndex() && markSize.mWidth > 0) {
      mpMark->SetRecolorColors(IsSelected(index) ? textColor : MainThemeColor(TSkinColors::kFolder),
                               backColor);
      // The mark is centred in the row: a height of 8 in a row of 14 puts it 3 pixels down.
      DrawBitmapSafely(mpMark.Get(), surface,
                       TPoint{x, y + (RowHeight() - markSize.mHeight) / 2}, 1.0f);
    }
    // The mark's width is skipped on unmarked rows too, so that the names line up.
    x += markSize.mWidth;
    // This is the row's right edge: with an origin of 10 and a row width of 200, left is 12 and
    // right is 210.
    const int32_t right = left + RowWidth() - 2;
    const TPresetInfoAndIndex& info = node->Info();
    const TFolderNode* folder = FolderShown();
    TStringList parts;
    if (info.mPath.IsEmpty() || !folder) {
      parts.Append(info.mName);
    } else {
      parts = RelativeParts(info.mPath, folder->Folder(), document->PresetFileWildcards());
    }
    // Folder parts are blended with the background to stand back behind the name; on a selected
    // row they keep the full text colour.
    const TColor dimmed = IsSelected(index) ? textColor : BlendColors(textColor, backColor, 192);
    // The parts "Bass", "Deep" and "Sub" are drawn as "Bass - Deep - Sub", with the first two
    // dimmed. Each part is fitted to the width that is left, and the loop ends once the right edge
    // is reached.
    for (int i = 0; i < parts.Count() && x < right; ++i) {
      const bool last = i == parts.Count() - 1;
      const TString text =
          FitTextToWidth(last ? parts[i] : parts[i] + TString(u" - "), right - x, TFontRole::kStandard);
      skin->DrawText(surface, TRect{x, y, right - x, RowHeight()}, text, 0, last ? textColor : dimmed,
                     TFontRole::kStandard);
      x += TextWidthInRole(text, TFontRole::kStandard);
    }
  }

 private:
  // The folder is read from the list's own root rather than from the folder list's selection, so
  // paths are cut relative to the folder these rows were built from.
  const TFolderNode* FolderShown() const {
    const auto* root = dynamic_cast<const TPresetRootNode*>(RootNode());
    return root ? root->Folder() : nullptr;
  }

  TWeakPtr<TPresetChooserDialogMainFrameView> mFrame;
  TPtr<TRecolorableBitmap> mpMark;
};

// ---- the main frame

TPresetChooserDialogMainFrameView::TPresetChooserDialogMainFrameView(TViewWindow* window,
                                                                     TPresetChooserView* chooser)
    : mWindow(window), mpChooser(chooser) {
  // Columns are filled before they are measured, and measured before they join the row, since
  // their lengths and size policies come from their content.
  mpOuterColumn = PanelColumn(6, 4, kBackgroundBlendedPanel);
  const TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetSpacing(4);

  mpFolderList = new TFolderNodeListView(this);
  mpFolderList->HideRootRow();
  mpFolderList->SetShowFoldIcons(false);
  mpFolderList->SetRowHeight(kRowHeight);
  const TPtr<TDynamicColumnLayoutView> folderColumn = PanelColumn(2, 0, kBackgroundFramedBackPanel);
  mpFolderList->SetLengths(NewGrowingLength(kFolderWidth), NewGrowingLength(kListHeight));
  folderColumn->AddChild(mpFolderList);
  // The folder column keeps its width, as does the description column, so extra width in a larger
  // window is left to the preset column.
  FixWidthOfColumn(*folderColumn);
  row->AddChild(folderColumn);

  mpPresetList = new TPresetNodeListView(this);
  mpPresetList->HideRootRow();
  mpPresetList->SetShowFoldIcons(false);
  mpPresetList->SetRowHeight(kRowHeight);
  mpPresetList->ShowSearchField();
  const TPtr<TDynamicColumnLayoutView> presetColumn = PanelColumn(2, 0, kBackgroundFramedBackPanel);
  mpPresetList->SetLengths(NewGrowingLength(kPresetWidth), NewGrowingLength(kListHeight));
  presetColumn->AddChild(mpPresetList);
  presetColumn->SetSizePolicy(presetColumn->ContentSizePolicy());
  row->AddChild(presetColumn);

  TPresetDocumentNode* document = chooser->PresetNode();
  // Without this column mpTitle and mpDescription stay null, which UpdateDescription checks for.
  if (document && document->UsesPresetDialog()) {
    const TPtr<TDynamicColumnLayoutView> description =
        PanelColumn(2, 2, kBackgroundInnerBodyPanel);
    mpTitle = new TTextView(TString(), kTextColorStrongBody, 0);
    mpTitle->SetLengths(NewGrowingLength(kDescriptionWidth), NewFixedLength(18));
    description->AddChild(WrapInRow(mpTitle, 2, 2, 2, 2, kBackgroundNone));
    mpDescription = new TMultilineTextView();
    mpDescription->SetFont(int32_t(TFontRole::kMonospaced));
    mpDescription->SetContentDrawMode(kBackgroundBodyCaption);
    mpDescription->SetLengths(NewGrowingLength(kDescriptionWidth), NewGrowingLength(kListHeight));
    description->AddChild(mpDescription);

    const TPtr<TDynamicRowLayoutView> options(new TDynamicRowLayoutView());
    options->SetMargin(2);
    options->SetSpacing(4);
    TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
    if (prefs) {
      // The switch is built on the preference value that OnRowActivated reads, so no further code
      // has to carry the choice over.
      const TPtr<TSwitchButton<bool>> autoClose(
          new TSwitchButton<bool>(prefs->mPresetChooserDialogAutoClose, kSwitchIconRounded));
      autoClose->SetToolTip(TString(u"Auto-close the dialog after loading a presets."));
      const TPtr<TViewPair> pair = TViewPair::WithTrailingLabel(autoClose, TString(u"Auto-Close"), 70);
      pair->SetLengths(NewFixedLength(pair->Width()), NewFixedLength(pair->Height()));
      options->AddChild(pair);
    }
    // The spring takes up the free width and pushes the Close button to the right end.
    options->AddChild(TPtr<TView>(new TDynamicLayoutView::THorizontalSpring()));
    // The button belongs to this frame, so a strong reference in its handler would keep the frame
    // alive in a cycle.
    const TWeakPtr<TPresetChooserDialogMainFrameView> self(this);
    const TPtr<TButton> close = AddTextButton(
        *options, TPoint{}, TSurfaceSize{60, 18}, TString(u"Close"),
        [self] {
          if (TPresetChooserDialogMainFrameView* frame = self.Get()) frame->CloseDialog();
        },
        TButton::THandler());
    close->SetLengths(NewFixedLength(60), NewFixedLength(18));
    options->SetSizePolicy(options->ContentSizePolicy());
    description->AddChild(options);
    FixWidthOfColumn(*description);
    row->AddChild(description);
  }
  row->SetSizePolicy(row->ContentSizePolicy());
  mpOuterColumn->AddChild(row);
  AddChild(mpOuterColumn);

  mpResizeCorner = new TWindowResizeCorner(window);
  AddChild(mpResizeCorner);
  // The content must be complete here, as later additions would not count in the minimum.
  // OnResized uses the outer column and the resize corner unchecked, so both exist before the
  // frame gets its size.
  mMinimumSize = mpOuterColumn->MinimumSize();
  SetSize(mMinimumSize.mWidth, mMinimumSize.mHeight);

  // The observers are attached before the first selection is made, because selecting a folder is
  // what fills the preset list. Direct delivery matters too: SelectCurrentPreset searches the
  // preset rows right after it selects a folder.
  mpPresetList->SelectionObservable().AddObserver(
      this, &TPresetChooserDialogMainFrameView::OnPresetSelectionChanged, kDeliverDirect);
  mpFolderList->SelectionObservable().AddObserver(
      this, &TPresetChooserDialogMainFrameView::OnFolderSelectionChanged, kDeliverDirect);
  mpChooser->PresetListChanged().AddObserver(
      this, &TPresetChooserDialogMainFrameView::OnPresetListChanged, kDeliverDirect);
  RebuildFolderTree();
  UpdateDescription();
  // The first folder is the fallback when the document has no current preset with a path, so that
  // the preset list does not open empty.
  if (!SelectCurrentPreset() && mpFolderList->ItemCount() > 0) mpFolderList->SelectIndex(0);
  SetFocusedView(mpPresetList->HasSelection() ? static_cast<TFocusRootView*>(mpPresetList.Get())
                                              : mpFolderList.Get());
}

// The chooser may live longer than this frame, so each observer added in the constructor is
// removed again.
TPresetChooserDialogMainFrameView::~TPresetChooserDialogMainFrameView() {
  mpPresetList->SelectionObservable().RemoveObserver(
      this, &TPresetChooserDialogMainFrameView::OnPresetSelectionChanged);
  mpFolderList->SelectionObservable().RemoveObserver(
      this, &TPresetChooserDialogMainFrameView::OnFolderSelectionChanged);
  mpChooser->PresetListChanged().RemoveObserver(
      this, &TPresetChooserDialogMainFrameView::OnPresetListChanged);
}

TNodeListView& TPresetChooserDialogMainFrameView::FolderList() const { return *mpFolderList; }
TNodeListView& TPresetChooserDialogMainFrameView::PresetList() const { return *mpPresetList; }

void TPresetChooserDialogMainFrameView::RebuildFolderTree() {
  // The strong reference keeps the old tree alive past SetRootNode, so that its fold states can be
  // copied to the new one.
  const TPtr<TNodeListViewNode> oldRoot(mpFolderList->RootNode());
  const TFolderNode* selected = mpFolderList->SelectedFolder();
  // The directory is copied out because the selected node belongs to the tree being replaced; the
  // new tree has other nodes for the same folder.
  const TDirectory selectedFolder = selected ? selected->Folder() : TDirectory();
  mpFolderList->SetRootNode(new TFolderRootNode(mpChooser.Get()));
  // On the first build there is no expansion or selection to restore, and the caller picks the
  // initial folder.
  if (!oldRoot) {
    mpFolderList->ClearSelection();
    return;
  }
  // Expansion comes before the search, since rows exist just for nodes in unfolded branches and
  // the folder may lie deep in one.
  mpFolderList->RestoreExpansion(oldRoot.Get());
  if (selectedFolder.IsEmpty()) return;
  for (int32_t row = 0; row < mpFolderList->ItemCount(); ++row) {
    const auto* node = dynamic_cast<const TFolderNode*>(mpFolderList->NodeAtRow(row));
    // Exactly: "bass" beside "Bass" is another folder here.
    if (node && IsSameDirectory(node->Folder(), selectedFolder)) {
      mpFolderList->SelectIndex(row);
      mpFolderList->CenterSelection();
      return;
    }
  }
}

// Without a selected folder the new root is empty and so is the list. A previous preset selection
// is dropped, so callers that want one must select it after this.
void TPresetChooserDialogMainFrameView::RebuildPresetList() {
  mpPresetList->SetRootNode(new TPresetRootNode(mpFolderList->SelectedFolder()));
  if (mpPresetList->ItemCount() > 0) mpPresetList->ScrollIntoView(0);
  mpPresetList->ClearSelection();
}

// True means that the document has a current preset with a path, not that a row for it was found.
// False leaves both lists untouched.
bool TPresetChooserDialogMainFrameView::SelectCurrentPreset() {
  TPresetDocumentNode* document = mpChooser->PresetNode();
  if (!document) return false;
  const TString path = document->SelectedPresetPath();
  if (path.IsEmpty()) return false;
  mSelectingCurrentPreset = true;
  const TDirectory presetFolder = ExtractDirectory(path);
  int32_t found = -1;
  // An exact match ends the search; otherwise the last row that contains the preset's folder wins.
  // As parents come before their children, that is the deepest visible one: for a preset in
  // Lib/Bass/Deep with Bass folded, found goes from the row of Lib to that of Bass.
  for (int32_t row = 0; row < mpFolderList->ItemCount(); ++row) {
    const auto* node = dynamic_cast<const TFolderNode*>(mpFolderList->NodeAtRow(row));
    if (!node) continue;
    if (IsSameDirectory(node->Folder(), presetFolder)) {
      found = row;
      break;
    }
    if (IsInsideDirectory(presetFolder, node->Folder())) found = row;
  }
  if (found >= 0) {
    // This rebuilds the preset list through OnFolderSelectionChanged before the call returns, so
    // the loop below already sees the new folder's rows.
    mpFolderList->SelectIndex(found);
    for (int32_t row = 0; row < mpPresetList->ItemCount(); ++row) {
      const TPresetNode* node = mpPresetList->PresetAtRow(row);
      if (node && node->Info().mPath == path) {
        mpPresetList->SelectIndex(row);
        mpPresetList->CenterSelection();
        break;
      }
    }
  } else {
    // When no folder row contains the preset, its library is looked up by name. Comparing the
    // parent with the root keeps a sub-folder of the same name from matching.
    const TString library = document->SelectedPresetLibrary();
    for (int32_t row = 0; row < mpFolderList->ItemCount(); ++row) {
      const TNodeListViewNode* node = mpFolderList->NodeAtRow(row);
      if (node && node->Parent() == mpFolderList->RootNode() && node->Name() == library) {
        mpFolderList->SelectIndex(row);
        break;
      }
    }
  }
  mSelectingCurrentPreset = false;
  return true;
}

// Without a selection a default record is returned, which PresetMenuEntries recognises by its
// negative index.
TPresetInfoAndIndex TPresetChooserDialogMainFrameView::SelectedPreset() const {
  const auto* node = dynamic_cast<const TPresetNode*>(mpPresetList->SelectedNode());
  return node ? node->Info() : TPresetInfoAndIndex();
}

void TPresetChooserDialogMainFrameView::UpdateDescription() {
  if (!mpTitle || !mpDescription) return;
  const auto* node = dynamic_cast<const TPresetNode*>(mpPresetList->SelectedNode());
  TPresetDocumentNode* document = mpChooser->PresetNode();
  if (!node || !document) {
    mpTitle->SetText(ExpandProductMacros(TString(u"No preset selected.")));
    mpDescription->SetLines(TStringList());
    return;
  }
  const TPresetInfoAndIndex& info = node->Info();
  // Presets from files are titled by file name; those without a path have just the record's name.
  mpTitle->SetText(info.mPath.IsEmpty() ? info.mName : ExtractFileNameWithoutExtension(info.mPath));
  TStringList lines = document->PresetCommentsAt(info.mIndex);
  // A preset without comments gets a stock line. Index 0, the first factory preset, is described
  // as the reset to default.
  if (lines.IsEmpty()) {
    lines.Append(ExpandProductMacros(TString(info.mIndex == 0 ? u"Reset everything to default."
                                                               : u"No description available.")));
  }
  mpDescription->SetLines(lines);
}

void TPresetChooserDialogMainFrameView::LoadPreset(const TPresetInfoAndIndex& info) {
  TPresetDocumentNode* document = mpChooser->PresetNode();
  if (!document) return;
  // The scope lasts until the function returns and so spans the change to the document.
  TPresetChooserView::TActionScope scope(mpChooser.Get());
  document->ApplyPreset(info.mIndex);
}

void TPresetChooserDialogMainFrameView::RenamePreset(const TPresetInfoAndIndex& info) {
  TPresetDocumentNode* document = mpChooser->PresetNode();
  if (!document) return;
  const TString current = ExtractFileNameWithoutExtension(info.mPath);
  const TString answer = ShowGetStringDialog(
      mWindow.Get(), ExpandProductMacros(TString(u"Rename preset")), current, false);
  // An empty or unchanged answer leaves the preset alone. The action scope opens after this, so it
  // does not span the time the dialog waits for the user.
  if (answer.IsEmpty() || answer == current) return;
  TPresetChooserView::TActionScope scope(mpChooser.Get());
  document->RenamePreset(info.mIndex, answer);
}

// Deletion goes by index, so the record must come from the current numbering.
void TPresetChooserDialogMainFrameView::DeletePreset(const TPresetInfoAndIndex& info) {
  TPresetDocumentNode* document = mpChooser->PresetNode();
  if (!document) return;
  TPresetChooserView::TActionScope scope(mpChooser.Get());
  document->DeletePreset(info.mIndex);
}

TMenuEntry::TEntries TPresetChooserDialogMainFrameView::FolderMenuEntries() {
  TMenuEntry::TEntries entries;
  const TFolderNode* node = mpFolderList->SelectedFolder();
  if (!node) return entries;
  const TDirectory folder = node->Folder();
  // The action captures a copy of the directory, so it does not depend on the node still existing
  // when the entry is chosen.
  entries.Append(BrowserMenuEntry(RevealCaption(), [folder] { RevealInFileManager(folder); }));
  return entries;
}

TMenuEntry::TEntries TPresetChooserDialogMainFrameView::PresetMenuEntries() {
  TMenuEntry::TEntries entries;
  const TPresetInfoAndIndex info = SelectedPreset();
  TPresetDocumentNode* document = mpChooser->PresetNode();
  if (info.mIndex < 0 || !document) return entries;
  const TDirectory folder = ExtractDirectory(info.mPath);
  const TString name = ExtractFileName(info.mPath);
  entries.Append(BrowserMenuEntry(RevealCaption(), [folder, name] { RevealInFileManager(folder, name); }));
  const TDirectory userFolder = document->UserPresetFolder();
  // Delete and Rename are enabled for files in the user folder or below it. Factory presets,
  // presets without a path and documents without a user folder leave both entries visible but
  // disabled.
  const bool own = !info.mPath.IsEmpty() && !userFolder.IsEmpty() &&
                   (IsSameDirectory(folder, userFolder) || IsInsideDirectory(folder, userFolder));
  const TWeakPtr<TPresetChooserDialogMainFrameView> self(this);
  // The record is copied and the frame held weakly, so choosing the entry after the frame has gone
  // does nothing.
  const TPtr<TMenuEntry> remove = BrowserMenuEntry(TString(u"Delete"), [self, info] {
    if (TPresetChooserDialogMainFrameView* frame = self.Get()) frame->DeletePreset(info);
  });
  remove->SetSecondaryText(true, TString());
  remove->SetEnabled(own);
  entries.Append(remove);
  const TPtr<TMenuEntry> rename = BrowserMenuEntry(TString(u"Rename..."), [self, info] {
    if (TPresetChooserDialogMainFrameView* frame = self.Get()) frame->RenamePreset(info);
  });
  rename->SetEnabled(own);
  entries.Append(rename);
  return entries;
}

// Shared by Escape, the Close button and auto-close; it does nothing once the window has lost its
// handle.
void TPresetChooserDialogMainFrameView::CloseDialog() {
  TViewWindow* window = mWindow.Get();
  if (window && window->HasHandle()) window->RequestClose();
}

bool TPresetChooserDialogMainFrameView::OnKeyboardEvent(const TKeyboardKey& key, int32_t released,
                                                        bool repeat) {
  // The base class gets the key first, so a focused view can use it, Escape included, before the
  // dialog does.
  if (TMainFrameView::OnKeyboardEvent(key, released, repeat)) return true;
  if (key.KeyCode() == kKeyCodeEscape) {
    // The release and the repeats of Escape are consumed without closing again, and so do not
    // reach the main window.
    if (!released && !repeat) CloseDialog();
    return true;
  }
  // Other keys go to the main window, so that its shortcuts keep working.
  const TWindowApplicationHooks& hooks = WindowApplicationHooks();
  auto* main = hooks.mpMainWindow ? dynamic_cast<TViewWindow*>(hooks.mpMainWindow()) : nullptr;
  TMainFrameView* mainFrame = main ? main->MainFrameView() : nullptr;
  // The comparison with this frame prevents endless recursion should the dialog itself be reported
  // as the main window.
  return mainFrame && mainFrame != this && mainFrame->OnKeyboardEvent(key, released, repeat);
}

// The column fills the frame and the resize corner stays at its lower right.
void TPresetChooserDialogMainFrameView::OnResized() {
  TMainFrameView::OnResized();
  mpOuterColumn->SetSize(Width(), Height());
  mpResizeCorner->SetPosition(Width() - mpResizeCorner->Width(),
                              Height() - mpResizeCorner->Height());
}

void TPresetChooserDialogMainFrameView::OnPresetSelectionChanged(TObservable*,
                                                                 TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateDescription();
}

// Runs for selections made by code as well as by the user, which the constructor and
// SelectCurrentPreset count on.
void TPresetChooserDialogMainFrameView::OnFolderSelectionChanged(TObservable*,
                                                                 TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RebuildPresetList();
}

void TPresetChooserDialogMainFrameView::OnPresetListChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  RebuildFolderTree();
  // The preset list is rebuilt even if the same folder was selected again, because its nodes still
  // carry records with the old numbers.
  RebuildPresetList();
}

// ---- the window

TPresetChooserDialog::TPresetChooserDialog(TPresetChooserView* chooser)
    : TViewWindow(DialogParentOfView(chooser), kFrameWindowKind) {
  mpMainFrame = new TPresetChooserDialogMainFrameView(this, chooser);
  const TSurfaceSize minimum = mpMainFrame->MinimumSize();
  SetMainFrameView(mpMainFrame);

  const TRect rect = chooser->AbsoluteRect();
  TWindow* owner = DialogParentOfView(chooser);
  const TPoint client = owner ? owner->ClientPosition() : TPoint{0, 0};
  // The window opens under the chooser, overlapping its edge by one pixel: a client area at 100,
  // 200 and a chooser at 20, 30 with a height of 18 give 119, 247.
  const TPoint anchor{client.mX + rect.mX - 1, client.mY + rect.mY + rect.mHeight - 1};
  TRect area;
  int32_t left = anchor.mX;
  if (KnownWorkAreaAt(TPoint{anchor.mX + 2, anchor.mY + 2}, area)) {
    // In a work area from 0 to 1920, a minimum width of 600 moves a left edge of 1500 to 1320. The
    // outer maximum wins when the area is narrower than the dialog, so the left edge stays
    // visible.
    left = std::max(std::min(left, area.mX + area.mWidth - minimum.mWidth), area.mX);
  }
  TSurfaceSize size = minimum;
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance()) {
    const TPoint stored = prefs->mPresetChooserDialogSize.Value();
    // Width and height are raised to the minimum separately, so an unset or too small stored size
    // still gives a usable window.
    size = TSurfaceSize{std::max(stored.mX, minimum.mWidth), std::max(stored.mY, minimum.mHeight)};
  }
  SetMinimumClientSize(minimum);
  SetResizable(true);
  ShowAt(TRect{left, anchor.mY, size.mWidth, size.mHeight}, false, true);
  // Recorded here so that OnDestroy has a size to store even if the window is never resized.
  mNormalSize = ClientSize();
}

TPresetChooserDialog::~TPresetChooserDialog() = default;

void TPresetChooserDialog::OnClientResized() {
  TViewWindow::OnClientResized();
  // While the window is minimized or maximized the last normal size is kept, and that is what the
  // next dialog opens with.
  if (HasHandle() && !IsMinimized() && !IsMaximized()) mNormalSize = ClientSize();
}

void TPresetChooserDialog::OnDestroy() {
  TViewWindow::OnDestroy();
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  // A width of zero means that no normal size was recorded, and the stored preference is then left
  // as it is.
  if (prefs && mNormalSize.mWidth > 0) {
    prefs->mPresetChooserDialogSize.SetValue(TPoint{mNormalSize.mWidth, mNormalSize.mHeight});
  }
}

}  // namespace velmora
