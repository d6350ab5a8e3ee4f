/*
 * Checks the surface that takes logical coordinates and draws on a device surface of twice the
 * size, and the helpers that choose the scale and convert between the two kinds of pixel. The
 * drawing tests run the same calls on a scaled surface and on a plain one of the logical size,
 * then compare the pixels. Aligned shapes must match exactly after doubling, while curves need
 * only match on average. The scale tests use tables and hand-worked numbers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "gui/platform/surface/ScaledSurface.h"
#include "gui/platform/surface/ScopedUiScale.h"
#include "gui/platform/surface/SurfaceTestSupport.h"

namespace velmora {

namespace {

constexpr int kLogicalWidth = 40;
constexpr int kLogicalHeight = 30;
// Ink and background differ in each channel, by 220, 170 and 20, so a misplaced pixel shows up
// clearly in the comparisons.
const TColor kScaledBack{20, 30, 40};
const TColor kScaledInk{240, 200, 60};

// A scaled surface at 2 over a fresh device surface, and a plain one of
// the logical size, both filled with the background.
struct TScaledPair {
  TScaledPair()
      : mpDevice(MakeLockedSurface(kLogicalWidth * 2, kLogicalHeight * 2, TPixelFormatId::kBgra32)),
        mpScaled(new TScaledSurface(mpDevice, 2)),
        mpPlain(MakeLockedSurface(kLogicalWidth, kLogicalHeight, TPixelFormatId::kBgra32)) {
    mpScaled->Fill(kScaledBack);
    mpPlain->Fill(kScaledBack);
  }
  // Device pixels that differ from the plain drawing's pixel under them.
  int PixelsOffNearestUpscale() const {
    int off = 0;
    for (int y = 0; y < kLogicalHeight * 2; ++y) {
      for (int x = 0; x < kLogicalWidth * 2; ++x) {
        // Halving the device position finds the logical pixel over it: device columns 6 and 7 both
        // belong to column 3.
        if (mpDevice->Pixel({x, y}) != mpPlain->Pixel({x / 2, y / 2})) ++off;
      }
    }
    return off;
  }
  // The largest channel difference between a 2x2 block's mean and the
  // plain pixel, over all pixels.
  int LargestDownsampleDifference() const {
    int largest = 0;
    for (int y = 0; y < kLogicalHeight; ++y) {
      for (int x = 0; x < kLogicalWidth; ++x) {
        int sum[3] = {};
        for (int k = 0; k < 4; ++k) {
          // k walks the 2x2 block row by row: the offsets are (0, 0), (1, 0), (0, 1) and (1, 1).
          const TColor c = mpDevice->Pixel({2 * x + k % 2, 2 * y + k / 2});
          sum[0] += c.mRed;
          sum[1] += c.mGreen;
          sum[2] += c.mBlue;
        }
        const TColor p = mpPlain->Pixel({x, y});
        // The mean is cut to a whole number, so a perfect match can still count as a difference of
        // 1 where the four pixels vary.
        largest = std::max({largest, std::abs(sum[0] / 4 - p.mRed), std::abs(sum[1] / 4 - p.mGreen),
                            std::abs(sum[2] / 4 - p.mBlue)});
      }
    }
    return largest;
  }
  // Device pixels neither background nor ink: the blur of edges.
  int PartlyCoveredPixels() const {
    int partly = 0;
    for (int y = 0; y < kLogicalHeight * 2; ++y) {
      for (int x = 0; x < kLogicalWidth * 2; ++x) {
        const TColor c = mpDevice->Pixel({x, y});
        // An exact comparison: a pixel even one step away from both colours counts as partly
        // covered.
        if (c != kScaledBack && c != kScaledInk) ++partly;
      }
    }
    return partly;
  }

  // Must stay declared before mpScaled: members are initialized in this order, and the scaled
  // surface is built over the device.
  TPtr<TMemorySurface> mpDevice;
  TPtr<TSurface> mpScaled;
  TPtr<TMemorySurface> mpPlain;
};

using TDrawing = std::function<void(TSurface&)>;

// A drawing that knows only the surface interface, so the same logical coordinates serve both
// surfaces of a pair. The name is printed when a case fails.
struct TScaledCase {
  std::string mName;
  TDrawing mDraw;
};

}  // namespace

TEST(ScaledSurfaceTest, LogicalSizeClipAndDeviceOfTheSurface) {
  TScaledPair pair;
  TSurface& scaled = *pair.mpScaled;
  EXPECT_EQ(scaled.Size(), (TSurfaceSize{kLogicalWidth, kLogicalHeight}));
  EXPECT_EQ(scaled.DeviceScale(), 2);
  EXPECT_EQ(scaled.DeviceSurface(), pair.mpDevice.Get());
  // A surface without scaling reports scale 1 and itself as its device, so callers need not ask
  // which kind they hold.
  EXPECT_EQ(pair.mpPlain->DeviceScale(), 1);
  EXPECT_EQ(pair.mpPlain->DeviceSurface(), pair.mpPlain.Get());
  // A clip past the edge is cut to the logical surface, the device's is
  // twice it.
  scaled.SetClipRect({30, 20, 50, 50});
  EXPECT_EQ(scaled.ClipRect(), (TRect{30, 20, 10, 10}));
  EXPECT_EQ(pair.mpDevice->ClipRect(), (TRect{60, 40, 20, 20}));
  // The fill covers the whole surface, so only the clip decides what changes.
  scaled.FillRect({0, 0, kLogicalWidth, kLogicalHeight}, kScaledInk, 1.0f);
  // (59, 40) and (60, 39) lie one device pixel outside the clip, to the left and above. (60, 40)
  // and (79, 59) are its first and last pixels, as 60 + 20 - 1 = 79.
  EXPECT_EQ(pair.mpDevice->Pixel({59, 40}), kScaledBack);
  EXPECT_EQ(pair.mpDevice->Pixel({60, 39}), kScaledBack);
  EXPECT_EQ(pair.mpDevice->Pixel({60, 40}), kScaledInk);
  EXPECT_EQ(pair.mpDevice->Pixel({79, 59}), kScaledInk);
}

// Pixel-aligned drawing at 2 is the 1x drawing with every pixel doubled:
// a 1-pixel line is exactly 2 device pixels wide, edges stay hard.
TEST(ScaledSurfaceTest, AlignedPrimitivesAreTheNearestUpscaleOfTheirPlainDrawing) {
  const TScaledCase cases[] = {
      {"horizontal line",
       [](TSurface& s) {
         s.DrawHorizontalLine({3, 7}, 20, kScaledInk, 1.0f);
       }},
      {"vertical line",
       [](TSurface& s) {
         s.DrawVerticalLine({9, 2}, 17, kScaledInk, 1.0f);
       }},
      {"straight DrawLine",
       [](TSurface& s) {
         // Runs from right to left, so the order of the end points must not matter.
         s.DrawLine({30, 4}, {5, 4}, kScaledInk, 1.0f);
       }},
      {"frame",
       [](TSurface& s) {
         s.DrawRect({4, 5, 22, 13}, kScaledInk, 1.0f);
       }},
      {"fill",
       [](TSurface& s) {
         s.FillRect({6, 3, 11, 9}, kScaledInk, 1.0f);
       }},
      {"half-opaque fill",
       [](TSurface& s) {
         // Both surfaces must blend each pixel exactly once; drawing a device pixel twice would
         // make it darker or lighter than the plain one.
         s.FillRect({6, 3, 11, 9}, kScaledInk, 0.5f);
       }},
      {"pixel",
       [](TSurface& s) {
         s.SetPixel({12, 13}, kScaledInk, 1.0f);
       }},
      {"packed pixel",
       [](TSurface& s) {
         // The value is packed by the surface that receives it. On the scaled one a single packed
         // pixel has to fill a 2x2 block.
         s.SetPackedPixel({1, 28}, s.PackColor(kScaledInk));
       }},
      {"clipped fill",
       [](TSurface& s) {
         s.SetClipRect({10, 10, 5, 4});
         s.FillRect({0, 0, kLogicalWidth, kLogicalHeight}, kScaledInk, 1.0f);
       }},
      {"colorized rect",
       [](TSurface& s) {
         // The colorized rectangle covers part of the ink and, in its first two rows and columns,
         // some background, while ink beyond column 7 stays as it was. One case thus checks both
         // colours and the rectangle's edge.
         s.FillRect({2, 2, 10, 10}, kScaledInk, 1.0f);
         s.ColorizeRect({0, 0, 8, 8}, TColor{255, 255, 255}, TColor{0, 0, 80}, 0.0f);
       }},
      {"axis-aligned polygon fill",
       [](TSurface& s) {
         // With whole logical coordinates the doubled edges fall between device pixels, so even
         // the polygon fill may leave no blurred edge here.
         s.FillPolygon(Points({{4, 4}, {20, 4}, {20, 12}, {4, 12}}), kScaledInk, 1.0f);
       }},
  };
  for (const TScaledCase& c : cases) {
    // A new pair for each case: the clip that one case sets and the pixels it draws must not reach
    // the next.
    TScaledPair pair;
    c.mDraw(*pair.mpScaled);
    c.mDraw(*pair.mpPlain);
    EXPECT_EQ(pair.PixelsOffNearestUpscale(), 0) << c.mName;
  }
}

TEST(ScaledSurfaceTest, AThinAntiAliasedLineOnAPixelRowCoversExactlyTwoDeviceRows) {
  TScaledPair pair;
  // Through the middle of logical row 10: device rows 20 and 21 only.
  pair.mpScaled->DrawPolyline(Points({{2.0f, 10.5f}, {30.0f, 10.5f}}), kScaledInk, 1.0f, 1.0f);
  // The line ends at device columns 4 and 60. The loop stays 4 pixels clear of both, since how the
  // ends are finished is not this test's concern. Width 1 around 10.5 spans 10 to 11, which is
  // device 20 to 22.
  for (int x = 8; x < 56; ++x) {
    EXPECT_EQ(pair.mpDevice->Pixel({x, 19}), kScaledBack) << x;
    EXPECT_EQ(pair.mpDevice->Pixel({x, 20}), kScaledInk) << x;
    EXPECT_EQ(pair.mpDevice->Pixel({x, 21}), kScaledInk) << x;
    EXPECT_EQ(pair.mpDevice->Pixel({x, 22}), kScaledBack) << x;
  }
}

// Curves are drawn at the device's resolution: finer than the plain
// drawing, yet the same picture when its 2x2 blocks are averaged.
TEST(ScaledSurfaceTest, CurvesMatchThePlainDrawingDownsampled) {
  const TScaledCase cases[] = {
      {"filled circle",
       [](TSurface& s) {
         s.FillCircle({20, 15}, 9.0f, kScaledInk, 1.0f);
       }},
      {"ellipse outline",
       [](TSurface& s) {
         s.DrawEllipse({20, 15}, 14.0f, 8.0f, kScaledInk, 1.0f, 2.0f);
       }},
      {"rounded frame",
       [](TSurface& s) {
         s.DrawRoundedRect({3, 3, 30, 20}, kScaledInk, 1.0f, 1.0f, 4.0f, 4.0f, 4.0f, 4.0f);
       }},
      {"triangle", [](TSurface& s) {
         s.FillPolygon(Points({{3, 25}, {20, 2}, {36, 27}}), kScaledInk, 1.0f);
       }}};
  for (const TScaledCase& c : cases) {
    TScaledPair pair;
    c.mDraw(*pair.mpScaled);
    c.mDraw(*pair.mpPlain);
    // Anti-aliasing at two resolutions never agrees exactly, so some difference is allowed. A
    // pixel that is ink in one and background in the other differs by 220 in red and still fails.
    EXPECT_LE(pair.LargestDownsampleDifference(), 40) << c.mName;
    // The edges are anti-aliased, and at twice the resolution.
    EXPECT_GT(pair.PartlyCoveredPixels(), 0) << c.mName;
  }
}

TEST(ScaledSurfaceTest, BlitsCopyDevicePixelsBetweenScaledSurfacesAndStretchOthers) {
  // A scaled source with a fine pattern only its device pixels hold.
  const TPtr<TMemorySurface> sourceDevice = MakeLockedSurface(8, 8, TPixelFormatId::kBgra32);
  // A checkerboard of single device pixels: each 2x2 block holds both colours, so a copy that went
  // through logical pixels would lose it.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      sourceDevice->SetPixel({x, y}, (x + y) % 2 ? kScaledInk : TColor{0, 0, 0}, 1.0f);
    }
  }
  TScaledSurface source(sourceDevice, 2);
  TScaledPair pair;
  // Logical {1, 1, 3, 3} is {2, 2, 6, 6} on the source's device, and the target (5, 6) is (10, 12)
  // on the other.
  pair.mpScaled->Blit({5, 6}, &source, {1, 1, 3, 3}, 1.0f, false);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(pair.mpDevice->Pixel({10 + x, 12 + y}), sourceDevice->Pixel({2 + x, 2 + y}));
    }
  }
  // One pixel left of the block, and the one diagonally past its last corner: 10 + 6 = 16 and 12 +
  // 6 = 18.
  EXPECT_EQ(pair.mpDevice->Pixel({9, 12}), kScaledBack);
  EXPECT_EQ(pair.mpDevice->Pixel({16, 18}), kScaledBack);
  // A plain source fills the logical rectangle, each pixel doubled.
  const TPtr<TMemorySurface> plain = MakeLockedSurface(2, 1, TPixelFormatId::kBgra32);
  plain->SetPixel({0, 0}, kScaledInk, 1.0f);
  plain->SetPixel({1, 0}, TColor{0, 0, 255}, 1.0f);
  // The 2x1 source lands on device columns 40 to 43 and rows 40 and 41, so column 44 keeps the
  // background.
  pair.mpScaled->Blit({20, 20}, plain.Get(), {0, 0, 2, 1}, 1.0f, false);
  EXPECT_EQ(pair.mpDevice->Pixel({40, 40}), kScaledInk);
  EXPECT_EQ(pair.mpDevice->Pixel({41, 41}), kScaledInk);
  EXPECT_EQ(pair.mpDevice->Pixel({42, 40}), (TColor{0, 0, 255}));
  EXPECT_EQ(pair.mpDevice->Pixel({43, 41}), (TColor{0, 0, 255}));
  EXPECT_EQ(pair.mpDevice->Pixel({44, 40}), kScaledBack);
}

TEST(ScaledSurfaceTest, ScaleOneLeavesTheDeviceSurfaceItself) {
  const TPtr<TSurface> device(MakeLockedSurface(4, 4, TPixelFormatId::kBgra32).Get());
  // At scale 1 the same object comes back with no wrapper around it, and a null surface stays null
  // even at 2. Otherwise the logical size is the device's divided by the scale, here 4 / 2 = 2.
  EXPECT_EQ(ScaledSurfaceOver(device, 1).Get(), device.Get());
  EXPECT_EQ(ScaledSurfaceOver(TPtr<TSurface>(), 2).Get(), nullptr);
  EXPECT_EQ(ScaledSurfaceOver(device, 2)->Size(), (TSurfaceSize{2, 2}));
}

TEST(UiScaleTest, OverrideAndServerDpiChooseTheScale) {
  struct TCase {
    const char* mOverride;
    const char* mDpi;
    int mScale;
  };
  // An override counts only if it is exactly "1" or "2", and then it beats the DPI. Null, empty
  // and other text, even "2x" or " 2", fall through to the DPI: "3" gives 1 with 96 but 2 with
  // 192. The DPI gives 2 from 144 up, so 143.9 still gives 1, as does a missing or unreadable
  // value.
  const TCase cases[] = {
      {nullptr, nullptr, 1}, {nullptr, "96", 1},   {nullptr, "143.9", 1}, {nullptr, "144", 2},
      {nullptr, "192", 2},   {nullptr, "junk", 1}, {"", "192", 2},        {"1", "192", 1},
      {"2", "96", 2},        {"2", nullptr, 2},    {"3", "96", 1},        {"3", "192", 2},
      {"0", "96", 1},        {"2x", "96", 1},      {"-2", "192", 2},      {" 2", "96", 1},
  };
  for (const TCase& c : cases) {
    // Null entries are replaced in the message because streaming a null character pointer is
    // undefined.
    EXPECT_EQ(ChooseUiScale(c.mOverride, c.mDpi), c.mScale)
        << (c.mOverride ? c.mOverride : "(unset)") << " / " << (c.mDpi ? c.mDpi : "(unset)");
  }
}

TEST(UiScaleTest, ResourceValueReadsTheNamedLineOnly) {
  // Xft.dpiExtra stands before Xft.dpi, so a search by prefix alone would wrongly answer 7. The
  // tab and spaces around 192 must be stripped.
  const std::string resources =
      "Xft.antialias:\t1\nXft.dpiExtra:\t7\nXft.dpi:\t 192 \n*background:\tblack\n";
  EXPECT_EQ(ResourceValue(resources, "Xft.dpi"), "192");
  EXPECT_EQ(ResourceValue(resources, "Xft.antialias"), "1");
  // A name that is not there gives an empty string, not an error.
  EXPECT_EQ(ResourceValue(resources, "Xft.hinting"), "");
  EXPECT_EQ(ResourceValue("", "Xft.dpi"), "");
  // The last line needs neither a newline at its end nor a space after the colon.
  EXPECT_EQ(ResourceValue("Xft.dpi:96", "Xft.dpi"), "96");
}

TEST(UiScaleTest, LogicalPixelsRoundDownAndCoverTheDeviceRectangle) {
  const TScopedUiScale scale(2);
  EXPECT_EQ(UiScale(), 2);
  EXPECT_EQ(DevicePixels(7), 14);
  EXPECT_EQ(LogicalPixels(201), 100);
  // Rounds toward minus infinity: -0.5 becomes -1, where integer division would give 0 and move
  // the pixel left of the origin onto it.
  EXPECT_EQ(LogicalPixels(-1), -1);
  EXPECT_EQ(LogicalPixels(-4), -2);
  EXPECT_EQ(LogicalPoint({201, 101}), (TPoint{100, 50}));
  // An exposed device rectangle between logical pixels repaints both.
  EXPECT_EQ(LogicalRectCovering({3, 4, 2, 1}), (TRect{1, 2, 2, 1}));
  // An aligned rectangle does not grow. The one above spans device columns 3 to 5: the start goes
  // down to 1 and the end up to 3, hence width 2.
  EXPECT_EQ(LogicalRectCovering({4, 4, 4, 4}), (TRect{2, 2, 2, 2}));
  // A scale of 5 is not accepted and results in 1, rather than leaving the earlier 2 in force.
  SetUiScale(5);
  EXPECT_EQ(UiScale(), 1);
}

}  // namespace velmora
