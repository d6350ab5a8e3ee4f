// An Amiga module read into a fresh song, as the song loading does: the
// sample headers, the order table, the patterns through the cell decoder,
// the song passes and the sample data.

#include "FuzzSupport.h"
#include "LegacyFileFuzzing.h"
#include "files/ModModule.h"
#include "files/modules/ModFileWriter.h"
#include "foundation/files/File.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/VelmoraSong.h"

namespace velmora::VelmoraFuzz {

namespace {

void WriteModule(const std::string& folder, const char* name, const VelmoraTest::TModFile& module) {
  const std::vector<uint8_t> bytes = module.Bytes();
  WriteSeed(folder, name, bytes.data(), bytes.size());
}

// The checks bound what any accepted module may leave in the song; a refused one throws out of
// ReadModModule before them.
void ReadModule(TFile& file) {
  const TPtr<TVelmoraSong> song(new TVelmoraSong(127));
  ReadModModule(*song, file);
  Check(song->InstrumentCount() == 32, "the song has 32 instruments");
  const int tracks = song->SequencerTrackCount();
  Check(tracks == 4 || tracks == 6 || tracks == 8, "the song has 4, 6 or 8 tracks");
  const int patterns = song->PatternPool()->PatternCount();
  Check(patterns >= 1 && patterns <= 256, "the song has 1 to 256 patterns");
  const int positions = song->PatternSequence()->PositionCount();
  Check(positions >= 1 && positions <= 128, "the sequence has 1 to 128 positions");
}

}  // namespace

void PrepareTarget() { PrepareLegacyReaders(); }

void TestOneInput(const uint8_t* data, size_t size) {
  ReadLegacyInput(data, size, ".mod", &ReadModule);
}

// Builds one four-channel module and derives the other two from copies, so a change to small
// reaches all three seeds.
void WriteSeedInputs(const std::string& folder) {
  using VelmoraTest::TModFile;
  TModFile small;
  small.mTitle = "Seed";
  small.mSamples[0] = VelmoraTest::RampModSample("Lead", 16);
  // Counted in words of two bytes: the loop runs from byte 8 for 16 bytes and ends at byte 24.
  small.mSamples[0].mLoopStartWords = 4;
  small.mSamples[0].mLoopWords = 8;
  small.mSamples[1] = VelmoraTest::RampModSample("Bass", 8);
  // Finetune is a signed four-bit number, so 0x0F means -1.
  small.mSamples[1].mFinetune = 0x0F;
  small.mSamples[1].mVolume = 40;
  small.mLength = 3;
  small.mOrders[1] = 1;
  small.mOrders[2] = 0;
  small.AddPattern();
  small.AddPattern();
  // A note of every octave and every effect once.
  const int periods[] = {1280, 856, 428, 214, 107, 56, 0, 80};
  for (int line = 0; line < 48; ++line) {
    small.Cell(line % 2, line, line % 4) = {periods[line % 8], 1 + line % 2, line % 16,
                                            line * 5 % 256};
  }
  // These three fill cells the loop left alone: a note cut at tick 3, a retrigger every 2 ticks,
  // and a tempo of 0x7D = 125.
  small.Cell(1, 10, 0) = {0, 0, 0xE, 0xC3};
  small.Cell(1, 11, 1) = {0, 0, 0xE, 0x92};
  small.Cell(1, 12, 2) = {0, 0, 0xF, 0x7D};
  WriteModule(folder, "four-channels.mod", small);

  TModFile eight = small;
  eight.mSignature = "8CHN";
  eight.mChannels = 8;
  // The copied patterns were made for four channels, so two new ones replace them once mChannels
  // is 8; the orders still name pattern 1.
  eight.mPatterns.clear();
  eight.AddPattern();
  eight.AddPattern();
  eight.Cell(0, 63, 7) = {214, 2, 0xD, 0x12};
  WriteModule(folder, "eight-channels.mod", eight);

  TModFile cut = small;
  cut.mSamples[1].mData.resize(5);
  WriteModule(folder, "cut-sample-data.mod", cut);
}

}  // namespace velmora::VelmoraFuzz
