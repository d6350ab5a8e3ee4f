/*
 * Reads the plain fields of older device chunks one at a time and hands the values to device
 * parameters, dropping those that are not finite.
 */
#include "model/devices/LegacyChunks.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velmora {

float ReadLegacyChunkFloat(TFile& file) {
  int32_t bits = 0;
  file.ReadInt32(bits);
  return std::bit_cast<float>(bits);
}

uint8_t ReadLegacyChunkByte(TFile& file) {
  uint8_t value = 0;
  file.ReadByte(value);
  return value;
}

int32_t ReadLegacyChunkInt(TFile& file) {
  int32_t value = 0;
  file.ReadInt32(value);
  return value;
}

void SkipLegacyChunkBytes(TFile& file, int count) {
  for (int i = 0; i < count; ++i) {
    ReadLegacyChunkByte(file);
  }
}

void SetFromLegacyChunk(TFilterDeviceParameter& parameter, float value) {
  // Tested before clamping: std::clamp would let a NaN through and turn an infinity into a range
  // limit.
  if (std::isfinite(value)) {
    parameter.SetValue(std::clamp(value, parameter.Range().mMin, parameter.Range().mMax));
  }
}

void SetFromLegacyChunkUnclamped(TFilterDeviceParameter& parameter, float value) {
  if (std::isfinite(value)) {
    parameter.SetValue(value);
  }
}

}  // namespace velmora
