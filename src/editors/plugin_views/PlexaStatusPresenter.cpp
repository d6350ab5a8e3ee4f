/*
 * Routes an instance's messages to boxes or to the status line. Text from a thread outside the GUI
 * role is posted as a command, whose Execute comes back through ShowMessage on the GUI side. There
 * errors and warnings open a box, and other kinds become the current line, which Refresh later
 * expires.
 */
#include "editors/plugin_views/PlexaStatusPresenter.h"

#include "editors/plugin_views/PlexaViewsHost.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

std::atomic<int32_t> TPlexaStatusPresenter::sStatusMessageNesting{0};

TPlexaStatusPresenter::TPlexaStatusPresenter() = default;

TPlexaStatusPresenter::~TPlexaStatusPresenter() { Uninstall(); }

void TPlexaStatusPresenter::Uninstall() {
  if (mIsPresenter) {
    // Guarded by the flag, so a second call, such as the destructor's after an earlier Uninstall,
    // does nothing.
    ClearStatusViewMessagePresenter(this, &Present);
    mIsPresenter = false;
  }
}

void TPlexaStatusPresenter::Install() {
  mIsPresenter = true;
  SetStatusViewMessagePresenter(this, &Present);
}

void TPlexaStatusPresenter::Present(void* owner, const TString& text, TMessageKind kind) {
  static_cast<TPlexaStatusPresenter*>(owner)->ShowMessage(text, kind);
}

void TPlexaStatusPresenter::ShowMessage(const TString& text, TMessageKind kind) {
  if (!InThreadRole(kThreadRoleGui)) {
    // Takes no lock and, with the command from the thread's pool and the
    // text shared, allocates nothing.
    TThreadCommunicator* communicator = TThreadCommunicator::Instance();
    if (PlexaViewsHost().IsApplicationInitialized() && communicator) {
      if (TCommand* command = new TPlexaStatusViewMessageCommand(this, text, kind)) {
        communicator->PostCommand(kThreadRoleGui, command);
      }
    }
    return;
  }
  if (kind == kErrorMessage || kind == kWarningMessage) {
    const TString title = ExpandProductMacros(TString(u"$MProductString"));
    if (kind == kErrorMessage) {
      ShowErrorMessage(text, title);
    } else {
      ShowWarningMessage(text, title);
    }
    return;
  }
  TString line = text;
  // Flattened before the comparison below, because mMessage holds the flattened form; a repeated
  // multi-line text would otherwise never match.
  line.LineBreaksToSpaces();
  // Set before the early return, so a repeat restarts the display time without a repaint.
  mMessageStartMs = PlexaViewsHost().NowMs();
  if (line == mMessage) {
    return;
  }
  mMessage = line;
  if (sStatusMessageNesting.load() != 0) {
    Invalidate();
  } else {
    PaintNow();
  }
}

void TPlexaStatusPresenter::Refresh() {
  // The message goes only once more than kMessageShowMs has passed: it stays at 10000 ms and is
  // dropped at 10001.
  if (!mMessage.IsEmpty() && PlexaViewsHost().NowMs() - mMessageStartMs > kMessageShowMs) {
    mMessage = TString();
  }
  if (mMessage != mShownMessage) {
    mShownMessage = mMessage;
    Invalidate();
  }
}

TPlexaStatusViewMessageCommand::TPlexaStatusViewMessageCommand(TPlexaStatusPresenter* presenter,
                                                               const TString& text,
                                                               TMessageKind kind)
    : mpPresenter(presenter), mMessage(text), mKind(kind) {}

void TPlexaStatusViewMessageCommand::Execute() {
  ++TPlexaStatusPresenter::sStatusMessageNesting;
  // Lowers the count on every way out of Execute, so later direct messages paint at once again.
  TScopeExit lower([] { --TPlexaStatusPresenter::sStatusMessageNesting; });
  mpPresenter->ShowMessage(mMessage, mKind);
}

}  // namespace velmora
