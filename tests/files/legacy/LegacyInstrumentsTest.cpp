/*
 * Each test fills a record struct, has the writer helpers turn it into bytes in memory, reads
 * those bytes back through the legacy readers and compares the resulting instrument model with
 * hand-worked values. Most go through the fixture's ReadFile, which picks the reader by the file
 * tag and leaves the instrument in mpRead and the end-of-file check in mEnd. A few call the
 * lower-level functions directly, for the first generation's records, delta coded samples and
 * plain conversions. The last test runs the whole import from files on disk and also checks
 * messages and the upgraded result.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "files/LegacyBinaryFiles.h"
#include "files/legacy/LegacyTestSupport.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/Envelope.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSplitMapping.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using LegacyFiles::TChunkBytes;
using LegacyFiles::TEnvelopeBlock;
using LegacyFiles::TEnvelopeRecord;
using LegacyFiles::TGeneration;
using LegacyFiles::TInstrumentRecord;
using LegacyFiles::TSampleEntry;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The value tells both the frame and the channel: left is frame * 100 - 1000, right is frame *
// -50. Frame 299 gives 28900 on the left, frame 279 gives -13950 on the right. Left values fit 16
// bits up to frame 337 (32700) and wrap at the cast beyond that, so checks on longer ramps should
// stay below it.
TSampleEntry Ramp(const std::string& name, int frames, int channels = 1) {
  TSampleEntry sample;
  sample.mName = name;
  sample.mChannels = channels;
  for (int i = 0; i < frames; ++i) {
    sample.mLeft.push_back(int16_t(i * 100 - 1000));
    // For one channel mRight stays empty.
    if (channels == 2) sample.mRight.push_back(int16_t(-i * 50));
  }
  return sample;
}

// Keeps the result of the latest ReadFile for the checks that follow. Each ReadFile replaces
// mpRead, so references taken with Read, Set or Modulation belong to the earlier instrument and
// have to be fetched again after another read.
class LegacyInstruments : public LegacyFilesTest {
 protected:
  // The modulation devices are listed as the plug-in lists them.
  LegacyInstruments() { RegisterSampleModulationDeviceTypes(); }

  // Reads the record and what the file tag puts behind it into a new
  // instrument; the error text, empty on success.
  std::string ReadFile(const std::string& tag, const TInstrumentRecord& record,
                       const TEnvelopeBlock& envelopes = TEnvelopeBlock()) {
    const std::vector<uint8_t> bytes = LegacyFiles::InstrumentFile(tag, record, envelopes);
    const std::unique_ptr<TFile> file = Open(bytes);
    // Reading the tag moves the file past it, so the chosen reader starts at the record itself.
    const TLegacyInstrumentFileReader readBody = LegacyInstrumentFileReader(ReadLegacyFileTag(*file));
    // ASSERT_TRUE can't be used here because it returns without a value, and this function returns
    // a string. The null check inside the lambda covers the case where no reader was found.
    EXPECT_TRUE(readBody) << tag;
    // Made before the read, so that a test can still look at the instrument after the reader has
    // thrown.
    mpRead = new TVelmoraInstrument();
    return VelmoraTest::ThrownText([&] {
      if (readBody) readBody(*mpRead, *file);
      // Not reached when the reader throws, so mEnd says something about a read only if its error
      // text was empty.
      mEnd = file->Position() == file->Size();
    });
  }
  TSample& Read(int index) const { return *mpRead->SampleGenerator().Sample(index); }
  TSampleModulationSet& Set() const { return *mpRead->SampleGenerator().ModulationSet(0); }
  // The index counts the set's mixer as 0, so the device of envelope record n is Modulation(n +
  // 1). The cast to a reference throws std::bad_cast for a device of another type, which fails the
  // test instead of going on with a bad pointer.
  TSampleCompatibilityModulationDevice& Modulation(int index) const {
    return dynamic_cast<TSampleCompatibilityModulationDevice&>(*Set().Device(index));
  }
  // The named outputs stay in place until the fixture is destroyed or another call replaces them.
  // Call this before ReadFile when a test expects an output index to become a name.
  void StartMidi(const std::vector<const char*>& outputs) { mMidi.emplace(outputs); }

  TPtr<TVelmoraInstrument> mpRead;
  bool mEnd = false;
  std::optional<VelmoraTest::TScopedMidiOutputs> mMidi;
};

TEST_F(LegacyInstruments, EveryRecordHoldsSixteenSamples) {
  for (const char* tag : {"VMSINST4", "VMSINST3", "VMSINST2"}) {
    TInstrumentRecord record;
    // The record's generation has to match the file tag, since the tag alone decides which reader
    // parses the bytes.
    record.mGeneration = std::string(tag) == "VMSINST4" ? TGeneration::kThird : TGeneration::kSecond;
    record.mName = "Strings";
    ASSERT_EQ("", ReadFile(tag, record)) << tag;
    EXPECT_TRUE(mEnd) << tag;
    // The record fills no entry, so the count of 16 comes from the format and not from the samples
    // in use.
    EXPECT_EQ(16, mpRead->SampleGenerator().SampleCount()) << tag;
    EXPECT_EQ("Strings", Utf8(mpRead->Name().Value())) << tag;
    EXPECT_FALSE(Read(0).HasSampleData()) << tag;
  }
}

TEST_F(LegacyInstruments, SampleEntriesAndTheirData) {
  for (const TGeneration generation : {TGeneration::kThird, TGeneration::kSecond}) {
    TInstrumentRecord record;
    record.mGeneration = generation;
    // Stored once for the whole record, yet checked below on the sample, where the model keeps it.
    record.mNewNoteAction = 2;
    TSampleEntry mono = Ramp("Mono", 300);
    mono.mVolume = 0.5f;
    mono.mPanning = 0.25f;
    mono.mFinetune = -20;
    mono.mBaseNote = 60;
    mono.mBeatSync = true;
    mono.mBeatSyncLines = 32;
    mono.mLoopMode = 1;
    mono.mLoopStart = 10;
    mono.mLoopEnd = 200;
    mono.mRateFactor = 0.5f;
    // Entries 1 and 3 are filled and 0 and 2 left out, so the test fails if data is handed out by
    // order instead of by entry.
    record.mSamples[1] = mono;
    record.mSamples[3] = Ramp("Stereo", 280, 2);
    const std::string tag = generation == TGeneration::kThird ? "VMSINST4" : "VMSINST3";
    SCOPED_TRACE(tag);
    ASSERT_EQ("", ReadFile(tag, record));
    EXPECT_TRUE(mEnd);
    TSample& first = Read(1);
    EXPECT_EQ("Mono", Utf8(first.Name().Value()));
    EXPECT_FLOAT_EQ(0.5f, first.Volume().Value());
    // Only the third generation brings the 0.25 through. For the second generation the sample
    // stays at the centre, 0.5.
    EXPECT_FLOAT_EQ(generation == TGeneration::kThird ? 0.25f : 0.5f, first.Panning().Value());
    EXPECT_EQ(-20, first.Finetune().Value());
    EXPECT_EQ(60, first.BaseNoteLegacy().Value());
    EXPECT_TRUE(first.BeatSyncIsActive().Value());
    EXPECT_EQ(32, first.BeatSyncLines().Value());
    EXPECT_EQ(1, first.LoopMode().Value());
    EXPECT_EQ(10u, first.LoopStart().Value());
    EXPECT_EQ(200u, first.LoopEnd().Value());
    EXPECT_EQ(2, first.NewNoteAction().Value());
    ASSERT_TRUE(first.HasSampleData());
    // The rate factor scales 44100 Hz, so 0.5 gives 22050. The stereo sample keeps its default
    // factor and comes out at 44100.
    EXPECT_EQ(22050, first.Buffer()->SampleRate());
    EXPECT_EQ(300, first.Buffer()->FrameCount());
    EXPECT_FLOAT_EQ(-1000.0f, first.Buffer()->ChannelData(0)[0]);
    // The last frame: 299 * 100 - 1000 = 28900. The buffer holds floats on the scale of 16-bit
    // values, not in -1 to 1.
    EXPECT_FLOAT_EQ(28900.0f, first.Buffer()->ChannelData(0)[299]);
    TSample& second = Read(3);
    ASSERT_EQ(2, second.Buffer()->ChannelCount());
    EXPECT_EQ(44100, second.Buffer()->SampleRate());
    // All of channel 1, then all of channel 2.
    EXPECT_FLOAT_EQ(26900.0f, second.Buffer()->ChannelData(0)[279]);
    EXPECT_FLOAT_EQ(-13950.0f, second.Buffer()->ChannelData(1)[279]);
    EXPECT_FALSE(Read(0).HasSampleData());
    EXPECT_FALSE(Read(2).HasSampleData());
  }
}

// With the panning left out the sample must come back centred, whatever the entry says. Volume,
// frame count and the end of the file show that the fields behind the gap are still read from
// their right places.
TEST_F(LegacyInstruments, ARecordWithoutTheTagHasNoPanning) {
  TInstrumentRecord record;
  record.mWithPanning = false;
  TSampleEntry sample = Ramp("Plain", 20);
  sample.mPanning = 0.75f;
  sample.mVolume = 0.25f;
  record.mSamples[0] = sample;
  ASSERT_EQ("", ReadFile("VMSINST4", record));
  EXPECT_TRUE(mEnd);
  EXPECT_FLOAT_EQ(0.5f, Read(0).Panning().Value());
  EXPECT_FLOAT_EQ(0.25f, Read(0).Volume().Value());
  EXPECT_EQ(20, Read(0).Buffer()->FrameCount());
}

// Choices beyond the last one are pulled back to it. The limit is taken from the model's own list
// of names, so the test holds when a mode is added there.
TEST_F(LegacyInstruments, OutOfRangeChoicesKeepToTheirNames) {
  TInstrumentRecord record;
  record.mNewNoteAction = 99;
  TSampleEntry sample = Ramp("Odd", 10);
  sample.mLoopMode = 200;
  record.mSamples[0] = sample;
  ASSERT_EQ("", ReadFile("VMSINST4", record));
  TList<TString> loopModes;
  Read(0).LoopMode().ValueNames(loopModes);
  TList<TString> actions;
  Read(0).NewNoteAction().ValueNames(actions);
  EXPECT_EQ(loopModes.Count() - 1, Read(0).LoopMode().Value());
  EXPECT_EQ(actions.Count() - 1, Read(0).NewNoteAction().Value());
}

TEST_F(LegacyInstruments, SplitMapAndGenerators) {
  StartMidi({"Synth A", "Synth B"});
  TInstrumentRecord record;
  record.mSplitMap.fill(0);
  // Split map entries are limited to the sixteen samples: -3 becomes 0, 40 becomes 15, and 7 is
  // kept.
  record.mSplitMap[0] = -3;
  record.mSplitMap[100] = 40;
  record.mSplitMap[50] = 7;
  // The stored channel 1 reads back as 0, output index 1 picks "Synth B", and base note 36 becomes
  // a transpose of 48 - 36 = 12.
  record.mMidi = {true, 1, 1, 20, 5, 2, 36, 100};
  record.mPlugin.mPresent = true;
  record.mPlugin.mTag = "Vsti02";
  // Channels are stored from 1 and kept from 0, so 3 reads back as 2.
  record.mPlugin.mChannel = 3;
  record.mPlugin.mBaseNote = 48;
  record.mPlugin.mVolume = 0.5f;
  record.mPlugin.mAutoSuspend = true;
  record.mPlugin.mName = "VST: Missing";
  // The data is its size, 3, followed by that many bytes. No device is listed under the plug-in's
  // name, so the bytes have to be passed over for the reader to reach the end of the file.
  record.mPlugin.mData = TChunkBytes().Int(3).Fixed("abc", 3);
  ASSERT_EQ("", ReadFile("VMSINST4", record));
  EXPECT_TRUE(mEnd);
  int map[TVelmoraInstrument::kLegacySplitMapSize] = {};
  mpRead->LegacySplitMap(map);
  EXPECT_EQ(0, map[0]);
  EXPECT_EQ(7, map[50]);
  EXPECT_EQ(15, map[100]);
  const TInstrumentMidiGenerator& midi = mpRead->MidiGenerator();
  EXPECT_EQ(0, const_cast<TInstrumentMidiGenerator&>(midi).Channel().Value());
  EXPECT_EQ("Synth B", Utf8(midi.DeviceName()));
  EXPECT_EQ(12, const_cast<TInstrumentMidiGenerator&>(midi).Transpose().Value());
  EXPECT_EQ(20, const_cast<TInstrumentMidiGenerator&>(midi).Delay().Value());
  EXPECT_EQ(100, const_cast<TInstrumentMidiGenerator&>(midi).Length().Value());
  TInstrumentPluginGenerator& plugin = mpRead->PluginGenerator();
  EXPECT_EQ(2, plugin.Channel().Value());
  EXPECT_EQ(0, plugin.Transpose().Value());
  EXPECT_FLOAT_EQ(0.5f, plugin.Volume().Value());
  EXPECT_TRUE(plugin.AutoSuspend().Value());
  // The plug-in could not be made, yet its channel, transpose, volume and suspend settings above
  // are kept.
  EXPECT_EQ(nullptr, plugin.PluginDevice());

  // An output index of -1 or of the device count leaves the name.
  for (const int32_t device : {-1, 2}) {
    // Each pass reads into a new instrument, so the name set by the read above can't linger and
    // hide a failure.
    record.mMidi.mDevice = device;
    ASSERT_EQ("", ReadFile("VMSINST4", record));
    EXPECT_FALSE(mpRead->MidiGenerator().HasDeviceName()) << device;
  }
}

// The extremes of a stored int32 as base notes and LFO modes: under the
// sanitizers an overflow in the arithmetic on them aborts.
TEST_F(LegacyInstruments, ExtremeBaseNotesAndLfoModesStayInRange) {
  constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
  constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
  // The transpose is 48 minus the base note, with the note held to 0 to 127 first: 127 and the
  // highest int both give -79, the lowest int gives 48 - 0 = 48. Without that limit, 48 minus the
  // lowest int would overflow.
  const std::pair<int32_t, int> transposes[] = {{48, 0}, {36, 12}, {127, -79}, {kHighest, -79}, {kLowest, 48}};
  for (const auto& [baseNote, transpose] : transposes) EXPECT_EQ(transpose, LegacyTransposeFromBaseNote(baseNote));

  TInstrumentRecord record;
  record.mMidi.mPresent = true;
  record.mMidi.mBaseNote = kLowest;
  record.mPlugin.mPresent = true;
  record.mPlugin.mTag = "Vsti01";
  record.mPlugin.mBaseNote = kLowest;
  record.mPlugin.mName = "VST: Missing";
  record.mPlugin.mData = TChunkBytes().Int(0);
  TEnvelopeBlock block;
  block.mRecords[1].mLfo1Mode = kLowest;
  block.mRecords[1].mLfo2Mode = kHighest;
  block.mRecords[3].mLfo1Mode = kLowest;
  ASSERT_EQ("", ReadFile("VMSINST4", record, block));
  EXPECT_EQ(48, mpRead->MidiGenerator().Transpose().Value());
  EXPECT_EQ(48, mpRead->PluginGenerator().Transpose().Value());
  // Behind the set's mixer: panning, then cutoff.
  EXPECT_EQ(kLowest, Modulation(2).Lfo1Mode().Value());
  // The LFO mode is kept as the stored value minus one. The lowest int has nothing below it and
  // therefore stays as it is, as the checks on both sides of this one show.
  EXPECT_EQ(kHighest - 1, Modulation(2).Lfo2Mode().Value());
  EXPECT_EQ(kLowest, Modulation(4).Lfo1Mode().Value());
}

TEST_F(LegacyInstruments, PluginBlocksByTheirTags) {
  // Lists a device under the name the record asks for, so this test gets a real plug-in device
  // where the split map test gets none.
  ListTestDevice("Audio/Generators/VST", u"Synth", [] { return TPtr<TFilterDevice>(new TAudioPluginDevice()); },
                 u"TAudioPluginDevice");
  TInstrumentRecord record;
  record.mPlugin.mPresent = true;
  record.mPlugin.mName = "VST: Synth";
  record.mPlugin.mData = LegacyFiles::DeviceBlock(false, {}, LegacyFiles::PluginState({0.5f}));
  // The sample is stored behind the plug-in block. Its 8 frames come back only if the reader
  // leaves the block at the right place.
  record.mSamples[0] = Ramp("After", 8);
  for (const char* tag : {"Vsti01", "Vsti02", "Vsti03", ""}) {
    record.mPlugin.mTag = tag;
    // Drops what is still queued, so the check below sees the messages of this read alone.
    TakeMessages();
    ASSERT_EQ("", ReadFile("VMSINST4", record)) << tag;
    EXPECT_TRUE(mEnd) << tag;
    EXPECT_NE(nullptr, mpRead->PluginGenerator().PluginDevice()) << tag;
    EXPECT_EQ(8, Read(0).Buffer()->FrameCount()) << tag;
    EXPECT_TRUE(TakeMessages().empty()) << tag;
  }
  // One request for each of the four reads. The failed or aliased reads further down are not part
  // of this count.
  EXPECT_EQ(mRequests, std::vector<std::string>(4, "Audio/Generators/VST: Synth"));

  // A block that does not end at its size is realigned, with a message.
  record.mPlugin.mTag = "Vsti02";
  // Adds four bytes behind the state that the plug-in reads. The device data is shared by the
  // reads above, so this has to come after them.
  record.mPlugin.mData.Int(0);
  record.mPlugin.mSizeDelta = 0;
  ASSERT_EQ("", ReadFile("VMSINST4", record));
  EXPECT_TRUE(mEnd);
  EXPECT_EQ(8, Read(0).Buffer()->FrameCount());
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"2: There was an error while trying to load the instrument: "
                                                      "'VST: Synth'! Check carefully if it works correctly."}));

  // An alias ends the block before the name.
  record.mPlugin.mTag = "Vsti03";
  record.mPlugin.mAlias = 5;
  // The reads above have filled the list. Emptied here, it shows that an aliased plug-in asks for
  // no device at all.
  mRequests.clear();
  ASSERT_EQ("", ReadFile("VMSINST4", record));
  EXPECT_TRUE(mEnd);
  EXPECT_EQ(5, mpRead->PluginGenerator().AliasInstrumentIndex().Value());
  EXPECT_EQ(nullptr, mpRead->PluginGenerator().PluginDevice());
  EXPECT_TRUE(mRequests.empty());
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(LegacyInstruments, TheFirstGenerationDerivesItsSplitMap) {
  TInstrumentRecord record;
  record.mGeneration = TGeneration::kFirst;
  record.mName = "Old";
  record.mSamples[2] = Ramp("Two", 4);
  record.mPlugin.mPresent = true;
  record.mPlugin.mTag = "Vsti01";
  record.mPlugin.mName = "Nothing";
  record.mPlugin.mData = TChunkBytes().Int(2).Int16(0);
  // The bare record, with no file tag and no envelopes around it, as the reader below is called
  // directly and not picked by a tag.
  TChunkBytes bytes = LegacyFiles::InstrumentRecord(record);
  const std::unique_ptr<TFile> file = Open(bytes.mBytes);
  mpRead = new TVelmoraInstrument();
  // Takes what the record says about each sample. The model's sample gets no data from this
  // reader: slot 2 knows its 4 frames, while the split map below still sees an instrument without
  // data.
  TLegacySlotTable slots;
  ReadLegacyInstrumentV0(*mpRead, *file, slots, true);
  EXPECT_EQ(file->Size(), file->Position());
  EXPECT_TRUE(slots[2].mPresent);
  EXPECT_EQ(4, slots[2].mFrames);
  EXPECT_EQ("Old", Utf8(mpRead->Name().Value()));
  // No sample holds data yet: every note plays sample 0.
  int map[TVelmoraInstrument::kLegacySplitMapSize] = {};
  mpRead->LegacySplitMap(map);
  EXPECT_EQ(0, map[119]);
  // From here on sample 2 counts for the split, which is why the lookup gives another answer than
  // the map taken above.
  ASSERT_TRUE(Read(2).CreateSampleData(4, 1, 16, 44100));
  Read(2).BaseNoteLegacy().SetValue(60);
  // A sample with data plays from its base note upwards: 59 is below 60 and falls to sample 0, 60
  // plays sample 2.
  EXPECT_EQ(0, LegacySampleIndexForNote(*mpRead, 59));
  EXPECT_EQ(2, LegacySampleIndexForNote(*mpRead, 60));
}

TEST_F(LegacyInstruments, SampleDataTheModelCannotHoldOrTheFileLacks) {
  TInstrumentRecord record;
  TSampleEntry huge = Ramp("Huge", 0);
  // One frame more than a sample may have, with no data written behind it. The reader reports the
  // sample and goes on, and then runs out of file.
  huge.mStoredFrames = int32_t(TSample::kMaxFrames + 1);
  record.mSamples[3] = huge;
  TakeMessages();
  // The data is skipped: the envelope block is not where it was.
  EXPECT_EQ("Unexpected end of file!", ReadFile("VMSINST4", record));
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::string>{"2: Out of memory! Could not load the sample of split 3!"}));
  EXPECT_FALSE(Read(3).HasSampleData());

  // A count the rest of the file can't hold fails before data is made.
  TSampleEntry missing = Ramp("Missing", 0);
  missing.mStoredFrames = 100000000;
  record.mSamples[3] = missing;
  EXPECT_EQ("Unexpected end of file!", ReadFile("VMSINST4", record));
  // Both reads end with the same error text. The missing message is what tells this early failure
  // from the one above.
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_FALSE(Read(3).HasSampleData());
}

TEST_F(LegacyInstruments, DeltaSamplesAndRates) {
  // Each stored value is the difference to the one before, so decoding is a running sum in place:
  // 100, 100 + 100 = 200, 200 - 300 = -100, -100 + 32767 = 32667, and 32668.
  std::vector<int16_t> values{100, 100, -300, 32767, 1};
  DecodeLegacyDeltaSamples(values.data(), int64_t(values.size()));
  EXPECT_EQ(values, (std::vector<int16_t>{100, 200, -100, 32667, 32668}));
  // The sum wraps within 16 bits: 32767 + 1 gives -32768. Clamping here would shift all the values
  // that follow.
  std::vector<int16_t> wrapping{32767, 1};
  DecodeLegacyDeltaSamples(wrapping.data(), 2);
  EXPECT_EQ(wrapping, (std::vector<int16_t>{32767, -32768}));

  // A factor of 0 can't be a rate and falls back to 44100. The others multiply 44100.
  const std::pair<float, int> rates[] = {{0.5f, 22050}, {1.0f, 44100}, {2.0f, 88200}, {0.0f, 44100}};
  for (const auto& [factor, rate] : rates) EXPECT_EQ(rate, LegacySampleRate(factor)) << factor;

  TInstrumentRecord record;
  record.mSamples[0] = Ramp("Delta", 6, 2);
  const std::unique_ptr<TFile> file = Open(LegacyFiles::DeltaSampleData(record).mBytes);
  TVelmoraInstrument instrument;
  TSample& sample = *instrument.SampleGenerator().InsertSample(0, false, false, 0);
  // Channel count, frame count and rate factor are passed in, because the delta data doesn't carry
  // them itself. They have to match the ramp made above.
  ReadLegacySongSample(sample, 2, 6, 1.0f, *file);
  EXPECT_EQ(file->Size(), file->Position());
  ASSERT_TRUE(sample.HasSampleData());
  // Frame 5 is the last one, so each channel's whole running sum has to be right: 5 * 100 - 1000 =
  // -500 and 5 * -50 = -250.
  EXPECT_FLOAT_EQ(-500.0f, sample.Buffer()->ChannelData(0)[5]);
  EXPECT_FLOAT_EQ(-250.0f, sample.Buffer()->ChannelData(1)[5]);
}

TEnvelopeRecord ActiveEnvelope(const std::vector<uint8_t>& points) {
  TEnvelopeRecord record;
  record.mActive = true;
  record.mPoints = points;
  return record;
}

TEST_F(LegacyInstruments, EnvelopeRecordsBecomeFiveDevices) {
  TEnvelopeBlock block;
  block.mTag = "InstrumentEnv01";
  // One byte per tick, where 255 means no point. A value is divided by 100 and held to 1: 150 at
  // tick 1 becomes 1.0, 50 at tick 2 becomes 0.5. The four bytes give a length of 4 with two
  // points.
  block.mRecords[0] = ActiveEnvelope({255, 150, 50, 255});
  block.mRecords[0].mCurve = 1;
  block.mRecords[0].mLoopStart = 1;
  block.mRecords[0].mLoopEnd = 2;
  // Beyond the last loop mode, so it reads back as 3.
  block.mRecords[0].mLoopMode = 9;
  block.mRecords[0].mSustain = true;
  block.mRecords[0].mSustainPosition = 2;
  block.mRecords[0].mDecay = 40;
  // Modes are lowered by one on reading: 2 becomes 1, and 0 becomes -1.
  block.mRecords[1].mLfo1Mode = 2;
  block.mRecords[1].mLfo2Mode = 0;
  block.mRecords[1].mFrequencies = {10, 20};
  block.mRecords[1].mAmplitudes = {30, 40};
  block.mRecords[1].mDephases = {50, 60};
  // The other way to store an envelope: a list of times and values with its own length and play
  // mode. Its values are taken as they are, without the division by 100.
  block.mRecords[2].mPointList = true;
  block.mRecords[2].mActive = true;
  block.mRecords[2].mListLength = 64;
  block.mRecords[2].mListMode = 1;
  block.mRecords[2].mListPoints = {{0, 0.25f}, {32, 0.75f}};
  // The follower settings end up in the device's auto amp part, with the second of the three, 6,
  // as the release.
  block.mRecords[3].mFollower = true;
  block.mRecords[3].mFollowerSettings = {5, 6, 7};
  block.mRecords[3].mLfo1Mode = 1;
  block.mRecords[3].mFrequencies = {11, 0};
  block.mFilterType = 3;
  ASSERT_EQ("", ReadFile("VMSINST4", TInstrumentRecord(), block));
  EXPECT_TRUE(mEnd);
  // Behind the set's mixer.
  ASSERT_EQ(6, Set().DeviceCount());
  // Device 0 is the mixer. The five behind it stand in the order of the records, so record and
  // target number agree.
  const int first = 1;
  for (int target = 0; target < 5; ++target) EXPECT_EQ(target, Modulation(first + target).Target());
  TSampleCompatibilityModulationDevice& volume = Modulation(first);
  const TEnvelope& points = volume.EnvelopeNodes();
  EXPECT_TRUE(volume.EnvelopeIsActive().Value());
  EXPECT_EQ(TEnvelope::kCurve, points.PlayMode());
  EXPECT_EQ(4, points.Length());
  ASSERT_EQ(2, points.PointCount());
  EXPECT_EQ(1, points.Point(0).mTime);
  EXPECT_FLOAT_EQ(1.0f, points.Point(0).mValue);
  EXPECT_EQ(2, points.Point(1).mTime);
  EXPECT_FLOAT_EQ(0.5f, points.Point(1).mValue);
  EXPECT_EQ(1, volume.EnvelopeLoopStart().Value());
  EXPECT_EQ(2, volume.EnvelopeLoopEnd().Value());
  EXPECT_EQ(3, volume.EnvelopeLoopMode().Value());
  EXPECT_TRUE(volume.EnvelopeSustainIsActive().Value());
  EXPECT_FLOAT_EQ(40.0f, volume.EnvelopeDecay()->Value());
  EXPECT_EQ(-1, volume.Lfo1Mode().Value());
  TSampleCompatibilityModulationDevice& panning = Modulation(first + 1);
  EXPECT_EQ(1, panning.Lfo1Mode().Value());
  EXPECT_EQ(-1, panning.Lfo2Mode().Value());
  EXPECT_FLOAT_EQ(20.0f, panning.Lfo2Frequency()->Value());
  EXPECT_FLOAT_EQ(30.0f, panning.Lfo1Amplitude()->Value());
  EXPECT_FLOAT_EQ(60.0f, panning.Lfo2Dephase()->Value());
  const TEnvelope& list = Modulation(first + 2).EnvelopeNodes();
  EXPECT_EQ(64, list.Length());
  EXPECT_EQ(TEnvelope::kPoints, list.PlayMode());
  ASSERT_EQ(2, list.PointCount());
  EXPECT_FLOAT_EQ(0.75f, list.Point(1).mValue);
  TSampleCompatibilityModulationDevice& cutoff = Modulation(first + 3);
  EXPECT_TRUE(cutoff.AutoAmpIsActive().Value());
  EXPECT_FLOAT_EQ(6.0f, cutoff.AutoAmpRelease()->Value());
  EXPECT_EQ(0, cutoff.Lfo1Mode().Value());
  EXPECT_FLOAT_EQ(11.0f, cutoff.Lfo1Frequency()->Value());
  EXPECT_EQ(4, Set().FilterType());
  EXPECT_EQ(2, Set().FilterBankVersion());
}

TEST_F(LegacyInstruments, FilterTypesByTheBlockTag) {
  struct TCase {
    const char* mFile;
    const char* mTag;
    int mFilterType;
    int mVersion;
  };
  // The same stored filter type, 3, is read by two different numberings: as 4 in filter bank 2 for
  // the third generation's files, as 9 in filter bank 1 for the older ones.
  const TCase cases[] = {
      {"VMSINST4", "InstrumentEnv01", 4, 2},
      {"VMSINST4", "InstrumentEnv00", 4, 2},
      {"VMSINST3", "", 9, 1},
      {"VMSINST2", "", 9, 1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.mFile) + " " + test.mTag);
    TEnvelopeBlock block;
    block.mTag = test.mTag;
    block.mFilterType = 3;
    // Record 4 has to be in use, otherwise the set drops the filter type and every row would read
    // 0.
    block.mRecords[4] = ActiveEnvelope({0, 100});
    TInstrumentRecord record;
    record.mGeneration = std::string(test.mFile) == "VMSINST4" ? TGeneration::kThird : TGeneration::kSecond;
    ASSERT_EQ("", ReadFile(test.mFile, record, block));
    EXPECT_TRUE(mEnd);
    EXPECT_EQ(test.mFilterType, Set().FilterType());
    EXPECT_EQ(test.mVersion, Set().FilterBankVersion());
  }
}

// Compatibility devices are reported once a record is active, but the filter type is kept only if
// a record that works on the filter is in use. A volume envelope alone leaves it at 0, while a
// follower on record 4 keeps the stored 3, read as 4.
TEST_F(LegacyInstruments, WhatASetKeepsDependsOnTheDevicesInUse) {
  TEnvelopeBlock unused;
  unused.mFilterType = 3;
  ASSERT_EQ("", ReadFile("VMSINST4", TInstrumentRecord(), unused));
  EXPECT_FALSE(Set().HasCompatibilityDevices());
  EXPECT_EQ(0, Set().FilterType());

  TEnvelopeBlock volumeOnly = unused;
  volumeOnly.mRecords[0] = ActiveEnvelope({50});
  ASSERT_EQ("", ReadFile("VMSINST4", TInstrumentRecord(), volumeOnly));
  EXPECT_TRUE(Set().HasCompatibilityDevices());
  EXPECT_EQ(0, Set().FilterType());

  TEnvelopeBlock follower = unused;
  follower.mRecords[4].mFollower = true;
  ASSERT_EQ("", ReadFile("VMSINST4", TInstrumentRecord(), follower));
  EXPECT_TRUE(Set().HasCompatibilityDevices());
  EXPECT_EQ(4, Set().FilterType());
}

TEST_F(LegacyInstruments, TheImportReplacesTheSelectedInstrumentOnlyOnSuccess) {
  TInstrumentRecord record;
  TSampleEntry low = Ramp("Low", 600);
  low.mBaseNote = 36;
  record.mSamples[0] = low;
  record.mSamples[1] = Ramp("High", 600);
  record.mSplitMap.fill(0);
  // Notes 0 to 59 stay on sample 0 and 60 to 119 go to sample 1, which gives the two key ranges
  // checked at the end.
  for (int note = 60; note < 120; ++note) record.mSplitMap[size_t(note)] = 1;
  std::vector<uint8_t> bytes = LegacyFiles::InstrumentFile("VMSINST4", record, TEnvelopeBlock());
  Write("Split.vmi", bytes);
  // Cut by five bytes at the end, so the import fails late, after most of the instrument has been
  // read.
  Write("Short.vmi", std::vector<uint8_t>(bytes.begin(), bytes.end() - 5));
  // A name to recognise the selected instrument by: it must survive the failed import and be gone
  // after the good one.
  Instrument().Name().SetValue(Text("Before"));
  TakeMessages();
  EXPECT_FALSE(Handler().ImportLegacyInstrument(Folder(), Text("Short.vmi")));
  EXPECT_EQ("Before", Utf8(Instrument().Name().Value()));
  // Only the last message is compared, as others may come before the error.
  EXPECT_EQ(TakeMessages().back(), "2: Loading failed with the error:\nUnexpected end of file!.");

  ASSERT_TRUE(Handler().ImportLegacyInstrument(Folder(), Text("Split.vmi")));
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"0: Attempting to load a Velmora Plexa instrument file...",
                                                      "0: Loading Velmora Plexa instrument -> Header...",
                                                      "0: Successfully loaded."}));
  TVelmoraInstrument& loaded = Instrument();
  // The name matches the file name without its extension. The record is given no name in this
  // test.
  EXPECT_EQ("Split", Utf8(loaded.Name().Value()));
  const TInstrumentSampleGenerator& generator = loaded.SampleGenerator();
  // The upgrade keeps the samples the split map plays.
  ASSERT_EQ(2, generator.SampleCount());
  EXPECT_EQ("Low", Utf8(generator.Sample(0)->Name().Value()));
  // The keyzones follow the split map.
  EXPECT_EQ(0, generator.Sample(0)->Mapping().NoteRange().mMin);
  EXPECT_EQ(59, generator.Sample(0)->Mapping().NoteRange().mMax);
  EXPECT_EQ(60, generator.Sample(1)->Mapping().NoteRange().mMin);
  EXPECT_EQ(119, generator.Sample(1)->Mapping().NoteRange().mMax);
  // The overviews were built from the data.
  TSample& high = *generator.Sample(1);
  ASSERT_FALSE(high.OverviewMaxima(0).IsEmpty());
  // The ramp rises over the first 256 frames, so their maximum is the value of frame 255, 24500.
  // It lies well before the point where the ramp wraps.
  EXPECT_EQ(int16_t(255 * 100 - 1000), high.OverviewMaxima(0)[0]);
}

}  // namespace

}  // namespace velmora
