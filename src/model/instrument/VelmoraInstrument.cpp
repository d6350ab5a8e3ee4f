/*
 * Ties an instrument's name, its properties and its phrase, sample, plug-in and MIDI generators
 * into one document node, and answers the song by forwarding to these parts or combining them. The
 * constructor registers the members that are stored, and copying and clearing use that stored
 * form: the source is saved to memory and loaded into this object. Where one generator has to be
 * picked, a resolved plug-in comes before a MIDI device name, and the samples are what remains.
 * Sample data goes to temp files before a load replaces it, so that undo can bring it back. Preset
 * files pass through a file handler that runs with this instrument selected in its song.
 */
#include "model/instrument/VelmoraInstrument.h"

#include <algorithm>
#include <iterator>

#include "document/undo/ActionRecord.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrumentMetaData.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Shared by the preset libraries and the user preset folder, so both look under the same folder
// name.
const char16_t kPresetFolder[] = u"Instruments";

}  // namespace

// The names stand in the order of the TActiveGenerator values 0, 1 and 2; a change to one needs
// the same change in the other.
const char* const TVelmoraInstrument::kActiveGeneratorNames[3] = {"Samples", "Plugin", "Ext Midi"};

// The parts are created in the initializer list because the body already needs them: it registers
// them as child nodes and observes values of the MIDI generator.
TVelmoraInstrument::TVelmoraInstrument()
    : mpGlobalProperties(new TInstrumentGlobalProperties()),
      mpMidiInputProperties(new TInstrumentMidiInputProperties()),
      mpPhraseGenerator(new TInstrumentPhraseGenerator()),
      mpSampleGenerator(new TInstrumentSampleGenerator()),
      mpPluginGenerator(new TInstrumentPluginGenerator()),
      mpMidiGenerator(new TInstrumentMidiGenerator()) {
  VELMORA_ADD_MEMBER(mName, kMemberStored);
  VELMORA_ADD_MEMBER(mCopyIntoNewSampleNameCounter, kMemberStored);
  VELMORA_ADD_MEMBER(mCopyIntoNewInstrumentNameCounter, kMemberStored);
  AddChildNode(mpGlobalProperties.Get(), u"GlobalProperties", kMemberStored);
  AddChildNode(mpMidiInputProperties.Get(), u"MidiInputProperties", kMemberStored);
  AddChildNode(mpPhraseGenerator.Get(), u"PhraseGenerator", kMemberStored);
  AddChildNode(mpSampleGenerator.Get(), u"SampleGenerator", kMemberStored);
  AddChildNode(mpPluginGenerator.Get(), u"PluginGenerator", kMemberStored);
  AddChildNode(mpMidiGenerator.Get(), u"MidiGenerator", kMemberStored);
  // From here on the members are not plainly stored. The split map is registered for reading
  // alone, so the table of an older file is taken in but not saved again.
  VELMORA_ADD_MEMBER(mPhraseEditorVisible, 0);
  VELMORA_ADD_MEMBER(mActiveGeneratorTab, kMemberWritten);
  AddListMember(&mSplitMap, u"SplitMap", kMemberRead);
  UpdateElementName();

  TInstrumentMidiGenerator& midi = *mpMidiGenerator;
  // DisplayName() builds its text from these five values. A value added there belongs in this list
  // too, or listeners to the display name would miss its changes.
  TObservable* const displayNameSources[] = {&mName, &midi.Channel(), &midi.DeviceNameObservable(),
                                             &midi.Program(), &midi.Bank()};
  for (TObservable* source : displayNameSources) {
    source->AddObserver(this, &TVelmoraInstrument::OnDisplayNameSourceChanged, kDeliverDirect);
  }
}

TVelmoraInstrument::~TVelmoraInstrument() = default;

void TVelmoraInstrument::SetInstrumentIndex(int index) {
  TSongInstrument::SetInstrumentIndex(index);
  mpPluginGenerator->SetInstrumentIndex(index);
}

void TVelmoraInstrument::OnDisplayNameSourceChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  // The kind is passed on as it came, so a listener can still tell the notice before a change from
  // the one after it. Kinds that are no change are dropped.
  if (IsChangeKind(kind)) {
    mDisplayNameBang.Notify(kind);
  }
}

TString TVelmoraInstrument::DisplayName() const {
  const TString name = mName.Value();
  TInstrumentMidiGenerator& midi = *mpMidiGenerator;
  // A name of its own wins over the device. With neither a name nor a device the result is the
  // empty name, so callers must be ready for empty text.
  if (!name.IsEmpty() || !midi.HasDeviceName()) {
    return name;
  }
  // A ReWire device is shown by its name alone, without channel, program and bank.
  if (midi.IsReWireDevice()) {
    return midi.DeviceName();
  }
  // The values count from 0 and are shown from 1, and a program or bank of kNone is left out.
  // Channel value 0, program 4 and no bank on a device "Synth" give "MIDI: Synth (Cha 1, Prg 5)".
  TString text = TString(u"MIDI: ") + midi.DeviceName() +
                 TString(u" (Cha ") + IntToString(int(midi.Channel().Value()) + 1);
  if (const int program = midi.Program().Value(); program != TInstrumentMidiGenerator::kNone) {
    text += TString(u", Prg ") + IntToString(program + 1);
  }
  if (const int bank = midi.Bank().Value(); bank != TInstrumentMidiGenerator::kNone) {
    text += TString(u", Bank ") + IntToString(bank + 1);
  }
  return text + TString(u")");
}

void TVelmoraInstrument::LegacySplitMap(int (&sampleIndices)[kLegacySplitMapSize]) const {
  for (int note = 0; note < kLegacySplitMapSize; ++note) {
    sampleIndices[note] = note < mSplitMap.Count() ? mSplitMap.Value(note) : 0;
  }
}

void TVelmoraInstrument::SetLegacySplitMap(const int (&sampleIndices)[kLegacySplitMapSize]) {
  // The list is filled up to 120 entries before it is written by index, as it is empty unless a
  // table was read. Entries past 120 would stay as they are. Afterwards HasLegacySplitMap() is
  // true.
  while (mSplitMap.Count() < kLegacySplitMapSize) {
    mSplitMap.Append(0);
  }
  for (int note = 0; note < kLegacySplitMapSize; ++note) {
    mSplitMap[note].SetValue(sampleIndices[note]);
  }
}

void TVelmoraInstrument::ClearInstrument() {
  SetUndoActionName(ExpandProductMacros(TString(u"Clear Instrument")));
  // Clearing is a copy from a default instrument, so it follows the rules of CopyInstrument(), its
  // error message included. The temporary only has to live until that call returns, since the
  // content travels as bytes.
  TPtr<TVelmoraInstrument> pDefault(new TVelmoraInstrument());
  CopyInstrument(*pDefault);
}

void TVelmoraInstrument::CopyInstrument(TVelmoraInstrument& source) {
  // An instrument copied onto itself stays untouched: no undo name is set and its samples are not
  // reloaded.
  if (&source == this) {
    return;
  }
  THoldCommandQueues hold(this);
  SetUndoActionName(ExpandProductMacros(TString(u"Copy Instrument")));
  try {
    // This has to come before SaveToMemory(), so that the source's sample data is in files by the
    // time its stored form is written and read back here.
    source.EnsureSampleTempFilesHoldingSong();
    // Loading drops this instrument's samples; undo puts them back from
    // their references, so their data must be in files too.
    EnsureSampleTempFilesHoldingSong();
    // When the save throws, nothing has been loaded into this instrument yet. Errors of the save
    // and of the load both end in the message below.
    TMemoryStream bytes;
    source.SaveToMemory(bytes, true);
    LoadFromMemory(bytes);
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(TString(u"Failed to copy an instrument (%s)."), exception.Message()),
                kErrorMessage);
  }
}

void TVelmoraInstrument::UpdateActiveGeneratorTab() {
  // The order of the tests is the precedence: a plug-in that resolves wins even when a MIDI device
  // is set as well. The sample tab is the fallback, also for an instrument without samples.
  TActiveGenerator tab = TActiveGenerator::kSamples;
  if (mpPluginGenerator->ResolvesToPlugin()) {
    tab = TActiveGenerator::kPlugin;
  } else if (mpMidiGenerator->HasDeviceName()) {
    tab = TActiveGenerator::kExtMidi;
  }
  mActiveGeneratorTab.SetEnumValue(tab);
}

// ---- preview notes

namespace {

// The note the preview plays, C-4.
constexpr int kPreviewNote = 48;

}  // namespace

void TVelmoraInstrument::MarkPlayableNotes(bool (&flags)[TSampleSplitMapping::kNoteCount]) const {
  // Plug-ins and MIDI devices are taken to sound on each note, so the phrases and keyzones are not
  // looked at for them. The fill also clears the caller's table in the other case, which the early
  // returns below rely on.
  const bool external = mpPluginGenerator->ResolvesToPlugin() || mpMidiGenerator->HasDeviceName();
  std::fill(std::begin(flags), std::end(flags), external);
  if (external) {
    return;
  }
  const TSampleSplitMap& keyzones = mpSampleGenerator->SplitMap();
  const TInstrumentPhraseGenerator& phrases = *mpPhraseGenerator;
  const TInstrumentPhrase* pPhrase = phrases.SelectedPhrase();
  // Keyzones are enough here unless a selected phrase plays on every key. Selective mode without a
  // selected phrase also takes this branch and marks the keyzones alone, while keymap mode adds
  // the ranges of its phrase mappings to them.
  if (phrases.PlaybackModeValue() != TInstrumentTypes::TPhrasePlaybackMode::kSelective ||
      !pPhrase) {
    if (phrases.PlaybackModeValue() == TInstrumentTypes::TPhrasePlaybackMode::kKeymap) {
      const TInstrumentPhraseMap& map = phrases.PhraseMap();
      for (int i = 0; i < map.MappingCount(); ++i) {
        const TRange<int> range = map.MappingAt(i)->NoteRange();
        // The range is cut to the table: a mapping over 110 to 130 marks 110 to 119, and one that
        // lies wholly outside marks nothing.
        for (int note = std::max(range.mMin, 0); note <= std::min(range.mMax, 119); ++note) {
          flags[note] = true;
        }
      }
    }
    // The keyzone ranges are clamped into the table before they mark it.
    keyzones.MarkNotesOfNoteOnLayer(flags);
    return;
  }
  // The notes the selected phrase plays, in its shown and active columns.
  bool played[TSampleSplitMapping::kNoteCount] = {};
  bool any = false;
  const int columns = pPhrase->NumberOfVisibleNoteColumns();
  for (int i = 0; i < pPhrase->Lines().Count(); ++i) {
    const TPatternLine& line = pPhrase->Lines()[i];
    // The line's own index is compared with the phrase's length, not its place in the list. A line
    // with index 70 in a phrase of 64 lines is not played and is skipped.
    if (line.Index() < 0 || line.Index() >= pPhrase->NumberOfLines()) {
      continue;
    }
    // Both limits are needed: hidden columns don't play, and a line may have fewer columns than
    // the phrase shows.
    for (int c = 0; c < std::min(columns, line.NoteColumnCount()); ++c) {
      const int note = line.NoteColumn(c).mNote.mValue;
      if (note < TSampleSplitMapping::kNoteCount &&
          pPhrase->NoteColumnStateValue(c) == TSequencerTrackTypes::kActive) {
        played[note] = true;
        any = true;
      }
    }
  }
  // A phrase without playable notes is silent on each key, even where keyzones exist, so the flags
  // stay false as filled at the start.
  if (!any) {
    return;
  }
  // The search per key below only makes sense when the key transposes the phrase. In other
  // tracking modes, or with the instrument column shown, one played note is enough to mark all
  // keys, and the keyzones are not asked.
  if (pPhrase->InstrumentColumnIsVisible() ||
      pPhrase->TriggerOptions().KeyTrackingValue() !=
          TInstrumentTypes::TPhraseKeyTrackingMode::kTranspose) {
    std::fill(std::begin(flags), std::end(flags), true);
    return;
  }
  bool zoned[TSampleSplitMapping::kNoteCount] = {};
  keyzones.MarkNotesOfNoteOnLayer(zoned);
  // Keyzones over all 120 notes make the search needless.
  if (std::all_of(std::begin(zoned), std::end(zoned), [](bool flag) { return flag; })) {
    std::fill(std::begin(flags), std::end(flags), true);
    return;
  }
  TNoteScale scale;
  scale.mType = mpGlobalProperties->Scale().Value();
  scale.mKey = mpGlobalProperties->ScaleKey().Value();
  const int base = pPhrase->TriggerOptions().BaseNoteValue();
  for (int key = 0; key < TSampleSplitMapping::kNoteCount; ++key) {
    // A key is playable once a single phrase note, transposed by the distance from key to base
    // note, lands in a keyzone; the loop condition then ends the search. With base 48, phrase note
    // 50 and key 60 the shift is 12, so without a scale's influence note 62 must be zoned. The
    // scale can move the result, which is why TransposeNote() is used instead of a plain sum.
    // Results outside the table don't count.
    for (int note = 0; note < TSampleSplitMapping::kNoteCount && !flags[key]; ++note) {
      if (!played[note]) {
        continue;
      }
      const int sounding = scale.TransposeNote(note, key - base);
      flags[key] = sounding >= 0 && sounding < TSampleSplitMapping::kNoteCount && zoned[sounding];
    }
  }
}

bool TVelmoraInstrument::PhrasePlaysOnPreviewNote() const {
  // In selective mode the selected phrase plays whatever the note is. In keymap mode a mapping has
  // to cover note 48, and -1 means that none does.
  switch (mpPhraseGenerator->PlaybackModeValue()) {
    case TInstrumentTypes::TPhrasePlaybackMode::kSelective:
      return mpPhraseGenerator->SelectedPhrase() != nullptr;
    case TInstrumentTypes::TPhrasePlaybackMode::kKeymap:
      return mpPhraseGenerator->PhraseMap().MappingIndexAtNote(kPreviewNote) != -1;
    case TInstrumentTypes::TPhrasePlaybackMode::kOff: break;
  }
  return false;
}

bool TVelmoraInstrument::PreviewNotePlaysUnlooped() const {
  // These can sound on after the note starts, so they settle the answer before the samples are
  // looked at. A MIDI note of limited length ends by itself and doesn't.
  if (PhrasePlaysOnPreviewNote() || mpPluginGenerator->ResolvesToPlugin() ||
      (mpMidiGenerator->HasDeviceName() &&
       mpMidiGenerator->Length().Value() == TInstrumentMidiGenerator::kUnlimitedLength)) {
    return false;
  }
  // 127 is the highest MIDI velocity, so samples mapped only to softer notes have no say here.
  for (const int index : mpSampleGenerator->SplitMap().SamplesForNoteAndVelocity(kPreviewNote, 127)) {
    // An index the sample list doesn't have is passed over, not looked up.
    if (index < 0 || index >= mpSampleGenerator->SampleCount()) {
      continue;
    }
    TSample* pSample = mpSampleGenerator->Sample(index);
    // A loop mode on a sample without data is ignored, since there is nothing to repeat.
    if (pSample->HasSampleData() && pSample->LoopMode().EnumValue() != TAudioTypes::TLoopMode::kOff) {
      return false;
    }
  }
  // Also reached when no sample lies under the note: then nothing is left sounding.
  return true;
}

// ---- what the song's selections follow

bool TVelmoraInstrument::SampleHoldsData(int index) const {
  // The index must name a present sample; it is not checked here. The same holds for
  // SetSampleName() and QueueRecordedSampleLoad().
  return mpSampleGenerator->Sample(index)->HasSampleData();
}

void TVelmoraInstrument::UpdateSampleMappings() { mpSampleGenerator->UpdateSampleMappings(); }

void TVelmoraInstrument::FinalizeLoadedSamples() {
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    // Samples without data are left out, as they have no frames to draw an overview from.
    if (TSample* pSample = mpSampleGenerator->Sample(i); pSample->HasSampleData()) {
      pSample->RebuildOverview();
    }
  }
}

int TVelmoraInstrument::AppendSample() {
  // The count before the insert is the index of the new sample: with three samples present it
  // becomes number 3 and is selected.
  const int index = mpSampleGenerator->SampleCount();
  mpSampleGenerator->InsertSample(index, false, false, 0);
  mpSampleGenerator->SetSelectedSampleIndex(index);
  return index;
}

int TVelmoraInstrument::RecordingTargetSample() {
  // A sliced instrument plays its slices from the first sample.
  if (mpSampleGenerator->IsSliced()) {
    mpSampleGenerator->SetSelectedSampleIndex(0);
    return 0;
  }
  // An empty sample list or a selection outside it leads to a new sample, so the caller gets an
  // index it can record into.
  const int selected = mpSampleGenerator->SelectedSampleIndex();
  if (selected >= 0 && selected < mpSampleGenerator->SampleCount()) {
    return selected;
  }
  return AppendSample();
}

void TVelmoraInstrument::SetSampleName(int index, const TString& name) {
  mpSampleGenerator->Sample(index)->Name() = name;
}

bool TVelmoraInstrument::QueueRecordedSampleLoad(int index, const TString& path) {
  TInstrumentFileHandler* pHandler = InstrumentFileHandler();
  TSample& sample = *mpSampleGenerator->Sample(index);
  if (!pHandler) {
    return false;
  }
  // Undo gives back the reference, and with it the data: frames no file
  // holds as they are go to one first, as a sample file's load does.
  sample.EnsureTempFileHoldingSong();
  // True means that the load was queued, not that the data is there already. The source file is
  // set only after that, so a refused load leaves the sample's earlier one in place.
  if (!pHandler->QueueSampleLoad(ExtractDirectory(path), ExtractFileName(path), sample)) {
    return false;
  }
  sample.SetSourceFile(path, true);
  return true;
}

void TVelmoraInstrument::SetFirstSampleVolume(float volume) {
  if (mpSampleGenerator->SampleCount() == 0) {
    return;
  }
  // Undo stays suspended until the function returns, so the volume change doesn't become a step
  // the user has to undo.
  TSuspendUndoScope suspend(DocumentRoot());
  mpSampleGenerator->Sample(0)->Volume() = volume;
}

TDocumentNode* TVelmoraInstrument::SelectedSampleNode() const { return mpSampleGenerator->SelectedSample(); }

TDocumentNode* TVelmoraInstrument::SelectedModulationSetNode() const {
  return mpSampleGenerator->SelectedModulationSet();
}

TDocumentNode* TVelmoraInstrument::SelectedSampleChainNode() const {
  return mpSampleGenerator->SelectedDeviceChain();
}

TFilterDevice* TVelmoraInstrument::SelectedSampleChainDevice() const {
  const TSampleFilterDeviceChain* pChain = mpSampleGenerator->SelectedDeviceChain();
  return pChain ? pChain->SelectedDevice() : nullptr;
}

// The generator fires these when the object it selects changed.
TDocumentNode* TVelmoraInstrument::SelectedPhraseNode() const {
  return mpPhraseGenerator->SelectedPhrase();
}

TList<int> TVelmoraInstrument::SamplesForNoteAndVelocity(int note, int velocity) const {
  return mpSampleGenerator->SplitMap().SamplesForNoteAndVelocity(note, velocity);
}

TList<TObservable*> TVelmoraInstrument::SelectionObservables() {
  // The pointers lead to observables inside this instrument's generators. The list doesn't own
  // them, and they must not be used after the instrument is gone.
  TList<TObservable*> observables;
  for (TObservable* pObservable :
       {&mpSampleGenerator->SelectedSampleBang(), &mpPhraseGenerator->SelectedPhraseBang(),
        &mpSampleGenerator->SelectedModulationSetBang(),
        &mpSampleGenerator->SelectedDeviceChainBang(),
        &mpSampleGenerator->DeviceChainDevicesChangedBang(),
        &mpSampleGenerator->DeviceChainDeviceSelectionChangedBang()}) {
    observables.Append(pObservable);
  }
  return observables;
}

// ---- track references

void TVelmoraInstrument::ShiftAssignedTracks(const TRange<int>& tracks, int delta) {
  // The MIDI input and the plug-in generator each hold track references of their own. Both must
  // follow when tracks move, or one of them would point at a different track; swapping and
  // clearing below keep to the same pairing.
  mpMidiInputProperties->ShiftAssignedTrack(tracks, delta);
  mpPluginGenerator->ShiftAssignedTracks(tracks, delta);
}

void TVelmoraInstrument::SwapAssignedTracks(int a, int b) {
  mpMidiInputProperties->SwapAssignedTrack(a, b);
  mpPluginGenerator->SwapAssignedTracks(a, b);
}

void TVelmoraInstrument::ClearAssignedTrack(int track) {
  mpMidiInputProperties->ClearAssignedTrack(track);
  mpPluginGenerator->ClearAssignedTrack(track);
}

void TVelmoraInstrument::EnsureSampleTempFilesHoldingSong() {
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    mpSampleGenerator->Sample(i)->EnsureTempFileHoldingSong();
  }
}

void TVelmoraInstrument::EnsureSampleTempFiles() {
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    mpSampleGenerator->Sample(i)->EnsureTempFile();
  }
}

TStringList TVelmoraInstrument::TempFileReferences() {
  TStringList paths;
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    const TString path = mpSampleGenerator->Sample(i)->TempFileReference();
    // Samples without a reference are left out, so positions in the result are not sample indices.
    // If the second of three samples has none, the second path belongs to the third sample.
    if (!path.IsEmpty()) {
      paths.Append(path);
    }
  }
  return paths;
}

void TVelmoraInstrument::SetAsideTempFileReferences() {
  // Nothing is returned to the caller: each sample keeps what it set aside until
  // PutBackTempFileReferences() is called.
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    mpSampleGenerator->Sample(i)->SetAsideTempFileReference();
  }
}

void TVelmoraInstrument::PutBackTempFileReferences() {
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    mpSampleGenerator->Sample(i)->PutBackTempFileReference();
  }
}

TString TVelmoraInstrument::PresetTypeName() const { return TString(u"Instrument"); }

TList<TPresetDocumentNode::TPresetLibrary> TVelmoraInstrument::PresetLibraries() const {
  return PresetLibrariesFor(TString(kPresetFolder));
}

TDirectory TVelmoraInstrument::UserPresetFolder() const { return UserPresetFolderFor(TString(kPresetFolder)); }

TString TVelmoraInstrument::PresetFileWildcard() const {
  return SaveWildcardForKind(TInstrumentFileHandler::kInstrumentFile);
}

TStringList TVelmoraInstrument::PresetFileWildcards() const {
  return LoadWildcardsForKind(TInstrumentFileHandler::kInstrumentFile);
}

void TVelmoraInstrument::ResetToInitPreset() {
  // The clear has to come first, because it changes the instrument and would leave it modified
  // again. The loop then runs over the samples the default content brought, not the earlier ones.
  ClearInstrument();
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    mpSampleGenerator->Sample(i)->MarkUnmodified();
  }
  MarkUnmodified();
}

namespace {

// Selects the instrument in its song for the scope, and the one selected
// before again afterwards.
class TSelectedForFileHandler {
 public:
  // An instrument whose document root is no song gives a null pointer here. The scope then selects
  // nothing, and InSong() tells the caller.
  explicit TSelectedForFileHandler(TVelmoraInstrument& instrument)
      : mpSong(dynamic_cast<TVelmoraSong*>(instrument.DocumentRoot())),
        mPrevious(mpSong ? mpSong->SelectedInstrumentIndex() : -1) {
    if (mpSong) {
      mpSong->SetSelectedInstrumentIndex(instrument.InstrumentIndex());
    }
  }
  // The selection is put back by index, which fits as long as the operation doesn't add, remove or
  // move instruments before that place.
  ~TSelectedForFileHandler() {
    if (mpSong) {
      mpSong->SetSelectedInstrumentIndex(mPrevious);
    }
  }
  // A copy would put the selection back a second time when it is destroyed, so copying is ruled
  // out.
  TSelectedForFileHandler(const TSelectedForFileHandler&) = delete;
  TSelectedForFileHandler& operator=(const TSelectedForFileHandler&) = delete;

  bool InSong() const { return mpSong != nullptr; }

 private:
  // Must stay declared before mPrevious: members are initialized in this order, and mPrevious is
  // read through this pointer.
  TVelmoraSong* mpSong;
  int mPrevious;
};

}  // namespace

std::optional<bool> TVelmoraInstrument::WithFileHandler(
    const std::function<bool(TInstrumentFileHandler& files)>& operation) {
  // Lives until the function returns, so the operation runs with this instrument selected, and the
  // earlier selection comes back even when the operation throws.
  TSelectedForFileHandler selected(*this);
  TInstrumentFileHandler* handler = InstrumentFileHandler();
  if (!selected.InSong() || !handler) {
    // No value means that the operation never ran, which a caller can tell apart from one that ran
    // and returned false.
    return std::nullopt;
  }
  return operation(*handler);
}

bool TVelmoraInstrument::LoadPresetFile(const TString& path) {
  return WithFileHandler([&](TInstrumentFileHandler& files) {
           // A preset is no sample file to be preheard.
           TPlayerPrefs* prefs = TPlayerPrefs::Instance();
           // Read before it is switched off, so that the user's own setting is put back after the
           // load, whether the load reports success or not. Without preferences there is nothing
           // to switch.
           const bool prehear = prefs && prefs->mPrehearSampleFiles.Value();
           if (prefs) {
             prefs->mPrehearSampleFiles.SetValue(false);
           }
           const bool loaded =
               files.LoadInstrumentFile(ExtractDirectory(path), ExtractFileName(path));
           if (prefs) {
             prefs->mPrehearSampleFiles.SetValue(prehear);
           }
           return loaded;
         })
      .value_or(false);
}

bool TVelmoraInstrument::SavePresetFile(const TString& path) {
  return WithFileHandler([&](TInstrumentFileHandler& files) {
           return files.SaveInstrumentFile(ExtractDirectory(path), ExtractFileName(path));
         })
      .value_or(false);
}

TStringList TVelmoraInstrument::Comments() const { return mpGlobalProperties->CommentLines(); }

TStringList TVelmoraInstrument::PresetFileComments(const TString& path) const {
  // Declared outside the try block so that the handler below can still delete the folder after a
  // failure.
  TDirectory folder;
  try {
    TZipArchive archive(path);
    if (!archive.Open(TZipArchive::kOpenForReading)) {
      throw TReadableException(TString(u"Failed to open the zip archive for reading"));
    }
    const TString documentName(u"Instrument.xml");
    const int entry = archive.FindEntry(documentName);
    if (entry < 0) {
      throw TReadableException(TString(u"Archive does not contain an instrument document."));
    }
    // A folder of its own, so that two readers never share the extracted file.
    folder = TDirectory::TempDirectory(TDirectory::Temp());
    if (folder.Path().IsEmpty() || !archive.ExtractEntryToFile(entry, folder.Path(), false)) {
      throw TReadableException(TString(u"There was an error while extracting a zip archive."));
    }
    // The document is read from the extracted copy, so the archive isn't needed beyond this point.
    archive.Close();
    TPtr<TVelmoraInstrumentMetaData> pMetaData(new TVelmoraInstrumentMetaData(path));
    pMetaData->LoadFromFile(folder.Path() + documentName);
    folder.DeleteTree();
    return pMetaData->Comments();
  } catch (const TReadableException&) {
    // The path is still empty when the failure came before the folder was made, such as an archive
    // that didn't open or holds no instrument document.
    if (!folder.Path().IsEmpty()) {
      folder.DeleteTree();
    }
    // Each of these failures ends in the same single line; the reasons thrown above are not passed
    // on.
    TStringList failed;
    failed.Append(ExpandProductMacros(TString(u"Failed to load comments")));
    return failed;
  }
}

// ---- its own MIDI input and output

bool TVelmoraInstrument::MidiInput(TMidiInputSettings& settings) const {
  const TInstrumentMidiInputProperties& input = *mpMidiInputProperties;
  // Without a device the settings are left as the caller passed them, so they may only be used
  // after a true result.
  if (!input.HasDeviceName()) {
    return false;
  }
  const TRange<int> notes = input.NoteRange();
  settings.mDeviceName = input.DeviceName();
  settings.mChannel = mpMidiInputProperties->Channel().Value();
  settings.mLowestNote = notes.mMin;
  settings.mHighestNote = notes.mMax;
  settings.mAssignedTrack = mpMidiInputProperties->AssignedTrack().Value();
  return true;
}

TObservable* TVelmoraInstrument::MidiInputChangedObservable() {
  return &mpMidiInputProperties->PropertiesChangedObservable();
}

void TVelmoraInstrument::SendMidiProgramChanges(bool deferred) {
  mpMidiGenerator->SendProgramChanges(deferred);
}

void TVelmoraInstrument::LoadingEnds(bool success) {
  // The base class finishes its part first. A failed load sends nothing to the MIDI output.
  TSongInstrument::LoadingEnds(success);
  if (success) {
    mpMidiGenerator->SendProgramChanges(true);
  }
}

void TVelmoraInstrument::CollectMidiMappingMacros(TList<TFilterDeviceParameter*>& macros) const {
  // Appends in macro order and doesn't clear the list, so a caller can gather the macros of
  // several instruments in one.
  for (int i = 0; i < TInstrumentGlobalProperties::kMacroCount; ++i) {
    macros.Append(mpGlobalProperties->Macro(i));
  }
}

void TVelmoraInstrument::CollectMidiMappingContainerLists(TList<TDocumentListBase*>& lists) const {
  // The lists are handed over by address, not copied, so they stay the generator's and show its
  // current content.
  lists.Append(&mpSampleGenerator->ModulationSets());
  lists.Append(&mpSampleGenerator->SampleDeviceChains());
}

TVelmoraInstrument& SelectedOrFirstInstrument(const TVelmoraSong& song) {
  TSongInstrument* instrument = song.SelectedInstrument();
  if (!instrument) instrument = song.Instrument(0);
  // The cast is not checked at run time: it relies on the song holding only TVelmoraInstrument
  // objects in its instrument list.
  return *static_cast<TVelmoraInstrument*>(instrument);
}

}  // namespace velmora
