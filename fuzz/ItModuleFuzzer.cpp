// An IT module read into a fresh song, as its import reads it: header,
// orders, packed patterns, channels, instruments with envelopes and
// keyboards, or samples, raw or compressed; with the devices a plug-in
// instance lists.

#include "FuzzSupport.h"
#include "LegacyFileFuzzing.h"
#include "files/ItModule.h"
#include "files/modules/ItModuleWriter.h"
#include "files/modules/ItSampleCompressor.h"
#include "foundation/files/File.h"
#include "model/song/PatternPool.h"
#include "model/song/VelmoraSong.h"

namespace velmora::VelmoraFuzz {

namespace {

void ReadModule(TFile& file) {
  const TPtr<TVelmoraSong> song(new TVelmoraSong(127));
  ReadItModule(file, *song);
  // These hold after any import that returns, whatever counts the header claims.
  Check(song->PatternPool()->PatternCount() >= 1, "the song has a pattern");
  Check(song->SequencerTrackCount() >= 2 && song->SequencerTrackCount() <= 64,
        "the song has 2 to 64 tracks");
  Check(song->InstrumentCount() <= TVelmoraSong::kMaxInstruments,
        "the song has at most 255 instruments");
}

}  // namespace

void PrepareTarget() { PrepareLegacyReaders(); }

void TestOneInput(const uint8_t* data, size_t size) {
  ReadLegacyInput(data, size, ".it", &ReadModule);
}

void WriteSeedInputs(const std::string& folder) {
  using namespace VelmoraTest;
  const auto write = [&folder](const char* name, const TItModule& module) {
    const std::vector<uint8_t> bytes = ItModuleBytes(module);
    WriteSeed(folder, name, bytes.data(), bytes.size());
  };
  // In the second row, 254 and 255 are IT's note cut and note off.
  TItPatternBytes rows;
  rows.Cell(0, 60, 1, 64, 1, 6)
      .EndRow()
      .Cell(3, 254, -1, -1, 19, 0xC4)
      .Cell(1, 255, 2, 0xA0, 5, 0xF2)
      .EndRow();
  // Written by hand to use the packing's memory: 0x84 names channel 3 ((0x84 - 1) & 63) and
  // announces a mask, 0xF0 repeats that channel's last note, instrument, volume and effect, 0x04
  // names channel 3 again with its old mask, and 0 ends the row. The cell after it makes a fourth
  // row.
  rows.Raw({0x84, 0xF0, 0x04, 0}).Cell(2, 48, 1, -1, 20, 0x40).EndRow();
  TItModule samples;
  // Order 254 is a marker to skip and 255 ends the song, so patterns 0 and 1 are played.
  samples.mOrders = {0, 254, 1, 255};
  samples.mPanning[1] = 100;
  samples.mPanning[2] = 128;
  samples.mPatterns = {{4, rows.mBytes}, {64, {}, true}};
  std::vector<int8_t> wave;
  std::vector<int16_t> wide;
  for (int i = 0; i < 64; ++i) {
    wave.push_back(int8_t(i * 4 % 128 - 64));
    wide.push_back(int16_t(i * 1000 - 32000));
  }
  // Among the flags, 0x08 marks compressed data, 0x02 16-bit values, 0x10 a loop and 0x40 a
  // ping-pong loop: 0x59 is compressed with a ping-pong loop, 0x0B compressed and 16-bit.
  samples.mSamples = {{"Raw", 0x11, 48, 4, 0, 4, 22050, {0, 1, 0xFF, 0x80}},
                      {"Packed", 0x59, 64, 64, 8, 64, 8363, CompressItSample8(wave, false)},
                      {"Wide", 0x0B, 64, 64, 0, 0, 44100, CompressItSample16(wide, false)}};
  write("samples.it", samples);

  TItModule instruments = samples;
  // Flag 0x04 makes the module use instruments. Version 0x215 goes with the second-sums packing,
  // so both compressed samples are packed again below.
  instruments.mFlags = 0x04;
  instruments.mCompatibleWith = 0x215;
  instruments.mSamples[1].mData = CompressItSample8(wave, true);
  instruments.mSamples[2].mData = CompressItSample16(wide, true);
  TItInstrument lead;
  lead.mName = "Lead";
  lead.mNewNoteAction = 3;
  lead.mFadeOut = 64;
  // The lower half plays sample 2 an octave up, the upper half sample 3 as it is: note 59 gives
  // 71, note 60 stays 60.
  for (int note = 0; note < 120; ++note)
    lead.mKeyboard.push_back({note + (note < 60 ? 12 : 0), note < 60 ? 2 : 3});
  lead.mEnvelopes[0] = {0x07, {{64, 0}, {32, 10}, {0, 40}}, -1, 0, 2, 1};
  lead.mEnvelopes[1] = {0x01, {{-32, 0}, {32, 20}}};
  lead.mEnvelopes[2] = {0x01, {{0, 0}, {12, 8}, {-12, 16}}};
  TItInstrument drums;
  drums.mName = "Drums";
  drums.mKeyboard = {{36, 1}, {38, 1}, {40, 3}};
  drums.mEnvelopes[2] = {0x81, {{20, 0}}};
  instruments.mInstruments = {lead, drums};
  write("instruments.it", instruments);

  // Every instrument names every header, and the headers share one block:
  // each instrument decodes copies of it, up to the import's budget.
  TItModule shared;
  shared.mFlags = 0x04;
  shared.mPatterns = {{1, {}}};
  shared.mSamples = {
      {"Shared", 0x01, 64, 64, 0, 0, 8363, std::vector<uint8_t>(wave.begin(), wave.end())}};
  shared.mSamples.resize(16, {"Again", 0x01, 64, 64, 0, 0, 8363, {}, 0});
  TItInstrument copies;
  // The keys run through samples 1 to 16 in turn, note 17 giving sample 2. Eight such instruments
  // name 128 samples in all, over one block of 64 bytes.
  for (int note = 0; note < 120; ++note) copies.mKeyboard.push_back({note, note % 16 + 1});
  shared.mInstruments.assign(8, copies);
  write("shared-sample-data.it", shared);
}

}  // namespace velmora::VelmoraFuzz
