/*
 * Turns mouse events into looks and clicks for a skin-drawn push button, and arranges such buttons
 * in a row or column that reports an index. A press only starts a capture; the click runs on
 * release, and only while the button still holds that capture. The look is stored apart from the
 * look at rest, so that hovering and pressing can be undone, and drawing hands the stored state to
 * the skin according to the draw kind. A field finds the clicked button through the same capture.
 * The helpers at the end build a button fully before it joins its parent.
 */
#include "gui/views/Button.h"

#include <algorithm>
#include <vector>

#include "foundation/text/ValueText.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/MainFrameView.h"

namespace velmora {

namespace {

constexpr int32_t kButtonHeight = 18;
const TColor kBlack{0, 0, 0};

bool IsBlack(const TColor& color) { return color == kBlack; }

// The shape argument of the kinds drawn as plain or coloured buttons.
int ButtonShapeOfKind(int32_t kind) {
  return kind == kButtonDrawNearlySquare ? TSkin::kButtonShapeNearlySquare
                                         : kind - 1;  // kinds 2..6: shapes 1..5
}

// Answers whether the value changed, so the setters redraw only when there is something new to
// show.
template <typename T>
bool StoreIfChanged(T& member, const T& value) {
  if (member == value) return false;
  member = value;
  return true;
}

}  // namespace

TButton::TButton() = default;

// The automatic width is measured in the standard font, whatever role the caption is drawn in: a
// text 40 wide makes a button of 44 by 18. A button that has a size keeps it.
void TButton::SetCaption(const TString& caption) {
  if (caption == mCaption) return;
  mCaption = caption;
  Invalidate();
  if (!HasSize() && !mCaption.IsEmpty()) {
    SetSize(TextWidthInRole(mCaption, TFontRole::kStandard) + 4, kButtonHeight);
  }
}

// Compares the pointers, not the pixels. When both are the ones already held nothing happens at
// all, so clearCaption has no effect then either. Either pointer may be null; the automatic size
// needs both.
void TButton::SetBitmaps(const TPtr<TBitmap>& pressedBitmap, const TPtr<TBitmap>& bitmap,
                         bool clearCaption) {
  if (pressedBitmap == mpPressedBitmap && bitmap == mpBitmap) return;
  mpPressedBitmap = pressedBitmap;
  mpBitmap = bitmap;
  for (TBitmap* each : {mpPressedBitmap.Get(), mpBitmap.Get()}) {
    // The key is set on the bitmap object itself, so everyone else who holds the same bitmap gets
    // it too.
    if (each) each->SetColorKey(true, kBlack);
  }
  if (clearCaption) mCaption = TString();
  if (!HasSize() && mpPressedBitmap && mpBitmap) {
    const int32_t width = std::max(SafeBitmapSize(mpPressedBitmap.Get()).mWidth,
                                   SafeBitmapSize(mpBitmap.Get()).mWidth);
    SetSize(width + 4, kButtonHeight);
  }
  mLookState = mRestState;
  Invalidate();
}

void TButton::SetDrawKind(int32_t kind) {
  if (!StoreIfChanged(mDrawKind, kind)) return;
  // OverlayRect depends on the draw kind, so the overlay has to be placed again after a change to
  // or from a tab.
  PlaceOverlay();
  Invalidate();
}

void TButton::SetCaptionFontRole(TFontRole role) {
  if (StoreIfChanged(mCaptionFontRole, role)) Invalidate();
}

void TButton::SetTextAlignment(int32_t alignment) {
  if (StoreIfChanged(mTextAlignment, alignment)) Invalidate();
}

void TButton::SetCaptionRotation(int32_t rotation) {
  if (StoreIfChanged(mCaptionRotation, rotation)) Invalidate();
}

void TButton::SetHighlighted(bool highlighted) {
  if (StoreIfChanged(mHighlighted, highlighted)) Invalidate();
}

void TButton::SetColors(const TColor& color, const TColor& secondColor) {
  const bool first = StoreIfChanged(mColor, color);
  // The second store stands left of the || so that it runs even when the first colour has changed;
  // the other way round, short-circuiting would drop the second colour.
  if (StoreIfChanged(mSecondColor, secondColor) || first) Invalidate();
}

void TButton::SetLookState(int32_t look) {
  if (StoreIfChanged(mLookState, look)) Invalidate();
}

void TButton::SetRestState(int32_t look) {
  // Both are compared because the current look can differ from the one at rest, as under the
  // mouse; the call then still brings it back.
  if (mRestState == look && mLookState == look) return;
  mRestState = look;
  mLookState = look;
  Invalidate();
}

// The release handlers prefer this function to the clicked callback, so a callback set earlier
// stays stored but is not run until the function is cleared with null.
void TButton::SetClickFunction(TKeyBindingHandler::TFunction function) {
  mClickFunction = function ? TClickFunction(function) : TClickFunction();
  SetKeyBindingHandler(function ? TKeyBindingHandler(function) : TKeyBindingHandler());
}

// ---- input and looks

bool TButton::ContainsPoint(int32_t x, int32_t y) const {
  // A button that is not shown contains no point. The edge pixel is left out on each side: at x 10
  // with width 20, the columns 11 to 28 count.
  if (!IsShownInTree()) return false;
  const TPoint origin = AbsoluteOrigin();
  return origin.mX + 1 <= x && x < origin.mX + Width() - 1 && origin.mY + 1 <= y &&
         y < origin.mY + Height() - 1;
}

// Goes by the look at rest, not the current one, so a switched-on button stays visibly down while
// hovered.
int32_t TButton::HoveredLook() const {
  return mRestState == TSkin::kButtonLookUp ? TSkin::kButtonLookUpHovered
                                            : TSkin::kButtonLookDownHovered;
}

void TButton::UpdateLookFromPointer() { SetLookState(IsMouseOver() ? HoveredLook() : mRestState); }

void TButton::OnMouseEnter(int32_t, int32_t, int32_t) {
  if (!IsEnabled()) return;
  // While another view holds the capture, passing over this button must not light it up.
  if (!HasMouseCapture() || HoldsMouseCapture(this)) SetLookState(HoveredLook());
}

void TButton::OnMouseLeave(int32_t, int32_t, int32_t) {
  if (IsEnabled()) SetLookState(mRestState);
}

void TButton::OnCaptureStarted(int32_t, int32_t, int32_t) {
  // A button that rests in the down look keeps its current look when pressed.
  if (mRestState != TSkin::kButtonLookDown) SetLookState(TSkin::kButtonLookDown);
}

void TButton::OnCaptureEnded(int32_t x, int32_t y, int32_t) {
  if (!MainFrame()) return;
  // The capture may end anywhere, so the look follows the pointer's last position: hovered over
  // the button, at rest elsewhere.
  SetLookState(ContainsPoint(x, y) ? HoveredLook() : mRestState);
}

bool TButton::OnMouseDown(int32_t, int32_t, int32_t) {
  return IsEnabled() && HoldsMouseCapture(this);
}

bool TButton::ReleaseClicks(int32_t x, int32_t y, int32_t flags) const {
  // A repeat is judged by the auto-repeat setting alone, wherever the pointer is; only a real
  // release is tested against the button's area.
  if (IsRepeatedClick(flags)) return mAutoRepeat;
  return ContainsPoint(x, y);
}

// False means the event was not used: the button is disabled, lacks the capture, or has no
// handler. A release outside the button is used up without a click and answers true.
bool TButton::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!IsEnabled() || !HoldsMouseCapture(this)) return false;
  if (!ReleaseClicks(x, y, flags)) return true;
  const bool repeated = IsRepeatedClick(flags);
  if (mClickFunction) {
    mClickFunction(false, repeated);
  } else if (mClickHandler) {
    mClickHandler();
  } else {
    return false;
  }
  return true;
}

bool TButton::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!IsEnabled() || !HoldsMouseCapture(this)) return false;
  if (!ReleaseClicks(x, y, flags)) return true;
  const bool repeated = IsRepeatedClick(flags);
  if (mRightClickFunction) {
    mRightClickFunction(false, repeated);
  } else if (mRightClickHandler) {
    mRightClickHandler();
  } else {
    // With no right-click handler of its own, the button treats the right release as a left one
    // and runs the ordinary click.
    return OnMouseUp(x, y, flags);
  }
  return true;
}

// Enabling and disabling both drop a hovered or pressed look.
void TButton::OnEnabledChanged() { SetLookState(mRestState); }

// The button can slide under or away from a resting pointer, so the look is worked out anew rather
// than left to enter and leave events.
void TButton::OnMoved() { UpdateLookFromPointer(); }

void TButton::OnShowStateChanged() { UpdateLookFromPointer(); }

// ---- drawing

TRect TButton::OverlayRect() const {
  if (mDrawKind == kButtonDrawTabBelow || mDrawKind == kButtonDrawTabAbove) {
    return TRect{0, -1, Width(), Height() + 2};
  }
  return TControl::OverlayRect();
}

void TButton::Draw(TSurface& surface) {
  TSkin* skin = TSkin::Instance();
  if (!skin) return;
  // Both down looks, hovered or not, use the pressed bitmap; the two up looks use the other.
  const bool pressedLook =
      mLookState == TSkin::kButtonLookDown || mLookState == TSkin::kButtonLookDownHovered;
  TBitmap* bitmap = LoadableOrNull(pressedLook ? mpPressedBitmap.Get() : mpBitmap.Get());
  const TRect rect = AbsoluteRect();
  const bool enabled = IsEnabled();
  switch (mDrawKind) {
    case kButtonDrawRound:
      if (Width() == Height()) {
        skin->DrawRoundButton(surface, rect, mLookState, bitmap, mCaption, mTextAlignment,
                              mCaptionFontRole, mHighlighted, enabled);
      } else {
        skin->DrawButton(surface, rect, mLookState, TSkin::kButtonShapeRounded, bitmap, mCaption,
                         mTextAlignment, mCaptionFontRole, mHighlighted, enabled);
      }
      return;
    case kButtonDrawNearlySquare:
    case kButtonDrawRounded:
    case kButtonDrawRoundedLeft:
    case kButtonDrawRoundedRight:
    case kButtonDrawRoundedTop:
    case kButtonDrawRoundedBottom:
      // Black stands for no colour of its own. The coloured call takes the second colour before
      // the face colour, the reverse of SetColors, and is not told about highlighting.
      if (!IsBlack(mColor)) {
        skin->DrawColoredButton(surface, rect, mLookState, ButtonShapeOfKind(mDrawKind),
                                mSecondColor, mColor, bitmap, mCaption, mTextAlignment,
                                mCaptionFontRole, enabled, mCaptionRotation);
      } else {
        skin->DrawButton(surface, rect, mLookState, ButtonShapeOfKind(mDrawKind), bitmap, mCaption,
                         mTextAlignment, mCaptionFontRole, mHighlighted, enabled,
                         mCaptionRotation);
      }
      return;
    case kButtonDrawPlain:
      skin->DrawPlainButton(surface, rect, mLookState, bitmap, mCaption, mTextAlignment,
                            mCaptionFontRole, enabled);
      return;
    case kButtonDrawTabBelow:
    case kButtonDrawTabAbove:
      // The skin gets 0 for a tab below and 1 for a tab above, so the two kinds must stay
      // neighbours in this order.
      skin->DrawTabButton(surface, rect, mLookState, mDrawKind - kButtonDrawTabBelow, bitmap,
                          mCaption, mTextAlignment, mCaptionFontRole, enabled);
      return;
    default: return;
  }
}

// ---- TButtonField

TButtonField::TButtonField(int32_t count, bool vertical) : mVertical(vertical) {
  // A count of zero or less leaves a field without buttons, and sets no size.
  if (count <= 0) return;
  TStringList captions;
  for (int32_t i = 1; i <= count; ++i) captions.Append(IntToString(i));
  // Runs during construction, so the OnButtonsChanged reached from here is this class's empty one,
  // not an override in a derived class.
  SetButtonCaptions(captions);
  SetSize(vertical ? kButtonHeight : count * kButtonHeight,
          vertical ? count * kButtonHeight : kButtonHeight);
}

TButton* TButtonField::ButtonAt(int32_t index) const {
  return index >= 0 && index < mButtons.Count() ? mButtons[index].Get() : nullptr;
}

// Buttons are added or removed at the end only, so those that remain keep their tooltips, key
// bindings and highlighting.
void TButtonField::SetButtonCaptions(const TStringList& captions) {
  if (captions.Count() != mButtons.Count()) {
    while (mButtons.Count() < captions.Count()) {
      const TPtr<TButton> button(new TButton());
      button->SetCaptionFontRole(mButtonFontRole);
      button->SetTextAlignment(mButtonTextAlignment);
      button->SetEnabled(IsEnabled());
      // The callbacks hold a bare pointer to the field and carry no index; ButtonClicked finds the
      // index itself. A button kept elsewhere must not be clicked once the field is gone.
      button->SetClickedCallback([this] { ButtonClicked(false); });
      button->SetRightClickedCallback([this] { ButtonClicked(true); });
      mButtons.Append(button);
      AddChild(button);
    }
    while (mButtons.Count() > captions.Count()) {
      // The local pointer keeps the button alive between leaving the list and RemoveChild.
      const TPtr<TButton> last = mButtons[mButtons.Count() - 1];
      mButtons.RemoveAt(mButtons.Count() - 1);
      RemoveChild(last.Get());
    }
    if (HasSize()) LayOut();
    // Comes before the loop below, so an override meets new buttons that have no captions yet.
    OnButtonsChanged();
  }
  for (int32_t i = 0; i < mButtons.Count(); ++i) {
    mButtons[i]->SetBitmaps(TPtr<TBitmap>(), TPtr<TBitmap>(), false);
    mButtons[i]->SetCaption(captions[i]);
  }
}

// Like the other setters that take an index, this does nothing for an index out of range.
void TButtonField::SetButtonCaption(int32_t index, const TString& caption) {
  if (TButton* button = ButtonAt(index)) button->SetCaption(caption);
}

void TButtonField::SetButtonHighlighted(int32_t index, bool highlighted) {
  if (TButton* button = ButtonAt(index)) button->SetHighlighted(highlighted);
}

void TButtonField::SetButtonBitmaps(int32_t index, const TPtr<TBitmap>& pressedBitmap,
                                    const TPtr<TBitmap>& bitmap, bool clearCaption) {
  if (TButton* button = ButtonAt(index)) button->SetBitmaps(pressedBitmap, bitmap, clearCaption);
}

void TButtonField::SetButtonToolTip(int32_t index, const TString& toolTip) {
  if (TButton* button = ButtonAt(index)) button->SetToolTip(toolTip);
}

void TButtonField::SetButtonKeyBindingHandler(int32_t index, const TKeyBindingHandler& handler) {
  if (TButton* button = ButtonAt(index)) button->SetKeyBindingHandler(handler);
}

void TButtonField::SetButtonEnabled(int32_t index, bool enabled) {
  if (TButton* button = ButtonAt(index)) button->SetEnabled(enabled);
}

void TButtonField::SetButtonDistance(int32_t distance) {
  if (!StoreIfChanged(mButtonDistance, distance)) return;
  // A field without size only stores the distance; a later LayOut uses it.
  if (HasSize()) LayOut();
}

// The role is stored as well, so buttons made later are bold and FitToContent measures with the
// bold font.
void TButtonField::SetBoldCaptions() {
  mButtonFontRole = TFontRole::kBold;
  for (const TPtr<TButton>& button : mButtons) button->SetCaptionFontRole(TFontRole::kBold);
}

void TButtonField::ButtonClicked(bool right) {
  int32_t index = -1;
  for (int32_t i = 0; i < mButtons.Count(); ++i) {
    // A button runs its callback only while it holds the mouse capture, so the holder is the
    // clicked one. The capture must therefore still be held when the callback runs.
    if (HoldsMouseCapture(mButtons[i].Get())) index = i;
  }
  if (index < 0) return;
  // A right click without a right handler goes to the ordinary one, which cannot tell the two
  // apart.
  const TIndexHandler& handler = right && mRightClickHandler ? mRightClickHandler : mClickHandler;
  if (handler) handler(index);
}

void TButtonField::OnEnabledChanged() {
  // Overwrites whatever SetButtonEnabled gave single buttons.
  for (const TPtr<TButton>& button : mButtons) button->SetEnabled(IsEnabled());
}

// Does nothing for a column. A caption 40 wide gives a button of 52; a pair of bitmaps at most 16
// wide gives 24, or 68 together with that caption.
void TButtonField::FitToContent() {
  if (mVertical) return;
  constexpr int32_t kFieldHeight = 22;
  const TView::TUpdateLock lock(this);
  std::vector<int32_t> widths;
  int32_t total = 0;
  for (const TPtr<TButton>& button : mButtons) {
    const int32_t captionWidth = TextWidthInRole(button->Caption(), mButtonFontRole);
    int32_t width = captionWidth + 12;
    if (button->PressedBitmap() && button->Bitmap()) {
      width = std::max(SafeBitmapSize(button->PressedBitmap()).mWidth,
                       SafeBitmapSize(button->Bitmap()).mWidth) +
              8;
      if (!button->Caption().IsEmpty()) width += captionWidth + 4;
    }
    widths.push_back(width);
    // The gap is counted from the second button on: widths 52 and 68 with a distance of 4 make 52
    // + 2 + 68 = 122.
    total += width + (widths.size() > 1 ? Gap() : 0);
  }
  // The field's own layout shares its width evenly: the natural widths
  // come after it.
  SetSize(total, kFieldHeight);
  int32_t x = 0;
  for (int32_t i = 0; i < mButtons.Count(); ++i) {
    // These places last until the next LayOut, which shares the width evenly again, so call
    // FitToContent after changes to captions, bitmaps or distance.
    mButtons[i]->SetPosition(x, 0);
    mButtons[i]->SetSize(widths[i], kFieldHeight);
    x += widths[i] + Gap();
  }
}

void TButtonField::OnResized() {
  TControl::OnResized();
  LayOut();
}

void TButtonField::LayOut() {
  const int32_t count = mButtons.Count();
  // Also keeps the divisions below from dividing by zero.
  if (count == 0) return;
  const int32_t length = mVertical ? Height() : Width();
  const int32_t thickness = mVertical ? Width() : Height();
  const int32_t room = length - (count - 1) * Gap();
  const int32_t each = room / count;
  const int32_t remainder = room % count;
  int32_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The last button takes the rest of the division so that the strip fills the field. A length
    // of 100 with 4 buttons and a gap of 2 leaves room for 94: three of 23 and a last one of 25,
    // starting at 0, 25, 50 and 75.
    const int32_t own = i == count - 1 ? each + remainder : each;
    TButton* button = mButtons[i].Get();
    if (mVertical) {
      button->SetPosition(0, at);
      button->SetSize(thickness, own);
    } else {
      button->SetPosition(at, 0);
      button->SetSize(own, thickness);
    }
    at += own + Gap();
  }
}

// ---- construction helpers

namespace {

// The size is set before any caption or bitmaps, so a button given a real size is not resized to
// fit them.
TPtr<TButton> NewButton(const TPoint& position, const TSurfaceSize& size) {
  const TPtr<TButton> button(new TButton());
  button->SetPosition(position.mX, position.mY);
  button->SetSize(size.mWidth, size.mHeight);
  button->SetAutoRepeat(false);
  return button;
}

// With the right-click function empty, a right release on a new button falls through to OnMouseUp
// and runs the same function.
void UseClickFunction(TButton& button, TKeyBindingHandler::TFunction function) {
  button.SetClickFunction(function);
  button.ClearRightClickHandler();
}

// An empty right handler makes right clicks run the click handler.
void UseHandlers(TButton& button, const TButton::THandler& clickHandler,
                 const TButton::THandler& rightClickHandler) {
  button.SetClickedCallback(clickHandler);
  button.SetRightClickedCallback(rightClickHandler);
}

// Called last by the helpers, so the parent receives a button that is already set up.
TPtr<TButton> Appended(TView& parent, const TPtr<TButton>& button) {
  parent.AddChild(button);
  return button;
}

}  // namespace

TPtr<TButton> AddTextButton(TView& parent, const TPoint& position, const TSurfaceSize& size,
                            const TString& caption, const TButton::THandler& clickHandler,
                            const TButton::THandler& rightClickHandler) {
  const TPtr<TButton> button = NewButton(position, size);
  button->SetCaption(caption);
  UseHandlers(*button, clickHandler, rightClickHandler);
  return Appended(parent, button);
}

TPtr<TButton> AddTextButtonWithFunction(TView& parent, const TPoint& position,
                                        const TSurfaceSize& size, const TString& caption,
                                        TKeyBindingHandler::TFunction function) {
  const TPtr<TButton> button = NewButton(position, size);
  button->SetCaption(caption);
  UseClickFunction(*button, function);
  return Appended(parent, button);
}

TPtr<TButton> AddBitmapButton(TView& parent, const TPoint& position, const TSurfaceSize& size,
                              const TPtr<TBitmap>& pressedBitmap, const TPtr<TBitmap>& bitmap,
                              const TButton::THandler& clickHandler,
                              const TButton::THandler& rightClickHandler) {
  const TPtr<TButton> button = NewButton(position, size);
  // Null bitmaps are allowed and leave the button blank.
  button->SetBitmaps(pressedBitmap, bitmap, true);
  UseHandlers(*button, clickHandler, rightClickHandler);
  return Appended(parent, button);
}

TPtr<TButton> AddBitmapButtonWithFunction(TView& parent, const TPoint& position,
                                          const TSurfaceSize& size,
                                          const TPtr<TBitmap>& pressedBitmap,
                                          const TPtr<TBitmap>& bitmap,
                                          TKeyBindingHandler::TFunction function) {
  const TPtr<TButton> button = NewButton(position, size);
  button->SetBitmaps(pressedBitmap, bitmap, true);
  UseClickFunction(*button, function);
  return Appended(parent, button);
}

TPtr<TView> AddSpacer(TView& parent, const TSurfaceSize& size) {
  const TPtr<TView> spacer(new TView());
  spacer->SetSize(size.mWidth, size.mHeight);
  parent.AddChild(spacer);
  return spacer;
}

}  // namespace velmora
