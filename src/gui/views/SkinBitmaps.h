#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/String.h"
#include "gui/platform/graphport/Bitmap.h"

namespace velmora {

// Bitmaps of the skin's resources that views draw: a file that is missing or
// cannot be read leaves the view without it. Its exception logged the
// failure; the path is not tried again, so it is logged once, and nothing is
// thrown out of a paint.
void NoteBitmapFailure(const TString& path);
bool HasBitmapFailed(const TString& path);
// A bitmap of the path (and the bitmap type's further arguments), or null
// when its file is missing.
template <typename T, typename... TArgs>
TPtr<T> LoadSkinBitmap(const TString& path, const TArgs&... args) {
  // A bitmap checks its path only the first time it is asked for, so a
  // missing file would otherwise come back as a bitmap the second time.
  if (HasBitmapFailed(path)) return TPtr<T>();
  try {
    return TPtr<T>(new T(path, args...));
  } catch (const TReadableException&) {
    NoteBitmapFailure(path);
    return TPtr<T>();
  }
}
// A skin icon whose black parts are transparent; null when missing.
TPtr<TRecolorableBitmap> LoadKeyedSkinIcon(const TString& path);
// The curves of the five scalings (log fast, log slow, linear, exp slow,
// exp fast) as keyed icons in that order, a scaling chooser's entries.
TList<TPtr<TBitmap>> ScalingCurveIcons();
// Bitmaps every view of a kind shares, GUI role only: loaded by the first
// view, released with the last.
template <typename TBitmaps>
class TSharedSkinBitmaps {
 public:
  using TLoader = TBitmaps (*)();
  explicit TSharedSkinBitmaps(TLoader load) : mLoad(load) {}
  TSharedSkinBitmaps(const TSharedSkinBitmaps&) = delete;
  TSharedSkinBitmaps& operator=(const TSharedSkinBitmaps&) = delete;

  void AddUser() {
    if (mUsers++ == 0) mBitmaps = mLoad();
  }
  void RemoveUser() {
    if (--mUsers == 0) mBitmaps = TBitmaps();
  }
  int32_t Users() const { return mUsers; }
  const TBitmaps& Bitmaps() const { return mBitmaps; }

 private:
  TLoader mLoad;
  int32_t mUsers = 0;
  TBitmaps mBitmaps;
};

// The bitmap when it can be loaded, else null.
TBitmap* LoadableOrNull(TBitmap* bitmap);
// Its size; 0 x 0 when it cannot be loaded.
TSurfaceSize SafeBitmapSize(TBitmap* bitmap);
// False when it could not be drawn.
bool DrawBitmapSafely(TBitmap* bitmap, TSurface& surface, const TPoint& point, float opacity);

}  // namespace velmora
