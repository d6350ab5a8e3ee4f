#pragma once

#include <zita-convolver.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace velmora {

namespace ZitaPrivate {

// zita-convolver 4.0.3 runs each level but the first in a detached
// thread of its own, and its start does not wait for them: a level whose
// thread has not marked itself running when the processor stops is
// skipped, and the thread then waits for ever. At the end a thread marks
// its level idle and then clears the level's thread handle, the last
// thing it touches. The library keeps these private; an explicit
// instantiation may name them.
template <typename TTag, typename TTag::TMember Member>
struct TExpose {
  friend typename TTag::TMember Get(TTag) { return Member; }
};
struct TLevels {
  using TMember = Convlevel* (Convproc::*)[Convproc::MAXLEV];
  friend TMember Get(TLevels);
};
struct TLevelCount {
  using TMember = uint32_t Convproc::*;
  friend TMember Get(TLevelCount);
};
struct TThread {
  using TMember = pthread_t Convlevel::*;
  friend TMember Get(TThread);
};
struct TState {
  using TMember = volatile uint32_t Convlevel::*;
  friend TMember Get(TState);
};
template struct TExpose<TLevels, &Convproc::_convlev>;
template struct TExpose<TLevelCount, &Convproc::_nlevels>;
template struct TExpose<TThread, &Convlevel::_pthr>;
template struct TExpose<TState, &Convlevel::_stat>;

// Convlevel's (private) ST_PROC.
constexpr uint32_t kLevelRunning = 2;

// Whether any level's thread is still starting (its level not yet marked
// running) or, with `ending`, still holds its level.
inline bool ThreadsPending(Convproc& processor, bool ending) {
  Convlevel* const* levels = processor.*Get(TLevels());
  for (uint32_t k = 0; k < processor.*Get(TLevelCount()); ++k) {
    Convlevel* level = levels[k];
    if (!level || std::atomic_ref<pthread_t>(level->*Get(TThread())).load() == 0) continue;
    if (ending || level->*Get(TState()) != kLevelRunning) return true;
  }
  return false;
}

}  // namespace ZitaPrivate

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
    while (mReady && ZitaPrivate::ThreadsPending(mProcessor, false)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Its threads stop asynchronously and detached: a level reports itself
  // stopped before its thread last writes to it, so cleaning up as soon
  // as check_stop() holds would free a level under a running thread.
  ~TZitaConvolver() {
    mProcessor.stop_process();
    while (!mProcessor.check_stop() || ZitaPrivate::ThreadsPending(mProcessor, true)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
