/*
 * Mirrors a plug-in window that lives in another process: requests go out through the bridge, and
 * the window handle and open state come back as reports. A report that arrives inside an open or
 * close request only updates state, because the base class is already notifying; one that arrives
 * on its own and changes the state notifies the observers here. Window and keyboard access changes
 * both end in one routine that keeps the keyboard registration in step with them.
 */
#include "hosting/bridge/RemoteAudioPluginEditor.h"

#include <cstdint>

#include "hosting/bridge/RemoteAudioPlugin.h"
#include "hosting/editors/PluginEditorGuiServices.h"

namespace velmora {

TRemoteAudioPluginEditor::TRemoteAudioPluginEditor(TRemoteAudioPlugin* plugin)
    : TAudioPluginEditor(plugin) {
  if (TObservable* pAccess = EditorKeyboardAccessObservable()) {
    pAccess->AddObserver(this, &TRemoteAudioPluginEditor::OnKeyboardAccessChanged);
  }
}

TRemoteAudioPluginEditor::~TRemoteAudioPluginEditor() {
  if (mKeyboardWindow != 0) {
    RemoveEditorKeyboardWindow(mKeyboardWindow);
  }
}

bool TRemoteAudioPluginEditor::OpenWindow(TPluginWindowPositionObservable* position,
                                          void* parentWindow) {
  mLastPosition = position ? position->Value() : TPluginWindowPosition();
  if (TRemoteAudioPlugin* pBridge = Bridge()) {
    mCalling = true;
    // The opened report runs inside this call and sets the open flag, so the result below stays
    // false when no report came.
    pBridge->OpenRemoteEditor(mLastPosition, parentWindow, EditorKeyboardAccess());
    mCalling = false;
  }
  return IsOpen();
}

void TRemoteAudioPluginEditor::CloseWindow() {
  if (TRemoteAudioPlugin* pBridge = Bridge()) {
    mCalling = true;
    pBridge->CloseRemoteEditor();
    mCalling = false;
  }
  // Gone also when the server could not say so.
  mRemoteWindow = nullptr;
  UpdateKeyboardRegistration();
}

TPluginWindowPosition TRemoteAudioPluginEditor::WindowPosition() const {
  TPluginWindowPosition position;
  TRemoteAudioPlugin* pBridge = Bridge();
  if (pBridge && pBridge->RemoteEditorPosition(position)) {
    mLastPosition = position;
  }
  return mLastPosition;
}

void TRemoteAudioPluginEditor::SetWindowPosition(const TPluginWindowPosition& position) {
  mLastPosition = position;
  if (TRemoteAudioPlugin* pBridge = Bridge()) {
    pBridge->MoveRemoteEditor(position);
  }
}

TRemoteAudioPlugin* TRemoteAudioPluginEditor::Bridge() const {
  // Made only for a bridged plug-in.
  return static_cast<TRemoteAudioPlugin*>(Plugin());
}

void TRemoteAudioPluginEditor::OnRemoteEditorOpened(void* window) {
  mRemoteWindow = window;
  SetOpenByServer(true);
  UpdateKeyboardRegistration();
}

void TRemoteAudioPluginEditor::OnRemoteEditorClosed(const TPluginWindowPosition& position) {
  mLastPosition = position;
  if (TPluginWindowPositionObservable* pPosition = PositionObservable()) {
    pPosition->SetValue(position);
  }
  // Cleared before the observers hear of the closing, so they no longer find a handle to a window
  // that is gone.
  mRemoteWindow = nullptr;
  SetOpenByServer(false);
  UpdateKeyboardRegistration();
}

void TRemoteAudioPluginEditor::OnServerLost() {
  if (IsOpen() || mRemoteWindow) {
    OnRemoteEditorClosed(mLastPosition);
  }
}

void TRemoteAudioPluginEditor::SetOpenByServer(bool open) {
  // A repeated report of the same state sends no notifications.
  if (mCalling || IsOpen() == open) {
    SetOpen(open);
    return;
  }
  OpenedOrClosedObservable().NotifyBeforeChange();
  SetOpen(open);
  OpenedOrClosedObservable().NotifyAfterChange();
}

void TRemoteAudioPluginEditor::SetExternEditorKeyboardAccess(bool on) {
  // The flag belongs to this editor alone, so other bridged editors observing the same access
  // value still pass the change to their own servers.
  mAccessFromServer = true;
  SetEditorKeyboardAccess(on);
  mAccessFromServer = false;
  UpdateKeyboardRegistration();
}

void TRemoteAudioPluginEditor::OnKeyboardAccessChanged(TObservable* /*sender*/,
                                                       TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  TRemoteAudioPlugin* pBridge = Bridge();
  if (pBridge && !mAccessFromServer) {
    pBridge->PassEditorKeyboardAccess(EditorKeyboardAccess());
  }
  UpdateKeyboardRegistration();
}

void TRemoteAudioPluginEditor::UpdateKeyboardRegistration() {
  const auto window = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(mRemoteWindow));
  // For example, window 0x50 with access off wants 0x50; switching access on wants 0, so that
  // registration is removed and none is added.
  const unsigned long wanted = window != 0 && !EditorKeyboardAccess() ? window : 0;
  if (wanted == mKeyboardWindow) {
    return;
  }
  if (mKeyboardWindow != 0) {
    RemoveEditorKeyboardWindow(mKeyboardWindow);
  }
  mKeyboardWindow = wanted;
  if (wanted != 0) {
    AddEditorKeyboardWindow(wanted);
  }
}

}  // namespace velmora
