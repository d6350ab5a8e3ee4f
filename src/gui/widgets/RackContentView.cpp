/*
 * Stacks its visible children in a column or a row, stretches them across to its own size and
 * takes the sum of their lengths as its own length. Added, removed, swapped, resized, shown or
 * hidden children lead to Arrange, and so does a resize of the view. Since Arrange itself resizes
 * the children and the view, mLayoutDepth tells the resize and visibility handlers that a layout
 * is under way.
 */
#include "gui/widgets/RackContentView.h"

#include "foundation/memory/ScopeExit.h"
#include "gui/views/ScrollerView.h"

namespace velmora {

TRackContentView::TRackContentView(int32_t orientation) : mOrientation(orientation) {}

TRackContentView::~TRackContentView() = default;

void TRackContentView::Arrange() {
  // A view without a size takes one from the scroller's visible area; while that is empty too, the
  // layout waits for a later call.
  if (Width() <= 0 || Height() <= 0) {
    const TScrollerView* scroller = Scroller();
    const TRect clipper = scroller ? scroller->ClipperRect() : TRect{};
    if (clipper.mWidth > 0 && clipper.mHeight > 0) {
      // The resize arranges again.
      SetSizeFromSize(ConstrainedSize(TSurfaceSize{clipper.mWidth, clipper.mHeight}));
    }
    return;
  }
  // A counter rather than a flag, so that an inner layout that ends does not unlock the handlers
  // for the outer one.
  ++mLayoutDepth;
  TScopeExit endLayout([this] { --mLayoutDepth; });
  const TPtr<TRackContentView> keep(this);
  int32_t position = 0;
  for (const TPtr<TView>& child : Children()) {
    if (!child->IsVisible()) continue;
    if (IsColumn()) {
      child->SetPosition(0, position);
      child->SetSize(Width(), child->Height());
      // Read after the resize, so a child whose height changed with its new width gets the right
      // room. Heights of 20 and 30 give positions 0 and 20 and a total of 50.
      position += child->Height();
    } else {
      child->SetPosition(position, 0);
      child->SetSize(child->Width(), Height());
      position += child->Width();
    }
  }
  if (IsColumn()) {
    SetSize(Width(), position);
  } else {
    SetSize(position, Height());
  }
}

void TRackContentView::FitChildrenAcross() {
  // Changes only the size across; positions and the view's own length are left to Arrange.
  if (!HasSize()) return;
  ++mLayoutDepth;
  TScopeExit endLayout([this] { --mLayoutDepth; });
  for (const TPtr<TView>& child : Children()) {
    if (!child->IsVisible()) continue;
    if (IsColumn()) {
      child->SetSize(Width(), child->Height());
    } else {
      child->SetSize(child->Width(), Height());
    }
  }
}

TSurfaceSize TRackContentView::ConstrainedSize(const TSurfaceSize& requested) const {
  int32_t sum = 0;
  for (const TPtr<TView>& child : Children()) {
    if (child->IsVisible()) sum += IsColumn() ? child->Height() : child->Width();
  }
  // With nothing visible to measure, the requested size stands, so an empty rack can fill the
  // clipper.
  if (sum == 0) return requested;
  const TScrollerView* scroller = Scroller();
  const TRect clipper = scroller ? scroller->ClipperRect() : TRect{};
  if (IsColumn()) {
    // The requested height is ignored in a column. Three children 40 high in a clipper of 200 x
    // 100 give 200 x 120, which leaves 20 to scroll.
    return TSurfaceSize{clipper.mWidth > 0 ? clipper.mWidth : requested.mWidth, sum};
  }
  return TSurfaceSize{sum, clipper.mHeight > 0 ? clipper.mHeight : requested.mHeight};
}

void TRackContentView::OnContentRefitted() { FitChildrenAcross(); }

void TRackContentView::OnChildAdded(TView*) { Arrange(); }

void TRackContentView::OnChildRemoved(TView*) { Arrange(); }

void TRackContentView::OnChildrenSwapped(TView*, TView*) { Arrange(); }

void TRackContentView::OnResized() {
  TScrollableContentView::OnResized();
  // The SetSize at the end of Arrange can come back here; without this check the layout would
  // start itself again.
  if (mLayoutDepth > 0) return;
  FitChildrenAcross();
  Arrange();
}

void TRackContentView::OnChildResized(TView*) {
  // Arrange and FitChildrenAcross resize children themselves, and those changes must not start
  // another layout.
  if (mLayoutDepth == 0) Arrange();
}

void TRackContentView::OnChildVisibilityChanged(TView*) {
  if (mLayoutDepth == 0) Arrange();
}

}  // namespace velmora
