/*
 * Compresses sample values into blocks of variable-width deltas, the counterpart of
 * ItSampleDecompressor, whose variant types supply the limits. Compress turns values into deltas
 * and picks a width for each with NeededWidth and Fits. WriteWidthChange announces a new width in
 * codes that Fits keeps free of deltas. TItBitWriter collects one block's bits and puts the byte
 * count in front.
 */
#include "files/modules/ItSampleCompressor.h"

#include <algorithm>
#include <type_traits>

#include "files/ItSampleDecompressor.h"

namespace velmora::VelmoraTest {

namespace ItSampleCompression {

using ItSampleDecompressor::TEightBit;
using ItSampleDecompressor::TSixteenBit;

// Tells whether a delta can be stored at `width` without looking like a width change. Up to width
// 6 only the top bit alone is reserved: width 3 takes -3 to 3, as 100 is the mark. Above that a
// band around the middle is reserved: 8-bit data at width 8 takes -124 to 123.
template <typename TVariant>
bool Fits(int32_t delta, int width) {
  if (width >= TVariant::kWidest) return true;
  const int32_t half = 1 << (width - 1);
  const int32_t border = int32_t(TVariant::kBorderHalf);
  if (width <= 6) return delta > -half && delta < half;
  return delta >= -half + border && delta <= half - 1 - border;
}

// Ends at the widest width at the latest, where Fits accepts everything. A delta of 5 needs width
// 4.
template <typename TVariant>
int NeededWidth(int32_t delta) {
  int width = 1;
  while (!Fits<TVariant>(delta, width)) ++width;
  return width;
}

// `from` and `to` must differ: below the widest width the code skips the current one, so wider
// targets are stored one lower. Going from 3 to 4 in 8-bit data writes 4 in 3 bits, then 2 in 3
// bits.
template <typename TVariant>
void WriteWidthChange(TItBitWriter& bits, int from, int to) {
  constexpr int kValueBits = TVariant::kWidest - 1;
  const uint32_t n = uint32_t(to < from ? to : to - 1);
  if (from <= 6) {
    bits.Write(1u << (from - 1), from).Write(n - 1, TVariant::kShortChangeBits);
  } else if (from < TVariant::kWidest) {
    // `low` is the largest positive delta of this width and the codes follow it: 8-bit data at
    // width 8 has 0x7B, so a change to 9 writes 0x83.
    const uint32_t low = (((1u << kValueBits) - 1) >> (TVariant::kWidest - from)) - TVariant::kBorderHalf;
    bits.Write(low + n, from);
  } else {
    bits.Write((1u << kValueBits) | uint32_t(to - 1), from);
  }
}

template <typename TVariant>
std::vector<uint8_t> Compress(const std::vector<typename TVariant::TValue>& values, bool secondSums) {
  using TValue = typename TVariant::TValue;
  using TUnsigned = std::make_unsigned_t<TValue>;
  std::vector<uint8_t> result;
  const size_t blockValues = size_t(TVariant::kBlockValues);
  for (size_t start = 0; start < values.size(); start += blockValues) {
    const size_t end = std::min(values.size(), start + blockValues);
    // Writer, width and sums start afresh, so a block decodes without the one before it.
    TItBitWriter bits;
    int width = TVariant::kWidest;
    TUnsigned previous = 0;
    TUnsigned previousDifference = 0;
    for (size_t i = start; i < end; ++i) {
      // Unsigned arithmetic wraps, which keeps differences within the value type: from 127 to -128
      // in 8 bits is a step of 1.
      const TUnsigned difference = TUnsigned(TUnsigned(values[i]) - previous);
      previous = TUnsigned(values[i]);
      TUnsigned stored = difference;
      if (secondSums) {
        stored = TUnsigned(difference - previousDifference);
        previousDifference = difference;
      }
      const int32_t delta = TValue(stored);
      const int needed = NeededWidth<TVariant>(delta);
      // Narrowing must save at least three bits: from width 9, a need of 7 stays and a need of 6
      // changes.
      if (!Fits<TVariant>(delta, width) || needed < width - 2) {
        WriteWidthChange<TVariant>(bits, width, needed);
        width = needed;
      }
      // At the widest width the top bit stays clear: it marks a change.
      const int valueBits = std::min(width, TVariant::kWidest - 1);
      bits.Write(uint32_t(delta) & ((1u << valueBits) - 1), width);
    }
    const std::vector<uint8_t> block = bits.Block();
    result.insert(result.end(), block.begin(), block.end());
  }
  return result;
}

}  // namespace ItSampleCompression

TItBitWriter& TItBitWriter::Write(uint32_t value, int count) {
  for (int i = 0; i < count; ++i, ++mBitCount) {
    // mBitCount runs on across calls, so a value may straddle bytes: 0x105 in 9 bits gives 0x05,
    // then 0x01.
    if (mBitCount % 8 == 0) mBytes.push_back(0);
    mBytes.back() = uint8_t(mBytes.back() | ((value >> i & 1) << (mBitCount % 8)));
  }
  return *this;
}

// The count has 16 bits, so a block must stay below 65536 bytes.
std::vector<uint8_t> TItBitWriter::Block() const {
  std::vector<uint8_t> block = {uint8_t(mBytes.size() & 0xFF), uint8_t(mBytes.size() >> 8)};
  block.insert(block.end(), mBytes.begin(), mBytes.end());
  return block;
}

std::vector<uint8_t> CompressItSample8(const std::vector<int8_t>& values, bool secondSums) {
  return ItSampleCompression::Compress<ItSampleDecompressor::TEightBit>(values, secondSums);
}

std::vector<uint8_t> CompressItSample16(const std::vector<int16_t>& values, bool secondSums) {
  return ItSampleCompression::Compress<ItSampleDecompressor::TSixteenBit>(values, secondSums);
}

}  // namespace velmora::VelmoraTest
