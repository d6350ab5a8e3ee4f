/*
 * Drives a progress dialog through its life with a scripted work callback and checks which phases
 * that callback is given, and in which order. Phase 0 comes while the dialog is constructed, phase
 * 1 is the work itself, and then comes either phase 3 after an end of its own or phase 2 on a
 * cancel. The test thread plays the GUI role, so tests pump pending commands until the window is
 * gone. Thread starter, message pump, clock and message presenter are shared hooks, which the
 * fixture or a guard object takes back afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/views/Button.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/widgets/ProgressBar.h"
#include "gui/widgets/ProgressDialog.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DialogTest::NamedKey;
using DialogTest::TDialogRig;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using WindowTest::TTestWindowImpl;

// What a work was asked, in order, and what the test lets it do. Phase 1
// waits until the test opens the gate or phase 2 stops it.
class TScriptedWork {
 public:
  // Logs before acting, so a phase is on record even if phase 1 then blocks or throws. A work that
  // throws therefore leaves "1" without "1 ended".
  void operator()(TProgressPhase phase) {
    Note(std::to_string(int(phase)));
    if (phase == kProgressPhaseCancel && mStopsOnCancel) Open();
    if (phase != kProgressPhaseWork) return;
    mWorkThread = std::this_thread::get_id();
    if (mThrow) mThrow();
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate lets a gate that was opened beforehand pass at once; without it a notification
    // sent before the wait would be lost.
    mChanged.wait(lock, [this] { return mOpen; });
    // Note() locks the same mutex, which is not recursive, so it must be free before the call
    // below.
    lock.unlock();
    Note("1 ended");
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mChanged.notify_all();
  }
  void Note(const std::string& what) {
    std::lock_guard<std::mutex> lock(mMutex);
    mLog.push_back(mName + what);
  }
  // Returns a copy made under the lock, so a test can compare it while the worker is still adding
  // entries.
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLog;
  }

  std::string mName;
  // Runs in phase 1 ahead of the gate, so a work that throws ends without Open().
  std::function<void()> mThrow;
  std::thread::id mWorkThread;
  // When false, phase 2 is only logged and something else has to open the gate.
  bool mStopsOnCancel = true;

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mOpen = false;
  std::vector<std::string> mLog;
};

// Records the messages of its life with their kind.
class TShownMessages {
 public:
  // Suppression is lifted first and the presenter set second; the destructor undoes both in
  // reverse order.
  TShownMessages() {
    EndSuppressDialogs();
    SetStatusViewMessagePresenter(this, &TShownMessages::Present);
  }
  ~TShownMessages() {
    ClearStatusViewMessagePresenter(this, &TShownMessages::Present);
    BeginSuppressDialogs();
  }
  std::vector<std::string> mShown;

 private:
  // Static because the presenter is a plain function with an owner pointer, which is cast back
  // here. An entry reads like "2: bad archive", the kind before the text.
  static void Present(void* owner, const TString& text, TMessageKind kind) {
    static_cast<TShownMessages*>(owner)->mShown.push_back(std::to_string(kind) + ": " + Utf8(text));
  }
};

// A thread id of 0 is the answer that the dialog takes as a failed start.
TThreadId FailingStarter(TThreadFunction, void*, TThreadRole, int32_t, const char*) { return 0; }
// Runs the work before answering: it ends before the dialog could show.
TThreadId InlineStarter(TThreadFunction function, void* data, TThreadRole, int32_t, const char*) {
  // Phase 1 runs on the calling thread here, so the gate must already be open or the test would
  // block itself.
  function(data);
  return 1;
}

// Stands still unless a test adds to it, so real time fires no timer. It is not reset between
// tests; only differences count.
uint64_t gDialogClock = 0;
uint64_t DialogTestClock() { return gDialogClock; }

// The wait's pump of window messages; it lets the work end.
std::atomic<int> gPumps{0};
// The work whose gate the pump opens, or null to count only. It points at a local of the test,
// which clears it again before that local goes.
TScriptedWork* gEndedByPump = nullptr;
void CountingPump() {
  ++gPumps;
  if (gEndedByPump) gEndedByPump->Open();
}

class ProgressDialogTest : public testing::Test {
 protected:
  ProgressDialogTest() {
    TTimerDispatcher::Create(false);
    TTimerDispatcher::Instance()->SetClock(&DialogTestClock);
  }
  // Restoring the hooks here also covers a test that an ASSERT left early.
  ~ProgressDialogTest() override {
    TProgressDialog::SetThreadStarter(nullptr);
    SetPendingMessagePump(nullptr);
    TTimerDispatcher::Destroy();
  }

  // Constructing the dialog already asks for phase 0 and starts the thread, so the status must be
  // stored before. The work is captured by reference: declare it ahead of the dialog pointer, so
  // that it is destroyed after it.
  TPtr<TProgressDialog> Open(TScriptedWork& work, const std::string& status = "Installing") {
    mStatus = Text(status);
    return TPtr<TProgressDialog>(new TProgressDialog(
        Text("Install"), [&work](TProgressPhase phase) { work(phase); },
        [this] { return mProgress.load(); }, [this] { return mStatus; }));
  }
  // Runs the GUI role's commands until the dialog's window is gone (at
  // most ten seconds).
  static bool RunGuiUntilClosed(TProgressDialog& dialog) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both conditions are needed, as the window can be gone or never shown while the work is still
    // to be finished. The deadline turns a hang into a failed expectation.
    while (dialog.HasHandle() || dialog.IsRunning()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ProcessPendingCommands();
      std::this_thread::yield();
    }
    // One more round takes the commands that were queued while the loop was ending.
    ProcessPendingCommands();
    return true;
  }
  static TTestWindowImpl& PlatformOf(const TWindow& window) {
    return *static_cast<TTestWindowImpl*>(window.Impl());
  }

  TDialogRig mRig;
  // What the progress callback answers. The cancel button follows it on a refresh, the bar on the
  // timer.
  std::atomic<float> mProgress{0.0f};
  TString mStatus;
};

TEST_F(ProgressDialogTest, TheContentIsAsWideAsTheStatusTextWithinBounds) {
  // Adds letters until the width is reached, so the result may be a little wider than asked. That
  // is why the expected width for 400 is measured again instead of written as 482.
  const auto textOfWidth = [this](int32_t width) {
    std::string text;
    while (mRig.TextWidth(Text(text)) < width) text += "x";
    return text;
  };
  const struct {
    std::string mStatus;
    int32_t mWidth;
  } cases[] = {
      {"", 300},
      {textOfWidth(100), 300},
      {textOfWidth(400), mRig.TextWidth(Text(textOfWidth(400))) + 82},
      {textOfWidth(1000), 800},
  };
  // The content is the text plus 82, held between 300 and 800: a text of about 100 gives 182 and
  // is raised to 300, one of about 1000 gives 1082 and is cut to 800.
  for (const auto& c : cases) {
    TScriptedWork work;
    TPtr<TProgressDialog> dialog = Open(work, c.mStatus);
    EXPECT_EQ(dialog->ContentView()->Size(), (TSurfaceSize{c.mWidth, 52})) << c.mStatus.size();
    EXPECT_EQ(dialog->ProgressBar()->Size(), (TSurfaceSize{c.mWidth - 74, 18}));
    EXPECT_EQ(dialog->CancelButton()->Size(), (TSurfaceSize{50, 18}));
    EXPECT_EQ(Utf8(dialog->CancelButton()->Caption()), "Cancel");
    EXPECT_EQ(Utf8(dialog->SubTitle()), "Install");
    // Each round has to release its worker, which still refers to this round's work.
    work.Open();
    EXPECT_TRUE(RunGuiUntilClosed(*dialog));
  }
}

TEST_F(ProgressDialogTest, TheWorkRunsInItsThreadAndEndsWithPhaseThree) {
  TScriptedWork work;
  TPtr<TProgressDialog> dialog = Open(work);
  EXPECT_EQ(TProgressDialog::Instance(), dialog.Get());
  // The test window records what it was centred on when shown; an empty string in other tests
  // means that it never was.
  EXPECT_EQ(PlatformOf(*dialog).mCentredOn, "parent");
  EXPECT_TRUE(dialog->HasHandle());
  EXPECT_EQ(work.Log().front(), "0");
  work.Open();
  ASSERT_TRUE(RunGuiUntilClosed(*dialog));
  EXPECT_EQ(work.Log(), (std::vector<std::string>{"0", "1", "1 ended", "3"}));
  EXPECT_NE(work.mWorkThread, std::this_thread::get_id());
  EXPECT_FALSE(dialog->IsCancelled());
}

TEST_F(ProgressDialogTest, AWorkThatEndsBeforeShowingIsNeverShownAndStillEnds) {
  TProgressDialog::SetThreadStarter(&InlineStarter);
  TScriptedWork work;
  // Must come before the dialog, because the inline starter runs phase 1 inside the constructor.
  work.Open();
  TPtr<TProgressDialog> dialog = Open(work);
  EXPECT_EQ(PlatformOf(*dialog).mCentredOn, "");
  ASSERT_TRUE(RunGuiUntilClosed(*dialog));
  EXPECT_EQ(work.Log(), (std::vector<std::string>{"0", "1", "1 ended", "3"}));
}

TEST_F(ProgressDialogTest, AThreadThatCannotStartIsReportedAndTheDialogDestroyed) {
  TProgressDialog::SetThreadStarter(&FailingStarter);
  TShownMessages messages;
  TScriptedWork work;
  TPtr<TProgressDialog> dialog = Open(work);
  // A failed start counts as cancelled, yet the work hears nothing after phase 0: neither 1, 2 nor
  // 3.
  EXPECT_TRUE(dialog->IsCancelled());
  EXPECT_FALSE(dialog->IsRunning());
  EXPECT_EQ(PlatformOf(*dialog).mCentredOn, "");
  ASSERT_TRUE(RunGuiUntilClosed(*dialog));
  EXPECT_FALSE(dialog->HasHandle());
  EXPECT_EQ(work.Log(), std::vector<std::string>{"0"});
  EXPECT_EQ(messages.mShown,
            std::vector<std::string>{"2: Failed to create a new thread for the progress dialog."});
  // Waiting for a dialog whose work never ran returns at once.
  dialog->RunUntilDone();
}

TEST_F(ProgressDialogTest, CancelIsDisabledWhileTheProgressIsNegative) {
  TScriptedWork work;
  mProgress = -1.0f;
  TPtr<TProgressDialog> dialog = Open(work);
  // Zero is the boundary and still allows a cancel; -0.01 already forbids it.
  const struct {
    float mProgress;
    bool mEnabled;
  } cases[] = {{-1.0f, false}, {0.0f, true}, {-0.01f, false}, {0.5f, true}};
  for (const auto& c : cases) {
    mProgress = c.mProgress;
    dialog->MainFrameView()->RefreshRecursive();
    EXPECT_EQ(dialog->CancelButton()->IsEnabled(), c.mEnabled) << c.mProgress;
  }
  // Escape does nothing while the work cannot be cancelled.
  mProgress = -1.0f;
  dialog->MainFrameView()->RefreshRecursive();
  TDialogRig::Type(dialog.Get(), NamedKey(kKeyCodeEscape));
  EXPECT_FALSE(dialog->IsCancelled());
  // Every 100 ms the timer gives the bar the progress.
  EXPECT_EQ(dialog->ProgressBar()->Progress(), 0.0f);
  // Moving the clock alone does nothing; the frame event makes the dispatcher look at it. At 99 ms
  // the bar keeps 0, and 1 ms more completes the interval.
  gDialogClock += 99;
  TTimerDispatcher::Instance()->HandleApplicationEvent(TBeginOfNewFrameEvent());
  EXPECT_EQ(dialog->ProgressBar()->Progress(), 0.0f);
  gDialogClock += 1;
  TTimerDispatcher::Instance()->HandleApplicationEvent(TBeginOfNewFrameEvent());
  EXPECT_EQ(dialog->ProgressBar()->Progress(), -1.0f);
  work.Open();
  ASSERT_TRUE(RunGuiUntilClosed(*dialog));
}

// Phase 2 stops the work; the dialog waits for it, painting meanwhile, and
// gives it no phase 3.
TEST_F(ProgressDialogTest, CancelWaitsForTheWorkWhileTheWindowPaints) {
  gPumps = 0;
  SetPendingMessagePump(&CountingPump);
  TScriptedWork work;
  // Phase 2 no longer opens the gate, so only the pump called during the wait can end the work.
  work.mStopsOnCancel = false;
  gEndedByPump = &work;
  TPtr<TProgressDialog> dialog = Open(work);
  while (work.Log().size() < 2) std::this_thread::yield();
  dialog->MainFrameView()->RefreshRecursive();
  ASSERT_TRUE(dialog->CancelButton()->IsEnabled());
  // Returns only after the work has ended, so the log is complete here without pumping commands.
  TDialogRig::Type(dialog.Get(), NamedKey(kKeyCodeEscape));
  EXPECT_TRUE(dialog->IsCancelled());
  EXPECT_FALSE(dialog->IsRunning());
  EXPECT_EQ(work.Log(), (std::vector<std::string>{"0", "1", "2", "1 ended"}));
  EXPECT_GE(gPumps.load(), 1);
  gEndedByPump = nullptr;
  EXPECT_FALSE(dialog->HasHandle());
  ASSERT_TRUE(RunGuiUntilClosed(*dialog));
  EXPECT_EQ(work.Log().size(), 4u);
  // A second cancel asks nothing more.
  dialog->Cancel();
  EXPECT_EQ(work.Log().size(), 4u);
}

TEST_F(ProgressDialogTest, ASecondDialogCancelsTheFirstBeforeItsOwnStart) {
  TScriptedWork first;
  // Set before the dialog is made, since phase 0 is logged by its constructor.
  first.mName = "first ";
  TPtr<TProgressDialog> one = Open(first);
  // Its work has begun before the second comes.
  while (first.Log().size() < 2) std::this_thread::yield();
  TScriptedWork second;
  second.mName = "second ";
  TPtr<TProgressDialog> two = Open(second);
  // Read without pumping in between, so the cancel and the end of the first work must have
  // happened inside the second constructor.
  std::vector<std::string> both = first.Log();
  both.push_back(second.Log().front());
  EXPECT_EQ(both, (std::vector<std::string>{"first 0", "first 1", "first 2", "first 1 ended",
                                            "second 0"}));
  EXPECT_EQ(TProgressDialog::Instance(), two.Get());
  EXPECT_FALSE(one->HasHandle());
  second.Open();
  ASSERT_TRUE(RunGuiUntilClosed(*two));
  EXPECT_EQ(first.Log().size(), 4u);
}

// Nothing escapes the worker: a text is shown as an error, anything else
// is logged, and the dialog ends as after a normal end.
TEST_F(ProgressDialogTest, EveryExceptionOfTheWorkIsCaught) {
  const struct {
    std::function<void()> mThrow;
    std::vector<std::string> mShown;
  } cases[] = {
      {[] { throw TReadableException(Text("The disk is full.")); }, {"2: The disk is full."}},
      {[] { throw std::runtime_error("bad archive"); }, {"2: bad archive"}},
      {[] { throw 42; }, {}},
  };
  for (const auto& c : cases) {
    // A new recorder for each case starts with no messages, and it outlives the dialog declared
    // after it.
    TShownMessages messages;
    TScriptedWork work;
    work.mThrow = c.mThrow;
    TPtr<TProgressDialog> dialog = Open(work);
    ASSERT_TRUE(RunGuiUntilClosed(*dialog));
    EXPECT_EQ(work.Log(), (std::vector<std::string>{"0", "1", "3"}));
    EXPECT_EQ(messages.mShown, c.mShown);
  }
}

}  // namespace

}  // namespace velmora
