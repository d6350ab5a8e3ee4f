#pragma once

#include <cstdint>

#include "foundation/files/File.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/Lock.h"

namespace velmora {

// The one log of the process: "Log.txt" in the preferences folder, shared by
// every plug-in instance, alive from the foundation's start-up to its
// shut-down. Lines are "topic: text"; a change of topic, or a pause of more
// than 2000 ms, starts a new paragraph (an empty line). Every line is flushed
// at once and echoed to the standard output, so that the last words before a
// crash are on disk. Logging never throws to its caller.
class TLog : public TReferenceCountable {
 public:
  static constexpr int kMaxLineBytes = 4095;
  static constexpr int64_t kTrimAboveBytes = 4 * 1024 * 1024;
  static constexpr int64_t kTrimToBytes = 1024 * 1024;
  static constexpr double kParagraphPauseMs = 2000.0;

  TLog(const TString& folder, const TString& fileName);
  ~TLog() override;

  bool DeleteInGuiThread() const override { return false; }

  // The installed log; null before CreateLog and after DestroyLog.
  static TLog* Instance();

  // printf-style into a 4096-byte buffer (longer texts are cut to 4095
  // bytes); does nothing while no log is installed.
  static void Log(const char* topic, const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The guarded writers: a call made while the same thread is already
  // writing (an exception raised by the log itself) is dropped.
  void WriteFormatted(const char* topic, const char* text);
  void WriteString(const char* topic, const TString& text);

  // Writes, flushes and echoes one line; an empty topic gives a line without
  // topic. Throws TReadableException when the file can't take the line.
  void WriteLine(const char* topic, const char* text);
  // Opens the file on first use: trims a log above 4 MiB to its last 1 MiB,
  // creates the folder, appends, writes the header.
  void OpenFile();

  // The log file's full path.
  TString FileName() const { return mFile.Path(); }
  bool IsFileOpen() const { return mFile.IsOpen(); }

  // Milliseconds of a steady clock; tests replace it to make pauses.
  using TClock = double (*)();
  void SetClock(TClock clock);

 private:
  void RestartLastWriteTime();
  void TrimOversizedFile(bool& existed);

  TString mFolder;
  TString mFileName;
  TString mLastTopic;
  double mLastWriteTimeMs = 0;
  int32_t mNewFile = 0;
  bool mEcho = true;
  bool mHeader = true;
  TFile mFile;
  TClock mpClock;
  // Serialises writers of all threads, so the stream, the last topic and
  // the timer stay consistent.
  TCriticalSection mLock;
};

// Makes the log in the preferences folder and installs it; it also receives
// the exception texts and the thread layer's lines from then on.
void CreateLog();
// Drops the process-wide reference (the log closes when it was the last).
void DestroyLog();
void ReleaseLog();
// Installs another log (or null), releasing the old one.
void SetLog(TLog* log);

}  // namespace velmora
