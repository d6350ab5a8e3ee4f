/*
 * Ties each send output to a receiving chain by index and derives from it the output's target
 * name, its warning and the device's short name. In a track, receivers count from the first send
 * track; elsewhere they are the owner's chain numbers. When chains shift, vanish or swap, the
 * device rewrites the indices so that they keep naming the same chain. Receiver changes, renamed
 * targets and changes to the watched chain list all lead to the same two refreshes, UpdateWarnings
 * and UpdateOutputNames.
 */
#include "model/devices/MultiSendDevice.h"

#include "document/nodes/DocumentRoot.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/TrackFilterDeviceChain.h"

namespace velmora {

namespace {

// The first output's parameters carry the plain name, the others a number:
// "Amount 2".
TString OutputParameterName(const char16_t* name, int index) {
  return index == 0 ? TString(name) : TString(name) + u" " + IntToString(index + 1);
}

// The pointer is weak, so an observable that has died reads as null. Resetting it at the end makes
// a second call harmless.
void Unwatch(TWeakPtr<TObservable>& watched, const TObserverDelegate& delegate) {
  TObservable* pWatched = watched.Get();
  if (pWatched && pWatched->HasObserver(delegate)) {
    pWatched->RemoveObserver(delegate);
  }
  watched = nullptr;
}

}  // namespace

// ---- output

TMultiSendDeviceOutput::TMultiSendDeviceOutput(TMultiSendDevice* owner, int index)
    : mIndex(index),
      mOwner(owner),
      mpAmount(new TFilterDeviceParameter(OutputParameterName(u"Amount", index),
                                          TRange<float>{0.0f, 1.0f}, 1.0f,
                                          TFilterDeviceParameter::kContinuousParameter, 0,
                                          TFilterDeviceParameter::kMixerAndDevice)),
      mpPanning(new TFilterDeviceParameter(OutputParameterName(u"Panning", index),
                                           TRange<float>{0.0f, 1.0f}, 0.5f,
                                           TFilterDeviceParameter::kContinuousParameter, 1,
                                           TFilterDeviceParameter::kDeviceOnly)),
      mpReceiver(new TFilterDeviceParameter(OutputParameterName(u"Receiver", index),
                                            TRange<float>{0.0f, 255.0f}, 0.0f,
                                            TFilterDeviceParameter::kStepped, 0,
                                            TFilterDeviceParameter::kDeviceOnly)),
      mMuteSource(true) {
  mpAmount->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  mpPanning->SetValueConverter(new TPanValueConverter());
  // A send whose receiver track was deleted holds -1.
  mpReceiver->SetNoneAllowed(true);
  // Both handlers answer the same change and differ only in whether warnings or names are
  // refreshed first. Each goes through the owner and covers all outputs, since the short name
  // joins the names of all of them.
  TObservable& receiver = mpReceiver->GuiValueObservable();
  receiver.AddObserver(this, &TMultiSendDeviceOutput::ReceiverChangedWarningsFirst);
  receiver.AddObserver(this, &TMultiSendDeviceOutput::ReceiverChangedNamesFirst);
}

TMultiSendDeviceOutput::~TMultiSendDeviceOutput() { DetachAll(); }

TFilterDeviceContainer* TMultiSendDeviceOutput::Target() const {
  const TMultiSendDevice* pOwner = mOwner.Get();
  if (!pOwner) {
    return nullptr;
  }
  const TDeviceChainPlace place = pOwner->OwnPlace();
  const int receiver = ReceiverIndex();
  if (place.mKind == place.kTrackChain) {
    // Send tracks follow the master track.
    const int sends = place.mpSong->MasterAndSendTrackCount() - 1;
    // With 8 sequencer tracks the master is chain 8 and receiver 0 leads to chain 9. With two send
    // tracks, receivers 0 and 1 are valid, while -1 and 2 give null.
    return receiver >= 0 && receiver < sends
               ? place.ChainAt(place.mpSong->SequencerTrackCount() + 1 + receiver)
               : nullptr;
  }
  return place.ChainAt(receiver);
}

TObservableBaseType<TString>* TMultiSendDeviceOutput::TargetNameSource(
    const TDeviceChainPlace& place) const {
  // Target() works out the place itself, so the one passed in must be the owner's present place.
  const TFilterDeviceContainer* pTarget = Target();
  if (!pTarget) {
    return nullptr;
  }
  if (place.mKind == place.kTrackChain) {
    auto* pTrack = dynamic_cast<TTrack*>(pTarget->ParentSkippingLists());
    return pTrack ? &pTrack->NameObservable() : nullptr;
  }
  return place.mpOwner->DeviceChainName(ReceiverIndex());
}

void TMultiSendDeviceOutput::UpdateTargetName() {
  const TMultiSendDevice* pOwner = mOwner.Get();
  TObservableBaseType<TString>* pName = pOwner ? TargetNameSource(pOwner->OwnPlace()) : nullptr;
  TString name;
  if (pName) {
    name = pName->Value();
    // Each occurrence goes, whatever its case: "Track 02" becomes "02" and "Backtrack" becomes
    // "Back". If nothing is left, ReceiverNames shows the receiver's number instead.
    name.RemoveAllNoCase(TString(u"Track"));
    name.RemoveAllNoCase(TString(u"FX Chain"));
    name.Trim();
  }
  WatchTargetName(pName);
  mTargetName = name;
}

void TMultiSendDeviceOutput::WatchTargetName(TObservableBaseType<TString>* name) {
  // Leaving early for the same name keeps the observer from being added twice, and leaves it
  // untouched when that name's own notification led here.
  if (name == mWatchedName.Get()) {
    return;
  }
  const TObserverDelegate delegate(this, &TMultiSendDeviceOutput::TargetNameChanged);
  if (TObservableBaseType<TString>* pWatched = mWatchedName.Get();
      pWatched && pWatched->HasObserver(delegate)) {
    pWatched->RemoveObserver(delegate);
  }
  mWatchedName = name;
  if (name) {
    name->AddObserver(delegate);
  }
}

void TMultiSendDeviceOutput::UpdateWarning() {
  const TMultiSendDevice* pOwner = mOwner.Get();
  const TDeviceChainPlace place = pOwner ? pOwner->OwnPlace() : TDeviceChainPlace();
  const bool hasTarget = Target() != nullptr;
  const int receiver = ReceiverIndex();
  const char16_t* warning = u"";
  if (place.mKind == place.kTrackChain) {
    // With 8 sequencer tracks the first send is chain 9, so a device on chain 10 has ownSend 1:
    // receiver 1 is itself, 0 lies before it and 2 is allowed.
    const int firstSend = place.mpSong->SequencerTrackCount() + 1;
    // The device's own place among the send tracks; below 0 on a
    // sequencer or the master track, which may send to every send track.
    const int ownSend = place.mIndex - firstSend;
    if (!hasTarget) {
      // Three causes are told apart in turn: the song has no send track at all, the index points
      // past the last one, or it is -1 because the receiver was deleted.
      warning = place.mpSong->MasterAndSendTrackCount() <= 1 ? u"No send tracks available."
                : receiver >= 0                               ? u"Linked send track does not exist."
                                                              : u"Linked send track was deleted.";
    } else if (ownSend >= 0 && ownSend == receiver) {
      warning = u"Sending a send to itself is not allowed.";
    } else if (ownSend >= 0 && ownSend > receiver) {
      warning = u"Sending to a previous send track is not allowed.";
    }
  } else if (place.mKind == place.kEffectChain) {
    // Here receiver and place.mIndex use the same numbering, so they are compared without the
    // offset that send tracks need.
    if (!hasTarget) {
      warning = receiver >= 0 ? u"Linked FX chain does not exist." : u"Linked FX chain was deleted.";
    } else if (receiver == place.mIndex) {
      warning = u"Sending to same FX chain is not allowed.";
    } else if (receiver < place.mIndex) {
      warning = u"Sending to a previous FX chain is not allowed.";
    }
  }
  // Set even when the text is empty, so that a warning disappears once its cause is gone.
  mWarning = ExpandProductMacros(TString(warning));
}

void TMultiSendDeviceOutput::ReceiverChangedWarningsFirst(TObservable* /*sender*/,
                                                          TNotificationKind kind) {
  if (TMultiSendDevice* pOwner = mOwner.Get(); pOwner && kind == kNotifyAfterChange) {
    pOwner->UpdateWarnings();
    pOwner->UpdateOutputNames();
  }
}

void TMultiSendDeviceOutput::ReceiverChangedNamesFirst(TObservable* /*sender*/,
                                                       TNotificationKind kind) {
  if (TMultiSendDevice* pOwner = mOwner.Get(); pOwner && kind == kNotifyAfterChange) {
    pOwner->UpdateOutputNames();
    pOwner->UpdateWarnings();
  }
}

void TMultiSendDeviceOutput::TargetNameChanged(TObservable* sender, TNotificationKind kind) {
  ReceiverChangedNamesFirst(sender, kind);
}

// ---- device

TMultiSendDevice::TMultiSendDevice(const TString& typeName, int outputCount)
    : TEffectDevice(typeName, TString(), TString()), mSmoothParameterChanges(true) {
  for (int i = 0; i < outputCount; ++i) {
    // The parameters an output makes aren't registered here; that is left to the Add... methods
    // further down.
    mOutputs.Append(TPtr<TMultiSendDeviceOutput>(new TMultiSendDeviceOutput(this, i)));
  }
  UpdateElementName();
}

TMultiSendDevice::~TMultiSendDevice() { DetachAll(); }

TDeviceChainPlace TMultiSendDevice::OwnPlace() const {
  return TDeviceChainPlace::Of(ParentContainer());
}

void TMultiSendDevice::UpdateWarnings() {
  for (const TPtr<TMultiSendDeviceOutput>& pOutput : mOutputs) {
    pOutput->UpdateWarning();
  }
}

void TMultiSendDevice::UpdateOutputNames() {
  for (const TPtr<TMultiSendDeviceOutput>& pOutput : mOutputs) {
    pOutput->UpdateTargetName();
  }
  // Comes after the loop because ReceiverNames reads the target names just refreshed. One output
  // to "Reverb" and one with receiver 2 and an empty target name give "#S>Reverb,03"; with all
  // receivers at -1 it is "#S>None".
  SetShortName(TString(u"#S>") + ReceiverNames());
}

TString TMultiSendDevice::ReceiverNames() const {
  TString names;
  for (const TPtr<TMultiSendDeviceOutput>& pOutput : mOutputs) {
    const int receiver = pOutput->ReceiverIndex();
    // A deleted receiver is left out; counted from 1 it would otherwise show as "00".
    if (receiver == -1) {
      continue;
    }
    TString name = pOutput->TargetNameObservable().Value();
    if (name.IsEmpty()) {
      // Shown from 1; a stored index at the top of int shows as the last.
      name = UIntToString(unsigned(receiver) + 1u, TString(u"%.2u"));
    }
    if (!names.IsEmpty()) {
      names.AppendChar(u',');
    }
    names.Append(name);
  }
  return names.IsEmpty() ? TString(u"None") : names;
}

// ---- keeping the receivers

int TMultiSendDevice::ReceiverSpaceIndex(int chain) const {
  const TDeviceChainPlace place = OwnPlace();
  // Sequencer tracks and the master come out below 0: with 8 sequencer tracks, chain 9 gives 0,
  // the master at 8 gives -1 and chain 3 gives -6.
  return place.mKind == place.kTrackChain ? chain - place.mpSong->SequencerTrackCount() - 1
                                          : chain;
}

void TMultiSendDevice::ChainsShifted(const TIndexRange& chains, int delta) {
  const TIndexRange range{ReceiverSpaceIndex(chains.mMin), ReceiverSpaceIndex(chains.mMax)};
  // A shift that begins at a sequencer track or the master starts below 0 and is skipped:
  // receivers count from the first send track, so they stay right when all sends move together. A
  // shift down must start above 0, since receiver 0 moved by -1 would turn into the mark for a
  // deleted receiver.
  if (!((delta > 0 && range.mMin >= 0) || (delta < 0 && range.mMin > 0))) {
    return;
  }
  for (const TPtr<TMultiSendDeviceOutput>& pOutput : mOutputs) {
    const int receiver = pOutput->ReceiverIndex();
    if (receiver != -1 && receiver >= range.mMin && receiver <= range.mMax) {
      // The range holds the indices from before the move. With 8 sequencer tracks, chains 10 .. 12
      // shifted by -1 are receivers 1 .. 3, which become 0 .. 2.
      pOutput->ReceiverParameter().SetValue(float(receiver + delta));
    }
  }
}

void TMultiSendDevice::ChainRemoved(int chain) {
  const int removed = ReceiverSpaceIndex(chain);
  for (const TPtr<TMultiSendDeviceOutput>& pOutput : mOutputs) {
    if (pOutput->ReceiverIndex() == removed) {
      // Receivers behind the removed chain are left to ChainsShifted, which has to come
      // afterwards: if it ran first, the next chain's receiver would already hold the removed
      // number and be cleared here.
      pOutput->ReceiverParameter().SetValue(-1.0f);
    }
  }
}

void TMultiSendDevice::ChainsSwapped(int chainA, int chainB) {
  const int a = ReceiverSpaceIndex(chainA);
  const int b = ReceiverSpaceIndex(chainB);
  for (const TPtr<TMultiSendDeviceOutput>& pOutput : mOutputs) {
    // Read once per output, so a receiver just moved from a to b isn't moved back. With a = 0 and
    // b = 2, receiver 0 becomes 2, 2 becomes 0 and 1 stays.
    const int receiver = pOutput->ReceiverIndex();
    if (receiver == a || receiver == b) {
      pOutput->ReceiverParameter().SetValue(float(receiver == a ? b : a));
    }
  }
}

// ---- document node

void TMultiSendDevice::AttachedToDocumentRoot(TDocumentRoot* root) {
  if (TTimelineSong* pSong = dynamic_cast<TTimelineSong*>(root)) {
    // Without this, attaching again could leave the observers of a former place in force beside
    // the new ones.
    StopWatchingTargets();
    const TDeviceChainPlace place = OwnPlace();
    TObservable* pList = nullptr;
    TObservable* pNames = nullptr;
    // By the chain's kind: the song may number a track it takes in later.
    if (dynamic_cast<TTrackFilterDeviceChain*>(ParentContainer())) {
      pList = &pSong->TracksChangedObservable();
      pNames = &pSong->TrackNameChangedBang();
    } else if (place.mKind == place.kEffectChain) {
      pList = &place.mpOwner->DeviceChainsChangedObservable();
      pNames = &place.mpOwner->DeviceChainNameChangedBang();
    }
    if (pList) {
      pList->AddObserver(this, &TMultiSendDevice::TargetsChanged);
      pNames->AddObserver(this, &TMultiSendDevice::TargetsChanged);
      // Remembered so that StopWatchingTargets can unhook them without asking for the device's
      // place, which may be a different one by then.
      mWatchedList = pList;
      mWatchedNames = pNames;
    }
  }
  UpdateWarnings();
  UpdateOutputNames();
}

void TMultiSendDevice::DetachedFromDocumentRoot(TDocumentRoot* formerRoot) {
  if (dynamic_cast<TTimelineSong*>(formerRoot)) {
    StopWatchingTargets();
  }
}

void TMultiSendDevice::StopWatchingTargets() {
  const TObserverDelegate delegate(this, &TMultiSendDevice::TargetsChanged);
  Unwatch(mWatchedList, delegate);
  Unwatch(mWatchedNames, delegate);
}

void TMultiSendDevice::TargetsChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The texts are renewed before the notification, so observers of mTargetsChanged find the new
  // names and warnings.
  UpdateWarnings();
  UpdateOutputNames();
  mTargetsChanged.NotifyChange();
}

void TMultiSendDevice::LoadingEnds(bool success) {
  // The base class finishes first; the refresh then runs whether or not loading succeeded.
  TEffectDevice::LoadingEnds(success);
  UpdateWarnings();
  UpdateOutputNames();
}

// ---- registration

TString TMultiSendDevice::OutputMemberName(int index, const char16_t* name) const {
  // A single output gives "mSendAmount", several give "mOut1SendAmount", "mOut2SendAmount" and so
  // on. The number of sends must therefore be settled before the first member is registered.
  return SendCount() < 2 ? TString(u"m") + name
                         : TString(u"mOut") + IntToString(index + 1) + name;
}

void TMultiSendDevice::AddSendAmountParameter(int index) {
  RegisterParameter(&AmountParameter(index), OutputMemberName(index, u"SendAmount"));
}

void TMultiSendDevice::AddSendPanParameter(int index) {
  RegisterParameter(&PanningParameter(), OutputMemberName(index, u"SendPan"));
}

void TMultiSendDevice::AddDestSendTrackParameter(int index) {
  RegisterParameter(&ReceiverParameter(index), OutputMemberName(index, u"DestSendTrack"));
}

void TMultiSendDevice::AddMuteSourceParameter(int index) {
  // The switch is a plain member, not a device parameter like the amount and the receiver, but its
  // name is built in the same way.
  AddMember(&MuteSourceObservable(index), MemberElementName(OutputMemberName(index, u"MuteSource")),
            kMemberWritten | kMemberUndoable);
}

void TMultiSendDevice::RegisterSmoothParameterChanges() {
  VELMORA_ADD_MEMBER(mSmoothParameterChanges, kMemberWritten | kMemberUndoable);
}

}  // namespace velmora
