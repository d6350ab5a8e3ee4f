/*
 * Follows a message from ShowMessage to the box or the status line it ends in. Errors and warnings
 * open a box, which a hook records; information becomes a single line, which a recording presenter
 * notes instead of drawing. On the GUI thread the line is painted at once, while other threads
 * post a command that takes effect when the GUI role runs. A fake clock drives the line's expiry,
 * and a probe counts what posting from the audio thread allocates and locks.
 */
#include "editors/plugin_views/PlexaStatusPresenter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "PlexaTestSupport.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "plugin_shell/framework/FakeFrameClock.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using PlexaTest::Utf8;

// Records what the status view would draw and when.
class TRecordingPresenter : public TPlexaStatusPresenter {
 public:
  std::vector<std::string> mDrawn;

 protected:
  // The two prefixes tell a redraw left to the next frame from an immediate one. The text is read
  // at the moment of the call, so an entry shows what the line held then.
  void Invalidate() override { mDrawn.push_back("next frame: " + Utf8(Message())); }
  void PaintNow() override { mDrawn.push_back("now: " + Utf8(Message())); }
};

// Global because the hook is a plain function without an object of its own; the fixture and the
// tests clear it before use.
std::vector<std::string> gBoxes;
TString RecordBox(TMessageKind kind, const TString& text, const TString& caption,
                  const TStringList&, const TString&) {
  gBoxes.push_back(std::to_string(kind) + " [" + Utf8(caption) + "] " + Utf8(text));
  return TString(u"OK");
}

// Makes message boxes reach the recorder for the length of one test, then restores what it found.
// The presenter is made here but not installed; tests that go through the global ShowMessage call
// Install() first.
class PlexaStatusPresenterTest : public PlexaInstanceTest {
 protected:
  PlexaStatusPresenterTest() {
    mWereDialogsSuppressed = DialogsSuppressed();
    // Ended only if it was on, and begun again in the destructor under the same condition, so that
    // the calls stay paired.
    if (mWereDialogsSuppressed) EndSuppressDialogs();
    SetMessageBoxHook(&RecordBox);
    gBoxes.clear();
    mpPresenter = new TRecordingPresenter();
  }
  ~PlexaStatusPresenterTest() override {
    mpPresenter = nullptr;
    SetMessageBoxHook(nullptr);
    if (mWereDialogsSuppressed) BeginSuppressDialogs();
  }
  // ShowMessage on a thread of the instance in the role.
  void ShowFrom(TThreadRole role, const TString& text) {
    // Read on the calling thread, since the new one has no instance context until the lambda sets
    // it. The join keeps the captured references valid and guarantees that the message was handed
    // over before this returns.
    const int32_t instance = CurrentInstanceIndex();
    std::thread([&] {
      TScopedInstanceContext context(instance);
      TScopedThreadRole scoped(role);
      ShowMessage(text, kInfoMessage);
    }).join();
  }

  TFakeFrameClock mClock;
  bool mWereDialogsSuppressed = false;
  TPtr<TRecordingPresenter> mpPresenter;
};

TEST_F(PlexaStatusPresenterTest, ErrorsAndWarningsAreBoxesAndInformationIsOneLine) {
  struct TCase {
    TMessageKind mKind;
    const char16_t* mText;
    const char* mBox;
    const char* mLine;
  };
  // An empty string means that no box or no line is expected. Each line break character becomes
  // one space, so "\r\n" leaves two between "sample" and "done".
  const TCase cases[] = {
      {kErrorMessage, u"Disk full", "2 [Velmora Plexa] Disk full", ""},
      {kWarningMessage, u"Slow disk", "1 [Velmora Plexa] Slow disk", ""},
      {kInfoMessage, u"Loading\nsample\r\ndone", "", "Loading sample  done"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mBox);
    gBoxes.clear();
    mpPresenter->mDrawn.clear();
    mpPresenter->ShowMessage(TString(c.mText), c.mKind);
    EXPECT_EQ(gBoxes, std::string(c.mBox).empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{c.mBox});
    EXPECT_EQ(Utf8(mpPresenter->Message()), c.mLine);
    // Shown at once on the GUI thread.
    EXPECT_EQ(mpPresenter->mDrawn, std::string(c.mLine).empty()
                                       ? std::vector<std::string>{}
                                       : std::vector<std::string>{"now: " + std::string(c.mLine)});
  }
}

TEST_F(PlexaStatusPresenterTest, ALineStaysTenSecondsAfterItWasLastShown) {
  mpPresenter->ShowMessage(TString(u"Saved"), kInfoMessage);
  mpPresenter->Refresh();
  EXPECT_EQ(Utf8(mpPresenter->ShownMessage()), "Saved");
  // Counted from the first message, the repeat comes at 9000 and restarts the time. At 19000
  // exactly 10000 have passed and the line still stands; at 19001 it goes.
  mClock.mNow += 9000;
  mpPresenter->ShowMessage(TString(u"Saved"), kInfoMessage);  // only restarts the time
  mClock.mNow += 10000;
  mpPresenter->Refresh();
  EXPECT_EQ(Utf8(mpPresenter->Message()), "Saved");
  mClock.mNow += 1;
  mpPresenter->Refresh();
  EXPECT_EQ(Utf8(mpPresenter->Message()), "");
  EXPECT_EQ(Utf8(mpPresenter->ShownMessage()), "");
  // The repeated message adds no entry, and neither does the refresh at 19000: redraws come only
  // when the text changes or has not been refreshed yet.
  EXPECT_EQ(mpPresenter->mDrawn,
            (std::vector<std::string>{"now: Saved", "next frame: Saved", "next frame: "}));
  mpPresenter->Refresh();  // nothing changed: no redraw
  EXPECT_EQ(mpPresenter->mDrawn.size(), 3u);
}

TEST_F(PlexaStatusPresenterTest, OtherThreadsPostACommandOnceTheApplicationIsInitialized) {
  mpPresenter->Install();
  mpApp->SetInitialized(false);
  // This message is lost, not kept for later: the single entry expected in mDrawn below belongs to
  // the second one.
  ShowFrom(kThreadRoleAudio, TString(u"too early"));
  mpApp->SetInitialized(true);
  ShowFrom(kThreadRoleAudio, TString(u"Recorded\ntake 3"));
  EXPECT_EQ(Utf8(mpPresenter->Message()), "");
  RunRole(kThreadRoleGui);
  // Inside the command only an invalidation: drawn with the next frame.
  EXPECT_EQ(Utf8(mpPresenter->Message()), "Recorded take 3");
  EXPECT_EQ(mpPresenter->mDrawn, (std::vector<std::string>{"next frame: Recorded take 3"}));
  EXPECT_EQ(TPlexaStatusPresenter::sStatusMessageNesting.load(), 0);
  // Once the presenter is gone, the default presenter has the messages.
  EXPECT_EQ(TSystemGlobals::Instance()->mpMessagePresenterOwner, mpPresenter.Get());
  mpPresenter = nullptr;
  EXPECT_EQ(TSystemGlobals::Instance()->mpMessagePresenter, &DefaultMessagePresenter);
  EXPECT_EQ(TSystemGlobals::Instance()->mpMessagePresenterOwner, nullptr);
}

TEST_F(PlexaStatusPresenterTest, TheAudioThreadPostsWithoutAllocatingOrLocking) {
  mpPresenter->Install();
  const TString texts[] = {TString(u"first"), TString(u"second")};
  const int32_t instance = CurrentInstanceIndex();
  // Only what happens between Begin() and End() is counted, so the first message can do the
  // thread's one-time setup outside the measurement.
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole audio(kThreadRoleAudio);
    ShowMessage(texts[0], kInfoMessage);  // the thread's first command
    probe.Begin();
    ShowMessage(texts[1], kInfoMessage);
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  RunRole(kThreadRoleGui);
  EXPECT_EQ(Utf8(mpPresenter->Message()), "second");
}

// A flood from the audio thread: the commands come from its pool, so what
// does not fit is dropped, never allocated; the line is drawn only with
// frames, and it shows the audio thread's messages again once the pool was
// refilled.
TEST_F(PlexaStatusPresenterTest, AnAudioThreadFloodAllocatesNothingAndTheLineRecovers) {
  mpPresenter->Install();
  const TString texts[] = {TString(u"odd"), TString(u"even"), TString(u"after")};
  const int32_t instance = CurrentInstanceIndex();
  constexpr int kFlood = 20000;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole audio(kThreadRoleAudio);
    ShowMessage(texts[0], kInfoMessage);
    probe.Begin();
    // The texts alternate because a repeated text would not redraw. An even i sends "odd" and an
    // odd i sends "even"; which one arrives last depends on where the pool ran out, so both are
    // accepted below.
    for (int i = 1; i < kFlood; ++i) ShowMessage(texts[i % 2 == 0 ? 0 : 1], kInfoMessage);
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  RunRole(kThreadRoleGui);
  const std::string shown = Utf8(mpPresenter->Message());
  EXPECT_TRUE(shown == "odd" || shown == "even") << shown;
  ASSERT_FALSE(mpPresenter->mDrawn.empty());
  // Fewer redraws than the 20000 messages sent.
  EXPECT_LT(mpPresenter->mDrawn.size(), size_t(kFlood));
  for (const std::string& drawn : mpPresenter->mDrawn) {
    ASSERT_EQ(drawn.rfind("next frame: ", 0), 0u) << drawn;
  }
  mpPresenter->mDrawn.clear();
  // Sent after the GUI role has worked off the flood, from a new thread in the same audio role.
  ShowFrom(kThreadRoleAudio, texts[2]);
  RunRole(kThreadRoleGui);
  EXPECT_EQ(Utf8(mpPresenter->Message()), "after");
  EXPECT_EQ(mpPresenter->mDrawn, (std::vector<std::string>{"next frame: after"}));
}

}  // namespace

}  // namespace velmora
