/*
 * Builds a control of two arrow views in one row, with bitmaps shared by every pair of the
 * process. The constructor registers the pair as a user of those bitmaps and the destructor takes
 * it off again, so the two calls must stay balanced. Enabling or disabling swaps the bitmaps and
 * then recolours the arrows through OnSkinChanged. Clicks go from the arrows to the handlers the
 * caller gave.
 */
#include "gui/views/IncDecButtonPair.h"

#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/DynamicLayoutView.h"

namespace velmora {

namespace {

// The value boxes' background style.
constexpr int32_t kValueBoxBackgroundStyle = 20;
constexpr int32_t kArrowHeight = 18;

// One arrow's bitmaps.
struct TArrowBitmaps {
  TPtr<TRecolorableBitmap> mpNormal;
  TPtr<TRecolorableBitmap> mpDisabled;
  TPtr<TRecolorableBitmap> mpHover;
};

struct TPairBitmaps {
  TArrowBitmaps mLeft;
  TArrowBitmaps mRight;
};

TArrowBitmaps LoadArrow(const char16_t* path) {
  TArrowBitmaps arrow;
  // All three states are loaded from the same path, so the dimmed look of a disabled arrow comes
  // from the colours set in OnSkinChanged.
  arrow.mpNormal = LoadSkinBitmap<TRecolorableBitmap>(TString(path));
  arrow.mpDisabled = LoadSkinBitmap<TRecolorableBitmap>(TString(path));
  arrow.mpHover = LoadSkinBitmap<TRecolorableBitmap>(TString(path));
  return arrow;
}

TPairBitmaps LoadPairBitmaps() {
  return TPairBitmaps{LoadArrow(u"Icons/ArrowLeft.bmp"), LoadArrow(u"Icons/ArrowRight.bmp")};
}

// Shared by every pair of the process.
TSharedSkinBitmaps<TPairBitmaps>& PairBitmaps() {
  static TSharedSkinBitmaps<TPairBitmaps> sBitmaps(&LoadPairBitmaps);
  return sBitmaps;
}

TPtr<TRecolorableBitmapView> NewArrow(const TArrowBitmaps& bitmaps) {
  const TPtr<TRecolorableBitmapView> arrow(new TRecolorableBitmapView(bitmaps.mpNormal));
  arrow->SetAlignment(2);
  arrow->EnableClickRepeat();
  arrow->UseColorKey(TColor{0, 0, 0});
  arrow->SetHoverBitmap(bitmaps.mpHover);
  // At least as wide as its bitmap and free to grow, -1 meaning no upper bound; the height is
  // fixed.
  arrow->SetLengths(
      TPtr<TLengthPolicy>(new TDynamicLength(SafeBitmapSize(bitmaps.mpNormal.Get()).mWidth, -1)),
      TPtr<TLengthPolicy>(new TFixedLength(kArrowHeight)));
  return arrow;
}

void ShowArrowState(TRecolorableBitmapView& arrow, const TArrowBitmaps& bitmaps, bool enabled) {
  if (enabled) {
    arrow.SetBitmap(TPtr<TBitmap>(bitmaps.mpNormal));
    arrow.SetHoverBitmap(bitmaps.mpHover);
  } else {
    arrow.SetBitmap(TPtr<TBitmap>(bitmaps.mpDisabled));
    // A disabled arrow must not change under the mouse; enabling puts the hover bitmap back.
    arrow.ClearHoverBitmap();
  }
  arrow.SetEnabled(enabled);
}

}  // namespace

TIncDecButtonPair::TIncDecButtonPair() {
  PairBitmaps().AddUser();
  const TPairBitmaps& shared = PairBitmaps().Bitmaps();
  mpRow = new TDynamicRowLayoutView();
  mpRow->SetMargins(3, 3, 0, 0);
  mpRow->SetBackgroundStyle(kValueBoxBackgroundStyle);
  mpLeftArrow = NewArrow(shared.mLeft);
  mpRightArrow = NewArrow(shared.mRight);
  mpRow->AddChild(mpLeftArrow);
  mpRow->AddChild(mpRightArrow);
  AddChild(mpRow);
  // OnResized uses mpRow and OnSkinChanged both arrows, so the children are made before the size
  // and the colours are set.
  SetSize(24, kArrowHeight);
  OnSkinChanged();
}

TIncDecButtonPair::~TIncDecButtonPair() { PairBitmaps().RemoveUser(); }

// The right arrow comes first in both setters; the handlers share one type, so swapped arguments
// still compile.
void TIncDecButtonPair::SetClickHandlers(const THandler& rightArrow, const THandler& leftArrow) {
  mpRightArrow->SetClickHandler(rightArrow);
  mpLeftArrow->SetClickHandler(leftArrow);
}

void TIncDecButtonPair::SetRightClickHandlers(const THandler& rightArrow,
                                              const THandler& leftArrow) {
  mpRightArrow->SetRightClickHandler(rightArrow);
  mpLeftArrow->SetRightClickHandler(leftArrow);
}

// No other method here sets the style again, so enabling or a skin change does not bring the
// background back.
void TIncDecButtonPair::HideBackground() { mpRow->SetBackgroundStyle(0); }

void TIncDecButtonPair::OnEnabledChanged() {
  const bool enabled = IsEnabled();
  ShowArrowState(*mpLeftArrow, PairBitmaps().Bitmaps().mLeft, enabled);
  ShowArrowState(*mpRightArrow, PairBitmaps().Bitmaps().mRight, enabled);
  // The icon colour depends on the enabled state, so it is worked out again after the swap.
  OnSkinChanged();
}

void TIncDecButtonPair::OnSkinChanged() {
  const TColor back = MainThemeColor(TSkinColors::kValueBoxBack);
  const TColor icons = MainThemeColor(TSkinColors::kValueBoxFontIcons);
  const TColor color = IsEnabled() ? icons : DisabledMix(icons, back);
  mpLeftArrow->SetRecolorColors(color, back);
  mpRightArrow->SetRecolorColors(color, back);
}

void TIncDecButtonPair::OnResized() {
  TControl::OnResized();
  mpRow->SetSize(Width(), Height());
}

}  // namespace velmora
