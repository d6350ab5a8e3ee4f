/*
 * Shows one FX chain as a row: an assignment lamp, a header, a scrolling strip of device entries,
 * a level meter and an output menu; a row without a chain has just the lamp and the header. Model
 * changes arrive through observers, and insert, remove and swap events keep the list of entries,
 * the strip's children and the chain in the same order. User actions go the other way, into the
 * generator, the chain or the song, and come back as notifications. Entry positions are one less
 * than chain positions, because the chain's first device has no entry.
 */
#include "editors/instrument/effects/SampleEffectsMixerDeviceChainView.h"

#include <algorithm>
#include <cstdlib>

#include "audio_io/AudioIO.h"
#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/instrument/SampleDeviceChainChooserView.h"
#include "editors/instrument/effects/SampleEffectsMixerKeyBindings.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "editors/small_views/MixerVolumeMeter.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "foundation/system/Messages.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/widgets/DragImages.h"
#include "gui/widgets/RackContentView.h"
#include "hosting/api/PluginLabels.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/Timeline.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int32_t kHeaderDragCursor = 2;
constexpr int32_t kMarkerSize = 3;

TPtr<TButton> StripArrowButton(const char16_t* icon, int32_t drawKind) {
  TPtr<TButton> button(new TButton());
  const TPtr<TBitmap> bitmap(LoadKeyedSkinIcon(TString(icon)));
  button->SetBitmaps(bitmap, bitmap, true);
  button->SetDrawKind(drawKind);
  return FixedSized(button, 14, TSampleEffectsMixerDeviceChainView::kHeight);
}

TPtr<TView> RowSpacer() { return FixedSized(TPtr<TView>(new TView()), 2, 2); }

// The song a generator belongs to.
TVelmoraSong* SongOf(const TDocumentNode* node) {
  // A null node, and a node whose root is no song, both give null, so callers must check the
  // result.
  return node ? dynamic_cast<TVelmoraSong*>(node->DocumentRoot()) : nullptr;
}

}  // namespace

// ---- device entry

TSampleEffectsMixerDeviceView::TSampleEffectsMixerDeviceView(
    TSampleEffectsMixerDeviceChainView* row, TFilterDevice* device)
    : mpDevice(device), mpChainView(row), mpGenerator(row->SampleGenerator()) {
  // An entry repaints when the device's active state, names or link type change. Selection needs
  // two sources: the device's own flag and the generator's selected chain.
  SetSize(kWidth, kHeight);
  device->IsActiveParameter()->GuiValueObservable().AddObserver(
      this, &TSampleEffectsMixerDeviceView::OnLookChanged);
  device->ShortNameObservable().AddObserver(this, &TSampleEffectsMixerDeviceView::OnLookChanged);
  device->CustomNameObservable().AddObserver(this, &TSampleEffectsMixerDeviceView::OnLookChanged);
  device->IsSelectedObservable().AddObserver(this,
                                             &TSampleEffectsMixerDeviceView::OnSelectionChanged);
  if (TInstrumentSampleGenerator* generator = Generator()) {
    generator->SelectedDeviceChainBang().AddObserver(
        this, &TSampleEffectsMixerDeviceView::OnSelectionChanged);
  }
  device->LinkTypeObservable().AddObserver(this, &TSampleEffectsMixerDeviceView::OnLinkTypeChanged);
  // The link type is remembered so that OnLinkTypeChanged can tell a real change from a
  // notification with the same value.
  mLinkType = device->LinkTypeObservable().Value();
  // Observers hear of later changes only, so the state at creation has to be worked out here.
  UpdateSelection();
}

TSampleEffectsMixerDeviceView::~TSampleEffectsMixerDeviceView() {
  mpDevice->IsActiveParameter()->GuiValueObservable().RemoveObserverObject(this);
  mpDevice->ShortNameObservable().RemoveObserverObject(this);
  mpDevice->CustomNameObservable().RemoveObserverObject(this);
  mpDevice->IsSelectedObservable().RemoveObserverObject(this);
  mpDevice->LinkTypeObservable().RemoveObserverObject(this);
  // The generator is looked up again, as it may have gone before the entry; the subscription is
  // then gone with it.
  if (TInstrumentSampleGenerator* generator = Generator()) {
    generator->SelectedDeviceChainBang().RemoveObserverObject(this);
  }
}

TInstrumentSampleGenerator* TSampleEffectsMixerDeviceView::Generator() const {
  return mpGenerator.Get();
}

TString TSampleEffectsMixerDeviceView::FullName() const {
  TString name = StripPluginIdentifierPrefix(mpDevice->ShortDisplayName());
  // After the prefix is stripped, names that begin with * or # have each > replaced by an arrow
  // sign: "#A>B" becomes "#A➤B", while "A>B" stays as it is.
  if (name.StartsWith(TString(u"*")) || name.StartsWith(TString(u"#"))) {
    name.ReplaceAll(TString(u">"), TString(u"\u27A4"));
  }
  return name;
}

TString TSampleEffectsMixerDeviceView::FittedName() const {
  return FitTextToWidth(FullName(), Width() - 4, TFontRole::kStandard);
}

TColor TSampleEffectsMixerDeviceView::TextColor() const {
  const TColor font = MainThemeColor(TSkinColors::kButtonFont);
  const TColor back = MainThemeColor(TSkinColors::kButtonBack);
  // Bypass is tested before selection, so an inactive device has the same faded text whether
  // selected or not. Among active devices, the selected one has the full font colour.
  if (!mpDevice->IsActive()) return BlendColors(font, back, 103);
  return mSelected ? font : BlendColors(font, back, 192);
}

void TSampleEffectsMixerDeviceView::UpdateSelection() {
  const TInstrumentSampleGenerator* generator = Generator();
  const TSampleEffectsMixerDeviceChainView* row = mpChainView.Get();
  if (!generator || !row) return;
  // A chain keeps its own selected device, so the device's flag alone is not enough: the chain
  // must be the generator's selected one too. The test for zero or more keeps an index of -1 from
  // matching a generator that has no chain selected.
  const bool chainSelected =
      row->ChainIndex() >= 0 && generator->SelectedDeviceChainIndex() == row->ChainIndex();
  const bool selected = chainSelected && mpDevice->IsSelected();
  // Several observables lead here, often with nothing new for this entry; leaving early saves the
  // repaint.
  if (selected == mSelected && chainSelected == mChainSelected) return;
  mSelected = selected;
  mChainSelected = chainSelected;
  Invalidate();
}

void TSampleEffectsMixerDeviceView::OnLookChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

void TSampleEffectsMixerDeviceView::OnSelectionChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateSelection();
}

void TSampleEffectsMixerDeviceView::OnLinkTypeChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  const int32_t linkType = mpDevice->LinkTypeObservable().Value();
  if (linkType == mLinkType) return;
  mLinkType = linkType;
  Invalidate();
}

void TSampleEffectsMixerDeviceView::OnFocusChanged(TFocusRootView*, TFocusRootView*, bool) {
  // SelectionBackColor, which may differ with the focus, is used just for the frames of selected
  // and linked entries, so other entries need no repaint.
  if (mSelected || mLinkType != 0) Invalidate();
}

void TSampleEffectsMixerDeviceView::SelectDevice() {
  TSampleEffectsMixerDeviceChainView* row = mpChainView.Get();
  TInstrumentSampleGenerator* generator = Generator();
  if (!row || !generator || !row->Chain()) return;
  // The chain is selected first and the device within it second; the entry counts as selected once
  // both hold. ShowSelection then lets the mixer bring the result into view.
  generator->SetSelectedDeviceChainIndex(row->ChainIndex());
  row->Chain()->SelectDevice(mpDevice.Get());
  row->ShowSelection();
}

bool TSampleEffectsMixerDeviceView::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  // A press with the right button is not captured here, so the row can handle it and open its
  // context menu.
  return !(flags & kMouseFlagRightHeld) && ContainsPoint(x, y);
}

bool TSampleEffectsMixerDeviceView::OnMouseDown(int32_t, int32_t, int32_t flags) {
  // Both branches notify observers, which may lead to this entry being dropped; the local
  // reference keeps it alive until the method returns.
  const TPtr<TView> keep(this);
  // With Control held the click toggles bypass and leaves the selection as it was.
  if (flags & kMouseFlagControl) {
    mpDevice->SetIsActive(!mpDevice->IsActive());
  } else {
    SelectDevice();
  }
  return true;
}

bool TSampleEffectsMixerDeviceView::OnMouseDoubleClick(int32_t, int32_t, int32_t) {
  // A device without an editor leaves the double click unhandled. Otherwise the editor is toggled:
  // shown if closed, closed if open.
  if (!mpDevice->HasEditor()) return false;
  mpDevice->ShowEditor(!mpDevice->IsEditorOpen());
  return true;
}

bool TSampleEffectsMixerDeviceView::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  if (!HoldsMouseCapture(this) || !DragThresholdPassed(x, y)) return false;
  TSampleEffectsMixerDeviceChainView* row = mpChainView.Get();
  // The drag's source is two levels above the row, not the row or this entry. It therefore hears
  // how the drag ends, while the target row must tidy up its own marker in OnDrop.
  TView* source = row && row->Parent() ? row->Parent()->Parent() : nullptr;
  if (!source) return false;
  const TPoint press = CapturePoint();
  const TRect rect = AbsoluteRect();
  TDragContent::TDragImages images;
  // The image is placed relative to the press, so it stays under the pointer where it was grabbed:
  // a press at 110,20 on an entry at 100,15 gives the offset -10,-5.
  images.Append(TDragContent::TDragImage(TPtr<TView>(new TCaptureView(this)),
                                         TPoint{rect.mX - press.mX, rect.mY - press.mY}));
  const TPtr<TDragContent> content(
      new TExistingFilterDeviceDragContent(source, mpDevice.Get(), images));
  // The capture is released before the drag content is set, as the drag takes over the mouse.
  // Either step may run code that drops this entry, hence the extra reference.
  const TPtr<TView> keep(this);
  ReleaseMouseCapture(x, y, 0);
  SetDragContent(content.Get());
  return true;
}

void TSampleEffectsMixerDeviceView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  const TRect rect = AbsoluteRect();
  TSkin* skin = TSkin::Instance();
  // The button is drawn one pixel wider on the left and on the right than the entry itself.
  if (skin) skin->DrawButton(surface, TRect{rect.mX - 1, rect.mY, rect.mWidth + 2, rect.mHeight}, 0, 0,
                             nullptr, TString(), 0, TFontRole::kStandard, false, false);
  const TColor back = SelectionBackColor();
  // The line width depends on the mean of the three colour parts: 200, 150, 100 gives 150 and a
  // line of 1, while 60, 90, 120 gives 90 and a line of 2.
  const int32_t mean = (back.mRed + back.mGreen + back.mBlue) / 3;
  const float lineWidth = mean > 128 ? 1.0f : 2.0f;
  const TRect mark{rect.mX, rect.mY + 1, rect.mWidth, rect.mHeight - 2};
  // One mark is drawn at most, and selection goes first: a selected entry does not show its link
  // type. An outgoing link has a dashed frame, an incoming one a faint fill with a frame.
  if (mSelected) {
    surface.DrawRoundedRect(mark, back, 1.0f, lineWidth, 3.0f, 3.0f, 3.0f, 3.0f);
  } else if (mLinkType == TFilterDevice::kLinkOutgoing) {
    if (skin) skin->DrawDashedFrameInColor(surface, mark, back);
  } else if (mLinkType == TFilterDevice::kLinkIncoming) {
    surface.FillRect(mark, back, 0.25f);
    surface.DrawRoundedRect(mark, back, 0.5f, lineWidth, 3.0f, 3.0f, 3.0f, 3.0f);
  }
  // Entries 20 pixels wide or less get neither the name nor the line through it.
  if (rect.mWidth <= 20) return;
  const TColor color = TextColor();
  DrawSkinText(surface, rect, FittedName(), 2, color, TFontRole::kStandard);
  // The line through the name marks a bypassed device, in the same faded colour as the text.
  if (!mpDevice->IsActive()) {
    surface.DrawHorizontalLine(TPoint{rect.mX + 4, rect.mY + rect.mHeight / 2}, rect.mWidth - 8,
                               color, 1.0f);
  }
}

TString TSampleEffectsMixerDeviceView::ToolTip() const {
  const TString name = FullName();
  return FittedName() != name ? name : TString();
}

// ---- header

TSampleEffectsMixerDeviceChainHeaderView::TSampleEffectsMixerDeviceChainHeaderView(
    TSampleEffectsMixerDeviceChainScrollerView* page, TConstValue<int>* indexValue,
    TValue<TString>* nameValue, TValue<bool>* selectedValue)
    : TSampleDeviceChainHeaderView(indexValue, nameValue, selectedValue), mpPage(page) {
  // The row without a chain gets no index value and cannot be dragged, so it keeps the normal
  // cursor.
  if (indexValue) SetCursor(kHeaderDragCursor);
}

bool TSampleEffectsMixerDeviceChainHeaderView::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  TSampleEffectsMixerDeviceChainScrollerView* page = mpPage.Get();
  // The base class leaves dragging to this method. A drag needs an index, a living page, the mouse
  // captured by this header and enough movement.
  if (!HasIndexValue() || !page || !HoldsMouseCapture(this) || !DragThresholdPassed(x, y)) {
    return false;
  }
  TInstrumentSampleGenerator* generator = page->SampleGenerator();
  TSampleFilterDeviceChain* chain = nullptr;
  // The index is checked against the present number of chains, since it can be -1 for a chain that
  // has left its owner.
  if (generator && IndexValue() >= 0 && IndexValue() < generator->DeviceChainCount()) {
    chain = generator->SampleDeviceChain(IndexValue());
  }
  if (!chain) return false;
  const TPtr<TDragContent> content(new TSampleFilterDeviceChainDragContent(page, chain));
  // As with a device entry, the header is kept alive while the capture is released and the drag
  // begins.
  const TPtr<TView> keep(this);
  ReleaseMouseCapture(x, y, 0);
  SetDragContent(content.Get());
  return true;
}

// ---- row

TSampleEffectsMixerDeviceChainView::TSampleEffectsMixerDeviceChainView(
    TSampleEffectsMixerDeviceChainScrollerView* page, TInstrumentSampleGenerator* generator,
    TSampleFilterDeviceChain* chain)
    : mpRow(new TDynamicRowLayoutView()), mpPage(page), mpSampleGenerator(generator), mpChain(chain) {
  mpRow->SetVerticalAlignment(kLayoutAlignCenter);
  mpRow->SetMargins(0, 0, 0, kBottomMargin);
  // The lamp is bound to a value that is computed on demand: reading it asks IsAssignedToChain,
  // and writing it calls AssignSamplesToChain. Nothing is stored in between that could go stale.
  mpChooser = new TSampleDeviceChainChooserView(new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleEffectsMixerDeviceChainView::IsAssignedToChain),
      TLinkedSetter<bool>(this, &TSampleEffectsMixerDeviceChainView::AssignSamplesToChain)));
  mpChooser->SetEnabledCallback([this] { return CanAssignSamples(); });
  mpChooser->SetToolTip(ExpandProductMacros(TString(
      u"Indicates to which FX chain the currently selected sample is assigned to. Click to change the assignment.")));
  mpRow->AddChild(FixedSized(mpChooser, 18, kHeight));
  TValue<bool>* selected = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleEffectsMixerDeviceChainView::IsSelectedChain),
      TLinkedSetter<bool>(this, &TSampleEffectsMixerDeviceChainView::SelectChain));
  // Without a chain the header gets neither index nor name. It then shows "None" and allows no
  // renaming and no dragging, while selecting still works through the selected value.
  if (chain) {
    TConstValue<int>* index = new TConstLinkedViewValue<int>(
        this, TLinkedGetter<int>(this, &TSampleEffectsMixerDeviceChainView::ChainIndexValue));
    mpHeader = new TSampleEffectsMixerDeviceChainHeaderView(page, index, &chain->NameObservable(),
                                                            selected);
  } else {
    mpHeader = new TSampleEffectsMixerDeviceChainHeaderView(page, nullptr, nullptr, selected);
  }
  mpRow->AddChild(FixedSized(mpHeader, 96, kHeight));
  if (chain) BuildChainParts();
  // The marker is created hidden and without a parent; UpdateDropMarker puts it into the strip
  // when a drop position is set.
  mpDropMarker = new TFilterDeviceDragDestView();
  mpDropMarker->SetSize(kMarkerSize, kMarkerSize);
  mpDropMarker->SetVisible(false);
  AddChild(mpRow);
  // The size is taken after all parts are in the row, so that the minimum covers them.
  const TSurfaceSize size = mpRow->MinimumSize();
  SetSize(size.mWidth, size.mHeight);
  // The rest observes the chain and fills the strip, neither of which a row without a chain has.
  if (!chain) return;
  chain->DeviceInsertedObservable().AddObserver(
      this, &TSampleEffectsMixerDeviceChainView::OnDeviceInserted);
  chain->DeviceRemovedObservable().AddObserver(
      this, &TSampleEffectsMixerDeviceChainView::OnDeviceRemoved);
  chain->DeviceMovedObservable().AddObserver(
      this, &TSampleEffectsMixerDeviceChainView::OnDevicesSwapped);
  // The output names are read again when the audio device changes, since the choices may be
  // different then.
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->DeviceChangeObservable().AddObserver(
        this, &TSampleEffectsMixerDeviceChainView::OnAudioDeviceChanged);
  }
  // The loop starts at 1 because the chain's first device has no entry. Device 1 becomes entry 0
  // and device 3 entry 2.
  for (int i = 1; i < chain->DeviceCount(); ++i) AddDeviceView(chain->Device(i), i - 1);
  RefreshOutputChoices();
}

TSampleEffectsMixerDeviceChainView::~TSampleEffectsMixerDeviceChainView() {
  StopTimer();
  // AddDeviceView subscribed the row to each device's selected flag, apart from the entry's own
  // subscription, so the row has to take itself off here.
  for (const TPtr<TSampleEffectsMixerDeviceView>& entry : mDeviceViews) {
    entry->Device()->IsSelectedObservable().RemoveObserverObject(this);
  }
  // A row without a chain has returned early in the constructor, so none of the subscriptions
  // below were made.
  if (!mpChain) return;
  mpChain->DeviceInsertedObservable().RemoveObserverObject(this);
  mpChain->DeviceRemovedObservable().RemoveObserverObject(this);
  mpChain->DeviceMovedObservable().RemoveObserverObject(this);
  // The audio object may be gone by now, or may have been missing when the row was built, so it is
  // looked up again.
  if (TAudioIO* audio = TAudioIO::Instance()) audio->DeviceChangeObservable().RemoveObserverObject(this);
}

void TSampleEffectsMixerDeviceChainView::BuildChainParts() {
  mpRow->AddChild(RowSpacer());
  mpScrollLeftButton = StripArrowButton(u"Icons/ArrowLeft.bmp", 3);
  mpScrollLeftButton->SetClickedCallback([this] { ScrollDevicesLeft(); });
  mpScrollLeftButton->SetEnabledCallback([this] { return CanScrollDevicesLeft(); });
  mpRow->AddChild(mpScrollLeftButton);
  mpStripContent = new TRackContentView(kRackRow);
  mpStrip = new TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar, kScrollBarNone);
  mpStrip->SetClipperDrawMode(0);
  // The strip does not react to the wheel itself; the row's wheel handlers move it by kScrollStep,
  // wherever on the row the pointer is.
  mpStrip->SetWheelScrolling(false);
  mpStrip->SetContentView(mpStripContent);
  // The parts around the strip have fixed sizes, so the strip takes the width that is left when
  // the row is resized.
  mpStrip->SetLengths(NewGrowingLength(),
                      NewFixedLength(kHeight));
  mpRow->AddChild(mpStrip);
  mpScrollRightButton = StripArrowButton(u"Icons/ArrowRight.bmp", 4);
  mpScrollRightButton->SetClickedCallback([this] { ScrollDevicesRight(); });
  mpScrollRightButton->SetEnabledCallback([this] { return CanScrollDevicesRight(); });
  mpRow->AddChild(mpScrollRightButton);
  mpRow->AddChild(RowSpacer());
  mpMeter = new TMixerVolumeMeter(mpChain.Get(), nullptr);
  TPtr<TDynamicRowLayoutView> meterRow(new TDynamicRowLayoutView());
  meterRow->SetMargins(4, 2, 2, 0);
  meterRow->AddChild(FixedSized(mpMeter, 8, 16));
  FitToContent(*meterRow);
  mpRow->AddChild(meterRow);
  mpOutputPopUp = new TPopUpMenu(new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TSampleEffectsMixerDeviceChainView::OutputChoice),
      TLinkedSetter<int>(this, &TSampleEffectsMixerDeviceChainView::SetOutputChoice)));
  const TVelmoraSong* song = SongOf(mpSampleGenerator.Get());
  // The separator after the first entry is left out just when the song is known and has track
  // routing turned off; without a song it is there.
  mpOutputPopUp->SetSeparatorAfterFirst(!song || song->TrackRoutingEnabled());
  mpRow->AddChild(FixedSized(mpOutputPopUp, 110, 18));
}

TSampleEffectsMixerView* TSampleEffectsMixerDeviceChainView::MixerView() const {
  const TSampleEffectsMixerDeviceChainScrollerView* page = mpPage.Get();
  return page ? page->MixerView() : nullptr;
}

// The row without a chain answers -1. The same number is compared with and written to samples and
// the generator, so there -1 stands for no chain.
int TSampleEffectsMixerDeviceChainView::ChainIndex() const {
  return mpChain ? mpChain->IndexInOwner() : -1;
}

// ---- linked values

TSample* TSampleEffectsMixerDeviceChainView::AssignmentSample() const {
  // The sample selected in the navigator pane is preferred. The generator's selected sample is
  // asked just when there is no such pane, not when the pane has nothing selected.
  const TSampleEffectsMixerView* mixer = MixerView();
  if (const TSampleNavigatorView* pane = mixer ? mixer->SampleNavigatorView() : nullptr) {
    return pane->SelectedRowSample();
  }
  return mpSampleGenerator->SelectedSample();
}

bool TSampleEffectsMixerDeviceChainView::CanAssignSamples() const { return AssignmentSample() != nullptr; }

bool TSampleEffectsMixerDeviceChainView::IsAssignedToChain() const {
  // The lamp shows the state of one sample, even if several are selected. On the row without a
  // chain it is lit when the sample's chain index is -1.
  TSample* sample = AssignmentSample();
  return sample && sample->DeviceChainIndex().Value() == ChainIndex();
}

// The value is ignored, as a click on the lamp always means assigning. Unlike the lamp's state,
// the assignment covers every sample selected in the navigator pane.
void TSampleEffectsMixerDeviceChainView::AssignSamplesToChain(bool) {
  const TSampleEffectsMixerView* mixer = MixerView();
  TList<TSample*> samples;
  if (const TSampleNavigatorView* pane = mixer ? mixer->SampleNavigatorView() : nullptr) {
    samples = pane->SelectedSamples();
  } else if (TSample* sample = mpSampleGenerator->SelectedSample()) {
    samples.Append(sample);
  }
  // The index is read once before the loop, so all samples get the same chain even if observers
  // react to the first change.
  const int index = ChainIndex();
  for (TSample* sample : samples) sample->DeviceChainIndex().SetValue(index);
}

bool TSampleEffectsMixerDeviceChainView::IsSelectedChain() const {
  return mpSampleGenerator->SelectedDeviceChainIndex() == ChainIndex();
}

void TSampleEffectsMixerDeviceChainView::SelectChain(bool value) {
  // Writing false does nothing: a chain loses its selection when another one is selected, not by
  // being switched off.
  if (value) mpSampleGenerator->SetSelectedDeviceChainIndex(ChainIndex());
}

int TSampleEffectsMixerDeviceChainView::OutputChoice() const {
  return mpChain ? mpChain->RoutingEntry() : 0;
}

void TSampleEffectsMixerDeviceChainView::SetOutputChoice(int choice) {
  if (mpChain) mpChain->SetRoutingEntry(choice);
}

void TSampleEffectsMixerDeviceChainView::RefreshOutputChoices() {
  if (mpChain && mpOutputPopUp) mpOutputPopUp->SetEntries(mpChain->RoutingTargetNames());
}

void TSampleEffectsMixerDeviceChainView::OnAudioDeviceChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RefreshOutputChoices();
}

// ---- entries

void TSampleEffectsMixerDeviceChainView::TakeMarkerOut() {
  // The marker is a child of the same view as the entries. While it is inside, child positions
  // after it are one higher than those in mDeviceViews, so it has to come out before anything is
  // inserted by index.
  if (mpDropMarker->Parent() == mpStripContent.Get()) mpStripContent->RemoveChild(mpDropMarker.Get());
}

void TSampleEffectsMixerDeviceChainView::AddDeviceView(TFilterDevice* device, int32_t index) {
  // An index equal to the count is valid and appends. The check comes before the subscription, so
  // a refused device is not left observed.
  if (!mpStripContent || index < 0 || index > mDeviceViews.Count()) return;
  device->IsSelectedObservable().AddObserver(
      this, &TSampleEffectsMixerDeviceChainView::OnDeviceSelectedChanged);
  const bool wasEmpty = mDeviceViews.IsEmpty();
  TPtr<TSampleEffectsMixerDeviceView> entry(new TSampleEffectsMixerDeviceView(this, device));
  // With the marker out, one index fits both the list and the strip's children; UpdateDropMarker
  // puts it back below if a drag is going on.
  TakeMarkerOut();
  mDeviceViews.Insert(entry, index);
  mpStripContent->InsertChild(entry, index);
  UpdateDropMarker();
  // The first entry ends the empty state, and the text that DrawOverlay draws for it has to
  // vanish.
  if (wasEmpty) Invalidate();
  // This matters for a device that arrives already selected, since no change of its flag will be
  // reported.
  if (device->IsSelected()) ScrollToSelectedDevice();
}

void TSampleEffectsMixerDeviceChainView::RemoveDeviceView(TFilterDevice* device) {
  for (int i = 0; i < mDeviceViews.Count(); ++i) {
    if (mDeviceViews[i]->Device() != device) continue;
    // This removes the row's own subscription; the entry ends its subscriptions in its destructor.
    device->IsSelectedObservable().RemoveObserverObject(this);
    // The reference keeps the entry alive after it has left the list, until the strip has let go
    // of it too. The removal goes by pointer, so a marker in the strip does no harm.
    const TPtr<TSampleEffectsMixerDeviceView> entry = mDeviceViews[i];
    mDeviceViews.RemoveAt(i);
    mpStripContent->RemoveChild(entry.Get());
    if (mDeviceViews.IsEmpty()) Invalidate();
    return;
  }
}

void TSampleEffectsMixerDeviceChainView::SwapDeviceViews(TFilterDevice* a, TFilterDevice* b) {
  TSampleEffectsMixerDeviceView* first = DeviceViewOf(a);
  TSampleEffectsMixerDeviceView* second = DeviceViewOf(b);
  // A device without an entry, such as a fixed one, gives null here, and the order of the entries
  // then stays as it is.
  if (!first || !second) return;
  const int32_t i = mDeviceViews.IndexOf(TPtr<TSampleEffectsMixerDeviceView>(first));
  const int32_t j = mDeviceViews.IndexOf(TPtr<TSampleEffectsMixerDeviceView>(second));
  // The children and the list are swapped together, because other methods use one index for both.
  mpStripContent->SwapChildren(first, second);
  std::swap(mDeviceViews[i], mDeviceViews[j]);
}

TSampleEffectsMixerDeviceView* TSampleEffectsMixerDeviceChainView::DeviceViewOf(
    const TFilterDevice* device) const {
  for (const TPtr<TSampleEffectsMixerDeviceView>& entry : mDeviceViews) {
    if (entry->Device() == device) return entry.Get();
  }
  return nullptr;
}

void TSampleEffectsMixerDeviceChainView::OnDeviceInserted(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* device = event ? dynamic_cast<TFilterDevice*>(event->Node()) : nullptr;
  // Fixed devices belong to the chain itself and get no entry.
  if (kind != kNotifyAfterChange || !device || mpChain->IsFixedDevice(device)) return;
  // The event counts in chain positions: a device inserted at 3 becomes entry 2.
  AddDeviceView(device, event->Index() - 1);
}

void TSampleEffectsMixerDeviceChainView::OnDeviceRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* device = event ? dynamic_cast<TFilterDevice*>(event->Node()) : nullptr;
  if (kind == kNotifyAfterChange && device) RemoveDeviceView(device);
}

void TSampleEffectsMixerDeviceChainView::OnDevicesSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) return;
  SwapDeviceViews(dynamic_cast<TFilterDevice*>(event->FirstNode()),
                  dynamic_cast<TFilterDevice*>(event->SecondNode()));
}

void TSampleEffectsMixerDeviceChainView::OnDeviceSelectedChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) ScrollToSelectedDevice();
}

// The result is an entry position, and x is absolute. With entries at 0 and 100, each 80 wide, the
// centres are 40 and 140: x = 90 gives 1, before the second entry. At x = 200 no centre lies to
// the right, so the device count of 3 is taken and cut to 2, the place after the last entry.
// OnDrop adds one to get the chain position.
int32_t TSampleEffectsMixerDeviceChainView::DeviceInsertIndexAt(int32_t x) const {
  if (!mpChain) return -1;
  int32_t e = -1;
  for (int32_t i = 0; i < mDeviceViews.Count(); ++i) {
    const TRect rect = mDeviceViews[i]->AbsoluteRect();
    if (rect.mX + rect.mWidth / 2 > x) {
      e = i;
      break;
    }
  }
  if (e < 0) e = mpChain->DeviceCount();
  return std::min(std::max(e, 0), mpChain->DeviceCount() - 1);
}

// This finds the last entry that starts at or before x, without looking at its right edge. A point
// in a gap or beyond the last entry therefore yields the entry to its left; null means no entry
// starts at or before x.
TSampleEffectsMixerDeviceView* TSampleEffectsMixerDeviceChainView::DeviceViewAt(int32_t x) const {
  TSampleEffectsMixerDeviceView* found = nullptr;
  for (const TPtr<TSampleEffectsMixerDeviceView>& entry : mDeviceViews) {
    if (entry->AbsoluteRect().mX <= x) found = entry.Get();
  }
  return found;
}

void TSampleEffectsMixerDeviceChainView::UpdateDropMarker() {
  if (!mpStripContent) return;
  // The marker is always taken out first, so moving it and hiding it start from the same state. A
  // drop index equal to the number of entries puts it at the end.
  TakeMarkerOut();
  if (mDeviceDropIndex >= 0 && mDeviceDropIndex <= mDeviceViews.Count()) {
    mpDropMarker->SetVisible(true);
    mpStripContent->InsertChild(mpDropMarker, mDeviceDropIndex);
  } else {
    mpDropMarker->SetVisible(false);
  }
}

void TSampleEffectsMixerDeviceChainView::SetDeviceDropIndex(int32_t index) {
  // OnDragOver runs again and again while the pointer moves; an unchanged position must not
  // rearrange the strip each time.
  if (index == mDeviceDropIndex) return;
  mDeviceDropIndex = index;
  UpdateDropMarker();
}

void TSampleEffectsMixerDeviceChainView::ScrollToSelectedDevice() {
  if (!mpChain || !mpStrip) return;
  const TFilterDevice* device = mpChain->SelectedDevice();
  // The chain position is turned into an entry position. No selection, or the first device being
  // selected, gives -1, and nothing is scrolled.
  const int32_t index = device ? mpChain->IndexOfDevice(device) - 1 : -1;
  // A strip that has no size yet, as may be the case while the row is being built, or one that
  // shows all its content, has nowhere to scroll.
  if (index < 0 || index >= mDeviceViews.Count() || !mpStripContent->HasSize() ||
      !mpStripContent->IsLargerThanVisibleArea()) {
    return;
  }
  const TView& entry = *mDeviceViews[index];
  const TPoint offset = mpStripContent->ScrollOffset();
  const int32_t visible = mpStrip->VisibleWidth();
  const int32_t left = entry.Position().mX;
  const int32_t right = left + entry.Width();
  // An entry that is partly visible counts as visible and does not move the strip.
  if (right > offset.mX && left < offset.mX + visible) return;
  int32_t x = offset.mX;
  // The strip moves as little as needed. At offset 0 with 200 visible, an entry from 240 to 320
  // gives 320 - 200 = 120, so it ends at the right edge; an entry left of the view is brought to
  // the left edge.
  if (left < offset.mX) {
    x = left;
  } else if (right > offset.mX + visible) {
    x = right - visible;
  }
  mpStripContent->ScrollTo(TPoint{x, offset.mY});
}

void TSampleEffectsMixerDeviceChainView::ShowSelection() {
  if (TSampleEffectsMixerView* mixer = MixerView()) mixer->ShowSelection();
}

void TSampleEffectsMixerDeviceChainView::BeginChainRename() {
  // The row without a chain has a header but no name to edit.
  if (mpChain) mpHeader->BeginRename();
}

bool TSampleEffectsMixerDeviceChainView::CanScrollDevicesLeft() const {
  return mpStripContent && mpStripContent->CanScrollHorizontally(-kScrollStep);
}

bool TSampleEffectsMixerDeviceChainView::CanScrollDevicesRight() const {
  return mpStripContent && mpStripContent->CanScrollHorizontally(kScrollStep);
}

void TSampleEffectsMixerDeviceChainView::ScrollStrip(int32_t delta) {
  // A step that the content cannot make is dropped, so callers such as the wheel handlers need not
  // ask first.
  if (mpStripContent && mpStripContent->CanScrollHorizontally(delta)) {
    mpStripContent->ScrollHorizontally(delta);
  }
}

void TSampleEffectsMixerDeviceChainView::ScrollDevicesLeft() { ScrollStrip(-kScrollStep); }

void TSampleEffectsMixerDeviceChainView::ScrollDevicesRight() { ScrollStrip(kScrollStep); }

bool TSampleEffectsMixerDeviceChainView::ShowsEmptyText() const {
  return mpChain && mpChain->HasNoUserDevices();
}

// ---- drag and drop

bool TSampleEffectsMixerDeviceChainView::CanAcceptDrop(int32_t, int32_t, TDragContent* content,
                                                       int32_t) {
  if (!mpChain || !content) return false;
  if (const auto* existing = dynamic_cast<const TExistingFilterDeviceDragContent*>(content)) {
    // The chain decides which devices it takes; the row just asks, both for a device moved from
    // elsewhere and for a new one.
    return existing->Device() && mpChain->AcceptsDevice(existing->Device());
  }
  if (const auto* created = dynamic_cast<const TNewFilterDeviceDragContent*>(content)) {
    return created->Device() && mpChain->AcceptsDevice(created->Device());
  }
  if (const auto* files = dynamic_cast<const TFileDragContent*>(content)) {
    // One fitting file among those dragged is enough, which matches OnDrop: it loads the first
    // that fits and leaves the others.
    for (const TString& path : files->Files()) {
      if (MatchesFileExtensionFilter(path, mpChain->PresetFileWildcards())) return true;
    }
  }
  return false;
}

void TSampleEffectsMixerDeviceChainView::ShowDroppedDevice(TFilterDevice* device) {
  // The device is asked for its container instead of assuming this row's chain. A null device, as
  // from a copy or move that gave none, and one without a sample chain end here.
  TSampleFilterDeviceChain* chain =
      device ? dynamic_cast<TSampleFilterDeviceChain*>(device->ParentContainer()) : nullptr;
  if (!chain) return;
  if (auto* generator = dynamic_cast<TInstrumentSampleGenerator*>(TEffectChainOwner::Of(chain))) {
    // The chain becomes the selected one before its device is selected, the same order as for a
    // click on an entry.
    generator->SetSelectedDeviceChainIndex(chain->IndexInOwner());
  }
  chain->SelectDevice(device);
  ShowSelection();
}

void TSampleEffectsMixerDeviceChainView::OnDrop(int32_t x, int32_t, TDragContent* content,
                                                int32_t flags) {
  // Inserting, moving or loading changes the model, and an observer might drop this row in
  // response, so it is held until the end.
  const TPtr<TView> keep(this);
  // The position is taken before EndDeviceDrag removes the marker, which may shift the entries.
  // Adding one skips the first device: dropping before entry 0 inserts at chain position 1.
  const int32_t index = DeviceInsertIndexAt(x) + 1;
  // The drag's source is the page's clipper, not this row: the row ends
  // its own part here.
  EndDeviceDrag();
  if (!mpChain || !content) return;
  if (auto* created = dynamic_cast<TNewFilterDeviceDragContent*>(content)) {
    TFilterDevice* device = created->Device();
    if (!device) return;
    // The extra reference keeps the new device alive through the preset and the insertion, even if
    // the chain does not take it.
    const TPtr<TFilterDevice> keepDevice(device);
    const TNewFilterDeviceDragContent::TPresetReference preset = created->PresetReference();
    // A name or a library alone is enough to apply a preset. It is applied before the insertion,
    // so the device enters the chain with its settings already made.
    if (!preset.mName.IsEmpty() || !preset.mLibrary.IsEmpty()) {
      device->ApplyPresetByName(TFilterDevice::TPresetInfo{preset.mLibrary, preset.mName, {}});
    }
    mpChain->InsertDevice(device, index);
    // The chain may not have taken the device; it is selected just when it really sits in this
    // chain.
    if (device->ParentContainer() == mpChain.Get()) ShowDroppedDevice(device);
    return;
  }
  if (auto* existing = dynamic_cast<TExistingFilterDeviceDragContent*>(content)) {
    TFilterDevice* device = existing->Device();
    TVelmoraSong* song = SongOf(mpChain.Get());
    // A device that has left its document since the drag began cannot be copied or moved, so the
    // drop is ignored.
    if (!device || !song || !device->DocumentRoot()) return;
    // The song does the work because source and target may be different chains. The returned
    // device is the one to select, since for a copy it is not the dragged one.
    TFilterDevice* result = flags == kDragCopy ? song->CopyDeviceInSong(device, mpChain.Get(), index)
                                               : song->MoveDeviceInSong(device, mpChain.Get(), index);
    ShowDroppedDevice(result);
    return;
  }
  if (const auto* files = dynamic_cast<const TFileDragContent*>(content)) {
    for (const TString& path : files->Files()) {
      if (!MatchesFileExtensionFilter(path, mpChain->PresetFileWildcards())) continue;
      mpChain->LoadPreset(path);
      return;
    }
  }
}

void TSampleEffectsMixerDeviceChainView::OnDragOver(int32_t x, int32_t, TDragContent* content) {
  const bool devices = dynamic_cast<TExistingFilterDeviceDragContent*>(content) ||
                       dynamic_cast<TNewFilterDeviceDragContent*>(content);
  // A file drag shows no marker, because LoadPreset takes no position. Resetting the index also
  // clears a marker from an earlier drag.
  if (!devices || !mpChain) {
    SetDeviceDropIndex(-1);
    return;
  }
  // The timer is started once per drag over the row and not again at each move, which could keep
  // putting off its next tick.
  if (!IsTimerRunning()) StartMillisecondTimer(kDragTimerMs);
  SetDeviceDropIndex(DeviceInsertIndexAt(x));
}

void TSampleEffectsMixerDeviceChainView::OnDragLeave(int32_t, int32_t, TDragContent*) {
  EndDeviceDrag();
}

// Leaving, dropping and cancelling all end here. The method may run twice for one drag, since a
// repeated reset of the index changes nothing.
void TSampleEffectsMixerDeviceChainView::EndDeviceDrag() {
  StopTimer();
  SetDeviceDropIndex(-1);
}

void TSampleEffectsMixerDeviceChainView::OnDragDropped(TDragContent*, int32_t) { EndDeviceDrag(); }

void TSampleEffectsMixerDeviceChainView::OnDragCancelled(TDragContent*) { EndDeviceDrag(); }

void TSampleEffectsMixerDeviceChainView::OnTimer() {
  if (!IsDragging() || !IsShownInTree() || !mpStrip) return;
  // During a drag the arrows cannot be clicked, so resting the pointer on one scrolls the strip by
  // one step at each tick, as long as it can still move that way.
  const auto qualifies = [](const TButton* arrow, bool canScroll) {
    return arrow && arrow->IsEnabled() && arrow->IsMouseOver() && canScroll;
  };
  if (qualifies(mpScrollLeftButton.Get(), CanScrollDevicesLeft())) {
    ScrollDevicesLeft();
  } else if (qualifies(mpScrollRightButton.Get(), CanScrollDevicesRight())) {
    ScrollDevicesRight();
  }
}

// ---- context menu

void TSampleEffectsMixerDeviceChainView::RebuildFavorites() {
  // The list is made anew for each context menu. The menu entries refer to it by position, so it
  // must not change in between.
  mFavorites.ClearCount();
  const TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  if (!factory) return;
  for (const TFilterDeviceFactory::TDeviceInfo& record :
       factory->DeviceInfosOfCategory(TString(u"Audio/Effects"))) {
    // Device types that a sample chain does not allow are left out, together with their favourite
    // presets.
    if (!TSampleFilterDeviceChain::IsDeviceTypeAllowed(record.mDisplayName)) continue;
    if (record.mIsFavourite) {
      // A favourite device is listed under its alias if it has one, and under its display name
      // otherwise.
      const TString caption = record.mAlias.IsEmpty() ? record.mDisplayName : record.mAlias;
      mFavorites.Append(TContextMenuFavorites{caption, record, TString(), TString()});
    }
    // Favourite presets are listed even if the device itself is no favourite. Their caption joins
    // the two names, as in "Delay > Short", and does not use the alias.
    for (const TFilterDeviceFactory::TDeviceInfo::TPresetInfo& preset : record.mFavouritePresets) {
      mFavorites.Append(TContextMenuFavorites{
          record.mDisplayName + TString(u" > ") + preset.mPresetName, record, preset.mLibraryName,
          preset.mPresetName});
    }
  }
}

void TSampleEffectsMixerDeviceChainView::AddFavoriteDevice(int32_t index) {
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  if (!mpChain || !factory || index < 0 || index >= mFavorites.Count()) return;
  // A copy is taken, so the data stays valid even if the list is rebuilt while this method runs.
  const TContextMenuFavorites favorite = mFavorites[index];
  const TPtr<TFilterDevice> device =
      factory->CreateDevice(favorite.mInfo.mCategory, favorite.mInfo.mDisplayName, false);
  // The factory may give no device, and the chain may refuse this one; both cases lead to the same
  // message, before the chain is touched.
  if (!device || !mpChain->AcceptsDevice(device.Get())) {
    ShowMessage(ExpandProductMacros(TString(u"Can not add this device into this type of FX chain.")),
                kWarningMessage);
    return;
  }
  if (!favorite.mPresetName.IsEmpty() || !favorite.mPresetLibrary.IsEmpty()) {
    device->ApplyPresetByName(
        TFilterDevice::TPresetInfo{favorite.mPresetLibrary, favorite.mPresetName, {}});
  }
  const int selected = mpChain->SelectedDeviceIndex();
  // The device goes right behind the selected one: with device 2 selected it is inserted at 3.
  // Without a selection it goes to the end.
  mpChain->InsertDevice(device.Get(), selected == -1 ? mpChain->DeviceCount() : selected + 1);
  mpChain->SelectDevice(device.Get());
  ScrollToSelectedDevice();
  ShowSelection();
}

TMenuEntry::TEntries TSampleEffectsMixerDeviceChainView::ContextMenuEntries() {
  // The favourites are brought up to date first, as the last part of the menu is made from them.
  // The caller must make sure there is a chain, since it is used without a check below.
  RebuildFavorites();
  // The commands hold the mixer weakly: chosen after the mixer has gone, they do nothing.
  const TWeakPtr<TSampleEffectsMixerView> weakMixer(MixerView());
  const auto command = [weakMixer](void (TSampleEffectsMixerView::*handler)()) {
    return [weakMixer, handler] {
      if (TSampleEffectsMixerView* mixer = weakMixer.Get()) (mixer->*handler)();
    };
  };
  // The callbacks below use the chain without a check, so they hold a counted reference that keeps
  // it alive as long as the menu entries exist.
  const TPtr<TSampleFilterDeviceChain> chain = mpChain;
  const auto selected = [chain] {
    TFilterDevice* device = chain->SelectedDevice();
    // Fixed devices cannot be cut, copied, deleted or bypassed from the menu, so a selected fixed
    // device counts as none.
    return device && !chain->IsFixedDevice(device);
  };
  const auto canPaste = [chain] { return chain->CanPasteDevice(); };
  // Pasting settings needs a device to receive them as well as one that can be pasted.
  const auto canPasteSettings = [chain, selected] { return selected() && chain->CanPasteDevice(); };
  const auto canPasteChain = [chain] { return chain->CanPasteDeviceChain(); };
  TMenuEntry::TEntries entries;
  // Each entry shows the key its "Sample FX Mixer" command has now.
  const auto add = [&](TMenuEntry::TEntries& list, const char16_t* caption,
                       void (TSampleEffectsMixerView::*handler)(), TSampleFxMixerCommand key,
                       bool line, const TMenuEntry::TStateCallback& enabled) {
    TPtr<TMenuEntry> entry = NewMenuEntry(ExpandProductMacros(TString(caption)), command(handler), line);
    entry->SetFunctionHandler(SampleEffectsMixerKeyHandler(key));
    if (enabled) entry->SetEnabledCallback(enabled);
    list.Append(entry);
  };
  const auto subMenu = [&](const char16_t* caption, const TMenuEntry::TEntries& children, bool line) {
    TPtr<TMenuEntry> entry = TMenuEntry::ConstructSubMenu(children);
    entry->SetCaption(ExpandProductMacros(TString(caption)));
    entry->mSeparatorAbove = line;
    entries.Append(entry);
  };
  using TMixer = TSampleEffectsMixerView;
  add(entries, u"Cut", &TMixer::CutSelectedDevice, kMixerCutDevice, false, selected);
  add(entries, u"Copy", &TMixer::CopySelectedDevice, kMixerCopyDevice, false, selected);
  add(entries, u"Paste", &TMixer::PasteDevice, kMixerInsertDevice, false, canPaste);
  add(entries, u"Delete", &TMixer::DeleteSelectedDevice, kMixerDeleteDevice, true, selected);
  add(entries, u"Rename", &TMixer::RenameSelectedDevice, kMixerRenameDevice, false, selected);
  add(entries, u"Bypass/Activate", &TMixer::ToggleSelectedDeviceBypass,
      kMixerBypassOrActivateDevice, true, selected);
  // This entry is left out altogether, not disabled, when the selected device has no editor. The
  // choice is made now, so the device must be selected before the menu is built.
  if (TFilterDevice* device = mpChain->SelectedDevice(); device && device->HasEditor()) {
    add(entries, u"Open External Editor", &TMixer::ToggleSelectedDeviceEditor, kMixerOpenEditor,
        false, nullptr);
  }
  add(entries, u"Insert FX Chain", &TMixer::InsertNewChain, kMixerInsertNewChain, true, nullptr);
  add(entries, u"Delete FX Chain", &TMixer::DeleteSelectedChain, kMixerDeleteChain, false, nullptr);
  add(entries, u"Duplicate FX Chain", &TMixer::DuplicateSelectedChain, kMixerDuplicateChain, false,
      nullptr);
  TMenuEntry::TEntries device;
  add(device, u"Copy Settings", &TMixer::CopySelectedDevice, kMixerCopyDeviceSettings, false,
      selected);
  // Its handler is "Copy Device"'s, whose key a lookup by handler finds.
  device.Last()->SetFunctionHandler(nullptr);
  device.Last()->SetShortcut(SampleEffectsMixerRowKey(kMixerCopyDeviceSettings));
  add(device, u"Paste Settings", &TMixer::PasteDeviceSettings, kMixerPasteDeviceSettings, false,
      canPasteSettings);
  add(device, u"Init Settings", &TMixer::InitSelectedDeviceSettings, kMixerInitDeviceSettings,
      false, selected);
  subMenu(u"Device", device, true);
  TMenuEntry::TEntries chainEntries;
  add(chainEntries, u"Cut", &TMixer::CutAllDevices, kMixerCutAllDevices, false, nullptr);
  add(chainEntries, u"Copy", &TMixer::CopyAllDevices, kMixerCopyAllDevices, false, nullptr);
  add(chainEntries, u"Paste", &TMixer::PasteAllDevices, kMixerPasteAllDevices, false,
      canPasteChain);
  add(chainEntries, u"Delete", &TMixer::DeleteAllDevices, kMixerDeleteAllDevices, false, nullptr);
  add(chainEntries, u"Load...", &TMixer::LoadDeviceChain, kMixerLoadDspChain, true, nullptr);
  add(chainEntries, u"Save As...", &TMixer::SaveDeviceChainAs, kMixerSaveDspChainAs, false,
      nullptr);
  subMenu(u"Device Chain", chainEntries, false);
  if (!mFavorites.IsEmpty()) {
    // The row is held weakly, as it may vanish while the menu is open. Each entry captures its
    // position, which AddFavoriteDevice checks again.
    const TWeakPtr<TSampleEffectsMixerDeviceChainView> weakRow(this);
    TMenuEntry::TEntries favorites;
    for (int32_t i = 0; i < mFavorites.Count(); ++i) {
      favorites.Append(NewMenuEntry(mFavorites[i].mCaption, [weakRow, i] {
        if (TSampleEffectsMixerDeviceChainView* row = weakRow.Get()) row->AddFavoriteDevice(i);
      }));
    }
    TMenuEntry::InsertByPath(favorites, u':');
    subMenu(u"Add Favorites", favorites, true);
  }
  return entries;
}

void TSampleEffectsMixerDeviceChainView::ShowContextMenu(const TPoint& point) {
  if (!mpChain) return;
  // The commands act on the selected chain: the clicked row's.
  mpSampleGenerator->SetSelectedDeviceChainIndex(ChainIndex());
  // The device under the pointer is selected before ContextMenuEntries runs, because the entries
  // offered depend on the selected device.
  if (TSampleEffectsMixerDeviceView* entry = DeviceViewAt(point.mX)) {
    mpChain->SelectDevice(entry->Device());
  }
  const TPtr<TContextMenu> menu(new TContextMenu(this, TString(u"Sample FX Mixer"),
                                                 ContextMenuEntries(), point, true));
}

bool TSampleEffectsMixerDeviceChainView::OnRightMouseDown(int32_t x, int32_t y, int32_t flags) {
  // The place of the press is kept for OnRightMouseUp. Passing the press on to OnMouseDown makes a
  // right click select the chain as a left click does.
  mRightPress = TPoint{x, y};
  return OnMouseDown(x, y, flags);
}

bool TSampleEffectsMixerDeviceChainView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!mpChain || IsRepeatedClick(flags)) return false;
  const TPoint press = mRightPress;
  // The stored press is used up by moving it far away, so a release without a new press does not
  // open the menu.
  mRightPress = TPoint{-1000, -1000};
  // The pointer may move less than 4 pixels each way: a press at 100,50 released at 103,53 opens
  // the menu, one released at 104,50 does not.
  if (std::abs(x - press.mX) >= 4 || std::abs(y - press.mY) >= 4) return false;
  ShowContextMenu(TPoint{x, y});
  return true;
}

// ---- mouse

bool TSampleEffectsMixerDeviceChainView::OnMouseDown(int32_t, int32_t, int32_t) {
  mpSampleGenerator->SetSelectedDeviceChainIndex(ChainIndex());
  ShowSelection();
  // The chain is selected, yet the press is reported as unhandled.
  return false;
}

bool TSampleEffectsMixerDeviceChainView::OnMouseWheelUp(int32_t, int32_t, int32_t) {
  ScrollDevicesLeft();
  // The wheel counts as handled even when the strip is already at its end.
  return true;
}

bool TSampleEffectsMixerDeviceChainView::OnMouseWheelDown(int32_t, int32_t, int32_t) {
  ScrollDevicesRight();
  return true;
}

void TSampleEffectsMixerDeviceChainView::DrawOverlay(TSurface& surface) {
  if (!ShowsEmptyText() || !mpStrip) return;
  const TColor color = BlendColors(MainThemeColor(TSkinColors::kBodyFont),
                                   MainThemeColor(TSkinColors::kBodyBack), 166);
  // The text is placed in the strip's visible rectangle, not in its content, so it does not depend
  // on the scroll offset.
  DrawSkinText(surface, mpStrip->ClipperRect(), ExpandProductMacros(TString(u"Empty FX chain")), 2,
               color, TFontRole::kStandard);
}

void TSampleEffectsMixerDeviceChainView::OnResized() {
  mpRow->SetSize(Width(), Height());
  // The marker is put in again at its present position after the new layout; a row without a chain
  // has no strip to hold it.
  if (mpChain) UpdateDropMarker();
}

}  // namespace velmora
