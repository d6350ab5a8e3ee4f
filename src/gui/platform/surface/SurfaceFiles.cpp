/*
 * Saves a rectangle of a surface as an image file by copying its pixels into a FreeImage bitmap
 * and writing that out. The rectangle is first cut to the surface, and the lock is taken only if
 * the caller does not hold it. Failures to load the library, lock, allocate or save are thrown as
 * readable exceptions, with TSaveScope cleaning up on the way out.
 */
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/image/FreeImageLibrary.h"
#include "gui/platform/image/PalettePng.h"
#include "gui/platform/surface/PixelCopySurface.h"

namespace velmora {

namespace {

struct TSaveSettings {
  FREE_IMAGE_FORMAT mFormat;
  int mFlags;
};

TSaveSettings SaveSettingsOf(TImageFileFormat format) {
  switch (format) {
    case TImageFileFormat::kTiff: return {FIF_TIFF, TIFF_PACKBITS};
    case TImageFileFormat::kPng:
    // The palette format is written as an ordinary PNG here and converted at the end of the save.
    case TImageFileFormat::kPalettePng: return {FIF_PNG, PNG_Z_BEST_SPEED};
    case TImageFileFormat::kJpeg: return {FIF_JPEG, JPEG_QUALITYGOOD | JPEG_ACCURATE};
    default: return {FIF_BMP, BMP_SAVE_RLE};
  }
}

// Unloads the bitmap and undoes a lock this save took, also when it throws.
struct TSaveScope {
  const TFreeImageApi& mApi;
  TSurface& mSurface;
  // Set only when this save took the lock, so that a caller's own lock survives.
  bool mUnlock = false;
  FIBITMAP* mpBitmap = nullptr;
  ~TSaveScope() {
    if (mpBitmap) mApi.FreeImage_Unload(mpBitmap);
    if (mUnlock && mSurface.IsLocked()) mSurface.Unlock();
  }
};

}  // namespace

void TPixelCopySurface::SaveRectToFile(const TString& path, const TRect& rect,
                                       TImageFileFormat format) {
  const TRect r = IntersectRects(rect, TRect{0, 0, mSize.mWidth, mSize.mHeight});
  const TFreeImageApi* pApi = LoadedFreeImage();
  if (!pApi) throw TReadableException(FreeImageLoadError());
  const TFreeImageApi& api = *pApi;
  TSaveScope scope{api, *this};
  if (!IsLocked()) {
    if (!Lock()) throw TReadableException(ExpandProductMacros("Failed to create a bitmap."));
    scope.mUnlock = true;
  }
  // JPEG holds no alpha: a masked surface saves its colours alone there.
  const bool withAlpha = !mpAlphaMask.IsNull() && format != TImageFileFormat::kJpeg;
  scope.mpBitmap = api.FreeImage_Allocate(r.mWidth, r.mHeight, withAlpha ? 32 : 24, 0, 0, 0);
  if (!scope.mpBitmap) throw TReadableException(ExpandProductMacros("Failed to create a bitmap."));
  const int bytes = withAlpha ? 4 : 3;
  for (int i = 0; i < r.mHeight; ++i) {
    BYTE* line = api.FreeImage_GetScanLine(scope.mpBitmap, r.mHeight - 1 - i);
    for (int j = 0; j < r.mWidth; ++j) {
      const TPoint at{r.mX + j, r.mY + i};
      const TColor c = Pixel(at);
      BYTE* p = line + j * bytes;
      p[0] = static_cast<BYTE>(c.mBlue);
      p[1] = static_cast<BYTE>(c.mGreen);
      p[2] = static_cast<BYTE>(c.mRed);
      if (withAlpha) p[3] = OpacityToAlphaByte(mpAlphaMask->AlphaAt(at));
    }
  }
  const TSaveSettings settings = SaveSettingsOf(format);
  if (!api.FreeImage_Save(settings.mFormat, scope.mpBitmap, TPathBytes(path).CStr(),
                          settings.mFlags)) {
    throw TReadableException(ExpandProductMacros("Failed to save a bitmap."));
  }
  NotifyDirectoryChanged(ExtractDirectory(path));
  api.FreeImage_Unload(scope.mpBitmap);
  // Cleared so that the scope does not unload the bitmap a second time.
  scope.mpBitmap = nullptr;
  if (scope.mUnlock) {
    Unlock();
    scope.mUnlock = false;
  }
  // Reads the finished PNG and replaces it under the same path, so it has to follow the successful
  // save.
  if (format == TImageFileFormat::kPalettePng) ConvertPngToPalettePng(path, path);
}

}  // namespace velmora
