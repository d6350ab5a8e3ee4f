#pragma once

#include <cstdint>

#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

// A short text over a parent window that closes itself after its duration,
// measured from the last (re)show and checked every 100 ms. One per plug-in
// instance: the instance's globals hold the current one and the one it
// replaced; a newer notification for the same parent reuses the window, one
// for another parent destroys it. A click closes it at once. GUI role.
class TNotificationWindow : public TGloballyAccessible<TNotificationWindow>, public TViewWindow {
 public:
  static constexpr int32_t kTimerIntervalMs = 100;

  // Position relative to the parent's client area; (-1, -1) centres it.
  TNotificationWindow(const TString& text, TWindow* parent, const TPoint& position,
                      int32_t durationMs, bool highlight);
  ~TNotificationWindow() override;

  // New text, position and duration; the duration counts from now.
  void Update(const TString& text, const TPoint& position, int32_t durationMs, bool highlight);

  const TString& Text() const { return mText; }
  bool IsHighlighted() const { return mHighlight; }
  int32_t Duration() const { return mDuration; }
  // While it is built or updated the window does not count as open.
  bool IsSettingUp() const { return mSettingUp; }

  void OnDestroy() override;

 private:
  void ShowContent(const TPoint& position);
  void Place(const TPoint& position, const TSurfaceSize& size);
  void OnNotificationTimer();
  void StopTimer();

  TString mText;
  bool mHighlight;
  int32_t mDuration;
  uint64_t mShownAt = 0;
  bool mSettingUp = false;
  bool mTimerRegistered = false;
};

// The notification's content: the text (with the skin's standard icon when
// it has several lines) on a control-bar panel, outlined, flashing once
// when highlighted and visual effects are on.
class TNotificationMainFrameView : public TMainFrameView {
 public:
  static constexpr uint64_t kFlashMs = 400;
  static constexpr float kFlashPeak = 0.2f;

  TNotificationMainFrameView(TNotificationWindow* window, const TString& text);
  ~TNotificationMainFrameView() override;

  float FlashLevel() const { return mFlashLevel; }
  // The icon is shown (several lines and the skin has it).
  bool ShowsIcon() const { return mShowsIcon; }

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void DrawOverlay(TSurface& surface) override;
  void Refresh() override;

 private:
  uint64_t mFlashStart = 0;
  float mFlashLevel = 0.0f;
  bool mShowsIcon = false;
  TWeakPtr<TWindow> mWindow;
};

// Updates the instance's notification in place when it is open over the
// same parent, else opens a new one (which replaces any other).
TNotificationWindow* ShowNotification(const TString& text, TWindow* parent, const TPoint& position,
                                      int32_t durationMs, bool highlight);

}  // namespace velmora
