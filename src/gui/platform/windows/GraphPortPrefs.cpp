/*
 * Keeps the installed screen functions and the GUI preferences that depend on them. The default
 * constructor derives the window size from the work area, so SetScreenGeometry has to come before
 * it. LoadingEnds later fits the loaded window metrics to the screen and the frame rate to its
 * range; a check whose screen function is missing leaves the loaded value alone.
 */
#include "gui/platform/windows/GraphPortPrefs.h"

#include <algorithm>

#include "gui/platform/windows/WindowServices.h"

namespace velmora {

namespace {

// Set from the GUI module's start, read in the GUI role.
TScreenGeometry gScreenGeometry;

TPoint DefaultWindowSize() {
  if (!gScreenGeometry.mpMonitorWorkAreaAt) {
    return TPoint{0, 0};
  }
  const TRect area = gScreenGeometry.mpMonitorWorkAreaAt(TPoint{0, 0});
  // Multiplied first, as 19 / 20 alone is 0 in integers: a 1920 x 1040 area gives 1824 x 988.
  return TPoint{area.mWidth * 19 / 20, area.mHeight * 19 / 20};
}

}  // namespace

void SetScreenGeometry(const TScreenGeometry& geometry) { gScreenGeometry = geometry; }
const TScreenGeometry& ScreenGeometry() { return gScreenGeometry; }

bool KnownWorkAreaAt(const TPoint& point, TRect& area) {
  // The desktop's area serves only where no monitor function is installed; the point is ignored
  // then.
  if (gScreenGeometry.mpMonitorWorkAreaAt) {
    area = gScreenGeometry.mpMonitorWorkAreaAt(point);
  } else if (gScreenGeometry.mpDesktopWorkArea) {
    area = gScreenGeometry.mpDesktopWorkArea();
  } else {
    return false;
  }
  return true;
}

bool KnownMonitorRectAt(const TPoint& point, TRect& rect) {
  if (!gScreenGeometry.mpMonitorRectAt) return false;
  rect = gScreenGeometry.mpMonitorRectAt(point);
  return true;
}

bool ForgetPositionOffWorkArea(TObservableBaseType<TPoint>& position) {
  const TPoint point = position.Value();
  // (-1, -1) is tested first because it means no position rather than a place; other negative
  // coordinates stay when the monitor's work area contains them.
  if (point == TPoint{-1, -1} || !gScreenGeometry.mpMonitorWorkAreaAt ||
      RectContains(gScreenGeometry.mpMonitorWorkAreaAt(point), point)) {
    return false;
  }
  position = TPoint{-1, -1};
  return true;
}

TGraphPortPrefs::TGraphPortPrefs() : TGraphPortPrefs(DefaultWindowSize()) {}

TGraphPortPrefs::TGraphPortPrefs(const TPoint& defaultWindowSize)
    : mWindowedModeSize(defaultWindowSize) {
  // Each comment is added ahead of the members it heads, so moving a member between these groups
  // moves it under another heading.
  AddXmlComment(TString(u"Window Metrics"));
  VELMORA_ADD_MEMBER(mWindowedMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mWindowedModePosition, kMemberWritten);
  VELMORA_ADD_MEMBER(mWindowedModeSize, kMemberWritten);
  VELMORA_ADD_MEMBER(mWindowedModeIsMaximized, kMemberWritten);
  VELMORA_ADD_MEMBER(mFullScreenMonitorMatchPos, kMemberWritten);

  AddXmlComment(TString(u"Window Performance"));
  VELMORA_ADD_MEMBER(mVisualEffects, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnableExternEditorKeyboardAccess, kMemberWritten);
  VELMORA_ADD_MEMBER(mApplyFrameRate, kMemberWritten);
  VELMORA_ADD_MEMBER(mMaxFrameRate, kMemberWritten);
  VELMORA_ADD_MEMBER(mCompatibilityBlitMode, kMemberWritten);

  AddXmlComment(TString(u"Keyboard Handling"));
  VELMORA_ADD_MEMBER(mOverrideSystemShortcuts, kMemberWritten);
  VELMORA_ADD_MEMBER(mUseRightSideModifiersAsMappableKeys, kMemberWritten);
  VELMORA_ADD_MEMBER(mCapsLockKeyWorkaround, kMemberWritten);

  AddXmlComment(TString(u"Mouse Handling"));
  VELMORA_ADD_MEMBER(mApplyMouseWheelAcceleration, kMemberWritten);

  AddXmlComment(TString(u"Application Prefs"));
  VELMORA_ADD_LIST_MEMBER(mRecentFiles, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mRecentLoadedFiles, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mRecentSavedFiles, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mDisabledScriptingTools, kMemberWritten);
  VELMORA_ADD_MEMBER(mWarnAboutUnsavedDocumentChanges, kMemberWritten);
  VELMORA_ADD_MEMBER(mQuitAndSaveBackupOnFatalError, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowScriptingDevelopmentTools, kMemberWritten);
  VELMORA_ADD_MEMBER(mApplicationStartsFirstTime, kMemberWritten);
  UpdateElementName();
}

TGraphPortPrefs::~TGraphPortPrefs() {
  // Objects of tests live outside the slot's creators.
  if (Instance() == this) {
    // Clearing the slot unconditionally would let a test's object unregister the live preferences.
    SetGlobalSlot(Slot(), nullptr);
  }
}

void TGraphPortPrefs::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  const TScreenGeometry& screen = gScreenGeometry;
  ForgetPositionOffWorkArea(mWindowedModePosition);
  const TRect desktop = screen.mpDesktopWorkArea ? screen.mpDesktopWorkArea() : TRect{};
  // An unknown desktop gives an empty rectangle, and the size then stays. Each side is cut by
  // itself: 2560 x 900 on a 1920 x 1040 desktop becomes 1920 x 900.
  if (desktop.mWidth > 0 && desktop.mHeight > 0) {
    if (mWindowedModeSize.Value().mX > desktop.mWidth) {
      mWindowedModeSize = TPoint{desktop.mWidth, mWindowedModeSize.Value().mY};
    }
    if (mWindowedModeSize.Value().mY > desktop.mHeight) {
      mWindowedModeSize = TPoint{mWindowedModeSize.Value().mX, desktop.mHeight};
    }
  }
  // A rate of 0 would make the frame time endless: the GUI would never draw.
  mMaxFrameRate = std::clamp(mMaxFrameRate.Value(), kLeastFrameRate, kMostFrameRate);
  TGraphPort* port = TGraphPort::Instance();
  if (port && port->Mode() == TGraphPortMode::kFullscreen) {
    // Set before the toggle, so that a mode the toggle writes back is not overwritten.
    mWindowedMode = true;
    port->ToggleFullscreen();
  }
}

void TGraphPortPrefs::SavingBegins() {
  TDocumentNode::SavingBegins();
  // The default is true, so it reads as a first start until a loaded file holds false.
  mApplicationStartsFirstTime = false;
}

}  // namespace velmora
