#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/events/KeyboardKey.h"

namespace velmora {

class TKeyStateTable;
class TWindow;

// The keyboard of one instance on X11. The raw key state changes come from
// the X server: the key events of the registered windows (each with the
// server's time stamp), or, in background mode (the editor inside a host
// that keeps the focus, with the pointer over the editor), the changes of
// the server's key map between two polls, so the host keeps its keys.
// Once per frame the changes become key events of the registered window
// that has the focus. It answers the layout's characters through XKB and
// the keys held now. GUI role only.
class TWinKeyboardHandler : public TSingleton<TWinKeyboardHandler>,
                            public TApplicationEventListener,
                            public TPlatformKeyboard {
 public:
  using TSingleton<TWinKeyboardHandler>::Instance;

  // The size of the change buffer: more changes in one frame are dropped.
  static constexpr int kBufferSize = 48;

  TWinKeyboardHandler();
  ~TWinKeyboardHandler() override;

  // ---- windows
  void AddWindow(TWindow* window, unsigned long handle, bool imeEnabled);
  // Removes every entry of the window with the handle; true when one was.
  bool RemoveWindow(TWindow* window, unsigned long handle);
  // Removes every entry of the window, also those others added for it
  // (plug-in editors for the main window): its native window went.
  void RemoveAllOfWindow(TWindow* window);
  bool ContainsWindow(TWindow* window) const;
  bool IsImeEnabled(TWindow* window) const;
  // Switching it off starts a new activation and drops the buffered keys.
  void SetImeEnabled(TWindow* window, bool enabled);
  // The registered window that has the focus (from the last registered
  // back), else the one whose top level has it; null when none.
  TWindow* TargetWindow() const;

  // ---- the source
  // A key event of one of our windows, by X key code.
  void AddKeyEvent(int xKeyCode, bool pressed, uint32_t serverTime);
  // The keyboard map or layout changed.
  void OnKeymapChanged();
  // Reads the buffered changes (or the key map's in background mode) and
  // dispatches them.
  void Poll();
  bool IsBackgroundMode() const { return mBackground; }
  // Whether a poll took the focused window as its target: keys buffered
  // before that are dropped.
  bool IsAcquired() const { return mAcquired && !mBackground; }

  // ---- live state
  // The scan codes held now (bit 7 of each byte).
  void ReadKeyStates(std::array<uint8_t, 256>& states) const;
  bool IsKeyDown(int32_t keyCode) const override;
  void FillKeyState(TKeyStateTable& table) const override;
  void ResyncKeyState() override;
  // Dispatches a key of a text message (input method, characters) with no
  // scan code current, so characters come from the key-to-scan table.
  void SendKeyEventFromMessage(TApplicationEvent* event);
  // A composed text: a press and release per unit, a line feed as Return;
  // other control characters type nothing.
  void DispatchComposedText(TWindow* window, const std::u16string& text, bool repeat = false);

  // ---- as a listener
  int32_t EventKindMask() const override { return kOtherEventKind; }
  bool HandleApplicationEvent(const TApplicationEvent& event) override;

  // ---- the layout
  char16_t CharacterForKeyCode(int32_t keyCode) const override;
  int32_t KeyCodeForCharacter(char16_t character) const override;
  int32_t CurrentModifiers() const override;

 private:
  struct TEntry {
    TWeakPtr<TWindow> mWindow;
    unsigned long mHandle = 0;
    bool mImeEnabled = false;
  };
  struct TItem {
    int mScanCode = 0;
    int mData = 0;
    uint32_t mTime = 0;
    uint32_t mSequence = 0;
  };

  const TEntry* TargetEntry(bool& background) const;
  // Takes the target: a new one (or mode) reads the live states into both
  // arrays and drops the buffer.
  void Acquire(const TEntry& entry, bool background);
  // The target window's handle is gone: nothing is acquired any more.
  void ForgetTarget(unsigned long handle);
  void ProcessItem(const TItem& item, const TEntry& target);
  int32_t ModifierMaskOf(const std::array<uint8_t, 256>& states) const;
  void DispatchKey(int scanCode, int32_t keyCode, int32_t modifiers, int32_t released,
                   TWindow* window);

  std::vector<TEntry> mEntries;
  std::array<uint8_t, 256> mCurrent{};
  std::array<uint8_t, 256> mReported{};
  std::array<TItem, kBufferSize> mBuffer{};
  int mBufferCount = 0;
  uint32_t mNextSequence = 1;
  uint32_t mActivationSequence = 0;
  unsigned long mTargetHandle = 0;
  bool mAcquired = false;
  bool mBackground = false;
  int mModifierMismatches = 0;
  bool mHoldsDisplay = false;
};

// ---- translation, process-wide
int32_t VirtualKeyToKeyCode(int virtualKey);
// The character the scan code types with the modifiers on the current
// layout and group; 0 for none and for control characters. The keypad's
// answers are fixed.
char16_t ScanCodeToCharacter(int scanCode, int32_t modifiers);
// Whether a modifier (1 Shift, 2 Control, 4 Alt) is held now.
bool IsModifierKeyDown(int32_t modifier);
int32_t AsyncModifierMask();
// A window of another process's plug-in editor, or one glued into a host.
bool IsForeignPluginWindow(unsigned long handle);
// The XKB group's layout writes right to left.
bool IsRightToLeftXkbLayout();
// Turns Caps Lock off when it is on.
void TurnCapsLockOff();
bool IsCapsLockOn();

}  // namespace velmora
