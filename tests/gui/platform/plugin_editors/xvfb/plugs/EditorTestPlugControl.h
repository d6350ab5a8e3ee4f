#pragma once

// What the tests' VST 2 plug-in with an editor of its own does, set through
// its exported control record before the host opens it, and what its
// editor saw. Shared by the library and the tests; plain C layout.

#include <cstdint>

namespace velmora::VelmoraTest {

enum TEditorTestPlugRect : int32_t {
  // effEditGetRect gives no rectangle.
  kRectNone = 0,
  // Only once the editor is open.
  kRectWhenOpen = 1,
  kRectAlways = 2
};

struct TEditorTestPlugControl {
  // effGetVstVersion's answer.
  int32_t mVersion;
  int32_t mRectMode;
  int16_t mRight;
  int16_t mBottom;
  // Inside effEditOpen the editor asks the host for this size when not 0.
  int32_t mAskWidthInOpen;
  int32_t mAskHeightInOpen;
  // effEditIdle throws.
  int32_t mThrowInIdle;
  // effEditClose leaves the editor's window and connection alone: they go
  // when the plug-in is closed.
  int32_t mKeepWindowUntilClose;

  // ---- what it saw
  int64_t mSizeAnswerInOpen;
  // The window effEditOpen was given, and the one the editor made in it
  // on a connection of its own.
  uint64_t mParentWindow;
  uint64_t mEditorWindow;
  int32_t mOpenCalls;
  int32_t mCloseCalls;
  int32_t mTopCalls;
  int32_t mIdleCalls;
  // Read from the editor's connection in its idle calls.
  int32_t mPresses;
  int32_t mKeyPresses;
  int32_t mWheelCalls;
  float mLastWheel;
  float mParameters[4];
};

using TEditorTestPlugControlGetter = TEditorTestPlugControl* (*)();
constexpr const char* kEditorTestPlugControlSymbol = "VelmoraEditorTestPlugControl";

}  // namespace velmora::VelmoraTest
