/*
 * These tests run the DSP side of the script devices in a rig chain: audio blocks go through
 * scripts that process samples, and ticks make meta scripts write to a parameter of a Gainer
 * behind them. A model is loaded with its script first, then the DSP device is built on it and
 * shares its engine. Processing, ticks and resets happen in the audio role, while error reports
 * and the status text come through later, when the commands are processed. A reloaded script
 * likewise reaches the DSP device only after the audio role has been drained.
 */
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/scripting/AudioScriptDspDevice.h"
#include "devices/scripting/AudioScriptTestSupport.h"
#include "devices/support/DspDeviceRig.h"
#include "document/DocumentTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using AudioScriptTest::AddScript;
using AudioScriptTest::Global;
using AudioScriptTest::LoadedDevice;
using AudioScriptTest::LoadedMetaDevice;
using AudioScriptTest::RewriteScript;
using AudioScriptTest::RunChunk;
using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::DrainAudioRole;
using DspTest::IndexIn;
using DspTest::RandomBlock;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Compares bit patterns instead of values, so 0.0 and -0.0 count as different and a rounding error
// in the last bit is noticed. The range excludes "to", and an empty range is equal.
bool SameSamples(const TBlock& a, const TBlock& b, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    if (std::bit_cast<uint32_t>(a.mLeft[size_t(i)]) !=
            std::bit_cast<uint32_t>(b.mLeft[size_t(i)]) ||
        std::bit_cast<uint32_t>(a.mRight[size_t(i)]) !=
            std::bit_cast<uint32_t>(b.mRight[size_t(i)])) {
      return false;
    }
  }
  return true;
}

// Script devices in the audio-side rig's chain, the host knowing the
// scripts the tests write.
class AudioScriptDspDevices : public ::testing::Test {
 protected:
  // The local pointer ends with the call, so the returned reference relies on the chain keeping
  // the device. mModels holds on to the model, which callers may pass from a temporary pointer
  // that dies right after the call.
  template <typename TDsp, typename TModel>
  TDsp& Build(TModel* model) {
    TPtr<TDsp> pDsp(new TDsp(model));
    mChain.Add(pDsp.Get());
    mModels.push_back(TPtr<TFilterDevice>(model));
    // The Gainer has no scripting engine, so this part must not even be compiled for it. A script
    // device whose script is unknown has a null engine and adds no entry to the recorded limits.
    if constexpr (!std::is_same_v<TDsp, TGainerDspDevice>) {
      if (TScriptingEngine* pEngine = pDsp->ScriptingEngine().Get()) {
        // A loaded machine may hold the thread longer than a block.
        mBlockTimeLimits.push_back(pEngine->CallTimeLimit());
        pEngine->SetCallTimeLimit(kRelaxedTimeLimitMs);
      }
    }
    return *pDsp;
  }
  // The script is added before the load, as the device looks it up by identifier.
  TAudioScriptDspDevice& BuildAudio(const std::string& identifier, const std::string& script) {
    AddScript(identifier, script);
    return Build<TAudioScriptDspDevice>(LoadedDevice(identifier).Get());
  }
  // The processed copy of a block.
  TBlock Processed(TAudioScriptDspDevice& device, const TBlock& input) {
    // Works on a copy, so that a test can compare the result with its input. The role lasts until
    // the function returns and thus covers the processing.
    TBlock block = input;
    TScopedThreadRole role(kThreadRoleAudio);
    device.Process(block.Left(), block.Right(), block.Frames());
    return block;
  }
  // Needs a loaded script, since the engine is dereferenced without a check.
  static lua_State* StateOf(const TPtr<TScriptingEngine>& engine) { return engine->LuaState(); }
  static void Tick(TDspDevice& device) {
    TScopedThreadRole role(kThreadRoleAudio);
    device.TickStarted();
  }

  // Members go in reverse order: models first, then the chain, then the engine it was built on,
  // and the script host and model scope last. Moving a member changes what the others can still
  // rely on while they are destroyed.
  TDeviceModelScope mModel;
  TAudioScriptHostScope mHost;
  DeviceRig::TFakeEngine mEngine;
  DeviceRig::TChainHarness mChain{mEngine};
  VelmoraTest::TDialogScript mDialogs;
  std::vector<TPtr<TFilterDevice>> mModels;
  // The limits the devices set, before the tests relaxed them.
  std::vector<uint32_t> mBlockTimeLimits;
  static constexpr uint32_t kRelaxedTimeLimitMs = 20000;
};

// Checks two ways of leaving audio alone: a script that touches nothing and a device whose script
// is unknown. Both have to give back the same bits.
TEST_F(AudioScriptDspDevices, WithoutChangesEverySampleComesBackUnchanged) {
  TAudioScriptDspDevice& device =
      BuildAudio("com.test.same", "function __process_audio(l, r, n) end");
  TPtr<TAudioScriptDevice> pMissing = LoadedDevice("com.test.gain");
  TAudioScriptDspDevice& passing = Build<TAudioScriptDspDevice>(pMissing.Get());
  TBlock input = RandomBlock(256, 7);
  // Full scale in both directions and a very small value are the samples most likely to show a
  // rounding error from scaling to one and back.
  input.mLeft[3] = 32767.0f;
  input.mLeft[4] = -32768.0f;
  input.mRight[5] = 1e-3f;
  for (TAudioScriptDspDevice* pDevice : {&device, &passing}) {
    const TBlock output = Processed(*pDevice, input);
    EXPECT_TRUE(SameSamples(input, output, 0, 256));
  }
  EXPECT_EQ("*Compile Error!*", Utf8(pMissing->Status()));
}

TEST_F(AudioScriptDspDevices, ScriptsSeeSamplesScaledToOne) {
  TAudioScriptDspDevice& device = BuildAudio("com.test.scale", R"(
function __process_audio(l, r, n) seen = string_of(l[1], r[1], n) end
function string_of(a, b, n) return tostring(a) .. " " .. tostring(b) .. " " .. n end
)");
  TBlock input(64);
  input.mLeft[0] = 32767.0f;
  input.mRight[0] = -32768.0f;
  Processed(device, input);
  // Samples are divided by 32767, so the positive peak is exactly 1 while -32768 comes out
  // slightly below -1. Lua counts from 1, so l[1] is the frame at index 0.
  EXPECT_EQ("1 -1.0000305185095 64", Global(StateOf(device.ScriptingEngine()), "seen"));
}

// The script's tables are read back leniently. Frames count as changed only as far as the tables
// reach, and entries that are not numbers become zero.
TEST_F(AudioScriptDspDevices, ShortTablesAndOddValuesChangeOnlyWhatTheyHold) {
  const struct {
    const char* mName;
    const char* mScript;
    int32_t mChanged;
  } cases[] = {
      {"cut to ten", "for i = 1, n do l[i] = 0.5; r[i] = -0.5 end for i = 11, n do l[i] = nil end",
       10},
      {"no numbers", "for i = 1, n do l[i] = 'x'; r[i] = {} end", 256},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mName);
    TAudioScriptDspDevice& device =
        BuildAudio(std::string("com.test.") + row.mName[0] + row.mName[1],
                   std::string("function __process_audio(l, r, n) ") + row.mScript + " end");
    const TBlock input = RandomBlock(256, 3);
    const TBlock output = Processed(device, input);
    // In the cut row only the left table ends after ten entries, while the right one holds -0.5
    // throughout. From frame 10 on both channels still equal the input, so the shorter table
    // decides for both. Changed samples are scaled back: 0.5 becomes 16383.5.
    const bool cut = row.mChanged == 10;
    for (int32_t i = 0; i < row.mChanged; ++i) {
      ASSERT_FLOAT_EQ(output.mLeft[size_t(i)], cut ? 0.5f * 32767.0f : 0.0f) << i;
      ASSERT_FLOAT_EQ(output.mRight[size_t(i)], cut ? -0.5f * 32767.0f : 0.0f) << i;
    }
    EXPECT_TRUE(SameSamples(input, output, row.mChanged, 256));
  }
}

// Any sample that is no finite number silences the whole block.
TEST_F(AudioScriptDspDevices, ANonFiniteSampleSilencesTheBlock) {
  // The bad value sits in the right channel only, once at the first frame and once at frame 200.
  // The left channel and the frames before it must be silent too, so the check has to come before
  // anything is written back.
  for (const char* index : {"1", "200"}) {
    SCOPED_TRACE(index);
    TAudioScriptDspDevice& device =
        BuildAudio(std::string("com.test.nan") + index,
                   std::string("function __process_audio(l, r, n) r[") + index + "] = 0/0 end");
    const TBlock output = Processed(device, RandomBlock(256, 5));
    EXPECT_TRUE(SameSamples(TBlock(256), output, 0, 256));
  }
}

// After the first error the script is not called again: three blocks pass unchanged, but "calls"
// stays at 1.
TEST_F(AudioScriptDspDevices, AnErrorPassesAudioUntilTheScriptIsReloaded) {
  const TAudioScriptDeviceHost::TScriptInfo info = AddScript("com.test.error", R"(
calls = 0
function __process_audio(l, r, n) calls = calls + 1 error("broken block") end
)");
  TPtr<TAudioScriptDevice> pModel = LoadedDevice("com.test.error");
  TAudioScriptDspDevice& device = Build<TAudioScriptDspDevice>(pModel.Get());
  std::vector<std::string> errors;
  auto listener = [](void* context, const TString& text) {
    static_cast<std::vector<std::string>*>(context)->push_back(Utf8(text));
  };
  AddScriptingEngineErrorListener(listener, &errors);
  const TBlock input = RandomBlock(128, 9);
  for (int block = 0; block < 3; ++block) {
    EXPECT_TRUE(SameSamples(input, Processed(device, input), 0, 128));
  }
  EXPECT_TRUE(device.HasRuntimeError());
  EXPECT_EQ("1", Global(StateOf(device.ScriptingEngine()), "calls"));
  // The error happened in the audio role, and the model has not heard of it yet. Status and
  // listener change only when the commands are processed, so the listener must stay added until
  // then.
  EXPECT_EQ("Up and running...", Utf8(pModel->Status()));
  VelmoraTest::ProcessCommands();
  RemoveScriptingEngineErrorListener(listener, &errors);
  EXPECT_EQ("*Runtime Error!*", Utf8(pModel->Status()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_NE(std::string::npos, errors[0].find("broken block")) << errors[0];

  RewriteScript(info, "function __process_audio(l, r, n) for i = 1, n do l[i] = 0 end end");
  // The reload gives the model a new engine at once. The DSP device takes it over, and loses its
  // error, when the audio role is drained.
  pModel->ReloadScript();
  DrainAudioRole();
  EXPECT_FALSE(device.HasRuntimeError());
  EXPECT_EQ(pModel->ScriptingEngine().Get(), device.ScriptingEngine().Get());
  const TBlock output = Processed(device, input);
  // The new script zeroes the left channel only, so an untouched right channel tells its output
  // from silence.
  EXPECT_FLOAT_EQ(0.0f, output.mLeft[100]);
  EXPECT_FLOAT_EQ(input.mRight[100], output.mRight[100]);
}

TEST_F(AudioScriptDspDevices, EveryParameterValueReachesTheScript) {
  const TAudioScriptDeviceHost::TScriptInfo info = AddScript("com.test.input", R"(
heard = ""
function __init(device) device:add_parameter("gain", 0, 2, 1) end
function __process_input(name, value) heard = heard .. name .. "=" .. value .. ";" end
function __flush_audio() heard = heard .. "flush;" end
)");
  TPtr<TAudioScriptDevice> pModel = LoadedDevice("com.test.input");
  const std::string active = Utf8(pModel->IsActiveParameter()->DisplayName());
  TAudioScriptDspDevice& device = Build<TAudioScriptDspDevice>(pModel.Get());
  // Building the DSP device sends the current values, the device's own active parameter first and
  // then those of the script.
  EXPECT_EQ(active + "=1;gain=1;", Global(StateOf(device.ScriptingEngine()), "heard"));

  // Emptied so that the next check sees only what the two changes and the reset add, in the order
  // they were made.
  RunChunk(StateOf(device.ScriptingEngine()), "heard = ''");
  SetFromGui(*pModel->ParameterByName(Text("gain")), 0.5f);
  SetFromGui(*pModel->IsActiveParameter(), 0.0f);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    device.Reset();
  }
  EXPECT_EQ("gain=0.5;" + active + "=0;flush;", Global(StateOf(device.ScriptingEngine()), "heard"));

  pModel->ReloadScript();
  DrainAudioRole();
  // The new engine starts with an empty "heard" and is sent the current values, 0 and 0.5, rather
  // than the declared defaults.
  EXPECT_EQ(active + "=0;gain=0.5;", Global(StateOf(device.ScriptingEngine()), "heard"));
}

// Scripts running too long are stopped, and so are those running out of
// their memory.
TEST_F(AudioScriptDspDevices, RunawayScriptsEndWithARuntimeError) {
  TAudioScriptDspDevice& endless =
      BuildAudio("com.test.endless", "function __process_audio(l, r, n) while true do end end");
  // 256 frames at 44.1 kHz: 5.8 ms.
  ASSERT_EQ(6u, mBlockTimeLimits.back());
  // Build has relaxed the limit to 20 seconds, so the device's own is put back here: 256 / 44100 s
  // is 5.8 ms, rounded up to 6.
  endless.ScriptingEngine()->SetCallTimeLimit(mBlockTimeLimits.back());
  const auto start = std::chrono::steady_clock::now();
  Processed(endless, TBlock(256));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(endless.HasRuntimeError());
  // One block at 44.1 kHz lasts 5.8 ms; slow builds and a loaded machine get
  // room, while a limit read in the wrong unit (6 s) still fails.
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  // The lower bound shows that the loop really ran until its limit instead of failing at the
  // start; it leaves a millisecond for rounding.
  EXPECT_GE(took, std::chrono::milliseconds(5));

  // This device keeps the relaxed limit, so that it runs out of memory before it runs out of time.
  TAudioScriptDspDevice& greedy = BuildAudio(
      "com.test.greedy",
      "function __process_audio(l, r, n) local t = {} for i = 1, 1e9 do t[i] = {i} end end");
  std::vector<std::string> errors;
  auto listener = [](void* context, const TString& text) {
    static_cast<std::vector<std::string>*>(context)->push_back(Utf8(text));
  };
  AddScriptingEngineErrorListener(listener, &errors);
  Processed(greedy, TBlock(256));
  VelmoraTest::ProcessCommands();
  RemoveScriptingEngineErrorListener(listener, &errors);
  EXPECT_TRUE(greedy.HasRuntimeError());
  // The listener was added after the endless script had failed, yet it hears both errors, because
  // they wait until the commands are processed. They arrive in the order they happened. The memory
  // error starts at position 0, without a place in front of it.
  ASSERT_EQ(2u, errors.size());
  EXPECT_NE(std::string::npos, errors[0].find("longer than")) << errors[0];
  EXPECT_EQ(0u, errors[1].find("not enough memory")) << errors[1];
}

// The meta device's output into a Gainer's panning after it in the chain.
class AudioScriptMetaDspDevices : public AudioScriptDspDevices {
 protected:
  // An empty script stands for one the host does not know.
  TAudioScriptMetaDspDevice& BuildMeta(const std::string& identifier, const std::string& script,
                                       bool pointed = true) {
    if (!script.empty()) {
      AddScript(identifier, script);
    }
    TPtr<TAudioScriptMetaDevice> pModel = LoadedMetaDevice(identifier);
    TAudioScriptMetaDspDevice& meta = Build<TAudioScriptMetaDspDevice>(pModel.Get());
    mpGainer = new TGainerDevice();
    Build<TGainerDspDevice>(mpGainer.Get());
    if (pointed) {
      TMetaDeviceLink& link = pModel->Link(0);
      SetFromGui(link.TrackParameter(), -1.0f);
      SetFromGui(link.EffectParameter(), float(mChain.Chain().DeviceCount() - 1));
      SetFromGui(link.ParameterParameter(), float(IndexIn(*mpGainer, mpGainer->mpPanning.Get())));
    }
    SetFromGui(*mpGainer->mpPanning, 0.5f);
    return meta;
  }
  // The cast is unchecked and holds because these DSP devices are built only on meta models.
  static TAudioScriptMetaDevice& ModelOf(TAudioScriptMetaDspDevice& meta) {
    return static_cast<TAudioScriptMetaDevice&>(*meta.Device());
  }

  TPtr<TGainerDevice> mpGainer;
};

// Numbers are limited to 0..1, so 1.5 writes 1 and -3 writes 0. A numeric string is not converted,
// and infinity writes 0 instead of being limited to 1.
TEST_F(AudioScriptMetaDspDevices, OutputsAreClampedAndAnythingElseWritesZero) {
  const struct {
    const char* mResult;
    float mWritten;
  } cases[] = {{"0.25", 0.25f}, {"1.5", 1.0f}, {"-3", 0.0f}, {"'0.5'", 0.0f},
               {"nil", 0.0f},   {"0/0", 0.0f}, {"1/0", 0.0f}};
  int index = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mResult);
    TAudioScriptMetaDspDevice& meta =
        BuildMeta("com.test.out" + std::to_string(index++),
                  std::string("function __process_output(t) return ") + row.mResult + " end");
    Tick(meta);
    EXPECT_FLOAT_EQ(row.mWritten, mpGainer->mpPanning->NormalizedValue());
  }
  // The first script loads but defines no output function; the second is left out, so the host
  // does not know the identifier. Setting the panning to 0.5 beforehand shows that the tick itself
  // writes the zero.
  for (const char* script : {"x = 1", ""}) {
    SCOPED_TRACE(script);
    TAudioScriptMetaDspDevice& missing =
        BuildMeta(std::string("com.test.absent") + (*script ? "x" : ""), script);
    SetFromGui(*mpGainer->mpPanning, 0.5f);
    Tick(missing);
    EXPECT_FLOAT_EQ(0.0f, mpGainer->mpPanning->NormalizedValue());
  }
}

// An unset link only drops the result. The function still runs once a tick, so a script that
// counts or keeps state does not fall behind.
TEST_F(AudioScriptMetaDspDevices, WithoutDestinationTheScriptStillRuns) {
  TAudioScriptMetaDspDevice& meta =
      BuildMeta("com.test.nowhere",
                "calls = 0 function __process_output(t) calls = calls + 1 return 1 end", false);
  Tick(meta);
  Tick(meta);
  EXPECT_EQ("2", Global(StateOf(meta.ScriptingEngine()), "calls"));
  EXPECT_FLOAT_EQ(0.5f, mpGainer->mpPanning->Value());
}

TEST_F(AudioScriptMetaDspDevices, SongTimeIsResetUntilTheFirstTickAndReadOnly) {
  mEngine.StartSongTime(120.0f, 4);
  TAudioScriptMetaDspDevice& meta = BuildMeta("com.test.time", R"(
function __init(device) device:add_parameter("depth", 0, 1, 0) end
function __process_output(t)
  seen = t.sample_rate .. " " .. t.tick_pos .. " " .. t.bpm .. " " .. t.lpb .. " " .. tostring(t.playing)
  kept = t
  return 0.5
end
)");
  lua_State* state = StateOf(meta.ScriptingEngine());
  // Changing a parameter of the meta device calls the output function at once, without a tick. The
  // song time then still has its reset values: -1 for sample rate, bpm and lpb, and 0 for the tick
  // position.
  SetFromGui(*ModelOf(meta).ParameterByName(Text("depth")), 0.5f);
  EXPECT_EQ("-1 0 -1 -1 false", Global(state, "seen"));
  EXPECT_FLOAT_EQ(0.5f, mpGainer->mpPanning->NormalizedValue());
  Tick(meta);
  // The first tick brings the engine's tempo of 120 and 4 lines per beat, and the position becomes
  // 1.
  EXPECT_EQ("44100 1 120 4 false", Global(state, "seen"));
  EXPECT_EQ(1, meta.SongTime().tick_pos);
  EXPECT_NE(std::string::npos, RunChunk(state, "kept.bpm = 3").find("read-only"));
  // A kept object keeps the values of its call.
  EXPECT_EQ("", RunChunk(state, "assert(kept.bpm == 120 and kept.tick_pos == 1)"));
}

TEST_F(AudioScriptMetaDspDevices, AFailingOutputWritesZeroUntilReloaded) {
  TAudioScriptMetaDspDevice& meta =
      BuildMeta("com.test.failing", "function __process_output(t) error('no output') end");
  // The start value differs from zero, so the zero after the tick must have been written because
  // of the error.
  SetFromGui(*mpGainer->mpPanning, 0.75f);
  Tick(meta);
  EXPECT_TRUE(meta.HasRuntimeError());
  EXPECT_FLOAT_EQ(0.0f, mpGainer->mpPanning->NormalizedValue());
  VelmoraTest::ProcessCommands();
  EXPECT_EQ("*Runtime Error!*", Utf8(ModelOf(meta).Status()));
  // The script is the same and would fail again when called. Reloading clears the error
  // nonetheless, and no tick follows that could set it anew.
  ModelOf(meta).ReloadScript();
  DrainAudioRole();
  EXPECT_FALSE(meta.HasRuntimeError());
}

}  // namespace

}  // namespace velmora
