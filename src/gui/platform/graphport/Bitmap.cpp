/*
 * Wraps image files and blank offscreen surfaces as bitmaps whose pixels are loaded on first use.
 * Construction only checks that a named resource exists; asking for the size or drawing triggers
 * Load, which needs a TGraphPort instance and throws without one. Derived bitmaps change what Load
 * produces, a stretched copy or a black canvas, or how Draw blits, in one or two replacement
 * colours.
 */
#include "gui/platform/graphport/Bitmap.h"

#include <set>

#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

namespace {

// Paths looked for once already, by exact text; GUI role only.
std::set<TString>& KnownResourcePaths() {
  static std::set<TString> sPaths;
  return sPaths;
}

TGraphPort& RequireGraphPort() {
  TGraphPort* graphPort = TGraphPort::Instance();
  if (!graphPort) {
    throw TReadableException(ExpandProductMacros("Failed to create an offscreen surface."));
  }
  return *graphPort;
}

}  // namespace

TString SkinPath(const TString& path) {
  TDirectory skin = TDirectory::Resources();
  skin.Descend("Skin");
  return skin.Path() + path;
}

TBitmap::TBitmap(const TString& path) : mPath(path) {
  // An empty path has no file to check. The insert reports false for a path seen before, so the
  // disk is searched here at most once per distinct text.
  if (mPath.IsEmpty() || !KnownResourcePaths().insert(mPath).second) {
    return;
  }
  if (FileExists(mPath)) {
    return;
  }
  const TString skinPath = SkinPath(mPath);
  // A directory of that name under the skin also passes, so this check does not prove that an
  // image can be loaded.
  if (!FileExists(skinPath) && !DirectoryExists(skinPath)) {
    throw TReadableException(TString::Format(
        "Failed to load the resource file: '%s'.\n\nPlease reinstall the application using the "
        "latest installer from $MProductDownloadURL !",
        skinPath));
  }
}

TBitmap::~TBitmap() = default;

void TBitmap::SetColorKey(bool enabled, const TColor& key) {
  // The key is remembered even before loading, and Load applies it to the new surface. Disabling
  // leaves the surface's key in place; Draw then tells Blit not to use it.
  mColorKeyEnabled = enabled;
  mColorKey = key;
  if (enabled && mpSurface) {
    mpSurface->SetColorKey(key);
  }
}

// A file found at the path as given wins over one of the same name in the skin.
TString TBitmap::ResolvedPath() const { return FileExists(mPath) ? mPath : SkinPath(mPath); }

TSurfaceSize TBitmap::Size() {
  if (!mpSurface) {
    Load();
  }
  return mpSurface->Size();
}

void TBitmap::Load() {
  const TString resolved = ResolvedPath();
  // Files ending in .bmp, in any letter case, are loaded with their alpha ignored.
  const bool ignoreAlpha = mPath.EndsWithNoCase(".bmp");
  TPtr<TSurface> surface =
      RequireGraphPort().LoadBitmapFile(resolved, RestoreCallback(), ignoreAlpha);
  if (!surface) {
    throw TReadableException(TString::Format("Failed to load the resource file: '%s'.", mPath));
  }
  mpSurface = surface;
  if (mColorKeyEnabled) {
    mpSurface->SetColorKey(mColorKey);
  }
}

void TBitmap::Draw(TSurface* target, const TPoint& destination, const TRect& sourceRect,
                   float alpha) {
  if (!mpSurface) {
    Load();
  }
  // With an alpha mask, the mask decides transparency and the colour key setting is not passed on.
  if (mpSurface->AlphaMask()) {
    target->BlitThroughAlphaMask(destination, mpSurface.Get(), sourceRect, alpha);
  } else {
    target->Blit(destination, mpSurface.Get(), sourceRect, alpha, mColorKeyEnabled);
  }
}

void TBitmap::DrawWhole(TSurface* target, const TPoint& destination, float alpha) {
  // The qualified call takes the base class's Size, which loads the surface if needed, even where
  // a derived class has its own.
  const TSurfaceSize size = TBitmap::Size();
  Draw(target, destination, TRect{0, 0, size.mWidth, size.mHeight}, alpha);
}

void TRecolorableBitmap::SetRecolorColors(const TColor& a, const TColor& b) {
  mRecolor = true;
  mColorA = a;
  mColorB = b;
}

void TRecolorableBitmap::Draw(TSurface* target, const TPoint& destination, const TRect& sourceRect,
                              float alpha) {
  if (!mRecolor) {
    TBitmap::Draw(target, destination, sourceRect, alpha);
    return;
  }
  if (!IsLoaded()) {
    Load();
  }
  TSurface* surface = LoadedSurface();
  // Both colours are used only with an alpha mask; without one the image is drawn in mColorA
  // alone.
  if (surface->AlphaMask()) {
    target->DrawDuotoneThroughAlphaMask(destination, mColorA, mColorB, alpha, surface, sourceRect);
  } else {
    target->DrawColorThroughMask(destination, mColorA, alpha, surface, sourceRect);
  }
}

TStretchableBitmap::TStretchableBitmap(const TString& path, const TSurfaceSize& size)
    : TRecolorableBitmap(path), mRequestedSize(size) {}

TSurfaceSize TStretchableBitmap::SourceSize() {
  if (!IsLoaded()) {
    Load();
  }
  return mSourceSize;
}

void TStretchableBitmap::Load() {
  TBitmap::Load();
  TSurface* loaded = LoadedSurface();
  const TSurfaceSize loadedSize = loaded->Size();
  if (loadedSize == mRequestedSize) {
    mSourceSize = mRequestedSize;
    return;
  }
  // Recorded before stretching, since afterwards the surface only knows the requested size.
  mSourceSize = loadedSize;
  TPtr<TSurface> stretched =
      RequireGraphPort().CreateLockedOffscreenSurface(mRequestedSize, RestoreCallback());
  if (!stretched) {
    // Without a target surface the image stays loaded at its own size.
    return;
  }
  if (loaded->AlphaMask()) {
    stretched->CreateAlphaMask(1.0f);
  }
  stretched->StretchBlit(TRect{0, 0, mRequestedSize.mWidth, mRequestedSize.mHeight}, loaded,
                         TRect{0, 0, loadedSize.mWidth, loadedSize.mHeight}, 1.0f, true);
  // The key stays with the image it keys out.
  if (HasColorKey()) {
    stretched->SetColorKey(ColorKey());
  }
  // Replaces the surface that loaded points to, so the blit and the mask test must come before
  // this.
  SetSurface(stretched);
}

// The empty path makes the base constructor skip its file check, as the pixels come from Load
// below.
TCustomBitmap::TCustomBitmap(const TSurfaceSize& size) : TBitmap(TString()), mSize(size) {}

void TCustomBitmap::Load() {
  TPtr<TSurface> surface =
      RequireGraphPort().CreateLockedOffscreenSurface(mSize, RestoreCallback());
  if (!surface) {
    throw TReadableException(ExpandProductMacros("Failed to create an offscreen surface."));
  }
  surface->Fill(TColor{0, 0, 0});
  SetSurface(surface);
}

// The bitmap keeps ownership of the surface it returns; a first call creates it, filled with
// black.
TSurface* TCustomBitmap::Surface() {
  if (!IsLoaded()) {
    Load();
  }
  return LoadedSurface();
}

}  // namespace velmora
