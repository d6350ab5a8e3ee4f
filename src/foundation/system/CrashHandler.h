#pragma once

#include <csetjmp>
#include <csignal>
#include <cstddef>

namespace velmora {

// Writes what is known about a fault (invalid memory access, bus error,
// arithmetic fault, illegal instruction) to the log under "CrashLog" before
// the process goes on as it would have without us: the signal and a stack
// trace of the faulting thread, one line per frame with function name and
// offset. The handlers run on an alternate stack, so that a stack overflow
// can be logged too, and hand the fault on to the handler the host had
// installed before (or to the system's default).
// One guarded stretch of a thread (see TCrashHandler::RunGuarded). Guards
// nest; the innermost one of the faulting thread takes the fault.
struct TFaultGuard {
  sigjmp_buf mJump;
  TFaultGuard* mpOuter = nullptr;
  volatile int mSignal = 0;
};

class TCrashHandler {
 public:
  // Runs body. A fault signal raised on the calling thread while it runs
  // (with the handlers installed), or an exception it throws, ends it:
  // the answer is then false and `signal` holds the fault's signal (0 for
  // an exception). Frames the fault skips are not unwound, so only foreign
  // code that owns nothing of ours may run inside. A stack overflow is a
  // fault like others: the thread's first guard gives it an alternate
  // signal stack when it has none (a system call that once). The jump keeps
  // no signal mask: entering and leaving make no system call after that.
  template <typename TBody>
  static bool RunGuarded(TBody&& body, int* signal = nullptr) noexcept {
    TFaultGuard guard;
    EnterGuard(guard);
    if (sigsetjmp(guard.mJump, 0) != 0) {
      LeaveGuard(guard);
      if (signal) {
        *signal = guard.mSignal;
      }
      return false;
    }
    bool completed = true;
    try {
      body();
    } catch (...) {
      completed = false;
    }
    LeaveGuard(guard);
    if (signal) {
      *signal = 0;
    }
    return completed;
  }
  static void EnterGuard(TFaultGuard& guard);
  static void LeaveGuard(TFaultGuard& guard);

  // Installs the signal handlers (keeping the previous ones to hand on to)
  // and the crash filter's hook, and prepares the calling thread. Installing
  // twice changes nothing.
  static void Install();
  // Puts the previous handlers back where ours are still installed.
  static void Remove();
  static bool IsInstalled();

  // Gives the calling thread an alternate signal stack when it has none; it
  // is freed when the thread ends. Entering a guard does it too.
  static void PrepareThread();

  // Logs the fault: "Handling Exception! Code : %X" with the signal number,
  // the signal's name and address, then the stack trace from the faulting
  // frame on. Without a fault (a filter called by guarded code) the calling
  // thread's stack is written. Never throws.
  static void HandleException(int signal, const siginfo_t* info, const void* context);

  // The symbol support is readied once, outside any fault where possible.
  static void InitSymbolHandler();
  // One log line per address.
  static void WriteStackTrace(void* const* addresses, int count);
  // "%p: %s +%05X": the address, its function ("???" with offset 0 when the
  // address lies in no known symbol) and the offset into it.
  static void FormatStackTraceLine(char* buffer, size_t size, const void* address);
};

}  // namespace velmora
