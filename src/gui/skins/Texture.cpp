/*
 * Paints skin surfaces from bitmaps that are loaded when first drawn, tinted, and reused until
 * something changes. The current prepared surface, the colour and a size-keyed cache are shared by
 * the base class and its subclasses: a draw first makes the current surface fit the target, from
 * the cache if possible and otherwise from the file, and then copies it out. Because the tint is
 * baked into the pixels, a change of colour or bevel discards surface and cache, and the next draw
 * rebuilds them. A last variant uses no bitmap and fills with the colour alone.
 */
#include "gui/skins/Texture.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "foundation/system/Seam.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

namespace {

// Lets the time source of the cache be replaced; a replacement has to count in milliseconds, as
// the age limit below does.
TSeam<TTextureClock> gTextureClock("texture clock");

// Uses the steady clock because cache ages are differences, which a change of the system time must
// not distort.
int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t TextureNow() {
  const TTextureClock clock = gTextureClock.Get();
  return clock ? clock() : SteadyMilliseconds();
}

// Entries younger than this are evicted only when all are.
constexpr int64_t kYoungEntryMs = 200;
// Use counts stop here, so heavily used entries end up level with each other instead of growing
// without bound.
constexpr int kMaxUseCount = 100;

// Checked before any loading or scaling, so textures outside the repainted area cost nothing.
bool MeetsClip(const TSurface& surface, const TRect& rect) {
  return !IntersectRects(surface.ClipRect(), rect).IsEmpty();
}

TSurfaceSize SizeOf(const TSurface* surface) { return surface ? surface->Size() : TSurfaceSize{}; }

}  // namespace

void SetTextureClock(TTextureClock clock) { gTextureClock.Set(clock); }

// ---- TTexture

TTexture::TTexture(const TString& path) : TObserver(kThreadRoleGui), mPath(path) {}

TTexture::~TTexture() = default;

// Packs the height into the upper and the width into the lower 16 bits: 200 by 24 becomes 24 *
// 65536 + 200 = 1573064. Dimensions must stay below 65536 to have keys of their own.
uint32_t TTexture::SizeKey(const TSurfaceSize& size) {
  return (static_cast<uint32_t>(size.mHeight & 0xffff) << 16) |
         static_cast<uint32_t>(size.mWidth & 0xffff);
}

// Never returns null: a missing port and a failed creation both end in the exception, so callers
// use the result unchecked.
TPtr<TSurface> TTexture::NewSurface(const TSurfaceSize& size) {
  TGraphPort* port = TGraphPort::Instance();
  TPtr<TSurface> surface =
      port ? port->CreateLockedOffscreenSurface(size, TRestoreCallback()) : TPtr<TSurface>();
  if (!surface) {
    throw TReadableException(TString(u"No surface for the texture."));
  }
  return surface;
}

// Replaces the current surface with the untouched bitmap; tinting and scaling are left to the
// caller. A missing port, a null result and a readable exception from the port are all handled as
// the same failure.
void TTexture::Load() {
  ++mLoadCount;
  TPtr<TSurface> loaded;
  if (TGraphPort* port = TGraphPort::Instance()) {
    try {
      loaded = port->LoadBitmapFile(mPath, TRestoreCallback(), true);
    } catch (const TReadableException&) {
      loaded = TPtr<TSurface>();
    }
  }
  if (loaded) {
    mpSurface = loaded;
    return;
  }
  // Set before throwing, so the texture still has a surface afterwards. TTexture::Draw then tiles
  // this blank one on later calls instead of failing on every repaint.
  mpSurface = NewSurface(TSurfaceSize{10, 10});
  throw TReadableException(TString::Format(
      TString(u"Failed to load the resource file: '%s'.\n\nPlease reinstall the application using "
              u"the latest installer from $MProductHomeURL!"),
      mPath));
}

// Setting the same colour again keeps the prepared surfaces, which would otherwise have to be
// reloaded.
void TTexture::SetColor(const TColor& color) {
  if (color != mColor) {
    Invalidate();
    mColor = color;
  }
}

void TTexture::Invalidate() {
  mpSurface = TPtr<TSurface>();
  mCache.clear();
}

TPtr<TSurface> TTexture::CachedSurface(const TSurfaceSize& size) const {
  const auto found = mCache.find(SizeKey(size));
  return found != mCache.end() ? found->second.mpSurface : TPtr<TSurface>();
}

// Returns -1 for a size that is not cached, as distinct from 0 for one that was added but not yet
// used.
int TTexture::CacheUseCount(const TSurfaceSize& size) const {
  const auto found = mCache.find(SizeKey(size));
  return found != mCache.end() ? found->second.mUseCount : -1;
}

void TTexture::AddToCache(const TPtr<TSurface>& surface) {
  const int64_t now = TextureNow();
  // Makes room for one entry. The check for an empty map keeps the search below from erasing an
  // end iterator if the cache size is zero.
  if (static_cast<int>(mCache.size()) >= CacheSize() && !mCache.empty()) {
    auto victim = mCache.end();
    for (auto it = mCache.begin(); it != mCache.end(); ++it) {
      // Picks the least used entry among those older than the limit. At time 1000, entries added
      // at 500 with 7 uses, at 700 with 2 and at 900 with 0 lose the second one: the third is only
      // 100 old and gets time to collect uses.
      if (now - it->second.mAddedAt > kYoungEntryMs &&
          (victim == mCache.end() || it->second.mUseCount < victim->second.mUseCount)) {
        victim = it;
      }
    }
    if (victim == mCache.end()) {
      // All entries are young, so the oldest goes regardless of its uses.
      victim = mCache.begin();
      for (auto it = mCache.begin(); it != mCache.end(); ++it) {
        if (it->second.mAddedAt < victim->second.mAddedAt) {
          victim = it;
        }
      }
    }
    mCache.erase(victim);
  }
  mCache[SizeKey(surface->Size())] = TCacheEntry{surface, now, 0};
}

// Credits the entry that matches the current surface's size. The prepare methods call it on every
// draw, including the one that added the entry.
void TTexture::TouchCache() {
  const auto found = mCache.find(SizeKey(SizeOf(mpSurface.Get())));
  if (found != mCache.end()) {
    found->second.mUseCount = std::min(found->second.mUseCount + 1, kMaxUseCount);
  }
}

void TTexture::Draw(TSurface& surface, const TRect& rect) {
  if (!MeetsClip(surface, rect)) {
    return;
  }
  // The tint is applied once, right after loading. If loading throws, neither the tint nor the
  // blit is reached.
  if (!mpSurface) {
    Load();
    const TSurfaceSize size = mpSurface->Size();
    mpSurface->ColorizeRect(TRect{0, 0, size.mWidth, size.mHeight}, mColor, TColor(), 0.5f);
  }
  surface.TileBlit(rect, mpSurface.Get());
}

// The base class draws nothing for frames and discs; subclasses that support them override these
// methods.
void TTexture::DrawFrame(TSurface& /*surface*/, const TRect& /*rect*/,
                         const TSurfaceSize& /*border*/) {}

void TTexture::DrawDisc(TSurface& /*surface*/, const TPoint& /*centre*/, float /*radius*/) {}

// ---- TPanelTexture

TPanelTexture::TPanelTexture(const TString& path, int orientation,
                             TObservableBaseType<float>* bevelAmount)
    : TTexture(path), mOrientation(orientation), mBevelAmount(bevelAmount) {
  if (bevelAmount) {
    bevelAmount->AddObserver(this, &TPanelTexture::BevelAmountChanged);
  }
}

// Removes the registration made in the constructor, so the bevel amount does not notify a
// destroyed texture. The pointer is null if the texture was built without one.
TPanelTexture::~TPanelTexture() {
  if (TObservableBaseType<float>* bevelAmount = mBevelAmount.Get()) {
    bevelAmount->RemoveObserverObject(this);
  }
}

TObservableBaseType<float>* TPanelTexture::BevelAmount() const { return mBevelAmount.Get(); }

void TPanelTexture::BevelAmountChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Waits until the new value is in place, since the opacity is read from it on the next draw.
  if (kind == kNotifyAfterChange) {
    Invalidate();
  }
}

// A bevel of 1, or none, gives opacity 1 and hides the bitmap under the plain colour; 1.25 gives
// about 0.90 and lets a little structure through; 10 gives 0.
float TPanelTexture::OverlayOpacity() const {
  const TObservableBaseType<float>* bevelAmount = mBevelAmount.Get();
  return 1.0f - std::log10(bevelAmount ? bevelAmount->Value() : 1.0f);
}

// Changes the current surface in place, so it must run once per loaded bitmap; a second pass would
// cover more of the structure.
void TPanelTexture::OverlayColor() {
  const TSurfaceSize size = mpSurface->Size();
  mpSurface->FillRect(TRect{0, 0, size.mWidth, size.mHeight}, mColor, OverlayOpacity());
}

void TPanelTexture::Resize(const TSurfaceSize& size) {
  if (SizeOf(mpSurface.Get()) == size) {
    return;
  }
  const TSurfaceSize from = SizeOf(mpSurface.Get());
  // The copy keeps the source pixels available while the current surface is replaced by one of the
  // new size.
  TPtr<TSurface> copy = NewSurface(from);
  copy->Blit(TPoint{}, mpSurface.Get(), TRect{0, 0, from.mWidth, from.mHeight}, 1.0f, false);
  mpSurface = NewSurface(size);
  mpSurface->StretchBlit(TRect{0, 0, size.mWidth, size.mHeight}, copy.Get(),
                         TRect{0, 0, from.mWidth, from.mHeight}, 1.0f, true);
}

// The order matters: the colour goes over the final size, and only the finished surface enters the
// cache.
void TPanelTexture::PrepareSize(const TSurfaceSize& size) {
  Resize(size);
  OverlayColor();
  AddToCache(mpSurface);
}

void TPanelTexture::PrepareStrip(const TRect& rect) {
  const TSurfaceSize prepared = SizeOf(mpSurface.Get());
  // Only the side across the strip has to match, as Draw repeats the texture along the other one.
  // Orientation 0 runs horizontally, so there the height counts.
  const bool fits = mpSurface && (mOrientation == 0 ? prepared.mHeight == rect.mHeight
                                                    : prepared.mWidth == rect.mWidth);
  if (!fits) {
    TPtr<TSurface> cached;
    if (mpSurface) {
      // Prepared strips keep the bitmap's own length, so the current surface supplies the other
      // half of the key.
      cached = CachedSurface(mOrientation == 0 ? TSurfaceSize{prepared.mWidth, rect.mHeight}
                                               : TSurfaceSize{rect.mWidth, prepared.mHeight});
    }
    if (cached) {
      mpSurface = cached;
    } else {
      // Starts again from the file instead of rescaling the current surface, which already carries
      // the colour and may also be held by the cache.
      Load();
      const TSurfaceSize loaded = mpSurface->Size();
      PrepareSize(mOrientation == 0 ? TSurfaceSize{loaded.mWidth, rect.mHeight}
                                    : TSurfaceSize{rect.mWidth, loaded.mHeight});
    }
  }
  TouchCache();
}

void TPanelTexture::Draw(TSurface& surface, const TRect& rect) {
  if (!MeetsClip(surface, rect)) {
    return;
  }
  PrepareStrip(rect);
  const TSurfaceSize tile = mpSurface->Size();
  const int tileLength = mOrientation == 0 ? tile.mWidth : tile.mHeight;
  const int length = mOrientation == 0 ? rect.mWidth : rect.mHeight;
  // Repeats the tile and cuts the last piece: a length of 250 with a tile of 100 gives 100, 100
  // and 50. A tile without length ends the loop at once instead of running forever.
  for (int done = 0; done < length && tileLength > 0;) {
    const int piece = std::min(tileLength, length - done);
    if (mOrientation == 0) {
      surface.Blit(TPoint{rect.mX + done, rect.mY}, mpSurface.Get(),
                   TRect{0, 0, piece, tile.mHeight}, 1.0f, false);
    } else {
      surface.Blit(TPoint{rect.mX, rect.mY + done}, mpSurface.Get(),
                   TRect{0, 0, tile.mWidth, piece}, 1.0f, false);
    }
    done += piece;
  }
}

void TPanelTexture::DrawFrame(TSurface& surface, const TRect& rect,
                              const TSurfaceSize& /*border*/) {
  Draw(surface, rect);
}

// ---- TButtonTexture

TButtonTexture::TButtonTexture(const TString& path, TObservableBaseType<float>* bevelAmount)
    : TPanelTexture(path, 0, bevelAmount) {}

// Unlike a strip, a face must match in both directions, since Draw copies it once without tiling.
void TButtonTexture::PrepareFace(const TSurfaceSize& size) {
  if (!mpSurface || mpSurface->Size() != size) {
    if (TPtr<TSurface> cached = CachedSurface(size)) {
      mpSurface = cached;
    } else {
      Load();
      PrepareSize(size);
    }
  }
  TouchCache();
}

void TButtonTexture::Draw(TSurface& surface, const TRect& rect) {
  if (!MeetsClip(surface, rect)) {
    return;
  }
  PrepareFace(TSurfaceSize{rect.mWidth, rect.mHeight});
  surface.Blit(TPoint{rect.mX, rect.mY}, mpSurface.Get(), TRect{0, 0, rect.mWidth, rect.mHeight},
               1.0f, false);
}

// Copies a round area out of a square face, column by column and pixel by pixel.
void TButtonTexture::DrawDisc(TSurface& surface, const TPoint& centre, float radius) {
  const int r = static_cast<int>(radius);
  if (!MeetsClip(surface, TRect{centre.mX - r, centre.mY - r, 2 * r, 2 * r})) {
    return;
  }
  PrepareFace(TSurfaceSize{2 * r, 2 * r});
  const TRect clip = surface.ClipRect();
  TColor last = mColor;
  for (int i = -r; i < r; ++i) {
    // Half the height of the circle in this column, rounded. For radius 5 and column 3 it is the
    // root of 16, so 8 pixels are drawn, starting 4 above the centre.
    const int h = static_cast<int>(std::floor(std::sqrt(static_cast<float>(r * r - i * i)) + 0.5f));
    for (int k = 0; k < 2 * h; ++k) {
      const TPoint to{centre.mX + i, centre.mY - h + k};
      if (to.mX < clip.mX || to.mY < clip.mY || to.mX >= clip.mX + clip.mWidth ||
          to.mY >= clip.mY + clip.mHeight) {
        continue;
      }
      TColor pixel = mpSurface->Pixel(TPoint{i + r, r - h + k});
      // A pixel with the default colour is replaced by the last one drawn, or by the texture's
      // colour at the start, so such spots do not show up as holes in the disc.
      if (pixel == TColor()) {
        pixel = last;
      } else {
        last = pixel;
      }
      surface.SetPixel(to, pixel, 1.0f);
    }
  }
}

// ---- TVoidRecolorableTexture

TVoidRecolorableTexture::TVoidRecolorableTexture() : TTexture(TString()) {}

// Needs no surface, so nothing is loaded or cached, and a new colour shows on the next draw.
void TVoidRecolorableTexture::Draw(TSurface& surface, const TRect& rect) {
  surface.FillRect(rect, mColor, 1.0f);
}

void TVoidRecolorableTexture::DrawFrame(TSurface& surface, const TRect& rect,
                                        const TSurfaceSize& border) {
  surface.FillRect(TRect{rect.mX, rect.mY, rect.mWidth, border.mHeight}, mColor, 1.0f);
  surface.FillRect(TRect{rect.mX, rect.mY, border.mWidth, rect.mHeight}, mColor, 1.0f);
  // The lower and right bars are left out when the borders would fill the rect anyway. With
  // borders of 4, a rect 8 wide gets only the top and left bars, while one of 10 by 10 gets all
  // four.
  if (rect.mWidth > 2 * border.mWidth && rect.mHeight > 2 * border.mHeight) {
    surface.FillRect(
        TRect{rect.mX, rect.mY + rect.mHeight - border.mHeight, rect.mWidth, border.mHeight},
        mColor, 1.0f);
    surface.FillRect(
        TRect{rect.mX + rect.mWidth - border.mWidth, rect.mY, border.mWidth, rect.mHeight}, mColor,
        1.0f);
  }
}

void TVoidRecolorableTexture::DrawDisc(TSurface& surface, const TPoint& centre, float radius) {
  surface.FillCircle(TPointF{static_cast<float>(centre.mX), static_cast<float>(centre.mY)}, radius,
                     mColor, 1.0f);
}

}  // namespace velmora
