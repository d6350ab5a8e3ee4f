#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// Paths on this platform (the one place that states the rules):
// - '/' is the only separator. A folder path is empty or ends with '/'.
// - '\' is an ordinary file name character. Paths that come from a stored
//   document or an archive may have been written on Windows: they pass
//   through ConvertStoredPathSeparators (StringToDirectory does it) when
//   they enter, which turns every '\' into '/'.
// - Paths compare case-sensitively, as the file systems do. File extension
//   filters ("*.wav") still match regardless of case: they select file kinds,
//   and "a.WAV" is a wave file too.
// - There are no drives: the root "/" has depth 0, and absolute paths start
//   with '/'.
// Failures are reported by the results (false, an empty folder, an empty
// list, 0); nothing here throws.

class TFileProperties;
template <typename T> class TPtr;

using TDirectoryList = TList<class TDirectory>;
using TFilePropertiesList = TList<TPtr<TFileProperties>>;

class TDirectory {
 public:
  TDirectory() = default;
  explicit TDirectory(const TString& path) { SetPath(path); }

  // Normalises: appends the final '/', folds doubled separators, drops "./"
  // components and resolves "name/../" pairs (a ".." that climbs above the
  // start keeps the path as it was before the resolving).
  void SetPath(const TString& path);
  const TString& Path() const { return mPath; }
  bool IsEmpty() const { return mPath.IsEmpty(); }

  // Separators minus one: "/" is 0, "/a/" is 1; -1 for the empty folder.
  int Depth() const;
  // Drops the last component; nothing at depth 0 or below.
  TDirectory& ToParent();
  // Appends a component (or relative path); nothing for an empty name.
  TDirectory& Descend(const TString& name);

  bool Exists() const;
  // True when the folder exists afterwards; every created folder is
  // reported as changed.
  bool Create(bool withParents) const;
  // Deletes the folder with everything in it. False for a missing folder or
  // the root; what was deleted before a failure stays deleted.
  bool DeleteTree() const;
  // Exists, is writable by us, and a file can really be made in it.
  bool IsWritable() const;
  bool HasSubFolders() const;
  // Seconds since 1970 of the last change of the folder (with `recursive`
  // the latest of it and all folders below); 0 when it can't be queried.
  uint32_t LatestModificationTime(bool recursive) const;

  // Listings (bare names, the result emptied first). Filters are made
  // unique; results follow the filter order, sorted by name within one
  // filter; a file matching two filters is listed twice.
  void FileNames(TStringList& names, const TStringList& filters) const;
  void FileProperties(TFilePropertiesList& list, const TStringList& filters) const;
  // As FileProperties, but a file matching several filters is listed once,
  // in the place of its first filter.
  void UniqueFileProperties(TFilePropertiesList& list, const TStringList& filters) const;
  // Sub-folders whose name matches the wildcard pattern (case-sensitive),
  // "." and ".." excluded, sorted by name.
  void SubDirectoryNames(TStringList& names, const TString& pattern) const;
  // Both listings of one read of the folder: every sub-folder, and the
  // files that match a filter (each once), both sorted by name.
  void SubDirectoryAndFileNames(TStringList& folders, TStringList& files,
                                const TStringList& filters) const;
  void SubDirectoryProperties(TFilePropertiesList& list, const TString& pattern) const;
  // One read of the folder for both: every sub-folder as SubDirectoryProperties
  // lists them, and the files as UniqueFileProperties does.
  void SubDirectoryAndUniqueFileProperties(TFilePropertiesList& folders, TFilePropertiesList& files,
                                           const TStringList& filters) const;

  // `other` lies strictly inside this folder.
  bool IsParentOf(const TDirectory& other) const;
  // Case-insensitive order, ties broken by the exact text so that folders
  // differing in case stay different keys.
  bool IsLessNoCase(const TDirectory& other) const;

  static TDirectory Current();
  bool MakeCurrent() const;

  // A new folder with an unused name inside `parent`, created with its
  // parents; the empty folder when that fails.
  static TDirectory TempDirectory(const TDirectory& parent);

  // ---- well-known folders (WellKnownFolders.cpp)

  // This instance's temporary folder: created 0700 under $TMPDIR (default
  // /tmp) with an unpredictable name, deleted at shut-down.
  static TDirectory Temp();
  // The folder of the module (shared library or executable) holding this code.
  static TDirectory ModuleDirectory();
  static TDirectory Resources();
  // $XDG_CONFIG_HOME (default ~/.config)/<product>/V<major>.<minor>.<revision>;
  // the first call imports the newest older version's preferences.
  static TDirectory UserPreferences();
  static TDirectory UserPreferencesCopy() { return UserPreferences(); }
  static TDirectory Desktop();
  static TDirectory UserDocuments();
  static TDirectory UserHome();
  // First existing folder of $VST_PATH (':'-separated), else of ~/.vst,
  // /usr/local/lib/vst and /usr/lib/vst; empty when none exists.
  static TDirectory VstPlugins();
  static TDirectory DevProjects();
  static TDirectory Empty() { return TDirectory(); }

  bool operator==(const TDirectory& other) const { return mPath == other.mPath; }
  bool operator!=(const TDirectory& other) const { return !(mPath == other.mPath); }

 private:
  TString mPath;
};

// ---- paths as text

// Turns every '\' of a path read from a stored document or archive into '/'.
TString ConvertStoredPathSeparators(const TString& storedPath);

bool IsPathSeparatorChar(char16_t c);
// Characters that can't be part of a portable file name: 1 to 31, '"', '*',
// '/', ':', '<', '>', '?', '\', '|'.
bool IsInvalidFileNameChar(char16_t c);
TString MakeValidFileName(const TString& name);
// No invalid character, and a file of that name can be made in the
// temporary folder.
bool IsValidFileName(const TString& name);
bool IsAbsolutePath(const TString& path);
bool IsRelativePath(const TString& path);

// The last component (a trailing separator stays with it: "/a/sub/" gives
// "sub/"); the whole text without separator.
TString ExtractFileName(const TString& path);
TDirectory ExtractDirectory(const TString& path);
// Text after the last '.' of the last component, when that dot is not its
// first character; else empty.
TString ExtractFileExtension(const TString& path);
// Index of that dot, or -1 (".profile" has none).
int FileExtensionDot(const TString& path);
TString RemoveFileExtension(const TString& path);
TString ExtractFileNameWithoutExtension(const TString& path);
// Removes the ending named by the first matching filter ("*.tar.gz").
TString RemoveKnownFileExtension(const TString& path, const TStringList& filters);
TString ExtractFileNameWithoutKnownExtension(const TString& path, const TStringList& filters);
// "*" and "*.*" match everything; other filters compare from the end, case
// folded, '*' matching any one character.
bool MatchesFileExtensionFilter(const TString& name, const TStringList& filters);

// "/a/b/" gives "/", "a", "b". With a base: the base (without its trailing
// separator) followed by the components below it.
void SplitPathComponents(const TDirectory& folder, TStringList& components,
                         const TString& base = TString());

// Folder values as stored in documents; the text may come from Windows.
bool StringToDirectory(const TString& text, TDirectory& folder);
void DirectoryToString(const TDirectory& folder, TString& text);

bool IsSameDirectory(const TDirectory& a, const TDirectory& b);
bool IsDifferentDirectory(const TDirectory& a, const TDirectory& b);
bool IsInsideDirectory(const TDirectory& inner, const TDirectory& outer);

bool DirectoryExists(const TString& path);
// A file (not a folder) at the path that can be opened for reading.
bool FileExists(const TString& path);
bool ShellFolderHasSubFolders(const TString& path);
// The one root of this platform.
TDirectoryList ListLogicalDrives();

// ---- changing the disk; each reports the changed folders

// Copies a file or a whole folder to the target path (folders merge into an
// existing target). An existing target file goes to the trash first.
bool CopyFileOrDirectory(const TString& source, const TString& target);
// Renames, or copies and deletes across file systems. Equal paths: true.
bool MoveFileOrDirectory(const TString& source, const TString& target);
// Moves the file or folder to the freedesktop Trash.
bool MoveToRecycleBin(const TString& path);
// Gives the owner write permission again.
bool ClearReadOnlyAttribute(const TString& path);

// ---- temporary names

// A path in `folder` where neither file nor folder exists yet: product name,
// "_TmpFile-", two counters and the extension. Nothing is created.
TString TempFileName(const TDirectory& folder, const TString& extension);
// A name as TempFileName gives, with the file created empty: exclusively and
// without following a link, so that no other process writing into the same
// folder is handed the same file. Empty when the folder takes no new file.
TString CreateTempFile(const TDirectory& folder, const TString& extension);
// Product name, "-", the calling thread's instance index (0 without one),
// "-", the process id: the start of this process's temporary folder name.
TString UniqueTempNameSuffix();

// ---- folder changes made by the system itself

// The observers of such changes live in the system layer's per-instance
// globals; that layer installs the notifier while its code is loaded.
// Without one, nobody hears of the change.
using TDirectoryChangeNotifier = void (*)(const TDirectory& folder);
void SetDirectoryChangeNotifier(TDirectoryChangeNotifier notifier);
void NotifyDirectoryChanged(const TDirectory& folder);

// ---- platform text of paths

// UTF-8 bytes of a path for the system calls (thread-safe, no shared buffer).
class TPathBytes {
 public:
  explicit TPathBytes(const TString& path);
  ~TPathBytes();
  TPathBytes(const TPathBytes&) = delete;
  TPathBytes& operator=(const TPathBytes&) = delete;
  const char* CStr() const { return mpText ? mpText : ""; }

 private:
  char* mpText = nullptr;
};
TString PathFromBytes(const char* bytes);

}  // namespace velmora
