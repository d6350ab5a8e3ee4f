// Reading one sample file into one sample, in the caller or in a loading
// thread, for keeps or for prehearing.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "audio_io/SampleConversion.h"
#include "files/DocumentArchives.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/PreviewCommands.h"
#include "files/audio/AudioFile.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ArchivePaths.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ProcessorInfo.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/playback/PlayerEngineAccess.h"

namespace velmora {

namespace {

// Ends a cancelled read; carries no text.
class TAbortSampleReadingException {};

// Prehearing starts playback once this much sound has been read, and ReportPrehearProgress then
// keeps the reading about this far ahead of what has been played.
constexpr int64_t kPrehearLeadMs = 200;
// Frames per read of raw data. ReadRawSampleFile reports progress when a multiple of this count
// has been read, so it is also the step of the percentage and the cancel checks there.
constexpr int kRawBlockFrames = 32768;
constexpr int32_t kPrehearInstrumentIndex = -1;

TString Number(int64_t value) { return TString(std::to_string(value).c_str()); }

// A sample without a buffer answers 0, which the time conversions below take as "no time" rather
// than as a divisor.
float RateFactorOf(const TSample& sample) {
  return sample.Buffer() ? sample.Buffer()->RateFactor() : 0.0f;
}

// A header rate of 0 counts no time instead of dividing by zero.
int64_t MillisecondsOf(int64_t frames, float rateFactor) {
  // The factor is relative to 44.1 frames per millisecond: with a factor of 1, 4410 frames are 100
  // ms, with a factor of 2 they are 50 ms. The fraction is cut off.
  if (rateFactor <= 0.0f) {
    return 0;
  }
  return static_cast<int64_t>(static_cast<float>(frames) / 44.1f / rateFactor);
}

// Uses the same scale as MillisecondsOf, so the two results can be divided by each other in
// Percentage. A factor of 0 gives length 0, which Percentage turns into 100.
int64_t LengthInMilliseconds(const TSample& sample, float rateFactor) {
  if (rateFactor <= 0.0f) {
    return 0;
  }
  return static_cast<int64_t>(static_cast<float>(sample.FrameCount()) / (rateFactor * 44.1f));
}

// A sample shorter than a millisecond is done at once.
int32_t Percentage(int64_t doneMs, int64_t lengthMs) {
  if (lengthMs <= 0) {
    return 100;
  }
  // The clamp is needed because a prehear passes the time played, and the clock can run past the
  // sample's length: 1200 ms played of 1000 ms stays at 100.
  const double percent = static_cast<double>(doneMs) / static_cast<double>(lengthMs) * 100.0;
  return static_cast<int32_t>(std::clamp(percent, 0.0, 100.0));
}

// How a load behaves, decided by the sample it reads into.
struct TLoadFlavour {
  // An ordinary load keeps quiet while a prehear is running, so the two don't overwrite each
  // other's status messages; a silent one shows none. The prehearing counter is read at
  // construction, and ReportSampleLoadProgress builds a new flavour for every block, so a prehear
  // that starts halfway through a load silences its percentages from the next block on.
  TLoadFlavour(const TFileHandler::TSampleLoadContext& context, const TSample& sample)
      : mPrehear(sample.InPrehearInstrument()), mSilent(sample.InSecondPrehearInstrument()) {
    mOrdinary = !mPrehear && !mSilent;
    mShowsStatus = mPrehear || (mOrdinary && !TSampleLoadCounters::IsSet(context.mpCounters->mPrehearing));
  }
  bool mPrehear;
  bool mSilent;
  bool mOrdinary;
  bool mShowsStatus;
};

void ShowStatus(const TLoadFlavour& flavour, const char16_t* text) {
  if (flavour.mShowsStatus) {
    ShowMessage(TString(text), kInfoMessage);
  }
}

// Shows a message only when the whole percentage has changed since the last one shown, which the
// context remembers. Small blocks of a long sample would otherwise repeat the same text many
// times.
void ShowLoadPercentage(TFileHandler::TSampleLoadContext& context, TSample& sample, int64_t framesRead,
                        bool untitledWhenNameless) {
  const float rateFactor = RateFactorOf(sample);
  const int32_t percent = Percentage(MillisecondsOf(framesRead, rateFactor), LengthInMilliseconds(sample, rateFactor));
  if (percent == context.mLastShownPercentage) {
    return;
  }
  context.mLastShownPercentage = percent;
  TString name = sample.Name().Value();
  if (name.IsEmpty() && untitledWhenNameless) {
    name = TString(u"Untitled");
  }
  if (name.IsEmpty()) {
    ShowMessage(TString(u"Loading sample (") + Number(percent) + TString(u"%) - Hit 'Escape' to cancel..."),
                kInfoMessage);
  } else {
    ShowMessage(TString(u"Loading sample: '") + name + TString(u"' (") + Number(percent) +
                    TString(u"%) - Hit 'Escape' to cancel..."),
                kInfoMessage);
  }
}

// Playback runs in the audio thread, so it is requested with a posted command and not called
// directly. The clock is read right after posting, and ReportPrehearProgress measures the time
// played from that moment.
void TriggerPrehearPlayback(TFileHandler::TSampleLoadContext& context, const TSample& sample) {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->PostCommand(kThreadRoleAudio,
                              new TFileHandlerTriggerPrehearSampleCommand(kPrehearInstrumentIndex, sample.SampleIndex()));
  }
  context.mPrehearPlaybackStart = context.mClock();
}

// Without a player or preview state nothing is known about the voice, so it counts as still
// sounding and the prehear goes on. The track and note column are atomics, loaded anew at each
// call.
bool PrehearVoiceStopped(const TFileHandler::TSampleLoadContext& context) {
  TFileHandlerPlayer* player = FileHandlerPlayer();
  if (!player || !context.mpPreviewState) {
    return false;
  }
  return !player->IsNoteColumnActive(context.mpPreviewState->mPrehearTrackIndex.load(),
                                     context.mpPreviewState->mPrehearNoteColumnIndex.load());
}

// Runs after each block of a prehear: starts playback when the lead is reached, slows the reading
// down to the pace of playback, then checks for cancelling and shows the position. It leaves by an
// exception when the prehear is to end, which the reading method catches.
void ReportPrehearProgress(TFileHandler::TSampleLoadContext& context, TSample& sample, int64_t framesRead,
                           int64_t blockFrames) {
  const float rateFactor = RateFactorOf(sample);
  const int64_t done = MillisecondsOf(framesRead, rateFactor);
  const int64_t before = MillisecondsOf(framesRead - blockFrames, rateFactor);
  // True for the one block that crosses the lead. With blocks of 8192 frames and a factor of 1,
  // the first block ends at 185 ms and the second at 371 ms, so playback starts after the second.
  // The block size passed in must match the frames just read, or the crossing is missed or seen
  // twice.
  if (done >= kPrehearLeadMs && before < kPrehearLeadMs) {
    TriggerPrehearPlayback(context, sample);
  }
  // The start time is valid once the lead has been reached, because the trigger above has set it
  // by then; before that nothing counts as played.
  const int64_t played = done >= kPrehearLeadMs ? static_cast<int64_t>(context.mClock() - context.mPrehearPlaybackStart)
                                                : 0;
  if (done < kPrehearLeadMs) {
    // Fill the first 200 ms at twice the engine's pace; no engine rate, no wait.
    TFileHandlerPlayer* player = FileHandlerPlayer();
    const int32_t engineRate = player ? player->SampleRate() : 0;
    if (engineRate > 0 && rateFactor > 0.0f) {
      // The playing time of the block at the engine's rate. A block of 4800 frames at 48000 Hz and
      // a factor of 1 lasts about 100 ms, so the pause is about 50 ms.
      const float blockMs = static_cast<float>(blockFrames) / (static_cast<float>(engineRate) * 0.001f) / rateFactor;
      context.mPause(static_cast<int>(blockMs * 0.5f));
    }
  } else if (done - played - kPrehearLeadMs > 0) {
    // Waits off whatever was read beyond the lead: with 1000 ms read and 300 ms played, the pause
    // is 500 ms. When reading is behind, the branch is skipped and the next block is read at once.
    context.mPause(static_cast<int>(done - played - kPrehearLeadMs));
  }
  // The voice is asked about only after some time has been played, since before the trigger there
  // is no voice of this prehear to find. The abort counter is checked in either case, so a prehear
  // can be cancelled during the lead too.
  if ((played > 0 && PrehearVoiceStopped(context)) ||
      TSampleLoadCounters::IsSet(context.mpCounters->mAbortPrehearing)) {
    throw TAbortSampleReadingException();
  }
  // A prehear shows how much has been played, not how much has been read, so it stays at 0% until
  // playback has started.
  const int32_t percent = Percentage(played, LengthInMilliseconds(sample, rateFactor));
  if (percent != context.mLastShownPercentage) {
    context.mLastShownPercentage = percent;
    ShowMessage(TString(u"Prehearing sample: '") + sample.Name().Value() + TString(u"' (") + Number(percent) +
                    TString(u"%) - Hit 'Escape' to cancel..."),
                kInfoMessage);
  }
}

// Called by both readers between blocks. In the caller's thread it just shows the percentage; in a
// loading thread it also handles commands, cancelling, the overview and the pauses that leave
// processor time to others.
void ReportSampleLoadProgress(TFileHandler::TSampleLoadContext& context, TSample& sample, int64_t framesRead,
                              int64_t blockFrames) {
  if (!context.mInLoadingThread) {
    ShowLoadPercentage(context, sample, framesRead, false);
    return;
  }
  ProcessPendingCommands();
  const TLoadFlavour flavour(context, sample);
  if (flavour.mSilent) {
    return;
  }
  if (flavour.mPrehear) {
    ReportPrehearProgress(context, sample, framesRead, blockFrames);
    return;
  }
  // Only ordinary loads get this far, so this counter cancels neither prehears nor silent loads.
  // Prehears have a counter of their own.
  if (TSampleLoadCounters::IsSet(context.mpCounters->mAbortLoading)) {
    throw TAbortSampleReadingException();
  }
  // Redraws just the block that was read last, so the overview grows with the load without being
  // computed again from the start.
  sample.UpdateOverviewRange(static_cast<int>(framesRead - blockFrames), static_cast<int>(blockFrames));
  if (flavour.mShowsStatus) {
    ShowLoadPercentage(context, sample, framesRead, true);
  }
  const uint64_t elapsed = context.mClock() - context.mThrottleStart;
  context.mPause(TFileHandler::SampleLoadPauseMs(elapsed, context.mProcessorCount));
  if (elapsed >= 5) {
    // The start is moved only after a pause was due, so short blocks add up until they reach 5 ms.
    // It is read after the pause, which keeps the pause itself out of the next measurement.
    context.mThrottleStart = context.mClock();
  }
}

// Completes what the progress reports leave open for the last block: its part of the overview, and
// the playback of a prehear too short to have reached the lead earlier.
void FinishSampleLoad(TFileHandler::TSampleLoadContext& context, TSample& sample, int64_t totalFrames,
                      int64_t blockFrames) {
  const TLoadFlavour flavour(context, sample);
  // The size of the last block, which is partial unless the total is a multiple of the block size.
  // For 100000 frames in blocks of 32768 it is 1696, for 65536 frames a full 32768.
  const int64_t last = blockFrames > 0 && totalFrames % blockFrames != 0 ? totalFrames % blockFrames : blockFrames;
  if (context.mInLoadingThread) {
    if (flavour.mPrehear) {
      // Looks at the time read before the last block. A raw file of 20000 frames fits into one
      // block, so that time is 0 and playback has to start here; no progress report has done it.
      if (MillisecondsOf(totalFrames - last, RateFactorOf(sample)) <= kPrehearLeadMs) {
        TriggerPrehearPlayback(context, sample);
      }
    } else {
      sample.UpdateOverviewRange(static_cast<int>(totalFrames - last), static_cast<int>(last));
    }
  } else if (!flavour.mPrehear) {
    // Loads in the caller's thread never update the overview block by block, so it is built here
    // in one go.
    sample.RebuildOverview();
  }
  if (flavour.mPrehear) {
    ShowMessage(TString(u"Finished sample preview."), kInfoMessage);
  }
}

// Both readers call this after the sample data has been created and before the first block is
// read. Loops stay off while frames are still arriving; the readers set the final loop after the
// last block.
void PrepareSampleForLoading(TFileHandler::TSampleLoadContext& context, TSample& sample) {
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff);
  sample.LoopRelease().SetValue(false);
  if (!sample.InPrehearInstrument()) {
    context.mpCounters->mLoadStarted.exchange(1);
  }
  if (context.mAutoGuessBeatSync) {
    const int lines = sample.DurationInLines(context.mLinesPerBeat);
    // A duration that yields no whole line leaves the beat sync value as it was.
    if (lines > 0) {
      sample.BeatSyncLines().SetValue(static_cast<short>(lines));
    }
  }
  if (context.mInLoadingThread) {
    context.mPause(5);
  }
}

// A failed prehear is reported as information and not as an error, since the user was only
// browsing and no sample of the song is affected.
void ReportSampleLoadError(const TSample& sample, const TString& error) {
  ShowMessage(error, sample.InPrehearInstrument() ? kInfoMessage : kErrorMessage);
}

void ReportSampleLoadCanceled(const TSample& sample) {
  ShowMessage(ExpandProductMacros(TString(sample.InPrehearInstrument() ? u"Sample prehearing was canceled."
                                                                       : u"Sample loading was canceled.")),
              kInfoMessage);
}

// Extracts an archived sample into the extraction folder; the path of the
// extracted file.
TString ExtractArchivedSample(const TString& archivePath, const TString& entryName, const TExtractionFolder& folder) {
  TZipArchive archive(archivePath);
  if (!archive.Open(TZipArchive::kOpenForReading)) {
    throw TReadableException(TString::Format(TString(u"Failed to open the zip archive '%s'."), archivePath));
  }
  TString name = entryName;
  // Entry names are looked up with forward slashes first and with backslashes second, as archives
  // may have been written with either.
  name.ReplaceChar(u'\\', u'/');
  int index = archive.FindEntry(name);
  if (index < 0) {
    TString windowsName = name;
    index = archive.FindEntry(windowsName.ReplaceChar(u'/', u'\\'));
  }
  if (index < 0) {
    // The archive is closed before each throw from here on, as it is on success, so that no
    // failure leaves it open.
    archive.Close();
    throw TReadableException(
        TString::Format(TString(u"The sample '%s' in '%s' does no longer exist!"), entryName, archivePath));
  }
  ShowMessage(TString(u"Extracting the sample file from the zip archive..."), kInfoMessage);
  if (!archive.ExtractEntryToFile(index, folder.Path(), false)) {
    archive.Close();
    throw TReadableException(
        TString(u"There was an error while extracting a sample file!\nPlease make sure there is enough disk space "
                u"available on your system drive."));
  }
  archive.Close();
  // The path is built from the bare file name, so the entry must be extracted right into the
  // folder, without its own subfolders. The form with forward slashes is used even when the entry
  // was found with backslashes.
  return folder.Path() + ExtractFileName(name);
}

// The sizes must agree with the bytes ConvertRawValue reads for the same setting. Both 16 bit
// kinds and unknown values take the default of 2, just as unknown values are read there as signed
// 16 bit.
int32_t BytesOfRawValue(int32_t bits) {
  switch (bits) {
    case TRawSampleImportPrefs::k8BitSigned:
    case TRawSampleImportPrefs::k8BitUnsigned:
      return 1;
    case TRawSampleImportPrefs::k32BitSignedInt:
    case TRawSampleImportPrefs::k32BitUnsignedInt:
    case TRawSampleImportPrefs::k32BitFloat:
      return 4;
    default:
      return 2;
  }
}

// One raw value, its bytes already in the machine's order.
float ConvertRawValue(int32_t bits, const uint8_t* bytes) {
  // Integer formats are brought to the 16 bit scale, from -32768 to 32767. Unsigned kinds are
  // centred first: an 8 bit value of 200 becomes (200 - 128) * 256 = 18432, a 16 bit value of
  // 40000 becomes 7232. From 32 bit integers the upper 16 bits are kept. The memcpy calls avoid
  // reading the byte buffer through a pointer of another type.
  switch (bits) {
    case TRawSampleImportPrefs::k8BitSigned:
      return static_cast<float>(static_cast<int8_t>(bytes[0]) * 256);
    case TRawSampleImportPrefs::k8BitUnsigned:
      return static_cast<float>((static_cast<int>(bytes[0]) - 128) * 256);
    case TRawSampleImportPrefs::k16BitUnsigned: {
      uint16_t value;
      std::memcpy(&value, bytes, 2);
      return ClampToEngineRange(static_cast<float>(static_cast<int>(value) - 32768));
    }
    case TRawSampleImportPrefs::k32BitSignedInt: {
      int32_t value;
      std::memcpy(&value, bytes, 4);
      return ClampToEngineRange(static_cast<float>(value >> 16));
    }
    case TRawSampleImportPrefs::k32BitUnsignedInt: {
      uint32_t value;
      std::memcpy(&value, bytes, 4);
      return ClampToEngineRange(static_cast<float>(static_cast<int32_t>(value >> 16) - 32768));
    }
    case TRawSampleImportPrefs::k32BitFloat: {
      float value;
      std::memcpy(&value, bytes, 4);
      // Raw bytes can form any bit pattern, so NaN and infinity do occur; they become silence, as
      // a clamp can't be relied on to remove a NaN.
      return std::isfinite(value) ? ClampToEngineRange(value) : 0.0f;
    }
    default: {
      int16_t value;
      std::memcpy(&value, bytes, 2);
      return ClampToEngineRange(static_cast<float>(value));
    }
  }
}

// The lowest byte of the value 1 comes first in memory on a little-endian machine, so a first byte
// of 0 means big-endian.
bool MachineIsBigEndian() {
  const uint16_t probe = 1;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 0;
}

}  // namespace

// ---- context

TFileHandler::TSampleLoadContext TFileHandler::MakeSampleLoadContext(bool inLoadingThread) const {
  // Takes a snapshot of the preferences, so a change made while a load is running doesn't reach
  // it. The counters, in contrast, are shared through a pointer, which is how a load under way can
  // be told to stop.
  TSampleLoadContext context;
  // The context needs a handler that can be changed, for the import hook in ReadSampleByType,
  // while this method itself is const.
  context.mpHandler = const_cast<TFileHandler*>(this);
  context.mpCounters = mpCounters;
  context.mpPreviewState = TPreviewState::Instance();
  context.mAudioReader = mAudioReader;
  context.mRawReader = mRawReader;
  context.mClock = mWaitClock;
  context.mPause = mWaitPause;
  context.mInLoadingThread = inLoadingThread;
  context.mImportLoops = mpWavImportPrefs->mImportLoops.Value();
  context.mAutoGuessBeatSync = mpWavImportPrefs->mAutoGuessBeatSync.Value();
  context.mRawBits = mpRawSampleImportPrefs->mBits.Value();
  context.mRawRate = mpRawSampleImportPrefs->mSamplerate.Value();
  context.mSkipHeaderBytes = mpRawSampleImportPrefs->mSkipHeaderBytes.Value();
  context.mBigEndian = mpRawSampleImportPrefs->mBigEndian.Value();
  // Without an engine, the lines per beat keep the context's initial value.
  if (const TPlayerEngineAccess* engine = TPlayerEngineAccess::Instance()) {
    context.mLinesPerBeat = engine->LinesPerBeat();
  }
  context.mProcessorCount = std::max<int32_t>(1, LogicalProcessorCount());
  context.mLastShownPercentage = mLastShownPercentage;
  context.mThrottleStart = context.mClock();
  return context;
}

// Pauses for twice the elapsed time divided by the processors, so a machine with few of them is
// given more rest. After 40 ms of work on 4 processors the pause is 20 ms. It stays within 1 and
// 80 ms, and work below 5 ms earns none.
int TFileHandler::SampleLoadPauseMs(uint64_t elapsedMs, int32_t processorCount) {
  if (elapsedMs < 5) {
    return 0;
  }
  const uint64_t pause = elapsedMs * 2 / static_cast<uint64_t>(std::max<int32_t>(1, processorCount));
  return static_cast<int>(std::clamp<uint64_t>(pause, 1, 80));
}

// The preference stores a position in this table, not a rate: 9 stands for 44100. Inserting or
// reordering entries would change the meaning of stored values. Positions outside the table give
// 8000.
int32_t TFileHandler::RawSampleRate(int32_t rateValue) {
  static const int32_t kRates[] = {8000, 9600, 11025, 12000, 16000, 22050, 24000,
                                   32000, 33075, 44100, 48000, 88200, 96000};
  if (rateValue < 0 || rateValue >= static_cast<int32_t>(std::size(kRates))) {
    return 8000;
  }
  return kRates[rateValue];
}

// Chooses the reader by the file's type. An unknown type returns false without a message. The
// import hook gets just the folder and name, while the other two readers fill the given sample.
bool TFileHandler::ReadSampleByType(TSampleLoadContext& context, const TDirectory& folder, const TString& fileName,
                                    TSample& sample) {
  switch (DetectSampleFileType(fileName)) {
    case kSampleFileAudio:
      return ReadAudioSampleFile(context, folder, fileName, sample);
    case kSampleFileRaw:
      return ReadRawSampleFile(context, folder, fileName, sample);
    case kSampleFileRegisteredImport:
      return context.mpHandler && context.mpHandler->ImportWithFileImportHook(kFileKindSample, folder, fileName);
    default:
      return false;
  }
}

// ---- audio files

bool TFileHandler::ReadAudioSampleFile(TSampleLoadContext& context, const TDirectory& folder, const TString& fileName,
                                       TSample& sample) {
  // A reader set in the context replaces the whole method, including its messages and error
  // handling.
  if (context.mAudioReader) {
    return context.mAudioReader(folder, fileName, sample);
  }
  const TString path = folder.Path() + fileName;
  const TLoadFlavour flavour(context, sample);
  TPtr<TAudioFile> file;
  // A folder of its own, so that loads and prehears of several instances
  // never share a file.
  std::optional<TExtractionFolder> extraction;
  TString extractionPath;
  TString archivePath;
  // Runs on each way out that is handled here. The file is closed and released before the
  // extraction folder goes, because the open file may lie in that folder.
  const auto cleanUp = [&] {
    if (file && file->IsOpen()) {
      file->Close();
    }
    file = nullptr;
    extraction.reset();
  };
  try {
    TString readPath = path;
    if (PathPointsIntoDocumentArchive(path)) {
      archivePath = DocumentArchivePartOfPath(path);
      extraction.emplace();
      extractionPath = extraction->Path();
      readPath = ExtractArchivedSample(archivePath, PathInsideDocumentArchive(path), *extraction);
    }
    ShowStatus(flavour, u"Attempting to load a sample file...");
    TString errorText;
    file = OpenAudioFile(readPath, errorText);
    if (!file) {
      throw TReadableException(errorText);
    }
    const int64_t frames = file->InnermostNumFrames();
    const int32_t bits = file->InnermostBitsPerSample();
    const int32_t channelCount = file->InnermostNumChannels();
    if (frames <= 0) {
      throw TReadableException(TString(u"The given audio file is empty."));
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
      throw TReadableException(TString(u"Sorry, only 8, 16, 24 and 32 bit samples are supported!"));
    }
    if (channelCount > 2) {
      throw TReadableException(TString(u"Sorry, maximum supported sample channel count is 2!"));
    }
    ShowStatus(flavour, u"Allocating memory for the new sample file...");
    // The limit is tested before the count is narrowed to int, so a huge count from a file header
    // can't wrap to a small one. The sample's old data is replaced from here on: when the method
    // later returns false, the sample may hold a partly filled buffer.
    if (frames > TSample::kMaxFrames ||
        !sample.CreateSampleData(static_cast<int>(frames), channelCount, bits, file->InnermostSampleRate())) {
      throw TOutOfMemoryException();
    }
    const TString name = sample.Name().Value();
    if (flavour.mPrehear) {
      ShowMessage(name.IsEmpty()
                      ? TString(u"Prehearing a sample: (0%) - Hit 'Escape' to cancel...")
                      : TString(u"Prehearing sample: '") + name + TString(u"' (0%) - Hit 'Escape' to cancel..."),
                  kInfoMessage);
    } else if (flavour.mShowsStatus) {
      ShowMessage(name.IsEmpty()
                      ? TString(u"Loading a sample (0%) - Hit 'Escape' to cancel...")
                      : TString(u"Loading sample: '") + name + TString(u"' (0%) - Hit 'Escape' to cancel..."),
                  kInfoMessage);
    }
    PrepareSampleForLoading(context, sample);

    // Measures from here, so opening the file and allocating memory don't count as reading time in
    // the first pause.
    context.mThrottleStart = context.mClock();
    TAudioStream* stream = file->InnermostStream();
    // At least 1, since a block size of 0 would ask for no frames and end in the error for an
    // unexpected end of file.
    const int blockFrames = std::max(1, stream->PreferredBlockSize());
    TSample::TBuffer& buffer = *sample.Buffer();
    TAudioChannels targets(channelCount);
    int64_t framesRead = 0;
    while (framesRead < frames) {
      for (int channel = 0; channel < channelCount; ++channel) {
        // The stream writes straight into the sample's buffer, so each channel's target is moved
        // on by the frames already read.
        targets[channel] = buffer.ChannelData(channel) + framesRead;
      }
      const int wanted = static_cast<int>(std::min<int64_t>(blockFrames, frames - framesRead));
      // May deliver fewer frames than wanted; the loop goes on from what has arrived. Nothing at
      // all before the expected count is an error, which also keeps the loop from running forever.
      const int got = stream->ReadFramesConverted(targets, wanted);
      if (got <= 0) {
        throw TReadableException(TString(u"Unexpected end of file!"));
      }
      framesRead += got;
      // The last block goes to FinishSampleLoad instead of the progress report, so a load that has
      // read everything is no longer cancelled.
      if (framesRead >= frames) {
        FinishSampleLoad(context, sample, frames, blockFrames);
      } else {
        ReportSampleLoadProgress(context, sample, framesRead, got);
      }
    }

    if (context.mImportLoops && file->InnermostLoopMode() != TAudioFile::kLoopOff) {
      sample.LoopMode().SetValue(file->InnermostLoopMode());
      sample.LoopRelease().SetValue(false);
      // The file's loop end is the last frame inside the loop, the sample's is the one after it. A
      // loop from 100 to 999 in 1000 frames becomes start 100 and end 1000. Positions beyond the
      // data are clamped to it.
      sample.SetLoopEnd(static_cast<unsigned int>(std::clamp<int64_t>(file->InnermostLoopEnd() + 1, 0, frames)));
      sample.SetLoopStart(static_cast<unsigned int>(std::clamp<int64_t>(file->InnermostLoopStart(), 0, frames)));
      sample.ClampLoopToData();
    } else {
      sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff);
      sample.LoopRelease().SetValue(false);
      sample.SetLoopStart(0u);
      sample.SetLoopEnd(static_cast<unsigned int>(sample.FrameCount()));
    }
    if (flavour.mOrdinary) {
      ShowMessage(Number(bits) + TString(u"Bit - ") + TString(channelCount == 2 ? u"Stereo " : u"Mono ") +
                      TString(u"Sample was successfully loaded."),
                  kInfoMessage);
    }
    cleanUp();
    return true;
  } catch (const TAbortSampleReadingException&) {
    cleanUp();
    ReportSampleLoadCanceled(sample);
  } catch (const TReadableException& error) {
    // An archived sample was read from the extraction folder, a path the user has never seen, so
    // the text is made with both that folder and the archive's path at hand.
    const TString text = NameDocumentInsteadOf(error.Message(), extractionPath, archivePath);
    cleanUp();
    ReportSampleLoadError(sample, text);
  }
  return false;
}

// ---- raw data

bool TFileHandler::ReadRawSampleFile(TSampleLoadContext& context, const TDirectory& folder, const TString& fileName,
                                     TSample& sample) {
  if (context.mRawReader) {
    return context.mRawReader(folder, fileName, sample);
  }
  TFile file(folder.Path() + fileName);
  if (!file.Open(TFile::kRead)) {
    ShowMessage(ExpandProductMacros(TString(u"The file is not accessible!")), kErrorMessage);
    return false;
  }
  const TLoadFlavour flavour(context, sample);
  try {
    const int32_t bits = context.mRawBits;
    const int32_t bytesPerValue = BytesOfRawValue(bits);
    const int64_t skip = std::max<int64_t>(0, context.mSkipHeaderBytes);
    // Bytes left over at the end are ignored: 1003 bytes of 16 bit data give 501 frames. A header
    // skip at or beyond the file's size gives a count below 1 and is refused next.
    const int64_t frames = (file.Size() - skip) / bytesPerValue;
    if (frames < 1) {
      throw TReadableException(TString(u"Nothing to read (sample is too small). Loading aborted."));
    }
    // Raw data is always read as one channel, so a frame is a single value here.
    if (frames > TSample::kMaxFrames ||
        !sample.CreateSampleData(static_cast<int>(frames), 1, bytesPerValue * 8, RawSampleRate(context.mRawRate))) {
      throw TOutOfMemoryException();
    }
    if (!file.Seek(skip)) {
      throw TReadableException(TString(u"Unexpected end of file!"));
    }
    PrepareSampleForLoading(context, sample);

    // Bytes are turned around only if the data's order differs from the machine's; single bytes
    // have no order.
    const bool swap = context.mBigEndian != MachineIsBigEndian() && bytesPerValue > 1;
    float* target = sample.Buffer()->ChannelData(0);
    TArray<uint8_t> bytes(kRawBlockFrames * bytesPerValue);
    int64_t framesRead = 0;
    while (framesRead < frames) {
      const int64_t count = std::min<int64_t>(kRawBlockFrames, frames - framesRead);
      int64_t byteCount = count * bytesPerValue;
      // The count is compared again after reading, so a block that comes up short is treated like
      // a failed read and no stale bytes are converted.
      if (!file.Read(bytes.Data(), byteCount) || byteCount != count * bytesPerValue) {
        throw TReadableException(TString(u"Unexpected end of file!"));
      }
      uint8_t* value = bytes.Data();
      for (int64_t i = 0; i < count; ++i, value += bytesPerValue) {
        if (swap) {
          std::reverse(value, value + bytesPerValue);
        }
        target[framesRead + i] = ConvertRawValue(bits, value);
      }
      framesRead += count;
      // Reports full blocks only. A partial block at the end is left to FinishSampleLoad, which
      // works out its size from the total.
      if (framesRead % kRawBlockFrames == 0) {
        ReportSampleLoadProgress(context, sample, framesRead, kRawBlockFrames);
      }
    }
    FinishSampleLoad(context, sample, frames, kRawBlockFrames);
    sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff);
    sample.LoopRelease().SetValue(false);
    sample.SetLoopStart(0u);
    sample.SetLoopEnd(static_cast<unsigned int>(frames));
    if (flavour.mOrdinary) {
      ShowMessage(ExpandProductMacros(TString(u"The sample was successfully loaded.")), kInfoMessage);
    }
    return true;
  } catch (const TAbortSampleReadingException&) {
    ReportSampleLoadCanceled(sample);
  } catch (const TReadableException& error) {
    ReportSampleLoadError(sample, error.Message());
  }
  return false;
}

}  // namespace velmora
