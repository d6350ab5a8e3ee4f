#pragma once

#include <cstdint>

#include "foundation/system/Colour.h"
#include "foundation/text/String.h"
#include "gui/views/View.h"

namespace velmora {

class TBitmap;
enum class TFontRole : int;

// The numbered looks of a background; numbers above the last draw nothing
// of their own.
enum TBackgroundStyle : int32_t {
  kBackgroundNone = 0,
  kBackgroundBackPanel = 1,
  kBackgroundFramedBackPanel = 2,
  kBackgroundBodyPanel = 3,       // 3, 4, 5: normal, bright, dark
  kBackgroundInnerBodyPanel = 6,  // 6, 7, 8
  kBackgroundSunkenPanel = 9,     // 9, 10, 11
  kBackgroundBlendedPanel = 12,   // 12, 13, 14
  kBackgroundShadedPanel = 15,
  kBackgroundControlBar = 16,  // 16, 17, 18
  kBackgroundStrongBodyPanel = 19,
  kBackgroundTexturedValueBox = 20,
  kBackgroundValueBox = 21,
  kBackgroundSeparatorLine = 22,
  kBackgroundBodyShade = 23,
  kBackgroundTopLine = 24,
  kBackgroundBottomLine = 25,
  kBackgroundBodyCaption = 26,
  kBackgroundStrongCaption = 27,
  kBackgroundThemeColorCaption = 28,
  kBackgroundStyleCount = 29
};

// The mean of the theme's body back and body font colours: captions and
// texts a step weaker than the body font.
TColor BodyMeanColor();

// A themed background in one of the numbered styles with an optional
// caption and a centred bitmap. Racks and layouts own one as their painter
// (never as a child) and draw it into their own rectangle.
class TBackgroundView : public TView {
 public:
  explicit TBackgroundView(int32_t style);

  int32_t Style() const { return mStyle; }
  void SetStyle(int32_t style);
  TString Caption() const { return mCaption; }
  void SetCaption(const TString& caption);
  int32_t CaptionAlignment() const { return mCaptionAlignment; }
  void SetCaptionAlignment(int32_t alignment);
  TFontRole CaptionFontRole() const { return mCaptionFontRole; }
  void SetCaptionFontRole(TFontRole role);
  bool IsEnabled() const { return mEnabled; }
  void SetEnabled(bool enabled);
  // Group and index of the theme colour style 28 draws its caption in.
  void SetCaptionColor(int32_t group, int32_t index);
  // A bitmap that cannot be loaded is left out (and logged once).
  void SetBitmap(const TPtr<TBitmap>& bitmap, float opacity = 1.0f);
  const TPtr<TBitmap>& Bitmap() const { return mpBitmap; }

  // The text colour that belongs on this style; text fields in front of
  // the background take theirs from it.
  TColor CaptionColor() const;

  // Style, caption and bitmap in any absolute rectangle.
  void DrawStyle(TSurface& surface, const TRect& rect);
  // Whether the style's panel drawn into `view` covers `rect`; false for
  // styles without a panel test.
  bool IsOpaqueForStyle(const TRect& view, const TRect& rect) const;

  void Draw(TSurface& surface) override;
  bool IsOpaqueInRect(const TRect& rect) const override;

 private:
  void DrawBitmap(TSurface& surface, const TRect& rect);

  bool mEnabled = true;
  int32_t mStyle;
  TPtr<TBitmap> mpBitmap;
  float mBitmapOpacity = 1.0f;
  TString mCaption;
  int32_t mCaptionAlignment = 0;
  TFontRole mCaptionFontRole;
  int32_t mCaptionColorGroup = 0;
  int32_t mCaptionColorIndex = 1;
};

// A background view of the style placed in the parent. Made as style 3 and
// then set, so the value box's monospaced caption does not apply.
TPtr<TBackgroundView> AddBackgroundView(TView* parent, const TPoint& position,
                                        const TSurfaceSize& size, int32_t style);
// A 3 x 18 style-22 line at the parent's origin.
TPtr<TBackgroundView> AddVerticalSeparator(TView* parent);

}  // namespace velmora
