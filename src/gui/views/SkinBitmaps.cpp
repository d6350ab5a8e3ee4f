/*
 * Keeps unreadable bitmaps from throwing into drawing code. The size and draw helpers go through
 * LoadableOrNull, which turns away paths in a process-wide set of failures and otherwise probes
 * the bitmap inside a try block; a TReadableException adds the path to that set. The icon loaders
 * build on LoadSkinBitmap, which uses the same set.
 */
#include "gui/views/SkinBitmaps.h"

#include <set>

namespace velmora {

namespace {

// Paths whose bitmap failed, GUI role only.
std::set<TString>& FailedBitmapPaths() {
  static std::set<TString> sPaths;
  return sPaths;
}

}  // namespace

// Canvases have no path: they are tried again.
void NoteBitmapFailure(const TString& path) {
  if (!path.IsEmpty()) FailedBitmapPaths().insert(path);
}

bool HasBitmapFailed(const TString& path) { return FailedBitmapPaths().count(path) > 0; }

TBitmap* LoadableOrNull(TBitmap* bitmap) {
  if (!bitmap || HasBitmapFailed(bitmap->Path())) return nullptr;
  try {
    // Called for the exception it throws when the bitmap cannot be read; the size itself is not
    // used.
    bitmap->Size();
    return bitmap;
  } catch (const TReadableException&) {
    NoteBitmapFailure(bitmap->Path());
    return nullptr;
  }
}

TSurfaceSize SafeBitmapSize(TBitmap* bitmap) {
  TBitmap* loadable = LoadableOrNull(bitmap);
  return loadable ? loadable->Size() : TSurfaceSize{0, 0};
}

bool DrawBitmapSafely(TBitmap* bitmap, TSurface& surface, const TPoint& point, float opacity) {
  TBitmap* loadable = LoadableOrNull(bitmap);
  if (!loadable) return false;
  try {
    loadable->DrawWhole(&surface, point, opacity);
    return true;
  } catch (const TReadableException&) {
    NoteBitmapFailure(loadable->Path());
    return false;
  }
}

TPtr<TRecolorableBitmap> LoadKeyedSkinIcon(const TString& path) {
  TPtr<TRecolorableBitmap> bitmap = LoadSkinBitmap<TRecolorableBitmap>(path);
  if (bitmap) bitmap->SetColorKey(true, TColor{0, 0, 0});
  return bitmap;
}

TList<TPtr<TBitmap>> ScalingCurveIcons() {
  TList<TPtr<TBitmap>> icons;
  for (const char16_t* path :
       {u"Icons/Vel_LogFast.bmp", u"Icons/Vel_LogSlow.bmp", u"Icons/Vel_Linear.bmp",
        u"Icons/Vel_ExpSlow.bmp", u"Icons/Vel_ExpFast.bmp"}) {
    // A missing icon is appended as null, so the later ones keep their index.
    icons.Append(TPtr<TBitmap>(LoadKeyedSkinIcon(TString(path))));
  }
  return icons;
}

}  // namespace velmora
