/*
 * Tracks which file a sample's data came from and keeps that link in step with the data. The link
 * is one string, a prefix for a permanent or temporary file, the path and an optional trailing
 * asterisk for modified data, stored beside the file's date and time. Changing the string triggers
 * a reload through OnFileNameChanged, so code that sets it for data already in memory holds a
 * TSampleReloadSuppressor. Temporary files are written when no current file matches the data.
 */
#include <optional>

#include "document/undo/ActionRecord.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ArchivePaths.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SampleFileAccess.h"
#include "model/song/SongSampleFiles.h"

namespace velmora {

namespace {

const char16_t kFilePrefix[] = u"//File:";
const char16_t kTempPrefix[] = u"//Temp:";

TString WithoutModifiedMark(const TString& reference) {
  return reference.EndsWithChar(u'*') ? reference.SubString(0, reference.Length() - 1) : reference;
}

// The modification date and time of a file, or of the entry a path names
// inside a song or instrument archive; false when neither can be found.
bool ReferencedFileDate(const TString& path, TDate& date, TDayTime& time) {
  // A real file on disk wins; the path is tried as an archive entry only when there is none.
  TFile file(path);
  if (file.Exists()) {
    date = file.ModificationDate();
    time = file.ModificationDayTime();
    return true;
  }
  if (!PathPointsIntoDocumentArchive(path)) {
    return false;
  }
  try {
    TZipArchive archive(DocumentArchivePartOfPath(path));
    if (!archive.Open(TZipArchive::kOpenForReading)) {
      return false;
    }
    const int entry = archive.FindEntryNoCase(PathInsideDocumentArchive(path));
    if (entry < 0) {
      return false;
    }
    const TZipEntryInfo info = archive.GetEntry(entry);
    date = info.mDate;
    time = info.mTime;
    return true;
  } catch (const TReadableException&) {
    // An unreadable archive counts as a file that cannot be found, so callers need no handling of
    // their own.
    return false;
  }
}

}  // namespace

// ---- suppression

TSampleReloadSuppressor::TSampleReloadSuppressor(TSample* sample) : mSample(sample) {
  if (sample) {
    // A count rather than a flag, so nested scopes keep reloading off until the outermost one
    // ends.
    ++sample->mReloadSuppressionCount;
  }
}

TSampleReloadSuppressor::~TSampleReloadSuppressor() {
  if (TSample* pSample = mSample.Get()) {
    --pSample->mReloadSuppressionCount;
  }
}

// ---- references

void TSample::SetSourceFile(const TString& path, bool temporary) {
  // The data is already in the sample, so the new name must not load it again.
  TSampleReloadSuppressor suppress(this);
  TDate date;
  TDayTime time;
  if (path.IsEmpty()) {
    mFileName = TString();
  } else {
    mFileName = TString(temporary ? kTempPrefix : kFilePrefix) + path;
    if (!ReferencedFileDate(path, date, time)) {
      // Default values mean the date is unknown; ReferencedFileIsCurrent accepts them as matching
      // whatever the file has.
      date = TDate();
      time = TDayTime();
    }
  }
  mFileModificationDate = date;
  mFileModificationDayTime = time;
}

TString TSample::ReferencedFilePath() const {
  const TString& reference = mFileName;
  if (!reference.StartsWith(kFilePrefix) && !reference.StartsWith(kTempPrefix)) {
    return reference;
  }
  // Both prefixes are seven characters long, so one length serves either. "//Temp:a.wav" gives
  // "a.wav", and "//File:a.wav*" gives the same.
  return WithoutModifiedMark(reference).SubString(WideLength(kFilePrefix));
}

// Hands the path over and clears the reference, outside the undo history. The path is read first,
// since clearing would lose it. A reference with the other prefix is left alone and gives an empty
// string.
TString TSample::TakeReference(const char16_t* prefix) {
  if (!mFileName.Value().StartsWith(prefix)) {
    return TString();
  }
  TSuspendUndoScope suspend(DocumentRoot());
  const TString path = ReferencedFilePath();
  ClearFileReference();
  return path;
}

TString TSample::FileReference() { return TakeReference(kFilePrefix); }

TString TSample::TempFileReference() { return TakeReference(kTempPrefix); }

bool TSample::IsFileReferenceModified() const {
  return !mFileName.Value().IsEmpty() && mFileName.Value().EndsWithChar(u'*');
}

void TSample::MarkFileReferenceModified() {
  // Temporary references are not marked, and the second test prevents a double asterisk, of which
  // WithoutModifiedMark would strip just one.
  if (mFileName.Value().StartsWith(kFilePrefix) && !IsFileReferenceModified()) {
    mFileName = mFileName.Value() + u"*";
  }
}

bool TSample::ReferencedFileIsCurrent() const {
  TDate date;
  TDayTime time;
  if (!ReferencedFileDate(ReferencedFilePath(), date, time)) {
    return false;
  }
  // Date and time are judged separately, so an unknown one passes while the other must still
  // match.
  const bool dateMatches = mFileModificationDate.Value() == TDate() || mFileModificationDate.Value() == date;
  const bool timeMatches = mFileModificationDayTime.Value() == TDayTime() || mFileModificationDayTime.Value() == time;
  return dateMatches && timeMatches;
}

bool TSample::HasValidFileReference() const {
  return mFileName.Value().StartsWith(kFilePrefix) && !IsFileReferenceModified() && ReferencedFileIsCurrent();
}

// ---- temporary files

void TSample::WriteTempFileIfNeeded(bool suspendUndo) {
  if (!HasSampleData()) {
    return;
  }
  // Any one reason is enough: no file yet, edited data, a marked reference, or a file that is
  // missing or has a different date. Otherwise the existing file still holds the data and nothing
  // is written.
  const bool needed = ReferencedFilePath().IsEmpty() || mpBuffer->IsModified() || IsFileReferenceModified() ||
                      !ReferencedFileIsCurrent();
  if (!needed) {
    return;
  }
  TSongSampleFiles* pSong = TSongSampleFiles::Of(this);
  if (!pSong) {
    return;
  }
  const bool flac = FlacCanHoldSampleData(mpBuffer->SampleRate(), mpBuffer->BitDepth());
  const TString path = pSong->NewTempSampleFileName(TString(flac ? u".flac" : u".wav"));
  // Optional, so that the undo suspension can be conditional and still last through both the save
  // and its error handling.
  std::optional<TSuspendUndoScope> suspend;
  if (suspendUndo) {
    suspend.emplace(DocumentRoot());
  }
  try {
    SaveToFile(path, flac ? kSampleFileFlac : kSampleFileWav, false);
    mpBuffer->ClearModified();
    // Must follow the save, because it reads the date of the file just written.
    SetSourceFile(path, true);
  } catch (const TReadableException& exception) {
    // After a failed save the old reference may no longer match the data, so it is dropped and the
    // error is shown instead of passed on.
    ClearFileReference();
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

void TSample::EnsureTempFileHoldingSong() {
  if (IsNotAlias()) {
    WriteTempFileIfNeeded(true);
  }
}

void TSample::EnsureTempFile() {
  if (IsNotAlias()) {
    WriteTempFileIfNeeded(false);
  }
}

void TSample::ReportTempFileToSong() {
  TSongSampleFiles* pSong = TSongSampleFiles::Of(this);
  if (pSong && mFileName.Value().StartsWith(kTempPrefix)) {
    pSong->KeepTempSampleFile(ReferencedFilePath());
  }
}

void TSample::SetAsideTempFileReference() {
  if (!mFileName.Value().StartsWith(kTempPrefix)) {
    return;
  }
  // Name, date and time are copied before clearing, so PutBackTempFileReference can restore them
  // together.
  mSetAsideFileName = mFileName;
  mSetAsideFileDate = mFileModificationDate;
  mSetAsideFileDayTime = mFileModificationDayTime;
  TSuspendUndoScope suspend(DocumentRoot());
  ClearFileReference();
}

void TSample::PutBackTempFileReference() {
  if (mSetAsideFileName.IsEmpty()) {
    return;
  }
  TSuspendUndoScope suspend(DocumentRoot());
  TSampleReloadSuppressor suppress(this);
  mFileName = mSetAsideFileName;
  mFileModificationDate = mSetAsideFileDate;
  mFileModificationDayTime = mSetAsideFileDayTime;
  // An empty name means nothing is set aside, so a second call does nothing.
  mSetAsideFileName.Clear();
}

// ---- reload when the reference changes

bool TSample::IsSongOrInstrumentLoading() const {
  // The file handler sets the data itself while it loads a song or an
  // instrument file, whichever flag it raised.
  const TSongSampleFiles* pSong = TSongSampleFiles::Of(this);
  const TVelmoraInstrument* pInstrument = Instrument();
  return (pSong && pSong->ImportFlag() != 0) || (pInstrument && pInstrument->IsLoadingFromFile());
}

void TSample::OnFileNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyBeforeChange) {
    // The old name is available only before the change; it is kept for the comparison made
    // afterwards.
    mPreviousFileName = mFileName.Value();
    return;
  }
  if (kind != kNotifyAfterChange) {
    return;
  }
  const TString previous = mPreviousFileName;
  mPreviousFileName.Clear();
  if (mReloadSuppressionCount > 0 || IsSongOrInstrumentLoading()) {
    return;
  }
  // Adding or removing the modified mark names the same file, so "//File:a.wav" becoming
  // "//File:a.wav*" loads nothing.
  if (WithoutModifiedMark(previous) == WithoutModifiedMark(mFileName)) {
    return;
  }
  if (mFileName.Value().IsEmpty()) {
    ClearSampleData();
  } else {
    ReloadFromReference();
  }
}

void TSample::ReloadFromReference() {
  // Name and loop settings belong to the sample, not the file, so they are saved here and put back
  // over whatever loading sets.
  const TString name = mName;
  const unsigned int loopStart = mLoopStart;
  const unsigned int loopEnd = mLoopEnd;
  const int loopMode = mLoopMode;
  try {
    TInstrumentFileHandler* pHandler = InstrumentFileHandler();
    const TString path = ReferencedFilePath();
    if (!pHandler || !pHandler->LoadSampleNow(ExtractDirectory(path), ExtractFileName(path), *this)) {
      throw TReadableException(TString(u"Sample loading failed!"));
    }
    mName = name;
    mLoopStart = loopStart;
    mLoopEnd = loopEnd;
    mLoopMode.SetValue(loopMode);
    // The file may now be shorter than when the loop was set, so the restored points are fitted to
    // the new data.
    ClampLoopToData();
  } catch (const TReadableException&) {
    // The reference stays as it was set; only the data goes.
    const TString reference = mFileName;
    const TDate date = mFileModificationDate;
    const TDayTime time = mFileModificationDayTime;
    ClearSampleData();
    // Without this, putting the reference back would start another reload of the file that has
    // just failed.
    TSampleReloadSuppressor suppress(this);
    mFileName = reference;
    mFileModificationDate = date;
    mFileModificationDayTime = time;
  }
}

}  // namespace velmora
