#include "foundation/system/Exceptions.h"

#include <atomic>

#include "foundation/memory/Memory.h"
#include "foundation/text/ProductMacros.h"

namespace velmora {

namespace {

std::atomic<TExceptionLogWriter> sLogWriter{nullptr};
std::atomic<TCrashHandlerHook> sCrashHandler{nullptr};
std::atomic<bool> sCrashFilterHandles{true};

TString& PreparedOutOfMemoryText() {
  static TString sText;
  return sText;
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
  PreparedOutOfMemoryText() = ExpandProductMacros(
      TString(u"Out of Memory! Please try to free up some memory and try again."));
}

void ReleaseOutOfMemoryMessage() { PreparedOutOfMemoryText().Clear(); }

void ThrowOutOfMemoryException() { throw TOutOfMemoryException(); }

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
