#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "gui/platform/events/KeyboardKey.h"

namespace velmora {

// Which of the 137 key codes are down, and since when: kept by the keyboard
// handlers to tell modifiers and chords from the keys they saw.
class TKeyStateTable {
 public:
  // Milliseconds of a monotonic clock.
  using TClock = uint64_t (*)();

  // Every key up; the time base starts on the clock (null: the system's).
  explicit TKeyStateTable(TClock clock = nullptr);

  // Every key up, and the time base restarted.
  void ClearKeyStateTable();
  // 0 puts the key down now, anything else up. Codes outside the table are
  // ignored.
  void SetKeyDownState(int32_t keyCode, int32_t released);
  bool IsArrayEntryZero(int32_t keyCode) const;
  float KeyDownTime(int32_t keyCode) const;

  // The modifiers the keys down make, as TKeyModifier bits. Right-side keys
  // count unless the GUI preferences make them keys of their own; right Alt
  // always hides Control, which the system sends along with AltGr.
  int32_t ModifierFlagsFromKeyStates() const;
  // The codes down, earliest first; keys down at the same time by code.
  TList<int32_t> PressedKeysFromKeyStates() const;

  // Equal when the same keys are down, whenever they went down.
  bool KeyStateTablesEqual(const TKeyStateTable& other) const;
  bool KeyStateTablesDiffer(const TKeyStateTable& other) const {
    return !KeyStateTablesEqual(other);
  }

  void FillKeyStates(int32_t released);
  void FillKeyDownTimes(float time);

 private:
  float ElapsedMs() const;

  int32_t mReleased[kKeyCodeCount];
  float mDownTimes[kKeyCodeCount];
  TClock mpClock;
  uint64_t mTimeBase;
};

}  // namespace velmora
