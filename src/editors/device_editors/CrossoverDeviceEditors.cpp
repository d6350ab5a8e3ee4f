/*
 * Builds the editor of a three-band send device and its band graph, where two split lines and
 * three levels can be dragged. The device holds the values: a drag writes to it, its observables
 * notify the graph, and Draw reads the positions afresh. The grid is kept apart in a cached
 * surface, dropped when its size, skin or range changes and rendered again by the next Draw. Mouse
 * positions arrive in window coordinates, while handles and hit tests are relative to the graph
 * area. The editor view also observes the graph's visibility and the receivers, to resize its
 * frame or rebuild its menus.
 */
#include "editors/device_editors/CrossoverDeviceEditors.h"

#include <algorithm>
#include <cmath>

#include "devices/registry/routing/CrossoverDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/BandGraphAxis.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/device_editors/RoutingDeviceEditors.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/XYPadView.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

// GraphWidth and GraphHeight in the header subtract 6, twice this inset, so the two must change
// together.
constexpr int32_t kGraphInset = 3;
constexpr int32_t kGraphWidth = 180;
constexpr int32_t kGraphHeight = 90;
// Positive spans in dB, each shown with a minus sign in the options menu and stored as it stands
// in the device's graph range.
constexpr int32_t kBandRangeMenu[] = {96, 48, 24, 12, 6};
// Pointer travel that covers the whole shown range, whatever the graph's height: at 48 dB one dB
// takes 200 / 48, about 4.2 pixels.
constexpr float kBandLevelPixels = 200.0f;
// Wide enough for "-80": 16 pixels clip the minus signs of our font.
constexpr int32_t kLevelLabelWidth = 22;
constexpr int32_t kLabelAlignRight = 1;
constexpr int32_t kMuteWidth = 40;
constexpr int32_t kCrossoverReceiverWidth = 135;
constexpr int32_t kArrowButtonWidth = 14;
constexpr int32_t kTypeX = 304;
constexpr int32_t kTypeLabelWidth = 40;
constexpr int32_t kTypeWidth = 135;
constexpr int32_t kArrowRowY = 98;
TPtr<TButton> NewArrowButton(const char16_t* icon) {
  TPtr<TButton> button(new TButton());
  const TPtr<TRecolorableBitmap> arrow = LoadKeyedSkinIcon(TString(icon));
  button->SetBitmaps(arrow, arrow, true);
  button->SetSize(kArrowButtonWidth, DeviceEditor::kLineHeight);
  return button;
}

}  // namespace

// ---- TCrossoverResponseView

TCrossoverResponseView::TCrossoverResponseView(TCrossoverDevice* device)
    : mpOptionsButton(new TButton()), mpDevice(device) {
  const TPtr<TRecolorableBitmap> arrow = LoadKeyedSkinIcon(TString(u"Icons/ArrowDown.bmp"));
  mpOptionsButton->SetBitmaps(arrow, arrow, true);
  mpOptionsButton->SetSize(15, 14);
  mpOptionsButton->SetToolTip(ExpandedText(u"Configure view options."));
  mpOptionsButton->SetClickedCallback([this] { OpenOptionsMenu(); });
  AddChild(mpOptionsButton);
  // The destructor removes this view from these same observables, so an observer added here needs
  // its counterpart there.
  for (int32_t band = 0; band < 3; ++band)
    device->AmountParameter(band).GuiValueObservable().AddObserver(
        this, &TCrossoverResponseView::OnValueChanged);
  for (int32_t split = 0; split < 2; ++split)
    device->SplitFrequencyParameter(split)->GuiValueObservable().AddObserver(
        this, &TCrossoverResponseView::OnValueChanged);
  device->GraphRangeObservable().AddObserver(this, &TCrossoverResponseView::OnRangeChanged);
}

// mpDevice still holds the device here, as members are released only after this body has run, so
// its observables can be reached.
TCrossoverResponseView::~TCrossoverResponseView() {
  for (int32_t band = 0; band < 3; ++band)
    mpDevice->AmountParameter(band).GuiValueObservable().RemoveObserverObject(this);
  for (int32_t split = 0; split < 2; ++split)
    mpDevice->SplitFrequencyParameter(split)->GuiValueObservable().RemoveObserverObject(this);
  mpDevice->GraphRangeObservable().RemoveObserverObject(this);
}

float TCrossoverResponseView::Range() const { return mpDevice->GraphRangeObservable().Value(); }

// The splits are not sorted: split 0 may lie to the right of split 1, and callers that need left
// and right take the minimum and maximum themselves.
int32_t TCrossoverResponseView::SplitX(int32_t split) const {
  return CrossoverAxisColumn(mpDevice->SplitFrequencyParameter(split)->GuiValueObservable().Value(),
                             GraphWidth());
}

// Row 0 is 0 dB and the row at the graph's height is the bottom of the range. With a height of 84
// and a range of 48, -12 dB gives 84 - 36 * 84 / 48 = 21. A level below the range is clamped to
// the bottom row.
int32_t TCrossoverResponseView::BandLevelY(int32_t band) const {
  const float range = Range();
  const int32_t height = GraphHeight();
  const float db = mpDevice->BandAmountDb(band);
  const int32_t y = height - int32_t(std::trunc((db + range) * float(height) / range));
  return std::clamp(y, 0, height);
}

// The handle is the middle of the band's top edge. With splits at 60 and 120 in a graph 174 wide,
// the handles stand at x 30, 90 and 147.
TPoint TCrossoverResponseView::BandHandle(int32_t band) const {
  const int32_t left = band == 0 ? 0 : SplitX(band - 1);
  const int32_t right = band == 2 ? GraphWidth() : SplitX(band);
  return TPoint{(left + right) / 2, BandLevelY(band)};
}

// A split has no height of its own, so half the graph's height serves as the resting place for the
// pointer.
TPoint TCrossoverResponseView::SplitHandle(int32_t split) const {
  return TPoint{SplitX(split), GraphHeight() / 2};
}

// Only x decides what is hit, so a band's level can be grabbed at any height within the band.
TCrossoverResponseView::THit TCrossoverResponseView::HitTest(int32_t x) const {
  return BandGraphHitTest(x, SplitX(0), SplitX(1), TCrossedLineGrips::kWhereTheyMeet);
}

// Each range in the options menu comes out at six steps, such as 96 / 16 or 6 / 1, which keeps the
// labels equally far apart.
int32_t TCrossoverResponseView::GridStepDb(float range) {
  if (range >= 96.0f) return 16;
  if (range >= 48.0f) return 8;
  if (range >= 24.0f) return 4;
  if (range >= 12.0f) return 2;
  return 1;
}

// ---- options

TMenuEntry::TEntries TCrossoverResponseView::OptionsMenuEntries() {
  TMenuEntry::TEntries entries;
  const float current = Range();
  for (const int32_t range : kBandRangeMenu) {
    // The entry captures the device and not the view, so choosing it needs nothing of this view;
    // the view learns of the new range through its observer.
    const TPtr<TCrossoverDevice> device = mpDevice;
    TPtr<TMenuEntry> entry(
        new TMenuEntry([device, range] { device->GraphRangeObservable() = float(range); }));
    entry->SetCaption(TString(u"-") + FormatIntegerValue(range, IntFormatString()) +
                      TString(u" dB"));
    // Comparing floats exactly works because the listed ranges are whole numbers that a float
    // holds exactly. A range outside the list leaves every entry unticked.
    entry->SetChecked(float(range) == current);
    entries.Append(entry);
  }
  return entries;
}

void TCrossoverResponseView::OpenOptionsMenu() {
  const TRect button = mpOptionsButton->AbsoluteRect();
  const TPtr<TContextMenu> menu(new TContextMenu(this, TString(), OptionsMenuEntries(),
                                                 TPoint{button.mX + 14, button.mY + 14}, false));
}

// ---- observers

void TCrossoverResponseView::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Levels and splits are not part of the cached grid, so a repaint is enough.
  if (kind == kNotifyAfterChange) Invalidate();
}

void TCrossoverResponseView::OnRangeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The grid's rows and labels depend on the range, so the cached surface has to go as well.
  if (kind == kNotifyAfterChange) DropBackground();
}

// Also given to the surface as its restore callback. Nothing is rendered here; the next Draw finds
// no surface and makes one.
void TCrossoverResponseView::DropBackground() {
  mpBackground.Reset();
  Invalidate();
}

void TCrossoverResponseView::OnResized() {
  // Keeps the 15 x 14 button one pixel off the right and bottom edges; in a view of 180 x 90 it
  // stands at 164, 75.
  mpOptionsButton->SetPosition(Width() - 16, Height() - 15);
  DropBackground();
}

void TCrossoverResponseView::OnSkinChanged() { DropBackground(); }

// ---- mouse

bool TCrossoverResponseView::WantsMouseCapture(int32_t x, int32_t y, int32_t /*flags*/) {
  // The point is in window coordinates, like AbsoluteRect. A press on the options button must not
  // start a drag of the band that lies under it.
  return !RectContains(mpOptionsButton->AbsoluteRect(), TPoint{x, y});
}

void TCrossoverResponseView::OnMouseEnter(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  Invalidate();
}

void TCrossoverResponseView::OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  Invalidate();
}

bool TCrossoverResponseView::OnMouseMove(int32_t x, int32_t y, int32_t /*flags*/) {
  const TRect rect = AbsoluteRect();
  THit hit;
  // Over the options button the hit stays as constructed, so the band beneath does not set a
  // resize cursor.
  if (!RectContains(mpOptionsButton->AbsoluteRect(), TPoint{x, y}))
    hit = HitTest(x - rect.mX - kGraphInset);
  SetCursor(hit.mKind == kDragBandLevel ? kResizeEdgeVerticalCursor
            : hit.mKind == kDragSplit   ? kResizeEdgeHorizontalCursor
                                        : TCursor::kDefaultCursor);
  return false;
}

// Valid only during a drag: otherwise both indices are -1 and name no handle.
TPoint TCrossoverResponseView::DraggedHandleInWindow() const {
  const TPoint handle =
      mDragKind == kDragSplit ? SplitHandle(mDraggedSplit) : BandHandle(mDraggedBand);
  const TRect rect = AbsoluteRect();
  return TPoint{rect.mX + kGraphInset + handle.mX, rect.mY + kGraphInset + handle.mY};
}

void TCrossoverResponseView::OnCaptureStarted(int32_t x, int32_t /*y*/, int32_t /*flags*/) {
  const THit hit = HitTest(x - AbsoluteRect().mX - kGraphInset);
  mPointer.Press(hit.mKind != kDragNone);
  if (hit.mKind == kDragNone) {
    SetCursor(TCursor::kDefaultCursor);
    return;
  }
  // One of the two indices is set and the other stays -1. Draw compares its bands with
  // mDraggedBand, so a split drag highlights none.
  mDragKind = hit.mKind;
  mDraggedBand = hit.mKind == kDragBandLevel ? hit.mIndex : -1;
  mDraggedSplit = hit.mKind == kDragSplit ? hit.mIndex : -1;
  Invalidate();
}

bool TCrossoverResponseView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (mDragKind == kDragNone) return false;
  TPoint delta;
  // No movement leaves the values alone, but the drag still counts as handled.
  if (!mPointer.Moved(delta)) return true;
  if (mDragKind == kDragSplit) {
    // 1 - mDraggedSplit picks the other split, 1 for 0 and 0 for 1.
    DragCrossoverLine(*mpDevice->SplitFrequencyParameter(mDraggedSplit),
                      *mpDevice->SplitFrequencyParameter(1 - mDraggedSplit), mDraggedSplit,
                      delta.mX, Width(), flags);
  } else {
    const float range = Range();
    const bool fine = (flags & kMouseFlagShift) != 0;
    // Shift makes the drag ten times finer. At a range of 48, moving 10 pixels down lowers the
    // level by 2.4 dB, or by 0.24 dB with Shift.
    const float pixelsPerDb = kBandLevelPixels / range * (fine ? 10.0f : 1.0f);
    const float db = mpDevice->BandAmountDb(mDraggedBand) - float(delta.mY) / pixelsPerDb;
    // A level under the shown range jumps to its lower end on the first movement: -60 dB in a 48
    // dB graph becomes -48 dB.
    mpDevice->SetBandAmountDb(mDraggedBand, std::clamp(db, -range, 0.0f));
  }
  // Follows the write above because the handle's position is worked out again from the device's
  // values.
  mPointer.KeepNear(*this, DraggedHandleInWindow(), TPoint{x, y});
  Invalidate();
  return true;
}

void TCrossoverResponseView::OnCaptureEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (mDragKind == kDragNone) return;
  // Must come before the indices are reset, since the handle is looked up through them.
  mPointer.Release(*this, DraggedHandleInWindow());
  mDragKind = kDragNone;
  mDraggedBand = -1;
  mDraggedSplit = -1;
  SetCursor(TCursor::kDefaultCursor);
  Invalidate();
}

// ---- drawing

void TCrossoverResponseView::RenderBackground(TSurface& surface) {
  // The surface leaves 2 pixels free on each side of the view, where Draw blits it, so it is 2
  // pixels wider and higher than the graph area.
  const int32_t width = Width() - 4;
  const int32_t height = Height() - 4;
  if (const TSkin* skin = TSkin::Instance())
    skin->DrawBackPanel(surface, TRect{0, 0, width, height}, TString(), 2, TFontRole::kStandard);
  const float range = Range();
  const float pixelsPerDb = float(height) / range;
  const int32_t step = GridStepDb(range);
  // Leaves out the line on the bottom edge: a range of 48 with step 8 gives (1 - 6) * 8 = -40.
  const int32_t lowest = (1 - int32_t(std::trunc(range / float(step)))) * step;
  const TColor grid = ResponseGraphGridColors();
  const TColor label = AutomationGridColour();
  const auto rowOf = [&](int32_t db) {
    return height - int32_t(std::trunc((range + float(db)) * pixelsPerDb));
  };
  for (int32_t db = -step; db >= lowest; db -= step)
    surface.DrawHorizontalLine(TPoint{0, rowOf(db)}, width - 1, grid, 1.0f);
  DrawFrequencyAxisGrid(surface, width, height);
  // The level lines are drawn once more after the frequency grid, so they lie over it where the
  // two cross; each label then goes on top of its line.
  for (int32_t db = -step; db >= lowest; db -= step) {
    const int32_t row = rowOf(db);
    surface.DrawHorizontalLine(TPoint{0, row}, width - 1, grid, 1.0f);
    DrawSkinText(surface, TRect{2, row - 8, kLevelLabelWidth, 14},
                 FormatIntegerValue(db, IntFormatString()), kLabelAlignRight, label,
                 TFontRole::kStandard);
  }
  DrawFrequencyAxisLabels(surface, width);
}

void TCrossoverResponseView::Draw(TSurface& surface) {
  // Nothing is left to draw once the inset takes up the whole view, and the surface size below
  // stays positive.
  if (Width() <= 2 * kGraphInset || Height() <= 2 * kGraphInset) return;
  if (!mpBackground) {
    mpBackground =
        NewGraphBackgroundSurface(TSurfaceSize{Width() - 4, Height() - 4},
                                  TRestoreCallback(this, &TCrossoverResponseView::DropBackground));
    // Without a surface the grid is missing, but the bands and splits are still drawn and the next
    // Draw tries again.
    if (mpBackground) RenderBackground(*mpBackground);
  }
  const TRect rect = AbsoluteRect();
  if (mpBackground)
    surface.Blit(TPoint{rect.mX + 2, rect.mY + 2}, mpBackground.Get(),
                 TRect{0, 0, Width() - 4, Height() - 4}, 1.0f, false);

  const int32_t left = rect.mX + kGraphInset;
  const int32_t top = rect.mY + kGraphInset;
  const int32_t width = GraphWidth();
  const int32_t height = GraphHeight();
  const int32_t s0 = SplitX(0);
  const int32_t s1 = SplitX(1);
  // Crossed splits: band 0 ends at the right split's x, band 2 starts at
  // the left one's.
  const int32_t spans[3][2] = {{0, std::min(s0, s1)}, {s0, s1}, {std::max(s0, s1), width}};
  const TColor fill = AutomationThemeColor(TSkinColors::kAutomationLineFill);
  const TColor edge = AutomationThemeColor(TSkinColors::kAutomationLineEdge);
  int32_t levels[3];
  for (int32_t band = 0; band < 3; ++band) {
    // Stored before the test that skips a band, because the split lines below need the levels of
    // undrawn bands too.
    levels[band] = BandLevelY(band);
    const int32_t from = spans[band][0];
    const int32_t to = spans[band][1];
    // Splits at 120 and 60 make the middle span run from 120 to 60, so that band is skipped. A
    // level on the bottom row leaves no height to fill.
    if (to < from || levels[band] >= height) continue;
    surface.FillRect(TRect{left + from, top + levels[band], to - from, height - levels[band]}, fill,
                     band == mDraggedBand ? 0.4f : 0.3f);
    surface.DrawHorizontalLine(TPoint{left + from, top + levels[band]}, to - from, edge, 1.0f);
  }
  // A split's line starts at the higher of its neighbours' levels.
  const bool crossed = s1 < s0;
  // A smaller y is higher, hence the minimum. With crossed splits the middle band is not drawn, so
  // each line takes the level of the outer band it borders.
  const int32_t leftTop = crossed ? levels[0] : std::min(levels[0], levels[1]);
  const int32_t rightTop = crossed ? levels[2] : std::min(levels[1], levels[2]);
  surface.DrawVerticalLine(TPoint{left + std::min(s0, s1), top + leftTop}, height - leftTop, edge,
                           1.0f);
  surface.DrawVerticalLine(TPoint{left + std::max(s0, s1), top + rightTop}, height - rightTop, edge,
                           1.0f);
  if (const TSkin* skin = TSkin::Instance())
    skin->DrawRoundedFrame(surface, rect, skin->BodyFrameColor());
}

// ---- TCrossoverDeviceView

TCrossoverDeviceView::TCrossoverDeviceView(TCrossoverDevice* device) : TFilterDeviceView(device) {
  mpBodyRack = NewStandardBodyRack();
  mpBandRack = new TColumnRack();
  mpBandRack->SetMargin(0);
  mpBandRack->SetSpacing(0, 0);
  for (int32_t band = 0; band < 3; ++band) {
    TPtr<TRowRack> row(new TRowRack());
    row->SetMargin(0);
    row->SetSpacing(0, 0);
    row->AddChild(TPtr<TView>(new TFilterDeviceSlider(&device->AmountParameter(band), 0)));
    TPtr<TSwitchButton<bool>> mute(
        new TSwitchButton<bool>(device->MuteSourceObservable(band), kSwitchIconRounded));
    mute->SetTexts(TString(u"Mute"), TString(u"Keep"));
    mute->SetSize(kMuteWidth, DeviceEditor::kLineHeight);
    row->AddChild(mute);
    // Created here but filled by Rebuild at the end of the constructor, and again whenever the
    // device's targets change.
    mpReceiverMenus[band] =
        new TReceiverMenu(device, band, kSendTrackNumberSpaced, kCrossoverReceiverWidth);
    row->AddChild(mpReceiverMenus[band]);
    row->AddChild(NewIndicatorRack(&device->ReceiverParameter(band)));
    mpBandRack->AddChild(row);
  }
  for (int32_t split = 0; split < 2; ++split)
    mpBandRack->AddChild(
        TPtr<TView>(new TFilterDeviceSlider(device->SplitFrequencyParameter(split), 0)));
  mpBodyRack->AddChild(mpBandRack);
  mpResponseView = new TCrossoverResponseView(device);
  mpResponseView->SetSize(kGraphWidth, kGraphHeight);
  mpBodyRack->AddChild(mpResponseView);

  // Read after the rack has received its children, so that the frame starts from its full width.
  InitFrame(mpBodyRack->Width(), -1);
  AddBodyRack(*this, mpBodyRack);

  const TPtr<TPopUpMenu> types = NewEnumerationPopUpMenu(device->CrossoverTypeObservable());
  types->SetSize(kTypeWidth, DeviceEditor::kLineHeight);
  types->SetToolTip(ExpandedText(u"Choose the crossover filter type."));
  mpTypePair = NewLabelledControl(TString(u"Type"), types, kTypeLabelWidth);
  mpTypePair->SetPosition(kTypeX, kArrowRowY);
  AddBodyView(mpTypePair);

  mpShowGraphButton = NewArrowButton(u"Icons/ArrowRight.bmp");
  mpShowGraphButton->SetClickedCallback([this] {
    // The click only changes the device's value, and only if it differs; the observer then calls
    // LayoutGraph.
    if (!Crossover().GraphVisibleObservable().Value()) Crossover().GraphVisibleObservable() = true;
  });
  AddBodyView(mpShowGraphButton);
  mpHideGraphButton = NewArrowButton(u"Icons/ArrowLeft.bmp");
  mpHideGraphButton->SetClickedCallback([this] {
    if (Crossover().GraphVisibleObservable().Value()) Crossover().GraphVisibleObservable() = false;
  });
  AddBodyView(mpHideGraphButton);

  device->GraphVisibleObservable().AddObserver(this, &TCrossoverDeviceView::OnGraphVisibleChanged);
  device->TargetsChangedBang().AddObserver(this, &TCrossoverDeviceView::OnReceiversChanged);
  // Both handlers react to kNotifyAfterChange alone, so the first layout and the first filling of
  // the menus are done by hand.
  LayoutGraph();
  for (const TPtr<TReceiverMenu>& menu : mpReceiverMenus) menu->Rebuild();
}

TCrossoverDeviceView::~TCrossoverDeviceView() {
  Crossover().GraphVisibleObservable().RemoveObserverObject(this);
  Crossover().TargetsChangedBang().RemoveObserverObject(this);
}

TCrossoverDevice& TCrossoverDeviceView::Crossover() const {
  // The cast is unchecked and holds because the constructor accepts no other type of device.
  return static_cast<TCrossoverDevice&>(*Device());
}

void TCrossoverDeviceView::LayoutGraph() {
  const bool visible = Crossover().GraphVisibleObservable().Value();
  mpResponseView->SetVisible(visible);
  mpShowGraphButton->SetVisible(!visible);
  mpHideGraphButton->SetVisible(visible);
  const int32_t bandWidth = mpBandRack->Width();
  // Both arrows share one place and only one shows. With a band rack 300 wide they stand at x 290,
  // and the frame is 492 wide with the 180 pixel graph or 312 without it.
  for (const TPtr<TButton>& button : {mpShowGraphButton, mpHideGraphButton})
    button->SetPosition(bandWidth - button->Width() + 4, kArrowRowY);
  LayoutFrame(bandWidth + 12 + (visible ? mpResponseView->Width() : 0), -1);
}

void TCrossoverDeviceView::OnGraphVisibleChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) LayoutGraph();
}

void TCrossoverDeviceView::OnReceiversChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  for (const TPtr<TReceiverMenu>& menu : mpReceiverMenus) menu->Rebuild();
}

}  // namespace velmora
