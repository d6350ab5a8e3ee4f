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

class TBitmap;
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

  // Buttons and choice marks.
  // How a button looks: down (switched on, or being pressed), up, up under
  // the mouse, switched on under the mouse.
  enum TButtonLook : int {
    kButtonLookDown = 0,
    kButtonLookUp = 1,
    kButtonLookUpHovered = 2,
    kButtonLookDownHovered = 3
  };

  // Which corners of a button's frame are rounded; any other value is square.
  enum TButtonShape : int {
    kButtonShapeNearlySquare = 0,
    kButtonShapeRounded = 1,
    kButtonShapeRoundedLeft = 2,
    kButtonShapeRoundedRight = 3,
    kButtonShapeRoundedTop = 4,
    kButtonShapeRoundedBottom = 5,
    kButtonShapeSquare = 6
  };
  // `state` is a TButtonLook (any other value draws like kButtonLookDown,
  // though a tab then draws no background and no frame), `shape` a
  // TButtonShape. A null bitmap or an empty text leaves that part out.
  virtual void DrawChoiceMark(TSurface& surface, const TRect& rect, const TString& text,
                              bool checked, bool enabled);
  // In the rect shrunk by 1; a text turned by `rotation` (a TTextDirection)
  // runs along the rect's height.
  virtual void DrawButton(TSurface& surface, const TRect& rect, int state, int shape,
                          TBitmap* bitmap, const TString& text, int alignment, TFontRole font,
                          bool highlight, bool enabled, int rotation = 0);
  virtual void DrawRoundButton(TSurface& surface, const TRect& rect, int state, TBitmap* bitmap,
                               const TString& text, int alignment, TFontRole font, bool highlight,
                               bool enabled);
  // The caller's colours in the up looks; switched on it is a plain button.
  virtual void DrawColoredButton(TSurface& surface, const TRect& rect, int state, int shape,
                                 const TColor& textColor, const TColor& faceColor, TBitmap* bitmap,
                                 const TString& text, int alignment, TFontRole font, bool enabled,
                                 int rotation = 0);
  // In the rect itself, nearly square, never highlighted.
  virtual void DrawPlainButton(TSurface& surface, const TRect& rect, int state, TBitmap* bitmap,
                               const TString& text, int alignment, TFontRole font, bool enabled);
  // Side 0 hangs below a bar (rounded below), side 1 stands on one.
  virtual void DrawTabButton(TSurface& surface, const TRect& rect, int state, int side,
                             TBitmap* bitmap, const TString& text, int alignment, TFontRole font,
                             bool enabled);
  virtual void DrawHorizontalScrollThumb(TSurface& surface, const TRect& rect, bool hovered);
  virtual void DrawVerticalScrollThumb(TSurface& surface, const TRect& rect, bool hovered);
  // The end caps of a zoomable scroll bar's thumb, in the darker blend.
  virtual void DrawHorizontalScrollThumbCap(TSurface& surface, const TRect& rect, bool hovered);
  virtual void DrawVerticalScrollThumbCap(TSurface& surface, const TRect& rect, bool hovered);

  // Sliders, meters and value boxes.
  // A meter's colours, one per pixel along it from its left (bottom) end.
  using TMeterRamp = std::vector<TColor>;
  enum TMeterRampKind : int {
    kMeterRampLevel = 0,  // low, middle, high
    kMeterRampPlain = 1,  // the meter colour, brightening
    kMeterRampClip = 2    // middle into the clipped colour
  };
  // Positions are pixels along the slider, vertical ones from the bottom;
  // bipolar 1 grows the bar from the middle. The vertical slider ignores
  // it.
  virtual void DrawHSlider(TSurface& surface, const TRect& rect, int position, bool highlighted,
                           bool enabled, int bipolar) const;
  virtual void DrawVSlider(TSurface& surface, const TRect& rect, int position, bool highlighted,
                           bool enabled, int bipolar) const;
  // The rect is the inner track; a track too short for its knob's travel
  // shows the groove only.
  virtual void DrawHMiniSlider(TSurface& surface, const TRect& rect, int position, bool highlighted,
                               bool enabled, int bipolar) const;
  virtual void DrawVMiniSlider(TSurface& surface, const TRect& rect, int position, bool highlighted,
                               bool enabled, int bipolar) const;
  virtual void DrawVolumeSlider(TSurface& surface, const TRect& rect, int position,
                                bool highlighted, bool enabled) const;
  // Value 0..1 fills the dial from the bottom clockwise through the left;
  // bipolar 1 fills it from the top to the value.
  virtual void DrawRotaryKnob(TSurface& surface, const TRect& rect, float value, bool highlighted,
                              bool enabled, int bipolar = 0) const;
  // Meters are pairs of one-pixel stripes; a redraw under any clip keeps
  // their pattern. A ramp shorter than the meter leaves the rest out.
  virtual void DrawHMeterBack(TSurface& surface, const TRect& rect) const;
  virtual void DrawLightHMeterBack(TSurface& surface, const TRect& rect) const;
  virtual void DrawHMeterBar(TSurface& surface, const TRect& rect, const TMeterRamp& ramp) const;
  virtual void DrawVMeterBack(TSurface& surface, const TRect& rect) const;
  virtual void DrawLightVMeterBack(TSurface& surface, const TRect& rect) const;
  virtual void DrawVMeterBar(TSurface& surface, const TRect& rect, const TMeterRamp& ramp) const;
  // Reallocates only when the count changes.
  virtual void BuildMeterRamp(TMeterRamp& ramp, TMeterRampKind kind, int count) const;
  virtual void DrawGreenLed(TSurface& surface, const TRect& rect, float brightness) const;
  virtual void DrawRedLed(TSurface& surface, const TRect& rect, float brightness) const;
  virtual void DrawLed(TSurface& surface, const TRect& rect, const TColor& color,
                       const TColor& frameColor) const;
  virtual void DrawValueBox(TSurface& surface, const TRect& rect, const TString& text,
                            int alignment) const;
  virtual void DrawTexturedValueBox(TSurface& surface, const TRect& rect, const TRect& textRect,
                                    const TString& text, int alignment, TFontRole font,
                                    bool enabled) const;
  virtual void DrawChooserBox(TSurface& surface, const TRect& rect, const TRect& textRect,
                              const TString& text, int alignment, bool enabled) const;
  virtual void DrawSelection(TSurface& surface, const TRect& rect, const TString& text,
                             int alignment, float opacity) const;
  // A selection in a list that does not hold the keyboard focus.
  virtual void DrawStandbySelection(TSurface& surface, const TRect& rect, const TString& text,
                                    int alignment, float opacity) const;
  // Dashes of 2 with gaps of 2 and 4 solid pixels at each end of an edge.
  virtual void DrawDashedFrame(TSurface& surface, const TRect& rect) const;
  virtual void DrawDashedFrameInColor(TSurface& surface, const TRect& rect,
                                      const TColor& color) const;
  virtual void DrawRoundedDashedFrame(TSurface& surface, const TRect& rect,
                                      const TColor& color) const;
  virtual void DrawDoubleDashedFrame(TSurface& surface, const TRect& rect,
                                     const TColor& color) const;
  virtual void DrawToolTip(TSurface& surface, const TRect& rect, const TString& text,
                           int alignment) const;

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
