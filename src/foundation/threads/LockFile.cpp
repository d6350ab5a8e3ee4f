#include "foundation/threads/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace velmora {

// Holding is an exclusive advisory lock on the open file: other lock
// objects, in this process or another, can't take it while it is held.

TLockFile::TLockFile(const TString& path) : mPath(path) {}

TLockFile::~TLockFile() {
  if (mLocked) {
    Unlock();
  }
  if (mHandle != -1) {
    close(mHandle);
    mHandle = -1;
  }
}

bool TLockFile::Lock() {
  if (mLocked) {
    return true;
  }
  if (mHandle != -1) {
    close(mHandle);
    mHandle = -1;
  }
  const int handle = open(mPath.CString(kStringEncodingSystem), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (handle == -1) {
    return false;
  }
  if (flock(handle, LOCK_EX | LOCK_NB) != 0 || ftruncate(handle, 0) != 0) {
    close(handle);
    return false;
  }
  mHandle = handle;
  mLocked = true;
  return true;
}

bool TLockFile::IsLockedByOther() {
  if (mLocked) {
    return true;
  }
  const char* path = mPath.CString(kStringEncodingSystem);
  if (access(path, F_OK) != 0) {
    return false;
  }
  const int handle = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (handle == -1) {
    return true;
  }
  const bool held = flock(handle, LOCK_EX | LOCK_NB) != 0;
  close(handle);
  return held;
}

bool TLockFile::Unlock() {
  if (mHandle == -1) {
    return false;
  }
  const bool held = mLocked;
  if (held) {
    // Remove the name while the lock is still held, so nobody locks a file
    // that is about to vanish.
    unlink(mPath.CString(kStringEncodingSystem));
  }
  close(mHandle);
  mHandle = -1;
  mLocked = false;
  return held;
}

void WriteTextToStdout(const char* text) { std::puts(text ? text : ""); }

void WriteStringToStdout(const TString& text) {
  WriteTextToStdout(text.CString(kStringEncodingSystem));
}

}  // namespace velmora
