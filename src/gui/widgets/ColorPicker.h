#pragma once

#include <array>
#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/system/Colour.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"
#include "gui/widgets/XYPadView.h"

namespace velmora {

template <typename T>
class TMiniSlider;
template <typename T>
class TValueBox;
class TColorPickerWindow;
class TColorPickerMainFrameView;

// The sixteen swatches a picker offers besides the user's: the default
// greys, or a theme's track colours.
using TColorPickerSwatch = TObservableBaseType<TColor>;
constexpr int kColorPickerSwatchCount = 16;
constexpr int kColorPickerUserSwatchCount = 32;

// The sixteen greys i x 17 every picker offers unless its creator gives
// others; null before the base views' start and after their end.
TColorPickerSwatch* DefaultSwatchColors();

// The small control that shows a colour; a click opens the picker window
// below it. Its frame stands out from the backdrop it sits on. 18 x 18.
// GUI role.
class TColorPicker : public TControl {
 public:
  // `swatchColors` points to sixteen colours that outlive the control.
  TColorPicker(TValue<TColor>* color, TColorPickerSwatch* swatchColors);
  ~TColorPicker() override;

  // The window it opened last while that lives, else null.
  TColorPickerWindow* PickerWindow() const { return mWindow.Get(); }
  // The colour of the pixel under the control's corner when drawn last.
  const THsvColor& BackdropHsv() const { return mBackdropHsv; }
  // (50, 50, 50) over the backdrop on a dark one, else black.
  TColor FrameColor() const;
  // Opens a new window anchored at the control's bottom-left corner.
  void OpenPickerWindow();

  void Draw(TSurface& surface) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  // Closes the window it opened.
  void OnRemovedFromParent() override;

 private:
  void OnColorChanged(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TValue<TColor>> mColor;
  TColorPickerSwatch* mpSwatchColors;
  TWeakPtr<TColorPickerWindow> mWindow;
  THsvColor mBackdropHsv;
};

// The popup with the pad, sliders, boxes and swatches. The newest one is
// the instance's current picker window. Keys go to the parent window until
// a box is typed into.
class TColorPickerWindow : public TGloballyAccessible<TColorPickerWindow>, public TViewWindow {
 public:
  // `anchor` in the parent window's client coordinates.
  TColorPickerWindow(TValue<TColor>* color, TColorPicker* picker, const TPoint& anchor,
                     TColorPickerSwatch* swatchColors);

  TColorPickerMainFrameView* PickerFrame() const;
  // The window's screen rectangle for an anchor in screen coordinates:
  // below and right of it, kept 4 pixels inside the work area.
  static TRect PlaceAt(const TPoint& screenAnchor, const TSurfaceSize& size, const TRect& workArea);
};

// The hue/value pad: x is the hue, y the value, its background every hue
// and value at the current saturation.
class TColorPickerXYPadView : public TXYPadView<float> {
 public:
  TColorPickerXYPadView(TValue<TColor>* color, TValue<float>* saturation,
                        TColorPickerMainFrameView* mainFrame);
  ~TColorPickerXYPadView() override;

  float Hue() const { return mX.Value(); }
  float HsvValue() const { return mY.Value(); }

 protected:
  void DrawBackground(TSurface& surface) override;

 private:
  void OnPadValueChanged(TObservable* sender, TNotificationKind kind);
  void OnColorChanged(TObservable* sender, TNotificationKind kind);
  void OnSaturationChanged(TObservable* sender, TNotificationKind kind);
  float Saturation() const;

  int mPadWriting = 0;
  int mResyncing = 0;
  TObservableBaseType<float> mX{0.0f};
  TWeakPtr<TValue<float>> mSaturation;
  TObservableBaseType<float> mY{0.0f};
  TWeakPtr<TValue<TColor>> mColor;
  TWeakPtr<TColorPickerMainFrameView> mMainFrame;
};

// One swatch: a click applies its colour, a right click stores the edited
// colour into it.
class TColorPickerSwatchView : public TControl {
 public:
  TColorPickerSwatchView(TValue<TColor>* color, TColorPickerSwatch* swatch);

  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;

 private:
  TWeakPtr<TValue<TColor>> mColor;
  TWeakPtr<TColorPickerSwatch> mSwatch;
};

// The picker window's root: every editor writes the colour at once. The
// HSV floats stay exact while H, S or V are edited; a change from outside
// derives both forms from the colour again.
class TColorPickerMainFrameView : public TMainFrameView {
 public:
  enum TComponent : int { kRed = 0, kGreen, kBlue, kHue, kSaturation, kValue, kComponentCount };

  TColorPickerMainFrameView(TColorPickerWindow* window, TValue<TColor>* color,
                            TColorPickerSwatch* swatchColors);
  ~TColorPickerMainFrameView() override;

  float Red() const { return mRgb.mRed; }
  float Green() const { return mRgb.mGreen; }
  float Blue() const { return mRgb.mBlue; }
  float Hue() const { return mHsv.mHue; }
  float Saturation() const { return mHsv.mSaturation; }
  float HsvValue() const { return mHsv.mValue; }
  void SetRed(float red);
  void SetGreen(float green);
  void SetBlue(float blue);
  void SetHue(float hue);
  void SetSaturation(float saturation);
  void SetHsvValue(float value);
  void SetHueAndValue(float hue, float value);

  TValueBox<float>& ValueBox(TComponent component) const { return *mpBoxes[component]; }
  TMiniSlider<float>& Slider(TComponent component) const { return *mpSliders[component]; }
  TMiniSlider<float>& SaturationPadSlider() const { return *mpPadSaturation; }
  TColorPickerXYPadView& Pad() const { return *mpPad; }
  TColorPickerSwatchView& Swatch(int index) const { return *mpSwatches[index]; }
  TColorPickerSwatchView& UserSwatch(int index) const { return *mpUserSwatches[index]; }
  TView& Root() const { return *mpRoot; }
  bool IsAnyBoxEditing() const;

 private:
  void OnColorChanged(TObservable* sender, TNotificationKind kind);
  void OnBoxEditStateChanged();
  void WriteRgb();
  void WriteHsv();
  void WriteColor(const TColor& value);
  void Build();
  TPtr<TView> NewTopRow();
  TPtr<TView> NewComponentColumn(TComponent first);

  std::array<TPtr<TValueBox<float>>, kComponentCount> mpBoxes;
  TWeakPtr<TColorPickerWindow> mWindow;
  TWeakPtr<TValue<TColor>> mColor;
  TFloatRgb mRgb;
  THsvColor mHsv;
  bool mUpdating = false;
  TColorPickerSwatch* mpSwatchColors;
  std::array<TValue<float>*, kComponentCount> mpLinks{};
  std::array<TPtr<TMiniSlider<float>>, kComponentCount> mpSliders;
  TPtr<TMiniSlider<float>> mpPadSaturation;
  TPtr<TColorPickerXYPadView> mpPad;
  std::array<TPtr<TColorPickerSwatchView>, kColorPickerSwatchCount> mpSwatches;
  std::array<TPtr<TColorPickerSwatchView>, kColorPickerUserSwatchCount> mpUserSwatches;
  TPtr<TView> mpRoot;
};

}  // namespace velmora
