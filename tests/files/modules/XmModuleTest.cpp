/*
 * Tests the import of FastTracker 2 modules and instrument files, from single pattern cells up to
 * whole files opened through the file handler. Each test describes a file with the structs of
 * XmModuleBytes.h, changes or cuts its bytes where needed, writes it to the test folder and
 * imports it. It then checks the resulting song or instrument and, in the handler tests, the
 * messages logged on the way. Pattern tests call the converter directly and look at the cell block
 * before later import passes change it. The handler's messages collect in one list, so tests clear
 * it before the import they check.
 */
#include <cmath>
#include <string>
#include <vector>

#include "files/FileKinds.h"
#include "files/ImportedSongFixups.h"
#include "files/XmModule.h"
#include "files/ZippedDocumentTestSupport.h"
#include "files/modules/XmModuleBytes.h"
#include "model/devices/Envelope.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternLine.h"
#include "model/song/PatternLineFields.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::DeltaBytes16;
using VelmoraTest::DeltaBytes8;
using VelmoraTest::PackedCell;
using VelmoraTest::Text;
using VelmoraTest::TXmInstrument;
using VelmoraTest::TXmModule;
using VelmoraTest::TXmPattern;
using VelmoraTest::TXmSample;
using VelmoraTest::Utf8;
using TTexts = std::vector<std::string>;

class XmModuleTest : public ZippedDocumentTest {
 protected:
  // The modulation devices are listed as the plug-in lists them.
  XmModuleTest() { RegisterSampleModulationDeviceTypes(); }

  TDirectory Folder() const { return TDirectory(Text(mFolder)); }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    VelmoraTest::WriteFileBytes(mFolder + name, bytes);
  }
  // Through the file handler's load, as a user opens it.
  TVelmoraSong* Load(const TXmModule& module, const std::string& name = "Tune.xm") {
    Write(name, XmModuleBytes(module));
    // Cleared right before the load, so that a test can compare the whole list with what this one
    // import logged.
    mMessages.mMessages.clear();
    // An ASSERT can't be used in a method that returns a value. After a failed load the method
    // still returns what LoadedSong gives, so callers check for null themselves.
    EXPECT_TRUE(Handler().Load(Folder(), Text(name), kFileKindSong, {}));
    return Handler().LoadedSong();
  }
  // "note instrument volume panning | effect amount" of a track's line.
  static std::string Line(TVelmoraSong& song, int pattern, int track, int line) {
    // Only the first note column and the first effect column are shown; what an import puts in
    // further columns would not appear in the text.
    const TPatternLine& cells = song.PatternPool()->PatternTrack(pattern, track)->Line(line);
    const TPatternLineNoteColumn& note = cells.NoteColumn(0);
    const TPatternLineEffectColumn& effect = cells.EffectColumn(0);
    return Utf8(NoteToText(note.mNote) + u" " + InstrumentToText(note.mInstrument) + u" " + VolPanToText(note.mVolume) +
                u" " + VolPanToText(note.mPanning) + u" | " + EffectNumberToText(effect.mNumber) + u" " +
                EffectValueToText(effect.mValue));
  }
  static TVelmoraInstrument& InstrumentOf(TVelmoraSong& song, int index) {
    return static_cast<TVelmoraInstrument&>(*song.Instrument(index));
  }
  static TSampleCompatibilityModulationDevice& Modulation(TVelmoraInstrument& instrument, int target) {
    // Targets are 0 for volume, 1 for panning and 2 for pitch. The first modulation set has to
    // hold exactly one device for the target, and the cast to a reference throws std::bad_cast if
    // that device is of another kind.
    TSampleModulationSet& set = *instrument.SampleGenerator().ModulationSet(0);
    EXPECT_EQ(set.DeviceCountOfTarget(target), 1);
    return dynamic_cast<TSampleCompatibilityModulationDevice&>(*set.DeviceOfTarget(0, target));
  }
};

// The row count is stored as given and not derived from the cells. Too few cells leave the rest of
// the pattern without data, too many run past its end, and both are used by the tests.
TXmPattern Pattern(int rows, const std::vector<std::vector<uint8_t>>& cells) {
  TXmPattern pattern;
  pattern.mRows = rows;
  for (const std::vector<uint8_t>& cell : cells) {
    pattern.mPacked.insert(pattern.mPacked.end(), cell.begin(), cell.end());
  }
  return pattern;
}

// Values come back on the 16-bit scale whatever the file's depth: an 8-bit value of 10 reads as
// 2560. The sample must have data, as the buffer is used without a check.
std::vector<int> SampleValues(const TSample& sample, int channel = 0) {
  std::vector<int> values;
  for (int i = 0; i < sample.FrameCount(); ++i) {
    values.push_back(int(sample.Buffer()->ChannelData(channel)[i]));
  }
  return values;
}

// ---- patterns, checked in the block the decoder gets

class XmPatternTest : public XmModuleTest {
 protected:
  // The block of a song of `channels` tracks after the pattern records.
  std::unique_ptr<TModPatternBlock> Convert(const std::vector<TXmPattern>& patterns, int channels) {
    // The module header keeps its default of 4 channels, whatever `channels` says. The converter
    // starts behind the header and takes the track count as an argument.
    TXmModule module;
    module.mPatterns = patterns;
    std::vector<uint8_t> bytes = XmModuleBytes(module);
    const std::string path = mFolder + "Patterns.xm";
    VelmoraTest::WriteFileBytes(path, bytes);
    // Held by the fixture and not by this method, because tests read the line counts of its
    // patterns after Convert has returned.
    mpImported = new TVelmoraSong(127);
    // Tracks and patterns have to exist before the conversion, which sets the line counts of
    // patterns in this pool.
    mpImported->SetNumberOfTracks(channels, mpImported->MasterAndSendTrackCount());
    mpImported->PatternPool()->SetNumberOfPatterns(int(patterns.size()));
    // Room for 256 lines in each pattern, the longest pattern tested, so a cell past a short
    // pattern's end can still be looked up and found empty.
    auto block = std::make_unique<TModPatternBlock>(int(patterns.size()), 256);
    TFile file(Text(path));
    EXPECT_TRUE(file.Open(TFile::kRead));
    // The header is 60 bytes plus the 276 its size field states, so this is the first pattern
    // record.
    file.Seek(336);
    ConvertXmPatterns(file, *mpImported, *block, int(patterns.size()), channels);
    return block;
  }
  static std::vector<int> Fields(const TModPatternCell& cell) {
    // The same order as mExpected in the case table, so that a whole cell compares in one step.
    return {cell.mNote, cell.mInstrument, cell.mVolume, cell.mPanning, cell.mEffect, cell.mAmount};
  }
  TPtr<TVelmoraSong> mpImported;
};

// Each case is one packed cell and the six values it has to become. All six are compared, so a
// command that lands in the wrong column fails as much as a wrong value does.
TEST_F(XmPatternTest, CellsBecomeTheSongsCommands) {
  struct TCase {
    const char* mName;
    std::vector<uint8_t> mCell;
    std::vector<int> mExpected;  // note, instrument, volume, panning, effect, amount
  };
  // An untouched cell reads 121, 255, 255, 255, 0, 0, and 120 is a note off. Notes go down by one,
  // so 49 becomes 48. Column volumes lose their 0x10 offset: 0x50 becomes 0x40. Volume commands
  // are multiplied by 4 and capped: C10 gives 0x40, while C40 would be 256 and gives 0xFF. Panning
  // 0xC8 is 8 * 17 = 136, halved to 0x44. The two full cells have no mask byte: their first byte,
  // 61, has its high bit clear, so all five fields follow. Note cut goes to the volume column and
  // replaces the volume 0x30 there.
  const std::vector<TCase> cases = {
      {"note and instrument", PackedCell(49, 3, 0, 0, 0), {48, 3, 255, 255, 0, 0}},
      {"key off", PackedCell(97, 0, 0, 0, 0), {120, 255, 255, 255, 0, 0}},
      {"instrument 128", PackedCell(1, 128, 0, 0, 0), {0, 0, 255, 255, 0, 0}},
      {"full cell", {61, 2, 0x20, 0xC, 0x10}, {60, 2, 0x10, 255, 0x03, 0x40}},
      {"full cell without instrument and volume", {61, 0, 0x00, 0x0, 0x00}, {60, 255, 255, 255, 0, 0}},
      {"volume 0x50", PackedCell(0, 0, 0x50, 0, 0), {121, 255, 0x40, 255, 0, 0}},
      {"volume 0x10", PackedCell(0, 0, 0x10, 0, 0), {121, 255, 0x00, 255, 0, 0}},
      {"volume above 0x50", PackedCell(0, 0, 0x55, 0, 0), {121, 255, 255, 255, 0, 0}},
      {"volume slide", PackedCell(0, 0, 0x65, 0, 0), {121, 255, 255, 255, 0, 0}},
      // Column panning runs left to right as 8xx does.
      {"panning 0xC0", PackedCell(0, 0, 0xC0, 0, 0), {121, 255, 255, 0x00, 0, 0}},
      {"panning 0xC8", PackedCell(0, 0, 0xC8, 0, 0), {121, 255, 255, 0x44, 0, 0}},
      {"panning 0xCF", PackedCell(0, 0, 0xCF, 0, 0), {121, 255, 255, 0x7F, 0, 0}},
      {"tone portamento column", PackedCell(0, 0, 0xF3, 0, 0), {121, 255, 255, 255, 0, 0}},
      {"arpeggio", PackedCell(0, 0, 0, 0x0, 0x37), {121, 255, 255, 255, 0x00, 0x37}},
      {"portamento up", PackedCell(0, 0, 0, 0x1, 0x20), {121, 255, 255, 255, 0x01, 0x20}},
      {"tone portamento", PackedCell(0, 0, 0, 0x3, 0x08), {121, 255, 255, 255, 0x05, 0x08}},
      {"vibrato", PackedCell(0, 0, 0, 0x4, 0x46), {121, 255, 255, 255, 0x0F, 0x46}},
      {"tone portamento and slide", PackedCell(0, 0, 0, 0x5, 0x02), {121, 255, 255, 255, 0, 0}},
      {"panning 800", PackedCell(0, 0, 0, 0x8, 0x00), {121, 255, 255, 0x00, 0, 0}},
      {"panning 880", PackedCell(0, 0, 0, 0x8, 0x80), {121, 255, 255, 0x40, 0, 0}},
      {"sample offset", PackedCell(0, 0, 0, 0x9, 0x10), {121, 255, 255, 255, 0x09, 0x10}},
      {"volume slide up", PackedCell(0, 0, 0, 0xA, 0x20), {121, 255, 255, 255, 0x06, 0xC0}},
      {"volume slide down", PackedCell(0, 0, 0, 0xA, 0x05), {121, 255, 255, 255, 0x07, 0x50}},
      {"position jump", PackedCell(0, 0, 0, 0xB, 0x02), {121, 255, 255, 255, 0, 0}},
      {"volume C40", PackedCell(0, 0, 0, 0xC, 0x40), {121, 255, 255, 255, 0x03, 0xFF}},
      {"volume C10", PackedCell(0, 0, 0, 0xC, 0x10), {121, 255, 255, 255, 0x03, 0x40}},
      {"volume above C40 stays full", PackedCell(0, 0, 0, 0xC, 0x41), {121, 255, 255, 255, 0x03, 0xFF}},
      {"pattern break", PackedCell(0, 0, 0, 0xD, 0x12), {121, 255, 255, 255, 0xFB, 0x12}},
      {"E1x", PackedCell(0, 0, 0, 0xE, 0x12), {121, 255, 255, 255, 0, 0}},
      {"retrigger E93", PackedCell(0, 0, 0, 0xE, 0x93), {121, 255, 255, 255, 0x0E, 0x03}},
      {"fine volume up", PackedCell(0, 0, 0, 0xE, 0xA3), {121, 255, 255, 255, 0x06, 0x0C}},
      {"fine volume down", PackedCell(0, 0, 0, 0xE, 0xB2), {121, 255, 255, 255, 0x07, 0x08}},
      {"note cut EC5", PackedCell(0, 0, 0x30, 0xE, 0xC5), {121, 255, 0xF5, 255, 0, 0}},
      {"note delay", PackedCell(0, 0, 0, 0xE, 0xD2), {121, 255, 255, 255, 0x0D, 0x02}},
      {"pattern delay", PackedCell(0, 0, 0, 0xE, 0xE4), {121, 255, 255, 255, 0xFD, 0x04}},
      {"EFx", PackedCell(0, 0, 0, 0xE, 0xF5), {121, 255, 255, 255, 0x0E, 0xF5}},
      {"speed F06", PackedCell(0, 0, 0, 0xF, 0x06), {121, 255, 255, 255, 0xF0, 0x06}},
      {"global volume", PackedCell(0, 0, 0, 0x10, 0x20), {121, 255, 255, 255, 0, 0}},
      {"panning slide right", PackedCell(0, 0, 0, 0x19, 0x30), {121, 255, 255, 0x93, 0, 0}},
      {"panning slide left", PackedCell(0, 0, 0, 0x19, 0x05), {121, 255, 255, 0xA5, 0, 0}},
      {"past P", PackedCell(0, 0, 0, 0x1B, 0x05), {121, 255, 255, 255, 0, 0}},
  };
  // With one track and as many rows as cases, case n ends up on line n. A cell read with the wrong
  // number of bytes also breaks the cases after it, so look at the first failure first.
  std::vector<std::vector<uint8_t>> cells;
  for (const TCase& entry : cases) cells.push_back(entry.mCell);
  const auto block = Convert({Pattern(int(cases.size()), cells)}, 1);
  for (size_t line = 0; line < cases.size(); ++line) {
    EXPECT_EQ(Fields(block->Cell(0, int(line), 0)), cases[line].mExpected) << cases[line].mName;
  }
}

// Cells run across the tracks of a line before going to the next line. The row count limits what
// is stored, and the packed size limits what is read.
TEST_F(XmPatternTest, CellsFillTracksThenLinesWithinThePattern) {
  const std::vector<uint8_t> note = PackedCell(25, 1, 0, 0, 0);
  // Two tracks a line, one line: the third cell lies beyond and is dropped.
  TXmPattern shortPattern = Pattern(1, {note, PackedCell(26, 0, 0, 0, 0), PackedCell(27, 0, 0, 0, 0)});
  // A row word of 256, and packed data that ends inside a cell.
  TXmPattern longPattern = Pattern(256, {{0x80}, {0x80}, {0x80}, note});
  // The mask 0x83 announces a note and an instrument, but only the note, 30, follows before the
  // data ends.
  longPattern.mPacked.push_back(0x83);
  longPattern.mPacked.push_back(30);
  // The dropped third cell of the short pattern is still part of its packed bytes. The long
  // pattern reads correctly only if the converter steps over it to the next record.
  const auto block = Convert({shortPattern, longPattern}, 2);
  EXPECT_EQ(mpImported->PatternPool()->Pattern(0)->NumberOfLines(), 1);
  EXPECT_EQ(mpImported->PatternPool()->Pattern(1)->NumberOfLines(), 256);
  EXPECT_EQ(block->Cell(0, 0, 0).mNote, 24);
  EXPECT_EQ(block->Cell(0, 0, 1).mNote, 25);
  EXPECT_EQ(block->Cell(0, 1, 0).mNote, 121);
  EXPECT_EQ(Fields(block->Cell(1, 0, 0)), (std::vector<int>{121, 255, 255, 255, 0, 0}));
  EXPECT_EQ(block->Cell(1, 1, 1).mNote, 24);
  EXPECT_EQ(block->Cell(1, 1, 1).mInstrument, 1);
  // The cell that was cut off is dropped whole; its note is not kept as 29.
  EXPECT_EQ(block->Cell(1, 2, 0).mNote, 121);
}

// ---- whole modules through the file handler

TXmModule SmallModule() {
  // The smallest module the tests start from: two channels, one pattern of 32 rows with both cells
  // on its first line, and one instrument with one 8-bit sample of two frames. Tests that patch or
  // cut its bytes rely on this layout.
  TXmModule module;
  module.mChannels = 2;
  module.mPatterns = {Pattern(32, {PackedCell(49, 1, 0x50, 0xF, 0x06), PackedCell(0, 0, 0, 0xC, 0x40)})};
  TXmInstrument instrument;
  instrument.mName = "Lead";
  TXmSample sample;
  sample.mData = DeltaBytes8({10, 20});
  instrument.mSamples = {sample};
  module.mInstruments = {instrument};
  return module;
}

// Follows one complete import: song data, sequence, patterns, tracks, instruments and the exact
// list of messages.
TEST_F(XmModuleTest, AModuleOpensAsANewSong) {
  TXmModule module = SmallModule();
  module.mLength = 3;
  module.mRestart = 1;
  module.mTempo = 140;
  module.mPatterns.push_back(Pattern(64, {}));
  // Orders past the patterns play the last one.
  module.mOrders = {1, 7, 0, 1};
  // The length of 3 leaves out the fourth order. Of the others, 7 lies past the two patterns and
  // becomes 1, so the sequence is 1, 1, 0.
  TVelmoraSong* song = Load(module, "My Tune.xm");
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(Utf8(song->FileName()), mFolder + "My Tune.xm");
  TGlobalSongData& global = *song->GlobalSongData();
  EXPECT_EQ(Utf8(global.SongName().Value()), "Tune");
  EXPECT_EQ(global.TicksPerLine().Value(), 6);
  EXPECT_EQ(global.BeatsPerMin().Value(), 140.0f);
  EXPECT_TRUE(global.SampleOffsetCompatibilityMode().Value());
  EXPECT_TRUE(global.PitchEffectsCompatibilityMode().Value());
  TPatternSequence& sequence = *song->PatternSequence();
  ASSERT_EQ(sequence.PositionCount(), 3);
  EXPECT_EQ(sequence.Entry(0)->Pattern(), 1);
  EXPECT_EQ(sequence.Entry(1)->Pattern(), 1);
  EXPECT_EQ(sequence.Entry(2)->Pattern(), 0);
  int loopStart = -1;
  int loopEnd = -1;
  sequence.LoopSelection().OrderedRange(loopStart, loopEnd);
  // The restart position becomes the start of a loop that runs to the last position, here 1 to 2.
  EXPECT_EQ(loopStart, 1);
  EXPECT_EQ(loopEnd, 2);
  // One more than the two patterns the file stores.
  EXPECT_EQ(song->PatternPool()->PatternCount(), 3);
  EXPECT_EQ(song->SequencerTrackCount(), 2);
  EXPECT_EQ(song->PatternPool()->Pattern(0)->NumberOfLines(), 32);
  // The decoded cells after the passes every imported song gets: the
  // volume doubled to its current scale, F1 as the lines-per-beat command.
  EXPECT_EQ(Line(*song, 0, 0, 0), "C-4 01 80 .. | ZL 06");
  EXPECT_EQ(Line(*song, 0, 1, 0), "--- .. .. .. | 0M FF");
  // Instrument numbers in the cells count from 1, so slot 0 comes on top and the file's first
  // instrument is in slot 1.
  ASSERT_EQ(song->InstrumentCount(), 2);
  EXPECT_EQ(Utf8(song->Instrument(1)->Name().Value()), "Lead");
  // The first track behind the sequencer tracks is lowered by 3 dB, a factor of about 0.708.
  TFilterDevice& mixer = *song->Tracks().At(song->SequencerTrackCount())->TrackDeviceChain()->Device(0);
  EXPECT_NEAR(mixer.ParameterByName(Text("Post Volume"))->Value(), std::pow(10.0, -3.0 / 20.0), 1e-6);
  EXPECT_EQ(mMessages.mMessages,
            (TTexts{"0: Attempting to load a FastTracker 2.0x extended module...",
                    "0: Loading FastTracker 2.0x song header...", "0: Loading FastTracker 2.0x pattern data...",
                    "0: Loading FastTracker 2.0x instruments & sample data...",
                    "0: FastTracker 2.0x module was successfully loaded and converted."}));
}

// Header values outside what a song can hold are moved to the nearest usable value instead of
// refusing the file.
TEST_F(XmModuleTest, HeaderValuesKeepToWhatTheSongPlays) {
  struct TCase {
    std::string mName;
    int mSpeed, mLength, mRestart;
    std::string mSongName;
    int mTicks, mPositions, mLoopStart, mLoopEnd;
  };
  // A speed of 0 becomes 1 and 31 becomes 16, while 3 stays. A length of 0 still gives one
  // position. A restart of 2 in a song of two positions is past the end and falls back to the
  // last, so the loop is 1 to 1. A name of blanks gives way to the file's name without its
  // extension.
  const std::vector<TCase> cases = {
      {"                    ", 0, 2, 2, "Blank", 1, 2, 1, 1},
      {"Fast", 31, 0, 0, "Fast", 16, 1, 0, 0},
      {"", 3, 4, 0, "Blank", 3, 4, 0, 3},
  };
  for (const TCase& entry : cases) {
    TXmModule module = SmallModule();
    module.mName = entry.mName;
    module.mSpeed = entry.mSpeed;
    module.mLength = entry.mLength;
    module.mRestart = entry.mRestart;
    TVelmoraSong* song = Load(module, "Blank.xm");
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(Utf8(song->GlobalSongData()->SongName().Value()), entry.mSongName);
    EXPECT_EQ(song->GlobalSongData()->TicksPerLine().Value(), entry.mTicks) << entry.mName;
    EXPECT_EQ(song->PatternSequence()->PositionCount(), entry.mPositions) << entry.mName;
    int loopStart = -1;
    int loopEnd = -1;
    song->PatternSequence()->LoopSelection().OrderedRange(loopStart, loopEnd);
    EXPECT_EQ(loopStart, entry.mLoopStart) << entry.mName;
    EXPECT_EQ(loopEnd, entry.mLoopEnd) << entry.mName;
  }
}

// The instrument is built so that nearly each field needs a conversion or a limit, with three
// samples that differ in depth, loop kind and channels.
TEST_F(XmModuleTest, InstrumentsTakeEnvelopesVibratoAndSamples) {
  TXmInstrument instrument;
  instrument.mName = "Keys";
  // The third sample gets notes 0 to 5, the second 6 to 47 and the first 48 to 95, so a sample's
  // order in the file differs from the order of its key range.
  for (size_t note = 0; note < 96; ++note) instrument.mNoteSamples[note] = note < 6 ? 2 : note < 48 ? 1 : 0;
  // Points beyond the length or above full scale are left out; a named
  // point beyond the length is kept at its last position.
  instrument.mVolumePoints = {{0, 64}, {10, 32}, {400, 10}, {20, 65}};
  // Sustain is point 1, the loop runs from point 0 to point 2. Point 2 is the one at 400, which is
  // left out of the envelope but still marks the loop end.
  instrument.mVolumeMarks = {1, 0, 2};
  instrument.mVolumeType = 7;
  instrument.mPanningPoints = {{0, 32}, {50, 0}};
  instrument.mPanningMarks = {1, 0, 1};
  instrument.mPanningType = 5;
  instrument.mVibratoType = 1;
  instrument.mVibratoDepth = 200;
  instrument.mVibratoRate = 100;
  // Above the limit of 4095, to which the import holds it.
  instrument.mFadeOut = 5000;
  TXmSample wide;
  wide.mName = "Wide";
  std::vector<int> ramp;
  for (int i = 0; i < 500; ++i) ramp.push_back(i * 100 - 25000);
  // 500 frames of two bytes each. The ramp goes from -25000 to 24900, so each step after the first
  // is stored as 100.
  wide.mData = DeltaBytes16(ramp);
  // A forward loop and 16-bit data. Loop values are in bytes, so 200 and 400 mean a start at frame
  // 100 and a length of 200 frames.
  wide.mType = 0x11;
  wide.mLoopStart = 200;
  wide.mLoopLength = 400;
  wide.mRelativeNote = -5;
  wide.mFinetune = -16;
  wide.mVolume = 32;
  wide.mPanning = 0;
  TXmSample narrow;
  narrow.mName = "Narrow";
  // Stored differences, written by hand: they add up to 10, 15 and -5.
  narrow.mData = {10, 5, uint8_t(-20)};
  narrow.mType = 2;
  narrow.mLoopLength = 2;
  narrow.mRelativeNote = 12;
  narrow.mFinetune = 100;
  narrow.mPanning = 255;
  TXmSample stereo;
  stereo.mName = "Stereo";
  stereo.mData = DeltaBytes8({1, 2, 3, 4});
  // Asks for a stereo sample with a forward loop, but the loop length stays 0.
  stereo.mType = 0x21;
  instrument.mSamples = {wide, narrow, stereo};
  // An instrument without samples must still take its slot, or the ones after it would answer to
  // the wrong numbers.
  TXmInstrument silent;
  silent.mName = "Silent";
  TXmModule module = SmallModule();
  module.mInstruments = {instrument, silent};
  TVelmoraSong* song = Load(module);
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(song->InstrumentCount(), 3);
  EXPECT_EQ(Utf8(song->Instrument(2)->Name().Value()), "Silent");
  TVelmoraInstrument& keys = InstrumentOf(*song, 1);
  EXPECT_EQ(Utf8(keys.Name().Value()), "Keys");

  TSampleCompatibilityModulationDevice& volume = Modulation(keys, 0);
  const TEnvelope& points = volume.EnvelopeNodes();
  // Positions run from 0 to 324. Of the four points, the one at 400 is too late and the one with
  // value 65 is above the full 64, so two remain.
  EXPECT_EQ(points.Length(), 325);
  EXPECT_EQ(points.PlayMode(), TEnvelope::kLinear);
  ASSERT_EQ(points.PointCount(), 2);
  EXPECT_EQ(points.Point(1).mTime, 10);
  // 32 of 64.
  EXPECT_FLOAT_EQ(points.Point(1).mValue, 0.5f);
  EXPECT_TRUE(volume.EnvelopeIsActive().Value());
  EXPECT_TRUE(volume.EnvelopeSustainIsActive().Value());
  EXPECT_EQ(volume.EnvelopeLoopMode().Value(), int(TAudioTypes::TLoopMode::kForward));
  EXPECT_EQ(volume.EnvelopeSustainPos().Value(), 10);
  EXPECT_EQ(volume.EnvelopeLoopStart().Value(), 0);
  // The loop end named a point at 400 and is held at the last position.
  EXPECT_EQ(volume.EnvelopeLoopEnd().Value(), 324);
  EXPECT_FLOAT_EQ(volume.EnvelopeDecay()->Value(), 4095.0f);
  TSampleCompatibilityModulationDevice& panning = Modulation(keys, 1);
  ASSERT_EQ(panning.EnvelopeNodes().PointCount(), 2);
  // The panning envelope uses the same scale as the volume one, so 32 is the centre.
  EXPECT_FLOAT_EQ(panning.EnvelopeNodes().Point(0).mValue, 0.5f);
  EXPECT_TRUE(panning.EnvelopeIsActive().Value());
  EXPECT_EQ(panning.EnvelopeLoopMode().Value(), int(TAudioTypes::TLoopMode::kForward));
  EXPECT_EQ(panning.EnvelopeLoopEnd().Value(), 50);
  TSampleCompatibilityModulationDevice& pitch = Modulation(keys, 2);
  EXPECT_EQ(pitch.Lfo1Mode().Value(), 1);
  // Depth 200 and rate 100 both arrive as 127, the highest value expected here.
  EXPECT_FLOAT_EQ(pitch.Lfo1Amplitude()->Value(), 127.0f);
  EXPECT_FLOAT_EQ(pitch.Lfo1Frequency()->Value(), 127.0f);

  const TInstrumentSampleGenerator& generator = keys.SampleGenerator();
  ASSERT_EQ(generator.SampleCount(), 3);
  TSample& first = *generator.Sample(0);
  EXPECT_EQ(Utf8(first.Name().Value()), "Wide");
  EXPECT_EQ(first.FrameCount(), 500);
  EXPECT_EQ(first.Buffer()->BitDepth(), 16);
  EXPECT_EQ(SampleValues(first), ramp);
  EXPECT_EQ(first.LoopStart().Value(), 100u);
  // Start 100 plus 200 frames; the end is stored as a position and not as a length.
  EXPECT_EQ(first.LoopEnd().Value(), 300u);
  EXPECT_EQ(first.LoopMode().Value(), int(TAudioTypes::TLoopMode::kForward));
  EXPECT_EQ(first.NewNoteAction().Value(), int(TInstrumentTypes::TSampleNewNoteAction::kCut));
  EXPECT_FLOAT_EQ(first.Volume().Value(), 0.5f);
  EXPECT_FLOAT_EQ(first.Panning().Value(), 0.0f);
  EXPECT_EQ(first.Finetune().Value(), 22);
  // A relative note of -5 raises the base note by 5, from 77 to 82, because a higher base note
  // plays the sample lower.
  EXPECT_EQ(first.Mapping().BaseNote().Value(), 82);
  // Notes above the file's own play its first sample.
  EXPECT_EQ(first.Mapping().NoteRange().mMin, 48);
  EXPECT_EQ(first.Mapping().NoteRange().mMax, 119);
  TSample& second = *generator.Sample(1);
  EXPECT_EQ(second.Buffer()->BitDepth(), 8);
  // Each 8-bit value times 256, after adding up the differences.
  EXPECT_EQ(SampleValues(second), (std::vector<int>{10 * 256, 15 * 256, -5 * 256}));
  EXPECT_EQ(second.LoopMode().Value(), int(TAudioTypes::TLoopMode::kPingPong));
  // 100 + 39 is 139, past 127, so 256 steps are taken off. The base note expected below is two
  // lower to make up for it: 77 - 12 - 2 = 63.
  EXPECT_EQ(second.Finetune().Value(), 100 + 39 - 256);
  EXPECT_EQ(second.Mapping().BaseNote().Value(), 77 - 12 - 2);
  // This is 255 / 256: the file's highest panning stops just short of 1.
  EXPECT_FLOAT_EQ(second.Panning().Value(), 127.0f / 256.0f + 0.5f);
  TSample& third = *generator.Sample(2);
  ASSERT_EQ(third.Buffer()->ChannelCount(), 2);
  // The four bytes are two blocks, first the left channel and then the right. The sum of
  // differences runs on from one to the other: started anew, the right channel would read 256 and
  // 512 again.
  EXPECT_EQ(SampleValues(third, 0), (std::vector<int>{256, 512}));
  EXPECT_EQ(SampleValues(third, 1), (std::vector<int>{768, 1024}));
  // A loop of no length is none.
  EXPECT_EQ(third.LoopMode().Value(), int(TAudioTypes::TLoopMode::kOff));
}

// A file that can't be imported must give its own error, leave no loaded song behind and keep the
// current song as it was.
TEST_F(XmModuleTest, RefusedModulesActivateNoSong) {
  // Overwrites two bytes, low byte first, at an offset from the start of the file. Offset 9 is
  // inside the ID text, 58 is the version, 68 the channel count and 70 the pattern count.
  const auto patched = [](int position, int value) {
    std::vector<uint8_t> bytes = XmModuleBytes(SmallModule());
    bytes[size_t(position)] = uint8_t(value & 0xFF);
    bytes[size_t(position) + 1] = uint8_t(value >> 8);
    return bytes;
  };
  const std::vector<uint8_t> good = XmModuleBytes(SmallModule());
  TXmModule manySamples = SmallModule();
  // One sample more than 16. The 16 added ones are default samples without data, so the count
  // alone has to cause the refusal.
  manySamples.mInstruments[0].mSamples.resize(17);
  TXmModule manyPatterns = SmallModule();
  // Changes just the stored count; the file still holds one pattern.
  manyPatterns.mPatternCount = 257;
  const std::string corrupt = "FastTracker 2.0x module loading failed. File is probably corrupt!";
  // The three cuts end at different stages: 12 bytes stop inside the ID text, 300 inside the order
  // table and 340 inside the head of the first pattern record.
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> files = {
      {patched(9, 0x2020), "Wrong module ID. Not a valid FastTracker 2.0x module!"},
      {patched(58, 0x0103), "Module version is not supported. Velmora Plexa supports FastTracker 2.0x modules only."},
      {patched(70, 0x8000), corrupt},
      {XmModuleBytes(manyPatterns), corrupt},
      {patched(68, 33), corrupt},
      {patched(68, 0), corrupt},
      {XmModuleBytes(manySamples), corrupt},
      {std::vector<uint8_t>(good.begin(), good.begin() + 12), "Unexpected end of file!"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 300), "Unexpected end of file!"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 340), "Unexpected end of file!"},
  };
  // A name to recognise the current song by, checked again after the refused files.
  mpSong->GlobalSongData()->SongName().SetValue(Text("Current"));
  for (const auto& [bytes, error] : files) {
    Write("Bad.xm", bytes);
    mMessages.mMessages.clear();
    EXPECT_FALSE(Handler().ImportXmModule(Folder(), Text("Bad.xm")));
    EXPECT_EQ(Handler().LoadedSong(), nullptr);
    ASSERT_FALSE(mMessages.mMessages.empty());
    // Only the last message is compared, since progress messages may come before the error,
    // depending on how far the import got.
    EXPECT_EQ(mMessages.mMessages.back(), "2: Loading failed with the error: '" + error + "'.");
  }
  EXPECT_EQ(Utf8(mpSong->GlobalSongData()->SongName().Value()), "Current");
  mMessages.mMessages.clear();
  EXPECT_FALSE(Handler().ImportXmModule(Folder(), Text("Missing.xm")));
  // With no file to open, the error is the whole list: no progress message comes first.
  EXPECT_EQ(mMessages.mMessages, (TTexts{"2: Loading failed with the error: 'Failed to access the file!'."}));
}

// Unlike a cut in the header or the patterns, a cut in the sample data doesn't refuse the module.
// What was read completely stays, and the song opens with one error in the log.
TEST_F(XmModuleTest, SampleDataCutShortKeepsWhatLoaded) {
  TXmModule module = SmallModule();
  TXmInstrument& instrument = module.mInstruments[0];
  // Gives the second sample notes of its own, as the lower half of the keys plays it.
  for (size_t note = 0; note < 48; ++note) instrument.mNoteSamples[note] = 1;
  TXmSample cut;
  cut.mName = "Cut";
  cut.mData = DeltaBytes8({1, 2, 3, 4, 5, 6, 7, 8});
  instrument.mSamples.push_back(cut);
  TXmInstrument later;
  later.mName = "Later";
  later.mSamples = {cut};
  module.mInstruments.push_back(later);
  std::vector<uint8_t> bytes = XmModuleBytes(module);
  // The second instrument (263 bytes, a header, 8 bytes of data) and 3
  // bytes of the cut sample are missing.
  bytes.resize(bytes.size() - 263 - 40 - 8 - 3);
  // What remains ends 5 bytes into the 8 of the sample Cut, the last one of the first instrument.
  Write("Cut.xm", bytes);
  mMessages.mMessages.clear();
  ASSERT_TRUE(Handler().ImportXmModule(Folder(), Text("Cut.xm")));
  TVelmoraSong* song = Handler().LoadedSong();
  ASSERT_NE(song, nullptr);
  // The four progress messages come first. The error is logged once, although the whole second
  // instrument is missing too, and the import still ends with its success message.
  EXPECT_EQ(mMessages.mMessages[4], "2: Unexpected end of file!");
  EXPECT_EQ(mMessages.mMessages.back(), "0: FastTracker 2.0x module was successfully loaded and converted.");
  EXPECT_EQ(mMessages.mMessages.size(), 6u) << ::testing::PrintToString(mMessages.mMessages);
  const TInstrumentSampleGenerator& generator = InstrumentOf(*song, 1).SampleGenerator();
  ASSERT_EQ(generator.SampleCount(), 2);
  EXPECT_EQ(SampleValues(*generator.Sample(0)), (std::vector<int>{10 * 256, 20 * 256}));
  EXPECT_EQ(Utf8(generator.Sample(1)->Name().Value()), "Cut");
  // The sample keeps its name from the header, which was read before the data, but the 5 bytes
  // that were there are not used.
  EXPECT_FALSE(generator.Sample(1)->HasSampleData());
  // Either outcome is accepted for the instrument that was cut off: no sample, or one without
  // data.
  EXPECT_TRUE(InstrumentOf(*song, 2).SampleGenerator().SampleCount() == 0 ||
              !InstrumentOf(*song, 2).SampleGenerator().Sample(0)->HasSampleData());
}

// ---- instrument files

TXmInstrument XiInstrument() {
  // A valid instrument with one sample, whose fields show where instrument files are read
  // differently from modules.
  TXmInstrument instrument;
  instrument.mName = "Bell";
  instrument.mVolumePoints = {{0, 64}, {100, 0}};
  // Envelope and sustain on, loop off. The panning type below is the loop bit alone, with no
  // points and the envelope off.
  instrument.mVolumeType = 3;
  instrument.mPanningType = 4;
  // A depth that a module import would turn into pitch modulation; here it must have no effect.
  instrument.mVibratoDepth = 30;
  instrument.mFadeOut = 1000;
  TXmSample sample;
  sample.mName = "Ring";
  sample.mData = DeltaBytes8({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // A stereo flag means nothing here; the loop ends inside the data.
  sample.mType = 0x21;
  sample.mLoopStart = 4;
  // 4 + 100 is far past the 10 frames of data, so the import has to shorten the loop.
  sample.mLoopLength = 100;
  instrument.mSamples = {sample};
  return instrument;
}

// Loading goes through the general file handler, which replaces the selected instrument and leaves
// the song in place.
TEST_F(XmModuleTest, AnInstrumentFileLoadsIntoTheSelectedSlot) {
  mpSong->SetNumberOfInstruments(3);
  // Neither the first nor the last slot, so that a load which ignores the selection is noticed.
  mpSong->SetSelectedInstrumentIndex(1);
  Write("Bell.xi", XiInstrumentBytes(XiInstrument()));
  mMessages.mMessages.clear();
  ASSERT_TRUE(Handler().Load(Folder(), Text("Bell.xi"), kFileKindInstrument, {}));
  EXPECT_EQ(mMessages.mMessages, (TTexts{"0: FT2 instrument was successfully loaded."}));
  TVelmoraInstrument& loaded = Instrument(1);
  EXPECT_EQ(Utf8(loaded.Name().Value()), "Bell");
  TSampleCompatibilityModulationDevice& volume = Modulation(loaded, 0);
  EXPECT_FLOAT_EQ(volume.EnvelopeDecay()->Value(), 1000.0f);
  EXPECT_EQ(volume.EnvelopeNodes().PointCount(), 2);
  EXPECT_TRUE(volume.EnvelopeSustainIsActive().Value());
  EXPECT_EQ(volume.EnvelopeLoopMode().Value(), int(TAudioTypes::TLoopMode::kOff));
  // The loop flag is taken over even without points and with the envelope off.
  EXPECT_EQ(Modulation(loaded, 1).EnvelopeLoopMode().Value(), int(TAudioTypes::TLoopMode::kForward));
  // No vibrato from an instrument file.
  EXPECT_EQ(Modulation(loaded, 2).Lfo1Mode().Value(), -1);
  const TInstrumentSampleGenerator& generator = loaded.SampleGenerator();
  ASSERT_EQ(generator.SampleCount(), 1);
  TSample& ring = *generator.Sample(0);
  EXPECT_EQ(ring.Buffer()->ChannelCount(), 1);
  EXPECT_EQ(ring.FrameCount(), 10);
  // Ten bytes give ten mono frames, the last one 10 on the 8-bit scale. Read as stereo, there
  // would be two channels of five.
  EXPECT_EQ(SampleValues(ring)[9], 10 * 256);
  EXPECT_LE(ring.LoopEnd().Value(), 10u);
  EXPECT_EQ(ring.Mapping().NoteRange().mMin, 0);
  EXPECT_FALSE(ring.OverviewMaxima(0).IsEmpty());
  // The fade-out reads as in a module: 0 never fades, beyond 4095 fades fastest.
  for (const auto& [fadeOut, decay] : {std::pair{0, 0.0f}, std::pair{5000, 4095.0f}}) {
    // Each round writes the file anew and loads it over the same slot, as the selection hasn't
    // changed. 5000 is held at 4095, and 0 stays 0.
    TXmInstrument faded = XiInstrument();
    faded.mFadeOut = fadeOut;
    Write("Fade.xi", XiInstrumentBytes(faded));
    ASSERT_TRUE(Handler().Load(Folder(), Text("Fade.xi"), kFileKindInstrument, {}));
    EXPECT_FLOAT_EQ(Modulation(Instrument(1), 0).EnvelopeDecay()->Value(), decay) << fadeOut;
  }
}

// As with modules, a cut inside the sample data keeps the samples read before it and counts as a
// successful load.
TEST_F(XmModuleTest, AnInstrumentFileCutShortKeepsWhatLoaded) {
  TXmInstrument instrument = XiInstrument();
  TXmSample cut;
  cut.mName = "Cut";
  cut.mData = DeltaBytes8({1, 2, 3, 4, 5, 6});
  instrument.mSamples.push_back(cut);
  std::vector<uint8_t> bytes = XiInstrumentBytes(instrument);
  // Takes the last 2 of the 6 data bytes of Cut; both sample headers and the data of Ring stay
  // complete.
  bytes.resize(bytes.size() - 2);
  Write("Cut.xi", bytes);
  mMessages.mMessages.clear();
  ASSERT_TRUE(Handler().ImportXiInstrument(Folder(), Text("Cut.xi")));
  // The error comes before the success message, and both belong to the same import.
  EXPECT_EQ(mMessages.mMessages, (TTexts{"2: Unexpected end of file!", "0: FT2 instrument was successfully loaded."}));
  const TInstrumentSampleGenerator& generator = Instrument(0).SampleGenerator();
  // Only the first sample is certain; the test leaves open whether the cut one stays as an entry.
  ASSERT_GE(generator.SampleCount(), 1);
  EXPECT_EQ(Utf8(generator.Sample(0)->Name().Value()), "Ring");
  EXPECT_EQ(generator.Sample(0)->FrameCount(), 10);
}

// Refused files must leave the target instrument as it is, so errors have to be found before
// anything is written to it.
TEST_F(XmModuleTest, RefusedInstrumentFilesChangeNothing) {
  std::vector<uint8_t> unknown = XiInstrumentBytes(XiInstrument());
  // Replaces the first letter of the second word in the ID text.
  unknown[9] = 'x';
  TXmInstrument crowded = XiInstrument();
  // 17 samples, one more than 16, just as in the module test; the added ones have no data.
  crowded.mSamples.resize(17);
  const std::vector<uint8_t> good = XiInstrumentBytes(XiInstrument());
  // The cut at 200 bytes falls inside the volume points, which take bytes 162 to 209, long before
  // the sample count.
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> files = {
      {unknown, "Unknown header."},
      {XiInstrumentBytes(XiInstrument(), 0x0101), "Unknown XI version '0x101'."},
      {XiInstrumentBytes(crowded), "FastTracker 2.0x module loading failed. File is probably corrupt!"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 200), "Unexpected end of file!"},
  };
  Instrument(0).Name().SetValue(Text("Before"));
  for (const auto& [bytes, error] : files) {
    Write("Bad.xi", bytes);
    mMessages.mMessages.clear();
    EXPECT_FALSE(Handler().ImportXiInstrument(Folder(), Text("Bad.xi")));
    // The whole list is compared here, because an instrument file logs no progress messages before
    // its error.
    EXPECT_EQ(mMessages.mMessages, (TTexts{"2: Loading failed with the error: '" + error + "'."}));
    EXPECT_EQ(Utf8(Instrument(0).Name().Value()), "Before");
  }
  mMessages.mMessages.clear();
  EXPECT_FALSE(Handler().ImportXiInstrument(Folder(), Text("Missing.xi")));
  // A file that can't be opened gets a message of its own, worded differently from the one for
  // modules.
  EXPECT_EQ(mMessages.mMessages, (TTexts{"2: FT2 instrument loading failed. Could not open the file!"}));
}

}  // namespace

}  // namespace velmora
