#pragma once

#include "foundation/text/String.h"

namespace velmora {

// A file that one process holds exclusively, to tell other processes that
// it is busy (for example a shared cache being written).
class TLockFile {
 public:
  explicit TLockFile(const TString& path);
  ~TLockFile();
  TLockFile(const TLockFile&) = delete;
  TLockFile& operator=(const TLockFile&) = delete;

  // Creates (or replaces) the file and holds it; true on success.
  bool Lock();
  // True when this object holds the lock, or when another process (or
  // another lock object) holds the existing file.
  bool IsLockedByOther();
  // Closes the file; deletes it and returns true when this object held it.
  bool Unlock();

  bool IsLocked() const { return mLocked; }

 private:
  int mHandle = -1;
  bool mLocked = false;
  TString mPath;
};

// Writes the text and a line end to the standard output.
void WriteTextToStdout(const char* text);
// The same for a string, converted to the system's 8-bit encoding.
void WriteStringToStdout(const TString& text);

}  // namespace velmora
