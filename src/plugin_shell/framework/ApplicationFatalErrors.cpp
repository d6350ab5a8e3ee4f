// The fatal-error handler with its crash backups, the recovery record and
// the start-up that offers a backup back.

#include <chrono>
#include <string>
#include <thread>

#include "foundation/files/File.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/Product.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "platform/ShellGuiTimer.h"
#include "plugin_shell/framework/Application.h"

namespace velmora {

namespace {

constexpr char16_t kFatalErrorText[] =
    u"A fatal error or crash occurred (unhandled exception in thread: %s).\n\n";
constexpr char16_t kBackupSavedText[] =
    u"A backup of the current document was saved at\n'%s'...\n\n";
constexpr char16_t kReportFatalErrorText[] =
    u"This either happened because of a bug in $MProductString, or because of a bug in one of its "
    u"loaded components (plugins). Please contact $MBugReportEMailAddress and report this problem, "
    u"so "
    u"that it can be fixed.\n\nNote: It's very important that we know exactly what has happened "
    u"(what "
    u"you were doing before this message popped up), or the problem cannot be replicated/analyzed. "
    u"Please include a description of what you were doing and which components were being used...";
constexpr char16_t kRecoveryQuestion[] =
    u"$MProductString was not properly shut down the last time it ran, but a backup of the "
    u"modified "
    u"document was successfully saved.\n\nYou will find the backed-up document at:\n'%s'\n\nWould "
    u"you "
    u"like to try to recover the document now?";
constexpr int kCountdownDots = 20;

void WaitMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TFatalErrorClock& FatalErrorClock() {
  static TFatalErrorClock sClock{&TDayTime::Now, &TDate::Today, &WaitMilliseconds};
  return sClock;
}

// name_M_D_Y__h_m_crash, without the extension.
TString BackupName(const TString& documentName, const TDayTime& time, const TDate& date) {
  return documentName + u"_" + IntToString(date.mMonth) + u"_" + IntToString(date.mDay) + u"_" +
         IntToString(date.mYear) + u"__" + IntToString(time.mHour) + u"_" +
         IntToString(time.mMinute) + u"_crash";
}

// A 32-bit length counting the UTF-8 path and its closing zero byte, the
// path, the zero. Anything else (another program's file, a cut record)
// is not ours.
bool ReadRecoveryRecord(TFile& file, TString& path) {
  try {
    const int64_t size = file.Size();
    int32_t length = 0;
    file.ReadInt32(length);
    if (length < 1 || int64_t(length) + 4 != size) {
      return false;
    }
    std::string bytes(size_t(length), '\0');
    file.ReadByteArray(bytes.data(), length);
    if (bytes.back() != '\0' || bytes.find('\0') != bytes.size() - 1) {
      return false;
    }
    path.FromMultiByte(bytes.c_str(), kStringEncodingUtf8);
    return !path.IsEmpty();
  } catch (const TReadableException&) {
    return false;
  }
}

}  // namespace

void TApplication::SetFatalErrorClock(const TFatalErrorClock& clock) {
  const TFatalErrorClock defaults;
  TFatalErrorClock& current = FatalErrorClock();
  current.mpTimeOfDay = clock.mpTimeOfDay ? clock.mpTimeOfDay : defaults.mpTimeOfDay;
  current.mpToday = clock.mpToday ? clock.mpToday : defaults.mpToday;
  current.mpWait = clock.mpWait ? clock.mpWait : &WaitMilliseconds;
}

TDirectory TApplication::CrashBackupFolder() {
  TDirectory folder = TDirectory::UserPreferences();
  return folder.Descend(TString(u"CrashBackups"));
}

TString TApplication::RecoveryRecordPath() {
  return TDirectory::UserPreferences().Path() + TString(u"CrashBackup.log");
}

// ---- backups

TString TApplication::SaveCrashBackup() {
  if (!HasDocument()) {
    return TString();
  }
  const TFatalErrorClock& clock = FatalErrorClock();
  const TDayTime time = clock.mpTimeOfDay();
  const TDate date = clock.mpToday();
  TDocumentRoot* document = Document();
  const TString fileName = document ? document->FileName() : TString();
  const TString documentName =
      fileName.IsEmpty() ? TString(u"Untitled") : ExtractFileNameWithoutExtension(fileName);
  const TDirectory folder = CrashBackupFolder();
  if (!folder.Exists()) {
    folder.Create(true);
  }
  const TString path = folder.Path() + BackupName(documentName, time, date) + DocumentExtension();
  ShowMessage(TString::Format(u"Saving crashbackup '%s'...", path), kInfoMessage);
  // A hosted program goes on after the fault: the document keeps its own
  // name and state, so that Save never writes over the backup.
  const bool modified = document && document->IsModified();
  const bool saved = SaveDocument(path);
  if (document) {
    document->FileNameObservable() = fileName;
    if (modified) {
      document->SetModified();
    }
  }
  return saved ? path : TString();
}

TString TApplication::SaveBackupForRecovery() {
  TLog::Log("Application", "Saving a backup...");
  TString path;
  try {
    TScopedFrameSuspension suspension;
    path = SaveCrashBackup();
  } catch (...) {
    // The document is beyond saving; the user still hears of the fault.
    path = TString();
  }
  const TString recordPath = RecoveryRecordPath();
  RemoveFileNoErrorBox(recordPath);
  if (path.IsEmpty()) {
    return path;
  }
  TFile record(recordPath);
  if (record.Open(TFile::kWrite)) {
    try {
      record.WriteString(path);
      record.Close();
    } catch (const TReadableException&) {
      record.Close();
      record.Delete();
    }
  }
  return path;
}

// ---- the handler

void TApplication::ReportFatalException(const char* threadName) {
  if (TApplication* application = Instance()) {
    application->HandleFatalException(threadName);
  } else {
    TLog::Log("Application", "Caught an unhandled fatal exception (Thread: %s)!", threadName);
  }
}

void TApplication::HandleFatalException(const char* threadName) {
  // Waits for a frame under way and for another thread's handler; the
  // lock is re-entrant, so a fault inside the handler finds the flag.
  TScopedLock frameLock(mFrameLock);
  if (mFatalError) {
    return;
  }
  mFatalError = true;
  TScopeExit clearFlag([this] { mFatalError = false; });
  if (!threadName) {
    threadName = "???";
  }
  const TString thread(threadName);
  TLog::Log("Application", "Caught an unhandled fatal exception (Thread: %s)!", threadName);
  const TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
  if (prefs && !prefs->mQuitAndSaveBackupOnFatalError.Value()) {
    return;
  }
  SetCrashHandlerPassThrough();
  // The host's GUI thread may be running GUI-role code right now; two
  // threads in it at once would corrupt what the backup is made of.
  TScopedGuiRoleTryLock guiRoleLock;
  if (!guiRoleLock.Owns()) {
    TLog::Log("Application", "The GUI is busy in another thread: no backup was saved (Thread: %s).",
              threadName);
    return;
  }
  TThreadManager* threads = TThreadManager::Instance();
  const bool wasGuiThread = InThreadRole(kThreadRoleGui);
  const bool guiRoleWasActive = threads && threads->IsRoleActive(kThreadRoleGui);
  {
    TScopedThreadRole guiRole(kThreadRoleGui);
    if (wasGuiThread) {
      const TString path = SaveBackupForRecovery();
      const TString text =
          path.IsEmpty()
              ? TString::Format(TString(kFatalErrorText) + kReportFatalErrorText, thread)
              : TString::Format(TString(kFatalErrorText) + kBackupSavedText + kReportFatalErrorText,
                                thread, path);
      ShowMessage(text, kErrorMessage);
    } else {
      // Only the GUI thread may show a box.
      TScopedSuppressDialogs noDialogs;
      SaveBackupForRecovery();
    }
  }
  // Our borrowed role leaves the real GUI thread's flag as it was.
  if (threads && guiRoleWasActive && !wasGuiThread) {
    threads->SetRoleActive(kThreadRoleGui, true);
  }
  if (IsHostedMode()) {
    // The crash filter lets the fault pass on: the host's own handling
    // takes it from here; a plug-in never ends its host.
    return;
  }
  const TFatalErrorClock& clock = FatalErrorClock();
  ShowMessage(
      TString::Format(
          u"A fatal error occurred (unhandled exception in thread: %s). Nevertheless, a backup of "
          u"the current document was successfully saved...",
          thread),
      kInfoMessage);
  clock.mpWait(4000);
  TString dots = TString(u".").Repeat(kCountdownDots);
  while (!dots.IsEmpty()) {
    dots.RemoveCharAt(dots.Length() - 1);
    ShowMessage(dots, kInfoMessage);
    clock.mpWait(100);
  }
  TLog::Log("Application", "Terminating...");
  ShowMessage(TString(u"Terminating..."), kInfoMessage);
  clock.mpWait(1000);
  TerminateAfterFatalError();
}

// ---- the start-up

void TApplication::OfferCrashBackup(TStringList& arguments) {
  const TString recordPath = RecoveryRecordPath();
  TFile record(recordPath);
  if (!record.Open(TFile::kRead)) {
    return;
  }
  TString backupPath;
  const bool readable = ReadRecoveryRecord(record, backupPath);
  record.Close();
  if (readable && FileExists(backupPath)) {
    const TString caption = ProductString() + u" " + ProductVersionText();
    if (AskYesNo(TString::Format(kRecoveryQuestion, backupPath), caption) == 1) {
      TStringList recovering;
      recovering.Append(arguments.Count() > 0 ? arguments[0] : TString());
      recovering.Append(backupPath);
      arguments = recovering;
    }
  }
  // Asked once: the next start finds no record.
  record.Delete();
}

}  // namespace velmora
