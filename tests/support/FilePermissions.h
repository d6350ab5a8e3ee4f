#pragma once

#include <dirent.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora {

namespace VelmoraTest {

// For its scope the calling thread meets file permissions as a user does:
// a test run as root drops the two capabilities that let root read and
// search any folder from its effective set (they stay permitted and come
// back at the end). Other threads keep theirs.
class TFilePermissionsApply {
 public:
  TFilePermissionsApply() {
    if (geteuid() != 0) {
      mActive = true;
      return;
    }
    mHeader.version = _LINUX_CAPABILITY_VERSION_3;
    mHeader.pid = 0;
    if (syscall(SYS_capget, &mHeader, mSaved) != 0) return;
    __user_cap_data_struct dropped[2] = {mSaved[0], mSaved[1]};
    dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    mChanged = syscall(SYS_capset, &mHeader, dropped) == 0;
    mActive = mChanged;
  }
  ~TFilePermissionsApply() {
    if (mChanged) syscall(SYS_capset, &mHeader, mSaved);
  }
  TFilePermissionsApply(const TFilePermissionsApply&) = delete;
  TFilePermissionsApply& operator=(const TFilePermissionsApply&) = delete;

  bool Active() const { return mActive; }

 private:
  __user_cap_header_struct mHeader{};
  __user_cap_data_struct mSaved[2]{};
  bool mChanged = false;
  bool mActive = false;
};

}  // namespace VelmoraTest

}  // namespace velmora
