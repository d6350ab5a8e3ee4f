/*
 * Exercises a two-ended pipe built from one shared-memory object and two named semaphores, and
 * looks into /dev/shm to check their names and modes. One end calls Create and hands its Name() to
 * the other, which calls Open; after that each end writes into Data() and calls SignalRequest, and
 * its peer wakes in WaitForAnswer. Refused opens are checked by the line they log, so the fixture
 * installs a log in a folder of its own.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "foundation/files/TestPaths.h"
#include "foundation/system/Log.h"
#include "foundation/system/ProcessPipe.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// Mode bits of a shared-memory object or named semaphore; -1 when missing.
int ModeOf(const std::string& fileInShm) {
  // On Linux both kinds of object appear under /dev/shm: memory under its name without the leading
  // slash, a semaphore with "sem." in front. Callers pass that form. The mask leaves 0 to 0777, so
  // -1 cannot be mistaken for a mode.
  struct stat info;
  return stat(("/dev/shm/" + fileInShm).c_str(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Shared by the tests and never reset by the fixture, so a test that predicts names has to set it
// to 0 itself.
uint64_t sNextNumber = 0;
uint64_t CountingNumbers() { return sNextNumber++; }

// TearDown removes the log and the number source, as both are process-wide and would otherwise
// reach into the next test.
class ProcessPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // File names are appended to this text directly, so it has to end in a slash.
    mFolder = CurrentTestFolder("pipe-");
    SetLog(new TLog(T(mFolder), TString(u"Log.txt")));
  }
  void TearDown() override {
    SetLog(nullptr);
    SetProcessPipeNumberSource(nullptr);
  }
  // Reads the file afresh on each call while the log is still installed. It holds everything
  // logged since SetUp, so Logged also matches lines from earlier steps of the same test.
  std::string LogText() const { return ReadWholeFile(mFolder + "Log.txt"); }
  bool Logged(const std::string& line) const { return LogText().find(line) != std::string::npos; }

  std::string mFolder;
};

TEST_F(ProcessPipeTest, CreatedObjectsAreNamedUnpredictablyAndPrivate) {
  TProcessPipe first;
  TProcessPipe second;
  ASSERT_TRUE(first.Create(1000));
  ASSERT_TRUE(second.Create(1000));
  // Copied, because the names are still needed after the pipe is closed.
  const TProcessPipeName name = first.Name();
  const std::string pid = std::to_string(getpid());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(Utf8(name.mPath).rfind("/PipeMemory-", 0), 0u) << Utf8(name.mPath);
  EXPECT_EQ(Utf8(name.mFirstEvent).rfind("VMS_PipeTrigger-" + pid + "-", 0), 0u) << Utf8(name.mFirstEvent);
  EXPECT_EQ(Utf8(name.mSecondEvent).rfind("VMS_PipeWait-" + pid + "-", 0), 0u) << Utf8(name.mSecondEvent);
  // Random numbers, not a count from 0.
  EXPECT_GT(Utf8(name.mPath).size(), std::string("/PipeMemory-").size() + 4);
  // Both pipes belong to one process and share the pid part of the event names, so only the number
  // can keep them apart.
  EXPECT_NE(name.mPath, second.Name().mPath);
  EXPECT_NE(name.mFirstEvent, second.Name().mFirstEvent);

  EXPECT_EQ(ModeOf(Utf8(name.mPath).substr(1)), 0600);
  EXPECT_EQ(ModeOf("sem." + Utf8(name.mFirstEvent)), 0600);
  EXPECT_EQ(ModeOf("sem." + Utf8(name.mSecondEvent)), 0600);

  ASSERT_NE(first.Data(), nullptr);
  EXPECT_EQ(first.Size(), 1000);
  const char* bytes = static_cast<const char*>(first.Data());
  // Built with an explicit length, so all 1000 bytes are compared and not just those before the
  // first zero.
  EXPECT_EQ(std::string(bytes, 1000), std::string(1000, '\0'));

  // Closing removes the events' names; DeleteFile removes the memory's.
  first.Close();
  EXPECT_EQ(first.Data(), nullptr);
  EXPECT_FALSE(first.IsMapped());
  EXPECT_EQ(ModeOf("sem." + Utf8(name.mFirstEvent)), -1);
  EXPECT_TRUE(MappingFileExists(name.mPath));
  first.DeleteFile();
  EXPECT_FALSE(MappingFileExists(name.mPath));
  second.Close();
  second.DeleteFile();
}

TEST_F(ProcessPipeTest, ExistingObjectsAreSkippedNeverTaken) {
  SetProcessPipeNumberSource(&CountingNumbers);
  sNextNumber = 0;
  // A leftover of an earlier run (or someone else's) under the first name.
  const int leftover = shm_open("/PipeMemory-0", O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(leftover, 0) << "a stale /dev/shm/PipeMemory-0 from an earlier run";
  // Closing the descriptor leaves the name in place, and it is the name that makes an exclusive
  // creation fail.
  close(leftover);

  TProcessPipe pipe;
  ASSERT_TRUE(pipe.Create(16));
  // One counter feeds all three names: 0 is taken by the leftover, so the memory gets 1 and the
  // events get 2 and 3.
  EXPECT_EQ(Utf8(pipe.Name().mPath), "/PipeMemory-1");
  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(Utf8(pipe.Name().mFirstEvent), "VMS_PipeTrigger-" + pid + "-2");
  EXPECT_EQ(Utf8(pipe.Name().mSecondEvent), "VMS_PipeWait-" + pid + "-3");
  pipe.Close();
  pipe.DeleteFile();
  // The pipe never took this object over, so the test removes it; if it stayed, the exclusive
  // creation above would fail in the next run.
  shm_unlink("/PipeMemory-0");
}

TEST_F(ProcessPipeTest, RequestAndAnswerCrossBetweenTwoProcesses) {
  TProcessPipe pipe;
  ASSERT_TRUE(pipe.Create(256));
  const TProcessPipeName name = pipe.Name();
  const pid_t parent = getpid();

  // The child opens the pipe by name through an object of its own instead of using the inherited
  // one. A failed expectation in the child would not reach the parent's results, so it reports by
  // exit code, 10 to 13 telling which step failed.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TProcessPipe other;
    int code = 0;
    if (!other.Open(name)) {
      code = 10;
    } else if (other.PeerProcessId() != parent) {
      code = 11;
    } else if (!other.WaitForAnswer(5000)) {
      code = 12;
    } else if (strcmp(static_cast<const char*>(other.Data()), "ping") != 0) {
      code = 13;
    } else {
      strcpy(static_cast<char*>(other.Data()), "pong");
      other.SignalRequest();
    }
    other.Close();
    // Leaves without running destructors or exit handlers, which in the child would act on copies
    // of the parent's objects.
    _exit(code);
  }

  strcpy(static_cast<char*>(pipe.Data()), "ping");
  // Signalled only after the text is in place, since the child reads as soon as it wakes. The
  // event stays set until waited for, so the child may open the pipe before or after this.
  pipe.SignalRequest();
  // Kept for later, so that the child is reaped and its exit code reported even when no answer
  // came.
  const bool answered = pipe.WaitForAnswer(5000);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(answered);
  EXPECT_STREQ(static_cast<const char*>(pipe.Data()), "pong");
  EXPECT_EQ(pipe.PeerProcessId(), child);
  pipe.Close();
  pipe.DeleteFile();
}

TEST_F(ProcessPipeTest, OpenRefusesMissingOrForeignObjects) {
  TProcessPipe pipe;
  ASSERT_TRUE(pipe.Create(64));
  const TProcessPipeName good = pipe.Name();

  // The first path starts like a valid one and then climbs out of the folder, so a prefix check
  // alone would not stop it. The third names memory that does exist, yet the expected line is
  // still the one about the memory.
  struct TCase {
    const char* mWhat;
    TProcessPipeName mName;
    std::string mLogged;
  } cases[] = {
      {"a path outside the shared-memory folder", {TString(u"/PipeMemory-1/../../x"), good.mFirstEvent, good.mSecondEvent},
       "ProcessPipe: Failed to open mem mapped file: '/PipeMemory-1/../../x'"},
      {"another kind of object", {TString(u"/OtherMemory-1"), good.mFirstEvent, good.mSecondEvent},
       "ProcessPipe: Failed to open mem mapped file: '/OtherMemory-1'"},
      {"event names of another process", {good.mPath, TString(u"VMS_PipeTrigger-1-5"), TString(u"VMS_PipeWait-1-6")},
       "ProcessPipe: Failed to open mem mapped file: '" + Utf8(good.mPath) + "'"},
  };
  // The log grows from case to case, but each expected line holds a different path, so an earlier
  // case cannot satisfy a later one.
  for (const TCase& test : cases) {
    TProcessPipe other;
    EXPECT_FALSE(other.Open(test.mName)) << test.mWhat;
    EXPECT_FALSE(other.IsMapped());
    EXPECT_TRUE(Logged(test.mLogged)) << test.mWhat << "\n" << LogText();
  }
  // None of these touched the real pipe.
  TProcessPipe other;
  ASSERT_TRUE(other.Open(good));
  other.Close();

  // Memory that others may read is not a pipe of ours.
  const std::string open = "/PipeMemory-open-" + std::to_string(getpid());
  const int handle = shm_open(open.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(ftruncate(handle, 4096), 0);
  // The mode given to shm_open is reduced by the umask; fchmod sets it exactly.
  fchmod(handle, 0644);
  close(handle);
  TMemoryMappedFile foreign{TString().FromMultiByte(open.c_str())};
  EXPECT_FALSE(foreign.Create(TMemoryMappedFile::kReadWrite, -1));
  shm_unlink(open.c_str());

  pipe.Close();
  pipe.DeleteFile();
}

TEST_F(ProcessPipeTest, FailedOpensCloseEverythingAndDeleteTheMemory) {
  TProcessPipe pipe;
  ASSERT_TRUE(pipe.Create(64));
  const TProcessPipeName name = pipe.Name();

  // The memory is gone: nothing else is opened.
  pipe.DeleteFile();
  TProcessPipe other;
  EXPECT_FALSE(other.Open(name));
  EXPECT_EQ(other.Data(), nullptr);
  EXPECT_TRUE(Logged("ProcessPipe: Failed to open mem mapped file: '" + Utf8(name.mPath) + "'"));

  // The events are gone: the memory is deleted, as an orphan would block
  // its name.
  ASSERT_TRUE(pipe.Create(64));
  const TProcessPipeName second = pipe.Name();
  // The added digit keeps the prefix and pid valid, for example "-123" becomes "-1230", so the
  // open gets as far as looking for an event that does not exist. The opener's log calls the
  // second event the trigger event.
  const TProcessPipeName withoutEvents{second.mPath, second.mFirstEvent,
                                       second.mSecondEvent + TString(u"0")};
  EXPECT_FALSE(other.Open(withoutEvents));
  EXPECT_FALSE(other.IsMapped());
  EXPECT_TRUE(Logged("ProcessPipe: Failed to open trigger event: '" + Utf8(withoutEvents.mSecondEvent) + "'"));
  EXPECT_FALSE(MappingFileExists(second.mPath));
  pipe.Close();
}

TEST_F(ProcessPipeTest, NamesGoOnceBothEndsHaveOpenedAndThePipeStillWorks) {
  // Either end may remove the names, so both are tried.
  for (const bool byCreator : {false, true}) {
    TProcessPipe pipe;
    ASSERT_TRUE(pipe.Create(32));
    const TProcessPipeName name = pipe.Name();
    TProcessPipe other;
    ASSERT_TRUE(other.Open(name));
    (byCreator ? pipe : other).RemoveNames();
    EXPECT_FALSE(MappingFileExists(name.mPath)) << byCreator;
    EXPECT_EQ(ModeOf("sem." + Utf8(name.mFirstEvent)), -1) << byCreator;
    EXPECT_EQ(ModeOf("sem." + Utf8(name.mSecondEvent)), -1) << byCreator;
    EXPECT_FALSE(TProcessPipe().Open(name));

    // Both ends keep the memory and the events.
    strcpy(static_cast<char*>(pipe.Data()), "ping");
    // Unlinking takes away only the names; the objects last until the last user has closed or
    // unmapped them.
    pipe.SignalRequest();
    ASSERT_TRUE(other.WaitForAnswer(5000));
    EXPECT_STREQ(static_cast<const char*>(other.Data()), "ping");
    other.SignalRequest();
    EXPECT_TRUE(pipe.WaitForAnswer(5000));
    EXPECT_EQ(Utf8(pipe.Name().mFirstEvent), Utf8(name.mFirstEvent));

    // A new object under an old name is nobody's to remove.
    const int stranger = shm_open(Utf8(name.mPath).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(stranger, 0);
    close(stranger);
    pipe.Close();
    other.Close();
    (byCreator ? pipe : other).DeleteFile();
    // The end that removed the names must not unlink the path again, as it now belongs to the
    // stranger.
    EXPECT_TRUE(MappingFileExists(name.mPath));
    shm_unlink(Utf8(name.mPath).c_str());
  }
}

TEST(NamedEventTest, AutoResetEventThatDoesNotCount) {
  const TString name = TString().FromMultiByte(("VMS_EventTest-" + std::to_string(getpid())).c_str());
  TNamedEvent event;
  ASSERT_TRUE(event.Create(name));
  TNamedEvent again;
  EXPECT_FALSE(again.Create(name));  // exists already
  TNamedEvent opened;
  ASSERT_TRUE(opened.Open(name));

  EXPECT_FALSE(opened.Wait(0));
  // A plain semaphore would count both signals and let two waits through. Signalling through one
  // object and waiting through the other also shows that both reach the same semaphore.
  event.Signal();
  event.Signal();
  EXPECT_TRUE(opened.Wait(1000));
  EXPECT_FALSE(opened.Wait(0));  // two signals before a wait are one
  EXPECT_FALSE(opened.Wait(20));

  // Closing the creator removes the name even though another object still has the event open.
  event.Close();
  TNamedEvent late;
  EXPECT_FALSE(late.Open(name));
  EXPECT_FALSE(late.Create(TString(u"a/b")));
}

}  // namespace
}  // namespace velmora
