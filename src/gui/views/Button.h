#pragma once

#include <cstdint>
#include <functional>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/views/Control.h"

namespace velmora {

// How the skin draws a button; values above these draw nothing.
enum TButtonDrawKind : int32_t {
  kButtonDrawNearlySquare = 0,
  // Round when square, else a rounded button.
  kButtonDrawRound = 1,
  kButtonDrawRounded = 2,
  kButtonDrawRoundedLeft = 3,
  kButtonDrawRoundedRight = 4,
  kButtonDrawRoundedTop = 5,
  kButtonDrawRoundedBottom = 6,
  kButtonDrawPlain = 7,
  // Tabs hanging below a bar and standing on one.
  kButtonDrawTabBelow = 8,
  kButtonDrawTabAbove = 9,
};

// The push button drawn by the skin: a caption or a pair of bitmaps, looks
// for up, down and under the mouse, click and right-click handlers and,
// when asked, auto-repeat clicks while held. A release counts only one
// pixel inside its edge. GUI role.
class TButton : public TControl {
 public:
  using THandler = std::function<void()>;
  // Called with the down flag (0 for a click) and the repeat flag.
  using TClickFunction = std::function<void(bool down, bool repeated)>;

  TButton();

  void SetCaption(const TString& caption);
  const TString& Caption() const { return mCaption; }
  // Both keyed on black; a button without size takes the larger width + 4
  // by 18 when both exist.
  void SetBitmaps(const TPtr<TBitmap>& pressedBitmap, const TPtr<TBitmap>& bitmap,
                  bool clearCaption);
  TBitmap* PressedBitmap() const { return mpPressedBitmap.Get(); }
  TBitmap* Bitmap() const { return mpBitmap.Get(); }

  void SetDrawKind(int32_t kind);
  int32_t DrawKind() const { return mDrawKind; }
  void SetCaptionFontRole(TFontRole role);
  TFontRole CaptionFontRole() const { return mCaptionFontRole; }
  void SetTextAlignment(int32_t alignment);
  // The caption turned (a TTextDirection) for a button taller than wide;
  // only the rectangular kinds turn it.
  void SetCaptionRotation(int32_t rotation);
  int32_t CaptionRotation() const { return mCaptionRotation; }
  void SetHighlighted(bool highlighted);
  bool IsHighlighted() const { return mHighlighted; }
  // A face colour other than black draws the button in the two colours.
  void SetColors(const TColor& color, const TColor& secondColor);
  void SetLookState(int32_t look);
  int32_t LookState() const { return mLookState; }
  // The look at rest (TSkin::kButtonLookUp, or kButtonLookDown for a
  // button shown switched on); sets the current look too.
  void SetRestState(int32_t look);
  int32_t RestState() const { return mRestState; }

  void SetClickedCallback(const THandler& handler) { mClickHandler = handler; }
  void SetRightClickedCallback(const THandler& handler) { mRightClickHandler = handler; }
  // Clicks call the function as (false, repeated); it is the key-binding
  // handler too, so the button shows the key bound to it. Null clears both.
  void SetClickFunction(TKeyBindingHandler::TFunction function);
  void SetRightClickFunction(const TClickFunction& function) { mRightClickFunction = function; }
  void ClearRightClickHandler() { mRightClickFunction = nullptr; }
  void SetAutoRepeat(bool autoRepeat) { mAutoRepeat = autoRepeat; }

  // ---- view overrides
  bool ContainsPoint(int32_t x, int32_t y) const override;
  void Draw(TSurface& surface) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void OnEnabledChanged() override;
  void OnMoved() override;
  void OnShowStateChanged() override;

 protected:
  TRect OverlayRect() const override;

 private:
  int32_t HoveredLook() const;
  void UpdateLookFromPointer();
  // Whether a release may click: a real one over the button, or a repeat
  // of a button that repeats.
  bool ReleaseClicks(int32_t x, int32_t y, int32_t flags) const;

  THandler mClickHandler;
  TClickFunction mClickFunction;
  THandler mRightClickHandler;
  TClickFunction mRightClickFunction;
  int32_t mDrawKind = kButtonDrawNearlySquare;
  TString mCaption;
  TFontRole mCaptionFontRole = TFontRole::kStandard;
  int32_t mTextAlignment = 2;
  int32_t mCaptionRotation = 0;
  bool mHighlighted = false;
  TColor mColor{0, 0, 0};
  TColor mSecondColor{0, 0, 0};
  int32_t mLookState = TSkin::kButtonLookUp;
  int32_t mRestState = TSkin::kButtonLookUp;
  bool mAutoRepeat = false;
  TPtr<TBitmap> mpPressedBitmap;
  TPtr<TBitmap> mpBitmap;
};

// A strip of buttons, a row or a column, that reports the index of the
// clicked one. The gap between neighbours is the distance - 2. GUI role.
class TButtonField : public TControl {
 public:
  using TIndexHandler = std::function<void(int32_t index)>;

  // Buttons captioned "1", "2", ... in a field of 18 per button.
  TButtonField(int32_t count, bool vertical);

  // Makes as many buttons as captions; every button loses its bitmaps.
  void SetButtonCaptions(const TStringList& captions);
  int32_t ButtonCount() const { return mButtons.Count(); }
  // Null for an index out of range.
  TButton* ButtonAt(int32_t index) const;
  void SetButtonCaption(int32_t index, const TString& caption);
  void SetButtonHighlighted(int32_t index, bool highlighted);
  void SetButtonBitmaps(int32_t index, const TPtr<TBitmap>& pressedBitmap,
                        const TPtr<TBitmap>& bitmap, bool clearCaption);
  void SetButtonToolTip(int32_t index, const TString& toolTip);
  void SetButtonKeyBindingHandler(int32_t index, const TKeyBindingHandler& handler);
  void SetButtonEnabled(int32_t index, bool enabled);

  void SetClickHandler(const TIndexHandler& handler) { mClickHandler = handler; }
  void SetRightClickHandler(const TIndexHandler& handler) { mRightClickHandler = handler; }
  void SetButtonDistance(int32_t distance);
  void SetBoldCaptions();
  // A row of buttons at their natural widths, 22 high.
  void FitToContent();

  virtual void OnButtonsChanged() {}
  void OnEnabledChanged() override;
  void OnResized() override;

 private:
  void LayOut();
  int32_t Gap() const { return mButtonDistance - 2; }
  void ButtonClicked(bool right);

  TIndexHandler mClickHandler;
  TIndexHandler mRightClickHandler;
  bool mVertical;
  TList<TPtr<TButton>> mButtons;
  TFontRole mButtonFontRole = TFontRole::kStandard;
  int32_t mButtonTextAlignment = 2;
  int32_t mButtonDistance = 2;
};

// Construction helpers: each makes the view at the position and size with
// auto-repeat off, appends it to the parent and answers it.
TPtr<TButton> AddTextButton(TView& parent, const TPoint& position, const TSurfaceSize& size,
                            const TString& caption, const TButton::THandler& clickHandler,
                            const TButton::THandler& rightClickHandler);
TPtr<TButton> AddTextButtonWithFunction(TView& parent, const TPoint& position,
                                        const TSurfaceSize& size, const TString& caption,
                                        TKeyBindingHandler::TFunction function);
TPtr<TButton> AddBitmapButton(TView& parent, const TPoint& position, const TSurfaceSize& size,
                              const TPtr<TBitmap>& pressedBitmap, const TPtr<TBitmap>& bitmap,
                              const TButton::THandler& clickHandler,
                              const TButton::THandler& rightClickHandler);
TPtr<TButton> AddBitmapButtonWithFunction(TView& parent, const TPoint& position,
                                          const TSurfaceSize& size,
                                          const TPtr<TBitmap>& pressedBitmap,
                                          const TPtr<TBitmap>& bitmap,
                                          TKeyBindingHandler::TFunction function);
// A plain view of the size at the parent's origin.
TPtr<TView> AddSpacer(TView& parent, const TSurfaceSize& size);

}  // namespace velmora
