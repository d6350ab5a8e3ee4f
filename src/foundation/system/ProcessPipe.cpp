/*
 * Sets up a two-process channel from one POSIX shared memory object and two named semaphores. The
 * creator picks numbered names, maps and fills a header, then makes both events; it hands the
 * three names to the other process, which maps the same object, checks the header against the
 * event names and opens the events crossed over. Data then moves through the mapped bytes behind
 * the header, and the semaphores only tell the other side when to look. Names outlive the handles
 * in the system, so much of the code decides who removes which name and when.
 */
#include "foundation/system/ProcessPipe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/system/Log.h"

namespace velmora {

namespace {

// Holds the leading slash that shm_open wants, whereas the event prefixes lack it and get it added
// at each semaphore call.
constexpr char kMemoryPrefix[] = "/PipeMemory-";
constexpr char kTriggerPrefix[] = "VMS_PipeTrigger-";
constexpr char kWaitPrefix[] = "VMS_PipeWait-";
constexpr int kNameTries = 64;

std::string Bytes(const TString& text) { return text.CString(kStringEncodingUtf8); }

// A name the shared-memory and semaphore calls take as one plain entry of
// their own folder: no further separator, nothing that climbs out of it.
bool IsPlainObjectName(const std::string& name) {
  // The length limit leaves room for the "sem." put in front of semaphore files, within the 255
  // bytes Linux allows for a file name.
  return !name.empty() && name.size() < 200 && name.find('/') == std::string::npos && name != "." &&
         name != "..";
}

// The slash of the prefix is cut off before the plain-name test, so "/PipeMemory-12" passes while
// "/PipeMemory-1/2" is refused for its second slash.
bool IsValidMemoryPath(const std::string& path) {
  return path.rfind(kMemoryPrefix, 0) == 0 && IsPlainObjectName(path.substr(1));
}

// Made by this user and open to nobody else.
bool IsOwnedByUserAlone(const struct stat& info) {
  // The mask 077 covers all group and other bits: mode 0600 leaves 0 and passes, 0640 leaves 040
  // and fails.
  return info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

uint64_t RandomNumber() {
  uint64_t number = 0;
  if (getrandom(&number, sizeof(number), 0) != ssize_t(sizeof(number))) {
    // Without the random source the names are still exclusive, only guessable.
    number = uint64_t(clock()) ^ (uint64_t(getpid()) << 32) ^ uint64_t(time(nullptr));
  }
  return number >> 1;  // decimal without sign in any reader
}

// Shared by all pipes of the process and atomic, so it can be swapped while another thread is
// making names.
std::atomic<TProcessPipeNumberSource> sNumberSource{nullptr};

std::string NextNumber() {
  // Loaded once, so the null test and the call see the same pointer even if the source is swapped
  // in between.
  const TProcessPipeNumberSource source = sNumberSource.load();
  char text[32];
  snprintf(text, sizeof(text), "%" PRIu64, source ? source() : RandomNumber());
  return text;
}

// The process id written into an event name after its prefix; -1 when the
// name does not have that form.
pid_t ProcessIdInEventName(const std::string& name) {
  // Taking 1 off sizeof drops the terminating null. "VMS_PipeTrigger-4321-77" is thus parsed from
  // "4321-77" and gives 4321; a name without the second dash gives -1.
  const size_t prefixLength = name.rfind(kTriggerPrefix, 0) == 0 ? sizeof(kTriggerPrefix) - 1
                              : name.rfind(kWaitPrefix, 0) == 0  ? sizeof(kWaitPrefix) - 1
                                                                 : 0;
  if (prefixLength == 0) {
    return -1;
  }
  char* end = nullptr;
  const long id = strtol(name.c_str() + prefixLength, &end, 10);
  return end && *end == '-' && id > 0 ? pid_t(id) : -1;
}

void LogPipeFailure(const char* format, const TString& name) {
  TLog::Log("ProcessPipe", format, Bytes(name).c_str());
}

}  // namespace

TProcessPipeNumberSource SetProcessPipeNumberSource(TProcessPipeNumberSource source) {
  // Returns the source that was set before, so the caller can put it back afterwards.
  return sNumberSource.exchange(source);
}

// ---- TMemoryMappedFile

TMemoryMappedFile::TMemoryMappedFile(const TString& path) : mPath(path) {}

TMemoryMappedFile::~TMemoryMappedFile() { Unmap(); }

void TMemoryMappedFile::SetPath(const TString& path) {
  Unmap();
  mPath = path;
}

bool TMemoryMappedFile::Create(int32_t accessMode, int64_t size) {
  Unmap();
  const std::string name = Bytes(mPath);
  // Only -1 has a meaning among the sizes below 1: take the size of the existing object.
  if (!IsValidMemoryPath(name) || size == 0 || size < -1) {
    return false;
  }
  const bool writable = accessMode == kReadWrite;
  // Remembered for the whole call, because a later failure may remove the name only if the object
  // was made here.
  const bool exists = MappingFileExists(mPath);
  if (!exists && size == -1) {
    return false;
  }
  int handle;
  if (exists) {
    handle = shm_open(name.c_str(), writable ? O_RDWR : O_RDONLY, 0);
    struct stat info;
    if (handle < 0) {
      return false;
    }
    // A size of 0 is refused too: a new object has no bytes until its creator has called
    // ftruncate.
    if (fstat(handle, &info) != 0 || !IsOwnedByUserAlone(info) || info.st_size <= 0 ||
        (size != -1 && info.st_size != size)) {
      close(handle);
      return false;
    }
    size = info.st_size;
  } else {
    // Exclusive: an object someone made under this name meanwhile is never
    // taken for ours.
    handle = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (handle < 0) {
      return false;
    }
    // A new object is empty, and touching mapped pages beyond its end would raise SIGBUS, so it
    // gets its size before it is mapped.
    if (ftruncate(handle, off_t(size)) != 0) {  // zero-filled by the system
      close(handle);
      shm_unlink(name.c_str());
      return false;
    }
  }
  void* view = mmap(nullptr, size_t(size), writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, handle, 0);
  close(handle);  // the view stays valid
  if (view == MAP_FAILED) {
    if (!exists) {
      shm_unlink(name.c_str());
    }
    return false;
  }
  mpView = view;
  mAccessMode = accessMode;
  mSize = size;
  return true;
}

// The path is kept, so the object can still be mapped again or deleted by name. Unmapping does not
// remove the name.
void TMemoryMappedFile::Unmap() {
  if (mpView) {
    munmap(mpView, size_t(mSize));
    mpView = nullptr;
    mSize = 0;
  }
}

// Any error but "no such object" counts as existing, so a creator looking for a free name passes
// over objects it may not open.
bool MappingFileExists(const TString& path) {
  const std::string name = Bytes(path);
  if (!IsValidMemoryPath(name)) {
    return false;
  }
  const int handle = shm_open(name.c_str(), O_RDONLY, 0);
  if (handle >= 0) {
    close(handle);
    return true;
  }
  return errno != ENOENT;  // there, but not ours to read
}

bool DeleteMappingFile(const TString& path) {
  const std::string name = Bytes(path);
  return IsValidMemoryPath(name) && shm_unlink(name.c_str()) == 0;
}

// ---- TNamedEvent

TNamedEvent::~TNamedEvent() { Close(); }

bool TNamedEvent::Create(const TString& name) {
  Close();
  const std::string plain = Bytes(name);
  if (!IsPlainObjectName(plain)) {
    // TProcessPipe::Create reads errno to choose between trying another name and giving up; a bad
    // name must not look like EEXIST left over from an earlier call.
    errno = EINVAL;
    return false;
  }
  sem_t* semaphore = sem_open(("/" + plain).c_str(), O_CREAT | O_EXCL, 0600, 0);
  if (semaphore == SEM_FAILED) {
    return false;
  }
  mpSemaphore = semaphore;
  mName = name;
  mCreated = true;
  return true;
}

bool TNamedEvent::Open(const TString& name) {
  Close();
  const std::string plain = Bytes(name);
  if (!IsPlainObjectName(plain)) {
    return false;
  }
  // Named semaphores are files "sem.<name>" in the shared-memory folder.
  struct stat info;
  // Owner and mode are looked up on the file because sem_open gives no descriptor that fstat could
  // examine.
  if (stat(("/dev/shm/sem." + plain).c_str(), &info) != 0 || !IsOwnedByUserAlone(info)) {
    return false;
  }
  sem_t* semaphore = sem_open(("/" + plain).c_str(), 0);
  if (semaphore == SEM_FAILED) {
    return false;
  }
  mpSemaphore = semaphore;
  mName = name;
  mCreated = false;
  return true;
}

// The name is cleared last since unlinking needs it. Calling this again is harmless: without a
// semaphore it returns at once.
void TNamedEvent::Close() {
  if (!mpSemaphore) {
    return;
  }
  sem_close(mpSemaphore);
  mpSemaphore = nullptr;
  if (mCreated) {
    // Unlike the events of other systems, the name would outlive both ends.
    sem_unlink(("/" + Bytes(mName)).c_str());
  }
  mName.Clear();
  mCreated = false;
}

void TNamedEvent::RemoveName() {
  if (mpSemaphore) {
    sem_unlink(("/" + Bytes(mName)).c_str());
    // Gives up the creator's duty, or Close would unlink the name a second time and could hit a
    // new event that has taken it since.
    mCreated = false;
  }
}

// ThreadSanitizer knows sem_post and sem_wait but not sem_clockwait: an
// event signalled and waited for within one process (tests run both ends
// in it) orders what either side wrote before, as it does between
// processes.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#define VELMORA_EVENT_ACQUIRE(event) __tsan_acquire(event)
#define VELMORA_EVENT_RELEASE(event) __tsan_release(event)
#else
#define VELMORA_EVENT_ACQUIRE(event)
#define VELMORA_EVENT_RELEASE(event)
#endif

// A successful wait takes the signal away again, so one signal wakes one waiter. With 0
// milliseconds it only polls: a pending signal is taken, otherwise the call returns false at once.
bool TNamedEvent::Wait(int milliseconds) {
  if (!mpSemaphore) {
    return false;
  }
  if (milliseconds < 0) {
    while (sem_wait(mpSemaphore) != 0) {
      if (errno != EINTR) {
        return false;
      }
    }
    return true;
  }
  // The deadline is a fixed point in time, so a wait resumed after a signal handler ran does not
  // start over, and the monotonic clock ignores changes of the system time. Waiting 2500 ms from
  // 10 s + 700000000 ns gives 12 s + 1200000000 ns, carried over to 13 s + 200000000 ns.
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (sem_clockwait(mpSemaphore, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  VELMORA_EVENT_ACQUIRE(mpSemaphore);
  return true;
}

void TNamedEvent::Signal() {
  if (!mpSemaphore) {
    return;
  }
  // An event is signalled or not: signals that nobody waited for yet do not
  // add up.
  int value = 0;
  // Stands before the early return, so the order of writes is also recorded when an earlier signal
  // is still pending and nothing is posted.
  VELMORA_EVENT_RELEASE(mpSemaphore);
  if (sem_getvalue(mpSemaphore, &value) == 0 && value > 0) {
    return;
  }
  sem_post(mpSemaphore);
}

// ---- TProcessPipe

// At the start of the shared memory, before the usable bytes: who made the
// pipe and who opened it.
struct TProcessPipe::THeader {
  static constexpr uint64_t kMagic = 0x6570695078656c50ULL;  // "PlexPipe"
  // The fields take 32 bytes; the rest is spare. Data() starts behind all 64, so both processes
  // must be built with the same value.
  static constexpr int64_t kBytes = 64;

  // Both processes read this layout straight from the shared bytes, so order and widths of the
  // fields are part of the protocol.
  uint64_t mMagic;
  int64_t mUsableBytes;
  int32_t mCreatorProcess;
  uint32_t mCreatorUser;
  std::atomic<int32_t> mOpenerProcess;
  std::atomic<uint32_t> mOpenerUser;
};
static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free,
              "the header is shared between processes");

TProcessPipe::~TProcessPipe() { Close(); }

// Null while nothing is mapped, which PeerProcessId relies on.
TProcessPipe::THeader* TProcessPipe::Header() const {
  return static_cast<THeader*>(mMemory.Data());
}

void* TProcessPipe::Data() const {
  return mMemory.IsMapped() ? static_cast<char*>(mMemory.Data()) + THeader::kBytes : nullptr;
}

int64_t TProcessPipe::Size() const { return mMemory.IsMapped() ? mMemory.Size() - THeader::kBytes : 0; }

// The opener may store its id while the creator is asking, hence the atomic load; the creator's id
// is written before the names can be passed on.
pid_t TProcessPipe::PeerProcessId() const {
  const THeader* header = Header();
  if (!header) {
    return 0;
  }
  return mCreator ? pid_t(header->mOpenerProcess.load()) : pid_t(header->mCreatorProcess);
}

// Take this from the creating side and before Close, which clears the event names. On the opening
// side the two events are swapped.
TProcessPipeName TProcessPipe::Name() const {
  return TProcessPipeName{mMemory.Path(), mFirstEvent.Name(), mSecondEvent.Name()};
}

// Used once the memory is mapped. Close lets go of the events, but only unmaps the memory, so its
// name has to be deleted separately.
void TProcessPipe::FailAndClean(const char* format, const TString& name) {
  const TString path = mMemory.Path();
  Close();
  DeleteMappingFile(path);  // an orphan would block its name
  LogPipeFailure(format, name);
}

bool TProcessPipe::Create(int64_t size) {
  Close();
  mNamesRemoved = false;
  if (size <= 0) {
    LogPipeFailure("Failed to create mem mapped file: '%s'", TString());
    return false;
  }
  bool created = false;
  for (int attempt = 0; attempt < kNameTries && !created; ++attempt) {
    const TString path = TString().FromMultiByte((kMemoryPrefix + NextNumber()).c_str());
    if (MappingFileExists(path)) {
      continue;
    }
    mMemory.SetPath(path);
    // The header comes on top of the requested bytes: 4096 usable bytes make an object of 4160,
    // and Size() takes the 64 off again.
    created = mMemory.Create(TMemoryMappedFile::kReadWrite, THeader::kBytes + size);
    // EEXIST means that someone took the name after the check above, so the next number is tried;
    // other errors would not go away with a new name.
    if (!created && errno != EEXIST) {
      break;
    }
  }
  if (!created) {
    LogPipeFailure("Failed to create mem mapped file: '%s'", mMemory.Path());
    mMemory.SetPath(TString());
    return false;
  }
  THeader* header = Header();
  header->mMagic = THeader::kMagic;
  header->mUsableBytes = size;
  header->mCreatorProcess = int32_t(getpid());
  header->mCreatorUser = geteuid();
  // 0 stands for "nobody has opened yet", which PeerProcessId passes on to the creator.
  header->mOpenerProcess.store(0);
  header->mOpenerUser.store(0);
  mCreator = true;

  // The id goes into both event names, as in "VMS_PipeWait-4321-77", so that Open can compare it
  // with the header.
  const std::string process = std::to_string(getpid()) + "-";
  const auto createEvent = [&process](TNamedEvent& event, const char* prefix) {
    TString name;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
      name = TString().FromMultiByte((prefix + process + NextNumber()).c_str());
      if (event.Create(name)) {
        return TString();
      }
      if (errno != EEXIST) {
        break;
      }
    }
    // An empty result means success, so a failure with an empty name has to return some other
    // text.
    return name.IsEmpty() ? TString(u"?") : name;
  };
  const TString firstFailure = createEvent(mFirstEvent, kTriggerPrefix);
  if (!firstFailure.IsEmpty()) {
    FailAndClean("Failed to create wait event : '%s'", firstFailure);
    return false;
  }
  const TString secondFailure = createEvent(mSecondEvent, kWaitPrefix);
  if (!secondFailure.IsEmpty()) {
    FailAndClean("Failed to create trigger event: '%s'", secondFailure);
    return false;
  }
  return true;
}

bool TProcessPipe::Open(const TProcessPipeName& name) {
  Close();
  mNamesRemoved = false;
  mCreator = false;
  mMemory.SetPath(name.mPath);
  if (!MappingFileExists(name.mPath) || !mMemory.Create(TMemoryMappedFile::kReadWrite, -1)) {
    mMemory.SetPath(TString());
    LogPipeFailure("Failed to open mem mapped file: '%s'", name.mPath);
    return false;
  }
  // The memory must be a pipe made by this user in the process that the
  // event names give.
  const THeader* header = Header();
  const pid_t creator = ProcessIdInEventName(Bytes(name.mFirstEvent));
  // The size test must come first: it makes sure that the header lies inside the mapping before
  // its fields are read. An object of 4160 bytes must state 4096 usable ones.
  if (mMemory.Size() <= THeader::kBytes || header->mMagic != THeader::kMagic ||
      header->mUsableBytes != mMemory.Size() - THeader::kBytes || header->mCreatorUser != geteuid() ||
      creator <= 0 || header->mCreatorProcess != creator ||
      ProcessIdInEventName(Bytes(name.mSecondEvent)) != creator) {
    // Only closes and leaves the name alone, since this object has not proved to be one of our
    // pipes.
    Close();
    LogPipeFailure("Failed to open mem mapped file: '%s'", name.mPath);
    return false;
  }
  // Crossed on purpose: our first event is the creator's second, so each side signals its own
  // first event and waits on its own second.
  if (!mFirstEvent.Open(name.mSecondEvent)) {
    FailAndClean("Failed to open trigger event: '%s'", name.mSecondEvent);
    return false;
  }
  if (!mSecondEvent.Open(name.mFirstEvent)) {
    FailAndClean("Failed to open wait event: '%s'", name.mFirstEvent);
    return false;
  }
  // The user is stored before the process id, so whoever sees a nonzero id finds the user already
  // there.
  Header()->mOpenerUser.store(geteuid());
  Header()->mOpenerProcess.store(int32_t(getpid()));
  return true;
}

// Leaves the memory's name in the system and its path in place, so DeleteFile still works
// afterwards. Without DeleteFile or RemoveNames the object stays behind.
void TProcessPipe::Close() {
  mMemory.Unmap();
  mFirstEvent.Close();
  mSecondEvent.Close();
}

void TProcessPipe::DeleteFile() {
  // After RemoveNames the name may belong to another pipe, so it must not be deleted again.
  if (!mNamesRemoved) {
    DeleteMappingFile(mMemory.Path());
  }
}

void TProcessPipe::RemoveNames() {
  if (mMemory.IsMapped()) {
    // Has to run before the flag is set, because the flag turns DeleteFile into a no-op. Unlinking
    // leaves existing mappings intact.
    DeleteFile();
    mNamesRemoved = true;
  }
  mFirstEvent.RemoveName();
  mSecondEvent.RemoveName();
}

}  // namespace velmora
