// Speed of the reverbs and the convolver's engines, each against a peer
// measured in alternating rounds on the same stereo signal at 48 kHz in
// blocks of 256 frames, so that the ratio (ours / peer, below 1 is faster)
// compares both under the same machine load:
// - "Reverb"'s core and "mpReverb 2"'s core against libsox's reverb (aim:
//   at most 1);
// - the convolver's two engines (a direct head of 64, partitions 64 to
//   2048, staggered) on a 2 s stereo impulse against zita-convolver with
//   the same partition sizes, run in step (aim: at most 1 / 0.7).

#include <benchmark/benchmark.h>
#include <sox.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "devices/time_dynamics/ReverbImpl.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/Reverbs.h"
#include "dsp/library/fir/PartitionedConvolver.h"
#include "dsp_library/SoxChains.h"
#include "support/PeerRounds.h"
#include "support/SoxReverb.h"
#include "support/ZitaConvolver.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr int32_t kRate = 48000;

using PeerRounds::SecondsSince;
using PeerRounds::Signal;
using PeerRounds::TClock;
using PeerRounds::TRounds;


void BM_Reverb(benchmark::State& bench) {
  TPtr<TReverbImpl> pReverb(new TReverbImpl());
  pReverb->SetRoomSize(0.6f);
  pReverb->SetDamp(0.3f);
  pReverb->SetWidth(0.8f);
  pReverb->SetWet(1.0f);
  pReverb->SetDry(1.0f);
  RunAgainstSoxReverb(bench, kRate, kFrames, [&](float* left, float* right) {
    float sumLeft = 0.0f, sumRight = 0.0f;
    pReverb->Process(left, right, kFrames, sumLeft, sumRight);
  });
}

void BM_MpReverb2(benchmark::State& bench) {
  TPtr<TOstrelVerb2> pReverb(new TOstrelVerb2(kRate));
  pReverb->SetDecay(29);
  pReverb->SetDamping(4000);
  pReverb->SetPreDelay(10);
  pReverb->SetColor(0.3f);
  pReverb->SetWidth(0.8f);
  pReverb->SetWetMix(0.4f);
  RunAgainstSoxReverb(bench, kRate, kFrames, [&](float* left, float* right) {
    float sums[2];
    pReverb->Process(left, right, kFrames, &sums[0], &sums[1]);
  });
}

void BM_Convolver(benchmark::State& bench) {
  const size_t impulseFrames = size_t(2 * kRate);
  std::vector<float> impulseLeft = Signal(impulseFrames, 0.5, 3);
  std::vector<float> impulseRight = Signal(impulseFrames, 0.5, 4);
  for (size_t i = 0; i < impulseFrames; ++i) {
    const float decay = float(1.0 - double(i) / double(impulseFrames));
    impulseLeft[i] *= decay;
    impulseRight[i] *= decay;
  }
  TPartitionedConvolver oursLeft, oursRight;
  oursLeft.SetImpulse(64, 64, 2048, impulseLeft.data(), int32_t(impulseFrames), 0, 1.0f);
  oursRight.SetImpulse(64, 64, 2048, impulseRight.data(), int32_t(impulseFrames), 1, 1.0f);
  TZitaConvolver peer(impulseLeft, impulseRight, 64, 2048);
  if (!peer.IsReady()) {
    bench.SkipWithError("zita-convolver could not be started");
    return;
  }
  const std::vector<float> left = Signal(kFrames, 20000.0, 5), right = Signal(kFrames, 15000.0, 6);
  std::vector<float> wetLeft(kFrames), wetRight(kFrames);
  PeerRounds::RunRounds(
      bench, kFrames,
      [&] {
        oursLeft.Process(left.data(), wetLeft.data(), kFrames);
        oursRight.Process(right.data(), wetRight.data(), kFrames);
      },
      [&] { peer.Process(left.data(), right.data(), wetLeft.data(), wetRight.data(), kFrames); });
}

void Register() {
  benchmark::RegisterBenchmark("Reverb/Stereo48k", BM_Reverb)->UseManualTime();
  benchmark::RegisterBenchmark("MpReverb2/Stereo48k", BM_MpReverb2)->UseManualTime();
  benchmark::RegisterBenchmark("Convolver/Stereo48k2s", BM_Convolver)->UseManualTime();
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  velmora::SetDspSampleRateFactor(velmora::kRate);
  return velmora::RunSoxBenchmarks(argc, argv, &velmora::Register);
}
