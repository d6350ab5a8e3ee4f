#include "foundation/files/Trash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

std::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home && *home == '/') {
    return home;
  }
  if (const passwd* entry = getpwuid(getuid())) {
    return entry->pw_dir ? entry->pw_dir : "";
  }
  return "";
}

std::string HomeTrashFolder() {
  // The variable counts only when it holds an absolute path.
  const char* dataHome = getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome == '/') {
    return std::string(dataHome) + "/Trash";
  }
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share/Trash";
}

bool MakeFolders(const std::string& path, mode_t mode) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode);
  }
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), 0700)) {
    return false;
  }
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// A trash folder we may use: a real folder (no link) owned by us.
bool IsOwnFolder(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

bool PrepareTrash(const std::string& trash) {
  return MakeFolders(trash, 0700) && MakeFolders(trash + "/files", 0700) &&
         MakeFolders(trash + "/info", 0700);
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The top folder of the file system that holds the path.
std::string MountTopOf(const std::string& path, dev_t device) {
  std::string top = path;
  while (top != "/") {
    std::string parent = ParentOf(top);
    struct stat info;
    if (stat(parent.c_str(), &info) != 0 || info.st_dev != device) {
      break;
    }
    top = parent;
  }
  return top;
}

std::string PercentEncoded(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : path) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (keep) {
      encoded += char(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

}  // namespace

namespace {

// The trash for the path's file system; `top` is the file system's top
// folder for a top-folder trash and empty for the home trash.
std::string FindTrash(const std::string& absolutePath, std::string& top) {
  top.clear();
  struct stat entry;
  if (absolutePath.empty() || absolutePath[0] != '/' || lstat(absolutePath.c_str(), &entry) != 0) {
    return "";
  }
  std::string home = HomeTrashFolder();
  if (!home.empty() && PrepareTrash(home)) {
    struct stat info;
    if (stat(home.c_str(), &info) == 0 && info.st_dev == entry.st_dev) {
      return home;
    }
  }
  top = MountTopOf(absolutePath, entry.st_dev);
  const std::string base = top == "/" ? std::string() : top;
  const std::string uid = std::to_string(getuid());
  // An administrator's shared ".Trash" must be a real folder with the
  // sticky bit; each user then has a folder of their own inside it.
  struct stat shared;
  const std::string sharedTrash = base + "/.Trash";
  if (lstat(sharedTrash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
      (shared.st_mode & S_ISVTX)) {
    std::string own = sharedTrash + "/" + uid;
    if (PrepareTrash(own) && IsOwnFolder(own)) {
      return own;
    }
  }
  std::string own = base + "/.Trash-" + uid;
  if (PrepareTrash(own) && IsOwnFolder(own)) {
    return own;
  }
  top.clear();
  return "";
}

}  // namespace

std::string TrashFolderFor(const std::string& absolutePath, bool& isHomeTrash) {
  std::string top;
  std::string trash = FindTrash(absolutePath, top);
  isHomeTrash = !trash.empty() && top.empty();
  return trash;
}

bool MoveToFreedesktopTrash(const std::string& absolutePath) {
  std::string top;
  std::string trash = FindTrash(absolutePath, top);
  if (trash.empty()) {
    return false;
  }
  size_t slash = absolutePath.find_last_of('/');
  std::string name = absolutePath.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  // Top-folder trashes record the path relative to their file system's top.
  std::string recorded = absolutePath;
  if (!top.empty()) {
    recorded = top == "/" ? absolutePath.substr(1) : absolutePath.substr(top.size() + 1);
  }
  char date[32];
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
  const std::string info = "[Trash Info]\nPath=" + PercentEncoded(recorded) +
                           "\nDeletionDate=" + date + "\n";

  // The info file is claimed first (exclusive creation), which reserves the
  // name among concurrent trashers; then the entry moves.
  for (int attempt = 1; attempt < 10000; ++attempt) {
    std::string trashedName = attempt == 1 ? name : name + "." + std::to_string(attempt);
    std::string infoPath = trash + "/info/" + trashedName + ".trashinfo";
    int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return false;
    }
    bool written = write(fd, info.data(), info.size()) == ssize_t(info.size());
    written = close(fd) == 0 && written;
    std::string target = trash + "/files/" + trashedName;
    struct stat existing;
    if (written && lstat(target.c_str(), &existing) != 0 &&
        rename(absolutePath.c_str(), target.c_str()) == 0) {
      return true;
    }
    unlink(infoPath.c_str());
    if (!written || lstat(target.c_str(), &existing) != 0) {
      return false;
    }
  }
  return false;
}

}  // namespace velmora
