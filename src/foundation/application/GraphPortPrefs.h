#pragma once

#include <cstdint>

#include "foundation/threads/Singleton.h"

namespace velmora {

// A point of pixels as the GUI preferences store it.
struct TPrefsPoint {
  int32_t mX = 0;
  int32_t mY = 0;
  bool operator==(const TPrefsPoint& other) const = default;
};

// The GUI preferences the graph port and the keyboard read and write: how
// the main window runs and where. One per instance, made by the
// application's preferences; Instance is null until then. GUI role only.
class TGraphPortPrefs : public TGloballyAccessible<TGraphPortPrefs> {
 public:
  // The default window size is the caller's: it depends on the screen.
  explicit TGraphPortPrefs(const TPrefsPoint& defaultWindowSize)
      : mWindowedModeSize(defaultWindowSize) {}
  virtual ~TGraphPortPrefs() = default;

  bool mWindowedMode = true;
  // (-1, -1) centres the window.
  TPrefsPoint mWindowedModePosition{-1, -1};
  TPrefsPoint mWindowedModeSize;
  bool mWindowedModeIsMaximized = false;
  // A point on the monitor that full screen covers.
  TPrefsPoint mFullScreenMonitorMatchPos{0, 0};
  // Presents with plain image transfers instead of shared memory.
  bool mCompatibilityBlitMode = true;
  bool mUseRightSideModifiersAsMappableKeys = false;
  bool mCapsLockKeyWorkaround = false;
  bool mVisualEffects = true;
  bool mEnableExternEditorKeyboardAccess = false;
  int32_t mMaxFrameRate = 60;
  bool mApplyMouseWheelAcceleration = true;
};

}  // namespace velmora
