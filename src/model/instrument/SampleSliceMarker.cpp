/*
 * Keeps the slice markers of a sample, the instrument's slice samples and the notes that refer to
 * them in step. Sample 0 is the sliced one and marker m belongs to sample m + 1, so the code keeps
 * converting between the two numberings. A remapping edit records the key map, changes markers and
 * samples together, expresses the new layout in the old slice numbers and hands the differences to
 * phrases and patterns through the Follow methods. The list also observes itself: its first marker
 * turns the sample's sliced state on and the loss of the last turns it off, and that state decides
 * whether an edit must prepare the instrument first.
 */
#include "model/instrument/SampleSliceMarker.h"

#include <algorithm>
#include <cmath>

#include "foundation/product/ProductMacros.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternPool.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int kSliceKeyCount = TSampleSplitMapping::kNoteCount;
// Stands in a key remap for a slice that no key plays any more.
constexpr int kSliceEmptyNote = kPatternLineNoteEmpty;

void NameSliceStep(TDocumentNode& node, const char16_t* name) {
  node.SetUndoActionName(ExpandProductMacros(TString(name)));
}

// Reads the drum kit settings at the time of the call, so a change of the preferences shows at the
// next layout and not in keyzones that exist already.
void LayOutDrumkit(TInstrumentSampleGenerator& generator) {
  const TDrumKitSettings preferences = CurrentDrumKitSettings();
  generator.SplitMap().GenerateDrumkitMap(preferences.mStartNote, preferences.mWhiteKeysOnly,
                                          preferences.mFirstOctaveTranspose);
}

}  // namespace

// ---- the sample's share

void TSample::UpdateSliceSample() {
  UpdateSliceName();
  UpdateAliasEndMarker();
}

// Slices take the places from 1 on, so this sample has to be sample 0 and alone. Neighbour swaps
// carry it down, from place 3 by (2,3), (1,2) and (0,1), and then the samples behind it are
// deleted. Without a generator nothing happens.
void TSample::PrepareForSlicing() {
  TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  if (!pGenerator) {
    return;
  }
  TPtr<TSample> pHeld(this);
  for (int index = mSampleIndex; index > 0 && index < pGenerator->SampleCount(); --index) {
    pGenerator->SwapSamples(index - 1, index, false);
  }
  // Deleting from the end leaves sample 0, which is this sample after the swaps, as the one that
  // remains.
  while (pGenerator->SampleCount() > 1) {
    pGenerator->DeleteSample(pGenerator->SampleCount() - 1, false, false);
  }
  LayOutDrumkit(*pGenerator);
}

TSampleSliceMarker::TSampleSliceMarker(unsigned int position) : mSamplePosition(position) {
  // Registering the position as written and undoable is what lets the edits below assign to it
  // directly.
  VELMORA_ADD_MEMBER(mSamplePosition, kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TSampleSliceMarker::~TSampleSliceMarker() = default;

// The list listens to its own changes, so the sliced state and the position observers follow a
// plain Append or RemoveAt as well as the named edits.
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

// Passes on both the before and the after notification, but acts only on the latter, when the
// marker is in the list. From then on the marker's position is observed too, so that moving it
// also fires the list's bang.
void TSampleSliceMarkerList::MarkerAdded(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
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

void TSampleSliceMarkerList::MarkerRemoved(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  mMarkersChanged.Notify(kind);
  if (kind != kNotifyAfterChange) {
    return;
  }
  auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  auto* pMarker = pEvent ? dynamic_cast<TSampleSliceMarker*>(pEvent->Node()) : nullptr;
  if (pMarker) {
    // Undoes the registration of MarkerAdded. MoveMarker takes a marker out and puts the same
    // object back, which would otherwise leave it observed twice.
    pMarker->SamplePosition().RemoveObserver(this, &TSampleSliceMarkerList::MarkerMoved);
  }
  TSample* pSample = Sample();
  // The sample stays sliced until the last marker has gone.
  if (pSample && NodeCount() == 0) {
    pSample->SetSliced(false);
  }
}

void TSampleSliceMarkerList::MarkersSwapped(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    mMarkersChanged.Notify(kind);
  }
}

void TSampleSliceMarkerList::MarkerMoved(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    mMarkersChanged.Notify(kind);
  }
}

// With an empty list it returns before naming a step. Otherwise it works from the end, so no
// remaining slice changes its number: with three markers, sample 3 and marker 2 go first, then
// sample 2 and marker 1.
void TSampleSliceMarkerList::DeleteAllMarkers(bool adjustReferences) {
  if (NodeCount() == 0) {
    return;
  }
  NameSliceStep(*this, u"Delete All Markers");
  THoldCommandQueues hold(this);
  // Slices are the samples behind the first one, which alone is sliced.
  TSample* pSample = Sample();
  TInstrumentSampleGenerator* pGenerator = pSample ? pSample->SampleGenerator() : nullptr;
  const bool ownsSlices = pGenerator && pSample->SampleIndex() == 0;
  while (NodeCount() > 0) {
    const int count = NodeCount();
    // The slice sample of the last marker has the index count. The bound lets the markers go even
    // when the generator holds fewer samples than markers call for.
    if (ownsSlices && count < pGenerator->SampleCount()) {
      pGenerator->Sample(count)->ClearAliasFlag();
      pGenerator->DeleteSample(count, adjustReferences, false);
    }
    RemoveAt(count - 1);
  }
  if (pGenerator) {
    pGenerator->SplitMap().ResetSampleMappings();
  }
}

// ---- following a change in phrases and patterns

void TSampleSliceMarkerList::FollowShift(int first, int last, int delta) {
  if (last < first) {
    return;
  }
  TVelmoraInstrument* pInstrument = Instrument();
  const TSample* pSample = Sample();
  if (!pInstrument || !pSample) {
    return;
  }
  pInstrument->PhraseGenerator().ShiftSliceCommands(pSample->SampleIndex(),
                                                    TRange<int>{first, last}, delta);
  auto* pSong = dynamic_cast<TVelmoraSong*>(DocumentRoot());
  // Patterns follow only when the root document is a song and the instrument has a place in it;
  // elsewhere only the instrument's own phrases do.
  if (pSong && pInstrument->InstrumentIndex() >= 0) {
    pSong->PatternPool()->ShiftSliceMarkerReferences(
        pInstrument->InstrumentIndex(), pSample->SampleIndex(), TRange<int>{first, last}, delta);
  }
}

void TSampleSliceMarkerList::FollowRemove(int slice) {
  TVelmoraInstrument* pInstrument = Instrument();
  const TSample* pSample = Sample();
  if (!pInstrument || !pSample) {
    return;
  }
  pInstrument->PhraseGenerator().RemoveSliceCommands(pSample->SampleIndex(), slice);
  auto* pSong = dynamic_cast<TVelmoraSong*>(DocumentRoot());
  if (pSong && pInstrument->InstrumentIndex() >= 0) {
    pSong->PatternPool()->RemoveSliceMarkerReferences(pInstrument->InstrumentIndex(),
                                                      pSample->SampleIndex(), slice);
  }
}

void TSampleSliceMarkerList::FollowSwap(int a, int b) {
  TVelmoraInstrument* pInstrument = Instrument();
  const TSample* pSample = Sample();
  if (!pInstrument || !pSample) {
    return;
  }
  pInstrument->PhraseGenerator().SwapSliceCommands(pSample->SampleIndex(), a, b);
  auto* pSong = dynamic_cast<TVelmoraSong*>(DocumentRoot());
  if (pSong && pInstrument->InstrumentIndex() >= 0) {
    pSong->PatternPool()->SwapSliceMarkerReferences(pInstrument->InstrumentIndex(),
                                                    pSample->SampleIndex(), a, b);
  }
}

void TSampleSliceMarkerList::FollowKeys(const TKeyRemap& remap) {
  TVelmoraInstrument* pInstrument = Instrument();
  if (!pInstrument || remap.IsEmpty()) {
    return;
  }
  pInstrument->PhraseGenerator().RemapPhraseNotes(remap);
  auto* pSong = dynamic_cast<TVelmoraSong*>(DocumentRoot());
  if (pSong && pInstrument->InstrumentIndex() >= 0) {
    pSong->PatternPool()->RampSliceMarkerReferences(pInstrument->InstrumentIndex(), remap);
  }
}

// The result has one entry per key even without a generator, when all are -1. Maps taken at
// different times can therefore be compared key by key.
TSampleSliceMarkerList::TKeyMap TSampleSliceMarkerList::KeyMap() const {
  TKeyMap map;
  const TSample* pSample = Sample();
  const TInstrumentSampleGenerator* pGenerator = pSample ? pSample->SampleGenerator() : nullptr;
  int table[kSliceKeyCount];
  std::fill(std::begin(table), std::end(table), -1);
  if (pGenerator) {
    pGenerator->SplitMap().NoteToSampleTable(table);
  }
  for (const int sample : table) {
    map.Append(sample);
  }
  return map;
}

// Both maps must use the same slice numbering, so callers translate one of them after samples were
// renumbered. With old 1, 2, 3, -1 and expected 1, -1, 2, 3 on keys 0 to 3, the result is {1, 2}
// and {2, 3}. Such pairs can chain, and each describes a note as it was before the edit, so they
// have to be applied together.
TSampleSliceMarkerList::TKeyRemap TSampleSliceMarkerList::SliceKeyRemap(
    const TKeyMap& oldMap, const TKeyMap& expectedMap) {
  TKeyRemap remap;
  const int keys = std::min(oldMap.Count(), expectedMap.Count());
  for (int k = 0; k < keys; ++k) {
    // A silent key has no slice to follow, and a key that still plays its slice keeps its notes
    // even if a lower key plays it too.
    if (oldMap[k] == -1 || oldMap[k] == expectedMap[k]) {
      continue;
    }
    int moved = kSliceEmptyNote;
    for (int j = 0; j < keys; ++j) {
      if (expectedMap[j] == oldMap[k]) {
        moved = j;
        break;
      }
    }
    remap.Append(TPair<int, int>{k, moved});
  }
  return remap;
}

// ---- edits

void TSampleSliceMarkerList::PrepareSampleForSlicing() {
  // The sliced state is the guard: running the preparation on a sliced sample would delete its
  // slice samples.
  if (TSample* pSample = Sample(); pSample && !pSample->IsSliced()) {
    pSample->PrepareForSlicing();
  }
}

void TSampleSliceMarkerList::UpdateSliceSamplesFrom(int sampleIndex) {
  const TSample* pSample = Sample();
  TInstrumentSampleGenerator* pGenerator = pSample ? pSample->SampleGenerator() : nullptr;
  if (!pGenerator) {
    return;
  }
  // Starts at 1 at the lowest, as sample 0 is the sliced sample itself, and stops at whichever
  // ends first, the markers or the samples.
  for (int s = std::max(sampleIndex, 1); s <= MarkerCount() && s < pGenerator->SampleCount(); ++s) {
    pGenerator->Sample(s)->UpdateSliceSample();
  }
}

void TSampleSliceMarkerList::AddMarker(TSampleSliceMarker* marker, bool remap) {
  if (!marker) {
    return;
  }
  TPtr<TSampleSliceMarker> pMarker(marker);
  NameSliceStep(*this, u"Add Marker");
  THoldCommandQueues hold(this);
  PrepareSampleForSlicing();
  // Taken after the preparation, which may lay the keys out anew, and before the insertion
  // renumbers the samples.
  const TKeyMap oldMap = KeyMap();
  int i = 0;
  // Passing over equal positions puts the new marker behind them, so existing slices at the same
  // frame keep their numbers.
  while (i < MarkerCount() && Marker(i)->Position() <= marker->Position()) {
    ++i;
  }
  Insert(marker, i);
  const int s = i + 1;
  TSample* pSample = Sample();
  TInstrumentSampleGenerator* pGenerator = pSample ? pSample->SampleGenerator() : nullptr;
  if (!pGenerator) {
    return;
  }
  pGenerator->InsertSample(s, remap, true, 0)->InitializeAsSlice();
  UpdateSliceSamplesFrom(s);
  if (!remap) {
    return;
  }
  TKeyMap expected = KeyMap();
  // Turns the new map back into the old numbering so that it compares with oldMap. With s = 2,
  // entries 1, 2, 3, 4 become 1, -1, 2, 3: the new slice had no old number, and later ones had one
  // less.
  for (int& entry : expected) {
    entry = entry == s ? -1 : (entry > s ? entry - 1 : entry);
  }
  const TKeyRemap keys = SliceKeyRemap(oldMap, expected);
  // The marker is already counted here, so MarkerCount() - 1 is the last old slice. Inserting
  // slice 2 among four shifts 2 .. 4 to 3 .. 5.
  FollowShift(s, MarkerCount() - 1, 1);
  FollowKeys(keys);
}

void TSampleSliceMarkerList::DeleteMarker(int index, bool remap) {
  if (index < 0 || index >= MarkerCount()) {
    return;
  }
  NameSliceStep(*this, u"Delete Marker");
  THoldCommandQueues hold(this);
  const TKeyMap oldMap = KeyMap();
  const int s = index + 1;
  TSample* pSample = Sample();
  TInstrumentSampleGenerator* pGenerator = pSample ? pSample->SampleGenerator() : nullptr;
  if (pGenerator && s < pGenerator->SampleCount()) {
    pGenerator->Sample(s)->ClearAliasFlag();
    pGenerator->DeleteSample(s, remap, true);
    UpdateSliceSamplesFrom(s);
  }
  RemoveAt(index);
  if (remap) {
    TKeyMap expected = oldMap;
    // Here the old numbers are given to the layout after the deletion, with each key keeping its
    // sample number. If keys 36, 37, 38 played 1, 2, 3 and slice 2 goes, the entries become 1, 3,
    // 4: notes on 38 move to 37, and those on 37 have no slice left.
    for (int& entry : expected) {
      entry = entry >= s ? entry + 1 : entry;
    }
    const TKeyRemap keys = SliceKeyRemap(oldMap, expected);
    // References to the deleted slice must go before the shift, or they would be renumbered along
    // with the later ones. The marker is already out of the list, so MarkerCount() + 1 is the last
    // old slice.
    FollowRemove(s);
    FollowShift(s, MarkerCount() + 1, -1);
    FollowKeys(keys);
  }
  if (MarkerCount() == 0 && pGenerator) {
    pGenerator->SplitMap().ResetSampleMappings();
  }
}

// Takes the marker out and adds it again without remapping, then lets references follow once for
// the whole move. AddMarker finds the place from the position alone, while `to` only steers the
// following, so the two must agree.
void TSampleSliceMarkerList::MoveMarker(int from, int to) {
  if (from < 0 || to < 0 || from >= MarkerCount() || to >= MarkerCount()) {
    return;
  }
  NameSliceStep(*this, u"Move Marker");
  THoldCommandQueues hold(this);
  const TKeyMap oldMap = KeyMap();
  TPtr<TSampleSliceMarker> pMarker(Marker(from));
  // The keyzones are reset when the only marker goes for a moment.
  const bool alone = MarkerCount() == 1;
  DeleteMarker(from, false);
  AddMarker(pMarker.Get(), false);
  if (alone) {
    return;
  }
  TKeyMap expected = oldMap;
  // Gives each new sample number the old number of its slice. Moving from 0 to 2 turns 1, 2, 3
  // into 2, 3, 1; moving from 2 to 0 turns them into 3, 1, 2.
  for (int& entry : expected) {
    if (entry == to + 1) {
      entry = from + 1;
    } else if (from < to && entry >= from + 1 && entry < to + 1) {
      entry = entry + 1;
    } else if (from > to && entry > to + 1 && entry <= from + 1) {
      entry = entry - 1;
    }
  }
  const TKeyRemap keys = SliceKeyRemap(oldMap, expected);
  // The move is replayed as neighbour swaps, so their order matters. From 0 to 2 swaps (1,2) and
  // then (2,3), which takes references to slice 1 to 3 and moves 2 and 3 down by one.
  if (from < to) {
    for (int k = from + 1; k <= to; ++k) {
      FollowSwap(k, k + 1);
    }
  } else {
    for (int k = from + 1; k >= to + 2; --k) {
      FollowSwap(k, k - 1);
    }
  }
  FollowKeys(keys);
}

void TSampleSliceMarkerList::SetMarkers(const TList<unsigned int>& positions) {
  THoldCommandQueues hold(this);
  NameSliceStep(*this, u"Set Markers");
  TSample* pSample = Sample();
  if (pSample && pSample->IsSliced()) {
    DeleteAllMarkers(false);
  } else {
    PrepareSampleForSlicing();
  }
  TInstrumentSampleGenerator* pGenerator = pSample ? pSample->SampleGenerator() : nullptr;
  if (positions.IsEmpty()) {
    return;
  }
  TList<unsigned int> sorted = positions;
  // Sorted up front, so plain appending keeps the list in order and marker j - 1 lines up with
  // sample j.
  std::stable_sort(sorted.begin(), sorted.end());
  for (int j = 1; j <= sorted.Count(); ++j) {
    Append(new TSampleSliceMarker(sorted[j - 1]));
    if (pGenerator) {
      pGenerator->InsertSample(j, false, false, 0)->InitializeAsSlice();
    }
  }
  if (pGenerator) {
    // Laid out once after all slices exist, since the insertions above were made one by one.
    LayOutDrumkit(*pGenerator);
  }
}

void TSampleSliceMarkerList::DeleteMarkersInRange(const TRange<unsigned int>& frames) {
  THoldCommandQueues hold(this);
  // Runs backwards because DeleteMarker shortens the list; the indices still to visit stay valid.
  for (int i = MarkerCount() - 1; i >= 0; --i) {
    const unsigned int position = Marker(i)->Position();
    if (position >= frames.mMin && position <= frames.mMax) {
      DeleteMarker(i, true);
    }
  }
  for (int i = MarkerCount() - 1; i >= 0 && Marker(i)->Position() > frames.mMax; --i) {
    Marker(i)->SamplePosition() = frames.mMin + Marker(i)->Position() - frames.mMax;
  }
}

// Only markers behind p move, and one exactly at p stays. With p = 1000 and q = 1500, a marker at
// 1200 goes to 1700. As the list is sorted, the loop from the end can stop at the first marker not
// behind p.
void TSampleSliceMarkerList::AdjustMarkersForEdit(unsigned int p, unsigned int q) {
  THoldCommandQueues hold(this);
  for (int i = MarkerCount() - 1; i >= 0 && Marker(i)->Position() > p; --i) {
    Marker(i)->SamplePosition() = q + Marker(i)->Position() - p;
  }
}

void TSampleSliceMarkerList::ScaleMarkerPositions(double factor) {
  THoldCommandQueues hold(this);
  for (int i = 0; i < MarkerCount(); ++i) {
    const double scaled = std::trunc(double(Marker(i)->Position()) * factor);
    // Clamped while still a double, because converting a value outside the unsigned range is
    // undefined. A marker at 1001 scaled by 0.5 lands at 500.
    Marker(i)->SamplePosition() = unsigned(std::clamp(scaled, 0.0, double(UINT32_MAX)));
  }
}

void TSampleSliceMarkerList::MapSlicesToKeys(int startNote, bool whiteKeysOnly,
                                             bool firstOctaveTranspose) {
  TSample* pSample = Sample();
  TInstrumentSampleGenerator* pGenerator = pSample ? pSample->SampleGenerator() : nullptr;
  if (!pGenerator) {
    return;
  }
  const TKeyMap oldMap = KeyMap();
  pGenerator->SplitMap().GenerateDrumkitMap(startNote, whiteKeysOnly, firstOctaveTranspose);
  // No slice changes its number here, so the new key map can serve as the expected one without
  // translation.
  FollowKeys(SliceKeyRemap(oldMap, KeyMap()));
}

void TSampleSliceMarkerList::CreatePhraseFromSlices(TInstrumentPhrase& phrase,
                                                    bool useInstrumentColumn, int linesPerBeat,
                                                    int delayQuantum) {
  TSample* pSample = Sample();
  TInstrumentSampleGenerator* pGenerator = pSample ? pSample->SampleGenerator() : nullptr;
  if (!pSample || linesPerBeat < 1) {
    return;
  }
  const int lines = std::max(pSample->DurationInLines(linesPerBeat), 1);
  const double framesPerLine = double(pSample->FrameCount()) / double(lines);
  phrase.ClearAllLines();
  phrase.LinesPerBeat() = linesPerBeat;
  phrase.SetNumberOfLines(std::min(lines, int(TPatternLineContainer::kNumberOfLines)));
  phrase.SetNumberOfVisibleNoteColumns(1);
  phrase.SetNumberOfVisibleEffectColumns(1);
  phrase.SetDelayColumnVisible(true);
  phrase.SetInstrumentColumnVisible(useInstrumentColumn);
  double position = 0.0;
  for (int m = 0; m < MarkerCount(); ++m) {
    int line = int(position);
    int delay = int((position - line) * 256.0);
    if (delayQuantum > 1) {
      const double q = delayQuantum;
      // Rounds to the nearest multiple of the quantum. With a quantum of 64, delay 100 becomes
      // 128, while 250 becomes 256, which is a whole line and is carried over below.
      delay = delay > 0 ? int(std::trunc((delay + q * 0.5) / q) * q)
                        : int(std::trunc((delay - q * 0.5) / q) * q);
      if (delay >= 256) {
        line += delay / 256;
        delay %= 256;
      }
    }
    // Also ends the loop for a sample without frames, before framesPerLine is used as a divisor.
    if (line >= phrase.NumberOfLines() || framesPerLine <= 0.0) {
      break;
    }
    TPatternLine stored(phrase.Line(line));
    // Slices that start on the same line take the next free note column. When none is free the
    // last column is overwritten.
    int column = TPatternLineContainer::kMaxNoteColumns - 1;
    for (int c = 0; c < TPatternLineContainer::kMaxNoteColumns; ++c) {
      if (stored.NoteColumn(c).mNote.IsEmpty()) {
        column = c;
        break;
      }
    }
    phrase.SetNumberOfVisibleNoteColumns(std::max(phrase.NumberOfVisibleNoteColumns(), column + 1));
    TPatternLineNoteColumn note;
    if (useInstrumentColumn) {
      note.mNote = TPatternLineNote(48);
      note.mInstrument = TPatternLineInstr(uint8_t(m + 1));
    } else {
      int key = 121;
      if (pGenerator && m + 1 < pGenerator->SampleCount()) {
        // The lowest key of the slice's keyzone plays it.
        key = std::clamp(pGenerator->Sample(m + 1)->Mapping().NoteRange().mMin, 0, 119);
      }
      note.mNote = TPatternLineNote(uint8_t(key));
    }
    note.mDelay = TPatternLineDelay(uint8_t(std::max(delay, 0)));
    stored.SetNoteColumn(column, note);
    phrase.SetLine(line, stored, false);
    // The last slice runs to the end of the sample.
    const unsigned int end = m + 1 < MarkerCount() ? Marker(m + 1)->Position()
                                                   : unsigned(std::max(pSample->FrameCount(), 0));
    position += (double(end) - double(Marker(m)->Position())) / framesPerLine;
  }
}

}  // namespace velmora
