#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/math/Numeric.h"
#include "foundation/memory/List.h"
#include "gui/widgets/DragBoxView.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

class TMenuEntry;
class TNotePixelTimeConverter;
class TSampleSplitMap;
class TSampleSplitMapContentView;
class TSampleSplitMapView;
class TSampleSplitMapping;
class TVelmoraSong;
class TVelocityPixelTimeConverter;

// The zone area of the keyzone map: x runs over notes 0 to 119, y over
// velocities 127 (top) to 0. Holds one box per keyzone of the shown layer,
// the selection of zones (view state, never the document), and turns the
// boxes' drags into keyzone changes. GUI role.
class TSampleSplitMapContainerView : public TDragBoxParentContainerView {
 public:
  // One keyzone as a box; its place follows the keyzone's ranges.
  class TMappingView : public TDragBoxView {
   public:
    TMappingView(TSampleSplitMapContainerView* container, TSampleSplitMapping* mapping);
    ~TMappingView() override;

    TSampleSplitMapping* Mapping() const { return mpMapping.Get(); }
    void UpdateLayout();
    TString ToolTip() const override;
    void DrawCaption(TSurface& surface) override;
    void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;

    int mOrigBaseNote = -1;
    TRange<int> mOrigNoteRange{0, 0};
    TRange<int> mOrigVelocityRange{0, 0};
    bool mIsDragged = false;

   private:
    void OnRangeChanged(TObservable* sender, TNotificationKind kind);

    TPtr<TSampleSplitMapping> mpMapping;
    TSampleSplitMapContainerView* mpContainer;
  };

  // Kinds of SelectNeighbour.
  enum TNeighbour : int32_t {
    kPreviousByVelocity = 0,
    kNextByVelocity = 1,
    kPreviousByNote = 2,
    kNextByNote = 3,
  };

  TSampleSplitMapContainerView(TSampleSplitMapContentView* content, TVelmoraSong* song);
  ~TSampleSplitMapContainerView() override;

  TSampleSplitMapView* MapView() const;
  int ShownLayer() const;
  bool IsEditable() const;

  // ---- zones and selection
  const TList<TPtr<TMappingView>>& ZoneViews() const { return mZoneViews; }
  TMappingView* ViewOf(const TSampleSplitMapping* mapping) const;
  TSampleSplitMapping* CurrentMapping() const;
  TList<TSampleSplitMapping*> SelectedMappings() const;
  void SetSelection(const TList<TSampleSplitMapping*>& mappings);
  void SetCurrentZone(TSampleSplitMapping* mapping, bool exclusive);
  void RangeSelect(TSampleSplitMapping* anchor, TSampleSplitMapping* target);
  void ToggleZone(TSampleSplitMapping* mapping);
  // Shift held extends the selection from the anchor.
  void SelectNeighbour(TNeighbour kind, bool shift);
  void SelectAll();
  void DeleteSelected();
  void MoveSelectedToOtherLayer();
  // "Load Sample(s)...": new samples from the files chosen.
  void LoadSamples();
  // The "Sample Mappings" menu.
  TList<TPtr<TMenuEntry>> ContextMenuEntries();
  TObservable& CurrentZoneChangedObservable() { return mCurrentZoneChanged; }
  TObservable& SelectionChangedObservable() { return mSelectionChanged; }
  TMappingView* ZoneViewAt(int32_t x, int32_t y) const;
  // After samples were renamed or moved: the boxes' captions anew.
  void UpdateCaptions();

  // ---- conversions (absolute coordinates)
  int NoteAt(int32_t x) const;
  int VelocityAt(int32_t y) const;
  int32_t XOfNote(int note) const;
  int32_t YOfVelocity(int velocity) const;

  // ---- playing notes
  const int (&PlayingVelocities() const)[120] { return mPlayingVelocities; }
  void Refresh() override;

  // ---- drag box parent
  bool OnlyCurrentBoxShowsHandleCursors(const TPoint& point) override { return true; }
  void OnBoxDragBegins(TDragBoxView* box, TDragBoxHandle handle) override;
  void OnBoxDragMoves(TDragBoxView* box, TDragBoxHandle handle, int32_t x, int32_t y) override;
  void OnBoxDragEnds(TDragBoxView* box) override;

  // ---- view
  void OnResized() override;
  void Draw(TSurface& surface) override;
  void DrawOverlay(TSurface& surface) override;
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  // The auto-scroll's tick while a band or a zone's edge is dragged.
  void OnTimer() override;
  static constexpr int32_t kAutoScrollIntervalMs = 100;
  static constexpr int32_t kAutoScrollEdge = 8;
  static constexpr int32_t kAutoScrollStep = 50;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool IsRubberBandActive() const { return mRubberBandActive; }

  // ---- sample files dropped onto the keys
  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDragOver(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragLeave(int32_t x, int32_t y, TDragContent* content) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  int DropNote() const { return mDropNote; }
  int DropZoneWidth() const { return mDropZoneWidth; }
  // The dragged paths that name sample files.
  static TList<TString> SampleFiles(TDragContent* content);
  // Escape is held in the view's window: a drop of many files stops.
  bool IsEscapeHeld() const;

  static constexpr const char* kSlicedText =
      "The current instrument is sliced, and thus automatically mapped.\nChange mapping options "
      "with the 'Drum Kit' options.";
  static constexpr const char* kEmptyText =
      "No samples present.\nDrag one or multiple audio files here to map them.";

 private:
  void ObserveSplitMap();
  void RebuildZoneViews();
  void UpdateZoneViewsEnabled();
  void BringCurrentToFront();
  bool OnCurrentZoneBody(int32_t x, int32_t y) const;
  void UpdateRubberBand(const TPoint& start, const TPoint& end, bool select);
  TRect RubberBandRect() const;
  TPoint ScrollOffset() const;
  // Around every selection change; the current-zone bang only when the
  // current view changed.
  void ChangeSelection(const std::function<void()>& change, bool bringToFront = true);
  void SetCurrentView(TMappingView* view);
  void OnObserved(TObservable* sender, TNotificationKind kind);
  void DrawDropPreview(TSurface& surface);
  void EndDropPreview();
  void StartAutoScroll();
  void StopAutoScroll();

  TSampleSplitMapContentView* mpContentView;
  TVelmoraSong* mpSong;
  TWeakPtr<TSampleSplitMap> mSplitMap;
  TList<TPtr<TMappingView>> mZoneViews;
  TWeakPtr<TMappingView> mCurrentZoneView;
  TWeakPtr<TMappingView> mAnchorZoneView;
  TObservableBang mCurrentZoneChanged;
  TObservableBang mSelectionChanged;
  TPtr<TVelocityPixelTimeConverter> mpVelocityConverter;
  TPtr<TNotePixelTimeConverter> mpNoteConverter;
  int mPlayingVelocities[120];
  TList<TPlayerSong::TActiveNote> mActiveNotes;
  bool mShowPlayingNotes = true;
  TPoint mRubberBandStart;
  TPoint mRubberBandEnd;
  bool mRubberBandActive = false;
  TPoint mScrollOffsetAtDragStart;
  TWeakPtr<TMappingView> mDraggedBox;
  TDragBoxHandle mDraggedHandle = kDragBoxNoHandle;
  int mDropNote = -1;
  int mDropZoneWidth = 1;
  int mDropFileCount = 1;
};

}  // namespace velmora
