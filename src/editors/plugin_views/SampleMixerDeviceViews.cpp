#include "editors/plugin_views/SampleMixerDeviceViews.h"

#include "audio_io/AudioIO.h"
#include "editors/device_chain/DeviceParameterControls.h"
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

constexpr int32_t kMixerLabelWidth = 60;
constexpr int32_t kMixerFieldWidth = 242;
constexpr int32_t kMixerRowHeight = 18;
constexpr int32_t kPostColumnWidth = 80;
// The sunken field of the frames' name fields.
constexpr int32_t kNameFieldStyle = 2;

TPtr<TView> Sized(const TPtr<TView>& view, int32_t width, int32_t height) {
  view->SetSize(width, height);
  return view;
}

TPtr<TRackView> NewMixerRack(TRackView* rack, int32_t left, int32_t right, int32_t top,
                             int32_t bottom, int32_t horizontal, int32_t vertical) {
  rack->SetMargins(left, right, top, bottom);
  rack->SetSpacing(horizontal, vertical);
  return TPtr<TRackView>(rack);
}

TSampleFilterDeviceChain* ChainOf(TFilterDevice* device) {
  return dynamic_cast<TSampleFilterDeviceChain*>(device->ParentContainer());
}

}  // namespace

// ---- TSampleMixerDeviceView

TSampleMixerDeviceView::TSampleMixerDeviceView(TSampleMixerDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TRackView> column = NewMixerRack(new TColumnRack(), 4, 4, 0, 0, 4, 0);
  mpNameField = new TTextField(
      *new TLinkedViewValue<TString>(
          this, TLinkedGetter<TString>(this, &TSampleMixerDeviceView::ChainName),
          TLinkedSetter<TString>(this, &TSampleMixerDeviceView::SetChainName)),
      kNameFieldStyle);
  column->AddChild(TPtr<TView>(TViewPair::WithLabel(
      ExpandProductMacros(TString(u"Name")),
      Sized(TPtr<TView>(mpNameField.Get()), kMixerFieldWidth, kMixerRowHeight),
      kMixerLabelWidth)));

  const TPtr<TRackView> routing = NewMixerRack(new TRowRack(), 0, 0, 0, 0, 0, 0);
  routing->AddChild(Sized(TPtr<TView>(new TTextView(ExpandProductMacros(TString(u"Routing")),
                                                    kTextColorBody, 0)),
                          kMixerLabelWidth, kMixerRowHeight));
  mpRoutingPopup = new TPopUpMenu(new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TSampleMixerDeviceView::RoutingEntry),
      TLinkedSetter<int>(this, &TSampleMixerDeviceView::SetRoutingEntry)));
  const TSampleFilterDeviceChain* chain = OwnerChain();
  mpRoutingPopup->SetSeparatorAfterFirst(chain && chain->OffersTrackRouting());
  routing->AddChild(
      Sized(TPtr<TView>(mpRoutingPopup.Get()), kMixerFieldWidth, kMixerRowHeight));
  column->AddChild(TPtr<TView>(routing.Get()));

  mpPanningSlider = new TFilterDeviceSlider(device->mpPanning.Get(), 0);
  column->AddChild(TPtr<TView>(mpPanningSlider.Get()));
  mpVolumeSlider = new TFilterDeviceSlider(device->mpVolume.Get(), 0);
  column->AddChild(TPtr<TView>(mpVolumeSlider.Get()));
  column->SetPosition(0, 26);
  InitFrame(column->Width(), -1);
  AddBodyView(TPtr<TView>(column.Get()));

  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->DeviceChangeObservable().AddObserver(this,
                                                &TSampleMixerDeviceView::OnAudioDeviceChanged);
  }
  UpdateRoutingEntries();
}

TSampleMixerDeviceView::~TSampleMixerDeviceView() {
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->DeviceChangeObservable().RemoveObserverObject(this);
  }
}

TSampleFilterDeviceChain* TSampleMixerDeviceView::OwnerChain() const { return ChainOf(Device()); }

int TSampleMixerDeviceView::RoutingEntry() const {
  const TSampleFilterDeviceChain* chain = OwnerChain();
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
  chain->SetName(name.Length() > kMaxNameLength ? name.SubString(0, kMaxNameLength) : name);
}

void TSampleMixerDeviceView::UpdateRoutingEntries() {
  if (const TSampleFilterDeviceChain* chain = OwnerChain()) {
    mpRoutingPopup->SetEntries(chain->RoutingTargetNames());
  }
}

void TSampleMixerDeviceView::OnAudioDeviceChanged(TObservable* /*sender*/,
                                                  TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateRoutingEntries();
}

// ---- TSampleMixerPostDeviceView

TSampleMixerPostDeviceView::TSampleMixerPostDeviceView(TSampleMixerDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TRackView> row = NewMixerRack(new TRowRack(), 4, 4, 0, 0, 4, 0);
  const TPtr<TRackView> column = NewMixerRack(new TColumnRack(), 0, 0, -2, 0, 0, -2);
  column->AddChild(Sized(TPtr<TView>(new TFilterDeviceMiniSlider(device->mpPostPanning.Get())),
                         kPostColumnWidth, 14));
  const TPtr<TFilterDeviceSliderEditField> panning(
      new TFilterDeviceSliderEditField(device->mpPostPanning.Get()));
  panning->SetFieldStyle();
  column->AddChild(Sized(TPtr<TView>(panning.Get()), kPostColumnWidth, kMixerRowHeight));

  const TPtr<TRackView> fader = NewMixerRack(new TRowRack(), 0, 0, 0, 0, -2, 0);
  fader->AddChild(Sized(TPtr<TView>(new TView()), 14, 11));
  mpFader = new TMixerVolumeSlider(device->mpPostVolume.Get(), nullptr);
  fader->AddChild(Sized(TPtr<TView>(mpFader.Get()), 40, 68));
  const TPtr<TRackView> meter = NewMixerRack(new TColumnRack(), 4, 4, 1, 0, 0, 0);
  mpMeter = new TMixerVolumeMeter(ChainOf(device), nullptr);
  meter->AddChild(Sized(TPtr<TView>(mpMeter.Get()), 24, 68));
  fader->AddChild(TPtr<TView>(meter.Get()));
  column->AddChild(TPtr<TView>(fader.Get()));

  const TPtr<TFilterDeviceSliderEditField> volume(
      new TFilterDeviceSliderEditField(device->mpPostVolume.Get()));
  volume->SetFieldStyle();
  column->AddChild(Sized(TPtr<TView>(volume.Get()), kPostColumnWidth, kMixerRowHeight));
  row->AddChild(TPtr<TView>(column.Get()));
  row->SetPosition(0, 5);
  InitFrame(row->Width(), -1);
  AddBodyView(TPtr<TView>(row.Get()));
}

TSampleMixerPostDeviceView::~TSampleMixerPostDeviceView() = default;

TFilterDeviceView* NewSampleMixerDeviceView(TFilterDevice* device) {
  auto* mixer = dynamic_cast<TSampleMixerDevice*>(device);
  return mixer ? new TSampleMixerDeviceView(mixer) : nullptr;
}

TFilterDeviceView* NewSampleMixerPostDeviceView(TFilterDevice* device) {
  auto* mixer = dynamic_cast<TSampleMixerDevice*>(device);
  return mixer ? new TSampleMixerPostDeviceView(mixer) : nullptr;
}

}  // namespace velmora
