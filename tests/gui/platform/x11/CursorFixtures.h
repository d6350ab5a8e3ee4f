#pragma once

#include <cstdint>
#include <vector>

#include "foundation/text/String.h"

namespace velmora {

namespace CursorFixtures {

// Cursor files written by the tests: one picture of the kind with the hot
// spot. The 32-bit picture is opaque red with a transparent left column,
// the 1-bit one black with a transparent top row, the PNG one half
// transparent blue.
enum class TPicture { kDib32, kDib32MaskOnly, kDib1, kPng };
std::vector<uint8_t> CursorBytes(TPicture picture, int size, int hotX, int hotY);
// Bytes as a file at the path.
void WriteFile(const TString& path, const std::vector<uint8_t>& bytes);

}  // namespace CursorFixtures

}  // namespace velmora
