#pragma once

#include "document/nodes/DocumentNode.h"

namespace osc {
class ReceivedMessage;
}

namespace velmora {

class TScriptingEngine;

// The song's OSC mapper: the OSC messages the system understands (the
// actions script's and the OSC server's own), whether the server runs, and
// the status log that views show. It offers received messages that no
// built-in message handled to the script's "process_message". Nothing of
// it is saved: the song writes an empty element. GUI role only.
class TOscMapper : public TDocumentNode {
 public:
  // One OSC message: its address without the product prefix, one type name
  // per argument, and a text for the user.
  struct TActionInfo {
    TString mName;
    TList<TString> mArguments;
    TString mDescription;
  };
  enum TStatusType : int { kServerStatus = 0, kHandledMessage = 1, kUnhandledMessage = 2 };
  using TStatusLine = TPair<TStatusType, TString>;

  // The song that owns the mapper (null for a mapper on its own).
  explicit TOscMapper(TDocumentNode* song = nullptr);
  ~TOscMapper() override;

  TDocumentNode* Song() const { return mSong.Get(); }
  // The script's messages, then the built-in ones. The actions script (and
  // with it the Lua library) is loaded at the first call that needs it:
  // these, the engine's or a message the built-in ones left unhandled.
  const TList<TActionInfo>& AllMessages();
  const TList<TActionInfo>& ScriptMessages();
  const TList<TActionInfo>& BuiltInMessages() const { return mBuiltInMessages; }
  void SetBuiltInMessages(const TList<TActionInfo>& messages);
  TObservableBaseType<bool>& ServerRunning() { return mServerRunning; }
  TObservable& StatusChangedBang() { return mStatusChanged; }
  // In arrival order.
  const TList<TStatusLine>& StatusLog() const { return mStatusLog; }
  void AddStatus(TStatusType type, const TString& text);
  // Null when no script runs.
  TScriptingEngine* ScriptingEngine();

  // A received message (address without the product prefix): offered to
  // the script unless a built-in message handled it, then logged.
  void ProcessMessage(const TString& address, const osc::ReceivedMessage& message, bool handled);

 private:
  void LoadActionsScriptOnce();
  void LoadActionsScript();
  // Leaves the engine null when no script runs.
  void LoadScriptEngine();
  void ReadScriptMessages();
  bool OfferToScript(const TString& address, const osc::ReceivedMessage& message);
  void RebuildAllMessages();

  TPtr<TScriptingEngine> mpScriptingEngine;
  bool mActionsScriptLoaded = false;
  TList<TActionInfo> mScriptMessages;
  TList<TActionInfo> mBuiltInMessages;
  TList<TActionInfo> mAllMessages;
  TObservableBaseType<bool> mServerRunning;
  TObservableBang mStatusChanged;
  TList<TStatusLine> mStatusLog;
  TWeakPtr<TDocumentNode> mSong;
};

}  // namespace velmora
