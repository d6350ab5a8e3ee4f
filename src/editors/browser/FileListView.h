#pragma once

#include <cstdint>

#include "editors/browser/FileListBrowser.h"
#include "editors/browser/FileListNodes.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/NodeListView.h"

namespace velmora {

// The disk browser's file pane: one folder's files (and in listing mode 1
// its sub-folders) with size and date columns, three sort orders, a
// context menu, Recycle Bin deletion, reveal, loading on double click and
// the pre-listening report once the selection rests. GUI role.
class TFileListView : public TNodeListView {
 public:
  // The pre-listening waits this long after the selection moved.
  static constexpr uint64_t kPrehearPauseMs = 250;
  static constexpr uint64_t kPrehearIdleMs = 5000;
  static constexpr int32_t kTimerMs = 50;
  // The name keeps more than this when columns give way.
  static constexpr int32_t kLeastNameWidth = 20;

  explicit TFileListView(TFileListBrowser* browser);
  ~TFileListView() override;

  const TDirectory& Directory() const { return mFolder; }
  // A missing folder warns and changes nothing.
  void SetDirectory(const TDirectory& folder);
  // Nothing when all four equal the current ones, refresh or not.
  void SetListing(const TStringList& filters, const TStringList& extraFilters, bool showAll,
                  TDiskBrowserSortOption sortOption, bool refreshNow);
  TFileListRootNode::TListingMode ListingMode() const { return mListingMode; }
  void SetListingMode(TFileListRootNode::TListingMode mode);
  void DisableLoadEntries() { mLoadEntries = false; }
  bool OffersLoadEntries() const { return mLoadEntries; }
  TDiskBrowserSortOption SortOption() const { return mSortOption; }

  // Lists the folder anew, keeping the rows of unchanged files and the
  // selection on them. Not the views' per-frame Refresh: a frame must not
  // read the disk.
  void RefreshList();

  TString SelectedFileName() const;
  TStringList SelectedFileNames() const;
  void SelectFileByName(const TString& name);
  // The filters alone, not the extra ones.
  bool MatchesFilters(const TString& name) const;

  void SelectAll();
  void RenameSelected();
  void CreateNewDirectory();
  void DeleteSelected();
  void RevealSelected();

  void ScheduleFileSelected(bool waitForPause, bool explicitly);
  void CancelFileSelected();
  bool IsFileSelectedPending() const { return mReportPending; }
  void ShowContextMenu(const TPoint& point);
  // The entries of the "Disk Browser Files" menu.
  TMenuEntry::TEntries ContextMenuEntries();
  // One path per selected row to the browser's LoadFiles, with-options as
  // given.
  void LoadSelected(bool withOptions);

  // The columns a row keeps when its text starts at x (0 when dropped).
  struct TColumns {
    int32_t mSize = 0;
    int32_t mDate = 0;
  };
  TColumns ColumnsAt(int32_t x) const;
  int32_t SizeColumnWidth() const;
  int32_t DateColumnWidth() const;
  // Where a row's text starts, from the rows' left edge.
  int32_t RowTextStart(int32_t row) const;

  // ---- view hooks
  // The browser's keys apply in its lists.
  TKeyBindingScope KeyBindingScope() const override;
  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  void OnTimer() override;
  TString ToolTip() const override;
  void OnSelectionChanged() override;
  void OnRowActivated(int32_t index, int32_t flags) override;
  void DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
               const TColor& backColor) override;
  bool CanDragRows(const TList<int32_t>& indexes) override;
  // The browser's drag, else the file rows' paths with their images
  // stacked upwards from the mouse.
  TPtr<TDragContent> CreateDragContent(const TList<int32_t>& indexes) override;

 private:
  bool RootMayStay() const;
  TStringList Patterns() const;
  // The rows' text colour for files outside the filters.
  static TColor DimmedColor(const TColor& text, const TColor& back);
  bool IsFileRow(int32_t row) const;
  // The full path of a row's name.
  TString PathOf(const TString& name) const;

  TDirectory mFolder;
  TStringList mFilters;
  TStringList mExtraFilters;
  bool mReportPending = false;
  bool mWaitForPause = false;
  bool mExplicit = false;
  uint64_t mSelectionClock = 0;
  uint64_t mIdleClock = 0;
  TDirectory mReportFolder;
  TString mReportName;
  mutable int32_t mDateColumnWidth = -1;
  mutable int32_t mSizeColumnWidth = -1;
  TDiskBrowserSortOption mSortOption = kSortAlphabetic;
  bool mShowAll = false;
  TFileListBrowser* mpBrowser;
  bool mLoadEntries = true;
  TFileListRootNode::TListingMode mListingMode = TFileListRootNode::kFilesOnly;
};

}  // namespace velmora
