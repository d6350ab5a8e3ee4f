// The state chunk as a host meets it when the machine misbehaves: a full
// temporary folder, and no file that can be made at all. Whatever fails, the
// host never gets an empty chunk while the plug-in holds an instrument, for
// it would store "no state" over the user's. The full disk is real: this
// program again, this test alone, in a mount namespace of its own whose
// temporary folder is a small tmpfs that the test fills.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/host/PluginHost.h"
#include "support/TestEnvironment.h"

namespace velmora {

using PluginHost::HostCallback;
using PluginHost::TModule;
using vst::kEffClose;
using vst::kEffGetChunk;
using vst::kEffOpen;
using vst::kEffSetChunk;
using vst::TEffect;
using vst::TIntPtr;

namespace {

constexpr const char* kFullDiskChild = "VELMORA_FULL_DISK_CHILD";

TIntPtr ChunkDispatch(TEffect* effect, int32_t opcode, TIntPtr value = 0, void* ptr = nullptr) {
  return effect->mDispatcher(effect, opcode, 0, value, ptr, 0.0f);
}

std::vector<char> ChunkOf(TEffect* effect) {
  void* data = nullptr;
  const TIntPtr size = ChunkDispatch(effect, kEffGetChunk, 0, &data);
  if (size <= 0 || !data) return {};
  return std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size);
}

void RestoreChunk(TEffect* effect, std::vector<char> chunk) {
  ChunkDispatch(effect, kEffSetChunk, TIntPtr(chunk.size()), chunk.data());
}

// Writes into the folder until its file system has no byte left; the
// filler's path.
std::string FillFileSystem(const std::string& folder) {
  const std::string path = folder + "/filler";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return path;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::vector<char> block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
  }
  // The last partial block.
  while (std::fwrite(block.data(), 1, 1, file) == 1) {
  }
  std::fclose(file);
  return path;
}

bool TakesAnotherByte(const std::string& folder) {
  const std::string path = folder + "/one-more";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const bool written = std::fwrite("x", 1, 1, file) == 1;
  std::fclose(file);
  std::remove(path.c_str());
  return written;
}

bool CanMountPrivately() { return std::system("unshare -rm true > /dev/null 2>&1") == 0; }

// From here to the process's end no file can be made: creating or writing
// opens, memory files and sockets fail as with no descriptor left. Reading
// stays open, and so do pipes, which the sanitizers' memory probes need.
bool ForbidMakingFiles() {
  // O_TMPFILE's own bit: the constant itself holds O_DIRECTORY too.
  constexpr uint32_t kMaking = O_CREAT | O_WRONLY | O_RDWR | (O_TMPFILE & ~O_DIRECTORY);
  constexpr uint32_t kRefuse = SECCOMP_RET_ERRNO | EMFILE;
  const auto flagsOf = [](int argument) -> sock_filter {
    return BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                    uint32_t(offsetof(seccomp_data, args) + argument * sizeof(uint64_t)));
  };
  // The numbers of the jumps count the statements between.
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(offsetof(seccomp_data, arch))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(offsetof(seccomp_data, nr))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_memfd_create, 10, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_creat, 9, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 8, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat2, 7, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 2, 4),
      flagsOf(1),
      BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
      flagsOf(2),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kMaking, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, kRefuse),
  };
  const sock_fprog filter{uint16_t(std::size(program)), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

TEST(PluginChunkTest, AFullDiskOrNoFileAtAllNeverEmptiesTheChunk) {
  if (!std::getenv(kFullDiskChild)) {
    if (!CanMountPrivately())
      GTEST_SKIP() << "no private mount namespace (unshare -rm) on this machine";
    const std::string folder = VelmoraTest::MakeTempFolder("full-disk");
    const std::string mount = folder + "/root";
    std::filesystem::create_directories(mount);
    const std::string log = folder + "/child.log";
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child's folders (the temporary one among them) all lie on the
    // small tmpfs.
    const std::string command =
        "unshare -rm sh -c \"mount -t tmpfs -o size=4m velmora-full '" + mount + "' && " +
        kFullDiskChild + "=1 VELMORA_TEST_ROOT='" + mount + "' exec '" + program +
        "' --gtest_filter=PluginChunkTest.AFullDisk*\" > '" + log + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << VelmoraTest::ReadFileText(log);
    return;
  }
  TModule module(VELMORA_PLUGIN_PATH);
  ASSERT_NE(module.mpMain, nullptr) << dlerror();
  const std::vector<uint8_t> sine = VelmoraTest::ReadFileBytes(VELMORA_SINE_INSTRUMENT);
  ASSERT_GT(sine.size(), 4096u);
  TEffect* effect = module.mpMain(HostCallback);
  ASSERT_NE(effect, nullptr);
  ChunkDispatch(effect, kEffOpen);
  RestoreChunk(effect, std::vector<char>(sine.begin(), sine.end()));
  effect->mSetParameter(effect, 2, 0.75f);
  const std::vector<char> good = ChunkOf(effect);
  // The sample's data travels in the chunk.
  ASSERT_GT(good.size(), 4096u);

  const std::string temporary = std::getenv("TMPDIR");
  const std::string filler = FillFileSystem(temporary);
  ASSERT_FALSE(TakesAnotherByte(temporary));
  effect->mSetParameter(effect, 2, 0.25f);
  const std::vector<char> onFullDisk = ChunkOf(effect);
  ASSERT_GT(onFullDisk.size(), 4096u);
  EXPECT_EQ(std::memcmp(onFullDisk.data(), "PK", 2), 0);

  // What the full disk gave is the whole instrument, edit included.
  std::filesystem::remove(filler);
  TEffect* other = module.mpMain(HostCallback);
  ASSERT_NE(other, nullptr);
  ChunkDispatch(other, kEffOpen);
  RestoreChunk(other, onFullDisk);
  EXPECT_EQ(other->mGetParameter(other, 2), 0.25f);
  EXPECT_GT(ChunkOf(other).size(), 4096u);

  // Nothing can be made at all, room or not: the host gets the last chunk
  // made, not the edit since.
  ASSERT_TRUE(ForbidMakingFiles()) << std::strerror(errno);
  ASSERT_EQ(std::fopen((temporary + "/any").c_str(), "wb"), nullptr);
  effect->mSetParameter(effect, 2, 0.5f);
  EXPECT_EQ(ChunkOf(effect), onFullDisk);
  EXPECT_EQ(ChunkDispatch(other, kEffClose), 1);
  EXPECT_EQ(ChunkDispatch(effect, kEffClose), 1);
}

}  // namespace velmora
