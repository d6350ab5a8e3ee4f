#pragma once

#include <cstdint>

#include "document/nodes/DocumentNode.h"
#include "document/observables/ObservableListTemplate.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/platform/fonts/FontSettings.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

// The screen geometry the GUI preferences size and repair the window with.
// The graph port layer's functions are installed from above; without them
// the screen is unknown and the stored metrics stay as they are.
struct TScreenGeometry {
  // The virtual screen without the taskbar.
  TRect (*mpDesktopWorkArea)() = nullptr;
  // The work area of the monitor nearest the point.
  TRect (*mpMonitorWorkAreaAt)(const TPoint& point) = nullptr;
  // The whole monitor nearest the point, taskbar included.
  TRect (*mpMonitorRectAt)(const TPoint& point) = nullptr;
};
void SetScreenGeometry(const TScreenGeometry& geometry);
const TScreenGeometry& ScreenGeometry();
// The work area of the monitor nearest the point, else the desktop's;
// false (the area untouched) while the screen is unknown.
bool KnownWorkAreaAt(const TPoint& point, TRect& area);
// The monitor nearest the point; false (the rectangle untouched) while
// the screen is unknown.
bool KnownMonitorRectAt(const TPoint& point, TRect& rect);
// A stored window position outside the work area of the monitor nearest to
// it becomes (-1, -1), so that its window opens centred; true when it was
// forgotten. (-1, -1) and an unknown screen leave it.
bool ForgetPositionOffWorkArea(TObservableBaseType<TPoint>& position);

// The GUI preferences the graph port, the windows and the keyboard read and
// write (the platform reads them as the instance's TGuiPreferenceValues): how
// the main window runs and where, drawing performance, key and mouse
// handling and the recent files. One per instance, a node of the
// application's preferences ("Config.xml"); Instance is null until the GUI
// module makes it. GUI role only.
class TGraphPortPrefs : public TSingleton<TGraphPortPrefs>,
                        public TDocumentNode,
                        public TGuiPreferenceValues {
 public:
  using TSingleton<TGraphPortPrefs>::Instance;

  static constexpr int kLeastFrameRate = 5;
  static constexpr int kMostFrameRate = 100;

  // The default window size is 19/20 of the work area at (0, 0).
  TGraphPortPrefs();
  explicit TGraphPortPrefs(const TPoint& defaultWindowSize);
  ~TGraphPortPrefs() override;

  // Window places off every monitor and sizes beyond the desktop go, a
  // frame rate outside the page's range comes back into it, and a port
  // left in full screen returns to a window.
  void LoadingEnds(bool success) override;
  // A saved file tells that the application ran before.
  void SavingBegins() override;

  // What the platform's windows and keys read.
  bool UseRightSideModifiersAsMappableKeys() const override {
    return mUseRightSideModifiersAsMappableKeys.Value();
  }
  bool VisualEffects() const override { return mVisualEffects.Value(); }
  bool CapsLockKeyWorkaround() const override { return mCapsLockKeyWorkaround.Value(); }
  int MaxFrameRate() const override { return mMaxFrameRate.Value(); }
  bool EnableExternEditorKeyboardAccess() const override {
    return mEnableExternEditorKeyboardAccess.Value();
  }

  // ---- in declaration order; the XML has its own order

  TObservableBaseType<bool> mWindowedMode{true};
  // (-1, -1): none stored, the window system places the window.
  TObservableBaseType<TPoint> mWindowedModePosition{TPoint{-1, -1}};
  // Client size.
  TObservableBaseType<TPoint> mWindowedModeSize;
  TObservableBaseType<bool> mWindowedModeIsMaximized{false};
  // A point on the monitor that full screen covers.
  TObservableBaseType<TPoint> mFullScreenMonitorMatchPos{TPoint{0, 0}};
  TObservableBaseType<bool> mApplyFrameRate{true};
  TObservableBaseType<int> mMaxFrameRate{60};
  // Presents with plain image transfers instead of shared memory.
  TObservableBaseType<bool> mCompatibilityBlitMode{true};
  TObservableBaseType<bool> mVisualEffects{true};
  TObservableBaseType<bool> mEnableExternEditorKeyboardAccess{false};
  TObservableBaseType<bool> mOverrideSystemShortcuts{false};
  TObservableBaseType<bool> mUseRightSideModifiersAsMappableKeys{false};
  TObservableBaseType<bool> mCapsLockKeyWorkaround{false};
  TObservableBaseType<bool> mApplyMouseWheelAcceleration{true};
  TObservableList<TObservableBaseType<TString>> mRecentFiles;
  TObservableList<TObservableBaseType<TString>> mRecentLoadedFiles;
  TObservableList<TObservableBaseType<TString>> mRecentSavedFiles;
  TObservableList<TObservableBaseType<TString>> mDisabledScriptingTools;
  TObservableBaseType<bool> mWarnAboutUnsavedDocumentChanges{true};
  TObservableBaseType<bool> mQuitAndSaveBackupOnFatalError{true};
  TObservableBaseType<bool> mShowScriptingDevelopmentTools{false};
  TObservableBaseType<bool> mApplicationStartsFirstTime{true};
};

}  // namespace velmora
