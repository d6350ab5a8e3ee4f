#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/vst/VstAbi.h"

namespace velmora {

// The host side of the shell tests: answers the callbacks the shell makes
// and records the notifications it sends.
struct THostNotification {
  int32_t mOpcode;
  int32_t mIndex;
  float mValue;
  bool operator==(const THostNotification& other) const {
    return mOpcode == other.mOpcode && mIndex == other.mIndex && mValue == other.mValue;
  }
};

struct TFakeHost {
  vst::TIntPtr mVersion = 2400;
  char mVendor[64] = "Fake Host";
  char mProduct[64] = "Fake Product";
  bool mGivesTimeInfo = false;
  vst::TTimeInfo mTimeInfo = {};
  vst::TIntPtr mProcessLevel = 0;
  std::mutex mLock;
  std::vector<THostNotification> mNotifications;
  // The last size the editor asked its window for, width and height.
  vst::TIntPtr mSizeWindow[2] = {0, 0};

  void Reset();
  std::vector<THostNotification> TakeNotifications();
  // Waits until a notification of the opcode arrived; false after `ms`.
  bool WaitFor(int32_t opcode, int ms);
  std::condition_variable mNotified;
};

extern TFakeHost gHost;

vst::TIntPtr FakeHostCallback(vst::TEffect* effect, int32_t opcode, int32_t index, vst::TIntPtr value, void* ptr,
                              float opt);

}  // namespace velmora
