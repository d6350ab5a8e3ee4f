#include "foundation/system/CrashHandler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/text/Exceptions.h"
#include "foundation/system/Log.h"

namespace velmora {

namespace {

const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kFaultSignalCount = sizeof(kFaultSignals) / sizeof(kFaultSignals[0]);
constexpr int kMaxFrames = 64;
constexpr int kMaxLoggedFaults = 8;
constexpr size_t kLineBytes = 4096;

struct sigaction sPreviousActions[kFaultSignalCount];
std::atomic<bool> sInstalled{false};
std::atomic<bool> sSymbolsReady{false};

// The fault being handled; one at a time in the process. A second thread
// that faults meanwhile, or a fault inside the handler, goes straight on to
// the previous handler.
std::atomic<bool> sHandling{false};
int sFaultSignal = 0;
const siginfo_t* sFaultInfo = nullptr;
const void* sFaultContext = nullptr;
std::atomic<int> sLoggedFaults{0};

// The calling thread's innermost guard.
thread_local TFaultGuard* tpGuard = nullptr;

int SignalIndex(int signal) {
  for (int i = 0; i < kFaultSignalCount; ++i) {
    if (kFaultSignals[i] == signal) {
      return i;
    }
  }
  return -1;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

void RunCrashHook() { TCrashHandler::HandleException(sFaultSignal, sFaultInfo, sFaultContext); }

// Hands the fault to whoever had the signal before us. With the system's
// default the process ends as it would have: a fault of the code comes back
// when the instruction runs again; a sent signal is sent again.
void HandOn(int signal, siginfo_t* info, void* context) {
  const int index = SignalIndex(signal);
  const struct sigaction& previous = sPreviousActions[index < 0 ? 0 : index];
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // An ignored fault would only run into itself again: default.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  if (!info || info->si_code <= 0) {
    raise(signal);
  }
}

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
  // A guarded call takes its own faults: back to where it started.
  if (TFaultGuard* pGuard = tpGuard) {
    pGuard->mSignal = signal;
    // The jump keeps the mask: a handler that handed the fault on to ours
    // may have blocked the fault signals, and a blocked fault ends the
    // process. Unblocking costs a system call on this road only.
    sigset_t faults;
    sigemptyset(&faults);
    for (int faultSignal : kFaultSignals) {
      sigaddset(&faults, faultSignal);
    }
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
    siglongjmp(pGuard->mJump, 1);
  }
  const int savedErrno = errno;
  bool idle = false;
  if (sHandling.compare_exchange_strong(idle, true)) {
    // A handler that returns on a fault it did not mend sees it again; the
    // log takes the first few only.
    if (sLoggedFaults.fetch_add(1) < kMaxLoggedFaults) {
      sFaultSignal = signal;
      sFaultInfo = info;
      sFaultContext = context;
      CrashExceptionFilter();  // runs our hook, which logs
      sFaultSignal = 0;
      sFaultInfo = nullptr;
      sFaultContext = nullptr;
    }
    sHandling.store(false);
  }
  errno = savedErrno;
  HandOn(signal, info, context);
}

// The alternate stacks we give threads, each freed when its thread ends
// through a thread key: a thread-local object with a destructor would be
// registered by an allocation on the thread's first guarded call, which
// may be a host's audio thread.
constexpr size_t kAlternateStackBytes = 64 * 1024;
pthread_key_t sAlternateStackKey;
std::once_flag sAlternateStackKeyMade;
std::atomic<bool> sAlternateStackKeyValid{false};

void FreeAlternateStack(void* memory) {
  stack_t current = {};
  if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  munmap(memory, kAlternateStackBytes);
}

void MakeAlternateStackKey() {
  std::call_once(sAlternateStackKeyMade, [] {
    sAlternateStackKeyValid.store(
        pthread_key_create(&sAlternateStackKey, &FreeAlternateStack) == 0);
  });
}

// Whether the calling thread was looked at; plain data, no destructor.
thread_local bool tAlternateStackChecked = false;

// Looks once per thread: later calls cost nothing, so every guarded call
// can make sure of it.
void PrepareAlternateStack() {
  // Until the handlers are installed there is nothing to run on it.
  if (tAlternateStackChecked || !sAlternateStackKeyValid.load(std::memory_order_acquire)) {
    return;
  }
  tAlternateStackChecked = true;
  stack_t current = {};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) {
    return;  // ours already, or the host's (or a sanitizer's) is in place
  }
  void* memory =
      mmap(nullptr, kAlternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    return;
  }
  stack_t stack = {};
  stack.ss_sp = memory;
  stack.ss_size = kAlternateStackBytes;
  if (sigaltstack(&stack, nullptr) != 0 || pthread_setspecific(sAlternateStackKey, memory) != 0) {
    FreeAlternateStack(memory);
  }
}

// The instruction pointer of the faulting frame.
const void* FaultAddress(const void* context) {
  if (!context) {
    return nullptr;
  }
  const ucontext_t* state = static_cast<const ucontext_t*>(context);
  return reinterpret_cast<const void*>(state->uc_mcontext.gregs[REG_RIP]);
}

}  // namespace

void TCrashHandler::EnterGuard(TFaultGuard& guard) {
  // A stack overflow in the guarded code can only be caught on a stack of
  // its own, and guarded calls come on threads we never made (a host's).
  PrepareAlternateStack();
  guard.mpOuter = tpGuard;
  guard.mSignal = 0;
  tpGuard = &guard;
}

void TCrashHandler::LeaveGuard(TFaultGuard& guard) { tpGuard = guard.mpOuter; }

void TCrashHandler::Install() {
  if (sInstalled.exchange(true)) {
    return;
  }
  InitSymbolHandler();
  PrepareThread();
  SetCrashHandlerHook(&RunCrashHook);
  for (int i = 0; i < kFaultSignalCount; ++i) {
    struct sigaction action = {};
    action.sa_sigaction = &OnFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(kFaultSignals[i], &action, &sPreviousActions[i]);
  }
}

void TCrashHandler::Remove() {
  if (!sInstalled.exchange(false)) {
    return;
  }
  for (int i = 0; i < kFaultSignalCount; ++i) {
    struct sigaction current = {};
    if (sigaction(kFaultSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
        current.sa_sigaction == &OnFaultSignal) {
      sigaction(kFaultSignals[i], &sPreviousActions[i], nullptr);
    }
  }
  SetCrashHandlerHook(nullptr);
}

bool TCrashHandler::IsInstalled() { return sInstalled.load(); }

void TCrashHandler::PrepareThread() {
  MakeAlternateStackKey();
  PrepareAlternateStack();
}

void TCrashHandler::InitSymbolHandler() {
  if (sSymbolsReady.exchange(true)) {
    return;
  }
  // The first stack walk loads the unwinder, which allocates: do it now
  // rather than inside a fault.
  void* frames[2];
  backtrace(frames, 2);
}

void TCrashHandler::HandleException(int signal, const siginfo_t* info, const void* context) {
  InitSymbolHandler();
  TLog::Log("CrashLog", "Handling Exception! Code : %X", unsigned(signal));
  if (signal != 0) {
    TLog::Log("CrashLog", "Signal %s at address %p", SignalName(signal), info ? info->si_addr : nullptr);
  }
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  // Our own frames and the signal trampoline come first; the trace starts at
  // the faulting instruction when the walk found it.
  int first = 1;
  if (const void* fault = FaultAddress(context)) {
    for (int i = 0; i < count; ++i) {
      if (frames[i] == fault) {
        first = i;
        break;
      }
    }
  }
  if (first < count) {
    WriteStackTrace(frames + first, count - first);
  }
}

void TCrashHandler::WriteStackTrace(void* const* addresses, int count) {
  char line[kLineBytes];
  for (int i = 0; i < count; ++i) {
    FormatStackTraceLine(line, sizeof(line), addresses[i]);
    TLog::Log("CrashLog", "%s", line);
  }
  // Where each module lay, so that the "???" frames can be looked up later.
  const void* modules[kMaxFrames];
  int moduleCount = 0;
  for (int i = 0; i < count && moduleCount < kMaxFrames; ++i) {
    Dl_info module = {};
    if (!dladdr(addresses[i], &module) || !module.dli_fbase) {
      continue;
    }
    bool seen = false;
    for (int m = 0; m < moduleCount && !seen; ++m) {
      seen = modules[m] == module.dli_fbase;
    }
    if (!seen) {
      modules[moduleCount++] = module.dli_fbase;
      TLog::Log("CrashLog", "Module %p: %s", module.dli_fbase, module.dli_fname ? module.dli_fname : "???");
    }
  }
}

void TCrashHandler::FormatStackTraceLine(char* buffer, size_t size, const void* address) {
  Dl_info symbol = {};
  const char* name = "???";
  uint32_t offset = 0;
  char* demangled = nullptr;
  if (dladdr(address, &symbol) && symbol.dli_sname && symbol.dli_saddr) {
    int status = -1;
    demangled = abi::__cxa_demangle(symbol.dli_sname, nullptr, nullptr, &status);
    name = status == 0 && demangled ? demangled : symbol.dli_sname;
    offset = uint32_t(static_cast<const char*>(address) - static_cast<const char*>(symbol.dli_saddr));
  }
  snprintf(buffer, size, "%p: %s +%05X", address, name, offset);
  free(demangled);
}

}  // namespace velmora
