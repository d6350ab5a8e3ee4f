/*
 * Edits one shared colour through a small control and the popup it opens. The popup's main frame
 * view keeps the colour as RGB floats and as HSV floats; sliders, boxes and the pad change one
 * form through its setters, which derive the other form and write the colour. Swatches write the
 * colour directly. The colour's notifications then come back to the control, the pad and the main
 * frame view, and guard flags in the latter two stop them from treating their own writes as
 * outside changes. The colour, the popup and the views refer to one another weakly, so code here
 * tests for null before using them.
 */
#include "gui/widgets/ColorPicker.h"

#include <algorithm>
#include <climits>

#include "foundation/text/ValueText.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/Skin.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/widgets/HexCharConverter.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/ValueBox.h"

namespace velmora {

namespace {

constexpr int32_t kPickerSize = 18;
// Draw insets the fill by 2 pixels on each side, so at a size of 5 a single pixel of colour is
// left.
constexpr int32_t kPickerMinimumDrawSize = 5;
constexpr float kPickerDarkBackdrop = 0.2f;
constexpr int32_t kPickerWorkAreaInset = 4;
constexpr int32_t kPadWidth = 102;
constexpr int32_t kPadHeight = 86;
constexpr int32_t kSwatchWidth = 17;
constexpr int32_t kSwatchHeight = 9;
constexpr int32_t kComponentRowHeight = 14;

// Without a known screen nothing limits the window.
TRect PickerWorkAreaAt(const TPoint& point) {
  // The divisions leave headroom for PlaceAt, which adds origin and extent: the right edge comes
  // to about INT_MAX / 4, so neither that sum nor the insets overflow.
  TRect area{INT_MIN / 4, INT_MIN / 4, INT_MAX / 2, INT_MAX / 2};
  KnownWorkAreaAt(point, area);
  return area;
}

// The boxes show H over 0..360 and S, V over 0..100 as whole numbers.
TPtr<TValueConverter<float>> NewDegreesOrPercentConverter(float displayMax) {
  return TPtr<TValueConverter<float>>(
      new TValueConverter<float>(TRange<float>{0.0f, displayMax}, TString(), TString(),
                                 TString(u"%.0f"), FloatFormatString()));
}

}  // namespace

TColorPickerSwatch* DefaultSwatchColors() {
  // The pointer is to the first grey of an array, and the main frame view indexes it up to
  // kColorPickerSwatchCount.
  TColorPickerSharedState* state = ColorPickerSharedState();
  return state ? state->mGreys.data() : nullptr;
}

// ---- TColorPicker

TColorPicker::TColorPicker(TValue<TColor>* color, TColorPickerSwatch* swatchColors)
    : mColor(color), mpSwatchColors(swatchColors) {
  if (color) color->AddObserver(this, &TColorPicker::OnColorChanged);
  SetSize(kPickerSize, kPickerSize);
}

TColorPicker::~TColorPicker() {
  // The colour may have gone before the control, in which case there is nothing to unregister
  // from.
  if (TValue<TColor>* color = mColor.Get()) color->RemoveObserverObject(this);
}

void TColorPicker::OnRemovedFromParent() {
  // A dying window takes its popups along itself.
  if (const TPtr<TColorPickerWindow> window = mWindow.Get()) window->Destroy();
}

void TColorPicker::OnColorChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

TColor TColorPicker::FrameColor() const {
  // A backdrop of grey 26 has a value of about 0.1 and gets a frame of about grey 76, while grey
  // 128 has a value of about 0.5 and gets a black one.
  if (mBackdropHsv.mValue <= kPickerDarkBackdrop) {
    return AddColors(TColor::FromHsv(mBackdropHsv), TColor(50, 50, 50));
  }
  return TColor(0, 0, 0);
}

void TColorPicker::Draw(TSurface& surface) {
  if (Width() < kPickerMinimumDrawSize || Height() < kPickerMinimumDrawSize) return;
  const TRect rect = AbsoluteRect();
  // The backdrop is read before the swatch covers it.
  const TRect visible = VisibleRect();
  const TSurfaceSize size = surface.Size();
  // The inner max keeps the upper bound from falling below 0 on an empty surface, since std::clamp
  // needs ordered bounds.
  const TPoint corner{std::clamp(visible.mX, 0, std::max(size.mWidth - 1, 0)),
                      std::clamp(visible.mY, 0, std::max(size.mHeight - 1, 0))};
  // A corner outside the clip is not part of this drawing pass, so its pixel says nothing reliable
  // about the backdrop and the last reading stays in use.
  if (RectContains(surface.ClipRect(), corner)) mBackdropHsv = surface.Pixel(corner).ToHsv();
  const TValue<TColor>* color = mColor.Get();
  // The fill starts 2 pixels in and the frame 1 pixel in. The outermost ring is left unpainted, so
  // the corner pixel read above is still backdrop the next time.
  surface.FillRect(TRect{rect.mX + 2, rect.mY + 2, rect.mWidth - 4, rect.mHeight - 4},
                   color ? color->Value() : TColor(), 1.0f);
  if (const TSkin* skin = TSkin::Instance()) {
    skin->DrawRoundedFrame(
        surface, TRect{rect.mX + 1, rect.mY + 1, rect.mWidth - 2, rect.mHeight - 2}, FrameColor());
  }
}

bool TColorPicker::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  // The picker opens on release, and just when the press was captured here and the pointer is
  // still inside. Repeated clicks are turned away so that a double click does not open a second
  // window.
  if (!IsEnabled() || !HoldsMouseCapture(this) || !RectContains(AbsoluteRect(), TPoint{x, y}) ||
      IsRepeatedClick(flags)) {
    return false;
  }
  OpenPickerWindow();
  return true;
}

void TColorPicker::OpenPickerWindow() {
  TMainFrameView* frame = MainFrame();
  // The popup takes this window as its parent and measures its anchor from it, so without one
  // nothing is opened.
  if (!frame || !frame->Window()) return;
  const TPtr<TColorPickerWindow> window(new TColorPickerWindow(
      mColor.Get(), this, TPoint{AbsoluteOrigin().mX, AbsoluteOrigin().mY + Height()},
      mpSwatchColors));
  // The link is weak: the control does not keep the popup alive, and PickerWindow() turns null
  // once the popup is gone. The popup has already shown itself in its constructor.
  mWindow = window.Get();
}

// ---- TColorPickerWindow

TColorPickerWindow::TColorPickerWindow(TValue<TColor>* color, TColorPicker* picker,
                                       const TPoint& anchor, TColorPickerSwatch* swatchColors)
    : TViewWindow(picker && picker->MainFrame() ? picker->MainFrame()->Window() : nullptr,
                  kPopupWindowKind) {
  SetForwardsKeysToParent(true);
  // The frame is built before the window is placed, because its content decides the size that
  // PlaceAt needs. Show comes last, so the popup appears filled and in position.
  const TPtr<TColorPickerMainFrameView> frame(
      new TColorPickerMainFrameView(this, color, swatchColors));
  const TSurfaceSize size = frame->Size();
  TPoint screenAnchor = anchor;
  if (TWindow* parent = ParentWindow()) {
    // The anchor arrives in the parent's client coordinates, while the work area and PlaceAt use
    // screen coordinates. A client area at (300, 200) turns (10, 68) into (310, 268).
    const TPoint client = parent->ClientPosition();
    screenAnchor = TPoint{anchor.mX + client.mX, anchor.mY + client.mY};
  }
  SetClientRect(PlaceAt(screenAnchor, size, PickerWorkAreaAt(screenAnchor)));
  SetMainFrameView(frame);
  Show(false, true);
}

TColorPickerMainFrameView* TColorPickerWindow::PickerFrame() const {
  return dynamic_cast<TColorPickerMainFrameView*>(MainFrameView());
}

TRect TColorPickerWindow::PlaceAt(const TPoint& screenAnchor, const TSurfaceSize& size,
                                  const TRect& workArea) {
  const int32_t inset = kPickerWorkAreaInset;
  const int32_t right = workArea.mX + workArea.mWidth;
  const int32_t bottom = workArea.mY + workArea.mHeight;
  // In a work area of 1000 by 800 at the origin, a window of 250 by 200 anchored at (900, 700)
  // would reach x 1151 and y 901. It is pushed back to (746, 596), which ends 4 pixels short of
  // both edges.
  int32_t x = screenAnchor.mX + 1;
  if (x + size.mWidth > right - inset) {
    x = right - inset - size.mWidth;
  } else if (x < workArea.mX + inset) {
    x = workArea.mX + inset;
  }
  int32_t y = screenAnchor.mY + 1;
  if (y + size.mHeight > bottom - inset) {
    // The 8 is the inset at top and bottom together. A window of height 793 in an area of 800
    // cannot keep both, so it starts at the top inset and runs past the lower one, keeping its
    // upper part in view.
    y = size.mHeight + 8 <= workArea.mHeight ? bottom - inset - size.mHeight : workArea.mY + inset;
  } else if (y < workArea.mY + inset) {
    y = workArea.mY + inset;
  }
  return TRect{x, y, size.mWidth, size.mHeight};
}

// ---- TColorPickerXYPadView

TColorPickerXYPadView::TColorPickerXYPadView(TValue<TColor>* color, TValue<float>* saturation,
                                             TColorPickerMainFrameView* mainFrame)
    : mSaturation(saturation), mColor(color), mMainFrame(mainFrame) {
  // The pad values are seeded before their observers are added below, so opening the picker does
  // not write the colour back.
  if (color) {
    const THsvColor hsv = color->Value().ToHsv();
    mX.SetValue(hsv.mHue);
    mY.SetValue(hsv.mValue);
  }
  // The base is handed the two values here and not through its constructor, as they are members of
  // this class and do not exist yet when the base is constructed.
  SetUp(&mX, &mY, TRange<float>{0.0f, 1.0f}, TRange<float>{0.0f, 1.0f}, 0.0f, 0.0f);
  // The guard counters are raised just for the duration of a SetValue call, so they work if
  // notifications arrive inside that call. A later delivery would find them back at 0.
  if (color) color->AddObserver(this, &TColorPickerXYPadView::OnColorChanged, kDeliverDirect);
  if (saturation) {
    saturation->AddObserver(this, &TColorPickerXYPadView::OnSaturationChanged, kDeliverDirect);
  }
  mX.AddObserver(this, &TColorPickerXYPadView::OnPadValueChanged, kDeliverDirect);
  mY.AddObserver(this, &TColorPickerXYPadView::OnPadValueChanged, kDeliverDirect);
}

TColorPickerXYPadView::~TColorPickerXYPadView() {
  if (TValue<TColor>* color = mColor.Get()) color->RemoveObserverObject(this);
  if (TValue<float>* saturation = mSaturation.Get()) saturation->RemoveObserverObject(this);
  mX.RemoveObserver(this, &TColorPickerXYPadView::OnPadValueChanged);
  mY.RemoveObserver(this, &TColorPickerXYPadView::OnPadValueChanged);
}

float TColorPickerXYPadView::Saturation() const {
  const TValue<float>* saturation = mSaturation.Get();
  return saturation ? saturation->Value() : 1.0f;
}

void TColorPickerXYPadView::OnPadValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // While OnColorChanged moves the pad to match the colour, these notifications are echoes and
  // must not be written back.
  if (kind != kNotifyAfterChange || mResyncing != 0) return;
  TColorPickerMainFrameView* frame = mMainFrame.Get();
  if (!frame) return;
  // While this is raised, OnColorChanged leaves the pad alone. Otherwise the position would be
  // derived again from the written colour and could jump under the pointer: at value 0 the colour
  // is black, which holds no hue.
  ++mPadWriting;
  try {
    frame->SetHueAndValue(mX.Value(), mY.Value());
  } catch (...) {
    // If the count stayed raised after an exception, the pad would ignore later changes of the
    // colour.
    --mPadWriting;
    throw;
  }
  --mPadWriting;
}

void TColorPickerXYPadView::OnColorChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || mPadWriting != 0) return;
  const TValue<TColor>* color = mColor.Get();
  if (!color) return;
  const THsvColor hsv = color->Value().ToHsv();
  // The two values change one after the other. Without the guard the first SetValue would write
  // the new hue together with the old value into the colour.
  ++mResyncing;
  mX.SetValue(hsv.mHue);
  mY.SetValue(hsv.mValue);
  --mResyncing;
}

void TColorPickerXYPadView::OnSaturationChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Hue and value do not depend on the saturation, so the pad's position stays and just its
  // background is out of date.
  if (kind == kNotifyAfterChange) InvalidateBackground();
}

void TColorPickerXYPadView::DrawBackground(TSurface& surface) {
  const int32_t width = Width();
  const int32_t height = Height();
  if (width <= 0 || height <= 0) return;
  const float saturation = Saturation();
  for (int32_t i = 0; i < height; ++i) {
    // The top row has value 1 and the bottom row 1 / height, so at height 86 the pad ends near
    // black, not at it. Across, the hue runs from 0 to just below 1, where red would come round
    // again.
    const float value = float(height - i) / float(height);
    for (int32_t j = 0; j < width; ++j) {
      surface.SetPixel(TPoint{j, i},
                       TColor::FromHsv(THsvColor(float(j) / float(width), saturation, value)),
                       1.0f);
    }
  }
}

// ---- TColorPickerSwatchView

TColorPickerSwatchView::TColorPickerSwatchView(TValue<TColor>* color, TColorPickerSwatch* swatch)
    : mColor(color), mSwatch(swatch) {
  SetToolTip(TString(u"Right-click to save current color to this swatch."));
  SetSize(kSwatchWidth, kSwatchHeight);
}

bool TColorPickerSwatchView::OnMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  TValue<TColor>* color = mColor.Get();
  const TColorPickerSwatch* swatch = mSwatch.Get();
  // Without a swatch behind it the view changes nothing, yet the click still counts as handled.
  if (color && swatch) color->SetValue(swatch->Value());
  return true;
}

bool TColorPickerSwatchView::OnRightMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  const TValue<TColor>* color = mColor.Get();
  TColorPickerSwatch* swatch = mSwatch.Get();
  if (color && swatch) {
    swatch->SetValue(color->Value());
    // The view does not observe its swatch, so it has to ask for its own repaint after storing.
    Invalidate();
  }
  return true;
}

void TColorPickerSwatchView::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  surface.DrawRect(rect, TColor(0, 0, 0), 1.0f);
  const TColorPickerSwatch* swatch = mSwatch.Get();
  surface.FillRect(TRect{rect.mX + 1, rect.mY + 1, rect.mWidth - 2, rect.mHeight - 2},
                   swatch ? swatch->Value() : TColor(), 1.0f);
}

// ---- TColorPickerMainFrameView

TColorPickerMainFrameView::TColorPickerMainFrameView(TColorPickerWindow* window,
                                                     TValue<TColor>* color,
                                                     TColorPickerSwatch* swatchColors)
    : mWindow(window), mColor(color), mpSwatchColors(swatchColors) {
  if (color) {
    // Both forms are filled before Build, because the links created there read them through the
    // getters.
    mRgb = color->Value().ToFloatRgb();
    mHsv = color->Value().ToHsv();
    color->AddObserver(this, &TColorPickerMainFrameView::OnColorChanged, kDeliverDirect);
  }
  Build();
}

TColorPickerMainFrameView::~TColorPickerMainFrameView() {
  if (TValue<TColor>* color = mColor.Get()) color->RemoveObserverObject(this);
}

void TColorPickerMainFrameView::OnColorChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // During a write from here the floats are already right and more exact than the colour, so they
  // are not derived again.
  if (kind != kNotifyAfterChange || mUpdating) return;
  const TValue<TColor>* color = mColor.Get();
  if (!color) return;
  mRgb = color->Value().ToFloatRgb();
  mHsv = color->Value().ToHsv();
}

void TColorPickerMainFrameView::WriteRgb() {
  // The other form is brought up to date before the write, since observers run during it and may
  // read either one. RGB (1, 0.5, 0) gives hue 1/12, saturation 1 and value 1.
  mHsv = RgbToHsv(mRgb);
  WriteColor(TColor::FromFloatRgb(mRgb));
}

void TColorPickerMainFrameView::WriteHsv() {
  // Setting the value to 0 writes black, but mHsv keeps its hue and saturation, so raising the
  // value again brings the same colour back.
  mRgb = HsvToRgb(mHsv);
  WriteColor(TColor::FromHsv(mHsv));
}

// The flag keeps the exact floats from the colour's own notification; it
// is left as it was, also when an observer throws.
void TColorPickerMainFrameView::WriteColor(const TColor& value) {
  TValue<TColor>* color = mColor.Get();
  if (!color) return;
  // The earlier state is restored, not simply false: if an observer calls a setter during the
  // write, the inner write must not lift the guard for the rest of the outer one.
  const bool updating = mUpdating;
  mUpdating = true;
  try {
    color->SetValue(value);
  } catch (...) {
    mUpdating = updating;
    throw;
  }
  mUpdating = updating;
}

void TColorPickerMainFrameView::SetRed(float red) {
  mRgb.mRed = red;
  WriteRgb();
}

void TColorPickerMainFrameView::SetGreen(float green) {
  mRgb.mGreen = green;
  WriteRgb();
}

void TColorPickerMainFrameView::SetBlue(float blue) {
  mRgb.mBlue = blue;
  WriteRgb();
}

void TColorPickerMainFrameView::SetHue(float hue) {
  mHsv.mHue = hue;
  WriteHsv();
}

void TColorPickerMainFrameView::SetSaturation(float saturation) {
  mHsv.mSaturation = saturation;
  WriteHsv();
}

void TColorPickerMainFrameView::SetHsvValue(float value) {
  mHsv.mValue = value;
  WriteHsv();
}

void TColorPickerMainFrameView::SetHueAndValue(float hue, float value) {
  // Both parts are set before the one write, so observers do not see a colour that mixes the new
  // hue with the old value.
  mHsv.mHue = hue;
  mHsv.mValue = value;
  WriteHsv();
}

bool TColorPickerMainFrameView::IsAnyBoxEditing() const {
  return std::any_of(mpBoxes.begin(), mpBoxes.end(), [](const TPtr<TValueBox<float>>& box) {
    // Entries are null until NewComponentColumn has made their box.
    return box && box->Dragger().IsEditingText();
  });
}

void TColorPickerMainFrameView::OnBoxEditStateChanged() {
  // Keys must stay in the popup while text is typed. The boxes are all asked again because one may
  // still be editing when another reports its end.
  if (TColorPickerWindow* window = mWindow.Get())
    window->SetForwardsKeysToParent(!IsAnyBoxEditing());
}

void TColorPickerMainFrameView::Build() {
  using TGetter = float (TColorPickerMainFrameView::*)() const;
  using TSetter = void (TColorPickerMainFrameView::*)(float);
  // Both tables follow the order of TComponent, so index i names the same component in getters,
  // setters, links, sliders and boxes. A new component needs its entry at the same place in each.
  const TGetter getters[] = {
      &TColorPickerMainFrameView::Red,        &TColorPickerMainFrameView::Green,
      &TColorPickerMainFrameView::Blue,       &TColorPickerMainFrameView::Hue,
      &TColorPickerMainFrameView::Saturation, &TColorPickerMainFrameView::HsvValue};
  const TSetter setters[] = {
      &TColorPickerMainFrameView::SetRed,        &TColorPickerMainFrameView::SetGreen,
      &TColorPickerMainFrameView::SetBlue,       &TColorPickerMainFrameView::SetHue,
      &TColorPickerMainFrameView::SetSaturation, &TColorPickerMainFrameView::SetHsvValue};
  // The links come first, as NewTopRow and NewComponentColumn pass them to the editors they make.
  for (int i = 0; i < kComponentCount; ++i) {
    mpLinks[i] = new TLinkedViewValue<float>(this, TLinkedGetter<float>(this, getters[i]),
                                             TLinkedSetter<float>(this, setters[i]));
  }
  const TPtr<TRackView> root(new TUniformedColumnRack());
  root->SetBackgroundStyle(kBackgroundBodyPanel);
  root->SetMargins(2, 4, 4, 4);
  root->SetSpacing(4, 4);
  root->AddChild(NewTopRow());
  const TPtr<TRackView> bottom(new TUniformedRowRack());
  bottom->SetMargin(0);
  bottom->SetSpacing(4, 4);
  bottom->AddChild(NewComponentColumn(kRed));
  bottom->AddChild(NewComponentColumn(kHue));
  root->AddChild(bottom);
  mpRoot = root;
  AddChild(root);
  // The size is taken once the content is in place; the window's constructor reads it to position
  // itself.
  SetSize(root->Width(), root->Height());
}

TPtr<TView> TColorPickerMainFrameView::NewTopRow() {
  const TPtr<TRackView> row(new TUniformedRowRack());
  row->SetMargin(0);
  row->SetSpacing(0, 0);
  mpPadSaturation =
      new TMiniSlider<float>(mpLinks[kSaturation], TRange<float>{0.0f, 1.0f}, 1.0f, false);
  mpPadSaturation->SetSize(14, kPadHeight);
  row->AddChild(mpPadSaturation);
  AddSpacer(*row, TSurfaceSize{4, 1});
  // The pad gets the same saturation link as the slider beside it and the S row, which is how it
  // learns that its background must change.
  mpPad = new TColorPickerXYPadView(mColor.Get(), mpLinks[kSaturation], this);
  mpPad->SetSize(kPadWidth, kPadHeight);
  row->AddChild(mpPad);
  AddSpacer(*row, TSurfaceSize{8, 1});
  const TPtr<TRackView> swatches(new TColumnRack(1, 88));
  swatches->SetMargin(0);
  swatches->SetSpacing(2, 2);
  for (int i = 0; i < kColorPickerSwatchCount; ++i) {
    // The null test comes before the indexing, since an offset from a null pointer would not be
    // null and the view would take it for a swatch.
    mpSwatches[i] =
        new TColorPickerSwatchView(mColor.Get(), mpSwatchColors ? &mpSwatchColors[i] : nullptr);
    swatches->AddChild(mpSwatches[i]);
  }
  row->AddChild(swatches);
  AddSpacer(*row, TSurfaceSize{8, 1});
  const TPtr<TRackView> userSwatches(new TRowRack(1, 76));
  userSwatches->SetMargin(0);
  userSwatches->SetSpacing(2, 2);
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  for (int i = 0; i < kColorPickerUserSwatchCount; ++i) {
    // The preferences may hold fewer colours than there are places. The remaining places get null
    // and show the default colour.
    TColorPickerSwatch* swatch = prefs && i < prefs->mColorPickerUserColors.Count()
                                     ? &prefs->mColorPickerUserColors[i]
                                     : nullptr;
    mpUserSwatches[i] = new TColorPickerSwatchView(mColor.Get(), swatch);
    userSwatches->AddChild(mpUserSwatches[i]);
  }
  row->AddChild(userSwatches);
  return row;
}

TPtr<TView> TColorPickerMainFrameView::NewComponentColumn(TComponent first) {
  const TPtr<TRackView> column(new TUniformedColumnRack());
  column->SetMargins(1, 0, 0, 0);
  column->SetSpacing(2, 2);
  const bool rgb = first == kRed;
  const char16_t* letters[] = {u"R", u"G", u"B", u"H", u"S", u"V"};
  // Three consecutive components are built, so the enumeration has to keep R, G, B and H, S, V
  // together: kHue is 3 and covers 3, 4 and 5.
  for (int i = first; i < first + 3; ++i) {
    const auto component = static_cast<TComponent>(i);
    const TPtr<TRackView> row(new TRowRack());
    row->SetMargin(0);
    row->SetSpacing(0, 0);
    const TPtr<TTextView> letter(new TTextView(TString(letters[i])));
    letter->SetSize(9, kComponentRowHeight);
    row->AddChild(letter);
    mpSliders[i] = new TMiniSlider<float>(mpLinks[i], TRange<float>{0.0f, 1.0f}, 1.0f, false);
    mpSliders[i]->SetSize(84, kComponentRowHeight);
    row->AddChild(mpSliders[i]);
    mpBoxes[i] = new TValueBox<float>(*mpLinks[i], TRange<float>{0.0f, 1.0f});
    mpBoxes[i]->SetStepButtonsVisible(false);
    if (rgb) {
      mpBoxes[i]->SetValueConverter(
          TPtr<TValueConverter<float>>(new THexCharConverter<float>(false)));
    } else {
      // The link itself carries 0..1 here too, and just the text is scaled: 0.5 reads as 180 for
      // the hue and as 50 for saturation or value.
      mpBoxes[i]->SetValueConverter(
          NewDegreesOrPercentConverter(component == kHue ? 360.0f : 100.0f));
    }
    // The handler captures this view as a plain pointer, so a box must not call it after the view
    // is gone.
    mpBoxes[i]->SetTextEditHandler([this] { OnBoxEditStateChanged(); });
    mpBoxes[i]->SetSize(rgb ? 22 : 28, kComponentRowHeight);
    row->AddChild(mpBoxes[i]);
    column->AddChild(row);
  }
  return column;
}

}  // namespace velmora
