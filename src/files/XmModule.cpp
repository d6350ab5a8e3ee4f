// FastTracker 2 modules into new songs and FastTracker 2 instruments into
// the selected instrument slot. Patterns become the six-byte cells of the
// module importers; envelopes and vibrato go to the compatibility
// modulation devices of the instrument's first set.

#include "files/XmModule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/FileHandler.h"
#include "files/ImportedSongFixups.h"
#include "files/LegacyBinaryFiles.h"
#include "files/ModuleInstruments.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/devices/Envelope.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/InstrumentUpgradePasses.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The text without its terminating zero is 17 characters long, and so the song name starts at byte
// 17 of a module. The instrument id below has 21 characters, with the instrument name at byte 21.
constexpr char kModuleId[] = "Extended Module: ";
constexpr char kInstrumentId[] = "Extended Instrument: ";
constexpr int kModuleVersion = 0x0104;
constexpr int kInstrumentVersion = 0x0102;
// The fixed blocks of this reader.
constexpr int kMaxChannels = TModPatternBlock::kTracks;
// A module may name all 256 patterns; ReadXmModule refuses more before it sizes the pattern block.
constexpr int kMaxPatterns = 256;
constexpr int kMaxLines = 256;
constexpr int kMaxSamples = 16;
constexpr int kMaxReadInstruments = 127;
// The note map has one byte for each of these notes. A pattern's note bytes run from 1 to 96, and
// 97 is the key-off.
constexpr int kNotes = 96;
constexpr int kEnvelopePoints = 12;
// Envelope positions run from 0 to 324. Points further out are dropped, and sustain and loop
// positions are pulled back to 324.
constexpr int kEnvelopeLength = 325;
constexpr int kNameSize = 22;
constexpr int kSampleHeaderSize = 40;
// Where the instrument fields of both files lie: a module instrument's
// fields from its start, an instrument file's from here.
constexpr int64_t kInstrumentFileFieldBase = 33;
constexpr int64_t kInstrumentFileSampleCount = 296;
constexpr int64_t kInstrumentFileSamples = 298;

// Module instruments and instrument files share most of their layout, so the same readers serve
// both; this tells them where the two are treated differently.
enum class TFtFile { kModule, kInstrument };

// The values select the modulation device that CompatibilityDevice looks up in a set.
enum TModulationTarget : int { kVolumeTarget = 0, kPanningTarget = 1, kPitchTarget = 2 };

// Ends the import by exception; ImportXmModule and ImportXiInstrument catch it and show the text.
[[noreturn]] void FailCorrupt() {
  throw TReadableException(TString(u"FastTracker 2.0x module loading failed. File is probably corrupt!"));
}

void Inform(const char16_t* text) { ShowMessage(TString(text), kInfoMessage); }

// Every field is read at its position in the file.
void ReadAt(TFile& file, int64_t position, void* bytes, int64_t count) {
  // The seek moves the file's own position, so code that reads on sequentially afterwards must
  // seek first.
  if (!file.Seek(position)) {
    ThrowUnexpectedEndOfFile();
  }
  file.ReadByteArray(bytes, count);
}
// This and the next two helpers leave the file just behind the value they read. Multi-byte values
// are assembled from single bytes, low byte first, so they don't depend on the byte order set on
// the file.
uint8_t ByteAt(TFile& file, int64_t position) {
  uint8_t value = 0;
  ReadAt(file, position, &value, 1);
  return value;
}
uint16_t WordAt(TFile& file, int64_t position) {
  uint8_t bytes[2];
  ReadAt(file, position, bytes, 2);
  return LittleEndianWord(bytes);
}
uint32_t LongAt(TFile& file, int64_t position) {
  uint8_t bytes[4];
  ReadAt(file, position, bytes, 4);
  return LittleEndianLong(bytes);
}
TString TextAt(TFile& file, int64_t position, int count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  ReadAt(file, position, bytes.data(), count);
  return LegacyFixedText(bytes.data(), count);
}

// ---- patterns

// A cell's volume column, effect and parameter as the song's commands.
void TranslateCell(TModPatternCell& cell) {
  // UnpackPattern has already lowered each note byte by one, so the key-off 97 arrives here as 96
  // and becomes the song's note-off, 120. Notes 0 to 95 pass unchanged.
  if (cell.mNote == 96) {
    cell.mNote = 120;
  }
  // Instrument 0 names none; 128 is never read.
  if (cell.mInstrument == 0) {
    cell.mInstrument = 255;
  } else if (cell.mInstrument == 128) {
    cell.mInstrument = 0;
  }
  // Column values the tracker plays as nothing (below 0x10 and between
  // 0x51 and 0x5F) leave the column empty, as do the slides.
  const uint8_t volume = cell.mVolume;
  // 255 stands for an empty column. The old value is kept in a local first, because the column is
  // both the source and the target.
  cell.mVolume = 255;
  if (volume >= 0x10 && volume <= 0x50) {
    // The range maps to volumes 0 to 64: 0x10 becomes 0, 0x30 becomes 32 and 0x50 becomes 64.
    cell.mVolume = uint8_t(volume - 0x10);
  } else if (volume >= 0xC0 && volume <= 0xCF) {
    // Sixteen steps are spread over 0 to 127: 0xC0 gives 0, 0xC8 gives 68 and 0xCF gives 127 once
    // the fraction of 127.5 is cut off.
    cell.mPanning = uint8_t(int((volume & 0x0F) * 8.5));
  }
  // Effect and parameter are copied before the cell's own fields are cleared below, since the
  // switch still needs them.
  const uint8_t effect = cell.mEffect;
  const uint8_t parameter = cell.mAmount;
  const int x = parameter >> 4;
  const int y = parameter & 0x0F;
  const auto write = [&cell](int number, int amount) {
    cell.mEffect = uint8_t(number);
    cell.mAmount = uint8_t(amount);
  };
  // Clearing first means that an effect without a case, or one that only sets panning or volume,
  // leaves no command behind.
  write(0, 0);
  switch (effect) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x9: write(effect, parameter); break;
    case 0x3: write(0x05, parameter); break;
    case 0x4: write(0x0F, parameter); break;
    // Halves 0 to 255 into 0 to 127, so 0x80 becomes 64. It runs after the volume column was
    // translated and therefore wins over a panning from there.
    case 0x8: cell.mPanning = uint8_t(parameter / 2); break;
    case 0xA:
      if (x > 0) {
        write(0x06, (parameter + 0xA0) & 0xFF);
      } else {
        // Only the low nibble is set here or the parameter is zero; 0x04 becomes 0x40.
        write(0x07, y * 16);
      }
      break;
    // The tracker caps the volume at 64, which is the command's full scale.
    case 0xC: write(0x03, std::min(parameter * 4, 0xFF)); break;
    case 0xD: write(0xFB, parameter); break;
    case 0xE:
      // The high nibble picks the sub-command and the low one is its amount. Sub-commands not
      // listed leave the effect empty.
      switch (x) {
        case 0x9: write(0x0E, y); break;
        case 0xA: write(0x06, y * 4); break;
        case 0xB: write(0x07, y * 4); break;
        // This goes to the volume column and replaces a volume set there above: a parameter of
        // 0xC3 is stored as 0xF3.
        case 0xC: cell.mVolume = uint8_t(0xF0 + y); break;
        case 0xD: write(0x0D, y); break;
        case 0xE: write(0xFD, y); break;
        case 0xF: write(0x0E, parameter); break;
        default: break;
      }
      break;
    case 0xF: write(0xF0, parameter); break;
    // The high nibble has precedence: 0x35 gives 0x93 and the 5 is ignored, while 0x05 gives 0xA5.
    // Like effect 0x8, it replaces a panning from the volume column.
    case 0x19: cell.mPanning = uint8_t(x > 0 ? 0x90 + x : 0xA0 + y); break;
    default: break;
  }
}

// The packed cells of one pattern; what lies beyond its lines is ignored.
void UnpackPattern(const std::vector<uint8_t>& packed, TModPatternBlock& block, int pattern, int lines, int channels) {
  size_t position = 0;
  // Hands out the next packed byte, or false at the end of the data, so a pattern that is cut
  // short stops the unpacking without reading past the buffer.
  const auto next = [&packed, &position](uint8_t& value) {
    if (position >= packed.size()) {
      return false;
    }
    value = packed[position++];
    return true;
  };
  int line = 0;
  int track = 0;
  uint8_t first = 0;
  while (line < lines && next(first)) {
    // A byte with bit 7 says which fields follow; any other is the note of
    // a full cell.
    const bool full = (first & 0x80) == 0;
    // Bits 0 to 4 stand for note, instrument, volume, effect and parameter. The bytes 0x83 0x31
    // 0x05 carry a note and an instrument: note 48, instrument 5. A first byte of 0x31 is itself
    // the note, and four more bytes follow.
    const int mask = full ? 0x1F : first;
    uint8_t fields[5] = {first, 0, 0, 0, 0};
    // A full cell starts at field 1 because its note is already in the first slot. All fields are
    // gathered before the cell is touched, so a cell cut off by the end of the data is not half
    // written.
    for (int field = full ? 1 : 0; field < 5; ++field) {
      if ((mask & (1 << field)) != 0 && !next(fields[field])) {
        return;
      }
    }
    TModPatternCell& cell = block.Cell(pattern, line, track);
    uint8_t* targets[5] = {&cell.mNote, &cell.mInstrument, &cell.mVolume, &cell.mEffect, &cell.mAmount};
    // Only fields named by the mask are written; the others keep what the block holds. The note is
    // lowered by one, so an explicit note of 0 wraps to 255.
    for (int field = 0; field < 5; ++field) {
      if ((mask & (1 << field)) != 0) {
        *targets[field] = field == 0 ? uint8_t(fields[0] - 1) : fields[field];
      }
    }
    // Cells are stored line by line, one for each channel, so the channel count must be the file's
    // own or the cells shift to wrong tracks.
    if (++track >= channels) {
      track = 0;
      ++line;
    }
  }
}

}  // namespace

// Expects the file to stand at the first pattern header and leaves it behind the last pattern
// read, which is where ReadXmModule goes on with the instruments. The block receives song-style
// cells that DecodeModPatternBytes then turns into pattern data.
void ConvertXmPatterns(TFile& file, TVelmoraSong& song, TModPatternBlock& block, int patterns, int channels) {
  TPatternPool& pool = *song.PatternPool();
  // Nothing is written outside the block.
  patterns = std::min(patterns, block.PatternCount());
  channels = std::min(channels, int(TModPatternBlock::kTracks));
  for (int pattern = 0; pattern < patterns; ++pattern) {
    uint8_t head[9];
    file.ReadByteArray(head, sizeof(head));
    // Only the low byte of the line count is looked at: 256 lines are stored as 0x0100, whose low
    // byte is 0, and so 0 means 256 here. The count is also held to the block's height.
    const int lines = std::min(head[5] == 0 ? kMaxLines : int(head[5]), block.LinesPerPattern());
    pool.SetNumberOfLines(pattern, lines);
    // The packed bytes are read in full even if unpacking stops early, which keeps the file at the
    // next pattern's header.
    std::vector<uint8_t> packed(LittleEndianWord(head + 7));
    file.ReadByteArray(packed.data(), int64_t(packed.size()));
    UnpackPattern(packed, block, pattern, lines, channels);
    // The translation also covers cells the packed data never reached, so their volume and
    // instrument columns get the song's empty values too.
    for (int line = 0; line < lines; ++line) {
      for (int track = 0; track < channels; ++track) {
        TranslateCell(block.Cell(pattern, line, track));
      }
    }
  }
}

namespace {

// ---- instruments

// The fields both files share, from the note map to the fade-out.
struct TInstrumentFields {
  // Offsets 33 to 240 of a module instrument, 208 bytes. The accessors count from the first of
  // them: note map at 0, volume points at 96, panning points at 144, then counts, point numbers,
  // types and vibrato, with the fade-out word at 206.
  static constexpr int kSize = 241 - 33;
  explicit TInstrumentFields(const uint8_t* bytes) : mpBytes(bytes) {}
  uint8_t NoteSample(int note) const { return mpBytes[note]; }
  uint16_t PointX(bool panning, int point) const {
    return LittleEndianWord(mpBytes + (panning ? 144 : 96) + point * 4);
  }
  uint16_t PointY(bool panning, int point) const {
    return LittleEndianWord(mpBytes + (panning ? 146 : 98) + point * 4);
  }
  // Limited to the twelve points the block has room for, so a larger count in the file cannot run
  // into the fields behind them.
  int PointCount(bool panning) const { return std::min<int>(mpBytes[panning ? 193 : 192], kEnvelopePoints); }
  // 0 sustain, 1 loop start, 2 loop end.
  int PointNumber(bool panning, int which) const {
    // Limited to 11 because the number is used as a point index by ReadEnvelope.
    return std::min<int>(mpBytes[(panning ? 197 : 194) + which], kEnvelopePoints - 1);
  }
  uint8_t Type(bool panning) const { return mpBytes[panning ? 201 : 200]; }
  uint8_t VibratoType() const { return mpBytes[202]; }
  uint8_t VibratoDepth() const { return mpBytes[204]; }
  uint8_t VibratoRate() const { return mpBytes[205]; }
  uint16_t FadeOut() const { return LittleEndianWord(mpBytes + 206); }
  // Borrowed, not copied: the byte array must outlive this object and hold kSize bytes.
  const uint8_t* mpBytes;
};

// The points, and the positions of the named points.
void ReadEnvelope(TSampleCompatibilityModulationDevice& device, const TInstrumentFields& fields, bool panning) {
  // The envelope's earlier points are removed first, so an instrument with a point count of 0 ends
  // up with none.
  TEnvelope& envelope = device.EnvelopeNodes();
  envelope.LengthObservable().SetValue(kEnvelopeLength);
  envelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  envelope.DeleteAllPoints();
  for (int point = 0; point < fields.PointCount(panning); ++point) {
    const int x = fields.PointX(panning, point);
    const int y = fields.PointY(panning, point);
    // Points outside the envelope's length or above the full level of 64 are left out. A level of
    // 32 becomes 0.5.
    if (x < kEnvelopeLength && y <= 64) {
      envelope.AddPoint(x, float(y) / 64.0f);
    }
  }
  // Looks the position up in the file's own points, not the added ones, so it still works for a
  // named point that was left out above.
  const auto position = [&](int which) {
    return std::min<int>(fields.PointX(panning, fields.PointNumber(panning, which)), kEnvelopeLength - 1);
  };
  device.EnvelopeSustainPos().SetValue(position(0));
  device.EnvelopeLoopStart().SetValue(position(1));
  device.EnvelopeLoopEnd().SetValue(position(2));
}

void ReadInstrumentFields(TVelmoraInstrument& instrument, const TInstrumentFields& fields, TFtFile kind) {
  int table[TVelmoraInstrument::kLegacySplitMapSize] = {};
  for (int note = 0; note < kNotes; ++note) {
    // The byte is taken as signed, so 0x80 and above count as negative and fall to sample 0; 16 to
    // 127 fall to sample 15. Map entries past the 96 notes keep sample 0.
    table[note] = std::clamp<int>(int8_t(fields.NoteSample(note)), 0, kMaxSamples - 1);
  }
  instrument.SetLegacySplitMap(table);
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  // The modulation devices live in a set, so there has to be one before they can be looked up.
  if (generator.ModulationSetCount() == 0) {
    generator.InsertModulationSet(0);
  }
  TSampleModulationSet& set = *generator.ModulationSet(0);
  using TLoopMode = TAudioTypes::TLoopMode;
  if (TSampleCompatibilityModulationDevice* volume = CompatibilityDevice(set, kVolumeTarget)) {
    const uint8_t type = fields.Type(false);
    ReadEnvelope(*volume, fields, false);
    volume->EnvelopeIsActive().SetValue((type & 1) != 0);
    // An instrument file without the loop bit leaves the device's loop mode as it is, whereas a
    // module switches it off explicitly.
    if (kind == TFtFile::kModule || (type & 4) != 0) {
      volume->EnvelopeLoopMode().SetEnumValue((type & 4) != 0 ? TLoopMode::kForward : TLoopMode::kOff);
    }
    // Bit 0 of the type turns the envelope on, bit 1 the sustain and bit 2 the loop.
    volume->EnvelopeSustainIsActive().SetValue((type & 2) != 0);
    volume->EnvelopeDecay()->SetValue(float(std::clamp(int(fields.FadeOut()), 0, 4095)));
  }
  if (TSampleCompatibilityModulationDevice* panning = CompatibilityDevice(set, kPanningTarget)) {
    const uint8_t type = fields.Type(true);
    ReadEnvelope(*panning, fields, true);
    panning->EnvelopeIsActive().SetValue((type & 1) != 0);
    panning->EnvelopeLoopMode().SetEnumValue((type & 4) != 0 ? TLoopMode::kForward : TLoopMode::kOff);
  }
  TSampleCompatibilityModulationDevice* pitch = CompatibilityDevice(set, kPitchTarget);
  // Vibrato is taken over from modules only; an instrument file leaves the pitch device alone.
  if (kind == TFtFile::kModule && pitch) {
    const int depth = fields.VibratoDepth();
    if (depth > 0) {
      pitch->Lfo1Mode().SetValue(fields.VibratoType() == 1 ? 1 : 0);
    }
    // A depth of 0 still writes amplitude 0, which silences the vibrato. The rate is scaled by 1.5
    // and capped: 40 gives 60, and 85 would give 127.5 and becomes 127.
    pitch->Lfo1Amplitude()->SetValue(float(std::min(depth, 127)));
    pitch->Lfo1Frequency()->SetValue(std::min(float(fields.VibratoRate()) * 1.5f, 127.0f));
  }
}

// What ReadSampleData needs later, kept aside because all headers of an instrument come before the
// first sample's data. The length is in bytes.
struct TSampleHeader {
  uint32_t mLength = 0;
  bool mSixteenBit = false;
  bool mStereo = false;
};

TSampleHeader ReadSampleHeader(TSample& sample, const uint8_t* bytes, TFtFile kind) {
  TSampleHeader header;
  header.mLength = LittleEndianLong(bytes);
  const uint32_t loopStart = LittleEndianLong(bytes + 4);
  const uint32_t loopLength = LittleEndianLong(bytes + 8);
  const int finetune = int8_t(bytes[13]);
  const uint8_t type = bytes[14];
  header.mSixteenBit = (type & 0x10) != 0;
  // The stereo bit counts in modules only; samples of instrument files are read as mono.
  header.mStereo = kind == TFtFile::kModule && (type & 0x20) != 0;
  sample.Name().SetValue(LegacyFixedText(bytes + 18, kNameSize));
  sample.NewNoteAction().SetEnumValue(TInstrumentTypes::TSampleNewNoteAction::kCut);
  sample.Volume().SetValue(float(std::min<int>(bytes[12], 64)) / 64.0f);
  // Amounts to the byte divided by 256: 0 gives 0, 128 gives the centre at 0.5, and 255 stays just
  // below 1.
  sample.Panning().SetValue((float(bytes[15]) - 128.0f) / 256.0f + 0.5f);
  // The tracker plays a loop of no length as none.
  int loopMode = loopLength == 0 ? 0 : type & 0x03;
  // Types 2 and 3 both end up as loop mode 3, while 0 and 1 keep their number.
  if (loopMode == 2) {
    loopMode = 3;
  }
  sample.LoopMode().SetValue(loopMode);
  // The sum is formed in 64 bits so that start plus length cannot wrap around, then capped to 32
  // bits.
  const uint64_t loopEnd = std::min<uint64_t>(uint64_t(loopStart) + loopLength, UINT32_MAX);
  const int bytesPerValue = header.mSixteenBit ? 2 : 1;
  // The file counts loops in bytes: a 16-bit sample with start 1000 and length 3000 loops from 500
  // to 2000. ClampLoopToData fits the loop to the data once that is loaded.
  sample.SetLoopStart(loopStart / bytesPerValue);
  sample.SetLoopEnd(unsigned(loopEnd / bytesPerValue));
  // Samples play at 44100 Hz; the relative note and the finetune tune them.
  int baseNote = 77 - int8_t(bytes[16]);
  int tune = finetune + 38;
  // Finetunes from 90 up no longer fit into 127. For 100, the sum 138 becomes -117, and the base
  // note drops by two to make up for the 255 steps lost.
  if (tune > 127) {
    tune = finetune + 39 - 256;
    baseNote -= 2;
  }
  sample.Finetune().SetValue(char(tune));
  sample.BaseNoteLegacy().SetValue(char(std::clamp(baseNote, 0, 119)));
  return header;
}

// Delta-coded 8- or 16-bit values at the position; false when the file
// holds less than the sample's length. Data that gets no memory is
// skipped.
bool ReadSampleData(TSample& sample, const TSampleHeader& header, TFile& file, int64_t position) {
  // Checked before anything is allocated, so a false length cannot ask for more memory than the
  // file has bytes. A position beyond the end counts as nothing left.
  if (header.mLength > uint64_t(std::max<int64_t>(file.Size() - position, 0))) {
    return false;
  }
  // An odd byte at the end of a 16-bit sample is not used, but ReadSamples still steps over it
  // because it advances by the length in bytes.
  const int64_t values = header.mSixteenBit ? header.mLength / 2 : header.mLength;
  const int channels = header.mStereo ? 2 : 1;
  const int64_t frames = values / channels;
  if (frames == 0) {
    return true;
  }
  std::vector<int16_t> data(static_cast<size_t>(values));
  file.Seek(position);
  if (header.mSixteenBit) {
    file.ReadInt16Array(data.data(), values);
  } else {
    std::vector<int8_t> bytes(static_cast<size_t>(values));
    file.ReadByteArray(bytes.data(), values);
    // Widening the 8-bit deltas to the upper byte lets one 16-bit decoder handle both sizes: -128
    // becomes -32768.
    std::transform(bytes.begin(), bytes.end(), data.begin(), [](int8_t value) { return int16_t(value * 256); });
  }
  DecodeLegacyDeltaSamples(data.data(), values);
  if (frames > TSample::kMaxFrames ||
      !sample.CreateSampleData(int(frames), channels, header.mSixteenBit ? 16 : 8, 44100)) {
    return true;
  }
  for (int channel = 0; channel < channels; ++channel) {
    // Channels lie one after the other, not interleaved: with 1000 values in stereo, the second
    // channel starts at value 500. The floats keep the 16-bit range and are not scaled to 1.
    const int16_t* source = data.data() + channel * frames;
    std::transform(source, source + frames, sample.Buffer()->ChannelData(channel),
                   [](int16_t value) { return float(value); });
  }
  sample.NotifyBufferChanged();
  return true;
}

// The sample headers at the position and the data behind them. Answers
// the position after the data; `ended` tells that the file held less.
int64_t ReadSamples(TVelmoraInstrument& instrument, TFile& file, int64_t position, int count, int64_t headerSize,
                    TFtFile kind, bool& ended) {
  // Checked before the old samples are removed and before the fixed header array is filled, which
  // has room for 16.
  if (count > kMaxSamples) {
    FailCorrupt();
  }
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  generator.RemoveAllSamples();
  std::array<TSampleHeader, kMaxSamples> headers;
  for (int index = 0; index < count; ++index) {
    uint8_t bytes[kSampleHeaderSize];
    // The step between headers comes from the caller, so headers longer than 40 bytes are read by
    // their first 40 and the rest is skipped.
    ReadAt(file, position + index * headerSize, bytes, kSampleHeaderSize);
    TSample* sample = generator.InsertSample(index, false, false, 0);
    headers[size_t(index)] = ReadSampleHeader(*sample, bytes, kind);
  }
  int64_t data = position + count * headerSize;
  for (int index = 0; index < count; ++index) {
    TSample& sample = *generator.Sample(index);
    if (!ReadSampleData(sample, headers[size_t(index)], file, data)) {
      // This flag is only ever set, never cleared, so callers start it at false. Samples from here
      // on keep their header settings but get no data.
      ended = true;
      return data;
    }
    // Advances by the stored length, also when the sample was empty or got no buffer, so the next
    // one is found at its place.
    data += headers[size_t(index)].mLength;
    sample.ClampLoopToData();
    if (kind == TFtFile::kInstrument && sample.HasSampleData()) {
      sample.RebuildOverview();
    }
  }
  return data;
}

// Instruments 1 to 127 one after the other from the position on; stops
// after a sample whose data the file cut short.
void ReadXmInstruments(TVelmoraSong& song, TFile& file, int64_t position, int count) {
  // One slot more than the file has, because slot 0 is left out: the file's instrument 1 lands in
  // slot 1, and the numbers in the pattern cells fit without shifting.
  song.SetNumberOfInstruments(count + 1);
  const int last = std::min({count, kMaxReadInstruments, song.InstrumentCount() - 1});
  for (int index = 1; index <= last; ++index) {
    auto* instrument = dynamic_cast<TVelmoraInstrument*>(song.Instrument(index));
    uint8_t head[29];
    ReadAt(file, position, head, sizeof(head));
    // The size spans the whole instrument header, so the sample headers start right behind it. A
    // size of 0 is taken as the 29 bytes just read.
    const int64_t headerSize = LittleEndianLong(head) == 0 ? 29 : LittleEndianLong(head);
    const int samples = LittleEndianWord(head + 27);
    if (instrument) {
      instrument->Name().SetValue(LegacyFixedText(head + 4, kNameSize));
    }
    if (samples == 0 || !instrument) {
      position += headerSize;
      continue;
    }
    // This field lies between the 29-byte head and the shared fields at 33, and a 0 stands for the
    // usual 40 bytes.
    const int64_t sampleHeaderSize = LongAt(file, position + 29) == 0 ? kSampleHeaderSize : LongAt(file, position + 29);
    uint8_t fields[TInstrumentFields::kSize];
    ReadAt(file, position + 33, fields, sizeof(fields));
    ReadInstrumentFields(*instrument, TInstrumentFields(fields), TFtFile::kModule);
    bool ended = false;
    position =
        ReadSamples(*instrument, file, position + headerSize, samples, sampleHeaderSize, TFtFile::kModule, ended);
    if (ended) {
      // What loaded stays; the rest of the file is missing.
      ShowMessage(TString(u"Unexpected end of file!"), kErrorMessage);
      return;
    }
  }
}

void SetSongName(TVelmoraSong& song, TFile& file, const TString& fileName) {
  TString name = TextAt(file, 17, 20);
  // Trimmed on a copy, just to see whether the name is blank; a name that is not blank is stored
  // as read.
  TString trimmed = name;
  if (trimmed.TrimRight().IsEmpty()) {
    name = ExtractFileNameWithoutExtension(fileName);
  }
  song.GlobalSongData()->SongName().SetValue(name);
}

}  // namespace

// Runs before a song is created, so a foreign file is turned away early. The id is compared
// without a terminating zero, which the file does not have there.
void CheckXmModuleHeader(TFile& file) {
  char id[sizeof(kModuleId) - 1];
  ReadAt(file, 0, id, sizeof(id));
  if (std::memcmp(id, kModuleId, sizeof(id)) != 0) {
    throw TReadableException(TString(u"Wrong module ID. Not a valid FastTracker 2.0x module!"));
  }
  if (WordAt(file, 58) != kModuleVersion) {
    throw TReadableException(ExpandProductMacros(
        TString(u"Module version is not supported. $MProductString supports FastTracker 2.0x modules only.")));
  }
}

// Fills a fresh song whose header was already checked. Errors leave by exception with the song
// half filled, so the caller must not activate it then.
void ReadXmModule(TVelmoraSong& song, TFile& file, const TString& fileName) {
  TGlobalSongData& global = *song.GlobalSongData();
  global.PlaybackEngineVersion().SetValue(1);
  global.SampleOffsetCompatibilityMode().SetValue(true);
  global.PitchEffectsCompatibilityMode().SetValue(true);
  SetSongName(song, file, fileName);
  TextAt(file, 38, 20);
  const int64_t headerSize = LongAt(file, 60);
  const int length = std::max<int>(ByteAt(file, 64), 1);
  const int restart = ByteAt(file, 66);
  const int channels = ByteAt(file, 68);
  // Read as signed, so counts from 0x8000 up turn negative and are refused below together with
  // those above 256.
  const int patterns = int16_t(WordAt(file, 70));
  const int instruments = WordAt(file, 72);
  if (patterns < 0 || patterns > kMaxPatterns || channels < 1 || channels > kMaxChannels) {
    FailCorrupt();
  }
  global.TicksPerLine().SetValue(std::clamp<int>(ByteAt(file, 76), 1, 16));
  // Below its lowest tempo the tracker plays none.
  global.BeatsPerMin().SetValue(float(std::max<int>(ByteAt(file, 78), 32)));

  TPatternSequence& sequence = *song.PatternSequence();
  sequence.SetSongLength(length);
  TPatternPool& pool = *song.PatternPool();
  pool.Reset();
  // One pattern more than the file has, so that even a module without patterns leaves the pool
  // with one.
  pool.SetNumberOfPatterns(patterns + 1);
  uint8_t orders[256];
  ReadAt(file, 80, orders, sizeof(orders));
  // Orders that name a pattern beyond the last are pointed at the last one: 200 becomes 19 in a
  // module of 20 patterns. Without patterns the sequence is left as it is.
  for (int position = 0; position < length && patterns > 0; ++position) {
    sequence.SetPatternAt(position, std::min<int>(orders[position], patterns - 1), false);
  }
  // With 10 positions and restart 4 the loop covers 4 to 9. A restart at or past the last position
  // loops the last position alone.
  if (restart < length - 1) {
    sequence.LoopSelection().SetRange(restart, length - 1);
  } else {
    sequence.LoopSelection().SetRange(length - 1, length - 1);
  }

  Inform(u"Loading FastTracker 2.0x pattern data...");
  song.SetNumberOfTracks(channels, song.MasterAndSendTrackCount());
  // The header size counts from byte 60, where its own field lies: 276 puts the first pattern at
  // byte 336.
  if (!file.Seek(60 + headerSize)) {
    ThrowUnexpectedEndOfFile();
  }
  TModPatternBlock block(std::min(patterns + 1, kMaxPatterns), kMaxLines);
  ConvertXmPatterns(file, song, block, patterns, channels);
  DecodeModPatternBytes(song, block.Bytes(), block.ByteCount(), block.LastLineIndex());

  Inform(u"Loading FastTracker 2.0x instruments & sample data...");
  if (instruments > 0) {
    // Relies on the file still standing right behind the last pattern; a read at another position
    // in between would break this.
    ReadXmInstruments(song, file, file.Position(), instruments);
  }
  // The master track follows the sequencer tracks, so their count is its index.
  const int master = song.SequencerTrackCount();
  if (TFilterDeviceContainer* chain = song.Tracks().At(master)->TrackDeviceChain()) {
    if (TFilterDeviceParameter* post = chain->Device(0)->ParameterByName(TString(u"Post Volume"))) {
      // Lowers the master by 3 dB, a factor of about 0.708.
      post->SetValue(float(std::pow(10.0, -3.0 / 20.0)));
    }
  }
  for (int track = 0; track < song.SequencerTrackCount(); ++track) {
    song.Tracks().At(track)->UpgradeDeviceEffectCommands();
  }
  PostImportSongFixup(song);
  song.RunCompatibilityFixups();
  // Mappings are updated after all instruments and fixups are in, as both can change what they are
  // built from.
  song.UpdateAllSampleMappings();
  song.FinalizeLoadedSamples();
}

void ReadXiInstrument(TVelmoraInstrument& instrument, TFile& file) {
  char id[sizeof(kInstrumentId) - 1];
  ReadAt(file, 0, id, sizeof(id));
  if (std::memcmp(id, kInstrumentId, sizeof(id)) != 0) {
    throw TReadableException(TString(u"Unknown header."));
  }
  const uint16_t version = WordAt(file, 64);
  if (version != kInstrumentVersion) {
    throw TReadableException(
        TString::Format(TString(u"Unknown XI version '%s'."), TString(u"0x") + LongToString(version, TString(u"%x"))));
  }
  instrument.Name().SetValue(TextAt(file, 21, 20));
  uint8_t fields[TInstrumentFields::kSize];
  // The shared block starts at byte 66 here, so its 208 bytes end at 274, ahead of the sample
  // count at 296 and the sample headers at 298.
  ReadAt(file, kInstrumentFileFieldBase + 33, fields, sizeof(fields));
  ReadInstrumentFields(instrument, TInstrumentFields(fields), TFtFile::kInstrument);
  bool ended = false;
  ReadSamples(instrument, file, kInstrumentFileSamples, WordAt(file, kInstrumentFileSampleCount), kSampleHeaderSize,
              TFtFile::kInstrument, ended);
  if (ended) {
    ShowMessage(TString(u"Unexpected end of file!"), kErrorMessage);
  }
  // The split map was set before the samples were read; it is upgraded now that the samples it
  // names by index exist.
  UpgradeLegacySplitMap(&instrument);
  instrument.SampleGenerator().UpdateSampleMappings();
}

bool TFileHandler::ImportXmModule(const TDirectory& folder, const TString& fileName) {
  TPtr<TVelmoraSong> song;
  try {
    TFile file(folder.Path() + fileName);
    if (!file.Open(TFile::kRead)) {
      throw TReadableException(TString(u"Failed to access the file!"));
    }
    file.SetByteOrder(TFile::kLittleEndian);
    Inform(u"Attempting to load a FastTracker 2.0x extended module...");
    CheckXmModuleHeader(file);
    Inform(u"Loading FastTracker 2.0x song header...");
    // Created only after the header check has passed, so a wrong id or version costs no new song.
    song = NewSongForLoading();
    ReadXmModule(*song, file, fileName);
  } catch (const TReadableException& error) {
    ShowMessage(TString::Format(TString(u"Loading failed with the error: '%s'."), error.Message()), kErrorMessage);
    // A failure is also reported here, with no song, and whatever was read so far is not handed
    // on.
    ActivateLoadedSong(nullptr, folder, fileName, false);
    return false;
  }
  Inform(u"FastTracker 2.0x module was successfully loaded and converted.");
  mpLoadedSong = song;
  ActivateLoadedSong(song.Get(), folder, fileName, true);
  return true;
}

bool TFileHandler::ImportXiInstrument(const TDirectory& folder, const TString& fileName) {
  TFile file(folder.Path() + fileName);
  if (!file.Open(TFile::kRead)) {
    ShowMessage(TString(u"FT2 instrument loading failed. Could not open the file!"), kErrorMessage);
    return false;
  }
  file.SetByteOrder(TFile::kLittleEndian);
  try {
    // Loaded into an instrument of its own, so an error while reading leaves the current song's
    // slot untouched.
    const TPtr<TVelmoraInstrument> instrument(new TVelmoraInstrument());
    ReadXiInstrument(*instrument, file);
    file.Close();
    Inform(u"FT2 instrument was successfully loaded.");
    TVelmoraSong* song = CurrentSong();
    // Without a current song, slot 0 is named as the target.
    FinishInstrumentLoad(*instrument, song ? song->SelectedInstrumentIndex() : 0, folder, fileName, TLoadOptions());
  } catch (const TReadableException& error) {
    ShowMessage(TString::Format(TString(u"Loading failed with the error: '%s'."), error.Message()), kErrorMessage);
    return false;
  }
  return true;
}

}  // namespace velmora
