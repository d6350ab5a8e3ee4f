/*
 * Builds the two views of a sample chain's mixer: a front view with name, routing, panning and
 * volume, and a post view with fader and level meter. The front view's name field and routing menu
 * work through linked values, whose getters and setters look up the owning chain at each call and
 * fall back to neutral results without one. The menu's entries are filled at construction and
 * again after an audio device change. The creators at the end give null for a device that is no
 * sample mixer.
 */
#include "editors/plugin_views/SampleMixerDeviceViews.h"

#include "audio_io/AudioIO.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/plugin_views/MixerDeviceViewParts.h"
#include "editors/plugin_views/MixerVolumeSlider.h"
#include "editors/small_views/MixerVolumeMeter.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/SampleFilterDeviceChain.h"

namespace velmora {

namespace {

using MixerViews::NewRack;
using MixerViews::Sized;

// Null when the device has no parent or one of another class, so callers that use the chain check
// it first.
TSampleFilterDeviceChain* ChainOf(TFilterDevice* device) {
  return dynamic_cast<TSampleFilterDeviceChain*>(device->ParentContainer());
}

}  // namespace

// ---- TSampleMixerDeviceView

TSampleMixerDeviceView::TSampleMixerDeviceView(TSampleMixerDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TRackView> column = NewRack(new TColumnRack(), 4, 4, 0, 0, 4, 0);
  mpNameField = new TTextField(
      *new TLinkedViewValue<TString>(
          this, TLinkedGetter<TString>(this, &TSampleMixerDeviceView::ChainName),
          TLinkedSetter<TString>(this, &TSampleMixerDeviceView::SetChainName)),
      MixerViews::kNameFieldStyle);
  column->AddChild(TPtr<TView>(TViewPair::WithLabel(
      ExpandProductMacros(TString(u"Name")),
      Sized(TPtr<TView>(mpNameField.Get()), MixerViews::kFieldWidth, MixerViews::kRowHeight),
      MixerViews::kLabelWidth)));

  const TPtr<TRackView> routing = NewRack(new TRowRack(), 0, 0, 0, 0, 0, 0);
  routing->AddChild(Sized(TPtr<TView>(new TTextView(ExpandProductMacros(TString(u"Routing")),
                                                    kTextColorBody, 0)),
                          MixerViews::kLabelWidth, MixerViews::kRowHeight));
  mpRoutingPopup = new TPopUpMenu(new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TSampleMixerDeviceView::RoutingEntry),
      TLinkedSetter<int>(this, &TSampleMixerDeviceView::SetRoutingEntry)));
  const TSampleFilterDeviceChain* chain = OwnerChain();
  // Decided once here: later refreshes of the entries leave the separator as it is.
  mpRoutingPopup->SetSeparatorAfterFirst(chain && chain->OffersTrackRouting());
  routing->AddChild(
      Sized(TPtr<TView>(mpRoutingPopup.Get()), MixerViews::kFieldWidth, MixerViews::kRowHeight));
  column->AddChild(TPtr<TView>(routing.Get()));

  mpPanningSlider = new TFilterDeviceSlider(device->mpPanning.Get(), 0);
  column->AddChild(TPtr<TView>(mpPanningSlider.Get()));
  mpVolumeSlider = new TFilterDeviceSlider(device->mpVolume.Get(), 0);
  column->AddChild(TPtr<TView>(mpVolumeSlider.Get()));
  column->SetPosition(0, 26);
  // The frame takes its width from the column, so this follows the last child added to it.
  InitFrame(column->Width(), -1);
  AddBodyView(TPtr<TView>(column.Get()));

  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->DeviceChangeObservable().AddObserver(this,
                                                &TSampleMixerDeviceView::OnAudioDeviceChanged);
  }
  // Observers report later changes only, so the first fill is done by hand, once the menu exists.
  UpdateRoutingEntries();
}

TSampleMixerDeviceView::~TSampleMixerDeviceView() {
  // The instance is asked for again, as it may have gone since the constructor ran. A view left
  // registered would be called after its end.
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->DeviceChangeObservable().RemoveObserverObject(this);
  }
}

TSampleFilterDeviceChain* TSampleMixerDeviceView::OwnerChain() const { return ChainOf(Device()); }

int TSampleMixerDeviceView::RoutingEntry() const {
  const TSampleFilterDeviceChain* chain = OwnerChain();
  // Entry 0 is also the answer without a chain, so it doesn't prove that a routing is set.
  return chain ? chain->RoutingEntry() : 0;
}

void TSampleMixerDeviceView::SetRoutingEntry(int entry) {
  if (TSampleFilterDeviceChain* chain = OwnerChain()) chain->SetRoutingEntry(entry);
}

TString TSampleMixerDeviceView::ChainName() const {
  const TSampleFilterDeviceChain* chain = OwnerChain();
  return chain ? chain->Name() : TString();
}

void TSampleMixerDeviceView::SetChainName(const TString& name) {
  TSampleFilterDeviceChain* chain = OwnerChain();
  if (!chain) return;
  // A name of 30 characters keeps its first 27, and one of exactly 27 passes whole.
  chain->SetName(name.Length() > kMaxNameLength ? name.SubString(0, kMaxNameLength) : name);
}

void TSampleMixerDeviceView::UpdateRoutingEntries() {
  if (const TSampleFilterDeviceChain* chain = OwnerChain()) {
    mpRoutingPopup->SetEntries(chain->RoutingTargetNames());
  }
}

void TSampleMixerDeviceView::OnAudioDeviceChanged(TObservable* /*sender*/,
                                                  TNotificationKind kind) {
  // Other kinds of notification are skipped, so the target names are read once the change is done.
  if (kind == kNotifyAfterChange) UpdateRoutingEntries();
}

// ---- TSampleMixerPostDeviceView

TSampleMixerPostDeviceView::TSampleMixerPostDeviceView(TSampleMixerDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TRackView> row = NewRack(new TRowRack(), 4, 4, 0, 0, 4, 0);
  // The meter is made before the column because NewPostColumn takes it as an argument.
  mpMeter = new TMixerVolumeMeter(ChainOf(device), MixerViews::MeterModePreference());
  const MixerViews::TPostColumn column =
      MixerViews::NewPostColumn(device->mpPostPanning.Get(), device->mpPostVolume.Get(), mpMeter);
  mpFader = column.mpFader;
  row->AddChild(TPtr<TView>(column.mpColumn.Get()));
  row->SetPosition(0, 5);
  InitFrame(row->Width(), -1);
  AddBodyView(TPtr<TView>(row.Get()));
}

TSampleMixerPostDeviceView::~TSampleMixerPostDeviceView() = default;

TFilterDeviceView* NewSampleMixerDeviceView(TFilterDevice* device) {
  // The cast also gives null for a null device, so no view is made then.
  auto* mixer = dynamic_cast<TSampleMixerDevice*>(device);
  return mixer ? new TSampleMixerDeviceView(mixer) : nullptr;
}

TFilterDeviceView* NewSampleMixerPostDeviceView(TFilterDevice* device) {
  auto* mixer = dynamic_cast<TSampleMixerDevice*>(device);
  return mixer ? new TSampleMixerPostDeviceView(mixer) : nullptr;
}

}  // namespace velmora
