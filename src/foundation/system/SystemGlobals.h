#pragma once

#include <cstdint>

#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "foundation/system/FileSystemObservers.h"
#include "foundation/text/String.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

enum TMessageKind : int { kInfoMessage = 0, kWarningMessage = 1, kErrorMessage = 2 };

// Shows a message of a kind for its owner (a status view; null for the
// default presenter).
using TMessagePresenter = void (*)(void* owner, const TString& text, TMessageKind kind);
// Shows a modal box and answers the text of the pressed button.
using TMessageBoxHook = TString (*)(TMessageKind kind, const TString& text, const TString& caption,
                                    const TStringList& buttons, const TString& icon);
using TFatalExitHandler = void (*)();
// 0: the computer goes to suspend, 1: it woke up.
using TSystemEventHandler = void (*)(int eventCode);

void DefaultMessagePresenter(void* owner, const TString& text, TMessageKind kind);

// Per-instance home of the message routing, the handler lists and the
// instance's temporary folder.
class TSystemGlobals : public TSingleton<TSystemGlobals> {
 public:
  TSystemGlobals() = default;
  // Deletes the instance's temporary folder: an instance that closes while
  // others live leaves nothing behind either.
  ~TSystemGlobals() override;

  static TSystemGlobals* Instance() { return TSingleton<TSystemGlobals>::Instance(); }

  void* mpModuleInstance = nullptr;
  void* mpMainWindow = nullptr;
  void* mpOwnerWindow = nullptr;

  TMessagePresenter mpMessagePresenter = &DefaultMessagePresenter;
  void* mpMessagePresenterOwner = nullptr;
  TMessageBoxHook mpMessageBoxHook = nullptr;

  int32_t mInfoMessageSuppression = 0;
  int32_t mDialogSuppression = 0;

  TList<TFatalExitHandler> mFatalExitHandlers;
  TList<TSystemEventHandler> mSystemEventHandlers;
  TList<TFileSystemObserver> mFileSystemObservers;
  TDirectoryList mIgnoredDirectories;
  // Folder-change notices come from any thread while the GUI thread adds
  // and removes observers.
  TCriticalSection mObserverLock;

  TString mTempDirectoryPath;

  // Deletes the temporary folder with everything in it, when one was made.
  void DeleteTempDirectory();
};

TSystemGlobals* CreateSystemGlobals();
void DestroySystemGlobals();

// Set once by the plug-in application early in its start-up; switches the
// preferences dialog to its alternative look.
int32_t StartupOptionFlag();
void SetStartupOptionFlag(int32_t value);

// The SSE control word seen when the library was loaded; hosted plug-ins
// run with it (plus flush-to-zero).
uint32_t FloatingPointControlWordAtLoad();

}  // namespace velmora
