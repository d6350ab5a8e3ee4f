/*
 * Checks that script devices do their audio work without heap allocations, locks or, where they
 * can be watched, system calls. Two audio scripts, a meta script and a gainer share one chain, and
 * a probe counts such events in the Audio role. A steady run of blocks, ticks and parameter values
 * is counted first, then a single block whose script raises an error. The models are read last, to
 * see that the scripts ran and the failure was reported.
 */
#include <gtest/gtest.h>

#include <string>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/scripting/AudioScriptDspDevice.h"
#include "devices/scripting/AudioScriptTestSupport.h"
#include "devices/support/DspDeviceRig.h"
#include "document/DocumentTestSupport.h"
#include "support/RealtimeProbe.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using AudioScriptTest::AddScript;
using AudioScriptTest::LoadedDevice;
using AudioScriptTest::LoadedMetaDevice;
using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::IndexIn;
using DspTest::RandomBlock;
using VelmoraTest::Text;

// The chain harness registers with mEngine when it is built and signs off in its destructor, so
// mEngine must stay declared before mChain.
class AudioScriptRealtime : public ::testing::Test {
 protected:
  TDeviceModelScope mModel;
  TAudioScriptHostScope mHost;
  DeviceRig::TFakeEngine mEngine;
  DeviceRig::TChainHarness mChain{mEngine};
  VelmoraTest::TDialogScript mDialogs;
};

// Blocks, ticks, parameter values and a failing script, all on the audio
// thread: the scripts take memory from their reserves only.
TEST_F(AudioScriptRealtime, ScriptCallsStayOffTheHeapLocksAndSystem) {
  // The table built anew for each block makes Lua ask for memory during processing; scaling purely
  // in place would leave the reserve untested.
  AddScript("com.test.gain", R"(
gain = 1
function __init(device) device:add_parameter("gain", 0, 2, 1) end
function __process_input(name, value) if name == "gain" then gain = value end end
function __process_audio(l, r, n)
  local scaled = {}
  for i = 1, n do scaled[i] = l[i] * gain end
  for i = 1, n do l[i] = scaled[i]; r[i] = r[i] * gain end
end
)");
  AddScript("com.test.meta", R"(
function __process_output(time) return time.tick_pos % 2 == 0 and 0.25 or 0.75 end
)");
  // Defining the function raises nothing. The error comes when a block is processed, which puts
  // this script's first failure inside the counted call.
  AddScript("com.test.broken", "function __process_audio(l, r, n) error('late failure') end");
  TPtr<TAudioScriptDevice> pGain = LoadedDevice("com.test.gain");
  TPtr<TAudioScriptDevice> pBroken = LoadedDevice("com.test.broken");
  TPtr<TAudioScriptMetaDevice> pMeta = LoadedMetaDevice("com.test.meta");
  TPtr<TGainerDevice> pGainer(new TGainerDevice());
  TPtr<TAudioScriptDspDevice> pGainDsp(new TAudioScriptDspDevice(pGain.Get()));
  TPtr<TAudioScriptDspDevice> pBrokenDsp(new TAudioScriptDspDevice(pBroken.Get()));
  TPtr<TAudioScriptMetaDspDevice> pMetaDsp(new TAudioScriptMetaDspDevice(pMeta.Get()));
  TPtr<TGainerDspDevice> pGainerDsp(new TGainerDspDevice(pGainer.Get()));
  // The order sets the positions in the chain: gain 0, broken 1, meta 2, gainer 3. The effect
  // value 3 set on the link below depends on it.
  for (TDspDevice* pDevice :
       {static_cast<TDspDevice*>(pGainDsp.Get()), static_cast<TDspDevice*>(pBrokenDsp.Get()),
        static_cast<TDspDevice*>(pMetaDsp.Get()), static_cast<TDspDevice*>(pGainerDsp.Get())}) {
    mChain.Add(pDevice);
  }
  for (TAudioScriptDspDevice* pDevice : {pGainDsp.Get(), pBrokenDsp.Get()}) {
    // Still watched by the count hook, but a loaded machine may hold the
    // thread longer than a block.
    pDevice->ScriptingEngine()->SetCallTimeLimit(20000);
  }
  pMetaDsp->ScriptingEngine()->SetCallTimeLimit(20000);
  TMetaDeviceLink& link = pMeta->Link(0);
  SetFromGui(link.TrackParameter(), -1.0f);
  SetFromGui(link.EffectParameter(), 3.0f);
  SetFromGui(link.ParameterParameter(), float(IndexIn(*pGainer, pGainer->mpPanning.Get())));
  TFilterDeviceParameter* pGainParameter = pGain->ParameterByName(Text("gain"));
  pGainParameter->SetValue(0.5f);
  DspTest::DrainAudioRole();

  TBlock block = RandomBlock(256, 11);
  TBlock blockForBroken = block;
  // Read here because the probe's callback has to enter this test's instance itself before it
  // touches the devices.
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    // Four uncounted rounds keep the one-time work of first calls out of the figures.
    for (int round = 0; round < 4; ++round) {
      pGainDsp->Process(block.Left(), block.Right(), block.Frames());
      pMetaDsp->TickStarted();
    }
    probe.Begin();
    for (int round = 0; round < 64; ++round) {
      pGainDsp->Process(block.Left(), block.Right(), block.Frames());
      pMetaDsp->TickStarted();
      pGainDsp->SendParameterValue(pGainParameter);
    }
    probe.End();
  });
  // The first error of the process sets the unwinder up, once.
  lua_State* pWarmState = pGainDsp->ScriptingEngine()->LuaState();
  const TRealtimeCounts errorCounts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    // The warm-up error is raised in the gain device's state, so the broken device still has its
    // own first failure ahead of it. A non-empty message proves that the error was raised.
    EXPECT_NE("", AudioScriptTest::RunChunk(pWarmState, "error('warming up')"));
    probe.Begin();
    pBrokenDsp->Process(blockForBroken.Left(), blockForBroken.Right(), blockForBroken.Frames());
    probe.End();
  });
  for (const TRealtimeCounts* pCounts : {&counts, &errorCounts}) {
    EXPECT_EQ(0u, pCounts->mAllocations);
    EXPECT_EQ(0u, pCounts->mLocks);
  }
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's hook on the unwinder asks the kernel for the
  // thread's signal stack at every Lua error.
  if (errorCounts.mSystemCallsWatched) {
    EXPECT_EQ(0u, errorCounts.mSystemCalls);
  }
#endif
  EXPECT_TRUE(pBrokenDsp->HasRuntimeError());
  // The meta script returns 0.25 for an even tick_pos, so this value shows that its result reached
  // the linked panning.
  EXPECT_FLOAT_EQ(0.25f, pGainer->mpPanning->Value());
  // The status texts belong to the models and are compared after the pending commands have run;
  // the error flag above is read directly from the audio side.
  VelmoraTest::ProcessCommands();
  EXPECT_EQ("*Runtime Error!*", VelmoraTest::Utf8(pBroken->Status()));
  EXPECT_EQ("Up and running...", VelmoraTest::Utf8(pGain->Status()));
}

}  // namespace

}  // namespace velmora
