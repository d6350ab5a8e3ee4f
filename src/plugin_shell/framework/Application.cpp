/*
 * Carries one instance's application object from start-up to quit and shut-down. Its constructor
 * fills the hooks through which lower layers reach it; they look the application up through
 * Instance at call time and do nothing, or answer null, zero or false, when there is none. Work
 * for the GUI role is posted as commands, and each outermost batch of them becomes one undo step
 * on the current document. Key bindings belong to the main window, so they are loaded once it is
 * set and saved before it is let go. Changes of document, menu and key bindings are bracketed by
 * bangs for their observers.
 */
#include "plugin_shell/framework/Application.h"

#include <atomic>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/product/Product.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/MessageLoop.h"
#include "gui/views/MenuEntry.h"
#include "gui/widgets/DragImages.h"
#include "plugin_shell/framework/ApplicationPreferences.h"
#include "scripting/tools/ScriptingToolHost.h"

namespace velmora {

namespace {

std::atomic<int32_t> gPendingMenuRebuilds{0};
std::atomic<int32_t> gPendingKeybindingRebuilds{0};
// Raised by document operations and by a fault's backup, which may run on
// an audio thread.
std::atomic<int32_t> gFrameSuspensionCount{0};

// Declared ahead because the tool host below takes its address before the definition.
TDocumentRoot* ApplicationDocumentOfInstance();

// The tools rank below the application and reach it through their host.
void FillScriptingToolHost() {
  TScriptingToolHost& host = ScriptingToolHost();
  host.mpIsRunning = [] {
    const TApplication* application = TApplication::Instance();
    return application && application->IsRunning();
  };
  host.mpDocument = &ApplicationDocumentOfInstance;
  host.mpPostRebuildMenu = &TApplication::PostRebuildMenu;
  host.mpPostRebuildKeybindings = &TApplication::PostRebuildKeybindings;
}

}  // namespace

// Stands between the two unnamed namespaces because the header declares it for other modules;
// inside one of them it would have internal linkage.
void ExtendMenuWithInstanceTools(const TString& menuPath, TMenuEntry::TEntries& entries) {
  if (TApplication* application = TApplication::Instance()) {
    application->BuildToolsMenu(entries, menuPath);
  }
}

namespace {

// The GUI timers rank below the application and ask it through this.
bool DocumentHoldsNotifications() {
  const TApplication* application = TApplication::Instance();
  return application && application->Document() && application->Document()->AreNotificationsHeld();
}

TDocumentRoot* ApplicationDocumentOfInstance() {
  const TApplication* application = TApplication::Instance();
  return application ? application->Document() : nullptr;
}

void SetSongOfInstance(TDocumentRoot* song) {
  if (TApplication* application = TApplication::Instance()) {
    application->SetSong(song);
  }
}

// A frame asked for during the start-up is dropped, since ProcessFrame is reached from here only
// once mInitialized is set.
void ProcessApplicationFrame() {
  TApplication* application = TApplication::Instance();
  if (application && application->IsInitialized()) {
    application->ProcessFrame();
  }
}

// The windows rank below the application and ask it through their hooks.
void FillWindowApplicationHooks() {
  TWindowApplicationHooks& hooks = WindowApplicationHooks();
  hooks.mpMainWindow = [] {
    const TApplication* application = TApplication::Instance();
    return application ? application->MainWindow() : nullptr;
  };
  // Asks about unsaved changes. Without an application the answer is false, the same as a refused
  // quit.
  hooks.mpQuit = [] {
    TApplication* application = TApplication::Instance();
    return application && application->Quit(true);
  };
  hooks.mpCanAcceptDrop = [](const TStringList& paths) {
    TApplication* application = TApplication::Instance();
    return application && application->CanAcceptDrop(paths);
  };
  hooks.mpPostProcessDroppedFiles = [](const TStringList& paths) {
    if (TApplication* application = TApplication::Instance()) {
      application->PostOpenFiles(paths);
    }
  };
  hooks.mpViewTakesDroppedFiles = &ViewTakesDroppedFiles;
}

// The keyboard preferences rank below the application and reach it here.
void FillKeyBindingsApplicationHooks() {
  TKeyBindingsApplicationHooks& hooks = KeyBindingsApplicationHooks();
  hooks.mpImportKeyBindings = [](const TString& path) {
    if (TApplication* application = TApplication::Instance()) application->ImportKeyBindings(path);
  };
  hooks.mpExportKeyBindings = [](const TString& path) {
    if (TApplication* application = TApplication::Instance()) application->ExportKeyBindings(path);
  };
  hooks.mpRestoreDefaultKeyBindings = [] {
    if (TApplication* application = TApplication::Instance()) {
      application->RestoreDefaultKeyBindings();
    }
  };
  hooks.mpRebuildMenu = [] {
    if (TApplication* application = TApplication::Instance()) application->RebuildMenu();
  };
  hooks.mpKeyBindingBang = []() -> TObservable* {
    TApplication* application = TApplication::Instance();
    return application ? &application->KeyBindingBang() : nullptr;
  };
}

// Waits until the start-up has finished: until then it posts itself again.
class TApplicationProcessDroppedFilesCommand : public TCommand {
 public:
  explicit TApplicationProcessDroppedFilesCommand(const TStringList& paths) : mPaths(paths) {}
  void Execute() override {
    if (TApplication* application = TApplication::InitializedInstance()) {
      application->OpenFiles(mPaths);
    } else {
      // Posts a fresh command with a copy of the paths, not this object, which is still being
      // executed.
      TApplication::PostGuiCommand(new TApplicationProcessDroppedFilesCommand(mPaths));
    }
  }

 private:
  TStringList mPaths;
};

void LogShutDown(const char* text) { TLog::Log("Shut down", "%s", text); }

// A warning under the product's name.
void WarnAboutKeyBindings(const TReadableException& exception) {
  ShowWarningMessage(exception.Message(), ProductString());
}

// The stored maximum counts only while its switch is on: with 60 stored and the switch off the
// result is 0, as it is without preferences.
int AppliedMaxFrameRate() {
  const TGraphPortPrefs* pPrefs = TGraphPortPrefs::Instance();
  return pPrefs && pPrefs->mApplyFrameRate.Value() ? pPrefs->mMaxFrameRate.Value() : 0;
}

}  // namespace

// The hooks are plain functions that hold no pointer to this object, so the destructor need not
// take them back. The batch callbacks differ: they receive `this` as their context and must be
// cleared before the object goes.
TApplication::TApplication() : TGuiObject() {
  FillScriptingToolHost();
  SetDocumentNotificationsHeldQuery(&DocumentHoldsNotifications);
  SetApplicationDocumentQuery(&ApplicationDocumentOfInstance);
  SetApplicationSongSetter(&SetSongOfInstance);
  SetApplicationFrameRunner(&ProcessApplicationFrame);
  SetApplicationFrameRateQuery(&AppliedMaxFrameRate);
  FillWindowApplicationHooks();
  FillKeyBindingsApplicationHooks();
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->SetProcessingCallbacks(kThreadRoleGui, &TApplication::BeginGuiCommandBatch,
                                         &TApplication::EndGuiCommandBatch, this);
  }
}

TApplication* TApplication::InitializedInstance() {
  TApplication* application = Instance();
  return application && application->IsInitialized() ? application : nullptr;
}

void TApplication::PostGuiCommand(TCommand* command) {
  // Holds the command for the length of the call, so that it is released rather than leaked when
  // there is no communicator to post it to.
  const TPtr<TCommand> held(command);
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (held && communicator) {
    communicator->PostCommand(kThreadRoleGui, held.Get());
  }
}

TApplication::~TApplication() {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->ClearProcessingCallbacks(kThreadRoleGui);
  }
  mpMainWindow = nullptr;
  mpDocument = nullptr;
}

// Observers told before the change can still read the old document through Document(), those told
// after it read the new one. The assignment also drops this object's reference to the old
// document, so a caller that needs it longer must hold its own.
void TApplication::SetDocument(TDocumentRoot* document) {
  if (document == mpDocument.Get()) {
    return;
  }
  mDocumentBang.NotifyBeforeChange();
  mpDocument = document;
  mDocumentBang.NotifyAfterChange();
}

// The document changes first, so observers of the document bang run while the window's views still
// have their old root. Setting the same song again fires no bang, but still hands the root to the
// window and calls OnSongChanged.
void TApplication::SetSong(TDocumentRoot* song) {
  SetDocument(song);
  if (TWindow* window = MainWindow()) {
    window->SetDocumentRoot(song);
  }
  OnSongChanged();
}

void TApplication::PostRebuildMenu() {
  PostGuiCommandOnce(gPendingMenuRebuilds, [] {
    // Looked up when the command runs, not when it is posted: the application may have gone by
    // then, or its start-up may not have finished.
    if (TApplication* application = TApplication::InitializedInstance()) {
      application->RebuildMenu();
    }
  });
}

void TApplication::PostRebuildKeybindings() {
  PostGuiCommandOnce(gPendingKeybindingRebuilds, [] {
    if (TApplication* application = TApplication::InitializedInstance()) {
      application->RebuildKeybindings();
    }
  });
}

void TApplication::RebuildMenu() {
  mMenuBang.NotifyBeforeChange();
  BuildMenu();
  mMenuBang.NotifyAfterChange();
}

// Runs at once, unlike PostRebuildKeybindings. The menu is rebuilt after the key-binding bang has
// closed, so the two updates don't nest.
void TApplication::RebuildKeybindings() {
  mKeyBindingBang.NotifyBeforeChange();
  BuildKeybindings();
  mKeyBindingBang.NotifyAfterChange();
  RebuildMenu();
}

// ---- start-up and shut-down

void TApplication::CreatePreferences() {
  if (!TApplicationPreferences::Instance()) {
    TApplicationPreferences::Create(false);
  }
}

void TApplication::CheckConfigurationFolder(const TDirectory& folder) {
  if (folder.Exists() && !folder.IsWritable()) {
    ShowMessage(TString::Format(u"The configuration folder '%s' seems to have wrong permissions or "
                                u"a wrong owner set.\n\n$MProductString might not be able to "
                                u"update the existing preferences or write new ones.\nPlease "
                                u"fix this before you start $MProductString the next time...",
                                folder.Path()),
                kWarningMessage);
  }
}

// The order matters: the preferences exist before the later steps run, and the debug switches are
// gone before OfferCrashBackup, which may change the list, and Initialize see the arguments. When
// Initialize fails, mReady stays set while mInitialized stays false, so InitializedInstance keeps
// answering null.
bool TApplication::InitializeApplication(const TStringList& arguments) {
  TLog::Log("Application", "Loading the preferences...");
  CreatePreferences();
  CheckConfigurationFolder(TDirectory::UserPreferences());
  PruneRecentFiles();
  TStringList working;
  if (!mPendingDocumentPath.IsEmpty()) {
    // A waiting path replaces every argument but the program's path: "app", "a.xml" with "b.xml"
    // waiting becomes "app", "b.xml". With no arguments an empty string takes the first place, so
    // that the document still comes second.
    working.Append(arguments.Count() > 0 ? arguments[0] : TString());
    working.Append(mPendingDocumentPath);
    mPendingDocumentPath.Clear();
  } else {
    working = arguments;
  }
  // Runs backwards because RemoveAt moves the later entries down. For "app", "--debug", "/debug"
  // it removes index 2, then index 1, and leaves "app"; a forward run would skip the entry after
  // each removal.
  for (int i = working.Count() - 1; i >= 0; --i) {
    if (working[i].EqualsNoCase(u"--debug") || working[i].EqualsNoCase(u"/debug")) {
      working.RemoveAt(i);
      mDebugMode = true;
    }
  }
  OfferCrashBackup(working);
  TLog::Log("Application", "Init...");
  mReady = true;
  if (!Initialize(working)) {
    TLog::Log("Application", "Init FAILED");
    return false;
  }
  // Set only after Initialize has succeeded: command batches open no undo step before this, and
  // posted rebuilds do nothing. AfterInitialize already runs with it set.
  mInitialized = true;
  AfterInitialize();
  TLog::Log("Application", "Init OK");
  return true;
}

// The window goes first, while its key bindings can still be saved. Listeners then hear that the
// document is being released while it is still current, and only afterwards is it dropped. The
// preferences go last, so the steps before can still use them.
void TApplication::Shutdown() {
  SetMessageBoxHook(nullptr);
  ReleaseMainWindow();
  LogShutDown("Destroyed the Window");
  SendEvent(new TAppReleasesDocumentEvent());
  SetDocument(nullptr);
  LogShutDown("Destroyed the Document");
  if (TGraphPort* graphPort = TGraphPort::Instance()) {
    graphPort->Shutdown();
  }
  LogShutDown("Destroyed the GraphPort");
  LogShutDown("Saving Preferences");
  TApplicationPreferences::Destroy();
}

bool TApplication::UsesSystemWindowFrames() { return TWindow::SystemDialogFramesEnabled(); }

// ---- quit

bool TApplication::Quit(bool askToSave) {
  TWindow* window = MainWindow();
  if (!window) {
    return true;
  }
  if (window->IsModal()) {
    window->Hide();
    return true;
  }
  if (askToSave && !AskSaveChangesIfEnabled()) {
    return false;
  }
  if (!window->CloseChildWindowsOnQuit() || !CanQuit()) {
    return false;
  }
  TBusyCursor busyCursor;
  RequestQuit();
  return true;
}

// ---- the main window and its key bindings

void TApplication::SetMainWindow(TWindow* window) {
  if (window == mpMainWindow.Get()) {
    return;
  }
  mpMainWindow = window;
  const TWindowImpl* impl = window ? window->Impl() : nullptr;
  mMainWindowHandle = impl ? impl->NativeHandle() : nullptr;
  SetMainWindowHandle(mMainWindowHandle);
  LoadKeyBindings();
}

void TApplication::ReleaseMainWindow() {
  if (!mpMainWindow) {
    return;
  }
  // Has to come while mpMainWindow is still set, since the bindings are reached through the
  // window.
  SaveKeyBindings();
  // The window may have lost its native window already; what it handed is
  // still to be taken back, unless someone else's handle replaced it.
  ReleaseMainWindowHandle(mMainWindowHandle);
  mMainWindowHandle = nullptr;
  mpMainWindow = nullptr;
}

TKeyboardBindings* TApplication::MainWindowBindings() const {
  TWindow* window = MainWindow();
  return window ? dynamic_cast<TKeyboardBindings*>(window->KeyBindings()) : nullptr;
}

void TApplication::LoadKeyBindings() {
  if (MainWindow()) {
    ImportKeyBindings(TKeyboardBindings::FilePath());
  }
}

void TApplication::SaveKeyBindings() {
  const TKeyboardBindings* bindings = MainWindowBindings();
  // An empty set is not written, as it would replace the user's file with one that has no keys.
  if (bindings && bindings->CategoryCount() > 0) {
    ExportKeyBindings(TKeyboardBindings::FilePath());
  }
}

// A missing file is no error: the present bindings stay and are only rebuilt. A failed load may
// leave the document half filled, so the defaults are brought back before the rebuild.
void TApplication::ImportKeyBindings(const TString& path) {
  if (!MainWindow()) {
    return;
  }
  if (FileExists(path)) {
    try {
      if (TKeyboardBindings* bindings = MainWindowBindings()) {
        bindings->Document().LoadFromFile(path);
      }
    } catch (const TReadableException& exception) {
      WarnAboutKeyBindings(exception);
      // Written over at the release otherwise, with every key of the user.
      if (path == TKeyboardBindings::FilePath()) {
        // Only the application's own file is moved aside. A file the user picked for import stays
        // where it is, because SaveKeyBindings doesn't write there.
        MoveFileOrDirectory(path, path + TString(u".bak"));
      }
      MainWindow()->ResetKeyBindings();
    }
  }
  RebuildKeybindings();
}

void TApplication::ExportKeyBindings(const TString& path) {
  const TKeyboardBindings* bindings = MainWindowBindings();
  if (!bindings) {
    return;
  }
  try {
    bindings->Document().SaveToFile(path);
  } catch (const TReadableException& exception) {
    WarnAboutKeyBindings(exception);
  }
}

void TApplication::RestoreDefaultKeyBindings() {
  if (TWindow* window = MainWindow()) {
    window->ResetKeyBindings();
    RebuildKeybindings();
  }
}

// ---- GUI command batches

void TApplication::BeginGuiCommandBatch(void* context) {
  auto* application = static_cast<TApplication*>(context);
  // A batch run from inside a command (a modal window's frames) belongs to
  // the outer batch and its step.
  if (application->mBatchDepth++ > 0) {
    return;
  }
  TDocumentRoot* document = application->Document();
  if (application->mInitialized && document && !document->IsManeuverOpen()) {
    document->BeginManeuver();
    application->mBatchDocument = document;
  } else {
    // No step was opened here, perhaps because one was open already. Null keeps EndGuiCommandBatch
    // from closing a step that belongs to someone else.
    application->mBatchDocument = nullptr;
  }
}

void TApplication::EndGuiCommandBatch(void* context) {
  auto* application = static_cast<TApplication*>(context);
  // An end without its begin (callbacks installed mid-batch) keeps zero.
  if (application->mBatchDepth > 0 && --application->mBatchDepth > 0) {
    return;
  }
  TDocumentRoot* document = application->Document();
  // A command of the batch may have replaced the document. The new one never had its step begun by
  // this batch, so it must not be ended here; the weak pointer also keeps the batch from holding
  // the old document alive.
  if (application->mInitialized && document && application->mBatchDocument.Get() == document) {
    document->EndManeuver();
  }
  application->mBatchDocument = nullptr;
}

// ---- dropped files

bool TApplication::CanAcceptDrop(const TStringList& paths) {
  TWindow* window = MainWindow();
  // Without a main window only CanOpenFiles decides.
  if (window && window->HasModalChild()) {
    return false;
  }
  return CanOpenFiles(paths);
}

void TApplication::PostOpenFiles(const TStringList& paths) {
  PostGuiCommand(new TApplicationProcessDroppedFilesCommand(paths));
}

// ---- focus and full screen

void TApplication::ShowWindowAt(int32_t step) {
  TWindow* main = MainWindow();
  if (!main) {
    return;
  }
  TList<TWindow*> windows;
  windows.Append(main);
  for (const TPtr<TWindow>& child : main->ChildWindows()) {
    if (child->WindowKind() == kMainWindowKind) {
      windows.Append(child.Get());
    }
  }
  const int32_t count = windows.Count();
  if (count < 2) {
    return;
  }
  // Stays at the main window when none of them has the focus, so the next window is then the first
  // child in the list.
  int32_t focused = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (windows[i]->HasSystemFocus()) {
      focused = i;
      break;
    }
  }
  // Adding the count keeps the left side of % from going negative: with 3 windows, 0 focused and a
  // step of -1, (0 - 1 + 3) % 3 gives 2, the last one. Stepping forward from 2 gives 6 % 3 = 0.
  TWindow* shown = windows[(focused + step + count) % count];
  const TWindowImpl* impl = shown->Impl();
  // Passes on the present maximised state, so that changing the focus does not restore a maximised
  // window.
  shown->Show(impl && impl->IsMaximized(), true);
}

void TApplication::FocusNextWindow() { ShowWindowAt(1); }

void TApplication::FocusPreviousWindow() { ShowWindowAt(-1); }

bool TApplication::CanToggleFullscreen() const {
  const TWindow* window = MainWindow();
  if (!window || window->WindowKind() != kMainWindowKind) {
    return false;
  }
  const TGraphPort* graphPort = TGraphPort::Instance();
  const TWindowImpl* impl = window->Impl();
  // Full screen counts by itself, so that a window that can't be resized can still leave it.
  return (impl && impl->IsResizable()) ||
         (graphPort && graphPort->Mode() == TGraphPortMode::kFullscreen);
}

void TApplication::ToggleFullscreen() {
  TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
  if (!prefs) {
    return;
  }
  // Flipped before the graph port toggles, so the tests below read the new mode, not the one being
  // left.
  prefs->mWindowedMode = !prefs->mWindowedMode.Value();
  const TWindow* window = MainWindow();
  const TWindowImpl* impl = window ? window->Impl() : nullptr;
  if (!prefs->mWindowedMode.Value() && impl) {
    const TPoint position = impl->FramePosition();
    const TSurfaceSize size = impl->FrameSize();
    // Recorded only on the way into full screen, from the frame as it is before the switch. It is
    // the frame's centre: a frame at 100, 50 of size 800 by 600 gives 500, 350. For a window
    // across two monitors the centre falls where its middle is, which its corner need not.
    prefs->mFullScreenMonitorMatchPos =
        TPoint{position.mX + size.mWidth / 2, position.mY + size.mHeight / 2};
  }
  if (TGraphPort* graphPort = TGraphPort::Instance()) {
    graphPort->ToggleFullscreen();
  }
}

int32_t TApplication::FrameSuspensionCount() { return gFrameSuspensionCount.load(); }

// A count and not a flag, so that suspensions may nest or overlap: with two alive, the end of one
// leaves 1 and frames stay suspended until the other ends.
TApplication::TScopedFrameSuspension::TScopedFrameSuspension() { ++gFrameSuspensionCount; }

TApplication::TScopedFrameSuspension::~TScopedFrameSuspension() { --gFrameSuspensionCount; }

int32_t TApplication::PendingMenuRebuilds() { return gPendingMenuRebuilds.load(); }
int32_t TApplication::PendingKeybindingRebuilds() { return gPendingKeybindingRebuilds.load(); }

}  // namespace velmora
