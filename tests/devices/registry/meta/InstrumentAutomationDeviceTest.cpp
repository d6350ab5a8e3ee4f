/*
 * Exercises a device whose slots each carry a value and the number of a parameter in the plug-in
 * an instrument hosts. The first fixture stays in the document: saving, presets, titles and the
 * readers for older binary chunks. The second adds the audio-side device and a fake plug-in and
 * follows values both ways. A slot change is written at once or, when the chain runs ahead, waits
 * in the plug-in device's scheduler until that device processes a block; the plug-in's own changes
 * reach the slot at the song's tick. Slot 5 is often mapped to parameter 12, so that mixing up
 * slot and parameter number shows.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentControlRig.h"
#include "document/DocumentTestSupport.h"
#include "foundation/files/File.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "player/engine/devices/AudioPluginDspDevice.h"
#include "support/ChunkBytes.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using InstrumentControlTest::InstrumentControlSong;
using VelmoraTest::TChunkBytes;
using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakePluginHost;
using VelmoraTest::Utf8;

// ---- model

class InstrumentAutomation : public InstrumentControlSong {
 protected:
  void SetUp() override {
    InstrumentControlSong::SetUp();
    // Keyed by the same "synth" that NewPluginDevice passes, so the plug-in created there has the
    // parameters P0 to P15.
    mHost.mSetups["synth"] = InstrumentControlTest::SynthSetup(16);
  }
  TPtr<TAudioPluginDevice> NewPluginDevice() {
    return TPtr<TAudioPluginDevice>(new TAudioPluginDevice(
        kPluginArchitectureVst, TString(u"synth"), TString(u"Synth"), TString(u"S"), true));
  }
  std::string SlotName(int slot) { return Utf8(mpDevice->SlotParameter(slot).DisplayName()); }
  // Reads the bytes with the reader; the error it threw, "" for none.
  std::string Read(const TChunkBytes& bytes, void (TFilterDevice::*reader)(TFile&)) {
    // The readers take an open TFile, so the bytes go through a real file in the current test's
    // folder.
    const std::string path = VelmoraTest::CurrentTestFolder("chunk-") + "chunk.bin";
    EXPECT_TRUE(VelmoraTest::WriteFileBytes(path, bytes.mBytes));
    TFile file(VelmoraTest::Text(path));
    EXPECT_TRUE(file.Open(TFile::kRead));
    // Runs on whatever device mpDevice holds now; tests put a new one there when they need default
    // values again.
    return VelmoraTest::ThrownText([&] { (mpDevice.Get()->*reader)(file); });
  }

  TFakePluginHost mHost;
  TPtr<TInstrumentAutomationDevice> mpDevice{new TInstrumentAutomationDevice()};
};

TEST_F(InstrumentAutomation, SlotsMembersRoundTripAndPresets) {
  EXPECT_EQ(Utf8(mpDevice->BaseDisplayName()), "*Instr. Automation");
  // Slots begin at index 1 of the parameter list: one parameter before them and 35 slots make 36,
  // so slot 34 is Parameter(35).
  ASSERT_EQ(mpDevice->ParameterCount(), 36);
  for (int slot : {0, 5, 34}) {
    TFilterDeviceParameter& parameter = mpDevice->SlotParameter(slot);
    EXPECT_EQ(mpDevice->Parameter(slot + 1), &parameter);
    EXPECT_EQ(Utf8(parameter.Name()), "Param " + std::to_string(slot));
    EXPECT_FLOAT_EQ(parameter.Value(), 0.0f);
    EXPECT_EQ(parameter.AppliesImmediately(), 1);
    EXPECT_EQ(parameter.VisualizationObservable().Value(), TFilterDeviceParameter::kDeviceOnly);
    EXPECT_EQ(mpDevice->ParameterNumber(slot).Value(), slot);
  }
  EXPECT_EQ(mpDevice->VisiblePages().Value(), 1);
  // Slot, number, link and page count all leave their defaults here, so that a member lost in
  // saving or loading can't hide behind its initial value.
  mpDevice->SlotParameter(5).SetValue(0.3f);
  mpDevice->ParameterNumber(5) = 12;
  mpDevice->mLinkedInstrument = 2;
  mpDevice->VisiblePages() = 3;
  const std::string xml = VelmoraTest::SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml,
      {"<ParameterValue0>", "<ParameterValue5>", "<ParameterValue34>", "<ParameterNumber0>0",
       "<ParameterNumber5>12", "<ParameterNumber34>34", "<LinkedInstrument>2", "<VisiblePages>3"});
  TPtr<TInstrumentAutomationDevice> pRead(new TInstrumentAutomationDevice());
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  EXPECT_EQ(xml, VelmoraTest::SavedXml(*pRead));

  // Stripping works on a clone, which leaves pRead whole for the reset below. The preset loses the
  // link and the slot values but keeps the parameter numbers and the page count.
  TPtr<TFilterDevice> pPreset = TFilterDevice::CloneDevice(pRead.Get());
  ASSERT_TRUE(pPreset);
  pPreset->StripForPreset(true);
  const std::string preset = VelmoraTest::SavedXml(*pPreset);
  EXPECT_EQ(preset.find("<LinkedInstrument>"), std::string::npos);
  EXPECT_EQ(preset.find("<ParameterValue"), std::string::npos);
  EXPECT_NE(preset.find("<ParameterNumber5>12"), std::string::npos);
  EXPECT_NE(preset.find("<VisiblePages>3"), std::string::npos);

  // The reset takes the link from 2 to 0 and the number of slot 5 from 12 back to 5, but the page
  // count stays at 3.
  pRead->InitParameters();
  EXPECT_EQ(pRead->mLinkedInstrument.Value(), 0);
  EXPECT_EQ(pRead->ParameterNumber(5).Value(), 5);
  EXPECT_EQ(pRead->VisiblePages().Value(), 3);
}

TEST_F(InstrumentAutomation, TitleAndSlotNamesFollowTheHostedPlugin) {
  // Instrument 3 is the last of the song's four. It hosts no plug-in yet, so the title has nothing
  // to name and the slots find no parameter.
  mpDevice->mLinkedInstrument = 3;
  TrackChain(0).AppendDevice(mpDevice.Get());
  EXPECT_EQ(Utf8(mpDevice->BaseShortName()), "*AM>None");
  mpDevice->UpdateParameterNames();
  EXPECT_EQ(SlotName(0), "No Parameter");

  const TPtr<TAudioPluginDevice> pPlugin = NewPluginDevice();
  Instrument(3).PluginGenerator().AssignPlugin(pPlugin.Get());
  // An empty name falls back to the instrument's index in two digits; a name that starts with
  // "VST: " is shown without that prefix.
  Instrument(3).Name() = TString();
  EXPECT_EQ(Utf8(mpDevice->BaseShortName()), "*AM>Instr. 03");
  Instrument(3).Name() = TString(u"VST: Lead");
  EXPECT_EQ(Utf8(mpDevice->BaseShortName()), "*AM>Lead");
  // These numbers straddle the range of a 16-parameter plug-in: 15 is the last valid one, 16 the
  // first past the end and -1 lies below it.
  mpDevice->ParameterNumber(1) = 15;
  mpDevice->ParameterNumber(2) = 16;
  mpDevice->ParameterNumber(3) = -1;
  mpDevice->UpdateParameterNames();
  EXPECT_EQ(SlotName(0), "P0");
  EXPECT_EQ(SlotName(1), "P15");
  EXPECT_EQ(SlotName(2), "No Parameter");
  EXPECT_EQ(SlotName(3), "No Parameter");
  // The title follows the release with no UpdateParameterNames call in between.
  Instrument(3).PluginGenerator().ReleasePlugin();
  EXPECT_EQ(Utf8(mpDevice->BaseShortName()), "*AM>None");
}

TEST_F(InstrumentAutomation, OlderChunksWithTheirTagAndAsExtras) {
  TChunkBytes whole;
  // The tagged layout is the tag, a byte for the on state, the link, then 14 pairs of parameter
  // number and value. Values are stored on a scale of 0 to 127.
  whole.Tag("VstiAutomationDevice_00").Byte(0).Int(2);
  for (int slot = 0; slot < 14; ++slot) {
    whole.Int(20 + slot).Float(float(slot) * 10.0f);
  }
  EXPECT_EQ(Read(whole, &TFilterDevice::ReadLegacyChunk), "");
  EXPECT_FALSE(mpDevice->IsActive());
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), 2);
  EXPECT_EQ(mpDevice->ParameterNumber(13).Value(), 33);
  // The chunk holds slots 0 to 13 only, so slot 14 must keep its default number.
  EXPECT_EQ(mpDevice->ParameterNumber(14).Value(), 14);
  // 130 / 127 lies past the range.
  EXPECT_FLOAT_EQ(mpDevice->SlotParameter(13).Value(), 1.0f);
  EXPECT_FLOAT_EQ(mpDevice->SlotParameter(5).Value(), 50.0f / 127.0f);

  // The form without its tag keeps the device on.
  mpDevice = new TInstrumentAutomationDevice();
  // This layout starts directly with the link and has no byte for the on state. The new device
  // matters: the one before was switched off by its chunk.
  TChunkBytes untagged;
  untagged.Int(1);
  for (int slot = 0; slot < 14; ++slot) {
    untagged.Int(slot).Float(127.0f);
  }
  EXPECT_EQ(Read(untagged, &TFilterDevice::ReadLegacyChunk), "");
  EXPECT_TRUE(mpDevice->IsActive());
  EXPECT_FLOAT_EQ(mpDevice->SlotParameter(0).Value(), 1.0f);

  // A short chunk keeps what it set before it ended.
  mpDevice = new TInstrumentAutomationDevice();
  TChunkBytes shortChunk;
  // Ends after the number of slot 1, before its value. Slot 0 is complete, and 63.5 / 127 gives
  // its 0.5.
  shortChunk.Tag("VstiAutomationDevice_00").Byte(1).Int(4).Int(9).Float(63.5f).Int(8);
  EXPECT_EQ(Read(shortChunk, &TFilterDevice::ReadLegacyChunk), "Unexpected end of file!");
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), 4);
  EXPECT_EQ(mpDevice->ParameterNumber(0).Value(), 9);
  EXPECT_FLOAT_EQ(mpDevice->SlotParameter(0).Value(), 0.5f);
  EXPECT_EQ(mpDevice->ParameterNumber(1).Value(), 8);

  // The extras after the common part: 29 bytes, pages, link, 14 numbers.
  mpDevice = new TInstrumentAutomationDevice();
  TChunkBytes extras;
  // The filler is non-zero, so a reader that skipped too few of these bytes would put it into the
  // page count.
  for (int i = 0; i < 29; ++i) {
    extras.Byte(0xEE);
  }
  extras.Int(2).Int(6);
  for (int slot = 0; slot < 14; ++slot) {
    // Counting down from 100 gives 100 for slot 0 and 87 for slot 13, which can't be taken for the
    // default numbers.
    extras.Int(100 - slot);
  }
  EXPECT_EQ(Read(extras, &TFilterDevice::ReadLegacyExtrasChunk), "");
  EXPECT_EQ(mpDevice->VisiblePages().Value(), 2);
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), 6);
  EXPECT_EQ(mpDevice->ParameterNumber(0).Value(), 100);
  EXPECT_EQ(mpDevice->ParameterNumber(13).Value(), 87);
  EXPECT_EQ(mpDevice->ParameterNumber(14).Value(), 14);
  TChunkBytes shortExtras;
  // A single int is shorter than the part to be skipped, so the data ends before the page count.
  shortExtras.Int(1);
  EXPECT_EQ(Read(shortExtras, &TFilterDevice::ReadLegacyExtrasChunk), "Unexpected end of file!");
}

// ---- audio side

class InstrumentAutomationDsp
    : public InstrumentControlTest::InstrumentControlDeviceTest<TInstrumentAutomationDevice,
                                                                TInstrumentAutomationDspDevice> {
 protected:
  void SetUp() override {
    InstrumentControlDeviceTest::SetUp();
    // The base fixture has to run first, because it fills mInstruments; the setup has to be in
    // place before the plug-in model is created below.
    mHost.mSetups["synth"] = InstrumentControlTest::SynthSetup(16);
    mpPluginModel = new TAudioPluginDevice(kPluginArchitectureVst, TString(u"synth"),
                                           TString(u"Synth"), TString(u"S"), true);
    // Taken right after the model is created, while the host's latest plug-in is still this one.
    mpPlugin = mHost.mpLast.Get();
    mpPluginDsp = new TAudioPluginInstrumentDspDevice(mpPluginModel.Get());
    mpPluginDsp->SetBlockSize(512);
    mInstruments[0]->PluginGenerator().SetInstrumentDevice(mpPluginDsp.Get());
    FromGui([&] { mpModel->ParameterNumber(5) = 12; });
    // Linking and renumbering may already have written parameters; clearing the list lets each
    // test count only its own writes.
    mpPlugin->mParameterWrites.clear();
  }
  // The instrument must let go of the plug-in device before that is released, and both happen
  // while the base fixture's engine still exists.
  void TearDown() override {
    mInstruments[0]->PluginGenerator().SetInstrumentDevice(nullptr);
    mpPluginDsp.Reset();
    InstrumentControlDeviceTest::TearDown();
  }
  // With no event offset on the chain, the write has reached the plug-in when this returns.
  void Move(int slot, float value) {
    FromGui([&] { mpModel->SlotParameter(slot).SetValue(value); });
  }
  // The plug-in device's scheduler runs up to `frames` into a block.
  void RunPlugin(int32_t frames) {
    std::vector<float> left(size_t(frames), 0.0f);
    std::vector<float> right(size_t(frames), 0.0f);
    mpPluginDsp->ProcessBlock(left.data(), right.data(), frames);
  }

  TFakePluginHost mHost;
  TPtr<TAudioPluginDevice> mpPluginModel;
  TFakeAudioPlugin* mpPlugin = nullptr;
  TPtr<TAudioPluginInstrumentDspDevice> mpPluginDsp;
};

TEST_F(InstrumentAutomationDsp, ASlotReachesThePluginAtTheChainsDelay) {
  // The chain applies a change 256 frames ahead.
  TrackChain(0).SetEventOffset(256);
  mpModel->SlotParameter(5).SetValue(0.3f);
  {
    // The send is made by hand under the audio role, while the chain's offset is 256, so the write
    // is scheduled instead of carried out.
    TScopedThreadRole audio(kThreadRoleAudio);
    mpDsp->SendParameter(5, 0.3f);
  }
  TrackChain(0).SetEventOffset(0);
  EXPECT_EQ(mpDsp->PendingCount(5), 1);
  EXPECT_TRUE(mpPlugin->mParameterWrites.empty());
  // The tick meanwhile leaves the slot alone.
  Song().BroadcastTickStart();
  // The plug-in still holds its old value here. If the tick copied it back while a change is
  // pending, the 0.3 would be lost before it was ever sent.
  EXPECT_FLOAT_EQ(mpModel->SlotParameter(5).Value(), 0.3f);
  // A block of 512 frames runs past the change at frame 256, so the write is due within it.
  RunPlugin(512);
  EXPECT_EQ(mpPlugin->mParameterWrites, std::vector<int>{12});
  EXPECT_FLOAT_EQ(mpPlugin->CachedParameterValue(12), 0.3f);
  EXPECT_EQ(mpDsp->PendingCount(5), 0);
}

TEST_F(InstrumentAutomationDsp, ThePluginsOwnChangesComeBackAndGoNoFurther) {
  Move(5, 0.3f);
  EXPECT_EQ(mpPlugin->mParameterWrites, std::vector<int>{12});
  mpPlugin->mParameterWrites.clear();
  mpPlugin->OnParameterAutomated(12, 0.8f);
  Song().BroadcastTickStart();
  EXPECT_FLOAT_EQ(mpModel->SlotParameter(5).Value(), 0.8f);
  // Settling and running a block give an echo of the 0.8 time to show up; the empty list then
  // proves that the tick's update isn't sent back to the plug-in.
  Settle();
  RunPlugin(512);
  EXPECT_TRUE(mpPlugin->mParameterWrites.empty());
  // Slots on parameters the plug-in lacks do nothing either way.
  FromGui([&] {
    // With 16 parameters the valid numbers are 0 to 15, so 16 and -1 miss on either side.
    mpModel->ParameterNumber(6) = 16;
    mpModel->ParameterNumber(7) = -1;
  });
  Move(6, 0.5f);
  Move(7, 0.5f);
  Song().BroadcastTickStart();
  EXPECT_TRUE(mpPlugin->mParameterWrites.empty());
  EXPECT_FLOAT_EQ(mpModel->SlotParameter(6).Value(), 0.5f);
}

// A change that never reaches the plug-in (its scheduler was cleared)
// leaves the slot following the plug-in again.
TEST_F(InstrumentAutomationDsp, ADroppedChangeLetsTheSlotFollowAgain) {
  TrackChain(0).SetEventOffset(256);
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    mpDsp->SendParameter(5, 0.3f);
  }
  TrackChain(0).SetEventOffset(0);
  // Without a pending change the detach below would have nothing to drop and the test would prove
  // nothing.
  ASSERT_EQ(mpDsp->PendingCount(5), 1);
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    mpPluginDsp->Detach();
  }
  // The count has to fall for dropped changes as well as for delivered ones. If it stayed at 1,
  // the tick would go on passing over slot 5.
  EXPECT_EQ(mpDsp->PendingCount(5), 0);
  mpPlugin->OnParameterAutomated(12, 0.6f);
  Song().BroadcastTickStart();
  EXPECT_FLOAT_EQ(mpModel->SlotParameter(5).Value(), 0.6f);
}

TEST_F(InstrumentAutomationDsp, SwitchedOnAgainItSendsEverySlot) {
  FromGui([&] { mpModel->SetIsActive(false); });
  // Moved while the device is off, so nothing is written until it is switched on again.
  Move(5, 0.9f);
  EXPECT_TRUE(mpPlugin->mParameterWrites.empty());
  FromGui([&] { mpModel->SetIsActive(true); });
  // The plug-in has 16 parameters: slots 0 .. 15 write once each (slot 5
  // on parameter 12).
  RunPlugin(512);
  EXPECT_EQ(mpPlugin->mParameterWrites.size(), 16u);
  // Parameter 12 has two sources: slot 5 with 0.9 and the untouched slot 12 with 0. It ends at 0
  // because the write from slot 12 comes last.
  EXPECT_FLOAT_EQ(mpPlugin->CachedParameterValue(12), 0.0f);
}

}  // namespace

}  // namespace velmora
