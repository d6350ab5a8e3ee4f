/*
 * Turns the mouse events of one window into button state, calls on its main frame and the steps of
 * a drag. Each event updates the position and the buttons first, since the flags and the dispatch
 * read them; the dispatch then goes to the main frame or, during a drag, to the drag step. Every
 * frame a button held long enough sends a repeated release back through the window. Positions are
 * kept in the client coordinates of the own window and converted when the drag is over another
 * one. Focus changes reread or clear the buttons and end the window's own gestures.
 */
#include "gui/widgets/MouseEventHandler.h"

#include <algorithm>
#include <optional>

#include "document/nodes/DocumentRoot.h"
#include "document/undo/ActionRecord.h"
#include "foundation/system/Messages.h"
#include "foundation/system/Seam.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/windows/WindowImpl.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/widgets/DragImages.h"

namespace velmora {

namespace {

// A held left or right button repeats its click after this, then at the
// preference's rate.
constexpr uint64_t kFirstClickRepeatMs = 600;

TSeam<TMouseEventHandler::TToolTipHooks> gToolTipHooks("tooltip hooks");

uint64_t MsSince(uint64_t start) {
  const uint64_t now = TGuiEventTarget::Now();
  return now > start ? now - start : 0;
}

// Milliseconds between two repeated clicks, not clicks per second: 20 for the left and 60 for the
// right button without preferences.
int32_t ButtonRepeatRate(bool left) {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  if (!prefs) return left ? 20 : 60;
  return left ? prefs->mLeftMouseButtonRepeatRate.Value()
              : prefs->mRightMouseButtonRepeatRate.Value();
}

bool IsOrdinaryCursorShown() {
  const TCursor* cursor = TCursor::Instance();
  return !cursor || cursor->IsOrdinaryCursor();
}

// Without a cursor instance every button counts as up.
bool IsPhysicallyDown(TMouseButton button) {
  const TCursor* cursor = TCursor::Instance();
  return cursor && cursor->IsButtonDown(button);
}

// The smallest rectangle holding both; an empty one adds nothing.
TRect UniteDirty(const TRect& a, const TRect& b) {
  // MoveDragImages starts from an empty rectangle at 0, 0; without this test that corner would be
  // part of every result. Two filled ones, 10 by 10 at 0, 0 and 10 by 10 at 20, 5, give 30 by 15
  // at 0, 0.
  if (a.IsEmpty()) return b;
  const int32_t left = std::min(a.mX, b.mX);
  const int32_t top = std::min(a.mY, b.mY);
  const int32_t right = std::max(a.mX + a.mWidth, b.mX + b.mWidth);
  const int32_t bottom = std::max(a.mY + a.mHeight, b.mY + b.mHeight);
  return TRect{left, top, right - left, bottom - top};
}

TMainFrameView* MainFrameOfWindow(TWindow* window) {
  // Null and windows that are no view windows both end as null here.
  auto* viewWindow = dynamic_cast<TViewWindow*>(window);
  return viewWindow ? viewWindow->MainFrameView() : nullptr;
}

}  // namespace

void TMouseEventHandler::SetToolTipHooks(const TToolTipHooks& hooks) { gToolTipHooks.Set(hooks); }

TMouseEventHandler::TMouseEventHandler(TMainFrameView* mainFrame)
    : TBasicMouseEventHandler(mainFrame), mLastEventTime(TGuiEventTarget::Now()) {
  // A button already held at the start counts as pressed now, so it waits the full 600 ms before
  // its first repeat.
  const uint64_t now = mLastEventTime;
  for (TButton* button : {&mLeftButton, &mRightButton, &mMiddleButton}) {
    button->mPressTime = now;
    button->mRepeatTime = now;
  }
  mLeftButton.mHeld = IsPhysicallyDown(kMouseButtonLeft);
  mMiddleButton.mHeld = IsPhysicallyDown(kMouseButtonMiddle);
  mRightButton.mHeld = IsPhysicallyDown(kMouseButtonRight);
}

TMouseEventHandler::~TMouseEventHandler() = default;

bool TMouseEventHandler::IsAnyButtonDown() const {
  return mLeftButton.mHeld || mRightButton.mHeld || mMiddleButton.mHeld;
}

uint64_t TMouseEventHandler::MsSinceLastEvent() const { return MsSince(mLastEventTime); }

TViewWindow* TMouseEventHandler::OwnWindow() const {
  TMainFrameView* mainFrame = MainFrame();
  return mainFrame ? mainFrame->Window() : nullptr;
}

bool TMouseEventHandler::IsWindowShown() const {
  const TViewWindow* window = OwnWindow();
  return window && window->IsVisible();
}

// The kind decides the repeated flag only. The held flags show the state after UpdateButtonState,
// so a real left release no longer carries the left flag, while a repeated one still does.
int32_t TMouseEventHandler::MouseFlags(int32_t kind) const {
  const int32_t keys = CurrentModifierMask();
  int32_t flags = 0;
  if (keys & kKeyModifierControl) flags |= kMouseFlagControl;
  if (keys & kKeyModifierAlt) flags |= kMouseFlagAlt;
  if (keys & kKeyModifierShift) flags |= kMouseFlagShift;
  if ((kind == kMouseLeftUp && mLeftButton.mRepeatMark) ||
      (kind == kMouseRightUp && mRightButton.mRepeatMark)) {
    flags |= kMouseFlagRepeated;
  }
  if (mLeftButton.mHeld) flags |= kMouseFlagLeftHeld;
  if (mRightButton.mHeld) flags |= kMouseFlagRightHeld;
  if (mMiddleButton.mHeld) flags |= kMouseFlagMiddleHeld;
  return flags;
}

// ---- events of the window

void TMouseEventHandler::HandleMouseEvent(const TMouseEvent& event) {
  const TPtr<TMouseEventHandler> keep(this);
  const int32_t kind = event.Action();
  // A move that goes nowhere is dropped before it can change any state or count as a fresh event.
  if (kind == kMouseMove && event.Position() == mMousePosition) return;
  mMousePosition = event.Position();
  // Before Dispatch, which relies on the held buttons and repeat marks set here.
  UpdateButtonState(mMousePosition, kind, event.IsAutoRepeat());
  Dispatch(kind, event.IsAutoRepeat());
  mLastEventTime = TGuiEventTarget::Now();
  // The window is looked up again, since handling the event may have taken it away.
  if (OwnWindow()) UpdateToolTip(true);
}

// For events outside the window: the state is tracked, but nothing reaches the main frame. A real
// release still ends the capture and the drag, which would otherwise hang on.
void TMouseEventHandler::HandleMouseEventOutside(const TMouseEvent& event) {
  const TPtr<TMouseEventHandler> keep(this);
  const int32_t kind = event.Action();
  if (!(kind == kMouseMove && event.Position() == mMousePosition)) {
    mMousePosition = event.Position();
    UpdateButtonState(mMousePosition, kind, event.IsAutoRepeat());
    mLastEventTime = TGuiEventTarget::Now();
  }
  if (IsMouseReleaseKind(kind) && !event.IsAutoRepeat()) {
    if (HasMouseCapture())
      ReleaseMouseCapture(mMousePosition.mX, mMousePosition.mY, MouseFlags(kind));
    if (IsDragging()) CancelDrag();
  }
}

// Keeps at most one button held after a button event. A repeated release leaves its button held,
// because the finger is still on it; a real one lets it go.
void TMouseEventHandler::UpdateButtonState(const TPoint& position, int32_t kind, bool repeated) {
  TButton* buttons[3] = {&mLeftButton, &mRightButton, &mMiddleButton};
  const auto buttonOf = [](int32_t k) {
    switch (k) {
      case kMouseLeftDown:
      case kMouseLeftUp:
      case kMouseLeftDoubleClick: return 0;
      case kMouseRightDown:
      case kMouseRightUp:
      case kMouseRightDoubleClick: return 1;
      case kMouseMiddleDown:
      case kMouseMiddleUp:
      case kMouseMiddleDoubleClick: return 2;
      default: return -1;
    }
  };
  const int index = buttonOf(kind);
  if (index >= 0) {
    for (int i = 0; i < 3; ++i) {
      // A press of the right button while the left is down makes the right one the only held
      // button; RepeatButton can later mark the left one as held again.
      if (i != index) buttons[i]->mHeld = false;
    }
    if (IsMousePressKind(kind)) {
      buttons[index]->mHeld = true;
      buttons[index]->mPressTime = TGuiEventTarget::Now();
      buttons[index]->mPressPoint = position;
    } else if (!repeated) {
      buttons[index]->mHeld = false;
    }
  }
  if (kind == kMouseMove) return;
  if (!repeated) {
    // Any event that is neither a move nor a repeat wipes all marks, so a mark speaks for the
    // latest such event only.
    for (TButton* button : buttons) button->mRepeatMark = false;
  } else if (IsMouseReleaseKind(kind)) {
    // Every release kind needs its case in buttonOf above, or the index would be -1 here.
    buttons[index]->mRepeatMark = true;
  }
}

void TMouseEventHandler::Dispatch(int32_t kind, bool repeated) {
  const TPtr<TMainFrameView> mainFrame(MainFrame());
  TViewWindow* window = OwnWindow();
  std::optional<TUndoManeuverScope> step;
  // A move with no button held changes nothing worth undoing and opens no undo step. Otherwise the
  // step lasts to the end of the function and so covers the drag step too.
  if ((kind != kMouseMove || IsAnyButtonDown()) && window) step.emplace(window->DocumentRoot());
  const TPoint at = mMousePosition;
  if (kind == kMouseMove && !IsAnyButtonDown()) {
    // A button released where we did not see it: its gesture is over.
    if (HasMouseCapture()) ReleaseMouseCapture(at.mX, at.mY, MouseFlags(0));
    if (IsDragging()) CancelDrag();
  }
  // After the cancel above this holds again, so the same move is also handled as an ordinary one.
  if (!IsDragging() && mainFrame) {
    UpdateCursor();
    if (kind == kMouseMove) mainFrame->UpdateMouseOver(at.mX, at.mY, MouseFlags(0));
    mainFrame->HandleMouseEvent(at.mX, at.mY, kind, MouseFlags(kind));
    // Repeated releases keep the capture; only a real one gives it up, and only after the main
    // frame has seen it.
    if (IsMouseReleaseKind(kind) && !mLeftButton.mRepeatMark && !mRightButton.mRepeatMark &&
        HasMouseCapture()) {
      ReleaseMouseCapture(at.mX, at.mY, MouseFlags(kind));
    }
    // Once more, because the event may have changed the view under the mouse or its cursor.
    UpdateCursor();
  }
  // Tested afresh: if the main frame has just started a drag, this same event already runs its
  // first step.
  if (IsDragging()) RunDragStep(kind, repeated);
}

void TMouseEventHandler::UpdateCursor() {
  TMainFrameView* mainFrame = MainFrame();
  if (!mainFrame || !IsWindowShown()) {
    ShowCursorId(TCursor::kDefaultCursor);
    return;
  }
  TView* view = mainFrame->FindCursorViewAt(mMousePosition.mX, mMousePosition.mY);
  // Busy, empty and the drag's cursors are someone else's to change.
  if (IsDragging() || !IsOrdinaryCursorShown()) return;
  // A cursor of -1 means the view sets none, which is treated like no view at all.
  ShowCursorId(view && view->Cursor() != -1 ? view->Cursor() : TCursor::kDefaultCursor);
}

// ---- frames

bool TMouseEventHandler::HandleApplicationEvent(const TApplicationEvent& event) {
  if (IsEventOf<TBeginOfNewFrameEvent>(event) && MainFrame()) {
    // A drag that ended without a step of ours (Escape) leaves the program.
    if (mpOutsideDrag && !IsDragging()) mpOutsideDrag.reset();
    if (TViewWindow* window = OwnWindow()) {
      AutoRepeat();
      if (window->AcceptsInput()) UpdateToolTip(false);
    }
  }
  return true;
}

void TMouseEventHandler::AutoRepeat() {
  // Both buttons are read before either is handled, since each call also needs the state of the
  // other. The middle button never repeats.
  const bool leftDown = IsPhysicallyDown(kMouseButtonLeft);
  const bool rightDown = IsPhysicallyDown(kMouseButtonRight);
  RepeatButton(mLeftButton, mRightButton, leftDown, rightDown, ButtonRepeatRate(true),
               kMouseLeftUp);
  RepeatButton(mRightButton, mLeftButton, rightDown, leftDown, ButtonRepeatRate(false),
               kMouseRightUp);
}

void TMouseEventHandler::RepeatButton(TButton& button, TButton& other, bool physicallyDown,
                                      bool otherDown, int32_t rate, TMouseAction release) {
  // With a rate of 20, a press at time 0 gives its first repeated click on the first frame from
  // 600 ms on, then one whenever at least 20 ms have passed.
  if (!button.mHeld || MsSince(button.mPressTime) < kFirstClickRepeatMs) return;
  if (!physicallyDown) {
    // The release went elsewhere: the button is up, the other one as it is.
    button.mHeld = false;
    // A press clears the held mark of the other buttons, so the other one may be down without
    // being marked; it is taken up again here.
    if (!other.mHeld && otherDown) other.mHeld = true;
    return;
  }
  // A negative rate counts as 0, which means a repeat on every frame.
  if (MsSince(button.mRepeatTime) < static_cast<uint64_t>(std::max(rate, 0))) return;
  button.mRepeatTime = TGuiEventTarget::Now();
  TViewWindow* window = OwnWindow();
  if (!window) return;
  // The click comes back through the window as a repeated release.
  SendSynthesisedEvent([&] { return new TMouseEvent(release, mMousePosition, true, window); });
}

// ---- focus

void TMouseEventHandler::OnWindowFocusGained() {
  const TPtr<TMouseEventHandler> keep(this);
  const TPtr<TMainFrameView> mainFrame(MainFrame());
  TViewWindow* window = OwnWindow();
  if (!mainFrame || !window || !window->IsVisible()) {
    ShowCursorId(TCursor::kDefaultCursor);
    return;
  }
  UpdateCursor();
  const TCursor* cursor = TCursor::Instance();
  const TPoint screen = cursor ? cursor->MousePosition() : TPoint{};
  const TPoint origin = window->ClientPosition();
  // From screen to client coordinates: the mouse at 500, 300 over a client area that starts at
  // 400, 250 gives 100, 50.
  const TPoint at{screen.mX - origin.mX, screen.mY - origin.mY};
  const uint64_t now = TGuiEventTarget::Now();
  const TMouseButton ids[3] = {kMouseButtonLeft, kMouseButtonRight, kMouseButtonMiddle};
  TButton* buttons[3] = {&mLeftButton, &mRightButton, &mMiddleButton};
  for (int i = 0; i < 3; ++i) {
    // Presses and releases made elsewhere were not seen, so the real state is read. A held button
    // counts as pressed now and does not repeat at once.
    buttons[i]->mHeld = IsPhysicallyDown(ids[i]);
    buttons[i]->mRepeatTime = now;
    if (buttons[i]->mHeld) {
      buttons[i]->mPressTime = now;
      buttons[i]->mPressPoint = at;
    }
  }
  if (!IsAnyButtonDown() || window->TopLevelWindow()->InnermostModalChild() == window) return;
  // The click that brought the focus goes to the main frame, not to a view
  // that swallows such clicks.
  TFocusRootView* root = mainFrame->FindFocusRootAt(at.mX, at.mY);
  if (root && root->SwallowsFocusClickInChain(at.mX, at.mY, MouseFlags(0))) {
    // With the capture on the main frame, the rest of this click goes there.
    SetMouseCapture(mainFrame.Get(), at.mX, at.mY, MouseFlags(0));
  }
}

void TMouseEventHandler::OnWindowFocusLost() {
  const TPtr<TMouseEventHandler> keep(this);
  // Saved first, because the capture is released further down with the last real position.
  const TPoint last = mMousePosition;
  // A place outside the client area, so that the first move after the return is not dropped as a
  // move to the old position.
  mMousePosition = TPoint{-1, -1};
  mLeftButton.mHeld = mRightButton.mHeld = mMiddleButton.mHeld = false;
  // Only the window's own gestures end: a tooltip or popup that goes
  // leaves the drag and the capture of the window below it alone.
  const TDragContent* content = DragContent();
  const TView* source = content ? content->SourceView() : nullptr;
  // A drag without a source view counts as the window's own and is cancelled. The capture below
  // follows the same rule when its holder is not a view.
  if (IsDragging() && (!source || source->MainFrame() == MainFrame())) CancelDrag();
  CloseToolTip();
  const auto* holder = dynamic_cast<const TView*>(MouseCaptureTarget());
  if (HasMouseCapture() && (!holder || holder->MainFrame() == MainFrame())) {
    ReleaseMouseCapture(last.mX, last.mY, MouseFlags(0));
  }
}

// ---- tooltips, shown by the layer above

void TMouseEventHandler::UpdateToolTip(bool eventDriven) {
  // The hooks are optional; without them no tooltip is shown or closed.
  if (const auto update = gToolTipHooks.Get().mpUpdate) update(*this, eventDriven);
}

void TMouseEventHandler::CloseToolTip() {
  if (const auto close = gToolTipHooks.Get().mpClose) close();
}

// ---- the drag step

TMainFrameView* TMouseEventHandler::EventRootView() const {
  TMainFrameView* dragWindow = mDragWindow.Get();
  return dragWindow ? dragWindow : MainFrame();
}

// Goes from the own client area to the screen and from there into the other window. With the mouse
// at 250, 40, the own area at 100, 100 and the other at 300, 120, the result is 50, 20.
TPoint TMouseEventHandler::DragPosition() const {
  const TMainFrameView* dragFrame = mDragWindow.Get();
  const TViewWindow* own = OwnWindow();
  const TViewWindow* over = dragFrame ? dragFrame->Window() : nullptr;
  if (!own || !over || own == over) return mMousePosition;
  const TPoint from = own->ClientPosition();
  const TPoint to = over->ClientPosition();
  return TPoint{mMousePosition.mX + from.mX - to.mX, mMousePosition.mY + from.mY - to.mY};
}

TView* TMouseEventHandler::FindDropTarget() {
  TDragContent* content = DragContent();
  if (!content) return nullptr;
  const TPoint at = DragPosition();
  const int32_t operation = CurrentDragOperation();
  // Such content is looked up from its source view down, so views outside it can never become the
  // target.
  if (content->StaysInSourceView()) {
    TView* source = content->SourceView();
    return source ? source->FindDropTargetAt(at.mX, at.mY, content, operation) : nullptr;
  }
  TMainFrameView* root = EventRootView();
  return root ? root->FindDropTargetAt(at.mX, at.mY, content, operation) : nullptr;
}

// Shows 4 for a copy, 3 for a move and 7 where no view accepts the content. The keyboard handler
// calls this as well when a modifier changes during a drag.
void TMouseEventHandler::UpdateDragCursor(TDragOperation operation) {
  const TPtr<TDragContent> content(DragContent());
  if (!content) return;
  int32_t id = operation == kDragCopy ? 4 : 3;
  const TPtr<TView> target(FindDropTarget());
  const TPoint at = DragPosition();
  if (!target || !target->CanAcceptDrop(at.mX, at.mY, content.Get(), operation)) id = 7;
  ShowCursorId(id);
}

void TMouseEventHandler::UpdateDropTarget() {
  const TPtr<TDragContent> content(DragContent());
  if (!content) return;
  if (content->StaysInSourceView()) {
    // Pinned to the own frame, so DragPosition stays in the window of the source view.
    mDragWindow = MainFrame();
  } else if (TWindow* under = WindowUnderMouse()) {
    TMainFrameView* frame = MainFrameOfWindow(under);
    const TMainFrameView* current = mDragWindow.Get();
    // Over no window, or over one without a main frame, the drag stays with the last frame it had.
    if (frame && (!current || current->Window() != under)) mDragWindow = frame;
  }
  const TPtr<TView> target(FindDropTarget());
  const TPoint at = DragPosition();
  const TPtr<TView> old(content->TargetView());
  if (target != old) {
    // The new target hears of the drag before the old one hears it left.
    if (target) DragEnter(target.Get(), at.mX, at.mY, content.Get());
    if (old) DragLeave(old.Get(), at.mX, at.mY, content.Get());
    // Set only after both calls, and set to null when there is no target, so the next step
    // compares against the right view.
    content->SetTargetView(target.Get());
  } else if (target) {
    DragOver(target.Get(), at.mX, at.mY, content.Get());
  }
}

void TMouseEventHandler::MoveDragImages() {
  const TPtr<TDragContent> content(DragContent());
  const TPtr<TMainFrameView> root(EventRootView());
  if (!content || !root || content->DragImages().IsEmpty()) return;
  const TPoint at = DragPosition();
  const TDragContent::TDragImages images = content->DragImages();
  // Only a single image can ask to be kept inside the window; several images keep their places
  // relative to each other.
  const bool keepInside = images.Count() == 1 && images[0].KeepsInside();
  const TRect area{0, 0, root->Width(), root->Height()};
  TRect dirty{0, 0, 0, 0};
  // Keeps 4 pixels of margin. In a root 200 wide, an image 50 wide at 170 moves back to 200 - 50 -
  // 4 = 146. One too long for the margins at both ends starts at 4 or less, but not below 0.
  const auto inside = [](int32_t position, int32_t length, int32_t rootLength) {
    if (position < 4) return 4;
    if (position + length + 4 > rootLength) return std::max(0, rootLength - length - 4);
    return position;
  };
  for (const TDragContent::TDragImage& image : images) {
    const TPtr<TView> view(image.View());
    if (!view) continue;
    // When the drag enters another window the image moves to that window's root. The local pointer
    // keeps the view alive between the removal and the new parent.
    if (view->Parent() != root.Get()) {
      if (TView* parent = view->Parent()) parent->RemoveChild(view.Get());
      root->AddChild(view);
    }
    // The offset is the mouse's place within the image: with the mouse at 100, 80 and an offset of
    // 10, 5 the image goes to 90, 75.
    TPoint position{at.mX - image.Offset().mX, at.mY - image.Offset().mY};
    if (keepInside) {
      position.mX = inside(position.mX, view->Width(), root->Width());
      position.mY = inside(position.mY, view->Height(), root->Height());
    }
    if (position == view->Position()) continue;
    view->SetPositionPoint(position);
    const TRect rect{position.mX, position.mY, view->Width(), view->Height()};
    if (!IntersectRects(rect, area).IsEmpty()) {
      // Images wholly outside the root add nothing; the others are collected for one invalidation
      // at the end.
      dirty = UniteDirty(dirty, rect);
    }
  }
  if (!dirty.IsEmpty()) root->InvalidateRect(dirty);
}

void TMouseEventHandler::ShowDragHint() {
  const TPtr<TDragContent> content(DragContent());
  if (!content) return;
  const TDragOperation operation = CurrentDragOperation();
  const TPtr<TView> target(FindDropTarget());
  const TPoint at = DragPosition();
  if (!target || !target->CanAcceptDrop(at.mX, at.mY, content.Get(), operation)) return;
  const TString prefix(u"Hold down modifiers: ");
  // The target's own hint wins. Without one, content that can be copied gets "Hold down modifiers:
  // CONTROL to copy, instead of moving."
  const TString hint = target->DropHint(content.Get(), operation);
  TString text;
  if (!hint.IsEmpty()) {
    text = prefix + hint;
  } else if (content->CanCopy()) {
    TString control(u"Control");
    text = prefix + TString::Format(TString(u"%s to copy"), control.ToUpper()) +
           TString(u", instead of moving.");
  }
  ShowMessage(text, kInfoMessage);
}

void TMouseEventHandler::UpdateOutsideDrag() {
  auto* files = dynamic_cast<TFileDragContent*>(DragContent());
  TViewWindow* own = OwnWindow();
  // Only a file drag can leave the program, and only while none of its windows is under the mouse.
  if (!files || !own || WindowUnderMouse()) {
    // Back over the instance's windows: the other program hears it left.
    mpOutsideDrag.reset();
    return;
  }
  if (!mpOutsideDrag) {
    TStringList paths;
    for (const TString& path : files->Files()) paths.Append(path);
    mpOutsideDrag = NewOutsideFileDrag(*own, paths);
    // If no outside drag could be made, the next step outside tries again.
    if (!mpOutsideDrag) return;
  }
  // The outside drag takes screen coordinates, so the client origin is added.
  const TPoint origin = own->ClientPosition();
  mpOutsideDrag->Move(TPoint{origin.mX + mMousePosition.mX, origin.mY + mMousePosition.mY});
}

// One step of a running drag for each event. Moves and repeated releases only update target,
// cursor, images and hint; a real release also ends the drag with a drop or a cancel.
void TMouseEventHandler::RunDragStep(int32_t kind, bool repeated) {
  const TPtr<TMouseEventHandler> keep(this);
  if (IsMouseWheelKind(kind)) {
    // The wheel scrolls the view under the drag.
    if (const TPtr<TMainFrameView> root = EventRootView()) {
      const TPoint at = DragPosition();
      root->HandleMouseEvent(at.mX, at.mY, kind, MouseFlags(kind));
    }
    MoveDragImages();
    return;
  }
  const TDragOperation operation = CurrentDragOperation();
  // The window under the mouse first: the cursor then tells about the
  // target there, also on the first event in another window.
  UpdateDropTarget();
  UpdateOutsideDrag();
  UpdateDragCursor(operation);
  // Has to follow UpdateDragCursor, which knows only the program's own views and would otherwise
  // have the last word with its refusal.
  if (mpOutsideDrag && mpOutsideDrag->IsAccepted()) ShowCursorId(operation == kDragCopy ? 4 : 3);
  MoveDragImages();
  ShowDragHint();
  // A button held through a long drag sends repeated releases after 600 ms; without the test for
  // them the content would drop by itself.
  if (!IsMouseReleaseKind(kind) || repeated) return;
  // Any button's real release ends the drag.
  const TPtr<TDragContent> content(DragContent());
  // Moved out of the member, so the handler no longer has an outside drag whatever the calls below
  // set off. The object itself goes at the return.
  const std::unique_ptr<TOutsideFileDrag> outside = std::move(mpOutsideDrag);
  if (!content) return;
  if (outside) {
    // Over another program: the files are its, or the drag ends in nothing.
    outside->Drop();
    CancelDrag();
    return;
  }
  // Looked up again rather than taken from the content, as the steps above have run code of the
  // views since.
  const TPtr<TView> target(FindDropTarget());
  const TPoint at = DragPosition();
  if (target && target->CanAcceptDrop(at.mX, at.mY, content.Get(), operation)) {
    DropDragContent(target.Get(), at.mX, at.mY, content.Get(), operation);
    if (HasMouseCapture())
      ReleaseMouseCapture(mMousePosition.mX, mMousePosition.mY, MouseFlags(kind));
  } else {
    CancelDrag();
  }
}

}  // namespace velmora
