#pragma once

#include <cstdint>
#include <vector>

#include "document/observables/Observable.h"
#include "editors/sample/SampleWaveHandleView.h"
#include "gui/views/MenuEntry.h"

namespace velmora {

class TSample;
class TSampleSliceMarker;
class TSampleSliceMarkerList;
class TSampleSliceMarkerViewList;
class TSampleWaveView;

// The handle of one slice marker over the waveform: a numbered tab on a
// line through the marker's frame. Clicks select (Control toggles, Shift
// selects a run), a double click deletes, a drag moves the marker and
// re-sorts it on release. GUI role.
class TSampleSliceMarkerView : public TSampleWaveHandleView {
 public:
  static constexpr int kWidth = 15;

  TSampleSliceMarkerView(TSampleSliceMarkerViewList* list, TSampleWaveView* waveView,
                         TSampleSliceMarker* marker);

  TSampleSliceMarker* Marker() const { return mpMarker.Get(); }
  int Index() const { return mMarkerIndex; }
  void SetIndex(int index);
  void SetSlicing(bool slicing);
  void SetSelected(bool selected);
  bool IsSelected() const { return mIsSelected; }
  bool IsHoveredTab() const { return mIsHovered; }
  void SetHeight(int height) { SetSize(kWidth, height); }
  // Puts the handle's middle column on the pixel (waveform coordinates).
  void CentreOnPixel(int pixel) { SetPosition(pixel - kWidth / 2, 0); }

  bool ContainsPoint(int32_t x, int32_t y) const override;
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMiddleMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  // Opens the markers' menu with this marker selected.
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;

 private:
  void SetHovered(bool hovered);

  bool mIsSlicing = true;
  bool mIsHovered = false;
  bool mIsSelected = false;
  int mGrabOffset = 0;
  bool mWasDragged = false;
  int mMarkerIndex = 0;
  TSampleSliceMarkerViewList* mpList;
  TPtr<TSampleSliceMarker> mpMarker;
};

// The slice marker handles of the shown sample, one per marker in the
// order of the sample's list: they follow its additions, removals and
// moves, add and delete markers, keep the handles' selection (not stored
// in the document) and refuse a 256th marker. GUI role.
class TSampleSliceMarkerViewList : public TObserver {
 public:
  static constexpr int kMaxMarkers = 255;

  explicit TSampleSliceMarkerViewList(TSampleWaveView* waveView);
  ~TSampleSliceMarkerViewList() override;

  void Bind(TSample* sample);
  void Unbind();
  int Count() const { return int(mViews.size()); }
  TSampleSliceMarkerView* View(int index) const { return mViews[size_t(index)].Get(); }
  // The handle whose tab holds the point, or null.
  TSampleSliceMarkerView* HitTest(int x, int y) const;
  void LayoutMarkers();

  // Edits: each one undo step of the sample's document.
  void AddMarkerAtPixel(int x);
  void DeleteMarker(int index);
  void DeleteSelectedMarkers();
  void MoveMarkerToPixel(int index, int x);
  void SortMovedMarker(int index);
  // Asks before the first marker turns the instrument into slices of this
  // sample; true to go ahead.
  bool ConfirmSlicing() const;
  void DetectBeats();

  void SelectOnly(int index);
  void ToggleSelection(int index);
  void SelectRange(int index);
  void SelectForMenu(int index) { SelectOnly(index); }
  void SelectAll();
  void DeselectAll();
  bool HasSelectedMarkers() const;
  int CurrentIndex() const;

  // ---- the markers' menu "Sample Editor Slice Markers", also appended to
  // the editor's own; built anew each time
  void ShowMenu(const TPoint& point);
  void AddMenuEntries(TMenuEntry::TEntries& entries) const;
  void AddRenderOptionsEntries(TMenuEntry::TEntries& entries) const;
  // The option entries' actions: the chosen entry carries its number.
  static void ToggleRenderUseSampleColumn();
  static void SetRenderLinesPerBeat(int32_t commandId);
  static void SetRenderQuantum(int32_t commandId);

 private:
  void OnMarkersChanged(TObservable* sender, TNotificationKind kind);
  void OnSlicedChanged(TObservable* sender, TNotificationKind kind);
  // Brings the handles in line with the sample's markers, keeping each
  // marker's handle (and so its selection).
  void SyncViews();
  void LayoutMarker(TSampleSliceMarkerView& view);
  void RemoveAllViews();

  TSampleWaveView* mpWaveView;
  TPtr<TSample> mpSample;
  TPtr<TSampleSliceMarkerList> mpMarkers;
  std::vector<TPtr<TSampleSliceMarkerView>> mViews;
  TPtr<TSampleSliceMarkerView> mpCurrentMarkerView;
};

}  // namespace velmora
