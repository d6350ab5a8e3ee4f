/*
 * Checks an LFO device that writes its waveform into another device's parameter at tick starts.
 * Build() puts the LFO ahead of a Gainer and points its first link at the Gainer's panning,
 * Shape() sets the wave, and Tick() starts one engine tick and reads the panning it left. A tick
 * sends the value for the current phase and then steps the phase, so the first value of a fresh
 * LFO belongs to phase 0. The last tests leave the audio side out and check texts, defaults, saved
 * XML and older chunks on the model alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_io/SampleConversion.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/registry/meta/LfoDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "document/DocumentTestSupport.h"
#include "foundation/files/File.h"
#include "player/engine/PlayerEngine.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DspTest::IndexIn;
using VelmoraTest::CurrentTestFolder;
using VelmoraTest::TChunkBytes;
using VelmoraTest::Text;
using VelmoraTest::WriteFileBytes;

// An LFO driving a Gainer's panning in one chain, under song time at 6
// ticks per line unless a test says otherwise.
class LfoDevices : public DeviceRig::DspDeviceTest {
 protected:
  // The frequency counts degrees per tick at 6 ticks per line, so with this setting 90 is a
  // quarter of the cycle per tick and the expected values can be read off directly.
  LfoDevices() {
    mEngine.StartSongTime();
    mEngine.SetTicksPerLine(6);
  }

  // Builds the audio sides and points the LFO at the Gainer's panning.
  TLfoMetaDspDevice& Build() {
    // The order matters: in an empty chain the LFO becomes device 0 and the Gainer device 1, the
    // index given to the link's effect selector below.
    mpLfo = new TLfoMetaDspDevice(mpModel.Get());
    mChain.Add(mpLfo.Get());
    mpGainerDsp = new TGainerDspDevice(mpGainer.Get());
    mChain.Add(mpGainerDsp.Get());
    SetFromGui(mpModel->Link(0).EffectParameter(), 1.0f);
    SetFromGui(mpModel->Link(0).ParameterParameter(),
               float(IndexIn(*mpGainer, mpGainer->mpPanning.Get())));
    return *mpLfo;
  }
  void Shape(TLfoDevice::TWaveform type, float amplitude, float offset, float frequency) {
    SetFromGui(*mpModel->mpType, float(type));
    SetFromGui(*mpModel->mpAmplitude, amplitude);
    SetFromGui(*mpModel->mpOffset, offset);
    SetFromGui(*mpModel->mpFrequency, frequency);
  }
  // One tick start; the panning it left.
  float Tick() {
    // When the LFO sends nothing this returns the old panning, so a test for no send first sets a
    // value the wave would not give.
    mEngine.StartTick();
    return Sent();
  }
  float Sent() const { return mpGainer->mpPanning->Value(); }

  TPtr<TLfoDevice> mpModel{new TLfoDevice()};
  TPtr<TGainerDevice> mpGainer{new TGainerDevice()};
  TPtr<TLfoMetaDspDevice> mpLfo;
  TPtr<TGainerDspDevice> mpGainerDsp;
};

// The wave is scaled about 0.5, the offset is added and the sum is cut to 0..1. The pulse's low
// half is 0.5 - 0.25 + 0.25 = 0.5 and its high half 0.5 + 0.25 + 0.25 = 1. An offset of -0.5 takes
// the sine's lowest value to -0.5, which goes out as 0.
TEST_F(LfoDevices, WaveformsStepOncePerTickThroughAmplitudeAndOffset) {
  const struct {
    const char* mName;
    TLfoDevice::TWaveform mType;
    float mAmplitude;
    float mOffset;
    float mFrequency;
    std::vector<float> mSent;
  } cases[] = {
      {"saw", TLfoDevice::kSaw, 1.0f, 0.0f, 90.0f, {0.0f, 0.25f, 0.5f, 0.75f, 0.0f}},
      {"saw just before the wrap", TLfoDevice::kSaw, 1.0f, 0.0f, 359.0f, {0.0f, 359.0f / 360.0f}},
      {"pulse", TLfoDevice::kPulse, 0.5f, 0.25f, 90.0f, {0.5f, 0.5f, 1.0f, 1.0f, 0.5f}},
      {"sine", TLfoDevice::kSin, 1.0f, 0.0f, 90.0f, {0.5f, 1.0f, 0.5f, 0.0f}},
      {"sine offset below 0", TLfoDevice::kSin, 1.0f, -0.5f, 90.0f, {0.0f, 0.5f, 0.0f, 0.0f}},
      // The default shape rises evenly over the cycle.
      {"custom", TLfoDevice::kCustom, 1.0f, 0.0f, 90.0f, {0.0f, 0.25f, 0.5f, 0.75f, 0.0f}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mName);
    // A fresh pair per row starts the phase at 0 again.
    mpModel = new TLfoDevice();
    mpGainer = new TGainerDevice();
    TLfoMetaDspDevice& lfo = Build();
    Shape(row.mType, row.mAmplitude, row.mOffset, row.mFrequency);
    for (size_t i = 0; i < row.mSent.size(); ++i) {
      EXPECT_NEAR(Tick(), row.mSent[i], 1e-5f) << i;
    }
    EXPECT_NEAR(mpModel->DisplayedPhase(), float(lfo.Phase()), 1e-4f);
    // Removed from back to front, so the indices still hold. The next Build() counts on an empty
    // chain.
    mChain.Chain().RemoveDevice(1);
    mChain.Chain().RemoveDevice(0);
  }
}

TEST_F(LfoDevices, SixtyFourLinesPerCycleAtAnyTicksPerLine) {
  TLfoMetaDspDevice& lfo = Build();
  EXPECT_FLOAT_EQ(mpModel->mpFrequency->Value(), 0.9375f);
  for (const int32_t ticksPerLine : {6, 12}) {
    mEngine.SetTicksPerLine(ticksPerLine);
    const int ticks = 64 * ticksPerLine;
    for (int i = 0; i < ticks - 1; ++i) {
      mEngine.StartTick();
    }
    // One tick short of the cycle the phase is 359.0625 at 6 ticks per line and 359.53125 at 12;
    // the next tick wraps it to 0.
    EXPECT_NEAR(lfo.Phase(), 360.0 - 360.0 / ticks, 1e-6) << ticksPerLine;
    mEngine.StartTick();
    EXPECT_NEAR(lfo.Phase(), 0.0, 1e-6) << ticksPerLine;
  }
  // Older engines step the raw frequency at every tick.
  mEngine.SetPlaybackEngineVersion(2);
  mEngine.StartTick();
  // The engine is still at 12 ticks per line, where a scaled step would give 0.46875.
  EXPECT_NEAR(lfo.Phase(), 0.9375, 1e-6);
}

// A reset of 128, half of 256, is phase 180, shown at once and sent at the next tick. The
// parameter then falls back to -1, without which a second 128 would be no change and would go
// unheard.
TEST_F(LfoDevices, ResetRestartsTheCycleAndTriggersAgainWithTheSameValue) {
  Build();
  Shape(TLfoDevice::kSaw, 1.0f, 0.0f, 10.0f);
  Tick();
  Tick();
  SetFromGui(*mpModel->mpReset, 128.0f);
  EXPECT_FLOAT_EQ(mpModel->mpReset->Value(), -1.0f);
  EXPECT_FLOAT_EQ(mpModel->DisplayedPhase(), 180.0f);
  EXPECT_NEAR(Tick(), 0.5f, 1e-6f);
  Tick();
  SetFromGui(*mpModel->mpReset, 128.0f);
  EXPECT_NEAR(Tick(), 0.5f, 1e-6f);
}

// The value 64 is a quarter of 256, so 90 degrees, and the delay 128 is half a line, so 3 of its 6
// ticks. Until then the phase runs on through 10 and 20; afterwards it goes on from the reset, 90
// and then 100.
TEST_F(LfoDevices, ADelayedResetRunsFromItsOwnTicksAtTheTickItFallsOn) {
  TLfoMetaDspDevice& lfo = Build();
  Shape(TLfoDevice::kSaw, 1.0f, 0.0f, 10.0f);
  const int32_t reset = IndexIn(*mpModel, mpModel->mpReset.Get());
  EXPECT_NEAR(Tick(), 0.0f, 1e-6f);
  {
    // A pattern command half a line late, as the line's commands come.
    TScopedThreadRole role(kThreadRoleAudio);
    lfo.SetParameterPatternValue(reset, 64, 128);
  }
  EXPECT_NEAR(Tick(), 10.0f / 360.0f, 1e-6f);
  EXPECT_NEAR(Tick(), 20.0f / 360.0f, 1e-6f);
  // Three ticks on: a quarter of the cycle.
  EXPECT_NEAR(Tick(), 0.25f, 1e-6f);
  EXPECT_NEAR(Tick(), 100.0f / 360.0f, 1e-6f);
}

// Without one-shot the fifth tick would wrap to 0, as in the waveform table. Here the phase stops
// at 360 and the panning stays at the end value 1, until a reset to 0 starts the shape over.
TEST_F(LfoDevices, OneShotCustomHoldsItsEndUntilAReset) {
  Build();
  Shape(TLfoDevice::kCustom, 1.0f, 0.0f, 90.0f);
  SetFromGui(mpModel->mCustomEnvelopeOneShot, true);
  for (const float sent : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f}) {
    EXPECT_NEAR(Tick(), sent, 1e-5f);
  }
  EXPECT_FLOAT_EQ(mpModel->DisplayedPhase(), 360.0f);
  SetFromGui(*mpModel->mpReset, 0.0f);
  EXPECT_NEAR(Tick(), 0.0f, 1e-5f);
  EXPECT_NEAR(Tick(), 0.25f, 1e-5f);
}

// The stages share one running LFO, so each starts from the phase where the ticks before it
// stopped.
TEST_F(LfoDevices, CustomShapesFollowTheEnvelopeAndItsLengthSetting) {
  Build();
  Shape(TLfoDevice::kCustom, 1.0f, 0.0f, 90.0f);
  // Without the adjusted length the last point is reached at 63/64 of the
  // cycle: a quarter in, the shape stands at 16/63.
  SetFromGui(mpModel->mUseAdjustedEnvelopeLength, false);
  Tick();
  EXPECT_NEAR(Tick(), 16.0f / 63.0f, 1e-5f);
  // Steps: the value of the last point at or before the position.
  {
    // The envelope belongs to the model and is edited in the GUI role; the drain after the block
    // brings the new points to the audio side.
    TScopedThreadRole role(kThreadRoleGui);
    TEnvelope& envelope = *mpModel->mpCustomEnvelope;
    envelope.PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
    envelope.LengthObservable() = 4;
    envelope.DeleteAllPoints();
    envelope.AddPoint(1, 1.0f);
    envelope.AddPoint(2, 0.25f);
  }
  DeviceRig::DrainAudioRole();
  // Phases 180 and 270, then 0: before the first point its value holds.
  for (const float sent : {0.25f, 0.25f, 1.0f, 1.0f}) {
    // With length 4 the phases 180, 270, 0 and 90 stand at times 2, 3, 0 and 1. The point at 2
    // gives 0.25 twice, then the point at 1 gives 1, first ahead of its time and then on it.
    EXPECT_NEAR(Tick(), sent, 1e-5f);
  }
  // No points: nothing goes out.
  {
    TScopedThreadRole role(kThreadRoleGui);
    mpModel->mpCustomEnvelope->DeleteAllPoints();
  }
  DeviceRig::DrainAudioRole();
  // 0.375 is not a value of the points above, so a leftover send would show.
  SetFromGui(*mpGainer->mpPanning, 0.375f);
  EXPECT_FLOAT_EQ(Tick(), 0.375f);
}

// At 45 degrees per tick a quarter of the cycle takes two ticks. Ticks one, two and four draw and
// the others repeat the last draw. Amplitude 1 with offset 0 passes the draws through unchanged.
TEST_F(LfoDevices, RandomDrawsTheSharedGeneratorFourTimesACycle) {
  Build();
  Shape(TLfoDevice::kRandom, 1.0f, 0.0f, 45.0f);
  // The generator is shared, so a draw made elsewhere between here and the last tick would shift
  // the sequence. The local state replays it from the same seed.
  SharedRandomState().store(12345u);
  uint32_t state = 12345u;
  const auto draw = [&state] {
    state = NextSharedRandomState(state);
    return float(double(state) / 2147483647.0);
  };
  // The accumulator starts full: the first tick draws, then every second.
  const float first = draw();
  const float second = draw();
  const float third = draw();
  for (const float sent : {first, second, second, third, third}) {
    EXPECT_NEAR(Tick(), sent, 1e-6f);
  }
}

// The display falls to 0 while the real phase waits at 90. Switched on again, the LFO goes on from
// there: 90 / 360 = 0.25.
TEST_F(LfoDevices, SwitchedOffItStandsStillAndShowsPhaseZero) {
  TLfoMetaDspDevice& lfo = Build();
  Shape(TLfoDevice::kSaw, 1.0f, 0.0f, 90.0f);
  Tick();
  SetFromGui(*mpModel->IsActiveParameter(), 0.0f);
  SetFromGui(*mpGainer->mpPanning, 0.125f);
  EXPECT_FLOAT_EQ(Tick(), 0.125f);
  EXPECT_FLOAT_EQ(mpModel->DisplayedPhase(), 0.0f);
  EXPECT_DOUBLE_EQ(lfo.Phase(), 90.0);
  SetFromGui(*mpModel->IsActiveParameter(), 1.0f);
  EXPECT_NEAR(Tick(), 0.25f, 1e-6f);
}

// The rounds go through the five wave types with changing amplitudes. Resets come straight from
// the parameter in every third round and as pattern values, some of them delayed, in each round;
// six ticks then make up a whole line.
TEST_F(LfoDevices, TicksAndResetsNeitherAllocateNorLock) {
  Build();
  Shape(TLfoDevice::kCustom, 1.0f, 0.0f, 7.0f);
  const int32_t reset = IndexIn(*mpModel, mpModel->mpReset.Get());
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      40,
      [&](int round) {
        mpModel->mpType->SetValue(float(round % 5));
        mpModel->mpAmplitude->SetValue(0.1f * float(round % 10));
        if (round % 3 == 0) {
          mpModel->mpReset->SetValue(float(round % 256));
        }
      },
      [&](int round) {
        mpLfo->SetParameterPatternValue(reset, round, 128 * (round % 3));
        for (int tick = 0; tick < 6; ++tick) {
          mEngine.StartTick();
        }
      }));
}

// Lines per cycle are 60 divided by the stored value: 64 gives 0.9375 and 360 gives 1/6. An
// infinite cycle is the lowest value of the range, 0.000001, and 0 ends at the highest, 60, which
// shows as one line.
TEST(LfoDevice, FrequencyTextsInLinesPerCycle) {
  TDeviceModelScope model;
  TPtr<TLfoDevice> pLfo(new TLfoDevice());
  const TFilterDeviceParameter& frequency = *pLfo->mpFrequency;
  const TValueConverter<float>& converter = *frequency.ValueConverter();
  const TRange<float> range = frequency.Range();
  const struct {
    const char* mText;
    bool mRead;
    float mValue;
    const char* mShown;
  } cases[] = {
      {"64", true, 0.9375f, "64.00 LPC"},
      {"64 LPC", true, 0.9375f, "64.00 LPC"},
      {"2", true, 30.0f, "2.000 LPC"},
      {"360", true, 1.0f / 6.0f, "360.0 LPC"},
      {"1440", true, 1.0f / 24.0f, "1440 LPC"},
      {"inf", true, 0.000001f, "INF LPC"},
      {"Infinite", true, 0.000001f, "INF LPC"},
      {"0", true, 60.0f, "1.000 LPC"},
      {"slow", false, 0.0f, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mText);
    float value = 0.0f;
    ASSERT_EQ(converter.FromString(value, Text(row.mText), range), row.mRead);
    if (row.mRead) {
      // The tolerance is relative, because the values run from 0.000001 to 60.
      EXPECT_NEAR(value, row.mValue, row.mValue * 1e-5f);
      EXPECT_STREQ(converter.ToString(value, range).CString(), row.mShown);
    }
  }
  EXPECT_EQ(pLfo->mpType->ValueConverter()->ToString(3.0f, pLfo->mpType->Range()),
            TString(u"Random"));
}

TEST(LfoDevice, NamesDefaultsAndRoundTrip) {
  TDeviceModelScope model;
  TPtr<TLfoDevice> pLfo(new TLfoDevice());
  EXPECT_EQ(pLfo->ShortDisplayName(), TString(u"*LFO>None"));
  EXPECT_EQ(pLfo->Link(0).TrackParameter().DisplayName(), TString(u"Dest. Track"));
  // Reset's default of -1 lies outside its range of 0 to 255. It is the resting value the
  // parameter also returns to after a reset.
  const struct {
    TFilterDeviceParameter* mpParameter;
    const char16_t* mName;
    float mMin;
    float mMax;
    float mDefault;
    int mKind;
  } rows[] = {
      {pLfo->mpAmplitude.Get(), u"Amplitude", 0.0f, 1.0f, 0.5f, VelmoraTest::kContinuous},
      {pLfo->mpOffset.Get(), u"Offset", -0.5f, 0.5f, 0.0f, VelmoraTest::kContinuous},
      {pLfo->mpFrequency.Get(), u"Frequency", 0.000001f, 60.0f, 0.9375f, VelmoraTest::kContinuous},
      {pLfo->mpType.Get(), u"Type", 0.0f, 4.0f, 0.0f, VelmoraTest::kStepped},
      {pLfo->mpReset.Get(), u"Reset", 0.0f, 255.0f, -1.0f, VelmoraTest::kStepped},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(TString(row.mName).CString());
    EXPECT_EQ(row.mpParameter->DisplayName(), TString(row.mName));
    EXPECT_FLOAT_EQ(row.mpParameter->Range().mMin, row.mMin);
    EXPECT_FLOAT_EQ(row.mpParameter->Range().mMax, row.mMax);
    EXPECT_FLOAT_EQ(row.mpParameter->DefaultValue(), row.mDefault);
    EXPECT_EQ(row.mpParameter->ValueKind(), row.mKind);
    EXPECT_EQ(row.mpParameter->AppliesImmediately(), 1);
  }
  // Two points, the last at time 63 of a length of 64: this is the even rise that the custom row
  // of the waveform test ticks through.
  const TEnvelope& envelope = *pLfo->mpCustomEnvelope;
  EXPECT_EQ(envelope.PlayMode(), TEnvelope::kLinear);
  EXPECT_EQ(envelope.Length(), 64);
  ASSERT_EQ(envelope.PointCount(), 2);
  EXPECT_EQ(envelope.Point(1).mTime, 63);

  // These values differ from the defaults, so one lost in loading would change the second XML.
  pLfo->mpType->SetValue(2.0f);
  pLfo->mpOffset->SetValue(-0.25f);
  pLfo->mCustomEnvelopeOneShot = true;
  pLfo->mUseAdjustedEnvelopeLength = false;
  pLfo->mpCustomEnvelope->AddPoint(30, 0.75f);
  const std::string xml = VelmoraTest::SavedXml(*pLfo);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<DestTrack>", "<DestEffect>", "<DestParameter>", "<Amplitude>", "<Offset>",
            "<Frequency>", "<Type>", "<CustomEnvelope>", "<CustomEnvelopeOneShot>true",
            "<UseAdjustedEnvelopeLength>false"});
  TPtr<TLfoDevice> pRead(new TLfoDevice());
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  EXPECT_EQ(xml, VelmoraTest::SavedXml(*pRead));
  EXPECT_EQ(pRead->mpCustomEnvelope->PointCount(), 3);
  EXPECT_FALSE(pRead->mUseAdjustedEnvelopeLength.Value());
}

// Older chunks carry six four-byte values, 24 bytes in all; the tag and the byte after it bring
// this to 31. The short chunk breaks off after its first float and has to report an unexpected
// end.
TEST(LfoDevice, OlderChunksWithAndWithoutTheirTag) {
  TDeviceModelScope model;
  const auto body = [](TChunkBytes bytes) {
    return bytes.Int(3).Int(2).Float(0.25f).Float(-0.125f).Float(4.5f).Int(2);
  };
  VelmoraTest::ExpectLegacyChunks(
      [] { return TPtr<TFilterDevice>(new TLfoDevice()); },
      {
          {"tagged", body(TChunkBytes().Tag("LFO01").Byte(0)), 31, -1.0f, 3.0f, false, ""},
          {"untagged", body(TChunkBytes()), 24, -1.0f, 3.0f, true, ""},
          {"short", TChunkBytes().Tag("LFO01").Byte(1).Int(3).Int(2).Float(0.25f), 0, -1.0f, -1.0f,
           true, VelmoraTest::kUnexpectedEnd},
      });
  // The rest of a whole chunk.
  TPtr<TLfoDevice> pLfo(new TLfoDevice());
  // The untagged body is read once more from a file, without the helper, to look at the values one
  // by one.
  const std::vector<uint8_t> bytes = body(TChunkBytes()).mBytes;
  const std::string path = CurrentTestFolder("lfo-chunk-") + "chunk.bin";
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  TFile file(Text(path));
  ASSERT_TRUE(file.Open(TFile::kRead));
  pLfo->ReadLegacyChunk(file);
  file.Close();
  EXPECT_FLOAT_EQ(pLfo->Link(0).ParameterParameter().Value(), 2.0f);
  EXPECT_FLOAT_EQ(pLfo->mpAmplitude->Value(), 0.25f);
  EXPECT_FLOAT_EQ(pLfo->mpOffset->Value(), -0.125f);
  EXPECT_FLOAT_EQ(pLfo->mpFrequency->Value(), 4.5f);
  EXPECT_FLOAT_EQ(pLfo->mpType->Value(), 2.0f);
  // Custom shapes from older chunks run with the unadjusted length, though a new LFO starts with
  // the adjusted one.
  EXPECT_FALSE(pLfo->mUseAdjustedEnvelopeLength.Value());
}

}  // namespace

}  // namespace velmora
