/*
 * Checks the textures one class at a time: tinting, tiling and fitting to a size, the cache of
 * prepared sizes, and failing loads. Each test registers a small bitmap with the fixture's port,
 * draws a texture onto a shared target surface and compares single pixels with values worked out
 * by hand. Load counts show whether an image was prepared again or reused. Time comes from a
 * variable the tests set themselves, so the ages the cache works with are exact.
 */
#include "gui/skins/Texture.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/text/Exceptions.h"
#include "gui/skins/SkinTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::MakeFlatBitmap;
using SkinRig::MakeRampBitmap;
using SkinRig::SkinFixture;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A global because the clock is installed as a plain function, which cannot carry state of its
// own. The fixture's constructor sets it back to 1000 for each test.
int64_t gTextureTestNow = 0;
int64_t TextureTestClock() { return gTextureTestNow; }

// Installs the test clock for the life of one test and gives it a target of 200 by 100 pixels
// filled with TColor(), so a pixel that still has that colour was not drawn on.
class TextureTest : public SkinFixture {
 protected:
  TextureTest() {
    gTextureTestNow = 1000;
    SetTextureClock(&TextureTestClock);
    mpTarget = MakeLockedSurface(200, 100, TPixelFormatId::kBgra32);
    mpTarget->Fill(TColor());
  }
  ~TextureTest() override { SetTextureClock(nullptr); }

  // Registers the bitmap with the port without writing a file, and returns the path to hand to the
  // texture's constructor.
  TString Bitmap(const std::string& name, const TPtr<TMemorySurface>& bitmap) {
    const TString path = Text(mFolder + name);
    mPort.AddBitmap(path, bitmap);
    return path;
  }
  TColor At(int x, int y) { return mpTarget->Pixel(TPoint{x, y}); }

  // Textures hold the address of this value. They are locals of the test bodies, so they are gone
  // before the fixture and its members are destroyed.
  TObservableBaseType<float> mBevel{1.0f};
  TPtr<TMemorySurface> mpTarget;
};

// The tint: the colour times (brightness + 0.5).
TEST_F(TextureTest, APlainTextureTintsOnceAndTiles) {
  TPtr<TMemorySurface> bitmap = MakeLockedSurface(3, 1, TPixelFormatId::kBgra32);
  // A middle grey has brightness of about 0.5 and so a factor of 1, which leaves (100, 60, 20).
  // White gives 1.5 and (150, 90, 30); black gives 0.5 and (50, 30, 10).
  bitmap->SetPixel(TPoint{0, 0}, TColor(128, 127, 128), 1.0f);
  bitmap->SetPixel(TPoint{1, 0}, TColor(255, 255, 255), 1.0f);
  bitmap->SetPixel(TPoint{2, 0}, TColor(0, 0, 0), 1.0f);
  TPtr<TTexture> texture(new TTexture(Bitmap("plain.bmp", bitmap)));
  texture->SetColor(TColor(100, 60, 20));
  texture->Draw(*mpTarget, TRect{0, 0, 7, 2});
  EXPECT_EQ(At(0, 0), TColor(100, 60, 20));
  EXPECT_EQ(At(1, 0), TColor(150, 90, 30));
  EXPECT_EQ(At(2, 0), TColor(50, 30, 10));
  // Tiles align to the surface origin.
  EXPECT_EQ(At(3, 1), TColor(100, 60, 20));
  // The rect covers columns 0 to 6, so column 7 must be untouched.
  EXPECT_EQ(At(7, 0), TColor());
  // Neither another place and size nor setting the same colour again costs a load; only a
  // different colour makes the texture read its bitmap anew.
  texture->Draw(*mpTarget, TRect{10, 0, 3, 1});
  EXPECT_EQ(texture->LoadCount(), 1);
  texture->SetColor(TColor(100, 60, 20));
  texture->Draw(*mpTarget, TRect{10, 0, 3, 1});
  EXPECT_EQ(texture->LoadCount(), 1);
  texture->SetColor(TColor(10, 10, 10));
  texture->Draw(*mpTarget, TRect{10, 0, 3, 1});
  EXPECT_EQ(texture->LoadCount(), 2);
}

TEST_F(TextureTest, APanelRepeatsItsFittedStripAlongTheRect) {
  TPtr<TMemorySurface> bitmap = MakeRampBitmap(40, 20);
  TPtr<TPanelTexture> texture(new TPanelTexture(Bitmap("panel.bmp", bitmap), 0, &mBevel));
  mBevel = 10.0f;
  // The height equals the bitmap's 20 and bevel 10 adds no overlay, so the pixels can be compared
  // with the bitmap directly.
  texture->Draw(*mpTarget, TRect{5, 5, 95, 20});
  // Pieces of 40, 40 and 15 pixels, each from the strip's start.
  for (const int start : {5, 45, 85}) {
    SCOPED_TRACE(start);
    EXPECT_EQ(At(start, 10), TColor(64, 64, 64));
    // The pixel left of a piece is the last column of the piece before it, except at 5, where it
    // lies outside the rect.
    EXPECT_EQ(At(start - 1, 10), start == 5 ? TColor() : bitmap->Pixel(TPoint{39, 10}));
  }
  // The last piece starts at 85, so x = 99 shows column 14 of the strip.
  EXPECT_EQ(At(99, 10), bitmap->Pixel(TPoint{14, 10}));
  EXPECT_EQ(At(100, 10), TColor());
  // Fitted to a new height once; an older height comes from the cache.
  texture->Draw(*mpTarget, TRect{0, 40, 50, 30});
  // This hits the entry made for the 95 pixel wide rect: the width is covered by repeating the
  // strip, so only the height asks for a new fit.
  texture->Draw(*mpTarget, TRect{0, 0, 50, 20});
  EXPECT_EQ(texture->LoadCount(), 2);
  EXPECT_EQ(texture->CachedSizeCount(), 2);
}

TEST_F(TextureTest, AButtonFaceIsScaledOncePerSize) {
  TPtr<TButtonTexture> texture(
      new TButtonTexture(Bitmap("button.bmp", MakeRampBitmap(30, 10)), &mBevel));
  texture->Draw(*mpTarget, TRect{0, 0, 40, 20});
  // Unlike a panel strip, a face is fitted in both directions, so a new width at the same height
  // needs another load. The third draw reuses the first size.
  texture->Draw(*mpTarget, TRect{0, 0, 60, 20});
  texture->Draw(*mpTarget, TRect{0, 0, 40, 20});
  EXPECT_EQ(texture->LoadCount(), 2);
  EXPECT_EQ(mPort.LoadCount(texture->Path()), 2);
}

// Bevel 1 overlays the colour opaque; 10 leaves the bitmap as it is.
TEST_F(TextureTest, TheBevelAmountSetsTheOverlay) {
  // As large as the rect drawn below, so scaling cannot alter the colour.
  TPtr<TMemorySurface> bitmap = MakeFlatBitmap(20, 20, TColor(80, 90, 100));
  TPtr<TButtonTexture> texture(new TButtonTexture(Bitmap("face.bmp", bitmap), &mBevel));
  texture->SetColor(TColor(200, 10, 10));
  mBevel = 1.0f;
  texture->Draw(*mpTarget, TRect{0, 0, 20, 20});
  EXPECT_EQ(At(10, 10), TColor(200, 10, 10));
  // A change of the amount prepares every size again.
  mBevel = 10.0f;
  // The cache is already empty before the next draw, since the change of the amount itself clears
  // it.
  EXPECT_EQ(texture->CachedSizeCount(), 0);
  texture->Draw(*mpTarget, TRect{0, 0, 20, 20});
  EXPECT_EQ(At(10, 10), TColor(80, 90, 100));
}

TEST_F(TextureTest, TheCacheEvictsOldRarelyUsedSizesFirst) {
  TPtr<TPanelTexture> texture(
      new TPanelTexture(Bitmap("strip.bmp", MakeRampBitmap(10, 10)), 0, &mBevel));
  // Five heights (the panel's cache size), the third used most.
  for (int height = 1; height <= 5; ++height) {
    texture->Draw(*mpTarget, TRect{0, 0, 10, height});
  }
  for (int i = 0; i < 150; ++i) {
    texture->Draw(*mpTarget, TRect{0, 0, 10, 3});
  }
  // Height 3 has been drawn 151 times by now, but the count stops at 100.
  EXPECT_EQ(texture->CacheUseCount(TSurfaceSize{10, 3}), 100);
  for (int height = 1; height <= 5; ++height) {
    texture->Draw(*mpTarget, TRect{0, 0, 10, height});
  }
  // All young: the oldest goes (all added at once: the first in key order).
  gTextureTestNow = 1100;
  // The entries are 100 old, which still counts as young, so use counts do not decide yet.
  texture->Draw(*mpTarget, TRect{0, 0, 10, 6});
  EXPECT_FALSE(texture->CachedSurface(TSurfaceSize{10, 1}));
  EXPECT_EQ(texture->CachedSizeCount(), 5);
  // Heights 2, 4 and 5 are old and used twice, 6 young and used once: the
  // least used old one goes, the first in key order.
  gTextureTestNow = 1250;
  // Heights 2 to 5 are now 250 old and height 6 is 150. Height 6 has the lowest count, but its age
  // spares it; among the old ones height 3 is kept by its count of 100.
  texture->Draw(*mpTarget, TRect{0, 0, 10, 7});
  EXPECT_FALSE(texture->CachedSurface(TSurfaceSize{10, 2}));
  for (const int kept : {3, 4, 5, 6, 7}) {
    EXPECT_TRUE(texture->CachedSurface(TSurfaceSize{10, kept})) << kept;
  }
}

TEST_F(TextureTest, AnUnreadableBitmapThrowsFromTheDrawThatNeedsIt) {
  const TString path = Text(mFolder + "missing.bmp");
  // Only the beginning of the message is compared; what follows "installer from " is left open.
  const std::string expected = "Failed to load the resource file: '" + Utf8(path) +
                               "'.\n\nPlease reinstall the application using the latest "
                               "installer from ";
  // A draw that returns normally is reported as a failure without ending the test, so the checks
  // after it still run.
  const auto expectThrow = [&](TTexture& texture, const TRect& rect) {
    try {
      texture.Draw(*mpTarget, rect);
      ADD_FAILURE() << "no exception";
    } catch (const TReadableException& exception) {
      EXPECT_EQ(Utf8(exception.Message()).substr(0, expected.size()), expected);
    }
  };
  // The path was never registered with the port, so loading it throws.
  TPtr<TTexture> plain(new TTexture(path));
  expectThrow(*plain, TRect{0, 0, 20, 20});
  // The blank stand-in stays: no second load.
  plain->Draw(*mpTarget, TRect{0, 0, 20, 20});
  EXPECT_EQ(plain->LoadCount(), 1);
  TPtr<TButtonTexture> button(new TButtonTexture(path, &mBevel));
  // A button keeps nothing from a failed load, so each draw tries again and throws again, which
  // makes two loads.
  expectThrow(*button, TRect{0, 0, 20, 20});
  expectThrow(*button, TRect{0, 0, 20, 20});
  EXPECT_EQ(button->LoadCount(), 2);
}

TEST_F(TextureTest, VoidTexturesDrawPlainColour) {
  TPtr<TVoidRecolorableTexture> texture(new TVoidRecolorableTexture());
  texture->SetColor(TColor(9, 8, 7));
  // With 5 pixel borders in a 10 by 10 rect, the top and left sides are painted and (9, 9) stays
  // empty.
  texture->DrawFrame(*mpTarget, TRect{0, 0, 10, 10}, TSurfaceSize{5, 5});
  EXPECT_EQ(At(0, 0), TColor(9, 8, 7));
  EXPECT_EQ(At(4, 9), TColor(9, 8, 7));
  EXPECT_EQ(At(9, 4), TColor(9, 8, 7));
  EXPECT_EQ(At(9, 9), TColor());
  // One pixel larger, the far corner at (30, 10) is painted as well, and (25, 5), the single pixel
  // between the 5 pixel borders, stays empty.
  texture->DrawFrame(*mpTarget, TRect{20, 0, 11, 11}, TSurfaceSize{5, 5});
  EXPECT_EQ(At(30, 10), TColor(9, 8, 7));
  EXPECT_EQ(At(25, 5), TColor());
  texture->Draw(*mpTarget, TRect{40, 0, 3, 3});
  EXPECT_EQ(At(42, 2), TColor(9, 8, 7));
  EXPECT_EQ(texture->LoadCount(), 0);
}

TEST_F(TextureTest, ADiscFromTheFittedSquare) {
  TPtr<TButtonTexture> texture(
      new TButtonTexture(Bitmap("round.bmp", MakeRampBitmap(8, 8)), &mBevel));
  texture->SetColor(TColor(50, 100, 150));
  mBevel = 10.0f;
  // A radius below one pixel draws nothing and does not even load the bitmap.
  texture->DrawDisc(*mpTarget, TPoint{50, 50}, 0.9f);
  EXPECT_EQ(texture->LoadCount(), 0);
  texture->DrawDisc(*mpTarget, TPoint{50, 50}, 10.0f);
  EXPECT_EQ(texture->LoadCount(), 1);
  // Inside the circle the face shows; corners of the square stay empty.
  EXPECT_NE(At(50, 50), TColor());
  // The disc of radius 10 is cut from the square from 40 to 59. Its corner lies about 14 pixels
  // from the centre and so outside the circle.
  EXPECT_EQ(At(40, 40), TColor());
  // The face's black bottom row takes the last colour drawn above it.
  EXPECT_EQ(At(50, 59), At(50, 58));
}

}  // namespace

}  // namespace velmora
