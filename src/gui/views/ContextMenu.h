#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/Control.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

class TScrollerView;
class TContextMenuMainFrameView;

// One entry of an open menu level: never in a view tree, it carries the
// entry's key binding (or own key) so that the control's key-hint
// operations measure and draw the key the user bound.
class TMenuEntryView : public TControl {
 public:
  explicit TMenuEntryView(const TPtr<TMenuEntry>& entry);

  TMenuEntry* Entry() const { return mpEntry.Get(); }

 private:
  TPtr<TMenuEntry> mpEntry;
};

// The rows of one menu level: lays out, draws and handles the entries
// (highlight, hover-opened sub-menus, clicks, the menu keys, the wheel).
// Coordinates are absolute, as views get them. GUI role.
class TContextMenuScrollableContentView : public TScrollableContentView {
 public:
  static constexpr int32_t kRowHeight = 18;
  static constexpr int32_t kSeparatorHeight = 8;
  static constexpr int32_t kTitledSeparatorHeight = 19;
  static constexpr int32_t kIconColumnWidth = 22;
  static constexpr int32_t kHoverTimerMs = 100;
  // How long the mouse rests on an entry before its sub-menu opens.
  static constexpr int32_t kHoverDelayMs = 200;

  TContextMenuScrollableContentView(const TMenuEntry::TEntries& entries, bool iconColumn);
  ~TContextMenuScrollableContentView() override;

  const TMenuEntry::TEntries& Entries() const { return mEntries; }
  int32_t HighlightedIndex() const { return mHighlightedIndex; }
  int32_t HoverIndex() const { return mHoverIndex; }
  // An index outside the entries clears the highlight; by mouse the hover
  // delay starts, by key the row scrolls into view.
  void Highlight(int32_t index, bool byMouse);
  // The entry whose row holds the absolute y, else -1.
  int32_t EntryAt(int32_t y) const;
  // Absolute.
  int32_t EntryTop(int32_t index) const;
  TRect EntryRect(int32_t index) const;
  int32_t RowWidth() const;
  int32_t KeyColumnOffset() const { return mKeyColumnOffset; }
  // Makes room for the level's scroll bar and lays out again.
  void ShowScrollBar();
  bool ShowsScrollBar() const { return mRoomForScrollBar; }
  // Return, Escape and the arrows; true for those even when nothing changed.
  bool HandleMenuKey(const TKeyboardKey& key, int32_t released, bool repeated);

  // The text of a row: the caption, and the callback's text after a blank.
  static TString CaptionOf(const TMenuEntry& entry);
  // The focus entry's caption.
  static TString FocusEntryCaption();

  // A press on another entry closes the open sub-menu first, so that the
  // window layer lets its release through to choose.
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void OnTimer() override;
  void Draw(TSurface& surface) override;

 private:
  TContextMenuMainFrameView* Level() const;
  void UpdateLayout();
  // Relative to the content's top.
  int32_t EntryTopInContent(int32_t index) const;
  void InvalidateEntry(int32_t index);
  void StepHighlight(int32_t direction);
  bool IsFocusEntry(int32_t index) const;
  void DrawEntry(TSurface& surface, int32_t index);

  TList<TPtr<TMenuEntryView>> mEntryControls;
  TMenuEntry::TEntries mEntries;
  int32_t mHighlightedIndex = -1;
  int32_t mHoverIndex = -1;
  uint64_t mHoverTime = 0;
  TPtr<TRecolorableBitmap> mpArrowBitmap;
  TPtr<TRecolorableBitmap> mpCheckBitmap;
  int32_t mKeyColumnOffset = 0;
  bool mRoomForScrollBar = false;
  bool mIconColumn;
};

// One level of a context menu: the main frame of the level's popup window,
// holding the scroller with its rows, the open sub-menu's window and a weak
// link to its parent level. GUI role.
class TContextMenuMainFrameView : public TMainFrameView {
 public:
  // Margin above and below the rows inside the window.
  static constexpr int32_t kMargin = 4;

  // `screenPoint` picks the monitor whose work area limits the height.
  TContextMenuMainFrameView(const TMenuEntry::TEntries& entries, TContextMenuMainFrameView* parent,
                            int32_t indexInParent, const TPoint& screenPoint, bool iconColumn);
  ~TContextMenuMainFrameView() override;

  TContextMenuScrollableContentView* Content() const { return mpContent.Get(); }
  TScrollerView* Scroller() const { return mpScroller.Get(); }
  TContextMenuMainFrameView* ParentMenu() const { return mParentLevel.Get(); }
  int32_t IndexInParent() const { return mIndexInParent; }
  // The open child level's window, null when none is open.
  TViewWindow* SubMenuWindow() const;
  TContextMenuMainFrameView* SubMenu() const;

  // Opens the entry's children as the child level (closing another one
  // first); a window that cannot be made is reported and changes nothing.
  void OpenSubMenu(int32_t index);
  void CloseSubMenu();
  // This level (with its sub-menus).
  void Close();
  // The whole chain.
  void CloseAll();
  // Closes the chain, then runs the entry in one undo step of the window's
  // document.
  void Choose(int32_t index);

  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;

 private:
  TMenuEntry::TEntries mEntries;
  TPtr<TContextMenuScrollableContentView> mpContent;
  TPtr<TScrollerView> mpScroller;
  TWeakPtr<TContextMenuMainFrameView> mParentLevel;
  int32_t mIndexInParent;
  TPtr<TViewWindow> mpSubMenuWindow;
  bool mIconColumn;
};

// A context menu: the root level's popup window (kind 5), opened at once
// beside the clicked view. Its parent window holds it while it is open.
class TContextMenu : public TViewWindow {
 public:
  // `position` is in the client coordinates of the view's window; `name`
  // lets scripting tools add entries (empty: none); the focus entry is
  // added when asked and the focus lock wants it.
  TContextMenu(TView* view, const TString& name, const TMenuEntry::TEntries& entries,
               const TPoint& position, bool addFocusEntry);
  ~TContextMenu() override;

  TView* View() const { return mView.Get(); }
  TContextMenuMainFrameView* RootLevel() const;
  // False while the constructor runs.
  bool IsShown() const { return !mBuilding; }
  void OnDestroy() override;

  // The window the menu of the view belongs to: the view's own when it
  // has one, else the default dialog parent.
  static TWindow* ContextMenuParentWindow(TView* view);
  // The nearest focus root among the view and its parents, not the main
  // frame; null when none.
  static TFocusRootView* FocusRootOfView(TView* view);

 private:
  void Build(TView* view, const TString& name, const TMenuEntry::TEntries& entries,
             const TPoint& position, bool addFocusEntry);

  TWeakPtr<TView> mView;
  bool mBuilding = false;
};

}  // namespace velmora
