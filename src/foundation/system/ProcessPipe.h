#pragma once

#include <semaphore.h>
#include <sys/types.h>

#include <cstdint>

#include "foundation/text/String.h"

namespace velmora {

// Requests and answers between two processes of the same user through a
// block of shared memory and two named events, without sockets: one side
// writes a request and signals, the other wakes, works, writes the answer and
// signals back.
//
// Every object is made for the current user only (mode 0600) under a name
// with a random number, created exclusively so that nobody can slip in an
// object of their own, and the side that opens checks owner, mode and the
// creating process before it trusts what it opened.

// A shared memory object ("/PipeMemory-...") mapped into this process.
class TMemoryMappedFile {
 public:
  enum : int32_t { kReadOnly = 0, kReadWrite = 1 };

  explicit TMemoryMappedFile(const TString& path);
  ~TMemoryMappedFile();
  TMemoryMappedFile(const TMemoryMappedFile&) = delete;
  TMemoryMappedFile& operator=(const TMemoryMappedFile&) = delete;

  // Maps the object, creating it (zero-filled, 0600) when it does not exist.
  // Size -1 takes an existing object's size; a new object needs a size, and
  // an existing one must have the given size and belong to this user alone.
  bool Create(int32_t accessMode, int64_t size);
  void Unmap();
  bool IsMapped() const { return mpView != nullptr; }

  const TString& Path() const { return mPath; }
  // Names another object; unmaps first.
  void SetPath(const TString& path);
  void* Data() const { return mpView; }
  int64_t Size() const { return mSize; }

 private:
  TString mPath;
  void* mpView = nullptr;
  int32_t mAccessMode = kReadWrite;
  int64_t mSize = 0;
};

bool MappingFileExists(const TString& path);
bool DeleteMappingFile(const TString& path);

// A named auto-reset event, not signalled at first.
class TNamedEvent {
 public:
  TNamedEvent() = default;
  ~TNamedEvent();
  TNamedEvent(const TNamedEvent&) = delete;
  TNamedEvent& operator=(const TNamedEvent&) = delete;

  // A new event (0600); false when one of that name exists already.
  bool Create(const TString& name);
  // An existing event of this user alone.
  bool Open(const TString& name);
  // The creator's close also removes the name.
  void Close();
  // Removes the name now, from either side; the open event stays usable.
  void RemoveName();
  bool IsOpen() const { return mpSemaphore != nullptr; }
  const TString& Name() const { return mName; }

  // True when signalled within the milliseconds (negative: no limit).
  bool Wait(int milliseconds);
  void Signal();

 private:
  sem_t* mpSemaphore = nullptr;
  TString mName;
  bool mCreated = false;
};

// The names by which the second process finds a pipe, in the creator's order.
struct TProcessPipeName {
  TString mPath;
  TString mFirstEvent;
  TString mSecondEvent;
};

class TProcessPipe {
 public:
  TProcessPipe() = default;
  ~TProcessPipe();
  TProcessPipe(const TProcessPipe&) = delete;
  TProcessPipe& operator=(const TProcessPipe&) = delete;

  // The creating side: shared memory of `size` usable bytes and two new
  // events. Failures are logged under "ProcessPipe" and leave nothing behind.
  bool Create(int64_t size);
  // The other side, with the creator's Name(). The events come crossed: what
  // one side signals with SignalRequest the other waits for with
  // WaitForAnswer.
  bool Open(const TProcessPipeName& name);

  TProcessPipeName Name() const;
  // The usable bytes; null while not mapped.
  void* Data() const;
  int64_t Size() const;
  bool IsMapped() const { return mMemory.IsMapped(); }
  // The process at the other end: the creator for the opening side, the
  // opener for the creating side (0 until it opened).
  pid_t PeerProcessId() const;

  void SignalRequest() { mFirstEvent.Signal(); }
  bool WaitForAnswer(int milliseconds) { return mSecondEvent.Wait(milliseconds); }
  void SignalAnswer() { mSecondEvent.Signal(); }

  void Close();
  // Removes the shared memory's name (nothing after RemoveNames).
  void DeleteFile();
  // Removes the names of the memory and both events, from either side.
  // What is open stays usable; once both ends have opened, nothing is left
  // behind when either process dies. A later Close removes nothing more.
  void RemoveNames();

 private:
  struct THeader;
  THeader* Header() const;
  void FailAndClean(const char* format, const TString& name);

  TMemoryMappedFile mMemory{TString()};
  TNamedEvent mFirstEvent;
  TNamedEvent mSecondEvent;
  bool mCreator = false;
  bool mNamesRemoved = false;
};

// The numbers in new pipe names come from the system's random source; tests
// replace it to name the candidates. Null restores the random source.
using TProcessPipeNumberSource = uint64_t (*)();
TProcessPipeNumberSource SetProcessPipeNumberSource(TProcessPipeNumberSource source);

}  // namespace velmora
