#pragma once

#include "gui/views/BitmapView.h"

namespace velmora {

class TDynamicRowLayoutView;

// The pair of small arrow buttons that steps value boxes, sliders and
// popups: two recolourable arrows in a row on a value-box background,
// clicking on the release and again on every repeat while held over them.
// The six arrow bitmaps are shared by all pairs; a disabled pair draws its
// own dimmed copies. GUI role.
class TIncDecButtonPair : public TControl {
 public:
  using THandler = TBitmapView::THandler;

  // 24 by 18.
  TIncDecButtonPair();
  ~TIncDecButtonPair() override;

  void SetClickHandlers(const THandler& rightArrow, const THandler& leftArrow);
  void SetRightClickHandlers(const THandler& rightArrow, const THandler& leftArrow);
  void HideBackground();

  TRecolorableBitmapView& LeftArrow() const { return *mpLeftArrow; }
  TRecolorableBitmapView& RightArrow() const { return *mpRightArrow; }
  TDynamicRowLayoutView& Row() const { return *mpRow; }

  void OnEnabledChanged() override;
  void OnSkinChanged() override;
  void OnResized() override;

 private:
  TPtr<TRecolorableBitmapView> mpRightArrow;
  TPtr<TRecolorableBitmapView> mpLeftArrow;
  TPtr<TDynamicRowLayoutView> mpRow;
};

}  // namespace velmora
