/*
 * Stands for a hosted plug-in in the document: creates the instance, mirrors its parameters as
 * device parameters and passes options, buses and activity on to it. A mirrored value that changes
 * is written to the plug-in, and automation or a program change reported by the plug-in comes back
 * into the mirror; two counters, one for each direction, keep such a change from echoing. The
 * audio side is a separate object, held by a lease while it is called and otherwise reached
 * through commands posted to the Audio role. A load empties the mirror at its start and rebuilds
 * it at its end, before the stored state is applied.
 */
#include "model/devices/AudioPluginDevice.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "audio_io/AudioIO.h"
#include "document/nodes/DocumentRoot.h"
#include "document/undo/ActionRecord.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadManager.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/editors/AudioPluginEditor.h"
#include "model/devices/Timeline.h"
#include "model/devices/TrackFilterDeviceChain.h"

namespace velmora {

namespace {

const char16_t kBlankPluginDeviceName[] = u"PlugInDevice";

// The base device gets a usable name while mPluginIdentifier and the display name members keep the
// empty text, which other methods test for.
TString NameOrBlankDeviceName(const TString& name) {
  return name.IsEmpty() ? TString(kBlankPluginDeviceName) : name;
}

// The internal name, counted from 0; what the user reads is the display name, set apart from it in
// RebuildParameters.
TString PluginParameterName(int index) { return TString(u"Parameter") + IntToString(index); }

// A steady clock, so that setting the system time neither cuts a wait short nor prolongs it.
double SteadyMilliseconds() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void SleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Used by Pause and WaitForSuspend in place of direct calls, so that SetWaitClock can replace time
// and sleeping together.
TAudioPluginDevice::TWaitClock gWaitClock = {&SteadyMilliseconds, &SleepMilliseconds};

// The names a plug-in gives the values of a parameter: its own list, else
// "Off" and "On" for a switch.
TList<TString> NamedPluginValues(const TAudioPluginParameterInfo& info) {
  if (!info.mValueNames.IsEmpty()) {
    return info.mValueNames;
  }
  TList<TString> names;
  if (info.mIsSwitch) {
    names.Append(ExpandProductMacros(TString(u"Off")));
    names.Append(ExpandProductMacros(TString(u"On")));
  }
  return names;
}

}  // namespace

// ---- parameter

TAudioPluginDeviceParameter::TAudioPluginDeviceParameter()
    : TAudioPluginDeviceParameter(TString(u"PlugInParameter"), 0.0f, kContinuousParameter) {}

// Plug-in parameters run from 0 to 1 whatever they mean, so the range is fixed here and just the
// default and the kind vary.
TAudioPluginDeviceParameter::TAudioPluginDeviceParameter(const TString& name, float defaultValue,
                                                         int valueKind)
    : TFilterDeviceParameter(name, TRange<float>{0.0f, 1.0f}, defaultValue, valueKind, 0,
                             kDeviceOnly) {
  UpdateElementName();
}

TAudioPluginDeviceParameter::~TAudioPluginDeviceParameter() = default;

// ---- value converter

TAudioPluginParameterValueConverter::TAudioPluginParameterValueConverter(
    const TPtr<TAudioPlugin>& plugin, int index)
    : TValueConverter<float>(TRange<float>{0.0f, 1.0f}, TString(), TString(), TString(u"%.3f"),
                             TString(u"%g")),
      mpPlugin(plugin),
      mIndex(index) {
  SetSteps(0.01f, 0.1f);
}

// A plug-in that shrank its parameter list is never asked past its end.
bool TAudioPluginParameterValueConverter::IsPluginParameter() const {
  return mIndex >= 0 && mIndex < mpPlugin->NumParameters();
}

TString TAudioPluginParameterValueConverter::ToString(float value,
                                                      const TRange<float>& range) const {
  if (!IsPluginParameter()) return TValueConverter<float>::ToString(value, range);
  TString text = mpPlugin->SupportsParameterTextConversion(mIndex)
                     ? mpPlugin->ParameterValueToText(mIndex, value)
                     : mpPlugin->ParameterDisplay(mIndex);
  return text + u" " + mpPlugin->ParameterName(mIndex).mUnitLabel;
}

bool TAudioPluginParameterValueConverter::FromString(float& value, const TString& text,
                                                     const TRange<float>& range) const {
  // Without text conversion the plug-in itself has to take the text, so parsing changes its
  // parameter as a side effect and the result is read back from the cache. When it refuses the
  // text, value stays untouched.
  if (!IsPluginParameter()) return TValueConverter<float>::FromString(value, text, range);
  if (mpPlugin->SupportsParameterTextConversion(mIndex)) {
    return mpPlugin->TextToParameterValue(mIndex, text, value);
  }
  if (!mpPlugin->SetParameterFromText(mIndex, text)) {
    return false;
  }
  value = mpPlugin->CachedParameterValue(mIndex);
  return true;
}

// ---- commands

// Holds the bound audio side while it is used: an unbind waits until no
// lease is left, so the side never dies under a call.
class TAudioPluginDevice::TPlayerDeviceLease {
 public:
  explicit TPlayerDeviceLease(const TAudioPluginDevice& device) : mUsers(device.mPlayerDeviceUsers) {
    // Counted before the load: an unbind that cleared the pointer after
    // this load sees the count and waits.
    mUsers.fetch_add(1);
    mpPlayer = device.mpPlayerDevice.load();
  }
  // The release pairs with the acquire load in WaitForPlayerDeviceUsers: what was done under the
  // lease is complete before the waiting thread goes on.
  ~TPlayerDeviceLease() { mUsers.fetch_sub(1, std::memory_order_release); }
  TPlayerDeviceLease(const TPlayerDeviceLease&) = delete;
  TPlayerDeviceLease& operator=(const TPlayerDeviceLease&) = delete;

  // A lease may be empty, so it has to be tested before either dereference below.
  explicit operator bool() const { return mpPlayer != nullptr; }
  TAudioPluginPlayerDevice* operator->() const { return mpPlayer; }
  TAudioPluginPlayerDevice& operator*() const { return *mpPlayer; }

 private:
  std::atomic<int64_t>& mUsers;
  TAudioPluginPlayerDevice* mpPlayer = nullptr;
};

// Binds the audio side in the GUI role, unless a later bind or unbind came.
class TAudioPluginDevice::TSetPlayerDeviceCommand : public TCommand {
 public:
  TSetPlayerDeviceCommand(TAudioPluginDevice* device, TAudioPluginPlayerDevice* playerDevice,
                          uint64_t generation)
      : mpDevice(device), mpPlayerDevice(playerDevice), mGeneration(generation) {}
  void Execute() override {
    TScopedLock bindLock(mpDevice->mPlayerDeviceBindLock);
    // Each bind or unbind through SetPlayerDevice raises the generation. If this command was
    // posted with 5 and the device now stands at 6, a newer decision has been made and the pointer
    // carried here may be dead, so nothing is stored.
    if (mpDevice->mPlayerDeviceGeneration == mGeneration) {
      mpDevice->mpPendingPlayerDevice = nullptr;
      mpDevice->mpPlayerDevice.store(mpPlayerDevice);
    }
  }

 private:
  TPtr<TAudioPluginDevice> mpDevice;
  TAudioPluginPlayerDevice* mpPlayerDevice;
  uint64_t mGeneration;
};

// Runs an operation on the audio side in the Audio role; the audio side is
// looked up there, so a side that unbound itself meanwhile is not reached.
class TAudioPluginDevice::TPlayerDeviceCommand : public TCommand {
 public:
  using TOperation = void (*)(TAudioPluginPlayerDevice&, int, bool);
  // The operation is a plain function pointer, so lambdas given to it cannot capture; whatever
  // they need travels as the index and the flag.
  TPlayerDeviceCommand(TAudioPluginDevice* device, TOperation operation, int index, bool flag)
      : mpDevice(device), mpOperation(operation), mIndex(index), mFlag(flag) {}
  void Execute() override {
    // With no audio side bound any more the operation is dropped without a report.
    if (TPlayerDeviceLease pPlayer{*mpDevice}) {
      mpOperation(*pPlayer, mIndex, mFlag);
    }
  }

 private:
  TPtr<TAudioPluginDevice> mpDevice;
  TOperation mpOperation;
  int mIndex;
  bool mFlag;
};

// ---- device

void TAudioPluginDevice::TParameterChunkTypeNames::Names(TList<TString>& names) {
  names.Append(u"Chunk");
  names.Append(u"ParameterBag");
}

void TAudioPluginDevice::TPluginTypeNames::Names(TList<TString>& names) {
  // Appended in number order, so in a list that starts empty a name's position is its architecture
  // number.
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    names.Append(PluginArchitectureName(architecture));
  }
}

void TAudioPluginDevice::SetWaitClock(const TWaitClock& clock) { gWaitClock = clock; }

void TAudioPluginDevice::ResetWaitClock() {
  gWaitClock = {&SteadyMilliseconds, &SleepMilliseconds};
}

TAudioPluginDevice::TAudioPluginDevice(int pluginType, const TString& identifier,
                                       const TString& displayName, const TString& shortDisplayName,
                                       bool instantiate)
    : TEffectDevice(NameOrBlankDeviceName(identifier), NameOrBlankDeviceName(displayName),
                    NameOrBlankDeviceName(shortDisplayName)),
      mPluginType(TPluginArchitecture(pluginType)),
      mPluginIdentifier(identifier),
      mPluginDisplayName(displayName),
      mPluginShortDisplayName(shortDisplayName),
      mpParameterChunk(new TDocumentByteBag()),
      mpParameters(new TDocumentList<TAudioPluginDeviceParameter>()) {
  VELMORA_ADD_MEMBER(mActiveProgram, kMemberStored);
  VELMORA_ADD_MEMBER(mPluginType, kMemberWritten);
  VELMORA_ADD_MEMBER(mPluginIdentifier, kMemberWritten);
  VELMORA_ADD_MEMBER(mPluginDisplayName, kMemberWritten);
  VELMORA_ADD_MEMBER(mPluginShortDisplayName, kMemberWritten);
  VELMORA_ADD_MEMBER(mPluginEditorWindowPosition, kMemberWritten);
  VELMORA_ADD_MEMBER(mParameterChunkType, kMemberWritten);
  AddChildNode(mpParameterChunk.Get(), MemberElementName(u"mpParameterChunk"), kMemberWritten);
  AddChildNode(mpParameters.Get(), MemberElementName(u"mpParameters"), kMemberStored);
  VELMORA_ADD_LIST_MEMBER(mProgramNames, kMemberRead);
  VELMORA_ADD_LIST_MEMBER(mParameterValues, kMemberRead);
  // Without the instantiate flag the device starts with no plug-in, which the methods below allow
  // for by testing mpPlugin. With it, a failed creation ends the construction.
  if (instantiate && !Instantiate()) {
    throw TReadableException(TString::Format(
        ExpandProductMacros(TString(u"Failed to initialize the plugin '%s'.")), displayName));
  }
  RebuildParameters();
  // Attached after the members have their first values and the plug-in exists. These handlers act
  // on kNotifyAfterChange alone, so being attached does not create the plug-in a second time.
  IsActiveParameter()->GuiValueObservable().AddObserver(this, &TAudioPluginDevice::IsActiveChanged);
  mPluginType.AddObserver(this, &TAudioPluginDevice::PluginNameChanged);
  mPluginIdentifier.AddObserver(this, &TAudioPluginDevice::PluginNameChanged);
  mPluginDisplayName.AddObserver(this, &TAudioPluginDevice::DisplayNameChanged);
  mPluginShortDisplayName.AddObserver(this, &TAudioPluginDevice::ShortDisplayNameChanged);
  mActiveProgram.AddObserver(this, &TAudioPluginDevice::ActiveProgramChanged);
  UpdateElementName();
}

TAudioPluginDevice::~TAudioPluginDevice() {
  // The audio side goes first: this call returns once no lease is left. Then the observers are
  // taken off, since value converters share the plug-in and may keep it alive longer than this
  // device.
  SetPlayerDevice(nullptr);
  ObservePlugin(false);
  mParameterIndexMap.clear();
}

void TAudioPluginDevice::ResetGlobals() { ResetWaitClock(); }

TString TAudioPluginDevice::MissingPluginNameOf(const TFilterDevice& device) {
  const auto* pDevice = dynamic_cast<const TAudioPluginDevice*>(&device);
  // An empty answer means nothing is missing: either this is no plug-in device, or its plug-in is
  // there.
  if (!pDevice || pDevice->mpPlugin) {
    return TString();
  }
  const TString name = pDevice->mPluginDisplayName.Value();
  return name.IsEmpty() ? pDevice->mPluginIdentifier.Value() : name;
}

void TAudioPluginDevice::Pause(int milliseconds) { gWaitClock.mpSleep(milliseconds); }

TString TAudioPluginDevice::PluginName() const { return mpPlugin ? mpPlugin->Name() : TString(); }

bool TAudioPluginDevice::IsGuiRole() const {
  // Without a thread manager there are no roles to tell apart, so the caller counts as the GUI.
  TThreadManager* pThreads = TThreadManager::Instance();
  return !pThreads || pThreads->CurrentRole() == kThreadRoleGui;
}

// ---- instantiation

bool TAudioPluginDevice::Instantiate() {
  mPluginInstantiated.NotifyBeforeChange();
  // Must run while mpPlugin still points to the old instance; once it is replaced, the observers
  // there could not be removed.
  ObservePlugin(false);
  // These values serve when no player is running; otherwise the plug-in is created with the
  // player's own rate and block size.
  int sampleRate = TAudioIO::kDefaultSampleRate;
  int blockSize = 512;
  TAudioIO* pAudioIO = TAudioIO::Instance();
  if (pAudioIO && pAudioIO->CurrentPlayer()) {
    sampleRate = pAudioIO->CurrentPlayer()->SampleRate();
    blockSize = pAudioIO->CurrentPlayer()->BlockSize();
  }
  mpPlugin =
      CreatePluginInstance(mPluginType.Value(), mPluginIdentifier.Value(), sampleRate, blockSize);
  if (!mpPlugin) {
    // The failure path also sends the closing notification, so that observers who saw the change
    // begin see it end. The device is then left without a plug-in.
    mPluginInstantiated.NotifyAfterChange();
    return false;
  }
  ObservePlugin(true);
  for (int i = 0; i < mpPlugin->NumInputs(); ++i) {
    // The main input is connected for effects alone: an effect with two inputs gets bus 0 on and
    // bus 1 off, a synth gets both off. Of the outputs, the first is on for either.
    ConnectInputBus(i, i == 0 && !mpPlugin->IsSynth());
  }
  for (int i = 0; i < mpPlugin->NumOutputs(); ++i) {
    ConnectOutputBus(i, i == 0);
  }
  // Takes the new plug-in's own setting into the device, so that mAutoSuspend does not keep the
  // previous plug-in's.
  SetAutoSuspend(mpPlugin->AutoSuspendingEnabled());
  if (mpPlugin->IsActive() != IsActive()) {
    mpPlugin->SetActive(IsActive());
  }
  mPluginInstantiated.NotifyAfterChange();
  return true;
}

void TAudioPluginDevice::ObservePlugin(bool observe) {
  if (!mpPlugin) {
    return;
  }
  // Both branches must list the same five observables; one missing from the second would leave the
  // old plug-in calling this device.
  TAudioPlugin& plugin = *mpPlugin;
  if (observe) {
    plugin.ParametersChangedObservable().AddObserver(this,
                                                     &TAudioPluginDevice::PluginDisplayUpdated);
    plugin.EditorClickedObservable().AddObserver(this, &TAudioPluginDevice::PluginEditorMouseDown);
    plugin.AutomationObservable().AddObserver(this, &TAudioPluginDevice::PluginParameterAutomated,
                                              kDeliverDirect);
    plugin.ProgramChangedObservable().AddObserver(this, &TAudioPluginDevice::PluginProgramChanged,
                                                  kDeliverDirect);
    plugin.BusSetupChangedObservable().AddObserver(this, &TAudioPluginDevice::PluginBusSetupChanged,
                                                   kDeliverDirect);
  } else {
    plugin.ParametersChangedObservable().RemoveObserver(this,
                                                        &TAudioPluginDevice::PluginDisplayUpdated);
    plugin.EditorClickedObservable().RemoveObserver(this,
                                                    &TAudioPluginDevice::PluginEditorMouseDown);
    plugin.AutomationObservable().RemoveObserver(this,
                                                 &TAudioPluginDevice::PluginParameterAutomated);
    plugin.ProgramChangedObservable().RemoveObserver(this,
                                                     &TAudioPluginDevice::PluginProgramChanged);
    plugin.BusSetupChangedObservable().RemoveObserver(this,
                                                      &TAudioPluginDevice::PluginBusSetupChanged);
  }
}

// ---- parameter mirror

void TAudioPluginDevice::ReparameterizeParameter(TAudioPluginDeviceParameter* parameter, int index,
                                                 float defaultValue, int valueKind) {
  // Fits an existing document parameter to its plug-in parameter, so that the node itself stays in
  // the list. Its value is not set here.
  parameter->SetName(PluginParameterName(index));
  parameter->SetValueKind(valueKind);
  parameter->SetDefaultValue(defaultValue);
}

void TAudioPluginDevice::AddMirroredParameter(TAudioPluginDeviceParameter* parameter, int index,
                                              bool observe) {
  if (observe) {
    // The key is the address the handler receives as sender. It is entered before the observer is
    // attached, so the first change already finds its index, and must be erased before the
    // parameter goes.
    mParameterIndexMap[&parameter->AudioValueObservable()] = index;
  }
  AddParameter(parameter);
  if (observe) {
    parameter->AudioValueObservable().AddObserver(
        this, &TAudioPluginDevice::ParameterAudioValueChanged, kDeliverDirect);
  }
}

void TAudioPluginDevice::RebuildParameters() {
  TSuspendUndoScope noUndo(DocumentRoot());
  const int documents = mpParameters->NodeCount();
  // With no plug-in the document's parameters are still added, as continuous ones and without
  // observers, since there is nothing to write their values to.
  if (!mpPlugin) {
    for (int i = 0; i < documents; ++i) {
      TAudioPluginDeviceParameter* pParameter = mpParameters->At(i);
      ReparameterizeParameter(pParameter, i, 0.0f, TFilterDeviceParameter::kContinuousParameter);
      AddParameter(pParameter);
    }
    return;
  }
  const int count = mpPlugin->NumParameters();
  // Remembered for PluginDisplayUpdated, which compares it with the plug-in's count to notice a
  // change.
  mMirroredPluginCount = count;
  // Covers the longer of the two lists. With 3 plug-in parameters and 5 in the document, 0 to 2
  // are bound and 3 and 4 show "N/A"; with 5 and 3, two new ones are created and appended.
  for (int i = 0; i < std::max(count, documents); ++i) {
    float defaultValue = 0.0f;
    TList<TString> named;
    TAudioPluginParameterInfo info;
    if (i < count) {
      info = mpPlugin->ParameterName(i);
      defaultValue = std::clamp(info.mValue, 0.0f, 1.0f);
      named = NamedPluginValues(info);
    }
    // A single name is no choice and stays continuous, which also keeps the step calculation below
    // from dividing by zero.
    const int kind = named.Count() > 1 ? TFilterDeviceParameter::kStepped
                                       : TFilterDeviceParameter::kContinuousParameter;
    TPtr<TAudioPluginDeviceParameter> pParameter;
    if (i < documents) {
      pParameter = mpParameters->At(i);
      ReparameterizeParameter(pParameter.Get(), i, defaultValue, kind);
    } else {
      pParameter = new TAudioPluginDeviceParameter(PluginParameterName(i), defaultValue, kind);
    }
    if (i < count) {
      pParameter->DisplayNameObservable() = info.mName;
      if (named.Count() > 1) {
        // The names are spread evenly over 0 to 1 with both ends used: five names give a step of 1
        // / 4 = 0.25.
        pParameter->SetValueStep(1.0f / float(named.Count() - 1));
      }
      pParameter->SetValueConverter(new TAudioPluginParameterValueConverter(mpPlugin, i));
      // Such a plug-in can show its current value but not an arbitrary one, so a shared converter
      // is set over its own.
      if (!mpPlugin->SupportsParameterTextConversion(i)) {
        pParameter->SetOverrideValueConverter(SharedParameterConverter(kind));
      }
      // Set before AddMirroredParameter attaches the observer, so that the value just read from
      // the plug-in is not written back to it.
      pParameter->SetValue(mpPlugin->CachedOrPluginParameterValue(i));
    } else {
      pParameter->DisplayNameObservable() = TString(u"N/A");
    }
    AddMirroredParameter(pParameter.Get(), i, true);
    if (i >= documents) {
      mpParameters->Append(pParameter.Get());
    }
  }
}

void TAudioPluginDevice::RemoveAllParameters() {
  TSuspendUndoScope noUndo(DocumentRoot());
  while (mpParameters->NodeCount() > 0) {
    // A raw pointer, so the erase from the list, which may end the parameter, comes after the map,
    // the observer and the device have let go of it.
    TAudioPluginDeviceParameter* pLast = mpParameters->At(mpParameters->NodeCount() - 1);
    mParameterIndexMap.erase(&pLast->AudioValueObservable());
    pLast->AudioValueObservable().RemoveObserver(this,
                                                 &TAudioPluginDevice::ParameterAudioValueChanged);
    RemoveParameter(pLast);
    mpParameters->Erase(mpParameters->NodeCount() - 1);
  }
}

// Grows the mirror and never shrinks it; a smaller count leaves everything as it is.
void TAudioPluginDevice::EnsureParameterCount(int count) {
  for (int i = mpParameters->NodeCount(); i < count; ++i) {
    const TPtr<TAudioPluginDeviceParameter> pParameter(new TAudioPluginDeviceParameter(
        PluginParameterName(i), 0.0f, TFilterDeviceParameter::kContinuousParameter));
    AddMirroredParameter(pParameter.Get(), i, true);
    mpParameters->Append(pParameter.Get());
  }
}

void TAudioPluginDevice::RefreshParameterNames() {
  if (!mpPlugin) {
    return;
  }
  // The device's parameter 0 is not a mirrored one, so plug-in parameter i sits at i + 1 and one
  // is taken off the count. The smaller side limits the loop: 4 plug-in parameters against a count
  // of 4 renames three.
  const int count = std::min(mpPlugin->NumParameters(), ParameterCount() - 1);
  for (int i = 0; i < count; ++i) {
    Parameter(i + 1)->DisplayNameObservable() = mpPlugin->ParameterName(i).mName;
  }
}

// Takes the list out of the child nodes, while the member still holds it.
void TAudioPluginDevice::PrepareAsPresetCopy(bool /*flag*/) { RemoveChildNode(mpParameters.Get()); }

// ---- synchronisation with the plug-in

void TAudioPluginDevice::ParameterAudioValueChanged(TObservable* sender, TNotificationKind kind) {
  // While the device changes itself the value came from the plug-in or from a load, so sending it
  // on would echo it.
  if (kind != kNotifyAfterChange || IsChangingItself() || !mpPlugin) {
    return;
  }
  const auto found = mParameterIndexMap.find(sender);
  // Parameters past the plug-in's end, the "N/A" ones, have an index too and must not be written.
  if (found != mParameterIndexMap.end() && found->second < mpPlugin->NumParameters()) {
    // The plug-in may report this very write as automation; PluginParameterAutomated ignores what
    // arrives while the counter is up.
    TCounterScope writing(mWritingToPlugin);
    mpPlugin->SetParameterAndNotify(
        found->second,
        static_cast<TFilterDeviceParameter::TParameterAudioFloatObservable*>(sender)->LoadValue());
  }
  {
    // Given back before a post, which may wait for the Audio role.
    TPlayerDeviceLease pPlayer(*this);
    if (!pPlayer || !pPlayer->IsReferenced() || !IsActive()) {
      return;
    }
    TThreadManager* pThreads = TThreadManager::Instance();
    // Already in the Audio role, the audio side can be resumed right here under the lease, without
    // going through the queue.
    if (pThreads && pThreads->CurrentRole() == kThreadRoleAudio) {
      pPlayer->Resume();
      return;
    }
  }
  PostToPlayerDevice([](TAudioPluginPlayerDevice& player, int, bool) {
    // Asked again when the command runs, because the audio side may have stopped since it was
    // posted.
    if (player.IsProcessing()) {
      player.Resume();
    }
  });
}

void TAudioPluginDevice::PluginParameterAutomated(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || IsWritingToPlugin()) {
    return;
  }
  auto* pAutomated = static_cast<TAudioPluginAutomatedObservable*>(sender);
  const int index = pAutomated->Index();
  // The index comes from the plug-in and may lie past the mirror. With a ParameterCount of 4,
  // indexes 0 to 2 are taken and 3 is ignored.
  if (index >= 0 && index + 1 < ParameterCount()) {
    // Keeps ParameterAudioValueChanged from sending the value straight back to the plug-in.
    TCounterScope changing(mChangingItself);
    Parameter(index + 1)->SetValue(pAutomated->Value());
  }
}

void TAudioPluginDevice::PluginProgramChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpPlugin) {
    return;
  }
  // Stops ActiveProgramChanged from selecting the same program in the plug-in again when
  // mActiveProgram is assigned below.
  TCounterScope changing(mChangingItself);
  // Optional because undo is suspended in the GUI role alone, yet the scope has to last until the
  // function ends, not just to the end of the if.
  std::optional<TSuspendUndoScope> noUndo;
  if (IsGuiRole()) {
    noUndo.emplace(DocumentRoot());
  }
  mActiveProgram = mpPlugin->CurrentProgram();
  ClearPresetModified();
}

void TAudioPluginDevice::PluginDisplayUpdated(TObservable*, TNotificationKind kind) {
  // Being attached already refreshes the names; following the parameter count needs a real change.
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) {
    return;
  }
  MarkProgramListDirty();
  // A plug-in may change its parameter count, e.g. with a mode; the
  // cache and the mirror follow, so that no view asks it past its end and
  // the new parameters' changes are kept.
  if (kind == kNotifyAfterChange && mpPlugin) {
    mpPlugin->FollowParameterCount();
  }
  // During a load the mirror is left alone, as LoadingEnds rebuilds it. The test for 0 or more
  // skips the case where no mirror of a plug-in was built yet.
  if (kind == kNotifyAfterChange && mpPlugin && !IsLoading() && mMirroredPluginCount >= 0 &&
      mpPlugin->NumParameters() != mMirroredPluginCount) {
    RemirrorParameters();
    return;
  }
  RefreshParameterNames();
}

void TAudioPluginDevice::PluginBusSetupChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mBuses.NotifyAfterChange();
  }
}

void TAudioPluginDevice::PluginEditorMouseDown(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && PlayerDevice() && mpPlugin && IsActive()) {
    PostToPlayerDevice([](TAudioPluginPlayerDevice& player, int, bool) {
      if (player.IsProcessing()) {
        player.Resume();
      }
    });
  }
}

void TAudioPluginDevice::ActiveProgramChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || IsChangingItself() || !mpPlugin) {
    return;
  }
  // The selection can move many values at once, and these are not to become undo steps of their
  // own.
  TSuspendUndoScope noUndo(DocumentRoot());
  SelectProgramIfValid(mActiveProgram.Value());
}

void TAudioPluginDevice::SelectProgramIfValid(int program) {
  // A stored program number may not exist in the plug-in at hand; such a number is ignored and the
  // plug-in keeps its program.
  if (mpPlugin && program >= 0 && program < mpPlugin->NumPrograms()) {
    mpPlugin->ChangeProgram(program, false);
  }
}

void TAudioPluginDevice::IsActiveChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && !IsChangingItself() && mpPlugin) {
    mpPlugin->SetActive(IsActive());
  }
}

void TAudioPluginDevice::PluginNameChanged(TObservable*, TNotificationKind kind) {
  // Type and identifier are separate members and change one after the other, so nothing is created
  // while either is still unset.
  if (kind != kNotifyAfterChange || mPluginIdentifier.Value().IsEmpty() ||
      mPluginType.Value() == -1) {
    return;
  }
  SetDeviceTypeName(mPluginIdentifier.Value());
  // The result is not needed: after a failure mpPlugin is null and RebuildParameters takes its
  // path without a plug-in.
  Instantiate();
  // A load rebuilds the mirror when it ends; any other change of plug-in
  // rebuilds it now.
  if (IsLoading()) {
    return;
  }
  RemirrorParameters();
}

void TAudioPluginDevice::RemirrorParameters() {
  NotifyParameterSetChanging();
  // Unlike RemoveAllParameters this leaves the nodes in mpParameters, so the rebuild finds them
  // and reuses the same objects. The list keeps its length, which lets the loop run forward.
  for (int i = 0; i < mpParameters->NodeCount(); ++i) {
    TAudioPluginDeviceParameter* pParameter = mpParameters->At(i);
    mParameterIndexMap.erase(&pParameter->AudioValueObservable());
    pParameter->AudioValueObservable().RemoveObserver(
        this, &TAudioPluginDevice::ParameterAudioValueChanged);
    RemoveParameter(pParameter);
  }
  RebuildParameters();
  NotifyParameterSetChanged();
}

void TAudioPluginDevice::DisplayNameChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    SetDisplayName(NameOrBlankDeviceName(mPluginDisplayName.Value()));
  }
}

void TAudioPluginDevice::ShortDisplayNameChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    SetShortName(NameOrBlankDeviceName(mPluginShortDisplayName.Value()));
  }
}

// ---- document node operations

void TAudioPluginDevice::AttachedToDocumentRoot(TDocumentRoot* root) {
  TEffectDevice::AttachedToDocumentRoot(root);
  TTimelineSong* pSong = TTimelineSong::Of(this);
  if (!pSong) {
    return;
  }
  // The stored root doubles as a mark that the observer is attached, so a second call does not add
  // it twice.
  if (dynamic_cast<TTrackFilterDeviceChain*>(ParentContainer()) && !mpObservedSong) {
    pSong->TracksChangedObservable().AddObserver(this, &TAudioPluginDevice::TracksChanged);
    mpObservedSong = root;
  }
  UpdateTrackLink();
}

void TAudioPluginDevice::DetachedFromDocumentRoot(TDocumentRoot* formerRoot) {
  // Matches the root that was attached to, so leaving another one does not drop the observer.
  // Clearing the pointer lets a later attach register again.
  if (mpObservedSong && mpObservedSong == formerRoot) {
    if (TTimelineSong* pSong = dynamic_cast<TTimelineSong*>(formerRoot)) {
      pSong->TracksChangedObservable().RemoveObserver(this, &TAudioPluginDevice::TracksChanged);
    }
    mpObservedSong = nullptr;
  }
  TEffectDevice::DetachedFromDocumentRoot(formerRoot);
}

void TAudioPluginDevice::TracksChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateTrackLink();
  }
}

void TAudioPluginDevice::LoadingBegins() {
  TEffectDevice::LoadingBegins();
  // Raised by hand because it has to stay up from here to LoadingEnds, over two calls that no
  // scope object could span. Each start of a load therefore needs its end.
  ++mChangingItself;
  NotifyParameterSetChanging();
  RemoveAllParameters();
}

void TAudioPluginDevice::LoadingEnds(bool success) {
  TEffectDevice::LoadingEnds(success);
  // Rebuilt while the counter is still up, so the values set here are not taken for edits. The
  // state is applied after that, when the mirror exists, and the notification closes the one sent
  // in LoadingBegins.
  RebuildParameters();
  --mChangingItself;
  ApplyStateToPlugin();
  NotifyParameterSetChanged();
  UpdateTrackLink();
}

void TAudioPluginDevice::SavingBegins() {
  TEffectDevice::SavingBegins();
  // The plug-in holds the live state, so it is fetched into the document's members before they are
  // written.
  StoreStateFromPlugin();
}

// ---- editor

bool TAudioPluginDevice::HasEditor() const { return mpPlugin && mpPlugin->Editor(); }

bool TAudioPluginDevice::IsEditorOpen() const {
  return HasEditor() && mpPlugin->Editor()->IsOpen();
}

void TAudioPluginDevice::ShowEditor(bool show) {
  if (!HasEditor()) {
    return;
  }
  TAudioPluginEditor* pEditor = mpPlugin->Editor();
  // Acts just when the wanted state differs, so showing an open editor or hiding a closed one does
  // nothing.
  if (!show && pEditor->IsOpen()) {
    pEditor->CloseEditor();
  } else if (show && !pEditor->IsOpen()) {
    pEditor->OpenEditor(mPluginEditorWindowPosition, MainWindowHandle());
  }
}

void TAudioPluginDevice::ResetOptions() {
  if (ManagesPrograms() && mpPlugin->NumPrograms() > 0) {
    mActiveProgram.ForceValue(0);
  }
}

// ---- audio side and options

template <typename TOperation>
void TAudioPluginDevice::PostToPlayerDevice(TOperation operation, int index, bool flag) {
  // Without a communicator the operation is dropped; callers get no sign of it.
  if (TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance()) {
    pCommunicator->PostCommand(kThreadRoleAudio,
                               new TPlayerDeviceCommand(this, operation, index, flag));
  }
}

bool TAudioPluginDevice::SetPlayerDevice(TAudioPluginPlayerDevice* device) {
  // Unbinding takes effect at once from any role, since the caller may be about to destroy the
  // audio side. Binding from outside the GUI role is handed over to it as a command.
  const bool atOnce = !device || IsGuiRole();
  uint64_t generation = 0;
  {
    TScopedLock bindLock(mPlayerDeviceBindLock);
    // Raised on every call, also for an immediate one, so that a bind still waiting in the queue
    // loses against this call.
    generation = ++mPlayerDeviceGeneration;
    mpPendingPlayerDevice = atOnce ? nullptr : device;
    if (atOnce) {
      mpPlayerDevice.store(device);
    }
  }
  if (atOnce) {
    if (!device) {
      // Waits after the lock is released, so other binds are not held up. A thread holding a lease
      // must not come here, as it would wait for itself.
      WaitForPlayerDeviceUsers();
    }
    return true;
  }
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (!pCommunicator) {
    return false;
  }
  pCommunicator->PostCommand(kThreadRoleGui, new TSetPlayerDeviceCommand(this, device, generation));
  return true;
}

void TAudioPluginDevice::UnbindPlayerDevice(TAudioPluginPlayerDevice* device) {
  {
    TScopedLock bindLock(mPlayerDeviceBindLock);
    // Cancels a bind of this audio side that is still queued; its command will find another
    // generation and do nothing.
    if (mpPendingPlayerDevice == device) {
      ++mPlayerDeviceGeneration;
      mpPendingPlayerDevice = nullptr;
    }
    // The exchange clears the pointer just when this very device is bound, leaving another one in
    // place. It overwrites its first argument on failure, hence the copy.
    TAudioPluginPlayerDevice* pBound = device;
    mpPlayerDevice.compare_exchange_strong(pBound, nullptr);
  }
  WaitForPlayerDeviceUsers();
}

void TAudioPluginDevice::WaitForPlayerDeviceUsers() const {
  // Leases last a few calls; a new one finds the pointer cleared.
  while (mPlayerDeviceUsers.load(std::memory_order_acquire) != 0) {
    std::this_thread::yield();
  }
}

void TAudioPluginDevice::SetAutoSuspend(bool flag) {
  mAutoSuspend = flag;
  // With no audio side nobody else is using the plug-in's flag and it is set directly; otherwise
  // the audio side changes it in its own role.
  if (!PlayerDevice()) {
    if (mpPlugin) {
      mpPlugin->SetAutoSuspendingEnabled(flag);
    }
    return;
  }
  PostToPlayerDevice(
      [](TAudioPluginPlayerDevice& player, int, bool on) { player.SetAutoSuspend(on); }, 0, flag);
}

bool TAudioPluginDevice::UsesStaticProcessing() const {
  return mpPlugin && (mpPlugin->NeedsStaticProcessingBuffer() || mpPlugin->IsBridged());
}

void TAudioPluginDevice::SetStaticProcessing(bool flag) {
  if (!mpPlugin) {
    return;
  }
  if (!PlayerDevice()) {
    mpPlugin->SetNeedsStaticProcessingBuffer(flag);
    return;
  }
  // The device is inactive while the plug-in's flag changes and the adopting command is posted,
  // and gets its former state back afterwards.
  const bool wasActive = IsActive();
  SetIsActive(false);
  mpPlugin->SetNeedsStaticProcessingBuffer(flag);
  PostToPlayerDevice(
      [](TAudioPluginPlayerDevice& player, int, bool on) { player.AdoptStaticProcessing(on); }, 0,
      UsesStaticProcessing());
  SetIsActive(wasActive);
}

void TAudioPluginDevice::SetMultiProcessor(bool flag) {
  if (!PlayerDevice()) {
    if (mpPlugin) {
      mpPlugin->SetSupportsMultiProcessors(flag);
    }
    return;
  }
  PostToPlayerDevice(
      [](TAudioPluginPlayerDevice& player, int, bool on) { player.SetMultiProcessor(on); }, 0,
      flag);
}

namespace {

// Keeps the list of connected buses: one entry per bus that is on.
void UpdateConnectedBuses(TList<int>& buses, int bus, bool on) {
  // Turning bus 1 on twice leaves a single 1 in the list.
  if (on && !buses.Contains(bus)) {
    buses.Append(bus);
  } else if (!on) {
    buses.Remove(bus);
  }
}

}  // namespace

void TAudioPluginDevice::ConnectInputBus(int bus, bool on) {
  // The list is kept up even without a plug-in, so it records the wanted buses independently of
  // the instance.
  UpdateConnectedBuses(mInputBuses, bus, on);
  if (mpPlugin) {
    mpPlugin->ConnectInput(bus, on);
  }
  PostBusToInstrumentPlayer(bus, on, true);
}

void TAudioPluginDevice::ConnectOutputBus(int bus, bool on) {
  UpdateConnectedBuses(mOutputBuses, bus, on);
  if (mpPlugin) {
    mpPlugin->ConnectOutput(bus, on);
  }
  PostBusToInstrumentPlayer(bus, on, false);
}

void TAudioPluginDevice::PostBusToInstrumentPlayer(int bus, bool on, bool input) {
  {
    // The lease covers the question alone and ends with its block, before the post; the command
    // looks the audio side up again for itself.
    TPlayerDeviceLease pPlayer(*this);
    if (!pPlayer || !pPlayer->IsInstrumentDevice()) {
      return;
    }
  }
  TPlayerDeviceCommand::TOperation operation = [](TAudioPluginPlayerDevice& player, int index,
                                                  bool connect) {
    player.ConnectInputBus(index, connect);
  };
  if (!input) {
    operation = [](TAudioPluginPlayerDevice& player, int index, bool connect) {
      player.ConnectOutputBus(index, connect);
    };
  }
  PostToPlayerDevice(operation, bus, on);
}

void TAudioPluginDevice::SetTrackLink(int track, int instrument) {
  // Kept in the device as well, so the link is known while there is no plug-in to tell.
  mTrackLink[0] = track;
  mTrackLink[1] = instrument;
  if (mpPlugin) {
    mpPlugin->SetOwnerLocation(track, instrument);
  }
}

void TAudioPluginDevice::UpdateTrackLink() {
  if (!TTimelineSong::Of(this)) {
    return;
  }
  auto* pChain = dynamic_cast<TTrackFilterDeviceChain*>(ParentContainer());
  TTrack* pTrack = pChain ? TTrackFilterDeviceChain::FindOwnerSequencerTrack(pChain) : nullptr;
  // A track that is not in the song has index -1; the previous link then stays.
  if (pTrack && pTrack->TrackIndexInSong() != -1) {
    SetTrackLink(pTrack->TrackIndexInSong(), -1);
  }
}

void TAudioPluginDevice::WaitForSuspend() {
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  // Nothing to wait for without an audio side, and with the queue to the Audio role held the wait
  // is skipped as well.
  if ((pCommunicator && pCommunicator->IsQueueHeld(kThreadRoleGui, kThreadRoleAudio)) ||
      !PlayerDevice()) {
    return;
  }
  const double start = gWaitClock.mpNow();
  while (true) {
    {
      // Taken anew in each round and given back before the sleep, so an unbind does not have to
      // sit out the pause.
      TPlayerDeviceLease pPlayer(*this);
      if (!pPlayer || !pPlayer->IsProcessing()) {
        return;
      }
    }
    // Gives up after five seconds, about 1000 rounds of 5 ms. The caller is not told, so returning
    // does not prove that processing has stopped.
    if (gWaitClock.mpNow() - start > 5000.0) {
      TLog::Log("Audio Plugins", "Timeout while waiting for the plugin device to suspend!");
      return;
    }
    gWaitClock.mpSleep(5);
  }
}

}  // namespace velmora
