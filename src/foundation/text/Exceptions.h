#pragma once

#include <exception>

#include "foundation/text/String.h"

namespace velmora {

// The exception that the system's own code raises for ordinary failures. Its
// message is meant for the user and is written to the log when the exception
// is made, so that failures show in the log even when a caller swallows them.
// Copies share the message and are not logged again.
class TReadableException : public std::exception {
 public:
  explicit TReadableException(const TString& message);
  TReadableException(const TReadableException& other) = default;
  TReadableException& operator=(const TReadableException& other) = default;
  ~TReadableException() override;

  const TString& Message() const { return mMessage; }
  // The message as 8-bit text in the system code page; the pointer lives in
  // the caller's rotating conversion buffers (see TString::CString).
  const char* what() const noexcept override;

  // Writes the message under the topic "Exception" when a log exists.
  static void LogMessage(const TString& message);

 private:
  TString mMessage;
};

// The allocation failure. Its message is the prepared out-of-memory text,
// shared, so raising it allocates no characters.
class TOutOfMemoryException : public TReadableException {
 public:
  TOutOfMemoryException();
};

// The text of the calling thread's last error (errno): tabs as two blanks,
// trimmed, line breaks as blanks; "Unknown error" when there is none.
TString LastSystemErrorText();
TString SystemErrorText(int errorCode);

// Prepares and releases the out-of-memory text (system start and shutdown).
// An exception raised before the preparation prepares the text itself.
void InitOutOfMemoryMessage();
void ReleaseOutOfMemoryMessage();

// The log installs this at its start and removes it (null) at its end.
// Failures inside the writer must not raise.
using TExceptionLogWriter = void (*)(const TString& topic, const TString& message);
void SetExceptionLogWriter(TExceptionLogWriter writer);

// Filter of guarded top-level code: runs the crash handler on the current
// failure, then answers 1 (run the guarded code's handler) until
// SetCrashHandlerPassThrough was called, 0 afterwards.
int CrashExceptionFilter();
void SetCrashHandlerPassThrough();
// The crash handler installs itself here; null runs nothing.
using TCrashHandlerHook = void (*)();
void SetCrashHandlerHook(TCrashHandlerHook hook);

}  // namespace velmora
