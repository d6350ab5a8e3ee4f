/*
 * Paints a square test picture pixel by pixel, then passes it with its hot spot to the skin image
 * generator, which returns the bytes in the storage that fits the picture kind.
 */
#include "CursorFixtures.h"

#include "gui/skins/SkinImageGenerator.h"

namespace velmora {

namespace CursorFixtures {

std::vector<uint8_t> CursorBytes(TPicture picture, int size, int hotX, int hotY) {
  using SkinImages::TCursorStorage;
  TSkinPicture image(size, size, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      switch (picture) {
        case TPicture::kDib32:
        // The top byte of a pixel is alpha, so 0u is fully transparent and 0xFFFF0000u opaque red.
        // Both 32-bit kinds share these pixels and differ only in the storage chosen below.
        case TPicture::kDib32MaskOnly: image.At(x, y) = x == 0 ? 0u : 0xFFFF0000u; break;
        case TPicture::kDib1: image.At(x, y) = y == 0 ? 0u : 0xFF000000u; break;
        case TPicture::kPng: image.At(x, y) = 0x800000FFu; break;
      }
    }
  }
  const TCursorStorage storage = picture == TPicture::kDib32 ? TCursorStorage::kDib32
                                 : picture == TPicture::kDib32MaskOnly
                                     ? TCursorStorage::kDib32MaskOnly
                                 : picture == TPicture::kDib1 ? TCursorStorage::kDib1
                                                              : TCursorStorage::kPng;
  return SkinImages::CursorBytes(image, hotX, hotY, storage);
}

}  // namespace CursorFixtures

}  // namespace velmora
