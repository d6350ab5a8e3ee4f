/*
 * Runs a work function in a worker thread behind a small dialog, and calls the same function with
 * other phases for begin, cancel and end. The constructor runs the begin phase, starts the worker
 * and then builds the window; the worker posts commands to the GUI role for errors and for the
 * close. The atomic flags mRunning and mCancelled are shared by both sides and decide whether a
 * wait goes on and whether the end phase runs. References keep the dialog alive for the worker,
 * the queued commands and the methods that wait.
 */
#include "gui/widgets/ProgressDialog.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "foundation/application/TimerDispatcher.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/widgets/ProgressBar.h"

namespace velmora {

namespace {

constexpr int32_t kMinimumContentWidth = 300;
constexpr int32_t kMaximumContentWidth = 800;
constexpr int32_t kContentHeight = 52;
// Room around the status text: margins, the button and the spacing.
constexpr int32_t kStatusTextRoom = 82;
constexpr int32_t kProgressTimerMs = 100;
// The cancel wait's poll of the work.
constexpr int kCancelPollMs = 10;

std::atomic<TProgressDialog::TThreadStarter> gThreadStarter{&StartThread};

void PostToGui(TCommand* command) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (communicator && command) communicator->PostCommand(kThreadRoleGui, command);
}

// Phase 3 and the window's end, in the GUI role after the work ended.
class TProgressDialogCloseCommand : public TCommand {
 public:
  explicit TProgressDialogCloseCommand(TProgressDialog* dialog) : mpDialog(dialog) {}
  void Execute() override { mpDialog->Finish(); }

 private:
  // Holds the dialog until the command has run, since the worker drops its own reference soon
  // after posting.
  TPtr<TProgressDialog> mpDialog;
};

// The window of a dialog that is never shown.
class TProgressDialogDestroyCommand : public TCommand {
 public:
  explicit TProgressDialogDestroyCommand(TProgressDialog* dialog) : mpDialog(dialog) {}
  void Execute() override { mpDialog->Destroy(); }

 private:
  TPtr<TProgressDialog> mpDialog;
};

// The text of what ended the work, shown in the GUI role: from the worker
// it would only reach the log.
class TProgressDialogErrorCommand : public TCommand {
 public:
  explicit TProgressDialogErrorCommand(const TString& text) : mText(text) {}
  void Execute() override { ShowMessage(mText, kErrorMessage); }

 private:
  TString mText;
};

}  // namespace

// This base comes first in the class's base list, so it reads the current instance before
// TGloballyAccessible is constructed for the new dialog.
TProgressDialogBefore::TProgressDialogBefore()
    : mpBefore(TGloballyAccessible<TProgressDialog>::Instance()) {}

void TProgressDialog::SetThreadStarter(TThreadStarter starter) {
  // Null puts StartThread back, so the stored pointer can be called without a check.
  gThreadStarter.store(starter ? starter : &StartThread);
}

TProgressDialog::TProgressDialog(const TString& title, const TWork& work,
                                 const TProgressGetter& progress, const TStatusText& statusText)
    : TDialog(nullptr, kModalDialogKind, 4, true),
      mWork(work),
      mProgressGetter(progress),
      mStatusText(statusText),
      mpProgressBar(new TProgressBar()) {
  SetButtonHandlers([] {}, 0,
                    [this] {
                      if (CanCancel()) Cancel();
                    },
                    0);
  // A newer dialog replaces the one before: its work ends first.
  if (mpBefore && mpBefore->HasHandle()) {
    // Cancel pumps messages while it waits, so the old dialog needs a reference of its own here.
    const TPtr<TProgressDialog> before(mpBefore);
    before->Cancel();
  }
  mpBefore = nullptr;
  mWork(kProgressPhaseBegin);

  // The worker's own reference, dropped when its run ends.
  AddReference();
  mThread = gThreadStarter.load()(&TProgressDialog::WorkerEntry, this, kThreadRoleGuiIdle,
                                  kThreadPriorityNormal, "Progress");
  const bool started = mThread != 0;
  if (!started) {
    ShowMessage(
        ExpandProductMacros(TString(u"Failed to create a new thread for the progress dialog.")),
        kErrorMessage);
    // With no worker, mRunning would stay true and a wait would never end. Being cancelled also
    // makes a later Cancel return at once and keeps the end phase from running.
    mCancelled.store(true, std::memory_order_release);
    mRunning.store(false, std::memory_order_release);
  }

  // A status text 300 wide gives 382; one of 100 would give 182 and is raised to 300.
  const int32_t width =
      std::clamp(TextWidthInRole(StatusText(), TFontRole::kStandard) + kStatusTextRoom,
                 kMinimumContentWidth, kMaximumContentWidth);
  const TSurfaceSize windowSize = SetupFrame(title, TSurfaceSize{width, kContentHeight});
  TDialogBackgroundView* content = ContentView();
  auto* status = new TConstLinkedViewValue<TString>(
      content, TLinkedGetter<TString>(this, &TProgressDialog::StatusText));
  TPtr<TTextView> statusView(new TTextView(*status, kTextColorBody, 0));
  statusView->SetPosition(8, 8);
  statusView->SetSize(width - 16, 14);
  content->AddChild(statusView);
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(0);
  row->SetSpacing(8, 0);
  row->SetPosition(8, 26);
  mpProgressBar->SetSize(width - 74, 18);
  row->AddChild(mpProgressBar);
  mpCancelButton = new TButton();
  mpCancelButton->SetCaption(ExpandProductMacros(TString(u"Cancel")));
  mpCancelButton->SetSize(50, 18);
  mpCancelButton->SetEnabledCallback([this] { return CanCancel(); });
  mpCancelButton->SetClickedCallback([this] { Cancel(); });
  row->AddChild(mpCancelButton);
  content->AddChild(row);

  // The work may already have ended by now; then the window is not set up and a command destroys
  // the dialog instead.
  if (IsRunning() && started) {
    SetupWindow(windowSize, false);
  } else {
    PostToGui(new TProgressDialogDestroyCommand(this));
  }
  // No worker will drop the reference taken above, so it is given back here, after the destroy
  // command has taken its own.
  if (!started) ReleaseReference();

  if (TTimerDispatcher* timers = TTimerDispatcher::Instance()) {
    timers->AddTimer(TTimerDispatcher::TCallback(this, &TProgressDialog::OnProgressTimer),
                     kProgressTimerMs);
    mTimerRunning = true;
  }
}

TProgressDialog::~TProgressDialog() { StopProgressTimer(); }

void TProgressDialog::StopProgressTimer() {
  // Both OnDestroy and the destructor come here; the flag makes the second call do nothing.
  if (!mTimerRunning) return;
  mTimerRunning = false;
  if (TTimerDispatcher* timers = TTimerDispatcher::Instance()) {
    timers->RemoveTimer(TTimerDispatcher::TCallback(this, &TProgressDialog::OnProgressTimer));
  }
}

void TProgressDialog::OnDestroy() {
  StopProgressTimer();
  TDialog::OnDestroy();
}

void TProgressDialog::OnProgressTimer() {
  // The getter is asked while the worker may be running, so what it reads must allow access from
  // both threads.
  if (mProgressGetter) mpProgressBar->SetProgress(mProgressGetter());
}

// Without a getter the work cannot be cancelled from the button. A progress of exactly 0 can.
bool TProgressDialog::CanCancel() const { return mProgressGetter && mProgressGetter() >= 0.0f; }

uint32_t TProgressDialog::WorkerEntry(void* data) {
  auto* dialog = static_cast<TProgressDialog*>(data);
  dialog->RunWork();
  // The reference the constructor took for this run.
  dialog->ReleaseReference();
  return 1;
}

void TProgressDialog::RunWork() {
  mRunning.store(true, std::memory_order_release);
  // Nothing may leave the thread: an escaping exception would end the host.
  try {
    // An exception does not count as a cancel: its text is posted first, then the close command
    // below, and the end phase still runs.
    mWork(kProgressPhaseWork);
  } catch (const TReadableException& exception) {
    PostToGui(new TProgressDialogErrorCommand(exception.Message()));
  } catch (const std::exception& exception) {
    TString text;
    text.FromMultiByte(exception.what());
    PostToGui(new TProgressDialogErrorCommand(text));
  } catch (...) {
    TLog::Log("System", "The work of a progress dialog ended with an unknown exception.");
  }
  // Posted before mRunning falls, so whoever sees the work ended finds the command already queued;
  // RunUntilDone relies on this when it processes the pending commands.
  if (!IsCancelled()) PostToGui(new TProgressDialogCloseCommand(this));
  mRunning.store(false, std::memory_order_release);
}

void TProgressDialog::Finish() {
  const TPtr<TProgressDialog> keep(this);
  // Asked again here, because a cancel can come between the worker's post and this call.
  if (!IsCancelled()) mWork(kProgressPhaseEnd);
  Destroy();
}

void TProgressDialog::WaitForWork() {
  // Waits for the flag, not for the thread itself, in turns of at most 10 ms with the pending
  // messages handled in between.
  while (IsRunning()) {
    WaitForThreadEnd(mThread, kCancelPollMs);
    PumpPendingMessages();
  }
}

void TProgressDialog::Cancel() {
  if (IsCancelled()) return;
  const TPtr<TProgressDialog> keep(this);
  // Set before anything else: messages pumped during the wait can call Cancel again, which then
  // returns at once, and a worker that ends from now on posts no close command.
  mCancelled.store(true, std::memory_order_release);
  // Called while the work phase may still be running in the worker, so the work function must cope
  // with both calls at the same time.
  mWork(kProgressPhaseCancel);
  WaitForWork();
  RequestClose();
}

void TProgressDialog::RunUntilDone() {
  const TPtr<TProgressDialog> keep(this);
  if (HasHandle() && IsVisible()) RunModalKeepingUndoState();
  // Still running here means that the modal run ended early or never took place.
  if (IsRunning()) {
    if (HasHandle()) {
      Cancel();
    } else {
      WaitForWork();
    }
  }
  ProcessPendingCommands();
  Destroy();
}

}  // namespace velmora
