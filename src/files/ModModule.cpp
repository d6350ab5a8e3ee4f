// Amiga modules into new songs: the sample headers become instruments, the
// order table the sequence, and the pattern cells go through the module
// importers' cell block into note column 0 and effect column 0.

#include "files/ModModule.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "files/FileHandler.h"
#include "files/ImportedSongFixups.h"
#include "files/LegacyBinaryFiles.h"
#include "foundation/files/File.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/LegacyChunks.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int kSampleCount = 31;
constexpr int kModLines = 64;
// The cell block's room: patterns past it are read and dropped.
constexpr int kBlockPatterns = 128;
constexpr int kBlockLines = 128;
constexpr int kStartTempo = 125;
constexpr int kStartTicksPerLine = 6;

// Amiga periods of the notes from C-0 on; the first five lie below the
// song's notes.
constexpr std::array<int, 59> kPeriods = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, 856, 808, 762, 720, 678, 640, 604, 570,
    538,  508,  480,  453,  428,  404,  381,  360,  339,  320,  302, 285, 269, 254, 240, 226, 214, 202, 190, 180,
    170,  160,  151,  143,  135,  127,  120,  113,  107,  101,  95,  90,  85,  75,  71,  67,  63,  60,  56};
// Position 5, period 1280, becomes note 0; position 24, period 428, becomes note 19.
constexpr int kPeriodsBelowNotes = 5;

void ShowInfo(const char16_t* text) { ShowMessage(TString(text), kInfoMessage); }

// Goes through uint16_t so that words from 0x8000 up stay positive: 0xFFFF gives 65535, not -1.
// ReadModModule sets the big-endian order first.
int ReadWord(TFile& file) {
  int16_t value = 0;
  file.ReadInt16(value);
  return int(uint16_t(value));
}

// The first `keep` characters of a field of `size` bytes.
TString ReadName(TFile& file, int size, int keep) {
  const TString name = ReadLegacyFixedText(file, keep);
  // Skipping the remainder moves the file by `size` bytes in total, which keeps the fields behind
  // the name aligned.
  SkipLegacyChunkBytes(file, size - keep);
  return name;
}

// Only an exact match counts: a cell without a note (period 0), a period between two table entries
// such as 427 and the five lowest ones all give the empty note.
uint8_t NoteOfPeriod(int period) {
  const auto* pFound = std::find(kPeriods.begin(), kPeriods.end(), period);
  const int position = int(pFound - kPeriods.begin());
  return pFound == kPeriods.end() || position < kPeriodsBelowNotes ? kPatternLineNoteEmpty
                                                                   : uint8_t(position - kPeriodsBelowNotes);
}

// The MOD effect in the cell's effect number and amount (and the volume
// column of a note cut).
void TranslateEffect(int effect, int parameter, TModPatternCell& cell) {
  const int x = parameter >> 4;
  const int y = parameter & 0x0F;
  const auto set = [&](int number, int amount) {
    cell.mEffect = uint8_t(number);
    cell.mAmount = uint8_t(amount);
  };
  switch (effect) {
    case 0x0: set(0x00, parameter); break;
    case 0x1: set(0x01, parameter); break;
    case 0x2: set(0x02, parameter); break;
    case 0x3:
    case 0x5: set(0x05, parameter); break;
    case 0x4: set(0x0F, parameter); break;
    case 0x7: set(0x07, parameter); break;
    case 0x9: set(0x09, parameter); break;
    // Both slides carry their speed in the high digit.
    case 0xA: x == 0 ? set(0x07, y * 16) : set(0x06, x * 16); break;
    case 0xB: set(0x0B, parameter); break;
    case 0xC: set(0x03, std::min(parameter * 8, 255)); break;
    case 0xD: set(0xFB, x * 10 + y); break;
    case 0xE:
      // The high digit picks a sub-command. Retrigger and cut need a low digit other than 0, a
      // delay is taken with 0 as well; the rest leave the cell's effect as constructed.
      if (x == 0x9 && y != 0) {
        set(0x0E, y);
      } else if (x == 0xC && y != 0) {
        set(0x0E, parameter);
        cell.mVolume = uint8_t(0x90 + y);
      } else if (x == 0xD) {
        set(0x0D, y);
      }
      break;
    case 0xF: set(0xF0, parameter); break;
    default: break;  // vibrato with volume slide and panning are dropped
  }
}

// Reads the 30 bytes in file order: name 22, length 2, finetune 1, volume 1, loop start 2, loop
// length 2. Each read moves the file, so none may be reordered or left out. The frame count goes
// back to the caller because the sample data follow only after the patterns.
void ReadSampleHeader(TVelmoraInstrument& instrument, TFile& file, int& frames) {
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  if (generator.SampleCount() == 0) {
    generator.InsertSample(0, false, false, 0);
  }
  TSample& sample = *generator.Sample(0);
  const TString name = ReadName(file, 22, 21);
  instrument.Name().SetValue(name);
  sample.Name().SetValue(name);
  // Lengths are stored in words of two 8-bit frames: 0x1000 words make 8192 frames.
  frames = 2 * ReadWord(file);
  // The low four bits are a signed number; moved to the top of the byte they keep their sign: 7
  // becomes 112, 8 becomes -128 and 15 becomes -16.
  sample.Finetune().SetValue(char(int8_t(uint8_t((ReadLegacyChunkByte(file) & 0x0F) << 4))));
  sample.Volume().SetValue(float(std::min<int>(ReadLegacyChunkByte(file), 64)) / 64.0f);
  const unsigned loopStart = 2u * unsigned(ReadWord(file));
  const unsigned loopWords = unsigned(ReadWord(file));
  sample.LoopStart().SetValue(loopStart);
  // A sample without a loop carries a loop length of 0 or 1 words; two words are the shortest loop
  // taken.
  if (loopWords < 2) {
    // The loop's end lies behind the last frame.
    sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff);
    sample.LoopEnd().SetValue(unsigned(frames));
  } else {
    sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
    // The end is exclusive: start word 100 and 50 words loop over frames 200 to 299, with the end
    // at 300.
    sample.LoopEnd().SetValue(loopStart + 2u * loopWords);
  }
  sample.NewNoteAction().SetEnumValue(TInstrumentTypes::TSampleNewNoteAction::kCut);
}

void ReadPatterns(TFile& file, int patterns, int channels, TModPatternBlock& block) {
  std::vector<uint8_t> bytes(size_t(kModLines) * size_t(channels) * 4);
  for (int p = 0; p < patterns; ++p) {
    // Patterns past the block are still read, since the sample data start after the last one. With
    // 4 channels a pattern takes 64 * 4 * 4 = 1024 bytes.
    file.ReadByteArray(bytes.data(), int64_t(bytes.size()));
    if (p >= kBlockPatterns) {
      continue;
    }
    for (int line = 0; line < kModLines; ++line) {
      for (int channel = 0; channel < channels; ++channel) {
        block.Cell(p, line, channel) =
            TranslateModCell(&bytes[(size_t(line) * size_t(channels) + size_t(channel)) * 4]);
      }
    }
  }
}

// Signed bytes scaled to 16 bits; a sample the file does not hold to its
// end gets no data and ends the reading.
void ReadSampleData(TSample& sample, int frames, TFile& file) {
  // Frame counts are even, so this is the empty sample. It takes no bytes from the file, and the
  // header's volume and finetune give way to defaults.
  if (frames < 2) {
    sample.Volume().SetValue(1.0f);
    sample.Panning().SetValue(0.5f);
    sample.BaseNoteLegacy().SetValue(48);
    sample.Transpose().SetValue(0);
    sample.Finetune().SetValue(0);
    return;
  }
  if (file.BytesLeft() < frames) {
    ThrowUnexpectedEndOfFile();
  }
  if (!sample.CreateSampleData(frames, 1, 8, 44100)) {
    ShowMessage(TString(u"Out of memory. Failed to load a sample!"), kErrorMessage);
    // Passes over this sample's bytes, so that the next sample still starts at its own data.
    file.Skip(frames);
    return;
  }
  std::vector<int8_t> bytes(static_cast<size_t>(frames));
  file.ReadByteArray(bytes.data(), frames);
  std::transform(bytes.begin(), bytes.end(), sample.Buffer()->ChannelData(0),
                 [](int8_t value) { return float(value) * 256.0f; });
  sample.NotifyBufferChanged();
}

}  // namespace

// The period takes the low half of byte 0 and all of byte 1, the instrument the high halves of
// bytes 0 and 2. Bytes 11 AC 2C 20 (hex) give period 0x1AC = 428, note 19, instrument 0x10 + 2 =
// 18 and effect 0xC with parameter 0x20.
TModPatternCell TranslateModCell(const uint8_t* bytes) {
  TModPatternCell cell;
  cell.mNote = NoteOfPeriod((bytes[0] & 0x0F) * 256 + bytes[1]);
  const int instrument = (bytes[0] & 0xF0) + (bytes[2] >> 4);
  cell.mInstrument = instrument == 0 ? kPatternLineValueEmpty : uint8_t(instrument);
  TranslateEffect(bytes[2] & 0x0F, bytes[3], cell);
  return cell;
}

void ReadModModule(TVelmoraSong& song, TFile& file) {
  file.SetByteOrder(TFile::kBigEndian);
  TGlobalSongData& data = *song.GlobalSongData();
  data.SongName().SetValue(ReadName(file, 20, 19));

  ShowInfo(u"Loading 'MOD' file -> Sample Data...");
  // The headers fill indices 1 to 31 and leave 0 alone, so a cell's instrument number is also the
  // index of its instrument in the song.
  song.SetNumberOfInstruments(kSampleCount + 1);
  if (song.InstrumentCount() != kSampleCount + 1) {
    throw TReadableException(TString(u"The song has no room for the module's instruments."));
  }
  std::array<int, kSampleCount> frames{};
  for (int i = 0; i < kSampleCount; ++i) {
    ReadSampleHeader(static_cast<TVelmoraInstrument&>(*song.Instrument(i + 1)), file, frames[size_t(i)]);
  }

  const int length = std::max<int>(ReadLegacyChunkByte(file), 1);
  // Read only to move on to the order table.
  ReadLegacyChunkByte(file);
  std::array<uint8_t, 128> orders{};
  file.ReadByteArray(orders.data(), int64_t(orders.size()));
  TPatternSequence& sequence = *song.PatternSequence();
  sequence.SetSongLength(std::min(length, int(orders.size())));
  int patterns = 1;
  for (int i = 0; i < sequence.PositionCount(); ++i) {
    sequence.SetPatternAt(i, orders[size_t(i)], false);
    // The file stores no pattern count, so the highest order number in the sequence decides:
    // orders 0, 3, 1 give 4 patterns.
    patterns = std::max(patterns, orders[size_t(i)] + 1);
  }
  char signature[4] = {};
  file.ReadByteArray(signature, 4);
  // Any other signature, the common M.K. among them, means 4 channels.
  const int channels = std::memcmp(signature, "6CHN", 4) == 0 ? 6 : std::memcmp(signature, "8CHN", 4) == 0 ? 8 : 4;

  ShowInfo(u"Loading 'MOD' file -> Converting Patterns...");
  song.PatternPool()->SetNumberOfPatterns(patterns);
  song.SetNumberOfTracks(channels, song.MasterAndSendTrackCount());
  TModPatternBlock block(kBlockPatterns, kBlockLines);
  ReadPatterns(file, patterns, channels, block);
  DecodeModPatternBytes(song, block.Bytes(), block.ByteCount(), block.LastLineIndex());
  // The module's start tempo and speed, before the first pattern is given
  // commands that restore them.
  data.BeatsPerMin().SetValue(float(kStartTempo));
  data.TicksPerLine().SetValue(kStartTicksPerLine);
  PostImportSongFixup(song);
  song.RunCompatibilityFixups();
  song.UpdateAllSampleMappings();

  ShowInfo(u"Loading 'MOD' file -> Sample Data...");
  // A TReadableException from here on does not discard the song: the patterns are already in
  // place, so the error is shown and the finishing steps below still run. Sample data lie back to
  // back without offsets, hence the loop in header order.
  try {
    for (int i = 0; i < kSampleCount; ++i) {
      auto& instrument = static_cast<TVelmoraInstrument&>(*song.Instrument(i + 1));
      ReadSampleData(*instrument.SampleGenerator().Sample(0), frames[size_t(i)], file);
    }
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }

  song.FinalizeLoadedSamples();
  data.SampleOffsetCompatibilityMode().SetValue(true);
  data.PitchEffectsCompatibilityMode().SetValue(true);
  data.PlaybackEngineVersion().SetValue(1);
}

// Builds the song in a local pointer and sets mpLoadedSong only after the whole read succeeded.
// Both ways out call ActivateLoadedSong, with the song or with null.
bool TFileHandler::ImportModModule(const TDirectory& folder, const TString& fileName) {
  ShowInfo(u"Attempting to load an Amiga module file...");
  TPtr<TVelmoraSong> song;
  try {
    TFile file(folder.Path() + fileName);
    if (!file.Open(TFile::kRead)) {
      throw TReadableException(TString(u"File could not be opened."));
    }
    ShowInfo(u"Loading 'MOD' file -> Header...");
    song = NewSongForLoading();
    ReadModModule(*song, file);
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(TString(u"Loading failed with the error: '%s'."), exception.Message()), kErrorMessage);
    song = nullptr;
    ActivateLoadedSong(nullptr, folder, fileName, false);
    return false;
  }
  ShowInfo(u"Amiga module was successfully loaded.");
  mpLoadedSong = song;
  ActivateLoadedSong(song.Get(), folder, fileName, true);
  return true;
}

}  // namespace velmora
