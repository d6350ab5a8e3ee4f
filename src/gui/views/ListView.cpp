/*
 * Keeps a filtered view of a text item list and turns mouse, key, scroll and drag input into
 * selection changes on it. Items and search text flow through UpdateFilter into mShownItems, and
 * row and selection indexes count in that shown list, not in mAllItems. Selection changes go
 * through NotifySelectionChange, which relies on its callers to pass a sorted list without
 * duplicates. Scrolling rests on mFirstVisibleRow, which the geometry methods turn into pixels for
 * drawing and back into rows for hit tests. Code that changes the items, the size or the search
 * strip must validate the selection and poll the scroll bar afterwards, as LayOut and UpdateFilter
 * do. Mouse selection is split between press and release, with mPressHandled telling the release
 * whether anything is left to do.
 */
#include "gui/views/ListView.h"

#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DragContent.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextField.h"

namespace velmora {

namespace {

constexpr int32_t kListSearchFieldStyle = kBackgroundBottomLine;
constexpr int32_t kClearButtonSize = 16;
constexpr int32_t kValueBoxBackIndex = TSkinColors::kValueBoxBack;
constexpr int32_t kValueBoxFontIndex = TSkinColors::kValueBoxFont;

TRect GrownRect(const TRect& rect, int32_t by) {
  return TRect{rect.mX - by, rect.mY - by, rect.mWidth + 2 * by, rect.mHeight + 2 * by};
}

// Keys with modifiers move the list only with Shift, and only Shift alone
// extends.
bool IsPlainOrTab(const TKeyboardKey& key) {
  // Both callers pair this test with the Tab key: Tab and Shift+Tab each switch between the list
  // and its search field.
  return key.Modifiers() == kKeyModifierNone || key.Modifiers() == kKeyModifierShift;
}

}  // namespace

// Both lists start equal, so the first display needs no filter pass. The search field starts
// hidden, in step with mSearchFieldShown.
TListView::TListView(const TList<TString>& items) : mShownItems(items), mAllItems(items) {
  // The scroll bar works on the list's own state through these links. Position can be written, so
  // moving the bar ends in SetFirstVisibleRow; page and range are only read and follow the size
  // and the item count.
  auto* position =
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TListView::FirstVisibleRow),
                                TLinkedSetter<int>(this, &TListView::WriteFirstVisibleRow));
  auto* page =
      new TConstLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TListView::VisibleRowCount));
  auto* range =
      new TConstLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TListView::ScrollRange));
  mpScrollBar = TPtr<TScrollBar>(new TScrollBar(position, page, range, kScrollBarVertical, 0));
  mpScrollBar->SetAutoHide(true);
  AddChild(TPtr<TView>(mpScrollBar.Get()));

  mpSearchField = TPtr<TTextField>(new TTextField(mSearchText, kListSearchFieldStyle));
  mpSearchField->SetLiveUpdate(true);
  mpSearchField->SetPlaceholderText(TString(u"Search"));
  mpSearchField->SetToolTip(
      ExpandProductMacros(TString(u"Click and type to show matching entries only.")));
  mpSearchField->SetKeyHandler(this, &TListView::SearchFieldKeyHandler);
  mpSearchField->SetVisible(false);
  AddChild(TPtr<TView>(mpSearchField.Get()));

  const TPtr<TBitmap> clear(LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/Clear.bmp")));
  // The button's handler holds a weak pointer, so a click that comes after the list is gone does
  // nothing, and the button does not keep its own parent alive.
  const TWeakPtr<TListView> weak(this);
  mpClearButton = AddBitmapButton(
      *this, TPoint{0, 0}, TSurfaceSize{kClearButtonSize, kClearButtonSize}, clear, clear,
      [weak] {
        if (TListView* list = weak.Get()) list->SetSearchText(TString());
      },
      TButton::THandler());
  mpClearButton->SetCursor(0);
  mpClearButton->SetToolTip(TString(u"Click to reset the search field."));
  mpClearButton->SetVisible(false);

  // Changes of the search text reach the filter only through this observer, whether they come from
  // SetSearchText, the clear button or typing in the field.
  mSearchText.AddObserver(this, &TListView::OnSearchTextChanged);
}

TListView::~TListView() {
  mSearchText.RemoveObserverObject(this);
  // The field may outlive the list when someone else holds it.
  mpSearchField->SetKeyHandler(nullptr, nullptr);
}

// ---- items

void TListView::SetItems(const TList<TString>& items) {
  // Equal lists return before anything is touched, so a caller may set the same items repeatedly
  // without losing the scroll position or a pending click.
  bool same = items.Count() == mAllItems.Count();
  for (int i = 0; same && i < items.Count(); ++i) same = items[i] == mAllItems[i];
  if (same) return;
  mAllItems = items;
  OnItemsChanged();
  // OnItemsChanged is virtual and an override may not run UpdateFilter, so the selection is
  // checked against the new items here as well.
  ValidateSelection();
  ScrollToSelection();
  Invalidate();
  mPressHandled = true;
}

// A stored search text alone does not filter: the field must also be on and shown in the view
// tree. Hiding the field therefore brings all rows back while the text stays for the next time.
bool TListView::IsFiltering() const {
  return mSearchFieldShown && mpSearchField->IsShownInTree() && !mSearchText.Value().IsEmpty();
}

// With items red, blue, green and the search text "re", mShownToAll is {0, 2}, so shown index 1
// gives 2. Without a search the two lists match and the index is returned unchecked.
int32_t TListView::UnfilteredIndex(int32_t shownIndex) const {
  if (mSearchText.Value().IsEmpty() || !mSearchFieldShown) return shownIndex;
  if (shownIndex < 0 || shownIndex >= mShownToAll.Count()) return -1;
  return mShownToAll[shownIndex];
}

// ---- selection

TString TListView::SelectedItemText() const {
  const int32_t index = SelectedIndex();
  // The upper bound matters while UpdateFilter runs: the shown items are already replaced when
  // observers hear of the coming selection change, and the old index may lie past their end.
  return index >= 0 && index < ItemCount() ? mShownItems[index] : TString();
}

bool TListView::IsSelected(int32_t index) const {
  // Binary search needs mSelection in ascending order, which the selecting methods keep by
  // sorting, by building ranges upwards or by inserting in place.
  return std::binary_search(mSelection.begin(), mSelection.end(), index);
}

// Observers are told before and after the change, and the subclass hook runs in between, when
// mSelection already has its new value. Callers that move mCurrentIndex to a new row do so first,
// so the hook can read it; Shift ranges correct it afterwards.
void TListView::NotifySelectionChange(const TList<int32_t>& selection) {
  // A subclass may select while it is made, before anyone holds it.
  const TPtr<TListView> keep(ReferenceCount() > 0 ? this : nullptr);
  mSelectionObservable.NotifyBeforeChange();
  mSelection = selection;
  OnSelectionChanged();
  mSelectionObservable.NotifyAfterChange();
}

void TListView::InvalidateRowGrown(int32_t index) {
  if (index < 0) return;
  // The margin of 2 covers what is painted outside the row: the selection panel and the text box
  // reach a pixel below it. A 13-pixel row is repainted as 17 pixels.
  InvalidateAbsoluteRect(GrownRect(RowRect(index), 2));
}

// Has to run before mSelection changes, because it marks the rows that are about to lose their
// highlight. A multiple selection repaints the whole list instead of row by row.
void TListView::InvalidateSelectionArea() {
  if (mSelection.Count() > 1) {
    Invalidate();
  } else if (mSelection.Count() == 1) {
    InvalidateRowGrown(mSelection.First());
  }
}

void TListView::SelectIndex(int32_t index) {
  index = std::clamp(index, -1, ItemCount() - 1);
  // Selecting the row that is already the only one sends no notification. Only the current index
  // is refreshed, since it may have been -1.
  if (mSelection.Count() == 1 && mSelection.First() == index) {
    mCurrentIndex = index;
    return;
  }
  InvalidateSelectionArea();
  TList<int32_t> selection;
  if (index == -1) {
    // Clearing puts the anchor back to row 0, so a later Shift range has a valid fixed end.
    mAnchor = 0;
  } else {
    selection.Append(index);
    mAnchor = index;
  }
  mCurrentIndex = index;
  NotifySelectionChange(selection);
  InvalidateRowGrown(index);
}

// Takes indexes in any order, with duplicates, and stores them sorted and unique: {5, 2, 5, 3}
// becomes {2, 3, 5}, with 3 as the current index.
void TListView::SelectIndexes(const TList<int32_t>& indexes) {
  if (indexes.IsEmpty()) {
    mCurrentIndex = -1;
    if (!mSelection.IsEmpty()) {
      NotifySelectionChange(TList<int32_t>());
      Invalidate();
    }
    return;
  }
  // Indexes of no shown item are dropped: subclasses index their rows with
  // the selection.
  TList<int32_t> sorted;
  sorted.Reserve(indexes.Count());
  for (int32_t index : indexes) {
    if (index >= 0 && index < ItemCount()) sorted.Append(index);
  }
  std::sort(sorted.begin(), sorted.end());
  // std::unique only moves the distinct values to the front, so the leftovers behind them are
  // removed one by one.
  const int32_t unique =
      static_cast<int32_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
  while (sorted.Count() > unique) sorted.RemoveLast();
  const bool lastShown = indexes.Last() >= 0 && indexes.Last() < ItemCount();
  // Only a single index moves the anchor. A larger set leaves the fixed end of Shift ranges where
  // it was.
  if (indexes.Count() == 1 && lastShown) mAnchor = indexes.First();
  mCurrentIndex = lastShown ? indexes.Last() : -1;
  bool same = sorted.Count() == mSelection.Count();
  for (int i = 0; same && i < sorted.Count(); ++i) same = sorted[i] == mSelection[i];
  // The current index and the anchor are already updated here, so they follow the call even when
  // the set itself is unchanged and nobody is notified.
  if (same) return;
  NotifySelectionChange(sorted);
  Invalidate();
}

// Accepts the ends in either order and clamps both to the items. The anchor is left alone, which
// lets repeated Shift moves grow and shrink the range around it.
void TListView::SelectRange(int32_t first, int32_t last) {
  if (ItemCount() == 0) return;
  first = std::clamp(first, 0, ItemCount() - 1);
  last = std::clamp(last, 0, ItemCount() - 1);
  // Taken before the swap, so the current index is the end the caller named last. Callers that
  // pass sorted ends must set it again themselves.
  mCurrentIndex = last;
  if (first > last) std::swap(first, last);
  // The selection is sorted and unique, so it equals the range when the count matches and each
  // element is first + i.
  bool same = mSelection.Count() == last - first + 1;
  for (int i = 0; same && i < mSelection.Count(); ++i) same = mSelection[i] == first + i;
  if (same) return;
  TList<int32_t> selection;
  selection.Reserve(last - first + 1);
  for (int32_t index = first; index <= last; ++index) selection.Append(index);
  NotifySelectionChange(selection);
  Invalidate();
}

void TListView::AddIndexToSelection(int32_t index) {
  if (index < 0 || index >= ItemCount() || IsSelected(index)) return;
  TList<int32_t> selection(mSelection);
  // The insertion point keeps the order: adding 7 to {2, 5, 9} gives position 2 and the result {2,
  // 5, 7, 9}.
  const int32_t at = static_cast<int32_t>(
      std::lower_bound(selection.begin(), selection.end(), index) - selection.begin());
  selection.Insert(index, at);
  mCurrentIndex = index;
  NotifySelectionChange(selection);
  InvalidateRowGrown(index);
}

void TListView::RemoveIndexFromSelection(int32_t index) {
  if (!IsSelected(index)) return;
  TList<int32_t> selection(mSelection);
  selection.Remove(index);
  // Without a current row, the next arrow key starts from an end of the list instead of from the
  // row just removed.
  if (mCurrentIndex == index) mCurrentIndex = -1;
  NotifySelectionChange(selection);
  InvalidateRowGrown(index);
}

void TListView::ClearSelection() {
  if (mSelection.IsEmpty()) return;
  InvalidateSelectionArea();
  mCurrentIndex = -1;
  NotifySelectionChange(TList<int32_t>());
}

void TListView::SelectFirstVisibleRow() {
  // In an empty list the minimum is -1, which SelectIndex takes as a request to clear.
  SelectIndex(std::min(mFirstVisibleRow, ItemCount() - 1));
}

void TListView::SetMultiSelection(bool allow) {
  mAllowsMultipleSelection = allow;
  if (allow || mSelection.Count() <= 1) return;
  // Of several selected rows the one with the highest index survives, because the selection is
  // sorted. It is also the row SelectedIndex reported before.
  const int32_t last = mSelection.Last();
  mCurrentIndex = last;
  NotifySelectionChange(TList<int32_t>::ConstructWithElement(last));
  Invalidate();
}

void TListView::ValidateSelection() {
  const int32_t count = ItemCount();
  // The largest first row is the one that still fills the view: 20 items with 8 visible rows allow
  // 0 to 12. The position is corrected silently, so callers repaint and poll the scroll bar
  // themselves.
  mFirstVisibleRow = std::clamp(mFirstVisibleRow, 0, std::max(count - VisibleRowCount(), 0));
  if (mAnchor >= count) mAnchor = 0;
  // An empty list goes through ClearSelection, which also resets the current index and tells the
  // observers.
  if (count == 0 && !mSelection.IsEmpty()) {
    ClearSelection();
    return;
  }
  if (mCurrentIndex >= count) mCurrentIndex = -1;
  TList<int32_t> kept;
  for (int32_t index : mSelection) {
    if (index >= 0 && index < count) kept.Append(index);
  }
  // Indexes are only ever dropped in this loop, so a differing count is enough to detect a change.
  if (kept.Count() != mSelection.Count()) {
    NotifySelectionChange(kept);
    Invalidate();
  }
}

void TListView::MoveSelection(TListMove kind, bool extend) {
  const int32_t count = ItemCount();
  if (count == 0) return;
  // With no current row, moving back starts at the last row and moving forward at the first.
  // Otherwise the target is clamped: page down from row 5 with 10 visible rows and 12 items gives
  // 15, then 11.
  const bool none = mCurrentIndex < 0;
  int32_t target = 0;
  switch (kind) {
    case kListMovePrevious: target = none ? count - 1 : mCurrentIndex - 1; break;
    case kListMoveNext: target = none ? 0 : mCurrentIndex + 1; break;
    case kListMovePageUp: target = none ? count - 1 : mCurrentIndex - VisibleRowCount(); break;
    case kListMovePageDown: target = none ? 0 : mCurrentIndex + VisibleRowCount(); break;
    case kListMoveFirst: target = 0; break;
    case kListMoveLast: target = count - 1; break;
  }
  target = std::clamp(target, 0, count - 1);
  if (extend) {
    SelectRange(std::min(mAnchor, target), std::max(mAnchor, target));
    // SelectRange has made the higher end current. With the anchor at 5 and target 2 it selects 2
    // to 5 and leaves 5 as current, so without this line the next Shift+Up would start from 5
    // again.
    mCurrentIndex = target;
  } else {
    SelectIndex(target);
  }
  ScrollIntoView(target);
}

// ---- scrolling

int32_t TListView::VisibleRowCount() const {
  // Before the first layout one row is assumed. Afterwards only whole rows count: 180 pixels at 13
  // per row give 13 rows, and the remaining 11 pixels stay empty.
  if (!HasSize()) return 1;
  return std::max(RowsHeight(), 0) / mRowHeight;
}

void TListView::SetFirstVisibleRow(int32_t index) {
  index = std::clamp(index, 0, std::max(ItemCount() - VisibleRowCount(), 0));
  // An unchanged position ends here, so OnScrolled runs only when the clamped row really differs.
  if (index == mFirstVisibleRow) return;
  mFirstVisibleRow = index;
  OnScrolled();
  Invalidate();
}

// Scrolls by the smallest amount that shows the row. With 10 visible rows from 0, row 12 sets the
// first row to 3, so that it becomes the bottom one.
void TListView::ScrollIntoView(int32_t index) {
  const int32_t visible = VisibleRowCount();
  if (index >= mFirstVisibleRow && index < mFirstVisibleRow + visible) return;
  if (index < mFirstVisibleRow) {
    SetFirstVisibleRow(index);
  } else {
    SetFirstVisibleRow(std::max(index - visible + 1, 0));
  }
}

void TListView::ScrollToSelection() {
  if (HasSelection()) ScrollIntoView(SelectedIndex());
}

void TListView::CenterSelection() {
  const int32_t index = SelectedIndex();
  if (index < 0) return;
  const int32_t visible = VisibleRowCount();
  if (index >= mFirstVisibleRow && index < mFirstVisibleRow + visible) return;
  // May leave the valid range for a moment, for example -3 for row 2 with 10 visible rows.
  // ValidateSelection clamps it before OnScrolled and the repaint use it.
  mFirstVisibleRow = index - visible / 2;
  ValidateSelection();
  OnScrolled();
  Invalidate();
}

// The row is not set here: the bar refreshes its linked values, moves, and writes the position
// back through WriteFirstVisibleRow. Without the poll it could start from a stale position.
void TListView::ScrollByRows(int32_t rows) {
  mpScrollBar->PollLinks();
  mpScrollBar->ScrollBy(rows);
}

// ---- geometry

int32_t TListView::RowsTop() const {
  return AbsoluteOrigin().mY + (mSearchFieldShown ? kSearchBarHeight : 0);
}

int32_t TListView::RowsHeight() const {
  return Height() - (mSearchFieldShown ? kSearchBarHeight : 0);
}

int32_t TListView::RowsWidth() const {
  // An inactive scroll bar gives its width to the rows, so row rectangles and text fitting depend
  // on the bar's state.
  const int32_t bar = mpScrollBar->IsInactive() ? 0 : mpScrollBar->Width();
  return std::max(Width() - bar, 1);
}

TRect TListView::RowRect(int32_t index) const {
  // Rows scrolled out of view get rectangles outside the rows area. With first row 5 and 13-pixel
  // rows, row 3 lies 26 pixels above RowsTop; drawing relies on the clip to cut this off.
  return TRect{AbsoluteOrigin().mX, RowsTop() + (index - mFirstVisibleRow) * mRowHeight,
               RowsWidth(), mRowHeight};
}

bool TListView::IsOverRows(int32_t x, int32_t y) const {
  if (!ContainsPoint(x, y)) return false;
  for (const TPtr<TView>& child : Children()) {
    // Visible children such as the scroll bar and the search field cover the rows, so points on
    // them belong to the child. Hidden ones block nothing.
    if (child->IsVisible() && child->ContainsPoint(x, y)) return false;
  }
  return true;
}

int32_t TListView::RowAt(int32_t x, int32_t y) const {
  if (!IsOverRows(x, y)) return -1;
  const int32_t offset = y - RowsTop();
  // Needed before the division, which rounds towards zero: an offset of -5 would otherwise count
  // as row 0.
  if (offset < 0) return -1;
  const int32_t row = offset / mRowHeight;
  // Rejects the partial row at the bottom, which is never drawn. A hit 30 pixels down with
  // 13-pixel rows and first row 5 is row 2 of the view and index 7.
  if (row >= VisibleRowCount()) return -1;
  const int32_t index = row + mFirstVisibleRow;
  return index < ItemCount() ? index : -1;
}

int32_t TListView::DropRowAt(int32_t y) const {
  // A point above the rows (on the search field) drops before the first
  // row, never at a negative row.
  const int32_t offset = std::max(y - RowsTop(), 0);
  // The result may equal ItemCount, which means after the last row. It is thus a position for
  // inserting and not always an index into the items.
  return std::clamp(offset / mRowHeight + mFirstVisibleRow, 0, ItemCount());
}

void TListView::SetRowHeight(int32_t pixels) {
  // The height is a divisor in VisibleRowCount, RowAt and DropRowAt, so it must never reach zero.
  mRowHeight = std::max(pixels, 1);
  if (HasSize()) LayOut();
}

// ---- search

TString TListView::SearchPatternOf(const TString& text) {
  const bool starts = text.StartsWith(TString(u"*"));
  const bool ends = text.EndsWith(TString(u"*"));
  if (starts && ends) return text;
  if (starts) return text + TString(u"*");
  if (ends) return TString(u"*") + text;
  return TString(u"*") + text + TString(u"*");
}

void TListView::ShowSearchField() {
  if (mSearchFieldShown) return;
  // The flag and the field's visibility come before OnSearchChanged, because IsFiltering reads
  // both. A text kept from an earlier search filters again at once.
  mSearchFieldShown = true;
  mpSearchField->SetVisible(true);
  mpClearButton->SetVisible(true);
  if (mpSearchBarView) mpSearchBarView->SetVisible(true);
  OnSearchChanged();
  if (HasSize()) LayOut();
}

void TListView::HideSearchField() {
  if (!mSearchFieldShown) return;
  mSearchFieldShown = false;
  mpSearchField->SetVisible(false);
  mpClearButton->SetVisible(false);
  if (mpSearchBarView) mpSearchBarView->SetVisible(false);
  // The flag is already off, so this pass restores all items. The layout that follows gives the
  // strip's height back to the rows.
  OnSearchChanged();
  if (HasSize()) LayOut();
}

void TListView::FocusSearchField() { GrabKeyboardFocus(mpSearchField.Get()); }

void TListView::SetSearchBarView(const TPtr<TView>& view) {
  // The old view leaves the child list before its pointer is replaced; otherwise it would remain
  // as a child that no member refers to.
  if (mpSearchBarView) RemoveChild(mpSearchBarView.Get());
  mpSearchBarView = view;
  if (view) {
    view->SetVisible(mSearchFieldShown);
    AddChild(view);
  }
  if (HasSize() && mSearchFieldShown) LayOut();
}

void TListView::OnSearchTextChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // The pattern must be current before the filter runs, since ItemMatchesSearch reads only the
  // pattern and not the text.
  mSearchPattern = SearchPatternOf(mSearchText.Value());
  OnSearchChanged();
}

void TListView::OnItemsChanged() { UpdateFilter(); }
void TListView::OnSearchChanged() { UpdateFilter(); }

bool TListView::ItemMatchesSearch(int32_t index) const {
  return mAllItems[index].MatchesWildcardNoCase(mSearchPattern);
}

// Shown indexes lose their meaning here, so a single selection is carried over by its text. With
// red, blue, green and green selected, the text "re" leaves red and green, and the selection moves
// from index 2 to 1.
void TListView::UpdateFilter() {
  // Selection observers run during the rebuild and may drop the last outside reference to the
  // list.
  const TPtr<TListView> keep(ReferenceCount() > 0 ? this : nullptr);
  const bool remembers = HasSingleSelection();
  const TString remembered = remembers ? SelectedItemText() : TString();
  if (IsFiltering()) {
    mShownItems.ClearCount();
    mShownToAll.ClearCount();
    for (int i = 0; i < mAllItems.Count(); ++i) {
      if (!ItemMatchesSearch(i)) continue;
      mShownItems.Append(mAllItems[i]);
      mShownToAll.Append(i);
    }
  } else {
    mShownItems = mAllItems;
    mShownToAll.ReleaseAll();
  }
  if (remembers) {
    // This branch does not go through ValidateSelection, so the scroll position is clamped to the
    // new count before the selection is placed.
    mFirstVisibleRow =
        std::clamp(mFirstVisibleRow, 0, std::max(ItemCount() - VisibleRowCount(), 0));
    int32_t found = -1;
    // Among items with equal text the first one is taken.
    for (int i = 0; found < 0 && i < mShownItems.Count(); ++i) {
      if (mShownItems[i] == remembered) found = i;
    }
    if (found < 0) {
      ClearSelection();
    } else {
      SelectIndex(found);
      ScrollIntoView(found);
    }
  } else {
    ValidateSelection();
  }
  // The item count is the bar's range and may have changed just now.
  mpScrollBar->PollLinks();
  Invalidate();
}

// The field's handler is a plain function pointer, so the list travels as the void pointer that
// was given to SetKeyHandler.
bool TListView::SearchFieldKeyHandler(void* object, const TKeyboardKey& key, int32_t released,
                                      bool repeat) {
  return static_cast<TListView*>(object)->OnSearchFieldKey(key, released, repeat);
}

bool TListView::OnSearchFieldKey(const TKeyboardKey& key, int32_t released, bool repeat) {
  if (released || repeat) return false;
  const TPtr<TListView> keep(this);
  const int32_t code = key.KeyCode();
  const bool plain = key.Modifiers() == kKeyModifierNone;
  // Return ends the edit and Escape cancels it; both then hand the keyboard to the list if it
  // accepts focus. Keys not handled here return false and stay with the field.
  if ((code == kKeyCodeReturn || code == kKeyCodeEscape) && plain) {
    if (code == kKeyCodeReturn) {
      mpSearchField->EndEditing();
    } else {
      mpSearchField->CancelEditing();
    }
    if (AcceptsFocusAtCentre()) GrabKeyboardFocus(this);
    return true;
  }
  if (code == kKeyCodeTab && IsPlainOrTab(key)) {
    GrabKeyboardFocus(this);
    // Arriving by Tab with nothing selected picks the top row in view, so that the keyboard has a
    // visible starting point.
    if (!HasSelection() && ItemCount() > 0) SelectFirstVisibleRow();
    return true;
  }
  return false;
}

// ---- switches and colours

void TListView::UseValueBoxColors() {
  if (mBackColorIndex == kValueBoxBackIndex && mTextColorIndex == kValueBoxFontIndex) return;
  mBackColorIndex = kValueBoxBackIndex;
  mTextColorIndex = kValueBoxFontIndex;
  Invalidate();
}

TColor TListView::TextColor() const { return MainThemeColor(mTextColorIndex); }
TColor TListView::BackgroundColor() const { return MainThemeColor(mBackColorIndex); }

// ---- layout

void TListView::LayOut() {
  const int32_t width = Width();
  const int32_t height = Height();
  if (mSearchFieldShown) {
    const int32_t barWidth = mpSearchBarView ? mpSearchBarView->Width() : 0;
    if (mpSearchBarView) {
      mpSearchField->SetPosition(barWidth, 1);
      // Without an extra view the field starts at 1 and leaves a pixel before the button: in a
      // width of 200 it spans 1 to 183 and the button begins at 184. With an extra view 40 wide it
      // spans 40 to 184 and touches the button.
      mpSearchField->SetSize(std::max(width - barWidth - kClearButtonSize, 0), 16);
    } else {
      mpSearchField->SetPosition(1, 1);
      mpSearchField->SetSize(std::max(width - 18, 0), 16);
    }
    mpClearButton->SetPosition(width - kClearButtonSize, 0);
    // The bar starts one pixel above the rows, which begin at kSearchBarHeight.
    mpScrollBar->SetPosition(width - kScrollBarWidth, kSearchBarHeight - 1);
    mpScrollBar->SetSize(kScrollBarWidth, std::max(height - (kSearchBarHeight - 1), 0));
  } else {
    mpScrollBar->SetPosition(width - kScrollBarWidth, 0);
    mpScrollBar->SetSize(kScrollBarWidth, height);
  }
  // A new height changes the number of visible rows, so the scroll position may now lie too far
  // down. This has to happen before the bar reads it.
  ValidateSelection();
  mpScrollBar->PollLinks();
  Invalidate();
}

void TListView::OnResized() { LayOut(); }

// ---- drawing

void TListView::DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
                        const TColor& /*backColor*/) {
  TSkin* skin = TSkin::Instance();
  if (!skin) return;
  // Leaves 2 pixels free on each side of the text.
  const int32_t width = RowsWidth() - 4;
  const TString text = FitTextToWidth(mShownItems[index], width, TFontRole::kStandard);
  // Text lines are 14 high: the box reaches one pixel into the next row,
  // so that the default 13-pixel rows keep the descenders.
  skin->DrawText(surface, TRect{AbsoluteOrigin().mX + 2, y, width, mRowHeight + 1}, text, 0,
                 textColor, mFontRole);
}

// Writes row only when it returns true. The const_cast is there because CanAcceptDrop is not a
// const method, while drawing asks from a const one.
bool TListView::IsDropMarkerShown(int32_t& row) const {
  TDragContent* content = DragContent();
  if (!content || !MainFrameOf(this) || content->TargetView() != this) return false;
  const TPoint mouse = LastMousePoint();
  auto* self = const_cast<TListView*>(this);
  if (!self->CanAcceptDrop(mouse.mX, mouse.mY, content, ModifierKeys())) return false;
  // A list that is its own drag source shows the marker only if the content may return to it or
  // external drags are enabled.
  if (content->SourceView() == this && !content->CanBeDroppedOntoSource() && !mExternalDrags) {
    return false;
  }
  row = DropRowAt(mouse.mY);
  return true;
}

void TListView::Draw(TSurface& surface) {
  const TRect rows{AbsoluteOrigin().mX, RowsTop(), RowsWidth(), std::max(RowsHeight(), 0)};
  surface.FillRect(rows, BackgroundColor(), 1.0f);
  TSkin* skin = TSkin::Instance();
  const int32_t visible = VisibleRowCount();
  const TRect savedClip = surface.ClipRect();
  // The clip ends after the last whole row, so panels and text cannot run into the leftover strip
  // at the bottom.
  surface.SetClipRect(
      IntersectRects(savedClip, TRect{rows.mX, rows.mY, rows.mWidth, visible * mRowHeight}));
  // With first row 5, 10 visible rows and 12 items, last is 11. An empty list gives -1, and the
  // loops below draw nothing.
  const int32_t last = std::min(mFirstVisibleRow + visible, ItemCount()) - 1;
  if (skin) {
    const int32_t extra = mRowHeight % 2;
    // Neighbouring selected rows share one panel: {2, 3, 4, 7} is drawn as 2 to 4 and 7. This
    // works only because the selection is sorted.
    for (int i = 0; i < mSelection.Count();) {
      int j = i;
      while (j + 1 < mSelection.Count() && mSelection[j + 1] == mSelection[j] + 1) ++j;
      const int32_t first = std::max(mSelection[i], mFirstVisibleRow);
      const int32_t end = std::min(mSelection[j], last);
      if (first <= end) {
        // The panel covers the whole run even when part of it is scrolled away, so its shape does
        // not change while scrolling and the clip cuts it.
        const TRect panel{rows.mX, RowRect(mSelection[i]).mY, RowWidth(),
                          (mSelection[j] - mSelection[i] + 1) * mRowHeight + extra};
        if (HasFocusFlag()) {
          skin->DrawSelection(surface, panel, TString(), 0, 1.0f);
        } else {
          skin->DrawStandbySelection(surface, panel, TString(), 0, 1.0f);
        }
      }
      i = j + 1;
    }
  }
  const TColor text = TextColor();
  const TColor back = BackgroundColor();
  const TColor selectedText = SelectionTextColor();
  const TColor selectedBack = SelectionBackColor();
  // Text comes after all panels, since a panel drawn later would cover it.
  for (int32_t index = mFirstVisibleRow; index <= last; ++index) {
    const bool selected = IsSelected(index);
    DrawRow(surface, RowRect(index).mY, index, selected ? selectedText : text,
            selected ? selectedBack : back);
  }
  // Restored before the drop marker, which starts one pixel above its row and would lose that line
  // at the top of the list.
  surface.SetClipRect(savedClip);
  int32_t dropRow = 0;
  if (skin && IsDropMarkerShown(dropRow)) {
    const int32_t top = RowsTop() + (dropRow - mFirstVisibleRow) * mRowHeight - 1;
    skin->DrawSelection(surface, TRect{rows.mX + 2, top, RowsWidth(), 4}, TString(), 0, 1.0f);
  }
  OnRowsDrawn(surface);
}

TRect TListView::FocusFrameRect() const {
  return TRect{AbsoluteOrigin().mX, RowsTop(), RowsWidth(), std::max(RowsHeight(), 0)};
}

bool TListView::SwallowsFocusClick(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) const {
  return HasMultipleSelection();
}

void TListView::OnFocusChanged(TFocusRootView* /*losing*/, TFocusRootView* /*gaining*/,
                               bool /*focused*/) {
  // Draw picks the active or the standby panel by focus, so the selected rows need repainting
  // though the selection is the same.
  if (HasSize()) InvalidateSelectionArea();
}

TString TListView::ToolTip() const {
  const TPoint mouse = LastMousePoint();
  const int32_t row = RowAt(mouse.mX, mouse.mY);
  if (row < 0) return TString();
  const TString& text = mShownItems[row];
  // The full text appears as a tooltip only when it is too wide for its row; an empty string
  // otherwise.
  return TextWidthInRole(text, mFontRole) > RowWidth() ? text : TString();
}

// ---- mouse

bool TListView::WantsMouseCapture(int32_t x, int32_t y, int32_t /*flags*/) {
  return IsOverRows(x, y);
}

// Selects at once when that cannot destroy a multiple selection. Otherwise the decision waits for
// OnMouseUp, so that pressing on one of several selected rows can still begin a drag of all of
// them.
bool TListView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  // Set first, so that the early returns below leave nothing for the release to do.
  mPressHandled = true;
  if (!IsOverRows(x, y) || IsRepeatedClick(flags)) return false;
  const int32_t row = RowAt(x, y);
  if (row < 0) return false;
  const TPtr<TListView> keep(this);
  const bool shift = (flags & kMouseFlagShift) != 0;
  const bool control = (flags & kMouseFlagControl) != 0;
  if (mAllowsMultipleSelection && HasSingleSelection() && shift) {
    SelectRange(std::min(mAnchor, row), std::max(mAnchor, row));
    // SelectRange got sorted ends and made the higher one current; the clicked row must be the one
    // that arrow keys continue from.
    mCurrentIndex = row;
  } else if (mSelection.Count() <= 1 && (!mAllowsMultipleSelection || !control)) {
    SelectIndex(row);
    OnRowClicked(row, flags);
  } else {
    mPressHandled = false;
  }
  return true;
}

bool TListView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!HoldsMouseCapture(this) || IsRepeatedClick(flags)) return false;
  const bool pressHandled = mPressHandled;
  // The mark is used up by one release, whatever the outcome.
  mPressHandled = false;
  if (pressHandled || !IsOverRows(x, y)) return false;
  const int32_t row = RowAt(x, y);
  if (row < 0) return true;
  const TPtr<TListView> keep(this);
  // The release settles what the press postponed: Shift selects from the anchor, Control toggles
  // the row, and a plain click reduces the selection to this row.
  if (mAllowsMultipleSelection && (flags & kMouseFlagShift) && HasSelection()) {
    SelectRange(std::min(mAnchor, row), std::max(mAnchor, row));
    mCurrentIndex = row;
  } else if (mAllowsMultipleSelection && (flags & kMouseFlagControl)) {
    if (IsSelected(row)) {
      RemoveIndexFromSelection(row);
    } else {
      AddIndexToSelection(row);
    }
  } else {
    SelectIndex(row);
    OnRowClicked(row, flags);
  }
  return true;
}

bool TListView::OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
  const int32_t row = RowAt(x, y);
  if (row < 0) return false;
  const TPtr<TListView> keep(this);
  SelectIndex(row);
  // The release that follows a double click must not select or report a click again, even if
  // OnRowActivated changed the list.
  mPressHandled = true;
  OnRowActivated(row, flags);
  return false;
}

bool TListView::OnMouseDrag(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!DragThresholdPassed(x, y)) return false;
  // The row comes from where the button went down, because the pointer may have reached another
  // row by the time the threshold is passed.
  const TPoint press = CapturePoint();
  const int32_t row = RowAt(press.mX, press.mY);
  if (row < 0) return false;
  const TList<int32_t> indexes =
      IsSelected(row) ? mSelection : TList<int32_t>::ConstructWithElement(row);
  const TPtr<TListView> keep(this);
  if (!CanDragRows(indexes)) return false;
  const TPtr<TDragContent> content = CreateDragContent(indexes);
  if (!content) return false;
  // Nothing is changed until the content exists, so a refused drag leaves capture and selection
  // intact. Giving up the capture also makes OnMouseUp ignore the release that ends the drag.
  ReleaseMouseCapture(x, y, 0);
  SetDragContent(content.Get());
  SelectIndexes(indexes);
  return true;
}

bool TListView::OnMouseWheelUp(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  ScrollByRows((flags & kPageWheelFlags) ? -VisibleRowCount() : -1);
  return true;
}

bool TListView::OnMouseWheelDown(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  ScrollByRows((flags & kPageWheelFlags) ? VisibleRowCount() : 1);
  return true;
}

// ---- drag and drop onto the list

void TListView::OnDragEnter(int32_t /*x*/, int32_t /*y*/, TDragContent* /*content*/) {
  // Draw works out the drop marker from the current drag state, so entering, moving and leaving
  // only need a repaint.
  Invalidate();
}

void TListView::OnDragLeave(int32_t /*x*/, int32_t /*y*/, TDragContent* /*content*/) {
  Invalidate();
}

void TListView::OnDragOver(int32_t /*x*/, int32_t /*y*/, TDragContent* content) {
  // Auto-scroll serves only drags that started in this list. The running check keeps further moves
  // from starting the timer again; OnDrop and OnDragCancelled stop it.
  if (content && content->SourceView() == this &&
      (content->CanBeDroppedOntoSource() || mExternalDrags) && mDragAutoScroll &&
      !IsTimerRunning()) {
    StartMillisecondTimer(kAutoScrollIntervalMs);
  }
  Invalidate();
}

void TListView::OnTimer() {
  TDragContent* content = DragContent();
  if (!content || !IsShownInTree()) return;
  const TPoint mouse = LastMousePoint();
  const int32_t bottom = AbsoluteOrigin().mY + Height();
  // Content that may return to this list scrolls while the pointer is above or below it. In the
  // external mode the pointer must stay over the rows, within half a row of an edge, which is 6
  // pixels for 13-pixel rows.
  if (content->CanBeDroppedOntoSource()) {
    if (mouse.mY < RowsTop()) {
      ScrollByRows(-1);
    } else if (mouse.mY > bottom) {
      ScrollByRows(1);
    }
  } else if (mExternalDrags && IsOverRows(mouse.mX, mouse.mY)) {
    if (mouse.mY < RowsTop() + mRowHeight / 2) {
      ScrollByRows(-1);
    } else if (mouse.mY > bottom - mRowHeight / 2) {
      ScrollByRows(1);
    }
  }
}

void TListView::OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) {
  const TPtr<TListView> keep(this);
  // The row is worked out before the hook runs, so it refers to the items and scroll position as
  // they were at the moment of the drop.
  OnDropAtRow(x, y, content, flags, DropRowAt(y));
  if (mDragAutoScroll && IsTimerRunning()) StopTimer();
  Invalidate();
}

void TListView::OnDragCancelled(TDragContent* /*content*/) {
  if (mDragAutoScroll && IsTimerRunning()) StopTimer();
  Invalidate();
}

// ---- keys

bool TListView::OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  const TPtr<TListView> keep(this);
  // The outside handler comes before the release test and so sees key releases too. It may also
  // let go of the list, which is why the reference is taken first.
  if (mpKeyHandler && mpKeyHandler(mpKeyHandlerOwner, key, released, repeat)) return true;
  if (released) return false;
  const int32_t code = key.KeyCode();
  if (code == kKeyCodeTab && IsPlainOrTab(key) && mSearchFieldShown && !repeat) {
    mpSearchField->BeginEditing();
    return true;
  }
  const int32_t modifiers = key.Modifiers();
  // Without modifiers the keys pass. With modifiers, Shift must be among them and multiple
  // selection allowed; Control+Shift passes too, but moves without extending.
  if (modifiers != kKeyModifierNone &&
      (!(modifiers & kKeyModifierShift) || !mAllowsMultipleSelection)) {
    return false;
  }
  const bool extend = modifiers == kKeyModifierShift;
  switch (code) {
    case kKeyCodeUp: MoveSelection(kListMovePrevious, extend); return true;
    case kKeyCodeDown: MoveSelection(kListMoveNext, extend); return true;
    case kKeyCodePrior: MoveSelection(kListMovePageUp, extend); return true;
    case kKeyCodeNext: MoveSelection(kListMovePageDown, extend); return true;
    case kKeyCodeHome: MoveSelection(kListMoveFirst, extend); return true;
    case kKeyCodeEnd: MoveSelection(kListMoveLast, extend); return true;
    case kKeyCodeReturn:
      if (HasSelection()) {
        // A held Return key is taken but does not activate the row again.
        if (!repeat) OnRowActivated(SelectedIndex(), 0);
        return true;
      }
      break;
    default: break;
  }
  // Navigation keys without an action here are still taken, except Tab, which is reported as
  // unhandled.
  return key.IsNavigationKey() && code != kKeyCodeTab;
}

}  // namespace velmora
