#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/text/String.h"

namespace velmora {

class TDocumentRoot;

// What a tool asks of the application of its plug-in instance. The
// application objects rank above the tools, so they fill this table when
// they are made; each entry finds the calling instance's object itself.
// An entry left null answers "no document" or does nothing.
struct TScriptingToolHost {
  // Filled by the application object.
  bool (*mpIsRunning)() = nullptr;
  TDocumentRoot* (*mpDocument)() = nullptr;
  void (*mpPostRebuildMenu)() = nullptr;
  void (*mpPostRebuildKeybindings)() = nullptr;
  // Filled by the tool application.
  void (*mpPostRebuildMidiMappings)() = nullptr;
  void (*mpPostRebuildFileImportHooks)() = nullptr;
  // Reloads the tool whose bundle holds the file.
  void (*mpReloadTool)(const TString& filePath) = nullptr;
  // Whether the main window shows a modal window now.
  bool (*mpHasModalWindow)() = nullptr;
  // The milliseconds the tools' timers and idle notifications count in;
  // null: the millisecond clock.
  uint64_t (*mpClock)() = nullptr;
};

// Process-wide; GUI role.
TScriptingToolHost& ScriptingToolHost();

// The host's clock, or the millisecond clock.
uint64_t ScriptingToolClock();

// The running application's current document, or null.
TDocumentRoot* ScriptingToolHostDocument();

// Posts a command that runs `run` to the GUI role, unless one posted through
// the same counter still waits: many requests in one go cause one run. The
// counter holds the waiting commands; a command leaves it when destroyed.
void PostGuiCommandOnce(std::atomic<int32_t>& waiting, void (*run)());

// The same for a member function of the calling instance's T (found
// through T::Instance when the command runs; nothing when there is none).
template <typename T, void (T::*kRun)()>
void PostInstanceCommandOnce(std::atomic<int32_t>& waiting) {
  PostGuiCommandOnce(waiting, [] {
    if (T* object = T::Instance()) {
      (object->*kRun)();
    }
  });
}

}  // namespace velmora
