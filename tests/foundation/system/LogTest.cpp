/*
 * Checks the log by writing to it and reading back the file or the captured standard output. A
 * typical test makes a log in its own folder with MakeLog, writes some lines, lets the log go so
 * that the file is finished, and splits the content with Lines. Some tests call the log object
 * directly, others install it with SetLog and write through the static TLog::Log. Logs from
 * MakeLog take their time from sNowMs, which stands still unless a test moves it, so paragraphs
 * come out the same in each run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/text/Exceptions.h"
#include "foundation/system/Log.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/files/TestPaths.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

// Current time in milliseconds for logs made by MakeLog. Only the paragraph test moves it; in the
// others no pause ever passes between two lines.
double sNowMs = 0;
double FakeClock() { return sNowMs; }

// Splits at \r\n and keeps empty lines, which the tests count as paragraph breaks. For
// "a\r\n\r\nb" the breaks are found at 1 and 3, start moves to 3 and then 5, and the result is
// "a", "", "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  // A text that ends with a break gets no extra empty line, while an unfinished last line is kept.
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = CurrentTestFolder("log-");
    sNowMs = 0;
  }
  // The clock is set before the first line is written, so real and fake time never mix in one log.
  // When the last pointer to the log goes, the closing line is written.
  TPtr<TLog> MakeLog(const std::string& folder) {
    TPtr<TLog> log(new TLog(T(folder), TString(u"Log.txt")));
    log->SetClock(&FakeClock);
    return log;
  }
  std::string Content() { return ReadWholeFile(mFolder + "Log.txt"); }

  std::string mFolder;
};

// Expects 6 header lines and 10 body lines. An empty line opens a paragraph: at the start, after a
// long pause, on a change of topic and before the closing line. From "one" to "two" 1000 ms pass,
// which is too short; the 2500 ms before "three" are enough.
TEST_F(LogTest, HeaderTopicsAndParagraphs) {
  {
    TPtr<TLog> log = MakeLog(mFolder);
    log->WriteFormatted("Player", "one");
    sNowMs += 1000;
    log->WriteFormatted("Player", "two");
    sNowMs += 2500;  // a pause of more than 2000 ms starts a paragraph
    log->WriteFormatted("Player", "three");
    log->WriteFormatted("Threads", "four");
    log->WriteString("Threads", TString(u"f\u00fcnf"));
  }
  const std::vector<std::string> lines = Lines(Content());
  ASSERT_EQ(lines.size(), 16u) << Content();
  EXPECT_EQ(lines[0], std::string(60, '='));
  // rfind from position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(lines[1].rfind("Version : Velmora Plexa V1.0.0 (", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].back(), ')');
  EXPECT_EQ(lines[2].rfind("Date    : 20", 0), 0u) << lines[2];
  // The label takes 10 characters and the date 10 more; the time below adds 8 to a label of the
  // same width, hence 18.
  EXPECT_EQ(lines[2].size(), 20u);
  EXPECT_EQ(lines[3].rfind("Time    : ", 0), 0u);
  EXPECT_EQ(lines[3].size(), 18u);
  EXPECT_NE(lines[4].find("(x86_64)"), std::string::npos) << lines[4];
  EXPECT_EQ(lines[5], std::string(60, '='));
  const std::vector<std::string> body(lines.begin() + 6, lines.end());
  EXPECT_EQ(body, (std::vector<std::string>{"", "Player: one", "Player: two", "", "Player: three", "",
                                            "Threads: four", "Threads: f\xC3\xBCnf", "",
                                            "Closing log file..."}));
}

// The first line opens the file, not the constructor, so a log without lines leaves nothing on
// disk. A later run appends to what it finds.
TEST_F(LogTest, RunsAreSeparatedAndNothingIsWrittenWithoutLines) {
  { MakeLog(mFolder); }
  struct stat info;
  EXPECT_NE(stat((mFolder + "Log.txt").c_str(), &info), 0);  // never opened, never made

  { MakeLog(mFolder)->WriteFormatted("A", "first run"); }
  { MakeLog(mFolder)->WriteFormatted("A", "second run"); }
  const std::string content = Content();
  // Of the five breaks one ends the closing line of the first run, and four come before the new
  // header, as the trim test also finds.
  const size_t second = content.find("Closing log file...\r\n\r\n\r\n\r\n\r\n" + std::string(60, '='));
  EXPECT_NE(second, std::string::npos) << content;
  EXPECT_EQ(content.rfind(std::string(60, '='), 0), 0u);  // the first run starts with its header
}

// The limit itself is still allowed: a file of kTrimAboveBytes stays whole, and one byte more cuts
// it to its last kTrimToBytes. The new run follows what was kept.
TEST_F(LogTest, OversizedLogIsCutToItsLastMebibyte) {
  const struct {
    int64_t mSize;
    bool mCut;
  } kCases[] = {{TLog::kTrimAboveBytes, false}, {TLog::kTrimAboveBytes + 1, true}};
  for (const auto& c : kCases) {
    std::string old(size_t(c.mSize), 'a');
    // Puts a digit on each 1000th byte: 0 at byte 0, 3 at byte 3000, 2 at byte 12000. A tail cut a
    // few bytes off would have its digits in other places and fail the comparison.
    for (size_t i = 0; i < old.size(); i += 1000) {
      old[i] = char('0' + (i / 1000) % 10);  // positions can be told apart
    }
    // Mode wb empties the file left by the previous case, so each case starts with exactly its own
    // size.
    FILE* file = fopen((mFolder + "Log.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(old.data(), 1, old.size(), file);
    fclose(file);

    { MakeLog(mFolder)->WriteFormatted("A", "after"); }
    const std::string content = Content();
    const std::string kept = c.mCut ? old.substr(old.size() - size_t(TLog::kTrimToBytes)) : old;
    ASSERT_GE(content.size(), kept.size());
    EXPECT_TRUE(content.compare(0, kept.size(), kept) == 0) << c.mSize;
    // Four breaks make 8 bytes and the ruler 60; the comparison starts right behind the kept
    // bytes.
    EXPECT_EQ(content.compare(kept.size(), 8 + 60, "\r\n\r\n\r\n\r\n" + std::string(60, '=')), 0);
  }
}

TEST_F(LogTest, LongLinesAreCutAndLoggingWithoutLogDoesNothing) {
  TLog::Log("A", "%s", "nobody listens");  // no log installed
  ::testing::internal::CaptureStdout();
  // The pointer returned by MakeLog is gone after this statement. The installed log lives on until
  // SetLog(nullptr) releases it, which also finishes the file.
  SetLog(MakeLog(mFolder).Get());
  const std::string longText(5000, 'x');
  TLog::Log("Topic", "%s", longText.c_str());
  TLog::Log("Topic", "%d-%s", 7, "seven");
  SetLog(nullptr);
  ::testing::internal::GetCapturedStdout();
  const std::vector<std::string> lines = Lines(Content());
  ASSERT_GE(lines.size(), 10u);
  // Index 7 is the first message, after 6 header lines and an empty one. The limit counts the
  // message alone, so the whole line is 7 characters longer because of "Topic: ".
  EXPECT_EQ(lines[7], "Topic: " + std::string(TLog::kMaxLineBytes, 'x'));
  EXPECT_EQ(lines[8], "Topic: 7-seven");
}

// Echo and file don't depend on each other: a line is printed even if the file can't be opened.
// The failure isn't final, since a later line opens the file once the folder can be made.
TEST_F(LogTest, EchoesToStandardOutputEvenWhenTheFolderIsUnwritable) {
  // A file where the folder should be: the folder can't be made.
  FILE* blocker = fopen((mFolder + "blocked").c_str(), "wb");
  ASSERT_NE(blocker, nullptr);
  fclose(blocker);
  TPtr<TLog> log = MakeLog(mFolder + "blocked/sub/");

  ::testing::internal::CaptureStdout();
  log->WriteFormatted("VST Shell", "still heard");
  // Without a topic the colon and space are dropped too.
  log->WriteFormatted("", "no topic");
  const std::string echoed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(echoed, "Velmora Plexa LOG> VST Shell: still heard\nVelmora Plexa LOG> no topic\n");
  EXPECT_FALSE(log->IsFileOpen());

  // The next line tries again.
  unlink((mFolder + "blocked").c_str());
  ::testing::internal::CaptureStdout();
  log->WriteFormatted("VST Shell", "now on disk");
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(log->IsFileOpen());
  EXPECT_NE(ReadWholeFile(mFolder + "blocked/sub/Log.txt").find("VST Shell: now on disk\r\n"),
            std::string::npos);
}

TEST_F(LogTest, FailuresWhileWritingReachNobody) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full";
  }
  // Every flush fails there ("disk full"): the exception it raises logs
  // itself through the same log, which drops that inner line.
  CreateLog();
  // Folder and name join to /dev/full, so the log writes to the device itself.
  SetLog(new TLog(TString(u"/dev/"), TString(u"full")));
  ::testing::internal::CaptureStdout();
  EXPECT_NO_THROW(TLog::Log("Player", "lost"));
  // If the first failure had left the log in the state in which it drops inner lines, this line
  // would vanish too; its echo is checked below.
  EXPECT_NO_THROW(TLog::Log("Player", "lost again"));
  const std::string echoed = ::testing::internal::GetCapturedStdout();
  DestroyLog();
  EXPECT_NE(echoed.find("LOG> Player: lost again"), std::string::npos);
}

TEST_F(LogTest, ExceptionsAndThreadLinesArriveOnceInstalled) {
  CreateLog();
  SetLog(MakeLog(mFolder).Get());
  ::testing::internal::CaptureStdout();
  // Constructing the exception is enough to log it; nothing is thrown here.
  TReadableException failure(TString(u"Something broke"));
  TReadableException copy(failure);
  ::testing::internal::GetCapturedStdout();
  DestroyLog();
  const std::string content = Content();
  EXPECT_NE(content.find("\r\nException: Something broke\r\n"), std::string::npos) << content;
  // The same first and last position means a single occurrence; the check above has already shown
  // that there is one.
  EXPECT_EQ(content.find("Something broke"), content.rfind("Something broke"));  // copies aren't logged
}

// Two threads write 200 lines each, so 400 must arrive, in whatever order. A line repeats one
// letter eight times, so a line pieced together from both writers would show mixed letters.
TEST_F(LogTest, ConcurrentWritersKeepEveryLineWhole) {
  SetLog(MakeLog(mFolder).Get());
  ::testing::internal::CaptureStdout();
  auto writer = [](char letter) {
    for (int i = 0; i < 200; ++i) {
      TLog::Log("Worker", "%c%c%c%c%c%c%c%c %d", letter, letter, letter, letter, letter, letter, letter,
                letter, i);
    }
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  // Both writers have to finish before the log is removed, or their remaining lines would go
  // nowhere.
  a.join();
  b.join();
  ::testing::internal::GetCapturedStdout();
  SetLog(nullptr);
  int count = 0;
  for (const std::string& line : Lines(Content())) {
    if (line.rfind("Worker: ", 0) == 0) {
      ++count;
      EXPECT_TRUE(line.rfind("Worker: aaaaaaaa ", 0) == 0 || line.rfind("Worker: bbbbbbbb ", 0) == 0)
          << line;
    }
  }
  EXPECT_EQ(count, 400);
}

}  // namespace
}  // namespace velmora
