/*
 * Converts between the engine's float channels and interleaved integer or float samples. Each
 * public function only picks a TWriter or TReader instance, whose loop walks the frames and calls
 * a small Encode or Decode function for each sample. Scaling and limiting sit in the helpers at
 * the top, so a change there reaches mono and stereo alike. Dithered writers draw from the same
 * random state as SharedRandomDraw; readers keep no state.
 */
#include "audio_io/SampleConversion.h"

#include <cfloat>
#include <cmath>

namespace velmora {

namespace {

constexpr double kRandomScale = 1.0 / 2147483647.0;  // 1 / (2^31 - 1)
constexpr float kInt32ToFloat = 1.0f / 65536.0f;       // 32768 / 2^31
constexpr float kFloatToUnit = 1.0f / 32768.0f;

// The dither of one routine call: the shared state is read once, stepped in
// a local copy and written back when the call ends.
class TDither {
 public:
  // Without dither the shared state is neither read nor written, so such a call leaves the random
  // sequence where it was.
  explicit TDither(bool enabled)
      : mEnabled(enabled), mState(enabled ? SharedRandomState().load(std::memory_order_relaxed) : 0) {}
  ~TDither() {
    if (mEnabled) SharedRandomState().store(mState, std::memory_order_relaxed);
  }
  // A copy would write its own state back from its destructor, over the first one's.
  TDither(const TDither&) = delete;
  TDither& operator=(const TDither&) = delete;

  // d = r - 0.5, r a fresh draw; 0 without dither.
  double Next() {
    if (!mEnabled) return 0.0;
    mState = NextSharedRandomState(mState);
    return double(mState) * kRandomScale - 0.5;
  }

 private:
  const bool mEnabled;
  uint32_t mState;
};

// Truncation toward zero, clipped to the 16-bit range (NaN gives 0).
inline int TruncateToInt16Range(double v) {
  // The limits come before the cast, as converting an out-of-range double to int is undefined.
  // 32768.0 gives 32767, -0.7 gives 0, and NaN fails this compare and falls through to the last
  // return.
  if (v > -32768.0) {
    return v < 32767.0 ? int(v) : 32767;
  }
  return v != v ? 0 : -32768;
}

// x * 65536 limited to the 32-bit range, truncated (NaN gives 0).
inline int32_t ScaleToInt32(float x) {
  // The product is exact in double, and so is the limit 2147483647, which a float would round up
  // to 2^31. 1.0 becomes 65536; 32768.0 becomes 2^31 and is held at 2147483647.
  const double v = double(x) * 65536.0;
  if (v > -2147483648.0) {
    return v < 2147483647.0 ? int32_t(v) : int32_t(2147483647);
  }
  return v != v ? 0 : int32_t(-2147483647 - 1);
}

// Keeps the upper three bytes, lowest first, and drops the low one. 1.0 arrives as 0x00010000 and
// is stored as 00 01 00, which FromInt24 reads back as 1.0.
inline void StoreInt24(uint8_t* dest, int32_t v) {
  const uint32_t u = uint32_t(v);
  dest[0] = uint8_t(u >> 8);
  dest[1] = uint8_t(u >> 16);
  dest[2] = uint8_t(u >> 24);
}


// Puts the bytes in bits 8 to 31 so that the sample's sign bit becomes the int32's: FF FF FF gives
// -256, then -0.00390625. At most 24 bits are significant, so the float conversion is exact.
inline float FromInt24(const uint8_t* p) {
  const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
  return float(v) * kInt32ToFloat;
}
// The largest int32 scales to just under 32768 and rounds to 32768.0 as a float; the clamp then
// brings it to 32767.
inline float FromInt32(int32_t v) { return ClampToEngineRange(float(double(v) * (1.0 / 65536.0))); }
// A file's values too small for a normal float are silence: denormals
// would slow every stage that does not flush them. Selects only, as above.
// Multiplying keeps the sign, so -0 stays -0 and undo snapshots restore
// bit for bit.
inline float WithoutDenormal(float v) { return std::fabs(v) < FLT_MIN ? v * 0.0f : v; }
inline float FromFloat32(float x) { return ClampToEngineRange(WithoutDenormal(x * 32768.0f)); }
inline float FromFloat64(double x) {
  // Limiting is done in double because a value such as 1e300 does not fit a float. NaN is replaced
  // first, as neither compare would catch it; float denormals can only appear on narrowing, so
  // they are tested last.
  const double v = x == x ? x * 32768.0 : 0.0;
  return WithoutDenormal(float(v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v)));
}

}  // namespace

std::atomic<uint32_t>& SharedRandomState() {
  // A local static is built on first use, so code running during static initialisation can draw
  // numbers too.
  static std::atomic<uint32_t> sState{kSharedRandomInitialState};
  return sState;
}

// Both ends of the range occur: state 0 gives 0.0 and state 2^31 - 1 gives 1.0, so a caller
// scaling the result to an index must allow for 1.0.
double SharedRandomDraw() {
  std::atomic<uint32_t>& state = SharedRandomState();
  const uint32_t next = NextSharedRandomState(state.load(std::memory_order_relaxed));
  state.store(next, std::memory_order_relaxed);
  return double(next) * kRandomScale;
}

// --- Writers -------------------------------------------------------------

namespace {

// Every writer family is one encoding of a sample (to the address of its
// first byte) run over mono and stereo layouts; the dither draws follow the
// order of the output samples.
template <typename T, int kBytes, void (*Encode)(float, T*, TDither&)>
struct TWriter {
  // kBytes counts elements of T: 3 for packed 24-bit, where T is a byte, and 1 for the other
  // formats, whatever their size.
  static void Mono(const float* source, T* dest, int frames, bool dither) {
    TDither d(dither);
    for (int i = 0; i < frames; ++i) Encode(source[i], dest + kBytes * i, d);
  }
  static void Stereo(const float* left, const float* right, T* dest, int frames, bool dither) {
    TDither d(dither);
    for (int i = 0; i < frames; ++i) {
      // Left goes first and takes the earlier draw. For 24-bit, frame 2 has left at byte 12 and
      // right at byte 15.
      Encode(left[i], dest + 2 * kBytes * i, d);
      Encode(right[i], dest + 2 * kBytes * i + kBytes, d);
    }
  }
};

// The shift keeps the high byte and rounds down: 32767 gives 127, 255 gives 0 and -1 gives -1.
inline void EncodeInt8(float x, int8_t* p, TDither& d) { *p = int8_t(TruncateToInt16Range(x + d.Next()) >> 8); }
// The offset turns -128..127 into 0..255, so silence is stored as 128.
inline void EncodeUInt8(float x, uint8_t* p, TDither& d) {
  *p = uint8_t((TruncateToInt16Range(x + d.Next()) >> 8) + 128);
}
inline void EncodeInt16(float x, int16_t* p, TDither& d) { *p = int16_t(TruncateToInt16Range(x + d.Next())); }
inline void EncodeInt24(float x, uint8_t* p, TDither&) { StoreInt24(p, ScaleToInt32(x)); }
inline void EncodeInt32(float x, int32_t* p, TDither&) { *p = ScaleToInt32(x); }
// Full scale becomes 1.0, so 16384 gives 0.5; values past full scale are held at +-1.0.
inline void EncodeFloat32(float x, float* p, TDither&) {
  const float v = x * kFloatToUnit;
  *p = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

using TInt8Writer = TWriter<int8_t, 1, EncodeInt8>;
using TUInt8Writer = TWriter<uint8_t, 1, EncodeUInt8>;
using TInt16Writer = TWriter<int16_t, 1, EncodeInt16>;
using TInt24Writer = TWriter<uint8_t, 3, EncodeInt24>;
using TInt32Writer = TWriter<int32_t, 1, EncodeInt32>;
using TFloat32Writer = TWriter<float, 1, EncodeFloat32>;

}  // namespace

void ConvertFloatToInt8Stereo(const float* left, const float* right, int8_t* dest, int frames, bool dither) {
  TInt8Writer::Stereo(left, right, dest, frames, dither);
}
void ConvertFloatToInt8Mono(const float* source, int8_t* dest, int frames, bool dither) {
  TInt8Writer::Mono(source, dest, frames, dither);
}

void ConvertFloatToUInt8Stereo(const float* left, const float* right, uint8_t* dest, int frames, bool dither) {
  TUInt8Writer::Stereo(left, right, dest, frames, dither);
}
void ConvertFloatToUInt8Mono(const float* source, uint8_t* dest, int frames, bool dither) {
  TUInt8Writer::Mono(source, dest, frames, dither);
}

void ConvertFloatToInt16Stereo(const float* left, const float* right, int16_t* dest, int frames, bool dither) {
  TInt16Writer::Stereo(left, right, dest, frames, dither);
}
void ConvertFloatToInt16Mono(const float* source, int16_t* dest, int frames, bool dither) {
  TInt16Writer::Mono(source, dest, frames, dither);
}

// dest needs 6 bytes per frame. The encoder ignores dither, and passing false keeps the call away
// from the shared random state.
void ConvertFloatToInt24Stereo(const float* left, const float* right, uint8_t* dest, int frames) {
  TInt24Writer::Stereo(left, right, dest, frames, false);
}
void ConvertFloatToInt24Mono(const float* source, uint8_t* dest, int frames) { TInt24Writer::Mono(source, dest, frames, false); }

void ConvertFloatToInt32Stereo(const float* left, const float* right, int32_t* dest, int frames) {
  TInt32Writer::Stereo(left, right, dest, frames, false);
}
void ConvertFloatToInt32Mono(const float* source, int32_t* dest, int frames) { TInt32Writer::Mono(source, dest, frames, false); }

void ConvertFloatToFloat32Stereo(const float* left, const float* right, float* dest, int frames) {
  TFloat32Writer::Stereo(left, right, dest, frames, false);
}
void ConvertFloatToFloat32Mono(const float* source, float* dest, int frames) { TFloat32Writer::Mono(source, dest, frames, false); }

// --- Readers -------------------------------------------------------------

namespace {

// Every reader family is one decoding of a sample (from the address of its
// first byte) run over mono, stereo and stereo-to-mono layouts.
template <typename T, int kBytes, float (*Decode)(const T*)>
struct TReader {
  static void Mono(const T* source, float* dest, int frames) {
    for (int i = 0; i < frames; ++i) dest[i] = Decode(source + kBytes * i);
  }
  static void Stereo(const T* source, float* left, float* right, int frames) {
    for (int i = 0; i < frames; ++i) {
      left[i] = Decode(source + 2 * kBytes * i);
      right[i] = Decode(source + 2 * kBytes * i + kBytes);
    }
  }
  static void ToMono(const T* source, float* dest, int frames) {
    for (int i = 0; i < frames; ++i) {
      // The average is taken in float, so half steps survive: 16-bit samples 100 and 101 give
      // 100.5.
      dest[i] = (Decode(source + 2 * kBytes * i) + Decode(source + 2 * kBytes * i + kBytes)) * 0.5f;
    }
  }
};

// Tops out at 127 * 256 = 32512, while -128 reaches -32768.
inline float DecodeInt8(const int8_t* p) { return float(*p) * 256.0f; }
// 128 is silence: 0 gives -32768 and 255 gives 32512.
inline float DecodeUInt8(const uint8_t* p) { return float(int(*p) - 128) * 256.0f; }
// 16-bit samples are already on the engine's scale.
inline float DecodeInt16(const int16_t* p) { return float(*p); }
inline float DecodeInt24(const uint8_t* p) { return FromInt24(p); }
inline float DecodeInt32(const int32_t* p) { return FromInt32(*p); }
inline float DecodeFloat32(const float* p) { return FromFloat32(*p); }
inline float DecodeFloat64(const double* p) { return FromFloat64(*p); }

using TInt8Reader = TReader<int8_t, 1, DecodeInt8>;
using TUInt8Reader = TReader<uint8_t, 1, DecodeUInt8>;
using TInt16Reader = TReader<int16_t, 1, DecodeInt16>;
using TInt24Reader = TReader<uint8_t, 3, DecodeInt24>;
using TInt32Reader = TReader<int32_t, 1, DecodeInt32>;
using TFloat32Reader = TReader<float, 1, DecodeFloat32>;
using TFloat64Reader = TReader<double, 1, DecodeFloat64>;

}  // namespace

void ConvertInt8MonoToFloat(const int8_t* source, float* dest, int frames) { TInt8Reader::Mono(source, dest, frames); }
void ConvertInt8StereoToFloat(const int8_t* source, float* left, float* right, int frames) {
  TInt8Reader::Stereo(source, left, right, frames);
}
void ConvertInt8StereoToMono(const int8_t* source, float* dest, int frames) { TInt8Reader::ToMono(source, dest, frames); }

void ConvertUInt8MonoToFloat(const uint8_t* source, float* dest, int frames) { TUInt8Reader::Mono(source, dest, frames); }
void ConvertUInt8StereoToFloat(const uint8_t* source, float* left, float* right, int frames) {
  TUInt8Reader::Stereo(source, left, right, frames);
}
void ConvertUInt8StereoToMono(const uint8_t* source, float* dest, int frames) { TUInt8Reader::ToMono(source, dest, frames); }

void ConvertInt16MonoToFloat(const int16_t* source, float* dest, int frames) { TInt16Reader::Mono(source, dest, frames); }
void ConvertInt16StereoToFloat(const int16_t* source, float* left, float* right, int frames) {
  TInt16Reader::Stereo(source, left, right, frames);
}
void ConvertInt16StereoToMono(const int16_t* source, float* dest, int frames) { TInt16Reader::ToMono(source, dest, frames); }

// source is read 3 bytes per frame here, 6 in the two stereo forms.
void ConvertInt24MonoToFloat(const uint8_t* source, float* dest, int frames) { TInt24Reader::Mono(source, dest, frames); }
void ConvertInt24StereoToFloat(const uint8_t* source, float* left, float* right, int frames) {
  TInt24Reader::Stereo(source, left, right, frames);
}
void ConvertInt24StereoToMono(const uint8_t* source, float* dest, int frames) { TInt24Reader::ToMono(source, dest, frames); }

void ConvertInt32MonoToFloat(const int32_t* source, float* dest, int frames) { TInt32Reader::Mono(source, dest, frames); }
void ConvertInt32StereoToFloat(const int32_t* source, float* left, float* right, int frames) {
  TInt32Reader::Stereo(source, left, right, frames);
}
void ConvertInt32StereoToMono(const int32_t* source, float* dest, int frames) { TInt32Reader::ToMono(source, dest, frames); }

void ConvertFloat32MonoToFloat(const float* source, float* dest, int frames) { TFloat32Reader::Mono(source, dest, frames); }
void ConvertFloat32StereoToFloat(const float* source, float* left, float* right, int frames) {
  TFloat32Reader::Stereo(source, left, right, frames);
}
void ConvertFloat32StereoToMono(const float* source, float* dest, int frames) { TFloat32Reader::ToMono(source, dest, frames); }

void ConvertFloat64MonoToFloat(const double* source, float* dest, int frames) { TFloat64Reader::Mono(source, dest, frames); }
void ConvertFloat64StereoToFloat(const double* source, float* left, float* right, int frames) {
  TFloat64Reader::Stereo(source, left, right, frames);
}
void ConvertFloat64StereoToMono(const double* source, float* dest, int frames) { TFloat64Reader::ToMono(source, dest, frames); }

}  // namespace velmora
