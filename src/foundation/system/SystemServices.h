#pragma once

#include <cstdint>
#include <sys/types.h>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

class TDirectory;

// The small operating-system services the rest of the system calls by name.
// Other programs are always started with an argument vector, never through a
// shell: arguments and addresses reach them unaltered.

// ---- other programs

// Opens the address with the desktop's default handler ("xdg-open").
bool OpenUrl(const TString& url);
// Opens the folder in the file manager. The freedesktop opener can't select
// a file, so the folder opens without selection in both cases.
void RevealInFileManager(const TDirectory& folder, const TString& fileName = TString());
// "File Manager" (used in menu texts).
TString FileManagerName();
// A stand-in for the desktop's opener, for tests: both calls above go to
// it instead; an empty table brings the opener back.
struct TDesktopOpenHooks {
  bool (*mpOpenUrl)(const TString& url) = nullptr;
  void (*mpRevealInFileManager)(const TDirectory& folder, const TString& fileName) = nullptr;
  bool operator==(const TDesktopOpenHooks& other) const = default;
};
void SetDesktopOpenHooks(const TDesktopOpenHooks& hooks);

// Starts the program (an existing file) with the arguments; its process id,
// 0 on failure (logged).
pid_t StartProcess(const TString& programPath, const TStringList& arguments);
bool IsProcessRunning(pid_t processId);
bool KillProcess(pid_t processId);
pid_t CurrentProcessId();


// ---- texts of the system

// Distribution (from /etc/os-release), kernel and machine (from uname), as
// in "Debian GNU/Linux 12 (bookworm) Linux 6.1.0-18-amd64 (x86_64)".
TString OperatingSystemVersionString();

// The GUI platform, which owns the display connection, can answer this; false
// until it installs an answer.
using TRightToLeftKeyboardQuery = bool (*)();
void SetRightToLeftKeyboardQuery(TRightToLeftKeyboardQuery query);
bool IsRightToLeftKeyboardLayout();

// The busy cursor around long work; the GUI platform's cursor installs its
// hooks (the cursor shown before passes from one to the other), until then
// it shows nothing. Restores also when an exception leaves the scope.
using TPushBusyCursorHook = void (*)(int32_t& saved);
using TRestoreCursorHook = void (*)(const int32_t& saved);
void SetBusyCursorHooks(TPushBusyCursorHook push, TRestoreCursorHook restore);
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  int32_t mSaved = 0;
  bool mPushed = false;
};

// Dispatches the window messages waiting for the calling thread; a quit
// request among them stays pending for the loop that asked. The GUI
// platform installs the pump; until then it does nothing.
using TPendingMessagePump = void (*)();
void SetPendingMessagePump(TPendingMessagePump pump);
void PumpPendingMessages();

// Whether file lists show hidden (dot) files: the desktops' default, off.
bool ShellShowsHiddenFiles();

// ---- this module

// Full path of the shared library (or executable) that holds this code
// (true), or of the host's executable (false).
TString ModuleFileName(bool ofThisModule);
// Handles kept in the instance's system globals; the main window owns
// message boxes.
void* ModuleInstance();
void* MainWindowHandle();
void SetMainWindowHandle(void* window);
// Takes back a handle its window handed: clears the main window handle
// when it is still `window` (null: nothing), so a handle that replaced it
// stays.
void ReleaseMainWindowHandle(void* window);
// A second window handle, null unless stored: windows acting as main window
// and the clipboard fall back to it.
void* OwnerWindowHandle();
void SetOwnerWindowHandle(void* window);
// Callbacks left for the end of the GUI: run once, in the order added, when
// the graph port goes.
void AddPendingCallback(void (*callback)(void*), void* payload);
void RunAndClearPendingCallbacks();
// True between the library's load and its unload; the memory routines free
// nothing outside that span.
bool IsModuleAttached();

// ---- executables

class TSystem {
 public:
  struct TArchInfo {
    // -1 unknown, 1 32-bit x86, 2 x86-64.
    int32_t mArchitecture = -1;
    int64_t mReserved = 0;
    int64_t mSize = 0;
  };
};
// One entry for a readable file (ELF and PE images are recognised), none for
// a file that can't be opened.
TList<TSystem::TArchInfo> ReadExecutableImageInfo(const TString& path);

// ---- folder changes made by the system itself

// Observers are registered through foundation/system/FileSystemObservers.h;
// the changes are told through NotifyDirectoryChanged (files/Directory.h).
void AddIgnoredDirectory(const TDirectory& folder);

}  // namespace velmora
