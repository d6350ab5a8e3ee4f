// Compressed IT sample data through the decompressor. The first byte picks
// the variant (bit 0: 16-bit, bit 1: second sums), the next two the value
// count; the blocks follow.

#include <vector>

#include "FuzzSupport.h"
#include "files/ItSampleDecompressor.h"
#include "files/modules/ItSampleCompressor.h"
#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"

namespace velmora::VelmoraFuzz {

namespace {

constexpr size_t kHeaderBytes = 3;

// Builds what TestOneInput takes apart, the count's low byte first: 600 is 0x258 and gives 0x58,
// 0x02. Counts above 65535 would lose their upper bits.
std::vector<uint8_t> Input(int variant, size_t count, const std::vector<uint8_t>& blocks) {
  std::vector<uint8_t> input = {uint8_t(variant), uint8_t(count & 0xFF), uint8_t(count >> 8)};
  input.insert(input.end(), blocks.begin(), blocks.end());
  return input;
}

}  // namespace

void PrepareTarget() {}

void TestOneInput(const uint8_t* data, size_t size) {
  // Without the three header bytes there is no variant or count. Exactly three bytes give an empty
  // file, which still goes to the decompressor.
  if (size < kHeaderBytes) return;
  const bool sixteenBit = (data[0] & 1) != 0;
  const int version = (data[0] & 2) != 0 ? ItSampleDecompressor::kSecondIntegrationVersion : 0x214;
  // Sized exactly, so that a write past the count shows.
  const size_t count = size_t(data[1]) | size_t(data[2]) << 8;
  TString path;
  if (!WriteInputFile(data + kHeaderBytes, size - kHeaderBytes, ".its", path)) return;
  TFile file(path);
  if (!file.Open(TFile::kRead)) return;
  try {
    // The count is in values, not bytes: 600 takes a buffer of 1200 bytes here and 600 in the
    // other branch.
    if (sixteenBit) {
      std::vector<int16_t> values(count);
      ItSampleDecompressor::Decompress16(file, values.data(), int64_t(count), version);
    } else {
      std::vector<int8_t> values(count);
      ItSampleDecompressor::Decompress8(file, values.data(), int64_t(count), version);
    }
  } catch (const TReadableException&) {
    // Short or broken data: refused.
  }
}

void WriteSeedInputs(const std::string& folder) {
  std::vector<int8_t> eight;
  std::vector<int16_t> sixteen;
  for (int i = 0; i < 600; ++i) {
    // Quiet stretches alternate with wild ones, so the compressor meets both small and large
    // steps: i = 24 gives 3, i = 25 gives 925 & 0xFF = 157, stored as -99. The 16-bit values do
    // the same with a ramp and a wrapping product.
    eight.push_back(int8_t(i % 50 < 25 ? i % 7 : (i * 37) & 0xFF));
    sixteen.push_back(int16_t(i % 90 < 60 ? i * 3 : i * 7919));
  }
  // Two packings in two widths give four seeds, variants 0 to 3; variant 3 becomes 16-second.its.
  for (const bool second : {false, true}) {
    const int variant = second ? 2 : 0;
    const std::vector<uint8_t> eightBlocks = VelmoraTest::CompressItSample8(eight, second);
    const std::vector<uint8_t> sixteenBlocks = VelmoraTest::CompressItSample16(sixteen, second);
    const std::vector<uint8_t> inputs[] = {Input(variant, eight.size(), eightBlocks),
                                           Input(variant | 1, sixteen.size(), sixteenBlocks)};
    for (const std::vector<uint8_t>& input : inputs) {
      const std::string name =
          std::string(input[0] & 1 ? "16" : "8") + (second ? "-second" : "-first") + ".its";
      WriteSeed(folder, name, input.data(), input.size());
    }
  }
}

}  // namespace velmora::VelmoraFuzz
