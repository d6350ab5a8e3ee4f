#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/application/ApplicationState.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "platform/SystemEvents.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

// One running foundation for the program; the main thread is the
// instance's GUI thread.
class TPlatformEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    mInstance = CreateInstanceGlobals();
    mContext.emplace(mInstance);
    InitSystem();
  }
  void TearDown() override {
    ShutdownSystem();
    mContext.reset();
    DestroyInstanceGlobals(mInstance);
  }

 private:
  int32_t mInstance = -1;
  std::optional<TScopedInstanceContext> mContext;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TPlatformEnvironment);

// Sources the test fires by hand, from threads of their own.
class TFakeSleepSource : public TSleepSignalSource {
 public:
  explicit TFakeSleepSource(bool starts = true) : mStarts(starts) {}
  bool Start(std::function<void(bool)> signal) override {
    mSignal = std::move(signal);
    return mStarts;
  }
  void Stop() override { ++mStops; }
  void Fire(bool goingToSleep) {
    std::thread([&] { mSignal(goingToSleep); }).join();
  }
  std::function<void(bool)> mSignal;
  bool mStarts;
  int mStops = 0;
};

class TFakeHardwareSource : public THardwareChangeSource {
 public:
  bool Start(std::function<void()> changed) override {
    mChanged = std::move(changed);
    return true;
  }
  void Stop() override {}
  void Fire() {
    std::thread([&] { mChanged(); }).join();
  }
  std::function<void()> mChanged;
};

std::vector<std::pair<int, int>> gEvents;  // code, role

void RecordSystemEvent(int code) {
  gEvents.emplace_back(code, TThreadManager::Instance()->CurrentRole());
}

class THardwareListener : public TApplicationEventListener {
 public:
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    mHeard += dynamic_cast<const THardwareDevicesConnectedOrRemovedEvent*>(&event) != nullptr;
    return true;
  }
  int mHeard = 0;
};

// Runs what was posted to the GUI role.
void RunGuiRole() {
  TScopedThreadRole role(kThreadRoleGui);
  ProcessPendingCommands();
}

int LogLines(const std::string& line) {
  const std::string log =
      VelmoraTest::ReadFileText(VelmoraTest::Utf8(TLog::Instance()->FileName()));
  int count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
    ++count;
  }
  return count;
}

class SystemEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplicationState::Create(false);
    TApplicationEventQueue::CreateInstance(false);
    AddSystemEventHandler(&RecordSystemEvent);
    gEvents.clear();
  }
  void TearDown() override {
    RemoveSystemEventHandler(&RecordSystemEvent);
    TApplicationEventQueue::DestroyInstance();
    TApplicationState::Destroy();
  }
};

TEST_F(SystemEvents, SleepAndWakingReachTheHandlersInTheGuiRoleOnceTheApplicationIsReady) {
  auto* sleep = new TFakeSleepSource();
  auto* hardware = new TFakeHardwareSource();
  THardwareListener listener;
  {
    TSystemEventRelay relay{std::unique_ptr<TSleepSignalSource>(sleep),
                            std::unique_ptr<THardwareChangeSource>(hardware)};
    // Not ready yet: the news is dropped.
    sleep->Fire(true);
    hardware->Fire();
    RunGuiRole();
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(listener.mHeard, 0);

    TApplicationState::Instance()->SetInitialized(true);
    sleep->Fire(true);
    sleep->Fire(false);
    hardware->Fire();
    // Nothing runs on the sources' threads.
    EXPECT_TRUE(gEvents.empty());
    RunGuiRole();
    EXPECT_EQ(gEvents,
              (std::vector<std::pair<int, int>>{{0, kThreadRoleGui}, {1, kThreadRoleGui}}));
    EXPECT_EQ(listener.mHeard, 1);
    EXPECT_EQ(LogLines("System: Computer is going to suspend..."), 1);
    EXPECT_EQ(LogLines("System: Computer wakes up from suspend mode..."), 1);
    EXPECT_EQ(sleep->mStops, 0);
  }
}

TEST(LogindSleepSource, WithoutASystemBusItSendsNothing) {
  if (access("/run/dbus/system_bus_socket", F_OK) == 0) {
    GTEST_SKIP() << "this machine has a system bus";
  }
  int calls = 0;
  std::unique_ptr<TSleepSignalSource> source = NewLogindSleepSource();
  EXPECT_FALSE(source->Start([&](bool) { ++calls; }));
  source->Stop();
  EXPECT_EQ(calls, 0);
}

}  // namespace

}  // namespace velmora
