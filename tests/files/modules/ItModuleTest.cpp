/*
 * Builds small Impulse Tracker modules in memory, imports them and checks the song that results. A
 * test fills a TItModule, ItModuleBytes turns it into bytes, and the fixture writes these into its
 * folder, since the import reads from a file. From there Read calls the module reader on a new
 * song, Load goes through the file handler's song loading, and Refusal expects the handler's
 * import to fail. Load and Refusal empty the fixture's message list first, so the messages
 * compared afterwards belong to that one import.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "files/FileKinds.h"
#include "files/ItModule.h"
#include "files/ZippedDocumentTestSupport.h"
#include "files/modules/ItModuleWriter.h"
#include "files/modules/ItSampleCompressor.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/Envelope.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternLine.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

using VelmoraTest::ItModuleBytes;
using VelmoraTest::Text;
using VelmoraTest::ThrownText;
using VelmoraTest::TItEnvelope;
using VelmoraTest::TItInstrument;
using VelmoraTest::TItModule;
using VelmoraTest::TItPattern;
using VelmoraTest::TItPatternBytes;
using VelmoraTest::TItSample;
using VelmoraTest::Utf8;

using TTexts = std::vector<std::string>;

// Song index 0 is an instrument the song has on its own, so the module's first instrument or
// sample is found at index 1 in these tests.
class ItModuleTest : public ZippedDocumentTest {
 protected:
  ItModuleTest() { RegisterSampleModulationDeviceTypes(); }

  // The module read into a new song without the song's passes.
  TVelmoraSong& Read(const TItModule& module, int64_t sampleDataBudget = kItSampleDataBudget) {
    const std::string path = mFolder + "Read.it";
    VelmoraTest::WriteFileBytes(path, ItModuleBytes(module));
    TFile file(Text(path));
    EXPECT_TRUE(file.Open(TFile::kRead));
    // Set before the reader runs, so that a song left half made by a throw can still be looked at
    // through mpRead. The next Read puts another song here, so a reference from an earlier call
    // should not be used after it.
    mpRead = new TVelmoraSong(127);
    // What the reader throws passes through to the test, which can catch its text with ThrownText.
    // No handler is involved, so no opening or closing message is shown.
    ReadItModule(file, *mpRead, sampleDataBudget);
    return *mpRead;
  }
  // The module through the handler's song loading; the song it activated.
  TVelmoraSong* Load(const TItModule& module) {
    VelmoraTest::WriteFileBytes(mFolder + "Tune.it", ItModuleBytes(module));
    mMessages.mMessages.clear();
    EXPECT_TRUE(Handler().Load(TDirectory(Text(mFolder)), Text("Tune.it"), kFileKindSong, {}));
    // Checked with EXPECT, so a failed load still returns and hands back null. Callers need an
    // ASSERT_NE of their own before they use the song.
    TVelmoraSong* song = Handler().LoadedSong();
    EXPECT_NE(song, nullptr);
    return song;
  }
  // The import's refusal: its messages, and the fixture's song still
  // current and as it was.
  TTexts Refusal(const std::vector<uint8_t>& bytes) {
    // Takes bytes rather than a TItModule, so that a file cut short can be tried as well.
    VelmoraTest::WriteFileBytes(mFolder + "Bad.it", bytes);
    mMessages.mMessages.clear();
    EXPECT_FALSE(Handler().ImportItModule(TDirectory(Text(mFolder)), Text("Bad.it")));
    EXPECT_EQ(Handler().LoadedSong(), nullptr);
    EXPECT_EQ(CurrentSong(), mpSong.Get());
    // The same pointer alone would not show that instruments had been added to the held song, so
    // their count is compared too.
    EXPECT_EQ(mpSong->InstrumentCount(), 1);
    return mMessages.mMessages;
  }

  // "note instrument volume panning effect amount" of a line's first
  // columns, the character pairs as they are.
  static std::string Cell(const TVelmoraSong& song, int pattern, int track, int line) {
    // Note, instrument and effect amount are numbers, the amount in hex; the other three are pairs
    // of characters. A cell with nothing in it reads "121 255 FF FF 00 00", where 121 means no
    // note, 255 no instrument and FF an empty column.
    const TPatternLine& cells = song.PatternPool()->PatternTrack(pattern, track)->Line(line);
    const TPatternLineNoteColumn& note = cells.NoteColumn(0);
    const TPatternLineEffectColumn& effect = cells.EffectColumn(0);
    char text[64];
    std::snprintf(text, sizeof(text), "%d %d %c%c %c%c %c%c %02X", note.mNote.mValue, note.mInstrument.mValue,
                  char(FirstChar(note.mVolume.mValue)), char(SecondChar(note.mVolume.mValue)),
                  char(FirstChar(note.mPanning.mValue)), char(SecondChar(note.mPanning.mValue)),
                  char(FirstChar(effect.mNumber.mValue)), char(SecondChar(effect.mNumber.mValue)),
                  effect.mValue.mValue);
    return text;
  }
  static float Parameter(const TVelmoraSong& song, int track, const char16_t* name) {
    // Looks in the first device of the track's chain, the one that holds Width, Panning and
    // Volume.
    return song.Tracks().At(track)->TrackDeviceChain()->Device(0)->ParameterByName(TString(name))->Value();
  }
  static TVelmoraInstrument& InstrumentOf(const TVelmoraSong& song, int index) {
    // The cast's result is dereferenced at once, so the index has to be that of a
    // TVelmoraInstrument.
    return *dynamic_cast<TVelmoraInstrument*>(song.Instrument(index));
  }
  static std::vector<float> ChannelData(const TSample& sample, int channel) {
    // Copies the frames into a vector so that a whole channel compares in one step. The values are
    // on the 16-bit scale: an 8-bit 1 reads as 256. The sample must have data.
    const float* data = sample.Buffer()->ChannelData(channel);
    return {data, data + sample.FrameCount()};
  }

  // Low byte first, as the module stores 16-bit frames: -2 becomes FE FF.
  static std::vector<uint8_t> LittleEndian16(const std::vector<int16_t>& values) {
    std::vector<uint8_t> bytes;
    for (const int16_t value : values) {
      bytes.push_back(uint8_t(value & 0xFF));
      bytes.push_back(uint8_t(uint16_t(value) >> 8));
    }
    return bytes;
  }
  // The first part comes by value, so it can be extended and returned while the caller's own
  // vector stays as it was.
  static std::vector<uint8_t> Concat(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }

  // The song of the last Read, kept here so that the reference Read returns outlives the call.
  TPtr<TVelmoraSong> mpRead;
};

// Loaded through the handler, because the messages and the song's file name are checked along with
// the header values.
TEST_F(ItModuleTest, HeaderOrdersAndPatternsMakeTheSong) {
  TItModule module;
  module.mName = "Dune Walk";
  module.mHighlight = 0x23;
  module.mSpeed = 5;
  module.mTempo = 140;
  // The skip marker starts a section; 9 names no pattern and gets the
  // extra empty one; nothing after the end counts.
  module.mOrders = {0, 254, 1, 9, 255, 2};
  module.mPatterns = {{64, {}, true}, {32, TItPatternBytes().EndRow().Cell(0, 60, 1).EndRow().mBytes}};
  TVelmoraSong* song = Load(module);
  ASSERT_NE(song, nullptr);
  // The whole list is compared, so a warning that slipped in between would fail the test as well.
  EXPECT_EQ(mMessages.mMessages,
            (TTexts{"0: Importing an ImpulseTracker module...", "0: Module was successfully imported."}));
  TGlobalSongData& global = *song->GlobalSongData();
  EXPECT_EQ(Utf8(global.SongName().Value()), "Dune Walk");
  EXPECT_EQ(global.BeatsPerMin().Value(), 140.0f);
  EXPECT_EQ(global.TicksPerLine().Value(), 5);
  EXPECT_EQ(global.PlaybackEngineVersion().Value(), 1);
  EXPECT_TRUE(global.SampleOffsetCompatibilityMode().Value());
  EXPECT_TRUE(global.PitchEffectsCompatibilityMode().Value());
  // The low hex digit of the highlight byte 0x23.
  EXPECT_EQ(song->PatternPool()->HighliteStep(), 3);
  EXPECT_EQ(Utf8(song->FileName()), mFolder + "Tune.it");

  // Orders 0, 1 and 9 remain. With only two patterns in the module, 9 leads to the empty pattern
  // added behind them, number 2. The marker 254 takes no position itself but marks the one after
  // it, so position 1 starts the section.
  const TPatternSequence& sequence = *song->PatternSequence();
  ASSERT_EQ(sequence.PositionCount(), 3);
  EXPECT_EQ(sequence.Entry(0)->Pattern(), 0);
  EXPECT_EQ(sequence.Entry(1)->Pattern(), 1);
  EXPECT_EQ(sequence.Entry(2)->Pattern(), 2);
  EXPECT_FALSE(sequence.Entry(0)->IsSectionStart());
  EXPECT_TRUE(sequence.Entry(1)->IsSectionStart());
  EXPECT_FALSE(sequence.Entry(2)->IsSectionStart());
  ASSERT_EQ(song->PatternPool()->PatternCount(), 3);
  EXPECT_EQ(song->PatternPool()->NumberOfLines(0), 64);
  EXPECT_EQ(song->PatternPool()->NumberOfLines(1), 32);
  // One channel used: two tracks all the same.
  EXPECT_EQ(song->SequencerTrackCount(), 2);
  EXPECT_EQ(Cell(*song, 1, 0, 1), "60 1 FF FF 00 00");
  EXPECT_EQ(Cell(*song, 1, 0, 0), "121 255 FF FF 00 00");
}

// One table row per cell, written to channel 0 and read back as text. Read is used so that the
// cells are seen as the reader wrote them, before the song's passes.
TEST_F(ItModuleTest, CellsTranslateIntoTheSongsCommands) {
  // The parts of the cell to write, where -1 leaves a part out, and the text that Cell should then
  // give.
  struct TCase {
    int mNote, mInstrument, mVolume, mCommand, mValue;
    const char* mCell;
  };
  // In the volume commands the second digit is that of the byte plus one: 0xC2 gives 93 and 0xB4
  // gives A5. In a volume slide a high digit wins over a low one, so 0x35 slides up by 3 (06 30)
  // and 0x05 down by 5 (07 50). The tremolo-like H amount keeps its first digit and halves the
  // second, 0x57 to 53. A note cut alone goes to the volume column as F0, but with an instrument
  // and a volume it becomes note off, 120, and the volume stays.
  const std::vector<TCase> cases = {
      {60, 1, 64, -1, 0, "60 1 40 FF 00 00"},
      {-1, -1, 0, -1, 0, "121 255 00 FF 00 00"},
      // Volume-column commands: (byte + 1) as hex digits.
      {-1, -1, 0xA0, -1, 0, "121 255 91 FF 00 00"},
      {-1, -1, 0xC2, -1, 0, "121 255 93 FF 00 00"},
      {-1, -1, 0xB4, -1, 0, "121 255 A5 FF 00 00"},
      {-1, -1, 0xD0, -1, 0, "121 255 A1 FF 00 00"},
      {-1, -1, 0x41, -1, 0, "121 255 FF FF 00 00"},
      {-1, -1, 0x80, -1, 0, "121 255 FF FF 00 00"},
      {-1, -1, 0xFF, -1, 0, "121 255 FF FF 00 00"},
      // A speed, B dropped, C break, D volume slides.
      {-1, -1, -1, 1, 0x06, "121 255 FF FF F1 06"},
      {-1, -1, -1, 1, 0x20, "121 255 FF FF F0 20"},
      {-1, -1, -1, 1, 0x00, "121 255 FF FF 00 00"},
      {-1, -1, -1, 2, 0x03, "121 255 FF FF 00 00"},
      {-1, -1, -1, 3, 0x10, "121 255 FF FF FB 10"},
      {-1, -1, -1, 4, 0x35, "121 255 FF FF 06 30"},
      {-1, -1, -1, 4, 0x05, "121 255 FF FF 07 50"},
      // E and F portamento, with their fine and extra fine forms.
      {-1, -1, -1, 5, 0xF3, "121 255 FF FF 02 13"},
      {-1, -1, -1, 5, 0xE3, "121 255 FF FF 02 03"},
      {-1, -1, -1, 5, 0x20, "121 255 FF FF 02 20"},
      {-1, -1, -1, 6, 0xF3, "121 255 FF FF 01 13"},
      {-1, -1, -1, 7, 0x44, "121 255 FF FF 05 44"},
      {-1, -1, -1, 8, 0x57, "121 255 FF FF 0F 53"},
      {-1, -1, -1, 9, 0x11, "121 255 FF FF 00 00"},
      {-1, -1, -1, 10, 0x37, "121 255 FF FF 00 37"},
      {-1, -1, -1, 11, 0x11, "121 255 FF FF 00 00"},
      {-1, -1, -1, 12, 0x11, "121 255 FF FF 00 00"},
      // M onto 0-FF, capped.
      {-1, -1, -1, 13, 0x40, "121 255 FF FF 0C FF"},
      {-1, -1, -1, 13, 0x20, "121 255 FF FF 0C 7F"},
      {-1, -1, -1, 13, 0x80, "121 255 FF FF 0C FF"},
      {-1, -1, -1, 14, 0x11, "121 255 FF FF 00 00"},
      {-1, -1, -1, 15, 0x12, "121 255 FF FF 09 12"},
      // P and S become panning-column commands.
      {-1, -1, -1, 16, 0x05, "121 255 FF A5 00 00"},
      {-1, -1, -1, 16, 0x30, "121 255 FF 93 00 00"},
      {-1, -1, -1, 17, 0x21, "121 255 FF FF 0E 21"},
      {-1, -1, -1, 18, 0x11, "121 255 FF FF 00 00"},
      {-1, -1, -1, 19, 0xC3, "121 255 FF F3 00 00"},
      {-1, -1, -1, 19, 0xD4, "121 255 FF D4 00 00"},
      {-1, -1, -1, 19, 0xE5, "121 255 FF FF FD 05"},
      {-1, -1, -1, 19, 0x91, "121 255 FF FF 00 00"},
      // T only above 29.
      {-1, -1, -1, 20, 0x14, "121 255 FF FF 00 00"},
      {-1, -1, -1, 20, 0x1D, "121 255 FF FF 00 00"},
      {-1, -1, -1, 20, 0x1E, "121 255 FF FF F0 1E"},
      {-1, -1, -1, 21, 0x11, "121 255 FF FF 00 00"},
      {-1, -1, -1, 22, 0x11, "121 255 FF FF 00 00"},
      {-1, -1, -1, 23, 0x11, "121 255 FF FF 00 00"},
      {-1, -1, -1, 24, 0x80, "121 255 FF FF 08 80"},
      {-1, -1, -1, 25, 0x11, "121 255 FF FF 00 00"},
      // None, Z and beyond as written.
      {-1, -1, -1, 26, 0x11, "121 255 FF FF 1A 11"},
      {-1, -1, -1, 27, 0x01, "121 255 FF FF 1B 01"},
      {-1, -1, -1, 0, 0x05, "121 255 FF FF 00 05"},
      // Notes: cut, off and the values past the notes.
      {254, -1, -1, -1, 0, "121 255 F0 FF 00 00"},
      {254, 2, 32, -1, 0, "120 2 20 FF 00 00"},
      {255, -1, -1, -1, 0, "120 255 FF FF 00 00"},
      {120, -1, -1, -1, 0, "121 255 FF FF 00 00"},
      {253, -1, -1, -1, 0, "121 255 FF FF 00 00"},
      {0, -1, -1, -1, 0, "0 255 FF FF 00 00"},
      {119, -1, -1, -1, 0, "119 255 FF FF 00 00"},
  };
  TItPatternBytes rows;
  for (const TCase& test : cases) {
    // One row per case, so that a line number in the song is the index of its case.
    rows.Cell(0, test.mNote, test.mInstrument, test.mVolume, test.mCommand, test.mValue).EndRow();
  }
  TItModule module;
  // The table's length is the pattern's row count, and 512 rows are refused as too many, so the
  // table has to stay shorter than that.
  module.mPatterns = {{int(cases.size()), rows.mBytes}};
  TVelmoraSong& song = Read(module);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Cell(song, 0, 0, int(i)), cases[i].mCell) << "row " << i;
  }
}

// Packed rows are written by hand here, because the point is what a row may leave out and take
// from earlier rows of the same channel.
TEST_F(ItModuleTest, MasksAndValuesCarryOverPerChannel) {
  TItModule module;
  // A channel byte holds the channel number from 1, and its top bit says that a mask byte follows:
  // 0x83 is channel 3, track index 2, with a new mask. Mask bits 1, 2, 4 and 8 announce a note,
  // instrument, volume and command with value; 0x10 to 0x80 repeat the last of these. So 0x21
  // reads note 52 and repeats instrument 3.
  const std::vector<uint8_t> packed = TItPatternBytes()
                                          .Raw({0x83, 0x0F, 48, 2, 10, 4, 0x35})
                                          .EndRow()
                                          .Raw({0x03, 50, 3, 20, 1, 6})  // the channel's mask again
                                          .EndRow()
                                          .Raw({0x83, 0xF0})  // every last value
                                          .EndRow()
                                          .Raw({0x83, 0x21, 52})  // a new note, the last instrument
                                          .EndRow()
                                          .Raw({0x43, 53})  // channel 67 is channel 3 (64 channels)
                                          .EndRow()
                                          .Cell(9, 60)  // past the rows
                                          .EndRow()
                                          .mBytes;
  // The first pattern has five rows, so the cell in the sixth is past its end. The second
  // announces a note for channel 2, but its data stops before the note byte.
  module.mPatterns = {{5, packed}, {8, TItPatternBytes().Raw({0x82, 0x01}).mBytes}};
  TVelmoraSong& song = Read(module);
  // Channel 3 is the highest one used within the rows. The cell on channel index 9 would have
  // asked for ten tracks had it counted.
  EXPECT_EQ(song.SequencerTrackCount(), 3);
  EXPECT_EQ(Cell(song, 0, 2, 0), "48 2 0A FF 06 30");
  EXPECT_EQ(Cell(song, 0, 2, 1), "50 3 14 FF F1 06");
  EXPECT_EQ(Cell(song, 0, 2, 2), "50 3 14 FF F1 06");
  EXPECT_EQ(Cell(song, 0, 2, 3), "52 3 FF FF 00 00");
  EXPECT_EQ(Cell(song, 0, 2, 4), "53 3 FF FF 00 00");
  // A cell cut short by the end of the data is left out.
  EXPECT_EQ(Cell(song, 1, 1, 0), "121 255 FF FF 00 00");
}

// Channel pannings run from 0 to 64, with 100 for surround and 128 added for a disabled channel.
// Volumes run from 0 to 64, so 32 gives 0.5.
TEST_F(ItModuleTest, ChannelSettingsGoToTheTrackMixers) {
  TItModule module;
  module.mPanning[0] = 100;
  module.mPanning[1] = 128;
  module.mPanning[2] = 0;
  module.mPanning[3] = 64;
  module.mPanning[4] = 200;
  module.mVolume[0] = 32;
  module.mVolume[3] = 0;
  // The cell on channel index 4 makes the song five tracks wide, so that the five settings above
  // have tracks to go to.
  module.mPatterns = {{1, TItPatternBytes().Cell(4, 60).EndRow().mBytes}};
  TVelmoraSong* song = Load(module);
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(song->SequencerTrackCount(), 5);
  // A new song provides the mixer defaults that track 4 is compared with.
  TVelmoraSong untouched;
  // Surround has no left or right: the panning stays in the middle and the width is raised
  // instead.
  EXPECT_EQ(Parameter(*song, 0, u"Width"), 126.0f);
  EXPECT_EQ(Parameter(*song, 0, u"Panning"), 0.5f);
  EXPECT_EQ(Parameter(*song, 0, u"Volume"), 0.5f);
  EXPECT_EQ(song->Tracks().At(1)->State(), TSequencerTrackTypes::kOff);
  EXPECT_EQ(song->Tracks().At(0)->State(), TSequencerTrackTypes::kActive);
  EXPECT_EQ(Parameter(*song, 2, u"Panning"), 0.0f);
  EXPECT_EQ(Parameter(*song, 2, u"Volume"), 1.0f);
  EXPECT_EQ(Parameter(*song, 3, u"Panning"), 1.0f);
  EXPECT_EQ(Parameter(*song, 3, u"Volume"), 0.0f);
  // 200 is neither a position nor plain surround, so panning and width keep their defaults.
  EXPECT_EQ(Parameter(*song, 4, u"Panning"), Parameter(untouched, 0, u"Panning"));
  EXPECT_EQ(Parameter(*song, 4, u"Width"), Parameter(untouched, 0, u"Width"));
}

// Covers raw and compressed data, 8 and 16 bits, mono and stereo. Without the instrument flag in
// the header, a sample becomes an instrument of its own.
TEST_F(ItModuleTest, SamplesBecomeInstruments) {
  const std::vector<int8_t> packed8 = {1, 2, 3, -4, 100, -100};
  const std::vector<int16_t> left = {1000, -2000, 30000};
  // The step from -32768 to 5 is 32773, more than 16 bits can hold with a sign, so the decoder's
  // running sum has to wrap around to get back to 5.
  const std::vector<int16_t> right = {-32768, 5, 32767};
  // Compressed data holds differences between frames, and from version 0x215 on differences of
  // those differences. Both forms must decode to the same frames.
  for (const int version : {0x214, 0x215}) {
    SCOPED_TRACE(version);
    const bool second = version == 0x215;
    TItModule module;
    module.mCompatibleWith = version;
    module.mPatterns = {{1, {}}};
    // The second value is the flag byte: 0x01 data present, 0x02 16 bits, 0x04 stereo, 0x08
    // compressed, 0x10 loop, 0x20 sustain loop, 0x40 ping-pong. So 0x57 is raw 16-bit stereo with
    // a ping-pong loop, and 0x0F compressed 16-bit stereo. Volume, frame count, loop start, loop
    // end and rate follow.
    module.mSamples = {
        {"Raw8", 0x11, 32, 4, 1, 3, 22050, {0, 1, 0xFF, 0x80}},
        {"Raw16", 0x57, 64, 2, 0, 2, 44100, LittleEndian16({1000, -2, 7, 8})},
        {"Packed8", 0x29, 64, 6, 0, 6, 8363, VelmoraTest::CompressItSample8(packed8, second)},
        {"Packed16", 0x0F, 64, 3, 0, 3, 8363,
         Concat(VelmoraTest::CompressItSample16(left, second), VelmoraTest::CompressItSample16(right, second))},
        {"Empty", 0x00, 64, 10, 0, 0, 8363, {}},
    };
    TVelmoraSong* song = Load(module);
    ASSERT_NE(song, nullptr);
    // Five samples and the song's own instrument. The sample without data still takes its place,
    // so that instrument numbers in the patterns keep their meaning.
    ASSERT_EQ(song->InstrumentCount(), 6);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(Utf8(song->Instrument(i)->Name().Value()), module.mSamples[size_t(i - 1)].mName);
      ASSERT_EQ(InstrumentOf(*song, i).SampleGenerator().SampleCount(), 1);
    }
    TSample& raw8 = *InstrumentOf(*song, 1).SampleGenerator().Sample(0);
    // 8-bit frames are signed and scaled by 256: 0xFF is -1 and gives -256, 0x80 is -128 and gives
    // -32768.
    EXPECT_EQ(ChannelData(raw8, 0), (std::vector<float>{0, 256, -256, -32768}));
    EXPECT_EQ(raw8.Buffer()->SampleRate(), 22050);
    EXPECT_EQ(raw8.Volume().Value(), 0.5f);
    EXPECT_EQ(raw8.BaseNoteLegacy().Value(), 60);
    EXPECT_EQ(raw8.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kForward);
    EXPECT_EQ(raw8.LoopStart().Value(), 1u);
    EXPECT_EQ(raw8.LoopEnd().Value(), 3u);
    // Loop with ping-pong: a ping-pong loop.
    TSample& raw16 = *InstrumentOf(*song, 2).SampleGenerator().Sample(0);
    ASSERT_EQ(raw16.Buffer()->ChannelCount(), 2);
    // Stereo data holds the whole left channel first and then the right one; the frames are not
    // interleaved.
    EXPECT_EQ(ChannelData(raw16, 0), (std::vector<float>{1000, -2}));
    EXPECT_EQ(ChannelData(raw16, 1), (std::vector<float>{7, 8}));
    EXPECT_EQ(raw16.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kPingPong);
    // A sustain loop alone: no loop.
    TSample& compressed8 = *InstrumentOf(*song, 3).SampleGenerator().Sample(0);
    EXPECT_EQ(ChannelData(compressed8, 0), (std::vector<float>{256, 512, 768, -1024, 25600, -25600}));
    EXPECT_EQ(compressed8.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kOff);
    TSample& compressed16 = *InstrumentOf(*song, 4).SampleGenerator().Sample(0);
    EXPECT_EQ(ChannelData(compressed16, 0), (std::vector<float>{1000, -2000, 30000}));
    EXPECT_EQ(ChannelData(compressed16, 1), (std::vector<float>{-32768, 5, 32767}));
    EXPECT_FALSE(InstrumentOf(*song, 5).SampleGenerator().Sample(0)->HasSampleData());
  }
}

// Follows the keyboard tables of two instruments into sample order, base notes, split map and
// envelopes. Read is used, so the split map is still there as the reader left it.
TEST_F(ItModuleTest, InstrumentsTakeTheirKeyboardSamples) {
  TItModule module;
  // The flag that makes the module use its instrument headers; the samples then come into the song
  // through the keyboards that name them.
  module.mFlags = 0x04;
  module.mPatterns = {{1, {}}};
  for (const char* name : {"One", "Two", "Three"}) {
    module.mSamples.push_back({name, 0x01, 64, 2, 0, 0, 8363, {1, 2}});
  }
  TItInstrument keys;
  keys.mName = "Keys";
  keys.mNewNoteAction = 1;
  keys.mFadeOut = 100;
  // A pair is the note to play and the sample number from 1, where 0 means no sample. To begin
  // with, keys play their own note and have no sample.
  for (int note = 0; note < 120; ++note) keys.mKeyboard.push_back({note, 0});
  // Used first: 2 at note 5, 3 at note 8, 1 at note 20, then 7, which the
  // module lacks.
  keys.mKeyboard[5] = {70, 2};   // 70 - 5 is not below 60: no change
  // Sample 3 starts from target 0 at note 8, which puts its base note at 60 + 8 = 68. Note 10
  // plays 22, which is 12 higher, so the base note drops to 56. That target is not 0, so notes 11
  // and 30 leave it at 56.
  keys.mKeyboard[8] = {0, 3};    // 60 + 8
  keys.mKeyboard[10] = {22, 3};  // 68 - 12
  keys.mKeyboard[11] = {23, 3};  // after a target other than 0: no change
  keys.mKeyboard[30] = {30, 3};
  keys.mKeyboard[20] = {20, 1};
  keys.mKeyboard[25] = {13, 1};
  keys.mKeyboard[40] = {40, 7};
  TItEnvelope& volume = keys.mEnvelopes[0];
  // 100 and -64 are no volumes.
  volume = {0x07, {{64, 0}, {32, 10}, {100, 20}, {0, 30}, {-64, 25}}, -1, 1, 3, 2};
  // Only values from -32 to 32 count as panning. The node with 33 is dropped, yet its tick 400
  // still sets the envelope's length.
  keys.mEnvelopes[1] = {0x01, {{-32, 0}, {32, 5}, {33, 400}}};
  // 30 nodes: the 22 zero nodes after the three given put 0.5 at tick 0.
  keys.mEnvelopes[2] = {0x01, {{-32, 0}, {6, 3}, {12, 4}}, 30, 40, 40, 40};
  TItInstrument pads;
  pads.mName = "Pads";
  // The decay is 16 times the fade-out: 100 gives 1600, while 300 would give 4800 and is held at
  // 4095.
  pads.mFadeOut = 300;
  pads.mKeyboard = {{0, 1}};
  pads.mEnvelopes[2] = {0x81, {{10, 5}}};
  module.mInstruments = {keys, pads};

  TVelmoraSong& song = Read(module);
  ASSERT_EQ(song.InstrumentCount(), 3);
  TVelmoraInstrument& instrument = InstrumentOf(song, 1);
  EXPECT_EQ(Utf8(instrument.Name().Value()), "Keys");
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  ASSERT_EQ(generator.SampleCount(), 4);
  // In the order the keyboard first names them from the lowest note up, not in the order of the
  // module's samples.
  const std::vector<std::pair<std::string, int>> samples = {{"Two", 60}, {"Three", 56}, {"One", 60}};
  for (size_t k = 0; k < samples.size(); ++k) {
    TSample& sample = *generator.Sample(int(k));
    EXPECT_EQ(Utf8(sample.Name().Value()), samples[k].first);
    EXPECT_EQ(sample.BaseNoteLegacy().Value(), samples[k].second) << samples[k].first;
    EXPECT_EQ(sample.NewNoteAction().EnumValue(), TInstrumentTypes::TSampleNewNoteAction::kNone);
  }
  // Sample 7 does not exist in the module. It keeps a slot without data, so that note 40 has
  // something to map to.
  EXPECT_FALSE(generator.Sample(3)->HasSampleData());
  int map[TVelmoraInstrument::kLegacySplitMapSize];
  instrument.LegacySplitMap(map);
  for (int note = 0; note < 120; ++note) {
    // Notes without a sample map to 0 as well, the same index as note 5 has for the sample "Two".
    const int expected = note == 5                                             ? 0
                         : note == 8 || note == 10 || note == 11 || note == 30 ? 1
                         : note == 20 || note == 25                            ? 2
                         : note == 40                                          ? 3
                                                                               : 0;
    EXPECT_EQ(map[note], expected) << "note " << note;
  }

  TSampleModulationSet& set = *generator.ModulationSet(0);
  // Targets 0, 1 and 2 hold the volume, panning and pitch envelopes. The result is null for a
  // device of another type, hence the assertion before the first use.
  const auto device = [&set](int target) {
    EXPECT_EQ(set.DeviceCountOfTarget(target), 1);
    return dynamic_cast<TSampleCompatibilityModulationDevice*>(set.DeviceOfTarget(0, target));
  };
  const auto points = [](const TSampleCompatibilityModulationDevice& source) {
    std::vector<std::pair<int, float>> result;
    const TEnvelope& envelope = source.EnvelopeNodes();
    for (int i = 0; i < envelope.PointCount(); ++i) {
      result.push_back({envelope.Point(i).mTime, envelope.Point(i).mValue});
    }
    return result;
  };
  ASSERT_TRUE(device(0) && device(1) && device(2));
  // Volumes are divided by 64, so 32 gives 0.5. The nodes at ticks 20 and 25 are dropped.
  EXPECT_EQ(points(*device(0)), (std::vector<std::pair<int, float>>{{0, 1.0f}, {10, 0.5f}, {30, 0.0f}}));
  // One more than the largest tick among the nodes, 30, although the last node is at 25.
  EXPECT_EQ(device(0)->EnvelopeNodes().Length(), 31);
  EXPECT_EQ(device(0)->EnvelopeNodes().PlayMode(), TEnvelope::kLinear);
  EXPECT_TRUE(device(0)->EnvelopeIsActive().Value());
  EXPECT_TRUE(device(0)->EnvelopeSustainIsActive().Value());
  EXPECT_EQ(device(0)->EnvelopeLoopMode().EnumValue(), TAudioTypes::TLoopMode::kForward);
  EXPECT_EQ(device(0)->EnvelopeLoopStart().Value(), 10);
  EXPECT_EQ(device(0)->EnvelopeLoopEnd().Value(), 30);
  // Loop and sustain settings are node numbers and turn into ticks. Node 2 was dropped for its
  // value, but its tick 20 still serves as the sustain position.
  EXPECT_EQ(device(0)->EnvelopeSustainPos().Value(), 20);
  EXPECT_EQ(device(0)->EnvelopeDecay()->Value(), 1600.0f);
  EXPECT_EQ(points(*device(1)), (std::vector<std::pair<int, float>>{{0, 0.0f}, {5, 1.0f}}));
  EXPECT_EQ(device(1)->EnvelopeNodes().Length(), 401);
  EXPECT_FALSE(device(1)->EnvelopeSustainIsActive().Value());
  EXPECT_EQ(device(1)->EnvelopeLoopMode().EnumValue(), TAudioTypes::TLoopMode::kOff);
  // Pitch runs over 12 semitones each way around 0.5: 6 gives 0.5 + 6/24 = 0.75 and 12 gives 1.0.
  EXPECT_EQ(points(*device(2)), (std::vector<std::pair<int, float>>{{0, 0.5f}, {3, 0.75f}, {4, 1.0f}}));
  // Node 40 lies past the 25 a record holds: the last one's tick.
  EXPECT_EQ(device(2)->EnvelopeLoopStart().Value(), 0);
  EXPECT_EQ(device(2)->EnvelopeDecay()->Value(), 1600.0f);

  TVelmoraInstrument& other = InstrumentOf(song, 2);
  ASSERT_EQ(other.SampleGenerator().SampleCount(), 1);
  EXPECT_EQ(other.SampleGenerator().Sample(0)->NewNoteAction().EnumValue(),
            TInstrumentTypes::TSampleNewNoteAction::kCut);
  TSampleModulationSet& otherSet = *other.SampleGenerator().ModulationSet(0);
  // A filter envelope is no pitch envelope; the decay is capped.
  EXPECT_EQ(otherSet.DeviceCountOfTarget(2), 0);
  auto* otherVolume = dynamic_cast<TSampleCompatibilityModulationDevice*>(otherSet.DeviceOfTarget(0, 0));
  ASSERT_NE(otherVolume, nullptr);
  EXPECT_EQ(otherVolume->EnvelopeDecay()->Value(), 4095.0f);
}

// Uses Load, so the song's passes have run by the time the samples' note ranges are read.
TEST_F(ItModuleTest, ImportedInstrumentsGetKeyzonesFromTheirKeyboard) {
  TItModule module;
  module.mFlags = 0x04;
  module.mPatterns = {{1, TItPatternBytes().Cell(0, 60, 1).EndRow().mBytes}};
  module.mSamples = {{"Low", 0x01, 64, 2, 0, 0, 8363, {1, 2}}, {"High", 0x01, 64, 2, 0, 0, 8363, {3, 4}}};
  TItInstrument piano;
  piano.mName = "Piano";
  // The keyboard is split at note 60, which should give two ranges that meet without a gap or an
  // overlap.
  for (int note = 0; note < 120; ++note) piano.mKeyboard.push_back({note, note < 60 ? 1 : 2});
  module.mInstruments = {piano};
  TVelmoraSong* song = Load(module);
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(song->InstrumentCount(), 2);
  TInstrumentSampleGenerator& generator = InstrumentOf(*song, 1).SampleGenerator();
  ASSERT_EQ(generator.SampleCount(), 2);
  EXPECT_EQ(Utf8(generator.Sample(0)->Name().Value()), "Low");
  EXPECT_EQ(generator.Sample(0)->Mapping().NoteRange(), (TRange<int>{0, 59}));
  EXPECT_EQ(generator.Sample(1)->Mapping().NoteRange(), (TRange<int>{60, 119}));
  EXPECT_EQ(ChannelData(*generator.Sample(1), 0), (std::vector<float>{768, 1024}));
}

// Holds both lists against their limits: 256 positions in the sequence, and patterns only up to
// the highest number an order can name.
TEST_F(ItModuleTest, OrdersAndPatternsNoOrderReachesAreLeftOut) {
  TItModule module;
  module.mOrders.assign(300, 1);
  // 253 is the highest order that names a pattern, since 254 and 255 are markers.
  module.mOrders[1] = 253;
  module.mPatterns.assign(300, TItPattern{64, {}, true});
  module.mPatterns[1] = {2, TItPatternBytes().Cell(1, 60).EndRow().mBytes};
  module.mPatterns[299] = {3, TItPatternBytes().Cell(5, 60).EndRow().mBytes};
  TVelmoraSong& song = Read(module);
  const TPatternSequence& sequence = *song.PatternSequence();
  ASSERT_EQ(sequence.PositionCount(), 256);
  EXPECT_EQ(sequence.Entry(0)->Pattern(), 1);
  EXPECT_EQ(sequence.Entry(1)->Pattern(), 253);
  EXPECT_EQ(sequence.Entry(255)->Pattern(), 1);
  // Patterns 0 to 253 and the extra empty one.
  ASSERT_EQ(song.PatternPool()->PatternCount(), 255);
  EXPECT_EQ(song.PatternPool()->NumberOfLines(1), 2);
  // Pattern 299 has a cell on channel index 5. Had it been counted, the song would have six
  // tracks.
  EXPECT_EQ(song.SequencerTrackCount(), 2);
}

TEST_F(ItModuleTest, SampleDataWithoutMemoryIsSkipped) {
  TItModule module;
  module.mPatterns = {{1, {}}};
  // The first header claims 2147483647 frames and has no data behind it. The module has no
  // instrument headers, and the outcome is a message and a skipped sample rather than a refusal of
  // the whole module.
  module.mSamples = {{"Huge", 0x01, 64, 0x7FFFFFFF, 0, 0, 8363, {}}, {"Small", 0x01, 64, 1, 0, 0, 8363, {5}}};
  TVelmoraSong* song = Load(module);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(mMessages.mMessages,
            (TTexts{"0: Importing an ImpulseTracker module...", "2: " + Utf8(TOutOfMemoryException().Message()),
                    "0: Module was successfully imported."}));
  EXPECT_FALSE(InstrumentOf(*song, 1).SampleGenerator().Sample(0)->HasSampleData());
  // The sample after the skipped one is still read from its own place: 5 * 256 = 1280.
  EXPECT_EQ(ChannelData(*InstrumentOf(*song, 2).SampleGenerator().Sample(0), 0), (std::vector<float>{1280}));
}

// Every instrument decodes its own copy of each sample its keyboard names,
// and headers may share one block of data: a small file can ask for
// gigabytes. The copies' data is summed before anything is decoded; past
// the import's budget the module is refused whole.
TEST_F(ItModuleTest, SharedSampleDataPastTheImportBudgetIsRefused) {
  // Three headers on one block of 64 Ki frames, named by every one of 8
  // instruments: 24 copies of 256 KiB, 6 MiB and the tiny sample's 4 bytes.
  constexpr uint32_t kFrames = 65536;
  TItModule module;
  module.mFlags = 0x04;
  module.mPatterns = {{1, {}}};
  std::vector<uint8_t> data(kFrames);
  // Values 1 to 7 in turn, so frame 6 holds 7. A copy that was left silent or read from the wrong
  // place would show.
  for (uint32_t i = 0; i < kFrames; ++i) data[i] = uint8_t(i % 7 + 1);
  // The trailing 0 points a header at the data of the first sample, so that the block is stored
  // once in the file.
  module.mSamples = {{"Shared", 0x01, 64, kFrames, 0, 0, 8363, data},
                     {"Again", 0x01, 64, kFrames, 0, 0, 8363, {}, 0},
                     {"Once more", 0x01, 64, kFrames, 0, 0, 8363, {}, 0},
                     {"Tiny", 0x01, 64, 1, 0, 0, 8363, {5}}};
  TItInstrument copies;
  // 120 keys name just three different samples. Within one instrument a sample counts once,
  // however many keys play it.
  for (int note = 0; note < 120; ++note) copies.mKeyboard.push_back({note, 1 + note % 3});
  module.mInstruments.assign(8, copies);
  TItInstrument tiny;
  tiny.mKeyboard = {{0, 4}};
  module.mInstruments.push_back(tiny);
  constexpr int64_t kMegabyte = int64_t(1) << 20;

  mMessages.mMessages.clear();
  // 6 MiB and 4 bytes are just past the limit. The message rounds the amount up to 7 MB, so that
  // it does not read as equal to the 6 MB allowed.
  EXPECT_EQ(ThrownText([&] { Read(module, 6 * kMegabyte); }),
            "The module's instruments would hold 7 MB of sample data, more than the 6 MB an import may take. "
            "Import failed.");
  // Nothing was made of the instruments.
  EXPECT_TRUE(mMessages.mMessages.empty());
  // Nine instruments besides the song's own would mean that the reader had made them before it
  // refused.
  EXPECT_LT(mpRead->InstrumentCount(), 1 + 9);

  // A sum equal to the budget is still accepted; only more than that is refused.
  TVelmoraSong& song = Read(module, 6 * kMegabyte + 4);
  EXPECT_TRUE(mMessages.mMessages.empty());
  ASSERT_EQ(song.InstrumentCount(), 1 + 9);
  for (int i = 1; i <= 8; ++i) {
    const TInstrumentSampleGenerator& generator = InstrumentOf(song, i).SampleGenerator();
    ASSERT_EQ(generator.SampleCount(), 3);
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(generator.Sample(k)->FrameCount(), int(kFrames)) << i << " " << k;
      EXPECT_EQ(generator.Sample(k)->Buffer()->ChannelData(0)[6], 7 * 256.0f);
    }
  }
  EXPECT_EQ(Utf8(InstrumentOf(song, 5).SampleGenerator().Sample(1)->Name().Value()), "Again");
  EXPECT_EQ(ChannelData(*InstrumentOf(song, 9).SampleGenerator().Sample(0), 0), (std::vector<float>{1280}));
}

// The same through the file handler, at the import's own budget: 3
// instruments that each name 120 headers of one 1 MiB block would decode
// 1440 MiB. The refusal leaves the song held as it was.
TEST_F(ItModuleTest, AModulePastTheBudgetLeavesTheSongHeld) {
  // Decoded frames take 4 bytes, so one copy is 4 MiB, and 3 instruments with 120 copies each come
  // to 1440 MiB.
  constexpr uint32_t kFrames = 1 << 20;
  TItModule module;
  module.mFlags = 0x04;
  module.mPatterns = {{1, {}}};
  module.mSamples = {{"Shared", 0x01, 64, kFrames, 0, 0, 8363, std::vector<uint8_t>(kFrames, 1)}};
  // Adds 119 headers that share the first one's data, so the file stays near 1 MiB.
  module.mSamples.resize(120, {"Again", 0x01, 64, kFrames, 0, 0, 8363, {}, 0});
  TItInstrument copies;
  for (int note = 0; note < 120; ++note) copies.mKeyboard.push_back({note, note + 1});
  module.mInstruments.assign(3, copies);
  EXPECT_EQ(Refusal(ItModuleBytes(module)),
            (TTexts{"0: Importing an ImpulseTracker module...",
                    "2: The module's instruments would hold 1440 MB of sample data, more than the 1024 MB an import "
                    "may take. Import failed."}));
}

// Each case goes through the handler and has to end in the one error given, with the held song
// kept.
TEST_F(ItModuleTest, BadModulesAreRefused) {
  const std::string kEnd = "Unexpected end of file!";
  const std::string kVersion =
      "Unsupported Impulse Tracker song version (IT 0x200 or later is supported). Import failed.";
  TItModule plain;
  plain.mPatterns = {{1, {}}};
  const std::vector<uint8_t> whole = ItModuleBytes(plain);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  // Starts from a module that differs from a good one only by the given change, so that the error
  // can be traced to it.
  const auto add = [&cases](const std::string& error, auto change) {
    TItModule module;
    module.mPatterns = {{1, {}}};
    change(module);
    cases.push_back({error, ItModuleBytes(module)});
  };
  add(kVersion, [](TItModule& module) { module.mId = "IMPX"; });
  add(kVersion, [](TItModule& module) {
    module.mFlags = 0x04;
    module.mCompatibleWith = 0x1FF;
  });
  add("IT file is corrupt (PatternRows > MaxPatternLines). Import failed.", [](TItModule& module) {
    module.mPatterns = {{512, {}}};
  });
  // Offset tables the file can't hold.
  add(kEnd, [](TItModule& module) { module.mClaimedPatterns = 60000; });
  // Four 16-bit frames need 8 bytes, but the file ends after 3.
  add(kEnd, [](TItModule& module) { module.mSamples = {{"Short", 0x03, 64, 4, 0, 0, 8363, {1, 2, 3}}}; });
  // The block's first two bytes give its length as 2, low byte first, and only one byte follows.
  add(kEnd, [](TItModule& module) { module.mSamples = {{"Packed", 0x09, 64, 4, 0, 0, 8363, {2, 0, 1}}}; });
  // 8-bit data starts with values 9 bits wide, where a set top bit changes the width to the low
  // byte plus one. 0x109 asks for 10 bits, more than the 9 allowed.
  add("Error while decompressing a sample!", [](TItModule& module) {
    module.mSamples = {
        {"Packed", 0x09, 64, 1, 0, 0, 8363, VelmoraTest::TItBitWriter().Write(0x109, 9).Write(0, 16).Block()}};
  });
  // The 16-bit form of the same: values start 17 bits wide, and 0x10011 asks for 0x11 + 1 = 18.
  add("Error while decompressing a sample (illegal width)!", [](TItModule& module) {
    module.mSamples = {
        {"Packed", 0x0B, 64, 1, 0, 0, 8363, VelmoraTest::TItBitWriter().Write(0x10011, 17).Write(0, 24).Block()}};
  });
  // The fixed header of a module is 192 bytes long, so 100 bytes end inside it.
  cases.push_back({kEnd, std::vector<uint8_t>(whole.begin(), whole.begin() + 100)});
  for (const auto& [error, bytes] : cases) {
    SCOPED_TRACE(error);
    EXPECT_EQ(Refusal(bytes), (TTexts{"0: Importing an ImpulseTracker module...", "2: " + error}));
  }
  mMessages.mMessages.clear();
  EXPECT_FALSE(Handler().ImportItModule(TDirectory(Text(mFolder)), Text("Missing.it")));
  // A file that can't be opened fails before the import is announced, so the opening message is
  // not there.
  EXPECT_EQ(mMessages.mMessages, (TTexts{"2: Could not open the file!"}));
}

}  // namespace velmora
