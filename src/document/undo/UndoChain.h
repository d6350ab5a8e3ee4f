#pragma once

#include <cstdint>

#include "foundation/files/File.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TDocumentRoot;
class TManeuver;

// The finished steps of one history, back to back in one temporary file in
// the chain's own temporary folder; memory keeps one small entry per step.
// The folder goes with the chain.
//
// A step is stored as the record count (32-bit), then per record the undo
// state and the redo state, each as its class name (TFile::WriteString),
// the byte count N of its XML (32-bit) and the N bytes.
class TFileBasedChain : public TReferenceCountable {
 public:
  struct TManeuverFileInfo {
    int64_t mOffset = 0;
    int64_t mSize = 0;
    TList<TString> mTempFiles;
    TString mName;
  };

  TFileBasedChain();
  ~TFileBasedChain() override;

  // Both false when the step could not be stored.
  bool WriteManeuver(const TManeuver* step);
  // Expects a stored step.
  bool ReplaceLastManeuver(const TManeuver* step);
  // A new step read back from the file, or null (after a message when the
  // bytes do not read back).
  TPtr<TManeuver> ReadManeuver(int index);
  TString ManeuverName(int index) const { return mSteps[index].mName; }
  int Count() const { return mSteps.Count(); }
  // Drops every entry after the index with its temporary files.
  void TruncateAfter(int index);
  // Drops every entry and the file; the next write starts a fresh file.
  void Clear();
  TString TempFileName(const TString& extension);

  const TString& Folder() const { return mFolder; }
  const TString& FilePath() const { return mFilePath; }
  const TManeuverFileInfo& StepInfo(int index) const { return mSteps[index]; }

  // Makes sure the folder exists and the file is open.
  void OpenTempFile();

 private:
  bool Store(const TManeuver* step, int64_t offset, bool replaceLast);
  void DeleteFiles(const TList<TString>& paths);
  void ReportMissingFolder();

  TList<TManeuverFileInfo> mSteps;
  TList<TString> mPendingTempFiles;
  TFile mFile;
  TString mFilePath;
  bool mReported = false;
  TString mFolder;
};

// A document's undo history and its position: the index of the step the
// next undo restores, -1 when there is nothing to undo.
class TUndoChain : public TReferenceCountable, public TWeakReferenceable {
 public:
  explicit TUndoChain(TDocumentRoot* root);
  ~TUndoChain() override;

  bool CanUndo() const { return mPosition >= 0; }
  bool CanRedo() const { return mPosition + 1 < mpFileChain->Count(); }
  TString UndoName() const { return mpFileChain->ManeuverName(mPosition); }
  TString RedoName() const { return mpFileChain->ManeuverName(mPosition + 1); }
  int Position() const { return mPosition; }
  int Count() const { return mpFileChain->Count(); }

  // Restore one step; false (position kept) when there was none or it could
  // not be read back.
  bool Undo();
  bool Redo();
  // A new step after the position: the redo part is cut off first. False
  // when the step could not be stored.
  bool Add(const TManeuver* step);
  // The step in place of the last stored one (a continued step).
  bool ReplaceLast(const TManeuver* step);
  void Clear();
  TString TempFileName(const TString& extension) { return mpFileChain->TempFileName(extension); }

  TFileBasedChain* FileChain() const { return mpFileChain.Get(); }

 private:
  TWeakPtr<TDocumentRoot> mRoot;
  TPtr<TFileBasedChain> mpFileChain;
  int32_t mPosition = -1;
};

}  // namespace velmora
