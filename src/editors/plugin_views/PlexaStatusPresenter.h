#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/text/String.h"
#include "foundation/threads/Command.h"

namespace velmora {

// What the plug-in's status line does with the messages of its instance:
// errors and warnings open boxes titled with the product name, information
// shows on the line for 10 seconds (again 10 seconds when repeated). Other
// threads' messages come over as a command to the GUI role once the
// application is initialised. The status view owns one, installs it when
// laid out and draws its message; the two drawing hooks are the view's.
class TPlexaStatusPresenter : public TReferenceCountable {
 public:
  static constexpr uint64_t kMessageShowMs = 10000;

  TPlexaStatusPresenter();
  // Gives the instance its default presenter back while this one is it.
  ~TPlexaStatusPresenter() override;

  // Makes this the presenter of the calling instance's messages, and gives
  // the instance its default presenter back.
  void Install();
  void Uninstall();
  bool IsPresenter() const { return mIsPresenter; }

  // The presenter function, with the presenter as its owner.
  static void Present(void* owner, const TString& text, TMessageKind kind);
  void ShowMessage(const TString& text, TMessageKind kind);

  // The status view's refresh: drops a message older than 10 seconds and
  // asks for a redraw when the message changed since the last request.
  void Refresh();
  const TString& Message() const { return mMessage; }
  const TString& ShownMessage() const { return mShownMessage; }

  // Counts the message commands being executed (all instances): their
  // messages wait for the next frame instead of being painted at once.
  static std::atomic<int32_t> sStatusMessageNesting;

 protected:
  // The view draws the message with its next frame, or at once.
  virtual void Invalidate() {}
  virtual void PaintNow() {}

 private:
  TString mMessage;
  TString mShownMessage;
  // On the frame loop's clock.
  uint64_t mMessageStartMs = 0;
  bool mIsPresenter = false;
};

// A message of another thread, shown by the presenter in the GUI role.
class TPlexaStatusViewMessageCommand : public TCommand {
 public:
  TPlexaStatusViewMessageCommand(TPlexaStatusPresenter* presenter, const TString& text,
                                 TMessageKind kind);
  void Execute() override;

 private:
  TPtr<TPlexaStatusPresenter> mpPresenter;
  TString mMessage;
  TMessageKind mKind;
};

}  // namespace velmora
