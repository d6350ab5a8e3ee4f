/*
 * Edits the two lists that samples name by index, the modulation sets and the FX chains, and keeps
 * those indices valid. An edit names its undo step, changes the list under a hold on the command
 * queues, moves or clears the indices in samples and macro mappings, and renumbers the default
 * names last. List changes come back through the observers attached in CreateDefaultSetsAndChains,
 * which watch or release the element, clamp the selected index and fire the bang when another
 * element is selected. The same lists are also walked to pass changes of the sample list on to the
 * devices inside them.
 */
#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/DefaultNames.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

// How many sets and chains a new generator holds.
constexpr int kDefaultModulationSetCount = 1;
constexpr int kDefaultDeviceChainCount = 1;

void NameStep(TDocumentNode& node, const char16_t* name) { node.SetUndoActionName(ExpandProductMacros(TString(name))); }

// The index counts from zero and only feeds the default name, so place 0 gives "Set 01". The set
// starts with a mixer device and belongs to no list yet; the caller has to take hold of the raw
// pointer.
TSampleModulationSet* NewModulationSet(int index) {
  auto* pSet = new TSampleModulationSet();
  pSet->SetName(NumberedDefaultName(u"Set ", index));
  pSet->InsertDevice(new TSampleMixerModulationDevice(), 0);
  return pSet;
}

TSampleFilterDeviceChain* NewDeviceChain(int index) {
  auto* pChain = new TSampleFilterDeviceChain();
  pChain->SetName(NumberedDefaultName(u"FX Chain ", index));
  pChain->InsertDevice(new TSampleMixerDevice(), 0);
  return pChain;
}

}  // namespace

// Both lists must exist before this runs, and a second call would append a further set and chain.
// The observers go on first, so the defaults appended below pass through the same handlers as
// later insertions and get their name and device relays there.
void TInstrumentSampleGenerator::CreateDefaultSetsAndChains() {
  mpModulationSets->AddedObservable().AddObserver(this, &TInstrumentSampleGenerator::ModulationSetsChanged,
                                                  kDeliverDirect);
  mpModulationSets->RemovedObservable().AddObserver(this, &TInstrumentSampleGenerator::ModulationSetsChanged,
                                                    kDeliverDirect);
  mpModulationSets->SwappedObservable().AddObserver(this, &TInstrumentSampleGenerator::ModulationSetsChanged,
                                                    kDeliverDirect);
  mpDeviceChains->AddedObservable().AddObserver(this, &TInstrumentSampleGenerator::DeviceChainsChanged,
                                                kDeliverDirect);
  mpDeviceChains->RemovedObservable().AddObserver(this, &TInstrumentSampleGenerator::DeviceChainsChanged,
                                                  kDeliverDirect);
  mpDeviceChains->SwappedObservable().AddObserver(this, &TInstrumentSampleGenerator::DeviceChainsChanged,
                                                  kDeliverDirect);
  for (int i = 0; i < kDefaultModulationSetCount; ++i) {
    mpModulationSets->Append(NewModulationSet(i));
  }
  for (int i = 0; i < kDefaultDeviceChainCount; ++i) {
    mpDeviceChains->Append(NewDeviceChain(i));
  }
  // Selects the last default element: with one set the index is 1 - 1 = 0, and a default count of
  // 0 would give -1, no selection.
  mSelectedModulationSetIndex = ModulationSetCount() - 1;
  mSelectedDeviceChainIndex = DeviceChainCount() - 1;
  RefreshSelectedSetAndChain();
}

// ---- accessors and selections

int TInstrumentSampleGenerator::IndexOfModulationSet(const TSampleModulationSet* set) const {
  // Compares addresses, not contents, so a clone of a set in the list is not found and gives -1.
  for (int i = 0; i < ModulationSetCount(); ++i) {
    if (ModulationSet(i) == set) {
      return i;
    }
  }
  return -1;
}

// The range check covers -1 as well as an index that has not been clamped yet after a removal.
TSampleModulationSet* TInstrumentSampleGenerator::SelectedModulationSet() const {
  const int index = mSelectedModulationSetIndex;
  return index >= 0 && index < ModulationSetCount() ? ModulationSet(index) : nullptr;
}

void TInstrumentSampleGenerator::SetSelectedModulationSetIndex(int index) {
  // The index is stored as given, without clamping, and must be written before the refresh,
  // because SelectedModulationSet reads it. Selecting the same set again leaves the held pointer
  // equal and fires nothing; an index outside the list selects null.
  mSelectedModulationSetIndex = index;
  RefreshSelection(mSelectedModulationSet, SelectedModulationSet(), mSelectedModulationSetBang);
}

// Unlike SampleDeviceChain, which hands the index straight to the list, this one answers null for
// an index out of range.
TFilterDeviceContainer* TInstrumentSampleGenerator::DeviceChain(int index) const {
  return index >= 0 && index < DeviceChainCount() ? SampleDeviceChain(index) : nullptr;
}

// The result points into the chain itself, so it must not be used after the chain is gone.
TObservableBaseType<TString>* TInstrumentSampleGenerator::DeviceChainName(int index) {
  return index >= 0 && index < DeviceChainCount() ? &SampleDeviceChain(index)->NameObservable() : nullptr;
}

TSampleFilterDeviceChain* TInstrumentSampleGenerator::SelectedDeviceChain() const {
  const int index = mSelectedDeviceChainIndex;
  return index >= 0 && index < DeviceChainCount() ? SampleDeviceChain(index) : nullptr;
}

void TInstrumentSampleGenerator::SetSelectedDeviceChainIndex(int index) {
  mSelectedDeviceChainIndex = index;
  RefreshSelection(mSelectedDeviceChain, SelectedDeviceChain(), mSelectedDeviceChainBang);
}

// Brings both held pointers up to date with the indices in one go; a bang fires only for a list
// whose selected element differs from the one held.
void TInstrumentSampleGenerator::RefreshSelectedSetAndChain() {
  RefreshSelection(mSelectedModulationSet, SelectedModulationSet(), mSelectedModulationSetBang);
  RefreshSelection(mSelectedDeviceChain, SelectedDeviceChain(), mSelectedDeviceChainBang);
}

// ---- modulation set edits

void TInstrumentSampleGenerator::InsertModulationSet(int index) {
  NameStep(*this, u"Insert Modulation Set");
  InsertModulationSetNode(NewModulationSet(index), index);
}

void TInstrumentSampleGenerator::InsertModulationSetNode(TSampleModulationSet* set, int index) {
  NameStep(*this, u"Insert Modulation Set");
  THoldCommandQueues hold(this);
  // Holds the set for the whole function, whether it comes fresh from NewModulationSet or from a
  // clone that the caller holds too.
  TPtr<TSampleModulationSet> pSet(set);
  const int count = ModulationSetCount();
  // Read before the insertion, because the list observer may clamp the index while Insert runs. In
  // an empty list the selection is -1, so a set inserted at 0 counts as right behind it.
  const int selected = mSelectedModulationSetIndex;
  mpModulationSets->Insert(pSet.Get(), index);
  // An appended set moves no other, so nothing is shifted. Inserting at 1 into three sets makes
  // the count 4 and the range 1 to 3: samples on set 1 go to 2, those on set 2 go to 3, and those
  // on set 0 stay.
  if (index != count && count != 0) {
    ShiftSampleModulationSetIndices(TRange<int>{index, ModulationSetCount() - 1}, 1);
  }
  if (index == selected + 1) {
    SetSelectedModulationSetIndex(index);
  }
  RenumberDefaultModulationSetNames();
}

void TInstrumentSampleGenerator::DuplicateModulationSet(int sourceIndex, int targetIndex) {
  NameStep(*this, u"Duplicate Modulation Set");
  TSampleModulationSet& source = *ModulationSet(sourceIndex);
  TPtr<TDocumentNode> pClone = source.Clone();
  auto* pSet = dynamic_cast<TSampleModulationSet*>(pClone.Get());
  // Without a clone of the right type the list stays as it was.
  if (!pSet) {
    return;
  }
  // The name is set before the insertion, while the source is still at hand; the insertion may
  // move the source to another place.
  pSet->SetName(TString(u"#") + source.Name());
  InsertModulationSetNode(pSet, targetIndex);
}

void TInstrumentSampleGenerator::DeleteModulationSet(int index) {
  NameStep(*this, u"Delete Modulation Set");
  THoldCommandQueues hold(this);
  // Has to come before the shift below. Afterwards the samples of the following set would carry
  // this index too and would lose their set along with the others.
  ClearSampleModulationSetIndex(index);
  mpModulationSets->Erase(index);
  // The count is already one lower here, so equality means the last set was deleted and none
  // followed it. Deleting 1 of four sets leaves a count of 3 and shifts the range 2 to 3 down: 2
  // becomes 1 and 3 becomes 2.
  if (index != ModulationSetCount()) {
    ShiftSampleModulationSetIndices(TRange<int>{index + 1, ModulationSetCount()}, -1);
  }
  RenumberDefaultModulationSetNames();
}

void TInstrumentSampleGenerator::SwapModulationSets(int a, int b) {
  NameStep(*this, u"Swap Modulation Sets");
  THoldCommandQueues hold(this);
  mpModulationSets->Swap(a, b);
  // Samples follow their set to its new place, while the selected index stays: with place 0
  // selected, swapping 0 and 1 selects the other set.
  SwapSampleModulationSetIndices(a, b);
  RenumberDefaultModulationSetNames();
}

// ---- FX chain edits

void TInstrumentSampleGenerator::InsertDeviceChain(int index) {
  NameStep(*this, u"Insert sample DSP chain");
  InsertDeviceChainNode(NewDeviceChain(index), index);
}

// Works as InsertModulationSetNode does, with the index and selection of the chains: the old count
// and selection are taken first, then the chains from the insertion place on move up by one.
void TInstrumentSampleGenerator::InsertDeviceChainNode(TSampleFilterDeviceChain* chain, int index) {
  NameStep(*this, u"Insert sample DSP chain");
  THoldCommandQueues hold(this);
  TPtr<TSampleFilterDeviceChain> pChain(chain);
  const int count = DeviceChainCount();
  const int selected = mSelectedDeviceChainIndex;
  mpDeviceChains->Insert(pChain.Get(), index);
  if (index != count && count != 0) {
    ShiftSampleDeviceChainIndices(TRange<int>{index, DeviceChainCount() - 1}, 1);
  }
  if (index == selected + 1) {
    SetSelectedDeviceChainIndex(index);
  }
  RenumberDefaultDeviceChainNames();
}

void TInstrumentSampleGenerator::DuplicateDeviceChain(int sourceIndex, int targetIndex) {
  NameStep(*this, u"Duplicate sample DSP chain");
  TSampleFilterDeviceChain& source = *SampleDeviceChain(sourceIndex);
  TPtr<TDocumentNode> pClone = source.Clone();
  auto* pChain = dynamic_cast<TSampleFilterDeviceChain*>(pClone.Get());
  // As with the sets, a clone of another type ends the duplication before the list is touched.
  if (!pChain) {
    return;
  }
  pChain->SetName(TString(u"#") + source.Name());
  InsertDeviceChainNode(pChain, targetIndex);
}

void TInstrumentSampleGenerator::DeleteDeviceChain(int index) {
  NameStep(*this, u"Delete sample DSP chain");
  THoldCommandQueues hold(this);
  // Cleared first for the same reason as in DeleteModulationSet: after the shift the next chain's
  // samples would share this index.
  ClearSampleDeviceChainIndex(index);
  mpDeviceChains->Erase(index);
  if (index != DeviceChainCount()) {
    ShiftSampleDeviceChainIndices(TRange<int>{index + 1, DeviceChainCount()}, -1);
  }
  RenumberDefaultDeviceChainNames();
}

void TInstrumentSampleGenerator::SwapDeviceChains(int a, int b) {
  NameStep(*this, u"Swap sample DSP chains");
  THoldCommandQueues hold(this);
  mpDeviceChains->Swap(a, b);
  SwapSampleDeviceChainIndices(a, b);
  RenumberDefaultDeviceChainNames();
}

// ---- references

namespace {

using TSampleIndexMember = TObservableBaseType<int>& (TSample::*)();

// The member picks which index of the sample is edited, so one loop serves sets and chains. Both
// range ends are included and each sample is tested once, so a shifted value is not shifted again.
// A sample at -1 stays there as long as the range starts at 0 or above.
void ShiftSampleIndices(TInstrumentSampleGenerator& generator, TSampleIndexMember member, const TRange<int>& range,
                        int delta) {
  for (int i = 0; i < generator.SampleCount(); ++i) {
    TObservableBaseType<int>& value = (generator.Sample(i)->*member)();
    if (value >= range.mMin && value <= range.mMax) {
      value = value + delta;
    }
  }
}

void ClearSampleIndex(TInstrumentSampleGenerator& generator, TSampleIndexMember member, int index) {
  for (int i = 0; i < generator.SampleCount(); ++i) {
    TObservableBaseType<int>& value = (generator.Sample(i)->*member)();
    if (value == index) {
      value = -1;
    }
  }
}

void SwapSampleIndices(TInstrumentSampleGenerator& generator, TSampleIndexMember member, int a, int b) {
  for (int i = 0; i < generator.SampleCount(); ++i) {
    TObservableBaseType<int>& value = (generator.Sample(i)->*member)();
    if (value == a) {
      // The else matters: with two separate tests a sample just moved from a to b would be moved
      // straight back.
      value = b;
    } else if (value == b) {
      value = a;
    }
  }
}

template <typename T>
void RenumberDefaultNames(TDocumentList<T>& list, const char16_t* prefix) {
  for (int i = 0; i < list.NodeCount(); ++i) {
    T& element = *list.At(i);
    const TString name = NumberedDefaultName(prefix, i);
    // Names the user chose fail the first test and stay. The second avoids setting a name that is
    // right already, so an edit at the end of the list does not touch the elements before it.
    if (IsNumberedDefaultName(element.Name(), TString(prefix)) && element.Name() != name) {
      element.SetName(name);
    }
  }
}

}  // namespace

// The macros' mappings into the sets and chains follow the samples.

void TInstrumentSampleGenerator::ShiftSampleModulationSetIndices(const TRange<int>& range, int delta) {
  // Samples and macros must get the same range and delta, otherwise a macro would go on driving
  // the set that moved into the old place.
  ShiftSampleIndices(*this, &TSample::ModulationSetIndex, range, delta);
  if (TInstrumentGlobalProperties* pProperties = GlobalProperties()) {
    pProperties->ShiftMacroTargetsOfModulationSets(range, delta);
  }
}

void TInstrumentSampleGenerator::ClearSampleModulationSetIndex(int index) {
  ClearSampleIndex(*this, &TSample::ModulationSetIndex, index);
  // Samples on the set merely fall back to -1, but macro mappings into it are removed.
  if (TInstrumentGlobalProperties* pProperties = GlobalProperties()) {
    pProperties->RemoveMacroTargetsOfModulationSet(index);
  }
}

void TInstrumentSampleGenerator::SwapSampleModulationSetIndices(int a, int b) {
  SwapSampleIndices(*this, &TSample::ModulationSetIndex, a, b);
  if (TInstrumentGlobalProperties* pProperties = GlobalProperties()) {
    pProperties->SwapMacroTargetsOfModulationSets(a, b);
  }
}

void TInstrumentSampleGenerator::ShiftSampleDeviceChainIndices(const TRange<int>& range, int delta) {
  ShiftSampleIndices(*this, &TSample::DeviceChainIndex, range, delta);
  if (TInstrumentGlobalProperties* pProperties = GlobalProperties()) {
    pProperties->ShiftMacroTargetsOfSampleFxChains(range, delta);
  }
}

void TInstrumentSampleGenerator::ClearSampleDeviceChainIndex(int index) {
  ClearSampleIndex(*this, &TSample::DeviceChainIndex, index);
  if (TInstrumentGlobalProperties* pProperties = GlobalProperties()) {
    pProperties->RemoveMacroTargetsOfSampleFxChain(index);
  }
}

void TInstrumentSampleGenerator::SwapSampleDeviceChainIndices(int a, int b) {
  SwapSampleIndices(*this, &TSample::DeviceChainIndex, a, b);
  if (TInstrumentGlobalProperties* pProperties = GlobalProperties()) {
    pProperties->SwapMacroTargetsOfSampleFxChains(a, b);
  }
}

void TInstrumentSampleGenerator::RenumberDefaultModulationSetNames() {
  RenumberDefaultNames(*mpModulationSets, u"Set ");
}

void TInstrumentSampleGenerator::RenumberDefaultDeviceChainNames() {
  RenumberDefaultNames(*mpDeviceChains, u"FX Chain ");
}

// Samples refer to the chains' devices by nothing yet: no device holds a
// sample reference so far.
void TInstrumentSampleGenerator::ForEachSampleDevice(
    const std::function<void(TFilterDevice& device)>& function) {
  // The counts are read again on each pass and devices are visited by index, so the function must
  // not add or remove sets, chains or devices; some would be skipped.
  for (int s = 0; s < ModulationSetCount(); ++s) {
    TSampleModulationSet& set = *ModulationSet(s);
    for (int d = 0; d < set.DeviceCount(); ++d) {
      function(*set.Device(d));
    }
  }
  for (int c = 0; c < DeviceChainCount(); ++c) {
    TSampleFilterDeviceChain& chain = *SampleDeviceChain(c);
    for (int d = 0; d < chain.DeviceCount(); ++d) {
      function(*chain.Device(d));
    }
  }
}

// Range and delta here are places in the sample list, not in the lists of sets or chains. Each
// device adjusts whatever it refers to itself.
void TInstrumentSampleGenerator::ShiftDeviceSampleReferences(const TRange<int>& range, int delta) {
  ForEachSampleDevice([&](TFilterDevice& device) { device.BroadcastSamplesShifted(range, delta); });
}

void TInstrumentSampleGenerator::RemoveDeviceSampleReferences(int index) {
  ForEachSampleDevice([&](TFilterDevice& device) { device.BroadcastSampleRemoved(index); });
}

void TInstrumentSampleGenerator::SwapDeviceSampleReferences(int a, int b) {
  ForEachSampleDevice([&](TFilterDevice& device) { device.BroadcastSamplesSwapped(a, b); });
}

// ---- list observers

void TInstrumentSampleGenerator::WatchModulationSet(TSampleModulationSet& set, bool watch) {
  using TSelf = TInstrumentSampleGenerator;
  // Relay is instantiated once per bang, so the bang is fixed by the function that is attached,
  // and detaching names the very same function.
  Follow(set.NameObservable(), &TSelf::Relay<&TSelf::mModulationSetNameBang>, watch);
}

void TInstrumentSampleGenerator::WatchDeviceChain(TSampleFilterDeviceChain& chain, bool watch) {
  using TSelf = TInstrumentSampleGenerator;
  Follow(chain.NameObservable(), &TSelf::Relay<&TSelf::mDeviceChainNameBang>, watch);
  Follow(chain.DevicesChangedObservable(), &TSelf::Relay<&TSelf::mDeviceChainDevicesBang>, watch);
  Follow(chain.SelectionChangedBang(), &TSelf::Relay<&TSelf::mDeviceChainDeviceSelectionBang>, watch);
}

void TInstrumentSampleGenerator::ModulationSetsChanged(TObservable* sender,
                                                       TNotificationKind kind) {
  // Other kinds are ignored, as the count and the selection are only looked at once the list has
  // changed.
  if (kind != kNotifyAfterChange) {
    return;
  }
  if (auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender)) {
    if (auto* pSet = dynamic_cast<TSampleModulationSet*>(pEvent->Node())) {
      // An added event attaches the relays and another node event, a removal, detaches them. A
      // sender that carries no node leaves the relays alone and only the selection is checked.
      WatchModulationSet(*pSet, dynamic_cast<TDocumentWasAddedObservable*>(sender) != nullptr);
    }
  }
  ClampSelection(mSelectedModulationSetIndex, ModulationSetCount());
  // The index is clamped even while loading, but the held set and its bang wait, so listeners are
  // not told of selections that pass by during a load.
  if (!IsLoading()) {
    RefreshSelection(mSelectedModulationSet, SelectedModulationSet(), mSelectedModulationSetBang);
  }
}

void TInstrumentSampleGenerator::DeviceChainsChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  if (auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender)) {
    if (auto* pChain = dynamic_cast<TSampleFilterDeviceChain*>(pEvent->Node())) {
      WatchDeviceChain(*pChain, dynamic_cast<TDocumentWasAddedObservable*>(sender) != nullptr);
    }
  }
  // Clamping precedes the refresh, so that after the last chain was deleted while selected, the
  // refresh finds the chain now selected instead of null.
  ClampSelection(mSelectedDeviceChainIndex, DeviceChainCount());
  if (!IsLoading()) {
    RefreshSelection(mSelectedDeviceChain, SelectedDeviceChain(), mSelectedDeviceChainBang);
  }
}

}  // namespace velmora
