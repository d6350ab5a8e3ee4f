/*
 * Checks how Amiga MOD files become songs, from single pattern cells up to whole files, including
 * ones cut short. Tests describe a module as a TModFile, whose Bytes() are written to the test
 * folder and read back through the document handler. They then look at the resulting song, the
 * recorded messages, or both. The cell translation is also tested alone, without a file, so a
 * failure there can be told from one in the later conversion steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/FileKinds.h"
#include "files/ModModule.h"
#include "files/ZippedDocumentTestSupport.h"
#include "files/modules/ModFileWriter.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::TModFile;
using VelmoraTest::Utf8;

namespace {

using TTexts = std::vector<std::string>;

// One pattern, played once, and two short samples.
TModFile SmallAmigaModule() {
  // The untouched length of 1 and zeroed order table play pattern 0. The file takes 2132 bytes:
  // 1084 up to the signature, 1024 of pattern, then 16 and 8 of sample data. The tests with cut
  // files depend on this layout.
  TModFile module;
  module.mTitle = "Small";
  module.mSamples[0] = VelmoraTest::RampModSample("Lead", 8);
  module.mSamples[1] = VelmoraTest::RampModSample("Bass", 4);
  module.AddPattern();
  return module;
}

}  // namespace

// Offers two ways in: Load takes the handler's general route for song files, while ImportCut calls
// the module importer directly with a shortened file. Both clear the recorded messages after
// writing the file, so a test sees those of its last attempt only. SampleOf and Cell read the
// finished song.
class ModModuleTest : public ZippedDocumentTest {
 protected:
  // The module written as "Tune.mod" and loaded as a song; the new song.
  TVelmoraSong* Load(const TModFile& module) {
    VelmoraTest::WriteFileBytes(mFolder + "Tune.mod", module.Bytes());
    mMessages.mMessages.clear();
    // A refused load gives null, which the tests assert against before they touch the song.
    if (!Handler().Load(TDirectory(Text(mFolder)), Text("Tune.mod"), kFileKindSong, {})) {
      return nullptr;
    }
    return Handler().LoadedSong();
  }
  // The module's bytes cut to `size` and imported; the result.
  bool ImportCut(const TModFile& module, size_t size) {
    std::vector<uint8_t> bytes = module.Bytes();
    // The minimum keeps resize from lengthening the file with zeros when `size` is beyond its end.
    bytes.resize(std::min(size, bytes.size()));
    VelmoraTest::WriteFileBytes(mFolder + "Cut.mod", bytes);
    mMessages.mMessages.clear();
    return Handler().ImportModModule(TDirectory(Text(mFolder)), Text("Cut.mod"));
  }
  // `instrument` counts from 1 like the numbers in module cells, so mSamples[0] is instrument 1.
  // Sample 0 must exist, which the importer is expected to ensure even for empty headers.
  static TSample& SampleOf(TVelmoraSong& song, int instrument) {
    return *static_cast<TVelmoraInstrument&>(*song.Instrument(instrument)).SampleGenerator().Sample(0);
  }
  // "note instrument volume | effect amount" of note and effect column 0.
  static std::string Cell(TVelmoraSong& song, int pattern, int track, int line) {
    // Comparing the displayed text checks note, instrument, volume and effect in one go. Numbers
    // appear in hexadecimal, so instrument 17 reads as 11.
    const TPatternLine& cells = song.PatternPool()->PatternTrack(pattern, track)->Line(line);
    const TPatternLineNoteColumn& note = cells.NoteColumn(0);
    const TPatternLineEffectColumn& effect = cells.EffectColumn(0);
    return Utf8(NoteToText(note.mNote) + u" " + InstrumentToText(note.mInstrument) + u" " + VolPanToText(note.mVolume) +
                u" | " + EffectNumberToText(effect.mNumber) + u" " + EffectValueToText(effect.mValue));
  }
};

// Each signature is tried with a pattern of matching width. A wrong channel count would shift the
// cells, since a line takes 4 bytes per channel.
TEST_F(ModModuleTest, TheSignatureGivesTheChannels) {
  const std::vector<std::pair<std::string, int>> cases = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4},
                                                          {"4CHN", 4}, {"6CHN", 6}, {"8CHN", 8}};
  for (const auto& [signature, channels] : cases) {
    TModFile module = SmallAmigaModule();
    module.mSignature = signature;
    module.mChannels = channels;
    // The small module's pattern was sized for four channels. It has to be made again after
    // mChannels is set, because AddPattern reserves 64 x mChannels cells and Cell() computes its
    // index from the same number.
    module.mPatterns.clear();
    module.AddPattern();
    module.Cell(0, 1, channels - 1) = {428, 2, 0, 0};
    TVelmoraSong* song = Load(module);
    ASSERT_NE(song, nullptr) << signature;
    EXPECT_EQ(song->SequencerTrackCount(), channels) << signature;
    // The last channel's cell lands in the last sequencer track.
    EXPECT_EQ(Cell(*song, 0, channels - 1, 1), "G-1 02 .. | 00 00") << signature;
  }
}

// Four sample slots cover the header's special cases: a loop too short to count, a real loop, a
// header without data and a sample of one word. The remaining slots stay blank and must still
// become instruments.
TEST_F(ModModuleTest, HeadersBecomeSongNameInstrumentsAndSamples) {
  TModFile module = SmallAmigaModule();
  // Title and first sample name fill their fields of 20 and 22 bytes to the last one. The expected
  // texts lack the final character, so the last byte of a field does not count as text.
  module.mTitle = "A Title Of 20 Chars!";
  module.mSamples[0].mName = "Twenty-two characters!";
  // Only the low four bits count, as a signed number times 16: 0x0F is -1 and gives -16, 7 gives
  // 112. The 0x18 further down has a high digit that must be ignored, leaving 8, which stands for
  // -8.
  module.mSamples[0].mFinetune = 0x0F;
  module.mSamples[0].mVolume = 32;
  module.mSamples[0].mLoopStartWords = 1;
  module.mSamples[0].mLoopWords = 1;
  module.mSamples[1].mFinetune = 0x18;
  // Loops are given in words of two 8-bit frames: start 1 and length 2 become frames 2 to 6.
  module.mSamples[1].mLoopStartWords = 1;
  module.mSamples[1].mLoopWords = 2;
  module.mSamples[2].mName = "Empty";
  // Finetune and volume are set here to show that they are not carried over when the sample has no
  // frames.
  module.mSamples[2].mFinetune = 5;
  module.mSamples[2].mVolume = 10;
  module.mSamples[3].mFinetune = 7;
  module.mSamples[3].mWords = 1;
  module.mSamples[3].mData = {10, -10};
  TVelmoraSong* song = Load(module);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(Utf8(song->GlobalSongData()->SongName().Value()), "A Title Of 20 Chars");
  // The 31 module samples take instruments 1 to 31, and index 0 comes on top.
  ASSERT_EQ(song->InstrumentCount(), 32);
  EXPECT_EQ(Utf8(song->Instrument(1)->Name().Value()), "Twenty-two characters");
  EXPECT_EQ(Utf8(SampleOf(*song, 1).Name().Value()), "Twenty-two characters");
  EXPECT_EQ(Utf8(song->Instrument(2)->Name().Value()), "Bass");
  EXPECT_EQ(static_cast<TVelmoraInstrument&>(*song->Instrument(31)).SampleGenerator().SampleCount(), 1);

  struct TExpected {
    int mInstrument;
    int mFinetune;
    float mVolume;
    TAudioTypes::TLoopMode mLoop;
    unsigned mLoopStart;
    unsigned mLoopEnd;
    int mFrames;
  };
  using TLoop = TAudioTypes::TLoopMode;
  // A one-word loop is none and ends behind the last frame; a sample without
  // frames plays at full volume, centred, on the base note. Finetune 8
  // (-128) is the model's lowest, -127.
  const std::vector<TExpected> expected = {
      {1, -16, 0.5f, TLoop::kOff, 2, 16, 16},
      {2, -127, 1.0f, TLoop::kForward, 2, 6, 8},
      {3, 0, 1.0f, TLoop::kOff, 0, 0, 0},
      {4, 112, 1.0f, TLoop::kOff, 0, 2, 2},
  };
  for (const TExpected& want : expected) {
    TSample& sample = SampleOf(*song, want.mInstrument);
    SCOPED_TRACE(want.mInstrument);
    EXPECT_EQ(int(sample.Finetune().Value()), want.mFinetune);
    EXPECT_FLOAT_EQ(sample.Volume().Value(), want.mVolume);
    EXPECT_EQ(sample.LoopMode().EnumValue(), want.mLoop);
    EXPECT_EQ(sample.LoopStart().Value(), want.mLoopStart);
    EXPECT_EQ(sample.LoopEnd().Value(), want.mLoopEnd);
    // The frame count is asked for only when there is data, so the empty sample compares as 0.
    EXPECT_EQ(sample.HasSampleData() ? sample.FrameCount() : 0, want.mFrames);
    EXPECT_EQ(sample.NewNoteAction().EnumValue(), TInstrumentTypes::TSampleNewNoteAction::kCut);
  }
  TSample& empty = SampleOf(*song, 3);
  EXPECT_FLOAT_EQ(empty.Panning().Value(), 0.5f);
  EXPECT_EQ(int(empty.BaseNoteLegacy().Value()), 48);
  EXPECT_EQ(int(empty.Transpose().Value()), 0);
  // Signed bytes times 256.
  TSample& lead = SampleOf(*song, 1);
  EXPECT_EQ(lead.Buffer()->BitDepth(), 8);
  EXPECT_EQ(lead.Buffer()->SampleRate(), 44100);
  // The ramp starts at -64, so frame 15 holds 15 - 64 = -49.
  EXPECT_FLOAT_EQ(lead.Buffer()->ChannelData(0)[0], -64.0f * 256.0f);
  EXPECT_FLOAT_EQ(lead.Buffer()->ChannelData(0)[15], -49.0f * 256.0f);
  EXPECT_FLOAT_EQ(SampleOf(*song, 4).Buffer()->ChannelData(0)[1], -10.0f * 256.0f);
}

// Entries past the song length must neither be played nor raise the number of patterns read.
TEST_F(ModModuleTest, TheOrderTableWithinTheSongLengthMakesTheSequence) {
  struct TCase {
    int mLength;
    std::vector<int> mOrders;
    std::vector<int> mPositions;
    int mPatterns;
  };
  // Length 0 still plays one position, and the 5 behind it is ignored. In the second case the two
  // 9s lie past length 2, so the highest order is 1 and two patterns are expected. The third
  // repeats pattern 2 and never plays pattern 1, which must be imported all the same because a
  // higher one is used.
  const std::vector<TCase> cases = {
      {0, {0, 5}, {0}, 1},
      {2, {1, 0, 9, 9}, {1, 0}, 2},
      {3, {2, 2, 0}, {2, 2, 0}, 3},
  };
  for (const TCase& test : cases) {
    TModFile module = SmallAmigaModule();
    module.mLength = test.mLength;
    // Orders not listed keep their zero.
    for (size_t i = 0; i < test.mOrders.size(); ++i) module.mOrders[i] = uint8_t(test.mOrders[i]);
    while (int(module.mPatterns.size()) < test.mPatterns) module.AddPattern();
    // A mark in each pattern to tell them apart.
    for (int p = 0; p < test.mPatterns; ++p) module.Cell(p, 0, 0) = {856, p + 1, 0, 0};
    TVelmoraSong* song = Load(module);
    ASSERT_NE(song, nullptr) << test.mLength;
    std::vector<int> positions;
    for (int i = 0; i < song->PatternSequence()->PositionCount(); ++i) {
      positions.push_back(song->PatternSequence()->Entry(i)->Pattern());
    }
    EXPECT_EQ(positions, test.mPositions) << test.mLength;
    // The count must be right before the loop below may index the pool.
    ASSERT_EQ(song->PatternPool()->PatternCount(), test.mPatterns) << test.mLength;
    for (int p = 0; p < test.mPatterns; ++p) {
      EXPECT_EQ(song->PatternPool()->PatternTrack(p, 0)->Line(0).NoteColumn(0).mInstrument.mValue, p + 1);
    }
  }
}

// Feeds single cells to TranslateModCell and compares the raw result, before any of the passes
// that a loaded song goes through. The numbers here therefore differ from the effect names the
// loading tests expect: F with 06 gives 0xF0 here and shows as ZL in a song.
TEST(ModModuleCells, PeriodsInstrumentsAndEffectsTranslate) {
  struct TCase {
    VelmoraTest::TModCellEntry mCell;
    TModPatternCell mResult;  // note, instrument, volume, panning, effect, amount
  };
  // Halving a period raises the note by 12: 856 gives 7, 428 gives 19 and 214 gives 31. A note of
  // 121 means none, and 255 marks an empty column. Some effects change their amount: A with 05
  // moves the low digit up to 50, D reads its digits as decimal so that 0x12 is 12, and C with 10
  // gives 0x80 rather than a quarter of 0xFF. E9 and EC with amount 0 vanish, as do effects 6, 8
  // and E1.
  const std::vector<TCase> cases = {
      // Periods: 1712 to 1356 lie below the notes, 80 and 0 are none.
      {{428, 1, 0, 0}, {19, 1, 255, 255, 0, 0}},
      {{214, 17, 0, 0}, {31, 17, 255, 255, 0, 0}},
      {{1280, 0, 0, 0}, {0, 255, 255, 255, 0, 0}},
      {{856, 0, 0, 0}, {7, 255, 255, 255, 0, 0}},
      {{56, 0, 0, 0}, {53, 255, 255, 255, 0, 0}},
      {{1356, 0, 0, 0}, {121, 255, 255, 255, 0, 0}},
      {{80, 0, 0, 0}, {121, 255, 255, 255, 0, 0}},
      {{0, 5, 0, 0}, {121, 5, 255, 255, 0, 0}},
      {{0, 31, 0, 0}, {121, 31, 255, 255, 0, 0}},
      // Effects.
      {{0, 0, 0x0, 0x37}, {121, 255, 255, 255, 0x00, 0x37}},
      {{0, 0, 0x1, 0x12}, {121, 255, 255, 255, 0x01, 0x12}},
      {{0, 0, 0x2, 0x12}, {121, 255, 255, 255, 0x02, 0x12}},
      {{0, 0, 0x3, 0x12}, {121, 255, 255, 255, 0x05, 0x12}},
      {{0, 0, 0x4, 0x12}, {121, 255, 255, 255, 0x0F, 0x12}},
      {{0, 0, 0x5, 0x12}, {121, 255, 255, 255, 0x05, 0x12}},
      {{0, 0, 0x6, 0x12}, {121, 255, 255, 255, 0x00, 0x00}},
      {{0, 0, 0x7, 0x12}, {121, 255, 255, 255, 0x07, 0x12}},
      {{0, 0, 0x8, 0x12}, {121, 255, 255, 255, 0x00, 0x00}},
      {{0, 0, 0x9, 0x12}, {121, 255, 255, 255, 0x09, 0x12}},
      {{0, 0, 0xA, 0x05}, {121, 255, 255, 255, 0x07, 0x50}},
      {{0, 0, 0xA, 0x30}, {121, 255, 255, 255, 0x06, 0x30}},
      {{0, 0, 0xB, 0x03}, {121, 255, 255, 255, 0x0B, 0x03}},
      {{0, 0, 0xC, 0x40}, {121, 255, 255, 255, 0x03, 0xFF}},
      {{0, 0, 0xC, 0x10}, {121, 255, 255, 255, 0x03, 0x80}},
      {{0, 0, 0xD, 0x12}, {121, 255, 255, 255, 0xFB, 12}},
      {{0, 0, 0xE, 0x93}, {121, 255, 255, 255, 0x0E, 0x03}},
      {{0, 0, 0xE, 0x90}, {121, 255, 255, 255, 0x00, 0x00}},
      {{0, 0, 0xE, 0xC2}, {121, 255, 0x92, 255, 0x0E, 0xC2}},
      {{0, 0, 0xE, 0xC0}, {121, 255, 255, 255, 0x00, 0x00}},
      {{0, 0, 0xE, 0xD4}, {121, 255, 255, 255, 0x0D, 0x04}},
      {{0, 0, 0xE, 0x12}, {121, 255, 255, 255, 0x00, 0x00}},
      {{0, 0, 0xF, 0x06}, {121, 255, 255, 255, 0xF0, 0x06}},
      {{0, 0, 0xF, 0x7D}, {121, 255, 255, 255, 0xF0, 0x7D}},
  };
  for (const TCase& test : cases) {
    // Going through Bytes() matters for instruments above 15, whose number is split: 17 puts 0x10
    // into the first byte and its low digit 1 into the third, beside the effect.
    const TModPatternCell cell = TranslateModCell(test.mCell.Bytes().data());
    // The cell's own numbers are printed because the rows have no names.
    EXPECT_EQ(cell, test.mResult) << test.mCell.mPeriod << " " << test.mCell.mInstrument << " " << test.mCell.mEffect
                                  << " " << test.mCell.mParameter;
  }
}

// The three cells sit on different lines and channels, so a mix-up of line and channel order would
// move them.
TEST_F(ModModuleTest, CellsLandInNoteAndEffectColumnZero) {
  TModFile module = SmallAmigaModule();
  // Instrument 17 must survive as hexadecimal 11, and volume command C ends up in the effect
  // column, leaving the volume column empty.
  module.Cell(0, 0, 1) = {428, 17, 0xC, 0x10};
  module.Cell(0, 63, 3) = {214, 2, 0xF, 0x06};
  module.Cell(0, 5, 0) = {0, 3, 0x0, 0x37};
  TVelmoraSong* song = Load(module);
  ASSERT_NE(song, nullptr);
  // The compatibility passes gave the commands today's numbers: set volume
  // 03 is 0M, the speed F1 is ZL (speed in the older engine), arpeggio 0A.
  EXPECT_EQ(Cell(*song, 0, 1, 0), "G-1 11 .. | 0M 80");
  EXPECT_EQ(Cell(*song, 0, 3, 63), "G-2 02 .. | ZL 06");
  EXPECT_EQ(Cell(*song, 0, 0, 5), "--- 03 .. | 0A 37");
  // Patterns keep the song's length; the block's lines past the module's
  // 64 stay empty.
  EXPECT_EQ(song->PatternPool()->NumberOfLines(0), TPattern::kDefaultNumberOfLines);
  for (int line = 64; line < 128; ++line) {
    EXPECT_TRUE(song->PatternPool()->PatternTrack(0, 1)->LineIsEmpty(line)) << line;
  }
}

// Compares the whole message list, so a missing, extra or reordered step fails. It then checks the
// song-wide settings that the import makes.
TEST_F(ModModuleTest, ASuccessfulImportShowsItsStepsAndStartsAtTheModulesTempo) {
  TModFile module = SmallAmigaModule();
  module.mLength = 2;
  // Pattern 1 must be in the order table, or the tempo command placed in it would not be part of
  // the song.
  module.mOrders[1] = 1;
  module.AddPattern();
  // The tempo changes only at the second position: the first pattern gets
  // the start tempo on line 0, in the master's column.
  module.Cell(1, 3, 2) = {0, 0, 0xF, 0x90};
  TVelmoraSong* song = Load(module);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(mMessages.mMessages, (TTexts{
                                     "0: Attempting to load an Amiga module file...",
                                     "0: Loading 'MOD' file -> Header...",
                                     "0: Loading 'MOD' file -> Sample Data...",
                                     "0: Loading 'MOD' file -> Converting Patterns...",
                                     "0: Loading 'MOD' file -> Sample Data...",
                                     "0: Amiga module was successfully loaded.",
                                 }));
  EXPECT_EQ(Utf8(song->FileName()), mFolder + "Tune.mod");
  TGlobalSongData& data = *song->GlobalSongData();
  // The start values are tempo 125 and 6 ticks per line, not the 0x90 (144) that the second
  // position sets.
  EXPECT_FLOAT_EQ(data.BeatsPerMin().Value(), 125.0f);
  EXPECT_EQ(data.TicksPerLine().Value(), 6);
  EXPECT_TRUE(data.SampleOffsetCompatibilityMode().Value());
  EXPECT_TRUE(data.PitchEffectsCompatibilityMode().Value());
  EXPECT_EQ(data.PlaybackEngineVersion().Value(), 1);
  // The master track follows the sequencer tracks, so their count is its index.
  const TPatternLineEffectColumn& start =
      song->PatternPool()->PatternTrack(0, song->SequencerTrackCount())->Line(0).EffectColumn(0);
  EXPECT_EQ(start.mNumber.mValue, kTempoCommand);
  // 0x7D is 125, the start tempo.
  EXPECT_EQ(start.mValue.mValue, 0x7D);
  // The sample overviews are built.
  EXPECT_FALSE(SampleOf(*song, 1).OverviewMaxima(0).IsEmpty());
}

// A file that ends before its sample data must leave the current song in place, whichever part it
// breaks off in. An unopenable file must do the same with its own message.
TEST_F(ModModuleTest, FailuresBeforeTheSampleDataActivateNoSong) {
  const TModFile module = SmallAmigaModule();
  // Taken before the first attempt, to compare with once all of them have failed.
  const int tracks = mpSong->TrackCount();
  // The patterns begin after 20 bytes of title, 31 headers of 30, 2 bytes of length and restart,
  // 128 orders and 4 of signature: 1084.
  const size_t patterns = 1084;
  struct TCase {
    const char* mName;
    size_t mSize;
  };
  // Each size falls inside the part it names. The headers span 20 to 950, the orders 952 to 1080
  // and the signature 1080 to 1084, while the single pattern takes 1024 bytes, so 700 of them
  // break off within it.
  for (const TCase& test : {TCase{"title", 10}, TCase{"sample headers", 400}, TCase{"order table", 1000},
                            TCase{"signature", 1082}, TCase{"patterns", patterns + 700}}) {
    SCOPED_TRACE(test.mName);
    EXPECT_FALSE(ImportCut(module, test.mSize));
    // The song that was current before the import must still be the same object, not an equal one.
    EXPECT_EQ(CurrentSong(), mpSong.Get());
    EXPECT_EQ(mMessages.mMessages.back(), "2: Loading failed with the error: 'Unexpected end of file!'.");
  }
  mMessages.mMessages.clear();
  EXPECT_FALSE(Handler().ImportModModule(TDirectory(Text(mFolder)), Text("Missing.mod")));
  EXPECT_EQ(mMessages.mMessages, (TTexts{"0: Attempting to load an Amiga module file...",
                                         "2: Loading failed with the error: 'File could not be opened.'."}));
  EXPECT_EQ(CurrentSong(), mpSong.Get());
  // The old song's contents count too: a half-finished import must not have added instruments or
  // tracks to it.
  EXPECT_EQ(mpSong->InstrumentCount(), 1);
  EXPECT_EQ(mpSong->TrackCount(), tracks);
}

// Unlike a break in the patterns, one in the sample data still yields a song: the error is
// reported, but the import goes on and succeeds.
TEST_F(ModModuleTest, SampleDataEndingEarlyKeepsTheSamplesRead) {
  TModFile module = SmallAmigaModule();
  module.mSamples[2] = VelmoraTest::RampModSample("Third", 4);
  // The file has 2140 bytes, the last 8 of them the third sample's. Cutting 8 and one more leaves
  // 2131, one byte short of the second sample's end at 2132.
  const size_t full = module.Bytes().size();
  // The second sample's data lacks its last byte.
  ASSERT_TRUE(ImportCut(module, full - 8 - 1));
  TVelmoraSong* song = Handler().LoadedSong();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(CurrentSong(), song);
  // The error comes just before the closing success message, hence the second to last entry.
  EXPECT_EQ(mMessages.mMessages[mMessages.mMessages.size() - 2], "2: Unexpected end of file!");
  EXPECT_EQ(mMessages.mMessages.back(), "0: Amiga module was successfully loaded.");
  EXPECT_EQ(SampleOf(*song, 1).FrameCount(), 16);
  // A sample read only in part is dropped whole, not kept with 7 frames, and the one behind it
  // gets no data either.
  EXPECT_FALSE(SampleOf(*song, 2).HasSampleData());
  EXPECT_FALSE(SampleOf(*song, 3).HasSampleData());
  // The name comes from the header, which was read long before the break.
  EXPECT_EQ(Utf8(SampleOf(*song, 3).Name().Value()), "Third");
  EXPECT_EQ(song->GlobalSongData()->TicksPerLine().Value(), 6);
}

}  // namespace velmora
