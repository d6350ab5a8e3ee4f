#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "document/DocumentTestSupport.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/devices/AudioPluginDspDevice.h"

namespace velmora {

namespace {

using EngineTest::TEngineFixture;
using VelmoraTest::TFakePluginHost;
using VelmoraTest::TFakePluginSetup;

class AudioPluginDspDeviceThreads : public TEngineFixture {};

// The model wakes its audio side from whichever thread changes a parameter
// and from the commands the Audio role runs, while the side's owner drops
// it on a third thread: every use of the side must end before it dies.
TEST_F(AudioPluginDspDeviceThreads, ParameterChangesMeetAnAudioSideThatGoes) {
  struct TCase {
    const char* mName;
    bool mInstrument;
  };
  const TCase cases[] = {{"effect", false}, {"instrument", true}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TFakePluginHost host;
    TFakePluginSetup setup;
    setup.mIsSynth = test.mInstrument;
    setup.mParameters = {{"Gain", 0.5f}, {"Tone", 0.5f}};
    host.mSetups["fake"] = setup;
    TPtr<TAudioPluginDevice> pModel(new TAudioPluginDevice(
        kPluginArchitectureVst, TString(u"fake"), TString(u"Fake"), TString(u"F"), true));
    ASSERT_NE(nullptr, pModel->Plugin());
    TFilterDeviceParameter* pParameter = pModel->Parameter(1);
    const int32_t instance = CurrentInstanceIndex();

    constexpr int kSides = 300;
    std::atomic<bool> done{false};
    std::atomic<int> bound{0};
    // The owner: makes a side, which binds itself through the GUI role, and
    // drops it once bound, as a chain rebuild does.
    std::thread owner([&] {
      TScopedInstanceContext context(instance);
      for (int side = 0; side < kSides; ++side) {
        TPtr<TDspDevice> pSide = CreateAudioPluginDspDevice(pModel.Get(), test.mInstrument);
        // A second holder, as the chain: the model wakes referenced sides.
        TPtr<TDspDevice> pChain = pSide;
        while (pModel->PlayerDevice() == nullptr) {
          std::this_thread::yield();
        }
        ++bound;
        pChain.Reset();
        pSide.Reset();
      }
      done = true;
    });
    std::thread audio([&] {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(kThreadRoleAudio);
      while (!done) {
        TThreadCommunicator::Instance()->ProcessCommands();
      }
    });
    for (int step = 0; !done; ++step) {
      pParameter->SetValue(float(step % 64) / 64.0f);
      VelmoraTest::ProcessCommands();
    }
    owner.join();
    audio.join();
    EXPECT_EQ(kSides, bound.load());
    // A command the Audio role had not run when it stopped may still hold
    // the last side: it goes, and unbinds, once the queues are drained.
    DrainAudioRole();
    VelmoraTest::ProcessCommands();
    EXPECT_EQ(nullptr, pModel->PlayerDevice());
  }
}

}  // namespace

}  // namespace velmora
