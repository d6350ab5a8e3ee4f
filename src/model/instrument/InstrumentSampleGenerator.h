#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "document/nodes/DocumentListTemplate.h"
#include "model/devices/Timeline.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSplitMap.h"

namespace velmora {

class TVelmoraInstrument;
class TInstrumentGlobalProperties;
class TInstrumentFileHandler;

// The part of an instrument that plays samples: the ordered sample list,
// the keyzone map and the selections the editors work on. Phrases and
// FX-chain devices name samples by index, so every edit that inserts,
// removes or reorders samples renumbers them in the same undo step.
class TInstrumentSampleGenerator : public TDocumentNode, public TEffectChainOwner {
 public:
  TInstrumentSampleGenerator();
  ~TInstrumentSampleGenerator() override;

  TVelmoraInstrument* Instrument() const;
  // Those of the instrument that holds the generator, whose macros map into
  // its sets and chains; null for a generator alone.
  TInstrumentGlobalProperties* GlobalProperties() const;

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

  // Runs a file handler operation with the set (or chain) at the index
  // selected here and the instrument selected in its song, both selections
  // restored afterwards; no value outside a song or without a handler.
  using TFileOperation = bool (TInstrumentFileHandler::*)(const TDirectory& folder,
                                                          const TString& fileName);
  std::optional<bool> WithModulationSetSelected(int index, const TString& path,
                                                TFileOperation operation);
  std::optional<bool> WithDeviceChainSelected(int index, const TString& path,
                                              TFileOperation operation);
  std::optional<bool> WithSampleSelected(int index, const TString& path, TFileOperation operation);

  int ModulationSetCount() const { return mpModulationSets->NodeCount(); }
  TSampleModulationSet* ModulationSet(int index) const { return mpModulationSets->At(index); }
  int IndexOfModulationSet(const TSampleModulationSet* set) const;
  int SelectedModulationSetIndex() const { return mSelectedModulationSetIndex; }
  TObservableBaseType<int>& SelectedModulationSetIndexObservable() { return mSelectedModulationSetIndex; }
  TSampleModulationSet* SelectedModulationSet() const;
  // Not undoable; the bang fires when another set becomes selected.
  void SetSelectedModulationSetIndex(int index);
  TObservable& SelectedModulationSetBang() { return mSelectedModulationSetBang; }
  TDocumentList<TSampleModulationSet>& ModulationSets() const { return *mpModulationSets; }
  TObservable& ModulationSetAddedObservable() { return mpModulationSets->AddedObservable(); }
  TObservable& ModulationSetRemovedObservable() { return mpModulationSets->RemovedObservable(); }
  TObservable& ModulationSetsSwappedObservable() { return mpModulationSets->SwappedObservable(); }
  TObservable& ModulationSetsChangedObservable() { return mpModulationSets->AddedRemovedOrSwappedObservable(); }
  TObservable& ModulationSetNameChangedBang() { return mModulationSetNameBang; }

  int DeviceChainCount() const override { return mpDeviceChains->NodeCount(); }
  TFilterDeviceContainer* DeviceChain(int index) const override;
  TSampleFilterDeviceChain* SampleDeviceChain(int index) const { return mpDeviceChains->At(index); }
  TObservableBaseType<TString>* DeviceChainName(int index) override;
  int SelectedDeviceChainIndex() const { return mSelectedDeviceChainIndex; }
  TObservableBaseType<int>& SelectedDeviceChainIndexObservable() { return mSelectedDeviceChainIndex; }
  TSampleFilterDeviceChain* SelectedDeviceChain() const;
  void SetSelectedDeviceChainIndex(int index);
  TObservable& SelectedDeviceChainBang() { return mSelectedDeviceChainBang; }
  TDocumentList<TSampleFilterDeviceChain>& SampleDeviceChains() const { return *mpDeviceChains; }
  TObservable& DeviceChainAddedObservable() { return mpDeviceChains->AddedObservable(); }
  TObservable& DeviceChainRemovedObservable() { return mpDeviceChains->RemovedObservable(); }
  TObservable& DeviceChainsSwappedObservable() { return mpDeviceChains->SwappedObservable(); }
  TObservable& DeviceChainsChangedObservable() override { return mpDeviceChains->AddedRemovedOrSwappedObservable(); }
  TObservable& DeviceChainNameChangedBang() override { return mDeviceChainNameBang; }
  TObservable& DeviceChainDevicesChangedBang() { return mDeviceChainDevicesBang; }
  TObservable& DeviceChainDeviceSelectionChangedBang() { return mDeviceChainDeviceSelectionBang; }

  // One step each; indices must be valid (an insertion index may equal
  // the count). A new element is selected when it lands right behind the
  // selected one.
  void InsertModulationSet(int index);
  void InsertModulationSetNode(TSampleModulationSet* set, int index);
  void DuplicateModulationSet(int sourceIndex, int targetIndex);
  void DeleteModulationSet(int index);
  void SwapModulationSets(int a, int b);
  void InsertDeviceChain(int index);
  void InsertDeviceChainNode(TSampleFilterDeviceChain* chain, int index);
  void DuplicateDeviceChain(int sourceIndex, int targetIndex);
  void DeleteDeviceChain(int index);
  void SwapDeviceChains(int a, int b);

  // The samples' indices into the lists follow their edits.
  void ShiftSampleModulationSetIndices(const TRange<int>& range, int delta);
  void ClearSampleModulationSetIndex(int index);
  void SwapSampleModulationSetIndices(int a, int b);
  void ShiftSampleDeviceChainIndices(const TRange<int>& range, int delta);
  void ClearSampleDeviceChainIndex(int index);
  void SwapSampleDeviceChainIndices(int a, int b);
  // "Set 7" becomes "Set 01" at place 0; other names stay.
  void RenumberDefaultModulationSetNames();
  void RenumberDefaultDeviceChainNames();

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
  // Every device of every modulation set and FX chain.
  void ForEachSampleDevice(const std::function<void(TFilterDevice& device)>& function);

  void ClearNameWithoutSampleData();

  // The two lists with their defaults, observers and selections.
  void CreateDefaultSetsAndChains();
  void ModulationSetsChanged(TObservable* sender, TNotificationKind kind);
  void DeviceChainsChanged(TObservable* sender, TNotificationKind kind);
  void WatchModulationSet(TSampleModulationSet& set, bool watch);
  void WatchDeviceChain(TSampleFilterDeviceChain& chain, bool watch);
  void RefreshSelectedSetAndChain();

  void SamplesChanged(TObservable* sender, TNotificationKind kind);
  void SampleDataChanged(TObservable* sender, TNotificationKind kind);
  template <TObservableBang TInstrumentSampleGenerator::*Bang>
  void Relay(TObservable* /*sender*/, TNotificationKind kind) {
    if (IsChangeKind(kind)) {
      (this->*Bang).Notify(kind);
    }
  }
  // Attaches (or detaches) the observer function.
  void Follow(TObservable& observable,
              void (TInstrumentSampleGenerator::*function)(TObservable*, TNotificationKind),
              bool watch);
  // Attaches (or detaches) the relays of the sample's observables.
  void WatchSample(TSample& sample, bool watch);
  // A selection stays inside its list and, in a list that is not empty,
  // names an element; the bang fires when another element is selected.
  static void ClampSelection(TObservableBaseType<int>& selected, int count);
  template <typename T>
  static void RefreshSelection(TWeakPtr<T>& held, T* selected, TObservableBang& bang) {
    if (selected != held.Get()) {
      held = selected;
      bang.NotifyAfterChange();
    }
  }
  void ClampSelectedSampleIndex();
  void RefreshSelectedSample();
  void RefreshHasSampleData();

  TPtr<TDocumentList<TSample>> mpSamples;
  TObservableBaseType<int> mSelectedSampleIndex{-1};
  TPtr<TDocumentList<TSampleModulationSet>> mpModulationSets;
  TObservableBaseType<int> mSelectedModulationSetIndex{-1};
  TPtr<TDocumentList<TSampleFilterDeviceChain>> mpDeviceChains;
  TObservableBaseType<int> mSelectedDeviceChainIndex{-1};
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
  TObservableBang mSelectedModulationSetBang;
  TObservableBang mSelectedDeviceChainBang;
  TObservableBang mModulationSetNameBang;
  TObservableBang mDeviceChainNameBang;
  TObservableBang mDeviceChainDevicesBang;
  TObservableBang mDeviceChainDeviceSelectionBang;
  TWeakPtr<TSample> mSelectedSample;
  TWeakPtr<TSampleModulationSet> mSelectedModulationSet;
  TWeakPtr<TSampleFilterDeviceChain> mSelectedDeviceChain;
  std::atomic<int> mLastTriggeredSampleIndex{-1};
};

}  // namespace velmora
