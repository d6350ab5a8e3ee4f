/*
 * Tests the instrument macro device in two halves. The model half puts it into chains of a song
 * with four instruments and reads back its link, title, parameter names and saved XML. The audio
 * half changes parameters in the GUI role, settles, and checks the controls of two player
 * instruments; values set on an instrument travel back to the model at a tick start. Both halves
 * address parameters by access index: 0 to 7 for the macros, -1 for pitch bend, -2 for modulation
 * and -3 for channel pressure.
 */
#include <gtest/gtest.h>

#include <string>

#include "devices/registry/meta/InstrumentControlRig.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "document/DocumentTestSupport.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"
#include "player/instrument/SampleDspDeviceChain.h"

namespace velmora {

namespace {

using InstrumentControlTest::InstrumentControlSong;
using VelmoraTest::Utf8;

std::string Title(const TFilterDevice& device) { return Utf8(device.BaseShortName()); }

// ---- model

class InstrumentMacros : public InstrumentControlSong {
 protected:
  // Starts outside any chain; a test that needs the link to resolve to an instrument appends the
  // device to a chain first.
  TPtr<TInstrumentMacroDevice> mpDevice{new TInstrumentMacroDevice()};
};

TEST_F(InstrumentMacros, ParametersMembersAndRoundTrip) {
  EXPECT_EQ(Utf8(mpDevice->BaseDisplayName()), "*Instr. Macros");
  ASSERT_EQ(mpDevice->ParameterCount(), 12);
  const struct {
    int mAccess;
    const char* mName;
    float mDefault;
    int mBipolar;
  } rows[] = {{0, "Macro 0", 0.5f, 0},
              {7, "Macro 7", 0.5f, 0},
              {-1, "Pitchbend", 0.5f, 1},
              {-2, "Modulation", 0.0f, 0},
              {-3, "Channel Pressure", 0.0f, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mName);
    TFilterDeviceParameter* pParameter = mpDevice->ControlParameter(row.mAccess);
    ASSERT_NE(pParameter, nullptr);
    EXPECT_EQ(Utf8(pParameter->Name()), row.mName);
    EXPECT_FLOAT_EQ(pParameter->DefaultValue(), row.mDefault);
    EXPECT_EQ(pParameter->Bipolar(), row.mBipolar);
    EXPECT_EQ(pParameter->ValueKind(), TFilterDeviceParameter::kContinuousParameter);
    EXPECT_EQ(pParameter->VisualizationObservable().Value(), TFilterDeviceParameter::kDeviceOnly);
    EXPECT_EQ(pParameter->AppliesImmediately(), 1);
  }
  // An access index is not a list position: -1 answers with the parameter at position 9. -4 and 8,
  // one past either end of the range, answer null.
  EXPECT_EQ(mpDevice->ControlParameter(-1), mpDevice->Parameter(9));
  EXPECT_EQ(mpDevice->ControlParameter(-4), nullptr);
  EXPECT_EQ(mpDevice->ControlParameter(8), nullptr);
  // Made while a song exists: its selected instrument.
  mpSong->SetSelectedInstrumentIndex(2);
  EXPECT_EQ(TPtr<TInstrumentMacroDevice>(new TInstrumentMacroDevice())->mLinkedInstrument.Value(),
            2);

  mpDevice->ControlParameter(5)->SetValue(0.25f);
  mpDevice->ControlParameter(-2)->SetValue(0.75f);
  // Differs from the selected instrument 2 that a new device starts with, so a 3 in the copy can
  // only have come from the XML.
  mpDevice->mLinkedInstrument = 3;
  const std::string xml = VelmoraTest::SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<ParameterValue0>", "<ParameterValue5>", "<ParameterValue7>", "<PitchbendValue>",
            "<ModulationValue>", "<ChannelPressureValue>", "<LinkedInstrument>3"});
  TPtr<TInstrumentMacroDevice> pRead(new TInstrumentMacroDevice());
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  // Comparing a second save with the first covers each element the device writes, not just those
  // picked out here.
  EXPECT_EQ(xml, VelmoraTest::SavedXml(*pRead));
  EXPECT_FLOAT_EQ(pRead->ControlParameter(-2)->Value(), 0.75f);

  // A stored preset holds neither the link nor a value; a compare preset
  // keeps both.
  TPtr<TFilterDevice> pPreset = TFilterDevice::CloneDevice(pRead.Get());
  pPreset->StripForPreset(true);
  const std::string preset = VelmoraTest::SavedXml(*pPreset);
  EXPECT_EQ(preset.find("<LinkedInstrument>"), std::string::npos);
  // The bare word is enough, since "ParameterValue0", "PitchbendValue" and the other value
  // elements all contain it.
  EXPECT_EQ(preset.find("Value"), std::string::npos) << preset;
  TPtr<TFilterDevice> pCompare = TFilterDevice::CloneDevice(pRead.Get());
  pCompare->StripForPreset(false);
  EXPECT_NE(VelmoraTest::SavedXml(*pCompare).find("<ParameterValue5>"), std::string::npos);

  pRead->InitParameters();
  // The reset goes to -1, no instrument, and not to the selected instrument 2 as in a new device.
  EXPECT_EQ(pRead->mLinkedInstrument.Value(), -1);
  EXPECT_FLOAT_EQ(pRead->ControlParameter(5)->Value(), 0.5f);
}

TEST_F(InstrumentMacros, TheTitleNamesTheLinkedInstrument) {
  // In no chain: no instrument.
  mpDevice->mLinkedInstrument = 3;
  EXPECT_EQ(Title(*mpDevice), "*IM>None");
  TrackChain(0).AppendDevice(mpDevice.Get());
  // Now that the device is in a track's chain the same link of 3 resolves; an instrument without a
  // name shows as its index in two digits.
  EXPECT_EQ(Title(*mpDevice), "*IM>Instr.03");
  EXPECT_EQ(mpDevice->LinkedInstrument(), &Instrument(3));
  Instrument(3).Name() = TString(u"VST: Strings");
  // The "VST: " in front of the instrument's name is left out of the title.
  EXPECT_EQ(Title(*mpDevice), "*IM>Strings");
  // The song has instruments 0 to 3, so 9 reaches none; the link keeps the number and only
  // resolves to null.
  mpDevice->mLinkedInstrument = 9;
  EXPECT_EQ(Title(*mpDevice), "*IM>None");
  EXPECT_EQ(mpDevice->LinkedInstrument(), nullptr);
  mpDevice->mLinkedInstrument = 1;
  EXPECT_EQ(Title(*mpDevice), "*IM>Instr.01");
  // The title no longer follows instrument 3.
  Instrument(3).Name() = TString(u"Pad");
  EXPECT_EQ(Title(*mpDevice), "*IM>Instr.01");
  // Inserting before it moves the link; deleting its instrument unlinks.
  mpSong->InsertInstrument(0, true);
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), 2);
  EXPECT_EQ(Title(*mpDevice), "*IM>Instr.02");
  // The insertion moved the link from 1 to 2, so index 2 is now the linked instrument itself.
  mpSong->DeleteInstrument(2, true);
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), -1);
  EXPECT_EQ(Title(*mpDevice), "*IM>None");
}

TEST_F(InstrumentMacros, InAnInstrumentsChainItControlsThatInstrument) {
  Instrument(2).Name() = TString(u"Keys");
  // No link, a link to another instrument and one past the last instrument: all three must give
  // way to the chain's owner.
  for (int linked : {-1, 0, 7}) {
    SCOPED_TRACE(linked);
    TPtr<TInstrumentMacroDevice> pDevice(new TInstrumentMacroDevice());
    pDevice->mLinkedInstrument = linked;
    SampleChain(2).AppendDevice(pDevice.Get());
    EXPECT_EQ(pDevice->LinkedInstrument(), &Instrument(2));
    EXPECT_EQ(Title(*pDevice), "*IM>Keys");
  }
}

TEST_F(InstrumentMacros, ParametersTakeTheInstrumentsControlNames) {
  TrackChain(1).AppendDevice(mpDevice.Get());
  // Past the song's four instruments, so there is no instrument to take names from.
  mpDevice->mLinkedInstrument = 6;
  mpDevice->UpdateParameterNames();
  for (int i = TInstrumentMacroDevice::kFirstAccessIndex; i < 8; ++i) {
    EXPECT_EQ(Utf8(mpDevice->ControlParameter(i)->DisplayName()), "(N/A)") << i;
  }
  mpDevice->mLinkedInstrument = 1;
  TInstrumentGlobalProperties& controls = Instrument(1).GlobalProperties();
  // A fresh mapping with nothing set on it already makes the macro count as mapped.
  controls.Macro(0)->AppendMapping(
      TPtr<TInstrumentParameterMapping>(new TInstrumentParameterMapping()).Get());
  controls.Macro(3)->DisplayNameObservable() = TString(u"Cutoff");
  controls.Macro(3)->AppendMapping(
      TPtr<TInstrumentParameterMapping>(new TInstrumentParameterMapping()).Get());
  controls.Macro(-2)->AppendMapping(
      TPtr<TInstrumentParameterMapping>(new TInstrumentParameterMapping()).Get());
  mpDevice->UpdateParameterNames();
  // A mapped macro without a name of its own counts from 1, so access 0 shows "Macro 1"; an
  // unmapped one shows "Unmapped". The three fixed controls keep their names and add "(N/A)" while
  // nothing is mapped to them.
  const struct {
    int mAccess;
    const char* mName;
  } rows[] = {{0, "Macro 1"},          {3, "Cutoff"},      {2, "Unmapped"},
              {-1, "Pitchbend (N/A)"}, {-2, "Modulation"}, {-3, "Channel Pressure (N/A)"}};
  for (const auto& row : rows) {
    EXPECT_EQ(Utf8(mpDevice->ControlParameter(row.mAccess)->DisplayName()), row.mName)
        << row.mAccess;
  }
}

// ---- audio side

class InstrumentMacroDsp
    : public InstrumentControlTest::InstrumentControlDeviceTest<TInstrumentMacroDevice,
                                                                TInstrumentMacroDspDevice> {
 protected:
  // Sets the model's parameter as the GUI would; by the time it returns, the Audio role's queue
  // has run.
  void Move(int access, float value) {
    FromGui([&] { mpModel->ControlParameter(access)->SetValue(value); });
  }
  // The player instrument's own control, read directly and not through the device under test.
  TPlayerInstrumentMacroParameter& Control(int instrument, int access) {
    return *mInstruments[size_t(instrument)]->GlobalProperties()->ModulationSource(access);
  }
};

TEST_F(InstrumentMacroDsp, DeviceParametersMoveTheInstrumentsControls) {
  const struct {
    int mAccess;
    float mValue;
  } rows[] = {{-2, 0.7f}, {-1, 0.25f}, {-3, 1.0f}, {0, 0.1f}, {7, 0.9f}};
  for (const auto& row : rows) {
    Move(row.mAccess, row.mValue);
    EXPECT_NEAR(Control(0, row.mAccess).NormalizedValue(), row.mValue, 1e-6f) << row.mAccess;
    // Instrument 1 is not linked and must stay at its defaults. DefaultValue is in percent and
    // NormalizedValue runs from 0 to 1, hence the division by 100.
    EXPECT_NEAR(Control(1, row.mAccess).NormalizedValue(),
                Control(1, row.mAccess).DefaultValue() / 100.0f, 1e-6f);
  }
}

TEST_F(InstrumentMacroDsp, TheInstrumentsValuesComeBackAtTheNextTickWithoutEcho) {
  // One tick and a settle beforehand let the starting values pass, so that later changes come from
  // SetValue alone.
  Song().BroadcastTickStart();
  Settle();
  Control(0, 5).SetValue(0.25f, 0);
  // Until the next tick start the model still holds its default of 0.5.
  EXPECT_FLOAT_EQ(mpModel->ControlParameter(5)->Value(), 0.5f);
  Song().BroadcastTickStart();
  EXPECT_FLOAT_EQ(mpModel->ControlParameter(5)->Value(), 0.25f);
  // The instrument moves on before the parameter's change comes round:
  // that change must not put the old value back.
  Control(0, 5).SetValue(0.4f, 0);
  Settle();
  EXPECT_FLOAT_EQ(Control(0, 5).NormalizedValue(), 0.4f);
  Song().BroadcastTickStart();
  EXPECT_FLOAT_EQ(mpModel->ControlParameter(5)->Value(), 0.4f);
}

TEST_F(InstrumentMacroDsp, SwitchedOffItMovesNothingAndOnAgainSendsEverything) {
  FromGui([&] { mpModel->SetIsActive(false); });
  Move(-2, 0.6f);
  EXPECT_FLOAT_EQ(Control(0, -2).NormalizedValue(), 0.0f);
  // No parameter is touched here: the 0.6 set while the device was off has to arrive through the
  // switching on alone.
  FromGui([&] { mpModel->SetIsActive(true); });
  EXPECT_FLOAT_EQ(Control(0, -2).NormalizedValue(), 0.6f);
}

TEST_F(InstrumentMacroDsp, InAnInstrumentsChainItMovesThatInstrumentWhateverItsLink) {
  // The fixture linked the device to instrument 0, and that link is left in place; only the chain
  // it sits in names instrument 1.
  MoveInto(&InstrumentChain(1));
  Move(-2, 0.7f);
  EXPECT_FLOAT_EQ(Control(1, -2).NormalizedValue(), 0.7f);
  EXPECT_FLOAT_EQ(Control(0, -2).NormalizedValue(), 0.0f);
}

}  // namespace

}  // namespace velmora
