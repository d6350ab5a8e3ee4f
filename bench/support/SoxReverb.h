#pragma once

#include <sox.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/PeerRounds.h"

namespace velmora {

// libsox's reverb effect (50 % reverberance, 50 % damping, 100 % room) run
// directly on interleaved stereo: the peer of the reverb benchmarks. The
// caller runs sox_init first and links libsox.
class TSoxReverb {
 public:
  explicit TSoxReverb(double rate) {
    const sox_effect_handler_t* handler = sox_find_effect("reverb");
    if (!handler) return;
    mpEffect = sox_create_effect(handler);
    char* args[] = {const_cast<char*>("50"), const_cast<char*>("50"), const_cast<char*>("100")};
    if (sox_effect_options(mpEffect, 3, args) != SOX_SUCCESS) return;
    sox_signalinfo_t signal = {rate, 2, 32, 0, nullptr};
    mpEffect->in_signal = signal;
    mpEffect->out_signal = signal;
    mpEffect->flows = 1;
    mReady = (mpEffect->handler.flags & SOX_EFF_MCHAN) &&
             mpEffect->handler.start(mpEffect) == SOX_SUCCESS;
  }
  // Deleting the effect stops it too.
  ~TSoxReverb() {
    if (mpEffect) sox_delete_effect(mpEffect);
  }
  TSoxReverb(const TSoxReverb&) = delete;
  TSoxReverb& operator=(const TSoxReverb&) = delete;

  bool IsReady() const { return mReady; }

  void Process(const sox_sample_t* input, sox_sample_t* output, size_t samples) {
    size_t in = samples, out = samples;
    mpEffect->handler.flow(mpEffect, input, output, &in, &out);
  }

 private:
  sox_effect_t* mpEffect = nullptr;
  bool mReady = false;
};

// Runs ours(left, right) on a fresh copy of one stereo block of noise and
// the sox reverb on the same block, in turns (see PeerRounds).
template <typename TOurs>
void RunAgainstSoxReverb(benchmark::State& bench, double rate, int32_t frames, TOurs ours) {
  TSoxReverb peer(rate);
  if (!peer.IsReady()) {
    bench.SkipWithError("libsox's reverb could not be started");
    return;
  }
  const std::vector<float> left = PeerRounds::Signal(size_t(frames), 20000.0),
                           right = PeerRounds::Signal(size_t(frames), 15000.0);
  std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
  std::vector<sox_sample_t> interleaved(2 * size_t(frames)), wet(2 * size_t(frames));
  for (int32_t i = 0; i < frames; ++i) {
    interleaved[size_t(2 * i)] = sox_sample_t(left[size_t(i)] * 65536.0f);
    interleaved[size_t(2 * i + 1)] = sox_sample_t(right[size_t(i)] * 65536.0f);
  }
  PeerRounds::RunPreparedRounds(
      bench, frames,
      [&] {
        l = left;
        r = right;
      },
      [&] { ours(l.data(), r.data()); }, [] {},
      [&] { peer.Process(interleaved.data(), wet.data(), interleaved.size()); });
}

}  // namespace velmora
