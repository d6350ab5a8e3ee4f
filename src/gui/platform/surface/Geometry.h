#pragma once

#include <algorithm>

namespace velmora {

// A point of pixels (int) or of anti-aliased geometry (float).
template <typename T>
struct TPointT {
  T mX{};
  T mY{};
  bool operator==(const TPointT& other) const = default;
};

// A rectangle whose right column is mX + mWidth - 1 and bottom row
// mY + mHeight - 1; a width or height of 0 or less makes it empty.
template <typename T>
struct TRectT {
  T mX{};
  T mY{};
  T mWidth{};
  T mHeight{};
  bool IsEmpty() const { return !(mWidth > T{}) || !(mHeight > T{}); }
  bool operator==(const TRectT& other) const = default;
};

struct TSurfaceSize {
  int mWidth = 0;
  int mHeight = 0;
  bool operator==(const TSurfaceSize& other) const = default;
};

using TPoint = TPointT<int>;
using TPointF = TPointT<float>;
using TRect = TRectT<int>;

// The common part of two rectangles; {0, 0, 0, 0} when either is empty or
// they do not meet.
inline TRect IntersectRects(const TRect& a, const TRect& b) {
  if (a.IsEmpty() || b.IsEmpty()) return TRect{};
  TRect r;
  r.mX = std::max(a.mX, b.mX);
  r.mY = std::max(a.mY, b.mY);
  r.mWidth = std::max(std::min(a.mX + a.mWidth, b.mX + b.mWidth) - r.mX, 0);
  r.mHeight = std::max(std::min(a.mY + a.mHeight, b.mY + b.mHeight) - r.mY, 0);
  if (r.mWidth == 0 || r.mHeight == 0) return TRect{};
  return r;
}

// Whether the two rectangles share pixels, compared by their last columns
// and rows, so that an empty rectangle never overlaps.
template <typename T>
inline bool RectsOverlap(const TRectT<T>& a, const TRectT<T>& b) {
  const T one = T(1);
  return std::min(a.mX + a.mWidth - one, b.mX + b.mWidth - one) - std::max(a.mX, b.mX) + one >
             T{} &&
         std::min(a.mY + a.mHeight - one, b.mY + b.mHeight - one) - std::max(a.mY, b.mY) + one >
             T{};
}

inline bool RectContains(const TRect& rect, const TPoint& point) {
  return point.mX >= rect.mX && point.mX < rect.mX + rect.mWidth && point.mY >= rect.mY &&
         point.mY < rect.mY + rect.mHeight;
}

// Whether every pixel of the inner rectangle lies in the outer one.
inline bool RectContainsRect(const TRect& outer, const TRect& inner) {
  return inner.mX >= outer.mX && inner.mY >= outer.mY &&
         inner.mX + inner.mWidth <= outer.mX + outer.mWidth &&
         inner.mY + inner.mHeight <= outer.mY + outer.mHeight;
}

}  // namespace velmora
