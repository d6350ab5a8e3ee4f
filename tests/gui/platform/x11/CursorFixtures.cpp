#include "CursorFixtures.h"

#include <png.h>

#include <cstring>

#include "foundation/files/File.h"

namespace velmora {

namespace CursorFixtures {

namespace {

void Put16(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

std::vector<uint8_t> DibBytes(TPicture picture, int size) {
  const int bits = picture == TPicture::kDib1 ? 1 : 32;
  std::vector<uint8_t> bytes;
  Put32(bytes, 40);
  Put32(bytes, static_cast<uint32_t>(size));
  Put32(bytes, static_cast<uint32_t>(size * 2));
  Put16(bytes, 1);
  Put16(bytes, static_cast<uint32_t>(bits));
  for (int field = 0; field < 6; ++field) Put32(bytes, 0);
  if (bits == 1) {
    Put32(bytes, 0x000000);  // black
    Put32(bytes, 0xFFFFFF);  // white
  }
  const int colourPitch = ((size * bits + 31) / 32) * 4;
  const int maskPitch = ((size + 31) / 32) * 4;
  // Bottom-up: the last row of the file is the top row.
  for (int row = size - 1; row >= 0; --row) {
    for (int x = 0; x < size; ++x) {
      if (bits == 32) {
        // Red; with real alpha unless the mask alone tells transparency.
        const bool clear = x == 0;
        const uint32_t alpha = picture == TPicture::kDib32 ? (clear ? 0u : 0xFFu) : 0u;
        Put32(bytes, (alpha << 24) | (clear ? 0u : 0xFF0000u));
      }
    }
    if (bits == 1) bytes.insert(bytes.end(), static_cast<size_t>(colourPitch), 0);
  }
  for (int row = size - 1; row >= 0; --row) {
    std::vector<uint8_t> mask(static_cast<size_t>(maskPitch), 0);
    for (int x = 0; x < size; ++x) {
      const bool clear = bits == 1 ? row == 0 : x == 0;
      if (clear) mask[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    bytes.insert(bytes.end(), mask.begin(), mask.end());
  }
  return bytes;
}

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

std::vector<uint8_t> PngBytes(int size) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, &AppendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(size) * 4);
  for (int x = 0; x < size; ++x) {
    row[static_cast<size_t>(x) * 4 + 2] = 0xFF;
    row[static_cast<size_t>(x) * 4 + 3] = 0x80;
  }
  for (int y = 0; y < size; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace

std::vector<uint8_t> CursorBytes(TPicture picture, int size, int hotX, int hotY) {
  const std::vector<uint8_t> image =
      picture == TPicture::kPng ? PngBytes(size) : DibBytes(picture, size);
  std::vector<uint8_t> bytes;
  Put16(bytes, 0);
  Put16(bytes, 2);
  Put16(bytes, 1);
  bytes.push_back(static_cast<uint8_t>(size));
  bytes.push_back(static_cast<uint8_t>(size));
  bytes.push_back(0);
  bytes.push_back(0);
  Put16(bytes, static_cast<uint32_t>(hotX));
  Put16(bytes, static_cast<uint32_t>(hotY));
  Put32(bytes, static_cast<uint32_t>(image.size()));
  Put32(bytes, 22);
  bytes.insert(bytes.end(), image.begin(), image.end());
  return bytes;
}

void WriteFile(const TString& path, const std::vector<uint8_t>& bytes) {
  TFile file(path);
  if (file.Open(TFile::kReadWriteNew)) {
    int64_t count = static_cast<int64_t>(bytes.size());
    file.Write(bytes.data(), count);
  }
}

}  // namespace CursorFixtures

}  // namespace velmora
