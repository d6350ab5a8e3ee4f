/*
 * Runs a fuzz target inside one started system per process and gives it files to work with.
 * libFuzzer's initialize hook starts the system before the target prepares itself, and each input
 * then goes straight to TestOneInput. StartSystem and StopSystem share the context pointer as
 * their mark of a running system, and the input file and process folders lie below one root
 * folder.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

namespace VelmoraFuzz {

namespace fs = std::filesystem;

namespace {

int32_t gInstance = -1;
TScopedInstanceContext* gpContext = nullptr;
std::string gRoot;
void (*gFinish)() = nullptr;

// The result is kept because StartSystem changes TMPDIR: worked out again later, the default root
// would land inside its own tmp folder. An empty variable counts as unset.
const std::string& Root() {
  if (gRoot.empty()) {
    const char* base = std::getenv("VELMORA_FUZZ_TMP");
    const fs::path root = base && *base ? fs::path(base)
                                        : fs::temp_directory_path() / ("velmora-fuzz-" + std::to_string(getpid()));
    fs::create_directories(root);
    gRoot = root.string();
  }
  return gRoot;
}

}  // namespace

void StartSystem() {
  if (gpContext) return;
  const struct {
    const char* mVariable;
    const char* mFolder;
  } folders[] = {
      {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
      {"TMPDIR", "tmp"},             {"HOME", "home"},
  };
  for (const auto& f : folders) {
    const fs::path folder = fs::path(Root()) / f.mFolder;
    fs::create_directories(folder);
    setenv(f.mVariable, folder.c_str(), 1);
  }
  gInstance = CreateInstanceGlobals();
  gpContext = new TScopedInstanceContext(gInstance);
  InitSystem();
  DestroyLog();
  BeginSuppressDialogs();
}

void OnStop(void (*finish)()) { gFinish = finish; }

void StopSystem() {
  if (!gpContext) return;
  if (gFinish) {
    // The target's objects end while the system is still up, and the slot is emptied first so that
    // no later stop calls the function again.
    void (*finish)() = gFinish;
    gFinish = nullptr;
    finish();
  }
  EndSuppressDialogs();
  ShutdownSystem();
  delete gpContext;
  gpContext = nullptr;
  DestroyInstanceGlobals(gInstance);
}

bool WriteInputFile(const uint8_t* data, size_t size, const char* extension, TString& path) {
  // One per process: libFuzzer's fork mode runs several in the same folder.
  const std::string name = (fs::path(Root()) / ("input-" + std::to_string(getpid()))).string() + extension;
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only when they are flushed.
  if (std::fclose(file) != 0 || !written) return false;
  path.FromMultiByte(name.c_str());
  return true;
}

std::string ProcessFolder(const std::string& name) {
  const fs::path folder = fs::path(Root()) / (name + "-" + std::to_string(getpid()));
  fs::create_directories(folder);
  return folder.string();
}

void WriteSeed(const std::string& folder, const std::string& name, const void* bytes, size_t size) {
  fs::create_directories(folder);
  const std::string path = (fs::path(folder) / name).string();
  FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file && (size == 0 || std::fwrite(bytes, 1, size, file) == size);
  Check(file && std::fclose(file) == 0 && written, "a seed file can be written");
}

// Aborting rather than throwing keeps a reader's catch block from swallowing the finding.
void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace VelmoraFuzz

}  // namespace velmora

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velmora::VelmoraFuzz::StartSystem();
  velmora::VelmoraFuzz::PrepareTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::VelmoraFuzz::TestOneInput(data, size);
  // 0 lets libFuzzer consider the input for its corpus, even when the reader refused it.
  return 0;
}
