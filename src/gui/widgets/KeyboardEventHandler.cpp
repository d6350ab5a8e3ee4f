/*
 * Delivers the keys of one window to its main frame and makes its own repeats for held keys. Two
 * tables carry the state: a key is marked as held before its delivery and as delivered after it,
 * so they differ while a delivery runs. Each frame RepeatTick asks UpdateRepeat whether a repeat
 * is due and sends the keys back through the window, where they arrive as repeated events. The
 * same check compares the held keys with the polled keyboard and delivers releases that never
 * came.
 */
#include "gui/widgets/KeyboardEventHandler.h"

#include <optional>

#include "document/nodes/DocumentRoot.h"
#include "document/undo/ActionRecord.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/widgets/MouseEventHandler.h"

namespace velmora {

namespace {

// A key held this long since the last key event starts repeating.
constexpr uint64_t kKeyRepeatDelayMs = 250;
// Frames in a row the held keys may disagree with the polled keyboard
// before the handler releases what it missed.
constexpr int32_t kMismatchFrames = 60;

// A start later than now counts as no time passed, instead of wrapping round to a huge unsigned
// number.
uint64_t MsSinceKey(uint64_t start) {
  const uint64_t now = TGuiEventTarget::Now();
  return now > start ? now - start : 0;
}

// Milliseconds between two repeats, despite the name: 40 without preferences. Zero or less makes a
// repeat due on every tick once the delay is over.
uint64_t KeyRepeatRate() {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  const int rate = prefs ? prefs->mKeyboardRepeatRate.Value() : 40;
  return static_cast<uint64_t>(rate > 0 ? rate : 0);
}

// An entry is zero while its key is down, since SetKeyDownState is given the released flag;
// IsArrayEntryZero thus reads as "is held" throughout.
bool AnyKeyDown(const TKeyStateTable& table) {
  for (int32_t code = 0; code < kKeyCodeCount; ++code) {
    if (table.IsArrayEntryZero(code)) return true;
  }
  return false;
}

TDocumentRoot* DocumentOf(const TMainFrameView* mainFrame) {
  const TViewWindow* window = mainFrame ? mainFrame->Window() : nullptr;
  return window ? window->DocumentRoot() : nullptr;
}

}  // namespace

TKeyboardEventHandler::TKeyboardEventHandler(TMainFrameView* mainFrame)
    : TBasicKeyboardEventHandler(mainFrame),
      mHeldKeys(&TGuiEventTarget::Now),
      mDeliveredKeys(&TGuiEventTarget::Now),
      mKeyActivityTime(TGuiEventTarget::Now()),
      mRepeatTime(mKeyActivityTime) {
  // Keys already down at the start count as held and as delivered.
  ReadKeyboardState(mHeldKeys);
  ReadKeyboardState(mDeliveredKeys);
}

TKeyboardEventHandler::~TKeyboardEventHandler() = default;

void TKeyboardEventHandler::OnKeyboardEvent(const TKeyboardEvent& event) {
  const TPtr<TKeyboardEventHandler> keep(this);
  const TKeyboardKey key = event.Key();
  const int32_t released = event.IsReleased();
  // Must come before the delivery: DeliverKey calls UpdateRepeat, which reads this table.
  mHeldKeys.SetKeyDownState(key.KeyCode(), released);
  const TPtr<TMainFrameView> mainFrame(MainFrame());
  if (IsDragging() && key.KeyCode() == kKeyCodeEscape && key.Modifiers() == kKeyModifierNone) {
    // Escape's release cancels a drag; its press does nothing.
    if (released) CancelDrag();
  } else if (mainFrame) {
    DeliverKey(key, released, event.IsRepeat());
  }
  mDeliveredKeys.SetKeyDownState(key.KeyCode(), released);
  TViewWindow* window = mainFrame ? mainFrame->Window() : nullptr;
  // Asked again here, because the delivery itself may have started or ended a drag.
  if (window && IsDragging() && key.IsModifierKey()) {
    // Control pressed or let go changes the drag's cursor before the mouse moves.
    if (auto* mouse = dynamic_cast<TMouseEventHandler*>(window->MouseEventHandler())) {
      mouse->UpdateDragCursor(CurrentDragOperation());
    }
  }
}

void TKeyboardEventHandler::DeliverKey(const TKeyboardKey& key, int32_t released, bool repeat) {
  const TPtr<TMainFrameView> mainFrame(MainFrame());
  if (!mainFrame) return;
  const TUndoManeuverScope step(DocumentOf(mainFrame.Get()));
  // Deliveries can nest, for example when a key command opens a modal window, so the outer key is
  // put back on every way out. A current key other than kKeyCodeNone tells OnWindowFocusGained
  // that a delivery is under way.
  const TKeyboardKey savedKey(mCurrentKey);
  const int32_t savedReleased = mCurrentKeyReleased;
  mCurrentKey.Assign(key);
  mCurrentKeyReleased = released;
  const TScopeExit restore([&] {
    mCurrentKey.Assign(savedKey);
    mCurrentKeyReleased = savedReleased;
  });
  // Called for its side effect, the restart of the repeat delay. Repeated events must not do this,
  // or each repeat would put off the next one by another 250 ms.
  if (!repeat) UpdateRepeat(true);
  if (key.IsModifierKey() && !repeat) mainFrame->SetModifierKeys(key.Modifiers());
  mainFrame->HandleKeyboardEvent(TKeyboardKey(key), released, repeat);
}

// With a rate of 40 and ticks 16 ms apart, a key held from time 0 first repeats on the tick at 256
// ms, then on every third tick, 48 ms apart.
bool TKeyboardEventHandler::UpdateRepeat(bool onKeyEvent) {
  const bool anyHeld = AnyKeyDown(mHeldKeys);
  if (onKeyEvent) mKeyActivityTime = TGuiEventTarget::Now();
  mRepeatArmed = anyHeld && MsSinceKey(mKeyActivityTime) >= kKeyRepeatDelayMs;
  const int32_t heldMask = mHeldKeys.ModifierFlagsFromKeyStates();
  // The keyboard is polled only on ticks, and only while a repeat is armed or the modifiers
  // disagree; otherwise the count of mismatches starts again from 0.
  if (!onKeyEvent && (mRepeatArmed || heldMask != CurrentModifierMask())) {
    TKeyStateTable polled(&TGuiEventTarget::Now);
    ReadKeyboardState(polled);
    if (polled.KeyStateTablesDiffer(mHeldKeys)) {
      mStateMismatch = true;
      ++mMismatchCount;
    } else {
      mStateMismatch = false;
      mMismatchCount = 0;
    }
    if (mMismatchCount >= kMismatchFrames) {
      // Cleared before the deliveries below, which call back into UpdateRepeat. That inner call
      // passes true and so cannot poll or repair again.
      mStateMismatch = false;
      mMismatchCount = 0;
      // Releases we never saw: the keys held here but up now.
      if (MainFrame()) {
        for (const int32_t code : mHeldKeys.PressedKeysFromKeyStates()) {
          if (!polled.IsArrayEntryZero(code)) DeliverKey(TKeyboardKey(code, heldMask), 1, false);
        }
      }
      // Keys that are down but were never seen going down are taken over silently, without a
      // delivered press.
      mHeldKeys = polled;
      mDeliveredKeys = polled;
      ResyncKeyboardState();
    }
  } else {
    mMismatchCount = 0;
  }
  if (!anyHeld && !onKeyEvent) {
    // While nothing is held both clocks follow the present, so idle time never counts towards a
    // repeat.
    mKeyActivityTime = mRepeatTime = TGuiEventTarget::Now();
    return false;
  }
  if (mRepeatArmed && MsSinceKey(mRepeatTime) >= KeyRepeatRate()) {
    mRepeatTime = TGuiEventTarget::Now();
    return true;
  }
  return onKeyEvent;
}

void TKeyboardEventHandler::RepeatTick() {
  const TPtr<TMainFrameView> mainFrame(MainFrame());
  TViewWindow* window = mainFrame ? mainFrame->Window() : nullptr;
  // Text fields that edit get the system's own repeat.
  if (!window || !window->HasSystemFocus() || !window->WantsImeDisabled()) {
    mRepeatArmed = false;
    return;
  }
  if (!UpdateRepeat(false)) return;
  window->OpenGestureStep(TViewWindow::kKeyGesture);
  const int32_t mask = mHeldKeys.ModifierFlagsFromKeyStates();
  for (const int32_t code : mHeldKeys.PressedKeysFromKeyStates()) {
    if (!IsProgramKeyDown(code)) continue;
    if (mRepeatArmed && mHeldKeys.IsArrayEntryZero(code)) {
      if (TKeyboardKey(code, mask).IsModifierKey()) continue;
      // Release first, then press: coming back as events they leave the key marked as held. The
      // other order would leave it marked as up and end the repeat.
      SendKey(code, mask, 1);
      SendKey(code, mask, 0);
    } else if (mHeldKeys.IsArrayEntryZero(code) && !mDeliveredKeys.IsArrayEntryZero(code)) {
      SendKey(code, mask, 0);
    }
  }
}

void TKeyboardEventHandler::SendKey(int32_t keyCode, int32_t modifiers, int32_t released) {
  const TMainFrameView* mainFrame = MainFrame();
  TViewWindow* window = mainFrame ? mainFrame->Window() : nullptr;
  if (!window) return;
  // The repeat comes back through the window like a key of the system.
  SendSynthesisedEvent(
      [&] { return new TKeyboardEvent(TKeyboardKey(keyCode, modifiers), released, true, window); });
}

void TKeyboardEventHandler::OnWindowFocusGained() {
  // Keys may have changed while another window had the focus, so both tables are read afresh.
  ReadKeyboardState(mHeldKeys);
  ReadKeyboardState(mDeliveredKeys);
  mRepeatArmed = false;
  mKeyActivityTime = TGuiEventTarget::Now();
  if (mCurrentKey.KeyCode() != kKeyCodeNone) {
    // A key command that opened a modal window: its delivery still ends
    // with the change it was delivering.
    mDeliveredKeys.SetKeyDownState(mCurrentKey.KeyCode(), mCurrentKeyReleased ? 0 : 1);
  }
}

void TKeyboardEventHandler::OnWindowFocusLost() {
  const int32_t mask = mHeldKeys.ModifierFlagsFromKeyStates();
  TMainFrameView* mainFrame = MainFrame();
  if (mask != kKeyModifierNone && mainFrame) mainFrame->SetModifierKeys(mask);
}

bool TKeyboardEventHandler::HandleApplicationEvent(const TApplicationEvent& event) {
  if (IsEventOf<TBeginOfNewFrameEvent>(event)) {
    const TMainFrameView* mainFrame = MainFrame();
    if (mainFrame && mainFrame->Window()) RepeatTick();
  } else if (IsEventOf<TKeyboardLanguageChangedEvent>(event)) {
    // Key names and characters follow the layout.
    if (TMainFrameView* mainFrame = MainFrame()) mainFrame->Invalidate();
  }
  return true;
}

}  // namespace velmora
