#pragma once

#include "foundation/files/File.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

// The pieces of the older binary formats' device chunks that every device
// reader shares. A short file throws "Unexpected end of file!".

// A float stored as its 32-bit pattern in the file's byte order.
float ReadLegacyChunkFloat(TFile& file);
// A byte taken as an unsigned number.
uint8_t ReadLegacyChunkByte(TFile& file);
// A signed 32-bit number in the file's byte order.
int32_t ReadLegacyChunkInt(TFile& file);
// Fields no longer used: read past, so that a chunk ending inside them
// throws like any other short read.
void SkipLegacyChunkBytes(TFile& file, int count);
// A value read from an older file: one that is no finite number is not
// applied, others are kept inside the parameter's range.
void SetFromLegacyChunk(TFilterDeviceParameter& parameter, float value);
// The same for devices whose older values apply as read: one that is no
// finite number is not applied, others are, outside the range too.
void SetFromLegacyChunkUnclamped(TFilterDeviceParameter& parameter, float value);

}  // namespace velmora
