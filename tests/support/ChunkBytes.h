#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

namespace VelmoraTest {

// Bytes of an older binary file's record, little-endian: tags with their
// terminating zero, 32-bit words, floats as their bit patterns, bytes.
class TChunkBytes {
 public:
  TChunkBytes& Tag(const std::string& tag) {
    mBytes.insert(mBytes.end(), tag.begin(), tag.end());
    mBytes.push_back(0);
    return *this;
  }
  TChunkBytes& Int(int32_t value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
      mBytes.push_back(uint8_t(bits >> shift));
    }
    return *this;
  }
  TChunkBytes& Float(float value) { return Int(std::bit_cast<int32_t>(value)); }
  TChunkBytes& Byte(uint8_t value) {
    mBytes.push_back(value);
    return *this;
  }
  // A string as the older formats write it: its length with the zero, the
  // bytes and the zero.
  TChunkBytes& String(const std::string& text) {
    Int(int32_t(text.size()) + 1);
    mBytes.insert(mBytes.end(), text.begin(), text.end());
    mBytes.push_back(0);
    return *this;
  }
  TChunkBytes& Int16(int16_t value) {
    mBytes.push_back(uint8_t(uint16_t(value)));
    mBytes.push_back(uint8_t(uint16_t(value) >> 8));
    return *this;
  }
  // `size` bytes: the text, padded with zeros (cut when longer).
  TChunkBytes& Fixed(const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      mBytes.push_back(i < text.size() ? uint8_t(text[i]) : 0);
    }
    return *this;
  }
  TChunkBytes& Bytes(const std::vector<uint8_t>& bytes) {
    mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  TChunkBytes& Append(const TChunkBytes& other) { return Bytes(other.mBytes); }
  size_t Size() const { return mBytes.size(); }

  std::vector<uint8_t> mBytes;
};

}  // namespace VelmoraTest

}  // namespace velmora
