/*
 * Runs the sample loads of an instance, on the calling thread or on a thread of their own, and
 * connects the instrument and device chain models to the file handler. Both kinds of load, normal
 * and prehearing, have a running counter and an abort counter in a shared TSampleLoadCounters. A
 * new load first aborts the running one of its kind, raises the counter, reads the sample and
 * lowers the counter at the end. The model reaches the handler through two link objects that the
 * constructor installs. FileHandlingModuleInit and FileHandlingModuleExit create and destroy the
 * handler together with the objects around it.
 */
#include "files/FileHandler.h"
#include "model/playback/PlayerPrefsTypes.h"

#include "files/DeviceChainFiles.h"
#include "files/FileKinds.h"
#include "files/PreviewCommands.h"
#include "files/audio/AudioSampleFileAccess.h"
#include "files/audio/MultiSampleFile.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/CrashHandler.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/WellKnownFolders.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Thread.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/AudioPluginDeviceFactory.h"
#include "model/devices/DeviceChainFiles.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The model names the kinds of its wildcards by the same numbers.
static_assert(int(TInstrumentFileHandler::kInstrumentFile) == kFileKindInstrument &&
              int(TInstrumentFileHandler::kMultiSampleFile) == kFileKindMultiSample &&
              int(TInstrumentFileHandler::kModulationSetFile) == kFileKindModulationSet &&
              int(TInstrumentFileHandler::kPhraseFile) == kFileKindPhrase &&
              int(TInstrumentFileHandler::kSampleFile) == kFileKindSample);

// The first sample of one of the song's hidden instruments, or null.
TSample* FirstSampleOf(TSongInstrument* hidden) {
  // The cast gives null for a null pointer as well as for another kind of instrument, so callers
  // may pass on whatever the song returns.
  auto* instrument = dynamic_cast<TVelmoraInstrument*>(hidden);
  if (!instrument || instrument->SampleGenerator().SampleCount() == 0) {
    return nullptr;
  }
  return instrument->SampleGenerator().Sample(0);
}

// Null without a current song, without the hidden instrument or when that has no sample; callers
// have to test for it.
TSample* FirstPrehearSample(bool second) {
  TVelmoraSong* song = CurrentSong();
  if (!song) {
    return nullptr;
  }
  return FirstSampleOf(second ? song->SecondPrehearInstrument() : song->PrehearInstrument());
}

// The device chain files reach the calling instance's handler through it.
class TChainFileLink : public TDeviceChainFileHandler {
 public:
  // One object serves all callers and holds no handler. Each call looks up
  // TFileHandler::Instance() anew, so the link may stay installed when a handler is destroyed.
  static TChainFileLink& Instance() {
    static TChainFileLink sLink;
    return sLink;
  }

  bool ReplacesExistingDevices() const override {
    const TFileHandler* handler = TFileHandler::Instance();
    // Without a handler the answer is to replace, while loads and saves through this link then
    // fail with false.
    return !handler || handler->DeviceChainImportPrefs().mReplaceExistingDevices.Value();
  }
  void SetReplacesExistingDevices(bool replace) override {
    if (TFileHandler* handler = TFileHandler::Instance()) {
      handler->DeviceChainImportPrefs().mReplaceExistingDevices.SetValue(replace);
    }
  }
  bool LoadDeviceChain(const TDirectory& folder, const TString& fileName, int target) override {
    TFileHandler* handler = TFileHandler::Instance();
    return handler && handler->LoadDeviceChain(folder, fileName, target == kSelectedTrackChain);
  }
  bool SaveTrackDeviceChain(const TDirectory& folder, const TString& fileName) override {
    TFileHandler* handler = TFileHandler::Instance();
    return handler && handler->SaveTrackDeviceChain(folder, fileName);
  }
};

}  // namespace

namespace {

// The file read, or null when it can't be.
TPtr<TMultiSampleFile> ReadMultiSampleFile(const TString& path) {
  TString error;
  // The error text is dropped and an exception while reading becomes null, so callers see a single
  // kind of failure and show nothing themselves.
  TPtr<TMultiSampleFile> file = OpenMultiSampleFile(path, error);
  if (!file) return file;
  try {
    file->Read();
  } catch (const TReadableException&) {
    return TPtr<TMultiSampleFile>();
  }
  return file;
}

}  // namespace

// The instrument model's way to the handler of its instance.
class TFileHandler::TModelLink : public TInstrumentFileHandler {
 public:
  // The reference stays valid because the handler owns this link and resets it in its own
  // destructor.
  explicit TModelLink(TFileHandler& handler) : mHandler(handler) {}

  bool LoadSampleNow(const TDirectory& folder, const TString& fileName, TSample& sample) override {
    // Both sample loads share one method of the handler; the last argument decides whether the
    // call returns after the load or once its thread has started.
    return mHandler.QueueSampleLoad(folder, fileName, sample, false);
  }
  bool QueueSampleLoad(const TDirectory& folder, const TString& fileName, TSample& sample) override {
    return mHandler.QueueSampleLoad(folder, fileName, sample, true);
  }
  bool IsLoadingSample() const override { return mHandler.IsLoadingSample(); }
  void AbortSampleLoading() override { mHandler.AbortSampleLoading(); }
  bool IsPrehearingSample() const override { return mHandler.IsPrehearingSample(); }
  void AbortSamplePrehearing() override { mHandler.AbortSamplePrehearing(); }
  // TFileKind alone means the model's own enum in this class, hence the qualified name. The casts
  // rely on the equal numbers that the static_assert above checks, so a kind added to one enum
  // needs the same number in the other.
  TString SaveWildcardForKind(TFileKind kind) const override { return FileKindSaveWildcard(velmora::TFileKind(kind)); }
  TStringList LoadWildcardsForKind(TFileKind kind) const override { return FileKindLoadWildcards(velmora::TFileKind(kind)); }

  // ---- multi-sample presets
  bool ReadMultiSampleFilePaths(const TString& path, TStringList& samplePaths) override {
    TPtr<TMultiSampleFile> file = ReadMultiSampleFile(path);
    if (!file) return false;
    // The caller's list is cleared only once the file was read, so it is unchanged after a
    // failure.
    samplePaths.ReleaseAll();
    for (const TPtr<TMultiSampleFile::TSampleFile>& sample : file->SampleList()) samplePaths.Append(sample->mPath);
    return true;
  }
  bool RewriteMultiSampleFilePaths(const TString& path, const TStringList& samplePaths) override {
    TPtr<TMultiSampleFile> file = ReadMultiSampleFile(path);
    const TMultiSampleFile::TSampleList samples = file ? file->SampleList() : TMultiSampleFile::TSampleList();
    // Paths are matched to samples by position, in the order ReadMultiSampleFilePaths lists them.
    // Three samples and two paths are refused before anything is written.
    if (!file || samples.Count() != samplePaths.Count()) return false;
    // The list holds pointers to the file's samples, so the new paths are what Write puts out.
    for (int i = 0; i < samples.Count(); ++i) samples[i]->mPath = samplePaths[i];
    try {
      file->Write();
    } catch (const TReadableException&) {
      return false;
    }
    return true;
  }

  // ---- instrument presets
  bool LoadInstrumentFile(const TDirectory& folder, const TString& fileName) override {
    return mHandler.Load(folder, fileName, kFileKindInstrument, {.mAsync = true, .mTrackChain = true});
  }
  bool SaveInstrumentFile(const TDirectory& folder, const TString& fileName) override {
    return mHandler.SaveInstrument(folder, fileName);
  }

  // ---- sample FX chain and modulation set presets
  bool LoadSampleDeviceChainFile(const TDirectory& folder, const TString& fileName) override {
    // A preset replaces the devices, whatever the user chose for imports.
    TObservableBaseType<bool>& replace = mHandler.DeviceChainImportPrefs().mReplaceExistingDevices;
    // The option is shared with the user's imports. The scope exit puts the old value back however
    // Load ends, by a return or by an exception.
    const bool replaced = replace.Value();
    replace.SetValue(true);
    TScopeExit restore([&] { replace.SetValue(replaced); });
    return mHandler.Load(folder, fileName, kFileKindDeviceChain, {.mMode = kLoadWithHandlerOptions});
  }
  bool SaveSampleDeviceChainFile(const TDirectory& folder, const TString& fileName) override {
    return mHandler.SaveSelectedDeviceChain(folder, fileName);
  }
  bool LoadModulationSetFile(const TDirectory& folder, const TString& fileName) override {
    return mHandler.Load(folder, fileName, kFileKindModulationSet, {});
  }
  bool SaveModulationSetFile(const TDirectory& folder, const TString& fileName) override {
    return mHandler.SaveModulationSet(folder, fileName);
  }

  // ---- phrase presets
  bool LoadPhraseFile(const TDirectory& folder, const TString& fileName) override {
    return mHandler.Load(folder, fileName, kFileKindPhrase, {});
  }
  bool SavePhraseFile(const TDirectory& folder, const TString& fileName) override {
    return mHandler.SavePhrase(folder, fileName);
  }

  // ---- sample and keyzone presets
  bool SaveSampleFile(const TDirectory& folder, const TString& fileName) override {
    return mHandler.SaveSample(folder, fileName);
  }
  bool LoadMultiSampleFile(const TDirectory& folder, const TString& fileName) override {
    return mHandler.Load(folder, fileName, kFileKindMultiSample, {});
  }
  bool SaveMultiSampleFile(const TDirectory& folder, const TString& fileName) override {
    return mHandler.ExportSfz(folder, fileName);
  }

 private:
  TFileHandler& mHandler;
};

// ---- lifetime

TFileHandler::TFileHandler()
    : mpWavImportPrefs(new TWavImportPrefs()),
      mpRawSampleImportPrefs(new TRawSampleImportPrefs()),
      mpDeviceChainImportPrefs(new TDeviceChainImportPrefs()),
      mpMidiImportPrefs(new TMidiImportPrefs()),
      mpCounters(new TSampleLoadCounters()),
      mWaitClock(&MillisecondClock),
      mWaitPause(&SleepMs),
      mpModelLink(std::make_unique<TModelLink>(*this)) {
  // From here on the model can call into this handler, so this comes after all members of the
  // initializer list are set.
  SetInstrumentFileHandler(mpModelLink.get());
  TDeviceChainFileHandler::Install(&TChainFileLink::Instance());
  mBackupTimerStart = mWaitClock();
}

TFileHandler::~TFileHandler() {
  // Running loads are stopped first, while the members the abort uses still exist. An abort can
  // time out and leave a thread running; the counters that thread lowers at its end are held by
  // its request too and so outlive the handler.
  AbortSamplePrehearing();
  AbortSampleLoading();
  // Another handler may have registered its own link since, and that one must stay. Ours has to be
  // unregistered before the reset below, or the model would keep a dangling pointer.
  if (InstrumentFileHandler() == mpModelLink.get()) {
    SetInstrumentFileHandler(nullptr);
  }
  mpModelLink.reset();
  mpLoadedSong = nullptr;
  mpMidiImportPrefs = nullptr;
  mpDeviceChainImportPrefs = nullptr;
  mpRawSampleImportPrefs = nullptr;
  mpWavImportPrefs = nullptr;
}

void FileHandlingModuleInit() {
  // Kept when a start failed after making it.
  if (!TAudioPluginDeviceFactory::Instance()) {
    TAudioPluginDeviceFactory::Create();
  }
  TVelmoraSongMixerDeviceFactory::Create();
  TVelmoraSongViewsPrefs::Create();
  // Samples read and write their files through the audio file layer.
  InstallSampleFileAccess(&AudioSampleFileAccess());
  RegisterDeviceChainFileClasses();
  TFileHandler::Create();
  TPreviewState::Create();
  SetMissingPluginNameQuery(&TAudioPluginDevice::MissingPluginNameOf);
  TRenderToDiskOptions::Create();
}

// Takes the objects down in the reverse order of FileHandlingModuleInit. Destroying the file
// handler aborts its sample loads, which happens before the preferences and device factories go.
void FileHandlingModuleExit() {
  TRenderToDiskOptions::Destroy();
  SetMissingPluginNameQuery(nullptr);
  TPreviewState::Destroy();
  TFileHandler::Destroy();
  TVelmoraSongViewsPrefs::Destroy();
  TVelmoraSongMixerDeviceFactory::Destroy();
  TAudioPluginDeviceFactory::Destroy();
}

// ---- sample loading

bool TFileHandler::QueueSampleLoad(const TDirectory& folder, const TString& fileName, TSample& sample, bool async) {
  mLastShownPercentage = -1;
  // A load on the calling thread counts as a normal load even for a prehear sample: it aborts and
  // raises mLoading and leaves mPrehearing alone.
  if (!async) {
    if (!AbortSampleLoading()) {
      return false;
    }
    mpCounters->mLoading.fetch_add(1);
    // The local pointer keeps the counters alive until the scope exit has lowered the count, also
    // when reading throws.
    const TPtr<TSampleLoadCounters> counters = mpCounters;
    TScopeExit lower([&counters] { counters->mLoading.fetch_sub(1); });
    TSampleLoadContext context = MakeSampleLoadContext(false);
    const bool loaded = ReadSampleByType(context, folder, fileName, sample);
    mLastShownPercentage = context.mLastShownPercentage;
    return loaded;
  }
  TThreadRole role = kThreadRoleFile;
  // Prehearing has its own counter and thread role, so listening to a file does not abort a sample
  // that is being loaded into the song.
  if (sample.InPrehearInstrument()) {
    if (!AbortSamplePrehearing()) {
      return false;
    }
    mpCounters->mPrehearing.fetch_add(1);
    role = kThreadRoleFilePreload;
  } else {
    if (!AbortSampleLoading()) {
      return false;
    }
    mpCounters->mLoading.fetch_add(1);
  }
  // The request owns all that the thread needs, including a counted pointer to the sample. The
  // counter is raised before the thread starts, so an abort right after this call already sees the
  // load. Once the thread runs, the request belongs to it and must not be touched here.
  auto* request = new TSampleLoadRequest{mpCounters, role, folder, fileName, TPtr<TSample>(&sample),
                                         MakeSampleLoadContext(true)};
  if (StartThread(&TFileHandler::SampleLoadThread, request, role, kThreadPriorityNormal) == 0) {
    // No thread will lower the counter: without this every later load of
    // the kind would wait six seconds and fail.
    FinishSampleLoadRequest(request);
    return false;
  }
  // True means that the thread was started, not that the sample could be read.
  return true;
}

uint32_t TFileHandler::SampleLoadThread(void* data) {
  auto* request = static_cast<TSampleLoadRequest*>(data);
  if (TCrashHandler::IsInstalled()) {
    TCrashHandler::PrepareThread();
  }
  try {
    // The result is not passed on, as nobody waits for it: QueueSampleLoad returned long before.
    ReadSampleByType(request->mContext, request->mFolder, request->mFileName, *request->mpSample);
  } catch (...) {
    // Processor faults never get here: the crash handler's signal handlers
    // log them and hand them on.
    if (CrashExceptionFilter() == 0) {
      FinishSampleLoadRequest(request);
      throw;
    }
    TLog::Log("FileThread", "Caught an exception in the file thread!");
    PostFileHandlerShowSeriousError();
  }
  FinishSampleLoadRequest(request);
  return 0;
}

void TFileHandler::FinishSampleLoadRequest(TSampleLoadRequest* request) {
  // Role and counters are taken out before the delete. The counter is lowered last, because that
  // is what AbortSampleLoads waits for: by then the request has let go of its sample.
  const TPtr<TSampleLoadCounters> counters = request->mpCounters;
  std::atomic<int64_t>& counter = request->mRole == kThreadRoleFile ? counters->mLoading : counters->mPrehearing;
  delete request;
  counter.fetch_sub(1);
}

bool TFileHandler::LoadSampleByType(const TDirectory& folder, const TString& fileName, TSample& sample) {
  TSampleLoadContext context = MakeSampleLoadContext(false);
  return ReadSampleByType(context, folder, fileName, sample);
}

bool TFileHandler::LoadSampleFile(const TDirectory& folder, const TString& fileName, TSample& sample) {
  // This and LoadRawSampleFile go straight to one reader, without choosing by type. They run on
  // the calling thread and, unlike QueueSampleLoad, neither abort a running load nor raise a
  // counter.
  TSampleLoadContext context = MakeSampleLoadContext(false);
  const bool loaded = ReadAudioSampleFile(context, folder, fileName, sample);
  mLastShownPercentage = context.mLastShownPercentage;
  return loaded;
}

bool TFileHandler::LoadRawSampleFile(const TDirectory& folder, const TString& fileName, TSample& sample) {
  TSampleLoadContext context = MakeSampleLoadContext(false);
  const bool loaded = ReadRawSampleFile(context, folder, fileName, sample);
  mLastShownPercentage = context.mLastShownPercentage;
  return loaded;
}

void TFileHandler::SetSampleReaders(const TSampleReader& audioReader, const TSampleReader& rawReader) {
  mAudioReader = audioReader;
  mRawReader = rawReader;
}

void TFileHandler::SetWaitClock(const TWaitClock& clock, const TWaitPause& pause) {
  // An empty function selects the default, so the wait loop can call both without a test.
  mWaitClock = clock ? clock : TWaitClock(&MillisecondClock);
  mWaitPause = pause ? pause : TWaitPause(&SleepMs);
  // The timer's start was read from the old clock and can't be compared with times of the new one.
  ResetBackupTimer();
}

bool TFileHandler::PrehearSampleFile(const TDirectory& folder, const TString& fileName) {
  TSample* sample = FirstPrehearSample(false);
  if (!sample) {
    return false;
  }
  // The name is set before the load starts, so it changes even when the load then fails.
  sample->Name().SetValue(ExtractFileNameWithoutExtension(fileName));
  return QueueSampleLoad(folder, fileName, *sample, true);
}

bool TFileHandler::LoadSecondPrehearSample(const TDirectory& folder, const TString& fileName) {
  TScopedSuppressInfoMessages quiet;
  // Files that are no samples are turned away before QueueSampleLoad would abort a running load
  // for them.
  if (DetectSampleFileType(fileName) == kFileTypeNotOfKind) {
    return false;
  }
  TSample* sample = FirstPrehearSample(true);
  // Loads on the calling thread, so the sample is ready, or has failed, on return. It therefore
  // also aborts a running normal load.
  return sample && QueueSampleLoad(folder, fileName, *sample, false);
}

bool TFileHandler::AbortSampleLoading() { return AbortSampleLoads(false); }

bool TFileHandler::AbortSamplePrehearing() { return AbortSampleLoads(true); }

bool TFileHandler::AbortSampleLoads(bool prehearing) {
  // Keeps both counters valid for the references below and for the scope exit, which runs before
  // this pointer is released.
  const TPtr<TSampleLoadCounters> counters = mpCounters;
  std::atomic<int64_t>& running = prehearing ? counters->mPrehearing : counters->mLoading;
  std::atomic<int64_t>& request = prehearing ? counters->mAbortPrehearing : counters->mAbortLoading;
  // Nothing to stop is a success. When an abort of this kind is already under way, for instance
  // because a command processed in the loop below leads back here, the call does not wait a second
  // time and reports whether the load still runs.
  if (!TSampleLoadCounters::IsSet(running) || TSampleLoadCounters::IsSet(request)) {
    return !TSampleLoadCounters::IsSet(running);
  }
  const char* const name = prehearing ? "AbortSamplePrehearing" : "AbortSampleLoading";
  request.fetch_add(1);
  // Lowered on each way out, including the timeout. A request left raised would make later aborts
  // of this kind return at once without waiting.
  TScopeExit lowerRequest([&request] { request.fetch_sub(1); });
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  uint64_t periodStart = mWaitClock();
  int timeouts = 0;
  while (TSampleLoadCounters::IsSet(running)) {
    if (mWaitClock() - periodStart > kAbortPeriodMs) {
      // The first two periods that pass are only logged and start a new one; the third gives up. A
      // load may thus take a little over three times kAbortPeriodMs to stop before the user sees
      // an error.
      if (++timeouts == 3) {
        TLog::Log("File Im/Export", "Fatal Timeout in '%s' (skipping)", name);
        const TString what = prehearing ? TString(u"preheard") : TString(u"loaded");
        ShowMessage(ExpandProductMacros(
                        TString(u"Failed to stop loading the currently ") + what +
                        TString(u" sample. This can occasionally happen under high work load.\n\nIf this happens over "
                                u"and over again, then please restart $MProductString to reload hanging third party "
                                u"decoder components like Quicktime.")),
                    kErrorMessage);
        // The load is still running and its counter stays raised, so callers must not start
        // another of the same kind. QueueSampleLoad returns false in this case.
        return false;
      }
      TLog::Log("File Im/Export", "Timeout in '%s'", name);
      periodStart = mWaitClock();
    }
    if (communicator) {
      communicator->ProcessCommands();
    }
    mWaitPause(kAbortStepMs);
  }
  if (prehearing) {
    if (communicator) {
      // Lets pending commands and then the audio thread catch up before the sample's data is
      // cleared below, as playback may still be using it. With nothing running the method returned
      // further up, and the data stays.
      communicator->ProcessCommands();
      communicator->WaitUntilProcessed(kThreadRoleAudio);
    }
    if (TSample* sample = FirstPrehearSample(false)) {
      sample->ClearSampleData();
    }
  }
  return !TSampleLoadCounters::IsSet(running);
}

// ---- the crash message

void TFileHandlerShowSeriousErrorCommand::Execute() {
  // The command runs some time after it was posted, when the application may not be ready to show
  // a message; it is then dropped.
  if (!ApplicationIsInitialized()) {
    return;
  }
  ShowMessage(ExpandProductMacros(TString(
                  u"Ouch. A serious error or crash occurred in the file thread.\nPlease save the current document "
                  u"under a !new! name, then restart $MProductString to prevent losing important data!\n\nThis "
                  u"either happened because of a bug in $MProductString, or because of a bug in one of its loaded "
                  u"components. Please contact $MBugReportEMailAddress and report this problem so that it can be "
                  u"fixed.\n\nNote: It's very important that we know what exactly has happened (what you were doing "
                  u"before this message popped up), or the problem can not be replicated/analyzed. Please include a "
                  u"description of what you were doing and which components were being used...")),
              kErrorMessage);
}

void PostFileHandlerShowSeriousError() {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  // The command is made only when there is someone to take it, so nothing is left over without a
  // communicator.
  TCommand* command = communicator ? new TFileHandlerShowSeriousErrorCommand() : nullptr;
  if (!command) {
    return;
  }
  // Called from the file thread, which must not show a message box itself; the GUI thread executes
  // the command.
  communicator->PostCommand(kThreadRoleGui, command);
}

// ---- names and folders of saved files

bool CanSaveIntoDirectory(const TDirectory& folder) {
  const TDirectoryList moduleFolders = ModuleDirectoryList();
  for (int i = 0; i < moduleFolders.Count(); ++i) {
    // A module folder is refused itself and so is everything below it. The first match shows the
    // message and ends the search, and an empty list lets every folder pass.
    if (IsSameDirectory(folder, moduleFolders[i]) || IsInsideDirectory(folder, moduleFolders[i])) {
      ShowMessage(TString::Format(TString(u"Cannot save into directory '%s'.\n\nThis directory will be overwritten by "
                                          u"$MProductString when installing new versions.\nPlease choose a different "
                                          u"directory, then save the file again."),
                                  folder.Path()),
                  kErrorMessage);
      return false;
    }
  }
  return true;
}

// Falls back step by step and never returns an empty text: the trimmed name made valid, then the
// same with its characters above '~' replaced, then a fixed name. Different names can give the
// same result, so callers need something else to tell files apart, such as the index in
// NumberedEntryPart.
TString MakePortableFileName(const TString& name) {
  TString result = name;
  result.Trim();
  if (result.IsEmpty()) {
    return TString(u"Unnamed");
  }
  result = MakeValidFileName(result);
  if (IsValidFileName(result)) {
    return result;
  }
  // The length is counted once: a text's length is no stored count.
  for (int i = 0, length = result.Length(); i < length; ++i) {
    // Reached only when the name is still not valid. Characters beyond printable ASCII become 'X',
    // so "Bäss" turns into "BXss"; those below the space are left, and a name that stays invalid
    // ends as "XXX".
    if (result.CharAt(i) > u'~') {
      result.SetCharAt(i, u'X');
    }
  }
  if (IsValidFileName(result)) {
    return result;
  }
  return TString(u"XXX");
}

}  // namespace velmora
