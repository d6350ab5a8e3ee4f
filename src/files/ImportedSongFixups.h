#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

class TVelmoraSong;

// One cell of the module importers' intermediate pattern form. Volume,
// panning and effect number reach the song as two hexadecimal digits.
struct TModPatternCell {
  uint8_t mNote = 121;  // 0-119 a note, 120 note-off, 121 and above empty
  uint8_t mInstrument = 255;
  uint8_t mVolume = 255;
  uint8_t mPanning = 255;
  uint8_t mEffect = 0;
  uint8_t mAmount = 0;

  bool operator==(const TModPatternCell&) const = default;
};
static_assert(sizeof(TModPatternCell) == 6);

// The cells of whole patterns, [pattern][line][32 tracks], every one empty
// until an importer fills it.
class TModPatternBlock {
 public:
  static constexpr int kTracks = 32;

  TModPatternBlock(int patterns, int linesPerPattern);

  int PatternCount() const { return mPatterns; }
  int LinesPerPattern() const { return mLines; }
  int LastLineIndex() const { return mLines - 1; }
  // Indices are the caller's to keep in range.
  TModPatternCell& Cell(int pattern, int line, int track) {
    return mCells[(size_t(pattern) * size_t(mLines) + size_t(line)) * kTracks + size_t(track)];
  }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(mCells.data()); }
  size_t ByteCount() const { return mCells.size() * sizeof(TModPatternCell); }

 private:
  int mPatterns;
  int mLines;
  std::vector<TModPatternCell> mCells;
};

// Writes six-byte cells (note, instrument, volume, panning, effect number,
// amount; pattern by pattern, lines 0 to `lastLineIndex`, 32 tracks a line)
// into note column 0 and effect column 0 of the song's patterns: each line
// of an existing pattern and sequencer track is cleared first, other cells
// are passed over. Then converts the speed commands.
void DecodeModPatternBytes(TVelmoraSong& song, const uint8_t* cells, size_t byteCount, int lastLineIndex);
// "F0" with an amount of 1 to 31 set ticks per line in older songs: such
// commands become "F1" in every stored line.
void ConvertLegacySpeedCommands(TVelmoraSong& song);
// Writes the song's start tempo ("F0"), ticks per line ("F1") and master
// post volume ("FC") into the first pattern where the song's first such
// command sets another value away from the first pattern's line 0, so that
// a song that loops or restarts starts as it did.
void PostImportSongFixup(TVelmoraSong& song);
// Every automatable track device parameter that the song drives gets an
// envelope point with its current value on line 0 of the first pattern,
// unless the first pattern automates it already or sets it on line 0.
void AddInitialAutomationPoints(TVelmoraSong& song);

}  // namespace velmora
