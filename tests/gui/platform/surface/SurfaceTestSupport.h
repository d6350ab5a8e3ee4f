/*
 * Helpers for the surface tests: the pixel formats to run with and their names in the test output,
 * and functions that build point lists and read surfaces back for comparison.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gui/platform/surface/MemorySurface.h"

namespace velmora {

inline const TPixelFormatId kAllPixelFormats[] = {TPixelFormatId::kRgb555, TPixelFormatId::kRgb565,
                                                  TPixelFormatId::kBgr24, TPixelFormatId::kBgra32};

inline std::string PixelFormatName(const testing::TestParamInfo<TPixelFormatId>& info) {
  switch (info.param) {
    case TPixelFormatId::kRgb555: return "Rgb555";
    case TPixelFormatId::kRgb565: return "Rgb565";
    case TPixelFormatId::kBgr24: return "Bgr24";
    case TPixelFormatId::kBgra32: return "Bgra32";
  }
  // Reached just by a value outside the four formats; without it the function could end without a
  // result.
  return "Unknown";
}

// The colour a surface of the format stores for `color`.
inline TColor StoredColor(const TSurface& surface, const TColor& color) {
  // Packing and unpacking drops the bits the format has no room for, so expected and stored
  // colours can be compared exactly.
  return surface.UnpackColor(surface.PackColor(color));
}

inline TPointList Points(std::initializer_list<TPointF> points) {
  TPointList list;
  for (const TPointF& p : points) list.Append(p);
  return list;
}

// Every pixel of the surface as packed values, row by row.
inline std::vector<uint32_t> PackedPixels(const TSurface& surface) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < surface.Size().mHeight; ++y) {
    for (int x = 0; x < surface.Size().mWidth; ++x) pixels.push_back(surface.PackedPixel({x, y}));
  }
  return pixels;
}

}  // namespace velmora
