/*
 * Serves both halves of fuzzing the older binary files: running a reader over an input, and
 * writing the seed files to start from. PrepareLegacyReaders has to run before the first input,
 * since it registers the document classes and devices and hooks EndReaders to the stop. After
 * that, ReadLegacyInput turns raw bytes into a file and passes it to the caller's reader, where a
 * TReadableException is an ordinary end. The seed functions fill plain records, have the file
 * writer turn them into bytes and save these under fixed names, sharing the small builders of the
 * anonymous namespace.
 */
#include "LegacyFileFuzzing.h"

#include "FuzzSupport.h"
#include "devices/compatibility/CompatibilityDevices.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "document/nodes/DocumentNode.h"
#include "files/legacy/LegacyFileWriter.h"
#include "foundation/files/File.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/DeviceModel.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/instrument/InstrumentModel.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SongModelClasses.h"

namespace velmora::VelmoraFuzz {

namespace {

// Every input shows its progress and failures: nobody reads them.
void Discard(void*, const TString&, TMessageKind) {}
// Only its address is used, passed along with Discard; the value is never read here.
int gPresenter = 0;

// Undoes the steps of PrepareLegacyReaders in reverse order, so the core document classes go last.
void EndReaders() {
  FinalizeTrackDeviceDocumentClasses();
  TPlayerDspDeviceFactory::Destroy();
  TPlayerPrefs::Destroy();
  FinalizeDeviceModel();
  UnregisterDocumentCoreClasses();
}

using namespace LegacyFiles;

TChunkBytes Mixer() { return TrackMixerChunk(0.25f, 0.75f, 10, 0); }

void WriteBytes(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
  WriteSeed(folder, name, bytes.data(), bytes.size());
}

// Makes a ramp, rising on the left and falling on the right. Left values fit 16 bits up to 110
// frames (109 * 300 = 32700); the callers use 64 at most. A mono sample leaves mRight empty, and
// the loop ends at the frame count.
TSampleEntry Sample(const char* name, int frames, int channels) {
  TSampleEntry sample;
  sample.mName = name;
  sample.mChannels = channels;
  for (int i = 0; i < frames; ++i) {
    sample.mLeft.push_back(int16_t(i * 300));
    if (channels == 2) sample.mRight.push_back(int16_t(-i * 200));
  }
  sample.mLoopMode = 1;
  sample.mLoopEnd = uint32_t(frames);
  return sample;
}

// Gives records 0 to 3 a different setup each (plain points, an LFO mode, a point list, a
// follower), so one block covers four forms. The listed points, at 0 and 8, lie within the list
// length of 16.
TEnvelopeBlock Envelopes(const std::string& tag) {
  TEnvelopeBlock block;
  block.mTag = tag;
  block.mRecords[0].mActive = true;
  block.mRecords[0].mPoints = {0, 100, 255, 50};
  block.mRecords[1].mLfo1Mode = 2;
  block.mRecords[2].mPointList = true;
  block.mRecords[2].mListLength = 16;
  block.mRecords[2].mListPoints = {{0, 0.5f}, {8, 1.0f}};
  block.mRecords[3].mFollower = true;
  block.mFilterType = 3;
  return block;
}

}  // namespace

void PrepareLegacyReaders() {
  // Comes first, so that messages from the steps below are discarded too.
  SetStatusViewMessagePresenter(&gPresenter, &Discard);
  RegisterDocumentCoreClasses();
  RegisterDeviceModelDocumentClasses();
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
  TPlayerPrefs::Create(false);
  TPlayerDspDeviceFactory::Create();
  RegisterSampleModulationDeviceTypes();
  RegisterTrackDeviceDocumentClasses();
  ProvideCompatibilityDevices();
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  // Hooked in only after all the setup above has run, so the stop never tears down half of it.
  OnStop(&EndReaders);
}

void ReadLegacyInput(const uint8_t* data, size_t size, const char* extension,
                     void (*read)(TFile& file)) {
  TString path;
  if (!WriteInputFile(data, size, extension, path)) return;
  // Declared before the file, so the GUI role is still held while the file is closed on return.
  TScopedThreadRole gui(kThreadRoleGui);
  TFile file(path);
  if (!file.Open(TFile::kRead)) return;
  // Only TReadableException counts as a refused input; an exception of another type leaves this
  // function and shows up as a failure.
  try {
    read(file);
  } catch (const TReadableException&) {
  }
}

void WriteLegacyChainSeeds(const std::string& folder) {
  // One parameter without a mapping and one with it, then the tagged extras that follow the
  // parameters.
  const TChunkBytes filter = DeviceBlock(
      false,
      {{"Cutoff", TParameterRecord::kValue, 90.0f},
       {"Type", TParameterRecord::kValue, 7.0f, 1, TMapping{4, 74, 1, 0.0f, 1.0f, true}}},
      TChunkBytes().Tag("Filter2DeviceExtras00").Byte(1));
  // Written field by field instead of through DeviceBlock; these bytes become the Compressor
  // entry.
  TChunkBytes shaper;
  shaper.Byte(1).Byte(0).Int(6000).Float(5.0f).Int(200).Int(20000).Float(0.9f);
  TChainEntry realigned{"Delay", DeviceBlock(true, {{"Unknown", TParameterRecord::kValue, 0.5f}})};
  // The Delay entry goes on for one more Int after its device block, so a reader has to go by the
  // entry's size to find what follows.
  realigned.mSizeDelta = 4;
  realigned.mData.Int(0);
  WriteBytes(
      folder, "effects.vmt",
      ChainFile({{"Mixer", Mixer()}, {"Compressor", shaper}, {"Filter2", filter}, realigned}));
  TChunkBytes lfo;
  // The Int of 2 counts the two parameter records below. In each, the byte after the value tells
  // whether a mapping follows: 1 for Reset, which has one, and 0 for DestEffect.
  lfo.Tag("DspDevice00").Byte(0).Int(2);
  lfo.String("Reset").Int(0).Float(1.0f).Byte(1).Append(Mapping({2, 1, 1, 0.0f, 1.0f, false}));
  lfo.String("DestEffect").Int(0).Float(1.0f).Byte(0);
  WriteBytes(folder, "meta.vmt",
             ChainFile({{"Mixer", Mixer()},
                        {"*LfoDevice", lfo},
                        {"VST: Missing", TChunkBytes().Int(1).Int(2)},
                        {"StereoExpander",
                         DeviceBlock(false, {{"Amount", TParameterRecord::kValue, 0.5f}})}}));
  // Every older device's own reader once, on bytes it need not like: the
  // entry's size realigns what it reads.
  std::vector<TChainEntry> every{{"Mixer", Mixer()}};
  // The names go into the file exactly as spelled, "Distorsion" included; changing a letter
  // changes which device the reader looks up.
  for (const char* name : {"Filter",         "Filter2",
                           "Filter 3",       "mpReverb",
                           "Compressor",     "Compressor/Limiter",
                           "Stutter",        "Comb Filter",
                           "Distorsion",     "Gate",
                           "LofiMat",        "Chorus",
                           "Flanger",        "Phaser",
                           "RingMod",        "*MidiCCDevice",
                           "*Formula",       "*SendDevice",
                           "*LfoDevice",     "*VstiAutomateDevice",
                           "StereoExpander", "Reverb",
                           "Delay"}) {
    TChunkBytes own;
    own.Byte(1).Byte(0).Int(2).Float(0.5f).Int(3).Float(1.0f).Int(0).Int(1).Byte(1).Float(0.25f);
    every.push_back({name, own});
  }
  WriteBytes(folder, "every.vmt", ChainFile(every));
}

void WriteLegacyInstrumentSeeds(const std::string& folder) {
  TInstrumentRecord third;
  third.mName = "Keys";
  // Splits the keyboard at note 60: entries 0 to 59 name sample 0 (Low), those from 60 up name
  // sample 1 (High).
  third.mSplitMap.fill(0);
  for (size_t note = 60; note < third.mSplitMap.size(); ++note) third.mSplitMap[note] = 1;
  third.mSamples[0] = Sample("Low", 64, 1);
  third.mSamples[1] = Sample("High", 48, 2);
  third.mMidi = {true, 2, 0, 10, 5, 1, 36, 100};
  third.mPlugin.mPresent = true;
  third.mPlugin.mTag = "Vsti03";
  third.mPlugin.mName = "VST: Missing";
  third.mPlugin.mData = TChunkBytes().Int(4).Int(0);
  WriteBytes(folder, "third.vmi", InstrumentFile("VMSINST4", third, Envelopes("InstrumentEnv01")));
  // Keeps the samples, split map and MIDI settings of the third generation; only the generation
  // and the plug-in tag change.
  TInstrumentRecord second = third;
  second.mGeneration = TGeneration::kSecond;
  second.mPlugin.mTag = "Vsti01";
  WriteBytes(folder, "second.vmi",
             InstrumentFile("VMSINST3", second, Envelopes("InstrumentEnv00")));
  // VMSINST2 goes out with the same second-generation record as second.vmi.
  WriteBytes(folder, "oldest.vmi", InstrumentFile("VMSINST2", second, Envelopes("")));
}

// Builds three songs, each from SmallestSong with sections replaced by index. Assigning only mBody
// keeps the section's name, while assigning a whole section also sets the name with its version.
// The patterns record is shared and changed along the way, so the order of the three songs
// matters.
void WriteLegacySongSeeds(const std::string& folder) {
  TInstrumentRecord keys;
  keys.mName = "Keys";
  keys.mSamples[0] = Sample("Low", 64, 1);
  keys.mSamples[1] = Sample("High", 48, 2);
  keys.mMidi = {true, 2, 0, 10, 5, 1, 36, 100};
  TTrackCells cells;
  // The outer lists are columns and the inner ones lines: two note columns and one effect column,
  // as the Lead track declares.
  cells.mNotes = {{{48, 0, 0x40, 0x95}, {}, {60, 0, 255, 0x91}}, {{}, {50, 1}}};
  cells.mEffects = {{{0xF0, 6}, {}, {0x0A, 0x20}}};
  // The newest forms: named patterns, tagged records, automation envelopes.
  TSongSections newest = SmallestSong();
  TPatternBody patterns;
  patterns.mTracks = {{.mName = "Lead", .mNoteColumns = 2, .mEffectColumns = 1}};
  patterns.mPatterns = {{"Intro", 4, {cells}}, {"Empty", 2, {{.mEmpty = true}}}};
  newest[1].mBody = PatternBody(patterns);
  // Three positions over two patterns, so pattern 0 comes twice.
  newest[2].mBody =
      SequenceBody({.mLength = 3, .mLoopStart = 0, .mLoopEnd = 1, .mPatterns = {0, 1, 0}});
  TTrackRecord lead{.mNoteColumnStates = {0, 1}, .mName = "Lead", .mNoteColumns = 2};
  lead.mChain.push_back({"Filter", TChunkBytes().Int(0).Int(0)});
  newest[4].mBody = TrackRecord(lead).Append(TrackRecord({.mName = "Master"}));
  // Four automation blocks in a row, of which only the first holds envelopes: one as a point list,
  // one as plain values.
  newest[5].mBody =
      TrackAutomation({{.mTag = "TrackEnvelope03", .mListPoints = {{0, 0.5f}, {256, 1.0f}}},
                       {.mTag = "TrackEnvelope01", .mParameter = 8, .mValues = {0, 64, 255, 128}}})
          .Append(TrackAutomation({}))
          .Append(TrackAutomation({}))
          .Append(TrackAutomation({}));
  newest[6].mBody = InstrumentsBody(4, {{0, keys}});
  newest[7].mBody = EnvelopesBody(2, {{0, Envelopes("")}});
  // Instrument records and their sample data are separate sections, so both get the same slot and
  // the same record.
  newest[8].mBody = SongSampleData({{0, keys}});
  WriteBytes(folder, "newest.vms", SongFile("VMS018", newest));
  // The oldest forms: one byte per header character, version-0 patterns,
  // the untagged sequence, unsized chains.
  TSongSections oldest = SmallestSong();
  oldest[0] = {"Header V00", HeaderBody({.mVersion = 0, .mComments = {"old"}})};
  patterns.mVersion = 0;
  // One column more than the cells fill: the third has no notes of its own.
  patterns.mTracks[0].mNoteColumns = 3;
  // Drops "Empty" and keeps "Intro"; the middle song below inherits this and the three note
  // columns.
  patterns.mPatterns.resize(1);
  oldest[1] = {"PatternEditor V00", PatternBody(patterns)};
  oldest[2].mBody =
      SequenceBody({.mForm = TSequenceForm::kUntagged, .mLength = 2, .mLoopStart = 1});
  oldest[3] = {"Player V00", PropertiesBody({.mVersion = 0, .mOutputs = {1}})};
  oldest[4] = {"TrackDsp V00", ChainBody({{"Mixer", Mixer()}}, TChainForm::kUnsized)};
  oldest[5] = {"TrackEnvelopes V00",
               TrackAutomation({{.mTag = "", .mValues = std::vector<uint8_t>(256, 10)}})};
  TInstrumentRecord first = keys;
  first.mGeneration = TGeneration::kFirst;
  oldest[6] = {"Instruments V00", InstrumentsBody(0, {{0, first}})};
  oldest[7] = {"Envelopes V00", EnvelopesBody(0, {{0, Envelopes("")}})};
  oldest[8].mBody = SongSampleData({{0, first}});
  WriteBytes(folder, "oldest.vms", SongFile("VMS04", oldest));
  // The middle forms: version-1 patterns and sequence, chains with their
  // mapping lists.
  TSongSections middle = SmallestSong();
  patterns.mVersion = 1;
  middle[1] = {"PatternEditor V01", PatternBody(patterns)};
  middle[2].mBody =
      SequenceBody({.mForm = TSequenceForm::kTagged00, .mLength = 1, .mLoopStart = 0});
  TChainEntry mixer{"Mixer", Mixer()};
  mixer.mMappingListTag = "MIDIMapping01";
  mixer.mMappingList = {true, false};
  middle[4] = {"TrackDsp V02", ChainBody({mixer}, TChainForm::kSizedWithMappings)
                                   .Append(ChainBody({mixer}, TChainForm::kSizedWithMappings))};
  middle[5] = {"TrackEnvelopes V01",
               TrackAutomation({{.mTag = "TrackEnvelope02", .mValues = {1, 2, 3}}})
                   .Append(TrackAutomation({}))};
  TInstrumentRecord second = keys;
  second.mGeneration = TGeneration::kSecond;
  // Slot 3 instead of 0 leaves the slots before it without a given instrument; the envelopes and
  // the sample data below must use 3 as well.
  middle[6] = {"Instruments V02", InstrumentsBody(2, {{3, second}})};
  middle[7] = {"Envelopes V01", EnvelopesBody(1, {{3, Envelopes("")}})};
  middle[8].mBody = SongSampleData({{3, second}});
  WriteBytes(folder, "middle.vms", SongFile("VMS013", middle));
}

}  // namespace velmora::VelmoraFuzz
