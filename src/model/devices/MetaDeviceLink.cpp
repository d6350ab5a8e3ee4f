/*
 * Turns three stored indices into a live destination parameter. The lookup goes from chain to
 * device to parameter and gives null where an index doesn't fit. A changed index ends in
 * IndexChanged, which resolves anew, moves the name observer to the new destination, hands the Min
 * and Max converters its units and zeroes the levels. Code that moves several indices should go
 * through SetIndices or ClearDestination, because their order keeps half-moved indices from naming
 * a wrong parameter.
 */
#include "model/devices/MetaDeviceLink.h"

#include "foundation/text/ValueText.h"
#include "model/devices/DeviceChainPlace.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/MetaDevice.h"

namespace velmora {

void TSignalScalingNames::Names(TList<TString>& names) {
  for (const char* name : TAudioTypes::kSignalScalingNames) {
    names.Append(TString(name));
  }
}

namespace {

TString LinkParameterName(int index, bool single, const char16_t* singleName,
                          const char16_t* suffix) {
  return single ? TString(singleName) : TString(u"Out") + IntToString(index + 1) + suffix;
}

// The default of -1 lies below the range 0 .. 255 and means "None", so a new link has no
// destination.
TFilterDeviceParameter* NewIndexParameter(const TString& name) {
  return new TFilterDeviceParameter(name, TRange<float>{0.0f, 255.0f}, -1.0f,
                                    TFilterDeviceParameter::kStepped, 0,
                                    TFilterDeviceParameter::kDeviceOnly);
}

TFilterDeviceParameter* NewRangeParameter(const TString& name, float defaultValue) {
  return new TFilterDeviceParameter(name, TRange<float>{0.0f, 1.0f}, defaultValue,
                                    TFilterDeviceParameter::kContinuousParameter, 0,
                                    TFilterDeviceParameter::kDeviceOnly);
}

// Shows an index of 0 .. 255 counted from the first number, -1 as "None".
TPtr<TValueConverter<float>> NewIndexConverter(float first) {
  return TPtr<TValueConverter<float>>(new TSpecialValueValueConverter<float>(
      TRange<float>{first, first + 255.0f}, TString(), TString(), -1.0f, TString(u"None"),
      TString(u"%.0f"), TString(u"%f")));
}

// Compares by address. The -1 for no match can go straight into the Parameter index, where it
// means no destination.
int IndexOfParameter(const TFilterDevice& device, const TFilterDeviceParameter* parameter) {
  for (int i = 0; i < device.ParameterCount(); ++i) {
    if (device.Parameter(i) == parameter) {
      return i;
    }
  }
  return -1;
}

}  // namespace

TMetaDeviceLink::TMetaDeviceLink(TMetaDevice* owner, int index, bool single)
    : mIndex(index),
      mpTrack(NewIndexParameter(LinkParameterName(index, single, u"Dest. Track", u" Track"))),
      mpEffect(NewIndexParameter(LinkParameterName(index, single, u"Dest. Effect", u" Effect"))),
      mpParameter(
          NewIndexParameter(LinkParameterName(index, single, u"Dest. Parameter", u" Parameter"))),
      mpMin(NewRangeParameter(LinkParameterName(index, single, u"Dest. Min", u" Min"), 0.0f)),
      mpMax(NewRangeParameter(LinkParameterName(index, single, u"Dest. Max", u" Max"), 1.0f)),
      mScaling(TAudioTypes::kSignalScalingLinear),
      mpMinConverter(new TValueConverterProxy<float>()),
      mpMaxConverter(new TValueConverterProxy<float>()),
      mOwner(owner) {
  // Tracks are counted from 1 (a stored 0 reads "1"), effects and parameters from 0, so Track
  // needs a converter of its own while the other two share one.
  mpTrack->SetValueConverter(NewIndexConverter(1.0f));
  const TPtr<TValueConverter<float>> indexConverter = NewIndexConverter(0.0f);
  mpEffect->SetValueConverter(indexConverter);
  mpParameter->SetValueConverter(indexConverter);
  mpMin->SetValueConverter(mpMinConverter);
  mpMax->SetValueConverter(mpMaxConverter);
  mpMax->SetAppliesImmediately(1);
  for (TFilterDeviceParameter* pIndex : {mpTrack.Get(), mpEffect.Get(), mpParameter.Get()}) {
    pIndex->GuiValueObservable().AddObserver(this, &TMetaDeviceLink::IndexChanged);
  }
  ResetLevels();
}

TMetaDeviceLink::~TMetaDeviceLink() { DetachAll(); }

// ---- the destination

TFilterDeviceContainer* TMetaDeviceLink::DestinationChain() const {
  const TMetaDevice* pOwner = mOwner.Get();
  if (!pOwner) {
    return nullptr;
  }
  const int track = mpTrack->IndexValue();
  if (mpTrack->GuiValueObservable().Value() >= 0.0f && track != -1 && pOwner->IsInUsableChain()) {
    // Only earlier chains drop out here: with the owner in chain 3, Track 2 gives null while 3 and
    // 4 pass. The order within the own chain is left to DestinationDevice.
    if (pOwner->OnlyDownstreamDestinations() && track < pOwner->OwnChainIndex()) {
      return nullptr;
    }
    return pOwner->ChainAt(track);
  }
  return pOwner->ParentContainer();
}

TFilterDevice* TMetaDeviceLink::DestinationDevice() const {
  const TMetaDevice* pOwner = mOwner.Get();
  if (!pOwner || !pOwner->ParentContainer()) {
    return nullptr;
  }
  const TFilterDeviceContainer* pChain = DestinationChain();
  const int effect = mpEffect->IndexValue();
  if (!pChain || effect < 0 || effect >= pChain->DeviceCount()) {
    return nullptr;
  }
  if (pOwner->OnlyDownstreamDestinations()) {
    const int own = pOwner->OwnChainIndex();
    const int track = mpTrack->IndexValue();
    if (mpTrack->GuiValueObservable().Value() >= 0.0f && track != -1 && track != own) {
      return own < track ? pChain->Device(effect) : nullptr;
    }
    // In the own chain the devices before the owner are refused: with the owner at 2, effects 0
    // and 1 give null, while 2 and up pass, the owner itself included.
    if (effect < pOwner->IndexInContainer()) {
      return nullptr;
    }
  }
  return pChain->Device(effect);
}

TFilterDeviceParameter* TMetaDeviceLink::DestinationParameter() const {
  const TFilterDevice* pDevice = DestinationDevice();
  const int parameter = mpParameter->IndexValue();
  return pDevice && parameter >= 0 && parameter < pDevice->ParameterCount()
             ? pDevice->Parameter(parameter)
             : nullptr;
}

int TMetaDeviceLink::DestinationChainIndex(const TFilterDeviceContainer* chain) const {
  return TDeviceChainPlace::Of(chain).mIndex;
}

void TMetaDeviceLink::SetDestination(TFilterDeviceParameter* parameter) {
  const TMetaDevice* pOwner = mOwner.Get();
  const TFilterDevice* pDevice = parameter ? parameter->FindOwnerFilterDevice() : nullptr;
  const TFilterDeviceContainer* pChain = pDevice ? pDevice->ParentContainer() : nullptr;
  // The chain must belong to a document. An instrument's effect chains sit
  // in a list, so lists are looked past.
  if (!pOwner || !pChain || !pChain->ParentSkippingLists()) {
    ClearDestination();
    return;
  }
  // The own chain is stored as Track -1, not as its number, so the link stays with its owner's
  // chain when the owner moves to another one.
  const bool ownChain = pChain == pOwner->ParentContainer();
  if (!ownChain && !pOwner->IsInUsableChain()) {
    ClearDestination();
    return;
  }
  float track = -1.0f;
  if (!ownChain) {
    const int index = DestinationChainIndex(pChain);
    track = index >= 0 ? float(index) : mpTrack->GuiValueObservable().Value();
  }
  // Parameter 3 of device 2 in the own chain is stored as -1, 2, 3.
  SetIndices(track, float(pDevice->IndexInContainer()), float(IndexOfParameter(*pDevice, parameter)));
}

void TMetaDeviceLink::CopyDestinationFrom(const TMetaDeviceLink& other) {
  if (&other == this) {
    return;
  }
  // The raw indices are copied, not the resolved destination: a Track of -1 now means the chain of
  // this link's owner, which may differ from the other link's.
  SetIndices(other.mpTrack->GuiValueObservable().Value(),
             other.mpEffect->GuiValueObservable().Value(),
             other.mpParameter->GuiValueObservable().Value());
}

void TMetaDeviceLink::SetIndices(float track, float effect, float parameter) {
  // With Parameter at -1 the lookup gives null, so while Track and Effect are partly old and
  // partly new they can't resolve to an unrelated parameter. Parameter comes last and brings the
  // new destination into force in one step.
  mpParameter->SetValue(-1.0f);
  mpTrack->SetValue(track);
  mpEffect->SetValue(effect);
  mpParameter->SetValue(parameter);
}

void TMetaDeviceLink::ClearDestination() {
  // Parameter drops first for the same reason as in SetIndices. Track -1 alone wouldn't clear the
  // link, since it stands for the owner's chain; the -1 in the other two does.
  mpParameter->SetValue(-1.0f);
  mpEffect->SetValue(-1.0f);
  mpTrack->SetValue(-1.0f);
}

TString TMetaDeviceLink::DestinationDescription() const {
  const TFilterDeviceParameter* pParameter = DestinationParameter();
  return pParameter ? pParameter->DisplayName() : TString(u"None");
}

void TMetaDeviceLink::ResolveDestination() {
  TFilterDeviceParameter* pParameter = DestinationParameter();
  if (pParameter == mDestinationParameter.Get()) {
    return;
  }
  // The old observer has to go before the pointer is overwritten, since DetachDestination finds
  // the old parameter through it.
  DetachDestination();
  mDestinationParameter = pParameter;
  if (pParameter) {
    pParameter->DisplayNameObservable().AddObserver(this, &TMetaDeviceLink::DestinationNameChanged);
  }
}

void TMetaDeviceLink::DetachDestination() {
  if (TFilterDeviceParameter* pWatched = mDestinationParameter.Get()) {
    const TObserverDelegate delegate(this, &TMetaDeviceLink::DestinationNameChanged);
    if (pWatched->DisplayNameObservable().HasObserver(delegate)) {
      pWatched->DisplayNameObservable().RemoveObserver(delegate);
    }
  }
  mDestinationParameter = nullptr;
}

void TMetaDeviceLink::UpdateRangeConverters() {
  const TFilterDeviceParameter* pParameter = DestinationParameter();
  // A link can point at its own Min or Max. Their converter is then the very proxy to be set,
  // which as its own target would forward to itself.
  const auto isOwn = [&](const TPtr<TValueConverter<float>>& converter) {
    return converter.Get() == mpMinConverter.Get() || converter.Get() == mpMaxConverter.Get();
  };
  if (pParameter && !isOwn(pParameter->ValueConverter()) &&
      !isOwn(pParameter->EffectiveValueConverter())) {
    mpMinConverter->SetTarget(pParameter->EffectiveValueConverter(), pParameter->Range());
    mpMaxConverter->SetTarget(pParameter->EffectiveValueConverter(), pParameter->Range());
  } else {
    mpMinConverter->SetTarget(nullptr, TRange<float>{0.0f, 1.0f});
    mpMaxConverter->SetTarget(nullptr, TRange<float>{0.0f, 1.0f});
  }
  mRangeConvertersChanged.NotifyChange();
}

void TMetaDeviceLink::ResetLevels() {
  // The two stores are independent, so a reader may see one level already reset and the other not
  // yet.
  mInputLevel.store(0.0f, std::memory_order_relaxed);
  mOutputLevel.store(0.0f, std::memory_order_relaxed);
}

// ---- reactions

void TMetaDeviceLink::IndexChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Before the change the index still holds its old value, so resolving waits for the second
  // notification.
  if (kind != kNotifyAfterChange) {
    return;
  }
  ResolveDestination();
  UpdateRangeConverters();
  ResetLevels();
}

void TMetaDeviceLink::DestinationNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Unlike IndexChanged this leaves the levels alone: a renamed destination is still the same one.
  ResolveDestination();
  UpdateRangeConverters();
}

}  // namespace velmora
