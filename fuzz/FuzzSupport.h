#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/text/String.h"

namespace velmora {

namespace VelmoraFuzz {

// What each target defines. The entry points libFuzzer calls
// (LLVMFuzzerInitialize, LLVMFuzzerTestOneInput) are here in the support:
// they start the system, then call PrepareTarget once and TestOneInput for
// every input.
void PrepareTarget();
void TestOneInput(const uint8_t* data, size_t size);
// Writes the target's seed inputs into the folder with WriteSeed: a few
// small inputs made by the program's own writers, or by hand where it has
// none. The replay program runs it for "--seeds FOLDER"; scripts/fuzz-seeds
// keeps the committed corpus that way.
void WriteSeedInputs(const std::string& folder);

// Starts the foundation once for the process, as a plug-in instance would,
// with its folders (configuration, data, cache, temporary files) below
// $VELMORA_FUZZ_TMP, or below a new folder in the system's temporary folder
// when that is not set. No log file is kept: every refused input would
// write one line. Dialogs are suppressed.
void StartSystem();
// Shuts down what StartSystem started; nothing when it never ran. A target
// that keeps objects of the system across inputs ends them in `finish`,
// which StopSystem calls first.
void StopSystem();
void OnStop(void (*finish)());

// A file for the readers that take a path: the same one for every input of
// this process (and only of this process), with the given extension
// (".wav" ...). Holds the bytes
// afterwards; false when they could not be written.
bool WriteInputFile(const uint8_t* data, size_t size, const char* extension, TString& path);

// A folder for this process alone below the fuzzing folder, named after
// `name`; made when missing.
std::string ProcessFolder(const std::string& name);

void WriteSeed(const std::string& folder, const std::string& name, const void* bytes, size_t size);
inline void WriteSeed(const std::string& folder, const std::string& name, const std::string& text) {
  WriteSeed(folder, name, text.data(), text.size());
}

// A finding that no sanitizer sees: a reader broke one of its promises.
// Prints what and stops the program, so that the fuzzer keeps the input.
void Check(bool condition, const char* what);

}  // namespace VelmoraFuzz

}  // namespace velmora
