/*
 * Moves a document back and forth through its undo steps, which lie serialised in a temporary file
 * while memory holds an entry with offset, size, name and temporary files for each. TUndoChain
 * owns the position and decides which step to read, cut off or overwrite; TFileBasedChain does the
 * file work and knows nothing of the position. Paths handed out by TempFileName collect in a
 * pending list, and the next successful store attaches them to its entry. So a step's files must
 * be requested before the step is added.
 */
#include "document/undo/UndoChain.h"

#include "document/undo/ActionRecord.h"
#include "foundation/files/Directory.h"
#include "foundation/text/Exceptions.h"
#include "foundation/system/Messages.h"
#include "foundation/product/ProductMacros.h"

namespace velmora {

// ---- TFileBasedChain

TFileBasedChain::TFileBasedChain() = default;

TFileBasedChain::~TFileBasedChain() {
  if (mFile.IsOpen()) {
    // The destructor of mFile runs only after this body, so without this call the file would still
    // be open while its folder is deleted.
    mFile.Close();
  }
  // Every temporary file of the history lives in the folder.
  if (!mFolder.IsEmpty()) {
    TDirectory(mFolder).DeleteTree();
  }
}

void TFileBasedChain::ReportMissingFolder() {
  // One message per chain: the flag stays set, although later reads and writes try the folder and
  // the file again.
  if (!mReported) {
    mReported = true;
    ShowMessage(ExpandProductMacros(TString(u"Failed to create or access the system's temporary "
                                            u"directory! Undo/Redo is disabled.")),
                kErrorMessage);
  }
}

void TFileBasedChain::OpenTempFile() {
  // An empty mFolder means there is no folder yet. It is set only after Create succeeds, so a
  // failure is retried on the next call. Callers learn the outcome from mFile.IsOpen(), or from
  // mFolder when they need only the folder.
  if (mFolder.IsEmpty()) {
    const TDirectory folder = TDirectory::TempDirectory(TDirectory::Temp());
    if (folder.IsEmpty() || !folder.Create(true)) {
      ReportMissingFolder();
      return;
    }
    mFolder = folder.Path();
    // The qualifier is needed because the member of the same name hides the free function.
    mFilePath = velmora::TempFileName(folder, TString(u".tmp"));
    mFile.SetPath(mFilePath);
  }
  if (!mFile.IsOpen() && !mFile.Open(TFile::kReadWriteNew)) {
    ReportMissingFolder();
  }
}

void TFileBasedChain::DeleteFiles(const TList<TString>& paths) {
  for (const TString& path : paths) {
    TFile(path).Delete();
  }
}

bool TFileBasedChain::Store(const TManeuver* step, int64_t offset, bool replaceLast) {
  OpenTempFile();
  if (!mFile.IsOpen()) {
    mPendingTempFiles.ReleaseAll();
    return false;
  }
  if (!mFile.Seek(offset)) {
    return false;
  }
  try {
    // The mark yields the step's length, which ReadManeuver later checks and which fixes where the
    // next step starts.
    TFilePositionMark mark(mFile);
    step->Write(mFile);
    const int64_t written = mark.BytesSinceMark();
    // The stored step is complete on disk, not only in the stream's buffer.
    mFile.Flush();
    if (written <= 0) {
      return false;
    }
    TManeuverFileInfo info;
    info.mOffset = offset;
    info.mSize = written;
    info.mTempFiles = mPendingTempFiles;
    info.mName = step->Name();
    if (replaceLast) {
      mSteps[mSteps.Count() - 1] = info;
    } else {
      mSteps.Append(info);
    }
    // These files now belong to the entry; the next step starts with an empty list.
    mPendingTempFiles.ReleaseAll();
    return true;
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(u"There was an error while writing an undo action to disk! (%s)",
                                exception.Message()),
                kErrorMessage);
    // No entry lists the files of the failed step, so they are deleted here instead of staying
    // until the folder goes.
    DeleteFiles(mPendingTempFiles);
    mPendingTempFiles.ReleaseAll();
    return false;
  }
}

bool TFileBasedChain::WriteManeuver(const TManeuver* step) {
  // The end of the last entry, not of the file: truncation drops entries but leaves their bytes.
  // With entries at 0 (120 bytes) and 120 (80 bytes) the next step goes to 200; after
  // TruncateAfter(0) it goes to 120, over the old bytes.
  const int64_t offset =
      mSteps.IsEmpty() ? 0 : mSteps[mSteps.Count() - 1].mOffset + mSteps[mSteps.Count() - 1].mSize;
  return Store(step, offset, false);
}

bool TFileBasedChain::ReplaceLastManeuver(const TManeuver* step) {
  if (mSteps.IsEmpty()) {
    return false;
  }
  return Store(step, mSteps[mSteps.Count() - 1].mOffset, true);
}

TPtr<TManeuver> TFileBasedChain::ReadManeuver(int index) {
  OpenTempFile();
  if (!mFile.IsOpen() || index < 0 || index >= mSteps.Count()) {
    return nullptr;
  }
  const TManeuverFileInfo& info = mSteps[index];
  if (!mFile.Seek(info.mOffset)) {
    return nullptr;
  }
  try {
    TFilePositionMark mark(mFile);
    TPtr<TManeuver> step(new TManeuver());
    step->Read(mFile);
    if (mark.BytesSinceMark() != info.mSize) {
      // A step that does not end where it was written is damaged, and the
      // user must hear that undo failed.
      throw TReadableException(TString(u"The stored step does not have its recorded size."));
    }
    // The stored form has no name, so it comes from the entry.
    step->SetName(info.mName);
    return step;
  } catch (const TReadableException& exception) {
    ShowMessage(
        TString::Format(
            u"There was an error while reading an undo action from disk. Undo/redo failed! (%s)",
            exception.Message()),
        kErrorMessage);
    return nullptr;
  }
}

void TFileBasedChain::TruncateAfter(int index) {
  // An index of -1 drops every entry; an index at or past the last one drops none.
  while (mSteps.Count() - 1 > index) {
    DeleteFiles(mSteps[mSteps.Count() - 1].mTempFiles);
    mSteps.RemoveLast();
  }
}

void TFileBasedChain::Clear() {
  for (const TManeuverFileInfo& info : mSteps) {
    DeleteFiles(info.mTempFiles);
  }
  mSteps.ReleaseAll();
  if (mFile.IsOpen()) {
    mFile.Close();
  }
  if (!mFilePath.IsEmpty()) {
    // The path and the folder are kept, so the next OpenTempFile opens the same path again.
    mFile.Delete();
  }
}

TString TFileBasedChain::TempFileName(const TString& extension) {
  OpenTempFile();
  if (mFolder.IsEmpty()) {
    return TString();
  }
  const TString path =
      velmora::TempFileName(TDirectory(mFolder), extension.IsEmpty() ? TString(u".tmp") : extension);
  mPendingTempFiles.Append(path);
  return path;
}

// ---- TUndoChain

TUndoChain::TUndoChain(TDocumentRoot* root) : mRoot(root), mpFileChain(new TFileBasedChain()) {}

TUndoChain::~TUndoChain() = default;

bool TUndoChain::Undo() {
  if (!CanUndo()) {
    return false;
  }
  TSuspendUndoScope suspend(mRoot.Get());
  const int index = mPosition;
  // The position moves before the read and goes back only if the read fails. With three steps and
  // position 2, this restores the undo side of step 2 and leaves position 1, so step 2 is what
  // Redo takes next.
  mPosition = index - 1;
  TPtr<TManeuver> step = mpFileChain->ReadManeuver(index);
  if (!step) {
    mPosition = index;
    return false;
  }
  step->RestoreUndo(mRoot.Get());
  return true;
}

bool TUndoChain::Redo() {
  if (!CanRedo()) {
    return false;
  }
  TSuspendUndoScope suspend(mRoot.Get());
  const int index = mPosition + 1;
  mPosition = index;
  TPtr<TManeuver> step = mpFileChain->ReadManeuver(index);
  if (!step) {
    mPosition = index - 1;
    return false;
  }
  step->RestoreRedo(mRoot.Get());
  return true;
}

bool TUndoChain::Add(const TManeuver* step) {
  if (mPosition < mpFileChain->Count() - 1) {
    mpFileChain->TruncateAfter(mPosition);
  }
  if (!mpFileChain->WriteManeuver(step)) {
    return false;
  }
  // The new step is now the last entry, so the position equals Count() - 1. With three steps and
  // position 0, steps 1 and 2 are cut off and the new one gets index 1. If storing fails, the
  // position stays but the redo steps are already gone.
  ++mPosition;
  return true;
}

bool TUndoChain::ReplaceLast(const TManeuver* step) {
  if (mPosition < mpFileChain->Count() - 1) {
    mpFileChain->TruncateAfter(mPosition);
  }
  // With the position at -1 no entry is left at this point, and the result is false.
  return mpFileChain->ReplaceLastManeuver(step);
}

void TUndoChain::Clear() {
  mpFileChain->Clear();
  mPosition = -1;
}

}  // namespace velmora
