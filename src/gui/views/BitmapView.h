#pragma once

#include <cstdint>
#include <functional>

#include "foundation/memory/List.h"
#include "gui/views/Control.h"

namespace velmora {

// A bitmap of the skin aligned in the view, and a clickable icon: handler
// functors for presses and releases of each button. A press captures the
// mouse when a left or right functor is set; a release counts only over
// the view. GUI role.
class TBitmapView : public TControl {
 public:
  using THandler = std::function<void()>;
  // Called with the up flag (0 press, 1 release) and the repeat flag.
  using TButtonHandler = std::function<void(bool up, bool repeated)>;

  // Takes the bitmap's size.
  explicit TBitmapView(const TPtr<TBitmap>& bitmap);
  TBitmapView();

  // Recoloured and keyed as the view says; a view without size takes the
  // bitmap's.
  void SetBitmap(const TPtr<TBitmap>& bitmap);
  TBitmap* Bitmap() const { return mpBitmap.Get(); }
  // 0 left, 1 right, 2 centred; vertically always centred.
  void SetAlignment(int32_t alignment);
  void SetOpacity(float opacity);
  void UseColorKey(const TColor& key) { SetColorKey(true, key); }
  void EnableClickRepeat() { mClickRepeat = true; }
  void SetClickHandler(const THandler& handler) { mClickHandler = handler; }
  void SetRightClickHandler(const THandler& handler) { mRightClickHandler = handler; }

  virtual TBitmap* BitmapToDraw() { return mpBitmap.Get(); }
  virtual void RefreshBitmapColors() {}
  virtual bool HasColorKey() const;
  virtual TColor ColorKey() const;
  virtual void SetColorKey(bool on, const TColor& key);

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMiddleMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMiddleMouseUp(int32_t x, int32_t y, int32_t flags) override;

  // Set directly by the owning code; the first set one of a button's row
  // runs (see the handlers above).
  THandler mMouseDownHandler;
  THandler mRightMouseDownHandler;
  THandler mMiddleMouseDownHandler;
  THandler mClickHandler;
  THandler mRightClickHandler;
  THandler mMiddleClickHandler;
  TButtonHandler mButtonHandler;
  TButtonHandler mRightButtonHandler;
  TButtonHandler mMiddleButtonHandler;

 protected:
  TPtr<TBitmap> mpBitmap;

 private:
  // The checks every handler makes first.
  bool TakesEvent(int32_t x, int32_t y, int32_t flags, bool release) const;
  // Runs the first set of the pairs in order; true even when none is.
  struct TStep {
    const TButtonHandler* mpButton;
    const THandler* mpPlain;
  };
  bool RunFirst(std::initializer_list<TStep> steps, bool up, bool repeated);

  float mBitmapOpacity = 1.0f;
  int32_t mAlignment = 2;
  bool mClickRepeat = false;
};

// What the recolourable views share: the recolour colours and colour key
// they give their bitmaps, and the hover flag, set while the mouse is over
// an enabled view that has a hover bitmap.
class TRecolorableViewBase : public TBitmapView {
 public:
  using TBitmapView::TBitmapView;

  // Nothing when recolouring is on with these colours already.
  void SetRecolorColors(const TColor& color, const TColor& secondColor);
  bool HasColorKey() const override { return mColorKeyOn; }
  TColor ColorKey() const override { return mColorKey; }
  // Nothing when unchanged.
  void SetColorKey(bool on, const TColor& key) override;

  bool IsMouseOverFlag() const { return mMouseOver; }
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void OnMoved() override { SetMouseOver(IsMouseOver()); }
  void OnShowStateChanged() override { SetMouseOver(IsMouseOver()); }

 protected:
  virtual bool HasHoverBitmap() const = 0;
  // The stored colours and key to the bitmaps.
  virtual void ApplyRecolor() = 0;
  virtual void ApplyColorKey() = 0;
  void SetMouseOver(bool over);
  // The recolour colour of the hover bitmaps: brightened.
  TColor HoverColor() const { return ScaleColor(mRecolorColor, mHoverBrightness); }
  void TakeColorsOf(const TRecolorableBitmap& bitmap);

  bool mRecolor = false;
  TColor mRecolorColor{255, 255, 255};
  TColor mSecondRecolorColor{0, 0, 0};
  bool mColorKeyOn = false;
  TColor mColorKey{0, 0, 0};
  float mHoverBrightness = 1.25f;

 private:
  bool mMouseOver = false;
};

// An icon in the theme's colours: the bitmap's two recolour colours follow
// the view, and a brighter hover bitmap shows while the mouse is over it.
class TRecolorableBitmapView : public TRecolorableViewBase {
 public:
  // Takes the bitmap's recolouring, colours and colour key.
  explicit TRecolorableBitmapView(const TPtr<TRecolorableBitmap>& bitmap);

  void SetHoverBitmap(const TPtr<TRecolorableBitmap>& bitmap);
  void ClearHoverBitmap();
  TRecolorableBitmap* HoverBitmap() const { return mpHoverBitmap.Get(); }

  TBitmap* BitmapToDraw() override;
  void RefreshBitmapColors() override;

 protected:
  bool HasHoverBitmap() const override { return mpHoverBitmap.Get() != nullptr; }
  void ApplyRecolor() override;
  void ApplyColorKey() override;

 private:
  TPtr<TRecolorableBitmap> mpHoverBitmap;
};

// One of several icons, chosen by an int value: a state icon that follows
// the value. A value outside the list draws nothing.
class TRecolorableMultiBitmapView : public TRecolorableViewBase {
 public:
  using TBitmaps = TList<TPtr<TRecolorableBitmap>>;

  // Sized to the largest width and height among the bitmaps; takes the
  // first one's recolouring, colours and colour key.
  TRecolorableMultiBitmapView(TConstValue<int>* value, const TBitmaps& bitmaps);
  ~TRecolorableMultiBitmapView() override;

  // One per bitmap, in the same order.
  void SetHoverBitmaps(const TBitmaps& bitmaps);

  TBitmap* BitmapToDraw() override;
  void RefreshBitmapColors() override;

 protected:
  bool HasHoverBitmap() const override { return mHoverBitmaps.Count() > 0; }
  void ApplyRecolor() override;
  void ApplyColorKey() override;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);

  TBitmaps mBitmaps;
  TWeakPtr<TConstValue<int>> mValue;
  TBitmaps mHoverBitmaps;
};

}  // namespace velmora
