/*
 * Learns 256 representative colours from a sample of RGBA pixels and then finds the nearest of
 * them for a given colour. All state lives in the caller's TNeuQuant, and the steps build on each
 * other: init, learn, unbias, colour map, build index, then any number of searches. The colour map
 * must be read before the index is built, because building it sorts the neurons, while a search
 * answers with the position a neuron had before sorting.
 */
#include "gui/platform/image/NeuQuant.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

namespace velmora {

namespace {

constexpr int kNetSize = TNeuQuant::kNetworkSize;
// Channels carry four extra fraction bits while learning, so 255 is held as 4080 and small moves
// are not lost to rounding.
constexpr int kNetBiasShift = 4;
constexpr int kCycles = 100;
constexpr int kIntBiasShift = 16;
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kRadiusBiasShift = 6;
// 256 / 8 = 32 neurons, held with six fraction bits as 2048 so that the radius can shrink in small
// steps.
constexpr int kInitRadius = (kNetSize >> 3) << kRadiusBiasShift;
constexpr int kRadiusDecrement = 30;
constexpr int kInitAlpha = 1 << 10;
constexpr int kRadBias = 1 << 8;
// Equals kInitAlpha * kRadBias (1024 * 256), so an entry of mRadiusPower divided by it is a
// fraction of at most 1.
constexpr int kAlphaRadBias = 1 << 18;

// The pull on a neighbour falls with the square of its distance j: for rad 32 it is alpha * 256 at
// j = 0 and alpha * 192 at j = 16. A rad of 0 skips the loop and with it the division.
void SetRadiusPowers(TNeuQuant& q, int alpha, int rad) {
  for (int j = 0; j < rad && j < 32; ++j)
    q.mRadiusPower[j] = alpha * (((rad * rad - j * j) * kRadBias) / (rad * rad));
}

// The neuron nearest the colour counting its bias; updates frequencies
// and biases on the way.
int Contest(TNeuQuant& q, int al, int b, int g, int r) {
  int bestDistance = INT_MAX, bestBiasDistance = INT_MAX;
  int best = 0, bestBias = 0;
  for (int i = 0; i < kNetSize; ++i) {
    const int* n = q.mNetwork[i];
    const int distance =
        std::abs(n[0] - al) + std::abs(n[1] - b) + std::abs(n[2] - g) + std::abs(n[3] - r);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
    // A bias of 65536 counts as 16 units of distance, which is one level of an 8-bit channel.
    const int biasDistance = distance - (q.mBias[i] >> (kIntBiasShift - kNetBiasShift));
    if (biasDistance < bestBiasDistance) {
      bestBiasDistance = biasDistance;
      bestBias = i;
    }
    // Frequency decays by 1/1024 and the bias gains what was lost, scaled up, so neurons that
    // seldom win become more attractive. Below 1024 the shift gives 0 and nothing decays.
    const int betaFrequency = q.mFrequency[i] >> kBetaShift;
    q.mFrequency[i] -= betaFrequency;
    q.mBias[i] += betaFrequency << kGammaShift;
  }
  // The win is charged to the neuron that is truly nearest, although the one returned for moving
  // is the nearest after bias.
  q.mFrequency[best] += kBeta;
  q.mBias[best] -= kBetaGamma;
  return bestBias;
}

// Moves a neuron by factor / divisor of its distance to the colour: from 1000 towards 200 with 512
// / 1024 it goes to 600. The division truncates towards zero, so it does not overshoot while
// factor is at most divisor.
void MoveNeuron(int* n, int factor, int divisor, int al, int b, int g, int r) {
  n[0] -= (factor * (n[0] - al)) / divisor;
  n[1] -= (factor * (n[1] - b)) / divisor;
  n[2] -= (factor * (n[2] - g)) / divisor;
  n[3] -= (factor * (n[3] - r)) / divisor;
}

void MoveNeighbours(TNeuQuant& q, int rad, int i, int al, int b, int g, int r) {
  // Both bounds are exclusive, so -1 and kNetSize stand for the ends of the network.
  const int lo = std::max(i - rad, -1);
  const int hi = std::min(i + rad, kNetSize);
  int j = i + 1, k = i - 1, m = 1;
  while (j < hi || k > lo) {
    const int factor = q.mRadiusPower[m < 32 ? m : 31];
    ++m;
    if (j < hi) MoveNeuron(q.mNetwork[j++], factor, kAlphaRadBias, al, b, g, r);
    if (k > lo) MoveNeuron(q.mNetwork[k--], factor, kAlphaRadBias, al, b, g, r);
  }
}

}  // namespace

void NeuQuantInit(TNeuQuant& q, const uint8_t* pixels, int64_t length, int sampleFactor) {
  q.mpPixels = pixels;
  q.mLength = length;
  q.mSampleFactor = sampleFactor;
  for (int i = 0; i < kNetSize; ++i) {
    // Gives neuron i the value 16 * i in all four channels, an even ramp that would unbias to
    // level i.
    for (int c = 0; c < 4; ++c) q.mNetwork[i][c] = (i << (kNetBiasShift + 8)) / kNetSize;
    q.mNetwork[i][4] = 0;
    q.mFrequency[i] = kIntBias / kNetSize;
    q.mBias[i] = 0;
  }
}

void NeuQuantLearn(TNeuQuant& q) {
  q.mAlphaDecrement = 30 + (q.mSampleFactor - 1) / 3;
  const int64_t samplePixels = q.mLength / (4 * q.mSampleFactor);
  int64_t delta = samplePixels / kCycles;
  // With fewer than 100 samples the quotient is 0, which would make the modulo below divide by
  // zero.
  if (delta == 0) delta = 1;
  int alpha = kInitAlpha;
  int radius = kInitRadius;
  int rad = radius >> kRadiusBiasShift;
  SetRadiusPowers(q, alpha, rad);
  int64_t step;
  // Steps by a prime number of pixels that does not divide the length, so the walk spreads over
  // the whole picture before it meets a pixel again. The factor 4 keeps it on the first byte of a
  // pixel.
  if (q.mLength % 499 != 0) {
    step = 4 * 499;
  } else if (q.mLength % 491 != 0) {
    step = 4 * 491;
  } else if (q.mLength % 487 != 0) {
    step = 4 * 487;
  } else {
    step = 4 * 503;
  }
  int64_t at = 0;
  for (int64_t i = 0; i < samplePixels;) {
    const uint8_t* p = q.mpPixels + at;
    const int al = p[3] << kNetBiasShift, b = p[2] << kNetBiasShift, g = p[1] << kNetBiasShift,
              r = p[0] << kNetBiasShift;
    const int j = Contest(q, al, b, g, r);
    MoveNeuron(q.mNetwork[j], alpha, kInitAlpha, al, b, g, r);
    if (rad != 0) MoveNeighbours(q, rad, j, al, b, g, r);
    at += step;
    while (at >= q.mLength) at -= q.mLength;
    ++i;
    if (i % delta == 0) {
      alpha -= alpha / q.mAlphaDecrement;
      radius -= radius / kRadiusDecrement;
      // At 1 MoveNeighbours finds no neuron inside its bounds, so from then on just the winner
      // moves.
      rad = std::max(radius >> kRadiusBiasShift, 1);
      SetRadiusPowers(q, alpha, rad);
    }
  }
}

void NeuQuantUnbias(TNeuQuant& q) {
  for (int i = 0; i < kNetSize; ++i) {
    for (int c = 0; c < 4; ++c) {
      // Rounds the fraction bits away: (4075 + 8) >> 4 is 255, and the cap catches a value that
      // would round to 256.
      q.mNetwork[i][c] =
          std::min((q.mNetwork[i][c] + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 255);
    }
    q.mNetwork[i][4] = i;
  }
}

void NeuQuantColorMap(const TNeuQuant& q, uint8_t map[256][4]) {
  for (int i = 0; i < kNetSize; ++i) {
    map[i][0] = static_cast<uint8_t>(q.mNetwork[i][3]);
    map[i][1] = static_cast<uint8_t>(q.mNetwork[i][2]);
    map[i][2] = static_cast<uint8_t>(q.mNetwork[i][1]);
    map[i][3] = static_cast<uint8_t>(q.mNetwork[i][0]);
  }
}

// Sorts the neurons by green and notes for each green value the row where a search starts. If rows
// 10 to 13 hold green 40 and row 14 holds 50, then 40 starts at (10 + 14) / 2 = 12 and the absent
// values 41 to 49 start at row 14.
void NeuQuantBuildIndex(TNeuQuant& q) {
  int previous = 0, start = 0;
  for (int i = 0; i < kNetSize; ++i) {
    int smallest = i;
    for (int j = i + 1; j < kNetSize; ++j) {
      if (q.mNetwork[j][2] < q.mNetwork[smallest][2]) smallest = j;
    }
    if (smallest != i) std::swap(q.mNetwork[i], q.mNetwork[smallest]);
    const int value = q.mNetwork[i][2];
    if (value != previous) {
      q.mGreenIndex[previous] = (start + i) >> 1;
      for (int g = previous + 1; g < value; ++g) q.mGreenIndex[g] = i;
      previous = value;
      start = i;
    }
  }
  q.mGreenIndex[previous] = (start + kNetSize - 1) >> 1;
  for (int g = previous + 1; g < 256; ++g) q.mGreenIndex[g] = kNetSize - 1;
}

// Walks up and down from the start row at once. As rows are sorted by green, a side is finished
// when its green difference alone reaches the best distance; the other channels are added one at a
// time to drop a candidate early.
int NeuQuantSearch(const TNeuQuant& q, int alpha, int blue, int green, int red) {
  // Starts above the largest distance of four channels (4 * 255), so that
  // every colour finds a neuron.
  int bestDistance = INT_MAX;
  int best = 0;
  int i = q.mGreenIndex[green & 0xFF];
  int k = i - 1;
  auto consider = [&](const int* n, int distance) {
    distance += std::abs(n[1] - blue);
    if (distance >= bestDistance) return;
    distance += std::abs(n[3] - red);
    if (distance >= bestDistance) return;
    distance += std::abs(n[0] - alpha);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = n[4];
    }
  };
  while (i < kNetSize || k >= 0) {
    if (i < kNetSize) {
      const int* n = q.mNetwork[i];
      const int d = n[2] - green;
      if (d >= bestDistance) {
        i = kNetSize;
      } else {
        ++i;
        consider(n, std::abs(d));
      }
    }
    if (k >= 0) {
      const int* n = q.mNetwork[k];
      const int d = green - n[2];
      if (d >= bestDistance) {
        k = -1;
      } else {
        --k;
        consider(n, std::abs(d));
      }
    }
  }
  return best;
}

}  // namespace velmora
