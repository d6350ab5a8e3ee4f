/*
 * Keeps a device's links pointing at the right parameters while the song around them changes. A
 * link stores its destination as Track, Effect and Parameter indices, where a negative Track means
 * the device's own chain. Structural edits arrive as shift, remove and swap calls, which rewrite
 * the indices through ChangeIndices; changes to device lists arrive as notices, which resolve the
 * unchanged indices again. Attaching to a song picks the notice to watch, and detaching drops it.
 * Copying records the indices first, so that PrepareAsPresetCopy can put them back later.
 */
#include "model/devices/MetaDevice.h"

#include "document/nodes/DocumentRoot.h"
#include "foundation/text/ValueText.h"
#include "model/devices/DeviceChainPlace.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/TrackFilterDeviceChain.h"

namespace velmora {

namespace {

bool InRange(int index, const TFilterDevice::TIndexRange& range) {
  return index >= range.mMin && index <= range.mMax;
}

float TrackValue(const TMetaDeviceLink& link) {
  return link.TrackParameter().GuiValueObservable().Value();
}

int TrackIndex(const TMetaDeviceLink& link) { return link.TrackParameter().IndexValue(); }

int EffectIndex(const TMetaDeviceLink& link) { return link.EffectParameter().IndexValue(); }

// Parameter and Effect := -1, in that order.
void ClearDevice(TMetaDeviceLink& link) {
  link.ParameterParameter().SetValue(-1.0f);
  link.EffectParameter().SetValue(-1.0f);
}

// A device that another device holds as its compare preset A or B.
bool IsComparePreset(const TFilterDevice& device) {
  // The nearest enclosing device settles the answer, yes or no; devices further up are not asked.
  for (const TDocumentNode* pNode = device.Parent(); pNode; pNode = pNode->Parent()) {
    if (const auto* pOwner = dynamic_cast<const TFilterDevice*>(pNode)) {
      return pOwner->ComparePresetDeviceA() == &device || pOwner->ComparePresetDeviceB() == &device;
    }
  }
  return false;
}

}  // namespace

// Each link's Track, Effect and Parameter report to LinkIndexChanged, while Min and Max do not, so
// moving a range limit neither renames the device nor selects its chain. The concrete device still
// has to register the link's members through the Add methods.
TMetaDevice::TMetaDevice(const TString& typeName, const TString& displayName,
                         const TString& shortName, int linkCount)
    : TEffectDevice(typeName, displayName, shortName) {
  for (int i = 0; i < linkCount; ++i) {
    const TPtr<TMetaDeviceLink> pLink(new TMetaDeviceLink(this, i, linkCount == 1));
    for (TFilterDeviceParameter* pIndex :
         {&pLink->TrackParameter(), &pLink->EffectParameter(), &pLink->ParameterParameter()}) {
      pIndex->GuiValueObservable().AddObserver(this, &TMetaDevice::LinkIndexChanged);
    }
    mLinks.Append(pLink);
  }
  UpdateElementName();
}

TMetaDevice::~TMetaDevice() { DetachAll(); }

// ---- place

TDeviceChainPlace TMetaDevice::OwnPlace() const { return TDeviceChainPlace::Of(ParentContainer()); }

bool TMetaDevice::IsInUsableChain() const {
  const TFilterDeviceContainer* pChain = ParentContainer();
  return pChain && !TDeviceChainPlace::IsNestedInDevice(pChain);
}

int TMetaDevice::OwnChainIndex() const { return OwnPlace().mIndex; }

TFilterDeviceContainer* TMetaDevice::ChainAt(int index) const { return OwnPlace().ChainAt(index); }

// Compares addresses, so an equally named parameter of another device does not match.
bool TMetaDevice::OwnsParameter(const TFilterDeviceParameter* parameter,
                                bool withMinAndMax) const {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    if (parameter == &pLink->TrackParameter() || parameter == &pLink->EffectParameter() ||
        parameter == &pLink->ParameterParameter() ||
        (withMinAndMax &&
         (parameter == &pLink->MinParameter() || parameter == &pLink->MaxParameter()))) {
      return true;
    }
  }
  return false;
}

// ---- refreshing

void TMetaDevice::UpdateShortName() { SetShortName(TString(u"*META")); }

// Every link is resolved before the two virtual hooks run, so an override can read all the
// destinations, not just the first ones.
void TMetaDevice::RefreshDestinations() {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    pLink->ResolveDestination();
  }
  UpdateShortName();
  DestinationsRefreshed();
}

void TMetaDevice::RefreshRangeConverters() {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    pLink->UpdateRangeConverters();
  }
  DestinationsRefreshed();
}

void TMetaDevice::LinkIndexChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The notice before the change is dropped, so the hooks below see the new index.
  if (kind != kNotifyAfterChange) {
    return;
  }
  UpdateShortName();
  DestinationsRefreshed();
  if (TTimelineSong* pSong = TTimelineSong::Of(this)) {
    pSong->SelectDeviceChainOfDevice(this);
  }
}

// DestinationsRefreshed runs twice for one notice, once from each refresh, so an override must
// bear being called twice in a row.
void TMetaDevice::DocumentDevicesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    RefreshDestinations();
    RefreshRangeConverters();
  }
}

// ---- document node

void TMetaDevice::ParentWillBeCleared() {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    pLink->DetachDestination();
  }
}

void TMetaDevice::AttachedToDocumentRoot(TDocumentRoot* root) {
  TTimelineSong* pSong = dynamic_cast<TTimelineSong*>(root);
  if (!pSong) {
    return;
  }
  RefreshDestinations();
  RefreshRangeConverters();
  // Dropping the former watch first keeps a device that is attached again from observing two
  // notices at once.
  StopWatchingDevices();
  TFilterDeviceContainer* pChain = ParentContainer();
  TObservable* pDevices = nullptr;
  // Nesting is tested first: a device inside another device watches just the list of the chain it
  // sits in, while the other two cases watch a notice of the whole song.
  if (pChain && TDeviceChainPlace::IsNestedInDevice(pChain)) {
    pDevices = &pChain->DevicesChangedObservable();
  } else if (dynamic_cast<TTrackFilterDeviceChain*>(pChain)) {
    // By the chain's kind: the song may number a track it takes in later.
    pDevices = &pSong->TrackDevicesChangedBang();
  } else if (OwnPlace().mKind == TDeviceChainPlace::kEffectChain) {
    pDevices = &pSong->InstrumentChainDevicesChangedBang();
  }
  if (pDevices) {
    pDevices->AddObserver(this, &TMetaDevice::DocumentDevicesChanged);
    mWatchedDevices = pDevices;
  }
}

void TMetaDevice::DetachedFromDocumentRoot(TDocumentRoot* formerRoot) {
  if (dynamic_cast<TTimelineSong*>(formerRoot)) {
    StopWatchingDevices();
  }
}

void TMetaDevice::StopWatchingDevices() {
  // The reference is weak: if the watched object is already gone there is nothing to remove, and
  // only the member is reset.
  if (TObservable* pWatched = mWatchedDevices.Get()) {
    const TObserverDelegate delegate(this, &TMetaDevice::DocumentDevicesChanged);
    if (pWatched->HasObserver(delegate)) {
      pWatched->RemoveObserver(delegate);
    }
  }
  mWatchedDevices = nullptr;
}

void TMetaDevice::LoadingEnds(bool success) {
  TEffectDevice::LoadingEnds(success);
  RefreshDestinations();
  RefreshRangeConverters();
}

// ---- keeping the indices

bool TMetaDevice::IsInOwnChain(const TMetaDeviceLink& link) const {
  const int track = TrackIndex(link);
  return TrackValue(link) < 0.0f || track == -1 || track == OwnChainIndex();
}

template <typename TChange>
void TMetaDevice::ChangeIndices(TMetaDeviceLink& link, TChange change) {
  link.DestinationChangedBang().NotifyBeforeChange();
  change();
  link.DestinationChangedBang().NotifyAfterChange();
  link.ResetLevels();
}

void TMetaDevice::ChainsShifted(const TIndexRange& chains, int delta) {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    const float track = TrackValue(*pLink);
    // With chains 2 to 5 shifted by 1, Track 3 becomes 4. A negative Track stays, as it means the
    // own chain wherever that moves.
    if (track >= 0.0f && InRange(TrackIndex(*pLink), chains)) {
      ChangeIndices(*pLink, [&] { pLink->TrackParameter().SetValue(track + float(delta)); });
    }
  }
}

// Links to later chains are not renumbered here; that takes a ChainsShifted call.
void TMetaDevice::ChainRemoved(int chain) {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    if (TrackIndex(*pLink) == chain) {
      ChangeIndices(*pLink, [&] { pLink->ClearDestination(); });
    }
  }
}

void TMetaDevice::ChainsSwapped(int chainA, int chainB) {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    // Read before the change, so the choice rests on the old index: swapping 1 and 4 sends a link
    // on 1 to 4 and a link on 4 to 1.
    const int track = TrackIndex(*pLink);
    if (track == chainA || track == chainB) {
      ChangeIndices(*pLink, [&] {
        pLink->TrackParameter().SetValue(float(track == chainA ? chainB : chainA));
      });
    }
  }
  // Resets the links that did not move as well.
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    pLink->ResetLevels();
  }
}

void TMetaDevice::DevicesShifted(const TIndexRange& devices, int delta) {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    const int effect = EffectIndex(*pLink);
    // With devices 3 to 6 shifted by -1, a link in the own chain goes from Effect 4 to 3.
    if (IsInOwnChain(*pLink) && InRange(effect, devices)) {
      ChangeIndices(*pLink, [&] { pLink->EffectParameter().SetValue(float(effect + delta)); });
    }
  }
}

void TMetaDevice::DeviceRemoved(int device) {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    if (IsInOwnChain(*pLink) && EffectIndex(*pLink) == device) {
      ChangeIndices(*pLink, [&] { ClearDevice(*pLink); });
    }
  }
}

void TMetaDevice::DevicesSwapped(int deviceA, int deviceB) {
  // Membership is settled once, before the first change, so both loops below work on the same
  // links.
  TList<TMetaDeviceLink*> ownChainLinks;
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    if (IsInOwnChain(*pLink)) {
      ownChainLinks.Append(pLink.Get());
    }
  }
  for (TMetaDeviceLink* pLink : ownChainLinks) {
    const int effect = EffectIndex(*pLink);
    if (effect == deviceA || effect == deviceB) {
      ChangeIndices(*pLink, [&] {
        pLink->EffectParameter().SetValue(float(effect == deviceA ? deviceB : deviceA));
      });
    }
  }
  for (TMetaDeviceLink* pLink : ownChainLinks) {
    pLink->ResetLevels();
  }
}

// The counterpart of DevicesShifted for a chain given by number. A link that names its own chain
// by number matches both methods, so one move must reach the device through only one of them, or
// Effect shifts twice.
void TMetaDevice::DevicesShiftedInChain(int chain, const TIndexRange& devices, int delta) {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    const int effect = EffectIndex(*pLink);
    if (TrackValue(*pLink) >= 0.0f && TrackIndex(*pLink) == chain && InRange(effect, devices)) {
      ChangeIndices(*pLink, [&] { pLink->EffectParameter().SetValue(float(effect + delta)); });
    }
  }
}

void TMetaDevice::DeviceRemovedInChain(int chain, int device) {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    if (TrackIndex(*pLink) == chain && EffectIndex(*pLink) == device) {
      ChangeIndices(*pLink, [&] { ClearDevice(*pLink); });
    }
  }
}

void TMetaDevice::DevicesSwappedInChain(int chain, int deviceA, int deviceB) {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    const int effect = EffectIndex(*pLink);
    if (TrackIndex(*pLink) == chain && (effect == deviceA || effect == deviceB)) {
      ChangeIndices(*pLink, [&] {
        pLink->EffectParameter().SetValue(float(effect == deviceA ? deviceB : deviceA));
      });
    }
  }
  // Unlike ChainsSwapped, only links into the given chain are reset, moved or not.
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    if (TrackIndex(*pLink) == chain) {
      pLink->ResetLevels();
    }
  }
}

// ---- options, copies and presets

void TMetaDevice::ResetOptions() {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    pLink->ScalingObservable().SetEnumValue(TAudioTypes::kSignalScalingLinear);
  }
}

void TMetaDevice::CopiedFrom(TFilterDevice* source) {
  const auto* pSource = dynamic_cast<const TMetaDevice*>(source);
  // The test below uses the source's chain, not the copy's, since the copied indices were meant
  // relative to the source. A source that is no TMetaDevice gives -1.
  const int sourceChain = pSource ? pSource->OwnChainIndex() : -1;
  mIndicesOfSource.ClearCount();
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    for (TFilterDeviceParameter* pIndex :
         {&pLink->TrackParameter(), &pLink->EffectParameter(), &pLink->ParameterParameter()}) {
      // Recorded for every link before any clearing, three values each: link i has Track at 3 * i,
      // Effect at 3 * i + 1 and Parameter at 3 * i + 2.
      mIndicesOfSource.Append(pIndex->GuiValueObservable().Value());
    }
    const int track = TrackIndex(*pLink);
    if (TrackValue(*pLink) < 0.0f || track == -1 || track == sourceChain) {
      ChangeIndices(*pLink, [&] { pLink->ClearDestination(); });
    }
  }
}

void TMetaDevice::ClearDeviceLinks() {
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    // The sign alone decides: a Track of 0 or more is cleared, while a link with -1 stays.
    if (TrackIndex(*pLink) >= 0) {
      ChangeIndices(*pLink, [&] { pLink->ClearDestination(); });
    }
  }
}

void TMetaDevice::PrepareAsPresetCopy(bool flag) {
  if (!flag) {
    // A compare preset stands for the device itself and follows its moves:
    // it keeps the links the copy dropped, or recalling it would clear them.
    for (int i = 0; i < LinkCount() && 3 * i + 2 < mIndicesOfSource.Count(); ++i) {
      TMetaDeviceLink& link = Link(i);
      ChangeIndices(link, [&] {
        link.SetIndices(mIndicesOfSource[3 * i], mIndicesOfSource[3 * i + 1],
                        mIndicesOfSource[3 * i + 2]);
      });
    }
    // The recorded indices serve once; a second call finds none and changes nothing.
    mIndicesOfSource.ClearCount();
    return;
  }
  // A compare preset read with its song is stripped when the song is saved
  // next: its destinations are still its own.
  if (IsComparePreset(*this)) {
    return;
  }
  for (const TPtr<TMetaDeviceLink>& pLink : mLinks) {
    for (TFilterDeviceParameter* pIndex :
         {&pLink->ParameterParameter(), &pLink->EffectParameter(), &pLink->TrackParameter()}) {
      // The parameters are taken out of the device's child nodes rather than set to -1. The parent
      // test passes over those never registered or already removed, so a repeated call does no
      // harm.
      if (pIndex->Parent() == this) {
        RemoveChildNode(pIndex);
      }
    }
  }
}

// ---- registration

TString TMetaDevice::FirstLinkMemberName(const char16_t* part) const {
  return (LinkCount() > 1 ? TString(u"mOut1") : TString(u"mDest")) + part;
}

void TMetaDevice::RegisterLinkParameter(TFilterDeviceParameter& parameter, const char16_t* part) {
  RegisterParameter(&parameter, FirstLinkMemberName(part));
}

void TMetaDevice::AddDestTrackParameter() { RegisterLinkParameter(Link(0).TrackParameter(), u"Track"); }

void TMetaDevice::AddDestEffectParameter() {
  RegisterLinkParameter(Link(0).EffectParameter(), u"Effect");
}

void TMetaDevice::AddDestParameterParameter() {
  RegisterLinkParameter(Link(0).ParameterParameter(), u"Parameter");
}

void TMetaDevice::AddDestMinParameter() { RegisterLinkParameter(Link(0).MinParameter(), u"Min"); }

void TMetaDevice::AddDestMaxParameter() { RegisterLinkParameter(Link(0).MaxParameter(), u"Max"); }

void TMetaDevice::AddOutputLinkMembers(int index) {
  TMetaDeviceLink& link = Link(index);
  // Indices count from 0 and names from 1: index 0 gives "mOut1DestTrack" and "mOut1Min". Only the
  // three destination indices carry "Dest", so these names differ from those of
  // FirstLinkMemberName.
  const TString out = TString(u"mOut") + IntToString(index + 1);
  RegisterParameter(&link.TrackParameter(), out + u"DestTrack");
  RegisterParameter(&link.EffectParameter(), out + u"DestEffect");
  RegisterParameter(&link.ParameterParameter(), out + u"DestParameter");
  RegisterParameter(&link.MinParameter(), out + u"Min");
  RegisterParameter(&link.MaxParameter(), out + u"Max");
  AddMember(&link.ScalingObservable(), MemberElementName(out + u"Scaling"),
            kMemberWritten | kMemberUndoable);
}

void TMetaDevice::AddDestScalingParameter() {
  // Scaling is an observable and not a device parameter, so it is added as a plain member, with
  // flags that have it written and undoable.
  AddMember(&Link(0).ScalingObservable(), MemberElementName(FirstLinkMemberName(u"Scaling")),
            kMemberWritten | kMemberUndoable);
}

}  // namespace velmora
