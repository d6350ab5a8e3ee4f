#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

namespace VelmoraTest {

// Bits packed lowest first, as the compressed blocks hold them.
class TItBitWriter {
 public:
  TItBitWriter& Write(uint32_t value, int count);
  // The bytes with their 16-bit little-endian byte count in front.
  std::vector<uint8_t> Block() const;

 private:
  std::vector<uint8_t> mBytes;
  int mBitCount = 0;
};

// Compressed blocks of the values in the scheme the decompressor reads:
// each block starts at the widest width, and the width then follows the
// deltas (wider at once when a delta needs it, narrower only when it saves
// a few bits, so that values also travel in wider widths than they need).
// `secondSums` stores second differences (version 0x215).
std::vector<uint8_t> CompressItSample8(const std::vector<int8_t>& values, bool secondSums);
std::vector<uint8_t> CompressItSample16(const std::vector<int16_t>& values, bool secondSums);

}  // namespace VelmoraTest

}  // namespace velmora
