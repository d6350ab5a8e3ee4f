/*
 * Connects a platform window to a view tree and groups user input into undo steps. Input events go
 * from the window to a mouse or keyboard handler, which tracks what is held and passes the event
 * on to the main frame. Around that call the window opens a step on the document and closes it on
 * release, on a lone wheel turn, or when focus, activation or the window itself goes away. The
 * gesture field records which kind of input opened the step. Since handlers can run code that
 * drops the window or its frame, many methods hold local references while they work.
 */
#include "gui/views/ViewWindow.h"

#include "document/nodes/DocumentRoot.h"
#include "foundation/system/Seam.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/TextField.h"

namespace velmora {

namespace {

TPtr<TBasicMouseEventHandler> MakeBaseMouseHandler(TMainFrameView* mainFrame) {
  return TPtr<TBasicMouseEventHandler>(new TBasicMouseEventHandler(mainFrame));
}

TPtr<TBasicKeyboardEventHandler> MakeBaseKeyboardHandler(TMainFrameView* mainFrame) {
  return TPtr<TBasicKeyboardEventHandler>(new TBasicKeyboardEventHandler(mainFrame));
}

// The widgets fill them with the makers of their handlers.
constinit TSeam<TMouseEventHandlerMaker> gMouseHandlerMaker("mouse event handler maker");
constinit TSeam<TKeyboardEventHandlerMaker> gKeyboardHandlerMaker("keyboard event handler maker");

TPtr<TBasicMouseEventHandler> NewMouseHandler(TMainFrameView* mainFrame) {
  // The maker is read each time a handler is made, so a later change affects new handlers only;
  // existing windows keep theirs until their frame is replaced.
  const TMouseEventHandlerMaker maker = gMouseHandlerMaker.Get();
  return maker ? maker(mainFrame) : MakeBaseMouseHandler(mainFrame);
}

TPtr<TBasicKeyboardEventHandler> NewKeyboardHandler(TMainFrameView* mainFrame) {
  const TKeyboardEventHandlerMaker maker = gKeyboardHandlerMaker.Get();
  return maker ? maker(mainFrame) : MakeBaseKeyboardHandler(mainFrame);
}

// Press, release and double click of one button share a flag, so a press can set exactly the bit
// its release clears. Other kinds give 0, which changes nothing when set or cleared.
int32_t HeldFlagOfButton(int32_t kind) {
  switch (kind) {
    case kMouseLeftDown:
    case kMouseLeftUp:
    case kMouseLeftDoubleClick: return kMouseFlagLeftHeld;
    case kMouseRightDown:
    case kMouseRightUp:
    case kMouseRightDoubleClick: return kMouseFlagRightHeld;
    case kMouseMiddleDown:
    case kMouseMiddleUp:
    case kMouseMiddleDoubleClick: return kMouseFlagMiddleHeld;
    default: return 0;
  }
}

// The view under the mouse shows its cursor; without one the default.
void UpdateCursorAt(TMainFrameView& mainFrame, int32_t x, int32_t y) {
  if (TView* view = mainFrame.FindCursorViewAt(x, y)) {
    ShowCursorId(view->Cursor());
  } else if (TCursor* cursor = TCursor::Instance(); cursor && cursor->IsOrdinaryCursor()) {
    // A cursor that is not an ordinary one stays as it is when no view claims the position.
    ShowCursorId(TCursor::kDefaultCursor);
  }
}

}  // namespace

void SetEventHandlerMakers(TMouseEventHandlerMaker mouse, TKeyboardEventHandlerMaker keyboard) {
  gMouseHandlerMaker.Set(mouse);
  gKeyboardHandlerMaker.Set(keyboard);
}

// ---- the mouse handler

int32_t TBasicMouseEventHandler::MouseFlags() const {
  TMainFrameView* mainFrame = MainFrame();
  const int32_t keys = mainFrame ? mainFrame->ModifierKeys() : 0;
  int32_t flags = mHeldButtons;
  if (keys & kKeyModifierControl) flags |= kMouseFlagControl;
  if (keys & kKeyModifierAlt) flags |= kMouseFlagAlt;
  if (keys & kKeyModifierShift) flags |= kMouseFlagShift;
  return flags;
}

void TBasicMouseEventHandler::HandleMouseEvent(const TMouseEvent& event) {
  // The member is a weak pointer; this reference keeps the frame alive through the calls below,
  // even if one of them removes it from its window.
  const TPtr<TMainFrameView> mainFrame(MainFrame());
  if (!mainFrame) return;
  const int32_t kind = event.Action();
  const int32_t x = event.Position().mX;
  const int32_t y = event.Position().mY;
  if (IsMousePressKind(kind)) {
    // The held buttons change before the flags are computed: a left press already carries the left
    // flag, and releasing right while left is down reports left only. An auto-repeated release
    // clears nothing.
    mHeldButtons |= HeldFlagOfButton(kind);
  } else if (IsMouseReleaseKind(kind) && !event.IsAutoRepeat()) {
    mHeldButtons &= ~HeldFlagOfButton(kind);
  }
  int32_t flags = MouseFlags();
  if (event.IsAutoRepeat()) flags |= kMouseFlagRepeated;
  if (kind == kMouseMove) {
    // Hover is brought up to date first, so the move reaches views whose mouse-over state already
    // matches the position.
    mainFrame->UpdateMouseOver(x, y, flags);
  }
  mainFrame->HandleMouseEvent(x, y, kind, flags);
  if (kind == kMouseMove || IsMouseReleaseKind(kind)) {
    // The cursor is looked up after the event was handled, so it follows changes the handling made
    // to the view tree.
    UpdateCursorAt(*mainFrame, x, y);
  }
}

void TBasicMouseEventHandler::HandleMouseEventOutside(const TMouseEvent& event) {
  // Only a real release matters here. Without it, a button pressed in this window and let go over
  // another would count as held until the focus is lost.
  if (event.IsButtonUp() && !event.IsAutoRepeat()) {
    mHeldButtons &= ~HeldFlagOfButton(event.Action());
  }
}

void TBasicMouseEventHandler::OnWindowFocusLost() {
  mHeldButtons = 0;
  if (IsDragging()) CancelDrag();
  TView* holder = dynamic_cast<TView*>(MouseCaptureTarget());
  // The capture is released only if its holder is a view of this handler's frame; a capture held
  // by another window's view stays.
  if (holder && holder->MainFrame() == MainFrame()) ReleaseMouseCapture(0, 0, 0);
}

// ---- the keyboard handler

void TBasicKeyboardEventHandler::OnKeyboardEvent(const TKeyboardEvent& event) {
  const TPtr<TMainFrameView> mainFrame(MainFrame());
  const TKeyboardKey key = event.Key();
  const int32_t code = key.KeyCode();
  // The test for a known code keeps key repeats from filling the list with duplicates, and the
  // list is updated before the frame sees the event, so IsKeyHeld already reflects it.
  if (event.IsReleased()) {
    mHeldKeys.Remove(code);
  } else if (!mHeldKeys.Contains(code)) {
    mHeldKeys.Append(code);
  }
  if (mainFrame) mainFrame->HandleKeyboardEvent(key, event.IsReleased(), event.IsRepeat());
}

// ---- the window

TViewWindow::TViewWindow(TWindow* parent, TWindowKind kind) : TWindow(parent, kind) {}

TViewWindow::~TViewWindow() {
  // The frame is reference counted and can outlive the window, so it has to be told that its
  // window is gone; null means no frame follows it.
  if (mpMainFrameView) mpMainFrameView->DetachFromWindow(nullptr);
}

void TViewWindow::SetMainFrameView(const TPtr<TMainFrameView>& view) {
  if (view == mpMainFrameView) return;
  // Only a replaced frame can let the window go; a window that sets its
  // first frame while it is made has no reference yet to keep.
  TPtr<TViewWindow> keep;
  if (const TPtr<TMainFrameView> old = mpMainFrameView) {
    keep = this;
    old->DetachFromWindow(view.Get());
    // Each handler is bound to the frame it was made for, so a new frame needs new ones.
    mpMouseEventHandler.Reset();
    mpKeyboardEventHandler.Reset();
  }
  mpMainFrameView = view;
  // A null view leaves the window without frame and handlers, which is why the event methods test
  // for them.
  if (!view) return;
  mpMouseEventHandler = NewMouseHandler(view.Get());
  mpKeyboardEventHandler = NewKeyboardHandler(view.Get());
  view->AttachToWindow(this);
  // Before the window has a handle the frame is not sized here; OnClientResized and
  // OnVisibilityChanged bring it in line later.
  if (HasHandle()) {
    const TView::TUpdateLock lock(view.Get());
    view->SetSizeFromSize(MainFrameSize());
    view->SetVisible(IsVisible());
  }
}

void TViewWindow::SetDocumentRoot(TDocumentRoot* root) { mDocumentRoot = root; }

// Walks up from this window, passing over ancestors of other window types and view windows whose
// root is unset or already gone.
TDocumentRoot* TViewWindow::DocumentRoot() const {
  for (const TWindow* window = this; window; window = window->ParentWindow()) {
    const auto* viewWindow = dynamic_cast<const TViewWindow*>(window);
    if (viewWindow && viewWindow->mDocumentRoot.Get()) return viewWindow->mDocumentRoot.Get();
  }
  return nullptr;
}

TSurfaceSize TViewWindow::MainFrameSize() const {
  const TSurfaceSize client = ClientSize();
  const TSurfaceSize minimum = Impl() ? Impl()->MinimumClientSize() : TSurfaceSize{};
  if (minimum.mWidth == 0 && minimum.mHeight == 0) return client;
  // Each axis takes the larger value: a minimum of 300x200 with a client area of 250x400 gives
  // 300x400.
  return TSurfaceSize{std::max(minimum.mWidth, client.mWidth),
                      std::max(minimum.mHeight, client.mHeight)};
}

void TViewWindow::OnClientResized() {
  const TPtr<TMainFrameView> view = mpMainFrameView;
  if (!view) return;
  const TView::TUpdateLock lock(view.Get());
  view->SetSizeFromSize(MainFrameSize());
}

void TViewWindow::OnActivatedRedraw() {
  OnVisibilityChanged();
  InvalidateAll();
}

void TViewWindow::OnWindowOpenedOrClosed(TWindow* window) {
  // Only modal dialogs cause the redraw, and it covers the whole tree below the top-level window,
  // not just this window.
  if (!window || window->WindowKind() != kModalDialogKind) return;
  TWindow* top = TopLevelWindow();
  InvalidateWindowRecursive(top);
  top->Redraw();
}

void TViewWindow::OnVisibilityChanged() {
  if (mpMainFrameView) mpMainFrameView->SetVisible(IsVisible());
}

void TViewWindow::EndOwnStep() {
  TDocumentRoot* document = DocumentRoot();
  // A step is ended only if a gesture of this window is recorded; one opened elsewhere stays open.
  // The gesture is cleared before the call, so a nested call finds nothing left to end.
  if (mGesture != kNoGesture && document && document->IsManeuverOpen()) {
    mGesture = kNoGesture;
    document->EndManeuver();
  }
  mGesture = kNoGesture;
}

void TViewWindow::OnDestroy() {
  const TPtr<TViewWindow> keep(this);
  EndOwnStep();
  // A gone window delivers no release: its capture and buttons end here.
  if (const TPtr<TBasicMouseEventHandler> mouse = mpMouseEventHandler) mouse->OnWindowFocusLost();
}

void TViewWindow::OnFocusGained() {
  const TPtr<TViewWindow> keep(this);
  if (mpMainFrameView) mpMainFrameView->WindowFocusGained();
  if (const TPtr<TBasicMouseEventHandler> mouse = mpMouseEventHandler) mouse->OnWindowFocusGained();
  if (const TPtr<TBasicKeyboardEventHandler> keys = mpKeyboardEventHandler) keys->OnWindowFocusGained();
}

void TViewWindow::OnFocusLost(TWindow* receiving) {
  const TPtr<TViewWindow> keep(this);
  // The step closes before the frame hears of the lost focus, so changes made in response do not
  // join the finished gesture.
  EndOwnStep();
  if (const TPtr<TMainFrameView> view = mpMainFrameView) view->WindowFocusLost(receiving);
  if (const TPtr<TBasicMouseEventHandler> mouse = mpMouseEventHandler) mouse->OnWindowFocusLost();
  if (const TPtr<TBasicKeyboardEventHandler> keys = mpKeyboardEventHandler) keys->OnWindowFocusLost();
}

void TViewWindow::OnAppActivated() {
  const TPtr<TViewWindow> keep(this);
  if (mpMainFrameView) mpMainFrameView->OnAppActivated();
  for (const TPtr<TWindow>& child : ChildWindows()) {
    if (auto* viewWindow = dynamic_cast<TViewWindow*>(child.Get())) viewWindow->OnAppActivated();
  }
}

void TViewWindow::OnAppDeactivated() {
  const TPtr<TViewWindow> keep(this);
  // Unlike EndOwnStep, this closes an open step whoever opened it.
  if (TDocumentRoot* document = DocumentRoot(); document && document->IsManeuverOpen()) {
    document->EndManeuver();
  }
  mGesture = kNoGesture;
  if (const TPtr<TMainFrameView> view = mpMainFrameView) view->AppDeactivated();
  for (const TPtr<TWindow>& child : ChildWindows()) {
    if (auto* viewWindow = dynamic_cast<TViewWindow*>(child.Get())) viewWindow->OnAppDeactivated();
  }
}

TList<TRect> TViewWindow::Paint() {
  TList<TRect> painted;
  TDocumentRoot* document = DocumentRoot();
  const TPtr<TMainFrameView> view = mpMainFrameView;
  // While the document holds its notifications nothing is drawn, and the empty list reports no
  // painted area.
  if ((document && document->AreNotificationsHeld()) || !view || !Surface()) return painted;
  if (!view->IsVisible()) view->SetVisible(true);
  // Refreshing comes before drawing so that areas it marks dirty are painted in the same pass.
  view->RefreshRecursive();
  view->DrawDirtyRects(painted, *Surface());
  return painted;
}

void TViewWindow::InvalidateAll() {
  if (mpMainFrameView) mpMainFrameView->Invalidate();
}

void TViewWindow::OnEnterMenuLoop() {
  if (const TPtr<TMainFrameView> view = mpMainFrameView) view->EnterMenuLoop();
}

void TViewWindow::OnClipboardChanged() {
  if (const TPtr<TMainFrameView> view = mpMainFrameView) view->ClipboardChangedRecursive();
}

void TViewWindow::OnHardwareDevicesChanged() {
  if (const TPtr<TMainFrameView> view = mpMainFrameView) view->OnHardwareDevicesChanged();
}

void TViewWindow::OnKeyboardEvent(const TKeyboardEvent& event) {
  const TPtr<TViewWindow> keep(this);
  // Read before the handler runs, because handling the key can end the modal loop or destroy the
  // window. If the loop was running and the handle is gone afterwards, the step is not ended here.
  const bool wasInModalLoop = IsInModalLoop();
  const TPtr<TDocumentRoot> document(DocumentRoot());
  // Opened before the handler is called, so that changes made by the key fall inside the step.
  // Repeats find it open and add to it.
  OpenGestureStep(kKeyGesture);
  if (const TPtr<TBasicKeyboardEventHandler> keys = mpKeyboardEventHandler) keys->OnKeyboardEvent(event);
  if (!document) mGesture = kNoGesture;
  // The first real key release closes the step, unless a mouse gesture owns it. A step with no
  // recorded gesture is closed too.
  if (document && (!wasInModalLoop || HasHandle()) && event.IsReleased() == 1 &&
      !event.IsRepeat() && mGesture != kMouseGesture && document->IsManeuverOpen()) {
    mGesture = kNoGesture;
    document->EndManeuver();
  }
}

void TViewWindow::OnMouseEvent(const TMouseEvent& event) {
  const TPtr<TViewWindow> keep(this);
  const bool wasInModalLoop = IsInModalLoop();
  const TPtr<TDocumentRoot> document(DocumentRoot());
  const TPtr<TBasicMouseEventHandler> mouse = mpMouseEventHandler;
  const bool anyHeld = mouse && mouse->IsAnyButtonDown();
  // Moving the mouse with no button down opens no step; a move during a drag does if none is open,
  // for instance after a modal loop closed it.
  if (!event.IsMove() || anyHeld) OpenGestureStep(kMouseGesture);
  if (mouse) mouse->HandleMouseEvent(event);
  if (!document) mGesture = kNoGesture;
  const bool realRelease = event.IsButtonUp() && !event.IsAutoRepeat();
  // A wheel turn has no release, so with no button down it opens and closes its step within this
  // call. During a drag it stays part of the drag's step.
  const bool wheelAlone = event.IsWheel() && !(mouse && mouse->IsAnyButtonDown());
  if (document && (!wasInModalLoop || HasHandle()) && mGesture != kKeyGesture &&
      (realRelease || wheelAlone) && document->IsManeuverOpen()) {
    mGesture = kNoGesture;
    document->EndManeuver();
  }
}

void TViewWindow::OnMouseEventOutside(const TMouseEvent& event) {
  if (const TPtr<TBasicMouseEventHandler> mouse = mpMouseEventHandler) {
    mouse->HandleMouseEventOutside(event);
  }
}

void TViewWindow::RunModalKeepingUndoState() {
  const TPtr<TViewWindow> keep(this);
  // The loop can take the focus away and so clear the gesture. The saved value lets the reopened
  // step end on the matching release.
  const TGesture gesture = mGesture;
  RunModal();
  OpenGestureStep(gesture);
}

void TViewWindow::OpenGestureStep(TGesture gesture) {
  TDocumentRoot* document = DocumentRoot();
  // An open step keeps its owner: a key pressed during a mouse drag joins the drag's step and
  // leaves the gesture at kMouseGesture.
  if (document && !document->IsManeuverOpen()) {
    document->BeginManeuver();
    mGesture = gesture;
  }
}

void InvalidateWindowRecursive(TWindow* window) {
  if (!window) return;
  window->InvalidateAll();
  for (const TPtr<TWindow>& child : window->ChildWindows()) {
    // A child of another window type is skipped together with everything below it.
    if (dynamic_cast<TViewWindow*>(child.Get())) InvalidateWindowRecursive(child.Get());
  }
}

void SkinChangedWindowRecursive(TWindow* window) {
  auto* viewWindow = dynamic_cast<TViewWindow*>(window);
  // Null and other window types end the descent here, so the loop below needs no test of its own.
  if (!viewWindow) return;
  if (TMainFrameView* view = viewWindow->MainFrameView()) view->SkinChangedRecursive();
  for (const TPtr<TWindow>& child : window->ChildWindows()) SkinChangedWindowRecursive(child.Get());
}

TFocusRootView* TViewWindow::FocusedTextInputRoot() const {
  if (!mpMainFrameView) return nullptr;
  TFocusRootView* root = mpMainFrameView->FocusedView();
  // A focused root that takes no composed text counts as none, which turns the input method off
  // and makes ImeText drop its text.
  return root && root->TakesComposedText() ? root : nullptr;
}

bool TViewWindow::WantsImeDisabled() { return FocusedTextInputRoot() == nullptr; }

TPoint TViewWindow::ImeCaretPosition() {
  const TFocusRootView* root = FocusedTextInputRoot();
  return root ? root->ComposedTextPoint() : TPoint{0, 0};
}

void TViewWindow::ImeText(const TString& text) {
  if (TFocusRootView* root = FocusedTextInputRoot()) root->InsertComposedText(text);
}

}  // namespace velmora
