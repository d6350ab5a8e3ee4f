// The framing of the older binary files, the device data they store, and
// the imports of older instrument and device chain files.

#include "files/LegacyBinaryFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/nodes/SerializableProxy.h"
#include "files/DeviceChainFiles.h"
#include "files/FileHandler.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/DeviceChainUpgrades.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/LegacyChunks.h"
#include "model/devices/MidiMapping.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/InstrumentUpgradePasses.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The smallest parameter record: a name's length, one int32 and the flag.
constexpr int64_t kSmallestParameterRecord = 9;
// Three int32 (kind, number, channel), two floats (minimum, maximum) and the inverse byte: 12 + 8
// + 1, the bytes ReadLegacyParameterMidiMapping consumes.
constexpr int kMidiMappingRecordSize = 21;

struct TNamePair {
  const char16_t* mFrom;
  const char16_t* mTo;
};

// Looked up once by exact name, and the result is not mapped again. That keeps
// "Compressor/Limiter" at "Compressor" instead of carrying on to "Shaper".
const TNamePair kDeviceNames[] = {
    {u"Compressor", u"Shaper"},
    {u"Compressor/Limiter", u"Compressor"},
    {u"Distorsion", u"Distortion"},
    {u"StereoExpander", u"Stereo Expander"},
    {u"Filter2", u"Filter 2"},
    {u"*SendDevice", u"#Send"},
    {u"*LfoDevice", u"*LFO"},
    {u"*VstiAutomateDevice", u"*Instr. Automation"},
    {u"*MidiCCDevice", u"*Instr. MIDI-CC"},
};

struct TParameterNameRow {
  const char16_t* mDevice;
  const char16_t* mFrom;
  const char16_t* mTo;
};

// The device column holds names as they are after kDeviceNames was applied, because the lookup
// uses the created device's own name. The "Compressor" row therefore concerns what was stored as
// "Compressor/Limiter".
const TParameterNameRow kParameterNames[] = {
    {u"Reverb", u"Send", u"Wet Mix"},
    {u"mpReverb", u"Send", u"Wet Mix"},
    {u"Distortion", u"Dry Out", u"Dry Mix"},
    {u"LofiMat", u"Dry Out", u"Dry Mix"},
    {u"Distortion", u"Wet Out", u"Wet Mix"},
    {u"LofiMat", u"Wet Out", u"Wet Mix"},
    {u"Stereo Expander", u"Amount", u"Expand"},
    {u"#Send", u"DestSend", u"Receiver"},
    {u"Compressor", u"Post Gain", u"Makeup"},
    {u"*LFO", u"DestEffect", u"Dest. Effect"},
    {u"*LFO", u"Parameter", u"Dest. Parameter"},
};

// The stored kinds of a parameter's MIDI mapping as controller modes.
int ControllerModeFromLegacyKind(int32_t kind) {
  // Kinds outside 2 to 5, negative ones included, fall back to the absolute mode instead of
  // failing the import.
  switch (kind) {
    case 2: return TMidiMapping::kRelativeSignedBit;
    case 3: return TMidiMapping::kRelativeBinOffset;
    case 4: return TMidiMapping::kRelativeSignedBit2;
    case 5: return TMidiMapping::kRelativeTwosComp;
    default: return TMidiMapping::kAbsolute7Bit;
  }
}

// The record of a parameter the device does not have goes here.
TPtr<TFilterDeviceParameter> NewAbsorbingParameter(const TFilterDevice& device, const TString& name) {
  // The type matters even though the value is thrown away: ReadParameterRecord picks the record's
  // layout by the parameter's class, so a plain parameter here would consume the wrong bytes of a
  // plug-in's record.
  if (dynamic_cast<const TAudioPluginDevice*>(&device)) {
    return TPtr<TFilterDeviceParameter>(
        new TAudioPluginDeviceParameter(name, 0.0f, TFilterDeviceParameter::kContinuousParameter));
  }
  return TPtr<TFilterDeviceParameter>(new TFilterDeviceParameter(name, TRange<float>{0.0f, 1.0f}, 0.0f,
                                                                 TFilterDeviceParameter::kContinuousParameter, 0,
                                                                 TFilterDeviceParameter::kDeviceOnly));
}

// Reads one record: name, a part whose layout depends on the parameter's class, then a flag byte
// and, if that is set, a MIDI mapping. Every path has to consume exactly the record's bytes, since
// the next record starts right behind it and nothing stores its length.
void ReadParameterRecord(TFile& file, TFilterDevice& device, int index) {
  TString stored;
  ReadLegacyString(file, stored);
  const TString deviceName = device.BaseDisplayName();
  const TString name = MapLegacyParameterName(deviceName, stored);
  if (deviceName == TString(u"*LFO") && name == TString(u"Reset")) {
    // The old LFO's reset is no parameter any more.
    ReadLegacyChunkInt(file);
    ReadLegacyChunkFloat(file);
    if (ReadLegacyChunkByte(file) != 0) {
      SkipLegacyBytes(file, kMidiMappingRecordSize);
    }
    return;
  }
  TFilterDeviceParameter* pParameter = nullptr;
  // The position is tried first, which keeps parameters sharing a name apart; the name search
  // covers devices whose parameters have moved since. The name must match in both cases.
  if (index < device.ParameterCount() && device.Parameter(index)->Name() == name) {
    pParameter = device.Parameter(index);
  } else {
    pParameter = device.ParameterByName(name);
  }
  TPtr<TFilterDeviceParameter> pAbsorbing;
  if (!pParameter) {
    pAbsorbing = NewAbsorbingParameter(device, name);
    pParameter = pAbsorbing.Get();
  }
  // These records hold a single int32 and no float, so the parameter keeps the value it has.
  if (dynamic_cast<TNonContinuesDeviceParameter*>(pParameter)) {
    ReadLegacyChunkInt(file);
  } else if (dynamic_cast<TAudioPluginDeviceParameter*>(pParameter)) {
    const int32_t version = ReadLegacyChunkInt(file);
    // Version 0 has four more bytes before the flag, version 1 has none. An unknown version has an
    // unknown length, so reading can't go on.
    if (version == 0) {
      SkipLegacyChunkBytes(file, 4);
    } else if (version != 1) {
      throw TReadableException(TString(u"Unexpected DeviceParameterVersion"));
    }
  } else {
    ReadLegacyChunkInt(file);
    SetFromLegacyChunk(*pParameter, ReadLegacyChunkFloat(file));
  }
  if (ReadLegacyChunkByte(file) != 0) {
    ReadLegacyParameterMidiMapping(file, *pParameter);
  } else {
    // A record without a mapping also removes those the parameter already had, so the loaded state
    // matches the file.
    pParameter->ClearMidiMappings();
  }
}

// How a chain's devices are framed. The sized forms put a byte count before each device, which
// lets the reader find the next device after a bad one; the unsized form has no such count, so
// each device must consume exactly its own data.
enum class TChainForm { kSized, kSizedWithMappings, kUnsized };

// Removes the devices from the back, all but a leading mixer.
void RemoveDevicesButMixer(TFilterDeviceContainer& chain) {
  if (chain.HasFixedFirstDevice()) {
    chain.RemoveAllDevices();
    return;
  }
  chain.SetUndoActionName(TString(u"Remove All Devices"));
  // With a mixer in front one device stays, otherwise none. Going from the back leaves the mixer
  // at index 0 throughout.
  const int keep = dynamic_cast<TTrackMixerDevice*>(chain.Device(0)) ? 1 : 0;
  while (chain.DeviceCount() > keep) {
    chain.RemoveDevice(chain.Device(chain.DeviceCount() - 1), false);
  }
}

// Replaces the chain's devices by those in the file. The first record is always read into the
// device already at index 0, whatever its stored name, so the caller has to supply a chain that
// has one. A device that can't be created is reported and skipped, and the rest still load.
void ReadChainBody(TFilterDeviceContainer& chain, TFile& file, TChainForm form) {
  RemoveDevicesButMixer(chain);
  const int32_t count = ReadLegacyChunkInt(file);
  CheckDeviceChainFileDeviceCount(count);
  const bool sized = form != TChainForm::kUnsized;
  for (int32_t i = 0; i < count; ++i) {
    TString name;
    ReadLegacyString(file, name);
    name = MapLegacyDeviceName(name);
    int64_t size = 0;
    int64_t start = 0;
    if (sized) {
      // Checked against the bytes left, so the seek to start + size below can't go past the end of
      // the file.
      size = CheckedLegacyByteCount(file, ReadLegacyChunkInt(file));
      start = file.Position();
    }
    TPtr<TFilterDevice> pDevice;
    if (i == 0) {
      pDevice = chain.Device(0);
    } else {
      pDevice = CreateLegacyDevice(TLegacyDeviceCategory::kEffects, name);
      if (pDevice) {
        // Appended before its data is read: an exception while reading leaves the device in the
        // chain, and the caller has to discard or keep the chain as a whole.
        chain.AppendDevice(pDevice.Get(), false);
      }
    }
    if (!pDevice) {
      // Without a size in front, the int32 that follows the name is taken as the number of bytes
      // to skip.
      SkipLegacyBytes(file, sized ? size : ReadLegacyChunkInt(file));
      ReportLegacyEffectError(name);
      continue;
    }
    ReadLegacyDevice(*pDevice, file);
    // The mappings count towards the device's size, so they must be passed before the position is
    // compared.
    if (form == TChainForm::kSizedWithMappings) {
      SkipLegacyDeviceMidiMappings(file);
    }
    // A device that read too little or too much is put right here: with start 100 and size 40, one
    // that stopped at 130 is moved on to 140. It stays in the chain with what it read, and the
    // user is told.
    if (sized && file.Position() != start + size) {
      file.Seek(start + size);
      ReportLegacyEffectError(name);
    }
  }
}

}  // namespace

// ---- framing

void ShowLegacyProgress(const char16_t* text) { ShowMessage(ExpandProductMacros(TString(text)), kInfoMessage); }

void ThrowLegacyImportError(const char16_t* text) { throw TReadableException(ExpandProductMacros(TString(text))); }

void ShowLegacyImportFailure(const TReadableException& error) {
  ShowMessage(TString::Format(TString(u"Loading failed with the error:\n%s."), error.Message()), kErrorMessage);
}

bool OpenLegacyFile(TFile& file) {
  if (!file.Open(TFile::kRead)) {
    return false;
  }
  // Must be set before the first number is read, because the readers below rely on the file's own
  // byte order.
  file.SetByteOrder(TFile::kLittleEndian);
  return true;
}

// Passes the count through if that many bytes are left and throws otherwise. A negative count is
// refused too, which keeps SkipLegacyBytes from moving backwards.
int64_t CheckedLegacyByteCount(TFile& file, int64_t count) {
  if (count < 0 || count > file.BytesLeft()) {
    ThrowUnexpectedEndOfFile();
  }
  return count;
}

void SkipLegacyBytes(TFile& file, int64_t count) { file.Seek(file.Position() + CheckedLegacyByteCount(file, count)); }

TLegacyFileTag ReadLegacyFileTag(TFile& file) {
  TLegacyFileTag tag{};
  file.ReadByteArray(tag.data(), int64_t(tag.size()));
  return tag;
}

// `compared` may take in the text's terminating zero but no more: "VMSINST4" has 8 characters, so
// comparing 9 also demands a zero byte after them. It must not exceed the tag's size either, which
// is not checked here.
bool LegacyFileTagIs(const TLegacyFileTag& tag, const char* text, int compared) {
  return int(std::strlen(text)) + 1 >= compared && std::memcmp(tag.data(), text, size_t(compared)) == 0;
}

void ReadLegacyString(TFile& file, TString& text) { file.ReadString(text, kStringEncodingSystem); }

void ReadLegacyStringInto(TFile& file, TObservableBaseType<TString>& value) {
  TString text;
  ReadLegacyString(file, text);
  value.SetValue(text);
}

TString ReadLegacyFixedText(TFile& file, int count) {
  std::vector<uint8_t> bytes(size_t(count), 0);
  file.ReadByteArray(bytes.data(), count);
  return LegacyFixedText(bytes.data(), count);
}

// Handles fields of fixed size that may or may not be zero-terminated; what follows the first zero
// is dropped.
TString LegacyFixedText(const uint8_t* bytes, int count) {
  // One byte more, so that a text without a zero ends there too.
  std::vector<char> text(size_t(count) + 1, 0);
  std::copy(bytes, bytes + count, text.begin());
  return TString().FromMultiByte(text.data(), kStringEncodingSystem);
}

void ReadLegacyValue(TFile& file, TObservableBaseType<bool>& value) { value.SetValue(ReadLegacyChunkByte(file) != 0); }

void ReadLegacyValue(TFile& file, TObservableBaseType<char>& value) {
  value.SetValue(char(int8_t(ReadLegacyChunkByte(file))));
}

void ReadLegacyValue(TFile& file, TObservableBaseType<short>& value) {
  int16_t stored = 0;
  file.ReadInt16(stored);
  value.SetValue(stored);
}

void ReadLegacyValue(TFile& file, TObservableBaseType<int>& value) {
  const int32_t stored = ReadLegacyChunkInt(file);
  // Enum values are also int observables, so only the cast tells them apart. They need the
  // clamping, while plain ints are taken as stored.
  if (auto* pEnum = dynamic_cast<TObservableEnumBase*>(&value)) {
    SetLegacyEnumValue(*pEnum, stored);
  } else {
    value.SetValue(stored);
  }
}

void SetLegacyEnumValue(TObservableEnumBase& value, int32_t stored) {
  TList<TString> names;
  value.ValueNames(names);
  // A stored number out of range moves to the nearest valid entry: with 4 names, 7 becomes 3 and
  // -1 becomes 0. The inner max keeps the upper limit at 0 for an empty list, as std::clamp needs
  // limits in order.
  value.SetValue(std::clamp(stored, 0, std::max(0, int32_t(names.Count()) - 1)));
}

void ReadLegacyValue(TFile& file, TObservableBaseType<unsigned int>& value) {
  value.SetValue(static_cast<unsigned int>(ReadLegacyChunkInt(file)));
}

void ReadLegacyValue(TFile& file, TObservableBaseType<float>& value) { value.SetValue(ReadLegacyChunkFloat(file)); }

// ---- devices and device chains

TString MapLegacyDeviceName(const TString& name) {
  for (const TNamePair& row : kDeviceNames) {
    if (name == TString(row.mFrom)) {
      return TString(row.mTo);
    }
  }
  return name;
}

TString MapLegacyParameterName(const TString& deviceName, const TString& parameterName) {
  for (const TParameterNameRow& row : kParameterNames) {
    if (deviceName == TString(row.mDevice) && parameterName == TString(row.mFrom)) {
      return TString(row.mTo);
    }
  }
  return parameterName;
}

// Returns null if there is no factory; ReadChainBody treats a null device as one to skip. A "VST:
// " prefix in any case selects the plug-in folder and is cut off, so "vst: Name" is looked up as
// "Name".
TPtr<TFilterDevice> CreateLegacyDevice(TLegacyDeviceCategory category, const TString& storedName) {
  TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance();
  if (!pFactory) {
    return nullptr;
  }
  const TString prefix(u"VST: ");
  const bool effects = category == TLegacyDeviceCategory::kEffects;
  if (storedName.StartsWithNoCase(prefix)) {
    TString name = storedName;
    name.ReplaceFirstNoCase(prefix, TString());
    return pFactory->CreateDevice(TString(effects ? u"Audio/Effects/VST" : u"Audio/Generators/VST"), name, false);
  }
  return pFactory->CreateDevice(TString(effects ? u"Audio/Effects" : u"Audio/Generators"), storedName, false);
}

void ReadLegacyDeviceChain(TFilterDeviceContainer& chain, TFile& file) {
  ReadChainBody(chain, file, TChainForm::kSized);
}

void ReadLegacyDeviceChainV2(TFilterDeviceContainer& chain, TFile& file) {
  ReadChainBody(chain, file, TChainForm::kSizedWithMappings);
}

void ReadLegacyDeviceChainV0(TFilterDeviceContainer& chain, TFile& file) {
  ReadChainBody(chain, file, TChainForm::kUnsized);
}

void ReadLegacyDevice(TFilterDevice& device, TFile& file) {
  // Devices without this tag have a layout of their own, which the device itself reads.
  if (!ReadAndMatchChunkTag("DspDevice00", file)) {
    device.ReadLegacyChunk(file);
    return;
  }
  // The stored byte means the opposite of active: 0 switches the device on.
  device.SetIsActive(ReadLegacyChunkByte(file) == 0);
  const int32_t count = ReadLegacyChunkInt(file);
  // The records must fit in what is left before the device prepares them.
  if (count > file.BytesLeft() / kSmallestParameterRecord) {
    ThrowUnexpectedEndOfFile();
  }
  device.EnsureParameterCount(count);
  // Counts from 1, so the first record is tried against parameter 1; parameter 0 can only be
  // reached through its name.
  for (int32_t i = 1; i <= count; ++i) {
    ReadParameterRecord(file, device, i);
  }
  device.ReadLegacyExtrasChunk(file);
}

// All six fields are read before the parameter is touched, so the file ends up behind the record
// even if no mapping can be made.
void ReadLegacyParameterMidiMapping(TFile& file, TFilterDeviceParameter& parameter) {
  const int32_t kind = ReadLegacyChunkInt(file);
  const int32_t number = ReadLegacyChunkInt(file);
  const int32_t channel = ReadLegacyChunkInt(file);
  const float minimum = ReadLegacyChunkFloat(file);
  const float maximum = ReadLegacyChunkFloat(file);
  const bool inverse = ReadLegacyChunkByte(file) != 0;
  if (!parameter.FirstMidiMapping()) {
    parameter.AddDefaultMidiMapping(TMidiMapping::kControllers, channel, number);
  }
  TMidiMapping* pMapping = parameter.FirstMidiMapping();
  if (!pMapping) {
    return;
  }
  // Set even after a default mapping was added, because an existing mapping is reused and must
  // lose its old channel, number and range.
  pMapping->ControllerModeObservable().SetValue(ControllerModeFromLegacyKind(kind));
  pMapping->ChannelObservable().SetValue(channel);
  pMapping->CCNumberOrNoteObservable().SetValue(number);
  pMapping->MinObservable().SetValue(minimum);
  pMapping->MaxObservable().SetValue(maximum);
  pMapping->InverseObservable().SetValue(inverse);
}

// Steps over a table of slots, each a flag byte followed by an entry only if the flag is set. The
// tag decides the entry size; a table without a tag has 12-byte entries. With "MIDIMapping01" and
// flags 1, 0, 1 the slots take 3 + 2 * 21 = 45 bytes.
void SkipLegacyDeviceMidiMappings(TFile& file) {
  int entrySize = 12;
  if (ReadAndMatchChunkTag("MIDIMapping01", file)) {
    entrySize = 21;
  } else if (ReadAndMatchChunkTag("MIDIMapping00", file)) {
    // A failed match has to leave the position alone, as the second tag, or the count, is then
    // read from the same place.
    entrySize = 20;
  }
  const int32_t count = ReadLegacyChunkInt(file);
  for (int32_t i = 0; i < count; ++i) {
    if (ReadLegacyChunkByte(file) != 0) {
      SkipLegacyBytes(file, entrySize);
    }
  }
}

void ReportLegacyEffectError(const TString& deviceName) {
  ShowMessage(TString::Format(TString(u"There was an error while trying to load the effect: '%s'!"), deviceName),
              kErrorMessage);
}

// ---- instrument files

TLegacyInstrumentFileReader LegacyInstrumentFileReader(const TLegacyFileTag& tag) {
  if (LegacyFileTagIs(tag, "VMSINST4", 9)) {
    return &ReadLegacyInstrumentFileV4;
  }
  if (LegacyFileTagIs(tag, "VMSINST3", 9)) {
    return &ReadLegacyInstrumentFileV3;
  }
  if (LegacyFileTagIs(tag, "VMSINST2", 9)) {
    return &ReadLegacyInstrumentFileV2;
  }
  return nullptr;
}

// Run after the whole body is read. The sample mappings are updated last so that they take in what
// the upgrade did to the instrument.
void FinishLegacyInstrument(TVelmoraInstrument& instrument) {
  instrument.FinalizeLoadedSamples();
  UpgradeLegacyInstrument(&instrument);
  instrument.UpdateSampleMappings();
}

// ---- the imports

bool TFileHandler::ImportLegacyDeviceChain(const TDirectory& folder, const TString& fileName, bool intoTrack) {
  const TString path = folder.Path() + fileName;
  ShowLegacyProgress(u"Trying to load a DSP Chain...");
  try {
    TFile file(path);
    if (!OpenLegacyFile(file)) {
      throw TReadableException(TString::Format(TString(u"Failed to open the file '%s' for reading."), path));
    }
    if (!LegacyFileTagIs(ReadLegacyFileTag(file), "VMSTRFX0", 9)) {
      ThrowLegacyImportError(u"Not a valid $MProductString DSP Chain!");
    }
    // The file is read into a chain of its own and reaches the selection only once it is loaded
    // and upgraded, so a refused file leaves the selection as it was.
    const TPtr<TVelmoraDeviceChain> chain(new TVelmoraDeviceChain());
    const TPtr<TFilterDevice> mixer(new TTrackMixerDevice());
    // ReadLegacyDeviceChain reads the first record into the device at index 0, so the mixer has to
    // be there beforehand.
    chain->AppendDevice(mixer.Get(), true);
    ReadLegacyDeviceChain(*chain, file);
    UpgradeLegacyDeviceChain(chain.Get());
    PlaceLoadedChainIntoSelection(*chain, intoTrack, folder, fileName);
  } catch (const TReadableException& error) {
    ShowLegacyImportFailure(error);
    return false;
  }
  ShowLegacyProgress(u"DSP Chain was successfully loaded.");
  return true;
}

bool TFileHandler::ImportLegacyInstrument(const TDirectory& folder, const TString& fileName) {
  const TString path = folder.Path() + fileName;
  TBusyCursor busy;
  ShowLegacyProgress(u"Attempting to load a $MProductString instrument file...");
  try {
    TFile file(path);
    if (!OpenLegacyFile(file)) {
      ThrowLegacyImportError(u"Instrument loading failed (the file is not accessible)!");
    }
    // Reading the tag also moves the file to the start of the body, where the chosen reader
    // begins.
    const TLegacyInstrumentFileReader readBody = LegacyInstrumentFileReader(ReadLegacyFileTag(file));
    if (!readBody) {
      ThrowLegacyImportError(u"This file is not a $MProductString instrument!");
    }
    const TPtr<TVelmoraInstrument> instrument(new TVelmoraInstrument());
    ShowLegacyProgress(u"Loading $MProductString instrument -> Header...");
    readBody(*instrument, file);
    file.Close();
    FinishLegacyInstrument(*instrument);
    // Without a current song the load goes to index 0.
    TVelmoraSong* song = CurrentSong();
    FinishInstrumentLoad(*instrument, song ? song->SelectedInstrumentIndex() : 0, folder, fileName, TLoadOptions());
  } catch (const TReadableException& error) {
    ShowLegacyImportFailure(error);
    return false;
  }
  ShowLegacyProgress(u"Successfully loaded.");
  return true;
}

}  // namespace velmora
