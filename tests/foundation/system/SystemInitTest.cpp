#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/files/Directory.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/threads/Timers.h"
#include "foundation/files/TestPaths.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

class TFlagCommand : public TCommand {
 public:
  explicit TFlagCommand(bool& flag) : mFlag(flag) {}
  void Execute() override { mFlag = true; }

 private:
  bool& mFlag;
};

// A host's own static object: this file is linked before the libraries, so
// it is made before their static objects and goes after them at exit. Once
// armed it asks the selected instance's table for the thread manager, as the
// release of every counted object does.
struct TLateTableUser {
  bool mArmed = false;
  ~TLateTableUser() {
    if (mArmed && !TThreadManager::Instance()) _exit(3);
  }
} sLateTableUser;

// The instance a host never closes.
TTestPluginInstance* sOpenInstance = nullptr;

}  // namespace

TEST(SystemInitTest, TwoInstancesThenAgain) {
  ASSERT_EQ(TLog::Instance(), nullptr);
  ASSERT_EQ(TThreadManager::Instance(), nullptr);

  int32_t lastIndex = -1;
  for (int cycle = 0; cycle < 2; ++cycle) {
    auto a = std::make_unique<TTestPluginInstance>();
    EXPECT_TRUE(a->StartedSystem());
    EXPECT_GT(a->Index(), lastIndex);
    TSystemGlobals* globalsA = TSystemGlobals::Instance();
    ASSERT_NE(globalsA, nullptr);
    TLog* log = TLog::Instance();
    ASSERT_NE(log, nullptr);
    const std::string tempA = S(TDirectory::Temp().Path());

    auto b = std::make_unique<TTestPluginInstance>();
    EXPECT_FALSE(b->StartedSystem());  // made by the table creators
    TSystemGlobals* globalsB = TSystemGlobals::Instance();
    ASSERT_NE(globalsB, nullptr);
    EXPECT_NE(globalsB, globalsA);
    EXPECT_NE(TThreadManager::Instance(), nullptr);
    EXPECT_EQ(TLog::Instance(), log);  // one log for the process
    const std::string tempB = S(TDirectory::Temp().Path());
    EXPECT_NE(tempA, tempB);  // one temporary folder per instance

    a->Close();
    EXPECT_FALSE(PathExists(tempA));
    EXPECT_TRUE(PathExists(tempB));
    {
      TScopedInstanceContext context(b->Index());
      EXPECT_EQ(TLog::Instance(), log);
      EXPECT_EQ(TSystemGlobals::Instance(), globalsB);
    }
    lastIndex = b->Index();
    b->Close();
    EXPECT_FALSE(PathExists(tempB));
    EXPECT_EQ(TLog::Instance(), nullptr);
    EXPECT_EQ(TThreadManager::Instance(), nullptr);
  }
}

// The counter is checked at start-up, so no audio thread's first timer
// writes the check's log line. A fresh process shows it: no timer has been
// made there before.
TEST(SystemInitTest, StartUpChecksTheTimerCounter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto startUp = [] {
    const bool before = THighResolutionTimer::CheckDone();
    TTestPluginInstance instance;
    _exit(!before && THighResolutionTimer::CheckDone() ? 0 : 1);
  };
  EXPECT_EXIT(startUp(), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, "fast");
}

// A host that calls exit() with an instance still open: the static objects
// of every file go in the linker's order while the system runs (the log
// file open, the string constants made), and the process ends cleanly, with
// nothing used after its release and nothing lost to the leak checker.
TEST(SystemInitTest, ExitWhileRunningEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto exitWhileRunning = [] {
    sOpenInstance = new TTestPluginInstance();
    TLog::Log("Plexa", "Running %s", S(IntToString(42)).c_str());
    sLateTableUser.mArmed = true;
    std::exit(0);
  };
  EXPECT_EXIT(exitWhileRunning(), ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("Sanitizer")));
  GTEST_FLAG_SET(death_test_style, "fast");
}

TEST(SystemInitTest, StartUpCleansOldFoldersAndShutDownRunsPendingCommands) {
  // A folder left behind by a process that has ended.
  const pid_t dead = DeadProcessId();
  const std::string leftover =
      std::string(getenv("TMPDIR")) + "/Velmora Plexa-1-" + std::to_string(dead) + "-old123";
  ASSERT_TRUE(TDirectory(PathFromBytes(leftover.c_str())).Create(true));

  bool ran = false;
  {
    TTestPluginInstance instance;
    EXPECT_FALSE(PathExists(leftover));
    TLog::Log("Plexa", "Preparing to start...");
    EXPECT_TRUE(PathExists(S(TDirectory::UserPreferences().Path()) + "Log.txt"));
    // No FILE thread runs.
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleFile, new TFlagCommand(ran));
  }
  EXPECT_TRUE(ran);
}

}  // namespace velmora
