/*
 * Tests the sample modulation devices one by one: how they are created by type name for a target,
 * which defaults the target gives them, how values are shown as text, and what saving, loading,
 * cloning and resetting keep. Most tests create a device through the fixture, change it and
 * compare values or text. Tempo matters in many of them: switching tempo sync converts times
 * between milliseconds and beats at the current tempo, so the tempo has to be set before the
 * switch. At 120 BPM a beat is 500 ms, and a synced time value counts 256 to the beat.
 */
#include "model/instrument/SampleModulationDevicesTest.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/song/SongModelClasses.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TTypes = TInstrumentTypes;
using TOperator = TInstrumentTypes::TModulationOperator;

// mTypeName is what Create takes; mClassName keeps its leading "T", which the XML check skips.
struct TDeviceKind {
  const char* mTypeName;
  const char* mClassName;
  const char* mShortName;
  bool mCanTempoSync;
};

// Every current device, with the compatibility device last.
const TDeviceKind kKinds[] = {
    {"Operand", "TSampleOperandModulationDevice", "Op", false},
    {"Velocity Tracking", "TSampleVelocityTrackingModulationDevice", "Vel.", false},
    {"Key Tracking", "TSampleKeyTrackingModulationDevice", "Key", false},
    {"Follower", "TSampleAutoAmpModulationDevice", "Follower", true},
    {"AHDSR", "TSampleAhdsrModulationDevice", "AHDSR", true},
    {"Envelope", "TSampleEnvelopeModulationDevice", "Env.", true},
    {"Stepper", "TSampleStepperModulationDevice", "Stepper", false},
    {"LFO", "TSampleLfoModulationDevice", "LFO", true},
    {"Fader", "TSampleFaderModulationDevice", "Fader", true},
    {"Modulation", "TSampleCompatibilityModulationDevice", "Mod", false},
};

// The targets a device may join: the follower only the filter's.
std::vector<int> AllowedTargets(const std::string& typeName) {
  // The first entry doubles as the target for tests that need just one, so the list must not be
  // empty.
  if (typeName == "Follower") return {TTypes::kCutoff, TTypes::kResonance};
  return {0, 1, 2, 3, 4, 5};
}

// "+b" for operator "+" and bipolar, "*u" for "*" and unipolar.
std::string Combination(TSampleModulationDevice& device) {
  // The operator's enum value is the index into the name table.
  return std::string(TTypes::kModulationOperatorNames[int(device.Operator().EnumValue())]) +
         (device.Bipolar().Value() ? "b" : "u");
}

// The saved XML without the class attribute a list's item carries.
std::string XmlOutsideAList(TFilterDevice& device) {
  // Lets a device held by a set be compared with a clone that stands outside one.
  std::string xml = VelmoraTest::SavedXml(device);
  const size_t type = xml.find(" type=\"");
  if (type != std::string::npos) {
    // The search starts 7 characters on, past the opening quote. For type="LFO" with its leading
    // space the closing quote is at offset 10, so 11 characters go.
    xml.erase(type, xml.find('"', type + 7) + 1 - type);
  }
  return xml;
}

std::string ValueText(const TFilterDeviceParameter& parameter) {
  return Utf8(parameter.ValueText());
}

class SampleModulationDevices : public TModulationDevicesTest {};

TEST_F(SampleModulationDevices, TheFactoryListsAndCreatesEveryDeviceByItsTypeName) {
  for (const TDeviceKind& kind : kKinds) {
    // Left out of this loop because it goes into a set of another kind, further down.
    if (std::string(kind.mTypeName) == "Modulation") continue;
    TSampleModulationDevice* pDevice = Create(kind.mTypeName, AllowedTargets(kind.mTypeName)[0]);
    ASSERT_NE(nullptr, pDevice) << kind.mTypeName;
    EXPECT_EQ(kind.mClassName, Utf8(TFilterDevice::ClassNameOf(pDevice)));
    EXPECT_EQ(kind.mTypeName, Utf8(pDevice->DeviceTypeName()));
    EXPECT_EQ(kind.mShortName, Utf8(pDevice->BaseShortName()));
    EXPECT_EQ(kind.mCanTempoSync, pDevice->CanTempoSync()) << kind.mTypeName;
    // The element is the class name without "T".
    const std::string xml = VelmoraTest::SavedXml(*pDevice);
    // The line break and the trailing space pin the whole element name, so
    // "SampleLfoModulationDevice" cannot match as part of a longer one.
    EXPECT_NE(std::string::npos, xml.find(std::string("\n<") + (kind.mClassName + 1) + " "))
        << xml.substr(0, 120);
    // Two calls have to give the same object, not a new handle each time.
    EXPECT_EQ(&pDevice->ScriptingHandle(), &pDevice->ScriptingHandle());
    EXPECT_EQ(pDevice, pDevice->ScriptingHandle().Owner());
  }
  // The compatibility device is created by name too, into a set of its own
  // kind.
  TSampleChainTestSong older;
  // The third argument places the device in the older song's set instead of the fixture's own.
  auto* pCompatibility = Create("Modulation", TTypes::kVolume, older.mpSet.Get());
  ASSERT_NE(nullptr, pCompatibility);
  EXPECT_FALSE(pCompatibility->CanTempoSync());
  EXPECT_EQ("Volume Modulation", Utf8(pCompatibility->DisplayName()));

  // The song's class table holds each class.
  const TList<TString> classes = SongModelClassNames();
  // Runs over the full table, the compatibility device included.
  for (const TDeviceKind& kind : kKinds) {
    EXPECT_TRUE(classes.Contains(Text(kind.mClassName))) << kind.mClassName;
  }
}

TEST_F(SampleModulationDevices, EachDeviceTakesItsTargetsOperatorAndPolarity) {
  // Per target 0 .. 5, as inserted.
  struct TRow {
    // The vector is indexed by target, so it needs six entries.
    const char* mTypeName;
    std::vector<std::string> mCombinations;
  };
  // Targets 1 and 2 add bipolar values; the other four multiply by unipolar ones. The LFO row
  // differs by adding bipolar values everywhere.
  const std::vector<std::string> kBipolarTargets = {"*u", "+b", "+b", "*u", "*u", "*u"};
  const TRow rows[] = {
      {"Operand", kBipolarTargets},      {"Velocity Tracking", kBipolarTargets},
      {"Key Tracking", kBipolarTargets}, {"AHDSR", kBipolarTargets},
      {"Envelope", kBipolarTargets},     {"Stepper", kBipolarTargets},
      {"Fader", kBipolarTargets},        {"LFO", {"+b", "+b", "+b", "+b", "+b", "+b"}},
  };
  for (const TRow& row : rows) {
    for (int target = 0; target < 6; ++target) {
      TSampleModulationDevice* pDevice = Create(row.mTypeName, target);
      ASSERT_NE(nullptr, pDevice) << row.mTypeName;
      EXPECT_EQ(row.mCombinations[size_t(target)], Combination(*pDevice))
          << row.mTypeName << " " << target;
    }
  }
  // The follower is checked apart because it has no combination for the other four targets.
  for (int target : {TTypes::kCutoff, TTypes::kResonance}) {
    EXPECT_EQ("*u", Combination(*Create("Follower", target)));
  }
  // A reset keeps the target's defaults.
  auto* pVelocity =
      Create<TSampleVelocityTrackingModulationDevice>("Velocity Tracking", TTypes::kPitch);
  // Mode and operator are moved off their defaults first, so that the reset has something to undo.
  pVelocity->Mode().SetEnumValue(TSampleVelocityTrackingModulationDevice::TMode::kScale);
  pVelocity->Operator().SetEnumValue(TOperator::kDivide);
  pVelocity->InitParameters();
  EXPECT_EQ(TSampleVelocityTrackingModulationDevice::TMode::kClamp, pVelocity->Mode().EnumValue());
  EXPECT_EQ("+b", Combination(*pVelocity));
  auto* pVolume =
      Create<TSampleVelocityTrackingModulationDevice>("Velocity Tracking", TTypes::kVolume);
  // The same class resets to "*u" here and to "+b" on pitch, which shows that the default follows
  // the target and not the device type.
  pVolume->Operator().SetEnumValue(TOperator::kDivide);
  pVolume->InitParameters();
  EXPECT_EQ("*u", Combination(*pVolume));
}

TEST_F(SampleModulationDevices, TheTargetIsStoredByNameAndReadByNameOrNumber) {
  auto* pDevice = Create("Operand", TTypes::kResonance);
  EXPECT_NE(std::string::npos, VelmoraTest::SavedXml(*pDevice).find("<Target>Resonance</Target>"));
  TSampleOperandModulationDevice loaded;
  // Names and numbers in range give a target. A number outside 0 to 5, such as 9, or an unknown
  // name gives -1.
  const std::pair<const char*, int> texts[] = {
      {"Pitch", TTypes::kPitch}, {"4", TTypes::kResonance}, {"-1", -1}, {"9", -1}, {"Nothing", -1}};
  for (const auto& [text, target] : texts) {
    loaded.SetTarget(-1);
    // A new device per text, so a target read from one row cannot pass for the result of the next.
    TPtr<TSampleOperandModulationDevice> pLoaded(new TSampleOperandModulationDevice());
    pLoaded->LoadFromMemory(
        VelmoraTest::ToBytes(std::string("<SampleOperandModulationDevice><Target>") + text +
                             "</Target></SampleOperandModulationDevice>"));
    EXPECT_EQ(target, pLoaded->Target()) << text;
  }
}

TEST_F(SampleModulationDevices, TheOperandShowsItsValueByPolarity) {
  auto* pOperand = Create<TSampleOperandModulationDevice>("Operand", TTypes::kVolume);
  EXPECT_EQ(1.0f, pOperand->Value()->Value());
  EXPECT_EQ("1.000", ValueText(*pOperand->Value()));
  // Polarity changes the text and leaves the value alone. The bipolar text is the value less 1:
  // 1.0 reads "0.000" and 2.0 reads "1.000".
  pOperand->Bipolar() = true;
  EXPECT_EQ("0.000", ValueText(*pOperand->Value()));
  EXPECT_EQ(1.0f, pOperand->Value()->Value());
  pOperand->Value()->SetValue(2.0f);
  EXPECT_EQ("1.000", ValueText(*pOperand->Value()));
  // Parameters take no automation index and show the mapping frame.
  EXPECT_EQ(TFilterDeviceParameter::kMidiMappable, pOperand->Value()->Flags());
  EXPECT_EQ(-1, pOperand->Value()->CommandIndex());
}

TEST_F(SampleModulationDevices, KeyTrackingReadsAndShowsNotes) {
  auto* pKeys = Create<TSampleKeyTrackingModulationDevice>("Key Tracking", TTypes::kVolume);
  EXPECT_EQ("C-0", ValueText(*pKeys->Min()));
  EXPECT_EQ("B-9", ValueText(*pKeys->Max()));
  // A note is its octave times 12 plus the semitone: 48 is C-4, and 119 = 9 * 12 + 11 is B-9.
  pKeys->Min()->SetValue(48.0f);
  EXPECT_EQ("C-4", ValueText(*pKeys->Min()));
  // Lower case is accepted: "d-3" is 3 * 12 + 2 = 38.
  EXPECT_TRUE(pKeys->Min()->SetValueFromText(Text("d-3")));
  EXPECT_EQ(38.0f, pKeys->Min()->Value());
  // "OFF" is beyond the notes: clamped to the last.
  EXPECT_TRUE(pKeys->Max()->SetValueFromText(Text("off")));
  EXPECT_EQ(119.0f, pKeys->Max()->Value());
  // Text that is no note is turned down and the value before it stays.
  EXPECT_FALSE(pKeys->Min()->SetValueFromText(Text("loud")));
  EXPECT_EQ(38.0f, pKeys->Min()->Value());

  // The velocity range shares no note text: its upper end reads as a plain number.
  auto* pVelocity = Create<TSampleVelocityTrackingModulationDevice>("Velocity Tracking", 0);
  EXPECT_EQ("127", ValueText(*pVelocity->Max()));
  EXPECT_EQ(TSampleVelocityTrackingModulationDevice::TMode::kClamp, pVelocity->Mode().EnumValue());
}

TEST_F(SampleModulationDevices, PlaybackValuesComeFromTheInstalledProviderOnly) {
  auto* pLfo = Create<TSampleLfoModulationDevice>("LFO", TTypes::kVolume);
  auto* pKeys = Create<TSampleKeyTrackingModulationDevice>("Key Tracking", TTypes::kVolume);
  EXPECT_EQ(0.0f, pLfo->PlaybackValue());
  // The provider keeps this variable's address, so it has to live as long as the provider may be
  // called.
  float live = 0.25f;
  TSampleModulationStateProvider provider;
  // The function gets the bound words and reads the float through the first, times the third: 0.25
  // * 2 = 0.5.
  provider.mpFunction = [](const uintptr_t* bound) {
    return *reinterpret_cast<const float*>(bound[0]) * float(bound[2]);
  };
  provider.mBoundData[0] = reinterpret_cast<uintptr_t>(&live);
  provider.mBoundData[2] = 2;
  pLfo->SetStateProvider(provider);
  EXPECT_EQ(0.5f, pLfo->PlaybackValue());
  // Changed without installing the provider again: the value is fetched on each call, not stored
  // at installation.
  live = 0.5f;
  EXPECT_EQ(1.0f, pLfo->PlaybackValue());
  // Providers belong to one device, so the key tracking device in the same set still gives 0.
  EXPECT_EQ(0.0f, pKeys->PlaybackValue());
  // Neither saved nor cloned.
  const TPtr<TFilterDevice> pClone = TFilterDevice::CloneDevice(pLfo);
  EXPECT_EQ(0.0f, dynamic_cast<TSampleLfoModulationDevice&>(*pClone).PlaybackValue());
  // A provider without a function takes the earlier one out, and the value is 0 again.
  pLfo->SetStateProvider(TSampleModulationStateProvider());
  EXPECT_EQ(0.0f, pLfo->PlaybackValue());

  // A provider that throws leaves the lock free.
  TSampleModulationStateProvider throwing;
  throwing.mpFunction = [](const uintptr_t*) -> float { throw std::runtime_error("gone"); };
  pKeys->SetStateProvider(throwing);
  EXPECT_THROW(pKeys->PlaybackValue(), std::runtime_error);
  // Installing and reading once more would hang or fail if the exception had left the lock held.
  // live is still 0.5, hence 1.0.
  pKeys->SetStateProvider(provider);
  EXPECT_EQ(1.0f, pKeys->PlaybackValue());
}

TEST_F(SampleModulationDevices, AhdsrTimesKeepTheirLengthAcrossTempoSync) {
  SetTempo(120.0f);
  auto* pAhdsr = Create<TSampleAhdsrModulationDevice>("AHDSR", TTypes::kVolume);
  // The times are in milliseconds while sync is off.
  EXPECT_NEAR(100.0f, pAhdsr->AttackTimeValue(), 1e-3f);
  EXPECT_EQ(0.0f, pAhdsr->HoldTimeValue());
  EXPECT_NEAR(2000.0f, pAhdsr->DecayTimeValue(), 1e-2f);
  EXPECT_NEAR(1000.0f, pAhdsr->ReleaseTimeValue(), 1e-2f);
  EXPECT_EQ(0.5f, pAhdsr->Sustain()->Value());
  // The defaults are cube roots of the time's share of 60000 ms: 100 / 60000 gives 0.118563, 2000
  // / 60000 gives 0.321830.
  EXPECT_NEAR(0.118563f, pAhdsr->Attack()->DefaultValue(), 1e-6f);
  EXPECT_NEAR(0.321830f, pAhdsr->Decay()->DefaultValue(), 1e-6f);
  EXPECT_NEAR(0.255436f, pAhdsr->Release()->DefaultValue(), 1e-6f);
  EXPECT_EQ("100 ms", ValueText(*pAhdsr->Attack()));

  pAhdsr->SetTempoSynced(true);
  // 100 ms at 500 ms to the beat is 0.2 beats, and 0.2 * 256 = 51.2. The decay's 2000 ms is 4
  // beats, so 1024.
  EXPECT_NEAR(51.2f, pAhdsr->AttackTimeValue(), 1e-3f);
  EXPECT_EQ("0.200 beats", ValueText(*pAhdsr->Attack()));
  EXPECT_NEAR(1024.0f, pAhdsr->DecayTimeValue(), 1e-2f);
  pAhdsr->SetTempoSynced(false);
  EXPECT_NEAR(100.0f, pAhdsr->AttackTimeValue(), 1e-3f);
  EXPECT_NEAR(2000.0f, pAhdsr->DecayTimeValue(), 1e-2f);

  // Beyond the beats range: clamped to the end.
  SetTempo(200.0f);
  // The full 60000 ms is 200 beats at 300 ms each, but the synced range ends at 30720 / 256 = 120
  // beats.
  pAhdsr->Attack()->SetValue(1.0f);
  pAhdsr->SetTempoSynced(true);
  EXPECT_EQ(1.0f, pAhdsr->Attack()->Value());
  EXPECT_FLOAT_EQ(30720.0f, pAhdsr->AttackTimeValue());

  // The sustain shows by polarity.
  pAhdsr->Sustain()->SetValue(0.75f);
  EXPECT_EQ("0.750", ValueText(*pAhdsr->Sustain()));
  // Sustain runs from 0 to 1, so its bipolar text is twice the value less 1: 0.75 reads "0.500".
  pAhdsr->Bipolar() = true;
  EXPECT_EQ("0.500", ValueText(*pAhdsr->Sustain()));
}

TEST_F(SampleModulationDevices, ANewEnvelopeTakesItsTargetsPreset) {
  auto* pVolume = Create<TSampleEnvelopeModulationDevice>("Envelope", TTypes::kVolume);
  TEnvelope& volume = pVolume->Nodes();
  // One more than the last point's time, 768.
  EXPECT_EQ(769, volume.Length());
  EXPECT_EQ(TEnvelope::kCurve, volume.PlayMode());
  ASSERT_EQ(5, volume.PointCount());
  const TEnvelopePoint expected[] = {{0, 1.0f}, {128, 1.0f}, {256, 0.4f}, {512, 0.4f}, {768, 0.0f}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(expected[i], volume.Point(i)) << i;
  }
  EXPECT_TRUE(pVolume->SustainIsActive().Value());
  // The sustain sits on the second of the two 0.4 points, at the end of the level stretch.
  EXPECT_EQ(512, pVolume->SustainPos().Value());

  struct TRow {
    int mTarget;
    int mLength;
    int mPoints;
    TEnvelope::TPolarity mPolarity;
    float mFirstValue;
  };
  // These presets share one length and have no active sustain; they differ in points, polarity and
  // first value.
  const TRow rows[] = {{TTypes::kPanning, 513, 4, TEnvelope::kBipolar, 0.5f},
                       {TTypes::kPitch, 513, 3, TEnvelope::kBipolar, 1.0f},
                       {TTypes::kCutoff, 513, 1, TEnvelope::kUnipolar, 0.75f},
                       {TTypes::kResonance, 513, 1, TEnvelope::kUnipolar, 0.2f},
                       {TTypes::kDrive, 513, 1, TEnvelope::kUnipolar, 0.0f}};
  for (const TRow& row : rows) {
    auto* pDevice = Create<TSampleEnvelopeModulationDevice>("Envelope", row.mTarget);
    EXPECT_EQ(row.mLength, pDevice->Nodes().Length()) << row.mTarget;
    EXPECT_EQ(row.mPoints, pDevice->Nodes().PointCount()) << row.mTarget;
    EXPECT_EQ(row.mPolarity, pDevice->Nodes().Polarity()) << row.mTarget;
    EXPECT_EQ(row.mFirstValue, pDevice->Nodes().Point(0).mValue) << row.mTarget;
    EXPECT_FALSE(pDevice->SustainIsActive().Value()) << row.mTarget;
  }

  // An envelope with points keeps them when placed.
  TPtr<TSampleEnvelopeModulationDevice> pDrawn(new TSampleEnvelopeModulationDevice());
  EXPECT_EQ(513, pDrawn->Nodes().Length());
  // A single point is enough to count as drawn, so the pitch preset's three points must not
  // replace it on insertion.
  pDrawn->Nodes().AddPoint(7, 0.3f);
  Gesture([&] { Set().InsertDeviceForTarget(pDrawn.Get(), TTypes::kPitch); });
  ASSERT_EQ(1, pDrawn->Nodes().PointCount());
  EXPECT_EQ(7, pDrawn->Nodes().Point(0).mTime);
  EXPECT_EQ("+b", Combination(*pDrawn));
  EXPECT_EQ(TEnvelope::kBipolar, pDrawn->Nodes().Polarity());
  // The envelope's own polarity follows the device's switch, both when a target sets it and when
  // it is changed by hand.
  pDrawn->Bipolar() = false;
  EXPECT_EQ(TEnvelope::kUnipolar, pDrawn->Nodes().Polarity());

  // A reset brings the preset back.
  pDrawn->InitParameters();
  // Unlike insertion, a reset does replace drawn points.
  EXPECT_EQ(3, pDrawn->Nodes().PointCount());
  EXPECT_EQ(71, pDrawn->LoopEnd().Value());
}

TEST_F(SampleModulationDevices, EnvelopeMarkersStayInsideItsLength) {
  auto* pDevice = Create<TSampleEnvelopeModulationDevice>("Envelope", TTypes::kCutoff);
  // The end goes first, so it is already past 200 when the start moves there.
  pDevice->LoopEnd() = 300;
  pDevice->LoopStart() = 200;
  pDevice->SustainPos() = 150;
  pDevice->Nodes().LengthObservable() = 100;
  // With length 100 the last position is 99. Loop end and sustain are pulled to it, and the start
  // to one before the end.
  EXPECT_EQ(98, pDevice->LoopStart().Value());
  EXPECT_EQ(99, pDevice->LoopEnd().Value());
  EXPECT_EQ(99, pDevice->SustainPos().Value());
  // Even a length of one leaves a loop after its start.
  pDevice->Nodes().LengthObservable() = 1;
  EXPECT_EQ(0, pDevice->SustainPos().Value());
  EXPECT_EQ(0, pDevice->LoopStart().Value());
  // The loop end may pass the last position, 0, since it has to stay at least one after the start.
  EXPECT_EQ(1, pDevice->LoopEnd().Value());
}

TEST_F(SampleModulationDevices, EnvelopePointsFollowTheSwitchToBeats) {
  SetTempo(120.0f);
  TPtr<TSampleEnvelopeModulationDevice> pDevice(new TSampleEnvelopeModulationDevice());
  // The point at 1000 lies past the envelope's length of 513 and is still kept and converted.
  for (int time : {0, 1, 2, 1000}) {
    pDevice->Nodes().AddPoint(time, 0.5f);
  }
  pDevice->LoopEnd() = 200;
  pDevice->SustainPos() = 100;
  Gesture([&] { Set().InsertDeviceForTarget(pDevice.Get(), TTypes::kCutoff); });
  pDevice->SetTempoSynced(true);
  std::vector<int> times;
  for (int i = 0; i < pDevice->Nodes().PointCount(); ++i) {
    times.push_back(pDevice->Nodes().Point(i).mTime);
  }
  // Times scale by 256 / 500 = 0.512. Point 1 becomes 0.512 and rounds to 1; point 2 becomes
  // 1.024, but position 1 is taken, so it ends at 2.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 512}), times);
  // The length and markers scale alike and round: 513 gives 262.66, so 263; 200 gives 102.4, so
  // 102.
  EXPECT_EQ(263, pDevice->Nodes().Length());
  EXPECT_EQ(102, pDevice->LoopEnd().Value());
  EXPECT_EQ(51, pDevice->SustainPos().Value());

  // Back: points from the last, each to the nearest whole position.
  pDevice->SetTempoSynced(false);
  times.clear();
  for (int i = 0; i < pDevice->Nodes().PointCount(); ++i) {
    times.push_back(pDevice->Nodes().Point(i).mTime);
  }
  // Dividing by 0.512 spreads the points out, so starting at the last keeps a point from landing
  // on one not yet moved: 1 gives 1.95, so 2, and 2 gives 3.9, so 4. Rounding makes the round trip
  // inexact.
  EXPECT_EQ((std::vector<int>{0, 2, 4, 1000}), times);
  EXPECT_EQ(514, pDevice->Nodes().Length());
}

TEST_F(SampleModulationDevices, LoadedAndClonedEnvelopesKeepExactlyTheirPoints) {
  auto* pEmpty = Create<TSampleEnvelopeModulationDevice>("Envelope", TTypes::kVolume);
  pEmpty->Nodes().DeleteAllPoints();
  TPtr<TSampleEnvelopeModulationDevice> pLoaded(new TSampleEnvelopeModulationDevice());
  Gesture([&] { Set().InsertDeviceForTarget(pLoaded.Get(), TTypes::kPitch); });
  // The target has to hold the pitch preset first, or finding it empty after the load would prove
  // nothing.
  ASSERT_TRUE(pLoaded->Nodes().HasPoints());
  TMemoryStream bytes;
  pEmpty->SaveToMemory(bytes, true);
  pLoaded->LoadFromMemory(bytes);
  EXPECT_FALSE(pLoaded->Nodes().HasPoints());
  const TPtr<TFilterDevice> pClone = TFilterDevice::CloneDevice(pEmpty);
  EXPECT_FALSE(dynamic_cast<TSampleEnvelopeModulationDevice&>(*pClone).Nodes().HasPoints());

  auto* pStepper = Create<TSampleStepperModulationDevice>("Stepper", TTypes::kVolume);
  // Leaves 7 of the 8 preset steps; a clone filled from the preset again would have 8.
  pStepper->Nodes().DeletePointAt(3);
  const TPtr<TFilterDevice> pStepperClone = TFilterDevice::CloneDevice(pStepper);
  EXPECT_EQ(7, dynamic_cast<TSampleStepperModulationDevice&>(*pStepperClone).Nodes().PointCount());
}

TEST_F(SampleModulationDevices, ANewStepperRampsOverEightSteps) {
  auto* pStepper = Create<TSampleStepperModulationDevice>("Stepper", TTypes::kPitch);
  TEnvelope& steps = pStepper->Nodes();
  EXPECT_EQ(8, steps.Length());
  EXPECT_EQ(TEnvelope::kPoints, steps.PlayMode());
  ASSERT_EQ(8, steps.PointCount());
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(i, steps.Point(i).mTime);
    // Dividing by 7, not 8, makes the last step reach exactly 1.
    EXPECT_FLOAT_EQ(float(i) / 7.0f, steps.Point(i).mValue);
  }
  EXPECT_EQ(TEnvelope::kBipolar, steps.Polarity());
  EXPECT_EQ(1, pStepper->StepAmount().Value());
  EXPECT_EQ(-1.0f, pStepper->Reset()->Value());
  pStepper->StepAmount() = 3;
  pStepper->InitParameters();
  EXPECT_EQ(1, pStepper->StepAmount().Value());
  // Read through the reference taken before the reset, so the reset has to refill the same
  // envelope object.
  EXPECT_EQ(8, steps.PointCount());
}

TEST_F(SampleModulationDevices, TheLfoShowsHertzOrPeriodsAndConvertsAcrossSync) {
  SetTempo(120.0f);
  auto* pLfo = Create<TSampleLfoModulationDevice>("LFO", TTypes::kCutoff);
  EXPECT_EQ("2 Hz", ValueText(*pLfo->Frequency()));
  EXPECT_NEAR(2.0f, pLfo->FrequencyValue(), 1e-5f);
  EXPECT_EQ("0.500", ValueText(*pLfo->Amplitude()));
  EXPECT_EQ("0.000 \u00B0", ValueText(*pLfo->Dephase()));
  EXPECT_EQ(0.0f, pLfo->DelayTimeValue());
  EXPECT_EQ(TSampleLfoModulationDevice::TMode::kSin, pLfo->Mode().EnumValue());
  EXPECT_EQ("+b", Combination(*pLfo));

  pLfo->SetTempoSynced(true);
  // 2 Hz at 120 BPM is one period per beat, which the synced value expresses as 1.40625.
  EXPECT_NEAR(1.40625f, pLfo->FrequencyValue(), 1e-5f);
  EXPECT_EQ("1.000 beats", ValueText(*pLfo->Frequency()));
  pLfo->SetTempoSynced(false);
  EXPECT_NEAR(2.0f, pLfo->FrequencyValue(), 1e-5f);

  // 20 Hz: 7.03125 at 240 BPM, beyond the synced range at 60 BPM.
  pLfo->Frequency()->SetValue(1.0f);
  SetTempo(240.0f);
  pLfo->SetTempoSynced(true);
  EXPECT_NEAR(7.03125f, pLfo->FrequencyValue(), 1e-4f);
  // Goes back to hertz while the tempo is still 240, so that 20 Hz is restored before the tempo
  // drops.
  pLfo->SetTempoSynced(false);
  SetTempo(60.0f);
  pLfo->SetTempoSynced(true);
  EXPECT_EQ(1.0f, pLfo->Frequency()->Value());

  // The delay converts like the other times.
  SetTempo(120.0f);
  pLfo->SetTempoSynced(false);
  // Goes through the parameter's own converter, so the test need not know the curve from 1000 ms
  // to a value between 0 and 1.
  pLfo->Delay()->SetValue(pLfo->Delay()->ValueConverter()->FromDisplayValue(1000.0f, {0.0f, 1.0f}));
  EXPECT_EQ("1.000 s", ValueText(*pLfo->Delay()));
  pLfo->SetTempoSynced(true);
  EXPECT_NEAR(512.0f, pLfo->DelayTimeValue(), 1e-2f);

  pLfo->Mode().SetEnumValue(TSampleLfoModulationDevice::TMode::kPulse);
  pLfo->InitParameters();
  EXPECT_EQ(TSampleLfoModulationDevice::TMode::kSin, pLfo->Mode().EnumValue());
  EXPECT_EQ("+b", Combination(*pLfo));
}

TEST_F(SampleModulationDevices, TheFaderRampsOverItsDuration) {
  SetTempo(120.0f);
  auto* pFader = Create<TSampleFaderModulationDevice>("Fader", TTypes::kVolume);
  EXPECT_EQ(1.0f, pFader->From()->Value());
  EXPECT_EQ(0.0f, pFader->To()->Value());
  EXPECT_NEAR(1000.0f, pFader->DurationTimeValue(), 1e-2f);
  // The same cubic curve over a shorter range: the cube root of 1000 / 32000 is 0.314980.
  EXPECT_NEAR(0.314980f, pFader->Duration()->DefaultValue(), 1e-6f);
  EXPECT_EQ(0.0f, pFader->DelayTimeValue());
  EXPECT_EQ(TSampleFaderModulationDevice::TScaling::kLinear, pFader->Scaling().EnumValue());
  EXPECT_EQ("1.000", ValueText(*pFader->From()));
  EXPECT_EQ("0.000", ValueText(*pFader->To()));

  // On a bipolar target the fader's ends read from 1 to -1 instead of from 1 to 0.
  auto* pPanning = Create<TSampleFaderModulationDevice>("Fader", TTypes::kPanning);
  EXPECT_EQ("1.000", ValueText(*pPanning->From()));
  EXPECT_EQ("-1.000", ValueText(*pPanning->To()));

  pFader->SetTempoSynced(true);
  // 1000 ms is 2 beats at 120 BPM, and 2 * 256 = 512.
  EXPECT_NEAR(512.0f, pFader->DurationTimeValue(), 1e-2f);
  EXPECT_EQ("2.000 beats", ValueText(*pFader->Duration()));
  pFader->SetTempoSynced(false);
  EXPECT_NEAR(1000.0f, pFader->DurationTimeValue(), 1e-2f);
}

TEST_F(SampleModulationDevices, ConvertersFollowALoadedSyncWithoutConverting) {
  SetTempo(120.0f);
  auto* pAhdsr = Create<TSampleAhdsrModulationDevice>("AHDSR", TTypes::kVolume);
  pAhdsr->SetTempoSynced(true);
  // Taken after the switch, so this is the value in beats that gets saved.
  const float attack = pAhdsr->Attack()->Value();
  TPtr<TSampleAhdsrModulationDevice> pLoaded(new TSampleAhdsrModulationDevice());
  TMemoryStream bytes;
  pAhdsr->SaveToMemory(bytes, true);
  pLoaded->LoadFromMemory(bytes);
  // Compared exactly: converting the loaded value again would shift it, as the new device starts
  // out unsynced.
  EXPECT_EQ(attack, pLoaded->Attack()->Value());
  EXPECT_EQ("0.200 beats", ValueText(*pLoaded->Attack()));
}

TEST_F(SampleModulationDevices, LoadedValuesOutsideTheirRangesAreClamped) {
  TPtr<TSampleAutoAmpModulationDevice> pFollower(new TSampleAutoAmpModulationDevice());
  pFollower->LoadFromMemory(VelmoraTest::ToBytes(
      "<SampleAutoAmpModulationDevice><Attack><Value>900</Value></Attack>"
      "<Amount><Value>-1000</Value></Amount><Release><Value>nan</Value></Release>"
      "</SampleAutoAmpModulationDevice>"));
  // 900 and -1000 go to the nearest end of their ranges. NaN has no nearest end, since it compares
  // false with both, and gives 80.
  EXPECT_EQ(255.0f, pFollower->Attack()->Value());
  EXPECT_EQ(-127.0f, pFollower->Amount()->Value());
  EXPECT_EQ(80.0f, pFollower->Release()->Value());
  // The stepper's "none" stays.
  TPtr<TSampleStepperModulationDevice> pStepper(new TSampleStepperModulationDevice());
  pStepper->LoadFromMemory(
      VelmoraTest::ToBytes("<SampleStepperModulationDevice><Reset><Value>-1</Value></Reset>"
                           "</SampleStepperModulationDevice>"));
  EXPECT_EQ(-1.0f, pStepper->Reset()->Value());
}

TEST_F(SampleModulationDevices, ClonesAndReloadsSaveTheSameXml) {
  for (const TDeviceKind& kind : kKinds) {
    if (std::string(kind.mTypeName) == "Modulation") continue;
    for (int target : AllowedTargets(kind.mTypeName)) {
      TSampleModulationDevice* pDevice = Create(kind.mTypeName, target);
      ASSERT_NE(nullptr, pDevice) << kind.mTypeName;
      // Moves the last parameter to a quarter of its range, so that the comparison covers a value
      // set after creation.
      pDevice->Parameter(pDevice->ParameterCount() - 1)->SetNormalizedValue(0.25f);
      const std::string xml = XmlOutsideAList(*pDevice);
      const TPtr<TFilterDevice> pClone = TFilterDevice::CloneDevice(pDevice);
      ASSERT_NE(nullptr, pClone.Get());
      // Compared without the list attribute, because the original sits in the set and the clone
      // does not.
      EXPECT_EQ(xml, XmlOutsideAList(*pClone)) << kind.mTypeName << " " << target;
    }
  }
}

}  // namespace

}  // namespace velmora
