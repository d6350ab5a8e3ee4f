#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

using VelmoraTest::ProcessCommands;
using VelmoraTest::RunInRole;

// The shared converters are filled by the first holder and released by the
// last, while holders come and go on several threads at once.
TEST(SharedParameterConverters, HoldersOnManyThreadsKeepTheTableWhole) {
  const int before = TSharedParameterConverters::HolderCount();
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      RunInRole(kThreadRoleNone, [&] {
        for (int i = 0; i < 500; ++i) {
          TSharedParameterConverters holder;
          const TPtr<TValueConverter<float>> converter = SharedParameterConverter((t + i) % 4);
          if (!converter || converter->ToString(0.5f, TRange<float>{0.0f, 1.0f}).IsEmpty()) {
            ++missing;
          }
        }
      });
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  ProcessCommands();
  EXPECT_EQ(0, missing);
  EXPECT_EQ(before, TSharedParameterConverters::HolderCount());
  if (before == 0) {
    EXPECT_EQ(nullptr, SharedParameterConverter(0).Get());
  }
}

}  // namespace

}  // namespace velmora
