/*
 * Lays out rows and columns with one set of code that works along and across the axis; small
 * helpers map these to width, height and margins. A change to the layout or a child ends in
 * Relayout, whose passes collect the visible children, settle their lengths and then place them.
 * The steps share mLaidOut and mSizes by index, so they must run in that order. While a pass runs,
 * further requests only set a flag. When the layout fits its content, a change in the children's
 * limits also renews its own size policy, which lets nested layouts pass their limits outward.
 */
#include "gui/views/DynamicLayoutView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gui/platform/surface/SurfaceMath.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/DragContent.h"
#include "gui/views/LengthPolicies.h"

namespace velmora {

namespace {

// Lengths are summed in 64 bits and saturate here, so large sums cannot wrap around.
int32_t ClampToPixels(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Manual lengths keep the child's size; dynamic and fixed ones give bounds.
void LengthLimits(const TLengthPolicy* length, int32_t size, int32_t& minimum, int32_t& maximum) {
  // A null length counts as manual. The cast relies on IsDynamic being true just for lengths that
  // derive from TDynamicLength.
  if (length && length->IsDynamic()) {
    const auto* dynamic = static_cast<const TDynamicLength*>(length);
    minimum = dynamic->Minimum();
    maximum = dynamic->Maximum();
  } else {
    minimum = size;
    maximum = size;
  }
}

}  // namespace

// ---- springs

TDynamicLayoutView::TSpring::TSpring() : TSpring(NewGrowingLength(), NewGrowingLength()) {}

TDynamicLayoutView::TSpring::TSpring(const TPtr<TLengthPolicy>& horizontal,
                                     const TPtr<TLengthPolicy>& vertical) {
  SetLengths(horizontal, vertical);
}

// The fixed zero height keeps the spring from adding to the cross size of a row.
TDynamicLayoutView::THorizontalSpring::THorizontalSpring()
    : TSpring(NewGrowingLength(), NewFixedLength(0)) {}

TDynamicLayoutView::TVerticalSpring::TVerticalSpring()
    : TSpring(NewFixedLength(0), NewGrowingLength()) {}

// ---- the layout

TDynamicLayoutView::TDynamicLayoutView(TLayoutOrientation orientation)
    : mOrientation(orientation), mpBackground(new TBackgroundView(kBackgroundNone)) {}

// Defined here because the header only declares TBackgroundView, and releasing mpBackground needs
// the complete type.
TDynamicLayoutView::~TDynamicLayoutView() = default;

void TDynamicLayoutView::SetBackgroundStyle(int32_t style) {
  if (mpBackground->Style() == style) return;
  mpBackground->SetStyle(style);
  // A style has no part in the children's geometry, so a repaint is enough.
  Invalidate();
}

void TDynamicLayoutView::Draw(TSurface& surface) {
  mpBackground->DrawStyle(surface, AbsoluteRect());
}

bool TDynamicLayoutView::IsOpaqueInRect(const TRect& rect) const {
  return mpBackground->IsOpaqueForStyle(AbsoluteRect(), rect) || TView::IsOpaqueInRect(rect);
}

// Alignment moves children but enters neither MinimumSize nor MaximumSize, so unlike margins and
// spacing it needs no refit.
void TDynamicLayoutView::SetHorizontalAlignment(TLayoutAlignment alignment) {
  TLayoutAlignment& target = mOrientation == kLayoutRow ? mMainAlignment : mCrossAlignment;
  if (target == alignment) return;
  target = alignment;
  Relayout();
}

void TDynamicLayoutView::SetVerticalAlignment(TLayoutAlignment alignment) {
  TLayoutAlignment& target = mOrientation == kLayoutRow ? mCrossAlignment : mMainAlignment;
  if (target == alignment) return;
  target = alignment;
  Relayout();
}

void TDynamicLayoutView::SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  if (left == mLeftMargin && right == mRightMargin && top == mTopMargin &&
      bottom == mBottomMargin) {
    return;
  }
  mLeftMargin = left;
  mRightMargin = right;
  mTopMargin = top;
  mBottomMargin = bottom;
  Relayout();
  // Margins are part of the content's limits, so a fitted size policy would go stale without this.
  if (mFitsContent) RefitContent();
}

void TDynamicLayoutView::SetSpacing(int32_t pixels) {
  if (pixels == mSpacing) return;
  mSpacing = pixels;
  Relayout();
  if (mFitsContent) RefitContent();
}

int32_t TDynamicLayoutView::StartMargin() const {
  return mOrientation == kLayoutRow ? mLeftMargin : mTopMargin;
}
int32_t TDynamicLayoutView::EndMargin() const {
  return mOrientation == kLayoutRow ? mRightMargin : mBottomMargin;
}
int32_t TDynamicLayoutView::CrossStartMargin() const {
  return mOrientation == kLayoutRow ? mTopMargin : mLeftMargin;
}
int32_t TDynamicLayoutView::CrossEndMargin() const {
  return mOrientation == kLayoutRow ? mBottomMargin : mRightMargin;
}
int32_t TDynamicLayoutView::LengthAlong() const {
  return mOrientation == kLayoutRow ? Width() : Height();
}
// Can be negative when the margins exceed the layout's length; DistributeLengths then counts no
// free space.
int32_t TDynamicLayoutView::InnerAlong() const {
  return LengthAlong() - StartMargin() - EndMargin();
}
int32_t TDynamicLayoutView::InnerAcross() const {
  return (mOrientation == kLayoutRow ? Height() : Width()) - CrossStartMargin() - CrossEndMargin();
}

TDynamicLayoutView::TLimits TDynamicLayoutView::LimitsAlong(const TView& child) const {
  TLimits limits;
  if (mOrientation == kLayoutRow) {
    LengthLimits(child.HorizontalLength(), child.Width(), limits.mMinimum, limits.mMaximum);
  } else {
    LengthLimits(child.VerticalLength(), child.Height(), limits.mMinimum, limits.mMaximum);
  }
  return limits;
}

TDynamicLayoutView::TLimits TDynamicLayoutView::LimitsAcross(const TView& child) const {
  TLimits limits;
  if (mOrientation == kLayoutRow) {
    LengthLimits(child.VerticalLength(), child.Height(), limits.mMinimum, limits.mMaximum);
  } else {
    LengthLimits(child.HorizontalLength(), child.Width(), limits.mMinimum, limits.mMaximum);
  }
  return limits;
}

// Hidden children take neither length nor spacing. A row with minimums 30 and 50, spacing 10 and
// side margins of 5 needs 30 + 50 + 10 + 10 = 100 pixels; with no visible child just the margins
// remain.
TSurfaceSize TDynamicLayoutView::MinimumSize() const {
  int64_t along = 0;
  int32_t across = 0;
  int32_t count = 0;
  for (const TPtr<TView>& child : Children()) {
    if (!child->IsVisible()) continue;
    along += LimitsAlong(*child).mMinimum;
    across = std::max(across, LimitsAcross(*child).mMinimum);
    ++count;
  }
  along += static_cast<int64_t>(mSpacing) * std::max(0, count - 1) + StartMargin() + EndMargin();
  const int32_t alongPixels = ClampToPixels(along);
  const int32_t acrossPixels =
      ClampToPixels(int64_t{across} + CrossStartMargin() + CrossEndMargin());
  return mOrientation == kLayoutRow ? TSurfaceSize{alongPixels, acrossPixels}
                                    : TSurfaceSize{acrossPixels, alongPixels};
}

TSurfaceSize TDynamicLayoutView::MaximumSize() const {
  int64_t along = 0;
  int32_t across = 0;
  int32_t count = 0;
  bool unboundedAlong = false;
  bool unboundedAcross = false;
  for (const TPtr<TView>& child : Children()) {
    if (!child->IsVisible()) continue;
    const TLimits limitsAlong = LimitsAlong(*child);
    const TLimits limitsAcross = LimitsAcross(*child);
    // One unbounded child makes the whole direction unbounded. Its -1 still enters the sum below,
    // but that sum is then dropped in favour of -1.
    unboundedAlong = unboundedAlong || limitsAlong.mMaximum == -1;
    unboundedAcross = unboundedAcross || limitsAcross.mMaximum == -1;
    along += limitsAlong.mMaximum;
    across = std::max(across, limitsAcross.mMaximum);
    ++count;
  }
  along += static_cast<int64_t>(mSpacing) * std::max(0, count - 1) + StartMargin() + EndMargin();
  const int32_t alongPixels = unboundedAlong ? -1 : ClampToPixels(along);
  const int32_t acrossPixels =
      unboundedAcross ? -1 : ClampToPixels(int64_t{across} + CrossStartMargin() + CrossEndMargin());
  return mOrientation == kLayoutRow ? TSurfaceSize{alongPixels, acrossPixels}
                                    : TSurfaceSize{acrossPixels, alongPixels};
}

// A snapshot of the present limits: it does not follow later changes, which is why RefitContent
// builds a new one each time.
TPtr<TSizePolicy> TDynamicLayoutView::ContentSizePolicy() const {
  const TSurfaceSize minimum = MinimumSize();
  const TSurfaceSize maximum = MaximumSize();
  return TPtr<TSizePolicy>(
      new TSizePolicy(TPtr<TLengthPolicy>(new TDynamicLength(minimum.mWidth, maximum.mWidth)),
                      TPtr<TLengthPolicy>(new TDynamicLength(minimum.mHeight, maximum.mHeight))));
}

// Hooks of children can call back into this method during a pass. Such a call only leaves a
// request, so mLaidOut and mSizes stay intact while they are being walked.
void TDynamicLayoutView::Relayout() {
  if (mIsLayingOut) {
    mIsRelayoutPending = true;
    return;
  }
  if (!HasSize()) return;
  // Held while a child's hook may drop the last reference; a layout sized
  // while it is being made has none yet, and holding it would delete it.
  const TPtr<TView> keep(ReferenceCount() > 0 ? this : nullptr);
  mIsLayingOut = true;
  // A nested layout that refits while it is sized asks for one more pass;
  // a few are enough for any sane nesting and bound a pathological one.
  for (int pass = 0; pass < 8; ++pass) {
    mIsRelayoutPending = false;
    LayoutPass();
    // Runs again only if something asked during the pass. A hook may also have taken the layout's
    // size away, and then there is nothing left to fill.
    if (!mIsRelayoutPending || !HasSize()) break;
  }
  mIsRelayoutPending = false;
  mIsLayingOut = false;
  // Drops the references to the children, so that one removed later is not kept alive by the last
  // pass.
  mLaidOut.clear();
}

// Holds references rather than plain pointers, so a child that a hook removes in mid-pass stays
// valid until the pass is over.
void TDynamicLayoutView::CollectVisibleChildren() {
  mLaidOut.clear();
  for (const TPtr<TView>& child : Children()) {
    if (child->IsVisible()) mLaidOut.push_back(child);
  }
}

void TDynamicLayoutView::LayoutPass() {
  CollectVisibleChildren();
  const int32_t freeSpace = DistributeLengths();
  PlaceChildren(freeSpace);
}

// Starts each child at its minimum and hands out the free space in rounds. A child that reaches
// its maximum leaves its unused share to the next round: with 100 free and two children at 0 with
// maximums 30 and none, the first round gives 30 and 50, the second gives the remaining 20 to the
// other child, which ends at 70. The result is what no child could take.
int32_t TDynamicLayoutView::DistributeLengths() {
  const auto count = static_cast<int32_t>(mLaidOut.size());
  mSizes.assign(mLaidOut.size(), TLayoutSize{});
  const int32_t innerAcross = InnerAcross();
  for (int32_t i = 0; i < count; ++i) {
    mSizes[i].mAlong = std::max(0, LimitsAlong(*mLaidOut[i]).mMinimum);
    const TLimits across = LimitsAcross(*mLaidOut[i]);
    // Stretches to the inner length, then applies the limits; the maximum comes last and wins over
    // a larger minimum. With limits 20 to 60, an inner length of 100 gives 60 and one of 10 gives
    // 20.
    int32_t length = std::max(innerAcross, across.mMinimum);
    if (across.mMaximum != -1) length = std::min(length, across.mMaximum);
    mSizes[i].mAcross = std::max(0, length);
  }
  const auto freeSpaceNow = [&] {
    int64_t used = static_cast<int64_t>(mSpacing) * std::max(0, count - 1);
    for (const TLayoutSize& size : mSizes) used += size.mAlong;
    // Minimums that do not fit leave zero, not a negative amount: children are not shrunk below
    // them and run past the end.
    return ClampToPixels(std::max<int64_t>(0, InnerAlong() - used));
  };
  int32_t freeSpace = freeSpaceNow();
  while (freeSpace > 0) {
    int32_t growable = 0;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t maximum = LimitsAlong(*mLaidOut[i]).mMaximum;
      if (maximum == -1 || maximum > mSizes[i].mAlong) ++growable;
    }
    if (growable == 0) break;
    // The fractions carry over, so the extra pixels fall on the later
    // children and the shares add up to the free space.
    const double share = static_cast<double>(freeSpace) / growable;
    const double whole = std::trunc(share);
    double carry = 0.0;
    bool grew = false;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t maximum = LimitsAlong(*mLaidOut[i]).mMaximum;
      int32_t& length = mSizes[i].mAlong;
      if (maximum != -1 && maximum <= length) continue;
      carry += share - whole;
      int64_t extra = 0;
      // With 10 pixels for three children the share is 3.33, so they grow by 3, 3 and 4. The
      // tolerance pays out the last pixel even when the added fractions land just below 1.
      if (carry > 1.0 || std::fabs(carry - 1.0) < 0.0001) {
        extra = 1;
        carry -= 1.0;
      }
      int64_t grown = length + static_cast<int64_t>(whole) + extra;
      if (maximum != -1) grown = std::min<int64_t>(grown, maximum);
      grew = grew || grown != length;
      length = ClampToPixels(grown);
    }
    // A round without growth would leave the free space as it was and repeat for ever.
    if (!grew) break;
    freeSpace = freeSpaceNow();
  }
  // Sizes are set only once all lengths are final, so each child gets one size per pass. The hooks
  // this triggers find mIsLayingOut set.
  for (int32_t i = 0; i < count; ++i) {
    if (mOrientation == kLayoutRow) {
      mLaidOut[i]->SetSize(mSizes[i].mAlong, mSizes[i].mAcross);
    } else {
      mLaidOut[i]->SetSize(mSizes[i].mAcross, mSizes[i].mAlong);
    }
  }
  return freeSpace;
}

void TDynamicLayoutView::PlaceAt(TView& child, int32_t along, int32_t across) {
  if (mOrientation == kLayoutRow) {
    child.SetPosition(along, across);
  } else {
    child.SetPosition(across, along);
  }
}

// Free space is left over only when no child can grow, so with an unbounded visible child
// spreading and centring add no gaps along the axis.
void TDynamicLayoutView::PlaceChildren(int32_t freeSpace) {
  const auto count = static_cast<int32_t>(mLaidOut.size());
  if (count == 0) return;
  const int32_t innerAcross = InnerAcross();
  const auto acrossOf = [&](int32_t i) {
    // Negative when the child's minimum exceeds the inner length; end and centre alignment then
    // move it over the start margin.
    const int32_t room = innerAcross - mSizes[i].mAcross;
    switch (mCrossAlignment) {
      case kLayoutAlignEnd: return CrossStartMargin() + room;
      case kLayoutAlignCenter: return CrossStartMargin() + room / 2;
      default: return CrossStartMargin();
    }
  };
  TLayoutAlignment alignment = mMainAlignment;
  // Spread would divide by zero for a single child, so these three modes centre it instead.
  if (count == 1 && (alignment == kLayoutAlignSpread || alignment == kLayoutAlignAround ||
                     alignment == kLayoutAlignCentersEvenly)) {
    alignment = kLayoutAlignCenter;
  }
  const int32_t start = StartMargin();
  switch (alignment) {
    case kLayoutAlignEnd:
    case kLayoutAlignEndReversed: {
      // Starts one spacing beyond the end because each step takes off a length and a spacing. With
      // length 100, no margin, spacing 10 and children of 20 and 30, it starts at 110: end
      // alignment puts them at 40 and 70, the reversed one at 80 and 40.
      int32_t position = LengthAlong() - EndMargin() + mSpacing;
      for (int32_t n = 0; n < count; ++n) {
        const int32_t i = alignment == kLayoutAlignEnd ? count - 1 - n : n;
        position -= mSizes[i].mAlong + mSpacing;
        PlaceAt(*mLaidOut[i], position, acrossOf(i));
      }
      break;
    }
    case kLayoutAlignSpread: {
      // The gap comes on top of the spacing. Three children of 20 in 100 pixels without spacing
      // leave 40 free, so they start at 0, 40 and 80. The position stays fractional and is rounded
      // only for placing, so errors do not add up.
      const double gap = static_cast<double>(freeSpace) / (count - 1);
      double position = start;
      for (int32_t i = 0; i < count; ++i) {
        PlaceAt(*mLaidOut[i], RoundHalfAway(position), acrossOf(i));
        position += mSizes[i].mAlong + mSpacing + gap;
      }
      break;
    }
    case kLayoutAlignAround: {
      // One gap more than there are children's intervals on each side: the same three children get
      // gaps of 10 and start at 10, 40 and 70.
      const double gap = static_cast<double>(freeSpace) / (count + 1);
      double position = start + gap;
      for (int32_t i = 0; i < count; ++i) {
        PlaceAt(*mLaidOut[i], RoundHalfAway(position), acrossOf(i));
        position += mSizes[i].mAlong + mSpacing + gap;
      }
      break;
    }
    case kLayoutAlignCentersEvenly: {
      // Spaces the centres, ignoring spacing and free space: 100 pixels and three children of 20
      // give centres 25, 50 and 75, so starts 15, 40 and 65. Children longer than a step can
      // overlap.
      const double step = static_cast<double>(LengthAlong() - EndMargin() - start) / (count + 1);
      double center = start;
      for (int32_t i = 0; i < count; ++i) {
        center += step;
        PlaceAt(*mLaidOut[i], RoundHalfAway(center) - mSizes[i].mAlong / 2, acrossOf(i));
      }
      break;
    }
    default: {
      int32_t position = alignment == kLayoutAlignCenter ? start + freeSpace / 2 : start;
      for (int32_t i = 0; i < count; ++i) {
        PlaceAt(*mLaidOut[i], position, acrossOf(i));
        position += mSizes[i].mAlong + mSpacing;
      }
      break;
    }
  }
}

void TDynamicLayoutView::RefitContent() { SetSizePolicy(ContentSizePolicy()); }

// The policy is renewed first, as it may change the layout's size; the explicit Relayout covers a
// refit that leaves the size alone.
void TDynamicLayoutView::RefitAndRelayout() {
  if (mFitsContent) RefitContent();
  Relayout();
}

bool TDynamicLayoutView::AcceptsDragContent(const TDragContent* content) const {
  return content && (content->CanBeDroppedIntoView() || content->CanBeDroppedIntoLayout());
}

void TDynamicLayoutView::OnChildAdded(TView* child) {
  // A new nested layout without a size or policy of its own fits its content.
  if (auto* layout = dynamic_cast<TDynamicLayoutView*>(child)) {
    // Left manual, the missing width or height would serve as both its minimum and maximum, and
    // the nested layout would stay empty. This must precede the refit below, which reads the
    // child's limits.
    if ((layout->Width() < 1 || layout->Height() < 1) && layout->HorizontalLength()->IsManual() &&
        layout->VerticalLength()->IsManual()) {
      layout->SetSizePolicy(layout->ContentSizePolicy());
    }
  }
  RefitAndRelayout();
}

void TDynamicLayoutView::OnChildRemoved(TView*) { RefitAndRelayout(); }

// Order does not affect sums or maximums, so the limits stay and only the places change.
void TDynamicLayoutView::OnChildrenSwapped(TView*, TView*) { Relayout(); }

void TDynamicLayoutView::OnResized() {
  mpBackground->SetSize(Width(), Height());
  Relayout();
}

// Only a manual length takes its limits from the child's current size; with two other lengths a
// resize changes nothing here. Sizes set by a running pass are ignored, or they would request
// another pass each time.
void TDynamicLayoutView::OnChildResized(TView* child) {
  if (mIsLayingOut) return;
  if (child->HorizontalLength()->IsManual() || child->VerticalLength()->IsManual()) {
    RefitAndRelayout();
  }
}

// Fitting is found by comparison, not by who set the policy: any policy whose lengths equal the
// content's present limits switches it on.
void TDynamicLayoutView::OnSizePolicyChanged() {
  const TSurfaceSize minimum = MinimumSize();
  const TSurfaceSize maximum = MaximumSize();
  const TDynamicLength horizontal(minimum.mWidth, maximum.mWidth);
  const TDynamicLength vertical(minimum.mHeight, maximum.mHeight);
  mFitsContent =
      LengthsEqual(HorizontalLength(), &horizontal) && LengthsEqual(VerticalLength(), &vertical);
}

void TDynamicLayoutView::OnChildSizePolicyChanged(TView*) { RefitAndRelayout(); }

// Showing or hiding a child changes the limits as well as the places, since hidden children count
// in neither.
void TDynamicLayoutView::OnChildVisibilityChanged(TView*) { RefitAndRelayout(); }

}  // namespace velmora
