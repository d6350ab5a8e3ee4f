#pragma once

#include "document/nodes/DocumentRoot.h"
#include "document/observables/Observable.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The application object of one plug-in instance, found through Instance:
// it holds the current document and the idle step of the GUI role. So far
// it has no windows, preferences, key bindings or start-up of its own; the
// frame loop and the document operations join later. GUI role.
class TApplication : public TGuiObject, public TGloballyAccessible<TApplication> {
 public:
  // Registers itself as the calling instance's application.
  TApplication();
  ~TApplication() override;

  bool IsInitialized() const { return mInitialized; }
  void SetInitialized(bool initialized) { mInitialized = initialized; }

  // Fatal errors are then the host's, not the end of the process.
  void SetHostedMode() { mHostedMode = 1; }
  bool IsHostedMode() const { return mHostedMode != 0; }

  TDocumentRoot* Document() const { return mpDocument.Get(); }
  // The document bang fires before and after a change; the same document
  // again changes nothing.
  void SetDocument(TDocumentRoot* document);
  TObservable& DocumentBang() { return mDocumentBang; }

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
  // many changes in one go cause one rebuild.
  static void PostRebuildMenu();
  static void PostRebuildKeybindings();
  // The key bindings are followed by the menu, which shows their keys.
  virtual void RebuildMenu() {}
  void RebuildKeybindings();
  static int32_t PendingMenuRebuilds();
  static int32_t PendingKeybindingRebuilds();

  // Files dragged onto the editor: whether the application takes them now
  // (one that opens no files takes none), and the hand-over of a drop.
  virtual bool CanAcceptDrop(const TStringList& /*paths*/) { return false; }
  virtual void PostProcessDroppedFiles(const TStringList& /*paths*/) {}

  // Every idle tick of the GUI role.
  virtual void OnIdle() {}
  // One GUI frame; hosted plug-ins' idle calls run it too, through the
  // application state's frame hook.
  virtual void ProcessFrame() {}

 protected:
  // Between the begin and end of a key-binding update.
  virtual void BuildKeybindings() {}

 private:
  bool mInitialized = false;
  bool mReady = false;
  bool mFatalError = false;
  bool mRunning = false;
  TString mPendingDocumentPath;
  TCriticalSection mFrameLock;
  int32_t mHostedMode = 0;
  TObservableBang mDocumentBang;
  TPtr<TDocumentRoot> mpDocument;
};

}  // namespace velmora
