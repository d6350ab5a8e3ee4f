/*
 * Draws a clickable text with the help of a hidden label, which stores the text, colour mode,
 * alignment and font role that Draw reads back. Mouse, capture, move and visibility events feed
 * one hover flag, and a change of it asks for a redraw. The colour is worked out at each draw,
 * with disabled going before hovered. A click is a release over the link while it holds the
 * capture.
 */
#include "gui/widgets/TextLinkView.h"

#include "foundation/system/Colour.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/TextView.h"

namespace velmora {

namespace {

constexpr float kHoverBrightening = 1.5f;

// Half of each, per component.
TColor MeanOf(const TColor& a, const TColor& b) { return BlendColors(a, b, 128); }

}  // namespace

TTextLinkView::TTextLinkView(const TString& text) {
  mpLabel = new TTextView(text, kTextColorBody, 0, TFontRole::kStandard);
  // Hidden because Draw paints the text in the link's own colours; a visible label would paint it
  // a second time.
  mpLabel->SetVisible(false);
  AddChild(mpLabel);
  SetSize(mpLabel->Width(), mpLabel->Height());
}

void TTextLinkView::SetText(const TString& text) {
  // The link keeps its size here; only the constructor takes over the label's.
  mpLabel->SetText(text);
  Invalidate();
}

void TTextLinkView::ResetColorMode() {
  mpLabel->SetColorMode(kTextColorMain);
  Invalidate();
}

void TTextLinkView::ResetAlignment() {
  mpLabel->SetAlignment(0);
  Invalidate();
}

TFontRole TTextLinkView::FontRole() const { return mpLabel->FontRole(); }

void TTextLinkView::UpdateHover() {
  const bool hovered = IsEnabled() && IsMouseOver();
  if (hovered == mHovered) return;
  mHovered = hovered;
  Invalidate();
}

void TTextLinkView::BecomeHovered() {
  if (!IsEnabled() || mHovered) return;
  mHovered = true;
  Invalidate();
}

void TTextLinkView::OnCaptureStarted(int32_t, int32_t, int32_t) { BecomeHovered(); }

// The pointer may have ended up outside during the capture, so its position is asked for afresh.
void TTextLinkView::OnCaptureEnded(int32_t, int32_t, int32_t) { UpdateHover(); }

void TTextLinkView::OnMouseEnter(int32_t, int32_t, int32_t) {
  if (!HasMouseCapture()) BecomeHovered();
}

void TTextLinkView::OnMouseLeave(int32_t, int32_t, int32_t) {
  if (!mHovered) return;
  mHovered = false;
  Invalidate();
}

bool TTextLinkView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  if ((flags & kMouseFlagRepeated) || !IsEnabled() || !HoldsMouseCapture(this) ||
      !ContainsPoint(x, y)) {
    return false;
  }
  if (mClickHandler) {
    // The handler may release the link, which must outlive the call.
    const TPtr<TTextLinkView> keep(this);
    mClickHandler();
  }
  return true;
}

// A link can move from under a resting pointer, so the flag is checked without waiting for a mouse
// event.
void TTextLinkView::OnMoved() { UpdateHover(); }

void TTextLinkView::OnShowStateChanged() { UpdateHover(); }

void TTextLinkView::OnEnabledChanged() {
  // Disabling may leave the flag set, since TextColor tests the enabled state first; enabling
  // clears it, so the link starts out unlit.
  if (IsEnabled()) mHovered = false;
  Invalidate();
}

TColor TTextLinkView::TextColor() const {
  TColor text;
  TColor second;
  switch (mpLabel->ColorMode()) {
    case kTextColorBody:
      text = MainThemeColor(TSkinColors::kBodyFont);
      second = MainThemeColor(TSkinColors::kBodyBack);
      break;
    case kTextColorStrongBody:
      text = MainThemeColor(TSkinColors::kStrongBodyFont);
      second = MainThemeColor(TSkinColors::kBodyBack);
      break;
    case kTextColorDimmedBody:
      text = BodyMeanColor();
      second = MainThemeColor(TSkinColors::kBodyBack);
      break;
    case kTextColorCustom:
      text = mpLabel->CustomColor();
      second = text;
      // A custom colour has no theme background to go with it, so its inverse stands in: 200 and
      // 55 average to about 128, and a disabled link turns mid-grey.
      second.Invert();
      break;
    default:
      text = MainThemeColor(TSkinColors::kMainFont);
      second = MainThemeColor(TSkinColors::kMainBack);
      break;
  }
  if (!IsEnabled()) return MeanOf(text, second);
  if (mHovered && mClickHandler) return ScaleColor(text, kHoverBrightening);
  return text;
}

void TTextLinkView::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin || !TSkinColors::Instance()) return;
  skin->DrawText(surface, AbsoluteRect(), mpLabel->DisplayText(), mpLabel->Alignment(), TextColor(),
                 mpLabel->FontRole());
}

}  // namespace velmora
