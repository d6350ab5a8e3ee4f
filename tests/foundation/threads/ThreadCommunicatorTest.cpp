#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/memory/MemoryHooks.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/FoundationInstance.h"
#include "foundation/threads/LogCapture.h"
#include "foundation/threads/Thread.h"

namespace velmora {

namespace {

class TCountedCommand : public TCommand {
 public:
  explicit TCountedCommand(bool fail) : mFail(fail) {}
  ~TCountedCommand() override { ++sFreed; }
  void Execute() override {
    ++sRan;
    if (mFail) throw std::runtime_error("failing command");
  }
  bool mFail;
  static inline int sRan = 0;
  static inline int sFreed = 0;
};

class TThreadCommunicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TCountedCommand::sRan = 0;
    TCountedCommand::sFreed = 0;
  }

  // Posts a command that appends `id` to mRan, as the given sender role.
  void PostAs(TThreadRole sender, TThreadRole receiver, int id) {
    TScopedThreadRole role(sender);
    mInstance.Communicator().PostCommand(receiver, Recorder(id));
  }
  TCommand* Recorder(int id) {
    return MakeCommand([this, id] {
      std::lock_guard<std::mutex> lock(mMutex);
      mRan.push_back(id);
    });
  }
  void ProcessAs(TThreadRole receiver) {
    TScopedThreadRole role(receiver);
    mInstance.Communicator().ProcessCommands();
  }
  std::vector<int> Ran() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRan;
  }

  TFoundationInstance mInstance;
  std::mutex mMutex;
  std::vector<int> mRan;
};

TEST_F(TThreadCommunicatorTest, QueueOrder) {
  // Posts from several senders to the Audio role: each queue runs in
  // posting order, the queues in sender order, the role-less senders last.
  struct TPost {
    TThreadRole mSender;
    int mId;
  };
  const TPost posts[] = {{kThreadRoleNone, 1}, {kThreadRoleGui, 2},  {kThreadRoleMidi, 3},
                         {kThreadRoleGui, 4},  {kThreadRoleNone, 5}, {kThreadRoleAudio, 6},
                         {kThreadRoleFile, 7}, {kThreadRoleMidi, 8}};
  for (const TPost& post : posts) PostAs(post.mSender, kThreadRoleAudio, post.mId);
  // An audio worker posts like a thread without a role.
  const int32_t index = mInstance.Index();
  std::thread([&] {
    TScopedInstanceContext context(index);
    TThreadManager::Instance()->RegisterAudioSlaveThread();
    mInstance.Communicator().PostCommand(kThreadRoleAudio, Recorder(9));
    TThreadManager::Instance()->UnregisterAudioSlaveThread();
  }).join();

  ProcessAs(kThreadRoleGui);
  EXPECT_TRUE(Ran().empty()) << "the GUI role has nothing queued";
  ProcessAs(kThreadRoleAudio);
  EXPECT_EQ(Ran(), (std::vector<int>{3, 8, 6, 2, 4, 7, 1, 5, 9}));

  // A thread without a role processes nothing.
  PostAs(kThreadRoleGui, kThreadRoleAudio, 10);
  ProcessAs(kThreadRoleNone);
  EXPECT_EQ(Ran().size(), 9u);
  ProcessAs(kThreadRoleAudio);
  EXPECT_EQ(Ran().back(), 10);
}

TEST_F(TThreadCommunicatorTest, ScopeTakingARoleRunsExactlyThatRolesCommands) {
  // Each role gets a command; a scope's entry runs its role's command and
  // no other, and nothing for a scope holding no role.
  for (TThreadRole receiver : kThreadRoles) PostAs(kThreadRoleGui, receiver, receiver);
  {
    TScopedThreadRole none(kThreadRoleNone);
    ProcessPendingCommands(none);
  }
  EXPECT_TRUE(Ran().empty());
  for (TThreadRole role : kThreadRoles) {
    mRan.clear();
    TScopedThreadRole scope(role);
    ProcessPendingCommands(scope);
    EXPECT_EQ(Ran(), std::vector<int>{role}) << ThreadRoleName(role);
  }
  // While the thread system is stopped no scope holds a role: the audio
  // role's commands wait for a thread that does.
  mRan.clear();
  PostAs(kThreadRoleGui, kThreadRoleAudio, 10);
  gThreadSystemRunning.store(false);
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    EXPECT_FALSE(audio.Holds());
    ProcessPendingCommands(audio);
  }
  gThreadSystemRunning.store(true);
  EXPECT_TRUE(Ran().empty());
  ProcessAs(kThreadRoleAudio);
  EXPECT_EQ(Ran(), std::vector<int>{10});
}

TEST_F(TThreadCommunicatorTest, PostingToNoRoleDoesNothing) {
  auto* command = new TCountedCommand(false);
  TPtr<TCommand> hold(command);
  mInstance.Communicator().PostCommand(kThreadRoleNone, command);
  mInstance.Communicator().PostCommand(kThreadRoleCount, command);
  mInstance.Communicator().PostCommand(kThreadRoleAudio, nullptr);
  EXPECT_EQ(command->ReferenceCount(), 1);
  for (TThreadRole role : kThreadRoles) ProcessAs(role);
  EXPECT_EQ(TCountedCommand::sRan, 0);
  EXPECT_EQ(TCountedCommand::sFreed, 0);
}

TEST_F(TThreadCommunicatorTest, ThrowingCommandIsDroppedAndTheNextRuns) {
  TLogCapture log;
  mInstance.Communicator().PostCommand(kThreadRoleFile, new TCountedCommand(true));
  mInstance.Communicator().PostCommand(kThreadRoleFile, new TCountedCommand(false));
  ProcessAs(kThreadRoleFile);
  EXPECT_EQ(TCountedCommand::sRan, 2);
  EXPECT_EQ(TCountedCommand::sFreed, 2);
  EXPECT_EQ(log.Taken(), std::vector<std::string>{"Commands: A command failed: failing command"});
}

TEST_F(TThreadCommunicatorTest, HeldQueuesWaitForTheirRelease) {
  TThreadCommunicator& communicator = mInstance.Communicator();
  communicator.HoldQueue(kThreadRoleGui, kThreadRoleAudio);
  EXPECT_TRUE(communicator.IsQueueHeld(kThreadRoleGui, kThreadRoleAudio));
  EXPECT_FALSE(communicator.IsQueueHeld(kThreadRoleMidi, kThreadRoleAudio));
  EXPECT_FALSE(communicator.IsQueueHeld(kThreadRoleNone, kThreadRoleAudio));
  PostAs(kThreadRoleGui, kThreadRoleAudio, 1);
  PostAs(kThreadRoleMidi, kThreadRoleAudio, 2);
  PostAs(kThreadRoleGui, kThreadRoleAudio, 3);
  ProcessAs(kThreadRoleAudio);
  EXPECT_EQ(Ran(), std::vector<int>{2});
  // Waiting for a held queue returns at once; the audio role has no thread
  // but nothing runs in its place.
  communicator.WaitUntilProcessed(kThreadRoleAudio);
  EXPECT_EQ(Ran(), std::vector<int>{2});
  communicator.UnholdQueue(kThreadRoleGui, kThreadRoleAudio);
  ProcessAs(kThreadRoleAudio);
  EXPECT_EQ(Ran(), (std::vector<int>{2, 1, 3}));

  // A scoped hold covers every outgoing queue of the sender.
  {
    TScopedCommandHold hold(kThreadRoleGui);
    for (TThreadRole receiver : kThreadRoles) {
      EXPECT_TRUE(communicator.IsQueueHeld(kThreadRoleGui, receiver));
    }
    PostAs(kThreadRoleGui, kThreadRoleFile, 4);
    ProcessAs(kThreadRoleFile);
    EXPECT_EQ(Ran().size(), 3u);
  }
  EXPECT_FALSE(communicator.IsQueueHeld(kThreadRoleGui, kThreadRoleFile));
  ProcessAs(kThreadRoleFile);
  EXPECT_EQ(Ran().back(), 4);
}

TEST_F(TThreadCommunicatorTest, CommandPostedToItsOwnRoleRunsAtTheNextCall) {
  TThreadCommunicator& communicator = mInstance.Communicator();
  auto postOnward = [&](TThreadRole sender) {
    TScopedThreadRole role(sender);
    communicator.PostCommand(kThreadRoleFile, MakeCommand([&] {
      mRan.push_back(1);
      communicator.PostCommand(kThreadRoleFile, Recorder(2));
    }));
  };
  // Queue [FILE][FILE] was taken before [FILE Preload][FILE] ran.
  postOnward(kThreadRoleFilePreload);
  ProcessAs(kThreadRoleFile);
  EXPECT_EQ(Ran(), std::vector<int>{1});
  ProcessAs(kThreadRoleFile);
  EXPECT_EQ(Ran(), (std::vector<int>{1, 2}));
  // From the GUI queue, which runs before [FILE][FILE] is taken, the new
  // command still runs in the same call.
  mRan.clear();
  postOnward(kThreadRoleGui);
  ProcessAs(kThreadRoleFile);
  EXPECT_EQ(Ran(), (std::vector<int>{1, 2}));
}

TEST_F(TThreadCommunicatorTest, CallbacksFrameEachBatch) {
  TThreadCommunicator& communicator = mInstance.Communicator();
  struct TContext {
    std::vector<int>* mRan;
  } context{&mRan};
  communicator.SetProcessingCallbacks(
      kThreadRoleFile, [](void* c) { static_cast<TContext*>(c)->mRan->push_back(-1); },
      [](void* c) { static_cast<TContext*>(c)->mRan->push_back(-2); }, &context);
  ProcessAs(kThreadRoleFile);
  EXPECT_TRUE(Ran().empty()) << "no batch, no callbacks";
  PostAs(kThreadRoleGui, kThreadRoleFile, 1);
  PostAs(kThreadRoleNone, kThreadRoleFile, 2);
  ProcessAs(kThreadRoleFile);
  EXPECT_EQ(Ran(), (std::vector<int>{-1, 1, 2, -2}));
  communicator.ClearProcessingCallbacks(kThreadRoleFile);
  PostAs(kThreadRoleGui, kThreadRoleFile, 3);
  ProcessAs(kThreadRoleFile);
  EXPECT_EQ(Ran().back(), 3);
}

// A batch that fails before its commands run leaves them for the next
// call, though nothing new is posted meanwhile.
TEST_F(TThreadCommunicatorTest, CommandsOfAFailedBatchRunAtTheNextCall) {
  TThreadCommunicator& communicator = mInstance.Communicator();
  communicator.SetProcessingCallbacks(
      kThreadRoleAudio, [](void*) { throw std::runtime_error("begin failed"); }, nullptr, nullptr);
  PostAs(kThreadRoleGui, kThreadRoleAudio, 1);
  EXPECT_THROW(ProcessAs(kThreadRoleAudio), std::runtime_error);
  EXPECT_TRUE(Ran().empty());
  communicator.ClearProcessingCallbacks(kThreadRoleAudio);
  ProcessAs(kThreadRoleAudio);
  EXPECT_EQ(Ran(), std::vector<int>{1});
}

TEST_F(TThreadCommunicatorTest, WaiterRunsTheAudioRolesCommandsWhenNoThreadHoldsIt) {
  TThreadManager& manager = mInstance.Manager();
  int32_t roleInside = -2;
  std::thread::id threadInside;
  mInstance.Communicator().PostCommand(kThreadRoleAudio, MakeCommand([&] {
    roleInside = manager.CurrentRole();
    threadInside = std::this_thread::get_id();
  }));
  const auto start = std::chrono::steady_clock::now();
  mInstance.Communicator().WaitUntilProcessed(kThreadRoleAudio);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(roleInside, kThreadRoleAudio) << "run acting as the Audio role";
  EXPECT_EQ(threadInside, std::this_thread::get_id());
  // The millisecond clock may round the 100 ms down a little.
  EXPECT_GE(elapsed, std::chrono::milliseconds(95)) << "the audio thread gets its chance first";
  EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
  EXPECT_TRUE(manager.IsCurrentThread(kThreadRoleGui));
  EXPECT_TRUE(manager.IsRoleActive(kThreadRoleGui));
  EXPECT_FALSE(manager.IsRoleActive(kThreadRoleAudio));
}

TEST_F(TThreadCommunicatorTest, WaiterAndHostAudioThreadNeverRunTheRoleTogether) {
  // The host's audio thread takes the Audio role for each block while the
  // GUI waits for its commands, sometimes running them in its place.
  const int32_t index = mInstance.Index();
  std::atomic<bool> stop{false};
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::atomic<int> done{0};
  std::thread host([&] {
    TScopedInstanceContext context(index);
    while (!stop.load()) {
      TScopedThreadRole none(kThreadRoleNone);
      TScopedThreadRole audio(kThreadRoleAudio);
      TThreadCommunicator::Instance()->ProcessCommands();
    }
  });
  constexpr int kCommands = 30;
  for (int i = 0; i < kCommands; ++i) {
    mInstance.Communicator().PostCommand(kThreadRoleAudio, MakeCommand([&] {
      const int now = ++inside;
      int most = mostInside.load();
      while (now > most && !mostInside.compare_exchange_weak(most, now)) {}
      --inside;
      ++done;
    }));
    mInstance.Communicator().WaitUntilProcessed(kThreadRoleAudio);
    EXPECT_EQ(done.load(), i + 1);
  }
  stop = true;
  host.join();
  EXPECT_EQ(mostInside.load(), 1);
  EXPECT_TRUE(mInstance.Manager().IsCurrentThread(kThreadRoleGui));
}

TEST_F(TThreadCommunicatorTest, WaiterWaitsForAnActiveReceiver) {
  // A FILE thread drains its queues until told to stop.
  std::atomic<bool> stop{false};
  TThreadEvent ready;
  struct TLoop {
    std::atomic<bool>* mStop;
    TThreadEvent* mReady;
  } loop{&stop, &ready};
  const TThreadId file = StartThread(
      [](void* data) -> uint32_t {
        auto* l = static_cast<TLoop*>(data);
        l->mReady->Signal();
        while (!l->mStop->load()) {
          TThreadCommunicator::Instance()->ProcessCommands();
          std::this_thread::yield();
        }
        return 0;
      },
      &loop, kThreadRoleFile, kThreadPriorityNormal);
  ASSERT_NE(file, 0u);
  ready.Wait(-1);
  std::thread::id ranOn;
  mInstance.Communicator().PostCommand(kThreadRoleFile,
                                       MakeCommand([&] { ranOn = std::this_thread::get_id(); }));
  mInstance.Communicator().WaitUntilProcessed(kThreadRoleFile);
  EXPECT_NE(ranOn, std::thread::id());
  EXPECT_NE(ranOn, std::this_thread::get_id());
  stop = true;
  EXPECT_TRUE(WaitForThreadEnd(file));
}

// No thread will take the Audio role (a plug-in's host before its resume):
// the waiter runs the role's commands in its place at once, where it would
// otherwise poll for the role's thread first.
TEST_F(TThreadCommunicatorTest, WithoutAnAudioThreadExpectedItsCommandsRunAtOnce) {
  TThreadCommunicator& communicator = mInstance.Communicator();
  communicator.SetWaitLimits(10000, 20000);
  communicator.SetAudioThreadExpected(false);
  PostAs(kThreadRoleGui, kThreadRoleAudio, 1);
  const auto start = std::chrono::steady_clock::now();
  communicator.WaitUntilProcessed(kThreadRoleAudio);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Ran(), std::vector<int>{1});
  communicator.SetAudioThreadExpected(true);
}

TEST_F(TThreadCommunicatorTest, TimedOutWaitLogsItsText) {
  TLogCapture log;
  mInstance.Communicator().SetWaitLimits(30, 100);
  // Some thread holds the FILE role but never drains it.
  std::atomic<bool> release{false};
  TThreadEvent holding;
  const int32_t index = mInstance.Index();
  std::thread holder([&] {
    TScopedInstanceContext context(index);
    TScopedThreadRole file(kThreadRoleFile);
    holding.Signal();
    while (!release.load()) std::this_thread::yield();
  });
  holding.Wait(-1);
  PostAs(kThreadRoleGui, kThreadRoleFile, 1);
  mInstance.Communicator().WaitUntilProcessed(kThreadRoleFile);
  EXPECT_EQ(log.Taken(),
            std::vector<std::string>{"Threads: Timeout while waiting for Thread5 to finish its commands!!"});
  EXPECT_TRUE(Ran().empty());
  release = true;
  holder.join();
  ProcessAs(kThreadRoleFile);
  EXPECT_EQ(Ran(), std::vector<int>{1});
}

TEST_F(TThreadCommunicatorTest, ExecuteForInactiveRoleAndWaitForAll) {
  TThreadCommunicator& communicator = mInstance.Communicator();
  TThreadManager& manager = mInstance.Manager();
  int32_t roleInside = -2;
  communicator.PostCommand(kThreadRoleFile, MakeCommand([&] { roleInside = manager.CurrentRole(); }));
  communicator.ExecuteForInactiveRole(kThreadRoleFile);
  EXPECT_EQ(roleInside, kThreadRoleFile);
  EXPECT_TRUE(manager.IsCurrentThread(kThreadRoleGui));

  // For every receiver that has no thread, the GUI runs its queue itself.
  for (TThreadRole receiver : {kThreadRoleMidi, kThreadRoleFile, kThreadRoleFilePreload}) {
    PostAs(kThreadRoleGui, receiver, receiver);
  }
  communicator.WaitUntilAllProcessed(kThreadRoleGui);
  EXPECT_EQ(Ran(), (std::vector<int>{kThreadRoleMidi, kThreadRoleFile, kThreadRoleFilePreload}));
}

// The host's audio thread takes its role without a lock; while the GUI
// runs the Audio role's commands in its place, a block that starts waits
// for them instead of running beside them.
TEST_F(TThreadCommunicatorTest, AudioBlockWaitsForCommandsRunInItsPlace) {
  TThreadCommunicator& communicator = mInstance.Communicator();
  const int32_t index = mInstance.Index();
  std::atomic<bool> entered{false};
  bool enteredDuringRun = false;
  std::thread audio;
  communicator.PostCommand(kThreadRoleAudio, MakeCommand([&] {
    audio = std::thread([&entered, index] {
      TScopedInstanceContext context(index);
      TScopedThreadRole role(kThreadRoleAudio);
      entered = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!entered.load() && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    enteredDuringRun = entered.load();
  }));
  communicator.ExecuteForInactiveRole(kThreadRoleAudio);
  audio.join();
  EXPECT_FALSE(enteredDuringRun);
  EXPECT_TRUE(entered.load());
  EXPECT_FALSE(mInstance.Manager().IsRoleActive(kThreadRoleAudio));
}

TEST_F(TThreadCommunicatorTest, ShutdownRunsEverythingQueued) {
  TThreadCommunicator& communicator = mInstance.Communicator();
  // Within a role the no-role queue comes after the role queues.
  PostAs(kThreadRoleNone, kThreadRoleAudio, 1);
  PostAs(kThreadRoleFile, kThreadRoleAudio, 4);
  // A command that posts another one needs a second pass.
  communicator.PostCommand(kThreadRoleFile, MakeCommand([&] {
    mRan.push_back(2);
    communicator.PostCommand(kThreadRoleMidi, Recorder(3));
  }));
  communicator.ProcessAllAtShutdown();
  EXPECT_EQ(Ran(), (std::vector<int>{4, 1, 2, 3}));
  EXPECT_TRUE(mInstance.Manager().IsCurrentThread(kThreadRoleGui));
}

TEST_F(TThreadCommunicatorTest, LastReferenceOutsideTheGuiRoleDiesInTheGuiRole) {
  struct TDocumentObject : TReferenceCountable {
    ~TDocumentObject() override { *mDeletedInRole = TThreadManager::Instance()->CurrentRole(); }
    int32_t* mDeletedInRole;
  };
  int32_t deletedInRole = -2;
  auto* object = new TDocumentObject;
  object->mDeletedInRole = &deletedInRole;
  TPtr<TDocumentObject> pointer(object);
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    pointer.Reset();
  }
  EXPECT_EQ(deletedInRole, -2) << "handed to the GUI role";
  mInstance.Communicator().ProcessCommands();
  EXPECT_EQ(deletedInRole, kThreadRoleGui);

  // TDecRefCommand drops the reference the poster gave up, in the role it
  // is posted to; a delayer sends a command back to its maker's role.
  auto* second = new TDocumentObject;
  second->mDeletedInRole = &deletedInRole;
  second->AddReference();
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    mInstance.Communicator().PostCommand(kThreadRoleGui, new TDecRefCommand(second));
    mInstance.Communicator().PostCommand(kThreadRoleFile, new TCommandDelayer(Recorder(5)));
  }
  deletedInRole = -2;
  mInstance.Communicator().ProcessCommands();
  EXPECT_EQ(deletedInRole, kThreadRoleGui);
  ProcessAs(kThreadRoleFile);
  EXPECT_TRUE(Ran().empty());
  ProcessAs(kThreadRoleAudio);
  EXPECT_EQ(Ran(), std::vector<int>{5});
}

TEST_F(TThreadCommunicatorTest, LowMemoryWarningIsShownInTheGuiRole) {
  CreateSystemGlobals();
  struct TShown {
    std::vector<std::string> mTexts;
    std::vector<int> mKinds;
    int32_t mRole = -2;
  } shown;
  const TMessagePresenter presenter = [](void* owner, const TString& text, TMessageKind kind) {
    auto* s = static_cast<TShown*>(owner);
    s->mTexts.push_back(text.CString());
    s->mKinds.push_back(kind);
    s->mRole = TThreadManager::Instance()->CurrentRole();
  };
  SetStatusViewMessagePresenter(&shown, presenter);
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    ASSERT_NE(LowMemoryWarningPoster(), nullptr);
    LowMemoryWarningPoster()();
  }
  EXPECT_TRUE(shown.mTexts.empty());
  mInstance.Communicator().ProcessCommands();
  ASSERT_EQ(shown.mTexts.size(), 1u);
  EXPECT_EQ(shown.mKinds[0], kWarningMessage);
  EXPECT_EQ(shown.mRole, kThreadRoleGui);
  EXPECT_EQ(shown.mTexts[0].rfind("Memory is getting low!", 0), 0u);
  EXPECT_EQ(shown.mTexts[0].find("$M"), std::string::npos) << "product macros expanded";
  ClearStatusViewMessagePresenter(&shown, presenter);
  DestroySystemGlobals();
}

TEST_F(TThreadCommunicatorTest, ManySendersOneReceiver) {
  // Senders of every kind post while the Audio role drains: every command
  // runs exactly once and each sender's commands keep their order.
  constexpr int kSenders = 4;
  constexpr int kPerSender = 3000;
  const int32_t index = mInstance.Index();
  std::vector<std::vector<int>> seen(kSenders);
  std::atomic<int> finishedSenders{0};
  std::atomic<int> executed{0};

  std::thread audio([&] {
    TScopedInstanceContext context(index);
    TScopedThreadRole role(kThreadRoleAudio);
    while (finishedSenders.load() < kSenders || executed.load() < kSenders * kPerSender) {
      TThreadCommunicator::Instance()->ProcessCommands();
    }
  });
  const int32_t senderRoles[kSenders] = {kThreadRoleGui, kThreadRoleNone, kThreadRoleMidi, -2};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      TScopedInstanceContext context(index);
      TThreadManager* manager = TThreadManager::Instance();
      std::optional<TScopedThreadRole> role;
      if (senderRoles[s] == -2) {
        manager->RegisterAudioSlaveThread();
      } else {
        role.emplace(TThreadRole(senderRoles[s]));
      }
      for (int i = 0; i < kPerSender; ++i) {
        TCommand* command = MakeCommand([&seen, &executed, s, i] {
          seen[s].push_back(i);
          ++executed;
        });
        ASSERT_NE(command, nullptr);
        TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, command);
      }
      if (senderRoles[s] == -2) manager->UnregisterAudioSlaveThread();
      ++finishedSenders;
    });
  }
  for (auto& sender : senders) sender.join();
  audio.join();
  for (int s = 0; s < kSenders; ++s) {
    ASSERT_EQ(seen[s].size(), static_cast<size_t>(kPerSender));
    for (int i = 0; i < kPerSender; ++i) ASSERT_EQ(seen[s][i], i);
  }
}

}  // namespace
}  // namespace velmora
