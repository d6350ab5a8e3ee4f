/*
 * Builds small FastTracker 2 modules and instruments in memory and stores them as seed files. Both
 * public functions fill in plain structures, have the tests' writer turn them into bytes and pass
 * these to WriteBytes. The instrument made by Instrument() goes into the module and into the
 * instrument file, so a change to it alters both seeds. Each function also writes a second file
 * with hardly anything set, for the paths where data is absent.
 */
#include "XmFileFuzzing.h"

#include "FuzzSupport.h"
#include "files/modules/XmModuleBytes.h"

namespace velmora::VelmoraFuzz {

namespace {

using VelmoraTest::DeltaBytes16;
using VelmoraTest::DeltaBytes8;
using VelmoraTest::PackedCell;
using VelmoraTest::TXmInstrument;
using VelmoraTest::TXmModule;
using VelmoraTest::TXmPattern;
using VelmoraTest::TXmSample;

void WriteBytes(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
  WriteSeed(folder, name, bytes.data(), bytes.size());
}

TXmInstrument Instrument() {
  TXmInstrument instrument;
  instrument.mName = "Keys";
  // Notes 0 to 39 play sample 1 and notes 40 to 95 sample 0, so both samples are in use.
  for (size_t note = 0; note < 96; ++note) instrument.mNoteSamples[note] = note < 40 ? 1 : 0;
  instrument.mVolumePoints = {{0, 64}, {16, 40}, {80, 0}};
  instrument.mVolumeMarks = {1, 0, 2};
  instrument.mVolumeType = 7;
  instrument.mPanningPoints = {{0, 32}, {40, 60}};
  instrument.mPanningType = 5;
  instrument.mVibratoType = 1;
  instrument.mVibratoDepth = 8;
  instrument.mVibratoRate = 20;
  instrument.mFadeOut = 800;
  TXmSample wide;
  wide.mData = DeltaBytes16({0, 4000, -4000, 12000, -12000, 0});
  wide.mType = 0x12;
  wide.mLoopStart = 2;
  wide.mLoopLength = 6;
  wide.mRelativeNote = -12;
  wide.mFinetune = 100;
  TXmSample narrow;
  narrow.mData = DeltaBytes8({0, 40, 80, 40, 0, -40, -80, -40});
  narrow.mType = 0x21;
  narrow.mLoopLength = 4;
  // The order matters: the note map above refers to these by index, 0 for the wide sample and 1
  // for the narrow one.
  instrument.mSamples = {wide, narrow};
  return instrument;
}

}  // namespace

void WriteXmModuleSeeds(const std::string& folder) {
  TXmModule module;
  module.mLength = 3;
  module.mRestart = 1;
  module.mChannels = 3;
  // The three entries match the length of 3, and the restart position 1 lies within them. The
  // values index the two patterns below, so pattern 0 plays twice.
  module.mOrders = {0, 1, 0};
  TXmPattern first;
  first.mRows = 16;
  // The plain vector is an unpacked cell of five bytes: its first byte, 61, has no high bit, which
  // is what marks a packed cell. Another cell names instrument 128, though the module has just
  // two.
  for (const std::vector<uint8_t>& cell :
       {PackedCell(49, 1, 0x50, 0xF, 0x06), PackedCell(97, 0, 0xC8, 0x8, 0x80),
        PackedCell(0, 0, 0x65, 0xE, 0xC3), PackedCell(25, 2, 0, 0xA, 0x20),
        PackedCell(0, 128, 0, 0xC, 0x41), PackedCell(0, 0, 0, 0x19, 0x30),
        std::vector<uint8_t>{61, 1, 0x30, 0xE, 0x93}, PackedCell(0, 0, 0, 0xD, 0x10)}) {
    first.mPacked.insert(first.mPacked.end(), cell.begin(), cell.end());
  }
  TXmPattern second;
  // The format's largest row count, with a single cell given for all of them.
  second.mRows = 256;
  second.mPacked = PackedCell(37, 1, 0, 0x3, 0x08);
  module.mPatterns = {first, second};
  TXmInstrument silent;
  silent.mName = "Silent";
  module.mInstruments = {Instrument(), silent};
  WriteBytes(folder, "module.xm", XmModuleBytes(module));
  TXmModule empty;
  empty.mName = "";
  empty.mChannels = 1;
  // A speed of 0 and an empty name are deliberate extremes; orders, patterns and instruments keep
  // their defaults.
  empty.mSpeed = 0;
  WriteBytes(folder, "empty.xm", XmModuleBytes(empty));
}

void WriteXiInstrumentSeeds(const std::string& folder) {
  WriteBytes(folder, "keys.xi", XiInstrumentBytes(Instrument()));
  TXmInstrument bare;
  // One default sample, so the instrument has a sample entry for which no data is set here.
  bare.mSamples = {TXmSample()};
  WriteBytes(folder, "bare.xi", XiInstrumentBytes(bare));
}

}  // namespace velmora::VelmoraFuzz
