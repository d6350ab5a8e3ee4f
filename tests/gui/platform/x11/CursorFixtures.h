#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

namespace CursorFixtures {

// Cursor files written by the tests through the skin image generator's
// writer: one picture of the kind with the hot spot. The 32-bit picture is
// opaque red with a transparent left column, the 1-bit one black with a
// transparent top row, the PNG one half transparent blue.
enum class TPicture { kDib32, kDib32MaskOnly, kDib1, kPng };
std::vector<uint8_t> CursorBytes(TPicture picture, int size, int hotX, int hotY);

}  // namespace CursorFixtures

}  // namespace velmora
