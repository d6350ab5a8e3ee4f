#include "hosting/api/AudioPlugin.h"

#include <algorithm>
#include <thread>

#include "audio_io/BufferOperations.h"
#include "audio_io/SampleConversion.h"
#include "foundation/system/Log.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "hosting/api/PluginLabels.h"

namespace velmora {

namespace {

// Each plug-in instance has a host of its own.
int32_t HostSlot() {
  static const int32_t sSlot = AllocateGlobalSlot();
  return sSlot;
}

TAudioPluginHostAccess* CurrentHost() {
  return static_cast<TAudioPluginHostAccess*>(GetGlobalSlot(HostSlot()));
}

// A host is asked only about its architectures.
TAudioPluginHostAccess* HostOfArchitecture(int architecture) {
  return architecture >= 0 && architecture < kPluginArchitectureCount ? CurrentHost() : nullptr;
}

// The audio thread and its workers hand notices to the GUI role instead of
// running observers, which lock and allocate.
bool IsAudioSide() {
  TThreadManager* pManager = TThreadManager::Instance();
  return pManager &&
         (pManager->CurrentRole() == kThreadRoleAudio || pManager->IsAudioSlaveThread());
}

// Status bytes of the channel messages.
enum TMidiStatus : int {
  kMidiNoteOff = 0x80,
  kMidiNoteOn = 0x90,
  kMidiPolyPressure = 0xA0,
  kMidiController = 0xB0,
  kMidiProgramChange = 0xC0,
  kMidiChannelPressure = 0xD0,
  kMidiPitchBend = 0xE0
};

// The channel stays in the low nibble, as on the MIDI outputs: stored
// channels of older instruments can be -1 and must not change the kind.
constexpr int ChannelStatus(TMidiStatus kind, int channel) { return kind | (channel & 0x0F); }

constexpr int kAllSoundOffController = 120;
constexpr int kAllNotesOffController = 123;

}  // namespace

void ValueToText(const TPluginWindowPosition& value, TString& text) {
  text = IntPairToString(value.mX, value.mY);
}

bool TextToValue(const TString& text, TPluginWindowPosition& value) {
  return StringToIntPair(value.mX, value.mY, text);
}

// Carries the audio side's notices to the GUI role; keeps the plug-in alive
// until it ran.
class TAudioPlugin::TNoticeCommand : public TCommand {
 public:
  explicit TNoticeCommand(TAudioPlugin* plugin) : mpPlugin(plugin) { mpPlugin->AddReference(); }
  ~TNoticeCommand() override { mpPlugin->ReleaseReference(); }
  void Execute() override { mpPlugin->DeliverAudioNotices(); }

 private:
  TAudioPlugin* mpPlugin;
};

TAudioPlugin::TAudioPlugin()
    : TObserver(kThreadRoleNone), mpAutomation(new TAudioPluginAutomatedObservable()) {}

TAudioPlugin::~TAudioPlugin() { delete mpParameterCache.load(); }

// ---- loading and switching

bool TAudioPlugin::Load(const TString& path, const TString& shellPluginId,
                        const TAudioPluginCacheEntry* cacheEntry, int loadMode, int sampleRate,
                        int blockSize) {
  mPluginPath = path;
  mShellPluginId = shellPluginId;
  mLoadMode = loadMode;
  mRequestedSampleRate = sampleRate;
  mRequestedBlockSize = blockSize;
  if (cacheEntry) {
    mNeedsStaticProcessingBuffer = cacheEntry->mOptions.mNeedsStaticProcessingBuffer;
    mAutoSuspendingEnabled = cacheEntry->mOptions.mEnableAutoSuspending;
    mSupportsMultiProcessors = cacheEntry->mOptions.mSupportsMultiProcessors;
    mBankFolder = cacheEntry->mDescription.mBankPath;
    mPresetFolder = cacheEntry->mDescription.mPresetPath;
  }
  mInstantiated = Instantiate(path, shellPluginId, loadMode);
  if (!mInstantiated) {
    return false;
  }
  // A shell only lists its sub-plug-ins: its own settings mean nothing.
  if (ShellPluginIds().IsEmpty()) {
    if (IsSynth()) {
      mAutoSuspendingEnabled = false;
    }
    mLatency = Latency();
  }
  return true;
}

void TAudioPlugin::Unload() {
  Release();
  mInstantiated = false;
}

void TAudioPlugin::SetActive(bool on) {
  if (on) {
    SetMainsActive(true);
    mActive = true;
    mProcessing.store(1);
    UpdateLatency();
    return;
  }
  // Blocks that start now skip the plug-in; one that passed the switch
  // already finishes first. It lasts one block at most.
  mProcessing.store(0);
  while (mRunningBlocks.load() != 0) {
    std::this_thread::yield();
  }
  SetMainsActive(false);
  mActive = false;
}

void TAudioPlugin::ChangeSampleRate(int rate) {
  if (rate == mSampleRate) {
    return;
  }
  mSampleRate = rate;
  SetSampleRate(rate);
  UpdateLatency();
}

int TAudioPlugin::EffectiveBlockSize() const {
  return mNeedsStaticProcessingBuffer ? kStaticProcessingBlockSize : mRequestedBlockSize;
}

void TAudioPlugin::UpdateBlockSize(int requested) {
  if (requested != -1) {
    mRequestedBlockSize = requested;
  }
  // A size that was never requested (or a broken one) is not passed on.
  const int size = EffectiveBlockSize();
  if (size > 0 && size != mBlockSize) {
    mBlockSize = size;
    SetBlockSize(size);
  }
}

void TAudioPlugin::ProcessBlock(const float* const* inputs, float* const* outputs,
                                const TAudioTimeInfo& timeInfo, int frames) {
  mTimeInfo = timeInfo;
  if (mProcessing.load() == 1) {
    // Counted running before the second look: a switch-off that cleared
    // the flag in between waits for this block or is seen here.
    mRunningBlocks.fetch_add(1);
    if (mProcessing.load() == 1) {
      PrepareProcess();
      if (HasPendingMidi()) {
        SendPendingMidi(frames);
      }
      Process(inputs, outputs, frames);
      mRunningBlocks.fetch_sub(1);
      return;
    }
    mRunningBlocks.fetch_sub(1);
  }
  if (CanReplaceUnlessSynth()) {
    return;
  }
  ClearOutputs(outputs, frames);
}

void TAudioPlugin::ClearOutputs(float* const* outputs, int frames) const {
  int buffer = 0;
  for (int bus = 0; bus < NumOutputs(); ++bus) {
    for (int channel = 0; channel < OutputChannelCount(bus); ++channel) {
      if (float* output = outputs[buffer++]) {
        ZeroFloatBuffer(output, frames);
      }
    }
  }
}

// ---- parameters

TAudioPlugin::TParameterCache::TParameterCache(int count)
    : mCount(count), mpValues(new std::atomic<float>[size_t(count)]) {}

// Counted before the pointer is read: a grow that swapped the pointer and
// then sees no user knows that nobody still holds the old block.
class TAudioPlugin::TParameterCacheUse {
 public:
  explicit TParameterCacheUse(const TAudioPlugin& plugin) : mUsers(plugin.mParameterCacheUsers) {
    mUsers.fetch_add(1);
    mpCache = plugin.mpParameterCache.load();
  }
  ~TParameterCacheUse() { mUsers.fetch_sub(1); }
  TParameterCacheUse(const TParameterCacheUse&) = delete;
  TParameterCacheUse& operator=(const TParameterCacheUse&) = delete;

  int Count() const { return mpCache ? mpCache->mCount : 0; }
  std::atomic<float>* Slot(int index) const {
    return index >= 0 && index < Count() ? &mpCache->mpValues[size_t(index)] : nullptr;
  }

 private:
  std::atomic<int>& mUsers;
  TParameterCache* mpCache = nullptr;
};

int TAudioPlugin::CachedParameterCount() const { return TParameterCacheUse(*this).Count(); }

float TAudioPlugin::CachedParameterValue(int index) const {
  const TParameterCacheUse cache(*this);
  const std::atomic<float>* pSlot = cache.Slot(index);
  return pSlot ? pSlot->load(std::memory_order_relaxed) : 0.0f;
}

float TAudioPlugin::CachedOrPluginParameterValue(int index) const {
  const int cached = CachedParameterCount();
  if (cached == 0 || index < cached) {
    return CachedParameterValue(index);
  }
  return index < NumParameters() ? GetParameterValue(index) : 0.0f;
}

bool TAudioPlugin::StoreCachedParameter(int index, float value) {
  const TParameterCacheUse cache(*this);
  std::atomic<float>* pSlot = cache.Slot(index);
  if (pSlot) {
    pSlot->store(value, std::memory_order_relaxed);
  }
  return pSlot != nullptr;
}

void TAudioPlugin::SetParameterAndNotify(int index, float value) {
  if (index < 0 || index >= NumParameters()) {
    return;
  }
  StoreCachedParameter(index, value);
  SetParameterValue(index, value);
  AnnounceChange(index, value);
}

void TAudioPlugin::OnParameterAutomated(int index, float value) {
  // A plug-in that grew is heard before the cache follows it.
  if (StoreCachedParameter(index, value) || (index >= 0 && index < NumParameters())) {
    AnnounceChange(index, value);
  }
}

void TAudioPlugin::GrowParameterCache(int count, bool readNewValues) {
  TParameterCache* pOld = mpParameterCache.load();
  const int oldCount = pOld ? pOld->mCount : 0;
  if (count <= oldCount) {
    return;
  }
  auto pNew = std::make_unique<TParameterCache>(count);
  for (int i = 0; i < count; ++i) {
    float value = 0.0f;
    if (i < oldCount) {
      value = pOld->mpValues[size_t(i)].load(std::memory_order_relaxed);
    } else if (readNewValues) {
      value = GetParameterValue(i);
    }
    pNew->mpValues[size_t(i)].store(value, std::memory_order_relaxed);
  }
  mpParameterCache.store(pNew.release());
  // Users hold it for a few loads and stores. A value stored in the old
  // block meanwhile is missing from the cache only: the plug-in has it and
  // the next refresh reads it back.
  while (mParameterCacheUsers.load() != 0) {
    std::this_thread::yield();
  }
  delete pOld;
}

void TAudioPlugin::FollowParameterCount() { GrowParameterCache(NumParameters(), true); }

void TAudioPlugin::AnnounceChange(int index, float value) {
  Announce(mCurrentProgram, index, value);
  if (mActive.load()) {
    UpdateLatency();
  }
}

void TAudioPlugin::Announce(int program, int index, float value) {
  if (IsAudioSide()) {
    // A full queue drops the notice; the value is cached all the same.
    if (mAudioNotices.Push({program, index, value})) {
      PostAudioNotices();
    }
    return;
  }
  if (mpAutomation->HasObservers()) {
    TPtr<TAudioPluginAutomatedObservable> pNotice(
        new TAudioPluginAutomatedObservable(program, index, value));
    pNotice->FireAfter(*mpAutomation);
  }
}

void TAudioPlugin::PostAudioNotices() {
  if (mNoticesPosted.exchange(true)) {
    return;
  }
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  auto* pCommand = pCommunicator ? new TNoticeCommand(this) : nullptr;
  if (!pCommand) {
    // Left queued for the next notice that finds a way.
    mNoticesPosted = false;
    return;
  }
  pCommunicator->PostCommand(kThreadRoleGui, pCommand);
}

void TAudioPlugin::DeliverAudioNotices() {
  mNoticesPosted = false;
  TAutomationNotice notice;
  while (mAudioNotices.Pop(notice)) {
    Announce(notice.mProgram, notice.mIndex, notice.mValue);
  }
  if (mLatencyNoticePending.exchange(false)) {
    NotifyLatencyChanged();
  }
}

void TAudioPlugin::RefreshParameterCache() {
  GrowParameterCache(NumParameters(), false);
  const int count = std::min(NumParameters(), CachedParameterCount());
  const bool observed = mpAutomation->HasObservers();
  const int program = observed ? CurrentProgram() : 0;
  for (int i = 0; i < count; ++i) {
    const float value = GetParameterValue(i);
    const bool changed = value != CachedParameterValue(i);
    StoreCachedParameter(i, value);
    if (observed && changed) {
      Announce(program, i, value);
    }
  }
  CheckProgramChanged();
  mParametersChanged.NotifyChange();
  UpdateLatency();
}

void TAudioPlugin::RandomizeParameters() {
  std::atomic<uint32_t>& state = SharedRandomState();
  for (int i = 0; i < NumParameters(); ++i) {
    const uint32_t next = NextSharedRandomState(state.load(std::memory_order_relaxed));
    state.store(next, std::memory_order_relaxed);
    const float random = float(double(next) / 2147483648.0);
    const float value = 0.9f * CachedParameterValue(i) + 0.1f * random;
    SetParameterAndNotify(i, std::clamp(value, 0.0f, 1.0f));
  }
}

// ---- programs

void TAudioPlugin::ChangeProgram(int index, bool force) {
  if (index < 0 || index >= NumPrograms()) {
    return;
  }
  mCurrentProgram = index;
  if (!force && CurrentProgram() == index) {
    return;
  }
  SetProgram(index);
  mCurrentProgram = CurrentProgram();
}

void TAudioPlugin::CheckProgramChanged() {
  const int program = CurrentProgram();
  if (program != mCurrentProgram) {
    mCurrentProgram = program;
    mProgramChanged.NotifyChange();
  }
}

void TAudioPlugin::SetCurrentProgramNameIfChanged(const TString& name) {
  if (CurrentProgramName() != name) {
    SetCurrentProgramName(name);
  }
}

// ---- folders

TDirectory TAudioPlugin::PresetFolderOrDefault() const {
  return !mPresetFolder.IsEmpty() && mPresetFolder.Exists() ? mPresetFolder : PresetFolder();
}

TDirectory TAudioPlugin::BankFolderOrDefault() const {
  return !mBankFolder.IsEmpty() && mBankFolder.Exists() ? mBankFolder : BankFolder();
}

void TAudioPlugin::StorePresetFolder(const TDirectory& folder) {
  StoreFolder(mPresetFolder, folder, true);
}

void TAudioPlugin::StoreBankFolder(const TDirectory& folder) {
  StoreFolder(mBankFolder, folder, false);
}

TString TAudioPlugin::DevicePath() const {
  return IsSynth() ? PluginGeneratorDevicePath(PluginType()) : PluginEffectDevicePath(PluginType());
}

void TAudioPlugin::StoreFolder(TDirectory& stored, const TDirectory& folder, bool preset) {
  if (folder.IsEmpty() || IsSameDirectory(folder, stored)) {
    return;
  }
  stored = folder;
  const TString devicePath = DevicePath();
  const TString name = Name();
  TAudioPluginCacheEntry entry;
  if (LookupPluginByDeviceName(devicePath, name, entry)) {
    (preset ? entry.mDescription.mPresetPath : entry.mDescription.mBankPath) = folder;
    UpdateCachedPlugin(devicePath, name, entry);
  }
}

// ---- processing options

void TAudioPlugin::SetEnforceStereoBusRouting() {
  if (!mEnforceStereoBusRouting) {
    mEnforceStereoBusRouting = true;
    NotifyEnforceStereoBusRouting();
  }
}

void TAudioPlugin::SetNeedsStaticProcessingBuffer(bool on) {
  if (on != mNeedsStaticProcessingBuffer) {
    mNeedsStaticProcessingBuffer = on;
    NotifyNeedsStaticProcessingBuffer(on);
  }
  if (mBlockSize != 0) {
    UpdateBlockSize(-1);
  }
}

void TAudioPlugin::SetAutoSuspendingEnabled(bool on) {
  if (on != mAutoSuspendingEnabled) {
    mAutoSuspendingEnabled = on;
    NotifyAutoSuspending(on);
  }
}

void TAudioPlugin::SetSupportsMultiProcessors(bool on) {
  if (on != mSupportsMultiProcessors) {
    mSupportsMultiProcessors = on;
    NotifySupportsMultiProcessors(on);
  }
}

// ---- latency

void TAudioPlugin::UpdateLatency() {
  const int latency = std::max(Latency(), 0);
  if (latency != mLatency.load()) {
    mLatency = latency;
    NotifyLatencyChanged();
  }
}

void TAudioPlugin::NotifyLatencyChanged() {
  if (IsAudioSide()) {
    mLatencyNoticePending = true;
    PostAudioNotices();
    return;
  }
  if (mInstantiated.load()) {
    mLatencyChanged.NotifyChange();
  }
}

void TAudioPlugin::SetOwnerLocation(int trackIndex, int instrumentIndex) {
  if (trackIndex == mOwnerTrackIndex && instrumentIndex == mOwnerInstrumentIndex) {
    return;
  }
  mOwnerTrackIndex = trackIndex;
  mOwnerInstrumentIndex = instrumentIndex;
  NotifyOwnerLocation();
}

void TAudioPlugin::NotifyBusSetupChanged() {
  TLog::Log("Audio Plugins", "Plugin '%s' requested bus setup changes...", Name().CString());
  mBusSetupChanged.NotifyChange();
}

// ---- MIDI

void TAudioPlugin::SendNoteOn(int channel, int note, int velocity, int frameOffset,
                              bool fromSequencer) {
  QueueMidiEvent(ChannelStatus(kMidiNoteOn, channel), note, velocity, frameOffset, fromSequencer);
}

void TAudioPlugin::SendNoteOff(int channel, int note, int frameOffset, bool fromSequencer) {
  QueueMidiEvent(ChannelStatus(kMidiNoteOff, channel), note, 0, frameOffset, fromSequencer);
}

void TAudioPlugin::SendAllNotesOff(int channel, int frameOffset) {
  QueueMidiEvent(ChannelStatus(kMidiController, channel), kAllNotesOffController, 0, frameOffset,
                 true);
}

void TAudioPlugin::SendAllSoundOff(int channel, int frameOffset) {
  QueueMidiEvent(ChannelStatus(kMidiController, channel), kAllSoundOffController, 0, frameOffset,
                 true);
}

void TAudioPlugin::SendPolyPressure(int channel, int note, int pressure, int frameOffset,
                                    bool fromSequencer) {
  QueueMidiEvent(ChannelStatus(kMidiPolyPressure, channel), note, pressure, frameOffset,
                 fromSequencer);
}

void TAudioPlugin::SendController(int channel, int controller, int value, int frameOffset,
                                  bool fromSequencer) {
  QueueMidiEvent(ChannelStatus(kMidiController, channel), controller, value, frameOffset,
                 fromSequencer);
}

void TAudioPlugin::SendProgramChange(int channel, int program, int frameOffset,
                                     bool fromSequencer) {
  QueueMidiEvent(ChannelStatus(kMidiProgramChange, channel), program, 0, frameOffset,
                 fromSequencer);
}

void TAudioPlugin::SendChannelPressure(int channel, int pressure, int frameOffset,
                                       bool fromSequencer) {
  QueueMidiEvent(ChannelStatus(kMidiChannelPressure, channel), pressure, 0, frameOffset,
                 fromSequencer);
}

void TAudioPlugin::SendPitchBend(int channel, int low, int high, int frameOffset,
                                 bool fromSequencer) {
  QueueMidiEvent(ChannelStatus(kMidiPitchBend, channel), low, high, frameOffset, fromSequencer);
}

// ---- the host seam

void InstallAudioPluginHost(TAudioPluginHostAccess* host) { SetGlobalSlot(HostSlot(), host); }

TAudioPluginHostAccess* InstalledAudioPluginHost() { return CurrentHost(); }

TPtr<TAudioPlugin> CreatePluginInstance(int architecture, const TString& identifier, int sampleRate,
                                        int blockSize) {
  TAudioPluginHostAccess* pHost = HostOfArchitecture(architecture);
  return pHost ? pHost->CreatePluginInstance(architecture, identifier, sampleRate, blockSize)
               : TPtr<TAudioPlugin>();
}

TAudioPluginHostAccess::TEntryList EffectPlugins(int architecture) {
  TAudioPluginHostAccess* pHost = HostOfArchitecture(architecture);
  return pHost ? pHost->EffectPlugins(architecture) : TAudioPluginHostAccess::TEntryList();
}

TAudioPluginHostAccess::TEntryList InstrumentPlugins(int architecture) {
  TAudioPluginHostAccess* pHost = HostOfArchitecture(architecture);
  return pHost ? pHost->InstrumentPlugins(architecture) : TAudioPluginHostAccess::TEntryList();
}

TObservableBang* EffectPluginsChangedObservable(int architecture) {
  TAudioPluginHostAccess* pHost = HostOfArchitecture(architecture);
  return pHost ? &pHost->EffectPluginsChangedObservable(architecture) : nullptr;
}

TObservableBang* InstrumentPluginsChangedObservable(int architecture) {
  TAudioPluginHostAccess* pHost = HostOfArchitecture(architecture);
  return pHost ? &pHost->InstrumentPluginsChangedObservable(architecture) : nullptr;
}

bool LookupPluginByDeviceName(const TString& devicePath, const TString& name,
                              TAudioPluginCacheEntry& entry) {
  TAudioPluginHostAccess* pHost = CurrentHost();
  return pHost && pHost->LookupPluginByDeviceName(devicePath, name, entry);
}

void UpdateCachedPlugin(const TString& devicePath, const TString& name,
                        const TAudioPluginCacheEntry& entry) {
  if (TAudioPluginHostAccess* pHost = CurrentHost()) {
    pHost->UpdateCachedPlugin(devicePath, name, entry);
  }
}

void UpdatePluginOptions(const TString& devicePath, const TAudioPluginCacheEntry& entry) {
  if (TAudioPluginHostAccess* pHost = CurrentHost()) {
    pHost->UpdatePluginOptions(devicePath, entry);
  }
}

void RestartAllPlugins() {
  if (TAudioPluginHostAccess* pHost = CurrentHost()) {
    pHost->RestartAllPlugins();
  }
}

bool PluginNeedsBridge(int architecture, const TString& path) {
  TAudioPluginHostAccess* pHost = CurrentHost();
  return pHost && pHost->NeedsBridge(architecture, path);
}

bool SetPluginDisplayName(const TString& devicePath, const TString& name, int nameKind,
                          const TString& text) {
  TAudioPluginHostAccess* pHost = CurrentHost();
  return pHost && pHost->SetPluginDisplayName(devicePath, name, nameKind, text);
}

bool SetPluginVisibility(const TString& devicePath, const TString& name, int state) {
  TAudioPluginHostAccess* pHost = CurrentHost();
  return pHost && pHost->SetPluginVisibility(devicePath, name, state);
}

bool SetPluginFavorite(const TString& devicePath, const TString& name, bool favorite,
                       const TString& favoriteName) {
  TAudioPluginHostAccess* pHost = CurrentHost();
  return pHost && pHost->SetPluginFavorite(devicePath, name, favorite, favoriteName);
}

// ---- the hosting switch and the device factory's hooks

namespace {

std::atomic<bool> sPluginHostOption{true};
std::atomic<TPluginDeviceHookRegistrar> spDeviceHookRegistrar{nullptr};

}  // namespace

void ClearPluginHostOptionFlag() { SetPluginHostOptionFlag(false); }

void SetPluginHostOptionFlag(bool on) { sPluginHostOption.store(on); }

bool PluginHostOptionFlag() { return sPluginHostOption.load(); }

void SetPluginDeviceHookRegistrar(TPluginDeviceHookRegistrar registrar) {
  spDeviceHookRegistrar.store(registrar);
}

TPluginDeviceHookRegistrar PluginDeviceHookRegistrar() { return spDeviceHookRegistrar.load(); }

}  // namespace velmora
