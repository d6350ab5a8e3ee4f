#pragma once

#include "document/nodes/DocumentListTemplate.h"

namespace velmora {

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

  // One step "Delete All Markers" (none when there are no markers): removes
  // the markers from the last, each with its slice sample.
  void DeleteAllMarkers(bool adjustReferences);

 private:
  void MarkerAdded(TObservable* sender, int kind);
  void MarkerRemoved(TObservable* sender, int kind);
  void MarkersSwapped(TObservable* sender, int kind);
  void MarkerMoved(TObservable* sender, int kind);

  TObservableBang mMarkersChanged;
};

}  // namespace velmora
