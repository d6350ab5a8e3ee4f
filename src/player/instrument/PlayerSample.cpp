/*
 * Keeps the playback side's mirror of a document sample, its slice markers and its keyzone, and
 * finds the samples a note plays. A changed value arrives in AudioValuesChanged, where a keyzone's
 * layer or range rebuilds the split map and a sample's playback value refreshes the voices playing
 * it. The split map holds one sorted list of keyzones for note-on and one for note-off. For a
 * note, LayerRangeToPlay first picks a range of match numbers, then FindMapping turns each number
 * into a sample. Both walk the same list in the same order, so the numbers hold only until the
 * next Rebuild.
 */
#include "player/instrument/PlayerSample.h"

#include <algorithm>
#include <utility>

#include "audio_io/SampleConversion.h"
#include "document/nodes/DocumentList.h"
#include "dsp/resampler/Resampler.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"

namespace velmora {

namespace {

// The slice markers' room at first.
constexpr int32_t kLeastSliceRoom = 16;

// A voice reads the sinc rows from its first block; modes past sinc play
// as sinc.
void NeedInterpolationTables(const int& mode) {
  // The comparison rests on the order of the enum: a mode numbered below kSinc asks for no table.
  if (mode >= int(TAudioTypes::TSampleInterpolationMode::kSinc)) TResampler::NeedSinc();
}

}  // namespace

// ---- slice marker

TPlayerSampleSliceMarker::TPlayerSampleSliceMarker(TSampleSliceMarker* document)
    : mSamplePosition(this, &document->SamplePosition()) {}

// Detaches in the destructor's body, while the mirrored members still exist; a base class's
// destructor would run only after they are gone. The other destructors here do the same.
TPlayerSampleSliceMarker::~TPlayerSampleSliceMarker() { DetachAll(); }

// ---- keyzone

TPlayerSampleSplitMapping::TPlayerSampleSplitMapping(TSampleSplitMapping* document,
                                                     TPlayerSample* sample)
    : mLayer(this, &document->Layer()),
      mBaseNote(this, &document->BaseNote()),
      mNoteStart(this, &document->NoteStart()),
      mNoteEnd(this, &document->NoteEnd()),
      mVelocityStart(this, &document->VelocityStart()),
      mVelocityEnd(this, &document->VelocityEnd()),
      mMapKeyToPitch(this, &document->MapKeyToPitch()),
      mMapVelocityToVolume(this, &document->MapVelocityToVolume()),
      mpSample(sample),
      mpDocument(document) {}

TPlayerSampleSplitMapping::~TPlayerSampleSplitMapping() { DetachAll(); }

// The document may hold the two ends in either order: a start of 60 and an end of 48 give the
// range 48 to 60. Matching and sorting go through these four helpers and not through the raw
// values.
int32_t TPlayerSampleSplitMapping::LowNote() const { return std::min(mNoteStart.Value(), mNoteEnd.Value()); }
int32_t TPlayerSampleSplitMapping::HighNote() const { return std::max(mNoteStart.Value(), mNoteEnd.Value()); }
int32_t TPlayerSampleSplitMapping::LowVelocity() const {
  return std::min(mVelocityStart.Value(), mVelocityEnd.Value());
}
int32_t TPlayerSampleSplitMapping::HighVelocity() const {
  return std::max(mVelocityStart.Value(), mVelocityEnd.Value());
}

// Both ranges include their ends, so a keyzone from 60 to 60 still plays note 60.
bool TPlayerSampleSplitMapping::Matches(int32_t note, int32_t velocity) const {
  return note >= LowNote() && note <= HighNote() && velocity >= LowVelocity() &&
         velocity <= HighVelocity();
}

// In the Audio role: a new layer or range re-sorts the keyzone map.
void TPlayerSampleSplitMapping::AudioValuesChanged(TObservable* source) {
  TSampleSplitMapping& document = *mpDocument;
  // The end values belong here because the sort uses the lower of start and end: with a start of
  // 48, moving the end from 60 to 40 moves the low note from 48 to 40. Base note and the two map
  // flags are left out, since FindMapping reads them at each call and they affect neither the
  // layer nor the order.
  for (const TObservable* layout : {static_cast<TObservable*>(&document.Layer()),
                                    static_cast<TObservable*>(&document.NoteStart()),
                                    static_cast<TObservable*>(&document.NoteEnd()),
                                    static_cast<TObservable*>(&document.VelocityStart()),
                                    static_cast<TObservable*>(&document.VelocityEnd())}) {
    if (layout == source) {
      mpSample->Generator()->KeyzoneMap().Rebuild();
      return;
    }
  }
}

// ---- sample

TPlayerSample::TPlayerSample(TSample* document, TPlayerInstrumentSampleGenerator* generator,
                             TPlayerSong* song, int32_t sampleIndex)
    : mVolume(this, &document->Volume()),
      mPanning(this, &document->Panning()),
      mTranspose(this, &document->Transpose()),
      mFinetune(this, &document->Finetune()),
      mAutoSeek(this, &document->AutoSeek()),
      mAutoFade(this, &document->AutoFade()),
      mOneShotTrigger(this, &document->OneShotTrigger()),
      mNewNoteAction(this, &document->NewNoteAction()),
      mOversample(this, &document->Oversample()),
      mInterpolationMode(this, &document->InterpolationMode(), NeedInterpolationTables),
      mBeatSyncIsActive(this, &document->BeatSyncIsActive()),
      mBeatSyncLines(this, &document->BeatSyncLines()),
      mSliced(this, &document->SlicedObservable()),
      mSingleSliceTriggerEnabled(this, &document->SingleSliceTriggerEnabled()),
      mLoopMode(this, &document->LoopMode()),
      mLoopRelease(this, &document->LoopRelease()),
      mLoopStart(this, &document->LoopStart()),
      mLoopEnd(this, &document->LoopEnd()),
      mIsAlias(document->IsAlias()),
      mpBuffer(document->Buffer()),
      mMuteGroupIndex(this, &document->MuteGroupIndex()),
      mModulationSetIndex(this, &document->ModulationSetIndex()),
      mDeviceChainIndex(this, &document->DeviceChainIndex()),
      mpDocument(document),
      mpGenerator(generator),
      mpSong(song),
      mSampleIndex(sampleIndex) {
  mpMapping = new TPlayerSampleSplitMapping(&document->Mapping(), this);
  TSampleSliceMarkerList& markers = document->SliceMarkers();
  // Three markers ask for room for 16, forty ask for room for 40. Later growth is prepared in
  // SliceMarkersChanged, outside the Audio role.
  mSliceRoom = TMirrorListRoom(std::max(kLeastSliceRoom, markers.MarkerCount()));
  mpSliceMarkers.Reserve(mSliceRoom.Room());
  for (int32_t i = 0; i < markers.MarkerCount(); ++i) {
    mpSliceMarkers.Append(TPtr<TPlayerSampleSliceMarker>(new TPlayerSampleSliceMarker(markers.Marker(i))));
  }
  // Observed only once the mirror list is filled, so that no change meets a half-built list.
  // Direct delivery runs the handler in the thread that changes the document, where it may
  // allocate. The buffer observer below leaves out that flag, as its handler belongs in the Audio
  // role.
  for (TObservable* list :
       {&markers.AddedObservable(), &markers.RemovedObservable(), &markers.SwappedObservable()}) {
    list->AddObserver(this, &TPlayerSample::SliceMarkersChanged, kDeliverDirect);
  }
  document->BufferChangedObservable().AddObserver(this, &TPlayerSample::BufferChanged);
}

TPlayerSample::~TPlayerSample() { DetachAll(); }

// An index out of range gives 0, which is also a valid marker position; a caller that must tell
// them apart checks the index against SliceCount first.
uint32_t TPlayerSample::SlicePosition(int32_t slice) const {
  return slice >= 0 && slice < SliceCount() ? mpSliceMarkers[slice]->mSamplePosition.Value() : 0;
}

// Copies the mirrored values one by one into the caller's struct. The layer comes from the
// keyzone, and auto-seek and the mute group are not copied. A property added to the struct needs a
// line here too, or it keeps whatever the caller had in it.
void TPlayerSample::ReadProperties(TProperties& properties) const {
  properties.mVolume = mVolume.Value();
  properties.mPanning = mPanning.Value();
  properties.mTranspose = mTranspose.Value();
  properties.mFinetune = mFinetune.Value();
  properties.mAutoFade = mAutoFade.Value();
  properties.mOneShot = mOneShotTrigger.Value();
  properties.mNewNoteAction = mNewNoteAction.Value();
  properties.mOversample = mOversample.Value();
  properties.mInterpolationMode = mInterpolationMode.Value();
  properties.mBeatSync = mBeatSyncIsActive.Value();
  properties.mBeatSyncLines = mBeatSyncLines.Value();
  properties.mSliced = mSliced.Value();
  properties.mSingleSliceTrigger = mSingleSliceTriggerEnabled.Value();
  properties.mLoopMode = mLoopMode.Value();
  properties.mLoopRelease = mLoopRelease.Value();
  properties.mLoopStart = mLoopStart.Value();
  properties.mLoopEnd = mLoopEnd.Value();
  properties.mModulationSetIndex = mModulationSetIndex.Value();
  properties.mDeviceChainIndex = mDeviceChainIndex.Value();
  properties.mLayer = mpMapping->mLayer.Value();
}

// The values whose change must reach voices that are already playing. The flag becomes mRepitch
// and is true for the four that alter playing speed: transpose, finetune and the two beat-sync
// values. A source missing here, such as Oversample, refreshes no voice. The array's size is part
// of the return type and has to grow with the list.
std::array<TPlayerSample::TPlaybackLink, 12> TPlayerSample::PlaybackLinks() {
  TSample& document = *mpDocument;
  return {{{&document.Volume(), false},
           {&document.Panning(), false},
           {&document.NewNoteAction(), false},
           {&document.InterpolationMode(), false},
           {&document.LoopMode(), false},
           {&document.LoopRelease(), false},
           {&document.LoopStart(), false},
           {&document.LoopEnd(), false},
           {&document.Transpose(), true},
           {&document.Finetune(), true},
           {&document.BeatSyncIsActive(), true},
           {&document.BeatSyncLines(), true}}};
}

void TPlayerSample::AudioValuesChanged(TObservable* source) {
  if (!mpSong) {
    return;
  }
  // Sources are compared by address and the first hit ends the search. A change of Finetune
  // refreshes the voices with mRepitch true, one of Volume with false.
  for (const TPlaybackLink& link : PlaybackLinks()) {
    if (link.mpSource == source) {
      mpSong->RefreshSampleVoices(mpGenerator->Instrument(), mSampleIndex, link.mRepitch);
      return;
    }
  }
}

// In the Audio role: the voices playing the old data stop before it goes.
void TPlayerSample::BufferChanged(TObservable* sender, TNotificationKind kind) {
  // The cast gives null for a sender of another type, which is then ignored, as is a notification
  // sent before the change.
  const auto* event = dynamic_cast<TSampleBufferChangedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) {
    return;
  }
  // Has to come before mpBuffer is replaced, as the voices found by this sample's index may still
  // be reading the old data.
  mpGenerator->StopSampleVoices(mSampleIndex);
  mpBuffer = event->Buffer();
  // The new buffer may be null; the sample then counts as no alias.
  mIsAlias = mpBuffer && mpBuffer->IsAlias();
}

// In the changing thread: a new marker's mirror is built here and linked
// in by the Audio role, a removed one comes back here to die.
void TPlayerSample::SliceMarkersChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  using TMarkers = TList<TPtr<TPlayerSampleSliceMarker>>;
  // The steps for the Audio role may run after this call has returned, so they hold a counted
  // reference that keeps the sample alive until then. The building step runs within this call and
  // can do with the plain this pointer.
  const TPtr<TPlayerSample> self(this);
  LinkListChangeInAudioRole<TSampleSliceMarker, TPlayerSampleSliceMarker, TMarkers>(
      sender,
      [this](TSampleSliceMarker* marker, int32_t index, TMarkers& room) {
        int32_t size = 0;
        // If the marker count has outgrown the room, a larger list is reserved here, in the
        // changing thread, and travels with the new marker, so that the Audio role need not
        // allocate for the insertion.
        if (mSliceRoom.Grow(mpDocument->SliceMarkers().MarkerCount(), size)) {
          room.Reserve(size);
        }
        return TPtr<TPlayerSampleSliceMarker>(new TPlayerSampleSliceMarker(marker));
      },
      [self](const TPtr<TPlayerSampleSliceMarker>& marker, int32_t index, TMarkers& room) {
        TMarkers& markers = self->mpSliceMarkers;
        // The larger room has to be taken over before the insertion that needs it. An index equal
        // to the count is valid and appends.
        AdoptListRoom(markers, room);
        if (index >= 0 && index <= markers.Count()) {
          markers.Insert(marker, index);
        }
      },
      [self](int32_t index) {
        TMarkers& markers = self->mpSliceMarkers;
        TPtr<TPlayerSampleSliceMarker> gone;
        // An index out of range leaves the list as it is and returns null. Otherwise the marker is
        // held in gone before its entry is removed, so that this removal does not drop the last
        // reference.
        if (index >= 0 && index < markers.Count()) {
          gone = markers[index];
          markers.RemoveAt(index);
        }
        return gone;
      },
      [self](int32_t a, int32_t b) {
        TMarkers& markers = self->mpSliceMarkers;
        if (a >= 0 && b >= 0 && a < markers.Count() && b < markers.Count()) {
          std::swap(markers[a], markers[b]);
        }
      });
}

// ---- keyzone map

TPlayerSampleSplitMap::TPlayerSampleSplitMap(TPlayerInstrumentSampleGenerator* generator,
                                             TConstValue<int>* overlapMode)
    : mOverlapMode(this, overlapMode, kPlayAll), mpGenerator(generator) {
  // Room for kNoteCount keyzones in each list from the start; more than that comes in through
  // AdoptRoom.
  mNoteOnMappings.Reserve(kNoteCount);
  mNoteOffMappings.Reserve(kNoteCount);
}

TPlayerSampleSplitMap::~TPlayerSampleSplitMap() { DetachAll(); }

// A layer other than the two gives null. Callers take that as an empty list: no matches, a count
// of 0, a turn of 0.
const TPlayerSampleSplitMap::TLayerList* TPlayerSampleSplitMap::LayerList(int32_t layer) const {
  return layer == kNoteOnLayer ? &mNoteOnMappings : layer == kNoteOffLayer ? &mNoteOffMappings : nullptr;
}

int32_t TPlayerSampleSplitMap::LayerCount(int32_t layer) const {
  const TLayerList* list = LayerList(layer);
  return list ? list->Count() : 0;
}

int32_t TPlayerSampleSplitMap::CountMappings(int32_t layer, int32_t note, int32_t velocity) const {
  int32_t count = 0;
  const TLayerList* list = LayerList(layer);
  for (int32_t i = 0; list && i < list->Count(); ++i) {
    const TPlayerSampleSplitMapping& mapping = *(*list)[i];
    if (mapping.Matches(note, velocity)) {
      // The list is sorted by low note, so the first keyzone that starts above the note ends the
      // search. With low notes 36, 60 and 72, note 60 stops at the third. A keyzone that starts
      // lower but fails on its top note or velocity is only skipped, because a later one may still
      // match.
      ++count;
    } else if (mapping.LowNote() > note) {
      break;
    }
  }
  return count;
}

TPlayerSample* TPlayerSampleSplitMap::FindMapping(int32_t layer, int32_t note, int32_t velocity,
                                                  int32_t n, int32_t& baseNote, bool& mapKeyToPitch,
                                                  bool& mapVelocityToVolume) const {
  // These defaults are what the caller gets along with a null result.
  baseNote = 48;
  mapKeyToPitch = true;
  mapVelocityToVolume = true;
  const TLayerList* list = LayerList(layer);
  for (int32_t i = 0; list && i < list->Count(); ++i) {
    const TPlayerSampleSplitMapping& mapping = *(*list)[i];
    if (mapping.Matches(note, velocity)) {
      // n counts matches, not list entries. With n = 1 the first match lowers it to 0 and the
      // second is returned. An n at or past the number of matches runs off the list and gives
      // null.
      if (n-- == 0) {
        baseNote = mapping.mBaseNote.Value();
        mapKeyToPitch = mapping.mMapKeyToPitch.Value();
        mapVelocityToVolume = mapping.mMapVelocityToVolume.Value();
        return mapping.Sample();
      }
    } else if (mapping.LowNote() > note) {
      break;
    }
  }
  return nullptr;
}

bool TPlayerSampleSplitMap::LayerRangeToPlay(int32_t layer, int32_t note, int32_t velocity,
                                             int32_t& first, int32_t& last) {
  const int32_t count = CountMappings(layer, note, velocity);
  first = 0;
  last = 0;
  // No match gives the empty range 0 to -1, so a loop from first to last runs zero times even if
  // the result is ignored.
  if (count == 0) {
    last = -1;
    return false;
  }
  // A single match plays without using up a turn. The other tests guard the index into mCounters:
  // a note or layer outside the table plays all its matches.
  if (count < 2 || note < 0 || note >= kNoteCount || (layer != kNoteOnLayer && layer != kNoteOffLayer)) {
    last = count < 2 ? 0 : count - 1;
    return true;
  }
  // One counter for each note and layer, whatever the velocity, so soft and loud hits of a note
  // share their turns. Rebuild leaves the counters alone.
  uint32_t& counter = mCounters[note][layer];
  switch (mOverlapMode.Value()) {
    case kCycle: {
      // The counter runs on and is reduced only when read: with three matches the turns 0, 1, 2, 3
      // play 0, 1, 2, 0. It therefore stays valid when the number of matches changes.
      const uint32_t turn = counter++;
      first = last = int32_t(turn % uint32_t(count));
      break;
    }
    case kRandom: {
      // The shared generator of our own, without the C library's lock.
      int32_t pick = std::min(count - 1, int32_t(SharedRandomDraw() * double(count)));
      // In this mode the counter holds the last pick, and drawing it again moves on to the next
      // match. With three matches and a last pick of 1, another 1 becomes 2, and a repeated 2
      // wraps to 0. With two matches the picks alternate.
      if (uint32_t(pick) == counter) {
        pick = int32_t((counter + 1) % uint32_t(count));
      }
      counter = uint32_t(pick);
      first = last = pick;
      break;
    }
    // Any other mode value plays all matches, 0 to count - 1.
    default:
      last = count - 1;
      break;
  }
  return true;
}

// The value means the next turn in cycle mode and the last pick in random mode. Outside the table
// this gives 0, and SetTurn does nothing.
uint32_t TPlayerSampleSplitMap::Turn(int32_t layer, int32_t note) const {
  return note >= 0 && note < kNoteCount && LayerList(layer) ? mCounters[note][layer] : 0;
}

void TPlayerSampleSplitMap::SetTurn(int32_t layer, int32_t note, uint32_t turn) {
  if (note >= 0 && note < kNoteCount && LayerList(layer)) {
    mCounters[note][layer] = turn;
  }
}

// The spare lists are built by the caller, which has to hand them over before a Rebuild that needs
// more entries than the present room holds.
void TPlayerSampleSplitMap::AdoptRoom(TList<TPlayerSampleSplitMapping*>& noteOn,
                                      TList<TPlayerSampleSplitMapping*>& noteOff) {
  AdoptListRoom(mNoteOnMappings, noteOn);
  AdoptListRoom(mNoteOffMappings, noteOff);
}

// Refills both lists from the generator's samples; a keyzone on neither layer is left out and
// cannot be found by a note. The entries are plain pointers to the samples' keyzones, so the map
// has to be rebuilt when a sample leaves the generator, before the lists are read again.
void TPlayerSampleSplitMap::Rebuild() {
  mNoteOnMappings.ClearCount();
  mNoteOffMappings.ClearCount();
  for (int32_t i = 0; i < mpGenerator->SampleCount(); ++i) {
    TPlayerSampleSplitMapping& mapping = mpGenerator->Sample(i)->Mapping();
    if (mapping.mLayer.Value() == kNoteOnLayer) {
      mNoteOnMappings.Append(&mapping);
    } else if (mapping.mLayer.Value() == kNoteOffLayer) {
      mNoteOffMappings.Append(&mapping);
    }
  }
  // A stable insertion sort: no scratch memory in the Audio role.
  const auto before = [](const TPlayerSampleSplitMapping* a, const TPlayerSampleSplitMapping* b) {
    // Low note first, then low velocity: (60, 0), (48, 64), (48, 0) become (48, 0), (48, 64), (60,
    // 0). Full ties compare false both ways and so keep the sample order, which makes match
    // numbers repeatable. The early exits in CountMappings and FindMapping depend on the low note
    // being the first key.
    return a->LowNote() < b->LowNote() ||
           (a->LowNote() == b->LowNote() && a->LowVelocity() < b->LowVelocity());
  };
  for (TLayerList* list : {&mNoteOnMappings, &mNoteOffMappings}) {
    for (int32_t i = 1; i < list->Count(); ++i) {
      TPlayerSampleSplitMapping* moving = (*list)[i];
      int32_t j = i;
      // Shifts larger entries up until the moving one fits: in 48, 60, 52 the 52 passes 60 and
      // stops after 48. Lists of no or one entry never get here.
      for (; j > 0 && before(moving, (*list)[j - 1]); --j) {
        (*list)[j] = (*list)[j - 1];
      }
      (*list)[j] = moving;
    }
  }
}

}  // namespace velmora
