#pragma once

#include <atomic>
#include <cstdint>

namespace velmora {

// NaN becomes silence, infinities the range's ends. Compares and selects
// only, so that the loops calling it stay vectorised.
inline float ClampToEngineRange(float v) {
  const float number = v == v ? v : 0.0f;
  const float low = number < -32768.0f ? -32768.0f : number;
  return low > 32767.0f ? 32767.0f : low;
}

// Conversions between the engine's float channels (full scale +-32768) and
// the interleaved sample formats of sound devices and audio files.
//
// Writers: float channels -> interleaved destination. The 8- and 16-bit
// writers can add dither of one 16-bit step from the shared random
// generator; they clip to the 16-bit range before truncating so that a
// full-scale +32768.0 stays at the top instead of wrapping to the bottom.
// Readers: interleaved source -> float channels.
// Frame counts of 0 or less do nothing. No routine allocates or locks.

// The process-wide 31-bit linear congruential generator shared by dither and
// every other user of cheap random numbers. It is not locked: concurrent
// users may interleave or repeat draws, but the state always stays a valid
// 31-bit value.
std::atomic<uint32_t>& SharedRandomState();

inline constexpr uint32_t kSharedRandomInitialState = 381296920u;

// One step of the generator: (1103515245 * state + 12345) mod 2^31.
constexpr uint32_t NextSharedRandomState(uint32_t state) {
  return (1103515245u * state + 12345u) & 0x7FFFFFFFu;
}

// Steps the shared state and returns the new state / (2^31 - 1), in 0..1.
double SharedRandomDraw();

// --- Writers -------------------------------------------------------------

void ConvertFloatToInt8Stereo(const float* left, const float* right, int8_t* dest, int frames,
                              bool dither);
void ConvertFloatToInt8Mono(const float* source, int8_t* dest, int frames, bool dither);
void ConvertFloatToUInt8Stereo(const float* left, const float* right, uint8_t* dest, int frames,
                               bool dither);
void ConvertFloatToUInt8Mono(const float* source, uint8_t* dest, int frames, bool dither);
void ConvertFloatToInt16Stereo(const float* left, const float* right, int16_t* dest, int frames,
                               bool dither);
void ConvertFloatToInt16Mono(const float* source, int16_t* dest, int frames, bool dither);
// Packed 24-bit: three bytes per sample, least significant first.
void ConvertFloatToInt24Stereo(const float* left, const float* right, uint8_t* dest, int frames);
void ConvertFloatToInt24Mono(const float* source, uint8_t* dest, int frames);
void ConvertFloatToInt32Stereo(const float* left, const float* right, int32_t* dest, int frames);
void ConvertFloatToInt32Mono(const float* source, int32_t* dest, int frames);
void ConvertFloatToFloat32Stereo(const float* left, const float* right, float* dest, int frames);
void ConvertFloatToFloat32Mono(const float* source, float* dest, int frames);

// --- Readers -------------------------------------------------------------

void ConvertInt8MonoToFloat(const int8_t* source, float* dest, int frames);
void ConvertInt8StereoToFloat(const int8_t* source, float* left, float* right, int frames);
void ConvertInt8StereoToMono(const int8_t* source, float* dest, int frames);
void ConvertUInt8MonoToFloat(const uint8_t* source, float* dest, int frames);
void ConvertUInt8StereoToFloat(const uint8_t* source, float* left, float* right, int frames);
void ConvertUInt8StereoToMono(const uint8_t* source, float* dest, int frames);
void ConvertInt16MonoToFloat(const int16_t* source, float* dest, int frames);
void ConvertInt16StereoToFloat(const int16_t* source, float* left, float* right, int frames);
void ConvertInt16StereoToMono(const int16_t* source, float* dest, int frames);
void ConvertInt24MonoToFloat(const uint8_t* source, float* dest, int frames);
void ConvertInt24StereoToFloat(const uint8_t* source, float* left, float* right, int frames);
void ConvertInt24StereoToMono(const uint8_t* source, float* dest, int frames);
void ConvertInt32MonoToFloat(const int32_t* source, float* dest, int frames);
void ConvertInt32StereoToFloat(const int32_t* source, float* left, float* right, int frames);
void ConvertInt32StereoToMono(const int32_t* source, float* dest, int frames);
void ConvertFloat32MonoToFloat(const float* source, float* dest, int frames);
void ConvertFloat32StereoToFloat(const float* source, float* left, float* right, int frames);
void ConvertFloat32StereoToMono(const float* source, float* dest, int frames);
void ConvertFloat64MonoToFloat(const double* source, float* dest, int frames);
void ConvertFloat64StereoToFloat(const double* source, float* left, float* right, int frames);
void ConvertFloat64StereoToMono(const double* source, float* dest, int frames);

}  // namespace velmora
