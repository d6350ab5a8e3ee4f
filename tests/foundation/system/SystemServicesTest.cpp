/*
 * Tests the helpers that deal with the operating system, using real processes and files: starting,
 * probing and killing programs, passing addresses to the desktop's opener, reading the
 * architecture from executable headers, and system texts. Programs that are started without
 * waiting are followed with Eventually, which polls for an effect such as a file appearing. Tests
 * that change the search path, the log or the keyboard query put them back, as these are shared by
 * the whole process.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/system/Log.h"
#include "foundation/system/ProcessLauncher.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/files/TestPaths.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

// Polls without sleeping until the condition holds or 10 s have passed.
template <typename TCondition>
bool Eventually(TCondition condition) {
  // A steady clock, so that setting the system time cannot stretch or cut the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    sched_yield();
  }
  return true;
}

// A Windows image header: "MZ", the offset of "PE\0\0" at 60, the machine.
std::vector<unsigned char> PortableExecutable(uint16_t machine) {
  // Zero-filled, so the two zeros after "PE" and the upper bytes of the offset at 60 are already
  // in place.
  std::vector<unsigned char> bytes(64 + 264, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[60] = 64;
  bytes[64] = 'P';
  bytes[65] = 'E';
  // The machine follows the four signature bytes, low byte first: 0x8664 is stored as 0x64, 0x86.
  bytes[68] = machine & 0xFF;
  bytes[69] = machine >> 8;
  return bytes;
}

// A minimal ELF header: byte 4 is the class, 1 for 32-bit and 2 for 64-bit, byte 5 says
// little-endian, and the machine is at 18, low byte first.
std::vector<unsigned char> Elf(unsigned char elfClass, uint16_t machine) {
  std::vector<unsigned char> bytes(64, 0);
  bytes[0] = 0x7F;
  bytes[1] = 'E';
  bytes[2] = 'L';
  bytes[3] = 'F';
  bytes[4] = elfClass;
  bytes[5] = 1;
  bytes[18] = machine & 0xFF;
  bytes[19] = machine >> 8;
  return bytes;
}

// Arguments that a shell or a command-line parser would change.
const char kAwkwardName[] = "a \"b\" c\\d $HOME;*'x'";

}  // namespace

TEST(SystemServicesTest, ProgramsGetTheirArgumentsUnaltered) {
  const std::string folder = VelmoraTest::MakeTempFolder("start-process") + "/";
  TStringList arguments;
  arguments.Append(T(folder + kAwkwardName));
  const pid_t pid = StartProcess(T("/usr/bin/touch"), arguments);
  ASSERT_GT(pid, 0);
  // The file is looked for only after touch has ended, as StartProcess does not wait for it.
  EXPECT_TRUE(Eventually([&] { return !IsProcessRunning(pid); }));
  EXPECT_TRUE(PathExists(folder + kAwkwardName));

  // Detached (the way addresses are handed to the desktop's opener).
  const std::string detached = folder + "detached " + kAwkwardName;
  // The array holds a pointer into the string, which therefore has to live until the launch. The
  // bare program name is looked up in $PATH.
  const char* argv[] = {"touch", detached.c_str(), nullptr};
  EXPECT_TRUE(LaunchDetachedProcess(argv));
  EXPECT_TRUE(Eventually([&] { return PathExists(detached); }));
  const char* missing[] = {"no-such-program-here", nullptr};
  EXPECT_FALSE(LaunchDetachedProcess(missing));
}

TEST(SystemServicesTest, RunChildProcessWaitsAndReportsTheExitStatus) {
  const char* exits3[] = {"sh", "-c", "exit 3", nullptr};
  EXPECT_EQ(RunChildProcess(exits3), 3);
  // Both output streams of the child go to /dev/null.
  const char* silenced[] = {
      "sh", "-c", "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && [ \"$(readlink /proc/$$/fd/2)\" = /dev/null ]",
      nullptr};
  EXPECT_EQ(RunChildProcess(silenced), 0);
  // A child ended by a signal has no exit status, so it gives -1 just like a program that cannot
  // be started; callers cannot tell the two apart.
  const char* killed[] = {"sh", "-c", "kill -9 $$", nullptr};
  EXPECT_EQ(RunChildProcess(killed), -1);
  const char* missing[] = {"no-such-program-here", nullptr};
  EXPECT_EQ(RunChildProcess(missing), -1);
}

TEST(SystemServicesTest, AddressesReachTheDesktopOpenerUnaltered) {
  // A stand-in opener, found first in $PATH, records its arguments.
  const std::string folder = CurrentTestFolder("opener-");
  const std::string record = folder + "arguments.txt";
  const std::string script = folder + "xdg-open";
  FILE* file = fopen(script.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // The shell's printf repeats its format for each argument, so a single argument leaves exactly
  // one bar and a split address would leave more. Writing to a ".part" file and renaming it makes
  // the record appear complete, so the polling cannot catch it half written.
  fprintf(file, "#!/bin/sh\nprintf '%%s|' \"$@\" > '%s.part' && mv '%s.part' '%s'\n", record.c_str(),
          record.c_str(), record.c_str());
  fclose(file);
  chmod(script.c_str(), 0755);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  // The real search path stays behind the test folder, because the script still needs mv.
  setenv("PATH", (folder + ":" + oldPath).c_str(), 1);

  const std::string url = "https://example.org/a b?q=\"x\"&r=$HOME;`id`";
  EXPECT_TRUE(OpenUrl(T(url)));
  EXPECT_TRUE(Eventually([&] { return PathExists(record); }));
  EXPECT_EQ(ReadWholeFile(record), url + "|");

  // Without this the next wait would end at once on the record of the first call.
  unlink(record.c_str());
  RevealInFileManager(TDirectory(T(folder + "with blank")), T("file.txt"));
  EXPECT_TRUE(Eventually([&] { return PathExists(record); }));
  // The opener gets the folder alone, as one argument despite the blank; the file name is not
  // passed on.
  EXPECT_EQ(ReadWholeFile(record), folder + "with blank/|");
  setenv("PATH", oldPath.c_str(), 1);
}

TEST(SystemServicesTest, StartProbeAndKill) {
  EXPECT_EQ(StartProcess(T("/no/such/program"), TStringList()), 0);
  TStringList arguments;
  // Long enough that the program cannot end by itself before it is probed and killed.
  arguments.Append(T("30"));
  const pid_t pid = StartProcess(T("/bin/sleep"), arguments);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(IsProcessRunning(pid));
  EXPECT_TRUE(KillProcess(pid));
  // Checked without polling, so KillProcess must not return before the process is gone.
  EXPECT_FALSE(IsProcessRunning(pid));
  EXPECT_FALSE(KillProcess(CurrentProcessId()));
  EXPECT_TRUE(IsProcessRunning(CurrentProcessId()));
}

TEST(SystemServicesTest, FailedStartIsLogged) {
  const std::string folder = VelmoraTest::MakeTempFolder("start-failure") + "/";
  const std::string notAProgram = folder + "plain.txt";
  VelmoraTest::WriteFileText(notAProgram, "hi");
  // The file exists but may not be executed, so the start fails for a reason other than a missing
  // file.
  chmod(notAProgram.c_str(), 0644);
  SetLog(new TLog(T(folder), TString(u"Log.txt")));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(StartProcess(T(notAProgram), TStringList()), 0);
  ::testing::internal::GetCapturedStdout();
  SetLog(nullptr);
  EXPECT_NE(ReadWholeFile(folder + "Log.txt").find("System: CreateProcess failed (Error: "), std::string::npos);
}

TEST(SystemServicesTest, ExecutableImageInfo) {
  const std::string folder = VelmoraTest::MakeTempFolder("images") + "/";
  // The expected value is 1 for 32-bit x86, 2 for 64-bit x86 and -1 for other machines and for
  // files that are not recognised, including one cut off after "MZ".
  const struct {
    const char* mName;
    std::vector<unsigned char> mBytes;
    int mArchitecture;
  } kCases[] = {
      {"win32.dll", PortableExecutable(0x14C), 1},
      {"win64.dll", PortableExecutable(0x8664), 2},
      {"arm.dll", PortableExecutable(0xAA64), -1},
      {"linux32.so", Elf(1, 3), 1},
      {"linux64.so", Elf(2, 62), 2},
      {"text.txt", std::vector<unsigned char>(100, 'a'), -1},
      {"short", {'M', 'Z'}, -1},
  };
  for (const auto& c : kCases) {
    VelmoraTest::WriteFileBytes(folder + c.mName, c.mBytes);
    const TList<TSystem::TArchInfo> info = ReadExecutableImageInfo(T(folder + c.mName));
    // An unrecognised file still gives one entry with its size; only a missing file gives none.
    ASSERT_EQ(info.Count(), 1) << c.mName;
    EXPECT_EQ(info[0].mArchitecture, c.mArchitecture) << c.mName;
    EXPECT_EQ(info[0].mSize, int64_t(c.mBytes.size())) << c.mName;
  }
  EXPECT_EQ(ReadExecutableImageInfo(T(folder + "missing.so")).Count(), 0);
  const TList<TSystem::TArchInfo> own = ReadExecutableImageInfo(ModuleFileName(false));
  ASSERT_EQ(own.Count(), 1);
  // Ties the test program itself to a 64-bit x86 build.
  EXPECT_EQ(own[0].mArchitecture, 2);
}

TEST(SystemServicesTest, SystemTexts) {
  // Set directly before the call, as other library calls in between could change errno.
  errno = ENOENT;
  EXPECT_EQ(S(LastSystemErrorText()), "No such file or directory");
  EXPECT_EQ(S(SystemErrorText(EACCES)), "Permission denied");
  const std::string os = S(OperatingSystemVersionString());
  EXPECT_NE(os.find("Linux"), std::string::npos) << os;
  EXPECT_NE(os.find("(x86_64)"), std::string::npos) << os;
  EXPECT_EQ(S(FileManagerName()), "File Manager");
  EXPECT_FALSE(IsRightToLeftKeyboardLayout());
  SetRightToLeftKeyboardQuery([] { return true; });
  EXPECT_TRUE(IsRightToLeftKeyboardLayout());
  // Removes the query again, so that later tests do not get its answer.
  SetRightToLeftKeyboardQuery(nullptr);
  EXPECT_EQ(S(ModuleFileName(true)), S(ModuleFileName(false)));  // linked into the test program
  EXPECT_TRUE(IsModuleAttached());
  EXPECT_FALSE(OpenUrl(TString()));
}

TEST(SystemServicesTest, WindowHandlesLiveInTheInstance) {
  // Stands for a window; only its address is compared.
  int window = 0;
  {
    TTestPluginInstance instance;
    EXPECT_EQ(MainWindowHandle(), nullptr);
    SetMainWindowHandle(&window);
    EXPECT_EQ(MainWindowHandle(), &window);
    EXPECT_NE(ModuleInstance(), nullptr);
  }
  // Asked after the instance has gone out of scope, so the query has to cope with having none.
  EXPECT_EQ(MainWindowHandle(), nullptr);  // no instance, no handle
}

}  // namespace velmora
