// The pixel-copy surface's text and mask loading: they ask the graph port
// for its fonts and bitmaps, so they sit above the fonts and the windows'
// seams rather than with the surface.

#include <algorithm>

#include "gui/platform/fonts/Font.h"
#include "gui/platform/surface/AlphaMask.h"
#include "gui/platform/surface/PixelCopySurface.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

namespace {

TFont* RoleFont(TFontRole role) {
  const TGraphPort* graphPort = TGraphPort::Instance();
  return graphPort ? graphPort->FontOfRole(role) : nullptr;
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
  TFont* font = RoleFont(role);
  if (!font) {
    return position;
  }
  TPoint end;
  return font->DrawText(end, *this, position, text, color, 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
}

TPoint TPixelCopySurface::DrawRotatedText(const TPoint& position, const TString& text,
                                          const TColor& color, TTextDirection direction,
                                          TFontRole role) {
  TFont* font = RoleFont(role);
  if (!font) {
    return position;
  }
  TPoint end;
  return font->DrawRotatedText(end, *this, position, text, color, direction, 1.0f,
                               TGlyphMaskMode::kIgnore, 1.0f);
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
  const TSurfaceSize imageSize = image->Size();
  const int width = std::min(size.mWidth, imageSize.mWidth);
  const int height = std::min(size.mHeight, imageSize.mHeight);
  if (width <= 0 || height <= 0) {
    return;
  }
  TAlphaMask* mask = AlphaMask();
  if (const TAlphaMask* imageMask = image->AlphaMask()) {
    mask->CopyFrom(TPoint{0, 0}, *imageMask, TRect{0, 0, width, height});
    return;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TColor c = image->Pixel(TPoint{x, y});
      mask->SetAlpha(TPoint{x, y},
                     static_cast<float>((c.mRed + c.mGreen + c.mBlue) / 3) * (1.0f / 255.0f));
    }
  }
}

}  // namespace velmora
