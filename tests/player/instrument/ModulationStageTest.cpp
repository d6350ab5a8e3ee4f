#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/instrument/NoteColumnTestSupport.h"
#include "player/instrument/PlayerSampleModulationProcessor.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using TStage = TPlayerSampleModulationProcessor;
using TOp = TInstrumentTypes::TModulationOperator;

struct TValues {
  float mVolume = 1.0f;
  float mPanning = 0.0f;
  float mPitch = 0.0f;
};

// A modulation set of an instrument document of its own, its player
// mirror, and a stage bound to the fixture's engine: 48 kHz, 120 BPM, 4
// lines per beat, so a modulation tick lasts 93.75 frames.
class ModulationStage : public NoteColumnTest::NoteColumnFixture {
 protected:
  void SetUp() override {
    NoteColumnFixture::SetUp();
    NewSet();
    ASSERT_NE(nullptr, mpSetDocument);
    mStage.Bind(&Song(), false);
  }
  // A fresh set document of a new instrument; the stage lets go of the old.
  // Kept bound, the stage's next start must let go of the old set itself.
  void NewSet(bool keepStage = false) {
    if (!keepStage) {
      mStage.Unbind();
    }
    mpSet.Reset();
    mpInstrument = new TVelmoraInstrument();
    mpSetDocument = mpInstrument->SampleGenerator().ModulationSet(0);
  }
  void TearDown() override {
    mStage.Unbind();
    mpSet.Reset();
    NoteColumnFixture::TearDown();
  }

  template <typename TDevice>
  TDevice* Add(int target, int op = -1, bool bipolar = false) {
    TPtr<TDevice> device(new TDevice());
    mpSetDocument->InsertDeviceForTarget(device.Get(), target);
    if (op >= 0) device->Operator().SetValue(op);
    device->Bipolar().SetValue(bipolar);
    return device.Get();
  }
  // The player set over the document as it is now, and a note on it.
  // Document changes reach the mirrors through the GUI and Audio roles.
  void Start(int32_t note = 48, int32_t velocity = 127, const TStage* previous = nullptr) {
    Settle();
    if (!mpSet) mpSet = new TPlayerSampleModulationSet(&Song(), nullptr, mpSetDocument);
    mStage.Start(mpSet.Get(), note, velocity, false, true, previous);
  }
  TValues Tick(int32_t phase = 0, double ticks = 1.0, int32_t note = 48, int32_t velocity = 127) {
    TValues values;
    mStage.Update(phase, note, velocity, ticks, values.mVolume, values.mPanning, values.mPitch);
    return values;
  }
  void SetParameter(TFilterDeviceParameter* parameter, float value) {
    parameter->SetValue(value);
    Settle();
  }
  double MsPerTick() const { return mStage.MillisecondsForTicks(1.0); }

  TPtr<TVelmoraInstrument> mpInstrument;
  TSampleModulationSet* mpSetDocument = nullptr;
  TPtr<TPlayerSampleModulationSet> mpSet;
  TStage mStage;
};

// Fractional steps of old songs' timing: a run's first step can round to
// just below the run's start; the run still writes only its own range.
TEST_F(ModulationStage, GraphRunsOfFractionalStepsStayInTheirRange) {
  struct TCase {
    double mStep;
    int32_t mStart;
    int32_t mCount;
  };
  for (const TCase& test : {TCase{1.4, 63, 20}, TCase{88200.0 / 1029.0, 57600, 300}}) {
    SCOPED_TRACE(testing::Message() << "step " << test.mStep << " from " << test.mStart);
    const int32_t end = test.mStart + test.mCount;
    std::vector<float> buffer(size_t(end) + 64, -9.0f);
    std::fill(buffer.begin(), buffer.begin() + test.mStart, 7.0f);
    mStage.RenderDomainCurve(0, 60, 127, test.mStep, buffer.data(), test.mStart, test.mCount, 0);
    EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + test.mStart, 7.0f), test.mStart);
    EXPECT_EQ(std::count(buffer.begin() + end, buffer.end(), -9.0f), 64);
  }
}

// Steps below one tick (old songs' timing) fall several on a position and
// sit on one grid counted from 0: the curve is the same whatever runs the
// graph renders it in, a run writes only its own range, and each step of
// a device starts from what the devices before it made of the position.
TEST_F(ModulationStage, SubTickStepsKeepOneGridWhateverTheRuns) {
  constexpr int32_t kLength = 300;
  auto* lfo = Add<TSampleLfoModulationDevice>(kDomainPitch, int(TOp::kAdd), true);
  SetParameter(lfo->Amplitude(), 0.5f);
  // The curve from a fresh start, rendered in runs of the lengths given,
  // repeated; the buffer holds the mixer's base (0) as the graph fills it.
  const auto render = [&](double step, const std::vector<int32_t>& runs) {
    mpSet.Reset();
    Start();
    std::vector<float> buffer(kLength, 0.0f);
    for (int32_t at = 0, run = 0; at < kLength; ++run) {
      const int32_t count = std::min(runs[size_t(run) % runs.size()], kLength - at);
      const std::vector<float> before = buffer;
      mStage.RenderDomainCurve(0, 48, 127, step, buffer.data(), at, count, kDomainPitch);
      for (int32_t i = 0; i < kLength; ++i) {
        if (i < at || i >= at + count) EXPECT_EQ(buffer[size_t(i)], before[size_t(i)]) << "position " << i;
      }
      at += count;
    }
    return buffer;
  };
  for (const double step : {0.375, 0.4, 0.5, 6.0 / 7.0}) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const std::vector<float> whole = render(step, {kLength});
    EXPECT_NE(whole[kLength / 2], whole[kLength / 2 + 1]) << "the wave moves by the position";
    for (const std::vector<int32_t>& runs : {std::vector<int32_t>{1, 7, 13, 2, 64}, {3}, {100, 1}}) {
      EXPECT_EQ(render(step, runs), whole) << "runs from " << runs[0];
    }
  }
  // A device after the wave adds its value to the wave's every position.
  const std::vector<float> wave = render(0.5, {kLength});
  SetParameter(Add<TSampleOperandModulationDevice>(kDomainPitch, int(TOp::kAdd))->Value(), 0.25f);
  const std::vector<float> shifted = render(0.5, {37});
  const float offset = shifted[0] - wave[0];
  ASSERT_GT(std::abs(offset), 0.1f);
  for (int32_t i = 0; i < kLength; ++i) {
    ASSERT_NEAR(shifted[size_t(i)] - wave[size_t(i)], offset, 1e-4f) << "position " << i;
  }
  // As the Audio role renders it: nothing allocated, nothing locked.
  std::vector<float> buffer(kLength, 0.0f);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    probe.Begin();
    for (int32_t at = 0; at < kLength; at += 37) {
      mStage.RenderDomainCurve(3, 48, 127, 0.4, buffer.data(), at, std::min(37, kLength - at), kDomainPitch);
    }
    probe.End();
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
}

TEST_F(ModulationStage, TimeBaseFollowsTheEngine) {
  Start();
  EXPECT_DOUBLE_EQ(64.0, mStage.TicksPerLine());
  EXPECT_DOUBLE_EQ(93.75, mStage.FramesForTicks(1.0));
  EXPECT_DOUBLE_EQ(93.75 / mpEngine->PlaybackSampleRate() * 1000.0, MsPerTick());
  EXPECT_DOUBLE_EQ(64.0 / 12.0, mStage.TicksForSongTicks(1.0));
}

// Within a block the timing is read once; the next block, and a voice
// started again inside one, read it anew.
TEST_F(ModulationStage, HeldTimingIsReadAgainForEachBlockAndStart) {
  Start();
  {
    const TStage::THeldTiming held(mStage);
    EXPECT_DOUBLE_EQ(93.75, mStage.FramesForTicks(1.0));
  }
  mpEngine->SetBpm(60.0f, 60.0f, false);
  {
    const TStage::THeldTiming held(mStage);
    const double frames = mpEngine->FramesPerLine() / 64.0;
    // A quarter of 48000 frames a beat, over 64 ticks a line.
    EXPECT_DOUBLE_EQ(187.5, frames);
    EXPECT_DOUBLE_EQ(frames, mStage.FramesForTicks(1.0));
    Add<TSampleCompatibilityModulationDevice>(kDomainVolume);
    mpSet.Reset();
    Start();
    ASSERT_TRUE(mStage.UsesCompatibilityTiming());
    EXPECT_DOUBLE_EQ(6.0, mStage.TicksPerLine());
  }
  mpEngine->SetBpm(120.0f, 120.0f, false);
}

TEST_F(ModulationStage, MixerAloneHandsBackTheGivenValuesClamped) {
  Start();
  EXPECT_FALSE(mStage.FilterIsActive());
  TValues values{20.0f, -3.0f, 50.0f};
  mStage.Update(0, 48, 127, 1.0, values.mVolume, values.mPanning, values.mPitch);
  EXPECT_EQ(16.0f, values.mVolume);
  EXPECT_EQ(-2.0f, values.mPanning);
  EXPECT_EQ(12.0f, values.mPitch);
}

// value op amount, on a non-bipolar and a bipolar domain.
TEST_F(ModulationStage, OperatorsCombineByDomainSpan) {
  struct TCase {
    int mTarget;
    int mOp;
    float mAmount;
    float mExpected;
  };
  // Volume starts at 1, Panning at 0, Pitch at 0 (R = 12).
  const TCase cases[] = {
      {0, 0, 0.5f, 1.5f},  {0, 1, 0.25f, 0.75f}, {0, 2, 0.5f, 0.5f},
      {0, 3, 0.5f, 2.0f},  {0, 3, 0.0f, 16.0f},  {1, 0, 1.0f, 1.0f},
      {2, 0, 1.0f, 12.0f}, {2, 1, 0.5f, -6.0f},  {1, 1, 2.0f, -2.0f},
  };
  for (const TCase& c : cases) {
    NewSet();
    auto* operand = Add<TSampleOperandModulationDevice>(c.mTarget, c.mOp);
    SetParameter(operand->Value(), c.mAmount);
    Start();
    const TValues values = Tick();
    const float got = c.mTarget == 0   ? values.mVolume
                      : c.mTarget == 1 ? values.mPanning
                                       : values.mPitch;
    EXPECT_FLOAT_EQ(c.mExpected, got) << c.mTarget << " op " << c.mOp << " " << c.mAmount;
  }
}

TEST_F(ModulationStage, KeyAndVelocityTracking) {
  auto* key = Add<TSampleKeyTrackingModulationDevice>(0, int(TOp::kMultiply));
  SetParameter(key->Min(), 30.0f);
  SetParameter(key->Max(), 30.0f);
  Start();
  for (int32_t note : {0, 60, 119}) {
    EXPECT_NEAR(30.0 / 119.0, Tick(0, 1.0, note).mVolume, 1e-6) << note;
  }
  SetParameter(key->Max(), 90.0f);
  EXPECT_NEAR((60.0 / 119.0 - 30.0 / 119.0) / (60.0 / 119.0), Tick(0, 1.0, 60).mVolume, 1e-6);

  NewSet();
  auto* velocity = Add<TSampleVelocityTrackingModulationDevice>(0, int(TOp::kMultiply));
  SetParameter(velocity->Min(), 100.0f);
  SetParameter(velocity->Max(), 20.0f);
  Start();
  // "Clamp" with Min above Max inverts: 1 - v/127 within Max..Min.
  for (int32_t v : {0, 50, 127}) {
    const double expected = std::clamp(1.0 - v / 127.0, 20.0 / 127.0, 100.0 / 127.0);
    EXPECT_NEAR(expected, Tick(0, 1.0, 48, v).mVolume, 1e-6) << v;
  }
}

// Synced AHDSR in ticks: A 4, H 2, D 4, S 0.5, R 4 against the stage
// rules computed here.
TEST_F(ModulationStage, AhdsrStepsInTicksAndMilliseconds) {
  auto* ahdsr = Add<TSampleAhdsrModulationDevice>(0, int(TOp::kMultiply));
  ahdsr->SetTempoSynced(true);
  auto unit = [](double ticks) { return float(std::cbrt(ticks / 30720.0)); };
  SetParameter(ahdsr->Attack(), unit(4));
  SetParameter(ahdsr->Hold(), unit(2));
  SetParameter(ahdsr->Decay(), unit(4));
  SetParameter(ahdsr->Sustain(), 0.5f);
  SetParameter(ahdsr->Release(), unit(4));
  Start();
  const auto& device = static_cast<TPlayerSampleAhdsrModulationDevice&>(*mpSet->Device(1));
  const double a = device.mAttack, h = device.mHold, d = device.mDecay, r = device.mRelease;
  EXPECT_NEAR(4.0, a, 1e-2);
  // The expected trace, in double.
  std::vector<double> expected;
  double level = 0.0;
  int stage = 0, hold = 0;
  for (int i = 0; i < 14; ++i) {
    if (stage == 0) {
      level += 1.0 / a;
      if (level >= 1.0) level = 1.0, stage = 1, hold = 0;
    } else if (stage == 1) {
      if (++hold > h) stage = 2;
    } else if (stage == 2) {
      level -= 0.5 / d;
      if (level <= 0.5) level = 0.5, stage = 3;
    }
    expected.push_back(level);
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(expected[i], Tick().mVolume, 1e-5) << "tick " << i;
  }
  double released = 0.5;
  for (int i = 0; i < 6; ++i) {
    released = std::max(0.0, released - 0.5 / r);
    EXPECT_NEAR(released, Tick(3).mVolume, 1e-5) << "release " << i;
  }
  EXPECT_TRUE(mStage.VolumeIsSilent());

  // Unsynced, all times 0: straight to S, then 0 at the first release.
  ahdsr->SetTempoSynced(false);
  for (auto* p : {ahdsr->Attack(), ahdsr->Hold(), ahdsr->Decay(), ahdsr->Release()}) {
    SetParameter(p, 0.0f);
  }
  Start();
  EXPECT_FLOAT_EQ(0.5f, Tick().mVolume);
  EXPECT_FLOAT_EQ(0.0f, Tick(3).mVolume);

  // In milliseconds: attack 100 ms rises by the tick's milliseconds.
  SetParameter(ahdsr->Attack(), float(std::cbrt(100.0 / 60000.0)));
  Start();
  for (int i = 1; i <= 5; ++i) {
    EXPECT_NEAR(i * MsPerTick() / 100.0, Tick().mVolume, 1e-4) << i;
  }
}

TEST_F(ModulationStage, LfoWavesDelayAndRandomDraws) {
  auto* lfo = Add<TSampleLfoModulationDevice>(2, int(TOp::kAdd), true);
  lfo->SetTempoSynced(true);
  SetParameter(lfo->Amplitude(), 1.0f);
  Start();
  const auto& device = static_cast<TPlayerSampleLfoModulationDevice&>(*mpSet->Device(1));
  const double f = device.mFrequency;
  ASSERT_GT(f, 0.0);
  for (int i = 1; i <= 8; ++i) {
    const double w = std::sin(std::fmod(f * i, 360.0) * 2.0 * M_PI / 360.0);
    EXPECT_NEAR(w * 12.0, Tick().mPitch, 1e-4) << i;
  }

  // Pulse switches at 180 degrees; a dephase moves it there at once.
  lfo->Mode().SetValue(int(TSampleLfoModulationDevice::TMode::kPulse));
  SetParameter(lfo->Dephase(), 179.9f);
  Start();
  EXPECT_FLOAT_EQ(12.0f, Tick().mPitch);
  SetParameter(lfo->Dephase(), 0.0f);
  Start();
  EXPECT_FLOAT_EQ(-12.0f, Tick().mPitch);

  // Random from the shared generator; dephase 180 acts as 0.
  lfo->Mode().SetValue(int(TSampleLfoModulationDevice::TMode::kRandom));
  SetParameter(lfo->Dephase(), 180.0f);
  TStage::SetRandomState(381296920u);
  uint32_t s = 381296920u;
  auto draw = [&s] {
    s = (12345u - 1043968403u * s) & 0x7FFFFFFFu;
    return double(s) / 2147483647.0;
  };
  Start();
  double phase = 0.0, held = 0.0;
  for (int i = 0; i < 600; ++i) {
    phase += f;
    if (std::fmod(phase + 180.0, 360.0) >= 180.0) {
      phase -= 180.0;
      held = 2.0 * draw() - 1.0;
    }
    ASSERT_NEAR(held * 12.0, Tick().mPitch, 1e-4) << i;
  }
  EXPECT_EQ(s, TStage::RandomState());
}

TEST_F(ModulationStage, FaderOfNoDurationGivesItsEndAtOnce) {
  auto* fader = Add<TSampleFaderModulationDevice>(0, int(TOp::kMultiply));
  SetParameter(fader->From(), 0.2f);
  SetParameter(fader->To(), 0.7f);
  SetParameter(fader->Duration(), 0.0f);
  SetParameter(fader->Delay(), 0.0f);
  Start();
  EXPECT_FLOAT_EQ(0.7f, Tick().mVolume);
}

// Points 0..7 at value i/10, length 8, loop 2..5.
TEST_F(ModulationStage, EnvelopeLoopModesStepByTicks) {
  auto* envelope = Add<TSampleEnvelopeModulationDevice>(0, int(TOp::kMultiply));
  envelope->SetTempoSynced(true);
  TEnvelope& nodes = envelope->Nodes();
  nodes.LengthObservable().SetValue(8);
  nodes.PlayModeObservable().SetValue(TEnvelope::kPoints);
  RemoveAllEnvelopePoints(nodes);
  for (int i = 0; i < 8; ++i) nodes.AddPoint(i, float(i) / 10.0f);
  envelope->SustainIsActive().SetValue(false);
  envelope->LoopStart().SetValue(2);
  envelope->LoopEnd().SetValue(5);
  struct TCase {
    TAudioTypes::TLoopMode mMode;
    std::vector<int> mPositions;
  };
  const TCase cases[] = {
      {TAudioTypes::TLoopMode::kOff, {1, 2, 3, 4, 5, 6, 7, 7, 7}},
      {TAudioTypes::TLoopMode::kForward, {1, 2, 3, 4, 5, 3, 4, 5, 3}},
      {TAudioTypes::TLoopMode::kBackward, {1, 2, 3, 4, 5, 4, 3, 2, 4}},
      {TAudioTypes::TLoopMode::kPingPong, {1, 2, 3, 4, 5, 4, 3, 2, 3}},
  };
  for (const TCase& c : cases) {
    envelope->LoopMode().SetValue(int(c.mMode));
    mpSet.Reset();
    Start();
    std::vector<int> got;
    for (size_t i = 0; i < c.mPositions.size(); ++i) {
      got.push_back(int(std::lround(Tick().mVolume * 10.0f)));
    }
    EXPECT_EQ(c.mPositions, got) << int(c.mMode);
  }
}

TEST_F(ModulationStage, StepperAdvancesOncePerNoteAndMoment) {
  auto* stepper = Add<TSampleStepperModulationDevice>(0, int(TOp::kMultiply));
  stepper->StepAmount().SetValue(2);
  TEnvelope& nodes = stepper->Nodes();
  nodes.LengthObservable().SetValue(8);
  RemoveAllEnvelopePoints(nodes);
  for (int i = 0; i < 8; ++i) nodes.AddPoint(i, float(i) / 10.0f);
  mpSet = new TPlayerSampleModulationSet(&Song(), nullptr, mpSetDocument);
  auto& device = static_cast<TPlayerSampleStepperModulationDevice&>(*mpSet->Device(1));
  std::vector<int> steps;
  for (int32_t note = 40; note < 45; ++note) {
    // Three layered voices of one note at one moment.
    for (int layer = 0; layer < 3; ++layer) Start(note);
    steps.push_back(device.StepIndex());
  }
  EXPECT_EQ((std::vector<int>{0, 2, 4, 6, 0}), steps);
  // A chord of different notes advances once per note.
  Start(60);
  Start(61);
  EXPECT_EQ(4, device.StepIndex());
  // A reset to 255 plays the last step next.
  SetParameter(stepper->Reset(), 255.0f);
  Start(70);
  EXPECT_EQ(7, device.StepIndex());
  EXPECT_NEAR(0.7f, Tick().mVolume, 1e-6);
  Start(71);
  EXPECT_EQ(1, device.StepIndex());
}

TEST_F(ModulationStage, VolumeSilenceVotes) {
  Start();
  EXPECT_FALSE(mStage.VolumeIsSilent());
  auto* ahdsr = Add<TSampleAhdsrModulationDevice>(0, int(TOp::kMultiply));
  for (auto* p : {ahdsr->Attack(), ahdsr->Hold(), ahdsr->Decay(), ahdsr->Release()}) {
    SetParameter(p, 0.0f);
  }
  mpSet.Reset();
  Start();
  Tick();
  EXPECT_FALSE(mStage.VolumeIsSilent());
  EXPECT_TRUE(mStage.VolumeEnvelopeRunning());
  Tick(3);
  EXPECT_TRUE(mStage.VolumeIsSilent());
  EXPECT_FALSE(mStage.VolumeEnvelopeRunning());
  Add<TSampleOperandModulationDevice>(0, int(TOp::kAdd));
  mpSet.Reset();
  Start();
  Tick();
  Tick(3);
  EXPECT_FALSE(mStage.VolumeIsSilent());
}

TEST_F(ModulationStage, CopiesContinueAndOtherKindsStartFresh) {
  auto* lfo = Add<TSampleLfoModulationDevice>(2, int(TOp::kAdd), true);
  lfo->SetTempoSynced(true);
  SetParameter(lfo->Amplitude(), 1.0f);
  Start();
  for (int i = 0; i < 10; ++i) Tick();
  const float next = [&] {
    TStage other;
    other.Bind(&Song(), false);
    other.Start(mpSet.Get(), 48, 127, false, true, &mStage);
    TValues v;
    other.Update(0, 48, 127, 1.0, v.mVolume, v.mPanning, v.mPitch);
    return v.mPitch;
  }();
  EXPECT_FLOAT_EQ(Tick().mPitch, next);
  // A slot of another kind in the previous stage gives a fresh processor.
  TPtr<TVelmoraInstrument> other(new TVelmoraInstrument());
  TSampleModulationSet* otherSet = other->SampleGenerator().ModulationSet(0);
  TPtr<TSampleFaderModulationDevice> fader(new TSampleFaderModulationDevice());
  otherSet->InsertDeviceForTarget(fader.Get(), 2);
  TPtr<TPlayerSampleModulationSet> player(
      new TPlayerSampleModulationSet(&Song(), nullptr, otherSet));
  mStage.Start(player.Get(), 48, 127, false, true, &mStage);
  EXPECT_EQ(TModulationProcessorKind::kFader, mStage.Domain(2).mpProcessors[0]->Kind());
}

// One stage started on set after set runs each time the domains of its
// new set, and only those: every domain's value moves off the bare mixer's
// exactly when the set has a device there.
TEST_F(ModulationStage, RestartedStageRunsTheDomainsOfItsNewSet) {
  const auto domainValues = [&] {
    const TValues values = Tick();
    return std::vector<float>{values.mVolume,
                              values.mPanning,
                              values.mPitch,
                              mStage.CutoffRamp().mTarget,
                              mStage.ResonanceRamp().mTarget,
                              mStage.DriveRamp().mTarget};
  };
  Start();
  const std::vector<float> bare = domainValues();
  const std::vector<std::vector<int>> cases = {
      {kDomainPitch},  {kDomainVolume, kDomainDrive},  {},
      {kDomainPanning, kDomainCutoff, kDomainResonance}, {kDomainVolume, kDomainPitch}, {}};
  for (const std::vector<int>& domains : cases) {
    NewSet(/*keepStage=*/true);
    for (const int domain : domains) {
      SetParameter(Add<TSampleOperandModulationDevice>(domain, int(TOp::kAdd))->Value(), 0.25f);
    }
    Start();
    const std::vector<float> values = domainValues();
    for (int domain = 0; domain < kDomainCount; ++domain) {
      const bool modulated = std::find(domains.begin(), domains.end(), domain) != domains.end();
      EXPECT_EQ(modulated, values[size_t(domain)] != bare[size_t(domain)])
          << "domain " << domain << " of a set of " << domains.size();
    }
  }
}

// Converted times in their units, recomputed when the sync switches.
TEST_F(ModulationStage, DevicesConvertTimesAndFollowTheSync) {
  auto* ahdsr = Add<TSampleAhdsrModulationDevice>(0, int(TOp::kMultiply));
  auto* lfo = Add<TSampleLfoModulationDevice>(2, int(TOp::kAdd), true);
  auto* fader = Add<TSampleFaderModulationDevice>(0, int(TOp::kMultiply));
  for (auto* p : {ahdsr->Attack(), lfo->Delay(), lfo->Frequency(), fader->Duration()}) {
    SetParameter(p, 1.0f);
  }
  Start();
  const auto& a = static_cast<TPlayerSampleAhdsrModulationDevice&>(*mpSet->DeviceOf(ahdsr));
  const auto& l = static_cast<TPlayerSampleLfoModulationDevice&>(*mpSet->DeviceOf(lfo));
  const auto& f = static_cast<TPlayerSampleFaderModulationDevice&>(*mpSet->DeviceOf(fader));
  struct TCase {
    const float& mValue;
    float mMs;
    float mTicks;
  };
  const TCase cases[] = {{a.mAttack, 60000.0f, 30720.0f},
                         {l.mDelay, 8000.0f, 4096.0f},
                         {l.mFrequency, 20.0f, 20.0f * 360.0f / 512.0f},
                         {f.mDuration, 32000.0f, 16384.0f}};
  for (const TCase& c : cases) EXPECT_FLOAT_EQ(c.mMs, c.mValue);
  for (TSampleModulationDevice* device :
       std::initializer_list<TSampleModulationDevice*>{ahdsr, lfo, fader}) {
    device->TempoSynced().SetValue(true);
  }
  for (auto* p : {ahdsr->Attack(), lfo->Delay(), lfo->Frequency(), fader->Duration()}) {
    SetParameter(p, 1.0f);
  }
  for (const TCase& c : cases) EXPECT_FLOAT_EQ(c.mTicks, c.mValue);
}

// The editor reads live values through providers that come and go with
// the mirror; the set's list follows the document's.
TEST_F(ModulationStage, MirrorsFollowTheDocument) {
  auto* key = Add<TSampleKeyTrackingModulationDevice>(0, int(TOp::kMultiply));
  Start(119);
  Tick(0, 1.0, 119);
  EXPECT_FLOAT_EQ(1.0f, key->PlaybackValue());
  mStage.Unbind();
  EXPECT_FLOAT_EQ(0.0f, key->PlaybackValue());
  mpSet.Reset();
  Settle();
  EXPECT_FLOAT_EQ(0.0f, key->PlaybackValue());

  Start();
  auto names = [&] {
    std::vector<TModulationProcessorKind> kinds;
    for (int32_t i = 1; i < mpSet->DeviceCount(); ++i) {
      kinds.push_back(mpSet->Device(i)->ProcessorKind());
    }
    return kinds;
  };
  auto* lfo = Add<TSampleLfoModulationDevice>(0, int(TOp::kMultiply));
  Settle();
  using K = TModulationProcessorKind;
  EXPECT_EQ((std::vector<K>{K::kKeyTracking, K::kLfo}), names());
  mpSetDocument->SwapDevices(key, lfo);
  Settle();
  EXPECT_EQ((std::vector<K>{K::kLfo, K::kKeyTracking}), names());
  mpSetDocument->RemoveDevice(lfo);
  Settle();
  EXPECT_EQ((std::vector<K>{K::kKeyTracking}), names());
  EXPECT_EQ(mpSet->DeviceOf(key), mpSet->Device(1));
}

TEST_F(ModulationStage, ThirteenthDeviceOfADomainIsSkipped) {
  for (int i = 0; i < 13; ++i) Add<TSampleOperandModulationDevice>(0, int(TOp::kMultiply));
  const int64_t before = TStage::SkippedDeviceCount();
  Start();
  EXPECT_EQ(12, mStage.Domain(0).mCount);
  EXPECT_EQ(before + 1, TStage::SkippedDeviceCount());
}

// A filter of bank 2 with settled ramps equals the bank's block call.
TEST_F(ModulationStage, SettledFilterEqualsTheBankBlockCall) {
  mpSetDocument->FilterBankVersionObservable().SetValue(2);
  mpSetDocument->FilterTypeObservable().SetValue(TFilterBank2::kLowPass2Pole);
  Start();
  ASSERT_TRUE(mStage.FilterIsActive());
  for (int i = 0; i < 4; ++i) Tick();
  TFilterBank2 bank;
  bank.SetSampleRate(mpEngine->SampleRate());
  bank.SetType(TFilterBank2::kLowPass2Pole);
  std::vector<float> block(256), expected(256);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = expected[i] = float(std::sin(i * 0.3) * 8000.0);
  const float cutoff = mStage.CutoffRamp().mTarget, resonance = mStage.ResonanceRamp().mTarget;
  bank.ProcessMono(cutoff, resonance, expected.data(), int32_t(expected.size()));
  mStage.FilterMono(block.data(), int32_t(block.size()));
  EXPECT_EQ(expected, block);
}

// A rate switch while the voice sounds: its filter, of either bank, runs
// on the tables the engine rebuilt for the new rate.
TEST_F(ModulationStage, RateSwitchFiltersOnTheRebuiltTables) {
  struct TCase {
    int mBankVersion;
    int mType;
  };
  for (const TCase& c : {TCase{1, TFilterBank1::kLowPass12}, {2, TFilterBank2::kLowPassBiquad}}) {
    mpSetDocument->FilterBankVersionObservable().SetValue(c.mBankVersion);
    mpSetDocument->FilterTypeObservable().SetValue(c.mType);
    mpSet.Reset();
    Start();
    for (int i = 0; i < 4; ++i) Tick();
    std::vector<float> block(256);
    for (size_t i = 0; i < block.size(); ++i) block[i] = float(std::sin(i * 1.3) * 8000.0);
    const float cutoff = mStage.CutoffRamp().mTarget, resonance = mStage.ResonanceRamp().mTarget;
    auto bankOutput = [&](int32_t rate) {
      std::vector<float> out = block;
      if (c.mBankVersion == 1) {
        TFilterBank1 bank;
        bank.SetSampleRate(rate);
        bank.SetType(c.mType);
        bank.ProcessMono(cutoff, resonance, out.data(), int32_t(out.size()));
      } else {
        TFilterBank2 bank;
        bank.SetSampleRate(rate);
        bank.SetType(c.mType);
        bank.ProcessMono(cutoff, resonance, out.data(), int32_t(out.size()));
      }
      return out;
    };
    const std::vector<float> before = bankOutput(mpEngine->SampleRate());
    mpEngine->SetSampleRate(96000);
    const std::vector<float> expected = bankOutput(96000);
    EXPECT_NE(before, expected) << c.mBankVersion;
    mStage.FilterMono(block.data(), int32_t(block.size()));
    EXPECT_EQ(expected, block) << c.mBankVersion;
    mpEngine->SetSampleRate(48000);
  }
}

TEST_F(ModulationStage, StageAllocatesNothingOnTheAudioThread) {
  Add<TSampleAhdsrModulationDevice>(0, int(TOp::kMultiply));
  auto* lfo = Add<TSampleLfoModulationDevice>(2, int(TOp::kAdd), true);
  SetParameter(lfo->Amplitude(), 0.5f);
  Add<TSampleEnvelopeModulationDevice>(3, int(TOp::kMultiply));
  Add<TSampleStepperModulationDevice>(1, int(TOp::kAdd));
  mpSetDocument->FilterTypeObservable().SetValue(3);
  mpSet = new TPlayerSampleModulationSet(&Song(), nullptr, mpSetDocument);
  std::vector<TStage> stages(64);
  for (TStage& stage : stages) stage.Bind(&Song(), false);
  std::vector<float> left(128, 100.0f), right(128, 100.0f);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    probe.Begin();
    for (int block = 0; block < 4; ++block) {
      for (size_t v = 0; v < stages.size(); ++v) {
        TStage& stage = stages[v];
        if (block == 0) stage.Start(mpSet.Get(), int32_t(v), 100, false, true, nullptr);
        TValues values;
        stage.Update(block < 3 ? 0 : 3, int32_t(v), 100, 1.0, values.mVolume, values.mPanning,
                     values.mPitch);
        stage.FilterStereo(left.data(), right.data(), int32_t(left.size()));
      }
    }
    for (TStage& stage : stages) stage.Start(mpSet.Get(), 60, 100, false, false, &stage);
    probe.End();
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
  for (TStage& stage : stages) stage.Unbind();
}

}  // namespace

}  // namespace velmora
