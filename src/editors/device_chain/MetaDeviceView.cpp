/*
 * Builds the controls that point the links of a meta device at a track or chain, an effect on it
 * and a parameter of that effect. The view makes one creator per link and passes its calls on to
 * them. A creator first builds its row with the three choosers, then registers its observers,
 * which refill the choosers when chains, devices or names change. The choices themselves live in
 * the link's index parameters, where -1 stands for the current chain or for none, and the chooser
 * values are worked out from them. Choosing at one level clears the levels below it.
 */
#include "editors/device_chain/MetaDeviceView.h"

#include <cstdio>

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/DeviceChainPlace.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/MetaDevice.h"

namespace velmora {

namespace {

constexpr int32_t kChooserHeight = 18;
constexpr int32_t kTrackChooserWidth = 27;
constexpr int32_t kRowChooserWidth = 89;
constexpr int32_t kOutputChooserWidth = 86;
constexpr int32_t kIndicatorRackWidth = 14;
constexpr int32_t kRangeBoxWidth = 92;
constexpr int32_t kScalingWidth = 45;
constexpr int32_t kMeterWidth = 8;
constexpr int32_t kMeterHeight = 108;
constexpr float kMeterScale = 32767.0f;
constexpr const char16_t* kScalingToolTip = u"Configure the output scaling.";
constexpr const char16_t* kNotAvailable = u" (N/A)";

// The format must take exactly one long. Text beyond 31 characters is cut off.
TString Formatted(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof(text), format, value);
  return TString(text);
}

// A chooser's value from an index parameter: 0 for none, else index + 1.
int32_t ChooserIndexOf(const TFilterDeviceParameter& parameter) {
  const int index = parameter.IndexValue();
  return index < 0 ? 0 : index + 1;
}

// Reports a choice on the index parameter unless it names nothing.
void NotifyIndexGesture(TFilterDeviceParameter& parameter, bool rightButton) {
  if (parameter.GuiValueObservable().Value() >= 0.0f)
    NotifyParameterGesture(&parameter, rightButton);
}

TPtr<TView> NewSpacer(int32_t width) {
  TPtr<TView> spacer(new TView());
  spacer->SetSize(width, 4);
  return spacer;
}

TPtr<TRowRack> NewPlainRow() {
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(0);
  row->SetSpacing(0, 0);
  return row;
}

TPtr<TTextView> NewRowLabel(const TString& text, int32_t width) {
  TPtr<TTextView> label(new TTextView(text, kTextColorBody, 0));
  label->SetSize(width, kChooserHeight);
  return label;
}

// Wraps the control and its indicator rack into one child, so the row places them together.
void AddPair(TRowRack& row, const TPtr<TView>& control, TFilterDeviceParameter* parameter) {
  row.AddChild(TPtr<TView>(new TViewPair(control, NewIndicatorRack(parameter), 0)));
}

// The meters show the link's levels (0 .. 1) at full scale, without peaks
// or clips.
void ShowLevel(float level, float* left, float* right, float* leftPeak, float* rightPeak,
               bool* clipped) {
  *left = *right = level * kMeterScale;
  *leftPeak = *rightPeak = -1.0f;
  *clipped = false;
}

// The owner must be the TMetaDeviceLink that NewMeter passes in, since the cast is not checked.
void InputLevels(void* owner, float* left, float* right, float* leftPeak, float* rightPeak,
                 bool* clipped) {
  ShowLevel(static_cast<TMetaDeviceLink*>(owner)->InputLevel(), left, right, leftPeak, rightPeak,
            clipped);
}

void OutputLevels(void* owner, float* left, float* right, float* leftPeak, float* rightPeak,
                  bool* clipped) {
  ShowLevel(static_cast<TMetaDeviceLink*>(owner)->OutputLevel(), left, right, leftPeak, rightPeak,
            clipped);
}

}  // namespace

// ---- TMetaDeviceLinkViewCreator

TMetaDeviceLinkViewCreator::TMetaDeviceLinkViewCreator(TMetaDeviceView* view, int32_t linkIndex)
    : mView(view), mpLink(&view->MetaDevice().Link(linkIndex)), mLinkIndex(linkIndex) {}

// The observed device and parameter belong to the target, not to this link, and may outlive the
// creator, so their notices must stop pointing here.
TMetaDeviceLinkViewCreator::~TMetaDeviceLinkViewCreator() {
  if (mpObservedDevice) mpObservedDevice->TitleChangedBang().RemoveObserverObject(this);
  if (mpObservedParameter) mpObservedParameter->DisplayNameObservable().RemoveObserverObject(this);
}

bool TMetaDeviceLinkViewCreator::IsEligible(const TFilterDeviceParameter* parameter) {
  // Either flag is enough. Null counts as not eligible, so a missing target can be passed in
  // directly.
  return parameter &&
         (parameter->Flags() & (kParameterFlagAutomatable | kParameterFlagEnvelope)) != 0;
}

TMetaDevice* TMetaDeviceLinkViewCreator::Device() const {
  const TMetaDeviceView* pView = mView.Get();
  // Null once the view is gone, so callers test the result before using it.
  return pView ? &pView->MetaDevice() : nullptr;
}

// A device outside a container has no chain to list destinations from. Most handlers below test
// this before they refresh.
bool TMetaDeviceLinkViewCreator::IsPlaced() const {
  const TMetaDevice* pDevice = Device();
  return pDevice && pDevice->ParentContainer();
}

// ---- builders

namespace {

using TIndexGetter = int32_t (TMetaDeviceLinkViewCreator::*)() const;
using TIndexSetter = void (TMetaDeviceLinkViewCreator::*)(int32_t);

// A chooser on a linked int of the creator with the parameter's mapping
// frame; the arrow and step buttons stay hidden.
TPtr<TPopUpMenu> NewChooser(TMetaDeviceLinkViewCreator* creator, TIndexGetter getter,
                            TIndexSetter setter, TFilterDeviceParameter& parameter, int32_t width) {
  TPtr<TPopUpMenu> chooser(new TPopUpMenu());
  // The chooser reads and writes through the creator's getter and setter, so the link's parameters
  // remain the only place where the choice is stored.
  chooser->SetValue(new TLinkedViewValue<int>(chooser.Get(), TLinkedGetter<int>(creator, getter),
                                              TLinkedSetter<int>(creator, setter)));
  chooser->HideArrowButton();
  chooser->SetStepButtonsVisible(false);
  chooser->SetOverlayView(TPtr<TView>(new TMidiMappingFrame(&parameter)));
  chooser->SetSize(width, kChooserHeight);
  // The handler holds its own pointer to the parameter, as it may run long after this function's
  // reference has ended.
  const TPtr<TFilterDeviceParameter> kept(&parameter);
  chooser->SetSelectHandler([kept](bool rightButton) { NotifyIndexGesture(*kept, rightButton); });
  return chooser;
}

}  // namespace

// Makes all three choosers, even when the track chooser is not put into the row: its member is set
// either way, so RefreshTargetChooser can work on it regardless.
void TMetaDeviceLinkViewCreator::AddChoosers(TRowRack& row, int32_t choiceWidth, bool spaced) {
  TMetaDeviceLink& link = *mpLink;
  mpTrackChooser = NewChooser(this, &TMetaDeviceLinkViewCreator::TrackIndex,
                              &TMetaDeviceLinkViewCreator::SetTrackIndex, link.TrackParameter(),
                              kTrackChooserWidth);
  mpEffectChooser =
      NewChooser(this, &TMetaDeviceLinkViewCreator::EffectIndex,
                 &TMetaDeviceLinkViewCreator::SetEffectIndex, link.EffectParameter(), choiceWidth);
  // The list is rebuilt at each opening, so it is current even after a change that sent no notice
  // here. The track chooser has no such handler and relies on RefreshTargetChooser being called.
  mpEffectChooser->SetBeforeOpenHandler([this] { RefreshEffectChooser(); });
  mpParameterChooser = NewChooser(this, &TMetaDeviceLinkViewCreator::ParameterIndex,
                                  &TMetaDeviceLinkViewCreator::SetParameterIndex,
                                  link.ParameterParameter(), choiceWidth);
  mpParameterChooser->SetBeforeOpenHandler([this] { RefreshParameterChooser(); });
  const TMetaDevice* pDevice = Device();
  if (pDevice && pDevice->IsInUsableChain()) {
    AddPair(row, mpTrackChooser, &link.TrackParameter());
    if (spaced) row.AddChild(NewSpacer(4));
  } else {
    // The hidden track chooser's place goes to the other two.
    mpEffectChooser->SetSize(kTrackChooserWidth / 2 + kIndicatorRackWidth + choiceWidth,
                             kChooserHeight);
    // Half of 27 is 13 in whole pixels. With a choice width of 89 the effect chooser gets 13 + 14
    // + 89 = 116 and this one 13 + 89 = 102: 218 together, against 27 + 14 + 89 + 89 = 219 when
    // the track chooser is shown.
    mpParameterChooser->SetSize(kTrackChooserWidth / 2 + choiceWidth, kChooserHeight);
  }
  AddPair(row, mpEffectChooser, &link.EffectParameter());
  if (spaced) row.AddChild(NewSpacer(4));
  AddPair(row, mpParameterChooser, &link.ParameterParameter());
}

// Needs no creator, only a link. The chooser works directly on the link's scaling value, so the
// names must keep the order of the scaling constants and of the icons.
TPtr<TPopUpMenu> NewLinkScalingChooser(TMetaDeviceLink& link, const TString& toolTip,
                                       int32_t width) {
  TPtr<TPopUpMenu> chooser(new TPopUpMenu(&link.ScalingObservable()));
  TStringList names;
  for (int i = 0; i < TAudioTypes::kNumSignalScalings; ++i) {
    names.Append(TString(TAudioTypes::kSignalScalingNames[i]));
  }
  chooser->SetBitmapEntries(ScalingCurveIcons(), names);
  chooser->SetToolTip(toolTip);
  chooser->SetSize(width, kChooserHeight);
  return chooser;
}

TPtr<TPopUpMenu> TMetaDeviceLinkViewCreator::NewScalingChooser() {
  mpScalingChooser = NewLinkScalingChooser(*mpLink, TString(kScalingToolTip), kScalingWidth);
  return mpScalingChooser;
}

TPtr<TRowRack> TMetaDeviceLinkViewCreator::CreateDestinationRow() {
  TPtr<TRowRack> row = NewPlainRow();
  row->AddChild(NewRowLabel(TString(u"Dest."), 60));
  AddChoosers(*row, kRowChooserWidth, false);
  // Comes after AddChoosers, so that the choosers exist before a notice can ask to refill them. It
  // registers observers but fills no list itself.
  ObserveDestinations();
  return row;
}

// The destination row inside also registers the observers, so this method does not do it again.
// The sliders are kept in members for MinSlider and MaxSlider.
TPtr<TColumnRack> TMetaDeviceLinkViewCreator::CreateRangeColumn() {
  TPtr<TColumnRack> column(new TColumnRack());
  column->SetMargin(0);
  column->SetSpacing(0, 0);
  column->AddChild(CreateDestinationRow());
  mpMinSlider = new TFilterDeviceSlider(&mpLink->MinParameter(), 0);
  mpMinSlider->SetLabel(TString(u"Dest. Min"));
  mpMaxSlider = new TFilterDeviceSlider(&mpLink->MaxParameter(), 0);
  mpMaxSlider->SetLabel(TString(u"Dest. Max"));
  column->AddChild(mpMinSlider);
  column->AddChild(mpMaxSlider);
  column->AddChild(
      TPtr<TView>(new TViewPair(NewRowLabel(TString(u"Scaling"), 60), NewScalingChooser(), 0)));
  return column;
}

TPtr<TRowRack> TMetaDeviceLinkViewCreator::CreateOutputRow() {
  TPtr<TRowRack> row = NewPlainRow();
  const TMetaDevice* pDevice = Device();
  // A sole link is labelled "Dest."; with several, the labels count from 1, so link 0 is "Out 1".
  const bool single = mLinkIndex == 0 && pDevice && pDevice->LinkCount() == 1;
  row->AddChild(NewRowLabel(single ? TString(u"Dest.") : Formatted("Out %ld", mLinkIndex + 1), 40));
  AddChoosers(*row, kOutputChooserWidth, true);
  row->AddChild(NewSpacer(4));
  row->AddChild(NewSpacer(4));
  // Minimum, maximum and scaling sit in a row of their own, which goes into the outer row as one
  // child.
  TPtr<TRowRack> range = NewPlainRow();
  range->AddChild(NewRowLabel(TString(), 4));
  mpMinBox = new TFilterDeviceValueBox(&mpLink->MinParameter());
  mpMinBox->SetSize(kRangeBoxWidth, kChooserHeight);
  AddPair(*range, mpMinBox, &mpLink->MinParameter());
  range->AddChild(NewSpacer(4));
  mpMaxBox = new TFilterDeviceValueBox(&mpLink->MaxParameter());
  mpMaxBox->SetSize(kRangeBoxWidth, kChooserHeight);
  AddPair(*range, mpMaxBox, &mpLink->MaxParameter());
  range->AddChild(NewSpacer(4));
  range->AddChild(NewScalingChooser());
  row->AddChild(range);
  ObserveDestinations();
  return row;
}

TPtr<TAudioMeterView> TMetaDeviceLinkViewCreator::NewMeter(bool second) {
  // The link passed here is the owner that InputLevels and OutputLevels cast back, so its type
  // must stay TMetaDeviceLink.
  TPtr<TAudioMeterView> meter(new TAudioMeterView(second ? &OutputLevels : &InputLevels, nullptr,
                                                  nullptr, mpLink.Get(), nullptr));
  meter->SetMeterStyle(1);
  meter->SetMeterMode(TAudioTypes::kMeterLinear);
  meter->SetChannels(TAudioMeterView::kChannelsLeft);
  meter->ResetClipIndicator();
  meter->SetSize(kMeterWidth, kMeterHeight);
  return meter;
}

// Shows the link's input level; the second meter shows its output level.
TPtr<TAudioMeterView> TMetaDeviceLinkViewCreator::CreateOutputMeter() { return NewMeter(false); }

TPtr<TAudioMeterView> TMetaDeviceLinkViewCreator::CreateSecondMeter() { return NewMeter(true); }

TPtr<TRowRack> TMetaDeviceLinkViewCreator::CreateMeterRow() {
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(2);
  row->SetSpacing(2, 0);
  row->AddChild(CreateOutputMeter());
  row->AddChild(CreateSecondMeter());
  return row;
}

// ---- entries

void TMetaDeviceLinkViewCreator::RefreshTargetChooser() {
  // The chooser does not exist until a row has been built, and until then there is nothing to
  // fill.
  if (!mpTrackChooser) return;
  TStringList names;
  TStringList shortNames;
  // Adds to both lists at once, which keeps each short name at the index of its long one.
  const auto add = [&](const TString& name, const TString& shortName) {
    names.Append(name);
    shortNames.Append(shortName);
  };
  const TMetaDevice* pDevice = Device();
  const TFilterDeviceContainer* pChain = pDevice ? pDevice->ParentContainer() : nullptr;
  // With this set, places before the device's own are marked as not available but stay in the
  // list. Leaving them out would shift the later entries, and SetTrackIndex takes the entry's
  // position minus 1 as the track or chain index.
  const bool restricted = pDevice && pDevice->OnlyDownstreamDestinations();
  const TDeviceChainPlace place = TDeviceChainPlace::Of(pChain);
  if (!pChain) {
  } else if (TDeviceChainPlace::IsNestedInDevice(pChain)) {
    // A nested chain can only aim at itself, so this single entry, index -1, is the whole list.
    add(ExpandProductMacros(TString(u"Current Device Chain")), TString(u"Cur"));
  } else if (place.mKind == TDeviceChainPlace::kEffectChain) {
    add(ExpandProductMacros(TString(u"Current FX Chain")), TString(u"Cur"));
    for (int i = 0; i < place.mpOwner->DeviceChainCount(); ++i) {
      const TObservableBaseType<TString>* pName = place.mpOwner->DeviceChainName(i);
      const TString name = pName ? pName->Value() : TString();
      // For a device in chain 2, chains 0 and 1 are marked, while its own and the later ones can
      // be chosen.
      if (restricted && i < place.mIndex) {
        add(name + TString(kNotAvailable), TString(u"N/A"));
      } else {
        add(name, Formatted("%02ld", i + 1));
      }
    }
  } else {
    add(ExpandProductMacros(TString(u"Current Track")), TString(u"CT"));
    const TTimelineSong* pSong = TTimelineSong::Of(pChain);
    // The track right after the sequencer tracks is the master, and those after it are sends: with
    // 8 sequencer tracks, index 7 is "08", 8 is "Mst", 9 is "S1" and 10 is "S2".
    const int master = pSong ? pSong->SequencerTrackCount() : 0;
    int send = 0;
    // Without a song the list ends after the current track.
    for (int i = 0; pSong && i < pSong->TrackCount(); ++i) {
      const TTrack* pTrack = pSong->Track(i);
      const TString name = pTrack ? pTrack->Name() : TString();
      TString label;
      if (i == master) {
        label = TString(u"Mst");
      } else if (i > master) {
        label = Formatted("S%01ld", ++send);
      } else {
        label = Formatted("%02ld", i + 1);
      }
      if (restricted && i < place.mIndex) {
        add(name + TString(kNotAvailable), TString(u"N/A"));
      } else {
        add(label + TString(u": ") + name, label);
      }
    }
  }
  mpTrackChooser->SetEntries(names, shortNames);
  // Set for the case of an empty list, as for a device in no container.
  mpTrackChooser->SetNoEntryText(TString(u"NA"));
}

void TMetaDeviceLinkViewCreator::RefreshEffectChooser() {
  if (!mpEffectChooser) return;
  TStringList names;
  // Entry 0 is taken by "None", so device i is entry i + 1, which matches SetEffectIndex.
  names.Append(TString(u"None"));
  const TMetaDevice* pDevice = Device();
  // A chain is fetched only for a placed device, so pDevice is not null inside the block below.
  const TFilterDeviceContainer* pChain = IsPlaced() ? mpLink->DestinationChain() : nullptr;
  if (pChain) {
    int markedBelow = 0;
    bool listed = true;
    if (pDevice->OnlyDownstreamDestinations()) {
      const int track = mpLink->TrackParameter().IndexValue();
      const int own = pDevice->OwnChainIndex();
      // -1 and the device's own index both mean the chain it sits in. There the devices before it
      // are marked: at position 3, entries for 0 to 2 get the suffix, and the device itself does
      // not.
      if (track == -1 || track == own) {
        markedBelow = pDevice->IndexInContainer();
      } else {
        // In another chain the position does not matter: a later chain is listed in full, an
        // earlier one not at all.
        listed = track > own;
      }
    }
    for (int i = 0; listed && i < pChain->DeviceCount(); ++i) {
      const TString name = pChain->Device(i)->DisplayName();
      names.Append(i < markedBelow ? name + TString(kNotAvailable) : name);
    }
  }
  mpEffectChooser->SetEntries(names);
  mpEffectChooser->SetNoEntryText(TString(u"None"));
}

void TMetaDeviceLinkViewCreator::RefreshParameterChooser() {
  if (!mpParameterChooser) return;
  TStringList names;
  names.Append(TString(u"None"));
  const TFilterDevice* pTarget = IsPlaced() ? mpLink->DestinationDevice() : nullptr;
  for (int i = 0; pTarget && i < pTarget->ParameterCount(); ++i) {
    const TFilterDeviceParameter* pParameter = pTarget->Parameter(i);
    // Parameters that are not eligible get no entry, so entry numbers and parameter indices drift
    // apart. ParameterIndex and SetParameterIndex must count with the same test.
    if (IsEligible(pParameter)) names.Append(pParameter->DisplayName());
  }
  mpParameterChooser->SetEntries(names);
}

// ---- values

int32_t TMetaDeviceLinkViewCreator::TrackIndex() const {
  return ChooserIndexOf(mpLink->TrackParameter());
}

void TMetaDeviceLinkViewCreator::SetTrackIndex(int32_t index) {
  // Cleared from the most dependent level upwards, so that an old effect or parameter index is not
  // applied to the new track. Entry 0 becomes -1, the current chain.
  mpLink->ParameterParameter().SetValue(-1.0f);
  mpLink->EffectParameter().SetValue(-1.0f);
  mpLink->TrackParameter().SetValue(float(index - 1));
}

int32_t TMetaDeviceLinkViewCreator::EffectIndex() const {
  return ChooserIndexOf(mpLink->EffectParameter());
}

void TMetaDeviceLinkViewCreator::SetEffectIndex(int32_t index) {
  // The parameter goes first for the same reason: its index means something only for the old
  // effect.
  mpLink->ParameterParameter().SetValue(-1.0f);
  mpLink->EffectParameter().SetValue(float(index - 1));
}

int32_t TMetaDeviceLinkViewCreator::ParameterIndex() const {
  const TFilterDeviceParameter* pTarget = mpLink->DestinationParameter();
  if (!IsEligible(pTarget)) return 0;
  const TFilterDevice* pDevice = mpLink->DestinationDevice();
  // Counts eligible parameters up to the target. If parameters 0, 2 and 3 are eligible, a link to
  // parameter 2 shows entry 2. Entry 0 is "None", so the count starts at 1 for the first hit.
  int32_t entry = 0;
  for (int i = 0; i < pDevice->ParameterCount(); ++i) {
    const TFilterDeviceParameter* pParameter = pDevice->Parameter(i);
    if (IsEligible(pParameter)) ++entry;
    if (pParameter == pTarget) return entry;
  }
  return 0;
}

void TMetaDeviceLinkViewCreator::SetParameterIndex(int32_t index) {
  TFilterDevice* pDevice = mpLink->DestinationDevice();
  int32_t entry = 0;
  // Entry 0 skips the loop and ends at -1 below, as does an entry beyond the last eligible
  // parameter or a missing device.
  for (int i = 0; pDevice && index > 0 && i < pDevice->ParameterCount(); ++i) {
    TFilterDeviceParameter* pParameter = pDevice->Parameter(i);
    // The count goes up only for eligible parameters, because && stops before it otherwise.
    if (IsEligible(pParameter) && ++entry == index) {
      // The link stores the position among all parameters, not the entry: with 0, 2 and 3
      // eligible, entry 3 stores 3 and entry 2 stores 2.
      mpLink->ParameterParameter().SetValue(float(i));
      // Announces the newly chosen target to its own observers, although its value has not
      // changed.
      pParameter->GuiValueObservable().NotifyChange();
      return;
    }
  }
  mpLink->ParameterParameter().SetValue(-1.0f);
}

// ---- observers

void TMetaDeviceLinkViewCreator::ObserveDestinations() {
  // A creator that builds a second row must not register twice, or each notice would run its
  // handler twice.
  if (mObserving) return;
  mObserving = true;
  TMetaDevice* pDevice = Device();
  TFilterDeviceContainer* pChain = pDevice ? pDevice->ParentContainer() : nullptr;
  const TDeviceChainPlace place = TDeviceChainPlace::Of(pChain);
  // Which notices matter depends on where the device sits. A nested chain needs only its own
  // device changes, as its target list has a single entry.
  if (pChain && TDeviceChainPlace::IsNestedInDevice(pChain)) {
    for (TObservable* pNotice :
         {&pChain->DeviceInsertedObservable(), &pChain->DeviceRemovedObservable(),
          &pChain->DeviceMovedObservable()}) {
      pNotice->AddObserver(this, &TMetaDeviceLinkViewCreator::OnChainDevicesChanged);
    }
  } else if (place.mKind == TDeviceChainPlace::kEffectChain) {
    // An effect chain's choosers depend on the owner's chains, on their names and on the devices
    // in the song's instrument chains.
    place.mpOwner->DeviceChainsChangedObservable().AddObserver(
        this, &TMetaDeviceLinkViewCreator::OnChainsChanged);
    place.mpSong->InstrumentChainDevicesChangedBang().AddObserver(
        this, &TMetaDeviceLinkViewCreator::OnChainsChanged);
    place.mpOwner->DeviceChainNameChangedBang().AddObserver(
        this, &TMetaDeviceLinkViewCreator::OnChainNameChanged);
  } else if (TTimelineSong* pSong = TTimelineSong::Of(pChain)) {
    // On a track, the song reports the same three things: tracks, their devices and their names.
    pSong->TracksChangedObservable().AddObserver(this,
                                                 &TMetaDeviceLinkViewCreator::OnChainsChanged);
    pSong->TrackDevicesChangedBang().AddObserver(this,
                                                 &TMetaDeviceLinkViewCreator::OnChainsChanged);
    pSong->TrackNameChangedBang().AddObserver(this,
                                              &TMetaDeviceLinkViewCreator::OnChainNameChanged);
  }
  // The link's own indices are observed wherever the device sits, even when it has no container
  // yet.
  mpLink->TrackParameter().GuiValueObservable().AddObserver(
      this, &TMetaDeviceLinkViewCreator::OnTrackChanged);
  mpLink->EffectParameter().GuiValueObservable().AddObserver(
      this, &TMetaDeviceLinkViewCreator::OnEffectChanged);
  mpLink->ParameterParameter().GuiValueObservable().AddObserver(
      this, &TMetaDeviceLinkViewCreator::OnParameterChanged);
  // Attaches to the current target, since a handler would otherwise do so only at the next change.
  RepointDevice();
  RepointParameter();
}

void TMetaDeviceLinkViewCreator::RepointDevice() {
  TFilterDevice* pDevice = mpLink->DestinationDevice();
  // An unchanged target keeps its observer; adding it again would double the refreshes.
  if (pDevice == mpObservedDevice.Get()) return;
  // The old device must be released before the member is overwritten, as nothing else here
  // remembers it.
  if (mpObservedDevice) mpObservedDevice->TitleChangedBang().RemoveObserverObject(this);
  mpObservedDevice = pDevice;
  if (pDevice) {
    pDevice->TitleChangedBang().AddObserver(this,
                                            &TMetaDeviceLinkViewCreator::OnDeviceNamesChanged);
  }
}

void TMetaDeviceLinkViewCreator::RepointParameter() {
  TFilterDeviceParameter* pParameter = mpLink->DestinationParameter();
  // Works like RepointDevice, but for the display name of the target parameter.
  if (pParameter == mpObservedParameter.Get()) return;
  if (mpObservedParameter) mpObservedParameter->DisplayNameObservable().RemoveObserverObject(this);
  mpObservedParameter = pParameter;
  if (pParameter) {
    pParameter->DisplayNameObservable().AddObserver(
        this, &TMetaDeviceLinkViewCreator::OnParameterNameChanged);
  }
}

void TMetaDeviceLinkViewCreator::RefreshAll() {
  RefreshTargetChooser();
  RefreshEffectChooser();
  RefreshParameterChooser();
}

void TMetaDeviceLinkViewCreator::OnChainsChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Notices of another kind are ignored, so the lists are read after the change is in place. The
  // device may be outside a container at that moment, and then there is nothing to list.
  if (kind == kNotifyAfterChange && IsPlaced()) RefreshAll();
}

void TMetaDeviceLinkViewCreator::OnChainDevicesChanged(TObservable* /*sender*/,
                                                       TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !IsPlaced()) return;
  // Used for nested chains, whose target list does not depend on the devices.
  RefreshEffectChooser();
  RefreshParameterChooser();
}

void TMetaDeviceLinkViewCreator::OnChainNameChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  // Chain names appear only in the track chooser, so the other two are left alone.
  if (kind == kNotifyAfterChange && IsPlaced()) RefreshTargetChooser();
}

void TMetaDeviceLinkViewCreator::OnTrackChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !IsPlaced()) return;
  // A new track can lead to another device and parameter, so the name observers move first and the
  // lists are refilled afterwards.
  RepointDevice();
  RepointParameter();
  RefreshAll();
}

void TMetaDeviceLinkViewCreator::OnEffectChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !IsPlaced()) return;
  // As for a track change, except that the track list does not depend on the effect and stays as
  // it is.
  RepointDevice();
  RepointParameter();
  RefreshEffectChooser();
  RefreshParameterChooser();
}

void TMetaDeviceLinkViewCreator::OnParameterChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  // The list of parameters is the same whichever one is chosen, so only the observed name moves.
  if (kind == kNotifyAfterChange) RepointParameter();
}

void TMetaDeviceLinkViewCreator::OnDeviceNamesChanged(TObservable* /*sender*/,
                                                      TNotificationKind kind) {
  if (kind == kNotifyAfterChange && IsPlaced()) RefreshEffectChooser();
}

void TMetaDeviceLinkViewCreator::OnParameterNameChanged(TObservable* /*sender*/,
                                                        TNotificationKind kind) {
  // Needs no IsPlaced test here, because RefreshParameterChooser makes it and lists only "None"
  // for a device without a container.
  if (kind == kNotifyAfterChange) RefreshParameterChooser();
}

// ---- TMetaDeviceView

TMetaDeviceView::TMetaDeviceView(TMetaDevice* device) : TFilterDeviceView(device) {
  // Creators are made once and in link order, so mCreators[i] serves link i. A link added later
  // would have none.
  for (int32_t i = 0; i < device->LinkCount(); ++i) {
    mCreators.Append(TPtr<TMetaDeviceLinkViewCreator>(new TMetaDeviceLinkViewCreator(this, i)));
  }
}

TMetaDeviceView::~TMetaDeviceView() = default;

// The cast relies on the constructor, which accepts nothing but a TMetaDevice.
TMetaDevice& TMetaDeviceView::MetaDevice() const { return static_cast<TMetaDevice&>(*Device()); }

// Creators that have built no row yet skip this, as do the two refreshes below, so it may be
// called at any stage of building.
void TMetaDeviceView::RefreshTargetChoosers() {
  for (const TPtr<TMetaDeviceLinkViewCreator>& pCreator : mCreators) {
    pCreator->RefreshTargetChooser();
  }
}

void TMetaDeviceView::RefreshEffectChoosers() {
  for (const TPtr<TMetaDeviceLinkViewCreator>& pCreator : mCreators) {
    pCreator->RefreshEffectChooser();
  }
}

void TMetaDeviceView::RefreshParameterChoosers() {
  for (const TPtr<TMetaDeviceLinkViewCreator>& pCreator : mCreators) {
    pCreator->RefreshParameterChooser();
  }
}

// This row, the meter row and the second meter belong to link 0, so the device needs at least one
// link. The methods with an index take that of the link, counted from 0.
TPtr<TRowRack> TMetaDeviceView::CreateDestinationRow() {
  return mCreators[0]->CreateDestinationRow();
}

TPtr<TColumnRack> TMetaDeviceView::CreateLinkColumn(int32_t index) {
  return mCreators[index]->CreateRangeColumn();
}

TPtr<TRowRack> TMetaDeviceView::CreateOutputRow(int32_t index) {
  return mCreators[index]->CreateOutputRow();
}

TPtr<TRowRack> TMetaDeviceView::CreateMeterRow() { return mCreators[0]->CreateMeterRow(); }

TPtr<TAudioMeterView> TMetaDeviceView::CreateLinkMeter(int32_t index) {
  return mCreators[index]->CreateOutputMeter();
}

TPtr<TAudioMeterView> TMetaDeviceView::CreateSecondMeter() {
  return mCreators[0]->CreateSecondMeter();
}

// Value boxes are made by CreateOutputRow and sliders by CreateRangeColumn, so which pair a link
// has depends on what was built for it before.
TFilterDeviceValueBox* TMetaDeviceView::MinValueBox(int32_t index) const {
  return mCreators[index]->MinValueBox();
}

TFilterDeviceValueBox* TMetaDeviceView::MaxValueBox(int32_t index) const {
  return mCreators[index]->MaxValueBox();
}

TFilterDeviceSlider* TMetaDeviceView::LinkMinSlider(int32_t index) const {
  return mCreators[index]->MinSlider();
}

TFilterDeviceSlider* TMetaDeviceView::LinkMaxSlider(int32_t index) const {
  return mCreators[index]->MaxSlider();
}

}  // namespace velmora
