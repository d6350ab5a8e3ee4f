#include "gui/platform/surface/PixelCopy.h"

#include <algorithm>
#include <cstring>

#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"

namespace velmora {

namespace {

using TPixel24 = char[3];

// Clones are resolved while the program loads, before ThreadSanitizer's
// runtime is ready for their instrumented resolvers: those builds keep the
// default version only.
#if defined(__SANITIZE_THREAD__)
#define VELMORA_VECTOR_CLONES
#else
#define VELMORA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// The 16.16 fixed-point source offset of destination step `index`.
inline int FixedStepOffset(int index, int64_t step) {
  return static_cast<int>((index * step) >> 16);
}

// Scales each byte of the row by 1 - a as d * ia / 255 rounded, then
// adds the premultiplied colour byte with saturation: both passes of the
// translucent fill in one, in 16-bit lanes the compiler vectorises, also
// for the wider vectors of processors that have them. `pattern` holds
// the colour bytes of `chunk` bytes of pixels.
// BlendByte on the four bytes of a pixel at once, in 16-bit lanes of one
// word; `add` holds the colour bytes spread the same way.
inline uint32_t BlendPixelBytes(uint32_t pixel, uint64_t add, uint64_t ia) {
  constexpr uint64_t kLow = 0x00FF00FF00FF00FFull, kOnes = 0x0001000100010001ull;
  const uint64_t x = (pixel & 0xFFull) | (uint64_t(pixel & 0xFF00u) << 8) |
                     (uint64_t(pixel & 0xFF0000u) << 16) | (uint64_t(pixel & 0xFF000000u) << 24);
  const uint64_t t = x * ia;
  const uint64_t high = (t >> 8) & kLow, low = t & kLow;
  uint64_t sum = high + (((low + high + kOnes) >> 8) & kLow) + add;
  sum = (sum | (((sum >> 8) & kOnes) * 0xFF)) & kLow;
  return uint32_t(sum & 0xFF) | uint32_t((sum >> 8) & 0xFF00) | uint32_t((sum >> 16) & 0xFF0000) |
         uint32_t((sum >> 24) & 0xFF000000u);
}

inline uint8_t BlendByte(uint8_t byte, uint8_t add, uint16_t ia) {
  // (t + (t >> 8) + 1) >> 8 split at the byte, so no lane needs more than
  // 16 bits.
  const uint16_t t = static_cast<uint16_t>(byte * ia);
  const uint16_t high = t >> 8, low = t & 0xFF;
  const uint16_t scaled = static_cast<uint16_t>(high + ((low + high + 1) >> 8));
  const uint16_t sum = static_cast<uint16_t>(scaled + add);
  return static_cast<uint8_t>(sum > 255 ? 255 : sum);
}

VELMORA_VECTOR_CLONES void BlendRow(uint8_t* __restrict row, int count,
                                    const uint8_t* __restrict pattern, int chunk, uint16_t ia) {
  for (int start = 0; start < count; start += chunk) {
    uint8_t* bytes = row + start;
    const int n = std::min(chunk, count - start);
    for (int i = 0; i < n; ++i) bytes[i] = BlendByte(bytes[i], pattern[i], ia);
  }
}

// Store the value in `count` units, in the widest vectors the processor
// has.
VELMORA_VECTOR_CLONES void FillUnits(uint16_t* units, int count, uint16_t value) {
  for (int i = 0; i < count; ++i) units[i] = value;
}
VELMORA_VECTOR_CLONES void FillUnits(uint32_t* units, int count, uint32_t value) {
  for (int i = 0; i < count; ++i) units[i] = value;
}

}  // namespace

// One copier per pixel size; TPixel is unsigned short, char[3] or unsigned
// int. The 16- and 32-bit pitches count pixels, the 24-bit pitch bytes.
template <typename TPixel>
class TPixelCopyT final : public TPixelCopy {
  static constexpr bool kIs24 = std::is_array_v<TPixel>;
  static constexpr bool kIs32 = std::is_same_v<TPixel, unsigned int>;
  using TUnit = std::conditional_t<kIs24, uint8_t, TPixel>;
  static constexpr int kUnitsPerPixel = kIs24 ? 3 : 1;

 public:
  TPixelCopyT(const TPixelFormatDescription& format, uint8_t* pixels, int pitch)
      : TPixelCopy(format, pitch), mpPixels(reinterpret_cast<TUnit*>(pixels)) {}

  uint32_t PackedPixel(const TPoint& point) const override { return Read(At(point.mX, point.mY)); }
  void SetPackedPixel(const TPoint& point, uint32_t packed) override {
    Write(At(point.mX, point.mY), packed);
  }

  void VerticalLine(const TPoint& point, int length, uint32_t packed) override {
    for (int i = 0; i < length; ++i) Write(At(point.mX, point.mY + i), packed);
  }
  void HorizontalLine(const TPoint& point, int length, uint32_t packed) override {
    if (length > 0) FillRow(At(point.mX, point.mY), length, packed);
  }

  void FillRect(const TRect& rect, uint32_t packed) override {
    if constexpr (kIs32) packed = (packed & 0x00FFFFFFu) | 0xFF000000u;
    for (int y = 0; y < rect.mHeight; ++y) FillRow(At(rect.mX, rect.mY + y), rect.mWidth, packed);
  }

  void BlendFillRect(const TRect& rect, uint32_t packed, float opacity) override {
    const uint32_t a = static_cast<uint32_t>(ClampByte(TruncToInt(opacity * 255.0f)));
    const uint32_t ia = 255 - a;
    if constexpr (kIs24 || kIs32) {
      // The colour bytes premultiplied by a, repeated over a chunk of
      // pixels so that whole chunks blend in one vectorised loop.
      constexpr int kBytes = kIs24 ? 3 : 4;
      constexpr int kChunk = 64 * kBytes;
      const uint8_t add[4] = {static_cast<uint8_t>((a * (packed & 0xFF)) >> 8),
                              static_cast<uint8_t>((a * ((packed >> 8) & 0xFF)) >> 8),
                              static_cast<uint8_t>((a * ((packed >> 16) & 0xFF)) >> 8), 255};
      if (rect.mWidth == 1) {
        // A column (a curve's fill) is a row of one pixel per line: the
        // vectorised row costs more to set up than it saves.
        if constexpr (kIs32) {
          const uint64_t spread = uint64_t(add[0]) | (uint64_t(add[1]) << 16) |
                                  (uint64_t(add[2]) << 32) | (uint64_t(add[3]) << 48);
          for (int y = 0; y < rect.mHeight; ++y) {
            TUnit* pixel = At(rect.mX, rect.mY + y);
            *pixel = BlendPixelBytes(*pixel, spread, ia);
          }
          return;
        }
        for (int y = 0; y < rect.mHeight; ++y) {
          uint8_t* pixel = reinterpret_cast<uint8_t*>(At(rect.mX, rect.mY + y));
          for (int i = 0; i < kBytes; ++i) {
            pixel[i] = BlendByte(pixel[i], add[i], static_cast<uint16_t>(ia));
          }
        }
        return;
      }
      uint8_t pattern[kChunk];
      for (int i = 0; i < kChunk; ++i) pattern[i] = add[i % kBytes];
      for (int y = 0; y < rect.mHeight; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(At(rect.mX, rect.mY + y));
        BlendRow(row, rect.mWidth * kBytes, pattern, kChunk, static_cast<uint16_t>(ia));
      }
    } else {
      // 16 bits widened to 8-bit channels: RGB565 keeps six green bits,
      // RGB555 five and clears bit 15.
      const bool is565 = mFormat.mFormatId == TPixelFormatId::kRgb565;
      const uint32_t redShift = is565 ? 8 : 7, greenShift = is565 ? 3 : 2;
      const uint32_t greenMask = is565 ? 0xFC : 0xF8, keep = is565 ? 0xFFFF : 0x7FFF;
      const uint32_t r = (packed >> redShift) & 0xF8, g = (packed >> greenShift) & greenMask,
                     b = (packed & 0x1F) << 3;
      for (int y = 0; y < rect.mHeight; ++y) {
        TUnit* row = At(rect.mX, rect.mY + y);
        for (int x = 0; x < rect.mWidth; ++x) {
          const uint32_t d = row[x];
          const uint32_t dr = (((d >> redShift) & 0xF8) * ia + r * a) >> 8;
          const uint32_t dg = (((d >> greenShift) & greenMask) * ia + g * a) >> 8;
          const uint32_t db = (((d & 0x1F) << 3) * ia + b * a) >> 8;
          row[x] = static_cast<TUnit>(
              (((dr & 0xF8) << redShift) | ((dg & greenMask) << greenShift) | (db >> 3)) & keep);
        }
      }
    }
  }

  void Copy(const TPoint& point, const TSurface& source, const TRect& sourceRect) override {
    const size_t bytes = static_cast<size_t>(sourceRect.mWidth) * sizeof(TUnit) * kUnitsPerPixel;
    for (int y = 0; y < sourceRect.mHeight; ++y) {
      std::memmove(At(point.mX, point.mY + y), SourceAt(source, sourceRect.mX, sourceRect.mY + y),
                   bytes);
    }
  }

  void ScaledCopy(const TRect& destRect, const TSurface& source, const TRect& sourceRect) override {
    if constexpr (kIs24) {
      const int64_t stepX =
          (static_cast<int64_t>(sourceRect.mWidth) << 16) / std::max(destRect.mWidth, 1);
      const int64_t stepY =
          (static_cast<int64_t>(sourceRect.mHeight) << 16) / std::max(destRect.mHeight, 1);
      for (int i = 0; i < destRect.mHeight; ++i) {
        const int sy = sourceRect.mY + FixedStepOffset(i, stepY);
        TUnit* row = At(destRect.mX, destRect.mY + i);
        for (int j = 0; j < destRect.mWidth; ++j) {
          std::memcpy(row + 3 * j, SourceAt(source, sourceRect.mX + FixedStepOffset(j, stepX), sy),
                      3);
        }
      }
    } else {
      const TStretchSteps steps(destRect, sourceRect);
      for (int i = 0; i < destRect.mHeight; ++i) {
        const int sy = sourceRect.mY + RoundHalfAway(i * steps.mStepY);
        const TUnit* sourceRow = SourceAt(source, sourceRect.mX, sy);
        TUnit* row = At(destRect.mX, destRect.mY + i);
        for (int j = 0; j < destRect.mWidth; ++j)
          row[j] = sourceRow[RoundHalfAway(j * steps.mStepX)];
      }
    }
  }

  void KeyedCopy(const TPoint& point, const TSurface& source, const TRect& sourceRect) override {
    uint32_t key = source.PackColor(source.ColorKey());
    uint32_t compareMask = kIs32 ? 0x00FFFFFFu : (kIs24 ? 0xFFFFFFFFu : 0xFFFFu);
    key &= compareMask;
    for (int y = 0; y < sourceRect.mHeight; ++y) {
      const TUnit* from = SourceAt(source, sourceRect.mX, sourceRect.mY + y);
      TUnit* to = At(point.mX, point.mY + y);
      for (int x = 0; x < sourceRect.mWidth; ++x) {
        const uint32_t value = Read(from + x * kUnitsPerPixel);
        if ((value & compareMask) != key) Write(to + x * kUnitsPerPixel, value);
      }
    }
  }

 private:
  TUnit* At(int x, int y) const {
    return mpPixels + static_cast<ptrdiff_t>(y) * mPitch +
           static_cast<ptrdiff_t>(x) * kUnitsPerPixel;
  }
  // The source's own pixels, with its byte pitch in this copier's units.
  static const TUnit* SourceAt(const TSurface& source, int x, int y) {
    const uint8_t* row = source.Pixels() + static_cast<ptrdiff_t>(y) * SourceBytePitch(source);
    return reinterpret_cast<const TUnit*>(row) + static_cast<ptrdiff_t>(x) * kUnitsPerPixel;
  }
  static ptrdiff_t SourceBytePitch(const TSurface& source) {
    if constexpr (kIs32) return source.Pitch() & ~3;
    if constexpr (kIs24) return source.Pitch();
    return source.Pitch() & ~1;
  }
  static uint32_t Read(const TUnit* p) {
    if constexpr (kIs24) return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    return *p;
  }
  static void Write(TUnit* p, uint32_t packed) {
    if constexpr (kIs24) {
      p[0] = static_cast<uint8_t>(packed);
      p[1] = static_cast<uint8_t>(packed >> 8);
      p[2] = static_cast<uint8_t>(packed >> 16);
    } else {
      *p = static_cast<TUnit>(packed);
    }
  }
  static void FillRow(TUnit* row, int count, uint32_t packed) {
    if constexpr (kIs24) {
      const uint8_t b0 = static_cast<uint8_t>(packed), b1 = static_cast<uint8_t>(packed >> 8),
                    b2 = static_cast<uint8_t>(packed >> 16);
      for (int i = 0; i < count; ++i) {
        row[3 * i] = b0;
        row[3 * i + 1] = b1;
        row[3 * i + 2] = b2;
      }
    } else {
      FillUnits(row, count, static_cast<TUnit>(packed));
    }
  }

  TUnit* mpPixels;
};

TPtr<TPixelCopy> CreatePixelCopy(const TPixelFormatDescription& format, uint8_t* pixels,
                                 int bytePitch) {
  if (format.mBitsPerPixel == 24)
    return TPtr<TPixelCopy>(new TPixelCopyT<TPixel24>(format, pixels, bytePitch));
  if (format.mBitsPerPixel == 32) {
    return TPtr<TPixelCopy>(new TPixelCopyT<unsigned int>(format, pixels, bytePitch >> 2));
  }
  return TPtr<TPixelCopy>(new TPixelCopyT<unsigned short>(format, pixels, bytePitch >> 1));
}

}  // namespace velmora
