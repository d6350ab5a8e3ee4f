#include "foundation/text/Exceptions.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "foundation/memory/Memory.h"
#include "foundation/memory/NeverDestroyed.h"

namespace velmora {

namespace {

std::atomic<TExceptionLogWriter> sLogWriter{nullptr};
std::atomic<TCrashHandlerHook> sCrashHandler{nullptr};
std::atomic<bool> sCrashFilterHandles{true};

TString& PreparedOutOfMemoryText() {
  static TNeverDestroyed<TString> sText;
  return *sText;
}

}  // namespace

TReadableException::TReadableException(const TString& message) : mMessage(message) {
  LogMessage(mMessage);
}

TReadableException::~TReadableException() = default;

const char* TReadableException::what() const noexcept {
  return mMessage.CString(kStringEncodingSystem);
}

namespace {

// Set while this thread logs an exception: an exception made by the
// logging itself (no memory left for the line) is not logged again, or an
// out-of-memory failure would raise itself without end.
thread_local bool tLoggingException = false;

}  // namespace

void TReadableException::LogMessage(const TString& message) {
  const TExceptionLogWriter writer = sLogWriter.load(std::memory_order_acquire);
  if (!writer || tLoggingException) return;
  tLoggingException = true;
  try {
    writer(TString(u"Exception"), message);
  } catch (...) {
    // Logging an exception never raises another one.
  }
  tLoggingException = false;
}

namespace {

// Prepared on the spot when the start-up did not. Without memory for it the
// text stays empty: preparing it must not raise the exception it is for.
const TString& OutOfMemoryText() {
  thread_local bool tPreparing = false;
  if (PreparedOutOfMemoryText().IsEmpty() && !tPreparing) {
    tPreparing = true;
    try {
      InitOutOfMemoryMessage();
    } catch (...) {
    }
    tPreparing = false;
  }
  return PreparedOutOfMemoryText();
}

}  // namespace

TOutOfMemoryException::TOutOfMemoryException() : TReadableException(OutOfMemoryText()) {}

void InitOutOfMemoryMessage() {
  // Names no product macro: the exceptions sit below the product data.
  PreparedOutOfMemoryText() = TString(u"Out of Memory! Please try to free up some memory and try again.");
}

void ReleaseOutOfMemoryMessage() { PreparedOutOfMemoryText().Clear(); }

void ThrowOutOfMemoryException() { throw TOutOfMemoryException(); }

void ThrowStackListFull() { throw TReadableException(u"Fatal error in a stack based list. Out of memory"); }

TString SystemErrorText(int errorCode) {
  char buffer[256];
  const char* message = strerror_r(errorCode, buffer, sizeof(buffer));
  TString text;
  text.FromMultiByte(message, kStringEncodingUtf8);
  text.Trim();
  text.LineBreaksToSpaces();
  return text.IsEmpty() ? TString(u"Unknown error") : text;
}

TString LastSystemErrorText() { return SystemErrorText(errno); }

void SetExceptionLogWriter(TExceptionLogWriter writer) {
  sLogWriter.store(writer, std::memory_order_release);
}

int CrashExceptionFilter() {
  if (const TCrashHandlerHook handler = sCrashHandler.load(std::memory_order_acquire)) handler();
  return sCrashFilterHandles.load(std::memory_order_acquire) ? 1 : 0;
}

void SetCrashHandlerPassThrough() { sCrashFilterHandles.store(false, std::memory_order_release); }

void SetCrashHandlerHook(TCrashHandlerHook hook) {
  sCrashHandler.store(hook, std::memory_order_release);
}

}  // namespace velmora
