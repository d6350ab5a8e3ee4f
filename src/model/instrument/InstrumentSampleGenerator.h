#pragma once

#include <atomic>

#include "document/nodes/DocumentListTemplate.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMap.h"

namespace velmora {

class TVelmoraInstrument;

// The part of an instrument that plays samples: the ordered sample list,
// the keyzone map and the selections the editors work on. Phrases and
// FX-chain devices name samples by index, so every edit that inserts,
// removes or reorders samples renumbers them in the same undo step.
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
  // Kept equal to HasSampleData.
  TObservableBaseType<bool>& HasSampleDataObservable() { return mHasSampleData; }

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

  // Relays of every sample's observables.
  TObservable& SampleNameChangedBang() { return mSampleNameBang; }
  TObservable& SampleDataChangedBang() { return mSampleDataBang; }
  TObservable& SampleMuteGroupChangedBang() { return mSampleMuteGroupBang; }
  TObservable& SampleModulationSetIndexChangedBang() { return mSampleModulationSetIndexBang; }
  TObservable& SampleDeviceChainIndexChangedBang() { return mSampleDeviceChainIndexBang; }

  TObservableSampleKeyZoneOverlappingMode& KeyzoneOverlappingModeObservable() { return mKeyzoneOverlappingMode; }
  TSampleSplitMap& SplitMap() const { return *mpSplitMap; }

  // Written by the player: the sample of the voice it last started.
  int LastTriggeredSampleIndex() const { return mLastTriggeredSampleIndex.load(std::memory_order_relaxed); }
  void SetLastTriggeredSampleIndex(int index) { mLastTriggeredSampleIndex.store(index, std::memory_order_relaxed); }

  // ---- undoable sample edits (GUI role); indices must be valid

  // "Insert Sample": a new sample at the index. With useDrumkitLayout on
  // layer 0 a drum kit with a free key is laid out again.
  TSample* InsertSample(int index, bool adjustReferences, bool useDrumkitLayout, int layer);
  // "Delete Sample": the data goes to a temporary file of the song first,
  // so that undo brings it back.
  void DeleteSample(int index, bool adjustReferences, bool keepDrumkitLayout);
  // "Remove all samples".
  void RemoveAllSamples();
  // A copy of sample a replaces sample b (as ReplaceSample).
  void CopySample(int sourceIndex, int targetIndex);
  // "Replace Sample": the new sample takes the place of the old one, which
  // keeps the references.
  void ReplaceSample(TSample* newSample, int index);
  // "Swap Samples"; a drum kit keeps its keys.
  void SwapSamples(int a, int b, bool adjustReferences);
  // "Sort Samples" by kind: 1 velocity start, 2 modulation set, 3 FX chain,
  // else note start. Stable.
  void SortSamples(int kind);
  // "Destructively Render Sliced Instrument": every slice becomes a sample
  // with its own data.
  void RenderSlicedInstrument();
  // Deletes the slices of a sliced first sample.
  void DeleteSliceMarkers(bool adjustReferences);

  // Moves the keyzones of older documents into their samples.
  void UpdateSampleMappings();

  // A modulation set or FX chain index of the sample that names none of
  // the generator's becomes -1.
  void ClampSetAndChainIndices(TSample& sample) const;

  // Tells every sample its place.
  void UpdateSampleIndices();

  // ---- the modulation sets and FX chains that samples name by index

  int ModulationSetCount() const;
  int DeviceChainCount() const;

  // A loaded document replaces the samples as a whole.
  void LoadingBegins() override;
  void LoadingEnds(bool success) override;

 private:
  struct TDrumkitLayout {
    int mStartNote = 36;
    bool mWhiteKeysOnly = false;
    bool mFirstOctave = false;
    bool mFound = false;
  };
  // The player preferences, replaced by the layout of the keyzones when
  // they form a drum kit.
  TDrumkitLayout AnalyzeDrumkitLayout() const;

  // Every sample reference of phrases and FX-chain devices inside the range
  // moves by the delta; only inside an instrument.
  void ShiftSampleReferences(const TRange<int>& range, int delta);
  void RemoveSampleReferences(int index);
  void SwapSampleReferences(int a, int b);
  // The share of the FX-chain devices in the three above.
  void ShiftDeviceSampleReferences(const TRange<int>& range, int delta);
  void RemoveDeviceSampleReferences(int index);
  void SwapDeviceSampleReferences(int a, int b);

  void ClearNameWithoutSampleData();

  void SamplesChanged(TObservable* sender, int kind);
  void SampleDataChanged(TObservable* sender, int kind);
  template <TObservableBang TInstrumentSampleGenerator::*Bang>
  void Relay(TObservable* sender, int kind);
  // Attaches (or detaches) the relays of the sample's observables.
  void WatchSample(TSample& sample, bool watch);
  void ClampSelectedSampleIndex();
  void RefreshSelectedSample();
  void RefreshHasSampleData();

  TPtr<TDocumentList<TSample>> mpSamples;
  TObservableBaseType<int> mSelectedSampleIndex{-1};
  TObservableSampleKeyZoneOverlappingMode mKeyzoneOverlappingMode{
      TInstrumentTypes::TSampleKeyZoneOverlappingMode::kPlayAll};
  TPtr<TSampleSplitMap> mpSplitMap;

  TObservableBaseType<bool> mHasSampleData{false};
  TObservableBang mSelectedSampleBang;
  TObservableBang mSampleNameBang;
  TObservableBang mSampleDataBang;
  TObservableBang mSampleMuteGroupBang;
  TObservableBang mSampleModulationSetIndexBang;
  TObservableBang mSampleDeviceChainIndexBang;
  TWeakPtr<TSample> mSelectedSample;
  std::atomic<int> mLastTriggeredSampleIndex{-1};
};

}  // namespace velmora
