#pragma once

#include <map>
#include <optional>
#include <string>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/fonts/FreetypeFont.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/ViewTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace BasicViewsTest {

// The rig's platform with DejaVu Sans 12 for every font role, so that text
// widths are real and the same on every machine, and image files the test
// hands it by path (any other path fails to load, and is counted).
class TFontPlatform : public ViewTest::TTestWindowPlatform {
 public:
  explicit TFontPlatform(ViewTest::TWindowLog& log) : TTestWindowPlatform(log) {
    mpFont = new TFreetypeFont();
    mpFont->LoadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, 0.0f, 12.0f, 0.0f,
                         0.0f, 0, true, false, false);
  }
  TFont* FontOfRole(TFontRole) const override { return mpFont.Get(); }
  TPtr<TSurface> LoadBitmapFile(const TString& path, const TRestoreCallback&, bool) override {
    const std::string key = VelmoraTest::Utf8(path);
    ++mLoads[key];
    const auto found = mImages.find(key);
    if (found == mImages.end()) return {};
    const TSurfaceSize size = found->second->Size();
    TPtr<TMemorySurface> copy =
        MakeLockedSurface(size.mWidth, size.mHeight, TPixelFormatId::kBgra32);
    copy->Blit(TPoint{}, found->second.Get(), TRect{0, 0, size.mWidth, size.mHeight}, 1.0f, false);
    return copy;
  }

  TPtr<TFreetypeFont> mpFont;
  std::map<std::string, TPtr<TMemorySurface>> mImages;
  std::map<std::string, int> mLoads;
};

// A theme whose main colours all differ, so that a wrong colour shows.
inline TColor TestThemeColor(int index) {
  return TColor((37 * index + 11) % 256, (53 * index + 101) % 256, (71 * index + 29) % 256);
}

// The views rig with the font platform, the test theme and a skin without
// textures.
class TBasicViewsRig : public ViewsTest::TViewsRig {
 public:
  TBasicViewsRig() {
    InitFontLibrary();
    mpPlatform.reset();
    mpPlatform = std::make_unique<TFontPlatform>(mLog);
    mSkin.emplace(ViewsTest::TSkinTextures::kNone, [](TSkinColors& colors) {
      for (int index = 0; index < TSkinColors::kMainColorCount; ++index) {
        colors.MainColor(index) = TestThemeColor(index);
      }
    });
  }
  ~TBasicViewsRig() override {
    mRoots.clear();
    mSkin.reset();
    mpPlatform.reset();
    ExitFontLibrary();
  }

  TFontPlatform& Platform() const { return static_cast<TFontPlatform&>(*mpPlatform); }
  static TColor Main(int index) { return TSkinColors::Instance()->MainColor(index).Value(); }
  int TextWidth(const TString& text) const { return Platform().mpFont->TextWidth(text); }
  int TextHeight(const TString& text) const { return Platform().mpFont->TextHeight(text); }

 private:
  // Made after the font platform and gone before it.
  std::optional<ViewsTest::TScopedSkin> mSkin;
};

// A surface of the size filled with one colour.
inline TPtr<TMemorySurface> Canvas(int width, int height, const TColor& color) {
  TPtr<TMemorySurface> surface = MakeLockedSurface(width, height, TPixelFormatId::kBgra32);
  surface->Fill(color);
  return surface;
}

// How many pixels of the surface have exactly the colour.
inline int CountPixels(const TSurface& surface, const TColor& color) {
  int count = 0;
  const TSurfaceSize size = surface.Size();
  for (int y = 0; y < size.mHeight; ++y) {
    for (int x = 0; x < size.mWidth; ++x) {
      if (surface.Pixel(TPoint{x, y}) == color) ++count;
    }
  }
  return count;
}

}  // namespace BasicViewsTest

}  // namespace velmora
