#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TButton;
class TFilter1Device;
class TFilter2Device;
class TFilter3Device;
class TFilterBankEffectDevice;
class TFilterDeviceSlider;
class TFilterDeviceSwitchButtonField;
class TObservable;
class TPopUpMenu;
class TTextView;
template <typename T>
class TSwitchButtonField;

// The type of the older filters in two steps: one of four categories, then
// one of its five types; button i of category c is the type c x 5 + i. A
// type outside the shown category presses no button.
namespace FilterTypeSwitch {

constexpr int32_t kCategories = 4;
constexpr int32_t kTypesPerCategory = 5;

// The category before or after, round the four.
int32_t PreviousCategory(int32_t category);
int32_t NextCategory(int32_t category);

}  // namespace FilterTypeSwitch

// "Filter"'s box: arrows round the categories with the category's name
// between them, and the type buttons. The category is the model's
// unsaved choice, which only older chunks set.
class TFilter1DeviceSwitchBox : public TView {
 public:
  explicit TFilter1DeviceSwitchBox(TFilter1Device* device);
  ~TFilter1DeviceSwitchBox() override;

  // Stores the category in the model and captions the caption and buttons.
  void SetCategory(int32_t category);

  TButton& LeftArrow() const { return *mpLeftArrow; }
  TButton& RightArrow() const { return *mpRightArrow; }
  TTextView& CategoryCaption() const { return *mpCaption; }
  TSwitchButtonField<int>& TypeField() const { return *mpTypeField; }

 private:
  int TypeButton() const;
  void SetTypeButton(int index);
  void OnCategoryChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilter1Device> mpDevice;
  TPtr<TButton> mpLeftArrow;
  TPtr<TButton> mpRightArrow;
  TPtr<TTextView> mpCaption;
  TPtr<TSwitchButtonField<int>> mpTypeField;
};

// "Filter 2"'s box: a category chooser, which the model keeps at the
// type's category, and the type buttons.
class TFilter2DeviceSwitchBox : public TView {
 public:
  explicit TFilter2DeviceSwitchBox(TFilter2Device* device);
  ~TFilter2DeviceSwitchBox() override;

  TPopUpMenu& CategoryMenu() const { return *mpCategoryMenu; }
  TSwitchButtonField<int>& TypeField() const { return *mpTypeField; }

 private:
  int TypeButton() const;
  void SetTypeButton(int index);
  void OnCategoryChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilter2Device> mpDevice;
  TPtr<TPopUpMenu> mpCategoryMenu;
  TPtr<TSwitchButtonField<int>> mpTypeField;
};

// "Filter": "Cutoff", "Reso. / Q" and "Inertia", and the type box.
class TFilter1DeviceView : public TFilterDeviceView {
 public:
  explicit TFilter1DeviceView(TFilter1Device* device);

  TFilter1DeviceSwitchBox& SwitchBox() const { return *mpSwitchBox; }

 private:
  TPtr<TFilter1DeviceSwitchBox> mpSwitchBox;
};

// "Filter 2": as "Filter", its sliders taking the converters each type
// gives "Cutoff" and "Reso. / Q".
class TFilter2DeviceView : public TFilterDeviceView {
 public:
  explicit TFilter2DeviceView(TFilter2Device* device);
  ~TFilter2DeviceView() override;

  TFilter2DeviceSwitchBox& SwitchBox() const { return *mpSwitchBox; }
  // "Cutoff", "Reso. / Q", "Inertia".
  TFilterDeviceSlider& Slider(int32_t index) const { return *mpSliders[index]; }

 private:
  void OnRelabeled(TObservable* sender, TNotificationKind kind);

  TPtr<TFilter2DeviceSwitchBox> mpSwitchBox;
  TPtr<TFilterDeviceSlider> mpSliders[3];
};

// "Filter 3": the type row, the sliders the type and model use, the
// response graph and the model chooser in the header row. "Gain" shows for
// the shelves, an empty place of its size otherwise; the Butterworth
// models show "Q" for the band types only.
class TFilter3DeviceView : public TFilterDeviceView {
 public:
  explicit TFilter3DeviceView(TFilter3Device* device);
  ~TFilter3DeviceView() override;

  TFilterDeviceSwitchButtonField& TypeButtons() const { return *mpTypeButtons; }
  TTextView& TypeText() const { return *mpTypeText; }
  TPopUpMenu& ModelMenu() const { return *mpModelMenu; }
  TView& ModelRow() const { return *mpModelRow; }
  // "Frequency", "Q", "Gain", "Inertia".
  TFilterDeviceSlider& Slider(int32_t index) const { return *mpSliders[index]; }
  TView& Spacer() const { return *mpSpacer; }
  void UpdateSliderVisibility();

 private:
  TFilter3Device& Filter() const;
  void OnTypeOrModelChanged(TObservable* sender, TNotificationKind kind);
  void OnRelabeled(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceSwitchButtonField> mpTypeButtons;
  TPtr<TTextView> mpTypeText;
  TPtr<TPopUpMenu> mpModelMenu;
  TPtr<TView> mpModelRow;
  TPtr<TFilterDeviceSlider> mpSliders[4];
  TPtr<TView> mpSpacer;
};

}  // namespace velmora
