#pragma once

#include <cstdint>

#include "foundation/application/ApplicationEventQueue.h"
#include "gui/platform/events/KeyStateTable.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

// The application's keyboard handler of one view window and main frame:
// the keys held and delivered, the repeat of a held key outside text
// fields, the repair of lost releases against the polled keyboard and
// Escape during a drag. Each delivery falls into an undo step. Listens to
// the frame events for the repeat and to layout changes. GUI role only.
class TKeyboardEventHandler : public TBasicKeyboardEventHandler, public TApplicationEventListener {
 public:
  explicit TKeyboardEventHandler(TMainFrameView* mainFrame);
  ~TKeyboardEventHandler() override;

  void OnKeyboardEvent(const TKeyboardEvent& event) override;
  void OnWindowFocusGained() override;
  void OnWindowFocusLost() override;

  // Hands one key to the main frame.
  void DeliverKey(const TKeyboardKey& key, int32_t released, bool repeat);
  // Whether a repeat is due now; also checks the held keys against the
  // polled keyboard and releases keys whose release was lost.
  bool UpdateRepeat(bool onKeyEvent);
  // Once per frame: the synthesised repeats of the held keys.
  void RepeatTick();

  bool IsRepeatArmed() const { return mRepeatArmed; }
  const TKeyStateTable& HeldKeys() const { return mHeldKeys; }

  int32_t EventKindMask() const override { return kOtherEventKind; }
  bool HandleApplicationEvent(const TApplicationEvent& event) override;

 private:
  void SendKey(int32_t keyCode, int32_t modifiers, int32_t released);

  TKeyStateTable mHeldKeys;
  TKeyStateTable mDeliveredKeys;
  bool mRepeatArmed = false;
  TKeyboardKey mCurrentKey{kKeyCodeNone, kKeyModifierNone};
  int32_t mCurrentKeyReleased = 0;
  uint64_t mKeyActivityTime;
  uint64_t mRepeatTime;
  bool mStateMismatch = false;
  int32_t mMismatchCount = 0;
};

}  // namespace velmora
