#pragma once

#include <cstdint>

namespace velmora {

// The NeuQuant neural-network colour quantiser in its four-channel form:
// 256 neurons learn a sample of RGBA pixels; each neuron holds alpha,
// blue, green, red and its map index.
struct TNeuQuant {
  static constexpr int kNetworkSize = 256;

  const uint8_t* mpPixels = nullptr;
  int64_t mLength = 0;
  int mSampleFactor = 1;
  int mNetwork[kNetworkSize][5] = {};
  int mGreenIndex[256] = {};
  int mBias[kNetworkSize] = {};
  int mFrequency[kNetworkSize] = {};
  int mRadiusPower[32] = {};
  int mAlphaDecrement = 0;
};

// `pixels` are RGBA bytes, `length` their count (width * height * 4).
void NeuQuantInit(TNeuQuant& quant, const uint8_t* pixels, int64_t length, int sampleFactor);
void NeuQuantLearn(TNeuQuant& quant);
void NeuQuantUnbias(TNeuQuant& quant);
// 256 entries of red, green, blue, alpha.
void NeuQuantColorMap(const TNeuQuant& quant, uint8_t map[256][4]);
void NeuQuantBuildIndex(TNeuQuant& quant);
// The map index of the neuron nearest to the colour (sum of the four
// channel distances).
int NeuQuantSearch(const TNeuQuant& quant, int alpha, int blue, int green, int red);

}  // namespace velmora
