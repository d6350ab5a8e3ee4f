#pragma once

#include <cstdint>

#include "document/nodes/DocumentRoot.h"
#include "document/observables/Observable.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "foundation/text/DateTime.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/windows/Window.h"
#include "plugin_shell/framework/FrameLoop.h"

namespace velmora {

class TCommand;
class TKeyboardBindings;
class TMenuEntry;

// What the fatal-error handler reads the time from (the backup's name) and
// waits with (the countdown before a standalone program ends).
struct TFatalErrorClock {
  TDayTime (*mpTimeOfDay)() = &TDayTime::Now;
  TDate (*mpToday)() = &TDate::Today;
  void (*mpWait)(int milliseconds) = nullptr;
};

// The application object of one plug-in instance, found through Instance:
// it holds the current document with its operations (new, load, save, the
// recent lists), the main window with its key-binding file, the start-up,
// shut-down and quit, makes each batch of GUI-role commands one undo step,
// takes dropped files, cycles the focus and switches full screen; also the
// fatal-error handler with its crash backups and the idle step of the GUI
// role. GUI role, but for the fatal-error handler.
class TApplication : public TGuiObject, public TGloballyAccessible<TApplication> {
 public:
  // Registers itself as the calling instance's application and opens and
  // closes an undo step around each batch of the GUI role's commands.
  TApplication();
  ~TApplication() override;

  bool IsInitialized() const { return mInitialized; }
  // The calling instance's application once its start-up succeeded, else
  // null: what commands posted to the GUI role act on.
  static TApplication* InitializedInstance();
  // Posts the command (the call takes it over) to the instance's GUI role.
  static void PostGuiCommand(TCommand* command);
  void SetInitialized(bool initialized) { mInitialized = initialized; }

  // The start-up: preferences, pruned recent lists, the arguments (a load
  // asked for earlier, "--debug"), the offer of a crash backup, then
  // Initialize. `arguments` starts with the program's path.
  bool InitializeApplication(const TStringList& arguments);
  bool IsDebugMode() const { return mDebugMode; }
  // Warns when no file can be made in the existing folder; the start-up
  // goes on.
  static void CheckConfigurationFolder(const TDirectory& folder);

  // Fatal errors are then the host's, not the end of the process.
  void SetHostedMode() { mHostedMode = 1; }
  bool IsHostedMode() const { return mHostedMode != 0; }

  TDocumentRoot* Document() const { return mpDocument.Get(); }
  // The document bang fires before and after a change; the same document
  // again changes nothing.
  void SetDocument(TDocumentRoot* document);
  TObservable& DocumentBang() { return mDocumentBang; }
  // The song as the document, handed to the main window's views, then the
  // song-changed slot.
  void SetSong(TDocumentRoot* song);

  // Set just before the start-up's Initialize; loads asked for earlier wait
  // as the pending document path.
  bool IsReady() const { return mReady; }
  // Set while the fatal-error handler runs.
  bool IsHandlingFatalError() const { return mFatalError; }

  // Held for a whole frame pass and by the fatal-error handler, so that a
  // fault waits for the frame under way and for another thread's handler.
  TCriticalSection& FrameLock() { return mFrameLock; }

  // Process-wide: while raised (long document operations), frame passes
  // draw nothing and run no commands. GUI role only.
  static int32_t FrameSuspensionCount();
  class TScopedFrameSuspension {
   public:
    TScopedFrameSuspension();
    ~TScopedFrameSuspension();
    TScopedFrameSuspension(const TScopedFrameSuspension&) = delete;
    TScopedFrameSuspension& operator=(const TScopedFrameSuspension&) = delete;
  };

  // Set while the application runs its frames; tools tell a running
  // application's document of their start.
  bool IsRunning() const { return mRunning; }
  void SetRunning(bool running) { mRunning = running; }

  // Each posts one command to the GUI role unless one still waits, so that
  // many changes in one go cause one rebuild; it rebuilds only in an
  // initialised application.
  static void PostRebuildMenu();
  static void PostRebuildKeybindings();
  // Each bang fires before and after its rebuild. The key bindings are
  // followed by the menu, which shows their keys.
  void RebuildMenu();
  void RebuildKeybindings();
  TObservableBang& MenuBang() { return mMenuBang; }
  TObservableBang& KeyBindingBang() { return mKeyBindingBang; }
  static int32_t PendingMenuRebuilds();
  static int32_t PendingKeybindingRebuilds();

  // ---- key bindings: the main window's, kept in "KeyBindings.xml"

  // Without a main window these do nothing.
  void LoadKeyBindings();
  // Only bindings with at least one category are written.
  void SaveKeyBindings();
  // A file that can't be read warns and brings the defaults back; the
  // bindings are rebuilt in any case.
  void ImportKeyBindings(const TString& path);
  // A failed write only warns.
  void ExportKeyBindings(const TString& path);
  // An empty document (note input kept) filled by BuildKeybindings.
  void RestoreDefaultKeyBindings();
  // The main window's bindings, or null.
  TKeyboardBindings* MainWindowBindings() const;

  // The scripting tools' layer fills these: their entries merged into the
  // menu of the path, and the rebuild of their MIDI actions and file
  // import hooks.
  virtual void BuildToolsMenu(TList<TPtr<TMenuEntry>>& /*entries*/, const TString& /*menuPath*/) {}
  virtual void RebuildScriptingHooks() {}
  // Before the application goes: the message-box hook, the main window
  // (its key bindings saved), the document, the graph port and the saved
  // preferences, logged under "Shut down".
  virtual void Shutdown();

  // False when refused: by the question about unsaved changes, a child
  // window or CanQuit. A main window running modally only ends its run.
  bool Quit(bool askToSave);
  virtual bool CanQuit() { return true; }
  // Whether dialogs may use the system's window frames.
  virtual bool UsesSystemWindowFrames();
  virtual void ShowPreferences() {}
  virtual bool OnStartupComplete() { return true; }

  // Files dragged onto a window: refused while the main window shows a
  // modal child, else taken when the application can open one of them.
  bool CanAcceptDrop(const TStringList& paths);
  // OpenFiles runs as a GUI-role command once the start-up has finished.
  void PostOpenFiles(const TStringList& paths);

  // ---- the main window and its kind-0 children

  // Shows the next or previous of them, activated; nothing with only one.
  void FocusNextWindow();
  void FocusPreviousWindow();
  // A main window that is resizable, or already full screen.
  bool CanToggleFullscreen() const;
  void ToggleFullscreen();

  // ---- documents; GUI role

  // Requests that run as GUI-role commands once the application is
  // initialised.
  static void PostNewDocument();
  static void PostNewDocumentWithoutTemplate();
  static void PostLoadDocument();
  // Before the start-up is ready the path waits for it (the later request
  // wins); afterwards it is posted.
  void RequestLoadDocument(const TString& path);

  bool NewDocument();
  bool NewDocumentWithoutTemplate();
  bool NewDocumentFromTemplate();
  bool LoadDocumentChosenByUser(bool askToSave);
  bool LoadDocumentFromFile(const TString& path, bool askToSave);
  bool Save();
  bool SaveToFile(const TString& path);
  bool SaveAs();
  bool SaveAsTemplate();
  // True: go on (the changes were saved or may be dropped).
  bool AskSaveChangesIfEnabled();

  void AddRecentLoadedFile(const TString& path);
  void AddRecentSavedFile(const TString& path);
  void PruneRecentFiles();

  virtual bool HasDocument() const { return Document() != nullptr; }
  virtual TString DocumentKindName() const { return TString(u"Document"); }
  virtual TStringList DocumentWildcards() const;
  virtual TString DocumentWildcard() const { return TString(u"*.xml"); }
  // The wildcard without its "*": ".xml".
  TString DocumentExtension() const;
  virtual TString TemplateDocumentPath() const;
  virtual bool SaveTemplateDocument();
  virtual bool AskSaveChanges();
  virtual bool CanOpenFiles(const TStringList& paths);
  // Loads the first path that matches a wildcard.
  virtual void OpenFiles(const TStringList& paths);

  // ---- fatal errors; any thread

  // The top-level fault handler of a thread calls this with the thread's
  // name. It saves a backup of the document and tells the user; hosted it
  // then returns to the caller, standalone it ends the process.
  void HandleFatalException(const char* threadName);
  // The calling instance's application handles it; without one the fault
  // is only logged. What the engine and its workers report to.
  static void ReportFatalException(const char* threadName);
  // Deletes the recovery record and writes it anew for the backup's path;
  // the path, empty when no backup was saved.
  TString SaveBackupForRecovery();
  // "CrashBackups" in the preferences folder, and the recovery record.
  static TDirectory CrashBackupFolder();
  static TString RecoveryRecordPath();
  // Tests set their own; null members keep the default.
  static void SetFatalErrorClock(const TFatalErrorClock& clock);

  // Every idle tick of the GUI role.
  virtual void OnIdle() {}

  // The window frames are drawn in; null while there is none.
  TWindow* MainWindow() const { return mpMainWindow.Get(); }
  // Its native window becomes the system's main window and its key
  // bindings are loaded.
  void SetMainWindow(TWindow* window);
  // Saves the key bindings, then lets go of the window.
  void ReleaseMainWindow();

  // One pass of the GUI loop: messages, the GUI role's commands, the frame
  // events, the wait for the frame time and the redraw. False once a quit
  // came (the caller ends its loop). Hosted plug-ins' idle calls run it
  // too, through the application state's frame hook. GUI role.
  virtual bool ProcessFrame();
  // The rest of the frame time, cut into short waits that serve commands
  // and end early on user input.
  void WaitForFrameTime();
  // What passes with nothing to draw wait on.
  TThreadEvent& WakeEvent() { return mWakeEvent; }
  // Passes since the last idle tick.
  int32_t IdleCounter() const { return mIdleCounter; }

 protected:
  // Between the begin and end of a menu or key-binding update.
  virtual void BuildMenu() {}
  virtual void BuildKeybindings() {}

  // After the song changed; the plug-in has nothing to add.
  virtual void OnSongChanged() {}

  // Makes and loads the instance's preferences (those of the GUI, unless
  // the instance has some already).
  virtual void CreatePreferences();
  // The start-up's last step; false leaves the application uninitialised.
  virtual bool Initialize(const TStringList& /*arguments*/) { return true; }
  virtual void AfterInitialize() {}

  // The document kind's own part: a new empty document replaces the
  // current one; loads and saves answer their success, and may throw
  // TReadableException.
  virtual void CreateNewDocument() {}
  virtual bool ReleasesDocumentBeforeLoading() const { return false; }
  virtual bool LoadTemplateDocument();
  virtual bool LoadDocument(const TString& /*path*/) { return false; }
  virtual bool SaveDocument(const TString& /*path*/) { return false; }
  // Saves the document into the crash-backup folder; its path, or empty.
  virtual TString SaveCrashBackup();

 private:
  void ReleaseDocumentForReplacement(bool& released);
  void CreateNewDocumentAfterFailure();
  void PlainNewDocument();
  bool WriteDocumentTo(const TString& path, bool afterSaveAs);
  void OfferCrashBackup(TStringList& arguments);
  void SendEvent(TApplicationEvent* event);
  void ShowWindowAt(int32_t step);
  // The GUI role's processing callbacks, with the application as context.
  static void BeginGuiCommandBatch(void* context);
  static void EndGuiCommandBatch(void* context);

  bool mInitialized = false;
  bool mReady = false;
  bool mFatalError = false;
  bool mDebugMode = false;
  bool mRunning = false;
  TString mPendingDocumentPath;
  TCriticalSection mFrameLock;
  int32_t mHostedMode = 0;
  TObservableBang mMenuBang;
  TObservableBang mKeyBindingBang;
  // The document this batch of GUI-role commands opened an undo step on,
  // or null when it opened none.
  TWeakPtr<TDocumentRoot> mBatchDocument;
  // Batches running, counting those run from inside another's commands.
  int32_t mBatchDepth = 0;
  TObservableBang mDocumentBang;
  TPtr<TDocumentRoot> mpDocument;

  // Sends a TGuiIdleEvent and runs OnIdle once the idle counter reaches
  // `every`.
  void CountIdlePass(int32_t every);

  int32_t mIdleCounter = 0;
  TThreadEvent mWakeEvent;
  // The start of the current frame, in milliseconds of the frame loop's
  // clock.
  uint64_t mFrameStartMs = FrameLoopNowMs();
  TFrameRateMeter mFrameRate{500};
  TPtr<TWindow> mpMainWindow;
  // The native handle SetMainWindow handed to the system layer.
  void* mMainWindowHandle = nullptr;
};

// The calling instance's scripting tools' entries of a menu. The GUI module
// puts this into the views' menu seam: the views rank below the application.
void ExtendMenuWithInstanceTools(const TString& menuPath, TList<TPtr<TMenuEntry>>& entries);

}  // namespace velmora
