#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/threads/Singleton.h"
#include "foundation/threads/Thread.h"
#include "gui/views/Dialog.h"

namespace velmora {

class TButton;
class TProgressBar;
class TProgressDialog;

// What the work of a progress dialog is asked to do.
enum TProgressPhase : int32_t {
  // Before the worker starts, in the GUI role.
  kProgressPhaseBegin = 0,
  // The work itself, in the dialog's own thread.
  kProgressPhaseWork = 1,
  // Cancel was pressed (or a newer dialog replaced this one), GUI role: the
  // work should stop soon; the dialog waits for it.
  kProgressPhaseCancel = 2,
  // The work ended without a cancel, GUI role; the dialog closes after.
  kProgressPhaseEnd = 3
};

// The current progress dialog, taken before a new one becomes current.
class TProgressDialogBefore {
 protected:
  TProgressDialogBefore();
  TProgressDialog* mpBefore;
};

// Runs one long piece of work in a thread of its own while a small dialog
// shows a status text, a bar and Cancel. At most one is current per
// instance: a new one cancels the one before. The caller keeps no duty;
// the dialog lives while its window, its worker or a caller holds it.
class TProgressDialog : private TProgressDialogBefore,
                        public TGloballyAccessible<TProgressDialog>,
                        public TDialog {
 public:
  using TWork = std::function<void(TProgressPhase phase)>;
  // 0 to 1, or below 0 while the work cannot be cancelled (busy bar).
  using TProgressGetter = std::function<float()>;
  using TStatusText = std::function<TString()>;
  // What starts the worker; StartThread unless a test put another.
  using TThreadStarter = TThreadId (*)(TThreadFunction function, void* data, TThreadRole role,
                                       int32_t priorityLevel, const char* name);

  // Opens the dialog and starts the work.
  TProgressDialog(const TString& title, const TWork& work, const TProgressGetter& progress,
                  const TStatusText& statusText);
  ~TProgressDialog() override;

  // The Cancel button's handler: phase 2, then waits for the work (the
  // window keeps painting) and closes. Nothing once cancelled.
  void Cancel();
  // Runs the dialog modally until it closed. A run that ends while the
  // work goes on cancels it (the host closes the editor), unless no window
  // could be shown: then it waits for the work as a plain call would.
  // Either way the end's commands (phase 3, and what the work posted to
  // the GUI role) have run when it returns.
  void RunUntilDone();

  bool IsRunning() const { return mRunning.load(std::memory_order_acquire); }
  bool IsCancelled() const { return mCancelled.load(std::memory_order_acquire); }
  TProgressBar* ProgressBar() const { return mpProgressBar.Get(); }
  TButton* CancelButton() const { return mpCancelButton.Get(); }
  TString StatusText() const { return mStatusText ? mStatusText() : TString(); }

  // Ends the work's phases: phase 3 unless cancelled, then the window.
  void Finish();

  void OnDestroy() override;

  static void SetThreadStarter(TThreadStarter starter);

 private:
  static uint32_t WorkerEntry(void* data);
  void RunWork();
  void OnProgressTimer();
  bool CanCancel() const;
  void WaitForWork();
  void StopProgressTimer();

  TWork mWork;
  TProgressGetter mProgressGetter;
  TStatusText mStatusText;
  TPtr<TProgressBar> mpProgressBar;
  TPtr<TButton> mpCancelButton;
  // Written by one side and read by the other: release on write, acquire
  // on read, so that the cancel wait sees the end of the work.
  std::atomic<bool> mRunning{true};
  std::atomic<bool> mCancelled{false};
  TThreadId mThread = 0;
  bool mTimerRunning = false;
};

}  // namespace velmora
