/*
 * Shows the files of one folder and turns selection, clicks, keys and menu choices into requests
 * to the browser that owns the list. Changes of folder, filters or listing mode are stored and
 * take effect in RefreshList, which refreshes the root node or replaces it and carries the
 * selection over. A selected file is not reported at once: the selection handlers note it down,
 * and OnTimer delivers it, after a pause where one is asked for. Drawing and the tool tip take
 * their column widths from ColumnsAt, so both judge the room for a name alike. The browser may be
 * null, and it is tested before each call to it.
 */
#include "editors/browser/FileListView.h"

#include <algorithm>

#include "editors/browser/DirOrFileDialogs.h"
#include "editors/browser/DiskBrowserKeyBindings.h"
#include "editors/browser/DiskBrowserView.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/DateTime.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/widgets/DragImages.h"

namespace velmora {

namespace {

// Rows start this far from the list's left edge, as in every node list.
constexpr int32_t kFileRowMargin = 2;
// Lower bound of the measured widths: a text of 50 pixels plus the gap of 8 still gets 64, one of
// 70 gets 78.
constexpr int32_t kLeastColumnWidth = 64;
constexpr int32_t kColumnGap = 8;
constexpr int kAlignLeft = 0;
constexpr int kAlignRight = 1;

bool IsFolderRowNode(const TNodeListViewNode* node) {
  return dynamic_cast<const TFlatDirectoryNode*>(node) != nullptr;
}

// The icon a row draws: only a node with both icons has one.
TBitmap* RowIcon(const TNodeListViewNode* node, bool selected) {
  if (!node->Icon() || !node->SelectedIcon()) {
    return nullptr;
  }
  return selected ? node->SelectedIcon() : node->Icon();
}

// A row without an icon gives it no room, so the text moves up to the indent.
int32_t IconWidth(TBitmap* icon) { return icon ? SafeBitmapSize(icon).mWidth : 0; }

}  // namespace

// Defined here because it needs the complete row class, which the browser interface only declares
// by name.
TPtr<TFileListViewNode> TFileListBrowser::CreateFileNode(const TString& folder,
                                                         const TPtr<TFileProperties>& entry) {
  return TPtr<TFileListViewNode>(new TFileListViewNode(folder, entry));
}

TFileListView::TFileListView(TFileListBrowser* browser) : mpBrowser(browser) {
  HideRootRow();
  SetFoldersBold(false);
  SetRowHeight(kDefaultRowHeight);
  SetMultiSelection(true);
  DisableSearchExpansion();
  DisableDragAutoScroll();
  // Both clocks start at the present time. Left at zero, the idle interval would look long past at
  // the first timer tick. They are set before the timer starts.
  mSelectionClock = mIdleClock = TGuiEventTarget::Now();
  StartMillisecondTimer(kTimerMs);
}

TFileListView::~TFileListView() = default;

// ---- folder and listing

void TFileListView::SetDirectory(const TDirectory& folder) {
  // A folder that cannot be reached leaves the present folder and its rows as they are.
  if (!folder.Exists()) {
    ShowWarningMessage(TString::Format(u"Failed to access directory '%s'", folder.Path()),
                       TString());
    return;
  }
  // Scroll position and selection are dropped only for another folder; naming the present one
  // again merely refreshes. The selection goes before RefreshList, which would otherwise try to
  // carry it over.
  if (IsDifferentDirectory(folder, mFolder)) {
    mFolder = folder;
    SetFirstVisibleRow(0);
    ClearSelection();
  }
  RefreshList();
}

void TFileListView::SetListing(const TStringList& filters, const TStringList& extraFilters,
                               bool showAll, TDiskBrowserSortOption sortOption, bool refreshNow) {
  // Equal settings return early and spare a reading of the folder, even when refreshNow is true.
  if (filters == mFilters && extraFilters == mExtraFilters && showAll == mShowAll &&
      sortOption == mSortOption) {
    return;
  }
  mFilters = filters;
  mExtraFilters = extraFilters;
  mShowAll = showAll;
  mSortOption = sortOption;
  // Without a refresh the new settings wait in the members. The next RefreshList sees through
  // RootMayStay that the root differs and builds another.
  if (refreshNow) {
    RefreshList();
  }
}

void TFileListView::SetListingMode(TFileListRootNode::TListingMode mode) {
  if (mode == mListingMode) {
    return;
  }
  mListingMode = mode;
  RefreshList();
}

// The order matters: the root ranks extensions by their place in this list, so the main filters'
// files come before the dimmed extra ones.
TStringList TFileListView::Patterns() const {
  TStringList patterns = mFilters;
  for (const TString& filter : mExtraFilters) {
    patterns.Append(filter);
  }
  return patterns;
}

// A root takes its folder, mode, patterns and sort option at construction and has no setters for
// them, so a difference in one of these calls for a new root. A list without a root fails the
// first test.
bool TFileListView::RootMayStay() const {
  const auto* root = dynamic_cast<const TFileListRootNode*>(RootNode());
  return root && IsSameDirectory(root->Folder(), mFolder) && root->ListingMode() == mListingMode &&
         root->Patterns() == Patterns() && root->ShowsAllFiles() == mShowAll &&
         root->SortOption() == mSortOption;
}

void TFileListView::RefreshList() {
  if (mFolder.IsEmpty()) {
    return;
  }
  // Keeps the list alive to the end of the method, should a callback along the way drop the last
  // other reference.
  const TPtr<TFileListView> keep(this);
  // The selection follows its nodes: kept rows stay selected.
  TNodeListViewNode::TNodes selected;
  // Nodes are remembered because row numbers change with the listing. The references also keep a
  // removed node's address from being reused, so RowOfNode cannot take a new node for an old one.
  for (const int32_t row : SelectedIndexes()) {
    if (TNodeListViewNode* node = NodeAtRow(row)) {
      selected.Append(TPtr<TNodeListViewNode>(node));
    }
  }
  if (RootMayStay()) {
    RootNode()->RefreshUnfolded();
    RebuildRows();
  } else {
    TFileListBrowser* browser = mpBrowser;
    // The root stores this maker and uses it at each refresh, so the browser behind the pointer
    // must live as long as the root does.
    TFileNodeMaker maker = [browser](const TString& folder, const TPtr<TFileProperties>& entry) {
      return browser ? browser->CreateFileNode(folder, entry)
                     : TPtr<TFileListViewNode>(new TFileListViewNode(folder, entry));
    };
    SetRootNode(new TFileListRootNode(std::move(maker), mListingMode, mFolder, mFolder.Path(),
                                      Patterns(), mShowAll, mSortOption));
  }
  TList<int32_t> rows;
  for (const TPtr<TNodeListViewNode>& node : selected) {
    const int32_t row = RowOfNode(node.Get());
    // A node whose file has gone has no row and drops out of the selection.
    if (row >= 0) {
      rows.Append(row);
    }
  }
  // Selecting the same rows again could run OnSelectionChanged and schedule another report, so a
  // plain refresh would start pre-listening anew.
  if (!(rows == SelectedIndexes())) {
    SelectIndexes(rows);
  }
  ValidateSelection();
  Invalidate();
}

// ---- names

TString TFileListView::SelectedFileName() const {
  const TNodeListViewNode* node = HasSelection() ? SelectedNode() : nullptr;
  return node ? node->Name() : TString();
}

TStringList TFileListView::SelectedFileNames() const {
  TStringList names;
  for (const int32_t row : SelectedIndexes()) {
    if (const TNodeListViewNode* node = NodeAtRow(row)) {
      names.Append(node->Name());
    }
  }
  return names;
}

// The name must match exactly, and folder rows count too. When no row has it, selection and scroll
// position stay.
void TFileListView::SelectFileByName(const TString& name) {
  for (int32_t row = 0; row < ItemCount(); ++row) {
    if (NodeAtRow(row)->Name() == name) {
      SelectIndex(row);
      ScrollIntoView(row);
      return;
    }
  }
}

// Only the main filters count. Files listed through the extra filters or by showing all files fail
// this test, and DrawRow dims them.
bool TFileListView::MatchesFilters(const TString& name) const {
  return MatchesFileExtensionFilter(name, mFilters);
}

// Nothing is put between the two parts, so the folder's path has to end in the separator.
TString TFileListView::PathOf(const TString& name) const { return mFolder.Path() + name; }

bool TFileListView::IsFileRow(int32_t row) const {
  return dynamic_cast<const TFileListViewNode*>(NodeAtRow(row)) != nullptr;
}

// ---- actions

void TFileListView::SelectAll() {
  TList<int32_t> rows;
  // With a selection, the file rows under the same parent are taken and folder rows are left out.
  // Without one, every row is selected, ".." included.
  if (HasSelection()) {
    const TNodeListViewNode* parent = SelectedNode()->Parent();
    for (int32_t row = 0; row < ItemCount(); ++row) {
      if (IsFileRow(row) && NodeAtRow(row)->Parent() == parent) {
        rows.Append(row);
      }
    }
  } else {
    for (int32_t row = 0; row < ItemCount(); ++row) {
      rows.Append(row);
    }
  }
  SelectIndexes(rows);
}

void TFileListView::RenameSelected() {
  // Pre-listening stops before the dialog can touch the file; DeleteSelected does the same.
  if (mpBrowser) {
    mpBrowser->StopPrehearing();
  }
  // The ".." row names the parent folder: it keeps its name.
  const TString name = HasSingleSelection() ? SelectedFileName() : TString();
  if (!name.IsEmpty() && name != u"..") {
    const TPtr<TRenameDirOrFileDialog> dialog(
        new TRenameDirOrFileDialog(mpBrowser, mFolder.Path(), name));
  }
}

void TFileListView::CreateNewDirectory() {
  const TPtr<TNewDirectoryDialog> dialog(new TNewDirectoryDialog(mpBrowser, mFolder.Path()));
}

void TFileListView::DeleteSelected() {
  if (mpBrowser) {
    mpBrowser->StopPrehearing();
  }
  // The ".." row names the parent folder: never sent to the Recycle Bin.
  TStringList names = SelectedFileNames();
  // Runs backwards, so a removal does not shift the names still to be looked at.
  for (int i = names.Count() - 1; i >= 0; --i) {
    if (names[i] == u"..") {
      names.RemoveAt(i);
    }
  }
  if (names.IsEmpty()) {
    return;
  }
  const TString caption(u"Confirm File Delete");
  // Both tests are needed: with ".." and one file selected, one name is left but two rows are, and
  // the question for several files is asked.
  if (names.Count() == 1 && HasSingleSelection()) {
    const TString path = PathOf(names[0]);
    // Only the answer 1 goes ahead; with another answer the method ends before the disk is
    // touched.
    if (AskYesNo(
            TString::Format(u"Are you sure that you want to send '%s' to the Recycle Bin?", path),
            caption) != 1) {
      return;
    }
    if (MoveToRecycleBin(path)) {
      ClearSelection();
    } else {
      ShowErrorMessage(
          TString::Format(u"Failed to send the file '%s' to the Recycle Bin (unknown error).",
                          path),
          TString());
    }
  } else {
    if (AskYesNo(
            TString(u"Are you sure that you want to send all selected files to the Recycle Bin?"),
            caption) != 1) {
      return;
    }
    bool allMoved = true;
    // The first failure ends the loop. If the third of five files fails, two have been moved and
    // the last two are not tried.
    for (const TString& name : names) {
      if (!MoveToRecycleBin(PathOf(name))) {
        allMoved = false;
        break;
      }
    }
    if (allMoved) {
      ClearSelection();
    } else {
      ShowErrorMessage(
          TString(u"Failed to send at least one of the files to the Recycle Bin (unknown error)."),
          TString());
    }
  }
  // Runs after a failure as well, since some of the files may have been moved by then.
  RefreshList();
}

void TFileListView::RevealSelected() {
  // Without a selection, or on the "..", the folder itself is shown with no file picked out.
  const TString name = HasSelection() ? SelectedFileName() : TString();
  if (name.IsEmpty() || name == u"..") {
    RevealInFileManager(mFolder);
    return;
  }
  RevealInFileManager(mFolder, name);
}

// ---- pre-listening

void TFileListView::ScheduleFileSelected(bool waitForPause, bool explicitly) {
  // Folder and name are stored now, so the report still names this file if the list changes before
  // the timer runs. Each call replaces the waiting report and restarts the pause: moving quickly
  // through ten files reports only the last.
  mSelectionClock = TGuiEventTarget::Now();
  mReportFolder = mFolder;
  mReportName = SelectedFileName();
  mReportPending = true;
  mWaitForPause = waitForPause;
  mExplicit = explicitly;
  // The idle interval restarts too, so it is counted from this selection.
  mIdleClock = mSelectionClock;
}

// OnTimer looks only at the pending flag; the other members are emptied so that no old folder or
// name lingers.
void TFileListView::CancelFileSelected() {
  mSelectionClock = TGuiEventTarget::Now();
  mReportFolder = TDirectory();
  mReportName.Clear();
  mReportPending = false;
  mExplicit = false;
}

void TFileListView::OnSelectionChanged() {
  TNodeListView::OnSelectionChanged();
  // Only a single row can be reported; an empty or multiple selection withdraws what was waiting.
  if (!HasSingleSelection()) {
    CancelFileSelected();
  } else if (HoldsMouseCapture(this)) {
    // With the mouse captured nothing is scheduled here; only the pause of a waiting report is
    // lifted. For a click, OnMouseDown schedules the report itself.
    mWaitForPause = false;
  } else if (IsDragging()) {
    CancelFileSelected();
  } else {
    ScheduleFileSelected(true, false);
  }
}

void TFileListView::OnTimer() {
  TNodeListView::OnTimer();
  // A hidden list neither idles nor reports. A waiting report stays pending and goes out once the
  // list is shown again.
  if (!IsShownInTree()) {
    return;
  }
  const uint64_t now = TGuiEventTarget::Now();
  if (now - mIdleClock > kPrehearIdleMs) {
    mIdleClock = now;
    if (mpBrowser) {
      mpBrowser->PrehearIdle();
    }
  }
  // With the pause asked for, the report goes out at the first tick after more than
  // kPrehearPauseMs; without it, at the next tick.
  if (!mReportPending || (mWaitForPause && now - mSelectionClock <= kPrehearPauseMs)) {
    return;
  }
  // Cleared before the browser is called: if FileSelected changes the selection, the report
  // scheduled by that must survive.
  mReportPending = false;
  mIdleClock = now;
  if (mpBrowser) {
    mpBrowser->PrehearIdle();
    mpBrowser->FileSelected(mReportFolder, mReportName, mExplicit);
  }
}

void TFileListView::OnRowActivated(int32_t /*index*/, int32_t /*flags*/) {
  if (HasSingleSelection() && mpBrowser) {
    TStringList paths;
    // The first flag lets the browser read the with-options choice from the Control key, unlike
    // LoadSelected, where the menu entry decides it.
    paths.Append(PathOf(SelectedFileName()));
    mpBrowser->LoadFiles(paths, true, false);
  }
  // The file has been activated, so the report that its click scheduled is withdrawn and does not
  // follow the loading.
  mReportPending = false;
}

// ---- input

bool TFileListView::CanAcceptDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* content,
                                  int32_t /*flags*/) {
  // Only a drag that began in this very list is accepted; a missing content is refused.
  return content && content->SourceView() == this;
}

bool TFileListView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  // The base class may run actions that release the list, and members are still read afterwards.
  const TPtr<TFileListView> keep(this);
  const bool handled = TNodeListView::OnMouseDown(x, y, flags);
  // A click on the row already selected changes no selection, so OnSelectionChanged would stay
  // silent; scheduling here lets the same file be heard again. Repeated clicks and clicks on a
  // fold icon are left out.
  if (IsOverRows(x, y) && !IsRepeatedClick(flags) && !FoldIconAt(x, y) && HasSingleSelection()) {
    const int32_t row = RowAt(x, y);
    if (row >= 0 && row == SelectedIndex()) {
      ScheduleFileSelected(true, false);
    }
  }
  return handled;
}

bool TFileListView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  // The second press of a double click does not open another menu.
  if (IsRepeatedClick(flags)) {
    return false;
  }
  ShowContextMenu(TPoint{x, y});
  return true;
}

TKeyBindingScope TFileListView::KeyBindingScope() const {
  // Through the reference typeid gives the browser's concrete class, so the list answers to the
  // key bindings of the browser it sits in.
  return mpBrowser ? &typeid(*mpBrowser) : TNodeListView::KeyBindingScope();
}

bool TFileListView::OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  // The browser is asked first, so a key it leaves to the bindings does not reach the list's own
  // shortcuts below.
  if (mpBrowser && mpBrowser->LeavesKeysToBindings(key, released, repeat)) {
    return false;
  }
  // Control must be the only modifier: with Shift held as well, the key goes to the base class.
  if (AllowsMultiSelection() && key.Modifiers() == kKeyModifierControl) {
    // Letters come as key codes or, typed, as characters.
    char16_t c = ToLowerChar(key.Character());
    if (key.KeyCode() >= kKeyCodeA && key.KeyCode() <= kKeyCodeZ) {
      // A key code in the letter range overrides the character: kKeyCodeA + 3 gives 'd'.
      c = char16_t(u'a' + (key.KeyCode() - kKeyCodeA));
    }
    if (c == u'a' || c == u'd') {
      // Releases and repeats do nothing but still count as handled, so the base class does not see
      // parts of a shortcut.
      if (!released && !repeat) {
        if (c == u'a') {
          SelectAll();
        } else {
          ClearSelection();
        }
      }
      return true;
    }
  }
  return TNodeListView::OnKeyboardEvent(key, released, repeat);
}

// One file row is enough to start a drag; CreateDragContent then leaves the folder rows out.
bool TFileListView::CanDragRows(const TList<int32_t>& indexes) {
  for (const int32_t row : indexes) {
    if (IsFileRow(row)) {
      return true;
    }
  }
  return false;
}

TPtr<TDragContent> TFileListView::CreateDragContent(const TList<int32_t>& indexes) {
  TList<TFileListViewNode*> rows;
  for (const int32_t index : indexes) {
    if (auto* row = dynamic_cast<TFileListViewNode*>(NodeAtRow(index))) {
      rows.Append(row);
    }
  }
  if (mpBrowser) {
    // A content from the browser takes precedence; null falls through to a drag of plain paths.
    if (TPtr<TDragContent> content = mpBrowser->CreateDragContent(rows)) {
      return content;
    }
  }
  constexpr int32_t kImageLeft = -12;
  constexpr int32_t kFolderTextWidth = 100;
  // The folder is shortened once, to 100 pixels, and put before each row's text, so long paths do
  // not hide the file names.
  const TString folderText =
      FitTextMiddleToWidth(mFolder.Path(), kFolderTextWidth, TFontRole::kStandard);
  TList<TString> paths;
  TDragContent::TDragImages images;
  int32_t y = 0;
  for (TFileListViewNode* row : rows) {
    paths.Append(PathOf(row->Name()));
    const TPtr<TView> text(new TDefaultDragImage(folderText + row->DisplayText()));
    const TPtr<TView> image(new TCaptureView(text.Get()));
    images.Append(TDragContent::TDragImage(image, TPoint{kImageLeft, y}));
    // Each image is placed above the one before: with images 16 pixels high, y runs 0, -17, -34.
    y -= image->Height() + 1;
  }
  return TPtr<TDragContent>(new TFileDragContent(this, paths, images));
}

// ---- columns and drawing

int32_t TFileListView::DateColumnWidth() const {
  // A negative width means not measured yet. Today's date stands in for all dates, and the result
  // is kept for later calls.
  if (mDateColumnWidth < 0) {
    mDateColumnWidth =
        std::max(kLeastColumnWidth,
                 TextWidthInRole(DateToLocaleString(TDate::Today()), FontRole()) + kColumnGap);
  }
  return mDateColumnWidth;
}

int32_t TFileListView::SizeColumnWidth() const {
  // The sample is what FileListSizeText gives for 100999 KB, so sizes of up to six digits set the
  // width.
  if (mSizeColumnWidth < 0) {
    mSizeColumnWidth = std::max(kLeastColumnWidth,
                                TextWidthInRole(TString(u"100.999 KB"), FontRole()) + kColumnGap);
  }
  return mSizeColumnWidth;
}

// The parameter is where the name starts. When room is short the date gives way first, then the
// size; a width of 0 means hidden. With a width of 300, a start of 20 and two columns of 64, the
// name keeps 152 pixels, and both stay only if that exceeds kLeastNameWidth.
TFileListView::TColumns TFileListView::ColumnsAt(int32_t x) const {
  const bool showSize = mpBrowser && mpBrowser->ShowSize();
  const bool showDate = mpBrowser && mpBrowser->ShowModificationDate();
  const int32_t width = RowWidth() - kFileRowMargin;
  TColumns columns;
  bool sizes = showSize;
  bool dates = showDate;
  if (sizes) {
    if (dates && width - x - SizeColumnWidth() - DateColumnWidth() <= kLeastNameWidth) {
      dates = false;
    }
    if (width - x - SizeColumnWidth() <= kLeastNameWidth) {
      sizes = false;
    }
  } else if (dates && width - x - DateColumnWidth() <= kLeastNameWidth) {
    dates = false;
  }
  columns.mSize = sizes ? SizeColumnWidth() : 0;
  columns.mDate = dates ? DateColumnWidth() : 0;
  return columns;
}

// Must add up the same parts as DrawRow does for its x, or the tool tip would misjudge whether a
// name fits.
int32_t TFileListView::RowTextStart(int32_t row) const {
  const TNodeListViewNode* node = NodeAtRow(row);
  if (!node) {
    return 0;
  }
  int32_t x = RowIndent(row);
  if (!IsFlat() && !IsFolderRowNode(node)) {
    x += IndentWidth();
  }
  return x + IconWidth(RowIcon(node, IsSelected(row)));
}

// Three parts text and one part background in each channel: 200 over 40 gives (600 + 40) / 4 =
// 160.
TColor TFileListView::DimmedColor(const TColor& text, const TColor& back) {
  const auto mix = [](int32_t t, int32_t b) { return std::clamp((3 * t + b) / 4, 0, 255); };
  return TColor(mix(text.mRed, back.mRed), mix(text.mGreen, back.mGreen),
                mix(text.mBlue, back.mBlue));
}

void TFileListView::DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
                            const TColor& backColor) {
  const TNodeListViewNode* node = NodeAtRow(index);
  TSkin* skin = TSkin::Instance();
  if (!node || !skin) {
    return;
  }
  const bool folderRow = IsFolderRowNode(node);
  const bool selected = IsSelected(index);
  // Folder rows keep the full text color, as the filters speak of files only.
  const TColor color =
      !folderRow && !MatchesFilters(node->Name()) ? DimmedColor(textColor, backColor) : textColor;
  const int32_t left = AbsoluteOrigin().mX + kFileRowMargin;
  const int32_t width = RowWidth() - kFileRowMargin;
  const int32_t height = RowHeight();
  int32_t x = RowIndent(index);
  if (!IsFlat() && !folderRow) {
    x += IndentWidth();
  }
  if (TBitmap* icon = RowIcon(node, selected)) {
    if (auto* recolorable = dynamic_cast<TRecolorableBitmap*>(icon)) {
      // The rows share one bitmap, so its colors are set anew right before each drawing. An
      // unselected folder takes the theme's folder color, the others the row's text color.
      recolorable->SetRecolorColors(
          selected || !folderRow ? color : MainThemeColor(TSkinColors::kFolder), backColor);
    }
    const TSurfaceSize size = SafeBitmapSize(icon);
    // The icon is centered in the row: one of 12 pixels in a row of 18 starts 3 below the top.
    DrawBitmapSafely(icon, surface, TPoint{left + x, y + (height - size.mHeight) / 2},
                     node->IconOpacity());
    x += size.mWidth;
  }
  const TFontRole role = FontRole();
  if (folderRow) {
    // Folder rows have no size or date, so the name may run to the right edge.
    if (width - x > 0) {
      skin->DrawText(surface, TRect{left + x, y, width - x, height},
                     FitTextToWidth(node->DisplayText(), width - x, role), kAlignLeft, color, role);
    }
    return;
  }
  const TColumns columns = ColumnsAt(x);
  const int32_t nameWidth = width - columns.mSize - columns.mDate - x;
  if (nameWidth > 0) {
    // The text is fitted to 2 pixels less than its field, which keeps it clear of the next column;
    // ToolTip adds the same 2.
    skin->DrawText(surface, TRect{left + x, y, nameWidth, height},
                   FitTextToWidth(node->DisplayText(), nameWidth - 2, role), kAlignLeft, color,
                   role);
  }
  const auto* file = dynamic_cast<const TFileListViewNode*>(node);
  if (!file) {
    return;
  }
  // The columns hang on the right edge, the date outermost. With a width of 300 and both at 64,
  // the size starts at 172 and the date at 236.
  if (columns.mSize != 0 && width - columns.mDate - x > 0) {
    skin->DrawText(surface,
                   TRect{left + width - columns.mDate - columns.mSize, y, columns.mSize, height},
                   FileListSizeText(file->Entry().mSize), kAlignRight, color, role);
  }
  if (columns.mDate != 0 && width - x > 0) {
    skin->DrawText(surface, TRect{left + width - columns.mDate, y, columns.mDate, height},
                   DateToLocaleString(file->Entry().mModificationDate), kAlignRight, color, role);
  }
}

TString TFileListView::ToolTip() const {
  const TPoint mouse = LastMousePoint();
  const int32_t row = RowAt(mouse.mX, mouse.mY);
  if (row < 0 || !IsOverRows(mouse.mX, mouse.mY) || !IsFileRow(row)) {
    return TNodeListView::ToolTip();
  }
  const TNodeListViewNode* node = NodeAtRow(row);
  const int32_t x = RowTextStart(row);
  const TColumns columns = ColumnsAt(x);
  const TString text = node->DisplayText();
  // The name is shown only when the row cuts it off. In a row of 302 pixels, 300 are usable; a
  // start of 20, a text of 160 and columns of 128 plus 2 make 310, so the tip appears.
  if (RowWidth() - kFileRowMargin <
      x + TextWidthInRole(text, FontRole()) + columns.mSize + columns.mDate + 2) {
    return text;
  }
  return TNodeListView::ToolTip();
}

// ---- context menu

namespace {

TPtr<TMenuEntry> FileMenuEntry(const char16_t* caption, const TMenuEntry::TAction& action,
                               bool lineAbove = false) {
  return NewMenuEntry(TString::Format(TString(caption)), action, lineAbove);
}

// The entry shows the key of the browser's binding beside its caption;
// its own action still runs.
TPtr<TMenuEntry> WithKeyHint(const TPtr<TMenuEntry>& entry, TDiskBrowserCommand command) {
  entry->SetFunctionHandler(DiskBrowserKeyHandler(command));
  return entry;
}

}  // namespace

void TFileListView::LoadSelected(bool withOptions) {
  // The paths of all selected rows go to the browser in one call. The false keeps the Control key
  // out of it: the caller's withOptions decides.
  if (!HasSelection() || !mpBrowser) {
    return;
  }
  TStringList paths;
  for (const TString& name : SelectedFileNames()) {
    paths.Append(PathOf(name));
  }
  mpBrowser->LoadFiles(paths, false, withOptions);
}

TMenuEntry::TEntries TFileListView::ContextMenuEntries() {
  // The entries hold the list weakly: a menu may outlive it.
  const TWeakPtr<TFileListView> list(this);
  // Binds a method to the list for use as an action; once the list is gone the action does
  // nothing.
  const auto on = [list](void (TFileListView::*action)()) {
    return [list, action] {
      if (TFileListView* view = list.Get()) (view->*action)();
    };
  };
  // The same for queries: without the list the answer is false, which leaves the entry disabled.
  const auto when = [list](bool (TFileListView::*query)() const) {
    return [list, query] {
      const TFileListView* view = list.Get();
      return view && (view->*query)();
    };
  };
  TFileListBrowser* browser = mpBrowser;
  TMenuEntry::TEntries entries;
  if (mLoadEntries) {
    TPtr<TMenuEntry> load = FileMenuEntry(u"Load File(s)", [list] {
      if (TFileListView* view = list.Get()) view->LoadSelected(false);
    });
    load->SetEnabledCallback(when(&TFileListView::HasSelection));
    entries.Append(WithKeyHint(load, kLoadSelectedFiles));
    TPtr<TMenuEntry> withOptions = FileMenuEntry(u"Load File with Options", [list] {
      if (TFileListView* view = list.Get()) view->LoadSelected(true);
    });
    // Loading with options takes exactly one selected row, while plain loading accepts several.
    withOptions->SetEnabledCallback(when(&TFileListView::HasSingleSelection));
    entries.Append(WithKeyHint(withOptions, kLoadSelectedFilesWithOptions));
  }
  // The other hints name the current browser's keys: none without one.
  const bool hints = TDiskBrowserView::Current() != nullptr;
  const auto hinted = [hints](const TPtr<TMenuEntry>& entry, TDiskBrowserCommand command) {
    return hints ? WithKeyHint(entry, command) : entry;
  };
  // The line above is drawn only when the load entries precede it, so the menu does not begin with
  // a line.
  entries.Append(hinted(FileMenuEntry(u"Select All", on(&TFileListView::SelectAll), mLoadEntries),
                        kSelectAllFiles));

  TMenuEntry::TEntries sorts;
  const struct {
    const char16_t* mCaption;
    TDiskBrowserSortOption mOption;
  } sortEntries[] = {{u"Name", kSortAlphabetic}, {u"Size", kSortBySize}, {u"Date", kSortByDate}};
  for (const auto& sort : sortEntries) {
    // Copied to a local, because the callbacks are called after this loop and its table are gone.
    const TDiskBrowserSortOption option = sort.mOption;
    TPtr<TMenuEntry> entry = FileMenuEntry(sort.mCaption, [browser, option] {
      // The choice goes to the browser and not straight to the list. The check mark reads the
      // list's own option, so it moves once the new option has been handed to the list.
      if (browser) browser->ChangeSortOption(option);
    });
    entry->SetCheckedCallback([list, option] {
      const TFileListView* view = list.Get();
      return view && view->SortOption() == option;
    });
    sorts.Append(entry);
  }
  TPtr<TMenuEntry> sortMenu = TMenuEntry::ConstructSubMenu(sorts);
  sortMenu->SetCaption(TString::Format(TString(u"Sort Files")));
  sortMenu->SetSecondaryText(true, TString());
  entries.Append(sortMenu);

  TPtr<TMenuEntry> sizes = FileMenuEntry(u"Show File Sizes", [browser] {
    // The present state is read when the entry is chosen, not when the menu is built, so the
    // switch flips what holds at that moment.
    if (browser) browser->ChangeShowSize(!browser->ShowSize());
  });
  sizes->SetCheckedCallback([browser] { return browser && browser->ShowSize(); });
  entries.Append(sizes);
  TPtr<TMenuEntry> dates = FileMenuEntry(u"Show Modification Dates", [browser] {
    if (browser) browser->ChangeShowModificationDate(!browser->ShowModificationDate());
  });
  dates->SetCheckedCallback([browser] { return browser && browser->ShowModificationDate(); });
  entries.Append(dates);

  entries.Append(hinted(
      FileMenuEntry(u"Create New Directory...", on(&TFileListView::CreateNewDirectory), true),
      kCreateANewDirectory));
  TPtr<TMenuEntry> rename = FileMenuEntry(u"Rename File...", on(&TFileListView::RenameSelected));
  rename->SetEnabledCallback(when(&TFileListView::HasSingleSelection));
  entries.Append(hinted(rename, kRenameSelectedFileOrDir));
  TPtr<TMenuEntry> remove = FileMenuEntry(u"Delete File(s)...", on(&TFileListView::DeleteSelected));
  remove->SetEnabledCallback(when(&TFileListView::HasSelection));
  entries.Append(hinted(remove, kDeleteTheSelectedFileOrDir));
  entries.Append(hinted(FileMenuEntry(u"Refresh", on(&TFileListView::RefreshList), true),
                        kRescanContents));
  TPtr<TMenuEntry> reveal =
      FileMenuEntry(u"Reveal in %s...", on(&TFileListView::RevealSelected), true);
  // The file manager's name is filled in each time the menu is built.
  reveal->SetCaption(TString::Format(TString(u"Reveal in %s..."), FileManagerName()));
  entries.Append(hinted(reveal, kShowSelectedFileOrDirInFileManager));
  return entries;
}

void TFileListView::ShowContextMenu(const TPoint& point) {
  // The entries are made anew at each opening, so the key hints and the load entries fit the state
  // at that time.
  const TPtr<TContextMenu> menu(
      new TContextMenu(this, TString(u"Disk Browser Files"), ContextMenuEntries(), point, true));
}

}  // namespace velmora
