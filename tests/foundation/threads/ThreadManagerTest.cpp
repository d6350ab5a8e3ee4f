/*
 * Checks how threads get, hold and give back roles, how audio workers share out indices, and how
 * started threads are set up. Most tests build a TFoundationInstance, which makes the calling
 * thread the GUI role's thread; a helper thread made with std::thread enters that instance through
 * a TScopedInstanceContext before it asks for the manager. Events, atomic flags and a condition
 * variable put the steps of different threads in order. The last test stands apart and covers the
 * alignment of stack arrays.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/text/Exceptions.h"
#include "foundation/threads/FoundationInstance.h"
#include "foundation/threads/LogCapture.h"
#include "foundation/threads/Thread.h"
#include "foundation/threads/ThreadManager.h"
#include "support/AllocationCounter.h"

namespace velmora {

TEST(ThreadManagerTest, ExistsOnlyWhileTheThreadSystemRuns) {
  EXPECT_EQ(TThreadManager::Instance(), nullptr);
  {
    TFoundationInstance instance;
    ASSERT_NE(TThreadManager::Instance(), nullptr);
    EXPECT_TRUE(instance.Manager().IsCurrentThread(kThreadRoleGui))
        << "the thread that starts the system is the GUI role's";
    EXPECT_STREQ(instance.Manager().CurrentRoleName(), "GUI");
  }
  EXPECT_EQ(TThreadManager::Instance(), nullptr);
}

TEST(ThreadManagerTest, RoleNames) {
  // Indexed by the role's value, so a role that is added or moved needs its name at the same place
  // here.
  const char* expected[] = {"MIDI", "MIDI Server", "Audio", "GUI", "GUI Idle", "FILE", "FILE Preload"};
  for (TThreadRole role : kThreadRoles) {
    EXPECT_STREQ(ThreadRoleName(role), expected[role]);
  }
  EXPECT_EQ(ThreadRoleName(kThreadRoleNone), nullptr);
  EXPECT_EQ(ThreadRoleName(kThreadRoleCount), nullptr);
}

TEST(ThreadManagerTest, UnregisteredThreadHasNoRole) {
  TFoundationInstance instance;
  const int32_t index = instance.Index();
  // The thread enters the instance but takes no role, so the manager has to answer with its values
  // for an unknown thread.
  std::thread([index] {
    TScopedInstanceContext context(index);
    TThreadManager* manager = TThreadManager::Instance();
    EXPECT_EQ(manager->CurrentRole(), -1);
    EXPECT_EQ(manager->CurrentSlaveIndex(), -1);
    EXPECT_STREQ(manager->CurrentRoleName(), "???");
  }).join();
}

// A thread the manager meets only in queries holds no record, and one that
// took a role gives its record back when it ends: however many threads
// come and go, more than there are prepared records, a new thread's first
// role still takes a prepared one and allocates nothing.
TEST(ThreadManagerTest, ThreadRecordsComeBackWhenTheirThreadsEnd) {
  TFoundationInstance instance;
  const int32_t index = instance.Index();
  constexpr int kThreads = 300;
  for (const bool takesRole : {false, true}) {
    SCOPED_TRACE(takesRole ? "threads that took a role" : "threads that only asked");
    for (int i = 0; i < kThreads; ++i) {
      // Each thread is joined before the next starts, so one at a time needs a record. The
      // prepared ones can run out only if ended threads keep theirs.
      std::thread([index, takesRole] {
        TScopedInstanceContext context(index);
        TThreadManager* manager = TThreadManager::Instance();
        EXPECT_EQ(manager->CurrentRole(), kThreadRoleNone);
        EXPECT_FALSE(manager->IsAudioSlaveThread());
        if (takesRole) {
          TScopedThreadRole role(kThreadRoleAudio);
        }
      }).join();
    }
    uint64_t allocations = 0;
    std::thread([index, &allocations] {
      TScopedInstanceContext context(index);
      // Read after the context is entered, so the difference covers taking the role, one query and
      // giving the role back, but not the thread's own start.
      const uint64_t before = AllocationCounter::ThreadCount();
      {
        TScopedThreadRole role(kThreadRoleAudio);
        EXPECT_TRUE(TThreadManager::Instance()->IsCurrentThread(kThreadRoleAudio));
      }
      allocations = AllocationCounter::ThreadCount() - before;
    }).join();
    EXPECT_EQ(allocations, 0u);
  }
}

TEST(ThreadManagerTest, AudioWorkersGetDistinctLiveIndices) {
  TFoundationInstance instance;
  TThreadManager& manager = instance.Manager();
  const int32_t index = instance.Index();
  // Kept for comparison: workers serve the Audio role without holding it, so registering two of
  // them must not change whether it is active.
  const bool audioActive = manager.IsRoleActive(kThreadRoleAudio);

  // Each worker is a thread that registers, reports and waits for its turn
  // to leave.
  struct TWorker {
    std::thread mThread;
    TThreadEvent mRegistered;
    TThreadEvent mLeave;
    // -1 is a real answer, meaning no index, so -2 marks a worker that has not reported yet.
    int32_t mIndex = -2;
  };
  // Returns once the worker has registered. That fixes the order of the indices, a before b, and
  // lets the test read mIndex after the worker wrote it.
  auto start = [&](TWorker& worker) {
    worker.mThread = std::thread([&worker, index] {
      TScopedInstanceContext context(index);
      TThreadManager* m = TThreadManager::Instance();
      m->RegisterAudioSlaveThread();
      worker.mIndex = m->CurrentSlaveIndex();
      EXPECT_EQ(m->CurrentRole(), -1);
      EXPECT_EQ(m->CurrentSlaveRole(), kThreadRoleAudio);
      EXPECT_TRUE(m->IsAudioSlaveThread());
      EXPECT_STREQ(m->CurrentRoleName(), "AUDIO Slaves");
      worker.mRegistered.Signal();
      worker.mLeave.Wait(-1);
      m->UnregisterAudioSlaveThread();
      EXPECT_FALSE(m->IsAudioSlaveThread());
    });
    worker.mRegistered.Wait(-1);
  };
  TWorker a, b, c;
  start(a);
  start(b);
  EXPECT_EQ(a.mIndex, 0);
  EXPECT_EQ(b.mIndex, 1);
  EXPECT_EQ(manager.AudioSlaveThreadCount(), 2);
  EXPECT_EQ(manager.IsRoleActive(kThreadRoleAudio), audioActive);
  a.mLeave.Signal();
  // Signalling alone would not do: the join makes sure a has unregistered and index 0 is free
  // before c asks for one.
  a.mThread.join();
  // The count dropped to 1, but index 1 is still live: the new worker gets
  // the free index 0, never a live worker's pool.
  start(c);
  EXPECT_EQ(c.mIndex, 0);
  b.mLeave.Signal();
  c.mLeave.Signal();
  b.mThread.join();
  c.mThread.join();
  EXPECT_EQ(manager.AudioSlaveThreadCount(), 0);
}

TEST(ThreadManagerTest, ScopedRoles) {
  TFoundationInstance instance;
  TThreadManager& manager = instance.Manager();
  auto active = [&](TThreadRole role) { return manager.IsRoleActive(role); };
  {
    TScopedThreadRole same(kThreadRoleGui);
    EXPECT_TRUE(manager.IsCurrentThread(kThreadRoleGui));
    EXPECT_TRUE(active(kThreadRoleGui));
  }
  EXPECT_TRUE(active(kThreadRoleGui)) << "ending a scope of the held role changes nothing";
  {
    // A thread holds one role at a time: taking Audio here makes GUI inactive until the scope ends
    // and hands it back.
    TScopedThreadRole audio(kThreadRoleAudio);
    EXPECT_EQ(manager.CurrentRole(), kThreadRoleAudio);
    EXPECT_FALSE(active(kThreadRoleGui));
    EXPECT_TRUE(active(kThreadRoleAudio));
  }
  EXPECT_TRUE(active(kThreadRoleGui));
  EXPECT_FALSE(active(kThreadRoleAudio));
  // A host callback: first no role, then the role the call needs.
  {
    TScopedThreadRole none(kThreadRoleNone);
    EXPECT_FALSE(active(kThreadRoleGui));
    EXPECT_EQ(manager.CurrentRole(), -1);
    {
      // Each scope restores what it found, so this one goes back to no role and the outer one to
      // GUI.
      TScopedThreadRole audio(kThreadRoleAudio);
      EXPECT_TRUE(active(kThreadRoleAudio));
      EXPECT_FALSE(active(kThreadRoleGui));
    }
    EXPECT_FALSE(active(kThreadRoleAudio));
  }
  EXPECT_TRUE(manager.IsCurrentThread(kThreadRoleGui));
  EXPECT_TRUE(active(kThreadRoleGui));
}

// A thread that keeps living asks for its role in instance after instance:
// each manager answers from its own records, whatever the thread asked one
// before (also a manager made where an ended one lay, whose records the
// new one's GUI thread took over).
TEST(ThreadManagerTest, AThreadsRoleIsItsOwnInEachManager) {
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex, like quit. A non-empty function is a step still to be done, an empty one
  // means the worker is idle.
  std::function<void()> work;
  bool quit = false;
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return work || quit; });
      if (!work) {
        return;
      }
      // Runs with the mutex held, so a step must not call onWorker itself: it would lock the same
      // mutex again.
      work();
      // Clearing the function reports the step as done; onWorker waits for exactly this.
      work = nullptr;
      changed.notify_all();
    }
  });
  // Hands one step to the worker and returns after it has run, so a step may capture the test's
  // locals by reference.
  const auto onWorker = [&](std::function<void()> step) {
    std::unique_lock<std::mutex> lock(mutex);
    work = std::move(step);
    changed.notify_all();
    changed.wait(lock, [&] { return !work; });
  };
  // Enters the instance just for the question, so one step can ask several managers in turn.
  const auto roleIn = [](int32_t index) {
    TScopedInstanceContext context(index);
    return TThreadManager::Instance()->CurrentRole();
  };

  std::optional<TFoundationInstance> first(std::in_place);
  const int32_t firstIndex = first->Index();
  // Lives outside the steps so that the worker keeps the Audio role from one step to a later one.
  std::optional<TScopedThreadRole> held;
  onWorker([&] {
    TScopedInstanceContext context(firstIndex);
    held.emplace(kThreadRoleAudio);
  });
  {
    // A second plug-in instance, made as the entry makes it.
    const int32_t secondIndex = CreateInstanceGlobals();
    // Asking the first, the second and again the first manager would expose an answer carried over
    // from the one asked before.
    onWorker([&] {
      EXPECT_EQ(roleIn(firstIndex), kThreadRoleAudio);
      EXPECT_EQ(roleIn(secondIndex), kThreadRoleNone) << "the first instance's role";
      EXPECT_EQ(roleIn(firstIndex), kThreadRoleAudio);
      {
        TScopedInstanceContext context(secondIndex);
        TScopedThreadRole file(kThreadRoleFile);
        EXPECT_EQ(roleIn(firstIndex), kThreadRoleAudio);
        EXPECT_EQ(roleIn(secondIndex), kThreadRoleFile);
      }
      EXPECT_EQ(roleIn(secondIndex), kThreadRoleNone);
    });
    DestroyInstanceGlobals(secondIndex);
  }
  // The role belongs to the worker, so the scope ends there, and it must end before the first
  // instance is destroyed.
  onWorker([&] {
    TScopedInstanceContext context(firstIndex);
    held.reset();
  });
  first.reset();
  TFoundationInstance next;
  const int32_t nextIndex = next.Index();
  onWorker([&] {
    EXPECT_EQ(roleIn(nextIndex), kThreadRoleNone) << "an ended manager's record";
  });
  EXPECT_EQ(next.Manager().CurrentRole(), kThreadRoleGui);
  {
    // Set under the mutex, so the worker cannot miss it between testing its condition and going to
    // sleep.
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
    changed.notify_all();
  }
  worker.join();
}

// Another thread holds the audio thread off: it waits for the block under
// way, and the audio thread's next block waits for it.
TEST(ThreadManagerTest, AnAudioRoleExclusionFallsBetweenTwoBlocks) {
  TFoundationInstance instance;
  const int32_t index = instance.Index();
  // The flags go up in this order: inBlock by the audio thread, then excluding, excluded and
  // released by the other.
  std::atomic<bool> inBlock{false};
  std::atomic<bool> excluding{false};
  std::atomic<bool> excluded{false};
  std::atomic<bool> released{false};
  std::thread audio([&] {
    TScopedInstanceContext context(index);
    {
      TScopedThreadRole block(kThreadRoleAudio);
      inBlock = true;
      while (!excluding.load()) std::this_thread::yield();
      // Keeps the block open for a while after the other thread has announced itself, so that an
      // exclusion that failed to wait has time to show.
      for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(excluded.load()) << "the exclusion began under a block";
        std::this_thread::yield();
      }
    }
    while (!excluded.load()) std::this_thread::yield();
    // Has to wait here until the exclusion ends.
    TScopedThreadRole next(kThreadRoleAudio);
    EXPECT_TRUE(released.load()) << "a block began under the exclusion";
    EXPECT_TRUE(TThreadManager::Instance()->IsRoleActive(kThreadRoleAudio));
  });
  std::thread other([&] {
    TScopedInstanceContext context(index);
    while (!inBlock.load()) std::this_thread::yield();
    excluding = true;
    {
      TScopedAudioRoleExclusion exclusion;
      excluded = true;
      // Gives the audio thread time to try its next block while the exclusion still stands.
      for (int i = 0; i < 1000; ++i) std::this_thread::yield();
      EXPECT_FALSE(TThreadManager::Instance()->IsRoleActive(kThreadRoleAudio));
      // Set inside the scope: after it, the waiting block could begin first and still read false.
      released = true;
    }
  });
  audio.join();
  other.join();
  EXPECT_FALSE(instance.Manager().IsRoleActive(kThreadRoleAudio));
  EXPECT_FALSE(instance.Manager().IsRoleRunInPlace(kThreadRoleAudio));
}

namespace {

// What a started thread found out about itself. The starting values are no real answers (role -1
// means none, nice values run from -20 to 19), so a thread that never ran cannot pass for one that
// did.
struct TStartedRun {
  int32_t mRole = -2;
  bool mRoleActive = false;
  int mNice = -100;
  int mPolicy = -1;
  void* mSingleton = nullptr;
  // Linux thread names have at most 15 characters plus the terminator; "Velmora Preload" fills
  // that exactly.
  char mName[16] = {};
};

// Uses the manager without entering an instance first, so it relies on StartThread to have put the
// thread into its creator's instance.
uint32_t RecordThread(void* data) {
  auto* run = static_cast<TStartedRun*>(data);
  TThreadManager* manager = TThreadManager::Instance();
  const TThreadRole role = manager->CurrentRole();
  run->mRole = role;
  run->mRoleActive = manager->IsRoleActive(role);
  errno = 0;
  // Linux keeps a nice value per thread, so the question goes by thread id rather than process id.
  run->mNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  sched_param parameters{};
  pthread_getschedparam(pthread_self(), &run->mPolicy, &parameters);
  run->mSingleton = TThreadCommunicator::Instance();
  pthread_getname_np(pthread_self(), run->mName, sizeof(run->mName));
  return 7;
}

}  // namespace

TEST(ThreadManagerTest, StartedThreadsHoldTheirRoleInTheirCreatorsInstance) {
  TFoundationInstance instance;
  TStartedRun run;
  const TThreadId id = StartThread(&RecordThread, &run, kThreadRoleFile, kThreadPriorityNormal);
  ASSERT_NE(id, 0u);
  // The thread writes run without a lock, so the fields are read only after it has ended.
  ASSERT_TRUE(WaitForThreadEnd(id));
  EXPECT_EQ(run.mRole, kThreadRoleFile);
  EXPECT_TRUE(run.mRoleActive);
  EXPECT_EQ(run.mNice, 0);
  EXPECT_EQ(run.mPolicy, SCHED_OTHER) << "FILE threads get no real-time scheduling";
  EXPECT_EQ(run.mSingleton, TThreadCommunicator::Instance());
  // No name was passed, so the thread bears its role's name; the second thread below brings its
  // own.
  EXPECT_STREQ(run.mName, "FILE");
  EXPECT_FALSE(instance.Manager().IsRoleActive(kThreadRoleFile)) << "unregistered at its end";

  TStartedRun low;
  const TThreadId lowId =
      StartThread(&RecordThread, &low, kThreadRoleNone, kThreadPriorityLowest, "Velmora Preload");
  ASSERT_TRUE(WaitForThreadEnd(lowId));
  EXPECT_EQ(low.mRole, -1);
  EXPECT_EQ(low.mNice, 19);
  EXPECT_STREQ(low.mName, "Velmora Preload");
}

TEST(ThreadManagerTest, RealTimePriorityOrOneLogLine) {
  TFoundationInstance instance;
  TLogCapture log;
  int policies[2] = {-1, -1};
  // Two starts, because one refusal could not show whether a second one logs again.
  for (int& policy : policies) {
    TStartedRun run;
    const TThreadId id =
        StartThread(&RecordThread, &run, kThreadRoleNone, kThreadPriorityTimeCritical);
    ASSERT_TRUE(WaitForThreadEnd(id));
    policy = run.mPolicy;
  }
  // Real-time where the system allows it, otherwise normal scheduling and
  // at most one line about it in the whole process.
  EXPECT_EQ(policies[0], policies[1]);
  if (policies[0] == SCHED_FIFO) {
    EXPECT_TRUE(log.Taken().empty());
  } else {
    EXPECT_EQ(policies[0], SCHED_OTHER);
    // None is fine too: an earlier thread in this process may already have used up the one line.
    EXPECT_LE(log.Taken().size(), 1u);
  }
}

TEST(StackArrayTest, AlignsAndRefusesMissingMemory) {
  // The worst start: one byte past an aligned address.
  alignas(16) unsigned char memory[StackArraySize(4) + 1];
  TStackArray<double> array(4);
  array.Attach(memory + 1);
  // Attach has to move the start up from memory + 1 to an aligned address; the next check makes
  // sure that the four doubles still end inside the buffer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(array.Data()) % kStackArrayAlignment, 0u);
  EXPECT_LE(reinterpret_cast<unsigned char*>(array.Data() + 4), memory + sizeof(memory));
  // No elements need no memory, so null is accepted here, while the array of four must throw.
  TStackArray<double> empty(0);
  EXPECT_NO_THROW(empty.Attach(nullptr));
  EXPECT_THROW(array.Attach(nullptr), TReadableException);
}

}  // namespace velmora
