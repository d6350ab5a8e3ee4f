#pragma once

#include <array>

namespace velmora {

// The three digit cells of a line number, left to right: hexadecimal
// digits of bits 8-11, 4-7 and 0-3, or decimal hundreds, tens and units of
// the value modulo 1000. A negative value gives zeros.
std::array<int, 3> SplitLineNumberDigits(int value, bool hex);

}  // namespace velmora
