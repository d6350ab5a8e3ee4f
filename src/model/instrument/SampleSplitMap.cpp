/*
 * Keeps a note-on and a note-off list in step with the keyzones that a generator's samples own,
 * and writes whole layouts into those keyzones. Sample and keyzone signals reach the map directly;
 * it rebuilds both lists in sample order and only then tells its own listeners. The note lookups
 * read the lists, while the layout generators write to the samples and leave the lists to the
 * observers. Keyzones of older documents wait in two separate lists that play no part in the
 * lookups. The preset methods pass loading and saving to the instrument's file handler, and rename
 * or delete a preset together with its sample folder.
 */
#include "model/instrument/SampleSplitMap.h"

#include <algorithm>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/NoteText.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

using TLayer = TInstrumentTypes::TSampleSplitNoteLayer;

constexpr int kNoteCount = TSampleSplitMapping::kNoteCount;
constexpr int kLastNote = TSampleSplitMapping::kLastNote;
constexpr TRange<int> kAllNotes{0, kLastNote};
constexpr TRange<int> kAllVelocities{0, 127};
const char16_t kPresetFolder[] = u"Multi-Samples";

// The next key of a drum kit after a zone that ended on `end`.
int NextDrumkitKey(int end, bool whiteKeysOnly) {
  // One extra step is enough, as no two black keys are neighbours: after 60 with white keys only,
  // 61 is black and 62 is returned. After 119 the result is 120, which ends the callers' walks.
  int next = end + 1;
  if (whiteKeysOnly && next < kNoteCount && IsBlackKey(next)) {
    ++next;
  }
  return next;
}

// A wide zone covers twelve keys, the start and eleven more, and is cut at the last note: 36 ends
// on 47, 112 ends on 119.
int DrumkitZoneEnd(int start, bool wide) { return std::min(wide ? start + 11 : start, kLastNote); }

}  // namespace

// Takes the same walk as GenerateDrumkitMap through the same helpers, so a change to one must be
// made in the other. From note 0 there are 70 white keys; with a wide first zone it is 1 + 63 =
// 64. A start of 120 or more gives 0.
int CountDrumkitKeys(int startNote, bool whiteKeysOnly, bool firstOctave) {
  int note = startNote;
  if (whiteKeysOnly && IsBlackKey(note)) {
    ++note;
  }
  int count = 0;
  while (note < kNoteCount) {
    note = NextDrumkitKey(DrumkitZoneEnd(note, firstOctave && count == 0), whiteKeysOnly);
    ++count;
  }
  return count;
}

TSampleSplitMap::TSampleSplitMap(TInstrumentSampleGenerator* generator)
    : mpLegacyNoteOn(new TDocumentList<TSampleSplitMapping>()),
      mpLegacyNoteOff(new TDocumentList<TSampleSplitMapping>()),
      mSampleGenerator(generator) {
  // Older documents name the items after their class.
  for (TDocumentList<TSampleSplitMapping>* pList : {mpLegacyNoteOn.Get(), mpLegacyNoteOff.Get()}) {
    pList->SetTypeNames(TList<TString>::ConstructWithElement(TString(u"TSampleSplitMapping")),
                        TList<TString>::ConstructWithElement(TString(u"SampleSplitMapping")));
  }
  // The old lists hang in the document under their old names for reading; the live keyzones belong
  // to the samples.
  AddChildNode(mpLegacyNoteOn.Get(), u"NoteOnMappings", kMemberRead);
  AddChildNode(mpLegacyNoteOff.Get(), u"NoteOffMappings", kMemberRead);
  UpdateElementName();
  if (generator) {
    generator->SampleAddedObservable().AddObserver(this, &TSampleSplitMap::SamplesChanged, kDeliverDirect);
    generator->SampleRemovedObservable().AddObserver(this, &TSampleSplitMap::SamplesChanged, kDeliverDirect);
    generator->SamplesSwappedObservable().AddObserver(this, &TSampleSplitMap::SamplesChanged, kDeliverDirect);
    // Samples already in the generator were added before this map listened, so their keyzones are
    // hooked up by hand.
    for (int i = 0; i < generator->SampleCount(); ++i) {
      ObserveMapping(generator->Sample(i)->Mapping());
    }
    // The observers report later changes only; without this first build the lists would stay empty
    // until one arrives.
    RebuildLayerLists();
  }
}

TSampleSplitMap::~TSampleSplitMap() = default;

// Any layer other than 0 is taken as note-off. Disabled samples are in neither list, so the two
// counts can add up to less than the sample count.
int TSampleSplitMap::MappingCount(int layer) const {
  return (layer == 0 ? mNoteOnLayer : mNoteOffLayer).Count();
}

// The index counts within the layer, not over the samples: with sample 0 disabled, index 0 is the
// first later sample on that layer.
TSampleSplitMapping* TSampleSplitMap::Mapping(int layer, int index) const {
  return (layer == 0 ? mNoteOnLayer : mNoteOffLayer)[index].Get();
}

TObservable& TSampleSplitMap::LayerObservable(int layer) {
  return layer == 0 ? mNoteOnLayerBang : mNoteOffLayerBang;
}

// ---- lookups

TList<int> TSampleSplitMap::SamplesForNoteAndVelocity(int note, int velocity) const {
  // The result follows the sample order, and overlapping keyzones all contribute, so one note can
  // yield several indices.
  TList<int> samples;
  for (const TPtr<TSampleSplitMapping>& pMapping : mNoteOnLayer) {
    const TRange<int> velocities = pMapping->VelocityRange();
    // The list holds keyzones only; the sample is found as the parent node, and a keyzone without
    // one is passed over.
    auto* pSample = dynamic_cast<TSample*>(pMapping->Parent());
    if (pSample && pMapping->ContainsNote(note) && velocity >= velocities.mMin && velocity <= velocities.mMax) {
      samples.Append(pSample->SampleIndex());
    }
  }
  return samples;
}

void TSampleSplitMap::NoteToSampleTable(int (&table)[kNoteCount]) const {
  // Notes that no keyzone covers keep this -1. Later samples overwrite earlier ones: with sample 0
  // on 0 to 119 and sample 1 on 60 to 71, the table reads 1 from 60 to 71 and 0 elsewhere.
  // Velocity ranges play no part.
  std::fill(std::begin(table), std::end(table), -1);
  for (const TPtr<TSampleSplitMapping>& pMapping : mNoteOnLayer) {
    auto* pSample = dynamic_cast<TSample*>(pMapping->Parent());
    if (!pSample) {
      continue;
    }
    const TRange<int> notes = pMapping->ClampedNoteRange();
    // The range includes its last note but std::fill stops before its end, hence the + 1. Clamped
    // notes keep both pointers within the 120 entries.
    std::fill(table + notes.mMin, table + notes.mMax + 1, pSample->SampleIndex());
  }
}

// Flags are only set, never cleared, so the caller must initialise them; marks made before the
// call survive it.
void TSampleSplitMap::MarkNotesOfNoteOnLayer(bool (&flags)[kNoteCount]) const {
  for (const TPtr<TSampleSplitMapping>& pMapping : mNoteOnLayer) {
    const TRange<int> notes = pMapping->ClampedNoteRange();
    std::fill(flags + notes.mMin, flags + notes.mMax + 1, true);
  }
}

bool TSampleSplitMap::IsLayeredLayout() const {
  const TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  // Equal counts mean that every sample is on the note-on layer, so the loop need not look for
  // disabled or note-off ones. A generator without samples passes as layered.
  if (!pGenerator || mNoteOnLayer.Count() != pGenerator->SampleCount()) {
    return false;
  }
  for (const TPtr<TSampleSplitMapping>& pMapping : mNoteOnLayer) {
    if (pMapping->NoteRange() != kAllNotes || pMapping->VelocityRange() != kAllVelocities ||
        pMapping->BaseNote() != 48) {
      return false;
    }
  }
  return true;
}

// Replays the walk of GenerateDrumkitMap and compares each keyzone with what that walk would have
// given it. The outputs double as inputs: whiteKeysOnly must hold the caller's current choice on
// entry.
bool TSampleSplitMap::AnalyzeDrumkitLayout(int& startNote, bool& whiteKeysOnly, bool& firstOctave) const {
  TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  if (!pGenerator || pGenerator->SampleCount() == 0) {
    return false;
  }
  const bool sliced = pGenerator->IsSliced();
  // The caller's choice is tried first because short kits can fit both: two samples on 64 and 65,
  // an E and an F, match with and without black keys, and the current setting then stays.
  for (const bool white : {whiteKeysOnly, !whiteKeysOnly}) {
    TSampleSplitMapping& first = pGenerator->Sample(0)->Mapping();
    const int start = first.NoteStart();
    // The generator moves a white-key kit off a black start note, so such a start cannot belong to
    // one.
    if (white && IsBlackKey(start)) {
      continue;
    }
    // Only the first zone can be wide, so its length alone decides the octave option for the whole
    // attempt.
    const bool octave = first.NoteEnd() == start + 11;
    int note = start;
    bool matched = true;
    for (int i = 0; i < pGenerator->SampleCount(); ++i) {
      if (note >= kNoteCount) {
        // Ran out of notes: only a sliced instrument's kit may do that.
        matched = sliced;
        break;
      }
      TSampleSplitMapping& zone = pGenerator->Sample(i)->Mapping();
      const int end = DrumkitZoneEnd(note, octave && i == 0);
      // The base note has to equal the zone's start, so moving a single base note is enough for
      // the kit to be no longer recognised.
      if (zone.NoteStart() != note || zone.NoteEnd() != end || zone.BaseNote() != note ||
          zone.VelocityRange() != kAllVelocities) {
        matched = false;
        break;
      }
      note = NextDrumkitKey(end, white);
    }
    if (matched && note >= kNoteCount && !sliced) {
      matched = false;
    }
    if (matched) {
      startNote = start;
      whiteKeysOnly = white;
      firstOctave = octave;
      return true;
    }
  }
  return false;
}

// ---- layouts

void TSampleSplitMap::Assign(TSampleSplitMapping& mapping, TLayer layer, int baseNote, const TRange<int>& notes) {
  // The map observes the layer and the ranges, so its listeners can be called between these writes
  // and meet the new layer with the old ranges.
  mapping.Layer().SetEnumValue(layer);
  mapping.BaseNote() = baseNote;
  mapping.SetNoteRange(notes);
  mapping.SetVelocityRange(kAllVelocities);
}

// Gives the samples successive keys in sample order. From 36 with white keys only and a wide first
// zone, sample 0 gets 36 to 47, sample 1 gets 48 and sample 2 gets 50.
void TSampleSplitMap::GenerateDrumkitMap(int startNote, bool whiteKeysOnly, bool firstOctave) {
  TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  if (!pGenerator || pGenerator->SampleCount() == 0) {
    return;
  }
  SetUndoActionName(ExpandProductMacros(TString(u"Generate Drumkit Sample Map")));
  int note = startNote;
  if (whiteKeysOnly && IsBlackKey(note)) {
    ++note;
  }
  for (int i = 0; i < pGenerator->SampleCount(); ++i) {
    TSample& sample = *pGenerator->Sample(i);
    if (note >= kNoteCount) {
      // Samples left without a key are disabled, which takes them out of both layer lists, and get
      // the neutral full range instead of a stale one.
      Assign(sample.Mapping(), TLayer::kDisabled, 48, kAllNotes);
      continue;
    }
    const int end = DrumkitZoneEnd(note, firstOctave && i == 0);
    Assign(sample.Mapping(), TLayer::kNoteOn, note, TRange<int>{note, end});
    // Done after Assign, when the alias already has its new keyzone; samples that got no key do
    // not come here.
    if (sample.IsAlias()) {
      sample.UpdateSliceName();
    }
    note = NextDrumkitKey(end, whiteKeysOnly);
  }
}

// A single disabled or note-off sample makes this false. Without a generator both sides are 0 and
// it is true.
bool TSampleSplitMap::HasOneZonePerSample() const {
  const TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  const int sampleCount = pGenerator ? pGenerator->SampleCount() : 0;
  return MappingCount(0) == sampleCount && MappingCount(1) == 0;
}

void TSampleSplitMap::GenerateDistributedRangeMap() {
  SetUndoActionName(ExpandProductMacros(TString(u"Generate Distributed Range Map")));
  TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  if (!pGenerator || pGenerator->SampleCount() == 0) {
    return;
  }
  // Kept fractional so that rounding does not add up over the samples: 7 samples get about 17.14
  // notes each and start on 0, 17, 34, 51 and so on. The minimum of 1 gives each keyzone at least
  // one note when there are more than 120 samples.
  const double width = std::max(1.0, double(kNoteCount) / pGenerator->SampleCount());
  for (int i = 0; i < pGenerator->SampleCount(); ++i) {
    TSampleSplitMapping& zone = pGenerator->Sample(i)->Mapping();
    const int start = int(i * width);
    // Reached only with more than 120 samples: the width is then 1, and sample 120 is the first
    // one without a note.
    if (start >= kNoteCount) {
      Assign(zone, TLayer::kDisabled, 48, kAllNotes);
      continue;
    }
    zone.Layer().SetEnumValue(TLayer::kNoteOn);
    zone.SetVelocityRange(kAllVelocities);
    // The end is the next sample's start, from the same formula, less one, so neighbours neither
    // overlap nor leave a gap.
    zone.SetNoteRange(TRange<int>{start, std::min(int((i + 1) * width) - 1, kLastNote)});
    // Must follow SetNoteRange, as it works out the base note from the stored range.
    zone.SnapBaseNoteToRange();
  }
}

void TSampleSplitMap::GenerateLayeredMap() {
  SetUndoActionName(ExpandProductMacros(TString(u"Generate Layered Map")));
  TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  // The generator is tested in the loop condition, so without one nothing is laid out.
  for (int i = 0; pGenerator && i < pGenerator->SampleCount(); ++i) {
    // These are the values IsLayeredLayout compares with; change them in both places.
    Assign(pGenerator->Sample(i)->Mapping(), TLayer::kNoteOn, 48, kAllNotes);
  }
}

void TSampleSplitMap::ResetSampleMappings() {
  SetUndoActionName(ExpandProductMacros(TString(u"Reset Sample Mappings")));
  TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  for (int i = 0; pGenerator && i < pGenerator->SampleCount(); ++i) {
    TSampleSplitMapping& zone = pGenerator->Sample(i)->Mapping();
    Assign(zone, TLayer::kNoteOn, 48, kAllNotes);
    // The one setting that this resets beyond GenerateLayeredMap; key to pitch is left as it was.
    zone.MapVelocityToVolume() = true;
  }
}

// ---- older documents

void TSampleSplitMap::CreateFromLegacySplitMap(const int (&table)[kNoteCount]) {
  // Turns each run of equal table entries into one keyzone of the legacy note-on list; the
  // samples' own keyzones are not touched. A table with 0 on notes 0 to 59, -1 on 60 to 63 and 2
  // on 64 to 119 makes two keyzones. A sample that returns in a later run gets a second one.
  TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  const int sampleCount = pGenerator ? pGenerator->SampleCount() : 0;
  int start = 0;
  while (start < kNoteCount) {
    const int value = table[start];
    int end = start;
    while (end + 1 < kNoteCount && table[end + 1] == value) {
      ++end;
    }
    // Indices that name no sample make no keyzone.
    if (value >= 0 && value < sampleCount) {
      TPtr<TSampleSplitMapping> pZone(new TSampleSplitMapping());
      // This keyzone lies in a list and not under a sample, so the index is what ties it to one.
      pZone->LegacySampleIndex() = value;
      pZone->LegacyUseEnvelopes() = true;
      // The table has no base notes; they come from the sample's own legacy value.
      pZone->BaseNote() = int(pGenerator->Sample(value)->BaseNoteLegacy().Value());
      pZone->NoteStart() = start;
      pZone->NoteEnd() = end;
      mpLegacyNoteOn->Append(pZone.Get());
    }
    // Skips the whole run, also one that made no keyzone, so the loop moves on each time.
    start = end + 1;
  }
}

void TSampleSplitMap::ClearLegacyLists() {
  mpLegacyNoteOn->ClearAndReserve(0);
  mpLegacyNoteOff->ClearAndReserve(0);
}

// Emptied before a load so that keyzones left from an earlier one do not mix with those about to
// be read.
void TSampleSplitMap::LoadingBegins() { ClearLegacyLists(); }

// ---- layer lists

void TSampleSplitMap::ObserveMapping(TSampleSplitMapping& mapping) {
  // Only the layer decides which list a keyzone is in, but range changes must reach the map's
  // listeners too. Base note changes are not observed and raise no signal here.
  mapping.Layer().AddObserver(this, &TSampleSplitMap::MappingChanged, kDeliverDirect);
  mapping.NoteRangeObservable().AddObserver(this, &TSampleSplitMap::MappingChanged, kDeliverDirect);
  mapping.VelocityRangeObservable().AddObserver(this, &TSampleSplitMap::MappingChanged, kDeliverDirect);
}

// Has to undo exactly what ObserveMapping registered; an observer added there needs its
// counterpart here.
void TSampleSplitMap::ForgetMapping(TSampleSplitMapping& mapping) {
  mapping.Layer().RemoveObserver(this, &TSampleSplitMap::MappingChanged);
  mapping.NoteRangeObservable().RemoveObserver(this, &TSampleSplitMap::MappingChanged);
  mapping.VelocityRangeObservable().RemoveObserver(this, &TSampleSplitMap::MappingChanged);
}

// Serves additions, removals and swaps alike. A swap leaves the set of keyzones as it was, so it
// is not announced as a mapping change; listeners learn of the new order through the layer
// signals.
void TSampleSplitMap::SamplesChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  const bool swapped = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender) != nullptr;
  if (kind == kNotifyBeforeChange) {
    if (!swapped) {
      mMappingsChanged.NotifyBeforeChange();
    }
    return;
  }
  if (auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender)) {
    if (auto* pSample = dynamic_cast<TSample*>(pEvent->Node())) {
      // A node event that is not an addition is treated as a removal.
      if (dynamic_cast<TDocumentWasAddedObservable*>(sender)) {
        ObserveMapping(pSample->Mapping());
      } else {
        ForgetMapping(pSample->Mapping());
      }
    }
  }
  // The lists must be current before the closing notification, since listeners may read them from
  // their handler.
  RebuildLayerLists();
  if (!swapped) {
    mMappingsChanged.NotifyAfterChange();
  }
}

// Wraps the rebuild in a before and after pair; during the first call the lists still show the old
// state.
void TSampleSplitMap::MappingChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyBeforeChange) {
    mMappingsChanged.NotifyBeforeChange();
  } else if (kind == kNotifyAfterChange) {
    RebuildLayerLists();
    mMappingsChanged.NotifyAfterChange();
  }
}

// Builds both lists afresh instead of patching them, so no caller has to say what changed. With
// the generator gone, both end up empty.
void TSampleSplitMap::RebuildLayerLists() {
  TLayerList noteOn;
  TLayerList noteOff;
  if (TInstrumentSampleGenerator* pGenerator = SampleGenerator()) {
    for (int i = 0; i < pGenerator->SampleCount(); ++i) {
      TSampleSplitMapping& zone = pGenerator->Sample(i)->Mapping();
      const TLayer layer = zone.Layer().EnumValue();
      if (layer == TLayer::kNoteOn) {
        noteOn.Append(TPtr<TSampleSplitMapping>(&zone));
      } else if (layer == TLayer::kNoteOff) {
        noteOff.Append(TPtr<TSampleSplitMapping>(&zone));
      }
    }
  }
  // The layers are replaced one after the other: while the note-on listeners run, a sample that
  // moved to note-off is in neither list, and one that moved the other way is in both.
  ReplaceLayerList(mNoteOnLayer, noteOn, mNoteOnLayerBang);
  ReplaceLayerList(mNoteOffLayer, noteOff, mNoteOffLayerBang);
}

// Compares which keyzones are listed and in what order, not their contents. An edit of a note
// range therefore leaves the list alone and raises no layer signal, while a swap of two note-on
// samples does.
void TSampleSplitMap::ReplaceLayerList(TLayerList& kept, const TLayerList& fresh, TObservableBang& bang) {
  bool same = kept.Count() == fresh.Count();
  for (int i = 0; same && i < kept.Count(); ++i) {
    same = kept[i].Get() == fresh[i].Get();
  }
  if (same) {
    return;
  }
  bang.NotifyBeforeChange();
  kept = fresh;
  bang.NotifyAfterChange();
}

// ---- preset document

TString TSampleSplitMap::PresetTypeName() const { return TString(u"Multi-Sample"); }

TList<TPresetDocumentNode::TPresetLibrary> TSampleSplitMap::PresetLibraries() const {
  return PresetLibrariesFor(TString(kPresetFolder));
}

TDirectory TSampleSplitMap::UserPresetFolder() const { return UserPresetFolderFor(TString(kPresetFolder)); }

TString TSampleSplitMap::PresetFileWildcard() const {
  return SaveWildcardForKind(TInstrumentFileHandler::kMultiSampleFile);
}

TStringList TSampleSplitMap::PresetFileWildcards() const {
  return LoadWildcardsForKind(TInstrumentFileHandler::kMultiSampleFile);
}

namespace {

// With the map's instrument selected; false outside a song.
bool RunKeyzonePresetOperation(TSampleSplitMap& map, const TString& path,
                               TInstrumentSampleGenerator::TFileOperation operation) {
  TInstrumentSampleGenerator* pGenerator = map.SampleGenerator();
  TVelmoraInstrument* pInstrument = pGenerator ? pGenerator->Instrument() : nullptr;
  // The operation is a member function of the file handler and gets folder and file name
  // separately. When WithFileHandler yields no value, this counts as a failure.
  return pInstrument &&
         pInstrument
             ->WithFileHandler([&](TInstrumentFileHandler& files) {
               return (files.*operation)(ExtractDirectory(path), ExtractFileName(path));
             })
             .value_or(false);
}

}  // namespace

bool TSampleSplitMap::LoadPresetFile(const TString& path) {
  return RunKeyzonePresetOperation(*this, path, &TInstrumentFileHandler::LoadMultiSampleFile);
}

bool TSampleSplitMap::SavePresetFile(const TString& path) {
  return RunKeyzonePresetOperation(*this, path, &TInstrumentFileHandler::SaveMultiSampleFile);
}

void TSampleSplitMap::ResetToInitPreset() {
  if (TInstrumentSampleGenerator* pGenerator = SampleGenerator()) {
    // The removals come back through SamplesChanged, which unhooks the keyzones and empties the
    // layer lists.
    pGenerator->RemoveAllSamples();
  }
}

// "Bass.abc" gives "Bass Samples". Rename and delete find the folder through this name alone, so
// another scheme would lose the folders of presets already saved.
TString TSampleSplitMap::PresetSamplesFolderName(const TString& presetPath) {
  return ExtractFileNameWithoutExtension(presetPath) + TString(u" Samples");
}

namespace {

TDirectory PresetSamplesFolder(const TString& presetPath) {
  // Joined without a separator, because a directory's path already ends with one.
  return TDirectory(ExtractDirectory(presetPath).Path() +
                    TSampleSplitMap::PresetSamplesFolderName(presetPath));
}

// The folder's path without its final separator, as files name it.
TString FolderEntryPath(const TDirectory& folder) {
  const TString& path = folder.Path();
  // Cuts the last character unseen, so the path must end with its separator.
  return path.SubString(0, path.Length() - 1);
}

void ShowPresetFileError(const char16_t* text) {
  ShowErrorMessage(ExpandProductMacros(TString(text)), ExpandProductMacros(TString(u"Error")));
}

// Every sample lies right in the folder (compared without case).
bool SamplesAreInside(const TStringList& samplePaths, const TDirectory& folder) {
  // The folder must match exactly, so a sample in a subfolder fails the test. An empty list
  // passes.
  for (const TString& path : samplePaths) {
    if (!ExtractDirectory(path).Path().EqualsNoCase(folder.Path())) return false;
  }
  return true;
}

// The preset's sample paths, when it can be read and every sample lies in
// its folder; else the failure's text is shown.
bool ReadPresetSamplePaths(const TString& presetPath, const TDirectory& folder,
                           const char16_t* readFailed, const char16_t* foreignSamples,
                           TStringList& samplePaths) {
  TInstrumentFileHandler* pFiles = InstrumentFileHandler();
  // A missing file handler is reported like an unreadable preset. The path list may already be
  // filled when the function fails on foreign samples.
  if (!pFiles || !pFiles->ReadMultiSampleFilePaths(presetPath, samplePaths)) {
    ShowPresetFileError(readFailed);
    return false;
  }
  if (!SamplesAreInside(samplePaths, folder)) {
    ShowPresetFileError(foreignSamples);
    return false;
  }
  return true;
}

}  // namespace

// Runs in the order check, rewrite, move folder, move file, where each step that fails takes back
// the ones before it.
bool TSampleSplitMap::RenamePresetFile(const TString& oldPath, const TString& newPath) {
  const TDirectory oldFolder = PresetSamplesFolder(oldPath);
  const TString newFolderName = PresetSamplesFolderName(newPath);
  const TDirectory newFolder = PresetSamplesFolder(newPath);
  // Tested before anything is written; an existing target folder would otherwise collide with the
  // move.
  if (!oldFolder.Exists() || newFolder.Exists()) {
    ShowPresetFileError(
        u"Multi-sample file's sample folder does not exist. Aborting rename operation.");
    return false;
  }
  const char16_t* const kRewriteFailed =
      u"Failed to parse or rewrite multi-sample file. Aborting rename operation.";
  TStringList samplePaths;
  if (!ReadPresetSamplePaths(
          oldPath, oldFolder, kRewriteFailed,
          u"Multi-sample contains unknown samples - probably was saved with another application. "
          u"Aborting rename operation.",
          samplePaths)) {
    return false;
  }
  TStringList renamed;
  // The paths written into the preset are relative to it, such as "Lead Samples/Kick.wav" for a
  // preset renamed to "Lead".
  for (const TString& path : samplePaths)
    renamed.Append(newFolderName + TString(u"/") + ExtractFileName(path));

  // The file is rewritten first; should a move fail, its old text comes back.
  TByteArray oldText;
  TFile original(oldPath);
  try {
    // A failed open is turned into an exception so that one handler covers opening and reading;
    // nothing has been changed yet at this point.
    if (!original.Open(TFile::kRead)) throw TReadableException(TString(kRewriteFailed));
    oldText.SetSize(int(original.Size()));
    original.ReadByteArray(oldText.Data(), oldText.Size());
    original.Close();
  } catch (const TReadableException&) {
    ShowPresetFileError(kRewriteFailed);
    return false;
  }
  // Writes to the old path, so it is usable only as long as the preset has not moved.
  const auto restoreText = [&] {
    TFile file(oldPath);
    try {
      if (file.Open(TFile::kWrite)) file.WriteByteArray(oldText.Data(), oldText.Size());
      file.Flush();
    } catch (const TReadableException&) {
      // Nothing more to save: the rename's own failure is reported.
    }
  };
  // The handler is not tested again, because ReadPresetSamplePaths fails without one. The text is
  // put back even when the rewrite itself fails, as it may have got partway.
  if (!InstrumentFileHandler()->RewriteMultiSampleFilePaths(oldPath, renamed)) {
    restoreText();
    ShowPresetFileError(kRewriteFailed);
    return false;
  }
  if (!MoveFileOrDirectory(FolderEntryPath(oldFolder), FolderEntryPath(newFolder))) {
    restoreText();
    ShowPresetFileError(u"Failed to rename samples directory. Aborting rename operation.");
    return false;
  }
  if (!MoveFileOrDirectory(oldPath, newPath)) {
    // The old text names the old folder, so folder and text have to go back together.
    MoveFileOrDirectory(FolderEntryPath(newFolder), FolderEntryPath(oldFolder));
    restoreText();
    return false;
  }
  return true;
}

// The sample check comes before any deletion because the whole folder is removed, not just the
// samples the preset lists.
bool TSampleSplitMap::DeletePresetFile(const TString& path) {
  const TDirectory folder = PresetSamplesFolder(path);
  if (!folder.Exists()) {
    ShowPresetFileError(u"Failed to delete samples directory. Sample folder does not exist.");
    return false;
  }
  TStringList samplePaths;
  if (!ReadPresetSamplePaths(
          path, folder, u"Failed to parse or rewrite multi-sample file. Delete operation failed.",
          u"Multi-sample contains unknown samples - probably was saved with another application. "
          u"Delete operation failed.",
          samplePaths)) {
    return false;
  }
  // The folder goes before the preset file; if this fails, the file stays in place.
  if (!folder.DeleteTree()) {
    ShowPresetFileError(
        u"Failed to delete the multi-sample sample folder. Delete operation failed.");
    return false;
  }
  return MoveToRecycleBin(path);
}

}  // namespace velmora
