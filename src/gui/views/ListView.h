#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "document/observables/Serializable.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/views/FocusRootView.h"

namespace velmora {

class TButton;
class TDragContent;
class TScrollBar;
class TTextField;

// Where MoveSelection moves the current index.
enum TListMove : int32_t {
  kListMovePrevious = 0,
  kListMoveNext = 1,
  kListMovePageUp = 2,
  kListMovePageDown = 3,
  kListMoveFirst = 4,
  kListMoveLast = 5,
};

// A vertical list of text rows of one height: single or multiple selection
// (a sorted set of shown indexes), keyboard and mouse selection, row
// dragging with auto-scroll at the edges, drops between rows, and an
// optional search field that filters the rows by a wildcard pattern. File,
// node and popup lists derive from it and fill the hooks. GUI role.
class TListView : public TFocusRootView {
 public:
  // Gets the list's keys first; true takes the key.
  using TKeyHandler = bool (*)(void* owner, const TKeyboardKey& key, int32_t released, bool repeat);

  static constexpr int32_t kDefaultRowHeight = 13;
  // The search field's strip above the rows.
  static constexpr int32_t kSearchBarHeight = 18;
  static constexpr int32_t kScrollBarWidth = 16;
  static constexpr int32_t kAutoScrollIntervalMs = 120;
  // Mouse wheel and key flags that scroll or move a page.
  static constexpr int32_t kPageWheelFlags = 0x07;

  explicit TListView(const TList<TString>& items = TList<TString>());
  ~TListView() override;

  // ---- items
  // Replaces all items when they differ; a pending release then selects
  // nothing.
  void SetItems(const TList<TString>& items);
  // The shown items: all of them, or the matching ones while filtering.
  const TList<TString>& ShownItems() const { return mShownItems; }
  const TList<TString>& AllItems() const { return mAllItems; }
  int32_t ItemCount() const { return mShownItems.Count(); }
  // The shown item's text; callers pass an index below ItemCount.
  const TString& ItemText(int32_t index) const { return mShownItems[index]; }
  // The index in all items of a shown index; -1 outside the shown range
  // while filtering.
  int32_t UnfilteredIndex(int32_t shownIndex) const;
  bool IsFiltering() const;

  // ---- selection (indexes of shown items)
  int32_t SelectedIndex() const { return mSelection.IsEmpty() ? -1 : mSelection.Last(); }
  int32_t FirstSelectedIndex() const { return mSelection.IsEmpty() ? -1 : mSelection.First(); }
  TList<int32_t> SelectedIndexes() const { return mSelection; }
  // Asked only while something is selected.
  TString SelectedItemText() const;
  bool HasSelection() const { return !mSelection.IsEmpty(); }
  bool HasSingleSelection() const { return mSelection.Count() == 1; }
  bool HasMultipleSelection() const { return mSelection.Count() > 1; }
  bool IsSelected(int32_t index) const;
  // Clamped to -1 .. ItemCount - 1; -1 clears.
  void SelectIndex(int32_t index);
  // The current index becomes the list's last element in the caller's order.
  void SelectIndexes(const TList<int32_t>& indexes);
  void SelectRange(int32_t first, int32_t last);
  void AddIndexToSelection(int32_t index);
  void RemoveIndexFromSelection(int32_t index);
  void ClearSelection();
  void SelectFirstVisibleRow();
  bool AllowsMultiSelection() const { return mAllowsMultipleSelection; }
  void SetMultiSelection(bool allow);
  TObservableBang& SelectionObservable() { return mSelectionObservable; }
  // The row the arrow keys move from; -1 none.
  int32_t CurrentIndex() const { return mCurrentIndex; }
  // The fixed end of Shift ranges.
  int32_t Anchor() const { return mAnchor; }
  // Clamps the scroll position, the anchor, the current index and the
  // selection to the items after they or the size changed.
  void ValidateSelection();
  void MoveSelection(TListMove kind, bool extend);

  // ---- scrolling
  int32_t FirstVisibleRow() const { return mFirstVisibleRow; }
  void SetFirstVisibleRow(int32_t index);
  void ScrollIntoView(int32_t index);
  void ScrollToSelection();
  void CenterSelection();
  int32_t VisibleRowCount() const;
  TScrollBar* ScrollBar() const { return mpScrollBar.Get(); }

  // ---- geometry (absolute)
  // -1 unless the point is over a row of an item.
  int32_t RowAt(int32_t x, int32_t y) const;
  // Of a shown index, relative to the first visible row.
  TRect RowRect(int32_t index) const;
  // In the list and in none of its child views.
  bool IsOverRows(int32_t x, int32_t y) const;
  int32_t RowHeight() const { return mRowHeight; }
  void SetRowHeight(int32_t pixels);
  int32_t RowsTop() const;
  int32_t RowsHeight() const;
  int32_t RowsWidth() const;

  // ---- search
  void ShowSearchField();
  void HideSearchField();
  bool IsSearchFieldShown() const { return mSearchFieldShown; }
  void FocusSearchField();
  TString SearchText() const { return mSearchText.Value(); }
  void SetSearchText(const TString& text) { mSearchText.SetValue(text); }
  TObservableBaseType<TString>& SearchTextObservable() { return mSearchText; }
  // The wildcard pattern made of the search text.
  const TString& SearchPattern() const { return mSearchPattern; }
  // An extra view left of the search field; null removes it.
  void SetSearchBarView(const TPtr<TView>& view);
  TView* SearchBarView() const { return mpSearchBarView.Get(); }
  TTextField* SearchField() const { return mpSearchField.Get(); }
  TButton* ClearButton() const { return mpClearButton.Get(); }
  // The search pattern of a search text: asterisks added at the ends that
  // lack one.
  static TString SearchPatternOf(const TString& text);

  // ---- behaviour switches
  void SetKeyHandlerOwner(void* owner, TKeyHandler handler) {
    mpKeyHandlerOwner = owner;
    mpKeyHandler = handler;
  }
  void DisableDragAutoScroll() { mDragAutoScroll = false; }
  void EnableExternalDragScroll() { mExternalDrags = true; }
  // The pending release selects nothing.
  void MarkPressHandled() { mPressHandled = true; }
  void UseValueBoxColors();
  TFontRole FontRole() const { return mFontRole; }
  void SetFontRole(TFontRole role) { mFontRole = role; }
  TColor TextColor() const;
  TColor BackgroundColor() const;

  // ---- what subclasses fill in
  // Both re-filter.
  virtual void OnItemsChanged();
  virtual void OnSearchChanged();
  // Whether the item (an index in all items) shows while filtering; lists
  // that filter their items themselves keep every one.
  virtual bool ItemMatchesSearch(int32_t index) const;
  virtual void OnScrolled() {}
  virtual void OnSelectionChanged() {}
  virtual void OnRowClicked(int32_t /*index*/, int32_t /*flags*/) {}
  // Double click and Return.
  virtual void OnRowActivated(int32_t /*index*/, int32_t /*flags*/) {}
  virtual int32_t RowWidth() const { return RowsWidth(); }
  // Y is the row's absolute top.
  virtual void DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
                       const TColor& backColor);
  virtual void OnRowsDrawn(TSurface& /*surface*/) {}
  virtual bool CanDragRows(const TList<int32_t>& /*indexes*/) { return false; }
  virtual TPtr<TDragContent> CreateDragContent(const TList<int32_t>& /*indexes*/) {
    return TPtr<TDragContent>();
  }
  // Row 0 .. ItemCount: the drop lands before that row.
  virtual void OnDropAtRow(int32_t /*x*/, int32_t /*y*/, TDragContent* /*content*/,
                           int32_t /*modifiers*/, int32_t /*row*/) {}

  // ---- view hooks
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDragEnter(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragLeave(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragOver(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragCancelled(TDragContent* content) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  void OnTimer() override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  TString ToolTip() const override;
  void OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining, bool focused) override;
  // The rows area, full height below the search field.
  TRect FocusFrameRect() const override;
  // A click that focuses the list keeps a multiple selection.
  bool SwallowsFocusClick(int32_t x, int32_t y, int32_t flags) const override;

 protected:
  // Rebuilds the shown items from all items and the search pattern, keeping
  // a single selected item selected when it still shows.
  void UpdateFilter();
  // The drop row of a point: 0 .. ItemCount.
  int32_t DropRowAt(int32_t y) const;

 private:
  void NotifySelectionChange(const TList<int32_t>& selection);
  void InvalidateSelectionArea();
  void InvalidateRowGrown(int32_t index);
  void LayOut();
  void ScrollByRows(int32_t rows);
  bool IsDropMarkerShown(int32_t& row) const;
  void OnSearchTextChanged(TObservable* sender, TNotificationKind kind);
  static bool SearchFieldKeyHandler(void* object, const TKeyboardKey& key, int32_t released,
                                    bool repeat);
  bool OnSearchFieldKey(const TKeyboardKey& key, int32_t released, bool repeat);
  int32_t ScrollRange() const { return ItemCount(); }
  void WriteFirstVisibleRow(int32_t index) { SetFirstVisibleRow(index); }

  TList<TString> mShownItems;
  TList<TString> mAllItems;
  TList<int32_t> mShownToAll;
  TList<int32_t> mSelection;
  int32_t mFirstVisibleRow = 0;
  int32_t mCurrentIndex = -1;
  int32_t mAnchor = 0;
  bool mAllowsMultipleSelection = false;
  bool mDragAutoScroll = true;
  bool mExternalDrags = false;
  bool mPressHandled = false;
  bool mSearchFieldShown = false;
  void* mpKeyHandlerOwner = nullptr;
  TKeyHandler mpKeyHandler = nullptr;
  TFontRole mFontRole = TFontRole::kStandard;
  int32_t mRowHeight = kDefaultRowHeight;
  int32_t mBackColorIndex = 0;
  int32_t mTextColorIndex = 1;
  TPtr<TScrollBar> mpScrollBar;
  TPtr<TTextField> mpSearchField;
  TPtr<TButton> mpClearButton;
  TPtr<TView> mpSearchBarView;
  TObservableBaseType<TString> mSearchText;
  TString mSearchPattern;
  TObservableBang mSelectionObservable;
};

}  // namespace velmora
