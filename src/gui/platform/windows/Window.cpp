/*
 * Manages the tree of GUI windows and passes platform work on to mpImpl, which may be null. A
 * parent owns its children through counted references, while WindowList holds plain pointers to
 * the windows of every instance. Events enter at HandleApplicationEvent; modal dialogs and popups
 * in the tree decide which window may take them. Drawing starts at Redraw, which makes a surface
 * when there is none, paints and presents the dirty rectangles. Destroy ends the native window and
 * takes the object out of the tree, after which it lives only as long as others reference it.
 */
#include "gui/platform/windows/Window.h"

#include "document/nodes/DocumentRoot.h"
#include "document/undo/ActionRecord.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"

namespace velmora {

namespace {

// Shared by every instance of the process: all run their GUI on the host's
// GUI thread.
TList<TWindow*>& WindowList() {
  // Built on first use, so it exists before the first window registers, whatever the order of
  // static initialisation.
  static TList<TWindow*> sWindows;
  return sWindows;
}

TWeakPtr<TWindow>& Hovered() {
  // Weak, so that remembering the hovered window does not keep it alive.
  static TWeakPtr<TWindow> sHovered;
  return sHovered;
}

int32_t gNextRegistrationNumber = 0;
bool gSystemDialogFramesEnabled = true;

bool IsPopupOrTooltip(const TWindow* window) {
  return window->WindowKind() == kPopupWindowKind || window->WindowKind() == kTooltipWindowKind;
}

// The window, or its nearest ancestor that is no popup.
TWindow* FirstNonPopup(TWindow* window) {
  // A tooltip ends this walk, unlike the one in FirstNonPopupAncestor; a popup without a parent is
  // returned itself.
  while (window->WindowKind() == kPopupWindowKind && window->ParentWindow()) {
    window = window->ParentWindow();
  }
  return window;
}

}  // namespace

TWindow::TWindow(TWindow* parent, TWindowKind kind)
    : mParent(parent),
      mKind(kind),
      mRegistrationNumber(gNextRegistrationNumber++),
      mCanBeActivated(kind != kTooltipWindowKind),
      mpKeyBindings(NewWindowKeyBindings()) {
  WindowList().Append(this);
  try {
    if (parent) {
      parent->AddChildWindow(this);
    }
    if (const TWindowImplCreator creator = WindowImplCreator()) {
      mpImpl.reset(creator(*this));
    }
  } catch (...) {
    if (parent) {
      // The parent's reference must not delete the half-made window: the
      // failing construction frees it.
      AddReference();
      parent->RemoveChildWindow(this);
    }
    mParent = nullptr;
    // The destructor does not run for a constructor that throws, so the list entry has to go here.
    Unregister();
    throw;
  }
}

TWindow::~TWindow() {
  // Still referenced here only when a subclass's constructor threw after
  // this one joined the parent: the parent's entry must not outlive it.
  if (TWindow* parent = ParentWindow(); parent && ReferenceCount() > 0) {
    // With the parent's entry as the one reference, removing it would take the count from 1 to 0
    // and delete this object a second time. The extra reference makes it 2 before the removal and
    // leaves 1 after it.
    AddReference();
    parent->RemoveChildWindow(this);
    mParent = nullptr;
  }
  while (!mChildren.IsEmpty()) {
    mChildren.RemoveLast();
  }
  if (mpImpl && mpImpl->HasHandle()) {
    mpImpl->DestroyNativeWindow();
  }
  mpImpl.reset();
  Unregister();
}

void TWindow::Unregister() {
  // -1 marks a window that is out of use. NativeWindowDestroyed sets the mark too but leaves the
  // list entry, so the list can hold destroyed windows until their destructors run.
  mRegistrationNumber = -1;
  WindowList().Remove(this);
}

const TList<TWindow*>& TWindow::Windows() { return WindowList(); }

TWindow* TWindow::HoveredWindow() { return Hovered().Get(); }

void TWindow::EnableSystemDialogFrames() { gSystemDialogFramesEnabled = true; }

void TWindow::DisableSystemDialogFrames() { gSystemDialogFramesEnabled = false; }

bool TWindow::SystemDialogFramesEnabled() { return gSystemDialogFramesEnabled; }

// ---- the tree

TWindow* TWindow::TopLevelWindow() {
  TWindow* window = this;
  while (TWindow* parent = window->ParentWindow()) {
    window = parent;
  }
  return window;
}

TWindow* TWindow::FirstNonPopupAncestor() {
  TWindow* window = this;
  while (IsPopupOrTooltip(window) && window->ParentWindow()) {
    window = window->ParentWindow();
  }
  return window;
}

void TWindow::AddChildWindow(TWindow* child) {
  mChildren.Append(TPtr<TWindow>(child));
  // When the constructor calls this, the child's subclass part does not exist yet, so
  // OnChildWindowAdded must not rely on it.
  OnChildWindowAdded(child);
  if (child->WindowKind() == kModalDialogKind) {
    if (TCursor* cursor = TCursor::Instance()) {
      cursor->SetCursor(TCursor::kDefaultCursor);
    }
  }
}

void TWindow::RemoveChildWindow(TWindow* child) {
  for (int i = 0; i < mChildren.Count(); ++i) {
    if (mChildren[i].Get() == child) {
      // The entry may be the last reference: keep holds the child through the notice. A caller
      // that goes on using the child afterwards needs a reference of its own.
      const TPtr<TWindow> keep = mChildren[i];
      mChildren.RemoveAt(i);
      OnChildWindowRemoved(child);
      return;
    }
  }
}

void TWindow::ResetKeyBindings() {
  // Only the note input switch survives a reset; it has to be read before the old bindings are
  // replaced.
  const bool noteInput = mpKeyBindings && mpKeyBindings->IsNoteInputEnabled();
  mpKeyBindings = NewWindowKeyBindings();
  if (mpKeyBindings) {
    mpKeyBindings->SetNoteInputEnabled(noteInput);
  }
}

// ---- modal dialogs and popups

TWindow* TWindow::InnermostChildOfKind(TWindowKind kind) {
  // Depth first, so a match further down wins over the child above it: for dialog A with dialog B
  // inside, B is returned. Children of other kinds are searched through as well, and the first
  // branch with a match ends the search. This window itself is never the result.
  for (int i = 0; i < mChildren.Count(); ++i) {
    TWindow* child = mChildren[i].Get();
    TWindow* below = child->InnermostChildOfKind(kind);
    if (below) {
      return below;
    }
    if (child->WindowKind() == kind) {
      return child;
    }
  }
  return nullptr;
}

TWindow* TWindow::InnermostModalChild() { return InnermostChildOfKind(kModalDialogKind); }

TWindow* TWindow::InnermostPopupChild() { return InnermostChildOfKind(kPopupWindowKind); }

TWindow* TWindow::InnermostModalOrPopupChild() {
  // A modal dialog hides popups from this search, even a popup inside that dialog. OwnsMouseEvent
  // therefore judges popups by a test of their own.
  TWindow* modal = InnermostModalChild();
  return modal ? modal : InnermostPopupChild();
}

bool TWindow::AcceptsInput() {
  // Searched from the top of the tree, so a dialog or popup in another branch blocks this window
  // too. Visibility plays no part here, unlike in CanBeActivated.
  TWindow* innermost = TopLevelWindow()->InnermostModalOrPopupChild();
  return !innermost || innermost == this;
}

bool TWindow::CanBeActivated() {
  if (!HasHandle()) {
    return false;
  }
  // For the modal test a popup counts as the window it belongs to, so a dialog does not rule out
  // its own popups at this point.
  TWindow* self = FirstNonPopup(this);
  TWindow* top = TopLevelWindow();
  TWindow* modal = top->InnermostModalChild();
  if (modal && modal->IsVisible() && modal != self) {
    return false;
  }
  // This test compares with the window itself: a visible popup keeps its owner from being
  // activated, and a hidden one blocks nobody.
  TWindow* front = top->InnermostModalOrPopupChild();
  if (front && front != this && front->IsVisible()) {
    return false;
  }
  return mCanBeActivated;
}

TWindow* TWindow::ActiveWindow() {
  const TList<TWindow*> windows = WindowList();
  for (TWindow* window : windows) {
    // The list mixes the windows of all instances, so each is asked within the context of its own.
    TScopedInstanceContext context(window->InstanceIndex());
    if (window->HasHandle() && window->HasSystemFocus()) {
      return window;
    }
  }
  return nullptr;
}

// ---- the platform window

bool TWindow::HasHandle() const { return mpImpl && mpImpl->HasHandle(); }

bool TWindow::IsVisible() const { return HasHandle() && mpImpl->IsVisible(); }

bool TWindow::HasSystemFocus() const { return HasHandle() && mpImpl->HasSystemFocus(); }

bool TWindow::IsModal() const { return HasHandle() && mpImpl->IsModal(); }

void* TWindow::NativeHandle() const { return mpImpl ? mpImpl->NativeHandle() : nullptr; }

bool TWindow::HasBeenShown() const { return HasHandle() && mpImpl->HasBeenShown(); }

void TWindow::Show(bool maximized, bool activate) {
  if (mpImpl) mpImpl->Show(maximized, activate);
}

void TWindow::Maximize() {
  if (!mpImpl) return;
  // Full screen is a mode of the graph port, so it has to be left before the native window changes
  // its state. For a window other than the main one this does nothing.
  LeaveFullscreen();
  mpImpl->Maximize();
}

void TWindow::Restore() {
  if (mpImpl) mpImpl->Restore();
}

bool TWindow::IsMinimized() const { return HasHandle() && mpImpl->IsMinimized(); }

bool TWindow::IsMaximized() const { return HasHandle() && mpImpl->IsMaximized(); }

// ---- geometry

TSurfaceSize TWindow::ClientSize() const { return mpImpl ? mpImpl->ClientSize() : TSurfaceSize{}; }

void TWindow::SetClientSize(const TSurfaceSize& size) {
  if (mpImpl) mpImpl->SetClientSize(size);
}

TPoint TWindow::ClientPosition() const { return mpImpl ? mpImpl->ClientPosition() : TPoint{}; }

void TWindow::SetClientPosition(const TPoint& position) {
  if (mpImpl) mpImpl->SetClientPosition(position);
}

void TWindow::SetClientRect(const TRect& screenRect) {
  if (mpImpl) mpImpl->SetClientRect(screenRect);
}

TPoint TWindow::FramePosition() const { return mpImpl ? mpImpl->FramePosition() : TPoint{}; }

TSurfaceSize TWindow::FrameSize() const { return mpImpl ? mpImpl->FrameSize() : TSurfaceSize{}; }

void TWindow::SetFramePosition(const TPoint& position) {
  if (mpImpl) mpImpl->MoveFrameTo(position);
}

void TWindow::CenterOnScreen() {
  if (mpImpl) mpImpl->CenterOnScreen();
}

void TWindow::CenterOnParent() {
  if (mpImpl) mpImpl->CenterOnParent();
}

TSurfaceSize TWindow::MinimumClientSize() const {
  return mpImpl ? mpImpl->MinimumClientSize() : TSurfaceSize{};
}

void TWindow::SetMinimumClientSize(const TSurfaceSize& size) {
  if (mpImpl) mpImpl->SetMinimumClientSize(size);
}

// ---- frame and style

bool TWindow::IsResizable() const { return mpImpl && mpImpl->IsResizable(); }

void TWindow::SetResizable(bool resizable) {
  if (mpImpl) mpImpl->SetResizable(resizable);
}

bool TWindow::HasSystemFrame() const { return mpImpl && mpImpl->HasSystemFrame(); }

void TWindow::SetHasSystemFrame(bool hasFrame) {
  if (mpImpl) mpImpl->SetHasSystemFrame(hasFrame);
}

bool TWindow::IsCloseEnabled() const { return mpImpl && mpImpl->IsCloseEnabled(); }

void TWindow::SetCloseEnabled(bool enabled) {
  if (mpImpl) mpImpl->SetCloseEnabled(enabled);
}

// Without an implementation the window counts as opaque, not as invisible.
float TWindow::Alpha() const { return mpImpl ? mpImpl->Alpha() : 1.0f; }

void TWindow::SetAlpha(float alpha) {
  if (mpImpl) mpImpl->SetAlpha(alpha);
}

void TWindow::SetTitle(const TString& title) {
  if (title == mTitle.Value()) return;
  // UpdateTitleText is given no text, so the new title has to be stored before the call.
  mTitle.SetValue(title);
  if (mpImpl) mpImpl->UpdateTitleText();
}

void TWindow::SetSubTitle(const TString& subTitle) {
  if (subTitle == mSubTitle.Value()) return;
  mSubTitle.SetValue(subTitle);
  if (mpImpl) mpImpl->UpdateTitleText();
}

void TWindow::FocusChanged(bool gained, TWindow* receiving) {
  if (gained) {
    OnFocusGained();
  } else {
    OnFocusLost(receiving);
  }
  // Notified after the hook, and for a gain as well as a loss, so observers see the window with
  // its own reaction done.
  mFocusBang.NotifyChange();
}

void TWindow::RunModal() {
  if (mpImpl) mpImpl->RunModalLoop();
}

void TWindow::Hide() {
  if (mpImpl) mpImpl->Hide();
}

void TWindow::Minimize() {
  if (!mpImpl) return;
  LeaveFullscreen();
  mpImpl->Minimize();
}

void TWindow::LeaveFullscreen() {
  TGraphPort* port = TGraphPort::Instance();
  // Only the main window can be the one in full screen; calls on other windows must not switch the
  // port's mode.
  if (!port || port->Mode() != TGraphPortMode::kFullscreen || port->MainWindow() != this) {
    return;
  }
  port->SetMode(TGraphPortMode::kWindowed);
  // A refused switch shows in the preference, as a toggle's does.
  if (TGraphPortPrefs* prefs = TGraphPortPrefs::Instance()) {
    prefs->mWindowedMode = port->Mode() == TGraphPortMode::kWindowed;
  }
}

void TWindow::UpdateImeState() {
  if (mpImpl) mpImpl->UpdateImeState();
}

void TWindow::ShowAt(const TRect& screenRect, bool maximized, bool activate) {
  if (!mpImpl) return;
  // Placed before it is shown, so that it does not appear at its old place first.
  mpImpl->SetClientRect(screenRect);
  mpImpl->Show(maximized, activate);
}

void TWindow::ShowCentered(const TSurfaceSize& size, bool maximized, bool activate) {
  if (!mpImpl) return;
  // The size comes first because the centred position depends on it.
  mpImpl->SetClientSize(size);
  if (ParentWindow()) {
    mpImpl->CenterOnParent();
  } else {
    mpImpl->CenterOnScreen();
  }
  mpImpl->Show(maximized, activate);
}

void TWindow::Destroy() {
  if (!HasHandle()) {
    return;
  }
  // NativeWindowDestroyed drops the parent's reference, which may be the last; keep holds the
  // object until this method is done. Callers without a reference of their own must not touch the
  // window afterwards.
  const TPtr<TWindow> keep(this);
  mpImpl->DestroyNativeWindow();
  NativeWindowDestroyed();
}

void TWindow::NativeWindowDestroyed() {
  const TPtr<TWindow> keep(this);
  // Runs while the parent link still stands, so OnDestroy can reach the parent and the top-level
  // window.
  OnDestroy();
  if (TWindow* parent = ParentWindow()) {
    parent->RemoveChildWindow(this);
  }
  mParent = nullptr;
  mRegistrationNumber = -1;
}

// ---- closing

bool TWindow::IsClosable() const {
  return HasHandle() && const_cast<TWindow*>(this)->AllowsClosing();
}

bool TWindow::RequestClose() {
  if (!HasHandle()) {
    return false;
  }
  // A modal dialog is only hidden; the false tells the caller that the window was not destroyed.
  if (IsModal()) {
    Hide();
    return false;
  }
  const TWindowApplicationHooks& hooks = WindowApplicationHooks();
  // The main window is not destroyed here: the quit hook decides, and without one the request is
  // refused.
  if (hooks.mpMainWindow && hooks.mpMainWindow() == this) {
    return hooks.mpQuit && hooks.mpQuit();
  }
  if (IsClosable() && QueryClose(false)) {
    Destroy();
    return true;
  }
  return false;
}

bool TWindow::ClosePopupChildren() {
  bool closed = false;
  // Destroy removes entries from mChildren, so the loop runs over a copy, whose references also
  // keep each child valid. The other closing loops below do the same.
  const TList<TPtr<TWindow>> children = mChildren;
  for (const TPtr<TWindow>& child : children) {
    if (!child->HasHandle()) {
      continue;
    }
    if (child->WindowKind() == kPopupWindowKind) {
      if (child->IsClosable()) {
        child->Destroy();
        closed = true;
      }
    } else if (child->ClosePopupChildren()) {
      closed = true;
    }
  }
  return closed;
}

void TWindow::CloseOpenChildWindows() {
  const TList<TPtr<TWindow>> children = mChildren;
  for (const TPtr<TWindow>& child : children) {
    // Closes without asking QueryClose; AllowsClosing, behind IsClosable, is the one check that
    // can keep a child open.
    if (child->IsClosable()) {
      child->Destroy();
    }
  }
}

void TWindow::CloseChildWindowsOfKind(TWindowKind kind) {
  const TList<TPtr<TWindow>> children = mChildren;
  for (const TPtr<TWindow>& child : children) {
    if (child->WindowKind() == kind && child->IsClosable()) {
      child->Destroy();
    }
  }
}

bool TWindow::CloseChildWindowsOnQuit() {
  const TList<TPtr<TWindow>> children = mChildren;
  for (const TPtr<TWindow>& child : children) {
    if (!child->HasHandle()) {
      continue;
    }
    // Modal children are hidden and never stop the quit. The first other child that refuses ends
    // the loop with false, and the children closed before it stay closed.
    if (child->IsModal()) {
      child->Hide();
    } else if (child->IsClosable() && child->QueryClose(true)) {
      child->Destroy();
    } else {
      return false;
    }
  }
  return true;
}

// ---- drawing

void TWindow::DropSurface() { mpSurface = nullptr; }

void TWindow::RecreateSurface() {
  // The state of the old surface is noted before it is replaced, so that the new one can be left
  // active and locked when drawing was already under way.
  const bool wasLocked = mpSurface && mpSurface->IsLocked();
  const bool wasDrawing = mpSurface && mpSurface->IsActive();
  TGraphPort* graphPort = TGraphPort::Instance();
  mpSurface = graphPort ? graphPort->CreateWindowSurface(*this, ClientSize()) : TPtr<TSurface>();
  if (!mpSurface) {
    return;
  }
  // This reference keeps the surface alive even if DropSurface or a hook clears mpSurface before
  // the end.
  const TPtr<TSurface> surface = mpSurface;
  surface->SetRestoreCallback(TRestoreCallback(this, &TWindow::DropSurface));
  // Comes before painting, so that the content is laid out for the new size when Paint runs.
  OnClientResized();
  if (surface->Activate()) {
    if (surface->Lock()) {
      InvalidateAll();
      Paint();
      if (!wasLocked) surface->Unlock();
    }
    if (!wasDrawing) surface->Deactivate();
  }
  const TSurfaceSize size = surface->Size();
  TList<TRect> whole;
  whole.Append(TRect{0, 0, size.mWidth, size.mHeight});
  // graphPort cannot be null here: without it mpSurface would be null and the method would have
  // returned above. The whole surface is presented, as nothing of the new one has been on screen.
  graphPort->PresentDirtyRects(*this, whole);
}

void TWindow::Redraw() {
  if (IsVisible()) {
    if (!mpSurface) {
      RecreateSurface();
      if (!mpSurface) {
        return;
      }
    }
    const TPtr<TSurface> surface = mpSurface;
    TList<TRect> dirty;
    // Inside drawing that is already under way the surface is used as it is; activating and
    // unlocking it here would end the outer drawing early.
    if (surface->IsActive() && surface->IsLocked()) {
      dirty = Paint();
    } else if (surface->Activate()) {
      // Ends the drawing even when Paint throws. The lock is checked, as Lock may have failed
      // after Activate succeeded.
      TScopeExit endDrawing([&surface] {
        if (surface->IsLocked()) surface->Unlock();
        surface->Deactivate();
      });
      if (surface->Lock()) {
        dirty = Paint();
      }
    }
    if (TGraphPort* graphPort = TGraphPort::Instance()) {
      graphPort->PresentDirtyRects(*this, dirty);
    }
  }
  // Children are redrawn even when this window is not visible, as each checks its own visibility.
  // The copy allows for children that leave the tree while painting.
  const TList<TPtr<TWindow>> children = mChildren;
  for (const TPtr<TWindow>& child : children) {
    child->Redraw();
  }
}

float TWindow::DimFactor() {
  const TGuiPreferenceValues* preferences = TGuiPreferenceValues::Instance();
  if (!preferences || !preferences->VisualEffects()) {
    return 1.0f;
  }
  // A popup or tooltip takes the brightness of the window it belongs to. With a dialog open over
  // the main window, the main window gets 0.6, and the dialog and its popups get 1.0.
  TWindow* window = FirstNonPopupAncestor();
  TWindow* modal = TopLevelWindow()->InnermostModalChild();
  return modal && modal != window ? 0.6f : 1.0f;
}

// ---- as a listener

bool TWindow::OwnsKeyboardEvent(const TKeyboardEvent& event) {
  TWindow* target = event.Window();
  if (!target) {
    return false;
  }
  // Forwarded keys go up exactly one level: the direct parent owns them, and the target itself
  // does not.
  if (target->ForwardsKeysToParent()) {
    return target != this && target->ParentWindow() == this;
  }
  return target == this;
}

bool TWindow::OwnsMouseEvent(const TMouseEvent& event) {
  if (event.Window() != this) {
    return false;
  }
  // The owner of an open popup still gets moves, although the popup is in front and takes the
  // other mouse events.
  if (event.IsMove() && HasPopupChild()) {
    return true;
  }
  TWindow* top = TopLevelWindow();
  if (mKind == kPopupWindowKind) {
    TWindow* modal = top->InnermostModalChild();
    // Only a modal dialog can block a popup, and not one the popup belongs to. An outer popup thus
    // stays usable while another is open inside it.
    return !modal || modal == FirstNonPopup(this);
  }
  TWindow* front = top->InnermostModalOrPopupChild();
  return !front || front == this;
}

bool TWindow::HandleMouseEvent(const TMouseEvent& event) {
  if (!IsVisible()) {
    return true;
  }
  // Has to come before the ownership test, which would turn away a click on a window behind a
  // popup. Releasing the button in a popup closes only the popups below it, elsewhere all closable
  // ones of the tree. The click is used up by that: it reaches OnMouseEventOutside, not
  // OnMouseEvent.
  if (event.Window() == this && event.IsButtonUp() && !event.IsAutoRepeat()) {
    TWindow* closer = mKind == kPopupWindowKind ? this : TopLevelWindow();
    if (closer->ClosePopupChildren()) {
      OnMouseEventOutside(event);
      return false;
    }
  }
  if (!OwnsMouseEvent(event)) {
    return true;
  }
  // The hovered window does not change while a button is held, so a drag across other windows
  // sends no leave notice.
  if (event.IsMove() && !AnyMouseButtonDown() && Hovered().Get() != this) {
    TWindow* hovered = Hovered().Get();
    if (hovered && hovered->IsVisible()) {
      // The leave notice goes through the queue of the hovered window's own
      // instance.
      const TPtr<TWindow> keep(hovered);
      // The hovered window may belong to another instance than this one, and Instance() below has
      // to find that instance's queue.
      TScopedInstanceContext context(hovered->InstanceIndex());
      if (TApplicationEventQueue* queue = TApplicationEventQueue::Instance()) {
        queue->SendEvent(new TMouseEvent(kMouseMove, TPoint{-1, -1}, false, hovered));
      }
    }
    Hovered() = this;
  }
  OnMouseEvent(event);
  return false;
}

void TWindow::Gesture(const TString& stepName, const std::function<void()>& function) {
  TDocumentRoot* document = ApplicationDocument();
  // The scope lasts until after function, and ends also when function throws, so all its changes
  // fall into one undo step. Without a document the function still runs, only unnamed.
  const TUndoManeuverScope step(document);
  if (document && document->IsManeuverOpen() && !stepName.IsEmpty()) {
    document->SetUndoActionName(stepName, false, 0.0f);
  }
  function();
}

bool TWindow::HandleApplicationEvent(const TApplicationEvent& event) {
  switch (event.Kind()) {
    case kKeyboardEventKind: {
      const auto& keyboardEvent = static_cast<const TKeyboardEvent&>(event);
      if (IsVisible() && OwnsKeyboardEvent(keyboardEvent)) {
        OnKeyboardEvent(keyboardEvent);
        // false means the event was taken, true that it may go on to other listeners;
        // HandleMouseEvent answers the same way.
        return false;
      }
      return true;
    }
    case kMouseEventKind: return HandleMouseEvent(static_cast<const TMouseEvent&>(event));
    case kOtherEventKind:
      if (IsEventOf<TClipboardContentChangedEvent>(event)) {
        OnClipboardChanged();
      } else if (IsEventOf<THardwareDevicesConnectedOrRemovedEvent>(event)) {
        OnHardwareDevicesChanged();
      } else if (IsEventOf<TAppActivatedEvent>(event)) {
        OnAppActivated();
      } else if (IsEventOf<TAppDeactivatedEvent>(event)) {
        OnAppDeactivated();
      }
      // Notices are never used up, so every window can react to them, whether visible or not.
      return true;
  }
  return true;
}

}  // namespace velmora
