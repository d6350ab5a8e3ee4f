#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Serializable.h"
#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"

namespace velmora {

class TBitmap;
class TButton;
class TIncDecButtonPair;
class TViewWindow;

// Where a popup list goes: the screen position of the holding window's
// client area and the work area of the monitor it opens on.
struct TPopupScreen {
  TPoint mClientOrigin;
  TRect mWorkArea;
};

// The drop-down chooser: shows the entry an int value names and opens a
// borderless popup list of all entries on a click; the wheel and the
// optional arrow pair step through the entries. A value outside the
// entries shows the no-entry text. GUI role.
class TPopUpMenu : public TControl {
 public:
  using TSelectHandler = std::function<void(bool rightButton)>;
  using TBeforeOpenHandler = std::function<void()>;

  static constexpr int32_t kPopupRowHeight = 16;
  static constexpr int32_t kScrollBarWidth = 16;

  // Builds nothing: the caller calls SetValue once right after.
  TPopUpMenu();
  explicit TPopUpMenu(TValue<int>* value);
  ~TPopUpMenu() override;

  // Links and observes the value and builds the children; once per menu.
  void SetValue(TValue<int>* value);
  TValue<int>* Value() const { return mValue.Get(); }

  // ---- entries
  // Empty display names mean the names.
  void SetEntries(const TStringList& names, const TStringList& displayNames = TStringList());
  void SetEntryBitmaps(const TList<TPtr<TBitmap>>& bitmaps);
  void SetBitmapEntries(const TList<TPtr<TBitmap>>& bitmaps, const TStringList& names,
                        const TStringList& displayNames = TStringList());
  const TStringList& Names() const { return mNames; }
  const TStringList& DisplayNames() const { return mDisplayNames; }
  const TList<TPtr<TBitmap>>& EntryBitmaps() const { return mEntryBitmaps; }
  bool HasEntries() const { return mHasEntries; }
  int32_t EntryCount() const;
  // The value's index; -1 without a value.
  int32_t SelectedIndex() const;
  // Only while the menu has entries.
  void SelectIndex(int32_t index);
  // The texts the popup list shows: the names, or one empty text per bitmap.
  TStringList PopupEntryTexts() const;

  void SetSelectHandler(const TSelectHandler& handler) { mSelectHandler = handler; }
  void SetBeforeOpenHandler(const TBeforeOpenHandler& handler) { mBeforeOpenHandler = handler; }
  // Placeholders already in the lists keep the old text until entries are
  // set again.
  void SetNoEntryText(const TString& text);
  const TString& NoEntryText() const { return mNoEntryText; }
  void SetSeparatorAfterFirst(bool on) { mSeparatorAfterFirst = on; }
  bool HasSeparatorAfterFirst() const { return mSeparatorAfterFirst; }
  void SetSeparatorBeforeLast() { mSeparatorBeforeLast = true; }
  bool HasSeparatorBeforeLast() const { return mSeparatorBeforeLast; }
  void EnablePopupSearch() { mPopupSearch = true; }
  bool HasPopupSearch() const { return mPopupSearch; }
  void SetStepButtonsVisible(bool visible);
  bool StepButtonsVisible() const { return mStepButtonsVisible; }
  // Later entry changes never show the arrow button again.
  void HideArrowButton();
  TButton* ArrowButton() const { return mpArrowButton.Get(); }
  TIncDecButtonPair* StepButtons() const { return mpStepButtons.Get(); }

  // ---- stepping: the select handler first, then the next or previous
  // entry, wrapping; without a current entry next gives the first and
  // previous the last.
  void StepNext(bool rightButton = false);
  void StepPrevious(bool rightButton = false);

  // ---- the popup
  bool IsPopupOpen() const;
  TViewWindow* PopupWindow() const { return mPopupWindow.Get(); }
  void OpenPopup();
  // The popup's size and place on the screen, from the holding window's
  // client origin and the work area.
  int32_t PopupHeight(const TPopupScreen& screen) const;
  static int32_t PopupVisibleRows(int32_t height) { return height / kPopupRowHeight; }
  int32_t PopupWidth(const TPopupScreen& screen, int32_t visibleRows) const;
  // Relative to the client origin.
  TPoint PopupPosition(const TPopupScreen& screen, int32_t width, int32_t height) const;
  // The popup window's client rectangle on the screen: one pixel in from
  // each side of the computed box.
  TRect PopupClientRect(const TPopupScreen& screen) const;
  // Calls the select handler, when one is set: a step or a choice.
  void NotifySelect(bool rightButton);
  // A row of the popup list; a subclass may draw its entries otherwise.
  virtual void DrawPopupEntry(TSurface& surface, const TRect& rect, int32_t index, bool isCurrent,
                              bool isSelected);
  // The width the current entry's text is cut to.
  int32_t TextWidth() const;

  // ---- view overrides
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  TString ToolTip() const override;
  void OnEnabledChanged() override;
  void OnRemovedFromParent() override;

 private:
  void BuildChildren();
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  // The arrow button's state and the open popup after new entries.
  void EntriesChanged(int32_t arrowEntries);
  void PutBackNoEntryText();
  void RefreshOpenPopup();
  bool CanStepByWheel() const;
  // The current entry's bitmap, null when none.
  TBitmap* CurrentBitmap() const;
  TPopupScreen ScreenOfControl() const;

  TPtr<TButton> mpArrowButton;
  TPtr<TIncDecButtonPair> mpStepButtons;
  TWeakPtr<TValue<int>> mValue;
  bool mSeparatorAfterFirst = false;
  bool mSeparatorBeforeLast = false;
  bool mArrowButtonAllowed = true;
  bool mStepButtonsVisible = false;
  bool mSteppingEnabled = false;
  bool mPopupSearch = false;
  TStringList mNames;
  TStringList mDisplayNames;
  TList<TPtr<TBitmap>> mEntryBitmaps;
  bool mHasEntries = false;
  TString mNoEntryText;
  TBeforeOpenHandler mBeforeOpenHandler;
  TSelectHandler mSelectHandler;
  TWeakPtr<TViewWindow> mPopupWindow;
};

// Looks like a popup menu but only shows a text and calls its click
// handler; the caller opens what it likes. The wheel and the optional
// arrow pair call the step handlers. GUI role.
class TPopUpMenuDummy : public TControl {
 public:
  using THandler = std::function<void()>;

  // 60 x 18; mode 0 draws the chooser box, any other only the text.
  TPopUpMenuDummy(TConstValue<TString>* text, const THandler& clickHandler, int32_t mode);
  ~TPopUpMenuDummy() override;

  int32_t Mode() const { return mMode; }
  void Click();
  void ToggleStepButtons();
  void SetStepButtonsEnabled(bool enabled);
  void SetStepHandlers(const THandler& next, const THandler& previous);
  bool IsArrowVisible() const;
  void HideArrow();
  TButton* ArrowButton() const { return mpArrowButton.Get(); }
  TIncDecButtonPair* StepButtons() const { return mpStepButtons.Get(); }

  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnEnabledChanged() override;

 private:
  void OnTextChanged(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TConstValue<TString>> mTextValue;
  THandler mClickHandler;
  THandler mPreviousStepHandler;
  THandler mNextStepHandler;
  TPtr<TIncDecButtonPair> mpStepButtons;
  TPtr<TButton> mpArrowButton;
  bool mSteppingEnabled = true;
  int32_t mMode;
};

}  // namespace velmora
