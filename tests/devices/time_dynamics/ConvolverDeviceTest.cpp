/*
 * Tests the convolver's device model: its parameter table, the loading of impulse files, and the
 * saving and reading back of the samples within the document. A loaded file passes through two
 * byte bags, left and right, and the impulse buffer, and the tests compare both. The loading tests
 * write their input files with sox and flac into a folder of their own and are skipped without
 * these tools. The last test fills the bags by hand and calls LoadingEnds to have the impulse made
 * from them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devices/support/EffectDeviceTestSupport.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ConvolverTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ConvolverTest::Samples;
using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;

using ConvolverDevice = EffectDeviceTest<TConvolverDevice>;

// Gain's limits are amplitudes: 0.5011872 is 10^(-6/20), shown as -6 dB, and the top, 1.4125375,
// is +3 dB.
TEST_F(ConvolverDevice, ParametersAndOptionsAsTheTablesGiveThem) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TConvolverDevice::ClassDisplayName(),
                                 "ConvolverDevice");
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Gain", "Gain", 0.0f, 1.4125375f, 0.5011872f, kContinuous, 0, kDevice, "-6.000 dB", nullptr, 0},
       {"Start", "Start", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.000 %", nullptr, 0},
       {"Length", "Length", 0.01f, 1.0f, 1.0f, kContinuous, 0, kDevice, "100.000 %", nullptr, 0},
       {"Resample", "Resample", 0.0f, 1.0f, 0.5f, kContinuous, 1, kDevice, "1.000x", nullptr, 0},
       {"Predelay", "PreDelay", 0.0f, 500.0f, 0.0f, kContinuous, 0, kDevice, "0 ms"},
       {"Color", "Color", 0.0f, 1.0f, 0.5f, kContinuous, 1, kDevice, "0.000 %"},
       {"Dry Mix", "Dry", 0.0f, 1.0f, 1.0f, kContinuous, 0, kDevice, "100.000 %"},
       {"Wet Mix", "Wet", 0.0f, 1.0f, 0.25f, kContinuous, 0, kDevice, "25.000 %"}});
  EXPECT_TRUE(mpDevice->mStereo.Value());
  EXPECT_EQ("No impulse loaded", Utf8(mpDevice->mSampleName.Value()));
  // Without a loaded file Impulse() still gives a buffer, one with no frames and no channels, so
  // the tests can dereference it.
  EXPECT_EQ(0, mpDevice->Impulse()->Frames());
  EXPECT_EQ(0, mpDevice->Impulse()->ChannelCount());
  EXPECT_FALSE(mpDevice->IsImpulseLoading());
}

// Parameter values and shown values differ here: 0 to 1 stands for a stretch of 0.5x to 2x, with
// 1x in the middle.
TEST_F(ConvolverDevice, ResampleShowsTheStretchAndReadsItBack) {
  TFilterDeviceParameter& resample = *mpDevice->mpResample;
  const std::vector<std::pair<float, const char*>> texts = {
      {0.5f, "1.000x"}, {1.0f, "2.000x"}, {0.0f, "0.500x"}};
  for (const auto& [value, text] : texts)
    EXPECT_EQ(text, Utf8(resample.FormatValue(value))) << value;
  // The lowest Length reads as 0 % although its value is 0.01, and the highest Start reads as 50
  // %, since Start reaches no further than the middle of the impulse.
  EXPECT_EQ("0.000 %", Utf8(mpDevice->mpLength->FormatValue(0.01f)));
  EXPECT_EQ("50.000 %", Utf8(mpDevice->mpStart->FormatValue(1.0f)));
  // Numbers beyond the range are clamped and still accepted: 7 ends at 1.0, the value of 2x, and
  // 0.3 at 0.0, the value of 0.5x.
  const std::vector<std::pair<const char*, float>> typed = {
      {"1.000x", 0.5f}, {"2", 1.0f}, {"7", 1.0f}, {"0.3", 0.0f}, {"0,5x", 0.0f}};
  for (const auto& [text, value] : typed) {
    // Starting each text from 0.25, which none of them gives, shows that the text itself moved the
    // value. Otherwise "7" could pass on the 1.0 left by "2".
    resample.SetValue(0.25f);
    EXPECT_TRUE(resample.SetValueFromText(Text(text))) << text;
    EXPECT_NEAR(value, resample.Value(), 1e-5f) << text;
  }
  resample.SetValue(0.25f);
  // A text without a number is refused, and the value set before stays.
  EXPECT_FALSE(resample.SetValueFromText(Text("double")));
  EXPECT_FLOAT_EQ(0.25f, resample.Value());
}

// Adds a folder for generated sound files to the plain fixture. GTEST_SKIP returns from SetUp, so
// without the tools mFolder stays empty and the test body doesn't run.
class ConvolverLoading : public ConvolverDevice {
 protected:
  void SetUp() override {
    if (!ConvolverTest::HaveTools()) GTEST_SKIP() << "sox or flac missing";
    mFolder = VelmoraTest::CurrentTestFolder("convolver-");
  }
  std::string mFolder;
};

// Samples at the engine's scale times 2^-16: full scale peaks at 0.5.
TEST_F(ConvolverLoading, MonoStereoAndFlacFilesBecomeScaledImpulses) {
  const std::string mono =
      ConvolverTest::SoxImpulse(mFolder + "mono.wav", {0.5f, -0.25f, 0.125f}, 1, 44100);
  ASSERT_TRUE(mpDevice->LoadImpulseFromFile(Text(mono)));
  EXPECT_EQ(1, mpDevice->Impulse()->ChannelCount());
  EXPECT_EQ(44100, mpDevice->Impulse()->SampleRate());
  // The samples are powers of two, so halving them is exact and the floats can be compared for
  // equality.
  EXPECT_EQ((std::vector<float>{0.25f, -0.125f, 0.0625f}), Samples(*mpDevice->Impulse(), 0));
  // Bag sizes are in bytes: three mono frames of 4 bytes make 12, and the right bag stays empty.
  EXPECT_EQ(12, mpDevice->mpImpulseDataLeft->Size());
  EXPECT_EQ(0, mpDevice->mpImpulseDataRight->Size());
  EXPECT_EQ("mono.wav", Utf8(mpDevice->mSampleName.Value()));
  EXPECT_NE(std::string::npos, Utf8(mpDevice->mSampleDirectoryPath.Value()).find("convolver-"));

  // The samples are interleaved. Frame 0 is 0.5 and 0.25, frame 1 is -0.5 and 32767/32768, so the
  // left channel becomes 0.25, -0.25 and the right one 0.125, 32767/65536.
  const std::string stereo = ConvolverTest::SoxImpulse(
      mFolder + "stereo.wav", {0.5f, 0.25f, -0.5f, 1.0f - 1.0f / 32768.0f}, 2, 48000);
  ASSERT_TRUE(mpDevice->LoadImpulseFromFile(Text(stereo)));
  EXPECT_EQ(2, mpDevice->Impulse()->ChannelCount());
  EXPECT_EQ(48000, mpDevice->mImpulseDataSampleRate.Value());
  EXPECT_EQ((std::vector<float>{0.25f, -0.25f}), Samples(*mpDevice->Impulse(), 0));
  EXPECT_EQ((std::vector<float>{0.125f, 32767.0f / 65536.0f}), Samples(*mpDevice->Impulse(), 1));
  EXPECT_EQ(8, mpDevice->mpImpulseDataLeft->Size());
  EXPECT_EQ(8, mpDevice->mpImpulseDataRight->Size());

  const std::string flac =
      ConvolverTest::FlacImpulse(mFolder + "peak.flac", {1.0f - 1.0f / 32768.0f, 0.0f}, 22050);
  ASSERT_TRUE(mpDevice->LoadImpulseFromFile(Text(flac)));
  EXPECT_EQ(1, mpDevice->Impulse()->ChannelCount());
  EXPECT_FLOAT_EQ(0.49998474f, Samples(*mpDevice->Impulse(), 0)[0]);
  // The device held a stereo impulse before this mono file, so the load also has to empty the
  // right bag.
  EXPECT_EQ(0, mpDevice->mpImpulseDataRight->Size());
  EXPECT_EQ(22050, mpDevice->Impulse()->SampleRate());
}

// Surround and B-format impulses: the first two channels become the
// impulse's left and right, the others are let go. Such files are decoded
// by FFmpeg, whose frame count may run a frame long (silence).
TEST_F(ConvolverLoading, AFileOfMoreChannelsLoadsItsFirstTwo) {
  struct TCase {
    const char* mName;
    int mChannels;
  };
  constexpr int kFrames = 64;
  for (const TCase& c :
       {TCase{"three.wav", 3}, TCase{"six.wav", 6}, TCase{"four.aiff", 4}, TCase{"three.flac", 3}}) {
    SCOPED_TRACE(c.mName);
    // Frame f, channel k: (k + 1) / 8, negated on odd frames.
    std::vector<float> samples;
    for (int frame = 0; frame < kFrames; ++frame) {
      for (int k = 0; k < c.mChannels; ++k) samples.push_back((frame % 2 == 0 ? 1.0f : -1.0f) * float(k + 1) / 8.0f);
    }
    const std::string path = ConvolverTest::SoxImpulse(mFolder + c.mName, samples, c.mChannels, 44100);
    ASSERT_FALSE(path.empty());
    VelmoraTest::TMessageRecorder messages;
    ASSERT_TRUE(mpDevice->LoadImpulseFromFile(Text(path)));
    EXPECT_TRUE(messages.mMessages.empty());
    EXPECT_EQ(2, mpDevice->Impulse()->ChannelCount());
    const int frames = mpDevice->Impulse()->Frames();
    // At most one frame beyond the 64 written is accepted, and the loop below requires it to be
    // exactly zero.
    ASSERT_GE(frames, kFrames);
    ASSERT_LE(frames, kFrames + 1);
    // Channel 0 was written at 1/8 and channel 1 at 2/8, so they arrive at 1/16 and 2/16. A wrong
    // choice or a mix of channels would show as another level.
    for (int channel = 0; channel < 2; ++channel) {
      // Full scale is 0.5 in the impulse.
      const float level = float(channel + 1) / 16.0f;
      const std::vector<float> impulse = Samples(*mpDevice->Impulse(), channel);
      for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(impulse[size_t(i)], i >= kFrames ? 0.0f : (i % 2 == 0 ? level : -level)) << channel << " " << i;
      }
    }
    EXPECT_EQ(frames * 4, mpDevice->mpImpulseDataLeft->Size());
    EXPECT_EQ(frames * 4, mpDevice->mpImpulseDataRight->Size());
    EXPECT_EQ(c.mName, Utf8(mpDevice->mSampleName.Value()));
  }

  // Ogg Vorbis, whose own reader takes two channels at most: lossy, so
  // only its shape is checked.
  std::vector<float> samples(3 * 4410, 0.25f);
  // The empty list replaces the default options that the other calls leave in place.
  const std::string ogg = ConvolverTest::SoxImpulse(mFolder + "three.ogg", samples, 3, 44100, {});
  ASSERT_FALSE(ogg.empty());
  ASSERT_TRUE(mpDevice->LoadImpulseFromFile(Text(ogg)));
  EXPECT_EQ(2, mpDevice->Impulse()->ChannelCount());
  // The 13230 samples are 4410 frames of three channels; the wide tolerance leaves room for the
  // codec's padding.
  EXPECT_NEAR(4410, mpDevice->Impulse()->Frames(), 2048);
  EXPECT_EQ("three.ogg", Utf8(mpDevice->mSampleName.Value()));
}

TEST_F(ConvolverLoading, AFileThatIsNoSoundIsRefusedAndChangesNothing) {
  const std::string good = ConvolverTest::SoxImpulse(mFolder + "good.wav", {0.5f, 0.5f}, 1, 44100);
  ASSERT_TRUE(mpDevice->LoadImpulseFromFile(Text(good)));
  // Holding the old buffer keeps its address from being used again, so equal pointers later mean
  // that the very same buffer is still in place.
  const TPtr<TConvolverDevice::TImpulseBuffer> pBefore = mpDevice->Impulse();
  const std::string xmlBefore = SavedXml(*mpDevice);
  VelmoraTest::WriteFileText(mFolder + "text.wav", "no sound here");
  // A missing file and a text file with a sound file's name end alike: false is returned, one
  // message names the path, and neither the buffer nor the saved XML changes.
  for (const std::string& path : {mFolder + "missing.wav", mFolder + "text.wav"}) {
    SCOPED_TRACE(path);
    VelmoraTest::TMessageRecorder messages;
    EXPECT_FALSE(mpDevice->LoadImpulseFromFile(Text(path)));
    EXPECT_EQ((std::vector<std::string>{"2: The given file is either not a valid audio sample file "
                                        "or failed to load: '" +
                                        path + "'"}),
              messages.mMessages);
    EXPECT_EQ(pBefore.Get(), mpDevice->Impulse().Get());
    EXPECT_EQ(xmlBefore, SavedXml(*mpDevice));
  }
}

// The samples travel in the document: the file can go.
TEST_F(ConvolverLoading, TheImpulseTravelsWithTheDocument) {
  const std::string path =
      ConvolverTest::SoxImpulse(mFolder + "room.wav", {0.5f, 0.25f, -0.5f, 0.75f}, 2, 32000);
  ASSERT_TRUE(mpDevice->LoadImpulseFromFile(Text(path)));
  // Stereo is on by default, so only a value that was really saved and read can turn it off in the
  // new device.
  mpDevice->mStereo = false;
  const std::string xml = SavedXml(*mpDevice);
  // With the file gone before the reading, the samples can only come from the XML.
  std::filesystem::remove(path);

  TPtr<TConvolverDevice> pRead(new TConvolverDevice());
  pRead->LoadFromMemory(ToBytes(xml));
  EXPECT_FALSE(pRead->mStereo.Value());
  EXPECT_EQ(2, pRead->Impulse()->ChannelCount());
  EXPECT_EQ(32000, pRead->Impulse()->SampleRate());
  EXPECT_EQ(Samples(*mpDevice->Impulse(), 0), Samples(*pRead->Impulse(), 0));
  EXPECT_EQ(Samples(*mpDevice->Impulse(), 1), Samples(*pRead->Impulse(), 1));
  EXPECT_EQ("room.wav", Utf8(pRead->mSampleName.Value()));
  EXPECT_EQ(xml, SavedXml(*pRead));

  // A document without samples drops the impulse held.
  ConvolverTest::SetDocumentImpulse(*pRead, {}, {}, 0);
  EXPECT_EQ(0, pRead->Impulse()->Frames());

  // Init Parameters: stereo on, no impulse.
  mpDevice->InitParameters();
  // Stereo was switched off above, so this shows a reset and not just an untouched default.
  EXPECT_TRUE(mpDevice->mStereo.Value());
  EXPECT_EQ(0, mpDevice->Impulse()->Frames());
  EXPECT_EQ(0, mpDevice->mpImpulseDataLeft->Size());
  EXPECT_EQ(0, mpDevice->mImpulseDataSampleRate.Value());
  EXPECT_EQ("No impulse loaded", Utf8(mpDevice->mSampleName.Value()));
}

// Whole floats of the left bag make the frames; a right bag of another
// size is left out, never read past.
TEST_F(ConvolverDevice, DocumentBagsOfOddSizesGiveAMonoImpulse) {
  const float left[3] = {0.1f, 0.2f, 0.3f};
  // Ten bytes hold two whole floats, and the two bytes left over are dropped. The right bag's 4
  // bytes differ from the left's 10, which makes the impulse mono.
  mpDevice->mpImpulseDataLeft->SetData(left, 10);
  mpDevice->mpImpulseDataRight->SetData(left, 4);
  mpDevice->mImpulseDataSampleRate = 0;
  mpDevice->LoadingEnds(true);
  EXPECT_EQ(1, mpDevice->Impulse()->ChannelCount());
  EXPECT_EQ((std::vector<float>{0.1f, 0.2f}), Samples(*mpDevice->Impulse(), 0));
  EXPECT_EQ(0, mpDevice->Impulse()->SampleRate());
}

}  // namespace

}  // namespace velmora
