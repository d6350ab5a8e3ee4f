#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/widgets/PreferencePaneView.h"

namespace velmora {

class TBackgroundView;
class TButton;
class TKeyBinding;
class TKeyboardBindingListView;
class TKeyboardCategory;
class TKeyboardLearnField;
class TPopUpMenu;
class TRackView;
class TTextView;
template <typename T>
class TSwitchButton;
template <typename T>
class TValueBox;

// The keyboard page of the preferences: every binding of the main window
// in a tree, the selected binding's key, a new key learnt by pressing it
// and checked against the other bindings, assign and clear, import,
// export, reset and print of all bindings, and the keyboard and mouse
// options, which the controls write at once. GUI role.
class TKeyboardConfigsView : public TPreferencePaneView {
 public:
  // The four groups end this far below the page's top.
  static constexpr int32_t kPageHeight = 470;

  TKeyboardConfigsView();
  ~TKeyboardConfigsView() override;

  TString Title() const override { return TString(u"Keyboard Preferences"); }
  TString SidebarName() const override { return TString(u"Keys"); }
  TPtr<TRecolorableBitmap> Icon() const override;

  // 0 all categories, else 1 + the shown one's place in the sorted names;
  // -1 without a main window or when the shown one is gone.
  int CategoryMenuIndex() const;
  void SetCategoryMenuIndex(int index);
  // Takes the list's selected binding and its key.
  void UpdateSelection();

  void OnLoadClicked();
  void OnSaveClicked();
  void OnResetClicked();
  void OnPrintClicked();
  void OnClearClicked();
  void OnAssignClicked();

  TKeyBinding* SelectedBinding() const { return mSelectedBinding.Get(); }
  TKeyboardCategory* SelectedCategory() const { return mSelectedCategory.Get(); }
  TKeyboardKey& NewKey() { return mNewKey; }
  const TString& ShownCategory() const { return mShownCategory; }

  TPopUpMenu& CategoryMenu() const { return *mpCategoryMenu; }
  TBackgroundView& ListFrame() const { return *mpListFrame; }
  TKeyboardBindingListView& BindingList() const { return *mpBindingList; }
  TTextView& CurrentKeyText() const { return *mpCurrentKeyText; }
  TKeyboardLearnField& LearnField() const { return *mpLearnField; }
  TBackgroundView& ConflictBox() const { return *mpConflictBox; }
  TButton& AssignButton() const { return *mpAssignButton; }
  TButton& ClearButton() const { return *mpClearButton; }
  TButton& LoadButton() const { return *mpLoadButton; }
  TButton& SaveButton() const { return *mpSaveButton; }
  TButton& ResetButton() const { return *mpResetButton; }
  // Null without the style sheet.
  TButton* PrintButton() const { return mpPrintButton.Get(); }
  TRackView& Group(int index) const { return *mpGroups[index]; }
  TSwitchButton<bool>& CapsLockSwitch() const { return *mpCapsLockSwitch; }
  TSwitchButton<bool>& RightModifiersSwitch() const { return *mpRightModifiersSwitch; }
  TSwitchButton<bool>& WheelAccelerationSwitch() const { return *mpWheelAccelerationSwitch; }
  TValueBox<int>& KeyRepeatBox() const { return *mpKeyRepeatBox; }
  TValueBox<int>& LeftClickRepeatBox() const { return *mpLeftClickRepeatBox; }
  TValueBox<int>& RightClickRepeatBox() const { return *mpRightClickRepeatBox; }

 private:
  void RefreshCategoryMenuIndex();
  void CheckConflicts(TObservable* sender, TNotificationKind kind);
  // The conflict box's text for the new key.
  TString ConflictText() const;
  // After an assign or a clear: menus, rows and selection follow.
  void KeyChanged();

  TPtr<TRackView> NewBindingsGroup();
  TPtr<TRackView> NewGlobalOptionsGroup();
  TPtr<TRackView> NewKeyRepeatGroup();
  TPtr<TRackView> NewMouseGroup();

  TPtr<TPopUpMenu> mpCategoryMenu;
  TPtr<TBackgroundView> mpListFrame;
  TPtr<TKeyboardBindingListView> mpBindingList;
  TPtr<TButton> mpAssignButton;
  TPtr<TTextView> mpCurrentKeyText;
  TPtr<TBackgroundView> mpConflictBox;
  TPtr<TKeyboardLearnField> mpLearnField;
  TString mShownCategory;
  int mCategoryMenuIndex = 0;
  TWeakPtr<TKeyBinding> mSelectedBinding;
  TWeakPtr<TKeyboardCategory> mSelectedCategory;
  TKeyboardKey mNewKey{kKeyCodeNone, kKeyModifierNone};
  TObservableBaseType<TString> mNewKeyText;

  TPtr<TButton> mpClearButton;
  TPtr<TButton> mpLoadButton;
  TPtr<TButton> mpSaveButton;
  TPtr<TButton> mpResetButton;
  TPtr<TButton> mpPrintButton;
  TPtr<TRackView> mpGroups[4];
  TPtr<TSwitchButton<bool>> mpCapsLockSwitch;
  TPtr<TSwitchButton<bool>> mpRightModifiersSwitch;
  TPtr<TSwitchButton<bool>> mpWheelAccelerationSwitch;
  TPtr<TValueBox<int>> mpKeyRepeatBox;
  TPtr<TValueBox<int>> mpLeftClickRepeatBox;
  TPtr<TValueBox<int>> mpRightClickRepeatBox;
};

}  // namespace velmora
