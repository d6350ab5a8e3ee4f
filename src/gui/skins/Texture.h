#pragma once

#include <cstdint>
#include <map>

#include "document/observables/Observable.h"
#include "document/observables/Serializable.h"
#include "foundation/system/Colour.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/surface/Surface.h"

namespace velmora {

// Milliseconds of a steady clock; the size caches age their entries by it.
using TTextureClock = int64_t (*)();
// Null restores the steady clock. Tests install their own.
void SetTextureClock(TTextureClock clock);

// One bitmap of the texture set, prepared in a skin colour: loaded on first
// use, tinted or overlaid, fitted to the drawn size and kept in a small
// cache of prepared sizes. GUI role.
class TTexture : public TObserver {
 public:
  explicit TTexture(const TString& path);
  ~TTexture() override;

  virtual void Draw(TSurface& surface, const TRect& rect);
  virtual void DrawFrame(TSurface& surface, const TRect& rect, const TSurfaceSize& border);
  virtual void DrawDisc(TSurface& surface, const TPoint& centre, float radius);
  virtual int CacheSize() const { return 10; }
  // The bitmap as the prepared surface; throws TReadableException (after
  // putting a blank 10 x 10 surface in its place) when it can't be loaded.
  virtual void Load();

  const TColor& Color() const { return mColor; }
  void SetColor(const TColor& color);
  // Drops the prepared surface and every cached size.
  void Invalidate();

  TSurface* PreparedSurface() const { return mpSurface.Get(); }
  const TString& Path() const { return mPath; }
  // Loads and resizes so far, for tests of the cache.
  int LoadCount() const { return mLoadCount; }

  TPtr<TSurface> CachedSurface(const TSurfaceSize& size) const;
  void AddToCache(const TPtr<TSurface>& surface);
  void TouchCache();
  int CachedSizeCount() const { return static_cast<int>(mCache.size()); }
  int CacheUseCount(const TSurfaceSize& size) const;

 protected:
  struct TCacheEntry {
    TPtr<TSurface> mpSurface;
    int64_t mAddedAt = 0;
    int mUseCount = 0;
  };
  static uint32_t SizeKey(const TSurfaceSize& size);
  static TPtr<TSurface> NewSurface(const TSurfaceSize& size);

  TPtr<TSurface> mpSurface;
  TColor mColor;
  TString mPath;
  std::map<uint32_t, TCacheEntry> mCache;
  int mLoadCount = 0;
};

// A strip fitted to the drawn height (orientation 0) or width (1) and
// repeated along the other axis, overlaid with its colour at an opacity
// the bevel amount sets.
class TPanelTexture : public TTexture {
 public:
  TPanelTexture(const TString& path, int orientation, TObservableBaseType<float>* bevelAmount);
  ~TPanelTexture() override;

  void Draw(TSurface& surface, const TRect& rect) override;
  void DrawFrame(TSurface& surface, const TRect& rect, const TSurfaceSize& border) override;
  int CacheSize() const override { return 5; }
  virtual void Resize(const TSurfaceSize& size);

  int Orientation() const { return mOrientation; }
  TObservableBaseType<float>* BevelAmount() const;

 protected:
  // 1 - log10(bevel amount): 1 gives the plain colour, 10 the bitmap.
  float OverlayOpacity() const;
  void OverlayColor();
  // Resizes the loaded bitmap, overlays the colour and caches the result.
  void PrepareSize(const TSurfaceSize& size);

 private:
  void BevelAmountChanged(TObservable* sender, TNotificationKind kind);
  void PrepareStrip(const TRect& rect);

  int mOrientation = 0;
  TWeakPtr<TObservableBaseType<float>> mBevelAmount;
};

// A face scaled to the whole drawn rectangle.
class TButtonTexture : public TPanelTexture {
 public:
  TButtonTexture(const TString& path, TObservableBaseType<float>* bevelAmount);

  void Draw(TSurface& surface, const TRect& rect) override;
  void DrawFrame(TSurface& /*surface*/, const TRect& /*rect*/,
                 const TSurfaceSize& /*border*/) override {}
  void DrawDisc(TSurface& surface, const TPoint& centre, float radius) override;
  int CacheSize() const override { return 20; }

 private:
  void PrepareFace(const TSurfaceSize& size);
};

class TRoundButtonTexture : public TButtonTexture {
 public:
  using TButtonTexture::TButtonTexture;
};

// No bitmap: plain colour, for the set "None" and incomplete sets.
class TVoidRecolorableTexture : public TTexture {
 public:
  TVoidRecolorableTexture();

  void Draw(TSurface& surface, const TRect& rect) override;
  void DrawFrame(TSurface& surface, const TRect& rect, const TSurfaceSize& border) override;
  void DrawDisc(TSurface& surface, const TPoint& centre, float radius) override;
  void Load() override {}
};

}  // namespace velmora
