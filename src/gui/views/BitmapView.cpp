/*
 * Shows a single bitmap, or one picked from a list by an observed integer, and passes mouse events
 * on to handlers. Draw asks BitmapToDraw what to paint, and the recolourable views answer with a
 * hover bitmap while the mouse is over them. Those views keep recolouring and colour key
 * themselves and write them into their bitmap objects whenever colours or bitmaps change, so
 * drawing needs no colour work. A press or release first has to pass TakesEvent; RunFirst then
 * calls at most one handler.
 */
#include "gui/views/BitmapView.h"

#include <algorithm>

namespace velmora {

namespace {

TRecolorableBitmap* AsRecolorable(TBitmap* bitmap) {
  // Null for a plain bitmap as well as for none. ApplyRecolorTo skips null, so a plain bitmap in a
  // recolourable view is simply left as it is.
  return dynamic_cast<TRecolorableBitmap*>(bitmap);
}

void ApplyColorKeyTo(TBitmap* bitmap, bool on, const TColor& key) {
  if (bitmap) bitmap->SetColorKey(on, key);
}

// The bitmap in the two colours, or with its recolouring off.
void ApplyRecolorTo(TRecolorableBitmap* bitmap, bool recolor, const TColor& color,
                    const TColor& secondColor) {
  if (!bitmap) return;
  if (recolor) {
    bitmap->SetRecolorColors(color, secondColor);
  } else {
    // Recolouring has to be cleared explicitly, or the bitmap object would go on showing the
    // colours set before.
    bitmap->ClearRecolor();
  }
}

}  // namespace

// ---- TBitmapView

TBitmapView::TBitmapView(const TPtr<TBitmap>& bitmap) : mpBitmap(bitmap) {
  const TSurfaceSize size = SafeBitmapSize(mpBitmap.Get());
  SetSize(size.mWidth, size.mHeight);
}

TBitmapView::TBitmapView() = default;

void TBitmapView::SetBitmap(const TPtr<TBitmap>& bitmap) {
  if (bitmap == mpBitmap) return;
  mpBitmap = bitmap;
  // The new bitmap may carry other colours; it must take on the view's before it is first painted.
  RefreshBitmapColors();
  // Only a view without a size takes the bitmap's. One that has a size keeps it, and Draw aligns
  // the new bitmap inside it.
  if (!HasSize()) {
    const TSurfaceSize size = SafeBitmapSize(mpBitmap.Get());
    SetSize(size.mWidth, size.mHeight);
  }
  Invalidate();
}

void TBitmapView::SetAlignment(int32_t alignment) {
  if (alignment == mAlignment) return;
  mAlignment = alignment;
  Invalidate();
}

void TBitmapView::SetOpacity(float opacity) {
  if (opacity == mBitmapOpacity) return;
  mBitmapOpacity = opacity;
  Invalidate();
}

bool TBitmapView::HasColorKey() const { return mpBitmap && mpBitmap->HasColorKey(); }

// Black also stands for "no bitmap"; HasColorKey tells whether a key is in force.
TColor TBitmapView::ColorKey() const { return mpBitmap ? mpBitmap->ColorKey() : TColor{0, 0, 0}; }

void TBitmapView::SetColorKey(bool on, const TColor& key) {
  // The key goes straight into the bitmap and is not stored in the view, so without a bitmap the
  // call does nothing.
  ApplyColorKeyTo(mpBitmap.Get(), on, key);
}

bool TBitmapView::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  const bool leftOrRight = mMouseDownHandler || mRightMouseDownHandler || mClickHandler ||
                           mRightClickHandler || mButtonHandler || mRightButtonHandler;
  // A view without left or right handlers declines the capture whatever the base class would say;
  // with one, the base class decides.
  return leftOrRight && TControl::WantsMouseCapture(x, y, flags);
}

void TBitmapView::Draw(TSurface& surface) {
  TBitmap* bitmap = BitmapToDraw();
  const TSurfaceSize size = SafeBitmapSize(bitmap);
  if (size.mWidth <= 0) return;
  int32_t offset = 0;
  // Alignment 1 is right, 2 centred and other values left: a bitmap 40 wide in a view 100 wide
  // gets offset 60, 30 or 0. A bitmap wider than the view gets a negative offset for 1 and 2.
  // Vertically it is centred in every case.
  if (mAlignment == 1) {
    offset = Width() - size.mWidth;
  } else if (mAlignment == 2) {
    offset = (Width() - size.mWidth) / 2;
  }
  const TPoint origin = AbsoluteOrigin();
  DrawBitmapSafely(bitmap, surface,
                   TPoint{origin.mX + offset, origin.mY + (Height() - size.mHeight) / 2},
                   mBitmapOpacity);
}

bool TBitmapView::TakesEvent(int32_t x, int32_t y, int32_t flags, bool release) const {
  // Repeats of a held button count only when mClickRepeat is on. Presses and releases share the
  // tests for being enabled and inside the view.
  if ((IsRepeatedClick(flags) && !mClickRepeat) || !IsEnabled() || !ContainsPoint(x, y)) {
    return false;
  }
  // A release also needs this view to hold the mouse capture, so a button pressed elsewhere and
  // let go here is no click.
  return !release || HoldsMouseCapture(this);
}

bool TBitmapView::RunFirst(std::initializer_list<TStep> steps, bool up, bool repeated) {
  // A handler may take this view out of its parent: its function lives on.
  const TPtr<TBitmapView> keep(this);
  // Steps are tried in order, and within a step the button handler, which is told direction and
  // repeat, comes before the plain one. The first that is set ends the search.
  for (const TStep& step : steps) {
    if (*step.mpButton) {
      (*step.mpButton)(up, repeated);
      return true;
    }
    if (*step.mpPlain) {
      (*step.mpPlain)();
      return true;
    }
  }
  // With no handler set the event still counts as taken.
  return true;
}

bool TBitmapView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (!TakesEvent(x, y, flags, false)) return false;
  return RunFirst({{&mButtonHandler, &mMouseDownHandler}}, false, IsRepeatedClick(flags));
}

bool TBitmapView::OnRightMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (!TakesEvent(x, y, flags, false)) return false;
  // The right button's own handlers come first, then the general pair. With only mMouseDownHandler
  // set, a right press runs that one; with mRightButtonHandler set, the general pair is not
  // reached.
  return RunFirst(
      {{&mRightButtonHandler, &mRightMouseDownHandler}, {&mButtonHandler, &mMouseDownHandler}},
      false, IsRepeatedClick(flags));
}

bool TBitmapView::OnMiddleMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (!TakesEvent(x, y, flags, false)) return false;
  return RunFirst(
      {{&mMiddleButtonHandler, &mMiddleMouseDownHandler}, {&mButtonHandler, &mMouseDownHandler}},
      false, IsRepeatedClick(flags));
}

bool TBitmapView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!TakesEvent(x, y, flags, true)) return false;
  // A release pairs the same button handler with the click handler, so mButtonHandler hears both
  // directions and tells them apart by its first argument.
  return RunFirst({{&mButtonHandler, &mClickHandler}}, true, IsRepeatedClick(flags));
}

bool TBitmapView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!TakesEvent(x, y, flags, true)) return false;
  return RunFirst({{&mRightButtonHandler, &mRightClickHandler}, {&mButtonHandler, &mClickHandler}},
                  true, IsRepeatedClick(flags));
}

bool TBitmapView::OnMiddleMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!TakesEvent(x, y, flags, true)) return false;
  return RunFirst(
      {{&mMiddleButtonHandler, &mMiddleClickHandler}, {&mButtonHandler, &mClickHandler}}, true,
      IsRepeatedClick(flags));
}

// ---- the recolourable views

void TRecolorableViewBase::TakeColorsOf(const TRecolorableBitmap& bitmap) {
  // The view starts from the bitmap's own state. Otherwise the next refresh would overwrite the
  // bitmap's colours with the view's defaults.
  mRecolor = bitmap.IsRecolored();
  mRecolorColor = bitmap.RecolorColorA();
  mSecondRecolorColor = bitmap.RecolorColorB();
  mColorKeyOn = bitmap.HasColorKey();
  mColorKey = bitmap.ColorKey();
}

void TRecolorableViewBase::SetRecolorColors(const TColor& color, const TColor& secondColor) {
  // mRecolor is tested too: equal colours must still be applied when recolouring was off until
  // now.
  if (mRecolor && color == mRecolorColor && secondColor == mSecondRecolorColor) return;
  mRecolor = true;
  mRecolorColor = color;
  mSecondRecolorColor = secondColor;
  ApplyRecolor();
  Invalidate();
}

void TRecolorableViewBase::SetColorKey(bool on, const TColor& key) {
  if (on == mColorKeyOn && key == mColorKey) return;
  mColorKeyOn = on;
  mColorKey = key;
  // Unlike the plain view, this one has stored the key, so it can give it to bitmaps set later.
  ApplyColorKey();
  Invalidate();
}

void TRecolorableViewBase::SetMouseOver(bool over) {
  if (over == mMouseOver) return;
  mMouseOver = over;
  Invalidate();
}

void TRecolorableViewBase::OnMouseEnter(int32_t, int32_t, int32_t) {
  // While another view holds the capture, for instance during a drag begun there, passing over
  // this one does not light it up.
  if (IsEnabled() && HasHoverBitmap() && (HoldsMouseCapture(this) || !HasMouseCapture())) {
    SetMouseOver(true);
  }
}

void TRecolorableViewBase::OnMouseLeave(int32_t, int32_t, int32_t) {
  // Being enabled is not asked here, so a view disabled under the mouse still loses its highlight
  // when the mouse leaves.
  if (HasHoverBitmap() && (HoldsMouseCapture(this) || !HasMouseCapture())) SetMouseOver(false);
}

// ---- TRecolorableBitmapView

TRecolorableBitmapView::TRecolorableBitmapView(const TPtr<TRecolorableBitmap>& bitmap)
    : TRecolorableViewBase(TPtr<TBitmap>(bitmap)) {
  if (bitmap) TakeColorsOf(*bitmap);
}

void TRecolorableBitmapView::ApplyRecolor() {
  ApplyRecolorTo(AsRecolorable(mpBitmap.Get()), mRecolor, mRecolorColor, mSecondRecolorColor);
  // The hover bitmap takes the hover colour as its first colour and shares the second with the
  // main bitmap.
  ApplyRecolorTo(mpHoverBitmap.Get(), mRecolor, HoverColor(), mSecondRecolorColor);
}

void TRecolorableBitmapView::ApplyColorKey() {
  ApplyColorKeyTo(mpBitmap.Get(), mColorKeyOn, mColorKey);
  ApplyColorKeyTo(mpHoverBitmap.Get(), mColorKeyOn, mColorKey);
}

void TRecolorableBitmapView::SetHoverBitmap(const TPtr<TRecolorableBitmap>& bitmap) {
  // The brightness is compared as well, because this call also puts it back to 1.25: the same
  // bitmap is applied again if the brightness was different.
  if (bitmap == mpHoverBitmap && mHoverBrightness == 1.25f) return;
  mpHoverBitmap = bitmap;
  ApplyColorKeyTo(mpHoverBitmap.Get(), mColorKeyOn, mColorKey);
  mHoverBrightness = 1.25f;
  // With recolouring off the hover bitmap keeps the colours it came with.
  if (mRecolor) ApplyRecolorTo(mpHoverBitmap.Get(), true, HoverColor(), mSecondRecolorColor);
  Invalidate();
}

void TRecolorableBitmapView::ClearHoverBitmap() {
  if (!mpHoverBitmap) return;
  mpHoverBitmap.Reset();
  Invalidate();
}

TBitmap* TRecolorableBitmapView::BitmapToDraw() {
  // The mouse may still be over the view after ClearHoverBitmap, so the pointer is tested along
  // with the flag.
  return IsMouseOverFlag() && mpHoverBitmap ? mpHoverBitmap.Get() : mpBitmap.Get();
}

void TRecolorableBitmapView::RefreshBitmapColors() {
  // Only the main bitmap was exchanged, so the hover bitmap is not touched.
  ApplyColorKeyTo(mpBitmap.Get(), mColorKeyOn, mColorKey);
  ApplyRecolorTo(AsRecolorable(mpBitmap.Get()), mRecolor, mRecolorColor, mSecondRecolorColor);
}

// ---- TRecolorableMultiBitmapView

TRecolorableMultiBitmapView::TRecolorableMultiBitmapView(TConstValue<int>* value,
                                                         const TBitmaps& bitmaps)
    : mBitmaps(bitmaps), mValue(value) {
  // The first bitmap speaks for the whole list; the others are not changed until colours are
  // applied. An empty list or a null first entry leaves the defaults.
  if (mBitmaps.Count() > 0 && mBitmaps[0]) TakeColorsOf(*mBitmaps[0]);
  if (value) value->AddObserver(this, &TRecolorableMultiBitmapView::OnValueChanged, kDeliverDirect);
  TSurfaceSize size{0, 0};
  for (const TPtr<TRecolorableBitmap>& bitmap : mBitmaps) {
    const TSurfaceSize each = SafeBitmapSize(bitmap.Get());
    // Width and height grow separately: bitmaps of 10 x 30 and 20 x 5 give a view of 20 x 30, so
    // each fits whichever is shown.
    size.mWidth = std::max(size.mWidth, each.mWidth);
    size.mHeight = std::max(size.mHeight, each.mHeight);
  }
  SetSize(size.mWidth, size.mHeight);
}

TRecolorableMultiBitmapView::~TRecolorableMultiBitmapView() {
  // The value may be null, as the constructor allows. Otherwise it must stop calling this view
  // before the view is gone.
  if (TConstValue<int>* value = mValue.Get()) {
    value->RemoveObserver(this, &TRecolorableMultiBitmapView::OnValueChanged);
  }
}

void TRecolorableMultiBitmapView::OnValueChanged(TObservable*, TNotificationKind kind) {
  // The other kinds of notice are ignored, and the new index is read only when drawing.
  if (kind == kNotifyAfterChange) Invalidate();
}

TBitmap* TRecolorableMultiBitmapView::BitmapToDraw() {
  const TConstValue<int>* value = mValue.Get();
  if (!value) return nullptr;
  const int index = value->Value();
  // The value is not limited to the list: with three bitmaps, -1 and 3 both select nothing.
  if (index < 0 || index >= mBitmaps.Count()) return nullptr;
  // Fewer hover bitmaps than bitmaps: the plain one.
  if (IsMouseOverFlag() && index < mHoverBitmaps.Count()) return mHoverBitmaps[index].Get();
  return mBitmaps[index].Get();
}

void TRecolorableMultiBitmapView::ApplyRecolor() {
  // All bitmaps are coloured, not just the one shown, so a change of the value needs no more than
  // a repaint.
  for (const TPtr<TRecolorableBitmap>& bitmap : mBitmaps) {
    ApplyRecolorTo(bitmap.Get(), mRecolor, mRecolorColor, mSecondRecolorColor);
  }
  for (const TPtr<TRecolorableBitmap>& bitmap : mHoverBitmaps) {
    ApplyRecolorTo(bitmap.Get(), mRecolor, HoverColor(), mSecondRecolorColor);
  }
}

void TRecolorableMultiBitmapView::ApplyColorKey() {
  for (const TBitmaps* list : {&mBitmaps, &mHoverBitmaps}) {
    for (const TPtr<TRecolorableBitmap>& bitmap : *list) {
      ApplyColorKeyTo(bitmap.Get(), mColorKeyOn, mColorKey);
    }
  }
}

void TRecolorableMultiBitmapView::SetHoverBitmaps(const TBitmaps& bitmaps) {
  if (bitmaps == mHoverBitmaps && mHoverBrightness == 1.25f) return;
  mHoverBitmaps = bitmaps;
  mHoverBrightness = 1.25f;
  for (const TPtr<TRecolorableBitmap>& bitmap : mHoverBitmaps) {
    ApplyColorKeyTo(bitmap.Get(), mColorKeyOn, mColorKey);
    // mRecolor is passed on as it is, so with recolouring off the new hover bitmaps have theirs
    // cleared.
    ApplyRecolorTo(bitmap.Get(), mRecolor, HoverColor(), mSecondRecolorColor);
  }
  Invalidate();
}

void TRecolorableMultiBitmapView::RefreshBitmapColors() {
  for (const TPtr<TRecolorableBitmap>& bitmap : mBitmaps) {
    ApplyColorKeyTo(bitmap.Get(), mColorKeyOn, mColorKey);
    ApplyRecolorTo(bitmap.Get(), mRecolor, mRecolorColor, mSecondRecolorColor);
  }
}

}  // namespace velmora
