// A main frame of 100 views holding 100 linked ints each: BM_LinkPolling
// polls all 10,000 links of an idle paint pass (the aim: well under a
// millisecond); the counters "notifications" and "allocations" of 100 such
// passes must stay 0.

#include <benchmark/benchmark.h>

#include <vector>

#include "document/observables/Observable.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/MainFrameView.h"
#include "support/AllocationCounter.h"
#include "support/BenchInstance.h"

namespace velmora {

namespace {

struct TPolledSource {
  int Get() const { return mValue; }
  int mValue = 0;
};

class TNotificationCounter : public TObserver {
 public:
  TNotificationCounter() : TObserver(kThreadRoleGui) {}
  ~TNotificationCounter() override { DetachAll(); }
  void Count(TObservable* /*sender*/, TNotificationKind kind) {
    if (IsChangeKind(kind)) ++mCount;
  }
  int64_t mCount = 0;
};

void BM_LinkPolling(benchmark::State& state) {
  BenchConfig::TBenchInstance instance;
  TScopedThreadRole guiRole(kThreadRoleGui);
  TPtr<TMainFrameView> frame(new TMainFrameView());
  std::vector<TPolledSource> sources(10000);
  TNotificationCounter counter;
  for (size_t index = 0; index < sources.size(); ++index) {
    if (index % 100 == 0) frame->AddChild(TPtr<TView>(new TView()));
    sources[index].mValue = int(index);
    auto* link =
        new TConstLinkedViewValue<int>(frame->Children()[frame->Children().Count() - 1].Get(),
                                       TLinkedGetter<int>(&sources[index], &TPolledSource::Get));
    link->AddObserver(&counter, &TNotificationCounter::Count, kDeliverDirect);
  }
  const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
  for (int pass = 0; pass < 100; ++pass) frame->RefreshRecursive();
  state.counters["allocations"] = double(AllocationCounter::ThreadCount() - allocationsBefore);
  state.counters["notifications"] = double(counter.mCount);
  for (auto _ : state) {
    frame->RefreshRecursive();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LinkPolling)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
