/*
 * Checks the converters between the engine's float samples, whose full scale is 32768, and integer
 * or floating-point sample data. Tables wrap each converter in a std::function, so that functions
 * for different sample types can share one loop that compares whole results. The 16-bit and 8-bit
 * writers are also tested with dither, the readers with non-finite and denormal input, and a last
 * test sends values out and back in. Dither draws from one random state shared between calls, so
 * the tests that change it put the initial value back before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "audio_io/SampleConversion.h"

namespace velmora {

namespace {

using TBytes = std::vector<uint8_t>;

// Copies the values in the machine's own byte order, to be compared with what a writer stored. The
// check for empty input keeps memcpy from getting the null pointer that data() may return for an
// empty vector.
template <typename T>
TBytes BytesOf(const std::vector<T>& values) {
  TBytes bytes(values.size() * sizeof(T));
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Runs a mono writer over the input and returns the written bytes.
template <typename T>
std::function<TBytes(const std::vector<float>&)> MonoWriter(void (*convert)(const float*, T*, int, bool),
                                                            size_t bytesPerSample = sizeof(T)) {
  // Captures by value, because the function's parameters are gone by the time the lambda runs.
  return [=](const std::vector<float>& in) {
    TBytes out(in.size() * bytesPerSample);
    // The last argument switches dither off, so the result does not depend on the random state.
    convert(in.data(), reinterpret_cast<T*>(out.data()), int(in.size()), false);
    return out;
  };
}
// Chosen by the pointer's signature for converters that take no dither flag. The size has to be
// given for packed 24-bit output, where T is a single byte but a sample takes three.
template <typename T>
std::function<TBytes(const std::vector<float>&)> MonoWriter(void (*convert)(const float*, T*, int),
                                                            size_t bytesPerSample = sizeof(T)) {
  return [=](const std::vector<float>& in) {
    TBytes out(in.size() * bytesPerSample);
    convert(in.data(), reinterpret_cast<T*>(out.data()), int(in.size()));
    return out;
  };
}

// The input is in engine scale. The expected output is kept as raw bytes, so that one type serves
// all formats.
struct TWriterCase {
  const char* name;
  std::function<TBytes(const std::vector<float>&)> convert;
  std::vector<float> input;
  TBytes expected;
};

TEST(SampleConversion, WritersWithoutDither) {
  // The integer formats come from a truncated and clipped value. Eight bits are the 16-bit value
  // shifted right by 8, so 255.9 gives 0 but -1 gives -1, and unsigned output adds 128. The 24-bit
  // format scales by 256, low byte first: 1.0 becomes 256, stored as 00 01 00. The 32-bit format
  // scales by 65536, and float output divides by 32768, so 65536 is limited to 1.0. The lowest
  // int32 is written as a subtraction because its positive counterpart does not fit an int.
  const TWriterCase cases[] = {
      // +32768.0 clips to the top instead of wrapping to -32768.
      {"Int16", MonoWriter(ConvertFloatToInt16Mono), {32767.9f, -32768.0f, 32768.0f, -0.7f, 40000.0f, -40000.0f},
       BytesOf<int16_t>({32767, -32768, 32767, 0, 32767, -32768})},
      {"Int8", MonoWriter(ConvertFloatToInt8Mono), {0.0f, 256.0f, -1.0f, -256.0f, 32768.0f, -32768.0f, 255.9f},
       BytesOf<int8_t>({0, 1, -1, -1, 127, -128, 0})},
      {"UInt8", MonoWriter(ConvertFloatToUInt8Mono), {0.0f, -32768.0f, 32767.0f, 32768.0f, 256.0f},
       TBytes{128, 0, 255, 255, 129}},
      {"Int24", MonoWriter(ConvertFloatToInt24Mono, 3), {1.0f, 40000.0f, -40000.0f, -1.0f, 0.5f},
       TBytes{0x00, 0x01, 0x00, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0x80, 0x00, 0x00}},
      {"Int32", MonoWriter(ConvertFloatToInt32Mono), {1.0f, 40000.0f, -40000.0f, -0.5f},
       BytesOf<int32_t>({65536, 2147483647, -2147483647 - 1, -32768})},
      {"Float32", MonoWriter(ConvertFloatToFloat32Mono), {65536.0f, -16384.0f, -70000.0f, 0.0f},
       BytesOf<float>({1.0f, -0.5f, -1.0f, 0.0f})},
  };
  for (const TWriterCase& c : cases) {
    EXPECT_EQ(c.convert(c.input), c.expected) << c.name;
  }
}

TEST(SampleConversion, StereoWritersInterleave) {
  const std::vector<float> left{1.0f, 300.0f, -32768.0f};
  const std::vector<float> right{2.0f, -300.0f, 32768.0f};
  int16_t s16[6];
  ConvertFloatToInt16Stereo(left.data(), right.data(), s16, 3, false);
  EXPECT_EQ(std::vector<int16_t>(s16, s16 + 6), (std::vector<int16_t>{1, 2, 300, -300, -32768, 32767}));
  // The shift rounds towards minus infinity: 300 becomes 1 but -300 becomes -2, which is 126 in
  // the unsigned format below.
  int8_t s8[6];
  ConvertFloatToInt8Stereo(left.data(), right.data(), s8, 3, false);
  EXPECT_EQ(std::vector<int8_t>(s8, s8 + 6), (std::vector<int8_t>{0, 0, 1, -2, -128, 127}));
  uint8_t u8[6];
  ConvertFloatToUInt8Stereo(left.data(), right.data(), u8, 3, false);
  EXPECT_EQ(TBytes(u8, u8 + 6), (TBytes{128, 128, 129, 126, 0, 255}));
  // Three frames of two channels at three bytes each. Only the first frame is compared: 1.0 is 256
  // and 2.0 is 512.
  uint8_t s24[18];
  ConvertFloatToInt24Stereo(left.data(), right.data(), s24, 3);
  EXPECT_EQ(TBytes(s24, s24 + 6), (TBytes{0x00, 0x01, 0x00, 0x00, 0x02, 0x00}));
  int32_t s32[6];
  ConvertFloatToInt32Stereo(left.data(), right.data(), s32, 3);
  EXPECT_EQ(std::vector<int32_t>(s32, s32 + 2), (std::vector<int32_t>{65536, 131072}));
  float f32[6];
  ConvertFloatToFloat32Stereo(left.data(), right.data(), f32, 3);
  EXPECT_EQ(std::vector<float>(f32, f32 + 6),
            (std::vector<float>{1.0f / 32768, 2.0f / 32768, 300.0f / 32768, -300.0f / 32768, -1.0f, 1.0f}));
}

TEST(SampleConversion, SharedRandomGenerator) {
  // Holds only while every test that ran earlier has restored the initial state.
  EXPECT_EQ(SharedRandomState().load(), kSharedRandomInitialState);
  EXPECT_EQ(NextSharedRandomState(kSharedRandomInitialState), 333813617u);
  SharedRandomState() = 0;
  // The state steps first and the draw is made from the new one: 0 steps to 12345, which is then
  // divided by 2147483647.
  EXPECT_DOUBLE_EQ(SharedRandomDraw(), 12345.0 / 2147483647.0);
  EXPECT_EQ(SharedRandomState().load(), 12345u);
  // The state never leaves 31 bits.
  uint32_t s = 0x7FFFFFFF;
  for (int i = 0; i < 1000; ++i) {
    s = NextSharedRandomState(s);
    ASSERT_LT(s, 0x80000000u);
  }
  SharedRandomState() = kSharedRandomInitialState;
}

// Dither draws one number per output sample, left before right, and spans
// one 16-bit step: x + r - 0.5 truncated.
TEST(SampleConversion, DitherDrawsInOrderAndWritesStateBack) {
  const std::vector<float> left{10.6f, -3.2f, 0.0f, 1000.5f, 7.0f};
  const std::vector<float> right{-10.6f, 3.2f, 255.5f, -1000.5f, -7.0f};
  const int frames = int(left.size());
  // Follows the generator by hand from the same seed that the converters get below, giving the
  // expected samples and the final state.
  uint32_t state = 777;
  std::vector<int16_t> expected16;
  std::vector<int8_t> expected8;
  for (int i = 0; i < frames; ++i) {
    for (float x : {left[i], right[i]}) {
      state = NextSharedRandomState(state);
      // The draw lies between 0 and 1, so the offset lies between -0.5 and 0.5. For 10.6 the sum
      // runs from 10.1 to 11.1 and truncates to 10 or 11. No clipping is needed here, as the
      // inputs stay far from full scale.
      const double v = double(x) + double(state) / 2147483647.0 - 0.5;
      expected16.push_back(int16_t(int(v)));
      // Eight-bit output is dithered at the 16-bit step and shifted afterwards: -3.2 turns into -3
      // or -2, and both shift to -1.
      expected8.push_back(int8_t(int(v) >> 8));
    }
  }
  SharedRandomState() = 777;
  std::vector<int16_t> out16(2 * frames);
  ConvertFloatToInt16Stereo(left.data(), right.data(), out16.data(), frames, true);
  EXPECT_EQ(out16, expected16);
  // Ten draws for five stereo frames must have been written back to the shared state.
  EXPECT_EQ(SharedRandomState().load(), state);

  // The same seed again, so the 8-bit run repeats the draws behind expected8.
  SharedRandomState() = 777;
  std::vector<int8_t> out8(2 * frames);
  ConvertFloatToInt8Stereo(left.data(), right.data(), out8.data(), frames, true);
  EXPECT_EQ(out8, expected8);

  // Mono draws once per sample: the left channel's draws of a mono call are
  // the first draws of the sequence.
  SharedRandomState() = 777;
  std::vector<int16_t> mono(frames);
  ConvertFloatToInt16Mono(left.data(), mono.data(), frames, true);
  uint32_t monoState = 777;
  for (int i = 0; i < frames; ++i) {
    // The second draw belongs to left[1] here, while in the stereo call it went to right[0].
    monoState = NextSharedRandomState(monoState);
    EXPECT_EQ(mono[i], int16_t(int(double(left[i]) + double(monoState) / 2147483647.0 - 0.5)));
  }

  // Dither never pushes a full-scale sample past the clip.
  SharedRandomState() = 777;
  // With dither the sum runs from 32767.4 to 32768.4. Were the upper part to wrap, it would come
  // out as -32768 and fail the lower bound below.
  const std::vector<float> loud(64, 32767.9f);
  std::vector<int16_t> loudOut(64);
  ConvertFloatToInt16Mono(loud.data(), loudOut.data(), 64, true);
  for (int16_t v : loudOut) EXPECT_GE(v, 32767 - 1);
  SharedRandomState() = kSharedRandomInitialState;
}

TEST(SampleConversion, EmptyAndNegativeFrameCountsDoNothing) {
  float source[2] = {1000.0f, 1000.0f};
  int16_t dest[2] = {7, 7};
  // Dither is on in these calls, so an unchanged 5 proves that no number was drawn either.
  SharedRandomState() = 5;
  for (int frames : {0, -1, -100}) {
    ConvertFloatToInt16Mono(source, dest, frames, true);
    ConvertFloatToInt16Stereo(source, source, dest, frames, true);
    // Had this run, it would have written dest's 7 over source[0].
    ConvertInt16MonoToFloat(dest, source, frames);
  }
  EXPECT_EQ(dest[0], 7);
  EXPECT_EQ(source[0], 1000.0f);
  EXPECT_EQ(SharedRandomState().load(), 5u);
  SharedRandomState() = kSharedRandomInitialState;
}

// The input has a different type for each format, so it is bound inside convert and only the float
// result is visible here.
struct TReaderCase {
  const char* name;
  std::function<std::vector<float>()> convert;
  std::vector<float> expected;
};

// A frame is counted in elements of T: 1 for plain mono, 2 for stereo folded to mono, 3 for packed
// 24-bit mono and 6 for packed 24-bit stereo. The input is copied into the lambda, which outlives
// the call that made it.
template <typename T>
std::function<std::vector<float>()> MonoReader(void (*convert)(const T*, float*, int), std::vector<T> in,
                                               int samplesPerFrame = 1) {
  return [=] {
    const int frames = int(in.size()) / samplesPerFrame;
    std::vector<float> out(frames);
    convert(in.data(), out.data(), frames);
    return out;
  };
}

// Joining the channels lets one expected vector cover both: the interleaved 1, 2, 3, 4 comes back
// as 1, 3, 2, 4.
template <typename T>
std::function<std::vector<float>()> StereoReader(void (*convert)(const T*, float*, float*, int), std::vector<T> in,
                                                 int samplesPerFrame = 2) {
  return [=] {
    const int frames = int(in.size()) / samplesPerFrame;
    std::vector<float> left(frames), right(frames);
    convert(in.data(), left.data(), right.data(), frames);
    left.insert(left.end(), right.begin(), right.end());
    return left;  // all left samples, then all right samples
  };
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
// Denormals are evenly spaced by the smallest one, so one step below the smallest normal value is
// the largest denormal.
constexpr float kLargestDenormal = std::numeric_limits<float>::min() - kDenormal;

TEST(SampleConversion, Readers) {
  // Readers bring each format to a full scale of 32768: 8-bit values are multiplied by 256, 24-bit
  // ones divided by 256 and 32-bit ones by 65536, while floats are multiplied by 32768. The 24-bit
  // maximum keeps its fraction, 32767.99609375, whereas 32-bit and float input is limited to
  // 32767. The ToMono readers take the mean after that limit: 1.5 and 0 give 32767 / 2 = 16383.5,
  // not 24576. For denormals the scaled size decides: 1e-43 times 32768 is about 3.3e-39, still
  // denormal, so it reads as 0.
  const TReaderCase cases[] = {
      {"Int8Mono", MonoReader<int8_t>(ConvertInt8MonoToFloat, {-128, 0, 1, 127}), {-32768, 0, 256, 32512}},
      {"Int8Stereo", StereoReader<int8_t>(ConvertInt8StereoToFloat, {1, -1, 2, -2}), {256, 512, -256, -512}},
      {"Int8ToMono", MonoReader<int8_t>(ConvertInt8StereoToMono, {1, 2, -128, 127}, 2), {384, -128}},
      {"UInt8Mono", MonoReader<uint8_t>(ConvertUInt8MonoToFloat, {0, 128, 255}), {-32768, 0, 32512}},
      {"UInt8Stereo", StereoReader<uint8_t>(ConvertUInt8StereoToFloat, {0, 255, 129, 127}),
       {-32768, 256, 32512, -256}},
      {"UInt8ToMono", MonoReader<uint8_t>(ConvertUInt8StereoToMono, {0, 255}, 2), {-128}},
      {"Int16Mono", MonoReader<int16_t>(ConvertInt16MonoToFloat, {-32768, 5, 32767}), {-32768, 5, 32767}},
      {"Int16Stereo", StereoReader<int16_t>(ConvertInt16StereoToFloat, {1, 2, 3, 4}), {1, 3, 2, 4}},
      {"Int16ToMono", MonoReader<int16_t>(ConvertInt16StereoToMono, {1, 2, -32768, 32767}, 2), {1.5f, -0.5f}},
      {"Int24Mono", MonoReader<uint8_t>(ConvertInt24MonoToFloat, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00}, 3),
       {32767.99609375f, -32768, 1}},
      {"Int24Stereo", StereoReader<uint8_t>(ConvertInt24StereoToFloat, {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF}, 6), {1, -1}},
      {"Int24ToMono", MonoReader<uint8_t>(ConvertInt24StereoToMono, {0x00, 0x01, 0x00, 0x00, 0x02, 0x00}, 6), {1.5f}},
      {"Int32Mono", MonoReader<int32_t>(ConvertInt32MonoToFloat, {2147483647, 65536, -2147483647 - 1, -32768}),
       {32767, 1, -32768, -0.5f}},
      {"Int32Stereo", StereoReader<int32_t>(ConvertInt32StereoToFloat, {65536, 2147483647, -65536, 0}),
       {1, -1, 32767, 0}},
      // Each channel is limited before the mean.
      {"Int32ToMono", MonoReader<int32_t>(ConvertInt32StereoToMono, {2147483647, 2147483647}, 2), {32767}},
      {"Float32Mono", MonoReader<float>(ConvertFloat32MonoToFloat, {1.5f, -1.0f, 0.5f, -2.0f}),
       {32767, -32768, 16384, -32768}},
      {"Float32Stereo", StereoReader<float>(ConvertFloat32StereoToFloat, {0.25f, -0.25f}), {8192, -8192}},
      {"Float32ToMono", MonoReader<float>(ConvertFloat32StereoToMono, {1.5f, 0.0f}, 2), {16383.5f}},
      {"Float64Mono", MonoReader<double>(ConvertFloat64MonoToFloat, {0.5, 2.0, -2.0, 1e-300}), {16384, 32767, -32768, 0}},
      {"Float64Stereo", StereoReader<double>(ConvertFloat64StereoToFloat, {0.5, -0.5}), {16384, -16384}},
      {"Float64ToMono", MonoReader<double>(ConvertFloat64StereoToMono, {-3.0, 0.0}, 2), {-16384}},
      // A damaged file's NaN is silence, its infinities the range's ends.
      {"Float32NonFinite", MonoReader<float>(ConvertFloat32MonoToFloat, {kNaN, kInf, -kInf, kNaN}),
       {0, 32767, -32768, 0}},
      {"Float32NonFiniteToMono", MonoReader<float>(ConvertFloat32StereoToMono, {kNaN, 0.5f, kInf, kNaN}, 2),
       {8192, 16383.5f}},
      {"Float64NonFinite", MonoReader<double>(ConvertFloat64MonoToFloat, {double(kNaN), double(kInf), -double(kInf)}),
       {0, 32767, -32768}},
      // Values that stay denormal at the engine's scale are silence; the
      // ones that scale up to normal values are kept.
      {"Float32Denormal",
       MonoReader<float>(ConvertFloat32MonoToFloat, {kDenormal, -kDenormal, 1e-40f, -kLargestDenormal}),
       {0, 0, 1e-40f * 32768.0f, -kLargestDenormal * 32768.0f}},
      {"Float32DenormalStereo", StereoReader<float>(ConvertFloat32StereoToFloat, {kDenormal, -1e-44f}), {0, 0}},
      {"Float64Denormal",
       MonoReader<double>(ConvertFloat64MonoToFloat, {4.9e-324, 1e-43, -1e-43, double(kLargestDenormal)}),
       {0, 0, 0, float(double(kLargestDenormal) * 32768.0)}},
  };
  for (const TReaderCase& c : cases) {
    // The comparison is exact and would fail on a NaN in the output, but it takes -0 and 0 as
    // equal.
    EXPECT_EQ(c.convert(), c.expected) << c.name;
  }
}

// Every value of a format survives the way out and back in.
TEST(SampleConversion, RoundTripsAreExact) {
  std::vector<float> values;
  // Covers all 65536 whole values of the 16-bit range, each of which a float holds exactly. The
  // counter is an int so that it can pass 32767 and end the loop.
  for (int v = -32768; v <= 32767; ++v) values.push_back(float(v));
  const int n = int(values.size());
  std::vector<float> back(n);

  std::vector<int16_t> s16(n);
  // Dither must be off: with it a 5 could become anything from 4.5 to 5.5 and truncate to 4.
  ConvertFloatToInt16Mono(values.data(), s16.data(), n, false);
  ConvertInt16MonoToFloat(s16.data(), back.data(), n);
  EXPECT_EQ(back, values);

  std::vector<uint8_t> s24(3 * n);
  ConvertFloatToInt24Mono(values.data(), s24.data(), n);
  ConvertInt24MonoToFloat(s24.data(), back.data(), n);
  EXPECT_EQ(back, values);

  // No value reaches the clip: 32767 times 65536 is 2147418112, and -32768 gives exactly the
  // lowest int32.
  std::vector<int32_t> s32(n);
  ConvertFloatToInt32Mono(values.data(), s32.data(), n);
  ConvertInt32MonoToFloat(s32.data(), back.data(), n);
  EXPECT_EQ(back, values);

  // Dividing by 32768, a power of two, only changes the exponent, so nothing is rounded on the
  // way.
  std::vector<float> f32(n);
  ConvertFloatToFloat32Mono(values.data(), f32.data(), n);
  ConvertFloat32MonoToFloat(f32.data(), back.data(), n);
  EXPECT_EQ(back, values);
}

}  // namespace

}  // namespace velmora
