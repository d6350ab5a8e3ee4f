#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Chorus2DspDevice.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Flanger2DspDevice.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/Phaser2DspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/CurveTables.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;
using VelmoraTest::Text;

constexpr double kLfoTurn = 2.0 * 3.141592653589793;

// The next value an oscillator gives, leaving it where it is.
double Peek(const TChorusLfo& lfo, int ahead = 1) {
  TChorusLfo copy = lfo;
  double value = 0.0;
  for (int i = 0; i < ahead; ++i) value = copy.Next();
  return value;
}

// One of the three LFO devices, with what its editor position is scaled by
// at the model's defaults.
struct TLfoDevice {
  const char* mName;
  std::function<TPtr<TLfoEffectDevice>()> mNewModel;
  std::function<TPtr<TLfoDspDevice>(TLfoEffectDevice*)> mNewDsp;
  float mPositionScale;
};

const std::vector<TLfoDevice>& LfoDevices() {
  static const std::vector<TLfoDevice> devices = {
      {"Chorus 2", [] { return TPtr<TLfoEffectDevice>(new TChorus2Device()); },
       [](TLfoEffectDevice* model) {
         return TPtr<TLfoDspDevice>(new TChorus2DspDevice(static_cast<TChorus2Device*>(model)));
       },
       0.4f},
      {"Flanger 2", [] { return TPtr<TLfoEffectDevice>(new TFlanger2Device()); },
       [](TLfoEffectDevice* model) {
         return TPtr<TLfoDspDevice>(new TFlanger2DspDevice(static_cast<TFlanger2Device*>(model)));
       },
       80.0f * 0.0125f},
      {"Phaser 2", [] { return TPtr<TLfoEffectDevice>(new TPhaser2Device()); },
       [](TLfoEffectDevice* model) {
         return TPtr<TLfoDspDevice>(new TPhaser2DspDevice(static_cast<TPhaser2Device*>(model)));
       },
       0.25f * 2.0f},
  };
  return devices;
}

class LfoDspDevices : public DeviceRig::DspDeviceTest {
 protected:
  LfoDspDevices() { InitCurveLookupTables(); }

  // A running device of the kind, its right LFO 1.25 rad ahead.
  TLfoDspDevice& Build(const TLfoDevice& kind) {
    mpModel = kind.mNewModel();
    mpModel->ParameterByName(Text("Phase"))->SetValue(1.25f);
    mpDsp = kind.mNewDsp(mpModel.Get());
    mChain.Add(mpDsp.Get());
    return *mpDsp;
  }
  TFilterDeviceParameter& Parameter(const char* name) {
    return *mpModel->ParameterByName(Text(name));
  }
  // Blocks of 256 frames; the frames run.
  int Run(int blocks, bool input = true) {
    for (int b = 0; b < blocks; ++b) {
      TBlock block = input ? RandomBlock(256, unsigned(b)) : TBlock(256);
      mChain.Run(block, input);
    }
    return blocks * 256;
  }
  // Both oscillators give the sines of the phase next (the right one
  // ahead by its offset).
  void ExpectLfosAt(double phase, double tolerance = 1e-12) {
    EXPECT_NEAR(std::sin(phase), Peek(mpDsp->mLeftLfo), tolerance);
    EXPECT_NEAR(std::sin(phase + 1.25), Peek(mpDsp->mRightLfo), tolerance);
  }

  TPtr<TLfoEffectDevice> mpModel;
  TPtr<TLfoDspDevice> mpDsp;
};

// Any value written to the trigger restarts both LFOs that far into a
// turn and sets it back to none; none itself does nothing.
TEST_F(LfoDspDevices, ResetRestartsBothLfosAtTheWrittenPartOfATurn) {
  // The part of a turn as the parameter gives it, in single precision.
  const std::pair<float, double> cases[] = {
      {0.0f, 0.0}, {51.0f, double(51.0f / 255.0f)}, {255.0f, 0.0}};
  for (const TLfoDevice& kind : LfoDevices()) {
    for (const auto& [value, turn] : cases) {
      SCOPED_TRACE(std::string(kind.mName) + " " + std::to_string(value));
      TLfoDspDevice& dsp = Build(kind);
      Run(7);
      ASSERT_GT(dsp.TrackedPhase(), 0.0);
      SetFromGui(Parameter("Reset"), value);
      EXPECT_NEAR(turn * kLfoTurn, dsp.TrackedPhase(), 1e-12);
      ExpectLfosAt(turn * kLfoTurn);
      EXPECT_FLOAT_EQ(-1.0f, Parameter("Reset").Value());

      Run(3);
      const double moved = dsp.TrackedPhase();
      const double next = Peek(dsp.mLeftLfo);
      SetFromGui(Parameter("Reset"), -1.0f);
      EXPECT_EQ(moved, dsp.TrackedPhase());
      EXPECT_EQ(next, Peek(dsp.mLeftLfo));
    }
  }
}

// The LFOs go on from the tracked phase with the new increment.
TEST_F(LfoDspDevices, ARateChangeKeepsThePhaseContinuous) {
  for (const TLfoDevice& kind : LfoDevices()) {
    SCOPED_TRACE(kind.mName);
    TLfoDspDevice& dsp = Build(kind);
    SetFromGui(Parameter("Rate"), 0.75f);
    const int frames = Run(40);
    const double phase = std::fmod(0.75 * kLfoTurn / 44100.0 * frames, kLfoTurn);
    EXPECT_NEAR(phase, dsp.TrackedPhase(), 1e-9);
    ExpectLfosAt(phase, 1e-7);
    SetFromGui(Parameter("Rate"), 1.25f);
    EXPECT_NEAR(phase, dsp.TrackedPhase(), 1e-9);
    ExpectLfosAt(phase);
    EXPECT_NEAR(std::sin(phase + 1.25 * kLfoTurn / 44100.0), Peek(dsp.mLeftLfo, 2), 1e-12);
  }
}

// After two seconds without input or sound the device sleeps; its
// position keeps moving with the tracked phase while the oscillators
// stand. Waking goes on from where they stood, the ramps at their
// targets; an explicit resume brings them to the tracked phase.
TEST_F(LfoDspDevices, WhileAsleepThePositionMovesAndWakingGoesOnFromTheOscillators) {
  for (const TLfoDevice& kind : LfoDevices()) {
    SCOPED_TRACE(kind.mName);
    TLfoDspDevice& dsp = Build(kind);
    int frames = Run(2);
    int silent = 0;
    while (dsp.IsRunning()) {
      frames += Run(1, false);
      silent += 256;
      // The last echoes (the phaser's slow all-passes) keep it awake longer.
      ASSERT_LE(silent, 10 * 44100);
    }
    EXPECT_GE(silent, 2 * 44100);
    const TChorusLfo asleep = dsp.mLeftLfo;
    frames += Run(50, false);
    const double rate = Parameter("Rate").Value();
    const double phase = std::fmod(rate * kLfoTurn / 44100.0 * frames, kLfoTurn);
    EXPECT_NEAR(phase, dsp.TrackedPhase(), 1e-9);
    EXPECT_NEAR(std::sin(phase) * kind.mPositionScale, mpModel->LfoPosition(), 1e-5);
    EXPECT_EQ(Peek(asleep), Peek(dsp.mLeftLfo));

    TBlock back = RandomBlock(64, 5);
    mChain.Run(back);
    EXPECT_TRUE(dsp.IsRunning());
    EXPECT_EQ(Peek(asleep, 65), Peek(dsp.mLeftLfo));
    dsp.SetAutoSuspend(false);
    dsp.SetAutoSuspend(true);
    Run(1, false);
    ASSERT_TRUE(dsp.IsRunning());
    EXPECT_TRUE(dsp.Resume());
    ExpectLfosAt(dsp.TrackedPhase());
  }
}

TEST_F(LfoDspDevices, ASampleRateChangeRestartsThePhaseAtZero) {
  for (const TLfoDevice& kind : LfoDevices()) {
    SCOPED_TRACE(kind.mName);
    TLfoDspDevice& dsp = Build(kind);
    Run(9);
    mEngine.SetSampleRate(48000);
    EXPECT_EQ(0.0, dsp.TrackedPhase());
    ExpectLfosAt(0.0);
    mEngine.SetSampleRate(44100);
  }
}

}  // namespace

}  // namespace velmora
