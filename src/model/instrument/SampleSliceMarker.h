#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "foundation/math/Numeric.h"

namespace velmora {

class TInstrumentPhrase;
class TSample;
class TVelmoraInstrument;

// One slice position of a sample, in frames.
class TSampleSliceMarker : public TDocumentNode {
 public:
  explicit TSampleSliceMarker(unsigned int position = 0);
  ~TSampleSliceMarker() override;

  TObservableBaseType<unsigned int>& SamplePosition() { return mSamplePosition; }
  unsigned int Position() const { return mSamplePosition; }

 private:
  TObservableBaseType<unsigned int> mSamplePosition;
};

// The slice markers of a sample, sorted by position. A sample is sliced
// while its list holds markers; the slice of marker m is the instrument's
// sample m + 1.
class TSampleSliceMarkerList : public TDocumentList<TSampleSliceMarker> {
 public:
  TSampleSliceMarkerList();
  ~TSampleSliceMarkerList() override;

  int MarkerCount() const { return NodeCount(); }
  TSampleSliceMarker* Marker(int index) const { return At(index); }

  // Fires before and after every addition, removal and swap of markers and
  // every change of a marker's position.
  TObservable& MarkersChangedBang() { return mMarkersChanged; }

  // The sample the list belongs to, and its instrument (null when none).
  TSample* Sample() const;
  TVelmoraInstrument* Instrument() const;

  // The sample index each key 0 .. 119 plays, -1 for none.
  using TKeyMap = TList<int>;
  // {old key, new key} for every key whose slice moves; 121 for a slice
  // that is gone.
  using TKeyRemap = TList<TPair<int, int>>;

  // ---- edits (GUI role), each one named step with the command queues
  // held. With `remap` the instrument's phrases and the song's patterns
  // follow, so that they play the same slices afterwards.

  // "Add Marker": at its sorted place (after equal positions), with its
  // slice sample; the first marker makes the sample the instrument's only
  // one.
  void AddMarker(TSampleSliceMarker* marker, bool remap);
  // "Delete Marker", with its slice sample; the last one resets the
  // keyzones.
  void DeleteMarker(int index, bool remap);
  // "Move Marker": re-sorts a marker whose position the caller changed,
  // from its place before to the sorted place it now belongs at.
  void MoveMarker(int from, int to);
  // "Set Markers": replaces all markers (sorted, stable) and lays the
  // slices out as a drum kit.
  void SetMarkers(const TList<unsigned int>& positions);
  // One step "Delete All Markers" (none when there are no markers): removes
  // the markers from the last, each with its slice sample.
  void DeleteAllMarkers(bool adjustReferences);
  // After frames first .. last were cut: markers inside go, later ones move
  // back.
  void DeleteMarkersInRange(const TRange<unsigned int>& frames);
  // After frames were inserted or removed at p, so that p is now at q.
  void AdjustMarkersForEdit(unsigned int p, unsigned int q);
  // After the sample was resampled; positions are truncated.
  void ScaleMarkerPositions(double factor);
  // Lays the slices out on the keyboard again; notes follow their slices.
  void MapSlicesToKeys(int startNote, bool whiteKeysOnly, bool firstOctaveTranspose);
  // Writes one note per slice into the phrase, at the line and delay where
  // the slice starts (the delay rounded to the quantum when above 1).
  void CreatePhraseFromSlices(TInstrumentPhrase& phrase, bool useInstrumentColumn, int linesPerBeat,
                              int delayQuantum);
  // Renames the slice samples from the index on and renews their ranges.
  void UpdateSliceSamplesFrom(int sampleIndex);

  // The keys the instrument's keyzones give.
  TKeyMap KeyMap() const;
  // For each key whose old slice is not the one the expected map gives it,
  // the first key that now plays that slice (121 for none).
  static TKeyRemap SliceKeyRemap(const TKeyMap& oldMap, const TKeyMap& expectedMap);

 private:
  void MarkerAdded(TObservable* sender, TNotificationKind kind);
  void MarkerRemoved(TObservable* sender, TNotificationKind kind);
  void MarkersSwapped(TObservable* sender, TNotificationKind kind);
  void MarkerMoved(TObservable* sender, TNotificationKind kind);
  void PrepareSampleForSlicing();
  void FollowShift(int first, int last, int delta);
  void FollowRemove(int slice);
  void FollowSwap(int a, int b);
  void FollowKeys(const TKeyRemap& remap);

  TObservableBang mMarkersChanged;
};

}  // namespace velmora
