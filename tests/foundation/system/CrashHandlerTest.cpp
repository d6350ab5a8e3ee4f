#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/files/TestPaths.h"
#include "foundation/system/CrashHandler.h"
#include "foundation/text/Exceptions.h"
#include "foundation/system/Log.h"

namespace velmora {

namespace {

// A page nobody may read.
volatile int* ForbiddenAddress() {
  static void* sPage = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<volatile int*>(sPage);
}

__attribute__((noinline)) int ReadForbidden() { return *ForbiddenAddress(); }

volatile bool sKeepRecursing = true;

__attribute__((noinline)) int Recurse(int depth) {
  if (!sKeepRecursing) return 0;
  volatile char padding[1024];
  padding[0] = char(depth);
  return Recurse(depth + 1) + padding[0];
}

void HostHandler(int) { _exit(42); }

enum TFault { kReadForbidden, kSendSignal, kOverflowStack, kAfterGuardedFault };

// Runs the fault in a child that logs to `folder`, with the host's handler
// (or the system's default) installed before ours; the child's wait status.
int RunCrashingChild(const std::string& folder, TFault fault, bool hostHandler) {
  const pid_t child = fork();
  if (child == 0) {
    struct sigaction host = {};
    host.sa_handler = hostHandler ? &HostHandler : SIG_DFL;
    sigemptyset(&host.sa_mask);
    sigaction(SIGSEGV, &host, nullptr);
    SetLog(new TLog(T(folder), TString(u"Log.txt")));
    TCrashHandler::Install();
    if (fault == kReadForbidden) {
      ReadForbidden();
    } else if (fault == kSendSignal) {
      raise(SIGSEGV);
    } else if (fault == kAfterGuardedFault) {
      // A guard takes its own fault only; the next one reaches the host.
      if (!TCrashHandler::RunGuarded([] { ReadForbidden(); })) {
        ReadForbidden();
      }
    } else {
      Recurse(0);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  size_t from = 0;
  while ((from = text.find(start, from)) != std::string::npos) {
    const size_t end = text.find_first_of("\r\n", from);
    lines.push_back(text.substr(from, end - from));
    from = end;
  }
  return lines;
}

}  // namespace

TEST(CrashHandlerTest, CrashingChildLogsTheSignalAndItsStackThenGoesOnAsBefore) {
  const struct {
    const char* mWhat;
    TFault mFault;
    bool mHostHandler;
  } cases[] = {
      {"fault, default behind", kReadForbidden, false},
      {"sent signal, default behind", kSendSignal, false},
      {"fault, host handler behind", kReadForbidden, true},
      {"stack overflow, default behind", kOverflowStack, false},
      {"fault after a guarded one, default behind", kAfterGuardedFault, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.mWhat);
    const std::string folder = VelmoraTest::MakeTempFolder("crash-" + std::to_string(&test - cases)) + "/";
    const int status = RunCrashingChild(folder, test.mFault, test.mHostHandler);
    if (test.mHostHandler) {
      // The host's handler got the fault after us.
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 42);
    } else {
      // The process ended as it would have without us.
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    }

    const std::string log = ReadWholeFile(folder + "Log.txt");
    EXPECT_NE(log.find("CrashLog: Handling Exception! Code : B\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CrashLog: Signal SIGSEGV at address 0x"), std::string::npos) << log;
    const std::vector<std::string> frames = LinesStartingWith(log, "CrashLog: 0x");
    ASSERT_GE(frames.size(), 2u) << log;
    EXPECT_FALSE(LinesStartingWith(log, "CrashLog: Module 0x").empty()) << log;
    if (test.mFault == kReadForbidden) {
      // The trace starts at the faulting instruction, not in the handler.
      const uintptr_t first = strtoull(frames[0].c_str() + strlen("CrashLog: "), nullptr, 16);
      const uintptr_t function = reinterpret_cast<uintptr_t>(&ReadForbidden);
      EXPECT_GE(first, function) << frames[0];
      EXPECT_LT(first, function + 256) << frames[0];
    }
  }
}

TEST(CrashHandlerTest, GuardsTakeTheFaultsAndExceptionsOfTheirOwnThread) {
  TCrashHandler::Install();
  const struct {
    const char* mWhat;
    void (*mBody)();
    int mSignal;
  } cases[] = {
      {"bad access", [] { ReadForbidden(); }, SIGSEGV},
      {"illegal instruction", [] { __builtin_trap(); }, SIGILL},
      {"arithmetic fault", [] { raise(SIGFPE); }, SIGFPE},
      {"bus error", [] { raise(SIGBUS); }, SIGBUS},
      {"exception", [] { throw std::runtime_error("thrown"); }, 0},
      {"nothing", [] {}, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.mWhat);
    int signal = -1;
    EXPECT_EQ(TCrashHandler::RunGuarded(test.mBody, &signal), std::string(test.mWhat) == "nothing");
    EXPECT_EQ(signal, test.mSignal);
  }
  // The inner guard takes the fault; the outer one goes on.
  int steps = 0;
  EXPECT_TRUE(TCrashHandler::RunGuarded([&] {
    ++steps;
    EXPECT_FALSE(TCrashHandler::RunGuarded([] { ReadForbidden(); }));
    ++steps;
  }));
  EXPECT_EQ(steps, 2);
  // Each thread has guards of its own.
  std::thread other([] { EXPECT_FALSE(TCrashHandler::RunGuarded([] { ReadForbidden(); })); });
  other.join();
  TCrashHandler::Remove();
}

// A thread made by someone else (a host) has no alternate signal stack of
// ours, and a fault that ran its stack out finds no room for a handler on
// it: the guard gives the thread a stack once, and keeps one the thread
// already had.
TEST(CrashHandlerTest, GuardsOnAnyThreadTakeAStackOverflow) {
  TCrashHandler::Install();
  std::thread host([] {
    stack_t before = {};
    ASSERT_EQ(sigaltstack(nullptr, &before), 0);
    for (int round = 0; round < 2; ++round) {
      int signal = 0;
      EXPECT_FALSE(TCrashHandler::RunGuarded([] { Recurse(0); }, &signal)) << round;
      EXPECT_EQ(signal, SIGSEGV) << round;
    }
    stack_t after = {};
    ASSERT_EQ(sigaltstack(nullptr, &after), 0);
    EXPECT_FALSE(after.ss_flags & SS_DISABLE);
    if (!(before.ss_flags & SS_DISABLE)) {
      EXPECT_EQ(after.ss_sp, before.ss_sp);
    }
  });
  host.join();
  TCrashHandler::Remove();
}

struct sigaction sOursBehind = {};

void HandOnToOurs(int signal, siginfo_t* info, void* context) {
  sOursBehind.sa_sigaction(signal, info, context);
}

TEST(CrashHandlerTest, AGuardStaysArmedAfterAFaultAHandlerInFrontHandedOn) {
  TCrashHandler::Install();
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &sOursBehind), 0);
  // A host's handler installed after ours, blocking every signal while it
  // runs, hands the fault on.
  struct sigaction front = {};
  front.sa_sigaction = &HandOnToOurs;
  front.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&front.sa_mask);
  struct sigaction before = {};
  ASSERT_EQ(sigaction(SIGSEGV, &front, &before), 0);
  EXPECT_FALSE(TCrashHandler::RunGuarded([] { ReadForbidden(); }));
  // A fault signal left blocked would make the next fault end the process.
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  const bool blocked = sigismember(&mask, SIGSEGV) == 1;
  sigset_t segv;
  sigemptyset(&segv);
  sigaddset(&segv, SIGSEGV);
  pthread_sigmask(SIG_UNBLOCK, &segv, nullptr);
  sigaction(SIGSEGV, &before, nullptr);
  TCrashHandler::Remove();
  EXPECT_FALSE(blocked);
}

TEST(CrashHandlerTest, FramesNameTheirFunctionOrThreeQuestionMarks) {
  void* terminate = dlsym(RTLD_DEFAULT, "_ZSt9terminatev");
  ASSERT_NE(terminate, nullptr);
  const struct {
    const void* mAddress;
    std::string mText;
  } cases[] = {
      {reinterpret_cast<const void*>(0x10), "0x10: ??? +00000"},
      {static_cast<char*>(terminate) + 4, "std::terminate() +00004"},
  };
  for (const auto& test : cases) {
    char line[4096];
    TCrashHandler::FormatStackTraceLine(line, sizeof(line), test.mAddress);
    char address[32];
    snprintf(address, sizeof(address), "%p: ", test.mAddress);
    const std::string expected = test.mText.rfind("0x", 0) == 0 ? test.mText : address + test.mText;
    EXPECT_EQ(std::string(line), expected);
  }
}

TEST(CrashHandlerTest, InstallsOverThePreviousHandlersAndPutsThemBack) {
  const std::string folder = VelmoraTest::MakeTempFolder("crash-install") + "/";
  struct sigaction before = {};
  sigaction(SIGBUS, nullptr, &before);

  SetLog(new TLog(T(folder), TString(u"Log.txt")));
  TCrashHandler::Install();
  TCrashHandler::Install();
  EXPECT_TRUE(TCrashHandler::IsInstalled());
  // The C library may add flags of its own (SA_RESTORER) to any action it
  // installs: only the handler and the flags the handler asks for count.
  constexpr int kHandlerFlags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  struct sigaction installed = {};
  sigaction(SIGBUS, nullptr, &installed);
  EXPECT_EQ(installed.sa_flags & kHandlerFlags, kHandlerFlags);
  EXPECT_NE(reinterpret_cast<void*>(installed.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));

  // Guarded code's filter without a fault writes the calling thread's stack.
  EXPECT_EQ(CrashExceptionFilter(), 1);
  std::thread([] {
    TCrashHandler::PrepareThread();
    stack_t stack = {};
    sigaltstack(nullptr, &stack);
    EXPECT_FALSE(stack.ss_flags & SS_DISABLE);
  }).join();

  TCrashHandler::Remove();
  EXPECT_FALSE(TCrashHandler::IsInstalled());
  struct sigaction after = {};
  sigaction(SIGBUS, nullptr, &after);
  EXPECT_EQ(after.sa_flags & kHandlerFlags, before.sa_flags & kHandlerFlags);
  EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));
  SetLog(nullptr);

  const std::string log = ReadWholeFile(folder + "Log.txt");
  EXPECT_NE(log.find("CrashLog: Handling Exception! Code : 0\r\n"), std::string::npos) << log;
  EXPECT_FALSE(LinesStartingWith(log, "CrashLog: 0x").empty()) << log;
}

}  // namespace velmora
