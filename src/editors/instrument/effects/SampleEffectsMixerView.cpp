/*
 * Shows the sample effect chains of the song's selected instrument and carries out the commands on
 * the selected chain and device. The mixer holds a page per instrument with a sample generator,
 * and a page holds a row per chain; both are filled at construction and then follow the added,
 * removed and swapped notifications of song and generator. Row 0 of a page belongs to no chain, so
 * chain i sits at row i + 1. Commands fetch generator, chain and device from the model each time,
 * so the selection lives there and not in the view. Without chains a create button replaces the
 * list.
 */
#include "editors/instrument/effects/SampleEffectsMixerView.h"

#include <algorithm>

#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/instrument/effects/SampleEffectsMixerDeviceChainView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "editors/instrument/SampleChainCommands.h"
#include "editors/instrument/SampleChainListButtons.h"
#include "editors/instrument/SampleChainListPage.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/Dialog.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/SwitchableView.h"
#include "gui/widgets/RackContentView.h"
#include "model/devices/FilterDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

TPtr<TBackgroundView> ColumnCaption(const char16_t* caption) {
  TPtr<TBackgroundView> view(new TBackgroundView(kBackgroundBodyCaption));
  view->SetCaption(ExpandProductMacros(TString(caption)));
  view->SetCaptionFontRole(TFontRole::kItalic);
  view->SetCaptionAlignment(0);
  return view;
}

// Gives null when the slot holds no instrument or one of another type, since the dynamic_cast
// yields null in both cases. Callers have to test the result.
TInstrumentSampleGenerator* GeneratorOf(const TVelmoraSong& song, int index) {
  auto* instrument = dynamic_cast<TVelmoraInstrument*>(song.Instrument(index));
  return instrument ? &instrument->SampleGenerator() : nullptr;
}

}  // namespace

// ---- drag content

const char16_t* const TSampleFilterDeviceChainDragContent::kType = u"SampleFilterDeviceChain";

// Carries the chain itself and not its index, so that OnDrop can ask for its position at the time
// of the drop.
TSampleFilterDeviceChainDragContent::TSampleFilterDeviceChainDragContent(
    TView* source, TSampleFilterDeviceChain* chain)
    : TDragContent(source, TString(kType), TDragImages()), mpChain(chain) {}

// ---- page

TSampleEffectsMixerDeviceChainScrollerView::TSampleEffectsMixerDeviceChainScrollerView(
    TSampleEffectsMixerView* mixer, TInstrumentSampleGenerator* generator)
    : TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar, kScrollBarWhenNeeded),
      mpMixerView(mixer),
      mpSampleGenerator(generator),
      mpRack(new TRackContentView(kRackColumn)) {
  SetClipperDrawMode(0);
  SetScrollStep(1, kRowStep);
  SetContentView(mpRack);
  // The row with a null chain goes in first and stays at child 0. AddChainRow relies on it: chain
  // 0 is inserted at child 1, which is refused while the rack is empty.
  mpRack->AddChild(TPtr<TView>(new TSampleEffectsMixerDeviceChainView(this, generator, nullptr)));
  for (int i = 0; i < generator->DeviceChainCount(); ++i) {
    AddChainRow(generator->SampleDeviceChain(i), i);
  }
  // Observing starts after the existing chains got their rows; from here on the handlers keep the
  // rows in step with the generator's list.
  generator->DeviceChainAddedObservable().AddObserver(
      this, &TSampleEffectsMixerDeviceChainScrollerView::OnChainAdded);
  generator->DeviceChainRemovedObservable().AddObserver(
      this, &TSampleEffectsMixerDeviceChainScrollerView::OnChainRemoved);
  generator->DeviceChainsSwappedObservable().AddObserver(
      this, &TSampleEffectsMixerDeviceChainScrollerView::OnChainsSwapped);
}

TSampleEffectsMixerDeviceChainScrollerView::~TSampleEffectsMixerDeviceChainScrollerView() {
  // The generator is used here without a test, so it must still exist when the page is destroyed.
  // The observers have to go, or a later change of the chain list would call into a deleted page.
  mpSampleGenerator->DeviceChainAddedObservable().RemoveObserverObject(this);
  mpSampleGenerator->DeviceChainRemovedObservable().RemoveObserverObject(this);
  mpSampleGenerator->DeviceChainsSwappedObservable().RemoveObserverObject(this);
}

int32_t TSampleEffectsMixerDeviceChainScrollerView::RowCount() const {
  return mpRack->Children().Count();
}

TSampleEffectsMixerDeviceChainView* TSampleEffectsMixerDeviceChainScrollerView::Row(
    int32_t child) const {
  // Takes a child index, not a chain index: 0 is the row without a chain. Out of range gives null,
  // which the callers use as their bounds check.
  if (child < 0 || child >= RowCount()) return nullptr;
  // The static_cast holds because the constructor and AddChainRow put no other view type into the
  // rack.
  return static_cast<TSampleEffectsMixerDeviceChainView*>(mpRack->Children()[child].Get());
}

void TSampleEffectsMixerDeviceChainScrollerView::AddChainRow(TSampleFilterDeviceChain* chain,
                                                            int index) {
  // With 3 chains there are 4 rows, so index 3 gives child 4, which equals RowCount() and appends.
  // Index 4 would leave a gap and is ignored.
  if (index < 0 || index + 1 > RowCount()) return;
  mpRack->InsertChild(
      TPtr<TView>(new TSampleEffectsMixerDeviceChainView(this, mpSampleGenerator.Get(), chain)),
      index + 1);
}

void TSampleEffectsMixerDeviceChainScrollerView::RemoveChainRow(int index) {
  // The shift by one keeps the removal of chain 0 from taking the row without a chain.
  if (TView* row = Row(index + 1)) mpRack->RemoveChild(row);
}

void TSampleEffectsMixerDeviceChainScrollerView::SwapChainRows(int a, int b) {
  TView* first = Row(a + 1);
  TView* second = Row(b + 1);
  // Both rows must exist, otherwise the order stays as it is. The views change places and are not
  // rebuilt.
  if (first && second) mpRack->SwapChildren(first, second);
}

void TSampleEffectsMixerDeviceChainScrollerView::OnChainAdded(TObservable* sender,
                                                              TNotificationKind kind) {
  // The event object is the sender itself, so the casts both identify the notification and give
  // access to the node and its index.
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* chain = event ? dynamic_cast<TSampleFilterDeviceChain*>(event->Node()) : nullptr;
  // Acts after the change only, when the chain is already in the list; reacting to other kinds as
  // well could add the row twice.
  if (kind == kNotifyAfterChange && chain) AddChainRow(chain, event->Index());
}

void TSampleEffectsMixerDeviceChainScrollerView::OnChainRemoved(TObservable* sender,
                                                                TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  // Only the index is needed, so the removed node is not touched.
  if (kind == kNotifyAfterChange && event) RemoveChainRow(event->Index());
}

void TSampleEffectsMixerDeviceChainScrollerView::OnChainsSwapped(TObservable* sender,
                                                                 TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind == kNotifyAfterChange && event) SwapChainRows(event->First(), event->Second());
}

int32_t TSampleEffectsMixerDeviceChainScrollerView::ChainDropIndexAt(int32_t y) const {
  return ChainListDropIndexAt(*mpRack, y);
}

void TSampleEffectsMixerDeviceChainScrollerView::SetChainDropIndex(int32_t index) {
  // Dragging calls this over and over; an unchanged index returns early and causes no repaint.
  if (index == mChainDropIndex) return;
  mChainDropIndex = index;
  Invalidate();
}

void TSampleEffectsMixerDeviceChainScrollerView::ScrollToSelectedChain() {
  const int index = mpSampleGenerator->SelectedDeviceChainIndex();
  // The index is negative when no chain is selected, and then the scroll position stays. Without
  // the test, -1 + 1 would scroll to row 0.
  if (index >= 0) ScrollChainListRowIntoView(*this, *mpRack, Row(index + 1), kRowStep);
}

bool TSampleEffectsMixerDeviceChainScrollerView::CanAcceptDrop(int32_t, int32_t,
                                                               TDragContent* content, int32_t) {
  // Only a dragged sample effect chain is taken; the cast gives null for other content.
  return dynamic_cast<TSampleFilterDeviceChainDragContent*>(content) != nullptr;
}

void TSampleEffectsMixerDeviceChainScrollerView::OnDragOver(int32_t, int32_t y,
                                                            TDragContent* content) {
  if (dynamic_cast<TSampleFilterDeviceChainDragContent*>(content)) SetChainDropIndex(ChainDropIndexAt(y));
}

void TSampleEffectsMixerDeviceChainScrollerView::OnDrop(int32_t, int32_t, TDragContent* content,
                                                        int32_t flags) {
  const auto* dragged = dynamic_cast<TSampleFilterDeviceChainDragContent*>(content);
  // Uses the index stored by the last OnDragOver, the one the drop bar showed, and not the drop
  // position. It must therefore not be reset to -1 before this runs.
  const int c = mChainDropIndex;
  TInstrumentSampleGenerator& generator = *mpSampleGenerator;
  // The drop index names a gap between chains, so the chain count itself is valid: with 3 chains,
  // 3 means behind the last one. A value of -1 means there is no drop place.
  if (!dragged || !dragged->Chain() || c < 0 || c > generator.DeviceChainCount()) return;
  const int i = dragged->Chain()->IndexInOwner();
  // IndexInOwner() counts within the chain's own list. A chain dragged from another instrument
  // could have index 1 there while a different chain has index 1 here, so the pointers are
  // compared before the index is used on this generator.
  if (i < 0 || generator.SampleDeviceChain(i) != dragged->Chain()) return;
  // The list logic is shared code that knows no generator; it gets the duplicate, swap and select
  // operations as callbacks. The resulting notifications then update the rows.
  DropChainListEntry(
      i, c, flags, false, [&](int from, int to) { generator.DuplicateDeviceChain(from, to); },
      [&](int a, int b) { generator.SwapDeviceChains(a, b); },
      [&](int index) { generator.SetSelectedDeviceChainIndex(index); });
}

void TSampleEffectsMixerDeviceChainScrollerView::OnDragDropped(TDragContent*, int32_t) {
  // Clears the drop bar once the drag is over; OnDragCancelled does the same for a drag that ends
  // without a drop.
  SetChainDropIndex(-1);
}

void TSampleEffectsMixerDeviceChainScrollerView::OnDragCancelled(TDragContent*) {
  SetChainDropIndex(-1);
}

void TSampleEffectsMixerDeviceChainScrollerView::DrawOverlay(TSurface& surface) {
  TScrollerView::DrawOverlay(surface);
  const TSkin* skin = TSkin::Instance();
  const TColor shade = skin ? skin->BodyShadeColor() : MainThemeColor(TSkinColors::kBodyBack);
  const int32_t count = RowCount();
  // Row(j) needs no null test here because j stays below RowCount().
  for (int32_t j = 0; j < count; ++j) {
    // The lines are placed from each row's absolute rectangle, so they move along when the page
    // scrolls. The two vertical lines split a row into send, device and output columns, the outer
    // two of fixed width.
    const TRect r = Row(j)->AbsoluteRect();
    surface.DrawVerticalLine(TPoint{r.mX + kSendColumnWidth, r.mY - 1}, r.mHeight, shade, 1.0f);
    surface.DrawVerticalLine(TPoint{r.mX + r.mWidth - kOutputColumnWidth, r.mY - 1}, r.mHeight, shade,
                             1.0f);
    surface.DrawHorizontalLine(TPoint{r.mX, r.mY + r.mHeight - 2}, r.mWidth, shade, 1.0f);
    // The other rows get their upper edge from the bottom line of the row before; the first row
    // has none before it and draws its own.
    if (j == 0) surface.DrawHorizontalLine(TPoint{r.mX, r.mY}, r.mWidth, shade, 1.0f);
  }
  // Drawn last, so that the drop bar lies over the separator lines.
  DrawChainListDropBar(surface, *mpRack, mChainDropIndex, kSendColumnWidth);
}

// ---- mixer

TSampleEffectsMixerView::TSampleEffectsMixerView(TSampleEffectsView* effectsView, TVelmoraSong* song)
    : mpColumn(new TDynamicColumnLayoutView()),
      mpHeaderRow(new TDynamicRowLayoutView()),
      mpButtonRow(new TDynamicRowLayoutView()),
      mpPages(new TSwitchableView()),
      mPages(*mpPages),
      mpSampleEffectsView(effectsView),
      mpSong(song) {
  mpColumn->SetMargin(4);
  mpHeaderRow->AddChild(FixedSized(ColumnCaption(u"Send to FX"), 115, 18));
  TPtr<TBackgroundView> chainCaption = ColumnCaption(u"DSP Chain");
  // The middle caption grows while the outer two are fixed, so extra width goes to the device
  // column.
  chainCaption->SetLengths(NewGrowingLength(), NewFixedLength(18));
  mpHeaderRow->AddChild(chainCaption);
  mpHeaderRow->AddChild(FixedSized(ColumnCaption(u"Output"), 123, 18));
  mpHeaderRow->SetLengths(NewGrowingLength(), NewFixedLength(18));
  mpColumn->AddChild(mpHeaderRow);
  mpPages->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpColumn->AddChild(mpPages);
  mpButtonRow->SetSpacing(-2);
  mpDeleteChainButton = ChainListIconButton(u"Icons/Minus.bmp", 3, u"Delete the selected FX chain.");
  // The button asks for its state through the callback, so no code here has to update it when the
  // selection changes.
  mpDeleteChainButton->SetEnabledCallback([this] { return CanDeleteChain(); });
  mpDeleteChainButton->SetClickedCallback([this] { DeleteSelectedChain(); });
  mpButtonRow->AddChild(mpDeleteChainButton);
  mpInsertChainButton = ChainListIconButton(u"Icons/Plus.bmp", 4, u"Insert a new FX chain.");
  mpInsertChainButton->SetClickedCallback([this] { InsertNewChain(); });
  mpButtonRow->AddChild(mpInsertChainButton);
  FitToContent(*mpButtonRow);
  mpColumn->AddChild(mpButtonRow);
  AddChild(mpColumn);
  mpCreateChainButton = new TButton();
  mpCreateChainButton->SetCaption(ExpandProductMacros(TString(u"Create FX Chain")));
  mpCreateChainButton->SetDrawKind(2);
  mpCreateChainButton->SetClickedCallback([this] { CreateFirstChain(); });
  // Added to the mixer itself and not to mpColumn, because OnResized positions it by hand and it
  // must stay visible while the parts of the column are hidden.
  AddChild(FixedSized(mpCreateChainButton, kCreateButtonWidth, kCreateButtonHeight));
  // Covers the instruments the song already has; the observers below cover later changes.
  for (int i = 0; i < song->InstrumentCount(); ++i) AddInstrumentPage(i);
  song->InstrumentAddedObservable().AddObserver(this, &TSampleEffectsMixerView::OnInstrumentAdded);
  song->InstrumentRemovedObservable().AddObserver(this,
                                                  &TSampleEffectsMixerView::OnInstrumentRemoved);
  song->InstrumentsSwappedObservable().AddObserver(this,
                                                   &TSampleEffectsMixerView::OnInstrumentsSwapped);
  SetSizeFromSize(mpColumn->MinimumSize());
  // Needed at the end, once pages and buttons exist: it picks the selected instrument's page and
  // sets what is visible.
  Refresh();
}

TSampleEffectsMixerView::~TSampleEffectsMixerView() {
  // The song must still exist at this point. Observers left behind would be called on a deleted
  // view at the next change of the instrument list.
  mpSong->InstrumentAddedObservable().RemoveObserverObject(this);
  mpSong->InstrumentRemovedObservable().RemoveObserverObject(this);
  mpSong->InstrumentsSwappedObservable().RemoveObserverObject(this);
}

void TSampleEffectsMixerView::SetSampleNavigatorView(TSampleNavigatorView* view) {
  mpSampleNavigatorView = view;
}

void TSampleEffectsMixerView::AddInstrumentPage(int index) {
  // An instrument without a sample generator gets no page.
  if (TInstrumentSampleGenerator* generator = GeneratorOf(*mpSong, index)) {
    // Inserted at the instrument's own index because CurrentPage() looks pages up by the selected
    // instrument's index.
    mPages.Insert(TPtr<TSampleEffectsMixerDeviceChainScrollerView>(
                      new TSampleEffectsMixerDeviceChainScrollerView(this, generator)),
                  index);
  }
}

void TSampleEffectsMixerView::OnInstrumentAdded(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind == kNotifyAfterChange && event) AddInstrumentPage(event->Index());
}

void TSampleEffectsMixerView::OnInstrumentRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind == kNotifyAfterChange && event) mPages.Remove(event->Index());
}

void TSampleEffectsMixerView::OnInstrumentsSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  // Pages change places together with their instruments, so the lookup by instrument index keeps
  // giving the right page.
  if (kind == kNotifyAfterChange && event) mPages.Swap(event->First(), event->Second());
}

TSampleEffectsMixerDeviceChainScrollerView* TSampleEffectsMixerView::CurrentPage() const {
  // May be null, so callers test the result before using it.
  return mPages.At(mpSong->SelectedInstrumentIndex());
}

TInstrumentSampleGenerator* TSampleEffectsMixerView::Generator() const {
  const int index = mpSong->SelectedInstrumentIndex();
  // The selected index can be negative, so it is tested before the song is asked for an
  // instrument.
  return index >= 0 ? GeneratorOf(*mpSong, index) : nullptr;
}

TSampleFilterDeviceChain* TSampleEffectsMixerView::SelectedChain() const {
  const TInstrumentSampleGenerator* generator = Generator();
  return generator ? generator->SelectedDeviceChain() : nullptr;
}

int TSampleEffectsMixerView::SelectedChainIndex() const {
  const TInstrumentSampleGenerator* generator = Generator();
  // Returns -1 without a generator, the same value callers treat as no selection.
  return generator ? generator->SelectedDeviceChainIndex() : -1;
}

TFilterDevice* TSampleEffectsMixerView::SelectedDevice() const {
  const TSampleFilterDeviceChain* chain = SelectedChain();
  return chain ? chain->SelectedDevice() : nullptr;
}

TFilterDevice* TSampleEffectsMixerView::SelectedUserDevice() const {
  const TSampleFilterDeviceChain* chain = SelectedChain();
  TFilterDevice* device = chain ? chain->SelectedDevice() : nullptr;
  // Fixed devices of the chain count as not selected here. Delete, copy, rename, move and bypass
  // go through this method and so leave them alone, while initialising, pasting settings and
  // opening the editor use SelectedDevice() and do reach them.
  return device && !chain->IsFixedDevice(device) ? device : nullptr;
}

TSampleEffectsMixerDeviceChainView* TSampleEffectsMixerView::SelectedChainRow() const {
  const TSampleEffectsMixerDeviceChainScrollerView* page = CurrentPage();
  const int index = SelectedChainIndex();
  return page && index >= 0 ? page->ChainRow(index) : nullptr;
}

void TSampleEffectsMixerView::ShowSelection() {
  ScrollToSelectedChain();
  TSampleEffectsView* effects = mpSampleEffectsView.Get();
  // The effects view follows only when a device is selected; otherwise it keeps its scroll
  // position.
  if (const TFilterDevice* device = SelectedDevice(); device && effects) effects->ScrollToDevice(device);
}

void TSampleEffectsMixerView::ScrollToSelectedChain() {
  if (TSampleEffectsMixerDeviceChainScrollerView* page = CurrentPage()) page->ScrollToSelectedChain();
}

// ---- device commands

void TSampleEffectsMixerView::SelectDeviceAt(TSampleFilterDeviceChain& chain, int index) {
  // Index 0 is refused, so the first selectable device is at 1. An index out of range leaves the
  // selection unchanged.
  if (index >= 1 && index < chain.DeviceCount()) chain.SelectDevice(chain.Device(index));
}

void TSampleEffectsMixerView::MoveDeviceSelection(TMoveKind kind) {
  TInstrumentSampleGenerator* generator = Generator();
  TSampleFilterDeviceChain* chain = SelectedChain();
  if (!generator) return;
  // Up and down change the chain and are handled first, because they also work without a selected
  // chain; left, right, first and last need one.
  if (kind == kMoveUp || kind == kMoveDown) {
    const int count = generator->DeviceChainCount();
    if (!chain) {
      // With nothing selected, up enters the list from the bottom and down from the top: with 4
      // chains, up picks 3 and down picks 0.
      if (count > 0) generator->SetSelectedDeviceChainIndex(kind == kMoveUp ? count - 1 : 0);
      ShowSelection();
      return;
    }
    const TFilterDevice* device = chain->SelectedDevice();
    // The device position is read before the chain changes, so that the selection can stay in the
    // same column. Without a selected device it starts at 1.
    const int position = device ? chain->IndexOfDevice(device) : 1;
    const int current = generator->SelectedDeviceChainIndex();
    // Stops at the ends, unlike SelectNextChain and SelectPreviousChain, which wrap around.
    generator->SetSelectedDeviceChainIndex(kind == kMoveUp ? std::max(current - 1, 0)
                                                           : std::min(current + 1, count - 1));
    if (TSampleFilterDeviceChain* next = generator->SelectedDeviceChain()) {
      // A shorter chain gets its last device instead: from position 4 into a chain of 3 devices
      // gives min(4, 2) = 2. A chain with a single device has nothing at index 1 or above, so its
      // selection is left as it is.
      if (next->DeviceCount() > 1) SelectDeviceAt(*next, std::min(position, next->DeviceCount() - 1));
    }
    ShowSelection();
    return;
  }
  if (!chain) return;
  const int n = chain->DeviceCount();
  const TFilterDevice* device = chain->SelectedDevice();
  const int index = device ? chain->IndexOfDevice(device) : -1;
  // Without a selected device, left starts from the end and right from the beginning. The kind is
  // rewritten before the switch, so the index of -1 is not used for a step.
  if (kind == kMoveLeft && !device) kind = kSelectLast;
  if (kind == kMoveRight && !device) kind = kSelectFirst;
  switch (kind) {
    case kMoveLeft:
      // Index 1 is the leftmost stop; going further left would reach index 0, which SelectDeviceAt
      // refuses.
      if (index > 1) SelectDeviceAt(*chain, index - 1);
      break;
    case kMoveRight:
      if (index < n - 1) SelectDeviceAt(*chain, index + 1);
      break;
    case kSelectFirst:
      if (n > 1) SelectDeviceAt(*chain, 1);
      break;
    case kSelectLast:
      if (n > 1) SelectDeviceAt(*chain, n - 1);
      break;
    default:
      break;
  }
  ShowSelection();
}

void TSampleEffectsMixerView::DeleteSelectedDevice() {
  TSampleFilterDeviceChain* chain = SelectedChain();
  TFilterDevice* device = SelectedUserDevice();
  // A device implies a chain, so chain needs no test of its own below.
  if (!device) return;
  // The index has to be read before the removal, as the device is no longer in the chain
  // afterwards.
  const int removed = chain->IndexOfDevice(device);
  chain->RemoveDevice(device);
  // Selects the device that moved into the gap, or the last one if the end was removed. With 4
  // devices and index 3 removed, 3 remain and min(3, 2) gives 2.
  if (chain->DeviceCount() > 1) SelectDeviceAt(*chain, std::min(removed, chain->DeviceCount() - 1));
}

void TSampleEffectsMixerView::CopySelectedDevice() {
  if (TFilterDevice* device = SelectedUserDevice()) SelectedChain()->CopyDevice(device);
}

void TSampleEffectsMixerView::CutSelectedDevice() {
  // Copying comes first because the deletion removes the device and moves the selection on. Both
  // steps apply the same test, so a fixed device is neither copied nor deleted.
  CopySelectedDevice();
  DeleteSelectedDevice();
}

void TSampleEffectsMixerView::PasteDevice() {
  TSampleFilterDeviceChain* chain = SelectedChain();
  if (!chain || !chain->CanPasteDevice()) return;
  const int selected = chain->SelectedDeviceIndex();
  // Pastes behind the selected device: 2 selected gives index 3. Without a selection it goes to
  // the end, with 5 devices to index 5.
  const int index = selected == -1 ? chain->DeviceCount() : selected + 1;
  const int before = chain->DeviceCount();
  chain->PasteNewDevice(index);
  // The count shows whether a device really came in; if not, the selection stays where it was.
  if (chain->DeviceCount() > before) SelectDeviceAt(*chain, index);
}

void TSampleEffectsMixerView::RenameSelectedDevice() {
  TFilterDevice* device = SelectedUserDevice();
  if (!device) return;
  const TString title(u"Rename Device");
  const TString suggestion = device->DisplayName();
  // A prompt set in mNamePrompt replaces the dialog and gets the same title and suggestion.
  const TString answer = mNamePrompt ? mNamePrompt(title, suggestion)
                                     : ShowGetStringDialog(DialogParentOfView(this), title,
                                                           suggestion, false);
  // Cancel answers "": that must not clear a custom name.
  if (!answer.IsEmpty() && answer != suggestion) device->SetCustomName(answer);
}

void TSampleEffectsMixerView::PasteDeviceSettings() {
  TSampleFilterDeviceChain* chain = SelectedChain();
  // Overwrites the settings of the selected device and adds none; fixed devices are allowed as
  // target. The chain is valid whenever a device is.
  if (TFilterDevice* device = SelectedDevice()) chain->PasteDeviceSettings(device);
}

void TSampleEffectsMixerView::MoveSelectedDeviceLeft() {
  if (!SelectedUserDevice()) return;
  // SelectedChain() cannot be null here, since the test above found a device through it.
  SelectedChain()->MoveSelectedDeviceLeft();
  ShowSelection();
}

void TSampleEffectsMixerView::MoveSelectedDeviceRight() {
  if (!SelectedUserDevice()) return;
  SelectedChain()->MoveSelectedDeviceRight();
  ShowSelection();
}

void TSampleEffectsMixerView::InitSelectedDeviceSettings() {
  if (TFilterDevice* device = SelectedDevice()) device->InitParameters();
}

void TSampleEffectsMixerView::ToggleSelectedDeviceBypass() {
  if (TFilterDevice* device = SelectedUserDevice()) device->SetIsActive(!device->IsActive());
}

void TSampleEffectsMixerView::ToggleSelectedDeviceEditor() {
  TFilterDevice* device = SelectedDevice();
  // A device without an editor is skipped; otherwise the current state is inverted, so one key
  // both opens and closes it.
  if (device && device->HasEditor()) device->ShowEditor(!device->IsEditorOpen());
}

void TSampleEffectsMixerView::RenameSelectedChain() {
  // Scrolls first, so that the row is in view when its name field opens.
  ScrollToSelectedChain();
  if (TSampleEffectsMixerDeviceChainView* row = SelectedChainRow()) row->BeginChainRename();
}

// ---- chain commands

void TSampleEffectsMixerView::CreateFirstChain() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator) return;
  // The chain must exist before the samples are pointed at index 0.
  generator->InsertDeviceChain(0);
  for (int i = 0; i < generator->SampleCount(); ++i) {
    // Every sample of the instrument is routed through the new chain, replacing whatever index it
    // had.
    generator->Sample(i)->DeviceChainIndex().SetValue(0);
  }
}

bool TSampleEffectsMixerView::CanDeleteChain() const { return SelectedChain() != nullptr; }

void TSampleEffectsMixerView::SelectNextChain() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator) return;
  // Without chains only the scrolling is left (unlike the matrix's sets).
  if (generator->DeviceChainCount() > 0) {
    const int index = generator->SelectedDeviceChainIndex();
    // Wraps around: with 3 chains, index 2 gives 3 % 3 = 0. A negative index means no selection
    // and starts at the first chain.
    generator->SetSelectedDeviceChainIndex(index < 0 ? 0
                                                     : (index + 1) % generator->DeviceChainCount());
  }
  ScrollToSelectedChain();
}

void TSampleEffectsMixerView::SelectPreviousChain() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator) return;
  if (const int count = generator->DeviceChainCount(); count > 0) {
    const int index = generator->SelectedDeviceChainIndex();
    // The count is added before the modulo because -1 % 3 is -1 in C++. With 3 chains, index 0
    // gives (0 + 3 - 1) % 3 = 2.
    generator->SetSelectedDeviceChainIndex(index < 0 ? count - 1 : (index + count - 1) % count);
  }
  ScrollToSelectedChain();
}

void TSampleEffectsMixerView::InsertNewChain() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator) return;
  // Goes right behind the selected chain. With none selected the index is -1, so the new chain
  // lands at 0.
  const int index = generator->SelectedDeviceChainIndex() + 1;
  generator->InsertDeviceChain(index);
  generator->SetSelectedDeviceChainIndex(index);
  // Only the very first chain takes over all samples, as in CreateFirstChain. Later chains leave
  // the samples' routing alone.
  if (generator->DeviceChainCount() == 1) {
    for (int i = 0; i < generator->SampleCount(); ++i) {
      generator->Sample(i)->DeviceChainIndex().SetValue(0);
    }
  }
  ScrollToSelectedChain();
}

void TSampleEffectsMixerView::DeleteSelectedChain() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator || !generator->SelectedDeviceChain()) return;
  // The row disappears through the generator's removed notification, not through a call from here.
  generator->DeleteDeviceChain(generator->SelectedDeviceChainIndex());
  ScrollToSelectedChain();
}

void TSampleEffectsMixerView::DuplicateSelectedChain() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator || !generator->SelectedDeviceChain()) return;
  const int index = generator->SelectedDeviceChainIndex();
  // The copy is placed directly behind the original: chain 2 is copied to index 3.
  generator->DuplicateDeviceChain(index, index + 1);
  ScrollToSelectedChain();
}

// The chain is handed on without a test here and in the commands below, so TSampleChainCommands
// gets null when no chain is selected.
void TSampleEffectsMixerView::CutAllDevices() { TSampleChainCommands::CutAllDevices(SelectedChain()); }

void TSampleEffectsMixerView::CopyAllDevices() {
  TSampleChainCommands::CopyAllDevices(SelectedChain());
}

void TSampleEffectsMixerView::PasteAllDevices() {
  TSampleChainCommands::PasteAllDevices(SelectedChain());
}

void TSampleEffectsMixerView::DeleteAllDevices() {
  TSampleChainCommands::DeleteAllDevices(SelectedChain());
}

void TSampleEffectsMixerView::LoadDeviceChain() {
  TSampleChainCommands::LoadPreset(SelectedChain(), TString(u"Load Device Chain Preset"));
}

void TSampleEffectsMixerView::SaveDeviceChainAs() {
  TSampleChainCommands::SavePresetAs(SelectedChain(), TString(u"Untitled Device Chain"),
                                     TString(u"Save Device Chain Preset"));
}

// ---- view

void TSampleEffectsMixerView::UpdateVisibility() {
  const TInstrumentSampleGenerator* generator = Generator();
  // A missing generator counts as no chains, so the create button also shows then;
  // CreateFirstChain does nothing in that case.
  const bool chains = generator && generator->DeviceChainCount() > 0;
  mpHeaderRow->SetVisible(chains);
  mpPages->SetVisible(chains);
  mpButtonRow->SetVisible(chains);
  // Shown exactly when the three parts above are hidden, so the list and the button do not appear
  // together.
  mpCreateChainButton->SetVisible(!chains);
}

void TSampleEffectsMixerView::Refresh() {
  TSampleEffectsMixerDeviceChainScrollerView* page = CurrentPage();
  // Switches only when another page is due. Without a page the previous view stays set, and
  // UpdateVisibility decides whether it is seen.
  if (page && mpPages->CurrentView() != page) mpPages->SetCurrentView(page);
  UpdateVisibility();
}

void TSampleEffectsMixerView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  const TRect rect = AbsoluteRect();
  surface.FillRect(rect, MainThemeColor(TSkinColors::kBodyBack), 1.0f);
  const TInstrumentSampleGenerator* generator = Generator();
  // With chains present the background is all this method draws; the child views show the rest.
  if (generator && generator->DeviceChainCount() > 0) return;
  DrawSkinText(surface, rect, ExpandProductMacros(TString(u"No Sample FX chains present.")), 2,
               MainThemeColor(TSkinColors::kStrongBodyFont), TFontRole::kStandard);
  // The note about playback in a single track is added only while the song has track routing
  // enabled.
  if (!mpSong->TrackRoutingEnabled()) return;
  const TColor note = BlendColors(MainThemeColor(TSkinColors::kBodyBack),
                                  MainThemeColor(TSkinColors::kBodyFont), 128);
  // The rectangle is moved down by 40 with its height unchanged, which sets the note 40 lower than
  // the message above it.
  DrawSkinText(surface, TRect{rect.mX, rect.mY + 40, rect.mWidth, rect.mHeight},
               ExpandProductMacros(TString(
                   u"(NB: Instruments with DSP chains can, like plugins, only be played back in one track at any given time.)")),
               2, note, TFontRole::kStandard);
}

void TSampleEffectsMixerView::OnResized() {
  mpColumn->SetSize(Width(), Height());
  // Centres the button: at width W the left edge is (W - kCreateButtonWidth) / 2.
  // kCreateButtonDrop is added to the vertical centre, where Draw places its message in the same
  // area.
  mpCreateChainButton->SetPosition((Width() - kCreateButtonWidth) / 2,
                                   (Height() - kCreateButtonHeight) / 2 + kCreateButtonDrop);
}

}  // namespace velmora
