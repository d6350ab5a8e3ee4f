/*
 * Gathers changed points and rectangles into four-line bands, each with one left and right edge,
 * and turns runs of touched bands into rectangles to copy. Adding only widens spans until Clear
 * empties them, and GetRects reads without resetting. The result may cover more than was added.
 */
#include "gui/platform/graphport/DirtyRects.h"

#include <algorithm>

namespace velmora {

namespace {

// Far outside any window, so that the first span replaces it.
constexpr TDirtyScanlines::TAbsPoint kEmptyBand{10000000, -10000000};
constexpr int kBandHeight = 4;

bool IsEmptyBand(const TDirtyScanlines::TAbsPoint& band) { return band.mLeft > band.mRight; }

}  // namespace

// A height of 10 rounds up to 12 and gives three bands plus one spare. AddRect needs the spare: a
// bottom edge clamped to 12 has index 3.
TDirtyScanlines::TDirtyScanlines(const TRect& area)
    : mArea(area),
      mRoundedHeight((std::max(area.mHeight, 0) + kBandHeight - 1) / kBandHeight * kBandHeight),
      mBands(static_cast<size_t>(mRoundedHeight / kBandHeight + 1), kEmptyBand) {}

void TDirtyScanlines::Clear() {
  std::fill(mBands.begin(), mBands.end(), kEmptyBand);
  mDirty = false;
}

bool TDirtyScanlines::IsDirty() const {
  // The flag spares the scan after Clear; the scan is still needed, as AddRect sets the flag even
  // when a negative height marks no band.
  return mDirty && std::any_of(mBands.begin(), mBands.end(),
                               [](const TAbsPoint& band) { return !IsEmptyBand(band); });
}

void TDirtyScanlines::AddPoint(const TPoint& point) {
  if (point.mX < 0 || point.mY < 0 || point.mX >= mArea.mWidth || point.mY >= mArea.mHeight) {
    return;
  }
  TAbsPoint& band = mBands[static_cast<size_t>(point.mY / kBandHeight)];
  band.mLeft = std::min(band.mLeft, point.mX);
  band.mRight = std::max(band.mRight, point.mX);
  mDirty = true;
}

void TDirtyScanlines::AddRect(const TRect& rect) {
  const int first = std::clamp(rect.mY, 0, mRoundedHeight) / kBandHeight;
  const int last = std::clamp(rect.mY + rect.mHeight, 0, mRoundedHeight) / kBandHeight;
  const int left = std::clamp(rect.mX, 0, mArea.mWidth);
  const int right = std::clamp(rect.mX + rect.mWidth, 0, mArea.mWidth);
  for (int index = first; index <= last; ++index) {
    TAbsPoint& band = mBands[static_cast<size_t>(index)];
    band.mLeft = std::min(band.mLeft, left);
    band.mRight = std::max(band.mRight, right);
  }
  mDirty = true;
}

void TDirtyScanlines::GetRects(TList<TRect>& out) const {
  out.ClearCount();
  const int count = static_cast<int>(mBands.size());
  int index = 0;
  while (index < count) {
    if (IsEmptyBand(mBands[static_cast<size_t>(index)])) {
      ++index;
      continue;
    }
    const int first = index;
    int left = kEmptyBand.mLeft;
    int right = kEmptyBand.mRight;
    while (index < count && !IsEmptyBand(mBands[static_cast<size_t>(index)])) {
      left = std::min(left, mBands[static_cast<size_t>(index)].mLeft);
      right = std::max(right, mBands[static_cast<size_t>(index)].mRight);
      ++index;
    }
    const int y = first * kBandHeight;
    const int height = std::min((index - first) * kBandHeight, mArea.mHeight - y);
    // The stored right edge is exclusive but read as inclusive, cut to the area.
    const int width = std::min(right + 1, mArea.mWidth) - left;
    if (width > 0 && height > 0) {
      out.Append(TRect{left, y, width, height});
    }
  }
}

void UniteRects(TRect& rect, const TRect& other) {
  if (rect.IsEmpty() || other.IsEmpty()) {
    if (other.mWidth != 0 && other.mHeight != 0) {
      rect = other;
    }
    return;
  }
  // Both far edges are taken before the origin moves, since they depend on it. {0,0,10,10} and
  // {20,5,5,5} give {0,0,25,10}.
  const int right = std::max(rect.mX + rect.mWidth, other.mX + other.mWidth);
  const int bottom = std::max(rect.mY + rect.mHeight, other.mY + other.mHeight);
  rect.mX = std::min(rect.mX, other.mX);
  rect.mY = std::min(rect.mY, other.mY);
  rect.mWidth = right - rect.mX;
  rect.mHeight = bottom - rect.mY;
}

}  // namespace velmora
