#pragma once

#include <cstdint>
#include <vector>

#include "editors/sample/SampleProcessor.h"
#include "foundation/math/Numeric.h"
#include "gui/views/FocusRootView.h"
#include "model/instrument/Sample.h"
#include "player/engine/SamplePlayPositions.h"

namespace velmora {

class TSampleLoopMarkerView;
class TSampleSliceMarkerViewList;
class TSampleWavePreviewState;
class TVelmoraSong;

// The waveform of the song's selected sample: one min/max column per pixel
// and channel, the selection, the edit cursor, the voices playing it and a
// notice when its loop cannot play. Everything it shows is the sample's
// own state; the view keeps a peak cache and the state of gestures. The
// cursor, selection, zoom, loop and snapping commands change the sample.
// GUI role.
class TSampleWaveView : public TFocusRootView, public TSampleWaveViewLink {
 public:
  // A 6-pixel margin lies left and right of the waveform.
  static constexpr int kMargin = 6;

  // Fills up to `capacity` positions of the voices playing the sample and
  // answers their count; null reads nothing. Called on each paint pass, so
  // it must not allocate. The instance's engine unless set.
  using TPlayPositionSource = int (*)(void* owner, int instrument, int sample,
                                      TSamplePlayPosition* positions, int capacity);
  static constexpr int kMaxPlayPositions = 256;
  // The instance's engine as a play position source.
  static int EnginePlayPositions(void* owner, int instrument, int sample,
                                 TSamplePlayPosition* positions, int capacity);

  explicit TSampleWaveView(TVelmoraSong* song);
  ~TSampleWaveView() override;

  void SetPlayPositionSource(TPlayPositionSource source, void* owner);
  // The slice tool of the editor: its placement cursor while on.
  TObservableBaseType<bool>& SliceToolEnabled() { return mSliceToolEnabled; }

  // ---- queries
  TSample* Sample() const { return mpSample.Get(); }
  bool HasSampleData() const;
  bool HasSelection() const;
  bool IsSelectionCollapsed() const;
  bool HasRangeSelection() const;
  bool IsZoomedIn() const;
  bool IsZoomedInVertically() const;
  bool IsZoomed() const;
  TRange<int> DisplayRange() const;
  TRange<int> SelectionRange() const;
  int CursorFrame() const { return mCursorFrame; }

  // ---- geometry, in window coordinates
  float FramesPerPixel() const;
  int PixelOfFrame(int frame) const;
  int FrameAtPixel(int pixel) const;
  bool IsFrameVisible(int frame) const;
  int ChannelAtY(int y) const;
  // Centre line of a channel's band and half its usable height, in view
  // coordinates.
  int BandCentre(int channel) const;
  int BandHalfHeight() const;
  // The column (view coordinates) of a frame.
  int ColumnOfFrame(int frame) const;

  // ---- peaks
  void RefreshWaveform();
  void RefreshFrameRange(int first, int last);
  int16_t MinPeak(int channel, int column) const { return mMinPeaks[channel][column]; }
  int16_t MaxPeak(int channel, int column) const { return mMaxPeaks[channel][column]; }
  // How often the cache read the sample's peaks; tests count rebuilds.
  int PeakReadCount() const { return mPeakReadCount; }

  // ---- play positions
  const std::vector<TSamplePlayPosition>& PlayCursors() const { return mPlayCursors; }

  // ---- mouse cursor (ids of the skin's cursors)
  enum TCursorId : int32_t {
    kCursorDefault = 0,
    kCursorPencil = 12,
    kCursorPlaceMarker = 13,
    kCursorEdgeResize = 19
  };
  void UpdateMouseCursor();
  bool IsOverSelectionEdge() const;

  // ---- the loop and its handles
  bool IsLoopOn() const;
  bool ShowsLoopDisabledNotice() const;
  bool IsLoopStartShown() const;
  bool IsLoopEndShown() const;
  // Window pixels of the loop points; 0 while the loop is off.
  int LoopStartPixel() const;
  int LoopEndPixel() const;
  // A handle dragged to the pixel: the point follows, clamped to the
  // other one and snapped unless snapping goes to markers; with Shift the
  // whole loop moves.
  void SetLoopStartFromPixel(int pixel);
  void SetLoopEndFromPixel(int pixel);
  TSampleLoopMarkerView* LoopMarker(int index) const { return mpLoopMarkers[index].Get(); }
  bool IsShiftHeld() const { return mShiftHeld; }

  // ---- the wheel a dragged handle hands on
  enum TWheel : int32_t { kWheelUp = 0, kWheelDown, kWheelLeft, kWheelRight };
  // The view's own wheel slot for the event; whether it used it.
  bool ForwardWheel(TWheel wheel, int32_t x, int32_t y, int32_t flags);

  // ---- slice markers
  TSampleSliceMarkerViewList& SliceMarkerViews() const { return *mpSliceMarkerViews; }
  void AddSliceMarkerAtCursor();
  void AddSliceMarkerAtPixel(int x);

  // ---- commands
  enum TCursorMove : int32_t {
    kMoveLeft = 0,
    kMoveRight,
    kMoveUp,
    kMoveDown,
    kMoveSampleStart,
    kMoveSampleEnd,
    kMoveVisibleStart,
    kMoveVisibleEnd
  };
  void MoveCursor(TCursorMove kind, bool repeat);
  void MoveCursorBigStep(TCursorMove kind, bool repeat);
  void MoveCursorBy(TCursorMove kind, bool repeat, float stepFrames);
  void SelectAll(TAudioTypes::TChannelMixMode channel);
  void SelectLoop();
  void SelectCurrentSlice();
  void SelectSliceAt(int x, TAudioTypes::TChannelMixMode channel);
  void BeginSelection();
  void EndSelection();
  void UnselectAll();
  void ZoomInAtCursor();
  void ZoomOutAtCursor();
  void ZoomInHalf();
  void ZoomOutDouble();
  void ZoomSelection();
  void ZoomOutFull();
  void ZoomInVertical();
  void ZoomOutVertical();
  void SetLoopStartOrRange();
  void SetLoopEndOrRange();
  int SnapFrame(int frame) const;
  int SnapMove(int from, int delta) const;
  double SnapGrid() const;

  // ---- mouse gestures, in window coordinates
  bool SelectAt(int x, int y);
  bool ExtendSelectionTo(int x, int y);
  // One straight segment of the draw tool's stroke.
  bool DrawAt(int x, int y);
  // By 8 pixels' worth of frames per step; growing keeps the start.
  void ScrollBy(int steps, bool grow);
  void ZoomInAtPixel(int x);
  void ZoomOutAtPixel(int x);
  bool IsMouseSelecting() const { return mMouseSelecting; }
  bool IsDrawing() const { return mDrawing; }

  // ---- previews, which the Audio role plays; nothing without data
  void PlaySample();
  void PlaySelection();
  void StopPlaying();
  // Stops while this view's preview plays, else plays the selection.
  void PlayStopSelection();
  bool IsPreviewPlaying() const;
  TSampleWavePreviewState& PreviewState() const { return *mpPreview; }

  // ---- TSampleWaveViewLink
  void Invalidate() override { TView::Invalidate(); }
  void ShowWholeSample() override { ZoomOutFull(); }

  // ---- slots
  TRect FocusFrameRect() const override;
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMiddleMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelLeft(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelRight(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnModifierKeysChanged(int32_t mask) override;
  void Draw(TSurface& surface) override;
  void Refresh() override;
  void OnResized() override;
  void OnShowStateChanged() override;
  void OnAttachedToMainFrame() override;
  void OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining, bool focused) override;

 private:
  void BindSelectedSample();
  void UnbindSample();
  void CheckSampleBuffer();
  void RebuildPeaks(int first, int last);
  void FillPeaks(int first, int last);
  bool IsShownWithAncestors() const;
  TAudioTypes::TChannelMixMode SelectedChannel() const;
  void SetSelection(int start, int end, TAudioTypes::TChannelMixMode channel);
  void SetLoop(int start, int end);
  bool IsSnappingToMarkers() const;
  void LayoutLoopMarkers();
  void ZoomAtCursor(double factor, bool zoomIn);
  void PostPreview(bool selectionOnly);
  bool IsDrawToolOn() const;
  bool IsEditableSample() const;
  // Draw tool off with Shift, the right button held, or on a selection
  // edge: drags move an edge.
  bool IsExtending(int32_t flags) const;
  // The frame of a pixel, exact at the drawing area's ends.
  double FrameOfClampedPixel(int xc) const;
  bool IsInWheelReach(int32_t x, int32_t y) const;
  void ZoomAtPixel(int x, bool zoomIn);

  void DrawWaveform(TSurface& surface);
  void DrawPlayCursors(TSurface& surface) const;
  void DrawLoopDisabledNotice(TSurface& surface) const;
  // The columns [D, B) of the selection, or -1 both.
  void SelectedColumns(int& first, int& end) const;
  void BandOfChannel(TAudioTypes::TChannelMixMode channel, int& top, int& height) const;
  void AddPlayCursor(const TSamplePlayPosition& position, const TSamplePlayPosition* old,
                     int oldCount);
  void InvalidateColumnStrip(int column);
  void InvalidateSelectionChange(int oldStart, int oldEnd, TAudioTypes::TChannelMixMode oldChannel);
  void AdjustCursorToSelection();

  void OnSelectedSampleChanged(TObservable* sender, TNotificationKind kind);
  void OnToolStateChanged(TObservable* sender, TNotificationKind kind);
  void OnOverviewChanged(TObservable* sender, TNotificationKind kind);
  void OnBufferChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectionChanged(TObservable* sender, TNotificationKind kind);
  void OnDisplayChanged(TObservable* sender, TNotificationKind kind);

  TVelmoraSong* mpSong;
  bool mMouseSelecting = false;
  bool mClickConsumed = false;
  int mMouseAnchorFrame = 0;
  bool mDrawing = false;
  int mDrawChannel = 0;
  int mDrawLastFrame = 0;
  float mDrawLastValue = 0.0f;
  int mCursorFrame = -1;
  int mSelectionMark = -1;
  bool mShiftHeld = false;
  bool mShiftExtending = false;
  bool mMovingStartEdge = false;
  bool mRedrawGuard = false;
  uint64_t mKeyRepeatStart = 0;
  TRange<int> mOldSelection{-1, -1};
  TAudioTypes::TChannelMixMode mOldSelectedChannel = TAudioTypes::kChannelLeftAndRight;
  std::vector<int16_t> mMinPeaks[2];
  std::vector<int16_t> mMaxPeaks[2];
  int mPeakReadCount = 0;
  std::vector<TSamplePlayPosition> mPlayCursors;
  std::vector<TSamplePlayPosition> mOldPlayCursors;
  std::vector<TSamplePlayPosition> mReadPositions;
  TPlayPositionSource mPlayPositionSource = nullptr;
  void* mpPlayPositionOwner = nullptr;
  bool mNoticeShown = false;
  TPoint mLastMouse{-1, -1};
  TObservableBaseType<bool> mSliceToolEnabled{false};
  TPtr<TSampleLoopMarkerView> mpLoopMarkers[2];
  TPtr<TSampleSliceMarkerViewList> mpSliceMarkerViews;
  TPtr<TSample> mpSample;
  TPtr<TSample::TBuffer> mpSampleBuffer;
  TPtr<TSampleWavePreviewState> mpPreview;
};

}  // namespace velmora
