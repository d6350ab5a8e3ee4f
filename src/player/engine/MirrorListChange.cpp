#include "player/engine/MirrorListChange.h"

#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

class TLinkCommand : public TCommand {
 public:
  explicit TLinkCommand(std::function<void()> link) : mLink(std::move(link)) {}

  void Execute() override {
    if (mLinked) {
      // Back in the GUI role: dying here frees what the link let go.
      return;
    }
    mLinked = true;
    mLink();
    if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
      communicator->PostCommand(kThreadRoleGui, this);
    }
  }

 private:
  std::function<void()> mLink;
  bool mLinked = false;
};

}  // namespace

void LinkInAudioRole(std::function<void()> link) {
  TThreadManager* threads = TThreadManager::Instance();
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!threads || !communicator || threads->IsCurrentThread(kThreadRoleAudio)) {
    link();
    return;
  }
  const TPtr<TCommand> command(new TLinkCommand(std::move(link)));
  if (!command) {
    // No pool serves this thread: the arguments were never taken.
    link();
    return;
  }
  communicator->PostCommand(kThreadRoleAudio, command.Get());
}

}  // namespace velmora
