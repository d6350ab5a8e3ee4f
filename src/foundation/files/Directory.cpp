/*
 * Works on paths and folders through POSIX calls: it takes path text apart, lists and filters
 * folders, makes temporary names, and creates, copies, moves and deletes entries. A listing reads
 * the folder once into a TListing, sorts it, lets filters choose indices into it, and turns those
 * indices into names or properties. Paths are UTF-16 text that becomes UTF-8 bytes just before a
 * system call. TDirectory keeps its path empty or ending in "/", and much of the code relies on
 * this when it appends names or compares prefixes. Successful changes to the disk are mostly
 * announced through one process-wide notifier, and two atomic counters supply the temporary names.
 */
#include "foundation/files/Directory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "foundation/files/FileExtensionFilters.h"
#include "foundation/files/FileProperties.h"
#include "foundation/files/Trash.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/Memory.h"
#include "foundation/product/Product.h"
#include "foundation/text/Utf8.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

// ---------------------------------------------------------------- path text

TPathBytes::TPathBytes(const TString& path) {
  TByteArray bytes;
  path.ToMultiByte(bytes, kStringEncodingUtf8);
  // The extra byte holds the closing nul, so an empty path becomes "" and CStr() can go straight
  // to a system call. The destructor frees the block.
  mpText = static_cast<char*>(MemAlloc("TPathBytes", size_t(bytes.Size()) + 1));
  if (bytes.Size() > 0) {
    memcpy(mpText, bytes.Data(), size_t(bytes.Size()));
  }
  mpText[bytes.Size()] = 0;
}

TPathBytes::~TPathBytes() { MemFree(mpText); }

TString PathFromBytes(const char* bytes) {
  TString path;
  path.FromMultiByte(bytes, kStringEncodingUtf8);
  return path;
}

namespace {

// The path without its trailing separator ("/" stays "/").
TString WithoutTrailingSeparator(const TString& path) {
  const int length = path.Length();
  if (length > 1 && path.CharAt(length - 1) == u'/') {
    return path.SubString(0, length - 1);
  }
  return path;
}

bool StatPath(const TString& path, struct stat& info) {
  // The separator goes first because stat on "file/" fails for a regular file. Links are followed,
  // so a link whose target is gone counts as missing.
  return !path.IsEmpty() && stat(TPathBytes(WithoutTrailingSeparator(path)).CStr(), &info) == 0;
}

bool IsCurrentOrParentEntry(const char* name) {
  // The checks stop at the first mismatch, so nothing behind the nul is read; names such as ".x"
  // or "..." do not match.
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Orders listings like a case-insensitive file system would, keeping names
// that differ only in case apart.
bool NameLess(const TString& a, const TString& b) {
  const int noCase = a.CompareNoCase(b);
  // The exact comparison breaks ties: without it "a" and "A" would count as equal and their order
  // would be left to chance.
  return noCase != 0 ? noCase < 0 : a.Compare(b) < 0;
}

struct TEntry {
  TString mName;
  bool mIsFolder = false;
  // Where the name's bytes start in the listing's byte text.
  int32_t mBytes = 0;
};

// One read of a folder: its entries, and the bytes of their names as the
// system gave them (each ended by a nul), so that asking for the entries'
// status needs no conversion back.
struct TListing {
  TList<TEntry> mEntries;
  // Entries hold offsets into this text, not pointers, because the string may move its buffer
  // while the listing grows.
  std::string mBytes;
  const char* BytesOf(const TEntry& entry) const { return mBytes.c_str() + entry.mBytes; }
};

// Which entries a listing wants: the others are passed over before their
// names are converted and sorted.
enum TEntryKinds { kFilesAndFolders, kFoldersOnly, kFilesOnly };

// Sorts as NameLess orders, with every name folded once into one text
// rather than in each comparison: its units high byte first, so that the
// folded names compare byte by byte.
void SortByName(TList<TEntry>& entries) {
  std::string folded;
  // Room for 16 units of two bytes per name; a guess that only saves reallocations, longer names
  // still fit.
  folded.reserve(size_t(entries.Count()) * 32);
  std::vector<size_t> ends;
  ends.reserve(size_t(entries.Count()));
  for (const TEntry& entry : entries) {
    for (const char16_t* unit = entry.mName.Chars(); *unit; ++unit) {
      const char16_t lower = ToLowerChar(*unit);
      // "A" is lowered to 0x0061 and stored as the bytes 00 61. std::string_view compares chars as
      // unsigned bytes, so with the high byte first the result equals a comparison unit by unit.
      folded.push_back(char(lower >> 8));
      folded.push_back(char(lower & 0xFF));
    }
    ends.push_back(folded.size());
  }
  struct TKey {
    std::string_view mFolded;
    int32_t mIndex;
  };
  // The views may be made only now: while the text was still growing, a reallocation would have
  // left them dangling.
  std::vector<TKey> keys(ends.size());
  // The step hands the old end to start and then advances i. For "B" and "ab" the ends are 2 and
  // 6, which gives the ranges 0 to 2 and 2 to 6.
  for (size_t i = 0, start = 0; i < keys.size(); start = ends[i++]) {
    keys[i] = TKey{std::string_view(folded).substr(start, ends[i] - start), int32_t(i)};
  }
  std::sort(keys.begin(), keys.end(), [&entries](const TKey& a, const TKey& b) {
    const int noCase = a.mFolded.compare(b.mFolded);
    // Names that fold alike are ordered by their exact text, as NameLess does.
    return noCase != 0 ? noCase < 0 : entries[a.mIndex].mName.Compare(entries[b.mIndex].mName) < 0;
  });
  TList<TEntry> sorted;
  sorted.Reserve(entries.Count());
  for (const TKey& key : keys) {
    // Each entry carries its byte offset along, so the byte text can stay in the order the folder
    // was read.
    sorted.Append(entries[key.mIndex]);
  }
  entries = std::move(sorted);
}

// Every entry of the folder but "." and "..", sorted by name. Entries are
// classified by what they point to (a link to a folder lists as folder).
void ListEntries(const TDirectory& folder, TListing& listing, TEntryKinds kinds = kFilesAndFolders) {
  TList<TEntry>& entries = listing.mEntries;
  // Cleared before anything can fail: an empty path or a folder that can't be opened yields an
  // empty listing, which callers can't tell from an empty folder.
  entries.ClearCount();
  listing.mBytes.clear();
  if (folder.IsEmpty()) {
    return;
  }
  TPathBytes folderBytes(folder.Path());
  DIR* dir = opendir(folderBytes.CStr());
  if (!dir) {
    return;
  }
  // Belongs to dir and is closed by closedir. Status queries relative to it need no full path and
  // stay with the opened folder even if that is renamed meanwhile.
  const int dirFd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (IsCurrentOrParentEntry(entry->d_name) || !entry->d_name[0]) {
      continue;
    }
    // The entry's own type where the file system gives it; links and
    // entries of unknown type are asked what they point to.
    bool isFolder;
    struct stat info;
    if (entry->d_type == DT_DIR || entry->d_type == DT_REG) {
      isFolder = entry->d_type == DT_DIR;
    } else if (fstatat(dirFd, entry->d_name, &info, 0) == 0) {
      isFolder = S_ISDIR(info.st_mode);
    } else {
      // Reached only for types other than folder and regular file, so the result is false here: a
      // link whose target is gone lists as a file.
      isFolder = entry->d_type == DT_DIR;
    }
    if ((kinds == kFoldersOnly && !isFolder) || (kinds == kFilesOnly && isFolder)) {
      continue;
    }
    // A name that is no UTF-8 would not survive the way back to bytes: an
    // action on it could reach another file, so it is not listed.
    if (!IsValidUtf8(entry->d_name, strlen(entry->d_name))) {
      continue;
    }
    TEntry item;
    item.mName = PathFromBytes(entry->d_name);
    if (item.mName.IsEmpty()) {
      continue;
    }
    item.mIsFolder = isFolder;
    // Taken before the append, so it points at the name's first byte. After "a.txt", which needs 6
    // bytes with its nul, the next name starts at 6.
    item.mBytes = int32_t(listing.mBytes.size());
    listing.mBytes.append(entry->d_name, strlen(entry->d_name) + 1);
    entries.Append(item);
  }
  closedir(dir);
  SortByName(entries);
}

}  // namespace

namespace {

void AppendLowered(const char16_t* chars, int count, std::u16string& text) {
  for (int i = 0; i < count; ++i) {
    text.push_back(ToLowerChar(chars[i]));
  }
}

}  // namespace

bool PlainFilterExtension(const TString& filter, std::u16string& extension) {
  extension.clear();
  const int length = filter.Length();
  // The shortest plain filter is "*." and one more character. "*.TXT" yields "txt".
  if (length < 3 || filter.CharAt(0) != u'*' || filter.CharAt(1) != u'.') {
    return false;
  }
  for (int i = 2; i < length; ++i) {
    switch (filter.CharAt(i)) {
      case u'*': case u'?': case u'[': case u'\\': case u'.':
        // A second dot rules out the quick comparison, since LowerNameExtension yields only what
        // follows the last dot: for "*.tar.gz" it would compare "gz" with "tar.gz" and never
        // match. Such filters go to the general matchers.
        return false;
      default:
        break;
    }
  }
  AppendLowered(filter.Chars() + 2, length - 2, extension);
  return true;
}

bool LowerNameExtension(const TString& name, std::u16string& extension) {
  // Expects a bare name, as the search does not stop at a separator. "a.TXT" gives "txt" and
  // "name." gives true with an empty extension. Unlike FileExtensionDot, a leading dot counts, so
  // ".profile" gives "profile".
  extension.clear();
  const char16_t* chars = name.Chars();
  for (int i = name.Length() - 1; i >= 0; --i) {
    if (chars[i] == u'.') {
      AppendLowered(chars + i + 1, name.Length() - i - 1, extension);
      return true;
    }
  }
  return false;
}

namespace {

// The unique filters of a listing, each tested once per file: "*.*" and "*"
// take every file, a plain "*.ext" compares the file's extension (lowered
// once for all filters), the others go through both matchers.
class TFileFilterSet {
 public:
  explicit TFileFilterSet(const TStringList& filters) {
    TStringList unique;
    for (const TString& filter : filters) {
      // A repeated filter would form a second group and list its files twice under kOncePerFilter.
      if (unique.Contains(filter)) {
        continue;
      }
      unique.Append(filter);
      TFilter entry;
      // Kept as a list of one because MatchesFileExtensionFilter takes a list.
      entry.mPattern.Append(filter);
      if (filter == u"*.*" || filter == u"*") {
        entry.mKind = kEveryFile;
      } else if (PlainFilterExtension(filter, entry.mExtension)) {
        entry.mKind = kExtension;
      }
      mFilters.push_back(std::move(entry));
    }
  }

  int32_t Count() const { return int32_t(mFilters.size()); }

  // Takes the file name that the following NextMatch calls test.
  void SetName(const TString& name) {
    // Only the address is kept: the name must stay alive and unchanged until the last NextMatch
    // call for it.
    mpName = &name;
    mHasDot = LowerNameExtension(name, mExtension);
  }

  // The first filter from `from` on that the name matches; -1 for none.
  int32_t NextMatch(int32_t from) const {
    // The index returned is also the filter's group in MatchingFiles; passing the last result plus
    // one continues the search behind it.
    for (int32_t i = from; i < Count(); ++i) {
      const TFilter& filter = mFilters[size_t(i)];
      switch (filter.mKind) {
        case kEveryFile:
          return i;
        case kExtension:
          if (mHasDot && mExtension == filter.mExtension) {
            return i;
          }
          break;
        case kPattern:
          // Both have to agree: the first compares only backwards from the end of the name and
          // would take "data.txt" for the filter "a.txt"; the second tests the name against the
          // wildcard pattern.
          if (MatchesFileExtensionFilter(*mpName, filter.mPattern) &&
              mpName->MatchesWildcardNoCase(filter.mPattern[0])) {
            return i;
          }
          break;
      }
    }
    return -1;
  }

 private:
  enum TFilterKind { kPattern, kEveryFile, kExtension };
  struct TFilter {
    TFilterKind mKind = kPattern;
    TStringList mPattern;  // the filter alone
    std::u16string mExtension;
  };

  std::vector<TFilter> mFilters;
  const TString* mpName = nullptr;
  bool mHasDot = false;
  std::u16string mExtension;
};

// Decides whether a file that matches several filters appears once for each of them or only for
// the first.
enum TFileRepeats { kOncePerFilter, kOnce };

// The files of the folder that match the filters, as indices of the
// entries: grouped by filter in the filters' order, by name within a group;
// with kOnce a file appears only in the group of its first filter.
std::vector<int32_t> MatchingFiles(const TList<TEntry>& entries, const TStringList& filters,
                                   TFileRepeats repeats) {
  // With the filters "*.cpp" and "*.*" and the files a.txt and b.cpp, the groups are (b.cpp) and
  // (a.txt, b.cpp), so kOncePerFilter gives b, a, b and kOnce gives b, a. Without filters there
  // are no groups and nothing matches.
  TFileFilterSet set(filters);
  std::vector<std::vector<int32_t>> groups(size_t(set.Count()));
  for (int32_t i = 0; i < entries.Count(); ++i) {
    if (entries[i].mIsFolder) {
      continue;
    }
    set.SetName(entries[i].mName);
    // Under kOnce the step sets -1, which ends the loop after the first matching filter.
    for (int32_t filter = set.NextMatch(0); filter >= 0;
         filter = repeats == kOnce ? -1 : set.NextMatch(filter + 1)) {
      groups[size_t(filter)].push_back(i);
    }
  }
  if (groups.size() == 1) {
    return std::move(groups[0]);
  }
  std::vector<int32_t> matches;
  for (const std::vector<int32_t>& group : groups) {
    matches.insert(matches.end(), group.begin(), group.end());
  }
  return matches;
}

// The sub-folders whose name matches the wildcard pattern (case-sensitive;
// "*" takes all), as indices of the entries.
std::vector<int32_t> MatchingFolders(const TList<TEntry>& entries, const TString& pattern) {
  const bool all = pattern == u"*";
  std::vector<int32_t> folders;
  for (int32_t i = 0; i < entries.Count(); ++i) {
    if (entries[i].mIsFolder && (all || entries[i].mName.MatchesWildcard(pattern))) {
      folders.push_back(i);
    }
  }
  return folders;
}

void NamesOf(const TList<TEntry>& entries, const std::vector<int32_t>& chosen, TStringList& names) {
  names.ClearCount();
  names.Reserve(int(chosen.size()));
  for (const int32_t index : chosen) {
    names.Append(entries[index].mName);
  }
}

// Whether the listing's names may pass to the properties: only when each
// entry is chosen once.
enum TNameUse { kNamesShared, kNamesTaken };

// The properties of the chosen entries, in the order chosen. Looked up in
// the open folder by the names' own bytes when it opens, else by the full
// path.
void PropertiesOfEntries(const TDirectory& folder, TListing& listing,
                         const std::vector<int32_t>& chosen, TFilePropertiesList& list,
                         TNameUse names = kNamesTaken) {
  list.ClearCount();
  list.Reserve(int(chosen.size()));
  const TPathBytes folderBytes(folder.Path());
  // Lets each status query name the entry relative to the folder, sparing the system the walk
  // along the full path. A failure is no error here, as the loop then builds full paths.
  const int dirFd = open(folderBytes.CStr(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path;
  for (const int32_t index : chosen) {
    TEntry& entry = listing.mEntries[index];
    TPtr<TFileProperties> properties(new TFileProperties());
    if (names == kNamesTaken) {
      // Empties the name in the listing, so an entry chosen twice would lose it the second time.
      // The name's bytes are stored apart and still serve the lookups below.
      properties->mName = std::move(entry.mName);
    } else {
      properties->mName = entry.mName;
    }
    struct stat info;
    bool found;
    if (dirFd >= 0) {
      found = fstatat(dirFd, listing.BytesOf(entry), &info, 0) == 0;
    } else {
      // No separator is added because a TDirectory path already ends in one.
      path.assign(folderBytes.CStr()).append(listing.BytesOf(entry));
      found = stat(path.c_str(), &info) == 0;
    }
    // An entry that vanished since the listing stays in the result with its name alone, so the
    // list keeps one item per chosen index.
    if (found) {
      TFileProperties::SetFileTimes(*properties, info, listing.BytesOf(entry));
    }
    list.Append(std::move(properties));
  }
  if (dirFd >= 0) {
    close(dirFd);
  }
}

void Notify(const TDirectory& folder) { NotifyDirectoryChanged(folder); }

// Initialized at compile time, so a notification sent while other static objects are still being
// constructed finds a null pointer and does nothing.
constinit std::atomic<TDirectoryChangeNotifier> sDirectoryChangeNotifier{nullptr};

}  // namespace

void SetDirectoryChangeNotifier(TDirectoryChangeNotifier notifier) {
  // The release pairs with the acquire in NotifyDirectoryChanged, so whatever was set up before
  // this call is visible to the thread that calls the notifier. Null turns notifications off.
  sDirectoryChangeNotifier.store(notifier, std::memory_order_release);
}

void NotifyDirectoryChanged(const TDirectory& folder) {
  // Loaded once into a local, so a change by another thread can't slip in between the test and the
  // call. The notifier runs on the thread that made the change, before the changing function
  // returns.
  if (const TDirectoryChangeNotifier notifier = sDirectoryChangeNotifier.load(std::memory_order_acquire)) {
    notifier(folder);
  }
}

TString ConvertStoredPathSeparators(const TString& storedPath) {
  TString path(storedPath);
  // A backslash is a legal character in a POSIX file name, so this suits stored path text, not
  // names read from the disk.
  path.ReplaceChar(u'\\', u'/');
  return path;
}

bool IsPathSeparatorChar(char16_t c) { return c == u'/'; }

bool IsInvalidFileNameChar(char16_t c) {
  // Stricter than POSIX file systems, which forbid only "/" and nul within a name.
  if (c >= 1 && c <= 31) {
    return true;
  }
  switch (c) {
    case u'"': case u'*': case u'/': case u':': case u'<':
    case u'>': case u'?': case u'\\': case u'|':
      return true;
    default:
      return false;
  }
}

TString MakeValidFileName(const TString& name) {
  TString valid(name);
  // Replaces one character by one, so the length stays: "a:b?" becomes "a_b_". Empty text, "." and
  // ".." pass unchanged, and IsValidFileName still refuses them.
  for (int i = 0, length = valid.Length(); i < length; ++i) {
    if (IsInvalidFileNameChar(valid.CharAt(i))) {
      valid.SetCharAt(i, u'_');
    }
  }
  return valid;
}

bool IsValidFileName(const TString& name) {
  if (name.IsEmpty() || name == u"." || name == u"..") {
    return false;
  }
  for (int i = 0, length = name.Length(); i < length; ++i) {
    if (IsInvalidFileNameChar(name.CharAt(i))) {
      return false;
    }
  }
  // The character test can't tell whether the file system takes the name, for instance its length,
  // so a file of that name is really created in the temporary folder. O_EXCL makes sure that the
  // file removed afterwards is the one created here. A temporary folder that can't be written to
  // makes the answer false.
  TPathBytes path(TDirectory::Temp().Path() + name);
  int fd = open(path.CStr(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return errno == EEXIST;  // a file of that name exists: the name works
  }
  close(fd);
  unlink(path.CStr());
  return true;
}

bool IsAbsolutePath(const TString& path) { return path.StartsWithChar(u'/'); }
bool IsRelativePath(const TString& path) { return !IsAbsolutePath(path); }

TString ExtractFileName(const TString& path) {
  const int length = path.Length();
  // Starts at the last character but one, so a trailing separator stays with the name: "/a/b/"
  // gives "b/" and "/a/b" gives "b". For "/" the loop does not run and the whole path returns.
  for (int i = length - 2; i >= 0; --i) {
    if (IsPathSeparatorChar(path.CharAt(i))) {
      return path.SubString(i + 1);
    }
  }
  return path;
}

TDirectory ExtractDirectory(const TString& path) {
  // As the name keeps its trailing separator, "/a/b/" and "/a/b" both give "/a/". A bare name
  // gives an empty folder.
  const TString name = ExtractFileName(path);
  return TDirectory(path.SubString(0, path.Length() - name.Length()));
}

int FileExtensionDot(const TString& path) {
  // Stops before index 0 and refuses a dot right behind a separator, so ".profile" and
  // "/x/.profile" have no extension. "a.tar.gz" gives 5, the last dot, and "dir.d/file" gives -1
  // because the separator comes first.
  for (int i = path.Length() - 1; i >= 1; --i) {
    const char16_t c = path.CharAt(i);
    if (IsPathSeparatorChar(c)) {
      return -1;
    }
    if (c == u'.') {
      return IsPathSeparatorChar(path.CharAt(i - 1)) ? -1 : i;
    }
  }
  return -1;
}

TString ExtractFileExtension(const TString& path) {
  const int dot = FileExtensionDot(path);
  return dot < 0 ? TString() : path.SubString(dot + 1);
}

TString RemoveFileExtension(const TString& path) {
  const int dot = FileExtensionDot(path);
  return dot < 0 ? path : path.SubString(0, dot);
}

TString ExtractFileNameWithoutExtension(const TString& path) {
  return RemoveFileExtension(ExtractFileName(path));
}

TString RemoveKnownFileExtension(const TString& path, const TStringList& filters) {
  for (const TString& filter : filters) {
    if (filter == u"*.*") {
      continue;
    }
    // "*.tar.gz" becomes ".tar.gz", which can remove more than the last extension: "x.TAR.GZ"
    // gives "x". The first fitting filter decides, so their order matters. A lone "*" leaves no
    // ending and is passed over.
    const TString ending = filter.StartsWithChar(u'*') ? filter.SubString(1) : filter;
    if (!ending.IsEmpty() && path.EndsWithNoCase(ending)) {
      return path.SubString(0, path.Length() - ending.Length());
    }
  }
  return path;
}

TString ExtractFileNameWithoutKnownExtension(const TString& path, const TStringList& filters) {
  return RemoveKnownFileExtension(ExtractFileName(path), filters);
}

bool MatchesFileExtensionFilter(const TString& name, const TStringList& filters) {
  const char16_t* text = name.Chars();
  const int length = name.Length();
  for (const TString& filter : filters) {
    if (filter == u"*.*" || filter == u"*") {
      return true;
    }
    const char16_t* pattern = filter.Chars();
    const int patternLength = filter.Length();
    // Compares backwards from both ends, where "*" stands for one character, until either text
    // runs out. For "*.txt" and "notes.txt" the star meets "s" and the remaining "note" is free.
    int n = length - 1;
    int f = patternLength - 1;
    bool differs = false;
    for (; n >= 0 && f >= 0; --n, --f) {
      if (pattern[f] != u'*' && ToLowerChar(pattern[f]) != ToLowerChar(text[n])) {
        differs = true;
        break;
      }
    }
    // Allows the name to be one character shorter than the pattern, so that a leading star may
    // stand for nothing: ".txt" has 4 characters and fits "*.txt" with 5. "xt" also runs out
    // without a difference, but is too short.
    if (!differs && length >= patternLength - 1) {
      return true;
    }
  }
  return false;
}

void SplitPathComponents(const TDirectory& folder, TStringList& components, const TString& base) {
  components.ClearCount();
  if (folder.IsEmpty()) {
    return;
  }
  // "/usr/lib/" gives "/", "usr" and "lib". With the base "/usr/" the base is cut out and becomes
  // the first component, so the result is "/usr" and "lib".
  TString rest = folder.Path();
  TString first;
  if (!base.IsEmpty()) {
    const int at = rest.Find(base);
    if (at >= 0) {
      rest.RemoveRange(at, at + base.Length());
    }
    first = WithoutTrailingSeparator(base);
  } else if (rest.StartsWithChar(u'/')) {
    first = u"/";
    rest.RemoveCharAt(0);
  }
  if (!first.IsEmpty()) {
    components.Append(first);
  }
  // Otherwise the split would see an empty part behind the last separator.
  if (rest.EndsWithChar(u'/')) {
    rest.RemoveCharAt(rest.Length() - 1);
  }
  if (rest.IsEmpty()) {
    return;
  }
  for (const TString& part : rest.Split(u'/')) {
    components.Append(part);
  }
}

bool StringToDirectory(const TString& text, TDirectory& folder) {
  // Any text is accepted and the folder need not exist, so the result is true in every case.
  folder.SetPath(ConvertStoredPathSeparators(text));
  return true;
}

void DirectoryToString(const TDirectory& folder, TString& text) { text = folder.Path(); }

// Compares the text alone: two paths that reach one folder through different links count as
// different.
bool IsSameDirectory(const TDirectory& a, const TDirectory& b) { return a.Path() == b.Path(); }
bool IsDifferentDirectory(const TDirectory& a, const TDirectory& b) { return !IsSameDirectory(a, b); }
bool IsInsideDirectory(const TDirectory& inner, const TDirectory& outer) {
  return outer.IsParentOf(inner);
}

bool DirectoryExists(const TString& path) {
  struct stat info;
  return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool FileExists(const TString& path) {
  if (path.IsEmpty() || path.EndsWithChar(u'/')) {
    return false;
  }
  struct stat info;
  TPathBytes bytes(path);
  // A file counts only if this process may read it, so an unreadable one is reported as missing.
  // Other entries that are not folders, such as devices, count too.
  return stat(bytes.CStr(), &info) == 0 && !S_ISDIR(info.st_mode) && access(bytes.CStr(), R_OK) == 0;
}

bool ShellFolderHasSubFolders(const TString& path) {
  return DirectoryExists(path) && TDirectory(path).HasSubFolders();
}

TDirectoryList ListLogicalDrives() {
  TDirectoryList drives;
  drives.Append(TDirectory(TString(u"/")));
  return drives;
}

// ---------------------------------------------------------------- TDirectory

void TDirectory::SetPath(const TString& text) {
  TString path(text);
  // The closing separator is the rule the other methods build on: Depth counts separators, Descend
  // appends names directly, and IsParentOf compares prefixes.
  if (!path.IsEmpty() && !path.EndsWithChar(u'/')) {
    path.AppendChar(u'/');
  }
  // Doubled separators mean one here (no network paths on this platform).
  while (path.Contains(TString(u"//"))) {
    // Repeated until no pair is left, since a longer run of separators can leave a new pair
    // behind.
    path.ReplaceAll(TString(u"//"), TString(u"/"));
  }
  // Kept for the case below where ".." can't be resolved: the path then returns to this state,
  // with its "/./" parts and any ".." already resolved put back.
  const TString folded = path;
  while (path.Contains(TString(u"/./"))) {
    path.ReplaceAll(TString(u"/./"), TString(u"/"));
  }
  // Works on the text without asking the disk. In "/a/b/../c/" the match is at 4 and the separator
  // before "b" at 2, so the range from 2 up to 7 goes and "/a/c/" remains. "/../x/" has nothing
  // before the match and stays as it is.
  for (int at = path.Find(TString(u"/../")); at >= 0; at = path.Find(TString(u"/../"))) {
    const int before = at > 0 ? path.FindChar(u'/', at - 1, true) : -1;
    if (before < 0) {
      path = folded;  // ".." climbs above the start: leave it unresolved
      break;
    }
    path.RemoveRange(before, at + 3);
  }
  mPath = path;
}

// "/" has depth 0, "/a/" 1 and "/a/b/" 2; an empty path has -1.
int TDirectory::Depth() const { return mPath.CountChar(u'/') - 1; }

TDirectory& TDirectory::ToParent() {
  if (Depth() >= 1) {
    // Starts before the closing separator to find the one in front of the last name: "/a/b/"
    // becomes "/a/". At depth 0 or below the path stays unchanged, so loops over parents must test
    // for that themselves.
    const int at = mPath.FindChar(u'/', mPath.Length() - 2, true);
    mPath = mPath.SubString(0, at >= 0 ? at + 1 : 1);
  }
  return *this;
}

TDirectory& TDirectory::Descend(const TString& name) {
  if (!name.IsEmpty()) {
    // Goes through SetPath, so a name with several parts or ".." is normalized as well.
    SetPath(mPath + name);
  }
  return *this;
}

bool TDirectory::Exists() const { return DirectoryExists(mPath); }

bool TDirectory::Create(bool withParents) const {
  if (Exists()) {
    return true;
  }
  if (mPath.IsEmpty()) {
    return false;
  }
  if (withParents && Depth() > 1) {
    // Recursion creates the outermost missing folder first, and each level created sends its own
    // notification. If a lower level fails, the parents already made remain.
    TDirectory parent(*this);
    parent.ToParent();
    if (!parent.Exists() && !parent.Create(true)) {
      return false;
    }
  }
  // EEXIST is no failure, as another process may have created the folder since the first test.
  // Exists() at the end decides, and is false if a file has taken the name.
  if (mkdir(TPathBytes(WithoutTrailingSeparator(mPath)).CStr(), 0777) != 0 && errno != EEXIST) {
    return false;
  }
  Notify(*this);
  return Exists();
}

bool TDirectory::DeleteTree() const {
  // Depth 0 covers the root and relative paths of a single part; neither is ever deleted.
  if (!Exists() || Depth() <= 0) {
    return false;
  }
  // Without the separator, lstat and unlink act on a link itself; with it, the system would follow
  // the link to its folder.
  TPathBytes self(WithoutTrailingSeparator(mPath));
  // A link to a folder goes itself; what it points to is not ours to delete.
  struct stat link;
  if (lstat(self.CStr(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (unlink(self.CStr()) != 0) {
      return false;
    }
    Notify(ExtractDirectory(WithoutTrailingSeparator(mPath)));
    return true;
  }
  // Succeeds at once for an empty folder. Otherwise the entries have to go first, and rmdir is
  // tried again at the end.
  if (rmdir(self.CStr()) == 0) {
    Notify(*this);
    return true;
  }
  DIR* dir = opendir(self.CStr());
  if (!dir) {
    return false;
  }
  // Entries are read one by one; links are removed, never followed.
  bool ok = true;
  while (const dirent* entry = readdir(dir)) {
    if (IsCurrentOrParentEntry(entry->d_name)) {
      continue;
    }
    struct stat info;
    // Links are not followed, so a link to a folder is no folder here and goes to unlinkat like a
    // file.
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      break;
    }
    if (S_ISDIR(info.st_mode)) {
      // A folder without write permission can't lose its entries.
      if (!(info.st_mode & S_IWUSR)) {
        // The result is not tested: where the change was needed but failed, the deletion below
        // fails and reports it.
        fchmodat(dirfd(dir), entry->d_name, info.st_mode | S_IWUSR | S_IXUSR, 0);
      }
      TDirectory sub(*this);
      sub.Descend(PathFromBytes(entry->d_name));
      // dir stays open during the recursion, so each level of nesting holds one file descriptor.
      // The first failure ends the whole deletion; what was removed before stays removed.
      if (!sub.DeleteTree()) {
        ok = false;
        break;
      }
    } else {
      if (unlinkat(dirfd(dir), entry->d_name, 0) != 0) {
        ok = false;
        break;
      }
      Notify(*this);
    }
  }
  closedir(dir);
  if (!ok || rmdir(self.CStr()) != 0) {
    return false;
  }
  Notify(*this);
  return true;
}

bool TDirectory::IsWritable() const {
  if (!Exists() || access(TPathBytes(mPath).CStr(), W_OK) != 0) {
    return false;
  }
  // Permission alone does not prove that a file can be made, for instance on a full disk, so one
  // is created and removed again.
  const TString probe = CreateTempFile(*this, TString(u".tmp"));
  if (probe.IsEmpty()) {
    return false;
  }
  unlink(TPathBytes(probe).CStr());
  return true;
}

bool TDirectory::HasSubFolders() const {
  TListing listing;
  // Links to folders count too, as ListEntries classifies entries by their target.
  ListEntries(*this, listing, kFoldersOnly);
  return listing.mEntries.Count() > 0;
}

uint32_t TDirectory::LatestModificationTime(bool recursive) const {
  struct stat info;
  if (!StatPath(mPath, info)) {
    return 0;
  }
  // Only the times of folders are compared. Adding, removing or renaming an entry changes its
  // folder's time, while writing into an existing file does not. The result 0 stands for a folder
  // that can't be queried.
  uint32_t latest = uint32_t(info.st_mtime);
  if (recursive) {
    TListing listing;
    ListEntries(*this, listing);
    for (const TEntry& entry : listing.mEntries) {
      struct stat link;
      // Links are not followed: they could lead in circles.
      if (entry.mIsFolder && lstat(TPathBytes(mPath + entry.mName).CStr(), &link) == 0 &&
          S_ISDIR(link.st_mode)) {
        TDirectory sub(*this);
        const uint32_t time = sub.Descend(entry.mName).LatestModificationTime(true);
        if (time > latest) {
          latest = time;
        }
      }
    }
  }
  return latest;
}

void TDirectory::FileNames(TStringList& names, const TStringList& filters) const {
  TListing listing;
  ListEntries(*this, listing, kFilesOnly);
  // A file that matches several filters appears in the names once for each of them.
  NamesOf(listing.mEntries, MatchingFiles(listing.mEntries, filters, kOncePerFilter), names);
}

void TDirectory::FileProperties(TFilePropertiesList& list, const TStringList& filters) const {
  TListing listing;
  ListEntries(*this, listing, kFilesOnly);
  // The same entry may be chosen for several filters, so its name has to be copied rather than
  // moved out of the listing.
  PropertiesOfEntries(*this, listing, MatchingFiles(listing.mEntries, filters, kOncePerFilter), list,
                      kNamesShared);
}

void TDirectory::UniqueFileProperties(TFilePropertiesList& list, const TStringList& filters) const {
  TListing listing;
  ListEntries(*this, listing, kFilesOnly);
  PropertiesOfEntries(*this, listing, MatchingFiles(listing.mEntries, filters, kOnce), list);
}

void TDirectory::SubDirectoryAndUniqueFileProperties(TFilePropertiesList& folders,
                                                     TFilePropertiesList& files,
                                                     const TStringList& filters) const {
  TListing listing;
  ListEntries(*this, listing);
  // This call moves the folders' names out of the listing. The next one can still use it, because
  // MatchingFiles passes over folders without reading their names.
  PropertiesOfEntries(*this, listing, MatchingFolders(listing.mEntries, TString(u"*")), folders);
  PropertiesOfEntries(*this, listing, MatchingFiles(listing.mEntries, filters, kOnce), files);
}

void TDirectory::SubDirectoryNames(TStringList& names, const TString& pattern) const {
  TListing listing;
  ListEntries(*this, listing, kFoldersOnly);
  NamesOf(listing.mEntries, MatchingFolders(listing.mEntries, pattern), names);
}

void TDirectory::SubDirectoryAndFileNames(TStringList& folders, TStringList& files,
                                          const TStringList& filters) const {
  folders.ClearCount();
  files.ClearCount();
  TListing listing;
  ListEntries(*this, listing);
  // Here the filters only decide whether a file is taken: files come once each and in name order,
  // not grouped by filter as in FileNames.
  TFileFilterSet set(filters);
  for (const TEntry& entry : listing.mEntries) {
    if (entry.mIsFolder) {
      folders.Append(entry.mName);
      continue;
    }
    set.SetName(entry.mName);
    if (set.NextMatch(0) >= 0) {
      files.Append(entry.mName);
    }
  }
}

void TDirectory::SubDirectoryProperties(TFilePropertiesList& list, const TString& pattern) const {
  TListing listing;
  ListEntries(*this, listing, kFoldersOnly);
  PropertiesOfEntries(*this, listing, MatchingFolders(listing.mEntries, pattern), list);
}

bool TDirectory::IsParentOf(const TDirectory& other) const {
  // The closing separator keeps the prefix test at whole names: "/a/b/" is no parent of "/a/bc/".
  // Any depth below counts, but the folder itself does not.
  return !mPath.IsEmpty() && other.mPath.StartsWith(mPath) && other.mPath != mPath;
}

bool TDirectory::IsLessNoCase(const TDirectory& other) const { return NameLess(mPath, other.mPath); }

TDirectory TDirectory::Current() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof(buffer))) {
    return TDirectory();
  }
  return TDirectory(PathFromBytes(buffer));
}

bool TDirectory::MakeCurrent() const {
  // The current folder belongs to the whole process, so this changes how relative paths resolve in
  // every thread.
  return !mPath.IsEmpty() && chdir(TPathBytes(mPath).CStr()) == 0;
}

// ---------------------------------------------------------------- temporary names

namespace {

// Each pair of counters (low, high) as one 64-bit value: every try takes a
// fresh number, also when several threads ask at once.
std::atomic<uint64_t> sTempFileCounter{0};
std::atomic<uint64_t> sTempFolderCounter{0};

TString CounterName(const TString& infix, std::atomic<uint64_t>& counter) {
  // Relaxed order is enough, since only the uniqueness of the number matters. The value 5 ends the
  // name in "0-5", and 2^32 ends it in "1-0". Another process may count through the same numbers,
  // so callers still check the disk.
  const uint64_t value = counter.fetch_add(1, std::memory_order_relaxed);
  return ProductString() + infix + UIntToString(unsigned(value >> 32)) + TString(u"-") +
         UIntToString(unsigned(value & 0xFFFFFFFFu));
}

}  // namespace

TString TempFileName(const TDirectory& folder, const TString& extension) {
  // Only finds a free name and reserves nothing, so another process could take it before it is
  // used. CreateTempFile closes that gap.
  for (;;) {
    const TString path = folder.Path() + CounterName(TString(u"_TmpFile-"), sTempFileCounter) + extension;
    if (!FileExists(path) && !DirectoryExists(path)) {
      return path;
    }
  }
}

TString CreateTempFile(const TDirectory& folder, const TString& extension) {
  for (int attempt = 0; attempt < 100000; ++attempt) {
    const TString path = TempFileName(folder, extension);
    // 0666: the umask decides, as for any file the program writes.
    const int fd = open(TPathBytes(path).CStr(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    // Other errors, such as a missing folder or no permission, would fail for every name, so
    // trying again is pointless. The caller then gets an empty path.
    if (errno != EEXIST) {
      break;
    }
  }
  return TString();
}

TDirectory TDirectory::TempDirectory(const TDirectory& parent) {
  // Creates the parent with its missing parents first. An empty TDirectory reports failure.
  if (parent.IsEmpty() || !parent.Create(true)) {
    return TDirectory();
  }
  for (int attempt = 0; attempt < 100000; ++attempt) {
    const TString path = parent.Path() + CounterName(TString(u"_TmpPath-"), sTempFolderCounter);
    if (FileExists(path) || DirectoryExists(path)) {
      continue;
    }
    // Claimed by an exclusive mkdir, so a racing caller takes the next name.
    if (mkdir(TPathBytes(path).CStr(), 0700) == 0) {
      TDirectory folder(path);
      Notify(folder);
      return folder;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  return TDirectory();
}

TString UniqueTempNameSuffix() {
  static const pid_t sProcessId = getpid();
  const int instance = CurrentInstanceIndex();
  // An index below 0 counts as 0. Instance 2 in process 41 gives the product text followed by
  // "-2-41", which keeps instances and processes apart.
  return ProductString() + TString(u"-") + IntToString(instance < 0 ? 0 : instance) + TString(u"-") +
         IntToString(int(sProcessId));
}

// ---------------------------------------------------------------- changing the disk

namespace fs = std::filesystem;

namespace {

// The target is the source itself or lies inside it (links resolved): a
// copy would replace the source, or copy its own copy again and again.
bool IsSameOrInside(const char* target, const char* source) {
  std::error_code error;
  // Resolves the part of the path that exists and keeps the rest as text, so the target need not
  // exist yet.
  const fs::path outer = fs::weakly_canonical(fs::path(source), error);
  if (error) {
    return false;
  }
  const fs::path inner = fs::weakly_canonical(fs::path(target), error);
  if (error) {
    return false;
  }
  // Compares whole components: "/a/b" runs through all of "/a" and lies inside it, while "/ab"
  // differs at the second component.
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

}  // namespace

bool CopyFileOrDirectory(const TString& source, const TString& target) {
  const TString from = WithoutTrailingSeparator(source);
  const TString to = WithoutTrailingSeparator(target);
  if (from.IsEmpty() || to.IsEmpty()) {
    return false;
  }
  struct stat existing;
  TPathBytes toBytes(to);
  // Has to come before the move to the trash below: if both paths name the same file, the source
  // itself would be moved away before it is copied.
  if (IsSameOrInside(toBytes.CStr(), TPathBytes(from).CStr())) {
    return false;
  }
  // An existing file or link at the target goes to the trash, and the copy is given up if that
  // fails, as it does for a relative path. An existing folder stays and is merged with the source;
  // files of the same name in it are overwritten.
  if (lstat(toBytes.CStr(), &existing) == 0 && !S_ISDIR(existing.st_mode) && !MoveToRecycleBin(to)) {
    return false;
  }
  std::error_code error;
  fs::copy(fs::path(TPathBytes(from).CStr()), fs::path(toBytes.CStr()),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing |
               fs::copy_options::copy_symlinks,
           error);
  if (error) {
    return false;
  }
  Notify(ExtractDirectory(to));
  return true;
}

bool MoveFileOrDirectory(const TString& source, const TString& target) {
  const TString from = WithoutTrailingSeparator(source);
  const TString to = WithoutTrailingSeparator(target);
  // Tested before the empty check, so two empty paths count as a successful move.
  if (from == to) {
    return true;
  }
  if (from.IsEmpty() || to.IsEmpty()) {
    return false;
  }
  TPathBytes fromBytes(from), toBytes(to);
  // Within one file system this moves in a single step and replaces an existing file at the target
  // without using the trash.
  if (rename(fromBytes.CStr(), toBytes.CStr()) != 0) {
    if (errno != EXDEV) {
      return false;
    }
    // Another file system: copy, then remove the source.
    std::error_code error;
    // Without overwrite_existing, a file already at the target makes the copy fail. The source is
    // removed only after the complete copy, so a failure up to then leaves it whole.
    fs::copy(fs::path(fromBytes.CStr()), fs::path(toBytes.CStr()),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
      return false;
    }
    fs::remove_all(fs::path(fromBytes.CStr()), error);
    if (error) {
      return false;
    }
  }
  // The entry leaves one folder and appears in another, so both are announced, even if they are
  // the same.
  Notify(ExtractDirectory(from));
  Notify(ExtractDirectory(to));
  return true;
}

bool MoveToRecycleBin(const TString& path) {
  const TString entry = WithoutTrailingSeparator(path);
  // Relative paths and the root are refused before the trash is asked.
  if (!IsAbsolutePath(entry) || entry == u"/") {
    return false;
  }
  if (!MoveToFreedesktopTrash(TPathBytes(entry).CStr())) {
    return false;
  }
  Notify(ExtractDirectory(entry));
  return true;
}

bool ClearReadOnlyAttribute(const TString& path) {
  struct stat info;
  TPathBytes bytes(WithoutTrailingSeparator(path));
  if (path.IsEmpty() || stat(bytes.CStr(), &info) != 0) {
    return false;
  }
  // Already writable by its owner: nothing changes, so nothing is announced.
  if (info.st_mode & S_IWUSR) {
    return true;
  }
  // The mask drops the file type bits and keeps the permissions with their special bits: 0444
  // becomes 0644. Like stat above, chmod follows a link and changes its target.
  if (chmod(bytes.CStr(), (info.st_mode & 07777) | S_IWUSR) != 0) {
    return false;
  }
  Notify(ExtractDirectory(WithoutTrailingSeparator(path)));
  return true;
}

}  // namespace velmora
