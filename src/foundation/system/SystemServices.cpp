/*
 * Implements the operating-system services on Linux: starting programs, describing the system,
 * finding this module, reading executable headers and passing on folder changes. Hooks that a
 * higher layer or a test installs are process-wide, in seams or atomics, and each caller falls
 * back to a default or does nothing while they are empty. Window handles, observers and ignored
 * folders belong to the current TSystemGlobals instead, so those functions do nothing or answer a
 * fallback while no instance exists. A static object registers two callbacks with lower layers as
 * the library loads.
 */
#include "foundation/system/SystemServices.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/memory/MemoryHooks.h"
#include "foundation/system/Log.h"
#include "foundation/system/ProcessLauncher.h"
#include "foundation/system/Seam.h"
#include "foundation/system/SystemGlobals.h"

namespace velmora {

namespace {

// ---- the module's load count (the library's constructor and destructor
// play the part of the module entry's attach and detach)

std::atomic<int32_t> sAttachCount{0};

void NotifyFileSystemObservers(const TDirectory& folder);

// Its constructor and destructor mark the span in which IsModuleAttached answers true. The count
// is constant-initialized, so a query from an earlier static initializer already reads a valid 0.
struct TModuleAttachment {
  TModuleAttachment() {
    sAttachCount.fetch_add(1);
    SetModuleAttachedQuery(&IsModuleAttached);
    SetDirectoryChangeNotifier(&NotifyFileSystemObservers);
  }
  ~TModuleAttachment() { sAttachCount.fetch_sub(1); }
};
TModuleAttachment sModuleAttachment;

std::atomic<TRightToLeftKeyboardQuery> sRightToLeftQuery{nullptr};
struct TBusyCursorHooks {
  TPushBusyCursorHook mpPush = nullptr;
  TRestoreCursorHook mpRestore = nullptr;
  // TSeam compares a new table with an empty one through this, so setting two null hooks clears
  // the seam.
  bool operator==(const TBusyCursorHooks& other) const = default;
};
TSeam<TBusyCursorHooks> sBusyCursor("busy cursor");
std::atomic<TPendingMessagePump> sPendingMessagePump{nullptr};

// The argument vector's texts, kept alive while the program starts.
class TArgumentVector {
 public:
  // Builds the null-terminated array a program start expects: "xdg-open" with one address becomes
  // {"xdg-open", address, null}. The pointers stay valid only while this object lives, so it must
  // outlast the launch call.
  TArgumentVector(const TString& program, const TStringList& arguments) {
    mTexts.Append(TPathBytesCopy(program));
    for (const TString& argument : arguments) {
      mTexts.Append(TPathBytesCopy(argument));
    }
    for (char* text : mTexts) {
      mPointers.Append(text);
    }
    mPointers.Append(nullptr);
  }
  ~TArgumentVector() {
    for (char* text : mTexts) {
      MemFree(text);
    }
  }
  const char* const* Vector() const { return mPointers.Data(); }

 private:
  static char* TPathBytesCopy(const TString& text) {
    // The converted bytes belong to this local object, hence the copy; length + 1 takes the
    // terminating zero along.
    TPathBytes bytes(text);
    const size_t length = strlen(bytes.CStr());
    char* copy = static_cast<char*>(MemAlloc("TArgumentVector", length + 1));
    memcpy(copy, bytes.CStr(), length + 1);
    return copy;
  }

  TList<char*> mTexts;
  TList<const char*> mPointers;
};

// Prefers PRETTY_NAME to NAME, whichever comes first in the file, and answers an empty text when
// neither is found. The line PRETTY_NAME="Debian GNU/Linux 12 (bookworm)" gives the text between
// the quotes.
TString ReadOsReleaseName() {
  // The "e" opens the file close-on-exec, so a program started meanwhile from another thread
  // doesn't inherit it.
  FILE* file = fopen("/etc/os-release", "re");
  if (!file) {
    file = fopen("/usr/lib/os-release", "re");
  }
  if (!file) {
    return TString();
  }
  char line[512];
  TString name, prettyName;
  while (fgets(line, sizeof(line), file)) {
    line[strcspn(line, "\r\n")] = 0;
    const bool isPretty = strncmp(line, "PRETTY_NAME=", 12) == 0;
    const bool isName = strncmp(line, "NAME=", 5) == 0;
    if (!isPretty && !isName) {
      continue;
    }
    // Both accepted prefixes contain '=', so strchr can't answer null here.
    char* value = strchr(line, '=') + 1;
    size_t length = strlen(value);
    // Strips one matching pair of quotes; the length test keeps a lone quote from counting as both
    // ends.
    if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0]) {
      value[length - 1] = 0;
      ++value;
    }
    (isPretty ? prettyName : name).FromMultiByte(value, kStringEncodingUtf8);
  }
  fclose(file);
  return prettyName.IsEmpty() ? name : prettyName;
}

}  // namespace

// ---- other programs

namespace {

TSeam<TDesktopOpenHooks> gDesktopOpenHooks("desktop opener");

}  // namespace

void SetDesktopOpenHooks(const TDesktopOpenHooks& hooks) { gDesktopOpenHooks.Set(hooks); }

bool OpenUrl(const TString& url) {
  if (url.IsEmpty()) {
    return false;
  }
  // Get answers a copy, so the hook runs without the seam's lock held. Each hook is tested by
  // itself, as a table may fill only one of them.
  if (const TDesktopOpenHooks hooks = gDesktopOpenHooks.Get(); hooks.mpOpenUrl) {
    return hooks.mpOpenUrl(url);
  }
  TStringList arguments;
  arguments.Append(url);
  TArgumentVector argv(TString(u"xdg-open"), arguments);
  return LaunchDetachedProcess(argv.Vector());
}

void RevealInFileManager(const TDirectory& folder, const TString& fileName) {
  if (folder.IsEmpty()) {
    return;
  }
  if (const TDesktopOpenHooks hooks = gDesktopOpenHooks.Get(); hooks.mpRevealInFileManager) {
    hooks.mpRevealInFileManager(folder, fileName);
    return;
  }
  // Goes through OpenUrl, so a table that fills only mpOpenUrl still receives this call, with the
  // folder's path as the address.
  OpenUrl(folder.Path());
}

TString FileManagerName() { return TString(u"File Manager"); }

pid_t StartProcess(const TString& programPath, const TStringList& arguments) {
  if (!FileExists(programPath)) {
    return 0;
  }
  TArgumentVector argv(programPath, arguments);
  const pid_t pid = LaunchChildProcess(argv.Vector());
  if (pid == 0) {
    TLog::Log("System", "CreateProcess failed (Error: %d)", errno);
  }
  return pid;
}

bool IsProcessRunning(pid_t processId) { return IsChildProcessRunning(processId); }

bool KillProcess(pid_t processId) { return TerminateChildProcess(processId); }

pid_t CurrentProcessId() { return getpid(); }

// ---- texts of the system

TString OperatingSystemVersionString() {
  TString text = ReadOsReleaseName();
  utsname names;
  // When uname fails the distribution name stands alone, and the fixed text is answered only if
  // that is empty too.
  if (uname(&names) == 0) {
    TString kernel;
    kernel.FromMultiByte(names.sysname, kStringEncodingUtf8);
    TString release;
    release.FromMultiByte(names.release, kStringEncodingUtf8);
    TString machine;
    machine.FromMultiByte(names.machine, kStringEncodingUtf8);
    if (!text.IsEmpty()) {
      text += u" ";
    }
    text += kernel + u" " + release + u" (" + machine + u")";
  }
  return text.IsEmpty() ? TString(u"Unknown Linux Version") : text;
}

void SetRightToLeftKeyboardQuery(TRightToLeftKeyboardQuery query) { sRightToLeftQuery.store(query); }

bool IsRightToLeftKeyboardLayout() {
  TRightToLeftKeyboardQuery query = sRightToLeftQuery.load();
  return query && query();
}

void SetPendingMessagePump(TPendingMessagePump pump) { sPendingMessagePump.store(pump); }

void PumpPendingMessages() {
  // Loaded once, so the pointer tested is the pointer called even if another thread changes the
  // pump in between.
  if (TPendingMessagePump pump = sPendingMessagePump.load()) pump();
}

void SetBusyCursorHooks(TPushBusyCursorHook push, TRestoreCursorHook restore) {
  sBusyCursor.Set(TBusyCursorHooks{push, restore});
}

TBusyCursor::TBusyCursor() {
  if (const TPushBusyCursorHook push = sBusyCursor.Get().mpPush) {
    push(mSaved);
    // Remembers that mSaved holds a pushed cursor; hooks installed during the scope then cause no
    // restore without a push.
    mPushed = true;
  }
}

TBusyCursor::~TBusyCursor() {
  // Read again rather than kept from the constructor: if the hooks were cleared during the scope,
  // nothing is called.
  const TRestoreCursorHook restore = sBusyCursor.Get().mpRestore;
  if (mPushed && restore) restore(mSaved);
}

bool ShellShowsHiddenFiles() { return false; }

// ---- this module

TString ModuleFileName(bool ofThisModule) {
  char path[PATH_MAX];
  if (ofThisModule) {
    Dl_info info;
    // Asks the dynamic linker which loaded object holds this function's own address, then resolves
    // links to a full path. If either step fails, the executable's path below is the answer.
    if (dladdr(reinterpret_cast<void*>(&ModuleFileName), &info) && info.dli_fname &&
        *info.dli_fname && realpath(info.dli_fname, path)) {
      return PathFromBytes(path);
    }
  }
  // readlink writes no terminating zero, so one byte is held back for the one added below.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) {
    return TString();
  }
  path[length] = 0;
  return PathFromBytes(path);
}

void* ModuleInstance() {
  // A stored handle wins; otherwise the answer is the address at which the object holding this
  // function was loaded.
  if (TSystemGlobals* globals = TSystemGlobals::Instance(); globals && globals->mpModuleInstance) {
    return globals->mpModuleInstance;
  }
  Dl_info info;
  return dladdr(reinterpret_cast<void*>(&ModuleInstance), &info) ? info.dli_fbase : nullptr;
}

void* MainWindowHandle() {
  TSystemGlobals* globals = TSystemGlobals::Instance();
  return globals ? globals->mpMainWindow : nullptr;
}

void SetMainWindowHandle(void* window) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    globals->mpMainWindow = window;
  }
}

void ReleaseMainWindowHandle(void* window) {
  if (window && MainWindowHandle() == window) {
    SetMainWindowHandle(nullptr);
  }
}

void* OwnerWindowHandle() {
  TSystemGlobals* globals = TSystemGlobals::Instance();
  return globals ? globals->mpOwnerWindow : nullptr;
}

void SetOwnerWindowHandle(void* window) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    globals->mpOwnerWindow = window;
  }
}

namespace {

struct TPendingCallback {
  void (*mpCallback)(void*);
  void* mpPayload;
};

// Process-wide, GUI role only.
std::vector<TPendingCallback>& PendingCallbacks() {
  static std::vector<TPendingCallback> sCallbacks;
  return sCallbacks;
}

}  // namespace

void AddPendingCallback(void (*callback)(void*), void* payload) {
  PendingCallbacks().push_back(TPendingCallback{callback, payload});
}

void RunAndClearPendingCallbacks() {
  // Callbacks may add more; those run in the same call.
  for (size_t index = 0; index < PendingCallbacks().size(); ++index) {
    // Copied out, because a callback that adds another may make the vector reallocate and leave a
    // reference dangling.
    const TPendingCallback pending = PendingCallbacks()[index];
    pending.mpCallback(pending.mpPayload);
  }
  // Cleared only after the loop, so indices stay valid while callbacks add entries, and a second
  // call finds nothing to run.
  PendingCallbacks().clear();
}

bool IsModuleAttached() { return sAttachCount.load() > 0; }

// ---- executables

TList<TSystem::TArchInfo> ReadExecutableImageInfo(const TString& path) {
  // Stays empty only when the file can't be opened. An opened file gets one entry with its size,
  // and its architecture stays -1 when the header is short or not recognised.
  TList<TSystem::TArchInfo> result;
  TFile file(path);
  if (path.IsEmpty() || !FileExists(path) || !file.Open(TFile::kRead)) {
    return result;
  }
  TSystem::TArchInfo info;
  info.mSize = file.Size();
  uint8_t header[64];
  // Goes into Read as the number of bytes wanted and comes back as the number read, so a file
  // under 64 bytes fails the comparison below.
  int64_t count = sizeof(header);
  if (file.Read(header, count) && count == int64_t(sizeof(header))) {
    if (header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F') {
      // ELF: class at 4 (1 = 32-bit, 2 = 64-bit), data order at 5, machine at 18.
      const bool little = header[5] == 1;
      // Combines the two bytes in the file's own order: 62, 0 in a little-endian file and 0, 62 in
      // a big-endian one both give 62.
      const uint16_t machine = little ? uint16_t(header[18] | (header[19] << 8))
                                      : uint16_t((header[18] << 8) | header[19]);
      // Machine and class must agree: machine 62 with the 32-bit class, as in x32 programs, stays
      // unknown.
      if (machine == 3 && header[4] == 1) {
        info.mArchitecture = 1;  // i386
      } else if (machine == 62 && header[4] == 2) {
        info.mArchitecture = 2;  // x86-64
      }
    } else if (header[0] == 'M' && header[1] == 'Z') {
      // Bytes 60 to 63 of the MZ header hold the little-endian offset of the PE header: 0x80, 0,
      // 0, 0 means it starts at byte 128.
      const uint32_t offset = uint32_t(header[60]) | (uint32_t(header[61]) << 8) |
                              (uint32_t(header[62]) << 16) | (uint32_t(header[63]) << 24);
      uint8_t pe[264];
      count = sizeof(pe);
      if (file.Seek(offset) && file.Read(pe, count) && count == int64_t(sizeof(pe)) &&
          pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) {
        // The machine field follows the four signature bytes, low byte first: 0x64, 0x86 gives
        // 0x8664, x86-64.
        const uint16_t machine = uint16_t(pe[4] | (pe[5] << 8));
        if (machine == 0x14C) {
          info.mArchitecture = 1;
        } else if (machine == 0x8664) {
          info.mArchitecture = 2;
        }
      }
    }
  }
  result.Append(info);
  return result;
}

// ---- folder changes made by the system itself

void AddFileSystemObserver(const TFileSystemObserver& observer) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    TScopedLock lock(globals->mObserverLock);
    globals->mFileSystemObservers.Append(observer);
  }
}

void RemoveFileSystemObserver(const TFileSystemObserver& observer) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    TScopedLock lock(globals->mObserverLock);
    TList<TFileSystemObserver>& observers = globals->mFileSystemObservers;
    // Runs backwards so that a removal doesn't shift entries still to be visited. Every entry with
    // the same mCallback goes, so an observer added twice is removed by one call.
    for (int i = observers.Count() - 1; i >= 0; --i) {
      if (observers[i].mCallback == observer.mCallback) {
        observers.RemoveAt(i);
      }
    }
  }
}

void AddIgnoredDirectory(const TDirectory& folder) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    TScopedLock lock(globals->mObserverLock);
    globals->mIgnoredDirectories.Append(folder);
  }
}

namespace {

// Drops the notice when the folder is an ignored one or lies inside one; otherwise calls the
// observers in the order they were added.
void NotifyFileSystemObservers(const TDirectory& folder) {
  TSystemGlobals* globals = TSystemGlobals::Instance();
  if (!globals) {
    return;
  }
  TList<TFileSystemObserver> observers;
  {
    TScopedLock lock(globals->mObserverLock);
    for (const TDirectory& ignored : globals->mIgnoredDirectories) {
      if (IsSameDirectory(ignored, folder) || IsInsideDirectory(folder, ignored)) {
        return;
      }
    }
    // The list is copied under the lock, so changes made during the calls take effect from the
    // next notice on.
    observers = globals->mFileSystemObservers;
  }
  // Called outside the lock: an observer may add or remove observers.
  for (const TFileSystemObserver& observer : observers) {
    if (observer.mpInvoker) {
      observer.mpInvoker(observer.mCallback, folder);
    }
  }
}

}  // namespace

}  // namespace velmora
