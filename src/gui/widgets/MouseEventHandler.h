#pragma once

#include <cstdint>
#include <memory>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/DragContent.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

// The application's mouse handler of one view window and main frame: the
// three buttons' state, auto-repeat clicks while a button stays down, the
// cursor of the view under the mouse, the repair of lost releases, the
// click that activates the window, and the drag step while a drag runs.
// Every dispatch of a gesture falls into one undo step. Listens to the
// frame events for the repeats. GUI role only.
class TMouseEventHandler : public TBasicMouseEventHandler, public TApplicationEventListener {
 public:
  // Tooltips are shown by a layer above: it installs the update that runs
  // per mouse event (event-driven) and per frame, and the close.
  struct TToolTipHooks {
    void (*mpUpdate)(TMouseEventHandler& handler, bool eventDriven) = nullptr;
    void (*mpClose)() = nullptr;
  };
  static void SetToolTipHooks(const TToolTipHooks& hooks);
  // What the tooltip layer keeps per handler: whether a tooltip was ever
  // seen shown, and when last.
  struct TToolTipState {
    bool mShown = false;
    uint64_t mLastShownTime = 0;
  };
  TToolTipState& ToolTipState() { return mToolTipState; }

  explicit TMouseEventHandler(TMainFrameView* mainFrame);
  ~TMouseEventHandler() override;

  // ---- what the window hands over
  void HandleMouseEvent(const TMouseEvent& event) override;
  void HandleMouseEventOutside(const TMouseEvent& event) override;
  void OnWindowFocusGained() override;
  void OnWindowFocusLost() override;
  bool IsAnyButtonDown() const override;

  // Control 0x01, Alt 0x02, Shift 0x04 from the polled keyboard; 0x10 for a
  // repeated left (kind 4) or right (kind 5) release; 0x20, 0x40, 0x80 for
  // the left, right and middle button held.
  int32_t MouseFlags(int32_t kind) const;
  TPoint MousePosition() const { return mMousePosition; }
  TMainFrameView* MainFrameView() const { return MainFrame(); }
  uint64_t MsSinceLastEvent() const;

  // ---- the drag step
  void UpdateDragCursor(TDragOperation operation);
  void UpdateDropTarget();
  void MoveDragImages();
  void ShowDragHint();
  TView* FindDropTarget();
  // The mouse position in the drag window's client coordinates.
  TPoint DragPosition() const;
  // The main frame of the window the drag is over, else the own one.
  TMainFrameView* EventRootView() const;
  TMainFrameView* DragWindow() const { return mDragWindow.Get(); }

  // ---- as a listener: the frame's repeats and tooltip check
  int32_t EventKindMask() const override { return kOtherEventKind; }
  bool HandleApplicationEvent(const TApplicationEvent& event) override;

 private:
  struct TButton {
    bool mHeld = false;
    bool mRepeatMark = false;
    TPoint mPressPoint;
    uint64_t mPressTime = 0;
    uint64_t mRepeatTime = 0;
  };

  void UpdateButtonState(const TPoint& position, int32_t kind, bool repeated);
  void Dispatch(int32_t kind, bool repeated);
  void RunDragStep(int32_t kind, bool repeated);
  // Files dragged outside the instance's windows go to the program there.
  void UpdateOutsideDrag();
  void UpdateCursor();
  void AutoRepeat();
  // Held longer than the first delay and the rate since the last click: a
  // synthesised release of the button goes through the queue now.
  void RepeatButton(TButton& button, TButton& other, bool physicallyDown, bool otherDown,
                    int32_t rate, TMouseAction release);
  void UpdateToolTip(bool eventDriven);
  void CloseToolTip();
  TViewWindow* OwnWindow() const;
  bool IsWindowShown() const;

  TPoint mMousePosition;
  TButton mLeftButton;
  TButton mRightButton;
  TButton mMiddleButton;
  uint64_t mLastEventTime;
  TToolTipState mToolTipState;
  TWeakPtr<TMainFrameView> mDragWindow;
  std::unique_ptr<TOutsideFileDrag> mpOutsideDrag;
};

// Sends an event the handlers make up (a repeated click, a repeated key)
// through the instance's queue now; made by the function, it is dropped
// when memory for it runs out.
template <typename TMake>
void SendSynthesisedEvent(const TMake& make) {
  TApplicationEventQueue* queue = TApplicationEventQueue::Instance();
  if (!queue) return;
  TApplicationEvent* event = nullptr;
  try {
    event = make();
  } catch (const TOutOfMemoryException&) {
    return;
  }
  queue->SendEvent(event);
}

}  // namespace velmora
