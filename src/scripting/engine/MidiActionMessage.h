#pragma once

namespace velmora {

// What a script action is handed for one MIDI message.
struct TMidiActionMessage {
  enum TKind : int { kNothing = 0, kTrigger = 1, kAbsoluteValue = 2, kRelativeValue = 3 };

  int mKind = kNothing;
  // Velocity, controller value or decoded step; -1 when there is none.
  int mIntValue = -1;
  bool mBooleanValue = false;
  float mMinScaling = 0.0f;
  float mMaxScaling = 1.0f;

  // An absolute value triggers in its on state; triggers and relative
  // steps always do.
  bool IsTrigger() const { return mKind == kAbsoluteValue ? mBooleanValue : mKind != kNothing; }
  bool IsSwitch() const { return mKind == kAbsoluteValue || mKind == kRelativeValue; }
  bool IsRelativeValue() const { return mKind == kRelativeValue; }
  bool IsAbsoluteValue() const { return mKind == kAbsoluteValue; }
};

}  // namespace velmora
