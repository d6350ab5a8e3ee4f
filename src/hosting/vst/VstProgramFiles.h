#pragma once

#include <cstdint>

#include "foundation/files/File.h"
#include "platform/vst/VstAbi.h"

namespace velmora {

// The standard VST 2 preset files: ".fxp" holds one program, ".fxb" all of
// them, as parameter values or as the plug-in's opaque chunk. Every word
// and float is big-endian; magics are their four characters in order.
namespace fx {
constexpr int32_t kChunkMagic = vst::FourCharacters('C', 'c', 'n', 'K');
constexpr int32_t kProgramMagic = vst::FourCharacters('F', 'x', 'C', 'k');
constexpr int32_t kProgramChunkMagic = vst::FourCharacters('F', 'P', 'C', 'h');
constexpr int32_t kBankMagic = vst::FourCharacters('F', 'x', 'B', 'k');
constexpr int32_t kBankChunkMagic = vst::FourCharacters('F', 'B', 'C', 'h');
constexpr int32_t kFormatVersion = 1;
constexpr int kProgramHeaderBytes = 56;
constexpr int kBankHeaderBytes = 156;
constexpr int kProgramNameBytes = 28;
// A program's size field counts the bytes after it: the rest of the
// header and its values.
constexpr int kProgramSizeBeforeValues = kProgramHeaderBytes - 8;
}  // namespace fx

// The words both fixed parts start with.
struct TFxRecordStart {
  int32_t mChunkMagic = 0;
  int32_t mByteSize = 0;
  int32_t mFxMagic = 0;
  int32_t mVersion = 0;
  int32_t mFxId = 0;
  int32_t mFxVersion = 0;
};

// A program file's fixed part, also each program's inside a bank.
struct TFxProgramHeader : TFxRecordStart {
  int32_t mNumParams = 0;
  // Up to its first zero byte; a full field has none.
  char mName[fx::kProgramNameBytes] = {};
};

// A bank file's fixed part.
struct TFxBankHeader : TFxRecordStart {
  int32_t mNumPrograms = 0;
  // The current program's word and reserved bytes; written as zeros.
  uint8_t mReserved[fx::kBankHeaderBytes - 28] = {};
};

// Through the file in its byte order. The readers throw "Unexpected end of
// file!", the writers the file write error.
void ReadFxProgramHeader(TFile& file, TFxProgramHeader& header);
void WriteFxProgramHeader(TFile& file, const TFxProgramHeader& header);
void ReadFxBankHeader(TFile& file, TFxBankHeader& header);
void WriteFxBankHeader(TFile& file, const TFxBankHeader& header);

}  // namespace velmora
