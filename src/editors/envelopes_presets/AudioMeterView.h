#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "dsp/library/AudioTypes.h"
#include "gui/skins/Skin.h"
#include "gui/views/View.h"

namespace velmora {

// A meter mode kept in a document or preference.
using TObservableMeterMode = TObservableEnum<TAudioTypes::TMeterMode, TAudioTypes::TMeterModeNames>;

// A level meter. On each refresh pass it asks its owner for the levels
// (engine sample scale, 32768 = 0 dB), maps them by its meter mode to bar
// lengths in 2-pixel steps and invalidates only the strips that moved.
// Falling levels and held peaks are the owner's: the meter keeps no
// history. GUI role; it must not outlive the owner its callbacks reach.
class TAudioMeterView : public TView {
 public:
  // The meter zeroes the values before the call.
  using TLevelCallback = void (*)(void* owner, float* left, float* right, float* leftPeak,
                                  float* rightPeak, bool* clipped);
  // Given -1; the owner writes a level in the same scale.
  using TMarkerCallback = void (*)(void* owner, float* value);
  // A left press, in view coordinates.
  using TClickCallback = void (*)(void* owner, int32_t x, int32_t y, int32_t flags);

  enum TLayout : int32_t { kLayoutNormal = 0, kLayoutCentreZero = 1 };
  enum TChannels : int32_t { kChannelsLeft = 0, kChannelsRight = 1, kChannelsBoth = 2 };
  static constexpr int32_t kNumStyles = 3;

  // Where the parts lie, in view coordinates.
  struct TGeometry {
    bool mHorizontal = true;
    int32_t mLength = 0;  // of the bar region
    TRect mLeftBar;
    TRect mRightBar;
    TRect mClipBox;  // empty without a clip box
  };

  // `markerCallback` and `clickCallback` may be null; with a mode
  // observable the meter shows and follows its value.
  TAudioMeterView(TLevelCallback levelCallback, TMarkerCallback markerCallback,
                  TClickCallback clickCallback, void* owner, TObservableMeterMode* modeObservable);
  ~TAudioMeterView() override;

  // Each invalidates the view only when the value changes.
  void UseAlternateLayout();
  void SetMeterStyle(int32_t style);
  int32_t MeterStyle() const { return mStyle; }
  void SetChannels(TChannels channels);
  TChannels Channels() const { return mChannels; }
  void SetMeterMode(TAudioTypes::TMeterMode mode);
  void SetInverted();
  bool IsInverted() const { return mInverted; }
  void RemoveClipIndicator();
  // Clears the clip state and removes the clip indicator.
  void ResetClipIndicator();
  // A left press also clears the clip state at once, before the owner's
  // next report.
  void EnableClickToReset() { mClickToReset = true; }
  void EnableModeMenu() { mModeMenuEnabled = true; }
  bool HasModeMenu() const { return mModeMenuEnabled; }

  // What the owner reports now: levels and peaks on the engine's sample
  // scale (a peak below 0 is none), the clip state and the marker (-1
  // without one).
  struct TReport {
    float mLeft = 0.0f;
    float mRight = 0.0f;
    float mLeftPeak = 0.0f;
    float mRightPeak = 0.0f;
    bool mClipped = false;
    float mMarker = -1.0f;
  };
  TReport ReadReport() const;

  TAudioTypes::TMeterMode MeterMode() const { return mMeterMode; }
  TView* ClipIndicator() const { return mpClipIndicator.Get(); }
  TGeometry Geometry() const;
  // The 2-pixel strip of a peak at `peak` pixels along the bar.
  TRect PeakRect(const TRect& bar, int32_t peak) const;
  TRect MarkerRect(int32_t marker) const;
  // Pixels along a bar region of `length` for a level in the engine's
  // sample scale, in even steps.
  static int32_t LevelToPixels(float level, TAudioTypes::TMeterMode mode, int32_t length);

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  // Right and middle presses are no clicks.
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMiddleMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void Refresh() override;
  void OnResized() override;
  void OnSkinChanged() override;

 private:
  void OnMeterModeChanged(TObservable* sender, TNotificationKind kind);
  void ChooseMode(TAudioTypes::TMeterMode mode);
  void RenderBitmaps();
  void DrawBar(TSurface& surface, const TRect& bar, int32_t length, int32_t peak) const;
  void InvalidateBarChange(const TRect& bar, int32_t oldLength, int32_t newLength);
  void InvalidatePeakChange(const TRect& bar, int32_t oldPeak, int32_t newPeak);
  void InvalidateMarkerRect(int32_t marker);

  int32_t mLeftLength = 0;
  int32_t mLeftPeak = 0;
  int32_t mRightLength = 0;
  int32_t mRightPeak = 0;
  int32_t mMarker = 0;
  bool mClipped = false;
  TPtr<TView> mpClipIndicator;
  TSkin::TMeterRamp mBitmaps[kNumStyles];
  TLevelCallback mLevelCallback;
  TMarkerCallback mMarkerCallback;
  TClickCallback mClickCallback;
  void* mpOwner;
  TLayout mLayout = kLayoutNormal;
  int32_t mStyle = 0;
  TChannels mChannels = kChannelsBoth;
  TAudioTypes::TMeterMode mMeterMode = TAudioTypes::kMeter48Db;
  TWeakPtr<TObservableMeterMode> mModeObservable;
  bool mHasClipBox = true;
  bool mInverted = false;
  bool mModeMenuEnabled = false;
  bool mClickToReset = false;
};

}  // namespace velmora
