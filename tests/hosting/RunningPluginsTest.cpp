/*
 * Two threads keep registering and unregistering plug-ins while the test thread copies the running
 * list of the same TAudioPluginHost, so the lists must stay whole under concurrent changes.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "hosting/AudioPluginHost.h"
#include "hosting/support/FakeAudioPlugin.h"

namespace velmora {

namespace {

using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakePluginSetup;

// Wrappers register and unregister from their own threads while the GUI
// role restarts and copies the lists.
TEST(PluginHostRunningLists, ChangeAndWalkFromSeveralThreads) {
  constexpr int kRounds = 300;
  TAudioPluginHost::Create(false);
  TAudioPluginHost& host = *TAudioPluginHost::Instance();
  TPtr<TFakeAudioPlugin> steady(new TFakeAudioPlugin(TFakePluginSetup()));
  // This one stays registered for the whole run, so a copy of the VST list is never empty.
  host.RegisterRunningPlugin(kPluginArchitectureVst, steady.Get());
  std::vector<TPtr<TFakeAudioPlugin>> coming;
  for (int i = 0; i < 2; ++i) {
    coming.emplace_back(new TFakeAudioPlugin(TFakePluginSetup()));
  }
  std::vector<std::thread> wrappers;
  for (int i = 0; i < 2; ++i) {
    // Only the first thread touches the VST list; the second uses another architecture. A copy
    // therefore holds one or two plug-ins, never three.
    const int architecture = i == 0 ? kPluginArchitectureVst : kPluginArchitectureDssi;
    TAudioPlugin* plugin = coming[size_t(i)].Get();
    wrappers.emplace_back([&host, architecture, plugin] {
      for (int round = 0; round < kRounds; ++round) {
        host.RegisterRunningPlugin(architecture, plugin);
        host.UnregisterRunningPlugin(architecture, plugin);
      }
    });
  }
  int seen = 0;
  for (int round = 0; round < kRounds; ++round) {
    const TList<TAudioPlugin*> running = host.RunningVstPlugins();
    EXPECT_TRUE(running.Count() == 1 || running.Count() == 2);
    seen += running.Count();
  }
  for (std::thread& wrapper : wrappers) {
    wrapper.join();
  }
  EXPECT_GE(seen, kRounds);
  // Both threads have joined and unregistered their plug-ins, so the steady one alone is left to
  // restart.
  host.RestartAllPlugins();
  EXPECT_EQ(std::vector<std::string>{"Reset"}, steady->mCalls);
  EXPECT_EQ(1, host.RunningVstPlugins().Count());
  TAudioPluginHost::Destroy();
}

}  // namespace

}  // namespace velmora
