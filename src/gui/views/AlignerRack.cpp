/*
 * Lays out a view's visible, sized children in one horizontal row along the top margin, placed by
 * the alignment fixed at construction. A content change, or a child resize outside UpdateSize,
 * first grows the view to its minimum size and then arranges the row, since the positions depend
 * on the final width. New margins or spacing only move the children. The background is drawn
 * separately, over the view's absolute rectangle.
 */
#include "gui/views/AlignerRack.h"

#include <algorithm>

#include "gui/views/BackgroundView.h"

namespace velmora {

namespace {

// The children an aligner places: visible and of some size.
TList<TView*> ArrangedChildren(const TView& aligner) {
  TList<TView*> children;
  for (const TPtr<TView>& child : aligner.Children()) {
    if (child->IsVisible() && child->HasSize()) children.Append(child.Get());
  }
  return children;
}

}  // namespace

TAlignerRack::TAlignerRack(int32_t alignment)
    : mAlignment(alignment), mpBackground(new TBackgroundView(kBackgroundNone)) {}

TAlignerRack::~TAlignerRack() = default;

// The widths add up and the tallest child sets the height: children 30 and 40 wide with spacing 5
// and side margins of 10 need 95. With no children only the margins remain.
TSurfaceSize TAlignerRack::MinimumSize() const {
  const TList<TView*> children = ArrangedChildren(*this);
  int32_t width = mMargins.mLeft + mMargins.mRight;
  int32_t height = 0;
  for (int i = 0; i < children.Count(); ++i) {
    width += children[i]->Width() + (i > 0 ? mSpacing : 0);
    height = std::max(height, children[i]->Height());
  }
  return TSurfaceSize{width, height + mMargins.mTop + mMargins.mBottom};
}

void TAlignerRack::UpdateSize() {
  // The old flag is kept and put back, so a nested call does not clear it while the outer one
  // still runs.
  const bool wasUpdating = mIsUpdatingSize;
  mIsUpdatingSize = true;
  const TSurfaceSize minimum = MinimumSize();
  if (minimum.mWidth > 0 && minimum.mHeight > 0) {
    if (!HasSize()) {
      SetSizeFromSize(minimum);
    } else {
      // An existing size only grows here; a larger one is kept when children shrink or go.
      SetSize(std::max(Width(), minimum.mWidth), std::max(Height(), minimum.mHeight));
    }
  }
  mIsUpdatingSize = wasUpdating;
}

void TAlignerRack::Arrange() {
  const TList<TView*> children = ArrangedChildren(*this);
  const int32_t count = children.Count();
  if (count == 0) return;
  const int32_t width = Width();
  int32_t sum = 0;
  for (TView* child : children) sum += child->Width();
  const int32_t left = mMargins.mLeft;
  const int32_t right = mMargins.mRight;
  const int32_t y = mMargins.mTop;
  const auto fromLeft = [&](int32_t x) {
    for (TView* child : children) {
      child->SetPosition(x, y);
      x += child->Width() + mSpacing;
    }
  };
  switch (mAlignment) {
    case kAlignerLeft: fromLeft(left); break;
    // Works back from the last child, so the row keeps its order and ends at the right margin; the
    // reversed case puts the first child there.
    case kAlignerRight: {
      int32_t x = width - right;
      for (int i = count - 1; i >= 0; --i) {
        children[i]->SetPosition(x - children[i]->Width(), y);
        x -= children[i]->Width() + (i > 0 ? mSpacing : 0);
      }
      break;
    }
    case kAlignerRightReversed: {
      int32_t x = width - right;
      for (int i = 0; i < count; ++i) {
        children[i]->SetPosition(x - children[i]->Width(), y);
        x -= children[i]->Width() + (i < count - 1 ? mSpacing : 0);
      }
      break;
    }
    case kAlignerJustified: {
      TView* first = children[0];
      // A single child is centred; the gap below would divide by zero.
      if (count == 1) {
        const auto centre = static_cast<int32_t>(left + (width - right - left) * 0.5);
        first->SetPosition(centre - first->Width() / 2, y);
        break;
      }
      TView* last = children[count - 1];
      const int32_t inner = sum - first->Width() - last->Width();
      // Spacing is not used: at width 200 with margins of 10, children 30, 40 and 50 get gaps of
      // 30 and start at 10, 70 and 140.
      const int32_t gap =
          (width - first->Width() - last->Width() - right - left - inner) / (count - 1);
      first->SetPosition(left, y);
      last->SetPosition(width - right - last->Width(), y);
      int32_t x = left + first->Width() + gap;
      for (int i = 1; i < count - 1; ++i) {
        children[i]->SetPosition(x, y);
        x += children[i]->Width() + gap;
      }
      break;
    }
    case kAlignerCentred:
      fromLeft(left + (width - (count - 1) * mSpacing - right - left - sum) / 2);
      break;
    case kAlignerDistributed: {
      // Equal gaps also go outside the end children, hence count + 1. Overfull rows get a gap of
      // 0.
      const int32_t free = std::max(0, width - right - left - sum);
      const float gap = static_cast<float>(free) / static_cast<float>(count + 1);
      float x = static_cast<float>(left) + gap;
      for (TView* child : children) {
        child->SetPosition(static_cast<int32_t>(x), y);
        x += static_cast<float>(child->Width()) + gap;
      }
      break;
    }
    case kAlignerEvenlyCentred: {
      // Spaces the centres, not the gaps: 180 usable pixels and three children give steps of 45,
      // whatever their widths.
      const float step = static_cast<float>(width - right - left) / static_cast<float>(count + 1);
      float centre = static_cast<float>(left) + step;
      for (TView* child : children) {
        child->SetPosition(static_cast<int32_t>(centre) - child->Width() / 2, y);
        centre += step;
      }
      break;
    }
    default: break;
  }
}

void TAlignerRack::SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  const TViewMargins margins{left, right, top, bottom};
  if (margins == mMargins) return;
  mMargins = margins;
  if (HasSize()) Arrange();
}

void TAlignerRack::SetSpacing(int32_t spacing) {
  if (spacing == mSpacing) return;
  mSpacing = spacing;
  if (HasSize()) Arrange();
}

void TAlignerRack::SetBackgroundStyle(int32_t style) {
  if (mpBackground->Style() == style) return;
  mpBackground->SetStyle(style);
  Invalidate();
}

void TAlignerRack::Draw(TSurface& surface) { mpBackground->DrawStyle(surface, AbsoluteRect()); }

void TAlignerRack::OnContentChanged() {
  UpdateSize();
  if (HasSize()) Arrange();
}

void TAlignerRack::OnChildResized(TView* /*child*/) {
  // Resizes during UpdateSize are ignored, so they cannot start another layout pass inside it.
  if (!mIsUpdatingSize) OnContentChanged();
}

}  // namespace velmora
