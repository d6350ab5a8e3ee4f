#pragma once

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/system/Colour.h"
#include "foundation/text/String.h"
#include "gui/platform/surface/Surface.h"

namespace velmora {

// The path of a file relative to the skin folder of the resources.
TString SkinPath(const TString& path);

// An image that views draw, from a path (absolute, or relative to the
// skin folder). The file is looked for when the bitmap is made and loaded
// through the graph port on first use; a device restore drops the surface
// and the next use loads it again. GUI role only.
class TBitmap : public TReferenceCountable {
 public:
  // Throws TReadableException when a path not asked for before exists
  // neither as given nor in the skin folder.
  explicit TBitmap(const TString& path);
  ~TBitmap() override;

  const TString& Path() const { return mPath; }
  bool HasColorKey() const { return mColorKeyEnabled; }
  TColor ColorKey() const { return mColorKey; }
  void SetColorKey(bool enabled, const TColor& key);

  // Load first when needed.
  virtual TSurfaceSize Size();
  virtual TSurfaceSize SourceSize() { return Size(); }
  // Throws TReadableException; the bitmap stays unloaded then.
  virtual void Load();
  // Loads an unloaded bitmap first.
  virtual void Draw(TSurface* target, const TPoint& destination, const TRect& sourceRect,
                    float alpha);
  void DrawWhole(TSurface* target, const TPoint& destination, float alpha);

  bool IsLoaded() const { return mpSurface.Get() != nullptr; }
  TSurface* LoadedSurface() const { return mpSurface.Get(); }

 protected:
  void DropSurface() { mpSurface = nullptr; }
  TRestoreCallback RestoreCallback() { return TRestoreCallback(this, &TBitmap::DropSurface); }
  void SetSurface(const TPtr<TSurface>& surface) { mpSurface = surface; }
  // The path as found: itself when a file is there, else in the skin folder.
  TString ResolvedPath() const;

 private:
  TString mPath;
  bool mColorKeyEnabled = false;
  TColor mColorKey{0, 0, 0};
  TPtr<TSurface> mpSurface;
};

// A bitmap drawn in two skin colours when asked.
class TRecolorableBitmap : public TBitmap {
 public:
  using TBitmap::TBitmap;

  bool IsRecolored() const { return mRecolor; }
  TColor RecolorColorA() const { return mColorA; }
  TColor RecolorColorB() const { return mColorB; }
  void SetRecolorColors(const TColor& a, const TColor& b);
  void ClearRecolor() { mRecolor = false; }

  void Draw(TSurface* target, const TPoint& destination, const TRect& sourceRect,
            float alpha) override;

 private:
  bool mRecolor = false;
  TColor mColorA{255, 255, 255};
  TColor mColorB{0, 0, 0};
};

// A bitmap stretched once, at load, to a fixed size.
class TStretchableBitmap : public TRecolorableBitmap {
 public:
  TStretchableBitmap(const TString& path, const TSurfaceSize& size);

  TSurfaceSize Size() override { return mRequestedSize; }
  TSurfaceSize SourceSize() override;
  void Load() override;

 private:
  TSurfaceSize mRequestedSize;
  TSurfaceSize mSourceSize;
};

// An empty canvas of a size that views draw into; black again after a
// device restore.
class TCustomBitmap : public TBitmap {
 public:
  explicit TCustomBitmap(const TSurfaceSize& size);

  TSurfaceSize Size() override { return mSize; }
  void Load() override;
  // Made first when needed.
  TSurface* Surface();

 private:
  TSurfaceSize mSize;
};

}  // namespace velmora
