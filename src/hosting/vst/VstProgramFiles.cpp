// Program and bank files of a hosted VST 2 plug-in.
#include "hosting/vst/VstProgramFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/memory/ScopeExit.h"
#include "foundation/text/Exceptions.h"
#include "hosting/vst/VstPlug.h"

namespace velmora {

namespace {

// The text is a format: a "%s" in it takes the argument, and texts without one are called with the
// empty default. Being marked as never returning, it lets callers go on without an else.
[[noreturn]] void Fail(const char16_t* text, const TString& argument = TString()) {
  throw TReadableException(TString::Format(TString(text), argument));
}

const char16_t* const kNotAValidPreset = u"This is not a valid VST FX Preset file!";
const char16_t* const kNotAValidBank = u"This is not a valid VST FX Bank file!";

// The six words of a record's start, then its count.
void ReadStart(TFile& file, TFxRecordStart& start, int32_t& count) {
  // The order of this list is the file layout. WriteStart must keep the same one, or files written
  // here could not be read back.
  for (int32_t* pWord : {&start.mChunkMagic, &start.mByteSize, &start.mFxMagic, &start.mVersion,
                         &start.mFxId, &start.mFxVersion, &count}) {
    file.ReadInt32(*pWord);
  }
}

// Seven words make 28 bytes, which is why the bank header's reserved part is its 156 bytes less
// 28.
void WriteStart(TFile& file, const TFxRecordStart& start, int32_t count) {
  for (int32_t word : {start.mChunkMagic, start.mByteSize, start.mFxMagic, start.mVersion,
                       start.mFxId, start.mFxVersion, count}) {
    file.WriteInt32(word);
  }
}

// Opens big-endian, or fails with the text every preset file gives.
void OpenFxFile(TFile& file, int32_t mode) {
  if (!file.Open(mode)) {
    Fail(u"Could not open the file!");
  }
  file.SetByteOrder(TFile::kBigEndian);
}

// The size field: the file's length after it, written last.
void FinishFxFile(TFile& file) {
  // The position is the file's length because the writers go straight from start to end. Offset 4
  // is the size word, after the chunk magic. A program with two values has 56 + 8 = 64 bytes and
  // gets 56 written there.
  const int64_t length = file.Position();
  if (!file.Seek(4)) {
    ThrowFileIoError();
  }
  file.WriteInt32(int32_t(length - 8));
  file.Flush();
  file.Close();
}

// A count the file states: negative is no such file, more than it holds
// ends it early; checked before anything is allocated.
void CheckCount(const TFile& file, int32_t count, int width, const char16_t* invalidText) {
  if (count < 0) {
    Fail(invalidText);
  }
  // Multiplied in 64 bits, since a count such as 0x40000000 times 4 would overflow an int32_t. Ten
  // floats need 40 bytes, so 39 left is already too few.
  if (int64_t(count) * width > file.BytesLeft()) {
    ThrowUnexpectedEndOfFile();
  }
}

std::vector<float> ReadFloats(TFile& file, int32_t count, const char16_t* invalidText) {
  CheckCount(file, count, 4, invalidText);
  std::vector<float> values(size_t(count), 0.0f);
  if (count > 0) {
    // The values pass through integers so that the file's byte order is applied to whole words;
    // the bits are then copied unchanged into floats.
    std::vector<int32_t> words(size_t(count), 0);
    file.ReadInt32Array(words.data(), count);
    std::memcpy(values.data(), words.data(), words.size() * 4);
  }
  return values;
}

void WriteFloats(TFile& file, const std::vector<float>& values) {
  if (values.empty()) {
    return;
  }
  std::vector<int32_t> words(values.size(), 0);
  std::memcpy(words.data(), values.data(), values.size() * 4);
  file.WriteInt32Array(words.data(), int64_t(words.size()));
}

// A chunk's size and bytes.
TByteArray ReadChunk(TFile& file, const char16_t* invalidText) {
  // A size of 0 is valid and gives an empty array, without touching the file again.
  int32_t size = 0;
  file.ReadInt32(size);
  CheckCount(file, size, 1, invalidText);
  TByteArray bytes(size);
  if (size > 0) {
    file.ReadByteArray(bytes.Data(), size);
  }
  return bytes;
}

// The size word goes first even for an empty chunk, as ReadChunk expects it.
void WriteChunk(TFile& file, const TByteArray& chunk) {
  file.WriteInt32(chunk.Size());
  file.WriteByteArray(chunk.Data(), chunk.Size());
}

TString NameOf(const TFxProgramHeader& header) {
  // One byte longer than the field and zeroed, so that a name filling all 28 bytes is still
  // terminated.
  char name[fx::kProgramNameBytes + 1] = {};
  std::memcpy(name, header.mName, fx::kProgramNameBytes);
  TString text;
  text.FromMultiByte(name, kStringEncodingSystem);
  return text;
}

// At most 27 bytes, the rest of the field zero.
void SetName(TFxProgramHeader& header, const char* bytes, size_t length) {
  std::memset(header.mName, 0, sizeof(header.mName));
  if (length > 0) {
    // Byte 28 stays zero from the memset above, so a 30-byte name is cut to 27 and remains
    // terminated for other readers.
    std::memcpy(header.mName, bytes, std::min(length, size_t(fx::kProgramNameBytes - 1)));
  }
}

// The values in parameter order; any past the plug-in's count are dropped.
void SetParameters(TVstPlug& plug, const std::vector<float>& values) {
  // With fewer values than parameters, the remaining parameters keep what they have.
  const int count = std::min(int(values.size()), plug.NumParameters());
  for (int i = 0; i < count; ++i) {
    plug.SetParameterAndNotify(i, values[size_t(i)]);
  }
}

}  // namespace

// ---- the fixed parts

void ReadFxProgramHeader(TFile& file, TFxProgramHeader& header) {
  ReadStart(file, header, header.mNumParams);
  file.ReadByteArray(header.mName, sizeof(header.mName));
}

void WriteFxProgramHeader(TFile& file, const TFxProgramHeader& header) {
  WriteStart(file, header, header.mNumParams);
  file.WriteByteArray(header.mName, sizeof(header.mName));
}

void ReadFxBankHeader(TFile& file, TFxBankHeader& header) {
  ReadStart(file, header, header.mNumPrograms);
  file.ReadByteArray(header.mReserved, sizeof(header.mReserved));
}

void WriteFxBankHeader(TFile& file, const TFxBankHeader& header) {
  WriteStart(file, header, header.mNumPrograms);
  file.WriteByteArray(header.mReserved, sizeof(header.mReserved));
}

// ---- program files

void TVstPlug::SaveProgram(const TString& path) {
  TFile file(path);
  OpenFxFile(file, TFile::kWrite);
  TFxProgramHeader header;
  header.mChunkMagic = fx::kChunkMagic;
  header.mVersion = fx::kFormatVersion;
  header.mFxId = mpEffect ? mpEffect->mUniqueId : 0;
  header.mFxVersion = mpEffect ? mpEffect->mVersion : 0;
  header.mNumParams = NumParameters();
  // A plug-in that works with chunks but returns an empty one is saved as plain values instead;
  // the magic below follows the chunk really obtained, not the plug-in's claim.
  const TByteArray chunk = UsesChunks() ? ChunkOf(TVstChunk::kProgram) : TByteArray();
  header.mFxMagic = chunk.Size() > 0 ? fx::kProgramChunkMagic : fx::kProgramMagic;
  char name[kTextBytes] = {};
  Dispatch(vst::kEffGetProgramName, 0, CurrentProgram(), name);
  // Ends the text even if the plug-in filled the whole buffer, because strlen runs over it next.
  name[kTextBytes - 1] = 0;
  SetName(header, name, std::strlen(name));
  WriteFxProgramHeader(file, header);
  if (chunk.Size() > 0) {
    WriteChunk(file, chunk);
  } else {
    // The values below may come from the cache, so it is brought up to date first.
    RefreshParameterCache();
    std::vector<float> values;
    for (int i = 0; i < header.mNumParams; ++i) {
      values.push_back(CachedOrPluginParameterValue(i));
    }
    WriteFloats(file, values);
  }
  FinishFxFile(file);
}

void TVstPlug::LoadProgram(const TString& path) {
  TFile file(path);
  OpenFxFile(file, TFile::kRead);
  // Comes after the open, so a file that cannot be opened starts no program change. The guard
  // below is declared at once, so that each later exit closes what begins here.
  BeginSetProgram();
  // Every failure, a short file too, ends the program change.
  struct TEndSetProgram {
    TVstPlug& mPlug;
    ~TEndSetProgram() { mPlug.EndSetProgram(); }
  } end{*this};
  TFxProgramHeader header;
  ReadFxProgramHeader(file, header);
  const bool isChunk = header.mFxMagic == fx::kProgramChunkMagic;
  if (!isChunk && header.mFxMagic != fx::kProgramMagic) {
    Fail(kNotAValidPreset);
  }
  // Read whole before anything changes: a refused file keeps the name too.
  const TByteArray chunk = isChunk ? ReadChunk(file, kNotAValidPreset) : TByteArray();
  const std::vector<float> values =
      isChunk ? std::vector<float>() : ReadFloats(file, header.mNumParams, kNotAValidPreset);
  SetCurrentProgramNameIfChanged(NameOf(header));
  if (isChunk) {
    SetChunkOf(TVstChunk::kProgram, chunk.Data(), chunk.Size());
    // A chunk changes the parameters inside the plug-in without passing through SetParameters, so
    // the cached values have to be fetched anew.
    RefreshParameterCache();
  } else {
    SetParameters(*this, values);
  }
}

// ---- bank files

void TVstPlug::SaveBank(const TString& path) {
  TFile file(path);
  OpenFxFile(file, TFile::kWrite);
  const int32_t id = mpEffect ? mpEffect->mUniqueId : 0;
  const int32_t version = mpEffect ? mpEffect->mVersion : 0;
  TFxBankHeader header;
  header.mChunkMagic = fx::kChunkMagic;
  header.mVersion = fx::kFormatVersion;
  header.mFxId = id;
  header.mFxVersion = version;
  header.mNumPrograms = NumPrograms();
  const TByteArray chunk = UsesChunks() ? GetChunk() : TByteArray();
  header.mFxMagic = chunk.Size() > 0 ? fx::kBankChunkMagic : fx::kBankMagic;
  WriteFxBankHeader(file, header);
  if (chunk.Size() > 0) {
    WriteChunk(file, chunk);
    // The chunk covers the whole bank, so no program is selected and nothing needs restoring.
    FinishFxFile(file);
    return;
  }
  // Walking the programs drops the current one's unsaved edits in many
  // plug-ins: they are read first, written for it and set again after,
  // also when writing fails.
  const int current = CurrentProgram();
  // Taken once and used for the live values, the record sizes and the counts, which must agree
  // with each other in the file.
  const int parameters = NumParameters();
  std::vector<float> live;
  for (int i = 0; i < parameters; ++i) {
    live.push_back(GetParameterValue(i));
  }
  auto restore = [&] {
    // The program is selected first, since the values go to whichever program is current.
    ChangeProgram(current, false);
    SetParameters(*this, live);
  };
  {
    // The inner block makes the restore run before the file is finished, and also when a write
    // throws.
    TScopeExit restoreAfter(restore);
    for (int program = 0; program < header.mNumPrograms; ++program) {
      ChangeProgram(program, false);
      TFxProgramHeader record;
      record.mChunkMagic = fx::kChunkMagic;
      // Unlike the file's own size word, this one is known in advance: with 10 parameters it is 48
      // + 40 = 88.
      record.mByteSize = fx::kProgramSizeBeforeValues + 4 * parameters;
      record.mFxMagic = fx::kProgramMagic;
      record.mVersion = fx::kFormatVersion;
      record.mFxId = id;
      record.mFxVersion = version;
      record.mNumParams = parameters;
      TByteArray name;
      CurrentProgramName().ToMultiByte(name, kStringEncodingSystem);
      SetName(record, name.Data(), size_t(name.Size()));
      WriteFxProgramHeader(file, record);
      // The current program gets the values read before the walk, as selecting it again may
      // already have lost its edits.
      std::vector<float> values = live;
      if (program != current) {
        for (int i = 0; i < parameters; ++i) {
          values[size_t(i)] = GetParameterValue(i);
        }
      }
      WriteFloats(file, values);
    }
  }
  FinishFxFile(file);
}

void TVstPlug::LoadBank(const TString& path) {
  TFile file(path);
  OpenFxFile(file, TFile::kRead);
  TFxBankHeader header;
  ReadFxBankHeader(file, header);
  if (header.mChunkMagic != fx::kChunkMagic) {
    Fail(u"This is not a VST FX Bank file!");
  }
  const int32_t id = mpEffect ? mpEffect->mUniqueId : 0;
  // Checked before any contents are read, so a bank of another plug-in changes nothing.
  if (header.mFxId != id) {
    Fail(u"This is not a '%s' FX Bank!", DisplayName());
  }
  if (header.mFxMagic == fx::kBankChunkMagic) {
    const TByteArray chunk = ReadChunk(file, kNotAValidBank);
    SetChunk(chunk.Data(), chunk.Size());
    return;
  }
  if (header.mFxMagic != fx::kBankMagic || header.mNumPrograms < 0) {
    Fail(kNotAValidBank);
  }
  // Fewer programs than the plug-in has are accepted, and those beyond the file's count stay as
  // they are.
  if (header.mNumPrograms > NumPrograms()) {
    Fail(u"This is not a '%s' FX Bank!", DisplayName());
  }
  // A failure half-way keeps the programs read so far and the one being
  // filled selected.
  const int current = CurrentProgram();
  for (int program = 0; program < header.mNumPrograms; ++program) {
    TFxProgramHeader record;
    ReadFxProgramHeader(file, record);
    // Tested before the program is selected, so a bad record leaves its own program untouched.
    if (record.mChunkMagic != fx::kChunkMagic || record.mFxMagic != fx::kProgramMagic) {
      Fail(kNotAValidBank);
    }
    ChangeProgram(program, false);
    SetCurrentProgramNameIfChanged(NameOf(record));
    const std::vector<float> values = ReadFloats(file, record.mNumParams, kNotAValidBank);
    SetParameters(*this, values);
  }
  ChangeProgram(current, false);
}

}  // namespace velmora
