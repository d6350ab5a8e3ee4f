/*
 * Checks how messages reach the user and the log. ShowMessage goes to the presenter that is set,
 * while boxes and questions go to the message box hook; the tests put recorders in both places and
 * compare what arrived with the content of Log.txt. Suppression scopes, the calling thread and the
 * button pressed decide what is shown and returned. The last tests cover system event handlers,
 * the handlers run before a fatal exit, and the locale scope, which must not reach beyond its
 * thread.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/files/TestPaths.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

// A message as the presenter received it, so the kind is the one after suppression has changed it.
struct TShown {
  int mKind;
  std::string mText;
};
std::vector<TShown> sPresented;
// Leaves the owner aside; it only serves as a key when the presenter is cleared.
void RecordingPresenter(void* owner, const TString& text, TMessageKind kind) {
  sPresented.push_back({kind, S(text)});
}
// Never expected to be called: a second address to show that clearing compares the function too.
void OtherPresenter(void*, const TString&, TMessageKind) {}

// One box as the hook saw it, with the texts copied so that they can be compared after the call.
struct THookCall {
  int mKind;
  std::string mText;
  std::string mCaption;
  std::vector<std::string> mButtons;
};
std::vector<THookCall> sHookCalls;
std::string sHookAnswer;
// Records the box and returns sHookAnswer as the pressed button, so a test sets that string before
// it asks.
TString RecordingHook(TMessageKind kind, const TString& text, const TString& caption,
                      const TStringList& buttons, const TString& icon) {
  THookCall call{kind, S(text), S(caption), {}};
  for (const TString& button : buttons) {
    call.mButtons.push_back(S(button));
  }
  sHookCalls.push_back(call);
  return PathFromBytes(sHookAnswer.c_str());
}

// A running instance whose log writes to a folder of the test.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = CurrentTestFolder("messages-");
    SetLog(new TLog(PathFromBytes(mFolder.c_str()), TString(u"Log.txt")));
    sPresented.clear();
    sHookCalls.clear();
    ::testing::internal::CaptureStdout();
  }
  // Ends the capture begun in SetUp, which takes up the log's echo. GoogleTest allows one capture
  // of a stream at a time, so leaving it open would break the next test.
  void TearDown() override { mStdout = ::testing::internal::GetCapturedStdout(); }

  // Read while the log is still installed, so the tests rely on lines being in the file as soon as
  // they are written.
  std::string LogContent() { return ReadWholeFile(mFolder + "Log.txt"); }

  TTestPluginInstance mInstance;
  std::string mFolder;
  std::string mStdout;
};

// With dialogs suppressed, errors and warnings are presented as plain information, but the log
// keeps their real kind. The inner scope stops the presentation as well and leaves only the log
// line. So "first line", "careful" and "shown" make the three presented messages.
TEST_F(MessagesTest, SuppressedDialogsTurnErrorsIntoLoggedInformation) {
  // The address of the vector is just a convenient owner key; clearing at the end needs the same
  // pair.
  SetStatusViewMessagePresenter(&sPresented, &RecordingPresenter);
  {
    TScopedSuppressDialogs noDialogs;
    EXPECT_TRUE(DialogsSuppressed());
    ShowMessage(TString(u"first line\r\n   \nthird line"), kErrorMessage);
    ShowMessage(TString(u"careful"), kWarningMessage);
    TScopedSuppressInfoMessages noInfo;
    ShowMessage(TString(u"gone"), kErrorMessage);
    ShowMessage(TString(u"gone too"), kInfoMessage);
  }
  EXPECT_FALSE(DialogsSuppressed());
  ShowMessage(TString(u"shown"), kWarningMessage);
  ASSERT_EQ(sPresented.size(), 3u);
  EXPECT_EQ(sPresented[0].mKind, kInfoMessage);
  EXPECT_EQ(sPresented[0].mText, "first line\r\n   \nthird line");
  EXPECT_EQ(sPresented[1].mKind, kInfoMessage);
  EXPECT_EQ(sPresented[2].mKind, kWarningMessage);
  const std::string log = LogContent();
  // The log takes the text line by line and skips the one that holds only blanks, while the
  // presenter got the text unchanged.
  EXPECT_NE(log.find("Error Message: first line\r\nError Message: third line\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Warning Message: careful\r\n"), std::string::npos);
  EXPECT_NE(log.find("Error Message: gone\r\n"), std::string::npos);
  ClearStatusViewMessagePresenter(&sPresented, &RecordingPresenter);
}

// Owner and function must both match, so a view that closes late can't remove the presenter of
// another view. After the matching call the default presenter takes over and the recorder's count
// stays at 1.
TEST_F(MessagesTest, StatusViewPresenterIsClearedOnlyByItsOwner) {
  int view = 0, otherView = 0;
  SetStatusViewMessagePresenter(&view, &RecordingPresenter);
  ClearStatusViewMessagePresenter(&otherView, &RecordingPresenter);  // not the owner
  ClearStatusViewMessagePresenter(&view, &OtherPresenter);           // not its presenter
  ShowMessage(TString(u"still the view"), kInfoMessage);
  EXPECT_EQ(sPresented.size(), 1u);
  ClearStatusViewMessagePresenter(&view, &RecordingPresenter);
  ShowMessage(TString(u"default now"), kInfoMessage);
  EXPECT_EQ(sPresented.size(), 1u);
}

// The answer is matched with the labels of the box. Without a match, AskOkCancel and
// AskYesNoCancel return -1 but AskYesNo returns 0: "Ok" gives 1, 0 and -1.
TEST_F(MessagesTest, HookAnswersMapToResults) {
  SetMessageBoxHook(&RecordingHook);
  const struct {
    const char* mAnswer;
    int mOkCancel, mYesNo, mYesNoCancel;
  } kCases[] = {
      {"Ok", 1, 0, -1},
      {"Cancel", -1, 0, -1},
      {"Yes", -1, 1, 1},
      {"No", -1, 0, 0},
      {"Bogus", -1, 0, -1},  // matches no button
  };
  for (const auto& c : kCases) {
    sHookAnswer = c.mAnswer;
    EXPECT_EQ(AskOkCancel(TString(u"q"), TString(u"c")), c.mOkCancel) << c.mAnswer;
    EXPECT_EQ(AskYesNo(TString(u"q"), TString(u"c")), c.mYesNo) << c.mAnswer;
    EXPECT_EQ(AskYesNoCancel(TString(u"q"), TString(u"c")), c.mYesNoCancel) << c.mAnswer;
    EXPECT_EQ(AskYesNoCancelForward(TString(u"q"), TString(u"c")), c.mYesNoCancel) << c.mAnswer;
  }
  // Drops the calls of the loop, so that the later check for an empty list speaks for the
  // suppressed ones alone.
  sHookCalls.clear();
  {
    TScopedSuppressDialogs noDialogs;
    EXPECT_EQ(AskOkCancel(TString(u"q"), TString(u"c")), -1);
    // Suppressed, this gives -1, where an answer that fits no button gave 0; callers can tell "not
    // asked" from "no".
    EXPECT_EQ(AskYesNo(TString(u"q"), TString(u"c")), -1);
    EXPECT_EQ(AskYesNoCancel(TString(u"q"), TString(u"c")), -1);
    ShowErrorMessage(TString(u"quiet error"), TString(u"c"), true);
  }
  EXPECT_TRUE(sHookCalls.empty());
  EXPECT_NE(LogContent().find("Error Message: quiet error\r\n"), std::string::npos);
  SetMessageBoxHook(nullptr);
}

// The hook gets the kinds as numbers: 2 for an error, 1 for a warning, 0 for information. The
// recorded calls are checked by index, so the order of the calls below matters.
TEST_F(MessagesTest, BoxesPassKindsButtonsAndFooter) {
  SetMessageBoxHook(&RecordingHook);
  sHookAnswer = "Ok";
  ShowErrorMessage(TString(u"bad"), TString(u"Oops"), true);
  ShowWarningMessage(TString(u"hmm"), TString(u"Careful"));
  ShowInfoMessage(TString(u"fyi"), TString(u"Note"));
  AskYesNoCancel(TString(u"q"), TString(u"c"));
  ASSERT_EQ(sHookCalls.size(), 4u);
  EXPECT_EQ(sHookCalls[0].mKind, 2);
  EXPECT_EQ(sHookCalls[0].mCaption, "Oops");
  // The true passed above adds the footer to the text of the box; the log line keeps the bare
  // message.
  EXPECT_EQ(sHookCalls[0].mText, "bad" + S(BugReportFooter()));
  // No $M may remain in the finished footer.
  EXPECT_EQ(S(BugReportFooter()).find("$M"), std::string::npos);
  EXPECT_EQ(S(BugReportFooter()).rfind("\n\nPlease report this problem by sending a mail with the Log.txt,\n", 0),
            0u);
  EXPECT_EQ(sHookCalls[1].mKind, 1);
  EXPECT_EQ(sHookCalls[2].mKind, 0);
  EXPECT_EQ(sHookCalls[0].mButtons, (std::vector<std::string>{"Ok"}));
  EXPECT_EQ(sHookCalls[3].mButtons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
  const std::string log = LogContent();
  EXPECT_NE(log.find("Error Message: bad\r\n"), std::string::npos);
  EXPECT_EQ(log.find("Please report"), std::string::npos);  // the footer is for the box only
  EXPECT_NE(log.find("Warning Message: hmm\r\n"), std::string::npos);
  SetMessageBoxHook(nullptr);
}

// Away from the GUI thread the default presenter opens no box and writes a log line under the
// topic System instead. On it the same function opens a box whose caption follows from the kind.
TEST_F(MessagesTest, DefaultPresenterShowsBoxesOnlyOnTheGuiThread) {
  SetMessageBoxHook(&RecordingHook);
  sHookAnswer = "Ok";
  std::thread worker([&] {
    // Puts the worker into the context of the fixture's instance for as long as the message is
    // handled.
    TScopedInstanceContext context(mInstance.Index());
    ShowMessage(TString(u"from a worker"), kWarningMessage);
  });
  // The join also orders the threads, so sHookCalls and the log can be read without a race.
  worker.join();
  EXPECT_TRUE(sHookCalls.empty());
  EXPECT_NE(LogContent().find("System: Warning: from a worker\r\n"), std::string::npos);

  ShowMessage(TString(u"on the GUI thread"), kErrorMessage);
  ASSERT_EQ(sHookCalls.size(), 1u);
  EXPECT_EQ(sHookCalls[0].mCaption, "Error");
  SetMessageBoxHook(nullptr);
}

// Registering a handler twice makes it run twice, in the order of registration. Code 1 gives 11,
// 21, 11; after first is removed, code 0 adds just 20.
TEST_F(MessagesTest, HandlersRunInOrderUntilRemoved) {
  static std::vector<int> sCalls;
  sCalls.clear();
  // Kept in a variable because removal has to be given the same function as registration; a second
  // lambda with the same body would be a different one.
  auto first = [](int code) { sCalls.push_back(10 + code); };
  auto second = [](int code) { sCalls.push_back(20 + code); };
  AddSystemEventHandler(first);
  AddSystemEventHandler(second);
  AddSystemEventHandler(first);
  NotifySystemEventHandlers(1);
  EXPECT_EQ(sCalls, (std::vector<int>{11, 21, 11}));
  RemoveSystemEventHandler(first);  // every entry of it
  NotifySystemEventHandlers(0);
  EXPECT_EQ(sCalls, (std::vector<int>{11, 21, 11, 20}));
}

// A global, because the handlers below capture nothing and still need the path.
std::string sMarker;
// Opens and closes the file for each text, so it is written out before the process ends and a
// second handler adds to the first.
void AppendMarker(const char* text) {
  FILE* file = fopen(sMarker.c_str(), "ab");
  fputs(text, file);
  fclose(file);
}

// The handlers run in a child process, whose memory the parent can't see, so they leave their
// traces in a file. The child must end with code 1, and a handler removed beforehand must leave no
// text.
TEST(FatalExitTest, HandlersRunInOrderBeforeTheProcessEnds) {
  const std::string marker = CurrentTestFolder("fatal-") + "handlers.txt";
  sMarker = marker;
  EXPECT_EXIT(
      {
        TTestPluginInstance instance;
        AddFatalExitHandler([] { AppendMarker("first "); });
        AddFatalExitHandler([] { AppendMarker("second"); });
        TFatalExitHandler removed = [] { AppendMarker("removed"); };
        AddFatalExitHandler(removed);
        RemoveFatalExitHandler(removed);
        TerminateAfterFatalError();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadWholeFile(marker), "first second");
}

// The scope switches the locale of the calling thread, while setlocale with a null name only
// reports that of the process. Comparing this before, during and after shows that the process
// isn't touched.
TEST(ScopedCLocaleTest, ChangesOnlyTheCallingThread) {
  // Copied into a string because later setlocale calls may overwrite the buffer behind the
  // returned pointer.
  const std::string processCtype = setlocale(LC_CTYPE, nullptr);
  {
    TScopedCLocale numbers;  // numeric and character type to "C"
    char text[32];
    snprintf(text, sizeof(text), "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    // In a locale with a decimal comma atof would stop at the point and return 2.
    EXPECT_EQ(atof("2.25"), 2.25);
  }
  {
    TScopedCLocale utf8(LC_CTYPE_MASK, "C.UTF-8");
    // The locale may not be installed, and then nothing was changed and there is nothing to check.
    if (utf8.Changed()) {
      EXPECT_GT(MB_CUR_MAX, 1u);  // this thread reads UTF-8 now...
      EXPECT_EQ(setlocale(LC_CTYPE, nullptr), processCtype);  // ...the process does not
      TScopedCLocale same(LC_CTYPE_MASK, "C.UTF-8");
      EXPECT_FALSE(same.Changed());  // already active: nothing to restore
    }
  }
  EXPECT_EQ(setlocale(LC_CTYPE, nullptr), processCtype);
  // A name the system doesn't know leaves the thread's locale as it was, and Changed() reports
  // that.
  TScopedCLocale unknown(LC_NUMERIC_MASK, "xx_NOWHERE.UTF-8");
  EXPECT_FALSE(unknown.Changed());
}

}  // namespace
}  // namespace velmora
