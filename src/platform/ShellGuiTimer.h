#pragma once

#include "foundation/threads/FairLock.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

// All GUI-role work of every instance in the process runs under this one
// lock: the host's calls into an instance (other than the audio calls), the
// entry and the release of instances, and the shells' timer ticks. So GUI
// code never runs on two threads at once. The audio thread never takes it.
// Takers get it in the order they came: a timer whose ticks run back to
// back can't keep a host's call out.
TFairLock& GuiRoleLock();

// Holds the GUI-role lock while the scope lives; the thread knows it holds
// it (IsGuiRoleLockHeld).
class TScopedGuiRoleLock {
 public:
  TScopedGuiRoleLock();
  ~TScopedGuiRoleLock();
  TScopedGuiRoleLock(const TScopedGuiRoleLock&) = delete;
  TScopedGuiRoleLock& operator=(const TScopedGuiRoleLock&) = delete;
};

// Takes the GUI-role lock only when no other thread holds it or waits for
// it at this moment (the calling thread's own holds count as free); Owns
// tells.
class TScopedGuiRoleTryLock {
 public:
  TScopedGuiRoleTryLock();
  ~TScopedGuiRoleTryLock();
  TScopedGuiRoleTryLock(const TScopedGuiRoleTryLock&) = delete;
  TScopedGuiRoleTryLock& operator=(const TScopedGuiRoleTryLock&) = delete;

  bool Owns() const { return mOwns; }

 private:
  bool mOwns;
};

// Whether the calling thread holds the GUI-role lock through a
// TScopedGuiRoleLock (or a TScopedGuiRole, or a timer tick): only then may it
// run GUI-role code. Takes no lock.
bool IsGuiRoleLockHeld();

// Gives up every hold the calling thread has of the GUI-role lock while the
// scope lives and takes them all back at its end, so that other threads'
// GUI-role work runs while this one waits (a modal loop in poll, a stop
// joining a timer thread). Nothing for a thread that holds none.
class TScopedGuiRoleUnlock {
 public:
  TScopedGuiRoleUnlock();
  ~TScopedGuiRoleUnlock();
  TScopedGuiRoleUnlock(const TScopedGuiRoleUnlock&) = delete;
  TScopedGuiRoleUnlock& operator=(const TScopedGuiRoleUnlock&) = delete;

 private:
  int mHolds;
};

// Holds the GUI-role lock and makes the calling thread act as the GUI role
// of its selected instance while the scope lives.
class TScopedGuiRole {
 public:
  TScopedGuiRole();
  TScopedGuiRole(const TScopedGuiRole&) = delete;
  TScopedGuiRole& operator=(const TScopedGuiRole&) = delete;

 private:
  TScopedGuiRoleLock mLock;
  TScopedThreadRole mRole;
};

// What a shell's 10 ms timer calls, on the timer's own thread inside a
// TScopedGuiRole (the client selects its instance first).
class TShellGuiTimerClient {
 public:
  virtual ~TShellGuiTimerClient() = default;
  virtual void OnGuiTimer() = 0;
};

// Starts a thread that wakes every 10 ms and calls the client's OnGuiTimer,
// so that GUI-role work runs even when the host never sends idle calls.
// Starting a running client's timer again does nothing and answers true.
// False when no thread could be started: the client then has no timer, and
// stopping it is harmless.
bool StartShellGuiTimer(TShellGuiTimerClient* client) noexcept;
// Stops the client's timer and waits for its thread; a tick that is under
// way ends first: the caller's holds of the GUI-role lock are given up
// while it waits, so a tick that waits for the lock (a dialog's loop) can
// end. Does nothing for a client without a timer.
void StopShellGuiTimer(TShellGuiTimerClient* client) noexcept;
bool IsShellGuiTimerRunning(TShellGuiTimerClient* client);
// True on a shell timer's thread whose timer is being stopped: loops that
// run inside a tick end then.
bool IsShellGuiTimerStopping();

}  // namespace velmora
