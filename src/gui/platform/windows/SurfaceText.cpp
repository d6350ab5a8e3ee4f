// The pixel-copy surface's text and mask loading: they ask the graph port
// for its fonts and bitmaps, so they sit above the fonts and the windows'
// seams rather than with the surface.

#include <algorithm>

#include "gui/platform/fonts/Font.h"
#include "gui/platform/surface/AlphaMask.h"
#include "gui/platform/surface/PixelCopySurface.h"
#include "gui/platform/surface/ScaledSurface.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

namespace {

TFont* RoleFont(TFontRole role) {
  const TGraphPort* graphPort = TGraphPort::Instance();
  return graphPort ? graphPort->FontOfRole(role) : nullptr;
}

// The font of the role draws itself, at the device's size on a scaled
// surface.
TPoint DrawRoleText(TSurface& surface, const TPoint& position, const TString& text,
                    const TColor& color, TTextDirection direction, TFontRole role) {
  TFont* font = RoleFont(role);
  if (!font) {
    return position;
  }
  TPoint end;
  if (direction == TTextDirection::kNormal) {
    return font->DrawText(end, surface, position, text, color, 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
  }
  return font->DrawRotatedText(end, surface, position, text, color, direction, 1.0f,
                               TGlyphMaskMode::kIgnore, 1.0f);
}

}  // namespace

int TPixelCopySurface::TextWidth(const TString& text, TFontRole role) const {
  TFont* font = RoleFont(role);
  return font ? font->TextWidth(text) : 0;
}

int TPixelCopySurface::TextHeight(const TString& text, TFontRole role) const {
  TFont* font = RoleFont(role);
  return font ? font->TextHeight(text) : 0;
}

int TPixelCopySurface::CharWidth(char16_t c, TFontRole role) const {
  const char16_t text[2] = {c, 0};
  return TextWidth(TString(text, c ? 1 : 0), role);
}

TPoint TPixelCopySurface::DrawText(const TPoint& position, const TString& text, const TColor& color,
                                   TFontRole role) {
  return DrawRoleText(*this, position, text, color, TTextDirection::kNormal, role);
}

TPoint TPixelCopySurface::DrawRotatedText(const TPoint& position, const TString& text,
                                          const TColor& color, TTextDirection direction,
                                          TFontRole role) {
  return DrawRoleText(*this, position, text, color, direction, role);
}

TPoint TScaledSurface::DrawText(const TPoint& position, const TString& text, const TColor& color,
                                TFontRole role) {
  return DrawRoleText(*this, position, text, color, TTextDirection::kNormal, role);
}

TPoint TScaledSurface::DrawRotatedText(const TPoint& position, const TString& text,
                                       const TColor& color, TTextDirection direction,
                                       TFontRole role) {
  return DrawRoleText(*this, position, text, color, direction, role);
}

void TPixelCopySurface::LoadAlphaMask(const TString& path) {
  TGraphPort* graphPort = TGraphPort::Instance();
  const TPtr<TSurface> image =
      graphPort ? graphPort->LoadBitmapFile(path, TRestoreCallback(), false) : TPtr<TSurface>();
  CreateAlphaMask(1.0f);
  if (!image) {
    return;
  }
  // A smaller image (an edited skin file) gives only the part it covers;
  // the rest stays opaque.
  const TSurfaceSize size = Size();
  // A scaled image's device pixels, as this surface is the device's.
  const TSurface* imagePixels = image->DeviceSurface();
  const TSurfaceSize imageSize = imagePixels->Size();
  const int width = std::min(size.mWidth, imageSize.mWidth);
  const int height = std::min(size.mHeight, imageSize.mHeight);
  if (width <= 0 || height <= 0) {
    return;
  }
  TAlphaMask* mask = AlphaMask();
  if (const TAlphaMask* imageMask = imagePixels->AlphaMask()) {
    mask->CopyFrom(TPoint{0, 0}, *imageMask, TRect{0, 0, width, height});
    return;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TColor c = imagePixels->Pixel(TPoint{x, y});
      mask->SetAlpha(TPoint{x, y},
                     static_cast<float>((c.mRed + c.mGreen + c.mBlue) / 3) * (1.0f / 255.0f));
    }
  }
}

}  // namespace velmora
