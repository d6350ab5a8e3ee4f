#pragma once

#include <cstdint>
#include <functional>

#include "gui/views/BackgroundView.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/ValueBox.h"

namespace velmora {

template <typename T>
class TDeviceSlider;

// The bar inside a device slider: tells its owner when a drag begins and
// ends and after every change it makes.
template <typename T>
class TDeviceSliderBar : public TSlider<T> {
 public:
  TDeviceSliderBar(TDeviceSlider<T>* owner, TValue<T>* value, const TRange<T>& range,
                   T defaultValue, bool bipolar);

  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;

 private:
  TDeviceSlider<T>* mpOwner;
};

// One parameter row: a name label, a slider bar and the value's text with a
// dragger over it; in compact form (slider length 0) a value box instead of
// bar and text. Row layout 18 high; the vertical form stacks label, bar and
// text. A double click on the label resets to the default. The value text
// of a hidden slider waits until it is shown. GUI role.
template <typename T>
class TDeviceSlider : public TControl {
 public:
  using TTextEditHandler = std::function<void()>;

  // The label; it shows the whole name as its tooltip when it had to cut
  // it.
  class TLabelBackgroundView : public TBackgroundView {
   public:
    explicit TLabelBackgroundView(TDeviceSlider* owner);
    bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
    bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
    TString ToolTip() const override;

   private:
    TWeakPtr<TDeviceSlider> mOwner;
  };

  TDeviceSlider(TValue<T>* value, const TRange<T>& range, T defaultValue, bool bipolar,
                bool vertical);
  ~TDeviceSlider() override;

  void SetLabel(const TString& text);
  TString Label() const { return mpNameLabel->Caption(); }
  // 0 hides the name.
  void SetNameWidth(int32_t width);
  // 0 or less: the compact form, only the value box.
  void SetSliderLength(int32_t length);
  void SetValueWidth(int32_t width);
  int32_t NameWidth() const { return mNameWidth; }
  int32_t SliderLength() const { return mSliderLength; }
  // The value box's width in compact form, the value width while the text
  // shows, else 0.
  int32_t CurrentValueWidth() const;
  // The length while the bar shows, else 0.
  int32_t EffectiveSliderLength() const;
  // The label's width while it shows, else 0.
  int32_t LabelWidth() const;
  bool IsVerticalSlider() const { return mVertical; }
  // Given to the bar, the value box and the dragger; the text follows.
  void SetValueConverter(const TPtr<TValueConverter<T>>& converter);
  const TPtr<TValueConverter<T>>& ValueConverter() const { return mpSlider->ValueConverter(); }
  void SetTextEditStateHandler(const TTextEditHandler& handler);
  bool IsEditingValueText() const;
  // The value text now.
  void UpdateValueText();
  // The value text now when shown, else once the slider shows again.
  void UpdateCaption();
  bool IsCaptionUpdatePending() const { return mCaptionUpdatePending; }

  TLabelBackgroundView& NameLabel() const { return *mpNameLabel; }
  TDeviceSliderBar<T>& Slider() const { return *mpSlider; }
  TValueBox<T>& ValueBox() const { return *mpValueBox; }
  TBackgroundView& ValueTextView() const { return *mpValueText; }
  TValueDragger<T>& Dragger() const { return *mpDragger; }

  // The converter's text of the bar's value (its drag value while dragged).
  virtual TString ValueText() const;
  // Places the parts and takes their size.
  virtual void Layout();
  // A drag of the bar begins (true) or ends (false).
  virtual void OnGesture(bool /*begins*/) {}
  // After every change made on the bar.
  virtual void OnSliderChanged() {}

  void OnEnabledChanged() override;
  void OnShowStateChanged() override;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void UpdateLabelToolTip();

  int32_t mNameWidth = 60;
  int32_t mSliderLength = 180;
  int32_t mValueWidth = 60;
  bool mVertical;
  bool mCaptionUpdatePending = false;
  TWeakPtr<TValue<T>> mValue;
  TPtr<TLabelBackgroundView> mpNameLabel;
  TPtr<TValueBox<T>> mpValueBox;
  TPtr<TDeviceSliderBar<T>> mpSlider;
  TPtr<TBackgroundView> mpValueText;
  TPtr<TValueDragger<T>> mpDragger;
};

// Hides the value text: the slider shows no name (the name part and the
// value part share one width setting in compact rows).
template <typename T>
void SetCompactMode(TDeviceSlider<T>& slider) {
  slider.SetNameWidth(0);
}
// The compact layout: no bar, only the value box.
template <typename T>
void SetCompactLayout(TDeviceSlider<T>& slider) {
  slider.SetSliderLength(0);
}

extern template class TDeviceSliderBar<float>;
extern template class TDeviceSlider<float>;
extern template class TDeviceSliderBar<int>;
extern template class TDeviceSlider<int>;

}  // namespace velmora
