#pragma once

#include <cstdint>

#include "dsp/library/CurveTables.h"
#include "dsp/library/Ramps.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "support/BenchInstance.h"

namespace velmora {

namespace BenchConfig {

// An instance whose devices run at the rate: the curve tables filled, the
// ramp factor of the rate, and no waiting on other roles' queues.
class TRunningDspInstance {
 public:
  explicit TRunningDspInstance(int32_t rate) {
    TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
    InitCurveLookupTables();
    SetDspSampleRateFactor(rate);
  }

 private:
  TBenchInstance mInstance;
};

}  // namespace BenchConfig

}  // namespace velmora
