/*
 * Decodes runs of compressed sample values for both sample widths through one template, which
 * takes its limits from a variant struct. The reader loads a whole block into memory and hands out
 * codes bit by bit; a code either changes the width of the codes after it or is a delta added to
 * the running sums. Width and sums start afresh in each block, so blocks must be read in order but
 * don't depend on each other.
 */
#include "files/ItSampleDecompressor.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"

namespace velmora::ItSampleDecompressor {

namespace {

// The width after a change to `n`: the current width itself is never a
// target, so codes from it on name the next wider one.
int ChangedWidth(uint32_t n, int width) { return int(n) < width ? int(n) : int(n) + 1; }

// Flipping the sign bit and subtracting it again extends the sign: at width 3, value 6 becomes 6 ^
// 4 = 2, then 2 - 4 = -2.
int32_t SignExtend(uint32_t value, int width) {
  const uint32_t sign = 1u << (width - 1);
  return int32_t((value ^ sign) - sign);
}

template <typename TVariant>
void Decompress(TFile& file, typename TVariant::TValue* destination, int64_t count, int compatibleWith) {
  using TValue = typename TVariant::TValue;
  using TUnsigned = std::make_unsigned_t<TValue>;
  constexpr int kValueBits = TVariant::kWidest - 1;
  const bool secondSums = compatibleWith == kSecondIntegrationVersion;
  TBlockReader reader(file);
  while (count > 0) {
    reader.ReadBlock();
    const int64_t blockValues = std::min(count, TVariant::kBlockValues);
    int width = TVariant::kWidest;
    TUnsigned first = 0;
    TUnsigned second = 0;
    for (int64_t i = 0; i < blockValues;) {
      // Only a change read at the widest width can get here with a bad value: 0x1FF gives (0x1FF +
      // 1) & 0xFF = 0.
      if (width < 1 || width > TVariant::kWidest) {
        throw TReadableException(TString(TVariant::kIllegalWidth));
      }
      const uint32_t v = reader.ReadBits(width);
      if (width <= 6) {
        if (v == 1u << (width - 1)) {
          width = ChangedWidth(reader.ReadBits(TVariant::kShortChangeBits) + 1, width);
          continue;
        }
      } else if (width < TVariant::kWidest) {
        // For 8-bit data at width 7, border is 255 >> 2 = 63 and low is 59, so codes 60 to 67 are
        // changes numbered 1 to 8. Code 66 is number 7, which skips the current width and gives 8.
        const uint32_t border = ((1u << kValueBits) - 1) >> (TVariant::kWidest - width);
        const uint32_t low = border - TVariant::kBorderHalf;
        if (v > low && v <= low + 2 * TVariant::kBorderHalf) {
          width = ChangedWidth(v - low, width);
          continue;
        }
      } else if (v & (1u << kValueBits)) {
        width = int((v + 1) & 0xFF);
        continue;
      }
      const int32_t delta = width < kValueBits ? SignExtend(v, width) : int32_t(TValue(TUnsigned(v)));
      // The sums are unsigned so that they wrap around at the sample's width.
      first = TUnsigned(first + TUnsigned(delta));
      second = TUnsigned(second + first);
      destination[i++] = TValue(secondSums ? second : first);
    }
    destination += blockValues;
    count -= blockValues;
  }
}

}  // namespace

void TBlockReader::ReadBlock() {
  uint8_t size[2];
  mFile.ReadByteArray(size, 2);
  try {
    mBlock.resize(size_t(size[0]) | size_t(size[1]) << 8);
  } catch (const std::bad_alloc&) {
    throw TOutOfMemoryException();
  }
  mFile.ReadByteArray(mBlock.data(), int64_t(mBlock.size()));
  mBitPosition = 0;
}

uint32_t TBlockReader::ReadBits(int count) {
  // Checked before any bit is taken, so a failed read leaves the position unchanged.
  if (mBitPosition + size_t(count) > mBlock.size() * 8) {
    ThrowUnexpectedEndOfFile();
  }
  uint64_t result = 0;
  for (int taken = 0; taken < count;) {
    const int shift = int(mBitPosition & 7);
    const int bits = std::min(8 - shift, count - taken);
    result |= uint64_t((mBlock[mBitPosition >> 3] >> shift) & ((1u << bits) - 1)) << taken;
    taken += bits;
    mBitPosition += size_t(bits);
  }
  return uint32_t(result);
}

void Decompress8(TFile& file, int8_t* destination, int64_t count, int compatibleWith) {
  Decompress<TEightBit>(file, destination, count, compatibleWith);
}

void Decompress16(TFile& file, int16_t* destination, int64_t count, int compatibleWith) {
  Decompress<TSixteenBit>(file, destination, count, compatibleWith);
}

}  // namespace velmora::ItSampleDecompressor
