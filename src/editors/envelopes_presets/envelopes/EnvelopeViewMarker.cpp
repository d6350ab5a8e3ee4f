/*
 * Draws a vertical line with a square handle and lets the user drag it to set an observable
 * position. The marker keeps no position of its own: a drag writes the observable, and its change
 * notification triggers the redraw. Pixels are turned into times by the envelope view, whose snap
 * hook also applies. Markers of a pair consult each other only to keep start and end in order.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeViewMarker.h"

#include <algorithm>

#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// The letters of the pair handles: rows of 5 pixels, or 2 pixels at the
// given offset.
struct TGlyphRow {
  int32_t mOffset;
  int32_t mLength;
};
// Each row is an offset and a length: {3, 2} fills pixels 3 and 4, the lower right stroke that
// sets the S apart from the E.
constexpr TGlyphRow kLetterS[] = {{0, 5}, {0, 2}, {0, 5}, {3, 2}, {0, 5}};
constexpr TGlyphRow kLetterE[] = {{0, 5}, {0, 2}, {0, 5}, {0, 2}, {0, 5}};

}  // namespace

TEnvelopeViewMarker::TEnvelopeViewMarker(TObservableBaseType<int>* position, TStyle style)
    : mStyle(style), mPosition(position) {
  if (position) position->AddObserver(this, &TEnvelopeViewMarker::OnPositionChanged);
}

// Delegating registers the copy as an observer of the same position in its own right. The partner
// stays the source's partner, not a copy of it; dragging only asks it for its Position.
TEnvelopeViewMarker::TEnvelopeViewMarker(const TEnvelopeViewMarker& other)
    : TEnvelopeViewMarker(other.mPosition.Get(), other.mStyle) {
  mPartner = other.mPartner.Get();
  mVisibilityFunctor = other.mVisibilityFunctor;
  SetSize(other.Width(), other.Height());
}

TEnvelopeViewMarker::~TEnvelopeViewMarker() {
  if (TObservableBaseType<int>* position = mPosition.Get()) {
    position->RemoveObserver(this, &TEnvelopeViewMarker::OnPositionChanged);
  }
}

void TEnvelopeViewMarker::SetVisibilityFunctor(const std::function<bool()>& functor) {
  mVisibilityFunctor = functor;
  Invalidate();
}

bool TEnvelopeViewMarker::IsShown() const { return !mVisibilityFunctor || mVisibilityFunctor(); }

int32_t TEnvelopeViewMarker::Position() const {
  const TObservableBaseType<int>* position = mPosition.Get();
  return position ? position->Value() : 0;
}

// Distance from the view's left edge to the line: for a handle size of 9 it is 8 for a pair end, 4
// for a single marker and 0 for a pair start.
int32_t TEnvelopeViewMarker::HandleOffset() const {
  switch (mStyle) {
    case kPairEnd: return mHandleSize - 1;
    case kSingle: return mHandleSize / 2;
    default: return 0;
  }
}

void TEnvelopeViewMarker::OnPositionChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

// A start handle sits at the top, right of its line, and an end handle at the bottom, left of its
// line, so in a tall enough view the two don't overlap even at equal positions.
TRect TEnvelopeViewMarker::HandleRect() const {
  const TRect rect = AbsoluteRect();
  const int32_t x0 = rect.mX + HandleOffset();
  const int32_t s = mHandleSize;
  switch (mStyle) {
    case kSingle: return TRect{x0 - s / 2, rect.mY, s, s};
    case kPairStart: return TRect{x0, rect.mY, s, s};
    default: return TRect{x0 - s, rect.mY + rect.mHeight - s, s, s};
  }
}

// Only the handle can be hit, not the line, and a hidden marker can't be hit at all.
bool TEnvelopeViewMarker::ContainsPoint(int32_t x, int32_t y) const {
  if (!IsShown() || !TView::ContainsPoint(x, y)) return false;
  const TRect handle = HandleRect();
  return x >= handle.mX && x < handle.mX + handle.mWidth && y >= handle.mY &&
         y < handle.mY + handle.mHeight;
}

bool TEnvelopeViewMarker::WantsMouseCapture(int32_t x, int32_t y, int32_t) {
  return ContainsPoint(x, y);
}

void TEnvelopeViewMarker::SetHovered(bool hovered) {
  if (hovered == mHovered) return;
  mHovered = hovered;
  Invalidate();
}

bool TEnvelopeViewMarker::OnMouseMove(int32_t x, int32_t y, int32_t) {
  SetHovered(ContainsPoint(x, y));
  return false;
}

void TEnvelopeViewMarker::OnMouseEnter(int32_t x, int32_t y, int32_t) {
  SetHovered(ContainsPoint(x, y));
}

void TEnvelopeViewMarker::OnMouseLeave(int32_t, int32_t, int32_t) { SetHovered(false); }

bool TEnvelopeViewMarker::OnMouseDrag(int32_t x, int32_t, int32_t) {
  TEnvelopeView* view = mEnvelopeView.Get();
  TObservableBaseType<int>* position = mPosition.Get();
  TEnvelope* envelope = view ? view->SelectedEnvelope() : nullptr;
  if (!view || !position || !envelope) return true;
  // Pair handles lie beside their line, so half a handle is taken off to let the line follow a
  // pointer held at the handle's middle. With size 9, a start handle dragged at x 104 asks for the
  // time at 100, an end handle at 96 as well.
  const int32_t shift = mStyle == kPairEnd ? mHandleSize / 2
                                            : (mStyle == kPairStart ? -mHandleSize / 2 : 0);
  TEnvelopePoint point{view->PixelToTime(x + shift), 0.0f};
  int32_t step = envelope->TimeQuantum();
  view->Callbacks().Snap(envelope, point, step);
  int32_t time = point.mTime;
  // Limits come after snapping, so they win over the grid. A start may equal its partner's
  // position but not pass it, likewise an end; the envelope's length is applied last.
  if (const TEnvelopeViewMarker* partner = mPartner.Get()) {
    if (mStyle == kPairStart) time = std::min(time, partner->Position());
    if (mStyle == kPairEnd) time = std::max(time, partner->Position());
  }
  *position = std::clamp(time, 0, std::max(envelope->Length() - 1, 0));
  mHovered = true;
  Invalidate();
  return true;
}

void TEnvelopeViewMarker::OnResized() { mHandleSize = Width(); }

void TEnvelopeViewMarker::Draw(TSurface& surface) {
  if (!IsShown()) return;
  const TColor color = AutomationThemeColor(mStyle == kSingle ? TSkinColors::kAutomationMarkerSingle
                                                              : TSkinColors::kAutomationMarkerPair);
  const TRect rect = AbsoluteRect();
  const int32_t x0 = rect.mX + HandleOffset();
  surface.DrawVerticalLine(TPoint{x0, rect.mY}, rect.mHeight, color, 1.0f);
  const TRect handle = HandleRect();
  if (mStyle == kSingle) {
    surface.FillRect(handle, color, 1.0f);
    return;
  }
  TColor handleColor = color;
  if (mHovered) handleColor.Invert();
  // The letter is the inverse of the handle, so it stays readable when hovering inverts the
  // handle.
  TColor glyphColor = handleColor;
  glyphColor.Invert();
  surface.FillRect(handle, handleColor, 1.0f);
  const TGlyphRow* rows = mStyle == kPairStart ? kLetterS : kLetterE;
  const int32_t left = mStyle == kPairStart ? x0 + 2 : x0 + 2 - mHandleSize;
  for (int32_t row = 0; row < 5; ++row) {
    surface.DrawHorizontalLine(TPoint{left + rows[row].mOffset, handle.mY + 2 + row},
                               rows[row].mLength, glyphColor, 1.0f);
  }
}

}  // namespace velmora
