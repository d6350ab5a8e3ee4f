/*
 * Delays MIDI messages on a time-critical thread: a hand-over command counts itself as pending
 * when built and, when run, puts its send command into a scheduler that the thread keeps
 * advancing. What the server shares with the thread sits in a separate reference counted state, so
 * the thread may outlive the server. The scheduler has no lock and belongs to the serving thread
 * until that has ended; other threads go by the atomics and the wake signal. Destruction clears
 * the run flag first, then waits for the loop to finish, then for the thread itself.
 */
#include "audio_io/midi/MidiServer.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>

#include "foundation/system/Log.h"
#include "foundation/threads/CommandScheduler.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

class TMidiServer::TState : public TReferenceCountable {
 public:
  explicit TState(TMidiClock* clock)
      : mpClock(clock ? clock : &SystemMidiClock()), mStartMs(mpClock->NowMs()), mpScheduler(new TCommandScheduler) {}

  // Dies wherever its last holder lets it go.
  bool DeleteInGuiThread() const override { return false; }

  int64_t NowUnits() const { return MillisecondsToUnits(mpClock->NowMs() - mStartMs); }

  // Sends what is due before now.
  void Advance() {
    mpScheduler->AdvanceTo(NowUnits());
    // Mirrors the scheduler's emptiness for HasWork and Wake, which may run on threads that must
    // not touch the scheduler.
    mHasScheduled.store(!mpScheduler->IsEmpty());
  }

  TMidiClock* mpClock;
  double mStartMs;
  TPtr<TCommandScheduler> mpScheduler;  // touched by the serving thread only
  std::atomic<int64_t> mPending{0};
  TWakeSignal mWake;
  std::atomic<bool> mAlive{false};
  std::atomic<bool> mKeepRunning{true};
  std::atomic<bool> mHasScheduled{false};
};

namespace {

// The double of 0.1f lies slightly above 0.1, so this factor is slightly below 10 and truncation
// costs a unit: 10 ms become 99 units, not 100.
constexpr double kUnitsPerMs = 1.0 / double(0.1f);
constexpr double kShutdownTimeoutMs = 1000.0;
constexpr int kShutdownPollMs = 5;
constexpr int kWakeIntervalMs = 1;

// The state the calling thread serves, on a server's thread.
thread_local const TReferenceCountable* tServedState = nullptr;

}  // namespace

// ---- commands

TQueMidiServerCommand::TQueMidiServerCommand(TMidiServer* server, TSendMidiCommand* send)
    : mpServer(server), mpSendCommand(send) {
  mpServer->mpState->mPending.fetch_add(1);
}

TQueMidiServerCommand::TQueMidiServerCommand(TMidiServer* server, TSendMidiSysexCommand* send)
    : mpServer(server), mpSendSysexCommand(send) {
  mpServer->mpState->mPending.fetch_add(1);
}

TQueMidiServerCommand::~TQueMidiServerCommand() {
  // Schedule has already discounted a command that ran; subtracting twice would hide another one's
  // pending hand-over.
  if (!mExecuted) {
    mpServer->mpState->mPending.fetch_sub(1);
  }
}

void TQueMidiServerCommand::Execute() {
  if (mExecuted) {
    return;
  }
  mExecuted = true;
  if (mpSendCommand) {
    mpServer->Schedule(mpSendCommand.Get(), mpSendCommand->DelayMs());
  } else {
    mpServer->Schedule(mpSendSysexCommand.Get(), mpSendSysexCommand->DelayMs());
  }
}

// ---- TMidiServer

TMidiServer::TMidiServer(TMidiClock* clock, bool startThread) : mpState(new TState(clock)) {
  if (!startThread) {
    return;
  }
  // The thread's own reference on the shared state.
  mpState->AddReference();
  mThread = StartThread(&ThreadMain, mpState.Get(), kThreadRoleMidiServer, kThreadPriorityTimeCritical);
  // Without a thread, ThreadMain never gives its reference back, so it is dropped here.
  if (mThread == 0) {
    mpState->ReleaseReference();
  }
}

TMidiServer::~TMidiServer() {
  TState& state = *mpState;
  state.mKeepRunning.store(false);
  // On the serving thread the wait below would be for its own end and could only time out.
  if (tServedState == &state) {
    // Ends after this pass and drops the rest itself.
    return;
  }
  const double start = state.mpClock->NowMs();
  // The flag is also false when the thread has not reached its loop yet; the wait for its end
  // below covers that case.
  while (state.mAlive.load()) {
    if (state.mpClock->NowMs() - start > kShutdownTimeoutMs) {
      TLog::Log("MIDI", "Timeout while waiting for the MIDI server to shut down!!");
      // The thread keeps the state until it ends.
      return;
    }
    state.mWake.Signal();
    state.mpClock->Pause(kShutdownPollMs);
  }
  // The loop is left; the scheduler is the thread's until it has ended.
  if (mThread != 0 && !WaitForThreadEnd(mThread, int(kShutdownTimeoutMs))) {
    TLog::Log("MIDI", "Timeout while waiting for the MIDI server to shut down!!");
    return;
  }
  state.mpScheduler->Clear();
}

int64_t TMidiServer::MillisecondsToUnits(double ms) {
  const double units = ms * kUnitsPerMs;
  // The negated test sends NaN to 0 together with zero and negative times.
  if (!(units > 0.0)) {
    return 0;
  }
  if (units >= double(std::numeric_limits<int64_t>::max())) {
    return std::numeric_limits<int64_t>::max();
  }
  return int64_t(units);
}

void TMidiServer::Schedule(TCommand* sendCommand, float delayMs) {
  TState& state = *mpState;
  // Brings the scheduler up to now first, so that the delay does not count from the last pass.
  state.Advance();
  const int64_t units = MillisecondsToUnits(delayMs);
  const int32_t delay = units > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                    : int32_t(units);
  state.mpScheduler->Schedule(sendCommand, delay);
  state.mHasScheduled.store(!state.mpScheduler->IsEmpty());
  // Lowered only after mHasScheduled is set: HasWork reads the two in this same order and so finds
  // no gap in the middle of a hand-over.
  state.mPending.fetch_sub(1);
}

bool TMidiServer::HasWork() const { return mpState->mPending.load() > 0 || mpState->mHasScheduled.load(); }

void TMidiServer::Wake() {
  TState& state = *mpState;
  if (state.mKeepRunning.load() && state.mAlive.load() && state.mHasScheduled.load()) {
    state.mWake.Signal();
  }
}

void TMidiServer::Serve() {
  ProcessPendingCommands();
  mpState->Advance();
}

int64_t TMidiServer::PendingHandOvers() const { return mpState->mPending.load(); }

int64_t TMidiServer::CurrentUnits() const { return mpState->NowUnits(); }

uint32_t TMidiServer::ThreadMain(void* data) {
  TState* state = static_cast<TState*>(data);
  tServedState = state;
  state->mAlive.store(true);
  while (state->mKeepRunning.load()) {
    ProcessPendingCommands();
    state->Advance();
    state->mWake.Wait(kWakeIntervalMs);
  }
  // What is not yet due goes unsent; the scheduler is this thread's.
  state->mpScheduler->Clear();
  // Cleared after the last use of the scheduler. The release that follows may delete the state, so
  // nothing may touch it afterwards.
  state->mAlive.store(false);
  state->ReleaseReference();
  return 0;
}

}  // namespace velmora
