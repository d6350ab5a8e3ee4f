/*
 * Keeps an instrument's samples together with the zones, modulation sets and device chains they
 * use, and edits the sample list in named undo steps. The structural edits read the drum kit
 * layout before they touch the list, since the analysis looks at the current zones, and deal the
 * keys out again afterwards. References to samples by number, held by phrases and devices, are
 * moved by separate calls into the owning instrument. The list answers each change through
 * SamplesChanged, which renumbers the samples, attaches or detaches their observers and clamps the
 * selection. While a document loads, the refresh of the selected sample and of the data flag waits
 * for LoadingEnds.
 */
#include "model/instrument/InstrumentSampleGenerator.h"

#include "document/undo/ActionRecord.h"
#include "foundation/files/File.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SampleFileAccess.h"

namespace velmora {

namespace {

void NameStep(TDocumentNode& node, const char16_t* name) { node.SetUndoActionName(ExpandProductMacros(TString(name))); }

// A new sample that reads the source's XML; the data comes along through
// the source's file reference, or else through a temporary WAV file.
TPtr<TSample> DetachedCopyOf(TSample& source) {
  source.EnsureTempFileHoldingSong();
  TPtr<TSample> pCopy(new TSample());
  TMemoryStream bytes;
  source.SaveToMemory(bytes, true);
  pCopy->LoadFromMemory(bytes);
  // Reading the XML may leave the copy without data although the source has some; the detour
  // through a WAV file is taken just then. A source without data gives an empty copy and no file.
  if (source.HasSampleData() && !pCopy->HasSampleData()) {
    const TString path = CreateTempFile(TDirectory::Temp(), TString(u".wav"));
    if (path.Length() == 0) {
      throw TReadableException(TString(u"No temporary file could be created."));
    }
    // Set up after the path check, so it has a real file to remove, and it does so also when
    // saving or loading below throws.
    TScopeExit removeTemp([&] { RemoveFileNoErrorBox(path); });
    source.SaveToFile(path, kSampleFileWav, false);
    pCopy->LoadFromFile(path, false);
  }
  return pCopy;
}

}  // namespace

TInstrumentSampleGenerator::TInstrumentSampleGenerator()
    : mpSamples(new TDocumentList<TSample>()),
      mpModulationSets(new TDocumentList<TSampleModulationSet>()),
      mpDeviceChains(new TDocumentList<TSampleFilterDeviceChain>()) {
  AddChildNode(mpSamples.Get(), MemberElementName(u"mpSamples"), kMemberStored);
  VELMORA_ADD_MEMBER(mSelectedSampleIndex, kMemberWritten);
  AddChildNode(mpModulationSets.Get(), MemberElementName(u"mpModulationSets"), kMemberStored);
  VELMORA_ADD_MEMBER(mSelectedModulationSetIndex, kMemberWritten);
  AddChildNode(mpDeviceChains.Get(), MemberElementName(u"mpDeviceChains"), kMemberStored);
  VELMORA_ADD_MEMBER(mSelectedDeviceChainIndex, kMemberWritten);
  VELMORA_ADD_MEMBER(mKeyzoneOverlappingMode, kMemberStored);
  // Samples must know their places at once (a slice loaded next needs its
  // own), also while the file handler loads in its thread.
  mpSamples->AddedObservable().AddObserver(this, &TInstrumentSampleGenerator::SamplesChanged, kDeliverDirect);
  mpSamples->RemovedObservable().AddObserver(this, &TInstrumentSampleGenerator::SamplesChanged, kDeliverDirect);
  mpSamples->SwappedObservable().AddObserver(this, &TInstrumentSampleGenerator::SamplesChanged, kDeliverDirect);
  mpSplitMap = new TSampleSplitMap(this);
  AddChildNode(mpSplitMap.Get(), MemberElementName(u"mpSplitMap"), kMemberStored);
  UpdateElementName();
  CreateDefaultSetsAndChains();
}

TInstrumentSampleGenerator::~TInstrumentSampleGenerator() = default;

// Null while the generator does not sit in an instrument, so callers check the result before they
// use it.
TVelmoraInstrument* TInstrumentSampleGenerator::Instrument() const {
  return dynamic_cast<TVelmoraInstrument*>(ParentSkippingLists());
}

TInstrumentGlobalProperties* TInstrumentSampleGenerator::GlobalProperties() const {
  const TVelmoraInstrument* pInstrument = Instrument();
  return pInstrument ? &pInstrument->GlobalProperties() : nullptr;
}

namespace {

// Selects the index through the setter for the time of the operation.
std::optional<bool> WithSelected(TVelmoraInstrument* instrument, int index, int previous,
                                 const std::function<void(int index)>& select, const TString& path,
                                 TInstrumentSampleGenerator::TFileOperation operation) {
  // An empty optional means the operation was not started, which a caller can tell apart from an
  // operation that ran and returned false.
  if (!instrument || index < 0) {
    return std::nullopt;
  }
  select(index);
  // Puts the former selection back on return and on an exception alike. The callers read
  // "previous" before this function selects anything.
  TScopeExit restore([&] { select(previous); });
  return instrument->WithFileHandler([&](TInstrumentFileHandler& files) {
    return (files.*operation)(ExtractDirectory(path), ExtractFileName(path));
  });
}

}  // namespace

std::optional<bool> TInstrumentSampleGenerator::WithModulationSetSelected(
    int index, const TString& path, TFileOperation operation) {
  return WithSelected(
      Instrument(), index, SelectedModulationSetIndex(),
      [this](int selected) { SetSelectedModulationSetIndex(selected); }, path, operation);
}

std::optional<bool> TInstrumentSampleGenerator::WithDeviceChainSelected(int index,
                                                                        const TString& path,
                                                                        TFileOperation operation) {
  return WithSelected(
      Instrument(), index, SelectedDeviceChainIndex(),
      [this](int selected) { SetSelectedDeviceChainIndex(selected); }, path, operation);
}

std::optional<bool> TInstrumentSampleGenerator::WithSampleSelected(int index, const TString& path,
                                                                   TFileOperation operation) {
  return WithSelected(
      Instrument(), index, SelectedSampleIndex(),
      [this](int selected) { SetSelectedSampleIndex(selected); }, path, operation);
}

// One sample with data is enough; an empty list gives false.
bool TInstrumentSampleGenerator::HasSampleData() const {
  for (int i = 0; i < SampleCount(); ++i) {
    if (Sample(i)->HasSampleData()) {
      return true;
    }
  }
  return false;
}

// The data check comes first because it also proves that the list is not empty, without which
// Sample(0) would have nothing to return. Slice markers are looked for on the first sample alone.
bool TInstrumentSampleGenerator::IsSliced() const { return HasSampleData() && Sample(0)->IsSliced(); }

TSample* TInstrumentSampleGenerator::SelectedSample() const {
  // The index may be -1 or, for a moment while the list changes, past its end; both give null.
  const int index = mSelectedSampleIndex;
  return index >= 0 && index < SampleCount() ? Sample(index) : nullptr;
}

// Takes the index as it is, without clamping: one outside the list leaves no selected sample. Code
// that writes mSelectedSampleIndex directly has to call RefreshSelectedSample itself.
void TInstrumentSampleGenerator::SetSelectedSampleIndex(int index) {
  mSelectedSampleIndex = index;
  RefreshSelectedSample();
}

void TInstrumentSampleGenerator::RefreshSelectedSample() {
  RefreshSelection(mSelectedSample, SelectedSample(), mSelectedSampleBang);
}

void TInstrumentSampleGenerator::RefreshHasSampleData() { mHasSampleData = HasSampleData(); }

// ---- drum kits and references

TInstrumentSampleGenerator::TDrumkitLayout TInstrumentSampleGenerator::AnalyzeDrumkitLayout() const {
  // Without player preferences the layout keeps its initial values and is analysed with those. The
  // result describes the zones as they are now, so edits fetch it before they change the list.
  TDrumkitLayout layout;
  if (const TPlayerPrefs* pPrefs = TPlayerPrefs::Instance()) {
    layout.mStartNote = pPrefs->mGenerateDrumKitStartNote;
    layout.mWhiteKeysOnly = pPrefs->mGenerateDrumKitWhiteKeysOnly;
    layout.mFirstOctave = pPrefs->mGenerateDrumKitFirstOctaveTranspose;
  }
  layout.mFound = mpSplitMap->AnalyzeDrumkitLayout(layout.mStartNote, layout.mWhiteKeysOnly, layout.mFirstOctave);
  return layout;
}

// Sample numbers are held in two places, the sample column of the phrases and the devices, and
// both must move together. Without an instrument neither is touched.
void TInstrumentSampleGenerator::ShiftSampleReferences(const TRange<int>& range, int delta) {
  if (TVelmoraInstrument* pInstrument = Instrument()) {
    pInstrument->PhraseGenerator().ShiftSampleColumnValues(range, delta);
    ShiftDeviceSampleReferences(range, delta);
  }
}

void TInstrumentSampleGenerator::RemoveSampleReferences(int index) {
  if (TVelmoraInstrument* pInstrument = Instrument()) {
    pInstrument->PhraseGenerator().RemapSampleColumnAfterRemoval(index);
    RemoveDeviceSampleReferences(index);
  }
}

void TInstrumentSampleGenerator::SwapSampleReferences(int a, int b) {
  if (TVelmoraInstrument* pInstrument = Instrument()) {
    pInstrument->PhraseGenerator().SwapSampleColumnValues(a, b);
    SwapDeviceSampleReferences(a, b);
  }
}

void TInstrumentSampleGenerator::ClearNameWithoutSampleData() {
  // An instrument without sample data and plug-in has nothing its name
  // could describe.
  TVelmoraInstrument* pInstrument = Instrument();
  // A plug-in reached through an alias counts as well, so an instrument that merely borrows one
  // keeps its name.
  if (pInstrument && !HasSampleData() && !pInstrument->PluginGenerator().ResolvesToPlugin()) {
    pInstrument->Name() = TString();
  }
}

// ---- sample edits

TSample* TInstrumentSampleGenerator::InsertSample(int index, bool adjustReferences, bool useDrumkitLayout,
                                                  int layer) {
  NameStep(*this, u"Insert Sample");
  THoldCommandQueues hold(this);
  TDrumkitLayout layout;
  bool drum = false;
  // Drum keys are for layer 0, the note-on layer; a sample for another layer gets the full-range
  // zone below.
  if (useDrumkitLayout && layer == 0) {
    layout = AnalyzeDrumkitLayout();
    // The kit needs a free key for the newcomer, and the count is still the old one: with 10 keys,
    // 9 samples leave room (10 > 9), while 10 samples do not and the new one gets the full range.
    // A sliced instrument skips this count.
    drum = layout.mFound &&
           (IsSliced() || CountDrumkitKeys(layout.mStartNote, layout.mWhiteKeysOnly, layout.mFirstOctave) >
                              SampleCount());
  }
  // Must be read before the insertion, which raises SampleCount().
  const bool atEnd = index == SampleCount();
  TPtr<TSample> pSample(new TSample());
  // A new sample uses the first modulation set and the first device chain; -1 stands for none when
  // there are none to use.
  pSample->ModulationSetIndex() = ModulationSetCount() > 0 ? 0 : -1;
  pSample->DeviceChainIndex() = DeviceChainCount() > 0 ? 0 : -1;
  mpSamples->Insert(pSample.Get(), index);
  if (drum) {
    mpSplitMap->GenerateDrumkitMap(layout.mStartNote, layout.mWhiteKeysOnly, layout.mFirstOctave);
  } else {
    // Outside a drum kit the sample answers to the whole keyboard at each velocity, with 48 as its
    // base note.
    TSampleSplitMapping& zone = pSample->Mapping();
    zone.Layer().SetValue(layer);
    zone.BaseNote() = 48;
    zone.SetNoteRange(TRange<int>{0, TSampleSplitMapping::kLastNote});
    zone.SetVelocityRange(TRange<int>{0, 127});
  }
  mpSplitMap->MarkModified();
  // Runs after the insertion, with the new count. Inserting at 1 into three samples gives the
  // range 1 to 3, so references to the old samples 1 and 2 become 2 and 3. At the end of the list
  // no sample has moved.
  if (adjustReferences && !atEnd) {
    ShiftSampleReferences(TRange<int>{index, SampleCount() - 1}, 1);
  }
  return pSample.Get();
}

void TInstrumentSampleGenerator::DeleteSample(int index, bool adjustReferences, bool keepDrumkitLayout) {
  NameStep(*this, u"Delete Sample");
  THoldCommandQueues hold(this);
  TDrumkitLayout layout;
  bool regenerate = false;
  if (keepDrumkitLayout) {
    layout = AnalyzeDrumkitLayout();
    // The sample to go is still counted here, so a full kit passes: 10 keys and 10 samples satisfy
    // >=, where InsertSample needs one key more than there are samples.
    regenerate = layout.mFound &&
                 (IsSliced() || CountDrumkitKeys(layout.mStartNote, layout.mWhiteKeysOnly, layout.mFirstOctave) >=
                                    SampleCount());
  }
  const bool wasLast = index == SampleCount() - 1;
  // References to the sample are dropped while its index still means this sample.
  if (adjustReferences) {
    RemoveSampleReferences(index);
  }
  // Has to come before the erase, after which the index names the next sample or none.
  Sample(index)->EnsureTempFileHoldingSong();
  mpSamples->Erase(index);
  if (regenerate) {
    mpSplitMap->GenerateDrumkitMap(layout.mStartNote, layout.mWhiteKeysOnly, layout.mFirstOctave);
  }
  mpSplitMap->MarkModified();
  if (!wasLast) {
    ShiftSampleReferences(TRange<int>{index + 1, SampleCount()}, -1);
  }
  ClearNameWithoutSampleData();
}

void TInstrumentSampleGenerator::RemoveAllSamples() {
  NameStep(*this, u"Remove all samples");
  THoldCommandQueues hold(this);
  DeleteSliceMarkers(false);
  // Deleting from the end means that no remaining sample changes its place. The count is read
  // again in each round, after the slice markers are gone.
  while (SampleCount() > 0) {
    DeleteSample(SampleCount() - 1, false, true);
  }
}

void TInstrumentSampleGenerator::DeleteSliceMarkers(bool adjustReferences) {
  if (IsSliced()) {
    Sample(0)->SliceMarkers().DeleteAllMarkers(adjustReferences);
  }
}

void TInstrumentSampleGenerator::CopySample(int sourceIndex, int targetIndex) {
  // Replacing a sample by itself would gain nothing and would still delete the slice markers.
  if (sourceIndex == targetIndex) {
    return;
  }
  try {
    // The copy is complete before ReplaceSample starts, so a failure while copying leaves the
    // target as it was. The temporary pointer holds the copy until the call returns.
    ReplaceSample(DetachedCopyOf(*Sample(sourceIndex)).Get(), targetIndex);
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(TString(u"Failed to copy the sample (%s)."), exception.Message()), kErrorMessage);
  }
}

void TInstrumentSampleGenerator::ReplaceSample(TSample* newSample, int index) {
  NameStep(*this, u"Replace Sample");
  THoldCommandQueues hold(this);
  TPtr<TSample> pNew(newSample);
  // Slices depend on markers in the first sample, so replacing any sample gives up the slicing.
  // References to sample numbers are left alone.
  DeleteSliceMarkers(false);
  // The new sample may come from an instrument with more sets or chains than this one has.
  ClampSetAndChainIndices(*pNew);
  // The new sample goes in before the old one comes out, so the selection survives the clamping in
  // SamplesChanged. With 5 samples and index 4 selected, the count goes to 6 and back to 5 and the
  // selection stays at 4; erasing first would have pulled it down to 3.
  mpSamples->Insert(pNew.Get(), index);
  Sample(index + 1)->EnsureTempFileHoldingSong();
  mpSamples->Erase(index + 1);
  pNew->EnsureTempFile();
  mpSplitMap->MarkModified();
  if (TVelmoraInstrument* pInstrument = Instrument()) {
    ClearNameWithoutSampleData();
    pInstrument->UpdateActiveGeneratorTab();
  }
}

void TInstrumentSampleGenerator::SwapSamples(int a, int b, bool adjustReferences) {
  NameStep(*this, u"Swap Samples");
  THoldCommandQueues hold(this);
  // Taken before the swap, which would put the zones out of the kit's order.
  const TDrumkitLayout layout = AnalyzeDrumkitLayout();
  mpSamples->Swap(a, b);
  // A zone belongs to its sample and travels with it. In a drum kit the keys belong to the places
  // instead, so they are dealt out again.
  if (layout.mFound) {
    mpSplitMap->GenerateDrumkitMap(layout.mStartNote, layout.mWhiteKeysOnly, layout.mFirstOctave);
  }
  mpSplitMap->MarkModified();
  if (adjustReferences) {
    SwapSampleReferences(a, b);
  }
}

void TInstrumentSampleGenerator::SortSamples(int kind) {
  NameStep(*this, u"Sort Samples");
  // Reads the sample now at the index, since swaps move samples between calls. Without a set or
  // chain the key is -1, which sorts those samples first.
  const auto key = [&](int index) {
    TSample& sample = *Sample(index);
    switch (kind) {
      case 1:
        return int(sample.Mapping().VelocityStart());
      case 2:
        return int(sample.ModulationSetIndex());
      case 3:
        return int(sample.DeviceChainIndex());
      default:
        return int(sample.Mapping().NoteStart());
    }
  };
  // Neighbours only, so that equal keys keep their order.
  for (int pass = 1; SampleCount() - pass > 0; ++pass) {
    bool swapped = false;
    for (int i = 0; i < SampleCount() - pass; ++i) {
      if (key(i + 1) < key(i)) {
        // Adjusting the references with each swap lets phrases and devices follow their samples to
        // the new places.
        SwapSamples(i, i + 1, true);
        swapped = true;
      }
    }
    if (!swapped) {
      break;
    }
  }
}

void TInstrumentSampleGenerator::RenderSlicedInstrument() {
  NameStep(*this, u"Destructively Render Sliced Instrument");
  TString path;
  try {
    path = CreateTempFile(TDirectory::Temp(), TString(u".wav"));
    if (path.Length() == 0) {
      throw TReadableException(TString(u"No temporary file could be created."));
    }
    const TDrumkitLayout layout = AnalyzeDrumkitLayout();
    const int keys = CountDrumkitKeys(layout.mStartNote, layout.mWhiteKeysOnly, layout.mFirstOctave);
    TList<TPtr<TSample>> rendered;
    // Starts at 1 because the first sample carries the markers and is not a slice. It takes one of
    // the keys too: with 8 keys and 12 samples, slices 1 to 7 are rendered.
    for (int i = 1; i < std::min(keys, SampleCount()); ++i) {
      TSample& slice = *Sample(i);
      TPtr<TSample> pSample(new TSample());
      // The namespace is needed, as the member function of the same name would hide the free one.
      velmora::CopySample(*pSample, slice);
      slice.SaveToFile(path, kSampleFileWav, true);
      pSample->LoadFromFile(path, true);
      // The one path serves all slices in turn, so the file goes once its data is loaded.
      RemoveFileNoErrorBox(path);
      rendered.Append(pSample);
    }
    // The rendered samples are kept aside until here. An error during rendering therefore reaches
    // the handler with the sample list still unchanged.
    DeleteSliceMarkers(false);
    // Makes room for the first sample and the rendered ones behind it: 5 rendered slices need 6
    // places.
    while (SampleCount() < rendered.Count() + 1) {
      InsertSample(SampleCount(), false, false, 0);
    }
    for (int i = 0; i < rendered.Count(); ++i) {
      ReplaceSample(rendered[i].Get(), i + 1);
    }
    mpSplitMap->GenerateDrumkitMap(layout.mStartNote, layout.mWhiteKeysOnly, layout.mFirstOctave);
  } catch (const TReadableException& exception) {
    // The path is still empty when no temporary file could be created, and then there is nothing
    // to remove.
    if (path.Length() > 0) {
      RemoveFileNoErrorBox(path);
    }
    ShowMessage(TString::Format(TString(u"Failed to render a sample. Error: %s"), exception.Message()),
                kErrorMessage);
  }
}

// Moves the zones of the two legacy lists into the samples themselves, one zone per sample. A
// sample that several zones play is copied, and one that none plays is deleted.
void TInstrumentSampleGenerator::UpdateSampleMappings() {
  // The position in the array is the layer number written to the zones below: 0 for note-on, 1 for
  // note-off.
  TDocumentList<TSampleSplitMapping>* lists[] = {&mpSplitMap->LegacyNoteOnMappings(),
                                                 &mpSplitMap->LegacyNoteOffMappings()};
  // Without legacy zones the samples' own zones are the valid ones; going on would disable them
  // and delete the samples.
  if (lists[0]->NodeCount() == 0 && lists[1]->NodeCount() == 0) {
    return;
  }
  using TLayer = TInstrumentTypes::TSampleSplitNoteLayer;
  // Disabled serves as the mark for "not claimed by a zone yet", both for finding shared samples
  // and for the clean-up at the end.
  for (int i = 0; i < SampleCount(); ++i) {
    Sample(i)->Mapping().Layer().SetEnumValue(TLayer::kDisabled);
  }
  for (int layer = 0; layer < 2; ++layer) {
    TDocumentList<TSampleSplitMapping>& legacy = *lists[layer];
    for (int z = 0; z < legacy.NodeCount(); ++z) {
      TSampleSplitMapping& zone = *legacy.At(z);
      const int index = zone.SampleIndexLegacy();
      // A zone that points to no sample is dropped. Copies are appended at the end, so the numbers
      // held by later zones stay right.
      if (index < 0 || index >= SampleCount()) {
        continue;
      }
      TSample* pSample = Sample(index);
      if (pSample->Mapping().Layer().EnumValue() != TLayer::kDisabled) {
        // Claimed by an earlier zone: this zone plays a copy of the sample.
        InsertSample(SampleCount(), false, false, 0);
        CopySample(index, SampleCount() - 1);
        // Fetched again because CopySample puts a new object in the place of the one just
        // inserted. With three samples and two zones on sample 0, the second zone ends up with the
        // copy at index 3.
        pSample = Sample(SampleCount() - 1);
      }
      try {
        TMemoryStream bytes;
        zone.SaveToMemory(bytes, true);
        pSample->Mapping().LoadFromMemory(bytes);
      } catch (const TReadableException&) {
        // The zone keeps what it has; its layer follows below.
      }
      // Must follow the load, which may bring a layer of its own. It also marks the sample as
      // claimed.
      pSample->Mapping().Layer().SetValue(layer);
      pSample->ModulationSetIndex() = zone.UseEnvelopesLegacy() && ModulationSetCount() > 0 ? 0 : -1;
    }
  }
  // Samples no zone played.
  for (int i = SampleCount() - 1; i >= 0; --i) {
    if (Sample(i)->IsNotAlias() && Sample(i)->Mapping().Layer().EnumValue() == TLayer::kDisabled) {
      DeleteSample(i, false, true);
    }
  }
  mpSplitMap->ClearLegacyLists();
}

// An index past the end becomes -1, none, rather than the last entry, which would be an unrelated
// set or chain. With two sets, 0 and 1, an index of 2 turns into -1.
void TInstrumentSampleGenerator::ClampSetAndChainIndices(TSample& sample) const {
  if (sample.ModulationSetIndex() != -1 && sample.ModulationSetIndex() >= ModulationSetCount()) {
    sample.ModulationSetIndex() = -1;
  }
  if (sample.DeviceChainIndex() != -1 && sample.DeviceChainIndex() >= DeviceChainCount()) {
    sample.DeviceChainIndex() = -1;
  }
}

void TInstrumentSampleGenerator::UpdateSampleIndices() {
  for (int i = 0; i < SampleCount(); ++i) {
    Sample(i)->SetSampleIndex(i);
  }
}

// ---- list observers

void TInstrumentSampleGenerator::SampleDataChanged(TObservable* /*sender*/,
                                                   TNotificationKind kind) {
  // The flag is brought up to date before the notification goes on, so that observers of the bang
  // already find the new value.
  if (kind == kNotifyAfterChange) {
    RefreshHasSampleData();
  }
  if (IsChangeKind(kind)) {
    mSampleDataBang.Notify(kind);
  }
}

// Adds and removes through one function, so the list in WatchSample serves both directions and
// each observer added there is also taken off.
void TInstrumentSampleGenerator::Follow(
    TObservable& observable,
    void (TInstrumentSampleGenerator::*function)(TObservable*, TNotificationKind), bool watch) {
  if (watch) {
    observable.AddObserver(this, function);
  } else {
    observable.RemoveObserver(this, function);
  }
}

void TInstrumentSampleGenerator::WatchSample(TSample& sample, bool watch) {
  using TSelf = TInstrumentSampleGenerator;
  Follow(sample.Name(), &TSelf::Relay<&TSelf::mSampleNameBang>, watch);
  Follow(sample.BufferChangedObservable(), &TSelf::SampleDataChanged, watch);
  Follow(sample.MuteGroupIndex(), &TSelf::Relay<&TSelf::mSampleMuteGroupBang>, watch);
  Follow(sample.ModulationSetIndex(), &TSelf::Relay<&TSelf::mSampleModulationSetIndexBang>, watch);
  Follow(sample.DeviceChainIndex(), &TSelf::Relay<&TSelf::mSampleDeviceChainIndexBang>, watch);
}

void TInstrumentSampleGenerator::SamplesChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // A removed sample may live on elsewhere; it loses its index and this generator's observers. A
  // swap matches neither branch, as its samples stay watched, and goes straight on to the
  // renumbering.
  if (auto* pRemoved = dynamic_cast<TDocumentWasRemovedObservable*>(sender)) {
    if (auto* pSample = dynamic_cast<TSample*>(pRemoved->Node())) {
      pSample->SetSampleIndex(-1);
      WatchSample(*pSample, false);
    }
  } else if (auto* pAdded = dynamic_cast<TDocumentWasAddedObservable*>(sender)) {
    if (auto* pSample = dynamic_cast<TSample*>(pAdded->Node())) {
      WatchSample(*pSample, true);
    }
  }
  UpdateSampleIndices();
  // Clamping writes the index without the setter, so the selected sample has to be refreshed after
  // it.
  ClampSelectedSampleIndex();
  // During loading the list is still incomplete; LoadingEnds makes up for both refreshes.
  if (!IsLoading()) {
    RefreshSelectedSample();
    RefreshHasSampleData();
  }
}

void TInstrumentSampleGenerator::ClampSelection(TObservableBaseType<int>& selected, int count) {
  // With 3 entries a selection of 5 becomes 2, and with none a selection of 0 becomes -1. Once an
  // entry exists again, -1 turns into 0, so a list with entries has one selected.
  if (selected >= count) {
    selected = count - 1;
  } else if (selected < 0 && count > 0) {
    selected = 0;
  }
}

void TInstrumentSampleGenerator::ClampSelectedSampleIndex() { ClampSelection(mSelectedSampleIndex, SampleCount()); }

void TInstrumentSampleGenerator::LoadingBegins() {
  // A loaded document replaces the defaults: one without sets holds none.
  mpSamples->ClearAndReserve(0);
  mpModulationSets->ClearAndReserve(0);
  mpDeviceChains->ClearAndReserve(0);
}

void TInstrumentSampleGenerator::LoadingEnds(bool /*success*/) {
  // The index is read after the list: a file's value may lie outside it.
  ClampSelectedSampleIndex();
  // Done whether or not loading succeeded, since the refreshes were held back in either case.
  RefreshSelectedSample();
  RefreshSelectedSetAndChain();
  RefreshHasSampleData();
}

}  // namespace velmora
