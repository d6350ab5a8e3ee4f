#pragma once

#include <cstdint>
#include <functional>

#include "gui/widgets/ValueDragger.h"

namespace velmora {

class TBackgroundView;

// A value's text on a caption background with a dragger over it: the text
// can be dragged and typed into. While typing, the caption is empty and
// the dragger shows the typed text. 60 by 18. GUI role.
template <typename T>
class TValueField : public TControl {
 public:
  using TChangedCallback = std::function<void()>;

  TValueField(TValue<T>& value, const TRange<T>& range, const TPtr<TValueConverter<T>>& converter,
              TValueDraggerMode mode);
  ~TValueField() override;

  // Re-reads the text when the converter is a new one.
  void SetValueConverter(const TPtr<TValueConverter<T>>& converter);
  const TPtr<TValueConverter<T>>& Converter() const { return mpConverter; }
  void SetCaptionAlignment(int32_t alignment);
  void SetBackgroundStyleOne();
  bool IsEditingText() const { return mpDragger->IsEditingText(); }
  // Called after each change dragged or typed.
  void SetChangedCallback(const TChangedCallback& callback) { mChangedCallback = callback; }
  // Called when typing begins and when it ends.
  void SetTypingCallback(const TChangedCallback& callback) { mTypingCallback = callback; }
  void RefreshText();

  TBackgroundView& Background() const { return *mpBackground; }
  TValueDragger<T>& Dragger() const { return *mpDragger; }

  void Refresh() override;
  void OnResized() override;
  void OnEnabledChanged() override;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void OnEdited();

  TWeakPtr<TValue<T>> mValue;
  TRange<T> mRange;
  TPtr<TValueConverter<T>> mpConverter;
  TPtr<TBackgroundView> mpBackground;
  TPtr<TValueDragger<T>> mpDragger;
  TChangedCallback mChangedCallback;
  TChangedCallback mTypingCallback;
  // The value the caption shows; a refresh formats only a new one.
  T mShownValue = T();
  bool mValueShown = false;
};

extern template class TValueField<float>;

}  // namespace velmora
