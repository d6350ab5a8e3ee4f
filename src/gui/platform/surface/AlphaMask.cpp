/*
 * Keeps a surface's opacities as one byte per pixel in a flat row-by-row array and converts to and
 * from float at the interface. Float writes pass through OpacityToAlphaByte, while the two copies
 * move bytes directly and do nothing when the source is another kind of mask. SetAlpha drops
 * points outside the mask; the byte accessors and the copies index the array as given, so their
 * callers must clip first.
 */
#include "gui/platform/surface/AlphaMask.h"

#include <cmath>
#include <cstring>

#include "gui/platform/surface/SurfaceMath.h"

namespace velmora {

uint8_t OpacityToAlphaByte(float opacity) {
  // Truncates, then wraps instead of clamping: 0.5 gives 127, 1.0 gives 255, but 2.0 gives 510 and
  // so 254.
  return static_cast<uint8_t>(TruncToInt(opacity * 255.0f) & 0xFF);
}

TPixelCopyAlphaMask::TPixelCopyAlphaMask(const TSurfaceSize& size, float opacity) : mSize(size) {
  // A negative side counts as 0, which leaves the array empty; Fill then skips its memset.
  mData.SetSize(std::max(size.mWidth, 0) * std::max(size.mHeight, 0));
  Fill(opacity);
}

float TPixelCopyAlphaMask::AlphaAt(const TPoint& point) const {
  return static_cast<float>(AlphaByte(point)) * (1.0f / 255.0f);
}

float TPixelCopyAlphaMask::InterpolatedAlphaAt(const TPointF& point) const {
  return static_cast<float>(InterpolatedAlphaByte(point)) * (1.0f / 255.0f);
}

uint8_t TPixelCopyAlphaMask::InterpolatedAlphaByte(const TPointF& point) const {
  const TBilinearCell cell(point, mSize);
  if (cell.mExact) return AlphaByte({cell.mX0, cell.mY0});
  const int x0 = cell.mX0, y0 = cell.mY0, x1 = cell.mX1, y1 = cell.mY1;
  const float fx = cell.mFx, fy = cell.mFy;
  // The four weights sum to 1. With fy 0, fx 0.25 and upper bytes 0 and 200, the result is 50.
  const float value = AlphaByte({x0, y0}) * (1.0f - fy) * (1.0f - fx) +
                      AlphaByte({x1, y0}) * (1.0f - fy) * fx +
                      AlphaByte({x0, y1}) * (1.0f - fx) * fy + AlphaByte({x1, y1}) * fy * fx;
  return static_cast<uint8_t>(TruncToInt(value) & 0xFF);
}

void TPixelCopyAlphaMask::SetAlpha(const TPoint& point, float opacity) {
  if (point.mX < 0 || point.mX >= mSize.mWidth || point.mY < 0 || point.mY >= mSize.mHeight) return;
  SetAlphaByte(point, OpacityToAlphaByte(opacity));
}

void TPixelCopyAlphaMask::Fill(float opacity) {
  if (!mData.IsEmpty())
    std::memset(mData.Data(), OpacityToAlphaByte(opacity), static_cast<size_t>(mData.Size()));
}

void TPixelCopyAlphaMask::AssignBytes(const TArray<uint8_t>& bytes) { mData = bytes; }

void TPixelCopyAlphaMask::CopyFrom(const TPoint& point, const TAlphaMask& source,
                                   const TRect& sourceRect) {
  const auto* bytes = dynamic_cast<const TPixelCopyAlphaMask*>(&source);
  if (!bytes || sourceRect.IsEmpty()) return;
  for (int i = 0; i < sourceRect.mHeight; ++i) {
    std::memmove(&mData[(point.mY + i) * mSize.mWidth + point.mX],
                 &bytes->mData[(sourceRect.mY + i) * bytes->mSize.mWidth + sourceRect.mX],
                 static_cast<size_t>(sourceRect.mWidth));
  }
}

void TPixelCopyAlphaMask::StretchCopyFrom(const TRect& destRect, const TAlphaMask& source,
                                          const TRect& sourceRect, bool smooth) {
  const auto* bytes = dynamic_cast<const TPixelCopyAlphaMask*>(&source);
  if (!bytes) return;
  // Maps destination pixels back to source positions, so enlarging leaves no gaps in the
  // destination.
  const TStretchSteps steps(destRect, sourceRect);
  for (int i = 0; i < destRect.mHeight; ++i) {
    for (int j = 0; j < destRect.mWidth; ++j) {
      const TPointF at = steps.SourcePosition(j, i, sourceRect);
      const uint8_t value =
          smooth ? bytes->InterpolatedAlphaByte(at) : bytes->AlphaByte(RoundPoint(at));
      SetAlphaByte({destRect.mX + j, destRect.mY + i}, value);
    }
  }
}

}  // namespace velmora
