#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

// The song's OSC mapper: the OSC messages the system understands (the
// actions script's and the OSC server's own), whether the server runs, and
// the status log that views show. Nothing of it is saved: the song writes
// an empty element.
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
  // The script's messages, then the built-in ones.
  const TList<TActionInfo>& AllMessages() const { return mAllMessages; }
  const TList<TActionInfo>& ScriptMessages() const { return mScriptMessages; }
  const TList<TActionInfo>& BuiltInMessages() const { return mBuiltInMessages; }
  TObservableBaseType<bool>& ServerRunning() { return mServerRunning; }
  TObservable& StatusChangedBang() { return mStatusChanged; }
  // In arrival order.
  const TList<TStatusLine>& StatusLog() const { return mStatusLog; }

 private:
  TList<TActionInfo> mScriptMessages;
  TList<TActionInfo> mBuiltInMessages;
  TList<TActionInfo> mAllMessages;
  TObservableBaseType<bool> mServerRunning;
  TObservableBang mStatusChanged;
  TList<TStatusLine> mStatusLog;
  TWeakPtr<TDocumentNode> mSong;
};

}  // namespace velmora
