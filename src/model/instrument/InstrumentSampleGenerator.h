#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "model/instrument/Sample.h"

namespace velmora {

class TVelmoraInstrument;

// The part of an instrument that plays samples: the ordered sample list and
// the selected sample. Samples know their place in the list; the selection
// stays inside it.
class TInstrumentSampleGenerator : public TDocumentNode {
 public:
  TInstrumentSampleGenerator();
  ~TInstrumentSampleGenerator() override;

  TVelmoraInstrument* Instrument() const;

  TDocumentList<TSample>& Samples() const { return *mpSamples; }
  int SampleCount() const { return mpSamples->NodeCount(); }
  TSample* Sample(int index) const { return mpSamples->At(index); }
  // Some sample holds at least one frame.
  bool HasSampleData() const;
  // HasSampleData and the first sample is sliced.
  bool IsSliced() const;

  int SelectedSampleIndex() const { return mSelectedSampleIndex; }
  TObservableBaseType<int>& SelectedSampleIndexObservable() { return mSelectedSampleIndex; }
  // Null when the index names no sample.
  TSample* SelectedSample() const;
  // Not undoable; the bang fires when another sample becomes selected.
  void SetSelectedSampleIndex(int index);
  TObservable& SelectedSampleBang() { return mSelectedSampleBang; }

  TObservable& SampleAddedObservable() { return mpSamples->AddedObservable(); }
  TObservable& SampleRemovedObservable() { return mpSamples->RemovedObservable(); }
  TObservable& SamplesSwappedObservable() { return mpSamples->SwappedObservable(); }
  TObservable& SamplesChangedObservable() { return mpSamples->AddedRemovedOrSwappedObservable(); }

  // One step "Insert Sample": a new default sample at the index.
  TSample* InsertSample(int index);
  // One step "Delete Sample": the sample's data goes to a temporary file of
  // the song first, so that undo brings it back.
  void DeleteSample(int index, bool adjustReferences, bool keepDrumkitLayout);

  // A modulation set or FX chain index of the sample that names none of
  // the generator's becomes -1 (no sets and chains exist yet).
  void ClampSetAndChainIndices(TSample& sample) const;

  // Tells every sample its place.
  void UpdateSampleIndices();

  // A loaded document replaces the samples as a whole.
  void LoadingBegins() override;
  void LoadingEnds(bool success) override;

 private:
  void SamplesChanged(TObservable* sender, int kind);
  void ClampSelectedSampleIndex();
  void RefreshSelectedSample();

  TPtr<TDocumentList<TSample>> mpSamples;
  TObservableBaseType<int> mSelectedSampleIndex{-1};
  TObservableBang mSelectedSampleBang;
  TWeakPtr<TSample> mSelectedSample;
};

}  // namespace velmora
