/*
 * Checks how device chains in the old binary formats are read into today's chains. The tests build
 * chain bodies or single device blocks as bytes and pass them to the legacy readers, either
 * directly or through the fixture's ReadChain, and then look at devices, parameter values, MIDI
 * mappings and messages. Test devices note the calls they get, which shows the order inside a
 * block: the parameter count, the records, then the device's extra bytes. Many tests also check
 * that the read ends exactly at the file's end, since one miscounted field would shift everything
 * after it. The last test runs whole files through the import.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/DeviceChainFiles.h"
#include "files/FileKinds.h"
#include "files/LegacyBinaryFiles.h"
#include "files/legacy/LegacyTestSupport.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/MidiMapping.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/song/SequencerTrack.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using LegacyFiles::TChainEntry;
using LegacyFiles::TChunkBytes;
using LegacyFiles::TMapping;
using LegacyFiles::TParameterRecord;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

TChunkBytes MixerChunk(float panning, float volume) { return LegacyFiles::TrackMixerChunk(panning, volume); }

// Holds a chain with its mixer in place and test devices listed under the effects category. Names
// that are not listed count as missing devices, which the tests for skipped entries depend on.
class LegacyDeviceChains : public LegacyFilesTest {
 protected:
  LegacyDeviceChains() {
    for (const char16_t* name : {u"Delay", u"mpReverb", u"Shaper", u"Compressor", u"*LFO"}) {
      ListTestDevice("Audio/Effects", name);
    }
    // The mixer goes in before anything is read: the "Mixer" entry of a body fills this object
    // instead of adding another, so the first device from a file is at index 1.
    mpChain->AppendDevice(mpMixer.Get(), true);
  }

  // Reads the body into the file chain, as the chain file import does;
  // the error text, empty on success.
  std::string ReadChain(const TChunkBytes& body, LegacyFiles::TChainForm form = LegacyFiles::TChainForm::kSized) {
    const std::unique_ptr<TFile> file = Open(body.mBytes);
    return VelmoraTest::ThrownText([&] {
      // Sized entries have a byte count between name and data, the second form adds mapping lists,
      // and unsized entries have a byte count only for a device that can't be made.
      switch (form) {
        case LegacyFiles::TChainForm::kSized: ReadLegacyDeviceChain(*mpChain, *file); break;
        case LegacyFiles::TChainForm::kSizedWithMappings: ReadLegacyDeviceChainV2(*mpChain, *file); break;
        case LegacyFiles::TChainForm::kUnsized: ReadLegacyDeviceChainV0(*mpChain, *file); break;
      }
      // Set only when the reader returns. After a throw mEnd keeps the value of the call before,
      // so it means something only once the returned text was found empty.
      mEnd = file->Position() == file->Size();
    });
  }
  // Index 0 is the mixer, which is not a TLegacyTestDevice; the reference cast would throw
  // std::bad_cast for it.
  TLegacyTestDevice& Device(int index) const { return dynamic_cast<TLegacyTestDevice&>(*mpChain->Device(index)); }
  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (int i = 0; i < mpChain->DeviceCount(); ++i) types.push_back(Utf8(mpChain->Device(i)->DeviceTypeName()));
    return types;
  }

  TPtr<TVelmoraDeviceChain> mpChain{new TVelmoraDeviceChain()};
  TPtr<TTrackMixerDevice> mpMixer{new TTrackMixerDevice()};
  bool mEnd = false;
};

TEST_F(LegacyDeviceChains, NameMaps) {
  // The mapping must be applied exactly once: "Compressor/Limiter" becomes "Compressor", and a
  // second pass would turn that into "Shaper". Names are matched with their case, so "compressor"
  // stays as it is, and unknown names pass through unchanged.
  const std::pair<const char*, const char*> devices[] = {
      {"Compressor", "Shaper"},
      {"Compressor/Limiter", "Compressor"},
      {"Distorsion", "Distortion"},
      {"StereoExpander", "Stereo Expander"},
      {"Filter2", "Filter 2"},
      {"*SendDevice", "#Send"},
      {"*LfoDevice", "*LFO"},
      {"*VstiAutomateDevice", "*Instr. Automation"},
      {"*MidiCCDevice", "*Instr. MIDI-CC"},
      {"Shaper", "Shaper"},
      {"compressor", "compressor"},
      {"VST: Foo", "VST: Foo"},
  };
  for (const auto& [stored, mapped] : devices) {
    EXPECT_EQ(mapped, Utf8(MapLegacyDeviceName(Text(stored)))) << stored;
  }
  struct TCase {
    const char* mDevice;
    const char* mStored;
    const char* mMapped;
  };
  // The device name given here is the mapped one, as "#Send" and "Stereo Expander" show. That
  // matters for "Post Gain": it becomes "Makeup" on today's "Compressor", stored as
  // "Compressor/Limiter", but keeps its name on "Shaper", which was stored as "Compressor".
  const TCase parameters[] = {
      {"Reverb", "Send", "Wet Mix"},
      {"mpReverb", "Send", "Wet Mix"},
      {"Delay", "Send", "Send"},
      {"Distortion", "Dry Out", "Dry Mix"},
      {"LofiMat", "Dry Out", "Dry Mix"},
      {"Distortion", "Wet Out", "Wet Mix"},
      {"LofiMat", "Wet Out", "Wet Mix"},
      {"Stereo Expander", "Amount", "Expand"},
      {"#Send", "DestSend", "Receiver"},
      {"Compressor", "Post Gain", "Makeup"},
      {"Shaper", "Post Gain", "Post Gain"},
      {"*LFO", "DestEffect", "Dest. Effect"},
      {"*LFO", "Parameter", "Dest. Parameter"},
      {"*LFO", "Reset", "Reset"},
      {"Filter 2", "Amount", "Amount"},
  };
  for (const TCase& test : parameters) {
    EXPECT_EQ(test.mMapped, Utf8(MapLegacyParameterName(Text(test.mDevice), Text(test.mStored))))
        << test.mDevice << " " << test.mStored;
  }
}

TEST_F(LegacyDeviceChains, EntriesFillTheMixerAndAppendTheMappedDevices) {
  // The flag at the start of a device block means switched off, so mpReverb with true comes out
  // inactive. The stored "Compressor" has to arrive as a Shaper.
  const TChunkBytes body = LegacyFiles::ChainBody(
      {{"Mixer", MixerChunk(0.25f, 0.5f)},
       {"Compressor", LegacyFiles::DeviceBlock(false, {{"Level", TParameterRecord::kValue, 0.75f}})},
       {"mpReverb", LegacyFiles::DeviceBlock(true, {{"Send", TParameterRecord::kValue, 0.5f}})},
       {"Delay", LegacyFiles::DeviceBlock(false, {{"Send", TParameterRecord::kValue, 0.5f}})}},
      LegacyFiles::TChainForm::kSized);
  ASSERT_EQ("", ReadChain(body));
  EXPECT_TRUE(mEnd);
  EXPECT_EQ(Types(), (std::vector<std::string>{"TrackVolPan", "Shaper", "mpReverb", "Delay"}));
  EXPECT_FLOAT_EQ(0.25f, mpMixer->mpPanning->Value());
  EXPECT_FLOAT_EQ(0.5f, mpMixer->mpVolume->Value());
  EXPECT_FLOAT_EQ(0.75f, Device(1).mpLevel->Value());
  EXPECT_TRUE(Device(1).IsActive());
  EXPECT_FALSE(Device(2).IsActive());
  // The device hears the record count before any record is read and is asked for its extra bytes
  // last.
  EXPECT_EQ(Device(1).mCalls, (std::vector<std::string>{"count 1", "extras"}));

  // Read again, a count of 1 leaves the mixer alone in the chain.
  ASSERT_EQ("",
            ReadChain(LegacyFiles::ChainBody({{"Mixer", MixerChunk(0.75f, 1.0f)}}, LegacyFiles::TChainForm::kSized)));
  EXPECT_EQ(Types(), (std::vector<std::string>{"TrackVolPan"}));
  EXPECT_FLOAT_EQ(0.75f, mpMixer->mpPanning->Value());
  // Counts of 0 or less read nothing more.
  for (const int32_t count : {0, -3}) {
    // The body is just the four bytes of the count, so reaching the end shows that nothing was
    // expected after them.
    ASSERT_EQ("", ReadChain(TChunkBytes().Int(count)));
    EXPECT_TRUE(mEnd);
  }
}

TEST_F(LegacyDeviceChains, ParameterRecordsFindTheirParameterByName) {
  const TMapping mapping{4, 74, 3, 0.25f, 0.75f, true};
  // The records stand in another order than the device's parameters, so matching by index would
  // fail. The unknown name has a mapping too, and the bytes of both must be consumed, or "Target"
  // would be read from the wrong place. "Level" asks for 5 and ends at 1, the top of its range.
  const TChunkBytes block = LegacyFiles::DeviceBlock(
      false,
      {{"Steps", TParameterRecord::kValue, 7.0f},                // index 4, stored at 1
       {"Pan", TParameterRecord::kValue, 0.125f, 1, mapping},    // index 2
       {"Unknown", TParameterRecord::kValue, 0.5f, 1, mapping},  // absorbed
       {"Target", TParameterRecord::kNonContinuous, 0.0f, 1, TMapping{1, 10, 0, 0.0f, 1.0f, false}},
       {"Level", TParameterRecord::kValue, 5.0f}},  // kept to its range
      TChunkBytes().Int(99));
  TLegacyTestDevice device(u"Delay");
  // Matches the four bytes of the 99 behind the records; the device takes them itself, so the read
  // can end at the file's end.
  device.mExtrasBytes = 4;
  // Gives "Level" a mapping beforehand, so that the check further down can show it being removed.
  device.mpLevel->AddDefaultMidiMapping(TMidiMapping::kControllers, 1, 1);
  const std::unique_ptr<TFile> file = Open(block.mBytes);
  ReadLegacyDevice(device, *file);
  EXPECT_EQ(file->Size(), file->Position());
  EXPECT_EQ(device.mCalls, (std::vector<std::string>{"count 5", "extras"}));
  EXPECT_FLOAT_EQ(7.0f, device.mpSteps->Value());
  EXPECT_FLOAT_EQ(0.125f, device.mpPan->Value());
  EXPECT_FLOAT_EQ(1.0f, device.mpLevel->Value());
  // An unmapped record clears the parameter's mappings.
  EXPECT_EQ(nullptr, device.mpLevel->FirstMidiMapping());
  const TMidiMapping* pPan = device.mpPan->FirstMidiMapping();
  ASSERT_NE(nullptr, pPan);
  // The stored kind 4 turns into this mode; MappingKindsBecomeControllerModes goes through the
  // other numbers.
  EXPECT_EQ(TMidiMapping::kRelativeSignedBit2, pPan->ControllerMode());
  EXPECT_EQ(74, pPan->CCNumberOrNote());
  EXPECT_EQ(3, pPan->Channel());
  EXPECT_FLOAT_EQ(0.25f, pPan->Min());
  EXPECT_FLOAT_EQ(0.75f, pPan->Max());
  EXPECT_TRUE(pPan->Inverse());
  ASSERT_NE(nullptr, device.mpTarget->FirstMidiMapping());
  EXPECT_EQ(TMidiMapping::kAbsolute7Bit, device.mpTarget->FirstMidiMapping()->ControllerMode());
  EXPECT_EQ(10, device.mpTarget->FirstMidiMapping()->CCNumberOrNote());
}

TEST_F(LegacyDeviceChains, MappingKindsBecomeControllerModes) {
  // Kinds 2 to 5 each have a relative mode of their own. The others tried, 0 and 1 as well as 6
  // and -1 from outside that range, fall back to the absolute 7-bit mode instead of failing.
  const std::pair<int32_t, int> kinds[] = {
      {0, TMidiMapping::kAbsolute7Bit},       {1, TMidiMapping::kAbsolute7Bit},
      {2, TMidiMapping::kRelativeSignedBit},  {3, TMidiMapping::kRelativeBinOffset},
      {4, TMidiMapping::kRelativeSignedBit2}, {5, TMidiMapping::kRelativeTwosComp},
      {6, TMidiMapping::kAbsolute7Bit},       {-1, TMidiMapping::kAbsolute7Bit},
  };
  for (const auto& [kind, mode] : kinds) {
    TLegacyTestDevice device(u"Delay");
    // Only the bytes of a mapping, without the record around them: the kind, controller 7, channel
    // 2, the range and the inverse flag.
    const std::unique_ptr<TFile> file = Open(LegacyFiles::Mapping({kind, 7, 2, 0.0f, 1.0f, false}).mBytes);
    ReadLegacyParameterMidiMapping(*file, *device.mpLevel);
    ASSERT_NE(nullptr, device.mpLevel->FirstMidiMapping());
    EXPECT_EQ(mode, device.mpLevel->FirstMidiMapping()->ControllerMode()) << kind;
  }
}

TEST_F(LegacyDeviceChains, TheOldLfoResetAndOwnChunks) {
  // The reset record with its mapping goes whole, even where a parameter
  // of the name is; "Level" after it is read.
  TChunkBytes block;
  // Written out by hand: the tag, the active state, and a count of 2 that includes the reset
  // record. The byte after each value tells whether a mapping follows, 1 for "Reset" and 0 for
  // "Level".
  block.Tag("DspDevice00").Byte(0).Int(2);
  block.String("Reset").Int(0).Float(1.0f).Byte(1).Append(LegacyFiles::Mapping({2, 1, 1, 0.0f, 1.0f, false}));
  block.String("Level").Int(0).Float(0.5f).Byte(0);
  for (const char16_t* name : {u"*LFO", u"Delay"}) {
    // With true the device has a "Reset" parameter. The same bytes then give two results: "*LFO"
    // leaves it at 0 and unmapped, while "Delay" takes the 1 and the mapping.
    TLegacyTestDevice device(name, true);
    const std::unique_ptr<TFile> file = Open(block.mBytes);
    ReadLegacyDevice(device, *file);
    EXPECT_EQ(file->Size(), file->Position());
    EXPECT_FLOAT_EQ(0.5f, device.mpLevel->Value());
    const bool lfo = device.BaseDisplayName() == TString(u"*LFO");
    EXPECT_FLOAT_EQ(lfo ? 0.0f : 1.0f, device.mpReset->Value());
    EXPECT_EQ(lfo, device.mpReset->FirstMidiMapping() == nullptr);
  }

  // Without the tag the device's own reader takes all of it.
  TLegacyTestDevice own(u"Delay");
  // The tag differs in its last digit only. Its 12 bytes and the 4 of the number make 16, and the
  // device is set to read all 16, so the legacy reader has to step back to the start of the tag
  // before it hands over.
  const std::unique_ptr<TFile> chunk = Open(TChunkBytes().Fixed("DspDevice01", 12).Int(2).mBytes);
  own.mChunkBytes = 16;
  ReadLegacyDevice(own, *chunk);
  EXPECT_EQ(own.mCalls, (std::vector<std::string>{"chunk"}));
  EXPECT_EQ(16, chunk->Position());

  // A count the rest of the file can't hold is refused before the device
  // prepares for it; a negative one reads no records.
  TLegacyTestDevice huge(u"Delay");
  // A count of 1073741824 with no bytes behind it. The empty call list shows that the refusal
  // comes before the device could make room for that many parameters.
  const std::unique_ptr<TFile> big = Open(TChunkBytes().Tag("DspDevice00").Byte(0).Int(1 << 30).mBytes);
  EXPECT_EQ("Unexpected end of file!", VelmoraTest::ThrownText([&] { ReadLegacyDevice(huge, *big); }));
  EXPECT_TRUE(huge.mCalls.empty());
  TLegacyTestDevice negative(u"Delay");
  const std::unique_ptr<TFile> none = Open(TChunkBytes().Tag("DspDevice00").Byte(0).Int(-4).mBytes);
  ReadLegacyDevice(negative, *none);
  // The negative count is still passed on to the device, and the extra bytes are still asked for,
  // so a device has to cope with a count below zero.
  EXPECT_EQ(negative.mCalls, (std::vector<std::string>{"count -4", "extras"}));
}

TEST_F(LegacyDeviceChains, PluginParameterRecordsByVersion) {
  struct TCase {
    int32_t mVersion;
    std::string mError;
  };
  // Versions 0 and 1 are both accepted and 2 is refused by name. Only the first record's version
  // changes; the second stays at 1, so the refusal must come from the first.
  for (const TCase& test : {TCase{0, ""}, TCase{1, ""}, TCase{2, "Unexpected DeviceParameterVersion"}}) {
    // A new plug-in device for each version, so parameters made by one read can't help the next.
    TPtr<TAudioPluginDevice> device(new TAudioPluginDevice());
    const TChunkBytes block = LegacyFiles::DeviceBlock(
        false,
        {{"Cutoff", TParameterRecord::kPlugin, 0.0f, test.mVersion, TMapping{3, 20, 1, 0.0f, 1.0f, false}},
         {"Depth", TParameterRecord::kPlugin, 0.0f, 1}},
        LegacyFiles::PluginState({0.5f, 0.25f}));
    const std::unique_ptr<TFile> file = Open(block.mBytes);
    EXPECT_EQ(test.mError, VelmoraTest::ThrownText([&] { ReadLegacyDevice(*device, *file); })) << test.mVersion;
    if (test.mError.empty()) {
      EXPECT_EQ(file->Size(), file->Position());
      // The records met the plug-in's own parameters, made for their count.
      EXPECT_EQ(3, device->ParameterCount());
    }
  }
}

TEST_F(LegacyDeviceChains, MissingDevicesAndEntriesOfAnotherSizeAreSkipped) {
  const TChunkBytes delay = LegacyFiles::DeviceBlock(false, {{"Level", TParameterRecord::kValue, 0.5f}});
  // Adds four bytes that the device doesn't read. The entry's size still leads to the next entry,
  // so the device stays in the chain with its level of 0.5 and only a message tells of the
  // mismatch.
  TChainEntry longer{"Delay", delay};
  longer.mData.Int(0);
  TChainEntry shorter{"mpReverb", delay};
  shorter.mSizeDelta = -2;
  const TChunkBytes body = LegacyFiles::ChainBody(
      {{"Mixer", MixerChunk(0.0f, 1.0f)},
       {"VST: Foo", TChunkBytes().Int(1).Int(2).Int(3)},
       longer,
       {"Nothing", TChunkBytes().Int(5)},
       {"Delay", LegacyFiles::DeviceBlock(false, {{"Level", TParameterRecord::kValue, 0.375f}})}},
      LegacyFiles::TChainForm::kSized);
  // Empties the message list, so that the comparison below sees only what this read reports.
  TakeMessages();
  ASSERT_EQ("", ReadChain(body));
  EXPECT_TRUE(mEnd);
  // Two of the four entries after the mixer could not be made. The last "Delay" with its own level
  // of 0.375 proves that reading found its place again after each skipped entry.
  EXPECT_EQ(Types(), (std::vector<std::string>{"TrackVolPan", "Delay", "Delay"}));
  EXPECT_FLOAT_EQ(0.5f, Device(1).mpLevel->Value());
  EXPECT_FLOAT_EQ(0.375f, Device(2).mpLevel->Value());
  const std::string error = "2: There was an error while trying to load the effect: ";
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::string>{error + "'VST: Foo'!", error + "'Delay'!", error + "'Nothing'!"}));

  // A plug-in is asked for under the plug-in category, in any case of the
  // prefix; other names under the effects.
  ListTestDevice("Audio/Effects/VST", u"Foo");
  // The first read has left its requests here, and the list below has to match exactly.
  mRequests.clear();
  ASSERT_EQ("", ReadChain(LegacyFiles::ChainBody({{"Mixer", MixerChunk(0.0f, 1.0f)},
                                                  {"vst: Foo", LegacyFiles::DeviceBlock(false, {})},
                                                  {"Compressor", LegacyFiles::DeviceBlock(false, {})}},
                                                 LegacyFiles::TChainForm::kSized)));
  EXPECT_EQ(Types(), (std::vector<std::string>{"TrackVolPan", "Foo", "Shaper"}));
  // The plug-in prefix is taken off the name and chooses the category, so "vst: Foo" asks for
  // plain "Foo". The effect is asked for under its mapped name, "Shaper".
  EXPECT_EQ(mRequests, (std::vector<std::string>{"Audio/Effects/VST: Foo", "Audio/Effects: Shaper"}));
  EXPECT_TRUE(TakeMessages().empty());

  // Sizes past the file's end fail.
  EXPECT_EQ("Unexpected end of file!",
            ReadChain(TChunkBytes().Int(1).String("Mixer").Int(1000).Append(MixerChunk(0.0f, 1.0f))));
}

TEST_F(LegacyDeviceChains, UnsizedEntriesAndDeviceMappingLists) {
  // Covers both list tags and the entry that sets none, with lists of different lengths and with
  // true and false in them. The lists aren't checked one by one: the third device's level of 0.125
  // and the end of the file show that each list was consumed in full.
  TChainEntry first{"Delay", LegacyFiles::DeviceBlock(false, {{"Level", TParameterRecord::kValue, 0.5f}})};
  first.mMappingListTag = "MIDIMapping01";
  first.mMappingList = {true, false, true};
  TChainEntry second{"Delay", LegacyFiles::DeviceBlock(false, {{"Level", TParameterRecord::kValue, 0.25f}})};
  second.mMappingListTag = "MIDIMapping00";
  second.mMappingList = {true};
  TChainEntry third{"Delay", LegacyFiles::DeviceBlock(false, {{"Level", TParameterRecord::kValue, 0.125f}})};
  third.mMappingList = {false, true};
  ASSERT_EQ("", ReadChain(LegacyFiles::ChainBody({{"Mixer", MixerChunk(0.0f, 1.0f)}, first, second, third},
                                                 LegacyFiles::TChainForm::kSizedWithMappings),
                          LegacyFiles::TChainForm::kSizedWithMappings));
  EXPECT_TRUE(mEnd);
  ASSERT_EQ(4, mpChain->DeviceCount());
  EXPECT_FLOAT_EQ(0.125f, Device(3).mpLevel->Value());
  EXPECT_TRUE(TakeMessages().empty());

  // A device that is not there stands as a count and its bytes.
  TChunkBytes body;
  // The mixer's data follows its name directly, without a size. For "Nothing" the 6 and its six
  // letters are what lets the reader step over it to "Delay".
  body.Int(3).String("Mixer").Append(MixerChunk(0.0f, 1.0f));
  body.String("Nothing").Int(6).Fixed("abcdef", 6);
  body.String("Delay").Append(LegacyFiles::DeviceBlock(false, {{"Level", TParameterRecord::kValue, 0.75f}}));
  ASSERT_EQ("", ReadChain(body, LegacyFiles::TChainForm::kUnsized));
  EXPECT_TRUE(mEnd);
  EXPECT_EQ(Types(), (std::vector<std::string>{"TrackVolPan", "Delay"}));
  EXPECT_FLOAT_EQ(0.75f, Device(1).mpLevel->Value());
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::string>{"2: There was an error while trying to load the effect: 'Nothing'!"}));
}

TEST_F(LegacyDeviceChains, TheImportPlacesTheChainByTheFlag) {
  // Lists a device under the name "Reverb" that the fixture doesn't provide, made by the given
  // function.
  ListTestDevice(
      "Audio/Effects", u"Reverb", [] { return TPtr<TFilterDevice>(new TReverbTestDevice()); }, u"TReverbTestDevice");
  mpSong->SetNumberOfTracks(2, 1);
  Write("Echo.vmt", LegacyFiles::ChainFile(
                        {{"Mixer", MixerChunk(0.0f, 1.0f)},
                         {"Reverb", LegacyFiles::DeviceBlock(false, {{"Level", TParameterRecord::kValue, 0.5f}})}}));
  const auto last = [](const TFilterDeviceContainer& chain) {
    return Utf8(chain.Device(chain.DeviceCount() - 1)->DeviceTypeName());
  };
  TFilterDeviceContainer& track = *mpSong->SelectedTrack()->TrackDeviceChain();
  // A new track's chain isn't empty, so later checks count from this number. The file has a mixer
  // and one effect, yet the chain grows by one only, as the mixer entry adds no device.
  const int trackDevices = track.DeviceCount();
  ASSERT_TRUE(Handler().ImportLegacyDeviceChain(Folder(), Text("Echo.vmt"), true));
  EXPECT_EQ(trackDevices + 1, track.DeviceCount());
  EXPECT_EQ("Reverb", last(track));
  EXPECT_FLOAT_EQ(0.5f, dynamic_cast<TTestDevice&>(*track.Device(track.DeviceCount() - 1)).mpLevel->Value());

  // Through the dispatcher, into the selected sample chain.
  ASSERT_TRUE(Handler().Load(Folder(), Text("Echo.vmt"), kFileKindDetect, {.mTrackChain = false}));
  // Taken after the load, and used again below to show that failed imports leave this same chain
  // as it is.
  const TSampleFilterDeviceChain* pSamples = Instrument().SampleGenerator().SelectedDeviceChain();
  ASSERT_NE(nullptr, pSamples);
  EXPECT_EQ("Reverb", last(*pSamples));
  // Still one more than at the start: the second import went to the sample chain alone.
  EXPECT_EQ(trackDevices + 1, track.DeviceCount());

  // A file that ends inside its last device changes neither chain, nor
  // does one that counts more devices than a chain may take (refused
  // before any is made: the count alone is enough).
  const TChunkBytes level = LegacyFiles::DeviceBlock(false, {{"Level", TParameterRecord::kValue, 0.25f}});
  std::vector<uint8_t> shortFile =
      LegacyFiles::ChainFile({{"Mixer", MixerChunk(0.0f, 1.0f)}, {"Reverb", level}, {"Reverb", level}});
  // The first "Reverb" stays whole and only the last one is cut, so the failure comes after a
  // device could already have been read.
  shortFile.resize(shortFile.size() - 2);
  Write("Short.vmt", shortFile);
  TChunkBytes crowded;
  // Just the tag and the count, no entries. If the limit of 256 weren't checked first, the error
  // would be about the end of the file instead.
  crowded.Tag("VMSTRFX0").Int(1000000);
  Write("Crowded.vmt", crowded.mBytes);
  const int sampleDevices = pSamples->DeviceCount();
  const std::pair<const char*, const char*> kBadFiles[] = {
      {"Short.vmt", "Unexpected end of file!"},
      {"Crowded.vmt", "The DSP chain holds 1000000 devices, more than the 256 a chain may take"},
  };
  for (const auto& [name, error] : kBadFiles) {
   for (const bool intoTrack : {true, false}) {
    SCOPED_TRACE(testing::Message() << name << " " << intoTrack);
    // Each round compares the complete message list, so messages of the round before have to go
    // first.
    TakeMessages();
    EXPECT_FALSE(Handler().ImportLegacyDeviceChain(Folder(), Text(name), intoTrack));
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"0: Trying to load a DSP Chain...",
                                                        std::string("2: Loading failed with the error:\n") + error + "."}));
    EXPECT_EQ(trackDevices + 1, track.DeviceCount());
    // Count and level together show that the old last device is still there, neither replaced nor
    // followed by a new one.
    EXPECT_FLOAT_EQ(0.5f, dynamic_cast<TTestDevice&>(*track.Device(track.DeviceCount() - 1)).mpLevel->Value());
    ASSERT_EQ(sampleDevices, pSamples->DeviceCount());
    EXPECT_FLOAT_EQ(0.5f, dynamic_cast<TTestDevice&>(*pSamples->Device(pSamples->DeviceCount() - 1)).mpLevel->Value());
   }
  }
}

}  // namespace

}  // namespace velmora
