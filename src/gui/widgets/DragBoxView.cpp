/*
 * Paints one map item and turns mouse capture into drag reports for the container. Hit tests and
 * cursors work from InnerRect and HandleSizes, so margins and offered handles change what can be
 * grabbed as well as the look. A press fixes mDraggedHandle, movement is held back until the drag
 * threshold is passed, and the release reports the end and clears the state. The box never changes
 * its own position or size here; that is left to the container, which is held weakly and checked
 * before each use.
 */
#include "gui/widgets/DragBoxView.h"

#include <algorithm>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

constexpr int32_t kMoveCursor = 15;
constexpr int32_t kResizeUpDownCursor = 18;
constexpr int32_t kResizeLeftRightCursor = 19;
// A visible part at least this high, and as high as wide, shows the
// caption turned.
constexpr int32_t kTurnedCaptionHeight = 24;

// The handle's thickness across an inner side of this length, at most the
// other side less 4 and at least 2.
int32_t HandleThickness(int32_t along, int32_t across) {
  // The steps are 2 below 8, 3 from 8, 4 from 11, 6 from 17 and 8 from 25. The cap by the other
  // side comes next and the floor of 2 last, so the floor wins: 30 along and 9 across gives min(8,
  // 5) = 5, while 30 along and 5 across gives 2.
  int32_t d = 2;
  if (along >= 25) {
    d = 8;
  } else if (along >= 17) {
    d = 6;
  } else if (along >= 11) {
    d = 4;
  } else if (along >= 8) {
    d = 3;
  }
  return std::max(2, std::min(d, across - 4));
}

}  // namespace

// The theme colours are read once and stored, so a later theme change reaches the box only through
// the colour setters.
TDragBoxView::TDragBoxView(TDragBoxParentContainerView* parent)
    : mFillColor(AutomationThemeColor(TSkinColors::kAutomationLineFill)),
      mFrameColor(AutomationThemeColor(TSkinColors::kAutomationLineEdge)),
      mTextColor(AutomationThemeColor(TSkinColors::kAutomationPoint)),
      mHandleColor(AutomationThemeColor(TSkinColors::kAutomationPoint)),
      mParent(parent) {
  // A new box offers its body and all four edges; SetHandles replaces the whole list.
  for (const TDragBoxHandle handle :
       {kDragBoxBody, kDragBoxLeftEdge, kDragBoxRightEdge, kDragBoxTopEdge, kDragBoxBottomEdge}) {
    mHandles.Append(handle);
  }
}

TDragBoxView::~TDragBoxView() = default;

// ---- look

void TDragBoxView::SetEditable(bool editable) {
  if (editable == mEditable) return;
  mEditable = editable;
  Invalidate();
}

void TDragBoxView::SetSelectionState(TDragBoxSelection state) {
  if (state == mSelectionState) return;
  mSelectionState = state;
  Invalidate();
}

void TDragBoxView::SetCaption(const TString& caption) {
  if (caption == mCaption) return;
  mCaption = caption;
  Invalidate();
}

void TDragBoxView::SetFillColor(const TColor& color) {
  if (color == mFillColor) return;
  mFillColor = color;
  Invalidate();
}

void TDragBoxView::SetFrameColor(const TColor& color) {
  if (color == mFrameColor) return;
  mFrameColor = color;
  Invalidate();
}

void TDragBoxView::SetTextColor(const TColor& color) {
  if (color == mTextColor) return;
  mTextColor = color;
  Invalidate();
}

void TDragBoxView::SetHandleColor(const TColor& color) {
  if (color == mHandleColor) return;
  mHandleColor = color;
  Invalidate();
}

void TDragBoxView::ShowHandles() {
  if (mShowHandles) return;
  mShowHandles = true;
  Invalidate();
}

void TDragBoxView::HideHandles() {
  if (!mShowHandles) return;
  mShowHandles = false;
  Invalidate();
}

void TDragBoxView::SetHandles(const TList<TDragBoxHandle>& handles) {
  if (handles == mHandles) return;
  mHandles = handles;
  Invalidate();
}

void TDragBoxView::UsePhraseMapOpacities() {
  mCurrentOpacity = 0.95f;
  mSelectedOpacity = 0.9f;
  mUnselectedOpacity = 0.65f;
  Invalidate();
}

void TDragBoxView::UsePhraseMapMargins() {
  // These shift InnerRect, so the grab zones move together with the painted area.
  mLeftMargin = 0;
  mRightMargin = 1;
  mTopMargin = 2;
  mBottomMargin = 2;
  Invalidate();
}

float TDragBoxView::FillOpacity() const {
  // A box that is not editable looks unselected whatever its selection state. DrawFrame uses the
  // same opacity for its plain frame.
  if (!mEditable) return mUnselectedOpacity;
  switch (mSelectionState) {
    case kDragBoxCurrent: return mCurrentOpacity;
    case kDragBoxSelected: return mSelectedOpacity;
    default: return mUnselectedOpacity;
  }
}

// ---- handles

TRect TDragBoxView::InnerRect() const {
  // With the default margins of 1, a view of 100 by 20 at (10, 5) gives an inner rectangle of 98
  // by 18 at (11, 6).
  const TRect rect = AbsoluteRect();
  return TRect{rect.mX + mLeftMargin, rect.mY + mTopMargin,
               rect.mWidth - mLeftMargin - mRightMargin, rect.mHeight - mTopMargin - mBottomMargin};
}

TSurfaceSize TDragBoxView::HandleSizes() const {
  const TRect inner = InnerRect();
  TSurfaceSize sizes{0, 0};
  // One offered edge is enough to set the size for its axis. An inner rectangle of 98 by 18 gives
  // a width of 8 (98 along, 14 allowed across) and a height of 6 (18 along, 94 allowed).
  if (Offers(kDragBoxLeftEdge) || Offers(kDragBoxRightEdge)) {
    sizes.mWidth = HandleThickness(inner.mWidth, inner.mHeight);
  }
  if (Offers(kDragBoxTopEdge) || Offers(kDragBoxBottomEdge)) {
    sizes.mHeight = HandleThickness(inner.mHeight, inner.mWidth);
  }
  return sizes;
}

TDragBoxHandle TDragBoxView::HitHandle(int32_t x, int32_t y) const {
  const TRect inner = InnerRect();
  if (!IsShownInTree() || !RectContains(inner, TPoint{x, y})) return kDragBoxNoHandle;
  const TSurfaceSize sizes = HandleSizes();
  const int32_t right = inner.mX + inner.mWidth;
  const int32_t bottom = inner.mY + inner.mHeight;
  // Offers must be asked as well as the size: the size is shared by both edges, and even a size of
  // 0 would match the outermost column because the bounds are inclusive.
  const bool left = Offers(kDragBoxLeftEdge) && x >= inner.mX && x <= inner.mX + sizes.mWidth;
  const bool rightEdge = Offers(kDragBoxRightEdge) && x >= right - sizes.mWidth && x <= right;
  // The zones meet only in very narrow boxes: at an inner width of 4 the thickness is 2, so the
  // left zone covers offsets 0 to 2 and the right one 2 to 4. At the parent's left edge the right
  // edge wins, as the left one has no room to move outwards.
  if (left && rightEdge) return Position().mX <= 0 ? kDragBoxRightEdge : kDragBoxLeftEdge;
  if (left) return kDragBoxLeftEdge;
  if (rightEdge) return kDragBoxRightEdge;
  // Reached only when no side edge was hit, so a corner resizes horizontally if its side edge is
  // offered.
  const bool top = Offers(kDragBoxTopEdge) && y >= inner.mY && y <= inner.mY + sizes.mHeight;
  const bool bottomEdge = Offers(kDragBoxBottomEdge) && y >= bottom - sizes.mHeight && y <= bottom;
  if (top && bottomEdge) return Position().mY <= 0 ? kDragBoxBottomEdge : kDragBoxTopEdge;
  if (top) return kDragBoxTopEdge;
  if (bottomEdge) return kDragBoxBottomEdge;
  return Offers(kDragBoxBody) ? kDragBoxBody : kDragBoxNoHandle;
}

bool TDragBoxView::HitsHandle(int32_t x, int32_t y) const {
  const TDragBoxHandle handle = HitHandle(x, y);
  // Relies on the four edges being numbered consecutively from 1 to 4, which leaves out the body
  // (0) and no handle (-1).
  return mEditable && handle >= kDragBoxLeftEdge && handle <= kDragBoxBottomEdge;
}

bool TDragBoxView::HitsBody(int32_t x, int32_t y) const {
  return mEditable && HitHandle(x, y) == kDragBoxBody;
}

int32_t TDragBoxView::CursorForHandle(TDragBoxHandle handle) const {
  switch (handle) {
    case kDragBoxBody: return kMoveCursor;
    case kDragBoxLeftEdge:
    case kDragBoxRightEdge: return kResizeLeftRightCursor;
    case kDragBoxTopEdge:
    case kDragBoxBottomEdge: return kResizeUpDownCursor;
    default: return -1;
  }
}

void TDragBoxView::UpdateHandleCursor(int32_t x, int32_t y) {
  int32_t cursor = -1;
  TDragBoxParentContainerView* parent = mParent.Get();
  // Without a container any editable box may show cursors. With one, the container can restrict
  // them at this point to the current box.
  if (mEditable && (!parent || !parent->OnlyCurrentBoxShowsHandleCursors(TPoint{x, y}) ||
                    mSelectionState == kDragBoxCurrent)) {
    // The grabbed handle goes first, so the cursor stays the same when the pointer leaves the
    // handle's zone during a drag.
    cursor = CursorForHandle(mDraggedHandle != kDragBoxNoHandle ? mDraggedHandle : HitHandle(x, y));
  }
  SetCursor(cursor);
}

// ---- mouse

bool TDragBoxView::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  // A right-button press is the container's (its context menu).
  if (flags & kMouseFlagRightHeld) return false;
  // Both tests require an editable box and a point inside the inner rectangle, so presses in the
  // margins are not captured.
  return HitsHandle(x, y) || HitsBody(x, y);
}

void TDragBoxView::OnCaptureStarted(int32_t x, int32_t y, int32_t /*flags*/) {
  // Decided once, at the press; later moves report this handle wherever the pointer is.
  mDraggedHandle = HitHandle(x, y);
  mDragStarted = false;
  mHighlighted = true;
  UpdateHandleCursor(x, y);
  Invalidate();
}

bool TDragBoxView::OnMouseDrag(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!HoldsMouseCapture(this)) return false;
  // The container's handlers may remove this box or the container itself, so both are held until
  // the call is over.
  const TPtr<TView> keep(this);
  const TPtr<TDragBoxParentContainerView> parent(mParent.Get());
  if (!parent) return true;
  // The move that passes the threshold reports only the begin, which carries no position;
  // coordinates follow from the next move on.
  if (mDragStarted) {
    parent->OnBoxDragMoves(this, mDraggedHandle, x, y);
  } else if (DragThresholdPassed(x, y)) {
    mDragStarted = true;
    parent->OnBoxDragBegins(this, mDraggedHandle);
  }
  return true;
}

void TDragBoxView::OnCaptureEnded(int32_t x, int32_t y, int32_t /*flags*/) {
  const TPtr<TView> keep(this);
  const TPtr<TDragBoxParentContainerView> parent(mParent.Get());
  // Sent whether or not a begin was reported, so the container must accept an end on its own.
  if (mDraggedHandle != kDragBoxNoHandle && parent) parent->OnBoxDragEnds(this);
  // Cleared before the cursor is updated, so that the cursor follows what lies under the release
  // point and not the old handle.
  mDraggedHandle = kDragBoxNoHandle;
  mDragStarted = false;
  // The press forced the highlight on; now it depends on the pointer again.
  mHighlighted = IsMouseOver();
  UpdateHandleCursor(x, y);
  Invalidate();
}

bool TDragBoxView::OnMouseMove(int32_t x, int32_t y, int32_t /*flags*/) {
  UpdateHandleCursor(x, y);
  return false;
}

void TDragBoxView::SetHighlighted(bool highlighted) {
  if (highlighted == mHighlighted) return;
  mHighlighted = highlighted;
  Invalidate();
}

void TDragBoxView::OnMouseEnter(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  // While another view holds the capture, boxes the pointer crosses do not light up. The box that
  // holds it still follows enter and leave.
  if (!HasMouseCapture() || HoldsMouseCapture(this)) SetHighlighted(true);
}

void TDragBoxView::OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (!HasMouseCapture() || HoldsMouseCapture(this)) SetHighlighted(false);
}

// The box may slide under or away from a resting pointer, so the highlight is taken from the
// actual pointer position.
void TDragBoxView::OnMoved() { mHighlighted = IsMouseOver(); }

void TDragBoxView::OnShowStateChanged() { mHighlighted = IsMouseOver(); }

// ---- drawing

void TDragBoxView::Draw(TSurface& surface) {
  // Order matters: the fill would cover anything painted before it, and the handles come last to
  // lie on top of frame and caption.
  DrawFill(surface);
  DrawFrame(surface);
  DrawCaption(surface);
  if (mEditable) DrawHandles(surface);
}

void TDragBoxView::DrawFill(TSurface& surface) {
  surface.FillRect(InnerRect(), mFillColor, FillOpacity());
}

void TDragBoxView::DrawFrame(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  const TRect inner = InnerRect();
  // The dashed frames need a skin and an editable box; otherwise a plain frame is drawn. The
  // current box differs from other selected ones by its frame colour scaled by 1.25.
  if (skin && mEditable && mSelectionState == kDragBoxCurrent) {
    skin->DrawRoundedDashedFrame(surface, inner, ScaleColor(mFrameColor, 1.25f));
  } else if (skin && mEditable && mSelectionState == kDragBoxSelected) {
    skin->DrawRoundedDashedFrame(surface, inner, mFrameColor);
  } else {
    surface.DrawRect(inner, mFrameColor, FillOpacity());
  }
}

void TDragBoxView::DrawCaption(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin || mCaption.IsEmpty()) return;
  const TSurfaceSize sizes = HandleSizes();
  // Room for the handles depends on mShowHandles and not on the selection, so the caption does not
  // jump when the box becomes current. For a high box 20 wide, the inner width of 18 gives handles
  // of 6 and 2 + 12 = 14 leaves room; at 5 wide, 2 + 4 = 6 does not fit and no caption is drawn.
  const int32_t a = mShowHandles ? std::max(sizes.mWidth, 2) : 0;
  const int32_t b = mShowHandles ? std::max(sizes.mHeight, 2) : 0;
  // Too small for its caption: none.
  if (mLeftMargin + mRightMargin + 2 * a >= Width() ||
      mTopMargin + mBottomMargin + 2 * b >= Height()) {
    return;
  }
  const TRect rect = AbsoluteRect();
  const TRect inset{rect.mX + mLeftMargin + a, rect.mY + mTopMargin + b,
                    rect.mWidth - mLeftMargin - mRightMargin - 2 * a,
                    rect.mHeight - mTopMargin - mBottomMargin - 2 * b};
  const TRect visible = VisibleRect();
  // Clipped to the visible part so that the caption of a partly scrolled box stays in view.
  TRect text = IntersectRects(inset, visible);
  if (text.IsEmpty()) return;
  // The visible part decides, not the whole box: a box of 200 by 30 of which a strip 20 wide shows
  // gets its caption turned.
  if (visible.mHeight >= visible.mWidth && visible.mHeight >= kTurnedCaptionHeight) {
    text.mX += 2;
    skin->DrawRotatedText(surface, text, mCaption, 1, mTextColor, 3, TFontRole::kStandard);
  } else {
    skin->DrawText(surface, text, mCaption, 0, mTextColor, TFontRole::kStandard);
  }
}

void TDragBoxView::DrawHandles(TSurface& surface) {
  // Stricter than the caption's margin: only the current box paints handles.
  if (!mShowHandles || mSelectionState != kDragBoxCurrent) return;
  const TSurfaceSize sizes = HandleSizes();
  const TRect rect = AbsoluteRect();
  const int32_t side = sizes.mWidth;
  const int32_t across = sizes.mHeight;
  // Handles are squares centred on the full view rectangle, not the inner one. For a view at y 5
  // with height 20 and a side of 8, the top is 5 + 10 - 4 = 11.
  const int32_t middleY = rect.mY + rect.mHeight / 2 - side / 2;
  const int32_t middleX = rect.mX + rect.mWidth / 2 - across / 2;
  if (Offers(kDragBoxLeftEdge)) {
    surface.FillRect(TRect{rect.mX, middleY, side, side}, mHandleColor, 1.0f);
  }
  if (Offers(kDragBoxRightEdge)) {
    surface.FillRect(TRect{rect.mX + rect.mWidth - side, middleY, side, side}, mHandleColor, 1.0f);
  }
  if (Offers(kDragBoxTopEdge)) {
    surface.FillRect(TRect{middleX, rect.mY, across, across}, mHandleColor, 1.0f);
  }
  if (Offers(kDragBoxBottomEdge)) {
    surface.FillRect(TRect{middleX, rect.mY + rect.mHeight - across, across, across}, mHandleColor,
                     1.0f);
  }
}

}  // namespace velmora
