// Feeds a fuzz target every file of the folders (or the files) named on the
// command line, the way libFuzzer replays a corpus, without libFuzzer. An
// input that crashes stops the program under the sanitizers; the name of the
// input is printed first. "--seeds FOLDER" writes the target's seed inputs
// there instead.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace velmora {

namespace {

namespace fs = std::filesystem;

// The files named, or the files of the folders named, sorted; hidden files
// are no inputs.
std::vector<fs::path> Inputs(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path path(argv[i]);
    if (fs::is_directory(path)) {
      std::vector<fs::path> files;
      for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (fs::is_regular_file(path)) {
      inputs.push_back(path);
    }
  }
  return inputs;
}

int Replay(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--seeds") {
    LLVMFuzzerInitialize(&argc, &argv);
    VelmoraFuzz::WriteSeedInputs(argv[2]);
    VelmoraFuzz::StopSystem();
    return 0;
  }
  const std::vector<fs::path> inputs = Inputs(argc, argv);
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs found\n");
    return 1;
  }
  LLVMFuzzerInitialize(&argc, &argv);
  for (const fs::path& input : inputs) {
    std::printf("%s\n", input.c_str());
    std::fflush(stdout);
    std::ifstream stream(input, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  VelmoraFuzz::StopSystem();
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) { return velmora::Replay(argc, argv); }
