#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/ListView.h"
#include "gui/views/MainFrameView.h"

namespace velmora {

class TPopUpMenu;
class TPopupMainFrameView;

// The list of a popup menu's window: the row under the mouse is selected,
// any release closes the popup (over a row choosing it), Escape closes and
// Return chooses. The menu draws the rows. GUI role.
class TPopupListView : public TListView {
 public:
  TPopupListView(TPopUpMenu* menu, TPopupMainFrameView* mainFrame, const TStringList& items);

  // The entry a row shows: the row itself, or through the search filter
  // (-1 outside the filtered rows).
  int32_t ItemIndexOfRow(int32_t row) const { return UnfilteredIndex(row); }

  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  void DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
               const TColor& backColor) override;

 private:
  bool Release(int32_t x, int32_t y, int32_t flags, bool rightButton);
  // The selected row's entry becomes the choice.
  void ChooseSelectedRow(bool rightButton);
  void ClosePopup();

  TWeakPtr<TPopUpMenu> mMenu;
  TWeakPtr<TPopupMainFrameView> mMainFrame;
};

// The main frame of a popup menu's window: the list of entries over the
// whole frame, on the theme's main background. GUI role.
class TPopupMainFrameView : public TMainFrameView {
 public:
  static constexpr int32_t kRowHeight = 16;

  // Builds the list with the current entry selected and the keyboard focus
  // in the list, or in its search field for a menu with popup search.
  TPopupMainFrameView(TPopUpMenu* menu, TValue<int>* value, const TStringList& entryTexts,
                      bool setsValue);
  ~TPopupMainFrameView() override;

  // New entries while the popup is open.
  void SetEntries(const TStringList& entryTexts, bool setsValue);
  TPopupListView* List() const { return mpList.Get(); }
  TPopUpMenu* Menu() const { return mMenu.Get(); }
  // The value's index, -1 without one.
  int32_t CurrentIndex() const;
  // Sets the value to the entry (while the menu has entries) and calls the
  // menu's select handler.
  void Choose(int32_t index, bool rightButton);

  // The list, or its search field while shown.
  TFocusRootView* DefaultFocusView() override;
  TFocusRootView* DefaultFocusRoot() override { return DefaultFocusView(); }
  void TakeKeyboardFocus();

  void Draw(TSurface& surface) override;
  void OnResized() override;

 private:
  TWeakPtr<TValue<int>> mValue;
  TPtr<TPopupListView> mpList;
  TWeakPtr<TPopUpMenu> mMenu;
  bool mSetsValue;
};

}  // namespace velmora
