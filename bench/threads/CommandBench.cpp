// Cost of posting a command to the Audio role and draining it there, and
// proof that neither step touches the heap once the pools exist.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "foundation/threads/Command.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ProcessorInfo.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/WeakPtr.h"
#include "support/AllocationCounter.h"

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

void PostAndDrain(benchmark::State& state, TThreadRole senderRole) {
  static TInstance sInstance;
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  const int batch = static_cast<int>(state.range(0));
  long heapCalls = 0;
  long commands = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Sender and receiver run on this thread.
    const uint64_t before = AllocationCounter::ThreadCount();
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
    heapCalls += long(AllocationCounter::ThreadCount() - before);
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
