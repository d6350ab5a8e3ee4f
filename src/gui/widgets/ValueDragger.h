#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Serializable.h"
#include "foundation/math/Numeric.h"
#include "foundation/text/ValueConverter.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"

namespace velmora {

class TTextField;
enum class TFontRole : int;

// What a value dragger answers to.
enum TValueDraggerMode : int32_t {
  kValueDraggerInert = 0,
  // Vertical drags, the wheel, and a double click to type.
  kValueDraggerDrag = 1,
  kValueDraggerClickToType = 2,
  kValueDraggerDoubleClickToType = 3,
};

// An invisible input area over a number: vertical drags step it once per
// mouse event (the right button by the large step, Control by a tenth of a
// float's small step), the wheel steps it, and a click or double click
// opens an in-place text field to type it. With the base views' pointer
// warping the pointer hides during a drag and goes back to the press point
// after every step. A value that died drops every edit. GUI role.
template <typename T>
class TValueDragger : public TControl {
 public:
  using TConverter = TValueConverter<T>;
  using TTextEditHandler = std::function<void()>;
  using TDragHandler = std::function<void(bool rightButtonHeld)>;
  using TEditedHandler = std::function<void()>;

  TValueDragger(TValue<T>& value, const TRange<T>& range, const TPtr<TConverter>& converter,
                TValueDraggerMode mode);
  ~TValueDragger() override;

  void SetValueConverter(const TPtr<TConverter>& converter);
  const TPtr<TConverter>& Converter() const { return mpConverter; }
  void SetRange(const TRange<T>& range) { mRange = range; }
  const TRange<T>& Range() const { return mRange; }
  void SetTextFontRole(TFontRole role);
  // Called when typing begins and when it ends.
  void SetTextEditHandler(const TTextEditHandler& handler) { mTextEditHandler = handler; }
  // Called when a drag begins and after every change it makes.
  void SetDragHandler(const TDragHandler& handler) { mDragHandler = handler; }
  // Called after every change dragged, wheeled or typed.
  void SetEditedHandler(const TEditedHandler& handler) { mEditedHandler = handler; }

  bool IsEditingText() const;
  // The in-place field while typing, else null.
  TTextField* TextField() const { return mpTextField.Get(); }
  // The drag value while dragging, else the linked value's; the range
  // minimum once the value died.
  T CurrentValue() const;
  bool IsDragging() const { return HoldsMouseCapture(this); }
  // Opens the in-place text field with the current text.
  void BeginTyping();

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void OnEnabledChanged() override;

 private:
  // Enabled, not inert, and not over the overlay view.
  bool TakesMouseAt(int32_t x, int32_t y) const;
  void UpdateOwnCursor();
  // Clamps and writes; while dragging the drag value follows.
  void WriteValue(T value, bool rightButtonHeld);
  void OnTextEditStateChanged();
  void AnnounceEdit();

  TWeakPtr<TValue<T>> mValue;
  TRange<T> mRange;
  TPtr<TConverter> mpConverter;
  TValueDraggerMode mMode;
  TFontRole mTextFontRole;
  TPtr<TTextField> mpTextField;
  TObservableBaseType<TString> mEditedText;
  // What the field opened with: an edit that changed nothing writes nothing.
  TString mOpenedText;
  TTextEditHandler mTextEditHandler;
  TDragHandler mDragHandler;
  TEditedHandler mEditedHandler;
  T mDragValue = T();
  TPoint mDragStartCursor;
  TPoint mLastDragPoint;
  bool mWarping = false;
};

extern template class TValueDragger<int>;
extern template class TValueDragger<float>;

}  // namespace velmora
