/*
 * Draws the skin's textures, icons, logos and cursors from code and encodes them as BMP, PNG and
 * cursor files, together with the default theme. Shapes are functions that tell whether a point
 * lies inside; a TGenCanvas samples them into coverage, and the picture functions turn coverage
 * into ARGB pixels for the encoders. Tables pair each file name with its drawing function; they
 * are built on first use and only read afterwards. WriteSkinImages collects the files of all
 * groups and writes them below one folder, stopping at the first failure. DefaultThemeFile also
 * needs the global theme slot, which has to be empty when it is called.
 */
#include "gui/skins/SkinImageGenerator.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/skins/SkinColors.h"

namespace velmora {

// One 32-bit pixel per place, each starting with the fill. The count is multiplied as int, so both
// sizes must be non-negative and their product must fit an int.
TSkinPicture::TSkinPicture(int width, int height, uint32_t fill)
    : mWidth(width), mHeight(height), mPixels(static_cast<size_t>(width * height), fill) {}

namespace SkinImages {

namespace {

// ---- drawing: coverage canvases in icon units, supersampled

struct TGenPoint {
  // A place in icon units, with x to the right and y downwards, so a smaller y is higher in the
  // picture.
  float mX;
  float mY;
};

using TGenShape = std::function<bool(float, float)>;

// Coverage 0..1 per pixel of a picture `scale` times the icon's size; a
// shape is painted over what is there with a level (0 cuts it out).
class TGenCanvas {
 public:
  // An icon of 12 x 12 at scale 2 gets 24 x 24 values, all 0. The value array is sized from mWidth
  // and mHeight, which therefore have to stay declared before mValues.
  TGenCanvas(int width, int height, int scale)
      : mWidth(width * scale),
        mHeight(height * scale),
        mScale(scale),
        mValues(static_cast<size_t>(mWidth * mHeight), 0.0f) {}

  // Tests each pixel at 4 x 4 points and takes the share of hits as the shape's coverage there.
  // The points are given in icon units, so the same shape serves every scale and gains detail at
  // larger ones instead of being enlarged.
  void Paint(const TGenShape& inside, float level = 1.0f) {
    constexpr int kSamples = 4;
    const float step = 1.0f / (kSamples * static_cast<float>(mScale));
    for (int y = 0; y < mHeight; ++y) {
      for (int x = 0; x < mWidth; ++x) {
        int count = 0;
        for (int i = 0; i < kSamples; ++i) {
          for (int j = 0; j < kSamples; ++j) {
            // Samples sit in the middle of their sub-cells: at scale 1 pixel 0 is tested at 0.125,
            // 0.375, 0.625 and 0.875, and at scale 2 pixel 3 at 1.5625 to 1.9375.
            const float px = static_cast<float>(x) / mScale + (j + 0.5f) * step;
            const float py = static_cast<float>(y) / mScale + (i + 0.5f) * step;
            count += inside(px, py) ? 1 : 0;
          }
        }
        if (count == 0) continue;
        const float part = static_cast<float>(count) / (kSamples * kSamples);
        float& value = mValues[static_cast<size_t>(y * mWidth + x)];
        // Mixes the level into the old value by the covered part. Half covered at level 1 turns 0
        // into 0.5, and the same again gives 0.75. Level 0 lowers what is already there, so a cut
        // has to come after the shape it cuts, and later shapes can fill it again.
        value = value * (1.0f - part) + level * part;
      }
    }
  }

  float At(int x, int y) const {
    // Places outside count as empty, which lets CursorPicture look at the neighbours of border
    // pixels without checks of its own.
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0.0f;
    return mValues[static_cast<size_t>(y * mWidth + x)];
  }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

 private:
  int mWidth;
  int mHeight;
  int mScale;
  std::vector<float> mValues;
};

// The left and top edges belong to the rect, the right and bottom ones don't, so rects that touch
// share no sample. A rect from x 0.5 covers half of pixel 0 at scale 1 and starts exactly on a
// pixel at scale 2, which is why many icons look softer at the small size.
TGenShape GenRect(float x, float y, float width, float height) {
  return
      [=](float px, float py) { return px >= x && px < x + width && py >= y && py < y + height; };
}

// Compares squared distances, which needs no square root; points on the edge count as inside.
TGenShape GenDisc(float cx, float cy, float radius) {
  return [=](float px, float py) {
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
  };
}

TGenShape GenRing(float cx, float cy, float outer, float inner) {
  return [=](float px, float py) {
    const float d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
    return d <= outer * outer && d >= inner * inner;
  };
}

// Nonzero winding.
TGenShape GenPolygon(std::vector<TGenPoint> points) {
  // The returned function owns the points, so it can outlive the list it was made from. The last
  // point is joined to the first by the modulo below, so outlines need not repeat their start.
  // Where an outline overlaps itself in the same direction it stays filled. An empty list contains
  // nothing.
  return [points = std::move(points)](float px, float py) {
    int winding = 0;
    const size_t count = points.size();
    for (size_t i = 0; i < count; ++i) {
      const TGenPoint& a = points[i];
      const TGenPoint& b = points[(i + 1) % count];
      // The sign of the cross product tells on which side of the edge from a to b the point lies.
      const float side = (b.mX - a.mX) * (py - a.mY) - (px - a.mX) * (b.mY - a.mY);
      // An edge counts when one end is at or above the point's y and the other strictly beyond it.
      // This half-open rule makes a corner lying exactly at that y count once and not for both of
      // its edges, and it leaves out level edges.
      if (a.mY <= py) {
        if (b.mY > py && side > 0) ++winding;
      } else if (b.mY <= py && side < 0) {
        --winding;
      }
    }
    return winding != 0;
  };
}

// A line of the width through the points, with round joins.
TGenShape GenStroke(std::vector<TGenPoint> points, float width) {
  // A point is inside when it lies within half the width of any segment. One point alone has no
  // segment and draws nothing, and the line is not closed by itself: a closed one repeats its
  // first point at the end.
  return [points = std::move(points), half = width / 2](float px, float py) {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const TGenPoint& a = points[i];
      const TGenPoint& b = points[i + 1];
      const float dx = b.mX - a.mX;
      const float dy = b.mY - a.mY;
      const float length = dx * dx + dy * dy;
      // The place along the segment nearest to the point, 0 at a and 1 at b. A segment of no
      // length uses its single place, which avoids dividing by zero and draws a dot.
      float t = length > 0 ? ((px - a.mX) * dx + (py - a.mY) * dy) / length : 0.0f;
      // Holding t within the segment makes distances beyond its ends count from the end point,
      // which is what gives round ends and joins.
      t = std::clamp(t, 0.0f, 1.0f);
      const float ex = a.mX + t * dx - px;
      const float ey = a.mY + t * dy - py;
      if (ex * ex + ey * ey <= half * half) return true;
    }
    return false;
  };
}

// The points turned by the angle (degrees) around the centre.
std::vector<TGenPoint> GenTurned(std::vector<TGenPoint> points, TGenPoint centre, float degrees) {
  // As y points down, positive angles turn clockwise on the picture: a point to the right of the
  // centre moves below it at 90 degrees.
  const float radians = degrees * 3.14159265f / 180.0f;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  for (TGenPoint& p : points) {
    // The old offsets are kept first, because each new coordinate needs both of them.
    const float x = p.mX - centre.mX;
    const float y = p.mY - centre.mY;
    p = {centre.mX + x * c - y * s, centre.mY + x * s + y * c};
  }
  return points;
}

// A double-headed arrow along x through the centre, turned by the angle.
std::vector<TGenPoint> GenDoubleArrow(TGenPoint centre, float halfLength, float degrees) {
  // Half thicknesses, so the shaft is 3 wide and the heads are 9 wide and 5 long. A half length of
  // 12 puts the tips 24 apart with 14 of shaft between the heads; it has to stay above 5 for any
  // shaft to remain.
  const float shaft = 1.5f;
  const float head = 4.5f;
  const float headLength = 5.0f;
  const float x0 = centre.mX - halfLength;
  const float x1 = centre.mX + halfLength;
  const float y = centre.mY;
  return GenTurned({{x0, y},
                    {x0 + headLength, y - head},
                    {x0 + headLength, y - shaft},
                    {x1 - headLength, y - shaft},
                    {x1 - headLength, y - head},
                    {x1, y},
                    {x1 - headLength, y + head},
                    {x1 - headLength, y + shaft},
                    {x0 + headLength, y + shaft},
                    {x0 + headLength, y + head}},
                   centre, degrees);
}

// An arrow from the start along x for the length, turned by the angle.
std::vector<TGenPoint> GenArrow(TGenPoint start, float length, float degrees) {
  // The length includes the head: 12 means 7 of shaft and 5 of head. The turn is around the start,
  // so the middle of the tail stays put while the tip swings: 180 points left, -90 up and 90 down.
  const float shaft = 1.5f;
  const float head = 4.5f;
  const float headLength = 5.0f;
  const float x0 = start.mX;
  const float x1 = start.mX + length;
  const float y = start.mY;
  return GenTurned({{x0, y - shaft},
                    {x1 - headLength, y - shaft},
                    {x1 - headLength, y - head},
                    {x1, y},
                    {x1 - headLength, y + head},
                    {x1 - headLength, y + shaft},
                    {x0, y + shaft}},
                   start, degrees);
}

// Rounds to the nearest whole number and holds it within a byte, so 254.6 becomes 255 and -3
// becomes 0. The shading code relies on this where its sums leave the range.
uint8_t GenByte(float value) {
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Packs alpha, red, green and blue from the top byte down, with the three colours equal: grey 128
// at full alpha is 0xFF808080. The encoders take pixels apart in this order.
uint32_t GenGrey(float grey, float alpha = 255.0f) {
  const uint32_t g = GenByte(grey);
  return (static_cast<uint32_t>(GenByte(alpha)) << 24) | (g << 16) | (g << 8) | g;
}

// ---- textures

// A fixed hash of a lattice point: 0..1.
float GenHash(int x, int y, uint32_t seed) {
  // Packs the coordinates and the seed into one 64-bit number and scrambles it. The result depends
  // on the arguments alone, so the textures come out the same on every run. The coordinates go
  // through uint32_t first, which keeps the sign bits of negative ones from spreading into the
  // other half.
  uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) ^ static_cast<uint32_t>(y) ^
               (static_cast<uint64_t>(seed) << 17);
  h += 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  // Keeps the top 24 bits and divides by 2 to the 24th. A float holds 24 bits exactly, so the
  // result can't round up to 1.
  return static_cast<float>(h >> 40) / static_cast<float>(1u << 24);
}

// Smooth noise that tiles over the size: `cells` lattice cells per side.
float GenValueNoise(float x, float y, int size, int cells, uint32_t seed) {
  // The cell's edge in pixels: 128 pixels with 8 cells give 16. The place is then split into the
  // cell's index and the fraction inside it.
  const float cell = static_cast<float>(size) / cells;
  const float fx = x / cell;
  const float fy = y / cell;
  const int ix = static_cast<int>(std::floor(fx));
  const int iy = static_cast<int>(std::floor(fy));
  // Eases the fraction: 0, 0.5 and 1 stay where they are, but the slope is 0 at both ends, so
  // neighbouring cells meet without a visible crease.
  const auto smooth = [](float t) { return t * t * (3 - 2 * t); };
  const float tx = smooth(fx - ix);
  const float ty = smooth(fy - iy);
  // Wraps the lattice index in both directions, so index 8 of 8 cells reads cell 0 and -1 reads
  // cell 7. The right and bottom borders thereby continue in the left and top ones, and the
  // picture tiles.
  const auto at = [&](int i, int j) {
    return GenHash(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed);
  };
  // Blends the cell's four corner values, first along x on its upper and lower side and then
  // between those two along y.
  const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
  const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
  return top + (bottom - top) * ty;
}

// Tileable grain around middle grey: the mean is 127.5 and the spread the
// deviation, so that tinting keeps the theme colour on average. `stretch`
// draws the fine grain out along x (brushed).
TSkinPicture GenGrain(int size, uint32_t seed, float deviation, int stretch) {
  // Collects raw values first and scales them in a second step, as the mean and the spread are
  // known only once all of them exist. The size must be above 0, because the sums are divided by
  // the number of values.
  std::vector<float> values(static_cast<size_t>(size * size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float fine = 0;
      // Averages 2 * stretch + 1 neighbours along x: 7 pixels for a stretch of 3, and 3 for a
      // stretch of 1. The column wraps around, so the streaks also run on across the seam between
      // two tiles.
      for (int k = -stretch; k <= stretch; ++k) {
        fine += GenHash(((x + k) % size + size) % size, y, seed);
      }
      fine /= static_cast<float>(2 * stretch + 1);
      // A second, wider pattern with a seed of its own, so that it does not repeat the fine one.
      // The two are mixed 70 to 30.
      const float coarse =
          GenValueNoise(static_cast<float>(x), static_cast<float>(y), size, 8, seed + 1);
      values[static_cast<size_t>(y * size + x)] = fine * 0.7f + coarse * 0.3f;
    }
  }
  double sum = 0;
  for (const float v : values) sum += v;
  const double mean = sum / static_cast<double>(values.size());
  double spread = 0;
  for (const float v : values) spread += (v - mean) * (v - mean);
  // The factor that brings the measured standard deviation to the wanted one. Averaging along x
  // flattens the grain by an amount that depends on the stretch, and this evens it out again. With
  // a deviation of 5, a value two spreads above the mean ends up near 137.5.
  const double scale = deviation / std::sqrt(spread / static_cast<double>(values.size()));
  TSkinPicture picture(size, size);
  for (size_t i = 0; i < values.size(); ++i) {
    picture.mPixels[i] = GenGrey(static_cast<float>(127.5 + (values[i] - mean) * scale));
  }
  return picture;
}

// The blend's grey at a place t (0..1) across it.
using TGenProfile = float (*)(float);

// Falls evenly from 235 at the top to 85 at the bottom. The control bar goes from 225 to 65 and
// drops faster at the start, while the value background runs the other way, from 70 up to 230, and
// looks hollow.
float GenPanelProfile(float t) { return 235.0f - 150.0f * t; }
float GenControlBarProfile(float t) { return 225.0f - 160.0f * std::pow(t, 0.8f); }
float GenValueBackProfile(float t) { return 70.0f + 160.0f * std::sqrt(t); }
// A rod lit from above (or the left): its brightest line a third in.
float GenSliderProfile(float t) {
  // A parabola with its peak of 250 at 0.35. Its values are about 209 at the start and 107 at the
  // end, so the far side is clearly darker; max keeps the parabola from going below the base of
  // 60.
  const float d = (t - 0.35f) / 0.75f;
  return 60.0f + 190.0f * std::max(0.0f, 1.0f - d * d);
}
float GenScrollBarProfile(float t) {
  // The same form but flatter: 240 at the peak, 200 at the start and 150 at the end.
  const float d = (t - 0.4f) / 0.8f;
  return 80.0f + 160.0f * std::max(0.0f, 1.0f - d * d);
}

// A strip blend: the profile across `across` pixels with a lit first and
// a shaded last pixel, the same along the other axis. Vertical blends run
// the profile along x.
TSkinPicture GenBlend(TGenProfile profile, float first, float last, bool vertical) {
  // The picture is 32 pixels across the blend and 16 along it, so a horizontal one is 16 x 32 and
  // a vertical one 32 x 16.
  constexpr int kAcross = 32;
  constexpr int kAlong = 16;
  TSkinPicture picture(vertical ? kAcross : kAlong, vertical ? kAlong : kAcross);
  for (int i = 0; i < kAcross; ++i) {
    // The 30 inner pixels take the profile at their middles, from 1/60 to 59/60. The two end
    // pixels fall outside 0..1, where the power and the root are not meant to be used, and the
    // next two lines replace their values before they are turned into a pixel.
    float grey = profile((static_cast<float>(i) - 0.5f) / (kAcross - 2));
    if (i == 0) grey = first;
    if (i == kAcross - 1) grey = last;
    // Repeats the grey along the strip; the place is swapped for the vertical kind, so one loop
    // serves both.
    for (int j = 0; j < kAlong; ++j) {
      (vertical ? picture.At(i, j) : picture.At(j, i)) = GenGrey(grey);
    }
  }
  return picture;
}

// A button face lit from above (pressed: from below), with a lit and a
// shaded side.
TSkinPicture GenButton(bool pressed) {
  // The face is 48 x 24, and each row has one grey from the vertical shading before the sides are
  // changed. Pressed and unpressed run in opposite directions: 80 up to 230 and 245 down to 95.
  constexpr int kWidth = 48;
  constexpr int kHeight = 24;
  TSkinPicture picture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const float t = (static_cast<float>(y) + 0.5f) / kHeight;
    float row = pressed ? 80.0f + 150.0f * t : 245.0f - 150.0f * t;
    // The edge rows replace the shading: a lit top and dark bottom for the raised face, a dark top
    // of two rows and a lit bottom for the pressed one.
    if (y == 0) row = pressed ? 20.0f : 255.0f;
    if (y == 1 && pressed) row = 50.0f;
    if (y == kHeight - 1) row = pressed ? 250.0f : 25.0f;
    for (int x = 0; x < kWidth; ++x) {
      float grey = row;
      // The sides shift the row's grey instead of replacing it, so the shading shows through. Sums
      // may leave the range, as in the raised face's top left corner with 255 + 15 = 270, which
      // GenByte brings back to 255.
      if (x == 0) grey += pressed ? -30.0f : 15.0f;
      if (x == kWidth - 1) grey += pressed ? 10.0f : -40.0f;
      picture.At(x, y) = GenGrey(grey);
    }
  }
  return picture;
}

// A round button shaded radially from its light, never pure black (a disc
// takes black pixels as holes).
TSkinPicture GenRoundButton(bool pressed) {
  // Each pixel gets its grey from the distance to a light spot, which lies at the upper left (11,
  // 10) for the raised button and at the lower right (20.5, 22) for the pressed one.
  constexpr int kSize = 32;
  TSkinPicture picture(kSize, kSize);
  const float light = pressed ? 20.5f : 11.0f;
  const float lightY = pressed ? 22.0f : 10.0f;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      const float fromCentre = std::hypot(px - 16.0f, py - 16.0f);
      // The distance is divided by 24 and capped at 1, so the raised face goes from 245 beside the
      // light down to no less than 95, and the pressed one from 210 to 90.
      const float fromLight = std::min(1.0f, std::hypot(px - light, py - lightY) / 24.0f);
      float grey = pressed ? 210.0f - 120.0f * fromLight : 245.0f - 150.0f * fromLight;
      // Beyond a radius of 14.5 around the middle a fixed dark grey makes the rim. It also fills
      // the corners of the square.
      if (fromCentre > 14.5f) grey = pressed ? 60.0f : 75.0f;
      // Keeps every pixel above black. The values set above go down to 60, so this floor takes
      // effect only if they are made darker.
      picture.At(x, y) = GenGrey(std::max(grey, 24.0f));
    }
  }
  return picture;
}

// Couples a file name with the function that draws the picture. The function runs anew at each
// call, so nothing but the table itself is held.
struct TGenTexture {
  const char* mpName;
  std::function<TSkinPicture()> mDraw;
};

const std::vector<TGenTexture>& GenTextures() {
  // The order here is the order of the files in TextureFiles. Horizontal and vertical blends share
  // a profile and differ in the last argument, so a pair stays alike when its profile is changed.
  static const std::vector<TGenTexture> sTextures = {
      {"ButtonBlending.bmp", [] { return GenButton(false); }},
      {"RoundButtonBlending.bmp", [] { return GenRoundButton(false); }},
      {"PressedRoundButtonBlending.bmp", [] { return GenRoundButton(true); }},
      {"PressedButtonBlending.bmp", [] { return GenButton(true); }},
      {"HScrollBarBlending.bmp", [] { return GenBlend(&GenScrollBarProfile, 215, 55, false); }},
      {"VScrollBarBlending.bmp", [] { return GenBlend(&GenScrollBarProfile, 215, 55, true); }},
      {"HSliderBlending.bmp", [] { return GenBlend(&GenSliderProfile, 225, 45, false); }},
      {"VSliderBlending.bmp", [] { return GenBlend(&GenSliderProfile, 225, 45, true); }},
      {"ValueBackBlending.bmp", [] { return GenBlend(&GenValueBackProfile, 40, 240, false); }},
      {"PanelBlending.bmp", [] { return GenBlend(&GenPanelProfile, 248, 40, false); }},
      {"ControlBarBlending.bmp", [] { return GenBlend(&GenControlBarProfile, 240, 30, false); }},
      {"InnerBodyTexture.bmp", [] { return GenGrain(128, 71, 5.0f, 3); }},
      {"BodyTexture.bmp", [] { return GenGrain(128, 29, 7.0f, 1); }},
  };
  return sTextures;
}

// ---- icons

// An icon drawn in white on its canvas, in icon units.
struct TGenIcon {
  // Sizes are in icon units, which are pixels at scale 1. The name's ending chooses the format: a
  // .png gets alpha and its marks, while any other name becomes an opaque BMP, for which
  // DrawnPicture does not use the marks.
  const char* mpName;
  int mWidth;
  int mHeight;
  std::function<void(TGenCanvas&)> mDraw;
  // PNG icons: the parts painted black inside the white shape.
  std::function<void(TGenCanvas&)> mMarks = {};
};

// A key cap outline with the symbol inside.
// A five-pointed star around the centre, its first point upwards.
TGenShape GenStar(float cx, float cy, float outer, float inner) {
  // Ten corners 36 degrees apart, taking the outer and the inner radius in turn. The angle starts
  // at -90 degrees, which is upwards because y points down.
  std::vector<TGenPoint> points;
  for (int i = 0; i < 10; ++i) {
    const float radius = i % 2 == 0 ? outer : inner;
    const float angle = 3.14159265f * (float(i) / 5.0f - 0.5f);
    points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return GenPolygon(points);
}

// A folder of 12 x 12: its tab and body, hollow inside.
void GenFolder(TGenCanvas& canvas) {
  // Tab and body overlap into one outline before the inside is cut out. A mark inside the folder
  // has to be painted after this call.
  canvas.Paint(GenRect(0.5f, 1.5f, 5, 2));
  canvas.Paint(GenRect(0.5f, 2.5f, 11, 9));
  canvas.Paint(GenRect(1.5f, 3.5f, 9, 7), 0.0f);
}

// A frame one unit thick around an empty middle. Symbols are painted after this call, since the
// cut would wipe them out.
void GenKeyCap(TGenCanvas& canvas) {
  canvas.Paint(GenRect(0, 0, 12, 11));
  canvas.Paint(GenRect(1, 1, 10, 9), 0.0f);
  // Round the corners a little.
  for (const TGenPoint corner : {TGenPoint{0, 0}, {11, 0}, {0, 10}, {11, 10}}) {
    // At level 0.35 a fully covered pixel is replaced and not added to, so the corners go from 1
    // down to 0.35.
    canvas.Paint(GenRect(corner.mX, corner.mY, 1, 1), 0.35f);
  }
}

// The folder presets' numbers, drawn in a 14-pixel box.
std::vector<TGenPoint> GenPresetDigit(int digit) {
  // Each digit is a single line drawn without lifting the pen. Every number without a case of its
  // own gets the figure 4.
  switch (digit) {
    case 1: return {{5, 4.5f}, {7, 3}, {7, 11}};
    case 2: return {{4.5f, 4.5f}, {6, 3}, {8.5f, 3.2f}, {9.3f, 5}, {4.5f, 11}, {9.5f, 11}};
    case 3: return {{4.5f, 3.3f}, {9, 3.3f}, {6.5f, 6.5f}, {9, 8}, {8.5f, 10.5f}, {4.5f, 10.8f}};
    case 5:
      return {{9.5f, 3},    {5, 3},        {4.6f, 6.6f}, {8.5f, 6.4f},
              {9.6f, 8.6f}, {8.4f, 10.8f}, {4.5f, 10.8f}};
    case 6:
      return {{9, 3.2f},     {6, 3.4f}, {4.6f, 7.5f}, {5.4f, 10.6f},
              {8.6f, 10.6f}, {9.4f, 8}, {7.6f, 6.4f}, {4.8f, 7.2f}};
    default: return {{8, 11}, {8, 3}, {4, 8.5f}, {10, 8.5f}};
  }
}
// A filled box with its mark cut out: a stored preset or compare slot.
void GenActiveMark(TGenCanvas& c, const std::vector<std::vector<TGenPoint>>& strokes, float width) {
  // The box fills 12 of the 14 units, with a margin of 1. The strokes are cut at level 0, so the
  // mark shows as a gap in the box.
  c.Paint(GenRect(1, 1, 12, 12));
  for (const std::vector<TGenPoint>& stroke : strokes) c.Paint(GenStroke(stroke, width), 0.0f);
}
// An empty one: the mark in an outline.
void GenInactiveMark(TGenCanvas& c, const std::vector<std::vector<TGenPoint>>& strokes,
                     float width) {
  // Painting the box at 0.45 and cutting all but one unit of its rim leaves a faint frame; the
  // mark is then painted at full strength and stands out from it.
  c.Paint(GenRect(1, 1, 12, 12), 0.45f);
  c.Paint(GenRect(2, 2, 10, 10), 0.0f);
  for (const std::vector<TGenPoint>& stroke : strokes) c.Paint(GenStroke(stroke, width));
}
// A digit is one stroke, so it is wrapped into a list of one; the letters below bring a list of
// two.
void GenActivePreset(TGenCanvas& c, int digit) { GenActiveMark(c, {GenPresetDigit(digit)}, 1.6f); }
void GenInactivePreset(TGenCanvas& c, int digit) {
  GenInactiveMark(c, {GenPresetDigit(digit)}, 1.6f);
}
// The device compare slots' letters A and B, strokes in a 14-pixel box.
std::vector<std::vector<TGenPoint>> GenCompareLetter(char letter) {
  // 'A' is two legs and a crossbar. Every other letter gives the B, made of one line round the
  // stem and lower bowl and one for the upper bowl.
  if (letter == 'A') return {{{4, 11}, {7, 3}, {10, 11}}, {{5.2f, 8}, {8.8f, 8}}};
  return {{{4.5f, 2.8f}, {4.5f, 11}, {8, 11}, {9.6f, 9.2f}, {8, 7}, {4.5f, 7}},
          {{4.5f, 3}, {7.6f, 3}, {9, 4.8f}, {7.6f, 7}}};
}
void GenActiveCompare(TGenCanvas& c, char letter) {
  GenActiveMark(c, GenCompareLetter(letter), 1.4f);
}
void GenInactiveCompare(TGenCanvas& c, char letter) {
  GenInactiveMark(c, GenCompareLetter(letter), 1.4f);
}
// A piano key of the full width: white, or grey while pressed, with a lip
// at the front; a column of black on the right parts it from the next.
void GenWhiteKey(TGenCanvas& c, bool pressed) {
  // The key is 11 units wide in a picture of 12, so the last column stays at 0 and becomes the
  // black gap.
  c.Paint(GenRect(0, 0, 11, 44), pressed ? 0.62f : 1.0f);
  // The top row is painted white again, which shows on a pressed key as a light line along its
  // upper edge.
  c.Paint(GenRect(0, 0, 11, 1));
  // The front lip starts one row lower while pressed. Its height of 4 then reaches past the 44
  // rows and is cut off by the picture's edge, so 3 rows remain.
  c.Paint(GenRect(0, pressed ? 41 : 40, 11, 4), pressed ? 0.5f : 0.86f);
  // Cuts the two front corners last, because the lip would fill them again.
  for (const float x : {0.0f, 10.0f}) c.Paint(GenRect(x, 43, 1, 1), 0.0f);
}
// A black key: dark, lighter while pressed, with a bevel on the left, a
// front face and a glint on its edge.
void GenBlackKey(TGenCanvas& c, bool pressed) {
  // Body 7 x 27 in a picture of 8 x 28, with one column and one row left over. The dark levels are
  // not 0, because black is what the keyboard leaves out.
  c.Paint(GenRect(0, 0, 7, 27), pressed ? 0.34f : 0.14f);
  c.Paint(GenRect(0, 0, 1, 27), pressed ? 0.45f : 0.3f);
  // The front face moves down one row when pressed and then reaches into the spare 28th row, so
  // the key seems to sink. The glint on its upper edge moves along with it.
  c.Paint(GenRect(1, pressed ? 24 : 23, 6, 4), pressed ? 0.5f : 0.32f);
  c.Paint(GenRect(2, pressed ? 24 : 23, 4, 1));
}
// The phrase switches' column: three cells one above the other.
void GenColumnCells(TGenCanvas& c) {
  // The cells take up the left 4.5 units of the picture; the icons that use them paint their
  // field's mark in the free part to the right.
  for (const float y : {0.5f, 4.0f, 7.5f}) c.Paint(GenRect(0.5f, y, 4, 2));
}
// A page with its top right corner turned down, hollow below the corner
// for a kind's mark.
void GenDocumentPage(TGenCanvas& c) {
  // The full page with its slanted corner comes first. The shape cut out of it steps around the
  // square from (7, 1) to (10, 4), so that part stays filled and looks like the folded corner.
  c.Paint(GenPolygon({{1, 0}, {8, 0}, {11, 3}, {11, 14}, {1, 14}}));
  c.Paint(GenPolygon({{2, 1}, {7, 1}, {7, 4}, {10, 4}, {10, 13}, {2, 13}}), 0.0f);
}
// A speaker facing right.
void GenSpeaker(TGenCanvas& c) {
  // Box and cone in one outline that ends at x 7, which leaves the right half of a 14-unit picture
  // for sound waves or a cross.
  c.Paint(GenPolygon({{1, 5}, {3.5f, 5}, {7, 2}, {7, 12}, {3.5f, 9}, {1, 9}}));
}

// A curve over a 16 x 12 box, rising left to right as x to the power.
std::vector<TGenPoint> GenPowerCurve(float power) {
  // Sixteen points from (0.5, 10.5) to (15.5, 1.5), whatever the power. Power 1 is a straight
  // line, higher ones stay low at first and lower ones rise at once. With power 2, point 5 has t =
  // 1/3 and lies at (5.5, 9.5).
  std::vector<TGenPoint> points;
  for (int i = 0; i <= 15; ++i) {
    const float t = float(i) / 15.0f;
    points.push_back({0.5f + 15.0f * t, 10.5f - 9.0f * std::pow(t, power)});
  }
  return points;
}
// One period of a sine over a 16 x 12 box.
std::vector<TGenPoint> GenSinePeriod() {
  // Starts and ends at the middle height of 6. Subtracting the sine makes the first half go up on
  // the picture, where y grows downwards.
  std::vector<TGenPoint> points;
  for (int i = 0; i <= 15; ++i) {
    const float t = float(i) / 15.0f;
    points.push_back({0.5f + 15.0f * t, 6.0f - 4.5f * std::sin(2.0f * 3.14159265f * t)});
  }
  return points;
}

const std::vector<TGenIcon>& GenIcons() {
  // Looked up by name, so each name must appear once: DrawnPicture takes the first match. Within
  // an entry the order of the calls matters, because each shape is painted over the ones before it
  // and level 0 cuts into them. Whole coordinates give sharp edges at every scale, while halves
  // are soft at scale 1 and sharp at scale 2.
  static const std::vector<TGenIcon> sIcons = {
      // The sample properties' oversampling switch: a stepped edge under a
      // smooth one.
      {"AntiAlias.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 6.5f}, {3, 4.2f}, {6, 3.4f}, {9, 4.2f}, {11.5f, 6.5f}}, 1.2f));
         // Three treads 3 wide, each one unit higher than the last: x 1, 4 and 7 give y 10, 9 and
         // 8. The next line drops back to 10 for the last tread.
         for (const float x : {1.0f, 4.0f, 7.0f}) c.Paint(GenRect(x, 11 - (x + 2) / 3, 3, 1));
         c.Paint(GenRect(10, 10, 2, 1));
       }},
      {"ArrowDown.bmp", 9, 7,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{0.5f, 1.5f}, {8.5f, 1.5f}, {4.5f, 5.8f}}));
       }},
      {"ArrowDownBig.bmp", 11, 8,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{0.5f, 1.5f}, {10.5f, 1.5f}, {5.5f, 7.0f}}));
       }},
      {"ArrowLeft.bmp", 7, 9,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{5.5f, 0.5f}, {5.5f, 8.5f}, {1.2f, 4.5f}}));
       }},
      {"ArrowRight.bmp", 7, 9,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{1.5f, 0.5f}, {1.5f, 8.5f}, {5.8f, 4.5f}}));
       }},
      {"ArrowUp.bmp", 9, 7,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{0.5f, 5.5f}, {8.5f, 5.5f}, {4.5f, 1.2f}}));
       }},
      {"ArrowUpBig.bmp", 11, 8,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{0.5f, 6.5f}, {10.5f, 6.5f}, {5.5f, 1.0f}}));
       }},
      // The automation indicator: an envelope's line, a pattern's rows, both,
      // and a macro's knob.
      // The large envelope editor's place: into the main window, out of it.
      {"Attach.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Filled and then cut to leave a frame 1 unit thick with a title bar of 3 units at the
         // top. The arrow is painted into the empty middle, with its right-angled corner at the
         // lower left so that it points into the window.
         c.Paint(GenRect(0.5f, 0.5f, 11, 11));
         c.Paint(GenRect(1.5f, 3.5f, 9, 7), 0.0f);
         c.Paint(GenPolygon({{2.5f, 9.5f}, {2.5f, 5.5f}, {6.5f, 9.5f}}));
         c.Paint(GenStroke({{4, 8}, {8.5f, 3.5f}}, 1.3f));
       }},
      {"Automation_Envelope.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.8f, 10}, {4, 3}, {7.5f, 7}, {11.2f, 2}}, 1.4f));
       }},
      {"Automation_EnvelopeAndPattern.bmp", 12, 12,
       [](TGenCanvas& c) {
         // The rows of the pattern icon kept to the left column, with a narrower envelope line in
         // the space to the right.
         for (const float y : {1.0f, 4.5f, 8.0f}) c.Paint(GenRect(0.5f, y, 4, 2));
         c.Paint(GenStroke({{5.5f, 10}, {7.5f, 4}, {9.2f, 7.5f}, {11.4f, 2}}, 1.3f));
       }},
      {"Automation_Macro.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRing(6, 6, 5.6f, 3.6f));
         c.Paint(GenStroke({{6, 6}, {8.8f, 2.4f}}, 1.6f));
       }},
      {"Automation_Pattern.bmp", 12, 12,
       [](TGenCanvas& c) {
         for (const float y : {1.0f, 4.5f, 8.0f}) {
           c.Paint(GenRect(0.5f, y, 4.5f, 2));
           c.Paint(GenRect(6.5f, y, 5, 2));
         }
       }},
      {"Browser_AudioFile.bmp", 12, 14,
       [](TGenCanvas& c) {
         GenDocumentPage(c);
         // A waveform.
         c.Paint(GenStroke(
             {{3, 8.5f}, {4, 6}, {5, 11}, {6, 5}, {7.2f, 10.5f}, {8.2f, 7}, {9, 8.5f}}, 1.0f));
       }},
      // The browser's rows of the family's documents: a page with a corner
      // turned down and a mark of the kind.
      {"Browser_VelmoraDeviceChainFile.bmp", 12, 14,
       [](TGenCanvas& c) {
         GenDocumentPage(c);
         // Two blocks with a gap from y 7 to 9; the next line bridges it and makes them a chain.
         for (const float y : {5.0f, 9.0f}) c.Paint(GenRect(3, y, 6, 2));
         c.Paint(GenRect(5.5f, 7, 1, 2));
       }},
      {"Browser_VelmoraInstrumentFile.bmp", 12, 14,
       [](TGenCanvas& c) {
         GenDocumentPage(c);
         // Three keys.
         for (const float x : {3.0f, 5.5f, 8.0f}) c.Paint(GenRect(x, 6, 1.5f, 6));
       }},
      {"Browser_VelmoraModulationSetFile.bmp", 12, 14,
       [](TGenCanvas& c) {
         GenDocumentPage(c);
         c.Paint(GenStroke({{2.5f, 12}, {4, 6}, {6.5f, 9}, {9.5f, 9}}, 1.1f));
       }},
      {"Browser_VelmoraPhraseFile.bmp", 12, 14,
       [](TGenCanvas& c) {
         GenDocumentPage(c);
         // The first row is 6 wide and the two below it 4, so the mark looks like a heading over
         // shorter lines.
         for (const float y : {5.5f, 8.0f, 10.5f}) c.Paint(GenRect(3, y, y < 7 ? 6 : 4, 1));
       }},
      {"Browser_VelmoraSongFile.bmp", 12, 14,
       [](TGenCanvas& c) {
         GenDocumentPage(c);
         // A note.
         c.Paint(GenDisc(5, 10.5f, 1.6f));
         c.Paint(GenRect(6, 5, 1, 5.5f));
         c.Paint(GenRect(6, 5, 2.5f, 1));
       }},
      {"Browser_VelmoraThemeFile.bmp", 12, 14,
       [](TGenCanvas& c) {
         GenDocumentPage(c);
         c.Paint(GenRing(6, 9, 3, 1.6f));
       }},
      {"Browser_Upwards.bmp", 14, 14,
       [](TGenCanvas& c) {
         // An arrow up out of a bent line.
         c.Paint(GenPolygon({{7, 1}, {11.5f, 6}, {8.2f, 6}, {8.2f, 9}, {5.8f, 9}, {5.8f, 6},
                             {2.5f, 6}}));
         c.Paint(GenStroke({{7, 9}, {7, 12.5f}, {13, 12.5f}}, 1.4f));
       }},
      {"Browser_Home.bmp", 14, 14,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{7, 1}, {13.5f, 7}, {11.5f, 7}, {11.5f, 13}, {2.5f, 13},
                             {2.5f, 7}, {0.5f, 7}}));
         // The door is cut out of the finished house, from y 8.5 down to its bottom edge.
         c.Paint(GenRect(5.5f, 8.5f, 3, 4.5f), 0.0f);
       }},
      {"Browser_Library.bmp", 14, 14,
       [](TGenCanvas& c) {
         // Books on a shelf, the last one leaning.
         c.Paint(GenRect(1, 3, 3, 10));
         c.Paint(GenRect(5, 1, 3, 12));
         c.Paint(GenPolygon({{9, 4}, {11.5f, 3}, {13.5f, 12}, {11, 13}}));
         // The bands on the spines are cut after the books are painted; the leaning book has none.
         c.Paint(GenRect(1.8f, 5, 1.4f, 1), 0.0f);
         c.Paint(GenRect(5.8f, 3, 1.4f, 1), 0.0f);
       }},
      {"Browser_PrehearOff.bmp", 14, 14,
       [](TGenCanvas& c) {
         GenSpeaker(c);
         // The cross stays to the right of the speaker, between x 9 and 13, where the other
         // prehear icons have their waves.
         c.Paint(GenStroke({{9, 5}, {13, 9}}, 1.4f));
         c.Paint(GenStroke({{13, 5}, {9, 9}}, 1.4f));
       }},
      {"Browser_PrehearOn.bmp", 14, 14,
       [](TGenCanvas& c) {
         GenSpeaker(c);
         c.Paint(GenStroke({{9, 4.5f}, {10.2f, 7}, {9, 9.5f}}, 1.2f));
         c.Paint(GenStroke({{11, 2.5f}, {12.8f, 7}, {11, 11.5f}}, 1.2f));
       }},
      // The recorder's monitor switch: the input goes to the speakers.
      {"Prehear.bmp", 14, 14,
       [](TGenCanvas& c) {
         GenSpeaker(c);
         c.Paint(GenStroke({{9, 4.5f}, {10.2f, 7}, {9, 9.5f}}, 1.2f));
       }},
      // Read again: an arc turning clockwise, its head at the top.
      {"Browser_Rescan.bmp", 14, 14,
       [](TGenCanvas& c) {
         std::vector<TGenPoint> arc;
         for (int step = 0; step <= 10; ++step) {
           // Eleven points from -50 to 210 degrees in steps of 26. With sine for x and minus
           // cosine for y, 0 degrees is at the top and growing angles run clockwise.
           const float a = (-50.0f + 26.0f * float(step)) * 3.14159265f / 180.0f;
           arc.push_back({7.0f + 4.6f * std::sin(a), 7.5f - 4.6f * std::cos(a)});
         }
         c.Paint(GenStroke(arc, 1.4f));
         // Sits on the first point of the arc, which lies near (3.5, 4.5), and covers its round
         // end.
         c.Paint(GenPolygon({{3.2f, 0.6f}, {7.4f, 3.0f}, {3.0f, 5.6f}}));
       }},
      {"Browser_Search.bmp", 14, 14,
       [](TGenCanvas& c) {
         c.Paint(GenRing(5.5f, 5.5f, 4.8f, 3));
         c.Paint(GenStroke({{9, 9}, {13, 13}}, 2.2f));
       }},
      {"Browser_ShowAllFiles.bmp", 14, 14,
       [](TGenCanvas& c) {
         // Two pages, one behind the other.
         c.Paint(GenRect(5, 1, 8, 9));
         c.Paint(GenRect(6, 2, 6, 7), 0.0f);
         // The front page is painted solid over the hollow one and hides the part behind it; its
         // text lines are cut out afterwards.
         c.Paint(GenRect(1, 4, 8, 9));
         c.Paint(GenRect(2.5f, 6.5f, 5, 1), 0.0f);
         c.Paint(GenRect(2.5f, 9, 5, 1), 0.0f);
       }},
      {"Browser_UserLibrary.bmp", 14, 14,
       [](TGenCanvas& c) {
         c.Paint(GenDisc(7, 4.5f, 3.2f));
         c.Paint(GenPolygon({{1.5f, 13}, {2.5f, 9.5f}, {5, 8.2f}, {9, 8.2f}, {11.5f, 9.5f},
                             {12.5f, 13}}));
       }},
      // A macro's mapping button: a plug apart or plugged in.
      {"ConnectionClosed.bmp", 14, 14,
       [](TGenCanvas& c) {
         c.Paint(GenRect(1, 5, 5, 4));
         c.Paint(GenRect(8, 5, 5, 4));
         // Reaches from x 5 to 9 and so overlaps both blocks, which closes the gap between 6 and
         // 8.
         c.Paint(GenRect(5, 6, 4, 2));
       }},
      {"ConnectionOpen.bmp", 14, 14,
       [](TGenCanvas& c) {
         // Pulled apart: the plug low on the left, the socket high on the right.
         c.Paint(GenRect(1, 7, 4, 4));
         c.Paint(GenRect(4.5f, 8, 1.5f, 2));
         c.Paint(GenRect(9, 3, 4, 4));
         c.Paint(GenRect(8, 4, 1.5f, 2));
       }},
      {"Clear.bmp", 10, 10,
       [](TGenCanvas& c) {
         c.Paint(GenDisc(5, 5, 5));
         // Both strokes of the cross are cut at level 0, so the background shows through the disc.
         c.Paint(GenStroke({{3, 3}, {7, 7}}, 1.8f), 0.0f);
         c.Paint(GenStroke({{7, 3}, {3, 7}}, 1.8f), 0.0f);
       }},
      // A mapping row's delete icon: a cross in a ring.
      {"Delete.bmp", 14, 14,
       [](TGenCanvas& c) {
         c.Paint(GenDisc(7, 7, 6));
         c.Paint(GenStroke({{4.5f, 4.5f}, {9.5f, 9.5f}}, 1.6f), 0.0f);
         c.Paint(GenStroke({{9.5f, 4.5f}, {4.5f, 9.5f}}, 1.6f), 0.0f);
       }},
      // Whole-envelope clipboard buttons.
      {"Copy.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRect(0, 0, 7, 8));
         c.Paint(GenRect(1, 1, 5, 6), 0.0f);
         c.Paint(GenRect(4, 3, 8, 9));
         // Hollows out the front page and at the same time removes the corner of the back page
         // inside it, so the back one seems to lie underneath.
         c.Paint(GenRect(5, 4, 6, 7), 0.0f);
       }},
      {"Cut.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{3, 0.5f}, {8, 8}}, 1.2f));
         c.Paint(GenStroke({{9, 0.5f}, {4, 8}}, 1.2f));
         c.Paint(GenRing(3, 9.5f, 2.4f, 1.2f));
         c.Paint(GenRing(9, 9.5f, 2.4f, 1.2f));
       }},
      {"Detach.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRect(0.5f, 0.5f, 11, 11));
         c.Paint(GenRect(1.5f, 3.5f, 9, 7), 0.0f);
         // The mirror image of the attach arrow: its right-angled corner is at the upper right, so
         // it points out of the window.
         c.Paint(GenPolygon({{9.5f, 4.5f}, {9.5f, 8.5f}, {5.5f, 4.5f}}));
         c.Paint(GenStroke({{3, 9}, {8, 6}}, 1.3f));
       }},
      {"Dialog_Alert.png", 32, 32,
       [](TGenCanvas& c) {
         // A closed triangle, with its first point repeated at the end. The line is 4 wide, so it
         // rounds the corners with a radius of 2; the polygon after it fills the middle.
         c.Paint(GenStroke({{16, 3}, {29, 27}, {3, 27}, {16, 3}}, 4.0f));
         c.Paint(GenPolygon({{16, 3}, {29, 27}, {3, 27}}));
       },
       [](TGenCanvas& c) {
         // These go to a second canvas as marks: they come out black while the triangle stays
         // opaque there, where a cut would make a hole.
         c.Paint(GenStroke({{16, 11}, {16, 20}}, 3.0f));
         c.Paint(GenDisc(16, 25, 1.6f));
       }},
      {"Dialog_Standard.png", 32, 32, [](TGenCanvas& c) { c.Paint(GenDisc(16, 16, 14.5f)); },
       [](TGenCanvas& c) {
         // The letter i from four parts: dot, stem, a serif at the upper left and a foot that is
         // wider than the stem.
         c.Paint(GenDisc(16, 9.5f, 2.0f));
         c.Paint(GenRect(14.5f, 13, 3, 11));
         c.Paint(GenRect(12.5f, 13, 2, 2));
         c.Paint(GenRect(12.5f, 22, 7, 2));
       }},
      // The envelope editor's tools: a pencil and a ramp between two points.
      {"EnvelopeEd_DrawTool.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{1, 11}, {1.6f, 8}, {8.5f, 1}, {11, 3.5f}, {4, 10.4f}}));
         // A thin line cut across the shaft parts the pencil's upper end from its body.
         c.Paint(GenStroke({{7.2f, 2.6f}, {9.4f, 4.8f}}, 1.0f), 0.0f);
       }},
      {"EnvelopeEd_LineTool.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{2, 10}, {10, 2}}, 1.3f));
         c.Paint(GenDisc(2, 10, 1.8f));
         c.Paint(GenDisc(10, 2, 1.8f));
       }},
      {"Exit.bmp", 9, 9,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{1.5f, 1.5f}, {7.5f, 7.5f}}, 1.6f));
         c.Paint(GenStroke({{7.5f, 1.5f}, {1.5f, 7.5f}}, 1.6f));
       }},
      // The device frame's small buttons.
      {"ExitSmall.bmp", 7, 7,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{1, 1}, {6, 6}}, 1.4f));
         c.Paint(GenStroke({{6, 1}, {1, 6}}, 1.4f));
       }},
      // The filter types as response curves over frequency: low-pass,
      // band-pass (a hill on a floor, or a peak alone), band-reject and
      // high-pass, each with its floor line.
      {"Filter_BP.bmp", 16, 12,
       [](TGenCanvas& c) {
         // In these curves a small y is a high level, so 10.5 is the floor and about 2 the
         // passband. The points run from left to right with rising frequency.
         c.Paint(GenStroke({{0.5f, 10.5f}, {4, 9.5f}, {6.5f, 3}, {9.5f, 3}, {12, 9.5f},
                            {15.5f, 10.5f}},
                           1.4f));
       }},
      {"Filter_BP_Peak.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 10.5f}, {5, 9.5f}, {8, 1.5f}, {11, 9.5f}, {15.5f, 10.5f}},
                           1.4f));
       }},
      {"Filter_BR.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 2.5f}, {5, 2.5f}, {8, 10.5f}, {11, 2.5f}, {15.5f, 2.5f}},
                           1.4f));
       }},
      {"Filter_HP.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 10.5f}, {5, 9}, {8.5f, 3}, {11, 2.5f}, {15.5f, 2.5f}}, 1.4f));
       }},
      {"Filter_LP.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 2.5f}, {5, 2.5f}, {7.5f, 3}, {11, 9}, {15.5f, 10.5f}}, 1.4f));
       }},
      // The filter bank's further types: comb teeth, a sample-and-hold
      // staircase, a folded and a soft-clipped wave, two formant humps.
      {"Filter_Comb.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 10.5f}, {2, 2.5f}, {3.5f, 10.5f}, {5.5f, 2.5f}, {7, 10.5f},
                            {9, 2.5f}, {10.5f, 10.5f}, {12.5f, 2.5f}, {14, 10.5f}, {15.5f, 6}},
                           1.2f));
       }},
      {"Filter_Decimator.bmp", 16, 12,
       [](TGenCanvas& c) {
         // Each step repeats an x with a new y, which draws the upright edges of the staircase.
         c.Paint(GenStroke({{0.5f, 10.5f}, {4, 10.5f}, {4, 7.5f}, {8, 7.5f}, {8, 4.5f},
                            {12, 4.5f}, {12, 1.5f}, {15.5f, 1.5f}},
                           1.4f));
       }},
      {"Filter_Dist_Fold.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 10.5f}, {4, 2}, {6, 6}, {8, 2}, {10, 6}, {12, 2},
                            {15.5f, 10.5f}},
                           1.4f));
       }},
      {"Filter_Dist_Shape.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 10.5f}, {4, 10}, {6.5f, 8.5f}, {9.5f, 3.5f}, {12, 2},
                            {15.5f, 1.5f}},
                           1.4f));
       }},
      {"Filter_Vowel.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 10.5f}, {2.5f, 9}, {4.5f, 2.5f}, {6.5f, 8}, {8.5f, 8.5f},
                            {10.5f, 4}, {12.5f, 8.5f}, {15.5f, 10.5f}},
                           1.4f));
       }},
      // Envelope points turned upside down.
      {"Flip.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRect(0.5f, 5.5f, 11, 1));
         c.Paint(GenPolygon({{3, 4.5f}, {6, 0.5f}, {9, 4.5f}}));
         // The lower arrow is fainter than the upper one at level 0.55, so the pair reads as a
         // shape and its reflection.
         c.Paint(GenPolygon({{3, 7.5f}, {6, 11.5f}, {9, 7.5f}}), 0.55f);
       }},
      {"Folder_closed.bmp", 16, 13,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{1, 1}, {6, 1}, {7.5f, 3}, {15, 3}, {15, 12}, {1, 12}}));
         // Fully covers its row, so the level there drops from 1 to 0.55 and leaves a dim crease
         // below the tab.
         c.Paint(GenRect(1, 4, 14, 1), 0.55f);
       }},
      {"Folder_open.bmp", 16, 13,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{1, 1}, {6, 1}, {7.5f, 3}, {13, 3}, {13, 12}, {1, 12}}), 0.6f);
         // The front flap is painted at full strength over the dimmer back and covers it where
         // they overlap.
         c.Paint(GenPolygon({{4, 6}, {16, 6}, {13, 12}, {1, 12}}));
       }},
      {"Help.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRing(6, 6, 5.8f, 4.6f));
         c.Paint(GenStroke({{4.2f, 4.6f}, {4.8f, 3.3f}, {6.2f, 3.0f}, {7.6f, 3.8f}, {7.4f, 5.2f},
                            {6.0f, 6.2f}, {6.0f, 7.2f}},
                           1.2f));
         c.Paint(GenDisc(6, 8.8f, 0.8f));
       }},
      {"Info.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRing(6, 6, 5.8f, 4.6f));
         c.Paint(GenRect(5.3f, 5.0f, 1.4f, 4.0f));
         c.Paint(GenDisc(6, 3.4f, 0.8f));
       }},
      {"Load.bmp", 12, 12,
       [](TGenCanvas& c) {
         // An opened folder.
         c.Paint(GenPolygon({{0.5f, 2}, {4.5f, 2}, {5.5f, 3.5f}, {10.5f, 3.5f}, {10.5f, 10.5f},
                             {0.5f, 10.5f}}),
                 0.6f);
         c.Paint(GenPolygon({{3, 6}, {12, 6}, {10.5f, 10.5f}, {0.5f, 10.5f}}));
       }},
      {"InactivePresetA.bmp", 14, 14, [](TGenCanvas& c) { GenInactiveCompare(c, 'A'); }},
      {"InactivePresetB.bmp", 14, 14, [](TGenCanvas& c) { GenInactiveCompare(c, 'B'); }},
      {"InactivePreset1.bmp", 14, 14, [](TGenCanvas& c) { GenInactivePreset(c, 1); }},
      {"InactivePreset2.bmp", 14, 14, [](TGenCanvas& c) { GenInactivePreset(c, 2); }},
      {"InactivePreset3.bmp", 14, 14, [](TGenCanvas& c) { GenInactivePreset(c, 3); }},
      {"InactivePreset4.bmp", 14, 14, [](TGenCanvas& c) { GenInactivePreset(c, 4); }},
      // The instrument's properties in the bar.
      {"InactivePreset5.bmp", 14, 14, [](TGenCanvas& c) { GenInactivePreset(c, 5); }},
      {"InactivePreset6.bmp", 14, 14, [](TGenCanvas& c) { GenInactivePreset(c, 6); }},
      {"Instrument_Legato.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{1.5f, 7.5f}, {3.5f, 4.0f}, {6.0f, 3.0f}, {8.5f, 4.0f}, {10.5f, 7.5f}},
                           1.2f));
         c.Paint(GenDisc(2.5f, 10, 1.6f));
         c.Paint(GenDisc(9.5f, 10, 1.6f));
       }},
      {"Instrument_Macros.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRing(6, 6, 5.6f, 4.0f));
         c.Paint(GenStroke({{6, 6}, {6, 1.5f}}, 1.6f));
       }},
      {"Instrument_Quantize.bmp", 12, 12,
       [](TGenCanvas& c) {
         for (const float x : {1.0f, 5.5f, 10.0f}) c.Paint(GenRect(x, 1, 1, 10));
         c.Paint(GenRect(1, 5.5f, 10, 1));
       }},
      {"Instrument_Scaling.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Three rising steps in one outline, filled down to the base line.
         c.Paint(GenPolygon({{1, 11}, {1, 8}, {4, 8}, {4, 5}, {7, 5}, {7, 2}, {11, 2}, {11, 11}}));
       }},
      {"Instrument_Transpose.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{0.5f, 5}, {3.5f, 1}, {6.5f, 5}}));
         c.Paint(GenRect(2.5f, 5, 2, 6));
         c.Paint(GenPolygon({{5.5f, 7}, {8.5f, 11}, {11.5f, 7}}));
         c.Paint(GenRect(7.5f, 1, 2, 6));
       }},
      {"Instrument_Volume.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRect(1, 4, 3, 4));
         c.Paint(GenPolygon({{4, 4}, {8, 1}, {8, 11}, {4, 8}}));
         c.Paint(GenStroke({{9.8f, 4}, {10.8f, 6}, {9.8f, 8}}, 1.0f));
       }},
      {"KeyAlt_Pc.bmp", 12, 11,
       [](TGenCanvas& c) {
         // The cap goes first, because it empties its own middle and would remove a symbol painted
         // earlier. The other key icons follow the same order.
         GenKeyCap(c);
         c.Paint(GenStroke({{2.5f, 3.5f}, {4.5f, 3.5f}, {7.5f, 7.5f}, {9.5f, 7.5f}}, 1.0f));
         c.Paint(GenRect(7, 3, 3, 1));
       }},
      {"KeyCommand_Pc.bmp", 12, 11,
       [](TGenCanvas& c) {
         GenKeyCap(c);
         c.Paint(GenStroke({{3, 7}, {6, 3.5f}, {9, 7}}, 1.3f));
       }},
      {"KeyMeta_Pc.bmp", 12, 11,
       [](TGenCanvas& c) {
         GenKeyCap(c);
         c.Paint(GenPolygon({{6, 2.5f}, {9, 5.5f}, {6, 8.5f}, {3, 5.5f}}));
       }},
      {"KeyShift_Pc.bmp", 12, 11,
       [](TGenCanvas& c) {
         GenKeyCap(c);
         c.Paint(GenPolygon({{6, 2},
                             {9.5f, 5.5f},
                             {7.5f, 5.5f},
                             {7.5f, 9},
                             {4.5f, 9},
                             {4.5f, 5.5f},
                             {2.5f, 5.5f}}));
       }},
      // The keyzone switches: a key whose pitch rises along the zone, and a
      // velocity ramp growing into volume.
      {"KeyZones_KeyToPitch.bmp", 16, 12,
       [](TGenCanvas& c) {
         // The key is an outline made by filling and cutting; its upper left part is then filled
         // again. The line and arrow beside it begin at x 7.5, clear of the key.
         c.Paint(GenRect(0.5f, 1, 5, 10));
         c.Paint(GenRect(1.5f, 2, 3, 8), 0.0f);
         c.Paint(GenRect(1.5f, 2, 1.5f, 5));
         c.Paint(GenStroke({{7.5f, 10}, {11, 6}, {14.5f, 2}}, 1.3f));
         c.Paint(GenPolygon({{15.5f, 1}, {15.5f, 5}, {11.5f, 1}}));
       }},
      {"KeyZones_VelToVol.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{0.5f, 11}, {9, 11}, {9, 3}}));
         for (const float y : {3.5f, 6.5f, 9.5f}) c.Paint(GenRect(11, y - 0.5f, 4.5f, 1.2f));
       }},
      // The piano's keys, stretched to each key's size: white keys with a
      // gap on the right and rounded front corners (black is keyed out),
      // black keys with a lighter front face; pressed ones darker or lighter.
      {"Keyboard_Fullnote_Pressed.bmp", 12, 44, [](TGenCanvas& c) { GenWhiteKey(c, true); }},
      {"Keyboard_Fullnote_Unpressed.bmp", 12, 44, [](TGenCanvas& c) { GenWhiteKey(c, false); }},
      {"Keyboard_Halfnote_Pressed.bmp", 8, 28, [](TGenCanvas& c) { GenBlackKey(c, true); }},
      {"Keyboard_Halfnote_Unpressed.bmp", 8, 28, [](TGenCanvas& c) { GenBlackKey(c, false); }},
      // The sample pane's delete and insert buttons.
      // The LFO shapes of the amplitude modulating filter types.
      {"LFO_Exp.bmp", 16, 12, [](TGenCanvas& c) { c.Paint(GenStroke(GenPowerCurve(3.0f), 1.4f)); }},
      // The preset choosers' library: books on a shelf with a floor.
      {"Library.bmp", 14, 14,
       [](TGenCanvas& c) {
         c.Paint(GenRect(1, 2, 3, 9));
         c.Paint(GenRect(5, 1, 3, 10));
         // The last book leans and is therefore a polygon. The two upright ones both end at y 11,
         // one unit above the floor line at 12.
         c.Paint(GenPolygon({{9, 3.5f}, {11.2f, 2.5f}, {13.2f, 10.5f}, {11, 11.5f}}));
         c.Paint(GenRect(0, 12, 14, 1.5f));
       }},
      {"LFO_Pulse.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 10.5f}, {0.5f, 1.5f}, {7.5f, 1.5f}, {7.5f, 10.5f},
                            {15.5f, 10.5f}, {15.5f, 1.5f}},
                           1.4f));
       }},
      {"LFO_Rand.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 8.5f}, {4.5f, 8.5f}, {4.5f, 2.5f}, {8.5f, 2.5f}, {8.5f, 10.5f},
                            {12.5f, 10.5f}, {12.5f, 5.5f}, {15.5f, 5.5f}},
                           1.4f));
       }},
      {"LFO_Saw.bmp", 16, 12,
       [](TGenCanvas& c) {
         // Two ramps joined by an upright drop at x 7.5, where the same x appears twice.
         c.Paint(GenStroke({{0.5f, 10.5f}, {7.5f, 1.5f}, {7.5f, 10.5f}, {15.5f, 1.5f}}, 1.4f));
       }},
      {"LFO_Sin.bmp", 16, 12, [](TGenCanvas& c) { c.Paint(GenStroke(GenSinePeriod(), 1.4f)); }},
      {"LFO_Tri.bmp", 16, 12,
       [](TGenCanvas& c) {
         // The peaks lie at a quarter and three quarters of the 15 units: 0.5 + 3.75 = 4.25 and
         // 0.5 + 11.25 = 11.75.
         c.Paint(GenStroke({{0.5f, 6}, {4.25f, 1.5f}, {11.75f, 10.5f}, {15.5f, 6}}, 1.4f));
       }},
      // The lo-fi device's smooth switch: a staircase (crunch) pressed,
      // a smooth curve over the same steps otherwise.
      {"LofiMat_Crunch.bmp", 16, 12,
       [](TGenCanvas& c) {
         // Steps of 4 across and 3 up. The line stays within the same corners as the smooth icon,
         // (0.5, 10.5) and (15.5, 1.5), so switching between the two changes only the shape.
         c.Paint(GenStroke({{0.5f, 10.5f}, {4.5f, 10.5f}, {4.5f, 7.5f}, {8.5f, 7.5f}, {8.5f, 4.5f},
                            {12.5f, 4.5f}, {12.5f, 1.5f}, {15.5f, 1.5f}},
                           1.4f));
       }},
      {"LofiMat_Smooth.bmp", 16, 12,
       [](TGenCanvas& c) { c.Paint(GenStroke(GenPowerCurve(1.0f), 1.4f)); }},
      {"Minus.bmp", 10, 10, [](TGenCanvas& c) { c.Paint(GenRect(1, 4, 8, 2)); }},
      // The modulation devices' polarity switch (plus over minus) and
      // tempo-sync switch (a clock: milliseconds instead of beats).
      {"Modulation_Bipolar.bmp", 16, 12,
       [](TGenCanvas& c) {
         // The plus is two bars crossing at (8, 3.5), and the minus below has the same width and
         // thickness as its level bar.
         c.Paint(GenRect(7.3f, 0.5f, 1.4f, 6.0f));
         c.Paint(GenRect(5.0f, 2.8f, 6.0f, 1.4f));
         c.Paint(GenRect(5.0f, 9.3f, 6.0f, 1.4f));
       }},
      {"Modulation_Sync.bmp", 16, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRing(8.0f, 6.0f, 5.6f, 4.3f));
         // Both hands are one line that bends at the clock's centre (8, 6).
         c.Paint(GenStroke({{8.0f, 2.8f}, {8.0f, 6.0f}, {10.6f, 7.4f}}, 1.3f));
       }},
      {"MaximizeSmall.bmp", 7, 7,
       [](TGenCanvas& c) {
         c.Paint(GenRect(0, 0, 7, 7));
         // Leaves 2 rows at the top as the title bar and 1 unit on the other sides. All numbers
         // are whole, so the tiny icon has no blurred edge at either size.
         c.Paint(GenRect(1, 2, 5, 4), 0.0f);
       }},
      {"Maximize.bmp", 9, 9,
       [](TGenCanvas& c) {
         c.Paint(GenRect(1, 1, 7, 7));
         c.Paint(GenRect(2, 3, 5, 4), 0.0f);
       }},
      // The editor's five tabs.
      // Envelope points left to right.
      {"Mirror.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRect(5.5f, 0.5f, 1, 11));
         c.Paint(GenPolygon({{4.5f, 3}, {0.5f, 6}, {4.5f, 9}}));
         // The right arrow is fainter, so that it reads as the mirror image of the left one.
         c.Paint(GenPolygon({{7.5f, 3}, {11.5f, 6}, {7.5f, 9}}), 0.55f);
       }},
      {"MiddleFrame_Phrases.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRect(1, 1, 10, 1.5f));
         c.Paint(GenRect(1, 4.5f, 6, 1.5f));
         c.Paint(GenRect(8, 4.5f, 3, 1.5f));
         c.Paint(GenRect(1, 8, 10, 1.5f));
       }},
      {"MiddleFrame_SampleEffects.bmp", 12, 12,
       [](TGenCanvas& c) {
         for (const float x : {1.5f, 5.5f, 9.5f}) c.Paint(GenRect(x, 1, 1, 10));
         // Each knob is 3 wide over a track 1 wide and centred on it: the first spans 0.5 to 3.5
         // around a track from 1.5 to 2.5. Three different heights make the tracks look like
         // faders.
         c.Paint(GenRect(0.5f, 6, 3, 2));
         c.Paint(GenRect(4.5f, 2, 3, 2));
         c.Paint(GenRect(8.5f, 8, 3, 2));
       }},
      {"MiddleFrame_SampleKeyzone.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRect(0.5f, 1, 11, 10));
         // The keys are one white block: thin cuts part the white keys, and the wider, shorter
         // cuts in the next line stand for the black ones.
         for (const float x : {4.0f, 8.0f}) c.Paint(GenRect(x, 1, 0.8f, 10), 0.0f);
         for (const float x : {2.8f, 6.8f}) c.Paint(GenRect(x, 1, 2.4f, 5.5f), 0.0f);
       }},
      {"MiddleFrame_SampleModulation.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 11}, {3, 1.5f}, {6, 6}, {9, 6}, {11.5f, 11}}, 1.4f));
       }},
      {"MiddleFrame_SampleWaveform.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 6}, {2, 2}, {3.5f, 10}, {5, 3}, {6.5f, 9}, {8, 4}, {9.5f, 8},
                            {11.5f, 6}},
                           1.2f));
       }},
      {"Minimize.bmp", 9, 9, [](TGenCanvas& c) { c.Paint(GenRect(1, 6, 7, 2)); }},
      // The phrase header's column count buttons.
      {"MinusSmall.bmp", 8, 8, [](TGenCanvas& c) { c.Paint(GenRect(1, 3, 6, 2)); }},
      {"MinimizeSmall.bmp", 7, 7, [](TGenCanvas& c) { c.Paint(GenRect(0, 5, 7, 2)); }},
      {"Node_Collapsed.bmp", 9, 9,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{2.5f, 0.5f}, {7, 4.5f}, {2.5f, 8.5f}}));
       }},
      {"Node_Expanded.bmp", 9, 9,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{0.5f, 2.5f}, {8.5f, 2.5f}, {4.5f, 7}}));
       }},
      // The device browser: the favourite star of a row, and the popup's
      // buttons (star, folder, folder with an arrow out, pencil).
      {"Node_Star.bmp", 9, 9, [](TGenCanvas& c) { c.Paint(GenStar(4.5f, 4.7f, 4.5f, 1.9f)); }},
      // Stop the feedback: an octagon with an exclamation mark cut out.
      {"Panic.bmp", 14, 14,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{4.5f, 0.5f}, {9.5f, 0.5f}, {13.5f, 4.5f}, {13.5f, 9.5f},
                             {9.5f, 13.5f}, {4.5f, 13.5f}, {0.5f, 9.5f}, {0.5f, 4.5f}}));
         // Cut into the shape itself, since this is a .bmp name and marks count only for .png
         // names.
         c.Paint(GenRect(6, 2.5f, 2, 6), 0.0f);
         c.Paint(GenRect(6, 10, 2, 2), 0.0f);
       }},
      {"PluginBrowser_Favorite.bmp", 12, 12,
       [](TGenCanvas& c) { c.Paint(GenStar(6, 6.3f, 6, 2.5f)); }},
      {"PluginBrowser_Group.bmp", 12, 12,
       [](TGenCanvas& c) {
         GenFolder(c);
         c.Paint(GenRect(5.5f, 4.5f, 1, 5), 0.0f);
         c.Paint(GenRect(3.5f, 6.5f, 5, 1), 0.0f);
       }},
      {"PluginBrowser_Ungroup.bmp", 12, 12,
       [](TGenCanvas& c) {
         GenFolder(c);
         c.Paint(GenRect(3.5f, 6.5f, 5, 1), 0.0f);
       }},
      {"PluginBrowser_Rename.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{2, 10}, {10, 2}}, 2.4f));
         c.Paint(GenPolygon({{0.5f, 11.5f}, {1, 9}, {3, 11}}));
         c.Paint(GenRect(0.5f, 11, 11, 1));
       }},
      {"Preferences.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Four lines through the middle, turned by 45 degrees each, end in eight teeth. The disc
         // then covers their crossing and the last cut makes the axle hole.
         for (const float degrees : {0.0f, 45.0f, 90.0f, 135.0f}) {
           c.Paint(GenStroke(GenTurned({{0.8f, 6}, {11.2f, 6}}, {6, 6}, degrees), 2.0f));
         }
         c.Paint(GenDisc(6, 6, 4.0f));
         c.Paint(GenDisc(6, 6, 1.7f), 0.0f);
       }},
      {"PlusSmall.bmp", 8, 8,
       [](TGenCanvas& c) {
         c.Paint(GenRect(1, 3, 6, 2));
         c.Paint(GenRect(3, 1, 2, 6));
       }},
      {"PresetA.bmp", 14, 14, [](TGenCanvas& c) { GenActiveCompare(c, 'A'); }},
      {"PresetB.bmp", 14, 14, [](TGenCanvas& c) { GenActiveCompare(c, 'B'); }},
      {"Preset1.bmp", 14, 14, [](TGenCanvas& c) { GenActivePreset(c, 1); }},
      {"Preset2.bmp", 14, 14, [](TGenCanvas& c) { GenActivePreset(c, 2); }},
      {"Preset3.bmp", 14, 14, [](TGenCanvas& c) { GenActivePreset(c, 3); }},
      {"Preset4.bmp", 14, 14, [](TGenCanvas& c) { GenActivePreset(c, 4); }},
      {"Preset5.bmp", 14, 14, [](TGenCanvas& c) { GenActivePreset(c, 5); }},
      {"Preset6.bmp", 14, 14, [](TGenCanvas& c) { GenActivePreset(c, 6); }},
      {"Plus.bmp", 10, 10,
       [](TGenCanvas& c) {
         // The same bar as in the minus icon, so the two line up when they stand side by side.
         c.Paint(GenRect(1, 4, 8, 2));
         c.Paint(GenRect(4, 1, 2, 8));
       }},
      {"Paste.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRect(1.5f, 1.5f, 9, 10));
         c.Paint(GenRect(2.5f, 3.5f, 7, 7), 0.0f);
         c.Paint(GenRect(4, 0.5f, 4, 2.5f));
         for (const float y : {5.0f, 7.0f}) c.Paint(GenRect(4, y, 4, 1));
       }},
      {"PrefsGui.bmp", 32, 32,
       [](TGenCanvas& c) {
         // A window with its title bar, a switch and a slider.
         c.Paint(GenRect(3, 5, 26, 22));
         c.Paint(GenRect(5, 10, 22, 15), 0.0f);
         c.Paint(GenRect(7, 12, 5, 5));
         c.Paint(GenRect(8, 13, 3, 3), 0.0f);
         c.Paint(GenRect(14, 14, 11, 1.2f));
         c.Paint(GenRect(7, 20.5f, 18, 1.2f));
         c.Paint(GenDisc(19, 21, 2.4f));
       }},
      {"PrefsImport.bmp", 32, 32,
       [](TGenCanvas& c) {
         // A page with a folded corner and an arrow going in.
         c.Paint(GenPolygon({{9, 3}, {21, 3}, {27, 9}, {27, 29}, {9, 29}}));
         c.Paint(GenPolygon({{11, 5}, {20, 5}, {25, 10}, {25, 27}, {11, 27}}), 0.0f);
         // Filled again after the cut, which gives the folded corner its triangle.
         c.Paint(GenPolygon({{20, 3}, {27, 10}, {20, 10}}));
         // The arrow starts left of the page at x 2 and is 17 long, so its tip at x 19 lies well
         // inside the page's 9 to 27.
         c.Paint(GenPolygon(GenArrow({2, 18}, 17, 0.0f)));
       }},
      {"PrefsKeyboard.bmp", 32, 32,
       [](TGenCanvas& c) {
         // A keyboard: its case, two rows of keys and the space bar.
         c.Paint(GenRect(1, 7, 30, 18));
         c.Paint(GenRect(3, 9, 26, 14), 0.0f);
         // Six keys 3 wide at a distance of 4, from x 5 to 28. The second row has five and starts
         // 2 further right, so its keys sit between those above.
         for (int key = 0; key < 6; ++key) c.Paint(GenRect(5 + 4.0f * key, 11, 3, 3));
         for (int key = 0; key < 5; ++key) c.Paint(GenRect(7 + 4.0f * key, 15, 3, 3));
         c.Paint(GenRect(9, 20, 14, 2));
       }},
      {"PrefsThemes.bmp", 32, 32,
       [](TGenCanvas& c) {
         // A painter's palette with its thumb hole and four paints.
         c.Paint(GenDisc(16, 16, 13));
         c.Paint(GenDisc(22, 22, 3.2f), 0.0f);
         // Lies across the rim of the palette, about 14.9 from its centre with the palette's
         // radius at 13, and so bites a notch out of the edge.
         c.Paint(GenDisc(27, 26, 4.5f), 0.0f);
         for (const TGenPoint paint : {TGenPoint{10, 10}, {17, 8}, {9, 17}, {12, 23}}) {
           // Each paint first gets a hole of radius 2.6 and then a dab of 1.6 inside it, which
           // leaves an empty ring 1 wide between dab and palette.
           c.Paint(GenDisc(paint.mX, paint.mY, 2.6f), 0.0f);
           c.Paint(GenDisc(paint.mX, paint.mY, 1.6f), 0.7f);
         }
       }},
      // Humanize: the dots of a die.
      {"Random.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRect(0.5f, 0.5f, 11, 11));
         c.Paint(GenRect(1.5f, 1.5f, 9, 9), 0.0f);
         for (const TGenPoint dot :
              {TGenPoint{3.8f, 3.8f}, TGenPoint{6, 6}, TGenPoint{8.2f, 8.2f}}) {
           c.Paint(GenDisc(dot.mX, dot.mY, 1.2f));
         }
       }},
      {"ResizeCorner.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Six dots in rows of three, two and one, filling the triangle at the lower right corner.
         for (const TGenPoint dot : {TGenPoint{9, 9}, {6, 9}, {3, 9}, {9, 6}, {6, 6}, {9, 3}}) {
           c.Paint(GenRect(dot.mX, dot.mY, 2, 2));
         }
       }},
      {"Restore.bmp", 9, 9,
       [](TGenCanvas& c) {
         c.Paint(GenRect(3, 0, 6, 6));
         c.Paint(GenRect(4, 1, 4, 4), 0.0f);
         c.Paint(GenRect(0, 3, 6, 6), 0.0f);
         c.Paint(GenRect(0, 3, 6, 6));
         c.Paint(GenRect(1, 5, 4, 3), 0.0f);
       }},
      // The sample editor's zoom buttons: the whole range between two
      // bars, and a wave stretched or squeezed between vertical arrows.
      // The sample properties' declick switch: a wave faded in and out.
      {"Save.bmp", 12, 12,
       [](TGenCanvas& c) {
         // A disk with its label and shutter.
         c.Paint(GenPolygon({{1, 1}, {9.5f, 1}, {11, 2.5f}, {11, 11}, {1, 11}}));
         // The shutter's opening is cut, a narrow slider is painted back into it and the label is
         // cut below; in another order the slider would be lost.
         c.Paint(GenRect(3, 1.8f, 5, 3), 0.0f);
         c.Paint(GenRect(6, 2.2f, 1.2f, 2.2f));
         c.Paint(GenRect(3, 6.8f, 6, 3.4f), 0.0f);
       }},
      {"SampleEd_Declick.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 6}, {2.5f, 5.5f}, {3.5f, 2.5f}, {5, 9.5f}, {6.5f, 2.5f}, {8, 9.5f},
                            {9, 6.5f}, {11.5f, 6}},
                           1.0f));
         c.Paint(GenRect(0, 11, 12, 1), 0.55f);
       }},
      // The sample pane's preview: a play triangle.
      {"SampleEd_Playsample.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{2.5f, 1}, {10.5f, 6}, {2.5f, 11}}));
       }},
      {"SampleEd_ViewAll.bmp", 12, 10,
       [](TGenCanvas& c) {
         c.Paint(GenRect(0.5f, 0.5f, 1.2f, 9));
         c.Paint(GenRect(10.3f, 0.5f, 1.2f, 9));
         c.Paint(GenPolygon({{2.2f, 5}, {4.6f, 2.6f}, {4.6f, 7.4f}}));
         c.Paint(GenPolygon({{9.8f, 5}, {7.4f, 2.6f}, {7.4f, 7.4f}}));
         c.Paint(GenRect(4.4f, 4.4f, 3.2f, 1.2f));
       }},
      {"SampleEd_VZoomIn.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{6, 0.5f}, {9, 3.5f}, {3, 3.5f}}));
         c.Paint(GenPolygon({{6, 11.5f}, {9, 8.5f}, {3, 8.5f}}));
         c.Paint(GenStroke({{0.5f, 6}, {2.5f, 4.6f}, {4.5f, 7.4f}, {6.5f, 4.6f}, {8.5f, 7.4f},
                            {11.5f, 6}},
                           1.1f));
       }},
      {"SampleEd_VZoomOut.bmp", 12, 12,
       [](TGenCanvas& c) {
         // These arrows point inwards, with their tips at 3.8 and 8.2, while those for zooming in
         // point out to 0.5 and 11.5. The wave between them is flatter too, 5.2 to 6.8 against 4.6
         // to 7.4.
         c.Paint(GenPolygon({{6, 3.8f}, {9, 0.8f}, {3, 0.8f}}));
         c.Paint(GenPolygon({{6, 8.2f}, {9, 11.2f}, {3, 11.2f}}));
         c.Paint(GenStroke({{0.5f, 6}, {3.5f, 5.2f}, {6, 6.8f}, {8.5f, 5.2f}, {11.5f, 6}}, 1.1f));
       }},
      // The sample editor's tools panel and control bar: each edit shown
      // on a wave or an envelope.
      {"SampleEd_AdjustVolume.bmp", 12, 12,
       [](TGenCanvas& c) {
         // A rising wedge with a level line across it.
         c.Paint(GenPolygon({{0.5f, 11.5f}, {11.5f, 11.5f}, {11.5f, 1}}));
         // The level line is a gap in the wedge, so the wedge has to be there first.
         c.Paint(GenRect(0, 6, 12, 1.2f), 0.0f);
       }},
      {"SampleEd_DCAdjust.bmp", 12, 12,
       [](TGenCanvas& c) {
         // A wave lifted off its middle line, pushed back down.
         c.Paint(GenStroke({{0.5f, 4}, {2.5f, 1}, {4.5f, 4}, {6.5f, 7}, {8.5f, 4}, {11.5f, 1}}, 1.1f));
         // Four dashes at x 0.5, 3.5, 6.5 and 9.5. Floats hold all these values exactly, so
         // counting with a float gives a fixed number of rounds.
         for (float x = 0.5f; x < 12; x += 3) c.Paint(GenRect(x, 10.5f, 1.6f, 1));
         c.Paint(GenPolygon({{6, 10}, {3.8f, 7.8f}, {8.2f, 7.8f}}));
       }},
      {"SampleEd_DetectBeats.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Three hits, each with its marker above.
         for (const float x : {1.5f, 5.5f, 9.5f}) {
           c.Paint(GenPolygon({{x, 4}, {x + 1.2f, 12}, {x + 2.4f, 12}, {x + 1.2f, 6}}));
           c.Paint(GenPolygon({{x, 0}, {x + 2.4f, 0}, {x + 1.2f, 2.4f}}));
         }
       }},
      {"SampleEd_DrawTool.bmp", 12, 12,
       [](TGenCanvas& c) {
         // A pencil over the line it drew.
         c.Paint(GenPolygon({{3, 8}, {9.5f, 1.5f}, {11, 3}, {4.5f, 9.5f}}));
         c.Paint(GenPolygon({{2.5f, 8.5f}, {4, 10}, {1.5f, 10.8f}}));
         c.Paint(GenRect(0.5f, 11, 11, 1), 0.55f);
       }},
      {"SampleEd_Fadein.bmp", 12, 12,
       [](TGenCanvas& c) { c.Paint(GenPolygon({{0.5f, 6}, {11.5f, 0.5f}, {11.5f, 11.5f}})); }},
      {"SampleEd_Fadeout.bmp", 12, 12,
       [](TGenCanvas& c) { c.Paint(GenPolygon({{0.5f, 0.5f}, {11.5f, 6}, {0.5f, 11.5f}})); }},
      {"SampleEd_Invert.bmp", 12, 12,
       [](TGenCanvas& c) {
         // A wave and its mirror image.
         c.Paint(GenStroke({{0.5f, 6}, {3, 10.5f}, {6, 6}, {9, 1.5f}, {11.5f, 6}}, 1.1f), 0.55f);
         // The main wave comes second and thicker, so that it stays whole where it crosses its
         // faint mirror image.
         c.Paint(GenStroke({{0.5f, 6}, {3, 1.5f}, {6, 6}, {9, 10.5f}, {11.5f, 6}}, 1.7f));
       }},
      {"SampleEd_LoopRelease.bmp", 12, 12,
       [](TGenCanvas& c) {
         // A loop left by an arrow.
         c.Paint(GenRing(5, 6, 4.6f, 3.2f));
         // Opens the ring on its right side before the arrow's shaft is painted through the gap.
         c.Paint(GenRect(5, 4.6f, 5, 2.8f), 0.0f);
         c.Paint(GenRect(5, 5.3f, 4, 1.4f));
         c.Paint(GenPolygon({{12, 6}, {8.5f, 2.8f}, {8.5f, 9.2f}}));
       }},
      {"SampleEd_Maximize.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Arrows out to the full range's two bars.
         c.Paint(GenRect(0.5f, 0, 11, 1.2f));
         c.Paint(GenRect(0.5f, 10.8f, 11, 1.2f));
         c.Paint(GenPolygon({{6, 2}, {9, 5}, {3, 5}}));
         c.Paint(GenPolygon({{6, 10}, {9, 7}, {3, 7}}));
       }},
      {"SampleEd_Mute.bmp", 12, 12,
       [](TGenCanvas& c) {
         // A wave that falls silent in the middle.
         c.Paint(GenStroke({{0.5f, 6}, {1.5f, 1.5f}, {2.5f, 10.5f}, {3.5f, 6}, {8.5f, 6}, {9.5f, 1.5f},
                            {10.5f, 10.5f}, {11.5f, 6}},
                           1.1f));
       }},
      {"SampleEd_Record.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenDisc(6, 6, 5.5f));
         // Cuts a thin ring, which parts the button's middle from its edge.
         c.Paint(GenRing(6, 6, 4.2f, 3.2f), 0.0f);
       }},
      {"SampleEd_Reverse.bmp", 12, 12,
       [](TGenCanvas& c) {
         // An arrow pointing back over a ramp.
         c.Paint(GenPolygon({{0.5f, 3.5f}, {4.5f, 0.5f}, {4.5f, 6.5f}}));
         c.Paint(GenRect(4.5f, 2.8f, 7, 1.4f));
         c.Paint(GenPolygon({{0.5f, 11.5f}, {11.5f, 8}, {11.5f, 11.5f}}), 0.7f);
       }},
      {"SampleEd_SingleSliceTrigger.bmp", 12, 12,
       [](TGenCanvas& c) {
         // One slice between two markers, stopped at the second.
         c.Paint(GenRect(0.5f, 0.5f, 1.2f, 11));
         c.Paint(GenRect(10.3f, 0.5f, 1.2f, 11));
         c.Paint(GenPolygon({{3, 2.5f}, {8.5f, 6}, {3, 9.5f}}));
       }},
      {"SampleEd_SliceTool.bmp", 12, 12,
       [](TGenCanvas& c) {
         // A marker's flag cutting a wave.
         c.Paint(GenStroke({{0.5f, 8}, {2.5f, 5}, {4.5f, 11}, {7.5f, 5}, {9.5f, 11}, {11.5f, 8}}, 1.0f),
                 0.6f);
         // Painted over the wave, which was drawn at 0.6, so that the marker stands out at full
         // strength where they cross.
         c.Paint(GenRect(5.4f, 0.5f, 1.2f, 11));
         c.Paint(GenPolygon({{6.6f, 0.5f}, {10.5f, 2.3f}, {6.6f, 4.1f}}));
       }},
      {"SampleEd_Smooth.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{0.5f, 8}, {1.8f, 5}, {3.5f, 3}, {5.2f, 3.6f}, {6.8f, 6.4f}, {8.5f, 9},
                            {10.2f, 8.6f}, {11.5f, 6.5f}},
                           1.3f));
       }},
      {"SampleEd_StopPlaying.bmp", 12, 12, [](TGenCanvas& c) { c.Paint(GenRect(2, 2, 8, 8)); }},
      {"SampleEd_SwapStereo.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Left goes right and right goes left.
         c.Paint(GenRect(0.5f, 2.3f, 8, 1.4f));
         c.Paint(GenPolygon({{11.5f, 3}, {8, 0}, {8, 6}}));
         c.Paint(GenRect(3.5f, 8.3f, 8, 1.4f));
         c.Paint(GenPolygon({{0.5f, 9}, {4, 6}, {4, 12}}));
       }},
      {"SampleEd_TrackFX.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Two devices of a chain joined into the wave.
         c.Paint(GenRect(0.5f, 0.5f, 5, 4));
         c.Paint(GenRect(1.5f, 1.5f, 3, 2), 0.0f);
         c.Paint(GenRect(6.5f, 0.5f, 5, 4));
         c.Paint(GenRect(7.5f, 1.5f, 3, 2), 0.0f);
         c.Paint(GenRect(5.5f, 2, 1, 1));
         c.Paint(GenStroke({{0.5f, 9}, {2.5f, 6.5f}, {4.5f, 11}, {7, 6.5f}, {9, 11}, {11.5f, 9}}, 1.0f));
       }},
      {"SampleEd_XFade.bmp", 12, 12,
       [](TGenCanvas& c) {
         // A fade out crossing a fade in.
         c.Paint(GenStroke({{0.5f, 1}, {11.5f, 11}}, 1.3f));
         c.Paint(GenStroke({{0.5f, 11}, {11.5f, 1}}, 1.3f), 0.6f);
       }},
      {"Trim.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Brackets around the part that stays.
         for (const float x : {1.0f, 9.5f}) c.Paint(GenRect(x, 1, 1.5f, 10));
         // The feet are 3 wide and start at 1 and 8, so they end flush with the outer edges of the
         // bars, at x 1 on the left and x 11 on the right.
         for (const float x : {1.0f, 8.0f}) {
           c.Paint(GenRect(x, 1, 3, 1.5f));
           c.Paint(GenRect(x, 9.5f, 3, 1.5f));
         }
         c.Paint(GenStroke({{3, 6}, {4.5f, 3.5f}, {6, 8.5f}, {7.5f, 3.5f}, {9, 6}}, 1.0f));
       }},
      // The sample pane's switch that selects the samples notes play: a
      // key struck by an arrow.
      {"Sample_Autoselect.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRect(1, 7, 10, 5));
         c.Paint(GenRect(2, 8, 3.5f, 3), 0.0f);
         c.Paint(GenRect(6.5f, 8, 3.5f, 3), 0.0f);
         c.Paint(GenPolygon({{3, 0.5f}, {9, 0.5f}, {6, 5.5f}}));
       }},
      // Snapping of envelope points in time and in value: a magnet's poles
      // on a grid line.
      {"SnapX.png", 12, 12,
       [](TGenCanvas& c) {
         // In a .png the level becomes alpha, so these grid lines at 0.5 come out half
         // transparent, with an alpha of 128, beneath the solid arrows.
         for (const float x : {1.0f, 10.0f}) c.Paint(GenRect(x, 0.5f, 1, 11), 0.5f);
         c.Paint(GenPolygon({{3, 6}, {5.5f, 3}, {5.5f, 9}}));
         c.Paint(GenPolygon({{9, 6}, {6.5f, 3}, {6.5f, 9}}));
       }},
      {"SnapY.png", 12, 12,
       [](TGenCanvas& c) {
         for (const float y : {1.0f, 10.0f}) c.Paint(GenRect(0.5f, y, 11, 1), 0.5f);
         c.Paint(GenPolygon({{6, 3}, {3, 5.5f}, {9, 5.5f}}));
         c.Paint(GenPolygon({{6, 9}, {3, 6.5f}, {9, 6.5f}}));
       }},
      {"SwitchOff.bmp", 10, 10, [](TGenCanvas& c) { c.Paint(GenRing(5, 5, 4.2f, 2.7f)); }},
      {"SwitchOn.bmp", 10, 10,
       [](TGenCanvas& c) {
         c.Paint(GenStroke({{1.5f, 5}, {4, 7.5f}, {8.5f, 2}}, 1.8f));
       }},
      // The phrase's sub-column switches: a column of cells with the
      // field's mark beside it.
      {"Transport_ViewDelayColumn.bmp", 14, 10,
       [](TGenCanvas& c) {
         GenColumnCells(c);
         c.Paint(GenRing(10.5f, 5, 3.4f, 2.2f));
         c.Paint(GenStroke({{10.5f, 3}, {10.5f, 5}, {12, 5}}, 1.0f));
       }},
      {"Transport_ViewInstrumentColumn.bmp", 14, 10,
       [](TGenCanvas& c) {
         GenColumnCells(c);
         c.Paint(GenRect(8, 1.5f, 2, 7));
         c.Paint(GenRect(11, 1.5f, 2, 7));
       }},
      {"Transport_ViewPanColumn.bmp", 14, 10,
       [](TGenCanvas& c) {
         GenColumnCells(c);
         c.Paint(GenPolygon({{6.5f, 5}, {9, 2.5f}, {9, 7.5f}}));
         c.Paint(GenPolygon({{13.5f, 5}, {11, 2.5f}, {11, 7.5f}}));
       }},
      {"Transport_ViewSampleEffectsColumn.bmp", 14, 10,
       [](TGenCanvas& c) {
         GenColumnCells(c);
         c.Paint(GenStroke({{7, 6}, {8.5f, 2.5f}, {10, 7.5f}, {11.5f, 2.5f}, {13, 6}}, 1.1f));
       }},
      {"Transport_ViewVolumeColumn.bmp", 14, 10,
       [](TGenCanvas& c) {
         GenColumnCells(c);
         c.Paint(GenPolygon({{7, 8.5f}, {13, 8.5f}, {13, 1.5f}}));
       }},
      // A phrase note column playing (a speaker) or muted (crossed out).
      {"Transport_NoteColumnOff.bmp", 14, 10,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{1, 3.5f}, {3.5f, 3.5f}, {6.5f, 1}, {6.5f, 9}, {3.5f, 6.5f},
                             {1, 6.5f}}));
         c.Paint(GenStroke({{8.5f, 3}, {12.5f, 7}}, 1.4f));
         c.Paint(GenStroke({{12.5f, 3}, {8.5f, 7}}, 1.4f));
       }},
      {"Transport_NoteColumnPlay.bmp", 14, 10,
       [](TGenCanvas& c) {
         c.Paint(GenPolygon({{1, 3.5f}, {3.5f, 3.5f}, {6.5f, 1}, {6.5f, 9}, {3.5f, 6.5f},
                             {1, 6.5f}}));
         c.Paint(GenStroke({{8.5f, 3}, {9.6f, 5}, {8.5f, 7}}, 1.1f));
         c.Paint(GenStroke({{10.5f, 1.5f}, {12.2f, 5}, {10.5f, 8.5f}}, 1.1f));
       }},
      // The phrase transport: play, stop and following the host.
      {"Transport_Play.bmp", 12, 12,
       [](TGenCanvas& c) { c.Paint(GenPolygon({{3, 1.5f}, {10.5f, 6}, {3, 10.5f}})); }},
      {"Transport_Stop.bmp", 12, 12, [](TGenCanvas& c) { c.Paint(GenRect(2, 2, 8, 8)); }},
      {"Transport_PlaybackSync.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Drawn from the head end at the top, round the left side and the bottom, and up to the
         // right at (10, 6). The arrow head after it sits on the first point, (7.4, 2.2).
         c.Paint(GenStroke({{7.4f, 2.2f}, {5.3f, 2.1f}, {3.4f, 2.9f}, {2.2f, 4.6f}, {2.1f, 6.7f},
                            {2.9f, 8.6f}, {4.6f, 9.8f}, {6.7f, 9.9f}, {8.6f, 9.1f}, {9.8f, 7.4f},
                            {10, 6}},
                           1.4f));
         c.Paint(GenPolygon({{6.5f, 0}, {10.5f, 2.2f}, {6.5f, 4.6f}}));
       }},
      // The phrase strip: the loop switch (a block with a turning arrow),
      // the key tracking's MIDI socket and the edit switch's record dot.
      {"Transport_LoopBlock.bmp", 12, 12,
       [](TGenCanvas& c) {
         // Strokes of 2 on whole pixels stay sharp at both sizes.
         c.Paint(GenStroke({{2, 5}, {2, 10}, {10, 10}, {10, 8}}, 2.0f));
         c.Paint(GenStroke({{2, 5}, {7, 5}}, 2.0f));
         c.Paint(GenPolygon({{7, 2}, {11, 5}, {7, 8}}));
       }},
      {"Transport_Midi.bmp", 13, 13,
       [](TGenCanvas& c) {
         c.Paint(GenRing(6.5f, 6.5f, 6.2f, 5.0f));
         // Five pins over the upper half, one pixel each, and the notch.
         for (const TGenPoint pin : {TGenPoint{3, 6}, {4, 4}, {6, 3}, {8, 4}, {9, 6}}) {
           c.Paint(GenRect(pin.mX, pin.mY, 1, 1));
         }
         c.Paint(GenRect(5, 10, 3, 1));
       }},
      {"Transport_Record.bmp", 12, 12, [](TGenCanvas& c) { c.Paint(GenDisc(6, 6, 4.2f)); }},
      {"ThemeIcon.png", 13, 13,
       [](TGenCanvas& c) {
         c.Paint(GenDisc(6.5f, 6.5f, 6));
         // This cut in the shape becomes a transparent hole, while the dabs in the second function
         // are marks and turn out black and opaque.
         c.Paint(GenDisc(9.5f, 9.5f, 1.8f), 0.0f);
       },
       [](TGenCanvas& c) {
         for (const TGenPoint paint : {TGenPoint{4, 4.5f}, {7.5f, 3.5f}, {3.5f, 8}}) {
           c.Paint(GenDisc(paint.mX, paint.mY, 1.3f));
         }
       }},
      // The output curves of meta device links: logarithmic fast and slow,
      // linear, exponential slow and fast.
      {"Vel_ExpFast.bmp", 16, 12,
       [](TGenCanvas& c) { c.Paint(GenStroke(GenPowerCurve(4), 1.4f)); }},
      {"Vel_ExpSlow.bmp", 16, 12,
       [](TGenCanvas& c) { c.Paint(GenStroke(GenPowerCurve(2), 1.4f)); }},
      {"Vel_Linear.bmp", 16, 12, [](TGenCanvas& c) { c.Paint(GenStroke(GenPowerCurve(1), 1.4f)); }},
      {"Vel_LogFast.bmp", 16, 12,
       [](TGenCanvas& c) { c.Paint(GenStroke(GenPowerCurve(0.25f), 1.4f)); }},
      {"Vel_LogSlow.bmp", 16, 12,
       [](TGenCanvas& c) { c.Paint(GenStroke(GenPowerCurve(0.5f), 1.4f)); }},
      {"Zoom.bmp", 12, 12,
       [](TGenCanvas& c) {
         c.Paint(GenRing(5, 5, 4.6f, 3.2f));
         c.Paint(GenStroke({{8, 8}, {11.2f, 11.2f}}, 1.8f));
       }},
  };
  return sIcons;
}

// The comparison is exact, so ".PNG" does not count, and neither does a bare ".png" without a name
// before it. Both the pixel format and the encoder follow from this one test.
bool IsPngName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

// ---- cursors

// The cursor's white shapes; an outline of one pixel is drawn round them.
using TGenCursorDraw = void (*)(TGenCanvas&);

// The tip is at (1, 1), the hot spot of every cursor built on this arrow; moving it means changing
// those specs too.
void GenPointer(TGenCanvas& c) {
  c.Paint(GenPolygon(
      {{1, 1}, {1, 17}, {5, 13.2f}, {8, 20}, {10.5f, 19}, {7.6f, 12.2f}, {12.6f, 12.2f}}));
}
// A hollow box to the lower right. It starts at x 14 while the pointer ends before 13, so the cut
// doesn't touch the arrow.
void GenBoxBadge(TGenCanvas& c) {
  c.Paint(GenRect(14, 17, 11, 9));
  c.Paint(GenRect(15.5f, 18.5f, 8, 6), 0.0f);
}
// Two bars that cross at (21.5, 23.5) and make a plus 9 units wide and high.
void GenPlusBadge(TGenCanvas& c) {
  c.Paint(GenRect(17, 22, 9, 3));
  c.Paint(GenRect(20, 19, 3, 9));
}
// From the default start the arrow rises at 45 degrees to a tip near (23.8, 19.2). Cursors that
// need this space for other parts pass a start of their own.
void GenAliasBadge(TGenCanvas& c, TGenPoint start = {16, 27}) {
  c.Paint(GenPolygon(GenArrow(start, 11, -45)));
}
// The lens is centred at (11, 11), which is also the hot spot of the zoom cursors. Their symbols
// are painted inside the inner radius of 5.5.
void GenMagnifier(TGenCanvas& c) {
  c.Paint(GenRing(11, 11, 8, 5.5f));
  c.Paint(GenStroke({{17, 17}, {26, 26}}, 3.5f));
}
// The edge an extend cursor pushes; shorter where an alias badge sits
// below it.
void GenExtendBar(TGenCanvas& c, bool vertical, bool withBadge = false) {
  // Standing bars span x 14 to 17 and y 4 to 28, or y 1 to 20 with a badge below. The shorter
  // bar's middle is 10.5, which is where the alias cursors put their arrow. Lying bars have the
  // same form with and without a badge.
  c.Paint(vertical ? GenRect(14, withBadge ? 1 : 4, 3, withBadge ? 19 : 24)
                   : GenRect(4, 14, 24, 3));
}

// The spec holds the file name and the hot spot in pixels of the 32 x 32 picture. The drawings are
// plain function pointers, so the lambdas in the table can't capture anything.
struct TGenCursor {
  TCursorSpec mSpec;
  TGenCursorDraw mDraw;
};

const std::vector<TGenCursor>& GenCursors() {
  // Names are looked up in CursorPicture, which takes the first match. Cursors are drawn at scale
  // 1, so the coordinates here are pixels and the hot spots use the same system.
  static const std::vector<TGenCursor> sCursors = {
      {{"Default.cur", 1, 1}, &GenPointer},
      {{"Drag.cur", 1, 1},
       [](TGenCanvas& c) {
         GenPointer(c);
         GenBoxBadge(c);
       }},
      {{"CanDrag.cur", 1, 1},
       [](TGenCanvas& c) {
         GenPointer(c);
         GenBoxBadge(c);
         c.Paint(GenRect(18, 20, 3, 3));
       }},
      {{"CanDrop.cur", 1, 1},
       [](TGenCanvas& c) {
         GenPointer(c);
         GenBoxBadge(c);
         c.Paint(GenPolygon({{17, 20}, {22, 20}, {19.5f, 23.5f}}));
       }},
      {{"CanCopy.cur", 1, 1},
       [](TGenCanvas& c) {
         GenPointer(c);
         GenPlusBadge(c);
       }},
      {{"CanCreateAlias.cur", 1, 1},
       [](TGenCanvas& c) {
         GenPointer(c);
         GenAliasBadge(c);
       }},
      {{"CanClone.cur", 1, 1},
       [](TGenCanvas& c) {
         GenPointer(c);
         c.Paint(GenRect(14, 16, 8, 8));
         c.Paint(GenRect(15.5f, 17.5f, 5, 5), 0.0f);
         c.Paint(GenRect(18, 20, 8, 8));
         // Empties the front box together with the corner of the back box inside it, so that one
         // seems to lie on top of the other.
         c.Paint(GenRect(19.5f, 21.5f, 5, 5), 0.0f);
       }},
      {{"CannotDrop.cur", 1, 1},
       [](TGenCanvas& c) {
         GenPointer(c);
         c.Paint(GenRing(21, 22, 6, 4));
         c.Paint(GenStroke({{17.5f, 18.5f}, {24.5f, 25.5f}}, 2.0f));
       }},
      {{"Busy.cur", 15, 15},
       [](TGenCanvas& c) {
         c.Paint(GenRect(8, 3, 16, 3));
         c.Paint(GenRect(8, 26, 16, 3));
         c.Paint(GenPolygon({{10, 6}, {22, 6}, {17.5f, 16}, {22, 26}, {10, 26}, {14.5f, 16}}));
         // The two cuts leave the walls of the hourglass standing, with some filling above and
         // below its neck.
         c.Paint(GenPolygon({{12.5f, 7.5f}, {19.5f, 7.5f}, {16, 14}}), 0.0f);
         c.Paint(GenPolygon({{16, 19}, {20, 24.5f}, {12, 24.5f}}), 0.0f);
       }},
      {{"Empty.cur", 0, 0}, [](TGenCanvas&) {}},
      {{"EditText.cur", 15, 15},
       [](TGenCanvas& c) {
         c.Paint(GenRect(15, 6, 2, 20));
         c.Paint(GenRect(12, 5, 3, 2));
         c.Paint(GenRect(17, 5, 3, 2));
         c.Paint(GenRect(12, 25, 3, 2));
         c.Paint(GenRect(17, 25, 3, 2));
       }},
      {{"ValueChooser.cur", 15, 15},
       [](TGenCanvas& c) {
         // Turned by 90 degrees, the double arrow stands upright with its tips at y 3.5 and 27.5,
         // around the hot spot in the middle.
         c.Paint(GenPolygon(GenDoubleArrow({15.5f, 15.5f}, 12, 90)));
         c.Paint(GenRect(10, 14.5f, 11, 2));
       }},
      {{"Pencil.cur", 2, 29},
       [](TGenCanvas& c) {
         // The pencil is described lying flat with its tip at (2, 29.5) and then turned around
         // that tip, so the tip stays at the hot spot (2, 29) whatever the angle.
         c.Paint(GenPolygon(GenTurned(
             {{2, 29.5f}, {8, 26.5f}, {28, 26.5f}, {28, 32.5f}, {8, 32.5f}}, {2, 29.5f}, -45)));
       }},
      {{"PlaceMarker.cur", 15, 28},
       [](TGenCanvas& c) {
         // The stem ends at y 28, level with the hot spot, so the foot of the marker shows the
         // place and not its head.
         c.Paint(GenRect(14.5f, 10, 2, 18));
         c.Paint(GenPolygon({{8, 3}, {23, 3}, {15.5f, 12}}));
       }},
      {{"Crosshair.cur", 15, 15},
       [](TGenCanvas& c) {
         // The four arms leave a gap from 13 to 18 around the hot spot, so the pixel being aimed
         // at stays visible.
         c.Paint(GenRect(15, 3, 1, 10));
         c.Paint(GenRect(15, 18, 1, 10));
         c.Paint(GenRect(3, 15, 10, 1));
         c.Paint(GenRect(18, 15, 10, 1));
       }},
      {{"Move.cur", 15, 15},
       [](TGenCanvas& c) {
         c.Paint(GenPolygon(GenDoubleArrow({15.5f, 15.5f}, 13, 0)));
         c.Paint(GenPolygon(GenDoubleArrow({15.5f, 15.5f}, 13, 90)));
       }},
      {{"ResizeVertical.cur", 15, 15},
       [](TGenCanvas& c) {
         c.Paint(GenPolygon(GenDoubleArrow({15.5f, 15.5f}, 13, 90)));
         // Two edges beside the middle, from 13 to 14.5 and from 17.5 to 19, painted across the
         // arrow's shaft so that the arrow seems to push them apart.
         c.Paint(GenRect(6, 13, 19, 1.5f));
         c.Paint(GenRect(6, 17.5f, 19, 1.5f));
       }},
      {{"ResizeHorizontal.cur", 15, 15},
       [](TGenCanvas& c) {
         c.Paint(GenPolygon(GenDoubleArrow({15.5f, 15.5f}, 13, 0)));
         c.Paint(GenRect(13, 6, 1.5f, 19));
         c.Paint(GenRect(17.5f, 6, 1.5f, 19));
       }},
      {{"ResizeEdgeVertical.cur", 15, 15},
       [](TGenCanvas& c) {
         c.Paint(GenPolygon(GenDoubleArrow({15.5f, 15.5f}, 12, 90)));
       }},
      {{"ResizeEdgeHorizontal.cur", 15, 15},
       [](TGenCanvas& c) {
         c.Paint(GenPolygon(GenDoubleArrow({15.5f, 15.5f}, 12, 0)));
       }},
      {{"ResizeEdgeDiagonalLeft.cur", 15, 15},
       [](TGenCanvas& c) {
         // As positive angles turn clockwise, 45 puts the tips at the upper left and lower right;
         // the next cursor uses -45 for the other diagonal.
         c.Paint(GenPolygon(GenDoubleArrow({15.5f, 15.5f}, 12, 45)));
       }},
      {{"ResizeEdgeDiagonalRight.cur", 15, 15},
       [](TGenCanvas& c) {
         c.Paint(GenPolygon(GenDoubleArrow({15.5f, 15.5f}, 12, -45)));
       }},
      {{"ZoomVertical.cur", 11, 11},
       [](TGenCanvas& c) {
         GenMagnifier(c);
         c.Paint(GenPolygon({{11, 7}, {14, 10.5f}, {8, 10.5f}}));
         c.Paint(GenPolygon({{11, 15}, {14, 11.5f}, {8, 11.5f}}));
       }},
      {{"ZoomHorizontal.cur", 11, 11},
       [](TGenCanvas& c) {
         GenMagnifier(c);
         c.Paint(GenPolygon({{7, 11}, {10.5f, 8}, {10.5f, 14}}));
         c.Paint(GenPolygon({{15, 11}, {11.5f, 8}, {11.5f, 14}}));
       }},
      {{"Zoom.cur", 11, 11},
       [](TGenCanvas& c) {
         GenMagnifier(c);
         c.Paint(GenRect(7.5f, 10, 7, 2));
         c.Paint(GenRect(10, 7.5f, 2, 7));
       }},
      {{"ExtendLeft.cur", 15, 15},
       [](TGenCanvas& c) {
         GenExtendBar(c, true);
         // Starts at the bar's left edge, x 14, and ends at x 2. The cursor for the right side
         // starts at the other edge, 17, and ends at 29.
         c.Paint(GenPolygon(GenArrow({14, 15.5f}, 12, 180)));
       }},
      {{"ExtendRight.cur", 15, 15},
       [](TGenCanvas& c) {
         GenExtendBar(c, true);
         c.Paint(GenPolygon(GenArrow({17, 15.5f}, 12, 0)));
       }},
      {{"ExtendTop.cur", 15, 15},
       [](TGenCanvas& c) {
         GenExtendBar(c, false);
         c.Paint(GenPolygon(GenArrow({15.5f, 14}, 12, -90)));
       }},
      {{"ExtendBottom.cur", 15, 15},
       [](TGenCanvas& c) {
         GenExtendBar(c, false);
         c.Paint(GenPolygon(GenArrow({15.5f, 17}, 12, 90)));
       }},
      {{"ExtendLeftAlias.cur", 15, 15},
       [](TGenCanvas& c) {
         GenExtendBar(c, true, true);
         // The arrow moves up to y 10.5, the middle of the shortened bar, which makes room for the
         // badge below.
         c.Paint(GenPolygon(GenArrow({14, 10.5f}, 12, 180)));
         GenAliasBadge(c, {19, 29});
       }},
      {{"ExtendRightAlias.cur", 15, 15},
       [](TGenCanvas& c) {
         GenExtendBar(c, true, true);
         c.Paint(GenPolygon(GenArrow({17, 10.5f}, 12, 0)));
         GenAliasBadge(c, {19, 29});
       }},
      {{"ExtendTopAlias.cur", 15, 15},
       [](TGenCanvas& c) {
         GenExtendBar(c, false);
         // The arrow moves left to x 10.5; the badge gets the space on the other side of the bar.
         c.Paint(GenPolygon(GenArrow({10.5f, 14}, 12, -90)));
         GenAliasBadge(c);
       }},
      {{"ExtendBottomAlias.cur", 15, 15},
       [](TGenCanvas& c) {
         GenExtendBar(c, false);
         c.Paint(GenPolygon(GenArrow({10.5f, 17}, 12, 90)));
         // Here the arrow points down, so the badge starts at (18, 12) and lies above the bar.
         GenAliasBadge(c, {18, 12});
       }},
      {{"Play.cur", 1, 1},
       [](TGenCanvas& c) {
         GenPointer(c);
         c.Paint(GenPolygon({{15, 16}, {26, 22}, {15, 28}}));
       }},
  };
  return sCursors;
}

// ---- encoders

void GenPut16(std::vector<uint8_t>& bytes, uint32_t value) {
  // Low byte first, as BMP and cursor files want it, whatever the byte order of the machine. Bits
  // above the 16th are dropped.
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void GenPut32(std::vector<uint8_t>& bytes, uint32_t value) {
  GenPut16(bytes, value & 0xFFFF);
  GenPut16(bytes, value >> 16);
}

// The BMP file: header, info header (bits per pixel), palette and rows
// bottom up, each padded to four bytes.
std::vector<uint8_t> GenBmp(const TSkinPicture& picture, int bits,
                            const std::vector<uint8_t>& palette,
                            const std::function<void(std::vector<uint8_t>&, uint32_t)>& put) {
  // Rounds a row up to whole 32-bit units: 7 pixels of 24 bits are 168 bits, which become 6 units
  // or 24 bytes, 3 of them padding. The division has to come before the multiplication by 4, as it
  // does the rounding.
  const uint32_t pitch = static_cast<uint32_t>((picture.mWidth * bits + 31) / 32 * 4);
  // Where the pixels start: 14 bytes of file header, 40 of info header and the palette. That is 54
  // for a colour file and 1078 with a palette of 256 entries.
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
  const uint32_t size = offset + pitch * static_cast<uint32_t>(picture.mHeight);
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  bytes.push_back('B');
  bytes.push_back('M');
  GenPut32(bytes, size);
  GenPut32(bytes, 0);
  GenPut32(bytes, offset);
  // The info header begins here with its own size.
  GenPut32(bytes, 40);
  GenPut32(bytes, static_cast<uint32_t>(picture.mWidth));
  // A positive height tells readers that the rows are stored bottom up, which is the order the
  // loop at the end writes.
  GenPut32(bytes, static_cast<uint32_t>(picture.mHeight));
  GenPut16(bytes, 1);
  GenPut16(bytes, static_cast<uint32_t>(bits));
  // No compression, so the size that follows is simply the pitch times the height.
  GenPut32(bytes, 0);
  GenPut32(bytes, pitch * static_cast<uint32_t>(picture.mHeight));
  GenPut32(bytes, 2835);  // 72 dpi
  GenPut32(bytes, 2835);
  // Four bytes per palette entry, so this is the number of colours; 0 stands for no palette at 24
  // bits.
  GenPut32(bytes, static_cast<uint32_t>(palette.size() / 4));
  GenPut32(bytes, 0);
  bytes.insert(bytes.end(), palette.begin(), palette.end());
  for (int y = picture.mHeight - 1; y >= 0; --y) {
    // Remembered so that the row can be filled up with zeros to the full pitch, however many bytes
    // `put` has added per pixel.
    const size_t rowStart = bytes.size();
    for (int x = 0; x < picture.mWidth; ++x) put(bytes, picture.At(x, y));
    bytes.resize(rowStart + pitch, 0);
  }
  return bytes;
}

void GenAppendPng(png_structp png, png_bytep data, png_size_t length) {
  // The writer that libpng calls with each finished piece of data. Its user pointer is the vector
  // that PngBytes passes to png_set_write_fn, which has to live until writing ends.
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

// The plain average of the three channels without alpha, used to choose black or white for one-bit
// cursors.
uint32_t GenBrightness(uint32_t pixel) {
  return (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3;
}

// Joins without adding a separator, so the folder has to end in a slash.
std::string GenJoin(const char* folder, const char* name) { return std::string(folder) + name; }

}  // namespace

std::vector<uint8_t> GreyBmpBytes(const TSkinPicture& picture) {
  // Entry n of the palette is the grey n, stored as blue, green, red and a zero byte. A pixel's
  // index is therefore its grey value, and one byte per pixel is enough.
  std::vector<uint8_t> palette;
  for (uint32_t grey = 0; grey < 256; ++grey) {
    GenPut32(palette, (grey << 16) | (grey << 8) | grey);
  }
  return GenBmp(picture, 8, palette, [](std::vector<uint8_t>& bytes, uint32_t pixel) {
    // Takes the red channel as the grey, which fits pictures whose three channels are equal, as
    // GenGrey makes them.
    bytes.push_back(static_cast<uint8_t>(pixel >> 16));
  });
}

std::vector<uint8_t> RgbBmpBytes(const TSkinPicture& picture) {
  return GenBmp(picture, 24, {}, [](std::vector<uint8_t>& bytes, uint32_t pixel) {
    // BMP stores blue first, then green and red. Alpha is left out, so a picture that needs
    // transparency has to go through PngBytes.
    bytes.push_back(static_cast<uint8_t>(pixel));
    bytes.push_back(static_cast<uint8_t>(pixel >> 8));
    bytes.push_back(static_cast<uint8_t>(pixel >> 16));
  });
}

std::vector<uint8_t> PngBytes(const TSkinPicture& picture) {
  std::vector<uint8_t> bytes;
  // With no handlers given, libpng uses its own error handling, which jumps back to the setjmp
  // below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Reached directly when a structure could not be made, and by a jump when a later libpng call
  // fails. Both ways free what exists and return an empty vector, which callers have to take as
  // failure. setjmp comes last in the test because it needs a valid png.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &bytes, &GenAppendPng, nullptr);
  // Eight bits per channel with alpha, so each pixel takes four bytes in the row buffer.
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.mWidth),
               static_cast<png_uint_32>(picture.mHeight), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(picture.mWidth) * 4);
  for (int y = 0; y < picture.mHeight; ++y) {
    for (int x = 0; x < picture.mWidth; ++x) {
      const uint32_t pixel = picture.At(x, y);
      // Takes the ARGB pixel apart into the order red, green, blue, alpha that PNG expects. The
      // colour is not multiplied by alpha, as PNG defines it.
      uint8_t* out = &row[static_cast<size_t>(x) * 4];
      out[0] = static_cast<uint8_t>(pixel >> 16);
      out[1] = static_cast<uint8_t>(pixel >> 8);
      out[2] = static_cast<uint8_t>(pixel);
      out[3] = static_cast<uint8_t>(pixel >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// Builds the image first and the directory afterwards, because the directory has to state the
// image's size. The image is either a complete PNG or a bitmap without a file header, made of info
// header, colour rows and a one-bit mask.
std::vector<uint8_t> CursorBytes(const TSkinPicture& picture, int hotX, int hotY,
                                 TCursorStorage storage) {
  const int width = picture.mWidth;
  const int height = picture.mHeight;
  std::vector<uint8_t> image;
  if (storage == TCursorStorage::kPng) {
    image = PngBytes(picture);
  } else {
    const bool oneBit = storage == TCursorStorage::kDib1;
    const int bits = oneBit ? 1 : 32;
    GenPut32(image, 40);
    GenPut32(image, static_cast<uint32_t>(width));
    // In cursor files the height counts the colour rows and the mask rows together, so a picture
    // of 32 rows states 64.
    GenPut32(image, static_cast<uint32_t>(height * 2));
    GenPut16(image, 1);
    GenPut16(image, static_cast<uint32_t>(bits));
    // The last six fields of the info header, 24 bytes that bring it to its stated 40. Zeros mean
    // uncompressed, with default values for the rest.
    for (int field = 0; field < 6; ++field) GenPut32(image, 0);
    if (oneBit) {
      // The palette of the one-bit form: index 0 is black and index 1 white, matching the bits set
      // below.
      GenPut32(image, 0x000000);
      GenPut32(image, 0xFFFFFF);
    }
    // Rows are padded to 32 bits. A width of 32 takes 4 bytes per row at one bit and 128 at 32
    // bits; the mask has one bit per pixel in every form.
    const size_t colourPitch = static_cast<size_t>((width * bits + 31) / 32 * 4);
    const size_t maskPitch = static_cast<size_t>((width + 31) / 32 * 4);
    // Bottom-up: the last row of the file is the top row.
    for (int y = height - 1; y >= 0; --y) {
      if (oneBit) {
        std::vector<uint8_t> row(colourPitch, 0);
        for (int x = 0; x < width; ++x) {
          if (GenBrightness(picture.At(x, y)) >= 128) {
            // The leftmost pixel is the highest bit of its byte: x 10 goes to byte 1 as 0x80 >> 2
            // = 0x20.
            row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
          }
        }
        image.insert(image.end(), row.begin(), row.end());
      } else {
        for (int x = 0; x < width; ++x) {
          const uint32_t pixel = picture.At(x, y);
          // kDib32 keeps the alpha byte for soft edges. The remaining form clears it, and then the
          // mask alone decides what is see-through.
          GenPut32(image, storage == TCursorStorage::kDib32 ? pixel : pixel & 0xFFFFFFu);
        }
      }
    }
    for (int y = height - 1; y >= 0; --y) {
      std::vector<uint8_t> mask(maskPitch, 0);
      for (int x = 0; x < width; ++x) {
        const uint32_t alpha = picture.At(x, y) >> 24;
        // A set mask bit means transparent. One-bit cursors have no partial cover, so they split
        // at half alpha; the others mask out only pixels with no cover at all and keep faint edge
        // pixels.
        if (oneBit ? alpha < 128 : alpha == 0) {
          mask[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
      image.insert(image.end(), mask.begin(), mask.end());
    }
  }
  std::vector<uint8_t> bytes;
  // The file header: a reserved 0, type 2 for a cursor, and one image.
  GenPut16(bytes, 0);
  GenPut16(bytes, 2);
  GenPut16(bytes, 1);
  // Width and height have one byte each. A size of 256 wraps to 0, which the format defines as
  // 256; larger pictures can't be described here.
  bytes.push_back(static_cast<uint8_t>(width));
  bytes.push_back(static_cast<uint8_t>(height));
  bytes.push_back(0);
  bytes.push_back(0);
  // An icon file has planes and bit depth in these two fields; a cursor file has the hot spot.
  GenPut16(bytes, static_cast<uint32_t>(hotX));
  GenPut16(bytes, static_cast<uint32_t>(hotY));
  GenPut32(bytes, static_cast<uint32_t>(image.size()));
  // The image starts right behind the 6 bytes of header and the 16 of this single entry.
  GenPut32(bytes, 22);
  bytes.insert(bytes.end(), image.begin(), image.end());
  return bytes;
}

bool WriteFileBytes(const TString& path, const std::vector<uint8_t>& bytes) {
  TFile file(path);
  if (!file.Open(TFile::kReadWriteNew)) return false;
  // Passed to Write and compared afterwards, so a write that reports fewer bytes counts as failed.
  int64_t count = static_cast<int64_t>(bytes.size());
  return file.Write(bytes.data(), count) && count == static_cast<int64_t>(bytes.size());
}

TSkinPicture TexturePicture(const std::string& fileName) {
  // An unknown name gives a default-made picture. A known one is drawn anew at each call.
  for (const TGenTexture& texture : GenTextures()) {
    if (fileName == texture.mpName) return texture.mDraw();
  }
  return {};
}

std::vector<TSkinFile> TextureFiles() {
  std::vector<TSkinFile> files;
  for (const TGenTexture& texture : GenTextures()) {
    // The paths are relative to the resource folder, and WriteSkinImages puts that in front.
    // Textures are grey, so they are stored with one byte per pixel.
    files.push_back(
        {GenJoin("Skin/Textures/Default/", texture.mpName), GreyBmpBytes(texture.mDraw())});
  }
  return files;
}

namespace {

// The logos of "Skin/Logos/": the product's badge, a disc with a "P" cut
// out of it, shown as drawn, and its name, recoloured with the body font.
const std::vector<TGenIcon>& GenLogos() {
  static const std::vector<TGenIcon> sLogos = {
      {"Badge.png", 20, 20, [](TGenCanvas& c) { c.Paint(GenDisc(10, 10, 9.5f)); },
       [](TGenCanvas& c) {
         // Given as marks, so the letter comes out black on the opaque disc.
         c.Paint(GenStroke({{7.5f, 15}, {7.5f, 5}, {11, 5}, {13, 6.5f}, {13, 8.5f}, {11, 10},
                            {7.5f, 10}},
                           2.2f));
       }},
      {"Plexa.png", 40, 14,
       [](TGenCanvas& c) {
         // One thickness for the strokes of the word. The rings match it, as their radii 3.8 and
         // 2.2 differ by the same 1.6.
         constexpr float kLine = 1.6f;
         c.Paint(GenStroke({{2, 12}, {2, 2}, {5.5f, 2}, {7.2f, 3.3f}, {7.2f, 5.7f}, {5.5f, 7},
                            {2, 7}},
                           kLine));
         c.Paint(GenStroke({{11, 1.5f}, {11, 12}}, kLine));
         c.Paint(GenRing(17, 8.5f, 3.8f, 2.2f));
         // Opens the ring at its lower right, and the bar painted next closes the upper half,
         // which turns the ring into an e.
         c.Paint(GenPolygon({{17, 9}, {21.5f, 9}, {21.5f, 11.2f}}), 0.0f);
         c.Paint(GenRect(13.5f, 7.9f, 7.2f, 1.4f));
         c.Paint(GenStroke({{23.5f, 5}, {29, 12}}, kLine));
         c.Paint(GenStroke({{29, 5}, {23.5f, 12}}, kLine));
         c.Paint(GenRing(34, 8.5f, 3.8f, 2.2f));
         c.Paint(GenStroke({{37.6f, 5}, {37.6f, 12}}, kLine));
       }},
  };
  return sLogos;
}

// The picture of one of the generator's icons or logos at the scale.
TSkinPicture DrawnPicture(const std::vector<TGenIcon>& icons, const std::string& name, int scale) {
  const auto found = std::find_if(icons.begin(), icons.end(),
                                  [&](const TGenIcon& icon) { return name == icon.mpName; });
  // An unknown name and a scale below 1 both give a default-made picture instead of an error.
  if (found == icons.end() || scale < 1) return {};
  TGenCanvas shape(found->mWidth, found->mHeight, scale);
  found->mDraw(shape);
  // The marks have a canvas of their own, since on the shape's canvas they could only add to it or
  // cut it. Both are the same size, so one pair of coordinates fits both.
  TGenCanvas marks(found->mWidth, found->mHeight, scale);
  // Most entries have no marks, and calling an empty std::function would throw.
  if (found->mMarks) found->mMarks(marks);
  const bool withAlpha = IsPngName(name);
  TSkinPicture picture(shape.Width(), shape.Height());
  for (int y = 0; y < shape.Height(); ++y) {
    for (int x = 0; x < shape.Width(); ++x) {
      const float cover = shape.At(x, y);
      if (withAlpha) {
        // The marks darken the shape; a grey rim lets the shape show on
        // light backgrounds when it is drawn without recolouring.
        const float mark = marks.At(x, y);
        // Pixels the shape doesn't fully cover get 0.55 of the brightness. At a cover of 0.5
        // without a mark this gives grey 140 with alpha 128; a full pixel is 255 with alpha 255,
        // and under a mark it is 0 with alpha 255.
        const float rim = cover < 0.999f ? 0.55f : 1.0f;
        picture.At(x, y) = GenGrey(255.0f * rim * (1.0f - mark), 255.0f * cover);
      } else {
        // Without alpha the cover itself is the grey, white on black, so black stands for the
        // empty parts.
        picture.At(x, y) = GenGrey(255.0f * cover);
      }
    }
  }
  return picture;
}

// Each picture as installed below the folder, then drawn anew for a
// doubled screen.
std::vector<TSkinFile> DrawnFiles(const std::vector<TGenIcon>& icons, const std::string& folder) {
  std::vector<TSkinFile> files;
  for (const TGenIcon& icon : icons) {
    // Two files per icon. The larger is sampled anew from the shapes and not blown up from the
    // small one, so its edges are finer.
    for (const int scale : {1, 2}) {
      const TSkinPicture picture = DrawnPicture(icons, icon.mpName, scale);
      TString path;
      // The path becomes a TString because ScaledImagePath works on one, and goes back to UTF-8
      // for the file entry. At scale 1 it stays as it is.
      path.FromMultiByte((folder + icon.mpName).c_str(), kStringEncodingUtf8);
      if (scale > 1) path = ScaledImagePath(path, scale);
      files.push_back({path.CString(kStringEncodingUtf8),
                       IsPngName(icon.mpName) ? PngBytes(picture) : RgbBmpBytes(picture)});
    }
  }
  return files;
}

// Keeps the order of the table, which is also the order of the files in DrawnFiles.
std::vector<std::string> DrawnNames(const std::vector<TGenIcon>& icons) {
  std::vector<std::string> names;
  for (const TGenIcon& icon : icons) names.emplace_back(icon.mpName);
  return names;
}

}  // namespace

std::vector<std::string> IconNames() { return DrawnNames(GenIcons()); }

TSkinPicture IconPicture(const std::string& name, int scale) {
  return DrawnPicture(GenIcons(), name, scale);
}

std::vector<TSkinFile> IconFiles() { return DrawnFiles(GenIcons(), "Skin/Icons/"); }

std::vector<std::string> LogoNames() { return DrawnNames(GenLogos()); }

TSkinPicture LogoPicture(const std::string& name, int scale) {
  return DrawnPicture(GenLogos(), name, scale);
}

std::vector<TSkinFile> LogoFiles() { return DrawnFiles(GenLogos(), "Skin/Logos/"); }

const std::vector<TCursorSpec>& CursorSpecs() {
  // The table's specs are copied once, on the first call; the language makes sure this happens a
  // single time even with several threads. Later calls return the same list.
  static const std::vector<TCursorSpec> sSpecs = [] {
    std::vector<TCursorSpec> specs;
    for (const TGenCursor& cursor : GenCursors()) specs.push_back(cursor.mSpec);
    return specs;
  }();
  return sSpecs;
}

TSkinPicture CursorPicture(const std::string& name) {
  const auto found =
      std::find_if(GenCursors().begin(), GenCursors().end(),
                   [&](const TGenCursor& cursor) { return name == cursor.mSpec.mpName; });
  if (found == GenCursors().end()) return {};
  constexpr int kSize = 32;
  TGenCanvas fill(kSize, kSize, 1);
  // An entry that paints nothing leaves the canvas at 0, and the picture then stays fully
  // transparent.
  found->mDraw(fill);
  // White shapes in a black outline one pixel wide.
  TSkinPicture picture(kSize, kSize, 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // The strongest cover among the pixel and its eight neighbours, which widens the shape by
      // one pixel on every side, corners included. Shapes that reach the picture's border lose
      // their outline there.
      float outline = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) outline = std::max(outline, fill.At(x + dx, y + dy));
      }
      const float white = fill.At(x, y);
      const float alpha = std::max(outline, white);
      // Leaves untouched pixels transparent and keeps the division below from dividing by zero.
      if (alpha <= 0) continue;
      // The shape is white over a black outline, so its share of the whole cover is the grey. A
      // pixel next to the shape gets 0, one inside gets 255, and an edge pixel with half cover
      // beside a full one gets 128 at full alpha.
      picture.At(x, y) = GenGrey(255.0f * white / alpha, 255.0f * alpha);
    }
  }
  return picture;
}

std::vector<TSkinFile> CursorFiles() {
  std::vector<TSkinFile> files;
  for (const TCursorSpec& spec : CursorSpecs()) {
    files.push_back({GenJoin("Skin/Cursors/", spec.mpName),
                     CursorBytes(CursorPicture(spec.mpName), spec.mHotSpotX, spec.mHotSpotY,
                                 TCursorStorage::kDib32)});
  }
  return files;
}

TSkinFile DefaultThemeFile() {
  // Works on the one global theme instance, which it creates and destroys itself. With a theme
  // already there it would change and then remove the one in use, so it refuses by throwing.
  if (TSkinColors::Instance()) {
    throw TReadableException(TString(u"The default theme is written without a theme of its own."));
  }
  TSkinColors::Create(false);
  // Destroys the temporary theme on every way out, including an exception while saving. It is
  // declared after the creation, so it runs only when there is something to drop.
  struct TDrop {
    ~TDrop() { TSkinColors::Destroy(); }
  } drop;
  TSkinColors& colors = *TSkinColors::Instance();
  colors.SetDefaultColors();
  // The name matches the folder that TextureFiles writes to, "Skin/Textures/Default/".
  colors.TextureSet() = TString(u"Default");
  TMemoryStream stream;
  colors.SaveToMemory(stream, true);
  TSkinFile file{"Themes/Default.xvmc", {}};
  const auto* data = reinterpret_cast<const uint8_t*>(stream.Data());
  // Copies the bytes out of the stream, so the result doesn't depend on the stream or the theme,
  // which both end with this function.
  file.mBytes.assign(data, data + stream.Size());
  return file;
}

// Draws and encodes everything before the first file is written, so an exception from
// DefaultThemeFile leaves the folder untouched. The caller must not have a theme instance when
// calling this.
bool WriteSkinImages(const TString& resourceFolder, TString& error) {
  std::vector<TSkinFile> files = TextureFiles();
  // The lists are put together in a fixed order, with the theme last; files are written in that
  // order.
  for (std::vector<TSkinFile> more : {IconFiles(), LogoFiles(), CursorFiles()}) {
    files.insert(files.end(), more.begin(), more.end());
  }
  files.push_back(DefaultThemeFile());
  for (const TSkinFile& file : files) {
    TString relative;
    relative.FromMultiByte(file.mPath.c_str(), kStringEncodingUtf8);
    // Adds the slash only when the folder lacks it, so both spellings of the folder give the same
    // paths.
    const TString path =
        (resourceFolder.EndsWith(TString(u"/")) ? resourceFolder : resourceFolder + u"/") +
        relative;
    // Run for each file, as the groups live in different subfolders. A false from it ends the
    // whole run.
    const bool made = TDirectory(ExtractDirectory(path)).Create(true);
    if (!made || !WriteFileBytes(path, file.mBytes)) {
      // Reports the path that failed. Files written before it stay in place, so a failed run can
      // leave an incomplete set.
      error = path;
      return false;
    }
  }
  return true;
}

}  // namespace SkinImages

}  // namespace velmora
