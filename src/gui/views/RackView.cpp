/*
 * Lays out its visible children in a column or a row, optionally wrapping at a given length, and
 * then sizes itself to fit them. Changes to margins, spacing or children all end in Layout, which
 * recomputes everything from the children's present sizes. Layout itself resizes children, so a
 * flag keeps their resize notices from starting further passes.
 */
#include "gui/views/RackView.h"

#include <algorithm>

#include "gui/views/AlignerRack.h"
#include "gui/views/BackgroundView.h"

namespace velmora {

TRackView::TRackView(int32_t orientation, int32_t individualSizes, int32_t wrap, int32_t wrapLength)
    : mOrientation(orientation),
      mIndividualSizes(individualSizes),
      mWrap(wrap),
      mWrapLength(wrapLength),
      mpBackground(new TBackgroundView(kBackgroundNone)) {}

TRackView::~TRackView() = default;

void TRackView::SetMargin(int32_t margin) {
  mMargin = margin;
  SetMargins(margin, margin, margin, margin);
}

void TRackView::SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  const TViewMargins margins{left, right, top, bottom};
  if (margins == mMargins) return;
  mMargins = margins;
  // Before the rack has a size the margins are only stored; the next Layout picks them up.
  if (HasSize()) Layout();
}

void TRackView::SetSpacing(int32_t horizontal, int32_t vertical) {
  // mSpacing follows only when both directions agree; with unequal values it keeps the last common
  // one.
  if (horizontal == vertical) mSpacing = horizontal;
  if (horizontal == mHorizontalSpacing && vertical == mVerticalSpacing) return;
  mHorizontalSpacing = horizontal;
  mVerticalSpacing = vertical;
  if (HasSize()) Layout();
}

void TRackView::SetBackgroundStyle(int32_t style) {
  if (mpBackground->Style() == style) return;
  mpBackground->SetStyle(style);
  Invalidate();
}

void TRackView::Layout() {
  // The former state is restored rather than cleared, so a nested pass does not lift the guard of
  // the pass around it.
  const bool wasLayouting = mIsLayouting;
  mIsLayouting = true;
  TList<TView*> placed;
  for (const TPtr<TView>& child : Children()) {
    if (child->IsVisible() && child->HasSize()) placed.Append(child.Get());
  }
  // With nothing to place, the rack keeps its previous size.
  if (placed.IsEmpty()) {
    mIsLayouting = wasLayouting;
    return;
  }
  const bool column = mOrientation == kRackColumn;
  int32_t x = mMargins.mLeft;
  int32_t y = mMargins.mTop;
  int32_t extentX = mMargins.mLeft + mMargins.mRight;
  int32_t extentY = mMargins.mTop + mMargins.mBottom;
  int32_t largest = 0;
  for (TView* child : placed) {
    if (column) {
      if (mWrap == 1 && y + child->Height() + mMargins.mBottom > mWrapLength) {
        x = extentX + mHorizontalSpacing;
        y = mMargins.mTop;
      }
    } else if (mWrap == 1 && x + child->Width() + mMargins.mRight > mWrapLength) {
      x = mMargins.mLeft;
      y = extentY + mVerticalSpacing;
    }
    child->SetPosition(x, y);
    // An aligner counts with what its children need, not the width it
    // was given.
    const auto* aligner = dynamic_cast<const TAlignerRack*>(child);
    // An aligner stretched by an earlier pass would otherwise hold the column at that width even
    // after its content got narrower.
    const TSurfaceSize size = aligner ? aligner->MinimumSize() : child->Size();
    extentX = std::max(extentX, x + size.mWidth);
    extentY = std::max(extentY, y + size.mHeight);
    if (column) {
      y += mVerticalSpacing + child->Height();
      if (mIndividualSizes == 0) largest = std::max(largest, size.mWidth);
    } else {
      x += mHorizontalSpacing + child->Width();
      if (mIndividualSizes == 0) largest = std::max(largest, size.mHeight);
    }
  }
  // Takes off the spacing added after the last child. Two children 10 high with top margin 2 and
  // spacing 3 bring y to 28, and the content ends at 25.
  if (column) {
    y -= mVerticalSpacing;
  } else {
    x -= mHorizontalSpacing;
  }
  extentX = std::max(extentX, x);
  extentY = std::max(extentY, y);
  // Gives the placed children one common size across the stacking direction; their size along it
  // stays.
  if (mIndividualSizes == 0) {
    for (TView* child : placed) {
      if (column) {
        child->SetSize(largest, child->Height());
      } else {
        child->SetSize(child->Width(), largest);
      }
    }
  }
  // Negative margins could bring a side to zero or below; the rack then keeps its size.
  if (extentX + mMargins.mRight > 0 && extentY + mMargins.mBottom > 0) {
    SetSize(extentX + mMargins.mRight, extentY + mMargins.mBottom);
  }
  mIsLayouting = wasLayouting;
}

void TRackView::Draw(TSurface& surface) { mpBackground->DrawStyle(surface, AbsoluteRect()); }

bool TRackView::IsOpaqueInRect(const TRect& rect) const {
  return mpBackground->IsOpaqueForStyle(AbsoluteRect(), rect) || TView::IsOpaqueInRect(rect);
}

void TRackView::OnChildAdded(TView* /*child*/) { Layout(); }
void TRackView::OnChildRemoved(TView* /*child*/) { Layout(); }
void TRackView::OnChildrenSwapped(TView* /*first*/, TView* /*second*/) { Layout(); }
void TRackView::OnChildVisibilityChanged(TView* /*child*/) { Layout(); }

void TRackView::OnChildResized(TView* /*child*/) {
  // Resizes made by Layout itself are skipped, since each would start another pass from within the
  // running one.
  if (!mIsLayouting) Layout();
}

}  // namespace velmora
