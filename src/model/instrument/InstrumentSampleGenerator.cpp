#include "model/instrument/InstrumentSampleGenerator.h"

#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

TInstrumentSampleGenerator::TInstrumentSampleGenerator() : mpSamples(new TDocumentList<TSample>()) {
  AddChildNode(mpSamples.Get(), MemberElementName(u"mpSamples"), kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mSelectedSampleIndex, kMemberWritten);
  // Samples must know their places at once (a slice loaded next needs its
  // own), also while the file handler loads in its thread.
  mpSamples->AddedObservable().AddObserver(this, &TInstrumentSampleGenerator::SamplesChanged, kDeliverDirect);
  mpSamples->RemovedObservable().AddObserver(this, &TInstrumentSampleGenerator::SamplesChanged, kDeliverDirect);
  mpSamples->SwappedObservable().AddObserver(this, &TInstrumentSampleGenerator::SamplesChanged, kDeliverDirect);
  UpdateElementName();
}

TInstrumentSampleGenerator::~TInstrumentSampleGenerator() = default;

TVelmoraInstrument* TInstrumentSampleGenerator::Instrument() const {
  return dynamic_cast<TVelmoraInstrument*>(ParentSkippingLists());
}

bool TInstrumentSampleGenerator::HasSampleData() const {
  for (int i = 0; i < SampleCount(); ++i) {
    if (Sample(i)->HasSampleData()) {
      return true;
    }
  }
  return false;
}

bool TInstrumentSampleGenerator::IsSliced() const { return HasSampleData() && Sample(0)->IsSliced(); }

TSample* TInstrumentSampleGenerator::SelectedSample() const {
  const int index = mSelectedSampleIndex;
  return index >= 0 && index < SampleCount() ? Sample(index) : nullptr;
}

void TInstrumentSampleGenerator::SetSelectedSampleIndex(int index) {
  mSelectedSampleIndex = index;
  RefreshSelectedSample();
}

void TInstrumentSampleGenerator::RefreshSelectedSample() {
  TSample* pSelected = SelectedSample();
  if (pSelected != mSelectedSample.Get()) {
    mSelectedSample = pSelected;
    mSelectedSampleBang.NotifyAfterChange();
  }
}

TSample* TInstrumentSampleGenerator::InsertSample(int index) {
  SetUndoActionName(TString(u"Insert Sample"));
  THoldCommandQueues hold(this);
  TPtr<TSample> pSample(new TSample());
  mpSamples->Insert(pSample.Get(), index);
  return pSample.Get();
}

void TInstrumentSampleGenerator::DeleteSample(int index, bool /*adjustReferences*/, bool /*keepDrumkitLayout*/) {
  SetUndoActionName(TString(u"Delete Sample"));
  THoldCommandQueues hold(this);
  Sample(index)->EnsureTempFileHoldingSong();
  mpSamples->Erase(index);
}

void TInstrumentSampleGenerator::ClampSetAndChainIndices(TSample& sample) const {
  const int modulationSetCount = 0;
  const int deviceChainCount = 0;
  if (sample.ModulationSetIndex() != -1 && sample.ModulationSetIndex() >= modulationSetCount) {
    sample.ModulationSetIndex() = -1;
  }
  if (sample.DeviceChainIndex() != -1 && sample.DeviceChainIndex() >= deviceChainCount) {
    sample.DeviceChainIndex() = -1;
  }
}

void TInstrumentSampleGenerator::UpdateSampleIndices() {
  for (int i = 0; i < SampleCount(); ++i) {
    Sample(i)->SetSampleIndex(i);
  }
}

void TInstrumentSampleGenerator::SamplesChanged(TObservable* sender, int kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  if (auto* pRemoved = dynamic_cast<TDocumentWasRemovedObservable*>(sender)) {
    if (auto* pSample = dynamic_cast<TSample*>(pRemoved->Node())) {
      pSample->SetSampleIndex(-1);
    }
  }
  UpdateSampleIndices();
  ClampSelectedSampleIndex();
  if (!IsLoading()) {
    RefreshSelectedSample();
  }
}

void TInstrumentSampleGenerator::ClampSelectedSampleIndex() {
  const int count = SampleCount();
  if (mSelectedSampleIndex >= count) {
    mSelectedSampleIndex = count - 1;
  } else if (mSelectedSampleIndex < 0 && count > 0) {
    mSelectedSampleIndex = 0;
  }
}

void TInstrumentSampleGenerator::LoadingBegins() { mpSamples->ClearAndReserve(0); }

void TInstrumentSampleGenerator::LoadingEnds(bool /*success*/) {
  // The index is read after the list: a file's value may lie outside it.
  ClampSelectedSampleIndex();
  RefreshSelectedSample();
}

}  // namespace velmora
