#pragma once

// What the file handling benchmarks share: the plug-in's world around one
// song, and paths and child processes of the bench's own files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text/String.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/song/PlexaSong.h"

namespace velmora {

// The instance, the file handler and what it needs, with every dialog and
// information message suppressed; made once.
struct TBenchWorld {
  TBenchWorld();
  int32_t mIndex;
  std::optional<TScopedInstanceContext> mContext;
  TPtr<TPlexaSong> mpSong;
};
TBenchWorld& BenchWorld();

TString BenchPath(const std::string& path);
std::string BenchPathText(const TString& path);
// The plug-in's state restored from the bytes of an instrument file, as
// the plug-in document does it: through a temporary file.
bool RestoreChunk(const uint8_t* bytes, size_t size);
// Runs a program with its arguments; its exit code.
int RunBenchTool(const std::vector<std::string>& argv);

}  // namespace velmora
