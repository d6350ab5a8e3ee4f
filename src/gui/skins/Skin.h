#pragma once

#include <array>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "foundation/system/Colour.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/skins/Texture.h"

namespace velmora {

class TSkin;
class TSurface;
enum class TFontRole : int;

// The folder the skin's "Skin" and "Themes" folders are found in: the
// resources, unless set (tests point it into their own folder). Empty
// restores the resources.
TDirectory SkinResourceFolder();
void SetSkinResourceFolder(const TString& path);

// Makes the product's skin; null installs none (a plain TSkin is made).
using TSkinFactory = TSkin* (*)();
void SetSkinFactory(TSkinFactory factory);

// The one object per instance that knows how the theme looks: the texture
// set in the theme's colours and the colour derivations of every state.
// It keeps no colours: each call reads the current theme. GUI role.
class TSkin : public TSingleton<TSkin> {
 public:
  static constexpr int kTextureCount = 45;

  TSkin();
  ~TSkin() override;

  // Through the installed factory, else a plain skin; registered for later
  // instances unless told not to. A TReadableException from the factory
  // clears the slot.
  static TSkin* CreateInstance(bool registerForLaterInstances = true);
  static void DestroyInstance() { Destroy(); }

  // Resources/Skin/Textures/<set>/<file>, or its "Win.bmp" variant when
  // that exists.
  static TString TexturePath(const TString& setName, const TString& fileName);
  // "None", or a plain folder name whose 13 bitmaps all exist.
  static bool IsTextureSetComplete(const TString& setName);

  virtual void UpdateTextureColors();
  // The textures of the theme's set (void ones for "None" or an incomplete
  // set), then their colours.
  virtual void LoadTextures();

  TTexture* BodyTexture(int state) const { return mpBody[state].Get(); }
  TTexture* InnerBodyTexture(int state) const { return mpInnerBody[state].Get(); }
  TTexture* PanelTexture(int state) const { return mpPanel[state].Get(); }
  TTexture* ControlBarTexture(int state) const { return mpControlBar[state].Get(); }
  TTexture* ValueBackTexture() const { return mpValueBack.Get(); }
  TTexture* HSliderTexture(int state) const { return mpHSlider[state].Get(); }
  TTexture* VSliderTexture(int state) const { return mpVSlider[state].Get(); }
  TTexture* HScrollBarTexture(int state) const { return mpHScrollBar[state].Get(); }
  TTexture* VScrollBarTexture(int state) const { return mpVScrollBar[state].Get(); }
  TTexture* VScrollBarDarkTexture(int state) const { return mpVScrollBarDark[state].Get(); }
  TTexture* HScrollBarDarkTexture(int state) const { return mpHScrollBarDark[state].Get(); }
  TTexture* ButtonTexture(int state) const { return mpButton[state].Get(); }
  TTexture* PressedButtonTexture(int state) const { return mpPressedButton[state].Get(); }
  TTexture* ColoredButtonTexture() const { return mpColoredButton.Get(); }
  TTexture* PressedColoredButtonTexture() const { return mpPressedColoredButton.Get(); }
  TTexture* RoundButtonTexture(int state) const { return mpRoundButton[state].Get(); }
  TTexture* PressedRoundButtonTexture(int state) const { return mpPressedRoundButton[state].Get(); }
  // All 45 in declaration order.
  std::vector<TTexture*> Textures() const;

  // The brightness curve with the exponent contrast + 1.65, clamped to
  // 0.2..3: factors above 1 brighten, below 1 darken.
  virtual TColor AdjustColor(const TColor& color, float factor) const;
  // State 1 brightened, 2 darkened, any other unchanged.
  virtual TColor StateColor(const TColor& color, int state) const;
  virtual TColor ShadowColor(const TColor& color) const;
  virtual TColor DimColor(const TColor& color) const;
  virtual TColor BodyFrameColor() const;
  virtual TColor BodyShadeColor() const;
  // The exponent AdjustColor uses now.
  static float ContrastExponent();
  // AdjustColor of a plain skin, for drawing without an instance's skin.
  static TColor PlainAdjustColor(const TColor& color, float factor);

  // Whether the themed background of `view` covers `rect` wholly.
  virtual bool IsBackPanelOpaque(const TRect& view, const TRect& rect) const;
  virtual bool IsFramedBackPanelOpaque(const TRect& view, const TRect& rect) const;
  virtual bool IsBodyPanelOpaque(const TRect& view, const TRect& rect) const;
  virtual bool IsInnerBodyPanelOpaque(const TRect& view, const TRect& rect) const;
  virtual bool IsSunkenPanelOpaque(const TRect& view, const TRect& rect) const;
  virtual bool IsBlendedPanelOpaque(const TRect& view, const TRect& rect) const;
  virtual bool IsControlBarOpaque(const TRect& view, const TRect& rect) const;
  virtual bool IsValueBoxOpaque(const TRect& view, const TRect& rect) const;
  virtual bool IsTexturedValueBoxOpaque(const TRect& view, const TRect& rect) const;

  // Text, panels, frames and focus marks.
  // The theme's main colour of the index; black without a theme.
  static TColor ThemeColor(int index);
  // The four squares the focus corners of `rect` lie in (top-left,
  // bottom-right, top-right, bottom-left): what to invalidate when the
  // focus mark comes or goes.
  TList<TRect> FocusFrameRects(const TRect& rect) const;
  // Four L-shaped brackets in the corners; their bars never overlap, so a
  // translucent bracket is even.
  void DrawFocusCorners(TSurface& surface, const TRect& rect, const TColor& color,
                        float opacity) const;
  void DrawFocusFrame(TSurface& surface, const TRect& rect, float opacity) const;
  // The text cursor, two pixels wide, inverting what is under it with mid
  // greys pushed away from the background.
  void DrawCaret(TSurface& surface, const TPoint& top, int height) const;

  // Text in the rect, clipped to it (see DrawSkinText).
  void DrawText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                const TColor& color, TFontRole role) const;
  void DrawOutlinedText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                        const TColor& color, const TColor& outline, TFontRole role) const;
  void DrawRotatedText(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                       const TColor& color, int rotation, TFontRole role) const;
  void DrawOutlinedRotatedText(TSurface& surface, const TRect& rect, const TString& text,
                               int alignment, const TColor& color, const TColor& outline,
                               int rotation, TFontRole role) const;

  // The panels background views draw by style; the state (0 normal, 1
  // highlighted, 2 dimmed) picks texture and bevel colour.
  void DrawBackPanel(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                     TFontRole role) const;
  virtual void DrawFramedBackPanel(TSurface& surface, const TRect& rect, const TString& text,
                                   int alignment, TFontRole role) const;
  void DrawBodyPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                     int alignment, TFontRole role) const;
  virtual void DrawInnerBodyPanel(TSurface& surface, const TRect& rect, int state,
                                  const TString& text, int alignment, TFontRole role) const;
  virtual void DrawControlBar(TSurface& surface, const TRect& rect, int state, const TString& text,
                              int alignment, TFontRole role) const;
  void DrawSunkenPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                       int alignment, TFontRole role) const;
  virtual void DrawBlendedPanel(TSurface& surface, const TRect& rect, int state,
                                const TString& text, int alignment, TFontRole role) const;
  virtual void DrawRaisedPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                               int alignment, TFontRole role) const;
  void DrawShadedPanel(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                       TFontRole role) const;
  void DrawStrongBodyPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                           int alignment, TFontRole role) const;
  // Context menu bodies.
  void DrawFramedPanel(TSurface& surface, const TRect& rect) const;
  virtual void DrawControlBarBottomLine(TSurface& surface, const TRect& rect) const;
  virtual void DrawBodyPanelDoubleLine(TSurface& surface, const TRect& rect) const;
  // Menu separators.
  void DrawShadeHLine(TSurface& surface, const TPoint& start, int length) const;
  void DrawShadeVLine(TSurface& surface, const TPoint& start, int length) const;
  // The back panel; on dark themes a dotted ramp fading into it.
  void DrawDarkBackPattern(TSurface& surface, const TRect& rect) const;

  // Frames and bevels around the rect.
  void DrawRaisedBevel(TSurface& surface, const TRect& rect, const TColor& color) const;
  void DrawSunkenBevel(TSurface& surface, const TRect& rect, const TColor& color) const;
  void DrawRoundedFrame(TSurface& surface, const TRect& rect, const TColor& color) const;
  void DrawThickRoundedFrame(TSurface& surface, const TRect& rect, const TColor& color) const;
  // Two lines with softened corners.
  void DrawDoubleRoundedFrame(TSurface& surface, const TRect& rect, const TColor& color) const;
  void DrawVGradientBox(TSurface& surface, const TRect& rect, const TColor& color,
                        float factor) const;
  void DrawHGradientBox(TSurface& surface, const TRect& rect, const TColor& color,
                        float factor) const;

  // Pixel effects.
  // A wave three pixels high from `start`.
  void DrawZigZagLine(TSurface& surface, const TPoint& start, int width, const TColor& color) const;
  // A one-pixel frame that shows on any background: each border pixel
  // mixed with its inverted grey.
  void DrawInvertingFrame(TSurface& surface, const TRect& rect) const;
  // Fills the bar with a ramp between the pixels above and below it;
  // `flag` 0 samples two rows below the bar, else its own bottom row.
  void DrawSmearedBar(TSurface& surface, const TRect& rect, int flag) const;

 private:
  using TTriple = std::array<TPtr<TTexture>, 3>;
  // The 45 members in declaration order.
  std::vector<TPtr<TTexture>*> Members();

  TTriple mpBody;
  TTriple mpInnerBody;
  TTriple mpPanel;
  TTriple mpControlBar;
  TPtr<TTexture> mpValueBack;
  TTriple mpHSlider;
  TTriple mpVSlider;
  TTriple mpHScrollBar;
  TTriple mpVScrollBar;
  TTriple mpVScrollBarDark;
  TTriple mpHScrollBarDark;
  TTriple mpButton;
  TTriple mpPressedButton;
  TPtr<TTexture> mpColoredButton;
  TPtr<TTexture> mpPressedColoredButton;
  TTriple mpRoundButton;
  TTriple mpPressedRoundButton;
};

}  // namespace velmora
