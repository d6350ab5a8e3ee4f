/*
 * Builds the editor bodies of four dynamics devices: a compressor, a bus compressor, a gate and a
 * maximizer. Each constructor fills a rack with sliders, builds its meters, sizes the frame from
 * the finished racks and then attaches them, so the racks must be filled before their widths are
 * read. The meters hold no levels of their own here: they get plain callbacks and the device as an
 * untyped owner, and the callbacks read levels and threshold marks from it. The bus compressor
 * also has a transfer graph, where a parameter change only marks the curve stale and the next draw
 * recomputes it. Views that observe parameters take themselves off again in their destructors.
 */
#include "editors/device_editors/CompressorDeviceEditors.h"

#include <algorithm>
#include <cmath>

#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/envelopes_presets/AudioMeterDbLegendView.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "foundation/math/Numeric.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/ValueDragger.h"
#include "gui/widgets/XYPadView.h"

namespace velmora {

namespace {

// The graph spans -70 .. 0 dB on both axes.
constexpr double kShapeRangeDb = 70.0;
constexpr int32_t kCompressorMeterWidth = 16;
constexpr int32_t kCompressorLegendWidth = 22;
constexpr int32_t kCompressorMeterHeight = 108;
constexpr int32_t kShapeSize = 82;
constexpr int32_t kKneeLabelWidth = 30;
constexpr int32_t kKneeSliderWidth = 50;
constexpr int32_t kKneeValueWidth = 78;

// The owner arrives as void*, so it must have been passed in as exactly a TDevice*; a pointer to a
// base class could give a wrong address after the cast. The clipped flag is left unwritten.
template <typename TDevice>
void ReadInputLevels(void* owner, float* left, float* right, float* leftPeak, float* rightPeak,
                     bool* /*clipped*/) {
  static_cast<TDevice*>(owner)->InputMeterLevels(*left, *right, *leftPeak, *rightPeak);
}

template <typename TDevice>
void ReadOutputLevels(void* owner, float* left, float* right, float* leftPeak, float* rightPeak,
                      bool* /*clipped*/) {
  static_cast<TDevice*>(owner)->OutputMeterLevels(*left, *right, *leftPeak, *rightPeak);
}

// The applied gain on both channels, without peaks or clipping.
template <typename TDevice>
void ReadGainLevels(void* owner, float* left, float* right, float* leftPeak, float* rightPeak,
                    bool* /*clipped*/) {
  *left = *right = static_cast<TDevice*>(owner)->GainMeterValue();
  *leftPeak = *rightPeak = -1.0f;
}

void ReadLogThresholdMark(void* owner, float* value) {
  *value = CompressorThresholdMark(*static_cast<TCompressorDevice*>(owner));
}

// The threshold is in dB here, unlike the compressor's, which is a power of two; each device needs
// the mark reader that fits its unit.
void ReadDbThresholdMark(void* owner, float* value) {
  *value = BusCompressorThresholdMark(*static_cast<TBusCompressorDevice*>(owner));
}

void ReadMaximizerThresholdMark(void* owner, float* value) {
  *value = DbThresholdMark(
      static_cast<TMaximizerDevice*>(owner)->mpThreshold->GuiValueObservable().Value());
}

void ReadGateInputLevels(void* owner, float* left, float* right, float* leftPeak,
                         float* rightPeak, bool* /*clipped*/) {
  static_cast<TGate2Device*>(owner)->InputMeterLevels(*left, *right, *leftPeak, *rightPeak);
}

// Fills both channels with the gated levels and sets both peaks to -1, as the gain reader does,
// because this source delivers no peaks.
void ReadGateEnvelopeLevels(void* owner, float* left, float* right, float* leftPeak,
                            float* rightPeak, bool* /*clipped*/) {
  static_cast<TGate2Device*>(owner)->GatedLevels(*left, *right);
  *leftPeak = *rightPeak = -1.0f;
}

void ReadGateThresholdMark(void* owner, float* value) {
  *value = DbThresholdMark(
      static_cast<TGate2Device*>(owner)->mpThreshold->GuiValueObservable().Value());
}

const TColor kLedDark(90, 30, 0);
const TColor kLedLit(180, 80, 40);

// Shows two channels and no clip indicator, which suits callbacks that never write the clipped
// flag. The marker may be null for a meter without a threshold mark. The owner must be of the type
// both callbacks cast to.
TPtr<TAudioMeterView> NewCompressorMeter(TAudioMeterView::TLevelCallback levels,
                                         TAudioMeterView::TMarkerCallback marker, void* owner,
                                         int32_t height) {
  TPtr<TAudioMeterView> meter(new TAudioMeterView(levels, marker, nullptr, owner, nullptr));
  meter->SetChannels(TAudioMeterView::kChannelsBoth);
  meter->RemoveClipIndicator();
  meter->SetSize(kCompressorMeterWidth, height);
  return meter;
}

// Inverted, style 1, one channel: dark while nothing is reduced.
void MakeGainMeter(TAudioMeterView& meter) {
  // Replaces the two channels NewCompressorMeter chose, so this must run after it. One is enough,
  // since ReadGainLevels writes the same value to left and right.
  meter.SetChannels(TAudioMeterView::kChannelsLeft);
  meter.SetMeterStyle(1);
  meter.SetInverted();
}

TPtr<TRowRack> NewMeterRow() {
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(4);
  row->SetBackgroundStyle(11);
  return row;
}

TPtr<TView> NewMeterLegend(int32_t height) {
  TPtr<TView> legend(new TAudioMeterDbLegendView());
  legend->SetSize(kCompressorLegendWidth, height);
  return legend;
}

// The meters of a dynamics device after its legend, in the row.
template <typename TDevice>
void AddMeters(TRowRack& row, TDevice* device, TAudioMeterView::TMarkerCallback marker,
               int32_t height, TDynamicsMeterViews& meters) {
  // Only the input meter carries the threshold mark, since the threshold is compared with the
  // incoming level. The three meters are also kept in the caller's struct, so that it can add tips
  // or children to them after this returns.
  meters.mpInput = NewCompressorMeter(&ReadInputLevels<TDevice>, marker, device, height);
  meters.mpGain = NewCompressorMeter(&ReadGainLevels<TDevice>, nullptr, device, height);
  MakeGainMeter(*meters.mpGain);
  meters.mpOutput = NewCompressorMeter(&ReadOutputLevels<TDevice>, nullptr, device, height);
  row.AddChild(NewMeterLegend(height));
  row.AddChild(meters.mpInput);
  row.AddChild(meters.mpGain);
  row.AddChild(meters.mpOutput);
}

// A captioned choice of two and its 12 x 12 indicator, the buttons' tips
// in caption order.
TPtr<TViewPair> NewCaptionedChoice(TFilterDeviceParameter* parameter, const TStringList& captions,
                                   const char16_t* firstTip, const char16_t* secondTip,
                                   TPtr<TView>& buttons) {
  TPtr<TFilterDeviceSwitchButtonField> field(
      new TFilterDeviceSwitchButtonField(parameter, captions));
  // Wide enough for "Stereo" in the standard font.
  field->SetSize(88, 16);
  // Tips go by button index, so the first tip must describe the first caption and the second tip
  // the second.
  field->SetButtonToolTip(0, ExpandedText(firstTip));
  field->SetButtonToolTip(1, ExpandedText(secondTip));
  // Hands the field itself to the caller, while the returned pair holds it together with its
  // indicator.
  buttons = field;
  return TPtr<TViewPair>(new TViewPair(field, NewSmallIndicatorRack(parameter), 0));
}

}  // namespace

// Stacks the parameter's label over its mini slider. The spacing of -2 draws the two closer
// together, so the column is lower than the sum of its parts.
TPtr<TColumnRack> NewMiniSliderColumn(TFilterDeviceParameter* parameter, int32_t labelWidth,
                                      int32_t labelHeight) {
  TPtr<TColumnRack> column(new TColumnRack());
  column->SetMargin(0);
  column->SetSpacing(0, -2);
  TPtr<TView> label(new TFilterDeviceSliderAutoLabel(parameter));
  label->SetSize(labelWidth, labelHeight);
  column->AddChild(label);
  column->AddChild(NewMiniSliderRow(new TFilterDeviceMiniSlider(parameter)));
  return column;
}

// The parameter holds the threshold as a base-two logarithm on the sample scale: 15 gives 32768,
// about where DbThresholdMark puts 0 dB.
float CompressorThresholdMark(const TCompressorDevice& device) {
  return std::exp2(device.mpLogThreshold->GuiValueObservable().Value());
}

// Turns dB into a sample value with full scale at 32767: 0 dB gives 32767 and -20 dB, a factor of
// 0.1, gives about 3277.
float DbThresholdMark(double db) { return float(DbToLinear(db) * 32767.0); }

float BusCompressorThresholdMark(const TBusCompressorDevice& device) {
  return DbThresholdMark(device.mpThreshold->GuiValueObservable().Value());
}

// Fills the curve with output amplitudes for inputs spaced evenly from 0 to 1, both linear. The
// knee reaches kneeDb to each side of the threshold, so its full width is twice that value.
void ComputeCompressorCurve(std::span<float> curve, double thresholdDb, double kneeDb,
                            double ratio) {
  const size_t n = curve.size();
  for (size_t i = 0; i < n; ++i) {
    // Evenly spaced in amplitude, not in dB. Draw repeats this formula to place each point, so the
    // two must change together. A single sample stands for full level, which avoids dividing by
    // zero.
    const double a = n > 1 ? double(i) / double(n - 1) : 1.0;
    // Below the knee the clamp leaves exactly -kneeDb, which the next step turns into 0; above it
    // the two knee terms cancel and the plain distance over the threshold remains.
    double overshoot = std::max(LinearToDb(a) - (thresholdDb - kneeDb), 0.0) - kneeDb;
    // Inside the knee a parabola eases the reduction in. With a threshold of -20 and a knee of 6,
    // an input at -20 dB gives 6 x 6 / 24 = 1.5 dB, and one at -14 dB gives 144 / 24 = 6, which
    // meets the straight part. A knee of 0 never gets here, as the overshoot is then at least 0,
    // so nothing is divided by zero.
    if (overshoot < kneeDb)
      overshoot = (overshoot + kneeDb) * (overshoot + kneeDb) / (4.0 * kneeDb);
    // The ratio is a share of the overshoot to remove, not an n:1 figure. At ratio 1, an overshoot
    // of 20 dB is cut by 19 dB; at ratio 0 the output equals the input.
    curve[i] = float(DbToLinear(-0.95 * ratio * overshoot) * a);
  }
}

// ---- TCompressorShapeView

TCompressorShapeView::TCompressorShapeView(TBusCompressorDevice* device) : mpDevice(device) {
  Observe(true);
}

TCompressorShapeView::~TCompressorShapeView() { Observe(false); }

// Adds or removes this view on the three parameters that shape the curve. Both directions share
// one list, so a parameter added here is also released by the destructor.
void TCompressorShapeView::Observe(bool on) {
  for (TFilterDeviceParameter* parameter :
       {mpDevice->mpThreshold.Get(), mpDevice->mpRatio.Get(), mpDevice->mpKnee.Get()}) {
    if (on) {
      parameter->GuiValueObservable().AddObserver(this, &TCompressorShapeView::OnParameterChanged,
                                                  kDeliverDirect);
    } else {
      parameter->GuiValueObservable().RemoveObserverObject(this);
    }
  }
}

// Only marks the curve stale; Draw does the computing, so several changes before one repaint cost
// a single computation.
void TCompressorShapeView::OnParameterChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  mCurveDirty = true;
  Invalidate();
}

// The curve holds one sample per pixel of drawing width, and Draw indexes it by the new width, so
// it must be rebuilt along with the background.
void TCompressorShapeView::OnResized() {
  mpBackground.Reset();
  mCurveDirty = true;
}

// The curve stays valid, because no colour or skin size enters it.
void TCompressorShapeView::OnSkinChanged() { mpBackground.Reset(); }

// Handed to the offscreen surface as its restore callback: the cached picture is given up and the
// repaint makes Draw build a new one.
void TCompressorShapeView::DropBackground() {
  mpBackground.Reset();
  Invalidate();
}

// Draws the parts that don't depend on the parameters once, in the surface's own coordinates, four
// pixels smaller than the view each way. Without a port or a surface the background stays empty,
// and Draw tries again at its next call.
void TCompressorShapeView::BuildBackground() {
  TGraphPort* port = TGraphPort::Instance();
  if (!port) return;
  const int32_t w = Width() - 4;
  const int32_t h = Height() - 4;
  try {
    mpBackground = port->CreateLockedOffscreenSurface(
        TSurfaceSize{w, h}, TRestoreCallback(this, &TCompressorShapeView::DropBackground));
  } catch (const TReadableException&) {
    mpBackground.Reset();
  }
  if (!mpBackground) return;
  ++mBackgroundBuilds;
  TSurface& surface = *mpBackground;
  if (const TSkin* skin = TSkin::Instance())
    skin->DrawBackPanel(surface, TRect{0, 0, w, h}, TString(), 2, TFontRole::kStandard);
  const TColor grid = ResponseGraphGridColors();
  // Seven divisions over the 70 dB range put a line every 10 dB. The condition leaves out the
  // seventh, which would fall on the edge: at a height of 78 the lines run from 11 to 66.
  for (int32_t k = 1; k * h / 7 < h; ++k)
    surface.DrawHorizontalLine(TPoint{0, k * h / 7}, w, grid, 1.0f);
  for (int32_t k = 1; k * w / 7 < w; ++k)
    surface.DrawVerticalLine(TPoint{k * w / 7, 0}, h, grid, 1.0f);
  // The diagonal is where output equals input, so the curve's distance below it shows the
  // reduction.
  surface.DrawLine(TPoint{0, h - 1}, TPoint{w - 1, 0}, grid, 1.0f);
}

void TCompressorShapeView::Draw(TSurface& surface) {
  // The curve area is six pixels smaller than the view, so this guard keeps the sample count and
  // the height at 1 or more.
  if (Width() <= 6 || Height() <= 6) return;
  if (!mpBackground) BuildBackground();
  const TRect rect = AbsoluteRect();
  if (mpBackground)
    surface.Blit(TPoint{rect.mX + 2, rect.mY + 2}, mpBackground.Get(),
                 TRect{0, 0, Width() - 4, Height() - 4}, 1.0f, false);
  const int32_t n = Width() - 6;
  if (mCurveDirty) {
    mCurveDirty = false;
    ++mCurveComputations;
    // Sets the size to the current width before the curve is filled, since ComputeCompressorCurve
    // takes its sample count from the span.
    mCurve.assign(size_t(n), 1.0f);
    ComputeCompressorCurve(mCurve, mpDevice->mpThreshold->GuiValueObservable().Value(),
                           mpDevice->mpKnee->GuiValueObservable().Value(),
                           mpDevice->mpRatio->GuiValueObservable().Value());
  }
  const double h = Height() - 6;
  // Pixels per dB, taken from the height and used for both axes, which suits the square the bus
  // compressor's view gives this graph.
  const double scale = h / kShapeRangeDb;
  // Kept between draws: a threshold drag reuses curve and points.
  mPoints.ClearCount();
  mPoints.Reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    const double a = n > 1 ? double(i) / double(n - 1) : 1.0;
    // The amplitude goes onto a dB axis. The first sample is amplitude 0, whose logarithm is minus
    // infinity, so it is pinned to the left edge. With a height of 76, an amplitude of 0.1 is -20
    // dB and lands at 50 x 76 / 70, about 54.
    const double x = i == 0 ? 0.0 : (20.0 * std::log10(a) + kShapeRangeDb) * scale + 0.05;
    const double out = mCurve[size_t(i)];
    // Silence goes to the bottom edge, again to keep the logarithm finite; an output of 1 comes
    // out at the top.
    const double y = out == 0.0 ? h : h - ((20.0 * std::log10(out) + kShapeRangeDb) * scale + 0.05);
    mPoints.Append(TPointF{float(rect.mX + 3 + x), float(rect.mY + 3 + y)});
  }
  surface.DrawPolyline(mPoints, MainFontColour(), 1.0f, 1.0f);
  if (const TSkin* skin = TSkin::Instance())
    skin->DrawRoundedFrame(surface, rect, skin->BodyFrameColor());
}

// ---- TCompressorDeviceView

TCompressorDeviceView::TCompressorDeviceView(TCompressorDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  // Starts at 1, so parameter 0 gets no slider in this body.
  for (int index = 1; index < device->ParameterCount(); ++index) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(device->Parameter(index), 0)));
  }
  const TPtr<TRowRack> meters = NewMeterRow();
  AddMeters(*meters, device, &ReadLogThresholdMark, kCompressorMeterHeight, mMeters);
  const int32_t width = rack->Width();
  // Makes room for the meters beside the sliders. They then start at the rack's right edge, up in
  // the header row instead of below it.
  InitFrame(width + meters->Width() + 4, width - 86);
  meters->SetPosition(width, DeviceEditor::kHeaderRowY);
  AddBodyView(meters);
  AddBodyRack(*this, rack);
}

// ---- TBusCompressorDeviceView

TBusCompressorDeviceView::TBusCompressorDeviceView(TBusCompressorDevice* device)
    : TFilterDeviceView(device), mpShape(new TCompressorShapeView(device)) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  // The last parameter is taken to be the knee and gets a row in the header instead of a slider in
  // the rack. Adding a parameter after the knee would break this.
  const int last = device->ParameterCount() - 1;
  for (int index = 1; index < last; ++index) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(device->Parameter(index), 0)));
  }
  const TPtr<TRowRack> graph = NewMeterRow();
  mpShape->SetSize(kShapeSize, kShapeSize);
  graph->AddChild(mpShape);
  AddSpacer(*graph, TSurfaceSize{10, 10});
  AddMeters(*graph, device, &ReadDbThresholdMark, kShapeSize, mMeters);
  rack->AddChild(graph);

  TFilterDeviceParameter* knee = device->Parameter(last);
  const TPtr<TRowRack> row(new TRowRack());
  row->SetMargins(0, 0, -2, 0);
  row->SetSpacing(0, 0);
  const TPtr<TTextView> name(new TTextView(knee->DisplayName(), 1, 0));
  name->SetSize(kKneeLabelWidth, DeviceEditor::kLineHeight);
  row->AddChild(name);
  const TPtr<TRowRack> slider(new TRowRack());
  slider->SetMargins(0, 0, 3, 0);
  slider->SetSpacing(0, 0);
  const TPtr<TView> mini(new TFilterDeviceMiniSlider(knee));
  mini->SetSize(kKneeSliderWidth, 14);
  slider->AddChild(mini);
  slider->AddChild(NewIndicator(knee, 14, 14));
  row->AddChild(slider);
  // Written on a change only: formatting on every poll allocated.
  const TPtr<TTextView> value(new TTextView(knee->ValueText(), 1, 0));
  value->SetSize(kKneeValueWidth, DeviceEditor::kLineHeight);
  // The dragger covers the value text at the same size, so the knee can be set by dragging on its
  // number as well as with the mini slider.
  const TPtr<TView> dragger(new TValueDragger<float>(knee->GuiValueObservable(), knee->Range(),
                                                     knee->EffectiveValueConverter(),
                                                     kValueDraggerDrag));
  dragger->SetSize(kKneeValueWidth, DeviceEditor::kLineHeight);
  value->AddChild(dragger);
  row->AddChild(value);
  mpKneeRow = row;
  mpKneeValue = value;
  // Observes the parameter found by position, while the destructor releases the one KneeParameter
  // finds by member. Both must be the same object, or the observer would outlive the view.
  knee->GuiValueObservable().AddObserver(this, &TBusCompressorDeviceView::OnKneeChanged);

  const int32_t width = rack->Width();
  // The knee row shares the header, so its width comes off the second measure too. The row ends 4
  // pixels before the rack's right edge: with a rack of 400 and a row of 170 it starts at 226.
  InitFrame(width + 4, width - row->Width() - 86);
  row->SetPosition(width - row->Width() - 4, DeviceEditor::kHeaderRowY);
  AddBodyView(row);
  AddBodyRack(*this, rack);
}

TBusCompressorDeviceView::~TBusCompressorDeviceView() {
  KneeParameter().GuiValueObservable().RemoveObserverObject(this);
}

TFilterDeviceParameter& TBusCompressorDeviceView::KneeParameter() const {
  return *static_cast<TBusCompressorDevice&>(*Device()).mpKnee;
}

// The cast holds because the constructor stores a TTextView in this field.
void TBusCompressorDeviceView::OnKneeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange)
    static_cast<TTextView&>(*mpKneeValue).SetText(KneeParameter().ValueText());
}

// ---- TGate2DeviceView

TGate2DeviceView::TGate2DeviceView(TGate2Device* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  // Named one by one instead of looped over by index, because the side-chain filters, the type and
  // the mix mode belong in the side panel.
  for (TFilterDeviceParameter* parameter :
       {device->mpThreshold.Get(), device->mpAttack.Get(), device->mpHold.Get(),
        device->mpRelease.Get(), device->mpFloor.Get()}) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }

  TPtr<TColumnRack> options(new TColumnRack());
  options->SetMargin(0);
  options->SetSpacing(0, -1);
  TPtr<TColumnRack> prehearRow(new TColumnRack());
  prehearRow->SetMargins(2, 0, 0, 0);
  prehearRow->SetSpacing(0, 0);
  TPtr<TSwitchButton<bool>> prehear(
      new TSwitchButton<bool>(device->mListenToSideChain, kSwitchIconRounded));
  const TPtr<TRecolorableBitmap> icon = LoadKeyedSkinIcon(TString(u"Icons/Prehear.bmp"));
  prehear->SetIcons(icon, icon, true);
  prehear->SetToolTip(ExpandedText(u"Enable this option to only listen to the filtered input."));
  prehear->SetSize(18, 18);
  // 56 wide, or the text's width where that cuts it short.
  const TString prehearText = ExpandedText(u"Env. Input");
  // The temporary text view serves only to measure the caption.
  mpPrehearPair = new TSwitchButtonViewPair<bool>(
      prehearText, prehear, std::max<int32_t>(56, TTextView(prehearText).Width()));
  prehearRow->AddChild(mpPrehearPair);
  options->AddChild(prehearRow);
  options->AddChild(NewMiniSliderColumn(device->mpSideChainHpFreq.Get(), 64, 18));
  options->AddChild(NewMiniSliderColumn(device->mpSideChainLpFreq.Get(), 64, 18));
  AddSpacer(*options, TSurfaceSize{4, 4});
  TStringList captions;
  Gate2TypeNames(captions);
  // The tips assume that Gate2TypeNames lists the gate first and the compressor second.
  options->AddChild(NewCaptionedChoice(
      device->mpType.Get(), captions,
      u"Act like a gate:\nlower or drop volume for signals that fall below the threshold.",
      u"Act like a compressor:\nlower or drop volume for signals that go above the threshold.",
      mpTypeButtons));
  AddSpacer(*options, TSurfaceSize{4, 4});
  TStringList mixModes;
  Gate2MixModeNames(mixModes);
  options->AddChild(NewCaptionedChoice(device->mpMixMode.Get(), mixModes,
                                       u"Gate channels equally (mix L+R for the envelope).",
                                       u"Gate channels individually (separate envelopes).",
                                       mpMixModeButtons));

  TPtr<TRowRack> meters(new TRowRack());
  meters->SetMargins(0, 0, 2, 2);
  meters->SetSpacing(0, 0);
  meters->AddChild(NewMeterLegend(kCompressorMeterHeight));
  mpInputMeter = NewCompressorMeter(&ReadGateInputLevels, &ReadGateThresholdMark, device,
                                    kCompressorMeterHeight);
  mpInputMeter->SetToolTip(ExpandedText(u"Shows the gate's input levels."));
  meters->AddChild(mpInputMeter);
  // Unlike the gain meters, this one keeps both channels and isn't inverted: separate envelopes
  // can differ between left and right.
  mpEnvelopeMeter =
      NewCompressorMeter(&ReadGateEnvelopeLevels, nullptr, device, kCompressorMeterHeight);
  mpEnvelopeMeter->SetMeterStyle(1);
  mpEnvelopeMeter->SetToolTip(ExpandedText(u"Shows the gate's envelope levels."));
  meters->AddChild(mpEnvelopeMeter);

  TPtr<TRowRack> side(new TRowRack());
  side->SetMargin(2);
  side->SetSpacing(8, 0);
  side->SetBackgroundStyle(11);
  side->AddChild(options);
  side->AddChild(meters);
  mpSidePanel = side;
  const int32_t width = rack->Width();
  // The side panel holds both the options and the meters, so its full width is added to the frame.
  InitFrame(width + side->Width() + 4, width - 86);
  side->SetPosition(width, DeviceEditor::kHeaderRowY);
  AddBodyView(side);
  AddBodyRack(*this, rack);
}

// ---- TMaximizerLedView

TMaximizerLedView::TMaximizerLedView(TMaximizerDevice* device)
    : TDeviceLedView(kLedDark), mpDevice(device) {}

TMaximizerLedView::~TMaximizerLedView() = default;

// Reads the device's state at each call instead of observing it, so the light follows only as
// often as this is called. While hidden it keeps its last colour.
void TMaximizerLedView::Refresh() {
  if (!IsShownInTree()) return;
  SetColor(mpDevice->TransientReleaseActive() ? kLedLit : kLedDark);
}

// ---- TMaximizerDeviceView

TMaximizerDeviceView::TMaximizerDeviceView(TMaximizerDevice* device)
    : TFilterDeviceView(device), mpLed(new TMaximizerLedView(device)) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  for (int index = 1; index < device->ParameterCount(); ++index) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(device->Parameter(index), 0)));
  }
  const TPtr<TRowRack> meters = NewMeterRow();
  meters->SetSpacing(0, 0);
  AddMeters(*meters, device, &ReadMaximizerThresholdMark, kCompressorMeterHeight, mMeters);
  mMeters.mpInput->SetToolTip(TString(u"Shows the maximizer's input level."));
  mMeters.mpGain->SetToolTip(TString(u"Shows the reduction level."));
  mMeters.mpOutput->SetToolTip(TString(u"Shows the maximizer's output level."));
  mpLed->SetSize(10, 10);
  // Centres the light near the foot of the gain meter: at 16 x 108 that is x = 3 and y = 96.
  // AddMeters must have run first, since it creates and sizes that meter.
  mpLed->SetPosition((mMeters.mpGain->Width() - 10) / 2, mMeters.mpGain->Height() - 10 - 2);
  mpLed->SetToolTip(TString(u"Lights up when the peak release (for transients) is used."));
  mMeters.mpGain->AddChild(mpLed);
  const int32_t width = rack->Width();
  InitFrame(width + meters->Width() + 4, width - 86);
  meters->SetPosition(width, DeviceEditor::kHeaderRowY);
  AddBodyView(meters);
  AddBodyRack(*this, rack);
}

}  // namespace velmora
