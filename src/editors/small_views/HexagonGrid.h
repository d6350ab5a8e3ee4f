#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gui/platform/surface/Geometry.h"

namespace velmora {

// Rows of regular hexagons with horizontal top and bottom edges, each row
// zig-zagging half a hexagon down and back up from one to the next, the
// rows stacked so that each starts below the one above.
class THexagonGrid {
 public:
  // Vertices from the origin P0 clockwise: P0 top left, P1 top right, P2
  // right, P3 bottom right, P4 bottom left, P5 left.
  struct THexagon {
    TPointF mOrigin;
    std::array<TPointF, 6> mPoints;
    float mSide = 0.0f;
    float mA = 0.0f;  // half the side
    float mB = 0.0f;  // half the height
  };

  // Rows of hexagons of the side; hexagon 0 of row 0 starts at (a, 0).
  void Build(float side, int32_t rows, int32_t columns);

  int32_t RowCount() const { return int32_t(mRows.size()); }
  int32_t ColumnCount() const { return mRows.empty() ? 0 : int32_t(mRows[0].size()); }
  const THexagon& At(int32_t row, int32_t column) const {
    return mRows[size_t(row)][size_t(column)];
  }
  // From the left vertex of the first hexagon to the right one of the last
  // row's last hexagon, and from the top to its bottom.
  float ExtentWidth() const;
  float ExtentHeight() const;

 private:
  std::vector<std::vector<THexagon>> mRows;
};

// Whether the point lies inside the polygon (crossing count).
bool PolygonContains(const TPointF* points, int32_t count, const TPointF& point);

}  // namespace velmora
