/*
 * Answers the plug-in's host callbacks from fields of gHost that a test sets beforehand, and
 * queues its edit, display and I/O notifications. The queue is filled, searched and drained under
 * mLock, so notifications may arrive from another thread; the callback reads the other fields
 * without the lock.
 */
#include "FakeHost.h"

#include <chrono>
#include <cstring>

namespace velmora {

TFakeHost gHost;

void TFakeHost::Reset() {
  std::lock_guard<std::mutex> lock(mLock);
  mVersion = 2400;
  std::strcpy(mVendor, "Fake Host");
  std::strcpy(mProduct, "Fake Product");
  mGivesTimeInfo = false;
  mTimeInfo = {};
  mProcessLevel = 0;
  mNotifications.clear();
  mSizeWindow[0] = mSizeWindow[1] = 0;
}

// Swapping with an empty list hands over the notifications and empties the queue in one locked
// step, so none is lost or returned twice.
std::vector<THostNotification> TFakeHost::TakeNotifications() {
  std::lock_guard<std::mutex> lock(mLock);
  std::vector<THostNotification> taken;
  taken.swap(mNotifications);
  return taken;
}

bool TFakeHost::WaitFor(int32_t opcode, int ms) {
  std::unique_lock<std::mutex> lock(mLock);
  // The whole queue is searched and nothing is removed, so a notification that came before the
  // call satisfies the wait at once; take the old ones first to wait for a new one.
  return mNotified.wait_for(lock, std::chrono::milliseconds(ms), [this, opcode] {
    for (const THostNotification& notification : mNotifications) {
      if (notification.mOpcode == opcode) {
        return true;
      }
    }
    return false;
  });
}

vst::TIntPtr FakeHostCallback(vst::TEffect* effect, int32_t opcode, int32_t index, vst::TIntPtr value, void* ptr,
                              float opt) {
  switch (opcode) {
    case vst::kHostVersion:
      return gHost.mVersion;
    case vst::kHostGetVendorString:
      std::strcpy(static_cast<char*>(ptr), gHost.mVendor);
      return 1;
    case vst::kHostGetProductString:
      std::strcpy(static_cast<char*>(ptr), gHost.mProduct);
      return 1;
    case vst::kHostGetVendorVersion:
      return 7;
    case vst::kHostSizeWindow:
      gHost.mSizeWindow[0] = index;
      gHost.mSizeWindow[1] = value;
      return 1;
    case vst::kHostGetTime:
      return gHost.mGivesTimeInfo ? reinterpret_cast<vst::TIntPtr>(&gHost.mTimeInfo) : 0;
    case vst::kHostGetCurrentProcessLevel:
      return gHost.mProcessLevel;
    case vst::kHostAutomate:
    case vst::kHostBeginEdit:
    case vst::kHostEndEdit:
    case vst::kHostUpdateDisplay:
    case vst::kHostIoChanged: {
      std::lock_guard<std::mutex> lock(gHost.mLock);
      gHost.mNotifications.push_back({opcode, index, opt});
      gHost.mNotified.notify_all();
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace velmora
