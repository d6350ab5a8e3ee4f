#pragma once

#include <cstdint>

#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TButton;
class TDynamicRowLayoutView;
class TScrollableContentView;
class TScrollerView;

// A strip that scrolls a wide content sideways by a left and a right arrow
// button (and the wheel) instead of a scroll bar. The arrows grey out at
// the ends. GUI role.
class TArrowScrollerView : public TView {
 public:
  explicit TArrowScrollerView(const TPtr<TScrollableContentView>& content);
  ~TArrowScrollerView() override;

  virtual void ScrollLeft();
  virtual void ScrollRight();
  bool CanScrollLeft() const;
  bool CanScrollRight() const;

  TButton* LeftButton() const { return mpLeftButton.Get(); }
  TButton* RightButton() const { return mpRightButton.Get(); }
  TScrollerView* Scroller() const { return mpScroller.Get(); }

  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override;

 private:
  int32_t Step() const;
  void ScrollBy(int32_t delta);

  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TButton> mpLeftButton;
  TPtr<TButton> mpRightButton;
  TPtr<TScrollerView> mpScroller;
  TWeakPtr<TScrollableContentView> mContent;
};

}  // namespace velmora
