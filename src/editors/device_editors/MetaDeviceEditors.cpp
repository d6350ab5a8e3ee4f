/*
 * Builds and lays out the editor panels of three meta devices: a paged list of outputs, a
 * three-input mixer with a bar of weight shares, and an XY pad whose setup part can be folded
 * away. Each device view's constructor first builds its controls, takes the frame width from their
 * measured widths in InitFrame, then fills the body, registers its observers and refreshes the
 * target, effect and parameter choosers in that order. The page count and the folded state live in
 * the device, not in the view. An arrow button just writes that value, and the observer callback
 * redoes the layout, so a change made elsewhere takes the same path. The destructors take the
 * observers off again.
 */
#include "editors/device_editors/MetaDeviceEditors.h"

#include <algorithm>

#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/MetaMixerDevice.h"
#include "devices/registry/meta/XYPadDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "foundation/system/Colour.h"
#include "foundation/text/ValueText.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

constexpr int32_t kArrowWidth = 14;
// The arrows stand this far above the view's bottom.
constexpr int32_t kArrowBottomGap = 24;
// Counts the places in one column, title row included. The first column therefore holds the title
// and four outputs, and two columns hold the title and nine outputs.
constexpr int32_t kHydraRowsPerPage = 5;
// The graph draws its bar one pixel inside its edges, so 115 x 51 leaves a bar of 113 x 49.
constexpr int32_t kWeightGraphWidth = 115;
constexpr int32_t kWeightGraphHeight = 51;
constexpr int32_t kExpandedPad = 110;
constexpr int32_t kCollapsedPad = 90;
constexpr int32_t kPadMeterWidth = 8;
constexpr int32_t kSnapBackBoxWidth = 40;

const char16_t* const kMixerInputToolTip =
    u"Connect the outputs of other Meta Devices to these inputs, then mix them together using "
    u"the Weight controls.";
const char16_t* const kWeightGraphToolTip =
    u"Output = A*WeightA + B*WeightB + C*WeightC) / (WeightA + WeightB + WeightC).";

// The button is created at 0, 0 and gets its real place later, from UpdateVisiblePages or
// UpdateLayout, because that place depends on the width of the current layout.
TPtr<TButton> AddArrowButton(TView& parent, const char16_t* path,
                             const TButton::THandler& handler) {
  const TPtr<TRecolorableBitmap> bitmap = LoadKeyedSkinIcon(TString(path));
  return AddBitmapButton(parent, TPoint{0, 0},
                         TSurfaceSize{kArrowWidth, DeviceEditor::kLineHeight}, bitmap, bitmap,
                         handler, nullptr);
}

// An empty view that does nothing but take up room. The racks here get their uneven gaps from such
// children instead of from the rack's own spacing.
TPtr<TView> NewSpacerView(int32_t width, int32_t height) {
  TPtr<TView> spacer(new TView());
  spacer->SetSize(width, height);
  return spacer;
}

}  // namespace

// ---- THydraDeviceView

THydraDeviceView::THydraDeviceView(THydraDevice* device)
    : TMetaDeviceView(device),
      mpInputSlider(new TFilterDeviceSlider(device->mpInputValue.Get(), 0)),
      mpBodyColumn(NewShortBodyRack()) {
  mpInputSlider->SetNameWidth(40);
  TPtr<TRowRack> title = NewPlainRow();
  title->AddChild(mpInputSlider);
  title->AddChild(NewSpacerView(22, 4));
  title->AddChild(NewLabel(TString(u"Min"), 110));
  title->AddChild(NewLabel(TString(u"Max"), 110));
  title->AddChild(NewLabel(TString(u"Scaling"), 48));
  mpBodyColumn->AddChild(title);
  // Rows for all outputs are made once, whatever the page count, and paging merely shows or hides
  // them. mOutputRows has nine places, so kOutputCount must not grow past that without enlarging
  // the array.
  for (int32_t i = 0; i < THydraDevice::kOutputCount; ++i) {
    mOutputRows[size_t(i)] = CreateOutputRow(i);
    mpBodyColumn->AddChild(mOutputRows[size_t(i)]);
  }
  // Measured while every row is still in the column and none has been hidden. It serves as a
  // starting width, which UpdateVisiblePages replaces at the end of the constructor.
  const int32_t body = mpBodyColumn->Width();
  InitFrame(body, body - 86);
  AddBodyRack(*this, mpBodyColumn);
  // The handlers start from the clamped count, so a stored value out of range is mended by the
  // first click: a stored 7 reads as 2, and the left arrow then writes 1. Writing mVisiblePages is
  // enough, as OnPagesChanged does the layout.
  mpLeftArrow = AddArrowButton(*BodyView(), u"Icons/ArrowLeft.bmp", [this] {
    const int32_t pages = Pages();
    if (pages > 0) Hydra().mVisiblePages = pages - 1;
  });
  mpRightArrow = AddArrowButton(*BodyView(), u"Icons/ArrowRight.bmp", [this] {
    const int32_t pages = Pages();
    if (pages <= 1) Hydra().mVisiblePages = pages + 1;
  });
  // Must come after the rows and both arrows exist. OnPagesChanged also answers kNotifyAttached,
  // and UpdateVisiblePages dereferences all of them without a check.
  device->mVisiblePages.AddObserver(this, &THydraDeviceView::OnPagesChanged);
  for (int32_t i = 0; i < device->LinkCount(); ++i) {
    device->Link(i).RangeConvertersChangedBang().AddObserver(
        this, &THydraDeviceView::OnRangeConvertersChanged);
  }
  UpdateVisiblePages();
  RefreshTargetChoosers();
  RefreshEffectChoosers();
  RefreshParameterChoosers();
}

// Uses Device() without a null check, so the device must still exist when the view is destroyed.
// The loop mirrors the one in the constructor and relies on LinkCount() not having changed in
// between.
THydraDeviceView::~THydraDeviceView() {
  THydraDevice& hydra = Hydra();
  hydra.mVisiblePages.RemoveObserverObject(this);
  for (int32_t i = 0; i < hydra.LinkCount(); ++i) {
    hydra.Link(i).RangeConvertersChangedBang().RemoveObserverObject(this);
  }
}

// The cast holds because the constructor accepts nothing but a THydraDevice and hands that same
// pointer to the base class.
THydraDevice& THydraDeviceView::Hydra() const { return static_cast<THydraDevice&>(*Device()); }

// Clamps on reading and leaves the stored value as it is, so opening the editor does not alter the
// device.
int32_t THydraDeviceView::Pages() const {
  return std::clamp(Hydra().mVisiblePages.Value(), 0, kMaxPages);
}

void THydraDeviceView::OnPagesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange || kind == kNotifyAttached) UpdateVisiblePages();
}

// The sender is ignored: a change on one link repaints the boxes of all rows. A row may have no
// box at an index, hence the null checks.
void THydraDeviceView::OnRangeConvertersChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  for (int32_t i = 0; i < CreatorCount(); ++i) {
    if (TView* box = MinValueBox(i)) box->Invalidate();
    if (TView* box = MaxValueBox(i)) box->Invalidate();
  }
}

// Lays out in dependent steps: row visibility, then the column's width from the page count, then
// the arrows to the right of that width, and last the frame around whichever arrows are shown.
void THydraDeviceView::UpdateVisiblePages() {
  const int32_t pages = Pages();
  // The title row takes the first place of the first column.
  for (int32_t i = 0; i < THydraDevice::kOutputCount; ++i) {
    // The + 1 accounts for the title row. One page shows indices 0 to 3 (3 + 1 < 5), two pages
    // show 0 to 8 (8 + 1 < 10), and zero pages show none.
    mOutputRows[size_t(i)]->SetVisible(i + 1 < pages * kHydraRowsPerPage);
  }
  // The input slider stays visible at zero pages, so its width is the lower limit. With a slider
  // of 160 and rows of 500, the widths for 0, 1 and 2 pages are 168, 508 and 1012.
  const int32_t width = std::max(mpInputSlider->Width() + 8,
                                 (mOutputRows[0]->Width() + 4) * pages + 4);
  mpBodyColumn->SetSize(width, mpBodyColumn->Height());
  mpLeftArrow->SetVisible(pages > 0);
  mpRightArrow->SetVisible(pages < kMaxPages);
  const int32_t arrowY = kHeight - kArrowBottomGap;
  int32_t frameWidth = width;
  if (pages > 0) {
    mpLeftArrow->SetPosition(width, arrowY);
    frameWidth = width + 17;
  }
  // The right arrow moves 13 pixels over when the left one is also shown. For a width of 508 and
  // one page, the left arrow stands at 508, the right one at 521, and the frame is 538 wide. With
  // a single arrow the frame is just 17 wider than the column.
  if (pages < kMaxPages) {
    const int32_t x = pages > 0 ? width + 13 : width;
    mpRightArrow->SetPosition(x, arrowY);
    frameWidth = x + 17;
  }
  LayoutFrame(frameWidth, -1);
}

// ---- TMetaMixerWeightGraphView

TMetaMixerWeightGraphView::TMetaMixerWeightGraphView(TMetaMixerDevice* device) : mDevice(device) {
  for (TFilterDeviceParameter* weight :
       {device->mpWeightA.Get(), device->mpWeightB.Get(), device->mpWeightC.Get()}) {
    weight->GuiValueObservable().AddObserver(this, &TMetaMixerWeightGraphView::OnWeightChanged);
  }
}

// The graph holds the device weakly and may outlive it. Once the device is gone, its parameters
// are no longer reached from here and there is nothing to unregister.
TMetaMixerWeightGraphView::~TMetaMixerWeightGraphView() {
  if (TMetaMixerDevice* device = mDevice.Get()) {
    for (TFilterDeviceParameter* weight :
         {device->mpWeightA.Get(), device->mpWeightB.Get(), device->mpWeightC.Get()}) {
      weight->GuiValueObservable().RemoveObserverObject(this);
    }
  }
}

// One callback serves all three weights and tells them apart by the sender's address. It accepts
// kNotifyAttached as well as changes, because the copies start at 0 and are filled nowhere else.
// Draw works from these copies and so needs no device.
void TMetaMixerWeightGraphView::OnWeightChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange && kind != kNotifyAttached) return;
  TMetaMixerDevice* device = mDevice.Get();
  if (!device) return;
  if (sender == &device->mpWeightA->GuiValueObservable()) {
    mWeightA = device->mpWeightA->GuiValueObservable().Value();
  } else if (sender == &device->mpWeightB->GuiValueObservable()) {
    mWeightB = device->mpWeightB->GuiValueObservable().Value();
  } else if (sender == &device->mpWeightC->GuiValueObservable()) {
    mWeightC = device->mpWeightC->GuiValueObservable().Value();
  }
  Invalidate();
}

// Splits the bar by each weight's share of the sum, going from left to right. Nothing here changes
// the view's state, so a repaint with the same weights gives the same picture.
void TMetaMixerWeightGraphView::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  TSkinColors* colors = TSkinColors::Instance();
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  // Instance() can be null, in which case the line and fill colours fall back to a default TColor.
  const TColor edge =
      colors ? colors->AutomationColor(TSkinColors::kAutomationLineEdge).Value() : TColor();
  const TColor fill =
      colors ? colors->AutomationColor(TSkinColors::kAutomationLineFill).Value() : TColor();
  surface.FillRect(rect, back, 1.0f);
  const int32_t left = rect.mX + 1;
  const int32_t top = rect.mY + 1;
  const int32_t width = rect.mWidth - 2;
  const int32_t height = rect.mHeight - 2;
  const TRect inner{left, top, width, height};
  const TFontRole role = TFontRole(0);
  const float sum = mWeightA + mWeightB + mWeightC;
  // Guards the division by the sum below. Written as a negated comparison so that a NaN sum also
  // ends up here, which sum <= 0 would let through.
  if (!(sum > 0.0f)) {
    surface.FillRect(inner, MixColors(back, 192, fill), 1.0f);
    surface.DrawRect(inner, edge, 1.0f);
    const TString text(u"No output");
    surface.DrawText(TPoint{left + width / 2 - surface.TextWidth(text, role) / 2,
                            top + height / 2 - surface.TextHeight(text, role)},
                     text, font, role);
    return;
  }
  surface.FillRect(inner, MixColors(back, 128, fill), 1.0f);
  surface.DrawRect(inner, edge, 1.0f);
  const float weights[] = {mWeightA, mWeightB, mWeightC};
  const char16_t* const letters[] = {u"A", u"B", u"C"};
  int32_t offset = 0;
  for (int32_t i = 0; i < 3; ++i) {
    // The cast cuts off the fraction, so the segments may fall a pixel or two short of the bar.
    // Weights 1, 1 and 2 on a width of 113 give 28, 28 and 56, which is 112 in total.
    const int32_t segment = int32_t((1.0f / sum) * weights[i] * float(width));
    // A weight too small for one pixel gets no divider and no letter, and leaves offset alone.
    // With weights 0, 1 and 1, B therefore starts at offset 0 and gets the single left edge.
    if (segment <= 0) continue;
    if (offset == 0) {
      surface.DrawVerticalLine(TPoint{left, top}, height, edge, 1.0f);
    } else {
      // A double edge with a one-pixel gap at the boundary.
      surface.DrawVerticalLine(TPoint{left + offset - 1, top}, height, edge, 1.0f);
      surface.DrawVerticalLine(TPoint{left + offset, top}, height, back, 1.0f);
      if (offset < width) {
        surface.DrawVerticalLine(TPoint{left + offset + 1, top}, height, edge, 1.0f);
      }
    }
    const TString letter(letters[i]);
    const int32_t textWidth = surface.TextWidth(letter, role);
    // The letter needs its own width plus one pixel. A narrower segment keeps its dividers but
    // stays unlabelled, so that letters do not run into the neighbouring share.
    if (segment >= textWidth + 1) {
      surface.DrawText(TPoint{left + offset + segment / 2 - textWidth / 2,
                              top + height / 2 - surface.TextHeight(letter, role)},
                       letter, font, role);
    }
    offset += segment;
  }
}

// ---- TMetaMixerDeviceView

TMetaMixerDeviceView::TMetaMixerDeviceView(TMetaMixerDevice* device) : TMetaDeviceView(device) {
  // Two racks stand side by side: the body with the output row, the input rows and the graph, and
  // a side column with the meter. Both are filled completely before InitFrame, since the frame's
  // width is the sum of theirs.
  const TPtr<TColumnRack> body(new TColumnRack());
  body->SetMargins(4, 4, 0, 0);
  body->SetSpacing(0, 0);
  body->AddChild(NewSpacerView(1, 9));
  body->AddChild(CreateOutputRow(0));
  body->AddChild(NewSpacerView(1, 9));
  const TPtr<TRowRack> inputsAndGraph = NewPlainRow();
  const TPtr<TColumnRack> inputs = NewPlainColumn();
  // Ties an input to its weight and to the texts for it, so that one loop can build three
  // identical rows.
  struct TInput {
    TFilterDeviceParameter* mpInput;
    TFilterDeviceParameter* mpWeight;
    const char16_t* mpWeightName;
    const char16_t* mpWeightToolTip;
  };
  const TInput rows[] = {
      {device->mpInputA.Get(), device->mpWeightA.Get(), u"Weight A",
       u"Determines how much of Input A is mixed into the final output."},
      {device->mpInputB.Get(), device->mpWeightB.Get(), u"Weight B",
       u"Determines how much of Input B is mixed into the final output."},
      {device->mpInputC.Get(), device->mpWeightC.Get(), u"Weight C",
       u"Determines how much of Input C is mixed into the final output."},
  };
  // This pass has to finish before any row is built. It carries the name width from one input to
  // the next, starting at 40, so that all three sliders get the same name column and line up.
  int32_t inputNameWidth = 40;
  for (const TInput& input : rows) {
    inputNameWidth = WidthFittingText(input.mpInput->DisplayName(), inputNameWidth);
  }
  for (const TInput& input : rows) {
    const TPtr<TRowRack> row = NewPlainRow();
    const TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(input.mpInput, 0));
    slider->SetNameWidth(inputNameWidth);
    slider->SetToolTip(ExpandedText(kMixerInputToolTip));
    row->AddChild(slider);
    row->AddChild(NewSpacerView(10, 1));
    const TPtr<TFilterDeviceValueBox> weightBox(new TFilterDeviceValueBox(input.mpWeight));
    weightBox->SetSize(90, DeviceEditor::kLineHeight);
    const TPtr<TViewPair> weight(
        new TViewPair(NewLabel(TString(input.mpWeightName), 50), weightBox, 0));
    weight->SetToolTip(ExpandedText(input.mpWeightToolTip));
    row->AddChild(weight);
    const TPtr<TColumnRack> indicator(new TColumnRack());
    indicator->SetMargin(3);
    indicator->SetSpacing(0, 0);
    // Shows the automation state of the weight, not of the input slider at the start of the row.
    const TPtr<TView> state = NewAutomationStateView(input.mpWeight);
    state->SetSize(12, 12);
    indicator->AddChild(state);
    row->AddChild(indicator);
    inputs->AddChild(row);
  }
  inputsAndGraph->AddChild(inputs);
  const TPtr<TMetaMixerWeightGraphView> graph(new TMetaMixerWeightGraphView(device));
  graph->SetSize(kWeightGraphWidth, kWeightGraphHeight);
  graph->SetPosition(0, 2);
  graph->SetToolTip(ExpandedText(kWeightGraphToolTip));
  inputsAndGraph->AddChild(graph);
  body->AddChild(inputsAndGraph);

  const TPtr<TColumnRack> side(new TColumnRack());
  side->SetMargins(4, 4, 0, 0);
  side->SetSpacing(0, 0);
  side->AddChild(CreateSecondMeter());

  const int32_t bodyWidth = body->Width();
  InitFrame(side->Width() + bodyWidth, -1);
  body->SetPosition(0, DeviceEditor::kBodyTop);
  AddBodyView(body);
  side->SetPosition(bodyWidth, 13);
  AddBodyView(side);
  // The range titles stand over link 0's boxes, wherever the rows put them.
  const TRect minBox = MinValueBox(0)->AbsoluteRect();
  const TRect maxBox = MaxValueBox(0)->AbsoluteRect();
  const TRect origin = BodyView()->AbsoluteRect();
  // Takes absolute coordinates and subtracts the body's origin, because a child's position is
  // relative to the body view it is added to.
  const auto addTitle = [this, &origin](const char16_t* text, int32_t x, int32_t y) {
    const TPtr<TTextView> label = NewLabel(TString(text), -1);
    label->SetPosition(x - origin.mX, y - origin.mY);
    AddBodyView(label);
  };
  addTitle(u"Min", minBox.mX, minBox.mY - 18);
  addTitle(u"Max", maxBox.mX, maxBox.mY - 18);
  addTitle(u"Scaling", maxBox.mX + maxBox.mWidth + 17, maxBox.mY - 18);

  device->Link(0).RangeConvertersChangedBang().AddObserver(
      this, &TMetaMixerDeviceView::OnRangeConvertersChanged);
  RefreshTargetChoosers();
  RefreshEffectChoosers();
  RefreshParameterChoosers();
}

TMetaMixerDeviceView::~TMetaMixerDeviceView() {
  MetaDevice().Link(0).RangeConvertersChangedBang().RemoveObserverObject(this);
}

// Row 0 is always built by the constructor, which itself dereferences both boxes, so unlike in the
// Hydra view no null check is needed.
void TMetaMixerDeviceView::OnRangeConvertersChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  MinValueBox(0)->Invalidate();
  MaxValueBox(0)->Invalidate();
}

// ---- TXYPadDeviceView

namespace {

const char16_t* const kAutoResetToolTip =
    u"When enabled, the pad acts like a joystick: snaps back to center every time you release "
    u"the mouse button.";

// The box works directly on the observable passed in, and the same 0 to 1 range goes to both the
// box and its converter so that the typed and the displayed values agree. The step buttons are
// hidden to fit the width of 40.
TPtr<TValueBox<float>> NewSnapBackBox(TObservableBaseType<float>& value, const char16_t* toolTip) {
  const TRange<float> range{0.0f, 1.0f};
  TPtr<TValueBox<float>> box(new TValueBox<float>(value, range));
  box->SetValueConverter(TPtr<TValueConverter<float>>(new TValueConverter<float>(
      range, TString(), TString(), DefaultFloatDisplayFormat(), FloatFormatString())));
  box->SetStepButtonsVisible(false);
  box->SetSize(kSnapBackBoxWidth, DeviceEditor::kLineHeight);
  box->SetToolTip(ExpandedText(toolTip));
  return box;
}

}  // namespace

TXYPadDeviceView::TXYPadDeviceView(TXYPadDevice* device)
    : TMetaDeviceView(device),
      mpPad(new TFilterDeviceXYPadView(device->mpValueX.Get(), device->mpValueY.Get())) {
  // Index 0 is the X axis and index 1 the Y axis throughout this view: for the link columns, the
  // meters and the links that are observed.
  mpSetupColumn = NewShortBodyRack();
  const TPtr<TColumnRack> setup = NewPlainColumn();
  mpAxisSwitch = new TSwitchButton<bool>(device->mShowsXSetup, kSwitchSideBySide);
  mpAxisSwitch->SetTexts(TString(u"X-Axis Setup"), TString(u"Y-Axis Setup"));
  mpAxisSwitch->SetSize(233, 16);
  setup->AddChild(NewLabelledControl(TString(), mpAxisSwitch));
  const TPtr<TRowRack> columns = NewPlainRow();
  mpXRangeColumn = CreateLinkColumn(0);
  mpYRangeColumn = CreateLinkColumn(1);
  columns->AddChild(mpXRangeColumn);
  columns->AddChild(mpYRangeColumn);
  setup->AddChild(columns);
  mpSetupColumn->AddChild(setup);

  mpPadRow = new TRowRack();
  mpPadRow->SetBackgroundStyle(kBackgroundSunkenPanel + 2);
  mpPadRow->SetMargin(2);
  mpPadRow->SetSpacing(2, 0);
  // The pad receives the same two observables that the snap-back boxes edit further down, so both
  // work on one stored pair of values in the device.
  mpPad->SetSnapBackValues(&device->mResetSnapBackValueX, &device->mResetSnapBackValueY);
  mpXMeter = CreateLinkMeter(0);
  mpYMeter = CreateLinkMeter(1);
  mpPadRow->AddChild(mpPad);
  mpPadRow->AddChild(mpXMeter);
  mpPadRow->AddChild(mpYMeter);

  // Hides one of the two range columns before the setup column is measured, so the width below is
  // read with a single axis showing.
  UpdateAxisColumns();
  const int32_t setupWidth = mpSetupColumn->Width();
  InitFrame(setupWidth + mpPadRow->Width() + 4, setupWidth - 86);
  AddBodyRack(*this, mpSetupColumn);
  mpPadRow->SetPosition(setupWidth, DeviceEditor::kHeaderRowY);
  AddBodyView(mpPadRow);

  const TPtr<TSwitchButton<bool>> autoReset(
      new TSwitchButton<bool>(device->mResetOnRelease, kSwitchIconRounded));
  autoReset->SetSize(18, 18);
  const TString autoResetText(u"Auto Reset");
  mpAutoResetPair =
      new TSwitchButtonViewPair<bool>(autoResetText, autoReset, WidthFittingText(autoResetText, 60));
  mpAutoResetPair->SetToolTip(ExpandedText(kAutoResetToolTip));
  // Read after AddBodyRack has placed the setup column, so the auto-reset controls can be aligned
  // to its lower edge. They are separate body views on top of the column, which is why
  // UpdateLayout has to hide each of them itself.
  const int32_t bottom = mpSetupColumn->Position().mY + mpSetupColumn->Height();
  mpAutoResetPair->SetPosition(115, bottom - 18);
  AddBodyView(mpAutoResetPair);
  mpSnapBackXBox = NewSnapBackBox(
      device->mResetSnapBackValueX,
      u"When Auto Reset is enabled, this is the default snap back value for the X axis.");
  // The pair starts at 115, so this leaves 5 pixels after it, and the Y box follows directly. With
  // a pair 80 wide, the X box stands at 200 and the Y box, 40 further on, at 240.
  mpSnapBackXBox->SetPosition(mpAutoResetPair->Width() + 120, bottom - 18);
  AddBodyView(mpSnapBackXBox);
  mpSnapBackYBox = NewSnapBackBox(
      device->mResetSnapBackValueY,
      u"When Auto Reset is enabled, this is the default snap back value for the Y axis.");
  mpSnapBackYBox->SetPosition(mpAutoResetPair->Width() + mpSnapBackXBox->Width() + 120,
                              bottom - 18);
  AddBodyView(mpSnapBackYBox);

  // Each arrow writes the flag only if it would change, and leaves the layout to
  // OnSlidersVisibleChanged.
  mpExpandArrow = AddArrowButton(*BodyView(), u"Icons/ArrowRight.bmp", [this] {
    if (!Pad2D().mSlidersVisible.Value()) Pad2D().mSlidersVisible = true;
  });
  mpCollapseArrow = AddArrowButton(*BodyView(), u"Icons/ArrowLeft.bmp", [this] {
    if (Pad2D().mSlidersVisible.Value()) Pad2D().mSlidersVisible = false;
  });

  for (int32_t i = 0; i < 2; ++i) {
    device->Link(i).RangeConvertersChangedBang().AddObserver(
        this, &TXYPadDeviceView::OnRangeConvertersChanged);
  }
  device->mSlidersVisible.AddObserver(this, &TXYPadDeviceView::OnSlidersVisibleChanged);
  device->mShowsXSetup.AddObserver(this, &TXYPadDeviceView::OnAxisChanged);
  device->mResetOnRelease.AddObserver(this, &TXYPadDeviceView::OnAutoResetChanged);
  // Showing the editor leaves the song as it is.
  mpPad->SetAutoReset(device->mResetOnRelease.Value(), TXYPadView<float>::kKeepValues);
  // The check reads the device's state each time it is called, not once here, so it answers false
  // for as long as a restore is running.
  mpPad->SetSnapBackFollowCheck([this] { return !Pad2D().IsRestoring(); });
  UpdateAxisColumns();
  UpdateLayout();
  RefreshTargetChoosers();
  RefreshEffectChoosers();
  RefreshParameterChoosers();
}

// The check set on the pad captures this view. It is cleared here because the pad is reference
// counted and another holder could keep it alive after the view is gone.
TXYPadDeviceView::~TXYPadDeviceView() {
  TXYPadDevice& device = Pad2D();
  for (int32_t i = 0; i < 2; ++i) {
    device.Link(i).RangeConvertersChangedBang().RemoveObserverObject(this);
  }
  device.mSlidersVisible.RemoveObserverObject(this);
  device.mShowsXSetup.RemoveObserverObject(this);
  device.mResetOnRelease.RemoveObserverObject(this);
  mpPad->SetSnapBackFollowCheck(nullptr);
}

TXYPadDevice& TXYPadDeviceView::Pad2D() const { return static_cast<TXYPadDevice&>(*Device()); }

// Finds the link by comparing the sender with each link's own observable, then refreshes the
// captions of that axis alone, whether or not its column is the one showing.
void TXYPadDeviceView::OnRangeConvertersChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  for (int32_t i = 0; i < 2; ++i) {
    if (sender != &Pad2D().Link(i).RangeConvertersChangedBang()) continue;
    LinkMinSlider(i)->UpdateCaption();
    LinkMaxSlider(i)->UpdateCaption();
  }
}

void TXYPadDeviceView::OnSlidersVisibleChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateLayout();
}

void TXYPadDeviceView::OnAxisChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateAxisColumns();
}

// The pad may jump to its snap-back values only when the switch really changes during use. On
// attaching, or while the device is being restored, the values are kept, since moving them would
// overwrite what was just loaded.
void TXYPadDeviceView::OnAutoResetChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange && kind != kNotifyAttached) return;
  const bool move = kind == kNotifyAfterChange && !Pad2D().IsRestoring();
  mpPad->SetAutoReset(Pad2D().mResetOnRelease.Value(),
                      move ? TXYPadView<float>::kMoveToSnapBack : TXYPadView<float>::kKeepValues);
}

void TXYPadDeviceView::UpdateAxisColumns() {
  const bool x = Pad2D().mShowsXSetup.Value();
  mpXRangeColumn->SetVisible(x);
  mpYRangeColumn->SetVisible(!x);
}

// Sizes the pad and meters first and reads the row's width afterwards, because the row's width
// depends on them and both the arrow and the frame are worked out from it.
void TXYPadDeviceView::UpdateLayout() {
  const bool expanded = Pad2D().mSlidersVisible.Value();
  // The casts give the braced list one common element type; without them the loop over these
  // different pointer types would not compile.
  for (TView* view : {static_cast<TView*>(mpSetupColumn.Get()),
                      static_cast<TView*>(mpAutoResetPair.Get()),
                      static_cast<TView*>(mpSnapBackXBox.Get()),
                      static_cast<TView*>(mpSnapBackYBox.Get()),
                      static_cast<TView*>(mpCollapseArrow.Get())}) {
    view->SetVisible(expanded);
  }
  mpExpandArrow->SetVisible(!expanded);
  const int32_t pad = expanded ? kExpandedPad : kCollapsedPad;
  mpPad->SetSize(pad, pad);
  mpXMeter->SetSize(kPadMeterWidth, pad);
  mpYMeter->SetSize(kPadMeterWidth, pad);
  const int32_t padRow = mpPadRow->Width();
  int32_t frameWidth = 0;
  if (expanded) {
    const int32_t setup = mpSetupColumn->Width();
    // For a setup width S and a row width P, the row starts at S + 8 and the frame is P + S + 12
    // wide. The arrow's position reduces to S + 8 less its own width, so with a width of 14 it
    // starts at S - 6 and ends exactly where the pad row begins.
    mpPadRow->SetPosition(setup + 8, DeviceEditor::kHeaderRowY);
    frameWidth = padRow + setup + 12;
    mpCollapseArrow->SetPosition(frameWidth - mpCollapseArrow->Width() - padRow - 4, 98);
  } else {
    // An arrow 14 wide puts the row at 18. The arrow itself stands at 4 and so ends where the row
    // starts.
    const int32_t x = mpExpandArrow->Width() + 4;
    mpPadRow->SetPosition(x, DeviceEditor::kBodyTop);
    mpExpandArrow->SetPosition(4, 100);
    // The row starts right of the arrow, so the frame ends 4 past it.
    frameWidth = x + padRow + 4;
  }
  LayoutFrame(frameWidth, frameWidth - 86);
}

}  // namespace velmora
