#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/FilterDeviceParameter.h"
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


// The Audio role sets the value while the GUI role sets and reads it and
// runs the deliveries: once the commands ran, both values hold the same
// latest value.
TEST(FilterDeviceParameterValues, AudioAndGuiRolesSetTheValueAtOnce) {
  TPtr<TFilterDeviceParameter> parameter(new TFilterDeviceParameter(
      TString(u"Level"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
  std::atomic<bool> done{false};
  std::thread audio([&] {
    RunInRole(kThreadRoleAudio, [&] {
      for (int i = 1; i <= 2000; ++i) {
        parameter->SetValue(float(i % 1000) / 1000.0f);
      }
    });
    done = true;
  });
  for (int i = 0; !done; ++i) {
    parameter->SetValue(float(i % 7) / 7.0f);
    if (parameter->Value() < 0.0f) {
      break;
    }
    ProcessCommands();
  }
  audio.join();
  ProcessCommands();
  EXPECT_FLOAT_EQ(parameter->Value(), parameter->GuiValueObservable().Value());
}

// Hears the Audio role's at-once deliveries.
class TAudioRoleListener : public TObserver {
 public:
  TAudioRoleListener() : TObserver(kThreadRoleAudio) {}
  void OnValue(TObservable* /*sender*/, TNotificationKind kind) {
    if (kind == kNotifyAfterChange) {
      ++mChanges;
    }
  }
  std::atomic<int> mChanges{0};
};

// Audio-role listeners come and go on other threads while the audio thread
// hands changes to all of them: the one that stays hears every change, and
// no entry is read while it is rewritten or taken by another listener.
TEST(FilterDeviceParameterValues, AudioRoleSubscriptionsChangeWhileTheAudioRoleDelivers) {
  TPtr<TFilterDeviceParameter> parameter(
      new TFilterDeviceParameter(TString(u"Level"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
  auto& observable = parameter->AudioValueObservable();
  const TPtr<TAudioRoleListener> kept(new TAudioRoleListener);
  const TPtr<TAudioRoleListener> passing[2] = {new TAudioRoleListener, new TAudioRoleListener};
  observable.AddObserver(kept.Get(), &TAudioRoleListener::OnValue);
  constexpr int kRounds = 1000;
  std::atomic<int> deliveries{0};
  std::atomic<int> churned{0};
  std::thread audio([&] {
    RunInRole(kThreadRoleAudio, [&] {
      while (churned < 2 * kRounds) {
        observable.DeliverInAudioRole([](const TObserver*) { return true; });
        ++deliveries;
      }
    });
  });
  std::vector<std::thread> churners;
  for (const TPtr<TAudioRoleListener>& listener : passing) {
    churners.emplace_back([&] {
      RunInRole(kThreadRoleNone, [&] {
        while (deliveries == 0) {
          std::this_thread::yield();
        }
        for (int i = 0; i < kRounds; ++i) {
          observable.AddObserver(listener.Get(), &TAudioRoleListener::OnValue);
          observable.RemoveObserverObject(listener.Get());
          ++churned;
        }
      });
    });
  }
  for (std::thread& churner : churners) {
    churner.join();
  }
  audio.join();
  EXPECT_EQ(deliveries.load(), kept->mChanges.load());
  observable.RemoveObserverObject(kept.Get());
  ProcessCommands();
}

}  // namespace

}  // namespace velmora
