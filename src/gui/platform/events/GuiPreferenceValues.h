#pragma once

#include "foundation/threads/Singleton.h"

namespace velmora {

// What the GUI platform reads of the application's GUI preferences. The
// newest living one of an instance is that instance's (Instance); while
// there is none, callers take the answers of "no preferences".
class TGuiPreferenceValues : public TGloballyAccessible<TGuiPreferenceValues> {
 public:
  virtual ~TGuiPreferenceValues() = default;
  // Right-side modifier keys are keys of their own, not modifiers.
  virtual bool UseRightSideModifiersAsMappableKeys() const = 0;
  // Windows behind a modal dialog are drawn darker.
  virtual bool VisualEffects() const = 0;
  // Caps Lock and Num Lock give a press and a release on every change.
  virtual bool CapsLockKeyWorkaround() const { return false; }
  // A hosted plug-in's editor keeps its keys instead of its owner.
  virtual bool EnableExternEditorKeyboardAccess() const { return false; }
  // The frames per second the GUI aims at; 0 for none.
  virtual int MaxFrameRate() const { return 0; }
};

}  // namespace velmora
