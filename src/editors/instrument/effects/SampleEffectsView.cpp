/*
 * Shows the chain editor of the selected sample FX chain beside a device browser. The editors sit
 * in two nested switchers: the pane holds a page per instrument, and a page holds a view per
 * chain. Observers on the song and on the generators insert, remove and swap these views at the
 * indices the model reports, because lookups go by the model's selected index. Which view shows is
 * decided in the two Refresh methods, so CurrentChainView can lag behind a new selection until
 * they have run. A device picked in the browser is added to the model chain of the view shown.
 */
#include "editors/instrument/effects/SampleEffectsView.h"

#include <algorithm>

#include "editors/instrument/DeviceListWidth.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/ResizeSeparator.h"
#include "gui/views/SwitchableView.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Look 3 draws no bar: the open list's edge is its panel's.
constexpr TResizeSeparatorLook kOpenListSeparator = TResizeSeparatorLook(3);

// Null for an instrument of another type, which callers take as having no sample FX chains to
// show.
TVelmoraInstrument* InstrumentOf(const TVelmoraSong& song, int index) {
  return dynamic_cast<TVelmoraInstrument*>(song.Instrument(index));
}

}  // namespace

// ---- chain editor

TSampleEffectChainView::TSampleEffectChainView(TSampleEffectsView* pane,
                                               TSampleFilterDeviceChain* chain)
    : TFilterDeviceChainView(chain), mpSampleEffectsView(pane) {
  SetPresetTypeName(TString(u"DSP Chain"));
}

// ---- chain editors of one instrument

TSampleEffectChainListView::TSampleEffectChainListView(TVelmoraInstrument* instrument,
                                                       TSampleEffectsView* pane)
    : mpRow(new TDynamicRowLayoutView()),
      mpChainViews(new TSwitchableView()),
      mChainViews(*mpChainViews),
      mpSampleEffectsView(pane),
      mpInstrument(instrument) {
  mpRow->SetSpacing(4);
  mpChainViews->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpRow->AddChild(mpChainViews);
  AddChild(mpRow);
  TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  // Chains that exist already send no added notification to this view, so they get their editors
  // here; the observers registered below take care of later changes.
  for (int i = 0; i < generator.DeviceChainCount(); ++i) {
    AddChainView(generator.SampleDeviceChain(i), i);
  }
  generator.DeviceChainAddedObservable().AddObserver(this,
                                                     &TSampleEffectChainListView::OnChainAdded);
  generator.DeviceChainRemovedObservable().AddObserver(this,
                                                       &TSampleEffectChainListView::OnChainRemoved);
  generator.DeviceChainsSwappedObservable().AddObserver(
      this, &TSampleEffectChainListView::OnChainsSwapped);
  // Picks the view to show, which needs the chain views made above.
  Refresh();
}

TSampleEffectChainListView::~TSampleEffectChainListView() {
  // The instrument is held weakly and may be gone before this view. Its generator is reached
  // through it, so there is nothing to unregister from in that case.
  if (TVelmoraInstrument* instrument = mpInstrument.Get()) {
    TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
    generator.DeviceChainAddedObservable().RemoveObserverObject(this);
    generator.DeviceChainRemovedObservable().RemoveObserverObject(this);
    generator.DeviceChainsSwappedObservable().RemoveObserverObject(this);
  }
}

// The view goes in at the chain's own index in the generator. Refresh looks views up by the
// selected chain index, so the two orders must stay the same.
void TSampleEffectChainListView::AddChainView(TSampleFilterDeviceChain* chain, int index) {
  TPtr<TSampleEffectChainView> view(new TSampleEffectChainView(mpSampleEffectsView.Get(), chain));
  view->SetLeftMargin(mChainLeftMargin);
  view->SetDeviceSpacing(kDeviceSpacing);
  mChainViews.Insert(view, index);
}

void TSampleEffectChainListView::OnChainAdded(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* chain = event ? dynamic_cast<TSampleFilterDeviceChain*>(event->Node()) : nullptr;
  // Acts once the model list has changed, when the event's index is the chain's place in it. A
  // non-null chain implies a non-null event, so reading the index here needs no test of its own.
  if (kind == kNotifyAfterChange && chain) AddChainView(chain, event->Index());
}

void TSampleEffectChainListView::OnChainRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind == kNotifyAfterChange && event) RemoveChainView(event->Index());
}

void TSampleEffectChainListView::OnChainsSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  // With First 0 and Second 2, views 0 and 2 trade places, as the chains did. The views themselves
  // are kept, not rebuilt.
  if (kind == kNotifyAfterChange && event) SwapChainViews(event->First(), event->Second());
}

TSampleEffectChainView* TSampleEffectChainListView::CurrentChainView() const {
  // Refresh hides the switcher without clearing its current view, so a hidden switcher can still
  // hold the editor of an earlier chain. The visibility test keeps that one from being returned.
  if (!mpChainViews->IsVisible()) return nullptr;
  return dynamic_cast<TSampleEffectChainView*>(mpChainViews->CurrentView());
}

void TSampleEffectChainListView::Refresh() {
  const TVelmoraInstrument* instrument = mpInstrument.Get();
  // Without an instrument the index is -1. A lookup that finds no view leaves current null, and
  // the switcher is then hidden.
  const int index = instrument ? instrument->SampleGenerator().SelectedDeviceChainIndex() : -1;
  TSampleEffectChainView* current = mChainViews.At(index);
  mpChainViews->SetVisible(current != nullptr);
  if (current && mpChainViews->CurrentView() != current) mpChainViews->SetCurrentView(current);
}

void TSampleEffectChainListView::OnResized() { mpRow->SetSize(Width(), Height()); }

// ---- pane

TSampleEffectsView::TSampleEffectsView(TVelmoraSong* song)
    : mpRoot(new TDynamicRowLayoutView()),
      mpDeviceListRow(new TDynamicRowLayoutView()),
      mpSeparator(new TResizeSeparator(kOpenListSeparator)),
      mpPages(new TSwitchableView()),
      mPages(*mpPages),
      mpSong(song) {
  mpRoot->SetVerticalAlignment(kLayoutAlignStart);
  // There may be no host preferences instance; the browser then gets null for both of its display
  // options.
  TAudioPluginHostPrefs* host = TAudioPluginHostPrefs::Instance();
  mpDeviceList = new TFilterDeviceListView(TString(u"Audio/Effects"),
                                           host ? &host->mShowShortPluginFxNames : nullptr,
                                           host ? &host->mShowHiddenPluginFx : nullptr, true);
  mpDeviceList->SetTitle(ExpandProductMacros(TString(u"DSP Chain List")));
  // Keeps device types that a sample FX chain doesn't allow out of the browser. InsertChosenDevice
  // still asks the chain itself before adding a device.
  mpDeviceList->SetDeviceFilter([](const TFilterDeviceFactory::TDeviceInfo& record) {
    return TSampleFilterDeviceChain::IsDeviceTypeAllowed(record.mDisplayName);
  });
  mpDeviceList->SetSelectionCallback(
      [this](const TFilterDeviceListView::TDeviceChoice& choice) { InsertChosenDevice(choice); });
  mpDeviceList->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpDeviceListRow->SetMargin(4);
  mpDeviceListRow->SetBackgroundStyle(2);
  mpDeviceListRow->AddChild(mpDeviceList);
  mpRoot->AddChild(mpDeviceListRow);
  mpSeparator->UseThinLine();
  mpSeparator->SetLengths(NewFixedLength(6), NewGrowingLength());
  mpSeparator->SetDragHandler([this](int32_t delta, int32_t, int32_t) { ResizeDeviceList(delta); });
  mpRoot->AddChild(mpSeparator);
  mpPages->SetLengths(NewGrowingLength(), NewGrowingLength(kMinPagesHeight));
  mpRoot->AddChild(mpPages);
  AddChild(mpRoot);
  // Comes before MinimumSize is read below, so that the pane's first size is taken with the stored
  // list width applied.
  ApplyListWidth();
  // Instruments already in the song get their pages here, since the observers added next hear of
  // later changes only.
  for (int i = 0; i < song->InstrumentCount(); ++i) AddInstrumentPage(i);
  song->InstrumentAddedObservable().AddObserver(this, &TSampleEffectsView::OnInstrumentAdded);
  song->InstrumentRemovedObservable().AddObserver(this, &TSampleEffectsView::OnInstrumentRemoved);
  song->InstrumentsSwappedObservable().AddObserver(this, &TSampleEffectsView::OnInstrumentsSwapped);
  SetSizeFromSize(mpRoot->MinimumSize());
  Refresh();
}

TSampleEffectsView::~TSampleEffectsView() {
  // The song is held by a TPtr member and not a weak one, so unlike the chain list view this needs
  // no test for a song that has gone.
  mpSong->InstrumentAddedObservable().RemoveObserverObject(this);
  mpSong->InstrumentRemovedObservable().RemoveObserverObject(this);
  mpSong->InstrumentsSwappedObservable().RemoveObserverObject(this);
}

TView& TSampleEffectsView::Root() const { return *mpRoot; }

// An instrument that isn't a TVelmoraInstrument gets no page. The page's constructor in turn makes
// the views for the instrument's existing chains.
void TSampleEffectsView::AddInstrumentPage(int index) {
  if (TVelmoraInstrument* instrument = InstrumentOf(*mpSong, index)) {
    mPages.Insert(TPtr<TSampleEffectChainListView>(new TSampleEffectChainListView(instrument, this)),
                  index);
  }
}

void TSampleEffectsView::OnInstrumentAdded(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind == kNotifyAfterChange && event) AddInstrumentPage(event->Index());
}

void TSampleEffectsView::OnInstrumentRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind == kNotifyAfterChange && event) mPages.Remove(event->Index());
}

void TSampleEffectsView::OnInstrumentsSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind == kNotifyAfterChange && event) mPages.Swap(event->First(), event->Second());
}

// Reads the selection straight from the song, so this can name a page that the switcher doesn't
// show yet. Refresh compares the two to notice a change of instrument.
TSampleEffectChainListView* TSampleEffectsView::CurrentPage() const {
  return mPages.At(mpSong->SelectedInstrumentIndex());
}

TSampleEffectChainView* TSampleEffectsView::CurrentChainView() const {
  const TSampleEffectChainListView* page = CurrentPage();
  return page ? page->CurrentChainView() : nullptr;
}

bool TSampleEffectsView::HasSelectedChain() const {
  return mpSong->SelectedSampleDeviceChain() != nullptr;
}

// The refresh has to come first: when a caller has just selected another chain, the page's
// switcher would otherwise still hold the previous chain's view, and the scroll would go to that
// one.
void TSampleEffectsView::ScrollToDevice(const TFilterDevice* device) {
  RefreshRecursive();
  if (TSampleEffectChainView* chainView = CurrentChainView()) chainView->ScrollToDevice(device, true);
}

// The browser comes before the chain editor in the list. With no chain view shown the list is
// empty, leaving out the browser too, as it would have no chain to insert into.
TList<TFocusRootView*> TSampleEffectsView::FocusRoots() const {
  TList<TFocusRootView*> roots;
  if (TSampleEffectChainView* chainView = CurrentChainView()) {
    roots.Append(mpDeviceList.Get());
    roots.Append(chainView);
  }
  return roots;
}

void TSampleEffectsView::InsertChosenDevice(const TFilterDeviceListView::TDeviceChoice& choice) {
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  TSampleEffectChainView* chainView = CurrentChainView();
  if (!factory || !chainView) return;
  const TFilterDeviceFactory::TDeviceInfo& record = choice.mDeviceInfo;
  const TPtr<TFilterDevice> device = factory->CreateDevice(record.mCategory, record.mDisplayName, false);
  TFilterDeviceContainer* chain = chainView->Chain();
  // A device that couldn't be created or that the chain refuses ends the insertion before the
  // chain has been touched.
  if (!device || !chain->AcceptsDevice(device.Get())) return;
  // A name or a library alone is enough to ask for a preset. It is applied before the append, so
  // the device enters the chain with its settings in place.
  if (!choice.mPresetName.IsEmpty() || !choice.mPresetLibrary.IsEmpty()) {
    device->ApplyPresetByName(TFilterDevice::TPresetInfo{choice.mPresetLibrary, choice.mPresetName, {}});
  }
  chain->AppendDevice(device.Get());
  // Selecting follows the append because the device must belong to the chain by then.
  chain->SelectDevice(device.Get());
  chainView->ScrollToDevice(device.Get(), true);
}

// Const although it hands out a writable value, which is why mListWidth is mutable. Without a
// preferences instance the width starts at 200 and lasts as long as the pane.
TObservableBaseType<int>& TSampleEffectsView::ListWidthValue() const {
  if (TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance()) {
    return prefs->mSampleEffectsListWidth;
  }
  return mListWidth;
}

void TSampleEffectsView::ApplyListWidth() {
  TDeviceListWidth::Apply(ListWidth(), *mpDeviceListRow, *mpSeparator);
}

void TSampleEffectsView::ResizeDeviceList(int32_t delta) {
  const bool shown = mpDeviceList->IsShownInTree() && mpDeviceListRow->IsVisible();
  const int32_t width = TDeviceListWidth::Dragged(ListWidth(), delta, shown);
  // A drag that leaves the width as it was neither writes the preference nor touches the layout.
  if (width == ListWidth()) return;
  ListWidthValue().SetValue(width);
  ApplyListWidth();
}

void TSampleEffectsView::Refresh() {
  const bool shown = HasSelectedChain();
  if (shown != mpRoot->IsVisible()) {
    mpRoot->SetVisible(shown);
    // The message comes or goes.
    Invalidate();
  }
  TSampleEffectChainListView* page = CurrentPage();
  // A change of chain within the same instrument ends here; the page's own Refresh switches
  // between its chain views.
  if (!page || mpPages->CurrentView() == page) return;
  const TSampleEffectChainListView* old = dynamic_cast<TSampleEffectChainListView*>(mpPages->CurrentView());
  const TSampleEffectChainView* oldChainView = old ? old->CurrentChainView() : nullptr;
  // Focus must be read before the switch, while the old chain view is still the one shown. Going
  // from instrument 2 to 5 with the focus in 2's chain editor moves it to 5's, if that page shows
  // one.
  const bool hadFocus = oldChainView && HasKeyboardFocus(oldChainView);
  mpPages->SetCurrentView(page);
  // The new page may still show the chain that was selected when it was last refreshed, so it is
  // brought up to date before its current chain view is asked for.
  page->Refresh();
  if (TSampleEffectChainView* chainView = page->CurrentChainView()) {
    mpDeviceList->SetTargetWeakRef(chainView);
    chainView->SetOwnerView(mpDeviceList.Get());
    if (hadFocus) GrabKeyboardFocus(chainView);
  }
}

void TSampleEffectsView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  surface.FillRect(AbsoluteRect(), MainThemeColor(TSkinColors::kBodyBack), 1.0f);
  if (HasSelectedChain()) return;
  const TSongInstrument* selected = mpSong->SelectedInstrument();
  const auto* instrument = dynamic_cast<const TVelmoraInstrument*>(selected);
  // The message is for an instrument that has chains but none selected: with three chains and no
  // selection it is drawn, with no chains the background stays plain.
  if (!instrument || instrument->SampleGenerator().DeviceChainCount() == 0) return;
  DrawSkinText(surface, AbsoluteRect(),
               ExpandProductMacros(TString(u"No Sample FX chain assigned or selected.")), 2,
               MainThemeColor(TSkinColors::kBodyFont), TFontRole::kStandard);
}

void TSampleEffectsView::OnResized() { mpRoot->SetSize(Width(), Height()); }

}  // namespace velmora
