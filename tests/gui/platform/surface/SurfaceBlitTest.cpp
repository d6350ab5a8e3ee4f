/*
 * Checks how memory surfaces copy, stretch, tile, mask, recolour and colourise, running the same
 * tests in each format of kAllPixelFormats. A test makes small locked surfaces with Make, runs a
 * drawing call and compares pixels with values it works out itself. Expected colours go through
 * StoredColor or Blended, because a 16-bit surface reads back a slightly different colour from the
 * one written. Blended repeats the integer blend, so results are compared exactly and not within a
 * tolerance.
 */
#include <gtest/gtest.h>

#include "gui/platform/surface/SurfaceTestSupport.h"

namespace velmora {

class SurfaceBlitTest : public testing::TestWithParam<TPixelFormatId> {
 protected:
  // The format comes from the running test's parameter, so the source and the destination share
  // one packing and no copy here converts between formats.
  TPtr<TMemorySurface> Make(int width, int height) {
    return MakeLockedSurface(width, height, GetParam());
  }
  bool Is16Bit() const {
    return GetParam() == TPixelFormatId::kRgb555 || GetParam() == TPixelFormatId::kRgb565;
  }
  // The blend of c over d at the weight w, as the surface stores it.
  static TColor Blended(const TSurface& s, const TColor& c, const TColor& d, int w) {
    // The weight runs from 0 to 256 and the shift truncates: 255 over 0 at w = 128 gives 32640 >>
    // 8 = 127, not 128.
    auto channel = [w](int a, int b) { return std::clamp((a * w + b * (256 - w)) >> 8, 0, 255); };
    return StoredColor(
        s, {channel(c.mRed, d.mRed), channel(c.mGreen, d.mGreen), channel(c.mBlue, d.mBlue)});
  }
  // A colour that differs in every format from its neighbours.
  static TColor Tint(int column, int row) { return TColor(column * 16, row * 16, 128); }
};

TEST_P(SurfaceBlitTest, ColourKeysCompareByOpacity) {
  // A 16-bit source stores the magenta key with low bits cut: the blend
  // compares the unpacked colour with the key as set and skips nothing,
  // the opaque copy compares packed values and skips it.
  const TColor key(255, 0, 255), green(0, 255, 0);
  auto source = Make(2, 1);
  source->SetColorKey(key);
  source->SetPixel({0, 0}, key, 1.0f);
  source->SetPixel({1, 0}, green, 1.0f);
  // Opacity 1 takes the opaque copy and 0.5 the blend; the two compare the key in different ways.
  for (const float opacity : {1.0f, 0.5f}) {
    auto dest = Make(2, 1);
    dest->Blit({0, 0}, source.Get(), {0, 0, 2, 1}, opacity, true);
    // The opaque copy skips the key in every format. The blend skips it only where the stored key
    // unpacks to exactly the colour that was set, so not in the 16-bit formats.
    const bool keySkipped = opacity >= 1.0f || !Is16Bit();
    // A skipped pixel keeps the black of a new surface. Otherwise the stored key is blended at 0.5
    // * 256 = 128.
    const TColor expectKeyed =
        keySkipped ? TColor() : Blended(*dest, source->Pixel({0, 0}), TColor(), 128);
    EXPECT_EQ(dest->Pixel({0, 0}), expectKeyed) << opacity;
    EXPECT_EQ(dest->Pixel({1, 0}), opacity >= 1.0f
                                       ? StoredColor(*dest, green)
                                       : Blended(*dest, source->Pixel({1, 0}), TColor(), 128));
  }
  // A source without a key set skips black.
  auto plain = Make(2, 1);
  // Column 0 is left unwritten, so it is the black pixel that has to be skipped.
  plain->SetPixel({1, 0}, green, 1.0f);
  for (const float opacity : {1.0f, 0.5f}) {
    auto dest = Make(2, 1);
    // On a blue ground a skipped black pixel can be told from a copied one; on the default black
    // both would look alike.
    dest->Fill({0, 0, 255});
    const TColor blue = dest->Pixel({0, 0});
    dest->Blit({0, 0}, plain.Get(), {0, 0, 2, 1}, opacity, true);
    EXPECT_EQ(dest->Pixel({0, 0}), blue) << opacity;
    EXPECT_NE(dest->Pixel({1, 0}), blue) << opacity;
  }
}

TEST_P(SurfaceBlitTest, OpacitiesTravelOnlyIntoMaskedSurfaces) {
  auto source = Make(4, 4);
  source->Fill({10, 200, 30});
  // 0.25 * 255 is 63.75, stored truncated as 63, the byte expected further down.
  source->CreateAlphaMask(0.25f);
  auto unmasked = Make(6, 6);
  unmasked->Blit({1, 1}, source.Get(), {0, 0, 4, 4}, 1.0f, false);
  EXPECT_EQ(unmasked->AlphaMask(), nullptr);
  EXPECT_EQ(unmasked->Pixel({1, 1}), source->Pixel({0, 0}));

  // The same mask bytes are expected at both opacities: the blit's opacity weights colours but
  // does not scale the opacities copied along.
  for (const float opacity : {1.0f, 0.5f}) {
    auto masked = Make(6, 6);
    masked->CreateAlphaMask(1.0f);
    // The 2 x 3 rectangle lands at (1, 1), so columns 1 and 2 of rows 1 to 3 take the source's 63
    // and the rest keep 255.
    masked->Blit({1, 1}, source.Get(), {1, 1, 2, 3}, opacity, false);
    auto& mask = static_cast<TPixelCopyAlphaMask&>(*masked->AlphaMask());
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 6; ++x) {
        const bool copied = x >= 1 && x < 3 && y >= 1 && y < 4;
        EXPECT_EQ(mask.AlphaByte({x, y}), copied ? 63 : 255) << x << "," << y;
      }
    }
  }
}

TEST_P(SurfaceBlitTest, StretchesSampleTheirSourcePixels) {
  auto source = Make(10, 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) source->SetPixel({x, y}, Tint(x, y), 1.0f);
  }
  // Equal sizes stretch exactly as a plain blit, smoothing or not.
  for (const bool smooth : {false, true}) {
    // The target starts at (1, 2) in a 12 x 12 surface. The untouched margin is compared too, so a
    // write outside the target would show.
    auto stretched = Make(12, 12);
    auto blitted = Make(12, 12);
    stretched->StretchBlit({1, 2, 10, 10}, source.Get(), {0, 0, 10, 10}, 0.5f, smooth);
    blitted->Blit({1, 2}, source.Get(), {0, 0, 10, 10}, 0.5f, false);
    EXPECT_EQ(PackedPixels(*stretched), PackedPixels(*blitted)) << smooth;
  }
  // 2 x 1 onto 3 x 1 at half opacity: positions 0, 0.5 and 1 take the
  // source columns 0, 1, 1.
  auto dest = Make(3, 1);
  // The step is (2 - 1) / (3 - 1) = 0.5, and the middle position 0.5 rounds up to column 1.
  dest->StretchBlit({0, 0, 3, 1}, source.Get(), {0, 0, 2, 1}, 0.5f, false);
  const int picks[] = {0, 1, 1};
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(dest->Pixel({x, 0}), Blended(*dest, source->Pixel({picks[x], 0}), TColor(), 128))
        << x;
  }
  // Opaque, the copier's nearest-neighbour stretch takes the ends along.
  auto wide = Make(19, 1);
  // The step is 9 / 18 = 0.5, so column 2 reads source column 1 and column 18 reads column 9. Odd
  // columns fall halfway between two sources and are not checked.
  wide->StretchBlit({0, 0, 19, 1}, source.Get(), {0, 0, 10, 1}, 1.0f, false);
  EXPECT_EQ(wide->Pixel({0, 0}), source->Pixel({0, 0}));
  EXPECT_EQ(wide->Pixel({18, 0}), source->Pixel({9, 0}));
  EXPECT_EQ(wide->Pixel({2, 0}), source->Pixel({1, 0}));
}

TEST_P(SurfaceBlitTest, TilesAreAnchoredAtTheOrigin) {
  auto tile = Make(16, 16);
  for (int y = 0; y < 16; ++y) {
    // Steps of 16 up to 240 give each of the 256 tile pixels its own colour, so a shifted tile
    // cannot pass unnoticed.
    for (int x = 0; x < 16; ++x) tile->SetPixel({x, y}, Tint(x, y), 1.0f);
  }
  auto dest = Make(64, 20);
  dest->TileBlit({20, 0, 40, 16}, tile.Get());
  // Column 20 takes source column 4: tiles 12, 16 and 12 wide.
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 20 && x < 60 && y < 16;
      const TColor expected = inside ? tile->Pixel({x % 16, y % 16}) : TColor();
      // ASSERT ends the test at the first wrong pixel; a shifted tile would otherwise report
      // hundreds of the 1280 pixels.
      ASSERT_EQ(dest->Pixel({x, y}), expected) << x << "," << y;
    }
  }
}

TEST_P(SurfaceBlitTest, MasksAndBrightnessWeightTheCopy) {
  const TColor red(250, 20, 10), white(255, 255, 255), black;
  auto source = Make(3, 1);
  source->Fill(red);
  // The mask starts at 0 and two bytes are raised, giving one opaque, one half covered and one
  // fully hidden pixel.
  source->CreateAlphaMask(0.0f);
  auto& mask = static_cast<TPixelCopyAlphaMask&>(*source->AlphaMask());
  mask.SetAlphaByte({0, 0}, 255);
  mask.SetAlphaByte({1, 0}, 127);
  auto dest = Make(3, 1);
  dest->BlitThroughAlphaMask({0, 0}, source.Get(), {0, 0, 3, 1}, 1.0f);
  const TColor stored = source->Pixel({0, 0});
  EXPECT_EQ(dest->Pixel({0, 0}), stored);
  // 127 / 255 * 256 is about 127.5 and the cast truncates it to the weight 127, one less than half
  // opacity gives.
  EXPECT_EQ(dest->Pixel({1, 0}),
            Blended(*dest, stored, black, static_cast<int>(127.0f * (1.0f / 255.0f) * 256.0f)));
  EXPECT_EQ(dest->Pixel({2, 0}), black);

  auto grey = Make(2, 1);
  // Pixel 1 stays black; brightness 0 must leave the surface below it unchanged.
  grey->SetPixel({0, 0}, white, 1.0f);
  auto lit = Make(2, 1);
  lit->Fill(red);
  const TColor before = lit->Pixel({1, 0});
  lit->BlitLuminanceAsAlpha({0, 0}, grey.Get(), {0, 0, 2, 1}, 0.5f);
  const TColor g = grey->Pixel({0, 0});
  // The brightness is the whole-number mean of the three channels, scaled to 0..1 and then by the
  // opacity: a full white at 0.5 gives 0.5 and so the weight 128.
  const float brightness =
      static_cast<float>((g.mRed + g.mGreen + g.mBlue) / 3) * (1.0f / 255.0f) * 0.5f;
  EXPECT_EQ(lit->Pixel({0, 0}),
            Blended(*lit, grey->Pixel({0, 0}), before, static_cast<int>(brightness * 256.0f)));
  EXPECT_EQ(lit->Pixel({1, 0}), before);

  // Two colours mapped by brightness: white takes the light one.
  grey->CreateAlphaMask(1.0f);
  auto duotone = Make(2, 1);
  const TColor light(240, 200, 0), dark(0, 0, 96);
  duotone->DrawDuotoneThroughAlphaMask({0, 0}, light, dark, 1.0f, grey.Get(), {0, 0, 2, 1});
  // Just a format that stores white exactly reaches full brightness. In the others some of the
  // dark colour is mixed in, so the pure light colour is not expected there.
  if (grey->Pixel({0, 0}) == white) {
    EXPECT_EQ(duotone->Pixel({0, 0}), StoredColor(*duotone, light));
  }
  EXPECT_EQ(duotone->Pixel({1, 0}), StoredColor(*duotone, dark));
}

TEST_P(SurfaceBlitTest, ColourThroughMaskStartsAtTheMaskRect) {
  auto mask = Make(12, 12);
  mask->SetPixel({8, 8}, {255, 255, 255}, 1.0f);
  auto dest = Make(16, 16);
  const TColor colour(30, 160, 250);
  // Mask pixel (8, 8) maps to (10, 10). Since it is the only bright one in the mask rectangle,
  // exactly one pixel may be painted.
  dest->DrawColorThroughMask({10, 10}, colour, 1.0f, mask.Get(), {8, 8, 4, 4});
  // A 16-bit white is short of full brightness: it blends.
  const TColor g = mask->Pixel({8, 8});
  const float u = static_cast<float>((g.mRed + g.mGreen + g.mBlue) / 3) * (1.0f / 255.0f);
  const TColor painted = u >= 1.0f ? StoredColor(*dest, colour)
                                   : Blended(*dest, colour, TColor(), static_cast<int>(u * 256.0f));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(dest->Pixel({x, y}), x == 10 && y == 10 ? painted : TColor()) << x << "," << y;
    }
  }
}

TEST_P(SurfaceBlitTest, RecolouringTakesTheFirstMatchingEntry) {
  const TColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), grey(90, 90, 90);
  auto source = Make(3, 1);
  // Pixel 2 stays black and matches no entry. The entries name colours as given while the source
  // holds them as stored, and they have to match in the 16-bit formats too.
  source->SetPixel({0, 0}, red, 1.0f);
  source->SetPixel({1, 0}, grey, 1.0f);
  TRecolorList list;
  list.Append({red, green, 1.0f});
  list.Append({red, blue, 1.0f});
  list.Append({grey, blue, 0.5f});
  auto dest = Make(3, 1);
  dest->RecolorBlit({0, 0}, source.Get(), {0, 0, 3, 1}, list);
  EXPECT_EQ(dest->Pixel({0, 0}), StoredColor(*dest, green));
  EXPECT_EQ(dest->Pixel({1, 0}), Blended(*dest, blue, TColor(), 128));
  EXPECT_EQ(dest->Pixel({2, 0}), TColor());

  // Into a mask: the pixel takes the replacement whole, the mask the
  // entry's opacity capped at 1.
  TRecolorList masked;
  masked.Append({red, green, 3.0f});
  masked.Append({grey, blue, 0.5f});
  auto withMask = Make(3, 1);
  // The mask starts at 255, so the 255 expected at pixel 2 shows that an unmatched pixel keeps its
  // opacity.
  withMask->CreateAlphaMask(1.0f);
  withMask->RecolorBlitWithAlpha({0, 0}, source.Get(), {0, 0, 3, 1}, masked);
  auto& bytes = static_cast<TPixelCopyAlphaMask&>(*withMask->AlphaMask());
  EXPECT_EQ(withMask->Pixel({1, 0}), StoredColor(*withMask, blue));
  EXPECT_EQ(bytes.AlphaByte({0, 0}), 255);
  // 0.5 * 255 is 127.5, truncated to 127. Pixel 0 asks for 3.0 and stops at 255.
  EXPECT_EQ(bytes.AlphaByte({1, 0}), 127);
  EXPECT_EQ(bytes.AlphaByte({2, 0}), 255);
}

TEST_P(SurfaceBlitTest, ColourisingMapsBrightnessBetweenTwoColours) {
  const TColor light(250, 180, 20), dark(10, 0, 90), key(0, 0, 0);
  auto s = Make(3, 1);
  s->SetPixel({1, 0}, {255, 255, 255}, 1.0f);
  auto keyed = Make(3, 1);
  keyed->SetPixel({1, 0}, {255, 255, 255}, 1.0f);
  // An offset of 1 lifts even black to the light colour.
  s->ColorizeRect({0, 0, 3, 1}, light, dark, 1.0f);
  EXPECT_EQ(s->Pixel({0, 0}), StoredColor(*s, light));
  // The rectangle ends before pixel 2. Pixel 0 lies inside but is the key colour; without the key
  // it would take the dark colour at offset 0.
  keyed->ColorizeRectExceptKey({0, 0, 2, 1}, light, dark, key, 0.0f);
  EXPECT_EQ(keyed->Pixel({0, 0}), TColor());
  EXPECT_EQ(keyed->Pixel({2, 0}), TColor());
  if (StoredColor(*keyed, {255, 255, 255}) == TColor(255, 255, 255)) {
    EXPECT_EQ(keyed->Pixel({1, 0}), StoredColor(*keyed, light));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SurfaceBlitTest, testing::ValuesIn(kAllPixelFormats),
                         PixelFormatName);

}  // namespace velmora
