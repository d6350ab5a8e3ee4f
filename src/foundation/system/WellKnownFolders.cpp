/*
 * Finds the folders the program uses on Linux and works each one out on first use. Module,
 * preferences, desktop, documents, home and plug-in lookups go through Cached, which keeps a text
 * once it is not empty; Temp has its own lock and checks on every call that its folder still
 * exists. UserPreferences runs the import from an older version's folder once before it returns
 * its path. CleanUpTempFolders relies on the record that MakeInstanceTempFolder leaves in a
 * folder, or else on the folder's name, to tell abandoned folders from those in use.
 */
#include "foundation/system/WellKnownFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/files/Directory.h"
#include "foundation/memory/Array.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/system/SystemServices.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "foundation/product/Product.h"

namespace velmora {

// Folders on this platform:
// - temporary: $TMPDIR (default /tmp) / "<product>-<instance>-<pid>-XXXXXX",
//   made by mkdtemp (0700, ours, unpredictable), with the owning process's
//   id and start time recorded inside, so that the start-up clean-up deletes
//   only folders whose process is gone;
// - preferences: $XDG_CONFIG_HOME (default ~/.config) / <product> /
//   V<major>.<minor>.<revision>;
// - module: the shared library holding this code, found with dladdr;
// - VST plug-ins: $VST_PATH, else ~/.vst, /usr/local/lib/vst, /usr/lib/vst.

namespace {

const char kOwnerRecordName[] = ".owner";

// Guards the cached folder texts and sDevEnvironment. It is not recursive: release it before
// calling ModuleDirectory or anything else that goes through Cached, or the thread deadlocks.
std::mutex sFolderCacheLock;
// Guards the temporary folder texts; taken alone.
std::mutex sTempFolderLock;

TString EnvironmentPath(const char* name) {
  const char* value = getenv(name);
  // XDG variables count only when they hold absolute paths.
  return value && *value == '/' ? PathFromBytes(value) : TString();
}

TString HomePath() {
  // HOME wins; the password database is asked only when HOME is unset, empty or relative.
  TString home = EnvironmentPath("HOME");
  if (home.IsEmpty()) {
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
      home = PathFromBytes(entry->pw_dir);
    }
  }
  return home;
}

TString ConfigHomePath() {
  TString config = EnvironmentPath("XDG_CONFIG_HOME");
  if (config.IsEmpty()) {
    const TString home = HomePath();
    if (!home.IsEmpty()) {
      config = home + u"/.config";
    }
  }
  return config;
}

// A folder text computed once and kept while it is not empty. The
// computation runs outside the lock (it may ask for other folders); two
// threads that race compute the same text.
template <typename TCompute>
TDirectory Cached(TString& cache, TCompute compute) {
  {
    std::lock_guard<std::mutex> lock(sFolderCacheLock);
    if (!cache.IsEmpty()) {
      return TDirectory(cache);
    }
  }
  const TDirectory folder = compute();
  std::lock_guard<std::mutex> lock(sFolderCacheLock);
  // Another thread may have stored its text meanwhile; the first one stays. An empty result is not
  // kept, so the next call computes again and finds a folder created since.
  if (cache.IsEmpty()) {
    cache = folder.Path();
  }
  return TDirectory(cache);
}

// ---- process records of temporary folders

// Field 22 of /proc/<pid>/stat: the process's start time since boot; 0 when
// unknown.
unsigned long long ProcessStartTime(pid_t pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/stat", int(pid));
  FILE* file = fopen(path, "re");
  if (!file) {
    return 0;
  }
  char text[1024];
  const size_t length = fread(text, 1, sizeof(text) - 1, file);
  fclose(file);
  text[length] = 0;
  // The second field is the command name in parentheses, which may itself hold spaces and ')', so
  // counting starts behind the last ')'.
  const char* fields = strrchr(text, ')');
  if (!fields) {
    return 0;
  }
  // After ") " come fields 3, 4, ...: skip to field 22.
  const char* p = fields + 1;
  // p rests on the space before a field: 19 rounds move it from the one before field 3 to the one
  // before field 22. A line with too few fields makes p null and the result 0.
  for (int field = 3; field < 22 && p; ++field) {
    p = strchr(p + 1, ' ');
  }
  return p ? strtoull(p + 1, nullptr, 10) : 0;
}

// Signal 0 only checks, it delivers nothing. EPERM means the process exists under another user.
// The pid > 0 test is needed because kill takes 0 and negative ids as process groups.
bool IsProcessAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Writes the process id and start time in the form ReadFolderOwner parses. A failure is not
// reported; the owner is then read from the folder's name.
void WriteOwnerRecord(const TString& folder) {
  char record[64];
  const pid_t pid = getpid();
  const int length = snprintf(record, sizeof(record), "%d %llu\n", int(pid), ProcessStartTime(pid));
  TPathBytes path(folder + kOwnerRecordName);
  // O_EXCL makes the open fail when the name already exists, even as a link, so the record only
  // ever goes into a new file.
  int fd = open(path.CStr(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ssize_t written = write(fd, record, size_t(length));
    (void)written;
    close(fd);
  }
}

// The process id (and start time, 0 when not recorded) that owns a
// temporary folder: from its record, else from a folder name of the form
// this code makes ("<product>-<instance>-<pid>-XXXXXX"). False when there is
// no telling: a folder of another form (one the user made) is never ours.
bool ReadFolderOwner(const TString& folder, const TString& name, pid_t& pid,
                     unsigned long long& startTime) {
  pid = 0;
  startTime = 0;
  TPathBytes path(folder + kOwnerRecordName);
  int fd = open(path.CStr(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    char record[64] = {};
    const ssize_t got = read(fd, record, sizeof(record) - 1);
    close(fd);
    int recordedPid = 0;
    // The process id alone is enough: "4321 98765" gives both values, while "4321" leaves
    // startTime at 0, which later turns off the start time comparison.
    if (got > 0 && sscanf(record, "%d %llu", &recordedPid, &startTime) >= 1 && recordedPid > 0) {
      pid = recordedPid;
      return true;
    }
  }
  // Cutting the prefix first lets the product name itself contain '-'. The rest of
  // "<product>-1-4321-aB3xYz" splits into "1", "4321" and the six characters filled in by mkdtemp.
  const TString prefix = ProductString() + u"-";
  const TStringList parts = name.SubString(prefix.Length()).Split(u'-');
  if (parts.Count() != 3 || parts[2].Length() != 6) {
    return false;
  }
  for (int part = 0; part < 2; ++part) {
    if (parts[part].IsEmpty()) {
      return false;
    }
    for (int i = 0, length = parts[part].Length(); i < length; ++i) {
      if (!IsDigitChar(parts[part].CharAt(i))) {
        return false;
      }
    }
  }
  pid = pid_t(StringToIntOrZero(parts[1]));
  return pid > 0;
}

// The result counts only when known is true. False with known false means that the owner could not
// be told, and CleanUpTempFolders keeps such a folder.
bool IsFolderOwnerRunning(const TString& folder, const TString& name, bool& known) {
  pid_t pid;
  unsigned long long startTime;
  known = ReadFolderOwner(folder, name, pid, startTime);
  if (!known) {
    return false;
  }
  // A dead process id settles the question. For a live one, a recorded start time of 5000 against
  // a current 9000 means the id was reused and the owner is gone; if either time is missing, the
  // folder counts as in use.
  if (!IsProcessAlive(pid)) {
    return false;
  }
  // The id may have been given to another process since: compare the
  // start time when it was recorded.
  return startTime == 0 || ProcessStartTime(pid) == 0 || ProcessStartTime(pid) == startTime;
}

TString MakeInstanceTempFolder() {
  TString base = EnvironmentPath("TMPDIR");
  if (base.IsEmpty() || !DirectoryExists(base)) {
    base = u"/tmp";
  }
  TDirectory parent(base);
  TString pattern = parent.Path() + UniqueTempNameSuffix() + u"-XXXXXX";
  TPathBytes bytes(pattern);
  // mkdtemp writes the final name over the X characters, so it needs a writable copy, which is
  // freed below whether or not the call succeeds.
  char* text = strdup(bytes.CStr());
  TString made;
  if (text && mkdtemp(text)) {
    made = PathFromBytes(text);
  }
  free(text);
  if (made.IsEmpty()) {
    return TString();
  }
  TDirectory folder(made);
  WriteOwnerRecord(folder.Path());
  return folder.Path();
}

// The temporary folder of code that runs outside a started system (no
// system globals): one per process.
TString sProcessTempFolder;

// ---- preferences import

struct TVersionNumbers {
  int mMajor = 0, mMinor = 0, mRevision = 0;
  // Compares numbers part by part, so 1.9.5 comes before 1.10.0, which a text comparison would
  // turn around.
  bool operator<(const TVersionNumbers& other) const {
    if (mMajor != other.mMajor) return mMajor < other.mMajor;
    if (mMinor != other.mMinor) return mMinor < other.mMinor;
    return mRevision < other.mRevision;
  }
};

// Missing or non-numeric parts count as 0: "V1.10.2" gives 1, 10, 2, "v3" gives 3, 0, 0 and
// "Backup" gives 0, 0, 0.
TVersionNumbers VersionOfFolderName(const TString& name) {
  TString text(name);
  if (text.StartsWithChar(u'v') || text.StartsWithChar(u'V')) {
    text.RemoveCharAt(0);
  }
  const TStringList parts = text.Split(u'.');
  int numbers[3] = {0, 0, 0};
  for (int i = 0; i < 3 && i < parts.Count(); ++i) {
    numbers[i] = StringToIntOrZero(parts[i]);
  }
  return {numbers[0], numbers[1], numbers[2]};
}

bool IsPreferenceFile(const TString& name) {
  TStringList filters;
  filters.Append(TString(u"*.xml"));
  filters.Append(TString(u"*.db"));
  return MatchesFileExtensionFilter(name, filters);
}

TDirectory ComputeUserPreferences();

}  // namespace

// ---------------------------------------------------------------- temporary

TDirectory TDirectory::Temp() {
  TSystemGlobals* globals = TSystemGlobals::Instance();
  TString& cache = globals ? globals->mTempDirectoryPath : sProcessTempFolder;
  // Held while the folder is made, so that two threads cannot each make one. The module folder
  // fallback takes sFolderCacheLock inside it, so code holding that lock must not call Temp.
  std::lock_guard<std::mutex> lock(sTempFolderLock);
  // The folder may have been deleted since the last call; a new one then takes its place in the
  // cache.
  if (!cache.IsEmpty() && DirectoryExists(cache)) {
    return TDirectory(cache);
  }
  TString made = MakeInstanceTempFolder();
  if (made.IsEmpty()) {
    // No usable system folder: a "Temp" folder beside the module.
    TDirectory fallback = ModuleDirectory();
    fallback.Descend(TString(u"Temp"));
    if (!fallback.Create(true)) {
      return TDirectory();
    }
    made = fallback.Path();
  }
  cache = made;
  TDirectory folder(made);
  if (globals) {
    AddIgnoredDirectory(folder);
  }
  return folder;
}

// Searches the parent of this process's own temporary folder, which Temp makes first if there is
// none yet.
void CleanUpTempFolders() {
  TDirectory parent = TDirectory::Temp();
  const TDirectory own = parent;
  parent.ToParent();
  TStringList names;
  parent.SubDirectoryNames(names, ProductString() + u"-*");
  for (const TString& name : names) {
    TDirectory folder(parent);
    folder.Descend(name);
    if (IsSameDirectory(folder, own)) {
      continue;
    }
    // Only real folders of ours; links and other users' folders stay.
    struct stat info;
    // The path must not end in a separator: with one, lstat would follow a link and describe its
    // target instead of the link.
    if (lstat(TPathBytes(parent.Path() + name).CStr(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != getuid()) {
      continue;
    }
    bool known = false;
    if (!IsFolderOwnerRunning(folder.Path(), name, known) && known) {
      folder.DeleteTree();
    }
  }
}

// Compares file names, not full paths, so copies of the program in different folders count as the
// same executable. Gives false when /proc cannot be opened.
bool IsOtherInstanceOfExecutableRunning() {
  const TString own = ExtractFileName(ModuleFileName(false));
  const pid_t ownPid = getpid();
  if (own.IsEmpty() || ownPid == 0) {
    return false;
  }
  DIR* proc = opendir("/proc");
  if (!proc) {
    return false;
  }
  bool found = false;
  while (const dirent* entry = readdir(proc)) {
    const int pid = atoi(entry->d_name);
    if (pid <= 0 || pid == ownPid) {
      continue;
    }
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof(link), "/proc/%d/exe", pid);
    // readlink adds no terminator, so one byte stays free for it. It fails for processes that have
    // ended or that this user may not inspect; those are passed over.
    const ssize_t length = readlink(link, target, sizeof(target) - 1);
    if (length <= 0) {
      continue;
    }
    target[length] = 0;
    if (ExtractFileName(PathFromBytes(target)) == own) {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

// ---------------------------------------------------------------- module and resources

namespace {
TString sModuleFolder, sResourceFolder, sPreferencesFolder, sDesktopFolder, sDocumentsFolder,
    sHomeFolder, sVstFolder;
// -1: not checked yet, 0: no, 1: yes.
int sDevEnvironment = -1;
std::once_flag sImportOnce;
}  // namespace

// Uses the current folder when the module's folder does not exist. The first answer is kept, so
// changing the current folder later does not move it.
TDirectory TDirectory::ModuleDirectory() {
  return Cached(sModuleFolder, [] {
    TDirectory folder = ExtractDirectory(ModuleFileName(true));
    return folder.Exists() ? folder : TDirectory::Current();
  });
}

bool IsRunningInDevEnvironment() {
  {
    std::lock_guard<std::mutex> lock(sFolderCacheLock);
    if (sDevEnvironment != -1) {
      return sDevEnvironment == 1;
    }
    // Storing 0 first means that each early return below leaves the negative answer cached; only
    // the end of the function replaces it.
    sDevEnvironment = 0;
  }
  const TDirectory module = TDirectory::ModuleDirectory();
  auto up = [&](int levels) {
    if (module.Depth() < levels) {
      return TDirectory();
    }
    TDirectory folder(module);
    for (int i = 0; i < levels; ++i) {
      folder.ToParent();
    }
    return folder;
  };
  auto marked = [](const TDirectory& folder) {
    return !folder.IsEmpty() && folder.Exists() && DirectoryExists(folder.Path() + u".svn");
  };
  if (!marked(up(4)) && !marked(up(3))) {
    return false;
  }
  TDirectory projects = TDirectory::DevProjects();
  TDirectory product(projects);
  product.Descend(ProductFolderPath());
  if (projects.IsEmpty() || !projects.Exists() || !product.Exists()) {
    return false;
  }
  TLog::Log("System", "Running in dev environment...");
  std::lock_guard<std::mutex> lock(sFolderCacheLock);
  sDevEnvironment = 1;
  return true;
}

// For a module in /work/tree/out/x64/bin, three steps up lead to /work/tree, giving
// /work/tree/Projects. Whether that folder exists is left to the caller.
TDirectory TDirectory::DevProjects() {
  TDirectory folder = ModuleDirectory();
  if (folder.Depth() < 3) {
    return TDirectory();
  }
  folder.ToParent().ToParent().ToParent();
  return folder.Descend(TString(u"Projects"));
}

TDirectory TDirectory::Resources() {
  {
    std::lock_guard<std::mutex> lock(sFolderCacheLock);
    if (!sResourceFolder.IsEmpty()) {
      return TDirectory(sResourceFolder);
    }
  }
  TDirectory resources;
  if (IsRunningInDevEnvironment()) {
    resources = DevProjects();
    resources.Descend(ProductFolderPath()).Descend(TString(u"Resources"));
  } else {
    const TDirectory module = ModuleDirectory();
    TDirectory named(module);
    named.Descend(ExtractFileNameWithoutExtension(ModuleFileName(true)) + u".res");
    TDirectory plain(module);
    plain.Descend(TString(u"Resources"));
    // A folder named after the module comes first, so modules that share a folder can have
    // separate resources; next the common "Resources", last the module folder itself.
    resources = named.Exists() ? named : plain.Exists() ? plain : module;
  }
  {
    std::lock_guard<std::mutex> lock(sFolderCacheLock);
    sResourceFolder = resources.Path();
  }
  TByteArray bytes;
  resources.Path().ToMultiByte(bytes, kStringEncodingUtf8);
  TLog::Log("System", "Using '%.*s' as resource base directory...", bytes.Size(), bytes.Data());
  return resources;
}

// ---------------------------------------------------------------- preferences

namespace {

// Creates the product and version folders on the way. Without a configuration path, or when
// creating fails, the module folder serves instead.
TDirectory ComputeUserPreferences() {
  return Cached(sPreferencesFolder, [] {
    const TString config = ConfigHomePath();
    if (!config.IsEmpty()) {
      TDirectory product(config);
      product.Descend(ProductString());
      TDirectory version(product);
      version.Descend(ProductVersionText());
      if (product.Create(true) && version.Create(true)) {
        return version;
      }
    }
    return TDirectory::ModuleDirectory();
  });
}

}  // namespace

TDirectory TDirectory::UserPreferences() {
  // call_once makes other callers wait until the import has finished. The import has to use
  // ComputeUserPreferences, since calling UserPreferences from inside call_once would wait on
  // itself.
  std::call_once(sImportOnce, [] { ImportOlderVersionPreferences(); });
  return ComputeUserPreferences();
}

void ImportOlderVersionPreferences() { ImportOlderVersionPreferencesInto(ComputeUserPreferences()); }

bool ImportOlderVersionPreferencesInto(const TDirectory& preferences) {
  if (preferences.IsEmpty()) {
    return false;
  }
  TStringList filters;
  filters.Append(TString(u"*.xml"));
  filters.Append(TString(u"*.db"));
  TStringList present;
  preferences.FileNames(present, filters);
  if (!present.IsEmpty()) {
    return false;
  }
  TDirectory productFolder(preferences);
  productFolder.ToParent();
  const TString ownName = ExtractFileName(preferences.Path()).SubString(
      0, ExtractFileName(preferences.Path()).Length() - 1);
  const TVersionNumbers current{ProductVersionMajor(), ProductVersionMinor(), ProductVersionRevision()};

  TStringList siblings;
  productFolder.SubDirectoryNames(siblings, TString(u"*"));
  // Starts at 0.0.0 and is replaced only by a higher version, so folders whose names hold no
  // version are not picked.
  TVersionNumbers best;
  TString bestName;
  for (const TString& name : siblings) {
    if (name == ownName) {
      continue;
    }
    const TVersionNumbers version = VersionOfFolderName(name);
    // With 2.1.0 running, V1.9.0, V1.10.0 and V2.2.0 lead to V1.10.0. The strict comparison also
    // rules out a folder of the running version.
    if (version < current && best < version) {
      best = version;
      bestName = name;
    }
  }
  if (bestName.IsEmpty()) {
    return false;
  }
  TDirectory source(productFolder);
  source.Descend(bestName);

  TStringList folders;
  source.SubDirectoryNames(folders, TString(u"*"));
  for (const TString& name : folders) {
    if (!name.StartsWith(TString(u"CrashBackups"))) {
      CopyFileOrDirectory(source.Path() + name, preferences.Path() + name);
    }
  }
  TStringList everything, files;
  everything.Append(TString(u"*.*"));
  source.FileNames(files, everything);
  for (const TString& name : files) {
    if (IsPreferenceFile(name) || name.StartsWith(TString(u"Template"))) {
      CopyFileOrDirectory(source.Path() + name, preferences.Path() + name);
    }
  }
  return true;
}

// ---------------------------------------------------------------- user folders

namespace {

// A folder named in $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/Desktop"), else
// the given default below the home folder; empty when it doesn't exist.
TDirectory UserDirectory(const char* key, const char16_t* fallback) {
  const TString home = HomePath();
  TString path;
  const TString config = ConfigHomePath();
  if (!config.IsEmpty()) {
    if (FILE* file = fopen(TPathBytes(config + u"/user-dirs.dirs").CStr(), "re")) {
      char line[1024];
      const size_t keyLength = strlen(key);
      while (fgets(line, sizeof(line), file)) {
        line[strcspn(line, "\r\n")] = 0;
        // The '=' test keeps a key from matching a longer one that begins alike.
        if (strncmp(line, key, keyLength) != 0 || line[keyLength] != '=') {
          continue;
        }
        char* value = line + keyLength + 1;
        size_t length = strlen(value);
        // The entry XDG_DESKTOP_DIR="$HOME/Desktop" loses its quotes here, and below the home path
        // replaces the five characters of $HOME. Reading goes on afterwards, so the last usable
        // entry wins.
        if (length >= 2 && value[0] == '"' && value[length - 1] == '"') {
          value[length - 1] = 0;
          ++value;
        }
        if (strncmp(value, "$HOME", 5) == 0) {
          path = home + PathFromBytes(value + 5);
        } else if (*value == '/') {
          path = PathFromBytes(value);
        }
      }
      fclose(file);
    }
  }
  if (path.IsEmpty() && !home.IsEmpty()) {
    path = home + u"/" + fallback;
  }
  TDirectory folder(path);
  // Returning an empty folder also keeps a missing one out of the cache, so Desktop and
  // UserDocuments look again on the next call.
  return folder.Exists() ? folder : TDirectory();
}

}  // namespace

TDirectory TDirectory::Desktop() {
  return Cached(sDesktopFolder, [] { return UserDirectory("XDG_DESKTOP_DIR", u"Desktop"); });
}

TDirectory TDirectory::UserDocuments() {
  return Cached(sDocumentsFolder, [] { return UserDirectory("XDG_DOCUMENTS_DIR", u"Documents"); });
}

TDirectory TDirectory::UserHome() {
  return Cached(sHomeFolder, [] {
    TDirectory home(HomePath());
    return home.Exists() ? home : TDirectory();
  });
}

// The first existing candidate wins, so their order is the priority. A VST_PATH that is not empty
// replaces the default places, even when none of its entries exists.
TDirectory TDirectory::VstPlugins() {
  return Cached(sVstFolder, [] {
    TStringList candidates;
    const char* vstPath = getenv("VST_PATH");
    if (vstPath && *vstPath) {
      candidates = PathFromBytes(vstPath).Split(u':');
    } else {
      const TString home = HomePath();
      if (!home.IsEmpty()) {
        candidates.Append(home + u"/.vst");
      }
      candidates.Append(TString(u"/usr/local/lib/vst"));
      candidates.Append(TString(u"/usr/lib/vst"));
    }
    for (const TString& candidate : candidates) {
      if (IsAbsolutePath(candidate) && DirectoryExists(candidate)) {
        return TDirectory(candidate);
      }
    }
    return TDirectory();
  });
}

TDirectoryList UserHomeDirectoryList() {
  TDirectoryList list;
  list.Append(TDirectory::UserHome());
  return list;
}

TDirectoryList ModuleDirectoryList() {
  TDirectoryList list;
  list.Append(TDirectory::ModuleDirectory());
  return list;
}

}  // namespace velmora
