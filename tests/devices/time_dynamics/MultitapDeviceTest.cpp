/*
 * Checks the multitap delay's parameters, texts and options on the model alone, with no audio run.
 * The table test repeats one tap's rows for four taps and compares them with the device. Other
 * tests set a tap's filter type and look at what depends on it: the resonance text, the number
 * stored for a typed text, and the notice that converters have changed. The type must be set
 * before the resonance text is read or typed, since it decides the conversion. Only the last test
 * has an engine, whose tempo then sets the default delays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;

using MultitapDevice = EffectDeviceTest<TMultitapDevice>;

// Counts the after-change notices of the filter converters.
class TConverterNoticeCounter : public TObserver {
 public:
  explicit TConverterNoticeCounter(TObservable& bang) : TObserver(kThreadRoleGui) {
    // Direct delivery counts a notice inside the call that causes it, so a test can compare the
    // count right after setting a value.
    bang.AddObserver(this, &TConverterNoticeCounter::Count, kDeliverDirect);
  }
  ~TConverterNoticeCounter() override { DetachAll(); }
  int mCount = 0;

 private:
  void Count(TObservable* /*sender*/, TNotificationKind kind) {
    if (kind == kNotifyAfterChange) ++mCount;
  }
};

// One tap's rows: the shown suffix, the element suffix, the range, the
// default and its text (tap 1; the amount differs for the others).
struct TTapRow {
  const char* mShown;
  // Null marks a command row: it has no element name and gets the command flags in place of the
  // default ones.
  const char* mElement;
  float mMin;
  float mMax;
  float mDefault;
  int mKind;
  int mCentred;
  const char* mText;
};

TEST_F(MultitapDevice, ParametersAsTheTableGivesThemWithoutAnEngine) {
  EXPECT_EQ("Multitap", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Multitap Delay", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("Multitap", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("Multitap", Utf8(TMultitapDevice::ClassDisplayName()));
  EXPECT_EQ("Multitap Delay", Utf8(TMultitapDevice::ClassFamilyName()));
  const int kSwitch = TFilterDeviceParameter::kSwitch;
  const int kStepped = TFilterDeviceParameter::kStepped;
  const int commandFlags = TNonContinuesDeviceParameter(TString(u"-")).Flags();
  // The delays are the plain 100 ms of a device made without an engine. The command rows expect a
  // default of -1, below their range of 0 to 255, and still show "0".
  const TTapRow tapRows[] = {
      {" Dly Left", "DelayLeft", 1.0f, 5000.0f, 100.0f, kContinuous, 0, "100.00 ms"},
      {" Dly Right", "DelayRight", 1.0f, 5000.0f, 100.0f, kContinuous, 0, "100.00 ms"},
      {" In. Amnt", "InputAmount", 0.0f, 1.0f, 1.0f, kContinuous, 0, "0.000 dB"},
      {" Amount", "Amount", 0.0f, 1.0f, 1.0f, kContinuous, 0, "0.000 dB"},
      {" L Feedback", "LFeedback", -1.0f, 1.0f, 0.5f, kContinuous, 1, "50.000 %"},
      {" R Feedback", "RFeedback", -1.0f, 1.0f, 0.5f, kContinuous, 1, "50.000 %"},
      {" Ping Pong", "InvertFeedback", 0.0f, 1.0f, 0.0f, kSwitch, 0, "Off"},
      {" Prev. In.", "PreviousTapInput", 0.0f, 1.0f, 0.0f, kContinuous, 0, "-INF dB"},
      {" L Pan", "LeftTapPan", 0.0f, 1.0f, 0.0f, kContinuous, 1, "50 L"},
      {" R Pan", "RightTapPan", 0.0f, 1.0f, 1.0f, kContinuous, 1, "50 R"},
      {" Flt Mode", "FilterMode", 0.0f, 4.0f, 3.0f, kStepped, 0, "In + Feed"},
      {" Flt Type", "FilterType", 0.0f, 3.0f, 0.0f, kStepped, 0, "Lowpass"},
      {" Flt Freq.", "FilterFreq", 0.0f, 1.0f, 1.0f, kContinuous, 0, "22.05 kHz"},
      {" Flt Reso.", "FilterResonance", 0.0f, 14.0f, 0.0f, kContinuous, 0, "0.707"},
      {" Flt Drv.", "FilterDrive", 0.0f, 1.0f, 0.0f, kContinuous, 0, "0.000 %"},
      {" Line Sync", "LineSync", 0.0f, 1.0f, 0.0f, kSwitch, 0, "Off"},
      {" Sync L DelayTime", nullptr, 0.0f, 255.0f, -1.0f, kStepped, 0, "0"},
      {" Sync R DelayTime", nullptr, 0.0f, 255.0f, -1.0f, kStepped, 0, "0"},
      {" L Sync Time", "LSyncTime", 0.0f, 255.0f, 1.0f, kStepped, 0, "1"},
      {" R Sync Time", "RSyncTime", 0.0f, 255.0f, 3.0f, kStepped, 0, "3"},
      {" L Offset", "LSyncOffset", -1.0f, 1.0f, 0.0f, kContinuous, 1, "0 %"},
      {" R Offset", "RSyncOffset", -1.0f, 1.0f, 0.0f, kContinuous, 1, "0 %"},
  };
  // The names live as long as the rows.
  std::vector<std::string> names;
  // The rows keep c_str() pointers into these strings, so the vector must not reallocate while
  // rows are added: moving a short string can move its characters too. 4 taps by 22 rows by 2
  // names reserve 176 places, and 168 are used, as two rows per tap have no element name.
  names.reserve(4 * std::size(tapRows) * 2);
  std::vector<VelmoraTest::TEffectParameterRow> rows = {
      {"No Panic", nullptr, 0.0f, 255.0f, -1.0f, kStepped, 0, kDevice, "0", nullptr, commandFlags},
      {"Mute Dry", "MuteDrySignal", 0.0f, 1.0f, 0.0f, kSwitch, 0, kDevice, "Off"}};
  for (int tap = 1; tap <= 4; ++tap) {
    for (const TTapRow& row : tapRows) {
      names.push_back("T" + std::to_string(tap) + row.mShown);
      const char* pName = names.back().c_str();
      const char* pElement = nullptr;
      if (row.mElement) {
        names.push_back("Tap" + std::to_string(tap) + row.mElement);
        pElement = names.back().c_str();
      }
      // The table's amount of 1.0 and "0.000 dB" holds for tap 1 only; taps 2 to 4 expect 0 and
      // "-INF dB".
      const bool amount = std::string(row.mShown) == " Amount";
      const bool command = row.mElement == nullptr;
      rows.push_back({pName, pElement, row.mMin, row.mMax, amount && tap > 1 ? 0.0f : row.mDefault,
                      row.mKind, row.mCentred, kDevice, amount && tap > 1 ? "-INF dB" : row.mText,
                      nullptr, command ? commandFlags : TFilterDeviceParameter::kDefaultFlags});
    }
  }
  VelmoraTest::ExpectEffectParameters(*mpDevice, rows);
  // Tap 4 holds 69 .. 90; the options sit between "No Panic" and "Mute Dry".
  EXPECT_EQ("T4 Dly Left", Utf8(mpDevice->Parameter(69)->Name()));
  // Each tap takes 22 places, so three parameters come before tap 1: 69 - 3 * 22 = 3.
  EXPECT_EQ("T4 R Offset", Utf8(mpDevice->Parameter(90)->Name()));
  VelmoraTest::ExpectElementsInOrder(
      VelmoraTest::SavedXml(*mpDevice),
      {"<IsActive>", "<VisibleTap>", "<VisiblePanel>", "<MuteDrySignal>", "<Tap1DelayLeft>"});
  // A tap's delays share a converter, each feedback has its own.
  const TMultitapDevice::TTap& tap = mpDevice->Tap(1);
  EXPECT_EQ(tap.mpDelayLeft->ValueConverter(), tap.mpDelayRight->ValueConverter());
  EXPECT_NE(tap.mpDelayLeft->ValueConverter(), mpDevice->Tap(0).mpDelayLeft->ValueConverter());
  EXPECT_NE(tap.mpLFeedback->ValueConverter(), tap.mpRFeedback->ValueConverter());
  EXPECT_EQ(tap.mpLSyncOffset->ValueConverter(), tap.mpRSyncOffset->ValueConverter());
}

// The resonance shows the filter's Q for the tap's type, and typing a Q
// stores its resonance; the cutoff shows kHz on the filter's curve.
TEST_F(MultitapDevice, ResonanceAndCutoffTextsFollowTheFilter) {
  struct TCase {
    float mType;
    float mResonance;
    const char* mText;
    const char* mTyped;
    float mStored;
  };
  // Lowpass shows 0.707 at resonance 9 just as at 0. Above the floor the Notch rows fit Q = 14 *
  // (r / 14)^4: 7 is half the range, and 0.5^4 * 14 = 0.875. Bandpass runs the other way, from 14
  // down to 0, so a typed 7 stores 0.875.
  const TCase cases[] = {
      {0.0f, 9.0f, "0.707", "5", 5.0f},      // Lowpass: Q stays, the typed number is kept
      {1.0f, 0.0f, "0.707", "20", 14.0f},    // Highpass; clamped to the range
      {2.0f, 0.0f, "14.000", "7", 0.875f},   // Bandpass
      {2.0f, 14.0f, "0.000", "14", 0.0f},    // Bandpass at its widest
      {3.0f, 0.0f, "0.001", "0.875", 7.0f},  // Notch, Q at its floor
      {3.0f, 7.0f, "0.875", "0", 0.0f},      // Notch
      {2.5f, 7.0f, "0.875", "0.875", 7.0f},  // 2.5 counts as Notch
      {-1.0f, 9.0f, "0.707", "3", 3.0f},     // below 0 counts as Lowpass
  };
  const TMultitapDevice::TTap& tap = mpDevice->Tap(2);
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mType) + " " + test.mTyped);
    tap.mpFilterType->SetValue(test.mType);
    tap.mpFilterResonance->SetValue(test.mResonance);
    EXPECT_EQ(test.mText, Utf8(tap.mpFilterResonance->ValueText()));
    // Typing replaces the resonance set above, so each case checks both directions of the
    // conversion.
    ASSERT_TRUE(tap.mpFilterResonance->SetValueFromText(Text(test.mTyped)));
    EXPECT_NEAR(test.mStored, tap.mpFilterResonance->Value(), 1e-5f);
    // The other taps keep their own converter.
    EXPECT_EQ("0.707", Utf8(mpDevice->Tap(0).mpFilterResonance->ValueText()));
  }

  EXPECT_EQ("22.05 kHz", Utf8(tap.mpFilterFreq->FormatValue(1.0f)));
  EXPECT_EQ("2.00 kHz", Utf8(tap.mpFilterFreq->FormatValue(0.5f)));
  EXPECT_EQ("0.00 kHz", Utf8(tap.mpFilterFreq->FormatValue(0.0f)));
  // A number without a unit is read as kHz. 1 kHz lands at about 0.37, because the middle of the
  // range is already 2 kHz.
  ASSERT_TRUE(tap.mpFilterFreq->SetValueFromText(Text("1")));
  EXPECT_NEAR(0.3698f, tap.mpFilterFreq->Value(), 1e-4f);
  ASSERT_TRUE(tap.mpFilterFreq->SetValueFromText(Text("0 kHz")));
  EXPECT_EQ(0.0f, tap.mpFilterFreq->Value());
  EXPECT_FALSE(tap.mpFilterFreq->SetValueFromText(Text("fast")));
  EXPECT_EQ("In + Feed", Utf8(tap.mpFilterMode->ValueText()));
  // 7 is outside the mode's range of 0 to 4 and gets a text of its own.
  EXPECT_EQ("None", Utf8(tap.mpFilterMode->FormatValue(7.0f)));
}

TEST_F(MultitapDevice, ConverterChangesFireOneNoticeAndInitShowsTheFirstTap) {
  {
    TConverterNoticeCounter notices(mpDevice->FilterConvertersChanged());
    mpDevice->Tap(3).mpFilterType->SetValue(2.0f);
    EXPECT_EQ(1, notices.mCount);
  }

  mpDevice->VisibleTap() = 2;
  mpDevice->VisiblePanel() = true;
  // The reset brings the first tap back, while the panel option still reads true afterwards.
  mpDevice->ResetOptions();
  EXPECT_EQ(0, mpDevice->VisibleTap().Value());
  EXPECT_TRUE(mpDevice->VisiblePanel().Value());
}

// With an engine every tap delay starts one line long.
TEST_F(MultitapDevice, DefaultDelaysAreOneLineOfTheEnginesTempo) {
  // The engine has to exist before the device is made, because a new device takes its default
  // delays from the tempo.
  DeviceRig::TFakeEngine engine;
  // 120 beats a minute with 4 lines a beat make a line of 60000 / 120 / 4 = 125 ms.
  engine.StartSongTime(120.0f, 4);
  TPtr<TMultitapDevice> pDevice(new TMultitapDevice());
  for (int tap = 0; tap < TMultitapDevice::kTaps; ++tap) {
    // The exact comparison expects the float just below 125, which the text further down rounds to
    // 125.00.
    EXPECT_EQ(pDevice->Tap(tap).mpDelayLeft->Value(), 124.99999f);
    EXPECT_EQ(pDevice->Tap(tap).mpDelayRight->Value(), 124.99999f);
  }
  EXPECT_EQ("125.00 ms", Utf8(pDevice->Tap(0).mpDelayLeft->ValueText()));
}

}  // namespace

}  // namespace velmora
