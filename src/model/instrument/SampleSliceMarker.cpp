#include "model/instrument/SampleSliceMarker.h"

#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"

namespace velmora {

TSampleSliceMarker::TSampleSliceMarker(unsigned int position) : mSamplePosition(position) {
  VELMORA_ADD_MEMBER(mSamplePosition, kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TSampleSliceMarker::~TSampleSliceMarker() = default;

TSampleSliceMarkerList::TSampleSliceMarkerList() {
  AddedObservable().AddObserver(this, &TSampleSliceMarkerList::MarkerAdded, kDeliverDirect);
  RemovedObservable().AddObserver(this, &TSampleSliceMarkerList::MarkerRemoved, kDeliverDirect);
  SwappedObservable().AddObserver(this, &TSampleSliceMarkerList::MarkersSwapped, kDeliverDirect);
  UpdateElementName();
}

TSampleSliceMarkerList::~TSampleSliceMarkerList() = default;

TSample* TSampleSliceMarkerList::Sample() const { return dynamic_cast<TSample*>(Parent()); }

TVelmoraInstrument* TSampleSliceMarkerList::Instrument() const {
  const TSample* pSample = Sample();
  return pSample ? pSample->Instrument() : nullptr;
}

void TSampleSliceMarkerList::MarkerAdded(TObservable* sender, int kind) {
  if (kind != kNotifyBeforeChange && kind != kNotifyAfterChange) {
    return;
  }
  mMarkersChanged.Notify(kind);
  if (kind != kNotifyAfterChange) {
    return;
  }
  auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  auto* pMarker = pEvent ? dynamic_cast<TSampleSliceMarker*>(pEvent->Node()) : nullptr;
  if (pMarker) {
    pMarker->SamplePosition().AddObserver(this, &TSampleSliceMarkerList::MarkerMoved, kDeliverDirect);
  }
  if (TSample* pSample = Sample()) {
    pSample->SetSliced(true);
  }
}

void TSampleSliceMarkerList::MarkerRemoved(TObservable* sender, int kind) {
  if (kind != kNotifyBeforeChange && kind != kNotifyAfterChange) {
    return;
  }
  mMarkersChanged.Notify(kind);
  if (kind != kNotifyAfterChange) {
    return;
  }
  auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  auto* pMarker = pEvent ? dynamic_cast<TSampleSliceMarker*>(pEvent->Node()) : nullptr;
  if (pMarker) {
    pMarker->SamplePosition().RemoveObserver(this, &TSampleSliceMarkerList::MarkerMoved);
  }
  TSample* pSample = Sample();
  if (pSample && NodeCount() == 0) {
    pSample->SetSliced(false);
  }
}

void TSampleSliceMarkerList::MarkersSwapped(TObservable* /*sender*/, int kind) {
  if (kind == kNotifyBeforeChange || kind == kNotifyAfterChange) {
    mMarkersChanged.Notify(kind);
  }
}

void TSampleSliceMarkerList::MarkerMoved(TObservable* /*sender*/, int kind) {
  if (kind == kNotifyBeforeChange || kind == kNotifyAfterChange) {
    mMarkersChanged.Notify(kind);
  }
}

void TSampleSliceMarkerList::DeleteAllMarkers(bool adjustReferences) {
  if (NodeCount() == 0) {
    return;
  }
  SetUndoActionName(TString(u"Delete All Markers"));
  THoldCommandQueues hold(this);
  // Slices are the samples behind the first one, which alone is sliced.
  TSample* pSample = Sample();
  TInstrumentSampleGenerator* pGenerator = pSample ? pSample->SampleGenerator() : nullptr;
  const bool ownsSlices = pGenerator && pSample->SampleIndex() == 0;
  while (NodeCount() > 0) {
    const int count = NodeCount();
    if (ownsSlices && count < pGenerator->SampleCount()) {
      pGenerator->Sample(count)->ClearAliasFlag();
      pGenerator->DeleteSample(count, adjustReferences, false);
    }
    RemoveAt(count - 1);
  }
}

}  // namespace velmora
