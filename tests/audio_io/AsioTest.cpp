/*
 * Runs the ASIO audio driver against a scripted driver list, so names, error reasons and rate
 * answers come from the test and not from hardware. A test sets the fake's answers, hands it to
 * TAsio by raw pointer and then enumerates, opens or asks for a rate. The last two tests put the
 * driver into the whole audio layer through a maker function, which takes its list from a global
 * that has to be set before the scope is built.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_io/Asio.h"
#include "audio_io/AudioTestSupport.h"
#include "audio_io/DirectSound.h"

namespace velmora {

namespace {

using namespace AudioTest;

// An ASIO driver list of the tests: named drivers whose start fails with a
// reason, and rate answers as told.
class TFakeAsioDrivers : public TAsioDriverList {
 public:
  int32_t Count() override { return int32_t(mNames.size()); }
  std::string DriverName(int32_t index) override { return mNames[size_t(index)]; }
  // Gives every start the same failure: the reason goes into the state, and the nonzero result 1
  // is what OpenDevice and SwitchDevice are expected to return below.
  int32_t StartDriver(int32_t index, TAsioState& state) override {
    state.mErrorMessage = mReason;
    return 1;
  }
  int32_t CanSampleRate(double rate) override { return mCanAnswer; }
  int32_t GetSampleRate(double& rate) override {
    rate = mCurrentRate;
    return mGetAnswer;
  }

  // The middle name is the one the listing has to leave out: three drivers are counted, two are
  // shown as devices.
  std::vector<std::string> mNames{"Lynx AES16", "ASIO Multimedia Driver", "RME Fireface"};
  std::string mReason;
  int32_t mCanAnswer = kAsioOk;
  int32_t mGetAnswer = kAsioOk;
  double mCurrentRate = 44100.0;
};

std::vector<std::string> Names(TAudioIOArchitecture& driver, bool inputs) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < (inputs ? driver.NumInputDevices() : driver.NumOutputDevices()); ++i) {
    names.push_back(Utf8(inputs ? driver.InputDeviceName(i) : driver.OutputDeviceName(i)));
  }
  return names;
}

TEST(AsioTest, ListsDriversButTheWrappersYetCountsThem) {
  TAsio asio(new TFakeAsioDrivers());
  EXPECT_EQ(asio.EnumerateDrivers(), 3);
  const std::vector<std::string> expected{"Lynx AES16", "RME Fireface"};
  EXPECT_EQ(Names(asio, false), expected);
  EXPECT_EQ(Names(asio, true), expected);
  // Instance() follows the latest construction: `asio` is still alive when `system` takes its
  // place below.
  EXPECT_EQ(TAsio::Instance(), &asio);

  // The system's list is empty.
  TAsio system;
  EXPECT_EQ(system.EnumerateDrivers(), 0);
  EXPECT_EQ(system.NumOutputDevices(), 0);
  EXPECT_EQ(TAsio::Instance(), &system);
}

TEST(AsioTest, StereoPairNames) {
  struct TCase {
    const char* mLeft;
    const char* mRight;
    int32_t mPair;
    const char* mName;
  };
  // Pair numbers start at 0, so pair 1 stands for channels 3 and 4. "Analog 3" and "analog 4"
  // therefore shorten to "Analog 3 & 4", with case ignored and the left spelling kept, while two
  // equal names collapse into one.
  for (const TCase& c : std::vector<TCase>{{"In 1", "In 2", 0, "In 1 & 2"},
                                           {"Left", "Right", 0, "Left & Right"},
                                           {"Mic", "Mic", 0, "Mic"},
                                           {"Analog 3", "analog 4", 1, "Analog 3 & 4"},
                                           // The numbers must be the pair's own.
                                           {"In 1", "In 2", 1, "In 1 & In 2"},
                                           {"ADAT 3", "SPDIF 4", 1, "ADAT 3 & SPDIF 4"}}) {
    EXPECT_EQ(Utf8(TAsio::StereoPairName(c.mLeft, c.mRight, c.mPair)), c.mName) << c.mLeft << " / " << c.mRight;
  }
}

TEST(AsioTest, OpeningAlwaysFailsWithTheDriversReasonWhenItGivesOne) {
  for (const std::string& reason : {std::string(), std::string("No clock source")}) {
    SCOPED_TRACE(reason);
    TFakeAsioDrivers* drivers = new TFakeAsioDrivers();
    drivers->mReason = reason;
    TAsio asio(drivers);
    asio.EnumerateDevices();
    TMessageRecorder messages;
    EXPECT_EQ(asio.OpenDevice(44100), 1);
    EXPECT_FALSE(asio.IsOpen());
    ASSERT_EQ(messages.mBoxes.size(), 1u);
    EXPECT_EQ(messages.mBoxes[0].mKind, kErrorMessage);
    EXPECT_EQ(messages.mBoxes[0].mText,
              reason.empty() ? "Failed to initialize the ASIO driver. Please make sure that the device is properly "
                               "connected and that the driver is not used by another application."
                             : "Failed to initialize the ASIO driver (reason: No clock source).\nPlease make sure "
                               "that the device is properly connected and that the driver is not used by another "
                               "application.");
    EXPECT_EQ(Utf8(asio.LastError()), messages.mBoxes[0].mText);
  }
}

TEST(AsioTest, SampleRatesFromTheDriversAnswers) {
  struct TCase {
    int32_t mCan;
    int32_t mGet;
    double mCurrent;
    int32_t mAsked;
    bool mUsable;
  };
  // A driver that accepts the rate settles it, whatever its current rate is. After kAsioNoClock
  // the current rate decides: 48000.7 matches 48000, but 44100 does not. In the second row neither
  // query succeeds.
  for (const TCase& c : std::vector<TCase>{{kAsioOk, kAsioNotPresent, 0.0, 48000, true},
                                           {kAsioNotPresent, kAsioNotPresent, 0.0, 44100, false},
                                           {kAsioNoClock, kAsioOk, 48000.7, 48000, true},
                                           {kAsioNoClock, kAsioOk, 44100.0, 48000, false}}) {
    TFakeAsioDrivers* drivers = new TFakeAsioDrivers();
    drivers->mCanAnswer = c.mCan;
    drivers->mGetAnswer = c.mGet;
    drivers->mCurrentRate = c.mCurrent;
    TAsio asio(drivers);
    EXPECT_EQ(asio.CanUseSampleRate(c.mAsked), c.mUsable) << c.mCan << " " << c.mGet << " " << c.mCurrent;
  }
  // No driver answers on this system.
  TAsio system;
  EXPECT_FALSE(system.CanUseSampleRate(44100));
  EXPECT_EQ(system.OutputLatencyMs(), 0.0f);
}

// The maker is a plain function without a context argument, so its list reaches it through this
// global. Null makes TAsio use the system's list.
TAsioDriverList* gAsioDrivers = nullptr;
TFakeDriver* gTypeZero = nullptr;

void MakeAsioDrivers(TAudioDriverList& drivers) {
  gTypeZero = new TFakeDriver(0, "ALSA", {}, {"default"});
  // The order fixes the positions: the fake of type 0 comes first and ASIO second, which is why
  // Driver(1) can be cast to TAsio below.
  drivers.Append(TPtr<TAudioIOArchitecture>(gTypeZero));
  drivers.Append(TPtr<TAudioIOArchitecture>(new TAsio(gAsioDrivers)));
}

TEST(AsioTest, SwitchDeviceNotifiesAroundTheFailedOpening) {
  gAsioDrivers = new TFakeAsioDrivers();
  TAudioIOScope scope(1, &MakeAsioDrivers);
  TAsio& asio = *static_cast<TAsio*>(scope.Audio().Driver(1));
  TNotificationRecorder notifications(scope.Audio().DeviceChangeObservable());
  TMessageRecorder messages;
  EXPECT_EQ(asio.SwitchDevice(-1, 1), 1);
  EXPECT_EQ(notifications.mKinds, (std::vector<int>{kNotifyBeforeChange, kNotifyAfterChange}));
  // Input -1 was asked for, yet both directions report 1: the output's index counts for the whole
  // ASIO device, and it stays stored although the opening failed.
  EXPECT_EQ(asio.InputDeviceIndex(), 1);
  EXPECT_EQ(asio.OutputDeviceIndex(), 1);
  EXPECT_NE(LogText().find("ASIO: Init FAILED in SwitchDevice! Reason : "), std::string::npos);
}

TEST(AsioTest, TheAudioLayerFallsBackToTypeZero) {
  // With a listed driver whose opening fails, and with the system's empty
  // list, where nothing can open.
  for (bool listed : {true, false}) {
    SCOPED_TRACE(listed);
    gAsioDrivers = listed ? new TFakeAsioDrivers() : nullptr;
    TAudioIOScope scope(1, &MakeAsioDrivers);
    TAudioIO& audio = scope.Audio();
    audio.mActiveDeviceType = TAudioIOArchitecture::kAsioType;
    // Makes ASIO the current driver before the start; the assertion after it ensures that the
    // fallback begins at ASIO and not at type zero.
    audio.SelectActiveDriver();
    ASSERT_EQ(audio.CurrentDriver()->ArchitectureType(), TAudioIOArchitecture::kAsioType);
    TMessageRecorder messages;
    audio.StartAudioDevice(kStartCurrentDriver);
    EXPECT_EQ(audio.CurrentDriver()->ArchitectureType(), TAudioIOArchitecture::kDirectSoundType);
    EXPECT_TRUE(gTypeZero->IsOpen());
    EXPECT_NE(messages.Texts().find("ASIO failed to open. Trying to open DirectSound instead..."), std::string::npos);
    // The driver's own failure message is expected in the listed pass; with the system's empty
    // list the fallback message comes without it.
    EXPECT_EQ(messages.Texts().find("Failed to initialize the ASIO driver") != std::string::npos, listed);
  }
}

}  // namespace

}  // namespace velmora
