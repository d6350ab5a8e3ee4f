/*
 * Drives the application's handler for fatal exceptions and checks what it leaves behind: a backup
 * of the document, a small record file holding the backup's path, log lines and messages. The
 * fixture swaps the handler's clock for a fixed date and time and a wait that only records, so the
 * backup names can be predicted and the handler's waits cost no time. A test raises a fault by
 * calling HandleFatalException with a thread name, then compares the log since a mark, the
 * messages taken and the bytes of the record. The last test goes the other way: it writes records
 * by hand and checks how the next start-up answers them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "NoteApplication.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/ThreadManager.h"
#include "platform/ShellGuiTimer.h"
#include "scripting/engine/ScriptingTestSupport.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using Lines = std::vector<std::string>;
using VelmoraTest::ReadFileBytes;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using VelmoraTest::WriteFileBytes;

// The whole log line is compared, so this text must match the handler's wording exactly. Caught
// puts the thread's name in place of the two characters of the placeholder: "GUI" ends the line
// with "(Thread: GUI)!".
constexpr char kCaught[] = "Application: Caught an unhandled fatal exception (Thread: %s)!";

std::string Caught(const std::string& thread) {
  std::string line = kCaught;
  return line.replace(line.find("%s"), 2, thread);
}

// 3 February 2021, 09:05:07.
TDayTime BackupTime() { return TDayTime(9, 5, 7); }
// The arguments are day, month, year, while the backup's name puts the month first and pads
// nothing: this date with the time above gives "2_3_2021__9_5". The seconds do not appear in the
// name.
TDate BackupDate() { return TDate(3, 2, 2021); }

// Turns the $M macros into their values, so that the expected texts need not spell out the
// product's name or the report address.
std::string Expanded(const std::string& text) { return Utf8(ExpandProductMacros(Text(text))); }

// Kept with its macros unexpanded: the tests append it to the first part of the message and expand
// the whole at once.
const std::string kReportText =
    "This either happened because of a bug in $MProductString, or because of a bug in one of its "
    "loaded "
    "components (plugins). Please contact $MBugReportEMailAddress and report this problem, so that "
    "it can be "
    "fixed.\n\nNote: It's very important that we know exactly what has happened (what you were "
    "doing before this "
    "message popped up), or the problem cannot be replicated/analyzed. Please include a "
    "description of what you "
    "were doing and which components were being used...";

// The record of a backup path: the length of the UTF-8 text and its zero,
// little-endian, the text, the zero.
std::vector<uint8_t> RecordOf(const std::string& path) {
  // Counts bytes, not characters, so the "Ü" in some of the paths counts as two. The one added is
  // the closing zero.
  const uint32_t length = uint32_t(path.size() + 1);
  // Shifts out the lowest byte first, whatever the byte order of the machine: a length of 301
  // becomes 45, 1, 0, 0.
  std::vector<uint8_t> bytes = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                uint8_t(length >> 24)};
  bytes.insert(bytes.end(), path.begin(), path.end());
  bytes.push_back(0);
  return bytes;
}

class ApplicationFatalErrorsTest : public NoteApplicationTest {
 protected:
  // Hosted mode makes the handler return to its caller instead of ending the process, which the
  // tests in this process depend on. The recorded waits are static and outlive a test, so they are
  // cleared here.
  ApplicationFatalErrorsTest() {
    TFatalErrorClock clock;
    clock.mpTimeOfDay = &BackupTime;
    clock.mpToday = &BackupDate;
    clock.mpWait = &RecordWait;
    TApplication::SetFatalErrorClock(clock);
    sWaits.clear();
    mpApp->SetHostedMode();
  }
  // The clock belongs to the application class, not to one instance. Without a default one put
  // back, later tests in the same process would keep the fixed time and the recorded waits.
  ~ApplicationFatalErrorsTest() override { TApplication::SetFatalErrorClock(TFatalErrorClock()); }

  // Being static, it has no fixture to write into, so the list it fills has to be static as well.
  static void RecordWait(int milliseconds) { sWaits.push_back(milliseconds); }

  std::string BackupFolder() const { return Utf8(TApplication::CrashBackupFolder().Path()); }
  std::string RecordPath() const { return Utf8(TApplication::RecoveryRecordPath()); }
  // Lines of the handler and the backup, from the mark.
  static Lines HandlerLog(size_t mark) {
    Lines lines;
    for (const std::string& line : VelmoraTest::LogLinesSince(mark)) {
      // Searching backwards from position 0 can only match at the start of the line, which makes
      // this a prefix test. Lines of other topics are dropped, so unrelated logging does not
      // disturb the comparisons.
      if (line.rfind("Application: ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  static std::vector<int> sWaits;
};

std::vector<int> ApplicationFatalErrorsTest::sWaits;

TEST_F(ApplicationFatalErrorsTest, BackupsAreNamedByTheDocumentAndTheLocalTime) {
  Start();
  // Nothing to save is not an error: the result is an empty path and no message announces a
  // backup.
  EXPECT_TRUE(mpApp->SaveCrashBackup().IsEmpty());  // no document
  EXPECT_TRUE(TakeMessages().empty());
  mpApp->NewDocumentWithoutTemplate();
  // The backup takes its extension from the application's wildcard, so "*.xml" must lead to a name
  // ending in ".xml".
  mpApp->mWildcard = Text("*.xml");
  TakeMessages();
  const std::string untitled = BackupFolder() + "Untitled_2_3_2021__9_5_crash.xml";
  EXPECT_EQ(Utf8(mpApp->SaveCrashBackup()), untitled);
  EXPECT_TRUE(std::filesystem::is_regular_file(untitled));
  EXPECT_EQ(TakeMessages(), (Lines{"0: Saving crashbackup '" + untitled + "'..."}));

  mpApp->mWildcard = Text("*.xnote");
  // The name has two dots on purpose: only the last extension is cut off, so "Übung.v2" stays in
  // front of the date.
  WriteNote(Path("Übung.v2.xnote"), "practice");
  ASSERT_TRUE(mpApp->LoadDocumentFromFile(Text(Path("Übung.v2.xnote")), false));
  // Without this mark the check below could not tell whether the backup had cleared the document's
  // modified state, as an ordinary save may do.
  mpApp->Note()->SetModified();
  EXPECT_EQ(Utf8(mpApp->SaveCrashBackup()), BackupFolder() + "Übung.v2_2_3_2021__9_5_crash.xnote");
  // The document keeps its name and its changes: Save goes to its own file.
  EXPECT_EQ(Utf8(mpApp->Note()->FileName()), Path("Übung.v2.xnote"));
  EXPECT_TRUE(mpApp->Note()->IsModified());
  // From here the test document's saves fail, and a failed backup has to report an empty path
  // instead of the name it tried.
  mpApp->mFailSaves = true;
  EXPECT_TRUE(mpApp->SaveCrashBackup().IsEmpty());
}

TEST_F(ApplicationFatalErrorsTest, TheRecoveryRecordHoldsTheBackupPathByteForByte) {
  Start();
  WriteNote(Path("Übung.xnote"), "practice");
  ASSERT_TRUE(mpApp->LoadDocumentFromFile(Text(Path("Übung.xnote")), false));
  const std::string backup = BackupFolder() + "Übung_2_3_2021__9_5_crash.xnote";
  // Saves the backup and then writes its path into the record. The returned path, the record's
  // bytes and the note's content are checked separately, since a right path alone would not prove
  // that the file was written.
  EXPECT_EQ(Utf8(mpApp->SaveBackupForRecovery()), backup);
  EXPECT_EQ(ReadFileBytes(RecordPath()), RecordOf(backup));
  EXPECT_EQ(ReadNote(backup), "practice");
  // A failed backup deletes the old record and writes none.
  mpApp->mFailSaves = true;
  EXPECT_TRUE(mpApp->SaveBackupForRecovery().IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

TEST_F(ApplicationFatalErrorsTest, AGuiFaultSavesABackupAndTellsWhereItIs) {
  Start();
  mpApp->NewDocumentWithoutTemplate();
  TakeMessages();
  // Taken after the start-up and the new document, so that their log lines stay out of the
  // comparison.
  const size_t mark = VelmoraTest::LogSize();
  mpApp->HandleFatalException("GUI");
  const std::string backup = BackupFolder() + "Untitled_2_3_2021__9_5_crash.xnote";
  EXPECT_EQ(
      TakeMessages(),
      (Lines{"0: Saving crashbackup '" + backup + "'...",
             "2: " + Expanded(
                         "A fatal error or crash occurred (unhandled exception in thread: GUI).\n\n"
                         "A backup of the current document was saved at\n'" +
                         backup + "'...\n\n" + kReportText)}));
  EXPECT_EQ(HandlerLog(mark), (Lines{Caught("GUI"), "Application: Saving a backup..."}));
  EXPECT_EQ(ReadFileBytes(RecordPath()), RecordOf(backup));
  // The crash filter now lets the fault pass on to the host.
  EXPECT_EQ(CrashExceptionFilter(), 0);
  // Hosted: back to the caller, with the frames running again and the
  // handler ready for the next fault.
  EXPECT_FALSE(mpApp->IsHandlingFatalError());
  // The handler suspends the frames while it works. A count other than zero would mean that it
  // returned to the host with the suspension unbalanced.
  EXPECT_EQ(TApplication::FrameSuspensionCount(), 0);
  EXPECT_TRUE(sWaits.empty());
  EXPECT_TRUE(TakeBoxes().empty());

  // Without a document (or a save that fails) the text has no path.
  mpApp->SetDocument(nullptr);
  mpApp->HandleFatalException("GUI");
  EXPECT_EQ(
      TakeMessages(),
      (Lines{"2: " +
             Expanded("A fatal error or crash occurred (unhandled exception in thread: GUI).\n\n" +
                      kReportText)}));
  // The first fault above left a record. It must be gone now, or the next start would offer a
  // backup that does not belong to this fault.
  EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

TEST_F(ApplicationFatalErrorsTest, WithThePreferenceOffTheFaultIsOnlyLogged) {
  Start();
  mpApp->NewDocumentWithoutTemplate();
  TakeMessages();
  Prefs().mQuitAndSaveBackupOnFatalError = false;
  const size_t mark = VelmoraTest::LogSize();
  // The name is only a label for the log and the message: the call itself runs on the test's own
  // thread.
  mpApp->HandleFatalException("AUDIO");
  EXPECT_EQ(HandlerLog(mark), (Lines{Caught("AUDIO")}));
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_FALSE(std::filesystem::exists(BackupFolder()));
  EXPECT_FALSE(mpApp->IsHandlingFatalError());
}

TEST_F(ApplicationFatalErrorsTest, AFaultInsideTheHandlerDoesNothing) {
  Start();
  mpApp->NewDocumentWithoutTemplate();
  int nestedCalls = 0;
  // The hook runs in the middle of the handler's save and raises a second fault there. If the
  // nested call were not turned away, it would save again, reach this hook again and recurse
  // without end.
  mpApp->mOnSave = [&] {
    EXPECT_TRUE(mpApp->IsHandlingFatalError());
    ++nestedCalls;
    mpApp->HandleFatalException("GUI");
  };
  const size_t mark = VelmoraTest::LogSize();
  mpApp->HandleFatalException("GUI");
  EXPECT_EQ(nestedCalls, 1);
  // A single "Caught" line shows that the nested call returns before it logs anything.
  EXPECT_EQ(HandlerLog(mark), (Lines{Caught("GUI"), "Application: Saving a backup..."}));
  EXPECT_TRUE(std::filesystem::exists(RecordPath()));
}

// Audio threads and their workers save the backup quietly: only the GUI
// thread may show a box. The role they borrow goes back as it was.
TEST_F(ApplicationFatalErrorsTest, AudioThreadFaultsSaveABackupWithoutAnyDialog) {
  Start();
  mpApp->NewDocumentWithoutTemplate();
  TakeMessages();
  TThreadManager* threads = TThreadManager::Instance();
  // Remembered because the handler borrows the GUI role for the save. The check at the end of each
  // round compares with this value instead of assuming one.
  const bool guiActive = threads->IsRoleActive(kThreadRoleGui);
  const std::string backup = BackupFolder() + "Untitled_2_3_2021__9_5_crash.xnote";
  // A question the document's save might ask answers itself as cancelled.
  bool suppressedWhileSaving = false;
  mpApp->mOnSave = [&] { suppressedWhileSaving = DialogsSuppressed(); };
  for (const char* thread : {"AUDIO", "AUDIO SLAVES"}) {
    SCOPED_TRACE(thread);
    // Removes the record of the previous round, so that the second thread name cannot pass on the
    // file the first one wrote.
    std::filesystem::remove(RecordPath());
    const size_t mark = VelmoraTest::LogSize();
    // Starts as true, so the check below also fails if the function handed to the audio role did
    // not run to its end.
    bool wasGui = true;
    VelmoraTest::RunInRole(kThreadRoleAudio, [&] {
      mpApp->HandleFatalException(thread);
      wasGui = InThreadRole(kThreadRoleGui);
    });
    EXPECT_FALSE(wasGui);
    EXPECT_TRUE(suppressedWhileSaving);
    EXPECT_EQ(HandlerLog(mark), (Lines{Caught(thread), "Application: Saving a backup..."}));
    EXPECT_EQ(ReadFileBytes(RecordPath()), RecordOf(backup));
    EXPECT_EQ(TakeMessages(), (Lines{"0: Saving crashbackup '" + backup + "'..."}));
    EXPECT_EQ(threads->IsRoleActive(kThreadRoleGui), guiActive);
  }
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_FALSE(DialogsSuppressed());
}

// The host's GUI thread holds the GUI-role lock while the fault comes: the
// handler must not run GUI-role code beside it, so it saves nothing.
TEST_F(ApplicationFatalErrorsTest, AFaultWhileAnotherThreadRunsTheGuiSavesNoBackup) {
  Start();
  mpApp->NewDocumentWithoutTemplate();
  TakeMessages();
  TThreadEvent held;
  TThreadEvent release;
  std::thread guiThread([&] {
    TScopedGuiRoleLock lock;
    held.Signal();
    release.Wait(-1);
  });
  // The fault may come only once the other thread really holds the lock. Without this wait the
  // handler could win the race and save a backup.
  held.Wait(-1);
  const size_t mark = VelmoraTest::LogSize();
  mpApp->HandleFatalException("AUDIO");
  // The thread has to be let go and joined before its handle is destroyed: destroying a
  // std::thread that is still joinable terminates the process.
  release.Signal();
  guiThread.join();
  EXPECT_EQ(
      HandlerLog(mark),
      (Lines{
          Caught("AUDIO"),
          "Application: The GUI is busy in another thread: no backup was saved (Thread: AUDIO)."}));
  EXPECT_FALSE(std::filesystem::exists(BackupFolder()));
  EXPECT_FALSE(std::filesystem::exists(RecordPath()));
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_FALSE(mpApp->IsHandlingFatalError());
  // Free again: the next fault saves.
  mpApp->HandleFatalException("AUDIO");
  EXPECT_TRUE(std::filesystem::exists(RecordPath()));
}

// A death test sees only the child's standard error, so messages and waits are both printed there,
// and their order can be matched in one expression.
void PresentOnStandardError(void*, const TString& text, TMessageKind kind) {
  std::fprintf(stderr, "[%d %s]\n", int(kind), text.CString());
}

void WaitOnStandardError(int milliseconds) { std::fprintf(stderr, "wait %d\n", milliseconds); }

// Outside a host the program ends after the countdown; run in a child.
TEST_F(ApplicationFatalErrorsTest, AStandaloneProgramCountsDownAndEnds) {
  // In this style the child starts the test program afresh and runs this test up to the exit
  // statement, instead of continuing from a fork of a process that may have several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The new process has a host mode of its own: none.
  const TPtr<TNoteApplication> standalone(new TNoteApplication());
  standalone->NewDocumentWithoutTemplate();
  TApplication* application = standalone.Get();
  // Runs only in the child, so the presenter and the printing clock do not reach the tests of the
  // parent process. Of sOwner only the address is used.
  auto fault = [application] {
    static int sOwner;
    SetStatusViewMessagePresenter(&sOwner, &PresentOnStandardError);
    TFatalErrorClock clock;
    clock.mpTimeOfDay = &BackupTime;
    clock.mpToday = &BackupDate;
    clock.mpWait = &WaitOnStandardError;
    TApplication::SetFatalErrorClock(clock);
    application->HandleFatalException("GUI");
  };
  std::string countdown;
  // Twenty lines, from 19 dots down to none, each followed by a wait of 100: 2000 milliseconds
  // between the first wait of 4000 and the last of 1000.
  for (int dots = 19; dots >= 0; --dots)
    countdown += "\\[0 " + std::string(size_t(dots), '.') + "\\]\nwait 100\n";
  EXPECT_EXIT(fault(), ::testing::ExitedWithCode(1),
              "\\[0 A fatal error occurred \\(unhandled exception in thread: GUI\\)\\. "
              "Nevertheless, a backup of the "
              "current document was successfully saved\\.\\.\\.\\]\nwait 4000\n" +
                  countdown + "\\[0 Terminating\\.\\.\\.\\]\nwait 1000\n");
  GTEST_FLAG_SET(death_test_style, "fast");
}

// The start-up finds the record of the last backup and offers it once.
TEST_F(ApplicationFatalErrorsTest, TheNextStartOffersTheBackupOnce) {
  // No backup has been saved in this test, so the folder for the hand-written one has to be made
  // first.
  ASSERT_TRUE(TApplication::CrashBackupFolder().Create(true));
  const std::string backup = BackupFolder() + "Untitled_2_3_2021__9_5_crash.xnote";
  WriteNote(backup, "rescued");
  const std::string question =
      "0 Velmora Plexa V1.0.0 [Yes;No]: " +
      Expanded(
          "$MProductString was not properly shut down the last time it ran, but a backup of the "
          "modified "
          "document was successfully saved.\n\nYou will find the backed-up document at:\n'" +
          backup + "'\n\nWould you like to try to recover the document now?");
  // Each row gives the bytes of a record, the answer waiting for the box, and whether the question
  // and the recovery are expected. A damaged record or one that names a missing file must not lead
  // to a question.
  const struct {
    const char* mCase;
    std::vector<uint8_t> mRecord;
    const char* mAnswer;
    bool mAsked;
    bool mRecovered;
  } rows[] = {
      {"yes", RecordOf(backup), "Yes", true, true},
      {"no", RecordOf(backup), "No", true, false},
      {"backup gone", RecordOf(backup + ".gone"), "Yes", false, false},
      {"cut short",
       [&] {
         std::vector<uint8_t> record = RecordOf(backup);
         // The length in front still tells the full size, so it now claims three bytes more than
         // follow.
         record.resize(record.size() - 3);
         return record;
       }(),
       "Yes", false, false},
      {"no closing zero",
       [&] {
         std::vector<uint8_t> record = RecordOf(backup);
         // Size and length still agree here; only the closing zero is missing.
         record.back() = 'x';
         return record;
       }(),
       "Yes", false, false},
      {"foreign text", {'P', 'K', 3, 4, 'h', 'e', 'l', 'l', 'o', 0}, "Yes", false, false},
      {"empty", {}, "Yes", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mCase);
    ASSERT_TRUE(WriteFileBytes(RecordPath(), row.mRecord));
    // The offer belongs to the start-up, so each row needs an application that has not started
    // yet.
    mpApp = new TNoteApplication();
    // An answer is queued even where no question may come. The boxes taken below tell whether it
    // was asked.
    sBoxAnswers = {row.mAnswer};
    Start();
    if (row.mRecovered) {
      EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), "rescued");
      // Saving it asks for a new place.
      EXPECT_TRUE(mpApp->Note()->FileName().IsEmpty());
    } else {
      EXPECT_EQ(mpApp->Note(), nullptr);
    }
    EXPECT_EQ(TakeBoxes(), row.mAsked ? Lines{question} : Lines{});
    // Holds for every row, whatever the answer or the damage: the record is used up by one start,
    // so the question cannot come back.
    EXPECT_FALSE(std::filesystem::exists(RecordPath()));
    // The backup itself stays.
    EXPECT_EQ(ReadNote(backup), "rescued");
    // Rows without a question leave their answer in the queue, where it could answer a box of the
    // next row.
    sBoxAnswers.clear();
  }
}

}  // namespace

}  // namespace velmora
