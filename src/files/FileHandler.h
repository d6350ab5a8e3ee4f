#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "files/FileKinds.h"
#include "files/PreviewCommands.h"
#include "files/options/ImportPrefs.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/String.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/ThreadRole.h"
#include "foundation/threads/Timers.h"

namespace velmora {

class TSample;
class TVelmoraSong;
class TFilterDeviceContainer;
class TPresetDocumentNode;
class TSampleFilterDeviceChain;
class TSampleModulationSet;
class TInstrumentSampleGenerator;
class TVelmoraInstrument;
class TTrack;
class TInstrumentPhrase;

// The counters of running sample loads and the requests to stop them. The
// loading threads hold a reference, so a thread the handler gave up on
// still lowers a living counter after the handler is gone. Every value
// counts as set by its low 32 bits.
class TSampleLoadCounters : public TReferenceCountable {
 public:
  bool DeleteInGuiThread() const override { return false; }

  static bool IsSet(const std::atomic<int64_t>& value) { return static_cast<uint32_t>(value.load()) != 0; }

  // Loads in the "FILE" role or in the caller.
  std::atomic<int64_t> mLoading{0};
  // Cleared before a load starts, set by the reader once it took the sample.
  std::atomic<int64_t> mLoadStarted{0};
  // Loads in the "FILE Preload" role.
  std::atomic<int64_t> mPrehearing{0};
  // Raised while an abort waits; readers poll them and stop.
  std::atomic<int64_t> mAbortLoading{0};
  std::atomic<int64_t> mAbortPrehearing{0};
};

// Where a load takes its import options from.
enum TLoadMode : int {
  kLoadWithStoredOptions,   // the stored defaults, copied into the handler first
  kLoadWithHandlerOptions,  // the handler's as they are (an option dialog set them)
  kLoadAskingOptions,       // an option dialog where the kind has one; it repeats the load
};

// How one load goes. `mMode` says whose import options it takes; `mAsync`
// reads a sample in a thread of its own; `mTrackChain` loads a device
// chain into the selected track. `mRestoresHostState` marks the plug-in
// host's saved state: an instrument archive, opened without a guess at
// its kind, that is no user's file (no name or preset taken from the file
// name, no pre-listening).
struct TLoadOptions {
  TLoadMode mMode = kLoadWithStoredOptions;
  bool mAsync = false;
  bool mTrackChain = false;
  bool mRestoresHostState = false;
};

// The one object through which documents of every kind are loaded and
// saved. One per plug-in instance; it listens to the application's events
// for the automatic backup. Loaders run in the GUI role; samples are read
// in the caller or in a thread per load.
class TFileHandler : public TSingleton<TFileHandler>, public TApplicationEventListener {
 public:
  // Reads a file into a sample; the readers of audio and raw data.
  using TSampleReader = std::function<bool(const TDirectory& folder, const TString& fileName, TSample& sample)>;
  // The abort's wait: the clock in milliseconds and the pause of one step.
  using TWaitClock = std::function<uint64_t()>;
  using TWaitPause = std::function<void(int milliseconds)>;

  // What one sample load reads while it runs: taken from the handler when
  // the load starts, so a loading thread the handler gave up on reads no
  // field of the handler.
  struct TSampleLoadContext {
    // For the tools' importers only, which run in the caller.
    TFileHandler* mpHandler = nullptr;
    TPtr<TSampleLoadCounters> mpCounters;
    TPtr<TPreviewState> mpPreviewState;
    TSampleReader mAudioReader;
    TSampleReader mRawReader;
    TWaitClock mClock;
    TWaitPause mPause;
    bool mInLoadingThread = false;
    bool mImportLoops = true;
    bool mAutoGuessBeatSync = true;
    int32_t mRawBits = 2;
    int32_t mRawRate = 9;
    int32_t mSkipHeaderBytes = 0;
    bool mBigEndian = false;
    int32_t mLinesPerBeat = 4;
    int32_t mProcessorCount = 1;
    int32_t mLastShownPercentage = -1;
    uint64_t mThrottleStart = 0;
    uint64_t mPrehearPlaybackStart = 0;
  };

  // What a loading thread is handed; the thread owns and frees it.
  struct TSampleLoadRequest {
    TPtr<TSampleLoadCounters> mpCounters;
    TThreadRole mRole;
    TDirectory mFolder;
    TString mFileName;
    TPtr<TSample> mpSample;
    TSampleLoadContext mContext;
  };

  // One wait period of the aborts; the third one gives up.
  static constexpr uint64_t kAbortPeriodMs = 2000;
  static constexpr int kAbortStepMs = 5;

  TFileHandler();
  ~TFileHandler() override;

  // ---- sample loading

  // Loads the file into the sample, in a thread of its own with `async`
  // (prehearing when the sample is the prehear instrument's), else here.
  bool QueueSampleLoad(const TDirectory& folder, const TString& fileName, TSample& sample, bool async);
  // By the file's sample type: audio, raw data or a registered importer.
  bool LoadSampleByType(const TDirectory& folder, const TString& fileName, TSample& sample);
  bool PrehearSampleFile(const TDirectory& folder, const TString& fileName);
  // Reads the file silently into the second prehear instrument.
  bool LoadSecondPrehearSample(const TDirectory& folder, const TString& fileName);

  bool IsLoadingSample() const { return TSampleLoadCounters::IsSet(mpCounters->mLoading); }
  bool IsPrehearingSample() const { return TSampleLoadCounters::IsSet(mpCounters->mPrehearing); }
  // Stop the running loads of one kind and wait for them; true when none
  // runs any more.
  bool AbortSampleLoading();
  bool AbortSamplePrehearing();

  // The readers of audio files and raw data, here in the caller.
  bool LoadSampleFile(const TDirectory& folder, const TString& fileName, TSample& sample);
  bool LoadRawSampleFile(const TDirectory& folder, const TString& fileName, TSample& sample);

  // ---- the sample readers (FileHandlerSampleLoading.cpp), on a load's own context
  TSampleLoadContext MakeSampleLoadContext(bool inLoadingThread) const;
  static bool ReadSampleByType(TSampleLoadContext& context, const TDirectory& folder, const TString& fileName,
                               TSample& sample);
  static bool ReadAudioSampleFile(TSampleLoadContext& context, const TDirectory& folder, const TString& fileName,
                                  TSample& sample);
  static bool ReadRawSampleFile(TSampleLoadContext& context, const TDirectory& folder, const TString& fileName,
                                TSample& sample);
  // The pause of a threaded load after `elapsedMs` of reading: 0 yields.
  static int SampleLoadPauseMs(uint64_t elapsedMs, int32_t processorCount);
  // 8000 for values outside the table.
  static int32_t RawSampleRate(int32_t rateValue);
  // Tests put their own readers here (null gives the plain seam back).
  void SetSampleReaders(const TSampleReader& audioReader, const TSampleReader& rawReader);
  // Tests drive the abort's wait, the loads' pauses and the backup timer
  // without real time; the backup timer restarts on the new clock.
  void SetWaitClock(const TWaitClock& clock, const TWaitPause& pause);

  const TPtr<TSampleLoadCounters>& Counters() const { return mpCounters; }
  int32_t LastShownPercentage() const { return mLastShownPercentage; }

  // ---- import options of the next load

  TWavImportPrefs& WavImportPrefs() const { return *mpWavImportPrefs; }
  TRawSampleImportPrefs& RawSampleImportPrefs() const { return *mpRawSampleImportPrefs; }
  TDeviceChainImportPrefs& DeviceChainImportPrefs() const { return *mpDeviceChainImportPrefs; }
  TMidiImportPrefs& MidiImportPrefs() const { return *mpMidiImportPrefs; }
  void SetWavImportPrefs(const TWavImportPrefs& prefs) { mpWavImportPrefs->Assign(prefs); }
  void SetRawSampleImportPrefs(const TRawSampleImportPrefs& prefs) { mpRawSampleImportPrefs->Assign(prefs); }
  void SetDeviceChainImportPrefs(const TDeviceChainImportPrefs& prefs) { mpDeviceChainImportPrefs->Assign(prefs); }
  void SetMidiImportPrefs(const TMidiImportPrefs& prefs) { mpMidiImportPrefs->Assign(prefs); }

  // ---- putting loaded documents in place (GUI role)

  // Makes the song the current one after a load (null: the load failed).
  void ActivateLoadedSong(TVelmoraSong* song, const TDirectory& folder, const TString& name, bool full);
  // Imports through the first matching hook of the scripting tools.
  bool ImportWithFileImportHook(TFileKind kind, const TDirectory& folder, const TString& name);
  void PlaceLoadedTrackDeviceChain(TFilterDeviceContainer& loaded, TTrack& track, const TDirectory& folder,
                                   const TString& name);
  void PlaceLoadedSampleDeviceChain(TFilterDeviceContainer& loaded, TVelmoraInstrument& instrument,
                                    const TDirectory& folder, const TString& name);
  // Into the selected track's chain, else the selected instrument's; throws
  // without a selection.
  void PlaceLoadedChainIntoSelection(TFilterDeviceContainer& loaded, bool intoTrack, const TDirectory& folder,
                                     const TString& name);

  // ---- loading every kind, zipped instruments and songs, validation (GUI
  // role; the host's thread when it restores a chunk)

  // kFileKindDetect detects the kind.
  bool Load(const TDirectory& folder, const TString& fileName, TFileKind kind, const TLoadOptions& options);
  bool LoadSongOfType(const TDirectory& folder, const TString& fileName, int type);
  bool LoadInstrumentOfType(const TDirectory& folder, const TString& fileName, int type);
  // The selected instrument as an instrument file.
  bool SaveInstrument(const TDirectory& folder, const TString& fileName);
  // The selected instrument as an instrument file at the path of a memory
  // file (TMemoryFile), with every intermediate file in memory too: needs
  // no disk space. Not validated, and the instrument keeps its file name.
  bool SaveInstrumentToMemoryFile(const TString& path);
  // Into a new instrument that replaces the selected one.
  bool LoadZippedInstrument(const TDirectory& folder, const TString& fileName,
                            const TLoadOptions& options = TLoadOptions());
  bool SaveSongFile(const TDirectory& folder, const TString& name);
  bool LoadSongFile(const TDirectory& folder, const TString& name);
  // A Standard MIDI File into a new song, with the handler's MIDI import
  // options; a refusal is shown and no song is activated.
  bool ImportMidiFile(const TDirectory& folder, const TString& fileName);
  // An Impulse Tracker module into a new song; a refusal shows its text
  // and activates no song (ItModule.cpp).
  bool ImportItModule(const TDirectory& folder, const TString& fileName);
  // A FastTracker 2 module into a new song; a refusal is shown and no song
  // is activated (XmModule.cpp).
  bool ImportXmModule(const TDirectory& folder, const TString& fileName);
  // A FastTracker 2 instrument into the selected instrument slot; a
  // refusal is shown and nothing changes.
  bool ImportXiInstrument(const TDirectory& folder, const TString& fileName);
  // An Amiga module into a new song; a failure is shown and no song is
  // activated (ModModule.cpp).
  bool ImportModModule(const TDirectory& folder, const TString& fileName);
  // Tests a zipped or plain XML document; false after its own message. A
  // zip without a document throws.
  bool ValidateDocument(const TString& path);
  // Restarts the backup timer and drops a put-off backup; every song save
  // calls it.
  void ResetBackupTimer();
  // The song the last song file load built, until the application takes
  // it as its current song.
  TVelmoraSong* LoadedSong() const;

  // ---- device chain, modulation set and phrase files (DeviceChainFiles.cpp;
  // GUI role). Each reports its own failure and answers false.

  // Into the selected track's chain, else the selected sample chain.
  bool LoadDeviceChain(const TDirectory& folder, const TString& fileName, bool intoTrack);
  bool LoadModulationSet(const TDirectory& folder, const TString& fileName);
  bool SaveTrackDeviceChain(const TDirectory& folder, const TString& fileName);
  bool SaveSelectedDeviceChain(const TDirectory& folder, const TString& fileName);
  bool SaveDeviceChain(TFilterDeviceContainer& chain, const TDirectory& folder, const TString& fileName);
  bool SaveModulationSet(const TDirectory& folder, const TString& fileName);
  // Into the selected instrument's selected phrase, named after the file.
  bool LoadPhrase(const TDirectory& folder, const TString& fileName);
  bool SavePhrase(const TDirectory& folder, const TString& fileName);

  // ---- the older binary files (LegacyBinaryFiles.cpp; GUI role). Each
  // reports its own failure and answers false.

  // Into a new song that becomes the current one (LegacySongImport.cpp);
  // on failure the current song stays.
  bool ImportLegacySong(const TDirectory& folder, const TString& fileName);
  // Into a new instrument that replaces the selected one.
  bool ImportLegacyInstrument(const TDirectory& folder, const TString& fileName);
  // Into the selected track's chain, else the selected sample chain.
  bool ImportLegacyDeviceChain(const TDirectory& folder, const TString& fileName, bool intoTrack);

  // ---- samples and multi-sample files (FileHandlerSamples.cpp; GUI role)

  // The song's selected sample as FLAC when the name asks for it and FLAC
  // holds the data, else as WAV. False without a selected sample.
  bool SaveSample(const TDirectory& folder, const TString& fileName);
  // The path SaveSample writes for the name; empty without a selected
  // sample that holds data.
  TString SampleSavePath(const TDirectory& folder, const TString& fileName) const;
  // "Save Sample As...": asks for the path, then saves; `skip` does nothing.
  void SaveSampleAsFromDialog(bool skip, int unused);
  // The selected instrument's keyzones with a folder of their samples.
  bool ExportSfz(const TDirectory& folder, const TString& fileName);
  // Replaces every sample of the selected instrument by the file's regions.
  bool LoadMultiSampleFile(const TDirectory& folder, const TString& fileName);

  // ---- theme files (ThemeFiles.cpp; GUI role)

  // Into the skin's colours; false, with the reason shown, for a file that
  // holds none.
  bool LoadThemeFile(const TDirectory& folder, const TString& fileName);

  // ---- application events

  // Frame and idle events check whether a backup is due; lets the later
  // listeners have every event.
  bool HandleApplicationEvent(const TApplicationEvent& event) override;

  // ---- automatic backups (FileHandlerBackups.cpp; GUI role)

  // Saves one numbered backup of the current song when the preferences ask
  // for it and the song changed since the last one.
  void SaveBackupSong();
  // Where the current song's backups go and how many are kept (at least 1).
  struct TBackupPlace {
    TDirectory mFolder;
    TString mName;
    int mKept = 1;
  };
  static TBackupPlace BackupPlaceOf(const TString& songFileName);
  // A due backup was put off while the song plays; checked every 10 s.
  bool IsBackupRetryPending() const { return mBackupRetry; }

 private:
  static uint32_t SampleLoadThread(void* data);
  // Ends a request: lowers its counter and frees it.
  static void FinishSampleLoadRequest(TSampleLoadRequest* request);

  bool AbortSampleLoads(bool prehearing);
  void PlaceLoadedDeviceChain(TFilterDeviceContainer& loaded, TFilterDeviceContainer& target,
                              const TDirectory& folder, const TString& name);

  // On the wait clock, so tests drive it without real time.
  uint64_t mBackupTimerStart = 0;
  bool mBackupRetry = false;
  TPtr<TWavImportPrefs> mpWavImportPrefs;
  TPtr<TRawSampleImportPrefs> mpRawSampleImportPrefs;
  TPtr<TDeviceChainImportPrefs> mpDeviceChainImportPrefs;
  TPtr<TMidiImportPrefs> mpMidiImportPrefs;
  int32_t mLastShownPercentage = -1;
  int32_t mBackupNestingCount = 0;
  TPtr<TSampleLoadCounters> mpCounters;

  TSampleReader mAudioReader;
  TSampleReader mRawReader;
  TWaitClock mWaitClock;
  TWaitPause mWaitPause;

  class TModelLink;
  std::unique_ptr<TModelLink> mpModelLink;

  // The sample branch of Load.
  bool LoadSample(const TDirectory& folder, const TString& fileName, TLoadMode mode, bool async);
  TPtr<TVelmoraSong> mpLoadedSong;
};

// Process start and end of file handling: the per-instance factories,
// preferences and handler.
void FileHandlingModuleInit();
void FileHandlingModuleExit();

// Tells the GUI role that a loading thread crashed.
class TFileHandlerShowSeriousErrorCommand : public TCommand {
 public:
  void Execute() override;
};
void PostFileHandlerShowSeriousError();

// ---- names and folders of saved files

// False, with the reason shown, for the program's own folders and below.
bool CanSaveIntoDirectory(const TDirectory& folder);
// A file name made from a document name, valid on every system.
TString MakePortableFileName(const TString& name);

// ---- instrument loads

// Completes the load of a freshly read instrument: default set and chain,
// modified flags, the replacement at the index, and for a user's file (not
// the host's state) its name, preset and preview.
void FinishInstrumentLoad(TVelmoraInstrument& instrument, int index, const TDirectory& folder, const TString& fileName,
                          const TLoadOptions& options);
// The modulation sets and sample FX chains (0 or 1) a loaded instrument
// gets when it has none; the plug-in sets both to 1 at its process start.
int DefaultModulationSetCount();
int DefaultSampleEffectChainCount();
void SetDefaultInstrumentPartCounts(int modulationSets, int sampleEffectChains);
// Matches no song, chain, instrument or skin wildcard, and reads as audio.
bool IsPlainSampleFile(const TString& fileName);

// ---- putting loaded documents in place

// A new song to load into, after the old song's dialogs, MIDI and player
// were quieted.
TPtr<TVelmoraSong> NewSongForLoading();
void PlaceLoadedModulationSet(TSampleModulationSet& loaded, TVelmoraInstrument& instrument, const TDirectory& folder,
                              const TString& name);
// Into the selected phrase (phrase 0, made when there is none); the selected
// mapping takes the loaded phrase's loop.
void PlaceLoadedPhrase(TInstrumentPhrase& loaded, TVelmoraInstrument& instrument, const TDirectory& folder,
                       const TString& name);
void PlaceLoadedKeyzones(TInstrumentSampleGenerator& generator, const TDirectory& folder, const TString& name);
// The loaded file becomes the node's selected preset.
void SelectPresetOfLoadedFile(TPresetDocumentNode& node, const TDirectory& folder, const TString& name);

// Tells which devices of a chain are plug-ins that failed to open: their
// plug-in's name, empty for every other device. The plug-in device installs
// it; without one no device is reported.
using TMissingPluginNameQuery = TString (*)(const class TFilterDevice& device);
void SetMissingPluginNameQuery(TMissingPluginNameQuery query);
// Shows "Missing plugins" with the names of the chain's devices whose
// plug-ins failed to open, when there are any.
void ReportMissingPlugins(const TFilterDeviceContainer& chain);

}  // namespace velmora
