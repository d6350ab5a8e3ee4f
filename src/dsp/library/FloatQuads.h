#pragma once

namespace velmora {

// Four floats in one vector register.
typedef float TFloatQuad __attribute__((vector_size(16)));

// Four rows of four turned into four columns: column[c][j] = row j, entry c.
[[gnu::always_inline]] inline void TransposeQuads(const TFloatQuad* row, TFloatQuad* column) {
  const TFloatQuad low01 = __builtin_shufflevector(row[0], row[1], 0, 4, 1, 5);
  const TFloatQuad low23 = __builtin_shufflevector(row[2], row[3], 0, 4, 1, 5);
  const TFloatQuad high01 = __builtin_shufflevector(row[0], row[1], 2, 6, 3, 7);
  const TFloatQuad high23 = __builtin_shufflevector(row[2], row[3], 2, 6, 3, 7);
  column[0] = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
  column[1] = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
  column[2] = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
  column[3] = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
}

}  // namespace velmora
