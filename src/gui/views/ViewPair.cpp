/*
 * Lays out small groups of views: two views side by side under one parent, or a single view inside
 * a row with margins. The labelled variants build a text view first and hand it to the same
 * placement code with no gap. Positions and sizes are computed once, when the views are set, from
 * the sizes the views have at that moment.
 */
#include "gui/views/ViewPair.h"

#include <algorithm>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/TextView.h"

namespace velmora {

namespace {

constexpr int32_t kPairLabelHeight = 18;
constexpr int32_t kPairLabelPadding = 4;

TPtr<TView> PairLabel(const TString& text, int32_t labelWidth) {
  TPtr<TTextView> label(new TTextView(text, kTextColorBody, 0, TFontRole::kStandard));
  // With -1, a text measured at 50 gives a label 54 wide; other values are used as they are.
  const int32_t width =
      labelWidth == -1 ? TextWidthInRole(text, TFontRole::kStandard) + kPairLabelPadding : labelWidth;
  label->SetSize(width, kPairLabelHeight);
  return label;
}

}  // namespace

TViewPair::TViewPair(const TPtr<TView>& first, const TPtr<TView>& second, int32_t gap) {
  SetViews(first, gap, second);
}

TPtr<TViewPair> TViewPair::WithLabel(const TString& text, const TPtr<TView>& view,
                                     int32_t labelWidth) {
  TPtr<TViewPair> pair(new TViewPair());
  pair->SetViews(PairLabel(text, labelWidth), 0, view);
  return pair;
}

TPtr<TViewPair> TViewPair::WithTrailingLabel(const TPtr<TView>& view, const TString& text,
                                             int32_t labelWidth) {
  TPtr<TViewPair> pair(new TViewPair());
  pair->SetViews(view, 0, PairLabel(text, labelWidth));
  return pair;
}

void TViewPair::SetViews(const TPtr<TView>& first, int32_t gap, const TPtr<TView>& second) {
  // With either view null the pair keeps its current views and size.
  if (!first || !second) return;
  mpFirst = first;
  mpSecond = second;
  AddChild(first);
  AddChild(second);
  first->SetPosition(0, 0);
  second->SetPosition(first->Width() + gap, 0);
  // A first view of 40x18, a second of 100x22 and a gap of 6 put the second at x 46 and give a
  // pair of 146x22.
  SetSize(first->Width() + second->Width() + gap, std::max(first->Height(), second->Height()));
}

TPtr<TDynamicRowLayoutView> WrapInRow(const TPtr<TView>& view, int32_t left, int32_t right,
                                      int32_t top, int32_t bottom, int32_t backgroundStyle) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetBackgroundStyle(backgroundStyle);
  row->SetMargins(left, right, top, bottom);
  row->AddChild(view);
  // One dynamic length is enough to take the other branch; the fixed size needs both lengths
  // fixed.
  if (!view->HorizontalLength()->IsDynamic() && !view->VerticalLength()->IsDynamic()) {
    row->SetSizeFromSize(row->MinimumSize());
  } else {
    row->SetSizePolicy(row->ContentSizePolicy());
  }
  return row;
}

TPtr<TDynamicRowLayoutView> WrapInMarginRow(const TPtr<TView>& view, int32_t margin,
                                            int32_t backgroundStyle) {
  return WrapInRow(view, margin, margin, margin, margin, backgroundStyle);
}

}  // namespace velmora
