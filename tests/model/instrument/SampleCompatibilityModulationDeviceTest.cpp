/*
 * Checks the older combined modulation device: its defaults and saved form, its upgrade into
 * separate envelope, operand and LFO devices, and the way it takes settings over from such
 * devices. The fixture puts combined devices into a modulation set and describes the set as short
 * texts, which the upgrade tests compare after a gesture. Those tests then undo the step and look
 * for the earlier state. Devices replaced by an upgrade are released through the GUI role's
 * commands, so the tests process these before they look at the set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/threads/ThreadCommunicator.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/SampleModulationDevicesTest.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TTypes = TInstrumentTypes;

class SampleCompatibilityModulationDevice : public TModulationDevicesTest {
 protected:
  // A compatibility device for the target in the older set, with its
  // envelope and LFO 1 on.
  TSampleCompatibilityModulationDevice* Older(int target) {
    auto* pDevice = Create<TSampleCompatibilityModulationDevice>("Modulation", target, &OlderSet());
    pDevice->EnvelopeIsActive() = true;
    pDevice->EnvelopeNodes().AddPoint(24, 0.5f);
    // The mode is kept as the integer of the LFO device's enum, with -1 for an LFO that is off.
    // Setting a mode is thus what turns LFO 1 on.
    pDevice->Lfo1Mode() = int(TSampleLfoModulationDevice::TMode::kSaw);
    // In the older range 127 is a full amplitude for volume and cutoff, which the upgrade tests
    // expect to come out as 1.0.
    pDevice->Lfo1Amplitude()->SetValue(127.0f);
    return pDevice;
  }
  TSampleModulationSet& OlderSet() { return Set(); }
  // "type:operator:bipolar" of each device after the mixer.
  std::vector<std::string> Layout() {
    std::vector<std::string> layout;
    // Starts at 1 because the mixer sits at index 0 and is no modulation device, so the reference
    // cast below would throw on it.
    for (int i = 1; i < OlderSet().DeviceCount(); ++i) {
      auto& device = dynamic_cast<TSampleModulationDevice&>(*OlderSet().Device(i));
      layout.push_back(Utf8(device.DeviceTypeName()) + ":" +
                       TTypes::kModulationOperatorNames[int(device.Operator().EnumValue())] +
                       (device.Bipolar().Value() ? ":b" : ":u"));
    }
    return layout;
  }
  // The released devices go in the GUI role's next turn.
  void RunGuiCommands() {
    // Without a communicator there are no queued commands to run, and the call does nothing.
    if (TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance()) {
      pCommunicator->ProcessCommands();
    }
  }
};

TEST_F(SampleCompatibilityModulationDevice, HoldsTheOlderCombinedSettings) {
  TSampleCompatibilityModulationDevice device;
  EXPECT_EQ("Modulation", Utf8(device.DisplayName()));
  EXPECT_EQ(72, device.EnvelopeNodes().Length());
  EXPECT_EQ(TEnvelope::kCurve, device.EnvelopeNodes().PlayMode());
  // Loop end is an index into the envelope, so the last of 72 positions is 71.
  EXPECT_EQ(71, device.EnvelopeLoopEnd().Value());
  EXPECT_EQ(-1, device.Lfo1Mode().Value());
  EXPECT_EQ(128.0f, device.EnvelopeDecay()->Value());
  EXPECT_EQ(TFilterDeviceParameter::kDontShow,
            device.EnvelopeDecay()->VisualizationObservable().EnumValue());
  EXPECT_EQ(3.0f, device.Lfo2Frequency()->Value());
  EXPECT_EQ(27.0f, device.Lfo2Amplitude()->Value());
  EXPECT_EQ(100.0f, device.AutoAmpAmount()->Value());
  // Pins the order of the saved elements as well as their presence, so moving a member in the
  // saved form fails here.
  VelmoraTest::ExpectElementsInOrder(
      VelmoraTest::SavedXml(device),
      {"<IsActive",           "<Operator",          "<Bipolar",
       "<TempoSynced",        "<EnvelopeIsActive",  "<EnvelopeSustainIsActive",
       "<EnvelopeSustainPos", "<EnvelopeLoopStart", "<EnvelopeLoopEnd",
       "<EnvelopeLoopMode",   "<EnvelopeDecay",     "<EnvelopeNodes",
       "<Lfo1Mode",           "<Lfo1Dephase",       "<Lfo1Frequency",
       "<Lfo1Amplitude",      "<Lfo2Mode",          "<Lfo2Dephase",
       "<Lfo2Frequency",      "<Lfo2Amplitude",     "<AutoAmpIsActive",
       "<AutoAmpAttack",      "<AutoAmpRelease",    "<AutoAmpAmount"});

  // Shortening the envelope keeps its markers inside.
  device.EnvelopeSustainPos() = 20;
  // With length 10 the last position is 9. Loop end falls from 71 and the sustain position from
  // 20, both to 9.
  device.EnvelopeNodes().LengthObservable() = 10;
  EXPECT_EQ(9, device.EnvelopeLoopEnd().Value());
  EXPECT_EQ(9, device.EnvelopeSustainPos().Value());

  // A reset: the envelope is new again, the parameters stay for the
  // caller's own reset.
  device.EnvelopeNodes().AddPoint(3, 0.5f);
  device.Lfo1Mode() = 2;
  device.AutoAmpIsActive() = true;
  // At this point the envelope is 10 long with one point, LFO 1 is on and so is the auto amp. The
  // reset has to undo all of these and also bring the loop end back from 9 to 71.
  device.ResetOptions();
  EXPECT_EQ(72, device.EnvelopeNodes().Length());
  EXPECT_FALSE(device.EnvelopeNodes().HasPoints());
  EXPECT_EQ(-1, device.Lfo1Mode().Value());
  EXPECT_FALSE(device.AutoAmpIsActive().Value());
  EXPECT_EQ(71, device.EnvelopeLoopEnd().Value());
}

TEST_F(SampleCompatibilityModulationDevice, UpgradesIntoCurrentDevicesInOneStep) {
  SetTempo(120.0f);
  // A second combined device in front, for another target. Upgrading a single device must leave it
  // alone, so it still leads the layout below.
  Create("Modulation", TTypes::kPitch, &OlderSet());
  TSampleCompatibilityModulationDevice* pDevice = Older(TTypes::kVolume);
  pDevice->EnvelopeLoopEnd() = 71;
  pDevice->EnvelopeSustainPos() = 12;
  pDevice->EnvelopeSustainIsActive() = true;
  pDevice->EnvelopeDecay()->SetValue(1000.0f);
  // The selection is no part of the undo step.
  OlderSet().SelectDevice(nullptr);
  const std::string before = VelmoraTest::SavedXml(OlderSet());
  Gesture([&] { pDevice->Upgrade(); });
  EXPECT_EQ("Upgrade modulation device", LastStepName());
  RunGuiCommands();
  EXPECT_EQ((std::vector<std::string>{"Modulation:*:u", "Envelope:*:u", "Operand:*:u", "LFO:+:b"}),
            Layout());
  auto& envelope = dynamic_cast<TSampleEnvelopeModulationDevice&>(*OlderSet().Device(2));
  EXPECT_EQ(TTypes::kVolume, envelope.Target());
  EXPECT_TRUE(envelope.TempoSynced().Value());
  // Times grow by 256 / 24: length 72 becomes 768, the point at 24 moves to 256 and the sustain
  // position 12 to 128. Loop end 71 gives 757.33 and is cut to 757.
  EXPECT_EQ(768, envelope.Nodes().Length());
  ASSERT_EQ(1, envelope.Nodes().PointCount());
  EXPECT_EQ(256, envelope.Nodes().Point(0).mTime);
  EXPECT_EQ(757, envelope.LoopEnd().Value());
  EXPECT_EQ(128, envelope.SustainPos().Value());
  EXPECT_TRUE(envelope.SustainIsActive().Value());
  EXPECT_FLOAT_EQ(187.0f, envelope.Decay()->Value());
  auto& operand = dynamic_cast<TSampleOperandModulationDevice&>(*OlderSet().Device(3));
  // The volume upgrade adds an operand device of 0.5 between envelope and LFO. The pitch, cutoff
  // and drive upgrades in the next test get none.
  EXPECT_EQ(0.5f, operand.Value()->Value());
  auto& lfo = dynamic_cast<TSampleLfoModulationDevice&>(*OlderSet().Device(4));
  EXPECT_TRUE(lfo.TempoSynced().Value());
  EXPECT_EQ(TSampleLfoModulationDevice::TMode::kSaw, lfo.Mode().EnumValue());
  EXPECT_EQ(1.0f, lfo.Amplitude()->Value());
  // Frequency 3 in 24ths of a beat: 3 * 24 / 256 in the synced unit.
  EXPECT_NEAR(3.0f * 24.0f / 256.0f, lfo.FrequencyValue(), 1e-5f);

  Song().Undo();
  // The undo must restore the whole set in one go, so the saved texts are compared instead of
  // single values.
  EXPECT_EQ(before, VelmoraTest::SavedXml(OlderSet()));
}

TEST_F(SampleCompatibilityModulationDevice, EachTargetGetsItsOwnConversions) {
  TSampleCompatibilityModulationDevice* pPitch = Older(TTypes::kPitch);
  // Mode 0 is a running LFO, not a missing one, so the pitch device yields two LFO devices.
  pPitch->Lfo2Mode() = 0;
  pPitch->Lfo2Amplitude()->SetValue(127.0f);
  Older(TTypes::kCutoff);
  TSampleCompatibilityModulationDevice* pDrive = Older(TTypes::kDrive);
  // An envelope that is off leaves no envelope device behind; drive ends up with its LFO alone.
  pDrive->EnvelopeIsActive() = false;
  OlderSet().MixerDevice()->mpCutoff->SetValue(10.0f);
  Gesture([&] { OlderSet().UpgradeModulationDevices(); });
  EXPECT_EQ("Upgrade modulation devices", LastStepName());
  RunGuiCommands();
  EXPECT_FALSE(OlderSet().HasCompatibilityDevices());
  // Indices 1 to 3 belong to pitch, 4 and 5 to cutoff, 6 to drive. The pitch envelope is added and
  // bipolar, while the cutoff envelope multiplies and is unipolar.
  EXPECT_EQ((std::vector<std::string>{"Envelope:+:b", "LFO:+:b", "LFO:+:b", "Envelope:*:u",
                                      "LFO:+:b", "LFO:+:b"}),
            Layout());
  for (int i : {2, 3}) {
    auto& lfo = dynamic_cast<TSampleLfoModulationDevice&>(*OlderSet().Device(i));
    EXPECT_EQ(TTypes::kPitch, lfo.Target());
    // Pitch scales the older amplitude by 1 / 1524, so a full 127 becomes 1/12, about 0.083, where
    // cutoff gets 1.0.
    EXPECT_FLOAT_EQ(127.0f * (1.0f / 1524.0f), lfo.Amplitude()->Value());
  }
  EXPECT_EQ(1.0f,
            dynamic_cast<TSampleLfoModulationDevice&>(*OlderSet().Device(5)).Amplitude()->Value());
  EXPECT_EQ(TTypes::kDrive, dynamic_cast<TSampleModulationDevice&>(*OlderSet().Device(6)).Target());
  // The upgrade also moves the mixer's cutoff from 10 to 127. This belongs to the same step, as
  // the undo below brings the 10 back.
  EXPECT_EQ(127.0f, OlderSet().MixerDevice()->mpCutoff->Value());
  Song().Undo();
  // One device for each of the three targets again, where the upgraded set held 3, 2 and 1.
  EXPECT_EQ(3, OlderSet().DeviceCountOfTarget(TTypes::kPitch) +
                   OlderSet().DeviceCountOfTarget(TTypes::kCutoff) +
                   OlderSet().DeviceCountOfTarget(TTypes::kDrive));
  EXPECT_TRUE(OlderSet().HasCompatibilityDevices());
  EXPECT_EQ(10.0f, OlderSet().MixerDevice()->mpCutoff->Value());
}

TEST_F(SampleCompatibilityModulationDevice, TakesOverTheDevicesOfTheOlderLayout) {
  auto* pEnvelope = Create<TSampleEnvelopeModulationDevice>("Envelope", TTypes::kCutoff);
  pEnvelope->SustainIsActive() = true;
  pEnvelope->SustainPos() = 33;
  pEnvelope->LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kPingPong);
  pEnvelope->LoopStart() = 10;
  pEnvelope->LoopEnd() = 60;
  pEnvelope->Decay()->SetValue(300.0f);
  // An inactive envelope still hands over its markers, loop, decay and nodes; only the active flag
  // of the combined device turns out false.
  pEnvelope->SetIsActive(false);
  auto* pLfo1 = Create<TSampleLfoModulationDevice>("LFO", TTypes::kCutoff);
  pLfo1->Mode().SetEnumValue(TSampleLfoModulationDevice::TMode::kRandom);
  pLfo1->Frequency()->SetValue(0.75f);
  pLfo1->Amplitude()->SetValue(0.25f);
  pLfo1->Dephase()->SetValue(90.0f);
  auto* pLfo2 = Create<TSampleLfoModulationDevice>("LFO", TTypes::kCutoff);
  // An LFO that is switched off arrives as mode -1, whatever mode it had.
  pLfo2->SetIsActive(false);
  auto* pFollower = Create<TSampleAutoAmpModulationDevice>("Follower", TTypes::kCutoff);
  pFollower->Attack()->SetValue(5.0f);
  pFollower->Release()->SetValue(6.0f);
  pFollower->Amount()->SetValue(-7.0f);

  TSampleCompatibilityModulationDevice combined;
  combined.TakeEnvelopeAndLfos(pEnvelope, pLfo1, pLfo2);
  EXPECT_FALSE(combined.EnvelopeIsActive().Value());
  EXPECT_TRUE(combined.EnvelopeSustainIsActive().Value());
  EXPECT_EQ(33, combined.EnvelopeSustainPos().Value());
  EXPECT_EQ(TAudioTypes::TLoopMode::kPingPong, combined.EnvelopeLoopMode().EnumValue());
  EXPECT_EQ(10, combined.EnvelopeLoopStart().Value());
  EXPECT_EQ(60, combined.EnvelopeLoopEnd().Value());
  EXPECT_EQ(300.0f, combined.EnvelopeDecay()->Value());
  EXPECT_FALSE(pEnvelope->Nodes().Differs(combined.EnvelopeNodes()));
  EXPECT_EQ(3, combined.Lfo1Mode().Value());
  EXPECT_EQ(0.75f, combined.Lfo1Frequency()->Value());
  EXPECT_EQ(0.25f, combined.Lfo1Amplitude()->Value());
  EXPECT_EQ(90.0f, combined.Lfo1Dephase()->Value());
  EXPECT_EQ(-1, combined.Lfo2Mode().Value());

  TSampleCompatibilityModulationDevice filter;
  // Set beforehand to show that this variant, which takes no second LFO, switches LFO 2 off
  // instead of leaving it as it was.
  filter.Lfo2Mode() = 1;
  filter.TakeEnvelopeLfoAndFollower(nullptr, pLfo1, pFollower);
  EXPECT_EQ(3, filter.Lfo1Mode().Value());
  EXPECT_EQ(-1, filter.Lfo2Mode().Value());
  EXPECT_TRUE(filter.AutoAmpIsActive().Value());
  EXPECT_EQ(5.0f, filter.AutoAmpAttack()->Value());
  EXPECT_EQ(6.0f, filter.AutoAmpRelease()->Value());
  EXPECT_EQ(-7.0f, filter.AutoAmpAmount()->Value());
  EXPECT_FALSE(filter.EnvelopeIsActive().Value());
  // Nothing to take, nothing changes.
  const std::string xml = VelmoraTest::SavedXml(filter);
  // With all three null even LFO 1 keeps its mode 3, so null here means untouched and not off.
  filter.TakeEnvelopeAndLfos(nullptr, nullptr, nullptr);
  EXPECT_EQ(xml, VelmoraTest::SavedXml(filter));
}

TEST_F(SampleCompatibilityModulationDevice, ThreeProvidersAndTheUpgradeHint) {
  TSampleCompatibilityModulationDevice device;
  float values[3] = {0.1f, 0.2f, 0.3f};
  auto provider = [](float& value) {
    TSampleModulationStateProvider made;
    // The function receives its state through the bound data alone, here the address of a float.
    // The values must therefore stay alive as long as the device is asked for them.
    made.mpFunction = [](const uintptr_t* bound) { return *reinterpret_cast<float*>(bound[0]); };
    made.mBoundData[0] = reinterpret_cast<uintptr_t>(&value);
    return made;
  };
  EXPECT_EQ(0.0f, device.EnvelopePlaybackValue());
  device.SetEnvelopeStateProvider(provider(values[0]));
  device.SetLfo1StateProvider(provider(values[1]));
  device.SetLfo2StateProvider(provider(values[2]));
  EXPECT_EQ(0.1f, device.EnvelopePlaybackValue());
  EXPECT_EQ(0.2f, device.Lfo1PlaybackValue());
  EXPECT_EQ(0.3f, device.Lfo2PlaybackValue());
  // An empty provider disconnects the value, which then reads 0 as it did before a provider was
  // set.
  device.SetLfo1StateProvider(TSampleModulationStateProvider());
  EXPECT_EQ(0.0f, device.Lfo1PlaybackValue());

  EXPECT_FALSE(TSampleCompatibilityModulationDevice::ModulationUpgradeHintShown());
  TSampleCompatibilityModulationDevice::SetModulationUpgradeHintShown(true);
  EXPECT_TRUE(TSampleCompatibilityModulationDevice::ModulationUpgradeHintShown());
  // The flag is static and outlives the device, so it is put back for whoever expects it unset, as
  // the first check here does.
  TSampleCompatibilityModulationDevice::SetModulationUpgradeHintShown(false);
  EXPECT_EQ("Modulation upgrade",
            Utf8(TSampleCompatibilityModulationDevice::ModulationUpgradeTitle()));
  EXPECT_EQ(
      "Upgrading will convert an instrument's deprecated modulation devices into a set of "
      "non-deprecated ones, but the new devices may not always sound exactly the same as the old "
      "ones did. So please check all settings carefully and tweak them manually if necessary.",
      Utf8(TSampleCompatibilityModulationDevice::ModulationUpgradeMessage()));
}

}  // namespace

}  // namespace velmora
