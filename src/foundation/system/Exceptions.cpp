#include "foundation/system/Exceptions.h"

#include <atomic>

#include "foundation/memory/Memory.h"
#include "foundation/text/ProductMacros.h"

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

void TReadableException::LogMessage(const TString& message) {
  const TExceptionLogWriter writer = sLogWriter.load(std::memory_order_acquire);
  if (!writer) return;
  try {
    writer(TString(u"Exception"), message);
  } catch (...) {
    // Logging an exception never raises another one.
  }
}

namespace {

const TString& OutOfMemoryText() {
  if (PreparedOutOfMemoryText().IsEmpty()) InitOutOfMemoryMessage();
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
