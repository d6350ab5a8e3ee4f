#pragma once

#include <cstdint>

namespace velmora {

// The loops that take the X events of the connection outside the shell's
// frames: a window's modal loop (TWindow::RunModal), the frame's pump of
// waiting events and the quit request that ends them. GUI role.

// The clock the loops measure frame periods and time budgets with, in
// milliseconds; null restores the millisecond clock.
using TMessageLoopClock = uint64_t (*)();
void SetMessageLoopClock(TMessageLoopClock clock);

// The calling instance's modal frame period: a whole frame at the GUI
// preferences' frame rate, 50 ms without preferences.
int ModalFramePeriodMs();

// Handles the waiting X events without waiting for more, for at most
// 250 ms. False when a quit was requested (a pending quit request is
// taken), else true.
bool ProcessPendingMessages();

// Waits at most the milliseconds for the connection to bring a key,
// pointer-motion, button or expose event, which stays queued; true when one
// waits. Without a display it only waits.
bool WaitForInputMessage(int milliseconds);

// Ends the innermost loop running (or the next ProcessPendingMessages'
// call) and marks the process as quitting: ProcessPendingMessages answers
// false from then on.
void RequestQuit();
bool IsQuitRequested();

// Makes PumpPendingMessages (the foundation's) run our pump.
void InstallMessagePump();

// For the tests: a fresh process state without a quit request.
void ResetQuitRequestForTesting();

}  // namespace velmora
