#pragma once

#include <cstdint>

#include "gui/views/View.h"
#include "gui/views/ViewMargins.h"

namespace velmora {

class TBackgroundView;

// How an aligner places its children on its line.
enum TAlignerAlignment : int32_t {
  kAlignerLeft = 0,
  kAlignerRight = 1,
  // Right-aligned with the first child rightmost.
  kAlignerRightReversed = 2,
  // First at the left margin, last at the right one, the rest evenly
  // between; one child centred.
  kAlignerJustified = 3,
  kAlignerCentred = 4,
  // Equal free space before, between and after the children.
  kAlignerDistributed = 5,
  // The children's centres evenly spread.
  kAlignerEvenlyCentred = 6
};

// Places its visible children left to right by one of the alignments. It
// keeps the width its owner gives it, grows to what its children need and
// never shrinks by itself.
class TAlignerRack : public TView {
 public:
  explicit TAlignerRack(int32_t alignment);
  ~TAlignerRack() override;

  // What the visible children need with margins and gaps.
  TSurfaceSize MinimumSize() const;
  void UpdateSize();
  void Arrange();

  void SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom);
  // The gap of alignments 0, 1, 2 and 4.
  void SetSpacing(int32_t spacing);
  void SetBackgroundStyle(int32_t style);
  TBackgroundView& Background() const { return *mpBackground; }
  int32_t Alignment() const { return mAlignment; }

  void Draw(TSurface& surface) override;
  void OnChildAdded(TView* child) override { OnContentChanged(); }
  void OnChildRemoved(TView* child) override { OnContentChanged(); }
  void OnChildVisibilityChanged(TView* child) override { OnContentChanged(); }
  void OnChildResized(TView* child) override;
  void OnResized() override { Arrange(); }

 private:
  void OnContentChanged();

  int32_t mAlignment;
  TViewMargins mMargins;
  int32_t mSpacing = 0;
  bool mIsUpdatingSize = false;
  TPtr<TBackgroundView> mpBackground;
};

class THorizontalAligner : public TAlignerRack {
 public:
  explicit THorizontalAligner(int32_t alignment) : TAlignerRack(alignment) {}
};

}  // namespace velmora
