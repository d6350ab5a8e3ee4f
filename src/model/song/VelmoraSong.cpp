/*
 * Holds a song together: it creates the tracks, instruments, patterns and mappings as child nodes
 * and keeps what is derived from them in step. Changes of the two lists arrive at direct
 * observers, which renumber the elements, attach to or detach from them, pull the selected index
 * back into range and rebuild the MIDI input routing. A selection is stored as an index, and a
 * remembered object beside it shows whether that index now leads to something else; the refresh
 * methods compare the two and fire the bangs. They work from the outside in, a track before its
 * device and an instrument before its sample, phrase, modulation set and chain. Loading ends with
 * the same refreshes, after indices, output routings and solo states have been put right.
 */
#include "model/song/VelmoraSong.h"

#include <algorithm>

#include "audio_io/AudioIO.h"
#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/MidiInputRoutingTable.h"
#include "document/undo/ActionRecord.h"
#include "document/xml/NodeRegistry.h"
#include "document/xml/XmlDocument.h"
#include "foundation/files/File.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/mapping/MidiMapper.h"
#include "model/mapping/OscMapper.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/RecordManager.h"
#include "model/song/SongTime.h"

namespace velmora {

namespace {

// An effect column takes four cursor positions.
constexpr int kEffectColumnWidth = 4;

}  // namespace

// ---- instrument list

TSongInstrumentList::TSongInstrumentList() {
  TList<TString> names;
  names.Append(TString(kInstrumentClassName));
  SetElementTypeNames(names);
}

// A node of the default class can do without the attribute; a node of another class has to name
// its type, since the element alone would not tell it.
bool TSongInstrumentList::NeedsTypeAttribute(const TDocumentNode* node) const {
  return node->ClassName() != TString(kInstrumentClassName);
}

// ---- event relay

TSongEventRelay::TSongEventRelay(TObservable& bang) : TObserver(kThreadRoleGui), mBang(bang) {}

// Detaches first, so that no watched observable can still reach a relay that is being destroyed.
TSongEventRelay::~TSongEventRelay() { DetachAll(); }

void TSongEventRelay::Watch(TObservable& observable) {
  observable.AddObserver(this, &TSongEventRelay::Relay, kDeliverDirect);
}

void TSongEventRelay::Unwatch(TObservable& observable) {
  observable.RemoveObserver(this, &TSongEventRelay::Relay);
}

void TSongEventRelay::Relay(TObservable* /*sender*/, TNotificationKind kind) {
  // The kind goes on unchanged, so a listener of the bang can tell before from after as if it
  // watched the observable itself.
  if (IsChangeKind(kind)) {
    mBang.Notify(kind);
  }
}

TVelmoraSong* CurrentSong() { return TGloballyAccessible<TVelmoraSong>::Instance(); }

// ---- construction

TVelmoraSong::TVelmoraSong(int creationOptions)
    : mSelectedColumn(0),
      mLastSoloedOutMode(TSequencerTrackTypes::kActive),
      mSelectedInstrumentIndex(0),
      mSelectedTrackIndex(0),
      mpInstruments(new TSongInstrumentList()),
      mpTracks(new TDocumentList<TSequencerTrack>()),
      mpRecordManager(new TRecordManager()),
      mSpectrumTrackDisplayA(-2),
      mSpectrumTrackDisplayB(-1),
      mCreationOptions(creationOptions),
      mTimelineLength(0.0) {
  // The hidden instruments, with one sample each; the one that previews
  // files plays at the preference's volume.
  mpSecondPrehearInstrument = CreateInstrument();
  // The instrument is created by class name and may come back null, so both hidden instruments are
  // checked before use.
  if (mpSecondPrehearInstrument) {
    mpSecondPrehearInstrument->AppendSample();
    // The special number is the one under which Instrument() finds this object again. It stays as
    // set here, because RenumberInstruments only goes through the list, where the hidden
    // instruments do not stand.
    mpSecondPrehearInstrument->SetInstrumentIndex(TSongInstrument::kSecondPrehearInstrument);
  }
  mpPrehearInstrument = CreateInstrument();
  if (mpPrehearInstrument) {
    mpPrehearInstrument->SetInstrumentIndex(TSongInstrument::kPrehearInstrument);
    mpPrehearInstrument->AppendSample();
    if (const TPlayerPrefs* pPrefs = TPlayerPrefs::Instance()) {
      // The sample has to be appended before its volume can be set. Later changes of the
      // preference arrive in OnPrehearSampleVolumeChanged.
      mpPrehearInstrument->SetFirstSampleVolume(pPrefs->mPrehearSampleVolume.Value());
    }
  }

  mpGlobalSongData = new TGlobalSongData();
  mpPatternSequence = new TPatternSequence(this);
  mpPatternPool = new TPatternPool(this);
  mpSongTime = new TSongTime(this);
  mpMidiInputRouting = new TMidiInputRoutingTable();
  mpMidiMapper = new TMidiMapper(this);
  mpOscMapper = new TOscMapper(this);

  AddChildNode(mpGlobalSongData.Get(), MemberElementName(u"mpGlobalSongData"), kMemberStored);
  AddChildNode(mpRecordManager.Get(), MemberElementName(u"mpRecordManager"), kMemberStored);
  AddChildNode(mpMidiMapper.Get(), MemberElementName(u"mpMidiMapper"), kMemberStored);
  AddChildNode(mpOscMapper.Get(), MemberElementName(u"mpOscMapper"), kMemberStored);
  AddChildNode(mpInstruments.Get(), MemberElementName(u"mpInstruments"), kMemberStored);
  VELMORA_ADD_MEMBER(mSelectedInstrumentIndex, kMemberWritten);
  AddChildNode(mpMidiInputRouting.Get(), MemberElementName(u"mpMidiInputRouting"), kMemberStored);
  AddChildNode(mpTracks.Get(), MemberElementName(u"mpTracks"), kMemberStored);
  VELMORA_ADD_MEMBER(mSelectedTrackIndex, kMemberWritten);
  VELMORA_ADD_MEMBER(mSpectrumTrackDisplayA, kMemberStored);
  VELMORA_ADD_MEMBER(mSpectrumTrackDisplayB, kMemberStored);
  AddChildNode(mpPatternPool.Get(), MemberElementName(u"mpPatternPool"), kMemberStored);
  AddChildNode(mpPatternSequence.Get(), MemberElementName(u"mpPatternSequence"), kMemberStored);
  VELMORA_ADD_MEMBER(mLastSoloedOutMode, kMemberWritten);
  // Has to follow the last AddChildNode, because it marks just the children registered by then.
  KeepEmptyChildElements();
  UpdateElementName();

  // The list is declared for TSequencerTrack, but its elements may be of four classes, and the
  // names make them known to it.
  TList<TString> trackClasses;
  for (const char16_t* name : {u"TSequencerTrack", u"TSequencerGroupTrack", u"TSequencerMasterTrack",
                               u"TSequencerSendTrack"}) {
    trackClasses.Append(TString(name));
  }
  mpTracks->SetElementTypeNames(trackClasses);

  // The master track joins before the list observers below are attached, which is why
  // CreateMasterTrack calls ObserveTrack itself. The other way round OnTrackListChanged would
  // observe the track a second time.
  CreateMasterTrack();

  // Added, removed and swapped share one handler per list; it tells them apart by the class of the
  // sender.
  mpInstruments->AddedObservable().AddObserver(this, &TVelmoraSong::OnInstrumentListChanged,
                                               kDeliverDirect);
  mpInstruments->RemovedObservable().AddObserver(this, &TVelmoraSong::OnInstrumentListChanged,
                                                 kDeliverDirect);
  mpInstruments->SwappedObservable().AddObserver(this, &TVelmoraSong::OnInstrumentListChanged,
                                                 kDeliverDirect);
  mpTracks->AddedObservable().AddObserver(this, &TVelmoraSong::OnTrackListChanged, kDeliverDirect);
  mpTracks->RemovedObservable().AddObserver(this, &TVelmoraSong::OnTrackListChanged, kDeliverDirect);
  mpTracks->SwappedObservable().AddObserver(this, &TVelmoraSong::OnTrackListChanged, kDeliverDirect);
  ObserveOutsideWorld();
  ListenToDeviceFactory(true);
  RebuildMidiInputRouting();
}

TList<TWeakPtr<TMidiMapping>> TVelmoraSong::FindMidiMappings(int mappingMode, int channel,
                                                             int ccNumberOrNote) const {
  return mpMidiMapper ? mpMidiMapper->FindMappings(mappingMode, channel, ccNumberOrNote)
                      : TList<TWeakPtr<TMidiMapping>>();
}

TVelmoraSong::~TVelmoraSong() {
  // Ends the observation before anything is torn down, so that no notification reaches a
  // half-destroyed song.
  ListenToDeviceFactory(false);
  DetachAll();
  // A path listed in mKeptTempSampleFiles outlives the song; the other listed files are deleted
  // from disk here.
  for (int i = mTempSampleFiles.Count() - 1; i >= 0; --i) {
    if (!mKeptTempSampleFiles.Contains(mTempSampleFiles[i])) {
      DeleteTempFile(mTempSampleFiles[i]);
    }
  }
  mTempSampleFiles.ClearCount();
  mKeptTempSampleFiles.ClearCount();
}

TPtr<TSongInstrument> TVelmoraSong::CreateInstrument() const {
  // pNode holds the node during the cast. If the registered class is no TSongInstrument, the cast
  // and so the result are null, and the node goes with pNode.
  TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(TString(TSongInstrumentList::kInstrumentClassName)));
  return TPtr<TSongInstrument>(dynamic_cast<TSongInstrument*>(pNode.Get()));
}

void TVelmoraSong::CreateMasterTrack() {
  const TPtr<TSequencerMasterTrack> pMaster(new TSequencerMasterTrack());
  TTrackFilterDeviceChain* pChain = pMaster->TrackDeviceChain();
  const TPtr<TMasterTrackMixerDevice> pMixer(new TMasterTrackMixerDevice());
  pChain->AppendDevice(pMixer.Get());
  pChain->SelectDevice(pMixer.Get());
  pMaster->SetName(ExpandProductMacros(TString(u"Mst")));
  pMaster->SetTrackIndex(0);
  // The pattern pool gets its matching track before the list gets the sequencer track, so whoever
  // is told of the longer list already finds the patterns prepared for it.
  mpPatternPool->InsertTrack(pMaster->Type(), 0);
  mpTracks->Append(pMaster.Get());
  ObserveTrack(pMaster.Get());
}

// Every child stands in "Song.xml", also when it holds nothing (the OSC
// mapper never does, a song may have no instruments).
void TVelmoraSong::KeepEmptyChildElements() {
  for (int i = 0; i < ChildNodeCount(); ++i) {
    ChildNodeAt(i).mpMember->XmlDocument()->SetKeptWhenEmpty(true);
  }
}

void TVelmoraSong::ObserveOutsideWorld() {
  // Each of the three services may be missing, and the song then does without its notices. The
  // look-up happens once, at this call, so a service made afterwards is not observed.
  if (TAudioIO* pAudio = TAudioIO::Instance()) {
    pAudio->DeviceChangeObservable().AddObserver(this, &TVelmoraSong::OnAudioDeviceChanged,
                                                 kDeliverDirect);
  }
  if (TMidiIO* pMidi = TMidiIO::Instance()) {
    pMidi->DevicesChangedObservable().AddObserver(this, &TVelmoraSong::OnMidiDevicesChanged,
                                                  kDeliverDirect);
  }
  if (TPlayerPrefs* pPrefs = TPlayerPrefs::Instance()) {
    pPrefs->mPrehearSampleVolume.AddObserver(this, &TVelmoraSong::OnPrehearSampleVolumeChanged,
                                             kDeliverDirect);
  }
}

TObservable& TVelmoraSong::SongEventBang(int number) {
  // Three events have bangs of their own; any other number goes straight to mSongEvents and so
  // must be one that it holds.
  switch (number) {
    case kTrackDevicesChanged:
      return TrackDevicesChangedBang();
    case kTrackNameChanged:
      return TrackNameChangedBang();
    case kSampleChainDevicesChanged:
      return InstrumentChainDevicesChangedBang();
    default:
      return mSongEvents[number];
  }
}

TObservableBaseType<int>* TVelmoraSong::PlaybackEngineVersionObservable() {
  return &mpGlobalSongData->PlaybackEngineVersion();
}

// ---- loading and saving

void TVelmoraSong::ClampSelectedIndices() {
  // With 5 elements an index of 7 becomes 4 and -1 becomes 0. The empty list is treated apart
  // because std::clamp must not get an upper bound below the lower one, as 0 and -1 would be.
  const auto clamped = [](int index, int count) { return count > 0 ? std::clamp(index, 0, count - 1) : 0; };
  mSelectedInstrumentIndex = clamped(SelectedInstrumentIndex(), InstrumentCount());
  mSelectedTrackIndex = clamped(SelectedTrackIndex(), TrackCount());
}

void TVelmoraSong::LoadingEnds(bool success) {
  // The stored indices may point beyond the loaded lists, so they are bounded before the base
  // class ends the loading and before anything below reads the selection.
  ClampSelectedIndices();
  TDocumentRoot::LoadingEnds(success);
  ClampOutputRoutings();
  FinalizeLoadedSamples();
  // The soloed-out state is applied afresh from the tracks' solo flags: if track 1 alone is
  // soloed, all others but the master take the state in mLastSoloedOutMode.
  if (AnyTrackSoloed()) {
    for (int i = 0; i < TrackCount(); ++i) {
      TSequencerTrack* pTrack = SequencerTrack(i);
      if (pTrack->Type() != TSequencerTrack::kMaster && !pTrack->IsSoloed()) {
        pTrack->ApplySoloState(TSequencerTrack::TTrackState(mLastSoloedOutMode.Value()));
      }
    }
  }
  RunPostLoadSteps();
  // Comes last because the post-load steps get the whole song and may change what is selected; the
  // bangs then fire once for the final objects.
  RefreshSelections();
}

void TVelmoraSong::RunPostLoadSteps() {
  // Lives until the method returns, so that undo stays suspended through all the steps.
  TSuspendUndoScope suspend(this);
  // A step may add another; the list is taken as a whole first. Its slots
  // are freed, not kept for reuse: what a step holds (the song itself
  // perhaps) must go with it.
  const TList<TPostLoadStep> steps = mPostLoadSteps;
  mPostLoadSteps.ReleaseAll();
  for (const TPostLoadStep& step : steps) {
    step(*this);
  }
}

void TVelmoraSong::SavingBegins() {
  TDocumentRoot::SavingBegins();
  // The files stay with the song: undo and redo steps still name them. They
  // go when the song does.
  for (int i = 0; i < InstrumentCount(); ++i) {
    Instrument(i)->SetAsideTempFileReferences();
  }
}

void TVelmoraSong::SavingEnds(bool success) {
  // Runs after a failed save too, as the counterpart of the loop in SavingBegins. Skipping it on
  // failure would leave the instruments with their references still set aside.
  for (int i = 0; i < InstrumentCount(); ++i) {
    Instrument(i)->PutBackTempFileReferences();
  }
  // Last: putting them back is no change the saved file lacks.
  TDocumentRoot::SavingEnds(success);
}

// ---- tracks

bool TVelmoraSong::IsMasterTrack(int index) const {
  return SequencerTrack(index)->Type() == TSequencerTrack::kMaster;
}

int TVelmoraSong::MasterAndSendTrackCount() const {
  // Counts backwards and stops at the first track of another type, so it measures the closing
  // block: track, group, master, send, send gives 3. A send standing further forward is not
  // counted.
  int count = 0;
  for (int i = TrackCount() - 1; i >= 0; --i) {
    const int type = SequencerTrack(i)->Type();
    if (type != TSequencerTrack::kMaster && type != TSequencerTrack::kSend) {
      break;
    }
    ++count;
  }
  return count;
}

bool TVelmoraSong::AnyTrackSoloed() const {
  for (int i = 0; i < TrackCount(); ++i) {
    if (SequencerTrack(i)->IsSoloed()) {
      return true;
    }
  }
  return false;
}

void TVelmoraSong::ApplyLastSoloedOutMode(TSequencerTrack& track) const {
  track.ApplySoloState(TSequencerTrack::TTrackState(mLastSoloedOutMode.Value()));
}

TSequencerTrack* TVelmoraSong::SelectedTrack() const {
  // The index may lie outside the list for a while, as during a load, so callers have to be ready
  // for null.
  const int index = SelectedTrackIndex();
  return index >= 0 && index < TrackCount() ? SequencerTrack(index) : nullptr;
}

void TVelmoraSong::SetSelectedTrackIndex(int index) {
  if (index == SelectedTrackIndex()) {
    return;
  }
  // Tracks differ in their columns, so the cursor starts over at the first position instead of
  // landing on an unrelated one.
  mSelectedColumn = 0;
  // Sent while the old index still stands, so that listeners find the old track selected. The
  // matching after-change comes from RefreshSelectedTrack, once the index has moved.
  mSelectedTrackBang.NotifyBeforeChange();
  mSelectedTrackIndex = index;
  RefreshSelectedTrack();
  RefreshSelectedTrackDevice();
  const TPlayerPrefs* pPrefs = TPlayerPrefs::Instance();
  if (pPrefs && pPrefs->mAutoCaptureInstrument.Value()) {
    // Nothing in the song changes between these two; the pair only signals the listeners that a
    // track was selected.
    SongEventBang(kTrackSelectedForCapture).NotifyBeforeChange();
    SongEventBang(kTrackSelectedForCapture).NotifyAfterChange();
  }
}

TFilterDevice* TVelmoraSong::SelectedTrackDevice() const {
  const TSequencerTrack* pTrack = SelectedTrack();
  return pTrack ? pTrack->TrackDeviceChain()->SelectedDevice() : nullptr;
}

void TVelmoraSong::RefreshSelectedTrack() {
  TSequencerTrack* pTrack = SelectedTrack();
  // Compares the objects, so calling this again without a new selection does nothing and handlers
  // may call it freely.
  if (pTrack == mSelectedTrack.Get()) {
    return;
  }
  mSelectedTrack = pTrack;
  if (pTrack) {
    mSelectedTrackBang.NotifyAfterChange();
    ClampSelectedColumn();
  }
}

void TVelmoraSong::RefreshSelectedTrackDevice() {
  TFilterDevice* pDevice = SelectedTrackDevice();
  if (pDevice == mSelectedTrackDevice.Get()) {
    return;
  }
  // A lost device is announced as well, with null as the new selection, so that listeners can let
  // go of the old one. The marks follow because they depend on which device is selected.
  mSelectedTrackDevice = pDevice;
  mSelectedTrackDeviceBang.NotifyAfterChange();
  UpdateTrackMetaLinkMarks();
}

void TVelmoraSong::RenumberTracks() {
  for (int i = 0; i < TrackCount(); ++i) {
    SequencerTrack(i)->SetTrackIndex(i);
  }
}

// ---- instruments

TSongInstrument* TVelmoraSong::Instrument(int index) const {
  // The two special numbers are caught first, since their instruments stand outside the list. Any
  // other index must be a valid place in the list.
  switch (index) {
    case TSongInstrument::kPrehearInstrument:
      return PrehearInstrument();
    case TSongInstrument::kSecondPrehearInstrument:
      return SecondPrehearInstrument();
    default:
      return mpInstruments->At(index);
  }
}

TSongInstrument* TVelmoraSong::SelectedInstrument() const {
  const int index = SelectedInstrumentIndex();
  return index >= 0 && index < InstrumentCount() ? mpInstruments->At(index) : nullptr;
}

void TVelmoraSong::SetSelectedInstrumentIndex(int index) {
  if (index == SelectedInstrumentIndex()) {
    return;
  }
  mSelectedInstrumentIndex = index;
  // The instrument goes first, so that its listeners know of it before the bangs for its sample,
  // phrase, set and chain arrive.
  RefreshSelectedInstrument();
  RefreshInstrumentSelections();
}

void TVelmoraSong::RefreshSelectedInstrument() {
  TSongInstrument* pInstrument = SelectedInstrument();
  if (pInstrument == mSelectedInstrument.Get()) {
    return;
  }
  mSelectedInstrument = pInstrument;
  if (pInstrument) {
    mSelectedInstrumentBang.NotifyAfterChange();
  }
}

void TVelmoraSong::RefreshSelections() {
  RefreshSelectedTrack();
  RefreshSelectedTrackDevice();
  RefreshSelectedInstrument();
  RefreshInstrumentSelections();
}

// ---- the selected instrument's sample, set and chain

namespace {

// Remembers the new object before firing the bang: a listener that causes another refresh then
// ends at the comparison, where with the old object still remembered the calls would go round in
// circles. A change to null fires too.
template <typename T>
void RefreshRemembered(TWeakPtr<T>& remembered, T* selected, TObservableBang& bang) {
  if (selected == remembered.Get()) {
    return;
  }
  remembered = selected;
  bang.NotifyAfterChange();
}

// What the selected instrument answers; null without one.
template <typename T>
T* AskSelected(const TSongInstrument* instrument, T* (TSongInstrument::*query)() const) {
  return instrument ? (instrument->*query)() : nullptr;
}

}  // namespace

TDocumentNode* TVelmoraSong::SelectedSample() const {
  return AskSelected(SelectedInstrument(), &TSongInstrument::SelectedSampleNode);
}

TDocumentNode* TVelmoraSong::SelectedPhrase() const {
  return AskSelected(SelectedInstrument(), &TSongInstrument::SelectedPhraseNode);
}

TDocumentNode* TVelmoraSong::SelectedModulationSet() const {
  return AskSelected(SelectedInstrument(), &TSongInstrument::SelectedModulationSetNode);
}

TDocumentNode* TVelmoraSong::SelectedSampleDeviceChain() const {
  return AskSelected(SelectedInstrument(), &TSongInstrument::SelectedSampleChainNode);
}

TFilterDevice* TVelmoraSong::SelectedSampleChainDevice() const {
  return AskSelected(SelectedInstrument(), &TSongInstrument::SelectedSampleChainDevice);
}

int TVelmoraSong::SelectedSampleIndex() const {
  const TSongInstrument* pInstrument = SelectedInstrument();
  return pInstrument ? pInstrument->SelectedSampleIndex() : -1;
}

void TVelmoraSong::SetSelectedSampleIndex(int index) {
  if (TSongInstrument* pInstrument = SelectedInstrument()) {
    pInstrument->SetSelectedSampleIndex(index);
  }
}

int TVelmoraSong::TakeFreeSampleSlot() {
  TSongInstrument* pInstrument = SelectedInstrument();
  if (!pInstrument) {
    return -1;
  }
  // Searches from the selected sample onwards, or from 0 if none is selected; empty samples before
  // it are passed over. With sample 2 of 5 selected and data in 2 and 3, the answer is 4; if 4
  // holds data as well, a new sample is appended.
  for (int i = std::max(pInstrument->SelectedSampleIndex(), 0); i < pInstrument->SampleCount(); ++i) {
    if (!pInstrument->SampleHoldsData(i)) {
      return i;
    }
  }
  return pInstrument->AppendSample();
}

void TVelmoraSong::RefreshInstrumentSelections() {
  RefreshRemembered(mSelectedSample, SelectedSample(), mSelectedSampleBang);
  RefreshRemembered(mSelectedPhrase, SelectedPhrase(), mSelectedPhraseBang);
  RefreshRemembered(mSelectedModulationSet, SelectedModulationSet(), mSelectedModulationSetBang);
  RefreshRemembered(mSelectedSampleChain, SelectedSampleDeviceChain(), mSelectedSampleChainBang);
  // Noted beforehand because RefreshRemembered does not report whether it changed anything, and
  // the marks need an update only if it did.
  const TFilterDevice* pSampleChainDevice = mSelectedSampleChainDevice.Get();
  RefreshRemembered(mSelectedSampleChainDevice, SelectedSampleChainDevice(),
                    mSelectedSampleChainDeviceBang);
  if (mSelectedSampleChainDevice.Get() != pSampleChainDevice) {
    UpdateSampleChainMetaLinkMarks();
  }
}

void TVelmoraSong::OnInstrumentSelectionChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Before the change the instrument would still answer with its old selection, so only the notice
  // afterwards is of use.
  if (kind == kNotifyAfterChange) {
    RefreshInstrumentSelections();
  }
}

void TVelmoraSong::OnPrehearSampleVolumeChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && mpPrehearInstrument) {
    // The cast relies on this handler being attached to mPrehearSampleVolume, a float observable;
    // it must not be attached to one of another value type.
    mpPrehearInstrument->SetFirstSampleVolume(
        static_cast<TObservableBaseType<float>*>(sender)->Value());
  }
}

void TVelmoraSong::RenumberInstruments() {
  for (int i = 0; i < InstrumentCount(); ++i) {
    mpInstruments->At(i)->SetInstrumentIndex(i);
  }
}

// ---- column cursor

int TVelmoraSong::NoteColumnWidth() const {
  const TSequencerTrack* pTrack = SelectedTrack();
  return pTrack ? pTrack->PositionsPerNoteColumn() : 0;
}

int TVelmoraSong::VisibleNoteColumns() const {
  const TSequencerTrack* pTrack = SelectedTrack();
  return pTrack ? pTrack->NumberOfVisibleNoteColumns() : 0;
}

TPatternTrack* TVelmoraSong::CurrentPatternTrack() const {
  return mpPatternSequence->CurrentPatternTrack();
}

// The cursor is one running position over the whole track, the note columns first and the effect
// columns behind them. With two note columns of 9 positions, 0 to 17 are notes and 18 to 21 the
// first effect column. The value is stored as given; ClampSelectedColumn bounds it.
void TVelmoraSong::SetSelectedColumn(int position) { mSelectedColumn = position; }

void TVelmoraSong::SelectNoteColumn(int column, int place) {
  // A negative place, such as the -1 of a failed field look-up, means the start of the column. At
  // a width of 9, column 1 and place 2 give 11.
  SetSelectedColumn(std::max(place, 0) + column * NoteColumnWidth());
}

void TVelmoraSong::SelectEffectColumn(int column, int place) {
  // With two note columns of 9 positions, effect column 1 at place 3 is 3 + 18 + 4 = 25.
  SetSelectedColumn(std::max(place, 0) + VisibleNoteColumns() * NoteColumnWidth() +
                    column * kEffectColumnWidth);
}

bool TVelmoraSong::IsNoteColumnSelected() const {
  const int width = NoteColumnWidth();
  // The width is 0 without a selected track and would be the divisor below.
  if (width == 0) {
    return false;
  }
  const int column = SelectedColumn() / width;
  // The sign needs its own test, because integer division rounds towards zero: -1 / 9 is 0 and
  // would pass for the first column.
  return SelectedColumn() >= 0 && column < VisibleNoteColumns();
}

bool TVelmoraSong::IsEffectColumnSelected() const {
  // Tests the lower end only; that the position stays within the last effect column is the work of
  // ClampSelectedColumn.
  return SelectedColumn() - NoteColumnWidth() * VisibleNoteColumns() >= 0;
}

int TVelmoraSong::SelectedNoteColumnIndex() const {
  return IsNoteColumnSelected() ? SelectedColumn() / NoteColumnWidth() : -1;
}

int TVelmoraSong::SelectedEffectColumnIndex() const {
  // Undoes SelectEffectColumn: behind two note columns of 9 positions, 25 leaves a place of 7, and
  // 7 / 4 is effect column 1.
  const int place = SelectedColumn() - NoteColumnWidth() * VisibleNoteColumns();
  return place >= 0 ? place / kEffectColumnWidth : -1;
}

int TVelmoraSong::SelectedNoteColumnPosition() const {
  const int column = SelectedNoteColumnIndex();
  return column >= 0 ? SelectedColumn() - NoteColumnWidth() * column : -1;
}

int TVelmoraSong::SelectedEffectColumnPosition() const {
  const int column = SelectedEffectColumnIndex();
  // For the same 25 this gives 25 - 4 - 18 = 3, the place within effect column 1.
  return column >= 0
             ? SelectedColumn() - kEffectColumnWidth * column - NoteColumnWidth() * VisibleNoteColumns()
             : -1;
}

int TVelmoraSong::SelectedNoteColumn() const {
  // Goes in two steps, from the cursor to the place within its column and from there to the field
  // at that place. The -1 for a cursor outside the note columns is handed on, not looked up.
  const int place = SelectedNoteColumnPosition();
  return place >= 0 ? NoteColumnFieldAt(place) : -1;
}

int TVelmoraSong::SelectedEffectColumn() const {
  const int place = SelectedEffectColumnPosition();
  return place >= 0 ? EffectColumnFieldAt(place) : -1;
}

int TVelmoraSong::NoteColumnFieldPosition(int field) const {
  // The layout of a note column is asked of the current pattern track, so without one there is no
  // answer but -1.
  const TPatternTrack* pTrack = CurrentPatternTrack();
  return pTrack ? pTrack->NoteColumnFieldPosition(field) : -1;
}

int TVelmoraSong::EffectColumnFieldPosition(int field) const {
  // Effect columns are laid out alike on all tracks, so no pattern track is needed here, unlike
  // for note columns.
  return TPatternLineContainer::EffectColumnFieldPosition(field);
}

int TVelmoraSong::NoteColumnFieldAt(int place) const {
  const TPatternTrack* pTrack = CurrentPatternTrack();
  return pTrack ? pTrack->NoteColumnFieldAt(place) : -1;
}

int TVelmoraSong::EffectColumnFieldAt(int place) const {
  return TPatternLineContainer::EffectColumnFieldAt(place);
}

void TVelmoraSong::ClampSelectedColumn() {
  const TSequencerTrack* pTrack = SelectedTrack();
  if (!pTrack) {
    return;
  }
  const int end = kEffectColumnWidth * pTrack->NumberOfVisibleEffectColumns() +
                  NoteColumnWidth() * pTrack->NumberOfVisibleNoteColumns();
  // Two note columns of 9 positions and one effect column end at 22, so a cursor at 30 goes back
  // to 21. Without any visible column end - 1 is -1, and the outer std::max makes it 0; swapping
  // the two bounds would let the -1 through.
  SetSelectedColumn(std::max(std::min(SelectedColumn(), end - 1), 0));
}

// ---- temporary sample files

TString TVelmoraSong::NewTempSampleFileName(const TString& suffix) {
  // The folder is set when no file is listed: for the first one, and again after AddTempSampleFile
  // has taken out the last. The counter runs on meanwhile, so numbers do not repeat.
  if (mTempSampleFiles.IsEmpty()) {
    mTempFolder = TDirectory::TempDirectory(TDirectory::Temp());
  }
  const TString name = mTempFolder.Path() + TString(u"TempSampleRef") +
                       IntToString(++mTempSampleFileCounter, TString(u"%d")) + suffix;
  // Nothing is written to disk here; listing the name makes the destructor delete whatever file
  // then stands under it.
  mTempSampleFiles.Append(name);
  return name;
}

void TVelmoraSong::AddTempSampleFile(const TString& path) {
  // Deletes the file and drops its path from both lists, so that the destructor does not look for
  // it again.
  DeleteTempFile(path);
  mTempSampleFiles.Remove(path);
  mKeptTempSampleFiles.Remove(path);
}

void TVelmoraSong::KeepTempSampleFile(const TString& path) { mKeptTempSampleFiles.Append(path); }

void TVelmoraSong::DeleteTempFile(const TString& path) const {
  TFile file(path);
  if (file.Exists()) {
    file.Delete();
  }
}

// ---- outputs and MIDI input

int TVelmoraSong::OutputPairCount() const {
  if (const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
      pEngine && !pEngine->IsRunning()) {
    return pEngine->NumOutputPairs();
  }
  const TAudioIO* pAudio = TAudioIO::Instance();
  const TAudioIOArchitecture* pDriver = pAudio ? pAudio->CurrentDriver() : nullptr;
  // A missing or stopped driver counts as having no outputs, upon which ClampOutputRoutings pulls
  // all positive routings down to 0.
  return pDriver && pDriver->IsRunning() ? pDriver->NumOutputPairs() : 0;
}

void TVelmoraSong::ClampOutputRoutings() {
  const int outputs = OutputPairCount();
  for (int i = 0; i < TrackCount(); ++i) {
    TSequencerTrack* pTrack = SequencerTrack(i);
    // The master's routing counts the pairs from 0 and so ends at outputs - 1, while for other
    // tracks outputs itself is still allowed. With two pairs, a routing of 3 becomes 1 on the
    // master and 2 elsewhere.
    if (pTrack->Type() == TSequencerTrack::kMaster) {
      if (pTrack->TrackRouting() >= outputs) {
        pTrack->SetTrackRouting(std::max(outputs - 1, 0));
      }
    } else if (pTrack->TrackRouting() > outputs) {
      pTrack->SetTrackRouting(outputs);
    }
  }
}

void TVelmoraSong::RebuildMidiInputRouting() {
  // The table is filled anew as a whole because its entries hold instrument indices, which shift
  // whenever the list changes.
  mpMidiInputRouting->RemoveAll();
  for (int i = 0; i < InstrumentCount(); ++i) {
    TSongInstrument::TMidiInputSettings input;
    // A stored channel beyond the 16 routes nothing.
    if (!Instrument(i)->MidiInput(input) || input.mChannel < -1 || input.mChannel > 15) {
      continue;
    }
    // A channel of -1 stands for all of them and gives sixteen entries, 0 to 15; channel 4 runs
    // the loop once, from 4 to 4.
    const bool allChannels = input.mChannel == -1;
    for (int channel = allChannels ? 0 : input.mChannel;
         channel <= (allChannels ? 15 : input.mChannel); ++channel) {
      mpMidiInputRouting->AddOrChangeRouting(input.mDeviceName, channel,
                                             {input.mLowestNote, input.mHighestNote},
                                             {i, input.mAssignedTrack});
    }
  }
}

void TVelmoraSong::ForEachMidiGenerator(bool deferred) {
  // Covers the listed instruments only; the two hidden ones are not asked.
  for (int i = 0; i < InstrumentCount(); ++i) {
    Instrument(i)->SendMidiProgramChanges(deferred);
  }
}

// ---- observers

void TVelmoraSong::ObserveTrack(TSequencerTrack* track) {
  TTrackFilterDeviceChain* pChain = track->TrackDeviceChain();
  pChain->DeviceInsertedObservable().AddObserver(this, &TVelmoraSong::OnTrackDevicesChanged,
                                                 kDeliverDirect);
  pChain->DeviceRemovedObservable().AddObserver(this, &TVelmoraSong::OnTrackDevicesChanged,
                                                kDeliverDirect);
  pChain->DeviceMovedObservable().AddObserver(this, &TVelmoraSong::OnTrackDevicesChanged,
                                              kDeliverDirect);
  pChain->SelectionChangedBang().AddObserver(this, &TVelmoraSong::OnTrackDeviceSelected,
                                             kDeliverDirect);
  track->NumberOfVisibleNoteColumnsObservable().AddObserver(
      this, &TVelmoraSong::OnTrackColumnsChanged, kDeliverDirect);
  track->NumberOfVisibleEffectColumnsObservable().AddObserver(
      this, &TVelmoraSong::OnTrackColumnsChanged, kDeliverDirect);
  mTrackNameRelay.Watch(track->NameObservable());
  mTrackVisibilityRelay.Watch(track->VisibleObservable());
  mTrackGroupLevelRelay.Watch(track->GroupNestingLevelObservable());
  // A track that joins while the song has a soloed one takes the soloed-out state at once, in line
  // with what LoadingEnds does. The master is exempt in both places.
  if (track->Type() != TSequencerTrack::kMaster && AnyTrackSoloed()) {
    ApplyLastSoloedOutMode(*track);
  }
}

void TVelmoraSong::UnobserveTrack(TSequencerTrack* track) {
  // Has to mirror ObserveTrack line for line: a registration left behind would go on calling the
  // song for a track that is no longer in its list.
  TTrackFilterDeviceChain* pChain = track->TrackDeviceChain();
  pChain->DeviceInsertedObservable().RemoveObserver(this, &TVelmoraSong::OnTrackDevicesChanged);
  pChain->DeviceRemovedObservable().RemoveObserver(this, &TVelmoraSong::OnTrackDevicesChanged);
  pChain->DeviceMovedObservable().RemoveObserver(this, &TVelmoraSong::OnTrackDevicesChanged);
  pChain->SelectionChangedBang().RemoveObserver(this, &TVelmoraSong::OnTrackDeviceSelected);
  track->NumberOfVisibleNoteColumnsObservable().RemoveObserver(this,
                                                               &TVelmoraSong::OnTrackColumnsChanged);
  track->NumberOfVisibleEffectColumnsObservable().RemoveObserver(
      this, &TVelmoraSong::OnTrackColumnsChanged);
  mTrackNameRelay.Unwatch(track->NameObservable());
  mTrackVisibilityRelay.Unwatch(track->VisibleObservable());
  mTrackGroupLevelRelay.Unwatch(track->GroupNestingLevelObservable());
}

void TVelmoraSong::ObserveInstrument(TSongInstrument* instrument) {
  mInstrumentNameRelay.Watch(instrument->Name());
  if (TObservable* pInput = instrument->MidiInputChangedObservable()) {
    pInput->AddObserver(this, &TVelmoraSong::OnInstrumentMidiInputChanged, kDeliverDirect);
  }
  for (TObservable* pObservable : instrument->SelectionObservables()) {
    pObservable->AddObserver(this, &TVelmoraSong::OnInstrumentSelectionChanged, kDeliverDirect);
  }
}

void TVelmoraSong::UnobserveInstrument(TSongInstrument* instrument) {
  mInstrumentNameRelay.Unwatch(instrument->Name());
  if (TObservable* pInput = instrument->MidiInputChangedObservable()) {
    pInput->RemoveObserver(this, &TVelmoraSong::OnInstrumentMidiInputChanged);
  }
  // Asks the instrument for its observables again, so the list has to name the same ones as when
  // ObserveInstrument attached to them.
  for (TObservable* pObservable : instrument->SelectionObservables()) {
    pObservable->RemoveObserver(this, &TVelmoraSong::OnInstrumentSelectionChanged);
  }
}

void TVelmoraSong::OnTrackListChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // After a swap neither cast succeeds, and only the numbering and the refreshes below apply.
  if (const auto* pAdded = dynamic_cast<TDocumentWasAddedObservable*>(sender)) {
    ObserveTrack(static_cast<TSequencerTrack*>(pAdded->Node()));
  } else if (const auto* pRemoved = dynamic_cast<TDocumentWasRemovedObservable*>(sender)) {
    UnobserveTrack(static_cast<TSequencerTrack*>(pRemoved->Node()));
  }
  RenumberTracks();
  if (TrackCount() > 0) {
    if (SelectedTrackIndex() >= TrackCount()) {
      // Set directly and not through SetSelectedTrackIndex, so that the refreshes run once, below,
      // when the index is final.
      mSelectedTrackIndex = TrackCount() - 1;
    }
    if (!SelectedTrack()->IsVisible()) {
      mSelectedTrackIndex = NextVisibleTrackIndex(SelectedTrackIndex());
    }
  }
  // Needed even if the index has not moved: with track 2 selected, removing track 0 makes index 2
  // lead to the former track 3.
  RefreshSelectedTrack();
  RefreshSelectedTrackDevice();
  ClampSelectedColumn();
  // The routings also carry the track assigned to each instrument, so a changed track list calls
  // for a new table too.
  RebuildMidiInputRouting();
}

void TVelmoraSong::OnInstrumentListChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Numbers come first, because the bangs fired further down reach listeners that may ask an
  // instrument for its index.
  RenumberInstruments();
  if (InstrumentCount() > 0 && SelectedInstrumentIndex() >= InstrumentCount()) {
    mSelectedInstrumentIndex = InstrumentCount() - 1;
  }
  if (const auto* pAdded = dynamic_cast<TDocumentWasAddedObservable*>(sender)) {
    ObserveInstrument(static_cast<TSongInstrument*>(pAdded->Node()));
  } else if (const auto* pRemoved = dynamic_cast<TDocumentWasRemovedObservable*>(sender)) {
    UnobserveInstrument(static_cast<TSongInstrument*>(pRemoved->Node()));
  }
  RefreshSelectedInstrument();
  RefreshInstrumentSelections();
  RebuildMidiInputRouting();
}

void TVelmoraSong::OnInstrumentMidiInputChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    RebuildMidiInputRouting();
  }
}

void TVelmoraSong::OnTrackDevicesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  // Both halves of the change are passed on, but the selected device is looked up only afterwards,
  // when the chain has its new contents.
  SongEventBang(kTrackDevicesChanged).Notify(kind);
  if (kind == kNotifyAfterChange) {
    RefreshSelectedTrackDevice();
  }
}

void TVelmoraSong::OnTrackDeviceSelected(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    RefreshSelectedTrackDevice();
  }
}

void TVelmoraSong::OnTrackColumnsChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // Hiding columns can leave the cursor beyond the end of the track; showing more leaves it
    // where it is.
    ClampSelectedColumn();
  }
}

void TVelmoraSong::OnAudioDeviceChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // The new device may have fewer output pairs than the tracks' routings ask for.
    ClampOutputRoutings();
  }
}

void TVelmoraSong::OnMidiDevicesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    RebuildMidiInputRouting();
  }
}

}  // namespace velmora
