/*
 * Checks a device that follows the loudness of the audio passing through it and drives another
 * device's parameter at tick starts. The fixture puts the follower in front of a Gainer and links
 * it to the panning. Blocks run through the chain move the follower's envelope, and the next tick
 * start delivers it, mapped to the link's range. Further tests cover the detector's filters, the
 * look-ahead delay and the frame at which a delivery lands. Settings made on the model have to
 * reach the audio side first, so the helpers drain the audio role after an edit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/registry/meta/SignalFollowerDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "document/DocumentTestSupport.h"
#include "dsp/library/filters/FilterBank2Texts.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DspTest::IndexIn;
using DspTest::TBlock;

// A marker for "nothing was delivered". A test can't expect this very value from a real delivery.
constexpr float kFollowerUntouched = 0.875f;

// A follower on a chain's audio driving a Gainer's panning after it.
class SignalFollowers : public DeviceRig::DspDeviceTest {
 protected:
  SignalFollowers() {
    mEngine.StartSongTime();
    // The setting lives in a process-wide object and one test below switches it off, so the
    // constructor switches it on again for each test.
    SetDelayCompensation(true);
    mpFollower = new TSignalFollowerDspDevice(mpModel.Get());
    mChain.Add(mpFollower.Get());
    mpGainerDsp = new TGainerDspDevice(mpGainer.Get());
    mChain.Add(mpGainerDsp.Get());
    // The Gainer is the second device of the chain, so the link's effect is index 1.
    SetFromGui(mpModel->Link(0).EffectParameter(), 1.0f);
    SetFromGui(mpModel->Link(0).ParameterParameter(),
               float(IndexIn(*mpGainer, mpGainer->mpPanning.Get())));
  }
  // Resets the chain while its devices still exist, which drops writes that are still waiting in
  // the Gainer.
  ~SignalFollowers() override { mChain.Chain().Reset(); }

  void SetDelayCompensation(bool on) {
    {
      TScopedThreadRole role(kThreadRoleGui);
      TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn = on;
    }
    DeviceRig::DrainAudioRole();
  }
  void SetLookAhead(float ms) {
    {
      TScopedThreadRole role(kThreadRoleGui);
      mpModel->mLookAhead = ms;
    }
    // Latency and tail length follow the look-ahead only after the audio side has taken the new
    // value.
    DeviceRig::DrainAudioRole();
  }
  // A block of the value on both channels through the chain; the block.
  TBlock Run(int32_t frames, float value) {
    TBlock block(frames, value);
    mChain.Run(block);
    return block;
  }
  // What a tick start delivers to the Gainer's panning; kFollowerUntouched for
  // nothing.
  float Delivered() {
    // The marker is set before each tick, so a value left by an earlier tick can't pass for a new
    // delivery.
    SetFromGui(*mpGainer->mpPanning, kFollowerUntouched);
    mEngine.StartTick();
    return mpGainer->mpPanning->Value();
  }

  TPtr<TSignalFollowerDevice> mpModel{new TSignalFollowerDevice()};
  TPtr<TGainerDevice> mpGainer{new TGainerDevice()};
  TPtr<TSignalFollowerDspDevice> mpFollower;
  TPtr<TGainerDspDevice> mpGainerDsp;
};

TEST_F(SignalFollowers, FullScaleRisesByTheAttackAndSilenceDecaysToTheMinimum) {
  SetFromGui(*mpModel->mpAttack, 0.01f);
  SetFromGui(*mpModel->mpRelease, 0.0001f);
  SetFromGui(mpModel->Link(0).MinParameter(), 0.2f);
  SetFromGui(mpModel->Link(0).MaxParameter(), 0.8f);
  // 32768 at sensitivity 0.75 is a detector value of 1.
  Run(64, 32768.0f);
  // The part of the distance that is left after each frame. An attack of 0.01 seconds is 441
  // frames, so 64 frames reach 1 - exp(-64 / 441), about 0.135 of full scale.
  const auto a = float(std::exp(-1.0 / (44100.0 * 0.01)));
  float expected = 0.0f;
  for (int i = 0; i < 64; ++i) {
    expected = (expected - 1.0f) * a + 1.0f;
  }
  EXPECT_NEAR(mpFollower->Envelope(), expected, 1e-6f);
  EXPECT_NEAR(mpModel->Link(0).InputLevel(), expected, 1e-6f);
  // The envelope is mapped to the link's range of 0.2 to 0.8, which gives about 0.281 here.
  EXPECT_NEAR(Delivered(), 0.2f + 0.6f * expected, 1e-6f);
  // Silence: the fast release reaches 0, and every tick then delivers the
  // minimum while the device keeps running.
  Run(256, 0.0f);
  // A release of 0.0001 seconds is about 4.4 frames, and plain decay over 256 frames would leave a
  // tiny rest. The exact comparison therefore asks that such a rest is cut to 0.
  EXPECT_EQ(mpFollower->Envelope(), 0.0f);
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_FLOAT_EQ(Delivered(), 0.2f) << tick;
    Run(256, 0.0f);
    EXPECT_TRUE(mpFollower->IsRunning());
  }
}

TEST_F(SignalFollowers, OffsetAddsToTheMappedEnvelopeAndNoWidthDeliversNothing) {
  // Sensitivity 1 (gain 0.00001): 60000 is a detector value of 0.6.
  SetFromGui(*mpModel->mpSensitivity, 1.0f);
  // 512 frames are far more than the short default attack of 0.0001 seconds needs, so the envelope
  // has settled at 0.6.
  Run(512, 60000.0f);
  ASSERT_NEAR(mpFollower->Envelope(), 0.6f, 1e-6f);
  // The offset parameter is centred at 0.5 and adds 2 * offset - 1, with the sum held within 0 to
  // 1. At 0.75 the sum is 0.6 + 0.5 = 1.1, delivered as 1, and at 0 it is 0.6 - 1, delivered as 0.
  const struct {
    float mOffset;
    float mDelivered;
  } offsets[] = {{0.5f, 0.6f}, {0.75f, 1.0f}, {0.25f, 0.1f}, {0.0f, 0.0f}};
  for (const auto& row : offsets) {
    SetFromGui(*mpModel->mpDestOffset, row.mOffset);
    EXPECT_NEAR(Delivered(), row.mDelivered, 1e-6f) << row.mOffset;
  }
  // The range now has no width, so a tick leaves the panning alone. The meter goes on: 30000 *
  // 0.00001 = 0.3.
  SetFromGui(mpModel->Link(0).MaxParameter(), 0.0f);
  SetFromGui(*mpModel->mpRelease, 0.0001f);
  Run(256, 30000.0f);
  EXPECT_FLOAT_EQ(Delivered(), kFollowerUntouched);
  EXPECT_NEAR(mpModel->Link(0).InputLevel(), 0.3f, 1e-6f);
}

// The cookbook's magnitude of a design at a frequency.
double CookbookMagnitude(bool highPass, double cutoff, double frequency, double rate) {
  const double w0 = 2.0 * M_PI * cutoff / rate;
  // The filters have a Q of 1.25, and alpha is sin(w0) / (2 * Q).
  const double alpha = std::sin(w0) / (2.0 * 1.25);
  const double c = std::cos(w0);
  // The third coefficient equals the first in both designs, which is why the numerator below uses
  // b0 twice.
  const double b0 = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
  const double b1 = highPass ? -(1.0 + c) : 1.0 - c;
  // One frame of delay at the tested frequency. Putting it into the transfer function gives the
  // complex gain, whose absolute value is the magnitude.
  const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * frequency / rate);
  const std::complex<double> h =
      (b0 + b1 * z + b0 * z * z) / ((1.0 + alpha) + (-2.0 * c) * z + (1.0 - alpha) * z * z);
  return std::abs(h);
}

TEST_F(SignalFollowers, DetectorFiltersAreOffByDefaultAndFollowTheCookbookWhenOn) {
  // Listening sends the detector's own signal to the output, so the filters can be measured there.
  SetFromGui(mpModel->mListenToInput, true);
  TBlock random = DspTest::RandomBlock(256, 7);
  TBlock input = random;
  mChain.Run(random);
  EXPECT_FALSE(mpFollower->FiltersEnabled());
  for (int32_t i = 0; i < 256; ++i) {
    // The match has to be exact: with both filters at their defaults the signal goes through
    // untouched, not merely through a very wide filter.
    ASSERT_EQ(random.Left()[i], input.Left()[i]) << i;
  }
  SetFromGui(*mpModel->mpHpFreq, 1.0f);
  EXPECT_TRUE(mpFollower->FiltersEnabled());
  SetFromGui(*mpModel->mpHpFreq, 40.0f);
  SetFromGui(*mpModel->mpLpFreq, 100.0f);
  const double highCut = SideChainCutoffFromValue(40.0f);
  const double lowCut = SideChainCutoffFromValue(100.0f);
  for (const double frequency : {882.0, 4410.0}) {
    // 50 and 10 frames a period; the first 4410 frames settle.
    TBlock sine(8820);
    for (int32_t i = 0; i < sine.Frames(); ++i) {
      sine.Left()[i] = sine.Right()[i] = float(std::sin(2.0 * M_PI * frequency * i / 44100.0));
    }
    mChain.Run(sine);
    double power = 0.0;
    for (int32_t i = 4410; i < 8820; ++i) {
      // Only the second half is summed, after the filters have settled. The mean square of a sine
      // is half its squared amplitude, so the root of twice the mean gives the amplitude. The
      // input has amplitude 1, so that is also the gain.
      power += double(sine.Left()[i]) * sine.Left()[i];
    }
    const double gain = std::sqrt(power / 4410.0 * 2.0);
    // The two filters run one after the other, so their gains multiply.
    const double expected = CookbookMagnitude(true, highCut, frequency, 44100.0) *
                            CookbookMagnitude(false, lowCut, frequency, 44100.0);
    EXPECT_NEAR(gain, expected, expected * 0.01) << frequency;
  }
}

TEST_F(SignalFollowers, LookAheadDelaysTheAudioWithDelayCompensationOnly) {
  SetLookAhead(10.0f);
  // 10 ms at 44100 frames a second are 441 frames. The latency and the tail are the same, as the
  // last input frame leaves that much later.
  EXPECT_EQ(mpFollower->Latency(), 441);
  EXPECT_EQ(mpFollower->TailLength(), 441);
  // The delay must stay while the device is bypassed, or the audio would jump by 441 frames
  // against the reported latency.
  EXPECT_TRUE(mpFollower->WantsBypassedProcessing());
  // Returns the first frame on the left channel that isn't zero, or -1 if the block stays silent.
  // The 1024 frames are longer than the delay, so the impulse comes out within its own block and
  // doesn't leak into the next call.
  const auto impulseAt = [this](bool bypassed) {
    TBlock block(1024);
    block.Left()[0] = 1.0f;
    if (bypassed) {
      TScopedThreadRole role(kThreadRoleAudio);
      mpFollower->ProcessBypassed(block.Left(), block.Right(), block.Frames());
    } else {
      mChain.Run(block);
    }
    for (int32_t i = 0; i < block.Frames(); ++i) {
      if (block.Left()[i] != 0.0f) {
        return i;
      }
    }
    return -1;
  };
  // The lines fade the new delay in first.
  Run(64, 0.0f);
  EXPECT_EQ(impulseAt(false), 441);
  EXPECT_EQ(impulseAt(true), 441);
  // Listening gives the detector's copy, delayed the same.
  SetFromGui(mpModel->mListenToInput, true);
  EXPECT_EQ(impulseAt(false), 441);
  SetDelayCompensation(false);
  // The look-ahead is still set to 10 ms here, but without delay compensation it has no effect.
  EXPECT_EQ(mpFollower->Latency(), 0);
  EXPECT_FALSE(mpFollower->WantsBypassedProcessing());
  EXPECT_EQ(impulseAt(false), 0);
}

// Look-aheads a document may carry: none for no number or a negative one,
// ten seconds at most.
TEST_F(SignalFollowers, LookAheadFromADocumentStaysCountable) {
  // Converting a float to an integer that can't hold it is undefined in C++, so the limits must be
  // applied before the conversion. The upper limit of ten seconds is 441000 frames, and 20 ms give
  // the ordinary 882.
  const struct {
    float mMs;
    int32_t mLatency;
  } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0},
               {-5.0f, 0},
               {1e30f, 441000},
               {std::numeric_limits<float>::infinity(), 441000},
               {20.0f, 882}};
  for (const auto& row : cases) {
    SetLookAhead(row.mMs);
    EXPECT_EQ(mpFollower->Latency(), row.mLatency) << row.mMs;
    EXPECT_EQ(mpFollower->TailLength(), row.mLatency) << row.mMs;
  }
}

TEST_F(SignalFollowers, ATickLandsAtItsMeasuredFrameLessTheLookAhead) {
  SetLookAhead(10.0f);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    // The two devices get different offsets, so the expected frame shows how the follower's and
    // the Gainer's offsets combine with the look-ahead.
    mpFollower->SetTimeOffset(512);
    mpGainerDsp->SetTimeOffset(1024);
  }
  // Running on sound: ticks deliver.
  Run(256, 20000.0f);
  SetFromGui(*mpGainer->mpPanning, kFollowerUntouched);
  mEngine.StartTick();
  // Measured 512 frames in; the Gainer, 1024 frames late, takes it 441
  // frames earlier than its own 1024: at 583, on the 16-frame grid 576.
  Run(576, 20000.0f);
  // After exactly 576 frames the write is due but not yet done. It takes effect in the next 16
  // frames.
  EXPECT_FLOAT_EQ(mpGainer->mpPanning->Value(), kFollowerUntouched);
  Run(16, 20000.0f);
  // The level of 20000 is below the 32768 used earlier, yet both give a detector value of 1 at the
  // default sensitivity, as the detector is held at 1.
  EXPECT_NEAR(mpGainer->mpPanning->Value(), 1.0f, 1e-6f);
}

TEST_F(SignalFollowers, BlocksAndDeliveriesTouchNoHeapLockOrSystem) {
  SetLookAhead(5.0f);
  SetFromGui(*mpModel->mpHpFreq, 30.0f);
  TBlock block(256, 0.0f);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      40,
      [&](int round) {
        mpModel->mpRelease->SetValue(0.01f * float(1 + round % 5));
        mpModel->mpDestOffset->SetValue(float(round % 3) * 0.25f);
      },
      [&](int round) {
        for (int32_t i = 0; i < block.Frames(); ++i) {
          // Every fourth round is silent, so the release runs as well as the attack.
          block.Left()[i] = block.Right()[i] = round % 4 == 0 ? 0.0f : 20000.0f;
        }
        // The tick comes before the block, so it delivers the envelope that the previous round has
        // left.
        mEngine.StartTick();
        mChain.Run(block);
      }));
}

TEST(SignalFollowerDevice, NamesDefaultsAndRoundTrip) {
  TDeviceModelScope model;
  TPtr<TSignalFollowerDevice> pFollower(new TSignalFollowerDevice());
  EXPECT_EQ(pFollower->ShortDisplayName(), TString(u"*SFW>None"));
  EXPECT_TRUE(pFollower->OnlyDownstreamDestinations());
  // The shown value may differ from the default where the default would say little: an offset of
  // 0.75 reads as 50.000 %, which tests the bipolar text. Rows without a text skip the converter
  // check.
  const struct {
    TFilterDeviceParameter* mpParameter;
    const char16_t* mName;
    float mDefault;
    float mShownValue;
    const char* mText;
  } rows[] = {
      {pFollower->mpDestOffset.Get(), u"Dest. Offset", 0.5f, 0.75f, "50.000 %"},
      {pFollower->mpAttack.Get(), u"Attack", 0.0001f, 0.125f, "0.125 sec"},
      {pFollower->mpRelease.Get(), u"Release", 0.1f, 0.5f, "0.500 sec"},
      {pFollower->mpSensitivity.Get(), u"Sensitivity", 0.75f, 0.75f, nullptr},
      {pFollower->mpLpFreq.Get(), u"LP Filter", 127.0f, 127.0f, nullptr},
      {pFollower->mpHpFreq.Get(), u"HP Filter", 0.0f, 0.0f, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(TString(row.mName).CString());
    EXPECT_EQ(row.mpParameter->DisplayName(), TString(row.mName));
    EXPECT_FLOAT_EQ(row.mpParameter->DefaultValue(), row.mDefault);
    if (row.mText) {
      EXPECT_STREQ(row.mpParameter->ValueConverter()
                       ->ToString(row.mShownValue, row.mpParameter->Range())
                       .CString(),
                   row.mText);
    }
  }
  pFollower->mInputMode.SetEnumValue(TSignalFollowerDevice::kRight);
  // 12.5 has an exact binary form, so the saved text holds no rounding digits.
  pFollower->mLookAhead = 12.5f;
  pFollower->mListenToInput = true;
  pFollower->mpHpFreq->SetValue(10.0f);
  const std::string xml = VelmoraTest::SavedXml(*pFollower);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<DestTrack>", "<DestEffect>", "<DestParameter>", "<DestMin>", "<DestMax>",
            "<DestOffset>", "<Attack>", "<Release>", "<Sensitivity>", "<DestScaling>", "<LpFreq>",
            "<HpFreq>", "<InputMode>R", "<LookAhead>12.5", "<ListenToInput>true"});
  TPtr<TSignalFollowerDevice> pRead(new TSignalFollowerDevice());
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  EXPECT_EQ(xml, VelmoraTest::SavedXml(*pRead));
  // Input mode, look-ahead and listening are plain members and not device parameters, so the
  // checks below make sure that the init resets them too.
  pRead->InitParameters();
  EXPECT_EQ(pRead->mInputMode.Value(), TSignalFollowerDevice::kBoth);
  EXPECT_FLOAT_EQ(pRead->mLookAhead.Value(), 0.0f);
  EXPECT_FALSE(pRead->mListenToInput.Value());
}

}  // namespace

}  // namespace velmora
