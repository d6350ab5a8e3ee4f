/*
 * Clips drawing requests to mClipRect, packs the colour and passes the work on: pixels, lines and
 * rectangles to mpPixelCopy, anti-aliased shapes to mpRenderer. AttachLockedBuffer builds both
 * helpers around the address of the locked buffer, so it has to run before pixels are read or
 * drawn. Opacity then selects the path: nothing, a plain write from 1 upwards, or a blend with
 * what the buffer holds. Shapes are first culled by a bounding box, since the renderer does the
 * costly part.
 */
#include "gui/platform/surface/PixelCopySurface.h"

#include <algorithm>
#include <cmath>

#include "gui/platform/surface/SurfaceMath.h"

namespace velmora {

// The clip starts as the whole surface. The pixel helpers do not exist until a buffer is attached.
TPixelCopySurface::TPixelCopySurface(const TSurfaceSize& size)
    : mSize(size), mClipRect{0, 0, size.mWidth, size.mHeight} {}

TPixelCopySurface::~TPixelCopySurface() = default;

void TPixelCopySurface::AttachLockedBuffer(uint8_t* pixels, int pitch,
                                           const TPixelFormatDescription& format) {
  // Locking the same buffer again keeps the helpers. The format is read only when they are
  // rebuilt, so a buffer with unchanged address and pitch must also keep its format.
  const bool moved = pixels != mpPixels || pitch != mPitch;
  // Both members must be set before CreateAggRenderer runs, because it reads the pixels and pitch
  // from this surface once.
  mpPixels = pixels;
  mPitch = pitch;
  if (moved || !mpPixelCopy || !mpRenderer) {
    mpPixelCopy = CreatePixelCopy(format, pixels, pitch);
    mpRenderer = CreateAggRenderer(format.mFormatId, *this);
  }
}

// The helpers survive with the old address inside, so nothing may draw until the next attach. The
// null stored here makes a non-null pointer count as moved then, which rebuilds them.
void TPixelCopySurface::DetachLockedBuffer() {
  mpPixels = nullptr;
  mPitch = 0;
}

void TPixelCopySurface::SetClipRect(const TRect& rect) {
  // Cutting the clip to the surface is what lets the drawing methods test against the clip alone.
  // On a 100 x 50 surface, {-10, 20, 50, 100} becomes {0, 20, 40, 30}; a rectangle wholly outside
  // becomes empty and hides later clipped drawing.
  mClipRect = IntersectRects(rect, TRect{0, 0, mSize.mWidth, mSize.mHeight});
}

void TPixelCopySurface::SetColorKey(const TColor& color) {
  mColorKey = color;
  mColorKeyEnabled = true;
}

void TPixelCopySurface::SaveToFile(const TString& path, TImageFileFormat format) {
  SaveRectToFile(path, TRect{0, 0, mSize.mWidth, mSize.mHeight}, format);
}

void TPixelCopySurface::CreateAlphaMask(float opacity) {
  // Replaces an earlier mask with a new one of the surface's size.
  mpAlphaMask = TPtr<TAlphaMask>(new TPixelCopyAlphaMask(mSize, opacity));
}

// Goes through FillRect, so a narrowed clip limits the fill too.
void TPixelCopySurface::Fill(const TColor& color) {
  FillRect(TRect{0, 0, mSize.mWidth, mSize.mHeight}, color, 1.0f);
}

// ---- pixels

void TPixelCopySurface::BlendPixel(const TPoint& point, const TColor& color, int weight) {
  // Needs a point inside the buffer, as it reads the old pixel back and writes without a clip
  // test.
  const TColor old = UnpackColor(mpPixelCopy->PackedPixel(point));
  mpPixelCopy->SetPackedPixel(point, PackColor(BlendColors(color, old, weight)));
}

// Does not clip either; SetPixel is the entry that tests the point first.
void TPixelCopySurface::PutPixel(const TPoint& point, const TColor& color, float opacity) {
  if (DrawsNothing(opacity)) return;
  if (opacity >= 1.0f) {
    mpPixelCopy->SetPackedPixel(point, PackColor(color));
  } else {
    BlendPixel(point, color, OpacityWeight(opacity));
  }
}

void TPixelCopySurface::SetPackedPixel(const TPoint& point, uint32_t packed) {
  if (RectContains(mClipRect, point)) mpPixelCopy->SetPackedPixel(point, packed);
}

void TPixelCopySurface::SetPixel(const TPoint& point, const TColor& color, float opacity) {
  if (DrawsNothing(opacity) || !RectContains(mClipRect, point)) return;
  PutPixel(point, color, opacity);
}

TColor TPixelCopySurface::InterpolatedPixel(const TPointF& point) const {
  const TBilinearCell cell(point, mSize);
  if (cell.mExact) return Pixel({cell.mX0, cell.mY0});
  const uint32_t p00 = mpPixelCopy->PackedPixel({cell.mX0, cell.mY0});
  const uint32_t p10 = mpPixelCopy->PackedPixel({cell.mX1, cell.mY0});
  const uint32_t p01 = mpPixelCopy->PackedPixel({cell.mX0, cell.mY1});
  const uint32_t p11 = mpPixelCopy->PackedPixel({cell.mX1, cell.mY1});
  // Beyond saving work, this keeps flat areas exact. The weights below are truncated and can sum
  // to less than 256: with fx and fy 0.3 they are 125, 53, 53 and 23, or 254, which would turn a
  // flat 255 into 253.
  if (p00 == p10 && p00 == p01 && p00 == p11) return UnpackColor(p00);
  const float fx = cell.mFx, fy = cell.mFy;
  // Weights are in 256ths, which the shift by 8 below removes again.
  const int w00 = TruncToInt((1.0f - fy) * (1.0f - fx) * 256.0f);
  const int w10 = TruncToInt((1.0f - fy) * fx * 256.0f);
  const int w01 = TruncToInt(fy * (1.0f - fx) * 256.0f);
  const int w11 = TruncToInt(fy * fx * 256.0f);
  const TColor c00 = UnpackColor(p00), c10 = UnpackColor(p10), c01 = UnpackColor(p01),
               c11 = UnpackColor(p11);
  return TColor((c00.mRed * w00 + c10.mRed * w10 + c01.mRed * w01 + c11.mRed * w11) >> 8,
                (c00.mGreen * w00 + c10.mGreen * w10 + c01.mGreen * w01 + c11.mGreen * w11) >> 8,
                (c00.mBlue * w00 + c10.mBlue * w10 + c01.mBlue * w01 + c11.mBlue * w11) >> 8);
}

// ---- lines and rectangles

void TPixelCopySurface::DrawVerticalLine(const TPoint& point, int length, const TColor& color,
                                         float opacity) {
  // The line becomes a rectangle one pixel wide, so clipping also shortens its length, and a
  // length of 0 or less ends as an empty rectangle.
  const TRect r = IntersectRects(TRect{point.mX, point.mY, 1, length}, mClipRect);
  if (DrawsNothing(opacity) || r.IsEmpty()) return;
  if (opacity >= 1.0f) {
    mpPixelCopy->VerticalLine({r.mX, r.mY}, r.mHeight, PackColor(color));
  } else {
    // BlendFillRect accepts only opacities below 1, hence the separate opaque branch.
    mpPixelCopy->BlendFillRect(r, PackColor(color), opacity);
  }
}

void TPixelCopySurface::DrawHorizontalLine(const TPoint& point, int length, const TColor& color,
                                           float opacity) {
  const TRect r = IntersectRects(TRect{point.mX, point.mY, length, 1}, mClipRect);
  if (DrawsNothing(opacity) || r.IsEmpty()) return;
  if (opacity >= 1.0f) {
    mpPixelCopy->HorizontalLine({r.mX, r.mY}, r.mWidth, PackColor(color));
  } else {
    mpPixelCopy->BlendFillRect(r, PackColor(color), opacity);
  }
}

void TPixelCopySurface::DrawLine(const TPoint& from, const TPoint& to, const TColor& color,
                                 float opacity) {
  if (DrawsNothing(opacity)) return;
  if (DrawStraightLine(from, to, color, opacity)) return;
  // Wu's line: each step covers two pixels across the line, weighted by
  // the distance of the exact position to each, both ends included.
  const double dx = to.mX - from.mX;
  const double dy = to.mY - from.mY;
  // Steps along the longer axis so that the line has no gaps. An exact diagonal has a ratio of 1
  // and steps along y.
  const bool xMajor = std::fabs(dy / dx) < 1.0;
  // Starting at the smaller coordinate lets the loop count upwards whichever way the ends were
  // given; the slope is the same in both directions.
  const TPoint& start = xMajor ? (from.mX < to.mX ? from : to) : (from.mY < to.mY ? from : to);
  const int last = xMajor ? std::max(from.mX, to.mX) : std::max(from.mY, to.mY);
  const double slope = xMajor ? dy / dx : dx / dy;
  double across = xMajor ? start.mY : start.mX;
  for (int along = xMajor ? start.mX : start.mY; along <= last; ++along, across += slope) {
    // From {0, 0} to {4, 2} the slope is 0.5: at x 1 the exact y is 0.5, so rows 0 and 1 get half
    // the opacity each.
    const int near = TruncToInt(across);
    const float f = static_cast<float>(across - near);
    auto at = [&](int a) { return xMajor ? TPoint{along, a} : TPoint{a, along}; };
    // Clipping happens here for single pixels, while the loop still walks the full length of the
    // line.
    SetPixel(at(near), color, std::max(1.0f - f, 0.0f) * opacity);
    SetPixel(at(near + 1), color,
             std::max(static_cast<float>(1.0 - (near + 1 - across)), 0.0f) * opacity);
  }
}

void TPixelCopySurface::DrawRect(const TRect& rect, const TColor& color, float opacity) {
  // An empty rectangle does not overlap the clip, so it stops here before an edge is drawn.
  if (DrawsNothing(opacity) || !RectsOverlap(rect, mClipRect)) return;
  DrawVerticalLine({rect.mX, rect.mY}, rect.mHeight, color, opacity);
  // The far edges lie inside the rectangle: {10, 10, 5, 4} has its right column at 14 and its
  // bottom row at 13.
  DrawVerticalLine({rect.mX + rect.mWidth - 1, rect.mY}, rect.mHeight, color, opacity);
  DrawHorizontalLine({rect.mX, rect.mY}, rect.mWidth, color, opacity);
  DrawHorizontalLine({rect.mX, rect.mY + rect.mHeight - 1}, rect.mWidth, color, opacity);
}

void TPixelCopySurface::FillRect(const TRect& rect, const TColor& color, float opacity) {
  const TRect r = IntersectRects(rect, mClipRect);
  if (DrawsNothing(opacity) || r.IsEmpty()) return;
  if (opacity >= 1.0f) {
    mpPixelCopy->FillRect(r, PackColor(color));
  } else {
    mpPixelCopy->BlendFillRect(r, PackColor(color), opacity);
  }
}

// ---- anti-aliased shapes

bool TPixelCopySurface::ShapeBoxVisible(float opacity, float left, float top, float width,
                                        float height) const {
  if (DrawsNothing(opacity)) return false;
  // Compared in floats so that fractional shape boxes are not rounded first. A shared border is no
  // overlap: a box from 5 to 10 is hidden by a clip that starts at 10.
  const TRectT<float> box{left, top, width, height};
  const TRectT<float> clip{static_cast<float>(mClipRect.mX), static_cast<float>(mClipRect.mY),
                           static_cast<float>(mClipRect.mWidth),
                           static_cast<float>(mClipRect.mHeight)};
  return mpRenderer && RectsOverlap(box, clip);
}

namespace {

// Smallest and largest coordinates of a list that must hold at least one point, because the first
// one seeds them; both users return earlier for fewer than two.
struct TPointBounds {
  explicit TPointBounds(const TPointList& points) {
    mMinX = mMaxX = points[0].mX;
    mMinY = mMaxY = points[0].mY;
    for (int i = 1; i < points.Count(); ++i) {
      mMinX = std::min(mMinX, points[i].mX);
      mMaxX = std::max(mMaxX, points[i].mX);
      mMinY = std::min(mMinY, points[i].mY);
      mMaxY = std::max(mMaxY, points[i].mY);
    }
  }
  float mMinX, mMaxX, mMinY, mMaxY;
};

}  // namespace

bool TPixelCopySurface::OutlineVisible(const TPointList& points, float opacity,
                                       float lineWidth) const {
  if (points.Count() < 2) return false;
  const TPointBounds b(points);
  // Grows the box by twice the line width on each side, hence 4 in the extents. Points from x 10
  // to 20 with width 3 give 4 to 26. The margin also gives a level or upright line a box with some
  // area.
  return ShapeBoxVisible(opacity, b.mMinX - 2 * lineWidth, b.mMinY - 2 * lineWidth,
                         b.mMaxX - b.mMinX + 4 * lineWidth, b.mMaxY - b.mMinY + 4 * lineWidth);
}

void TPixelCopySurface::DrawPolyline(const TPointList& points, const TColor& color, float opacity,
                                     float lineWidth) {
  if (OutlineVisible(points, opacity, lineWidth))
    mpRenderer->DrawPolyline(points, color, opacity, lineWidth);
}

void TPixelCopySurface::DrawPolygon(const TPointList& points, const TColor& color, float opacity,
                                    float lineWidth) {
  if (OutlineVisible(points, opacity, lineWidth))
    mpRenderer->DrawPolygon(points, color, opacity, lineWidth);
}

void TPixelCopySurface::FillPolygon(const TPointList& points, const TColor& color, float opacity) {
  if (points.Count() < 2) return;
  const TPointBounds b(points);
  // The added 1 keeps the box from being empty when the points share a row or column, since an
  // empty box would be culled.
  if (!ShapeBoxVisible(opacity, b.mMinX, b.mMinY, b.mMaxX - b.mMinX + 1, b.mMaxY - b.mMinY + 1))
    return;
  mpRenderer->FillPolygon(points, color, opacity);
}

void TPixelCopySurface::DrawRoundedRect(const TRect& rect, const TColor& color, float opacity,
                                        float lineWidth, float radiusTopLeft, float radiusTopRight,
                                        float radiusBottomLeft, float radiusBottomRight) {
  // An empty rect has no outline; the stroker would turn it into a blob.
  if (rect.IsEmpty()) return;
  const float w = lineWidth;
  if (!ShapeBoxVisible(opacity, rect.mX - w, rect.mY - w, rect.mWidth + 2 * w,
                       rect.mHeight + 2 * w))
    return;
  // A clip inside the frame's interior (radii aside) shows none of it.
  const float innerX = rect.mX + w, innerY = rect.mY + w;
  // Clamped at 0, so a frame thinner than two line widths has no interior and is not skipped
  // below.
  const float innerWidth = std::max(rect.mWidth - 2 * w, 0.0f),
              innerHeight = std::max(rect.mHeight - 2 * w, 0.0f);
  auto inside = [&](float x, float y) {
    return x >= innerX && x < innerX + innerWidth && y >= innerY && y < innerY + innerHeight;
  };
  const TRect& clip = mClipRect;
  // Two opposite corners are enough for upright rectangles. For {0, 0, 100, 60} and width 2 the
  // interior runs from 2 to below 98 and 58; a clip of {10, 10, 20, 20} has corners 10, 10 and 29,
  // 29, so nothing is drawn.
  if (inside(clip.mX, clip.mY) && inside(clip.mX + clip.mWidth - 1, clip.mY + clip.mHeight - 1))
    return;
  mpRenderer->DrawRoundedRect(rect, color, opacity, lineWidth, radiusTopLeft, radiusTopRight,
                              radiusBottomLeft, radiusBottomRight);
}

void TPixelCopySurface::DrawEllipse(const TPointF& centre, float radiusX, float radiusY,
                                    const TColor& color, float opacity, float lineWidth) {
  // Written as negated comparisons so that a not-a-number radius is rejected along with negative
  // ones.
  if (!(radiusX >= 0.0f) || !(radiusY >= 0.0f)) return;
  // Centre x 50, radius 10 and line width 2 give a box from 38 to 62.
  if (!ShapeBoxVisible(opacity, centre.mX - radiusX - lineWidth, centre.mY - radiusY - lineWidth,
                       2 * radiusX + 2 * lineWidth, 2 * radiusY + 2 * lineWidth)) {
    return;
  }
  mpRenderer->DrawEllipse(centre, radiusX, radiusY, color, opacity, lineWidth);
}

void TPixelCopySurface::FillEllipse(const TPointF& centre, float radiusX, float radiusY,
                                    const TColor& color, float opacity) {
  if (!(radiusX >= 0.0f) || !(radiusY >= 0.0f)) return;
  // There is no margin here, so a radius of 0 makes an empty box and fills nothing.
  if (!ShapeBoxVisible(opacity, centre.mX - radiusX, centre.mY - radiusY, 2 * radiusX, 2 * radiusY))
    return;
  mpRenderer->FillEllipse(centre, radiusX, radiusY, color, opacity);
}

// ---- statistics

int TPixelCopySurface::LuminanceHistogram(double bins[256], double& mean) const {
  // Covers the whole surface whatever the clip is, and clears the caller's bins first.
  std::fill_n(bins, 256, 0.0);
  mean = 0.0;
  for (int y = 0; y < mSize.mHeight; ++y) {
    for (int x = 0; x < mSize.mWidth; ++x) {
      const TColor c = UnpackColor(mpPixelCopy->PackedPixel({x, y}));
      // Red 100, green 150, blue 50 gives 123.65 and lands in bin 123. The clamp keeps the index
      // within the 256 bins.
      const int level = ClampByte(TruncToInt(0.299 * c.mRed + 0.587 * c.mGreen + 0.114 * c.mBlue));
      bins[level] += 1.0;
      // Sums the truncated levels, so the mean agrees with the bins.
      mean += level;
    }
  }
  const int count = mSize.mWidth * mSize.mHeight;
  // A surface without pixels keeps a mean of 0 instead of dividing by zero. The bins stay raw
  // counts that add up to the returned total.
  if (count != 0) mean /= count;
  return count;
}

}  // namespace velmora
