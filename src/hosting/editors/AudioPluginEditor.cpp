/*
 * Holds the open and close sequence shared by plug-in editors, the generic editor built on it, and
 * helpers for window titles and positions. OpenEditor and CloseEditor bracket the virtual
 * OpenWindow and CloseWindow with change notifications, so a subclass notifies by itself only when
 * its window changes state outside those calls. The position observable given at opening is
 * remembered and receives the window's place when the document is saved or CloseEditor runs.
 * Opening and screen changes pull a stray position back onto a monitor's work area.
 */
#include "hosting/editors/AudioPluginEditor.h"

#include <algorithm>
#include <utility>

#include "foundation/application/ApplicationEvents.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/editors/PluginEditorGuiServices.h"

namespace velmora {

namespace {

bool Contains(const X11::TScreenRect& area, const TPluginWindowPosition& point) {
  // The right and bottom edges are exclusive: with mX 0 and mWidth 1920, 1919 is inside and 1920
  // is not.
  return point.mX >= area.mX && point.mY >= area.mY && point.mX < area.mX + area.mWidth &&
         point.mY < area.mY + area.mHeight;
}

}  // namespace

TAudioPluginEditor::TAudioPluginEditor(TAudioPlugin* plugin)
    : TObserver(kThreadRoleGui), mpPlugin(plugin) {}

TAudioPluginEditor::~TAudioPluginEditor() = default;

void TAudioPluginEditor::OpenEditor(TPluginWindowPositionObservable& position, void* parentWindow) {
  if (mOpen) {
    return;
  }
  mpPosition = &position;
  ClampEditorWindowPosition(&position);
  mOpenedOrClosed.NotifyBeforeChange();
  // A failed opening leaves mOpen false but still completes the notification pair.
  mOpen = OpenWindow(&position, parentWindow);
  mOpenedOrClosed.NotifyAfterChange();
}

void TAudioPluginEditor::CloseEditor() {
  if (!mOpen) {
    return;
  }
  if (TPluginWindowPositionObservable* pPosition = mpPosition.Get()) {
    // Read while the window still exists; after CloseWindow a generic editor would answer with a
    // default position.
    pPosition->SetValue(WindowPosition());
  }
  mpPosition = nullptr;
  mOpenedOrClosed.NotifyBeforeChange();
  // Cleared before CloseWindow so that a closed report arriving during it finds the editor already
  // closed and sends no second pair of notifications.
  mOpen = false;
  CloseWindow();
  mOpenedOrClosed.NotifyAfterChange();
}

bool TAudioPluginEditor::HandleApplicationEvent(const TApplicationEvent& event) {
  if (!mOpen) {
    return true;
  }
  if (IsEventOf<TAppReleasesDocumentEvent>(event) ||
      IsEventOf<TBeforeSwitchingWindowedModeEvent>(event)) {
    CloseEditor();
  } else if (IsEventOf<TScreenResolutionChangedEvent>(event)) {
    const TPluginWindowPosition current = WindowPosition();
    const X11::TScreenRect desktop = EditorDesktopWorkArea();
    // Only the window's position point is tested, so an editor that merely hangs over the right or
    // bottom edge stays put.
    if (desktop.mWidth > 0 && desktop.mHeight > 0 && !Contains(desktop, current)) {
      SetWindowPosition(ClampedEditorWindowPosition(current));
    }
  } else if (IsEventOf<TAppPrepareSavingDocumentEvent>(event)) {
    if (TPluginWindowPositionObservable* pPosition = mpPosition.Get()) {
      pPosition->SetValue(WindowPosition());
    }
  }
  return true;
}

// ---- TGenericAudioPluginEditor

TGenericAudioPluginEditor::~TGenericAudioPluginEditor() { CloseWindow(); }

bool TGenericAudioPluginEditor::OpenWindow(TPluginWindowPositionObservable* /*position*/,
                                          void* parentWindow) {
  const auto open = PluginEditorGuiServices().mpOpenGenericEditorWindow;
  if (!open || mWindow) {
    return !mWindow.IsNull();
  }
  mWindow = open(*this, parentWindow);
  return !mWindow.IsNull();
}

void TGenericAudioPluginEditor::CloseWindow() {
  if (TGenericEditorWindow* pWindow = mWindow.Get()) {
    // Cleared first, so a call coming back into this method during the closing finds nothing to
    // close.
    mWindow = nullptr;
    pWindow->CloseEditorWindow();
  }
}

void TGenericAudioPluginEditor::OnWindowClosed() {
  mWindow = nullptr;
  if (!IsOpen()) {
    return;
  }
  OpenedOrClosedObservable().NotifyBeforeChange();
  SetOpen(false);
  OpenedOrClosedObservable().NotifyAfterChange();
}

TPluginEditorSize TGenericAudioPluginEditor::WindowSize() const {
  const TGenericEditorWindow* window = mWindow.Get();
  return window ? window->EditorSize() : TPluginEditorSize{};
}

TPluginWindowPosition TGenericAudioPluginEditor::WindowPosition() const {
  const TGenericEditorWindow* window = mWindow.Get();
  return window ? window->EditorPosition() : TPluginWindowPosition{};
}

void TGenericAudioPluginEditor::SetWindowPosition(const TPluginWindowPosition& position) {
  if (TGenericEditorWindow* window = mWindow.Get()) {
    window->SetEditorPosition(position);
  }
}

TString EditorWindowTitle(const TAudioPlugin& plugin) {
  TString suffix;
  if (plugin.IsBridged()) {
    // The suffix is told whether the plug-in is bridged although it would not have to be.
    const bool needsBridge = PluginNeedsBridge(plugin.PluginType(), plugin.LocalFilePath());
    suffix = TString(u" ") + BridgedPluginNameSuffix(!needsBridge);
  }
  TAudioPluginCacheEntry entry;
  if (LookupPluginByDeviceName(plugin.DevicePath(), plugin.Name(), entry)) {
    return entry.mOptions.mDisplayName + suffix;
  }
  return plugin.DisplayName() + suffix;
}

TPluginWindowPosition ClampedEditorWindowPosition(const TPluginWindowPosition& position) {
  // A default position means no place was chosen, so it must pass through unclamped.
  if (position == TPluginWindowPosition{}) {
    return position;
  }
  const X11::TScreenRect area = EditorMonitorWorkAreaAt(position.mX, position.mY);
  if (area.mWidth <= 0 || area.mHeight <= 0) {
    // No screen known (no display): nothing to keep the window on.
    return position;
  }
  TPluginWindowPosition moved;
  // In an area from 0 to 1920, -50 is raised to 0 and 3000 becomes 1920 minus kEditorMinimumSide,
  // which leaves that much room for the window.
  moved.mX = std::min(std::max(position.mX, area.mX), area.mX + area.mWidth - kEditorMinimumSide);
  moved.mY = std::min(std::max(position.mY, area.mY), area.mY + area.mHeight - kEditorMinimumSide);
  return moved;
}

void ClampEditorWindowPosition(TPluginWindowPositionObservable* position) {
  if (position) {
    position->SetValue(ClampedEditorWindowPosition(position->Value()));
  }
}

}  // namespace velmora
