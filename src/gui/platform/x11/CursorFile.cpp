/*
 * Decodes a Windows cursor file into one picture with its hot spot. ReadCursorFile loads the bytes
 * and passes them to ReadCursorImage, which checks the directory, picks one entry and hands its
 * data to ReadPng or ReadDib according to the signature. The decoders fill a temporary that is
 * moved to the caller at the very end, so a failed read leaves the caller's image as it was.
 * Read16 and Read32 assemble little-endian values byte by byte, so fields need no alignment, but
 * they check no bounds: the caller must have done so.
 */
#include "gui/platform/x11/CursorFile.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/files/File.h"

namespace velmora {

namespace {

constexpr int kStandardSize = 32;

uint32_t Read16(const uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

uint32_t Read32(const uint8_t* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

bool ReadPng(const uint8_t* data, size_t size, TCursorImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return false;
  png.format = PNG_FORMAT_BGRA;
  // The size is known after the first libpng call and is checked before pixels are allocated for
  // it. From here on libpng holds state, so an early return has to free it.
  if (png.width == 0 || png.height == 0 || png.width > 256 || png.height > 256) {
    png_image_free(&png);
    return false;
  }
  image.mWidth = static_cast<int>(png.width);
  image.mHeight = static_cast<int>(png.height);
  // The row stride of 0 passed below means rows packed without gaps, which is how this buffer is
  // sized.
  image.mPixels.assign(static_cast<size_t>(image.mWidth) * image.mHeight, 0);
  // BGRA bytes are ARGB words on a little-endian machine.
  if (!png_image_finish_read(&png, nullptr, image.mPixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return true;
}

// A DIB of the picture: the header's height counts the colour rows and the
// AND mask's rows together.
bool ReadDib(const uint8_t* data, size_t size, TCursorImage& image) {
  if (size < 40 || Read32(data) < 40) return false;
  const uint32_t headerSize = Read32(data);
  const int width = static_cast<int>(Read32(data + 4));
  // A stored height of 64 means 32 picture rows. A negative height, which marks a top-down DIB, is
  // refused below.
  const int height = static_cast<int>(Read32(data + 8)) / 2;
  const uint32_t bitCount = Read16(data + 14);
  const uint32_t compression = Read32(data + 16);
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || compression != 0 ||
      (bitCount != 1 && bitCount != 32)) {
    return false;
  }
  uint32_t paletteCount = 0;
  if (bitCount == 1) {
    // A stored count of 0 stands for the full palette of a 1-bit picture, two entries.
    paletteCount = Read32(data + 32) ? Read32(data + 32) : 2;
    if (paletteCount > 2) return false;
  }
  // Rows are padded to whole 4-byte words: 33 one-bit pixels need (33 + 31) / 32 = 2 words, so 8
  // bytes.
  const size_t colourPitch = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
  const size_t maskPitch = ((static_cast<size_t>(width) + 31) / 32) * 4;
  const size_t palette = headerSize;
  const size_t colours = palette + paletteCount * 4;
  // A 32 by 32 one-bit picture with a 40-byte header has its colours at 48 and its mask at 48 + 4
  // * 32 = 176, ending at 304.
  const size_t mask = colours + colourPitch * height;
  // 32-bit pictures may leave the mask out; their alpha is enough.
  const bool hasMask = mask + maskPitch * height <= size;
  // The palette and colour rows lie before the mask, so this one comparison bounds them too; the
  // loops below read without further checks.
  if (mask > size || (!hasMask && bitCount == 1)) return false;
  image.mWidth = width;
  image.mHeight = height;
  image.mPixels.assign(static_cast<size_t>(width) * height, 0);
  bool anyAlpha = false;
  for (int row = 0; row < height; ++row) {
    // Bottom-up rows.
    const uint8_t* colourRow = data + colours + colourPitch * (height - 1 - row);
    const uint8_t* maskRow = data + mask + maskPitch * (height - 1 - row);
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1.
      const bool transparent = hasMask && (maskRow[x / 8] & (0x80 >> (x % 8)));
      uint32_t pixel = 0;
      if (bitCount == 32) {
        pixel = Read32(colourRow + x * 4);
        anyAlpha |= (pixel >> 24) != 0;
      } else {
        const int index = (colourRow[x / 8] & (0x80 >> (x % 8))) ? 1 : 0;
        // A palette may hold a single entry, in which case index 1 becomes black. The entry's
        // fourth byte is not alpha and is cut off.
        const uint32_t entry = static_cast<uint32_t>(index) < paletteCount
                                   ? Read32(data + palette + index * 4) & 0xFFFFFFu
                                   : 0u;
        // A set mask bit over a set colour bit inverts the screen, which
        // X cursors cannot: shown black.
        pixel = transparent ? (index ? 0xFF000000u : 0u) : (0xFF000000u | entry);
      }
      image.mPixels[static_cast<size_t>(row) * width + x] = pixel;
    }
  }
  // With every alpha at 0 the picture would be invisible, so its alpha is rebuilt from the mask;
  // without a mask all pixels become opaque.
  if (bitCount == 32 && !anyAlpha) {
    for (int row = 0; row < height; ++row) {
      const uint8_t* maskRow = data + mask + maskPitch * (height - 1 - row);
      for (int x = 0; x < width; ++x) {
        const bool transparent = hasMask && (maskRow[x / 8] & (0x80 >> (x % 8)));
        uint32_t& pixel = image.mPixels[static_cast<size_t>(row) * width + x];
        pixel = transparent ? 0u : (pixel | 0xFF000000u);
      }
    }
  }
  return true;
}

}  // namespace

bool ReadCursorImage(const std::vector<uint8_t>& bytes, TCursorImage& image) {
  const size_t size = bytes.size();
  const uint8_t* data = bytes.data();
  if (size < 6 || Read16(data) != 0 || Read16(data + 2) != 2) return false;
  const size_t count = Read16(data + 4);
  if (count == 0 || 6 + count * 16 > size) return false;
  size_t best = count;
  int bestDistance = 0;
  for (size_t index = 0; index < count; ++index) {
    const uint8_t* entry = data + 6 + index * 16;
    const int width = entry[0] ? entry[0] : 256;
    const int distance = std::abs(width - kStandardSize);
    // best == count means nothing is chosen yet. The comparison is strict, so of widths 16 and 48,
    // both 16 away from 32, the earlier entry wins.
    if (best == count || distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  const uint8_t* entry = data + 6 + best * 16;
  const size_t length = Read32(entry + 8);
  const size_t offset = Read32(entry + 12);
  // Subtracting after the offset check cannot wrap, whereas offset + length could. The signature
  // comparison needs at least 8 bytes.
  if (offset >= size || length > size - offset || length < 8) return false;
  TCursorImage read;
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const bool ok = std::memcmp(data + offset, kPngSignature, 8) == 0
                      ? ReadPng(data + offset, length, read)
                      : ReadDib(data + offset, length, read);
  if (!ok) return false;
  // A hot spot outside the picture is pulled to its edge: 40 in a 32-pixel width becomes 31.
  read.mHotSpotX = std::min(static_cast<int>(Read16(entry + 4)), read.mWidth - 1);
  read.mHotSpotY = std::min(static_cast<int>(Read16(entry + 6)), read.mHeight - 1);
  image = std::move(read);
  return true;
}

bool ReadCursorFile(const TString& path, TCursorImage& image) {
  TFile file(path);
  if (!file.Open(TFile::kRead)) return false;
  const int64_t size = file.Size();
  // Files above 16 MiB are refused before memory is allocated for them.
  if (size <= 0 || size > (1 << 24)) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  int64_t count = size;
  return file.Read(bytes.data(), count) && count == size && ReadCursorImage(bytes, image);
}

}  // namespace velmora
