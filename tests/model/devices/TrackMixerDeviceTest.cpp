/*
 * Checks the mixer device of each track kind, first on its own and then attached to a song. The
 * single-device tests cover names, parameters, the conversion of volume to pattern values, and the
 * peak and clip meters of the master. The song tests cover what needs a surrounding song or track:
 * tempo names that follow the engine version, and old binary records that set the mixer's
 * parameters and also the state of the track. Most tests are tables whose rows give an input and
 * the values expected after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/files/File.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/TrackTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/ChunkBytes.h"
#include "support/LockCounter.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::RunInRole;
using VelmoraTest::TChunkBytes;
using VelmoraTest::SavedXml;
using VelmoraTest::ThrownText;
using VelmoraTest::Utf8;

// The top of the volume range: 10^(3/20) is about 1.4125, the gain of +3 dB.
const float kPlusThreeDb = 1.4125375f;

// mTypeName is compared with both the type name and the base display name, while mShownName is
// what DisplayName gives.
struct TVariantCase {
  const char* mName;
  TPtr<TTrackMixerDevice> mMixer;
  const char* mTypeName;
  const char* mShownName;
  const char* mElement;
};

TEST(TrackMixerDevice, EachTrackKindHasItsNamesAndElement) {
  // The send mixer has its own type name but shares the element "TrackMixerDevice" with the plain
  // one. The element alone therefore does not say which of the two was saved.
  const std::vector<TVariantCase> cases = {
      {"plain", new TTrackMixerDevice(), "TrackVolPan", "Mixer", "TrackMixerDevice"},
      {"send", new TSendTrackMixerDevice(), "SendTrackVolPan", "Mixer", "TrackMixerDevice"},
      {"group", new TGroupTrackMixerDevice(), "GroupTrackVolPan", "Mixer", "GroupTrackMixerDevice"},
      {"master", new TMasterTrackMixerDevice(), "MasterTrackVolPan", "Mixer & Transport",
       "MasterTrackMixerDevice"},
  };
  for (const TVariantCase& test : cases) {
    SCOPED_TRACE(test.mName);
    EXPECT_EQ(test.mTypeName, Utf8(test.mMixer->DeviceTypeName()));
    EXPECT_EQ(test.mTypeName, Utf8(test.mMixer->BaseDisplayName()));
    EXPECT_EQ(test.mShownName, Utf8(test.mMixer->DisplayName()));
    EXPECT_EQ(test.mElement, Utf8(test.mMixer->RootElementName()));
  }
}

TEST(TrackMixerDevice, ParametersAsTheTrackAndItsCommandsSeeThem) {
  TPtr<TTrackMixerDevice> mixer(new TTrackMixerDevice());
  // Each row starts with the name, the maximum and the default, and ends with the command index,
  // where -1 means that no command reaches the parameter. The order of the rows is the order of
  // the parameters.
  VelmoraTest::ExpectMixerParameters(*mixer,
                                     {
                                         {"IsActive", 1.0f, 1.0f, 0, 0, "On", -1},
                                         {"Panning", 1.0f, 0.5f, 1, 15, "Center", 25},
                                         {"Volume", kPlusThreeDb, 1.0f, 0, 15, "0.000 dB", 21},
                                         {"Width", 126.0f, 0.0f, 0, 15, "0.000 %", 32},
                                         {"Post Panning", 1.0f, 0.5f, 1, 0, "Center", -1},
                                         {"Post Volume", kPlusThreeDb, 1.0f, 0, 0, "0.000 dB", -1},
                                     });
  EXPECT_EQ(mixer->mpPanning.Get(), mixer->ParameterByCommandIndex(25));
  EXPECT_EQ(mixer->mpVolume.Get(), mixer->ParameterByCommandIndex(21));
  EXPECT_EQ(mixer->mpSurround.Get(), mixer->ParameterByCommandIndex(32));
  // The switch can not be addressed by a command.
  EXPECT_EQ(nullptr, mixer->ParameterByCommandIndex(0));
  // The default volume of 1 on the pattern scale, on which 192 is unity gain and 255 the top.
  EXPECT_EQ(192, mixer->mpVolume->PatternValue());
  EXPECT_TRUE(mixer->mSmoothParameterChanges.Value());

  // The parameter shown as "Width" is saved under the element "Surround", so renaming one must not
  // be taken as renaming the other.
  VelmoraTest::ExpectElementsInOrder(
      SavedXml(*mixer), {"<IsActive>", "<Panning>", "<Volume>", "<Surround>", "<PostPanning>",
                         "<PostVolume>", "<SmoothParameterChanges>true"});
}

struct TTempoCase {
  const char* mName;
  float mMin;
  float mMax;
  float mDefault;
  int mKind;
  const char* mText;
  float mSmallStep;
  float mLargeStep;
};

TEST(TrackMixerDevice, TheMasterCarriesTheTempoAndTheMasteringSwitches) {
  TPtr<TMasterTrackMixerDevice> master(new TMasterTrackMixerDevice());
  // The small and large steps for BPM are a hundredth and a tenth of the range: 999 - 32 = 967
  // gives 9.67 and 96.7. The stepped parameters move by whole numbers instead, never less than 1.
  const std::vector<TTempoCase> expected = {
      {"BPM", 32.0f, 999.0f, 120.0f, TFilterDeviceParameter::kContinuousParameter, "120.000", 9.67f,
       96.7f},
      {"LPB", 1.0f, 256.0f, 4.0f, TFilterDeviceParameter::kStepped, "4", 1.0f, 10.0f},
      {"TPL", 1.0f, 16.0f, 12.0f, TFilterDeviceParameter::kStepped, "12", 1.0f, 1.0f},
  };
  // Paired with the table above by index, so both have to stay in the same order.
  const TFilterDeviceParameter* parameters[] = {master->BpmParameter(), master->LpbParameter(),
                                                master->TplParameter()};
  // Six parameters shared with the other mixers and three for the tempo. The loop counts on this
  // split when it looks up positions 6, 7 and 8.
  ASSERT_EQ(9, master->ParameterCount());
  for (size_t i = 0; i < expected.size(); ++i) {
    const TTempoCase& e = expected[i];
    const TFilterDeviceParameter& parameter = *parameters[i];
    SCOPED_TRACE(e.mName);
    EXPECT_EQ(master->Parameter(int(6 + i)), &parameter);
    EXPECT_EQ(e.mName, Utf8(parameter.Name()));
    EXPECT_FLOAT_EQ(e.mMin, parameter.Range().mMin);
    EXPECT_FLOAT_EQ(e.mMax, parameter.Range().mMax);
    EXPECT_FLOAT_EQ(e.mDefault, parameter.Value());
    EXPECT_EQ(e.mKind, parameter.ValueKind());
    EXPECT_EQ(10, parameter.Flags());
    EXPECT_EQ(-1, parameter.CommandIndex());
    EXPECT_EQ(1, parameter.AppliesImmediately());
    EXPECT_EQ(256, parameter.EnvelopeResolution());
    EXPECT_EQ(e.mText, Utf8(parameter.ValueText()));
    const TPtr<TValueConverter<float>> converter = parameter.ValueConverter();
    EXPECT_FLOAT_EQ(e.mSmallStep, converter->SmallStepFor(e.mDefault, parameter.Range()));
    EXPECT_FLOAT_EQ(e.mLargeStep, converter->LargeStepFor(e.mDefault, parameter.Range()));
    EXPECT_TRUE(master->IsTempoParameter(&parameter));
  }
  // Other parameters and null are both answered with false, so callers may ask without checking
  // first.
  EXPECT_FALSE(master->IsTempoParameter(master->mpVolume.Get()));
  EXPECT_FALSE(master->IsTempoParameter(nullptr));
  EXPECT_EQ(&master->mSoftClipping, &master->SoftClippingObservable());

  // The elements shared with the plain mixer come first, then the master's switches, and the tempo
  // automators at the end.
  VelmoraTest::ExpectElementsInOrder(
      SavedXml(*master),
      {"<SmoothParameterChanges>", "<AutoDcCorrection>false", "<SoftClipping>false",
       "<AutoGain>false", "<BpmAutomator>", "<LpbAutomator>", "<TplAutomator>"});
}

struct TPatternCase {
  float mVolume;
  int mPatternValue;
};

TEST(TrackVolumeDeviceParameter, UnityGainIsPatternValueC0) {
  TPtr<TTrackMixerDevice> mixer(new TTrackMixerDevice());
  const TTrackVolumeDeviceParameter& volume = *mixer->mpVolume;
  // 10^(3/20) as the float the range ends in.
  const float maximum = volume.Range().mMax;
  EXPECT_FLOAT_EQ(float(std::pow(10.0, 3.0 / 20.0)), maximum);
  // Two straight stretches that meet at unity: 0 to 1 covers 0 to 192, so 0.5 gives 96, and the
  // last 3 dB cover the 63 values from 192 to 255. These points convert exactly in both
  // directions.
  const std::vector<TPatternCase> both = {{0.0f, 0}, {0.5f, 96}, {1.0f, 192}, {maximum, 255}};
  for (const TPatternCase& test : both) {
    SCOPED_TRACE(test.mVolume);
    EXPECT_EQ(test.mPatternValue, volume.ToPatternValue(test.mVolume));
    EXPECT_FLOAT_EQ(test.mVolume, volume.FromPatternValue(test.mPatternValue));
  }
  // Halfway up the +3 dB stretch, and values beyond the ends.
  const float halfway = 1.0f + (maximum - 1.0f) * 0.5f;
  // Fractions are cut off and not rounded: halfway gives 192 + 31.5 = 223.5 and so 223, and 0.999
  // * 192 = 191.8 gives 191. Volumes outside the range end at 0 or 255, and a value that is no
  // number counts as 0.
  const std::vector<TPatternCase> to = {{halfway, 223},
                                        {0.999f, 191},
                                        {-1.0f, 0},
                                        {8.0f, 255},
                                        {std::numeric_limits<float>::quiet_NaN(), 0},
                                        {std::numeric_limits<float>::infinity(), 255}};
  for (const TPatternCase& test : to) {
    SCOPED_TRACE(test.mVolume);
    EXPECT_EQ(test.mPatternValue, volume.ToPatternValue(test.mVolume));
  }
  // Compared exactly, since a pattern value past the end must give the very maximum of the range
  // and not a number computed close to it.
  EXPECT_EQ(maximum, volume.FromPatternValue(1000));
  EXPECT_FLOAT_EQ(0.0f, volume.FromPatternValue(-5));
}

// ---- peaks

TEST(MasterTrackMixerDevice, APeakBeyondFullScaleHoldsTheClipFlagForHalfASecond) {
  TPtr<TMasterTrackMixerDevice> master(new TMasterTrackMixerDevice());
  // One side above 32768 is enough. The hold is half the sample rate, 44100 / 2 = 22050 frames,
  // and the 512 frames of the clipping block itself are not taken off.
  master->TrackPeaks(1000.0f, 32768.5f, 44100, 512);
  EXPECT_TRUE(master->IsClipping());
  EXPECT_EQ(22050, master->ClipHoldFrames());
  EXPECT_FLOAT_EQ(1000.0f, master->LeftPeak());
  EXPECT_FLOAT_EQ(32768.5f, master->RightPeak());

  // Full scale itself does not clip; blocks below it count down.
  master->TrackPeaks(32768.0f, 10.0f, 44100, 22000);
  EXPECT_TRUE(master->IsClipping());
  // 22050 - 22000 = 50 frames are left. The left peak rises to the new value while the right keeps
  // 32768.5, because peaks only go up until they are reset.
  EXPECT_EQ(50, master->ClipHoldFrames());
  EXPECT_FLOAT_EQ(32768.0f, master->LeftPeak());
  EXPECT_FLOAT_EQ(32768.5f, master->RightPeak());
  // 64 frames are more than the 50 left, and the count stops at 0 instead of going below it.
  master->TrackPeaks(0.0f, 0.0f, 44100, 64);
  EXPECT_FALSE(master->IsClipping());
  EXPECT_EQ(0, master->ClipHoldFrames());

  master->TrackPeaks(40000.0f, 0.0f, 48000, 64);
  // The two resets are separate: this one ends the clip state but leaves the peaks, and ResetPeaks
  // below clears those.
  master->ResetClipIndicator();
  EXPECT_FALSE(master->IsClipping());
  EXPECT_EQ(0, master->ClipHoldFrames());
  EXPECT_FLOAT_EQ(40000.0f, master->LeftPeak());
  master->ResetPeaks();
  EXPECT_FLOAT_EQ(0.0f, master->LeftPeak());
  EXPECT_FLOAT_EQ(0.0f, master->RightPeak());
  // A peak that is no number changes nothing.
  master->TrackPeaks(std::numeric_limits<float>::quiet_NaN(), 3.0f, 48000, 64);
  // The sides are judged one by one: the bad left value is ignored, while the 3 on the right still
  // counts.
  EXPECT_FLOAT_EQ(0.0f, master->LeftPeak());
  EXPECT_FLOAT_EQ(3.0f, master->RightPeak());
}

TEST(MasterTrackMixerDevice, SwitchingAutomaticGainOnClearsPeaksAndClipState) {
  TPtr<TMasterTrackMixerDevice> master(new TMasterTrackMixerDevice());
  master->TrackPeaks(40000.0f, 2.0f, 44100, 64);
  // The assignment itself triggers the reset, so no further call is needed before the checks.
  master->mAutoGain = true;
  EXPECT_FALSE(master->IsClipping());
  EXPECT_FLOAT_EQ(0.0f, master->LeftPeak());
  EXPECT_FLOAT_EQ(0.0f, master->RightPeak());
  master->TrackPeaks(40000.0f, 2.0f, 44100, 64);
  // Switching it off must not reset anything, so the meters filled just before keep their values.
  master->mAutoGain = false;
  EXPECT_TRUE(master->IsClipping());
  EXPECT_FLOAT_EQ(40000.0f, master->LeftPeak());
}

TEST(MasterTrackMixerDevice, TrackPeaksInTheAudioRoleAllocatesNothingAndTakesNoLock) {
  TPtr<TMasterTrackMixerDevice> master(new TMasterTrackMixerDevice());
  // Starts at a value that can not pass, so the test fails if the function below never runs.
  uint64_t allocations = ~0ull;
  uint64_t locks = ~0ull;
  RunInRole(kThreadRoleAudio, [&] {
    // The counters belong to the calling thread and are read inside the role, which keeps the cost
    // of entering and leaving the role out of the result.
    const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
    const uint64_t locksBefore = LockCounter::ThreadCount();
    // The left peak passes full scale at block 82, as 82 * 400 = 32800, so blocks before and after
    // clipping are both measured. The highest value is 99 * 400 = 39600.
    for (int block = 0; block < 100; ++block) {
      master->TrackPeaks(float(block * 400), float(block * 300), 44100, 256);
    }
    locks = LockCounter::ThreadCount() - locksBefore;
    allocations = AllocationCounter::ThreadCount() - allocationsBefore;
  });
  EXPECT_EQ(0u, allocations);
  EXPECT_EQ(0u, locks);
  EXPECT_TRUE(master->IsClipping());
  EXPECT_FLOAT_EQ(39600.0f, master->LeftPeak());
}

// ---- in a song

class TrackMixerInSong : public ::testing::Test {
 protected:
  // Declared before the song, so it is set up first and outlives the song's devices.
  TTrackChainTestScope mModel;
  TChainTestSong mSong;
};

TEST_F(TrackMixerInSong, TheMasterNamesTheTempoParametersAfterTheEngineVersion) {
  TMasterTrackMixerDevice& master = mSong.MasterMixer();
  // Being attached renames nothing.
  EXPECT_EQ("LPB", Utf8(master.LpbParameter()->DisplayName()));
  // Versions 1 and 2 show the old names, 3 and 5 the new ones. The rows alternate between the two
  // groups, so each one has to change the names and can not pass on what the row before left.
  const std::vector<std::pair<int, std::pair<const char*, const char*>>> cases = {
      {2, {"Speed", "(void)"}}, {3, {"LPB", "TPL"}}, {1, {"Speed", "(void)"}}, {5, {"LPB", "TPL"}}};
  for (const auto& [version, names] : cases) {
    SCOPED_TRACE(version);
    mSong.mPlaybackEngineVersion = version;
    EXPECT_EQ(names.first, Utf8(master.LpbParameter()->DisplayName()));
    EXPECT_EQ(names.second, Utf8(master.TplParameter()->DisplayName()));
    EXPECT_EQ("BPM", Utf8(master.BpmParameter()->DisplayName()));
  }
  // The fixed names stay for lookups.
  EXPECT_EQ(master.LpbParameter(), master.ParameterByName(VelmoraTest::Text("LPB")));

  // Out of the song, the master no longer listens.
  TPtr<TFilterDevice> keep(&master);
  TTrackFilterDeviceChain& chain = mSong.ChainAt(3);
  // The pointer taken just above keeps the device alive once the chain drops it; without it the
  // reference would dangle.
  chain.RemoveDevice(&master);
  mSong.mPlaybackEngineVersion = 2;
  EXPECT_EQ("LPB", Utf8(master.LpbParameter()->DisplayName()));

  // Back in a song of an older engine: attaching renames nothing, the
  // next change does.
  chain.InsertDevice(&master, 0);
  EXPECT_EQ("LPB", Utf8(master.LpbParameter()->DisplayName()));
  // Goes from 2 to 1, both versions with the old names. It is the change that brings "Speed",
  // which also proves that the device listens again.
  mSong.mPlaybackEngineVersion = 1;
  EXPECT_EQ("Speed", Utf8(master.LpbParameter()->DisplayName()));
}

// The record's bytes with the values expected afterwards. A row that expects 0.5, 1, 0 and state 0
// says that nothing was changed, as these are the defaults.
struct TChunkCase {
  const char* mName;
  TChunkBytes mBytes;
  float mPanning;
  float mVolume;
  float mWidth;
  int mState;
  // Empty when the record reads whole; it is then followed by other data.
  const char* mError;
};

TEST_F(TrackMixerInSong, LegacyChunksSetTheMixerAndTheTrackState) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const char* const kEnd = "Unexpected end of file!";
  // Records come in two forms. The tagged one has panning, volume, width and state in a row. The
  // plain one has two floats, then an optional width and an optional mute byte, each behind its
  // own tag; a mute byte of 7 gives state 1. Numbers beyond a range are moved to its end, so -3
  // becomes 0 and 500 becomes 126, while values that are not finite and unknown states are
  // ignored.
  const std::vector<TChunkCase> cases = {
      {"tagged", TChunkBytes().Tag("TrackDevice00").Float(0.25f).Float(0.5f).Int(64).Int(2), 0.25f,
       0.5f, 64.0f, 2, ""},
      // Two floats only: the width and the state stay.
      {"plain", TChunkBytes().Float(0.75f).Float(1.25f), 0.75f, 1.25f, 0.0f, 0, ""},
      {"width", TChunkBytes().Float(0.75f).Float(1.25f).Tag("SurroundWidth").Int(30), 0.75f, 1.25f,
       30.0f, 0, ""},
      {"muted", TChunkBytes().Float(0.5f).Float(1.0f).Tag("MuteState").Byte(7), 0.5f, 1.0f, 0.0f, 1,
       ""},
      {"unmuted",
       TChunkBytes().Float(0.5f).Float(1.0f).Tag("SurroundWidth").Int(5).Tag("MuteState").Byte(0),
       0.5f, 1.0f, 5.0f, 0, ""},
      // Ending early keeps what was read.
      {"short tagged", TChunkBytes().Tag("TrackDevice00").Float(0.25f).Float(0.5f).Int(64), 0.25f,
       0.5f, 64.0f, 0, kEnd},
      // Fewer bytes than the first tag: nothing is read.
      {"short plain", TChunkBytes().Float(0.1f).Byte(1), 0.5f, 1.0f, 0.0f, 0, kEnd},
      {"short tag",
       TChunkBytes().Float(0.1f).Float(0.2f).Byte('S').Byte('u').Byte('r').Byte('r').Byte('o').Byte(
           'u'),
       0.1f, 0.2f, 0.0f, 0, kEnd},
      {"short width", TChunkBytes().Float(0.1f).Float(0.2f).Tag("SurroundWidth").Byte(1), 0.1f,
       0.2f, 0.0f, 0, kEnd},
      // Values that are no numbers, and a state the track does not know.
      {"not finite", TChunkBytes().Tag("TrackDevice00").Float(nan).Float(inf).Int(12).Int(9), 0.5f,
       1.0f, 12.0f, 0, ""},
      {"beyond the range",
       TChunkBytes().Tag("TrackDevice00").Float(-3.0f).Float(9.0f).Int(500).Int(-1), 0.0f,
       kPlusThreeDb, 126.0f, 0, ""},
  };
  const std::string folder = VelmoraTest::CurrentTestFolder();
  for (const TChunkCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // Each case needs an untouched mixer, since many rows check that a value was left at its
    // default.
    TChainTestSong song;
    TChainTestTrack& track = song.TrackAt(1);
    TTrackMixerDevice& mixer = track.Mixer();
    const bool whole = std::string(test.mError).empty();
    std::vector<uint8_t> bytes = test.mBytes.mBytes;
    // After a plain record the reader has to look at the following bytes to see whether an
    // optional tag comes. The file must therefore go on, or the row would end in the error for a
    // short file.
    if (whole) {
      // The next record of the file.
      TChunkBytes next;
      next.Tag("DspDevice00").Int(1).Int(2).Int(3);
      bytes.insert(bytes.end(), next.mBytes.begin(), next.mBytes.end());
    }
    const std::string path = folder + test.mName + ".bin";
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(path, bytes));
    TFile file(VelmoraTest::Text(path));
    ASSERT_TRUE(file.Open(TFile::kRead));
    // Rows without an error expect an empty text, meaning that nothing was thrown.
    EXPECT_EQ(test.mError, ThrownText([&] { mixer.ReadLegacyChunk(file); }));
    if (whole) {
      // Bytes looked at in search of a tag must be given back, so that the next record is read
      // from its first byte.
      EXPECT_EQ(int64_t(test.mBytes.mBytes.size()), file.Position());
    }
    file.Close();
    EXPECT_FLOAT_EQ(test.mPanning, mixer.mpPanning->Value());
    EXPECT_FLOAT_EQ(test.mVolume, mixer.mpVolume->Value());
    EXPECT_FLOAT_EQ(test.mWidth, mixer.mpSurround->Value());
    // The state is kept by the track and not by the mixer, so reading the record reaches beyond
    // the device.
    EXPECT_EQ(test.mState, track.mState);
  }
}

TEST_F(TrackMixerInSong, LegacyChunksOfBigEndianFilesSwapTheirValues) {
  const std::string path = VelmoraTest::CurrentTestFolder() + "big.bin";
  TChunkBytes bytes;
  // The floats with their high byte first: 3E 80 00 00 is 0.25 and 3F 00 00 00 is 0.5. The width
  // below is 9 in the same order, while tags and the single mute byte are the same in both orders.
  bytes.Byte(0x3E).Byte(0x80).Byte(0).Byte(0).Byte(0x3F).Byte(0).Byte(0).Byte(0);
  bytes.Tag("SurroundWidth").Byte(0).Byte(0).Byte(0).Byte(9).Tag("MuteState").Byte(1);
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(path, bytes.mBytes));
  TFile file(VelmoraTest::Text(path));
  file.SetByteOrder(TFile::kBigEndian);
  ASSERT_TRUE(file.Open(TFile::kRead));
  TChainTestTrack& track = mSong.TrackAt(0);
  TTrackMixerDevice& mixer = track.Mixer();
  // Nothing follows the record here and still no error is expected: the mute byte is the last
  // optional part, so the reader does not look any further.
  EXPECT_EQ("", ThrownText([&] { mixer.ReadLegacyChunk(file); }));
  EXPECT_FLOAT_EQ(0.25f, mixer.mpPanning->Value());
  EXPECT_FLOAT_EQ(0.5f, mixer.mpVolume->Value());
  EXPECT_FLOAT_EQ(9.0f, mixer.mpSurround->Value());
  EXPECT_EQ(1, track.mState);
}

}  // namespace

}  // namespace velmora
