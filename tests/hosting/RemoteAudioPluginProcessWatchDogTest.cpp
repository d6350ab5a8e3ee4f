#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/system/SystemServices.h"
#include "hosting/RemoteAudioPluginProcessWatchDog.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::TLogCapture;

uint64_t sNow = 1000;
uint64_t TestClock() { return sNow; }

// A stand-in server: a child that runs until it is killed, or one that
// ends at once.
pid_t StartServer(bool endsByItself) {
  TStringList arguments;
  if (!endsByItself) {
    arguments.Append(Text("600"));
  }
  return StartProcess(Text(endsByItself ? "/bin/true" : "/bin/sleep"), arguments);
}

// Reaped (or never ours): no zombie is left.
bool IsReaped(pid_t pid) {
  errno = 0;
  return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Waits for a child's end without reaping it.
void WaitForEnd(pid_t pid) {
  siginfo_t info;
  waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
}

std::string TimeoutLine(pid_t pid) {
  return "RemoteAudioPlugin: Timeout while waiting for server process " + std::to_string(pid) +
         " to stop. Killing by force.";
}

class ProcessWatchDogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplicationEventQueue::CreateInstance(false);
    TRemoteAudioPluginProcessWatchDog::SetClock(&TestClock);
    TRemoteAudioPluginProcessWatchDog::Create(false);
  }
  void TearDown() override {
    TRemoteAudioPluginProcessWatchDog::ReleaseInstance();
    TRemoteAudioPluginProcessWatchDog::SetClock(nullptr);
    TApplicationEventQueue::DestroyInstance();
  }
  TRemoteAudioPluginProcessWatchDog& WatchDog() {
    return *TRemoteAudioPluginProcessWatchDog::Instance();
  }
  void Idle() { TApplicationEventQueue::Instance()->SendEvent(new TGuiIdleEvent()); }

  TLogCapture mLog;
};

TEST_F(ProcessWatchDogTest, ServersThatOutliveTheirStopByTheLimitAreKilled) {
  const pid_t late = StartServer(false);
  const pid_t running = StartServer(false);
  const pid_t ended = StartServer(true);
  ASSERT_GT(late, 0);
  ASSERT_GT(running, 0);
  ASSERT_GT(ended, 0);
  for (const pid_t pid : {late, running, ended}) {
    WatchDog().Watch(pid);
  }
  WatchDog().Watch(late);  // watched again: still one entry
  EXPECT_EQ(3, WatchDog().EntryCount());

  sNow = 1000;
  WatchDog().ExpectStop(late);
  WatchDog().ExpectStop(ended);
  WaitForEnd(ended);
  // Other events do nothing; an idle tick reaps the server that ended.
  TApplicationEventQueue::Instance()->SendEvent(new TEndOfFrameEvent());
  EXPECT_EQ(3, WatchDog().EntryCount());
  Idle();
  EXPECT_EQ(2, WatchDog().EntryCount());
  EXPECT_TRUE(IsReaped(ended));

  // At the limit the late one still has time; just past it, it is killed.
  sNow = 1000 + TRemoteAudioPluginProcessWatchDog::kStopTimeoutMs;
  Idle();
  EXPECT_TRUE(IsProcessRunning(late));
  EXPECT_EQ(mLog.Written().find("Timeout while waiting"), std::string::npos);
  sNow += 1;
  Idle();
  EXPECT_TRUE(IsReaped(late));
  EXPECT_NE(mLog.Written().find(TimeoutLine(late)), std::string::npos) << mLog.Written();

  // A server never told to stop is left alone, however long it runs.
  sNow += 100000;
  Idle();
  EXPECT_EQ(1, WatchDog().EntryCount());
  EXPECT_TRUE(IsProcessRunning(running));
  EXPECT_EQ(mLog.Written().find(TimeoutLine(running)), std::string::npos);

  // Watching again after a stop request forgets the request.
  WatchDog().ExpectStop(running);
  WatchDog().Watch(running);
  sNow += 100000;
  Idle();
  EXPECT_TRUE(IsProcessRunning(running));
  EXPECT_TRUE(KillProcess(running));
}

TEST_F(ProcessWatchDogTest, StopRestartsTheTimeAndUnknownServersAreTakenOn) {
  const pid_t watched = StartServer(false);
  const pid_t unknown = StartServer(false);
  ASSERT_GT(watched, 0);
  ASSERT_GT(unknown, 0);
  sNow = 0;
  WatchDog().Watch(watched);
  sNow = 50000;  // watched long ago; the limit counts from the stop
  WatchDog().ExpectStop(watched);
  WatchDog().ExpectStop(unknown);
  EXPECT_EQ(2, WatchDog().EntryCount());
  Idle();
  EXPECT_TRUE(IsProcessRunning(watched));
  sNow += TRemoteAudioPluginProcessWatchDog::kStopTimeoutMs + 1;
  Idle();
  EXPECT_EQ(0, WatchDog().EntryCount());
  EXPECT_TRUE(IsReaped(watched));
  EXPECT_TRUE(IsReaped(unknown));
}

TEST_F(ProcessWatchDogTest, TheEndOfTheHostEndsTheServersToldToStop) {
  const pid_t stopping = StartServer(false);
  const pid_t working = StartServer(false);
  ASSERT_GT(stopping, 0);
  ASSERT_GT(working, 0);
  WatchDog().Watch(stopping);
  WatchDog().Watch(working);
  WatchDog().ExpectStop(stopping);
  TRemoteAudioPluginProcessWatchDog::ReleaseInstance();
  EXPECT_EQ(nullptr, TRemoteAudioPluginProcessWatchDog::Instance());
  EXPECT_TRUE(IsReaped(stopping));
  // The one whose plug-in still lives belongs to that plug-in.
  EXPECT_TRUE(IsProcessRunning(working));
  EXPECT_TRUE(KillProcess(working));
  EXPECT_TRUE(IsReaped(working));
}

}  // namespace

}  // namespace velmora
