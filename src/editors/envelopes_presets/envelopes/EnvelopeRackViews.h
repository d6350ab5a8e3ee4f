#pragma once

#include <cstdint>

#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/views/ScrollerView.h"

namespace velmora {

class TEnvelopeGraphView;
class TEnvelopeTimePixelConverter;

// The ruler above a graph: time ticks and labels, and a strip to select a
// time range in with the mouse.
class TEnvelopeGraphSelectionBar : public TView {
 public:
  static constexpr int32_t kHeight = 12;
  // A tick in window pixels; a labelled one carries its text, which starts
  // 2 pixels right of it.
  struct TTick {
    int32_t mX = 0;
    bool mMajor = false;
    TString mText;
  };

  TEnvelopeGraphSelectionBar(const TPtr<TEnvelopeTimePixelConverter>& converter,
                             TEnvelopeView* envelopeView, TEnvelopeGraphView* graph);

  void SetEnvelope(TEnvelope* envelope);
  void SetMargins(int32_t left, int32_t right);
  void SetInactive(bool inactive);
  bool IsEnabled() const { return mEnabled; }
  bool IsSelecting() const { return mSelecting; }

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  // The ticks over the visible part; labels that would run past the right
  // edge are left out.
  void VisibleTicks(const TSurface& surface, TList<TTick>& ticks) const;

 private:
  TPtr<TEnvelopeTimePixelConverter> mpConverter;
  TWeakPtr<TEnvelopeView> mEnvelopeView;
  TWeakPtr<TEnvelope> mEnvelope;
  TWeakPtr<TEnvelopeGraphView> mGraph;
  int32_t mMarginRight = 0;
  int32_t mMarginLeft = 0;
  bool mSelecting = false;
  bool mEnabled = true;
  bool mInactive = false;
};

// One envelope's row: the selection bar over the graph, sharing a time
// converter, the zoom fitted so that the row shows its whole visible length.
class TSingleEnvelopeRackView : public TView {
 public:
  TSingleEnvelopeRackView(TEnvelopeViewCallbacks* callbacks, TEnvelopeView* envelopeView);

  void SetEnvelope(TEnvelope* envelope, const TString& name);
  TEnvelope* Envelope() const { return mpEnvelope.Get(); }
  const TString& Name() const;
  // The length, less the last position unless the row extends to its end;
  // at least 1.
  int32_t VisibleLength() const;
  bool IsEnabled() const;
  void SetInactive(bool inactive);
  void SetLineResolution(int32_t resolution);
  void SetTimeGrid(float step, float factor);
  void SetHexLabels(bool hex);
  void SetExtendToEnd(bool extend);
  void SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom);
  void SetZoom(double zoom);
  double Zoom() const;
  void FitZoom();
  void SetRowSize(int32_t width, int32_t height);
  // The time axis changed: the bar and the graph with its markers redraw.
  // (Not the refresh pass, which polls every frame.)
  void RedrawAxis();
  const TPtr<TEnvelopeTimePixelConverter>& TimeConverter() const { return mpConverter; }
  TEnvelopeGraphView* Graph() const { return mpGraph.Get(); }
  TEnvelopeGraphSelectionBar* SelectionBar() const { return mpBar.Get(); }

  void OnResized() override;

 private:
  TPtr<TEnvelopeTimePixelConverter> mpConverter;
  TPtr<TEnvelopeGraphView> mpGraph;
  TPtr<TEnvelopeGraphSelectionBar> mpBar;
  TPtr<TEnvelope> mpEnvelope;
  int32_t mMarginTop = 0;
  int32_t mMarginRight = 0;
  int32_t mMarginBottom = 0;
  int32_t mMarginLeft = 0;
};

// The rows side by side on one time scale, filling the content's width; a
// fractional position names a row (integer part) and a part of it.
class TMultipleEnvelopeScrollableContentView : public TScrollableContentView {
 public:
  TMultipleEnvelopeScrollableContentView(TEnvelopeViewCallbacks* callbacks,
                                         TEnvelopeView* envelopeView);
  ~TMultipleEnvelopeScrollableContentView() override;

  void SetRows(const TList<TEnvelopeView::TEntry>& entries);
  void AddRows(int32_t count);
  void RemoveRows(int32_t count);
  int32_t RowCount() const { return mRows.Count(); }
  TSingleEnvelopeRackView* Row(int32_t index) const;
  void SetRowMargin(int32_t margin);
  int32_t RowMargin() const { return mRowMargin; }
  int32_t SetLineResolution(int32_t resolution);
  int32_t LineResolution() const { return mLineResolution; }
  int32_t TotalVisibleLength() const;
  // Row starts and widths over the width: one time scale, none narrower
  // than 1 pixel.
  void LayOutRows(int32_t width);
  double PositionAtPixel(int32_t x) const;
  int32_t PixelAtPosition(double position) const;
  bool IsRowVisible(int32_t index) const;
  bool IsPositionVisible(double position) const;
  double Span() const { return mSpan; }
  void SetSpan(double span);
  double Step() const { return std::min(mSpan, 1.0); }
  double Position() const { return mPosition; }
  void SetPosition(double position);
  // The locked zoom's layout: `span` rows fill the visible width.
  void RelayoutLocked(int32_t visibleWidth);
  // Locking starts at the position at the visible left edge.
  void LockZoom();
  void UnlockZoom();

  TSurfaceSize MaximumSize() const override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override;

 private:
  void LayOutMargins();
  void OnLengthChanged(TObservable* sender, TNotificationKind kind);
  bool Wheel(int32_t x, float factor, int direction);

  TEnvelopeViewCallbacks* mpCallbacks;
  TWeakPtr<TEnvelopeView> mEnvelopeView;
  TList<TPtr<TSingleEnvelopeRackView>> mRows;
  TList<TWeakPtr<TObservable>> mObservedLengths;
  int32_t mLineResolution = 1;
  int32_t mRowMargin = 1;
  double mSpan = 1.0;
  double mPosition = 0.0;
};

// The scroller of the rows. While the zoom is locked it speaks in fixed
// point, 1,000,000 units per envelope: the offset is the position at the
// visible left edge, the visible width the span, the content width the row
// count; its zoomable bar's width picks the zoom level. Unlocked it is a
// plain pixel scroller.
class TMultipleEnvelopeScrollerView : public TScrollerView {
 public:
  static constexpr int32_t kUnitsPerEnvelope = 1000000;
  static constexpr int32_t kSmallestBarWidth = 3906;
  static constexpr int32_t kLargestBarWidth = 128000000;

  TMultipleEnvelopeScrollerView(bool withScrollBars, TEnvelopeView* envelopeView);

  // A fractional envelope position in fixed point, halves away from zero.
  static int32_t ToUnits(double position);
  // round(log2(width / 3906)) within 0 .. 15.
  static int ZoomLevelForBarWidth(int64_t width);
  // The zoomable bar resized to the width: the level follows.
  void OnZoomBarResized(int64_t width);
  bool ZoomLocked() const;
  bool ScrollsOnSomeAxis() const { return mScrollBars; }
  // Back to pixels: the bar zooms the content's width, default steps.
  void ResetScroll();
  // The span in units: the bar becomes the locked one and the content is
  // laid out anew.
  void SetRange(int32_t range);
  int32_t Range() const { return mRange; }

  int32_t HorizontalOffset() const override;
  void SetHorizontalOffset(int32_t offset, bool smooth) override;
  int32_t VisibleWidth() const override;
  void SetVisibleWidth(int32_t width) override;
  int32_t ContentWidth() const override;
  void SetContentWidth(int32_t width) override;
  // Toggles between the selected row and everything.
  void ResetHorizontalZoom() override;
  // The wheel zooms the rows (the scroller would scroll them first).
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;

 private:
  TMultipleEnvelopeScrollableContentView* Rows() const;
  void ResetUnlockedZoom(TMultipleEnvelopeScrollableContentView& content, int32_t rack);

  int32_t mRange = kUnitsPerEnvelope;
  int32_t mPosition = 0;
  int32_t mZoomValue = kUnitsPerEnvelope;
  TWeakPtr<TEnvelopeView> mEnvelopeView;
  bool mScrollBars;
  // The zoomable bar is being resized: the content keeps its position.
  bool mUpdating = false;
};

}  // namespace velmora
