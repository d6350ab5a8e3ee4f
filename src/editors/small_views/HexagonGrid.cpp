/*
 * Lays out a honeycomb of regular hexagons as plain geometry and tests points against polygons.
 * Build takes each hexagon's origin from the vertices of one placed before it, so rows and columns
 * must be filled in order. The extent methods then measure between the first and the last hexagon
 * stored.
 */
#include "editors/small_views/HexagonGrid.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double kPi = 3.14159265358979323846;
const float kSin30 = float(std::sin(kPi / 6.0));
const float kCos30 = float(std::cos(kPi / 6.0));

THexagonGrid::THexagon HexagonAt(const TPointF& origin, float side) {
  THexagonGrid::THexagon hexagon;
  hexagon.mOrigin = origin;
  hexagon.mSide = side;
  hexagon.mA = side * kSin30;
  hexagon.mB = side * kCos30;
  const float x = origin.mX;
  const float y = origin.mY;
  const float a = hexagon.mA;
  const float b = hexagon.mB;
  hexagon.mPoints = {TPointF{x, y},
                     TPointF{x + side, y},
                     TPointF{x + side + a, y + b},
                     TPointF{x + side, y + 2 * b},
                     TPointF{x, y + 2 * b},
                     TPointF{x - a, y + b}};
  return hexagon;
}

}  // namespace

void THexagonGrid::Build(float side, int32_t rows, int32_t columns) {
  mRows.assign(size_t(std::max(rows, 0)), std::vector<THexagon>());
  // Rows without columns stay behind as empty lists, which is why the extent methods check both
  // levels. Past this point each finished row has a hexagon 0 for the next row to start from.
  if (rows <= 0 || columns <= 0) return;
  const float a = side * kSin30;
  const float b = side * kCos30;
  for (int32_t row = 0; row < rows; ++row) {
    std::vector<THexagon>& hexagons = mRows[size_t(row)];
    hexagons.reserve(size_t(columns));
    const TPointF first = row == 0 ? TPointF{a, 0.0f} : mRows[size_t(row - 1)][0].mPoints[4];
    hexagons.push_back(HexagonAt(first, side));
    for (int32_t k = 1; k < columns; ++k) {
      // For side 2, a is 1 and b about 1.73: from an origin at (1, 0) the next one is (4, 1.73)
      // and the one after that (7, 0).
      const THexagon& previous = hexagons.back();
      // Odd hexagons hang half a hexagon lower, even ones go back up.
      const TPointF origin = k % 2 == 1
                                 ? previous.mPoints[2]
                                 : TPointF{previous.mPoints[1].mX + a, previous.mPoints[1].mY - b};
      hexagons.push_back(HexagonAt(origin, side));
    }
  }
}

float THexagonGrid::ExtentWidth() const {
  if (mRows.empty() || mRows[0].empty()) return 0.0f;
  return mRows.back().back().mPoints[2].mX - mRows[0][0].mPoints[5].mX;
}

float THexagonGrid::ExtentHeight() const {
  if (mRows.empty() || mRows[0].empty()) return 0.0f;
  return mRows.back().back().mPoints[3].mY - mRows[0][0].mPoints[0].mY;
}

bool PolygonContains(const TPointF* points, int32_t count, const TPointF& point) {
  bool inside = false;
  for (int32_t i = 0, j = count - 1; i < count; j = i++) {
    const TPointF& p = points[i];
    const TPointF& q = points[j];
    // The half-open test on y counts a vertex shared by two edges once and skips horizontal edges,
    // so the division never meets a zero height.
    if ((p.mY > point.mY) != (q.mY > point.mY) &&
        point.mX < (q.mX - p.mX) * (point.mY - p.mY) / (q.mY - p.mY) + p.mX) {
      inside = !inside;
    }
  }
  return inside;
}

}  // namespace velmora
