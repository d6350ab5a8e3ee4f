#pragma once

// The readers of the older binary instrument and device chain files: their
// framing, the device data they share with older songs, and the instrument
// records with samples and envelopes. Every value read goes through the
// model member's setter. Files are little-endian; a short read throws
// "Unexpected end of file!". GUI role.

#include <array>
#include <cstdint>
#include <type_traits>

#include "document/observables/Serializable.h"
#include "foundation/files/File.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/String.h"

namespace velmora {

class TFilterDevice;
class TFilterDeviceContainer;
class TFilterDeviceParameter;
class TSample;
class TSampleModulationSet;
class TSampleCompatibilityModulationDevice;
class TVelmoraInstrument;

// ---- framing

// An import's progress (information), its failure with the product name in
// place, and the one message that ends a failed import.
void ShowLegacyProgress(const char16_t* text);
[[noreturn]] void ThrowLegacyImportError(const char16_t* text);
void ShowLegacyImportFailure(const TReadableException& error);

// Opens an import's file for reading in the older byte order; false when
// it does not open.
bool OpenLegacyFile(TFile& file);
// The 9 bytes that open every older file.
using TLegacyFileTag = std::array<char, 9>;
TLegacyFileTag ReadLegacyFileTag(TFile& file);
// The first `compared` bytes of the tag equal the text with its zero byte.
bool LegacyFileTagIs(const TLegacyFileTag& tag, const char* text, int compared);

// A stored byte count that the rest of the file holds; any other throws
// "Unexpected end of file!". Skipping moves past such a count.
int64_t CheckedLegacyByteCount(TFile& file, int64_t count);
void SkipLegacyBytes(TFile& file, int64_t count);

// A length text in the system code page; a negative length throws "Error
// while loading a string.", one beyond the file's end "Unexpected end of
// file!" before anything is allocated.
void ReadLegacyString(TFile& file, TString& text);
void ReadLegacyStringInto(TFile& file, TObservableBaseType<TString>& value);
// N bytes up to the first zero byte (all N when none is zero).
TString ReadLegacyFixedText(TFile& file, int count);
// The same text from bytes already read.
TString LegacyFixedText(const uint8_t* bytes, int count);

// Little-endian numbers from bytes already read.
inline uint16_t LittleEndianWord(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }
inline uint32_t LittleEndianLong(const uint8_t* bytes) {
  return uint32_t(LittleEndianWord(bytes)) | uint32_t(LittleEndianWord(bytes + 2)) << 16;
}

// One stored value of the member's type through its setter: a flag for
// bool, int8 for char, int16 for short, int32 for int, uint32 for unsigned
// int, float32 for float; an enumeration is an int32 kept to its names.
void ReadLegacyValue(TFile& file, TObservableBaseType<bool>& value);
void ReadLegacyValue(TFile& file, TObservableBaseType<char>& value);
void ReadLegacyValue(TFile& file, TObservableBaseType<short>& value);
void ReadLegacyValue(TFile& file, TObservableBaseType<int>& value);
void ReadLegacyValue(TFile& file, TObservableBaseType<unsigned int>& value);
void ReadLegacyValue(TFile& file, TObservableBaseType<float>& value);
// A stored choice kept to the enumeration's names.
void SetLegacyEnumValue(TObservableEnumBase& value, int32_t stored);

// ---- devices and device chains

enum class TLegacyDeviceCategory : int { kEffects = 0, kGenerators = 1 };

// Older device type names and parameter names as today's devices know them.
TString MapLegacyDeviceName(const TString& name);
TString MapLegacyParameterName(const TString& deviceName, const TString& parameterName);
// A device of the category by its stored name ("VST: " names a plug-in);
// null when the factory has none.
TPtr<TFilterDevice> CreateLegacyDevice(TLegacyDeviceCategory category, const TString& storedName);

// A body of sized entries (chain files), sized entries each followed by a
// device MIDI mapping list, and unsized entries. Entry 0 fills the chain's
// first device; the others are created and appended.
void ReadLegacyDeviceChain(TFilterDeviceContainer& chain, TFile& file);
void ReadLegacyDeviceChainV2(TFilterDeviceContainer& chain, TFile& file);
void ReadLegacyDeviceChainV0(TFilterDeviceContainer& chain, TFile& file);
// One device data block into an existing device.
void ReadLegacyDevice(TFilterDevice& device, TFile& file);
void ReadLegacyParameterMidiMapping(TFile& file, TFilterDeviceParameter& parameter);
void SkipLegacyDeviceMidiMappings(TFile& file);
// Shows "There was an error while trying to load the effect: '%s'!".
void ReportLegacyEffectError(const TString& deviceName);

// ---- instrument records

// What a record tells the sample data reader about one of its 16 slots.
struct TLegacySampleSlot {
  bool mPresent = false;
  int32_t mFrames = 0;
  int mChannels = 1;
  float mRateFactor = 1.0f;
};
constexpr int kLegacySampleSlotCount = 16;
using TLegacySlotTable = std::array<TLegacySampleSlot, kLegacySampleSlotCount>;

// The three record generations, newest first. `single` is set for
// instrument files; a song's record shows its progress itself.
void ReadLegacyInstrument(TVelmoraInstrument& instrument, TFile& file, TLegacySlotTable& slots, bool single);
void ReadLegacyInstrumentV1(TVelmoraInstrument& instrument, TFile& file, TLegacySlotTable& slots, bool single);
void ReadLegacyInstrumentV0(TVelmoraInstrument& instrument, TFile& file, TLegacySlotTable& slots, bool single);

// The plain sample data of the present slots, and one delta-form sample.
void ReadLegacyInstrumentSamples(TVelmoraInstrument& instrument, TFile& file, const TLegacySlotTable& slots);
void ReadLegacySongSample(TSample& sample, int channels, int32_t frames, float rateFactor, TFile& file);
// Replaces the values by their running sums, wrapping at 16 bits.
void DecodeLegacyDeltaSamples(int16_t* values, int64_t count);
// trunc(factor x 44100 + 0.5), kept to what a sample can play.
int LegacySampleRate(float rateFactor);
int LegacyTransposeFromBaseNote(int value);
// The last slot up to the note's base note that holds data; 0 without one.
int LegacySampleIndexForNote(const TVelmoraInstrument& instrument, int note);
// The split map of the first record generation, from the samples that hold
// data.
void DeriveLegacySplitMap(TVelmoraInstrument& instrument);

// The envelope block with its optional tag, and the oldest one.
void ReadLegacyInstrumentEnvelopes(TVelmoraInstrument& instrument, TFile& file);
void ReadLegacyInstrumentEnvelopesV2(TVelmoraInstrument& instrument, TFile& file);
// The blocks of a song's envelope section: versions 1 and 2 have records
// that may carry a point list but no block tag; version 2 stores the filter
// type as its bank-2 value less one.
void ReadLegacySongEnvelopeBlock(TVelmoraInstrument& instrument, TFile& file, int version);
// Modulation set 0, made when the instrument has none; every sample uses it.
TSampleModulationSet& LegacyModulationSet(TVelmoraInstrument& instrument);
// A set without a device in use ends empty; without a filter target in use
// it plays no filter.
void FinishLegacyModulationSet(TSampleModulationSet& set);

// The bodies of the three instrument file versions.
void ReadLegacyInstrumentFileV4(TVelmoraInstrument& instrument, TFile& file);
void ReadLegacyInstrumentFileV3(TVelmoraInstrument& instrument, TFile& file);
void ReadLegacyInstrumentFileV2(TVelmoraInstrument& instrument, TFile& file);
// The body reader of the file tag's version; null for a tag no reader knows.
using TLegacyInstrumentFileReader = void (*)(TVelmoraInstrument&, TFile&);
TLegacyInstrumentFileReader LegacyInstrumentFileReader(const TLegacyFileTag& tag);
// What an import does with the instrument read: the samples' overviews,
// keyzones from the split map and the samples' mappings.
void FinishLegacyInstrument(TVelmoraInstrument& instrument);

}  // namespace velmora
