#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velmora {

namespace VelmoraTest {

// The bytes of a tracker module as the tests write them: numbers of either
// byte order, texts of fixed width, and patches of offsets known only later.
class TModuleBytes {
 public:
  TModuleBytes& U8(int value) {
    mBytes.push_back(uint8_t(value));
    return *this;
  }
  TModuleBytes& U16LE(uint32_t value) { return U8(int(value & 0xFF)).U8(int(value >> 8 & 0xFF)); }
  TModuleBytes& U16BE(uint32_t value) { return U8(int(value >> 8 & 0xFF)).U8(int(value & 0xFF)); }
  TModuleBytes& U32LE(uint32_t value) { return U16LE(value & 0xFFFF).U16LE(value >> 16); }
  TModuleBytes& U32BE(uint32_t value) { return U16BE(value >> 16).U16BE(value & 0xFFFF); }
  // The text cut or zero-filled to `width` bytes.
  TModuleBytes& Text(const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) {
      U8(i < text.size() ? uint8_t(text[i]) : 0);
    }
    return *this;
  }
  TModuleBytes& Bytes(const std::vector<uint8_t>& bytes) {
    mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  TModuleBytes& Bytes(std::initializer_list<int> bytes) {
    for (const int byte : bytes) {
      U8(byte);
    }
    return *this;
  }
  TModuleBytes& Zeros(size_t count) {
    mBytes.resize(mBytes.size() + count, 0);
    return *this;
  }

  size_t Size() const { return mBytes.size(); }
  const std::vector<uint8_t>& Data() const { return mBytes; }

  void PatchU16LE(size_t position, uint32_t value) {
    mBytes.at(position) = uint8_t(value & 0xFF);
    mBytes.at(position + 1) = uint8_t(value >> 8 & 0xFF);
  }
  void PatchU32LE(size_t position, uint32_t value) {
    PatchU16LE(position, value & 0xFFFF);
    PatchU16LE(position + 2, value >> 16);
  }

 private:
  std::vector<uint8_t> mBytes;
};

}  // namespace VelmoraTest

}  // namespace velmora
