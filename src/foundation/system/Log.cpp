/*
 * Turns topics and texts into UTF-8 lines in one log file and echoes them to the standard output.
 * Printf-style calls, exception texts and the thread layer's lines meet in WriteFormatted, which
 * drops re-entrant calls, takes the lock, opens the file on first use and passes the line to
 * WriteLine. WriteLine and OpenFile may throw; the guarded writers swallow that. CreateLog
 * installs the log before the hooks that feed it, and DestroyLog removes those hooks before the
 * log.
 */
#include "foundation/system/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/files/Directory.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/NeverDestroyed.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/Product.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/LockFile.h"
#include "foundation/threads/ThreadsLog.h"
#include "foundation/threads/Timers.h"

namespace velmora {

namespace {

// Released by DestroyLog; a process that exits while the system runs keeps
// it, since objects released after this file's could still log.
TNeverDestroyed<TPtr<TLog>> sLog;
// Lets other threads find the log without touching the counted pointer in sLog. It holds no
// reference itself, so the object lives only as long as someone else owns it.
std::atomic<TLog*> sLogInstance{nullptr};

// Set while this thread writes a line: a log call made from inside the
// writing (an exception raised by the log itself) is dropped. Kept per
// thread, so that concurrent writers wait for the lock instead of losing
// their lines.
thread_local bool tWriting = false;

double SteadyClockMs() { return double(MillisecondClock()); }

std::string Utf8(const TString& text) {
  TByteArray bytes;
  text.ToMultiByte(bytes, kStringEncodingUtf8);
  return bytes.Size() > 0 ? std::string(bytes.Data(), size_t(bytes.Size())) : std::string();
}

// Restores the earlier value instead of clearing it, so an inner scope can't end the protection of
// an outer one.
class TWritingFlag {
 public:
  TWritingFlag() : mPrevious(tWriting) { tWriting = true; }
  ~TWritingFlag() { tWriting = mPrevious; }

 private:
  bool mPrevious;
};

void ExceptionLogWriter(const TString& topic, const TString& message) {
  if (TLog* log = TLog::Instance()) {
    log->WriteString(Utf8(topic).c_str(), message);
  }
}

void ThreadsLogSink(const char* topic, const char* text) {
  if (TLog* log = TLog::Instance()) {
    log->WriteFormatted(topic, text);
  } else {
    fprintf(stderr, "%s: %s\n", topic, text);
  }
}

}  // namespace

TLog::TLog(const TString& folder, const TString& fileName)
    : mFolder(folder), mFileName(fileName), mpClock(&SteadyClockMs) {
  RestartLastWriteTime();
  TDirectory directory(folder);
  mFile.SetPath(directory.Path() + fileName);
}

// The closing line is written only if the file was ever opened, so an unused log creates no file.
// Nothing may escape here, because an exception leaving a destructor ends the process.
TLog::~TLog() {
  if (mFile.IsOpen()) {
    try {
      WriteLine("", "Closing log file...");
    } catch (...) {
    }
    mFile.Close();
  }
}

TLog* TLog::Instance() { return sLogInstance.load(std::memory_order_acquire); }

void TLog::Log(const char* topic, const char* format, ...) {
  TLog* log = Instance();
  if (!log) {
    return;
  }
  char text[kMaxLineBytes + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  log->WriteFormatted(topic, text);
}

void TLog::WriteFormatted(const char* topic, const char* text) {
  if (tWriting) {
    return;
  }
  TWritingFlag writing;
  try {
    // Held over both opening and writing, so another thread's line can't slip between the header
    // and this one. OpenFile and WriteLine take the same lock again, so it has to admit its owner
    // repeatedly.
    TScopedLock lock(mLock);
    if (!mFile.IsOpen()) {
      OpenFile();
    }
    WriteLine(topic, text);
  } catch (...) {
    // Already logged by its own construction (dropped there, since this
    // thread is writing); logging never throws to its caller.
  }
}

void TLog::WriteString(const char* topic, const TString& text) {
  if (tWriting) {
    return;
  }
  std::string bytes;
  try {
    bytes = Utf8(text);
  } catch (...) {
    return;
  }
  WriteFormatted(topic, bytes.c_str());
}

void TLog::SetClock(TClock clock) {
  TScopedLock lock(mLock);
  // Times of two clocks can't be compared, so the pause timer restarts with the new one.
  mpClock = clock ? clock : &SteadyClockMs;
  RestartLastWriteTime();
}

void TLog::RestartLastWriteTime() { mLastWriteTimeMs = mpClock(); }

void TLog::WriteLine(const char* topic, const char* text) {
  TScopedLock lock(mLock);
  const bool hasTopic = topic && *topic;
  std::string line;
  if (hasTopic) {
    line.append(topic).append(": ");
  }
  line.append(text ? text : "");
  // The echo goes out even when the file refuses the line (disk full).
  TScopeExit echo([&] {
    if (mEcho) {
      WriteTextToStdout((Utf8(ProductString()) + " LOG> " + line).c_str());
    }
  });
  if (!mFile.IsOpen()) {
    return;
  }
  TString topicText;
  topicText.FromMultiByte(hasTopic ? topic : "", kStringEncodingUtf8);
  // With the last write at 1000 ms, the same topic at 3000 ms continues the paragraph (2000 is not
  // above the limit), while 3001 ms puts an empty line first. The topic is compared with that of
  // the last line that reached the file.
  const bool paragraph =
      topicText != mLastTopic || (mpClock() - mLastWriteTimeMs) > kParagraphPauseMs;
  std::string record = paragraph ? "\r\n" : "";
  record.append(line).append("\r\n");
  int64_t count = int64_t(record.size());
  // The count is checked again after the call, so a partly written line fails too. The topic and
  // timer below then keep their old values.
  if (!mFile.Write(record.data(), count) || count != int64_t(record.size())) {
    ThrowFileIoError();
  }
  mFile.Flush();
  mLastTopic = topicText;
  RestartLastWriteTime();
}

// A file of exactly 4 MiB stays whole. One of 5 MiB is read from offset 4 MiB for 1 MiB, so the
// kept part may begin in the middle of a line. The reader's block ends before the writer opens the
// same path.
void TLog::TrimOversizedFile(bool& existed) {
  const int64_t size = mFile.Size();
  if (size <= kTrimAboveBytes) {
    return;
  }
  try {
    TByteArray kept{int(kTrimToBytes)};
    {
      TFile reader(mFile.Path());
      if (!reader.Open(TFile::kRead)) {
        throw TReadableException(TString(u"File I/O Error"));
      }
      reader.Seek(size - kTrimToBytes);
      reader.ReadByteArray(kept.Data(), kTrimToBytes);
    }
    TFile writer(mFile.Path());
    if (!writer.Open(TFile::kWrite)) {
      throw TReadableException(TString(u"File I/O Error"));
    }
    writer.WriteByteArray(kept.Data(), kTrimToBytes);
  } catch (...) {
    // A log that can't be trimmed starts afresh.
    mFile.Delete();
    existed = false;
  }
}

void TLog::OpenFile() {
  TScopedLock lock(mLock);
  // Asked before opening, since the opening itself can create the file; only a log with earlier
  // content gets the run separator.
  bool existed = mFile.Exists();
  if (existed && mNewFile == 0) {
    TrimOversizedFile(existed);
  }
  TDirectory folder(mFolder);
  if (!folder.Exists()) {
    folder.Create(true);
  }
  const bool append = mNewFile == 0;
  if (!mFile.Open(append ? TFile::kAppend : TFile::kWrite)) {
    return;  // stays closed; the next line tries again
  }
  RestartLastWriteTime();
  if (!mHeader) {
    return;
  }
  if (append && existed) {
    static const char kRunSeparator[] = "\r\n\r\n\r\n\r\n";
    int64_t count = int64_t(strlen(kRunSeparator));
    if (!mFile.Write(kRunSeparator, count)) {
      ThrowFileIoError();
    }
  }
  const std::string rule(60, '=');
  const std::string version = "Version : " + Utf8(ProductString()) + " " + Utf8(ProductVersionText()) +
                              Utf8(AlphaOrBetaVersionString()) + " (" + __DATE__ + ")";
  // The header lines share the empty topic and so form one paragraph; the first line with a topic
  // after them starts a new one.
  WriteLine("", rule.c_str());
  WriteLine("", version.c_str());
  WriteLine("", ("Date    : " + Utf8(DateToString(TDate::Today()))).c_str());
  WriteLine("", ("Time    : " + Utf8(DayTimeToString(TDayTime::Now()))).c_str());
  WriteLine("", ("OS      : " + Utf8(OperatingSystemVersionString())).c_str());
  WriteLine("", rule.c_str());
}

void SetLog(TLog* log) {
  if (log == sLog->Get()) {
    return;
  }
  // Keeps the old log alive until sLogInstance points to the new one, so its destructor runs when
  // Instance() no longer returns it.
  TPtr<TLog> previous = *sLog;
  *sLog = log;
  sLogInstance.store(log, std::memory_order_release);
  // `previous` goes here; its destructor closes the old file.
}

void ReleaseLog() {
  // Cleared before the reference is dropped, so that Instance() doesn't hand out a log whose
  // destructor is already running.
  sLogInstance.store(nullptr, std::memory_order_release);
  *sLog = nullptr;
}

void CreateLog() {
  SetLog(new TLog(TDirectory::UserPreferences().Path(), TString(u"Log.txt")));
  SetExceptionLogWriter(&ExceptionLogWriter);
  SetThreadsLogSink(&ThreadsLogSink);
}

void DestroyLog() {
  SetThreadsLogSink(nullptr);
  SetExceptionLogWriter(nullptr);
  ReleaseLog();
}

}  // namespace velmora
