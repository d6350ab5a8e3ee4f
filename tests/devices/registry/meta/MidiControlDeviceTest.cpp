/*
 * Checks a device that turns slot values from 0 to 127 into MIDI messages, first as a document
 * model and then on the audio side. The model tests build the device alone and look at names,
 * value texts, pattern conversion, XML and how the instrument link follows instrument moves. The
 * audio tests edit the model in the GUI role, start a tick where one is needed and read back texts
 * such as "midi 0 cc 7 100", one for each destination reached. Reading also empties that log, so
 * the order of edits, ticks and reads decides what an expectation sees.
 */
#include <gtest/gtest.h>

#include <string>

#include "audio_io/midi/MidiIO.h"
#include "devices/registry/meta/InstrumentControlRig.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "document/DocumentTestSupport.h"
#include "document/xml/NodeRegistry.h"
#include "model/devices/DeviceTestSupport.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"
#include "player/instrument/SampleDspDeviceChain.h"

namespace velmora {

namespace {

using TSlotType = TMidiControlDevice::TControllerType;
using VelmoraTest::Utf8;

// The shown name, which a slot builds from its type, number and name. It differs from the
// parameter's own Name(), which stays "Param 4" for slot 4 whatever the slot is set to.
std::string Name(const TFilterDeviceParameter& parameter) { return Utf8(parameter.DisplayName()); }

TEST(MidiControlDevice, NamesSlotsAndMembersAfterConstruction) {
  TDeviceModelScope model;
  TPtr<TMidiControlDevice> pDevice(new TMidiControlDevice());
  EXPECT_EQ(Utf8(pDevice->BaseDisplayName()), "*Instr. MIDI Control");
  EXPECT_EQ(Utf8(pDevice->BaseShortName()), "*MIDI");
  // One parameter comes before the slots, so slot n is parameter n + 1. The loop below and the
  // tests that go through Parameter() depend on that shift.
  ASSERT_EQ(pDevice->ParameterCount(), 1 + TMidiControlDevice::kSlotCount);
  EXPECT_EQ(pDevice->mLinkedInstrument.Value(), 0);
  EXPECT_EQ(pDevice->VisiblePages().Value(), 1);
  for (int slot = 0; slot < TMidiControlDevice::kSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    TFilterDeviceParameter& value = pDevice->ControllerValue(slot);
    EXPECT_EQ(pDevice->Parameter(slot + 1), &value);
    EXPECT_EQ(Utf8(value.Name()), "Param " + std::to_string(slot));
    EXPECT_EQ(Name(value), "Disabled");
    EXPECT_FLOAT_EQ(value.Range().mMin, 0.0f);
    EXPECT_FLOAT_EQ(value.Range().mMax, 127.0f);
    EXPECT_EQ(value.ValueKind(), TFilterDeviceParameter::kContinuousParameter);
    EXPECT_EQ(value.VisualizationObservable().Value(), TFilterDeviceParameter::kDeviceOnly);
    EXPECT_EQ(value.AppliesImmediately(), 1);
    // The number -1 is what switches a slot off. The first two slots already have a pitch bend and
    // a pressure type here and still show "Disabled".
    EXPECT_EQ(pDevice->ControllerNumber(slot).Value(), -1);
    EXPECT_EQ(Utf8(pDevice->ControllerName(slot).Value()), "Untitled");
    const TSlotType type = slot == 0   ? TMidiControlDevice::kPitchBend
                           : slot == 1 ? TMidiControlDevice::kChannelPressure
                                       : TMidiControlDevice::kController;
    EXPECT_EQ(pDevice->ControllerType(slot).EnumValue(), type);
    // Each type starts at its own rest value: a pitch bend in the centre, 127 / 2 = 63.5, a
    // channel pressure at the top and a controller at 0.
    EXPECT_FLOAT_EQ(value.Value(), slot == 0 ? 63.5f : slot == 1 ? 127.0f : 0.0f);
  }
}

TEST(MidiControlDevice, NamesEachSlotByItsTypeAndNumber) {
  TDeviceModelScope model;
  TPtr<TMidiControlDevice> pDevice(new TMidiControlDevice());
  // The rows pin down which setting wins. A number of -1 gives "Disabled" whatever the type or
  // name. Pitch bend, pressure and program change ignore the number otherwise, and an empty slot
  // name drops the brackets, so "CC 74 (Cutoff)" becomes plain "CC 7".
  const struct {
    int mType;
    int mNumber;
    const char16_t* mSlotName;
    const char* mShown;
  } cases[] = {
      {TMidiControlDevice::kPitchBend, 0, u"Untitled", "Pitchbend"},
      {TMidiControlDevice::kChannelPressure, 0, u"Untitled", "Cha. Pressure"},
      {TMidiControlDevice::kProgramChange, 3, u"Untitled", "Prg Change"},
      {TMidiControlDevice::kController, 74, u"Cutoff", "CC 74 (Cutoff)"},
      {TMidiControlDevice::kController, 7, u"", "CC 7"},
      {TMidiControlDevice::kController, -1, u"Cutoff", "Disabled"},
      {TMidiControlDevice::kPitchBend, -1, u"Untitled", "Disabled"},
      // A type value no name stands for.
      {7, 10, u"Untitled", "Untitled"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mShown);
    // The raw integer goes in instead of an enum value, so that the last row can store 7, a type
    // without a name. The shown name then falls back to the slot's own name.
    pDevice->ControllerType(4).SetValue(row.mType);
    pDevice->ControllerNumber(4) = row.mNumber;
    pDevice->ControllerName(4) = TString(row.mSlotName);
    EXPECT_EQ(Name(pDevice->ControllerValue(4)), row.mShown);
  }
}

// The MIDI importer lies below the registry and sets slots through this.
TEST(MidiControlDevice, CodeBelowTheRegistrySetsSlotsThroughItsFace) {
  TDeviceModelScope model;
  TPtr<TFilterDevice> pDevice(new TMidiControlDevice());
  TMidiControlSlots* pSlots = TMidiControlSlots::Of(pDevice.Get());
  ASSERT_NE(pSlots, nullptr);
  pSlots->SetLinkedInstrument(2);
  pSlots->SetSlot(4, TMidiControlSlots::kController, 7, TString(u"Volume"));
  pSlots->SetSlot(35, TMidiControlSlots::kController, 8, TString(u"Balance"));
  pSlots->SetVisiblePages(2);
  // Parameter 5 is the value of slot 4, which was set through the slot interface above.
  pDevice->Parameter(5)->SetValue(100.0f);
  const std::string xml = VelmoraTest::SavedXml(*pDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<ControllerValue4>", "<ControllerNumber4>7", "<ControllerName4>Volume",
            "<ControllerType4>CC", "<LinkedInstrument>2", "<VisiblePages>2"});
  EXPECT_EQ(Name(*pDevice->Parameter(5)), "CC 7 (Volume)");
  TPtr<TFilterDevice> pOther(new TInstrumentMacroDevice());
  // A device of another class gives null, so a caller has to test the result before it sets slots.
  EXPECT_EQ(TMidiControlSlots::Of(pOther.Get()), nullptr);
}

TEST(MidiControlDevice, PitchBendSlotsShowPercentAroundTheirCentre) {
  TDeviceModelScope model;
  TPtr<TMidiControlDevice> pDevice(new TMidiControlDevice());
  // Counts how often the device says that its value converters changed, which is how a view would
  // learn to format the values anew.
  VelmoraTest::TBangCounter converters;
  pDevice->ConvertersChangedObservable().AddObserver(&converters,
                                                     &VelmoraTest::TBangCounter::Heard);
  const TFilterDeviceParameter& bend = pDevice->ControllerValue(0);
  const TFilterDeviceParameter& pressure = pDevice->ControllerValue(1);
  // The bipolar text is (value / 127 * 2 - 1) * 100, so 63.5 reads as 0 %. The plain text rounds
  // to a whole number with halves going up, which is why the same 63.5 reads as 64.
  const struct {
    float mValue;
    const char* mBend;
    const char* mPlain;
  } cases[] = {{0.0f, "-100 %", "0"}, {63.5f, "0 %", "64"}, {127.0f, "100 %", "127"}};
  for (const auto& row : cases) {
    EXPECT_EQ(Utf8(bend.FormatValue(row.mValue)), row.mBend);
    EXPECT_EQ(Utf8(pressure.FormatValue(row.mValue)), row.mPlain);
  }
  // A slot that becomes a pitch bend takes the bipolar converter, once.
  pDevice->ControllerType(1).SetEnumValue(TMidiControlDevice::kPitchBend);
  EXPECT_EQ(converters.mCount, 1);
  EXPECT_EQ(pressure.ValueConverter().Get(), bend.ValueConverter().Get());
  // A new number changes the slot's name but not how its value is formatted, so the count must
  // stay at 1.
  pDevice->ControllerNumber(1) = 3;
  EXPECT_EQ(converters.mCount, 1);
}

TEST(MidiControlDevice, PatternValuesFollowTheSlotType) {
  TDeviceModelScope model;
  TPtr<TMidiControlDevice> pDevice(new TMidiControlDevice());
  TFilterDeviceParameter& bend = pDevice->ControllerValue(0);
  TFilterDeviceParameter& controller = pDevice->ControllerValue(2);
  // Half the value range lands on pattern value 128, not on 127.5. A quarter, 31.75, gives 64 and
  // three quarters, 95.25, give 192, while the top stops at 255 to stay within a byte.
  const struct {
    float mValue;
    int mPattern;
  } toPattern[] = {{0.0f, 0}, {63.5f, 128}, {127.0f, 255}, {95.25f, 192}, {31.75f, 64}};
  for (const auto& row : toPattern) {
    EXPECT_EQ(bend.ToPatternValue(row.mValue), row.mPattern) << row.mValue;
  }
  // Above the centre the way back is 127 * (pattern + 1) / 256, so that 255 reaches exactly 127.
  // Pattern value 192 therefore gives 127 * 193 / 256 = 95.74609375 and not the 95.25 it may have
  // come from. Up to the centre it is 127 * pattern / 256, as with 64 giving 31.75.
  const struct {
    int mPattern;
    float mValue;
  } fromPattern[] = {{128, 63.5f}, {255, 127.0f}, {0, 0.0f}, {64, 31.75f}, {192, 95.74609375f}};
  for (const auto& row : fromPattern) {
    EXPECT_FLOAT_EQ(bend.FromPatternValue(row.mPattern), row.mValue) << row.mPattern;
  }
  // A controller has no such scaling: its pattern value is the value itself, rounded with halves
  // going up. On the way back a pattern value above 127 is held at 127.
  EXPECT_EQ(controller.ToPatternValue(100.3f), 100);
  EXPECT_EQ(controller.ToPatternValue(100.5f), 101);
  EXPECT_FLOAT_EQ(controller.FromPatternValue(100), 100.0f);
  EXPECT_FLOAT_EQ(controller.FromPatternValue(200), 127.0f);
}

TEST(MidiControlDevice, RoundTripsResetsAndLeavesTheLinkOutOfPresets) {
  TDeviceModelScope model;
  // Copies are made by class name.
  RegisterDocumentNodeClass(u"TMidiControlDevice", &CreateDocumentNodeOfClass<TMidiControlDevice>);
  TPtr<TMidiControlDevice> pDevice(new TMidiControlDevice());
  // Slot 5 gets settings that all differ from the defaults, so a member lost in saving or loading
  // shows up. Its number is 0, which is a valid number and must not be taken for a slot that is
  // off.
  pDevice->ControllerType(5).SetEnumValue(TMidiControlDevice::kProgramChange);
  pDevice->ControllerNumber(5) = 0;
  pDevice->ControllerName(5) = TString(u"Bank A");
  pDevice->ControllerValue(5).SetValue(12.0f);
  pDevice->mLinkedInstrument = 3;
  pDevice->VisiblePages() = 2;
  const std::string xml = VelmoraTest::SavedXml(*pDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml,
      {"<ControllerValue0>", "<ControllerNumber0>-1", "<ControllerName0>Untitled",
       "<ControllerType0>PB", "<ControllerType1>CP", "<ControllerType2>CC", "<ControllerValue5>",
       "<ControllerNumber5>0", "<ControllerName5>Bank A", "<ControllerType5>Prg",
       "<ControllerType34>CC", "<LinkedInstrument>3", "<VisiblePages>2"});
  TPtr<TMidiControlDevice> pRead(new TMidiControlDevice());
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  // Comparing the saved texts covers every saved element at once, including the ones not named
  // above.
  EXPECT_EQ(xml, VelmoraTest::SavedXml(*pRead));
  EXPECT_EQ(Name(pRead->ControllerValue(5)), "Prg Change");
  EXPECT_FLOAT_EQ(pRead->ControllerValue(5).Value(), 12.0f);

  // A name the document lacks stays empty.
  InstrumentControlTest::ReadWithoutSlotName<TMidiControlDevice>(
      xml, 5, "<ControllerName5>Bank A</ControllerName5>");

  // A stored preset keeps the slots, not the link; a compare preset keeps
  // both.
  InstrumentControlTest::ExpectStoredPresetsLeaveOutTheLink(*pRead, "<ControllerType5>Prg",
                                                            "<LinkedInstrument>3");

  // "Init Parameters".
  InstrumentControlTest::ExpectInitParametersEmptySlot(*pRead, 5);
  // Slot 5 was a program change until here, so the init has to put back the type as well as the
  // value.
  EXPECT_EQ(pRead->ControllerType(5).EnumValue(), TMidiControlDevice::kController);
}

TEST(MidiControlDevice, TheLinkStaysOnItsInstrument) {
  TDeviceModelScope model;
  TPtr<TMidiControlDevice> pDevice(new TMidiControlDevice());
  // A positive shift stands for an insertion and a negative one for the gap closing after a
  // removal. The link moves only if it lies in the shifted range: with link 2, the range from 1
  // gives 3, while the range from 3 leaves it at 2.
  const struct {
    const char* mName;
    int mLinked;
    void (*mChange)(TFilterDevice&);
    int mAfter;
  } cases[] = {
      {"inserted before", 2,
       [](TFilterDevice& d) {
         d.BroadcastSamplesShifted({1, 4}, 1);
       },
       3},
      {"inserted after", 2,
       [](TFilterDevice& d) {
         d.BroadcastSamplesShifted({3, 4}, 1);
       },
       2},
      {"one before removed", 2,
       [](TFilterDevice& d) {
         d.BroadcastSampleRemoved(0);
         d.BroadcastSamplesShifted({1, 4}, -1);
       },
       1},
      {"itself removed", 2,
       [](TFilterDevice& d) {
         // The removal itself clears the link to -1. The shift that follows must then leave -1
         // alone, or the link would come back on some other instrument.
         d.BroadcastSampleRemoved(2);
         d.BroadcastSamplesShifted({3, 4}, -1);
       },
       -1},
      {"swapped", 2, [](TFilterDevice& d) { d.BroadcastSamplesSwapped(2, 5); }, 5},
      {"swapped back", 5, [](TFilterDevice& d) { d.BroadcastSamplesSwapped(2, 5); }, 2},
      {"others swapped", 2, [](TFilterDevice& d) { d.BroadcastSamplesSwapped(1, 5); }, 2},
      {"copied elsewhere", 2, [](TFilterDevice& d) { d.BroadcastClearExternalLinks(); }, -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mName);
    // The rows share one device, so the link is set anew before each change.
    pDevice->mLinkedInstrument = row.mLinked;
    row.mChange(*pDevice);
    EXPECT_EQ(pDevice->mLinkedInstrument.Value(), row.mAfter);
  }
}

// ---- audio side

using TLines = std::vector<std::string>;

// A MIDI control device on track 0, linked to instrument 0.
class MidiControlDsp
    : public InstrumentControlTest::InstrumentControlDeviceTest<TMidiControlDevice,
                                                                TMidiControlDspDevice> {
 protected:
  // A slot's settings and value as the GUI role sets them.
  void Slot(int slot, TSlotType type, int number, float value) {
    // The value goes in last because a changed value is what sends. Type and number are then
    // already in place, and the message carries the new settings.
    FromGui([&] {
      mpModel->ControllerType(slot).SetEnumValue(type);
      mpModel->ControllerNumber(slot) = number;
      mpModel->ControllerValue(slot).SetValue(value);
    });
  }
  void Move(int slot, float value) {
    FromGui([&] { mpModel->ControllerValue(slot).SetValue(value); });
  }
  void SetActive(bool active) {
    FromGui([&] { mpModel->SetIsActive(active); });
  }
  void Link(int instrument) {
    FromGui([&] { mpModel->mLinkedInstrument = instrument; });
  }
  // Starts a tick and returns the messages logged since the last read. Messages from edits before
  // the tick are included unless Sent() was called in between.
  TLines Tick() {
    Song().BroadcastTickStart();
    return Sent();
  }
};

TEST_F(MidiControlDsp, PitchBendSendsFourteenBitsToEveryDestination) {
  // Enabling a slot sends nothing; the first tick sends every enabled slot.
  Slot(0, TMidiControlDevice::kPitchBend, 0, 63.5f);
  EXPECT_EQ(Sent(), TLines());
  // The value is scaled to 14 bits and split into a high and a low 7-bit part. 63.5 / 127 * 16383
  // = 8191.5 rounds to 8192, which is 64 * 128 + 0, hence "64 0".
  EXPECT_EQ(Tick(), (TLines{"midi 0 bend 64 0", "plugin 0 bend 64 0", "controls 0 bend 64 0"}));
  EXPECT_EQ(Tick(), TLines());
  const struct {
    float mValue;
    const char* mSent;
  } cases[] = {
      {127.0f, "midi 0 bend 127 127"}, {0.0f, "midi 0 bend 0 0"}, {95.25f, "midi 0 bend 95 127"}};
  // With 95.25 the scaled value is 12287.25, rounded to 12287 = 95 * 128 + 127, hence "95 127". A
  // scale of 16384 would give "96 0" instead.
  for (const auto& row : cases) {
    Move(0, row.mValue);
    const TLines sent = Sent();
    // Stops the test if nothing came, since the next check reads the first entry.
    ASSERT_EQ(sent.size(), 3u) << row.mValue;
    EXPECT_EQ(sent[0], row.mSent);
  }
}

TEST_F(MidiControlDsp, ControllersGoOutOnceForEachWholeValue) {
  Slot(2, TMidiControlDevice::kController, 7, 100.0f);
  EXPECT_EQ(Sent(), (TLines{"midi 0 cc 7 100", "plugin 0 cc 7 100", "controls 0 cc 7 100"}));
  // 100.3 still rounds to 100, the value sent last, so the destinations hear nothing. The move to
  // 100.6 below rounds to 101 and goes out.
  Move(2, 100.3f);
  EXPECT_EQ(Sent(), TLines());
  Move(2, 100.6f);
  EXPECT_EQ(Sent(), (TLines{"midi 0 cc 7 101", "plugin 0 cc 7 101", "controls 0 cc 7 101"}));
  // The first tick sends it again with the rest.
  EXPECT_EQ(Tick(), (TLines{"midi 0 cc 7 101", "plugin 0 cc 7 101", "controls 0 cc 7 101"}));
  EXPECT_EQ(Tick(), TLines());
}

TEST_F(MidiControlDsp, EachTypeReachesItsDestinations) {
  // Uses up the first tick while no slot is enabled, so that the rows below see only what their
  // own value change sends.
  Tick();
  // The rows reuse slot 4, and each brings a value unlike the one before, since an unchanged value
  // would send nothing. A program change has no "controls" entry because it goes only to the MIDI
  // output and the plug-in. A controller number above 127, a number of -1 and an unknown type send
  // nothing at all.
  const struct {
    const char* mName;
    TSlotType mType;
    int mNumber;
    float mValue;
    bool mMidiOut;
    bool mPluginOut;
    TLines mSent;
  } cases[] = {
      {"pressure",
       TMidiControlDevice::kChannelPressure,
       0,
       127.0f,
       true,
       true,
       {"midi 0 pressure 127", "plugin 0 pressure 127", "controls 0 pressure 127"}},
      {"program",
       TMidiControlDevice::kProgramChange,
       0,
       5.0f,
       true,
       true,
       {"midi 0 program 5", "plugin 0 program 5"}},
      {"no MIDI output",
       TMidiControlDevice::kController,
       74,
       64.0f,
       false,
       true,
       {"plugin 0 cc 74 64", "controls 0 cc 74 64"}},
      {"no plug-in",
       TMidiControlDevice::kProgramChange,
       1,
       9.0f,
       true,
       false,
       {"midi 0 program 9"}},
      {"controller above 127", TMidiControlDevice::kController, 128, 10.0f, true, true, {}},
      {"switched off by its number", TMidiControlDevice::kController, -1, 20.0f, true, true, {}},
      {"a type without a name", TSlotType(9), 3, 30.0f, true, true, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mName);
    mInstruments[0]->mMidiOut = row.mMidiOut;
    mInstruments[0]->mPluginOut = row.mPluginOut;
    Slot(4, row.mType, row.mNumber, row.mValue);
    EXPECT_EQ(Sent(), row.mSent);
  }
}

TEST_F(MidiControlDsp, ResendsAfterRelocatesLinkChangesAndMidiComingBack) {
  Slot(2, TMidiControlDevice::kController, 1, 10.0f);
  Tick();
  // A relocate forgets what went out: the same value goes again.
  Song().BroadcastRelocate(0.0);
  // 10.2 rounds to the 10 that was already sent. Without the relocate this move would be silent.
  Move(2, 10.2f);
  EXPECT_EQ(Sent(), (TLines{"midi 0 cc 1 10", "plugin 0 cc 1 10", "controls 0 cc 1 10"}));
  Song().BroadcastStartPlaying(0.0);
  Move(2, 10.1f);
  EXPECT_EQ(Sent().size(), 3u);
  // Another instrument: everything again at the next tick.
  Link(1);
  // The new link alone sends nothing: the messages wait for the tick, which then carries the
  // slot's current value to instrument 1.
  EXPECT_EQ(Sent(), TLines());
  EXPECT_EQ(Tick(), (TLines{"midi 1 cc 1 10", "plugin 1 cc 1 10", "controls 1 cc 1 10"}));
  // No instrument there: nothing.
  Link(5);
  EXPECT_EQ(Tick(), TLines());
  Link(0);
  // Spends the resend that the new link has caused, so the messages counted below come from the
  // MIDI return alone.
  Tick();
  // The host's MIDI coming back sends everything at once.
  mpDsp->MidiReenabled();
  EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(MidiControlDsp, AChangeOfTheMidiDevicesSendsEverythingAtTheNextTick) {
  // The mode is global state, so the old one is kept to be put back at the end of the test.
  const int32_t mode = MidiDeviceMode();
  SetMidiDeviceMode(kMidiDeviceModeAdditionalDevices);
  InitializeMidiIO();
  // Made while the MIDI layer runs, the audio side follows its devices.
  MoveInto(nullptr);
  mpDsp = new TMidiControlDspDevice(mpModel.Get());
  MoveInto(&TrackChain(0));
  Slot(2, TMidiControlDevice::kController, 1, 10.0f);
  Tick();
  // A second tick without a change is silent, which shows that the messages after the notification
  // below are caused by it.
  EXPECT_EQ(Tick(), TLines());
  FromGui([] { TMidiIO::Instance()->DevicesChangedObservable().NotifyChange(); });
  EXPECT_EQ(Sent(), TLines());
  EXPECT_EQ(Tick(), (TLines{"midi 0 cc 1 10", "plugin 0 cc 1 10", "controls 0 cc 1 10"}));
  MoveInto(nullptr);
  mpDsp = new TMidiControlDspDevice(mpModel.Get());
  ShutdownMidiIO();
  SetMidiDeviceMode(mode);
}

TEST_F(MidiControlDsp, SwitchedOffItSendsNothingAndOnAgainEverything) {
  Slot(2, TMidiControlDevice::kController, 1, 10.0f);
  Slot(3, TMidiControlDevice::kProgramChange, 0, 4.0f);
  Tick();
  SetActive(false);
  // The move happens while the device is off. It is not sent now, but its value 50 is what goes
  // out when the device is switched on again.
  Move(2, 50.0f);
  EXPECT_EQ(Tick(), TLines());
  SetActive(true);
  // Switching on sends right away, without waiting for a tick, and in slot order. The program
  // change adds two entries where the controller adds three.
  EXPECT_EQ(Sent(), (TLines{"midi 0 cc 1 50", "plugin 0 cc 1 50", "controls 0 cc 1 50",
                            "midi 0 program 4", "plugin 0 program 4"}));
}

TEST_F(MidiControlDsp, InAnInstrumentsChainItPlaysThatInstrumentThroughTheMaster) {
  // The link still names instrument 0. Inside an instrument's chain the place in the chain
  // decides, so the messages go to instrument 1.
  MoveInto(&InstrumentChain(1));
  Slot(2, TMidiControlDevice::kController, 1, 10.0f);
  EXPECT_EQ(Sent(),
            (TLines{"master midi 1 cc 1 10", "master plugin 1 cc 1 10", "controls 1 cc 1 10"}));
}

}  // namespace

}  // namespace velmora
