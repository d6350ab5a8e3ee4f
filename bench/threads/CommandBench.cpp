// Cost of posting a command to the Audio role and draining it there, and
// proof that neither step touches the heap once the pools exist.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "foundation/threads/Command.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ProcessorInfo.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/WeakPtr.h"

// ---- heap calls of the whole process, counted while sCounting is set

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);

namespace {
std::atomic<bool> sCounting{false};
std::atomic<long> sHeapCalls{0};
void Count() {
  if (sCounting.load(std::memory_order_relaxed)) sHeapCalls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
  Count();
  return __libc_realloc(block, size);
}
extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}

namespace velmora {

namespace {

class TNoteCommand : public TCommand {
 public:
  TNoteCommand(int note, float velocity) : mNote(note), mVelocity(velocity) {}
  void Execute() override { benchmark::DoNotOptimize(mNote + mVelocity); }

 private:
  int mNote;
  float mVelocity;
};

// One running instance for the whole run, like the first plug-in instance.
struct TInstance {
  TInstance() : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    DetectProcessorInfo();
    InitThreadSystem();
    CreateThreadCommunicator();
    CreateWeakReferenceMap();
    CreateCommandPools();
  }
  int32_t mIndex;
  std::optional<TScopedInstanceContext> mContext;
};

void PostAndDrain(benchmark::State& state, int32_t senderRole) {
  static TInstance sInstance;
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  const int batch = static_cast<int>(state.range(0));
  long heapCalls = 0;
  long commands = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    sHeapCalls = 0;
    sCounting = true;
    {
      TScopedThreadRole sender(senderRole);
      for (int i = 0; i < batch; ++i) {
        communicator->PostCommand(kThreadRoleAudio, new TNoteCommand(i & 127, 1.0f));
      }
    }
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      communicator->ProcessCommands();
    }
    sCounting = false;
    heapCalls += sHeapCalls.load();
    commands += batch;
  }
  const long nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  state.SetItemsProcessed(commands);
  state.counters["ns_per_command"] =
      commands ? static_cast<double>(nanoseconds) / static_cast<double>(commands) : 0.0;
  state.counters["heap_calls_per_command"] =
      commands ? static_cast<double>(heapCalls) / static_cast<double>(commands) : 0.0;
  if (heapCalls != 0) {
    state.SkipWithError("posting or draining touched the heap");
  }
}

// The audio thread posting to itself: its own pool, no lock.
void BM_PostAndDrain_FromAudio(benchmark::State& state) { PostAndDrain(state, kThreadRoleAudio); }
// The GUI posting to the audio thread: the shared pool under its lock.
void BM_PostAndDrain_FromGui(benchmark::State& state) { PostAndDrain(state, kThreadRoleGui); }

BENCHMARK(BM_PostAndDrain_FromAudio)->Arg(1)->Arg(64)->Arg(512);
BENCHMARK(BM_PostAndDrain_FromGui)->Arg(1)->Arg(64)->Arg(512);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
