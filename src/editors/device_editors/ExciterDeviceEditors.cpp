/*
 * Draws the exciter's band graph with its two draggable crossover lines and builds the controls
 * around it. The device holds the shared state: pressing a band in the graph writes the visible
 * band, dragging a line writes a crossover parameter, and both classes learn of changes as
 * observers. A mouse gesture runs from OnCaptureStarted through OnMouseDrag to OnCaptureEnded,
 * with the press kind and the dragged line kept in members between the calls. The graph's panel,
 * grid and labels are cached in a surface, while the band shading and lines are painted anew on
 * each draw.
 */
#include "editors/device_editors/ExciterDeviceEditors.h"

#include <algorithm>

#include "devices/modulation_character/ExciterDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/BandGraphAxis.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/AlignerRack.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/XYPadView.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

constexpr int32_t kPlotInset = 3;
constexpr int32_t kExciterGraphWidth = 240;
constexpr int32_t kExciterGraphHeight = 72;
constexpr int32_t kCrossoverBoxWidth = 92;
constexpr int32_t kBandSelectorWidth = 32;
constexpr int32_t kBandModeWidth = 138;
constexpr int32_t kLabelledSliderLabelWidth = 78;
constexpr int32_t kLabelledSliderIndicator = 14;
constexpr float kVisibleBandOpacity = 0.55f;
constexpr float kOtherBandOpacity = 0.3f;

// The parameters whose changes the display shows.
template <typename TFunction>
void ForEachShownParameter(const TExciterDevice& device, TFunction function) {
  // Constructor and destructor of the graph both walk this one list, so the parameters it stops
  // observing are exactly those it started to observe. A parameter added here is covered on both
  // sides.
  for (int32_t index = 0; index < 2; ++index) function(*device.CrossoverParameter(index));
  for (int32_t band = 0; band < TExciterDevice::kBandCount; ++band) {
    for (int32_t signal = 0; signal < TExciterDevice::kSignalCount; ++signal) {
      function(*device.SharpnessParameter(band, signal));
      function(*device.AmountParameter(band, signal));
    }
  }
}

}  // namespace

// ---- TExciterResponseView

TExciterResponseView::TExciterResponseView(TExciterDevice* device) : mpDevice(device) {
  ForEachShownParameter(*device, [this](TFilterDeviceParameter& parameter) {
    parameter.GuiValueObservable().AddObserver(this, &TExciterResponseView::OnValueChanged);
  });
  device->mVisibleBand.AddObserver(this, &TExciterResponseView::OnValueChanged);
}

// Undoes the constructor's registrations, so that no observable is left calling a destroyed view.
// The device must still exist at this point.
TExciterResponseView::~TExciterResponseView() {
  ForEachShownParameter(*mpDevice, [this](TFilterDeviceParameter& parameter) {
    parameter.GuiValueObservable().RemoveObserverObject(this);
  });
  mpDevice->mVisibleBand.RemoveObserverObject(this);
}

// In absolute coordinates, 3 pixels in from each side: a view of 240 by 72 gives a plot of 234 by
// 66. A very small view can give a size of zero or less, which is why Draw checks the height.
TRect TExciterResponseView::PlotRect() const {
  const TRect rect = AbsoluteRect();
  return TRect{rect.mX + kPlotInset, rect.mY + kPlotInset, rect.mWidth - 2 * kPlotInset,
               rect.mHeight - 2 * kPlotInset};
}

int32_t TExciterResponseView::CrossoverX(int32_t index) const {
  return CrossoverAxisColumn(mpDevice->CrossoverParameter(index)->GuiValueObservable().Value(),
                             PlotRect().mWidth);
}

// The point halfway up a crossover line, 33 pixels below the top of a plot 66 high. The mouse
// handlers give it to mPointer as the place the pointer belongs to.
TPoint TExciterResponseView::HandlePosition(int32_t index) const {
  const TRect plot = PlotRect();
  return TPoint{plot.mX + CrossoverX(index), plot.mY + plot.mHeight / 2};
}

// Only the column counts, so a line can be gripped at any height.
TExciterResponseView::THit TExciterResponseView::HitTest(int32_t x) const {
  return BandGraphHitTest(x - PlotRect().mX, CrossoverX(0), CrossoverX(1),
                          TCrossedLineGrips::kOuterSides);
}

// ---- observers

void TExciterResponseView::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Values are read while drawing, so an attach needs no action and only a finished change asks
  // for a repaint.
  if (kind == kNotifyAfterChange) Invalidate();
}

// Nothing is rebuilt here: the next Draw finds no background and makes one. The surface also gets
// this method as its restore callback.
void TExciterResponseView::DropBackground() {
  mpBackground.Reset();
  Invalidate();
}

// The cached surface has the size of the old view, so it cannot be reused after a resize.
void TExciterResponseView::OnResized() { DropBackground(); }

// The cached panel was drawn by the previous skin.
void TExciterResponseView::OnSkinChanged() { DropBackground(); }

// ---- mouse

bool TExciterResponseView::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return true;
}

bool TExciterResponseView::OnMouseMove(int32_t x, int32_t /*y*/, int32_t /*flags*/) {
  SetCursor(HitTest(x).mKind == kPressCrossover ? kResizeEdgeHorizontalCursor
                                                : TCursor::kDefaultCursor);
  return false;
}

// The press is classified once and the result holds until the capture ends, so a drag that wanders
// across a band or the other line keeps hold of the line it began with.
void TExciterResponseView::OnCaptureStarted(int32_t x, int32_t /*y*/, int32_t /*flags*/) {
  const THit hit = HitTest(x);
  mPressKind = hit.mKind;
  mPointer.Press(hit.mKind == kPressCrossover);
  if (hit.mKind == kPressBand) {
    // The device view observes this value too and swaps the band's controls in response.
    mpDevice->mVisibleBand.SetValue(hit.mIndex);
    mDraggedCrossover = -1;
    Invalidate();
  } else if (hit.mKind == kPressCrossover) {
    mDraggedCrossover = hit.mIndex;
    Invalidate();
  } else {
    SetCursor(TCursor::kDefaultCursor);
  }
}

bool TExciterResponseView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (mPressKind != kPressCrossover) return false;
  TPoint delta;
  // A call without movement still counts as handled, but leaves the parameter alone.
  if (!mPointer.Moved(delta)) return true;
  const int32_t index = mDraggedCrossover;
  DragCrossoverLine(*mpDevice->CrossoverParameter(index), *mpDevice->CrossoverParameter(1 - index),
                    index, delta.mX, Width(), flags);
  // Has to follow the parameter change, because HandlePosition reads the line's new place from it.
  mPointer.KeepNear(*this, HandlePosition(index), TPoint{x, y});
  return true;
}

void TExciterResponseView::OnCaptureEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (mPressKind == kPressCrossover) {
    // The pointer is released before the index is cleared; afterwards HandlePosition would ask for
    // crossover -1.
    mPointer.Release(*this, HandlePosition(mDraggedCrossover));
    mDraggedCrossover = -1;
  }
  mPressKind = kPressNone;
  SetCursor(TCursor::kDefaultCursor);
  Invalidate();
}

// ---- drawing

void TExciterResponseView::FillBandRect(TSurface& surface, const TRect& rect, const TColor& centre,
                                        const TColor& ring, float opacity) {
  // Cuts the rectangle into a centre and a ring of four strips that do not overlap, since
  // overlapping translucent fills would show darker seams. For 100 by 66, `d` is 16, `q` is 25 and
  // `middle` is 34: the strips above and below add up to 16 + 34 + 16 = 66, and the centre is 50
  // by 34. The middle part takes up what the integer division leaves over. Equal colours for
  // centre and ring, as Draw passes them, give a flat fill.
  const int32_t d = rect.mHeight / 4;
  const int32_t q = rect.mWidth / 4;
  const int32_t middle = rect.mHeight - 2 * d;
  surface.FillRect(TRect{rect.mX, rect.mY, rect.mWidth, d}, ring, opacity);
  surface.FillRect(TRect{rect.mX, rect.mY + d, q, middle}, ring, opacity);
  surface.FillRect(TRect{rect.mX + q, rect.mY + d, rect.mWidth - 2 * q, middle}, centre, opacity);
  surface.FillRect(TRect{rect.mX + rect.mWidth - q, rect.mY + d, q, middle}, ring, opacity);
  surface.FillRect(TRect{rect.mX, rect.mY + rect.mHeight - d, rect.mWidth, d}, ring, opacity);
}

// Paints in the surface's own coordinates, starting at 0, 0. The surface is 4 pixels smaller than
// the view each way, and Draw copies it in 2 pixels from the top left, which leaves an even
// border.
void TExciterResponseView::BuildBackground() {
  const int32_t width = Width() - 4;
  const int32_t height = Height() - 4;
  mpBackground = NewGraphBackgroundSurface(
      TSurfaceSize{width, height}, TRestoreCallback(this, &TExciterResponseView::DropBackground));
  // Without a surface the pointer stays null: Draw then paints the bands with no background and
  // tries again next time.
  if (!mpBackground) return;
  TSurface& surface = *mpBackground;
  // The panel goes first, because the grid and labels are drawn over it.
  if (const TSkin* skin = TSkin::Instance())
    skin->DrawBackPanel(surface, TRect{0, 0, width, height}, TString(), 2, TFontRole::kStandard);
  DrawFrequencyAxisGrid(surface, width, height);
  DrawFrequencyAxisLabels(surface, width);
}

void TExciterResponseView::Draw(TSurface& surface) {
  // At 4 pixels or less the background surface would have no area.
  if (Width() <= 4 || Height() <= 4) return;
  if (!mpBackground) BuildBackground();
  const TRect rect = AbsoluteRect();
  if (mpBackground)
    surface.Blit(TPoint{rect.mX + 2, rect.mY + 2}, mpBackground.Get(),
                 TRect{0, 0, Width() - 4, Height() - 4}, 1.0f, false);
  const TRect plot = PlotRect();
  if (plot.mHeight > 0) {
    const int32_t b = CrossoverX(0);
    const int32_t c = CrossoverX(1);
    // Sorted, so that the outer bands keep a sensible extent even when the lines have crossed.
    const int32_t left = std::min(b, c);
    const int32_t right = std::max(b, c);
    const TColor fill = AutomationThemeColor(TSkinColors::kAutomationLineFill);
    const int32_t visible = mpDevice->mVisibleBand.Value();
    const auto shade = [&](int32_t band, int32_t from, int32_t width) {
      const float opacity = band == visible ? kVisibleBandOpacity : kOtherBandOpacity;
      FillBandRect(surface, TRect{plot.mX + from, plot.mY, width, plot.mHeight}, fill, fill,
                   opacity);
    };
    // In a plot 234 wide with lines at 80 and 150, the bands cover 0 to 80, 80 to 150 and 150 to
    // 234. With the lines swapped, `c - b` is -70 and the middle band is skipped, while the outer
    // two still end at 80 and start at 150.
    if (b >= 0) shade(0, 0, left);
    if (c - b >= 0) shade(1, b, c - b);
    if (c >= 0) shade(2, right, plot.mWidth - right);
    // The lines come after the shading, so they stay visible on top of it.
    const TColor edge = AutomationThemeColor(TSkinColors::kAutomationLineEdge);
    surface.DrawVerticalLine(TPoint{plot.mX + left, plot.mY}, plot.mHeight, edge, 1.0f);
    surface.DrawVerticalLine(TPoint{plot.mX + right, plot.mY}, plot.mHeight, edge, 1.0f);
  }
  if (const TSkin* skin = TSkin::Instance())
    skin->DrawRoundedFrame(surface, rect, skin->BodyFrameColor());
}

// ---- TExciterDeviceView

TPtr<TDynamicRowLayoutView> NewLabelledMiniSlider(const TString& text,
                                                  TFilterDeviceParameter* parameter) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetVerticalAlignment(kLayoutAlignCenter);
  // One width for every name keeps the sliders in a column.
  row->AddChild(
      NewLabel(text, WidthFittingText(TString(u"Side Sharpness"), kLabelledSliderLabelWidth)));
  row->AddChild(TPtr<TView>(new TFilterDeviceMiniSlider(parameter)));
  row->AddChild(NewIndicator(parameter, kLabelledSliderIndicator, kLabelledSliderIndicator));
  // Measured only when label, slider and indicator are all in the row.
  const TSurfaceSize size = row->MinimumSize();
  row->SetSize(size.mWidth, size.mHeight);
  return row;
}

TExciterDeviceView::TExciterDeviceView(TExciterDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewShortBodyRack();
  mpResponseView = new TExciterResponseView(device);
  mpResponseView->SetSize(kExciterGraphWidth, kExciterGraphHeight);
  rack->AddChild(mpResponseView);

  TPtr<THorizontalAligner> crossovers(new THorizontalAligner(kAlignerJustified));
  crossovers->SetSize(kExciterGraphWidth, DeviceEditor::kLineHeight);
  for (int32_t index = 0; index < 2; ++index) {
    TFilterDeviceParameter* parameter = device->CrossoverParameter(index);
    TPtr<TView> box(new TFilterDeviceValueBox(parameter));
    box->SetSize(kCrossoverBoxWidth, DeviceEditor::kLineHeight);
    crossovers->AddChild(TPtr<TView>(new TViewPair(box, NewIndicatorRack(parameter), 0)));
  }
  rack->AddChild(crossovers);

  // The top button shows the high band.
  TLinkedViewValue<int>* selected =
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TExciterDeviceView::SelectorIndex),
                                TLinkedSetter<int>(this, &TExciterDeviceView::SelectBand));
  // The selector works on the linked value and not on the visible band itself, because its buttons
  // run in the opposite order to the bands.
  mpBandSelector = new TSwitchButtonField<int>(*selected, kBands, true);
  TStringList captions;
  for (const char16_t* caption : {u"High", u"Mid", u"Low"}) captions.Append(TString(caption));
  mpBandSelector->SetButtonCaptions(captions);
  mpBandSelector->SetSize(kBandSelectorWidth, kExciterGraphHeight);
  rack->AddChild(mpBandSelector);

  TPtr<TRowRack> bandRow(new TRowRack());
  bandRow->SetMargins(2, 2, 0, 0);
  bandRow->SetSpacing(8, 0);
  // Each band gets its stereo and its mid and side controls up front; later changes only switch
  // visibility. Index 0 of the sharpness and amount parameters feeds the stereo row, 1 the mid and
  // 2 the side sliders.
  for (int32_t band = 0; band < kBands; ++band) {
    TFilterDeviceParameter* mode = device->BandModeParameter(band);
    mpModeButtons[band] = NewCaptionedButtons(mode, {u"Stereo", u"Mid & Side"}, kBandModeWidth);
    mpModePairs[band] = new TViewPair(mpModeButtons[band], NewIndicatorRack(mode), 0);

    mpStereoRows[band] = NewPlainRow();
    TPtr<TColumnRack> stereo = NewPlainColumn();
    stereo->AddChild(
        NewLabelledMiniSlider(TString(u"Sharpness"), device->SharpnessParameter(band, 0)));
    stereo->AddChild(NewLabelledMiniSlider(TString(u"Amount"), device->AmountParameter(band, 0)));
    // The other mode has four sliders against two here, so the spacer adds height below the pair.
    AddSpacer(*stereo, TSurfaceSize{4, 36});
    mpStereoRows[band]->AddChild(stereo);

    mpMidSideRows[band] = NewPlainRow();
    TPtr<TColumnRack> midSide = NewPlainColumn();
    midSide->AddChild(
        NewLabelledMiniSlider(TString(u"Mid Sharpness"), device->SharpnessParameter(band, 1)));
    midSide->AddChild(
        NewLabelledMiniSlider(TString(u"Mid Amount"), device->AmountParameter(band, 1)));
    midSide->AddChild(
        NewLabelledMiniSlider(TString(u"Side Sharpness"), device->SharpnessParameter(band, 2)));
    midSide->AddChild(
        NewLabelledMiniSlider(TString(u"Side Amount"), device->AmountParameter(band, 2)));
    mpMidSideRows[band]->AddChild(midSide);

    mpBandColumns[band] = NewPlainColumn();
    mpBandColumns[band]->AddChild(mpModePairs[band]);
    mpBandColumns[band]->AddChild(mpStereoRows[band]);
    mpBandColumns[band]->AddChild(mpMidSideRows[band]);
    bandRow->AddChild(mpBandColumns[band]);
  }
  rack->AddChild(bandRow);

  // Registered after the loop because an attach notification shows and hides the rows and columns
  // built there, and before the rack's width is read for the frame.
  device->mVisibleBand.AddObserver(this, &TExciterDeviceView::OnVisibleBandChanged);
  for (int32_t band = 0; band < kBands; ++band)
    device->BandModeParameter(band)->GuiValueObservable().AddObserver(
        this, &TExciterDeviceView::OnBandModeChanged);

  InitFrame(rack->Width() + 4, -1);
  AddBodyRack(*this, rack);
}

// Mirrors the registrations in the constructor: the visible band and one mode parameter for each
// band.
TExciterDeviceView::~TExciterDeviceView() {
  TExciterDevice& device = Exciter();
  device.mVisibleBand.RemoveObserverObject(this);
  for (int32_t band = 0; band < kBands; ++band)
    device.BandModeParameter(band)->GuiValueObservable().RemoveObserverObject(this);
}

TExciterDevice& TExciterDeviceView::Exciter() const {
  return static_cast<TExciterDevice&>(*Device());
}

// The mapping is its own inverse, so SelectBand uses the same subtraction: band 2 is button 0,
// band 1 is button 1 and band 0 is button 2.
int TExciterDeviceView::SelectorIndex() const { return 2 - Exciter().mVisibleBand.Value(); }

void TExciterDeviceView::SelectBand(int index) { Exciter().mVisibleBand.SetValue(2 - index); }

// At most one band matches, and a value outside the band range would hide them all.
void TExciterDeviceView::UpdateVisibleBand() {
  const int32_t visible = Exciter().mVisibleBand.Value();
  for (int32_t band = 0; band < kBands; ++band) {
    mpModePairs[band]->SetVisible(band == visible);
    mpBandColumns[band]->SetVisible(band == visible);
  }
}

void TExciterDeviceView::UpdateBandMode(int32_t band) {
  // The cast drops any fraction, so 1.0 gives mode 1. A mode other than 0 or 1 hides both rows.
  const int32_t mode = int32_t(Exciter().BandModeParameter(band)->GuiValueObservable().Value());
  mpStereoRows[band]->SetVisible(mode == 0);
  mpMidSideRows[band]->SetVisible(mode == 1);
}

void TExciterDeviceView::OnVisibleBandChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) UpdateVisibleBand();
}

// One handler serves all the bands. It finds the band by comparing the sender's address with each
// mode observable, and updates just that band's rows, whether or not the band is on show.
void TExciterDeviceView::OnBandModeChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  for (int32_t band = 0; band < kBands; ++band)
    if (sender == &Exciter().BandModeParameter(band)->GuiValueObservable()) UpdateBandMode(band);
}

}  // namespace velmora
