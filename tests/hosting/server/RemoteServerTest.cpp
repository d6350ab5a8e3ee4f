#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "foundation/files/Directory.h"
#include "foundation/system/SystemServices.h"
#include "foundation/threads/ThreadManager.h"
#include "hosting/RemoteAudioPluginProcessWatchDog.h"
#include "hosting/bridge/RemoteAudioPlugin.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"
#include "hosting/server/RawBridgeClient.h"
#include "hosting/vst/VstTestSupport.h"
#include "support/RealtimeProbe.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace velmora {

namespace {

using VelmoraTest::AnyNameLeft;
using VelmoraTest::ProcessEnds;
using VelmoraTest::RunOnRoleThread;
using VelmoraTest::TestPlugPath;
using VelmoraTest::Text;
using VelmoraTest::TTestBlock;
using VelmoraTest::Utf8;

std::atomic<uint64_t> sNow{1000};
uint64_t TestClock() { return sNow.load(); }

// A test hides a server's death from the client while this is set.
std::atomic<bool> sDeathHidden{false};
bool IsRunningUnlessDeathHidden(pid_t process) {
  return sDeathHidden.load() || IsProcessRunning(process);
}

// Entries of a folder but "." and "..".
int EntryCount(const std::string& folder) {
  DIR* directory = opendir(folder.c_str());
  if (!directory) {
    return 0;
  }
  int count = 0;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    count += name != "." && name != ".." ? 1 : 0;
  }
  closedir(directory);
  return count;
}

// A real server of a sanitizer build on a loaded machine can take seconds
// to start or to answer a block, longer than the product's limits allow a
// hung one. The tests give it as long as the raw client does, which still
// ends a real hang.
constexpr TBridgeTimeouts kPatientTimeouts{VelmoraTest::TRawBridgeClient::kLimitMs,
                                           VelmoraTest::TRawBridgeClient::kLimitMs};

// The host with the preference that bridges every plug-in on, the bridge
// starting the real server, the watchdog on a clock of the test, and the
// server's temporary folder (with a blank) where the test can look.
class RemoteServerTest : public VelmoraTest::TVstTest {
 protected:
  RemoteServerTest() {
    SetBridgeServerProgramOverride(Text(VelmoraTest::PluginServerPath()));
    SetBridgeTimeouts(kPatientTimeouts);
    BridgeHostingModuleInit();
    if (!TAudioPluginHostPrefs::Instance()) {
      TAudioPluginHostPrefs::Create(false);
    }
    TAudioPluginHostPrefs::Instance()->mBridgePluginsWithSameArchitecture = true;
    // The watchdog hears the idle ticks of the queue there is when it is made.
    TApplicationEventQueue::CreateInstance(false);
    TRemoteAudioPluginProcessWatchDog::SetClock(&TestClock);
    TRemoteAudioPluginProcessWatchDog::Create(false);
  }
  ~RemoteServerTest() override {
    TRemoteAudioPluginProcessWatchDog::ReleaseInstance();
    TRemoteAudioPluginProcessWatchDog::SetClock(nullptr);
    TApplicationEventQueue::DestroyInstance();
    TAudioPluginHostPrefs::Destroy();
    BridgeHostingModuleExit();
    SetBridgeTimeouts({});
    SetBridgeClock(nullptr);
    SetBridgeServerProgramOverride(TString());
    SetBridgeServerProcessFunctions({nullptr, nullptr, nullptr});
    sDeathHidden = false;
  }

  // Made by the host as the preference asks, and loaded for use.
  TPtr<TRemoteAudioPlugin> LoadBridged(const std::string& path) {
    TPtr<TAudioPlugin> plugin = TAudioPluginHost::Instance()
                                    ->ArchitectureHost(kPluginArchitectureVst)
                                    ->CreatePlugin(Text(path));
    TPtr<TRemoteAudioPlugin> remote(dynamic_cast<TRemoteAudioPlugin*>(plugin.Get()));
    if (!remote || !remote->Load(Text(path), TString(), nullptr, 1, VelmoraTest::kServerTestRate,
                                 kBridgeMaxFrames)) {
      return TPtr<TRemoteAudioPlugin>();
    }
    return remote;
  }

  // Releases the plug-in, after which its server ends by itself: the
  // watchdog reaps it and no name of the three channels is left.
  void ReleaseAndCheckTheEnd(TPtr<TRemoteAudioPlugin>& plugin) {
    const pid_t server = plugin->ServerProcessId();
    const TProcessPipeName names[] = {plugin->CallChannelName(), plugin->AudioChannelName(),
                                      plugin->EventChannelName()};
    plugin->Unload();
    plugin = TPtr<TRemoteAudioPlugin>();
    RunGuiCommands();
    if (server > 0) {
      EXPECT_TRUE(ProcessEnds(server));
      TRemoteAudioPluginProcessWatchDog::Instance()->CheckServers();
      EXPECT_EQ(TRemoteAudioPluginProcessWatchDog::Instance()->EntryCount(), 0);
    }
    for (const TProcessPipeName& name : names) {
      EXPECT_FALSE(AnyNameLeft(name)) << Utf8(name.mPath);
    }
  }

  // The first output channel of the signal run through in blocks.
  static std::vector<float> Run(TAudioPlugin& plugin, const std::vector<float>& input, int inputs,
                                int outputs) {
    std::vector<float> result;
    for (size_t start = 0; start < input.size(); start += kBridgeMaxFrames) {
      TTestBlock block(inputs, outputs, kBridgeMaxFrames);
      for (std::vector<float>& channel : block.mInputs) {
        std::copy_n(input.begin() + long(start),
                    std::min(input.size() - start, size_t(kBridgeMaxFrames)), channel.begin());
      }
      plugin.ProcessBlock(block.Inputs(), block.Outputs(), TAudioTimeInfo(), kBridgeMaxFrames);
      result.insert(result.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
    }
    result.resize(input.size());
    return result;
  }

  // A block that meets a dead server goes silent after the product's own
  // deadline instead of the patient one.
  static void UseTheProductsBlockDeadline() {
    SetBridgeTimeouts({TBridgeTimeouts().mAudioDeadlineMs, kPatientTimeouts.mHangLimitMs});
  }

  // The crash report shown, once, in the GUI role.
  int CrashReports() const { return mMessages.Count("Ouch. The plugin '"); }

  VelmoraTest::TServerTempFolder mServerTemp{mFolder, "server temp"};
  const std::string& mTempFolder = mServerTemp.Path();
};

TEST_F(RemoteServerTest, TheEqualizerBridgedGivesTheSamplesOfTheOneInProcess) {
  TPtr<TRemoteAudioPlugin> bridged = LoadBridged(VelmoraTest::kEqualizerPlugin);
  ASSERT_TRUE(bridged);
  EXPECT_TRUE(bridged->IsBridged());
  EXPECT_EQ(Utf8(bridged->DisplayName()), "DISTRHO: 3BandEQ-vst");
  TPtr<TVstPlug> local =
      Load(VelmoraTest::kEqualizerPlugin, "", VelmoraTest::kServerTestRate, kBridgeMaxFrames);
  ASSERT_TRUE(local);
  ASSERT_EQ(bridged->NumParameters(), local->NumParameters());
  for (int index = 0; index < local->NumParameters(); ++index) {
    EXPECT_EQ(Utf8(bridged->ParameterName(index).mName), Utf8(local->ParameterName(index).mName));
  }
  bridged->SetParameterValue(5, 0.75f);
  local->SetParameterValue(5, 0.75f);
  EXPECT_EQ(bridged->GetParameterValue(5), local->GetParameterValue(5));

  const std::vector<float> noise = VelmoraTest::TestNoise(size_t(VelmoraTest::kServerTestRate) / 4);
  const std::vector<float> remote = Run(*bridged, noise, 2, 2);
  EXPECT_EQ(remote, Run(*local, noise, 2, 2));
  EXPECT_GT(VelmoraTest::ToneLevel(remote, 1000.0, VelmoraTest::kServerTestRate), 0.0);
  ReleaseAndCheckTheEnd(bridged);
  EXPECT_EQ(CrashReports(), 0);
}

TEST_F(RemoteServerTest, TheLimiterTellsItsLatencyAndItsChunkRoundTripsThroughFilesThatGo) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler lsp;  // the in-process instance leaks a little
#endif
  TPtr<TRemoteAudioPlugin> plugin = LoadBridged(VelmoraTest::kLimiterPlugin);
  ASSERT_TRUE(plugin);
  Run(*plugin, std::vector<float>(kBridgeMaxFrames * 2), 2, 2);
  EXPECT_EQ(plugin->Latency(), 240);
  ASSERT_TRUE(plugin->UsesChunks());

  const std::string clientTemp = Utf8(TDirectory::Temp().Path());
  const int clientFiles = EntryCount(clientTemp);
  const TByteArray first = plugin->GetChunk();
  ASSERT_GT(first.Size(), 0);
  plugin->SetParameterValue(0, 0.9f);
  const TByteArray moved = plugin->GetChunk();
  EXPECT_FALSE(std::equal(first.begin(), first.end(), moved.begin(), moved.end()));
  plugin->SetChunk(first.Data(), first.Size());
  const TByteArray back = plugin->GetChunk();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), back.begin(), back.end()));
  // Every temporary file is gone, the server's and the client's.
  const std::string serverFolder = mTempFolder;
  ReleaseAndCheckTheEnd(plugin);
  DIR* directory = opendir(serverFolder.c_str());
  ASSERT_NE(directory, nullptr);
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      EXPECT_EQ(EntryCount(serverFolder + "/" + name), 0) << name;
    }
  }
  closedir(directory);
  EXPECT_EQ(EntryCount(clientTemp), clientFiles);
}

// The server's plug-in is as much the plug-in's word as one in the
// process: a size that lies is refused there, nothing past the plug-in's
// memory is read, the server lives on and the client gets no state.
TEST_F(RemoteServerTest, AChunkThatLiesAboutItsSizeIsRefusedInTheServer) {
  for (const char* name :
       {"VelmoraTestPlugHugeChunkOver16Bytes", "VelmoraTestPlugChunkPastItsMemory"}) {
    SCOPED_TRACE(name);
    TPtr<TRemoteAudioPlugin> plugin = LoadBridged(TestPlugPath(name));
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->UsesChunks());
    EXPECT_EQ(plugin->GetChunk().Size(), 0);
    EXPECT_EQ(plugin->GetChunk().Size(), 0);
    EXPECT_EQ(Run(*plugin, std::vector<float>(kBridgeMaxFrames, 0.5f), 2, 2).size(),
              size_t(kBridgeMaxFrames));
    EXPECT_TRUE(IsProcessRunning(plugin->ServerProcessId()));
    RunGuiCommands();
    EXPECT_EQ(CrashReports(), 0);
    ReleaseAndCheckTheEnd(plugin);
  }
}

TEST_F(RemoteServerTest, NekobiBridgedPlaysNote69At440Hz) {
  TPtr<TRemoteAudioPlugin> plugin = LoadBridged(VelmoraTest::kNekobiPlugin);
  ASSERT_TRUE(plugin);
  EXPECT_TRUE(plugin->IsSynth());
  std::vector<float> output;
  RunOnRoleThread(mInstance.Index(), kThreadRoleAudio, [&] {
    plugin->SendNoteOn(0, 69, 100, 0, true);
    output = Run(*plugin, std::vector<float>(size_t(VelmoraTest::kServerTestRate) / 2), 0, 1);
  });
  const std::vector<float> held(output.begin() + VelmoraTest::kServerTestRate / 8, output.end());
  const double at440 = VelmoraTest::ToneLevel(held, 440.0, VelmoraTest::kServerTestRate);
  EXPECT_GT(at440, 0.0);
  for (double other : {220.0, 330.0, 415.3, 466.2, 554.4}) {
    EXPECT_GT(at440, VelmoraTest::ToneLevel(held, other, VelmoraTest::kServerTestRate)) << other;
  }
  ReleaseAndCheckTheEnd(plugin);
}

TEST_F(RemoteServerTest, AShellListArrivesThroughItsFile) {
  TPtr<TRemoteAudioPlugin> plugin = LoadBridged(TestPlugPath("VelmoraTestPlugShell"));
  ASSERT_TRUE(plugin);
  const TStringList names = plugin->ShellPluginIds();
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(Utf8(names[0]), std::to_string(0x53756231));
  EXPECT_EQ(Utf8(names[1]), std::to_string(0x53756232));
  ReleaseAndCheckTheEnd(plugin);
}

TEST_F(RemoteServerTest, AutomationReachesThePluginInTheRoleTheEventNames) {
  TPtr<TRemoteAudioPlugin> plugin = LoadBridged(TestPlugPath("VelmoraTestPlugAutomates"));
  ASSERT_TRUE(plugin);
  struct TRecorder : public TObserver {
    TRecorder() : TObserver(kThreadRoleNone) {}
    void OnAutomated(TObservable* sender, TNotificationKind kind) {
      const auto* notice = dynamic_cast<const TAudioPluginAutomatedObservable*>(sender);
      if (notice && kind == kNotifyAfterChange) {
        mSeen.push_back(
            {TThreadManager::Instance()->CurrentRole(), notice->Index(), notice->Value()});
      }
    }
    struct TSeen {
      TThreadRole mRole;
      int mIndex;
      float mValue;
    };
    std::vector<TSeen> mSeen;
  };
  TPtr<TRecorder> recorder(new TRecorder());
  plugin->AutomationObservable().AddObserver(recorder.Get(), &TRecorder::OnAutomated,
                                             kDeliverDirect);
  // Run in the calling role right after its call, before the caller goes on.
  size_t seenBeforeReturn = 0;
  RunOnRoleThread(mInstance.Index(), kThreadRoleFile, [&] {
    plugin->SetParameterValue(1, 0.75f);
    seenBeforeReturn = recorder->mSeen.size();
  });
  EXPECT_EQ(seenBeforeReturn, 1u);
  plugin->SetParameterValue(1, 0.25f);
  ASSERT_EQ(recorder->mSeen.size(), 2u);
  EXPECT_EQ(recorder->mSeen[0].mRole, kThreadRoleFile);
  EXPECT_EQ(recorder->mSeen[1].mRole, kThreadRoleGui);
  EXPECT_EQ(recorder->mSeen[0].mIndex, 0);
  EXPECT_EQ(recorder->mSeen[0].mValue, 0.75f);
  EXPECT_EQ(recorder->mSeen[1].mValue, 0.25f);
  EXPECT_EQ(plugin->CachedParameterValue(0), 0.25f);
  plugin->AutomationObservable().RemoveObserver(recorder.Get(), &TRecorder::OnAutomated);
  ReleaseAndCheckTheEnd(plugin);
}

TEST_F(RemoteServerTest, AKilledServerSilencesTheBlockAndIsReportedOnce) {
  // Whether the client noticed the death before the block decides the block:
  // one that meets the dead server is silent, one after the notice passes the
  // effect's input through as without a server. Each order is driven here.
  struct TOrder {
    const char* mName;
    bool mNoticedBeforeTheBlock;
    float mBlockValue;
  };
  const TOrder orders[] = {{"block first", false, 0.0f}, {"notice first", true, 0.5f}};
  SetBridgeServerProcessFunctions({nullptr, &IsRunningUnlessDeathHidden, nullptr});
  UseTheProductsBlockDeadline();
  for (const TOrder& order : orders) {
    TPtr<TRemoteAudioPlugin> plugin = LoadBridged(VelmoraTest::kEqualizerPlugin);
    ASSERT_TRUE(plugin) << order.mName;
    plugin->SetOwnerLocation(2, -1);
    const pid_t server = plugin->ServerProcessId();
    ASSERT_GT(server, 0);
    // Until the block went, the client's watch cannot see the death.
    sDeathHidden = !order.mNoticedBeforeTheBlock;
    ASSERT_EQ(kill(server, SIGKILL), 0);
    ASSERT_TRUE(ProcessEnds(server));
    if (order.mNoticedBeforeTheBlock) {
      EXPECT_EQ(plugin->Latency(), 0);
      EXPECT_EQ(plugin->ServerProcessId(), 0);
    }
    const std::vector<float> output =
        Run(*plugin, std::vector<float>(kBridgeMaxFrames, 0.5f), 2, 2);
    EXPECT_EQ(output, std::vector<float>(kBridgeMaxFrames, order.mBlockValue)) << order.mName;
    sDeathHidden = false;
    // The next call notices (if nothing did), answers its default and the
    // report follows.
    EXPECT_EQ(plugin->Latency(), 0);
    RunGuiCommands();
    EXPECT_EQ(CrashReports(), 1) << order.mName;
    EXPECT_EQ(mMessages.Count("Ouch. The plugin 'DISTRHO: 3BandEQ-vst' in track 03 crashed, or is "
                              "no longer responding."),
              1)
        << order.mName;
    EXPECT_EQ(plugin->ServerProcessId(), 0);
    EXPECT_EQ(plugin->GetParameterValue(0), 0.0f);
    RunGuiCommands();
    EXPECT_EQ(CrashReports(), 1) << order.mName;
    ReleaseAndCheckTheEnd(plugin);
    mMessages.mShown.clear();
  }
}

TEST_F(RemoteServerTest, APluginCrashingInItsServerEndsTheServerWithTheSameReport) {
  UseTheProductsBlockDeadline();
  for (const char* name : {"VelmoraTestPlugCrashesInProcess", "VelmoraTestPlugOverflowsInProcess",
                           "VelmoraTestPlugThrowsInProcess"}) {
    TPtr<TRemoteAudioPlugin> plugin = LoadBridged(TestPlugPath(name));
    ASSERT_TRUE(plugin) << name;
    plugin->SetOwnerLocation(-1, 10);
    const pid_t server = plugin->ServerProcessId();
    const std::vector<float> output =
        Run(*plugin, std::vector<float>(kBridgeMaxFrames, 0.5f), 2, 2);
    EXPECT_EQ(output, std::vector<float>(kBridgeMaxFrames, 0.0f)) << name;
    EXPECT_TRUE(ProcessEnds(server)) << name;
    EXPECT_EQ(plugin->Latency(), 0);
    RunGuiCommands();
    EXPECT_EQ(mMessages.Count("' in instrument 0A crashed, or is no longer responding."), 1)
        << name;
    ReleaseAndCheckTheEnd(plugin);
    mMessages.mShown.clear();
  }
}

TEST_F(RemoteServerTest, AHangingPluginGoesSilentByTheDeadlineAndIsKilledAtTheHangLimit) {
  SetBridgeTimeouts({50, 2000});
  sNow = 1000;
  SetBridgeClock(&TestClock);
  TPtr<TRemoteAudioPlugin> plugin = LoadBridged(TestPlugPath("VelmoraTestPlugHangsInProcess"));
  ASSERT_TRUE(plugin);
  const pid_t server = plugin->ServerProcessId();
  for (int block = 0; block < 3; ++block) {
    const std::vector<float> output =
        Run(*plugin, std::vector<float>(kBridgeMaxFrames, 0.5f), 2, 2);
    EXPECT_EQ(output, std::vector<float>(kBridgeMaxFrames, 0.0f)) << block;
  }
  // Calls of other roles still get through while the block hangs.
  EXPECT_EQ(plugin->NumOutputs(), 1);
  EXPECT_EQ(CrashReports(), 0);
  sNow += 2001;
  EXPECT_EQ(plugin->Latency(), 0);
  EXPECT_TRUE(ProcessEnds(server));
  RunGuiCommands();
  EXPECT_EQ(CrashReports(), 1);
  ReleaseAndCheckTheEnd(plugin);
}

TEST_F(RemoteServerTest, TheAllocatingPluginBridgedLeavesTheAudioThreadWithoutAllocations) {
  TPtr<TRemoteAudioPlugin> plugin = LoadBridged(TestPlugPath("VelmoraTestPlugAllocatesInProcess"));
  ASSERT_TRUE(plugin);
  TTestBlock block(2, 2, kBridgeMaxFrames, 0.25f);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(mInstance.Index());
    mInstance.Manager().RegisterCurrentThread(kThreadRoleAudio);
    plugin->ProcessBlock(block.Inputs(), block.Outputs(), TAudioTimeInfo(), kBridgeMaxFrames);
    probe.Begin();
    for (int round = 0; round < 20; ++round) {
      plugin->ProcessBlock(block.Inputs(), block.Outputs(), TAudioTimeInfo(), kBridgeMaxFrames);
    }
    probe.End();
    mInstance.Manager().UnregisterCurrentThread(kThreadRoleAudio);
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  if (counts.mSystemCallsWatched) {
    // A signal and a wait per block, the wait only when the answer is not
    // there yet.
    EXPECT_LE(counts.mSystemCalls, 40u) << counts.mSystemCallsSeen;
  }
  // The plug-in did run: its gain of 1 passed the input.
  EXPECT_EQ(block.mOutputs[0][10], 0.25f);
  ReleaseAndCheckTheEnd(plugin);
}

TEST_F(RemoteServerTest, AServerThatOutlivesItsQuitByTheLimitIsKilledByTheWatchdog) {
  SetBridgeServerProgramOverride(Text(VELMORA_STAND_IN_SERVER));
  TPtr<TRemoteAudioPlugin> plugin = LoadBridged(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plugin);
  const pid_t server = plugin->ServerProcessId();
  TRemoteAudioPluginProcessWatchDog& watchDog = *TRemoteAudioPluginProcessWatchDog::Instance();
  EXPECT_EQ(watchDog.EntryCount(), 1);
  sNow = 5000;
  plugin->Unload();
  TApplicationEventQueue::Instance()->SendEvent(new TGuiIdleEvent());
  EXPECT_TRUE(IsProcessRunning(server));
  sNow += TRemoteAudioPluginProcessWatchDog::kStopTimeoutMs + 1;
  TApplicationEventQueue::Instance()->SendEvent(new TGuiIdleEvent());
  EXPECT_EQ(watchDog.EntryCount(), 0);
  EXPECT_EQ(LogCount("RemoteAudioPlugin: Timeout while waiting for server process " +
                     std::to_string(server) + " to stop. Killing by force."),
            1);
  // Killed and reaped: no zombie.
  errno = 0;
  EXPECT_EQ(waitpid(server, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(AnyNameLeft(plugin->EventChannelName()));
  if (IsProcessRunning(server)) {
    KillProcess(server);  // nothing of a failed run left behind
  }
}

}  // namespace

}  // namespace velmora
