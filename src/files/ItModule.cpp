// Impulse Tracker modules into a new song: orders, patterns (into note and
// effect column 0, translated into the song's commands), the channels onto
// the track mixers, and instruments with their envelopes and samples, or
// plain samples as instruments. GUI role.

#include "files/ItModule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/FileHandler.h"
#include "files/ImportedSongFixups.h"
#include "files/ItSampleDecompressor.h"
#include "files/LegacyBinaryFiles.h"
#include "files/ModuleInstruments.h"
#include "foundation/files/File.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/devices/Envelope.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternLine.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

// Named, so that its helpers never meet those of the other readers in a
// unity batch.
namespace ItModuleReading {

// Reads an Impulse Tracker file into a new song. The reader takes the header, orders and offset
// tables in file order, checks the sample memory needed, and then sizes the song and seeks to
// patterns, instruments and samples by their offsets. Pattern cells are gathered first and placed
// once the highest channel is known, each translated into note and effect column 0. Errors leave
// the reader as exceptions, which ImportItModule turns into a message. The counts and tables read
// early are shared by the later steps, so the order of the steps matters.
constexpr int kHeaderBytes = 192;
constexpr int kChannels = 64;
constexpr int kEmptyPatternLines = 64;
constexpr int kUsesInstrumentsFlag = 0x04;
// Asked for only when the song uses instruments; a song that plays plain samples is accepted with
// a lower number.
constexpr int kFirstInstrumentVersion = 0x200;
constexpr uint8_t kOrderEnd = 255;
constexpr uint8_t kOrderSkip = 254;
// Impulse Tracker keeps at most 256 orders, and an order names patterns 0
// to 253 only: a file's larger counts would make a song of a huge, mostly
// unreachable list and pool, slow to build and gigabytes big.
constexpr int kMaxOrders = 256;
constexpr int kOrderablePatterns = kOrderSkip;

constexpr int kInstrumentBytes = 554;
constexpr int kKeyboardOffset = 64;
constexpr int kKeyboardNotes = 120;
// The keyboard's 120 pairs of bytes end here, 64 + 240 = 304, and three envelopes of 82 bytes end
// at 550, inside the 554-byte record.
constexpr int kEnvelopeOffset = 304;
constexpr int kEnvelopeBytes = 82;
// A node takes three bytes after six bytes of settings, so 25 nodes end at byte 81 of the
// envelope's 82.
constexpr int kEnvelopeNodes = 25;
constexpr int kSampleHeaderBytes = 80;

// IT notes beyond the notes: cut and off.
constexpr int kItNoteCut = 254;
constexpr int kItNoteOff = 255;

// Keeps the low four bits, so callers can pass a whole byte: 0xA5 gives "5".
char16_t HexDigit(int value) { return u"0123456789ABCDEF"[value & 0xF]; }

// Offsets come from the file, so a failed seek is treated like a file that ends too early.
void SeekTo(TFile& file, int64_t position) {
  if (!file.Seek(position)) {
    ThrowUnexpectedEndOfFile();
  }
}

// One cell as the packed pattern gives it; -1 for a part it leaves out.
struct TItCell {
  int mNote = -1;
  int mInstrument = -1;
  int mVolume = -1;
  int mCommand = -1;
  // Meaningful only together with a command, as the packed data delivers the two as a pair.
  int mValue = 0;
};

// Waits in a list until the number of tracks is known, which is after the last pattern has been
// unpacked.
struct TItPlacedCell {
  int mPattern;
  int mLine;
  int mChannel;
  TItCell mCell;
};

// ---- the translation of a cell into the song's columns

TPatternLineVolPan ConvertVolumeColumn(int volumeByte) {
  if (volumeByte < 0) {
    return {};
  }
  const int v = volumeByte + 1;
  // Bytes 0 to 64 are volumes and are written as two hexadecimal digits: 64 becomes "40".
  if (v <= 0x41) {
    return TPatternLineVolPan(SetHexPair(v - 1));
  }
  if (v > 0xFF) {
    return {};
  }
  switch (v >> 4) {
    case 0xA:
    case 0xC: return TPatternLineVolPan(MakeCharPair(u'9', HexDigit(v)));
    case 0xB:
    case 0xD: return TPatternLineVolPan(MakeCharPair(u'A', HexDigit(v)));
    default: return {};
  }
}

// Below 0xE0 the amount stays; the two top ranges keep their low digit, the upper one with 0x10
// added. So 0x25 stays 0x25, 0xE5 gives 0x05 and 0xF5 gives 0x15.
int PortamentoAmount(int xy) {
  if (xy < 0xE0) return xy;
  if (xy < 0xF0) return xy & 0xF;
  return 0x10 + (xy & 0xF);
}

// The effect column of a command, and the panning some commands become
// instead; a dropped command leaves 00 with amount 0.
void ConvertCommand(const TItCell& cell, TPatternLineEffectColumn& effect, TPatternLineVolPan& panning) {
  const int xy = cell.mValue;
  // Writes number and amount together. The number is stored as two hexadecimal characters, the
  // amount as a byte, so amounts have to fit 0 to 255.
  const auto set = [&effect](int number, int amount) {
    effect.mNumber = TPatternLineEffectNumber(SetHexPair(number));
    effect.mValue = TPatternLineEffectValue(uint8_t(amount));
  };
  switch (cell.mCommand) {
    case -1: break;
    case 1:  // A: speed
      if (xy != 0) set(xy <= 15 ? 0xF1 : 0xF0, xy);
      break;
    case 3: set(0xFB, xy); break;  // C: break to row
    case 4:                        // D: volume slide
      // The digit that counts ends up in the high nibble: D 40 gives 06 40, and D 04 gives 07 40.
      if (xy >= 0x10) {
        set(0x06, xy & 0xF0);
      } else {
        set(0x07, (xy & 0xF) * 16);
      }
      break;
    case 5: set(0x02, PortamentoAmount(xy)); break;  // E: down
    case 6: set(0x01, PortamentoAmount(xy)); break;  // F: up
    case 7: set(0x05, xy); break;                    // G: tone portamento
    // H: the first digit stays and the second is halved, so 4F becomes 47 and 48 becomes 44.
    case 8: set(0x0F, (xy & 0xF0) | ((xy >> 1) & 7)); break;
    case 10: set(0x00, xy); break;  // J: arpeggio
    // The factor is 255 / 64, so 64 gives exactly 255 and 32 gives 127. Larger amounts are capped,
    // because the byte cast would wrap them.
    case 13:                        // M: channel volume 0-0x40 onto 0-0xFF
      set(0x0C, std::min(int(std::trunc(xy * 3.984375)), 0xFF));
      break;
    case 15: set(0x09, xy); break;  // O: sample offset
    case 16:                        // P: panning slide
      // The slide goes into the panning column as a letter or digit for the direction and one
      // digit for the amount: P 05 gives "A5", P 50 gives "95".
      panning = xy < 0x10 ? TPatternLineVolPan(MakeCharPair(u'A', HexDigit(xy)))
                          : TPatternLineVolPan(MakeCharPair(u'9', HexDigit(xy >> 4)));
      break;
    case 17: set(0x0E, xy); break;  // Q: retrigger
    case 19:                        // S: special
      // The high digit selects the subcommand and the low digit is its amount: C3 becomes "F3" in
      // the panning column, D2 becomes "D2" there, and E6 becomes FD 06 in the effect column.
      // Other subcommands are dropped.
      if ((xy & 0xF0) == 0xC0) {
        panning = TPatternLineVolPan(MakeCharPair(u'F', HexDigit(xy)));
      } else if ((xy & 0xF0) == 0xD0) {
        panning = TPatternLineVolPan(MakeCharPair(u'D', HexDigit(xy)));
      } else if ((xy & 0xF0) == 0xE0) {
        set(0xFD, xy & 0xF);
      }
      break;
    case 20:  // T: tempo
      // Amounts up to 29 aren't written as a tempo; 7D gives F0 7D, which is 125.
      if (xy > 29) set(0xF0, xy);
      break;
    case 24: set(0x08, xy); break;  // X: panning
    case 2:
    case 9:
    case 11:
    case 12:
    case 14:
    case 18:
    case 21:
    case 22:
    case 23:
    case 25: break;
    default: set(cell.mCommand, xy); break;  // none and Z onwards as written
  }
}

void ConvertCell(const TItCell& cell, TPatternLine& line) {
  // Starts from empty columns, so parts the cell leaves out overwrite what column 0 held.
  TPatternLineNoteColumn note;
  TPatternLineEffectColumn effect;
  if (cell.mInstrument >= 0) {
    // Needs no shift: instrument or sample number 1 of the file is read into the song's slot 1,
    // and slot 0 stays free.
    note.mInstrument = TPatternLineInstr(uint8_t(cell.mInstrument));
  }
  note.mVolume = ConvertVolumeColumn(cell.mVolume);
  // May fill the panning of the note column as well as the effect, so it has to run before the
  // note column is set.
  ConvertCommand(cell, effect, note.mPanning);
  if (cell.mNote == kItNoteOff) {
    note.mNote = TPatternLineNote(kPatternLineNoteOff);
  } else if (cell.mNote == kItNoteCut) {
    // A cut becomes volume "F0" when the volume column is free. When the cell has a converted
    // volume of its own, that is kept and the cut becomes a note-off.
    if (note.mVolume.IsEmpty()) {
      note.mVolume = TPatternLineVolPan(MakeCharPair(u'F', u'0'));
    } else {
      note.mNote = TPatternLineNote(kPatternLineNoteOff);
    }
  } else if (cell.mNote >= 0 && cell.mNote < kPatternLineNoteOff) {
    note.mNote = TPatternLineNote(uint8_t(cell.mNote));
  }
  line.SetNoteColumn(0, note);
  line.SetEffectColumn(0, effect);
}

// ---- the reader

class TItModuleReader {
 public:
  // Keeps references to the file and the song, so both must outlive the reader.
  TItModuleReader(TFile& file, TVelmoraSong& song, int64_t sampleDataBudget)
      : mFile(file), mSong(song), mSampleDataBudget(sampleDataBudget) {}

  void Read() {
    // Set first, because the offset tables and uncompressed 16-bit samples are read as whole
    // integers in the file's byte order.
    mFile.SetByteOrder(TFile::kLittleEndian);
    ReadItHeader();
    ReadItOrders();
    ReadOffsetTables();
    // Stands before the song is sized and its patterns are read, so that a file over the budget
    // costs little work.
    CheckSampleDataOfImport();
    SizeSong();
    ReadItPatterns();
    // Needs the tracks that ReadItPatterns has just created.
    ApplyItChannelSettings();
    mSong.PatternSequence()->ClampPatternIndices();
    if (UsesInstruments()) {
      ReadItInstruments();
    } else {
      ReadItSamplesAsInstruments();
    }
  }

 private:
  bool UsesInstruments() const { return (mFlags & kUsesInstrumentsFlag) != 0; }

  void ReadItHeader() {
    mFile.ReadByteArray(mHeader.data(), kHeaderBytes);
    const uint8_t* header = mHeader.data();
    mOrderCount = LittleEndianWord(header + 32);
    mInstrumentCount = LittleEndianWord(header + 34);
    mSampleCount = LittleEndianWord(header + 36);
    mPatternCount = LittleEndianWord(header + 38);
    mCompatibleWith = LittleEndianWord(header + 42);
    mFlags = LittleEndianWord(header + 44);
    // The fields were only copied so far; nothing is sized or sought with them until this check
    // has passed.
    if (std::string_view(reinterpret_cast<const char*>(header), 4) != "IMPM" ||
        (UsesInstruments() && mCompatibleWith < kFirstInstrumentVersion)) {
      throw TReadableException(
          TString(u"Unsupported Impulse Tracker song version (IT 0x200 or later is supported). Import failed."));
    }
    TGlobalSongData& global = *mSong.GlobalSongData();
    global.SongName().SetValue(LegacyFixedText(header + 4, 26));
    global.BeatsPerMin().SetValue(float(header[51]));
    global.TicksPerLine().SetValue(header[50]);
    global.PlaybackEngineVersion().SetValue(1);
  }

  // A skip marker makes the next entry a section start; the list ends at
  // the first end marker.
  void ReadItOrders() {
    std::vector<uint8_t> orders(mOrderCount);
    // Reads the full count even when the list is cut afterwards, because the offset tables follow
    // directly behind it.
    mFile.ReadByteArray(orders.data(), mOrderCount);
    orders.resize(std::min<size_t>(orders.size(), kMaxOrders));
    bool sectionStart = false;
    for (const uint8_t order : orders) {
      if (order == kOrderEnd) break;
      // The marker itself takes no position. Orders 254, 3, 255 give one entry, pattern 3 with a
      // section start; a marker right before the end has no effect.
      if (order == kOrderSkip) {
        sectionStart = true;
        continue;
      }
      // An order beyond the file's patterns is led to the extra pattern SizeSong adds at the end:
      // with 10 patterns, order 40 becomes 10.
      mSequence.push_back({std::min<int>(order, mPatternCount), sectionStart});
      sectionStart = false;
    }
  }

  // Counts whose tables the file can't hold fail before anything is sized.
  void ReadOffsetTables() {
    // Counted in 64 bits, four bytes an entry, for the three tables together.
    const int64_t entries = int64_t(mInstrumentCount) + mSampleCount + mPatternCount;
    if (entries * 4 > mFile.BytesLeft()) {
      ThrowUnexpectedEndOfFile();
    }
    for (auto [table, count] : {std::pair{&mInstrumentOffsets, mInstrumentCount},
                                std::pair{&mSampleOffsets, mSampleCount}, std::pair{&mPatternOffsets, mPatternCount}}) {
      table->resize(count);
      mFile.ReadInt32Array(table->data(), count);
    }
    // Capped only now, since the full count was needed to read the table. Orders end at 253, so
    // the patterns cut off can't be played.
    mPatternCount = std::min(mPatternCount, kOrderablePatterns);
  }

  // The decoded data every instrument's copies of its samples take, summed
  // from the headers before anything is decoded: past the budget the file
  // is refused whole, and the song held stays.
  void CheckSampleDataOfImport() {
    // Remembered because the check jumps through the file; the position is restored at the end.
    const int64_t position = mFile.Position();
    int64_t needed = 0;
    if (UsesInstruments()) {
      // One less than the song's maximum, because slot 0 isn't filled by the import.
      const int instruments = std::min(mInstrumentCount, TVelmoraSong::kMaxInstruments - 1);
      for (int i = 0; i < instruments; ++i) {
        std::array<uint8_t, 2 * kKeyboardNotes> keyboard;
        // The table holds signed numbers; the cast makes an offset with its top bit set a large
        // position and not a negative one.
        SeekTo(mFile, uint32_t(mInstrumentOffsets[size_t(i)]) + int64_t(kKeyboardOffset));
        mFile.ReadByteArray(keyboard.data(), int(keyboard.size()));
        // Starts afresh for each instrument. A sample named by many keys counts once, but a sample
        // used by two instruments counts twice, as ReadKeyboardSamples loads a copy into both.
        std::array<bool, 256> named = {};
        for (int note = 0; note < kKeyboardNotes; ++note) {
          const int sample = keyboard[size_t(2 * note + 1)];
          if (sample != 0 && sample <= mSampleCount && !named[size_t(sample)]) {
            named[size_t(sample)] = true;
            needed += DecodedBytesOfSample(sample);
          }
        }
      }
    } else {
      const int samples = std::min(mSampleCount, TVelmoraSong::kMaxInstruments - 1);
      for (int i = 1; i <= samples; ++i) {
        needed += DecodedBytesOfSample(i);
      }
    }
    if (needed > mSampleDataBudget) {
      const int64_t kMegabyte = int64_t(1) << 20;
      // The need is rounded up and the budget down, so that the message can't show equal numbers:
      // one byte over 100 MB reads as 101 against 100.
      throw TReadableException(TString::Format(
          TString(u"The module's instruments would hold %s MB of sample data, more than the %s MB an "
                  u"import may take. Import failed."),
          FormatIntegerValue((needed + kMegabyte - 1) / kMegabyte, TString(u"%lld")),
          FormatIntegerValue(mSampleDataBudget / kMegabyte, TString(u"%lld"))));
    }
    SeekTo(mFile, position);
  }

  // The bytes the sample's frames take as floats; 0 for one without data
  // or with more frames than a sample holds.
  int64_t DecodedBytesOfSample(int itSample) {
    // The number counts from 1 and must not exceed the sample count; callers see to that.
    std::array<uint8_t, kSampleHeaderBytes> header;
    SeekTo(mFile, uint32_t(mSampleOffsets[size_t(itSample - 1)]));
    mFile.ReadByteArray(header.data(), kSampleHeaderBytes);
    const uint32_t frames = LittleEndianLong(header.data() + 48);
    if ((header[18] & 0x01) == 0 || frames > uint32_t(TSample::kMaxFrames)) {
      return 0;
    }
    // The file's bit depth doesn't matter here, as the frames are kept as floats: 44100 stereo
    // frames take 44100 * 2 * 4 = 352800 bytes.
    return int64_t(frames) * ((header[18] & 0x04) != 0 ? 2 : 1) * int64_t(sizeof(float));
  }

  void SizeSong() {
    TPatternPool& pool = *mSong.PatternPool();
    // One pattern more than the file has, for orders that name a missing pattern. The pool must be
    // sized before ReadItPatterns sets line counts in it.
    pool.SetNumberOfPatterns(mPatternCount + 1);
    // Takes the low four bits of the byte and raises 0 to 1, so the step can't be zero.
    pool.HighliteStepObservable().SetValue(std::max(1, mHeader[30] & 0xF));
    TPatternSequence& sequence = *mSong.PatternSequence();
    // A song needs at least one position, even when the order list is empty or begins with the end
    // marker.
    const int length = std::max<int>(1, int(mSequence.size()));
    sequence.SetSongLength(length);
    for (int i = 0; i < int(mSequence.size()); ++i) {
      // Set directly: the pool holds every pattern named, and an assignment
      // would look through all positions for each.
      sequence.Entry(i)->SetPattern(mSequence[size_t(i)].mPattern);
      sequence.Entry(i)->SectionStartObservable().SetValue(mSequence[size_t(i)].mSectionStart);
    }
  }

  void ReadItPatterns() {
    std::vector<TItPlacedCell> cells;
    int highestChannel = -1;
    for (int pattern = 0; pattern < mPatternCount; ++pattern) {
      const int32_t offset = mPatternOffsets[size_t(pattern)];
      // Offset 0 means that the pattern isn't stored: it has 64 empty lines and nothing to seek
      // to.
      if (offset == 0) {
        mSong.PatternPool()->SetNumberOfLines(pattern, kEmptyPatternLines);
        continue;
      }
      SeekTo(mFile, uint32_t(offset));
      uint8_t head[8];
      mFile.ReadByteArray(head, 8);
      const int packedLength = LittleEndianWord(head);
      const int rows = LittleEndianWord(head + 2);
      if (rows >= TPatternLineContainer::kNumberOfLines) {
        throw TReadableException(TString(u"IT file is corrupt (PatternRows > MaxPatternLines). Import failed."));
      }
      // The length is a 16-bit field, so this takes at most 65535 bytes.
      std::vector<uint8_t> packed(static_cast<size_t>(packedLength));
      mFile.ReadByteArray(packed.data(), packedLength);
      mSong.PatternPool()->SetNumberOfLines(pattern, rows);
      UnpackPattern(pattern, rows, packed, cells, highestChannel);
    }
    // Channel 5 as the highest gives 6 tracks, and there are at least 2. This waits for all
    // patterns because any of them can hold the highest channel.
    mSong.SetNumberOfTracks(std::max(2, highestChannel + 1), mSong.MasterAndSendTrackCount());
    TPatternPool& pool = *mSong.PatternPool();
    // Cells are placed in the order they were read, so a channel named twice in a row keeps the
    // later cell.
    for (const TItPlacedCell& placed : cells) {
      TPatternTrack* track = pool.PatternTrack(placed.mPattern, placed.mChannel);
      // Works on a copy of the line, so that the columns beyond the first stay as they are.
      TPatternLine line(track->Line(placed.mLine));
      ConvertCell(placed.mCell, line);
      track->SetLine(placed.mLine, line, true);
    }
  }

  // Each channel keeps its mask and last values through the pattern; bytes
  // past the rows, or a row cut short by the data's end, are not read.
  static void UnpackPattern(int pattern, int rows, const std::vector<uint8_t>& packed,
                            std::vector<TItPlacedCell>& cells, int& highestChannel) {
    std::array<uint8_t, kChannels> masks = {};
    std::array<TItCell, kChannels> last = {};
    size_t position = 0;
    // At the end of the data it returns false and leaves the value alone, which ends the unpacking
    // without an error.
    const auto next = [&](int& value) {
      if (position >= packed.size()) return false;
      value = packed[position++];
      return true;
    };
    for (int row = 0; row < rows; ++row) {
      int channelByte = 0;
      // A zero byte closes a row; other bytes name the channel of the next cell.
      while (next(channelByte) && channelByte != 0) {
        // The top bit is no part of the channel: 0x03 and 0x83 both mean channel 2, and 0x83
        // brings a new mask with it.
        const int channel = (channelByte - 1) & (kChannels - 1);
        int value = 0;
        if ((channelByte & 0x80) != 0) {
          if (!next(value)) return;
          masks[size_t(channel)] = uint8_t(value);
        }
        const int mask = masks[size_t(channel)];
        TItCell& remembered = last[size_t(channel)];
        TItCell cell;
        // The low four mask bits announce new bytes, which have to be read in this order: note,
        // instrument, volume, then command with its value.
        if ((mask & 0x01) != 0 && !next(remembered.mNote)) return;
        if ((mask & 0x02) != 0 && !next(remembered.mInstrument)) return;
        if ((mask & 0x04) != 0 && !next(remembered.mVolume)) return;
        if ((mask & 0x08) != 0 && !(next(remembered.mCommand) && next(remembered.mValue))) return;
        // The high four bits repeat the channel's last value without a byte in the data. Mask 0x12
        // reads a new instrument and repeats the last note; a repeat before a first value stays
        // -1.
        if ((mask & 0x11) != 0) cell.mNote = remembered.mNote;
        if ((mask & 0x22) != 0) cell.mInstrument = remembered.mInstrument;
        if ((mask & 0x44) != 0) cell.mVolume = remembered.mVolume;
        if ((mask & 0x88) != 0) {
          cell.mCommand = remembered.mCommand;
          cell.mValue = remembered.mValue;
        }
        // Reached only when the cell was read in full, so a cell cut off by the end of the data is
        // left out.
        cells.push_back({pattern, row, channel, cell});
        highestChannel = std::max(highestChannel, channel);
      }
      if (position >= packed.size()) return;
    }
  }

  void ApplyItChannelSettings() {
    for (int i = 0; i < std::min(mSong.SequencerTrackCount(), kChannels); ++i) {
      TSequencerTrack& track = *mSong.Tracks().At(i);
      TFilterDevice* mixer = track.TrackDeviceChain()->Device(0);
      const int panning = mHeader[size_t(64 + i)];
      // The pan byte has special values besides 0 to 64: 128 switches the track off, and 100 is
      // surround, kept at the centre with a changed width. For other values above 64 the panning
      // isn't touched.
      if (panning == 128) {
        track.SetState(TSequencerTrackTypes::kOff);
      } else if (panning == 100) {
        SetParameter(mixer, u"Width", 126.0f);
        SetParameter(mixer, u"Panning", 0.5f);
      } else if (panning <= 64) {
        // 0 is left, 32 gives 0.5 for the centre and 64 gives 1.
        SetParameter(mixer, u"Panning", float(panning) / 64.0f);
      }
      SetParameter(mixer, u"Volume", float(mHeader[size_t(128 + i)]) / 64.0f);
    }
  }

  // A missing device or an unknown parameter name is passed over, so the import goes on without
  // that setting.
  static void SetParameter(TFilterDevice* device, const char16_t* name, float value) {
    if (TFilterDeviceParameter* parameter = device ? device->ParameterByName(TString(name)) : nullptr) {
      parameter->SetValue(value);
    }
  }

  // ---- instruments

  void ReadItInstruments() {
    // One more than the file has, since the file's numbers start at 1 and are used directly as
    // slots.
    mSong.SetNumberOfInstruments(mInstrumentCount + 1);
    // Also bounded by the song's own count, which may be smaller than the number asked for.
    for (int i = 1; i <= mInstrumentCount && i < mSong.InstrumentCount(); ++i) {
      if (auto* instrument = dynamic_cast<TVelmoraInstrument*>(mSong.Instrument(i))) {
        SeekTo(mFile, uint32_t(mInstrumentOffsets[size_t(i - 1)]));
        ReadItInstrument(*instrument);
      }
    }
  }

  // Used for songs without instruments: file sample i becomes the first sample of instrument i, so
  // the numbers in the patterns fit unchanged.
  void ReadItSamplesAsInstruments() {
    mSong.SetNumberOfInstruments(mSampleCount + 1);
    for (int i = 1; i <= mSampleCount && i < mSong.InstrumentCount(); ++i) {
      auto* instrument = dynamic_cast<TVelmoraInstrument*>(mSong.Instrument(i));
      if (!instrument) continue;
      TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
      if (generator.SampleCount() == 0) {
        generator.InsertSample(0, false, false, 0);
      }
      ReadItSample(*generator.Sample(0), i);
      instrument->Name().SetValue(generator.Sample(0)->Name().Value());
    }
  }

  void ReadItInstrument(TVelmoraInstrument& instrument) {
    std::array<uint8_t, kInstrumentBytes> record;
    mFile.ReadByteArray(record.data(), kInstrumentBytes);
    instrument.Name().SetValue(LegacyFixedText(&record[32], 26));
    // The fade-out times 16, capped at 4095: 255 gives 4080, and 256 would give 4096 and is cut.
    const int decay = std::clamp(LittleEndianWord(record.data() + 20) * 16, 0, 4095);
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    if (generator.ModulationSetCount() == 0) {
      generator.InsertModulationSet(0);
    }
    // The three envelopes follow each other in the record: volume, panning and pitch.
    for (int target = 0; target < 3; ++target) {
      const uint8_t* envelope = &record[size_t(kEnvelopeOffset + target * kEnvelopeBytes)];
      // The top bit turns the third envelope into a filter envelope, whose values would be wrong
      // as pitch.
      if (target == 2 && (envelope[0] & 0x80) != 0) {
        continue;  // a filter envelope
      }
      if (TSampleCompatibilityModulationDevice* device = CompatibilityDevice(*generator.ModulationSet(0), target)) {
        ReadItEnvelope(*device, envelope, target, decay);
      }
    }
    ReadKeyboardSamples(instrument, &record[kKeyboardOffset], record[17]);
  }

  static void ReadItEnvelope(TSampleCompatibilityModulationDevice& device, const uint8_t* record, int target,
                             int decay) {
    const int flags = record[0];
    device.EnvelopeIsActive().SetValue((flags & 0x01) != 0);
    device.EnvelopeLoopMode().SetEnumValue((flags & 0x02) != 0 ? TAudioTypes::TLoopMode::kForward
                                                               : TAudioTypes::TLoopMode::kOff);
    device.EnvelopeSustainIsActive().SetValue((flags & 0x04) != 0);
    TEnvelope& envelope = device.EnvelopeNodes();
    // A short starting length that the nodes below extend as needed.
    envelope.LengthObservable().SetValue(6);
    envelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
    envelope.DeleteAllPoints();
    // Node numbers for loop and sustain come straight from the file; the clamp keeps the read
    // inside the 25 nodes. The two tick bytes follow the node's value byte.
    const auto tickOf = [record](int node) {
      return int(LittleEndianWord(record + 6 + 3 * std::clamp(node, 0, 24) + 1));
    };
    const int nodes = std::min<int>(record[1], kEnvelopeNodes);
    for (int node = 0; node < nodes; ++node) {
      const int value = int8_t(record[6 + 3 * node]);
      const int tick = tickOf(node);
      // Makes room before the point is added: a node at tick 48 needs a length of 49.
      if (tick >= envelope.Length()) {
        envelope.LengthObservable().SetValue(tick + 1);
      }
      // IT volumes run from 0 to 64; a negative one is no volume either.
      if (target == 0 && value >= 0 && value <= 64) {
        envelope.AddPoint(tick, float(value) / 64.0f);
      } else if (target == 1 && value >= -32 && value <= 32) {
        // -32 to 32 is spread over 0 to 1, so a centred node gives 0.5.
        envelope.AddPoint(tick, float(value + 32) / 64.0f);
      } else if (target == 2 && value >= -32 && value <= 32) {
        // Pitch is first limited to 12 either way: 12 gives 1, 0 gives 0.5 and -20 gives 0.
        envelope.AddPoint(tick, float(std::clamp(value, -12, 12) + 12) / 24.0f);
      }
    }
    // The file names nodes where the device wants ticks: with loop start node 2 at tick 48, 48 is
    // set.
    device.EnvelopeLoopStart().SetValue(std::clamp(tickOf(record[2]), 0, 9999));
    device.EnvelopeLoopEnd().SetValue(std::clamp(tickOf(record[3]), 0, 9999));
    device.EnvelopeSustainPos().SetValue(std::clamp(tickOf(record[4]), 0, 9999));
    if (TFilterDeviceParameter* parameter = device.EnvelopeDecay()) {
      parameter->SetValue(float(decay));
    }
  }

  // The samples the keyboard names, in order of first use, each with the
  // base note its first entries give; then the split map onto them.
  void ReadKeyboardSamples(TVelmoraInstrument& instrument, const uint8_t* keyboard, int newNoteAction) {
    // The position in this list becomes the sample's index in the instrument.
    std::vector<int> used;
    for (int note = 0; note < kKeyboardNotes; ++note) {
      const int sample = keyboard[2 * note + 1];
      if (sample != 0 && std::find(used.begin(), used.end(), sample) == used.end()) {
        used.push_back(sample);
      }
    }
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    // Emptied first, so that sample k of the generator is entry k of the list.
    generator.RemoveAllSamples();
    std::array<int, kKeyboardNotes> renumbered;
    renumbered.fill(-1);
    for (int k = 0; k < int(used.size()); ++k) {
      const int itSample = used[size_t(k)];
      TSample& sample = *generator.InsertSample(k, false, false, 0);
      // A number past the file's samples still keeps its inserted blank sample, so that the
      // indices after it stay right.
      if (itSample <= mSampleCount) {
        SetNewNoteAction(sample, newNoteAction);
        // Must run before the base note is worked out below, because it sets the base note to 60.
        ReadItSample(sample, itSample);
      }
      bool targetPassed = false;
      for (int note = 0; note < kKeyboardNotes; ++note) {
        if (keyboard[2 * note + 1] != itSample) continue;
        const int target = keyboard[2 * note];
        const int baseNote = sample.BaseNoteLegacy().Value();
        // When the first entry lets key 48 play note 60, the base note becomes 60 + 48 - 60 = 48,
        // so key 48 sounds at the sample's own pitch. The difference test keeps the result above
        // 0, and the cap keeps it within the keyboard.
        if (!targetPassed && target != note && target - note < baseNote) {
          sample.BaseNoteLegacy().SetValue(char(std::min(baseNote + note - target, kKeyboardNotes - 1)));
        }
        targetPassed = targetPassed || target != 0;
        renumbered[size_t(note)] = k;
      }
    }
    int map[TVelmoraInstrument::kLegacySplitMapSize] = {};
    const int lastSample = std::max(0, generator.SampleCount() - 1);
    for (int note = 0; note < kKeyboardNotes; ++note) {
      // Keys without a sample hold -1 and are led to sample 0, so that the map has no invalid
      // entries.
      map[note] = std::clamp(renumbered[size_t(note)], 0, lastSample);
    }
    instrument.SetLegacySplitMap(map);
  }

  // 2 (off) and 3 (fade) both become a note-off; a number above 3 leaves the sample's setting as
  // it is.
  static void SetNewNoteAction(TSample& sample, int action) {
    using TAction = TInstrumentTypes::TSampleNewNoteAction;
    switch (action) {
      case 0: sample.NewNoteAction().SetEnumValue(TAction::kCut); break;
      case 1: sample.NewNoteAction().SetEnumValue(TAction::kNone); break;
      case 2:
      case 3: sample.NewNoteAction().SetEnumValue(TAction::kNoteOff); break;
      default: break;
    }
  }

  // ---- samples

  void ReadItSample(TSample& sample, int itSample) {
    SeekTo(mFile, uint32_t(mSampleOffsets[size_t(itSample - 1)]));
    std::array<uint8_t, kSampleHeaderBytes> header;
    mFile.ReadByteArray(header.data(), kSampleHeaderBytes);
    const int flags = header[18];
    sample.Name().SetValue(LegacyFixedText(&header[20], 26));
    // Volumes above 64 are treated as 64, which is full volume.
    sample.Volume().SetValue(float(std::min<int>(header[19], 64)) / 64.0f);
    sample.BaseNoteLegacy().SetValue(char(60));
    // Bit 4 loops, ping-pong with bit 6; bit 5 alone is a sustain loop,
    // which the sample has no place for.
    sample.LoopMode().SetEnumValue((flags & 0x10) == 0   ? TAudioTypes::TLoopMode::kOff
                                   : (flags & 0x40) != 0 ? TAudioTypes::TLoopMode::kPingPong
                                                         : TAudioTypes::TLoopMode::kForward);
    // The loop points are taken as written, before there is data to measure them by;
    // ClampLoopToData puts them right at the end.
    sample.SetLoopStart(LittleEndianLong(header.data() + 52));
    sample.SetLoopEnd(LittleEndianLong(header.data() + 56));
    const uint32_t frames = LittleEndianLong(header.data() + 48);
    // A sample without data keeps its name, volume and loop settings and gets no buffer.
    if ((flags & 0x01) == 0 || frames == 0) {
      return;
    }
    const int channels = (flags & 0x04) != 0 ? 2 : 1;
    const bool sixteenBit = (flags & 0x02) != 0;
    const bool compressed = (flags & 0x08) != 0;
    SeekTo(mFile, LittleEndianLong(header.data() + 72));
    // Data the model can hold must be in the file before its buffer is
    // made; a compressed value takes at least one bit.
    const int64_t values = int64_t(frames) * channels;
    // For 100000 mono 16-bit values this asks for 200000 bytes, or 12500 when compressed. It is a
    // lower limit only: compressed data can still end too early while it is unpacked.
    const int64_t leastBytes = compressed ? values / 8 : values * (sixteenBit ? 2 : 1);
    if (frames <= uint32_t(TSample::kMaxFrames) && leastBytes > mFile.BytesLeft()) {
      ThrowUnexpectedEndOfFile();
    }
    // The frame count is tested first, so the conversion to int sees only counts the model can
    // hold.
    if (frames > uint32_t(TSample::kMaxFrames) ||
        !sample.CreateSampleData(int(frames), channels, sixteenBit ? 16 : 8,
                                 int(std::min<uint32_t>(LittleEndianLong(header.data() + 60), INT32_MAX)))) {
      // Once is enough: without memory every later copy would say it again.
      if (!mOutOfMemoryShown) {
        mOutOfMemoryShown = true;
        ShowMessage(TOutOfMemoryException().Message(), kErrorMessage);
      }
      // The import goes on: this sample stays without data, and the others are still tried.
      return;
    }
    // The channels lie one after the other in the file, not interleaved, so reading just continues
    // with the second.
    for (int channel = 0; channel < channels; ++channel) {
      float* target = sample.Buffer()->ChannelData(channel);
      if (sixteenBit) {
        std::vector<int16_t> data(frames);
        if (compressed) {
          // The header's version goes along because the unpacking takes it into account.
          ItSampleDecompressor::Decompress16(mFile, data.data(), frames, mCompatibleWith);
        } else {
          mFile.ReadInt16Array(data.data(), frames);
        }
        std::transform(data.begin(), data.end(), target, [](int16_t value) { return float(value); });
      } else {
        std::vector<int8_t> data(frames);
        if (compressed) {
          ItSampleDecompressor::Decompress8(mFile, data.data(), frames, mCompatibleWith);
        } else {
          mFile.ReadByteArray(data.data(), frames);
        }
        // Brings 8-bit values to the scale of 16-bit ones: 127 becomes 32512 and -128 becomes
        // -32768.
        std::transform(data.begin(), data.end(), target, [](int8_t value) { return float(value) * 256.0f; });
      }
    }
    // Needs the finished buffer, whose length limits the loop points read earlier.
    sample.ClampLoopToData();
    sample.NotifyBufferChanged();
  }

  struct TSequenceEntry {
    int mPattern;
    bool mSectionStart;
  };

  TFile& mFile;
  TVelmoraSong& mSong;
  // Kept whole, as sizing the song and setting up the channels read further bytes of it later.
  std::array<uint8_t, kHeaderBytes> mHeader = {};
  int mOrderCount = 0;
  int mInstrumentCount = 0;
  int mSampleCount = 0;
  // The file's own count until ReadOffsetTables has read the tables, then at most 254.
  int mPatternCount = 0;
  int mCompatibleWith = 0;
  int mFlags = 0;
  std::vector<TSequenceEntry> mSequence;
  std::vector<int32_t> mInstrumentOffsets;
  std::vector<int32_t> mSampleOffsets;
  std::vector<int32_t> mPatternOffsets;
  int64_t mSampleDataBudget;
  bool mOutOfMemoryShown = false;
};

}  // namespace ItModuleReading

// Fills a song made for loading and doesn't clean up: when it throws, the song may be half filled
// and should be dropped.
void ReadItModule(TFile& file, TVelmoraSong& song, int64_t sampleDataBudget) {
  ItModuleReading::TItModuleReader(file, song, sampleDataBudget).Read();
}

bool TFileHandler::ImportItModule(const TDirectory& folder, const TString& fileName) {
  try {
    TFile file(folder.Path() + fileName);
    if (!file.Open(TFile::kRead)) {
      throw TReadableException(TString(u"Could not open the file!"));
    }
    ShowMessage(TString(u"Importing an ImpulseTracker module..."), kInfoMessage);
    // The import works on a song of its own, so a failure on the way leaves the loaded song
    // untouched.
    const TPtr<TVelmoraSong> song = NewSongForLoading();
    ReadItModule(file, *song);
    for (int i = 0; i < song->TrackCount(); ++i) {
      song->Tracks().At(i)->UpgradeDeviceEffectCommands();
    }
    // Needs the finished patterns, tempo and mixer volumes, as it compares the commands in the
    // song with them.
    PostImportSongFixup(*song);
    song->RunCompatibilityFixups();
    song->UpdateAllSampleMappings();
    song->FinalizeLoadedSamples();
    song->GlobalSongData()->SampleOffsetCompatibilityMode().SetValue(true);
    song->GlobalSongData()->PitchEffectsCompatibilityMode().SetValue(true);
    ShowMessage(TString(u"Module was successfully imported."), kInfoMessage);
    // Takes a reference before the raw pointer is passed on, so that the song lives on after the
    // local one goes.
    mpLoadedSong = song;
    ActivateLoadedSong(song.Get(), folder, fileName, true);
    return true;
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    // A null song with false reports the failed load for this file through the same call as a
    // successful one.
    ActivateLoadedSong(nullptr, folder, fileName, false);
    return false;
  }
}

}  // namespace velmora
