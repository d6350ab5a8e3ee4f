#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/compatibility/FormulaMetaDspDevice.h"
#include "devices/compatibility/FormulaTestSupport.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "document/DocumentTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::IndexIn;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

using FormulaTest::SetLines;
using FormulaTest::TLines;

// A clock that moves one millisecond each time it is read, so that the
// engine's time limit ends a loop after a known count of hook calls.
std::atomic<uint64_t> gSteppingNow{0};
uint64_t SteppingClock() { return ++gSteppingNow; }

// A clock that, once armed, holds the first caller until released: a
// compile or an evaluation caught while it holds the interpreter.
std::atomic<int> gGate{0};
enum : int { kGateOpen, kGateArmed, kGateHolding, kGateReleased };
uint64_t GateClock() {
  int armed = kGateArmed;
  if (gGate.compare_exchange_strong(armed, kGateHolding)) {
    gGate.notify_all();
    int state = kGateHolding;
    while (state == kGateHolding) {
      gGate.wait(state);
      state = gGate.load();
    }
  }
  return 0;
}

// Returns once a caller of the armed clock is held.
void WaitUntilTheGateHolds() {
  int state = kGateArmed;
  while (state == kGateArmed) {
    gGate.wait(state);
    state = gGate.load();
  }
}

// A formula device whose link drives the "Volume" of a Gainer after it in
// the rig's chain.
class FormulaMetaDspDeviceTest : public DeviceRig::DspDeviceTest {
 protected:
  TFormulaMetaDspDevice& Build() {
    mpFormula = new TFormulaMetaDspDevice(mpModel.Get());
    mChain.Add(mpFormula.Get());
    mpGainerDsp = new TGainerDspDevice(mpGainer.Get());
    mChain.Add(mpGainerDsp.Get());
    TMetaDeviceLink& link = mpModel->Link(0);
    SetFromGui(link.TrackParameter(), -1.0f);
    SetFromGui(link.EffectParameter(), float(mChain.Chain().DeviceCount() - 1));
    SetFromGui(link.ParameterParameter(), float(IndexIn(*mpGainer, mpGainer->mpVolume.Get())));
    return *mpFormula;
  }
  void Tick() {
    TScopedThreadRole role(kThreadRoleAudio);
    mpFormula->TickStarted();
  }
  // The edit as the GUI makes it; the audio side sees the new compile at
  // its next evaluation.
  void SetFormula(const TLines& lines) { SetLines(mpModel->mFormulaParagraphs, lines); }
  float Volume() const { return mpGainer->mpVolume->NormalizedValue(); }
  std::string ErrorText() {
    VelmoraTest::ProcessCommands();
    return Utf8(mpModel->ErrorText().Value());
  }

  TPtr<TFormulaMetaDevice> mpModel{new TFormulaMetaDevice()};
  TPtr<TGainerDevice> mpGainer{new TGainerDevice()};
  TPtr<TFormulaMetaDspDevice> mpFormula;
  TPtr<TGainerDspDevice> mpGainerDsp;
};

TEST_F(FormulaMetaDspDeviceTest, ResultsAreClampedAndErrorsStopTheFormula) {
  Build();
  SetFromGui(*mpModel->mpInputA, 0.25f);
  SetFromGui(*mpModel->mpInputC, 0.375f);
  const char* const kWrong = "! Wrong formula specified !";
  const char* const kRuntime = "! Formula runtime error !";
  const struct {
    TLines mFormula;
    float mOutput;
    const char* mError;
  } cases[] = {
      {{"1.5"}, 1.0f, ""},
      {{"-1"}, 0.0f, ""},
      {{"1/0"}, 0.0f, ""},
      {{"0/0"}, 0.0f, ""},
      {{}, 0.0f, ""},
      {{"0.25", "+ 0.125"}, 0.375f, ""},
      {{"inv(A)"}, 0.75f, ""},
      {{"OUTPUT / 2"}, 0.25f, ""},
      {{"floor(2.7) / 4 + PI - PI"}, 0.5f, ""},
      {{"A * sin(LINEF / NUMLINES * TWOPI * B) + C"}, 0.375f, ""},
      // Not compiled: the last result stays.
      {{"1 +"}, 0.5f, kWrong},
      {{"print(1)"}, 0.0f, kRuntime},
      {{"os.time()"}, 0.0f, kRuntime},
      {{"io.open('x')"}, 0.0f, kRuntime},
      {{"debug.getregistry()"}, 0.0f, kRuntime},
      {{"math.pi"}, 0.0f, kRuntime},
      {{"'0.5'"}, 0.0f, kRuntime},
      {{"nil"}, 0.0f, kRuntime},
      // The sandbox's error does nothing.
      {{"error('x') or 0.5"}, 0.5f, ""},
      // Nothing that loads code, reaches files or the collector, and no
      // string method: the string library's matching runs unbounded in C.
      {{"load('return 0.5')()"}, 0.0f, kRuntime},
      {{"loadstring('return 0.5')()"}, 0.0f, kRuntime},
      {{"dofile('/dev/null') or 0.5"}, 0.0f, kRuntime},
      {{"require('ffi') and 0.5"}, 0.0f, kRuntime},
      {{"setfenv(1, {}) and 0.5"}, 0.0f, kRuntime},
      {{"getfenv(1).os and 0.5"}, 0.0f, kRuntime},
      {{"collectgarbage('stop') or 0.5"}, 0.0f, kRuntime},
      {{"string.dump(inv) and 0.5"}, 0.0f, kRuntime},
      {{"#getmetatable('').__index.dump(inv) > 0 and 0.5"}, 0.0f, kRuntime},
      {{"('ab'):len() / 4"}, 0.0f, kRuntime},
      {{"('aaaaaaaaaaaaaaaa'):find(('a*'):rep(8) .. 'b') or 0.5"}, 0.0f, kRuntime},
      {{"(jit or bit or package or coroutine or string) and 0.5 or 0.25"}, 0.25f, ""},
      // An exhausted reserve is a runtime error, and the memory comes back.
      {{"(function(t) for i = 1, 1e7 do t[i] = i end end)({}) or 0.5"}, 0.0f, kRuntime},
      {{"0.75"}, 0.75f, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mFormula.empty() ? std::string("(empty)") : row.mFormula[0]);
    SetFormula({"0.5"});
    Tick();
    ASSERT_FLOAT_EQ(0.5f, Volume());
    SetFormula(row.mFormula);
    // Every tick writes, also the last result of a formula that failed.
    SetFromGui(*mpGainer->mpVolume, 0.9f * mpGainer->mpVolume->Range().mMax);
    Tick();
    EXPECT_FLOAT_EQ(row.mOutput, mpFormula->Output());
    EXPECT_FLOAT_EQ(row.mOutput, Volume());
    EXPECT_FLOAT_EQ(row.mOutput, mpModel->Link(0).OutputLevel());
    EXPECT_EQ(row.mError, ErrorText());
  }
}

TEST_F(FormulaMetaDspDeviceTest, ARuntimeErrorHoldsZeroUntilTheNextEdit) {
  Build();
  SetFormula({"TICKCOUNTER == 2 and 'no number' or 0.5"});
  Tick();
  EXPECT_FLOAT_EQ(0.5f, Volume());
  Tick();
  EXPECT_TRUE(mpFormula->HasRuntimeError());
  EXPECT_FLOAT_EQ(0.0f, Volume());
  // The third tick would give a number again.
  SetFromGui(*mpGainer->mpVolume, 0.8f);
  Tick();
  EXPECT_FLOAT_EQ(0.0f, Volume());
  EXPECT_EQ("! Formula runtime error !", ErrorText());
  SetFormula({"TICKCOUNTER / 10"});
  EXPECT_EQ("", ErrorText());
  Tick();
  EXPECT_FALSE(mpFormula->HasRuntimeError());
  EXPECT_FLOAT_EQ(0.4f, Volume());
}

// An error the audio side found before an edit that mends the formula
// must not show after it.
TEST_F(FormulaMetaDspDeviceTest, AnEditOvertakesAnOlderRuntimeErrorOnItsWayToTheGui) {
  Build();
  SetFormula({"nil"});
  Tick();
  SetFormula({"0.5"});
  EXPECT_EQ("", ErrorText());
}

TEST_F(FormulaMetaDspDeviceTest, InputChangesEvaluateAtOnce) {
  Build();
  SetFormula({"A + B / 2 + C / 4"});
  SetFromGui(*mpModel->mpInputB, 0.5f);
  EXPECT_FLOAT_EQ(0.25f, Volume());
  SetFromGui(*mpModel->mpInputC, 1.0f);
  EXPECT_FLOAT_EQ(0.5f, Volume());
  // Inactive, the formula writes nothing.
  SetFromGui(*mpModel->IsActiveParameter(), 0.0f);
  SetFromGui(*mpModel->mpInputA, 0.5f);
  Tick();
  EXPECT_FLOAT_EQ(0.5f, Volume());
}

// The song's time as a running song gives it, tick by tick: 120 BPM, 4
// lines per beat, 12 ticks per line.
class FormulaSongTimeTest : public FormulaMetaDspDeviceTest, public TSequencerProbe {
 protected:
  void SetUp() override {
    mEngine.StartSongTime(120.0f, 4);
    Build();
    TScopedThreadRole role(kThreadRoleAudio);
    mEngine.Engine()->SetSequencerProbe(this);
  }
  void TearDown() override {
    TScopedThreadRole role(kThreadRoleAudio);
    mEngine.Engine()->SetSequencerProbe(nullptr);
    // Tick times still due hold the device; a chain lets them go so.
    mpFormula->Detach();
    mpGainerDsp->Detach();
  }
  void TickStart(int32_t /*offset*/, int32_t /*tick*/) override {
    mpFormula->TickStarted();
    mOutputs.push_back(mpFormula->Output());
  }
  void Render() {
    TScopedThreadRole role(kThreadRoleAudio);
    std::vector<float> samples(4 * 64);
    float* left[] = {&samples[0], &samples[64]};
    float* right[] = {&samples[128], &samples[192]};
    mEngine.Engine()->Process({}, {}, {left, 2}, {right, 2}, 64, nullptr);
  }
  void Play(int32_t ticks) {
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mEngine.Engine()->StartPlayingAt(0, 0, true, true);
    }
    for (int guard = 0; int32_t(mOutputs.size()) < ticks && guard < 100000; ++guard) {
      Render();
    }
  }

  std::vector<float> mOutputs;
};

TEST_F(FormulaSongTimeTest, LinefCountsTicksWhilePlayingAndLinesWhenStopped) {
  SetFormula({"LINEF / 4"});
  Play(30);
  ASSERT_GE(mOutputs.size(), 30u);
  for (size_t tick = 0; tick < 30; ++tick) {
    EXPECT_FLOAT_EQ(float(double(tick) / 12.0 / 4.0), mOutputs[tick]) << tick;
  }
  {
    TScopedThreadRole role(kThreadRoleGui);
    mEngine.Engine()->StopPlaying();
  }
  DeviceRig::DrainAudioRole();
  SetFormula({"(LINEF == LINE and PLAYING == 0) and 1 or 0"});
  Tick();
  EXPECT_FLOAT_EQ(1.0f, Volume());
}

TEST_F(FormulaSongTimeTest, TheGlobalsDescribeTheSongAtTheTick) {
  const char* const conditions[] = {"SRATE == 44100",
                                    "BPM == 120",
                                    "LPB == 4",
                                    "TPL == 12",
                                    "SPL == 44100 * 60 / 120 / 4",
                                    "PLAYING == 1",
                                    "NUMLINES == 64",
                                    "SEQPOS == 0",
                                    "LINE == 1 and TICK == 2",
                                    "LINEF == 1 + 2 / 12",
                                    "TICKCOUNTER == 15",
                                    "BEATS > 0.25 and BEATS < 0.5",
                                    "SAMPLES > 0",
                                    "INF == 1/0 and TWOPI == 2 * PI"};
  std::string formula;
  for (const char* condition : conditions) {
    formula += std::string(formula.empty() ? "" : " + ") + "((" + condition + ") and 1 or 0)";
  }
  SetFormula({formula + " / 14"});
  Play(15);
  ASSERT_EQ(15u, mOutputs.size());
  if (mOutputs.back() != 1.0f) {
    for (const char* condition : conditions) {
      SetFormula({std::string("(") + condition + ") and 1 or 0"});
      TScopedThreadRole role(kThreadRoleAudio);
      mpFormula->EvaluateAndOutput();
      EXPECT_FLOAT_EQ(1.0f, mpFormula->Output()) << condition;
    }
  }
  EXPECT_FLOAT_EQ(1.0f, mOutputs.back());
  EXPECT_EQ(15, mpFormula->SongTime().tick_pos);
  EXPECT_FLOAT_EQ(120.0f, mpFormula->SongTime().bpm);
}

// With an output delay the tick's record comes back when the delay has
// passed.
TEST_F(FormulaMetaDspDeviceTest, TheTickTimeRecordComesBackAfterTheOutputDelay) {
  Build();
  {
    TScopedThreadRole role(kThreadRoleAudio);
    mpFormula->SetTimeOffset(64);
  }
  Tick();
  ASSERT_EQ(1, mpFormula->SongTime().tick_pos);
  TFormulaMetaDspDevice::TSongTime marked;
  marked.tick_pos = 99;
  mpFormula->SetSongTime(marked);
  TBlock early(32);
  mChain.Run(early);
  EXPECT_EQ(99, mpFormula->SongTime().tick_pos);
  TBlock late(64);
  mChain.Run(late);
  EXPECT_EQ(1, mpFormula->SongTime().tick_pos);
}

TEST_F(FormulaMetaDspDeviceTest, TheTickTimeCommandCopiesOnlyIntoADeviceInAChain) {
  Build();
  TFormulaMetaDspDevice::TSongTime time;
  time.tick_pos = 42;
  time.bpm = 99.0f;
  TPtr<TCommand> pCommand(
      new TUpdateTickTimesCommand<TFormulaMetaDspDevice>(mpFormula.Get(), time));
  pCommand->Execute();
  EXPECT_EQ(42, mpFormula->SongTime().tick_pos);
  EXPECT_FLOAT_EQ(99.0f, mpFormula->SongTime().bpm);

  TPtr<TFormulaMetaDspDevice> pLoose(new TFormulaMetaDspDevice(mpModel.Get()));
  TPtr<TCommand> pLate(new TUpdateTickTimesCommand<TFormulaMetaDspDevice>(pLoose.Get(), time));
  pLate->Execute();
  EXPECT_EQ(0, pLoose->SongTime().tick_pos);
  EXPECT_FLOAT_EQ(-1.0f, pLoose->SongTime().bpm);
}

TEST_F(FormulaMetaDspDeviceTest, EndlessLoopsEndWithinTheLimitAndTheNextBlockRenders) {
  Build();
  mpModel->Formula().ScriptingEngine().SetClock(&SteppingClock);
  SetFormula({"0.5"});
  Tick();
  const struct {
    TLines mFunctions;
    TLines mFormula;
    const char* mError;
  } cases[] = {
      {{"function spin()", "  while true do end", "end"}, {"spin()"}, "! Formula runtime error !"},
      {{}, {"(function() while true do end end)()"}, "! Formula runtime error !"},
      {{"while true do end"}, {"0.25"}, "! Wrong formula specified !"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mError);
    SetLines(mpModel->mFunctionsParagraphs, row.mFunctions);
    SetFormula(row.mFormula);
    const uint64_t before = gSteppingNow.load();
    Tick();
    EXPECT_EQ(row.mError, ErrorText());
    // Each hook call reads the clock once: the limit ended the loop.
    EXPECT_LT(gSteppingNow.load() - before, 10u + TFormulaEngine::kCompileTimeLimitMs);
    TBlock block(256, 1000.0f);
    mChain.Run(block);
  }
}

// While a compile holds the interpreter the tick doesn't wait: it writes
// the last result again.
TEST_F(FormulaMetaDspDeviceTest, TicksDuringACompileKeepWritingTheLastResult) {
  Build();
  SetFormula({"0.25"});
  Tick();
  ASSERT_FLOAT_EQ(0.25f, Volume());
  mpModel->Formula().ScriptingEngine().SetClock(&GateClock);
  gGate = kGateArmed;
  std::thread compile([&] { mpModel->Formula().Compile(TString(), Text("0.75")); });
  WaitUntilTheGateHolds();
  SetFromGui(*mpGainer->mpVolume, 0.9f);
  Tick();
  EXPECT_FLOAT_EQ(0.25f, Volume());
  EXPECT_FLOAT_EQ(0.25f, mpFormula->Output());
  gGate = kGateReleased;
  gGate.notify_all();
  compile.join();
  gGate = kGateOpen;
  Tick();
  EXPECT_FLOAT_EQ(0.75f, Volume());
}

// Once the reserve is spent, the edits that follow fail as errors of the
// formula: nothing the interpreter raises leaves an edit, and the audio side
// goes on rendering.
TEST_F(FormulaMetaDspDeviceTest, AnExhaustedReserveNeverThrowsOutOfAnEdit) {
  Build();
  const TLines functions = {"function pair(x)", "  local t = {x, {x}}", "  return t[1]", "end"};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_NO_THROW({
      SetLines(mpModel->mFunctionsParagraphs, {});
      SetFormula({"(function(t) for i = 1, 1e7 do t[i] = {i} end end)({}) or 0.5"});
      Tick();
      SetFormula({"(function(t) for i = 1, 1e7 do t[i] = i end end)({}) or 0.5"});
      Tick();
      SetLines(mpModel->mFunctionsParagraphs, functions);
      SetFormula({"pair(A)"});
      Tick();
    });
    TBlock block(256, 1000.0f);
    mChain.Run(block);
  }
}

// A reserve spent by many small tables keeps its memory in the wrong sizes;
// the next edit starts over in an empty reserve and works again.
TEST_F(FormulaMetaDspDeviceTest, AnEditAfterAnExhaustedReserveCompilesAndEvaluates) {
  Build();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SetLines(mpModel->mFunctionsParagraphs, {});
    SetFormula({"(function(t) for i = 1, 1e7 do t[i] = {i} end end)({}) or 0.5"});
    Tick();
    ASSERT_EQ("! Formula runtime error !", ErrorText());
    SetLines(mpModel->mFunctionsParagraphs,
             {"function half(x)", "  local t = {x / 2, {x}}", "  return t[1]", "end"});
    SetFormula({"half(0.5)"});
    EXPECT_EQ("", ErrorText());
    Tick();
    EXPECT_EQ("", ErrorText());
    EXPECT_FLOAT_EQ(0.25f, mpFormula->Output());
    EXPECT_FLOAT_EQ(0.25f, Volume());
  }
}

// A compile that comes while the audio thread evaluates waits for it: the
// evaluation ends on the formula it started with.
TEST_F(FormulaMetaDspDeviceTest, ACompileWaitsForARunningEvaluation) {
  Build();
  SetFormula({"0.25"});
  Tick();
  mpModel->Formula().ScriptingEngine().SetClock(&GateClock);
  gGate = kGateArmed;
  std::thread audio([&] { Tick(); });
  WaitUntilTheGateHolds();
  std::thread compile([&] { mpModel->Formula().Compile(TString(), Text("0.75")); });
  gGate = kGateReleased;
  gGate.notify_all();
  audio.join();
  compile.join();
  EXPECT_FLOAT_EQ(0.25f, mpFormula->Output());
  gGate = kGateOpen;
  Tick();
  EXPECT_FLOAT_EQ(0.75f, Volume());
}

TEST_F(FormulaMetaDspDeviceTest, EvaluationAndInputsStayRealtimeWhileTheFormulaIsEdited) {
  Build();
  TPtr<TFormulaMetaDevice> pTables(new TFormulaMetaDevice());
  TPtr<TFormulaMetaDspDevice> pTablesDsp(new TFormulaMetaDspDevice(pTables.Get()));
  mChain.Add(pTablesDsp.Get());
  SetLines(pTables->mFunctionsParagraphs,
           {"function mean(...)", "  local t = {...}", "  local s = 0",
            "  for i = 1, #t do s = s + t[i] end", "  return s / #t", "end"});
  SetLines(pTables->mFormulaParagraphs, {"mean(A, B, C, #{OUTPUT})"});
  const TBlock input = DspTest::RandomBlock(256, 7);
  TBlock block = input;
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      64,
      [&](int round) {
        mpModel->mpInputA->SetValue(float(round % 10) / 10.0f);
        pTables->mpInputB->SetValue(float(round % 7) / 7.0f);
        if (round % 16 == 5) {
          SetFormula({round % 32 == 5 ? "A * 0.5 + B" : "A * 0.25 + C"});
        }
      },
      [&](int) {
        mpFormula->TickStarted();
        pTablesDsp->TickStarted();
        block = input;
        mChain.Run(block);
      }));
  EXPECT_FALSE(mpFormula->HasRuntimeError());
  EXPECT_FALSE(pTablesDsp->HasRuntimeError());
  EXPECT_EQ("", Utf8(pTables->ErrorText().Value()));
}

}  // namespace

}  // namespace velmora
