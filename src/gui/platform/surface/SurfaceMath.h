#pragma once

#include <climits>
#include <cmath>

#include "foundation/system/Colour.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

// trunc toward zero, held inside int; not-a-number gives 0.
template <typename T>
inline int TruncToInt(T value) {
  if (!(value == value)) return 0;
  if (value >= static_cast<T>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<T>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Halves rounded away from zero.
template <typename T>
inline int RoundHalfAway(T value) {
  return TruncToInt(std::round(value));
}

inline TPoint RoundPoint(const TPointF& point) {
  return {RoundHalfAway(point.mX), RoundHalfAway(point.mY)};
}

// Opacities of 0 or less, and not-a-number, draw nothing.
inline bool DrawsNothing(float opacity) { return !(opacity > 0.0f); }

// The blend weight of an opacity between 0 and 1: trunc(a * 256).
inline int OpacityWeight(float opacity) { return TruncToInt(opacity * 256.0f); }

inline int ClampByte(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// (c * w + d * (256 - w)) >> 8 per channel, clamped to 0..255.
inline int BlendChannel(int c, int d, int w) { return ClampByte((c * w + d * (256 - w)) >> 8); }
inline TColor BlendColors(const TColor& c, const TColor& d, int w) {
  return TColor(BlendChannel(c.mRed, d.mRed, w), BlendChannel(c.mGreen, d.mGreen, w),
                BlendChannel(c.mBlue, d.mBlue, w));
}

// (r + g + b) div 3 as a fraction of 255.
inline float ColorBrightness(const TColor& c) {
  return static_cast<float>((c.mRed + c.mGreen + c.mBlue) / 3) * (1.0f / 255.0f);
}

// The four pixels around a fractional point, the right and lower ones
// held inside the surface, and the point's offsets from the first.
struct TBilinearCell {
  TBilinearCell(const TPointF& point, const TSurfaceSize& size)
      : mX0(TruncToInt(point.mX)), mY0(TruncToInt(point.mY)) {
    mExact = point.mX == static_cast<float>(mX0) && point.mY == static_cast<float>(mY0);
    mX1 = std::min(mX0 + 1, size.mWidth - 1);
    mY1 = std::min(mY0 + 1, size.mHeight - 1);
    mFx = point.mX - static_cast<float>(mX0);
    mFy = point.mY - static_cast<float>(mY0);
  }
  int mX0, mY0, mX1 = 0, mY1 = 0;
  bool mExact = false;
  float mFx = 0.0f, mFy = 0.0f;
};

// The sampling steps of a stretch: the first and last destination pixels
// of each row and column land on the first and last source pixels.
struct TStretchSteps {
  TStretchSteps(const TRect& dest, const TRect& source)
      : mStepX(dest.mWidth > 1 ? static_cast<double>(source.mWidth - 1) / (dest.mWidth - 1) : 0.0),
        mStepY(dest.mHeight >= 2 ? static_cast<double>(source.mHeight - 1) / (dest.mHeight - 1)
                                 : 0.0) {}

  TPointF SourcePosition(int column, int row, const TRect& source) const {
    return {static_cast<float>(column * mStepX) + static_cast<float>(source.mX),
            static_cast<float>(row * mStepY) + static_cast<float>(source.mY)};
  }

  double mStepX;
  double mStepY;
};

}  // namespace velmora
