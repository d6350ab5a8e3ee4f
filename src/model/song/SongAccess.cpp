/*
 * Answers what patterns, tracks and devices ask about the song by passing each question to the
 * track at an index or to the global song data, so nothing is cached here. The song root supplies
 * the track list, its count and the global data through virtual methods. Track questions
 * dereference the result at once and need an index that names a track, while the searches and
 * global settings have an answer for a missing object.
 */
#include "model/song/SongAccess.h"

#include "document/nodes/DocumentRoot.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SequencerTrack.h"

namespace velmora {

TSongAccess::~TSongAccess() = default;

// The cast turns a document root that is not a song into null, the same answer as for a null node.
TSongAccess* TSongAccess::Of(const TDocumentNode* node) {
  return node ? dynamic_cast<TSongAccess*>(node->DocumentRoot()) : nullptr;
}

// The cast is unchecked and relies on the song's list holding nothing but sequencer tracks.
TSequencerTrack* TSongAccess::SequencerTrack(int index) const {
  return static_cast<TSequencerTrack*>(Track(index));
}

TSequencerTrack* TSongAccess::MasterTrack() const {
  // Only send tracks follow the master, so a search from the end passes just those: with 11 tracks
  // and two sends it looks at 10, 9, then 8.
  for (int i = TrackCount() - 1; i >= 0; --i) {
    if (SequencerTrack(i)->Type() == TSequencerTrack::kMaster) {
      return SequencerTrack(i);
    }
  }
  return nullptr;
}

TMasterTrackMixerDevice* TSongAccess::MasterMixer() const {
  const TSequencerTrack* master = MasterTrack();
  const TFilterDeviceContainer* chain = master ? master->TrackDeviceChain() : nullptr;
  // The count is tested first because an empty chain has no device 0; a first device of another
  // type gives null.
  return chain && chain->DeviceCount() > 0 ? dynamic_cast<TMasterTrackMixerDevice*>(chain->Device(0))
                                           : nullptr;
}

namespace {

// The first visible track `step` (+1 or -1) and more places from the index,
// wrapping around.
int NearestVisibleTrack(const TSongAccess& song, int index, int step) {
  const int count = song.TrackCount();
  for (int distance = 1; distance <= count; ++distance) {
    // The remainder keeps the sign of its dividend, hence the added count: from index 0 with step
    // -1 and 5 tracks, -1 becomes 4. The last distance leads back to the index itself.
    const int candidate = ((index + step * distance) % count + count) % count;
    if (song.SequencerTrack(candidate)->IsVisible()) {
      return candidate;
    }
  }
  return index;
}

}  // namespace

int TSongAccess::PreviousVisibleTrackIndex(int index) const { return NearestVisibleTrack(*this, index, -1); }

int TSongAccess::NextVisibleTrackIndex(int index) const { return NearestVisibleTrack(*this, index, 1); }

int TSongAccess::TrackType(int track) const { return SequencerTrack(track)->Type(); }

int TSongAccess::NumberOfVisibleNoteColumns(int track) const {
  return SequencerTrack(track)->NumberOfVisibleNoteColumns();
}

void TSongAccess::SetNumberOfVisibleNoteColumns(int track, int count) {
  SequencerTrack(track)->SetNumberOfVisibleNoteColumns(count);
}

int TSongAccess::NumberOfVisibleEffectColumns(int track) const {
  return SequencerTrack(track)->NumberOfVisibleEffectColumns();
}

void TSongAccess::SetNumberOfVisibleEffectColumns(int track, int count) {
  SequencerTrack(track)->SetNumberOfVisibleEffectColumns(count);
}

bool TSongAccess::VolumeColumnIsVisible(int track) const {
  return SequencerTrack(track)->VolumeColumnIsVisible();
}

void TSongAccess::SetVolumeColumnVisible(int track, bool visible) {
  SequencerTrack(track)->SetVolumeColumnVisible(visible);
}

bool TSongAccess::PanningColumnIsVisible(int track) const {
  return SequencerTrack(track)->PanningColumnIsVisible();
}

void TSongAccess::SetPanningColumnVisible(int track, bool visible) {
  SequencerTrack(track)->SetPanningColumnVisible(visible);
}

bool TSongAccess::DelayColumnIsVisible(int track) const {
  return SequencerTrack(track)->DelayColumnIsVisible();
}

void TSongAccess::SetDelayColumnVisible(int track, bool visible) {
  SequencerTrack(track)->SetDelayColumnVisible(visible);
}

bool TSongAccess::SampleEffectColumnIsVisible(int track) const {
  return SequencerTrack(track)->SampleEffectColumnIsVisible();
}

void TSongAccess::SetSampleEffectColumnVisible(int track, bool visible) {
  SequencerTrack(track)->SetSampleEffectColumnVisible(visible);
}

bool TSongAccess::IsSequencerCoupledToPlayback() const {
  return TGlobalSongData::IsSequencerCoupledToPlayback();
}

bool TSongAccess::EditBlockedWhilePlaying() const {
  const TGlobalSongData* pData = GlobalSongData();
  // Without global song data no edit is blocked.
  return pData && pData->EditBlockedWhilePlaying();
}

int TSongAccess::PlaybackEngineVersion() const {
  TGlobalSongData* pData = GlobalSongData();
  return pData ? pData->PlaybackEngineVersion().Value() : kCurrentPlaybackEngineVersion;
}

}  // namespace velmora
