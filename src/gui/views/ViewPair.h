#pragma once

#include <cstdint>

#include "gui/views/View.h"

namespace velmora {

// Two views side by side, usually a label and a control; both are its
// children and the pair is sized to them.
class TViewPair : public TView {
 public:
  TViewPair(const TPtr<TView>& first, const TPtr<TView>& second, int32_t gap);
  // A body-coloured label before (after) the view, `labelWidth` wide or,
  // with -1, its text's width + 4.
  static TPtr<TViewPair> WithLabel(const TString& text, const TPtr<TView>& view,
                                   int32_t labelWidth);
  static TPtr<TViewPair> WithTrailingLabel(const TPtr<TView>& view, const TString& text,
                                           int32_t labelWidth);

  void SetViews(const TPtr<TView>& first, int32_t gap, const TPtr<TView>& second);
  const TPtr<TView>& First() const { return mpFirst; }
  const TPtr<TView>& Second() const { return mpSecond; }

 private:
  TViewPair() = default;

  TPtr<TView> mpFirst;
  TPtr<TView> mpSecond;
};

class TDynamicRowLayoutView;

// The view alone in a dynamic row with margins on a background of the
// style: a view of fixed size gives the row its size, one of dynamic
// lengths makes the row fit its content.
TPtr<TDynamicRowLayoutView> WrapInRow(const TPtr<TView>& view, int32_t left, int32_t right,
                                      int32_t top, int32_t bottom, int32_t backgroundStyle);
TPtr<TDynamicRowLayoutView> WrapInMarginRow(const TPtr<TView>& view, int32_t margin,
                                            int32_t backgroundStyle);

}  // namespace velmora
