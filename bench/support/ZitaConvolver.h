#pragma once

#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace velmora {

// zita-convolver, two inputs to two outputs, stepped by its quantum of 64
// and waited for (sync), so its background partitions count too; the
// partitions run from minPartition to maxPartition. The caller links it.
class TZitaConvolver {
 public:
  TZitaConvolver(std::vector<float>& left, std::vector<float>& right, uint32_t minPartition,
                 uint32_t maxPartition) {
    const uint32_t size = uint32_t(left.size());
    mReady = mProcessor.configure(2, 2, size, kQuantum, minPartition, maxPartition, 0.0f) == 0 &&
             mProcessor.impdata_create(0, 0, 1, left.data(), 0, int32_t(size)) == 0 &&
             mProcessor.impdata_create(1, 1, 1, right.data(), 0, int32_t(size)) == 0 &&
             mProcessor.start_process(0, 0) == 0;
  }
  // Its threads stop asynchronously: cleaning up before they did hangs.
  ~TZitaConvolver() {
    mProcessor.stop_process();
    while (!mProcessor.check_stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mProcessor.cleanup();
  }
  bool IsReady() const { return mReady; }

  void Process(const float* left, const float* right, float* outLeft, float* outRight,
               int32_t frames) {
    for (int32_t done = 0; done < frames; done += kQuantum) {
      std::copy_n(left + done, kQuantum, mProcessor.inpdata(0));
      std::copy_n(right + done, kQuantum, mProcessor.inpdata(1));
      mProcessor.process(true);
      std::copy_n(mProcessor.outdata(0), kQuantum, outLeft + done);
      std::copy_n(mProcessor.outdata(1), kQuantum, outRight + done);
    }
  }

 private:
  static constexpr int32_t kQuantum = 64;
  Convproc mProcessor;
  bool mReady = false;
};

}  // namespace velmora
