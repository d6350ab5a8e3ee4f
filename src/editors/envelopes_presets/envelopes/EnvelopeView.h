#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Serializable.h"
#include "editors/envelopes_presets/envelopes/EnvelopeViewCallbacks.h"
#include "gui/views/FocusRootView.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

class TEnvelopeGraphView;
class TEnvelopeViewMarker;
class TMultipleEnvelopeScrollableContentView;
class TMultipleEnvelopeScrollerView;
class TSingleEnvelopeRackView;

// The envelope editor any owner embeds: one row per envelope, side by side
// on one time scale in a horizontally scrolling scroller, each row a
// selection bar over a graph. It holds the zoom, the line tool's picks and
// the editing commands, which act on the selected row's envelope. GUI role.
class TEnvelopeView : public TFocusRootView {
 public:
  using TCallbacks = TEnvelopeViewCallbacks;
  using TPlayingPos = TEnvelopePlayingPos;
  // How many rows the visible width shows.
  enum TZoomLevel : int {
    kZoom1of256 = 0,
    kZoom1of128,
    kZoom1of64,
    kZoom1of32,
    kZoom1of16,
    kZoom1of8,
    kZoom1of4,
    kZoom1of2,
    kZoom1,
    kZoom2,
    kZoom4,
    kZoom8,
    kZoom16,
    kZoom32,
    kZoom64,
    kZoomFull
  };
  struct TZoomLevelNames {
    static void Names(TList<TString>& names);
  };
  using TObservableZoomLevel = TObservableEnum<TZoomLevel, TZoomLevelNames>;
  // The rows a level shows; 1 outside the levels.
  static double ZoomFactor(int level);

  struct TEntry {
    TEnvelope* mpEnvelope = nullptr;
    TString mName;
  };
  // A pick of the line tool.
  struct TLinePick {
    int32_t mRack = -1;
    int32_t mTime = -1;
    float mValue = -1.0f;
  };
  enum TCursorMove : int32_t {
    kMovePreviousLine = 2,
    kMoveNextLine = 3,
    kMoveStart = 4,
    kMoveEnd = 5
  };

  explicit TEnvelopeView(bool withScrollBars);
  ~TEnvelopeView() override;

  // ---- content
  void SetEnvelope(TEnvelope* envelope, const TString& name);
  void SetEnvelopes(const TList<TEntry>& entries);
  TEnvelope* SelectedEnvelope() const;
  int32_t SelectedRack() const { return mSelectedRack; }
  void SelectRack(int32_t index);
  bool SelectRackAt(int32_t x, int32_t y);
  int32_t RackCount() const;
  bool HasRacks() const { return RackCount() > 0; }
  TSingleEnvelopeRackView* Rack(int32_t index) const;
  TEnvelopeGraphView* SelectedGraph() const;
  TMultipleEnvelopeScrollableContentView* Content() const { return mpContent.Get(); }
  TMultipleEnvelopeScrollerView* Scroller() const { return mpScroller.Get(); }
  TObservableBang& SelectedRackChangedObservable() { return mSelectedRackChanged; }
  TObservableBang& SettingsChangedObservable() { return mSettingsChanged; }

  // ---- display settings
  void SetTitle(const TString& title) { mTitle = title; }
  const TString& Title() const { return mTitle; }
  void SetConsumesAllKeys(bool consumes) { mConsumesAllKeys = consumes; }
  void SetRowMargin(int32_t margin);
  int32_t RowMargin() const;
  void SetLineResolution(int32_t resolution);
  int32_t LineResolution() const;
  void SetHexTimeTexts(bool hex);
  void SetTimeGrid(float step, float factor);
  void TimeGrid(float& step, float& factor) const;
  void SetGraphParameter(float divisions);
  float GraphParameter() const;
  void SetValueConverters(const TPtr<TValueConverter<float>>& valueTexts,
                          const TPtr<TValueConverter<float>>& valueSteps,
                          const TRange<float>& shownValueRange,
                          const TPtr<TReferenceCountable>& timeTexts, const TRange<float>& extra);
  TCallbacks& Callbacks() { return mCallbacks; }
  const TCallbacks& Callbacks() const { return mCallbacks; }
  // Hooks an owner installs after construction; each notifies.
  void SetPlayingPositionsProvider(TCallbacks::TPlayingPositions provider, void* context);
  void SetEditTimeCallback(TCallbacks::TEditPoint callback, void* context);
  void SetEditValueCallback(TCallbacks::TEditPoint callback, void* context);
  void SetSnapCallback(TCallbacks::TSnap callback, void* context);
  TCallbacks::TSnap SnapCallback() const { return mCallbacks.mSnap; }
  // What the toolbar's time and length boxes offer.
  void SetLengthRange(const TRange<int32_t>& range) { mLengthRange = range; }
  const TRange<int32_t>& LengthRange() const { return mLengthRange; }
  // The length box shows the length itself, else the last position.
  void SetShowsFullLength(bool full) { mShowsFullLength = full; }
  bool ShowsFullLength() const { return mShowsFullLength; }
  // The selected row's display objects; the time texts those of the first row.
  TRange<float> ShownValueRange() const;
  TPtr<TValueConverter<float>> ValueTextConverter() const;
  TPtr<TValueConverter<float>> ValueStepConverter() const;
  TPtr<TValueConverter<float>> TimeTextConverter() const;
  // The step the first row's grid snaps time 0 to; 1 without rows.
  int32_t TimeGridStep() const;
  // Every display setting and hook of another view, its markers copied.
  void CopySettingsFrom(const TEnvelopeView& source);
  void UseWideSteps() { mPixelsPerStep = 256; }
  int32_t PixelsPerStep() const { return mPixelsPerStep; }
  void SetGenerateResolution(int32_t steps);
  int32_t GenerateResolution() const;
  void AddMarker(const TPtr<TEnvelopeViewMarker>& marker);
  void RemoveMarkers();
  // The time at a horizontal window pixel of the selected row's graph.
  int32_t PixelToTime(int32_t x) const;
  // The time snapped to the first row's finest grid step.
  int32_t SnapTimeToGrid(double time) const;

  // ---- tools
  bool IsDrawToolEnabled() const;
  void SetDrawToolEnabled(bool enabled);
  bool IsLineToolEnabled() const;
  void SetLineToolEnabled(bool enabled);
  bool SelectedEnvelopeHasPoints() const;

  // ---- the selected row's current point, as the toolbar edits it
  bool HasSelectedPoint() const;
  int32_t SelectedPointTime() const;
  void SetSelectedPointTime(int32_t time);
  // In display units.
  float SelectedPointValue() const;
  void SetSelectedPointValue(float value);

  // ---- zoom
  TObservableZoomLevel& ZoomLevelObservable() { return mZoomLevel; }
  int ZoomLevel() const { return int(mZoomLevel.EnumValue()); }
  void SetZoomLevel(int level);
  void ZoomIn();
  void ZoomOut();
  bool IsZoomLocked() const { return mZoomLocked; }
  void LockZoom();
  void UnlockZoom();
  void ToggleZoomLock();
  void ZoomOutFully();
  void ZoomToCurrent();
  void FitContent();
  bool IsRackMostlyVisible(int32_t index) const;
  void ScrollToRack(int32_t index);
  bool HasScrollBars() const;

  // ---- the line tool (called by the graphs)
  bool LinePress(int32_t x, int32_t y, int32_t flags);
  bool LineRelease(int32_t x, int32_t y, int32_t flags);
  void TrackRubberBand(int32_t x, int32_t y);
  void ClearLineState();
  bool HasRubberBand() const { return mRubberBand.mX != -1; }
  const TLinePick& LineStart() const { return mLineStart; }
  const TLinePick& LineEnd() const { return mLineEnd; }

  // ---- commands (EnvelopeViewCommands.cpp); each does nothing without
  // an envelope in the selected row.
  int32_t Cursor() const { return mCursor; }
  void MoveCursor(TCursorMove kind);
  void TogglePointAtCursor();
  void EditPointTime();
  void EditPointValue();
  void BeginSelection();
  void EndSelection();
  void SelectAll();
  void Unselect();
  void ToggleDrawTool();
  void ToggleLineTool();
  void ShiftValues(int32_t direction);
  void ShiftTimes(int32_t direction);
  void Amplify(float factor);
  void DeleteSelection();
  void CutSelection();
  void CutTime();
  void CopySelectionToClipboard();
  void Paste();
  void PasteContinuously();
  void InsertPaste();
  void DeleteEnvelope();
  void Flip();
  void Mirror();
  void Humanize();
  void Generate(int32_t shape);
  // The clipboard slot of envelope selections holds data.
  static bool HasClipboardContent();
  // The envelope lost its last point: the emptied hook, else all points go.
  void EnvelopeEmptied(TEnvelope* envelope);

  // The view a key binding acts on: the focused envelope view (unless
  // `underPointerOnly`), else the one under the pointer in the window.
  static TEnvelopeView* CommandTarget(TView* root, const TPoint& mouse,
                                      bool underPointerOnly = false);
  // The same in the frame key commands act in, under its last mouse
  // point; while a menu entry runs, the view under the pointer. Null when
  // there is none.
  static TEnvelopeView* CommandTargetInActiveWindow();

  // ---- slots
  void OnModifierKeysChanged(int32_t mask) override;
  void DrawOverlay(TSurface& surface) override;
  void OnResized() override;
  void OnTimer() override;
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;
  bool SwallowsFocusClick(int32_t x, int32_t y, int32_t flags) const override;

 private:
  // Inside the scroller's clipper, where the rows show.
  bool IsInsideRows(int32_t x, int32_t y) const;
  void OnZoomLevelChanged(TObservable* sender, TNotificationKind kind);
  void NotifySettings(bool before);
  template <typename THook>
  void SetHook(THook& slot, void*& slotContext, THook hook, void* context);
  // Paste's shared start: the content and an editable envelope, else null.
  TPtr<TEnvelopeSelectionContent> PasteContent(TEnvelope*& envelope);
  bool WithClipboardGuard(const std::function<void()>& action);

  TPtr<TMultipleEnvelopeScrollerView> mpScroller;
  TPtr<TMultipleEnvelopeScrollableContentView> mpContent;
  TObservableZoomLevel mZoomLevel;
  bool mZoomLocked = true;
  int32_t mSelectedRack = 0;
  TString mTitle;
  bool mConsumesAllKeys = true;
  bool mShiftHeld = false;
  bool mRangeExtensionPending = false;
  int32_t mCursor = -1;
  TLinePick mLineStart;
  TLinePick mLineEnd;
  TPoint mRubberBand{-1, -1};
  bool mLineCallbackRunning = false;
  int32_t mPixelsPerStep = 8;
  TRange<int32_t> mLengthRange{1, 6144};
  bool mShowsFullLength = false;
  int32_t mGenerateResolution = -1;
  TCallbacks mCallbacks;
  TObservableBang mSelectedRackChanged;
  TObservableBang mSettingsChanged;
};

}  // namespace velmora
