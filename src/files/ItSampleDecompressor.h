#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

class TFile;

// Impulse Tracker's compressed sample data: blocks of variable-width deltas,
// integrated once, or twice by modules made compatible with version 0x215.
// Each channel of a sample is its own run of blocks.
namespace ItSampleDecompressor {

// The compatible-with version whose samples integrate twice.
constexpr int kSecondIntegrationVersion = 0x215;

// What sets the 8-bit and the 16-bit variant apart. A width of kWidest bits
// holds a whole value plus the width-change mark; widths below it reserve
// the 2 * kBorderHalf values around their top border for width changes.
struct TEightBit {
  using TValue = int8_t;
  static constexpr int64_t kBlockValues = 0x8000;
  static constexpr int kWidest = 9;
  static constexpr int kShortChangeBits = 3;
  static constexpr uint32_t kBorderHalf = 4;
  static constexpr const char16_t* kIllegalWidth = u"Error while decompressing a sample!";
};
struct TSixteenBit {
  using TValue = int16_t;
  static constexpr int64_t kBlockValues = 0x4000;
  static constexpr int kWidest = 17;
  static constexpr int kShortChangeBits = 4;
  static constexpr uint32_t kBorderHalf = 8;
  static constexpr const char16_t* kIllegalWidth = u"Error while decompressing a sample (illegal width)!";
};

// Decode `count` values from the blocks at the file's position, leaving it
// behind the last block read. Throws TReadableException for short or
// broken data, with the values decoded so far written.
void Decompress8(TFile& file, int8_t* destination, int64_t count, int compatibleWith);
void Decompress16(TFile& file, int16_t* destination, int64_t count, int compatibleWith);

// One block of the file at a time, taken bit by bit, lowest bit first.
class TBlockReader {
 public:
  explicit TBlockReader(TFile& file) : mFile(file) {}

  // A 16-bit little-endian byte count, then that many bytes.
  void ReadBlock();
  // The next `count` bits (1 to 32); reading past the block's bytes throws
  // "Unexpected end of file!".
  uint32_t ReadBits(int count);

 private:
  TFile& mFile;
  std::vector<uint8_t> mBlock;
  size_t mBitPosition = 0;
};

}  // namespace ItSampleDecompressor

}  // namespace velmora
