/*
 * Paints a numbered background style, its caption and a centred bitmap into an absolute rectangle,
 * and answers which text colour belongs on the style and whether its panel covers an area.
 * DrawStyle and IsOpaqueForStyle first reduce the style number to its family, so the texture state
 * changes the painting but not the choice of opacity test. The setters store a value and
 * invalidate only when it differs. Painting happens later, through Draw or through an owner that
 * calls DrawStyle with its own rectangle. Theme colours are fetched at that moment and not kept.
 */
#include "gui/views/BackgroundView.h"

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

namespace {

// The panel styles that come in threes of texture states (normal, bright,
// dark) answer the first of their three; the others themselves.
int32_t StyleFamily(int32_t style) {
  for (const int32_t first :
       {kBackgroundBodyPanel, kBackgroundInnerBodyPanel, kBackgroundSunkenPanel,
        kBackgroundBlendedPanel, kBackgroundControlBar}) {
    // A family spans first to first + 2. Style 10 is past the ranges starting at 3 and 6 but lies
    // in 9 to 11, so the answer is 9. The ranges do not overlap, so their order in the list is
    // free.
    if (style >= first && style < first + 3) return first;
  }
  // Style 15 lies between two of the ranges and, like 0 to 2 and everything from 19 up, stands for
  // itself.
  return style;
}

}  // namespace

TColor BodyMeanColor() {
  return BlendColors(MainThemeColor(TSkinColors::kBodyBack), MainThemeColor(TSkinColors::kBodyFont),
                     128);
}

// The font role follows the starting style only. SetStyle leaves it alone, so a later switch to or
// from the textured value box needs SetCaptionFontRole if the role is to change too.
TBackgroundView::TBackgroundView(int32_t style)
    : mStyle(style),
      mCaptionFontRole(style == kBackgroundTexturedValueBox ? TFontRole::kMonospaced
                                                            : TFontRole::kStandard) {}

void TBackgroundView::SetStyle(int32_t style) {
  if (style == mStyle) return;
  mStyle = style;
  Invalidate();
}

void TBackgroundView::SetCaption(const TString& caption) {
  if (caption == mCaption) return;
  mCaption = caption;
  Invalidate();
}

void TBackgroundView::SetCaptionAlignment(int32_t alignment) {
  if (alignment == mCaptionAlignment) return;
  mCaptionAlignment = alignment;
  Invalidate();
}

void TBackgroundView::SetCaptionFontRole(TFontRole role) {
  if (role == mCaptionFontRole) return;
  mCaptionFontRole = role;
  Invalidate();
}

void TBackgroundView::SetEnabled(bool enabled) {
  if (enabled == mEnabled) return;
  mEnabled = enabled;
  Invalidate();
}

// Takes any pair of numbers; CaptionColor checks the range when the colour is read, because the
// theme's tables are consulted only then.
void TBackgroundView::SetCaptionColor(int32_t group, int32_t index) {
  if (group == mCaptionColorGroup && index == mCaptionColorIndex) return;
  mCaptionColorGroup = group;
  mCaptionColorIndex = index;
  Invalidate();
}

void TBackgroundView::SetBitmap(const TPtr<TBitmap>& bitmap, float opacity) {
  // Opacity is part of the comparison, so the same bitmap at another opacity still causes a
  // repaint.
  if (bitmap == mpBitmap && opacity == mBitmapOpacity) return;
  mpBitmap = bitmap;
  mBitmapOpacity = opacity;
  Invalidate();
}

TColor TBackgroundView::CaptionColor() const {
  // The range 3 to 18 holds the five families of three and also the shaded panel, 15, which lies
  // among them.
  if (mStyle >= kBackgroundBodyPanel && mStyle <= kBackgroundControlBar + 2) {
    return MainThemeColor(TSkinColors::kBodyFont);
  }
  switch (mStyle) {
    case kBackgroundNone:
    case kBackgroundSeparatorLine:
    case kBackgroundBodyShade:
    case kBackgroundBodyCaption: return MainThemeColor(TSkinColors::kBodyFont);
    case kBackgroundStrongBodyPanel: return BodyMeanColor();
    case kBackgroundTexturedValueBox:
    case kBackgroundValueBox: return MainThemeColor(TSkinColors::kValueBoxFont);
    case kBackgroundStrongCaption: return MainThemeColor(TSkinColors::kStrongBodyFont);
    case kBackgroundThemeColorCaption: {
      TSkinColors* colors = TSkinColors::Instance();
      // A group or index outside the theme's tables names no colour.
      if (!colors || mCaptionColorIndex < 0 ||
          mCaptionColorIndex >= SkinColorGroupSize(mCaptionColorGroup)) {
        return TColor();
      }
      return colors->Color(mCaptionColorGroup, mCaptionColorIndex).Value();
    }
    // Reached by the two back panels, the top and bottom lines and numbers outside the enum.
    default: return MainThemeColor(TSkinColors::kMainFont);
  }
}

void TBackgroundView::DrawStyle(TSurface& surface, const TRect& rect) {
  const TSkin* skin = TSkin::Instance();
  if (skin && mStyle >= 0 && mStyle < kBackgroundStyleCount) {
    // The shortened text is local to this call and mCaption stays whole, so a wider rectangle
    // shows more of it next time.
    const TString caption =
        mCaption.IsEmpty() ? mCaption : FitTextToWidth(mCaption, rect.mWidth, mCaptionFontRole);
    // For styles whose caption is drawn here in a chosen colour. The panels that are handed the
    // caption get no colour from this method.
    const auto captionIn = [&](const TColor& color) {
      if (!caption.IsEmpty()) {
        skin->DrawText(surface, rect, caption, mCaptionAlignment, color, mCaptionFontRole);
      }
    };
    const int32_t align = mCaptionAlignment;
    const TFontRole role = mCaptionFontRole;
    // The offset inside the family selects the texture: style 13 has family 12, so state 1, the
    // bright one. Styles outside the threes get 0.
    const int state = mStyle - StyleFamily(mStyle);
    switch (StyleFamily(mStyle)) {
      case kBackgroundBackPanel:
        // The panel gets an empty caption because the text follows separately in the main font
        // colour; passing it here too would draw it twice.
        skin->DrawBackPanel(surface, rect, TString(), 2, TFontRole::kStandard);
        captionIn(MainThemeColor(TSkinColors::kMainFont));
        break;
      case kBackgroundFramedBackPanel:
        skin->DrawFramedBackPanel(surface, rect, caption, align, role);
        break;
      case kBackgroundBodyPanel:
        skin->DrawBodyPanel(surface, rect, state, caption, align, role);
        break;
      case kBackgroundInnerBodyPanel:
        skin->DrawInnerBodyPanel(surface, rect, state, caption, align, role);
        break;
      case kBackgroundSunkenPanel:
        skin->DrawSunkenPanel(surface, rect, state, caption, align, role);
        break;
      case kBackgroundBlendedPanel:
        // Split like the back panel, with the text drawn afterwards in the body font colour.
        skin->DrawBlendedPanel(surface, rect, state, TString(), 2, TFontRole::kStandard);
        captionIn(MainThemeColor(TSkinColors::kBodyFont));
        break;
      case kBackgroundShadedPanel:
        skin->DrawShadedPanel(surface, rect, caption, align, role);
        break;
      case kBackgroundControlBar:
        skin->DrawControlBar(surface, rect, state, caption, align, role);
        break;
      case kBackgroundStrongBodyPanel:
        skin->DrawStrongBodyPanel(surface, rect, 0, caption, align, role);
        break;
      case kBackgroundTexturedValueBox:
        // Apart from the body and strong captions below, this is the only style whose look depends
        // on mEnabled.
        skin->DrawTexturedValueBox(surface, rect, rect, caption, align, role, mEnabled);
        break;
      case kBackgroundValueBox: skin->DrawValueBox(surface, rect, caption, align); break;
      case kBackgroundSeparatorLine: {
        const TColor line = ScaleColor(MainThemeColor(TSkinColors::kBodyBack), 0.75f);
        // The shape decides the direction: a 3 x 18 rectangle gives a vertical line at x + 1, 18
        // long. A square also gets a vertical one.
        if (rect.mHeight < rect.mWidth) {
          surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY + rect.mHeight / 2}, rect.mWidth, line,
                                     1.0f);
        } else {
          surface.DrawVerticalLine(TPoint{rect.mX + rect.mWidth / 2, rect.mY}, rect.mHeight, line,
                                   1.0f);
        }
        break;
      }
      case kBackgroundBodyShade:
        surface.FillRect(rect, skin->BodyShadeColor(), 1.0f);
        captionIn(MainThemeColor(TSkinColors::kBodyFont));
        break;
      case kBackgroundTopLine:
      case kBackgroundBottomLine: {
        // With mY = 10 and mHeight = 20 the top line is drawn at y = 11 and the bottom line at y =
        // 29.
        const int y = mStyle == kBackgroundTopLine ? rect.mY + 1 : rect.mY + rect.mHeight - 1;
        surface.DrawHorizontalLine(TPoint{rect.mX, y}, rect.mWidth, skin->BodyFrameColor(), 1.0f);
        captionIn(MainThemeColor(TSkinColors::kMainFont));
        break;
      }
      case kBackgroundBodyCaption:
      case kBackgroundStrongCaption: {
        const TColor font = CaptionColor();
        captionIn(mEnabled ? font : DisabledMix(font, MainThemeColor(TSkinColors::kBodyBack)));
        break;
      }
      case kBackgroundThemeColorCaption: captionIn(CaptionColor()); break;
      default: break;
    }
  }
  // Outside the skin test and last, so the bitmap lies over panel and caption and is drawn even
  // without a skin or with an unknown style.
  DrawBitmap(surface, rect);
}

void TBackgroundView::DrawBitmap(TSurface& surface, const TRect& rect) {
  TBitmap* bitmap = LoadableOrNull(mpBitmap.Get());
  if (!bitmap) return;
  if (auto* recolorable = dynamic_cast<TRecolorableBitmap*>(bitmap)) {
    // Set at each painting so the bitmap follows the current style and theme. The colours go into
    // the bitmap object itself, so other users of the same object see them too.
    recolorable->SetRecolorColors(CaptionColor(), TColor(0, 0, 0));
  }
  const TSurfaceSize size = bitmap->Size();
  // A bitmap 20 wide in a rectangle 101 wide starts 40 from the left. A bitmap larger than the
  // rectangle gets a negative offset and overhangs on both sides.
  DrawBitmapSafely(bitmap, surface,
                   TPoint{rect.mX + (rect.mWidth - size.mWidth) / 2,
                          rect.mY + (rect.mHeight - size.mHeight) / 2},
                   mBitmapOpacity);
}

bool TBackgroundView::IsOpaqueForStyle(const TRect& view, const TRect& rect) const {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return false;
  switch (StyleFamily(mStyle)) {
    case kBackgroundBackPanel: return skin->IsBackPanelOpaque(view, rect);
    case kBackgroundFramedBackPanel: return skin->IsFramedBackPanelOpaque(view, rect);
    case kBackgroundBodyPanel: return skin->IsBodyPanelOpaque(view, rect);
    case kBackgroundInnerBodyPanel: return skin->IsInnerBodyPanelOpaque(view, rect);
    case kBackgroundSunkenPanel: return skin->IsSunkenPanelOpaque(view, rect);
    // Blended and shaded panels share one skin test, as do the control bar and the strong body
    // panel below; a skin's answer for one counts for both.
    case kBackgroundBlendedPanel:
    case kBackgroundShadedPanel: return skin->IsBlendedPanelOpaque(view, rect);
    case kBackgroundControlBar:
    case kBackgroundStrongBodyPanel: return skin->IsControlBarOpaque(view, rect);
    case kBackgroundTexturedValueBox: return skin->IsTexturedValueBoxOpaque(view, rect);
    case kBackgroundValueBox: return skin->IsValueBoxOpaque(view, rect);
    default: return false;
  }
}

void TBackgroundView::Draw(TSurface& surface) { DrawStyle(surface, AbsoluteRect()); }

bool TBackgroundView::IsOpaqueInRect(const TRect& rect) const {
  // One yes is enough: the base class is asked only when the style's panel does not cover the
  // rectangle.
  return IsOpaqueForStyle(AbsoluteRect(), rect) || TView::IsOpaqueInRect(rect);
}

TPtr<TBackgroundView> AddBackgroundView(TView* parent, const TPoint& position,
                                        const TSurfaceSize& size, int32_t style) {
  TPtr<TBackgroundView> view(new TBackgroundView(kBackgroundBodyPanel));
  view->SetStyle(style);
  view->SetPositionPoint(position);
  view->SetSizeFromSize(size);
  // Added last, so a parent that lays out its children on being told of a new one, as an aligner
  // does, already finds the final size. Without a parent the returned pointer is the caller's only
  // hold on the view.
  if (parent) parent->AddChild(view);
  return view;
}

TPtr<TBackgroundView> AddVerticalSeparator(TView* parent) {
  return AddBackgroundView(parent, TPoint{0, 0}, TSurfaceSize{3, 18}, kBackgroundSeparatorLine);
}

}  // namespace velmora
