#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"

extern char** environ;

namespace velmora {

namespace {

namespace fs = std::filesystem;

// Runs this test program anew with no test selected, its temporary folder
// below `tmp`, and the given extra variables; the exit code, -1 on failure.
int RunEmptyTestProgram(const std::string& tmp, const std::vector<std::string>& variables) {
  std::vector<std::string> kept;
  for (char** variable = environ; *variable; ++variable) {
    const std::string entry = *variable;
    if (entry.starts_with("VELMORA_TEST_TMP=") || entry.starts_with("VELMORA_TEST_ROOT=") ||
        entry.starts_with("TMPDIR="))
      continue;
    kept.push_back(entry);
  }
  kept.push_back("TMPDIR=" + tmp);
  kept.insert(kept.end(), variables.begin(), variables.end());
  std::vector<char*> environment;
  for (std::string& entry : kept) environment.push_back(entry.data());
  environment.push_back(nullptr);
  std::string program = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=NoSuchSuite.NoSuchTest";
  char* args[] = {program.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// A run outside ctest makes its own folder below the system's temporary
// folder and removes it at the end; a folder given from outside is kept for
// its owner to look at or clear.
TEST(TestFolderTest, OnlyTheRunsOwnFolderIsRemovedAtTheEnd) {
  const std::string folder = VelmoraTest::CurrentTestFolder();
  const struct {
    const char* mName;
    const char* mVariable;  // names the folder given from outside, or none
  } cases[] = {
      {"none", nullptr},
      {"test-tmp", "VELMORA_TEST_TMP"},
      {"test-root", "VELMORA_TEST_ROOT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::string tmp = folder + c.mName + "/";
    const std::string given = tmp + "given";
    fs::create_directories(given);
    std::vector<std::string> variables;
    if (c.mVariable) variables.push_back(std::string(c.mVariable) + "=" + given);
    ASSERT_EQ(RunEmptyTestProgram(tmp, variables), 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"given"});
    // The main made the run's folders in a given folder, so the run used it.
    if (c.mVariable) {
      EXPECT_TRUE(fs::is_directory(given + "/home"));
    }
  }
}

}  // namespace velmora
