#pragma once

#include <cstdint>
#include <vector>

#include "gui/views/View.h"

namespace velmora {

class TBackgroundView;

enum TLayoutOrientation : int32_t {
  kLayoutRow = 0,     // children side by side: the axis is horizontal
  kLayoutColumn = 1,  // children stacked: the axis is vertical
};

// Placement along a layout's axis; across it only 1 (end) and 4 (centre)
// differ from the start. Values above 6 pack at the start.
enum TLayoutAlignment : int32_t {
  kLayoutAlignStart = 0,
  kLayoutAlignEnd = 1,
  kLayoutAlignEndReversed = 2,
  kLayoutAlignSpread = 3,
  kLayoutAlignCenter = 4,
  kLayoutAlignAround = 5,
  kLayoutAlignCentersEvenly = 6,
};

// Arranges its visible children in one row or one column: each gets a
// length along the axis between its size policy's minimum and maximum, the
// free space goes to those that can still grow, and across the axis each
// is stretched to the inner length within its limits. Children are placed
// by the alignment with margins and a fixed spacing. Fitting its content,
// its own size policy follows the children's limits, so layouts nest.
// GUI role.
class TDynamicLayoutView : public TView {
 public:
  // Empty views that absorb free space.
  class TSpring : public TView {
   public:
    TSpring();

   protected:
    TSpring(const TPtr<TLengthPolicy>& horizontal, const TPtr<TLengthPolicy>& vertical);
  };
  class THorizontalSpring : public TSpring {
   public:
    THorizontalSpring();
  };
  class TVerticalSpring : public TSpring {
   public:
    TVerticalSpring();
  };

  struct TLayoutSize {
    int32_t mAlong = 0;
    int32_t mAcross = 0;
  };

  explicit TDynamicLayoutView(TLayoutOrientation orientation);
  ~TDynamicLayoutView() override;

  TLayoutOrientation Orientation() const { return mOrientation; }

  // The main alignment of a row and the cross alignment of a column, and
  // the other way round. A change lays out again.
  void SetHorizontalAlignment(TLayoutAlignment alignment);
  void SetVerticalAlignment(TLayoutAlignment alignment);

  void SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom);
  void SetMargin(int32_t margin) { SetMargins(margin, margin, margin, margin); }
  int32_t LeftMargin() const { return mLeftMargin; }
  int32_t RightMargin() const { return mRightMargin; }
  int32_t TopMargin() const { return mTopMargin; }
  int32_t BottomMargin() const { return mBottomMargin; }
  void SetSpacing(int32_t pixels);
  int32_t Spacing() const { return mSpacing; }

  bool FitsContent() const { return mFitsContent; }

  // The content's limits with margins; -1 = unbounded.
  TSurfaceSize MinimumSize() const;
  TSurfaceSize MaximumSize() const;
  // Dynamic lengths from MinimumSize to MaximumSize; setting it as the
  // layout's policy switches fitting on, any other policy switches it off.
  TPtr<TSizePolicy> ContentSizePolicy() const;

  // Nothing while the layout has no size.
  void Relayout();

  // The themed background the layout paints behind its children.
  void SetBackgroundStyle(int32_t style);
  TBackgroundView& Background() const { return *mpBackground; }

  void Draw(TSurface& surface) override;
  bool IsOpaqueInRect(const TRect& rect) const override;
  bool AcceptsDragContent(const TDragContent* content) const override;
  void OnChildAdded(TView* child) override;
  void OnChildRemoved(TView* child) override;
  void OnChildrenSwapped(TView* first, TView* second) override;
  void OnResized() override;
  void OnChildResized(TView* child) override;
  void OnSizePolicyChanged() override;
  void OnChildSizePolicyChanged(TView* child) override;
  void OnChildVisibilityChanged(TView* child) override;

 private:
  struct TLimits {
    int32_t mMinimum = 0;
    int32_t mMaximum = -1;
  };
  TLimits LimitsAlong(const TView& child) const;
  TLimits LimitsAcross(const TView& child) const;
  int32_t StartMargin() const;
  int32_t EndMargin() const;
  int32_t CrossStartMargin() const;
  int32_t CrossEndMargin() const;
  int32_t LengthAlong() const;
  int32_t InnerAlong() const;
  int32_t InnerAcross() const;
  // The visible children into mLaidOut.
  void CollectVisibleChildren();
  void LayoutPass();
  int32_t DistributeLengths();
  void PlaceChildren(int32_t freeSpace);
  void PlaceAt(TView& child, int32_t along, int32_t across);
  void RefitContent();
  // After a child changed: refit when fitting content, then lay out.
  void RefitAndRelayout();

  TLayoutOrientation mOrientation;
  TLayoutAlignment mMainAlignment = kLayoutAlignStart;
  TLayoutAlignment mCrossAlignment = kLayoutAlignStart;
  int32_t mLeftMargin = 0;
  int32_t mRightMargin = 0;
  int32_t mTopMargin = 0;
  int32_t mBottomMargin = 0;
  int32_t mSpacing = 0;
  bool mFitsContent = false;
  // Sizes the layout gives its children cause no second pass; a nested
  // layout that changes its policy during the pass asks for another one.
  bool mIsLayingOut = false;
  bool mIsRelayoutPending = false;
  // One layout pass's children and lengths, kept to reuse their storage.
  std::vector<TPtr<TView>> mLaidOut;
  std::vector<TLayoutSize> mSizes;
  TPtr<TBackgroundView> mpBackground;
};

class TDynamicRowLayoutView : public TDynamicLayoutView {
 public:
  TDynamicRowLayoutView() : TDynamicLayoutView(kLayoutRow) {}
};

class TDynamicColumnLayoutView : public TDynamicLayoutView {
 public:
  TDynamicColumnLayoutView() : TDynamicLayoutView(kLayoutColumn) {}
};

// A view of a layout that keeps the size: sized and both lengths fixed.
template <typename TViewType>
TPtr<TViewType> FixedSized(const TPtr<TViewType>& view, int32_t width, int32_t height) {
  view->SetSize(width, height);
  view->SetLengths(TPtr<TLengthPolicy>(new TFixedLength(width)),
                   TPtr<TLengthPolicy>(new TFixedLength(height)));
  return view;
}

// A layout as large as its content.
inline void FitToContent(TDynamicLayoutView& layout) {
  layout.SetSizePolicy(layout.ContentSizePolicy());
}

}  // namespace velmora
