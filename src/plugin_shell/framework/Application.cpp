#include "plugin_shell/framework/Application.h"

#include <atomic>

#include "foundation/application/ApplicationState.h"
#include "foundation/system/Log.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowServices.h"
#include "scripting/tools/ScriptingToolHost.h"

namespace velmora {

namespace {

std::atomic<int32_t> gPendingMenuRebuilds{0};
std::atomic<int32_t> gPendingKeybindingRebuilds{0};
// Raised by document operations and by a fault's backup, which may run on
// an audio thread.
std::atomic<int32_t> gFrameSuspensionCount{0};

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

// The GUI timers rank below the application and ask it through this.
bool DocumentHoldsNotifications() {
  const TApplication* application = TApplication::Instance();
  return application && application->Document() && application->Document()->AreNotificationsHeld();
}

TDocumentRoot* ApplicationDocumentOfInstance() {
  const TApplication* application = TApplication::Instance();
  return application ? application->Document() : nullptr;
}

void ProcessApplicationFrame() {
  TApplication* application = TApplication::Instance();
  if (application && application->IsInitialized()) {
    application->ProcessFrame();
  }
}

// The windows rank below the application and ask it through their hooks.
void FillWindowApplicationHooks() {
  TWindowApplicationHooks& hooks = WindowApplicationHooks();
  hooks.mpCanAcceptDrop = [](const TStringList& paths) {
    TApplication* application = TApplication::Instance();
    return application && application->CanAcceptDrop(paths);
  };
  hooks.mpPostProcessDroppedFiles = [](const TStringList& paths) {
    if (TApplication* application = TApplication::Instance()) {
      application->PostProcessDroppedFiles(paths);
    }
  };
}

int AppliedMaxFrameRate() {
  const TGraphPortPrefs* pPrefs = TGraphPortPrefs::Instance();
  return pPrefs && pPrefs->mApplyFrameRate.Value() ? pPrefs->mMaxFrameRate.Value() : 0;
}

}  // namespace

TApplication::TApplication() : TGuiObject() {
  FillScriptingToolHost();
  SetDocumentNotificationsHeldQuery(&DocumentHoldsNotifications);
  SetApplicationDocumentQuery(&ApplicationDocumentOfInstance);
  SetApplicationFrameRunner(&ProcessApplicationFrame);
  SetApplicationFrameRateQuery(&AppliedMaxFrameRate);
  FillWindowApplicationHooks();
}

TApplication::~TApplication() { mpDocument = nullptr; }

void TApplication::SetDocument(TDocumentRoot* document) {
  if (document == mpDocument.Get()) {
    return;
  }
  mDocumentBang.NotifyBeforeChange();
  mpDocument = document;
  mDocumentBang.NotifyAfterChange();
}

void TApplication::PostRebuildMenu() {
  PostInstanceCommandOnce<TApplication, &TApplication::RebuildMenu>(gPendingMenuRebuilds);
}

void TApplication::PostRebuildKeybindings() {
  PostInstanceCommandOnce<TApplication, &TApplication::RebuildKeybindings>(
      gPendingKeybindingRebuilds);
}

void TApplication::RebuildKeybindings() {
  BuildKeybindings();
  RebuildMenu();
}

bool TApplication::InitializeApplication(const TStringList& arguments) {
  TLog::Log("Application", "Loading the preferences...");
  CreatePreferences();
  PruneRecentFiles();
  TStringList working;
  if (!mPendingDocumentPath.IsEmpty()) {
    working.Append(arguments.Count() > 0 ? arguments[0] : TString());
    working.Append(mPendingDocumentPath);
    mPendingDocumentPath.Clear();
  } else {
    working = arguments;
  }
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
  mInitialized = true;
  AfterInitialize();
  TLog::Log("Application", "Init OK");
  return true;
}

int32_t TApplication::FrameSuspensionCount() { return gFrameSuspensionCount.load(); }

TApplication::TScopedFrameSuspension::TScopedFrameSuspension() { ++gFrameSuspensionCount; }

TApplication::TScopedFrameSuspension::~TScopedFrameSuspension() { --gFrameSuspensionCount; }

int32_t TApplication::PendingMenuRebuilds() { return gPendingMenuRebuilds.load(); }
int32_t TApplication::PendingKeybindingRebuilds() { return gPendingKeybindingRebuilds.load(); }

}  // namespace velmora
