// The instrument records of the older binary files: the three record
// generations with their samples, MIDI and plug-in generators, the two
// forms of sample data and the envelope blocks that become compatibility
// modulation devices.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "document/nodes/SerializableProxy.h"
#include "dsp/library/filters/FilterBank1.h"
#include "files/LegacyBinaryFiles.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/Envelope.h"
#include "model/devices/LegacyChunks.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

// Fills an instrument from the stored bytes, one field after the other in file order. An
// instrument file body runs three steps: the record, the plain sample data, then the envelope
// block. The slot table carries presence, frames, channels and rate factor from the first step to
// the second, because the sample data lies behind all the sample entries. One reader for each kind
// of block serves all layouts, and the enumerations tell it which fields are there. Fields follow
// each other without markers, so a value without use must still be read or skipped, or everything
// behind it shifts.
enum class TRecordGeneration { kFirst, kSecond, kThird };
constexpr int kFixedNameSize = 20;
constexpr int kFixedPathSize = 256;
// Also sizes the arrays indexed by TInstrumentTypes targets, so kCutoff and kResonance have to
// stay below it.
constexpr int kLegacyEnvelopeTargets = 5;
constexpr int kLegacyPointMaximum = 100;

// Splits one entry in two: what the model keeps goes to the sample, and what is needed later to
// make and fill the buffer goes to the slot. No sample data is read here.
void ReadSampleEntry(TSample& sample, TFile& file, TLegacySampleSlot& slot, TRecordGeneration generation,
                     bool panning) {
  if (generation == TRecordGeneration::kThird) {
    ReadLegacyStringInto(file, sample.Name());
    // The path is read only to get past it: its length is stored with it, unlike the fixed 256
    // bytes of the other generations.
    TString unusedPath;
    ReadLegacyString(file, unusedPath);
  } else {
    sample.Name().SetValue(ReadLegacyFixedText(file, kFixedNameSize));
    SkipLegacyChunkBytes(file, kFixedPathSize);
  }
  ReadLegacyValue(file, sample.Volume());
  // Untagged records have no such field, and the sample then keeps the panning it was inserted
  // with.
  if (panning) {
    ReadLegacyValue(file, sample.Panning());
  }
  // Stored as read, even when zero or negative; ReadSampleData returns at once for such a count.
  slot.mFrames = ReadLegacyChunkInt(file);
  // Any byte other than 2 means mono, so a stored 0 or 7 gives 1. The byte count and the channel
  // loop in ReadSampleData rest on this being 1 or 2.
  slot.mChannels = ReadLegacyChunkByte(file) == 2 ? 2 : 1;
  ReadLegacyValue(file, sample.Finetune());
  ReadLegacyValue(file, sample.BaseNoteLegacy());
  ReadLegacyValue(file, sample.BeatSyncIsActive());
  ReadLegacyValue(file, sample.BeatSyncLines());
  // Kept to the model's choices, so that no view or voice meets another.
  SetLegacyEnumValue(sample.LoopMode(), ReadLegacyChunkByte(file));
  ReadLegacyValue(file, sample.LoopStart());
  ReadLegacyValue(file, sample.LoopEnd());
  slot.mRateFactor = ReadLegacyChunkFloat(file);
}

void ReadMidiGeneratorBlock(TInstrumentMidiGenerator& midi, TFile& file) {
  // A zero flag is the whole block: no field follows it.
  if (ReadLegacyChunkByte(file) == 0) {
    return;
  }
  // Channels are stored from 1 and kept from 0: a stored 16 becomes 15.
  midi.Channel().SetValue(char(ReadLegacyChunkByte(file) - 1));
  const int32_t device = ReadLegacyChunkInt(file);
  const TMidiIO* pMidi = TMidiIO::Instance();
  // The file holds a position in the list of output devices, the model a name. The position is
  // looked up in the list of the running system; without a MIDI instance, or with a position
  // outside the list, the name stays as it was.
  if (pMidi && device >= 0 && device < pMidi->OutputDeviceCount()) {
    midi.SetDeviceName(pMidi->OutputDeviceName(device));
  }
  ReadLegacyValue(file, midi.Delay());
  ReadLegacyValue(file, midi.Program());
  ReadLegacyValue(file, midi.Bank());
  midi.Transpose().SetValue(LegacyTransposeFromBaseNote(ReadLegacyChunkInt(file)));
  ReadLegacyValue(file, midi.Length());
}

// The tags of the plug-in block by the fields they add.
enum class TPluginBlockTag { kNone, kVsti01, kVsti02, kVsti03 };

// The tags are tried one after the other at the same place, which needs a failed match to leave
// the file position alone. The first generation is not tested at all, and the second knows only
// Vsti01.
TPluginBlockTag ReadPluginBlockTag(TFile& file, TRecordGeneration generation) {
  if (generation == TRecordGeneration::kFirst) {
    return TPluginBlockTag::kNone;
  }
  if (ReadAndMatchChunkTag("Vsti01", file)) {
    return TPluginBlockTag::kVsti01;
  }
  if (generation == TRecordGeneration::kThird) {
    if (ReadAndMatchChunkTag("Vsti02", file)) {
      return TPluginBlockTag::kVsti02;
    }
    if (ReadAndMatchChunkTag("Vsti03", file)) {
      return TPluginBlockTag::kVsti03;
    }
  }
  return TPluginBlockTag::kNone;
}

// True when a plug-in device was created and read its data.
bool ReadPluginDevice(TInstrumentPluginGenerator& plugin, TFile& file, const TString& storedName) {
  // This pointer keeps the new device alive while the raw pointer below is in use, so it has to
  // last until the function ends.
  const TPtr<TFilterDevice> pCreated = CreateLegacyDevice(TLegacyDeviceCategory::kGenerators, storedName);
  auto* pDevice = dynamic_cast<TAudioPluginDevice*>(pCreated.Get());
  // Reached when the factory has no such device or the device is not a plug-in. The device data
  // opens with its byte count, so it can be passed over and the next field is still found.
  if (!pDevice) {
    SkipLegacyBytes(file, ReadLegacyChunkInt(file));
    return false;
  }
  plugin.AssignPlugin(pDevice);
  ReadLegacyDevice(*pDevice, file);
  return true;
}

// A tagged block states its size, so its end is known whatever happens inside; an untagged one
// ends where its last field was read.
void ReadPluginGeneratorBlock(TInstrumentPluginGenerator& plugin, TFile& file, TRecordGeneration generation) {
  if (ReadLegacyChunkByte(file) == 0) {
    return;
  }
  const TPluginBlockTag tag = ReadPluginBlockTag(file, generation);
  const bool sized = tag != TPluginBlockTag::kNone;
  int64_t size = 0;
  int64_t start = 0;
  if (sized) {
    // The count is checked against the rest of the file, so the later seek to start + size cannot
    // leave it. The start is taken behind the count: with a start of 104 and a size of 50, the
    // next block begins at 154.
    size = CheckedLegacyByteCount(file, ReadLegacyChunkInt(file));
    start = file.Position();
  }
  plugin.Channel().SetValue(char(ReadLegacyChunkByte(file) - 1));
  plugin.Transpose().SetValue(LegacyTransposeFromBaseNote(ReadLegacyChunkInt(file)));
  SkipLegacyChunkBytes(file, 4);
  ReadLegacyValue(file, plugin.Volume());
  bool aliased = false;
  if (tag == TPluginBlockTag::kVsti02 || tag == TPluginBlockTag::kVsti03) {
    // Both values are read before the routing is looked up, so that their bytes are consumed even
    // when there is no output 0.
    const bool autoAssign = ReadLegacyChunkByte(file) != 0;
    const int32_t assignedTrack = ReadLegacyChunkInt(file);
    if (TInstrumentPluginRouting* pRouting = plugin.OutputRoutingAt(0)) {
      pRouting->AutoAssign().SetValue(autoAssign);
      pRouting->AssignedTrack().SetValue(assignedTrack);
    }
    ReadLegacyValue(file, plugin.AutoSuspend());
  }
  if (tag == TPluginBlockTag::kVsti03) {
    ReadLegacyValue(file, plugin.AliasInstrumentIndex());
    // Any index but -1 refers to another instrument, and then neither a device name nor device
    // data follows in the block.
    aliased = plugin.AliasInstrumentIndex().Value() != -1;
  }
  TString name;
  bool created = false;
  if (!aliased) {
    ReadLegacyString(file, name);
    created = ReadPluginDevice(plugin, file, name);
  }
  // Puts the reader on the block's end when the fields took more or fewer bytes than stated, so
  // that later blocks are read from the right place. The user is told only when a plug-in was
  // created, as its settings may then be incomplete.
  if (sized && file.Position() != start + size) {
    file.Seek(start + size);
    if (created) {
      ShowMessage(TString::Format(TString(u"There was an error while trying to load the instrument: '%s'! Check "
                                          u"carefully if it works correctly."),
                                  name),
                  kErrorMessage);
    }
  }
}

void ReadRecord(TVelmoraInstrument& instrument, TFile& file, TLegacySlotTable& slots, bool single,
                TRecordGeneration generation) {
  // The tag stands before the name, so it must be tested first. Its one effect is that each sample
  // entry of this record has a panning field.
  const bool panning = generation == TRecordGeneration::kThird && ReadAndMatchChunkTag("Instrument01", file);
  if (generation == TRecordGeneration::kThird) {
    ReadLegacyStringInto(file, instrument.Name());
  } else {
    instrument.Name().SetValue(ReadLegacyFixedText(file, kFixedNameSize));
  }
  if (!single) {
    const TString name = instrument.Name().Value();
    ShowMessage(name.IsEmpty()
                    ? ExpandProductMacros(TString(u"Loading $MProductString song -> Instruments..."))
                    : TString::Format(
                          ExpandProductMacros(TString(u"Loading $MProductString song -> Instrument '%s'...")), name),
                kInfoMessage);
  }
  if (generation == TRecordGeneration::kFirst) {
    SkipLegacyChunkBytes(file, 4);
  } else {
    int8_t stored[TVelmoraInstrument::kLegacySplitMapSize] = {};
    file.ReadByteArray(stored, TVelmoraInstrument::kLegacySplitMapSize);
    int map[TVelmoraInstrument::kLegacySplitMapSize] = {};
    for (int note = 0; note < TVelmoraInstrument::kLegacySplitMapSize; ++note) {
      // The stored bytes are signed and serve as slot numbers, so they are kept to 0 to 15: -1
      // becomes 0 and 20 becomes 15.
      map[note] = std::clamp<int>(stored[note], 0, kLegacySampleSlotCount - 1);
    }
    instrument.SetLegacySplitMap(map);
  }
  // Stored once for the whole record and given to each present sample below.
  const int32_t newNoteAction = ReadLegacyChunkInt(file);
  // All 16 presence flags come before the first sample entry, hence two passes over the slots.
  // Resetting each slot keeps values of an earlier record out of a reused table.
  for (TLegacySampleSlot& slot : slots) {
    slot = TLegacySampleSlot();
    slot.mPresent = ReadLegacyChunkByte(file) != 0;
  }
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  generator.RemoveAllSamples();
  for (TLegacySampleSlot& slot : slots) {
    // Absent slots get an empty sample too, so that a sample's index equals its slot number. The
    // split map and ReadLegacyInstrumentSamples both address samples by slot.
    TSample* pSample = generator.InsertSample(generator.SampleCount(), false, false, 0);
    if (slot.mPresent && pSample) {
      SetLegacyEnumValue(pSample->NewNoteAction(), newNoteAction);
      ReadSampleEntry(*pSample, file, slot, generation, panning);
    }
  }
  ReadMidiGeneratorBlock(instrument.MidiGenerator(), file);
  ReadPluginGeneratorBlock(instrument.PluginGenerator(), file, generation);
  if (generation == TRecordGeneration::kFirst) {
    DeriveLegacySplitMap(instrument);
  }
}

// Plain or delta-form 16-bit data of one sample, one channel after the
// other; the failure text names what got no memory.
void ReadSampleData(TSample& sample, int channels, int32_t frames, float rateFactor, TFile& file, bool delta,
                    const TString& failure) {
  if (frames <= 0) {
    return;
  }
  // Counted in 64 bits, as the product can exceed 32: 2,000,000,000 stereo frames make
  // 8,000,000,000 bytes.
  const int64_t bytes = int64_t(frames) * 2 * channels;
  // Data the model can hold must be in the file before its buffer is made.
  if (frames <= TSample::kMaxFrames && bytes > file.BytesLeft()) {
    ThrowUnexpectedEndOfFile();
  }
  if (!sample.CreateSampleData(frames, channels, 16, LegacySampleRate(rateFactor))) {
    ShowMessage(failure, kErrorMessage);
    // Steps over the data that found no buffer, so that the next sample starts at its own bytes:
    // 1000 stereo frames skip 4000.
    file.Seek(file.Position() + bytes);
    return;
  }
  // One channel's worth of values, used again for the second channel.
  std::vector<int16_t> values(static_cast<size_t>(frames));
  for (int channel = 0; channel < channels; ++channel) {
    file.ReadInt16Array(values.data(), frames);
    if (delta) {
      // Called once for each channel, so the running sum starts from zero again for the second
      // one.
      DecodeLegacyDeltaSamples(values.data(), frames);
    }
    float* pTarget = sample.Buffer()->ChannelData(channel);
    // The values are converted but not scaled: a stored -32768 becomes -32768.0, not -1.0.
    std::transform(values.begin(), values.end(), pTarget, [](int16_t value) { return float(value); });
  }
  // Comes after the last channel, so that nobody is told of a half-filled buffer.
  sample.NotifyBufferChanged();
}

// The five devices of the targets 0 to 4; a set that takes none of them
// (it holds current devices) reads into devices of its own that it drops.
using TLegacyModulationDevices = std::array<TPtr<TSampleCompatibilityModulationDevice>, kLegacyEnvelopeTargets>;

TLegacyModulationDevices CreateLegacyModulationDevices(TSampleModulationSet& set) {
  TLegacyModulationDevices devices;
  for (int target = 0; target < kLegacyEnvelopeTargets; ++target) {
    devices[size_t(target)] = dynamic_cast<TSampleCompatibilityModulationDevice*>(
        TSampleModulationSet::CreateSampleModulationDevice(&set, TString(u"Modulation"), target));
    if (!devices[size_t(target)]) {
      // The record readers use every entry without a null test. A stand-alone device takes the
      // fields here, so the file is still read to the right place.
      devices[size_t(target)] = new TSampleCompatibilityModulationDevice();
    }
  }
  return devices;
}

// The integer is read before the null test, so a device without this parameter does not shift the
// fields behind it.
void SetParameterFromInt(TFilterDeviceParameter* parameter, TFile& file) {
  const int32_t value = ReadLegacyChunkInt(file);
  if (parameter) {
    parameter->SetValue(float(value));
  }
}

enum class TEnvelopeForm { kOldest, kTagged };

// The fields up to the decay, which both record kinds share.
void ReadEnvelopeHead(TSampleCompatibilityModulationDevice& device, TFile& file, TEnvelopeForm form) {
  // This tag belongs to the single envelope, not to the block, so each of the five records is
  // tested for itself and may differ from the others.
  const bool pointList = form == TEnvelopeForm::kTagged && ReadAndMatchChunkTag("Instr.Envelope01", file);
  ReadLegacyValue(file, device.EnvelopeIsActive());
  int playMode = TEnvelope::kLinear;
  if (form == TEnvelopeForm::kTagged) {
    // Any value but 0 means curves. The oldest form has no such field and stays linear.
    playMode = ReadLegacyChunkInt(file) != 0 ? TEnvelope::kCurve : TEnvelope::kLinear;
  }
  const int32_t length = ReadLegacyChunkInt(file);
  TEnvelope& envelope = device.EnvelopeNodes();
  // A point list brings its own data, so the length and play mode read above play no part in this
  // branch.
  if (pointList) {
    envelope.ReplacePoints(file, 1);
  } else {
    // The older form stores one byte for each position, so a length of 64 is followed by 64 bytes.
    // A negative length counts as none, and the count is held against the rest of the file before
    // memory is taken for it.
    const int32_t count = std::max<int32_t>(0, length);
    if (count > file.BytesLeft()) {
      ThrowUnexpectedEndOfFile();
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    file.ReadByteArray(bytes.data(), count);
    envelope.SetPoints(count, bytes.data(), count, playMode, kLegacyPointMaximum, 1);
  }
  ReadLegacyValue(file, device.EnvelopeLoopStart());
  ReadLegacyValue(file, device.EnvelopeLoopEnd());
  ReadLegacyValue(file, device.EnvelopeLoopMode());
  ReadLegacyValue(file, device.EnvelopeSustainIsActive());
  ReadLegacyValue(file, device.EnvelopeSustainPos());
  SetParameterFromInt(device.EnvelopeDecay(), file);
}

// Modes are stored one higher than the model keeps them: 0 becomes -1, which
// FinishLegacyModulationSet takes as not in use, and 1 becomes 0.
void ReadLfoMode(TObservableBaseType<int>& mode, TFile& file) {
  // Kept in range: the lowest stored value has no value below it.
  mode.SetValue(int(std::max<int64_t>(int64_t(ReadLegacyChunkInt(file)) - 1, std::numeric_limits<int32_t>::min())));
}

// The LFO fields are stored in pairs, first and second LFO side by side, so they cannot be read
// one LFO at a time.
void ReadTwoLfoRecord(TSampleCompatibilityModulationDevice& device, TFile& file, TEnvelopeForm form) {
  ReadEnvelopeHead(device, file, form);
  ReadLfoMode(device.Lfo1Mode(), file);
  ReadLfoMode(device.Lfo2Mode(), file);
  SetParameterFromInt(device.Lfo1Frequency(), file);
  SetParameterFromInt(device.Lfo2Frequency(), file);
  SetParameterFromInt(device.Lfo1Amplitude(), file);
  SetParameterFromInt(device.Lfo2Amplitude(), file);
  SetParameterFromInt(device.Lfo1Dephase(), file);
  SetParameterFromInt(device.Lfo2Dephase(), file);
}

// Used for cutoff and resonance, whose records hold the follower's fields and a single LFO where
// the other targets have two.
void ReadFollowerRecord(TSampleCompatibilityModulationDevice& device, TFile& file, TEnvelopeForm form) {
  ReadEnvelopeHead(device, file, form);
  ReadLegacyValue(file, device.AutoAmpIsActive());
  SetParameterFromInt(device.AutoAmpAttack(), file);
  SetParameterFromInt(device.AutoAmpRelease(), file);
  SetParameterFromInt(device.AutoAmpAmount(), file);
  ReadLfoMode(device.Lfo1Mode(), file);
  SetParameterFromInt(device.Lfo1Frequency(), file);
  SetParameterFromInt(device.Lfo1Amplitude(), file);
  SetParameterFromInt(device.Lfo1Dephase(), file);
}

// Where a block comes from: instrument files test the block tags, the
// song sections have none.
enum class TBlockOrigin { kInstrumentFile, kSong, kSongStoredPlusOne };

// The block's order is fixed: the records of the targets below the cutoff, the filter type, then
// cutoff and resonance. The filter type therefore has to be read between the two loops of records,
// not before or after them.
void ReadEnvelopeBlock(TVelmoraInstrument& instrument, TFile& file, TEnvelopeForm form,
                       TBlockOrigin origin = TBlockOrigin::kInstrumentFile) {
  TSampleModulationSet& set = LegacyModulationSet(instrument);
  const TLegacyModulationDevices devices = CreateLegacyModulationDevices(set);
  bool newer = false;
  bool spare = false;
  if (form == TEnvelopeForm::kTagged && origin == TBlockOrigin::kInstrumentFile) {
    // A match with the first tag ends the test, so the second is tried only when the first is not
    // there. Both mean the newer filter type; the first also announces one extra byte, skipped
    // below.
    spare = ReadAndMatchChunkTag("InstrumentEnv01", file);
    newer = spare || ReadAndMatchChunkTag("InstrumentEnv00", file);
  }
  for (int target = TInstrumentTypes::kVolume; target < TInstrumentTypes::kCutoff; ++target) {
    ReadTwoLfoRecord(*devices[size_t(target)], file, form);
  }
  if (spare) {
    SkipLegacyChunkBytes(file, 1);
  }
  const int32_t filterType = ReadLegacyChunkInt(file);
  if (newer) {
    set.FilterTypeObservable().SetValue(filterType + 1);
    set.FilterBankVersionObservable().SetValue(2);
  } else {
    // The sum is made in 64 bits and capped, so a stored 5 becomes 6 while 2147483647 stays as it
    // is instead of overflowing.
    set.FilterTypeObservable().SetValue(
        origin == TBlockOrigin::kSongStoredPlusOne
            ? int(std::min<int64_t>(int64_t(filterType) + 1, std::numeric_limits<int32_t>::max()))
            : FilterBank1TypeFromStoredType(filterType));
    set.FilterBankVersionObservable().SetValue(1);
  }
  ReadFollowerRecord(*devices[TInstrumentTypes::kCutoff], file, form);
  ReadFollowerRecord(*devices[TInstrumentTypes::kResonance], file, form);
  // Needs all five records, as it decides from their switches and modes whether devices and filter
  // remain.
  FinishLegacyModulationSet(set);
}

}  // namespace

// ---- records

void ReadLegacyInstrument(TVelmoraInstrument& instrument, TFile& file, TLegacySlotTable& slots, bool single) {
  ReadRecord(instrument, file, slots, single, TRecordGeneration::kThird);
}

void ReadLegacyInstrumentV1(TVelmoraInstrument& instrument, TFile& file, TLegacySlotTable& slots, bool single) {
  ReadRecord(instrument, file, slots, single, TRecordGeneration::kSecond);
}

void ReadLegacyInstrumentV0(TVelmoraInstrument& instrument, TFile& file, TLegacySlotTable& slots, bool single) {
  ReadRecord(instrument, file, slots, single, TRecordGeneration::kFirst);
}

// A base note of 48 gives 0, 60 gives -12 and 36 gives 12. With the value kept to 0 to 127, the
// result lies between -79 and 48.
int LegacyTransposeFromBaseNote(int value) {
  // A base note is a MIDI note: a damaged one must not overflow here or in
  // the note arithmetic of the players.
  return 48 - std::clamp(value, 0, 127);
}

// Later slots win over earlier ones, whatever their base notes. With data in slots 0 to 2 at base
// notes 40, 60 and 50, note 65 gives slot 2, note 45 gives slot 0, and note 30, below them all,
// also gives 0.
int LegacySampleIndexForNote(const TVelmoraInstrument& instrument, int note) {
  const TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  int index = 0;
  for (int slot = 0; slot < kLegacySampleSlotCount && slot < generator.SampleCount(); ++slot) {
    TSample* pSample = generator.Sample(slot);
    if (pSample && pSample->HasSampleData() && pSample->BaseNoteLegacy().Value() <= note) {
      index = slot;
    }
  }
  return index;
}

// Looks up each note by itself. With data only in slot 0 at base note 0 and slot 3 at base note
// 60, notes below 60 map to 0 and those from 60 up to 3.
void DeriveLegacySplitMap(TVelmoraInstrument& instrument) {
  int map[TVelmoraInstrument::kLegacySplitMapSize] = {};
  for (int note = 0; note < TVelmoraInstrument::kLegacySplitMapSize; ++note) {
    map[note] = std::clamp(LegacySampleIndexForNote(instrument, note), 0, kLegacySampleSlotCount - 1);
  }
  instrument.SetLegacySplitMap(map);
}

// ---- sample data

int LegacySampleRate(float rateFactor) {
  // Adding a half before cutting off rounds positive rates to the nearest: a factor of 1.0 gives
  // 44100, and 0.5 gives 22050.
  const double rate = std::trunc(double(rateFactor) * 44100.0 + 0.5);
  // A damaged factor plays at the rate the format knew best.
  if (!std::isfinite(rate) || rate < 1.0 || rate > 1.0e7) {
    return 44100;
  }
  // The value is finite and between 1 and 10,000,000 here, so the conversion to int is defined.
  return int(rate);
}

// Works in place, each value being the difference from the one before: 5, 3, -2 becomes 5, 8, 6.
// The sum is unsigned so that wrapping is well defined: 30000 followed by 10000 gives 40000, kept
// as -25536.
void DecodeLegacyDeltaSamples(int16_t* values, int64_t count) {
  uint16_t sum = 0;
  for (int64_t i = 0; i < count; ++i) {
    sum = uint16_t(sum + uint16_t(values[i]));
    values[i] = int16_t(sum);
  }
}

// The slot table has to come from the record just read into this instrument. The data of the
// present slots lies in slot order.
void ReadLegacyInstrumentSamples(TVelmoraInstrument& instrument, TFile& file, const TLegacySlotTable& slots) {
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  for (int slot = 0; slot < kLegacySampleSlotCount; ++slot) {
    const TLegacySampleSlot& entry = slots[size_t(slot)];
    TSample* pSample = slot < generator.SampleCount() ? generator.Sample(slot) : nullptr;
    if (!entry.mPresent || !pSample) {
      // An absent slot has no data in the file, so there is nothing to skip for it.
      continue;
    }
    ReadSampleData(
        *pSample, entry.mChannels, entry.mFrames, entry.mRateFactor, file, false,
        TString::Format(TString(u"Out of memory! Could not load the sample of split %s!"), IntToString(slot)));
  }
}

void ReadLegacySongSample(TSample& sample, int channels, int32_t frames, float rateFactor, TFile& file) {
  ReadSampleData(sample, channels == 2 ? 2 : 1, frames, rateFactor, file, true, TString(u"Out of memory!"));
}

// ---- envelopes

void ReadLegacyInstrumentEnvelopes(TVelmoraInstrument& instrument, TFile& file) {
  ReadEnvelopeBlock(instrument, file, TEnvelopeForm::kTagged);
}

void ReadLegacyInstrumentEnvelopesV2(TVelmoraInstrument& instrument, TFile& file) {
  ReadEnvelopeBlock(instrument, file, TEnvelopeForm::kOldest);
}

// Version 0 has the layout of the oldest instrument file block. The later versions share the
// tagged layout without its block tags and differ only in how the stored filter type is turned
// into the model's.
void ReadLegacySongEnvelopeBlock(TVelmoraInstrument& instrument, TFile& file, int version) {
  if (version == 0) {
    ReadEnvelopeBlock(instrument, file, TEnvelopeForm::kOldest);
    return;
  }
  ReadEnvelopeBlock(instrument, file, TEnvelopeForm::kTagged,
                    version == 1 ? TBlockOrigin::kSong : TBlockOrigin::kSongStoredPlusOne);
}

// Only samples that exist at the time of the call are pointed to set 0, so the record has to be
// read before its envelopes. A set 0 already there is used again, and the generator keeps owning
// it.
TSampleModulationSet& LegacyModulationSet(TVelmoraInstrument& instrument) {
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  if (generator.ModulationSetCount() == 0) {
    generator.InsertModulationSet(0);
  }
  for (int i = 0; i < generator.SampleCount(); ++i) {
    generator.Sample(i)->ModulationSetIndex().SetValue(0);
  }
  return *generator.ModulationSet(0);
}

void FinishLegacyModulationSet(TSampleModulationSet& set) {
  bool inUse[kLegacyEnvelopeTargets] = {};
  bool anyInUse = false;
  for (int i = 0; i < set.DeviceCount(); ++i) {
    auto* pDevice = dynamic_cast<TSampleCompatibilityModulationDevice*>(set.Device(i));
    if (!pDevice) {
      continue;
    }
    // One active part is enough: the envelope, either LFO with a mode other than -1, or the
    // follower.
    const bool used = pDevice->EnvelopeIsActive().Value() || pDevice->Lfo1Mode().Value() != -1 ||
                      pDevice->Lfo2Mode().Value() != -1 || pDevice->AutoAmpIsActive().Value();
    const int target = pDevice->Target();
    // The range test guards the array. A used device with a target outside it still counts for the
    // set as a whole, so the set keeps its devices.
    if (used && target >= 0 && target < kLegacyEnvelopeTargets) {
      inUse[target] = true;
    }
    anyInUse = anyInUse || used;
  }
  if (!anyInUse) {
    set.RemoveAllDevices();
    set.FilterTypeObservable().SetValue(0);
    return;
  }
  // The devices of the other targets stay and keep working; only the filter is turned off.
  if (!inUse[TInstrumentTypes::kCutoff] && !inUse[TInstrumentTypes::kResonance]) {
    set.FilterTypeObservable().SetValue(0);
  }
}

// ---- instrument file bodies

namespace {

using TRecordReader = void (*)(TVelmoraInstrument&, TFile&, TLegacySlotTable&, bool);
using TEnvelopeReader = void (*)(TVelmoraInstrument&, TFile&);

// The steps depend on each other: the record replaces the samples and fills the slot table, the
// data reader needs both, and the envelope reader assigns the modulation set to the samples made
// by the record.
void ReadInstrumentFileBody(TVelmoraInstrument& instrument, TFile& file, TRecordReader record,
                            TEnvelopeReader envelopes) {
  TLegacySlotTable slots;
  record(instrument, file, slots, true);
  ReadLegacyInstrumentSamples(instrument, file, slots);
  envelopes(instrument, file);
}

}  // namespace

void ReadLegacyInstrumentFileV4(TVelmoraInstrument& instrument, TFile& file) {
  ReadInstrumentFileBody(instrument, file, &ReadLegacyInstrument, &ReadLegacyInstrumentEnvelopes);
}

// Differs from version 4 only in the record: fixed-size names and paths, no panning, and at most
// the Vsti01 tag.
void ReadLegacyInstrumentFileV3(TVelmoraInstrument& instrument, TFile& file) {
  ReadInstrumentFileBody(instrument, file, &ReadLegacyInstrumentV1, &ReadLegacyInstrumentEnvelopes);
}

// Has the record of version 3 but the oldest envelope block, without tags or play modes.
void ReadLegacyInstrumentFileV2(TVelmoraInstrument& instrument, TFile& file) {
  ReadInstrumentFileBody(instrument, file, &ReadLegacyInstrumentV1, &ReadLegacyInstrumentEnvelopesV2);
}

}  // namespace velmora
