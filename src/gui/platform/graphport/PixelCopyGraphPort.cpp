/*
 * Turns image files into locked surfaces in the screen's pixel format. A load first settles the
 * scale, then copies the pixels from the cache when it holds the path, else reads the file and
 * decodes it through FreeImage, and small results enter the cache on the way out. At a scale above
 * 1 the same steps run on the file of that scale, or on the plain file, whose pixels are then
 * stretched. A failure to read, decode or create a surface is thrown as TReadableException rather
 * than answered with null.
 */
#include "gui/platform/graphport/PixelCopyGraphPort.h"

#include <algorithm>
#include <cstring>

#include "foundation/files/File.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/image/FreeImageLibrary.h"
#include "gui/platform/surface/AlphaMask.h"
#include "gui/platform/surface/PixelFormat.h"
#include "gui/platform/surface/ScaledSurface.h"
#include "gui/platform/surface/UiScale.h"

namespace velmora {

namespace {

[[noreturn]] void ThrowBitmapError(const char* pattern, const TString& path) {
  throw TReadableException(TString::Format(pattern, path));
}

// Only the ending of the name decides, in upper or lower case. The bytes are not looked at, and
// FreeImage is later told to decode them as this format.
FREE_IMAGE_FORMAT ImageFormatOfName(const TString& path) {
  if (path.EndsWithNoCase(".bmp")) return FIF_BMP;
  if (path.EndsWithNoCase(".png")) return FIF_PNG;
  if (path.EndsWithNoCase(".tiff") || path.EndsWithNoCase(".tif")) return FIF_TIFF;
  return FIF_UNKNOWN;
}

// The surface's format as its packing shows it.
TPixelFormatDescription FormatOfSurface(const TSurface& surface) {
  // Packing pure red, green and blue yields the three channel masks: with 5, 6 and 5 bits and red
  // on top they are 0xF800, 0x07E0 and 0x001F.
  return DescribePixelFormat(surface.BitsPerPixel(), surface.PackColor(TColor{255, 0, 0}),
                             surface.PackColor(TColor{0, 255, 0}),
                             surface.PackColor(TColor{0, 0, 255}));
}

// Converts the image to the surface's format; the old one is unloaded.
FIBITMAP* ConvertToSurfaceFormat(const TFreeImageApi& api, FIBITMAP* image,
                                 const TPixelFormatDescription& format) {
  // An image that already has this depth and these masks is handed back as it is, so the caller
  // owns exactly one bitmap in both cases.
  if (static_cast<int>(api.FreeImage_GetBPP(image)) == format.mBitsPerPixel &&
      api.FreeImage_GetRedMask(image) == format.mRedMask &&
      api.FreeImage_GetGreenMask(image) == format.mGreenMask &&
      api.FreeImage_GetBlueMask(image) == format.mBlueMask) {
    return image;
  }
  FIBITMAP* converted = nullptr;
  switch (format.mFormatId) {
    case TPixelFormatId::kRgb555: converted = api.FreeImage_ConvertTo16Bits555(image); break;
    case TPixelFormatId::kRgb565: converted = api.FreeImage_ConvertTo16Bits565(image); break;
    case TPixelFormatId::kBgr24: converted = api.FreeImage_ConvertTo24Bits(image); break;
    case TPixelFormatId::kBgra32: converted = api.FreeImage_ConvertTo32Bits(image); break;
  }
  // Unloaded before the result is checked, so that the throw below does not leak the source image.
  api.FreeImage_Unload(image);
  if (!converted) {
    throw TReadableException(
        ExpandProductMacros("Internal Error: Failed to convert a bitmap to the screens format."));
  }
  return converted;
}

}  // namespace

TPixelCopyGraphPort::~TPixelCopyGraphPort() = default;

bool TPixelCopyGraphPort::ReadImageFile(const TString& path, std::vector<uint8_t>& bytes) {
  TFile file(path);
  if (!file.Open(TFile::kRead)) {
    return false;
  }
  const int64_t size = file.Size();
  // An empty file counts as unreadable, so the decoder does not get an empty buffer.
  if (size <= 0) {
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  int64_t count = size;
  // A count that differs from the size after the read means failure, so a partly read file is not
  // decoded.
  return file.Read(bytes.data(), count) && count == size;
}

TPtr<TSurface> TPixelCopyGraphPort::LoadBitmapFile(const TString& path,
                                                   const TRestoreCallback& restoreCallback,
                                                   bool ignoreAlpha) {
  const int scale = DeviceScale();
  if (scale > 1) {
    return LoadScaledBitmap(path, restoreCallback, ignoreAlpha, scale);
  }
  return LoadDeviceBitmap(path, restoreCallback, ignoreAlpha);
}

TPtr<TSurface> TPixelCopyGraphPort::LoadScaledBitmap(const TString& path,
                                                     const TRestoreCallback& restoreCallback,
                                                     bool ignoreAlpha, int scale) {
  const TString scaledPath = ScaledImagePath(path, scale);
  // The cache is asked first, which spares a cached image the look at the disk.
  if (mBitmapCache.count(scaledPath) > 0 || TFile(scaledPath).Exists()) {
    const TPtr<TSurface> device = LoadDeviceBitmap(scaledPath, restoreCallback, ignoreAlpha);
    const TSurfaceSize size = device->Size();
    // The logical size must be whole: at scale 2 an image 33 pixels wide leaves a remainder of 1,
    // is logged, and the plain file is stretched instead.
    if (size.mWidth % scale == 0 && size.mHeight % scale == 0) {
      return ScaledSurfaceOver(device, scale);
    }
    TLog::Log("GraphPort", "Ignoring '%s': its size does not divide by %d.", scaledPath.CString(),
              scale);
  } else if (mStretchedImages.insert(path).second) {
    TLog::Log("GraphPort", "No image at %d x for '%s': stretching it.", scale, path.CString());
  }
  // Loaded at its own size through the cache, so a small image is decoded once even though the
  // stretching is repeated on each load.
  const TPtr<TSurface> small = LoadDeviceBitmap(path, restoreCallback, ignoreAlpha);
  const TSurfaceSize size = small->Size();
  const TSurfaceSize deviceSize{size.mWidth * scale, size.mHeight * scale};
  const TPtr<TSurface> device = CreateLockedDeviceSurface(deviceSize, restoreCallback);
  if (!device) {
    ThrowBitmapError("Failed to convert bitmap '%s' to an offscreen surface (unknown error)", path);
  }
  const TRect from{0, 0, size.mWidth, size.mHeight};
  const TRect to{0, 0, deviceSize.mWidth, deviceSize.mHeight};
  // Without smoothing the nearest pixel is taken: at scale 2 a 16 x 16 image becomes 32 x 32, each
  // pixel a 2 x 2 block.
  device->StretchBlit(to, small.Get(), from, 1.0f, false);
  // The blit covers the colours only. The mask is stretched separately over the same rectangles,
  // also unsmoothed, so that its edges stay on those of the pixels.
  if (const TAlphaMask* mask = small->AlphaMask()) {
    device->CreateAlphaMask(1.0f);
    device->AlphaMask()->StretchCopyFrom(to, *mask, from, false);
  }
  return ScaledSurfaceOver(device, scale);
}

TPtr<TSurface> TPixelCopyGraphPort::LoadDeviceBitmap(const TString& path,
                                                     const TRestoreCallback& restoreCallback,
                                                     bool ignoreAlpha) {
  const auto cached = mBitmapCache.find(path);
  if (cached != mBitmapCache.end()) {
    return LoadCachedBitmap(path, cached->second, restoreCallback, ignoreAlpha);
  }
  return DecodeBitmap(path, restoreCallback, ignoreAlpha);
}

TPtr<TSurface> TPixelCopyGraphPort::LoadCachedBitmap(const TString& path,
                                                     const TCachedBitmap& entry,
                                                     const TRestoreCallback& restoreCallback,
                                                     bool ignoreAlpha) {
  TPtr<TSurface> surface = CreateLockedDeviceSurface(entry.mSize, restoreCallback);
  if (!surface) {
    ThrowBitmapError(
        "Internal Error: Failed to create an offscreen surface for cached image file '%s'", path);
  }
  // The new surface may have another pitch than the one the entry was copied from; the smaller of
  // the two keeps each copy inside both rows.
  const size_t rowBytes = static_cast<size_t>(std::min(entry.mPitch, surface->Pitch()));
  for (int y = 0; y < entry.mSize.mHeight; ++y) {
    std::memcpy(surface->Pixels() + static_cast<ptrdiff_t>(y) * surface->Pitch(),
                entry.mPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(entry.mPitch),
                rowBytes);
  }
  if (!ignoreAlpha && entry.mAlpha.Size() > 0) {
    surface->CreateAlphaMask(1.0f);
    static_cast<TPixelCopyAlphaMask*>(surface->AlphaMask())->AssignBytes(entry.mAlpha);
  }
  return surface;
}

TPtr<TSurface> TPixelCopyGraphPort::DecodeBitmap(const TString& path,
                                                 const TRestoreCallback& restoreCallback,
                                                 bool ignoreAlpha) {
  const FREE_IMAGE_FORMAT fileFormat = ImageFormatOfName(path);
  // Refused before the disk is touched or FreeImage is loaded.
  if (fileFormat == FIF_UNKNOWN) {
    ThrowBitmapError("Failed to load bitmap '%s' (unsupported file format).", path);
  }
  std::vector<uint8_t> bytes;
  if (!ReadImageFile(path, bytes)) {
    ThrowBitmapError("Failed to load bitmap '%s' (file failed to open or maybe no longer exists).",
                     path);
  }
  const TFreeImageApi* pApi = LoadedFreeImage();
  if (!pApi) {
    throw TReadableException(
        TString::Format("Failed to load bitmap '%s' (%s).", path, FreeImageLoadError()));
  }
  const TFreeImageApi& api = *pApi;
  // FreeImage reads from this buffer without copying it, so `bytes` must stay alive and unchanged
  // until the memory handle is closed. It is declared earlier and therefore destroyed later.
  FIMEMORY* memory = api.FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
  TScopeExit closeMemory([&api, memory] { api.FreeImage_CloseMemory(memory); });
  // The size first, so that a header claiming a giant image allocates
  // nothing before the surface refuses it.
  FIBITMAP* header = api.FreeImage_LoadFromMemory(fileFormat, memory, FIF_LOAD_NOPIXELS);
  if (!header) {
    ThrowBitmapError("Failed to load bitmap '%s' (file failed to open or maybe no longer exists).",
                     path);
  }
  const TSurfaceSize size{static_cast<int>(api.FreeImage_GetWidth(header)),
                          static_cast<int>(api.FreeImage_GetHeight(header))};
  // Only the size was needed. Unloading here, before the surface is made, means a throw from there
  // leaves no bitmap behind.
  api.FreeImage_Unload(header);
  TPtr<TSurface> surface = CreateLockedDeviceSurface(size, restoreCallback);
  if (!surface) {
    ThrowBitmapError("Failed to convert bitmap '%s' to an offscreen surface (unknown error)", path);
  }
  // Reading the header moved the position in the memory stream; the full decode has to start at
  // the first byte again.
  api.FreeImage_SeekMemory(memory, 0, SEEK_SET);
  FIBITMAP* image = api.FreeImage_LoadFromMemory(fileFormat, memory, 0);
  if (!image) {
    ThrowBitmapError("Failed to load bitmap '%s' (file failed to open or maybe no longer exists).",
                     path);
  }
  // Captures `image` by reference, so at the end it unloads whatever the variable then holds: the
  // converted bitmap after the exchange below, or nothing while it is null.
  TScopeExit unload([&api, &image] { api.FreeImage_Unload(image); });
  // The surface was sized from the header, and the loops below use that size to index the decoded
  // rows, so a differing image would be read out of bounds.
  if (static_cast<int>(api.FreeImage_GetWidth(image)) != size.mWidth ||
      static_cast<int>(api.FreeImage_GetHeight(image)) != size.mHeight) {
    ThrowBitmapError("Failed to load bitmap '%s' (file failed to open or maybe no longer exists).",
                     path);
  }
  if (!ignoreAlpha && api.FreeImage_GetColorType(image) == FIC_RGBALPHA) {
    // The loop below steps four bytes per pixel, which holds only for the standard 32-bit layout;
    // an image with 16 bits per channel, for example, is refused.
    if (api.FreeImage_GetBPP(image) != 32 || api.FreeImage_GetImageType(image) != FIT_BITMAP) {
      ThrowBitmapError(
          "Failed to load bitmap '%s' (only 32bit RGBA images or any other format without alpha "
          "mask are supported).",
          path);
    }
    // The mask is filled before the conversion, because a screen format of 16 or 24 bits has no
    // room for alpha and would lose it.
    surface->CreateAlphaMask(1.0f);
    auto* mask = static_cast<TPixelCopyAlphaMask*>(surface->AlphaMask());
    for (int y = 0; y < size.mHeight; ++y) {
      const BYTE* line = api.FreeImage_GetScanLine(image, size.mHeight - 1 - y);
      for (int x = 0; x < size.mWidth; ++x) {
        mask->SetAlphaByte(TPoint{x, y}, line[4 * x + FI_RGBA_ALPHA]);
      }
    }
  }
  FIBITMAP* original = image;
  // The conversion unloads the original and may throw. With `image` null meanwhile, the guard
  // above does not unload it a second time.
  image = nullptr;
  image = ConvertToSurfaceFormat(api, original, FormatOfSurface(*surface));
  // Row padding may differ between FreeImage and the surface, so no more is copied than the
  // shorter row holds.
  const size_t rowBytes = static_cast<size_t>(
      std::min(static_cast<int>(api.FreeImage_GetPitch(image)), surface->Pitch()));
  for (int y = 0; y < size.mHeight; ++y) {
    std::memcpy(surface->Pixels() + static_cast<ptrdiff_t>(y) * surface->Pitch(),
                api.FreeImage_GetScanLine(image, size.mHeight - 1 - y), rowBytes);
  }
  // The limit counts pixels, not bytes: 31 x 32 is 992 and is kept, 32 x 32 is 1024 and is decoded
  // on each load.
  if (size.mWidth * size.mHeight < kCachedPixelLimit) {
    TCachedBitmap& entry = mBitmapCache[path];
    entry.mPitch = surface->Pitch();
    entry.mSize = size;
    // Copied from the surface after conversion, padding included, so the entry must keep this
    // surface's pitch to find its rows again. The surface has to be locked still.
    entry.mPixels.assign(surface->Pixels(),
                         surface->Pixels() + static_cast<size_t>(entry.mPitch) * size.mHeight);
    if (const TAlphaMask* mask = surface->AlphaMask()) {
      entry.mAlpha = static_cast<const TPixelCopyAlphaMask*>(mask)->Bytes();
    }
  }
  return surface;
}

}  // namespace velmora
