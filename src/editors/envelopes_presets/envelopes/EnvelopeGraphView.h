#pragma once

#include <array>
#include <cstdint>

#include "editors/envelopes_presets/envelopes/EnvelopeViewCallbacks.h"
#include "foundation/math/Numeric.h"
#include "foundation/text/ValueConverter.h"
#include "gui/platform/surface/Surface.h"
#include "gui/views/View.h"
#include "model/devices/EnvelopeSelection.h"

namespace velmora {

class TEnvelopeView;
class TEnvelopeViewMarker;
class TPixelTimeConverter;

// One envelope as a graph: grid, curve or bars, points, playing positions
// and the value label; mouse gestures edit the envelope, each gesture one
// undo step. Every edit of a gesture goes to a private working copy first,
// which is then assigned to the shown envelope. GUI role.
class TEnvelopeGraphView : public TView {
 public:
  // Time runs left to right (0) or top to bottom (1).
  enum TOrientation : int32_t { kHorizontal = 0, kVertical = 1 };
  // Ids of the skin's cursor table.
  enum TCursorId : int32_t {
    kCursorDefault = 0,
    kCursorDrag = 1,
    kCursorCanDrag = 2,
    kCursorEmpty = 9,
    kCursorEditText = 10,
    kCursorPencil = 12,
    kCursorCrosshair = 14
  };
  static constexpr int32_t kMaxPlayingPositions = 64;
  // A point is hit this many pixels away along either axis.
  static constexpr int32_t kHitPixels = 8;

  TEnvelopeGraphView(TOrientation orientation, const TPtr<TPixelTimeConverter>& timeConverter,
                     TEnvelopeViewCallbacks* callbacks, TEnvelopeView* envelopeView);
  ~TEnvelopeGraphView() override;

  // ---- what it shows
  void SetEnvelope(TEnvelope* envelope);
  TPtr<TEnvelope> Envelope() const { return TPtr<TEnvelope>(mEnvelope.Get()); }
  void SetName(const TString& name);
  const TString& Name() const { return mName; }
  void SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom);
  void SetValueGridDivisions(float divisions);
  float ValueGridDivisions() const { return mValueGridDivisions; }
  void SetInactive(bool inactive);
  bool IsInactive() const { return mInactive; }
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return mEnabled; }
  bool IsDimmed() const { return mInactive || !mEnabled; }
  void SetExtendToEnd(bool extend);
  bool ExtendsToEnd() const { return mExtendToEnd; }
  void SetShowsPlayPositions(bool show) { mShowPlayPositions = show; }
  void SetValueConverters(const TPtr<TValueConverter<float>>& labelConverter,
                          const TPtr<TValueConverter<float>>& valueConverter,
                          const TRange<float>& valueRange,
                          const TPtr<TReferenceCountable>& valueTexts,
                          const TRange<float>& secondRange);
  const TPtr<TValueConverter<float>>& LabelConverter() const { return mpLabelConverter; }
  const TPtr<TValueConverter<float>>& ValueConverter() const { return mpValueConverter; }
  const TRange<float>& ValueRange() const { return mValueRange; }
  const TPtr<TReferenceCountable>& ValueTexts() const { return mpValueTexts; }
  const TRange<float>& SecondRange() const { return mSecondRange; }
  const TPtr<TPixelTimeConverter>& TimeConverter() const { return mpTimeConverter; }

  // ---- markers laid over the graph
  void AddMarker(const TPtr<TEnvelopeViewMarker>& marker);
  void RemoveAllMarkers();
  const TList<TPtr<TEnvelopeViewMarker>>& Markers() const { return mMarkers; }
  void LayOutMarkers();

  // ---- the current point (the toolbar's time and value boxes)
  bool HasCurrentPoint() const;
  int32_t CurrentPointTime() const { return mCurrentPoint.mTime; }
  // Its time and normalised value.
  const TEnvelopePoint& CurrentPoint() const { return mCurrentPoint; }
  // Quantised and in display units; 0 without a current point.
  float CurrentPointValue() const;
  void SetCurrentPointValue(float displayValue);
  void MoveCurrentPoint(int32_t time);
  void SetCurrentPointTime(int32_t time);
  int32_t HoveredPoint() const { return mHoveredPoint; }

  // ---- geometry, in window coordinates
  int32_t TimeAxisStart() const;
  int32_t TimeAxisLength() const;
  int32_t ValueAxisStart() const;
  int32_t ValueAxisLength() const;
  int32_t TimeAtPixel(int32_t pixel) const;
  double ExactTimeAtPixel(int32_t pixel) const;
  int32_t PixelAtTime(double time) const;
  float PixelAtTimeF(double time) const;
  float ValueAtPixel(int32_t pixel) const;
  int32_t PixelAtValue(float value) const;
  float PixelAtValueF(float value) const;
  int32_t FirstVisibleTime() const;
  int32_t LastVisibleTime() const;
  // The times that may show, one unit beyond each visible edge; false
  // without an envelope.
  bool DrawableRange(int32_t& first, int32_t& last) const;
  // The point within reach of the mouse; without one the rounded mouse
  // time and value, and false.
  bool HitTest(int32_t x, int32_t y, TEnvelopePoint& point) const;

  // ---- tools and modifiers
  void SetDrawTool(bool on);
  bool IsDrawToolOn() const { return mDrawTool; }
  void SetLineTool(bool on);
  bool IsLineToolOn() const { return mLineTool; }
  bool IsControlHeld() const { return mControlHeld; }
  bool IsShiftHeld() const { return mShiftHeld; }
  bool IsDragging() const { return mDragging; }
  bool IsRangeSelecting() const { return mRangeSelecting; }
  bool IsMovingSelection() const { return mMovingSelection; }
  int32_t CursorId() const { return mCursorId; }

  // ---- range selection (also from the selection bar)
  void StartRangeSelection(int32_t x);
  void ExtendRangeSelection(int32_t x);
  void EndRangeSelection();
  // The line tool's point at the pressed position (see the envelope
  // view), grabbed until the release; false without an editable envelope
  // afterwards.
  bool AddLinePoint(int32_t x, int32_t y, TEnvelopePoint& added);
  void ShowContextMenu(int32_t x, int32_t y);

  // ---- playing positions
  const TEnvelopePlayingPos* PlayingPositions() const { return mPlayingPositions.data(); }
  int32_t PlayingPositionCount() const { return mPlayingPositionCount; }
  void UpdatePlayingPositions();

  // ---- slots
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void OnModifierKeysChanged(int32_t mask) override;
  void OnTimer() override;
  bool IsOpaqueInRect(const TRect& rect) const override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining, bool focused) override;

 private:
  struct TColors;

  void ObserveEnvelope(TEnvelope* envelope, bool observe);
  void OnPointsChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectionChanged(TObservable* sender, TNotificationKind kind);
  void OnMarkerMoved(TObservable* sender, TNotificationKind kind);
  void RefreshCurrentPoint();
  void UpdateHover(int32_t x, int32_t y);
  void UpdateCursor();
  void SetControlHeld(bool held);
  void SetShiftHeld(bool held);
  bool IsDrawMode() const { return mDrawTool && !mControlHeld; }
  bool CreatesWithSingleClicks() const;
  bool SelectedColumns(int32_t& first, int32_t& last, bool& range) const;
  // Points and bars are drawn large when a line covers 2 pixels or more.
  bool WideItems() const;
  void InvalidatePlayingPosition(const TEnvelopePlayingPos& position);

  // Editing (EnvelopeGraphEditing.cpp).
  void Press(int32_t x, int32_t y, int32_t flags);
  void CreatePointAt(int32_t x, int32_t y);
  void DoubleClick(int32_t x, int32_t y, int32_t flags);
  void EditStep(int32_t x, int32_t y);
  int32_t SelectionTimeAt(int32_t x) const;
  void ResetGesture();
  void WarpPointerTo(const TEnvelopePoint& point);
  void ApplyWorkingEnvelope();

  // Drawing.
  void DrawBackgroundAndGrid(TSurface& surface, const TColors& colors);
  void DrawCurve(TSurface& surface, const TColors& colors);
  void DrawCurvePiece(TSurface& surface, const TColors& colors, bool selected, float baseline);
  void DrawBars(TSurface& surface, const TColors& colors);
  void DrawName(TSurface& surface);
  void DrawPoints(TSurface& surface, const TColors& colors);
  void DrawPlayingPositions(TSurface& surface);
  void DrawValueLabel(TSurface& surface);

  bool mDrawTool = false;
  bool mLineTool = false;
  bool mShiftHeld = false;
  bool mControlHeld = false;
  bool mApplyingOwnEdit = false;
  bool mRangeSelecting = false;
  bool mDragging = false;
  bool mMovingSelection = false;
  TEnvelopePoint mCurrentPoint;
  TEnvelopePoint mGrabPoint;
  int32_t mGrabbedRangeStart = -1;
  int32_t mGrabbedRangeEnd = -1;
  TEnvelopePointList mGrabbedPoints;
  TEnvelopePointList mMovedPoints;
  TPoint mLastMousePoint;
  bool mNextDoubleClickIsClick = false;
  // The right button moved past the drag threshold since it went down.
  bool mRightDragged = false;
  int32_t mHoveredPoint = -1;
  TPtr<TEnvelope> mpWorkingEnvelope;
  TString mName;
  TOrientation mOrientation;
  int32_t mMarginTop = 0;
  int32_t mMarginRight = 0;
  int32_t mMarginBottom = 0;
  int32_t mMarginLeft = 0;
  float mValueGridDivisions = 4.0f;
  bool mEnabled = true;
  bool mInactive = false;
  bool mShowPlayPositions = true;
  bool mExtendToEnd = false;
  TPtr<TValueConverter<float>> mpLabelConverter;
  TPtr<TValueConverter<float>> mpValueConverter;
  TRange<float> mValueRange{0.0f, 1.0f};
  TPtr<TReferenceCountable> mpValueTexts;
  TRange<float> mSecondRange{0.0f, 1.0f};
  TPtr<TPixelTimeConverter> mpTimeConverter;
  TWeakPtr<TEnvelopeView> mEnvelopeView;
  TWeakPtr<TEnvelopeViewCallbacks> mCallbacks;
  TList<TPtr<TEnvelopeViewMarker>> mMarkers;
  std::array<TEnvelopePlayingPos, kMaxPlayingPositions> mPlayingPositions{};
  int32_t mPlayingPositionCount = 0;
  TWeakPtr<TEnvelope> mEnvelope;
  int32_t mCursorId = kCursorDefault;
  // Reused by every redraw.
  TPointList mCurvePoints;
  TList<uint8_t> mCurveSelected;
  TPointList mPiece;
};

}  // namespace velmora
