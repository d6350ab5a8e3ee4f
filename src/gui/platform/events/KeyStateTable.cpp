/*
 * Tracks which keys are down and how long after the time base each went down, and derives modifier
 * bits and a press-ordered list from that. SetKeyDownState writes both arrays together, and 0 in
 * mReleased means down. Down times count from mTimeBase, which ClearKeyStateTable moves, so times
 * from before and after a clear cannot be compared.
 */
#include "gui/platform/events/KeyStateTable.h"

#include <algorithm>

#include "foundation/threads/Timers.h"
#include "gui/platform/events/GuiPreferenceValues.h"

namespace velmora {

// mpClock is declared before mTimeBase and is therefore set first; the time base is read through
// it.
TKeyStateTable::TKeyStateTable(TClock clock)
    : mpClock(clock ? clock : &MillisecondClock), mTimeBase(mpClock()) {
  ClearKeyStateTable();
}

// Subtracts as 64-bit integers before narrowing, so a large clock reading does not use up the
// float's precision.
float TKeyStateTable::ElapsedMs() const { return static_cast<float>(mpClock() - mTimeBase); }

void TKeyStateTable::ClearKeyStateTable() {
  FillKeyStates(1);
  FillKeyDownTimes(0.0f);
  mTimeBase = mpClock();
}

void TKeyStateTable::SetKeyDownState(int32_t keyCode, int32_t released) {
  if (keyCode < 0 || keyCode >= kKeyCodeCount) {
    return;
  }
  mReleased[keyCode] = released;
  // Pressing a key that is already down stamps it anew: A at 10 ms, B at 20 and A again at 30 list
  // B before A.
  mDownTimes[keyCode] = released == 0 ? ElapsedMs() : 0.0f;
}

bool TKeyStateTable::IsArrayEntryZero(int32_t keyCode) const {
  return keyCode >= 0 && keyCode < kKeyCodeCount && mReleased[keyCode] == 0;
}

float TKeyStateTable::KeyDownTime(int32_t keyCode) const {
  return keyCode >= 0 && keyCode < kKeyCodeCount ? mDownTimes[keyCode] : 0.0f;
}

int32_t TKeyStateTable::ModifierFlagsFromKeyStates() const {
  const TGuiPreferenceValues* preferences = TGuiPreferenceValues::Instance();
  const bool rightSideCounts = !preferences || !preferences->UseRightSideModifiersAsMappableKeys();
  const auto down = [this, rightSideCounts](int32_t left, int32_t right) {
    return IsArrayEntryZero(left) || (rightSideCounts && IsArrayEntryZero(right));
  };
  int32_t modifiers = kKeyModifierNone;
  if (down(kKeyCodeLShift, kKeyCodeRShift)) modifiers |= kKeyModifierShift;
  if (down(kKeyCodeLAlt, kKeyCodeRAlt)) modifiers |= kKeyModifierAlt;
  if (down(kKeyCodeLMeta, kKeyCodeRMeta)) modifiers |= kKeyModifierWinKey;
  // Right Alt is read directly, whatever the preference: left Control with right Alt gives Alt
  // (4), or 0 where right-side keys do not count.
  if (down(kKeyCodeLControl, kKeyCodeRControl) && !IsArrayEntryZero(kKeyCodeRAlt)) {
    modifiers |= kKeyModifierControl;
  }
  return modifiers;
}

TList<int32_t> TKeyStateTable::PressedKeysFromKeyStates() const {
  TList<int32_t> pressed;
  for (int32_t code = 0; code < kKeyCodeCount; ++code) {
    if (mReleased[code] == 0) {
      pressed.Append(code);
    }
  }
  // Codes were appended in ascending order, and only a stable sort keeps that order for equal
  // times.
  std::stable_sort(pressed.begin(), pressed.end(),
                   [this](int32_t a, int32_t b) { return mDownTimes[a] < mDownTimes[b]; });
  return pressed;
}

bool TKeyStateTable::KeyStateTablesEqual(const TKeyStateTable& other) const {
  return std::equal(mReleased, mReleased + kKeyCodeCount, other.mReleased);
}

void TKeyStateTable::FillKeyStates(int32_t released) {
  std::fill(mReleased, mReleased + kKeyCodeCount, released);
}

void TKeyStateTable::FillKeyDownTimes(float time) {
  std::fill(mDownTimes, mDownTimes + kKeyCodeCount, time);
}

}  // namespace velmora
